/*
 * Tests the reference-table routines on a database from the ProgramFolderTest fixture. They cover
 * codes numbered from the greatest existing key, labels cut to length, and renames. They also
 * cover deletes that detach articles and inventory rows, case-blind brand lookup, shipping modes
 * guarded across every company folder, and province codes unique within a country. Each test
 * writes rows directly with exec, calls the routine, then reads rows back with scalar to check
 * what was left. The two helpers insert and read one integer column of Article. The column name is
 * spliced into the statement text and the values are bound.
 */
#include "datalayer/ReferenceTables.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tdv::data;
using tdv::db::Database;
using tdv::test::ProgramFolderTest;

namespace {

// Inserts an article with only its code and one named column set. The column name is formatted
// into the SQL text, so it must be a real Article column; the code and value are bound as
// parameters.
void addArticle(Database &db, const QString &code, const QString &field, int value)
{
    db.exec(QStringLiteral("INSERT INTO Article (Code_article, %1) VALUES (?, ?)").arg(field), {code, value});
}

// Reads back the named integer column of the article with the given code, with the column name
// spliced into the text as in addArticle.
int articleValue(Database &db, const QString &code, const QString &field)
{
    return db.scalar(QStringLiteral("SELECT %1 FROM Article WHERE Code_article = ?").arg(field), {code})
        .toInt();
}

} // namespace

TEST_F(ProgramFolderTest, ReferenceCodesFollowTheGreatestAndLabelsAreCut)
{
    Database &db = folder->company();
    // On an empty unit table the first code handed out is 1.
    EXPECT_EQ(addReference(db, units(), {{"Unite_Mesure", "Kg"}}), 1);
    // A row inserted directly with code 7 makes 7 the greatest key, so the next addReference
    // returns 8 rather than 2: codes follow the maximum, not a count of rows.
    db.exec("INSERT INTO Unite_Mesure (Code_UM, Unite_Mesure) VALUES (7, 'L')");
    // The 27-character label is stored cut to its first 15 characters, trailing space included, as
    // the check below reads back.
    EXPECT_EQ(addReference(db, units(), {{"Unite_Mesure", "a label longer than fifteen"}}), 8);
    EXPECT_EQ(db.scalar("SELECT Unite_Mesure FROM Unite_Mesure WHERE Code_UM = 8").toString(),
              QStringLiteral("a label longer "));
    EXPECT_TRUE(renameReference(db, units(), 1, {{"Unite_Mesure", "Kilo"}}));
    EXPECT_EQ(db.scalar("SELECT Unite_Mesure FROM Unite_Mesure WHERE Code_UM = 1").toString(),
              QStringLiteral("Kilo"));
    // Renaming a code that no row holds reports false rather than inserting a row.
    EXPECT_FALSE(renameReference(db, units(), 99, {{"Unite_Mesure", "x"}}));
}

// Deleting a unit, a packaging or a brand leaves the articles that used it
// with 0 and touches no other article.
TEST_F(ProgramFolderTest, DeletingAnEntryDetachesItsArticles)
{
    Database &db = folder->company();
    // Each case pairs a reference table with the Article column that points at it, so the same
    // steps run for units, packagings and brands.
    struct Case {
        const ReferenceTable *table;
        QString articleField;
    };
    for (const Case &c :
         {Case{&units(), "Code_UM"}, Case{&packagings(), "Code_Cond"}, Case{&brands(), "Code_Marque"}}) {
        SCOPED_TRACE(c.table->table.toStdString());
        // Articles are cleared on each pass so A1 to A3 can be inserted again under the same
        // codes.
        db.exec("DELETE FROM Article");
        const int used = addReference(db, *c.table, {{c.table->label, "used"}});
        const int other = addReference(db, *c.table, {{c.table->label, "other"}});
        // Two articles use the entry about to be deleted and one uses the other entry, to show the
        // reset to 0 is limited to matching rows.
        addArticle(db, "A1", c.articleField, used);
        addArticle(db, "A2", c.articleField, used);
        addArticle(db, "A3", c.articleField, other);
        // The last argument is the list of databases searched for uses; here it is only the
        // company database itself.
        EXPECT_TRUE(deleteReference(db, *c.table, used, {&db}).ok());
        EXPECT_EQ(articleValue(db, "A1", c.articleField), 0);
        EXPECT_EQ(articleValue(db, "A2", c.articleField), 0);
        EXPECT_EQ(articleValue(db, "A3", c.articleField), other);
        // Besides detaching articles, the entry itself must be gone from its table.
        EXPECT_EQ(
            db.scalar(
                  QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(c.table->table, c.table->key),
                  {used})
                .toInt(),
            0);
    }
}

TEST_F(ProgramFolderTest, BrandDeleteDetachesInventoryRowsToo)
{
    Database &db = folder->company();
    const int brand = addReference(db, brands(), {{"NOM_MARQUE", "Acme"}});
    // An inventory row pointing at the brand; the brand delete must reset it to 0 just as it does
    // for articles.
    db.exec("INSERT INTO Inv (Code_Marque) VALUES (?)", {brand});
    ASSERT_TRUE(deleteReference(db, brands(), brand, {&db}).ok());
    EXPECT_EQ(db.scalar("SELECT Code_Marque FROM Inv").toInt(), 0);
}

TEST_F(ProgramFolderTest, BrandNamesAreCompareWithoutLetterCase)
{
    Database &db = folder->company();
    const int acme = addReference(db, brands(), {{"NOM_MARQUE", "Acme"}});
    // The lookup ignores letter case and, as the next line shows, surrounding spaces.
    EXPECT_TRUE(brandExists(db, "ACME"));
    EXPECT_TRUE(brandExists(db, " acme "));
    // The third argument leaves that code out of the search, so a brand kept under its own name
    // does not count as a clash.
    EXPECT_FALSE(brandExists(db, "Acme", acme)); // its own name
    // A prefix of an existing name is not a match.
    EXPECT_FALSE(brandExists(db, "Acm"));
}

// A busy articles table stops the delete before anything changes.
TEST_F(ProgramFolderTest, BusyArticlesLeaveTheEntryAndItsArticles)
{
    Database &db = folder->company();
    const int unit = addReference(db, units(), {{"Unite_Mesure", "Kg"}});
    addArticle(db, "A1", "Code_UM", unit);
    // A second connection, named other, on the same company alias, used only to hold a lock on
    // Article.
    Database other(&folder->session(), QStringLiteral("other"));
    other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
    other.open();
    // While the other connection holds Article, deleteReference throws EngineError; the checks
    // below show it changed nothing first.
    other.lockTable("Article");
    EXPECT_THROW(deleteReference(db, units(), unit, {&db}), tdv::db::EngineError);
    // The lock is released before the checks read Article.
    other.unlockTable("Article");
    EXPECT_EQ(articleValue(db, "A1", "Code_UM"), unit);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Unite_Mesure").toInt(), 1);
    // After failing, the delete leaves no write lock behind on the unit table.
    EXPECT_FALSE(db.holdsWriteLock("Unite_Mesure"));
}

// A shipping mode used by a document of any company folder cannot be
// deleted; the message names the first kind of document that uses it.
TEST_F(ProgramFolderTest, ShippingModeUsedByADocumentOfAnyFolderIsKept)
{
    Database &common = folder->common();
    Database &company = folder->company();
    // A second company folder, so CompanyFolders has two databases to search for uses.
    folder->addCompany(QStringLiteral("Second"));
    // Shipping modes are emptied so the first one added gets code 1.
    common.exec("DELETE FROM mode_expedition");
    // als_db lists the folder aliases that CompanyFolders opens; both Test and Second are entered.
    common.exec("INSERT INTO als_db (Nom_alias) VALUES ('Test')");
    common.exec("INSERT INTO als_db (Nom_alias) VALUES ('Second')");
    const int mode = addReference(common, shippingModes(), {{"LIBELLE", "Road"}, {"DELAI", 3}});
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(addReference(common, shippingModes(), {{"LIBELLE", "Air"}}), 2);
    {
        // CompanyFolders opens one database per alias listed in als_db; the block ends its
        // lifetime before the final count.
        CompanyFolders folders(folder->session(), common, &company);
        ASSERT_EQ(folders.databases().size(), 2);
        EXPECT_TRUE(folders.unreachable().isEmpty());
        Database &second = *folders.databases().at(1);
        // Only the second folder gets the expedition_id column, and a delivery there uses mode 1.
        second.exec("ALTER TABLE Livraison ADD COLUMN expedition_id INTEGER");
        second.exec("INSERT INTO Livraison (Id_Livraison, expedition_id) VALUES ('BL1', ?)", {mode});
        // The refusal carries a message code naming customer deliveries as the documents that use
        // the mode.
        const Refusal out = deleteReference(common, shippingModes(), mode, folders.databases());
        EXPECT_TRUE(out.is("strmsgCannotDeleteReferencedCustDelivery"));
        // The message the shipping modes' window shows, in the interface language.
        EXPECT_EQ(out.text(),
                  QStringLiteral("Suppression non autorisée. Ligne référencée dans Livraison client"));
        // A folder without the column (older layout) holds no use.
        EXPECT_TRUE(deleteReference(common, shippingModes(), 2, folders.databases()).ok());
    }
    // Of the two modes, only the used one, code 1, remains.
    EXPECT_EQ(common.scalar("SELECT COUNT(*) FROM mode_expedition").toInt(), 1);
}

TEST_F(ProgramFolderTest, FolderWithoutDatabaseIsReportedNotCreated)
{
    Database &common = folder->common();
    // The alias Gone points at a folder path where no database file exists.
    tdv::db::EngineConfig::instance().setAlias(QStringLiteral("Gone"),
                                               folder->root() + QStringLiteral("/Gone/data"));
    common.exec("INSERT INTO als_db (Nom_alias) VALUES ('Gone')");
    CompanyFolders folders(folder->session(), common, &folder->company());
    // The alias is reported as unreachable instead of being opened.
    EXPECT_EQ(folders.unreachable(), QStringList{QStringLiteral("Gone")});
    // Opening the folders must not create a database file at that path either.
    EXPECT_FALSE(QFile::exists(folder->root() + QStringLiteral("/Gone/data/tables.sqlite")));
}

// A province code another province of the country holds is refused with the
// card's text and changes nothing; the same code in another country is free.
TEST_F(ProgramFolderTest, ProvinceCodeHeldByAnotherIsRefused)
{
    Database &common = folder->common();
    int first = 0, second = 0;
    // An id of 0 inserts a new province, and the new row's id is written through the last pointer.
    ASSERT_TRUE(saveProvince(common, 0, "Z91", "Nord", "ZZ", {}, nullptr, &first).ok());
    ASSERT_TRUE(saveProvince(common, 0, "Z92", "Sud", "ZZ", {}, nullptr, &second).ok());
    // Giving the second province the first one's code Z91 in the same country ZZ is refused.
    const Refusal out = saveProvince(common, second, "Z91", "Sud", "ZZ", {});
    EXPECT_TRUE(out.is("strstrIdAlreadyInUse"));
    EXPECT_EQ(out.text(), QStringLiteral("Code déjà utilisé."));
    // A new province with a code already held in the country is refused in the same way.
    EXPECT_TRUE(saveProvince(common, 0, "Z91", "Nord", "ZZ", {}).is("strstrIdAlreadyInUse"));
    // The refused update left Z92 in place.
    EXPECT_EQ(common.scalar("SELECT CODE_WIL FROM code_postaux WHERE ID = ?", {second}).toString(),
              QStringLiteral("Z92"));
    EXPECT_EQ(common.scalar("SELECT COUNT(*) FROM code_postaux WHERE CODE_PAYS = 'ZZ'").toInt(), 2);
    // Country ZY holds no Z91, so the same code is accepted there.
    EXPECT_TRUE(saveProvince(common, 0, "Z91", "Nord", "ZY", {}).ok());
}
