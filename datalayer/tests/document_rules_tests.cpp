// Sales and purchase document rules, conversions and deletions: quantities
// against stock and what remains to deliver, the price grid, line and
// invoice figures, conversions numbered inside their own unit of work, and
// deletions that leave nothing half done.
#include "stock_fixture.h"

#include "datalayer/TDataModule1_p.h"
#include "datalayer/schema/DocumentKind.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"

#include <QProcess>
#include <QSet>
#include <QWidget>

using namespace tdv::db;

namespace {

// Fixture for the document rules: every message box the module raises is appended to boxes and
// answered with the member answer, so a test steers a dialog by changing answer before the call.
// Each test starts with BL and BR as the delivery and reception prefixes, a BL counter at 41, one
// depot D1, and articles A1 (sale price 9) and B2 (sale price 12), each with 30 in stock overall
// and in D1.
class DocumentRules : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // The lambda captures this, so it reads answer when the box is raised; a change to answer
        // after SetUp is what later boxes receive.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return answer;
        });
        // These are fixed here so the expected amounts in every test, all at two decimals, do not
        // depend on what an earlier test left in these globals.
        TauxArrondi = 0;
        DecimalCurrency = 2;
        // The whole table is emptied first, so the inserted row is the only codification row and
        // its prefixes are the only ones in play.
        sql(QStringLiteral("DELETE FROM Codification"));
        sql(QStringLiteral("INSERT INTO Codification (Code_bl, Code_bon_rec) VALUES ('BL', 'BR')"));
        // With the BL counter at 41, the first delivery note a conversion numbers is BL0042, and
        // after n conversions the counter reads 41 + n.
        sql(QStringLiteral("DELETE FROM compteur WHERE code_table = 'BL'"));
        sql(QStringLiteral(
            "INSERT INTO compteur (code_table, table_name, valeur) VALUES ('BL', 'livraison', 41)"));
        addDepot(QStringLiteral("D1"), QStringLiteral("Principal"));
        // The purchase price of 5 is what a delivery price of 4 falls below in the client test.
        // The sale prices 9 and 12 are what the price grid falls back to.
        addArticle({.id = 1, .code = QStringLiteral("A1"), .stock = 30, .puAchat = 5, .puVente = 9});
        addArticle({.id = 2, .code = QStringLiteral("B2"), .stock = 30, .puAchat = 5, .puVente = 12});
        // The depot stock is set to the same 30 as the article stock, so a quantity above 30
        // passes the stock limit in both places.
        setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 30);
        setDepotStock(2, QStringLiteral("D1"), QStringLiteral("B2"), 30);
    }
    void TearDown() override
    {
        // The hooks are static on TDataModule1 and outlive the module, so they are emptied here to
        // keep one test's interception out of the next.
        TDataModule1::documentStepHook() = {};
        TDataModule1::reapproHook() = {};
        TDataModule1::messageDlgCaptionsHook() = {};
        StockTest::TearDown();
    }
    TDataModule1 &m() { return *module; }

    // Adds only the order header; the lines are added separately with addOrderLine.
    void addOrder(const QString &num, const QString &client, const QDate &date)
    {
        sql(QStringLiteral(
                "INSERT INTO Commande_Client (Num_Commande, Code_client, Date_Commande) VALUES (?, ?, ?)"),
            {num, client, date});
    }
    // Every order line goes to depot D1, the only depot the fixture stocks.
    void addOrderLine(int line, const QString &num, const QString &article, double qty, double delivered,
                      double pu, double discount)
    {
        sql(QStringLiteral(
                "INSERT INTO Detail_Commande (num_ligne, Num_commande, Code_article, Qte_commande, "
                "Qte_livre, Pu, Taux_remise, code_depot) VALUES (?, ?, ?, ?, ?, ?, ?, 'D1')"),
            {line, num, article, qty, delivered, pu, discount});
    }
    // Every invoice is for client CL1; its totals stay empty unless a test sets them.
    void addInvoice(int id, const QString &num, const QDate &date)
    {
        sql(QStringLiteral(
                "INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client) VALUES (?, ?, ?, "
                "'CL1')"),
            {id, num, date});
    }
    // Every invoice line has a price of 10 and no discount, so its net is quantity x 10; for
    // example, 2 x 10 = 20 gives the 3.8 of VAT at 19 % checked later.
    void addInvoiceLine(int line, int invoice, const QString &article, double qty)
    {
        sql(QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande, Pu, "
                           "Taux_remise) VALUES (?, ?, ?, ?, 10, 0)"),
            {line, invoice, article, qty});
    }
    // A stock movement carrying the line's id, piece number and date is what the module takes as
    // the line already posted to stock. Num_Mvt is the line number padded to six digits; for
    // example, 7 becomes 000007, so two lines never share it.
    void markPosted(int line, const QString &article, const QString &piece, const QDate &date)
    {
        sql(QStringLiteral("INSERT INTO Mvt_Stk (Num_Mvt, Code_Article, ligne_id, num_piece, Date_Piece, "
                           "Quantite) VALUES (?, ?, ?, ?, ?, 1)"),
            {QStringLiteral("%1").arg(line, 6, 10, QLatin1Char('0')), article, line, piece, date});
    }
    void addSupplierOrder(const QString &id, const QString &num, const QDate &date,
                          const QString &idFacture = {})
    {
        sql(QStringLiteral("INSERT INTO Commande_Four (Id_Commande, Num_Commande, Date_Commande, Code_Four, "
                           "Id_Facture) VALUES (?, ?, ?, 'F1', ?)"),
            {id, num, date, idFacture.isEmpty() ? QVariant() : QVariant(idFacture)});
    }
    void addSupplierOrderLine(int line, const QString &id, const QString &article, double qty,
                              double received, double pu, double discount, double tax = 17)
    {
        sql(QStringLiteral("INSERT INTO Detail_Cde_Four (num_ligne, Id_Commande, Code_article, Qte_commande, "
                           "Qte_recu, Pu, Taux_remise, taux_tva) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {line, id, article, qty, received, pu, discount, tax});
    }

    // Every row of the tables the conversions and deletions write, as text.
    QStringList snapshot()
    {
        // These are all the tables the conversions and deletions can write, including the counters
        // and the other-taxes tables, so that any stray write or any consumed number shows up as a
        // difference.
        static const char *tables[] = {
            "Livraison",       "Detail_Livraison", "Commande_Client",     "Detail_Commande",
            "Facture",         "facture_ligne",    "Proforma_Client",     "Avoir",
            "Detail_avoir",    "Reception",        "Detail_Reception",    "Commande_Four",
            "Detail_Cde_Four", "Facture_Achat",    "facture_ligne_achat", "compteur",
            "encours_stock",   "commandecli_taxe", "facturecli_taxe"};
        QStringList out;
        for (const char *t : tables)
            for (const QVariantList &row :
                 db().rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(t)))) {
                QStringList cells;
                for (const QVariant &v : row)
                    cells << v.toString();
                // Each row becomes "Table:cell|cell|…", so a difference names its table.
                out << QLatin1String(t) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        return out;
    }
    // Only a SilentAbort counts as refused. Any other exception is not caught here and fails the
    // test.
    bool aborted(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const tdv::SilentAbort &) {
            return true;
        }
        return false;
    }
    // Returns an empty string when no box has been raised.
    QString lastBox() const { return boxes.isEmpty() ? QString() : boxes.last().text; }

    // By default every dialog is answered mrOk.
    int answer = tdv::ui::mrOk;
    const QDate kDate{2024, 6, 1};
};

TEST_F(DocumentRules, PriceGridGivesTheFirstRangeHoldingTheQuantity)
{
    sql(QStringLiteral("UPDATE Article SET Enable_Tarif = ? WHERE Code_article = 'A1'"), {true});
    sql(QStringLiteral(
        "INSERT INTO Tarif (Num_Ligne, Code_article, Qte_Min, Qte_Max, Valeur) VALUES (1, 'A1', 10, 49, "
        "8), (2, 'A1', 50, 99, 7.5), (3, 'B2', 1, 99, 1)"));
    // The grid for A1 covers 10 to 49 and 50 to 99. The rows below check both bounds: 49 still
    // gives 8, while 50 gives 7.5. A quantity outside every range, 5 or 100, falls back to the
    // sale price 9. B2 has a range but its grid is off, so it gets its sale price 12. An unknown
    // article gets 0.
    const struct {
        const char *article;
        double qty;
        double price;
    } cases[] = {{"A1", 20, 8.0},  {"A1", 49, 8.0}, {"A1", 50, 7.5},
                 {"A1", 100, 9.0}, {"A1", 5, 9.0},  {"B2", 20, 12.0}, // grid off for B2
                 {"ZZ", 20, 0.0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(m().GetArticlePuVente(QString::fromLatin1(c.article), c.qty).toDouble(), c.price)
            << c.article << " x " << c.qty;
}

TEST_F(DocumentRules, OrderLineQuantityRules)
{
    // Stock is validated at order time and alerts are on, which enables the quantity and stock
    // checks below.
    ValidationStockVente = QStringLiteral("COMMANDE");
    AlerteStock = true;
    sql(QStringLiteral("UPDATE Article SET Enable_Tarif = ? WHERE Code_article = 'A1'"), {true});
    sql(QStringLiteral(
        "INSERT INTO Tarif (Num_Ligne, Code_article, Qte_Min, Qte_Max, Valeur) VALUES (1, 'A1', 10, 49, "
        "8), (2, 'A1', 50, 99, 7.5)"));
    TDataModule1::SalesLineQuantity line{.TypePiece = QStringLiteral("CC"),
                                         .NumLigne = 7,
                                         .NumPiece = QStringLiteral("CC0001"),
                                         .DatePiece = kDate,
                                         .CodeArticle = QStringLiteral("A1")};
    auto with = [&](double q) {
        auto l = line;
        l.Quantite = q;
        return l;
    };
    // A fractional quantity is refused with a box captioned Quantité.
    EXPECT_TRUE(aborted([&] { m().CheckSalesLineQuantity(with(0.5)); }));
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Quantité"));
    // A zero quantity is refused with a box whose text starts with "Valeur incorrecte !".
    EXPECT_TRUE(aborted([&] { m().CheckSalesLineQuantity(with(0)); }));
    EXPECT_TRUE(lastBox().startsWith(QStringLiteral("Valeur incorrecte !")));
    // An accepted quantity returns the grid price for it: 20 and 25 both fall in the range from 10
    // to 49, so both give 8.
    EXPECT_DOUBLE_EQ(m().CheckSalesLineQuantity(with(20))->toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(m().CheckSalesLineQuantity(with(25))->toDouble(), 8.0);

    // Beyond the available stock: the three-choice dialog; the restock asks
    // for what is missing.
    QStringList captions;
    // This local answer shadows the fixture's member. The three-choice dialog goes through the
    // captions hook, which returns this local value instead of the member.
    int answer = tdv::ui::mrNo;
    TDataModule1::messageDlgCaptionsHook() = [&](const QString &, const QStringList &c) {
        captions = c;
        return answer;
    };
    double toMove = 0;
    // Records the quantity the restock is asked for, so the test can check it is the shortfall.
    TDataModule1::reapproHook() = [&](const QString &, const QString &, const QString &, double q, double) {
        toMove = q;
    };
    // 50 is above the 30 in stock. Answering mrNo takes the restock, asked for 50 - 30 = 20, and
    // the line still gets the grid price 7.5 for 50.
    EXPECT_DOUBLE_EQ(m().CheckSalesLineQuantity(with(50))->toDouble(), 7.5);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Continuer"), QStringLiteral("Réappro."),
                                     QStringLiteral("Annuler")}));
    EXPECT_DOUBLE_EQ(toMove, 20);
    // mrCancel on the same dialog refuses the quantity.
    answer = tdv::ui::mrCancel;
    EXPECT_TRUE(aborted([&] { m().CheckSalesLineQuantity(with(50)); }));

    // Alerts off: accepted as typed, price unchanged; a posted line is
    // still refused.
    AlerteStock = false;
    // With alerts off, even 0.5 passes and no price is returned, so the caller keeps its own
    // price.
    EXPECT_FALSE(m().CheckSalesLineQuantity(with(0.5)).has_value());
    markPosted(7, QStringLiteral("A1"), QStringLiteral("CC0001"), kDate);
    EXPECT_TRUE(aborted([&] { m().CheckSalesLineQuantity(with(3)); }));
    EXPECT_TRUE(lastBox().contains(QStringLiteral("Le stock est déjà mouvementer.")));
}

TEST_F(DocumentRules, DeliveredQuantityNeverExceedsWhatRemains)
{
    // Stock is validated at delivery here, which makes the delivered quantity the one that is
    // checked.
    ValidationStockVente = QStringLiteral("LIVRAISON");
    addOrder(QStringLiteral("CC0001"), QStringLiteral("CL1"), kDate);
    // The order line has 10 ordered and 6 already delivered, so 4 remain to deliver.
    addOrderLine(1, QStringLiteral("CC0001"), QStringLiteral("A1"), 10, 6, 10, 0);
    TDataModule1::DeliveredQuantity line{.NumPiece = QStringLiteral("BL0001"),
                                         .DatePiece = kDate,
                                         .CodeArticle = QStringLiteral("A1"),
                                         .NumCommande = QStringLiteral("CC0001")};
    // 5 is one more than the 4 remaining, so it is refused with the remaining-quantity message; 4
    // exactly passes.
    line.Quantite = 5;
    EXPECT_TRUE(aborted([&] { m().CheckDeliveredQuantity(line); }));
    EXPECT_EQ(lastBox(), QStringLiteral("La quantité saisie excède le reste à livrer"));
    line.Quantite = 4;
    EXPECT_FALSE(aborted([&] { m().CheckDeliveredQuantity(line); }));
    // Editing a line that carried 3 of the 6: up to 7 is allowed.
    line.QuantiteAvant = 3;
    line.Quantite = 7;
    EXPECT_FALSE(aborted([&] { m().CheckDeliveredQuantity(line); }));
    line.Quantite = 8;
    EXPECT_TRUE(aborted([&] { m().CheckDeliveredQuantity(line); }));

    // Receptions the same way, by the supplier order's identifier.
    addSupplierOrder(QStringLiteral("00000001"), QStringLiteral("CF0001"), kDate);
    // The supplier line has 10 ordered and 6 received, so the reception limit is also 4. The order
    // is found by its identifier, not its number.
    addSupplierOrderLine(1, QStringLiteral("00000001"), QStringLiteral("A1"), 10, 6, 10, 0);
    TDataModule1::DeliveredQuantity rec{
        .CodeArticle = QStringLiteral("A1"), .Quantite = 5, .NumCommande = QStringLiteral("00000001")};
    EXPECT_TRUE(aborted([&] { m().CheckReceivedQuantity(rec); }));
    rec.Quantite = 4;
    EXPECT_FALSE(aborted([&] { m().CheckReceivedQuantity(rec); }));
}

TEST_F(DocumentRules, InvoiceFreightCountsWithItsTaxAtAnyRate)
{
    // The freight of 10 gets its own rate. At 19 % it becomes 11.90 and the total is 100 + 19 +
    // 11.90 = 130.90. At 0 % it stays 10 and the total is 129, so a zero rate still counts the
    // freight.
    const struct {
        double rate;
        double freightTtc;
        double totalTtc;
    } cases[] = {{19, 11.90, 100 + 19 + 11.90}, {0, 10.00, 100 + 19 + 10}};
    for (const auto &c : cases) {
        TDataModule1::InvoiceFigures f;
        f.totalHt = Currency::fromDouble(100);
        f.totalTva = Currency::fromDouble(19);
        f.fraisPort = Currency::fromDouble(10);
        f.tvaFraisPort = c.rate;
        TDataModule1::ComputeInvoiceFigures(f);
        EXPECT_DOUBLE_EQ(f.fraisPortTtc.toDouble(), c.freightTtc) << c.rate;
        EXPECT_DOUBLE_EQ(f.totalTtc.toDouble(), c.totalTtc) << c.rate;
    }

    // Settlement status from the settled payments.
    addInvoice(1, QStringLiteral("FC0001"), kDate);
    // With the freight at 0 %, the invoice totals 100 + 19 + 10 = 129. Each payment of 64.5 is
    // half of that, so one payment is partial and two settle it.
    sql(QStringLiteral(
        "UPDATE Facture SET Total_ht = 100, Total_tva = 19, frais_port = 10, tva_frais_port = 0"));
    EXPECT_EQ(m().StatusReglementFacture(1), QStringLiteral("Non"));
    sql(QStringLiteral("INSERT INTO Reglement_Client (id_fact, Montant_Reg, Regler) VALUES (1, 64.5, ?)"),
        {true});
    EXPECT_EQ(m().StatusReglementFacture(1), QStringLiteral("Partiellement"));
    sql(QStringLiteral("INSERT INTO Reglement_Client (id_fact, Montant_Reg, Regler) VALUES (1, 64.5, ?)"),
        {true});
    EXPECT_EQ(m().StatusReglementFacture(1), QStringLiteral("Oui"));
}

TEST_F(DocumentRules, OrderToDeliveryNoteDeliversWhatRemainsAtTheDiscountedPrice)
{
    addOrder(QStringLiteral("CC0001"), QStringLiteral("CL1"), kDate);
    addOrderLine(1, QStringLiteral("CC0001"), QStringLiteral("A1"), 4, 0, 25, 10);
    addOrderLine(2, QStringLiteral("CC0001"), QStringLiteral("B2"), 10, 6, 12.5, 12.5);
    QString number;
    number = m().TransfertCommandeVersLivraison(QStringLiteral("CC0001"));
    // The number is the BL prefix followed by the counter, moved from 41 to 42 and padded to four
    // digits. The counter is stored at its new value.
    EXPECT_EQ(number, QStringLiteral("BL0042"));
    EXPECT_EQ(value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'BL'")).toInt(), 42);
    const auto lines = db().rows(QStringLiteral("SELECT Code_article, Qte_livree, Pu, Num_livraison FROM "
                                                "Detail_Livraison ORDER BY num_ligne"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].value(1).toDouble(), 4);
    EXPECT_DOUBLE_EQ(lines[0].value(2).toDouble(), 22.50);
    EXPECT_DOUBLE_EQ(lines[1].value(1).toDouble(), 4);     // 10 ordered, 6 delivered before
    // The discount is applied at its exact rate before rounding: 12.5 x 12.5 % = 1.5625, so 12.5 -
    // 1.5625 = 10.9375, which rounds to 10.94.
    EXPECT_DOUBLE_EQ(lines[1].value(2).toDouble(), 10.94); // 12.5 % exactly: 12.50 - 1.5625
    // The order keeps the delivery note's number and is marked delivered.
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Livraison FROM Commande_Client")).toString(), number);
    EXPECT_TRUE(value(QStringLiteral("SELECT Livrer FROM Commande_Client")).toBool());

    // Everything delivered: a second conversion is refused, nothing written.
    const QStringList before = snapshot();
    // The snapshot includes the counter, so the refusal must not consume a number.
    EXPECT_TRUE(aborted([&] { number = m().TransfertCommandeVersLivraison(QStringLiteral("CC0001")); }));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(DocumentRules, DeletionsRefusePostedLinesAndFreeTheirOrigins)
{
    addInvoice(1, QStringLiteral("FC0001"), kDate);
    addInvoiceLine(1, 1, QStringLiteral("A1"), 2);
    addInvoiceLine(2, 1, QStringLiteral("B2"), 2);
    markPosted(2, QStringLiteral("B2"), QStringLiteral("FC0001"), kDate);
    const QStringList before = snapshot();
    EXPECT_TRUE(aborted([&] { m().DeleteFacture({}, 1); }));
    EXPECT_TRUE(lastBox().startsWith(QStringLiteral("Impossible de supprimer la pièce.")));
    EXPECT_EQ(snapshot(), before);

    addOrder(QStringLiteral("CC0001"), QStringLiteral("CL1"), kDate);
    addOrderLine(5, QStringLiteral("CC0001"), QStringLiteral("A1"), 1, 0, 1, 0);
    // Only the first proforma points at CC0001; the second points at another order and must be
    // left as it is.
    sql(QStringLiteral(
            "INSERT INTO Proforma_Client (Id_Proforma, NUM_PROFORMA, Num_Commande, Note, Transferee) "
            "VALUES ('00000001', 'PC0001', 'CC0001', 'vers CC0001', ?), ('00000002', 'PC0002', 'CC0009', "
            "'autre', ?)"),
        {true, true});
    // Deleting the order removes its header and lines. The proforma that pointed at it loses its
    // order number and its transferred flag, so it can be converted again.
    m().DeleteCommandeClient(QStringLiteral("CC0001"), 0);
    EXPECT_EQ(count("Commande_Client"), 0);
    EXPECT_EQ(count("Detail_Commande"), 0);
    const auto pf = db().rows(
        QStringLiteral("SELECT Num_Commande, Transferee FROM Proforma_Client ORDER BY Id_Proforma"));
    EXPECT_TRUE(pf[0].value(0).toString().isEmpty());
    EXPECT_FALSE(pf[0].value(1).toBool());
    EXPECT_EQ(pf[1].value(0).toString(), QStringLiteral("CC0009"));
}

// Every conversion and deletion, stopped by an engine error after each of
// its writes in turn, leaves every table as it was and reports the error.
TEST_F(DocumentRules, AFailureHalfwayLeavesEveryTableAsItWas)
{
    // The data gives each of the eight operations below something to convert or delete: a client
    // order with two lines, a proforma linked to it, an invoice with a credit note, and a supplier
    // order linked to a supplier invoice with two lines.
    addOrder(QStringLiteral("CC0001"), QStringLiteral("CL1"), kDate);
    addOrderLine(1, QStringLiteral("CC0001"), QStringLiteral("A1"), 4, 0, 25, 10);
    addOrderLine(2, QStringLiteral("CC0001"), QStringLiteral("B2"), 3, 0, 10, 0);
    sql(QStringLiteral(
            "INSERT INTO Proforma_Client (Id_Proforma, Num_Commande, Transferee) VALUES ('00000001', "
            "'CC0001', ?)"),
        {true});
    addInvoice(1, QStringLiteral("FC0001"), kDate);
    addInvoiceLine(3, 1, QStringLiteral("A1"), 2);
    addInvoiceLine(4, 1, QStringLiteral("B2"), 2);
    sql(QStringLiteral("INSERT INTO Avoir (Num_Ligne, Num_Avoir) VALUES (1, 'AV0001')"));
    sql(QStringLiteral("INSERT INTO Detail_avoir (Num_Ligne, ID_AVOIR, Code_article) VALUES (1, 1, 'A1')"));
    sql(QStringLiteral("UPDATE Facture SET Num_Avoir = 'AV0001', Transf_avoir = ?"), {true});
    addSupplierOrder(QStringLiteral("00000001"), QStringLiteral("CF0001"), kDate, QStringLiteral("00000001"));
    addSupplierOrderLine(1, QStringLiteral("00000001"), QStringLiteral("A1"), 5, 0, 10, 0);
    addSupplierOrderLine(2, QStringLiteral("00000001"), QStringLiteral("B2"), 5, 0, 10, 0);
    sql(QStringLiteral(
            "INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Date_fact, Code_four) VALUES ('00000001', "
            "'FF0001', ?, 'F1')"),
        {kDate});
    sql(QStringLiteral(
        "INSERT INTO facture_ligne_achat (num_ligne, Id_Facture, Code_article, Qte_commande, Pu) "
        "VALUES (1, '00000001', 'A1', 2, 10), (2, '00000001', 'B2', 3, 10)"));

    QString out;
    // Each operation is run from the same starting data, because every attempt is rolled back
    // before the next one.
    const std::vector<std::pair<const char *, std::function<void()>>> operations = {
        {"order to delivery", [&] { out = m().TransfertCommandeVersLivraison(QStringLiteral("CC0001")); }},
        {"invoice to delivery", [&] { out = m().TransfertFactureVersLivraison(1); }},
        {"delete order", [&] { m().DeleteCommandeClient(QStringLiteral("CC0001"), 1); }},
        {"delete invoice", [&] { m().DeleteFacture({}, 1); }},
        {"delete credit note", [&] { m().DeleteAvoir(1, 1, {}); }},
        {"supplier order to reception",
         [&] { out = m().TransfertCommandeVersReception(QStringLiteral("00000001")); }},
        {"supplier invoice to reception",
         [&] { out = m().TransfertFactureAchatVersReception(QStringLiteral("00000001")); }},
        {"delete supplier invoice", [&] { m().DeleteFactureAchat({}, QStringLiteral("00000001")); }},
    };
    const QStringList before = snapshot();
    for (const auto &[name, run] : operations) {
        // failAt counts up from 1. When it is larger than the operation's number of writes, the
        // hook never throws, the run completes, and the loop ends.
        for (int failAt = 1;; ++failAt) {
            // Each attempt runs inside a transaction of the test's that is
            // never committed, so the complete run is undone as well.
            Transaction attempt(db());
            // steps restarts at zero for each attempt, so the hook throws on exactly the failAt-th
            // write of this run.
            int steps = 0;
            TDataModule1::documentStepHook() = [&](const QString &) {
                if (++steps == failAt)
                    throw EngineError(ErrorCode::General, QStringLiteral("disque plein"));
            };
            boxes.clear();
            // A completed run must have written at least once, so it was not completed on the
            // first attempt. It must also have changed the tables, which shows the snapshot covers
            // what it writes.
            if (!aborted(run)) {
                EXPECT_GT(failAt, 1) << name << " wrote nothing";
                EXPECT_NE(snapshot(), before) << name;
                break;
            }
            // An aborted run leaves the tables as they were, and the last box starts with the
            // engine error's text.
            EXPECT_EQ(snapshot(), before) << name << ", failing at write " << failAt;
            ASSERT_FALSE(boxes.isEmpty()) << name;
            EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("disque plein"))) << name;
        }
        // attempt has gone out of scope without a commit, so even the completed run is undone, and
        // the next operation starts from the same data.
        EXPECT_EQ(snapshot(), before) << name;
    }
}

TEST_F(DocumentRules, SupplierOrderLineAndTotals)
{
    // The figures are unrounded: 10 x 12.50 = 125 gross, 5 % gives a discount of 6.25, the net is
    // 118.75, 17 % of that is 20.1875 in tax, and the total is 138.9375.
    const auto a = TDataModule1::SupplierOrderLineAmounts(10, Currency::fromDouble(12.5), 5, 17);
    EXPECT_DOUBLE_EQ(a.gross.toDouble(), 125);
    EXPECT_DOUBLE_EQ(a.discount.toDouble(), 6.25);
    EXPECT_DOUBLE_EQ(a.net.toDouble(), 118.75);
    EXPECT_DOUBLE_EQ(a.tax.toDouble(), 20.1875);
    EXPECT_DOUBLE_EQ(a.total.toDouble(), 138.9375);

    addSupplierOrder(QStringLiteral("00000001"), QStringLiteral("CF0001"), kDate);
    addSupplierOrderLine(1, QStringLiteral("00000001"), QStringLiteral("A1"), 10, 0, 12.5, 5);
    // The second line has 1 x 100 at 12.5 % discount and no tax. Its discount is therefore 12.50
    // and it adds nothing to the VAT.
    addSupplierOrderLine(2, QStringLiteral("00000001"), QStringLiteral("B2"), 1, 0, 100, 12.5, 0);
    m().RecalculerCommandeFour(QStringLiteral("00000001"));
    const auto row =
        db().rows(QStringLiteral("SELECT total_ht, Montant_Remise, total_tva FROM Commande_Four")).front();
    // total_ht is the gross sum before discounts: 125 + 100 = 225. total_tva is the single line's
    // 20.1875, rounded once at the total to 20.19.
    EXPECT_DOUBLE_EQ(row.value(0).toDouble(), 225.00);
    EXPECT_DOUBLE_EQ(row.value(1).toDouble(), 18.75); // 6.25 + 12.50: the rate is never rounded
    EXPECT_DOUBLE_EQ(row.value(2).toDouble(), 20.19);
}

TEST_F(DocumentRules, SupplierInvoiceTotalsCountTheFreightAtAnyRate)
{
    const struct {
        double rate;
        double totalTtc, net;
    } cases[] = {{17, 128.70, 79.70}, {0, 125.30, 76.30}};
    for (const auto &c : cases) {
        TDataModule1::SupplierInvoiceFigures f;
        f.totalHt = Currency::fromDouble(100);
        f.remise = Currency::fromDouble(10);
        f.totalTva = Currency::fromDouble(15.30);
        f.fraisPort = Currency::fromDouble(20);
        f.tvaFraisPort = c.rate;
        f.timbre = Currency::fromDouble(1);
        f.acompte = Currency::fromDouble(50);
        TDataModule1::ComputeSupplierInvoiceFigures(f);
        EXPECT_DOUBLE_EQ(f.totalTtc.toDouble(), c.totalTtc) << c.rate;
        EXPECT_DOUBLE_EQ(f.netAPayer.toDouble(), c.net) << c.rate;
    }
}

TEST_F(DocumentRules, SupplierOrderToReceptionTakesTheNextCodeAndWhatRemains)
{
    const QDate today = QDate::currentDate();
    // BR0041 is dated this year and BR0090 last year. Only the current year's codes can collide
    // with this year's counter.
    sql(QStringLiteral(
            "INSERT INTO Reception (Id_Reception, Code_Reception, Date_Reception) VALUES ('00000007', "
            "'BR0041', ?), ('00000008', 'BR0090', ?)"),
        {today, today.addYears(-1)});
    // The reception counter, as the reception card numbers: BR0041 is used
    // this year and is skipped.
    sql(QStringLiteral("DELETE FROM compteur WHERE code_table = 'BR'"));
    sql(QStringLiteral(
        "INSERT INTO compteur (table_name, code_table, valeur) VALUES ('reception', 'BR', 40)"));
    addSupplierOrder(QStringLiteral("00000001"), QStringLiteral("CF0001"), kDate);
    addSupplierOrderLine(1, QStringLiteral("00000001"), QStringLiteral("A1"), 3, 0, 100, 10);
    addSupplierOrderLine(2, QStringLiteral("00000001"), QStringLiteral("B2"), 10, 4, 100, 12.5);
    // The counter moves from 40 to 41, finds BR0041 taken, and moves on to 42. The code is BR0042
    // and the counter is stored at 42.
    const QString code = m().TransfertCommandeVersReception(QStringLiteral("00000001"));
    EXPECT_EQ(code, QStringLiteral("BR0042"));
    EXPECT_EQ(value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'BR'")).toInt(), 42);
    // Each reception line takes what remains at the discounted price. A1 gets 3 at 100 - 10 % =
    // 90.00. B2 gets 10 - 4 = 6 at 100 - 12.5 % = 87.50. The line names the order by its number,
    // CF0001, not by its identifier.
    const auto lines =
        db().rows(QStringLiteral("SELECT Qte_recu, Pu, Num_commande FROM Detail_Reception WHERE "
                                 "code_reception = 'BR0042' ORDER BY num_ligne"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].value(0).toDouble(), 3);
    EXPECT_DOUBLE_EQ(lines[0].value(1).toDouble(), 90.00);
    EXPECT_DOUBLE_EQ(lines[1].value(0).toDouble(), 6);
    EXPECT_DOUBLE_EQ(lines[1].value(1).toDouble(), 87.50);
    EXPECT_EQ(lines[0].value(2).toString(), QStringLiteral("CF0001"));
    EXPECT_TRUE(value(QStringLiteral("SELECT Livrer FROM Commande_Four")).toBool());

    // The code follows the highest one stored in the given year. Two years back there is none, and
    // with no prefix the code is 000001. Last year's BR0090 gives BR0091.
    EXPECT_EQ(m().GetNextReceptionCode(today.year() - 2, QString()), QStringLiteral("000001"));
    EXPECT_EQ(m().GetNextReceptionCode(today.year() - 1, QStringLiteral("BR")), QStringLiteral("BR0091"));
}

TEST_F(DocumentRules, DeletingASupplierInvoiceTakesOnlyItsOwnOrder)
{
    // Two orders share a number across years; only the invoice's own goes.
    addSupplierOrder(QStringLiteral("00000001"), QStringLiteral("CF0001"), QDate(2023, 3, 1));
    addSupplierOrderLine(1, QStringLiteral("00000001"), QStringLiteral("A1"), 5, 0, 10, 0);
    // Only the second CF0001 is linked to invoice 00000009, through Id_Facture.
    addSupplierOrder(QStringLiteral("00000002"), QStringLiteral("CF0001"), kDate, QStringLiteral("00000009"));
    addSupplierOrderLine(2, QStringLiteral("00000002"), QStringLiteral("B2"), 5, 0, 10, 0);
    sql(QStringLiteral(
            "INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Date_fact) VALUES ('00000009', 'FF0001', ?)"),
        {kDate});
    sql(QStringLiteral(
        "INSERT INTO facture_ligne_achat (num_ligne, Id_Facture, Code_article, Qte_commande) VALUES "
        "(1, '00000009', 'B2', 5)"));
    // Both the number and the invoice are given, yet only the order linked to the invoice and its
    // lines go. The earlier CF0001 and its line are kept.
    m().DeleteFactureAchat(QStringLiteral("CF0001"), QStringLiteral("00000009"));
    EXPECT_EQ(count("Facture_Achat"), 0);
    EXPECT_EQ(count("facture_ligne_achat"), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT Id_Commande FROM Commande_Four")).toString(),
              QStringLiteral("00000001"));
    EXPECT_EQ(value(QStringLiteral("SELECT Id_Commande FROM Detail_Cde_Four")).toString(),
              QStringLiteral("00000001"));
}

TEST_F(DocumentRules, LandedCostCharges)
{
    // The charges live in the common database that Session1 opens by name, not in the company
    // database that sql() writes to.
    Database &common = *m().Session1.openDatabase(QStringLiteral("quelsor"));
    common.exec(
        QStringLiteral(
            "INSERT INTO charge (Charge_id, Soumis_tva, Taux_tva, Repartir_charge) VALUES (901, ?, 19, "
            "'Poids'), (902, ?, 0, 'Volume')"),
        {true, false});
    EXPECT_TRUE(m().IsChargeHasTva(901));
    EXPECT_FALSE(m().IsChargeHasTva(902));
    // An unknown charge 903 reads as having no VAT rather than failing.
    EXPECT_FALSE(m().IsChargeHasTva(903));
    EXPECT_DOUBLE_EQ(m().GetTauxTvaCharge(901), 19);
    EXPECT_EQ(m().GetTypeRepartitionCharge(902), QStringLiteral("Volume"));

    sql(QStringLiteral(
        "INSERT INTO charge_piece (ligne_id, charge_id, piece_id, article_id, code_piece, type_charge) "
        "VALUES (1, 1, '00000001', 1, 'FF', 'L')"));
    // Only the call that matches the stored row's numbers, piece, code and type L finds it. A
    // different number or a different type, G or X, does not.
    EXPECT_TRUE(
        m().ChargePieceExists(1, 1, QStringLiteral("00000001"), QStringLiteral("FF"), QStringLiteral("L")));
    EXPECT_FALSE(
        m().ChargePieceExists(1, 2, QStringLiteral("00000001"), QStringLiteral("FF"), QStringLiteral("L")));
    EXPECT_FALSE(
        m().ChargePieceExists(1, 2, QStringLiteral("00000001"), QStringLiteral("FF"), QStringLiteral("G")));
    EXPECT_FALSE(
        m().ChargePieceExists(1, 1, QStringLiteral("00000001"), QStringLiteral("FF"), QStringLiteral("X")));

    sql(QStringLiteral(
        "INSERT INTO article_charge (ligne_id, charge_id, article_id) VALUES (1, 1, 1), (2, 1, 2)"));
    // This call is refused and leaves both rows. The call that names 2 removes only the row of
    // article 2.
    EXPECT_TRUE(aborted([&] { m().DeleteChargeFromTableArticle(1, 1, 0); }));
    EXPECT_EQ(count("article_charge"), 2);
    m().DeleteChargeFromTableArticle(1, 2, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT article_id FROM article_charge")).toInt(), 1);
}

} // namespace

namespace {

TEST_F(DocumentRules, TwoProcessesConvertingAtOnceGetDistinctNumbersAndIdentifiers)
{
    // Each of the two workers converts 15 orders, and all 30 share the BL counter.
    constexpr int kEach = 15;
    for (int i = 1; i <= 2 * kEach; ++i) {
        const QString order = QStringLiteral("CC%1").arg(i, 4, 10, QLatin1Char('0'));
        addOrder(order, QStringLiteral("CL1"), kDate);
        // Each order has one line, numbered by its order's index, alternating between A1 and B2.
        addOrderLine(i, order, i % 2 ? QStringLiteral("A1") : QStringLiteral("B2"), 2, 0, 10, 0);
    }
    const QString goFile = folder->root() + QStringLiteral("/go");
    QProcess workers[2];
    for (int w = 0; w < 2; ++w) {
        workers[w].setProgram(QStringLiteral(CONVERSION_WORKER_PATH));
        // The arguments are the data folders, the first order index (1 or 16), the count, and the
        // path of the start file.
        workers[w].setArguments({folder->root(), folder->companyPath(), QString::number(1 + w * kEach),
                                 QString::number(kEach), goFile});
        workers[w].start();
    }
    for (QProcess &p : workers) {
        // Waits up to 60 s for each worker's first line, and on a timeout reports what the worker
        // wrote to stderr. Each worker then answers ready.
        while (!p.canReadLine())
            ASSERT_TRUE(p.waitForReadyRead(60000)) << QString::fromUtf8(p.readAllStandardError());
        ASSERT_EQ(p.readLine().trimmed(), QByteArray("ready"));
    }
    // Creating the start file is the signal for both workers to begin converting at once.
    QFile go(goFile);
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();

    QSet<QString> numbers, ids;
    for (QProcess &p : workers) {
        // Each output line is a delivery number and an identifier, separated by a space.
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << QString::fromUtf8(p.readAllStandardError());
        for (const QString &line :
             QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList w = line.trimmed().split(QLatin1Char(' '));
            ASSERT_EQ(w.size(), 2) << line.toStdString();
            numbers.insert(w[0]);
            ids.insert(w[1]);
        }
    }
    // 30 distinct numbers and identifiers, 30 headers, 30 lines with distinct line numbers, and a
    // counter at exactly 41 + 30 = 71 show that no number was issued twice or skipped. BL0042 and
    // BL0071 are the first and last.
    EXPECT_EQ(numbers.size(), 2 * kEach);
    EXPECT_EQ(ids.size(), 2 * kEach);
    EXPECT_EQ(count("Livraison"), 2 * kEach);
    EXPECT_EQ(count("Detail_Livraison"), 2 * kEach);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(DISTINCT num_ligne) FROM Detail_Livraison")).toInt(),
              2 * kEach);
    EXPECT_EQ(value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'BL'")).toInt(),
              41 + 2 * kEach);
    EXPECT_TRUE(numbers.contains(QStringLiteral("BL0042")));
    EXPECT_TRUE(numbers.contains(QStringLiteral("BL%1").arg(41 + 2 * kEach, 4, 10, QLatin1Char('0'))));
}

} // namespace

namespace {

TEST_F(DocumentRules, LineDatasetsApplyTheRulesAsTheirFieldsChange)
{
    ValidationStockVente = QStringLiteral("COMMANDE");
    AlerteStock = true;
    sql(QStringLiteral("UPDATE Article SET Enable_Tarif = ? WHERE Code_article = 'A1'"), {true});
    sql(QStringLiteral(
        "INSERT INTO Tarif (Num_Ligne, Code_article, Qte_Min, Qte_Max, Valeur) VALUES (1, 'A1', 10, 49, "
        "8)"));
    addOrder(QStringLiteral("CC0001"), QStringLiteral("CL1"), kDate);
    // The stored B2 line has 4 at 25 less 10 %, so 4 x 22.50 = 90, and 4 - 1 delivered = 3 remain.
    addOrderLine(1, QStringLiteral("CC0001"), QStringLiteral("B2"), 4, 1, 25, 10);
    m().Commande.open();
    m().detail_commande.open();
    EXPECT_DOUBLE_EQ(m().detail_commande.fieldByName(QStringLiteral("VmontantHt"))->asFloat(), 90);
    EXPECT_DOUBLE_EQ(m().detail_commande.fieldByName(QStringLiteral("VresteAlivre"))->asFloat(), 3);

    m().detail_commande.append();
    m().detail_commande.fieldByName(QStringLiteral("Code_article"))->setAsString(QStringLiteral("A1"));
    // Setting the quantity of a new A1 line to 20 fills its price from the grid: 8.
    m().detail_commande.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(20);
    EXPECT_DOUBLE_EQ(m().detail_commande.fieldByName(QStringLiteral("Pu"))->asFloat(), 8);
    // The refused 0.5 leaves the field at its previous 20.
    EXPECT_THROW(m().detail_commande.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(0.5),
                 tdv::SilentAbort);
    EXPECT_DOUBLE_EQ(m().detail_commande.fieldByName(QStringLiteral("Qte_commande"))->asFloat(), 20);
    m().detail_commande.cancel();

    addInvoice(1, QStringLiteral("FC0001"), kDate);
    // With the freight at 0 %, the calculated TTC is 100 + 19 + 10 = 129. No payment is recorded,
    // so the status is Non.
    sql(QStringLiteral(
        "UPDATE Facture SET Total_ht = 100, Total_tva = 19, frais_port = 10, tva_frais_port = 0"));
    m().Facture.open();
    EXPECT_DOUBLE_EQ(m().Facture.fieldByName(QStringLiteral("VtotalTtc"))->asFloat(), 129);
    EXPECT_EQ(m().Facture.fieldByName(QStringLiteral("vStatusReglement"))->asString(), QStringLiteral("Non"));
    EXPECT_TRUE(m().Facture.fieldByName(QStringLiteral("vNumeroPiece"))
                    ->asString()
                    .startsWith(QStringLiteral("FC0001")));
}

} // namespace

namespace {

TEST_F(DocumentRules, CreditNoteAndSupplierInvoiceFigures)
{
    // The discount is 10 % of the TTC of 119, which is 11.90. That leaves 119 - 11.90 = 107.10.
    sql(QStringLiteral(
        "INSERT INTO Avoir (Num_Ligne, Num_Avoir, Total_HT, Total_TVA, Taux_remise) VALUES (1, "
        "'AV0001', 100, 19, 10)"));
    m().avoir.open();
    EXPECT_DOUBLE_EQ(m().avoir.fieldByName(QStringLiteral("VtotalTtc"))->asFloat(), 119);
    EXPECT_DOUBLE_EQ(m().avoir.fieldByName(QStringLiteral("VmontantRemise"))->asFloat(), 11.90);
    EXPECT_DOUBLE_EQ(m().avoir.fieldByName(QStringLiteral("VtotalAvoir"))->asFloat(), 107.10);

    // Supplier invoice totals from its lines: 10 x 12.50 at 12.5 % and 17 %,
    // the discount at its exact rate.
    sql(QStringLiteral(
            "INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Date_fact, autre_frais) VALUES ('00000001', "
            "'FF0001', ?, 3)"),
        {kDate});
    // The second line and the tax of 7 belong to invoice 00000002, so the recalculation of
    // 00000001 must leave them out.
    sql(QStringLiteral(
        "INSERT INTO facture_ligne_achat (num_ligne, Id_Facture, Code_article, Qte_commande, Pu, "
        "Taux_remise, taux_tva) VALUES (1, '00000001', 'A1', 10, 12.5, 12.5, 17), (2, '00000002', "
        "'A1', 99, 99, 0, 0)"));
    // The table is created here from the company schema before any rows can be inserted into it.
    TableAdmin::createTable(db(), *tdv::data::companySchema().table(QStringLiteral("facturefour_taxe")));
    sql(QStringLiteral(
        "INSERT INTO facturefour_taxe (Num_Ligne, id_facture, montant) VALUES (1, '00000001', 2.5), (2, "
        "'00000002', 7)"));
    m().RecalculerFactureAchat({}, QStringLiteral("00000001"), {}, QStringLiteral("facture"));
    // Any box raised during the recalculation fails the test.
    for (const auto &b : boxes)
        ADD_FAILURE() << b.text.toStdString();
    const auto row = db().rows(QStringLiteral("SELECT Total_ht, Montant_remise, Total_tva, autre_frais, "
                                              "montant_autre_taxe FROM Facture_Achat"))
                         .front();
    // montant_autre_taxe is the sum of this invoice's rows in facturefour_taxe, 2.5 only.
    // autre_frais keeps the 3 it was stored with.
    EXPECT_DOUBLE_EQ(row.value(4).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(row.value(0).toDouble(), 125);
    EXPECT_DOUBLE_EQ(row.value(1).toDouble(), 15.63); // 15.625 rounded once
    EXPECT_DOUBLE_EQ(row.value(2).toDouble(), 18.59); // 109.375 x 17 % = 18.59375
    EXPECT_DOUBLE_EQ(row.value(3).toDouble(), 3);

    // The invoice number is changed in place on the row with the given identifier.
    m().UpdateNumFactureAchat(QStringLiteral("00000001"), QStringLiteral("FF0099"), QDate(2024, 7, 1));
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Fact FROM Facture_Achat")).toString(),
              QStringLiteral("FF0099"));
}

TEST_F(DocumentRules, ANewLineWaitsForTheCurrentOnesArticleAndQuantity)
{
    addOrder(QStringLiteral("CC0001"), QStringLiteral("CL1"), kDate);
    m().Commande.open();
    m().detail_commande.open();
    // The line stays open with an article and no quantity, which is what the next append checks.
    m().detail_commande.append(); // the first line of an empty order: allowed
    m().detail_commande.fieldByName(QStringLiteral("Code_article"))->setAsString(QStringLiteral("A1"));
    EXPECT_THROW(m().detail_commande.append(), tdv::SilentAbort);
    EXPECT_EQ(lastBox(), QStringLiteral("Code article et/ou qté manquant.\nVerifiez les lignes de détails."));
}

} // namespace

namespace {

TEST_F(DocumentRules, StockEntryAndExitDocumentsNumberThemselvesAndCheckTheirLines)
{
    sql(QStringLiteral("UPDATE Codification SET Code_bon_entree = 'BE', Code_Bon_Sortie = 'BS'"));
    sql(QStringLiteral(
        "INSERT INTO Entree_Stock (Id_EntreeStock, Num_requete) VALUES ('00000004', 'BE0004')"));
    sql(QStringLiteral("INSERT INTO Detail_Entree_Stock (num_ligne, Id_EntreeStock) VALUES (9, '00000004')"));
    m().EntreeStock.open();
    m().Detail_Entree_Stock.open();
    m().EntreeStock.append();
    // The new identifier is one past the highest stored: 00000005.
    EXPECT_EQ(m().EntreeStock.fieldByName(QStringLiteral("Id_EntreeStock"))->asString(),
              QStringLiteral("00000005"));
    // A free code after the prefix (never the one taken).
    const QString numRequete = m().EntreeStock.fieldByName(QStringLiteral("Num_requete"))->asString();
    EXPECT_TRUE(numRequete.startsWith(QStringLiteral("BE")) && numRequete != QStringLiteral("BE0004"))
        << numRequete.toStdString();
    m().EntreeStock.post();
    m().Detail_Entree_Stock.append();
    // The new line's number follows the highest stored, 9, giving 10. It takes the identifier of
    // the header just posted.
    EXPECT_EQ(m().Detail_Entree_Stock.fieldByName(QStringLiteral("num_ligne"))->asInteger(), 10);
    EXPECT_EQ(m().Detail_Entree_Stock.fieldByName(QStringLiteral("Id_EntreeStock"))->asString(),
              QStringLiteral("00000005"));
    m().Detail_Entree_Stock.fieldByName(QStringLiteral("Code_article"))->setAsString(QStringLiteral("A1"));
    m().Detail_Entree_Stock.fieldByName(QStringLiteral("Qte_entree"))->setAsFloat(4);
    m().Detail_Entree_Stock.fieldByName(QStringLiteral("Pu"))->setAsFloat(2.5);
    // A price of 0 is refused, and the price stays at 2.5.
    EXPECT_THROW(m().Detail_Entree_Stock.fieldByName(QStringLiteral("Pu"))->setAsFloat(0), tdv::SilentAbort);
    // 30 in stock, at most 50: 25 more asks, and No keeps the quantity.
    answer = tdv::ui::mrNo;
    EXPECT_THROW(m().Detail_Entree_Stock.fieldByName(QStringLiteral("Qte_entree"))->setAsFloat(25),
                 tdv::SilentAbort);
    // The quantity stays at 4, so the posted line is worth 4 x 2.5 = 10.
    EXPECT_DOUBLE_EQ(m().Detail_Entree_Stock.fieldByName(QStringLiteral("Qte_entree"))->asFloat(), 4);
    m().Detail_Entree_Stock.post();
    EXPECT_DOUBLE_EQ(m().Detail_Entree_Stock.fieldByName(QStringLiteral("Vmontant"))->asFloat(), 10);

    m().SortieStock.open();
    m().SortieStock.append();
    // With no exit documents stored, the first gets the BS prefix with 0001 and the identifier
    // 00000001.
    EXPECT_EQ(m().SortieStock.fieldByName(QStringLiteral("Num_BS"))->asString(), QStringLiteral("BS0001"));
    EXPECT_EQ(m().SortieStock.fieldByName(QStringLiteral("Id_SortieStock"))->asString(),
              QStringLiteral("00000001"));
    m().SortieStock.cancel();
}

} // namespace

namespace {

TEST_F(DocumentRules, ClientsSerialNumbersAndDeliveryPrices)
{
    m().client.open();
    m().client.append();
    // A new client is given a code on append.
    EXPECT_FALSE(m().client.fieldByName(QStringLiteral("Code_client"))->asString().isEmpty());
    // A name of spaces only counts as empty and is refused.
    EXPECT_THROW(m().client.fieldByName(QStringLiteral("nom"))->setAsString(QStringLiteral("  ")),
                 tdv::SilentAbort);
    EXPECT_EQ(lastBox(), QStringLiteral("Nom du client obligatoire !"));
    m().client.cancel();

    // A delivery price below the purchase price asks; No keeps the old one.
    m().livraison.open();
    m().detail_livraison.open();
    m().livraison.append(); // starts on its first line
    m().detail_livraison.fieldByName(QStringLiteral("Code_article"))->setAsString(QStringLiteral("A1"));
    // 6 is above the purchase price of 5, so it is taken without a question. 4 is below it and
    // asks.
    m().detail_livraison.fieldByName(QStringLiteral("Pu"))->setAsFloat(6);
    answer = tdv::ui::mrNo;
    EXPECT_THROW(m().detail_livraison.fieldByName(QStringLiteral("Pu"))->setAsFloat(4), tdv::SilentAbort);
    EXPECT_DOUBLE_EQ(m().detail_livraison.fieldByName(QStringLiteral("Pu"))->asFloat(), 6);
    answer = tdv::ui::mrYes;
    m().detail_livraison.fieldByName(QStringLiteral("Pu"))->setAsFloat(4);
    EXPECT_DOUBLE_EQ(m().detail_livraison.fieldByName(QStringLiteral("Pu"))->asFloat(), 4);
    m().livraison.cancel();
}

} // namespace

namespace {

TEST_F(DocumentRules, ProformaLinesNeedAQuantityAndAPrice)
{
    m().Proforma_client.open();
    m().detail_proforma.open();
    m().Proforma_client.append();
    const QString id = m().Proforma_client.fieldByName(QStringLiteral("Id_Proforma"))->asString();
    // The first proforma in an empty table gets 00000001, which is also kept in the global
    // NewProformaId.
    EXPECT_EQ(id, QStringLiteral("00000001"));
    EXPECT_EQ(NewProformaId, id);
    m().Proforma_client.post();
    m().detail_proforma.append();
    EXPECT_EQ(m().detail_proforma.fieldByName(QStringLiteral("Id_Proforma"))->asString(), id);
    // Both a negative quantity and a zero price are refused.
    EXPECT_THROW(m().detail_proforma.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(-1),
                 tdv::SilentAbort);
    EXPECT_THROW(m().detail_proforma.fieldByName(QStringLiteral("Pu"))->setAsFloat(0), tdv::SilentAbort);
    m().detail_proforma.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(2);
    m().detail_proforma.fieldByName(QStringLiteral("Pu"))->setAsFloat(5);
    m().detail_proforma.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(10);
    m().detail_proforma.post();
    // 2 x 5 less 10 % = 9.
    EXPECT_DOUBLE_EQ(m().detail_proforma.fieldByName(QStringLiteral("VmontantHt"))->asFloat(), 9);
    m().Proforma_client.cancel();
}

} // namespace

namespace {

TEST_F(DocumentRules, DesignationsAndAddressesReadAsTheWindowsShowThem)
{
    // ConcatArticle is a global, so it is saved here and restored after the cases.
    const QString saved = ConcatArticle;
    const struct {
        const char *reference, *separator;
        bool simple;
        const char *shown;
    } cases[] = {{"ST-01", " - ", false, "Stylo - ST-01"},
                 {"", " - ", false, "Stylo"},
                 {"ST-01", "", false, "Stylo"},
                 {"ST-01", "", true, "StyloST-01"},
                 {"", " / ", true, "Stylo"},
                 {"ST-01", " / ", true, "Stylo / ST-01"}};
    for (const auto &c : cases) {
        ConcatArticle = QString::fromLatin1(c.separator);
        EXPECT_EQ(
            TDataModule1::Designation(QStringLiteral("Stylo"), QString::fromLatin1(c.reference), c.simple),
            QString::fromLatin1(c.shown))
            << c.reference << " / '" << c.separator << "' / " << c.simple;
    }
    ConcatArticle = saved;

    const struct {
        // Non-empty address lines are joined with \r. The city and the postcode follow, separated
        // by three spaces. With no city, the spaces still come before the postcode, as the last
        // case shows.
        const char *line1, *line2, *line3, *ville, *codePost, *shown;
    } addresses[] = {{"12 rue A", "", "", "Oran", "31000", "12 rue A\rOran   31000"},
                     {"12 rue A", "Bât. B", "", "", "", "12 rue A\rBât. B"},
                     {"1", "2", "3", "Lyon", "", "1\r2\r3\rLyon"},
                     {"", "", "", "", "69001", "   69001"}};
    for (const auto &a : addresses)
        EXPECT_EQ(TDataModule1::FullAddress(QString::fromUtf8(a.line1), QString::fromUtf8(a.line2),
                                            QString::fromUtf8(a.line3), QString::fromUtf8(a.ville),
                                            QString::fromUtf8(a.codePost)),
                  QString::fromUtf8(a.shown));

    // The client-address query of the data module, on stored rows of two
    // clients.
    sql(QStringLiteral(
        "INSERT INTO Adresse_cli (Id_adr, Code_client, adr_line1, adr_line2, ville, code_post) "
        "VALUES (1, 'CL1', '5 place B', 'Etage 2', 'Oran', '31000'), (2, 'CL2', 'Route C', '', "
        "'Blida', '')"));
    m().QryAdresse.setParam(QStringLiteral("param1"), QStringLiteral("CL1"));
    m().QryAdresse.open();
    EXPECT_EQ(m().QryAdresse.fieldByName(QStringLiteral("vAdresseComplete"))->asString(),
              QStringLiteral("5 place B\rEtage 2\rOran   31000"));
    m().QryAdresse.close();
}

TEST_F(DocumentRules, LineFieldsShowTheArticleAndTheVatTheStoredTotalsCount)
{
    const QString saved = ConcatArticle;
    ConcatArticle = QStringLiteral(" - ");
    // A1 counts a fixed VAT amount per unit; B2 counts its rate.
    sql(QStringLiteral("UPDATE Article SET Nom_Article = 'Stylo', Reference = 'ST-01', Type_Calcul = 3, "
                       "montant_tva = 1.5 WHERE Code_article = 'A1'"));
    sql(QStringLiteral("UPDATE Article SET Nom_Article = 'Cahier', Reference = '', Type_Calcul = 1, "
                       "montant_tva = 9 WHERE Code_article = 'B2'"));
    addOrder(QStringLiteral("CC0001"), QStringLiteral("CL1"), kDate);
    addOrderLine(1, QStringLiteral("CC0001"), QStringLiteral("A1"), 3, 0, 10, 0);
    addOrderLine(2, QStringLiteral("CC0001"), QStringLiteral("B2"), 2, 0, 12, 10);
    sql(QStringLiteral("UPDATE Detail_Commande SET taux_tva = 19"));
    m().RecalculerCommande(QStringLiteral("CC0001"), QStringLiteral("CL1"), 0);

    const struct {
        const char *shown;
        double ht, tva;
    } orderLines[] = {{"Stylo - ST-01", 30, 4.5}, {"Cahier", 21.6, 4.104}};
    m().Commande.open();
    m().detail_commande.open();
    ASSERT_EQ(m().detail_commande.recordCount(), 2);
    double shownVat = 0;
    m().detail_commande.first();
    for (const auto &l : orderLines) {
        EXPECT_EQ(m().detail_commande.fieldByName(QStringLiteral("VnomArticleReferencer"))->asString(),
                  QString::fromUtf8(l.shown));
        EXPECT_DOUBLE_EQ(m().detail_commande.fieldByName(QStringLiteral("VmontantHt"))->asFloat(), l.ht);
        EXPECT_DOUBLE_EQ(m().detail_commande.fieldByName(QStringLiteral("VmontantTva"))->asFloat(), l.tva);
        shownVat += m().detail_commande.fieldByName(QStringLiteral("VmontantTva"))->asFloat();
        m().detail_commande.next();
    }
    // The lines add up to what the order stores (4.50 + 4.104, step-rounded).
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT total_tva FROM Commande_Client")).toDouble(), 8.6040);
    EXPECT_NEAR(shownVat, 8.604, 1e-9);

    // An invoice line of the same article: the invoice's VAT is on the
    // line's net at its rate (only an order counts the fixed VAT).
    addInvoice(1, QStringLiteral("FC0001"), kDate);
    addInvoiceLine(1, 1, QStringLiteral("A1"), 3);
    sql(QStringLiteral("UPDATE facture_ligne SET taux_tva = 19"));
    m().Facture.open();
    m().LigneFacture.open();
    EXPECT_EQ(m().LigneFacture.fieldByName(QStringLiteral("VnomArticleReferencer"))->asString(),
              QStringLiteral("Stylo - ST-01"));
    // The same A1 on an invoice takes 19 % of 30 = 5.7, not the fixed 1.5 per unit, so its TTC is
    // 35.7.
    EXPECT_DOUBLE_EQ(m().LigneFacture.fieldByName(QStringLiteral("VmontantTva"))->asFloat(), 5.7);
    EXPECT_DOUBLE_EQ(m().LigneFacture.fieldByName(QStringLiteral("VmontantTtc"))->asFloat(), 35.7);
    // The invoice's stored VAT counts the line as it shows it.
    addInvoiceLine(2, 1, QStringLiteral("B2"), 2);
    sql(QStringLiteral("UPDATE facture_ligne SET taux_tva = 19"));
    // The dataset is refreshed so the total is worked from the line just inserted.
    m().Facture.refresh();
    m().UpdateTotalFacture();
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Total_tva FROM Facture WHERE Num_Ligne = 1")).toDouble(),
                     5.7 + 3.8); // 19 % of 3 x 10.00, 19 % of 2 x 10.00

    // Supplier-invoice lines: no step rounding, the discount at its exact
    // rate (12.5 % stays 12.5 %).
    sql(QStringLiteral("INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Date_fact) VALUES ('00000001', "
                       "'FF0001', ?)"),
        {kDate});
    // The third line belongs to invoice 00000002, so only two lines show for 00000001.
    sql(QStringLiteral(
        "INSERT INTO facture_ligne_achat (num_ligne, Id_Facture, Code_article, Qte_commande, Pu, "
        "Taux_remise, taux_tva) VALUES (1, '00000001', 'B2', 10, 12.5, 5, 17), (2, '00000001', "
        "'A1', 10, 12.5, 12.5, 17), (3, '00000002', 'A1', 1, 1, 0, 0)"));
    const struct {
        const char *shown;
        double ht, remise, net, tva, ttc;
    } supplierLines[] = {{"Cahier", 125, 6.25, 118.75, 20.1875, 138.9375},
                         {"Stylo - ST-01", 125, 15.625, 109.375, 18.5938, 127.9688}};
    m().facture_achat.open();
    m().LigneFactureAchat.open();
    ASSERT_EQ(m().LigneFactureAchat.recordCount(), 2);
    m().LigneFactureAchat.first();
    for (const auto &l : supplierLines) {
        auto f = [&](const char *name) {
            return m().LigneFactureAchat.fieldByName(QString::fromLatin1(name))->asFloat();
        };
        EXPECT_EQ(m().LigneFactureAchat.fieldByName(QStringLiteral("vNomArticleReferencer"))->asString(),
                  QString::fromUtf8(l.shown));
        EXPECT_DOUBLE_EQ(f("vMontantHT"), l.ht);
        EXPECT_DOUBLE_EQ(f("vMontantRemise"), l.remise);
        EXPECT_DOUBLE_EQ(f("vMontantHTNET"), l.net);
        EXPECT_DOUBLE_EQ(f("vMontantTVA"), l.tva);
        EXPECT_DOUBLE_EQ(f("vMontantTTC"), l.ttc);
        m().LigneFactureAchat.next();
    }
    ConcatArticle = saved;
}

TEST_F(DocumentRules, DeliveryLinesShowTheirAmountAndWhatRemainsOfTheirOwnOrder)
{
    addOrder(QStringLiteral("CC0001"), QStringLiteral("CL1"), kDate);
    // CC0001's A1 line has 10 - 6 = 4 left, while CC0002 has another A1 line with 49 left. The
    // delivery must read its own order, CC0001.
    addOrderLine(1, QStringLiteral("CC0001"), QStringLiteral("A1"), 10, 6, 9, 0);
    addOrderLine(2, QStringLiteral("CC0001"), QStringLiteral("B2"), 5, 5, 12, 0);
    addOrder(QStringLiteral("CC0002"), QStringLiteral("CL2"), kDate);
    addOrderLine(3, QStringLiteral("CC0002"), QStringLiteral("A1"), 50, 1, 9, 0);
    sql(QStringLiteral("INSERT INTO Livraison (Id_Livraison, Num_Livraison, Num_commande, Date_Livraison) "
                       "VALUES ('00000001', 'BL0001', 'CC0001', ?)"),
        {kDate});
    sql(QStringLiteral("INSERT INTO Detail_Livraison (num_ligne, Id_Livraison, Code_article, Qte_livree, Pu) "
                       "VALUES (1, '00000001', 'A1', 4, 9.99), (2, '00000001', 'B2', 2, 12)"));
    m().livraison.open();
    m().detail_livraison.open();
    const struct {
        double ht, remains;
    } cases[] = {{39.96, 4}, {24, 0}};
    m().detail_livraison.first();
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(m().detail_livraison.fieldByName(QStringLiteral("VmontantHt"))->asFloat(), c.ht);
        EXPECT_DOUBLE_EQ(m().detail_livraison.fieldByName(QStringLiteral("VresteAlivree"))->asFloat(),
                         c.remains);
        m().detail_livraison.next();
    }
}

TEST_F(DocumentRules, HandTypedMovementsNeedAnArticleAndAWholeQuantity)
{
    m().mvt_stk.open();
    m().mvt_stk.append();
    Field *qty = m().mvt_stk.fieldByName(QStringLiteral("Quantite"));
    // A quantity typed before any article is refused with its own message.
    EXPECT_THROW(qty->setAsFloat(2), tdv::SilentAbort);
    EXPECT_EQ(lastBox(), QStringLiteral("Code article obligatoire"));
    m().mvt_stk.fieldByName(QStringLiteral("Code_Article"))->setAsString(QStringLiteral("A1"));
    // Once the article is set, a fractional, zero or negative quantity is still refused.
    for (double refused : {0.5, 0.0, -3.0})
        EXPECT_THROW(qty->setAsFloat(refused), tdv::SilentAbort) << refused;
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Quantité"));
    qty->setAsFloat(2);
    EXPECT_DOUBLE_EQ(qty->asFloat(), 2);
    {
        // A credit-note list writes its own movements (part quantities).
        auto window = std::make_unique<QWidget>();
        // While a credit-note list window is registered, the whole-number rule is lifted. The
        // registration ends with this block, so the rule holds again afterwards.
        ListWindowRegistration registration(QStringLiteral("TfmListeAvoir"), window.get());
        qty->setAsFloat(0.5);
        EXPECT_DOUBLE_EQ(qty->asFloat(), 0.5);
    }
    m().mvt_stk.cancel();
}

TEST_F(DocumentRules, CancellingAHeaderDropsWhatItsLinesLeftPending)
{
    addOrder(QStringLiteral("CC0001"), QStringLiteral("CL1"), kDate);
    addOrderLine(1, QStringLiteral("CC0001"), QStringLiteral("A1"), 10, 0, 9, 0);
    addOrderLine(2, QStringLiteral("CC0001"), QStringLiteral("B2"), 5, 0, 12, 0);
    m().Commande.open();
    m().detail_commande.open();
    m().Commande.edit();
    m().detail_commande.first();
    m().detail_commande.edit();
    // The change to 99 is posted only to the line dataset. Nothing is written to the database yet.
    m().detail_commande.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(99);
    m().detail_commande.post();
    // Cancelling the header drops its lines' pending change. The applied updates then write
    // nothing, so the stored quantities are still 10 and 5, and the dataset shows 10 again.
    m().Commande.cancel();
    DataSet::applyUpdates(db(), {&m().Commande, &m().detail_commande});
    const auto stored =
        db().rows(QStringLiteral("SELECT Qte_commande FROM Detail_Commande ORDER BY num_ligne"));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_DOUBLE_EQ(stored[0].value(0).toDouble(), 10);
    EXPECT_DOUBLE_EQ(stored[1].value(0).toDouble(), 5);
    EXPECT_DOUBLE_EQ(m().detail_commande.fieldByName(QStringLiteral("Qte_commande"))->asFloat(), 10);
}

TEST_F(DocumentRules, ANewPaymentModeIsProposedTheNextNumber)
{
    // The payment modes live in the common database, which is emptied first so the highest stored
    // number is 4.
    Database &common = *m().Session1.openDatabase(QStringLiteral("quelsor"));
    common.exec(QStringLiteral("DELETE FROM REGLEMENT"));
    common.exec(QStringLiteral("INSERT INTO REGLEMENT (CODE_REG, LIBELLE, Num_Code_Reg) VALUES ('ESP', "
                               "'Espèces', 1), ('CHQ', 'Chèque', 4)"));
    m().Reglement.open();
    m().Reglement.append();
    // The proposed number is one past the highest stored, 4 + 1 = 5, and it is also left in
    // NextNumLigne.
    EXPECT_EQ(m().Reglement.fieldByName(QStringLiteral("Num_Code_Reg"))->asInteger(), 5);
    EXPECT_EQ(m().NextNumLigne, 5);
    m().Reglement.cancel();
}

TEST_F(DocumentRules, ANewDeliveryNoteStartsOnItsFirstLine)
{
    sql(QStringLiteral("INSERT INTO Livraison (Id_Livraison, Num_Livraison) VALUES ('00000006', 'BL0006')"));
    sql(QStringLiteral(
        "INSERT INTO Detail_Livraison (num_ligne, Id_Livraison, Code_article, Qte_livree) VALUES "
        "(11, '00000006', 'B2', 1)"));
    m().livraison.open();
    m().detail_livraison.open();
    // Appending a header also opens its first line, already in insert state. The line takes the
    // new identifier 00000007 and the number 12, one past the stored 11.
    m().livraison.append();
    EXPECT_EQ(m().livraison.fieldByName(QStringLiteral("Id_Livraison"))->asString(),
              QStringLiteral("00000007"));
    ASSERT_EQ(m().detail_livraison.state(), DataSetState::Insert);
    EXPECT_EQ(m().detail_livraison.fieldByName(QStringLiteral("Id_Livraison"))->asString(),
              QStringLiteral("00000007"));
    EXPECT_EQ(m().detail_livraison.fieldByName(QStringLiteral("num_ligne"))->asInteger(), 12);
    // A second line waits for the first one's article and quantity.
    EXPECT_THROW(m().detail_livraison.append(), tdv::SilentAbort);
    m().detail_livraison.edit();
    m().detail_livraison.fieldByName(QStringLiteral("Code_article"))->setAsString(QStringLiteral("A1"));
    m().detail_livraison.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(3);
    m().detail_livraison.post();
    m().livraison.post();
    // Both datasets are written together. The line is stored with its number, its header
    // identifier, its article and its quantity.
    DataSet::applyUpdates(db(), {&m().livraison, &m().detail_livraison});
    const auto stored = db().rows(QStringLiteral(
        "SELECT num_ligne, Id_Livraison, Code_article, Qte_livree FROM Detail_Livraison ORDER BY num_ligne"));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].value(0).toInt(), 12);
    EXPECT_EQ(stored[1].value(1).toString(), QStringLiteral("00000007"));
    EXPECT_EQ(stored[1].value(2).toString(), QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(stored[1].value(3).toDouble(), 3);
}

TEST_F(DocumentRules, TheWindowsOriginOptionNamesWhatALineIsHeldTo)
{
    // The delivery names an order (4 left of A1) and an invoice (5 left).
    addOrder(QStringLiteral("CC0001"), QStringLiteral("CL1"), kDate);
    addOrderLine(1, QStringLiteral("CC0001"), QStringLiteral("A1"), 10, 6, 9, 0);
    addInvoice(1, QStringLiteral("FC0001"), kDate);
    addInvoiceLine(2, 1, QStringLiteral("A1"), 5);
    sql(QStringLiteral("INSERT INTO Livraison (Id_Livraison, Num_Livraison, Num_commande, Id_Facture, "
                       "Date_Livraison) VALUES ('00000001', 'BL0001', 'CC0001', 1, ?)"),
        {kDate});
    sql(QStringLiteral("INSERT INTO Detail_Livraison (num_ligne, Id_Livraison, Code_article, Qte_livree, Pu) "
                       "VALUES (7, '00000001', 'A1', 0, 9)"));
    using S = TDataModule1::DeliverySource;
    const struct {
        S source;
        double quantity;
        bool refused;
    } cases[] = {{S::FromHeader, 5, true},   {S::FromHeader, 4, false}, {S::FromOrder, 5, true},
                 {S::FromInvoice, 5, false}, {S::FromInvoice, 6, true}, {S::Direct, 6, false}};
    m().livraison.open();
    m().detail_livraison.open();
    for (const auto &c : cases) {
        m().LivraisonSource = c.source;
        m().detail_livraison.edit();
        EXPECT_EQ(aborted([&] {
                      m().detail_livraison.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(c.quantity);
                  }),
                  c.refused)
            << int(c.source) << " / " << c.quantity;
        // Cancelling after each case keeps the stored quantity at 0, so every case starts from the
        // same line.
        m().detail_livraison.cancel();
    }

    // A direct reception is not held to the order its line names.
    addSupplierOrder(QStringLiteral("00000001"), QStringLiteral("CF0001"), kDate);
    // The supplier line has 10 ordered and 8 received, so only 2 remain. 3 is refused unless the
    // reception is direct.
    addSupplierOrderLine(1, QStringLiteral("00000001"), QStringLiteral("A1"), 10, 8, 5, 0);
    sql(QStringLiteral(
            "INSERT INTO Reception (Id_Reception, Code_Reception, Date_Reception, Num_commande) VALUES "
            "('00000001', 'BR0001', ?, 'CF0001')"),
        {kDate});
    sql(QStringLiteral("INSERT INTO Detail_Reception (num_ligne, Id_Reception, Num_commande, Code_article, "
                       "Qte_recu, code_reception) VALUES (3, '00000001', 'CF0001', 'A1', 0, 'BR0001')"));
    m().reception.open();
    m().detail_reception.open();
    for (const bool direct : {false, true}) {
        m().ReceptionDirecte = direct;
        m().detail_reception.edit();
        EXPECT_EQ(
            aborted([&] { m().detail_reception.fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(3); }),
            !direct);
        m().detail_reception.cancel();
    }
    // Both options are put back to their non-direct, header-held settings.
    m().LivraisonSource = S::FromHeader;
    m().ReceptionDirecte = false;
}

TEST_F(DocumentRules, DeletingADocumentTakesItsOwnOtherTaxesOnly)
{
    addOrder(QStringLiteral("CC0001"), QStringLiteral("CL1"), kDate);
    addOrder(QStringLiteral("CC0002"), QStringLiteral("CL2"), kDate);
    // The two orders get COMMANDE_ID 7 and 8. Their other taxes are keyed by that identifier, not
    // by the order number.
    sql(QStringLiteral(
        "UPDATE Commande_Client SET COMMANDE_ID = CASE WHEN Num_Commande = 'CC0001' THEN 7 ELSE 8 "
        "END"));
    addOrderLine(1, QStringLiteral("CC0001"), QStringLiteral("A1"), 2, 0, 9, 0);
    addOrderLine(2, QStringLiteral("CC0002"), QStringLiteral("B2"), 2, 0, 12, 0);
    sql(QStringLiteral(
        "INSERT INTO commandecli_taxe (Num_Ligne, commande_id, montant) VALUES (1, 7, 3), (2, 8, 4)"));
    addInvoice(1, QStringLiteral("FC0001"), kDate);
    addInvoice(2, QStringLiteral("FC0002"), kDate);
    sql(QStringLiteral(
        "INSERT INTO facturecli_taxe (Num_Ligne, fact_id, montant) VALUES (1, 1, 5), (2, 2, 6)"));
    TableAdmin::createTable(db(), *tdv::data::companySchema().table(QStringLiteral("facturefour_taxe")));
    sql(QStringLiteral(
            "INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Date_fact) VALUES ('00000001', 'FF0001', "
            "?), ('00000002', 'FF0002', ?)"),
        {kDate, kDate});
    sql(QStringLiteral(
        "INSERT INTO facturefour_taxe (Num_Ligne, id_facture, montant) VALUES (1, '00000001', 2.5), "
        "(2, '00000002', 7)"));

    // Each deletion must remove only its own document's rows from its other-taxes table, and must
    // raise no box.
    m().DeleteCommandeClient(QStringLiteral("CC0001"), 0);
    m().DeleteFacture({}, 1);
    m().DeleteFactureAchat({}, QStringLiteral("00000001"));
    for (const auto &b : boxes)
        ADD_FAILURE() << b.text.toStdString();
    const struct {
        const char *table, *key;
        QVariant kept;
    } cases[] = {{"commandecli_taxe", "commande_id", 8},
                 {"facturecli_taxe", "fact_id", 2},
                 {"facturefour_taxe", "id_facture", QStringLiteral("00000002")}};
    for (const auto &c : cases) {
        const auto rows =
            db().rows(QStringLiteral("SELECT %1 FROM %2").arg(QLatin1String(c.key), QLatin1String(c.table)));
        ASSERT_EQ(rows.size(), 1u) << c.table;
        EXPECT_EQ(rows.front().value(0).toString(), c.kept.toString()) << c.table;
    }
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Commande FROM Commande_Client")).toString(),
              QStringLiteral("CC0002"));
}

} // namespace

namespace {

// Every kind whose lines the data module numbers: a line added to a stored
// document being edited takes the next number of its own lines table and
// names its header, whatever another kind's document left counted before.
TEST_F(DocumentRules, ALineAddedToAnEditedDocumentTakesTheNextNumberOfItsOwnLines)
{
    const tdv::db::SchemaSet &schema = tdv::data::companySchema();
    // Kinds whose header or line dataset the module does not have are skipped.
    for (const tdv::data::DocumentKind &k : tdv::data::documentKinds()) {
        DataSet *header = tdv::data::dm::moduleTable(m(), k.moduleTable);
        DataSet *lines = tdv::data::dm::moduleTable(m(), k.moduleLines);
        if (!header || !lines)
            continue;
        SCOPED_TRACE(k.code);
        const tdv::db::FieldDef *key =
            schema.table(QLatin1String(k.headerTable))->field(QLatin1String(k.headerKey));
        ASSERT_NE(key, nullptr);
        // The key value is 00000005 as text when the header key is an alpha field, and 5
        // otherwise. Either way, it is the same value inserted into the header and into the stored
        // line.
        const QVariant id =
            key->type == FieldType::Alpha ? QVariant(QStringLiteral("00000005")) : QVariant(5);
        sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                .arg(QLatin1String(k.headerTable), QLatin1String(k.headerKey)),
            {id});
        // The header has one stored line, numbered 7, with the article A1 and a quantity of 1.
        sql(QStringLiteral("INSERT INTO %1 (num_ligne, %2, Code_article, %3) VALUES (7, ?, 'A1', 1)")
                .arg(QLatin1String(k.linesTable), QLatin1String(k.linesKey), QLatin1String(k.quantityField)),
            {id});
        m().NextNumLigne = 1000; // what another kind's document counted last
        header->open();
        lines->open();
        ASSERT_TRUE(header->locate(QString::fromLatin1(k.headerKey), id));
        header->edit();
        lines->append();
        // The new line takes 7 + 1 = 8 from its own lines table rather than continuing from the
        // 1000 left in NextNumLigne. It also carries the header's key.
        EXPECT_EQ(lines->fieldByName(QStringLiteral("num_ligne"))->asInteger(), 8);
        EXPECT_EQ(lines->fieldByName(QString::fromLatin1(k.linesKey))->asString(), id.toString());
        // Everything is cancelled and closed so that each kind starts with closed datasets.
        lines->cancel();
        header->cancel();
        lines->close();
        header->close();
    }
}

} // namespace
