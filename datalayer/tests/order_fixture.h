#pragma once
// A company folder ready to take client orders: the invoice fixture's
// clients and articles (A1 at 100, A2 at 50, both at 19 % VAT), the order,
// invoice and payment prefixes, the "CC" counter, a cash payment mode, and
// helpers that save an order through its unit of work.

#include "invoice_fixture.h"

#include "datalayer/documents/OrderList.h"
#include "datalayer/documents/Orders.h"

class OrderTest : public InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        savedStage_ = ValidationStockVente;
        ValidationStockVente = QStringLiteral("COMMANDE");
        AlerteStock = false;
        sql(QStringLiteral("UPDATE Codification SET Code_commande = 'CC'"));
        sql(QStringLiteral("UPDATE Article SET Pu_Vente_HT = ? WHERE Code_article = 'A1'"), {100.0});
        sql(QStringLiteral("UPDATE Article SET Pu_Vente_HT = ? WHERE Code_article = 'A2'"), {50.0});
        sql(QStringLiteral("DELETE FROM compteur WHERE code_table IN ('CC', 'BP')"));
        sql(QStringLiteral("INSERT INTO compteur (table_name, code_table, valeur) VALUES ('commande_client', "
                           "'CC', 0), ('bon_caisse', 'BP', 0)"));
        sql(QStringLiteral("INSERT INTO Client (Code_client, nom, regime_suspensif, Exoneration) VALUES "
                           "('CL03', 'Suspendu', ?, ?)"),
            {true, true});
    }
    void TearDown() override
    {
        ValidationStockVente = savedStage_;
        InvoiceTest::TearDown();
    }

    // A saved order of `lines` (article, quantity, price, VAT); its number.
    QString newOrder(const QString &client, const QList<Line> &lines,
                     const QDate &date = QDate::currentDate())
    {
        tdv::data::OrderEdit order(*module);
        EXPECT_TRUE(order.openNew().ok());
        order.header().fieldByName(QStringLiteral("Date_Commande"))->setAsDate(date);
        EXPECT_TRUE(order.chooseClient(client).ok());
        for (const Line &l : lines) {
            EXPECT_TRUE(order.addArticle(l.article).ok());
            order.lines().edit();
            order.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(l.qty);
            order.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(l.pu);
            order.lines().fieldByName(QStringLiteral("taux_tva"))->setAsFloat(l.vat);
            order.lines().fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(l.discount);
            order.lines().post();
        }
        const tdv::data::OrderSave s = order.save();
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s.number;
    }
    // An other tax of the order (a fixed amount when not by rate), then its totals.
    void addOrderTax(const QString &order, int code, double rate, bool byRate = true)
    {
        const int id =
            value(QStringLiteral("SELECT COMMANDE_ID FROM Commande_Client WHERE Num_Commande = ?"), {order})
                .toInt();
        const int line = value(QStringLiteral("SELECT MAX(Num_Ligne) FROM commandecli_taxe")).toInt() + 1;
        sql(QStringLiteral(
                "INSERT INTO commandecli_taxe (Num_Ligne, code_taxe, ordre, commande_id, taux_taxe, "
                "montant, IsTaxByRate) VALUES (?, ?, 1, ?, ?, 0, ?)"),
            {line, code, id, rate, byRate});
        tdv::db::Transaction tx(db());
        tdv::data::storeOrderTotals(*module, order);
        tx.commit();
    }
    tdv::data::PaymentEntry cash(double amount)
    {
        tdv::data::PaymentEntry e;
        e.codeReg = QStringLiteral("ESP");
        e.typeReg = QStringLiteral("E");
        e.numCodeReg = 1;
        e.amount = tdv::db::Currency::fromDouble(amount);
        return e;
    }
    QVariant orderField(const QString &order, const char *field)
    {
        return value(
            QStringLiteral("SELECT %1 FROM Commande_Client WHERE Num_Commande = ?").arg(QLatin1String(field)),
            {order});
    }

private:
    QString savedStage_;
};
