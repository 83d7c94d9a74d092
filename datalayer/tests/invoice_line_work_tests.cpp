// Work on the lines of a saved client invoice from its card in consultation:
// the lines' VAT rates read again from the articles, and the invoicing of
// one article cancelled.

#include "invoice_fixture.h"

#include "datalayer/documents/InvoiceLineWork.h"

#include "platform/db/Database.h"

#include <gtest/gtest.h>

namespace {

class InvoiceLineWork : public InvoiceTest {
protected:
    // The lines of an invoice as "article:rate", in line order.
    QStringList lineRates(int invoiceId)
    {
        QStringList out;
        for (const QVariantList &r : db().rows(
                 QStringLiteral(
                     "SELECT Code_article, taux_tva FROM facture_ligne WHERE id_fact = ? ORDER BY num_ligne"),
                 {invoiceId}))
            out << r.value(0).toString() + QLatin1Char(':') + QString::number(r.value(1).toDouble());
        return out;
    }
    QStringList lineArticles(int invoiceId)
    {
        QStringList out;
        for (const QVariantList &r :
             db().rows(QStringLiteral(
                           "SELECT Code_article FROM facture_ligne WHERE id_fact = ? ORDER BY num_ligne"),
                       {invoiceId}))
            out << r.value(0).toString();
        return out;
    }
    int lineId(int invoiceId, int index)
    {
        // lineId counts from 0 in num_ligne order and must name an existing line, since QList::at
        // requires a valid position; lineId(id, 2) is the third line.
        return db()
            .rows(QStringLiteral("SELECT num_ligne FROM facture_ligne WHERE id_fact = ? ORDER BY num_ligne"),
                  {invoiceId})
            .at(index)
            .value(0)
            .toInt();
    }
    QString numberOf(int invoiceId)
    {
        return value(QStringLiteral("SELECT Num_Fact FROM Facture WHERE Num_Ligne = ?"), {invoiceId})
            .toString();
    }
    // The pending rows of an invoice: the articles, in line order.
    QStringList pendingArticles(int invoiceId)
    {
        QStringList out;
        // Joins on the article's Num_Ligne to turn each pending row's article_id back into a code,
        // and keeps only rows of type 'FC', the invoice prefix the fixture puts in Codification.
        for (const QVariantList &r : db().rows(
                 QStringLiteral("SELECT a.Code_article FROM encours_stock e JOIN Article a ON a.Num_Ligne = "
                                "e.article_id WHERE e.type_piece = 'FC' AND e.num_piece = ? ORDER BY "
                                "e.ligne_id"),
                 {numberOf(invoiceId)}))
            out << r.value(0).toString();
        return out;
    }
    double storedVat(int invoiceId)
    {
        // Reads the stored header total rather than recomputing one from the lines, so it shows
        // whether an operation rewrote the header.
        return money(QStringLiteral("SELECT Total_tva FROM Facture WHERE Num_Ligne = ?"), {invoiceId});
    }
    void setInvoice(int invoiceId, const char *field, const QVariant &v)
    {
        // The column name goes into the SQL text through arg; only the value and the id are bound.
        sql(QStringLiteral("UPDATE Facture SET %1 = ? WHERE Num_Ligne = ?").arg(QLatin1String(field)),
            {v, invoiceId});
    }
};

} // namespace

TEST_F(InvoiceLineWork, VatUpdateTakesTheArticlesRatesAndTheTotalsFollowAtTheRecalculation)
{
    // The articles' rates changed since the invoice was made.
    sql(QStringLiteral("UPDATE Article SET Taux_Taxe = 9 WHERE Code_article = 'A1'"));
    // Each article's rate now differs from the rate typed on its line: A1, typed at 19, reads 9,
    // and A2, typed at 7, reads 19.
    sql(QStringLiteral("UPDATE Article SET Taux_Taxe = 19 WHERE Code_article = 'A2'"));
    // 180 net at 19 % and 50 at 7 %: 37.70 VAT, 267.70 to pay.
    const int id = newInvoice(QStringLiteral("CL01"),
                              {{QStringLiteral("A1"), 2, 100, 19, 10}, {QStringLiteral("A2"), 1, 50, 7}});
    // The exempt client's line is stored at a 0 rate even though it was typed at 19, as every
    // check of lineRates(exempt) below expects.
    const int exempt = newInvoice(QStringLiteral("CL02"), {{QStringLiteral("A1"), 1, 10, 19}});
    const QStringList before{QStringLiteral("A1:19"), QStringLiteral("A2:7")};
    ASSERT_EQ(lineRates(id), before);
    // The first line is 2 x 100 less 10 %, that is 180 net; with A2's 50 the net is 230, and the
    // single open payment line carries all of it plus the VAT.
    ASSERT_DOUBLE_EQ(payments(id).value(0).amount, 267.7);

    // Each case sets one refusing condition and runs both the check and the update on its invoice.
    // It then undoes the condition before the rate checks, so the next case starts again from
    // level 5, an unvalidated invoice and the rates as typed.
    struct Refused {
        const char *why;
        std::function<void()> arrange, undo;
        int invoice;
        const char *key;
    } refusals[] = {
        {"level 2", [] { UserLevel = 2; }, [] { UserLevel = 5; }, id, "strmsgAccessLevel"},
        {"validated", [&] { setInvoice(id, "Valider", true); }, [&] { setInvoice(id, "Valider", false); }, id,
         "strmsgValidated"},
        {"exempt client", [] {}, [] {}, exempt, "strmsgCannotEditClientExempt"},
        {"no such invoice", [] {}, [] {}, 999, "strmsgNotFound"},
    };
    for (const Refused &r : refusals) {
        r.arrange();
        // The check and the update must answer with the same refusal key, and neither may change a
        // rate on either invoice.
        EXPECT_EQ(tdv::data::checkUpdateInvoiceLineVat(*module, r.invoice).key, QLatin1String(r.key))
            << r.why;
        EXPECT_EQ(tdv::data::updateInvoiceLineVat(*module, r.invoice).key, QLatin1String(r.key)) << r.why;
        r.undo();
        EXPECT_EQ(lineRates(id), before) << r.why;
        EXPECT_EQ(lineRates(exempt), QStringList{QStringLiteral("A1:0")}) << r.why;
    }

    // The check alone passes and leaves the rates as typed; only the update rewrites them.
    ASSERT_TRUE(tdv::data::checkUpdateInvoiceLineVat(*module, id).ok());
    EXPECT_EQ(lineRates(id), before);
    ASSERT_TRUE(tdv::data::updateInvoiceLineVat(*module, id).ok());
    EXPECT_EQ(lineRates(id), (QStringList{QStringLiteral("A1:9"), QStringLiteral("A2:19")}));
    // The stored totals wait for the recalculation.
    EXPECT_DOUBLE_EQ(storedVat(id), 37.7);
    ASSERT_TRUE(tdv::data::recalculateInvoice(*module, id).ok());
    EXPECT_DOUBLE_EQ(storedVat(id), 25.7); // 180 x 9 % + 50 x 19 %
    // The open line follows the amount to pay, as "Reste à régler" does.
    const double toPay = tdv::data::invoiceTotals(db(), id).netAPayer.toDouble();
    // 230 net plus the new 25.7 VAT gives 255.7.
    EXPECT_DOUBLE_EQ(toPay, 255.7);
    // There is still one payment line: the recalculation changes the open line's amount and adds
    // no line for the difference.
    ASSERT_EQ(payments(id).size(), 1);
    EXPECT_DOUBLE_EQ(payments(id).front().amount, toPay);
}

TEST_F(InvoiceLineWork, CancellingAnArticleRemovesAllItsLinesAndTheLastArticleTheInvoice)
{
    // A1 stands on two lines of the invoice; another invoice also sells A1.
    const int id = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 2, 100, 19},
                                                       {QStringLiteral("A2"), 1, 50, 7},
                                                       {QStringLiteral("A1"), 3, 100, 19}});
    const int other = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 1, 100, 19}});
    const QStringList all{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A1")};
    ASSERT_EQ(pendingArticles(id), all);

    // The question first: what would go, nothing written.
    const tdv::data::ArticleCancellation asked =
        tdv::data::checkCancelInvoiceArticle(*module, id, lineId(id, 2));
    // lineId(id, 2) is the second A1 line. Naming one line of an article selects every line of
    // that article, and A2 keeps the invoice alive.
    ASSERT_TRUE(asked.ok()) << asked.text().toStdString();
    EXPECT_EQ(asked.article, QStringLiteral("A1"));
    EXPECT_FALSE(asked.deletesInvoice);
    EXPECT_EQ(lineArticles(id), all);

    // Passing the same second A1 line also removes the first A1 line, along with the pending-stock
    // rows of both.
    const tdv::data::ArticleCancellation done = tdv::data::cancelInvoiceArticle(*module, id, lineId(id, 2));
    ASSERT_TRUE(done.ok()) << done.text().toStdString();
    EXPECT_FALSE(done.deletesInvoice);
    EXPECT_EQ(lineArticles(id), QStringList{QStringLiteral("A2")});
    EXPECT_EQ(pendingArticles(id), QStringList{QStringLiteral("A2")});
    // Totals and the open line follow: 50 + 7 %.
    const tdv::data::InvoiceTotals t = tdv::data::invoiceTotals(db(), id);
    // 7 % of 50 is 3.5, so the open line drops to 53.5.
    EXPECT_DOUBLE_EQ(t.totalHt.toDouble(), 50);
    EXPECT_DOUBLE_EQ(t.totalTva.toDouble(), 3.5);
    ASSERT_EQ(payments(id).size(), 1);
    EXPECT_DOUBLE_EQ(payments(id).front().amount, 53.5);
    // The other invoice keeps its A1.
    EXPECT_EQ(lineArticles(other), QStringList{QStringLiteral("A1")});
    EXPECT_EQ(pendingArticles(other), QStringList{QStringLiteral("A1")});

    // The only article left: cancelling it deletes the invoice, a deletion's level.
    UserLevel = 3;
    // At level 3 the cancellation that would delete the invoice is refused and the A2 line stays;
    // level 4, set below, passes.
    const tdv::data::ArticleCancellation low = tdv::data::cancelInvoiceArticle(*module, id, lineId(id, 0));
    EXPECT_EQ(low.key, QStringLiteral("strmsgAccessLevel"));
    EXPECT_EQ(lineArticles(id), QStringList{QStringLiteral("A2")});
    UserLevel = 4;
    EXPECT_TRUE(tdv::data::checkCancelInvoiceArticle(*module, id, lineId(id, 0)).deletesInvoice);
    // The number is read before the deletion, because the Facture row that links the id to its
    // number is gone afterwards and the pending-stock check needs the number.
    const QString number = numberOf(id);
    const tdv::data::ArticleCancellation last = tdv::data::cancelInvoiceArticle(*module, id, lineId(id, 0));
    ASSERT_TRUE(last.ok()) << last.text().toStdString();
    EXPECT_TRUE(last.deletesInvoice);
    // The header, its lines, its payment lines and its pending-stock rows all go, while the other
    // invoice keeps its A1 line.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Facture WHERE Num_Ligne = ?"), {id}).toInt(), 0);
    EXPECT_TRUE(lineArticles(id).isEmpty());
    EXPECT_TRUE(payments(id).isEmpty());
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE num_piece = ?"), {number}).toInt(), 0);
    EXPECT_EQ(lineArticles(other), QStringList{QStringLiteral("A1")});
}

TEST_F(InvoiceLineWork, CancellingAnArticleIsRefusedWithNothingWritten)
{
    const int id = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 2, 100, 19},
                                                       {QStringLiteral("A2"), 1, 50, 7},
                                                       {QStringLiteral("A1"), 3, 100, 19}});
    const int other = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A2"), 1, 50, 7}});
    // first and second are the two A1 lines. Most refusals pass first while several set their
    // condition on second, so the checks cover each line of the article, not only the one named.
    const int first = lineId(id, 0), second = lineId(id, 2);
    const QString number = numberOf(id);
    const QStringList all{QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A1")};
    struct Refused {
        const char *why;
        std::function<void()> arrange, undo;
        int line;
        const char *key;
    } refusals[] = {
        {"level 2", [] { UserLevel = 2; }, [] { UserLevel = 5; }, first, "strmsgAccessLevel"},
        {"validated", [&] { setInvoice(id, "Valider", true); }, [&] { setInvoice(id, "Valider", false); },
         first, "strmsgFactureValider"},
        {"blocked", [&] { setInvoice(id, "Bloque", true); }, [&] { setInvoice(id, "Bloque", false); }, first,
         "strmsgBlocked"},
        // The article's other line has been delivered.
        {"delivered",
         [&] { sql(QStringLiteral("UPDATE facture_ligne SET Qte_livre = 1 WHERE num_ligne = ?"), {second}); },
         [&] { sql(QStringLiteral("UPDATE facture_ligne SET Qte_livre = 0 WHERE num_ligne = ?"), {second}); },
         first, "strmsgCannotDeleteItem"},
        // The stock of the article's other line has moved.
        {"posted",
         [&] {
             // The stock movement is tied to second by ligne_id and to this invoice by its number
             // and date.
             sql(QStringLiteral(
                     "INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Code_Article, Quantite, ligne_id, num_piece, "
                     "Date_Piece) VALUES (1, '1', 'A1', 3, ?, ?, ?)"),
                 {second, number, QDate(2026, 3, 10)});
         },
         [&] { sql(QStringLiteral("DELETE FROM Mvt_Stk")); }, first, "strmsgCannotDeleteLine"},
        {"a line of another invoice", [] {}, [] {}, lineId(other, 0), "strmsgInvoiceLineGone"},
    };
    // As in the VAT test, the check and the cancellation must return the same key; after the undo,
    // both invoices' lines and pending rows must be as they were.
    for (const Refused &r : refusals) {
        r.arrange();
        EXPECT_EQ(tdv::data::checkCancelInvoiceArticle(*module, id, r.line).key, QLatin1String(r.key))
            << r.why;
        EXPECT_EQ(tdv::data::cancelInvoiceArticle(*module, id, r.line).key, QLatin1String(r.key)) << r.why;
        r.undo();
        EXPECT_EQ(lineArticles(id), all) << r.why;
        EXPECT_EQ(pendingArticles(id), all) << r.why;
        EXPECT_EQ(lineArticles(other), QStringList{QStringLiteral("A2")}) << r.why;
    }

    // A settled payment keeps the invoice whose last article is cancelled.
    const int single = newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 1, 100, 0}});
    // The single invoice is 1 x 100 at 0 %, and a cash entry of 100 is settled on its one open
    // line.
    tdv::data::PaymentEntry cash;
    cash.codeReg = QStringLiteral("ESP");
    cash.typeReg = QStringLiteral("E");
    cash.amount = tdv::db::Currency::fromUnits(100);
    ASSERT_TRUE(tdv::data::settlePayment(*module, payments(single).value(0).id, cash).ok());
    // With a settled payment line the last article cannot go, since cancelling it would delete the
    // invoice; the line and the payment stay.
    EXPECT_EQ(tdv::data::cancelInvoiceArticle(*module, single, lineId(single, 0)).key,
              QStringLiteral("strmsgInvoiceHasPayments"));
    EXPECT_EQ(lineArticles(single), QStringList{QStringLiteral("A1")});
    EXPECT_EQ(payments(single).size(), 1);
}
