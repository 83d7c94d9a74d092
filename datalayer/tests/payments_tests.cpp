// Client payment lines of an invoice: settling, cancelling, splitting,
// merging, deleting, due dates, the down payment and validation.

#include "invoice_fixture.h"

#include "platform/db/DateValues.h"

#include <gtest/gtest.h>

using tdv::data::PaymentEntry;
using tdv::data::Refusal;
using tdv::data::Split;
using tdv::db::Currency;

namespace {

class Payments : public InvoiceTest {
protected:
    // An invoice of 1 000 to pay (no VAT) with its open line.
    int invoiceOf1000() { return newInvoice(QStringLiteral("CL01"), {{QStringLiteral("A1"), 10, 100, 0}}); }
    // Builds a cash entry with mode ESP, type E and numCodeReg 1; the stamp defaults to 0, so
    // callers that pass no stamp settle without one, as the second invoice in the first test does.
    PaymentEntry cash(double amount, double stamp = 0)
    {
        PaymentEntry e;
        e.codeReg = QStringLiteral("ESP");
        e.typeReg = QStringLiteral("E");
        e.numCodeReg = 1;
        e.amount = Currency::fromDouble(amount);
        e.stamp = Currency::fromDouble(stamp);
        return e;
    }
    // Reduces payments() to amounts in the order it returns them, so a whole schedule can be
    // compared in one EXPECT_EQ, e.g. {300, 300, 300, 100} after a split by 300.
    QList<double> amounts(int invoiceId)
    {
        QList<double> out;
        for (const Payment &p : payments(invoiceId))
            out << p.amount;
        return out;
    }
};

} // namespace

// One line goes from open to settled to cancelled, and a second invoice checks that settlement
// numbers keep counting across invoices.
TEST_F(Payments, SettlingInCashStoresTheStampAndCancellingRestoresTheOpenLine)
{
    const int id = invoiceOf1000();
    const int other = invoiceOf1000();
    // Each new invoice starts with exactly one open line holding its full 1 000, so value(0) is
    // that line.
    const int line = payments(id).value(0).id;
    ASSERT_DOUBLE_EQ(payments(id).value(0).amount, 1000);

    // The card proposes the stamp of 1 000 and stores amount plus stamp.
    const Currency stamp = tdv::data::proposedStamp(*module, Currency::fromUnits(1000));
    // proposedStamp returns 10 for 1 000 here; the entry then passes 1 010, the line amount plus
    // the stamp, and the stored line shows that sum.
    EXPECT_DOUBLE_EQ(stamp.toDouble(), 10);
    QString number;
    ASSERT_TRUE(tdv::data::settlePayment(*module, line, cash(1010, stamp.toDouble()), &number).ok());
    // The first settlement in this database gets RC000001; the second invoice's settlement below
    // gets RC000002.
    EXPECT_EQ(number, QStringLiteral("RC000001"));
    Payment p = payments(id).value(0);
    EXPECT_TRUE(p.settled);
    EXPECT_DOUBLE_EQ(p.amount, 1010);
    EXPECT_DOUBLE_EQ(p.stamp, 10);
    EXPECT_DOUBLE_EQ(stampTotal(id), 10);
    EXPECT_EQ(
        value(QStringLiteral("SELECT Num_Fact FROM Reglement_Client WHERE Num_Ligne = ?"), {line}).toString(),
        QStringLiteral("FC0007"));
    // A second settlement is refused; another invoice gets the next number.
    EXPECT_EQ(tdv::data::settlePayment(*module, line, cash(1010, 10)).key, QStringLiteral("strmsgLinePayed"));
    ASSERT_TRUE(tdv::data::settlePayment(*module, payments(other).value(0).id, cash(1000), &number).ok());
    EXPECT_EQ(number, QStringLiteral("RC000002"));
    EXPECT_DOUBLE_EQ(stampTotal(other), 0);

    // Cancelling brings back the state before settlement: the amount drops from 1 010 to 1 000,
    // the stamp and the stamp total go to 0, the number becomes RC000000 and the mode ATT.
    ASSERT_TRUE(tdv::data::cancelSettlements(*module, {line}).ok());
    p = payments(id).value(0);
    EXPECT_FALSE(p.settled);
    EXPECT_DOUBLE_EQ(p.amount, 1000);
    EXPECT_DOUBLE_EQ(p.stamp, 0);
    EXPECT_EQ(p.number, QStringLiteral("RC000000"));
    EXPECT_DOUBLE_EQ(stampTotal(id), 0);
    EXPECT_EQ(
        value(QStringLiteral("SELECT Code_Reg FROM Reglement_Client WHERE Num_Ligne = ?"), {line}).toString(),
        QStringLiteral("ATT"));
    // Cancelling an open line is refused.
    EXPECT_EQ(tdv::data::cancelSettlements(*module, {line}).key, QStringLiteral("strmsgOnlyLinePayed"));
}

// The stamp total stays the sum of the stamps of the settled lines, and a
// refused ticked line leaves the others as they are.
TEST_F(Payments, StampTotalIsTheSumOfSettledStamps)
{
    const int id = invoiceOf1000();
    // Splitting by number 3 gives 333.34, 333.33 and 333.33, the leftover cent on the first line.
    ASSERT_TRUE(tdv::data::splitLine(*module, payments(id).value(0).id, Split::ByNumber, 3).ok());
    const auto lines = payments(id);
    // Each amount is the line plus its stamp: 333.34 + 3.33 = 336.67 and 333.33 + 3.33 = 336.66,
    // so the two stamps add up to 6.66.
    ASSERT_TRUE(tdv::data::settlePayment(*module, lines[0].id, cash(336.67, 3.33)).ok());
    ASSERT_TRUE(tdv::data::settlePayment(*module, lines[1].id, cash(336.66, 3.33)).ok());
    EXPECT_DOUBLE_EQ(stampTotal(id), 6.66);
    // One ticked line open: nothing is cancelled.
    EXPECT_EQ(tdv::data::cancelSettlements(*module, {lines[0].id, lines[2].id}).key,
              QStringLiteral("strmsgOnlyLinePayed"));
    EXPECT_TRUE(payments(id)[0].settled);
    EXPECT_DOUBLE_EQ(stampTotal(id), 6.66);
    ASSERT_TRUE(tdv::data::cancelSettlements(*module, {lines[0].id}).ok());
    EXPECT_DOUBLE_EQ(stampTotal(id), 3.33);
    EXPECT_DOUBLE_EQ(payments(id)[0].amount, 333.34);
}

TEST_F(Payments, PaymentNumbersCountOnlyTheDigitsAfterThePrefix)
{
    // With prefix R1, the inserted rows R1000009, RC000500 and R2000900 are all settled; only the
    // first matches the prefix, so the next number is R1000010 and not one after 500 or 900.
    sql(QStringLiteral("UPDATE Codification SET Code_reg_client = 'R1'"));
    const int id = invoiceOf1000();
    sql(QStringLiteral(
            "INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, id_fact, Montant_Reg, Regler, Acompte) "
            "VALUES (900, 'R1000009', 0, 5, ?, ?), (901, 'RC000500', 0, 5, ?, ?), (902, 'R2000900', 0, 5, "
            "?, ?)"),
        {true, false, true, false, true, false});
    QString number;
    ASSERT_TRUE(tdv::data::settlePayment(*module, payments(id).value(0).id, cash(1000), &number).ok());
    EXPECT_EQ(number, QStringLiteral("R1000010"));

    // A prefix that leaves no room for six digits: refused, never cut.
    sql(QStringLiteral("UPDATE Codification SET Code_reg_client = 'RCLI'"));
    const int next = invoiceOf1000();
    // RCLI is four characters, two more than R1, and the call answers strmsgNumberTooLong instead
    // of producing a shortened number.
    const Refusal out = tdv::data::settlePayment(*module, payments(next).value(0).id, cash(1000));
    EXPECT_EQ(out.key, QStringLiteral("strmsgNumberTooLong"));
    // The refusal comes before any write: the line stays open.
    EXPECT_FALSE(payments(next).value(0).settled);
}

// Every case runs against the same line, so each refused entry must leave it open; only the
// complete cheque, placed last, settles it, since a settled line would then answer
// strmsgLinePayed.
TEST_F(Payments, PaymentCardChecks)
{
    const int id = invoiceOf1000();
    const int line = payments(id).value(0).id;
    PaymentEntry noMode = cash(1000);
    noMode.codeReg.clear();
    PaymentEntry cheque = cash(1000);
    cheque.codeReg = QStringLiteral("CHB");
    cheque.typeReg = QStringLiteral("C");
    cheque.banque = QStringLiteral("BNA");
    cheque.reference = QStringLiteral("1234567");
    // chequeWithoutDate is copied before cheque gets its date at the line below, so it has a bank
    // but no date; chequeWithoutBank gets a date but no bank.
    PaymentEntry chequeWithoutDate = cheque;
    PaymentEntry chequeWithoutBank = cheque;
    chequeWithoutBank.banque.clear();
    chequeWithoutBank.dateCheque = QDate(2026, 3, 1);
    cheque.dateCheque = QDate(2026, 3, 1);
    struct Case {
        const char *name;
        PaymentEntry entry;
        const char *refusal;
    };
    const Case cases[] = {
        {"no mode", noMode, "strmsgPaymentModeRequired"},
        {"amount 0", cash(0), "strmsgValeurIncorrect"},
        {"cheque without date", chequeWithoutDate, "strmsgChequeDetails"},
        {"cheque without bank", chequeWithoutBank, "strmsgChequeDetails"},
        {"cheque", cheque, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty expected key means the call succeeds.
        EXPECT_EQ(tdv::data::settlePayment(*module, line, c.entry).key, QLatin1String(c.refusal));
    }
    // The successful cheque's bank is the one written to the line.
    EXPECT_EQ(
        value(QStringLiteral("SELECT Banque FROM Reglement_Client WHERE Num_Ligne = ?"), {line}).toString(),
        QStringLiteral("BNA"));
}

TEST_F(Payments, SplittingAnOpenLine)
{
    struct Case {
        const char *name;
        Split by;
        double value;
        QList<double> expected; // empty: refused, the line kept
        const char *refusal;
    };
    // Worked splits of 1 000: in 3 puts the leftover cent on the first line; tranches of 300 give
    // three full tranches and a remainder of 100; 4 parts pass while 5 exceed the allowed number;
    // a tranche equal to or above the line, or of zero, is refused.
    const Case cases[] = {
        {"in 3", Split::ByNumber, 3, {333.34, 333.33, 333.33}, ""},
        {"in 4", Split::ByNumber, 4, {250, 250, 250, 250}, ""},
        {"tranches of 300", Split::ByAmount, 300, {300, 300, 300, 100}, ""},
        {"tranches of 400", Split::ByAmount, 400, {400, 400, 200}, ""},
        {"in 1", Split::ByNumber, 1, {1000}, ""},
        {"beyond the allowed number", Split::ByNumber, 5, {}, "strmsgMaxAllowedEcheance"},
        {"tranche as large as the line", Split::ByAmount, 1000, {}, "strmsgTrancheNotBeHigher"},
        {"tranche larger than the line", Split::ByAmount, 1500, {}, "strmsgTrancheNotBeHigher"},
        {"tranche of 0", Split::ByAmount, 0, {}, "strmsgValeurIncorrect"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh invoice per case, so every split starts from a single open 1 000 line.
        const int id = invoiceOf1000();
        const Refusal out = tdv::data::splitLine(*module, payments(id).value(0).id, c.by, c.value);
        EXPECT_EQ(out.key, QLatin1String(c.refusal));
        // Refused cases expect the untouched {1000}; in every case no produced line is settled.
        EXPECT_EQ(amounts(id), c.expected.isEmpty() ? QList<double>{1000} : c.expected);
        for (const Payment &p : payments(id))
            EXPECT_FALSE(p.settled);
    }
    // A settled line is not split.
    const int id = invoiceOf1000();
    const int line = payments(id).value(0).id;
    // Settling the line first makes splitLine see a settled line, which it refuses, keeping the
    // single 1 000.
    ASSERT_TRUE(tdv::data::settlePayment(*module, line, cash(1000)).ok());
    EXPECT_EQ(tdv::data::splitLine(*module, line, Split::ByNumber, 2).key,
              QStringLiteral("strmsgOnlyUnsettled"));
    EXPECT_EQ(amounts(id), QList<double>{1000});
}

TEST_F(Payments, MergingOpenLines)
{
    const int id = invoiceOf1000();
    const int other = invoiceOf1000();
    // Tranches of 300 give 300, 300, 300 and 100; the first is settled so the merges below meet
    // one settled line and three open ones.
    ASSERT_TRUE(tdv::data::splitLine(*module, payments(id).value(0).id, Split::ByAmount, 300).ok());
    auto lines = payments(id);
    ASSERT_TRUE(tdv::data::settlePayment(*module, lines[0].id, cash(300)).ok());

    // One line alone cannot be merged, a settled line among the ticked ones gives strmsgFusion,
    // and lines from two invoices give strmsgNotSameInvoice.
    EXPECT_EQ(tdv::data::mergeLines(*module, {lines[1].id}).key,
              QStringLiteral("strmsgPaymentCannotBeGrouped"));
    EXPECT_EQ(tdv::data::mergeLines(*module, {lines[0].id, lines[1].id}).key, QStringLiteral("strmsgFusion"));
    EXPECT_EQ(tdv::data::mergeLines(*module, {lines[1].id, payments(other).value(0).id}).key,
              QStringLiteral("strmsgNotSameInvoice"));
    // None of the three refusals changed the schedule.
    EXPECT_EQ(amounts(id), (QList<double>{300, 300, 300, 100}));

    // Merging the three open lines sums them, 300 + 300 + 100 = 700, into one open line after the
    // settled 300.
    ASSERT_TRUE(tdv::data::mergeLines(*module, {lines[1].id, lines[2].id, lines[3].id}).ok());
    EXPECT_EQ(amounts(id), (QList<double>{300, 700}));
    EXPECT_TRUE(payments(id)[0].settled);
    EXPECT_FALSE(payments(id)[1].settled);
}

TEST_F(Payments, DeletingOnlyUnsettledLines)
{
    const int id = invoiceOf1000();
    // Splitting in two gives 500 and 500; the first is then settled with 505, a stamp of 5
    // included.
    ASSERT_TRUE(tdv::data::splitLine(*module, payments(id).value(0).id, Split::ByNumber, 2).ok());
    const auto lines = payments(id);
    ASSERT_TRUE(tdv::data::settlePayment(*module, lines[0].id, cash(505, 5)).ok());

    // The order of the ticked ids does not matter: one settled line among them refuses the whole
    // delete and both lines stay.
    EXPECT_EQ(tdv::data::deleteUnsettledLines(*module, {lines[1].id, lines[0].id}).key,
              QStringLiteral("strmsgOnlyUnsettled"));
    EXPECT_EQ(payments(id).size(), 2);
    // With AllowDeleteReglement off even an open line is refused; it is set back to true so the
    // next call can delete.
    AllowDeleteReglement = false;
    EXPECT_EQ(tdv::data::deleteUnsettledLines(*module, {lines[1].id}).key,
              QStringLiteral("strmsgNotAllowedDeletingPayment"));
    AllowDeleteReglement = true;
    ASSERT_TRUE(tdv::data::deleteUnsettledLines(*module, {lines[1].id}).ok());
    ASSERT_EQ(payments(id).size(), 1);
    EXPECT_TRUE(payments(id)[0].settled);
    // Deleting the open line leaves the stamp total untouched at 5.
    EXPECT_DOUBLE_EQ(stampTotal(id), 5); // the settled stamp stays counted
}

TEST_F(Payments, DueDates)
{
    const int id = invoiceOf1000();
    const int line = payments(id).value(0).id;
    // today is passed to setDueDate, so the allowed window depends on this date and not on the
    // clock.
    const QDate today(2026, 3, 10);
    struct Case {
        QDate due;
        const char *refusal;
    };
    // The due date must be after today and at most 30 days later: today and yesterday are refused,
    // today + 31 is beyond the maximum, and today + 30, run last, is the one accepted and stored.
    const Case cases[] = {
        {today, "strmsgDateEcheanceMustBeHigher"},
        {today.addDays(-1), "strmsgDateEcheanceMustBeHigher"},
        {today.addDays(31), "strmsgMaxEcheanceOnPayment"},
        {today.addDays(30), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.due.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(tdv::data::setDueDate(*module, line, c.due, today).key, QLatin1String(c.refusal));
    }
    EXPECT_EQ(
        tdv::db::dateFromStorage(value(
            QStringLiteral("SELECT limite_echeance FROM Reglement_Client WHERE Num_Ligne = ?"), {line})),
        today.addDays(30));
    // clearDueDate puts the column back to NULL.
    ASSERT_TRUE(tdv::data::clearDueDate(*module, line).ok());
    EXPECT_TRUE(
        value(QStringLiteral("SELECT limite_echeance FROM Reglement_Client WHERE Num_Ligne = ?"), {line})
            .isNull());
    // Once the line is settled its due date is refused with strmsgMustDeletePayment.
    ASSERT_TRUE(tdv::data::settlePayment(*module, line, cash(1000)).ok());
    EXPECT_EQ(tdv::data::setDueDate(*module, line, today.addDays(5), today).key,
              QStringLiteral("strmsgMustDeletePayment"));
}

TEST_F(Payments, DownPaymentIsFoundByItsFlag)
{
    const int id = invoiceOf1000();
    // Refused while the invoice has payment lines, and cancelling finds none.
    EXPECT_EQ(tdv::data::enterDownPayment(*module, id, cash(300)).key,
              QStringLiteral("strmsgCannotEnterAdvance"));
    // No down payment exists yet, so cancelling reports none and the open line stays at 1 000.
    EXPECT_EQ(tdv::data::cancelDownPayment(*module, id).key, QStringLiteral("strmsgNoDownPayment"));
    EXPECT_EQ(amounts(id), QList<double>{1000});

    // Deleting the only open line leaves the invoice with no payment lines, which enterDownPayment
    // requires.
    ASSERT_TRUE(tdv::data::deleteUnsettledLines(*module, {payments(id).value(0).id}).ok());
    QString number;
    // The down payment takes its number from the same sequence as settlements, here the first.
    ASSERT_TRUE(tdv::data::enterDownPayment(*module, id, cash(300), &number).ok());
    EXPECT_EQ(number, QStringLiteral("RC000001"));
    EXPECT_EQ(tdv::data::enterDownPayment(*module, id, cash(100)).key,
              QStringLiteral("strmsgAdvanceAlreadyExists"));
    // insertOpenLine adds an open line for what is not yet scheduled: 1 000 - 300 = 700.
    ASSERT_TRUE(tdv::data::insertOpenLine(*module, id).ok());
    EXPECT_EQ(amounts(id), (QList<double>{300, 700}));
    // Regenerating adds nothing once everything is scheduled.
    ASSERT_TRUE(tdv::data::insertOpenLine(*module, id).ok());
    EXPECT_EQ(payments(id).size(), 2);

    // A line before the down-payment line in line order is not the down
    // payment: it stays.
    const int first = payments(id).value(0).id - 1;
    // The row is open and has Acompte false, so cancelDownPayment must find the down payment by
    // that flag and leave this row.
    sql(QStringLiteral(
            "INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, id_fact, Montant_Reg, Regler, Acompte) "
            "VALUES (?, '000000', ?, 50, ?, ?)"),
        {first, id, false, false});
    // Cancelling removes the 300 down-payment line, leaving 50 and 700, and clears the invoice's
    // Montant_acompte and Code_Reg.
    ASSERT_TRUE(tdv::data::cancelDownPayment(*module, id).ok());
    EXPECT_EQ(amounts(id), (QList<double>{50, 700}));
    EXPECT_DOUBLE_EQ(money(QStringLiteral("SELECT Montant_acompte FROM Facture WHERE Num_Ligne = ?"), {id}),
                     0);
    EXPECT_TRUE(
        value(QStringLiteral("SELECT Code_Reg FROM Facture WHERE Num_Ligne = ?"), {id}).toString().isEmpty());
}

TEST_F(Payments, ValidationChecksEveryTickedLineAndItsOwnInvoice)
{
    const int id = invoiceOf1000();
    const int other = invoiceOf1000();
    // Splitting in two gives two lines of 500; the first is settled, the second stays open, and
    // the other invoice's single line is settled too.
    ASSERT_TRUE(tdv::data::splitLine(*module, payments(id).value(0).id, Split::ByNumber, 2).ok());
    const auto lines = payments(id);
    const int otherLine = payments(other).value(0).id;
    ASSERT_TRUE(tdv::data::settlePayment(*module, lines[0].id, cash(500)).ok());
    ASSERT_TRUE(tdv::data::settlePayment(*module, otherLine, cash(1000)).ok());
    // Counts validated lines across all invoices, so 2 at the end means one line of each invoice.
    const auto validatedCount = [&] {
        return value(QStringLiteral("SELECT COUNT(*) FROM Reglement_Client WHERE Valider = ?"), {true})
            .toInt();
    };

    // The invoices are not validated yet.
    EXPECT_EQ(tdv::data::validatePayments(*module, {lines[0].id}).key,
              QStringLiteral("strmsgInvoiceMustBeValidated"));
    // Only the first invoice is validated here; the other one is not.
    sql(QStringLiteral("UPDATE Facture SET Valider = ? WHERE Num_Ligne = ?"), {true, id});
    // The second line's own invoice is still not validated: none is.
    EXPECT_EQ(tdv::data::validatePayments(*module, {lines[0].id, otherLine}).key,
              QStringLiteral("strmsgInvoiceMustBeValidated"));
    // An unsettled line among the ticked ones: none is validated.
    EXPECT_EQ(tdv::data::validatePayments(*module, {lines[0].id, lines[1].id}).key,
              QStringLiteral("strmsgLinesNotSettled"));
    // The three refused calls validated nothing.
    EXPECT_EQ(validatedCount(), 0);
    // An empty selection is refused before anything else.
    EXPECT_EQ(tdv::data::validatePayments(*module, {}).key, QStringLiteral("strmsgLineNotSelected"));

    int done = 0;
    // done receives how many lines this call validated.
    ASSERT_TRUE(tdv::data::validatePayments(*module, {lines[0].id}, &done).ok());
    EXPECT_EQ(done, 1);
    // Validated lines are skipped, and no longer changed.
    sql(QStringLiteral("UPDATE Facture SET Valider = ? WHERE Num_Ligne = ?"), {true, other});
    // lines[0] is already validated and skipped, so only otherLine counts: done is 1 and the total
    // 2.
    ASSERT_TRUE(tdv::data::validatePayments(*module, {lines[0].id, otherLine}, &done).ok());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(validatedCount(), 2);
    // A validated line can no longer be cancelled and stays settled.
    EXPECT_EQ(tdv::data::cancelSettlements(*module, {lines[0].id}).key,
              QStringLiteral("strmsgReglementValider"));
    EXPECT_TRUE(payments(id)[0].settled);
}

// Changing a settled payment keeps the stamp total in step; correcting an
// amount touches open lines only.
TEST_F(Payments, EditingASettlementAndCorrectingAnAmount)
{
    const int id = invoiceOf1000();
    ASSERT_TRUE(tdv::data::splitLine(*module, payments(id).value(0).id, Split::ByNumber, 2).ok());
    const auto lines = payments(id);
    // Settling the first 500 line with 505 and a stamp of 5 puts 5 in the stamp total.
    ASSERT_TRUE(tdv::data::settlePayment(*module, lines[0].id, cash(505, 5)).ok());
    EXPECT_DOUBLE_EQ(stampTotal(id), 5);

    PaymentEntry cheque = cash(500);
    cheque.codeReg = QStringLiteral("CHB");
    cheque.typeReg = QStringLiteral("C");
    cheque.banque = QStringLiteral("BNA");
    cheque.reference = QStringLiteral("0042");
    cheque.dateCheque = QDate(2026, 3, 1);
    // Editing to a 500 cheque with no stamp replaces the settlement: the amount becomes 500 and
    // the stamp total drops from 5 to 0.
    ASSERT_TRUE(tdv::data::editSettlement(*module, lines[0].id, cheque).ok());
    EXPECT_DOUBLE_EQ(payments(id)[0].amount, 500);
    EXPECT_DOUBLE_EQ(stampTotal(id), 0);
    // editSettlement takes settled lines only; the open line is refused.
    EXPECT_EQ(tdv::data::editSettlement(*module, lines[1].id, cheque).key,
              QStringLiteral("strmsgOnlyLinePayed"));

    struct Case {
        int line;
        double amount;
        const char *refusal;
    };
    // correctAmount refuses zero, negative amounts and settled lines; 450 on the open line
    // succeeds, leaving the schedule 500, 450.
    const Case cases[] = {
        {lines[1].id, 0, "strmsgValeurIncorrect"},
        {lines[1].id, -5, "strmsgValeurIncorrect"},
        {lines[0].id, 450, "strmsgOnlyUnsettled"},
        {lines[1].id, 450, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(tdv::data::correctAmount(*module, c.line, Currency::fromDouble(c.amount)).key,
                  QLatin1String(c.refusal));
    }
    EXPECT_EQ(amounts(id), (QList<double>{500, 450}));
    // At UserLevel 4 both editSettlement and splitLine answer strmsgAccessLevel.
    UserLevel = 4;
    EXPECT_EQ(tdv::data::editSettlement(*module, lines[0].id, cheque).key,
              QStringLiteral("strmsgAccessLevel"));
    EXPECT_EQ(tdv::data::splitLine(*module, lines[1].id, Split::ByNumber, 2).key,
              QStringLiteral("strmsgAccessLevel"));
}
