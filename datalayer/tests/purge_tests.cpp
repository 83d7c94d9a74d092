/*
 * Tests purgeCompany on a company folder. A PurgeRequest names families by their checkbox keys
 * plus an optional from/to period, and the PurgeResult reports a refusal, the refusing family and
 * the families purged. PurgeTest seeds two invoices, cancelled numbers and deliveries, dated 2025
 * and 2026, each with dependent rows, and count checks what remains. The tests cover period
 * purges, a table locked by a second connection, a table-driven pass over every family, refusals
 * while outside rows still reference a document, detached brands, a backward period, and a folder
 * reopened after a purge that must number invoices and post movements.
 */
#include "datalayer/folders/Purge.h"
#include "stock_fixture.h"
#include "testsupport/ProgramFolderFixture.h"

#include <algorithm>

using namespace tdv::data;
using tdv::db::Database;

namespace {

class PurgeTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        Database &db = folder->company();
        // Invoice 1 in 2025, invoice 2 in 2026, each with a line and a tax row.
        for (const auto &[id, day] : {std::pair{1, QDate(2025, 6, 1)}, std::pair{2, QDate(2026, 2, 1)}}) {
            db.exec(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact) VALUES (?, ?, ?)"),
                    {id, QStringLiteral("FC%1").arg(id), day});
            db.exec(QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact) VALUES (?, ?)"),
                    {10 + id, id});
            db.exec(QStringLiteral("INSERT INTO facturecli_taxe (Num_Ligne, fact_id) VALUES (?, ?)"),
                    {20 + id, id});
            db.exec(
                QStringLiteral("INSERT INTO Facture_annulee (Numero, Num_Fact, Date_fact) VALUES (?, ?, ?)"),
                {id, QStringLiteral("FX%1").arg(id), day});
            // Deliveries are linked by text ids (L1, L2) while invoices use integer ids, so the
            // fixture covers both kinds of link.
            db.exec(QStringLiteral("INSERT INTO Livraison (Id_Livraison, Date_Livraison) VALUES (?, ?)"),
                    {QStringLiteral("L%1").arg(id), day});
            db.exec(QStringLiteral("INSERT INTO Detail_Livraison (num_ligne, Id_Livraison) VALUES (?, ?)"),
                    {30 + id, QStringLiteral("L%1").arg(id)});
        }
    }
    // Counts all rows of the named table in the company database; the name is pasted into the
    // query text.
    int count(const char *table)
    {
        return folder->company()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table)))
            .toInt();
    }
};

// Only 2025 documents fall in the 1 Jan–31 Dec 2025 period. Invoice 1 goes with its line, its tax
// row and cancelled number FX1, and delivery L1 goes with its line; every 2026 row stays.
TEST_F(PurgeTest, PeriodPurgeDeletesOnlyItsRowsWithTheirDependents)
{
    PurgeRequest r;
    r.families = {QStringLiteral("chkFactureClient"), QStringLiteral("chkLivraisonClient")};
    r.from = QDate(2025, 1, 1);
    r.to = QDate(2025, 12, 31);
    const PurgeResult out = purgeCompany(folder->company(), r);
    ASSERT_TRUE(out.refusal.ok()) << out.refusal.detail.toStdString();
    Database &db = folder->company();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Num_Fact FROM Facture")).toString(), QStringLiteral("FC2"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT id_fact FROM facture_ligne")).toInt(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT fact_id FROM facturecli_taxe")).toInt(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Num_Fact FROM Facture_annulee")).toString(),
              QStringLiteral("FX2"));
    EXPECT_EQ(count("Livraison"), 1);
    EXPECT_EQ(count("Detail_Livraison"), 1);
}

TEST_F(PurgeTest, CancelledNumbersStayUnlessInvoicesArePurgedAndABusyTableStopsItsFamily)
{
    PurgeRequest r;
    r.families = {QStringLiteral("chkLivraisonClient")};
    // With no from/to the request has no period, so every delivery goes. Facture_annulee keeps
    // both rows because no invoice family was chosen.
    ASSERT_TRUE(purgeCompany(folder->company(), r).refusal.ok());
    EXPECT_EQ(count("Livraison"), 0);
    EXPECT_EQ(count("Detail_Livraison"), 0);
    EXPECT_EQ(count("Facture_annulee"), 2);

    // A second connection named "other" on the same company directory locks facture_ligne. The
    // invoice purge must then be refused, report chkFactureClient, and leave both invoices and
    // their cancelled numbers.
    Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    other.lockTable(QStringLiteral("facture_ligne"));
    r.families = {QStringLiteral("chkFactureClient")};
    const PurgeResult out = purgeCompany(folder->company(), r);
    EXPECT_FALSE(out.refusal.ok());
    EXPECT_EQ(out.family, QStringLiteral("chkFactureClient"));
    EXPECT_EQ(count("Facture"), 2);
    EXPECT_EQ(count("Facture_annulee"), 2);
}

} // namespace

namespace {

// Every family, on two documents a year apart each with one row in every
// dependent table: a purge of the first one's day takes it with its rows
// and leaves the second whole; serial numbers and brands go whole.
struct FamilyDependent {
    // Each dependent row is inserted with key set to the document number (1 or 2) and link set to
    // the header's value of the follows column.
    const char *table;
    const char *key;
    const char *link;
    const char *follows; // the header's column the link holds
};
struct FamilyCase {
    // The family's checkbox key as passed in PurgeRequest::families.
    const char *box;
    const char *header;
    const char *date; // null: the family ignores the period
    QStringList keys; // "column:A" text, "column:I" number
    std::vector<FamilyDependent> dependents;
};

QVariant keyValue(const QString &spec, int doc)
{
    // Text specs (":A") give "K1"/"K2" and all others give 101/102. A header and its dependents
    // built from the same spec therefore always hold equal values.
    return spec.endsWith(QLatin1String(":A")) ? QVariant(QStringLiteral("K%1").arg(doc))
                                              : QVariant(100 + doc);
}

} // namespace

TEST_F(PurgeTest, EveryFamilyTakesItsPeriodsDocumentsWithTheirRows)
{
    // Each entry gives the family, its header table, its date column and the key columns
    // dependents link to. The undated families (num_serie, Marque) are expected to lose both
    // documents.
    const std::vector<FamilyCase> cases = {
        {"chkCommandeClient",
         "Commande_Client",
         "Date_Commande",
         {"Num_Commande:A", "COMMANDE_ID:I"},
         {{"commandecli_taxe", "Num_Ligne", "commande_id", "COMMANDE_ID"},
          {"Detail_Commande", "num_ligne", "Num_commande", "Num_Commande"}}},
        {"chkBP", "BP", "Date_BP", {"Code_bon_pour:A"}, {}},
        {"chkProforma",
         "Proforma_Client",
         "DATE_PROFORMA",
         {"Id_Proforma:A", "NUM_PROFORMA:A"},
         {{"Detail_Proforma", "num_ligne", "Num_Proforma", "NUM_PROFORMA"},
          {"proforma_taxe", "Num_Ligne", "Id_Proforma", "Id_Proforma"}}},
        {"chkAvoirClient",
         "Avoir",
         "Date_avoir",
         {"Num_Ligne:I", "Num_Avoir:A"},
         {{"Detail_avoir", "Num_Ligne", "Num_Avoir", "Num_Avoir"}}},
        {"chkRemboursementClient", "Remboursement", "Date_Remboursement", {"Num_Remboursement:I"}, {}},
        {"chkREglementClient", "Reglement_Client", "Date_Reg", {"Num_Ligne:I"}, {}},
        {"chkCommandeFour",
         "Commande_Four",
         "Date_Commande",
         {"Id_Commande:A", "Num_Commande:A"},
         {{"Detail_Cde_Four", "num_ligne", "Num_commande", "Num_Commande"}}},
        {"chkFactureFour",
         "Facture_Achat",
         "Date_fact",
         {"Id_Facture:A"},
         {{"facture_ligne_achat", "num_ligne", "Id_Facture", "Id_Facture"}}},
        {"chkReglementFour", "Reglement_Four", "Date_Reg", {"Num_Ligne:I"}, {}},
        {"chkLivraisonFour",
         "Reception",
         "Date_Reception",
         {"Id_Reception:A"},
         {{"Detail_Reception", "num_ligne", "Id_Reception", "Id_Reception"}}},
        {"chkAvoirFour",
         "Avoir_Four",
         "Date_avoir",
         {"Num_Ligne:I", "Num_Avoir:A"},
         {{"Detail_avoir_four", "Num_Ligne", "Num_Avoir", "Num_Avoir"}}},
        {"chkRemboursementFour", "Remboursement_Four", "Date_Remboursement", {"Num_Remboursement:I"}, {}},
        {"chkNumSerie", "num_serie", nullptr, {"num_ligne:I"}, {}},
        {"chkMarque", "Marque", nullptr, {"Code_Marque:I"}, {}},
        {"chkMvtStk", "Mvt_Stk", "Date_Mvt", {"Row_No:I"}, {}},
        {"chkEntreeSTock",
         "Entree_Stock",
         "Date_BE",
         {"Id_EntreeStock:A"},
         {{"Detail_Entree_Stock", "num_ligne", "Id_EntreeStock", "Id_EntreeStock"}}},
        {"chkSortieStock",
         "Sortie_Stock",
         "Date_BS",
         {"Id_SortieStock:A"},
         {{"Detail_Sortie_Stock", "num_ligne", "Id_SortieStock", "Id_SortieStock"}}},
        {"chkProduction", "Production", "Date_Ordre", {"Num_Ligne:I"}, {}},
        {"chkTrans", "Trans", "Date_trans", {"Numero:I"}, {}},
        {"chkInventaire", "Inv", "Date_Inv", {"Num_Ligne:I"}, {}},
    };
    Database &db = folder->company();
    // Starts with the two families the earlier tests exercise, so the final comparison with
    // purgeFamilies() sees the full set.
    QStringList covered = {QStringLiteral("chkFactureClient"), QStringLiteral("chkLivraisonClient")};
    for (const FamilyCase &c : cases) {
        SCOPED_TRACE(c.box);
        covered << QString::fromLatin1(c.box);
        const QString header = QString::fromLatin1(c.header);
        // Document 1 falls on the one-day purge period, document 2 on a 2026 date outside it.
        for (const auto &[doc, day] : {std::pair{1, QDate(2025, 6, 1)}, std::pair{2, QDate(2026, 2, 1)}}) {
            QStringList columns;
            QVariantList values;
            for (const QString &k : c.keys) {
                columns << k.section(QLatin1Char(':'), 0, 0);
                values << keyValue(k, doc);
            }
            if (c.date) {
                columns << QString::fromLatin1(c.date);
                values << day;
            }
            // After the first "?", values.size() − 1 more placeholders are added. Commande_Client
            // has two keys plus a date, giving (?, ?, ?).
            db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                        .arg(header, columns.join(QLatin1String(", ")),
                             QStringLiteral(", ?").repeated(int(values.size()) - 1)),
                    values);
            for (const FamilyDependent &d : c.dependents) {
                const QString follows = QString::fromLatin1(d.follows);
                // Finds the key spec whose column equals follows, to know whether the linked value
                // is text or a number. The dereference requires every follows column to be among
                // the case's keys.
                const QString spec = *std::find_if(c.keys.begin(), c.keys.end(), [&](const QString &k) {
                    return k.section(QLatin1Char(':'), 0, 0) == follows;
                });
                db.exec(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)")
                            .arg(QLatin1String(d.table), QLatin1String(d.key), QLatin1String(d.link)),
                        {doc, keyValue(spec, doc)});
            }
        }
        PurgeRequest r;
        r.families = {QString::fromLatin1(c.box)};
        // Document 1's own date; which documents fall inside is decided by the header's date
        // column.
        r.from = r.to = QDate(2025, 6, 1); // a period of one day
        const PurgeResult out = purgeCompany(db, r);
        ASSERT_TRUE(out.refusal.ok()) << out.refusal.detail.toStdString();
        // Dated families must keep only the 2026 document; undated ones must lose both.
        const int left = c.date ? 1 : 0;
        EXPECT_EQ(count(c.header), left);
        if (c.date && left)
            EXPECT_EQ(
                db.scalar(QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(c.date), header)).toDate(),
                QDate(2026, 2, 1));
        // Each dependent must keep only document 2's row; the undated families have no dependents
        // listed.
        for (const FamilyDependent &d : c.dependents) {
            SCOPED_TRACE(d.table);
            EXPECT_EQ(
                db.scalar(
                      QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(d.key), QLatin1String(d.table)))
                    .toInt(),
                2);
            EXPECT_EQ(count(d.table), 1);
        }
    }
    // Every family the purge offers is exercised here or above.
    covered.sort();
    QStringList offered = purgeFamilies();
    offered.sort();
    EXPECT_EQ(covered, offered);
    EXPECT_EQ(count("Facture_annulee"), 2); // no invoices purged: cancelled numbers stay
}

TEST_F(PurgeTest, ADocumentOthersStillPointAtIsRefusedWithNothingDeleted)
{
    Database &db = folder->company();
    // Invoice 1 (2025) was paid in 2026; invoice 2 (2026) has a credit note
    // refunded in 2026. A supplier invoice of 2025 has a credit note of 2025
    // and a charge line, beside the charge line of a receipt with the same id.
    db.exec(QStringLiteral("INSERT INTO Reglement_Client (Num_Ligne, id_fact, Date_Reg) VALUES (1, 1, ?)"),
            {QDate(2026, 1, 15)});
    db.exec(QStringLiteral(
                "INSERT INTO Avoir (Num_Ligne, Num_Avoir, id_fact, Date_avoir) VALUES (1, 'AV1', 2, ?)"),
            {QDate(2026, 3, 1)});
    db.exec(QStringLiteral("INSERT INTO Remboursement (Num_Remboursement, Num_Avoir, Date_Remboursement) "
                           "VALUES (1, 'AV1', ?)"),
            {QDate(2026, 3, 2)});
    db.exec(QStringLiteral("INSERT INTO Facture_Achat (Id_Facture, Date_fact) VALUES ('F1', ?)"),
            {QDate(2025, 4, 1)});
    db.exec(QStringLiteral("INSERT INTO Avoir_Four (Num_Ligne, Id_Facture, Date_avoir) VALUES (1, 'F1', ?)"),
            {QDate(2025, 5, 1)});
    // Both charge rows point at piece F1 and differ only in code_piece; the final check expects
    // just the 'BR' row to survive.
    db.exec(
        QStringLiteral("INSERT INTO charge_piece (ligne_id, piece_id, code_piece) VALUES (1, 'F1', 'FF'), "
                       "(2, 'F1', 'BR')"));

    // none is a null QDate, giving a request with no period.
    const QDate y25from(2025, 1, 1), y25to(2025, 12, 31), none;
    struct Case {
        const char *name;
        QStringList families;
        QDate from, to;
        const char *refusedFamily; // null: purged
        const char *referrer;
    };
    // Cases run in order against the same data. Each refusal must delete nothing, so the last case
    // still finds F1 and its credit note and purges them together.
    const Case cases[] = {
        {"invoice paid after the period",
         {"chkFactureClient", "chkREglementClient"},
         y25from,
         y25to,
         "chkFactureClient",
         "Reglement_Client"},
        {"invoices without their payments",
         {"chkFactureClient"},
         none,
         none,
         "chkFactureClient",
         "Reglement_Client"},
        {"credit note without its refund", {"chkAvoirClient"}, none, none, "chkAvoirClient", "Remboursement"},
        {"supplier invoice without its credit note",
         {"chkFactureFour"},
         y25from,
         y25to,
         "chkFactureFour",
         "Avoir_Four"},
        {"supplier invoice with its credit note of the period",
         {"chkFactureFour", "chkAvoirFour"},
         y25from,
         y25to,
         nullptr,
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PurgeRequest r;
        r.families = c.families;
        r.from = c.from;
        r.to = c.to;
        const PurgeResult out = purgeCompany(db, r);
        if (c.refusedFamily) {
            EXPECT_FALSE(out.refusal.ok());
            // detail names the table still pointing at the document. purged stays empty even when
            // the request also held another family, as in the first case.
            EXPECT_TRUE(out.refusal.is("strmsgPurgeLeavesLinkedRows"));
            EXPECT_EQ(out.family, QLatin1String(c.refusedFamily));
            EXPECT_EQ(out.refusal.detail, QLatin1String(c.referrer));
            EXPECT_TRUE(out.purged.isEmpty());
        } else {
            EXPECT_TRUE(out.refusal.ok()) << out.refusal.detail.toStdString();
        }
    }
    // Nothing went with the refusals; the supplier invoice took only its own charge line.
    EXPECT_EQ(count("Facture"), 2);
    EXPECT_EQ(count("Avoir"), 1);
    EXPECT_EQ(count("Facture_Achat"), 0);
    EXPECT_EQ(count("Avoir_Four"), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT code_piece FROM charge_piece")).toString(),
              QStringLiteral("BR"));

    // Everything chosen without a period: nothing is left pointing anywhere.
    PurgeRequest all;
    // With every family and no period, each referrer goes along with what it references, so no
    // refusal may occur. out.purged must list the families in purgeFamilies() order.
    all.families = purgeFamilies();
    const PurgeResult out = purgeCompany(db, all);
    ASSERT_TRUE(out.refusal.ok()) << out.refusal.detail.toStdString();
    EXPECT_EQ(out.purged, purgeFamilies());
    for (const char *t : {"Facture", "Reglement_Client", "Avoir", "Remboursement", "Facture_annulee"})
        EXPECT_EQ(count(t), 0) << t;
}

TEST_F(PurgeTest, PurgedBrandsAreDetachedFromArticlesAndABackwardPeriodIsRefused)
{
    Database &db = folder->company();
    db.exec(QStringLiteral("INSERT INTO Marque (Code_Marque, NOM_MARQUE) VALUES (1, 'Acme'), (2, 'Zed')"));
    db.exec(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Code_Marque) VALUES (1, 'A1', 1), "
                           "(2, 'A2', 2), (3, 'A3', 0)"));
    PurgeRequest r;
    r.families = {QStringLiteral("chkMarque"), QStringLiteral("chkFactureClient")};
    // from lies after to, so the whole request is refused and neither brands nor invoices are
    // touched.
    r.from = QDate(2025, 12, 31);
    r.to = QDate(2025, 1, 1);
    EXPECT_FALSE(purgeCompany(db, r).refusal.ok());
    EXPECT_EQ(count("Marque"), 2);
    EXPECT_EQ(count("Facture"), 2);

    r.families = {QStringLiteral("chkMarque")};
    // Brands are undated, so even a one-day period removes both. Articles stay, but every
    // Code_Marque must end at 0; A3 already held 0.
    r.from = r.to = QDate(2025, 6, 1);
    ASSERT_TRUE(purgeCompany(db, r).refusal.ok());
    EXPECT_EQ(count("Marque"), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Article WHERE Code_Marque <> 0")).toInt(), 0);
    EXPECT_EQ(count("Article"), 3);
    EXPECT_EQ(count("Facture_annulee"), 2);
}

// A folder purged of last year's documents opens again, numbers the next
// invoice after the ones it kept and posts stock with movement numbers
// never handed out before.
class PurgedFolderTest : public StockTest {};

TEST_F(PurgedFolderTest, OpensNumbersAndPostsAfterThePurge)
{
    addArticle({1, QStringLiteral("A1"), 0, 5, 8});
    addArticle({2, QStringLiteral("A2"), 0, 2, 3});
    addDepot(QStringLiteral("D1"), QStringLiteral("Main"));
    addDepot(QStringLiteral("D2"), QStringLiteral("Shop"));
    const auto posting = [](const char *article, const char *depot, const char *type, double qty, QDate day) {
        TDataModule1::StockPosting p;
        p.CodeArticle = QString::fromLatin1(article);
        p.CodeDepot = QString::fromLatin1(depot);
        p.TypeMvt = QString::fromLatin1(type);
        p.Quantite = qty;
        p.Pu = 6;
        p.Libelle = QStringLiteral("BR");
        p.Operation = QStringLiteral("A");
        p.DateMvt = day;
        p.DatePiece = day;
        p.Valider = true;
        return p;
    };
    const QDate lastYear(2025, 11, 3), thisYear(2026, 1, 20);
    // Movements are numbered 000001 and 000002 for 2025 and 000003 for 2026. After the purge
    // deletes the first two, later postings must continue at 000004 and 000005 instead of reusing
    // numbers.
    EXPECT_EQ(module->PostStockMovement(posting("A1", "D1", "E", 5, lastYear)), QStringLiteral("000001"));
    EXPECT_EQ(module->PostStockMovement(posting("A2", "D2", "E", 2, lastYear)), QStringLiteral("000002"));
    EXPECT_EQ(module->PostStockMovement(posting("A1", "D2", "E", 1, thisYear)), QStringLiteral("000003"));
    // The FC counter stands at 41 while FC0040 (2025) and FC0041 (2026) exist. Purging 2025
    // removes FC0040, and the next number must still be FC0042.
    sql(QStringLiteral(
        "INSERT INTO compteur (code_table, table_name, valeur) VALUES ('FC', 'facture_client', 41)"));
    sql(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact) VALUES (1, 'FC0040', ?), "
                       "(2, 'FC0041', ?)"),
        {lastYear, thisYear});
    // Cancelled number FC0039 is dated 2025 and FC0030 2026; only the 2026 one is checked as still
    // known after the 2025 invoice purge.
    sql(QStringLiteral(
            "INSERT INTO Facture_annulee (Num_Fact, Date_fact) VALUES ('FC0039', ?), ('FC0030', ?)"),
        {lastYear, thisYear});

    PurgeRequest r;
    r.families = {QStringLiteral("chkFactureClient"), QStringLiteral("chkMvtStk"),
                  QStringLiteral("chkTrans")};
    r.from = QDate(2025, 1, 1);
    r.to = QDate(2025, 12, 31);
    const PurgeResult out = tdv::data::purgeCompany(db(), r);
    ASSERT_TRUE(out.refusal.ok()) << out.refusal.detail.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Mvt FROM Mvt_Stk")).toString(), QStringLiteral("000003"));

    // The folder is closed and opened again, as the wizard leaves it.
    module->mydb.close();
    module->mydb.open();
    AllowInputCode = false;
    const QString number = module->GetNextNumPiece(QStringLiteral("facture"), QStringLiteral("num_fact"),
                                                   QStringLiteral("date_fact"), {}, QStringLiteral("FC"),
                                                   QStringLiteral("FC"), thisYear);
    EXPECT_EQ(number, QStringLiteral("FC0042")); // the counter went on
    // The cancelled number of this year is still known: typed again, it is refused.
    EXPECT_TRUE(module->NumPieceExistsInYear(QStringLiteral("Facture_annulee"), QStringLiteral("Num_Fact"),
                                             QStringLiteral("Date_fact"), QStringLiteral("FC0030"),
                                             thisYear));
    EXPECT_EQ(module->PostStockMovement(posting("A2", "D2", "S", 1, thisYear)), QStringLiteral("000004"));
    EXPECT_EQ(module->PostStockMovement(posting("A1", "D1", "S", 3, thisYear)), QStringLiteral("000005"));
    // Expected stock follows the postings: A1 gets 5 in at D1, 1 in at D2 and 3 out at D1, giving
    // 3, with D1 at 2 and D2 at 1. A2 gets 2 in and 1 out at D2, giving 1. Deleting movements must
    // not change these totals.
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 3);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 1);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), 2);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A1")).toDouble(), 1);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A2")).toDouble(), 1);
    EXPECT_TRUE(boxes.isEmpty());
}
