// The client invoice list: its rows, filters and sorting, and the commands
// it runs (validation, posting, cancellation, credit note, delivery note,
// duplicate) on stored invoices of two clients over two months.

#include "invoice_fixture.h"

#include "datalayer/documents/InvoiceList.h"
#include "platform/db/DateValues.h"

#include <gtest/gtest.h>

using namespace tdv::data;
using tdv::db::Currency;

namespace {

// Adds a third client, CL03, and the credit-note and delivery-note prefixes with counters at 0, so
// the first credit note is AV0001 and the first delivery note BL0001. The invoice counter, left at
// 6 by the base fixture, makes the first invoice FC0007.
class InvoiceList : public InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        sql(QStringLiteral("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('CL03', 'Albert', ?)"),
            {false});
        sql(QStringLiteral("UPDATE Codification SET Code_avoir_client = 'AV', Code_bl = 'BL'"));
        sql(QStringLiteral("DELETE FROM compteur WHERE code_table IN ('AV', 'BL')"));
        sql(QStringLiteral(
            "INSERT INTO compteur (table_name, code_table, valeur) VALUES ('avoir_client', 'AV', "
            "0), ('livraison_client', 'BL', 0)"));
    }
    int invoiceOn(const QString &client, const QDate &date, const QList<Line> &lines)
    {
        // Works like the base fixture's newInvoice but with a chosen date, and always saves with
        // the default SaveInput.
        InvoiceEdit inv(*module);
        EXPECT_TRUE(inv.openNew().ok());
        fill(inv, client, lines, date);
        const InvoiceSave s = inv.save();
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s.id;
    }
    QString numberOf(int id)
    {
        return value(QStringLiteral("SELECT Num_Fact FROM Facture WHERE Num_Ligne = ?"), {id}).toString();
    }
    QStringList numbers(const QList<InvoiceListRow> &rows)
    {
        QStringList out;
        for (const InvoiceListRow &r : rows)
            out << r.number;
        return out;
    }
    PaymentEntry cash(double amount)
    {
        PaymentEntry e;
        e.codeReg = QStringLiteral("ESP");
        e.typeReg = QStringLiteral("E");
        e.numCodeReg = 1;
        e.amount = Currency::fromDouble(amount);
        return e;
    }
    // Settles `amount` of the invoice's open line (split off first when
    // the line is larger).
    void settle(int id, double amount)
    {
        // The first payment line in line order is taken as the open one. When it is larger than
        // amount, splitting by amount should leave a line of exactly that amount; for example,
        // settling 150 of a's 1 000 line.
        const Payment open = payments(id).value(0);
        if (open.amount > amount)
            ASSERT_TRUE(splitLine(*module, open.id, Split::ByAmount, amount).ok());
        // Lines are matched by exact double equality, which holds for the whole amounts these
        // tests use. An open line smaller than amount, or an amount already settled, reaches the
        // FAIL below.
        for (const Payment &p : payments(id))
            if (!p.settled && p.amount == amount) {
                ASSERT_TRUE(settlePayment(*module, p.id, cash(amount)).ok());
                return;
            }
        FAIL() << "no open line of " << amount;
    }
    // Four invoices: FC0007 CL01 10 March (1 000), FC0008 CL02 31 March (40),
    // FC0009 CL01 1 April (300), FC0010 CL03 20 April (2 x 50).
    void fourInvoices()
    {
        a = invoiceOn(QStringLiteral("CL01"), QDate(2026, 3, 10), {{QStringLiteral("A1"), 10, 100, 0}});
        b = invoiceOn(QStringLiteral("CL02"), QDate(2026, 3, 31), {{QStringLiteral("A2"), 4, 10, 0}});
        c = invoiceOn(QStringLiteral("CL01"), QDate(2026, 4, 1), {{QStringLiteral("A2"), 3, 100, 0}});
        // d is the only invoice with two lines, so the four invoices hold five facture_ligne rows,
        // the count the cancellation tests start from.
        d = invoiceOn(QStringLiteral("CL03"), QDate(2026, 4, 20),
                      {{QStringLiteral("A1"), 1, 50, 0}, {QStringLiteral("A2"), 1, 50, 0}});
    }
    // These are the ids of the four invoices, 0 until fourInvoices runs.
    int a = 0, b = 0, c = 0, d = 0;
};

} // namespace

TEST_F(InvoiceList, FiltersByClientStatePeriodWithValuesBound)
{
    fourInvoices();
    // Validating a and d makes FC0007 and FC0010 the validated rows that the state filters split
    // on.
    ASSERT_TRUE(validateInvoice(*module, a).ok());
    ASSERT_TRUE(validateInvoice(*module, d).ok());
    const QDate march1(2026, 3, 1), march31(2026, 3, 31), april1(2026, 4, 1), april30(2026, 4, 30);
    // Every filter field is optional. The period bounds are both included, as the one-day case on
    // 31 March shows, and the client code matches regardless of case.
    struct Case {
        const char *name;
        InvoiceListFilter filter;
        QStringList expected;
    } cases[] = {
        {"everything", {}, {"FC0007", "FC0008", "FC0009", "FC0010"}},
        {"one client", {.client = "CL01"}, {"FC0007", "FC0009"}},
        {"the client typed in lower case", {.client = "cl01"}, {"FC0007", "FC0009"}},
        {"validated", {.state = InvoiceState::Validated}, {"FC0007", "FC0010"}},
        {"not validated", {.state = InvoiceState::NotValidated}, {"FC0008", "FC0009"}},
        {"march, last day included", {.from = march1, .to = march31}, {"FC0007", "FC0008"}},
        {"april", {.from = april1, .to = april30}, {"FC0009", "FC0010"}},
        {"one day", {.from = march31, .to = march31}, {"FC0008"}},
        {"client and period", {.client = "CL01", .from = april1, .to = april30}, {"FC0009"}},
        {"client, period, validated",
         {.client = "CL01", .state = InvoiceState::Validated, .from = april1, .to = april30},
         {}},
        {"a quote in the code stays a value", {.client = "CL01' OR '1'='1"}, {}},
    };
    // invoiceList is called here without checkInvoiceFilter, so a code that names no client, such
    // as the quoted one, just yields no rows.
    for (const Case &k : cases)
        EXPECT_EQ(numbers(invoiceList(db(), k.filter)), k.expected) << k.name;

    // d's row: two lines of 50 at 0 % give 100 to pay, and the Piece column joins the number with
    // the year of the date as FC0010/2026.
    const InvoiceListRow row = invoiceList(db(), {.client = "CL03"}).value(0);
    EXPECT_EQ(row.clientName, QStringLiteral("Albert"));
    EXPECT_TRUE(row.validated);
    EXPECT_DOUBLE_EQ(row.totals.netAPayer.toDouble(), 100);
    EXPECT_EQ(invoiceColumnValue(row, InvoiceColumn::Piece).toString(), QStringLiteral("FC0010/2026"));
}

TEST_F(InvoiceList, FilterRefusals)
{
    // Each filter is checked alone: a period needs both ends in order, a named client must exist,
    // and the last case, a known client with a one-day period, is expected to pass.
    struct Case {
        InvoiceListFilter filter;
        const char *refusal;
    } cases[] = {
        {{.client = "NOPE"}, "strmsgClientNotExists"},
        {{.to = QDate(2026, 3, 1)}, "strmsgDateFromRequired"},
        {{.from = QDate(2026, 3, 1)}, "strmsgDateToRequired"},
        {{.from = QDate(2026, 3, 2), .to = QDate(2026, 3, 1)}, "strmsgIncorrectPeriod"},
        {{.client = "CL01", .from = QDate(2026, 3, 1), .to = QDate(2026, 3, 1)}, ""},
    };
    for (const Case &k : cases)
        EXPECT_EQ(checkInvoiceFilter(*module, k.filter).key, QString::fromLatin1(k.refusal)) << k.refusal;
    // invoiceListMessage turns a refusal key into the French text shown to the user.
    EXPECT_EQ(invoiceListMessage(checkInvoiceFilter(*module, {.client = "NOPE"})),
              QStringLiteral("Le client sélectionné n'existe pas !"));
}

TEST_F(InvoiceList, EachColumnSortsByItsOwnValue)
{
    // Only c is validated and only b is fully paid, so the Validated and Settled columns each set
    // one row apart from the rest.
    fourInvoices();
    ASSERT_TRUE(validateInvoice(*module, c).ok());
    settle(b, 40); // b fully paid
    // The expected orders are traced from the data. Ascending total HT is b 40, d 100, c 300, a 1
    // 000, and client names in alphabetical order put CL03 first, then CL01, then CL02. Rows that
    // tie keep number order, as a, b and d after c in the Validated case show.
    struct Case {
        InvoiceColumn column;
        bool ascending;
        QStringList expected;
    } cases[] = {
        {InvoiceColumn::Number, false, {"FC0010", "FC0009", "FC0008", "FC0007"}},
        {InvoiceColumn::Date, false, {"FC0010", "FC0009", "FC0008", "FC0007"}},
        {InvoiceColumn::Client, true, {"FC0007", "FC0009", "FC0008", "FC0010"}},
        {InvoiceColumn::ClientName, true, {"FC0010", "FC0007", "FC0009", "FC0008"}},
        {InvoiceColumn::Validated, false, {"FC0009", "FC0007", "FC0008", "FC0010"}},
        {InvoiceColumn::TotalHt, true, {"FC0008", "FC0010", "FC0009", "FC0007"}},
        {InvoiceColumn::NetToPay, false, {"FC0007", "FC0009", "FC0010", "FC0008"}},
        {InvoiceColumn::Settled, false, {"FC0008", "FC0007", "FC0009", "FC0010"}},
    };
    // Each call uses the empty filter, so every column is checked on all four rows.
    for (const Case &k : cases)
        EXPECT_EQ(numbers(invoiceList(db(), {}, k.column, k.ascending)), k.expected) << int(k.column);
}

TEST_F(InvoiceList, ValidationAndPostingToAccounting)
{
    fourInvoices();
    // Blocking b makes a plain validation refuse it; passing true as the third argument validates
    // and unblocks in one call.
    sql(QStringLiteral("UPDATE Facture SET Bloque = ? WHERE Num_Ligne = ?"), {true, b});
    EXPECT_EQ(validateInvoice(*module, b).key, QStringLiteral("strmsgBlockedUnblock"));
    EXPECT_FALSE(value(QStringLiteral("SELECT Valider FROM Facture WHERE Num_Ligne = ?"), {b}).toBool());
    ASSERT_TRUE(validateInvoice(*module, b, true).ok());
    EXPECT_TRUE(value(QStringLiteral("SELECT Valider FROM Facture WHERE Num_Ligne = ?"), {b}).toBool());
    EXPECT_FALSE(value(QStringLiteral("SELECT Bloque FROM Facture WHERE Num_Ligne = ?"), {b}).toBool());
    // A second validation is refused rather than repeated.
    EXPECT_EQ(validateInvoice(*module, b).key, QStringLiteral("strmsgAlreadyValidated"));

    // a is not validated, so it cannot be posted; b, just validated, can.
    EXPECT_EQ(markPosted(*module, a).key, QStringLiteral("strmsgMustBeValidated"));
    ASSERT_TRUE(markPosted(*module, b).ok());
    // A period marks its invoices, validated or not, and no other.
    int marked = 0;
    // c is dated 1 April and d 20 April, the two bounds, so a count of 2 shows both ends are
    // included; a, dated in March, stays unposted.
    ASSERT_TRUE(markPeriodPosted(*module, QDate(2026, 4, 1), QDate(2026, 4, 20), &marked).ok());
    EXPECT_EQ(marked, 2);
    QList<bool> posted;
    for (const InvoiceListRow &r : invoiceList(db(), {}))
        posted << r.posted;
    // In default order the rows are a, b, c, d: b was posted by markPosted, and c and d by the
    // period.
    EXPECT_EQ(posted, (QList<bool>{false, true, true, true}));

    // Level 3 is refused both the validation and the cancellation of a.
    UserLevel = 3;
    EXPECT_EQ(validateInvoice(*module, a).key, QStringLiteral("strmsgAccessLevel"));
    EXPECT_EQ(cancelInvoice(*module, a, DeliveryNotes::Delete).key, QStringLiteral("strmsgAccessLevel"));
}

TEST_F(InvoiceList, CancelRemovesTheInvoiceAndWhatHangsOnItOnlyWithoutSettledPayments)
{
    fourInvoices();
    const QString number = numberOf(a);
    // An order already transferred to a, linked by number and id, with a detail line that carries
    // the number, and a's header pointing back to it; cancelling a must release all of these.
    sql(QStringLiteral(
            "INSERT INTO Commande_Client (Num_Commande, Code_client, Num_Fact, Transferer, id_fact) "
            "VALUES ('CC0001', 'CL01', ?, ?, ?)"),
        {number, true, a});
    sql(QStringLiteral("INSERT INTO Detail_Commande (Num_ligne, Num_Commande, Code_article, Num_Fact) VALUES "
                       "(1, 'CC0001', 'A1', ?)"),
        {number});
    sql(QStringLiteral("UPDATE Facture SET Num_commande = 'CC0001' WHERE Num_Ligne = ?"), {a});
    ASSERT_TRUE(validateInvoice(*module, a).ok()); // validated invoices can be cancelled
    // Settling 150 splits a's 1 000 open line, leaving a settled line of 150 next to an open one.
    settle(a, 150);
    const auto lines = payments(a);
    // The cancellation is refused while any line is settled, and the invoice line and every
    // payment line stay.
    EXPECT_EQ(cancelInvoice(*module, a, DeliveryNotes::Delete).key, QStringLiteral("strmsgSettledPayments"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?"), {a}).toInt(), 1);
    EXPECT_EQ(payments(a).size(), lines.size());

    // Undoing each settled line's settlement is what lets the cancellation through.
    for (const Payment &p : lines)
        if (p.settled)
            ASSERT_TRUE(cancelSettlements(*module, {p.id}).ok());
    const auto out = cancelInvoice(*module, a, DeliveryNotes::Delete);
    ASSERT_TRUE(out.ok()) << invoiceListMessage(out).toStdString();
    for (const char *q : {"SELECT COUNT(*) FROM Facture WHERE Num_Ligne = ?",
                          "SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?",
                          "SELECT COUNT(*) FROM Reglement_Client WHERE id_fact = ?"})
        EXPECT_EQ(value(QString::fromLatin1(q), {a}).toInt(), 0) << q;
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE num_piece = ?"), {number}).toInt(), 0);
    // The order can be invoiced again.
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Fact FROM Commande_Client")).toString(), QString());
    EXPECT_FALSE(value(QStringLiteral("SELECT Transferer FROM Commande_Client")).toBool());
    EXPECT_EQ(value(QStringLiteral("SELECT id_fact FROM Commande_Client")).toInt(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Fact FROM Detail_Commande")).toString(), QString());
    // The other invoices keep theirs.
    EXPECT_EQ(count("facture_ligne"), 4);
    EXPECT_EQ(payments(c).size(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE num_piece = ?"), {numberOf(c)})
                  .toInt(),
              1);
}

TEST_F(InvoiceList, CancelDeletesOrDetachesTheDeliveryNotes)
{
    // Each mode gets a fresh invoice and its own delivery note. Detail_Livraison counts 1 in the
    // Detach round only because the Delete round removed its own detail first.
    for (const DeliveryNotes notes : {DeliveryNotes::Delete, DeliveryNotes::Detach}) {
        const int id =
            invoiceOn(QStringLiteral("CL01"), QDate(2026, 3, 10), {{QStringLiteral("A1"), 2, 100, 0}});
        QString bl;
        ASSERT_TRUE(transferToDelivery(*module, id, &bl).ok());
        ASSERT_TRUE(cancelInvoice(*module, id, notes).ok());
        // The note is read by the number returned through bl, since with Detach it must stay but
        // no longer point at the invoice: Id_Facture is 0 and transf_fact is false.
        const auto rows = db().rows(QStringLiteral("SELECT Id_Facture, transf_fact FROM Livraison WHERE "
                                                   "Num_Livraison = ?"),
                                    {bl});
        if (notes == DeliveryNotes::Delete) {
            EXPECT_TRUE(rows.empty());
            EXPECT_EQ(count("Detail_Livraison"), 0);
        } else {
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows.front().value(0).toInt(), 0);
            EXPECT_FALSE(rows.front().value(1).toBool());
            EXPECT_EQ(count("Detail_Livraison"), 1);
        }
    }
}

TEST_F(InvoiceList, CancelRefusalsWriteNothing)
{
    fourInvoices();
    // a is blocked and b is already turned into a credit note; each refuses cancellation with its
    // own key, and all four headers and five lines remain.
    sql(QStringLiteral("UPDATE Facture SET Bloque = ? WHERE Num_Ligne = ?"), {true, a});
    sql(QStringLiteral("UPDATE Facture SET Transf_avoir = ? WHERE Num_Ligne = ?"), {true, b});
    EXPECT_EQ(cancelInvoice(*module, a, DeliveryNotes::Delete).key, QStringLiteral("strmsgBlockedNoChange"));
    EXPECT_EQ(cancelInvoice(*module, b, DeliveryNotes::Delete).key,
              QStringLiteral("strmsgAlreadyTransferred"));
    EXPECT_EQ(count("Facture"), 4);
    EXPECT_EQ(count("facture_ligne"), 5);

    // Stock has moved for one of d's lines on the pending-stock screen.
    const QString number = numberOf(d);
    // These are d's two pending-stock rows in line order; the first is the A1 line, which the
    // movement below posts with its encours_id and ligne_id.
    const auto pending =
        db().rows(QStringLiteral("SELECT encours_id, ligne_id FROM encours_stock WHERE num_piece = ? "
                                 "ORDER BY ligne_id"),
                  {number});
    ASSERT_EQ(pending.size(), 2u);
    TDataModule1::StockPosting p;
    p.CodeArticle = QStringLiteral("A1");
    p.CodeDepot = QStringLiteral("D1");
    p.TypeMvt = QStringLiteral("S");
    p.Quantite = 1;
    p.LigneId = pending[0].value(1).toInt();
    p.NumPiece = number;
    p.DatePiece = QDate(2026, 4, 20);
    p.EncoursId = pending[0].value(0).toInt();
    // Posting the movement consumes that pending row, leaving one. From then on d's cancellation
    // is refused, and its lines, pending row and payment line are kept.
    module->PostStockMovement(p);
    EXPECT_EQ(cancelInvoice(*module, d, DeliveryNotes::Delete).key, QStringLiteral("strmsgCannotPiece"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?"), {d}).toInt(), 2);
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE num_piece = ?"), {number}).toInt(), 1);
    EXPECT_EQ(payments(d).size(), 1);

    // The trial answers as the cancellation would and writes nothing, even
    // where the cancellation would go through.
    EXPECT_EQ(checkCancelInvoice(*module, a).key, QStringLiteral("strmsgBlockedNoChange"));
    EXPECT_EQ(checkCancelInvoice(*module, d).key, QStringLiteral("strmsgCannotPiece"));
    // c passes the trial yet keeps its header, its line and its open payment line.
    EXPECT_TRUE(checkCancelInvoice(*module, c).ok());
    EXPECT_EQ(count("Facture"), 4);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?"), {c}).toInt(), 1);
    EXPECT_EQ(payments(c).size(), 1);
}

TEST_F(InvoiceList, CreditNoteOfTheSettledAmountAndItsCancellation)
{
    fourInvoices();
    ASSERT_TRUE(validateInvoice(*module, d).ok());
    // d is validated but nothing is paid yet, so the credit note is refused for want of a payment.
    EXPECT_EQ(transferToCreditNote(*module, d).key, QStringLiteral("strmsgNoPayment"));
    settle(d, 60);
    EXPECT_EQ(transferToCreditNote(*module, c).key, QStringLiteral("strmsgNoPayment"));
    settle(c, 30);
    // For c, the missing payment was reported before the missing validation; once c is paid, the
    // validation check answers.
    EXPECT_EQ(transferToCreditNote(*module, c).key, QStringLiteral("strmsgMustBeValidated"));

    QString avoir;
    // The credit-note counter starts at 0, so the first note is AV0001; its amount is the 60
    // settled on d, not d's 100.
    ASSERT_TRUE(transferToCreditNote(*module, d, &avoir).ok());
    EXPECT_EQ(avoir, QStringLiteral("AV0001"));
    const auto note =
        db().rows(QStringLiteral("SELECT Num_Ligne, Montant_avoir, Code_Client, Num_Fact, Valider "
                                 "FROM Avoir WHERE id_fact = ?"),
                  {d});
    ASSERT_EQ(note.size(), 1u);
    EXPECT_DOUBLE_EQ(note.front().value(1).toDouble(), 60);
    EXPECT_EQ(note.front().value(2).toString(), QStringLiteral("CL03"));
    EXPECT_EQ(note.front().value(3).toString(), numberOf(d));
    // The new credit note is not validated, which is what allows its transfer to be cancelled
    // below.
    EXPECT_FALSE(note.front().value(4).toBool());
    // Every line at its invoiced quantity, whatever was paid.
    const auto lines =
        db().rows(QStringLiteral("SELECT Code_article, Qte_commande, Pu, Num_Avoir FROM Detail_avoir "
                                 "WHERE ID_AVOIR = ? ORDER BY Num_Ligne"),
                  {note.front().value(0)});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value(0).toString(), QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(lines[0].value(1).toDouble(), 1);
    EXPECT_DOUBLE_EQ(lines[0].value(2).toDouble(), 50);
    EXPECT_EQ(lines[0].value(3).toString(), avoir);
    EXPECT_EQ(lines[1].value(0).toString(), QStringLiteral("A2"));
    // A second transfer of the same invoice is refused.
    EXPECT_EQ(transferToCreditNote(*module, d).key, QStringLiteral("strmsgTransferredTo"));

    // Cancelled: credit note gone, invoice validated again; the counter
    // keeps its value.
    ASSERT_TRUE(cancelCreditNoteTransfer(*module, d).ok());
    EXPECT_EQ(count("Avoir"), 0);
    EXPECT_EQ(count("Detail_avoir"), 0);
    EXPECT_FALSE(value(QStringLiteral("SELECT Transf_avoir FROM Facture WHERE Num_Ligne = ?"), {d}).toBool());
    EXPECT_TRUE(value(QStringLiteral("SELECT Valider FROM Facture WHERE Num_Ligne = ?"), {d}).toBool());
    EXPECT_EQ(value(QStringLiteral("SELECT Num_Avoir FROM Facture WHERE Num_Ligne = ?"), {d}).toString(),
              QString());
    // Cancelling again finds nothing to cancel.
    EXPECT_EQ(cancelCreditNoteTransfer(*module, d).key, QStringLiteral("strmsgNotTransferred"));
    ASSERT_TRUE(transferToCreditNote(*module, d, &avoir).ok());
    EXPECT_EQ(avoir, QStringLiteral("AV0002"));
    sql(QStringLiteral("UPDATE Avoir SET Valider = ?"), {true});
    // Once the credit note is validated, its transfer can no longer be cancelled and the note
    // stays.
    EXPECT_EQ(cancelCreditNoteTransfer(*module, d).key, QStringLiteral("strmsgCreditNoteValidated"));
    EXPECT_EQ(count("Avoir"), 1);
}

TEST_F(InvoiceList, NumbersThatDoNotFitTheirFieldAreRefusedNotCut)
{
    fourInvoices();
    // a is validated and has 100 settled, so only the numbering can stop its credit note and its
    // duplicate.
    ASSERT_TRUE(validateInvoice(*module, a).ok());
    settle(a, 100);
    sql(QStringLiteral("UPDATE Codification SET Code_avoir_client = 'AVCL', Code_facture_client = 'FACT'"));
    // With four-letter prefixes and both counters at 9999, the next numbers end in 10000 and no
    // longer fit the number column; the credit-note refusal names the number it would have used.
    sql(QStringLiteral("UPDATE compteur SET valeur = 9999 WHERE code_table IN ('AV', 'FC')"));
    const auto credit = transferToCreditNote(*module, a);
    EXPECT_EQ(credit.key, QStringLiteral("strmsgNumberTooLong"));
    EXPECT_EQ(credit.detail, QStringLiteral("AVCL10000"));
    EXPECT_EQ(duplicateInvoice(*module, a).key, QStringLiteral("strmsgNumberTooLong"));
    EXPECT_EQ(count("Avoir"), 0);
    EXPECT_EQ(count("Facture"), 4);
    // The refusal leaves the counters at 9999, so no number is used up.
    EXPECT_EQ(value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'AV'")).toInt(), 9999);
    EXPECT_EQ(value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'FC'")).toInt(), 9999);
}

TEST_F(InvoiceList, DeliveryNoteOfTheWholeInvoiceOnce)
{
    const int id = invoiceOn(QStringLiteral("CL01"), QDate(2026, 3, 10),
                             {{QStringLiteral("A1"), 5, 100, 0}, {QStringLiteral("A2"), 3, 10, 0}});
    // A1 is already partly delivered, 2 of 5, before the transfer.
    sql(QStringLiteral("UPDATE facture_ligne SET Qte_livre = 2 WHERE Code_article = 'A1'"));
    const int blocked =
        invoiceOn(QStringLiteral("CL02"), QDate(2026, 3, 10), {{QStringLiteral("A2"), 1, 10, 0}});
    sql(QStringLiteral("UPDATE Facture SET Bloque = ? WHERE Num_Ligne = ?"), {true, blocked});
    // A blocked invoice is refused a delivery note.
    EXPECT_EQ(transferToDelivery(*module, blocked).key, QStringLiteral("strmsgBlockedNoEdit"));

    QString bl;
    ASSERT_TRUE(transferToDelivery(*module, id, &bl).ok());
    EXPECT_EQ(bl, QStringLiteral("BL0001"));
    EXPECT_TRUE(isInvoiceDelivered(db(), id));
    EXPECT_FALSE(isInvoiceDelivered(db(), blocked));
    const auto lines = db().rows(
        QStringLiteral(
            "SELECT Qte_livre, Qte_commande FROM facture_ligne WHERE id_fact = ? ORDER BY num_ligne"),
        {id});
    // The transfer delivers every line in full, including A1's remaining 3.
    for (const QVariantList &l : lines)
        EXPECT_DOUBLE_EQ(l.value(0).toDouble(), l.value(1).toDouble());
    // The invoice now counts as delivered, so a second note is refused and only one Livraison row
    // exists.
    EXPECT_EQ(transferToDelivery(*module, id).key, QStringLiteral("strmsgAlreadyDelivered"));
    EXPECT_EQ(count("Livraison"), 1);
}

TEST_F(InvoiceList, DuplicateIsANewInvoiceWithItsOwnOpenLineAndPendingStock)
{
    const int id = invoiceOn(QStringLiteral("CL01"), QDate(2026, 3, 10),
                             {{QStringLiteral("A1"), 2, 100, 19, 10}, {QStringLiteral("A2"), 1, 50, 7}});
    // These fields are set on the source to show which header fields the copy keeps (date, client,
    // Bloque) and which it clears or zeroes.
    sql(QStringLiteral("UPDATE Facture SET Bloque = ?, Num_commande = 'CC0009', Montant_timbre = 3, "
                       "Montant_acompte = 20, frais_port = 100, tva_frais_port = 19, Valider = ?, "
                       "Comptabilisee = ? WHERE Num_Ligne = ?"),
        {true, true, true, id});
    sql(QStringLiteral("UPDATE facture_ligne SET Qte_livre = Qte_commande, Pamp = 7, num_mvt = 'M1'"));
    // Stored totals gone stale: the copy's are recomputed from its lines.
    sql(QStringLiteral("UPDATE Facture SET Total_ht = 1 WHERE Num_Ligne = ?"), {id});

    QString number;
    int copy = 0;
    ASSERT_TRUE(duplicateInvoice(*module, id, &number, &copy).ok());
    // The source took FC0007 from the counter at 6, so the copy is FC0008.
    EXPECT_EQ(number, QStringLiteral("FC0008"));
    const auto head =
        db().rows(QStringLiteral("SELECT Num_Fact, Date_fact, Code_client, Bloque, Num_commande, "
                                 "Montant_timbre, Montant_acompte, frais_port, Valider, "
                                 "Comptabilisee FROM Facture WHERE Num_Ligne = ?"),
                  {copy});
    ASSERT_EQ(head.size(), 1u);
    const QVariantList &h = head.front();
    EXPECT_EQ(h.value(0).toString(), number);
    EXPECT_EQ(tdv::db::dateFromStorage(h.value(1)), QDate(2026, 3, 10));
    EXPECT_EQ(h.value(2).toString(), QStringLiteral("CL01"));
    EXPECT_TRUE(h.value(3).toBool());
    EXPECT_EQ(h.value(4).toString(), QString());
    for (int i : {5, 6, 7})
        EXPECT_DOUBLE_EQ(h.value(i).toDouble(), 0) << i;
    EXPECT_FALSE(h.value(8).toBool());
    EXPECT_FALSE(h.value(9).toBool());

    const auto lines =
        db().rows(QStringLiteral("SELECT Code_article, Qte_commande, Pu, Taux_remise, Qte_livre, "
                                 "Pamp, num_mvt FROM facture_ligne WHERE id_fact = ? ORDER BY "
                                 "num_ligne"),
                  {copy});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].value(0).toString(), QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(lines[0].value(1).toDouble(), 2);
    EXPECT_DOUBLE_EQ(lines[0].value(2).toDouble(), 100);
    EXPECT_DOUBLE_EQ(lines[0].value(3).toDouble(), 10);
    // Qte_licre, Pamp and num_mvt start at zero or empty on every copied line.
    for (const QVariantList &l : lines) {
        EXPECT_DOUBLE_EQ(l.value(4).toDouble(), 0);
        EXPECT_DOUBLE_EQ(l.value(5).toDouble(), 0);
        EXPECT_EQ(l.value(6).toString(), QString());
    }
    // 180 + 50 net, VAT 34.2 + 3.5: the open line carries what the copy's
    // own totals leave to pay.
    const InvoiceTotals t = invoiceTotals(db(), copy);
    // totalHt is 200 + 50 before the 10 % discount; 230 net plus 37.7 VAT gives 267.7, not the
    // stale Total_ht of 1 on the source.
    EXPECT_DOUBLE_EQ(t.totalHt.toDouble(), 250);
    EXPECT_DOUBLE_EQ(t.netAPayer.toDouble(), 267.7);
    const auto open = payments(copy);
    ASSERT_EQ(open.size(), 1);
    EXPECT_DOUBLE_EQ(open[0].amount, 267.7);
    EXPECT_FALSE(open[0].settled);
    EXPECT_EQ(open[0].number, QStringLiteral("000000"));
    // There are two pending-stock rows under the copy's number, one per line, alongside the
    // source's.
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'FC' AND num_piece = ?"),
              {number})
            .toInt(),
        2);
    // The source keeps its own.
    EXPECT_EQ(payments(id).size(), 1);
}

TEST_F(InvoiceList, CreditNoteCarriesTheVatOfTheInvoicesLinesNet)
{
    // An article priced including a fixed VAT of 19.00 per unit: the invoice
    // and its credit note count the VAT of the line's net, 19 % of 180.
    sql(QStringLiteral("UPDATE Article SET Type_Calcul = 3, montant_tva = 19 WHERE Code_article = 'A1'"));
    const int id =
        invoiceOn(QStringLiteral("CL01"), QDate(2026, 3, 10), {{QStringLiteral("A1"), 2, 100, 19, 10}});
    EXPECT_DOUBLE_EQ(
        value(QStringLiteral("SELECT Total_tva FROM Facture WHERE Num_Ligne = ?"), {id}).toDouble(), 34.20);
    ASSERT_TRUE(validateInvoice(*module, id).ok());
    settle(id, 50);
    // Only 50 is settled, yet the credit note's VAT is the invoice's full 34.20, so it follows the
    // lines and not the amount paid.
    ASSERT_TRUE(transferToCreditNote(*module, id).ok());
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Total_TVA FROM Avoir WHERE id_fact = ?"), {id}).toDouble(),
                     34.20);
}
