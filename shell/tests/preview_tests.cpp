// The program's preview of prepared pages, its calculator, its mail command
// and the report windows the program start installs behind the data module.

#include "ReportWindowsFixture.h"
#include "platform/os/SilentAbort.h"
#include "platform/report/ui/DesignerWindow.h"
#include "platform/report/ui/ReportDialogs.h"
#include "shell/GridTicks.h"
#include "shell/ShellReportHooks.h"
#include "shell/TPrevi.h"
#include "shell/TfmExportMail.h"
#include "shell/TfrmCalculette.h"
#include "shell/TfrmModeleDocument.h"
#include "testsupport/SmtpTestServer.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

using namespace dialogtest;
using reportwindows::ReportWindowsTest;
using reportwindows::samplePages;
using tdv::testsupport::SmtpTestServer;

namespace {

// The cases show that a leading Qr is dropped in any letter case (QrFacture gives Facture, qrListe
// gives Liste, QRStock gives Stock), that other names pass through unchanged with their spaces,
// that an empty name gives document, and that Qr../../etc comes out as _.._etc with no slash left.
TEST(PreviewMail, AttachmentIsNamedAfterTheReportComponent)
{
    struct Case {
        const char *reportName;
        const char *name;
    };
    for (const Case &c :
         {Case{"QrFacture", "Facture"}, Case{"qrListe", "Liste"}, Case{"QRStock", "Stock"},
          Case{"Bon de livraison", "Bon de livraison"}, Case{"", "document"}, Case{"Qr../../etc", "_.._etc"}})
        EXPECT_EQ(TPrevi::mailAttachmentName(QString::fromUtf8(c.reportName)), QString::fromUtf8(c.name))
            << c.reportName;
}

// The fixture clears the file and print dialog hooks that tests replace, so later tests get the
// normal dialogs back.
class Preview : public ReportWindowsTest {
protected:
    void TearDown() override
    {
        tdv::report::setFileDialogHook({});
        tdv::report::setPrintDialogHook({});
        ReportWindowsTest::TearDown();
    }
};

TEST_F(Preview, MailSendsTheShownPagesThroughTheMailExportWindow)
{
    // The server demands STARTTLS and the login compta/pw. A port of 0 means it did not start, and
    // its error text is printed with the failure.
    SmtpTestServer server(SmtpTestServer::Mode::StartTls, QStringLiteral("compta"), QStringLiteral("pw"));
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    // The mail password's store of this test's own user.
    QTemporaryDir config;
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME points at a temporary directory during the send, so the stored mail password
    // lands there; the old value is put back after the mail window closes.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    TPrevi preview(nullptr);
    const tdv::report::PreparedReport pages = samplePages("Facture", 3);
    preview.setPages(pages);
    preview.setReportName("QrFacture");

    // At level 3 the mail command ends with SilentAbort. BoxRecorder records its box, so nothing
    // is left open on screen.
    UserLevel = 3;
    {
        BoxRecorder boxes;
        EXPECT_THROW(preview.mail(), tdv::SilentAbort);
    }

    // Level 4 is enough for the mail command to open the mail export window.
    UserLevel = 4;
    QString attachmentName;
    bool sent = false;
    // The timer fires inside the mail window's modal loop. If that window is not the active modal
    // widget, the lambda does nothing and the checks below fail.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<TfmExportMail *>(QApplication::activeModalWidget());
        if (!w)
            return;
        // The attachment name is read before anything is edited, so it shows what the window was
        // given for the report name QrFacture.
        attachmentName = w->edNomPieceJointe->text();
        // The test server's certificate authority lets the STARTTLS handshake verify against the
        // local server.
        w->setCaFile(SmtpTestServer::caFile());
        w->edHost->setText(QStringLiteral("localhost"));
        w->sePort->setValue(server.port());
        w->seTimeOut->setValue(10);
        w->edLogin->setText(QStringLiteral("compta"));
        w->edPassword->setText(QStringLiteral("pw"));
        w->edExpEmail->setText(QStringLiteral("ventes@example.com"));
        w->cboEmail->setCurrentText(QStringLiteral("client@example.org"));
        w->cboSujet->setCurrentText(QStringLiteral("Votre facture"));
        w->cboFormat->setCurrentIndex(0); // the prepared pages themselves
        BoxRecorder boxes;
        // cmdSendClick reports whether the send went through. The window may still be open
        // afterwards, so it is rejected to end the modal loop that trigger() is waiting in.
        sent = w->cmdSendClick();
        if (w->isVisible())
            w->reject();
    });
    // The action is found by its object name. Triggering it runs the same path as the toolbar
    // button and blocks until the lambda closes the window.
    QAction *mail = preview.findChild<QAction *>("tlbMail");
    ASSERT_TRUE(mail->isEnabled());
    mail->trigger();
    qputenv("XDG_CONFIG_HOME", savedConfig);

    EXPECT_EQ(attachmentName, QStringLiteral("Facture"));
    ASSERT_TRUE(sent);
    ASSERT_EQ(server.messageCount(), 1);
    // Messages on the server are numbered from 1, and the only message is number 1, while its
    // attachments are indexed from 0.
    const QJsonArray atts = server.message(1).value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(atts.size(), 1);
    // Named so that the recipient's preview loads it.
    EXPECT_EQ(atts[0].toObject().value(QStringLiteral("filename")).toString(),
              QStringLiteral("Facture.") + TPrevi::preparedSuffix());
    // The attachment's bytes deserialize to exactly the pages that were shown, so the recipient
    // gets the prepared pages and not a rendered format.
    EXPECT_EQ(tdv::report::PreparedReport::deserialize(server.attachment(1, 0)).pages(), pages.pages());
    // Nothing of the attachment stays in the program folder.
    EXPECT_FALSE(QDir(AppDir + QStringLiteral("Messagerie")).exists());
    EXPECT_FALSE(QDir(AppDir + QStringLiteral("temp_mail")).exists());
}

TEST_F(Preview, CommandsNeedTheirLevelAndSavingNeverDoublesTheExtension)
{
    TPrevi preview(nullptr);
    preview.setPages(samplePages("Facture", 3));
    EXPECT_TRUE(preview.windowTitle().startsWith(QStringLiteral("Pré-visualisation")));
    EXPECT_TRUE(preview.findChild<QAction *>("tlbMail")->isEnabled());

    QTemporaryDir dir;
    QString answer;
    // The hook stands in for the file dialog and returns whatever answer holds at the moment of
    // the call, so setting answer later changes what save and open receive.
    tdv::report::setFileDialogHook([&](QWidget *, const tdv::report::FileRequest &) { return answer; });
    // At level 1, print, save and open each show exactly one box.
    UserLevel = 1;
    for (const char *command : {"tlbPrint", "tlbSave", "tlbOPen"}) {
        BoxRecorder boxes;
        preview.findChild<QAction *>(command)->trigger();
        EXPECT_EQ(boxes.boxes.size(), 1) << command;
    }
    UserLevel = 2;
    // The chosen path already ends in .tdp; the two checks below show that saving does not add a
    // second one.
    answer = dir.filePath("facture.tdp");
    preview.findChild<QAction *>("tlbSave")->trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath("facture.tdp")));
    EXPECT_FALSE(QFile::exists(dir.filePath("facture.tdp.tdp")));

    // The pages are replaced first so the open can be seen: afterwards the three Facture pages
    // read back from the saved file are shown again.
    preview.setPages(samplePages("Autre", 1));
    preview.findChild<QAction *>("tlbOPen")->trigger();
    EXPECT_EQ(preview.pageCount(), 3);
    EXPECT_EQ(preview.pages().pages(), samplePages("Facture", 3).pages());

    struct Step {
        int percent;
        bool visible;
    };
    // The gauge is shown only while progress is between the ends: it is hidden at 0, shown at 40
    // and hidden again at 100.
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
    // Operations chain from left to right without precedence, so 2+3*4= is (2+3)*4 = 20. The
    // backspace in 12\b3 removes the 2, giving 13. Dividing by zero sets the error with value 0,
    // and the next entry 4+1= starts fresh at 5. C clears to 0. Without = the display holds the
    // last entry, 4; with = it is 1.5.
    for (const Case &c : {Case{"2+3*4=", 20, false}, Case{"7-10=", -3, false}, Case{"1.5*2=", 3, false},
                          Case{"0.1+0.2=", 0.3, false}, Case{"5+-2=", 3, false}, Case{"12\b3=", 13, false},
                          Case{"9/0=", 0, true}, Case{"9/0=4+1=", 5, false}, Case{"8*3C", 0, false},
                          Case{"6/4", 4, false}, Case{"6/4=", 1.5, false}}) {
        // The calculator is cleared before each case so no operand or error carries over from the
        // previous one.
        calc.press('C');
        for (const char *k = c.keys; *k; ++k)
            calc.press(QChar::fromLatin1(*k));
        // EXPECT_DOUBLE_EQ allows a few units in the last place, so 0.1+0.2, which is one unit
        // above 0.3 in binary, still matches.
        EXPECT_DOUBLE_EQ(calc.value(), c.value) << c.keys;
        EXPECT_EQ(calc.hasError(), c.error) << c.keys;
    }
    // The keyboard and the buttons do the same.
    calc.press('C');
    // The same characters now arrive as key events, and the result comes from the equals button,
    // so both input paths reach the same chain.
    QTest::keyClicks(&calc, "12*3");
    click(calc.findChild<QPushButton *>("btnEquals"));
    EXPECT_DOUBLE_EQ(calc.value(), 36);
    EXPECT_EQ(calc.windowTitle(), "Calculette");
}

TEST_F(Preview, InstalledHooksShowPrintDesignAndChooseModels)
{
    InstallShellReportHooks();
    BoxRecorder boxes; // a box left on screen would stop the test
    // Two facture templates exist so the models window has a choice to make; only a is ticked
    // later.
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
    // The first timer finds the preview, records it and opens the calculator, which is modal too.
    // The 50 ms timer closes the calculator, and the zero timer queued from there closes the
    // preview once the calculator's loop has returned.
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
    // With 1 as the second argument the queued document is previewed; the calls below pass 2,
    // which prints it.
    module->LoadReportFromSpooler(component, 1, {}, 1);
    EXPECT_EQ(shownPages, 3);
    // The caption is Pré-visualisation followed by the spl row's REPORT_TITLE.
    EXPECT_EQ(caption, QStringLiteral("Pré-visualisation - Facture client"));

    // Printing from the queue asks nothing and reaches the printer.
    QTemporaryDir dir;
    int dialogs = 0;
    // The hook counts the dialogs and sends the printer to a PDF in the temporary directory in
    // place of the user's choice.
    tdv::report::setPrintDialogHook([&](QWidget *, QPrinter &p, const tdv::report::PrintRequest &) {
        ++dialogs;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(dir.filePath("out.pdf"));
        return true;
    });
    module->LoadReportFromSpooler(component, 2, {}, 1); // asks where to print
    EXPECT_EQ(dialogs, 1);
    ASSERT_TRUE(QFile::exists(dir.filePath("out.pdf")));
    // The PDF is removed so that its return proves the unattended print wrote again.
    QFile::remove(dir.filePath("out.pdf"));
    {
        // Under UnattendedPrinting no print dialog is asked for: the count stays at 1, and the PDF
        // comes back because the printer chosen last is reused.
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
    // links() maps each module to the template IDs linked as active; only a remains for facture.
    EXPECT_EQ(links(), (QMap<QString, QList<int>>{{"facture", {a}}}));

    // The designer on the active template; its save writes the store.
    tdv::report::Report blank;
    // A blank report with one page is stored for template a, so the designer opens on a single
    // page to which it can add a band.
    blank.addPage(QStringLiteral("Page1"));
    common().exec("UPDATE Report SET STORED_REPORT = ? WHERE REPORT_ID = ?", {blank.save(), a});
    bool designed = false;
    QTimer::singleShot(0, [&] {
        auto *designer = qobject_cast<tdv::report::DesignerWindow *>(QApplication::activeModalWidget());
        ASSERT_NE(designer, nullptr);
        // The && stops early, so save runs only if the band was added, and designed is true only
        // if both succeed.
        designed = designer->addBand(tdv::report::BandType::ReportTitle) && designer->save();
        designer->reject();
    });
    module->DesignReport(component, "facture");
    EXPECT_TRUE(designed);
    // The XML is read back from the Report row itself, which proves the designer's save wrote to
    // the store: one page holding the one added band.
    const auto stored = tdv::report::Report::fromXml(
        common().scalar("SELECT STORED_REPORT FROM Report WHERE REPORT_ID = ?", {a}).toByteArray());
    ASSERT_EQ(stored.pages().size(), 1u);
    EXPECT_EQ(stored.pages()[0]->bands().size(), 1u);
}

TEST_F(Preview, ThreePagesRenderOffscreen)
{
    TPrevi preview(nullptr);
    preview.setPages(samplePages("Facture client", 3));
    // The normal window state is set so that resizing to 1100 by 700 takes effect before the grab.
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(1100, 700);
    preview.show();
    // Processing events lets the show and the layout finish before paging and grabbing.
    QApplication::processEvents();
    preview.nextPage();
    // Pages count from 1, so one step forward from the first page gives 2.
    EXPECT_EQ(preview.currentPage(), 2);
    const QPixmap shot = preview.grab();
    EXPECT_FALSE(shot.isNull());
    // Screenshots are saved only when TRADIVO_SHOTS names a directory; otherwise the grab only has
    // to produce a picture.
    if (qEnvironmentVariableIsSet("TRADIVO_SHOTS"))
        shot.save(qEnvironmentVariable("TRADIVO_SHOTS") + "/TPrevi.png");
    TfrmCalculette calc(&preview);
    calc.show();
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("TRADIVO_SHOTS"))
        calc.grab().save(qEnvironmentVariable("TRADIVO_SHOTS") + "/TfrmCalculette.png");
}

} // namespace
