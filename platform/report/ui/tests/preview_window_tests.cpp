// The preview window: navigation, zoom, search, printing, prepared-page
// files, exports, the host's buttons and checks, and lazy drawing.

#include "ReportUiTestSupport.h"

#include "platform/os/SilentAbort.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ui/PreviewWindow.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace tdv::report;
using namespace tdv::report::uitest;

namespace {

// Fixture for every test below: each test gets a fresh temporary directory for the files that
// saves, exports and prints write, and SetUp calls useDeliveredTexts with 1 before checking that
// the directory exists.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useDeliveredTexts(1);
        // Every file check goes through path(), so a test cannot run without the temporary
        // directory; the ASSERT stops it here.
        ASSERT_TRUE(dir.isValid());
    }
    // Language 1 is set back after each test, so a test that switches to 2 or 3 does not change
    // the texts that later tests compare, such as "Première page".
    void TearDown() override { tdv::i18n::setLanguage(1); }

    // A shown window on `pages`.
    std::unique_ptr<PreviewWindow> open(PreparedReport pages)
    {
        // The window is sized and shown, and it is awaited until exposed, so that its layout and
        // scroll ranges exist before a test reads them. The EXPECT only records a failure, and the
        // window is returned either way.
        auto w = std::make_unique<PreviewWindow>();
        w->setPages(std::move(pages));
        w->resize(900, 700);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }
    QAction *action(PreviewWindow &w, const char *name)
    {
        // Actions are found by object name among the window's children. A missing name is reported
        // with that name, and nullptr is still returned to the caller.
        auto *a = w.findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // The path lies inside the fixture's QTemporaryDir, which by default removes its files when
    // the fixture is destroyed.
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(PreviewTest, ShowsThePageCountAndNavigatesWithinTheDocument)
{
    auto w = open(numberedPages(5));
    auto *number = w->findChild<QSpinBox *>(QStringLiteral("PaginaNro"));
    auto *pageLabel = w->findChild<QLabel *>(QStringLiteral("lblPage"));
    ASSERT_TRUE(number && pageLabel);
    EXPECT_EQ(w->pageCount(), 5);
    EXPECT_EQ(w->currentPage(), 1);
    EXPECT_EQ(number->maximum(), 5);
    EXPECT_EQ(pageLabel->text(), QStringLiteral("Page 1 / 5"));

    // Past the last page or before the first, the page stays.
    const struct {
        const char *action;
        int page;
    } steps[] = {{"Seg1", 2}, {"Seg1", 3}, {"Ultim", 5}, {"Seg1", 5}, {"Ant", 4}, {"Primer", 1}, {"Ant", 1}};
    for (const auto &s : steps) {
        action(*w, s.action)->trigger();
        EXPECT_EQ(w->currentPage(), s.page) << s.action;
        EXPECT_EQ(number->value(), s.page) << s.action;
        EXPECT_EQ(pageLabel->text(), QStringLiteral("Page %1 / 5").arg(s.page)) << s.action;
    }

    // The spin box drives the window, so the box and the current page are tied in both directions.
    number->setValue(3);
    EXPECT_EQ(w->currentPage(), 3);
    // setCurrentPage clamps: 99 on five pages gives 5. On the last page the Seg1 and Ultim actions
    // are disabled.
    w->setCurrentPage(99);
    EXPECT_EQ(w->currentPage(), 5);
    EXPECT_FALSE(action(*w, "Seg1")->isEnabled());
    EXPECT_FALSE(action(*w, "Ultim")->isEnabled());

    // Scrolling by hand moves the page shown too.
    w->firstPage();
    // This is the vertical bar of the scroll area named "Preview". Moving it to its maximum brings
    // the last page into view, and currentPage follows to 5.
    auto *bar = w->findChild<QAbstractScrollArea *>(QStringLiteral("Preview"))->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_EQ(w->currentPage(), 5);
}

TEST_F(PreviewTest, PagesOfAPreparedReportAreShownAsPrepared)
{
    // 200 articles of articleTemplate are prepared by ReportEngine, and the window must show
    // exactly the pages prepared.
    Report report = articleTemplate();
    auto articles = articleSource(200);
    ReportEngine engine(report);
    engine.addDataSource(articles.get());
    PreparedReport pages = engine.prepare();
    // The count is read before the pages are moved into the window, because pages is not read
    // after std::move.
    const int expected = pages.pageCount();
    // More than two pages, so that lastPage is a real jump away from the start.
    ASSERT_GT(expected, 2);

    auto w = open(std::move(pages));
    EXPECT_EQ(w->pageCount(), expected);
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("Liste des articles")));
    w->lastPage();
    EXPECT_EQ(w->currentPage(), expected);
    // The last article is expected on the last page, so the first hit of the search is page
    // expected.
    EXPECT_TRUE(w->findText(QStringLiteral("Article 200")));
    EXPECT_EQ(w->currentHitPage(), expected);
}

TEST_F(PreviewTest, AnEmptyDocumentShowsNoPageAndOffersNoOutput)
{
    // A default PreparedReport has no pages: the count and the current page are both 0, and
    // printing, saving, exporting and moving forward are disabled.
    auto w = open(PreparedReport());
    EXPECT_EQ(w->pageCount(), 0);
    EXPECT_EQ(w->currentPage(), 0);
    for (const char *name : {"tlbPrint", "tlbSave", "tlbExport", "Seg1", "Ultim"})
        EXPECT_FALSE(action(*w, name)->isEnabled()) << name;
    w->nextPage(); // nothing to go to, nothing breaks
    EXPECT_EQ(w->currentPage(), 0);
}

TEST_F(PreviewTest, PrintingToAPdfPrinterGivesThePagesChosen)
{
    // The page counts of the PDF files are checked only when pdfinfo can be found; otherwise the
    // test is skipped.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    auto w = open(numberedPages(5));
    // Page 4 is current, so the request reports 4 and the CurrentPage case prints a single page.
    w->setCurrentPage(4);

    // Each case sets the printer as the dialog would and gives the pages expected in the PDF. All
    // pages give 5 and the range 2 to 3 gives 2. The current page gives 1, and two copies of all
    // five give 10.
    const struct {
        const char *name;
        QPrinter::PrintRange range;
        int from, to, copies;
        int pages;
    } cases[] = {
        {"all", QPrinter::AllPages, 0, 0, 1, 5},
        {"range", QPrinter::PageRange, 2, 3, 1, 2},
        {"current", QPrinter::CurrentPage, 0, 0, 1, 1},
        {"copies", QPrinter::AllPages, 0, 0, 2, 10},
    };
    for (const auto &c : cases) {
        const QString file = path(QStringLiteral("%1.pdf").arg(QLatin1String(c.name)));
        // The callback plays the print dialog: it checks the request, sends the output to a PDF
        // file and returns true to accept.
        PrintAnswer answer([&](QPrinter &p, const PrintRequest &request) {
            EXPECT_EQ(request.pageCount, 5);
            EXPECT_EQ(request.currentPage, 4);
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(file);
            p.setPrintRange(c.range);
            p.setFromTo(c.from, c.to);
            p.setCopyCount(c.copies);
            return true;
        });
        action(*w, "tlbPrint")->trigger();
        // One request per trigger shows the dialog was asked once for each print.
        EXPECT_EQ(answer.requests.size(), 1) << c.name;
        EXPECT_EQ(pdfPageCount(file), c.pages) << c.name;
    }

    // Cancelling the dialog prints nothing.
    const QString none = path(QStringLiteral("none.pdf"));
    // Even with an output file already set, returning false must leave no file behind.
    PrintAnswer cancel([&](QPrinter &p, const PrintRequest &) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(none);
        return false;
    });
    w->print();
    EXPECT_FALSE(QFile::exists(none));
}

TEST_F(PreviewTest, SavedFileTakesTheExtensionOnceAndLoadsBackTheSamePages)
{
    const PreparedReport original = numberedPages(3);
    auto w = open(original);
    const struct {
        const char *typed;
        const char *written;
    } cases[] = {
        {"x.tdp", "x.tdp"}, {"y", "y.tdp"}, {"z.TDP", "z.TDP"}, {"w.", "w.tdp"}, {"etat.pdf", "etat.pdf.tdp"},
    };
    for (const auto &c : cases) {
        FileAnswer answer(path(QString::fromLatin1(c.typed)));
        action(*w, "tlbSave")->trigger();
        ASSERT_EQ(answer.requests.size(), 1);
        // Every save request offers the suffix tdp and the suggested name "Relevé.tdp".
        EXPECT_EQ(answer.requests[0].suffix, QStringLiteral("tdp"));
        EXPECT_EQ(answer.requests[0].fileName, QStringLiteral("Relevé.tdp"));
        EXPECT_TRUE(QFile::exists(path(QString::fromLatin1(c.written)))) << c.typed;
    }
    // The first case wrote x.tdp once, with no doubled extension.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.tdp.tdp"))));

    // A second window with nine pages, standing on page 6, opens x.tdp. Its pages must then equal
    // the three saved ones, and it must be back on page 1.
    auto other = open(numberedPages(9));
    FileAnswer answer(path(QStringLiteral("x.tdp")));
    other->setCurrentPage(6);
    action(*other, "tlbOPen")->trigger();
    // original is const and was copied into open, so it still holds the saved pages.
    EXPECT_TRUE(other->pages() == original);
    EXPECT_EQ(other->pageCount(), 3);
    EXPECT_EQ(other->currentPage(), 1);
}

TEST_F(PreviewTest, AFileThatIsNotPreparedPagesIsRefusedAndThePagesStay)
{
    // The file is written with content that must not be accepted as prepared pages.
    QFile bad(path(QStringLiteral("bad.tdp")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("TDVPAGES but not really");
    bad.close();

    auto w = open(numberedPages(4));
    // Boxes is created before the triggers, so boxes.shown collects the message boxes of both
    // failed opens.
    Boxes boxes;
    for (const QString &file : {bad.fileName(), path(QStringLiteral("missing.tdp"))}) {
        FileAnswer answer(file);
        action(*w, "tlbOPen")->trigger();
        // Neither the bad file nor the missing one replaces the four pages shown.
        EXPECT_EQ(w->pageCount(), 4) << file.toStdString();
    }
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("Pages préparées illisibles")));

    // Nothing chosen: nothing happens.
    FileAnswer cancel;
    action(*w, "tlbOPen")->trigger();
    EXPECT_EQ(w->pageCount(), 4);
    EXPECT_EQ(boxes.shown.size(), 2);
}

TEST_F(PreviewTest, ExportsWriteEachFormatUnderItsExtension)
{
    // The document title holds a slash, and the suggested file name turns it into an underscore:
    // "Stock/Dépôt" becomes "Stock_Dépôt".
    auto w = open(numberedPages(2, QStringLiteral("Stock/Dépôt")));
    const struct {
        const char *action;
        const char *suffix;
        const char *magic;
    } cases[] = {
        {"ExportPdf", "pdf", "%PDF"},
        {"ExportHtml", "html", "<!DOCTYPE"},
        {"ExportXlsx", "xlsx", "PK"},
        {"ExportRtf", "rtf", "{\\rtf"},
    };
    for (const auto &c : cases) {
        // The typed name "etat" has no extension, and the file must appear as etat plus the
        // format's suffix.
        FileAnswer answer(path(QStringLiteral("etat")));
        action(*w, c.action)->trigger();
        ASSERT_EQ(answer.requests.size(), 1) << c.action;
        // The suggested name is fit for a file system.
        EXPECT_EQ(answer.requests[0].fileName, QStringLiteral("Stock_Dépôt.%1").arg(QLatin1String(c.suffix)));
        QFile out(path(QStringLiteral("etat.%1").arg(QLatin1String(c.suffix))));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << c.action;
        EXPECT_TRUE(out.read(16).startsWith(c.magic)) << c.action;
    }
}

TEST_F(PreviewTest, SearchGoesFromHitToHitAndSaysWhenTheTextIsNowhere)
{
    auto w = open(numberedPages(12));
    auto *status = w->findChild<QLabel *>(QStringLiteral("lblStatus"));
    w->setCurrentPage(9);
    // "Article A1" is on pages 1, 10, 11 and 12; the search starts at page 9.
    EXPECT_TRUE(w->findText(QStringLiteral("article a1")));
    EXPECT_EQ(w->hitCount(), 4);
    EXPECT_EQ(w->currentHitPage(), 10);
    EXPECT_EQ(w->currentPage(), 10);
    // From hit 10, FindNext goes to 11, then to 12, and then wraps to 1. FindPrior from 1 wraps
    // back to 12.
    action(*w, "FindNext")->trigger();
    EXPECT_EQ(w->currentHitPage(), 11);
    action(*w, "FindNext")->trigger();
    action(*w, "FindNext")->trigger();
    EXPECT_EQ(w->currentHitPage(), 1); // wrapped round
    action(*w, "FindPrior")->trigger();
    EXPECT_EQ(w->currentHitPage(), 12);

    // Typed in the box and Enter.
    auto *box = w->findChild<QLineEdit *>(QStringLiteral("edSearch"));
    box->setFocus();
    // Selecting all first makes the typed text replace the previous search text. Return starts the
    // search, and the hit on page 7 is both the current hit and the page shown.
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("Remise"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(w->currentHitPage(), 7);
    EXPECT_EQ(w->currentPage(), 7);

    // A text found nowhere returns false with no hits and leaves the page at 7. The status label
    // names the text that was not found.
    EXPECT_FALSE(w->findText(QStringLiteral("Facture")));
    EXPECT_EQ(w->hitCount(), 0);
    EXPECT_EQ(w->currentPage(), 7);
    EXPECT_TRUE(status->text().contains(QStringLiteral("Facture")));
}

TEST_F(PreviewTest, ZoomStepsByTenPointsWithinItsLimitsAndFitsTheWindow)
{
    auto w = open(numberedPages(3));
    // Zoom starts in PageWidth mode. Zoom100 sets 100, and each Ampliar or Disminuir moves by 10:
    // 100, then 110, then 100, then 90. After these steps the mode is Percent.
    EXPECT_EQ(w->zoomMode(), PreviewWindow::ZoomMode::PageWidth);
    action(*w, "Zoom100")->trigger();
    EXPECT_EQ(w->zoom(), 100);
    action(*w, "Ampliar")->trigger();
    EXPECT_EQ(w->zoom(), 110);
    action(*w, "Disminuir")->trigger();
    action(*w, "Disminuir")->trigger();
    EXPECT_EQ(w->zoom(), 90);
    EXPECT_EQ(w->zoomMode(), PreviewWindow::ZoomMode::Percent);
    // setZoom clamps to 10..800, so 5 gives 10 and 5000 gives 800. At 10, Disminuir is disabled.
    w->setZoom(5);
    EXPECT_EQ(w->zoom(), 10);
    EXPECT_FALSE(action(*w, "Disminuir")->isEnabled());
    w->setZoom(5000);
    EXPECT_EQ(w->zoom(), 800);

    // Whole page is never larger than page width on a portrait sheet.
    action(*w, "Ajustapag")->trigger();
    const int width = w->zoom();
    action(*w, "Pagcompleta")->trigger();
    EXPECT_TRUE(action(*w, "Pagcompleta")->isChecked());
    EXPECT_FALSE(action(*w, "Ajustapag")->isChecked());
    EXPECT_LT(w->zoom(), width);
    EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("lblZoom"))->text(),
              QStringLiteral("%1 %").arg(w->zoom()));
}

TEST_F(PreviewTest, AThousandPagesOpenAndJumpWithoutDrawingThePagesOutOfSight)
{
    auto w = open(numberedPages(1000));
    // grab makes the window paint. On 1000 pages at most 3 are drawn at the start, and at most 8
    // after jumping to page 1000 and then to 500.
    w->grab();
    EXPECT_EQ(w->pageCount(), 1000);
    EXPECT_LE(w->renderedPageCount(), 3);
    w->lastPage();
    w->grab();
    EXPECT_EQ(w->currentPage(), 1000);
    w->setCurrentPage(500);
    w->grab();
    EXPECT_EQ(w->currentPage(), 500);
    EXPECT_LE(w->renderedPageCount(), 8);
}

TEST_F(PreviewTest, HostButtonsRunTheirCommandAndTheHostMayRefuseACommand)
{
    auto w = open(numberedPages(2));
    int mailed = 0;
    // The host's button becomes an action with the given object name on the toolbar, and
    // triggering it runs the callback once.
    QAction *mail =
        w->addToolButton(QStringLiteral("tlbMail"), QStringLiteral("Expédier"), QIcon(), [&] { ++mailed; });
    ASSERT_EQ(w->findChild<QAction *>(QStringLiteral("tlbMail")), mail);
    EXPECT_TRUE(w->findChild<QToolBar *>()->actions().contains(mail));
    mail->trigger();
    EXPECT_EQ(mailed, 1);

    QList<PreviewWindow::Command> asked;
    // The check is called with the command before it runs. Calling tdv::abortSilently for Save
    // ends the save with no file dialog, no file and no message box. Export passes the check, and
    // its PDF is written under the name FileAnswer gives.
    w->setCommandCheck([&](PreviewWindow::Command c) {
        asked << c;
        if (c == PreviewWindow::Command::Save)
            tdv::abortSilently();
    });
    Boxes boxes;
    FileAnswer answer(path(QStringLiteral("refused")));
    action(*w, "tlbSave")->trigger();
    EXPECT_TRUE(answer.requests.isEmpty());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("refused.tdp"))));
    EXPECT_TRUE(boxes.shown.isEmpty());
    action(*w, "ExportPdf")->trigger();
    EXPECT_EQ(asked,
              (QList<PreviewWindow::Command>{PreviewWindow::Command::Save, PreviewWindow::Command::Export}));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("refused.pdf"))));
}

TEST_F(PreviewTest, EscapeClosesTheWindow)
{
    PreviewWindow w;
    w.setPages(numberedPages(2));
    // The zero-delay timer fires once execute's loop runs and sends Escape to the focused widget,
    // or else to the window; execute must then return mrCancel.
    QTimer::singleShot(0, &w,
                       [&w] { QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Escape); });
    QTimer::singleShot(2000, &w, [&w] { w.done(99); }); // a fault does not hang the run
    EXPECT_EQ(w.execute(), tdv::ui::mrCancel);
}

TEST_F(PreviewTest, TextsAndTheEngineFollowTheLanguage)
{
    auto w = open(numberedPages(2));
    QAction *first = action(*w, "Primer");
    EXPECT_EQ(first->text(), QStringLiteral("Première page"));
    EXPECT_EQ(engineLanguage(), EngineLanguage::French);

    // Changing the language retranslates actions that already exist. Language 2 gives English
    // texts in the window and in the engine.
    tdv::i18n::setLanguage(2);
    EXPECT_EQ(first->text(), QStringLiteral("First page"));
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Preview")));
    EXPECT_EQ(engineLanguage(), EngineLanguage::English);
    EXPECT_EQ(engineText(EngineText::Page), QStringLiteral("Page"));

    // The engine has no Arabic: its texts go back to French.
    tdv::i18n::setLanguage(3);
    EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(engineLanguage(), EngineLanguage::French);
    // Under language 3 the window lays out right to left, and the action's text is no longer the
    // French one.
    EXPECT_NE(first->text(), QStringLiteral("Première page"));

    // A host's section names its own caption and its buttons, over ours.
    tdv::i18n::setLanguage(1);
    // The delivered store is copied and section TPreviTest is added with a caption and a
    // tlbMail.Caption. Once the section is added to the window, its caption leads the title,
    // "Pré-visualisation - Relevé", and names the host's button. Texts the section does not name,
    // such as Primer's, stay as delivered.
    const tdv::i18n::TranslationStore delivered = tdv::i18n::Translator::instance().store();
    tdv::i18n::TranslationStore store = delivered;
    store.setTexts(QStringLiteral("TPreviTest"), QStringLiteral("Caption"),
                   {QStringLiteral("Pré-visualisation")});
    store.setTexts(QStringLiteral("TPreviTest"), QStringLiteral("tlbMail.Caption"),
                   {QStringLiteral("Expédier l'état par e-mail")});
    tdv::i18n::Translator::instance().setStore(store);
    QAction *mail = w->addToolButton(QStringLiteral("tlbMail"), QStringLiteral("?"), QIcon(), [] {});
    w->addTranslationSection(QStringLiteral("TPreviTest"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pré-visualisation - Relevé"));
    EXPECT_EQ(mail->text(), QStringLiteral("Expédier l'état par e-mail"));
    EXPECT_EQ(first->text(), QStringLiteral("Première page"));
    // A title of the host's names the document, in every language.
    w->setDocumentTitle(QStringLiteral("Facture client"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pré-visualisation - Facture client"));
    // The delivered store is put back for later tests. The host's document title survives the
    // switch to language 2.
    tdv::i18n::Translator::instance().setStore(delivered);
    tdv::i18n::setLanguage(2);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Preview - Facture client"));
}

TEST_F(PreviewTest, ThePagesAreDrawn)
{
    auto w = open(numberedPages(3));
    w->addToolButton(QStringLiteral("tlbMail"), QStringLiteral("Expédier"), QIcon(), [] {});
    // The grab of three drawn pages must hold more than 10 colours. keepPicture is then called for
    // the bottom toolbar and for language 3.
    const QImage picture = w->grab().toImage();
    keepPicture(w.get(), QStringLiteral("preview"));
    EXPECT_GT(colourCount(picture), 10);
    w->setToolBarAtBottom(true);
    keepPicture(w.get(), QStringLiteral("preview-bar-bottom"));
    tdv::i18n::setLanguage(3);
    keepPicture(w.get(), QStringLiteral("preview-arabic"));
}

} // namespace

TEST_F(PreviewTest, ALongPreparationCanBeCancelledFromItsProgressWindow)
{
    // Many records of a band printing nothing: pages are rarely started,
    // the records still give the user a way out.
    Report r;
    Band *md = r.addPage()->addBand(BandType::MasterData, QStringLiteral("Lignes"), 0.0);
    md->setDataSet(QStringLiteral("Ventes"));
    MemoryDataSource rows(QStringLiteral("Ventes"), {QStringLiteral("N")});
    // 200000 rows of a band that prints nothing keep the preparation running long enough for the
    // cancel to arrive before it ends.
    for (int i = 0; i < 200000; ++i)
        rows.addRow({i});
    ReportEngine engine(r);
    engine.addDataSource(&rows);
    QWidget owner;
    // The zero-delay timer can only fire inside an event loop run during prepareWithProgress. It
    // cancels the progress dialog named PreparationProgress, and the preparation then throws
    // ReportError with code Cancelled.
    QTimer::singleShot(0, &owner, [&owner] {
        if (auto *progress = owner.findChild<QProgressDialog *>(QStringLiteral("PreparationProgress")))
            progress->cancel();
    });
    try {
        prepareWithProgress(engine, &owner, 0);
        FAIL() << "the preparation went to its end";
    } catch (const ReportError &e) {
        EXPECT_EQ(e.code(), ReportError::Code::Cancelled);
    }
    // Without a cancel the same engine prepares normally again.
    EXPECT_EQ(prepareWithProgress(engine, &owner).pageCount(), 1);
}
