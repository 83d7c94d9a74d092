// The company folder list: creating a folder (disk, alias, tables, list row),
// the names it refuses, and the row the open and pick modes answer with.
#include "datalayer/tests/datamodule_fixture.h"
#include "shell/app/TfmListeDossier.h"
#include "shell/tests/DialogTestSupport.h"

#include "datalayer/folders/CompanyFolders.h"
#include "datalayer/schema/TfmCreateTable.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace dialogtest;
using tdv::db::EngineConfig;

namespace {

// Fixture that gives each test a fresh TfmListeDossier over a data module, with the company
// globals cleared.
class FolderListTest : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        // AliasName is cleared so a test can see whether the list sets it.
        create();
        UserId = 1;
        AliasName.clear();
        tdv::data::setCreationProgressFactory({});
        // CreationStepPauseMs is set to 0 so a creation runs its steps back to back in tests.
        list = std::make_unique<TfmListeDossier>();
        list->CreationStepPauseMs = 0;
    }
    // The list is destroyed first, while the data module it uses still exists. The globals a test
    // may set are then cleared.
    void TearDown() override
    {
        list.reset();
        AliasName.clear();
        NetworkDrive.clear();
        NetFileDir.clear();
        DataModuleTest::TearDown();
    }
    // Row_No is MAX + 1. On an empty als_db, MAX is NULL, toInt gives 0, and the first row is
    // numbered 1. Chemin is AppDir followed by the alias.
    void addRow(const QString &alias)
    {
        const int row = common().scalar(QStringLiteral("SELECT MAX(Row_No) FROM als_db")).toInt() + 1;
        common().exec(
            QStringLiteral("INSERT INTO als_db (Row_No, Nom_alias, Chemin, Date_creation, LocalUse) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {row, alias, AppDir + alias, QDate(2024, 3, 1), true});
    }
    int listedRows() { return common().scalar(QStringLiteral("SELECT COUNT(*) FROM als_db")).toInt(); }
    // Shows the list as its callers do (als_db open) and runs `action` in it.
    int show(const std::function<void()> &action)
    {
        // The list's callers open als_db before showing it. runModal returns the dialog's result.
        module->table_alias.open();
        return runModal(*list, action);
    }
    // Clicks the centre of column 1 in the given row. Row numbers start at 0, so clickRow(1)
    // selects the second row.
    void clickRow(int row)
    {
        tdv::ui::DataGrid *grid = list->DBGrid1;
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    std::unique_ptr<TfmListeDossier> list;
};

// A creation makes the folder with its "sigle" subfolder, the alias on "<folder>/data", the tables
// with their first rows, and an als_db row.
TEST_F(FolderListTest, CreatesAFolderWithItsAliasTablesAndListRow)
{
    list->SetMode(TfmListeDossier::Create);
    const int result = show([&] {
        // In Create mode the name box has the focus when the list opens.
        EXPECT_EQ(list->focusWidget(), list->edNomDossier);
        QTest::keyClicks(list->edNomDossier, QStringLiteral("Test1"));
        click(list->cmdOk);
    });
    EXPECT_EQ(result, tdv::ui::mrOk);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(AliasName, QStringLiteral("Test1"));

    const QString folder = AppDir + QStringLiteral("Test1");
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/sigle")).isDir());
    EXPECT_EQ(EngineConfig::instance().aliasPath(QStringLiteral("Test1")), folder + QStringLiteral("/data"));

    const auto rows = common().rows(
        QStringLiteral("SELECT Chemin, Date_creation, LocalUse FROM als_db WHERE Nom_alias = ?"),
        {QStringLiteral("Test1")});
    ASSERT_EQ(rows.size(), 1u);
    // Stored relative to the program folder.
    EXPECT_EQ(rows[0].at(0).toString(), QStringLiteral("Test1"));
    // FolderPathOf turns the stored relative path back into AppDir + name.
    EXPECT_EQ(TfmListeDossier::FolderPathOf(rows[0].at(0).toString()), folder);
    EXPECT_EQ(rows[0].at(1).toDate(), QDate::currentDate());
    EXPECT_TRUE(rows[0].at(2).toBool());

    // The data module is left on the new folder, its tables and first rows made.
    EXPECT_EQ(module->mydb.aliasName(), QStringLiteral("Test1"));
    EXPECT_TRUE(module->mydb.isOpen());
    // The new tables hold a "Central" depot and one journal line ending in ": Test1".
    EXPECT_EQ(module->mydb.scalar(QStringLiteral("SELECT nom_depot FROM Depot")).toString(),
              QStringLiteral("Central"));
    EXPECT_EQ(module->mydb
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE Transaction_type LIKE ?"),
                          {QStringLiteral("% : Test1")})
                  .toInt(),
              1);
}

TEST_F(FolderListTest, RefusedNamesKeepTheWindowOpenAndCreateNothing)
{
    // "Test" is listed, so creating it again must be refused.
    addRow(QStringLiteral("Test"));
    // A folder left on disk that still holds a company.
    const QString leftOver = AppDir + QStringLiteral("Ancien/data");
    QDir().mkpath(leftOver);
    {
        // The leftover folder gets a Client table with one row. The creation must refuse it and
        // leave it as it was.
        tdv::db::Database db(nullptr, QStringLiteral("leftover"));
        db.setDirectory(leftOver);
        db.open();
        db.exec(QStringLiteral("CREATE TABLE Client (Code_client VARCHAR(8))"));
        db.exec(QStringLiteral("INSERT INTO Client VALUES ('C1')"));
        db.close();
    }
    struct Case {
        const char *name;
        const char *message;  // start of the box text
        const char *proposed; // the name box afterwards
    };
    // Each refused name shows one "Erreur" box that starts with the message. The list stays open
    // and the name box keeps what was typed.
    const Case cases[] = {
        {"", "Veuillez entrer le nom de la société à créer.", ""},
        {"..", "Nom de société non valide", ".."},
        {".x", "Nom de société non valide", ".x"},
        {"a/b", "Nom de société non valide", "a/b"},
        {"a\\b", "Nom de société non valide", "a\\b"},
        {"Test", "Une société du même nom existe déjà.", "Test"},
        {"Ancien", "Ce dossier contient déjà une société", "Ancien"},
        // The common database's alias, in any case: a name of the program's
        // own, never redirected.
        {"QUELSOR", "Ce nom est celui d'un dossier du programme", "QUELSOR"},
    };
    list->SetMode(TfmListeDossier::Create);
    // The common database's path is read here and checked again at the end. Typing "QUELSOR" must
    // not redirect the alias.
    const QString commonPath = EngineConfig::instance().aliasPath(QStringLiteral("quelsor"));
    const QStringList aliases = EngineConfig::instance().aliases();
    show([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            boxes.clear();
            list->edNomDossier->setText(QString::fromUtf8(c.name));
            click(list->cmdOk);
            EXPECT_TRUE(list->isVisible());
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].caption, QStringLiteral("Erreur"));
            EXPECT_TRUE(boxes[0].text.startsWith(QString::fromUtf8(c.message)))
                << boxes[0].text.toStdString();
            EXPECT_EQ(list->edNomDossier->text(), QString::fromUtf8(c.proposed));
        }
    });
    // Only the "Test" row is listed and no alias was added, so no refusal wrote anything.
    EXPECT_EQ(listedRows(), 1);
    EXPECT_EQ(EngineConfig::instance().aliases(), aliases);
    EXPECT_EQ(EngineConfig::instance().aliasPath(QStringLiteral("quelsor")), commonPath);
    // Neither ".x" nor "a", the part before the separator in "a/b", was created on disk.
    EXPECT_FALSE(QFileInfo::exists(AppDir + QStringLiteral(".x")));
    EXPECT_FALSE(QFileInfo::exists(AppDir + QStringLiteral("a")));
    EXPECT_TRUE(AliasName.isEmpty());
    // The leftover database still holds one Client row, and Client is its only table.
    tdv::db::Database db(nullptr, QStringLiteral("leftover"));
    db.setDirectory(leftOver);
    db.open();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Client")).toInt(), 1);
    EXPECT_EQ(db.tableNames(), QStringList{QStringLiteral("Client")});
}

// Typed input is filtered: "Ab 1./-x" becomes "Ab1.x" because the space, "/" and "-" are dropped,
// and an accented letter is dropped too. Backspace then removes the "x".
TEST_F(FolderListTest, TheNameBoxTakesLettersDigitsAndFullStopsOnly)
{
    list->SetMode(TfmListeDossier::Create);
    show([&] {
        QTest::keyClicks(list->edNomDossier, QStringLiteral("Ab 1./-x"));
        QKeyEvent accented(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
        QApplication::sendEvent(list->edNomDossier, &accented);
        EXPECT_EQ(list->edNomDossier->text(), QStringLiteral("Ab1.x"));
        QTest::keyClick(list->edNomDossier, Qt::Key_Backspace);
        EXPECT_EQ(list->edNomDossier->text(), QStringLiteral("Ab1."));
        // A double-click on a row never creates anything.
        Q_EMIT list->DBGrid1->recordDoubleClicked();
        EXPECT_TRUE(list->isVisible());
    });
    EXPECT_EQ(listedRows(), 0);
    EXPECT_FALSE(EngineConfig::instance().hasAlias(QStringLiteral("Ab1.")));
}

TEST_F(FolderListTest, PickModeAnswersTheSelectedRowAndDefinesItsAliasOnAClient)
{
    for (const char *alias : {"Alpha", "Beta", "Gamma"})
        addRow(QString::fromLatin1(alias));
    AliasName = QStringLiteral("Alpha"); // the folder opened last
    // Under install type "C" the alias is built from NetFileDir, not NetworkDrive. The trailing
    // backslash is dropped, giving "/mnt/server-share/Beta/data".
    InstallType = QStringLiteral("C");
    // NetworkDrive keeps only the first characters of a longer mount folder.
    NetworkDrive = QStringLiteral("/mnt/ser");
    NetFileDir = QStringLiteral("/mnt/server-share\\");
    // The older way of choosing the mode: the OK caption.
    list->cmdOk->setText(QStringLiteral("&OK"));
    // The name widgets are hidden, as they are in Pick mode.
    list->lblNomDossier->hide();
    list->edNomDossier->hide();
    const int result = show([&] {
        // Row 1 is Beta, the second row added.
        clickRow(1);
        click(list->cmdOk);
    });
    EXPECT_EQ(result, tdv::ui::mrOk);
    EXPECT_EQ(list->mode(), TfmListeDossier::Pick);
    EXPECT_EQ(module->table_alias.fieldByName(QStringLiteral("Nom_alias"))->asString(),
              QStringLiteral("Beta"));
    EXPECT_EQ(EngineConfig::instance().aliasPath(QStringLiteral("Beta")),
              QStringLiteral("/mnt/server-share/Beta/data"));
    // Only the picked row gets an alias. Pick mode leaves AliasName on the folder opened last.
    EXPECT_FALSE(EngineConfig::instance().hasAlias(QStringLiteral("Alpha")));
    EXPECT_EQ(AliasName, QStringLiteral("Alpha"));
}

// With no rows, OK shows an information box and keeps the list open, and Escape answers mrNo. With
// rows, Return opens the selected one.
TEST_F(FolderListTest, OpenModeNeedsARowAndSetsTheAliasOfTheSelectedOne)
{
    list->SetMode(TfmListeDossier::Open);
    EXPECT_EQ(show([&] {
                  EXPECT_FALSE(list->edNomDossier->isVisible());
                  click(list->cmdOk);
                  EXPECT_TRUE(list->isVisible());
                  QTest::keyClick(list->DBGrid1, Qt::Key_Escape);
              }),
              tdv::ui::mrNo);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Information"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Aucun dossier disponible... Vous devez en créer un."));
    EXPECT_TRUE(AliasName.isEmpty());

    addRow(QStringLiteral("Alpha"));
    addRow(QStringLiteral("Beta"));
    // Closing als_db lets show() reopen it with the two new rows.
    module->table_alias.close();
    EXPECT_EQ(show([&] {
                  clickRow(1);
                  QTest::keyClick(list->DBGrid1, Qt::Key_Return);
              }),
              tdv::ui::mrOk);
    EXPECT_EQ(AliasName, QStringLiteral("Beta"));
}

// Names that clash with what the program folder or the engine already holds,
// in any letter case, are refused before anything is written: no folder, no
// alias, no row stays; a name the window proposes is one it then accepts.
TEST_F(FolderListTest, ClashingNamesLeaveNothingOnDiskAndTheProposalIsAccepted)
{
    // Alpha is listed, "notes.txt" is a file, "Archives" is a folder, and "Ventes" and "Ventes1"
    // are aliases. Each one makes some name clash in another letter case.
    addRow(QStringLiteral("Alpha"));
    QFile settings(AppDir + QStringLiteral("notes.txt"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.close();
    QDir().mkpath(AppDir + QStringLiteral("Archives"));
    EngineConfig::instance().setAlias(QStringLiteral("Ventes"), AppDir + QStringLiteral("ailleurs"));
    EngineConfig::instance().setAlias(QStringLiteral("Ventes1"), AppDir + QStringLiteral("ailleurs1"));
    struct Case {
        const char *name;
        const char *key;   // the refusal's message
        const char *shown; // what the box names after the message, if anything
    };
    // A reserved name is shown as it lies on disk, so "NOTES.TXT" is shown as "notes.txt". A clash
    // with another case names the existing entry. An alias clash shows no name, only a proposal.
    const Case cases[] = {
        {"base", "strmsgReservedFolderName", "base"},
        {"TEMP", "strmsgReservedFolderName", "TEMP"},
        {"Aide", "strmsgReservedFolderName", "Aide"},
        {"users", "strmsgReservedFolderName", "users"},
        {"LOG", "strmsgReservedFolderName", "LOG"},
        {"NOTES.TXT", "strmsgReservedFolderName", "notes.txt"},
        {"alpha", "strmsgSameFolderOtherCase", "Alpha"},
        {"ARCHIVES", "strmsgSameFolderOtherCase", "Archives"},
        {"ventes", "strmsgEnterAnotherFolderName", nullptr},
    };
    list->SetMode(TfmListeDossier::Create);
    // The directory listing and the alias list are taken now so they can be compared with the
    // state after all the refusals.
    const QStringList before = QDir(AppDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const QStringList aliases = EngineConfig::instance().aliases();
    show([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            boxes.clear();
            list->edNomDossier->setText(QString::fromLatin1(c.name));
            click(list->cmdOk);
            ASSERT_EQ(boxes.size(), 1);
            // The expected text comes from the translation table. It is trimmed, because the box
            // may not keep the message's surrounding whitespace.
            const QString message =
                tdv::i18n::message(QStringLiteral("TfmListeDossier"), QString::fromLatin1(c.key));
            EXPECT_TRUE(boxes[0].text.startsWith(message.trimmed())) << boxes[0].text.toStdString();
            if (c.shown) {
                EXPECT_TRUE(boxes[0].text.endsWith(QString::fromLatin1(c.shown)));
            }
        }
        // The name offered instead of "ventes" (taken by an alias, as is
        // "Ventes1") is accepted as it stands.
        const QString proposal = list->edNomDossier->text();
        // "ventes" and "ventes1" are both taken by aliases regardless of case, so the first free
        // suffix proposed is 2.
        EXPECT_EQ(proposal, QStringLiteral("ventes2"));
        EXPECT_TRUE(TfmListeDossier::CheckNewFolderName(proposal).accepted);
        EXPECT_EQ(QDir(AppDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(EngineConfig::instance().aliases(), aliases);
        boxes.clear();
        // The proposal is accepted by a second OK with no box, and it creates the company.
        click(list->cmdOk);
        EXPECT_TRUE(boxes.isEmpty());
    });
    EXPECT_EQ(AliasName, QStringLiteral("ventes2"));
    // 2 rows: Alpha and the newly created ventes2.
    EXPECT_EQ(listedRows(), 2);

    // The list that follows a creation starts on the new company.
    module->table_alias.close();
    // A new list is opened in Open mode on the reopened als_db. It starts on the ventes2 row, and
    // done(mrNo) closes it.
    auto open = std::make_unique<TfmListeDossier>();
    open->SetMode(TfmListeDossier::Open);
    module->table_alias.open();
    runModal(*open, [&] {
        EXPECT_EQ(module->table_alias.fieldByName(QStringLiteral("Nom_alias"))->asString(),
                  QStringLiteral("ventes2"));
        open->done(tdv::ui::mrNo);
    });
}

// A creation interrupted after its alias was written (the folder holds no
// tables) leaves a name that can be created again.
// The program folder's users folder (present on disk, without a company)
// and the names the database server keeps for itself are refused like the
// program's other folders, before anything is written.
TEST_F(FolderListTest, UserFoldersAndNamesTheServerKeepsAreRefused)
{
    // The users folder exists on disk with a subfolder but holds no company.
    QDir().mkpath(AppDir + QStringLiteral("Utilisateurs/admin"));
    // Each name is refused by both CheckNewFolderName and isReservedCompanyName, in any case.
    for (const char *name : {"Utilisateurs", "UTILISATEURS", "public", "Public", "information.schema",
                             "pg.temp", "PG.x", "quelsor"}) {
        SCOPED_TRACE(name);
        const TfmListeDossier::NameCheck check =
            TfmListeDossier::CheckNewFolderName(QString::fromLatin1(name));
        EXPECT_FALSE(check.accepted);
        EXPECT_EQ(check.messageKey, QStringLiteral("strmsgReservedFolderName"));
        EXPECT_TRUE(tdv::data::isReservedCompanyName(QString::fromLatin1(name)));
    }
    // "publicite" and "pg2" are accepted although "public" and "PG.x" are reserved, so the match
    // is not a plain prefix match.
    for (const char *name : {"Societe", "publicite", "pg2", "Ventes.2026"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(tdv::data::isReservedCompanyName(QString::fromLatin1(name)));
    }
    EXPECT_TRUE(TfmListeDossier::CheckNewFolderName(QStringLiteral("publicite")).accepted);
}

TEST_F(FolderListTest, AnInterruptedCreationCanBeMadeAgain)
{
    // The alias and the data folder exist but no tables were made, which is the state an
    // interrupted creation leaves.
    QDir().mkpath(AppDir + QStringLiteral("Neuf/data"));
    EngineConfig::instance().setAlias(QStringLiteral("Neuf"), AppDir + QStringLiteral("Neuf/data"));
    list->SetMode(TfmListeDossier::Create);
    show([&] {
        list->edNomDossier->setText(QStringLiteral("Neuf"));
        click(list->cmdOk);
        // No box may appear. On failure, the first box's text is printed.
        EXPECT_TRUE(boxes.isEmpty()) << (boxes.isEmpty() ? std::string() : boxes[0].text.toStdString());
    });
    EXPECT_EQ(AliasName, QStringLiteral("Neuf"));
    // The second creation made the tables file that the interrupted one never wrote.
    EXPECT_TRUE(QFileInfo::exists(AppDir + QStringLiteral("Neuf/data/tables.sqlite")));
}

} // namespace
