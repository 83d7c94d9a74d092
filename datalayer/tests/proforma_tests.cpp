// Client pro-formas as units of work: the card's figures and save (number,
// freight), deletion, duplication and the conversions into a client order
// (one or a selection) and a client invoice, each all or nothing.

#include "order_fixture.h"

#include "datalayer/documents/ProformaList.h"
#include "datalayer/documents/Proformas.h"
#include "platform/db/Errors.h"

#include <functional>

#include <gtest/gtest.h>

using tdv::data::ProformaEdit;
using tdv::data::ProformaSave;
using tdv::db::Currency;

namespace {

// Fixture for client pro-formas on top of OrderTest. Pro-forma numbers use the prefix PC, and the
// counters are set to PC 4 and CC 6, so the first pro-forma is PC0005 and the first order CC0007.
class Proformas : public OrderTest {
protected:
    void SetUp() override
    {
        OrderTest::SetUp();
        sql(QStringLiteral("UPDATE Codification SET Code_proforma = 'PC'"));
        sql(QStringLiteral("DELETE FROM compteur WHERE code_table IN ('PC', 'CC')"));
        sql(QStringLiteral("INSERT INTO compteur (table_name, code_table, valeur) VALUES ('proforma_client', "
                           "'PC', 4), ('commande_client', 'CC', 6)"));
    }
    void TearDown() override
    {
        // documentStepHook belongs to the class, not to `module`, so it is cleared here in case a
        // test stopped while its hook was set.
        TDataModule1::documentStepHook() = {};
        OrderTest::TearDown();
    }

    // Id and number of a saved pro-forma.
    struct Made {
        QString id, number;
    };
    // A saved pro-forma of `lines` (article, quantity, price, VAT, discount).
    Made newProforma(const QString &client, const QList<Line> &lines, double freight = 0, double rate = 0,
                     const QString &codeReg = {}, const QDate &date = QDate::currentDate())
    {
        // The header's date and payment code are posted before the client is chosen. Each line is
        // then added from its article and overwritten with the given quantity, price, VAT and
        // discount. The save takes the freight and its rate and must succeed.
        ProformaEdit pro(*module);
        EXPECT_TRUE(pro.openNew().ok());
        pro.header().edit();
        pro.header().fieldByName(QStringLiteral("DATE_PROFORMA"))->setAsDate(date);
        pro.header().fieldByName(QStringLiteral("Code_Reg"))->setAsString(codeReg);
        pro.header().post();
        EXPECT_TRUE(pro.chooseClient(client).ok());
        for (const Line &l : lines) {
            EXPECT_TRUE(pro.addArticle(l.article).ok());
            pro.lines().edit();
            pro.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(l.qty);
            pro.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(l.pu);
            pro.lines().fieldByName(QStringLiteral("taux_tva"))->setAsFloat(l.vat);
            pro.lines().fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(l.discount);
            pro.lines().post();
        }
        const ProformaSave s = pro.save({.freight = Currency::fromDouble(freight), .freightRate = rate});
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return {s.id, s.number};
    }
    // A fixed other tax of 5.00 on the pro-forma.
    void addTax(const QString &id)
    {
        // Num_Ligne is one more than the rows already in proforma_taxe. IsTaxByRate false makes
        // the 5 a fixed amount rather than a rate.
        sql(QStringLiteral("INSERT INTO proforma_taxe (Num_Ligne, code_taxe, ordre, Id_Proforma, taux_taxe, "
                           "montant, IsTaxByRate) VALUES (?, 3, 1, ?, 5, 5, ?)"),
            {value(QStringLiteral("SELECT COUNT(*) FROM proforma_taxe")).toInt() + 1, id, false});
        // Recalculation brings the stored totals in line with the new tax, giving
        // montant_autre_taxe 5.
        ASSERT_TRUE(tdv::data::recalculateProforma(*module, id).ok());
    }
    // Reads one column of the pro-forma header by id.
    QVariant field(const QString &id, const char *f)
    {
        return value(
            QStringLiteral("SELECT %1 FROM Proforma_Client WHERE Id_Proforma = ?").arg(QLatin1String(f)),
            {id});
    }
    // Current value of the counter for a table code.
    int counter(const char *code)
    {
        return value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = ?"),
                     {QLatin1String(code)})
            .toInt();
    }
    // Every row of the tables the conversions write.
    QStringList snapshot()
    {
        // Takes every row of each table, ordered by its first two columns and flattened to
        // "table:cell|cell". Equal lists mean no row was added, removed or changed, counters
        // included.
        static const char *tables[] = {"Proforma_Client",  "Detail_Proforma", "proforma_taxe",
                                       "Commande_Client",  "Detail_Commande", "commandecli_taxe",
                                       "Facture",          "facture_ligne",   "facturecli_taxe",
                                       "Reglement_Client", "encours_stock",   "compteur"};
        QStringList out;
        for (const char *t : tables)
            for (const QVariantList &row :
                 db().rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(t)))) {
                QStringList cells;
                for (const QVariant &v : row)
                    cells << v.toString();
                out << QLatin1String(t) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        return out;
    }
    // Two lines: A1 2 x 100 less 10 %, A2 1 x 50, both at 19 %: 250 gross,
    // 20 discount, 230 net, 43.70 VAT (34.20 + 9.50).
    const QList<Line> twoLines{{"A1", 2, 100, 19, 10}, {"A2", 1, 50, 19, 0}};
};

// Stored totals and the card's figures against hand-computed values.
TEST_F(Proformas, TotalsFollowTheStepStampAndExemptionRules)
{
    // Each case saves the same two lines for one client with one payment code. CL02 is the exempt
    // client and ESP the cash code, as the case comments state.
    struct Case {
        const char *name;
        const char *client, *codeReg;
        double freight, rate;
        double tva, stamp, freightVat, totalTtc;
    } cases[] = {
        // 33.33 x 19 % = 6.3327 -> 6.33; TTC = 230 + 43.70 + 33.33 + 6.33.
        {"credit", "CL01", "", 33.33, 19, 43.70, 0, 6.33, 313.36},
        // Cash: 1 % of 273.70 = 2.737 -> 2.74, never in "Total TTC".
        {"cash", "CL01", "ESP", 33.33, 19, 43.70, 2.74, 6.33, 313.36},
        // 19.99 x 5.5 % = 1.09945 -> 1.10.
        {"small rate", "CL01", "", 19.99, 5.5, 43.70, 0, 1.10, 294.79},
        {"no freight", "CL01", "", 0, 19, 43.70, 0, 0, 273.70},
        {"freight at 0 %", "CL01", "", 10, 0, 43.70, 0, 0, 283.70},
        // Exempt: no VAT, no stamp even in cash, no VAT on the freight.
        {"exempt cash", "CL02", "ESP", 33.33, 19, 0, 0, 0, 263.33},
    };
    for (const Case &c : cases) {
        const Made p = newProforma(QString::fromLatin1(c.client), twoLines, c.freight, c.rate,
                                   QString::fromLatin1(c.codeReg));
        // Total_ht is stored before discount, as 250, with the 20 discount stored separately.
        EXPECT_DOUBLE_EQ(field(p.id, "Total_ht").toDouble(), 250) << c.name;
        EXPECT_DOUBLE_EQ(field(p.id, "Montant_remise").toDouble(), 20) << c.name;
        EXPECT_DOUBLE_EQ(field(p.id, "Total_tva").toDouble(), c.tva) << c.name;
        EXPECT_DOUBLE_EQ(field(p.id, "Montant_timbre").toDouble(), c.stamp) << c.name;
        // The card's figures are computed separately from the stored ones. The stamp shows in both
        // but never in totalTtc, which is why cash and credit both give 313.36.
        const tdv::data::ProformaTotals t = tdv::data::proformaTotals(*module, p.id);
        EXPECT_DOUBLE_EQ(t.netHt.toDouble(), 230) << c.name;
        EXPECT_DOUBLE_EQ(t.freightVat.toDouble(), c.freightVat) << c.name;
        EXPECT_DOUBLE_EQ(t.totalTtc.toDouble(), c.totalTtc) << c.name;
        EXPECT_DOUBLE_EQ(t.timbre.toDouble(), c.stamp) << c.name;
        // Both lines are counted.
        EXPECT_EQ(t.lines, 2) << c.name;
    }
}

// With the counter at 4, the saves give PC0005 then PC0006 and leave the counter at 6. The id runs
// on its own, with eight digits.
TEST_F(Proformas, NumbersComeFromTheCounterAndARenumberingMayNotTakeAnotherOnesNumber)
{
    const Made first = newProforma(QStringLiteral("CL01"), twoLines);
    const Made second = newProforma(QStringLiteral("CL01"), twoLines);
    EXPECT_EQ(first.number, QStringLiteral("PC0005"));
    EXPECT_EQ(second.number, QStringLiteral("PC0006"));
    EXPECT_EQ(first.id, QStringLiteral("00000001"));
    EXPECT_EQ(counter("PC"), 6);

    struct Case {
        const char *typed;
        bool accepted;
    } cases[] = {{"0005", false}, {"0006", true}, {"0042", true}};
    for (const Case &c : cases) {
        ProformaEdit pro(*module);
        ASSERT_TRUE(pro.open(second.id).ok());
        const ProformaSave s =
            pro.save({.prefix = QStringLiteral("PC"), .number = QString::fromLatin1(c.typed)});
        EXPECT_EQ(s.ok(), c.accepted) << c.typed;
        if (!c.accepted) {
            EXPECT_EQ(s.key, QStringLiteral("strmsgNumberUsed"));
            // The refused edit is cancelled before the next case opens the card again.
            pro.cancel();
        }
    }
    EXPECT_EQ(field(second.id, "NUM_PROFORMA").toString(), QStringLiteral("PC0042"));
    // The two detail lines carry the new number too.
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM Detail_Proforma WHERE Num_Proforma = 'PC0042'")).toInt(),
        2);
    // A typed number does not move the counter, even one above it.
    EXPECT_EQ(counter("PC"), 6);
}

TEST_F(Proformas, FreightIsStoredAsShownAndANewProformaStartsWithout)
{
    // Reopened and saved with no freight given, the pro-forma stores 0 for both freight and its
    // VAT. The save writes what it is passed, not what was stored.
    const Made p = newProforma(QStringLiteral("CL01"), twoLines, 20, 19);
    EXPECT_DOUBLE_EQ(field(p.id, "frais_port").toDouble(), 20);
    {
        ProformaEdit pro(*module);
        ASSERT_TRUE(pro.open(p.id).ok());
        ASSERT_TRUE(pro.save({.prefix = QStringLiteral("PC"), .number = QStringLiteral("0005")}).ok());
    }
    EXPECT_DOUBLE_EQ(field(p.id, "frais_port").toDouble(), 0);
    EXPECT_DOUBLE_EQ(field(p.id, "tva_frais_port").toDouble(), 0);

    // A new card starts with freight and its VAT at 0.
    ProformaEdit fresh(*module);
    ASSERT_TRUE(fresh.openNew().ok());
    EXPECT_DOUBLE_EQ(fresh.header().fieldByName(QStringLiteral("frais_port"))->asFloat(), 0);
    EXPECT_DOUBLE_EQ(fresh.header().fieldByName(QStringLiteral("tva_frais_port"))->asFloat(), 0);
}

TEST_F(Proformas, ASaveWithoutGoodLinesIsRefusedAndWritesNothing)
{
    // A save with no lines, then one with a line at quantity 0, are both refused with the same key
    // while the card stays open. Nothing reaches any table, not even the header.
    const QStringList before = snapshot();
    {
        ProformaEdit pro(*module);
        ASSERT_TRUE(pro.openNew().ok());
        ASSERT_TRUE(pro.chooseClient(QStringLiteral("CL01")).ok());
        EXPECT_EQ(pro.save({}).key, QStringLiteral("strmsgMissingIDorQty"));
        ASSERT_TRUE(pro.addArticle(QStringLiteral("A1")).ok());
        pro.lines().edit();
        pro.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(0);
        pro.lines().post();
        EXPECT_EQ(pro.save({}).key, QStringLiteral("strmsgMissingIDorQty"));
        EXPECT_TRUE(pro.isOpen());
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Proformas, TransferToOrderTakesTheCounterAndCopiesLinesAndTaxes)
{
    // The pro-forma is dated 40 days back and carries a fixed tax of 5. The order must be dated
    // today and keep the pro-forma's own prices, rates and discounts.
    const Made p = newProforma(QStringLiteral("CL01"), {{"A1", 3, 90, 19, 5}, {"A2", 1, 50, 7, 0}}, 0, 0, {},
                               QDate::currentDate().addDays(-40));
    addTax(p.id);
    QString order;
    const tdv::data::Refusal out = tdv::data::transferProformaToOrder(*module, p.id, &order);
    ASSERT_TRUE(out.ok()) << out.text().toStdString();
    // The counter's next number, not the lowest free code "CC0001".
    EXPECT_EQ(order, QStringLiteral("CC0007"));
    // The transfer advances CC from 6 to 7.
    EXPECT_EQ(counter("CC"), 7);
    EXPECT_EQ(orderField(order, "Date_Commande").toDate(), QDate::currentDate());
    EXPECT_EQ(orderField(order, "Code_client").toString(), QStringLiteral("CL01"));
    EXPECT_EQ(orderField(order, "Num_Proforma").toString(), p.number);
    // The order links back through Num_Proforma, and its note ends with the pro-forma number.
    EXPECT_TRUE(orderField(order, "Note").toString().endsWith(p.number));
    const auto lines =
        db().rows(QStringLiteral("SELECT Code_article, Qte_commande, Pu, taux_tva, Taux_remise FROM "
                                 "Detail_Commande WHERE Num_commande = ? ORDER BY num_ligne"),
                  {order});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value(0).toString(), QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(lines[0].value(1).toDouble(), 3);
    EXPECT_DOUBLE_EQ(lines[0].value(2).toDouble(), 90); // the pro-forma's price, not the article's 100
    EXPECT_DOUBLE_EQ(lines[0].value(4).toDouble(), 5);
    EXPECT_DOUBLE_EQ(lines[1].value(3).toDouble(), 7);
    // 270 gross, 13.50 discount; VAT 256.50 x 19 % + 50 x 7 % = 48.735 + 3.50.
    EXPECT_DOUBLE_EQ(orderField(order, "total_ht").toDouble(), 320);
    EXPECT_DOUBLE_EQ(orderField(order, "Montant_Remise").toDouble(), 13.5);
    EXPECT_NEAR(orderField(order, "total_tva").toDouble(), 52.24, 0.006);
    EXPECT_DOUBLE_EQ(orderField(order, "montant_autre_taxe").toDouble(), 5);
    // The fixed tax is copied as one commandecli_taxe row of the order.
    const int orderId = orderField(order, "COMMANDE_ID").toInt();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM commandecli_taxe WHERE commande_id = ?"), {orderId})
                  .toInt(),
              1);
    // The pro-forma is marked transferred and holds the order's number.
    EXPECT_TRUE(field(p.id, "Transferee").toBool());
    EXPECT_EQ(field(p.id, "Num_Commande").toString(), order);

    // A second transfer is refused and writes nothing.
    const QStringList before = snapshot();
    const tdv::data::Refusal again = tdv::data::transferProformaToOrder(*module, p.id);
    EXPECT_EQ(again.key, QStringLiteral("strmsgPieceAlreadyTransfered"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Proformas, ACommandStoppedAfterAnyWriteLeavesNothingAndSaysWhy)
{
    using Run = std::function<tdv::data::Refusal(const QString &)>;
    // Each command runs with a hook that throws at step n, with n going 1, 2, 3 and on. Every
    // stopped run must return a refusal carrying the engine's message and leave the snapshot
    // unchanged. The first run that finishes before reaching n ends the loop and must succeed.
    const std::pair<const char *, Run> ops[] = {
        {"order", [&](const QString &id) { return tdv::data::transferProformaToOrder(*module, id); }},
        {"invoice", [&](const QString &id) { return tdv::data::transferProformaToInvoice(*module, id); }},
        {"delete", [&](const QString &id) { return tdv::data::deleteProforma(*module, id); }},
    };
    for (const auto &[name, run] : ops) {
        // Each command gets a fresh pro-forma, since a successful transfer or deletion changes or
        // removes it.
        const Made p = newProforma(QStringLiteral("CL01"), twoLines, 10, 19);
        addTax(p.id);
        const QStringList before = snapshot();
        int failAt = 1;
        for (;; ++failAt) {
            int steps = 0;
            // steps counts every step the command reports through the hook, starting again at 0
            // for each run.
            TDataModule1::documentStepHook() = [&](const QString &) {
                if (++steps == failAt)
                    throw tdv::db::EngineError(tdv::db::ErrorCode::General, QStringLiteral("disque plein"));
            };
            const tdv::data::Refusal out = run(p.id);
            // The hook is cleared before any assertion, so a failing ASSERT does not leave it set.
            TDataModule1::documentStepHook() = {};
            if (steps < failAt) {
                EXPECT_TRUE(out.ok()) << name << ": " << out.text().toStdString();
                break;
            }
            EXPECT_FALSE(out.ok()) << name << " at " << failAt;
            EXPECT_TRUE(out.text().contains(QStringLiteral("disque plein"))) << name << " at " << failAt;
            ASSERT_EQ(snapshot(), before) << name << " at " << failAt;
        }
        // At least one step must have been reported, and the finishing run must have changed the
        // tables.
        EXPECT_GT(failAt, 1) << name << " wrote without a step";
        EXPECT_NE(snapshot(), before) << name;
    }
}

TEST_F(Proformas, AGroupedTransferNumbersEachOrderInTurnOrConvertsNone)
{
    // b is transferred alone first, taking CC0007.
    const Made a = newProforma(QStringLiteral("CL01"), twoLines);
    const Made b = newProforma(QStringLiteral("CL02"), {{"A2", 4, 50, 0, 0}});
    const Made c = newProforma(QStringLiteral("CL01"), {{"A1", 1, 100, 19, 0}});
    ASSERT_TRUE(tdv::data::transferProformaToOrder(*module, b.id).ok());
    EXPECT_EQ(field(b.id, "Num_Commande").toString(), QStringLiteral("CC0007"));

    const QStringList before = snapshot();
    QStringList orders;
    // A group containing an already transferred member is refused as a whole. No order numbers
    // come back and nothing is written, not even for a and c.
    const tdv::data::Refusal none =
        tdv::data::transferProformasToOrders(*module, {a.id, b.id, c.id}, &orders);
    EXPECT_EQ(none.key, QStringLiteral("strmsgGroupAlreadyTransfered"));
    EXPECT_TRUE(orders.isEmpty());
    EXPECT_EQ(snapshot(), before);

    // The remaining pro-formas are numbered in the order given, c before a, and each becomes a
    // separate order with its own lines.
    ASSERT_TRUE(tdv::data::transferProformasToOrders(*module, {c.id, a.id}, &orders).ok());
    EXPECT_EQ(orders, (QStringList{QStringLiteral("CC0008"), QStringLiteral("CC0009")}));
    EXPECT_EQ(field(c.id, "Num_Commande").toString(), QStringLiteral("CC0008"));
    EXPECT_EQ(field(a.id, "Num_Commande").toString(), QStringLiteral("CC0009"));
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM Detail_Commande WHERE Num_commande = 'CC0009'")).toInt(),
        2);
}

TEST_F(Proformas, TransferToInvoiceGivesANumberedInvoiceWithItsOpenLine)
{
    // The transfer gives an invoice dated today, with the pro-forma's totals, its two lines and
    // one open payment line for the net amount to pay.
    const Made p = newProforma(QStringLiteral("CL01"), twoLines, 10, 19);
    QString number;
    int id = 0;
    const tdv::data::Refusal out = tdv::data::transferProformaToInvoice(*module, p.id, &number, &id);
    ASSERT_TRUE(out.ok()) << out.text().toStdString();
    EXPECT_EQ(number, QStringLiteral("FC0007"));
    EXPECT_EQ(value(QStringLiteral("SELECT Date_fact FROM Facture WHERE Num_Ligne = ?"), {id}).toDate(),
              QDate::currentDate());
    // Total_ht is the gross 250 here too.
    EXPECT_DOUBLE_EQ(money(QStringLiteral("SELECT Total_ht FROM Facture WHERE Num_Ligne = ?"), {id}), 250);
    EXPECT_DOUBLE_EQ(money(QStringLiteral("SELECT Total_tva FROM Facture WHERE Num_Ligne = ?"), {id}), 43.70);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?"), {id}).toInt(), 2);
    const tdv::data::InvoiceTotals t = tdv::data::invoiceTotals(db(), id);
    const QList<Payment> open = payments(id);
    ASSERT_EQ(open.size(), 1);
    EXPECT_FALSE(open[0].settled);
    EXPECT_DOUBLE_EQ(open[0].amount, t.netAPayer.toDouble());
    EXPECT_TRUE(field(p.id, "Transferee").toBool());
    // After this transfer, Num_Commande holds the invoice number, and a second transfer is
    // refused.
    EXPECT_EQ(field(p.id, "Num_Commande").toString(), number);
    EXPECT_EQ(tdv::data::transferProformaToInvoice(*module, p.id).key,
              QStringLiteral("strmsgPieceAlreadyTransfered"));
}

TEST_F(Proformas, DeleteAndDuplicate)
{
    // The source has cash payment, freight of 15, a tax of 5, a note, a shipping id and a transfer
    // mark. The copy gets the next number, PC0006, and today's date. It keeps the lines, the VAT
    // and the tax, and drops the note, the transfer mark, the shipping id and the freight.
    const Made p = newProforma(QStringLiteral("CL01"), twoLines, 15, 19, QStringLiteral("ESP"),
                               QDate::currentDate().addDays(-3));
    addTax(p.id);
    sql(QStringLiteral("UPDATE Proforma_Client SET Note = 'urgent', expedition_id = 2, delai_livraison = 5, "
                       "Transferee = ?, Num_Commande = 'CC0001' WHERE Id_Proforma = ?"),
        {true, p.id});
    QString number, copy;
    ASSERT_TRUE(tdv::data::duplicateProforma(*module, p.id, &number, &copy).ok());
    EXPECT_EQ(number, QStringLiteral("PC0006"));
    EXPECT_EQ(field(copy, "DATE_PROFORMA").toDate(), QDate::currentDate());
    EXPECT_TRUE(field(copy, "Note").toString().isEmpty());
    EXPECT_FALSE(field(copy, "Transferee").toBool());
    EXPECT_TRUE(field(copy, "Num_Commande").toString().isEmpty());
    EXPECT_EQ(field(copy, "expedition_id").toInt(), 0);
    EXPECT_DOUBLE_EQ(field(copy, "frais_port").toDouble(), 0);
    EXPECT_DOUBLE_EQ(field(copy, "Total_tva").toDouble(), 43.70);
    EXPECT_DOUBLE_EQ(field(copy, "montant_autre_taxe").toDouble(), 5);
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM Detail_Proforma WHERE Id_Proforma = ?"), {copy}).toInt(),
        2);

    // Deleting removes only the source's header, lines and taxes. The copy's two lines remain, and
    // a second delete finds the source gone.
    ASSERT_TRUE(tdv::data::deleteProforma(*module, p.id).ok());
    for (const char *t : {"Proforma_Client", "Detail_Proforma", "proforma_taxe"})
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Id_Proforma = ?").arg(QLatin1String(t)),
                        {p.id})
                      .toInt(),
                  0)
            << t;
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM Detail_Proforma WHERE Id_Proforma = ?"), {copy}).toInt(),
        2);
    EXPECT_EQ(tdv::data::deleteProforma(*module, p.id).key, QStringLiteral("strmsgProformaGone"));

    // The list then holds only the copy, with its client's name.
    const QList<tdv::data::ProformaListRow> rows = tdv::data::proformaList(*module);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].number, number);
    EXPECT_EQ(rows[0].clientName, QStringLiteral("Dupont"));
}

} // namespace
