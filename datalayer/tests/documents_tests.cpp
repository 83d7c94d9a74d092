// Document kinds, the document edit as one unit of work, and views that
// follow what a committed unit of work wrote.

#include "stock_fixture.h"

#include "datalayer/articles/ArticleDeletion.h"
#include "datalayer/articles/Articles.h"
#include "datalayer/clients/Clients.h"
#include "datalayer/documents/DocumentService.h"
#include "datalayer/schema/DocumentKind.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/DataSource.h"

#include <QCoreApplication>

#include <algorithm>
#include <gtest/gtest.h>

using tdv::data::DocumentEdit;
using tdv::data::documentKind;

namespace {

bool hasField(const tdv::db::TableDef &t, const char *field)
{
    for (const tdv::db::FieldDef &f : t.currentFields())
        if (f.name.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

// Renaming or deleting an article or a client reaches every table that holds
// its code: each such table of the company schema is a kind's table or is
// listed as another use, so that a table added to the schema without being
// listed fails here rather than leaving rows pointing at an old code.
TEST(DocumentKinds, EveryTableHoldingAnArticleOrAClientCodeIsAKindsOrAnotherUse)
{
    const auto same = [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) == 0;
    };
    const auto listed = [&](const QStringList &tables, const QString &t) {
        return std::any_of(tables.begin(), tables.end(), [&](const QString &x) { return same(x, t); });
    };
    // Fields of these names that are no reference: the codification's
    // prefixes, and a brand's own article field, which nothing writes.
    const QStringList notReferences{QStringLiteral("Codification"), QStringLiteral("Marque")};
    const QStringList articleOwn = tdv::data::articleOwnTables();
    const QStringList articleUses = tdv::data::articleUseTables();
    QStringList articleTables;
    for (const auto &[table, field] : tdv::data::articleCodeColumns())
        articleTables << table;
    for (const tdv::data::CodeColumn &c : tdv::data::kindArticleColumns()) {
        EXPECT_TRUE(listed(articleUses, c.table)) << c.table.toStdString();
        EXPECT_TRUE(listed(articleTables, c.table)) << c.table.toStdString();
    }
    for (const tdv::db::TableDef &t : tdv::data::companySchema().tables()) {
        if (listed(notReferences, t.name))
            continue;
        for (const tdv::db::FieldDef &f : t.currentFields()) {
            SCOPED_TRACE((t.name + QLatin1Char('.') + f.name).toStdString());
            if (same(f.name, QStringLiteral("Code_article")) ||
                same(f.name, QStringLiteral("Code_Element"))) {
                if (same(t.name, QStringLiteral("Article")))
                    continue;
                const auto &columns = tdv::data::articleCodeColumns();
                EXPECT_TRUE(std::any_of(columns.begin(), columns.end(), [&](const auto &c) {
                    return same(c.first, t.name) && same(c.second, f.name);
                })) << "renaming an article would leave this column behind";
                EXPECT_TRUE(listed(articleUses, t.name) || listed(articleOwn, t.name))
                    << "deleting an article would not see this table";
            }
            if (same(f.name, QStringLiteral("Code_client")) && !same(t.name, QStringLiteral("Client")))
                EXPECT_TRUE(listed(tdv::data::clientCodeTables(), t.name))
                    << "renaming a client would leave this table behind";
        }
    }
}

// Every name a kind gives is a table or field of the company schema: the
// names are spliced into statements, a typo would only show at run time.
TEST(DocumentKinds, NameTablesAndFieldsOfTheCompanySchema)
{
    const tdv::db::SchemaSet &schema = tdv::data::companySchema();
    for (const tdv::data::DocumentKind &k : tdv::data::documentKinds()) {
        SCOPED_TRACE(k.code);
        if (!*k.headerTable)
            continue;
        const tdv::db::TableDef *header = schema.table(QLatin1String(k.headerTable));
        ASSERT_NE(header, nullptr);
        for (const char *f : {k.headerKey, k.numberField, k.dateField, k.partyField}) {
            if (*f) {
                EXPECT_TRUE(hasField(*header, f)) << f;
            }
        }
        if (k.hasLines()) {
            const tdv::db::TableDef *lines = schema.table(QLatin1String(k.linesTable));
            ASSERT_NE(lines, nullptr);
            for (const char *f :
                 {k.linesKey, k.quantityField, k.linesNumberField, "num_ligne", "Code_article"})
                if (*f)
                    EXPECT_TRUE(hasField(*lines, f)) << f;
        }
        if (k.hasTaxes()) {
            const tdv::db::TableDef *taxes = schema.table(QLatin1String(k.taxTable));
            ASSERT_NE(taxes, nullptr);
            EXPECT_TRUE(hasField(*taxes, k.taxKey));
            EXPECT_TRUE(hasField(*header, k.taxHeaderField));
        }
        if (*k.partyTable) {
            EXPECT_TRUE(hasField(*schema.table(QLatin1String(k.partyTable)), k.partyKey));
        }
    }
    // The print queue's types are not the kinds' own codes everywhere.
    EXPECT_STREQ(tdv::data::printKind(u"AC")->code, "AV");
    EXPECT_STREQ(tdv::data::printKind(u"BC")->code, "CF");
    EXPECT_EQ(tdv::data::pendingStockKind(u"PC"), nullptr);
    EXPECT_EQ(tdv::data::taxKind(u"BL"), nullptr);
}

class DocumentEditTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        addArticle({1, QStringLiteral("A1"), 10});
        addArticle({2, QStringLiteral("A2"), 4});
        sql(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('CL01', 'Dupont')"));
        sql(QStringLiteral(
            "INSERT INTO compteur (table_name, code_table, valeur) VALUES ('livraison_client', "
            "'BL', 6)"));
    }

    // A delivery note for CL01 with two lines, numbered by the counter.
    QString saveNewNote(DocumentEdit &edit)
    {
        edit.openNew();
        edit.header().fieldByName(QStringLiteral("Code_Client"))->setAsString(QStringLiteral("CL01"));
        edit.header().post();
        addLine(edit, QStringLiteral("A1"), 3);
        addLine(edit, QStringLiteral("A2"), 1);
        return edit.save({QStringLiteral("BL"), {}});
    }
    void addLine(DocumentEdit &edit, const QString &article, double qty)
    {
        edit.lines().append();
        edit.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(article);
        edit.lines().fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(qty);
        edit.lines().fieldByName(QStringLiteral("CODE_DEPOT"))->setAsString(QStringLiteral("D1"));
        edit.lines().post();
    }
    int counter(const char *code)
    {
        return value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = ?"),
                     {QLatin1String(code)})
            .toInt();
    }
};

TEST_F(DocumentEditTest, SavesNumberHeaderLinesAndPendingStockTogether)
{
    const int before = counter("BL");
    DocumentEdit edit(*module, *documentKind(u"BL"));
    const QString number = saveNewNote(edit);

    EXPECT_EQ(number, QStringLiteral("BL%1").arg(before + 1, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(counter("BL"), before + 1);
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Livraison FROM Livraison")).toString(), number);
    const QString id = value(QStringLiteral("SELECT Id_Livraison FROM Livraison")).toString();
    EXPECT_EQ(id, QStringLiteral("00000001"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison WHERE Id_Livraison = ? AND "
                                   "Num_livraison = ?"),
                    {id, number})
                  .toInt(),
              2);
    // Delivery is the configured stage: both lines wait as pending exits.
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'BL' AND num_piece = ? "
                             "AND type_mvt = 'S'"),
              {number})
            .toInt(),
        2);
    EXPECT_FALSE(edit.isNew());
}

TEST_F(DocumentEditTest, AFailedSaveWritesNothingAndCanBeSavedAgain)
{
    const int before = counter("BL");
    DocumentEdit edit(*module, *documentKind(u"BL"));
    edit.beforeCommit = [](DocumentEdit &) {
        throw tdv::db::EngineError(tdv::db::ErrorCode::InvalidValue, QStringLiteral("refused"));
    };
    EXPECT_THROW(saveNewNote(edit), tdv::db::EngineError);
    EXPECT_EQ(count("Livraison"), 0);
    EXPECT_EQ(count("Detail_Livraison"), 0);
    EXPECT_EQ(count("encours_stock"), 0);
    EXPECT_EQ(counter("BL"), before);
    EXPECT_TRUE(edit.header().fieldByName(QStringLiteral("Num_Livraison"))->asString().isEmpty());

    // Everything is still pending: the second save stores it all once.
    edit.beforeCommit = nullptr;
    const QString number = edit.save({QStringLiteral("BL"), {}});
    EXPECT_EQ(number, QStringLiteral("BL%1").arg(before + 1, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(count("Livraison"), 1);
    EXPECT_EQ(count("Detail_Livraison"), 2);
    EXPECT_EQ(count("encours_stock"), 2);
}

TEST_F(DocumentEditTest, KindIsLockedWhileEditingAndCancelKeepsTheStoredDocument)
{
    QString id;
    {
        DocumentEdit edit(*module, *documentKind(u"BL"));
        saveNewNote(edit);
        id = edit.key().toString();

        // Another workstation cannot edit a delivery note meanwhile.
        tdv::db::Database other(&module->Session1, QStringLiteral("other"));
        other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        other.open();
        try {
            other.lockTable(QStringLiteral("Livraison"));
            ADD_FAILURE() << "the lock was granted";
        } catch (const tdv::db::EngineError &e) {
            EXPECT_EQ(e.code(), tdv::db::ErrorCode::TableBusy);
        }
        other.close();
    }

    DocumentEdit edit(*module, *documentKind(u"BL"));
    edit.open(id);
    ASSERT_EQ(edit.lines().recordCount(), 2);
    edit.lines().first();
    edit.lines().edit();
    edit.lines().fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(99);
    edit.lines().post();
    edit.lines().last();
    edit.lines().deleteRecord();
    edit.cancel();
    EXPECT_EQ(edit.lines().recordCount(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT SUM(Qte_livree) FROM Detail_Livraison")).toDouble(), 4.0);

    EXPECT_THROW(edit.open(QStringLiteral("00000099")), tdv::db::EngineError);
    EXPECT_FALSE(edit.isOpen());
}

// A stock posting commits in its own unit of work; a view of the articles
// opened elsewhere shows the new stock without being asked to.
TEST_F(DocumentEditTest, OpenArticleViewShowsTheStockOfACommittedPosting)
{
    tdv::db::Table articles(&db(), QStringLiteral("Article"));
    articles.open();
    tdv::ui::DataSource view(&articles);
    ASSERT_TRUE(articles.locate(QStringLiteral("Code_article"), QStringLiteral("A2")));
    ASSERT_DOUBLE_EQ(articles.fieldByName(QStringLiteral("Stock_actuel"))->asFloat(), 4.0);

    TDataModule1::StockPosting p;
    p.CodeArticle = QStringLiteral("A2");
    p.CodeDepot = QStringLiteral("D1");
    p.TypeMvt = QStringLiteral("E");
    p.Quantite = 5;
    p.Pu = 8;
    p.Operation = QStringLiteral("A");
    p.DateMvt = p.DatePiece = QDate(2024, 6, 3);
    p.NumPiece = QStringLiteral("BR0007");
    module->PostStockMovement(p);
    QCoreApplication::processEvents();

    EXPECT_EQ(articles.fieldByName(QStringLiteral("Code_article"))->asString(), QStringLiteral("A2"));
    const double stored = articleValue("Stock_actuel", QStringLiteral("A2"));
    EXPECT_NE(stored, 4.0);
    EXPECT_DOUBLE_EQ(articles.fieldByName(QStringLiteral("Stock_actuel"))->asFloat(), stored);

    // A unit of work rolled back announces nothing: the view keeps its rows.
    bool told = false;
    const int id =
        tdv::db::Database::addCommitListener([&](tdv::db::Database &, const QStringList &) { told = true; });
    {
        tdv::db::Transaction tx(db());
        sql(QStringLiteral("UPDATE Article SET Stock_actuel = 0"));
    }
    tdv::db::Database::removeCommitListener(id);
    EXPECT_FALSE(told);
}
