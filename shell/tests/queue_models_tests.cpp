// The print-queue window and the report-store windows on a fresh program
// folder with the data module: what reaches spl, Report and actif_report.

#include "ReportWindowsFixture.h"
#include "platform/db/Database.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "shell/GridTicks.h"
#include "shell/TfrmDocument.h"
#include "shell/TfrmDuplicateDoc.h"
#include "shell/TfrmModeleDocument.h"
#include "shell/TfrmSpooler.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace dialogtest;
using reportwindows::ReportWindowsTest;
using tdv::db::Database;

namespace {

// Messages are looked up by section and key, so the expectations follow the delivered texts
// instead of copying them.
QString moduleText(const char *section, const char *key)
{
    return tdv::i18n::message(QString::fromLatin1(section), QString::fromLatin1(key));
}

// ---- print queue -----------------------------------------------------------

using PrintQueue = ReportWindowsTest;

TEST_F(PrintQueue, ListsEveryFolderAndSortingKeepsTheFolderFilter)
{
    // The second argument is the folder alias written to spl. Rows 1 to 3 belong to the test's
    // user, and row 4's user 999 has no row, so it is never listed.
    queue(1, "Test", "C2");
    queue(2, "Autre", "C1");
    queue(3, "Test", "C1");
    queue(4, "Test", "C3", 999); // a user without a row: not listed
    TfrmSpooler window(nullptr);
    EXPECT_TRUE(window.showsAllFolders());
    // The list is sorted by folder, then kind, then client: Autre's row 2 comes first, then Test's
    // C1 (row 3) before C2 (row 1).
    EXPECT_EQ(window.listedIds(), (QList<int>{2, 3, 1})); // folder, kind, client

    // The current company option keeps only folder Test, leaving 3 and 1.
    window.findChild<QRadioButton *>("rdCurrentCompany")->click();
    EXPECT_EQ(window.listedIds(), (QList<int>{3, 1}));
    struct Case {
        const char *column;
        QList<int> expected;
    };
    // From 3,1, sorting by ID gives 1,3. NOM_TIERS cannot be sorted, so 1,3 stays. CODE_TIERS
    // gives C1 before C2, that is 3,1, and Report_Time gives 1,3. No sort brings back the other
    // folder.
    for (const Case &c : {Case{"ID", {1, 3}}, Case{"NOM_TIERS", {1, 3}}, // not sortable: order kept
                          Case{"CODE_TIERS", {3, 1}}, Case{"Report_Time", {1, 3}}}) {
        window.sortBy(QString::fromLatin1(c.column));
        EXPECT_EQ(window.listedIds(), c.expected) << c.column;
    }
    // Refreshing re-reads the rows but keeps the current company filter, so still only 1 and 3
    // appear and all folders stay off.
    window.refresh();
    EXPECT_EQ(window.listedIds(), (QList<int>{1, 3}));
    EXPECT_FALSE(window.showsAllFolders());
}

TEST_F(PrintQueue, DeleteAllDeletesOnlyTheListedRowsAfterConfirmation)
{
    queue(1, "Test", "C1");
    queue(2, "Autre", "C1");
    queue(3, "Test", "C2");
    TfrmSpooler window(nullptr);
    // With only folder Test listed (1 and 3), Delete all must leave row 2 of folder Autre alone.
    window.showAllFolders(false);
    QAction *deleteAll = window.findChild<QAction *>("mnuDeleteAll");
    {
        // Answering No leaves all three rows. The single question asked offers Yes and No.
        BoxRecorder no(tdv::ui::mrNo);
        deleteAll->trigger();
        ASSERT_EQ(no.boxes.size(), 1);
        EXPECT_EQ(no.boxes[0].buttons, tdv::ui::Buttons::YesNo);
        EXPECT_EQ(queuedIds(), (QList<int>{1, 2, 3}));
    }
    {
        BoxRecorder yes(tdv::ui::mrYes);
        deleteAll->trigger();
    }
    // After Yes only the unlisted row 2 remains, and the window's own list is empty.
    EXPECT_EQ(queuedIds(), (QList<int>{2}));
    EXPECT_TRUE(window.listedIds().isEmpty());
}

TEST_F(PrintQueue, DeletingTheTickedRowsNeedsLevelThree)
{
    queue(1, "Test", "C1");
    queue(2, "Test", "C2");
    queue(3, "Test", "C3");
    TfrmSpooler window(nullptr);
    // Ticks are keyed by spl ID, and selectedIds returns the ticked IDs in list order.
    window.ticks()->setTickedKeys({1, 3});
    EXPECT_EQ(window.selectedIds(), (QList<int>{1, 3}));

    // At level 2, deleting throws SilentAbort even though Yes is ready as the answer, and nothing
    // is removed.
    UserLevel = 2;
    {
        BoxRecorder boxes(tdv::ui::mrYes);
        EXPECT_THROW(window.deleteSelection(), tdv::SilentAbort);
    }
    EXPECT_EQ(queuedIds(), (QList<int>{1, 2, 3}));

    UserLevel = 3;
    BoxRecorder yes(tdv::ui::mrYes);
    // At level 3 the menu action deletes the ticked rows 1 and 3.
    window.findChild<QAction *>("mnuDeleteSelection")->trigger();
    EXPECT_EQ(queuedIds(), (QList<int>{2}));
    // Without a tick the current row is the selection.
    EXPECT_EQ(window.selectedIds(), (QList<int>{2}));
}

TEST_F(PrintQueue, PrintsTheStoredPagesInListOrderAndKeepsThem)
{
    {
        // On an empty queue every command does nothing: no box, and nothing reaches the print or
        // preview records checked below.
        TfrmSpooler empty(nullptr);
        BoxRecorder boxes;
        for (const char *item :
             {"mnuPreview", "mnuPrintSelection", "mnuPrintAll", "mnuDeleteSelection", "mnuDeleteAll"})
            empty.findChild<QAction *>(item)->trigger();
        EXPECT_TRUE(boxes.boxes.isEmpty());
    }
    // printed and previewed are the fixture's records of what reached the printer and the preview.
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(previewed.empty());

    queue(5, "Test", "C2");
    queue(6, "Test", "C1");
    queue(7, "Autre", "C0");
    TfrmSpooler window(nullptr);
    // Print all follows list order: folder Autre's 7 first, then Test's client C1 (row 6) before
    // C2 (row 5).
    window.findChild<QAction *>("mnuPrintAll")->trigger();
    ASSERT_EQ(printed.size(), 3u);
    const QStringList order = {printed[0].name(), printed[1].name(), printed[2].name()};
    EXPECT_EQ(order, QStringList(3, QStringLiteral("Facture client")));
    EXPECT_EQ(printed[0].pages(), reportwindows::samplePages("Document 7", 2).pages()); // "Autre" first
    EXPECT_EQ(printed[1].pages(), reportwindows::samplePages("Document 6", 2).pages());
    EXPECT_EQ(printed[2].pages(), reportwindows::samplePages("Document 5", 2).pages());
    // One flag per document, all true, so the whole batch printed without asking.
    EXPECT_EQ(printedUnattended, (std::vector<bool>{true, true, true})); // no print dialog per document
    // Printing keeps all three rows in the queue.
    EXPECT_EQ(queuedIds(), (QList<int>{5, 6, 7}));

    // With only 5 ticked, printSelection prints that one document alone.
    window.ticks()->setTickedKeys({5});
    printed.clear();
    window.printSelection();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].pages(), reportwindows::samplePages("Document 5", 2).pages());

    // Once sorted by ID, row 5 is current, and the grid's double-click previews it.
    window.sortBy("ID");
    Q_EMIT window.grid()->recordDoubleClicked();
    ASSERT_EQ(previewed.size(), 1u);
    EXPECT_EQ(previewed[0].pages(), reportwindows::samplePages("Document 5", 2).pages());
}

// ---- document models ---------------------------------------------------------

using DocumentModels = ReportWindowsTest;

TEST_F(DocumentModels, ActivatingMakesTheTickedTemplateTheModulesOnlyActiveOne)
{
    const int a = addTemplate("Facture A", "facture");
    const int b = addTemplate("Facture B", "facture");
    const int bl = addTemplate("BL", "livraison");
    // link writes an actif_report row of template ID, name and module; a is linked twice for
    // facture, while livraison has its own link.
    link(a, "Facture A", "facture");
    link(a, "Facture A", "facture"); // a stray second link goes too
    link(bl, "BL", "livraison");

    TfrmModeleDocument window(nullptr);
    window.SetModule("facture");
    // Only the two facture templates are listed, and their ACTIF_REPORT column carries the name of
    // the active template, Facture A.
    ASSERT_EQ(window.query().rowCount(), 2);
    EXPECT_EQ(window.query().fieldByName("ACTIF_REPORT")->asString(), "Facture A");

    struct Case {
        QVariantList ticked;
        const char *message;
    };
    // With no tick the box is strmsgSelectLine, and with two ticks strmsgOnlyOneLine. Each shows
    // exactly one box and leaves modalResult at mrNone, so the window stays open.
    for (const Case &c : {Case{{}, "strmsgSelectLine"}, Case{{a, b}, "strmsgOnlyOneLine"}}) {
        BoxRecorder boxes;
        window.ticks()->setTickedKeys(c.ticked);
        window.findChild<QPushButton *>("cmdActivate")->click();
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].text, moduleText("TfrmModeleDocument", c.message));
        EXPECT_EQ(window.modalResult(), tdv::ui::mrNone);
    }

    window.ticks()->setTickedKeys({b});
    // At level 3 activation throws SilentAbort, and both links to a are kept.
    UserLevel = 3;
    {
        BoxRecorder boxes;
        EXPECT_THROW(window.activate(), tdv::SilentAbort);
    }
    EXPECT_EQ(links()["facture"], (QList<int>{a, a}));

    UserLevel = 4;
    // At level 4 every facture link, the duplicate included, is replaced by a single link to b.
    // livraison is untouched, and the window ends with mrOk.
    window.activate();
    EXPECT_EQ(links(), (QMap<QString, QList<int>>{{"facture", {b}}, {"livraison", {bl}}}));
    EXPECT_EQ(window.modalResult(), tdv::ui::mrOk);
}

TEST_F(DocumentModels, SetUpWindowActivatesOnlyForAModuleWithoutLinkAndDeactivates)
{
    const int a = addTemplate("Facture A", "facture");
    const int b = addTemplate("Facture B", "facture");
    const int pc = addTemplate("Proforma", "proforma");
    link(a, "Facture A", "facture");
    TfrmDocument window(nullptr);
    // The template is found in the reports list by REPORT_ID before Activate is clicked, so the
    // button acts on the current row.
    auto activateRow = [&](int id) {
        window.reports().locate("REPORT_ID", id);
        window.findChild<QPushButton *>("cmdActivate")->click();
    };
    struct Case {
        int id;
        QString message;
    };
    // For a, which is already active, the box is the message followed by two spaces and the active
    // name. For b, whose module already has a link, it is strmsgDocLier, with its carriage returns
    // shown as line feeds.
    for (const Case &c : {Case{a, moduleText("TfrmDocument", "strmsgDocumentAlreadyActive") + "  Facture A"},
                          Case{b, moduleText("TfrmDocument", "strmsgDocLier").replace('\r', '\n')}}) {
        BoxRecorder boxes;
        activateRow(c.id);
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].text, c.message);
    }
    // proforma has no link yet, so activating pc adds one and leaves facture's link to a in place.
    activateRow(pc);
    EXPECT_EQ(links(), (QMap<QString, QList<int>>{{"facture", {a}}, {"proforma", {pc}}}));
    // The window's own link list follows: two rows.
    EXPECT_EQ(window.links().rowCount(), 2);

    window.links().locate("REPORT_ID", a);
    // At level 3 deactivation throws SilentAbort; level 4 then removes the located link to a.
    UserLevel = 3;
    {
        BoxRecorder boxes;
        EXPECT_THROW(window.deactivate(), tdv::SilentAbort);
    }
    UserLevel = 4;
    window.findChild<QPushButton *>("cmdDeactivate")->click();
    EXPECT_EQ(links(), (QMap<QString, QList<int>>{{"proforma", {pc}}}));
    // The first call removes the remaining proforma link. The second finds the list empty and does
    // nothing.
    window.deactivate();
    window.deactivate(); // the list is empty now: nothing to do
    EXPECT_TRUE(links().isEmpty());
}

TEST_F(DocumentModels, DuplicatingUnderAnExistingNameIsRefused)
{
    // The bytes include a zero and 0xff, with an explicit length of 10, so the embedded zero is
    // kept and the copy can be checked byte for byte.
    const QByteArray binary("\x00\x01 binary\xff", 10);
    const int src = addTemplate("Facture A", "facture", binary);
    addTemplate("Autre", "livraison");
    TfrmDocument window(nullptr);
    {
        BoxRecorder boxes(tdv::ui::mrYes);
        // The name Autre is already taken by a livraison template, so the copy is refused with
        // strmsgAlreadyUsed, even though Yes is ready.
        EXPECT_FALSE(window.duplicateTemplate(src, "Autre", "x")); // used by another module
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].text, moduleText("TfrmDocument", "strmsgAlreadyUsed"));
    }
    {
        BoxRecorder no(tdv::ui::mrNo);
        // Answering No to the copy question leaves the store as it was.
        EXPECT_FALSE(window.duplicateTemplate(src, "Copie", "x"));
    }
    EXPECT_EQ(templateNames(), (QStringList{"Facture A", "Autre"}));

    UserLevel = 4;
    {
        BoxRecorder boxes(tdv::ui::mrYes);
        // Level 4 is refused with SilentAbort; level 5 is needed to copy.
        EXPECT_THROW(window.duplicateTemplate(src, "Nouveau", ""), tdv::SilentAbort);
    }
    UserLevel = 5;
    BoxRecorder yes(tdv::ui::mrYes);
    // The copy takes the source's bytes, the INI column (source bytes followed by -ini, as checked
    // below), the same module, inactive, with the given description. The window's current row
    // moves to it.
    ASSERT_TRUE(window.duplicateTemplate(src, "facture a", "copie")); // letter case makes a new name
    const auto row =
        common().rows("SELECT STORED_REPORT, INI_STORED_REPORT, MODULE, ACTIF_REPORT, DESCRIPTION "
                      "FROM Report WHERE REPORT_NAME = ?",
                      {QStringLiteral("facture a")});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0][0].toByteArray(), binary);
    EXPECT_EQ(row[0][1].toByteArray(), binary + "-ini");
    EXPECT_EQ(row[0][2].toString(), "facture");
    EXPECT_FALSE(row[0][3].toBool());
    EXPECT_EQ(row[0][4].toString(), "copie");
    EXPECT_EQ(window.reports().fieldByName("REPORT_NAME")->asString(), "facture a");
}

TEST_F(DocumentModels, DuplicationDialogWantsAName)
{
    addTemplate("Facture A", "facture");
    TfrmDocument window(nullptr);
    // Yes answers the question asked before copying. A first OK with no name gives strmsgEnterName
    // and leaves the dialog open.
    BoxRecorder boxes(tdv::ui::mrYes);
    bool dialogSeen = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<TfrmDuplicateDoc *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogSeen = true;
        // The dialog shows the current template's name and module as the source.
        EXPECT_EQ(dialog->lblSource->text(), "Facture A");
        EXPECT_EQ(dialog->edModule->text(), "facture");
        click(dialog->cmdOk); // no name yet
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes[0].text, moduleText("TfrmDuplicateDoc", "strmsgEnterName"));
        dialog->edName->setText("Facture B");
        dialog->edDescription->setText("Sans remise");
        click(dialog->cmdOk);
    });
    window.findChild<QPushButton *>("cmdDuplicate")->click();
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(templateNames(), (QStringList{"Facture A", "Facture B"}));
    // Box 0 is the missing name warning and box 1 the Yes/No question, so the copy happens only
    // after both.
    ASSERT_EQ(boxes.boxes.size(), 2); // the question before copying
    EXPECT_EQ(boxes.boxes[1].buttons, tdv::ui::Buttons::YesNo);
}

// Import/tables.sqlite with a table Report holding `rows` (name, module).
class TemplateImport : public ReportWindowsTest {
protected:
    // Each row gets STORED_REPORT edited, INI_STORED_REPORT delivered followed by its name,
    // DESCRIPTION livré and ACTIF_REPORT true, and is written through its own session in the
    // Import folder.
    void writeImportFile(const QList<QPair<QString, QString>> &rows)
    {
        QDir(folder->root()).mkpath(QStringLiteral("Import"));
        tdv::db::Session session(QStringLiteral("ImportWriter"));
        Database db(&session, QStringLiteral("w"));
        db.setDirectory(folder->root() + QStringLiteral("/Import"));
        db.open();
        db.exec("CREATE TABLE Report (REPORT_ID INTEGER PRIMARY KEY, REPORT_NAME VARCHAR(100), DESCRIPTION "
                "VARCHAR(100), STORED_REPORT BLOB, INI_STORED_REPORT BLOB, MODULE VARCHAR(50), ACTIF_REPORT "
                "BOOLEAN)");
        for (const auto &[name, module] : rows)
            db.exec("INSERT INTO Report (REPORT_NAME, DESCRIPTION, STORED_REPORT, INI_STORED_REPORT, MODULE, "
                    "ACTIF_REPORT) VALUES (?, ?, ?, ?, ?, ?)",
                    {name, QStringLiteral("livré"), QByteArray("edited"),
                     QByteArray("delivered ") + name.toUtf8(), module, true});
        db.close();
    }
};

TEST_F(TemplateImport, SecondImportOfTheSameFileInsertsNothing)
{
    addTemplate("Facture A", "facture");
    // Facture A already exists in the store, and Twin appears twice in the file.
    writeImportFile(
        {{"Facture A", "facture"}, {"BL", "livraison"}, {"Twin", "proforma"}, {"Twin", "proforma"}});
    TfrmDocument window(nullptr);
    {
        BoxRecorder boxes;
        window.findChild<QPushButton *>("cmdImport")->click();
        ASSERT_EQ(boxes.boxes.size(), 1);
        // Three are inserted: BL and both Twins. Facture A is skipped because its name exists, and
        // the two Twin rows are not merged. The count shows two digits, then two spaces.
        EXPECT_EQ(boxes.boxes[0].text, "03  " + moduleText("TfrmDocument", "strmsgNewDocsInserted"));
    }
    EXPECT_EQ(templateNames(), (QStringList{"Facture A", "BL", "Twin", "Twin"}));
    EXPECT_EQ(window.reports().rowCount(), 4);
    {
        BoxRecorder boxes;
        // The second run inserts 0 because every name now exists, and importTemplates returns that
        // count.
        EXPECT_EQ(window.importTemplates(false), 0);
        EXPECT_EQ(boxes.boxes[0].text, "00  " + moduleText("TfrmDocument", "strmsgNewDocsInserted"));
    }
    EXPECT_EQ(templateNames().size(), 4);
    const auto bl =
        common().rows("SELECT STORED_REPORT, INI_STORED_REPORT, ACTIF_REPORT, DESCRIPTION FROM Report "
                      "WHERE REPORT_NAME = 'BL'");
    ASSERT_EQ(bl.size(), 1u);
    // The imported row holds the delivered version in both columns, not the edited one. It is
    // inactive and keeps the file's description.
    EXPECT_EQ(bl[0][0].toByteArray(), QByteArray("delivered BL")); // the delivered version in both
    EXPECT_EQ(bl[0][1].toByteArray(), QByteArray("delivered BL"));
    EXPECT_FALSE(bl[0][2].toBool());
    EXPECT_EQ(bl[0][3].toString(), QStringLiteral("livré"));
}

TEST_F(TemplateImport, ImportAfterEmptyingLeavesNoDanglingLink)
{
    const int a = addTemplate("Facture A", "facture");
    const int mine = addTemplate("Mon BL", "livraison");
    link(a, "Facture A", "facture");
    link(mine, "Mon BL", "livraison");
    writeImportFile({{"Facture A", "facture"}, {"BL", "livraison"}});
    TfrmDocument window(nullptr);
    // With the table emptied first, Mon BL disappears, and the links to a and mine are removed. No
    // link is made for the re-imported templates.
    window.findChild<QCheckBox *>("chkEmptyTable")->setChecked(true);
    BoxRecorder boxes;
    window.findChild<QPushButton *>("cmdImport")->click();
    EXPECT_EQ(templateNames(), (QStringList{"Facture A", "BL"}));
    EXPECT_TRUE(links().isEmpty());
    EXPECT_EQ(window.links().rowCount(), 0);
}

TEST_F(TemplateImport, ImportNeedsLevelFiveAndAReadableSource)
{
    addTemplate("Facture A", "facture");
    TfrmDocument window(nullptr);
    struct Case {
        int level;
        const char *setUp;   // "none", "folder", "garbage"
        const char *message; // null: not a message of the window
    };
    // Level 4 gets one box without a window message. At level 5, a missing folder gives
    // strmsgFolderNotFound, a folder without the file strmsgFileNotFound, and a text file in place
    // of the database throws with one box of other text.
    for (const Case &c : {Case{4, "garbage", nullptr}, Case{5, "none", "strmsgFolderNotFound"},
                          Case{5, "folder", "strmsgFileNotFound"}, Case{5, "garbage", nullptr}}) {
        SCOPED_TRACE(std::string(c.setUp) + " " + std::to_string(c.level));
        UserLevel = c.level;
        // Each case starts with the Import folder removed, so no file from the previous case is
        // left behind.
        QDir(folder->root() + "/Import").removeRecursively();
        if (QByteArray(c.setUp) != "none")
            QDir(folder->root()).mkpath("Import");
        if (QByteArray(c.setUp) == "garbage") {
            QFile f(folder->root() + "/Import/tables.sqlite");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("this is not a database at all, only text that is long enough to be read");
        }
        BoxRecorder boxes;
        EXPECT_THROW(window.importTemplates(true), tdv::SilentAbort);
        ASSERT_EQ(boxes.boxes.size(), 1);
        if (c.message) {
            EXPECT_EQ(boxes.boxes[0].text, moduleText("TfrmDocument", c.message));
        }
    }
    // The unreadable source was logged; the store is as it was.
    QFile log(AppDir + "ErrorLog.txt");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("cmdImportClick"));
    EXPECT_EQ(templateNames(), (QStringList{"Facture A"}));
}

TEST_F(ReportWindowsTest, QueueAndStoreWindowsShowTheirRows)
{
    // Odd IDs go to folder Test and even ones to Autre, with clients CL1 to CL4. All four are
    // listed because the queue window starts with all folders shown.
    for (int id = 1; id <= 4; ++id)
        queue(id, id % 2 ? "Test" : "Autre", QStringLiteral("CL%1").arg(id));
    const int a = addTemplate("Facture standard", "facture");
    addTemplate("Facture sans remise", "facture");
    addTemplate("Bon de livraison", "livraison");
    link(a, "Facture standard", "facture");
    TfrmSpooler spooler(nullptr);
    TfrmDocument setup(nullptr);
    TfrmModeleDocument models(nullptr);
    models.SetModule("facture");
    EXPECT_EQ(spooler.grid()->model()->rowCount(), 4);
    // The setup window lists all three templates and the one link. The models window lists only
    // the two facture templates.
    EXPECT_EQ(setup.reportGrid()->model()->rowCount(), 3);
    EXPECT_EQ(setup.linkGrid()->model()->rowCount(), 1);
    EXPECT_EQ(models.grid()->model()->rowCount(), 2);
    EXPECT_EQ(spooler.windowTitle(), "Documents en file d'attente");
    // Each window is shown, grabbed and hidden again. When TRADIVO_SHOTS is set, the picture is
    // saved under the window's object name.
    for (QWidget *w : {static_cast<QWidget *>(&spooler), static_cast<QWidget *>(&setup),
                       static_cast<QWidget *>(&models)}) {
        w->show();
        QApplication::processEvents();
        const QPixmap shot = w->grab();
        EXPECT_FALSE(shot.isNull());
        if (qEnvironmentVariableIsSet("TRADIVO_SHOTS"))
            shot.save(qEnvironmentVariable("TRADIVO_SHOTS") + "/" + w->objectName() + ".png");
        w->hide();
    }
}

} // namespace
