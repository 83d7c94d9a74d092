#pragma once
// A company folder ready to invoice: two clients (one exempt from VAT), two
// stock-managed articles, the invoice and payment prefixes, the invoice
// counter, invoices as the stock stage, a 0.01 rounding step and a user of
// level 5. The globals the invoice routines read are put back after each
// test.

#include "stock_fixture.h"

#include "datalayer/documents/Invoices.h"
#include "datalayer/documents/Payments.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"

class InvoiceTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        saved_ = {UserLevel,          TauxArrondi,      StampDutyOn,        StampMode,
                  TauxTimbre,         TableCodePostaux, AllowInputCode,     AllowDeleteReglement,
                  MaxEcheanceAllowed, DelaiEcheance,    CheckSequentialCode};
        UserLevel = 5;
        TauxArrondi = 100; // amounts to the cent
        StampDutyOn = true;
        StampMode.clear();
        TauxTimbre = 1; // 1 % of a cash payment
        TableCodePostaux = QStringLiteral("ag");
        AllowInputCode = false;
        AllowDeleteReglement = true;
        MaxEcheanceAllowed = 4;
        DelaiEcheance = 30;
        CheckSequentialCode = false;
        ValidationStockVente = QStringLiteral("FACTURE");

        addArticle({1, QStringLiteral("A1"), 10});
        addArticle({2, QStringLiteral("A2"), 4});
        sql(QStringLiteral("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('CL01', 'Dupont', ?), "
                           "('CL02', 'Exempt', ?)"),
            {false, true});
        sql(QStringLiteral("DELETE FROM Codification"));
        sql(QStringLiteral(
            "INSERT INTO Codification (Code_facture_client, Code_reg_client) VALUES ('FC', 'RC')"));
        sql(QStringLiteral("DELETE FROM compteur WHERE code_table = 'FC'"));
        sql(QStringLiteral(
            "INSERT INTO compteur (table_name, code_table, valeur) VALUES ('facture_client', 'FC', 6)"));
    }
    void TearDown() override
    {
        UserLevel = saved_.level;
        TauxArrondi = saved_.step;
        StampDutyOn = saved_.stampOn;
        StampMode = saved_.stampMode;
        TauxTimbre = saved_.stampRate;
        TableCodePostaux = saved_.postal;
        AllowInputCode = saved_.inputCode;
        AllowDeleteReglement = saved_.deletePayments;
        MaxEcheanceAllowed = saved_.maxEcheances;
        DelaiEcheance = saved_.delai;
        CheckSequentialCode = saved_.sequential;
        StockTest::TearDown();
    }

    struct Line {
        QString article;
        double qty;
        double pu;
        double vat = 19;
        double discount = 0;
    };
    // Fills an open invoice: client, date and lines.
    void fill(tdv::data::InvoiceEdit &inv, const QString &client, const QList<Line> &lines,
              const QDate &date = QDate(2026, 3, 10))
    {
        inv.header().edit();
        inv.header().fieldByName(QStringLiteral("Code_client"))->setAsString(client);
        inv.header().fieldByName(QStringLiteral("Date_fact"))->setAsDate(date);
        inv.header().post();
        for (const Line &l : lines) {
            inv.lines().append();
            inv.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(l.article);
            // A line the quantity rule refuses as typed (no article, a
            // quantity below 1) comes as a bulk copy brings it: the save's
            // own checks must refuse it.
            const bool refusedAsTyped = l.article.isEmpty() || l.qty < 1;
            BulkLineCopy = refusedAsTyped;
            inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(l.qty);
            BulkLineCopy = false;
            inv.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(l.pu);
            inv.lines().fieldByName(QStringLiteral("taux_tva"))->setAsFloat(l.vat);
            inv.lines().fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(l.discount);
            inv.lines().fieldByName(QStringLiteral("code_depot"))->setAsString(QStringLiteral("D1"));
            inv.lines().post();
        }
    }
    // A new saved invoice; its id.
    int newInvoice(const QString &client, const QList<Line> &lines,
                   const tdv::data::InvoiceEdit::SaveInput &in = tdv::data::InvoiceEdit::SaveInput())
    {
        tdv::data::InvoiceEdit inv(*module);
        EXPECT_TRUE(inv.openNew().ok());
        fill(inv, client, lines);
        const tdv::data::InvoiceSave s = inv.save(in);
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s.id;
    }
    double money(const QString &text, const QVariantList &params = {})
    {
        return value(text, params).toDouble();
    }
    // The invoice's payment lines: amount, settled, number, in line order.
    struct Payment {
        int id;
        double amount;
        bool settled;
        QString number;
        double stamp;
    };
    QList<Payment> payments(int invoiceId)
    {
        QList<Payment> out;
        for (const QVariantList &r :
             db().rows(QStringLiteral(
                           "SELECT Num_Ligne, Montant_Reg, Regler, Num_Reg, Timbre FROM Reglement_Client "
                           "WHERE id_fact = ? ORDER BY Num_Ligne"),
                       {invoiceId}))
            out << Payment{r.value(0).toInt(), r.value(1).toDouble(), r.value(2).toBool(),
                           r.value(3).toString(), r.value(4).toDouble()};
        return out;
    }
    double stampTotal(int invoiceId)
    {
        return money(QStringLiteral("SELECT Montant_timbre FROM Facture WHERE Num_Ligne = ?"), {invoiceId});
    }

private:
    struct Saved {
        quint16 level;
        int step;
        bool stampOn;
        QString stampMode;
        double stampRate;
        QString postal;
        bool inputCode, deletePayments;
        int maxEcheances, delai;
        bool sequential;
    } saved_{};
};
