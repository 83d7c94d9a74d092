/*
 * Turns the stock test fixture into a gtest base for purchasing tests. SetUp runs the stock setup,
 * copies four globals into saved_, overrides them and sets ValidationStockAchat, then seeds
 * articles, suppliers, document prefixes and counters. TearDown writes the saved values back
 * before the stock teardown runs. Tests build documents through the helpers: newOrder opens a
 * SupplierOrderEdit, lets fill write its header and lines, then saves it. orderLines and received
 * read Detail_Cde_Four back, receive and receiveDirect save receptions (from an order line or
 * straight from articles), and counterValue reads one compteur row. The helpers check each step
 * with non-fatal EXPECT_TRUE, so a failing step does not stop the helper.
 */
#pragma once
// A company folder ready to buy: two suppliers, two stock-managed articles,
// the order, reception, supplier and supplier-payment prefixes, the "CF",
// "BR" and "BL" counters, a user of level 5 and a rounding step of a cent.
// The globals the purchase routines read are put back after each test.

#include "stock_fixture.h"

#include "datalayer/purchasing/Receptions.h"
#include "datalayer/purchasing/SupplierOrders.h"
#include "datalayer/purchasing/Suppliers.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"

class PurchaseTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        // Captured before any override so TearDown can restore them; the braces fill Saved in
        // declaration order: level, step, inputCode, sequential.
        saved_ = {UserLevel, TauxArrondi, AllowInputCode, CheckSequentialCode};
        UserLevel = 5;
        TauxArrondi = 100;
        AllowInputCode = false;
        CheckSequentialCode = false;
        ValidationStockAchat = QStringLiteral("COMMANDE");

        addArticle({1, QStringLiteral("A1"), 0, 0, 0, 8});
        addArticle({2, QStringLiteral("A2"), 0, 0, 0, 5});
        sql(QStringLiteral("INSERT INTO Four (Code_four, nom, Montant_credit) VALUES ('F1', 'Grossiste', 0), "
                           "('F2', 'Importateur', 0)"));
        // Emptied first so the single row inserted next is the only Codification row the purchase
        // routines can find.
        sql(QStringLiteral("DELETE FROM Codification"));
        sql(QStringLiteral(
            "INSERT INTO Codification (Code_bon_commande, Code_bon_rec, Code_four, Code_reg_four) "
            "VALUES ('CF', 'BR', 'FR', 'RF')"));
        // Only these three counters are replaced; any other compteur rows from the stock setup
        // stay. CF starts at 6, and the print test expects the first order to be CF0007. BR starts
        // at 0, and its first reception is BR0001.
        sql(QStringLiteral("DELETE FROM compteur WHERE code_table IN ('CF', 'BR', 'BL')"));
        sql(QStringLiteral(
            "INSERT INTO compteur (table_name, code_table, valeur) VALUES "
            "('commande_fournisseur', 'CF', 6), ('reception', 'BR', 0), ('livraison_client', 'BL', 3)"));
    }
    void TearDown() override
    {
        UserLevel = saved_.level;
        TauxArrondi = saved_.step;
        AllowInputCode = saved_.inputCode;
        CheckSequentialCode = saved_.sequential;
        StockTest::TearDown();
    }

    // One order line as a test states it; pu and vat default to 10 and 19, so {A1, 10, 2.5} is 10
    // units at 2.5 with 19 % VAT.
    struct Line {
        QString article;
        double qty;
        double pu = 10;
        double vat = 19;
    };
    // Writes supplier and date into the current header row in one edit/post, then appends and
    // posts one detail row per Line, all in depot D1 with a zero discount. It neither opens nor
    // saves: the order must already be open, and saving is left to the caller.
    void fill(tdv::data::SupplierOrderEdit &order, const QString &supplier, const QList<Line> &lines,
              const QDate &date = QDate::currentDate())
    {
        order.header().edit();
        order.header().fieldByName(QStringLiteral("Code_Four"))->setAsString(supplier);
        order.header().fieldByName(QStringLiteral("Date_Commande"))->setAsDate(date);
        order.header().post();
        for (const Line &l : lines) {
            order.lines().append();
            order.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(l.article);
            order.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(l.qty);
            order.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(l.pu);
            order.lines().fieldByName(QStringLiteral("taux_tva"))->setAsFloat(l.vat);
            order.lines().fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(0);
            order.lines().fieldByName(QStringLiteral("CODE_DEPOT"))->setAsString(QStringLiteral("D1"));
            order.lines().post();
        }
    }
    // A new saved order; its id.
    QString newOrder(const QString &supplier, const QList<Line> &lines,
                     const QDate &date = QDate::currentDate(),
                     const tdv::data::SupplierOrderEdit::SaveInput &in = {})
    {
        tdv::data::SupplierOrderEdit order(*module);
        EXPECT_TRUE(order.openNew().ok());
        fill(order, supplier, lines, date);
        // The SaveInput is passed through as given, e.g. the print test's numFact; with the
        // default {} every field keeps its default.
        const tdv::data::SupplierOrderSave s = order.save(in);
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        // EXPECT_TRUE does not stop the helper, so the id is returned whether or not the save
        // succeeded.
        return s.id;
    }
    // The order lines' keys, in line order.
    QList<int> orderLines(const QString &orderId)
    {
        // Sorted by num_ligne so callers can rely on first() being the lowest key; an unknown
        // order yields an empty list.
        QList<int> keys;
        for (const QVariantList &r :
             db().rows(QStringLiteral(
                           "SELECT num_ligne FROM Detail_Cde_Four WHERE Id_Commande = ? ORDER BY num_ligne"),
                       {orderId}))
            keys << r.value(0).toInt();
        return keys;
    }
    // Reads how much of one order line has been received so far, looked up by its num_ligne key
    // alone.
    double received(int orderLine)
    {
        return value(QStringLiteral("SELECT Qte_recu FROM Detail_Cde_Four WHERE num_ligne = ?"), {orderLine})
            .toDouble();
    }
    // A saved reception of order `orderId` taking `quantity` of order line
    // `orderLine`; its id.
    QString receive(const QString &orderId, int orderLine, double quantity,
                    const QString &delivery = QStringLiteral("BL-1"))
    {
        // Order-based path: openNew, chooseOrder, then takeOrderLine brings the order line in as
        // the current reception line, which is edited next; delivery becomes the save's
        // deliveryNumber.
        tdv::data::ReceptionEdit r(*module);
        EXPECT_TRUE(r.openNew().ok());
        EXPECT_TRUE(r.chooseOrder(orderId).ok());
        const tdv::data::PurchaseOutcome taken = r.takeOrderLine(orderLine);
        EXPECT_TRUE(taken.ok()) << taken.text().toStdString();
        // Edits the row takeOrderLine left current, replacing only its Qte_recu with the requested
        // quantity.
        r.lines().edit();
        r.lines().fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(quantity);
        r.lines().post();
        const tdv::data::ReceptionSave s = r.save({.deliveryNumber = delivery});
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s.id;
    }
    // A direct reception of supplier `supplier`: one line per article.
    QString receiveDirect(const QString &supplier, const QList<QPair<QString, double>> &lines)
    {
        // No order is chosen here: the supplier is set on the header, then each pair adds a line
        // by article code (first) and sets its received quantity (second). Every reception saved
        // by this helper carries delivery number "D".
        tdv::data::ReceptionEdit r(*module);
        EXPECT_TRUE(r.openNew().ok());
        r.header().edit();
        r.header().fieldByName(QStringLiteral("Code_Four"))->setAsString(supplier);
        r.header().post();
        for (const auto &l : lines) {
            EXPECT_TRUE(r.addDirectLine(l.first).ok());
            r.lines().edit();
            r.lines().fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(l.second);
            r.lines().post();
        }
        const tdv::data::ReceptionSave s = r.save({.deliveryNumber = QStringLiteral("D")});
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s.id;
    }
    // Reads a counter's valeur by its code_table, e.g. "CF", which SetUp leaves at 6.
    int counterValue(const char *code)
    {
        return value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = ?"),
                     {QString::fromLatin1(code)})
            .toInt();
    }

private:
    // Holds the four globals SetUp overrides and TearDown restores; value-initialized so its
    // fields start out defined.
    struct Saved {
        quint16 level;
        int step;
        bool inputCode, sequential;
    } saved_{};
};
