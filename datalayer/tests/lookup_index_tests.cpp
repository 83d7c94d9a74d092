// Every lookup that saving, posting and deleting make finds its rows through
// an index, on both engines: a lookup that reads the whole table costs in
// proportion to the company's history, not to the document being saved.
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Database.h"
#include "platform/db/dataset/SqlDialect.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QStringList>

using namespace tdv::db;
using tdv::test::ProgramFolderTest;

namespace {

// The plan the engine makes for `sql` (values bound on SQLite): SQLite's query
// plan, or the server's plan with sequential scans made as dear as it can
// (on a table of a few rows it would read the table even where an index
// serves; with them off it still does where none can).
QString lookupPlan(Database &db, const QString &sql, const QVariantList &params)
{
    QStringList lines;
    if (db.engine() == Engine::PostgreSQL) {
        // The server explains no statement with parameters: the test's own
        // constant values are written into the text instead.
        QString text;
        qsizetype next = 0;
        for (const QChar c : sql) {
            if (c != u'?') {
                text += c;
                continue;
            }
            const QVariant v = params.value(next++);
            if (v.typeId() == QMetaType::QDate)
                text += QStringLiteral("'%1'").arg(
                    v.toDate().toString(Qt::ISODate)); // dates are kept as ISO texts
            else if (v.typeId() == QMetaType::Bool)
                text += v.toBool() ? QStringLiteral("1") : QStringLiteral("0"); // flags are kept as numbers
            else if (v.typeId() == QMetaType::QString)
                text += u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
            else
                text += v.toString();
        }
        db.exec(QStringLiteral("SET enable_seqscan = off"));
        for (const QVariantList &r : db.rows(QStringLiteral("EXPLAIN ") + text))
            lines << r.value(0).toString();
        db.exec(QStringLiteral("RESET enable_seqscan"));
    } else {
        for (const QVariantList &r : db.rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params))
            lines << r.value(r.size() - 1).toString();
    }
    return lines.join(u'\n');
}

// Whether the plan reads the table through an index (one of `indexes`, by
// logical name) rather than from end to end.
bool servedBy(Database &db, const QString &plan, const QString &table, const QStringList &indexes)
{
    const bool scan = db.engine() == Engine::PostgreSQL ? plan.contains(QLatin1String("Seq Scan"))
                                                        : plan.contains(QLatin1String("SCAN "));
    if (scan)
        return false;
    for (const QString &index : indexes)
        if (plan.contains(table + QLatin1Char('#') + index, Qt::CaseInsensitive))
            return true;
    return false;
}

TEST_F(ProgramFolderTest, LookupsOfSavingPostingAndDeletingAreServedByAnIndex)
{
    Database &db = folder->company();
    const QString fold = SqlDialect::foldCollate();
    const QDate day(2026, 3, 1);
    struct Lookup {
        const char *what;
        QString table;
        QString where;
        QVariantList params;
        QStringList indexes; // any of them serves
    };
    const Lookup lookups[] = {
        {"a stock line already posted",
         QStringLiteral("Mvt_Stk"),
         QStringLiteral("Code_Article%1 = ? AND Code_Article = ? AND ligne_id = ? AND num_piece = ? AND "
                        "Date_Piece = ?")
             .arg(fold),
         {QStringLiteral("A1"), QStringLiteral("A1"), 7, QStringLiteral("FC000001"), day},
         {QStringLiteral("LigneId")}},
        {"a movement number in use",
         QStringLiteral("Mvt_Stk"),
         QStringLiteral("Num_Mvt%1 = ? AND Num_Mvt = ?").arg(fold),
         {QStringLiteral("M1"), QStringLiteral("M1")},
         {QStringLiteral("NumMvt")}},
        {"the lines of an invoice",
         QStringLiteral("facture_ligne"),
         QStringLiteral("id_fact = ?"),
         {12},
         {QStringLiteral("IdFacture")}},
        {"the taxes of an invoice",
         QStringLiteral("facturecli_taxe"),
         QStringLiteral("fact_id = ?"),
         {12},
         {QStringLiteral("FactId")}},
        {"the payments of an invoice",
         QStringLiteral("Reglement_Client"),
         QStringLiteral("id_fact = ? AND Acompte = ?"),
         {12, true},
         {QStringLiteral("IdFacture")}},
        {"the delivery notes of an invoice",
         QStringLiteral("Livraison"),
         QStringLiteral("Id_Facture = ?"),
         {12},
         {QStringLiteral("IdFacture")}},
        {"the orders of an invoice",
         QStringLiteral("Commande_Client"),
         QStringLiteral("Id_Fact = ?"),
         {12},
         {QStringLiteral("IdFacture")}},
        {"what is on order for an article",
         QStringLiteral("encours_stock"),
         QStringLiteral("article_id = ? AND type_mvt = ?"),
         {5, QStringLiteral("S")},
         {QStringLiteral("ArticleId")}},
        {"the pending row of a line",
         QStringLiteral("encours_stock"),
         QStringLiteral(
             "ligne_id = ? AND type_piece = ? AND num_piece = ? AND date_piece = ? AND article_id = ?"),
         {7, QStringLiteral("FC"), QStringLiteral("FC000001"), day, 5},
         {QStringLiteral("LigneId"), QStringLiteral("NumPiece"), QStringLiteral("ArticleId")}},
        {"the pending rows of a document",
         QStringLiteral("encours_stock"),
         QStringLiteral("type_piece = ? AND num_piece = ? AND date_piece = ?"),
         {QStringLiteral("FC"), QStringLiteral("FC000001"), day},
         {QStringLiteral("NumPiece")}},
        {"whether any article carries an eco-tax",
         QStringLiteral("Article"),
         QStringLiteral("ECOTAXE_ID > ?"),
         {0},
         {QStringLiteral("EcoTaxe")}},
        {"an invoice number used in the fiscal year",
         QStringLiteral("Facture"),
         QStringLiteral("Date_fact >= ? AND Date_fact < ? AND Num_Fact = ?"),
         {QDate(2026, 1, 1), QDate(2027, 1, 1), QStringLiteral("FC000001")},
         {QStringLiteral("NumFactureExact")}},
        {"an article by its code",
         QStringLiteral("Article"),
         QStringLiteral("Code_article%1 = ? AND Code_article = ?").arg(fold),
         {QStringLiteral("A1"), QStringLiteral("A1")},
         {QStringLiteral("CodeArticle")}},
        {"an article's stock in a warehouse",
         QStringLiteral("det_dep"),
         QStringLiteral("Code_depot = ? AND Code_article%1 = ? AND Code_article = ?").arg(fold),
         {QStringLiteral("D1"), QStringLiteral("A1"), QStringLiteral("A1")},
         {QStringLiteral("CodeArticle")}},
    };
    for (const Lookup &l : lookups) {
        SCOPED_TRACE(l.what);
        const QString plan =
            lookupPlan(db, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(l.table, l.where), l.params);
        EXPECT_TRUE(servedBy(db, plan, l.table, l.indexes)) << plan.toStdString();
    }
}

// "ci" folds letters: over a number, a date or a flag it only makes the
// index useless to a lookup that compares the value itself.
TEST(SchemaCatalogTest, OnlyTextFieldsAreIndexedWithoutRegardToCase)
{
    for (const SchemaSet *schema : {&tdv::data::companySchema(), &tdv::data::commonSchema()})
        for (const TableDef &t : schema->tables())
            for (const IndexDef &idx : t.indexes) {
                if (!idx.caseInsensitive)
                    continue;
                for (const QString &f : idx.fields) {
                    const FieldDef *field = t.field(f);
                    ASSERT_TRUE(field) << t.name.toStdString() << " " << f.toStdString();
                    EXPECT_TRUE(field->type == FieldType::Alpha || field->type == FieldType::Memo)
                        << t.name.toStdString() << "." << idx.name.toStdString() << " folds "
                        << f.toStdString();
                }
            }
}

} // namespace
