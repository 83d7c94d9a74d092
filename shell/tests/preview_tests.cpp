// The program's preview of prepared pages, its calculator, its mail command
// and the report windows the program start installs behind the data module.

#include "ReportWindowsFixture.h"
#include "platform/os/SilentAbort.h"
#include "platform/report/ui/DesignerWindow.h"
#include "platform/report/ui/ReportDialogs.h"
#include "shell/GridTicks.h"
#include "shell/ShellReportHooks.h"
#include "shell/TPrevi.h"
#include "shell/TfrmCalculette.h"
#include "shell/TfrmModeleDocument.h"

#include <QAction>
#include <QApplication>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

using namespace dialogtest;
using reportwindows::ReportWindowsTest;
using reportwindows::samplePages;

namespace {

TEST(PreviewMail, FileIsNamedAfterTheReportComponent)
{
    struct Case {
        const char *reportName;
        const char *file;
    };
    for (const Case &c : {Case{"QrFacture", "Facture.tdp"}, Case{"qrListe", "Liste.tdp"},
                          Case{"QRStock", "Stock.tdp"}, Case{"Bon de livraison", "Bon de livraison.tdp"},
                          Case{"", "document.tdp"}, Case{"Qr../../etc", "_.._etc.tdp"}})
        EXPECT_EQ(TPrevi::mailFileName(QString::fromUtf8(c.reportName)), QString::fromUtf8(c.file))
            << c.reportName;
}

class Preview : public ReportWindowsTest {
protected:
    void TearDown() override
    {
        TPrevi::setMailInvoker({});
        tdv::report::setFileDialogHook({});
        tdv::report::setPrintDialogHook({});
        ReportWindowsTest::TearDown();
    }
};

TEST_F(Preview, MailHandsTheSavedPagesOverAndPutsTheCardsBack)
{
    tdv::db::Database &company = module->mydb;
    for (const char *code : {"CL01", "CL02", "CL03"})
        company.exec("INSERT INTO Client (Code_client, nom) VALUES (?, ?)",
                     {code, QStringLiteral("Client ") + code});
    for (const char *code : {"FR01", "FR02"})
        company.exec("INSERT INTO Four (Code_four, nom) VALUES (?, ?)",
                     {code, QStringLiteral("Four ") + code});
    module->client.open();
    ASSERT_TRUE(module->client.locate("Code_client", "CL02"));
    module->Four.open();
    ASSERT_TRUE(module->Four.locate("Code_four", "FR02"));

    QString attachment;
    bool tablesClosed = false;
    tdv::report::PreparedReport mailed;
    TPrevi::setMailInvoker([&](const QString &file) {
        attachment = file;
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            mailed = tdv::report::PreparedReport::deserialize(f.readAll());
        tablesClosed = !module->client.isActive() && !module->Four.isActive();
        return true;
    });
    TPrevi preview(nullptr);
    const tdv::report::PreparedReport pages = samplePages("Facture", 3);
    preview.setPages(pages);
    preview.setReportName("QrFacture");

    UserLevel = 3;
    {
        BoxRecorder boxes;
        EXPECT_THROW(preview.mail(), tdv::SilentAbort);
    }
    EXPECT_TRUE(attachment.isEmpty());

    UserLevel = 4;
    QAction *mail = preview.findChild<QAction *>("tlbMail");
    ASSERT_TRUE(mail->isEnabled());
    mail->trigger();
    EXPECT_EQ(attachment, AppDir + "Messagerie/Facture.tdp");
    EXPECT_EQ(mailed.pages(), pages.pages());
    EXPECT_TRUE(tablesClosed);
    EXPECT_FALSE(QFile::exists(attachment));
    ASSERT_TRUE(module->client.isActive());
    EXPECT_EQ(module->client.fieldByName("Code_client")->asString(), "CL02");
    ASSERT_TRUE(module->Four.isActive());
    EXPECT_EQ(module->Four.fieldByName("Code_four")->asString(), "FR02");
}

TEST_F(Preview, CommandsNeedTheirLevelAndSavingNeverDoublesTheExtension)
{
    TPrevi preview(nullptr);
    preview.setPages(samplePages("Facture", 3));
    EXPECT_TRUE(preview.windowTitle().startsWith(QStringLiteral("Pré-visualisation")));
    EXPECT_FALSE(preview.findChild<QAction *>("tlbMail")->isEnabled()); // no extensions library here

    QTemporaryDir dir;
    QString answer;
    tdv::report::setFileDialogHook([&](QWidget *, const tdv::report::FileRequest &) { return answer; });
    UserLevel = 1;
    for (const char *command : {"tlbPrint", "tlbSave", "tlbOPen"}) {
        BoxRecorder boxes;
        preview.findChild<QAction *>(command)->trigger();
        EXPECT_EQ(boxes.boxes.size(), 1) << command;
    }
    UserLevel = 2;
    answer = dir.filePath("facture.tdp");
    preview.findChild<QAction *>("tlbSave")->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath("facture.tdp")));
    EXPECT_FALSE(QFile::exists(dir.filePath("facture.tdp.tdp")));

    preview.setPages(samplePages("Autre", 1));
    preview.findChild<QAction *>("tlbOPen")->trigger();
    EXPECT_EQ(preview.pageCount(), 3);
    EXPECT_EQ(preview.pages().pages(), samplePages("Facture", 3).pages());

    struct Step {
        int percent;
        bool visible;
    };
    for (const Step s : {Step{0, false}, Step{40, true}, Step{100, false}}) {
        preview.setProgress(s.percent);
        EXPECT_EQ(!preview.gauge()->isHidden(), s.visible) << s.percent;
    }
}

TEST(Calculator, ChainsOperationsFromLeftToRight)
{
    useDeliveredTexts(1);
    TfrmCalculette calc(nullptr);
    struct Case {
        const char *keys;
        double value;
        bool error;
    };
    for (const Case &c : {Case{"2+3*4=", 20, false}, Case{"7-10=", -3, false}, Case{"1.5*2=", 3, false},
                          Case{"0.1+0.2=", 0.3, false}, Case{"5+-2=", 3, false}, Case{"12\b3=", 13, false},
                          Case{"9/0=", 0, true}, Case{"9/0=4+1=", 5, false}, Case{"8*3C", 0, false},
                          Case{"6/4", 4, false}, Case{"6/4=", 1.5, false}}) {
        calc.press('C');
        for (const char *k = c.keys; *k; ++k)
            calc.press(QChar::fromLatin1(*k));
        EXPECT_DOUBLE_EQ(calc.value(), c.value) << c.keys;
        EXPECT_EQ(calc.hasError(), c.error) << c.keys;
    }
    // The keyboard and the buttons do the same.
    calc.press('C');
    QTest::keyClicks(&calc, "12*3");
    click(calc.findChild<QPushButton *>("btnEquals"));
    EXPECT_DOUBLE_EQ(calc.value(), 36);
    EXPECT_EQ(calc.windowTitle(), "Calculette");
}

TEST_F(Preview, InstalledHooksShowPrintDesignAndChooseModels)
{
    InstallShellReportHooks();
    BoxRecorder boxes; // a box left on screen would stop the test
    const int a = addTemplate("Facture A", "facture");
    addTemplate("Facture B", "facture");

    // The preview of a queued document: the stored pages in TPrevi.
    common().exec(
        "INSERT INTO spl (ID, Alias_Name, STORED_REPORT, REPORT_TITLE, User_Id) VALUES (1, 'Test', ?, "
        "'Facture client', 901)",
        {samplePages("Facture", 3).serialize()});
    TDataModule1::ReportComponent component;
    int shownPages = 0;
    QString caption;
    QTimer::singleShot(0, [&] {
        if (auto *preview = qobject_cast<TPrevi *>(QApplication::activeModalWidget())) {
            shownPages = preview->pageCount();
            caption = preview->windowTitle();
            preview->findChild<QAction *>("tlbCalc")->trigger(); // F11's command; closed below
        }
    });
    QTimer::singleShot(50, [] {
        if (auto *calc = qobject_cast<TfrmCalculette *>(QApplication::activeModalWidget()))
            calc->reject();
        QTimer::singleShot(0, [] {
            if (auto *preview = qobject_cast<TPrevi *>(QApplication::activeModalWidget()))
                preview->reject();
        });
    });
    module->LoadReportFromSpooler(component, 1, {}, 1);
    EXPECT_EQ(shownPages, 3);
    EXPECT_EQ(caption, QStringLiteral("Pré-visualisation - Facture client"));

    // Printing from the queue asks nothing and reaches the printer.
    QTemporaryDir dir;
    int dialogs = 0;
    tdv::report::setPrintDialogHook([&](QWidget *, QPrinter &p, const tdv::report::PrintRequest &) {
        ++dialogs;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(dir.filePath("out.pdf"));
        return true;
    });
    module->LoadReportFromSpooler(component, 2, {}, 1); // asks where to print
    EXPECT_EQ(dialogs, 1);
    ASSERT_TRUE(QFile::exists(dir.filePath("out.pdf")));
    QFile::remove(dir.filePath("out.pdf"));
    {
        UnattendedPrinting unattended;
        module->LoadReportFromSpooler(component, 2, {}, 1);
    }
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(QFile::exists(dir.filePath("out.pdf"))); // the printer chosen last

    // The models of a module, ticked and activated.
    QTimer::singleShot(0, [&] {
        auto *models = qobject_cast<TfrmModeleDocument *>(QApplication::activeModalWidget());
        ASSERT_NE(models, nullptr);
        EXPECT_EQ(models->module(), "facture");
        models->ticks()->setTickedKeys({a});
        click(models->findChild<QPushButton *>("cmdActivate"));
    });
    module->ShowModeleDocument("facture");
    EXPECT_EQ(links(), (QMap<QString, QList<int>>{{"facture", {a}}}));

    // The designer on the active template; its save writes the store.
    tdv::report::Report blank;
    blank.addPage(QStringLiteral("Page1"));
    common().exec("UPDATE Report SET STORED_REPORT = ? WHERE REPORT_ID = ?", {blank.save(), a});
    bool designed = false;
    QTimer::singleShot(0, [&] {
        auto *designer = qobject_cast<tdv::report::DesignerWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(designer, nullptr);
        designed = designer->addBand(tdv::report::BandType::ReportTitle) && designer->save();
        designer->reject();
    });
    module->DesignReport(component, "facture");
    EXPECT_TRUE(designed);
    const auto stored = tdv::report::Report::fromXml(
        common().scalar("SELECT STORED_REPORT FROM Report WHERE REPORT_ID = ?", {a}).toByteArray());
    ASSERT_EQ(stored.pages().size(), 1u);
    EXPECT_EQ(stored.pages()[0]->bands().size(), 1u);
}

TEST_F(Preview, ThreePagesRenderOffscreen)
{
    TPrevi preview(nullptr);
    preview.setPages(samplePages("Facture client", 3));
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(1100, 700);
    preview.show();
    QApplication::processEvents();
    preview.nextPage();
    EXPECT_EQ(preview.currentPage(), 2);
    const QPixmap shot = preview.grab();
    EXPECT_FALSE(shot.isNull());
    if (qEnvironmentVariableIsSet("TRADIVO_SHOTS"))
        shot.save(qEnvironmentVariable("TRADIVO_SHOTS") + "/TPrevi.png");
    TfrmCalculette calc(&preview);
    calc.show();
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("TRADIVO_SHOTS"))
        calc.grab().save(qEnvironmentVariable("TRADIVO_SHOTS") + "/TfrmCalculette.png");
}

} // namespace
