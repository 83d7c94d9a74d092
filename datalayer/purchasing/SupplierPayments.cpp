/*
 * Binds the shared payment routines of PaymentBook_p.h to the supplier side. One PaymentBook,
 * built on first use, names the supplier payment table, the purchase invoice table and their
 * fields, and almost every function here passes that book with its own arguments to the matching
 * payments:: routine. Two functions do their own reading: availableSupplierCreditNotes sums the
 * supplier's credit notes, and writeSupplierOpenLine reads the invoice's order number and supplier
 * before handing the amount left to schedule to payments::writeOpenLine.
 */
#include "datalayer/purchasing/SupplierPayments.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/PaymentBook_p.h"
#include "datalayer/purchasing/SupplierInvoices.h"
#include "platform/db/Database.h"

namespace tdv::data {

using tdv::db::Currency;
using tdv::db::Database;

namespace {

const PaymentBook &book()
{
    // A function-local static, so the lambda runs once, on the first call, and every later call
    // returns the same book.
    static const PaymentBook b = [] {
        PaymentBook k;
        k.table = QStringLiteral("Reglement_Four");
        k.invoiceField = QStringLiteral("Id_Facture");
        k.partyField = QStringLiteral("Code_four");
        k.invoiceTable = QStringLiteral("Facture_Achat");
        k.invoiceKey = QStringLiteral("Id_Facture");
        k.invoicePartyField = QStringLiteral("Code_four");
        k.prefixField = "Code_reg_four";
        k.invoicePiece = QStringLiteral("FF");
        // The whole number: the header's Num_Reg holds the 8 characters of a
        // payment number, where Code_Reg would keep 4 of them.
        k.downPaymentField = QStringLiteral("Num_Reg");
        // Invoice ids are handed to the payment routines as string QVariants, whatever type the
        // stored value came in as.
        k.key = [](const QVariant &v) { return QVariant(v.toString()); };
        // The net to pay comes from the netAPayer figure of supplierInvoiceTotals for that invoice
        // id.
        k.netToPay = [](Database &db, const QVariant &invoice) {
            return supplierInvoiceTotals(db, invoice.toString()).netAPayer;
        };
        k.levels = {3, 4, 3, 4, 4, 4, 4, 4, 3, 4};
        return k;
    }();
    return b;
}

} // namespace

QList<ClientPaymentRow> supplierPaymentList(TDataModule1 &dm, const QString &invoiceId)
{
    // An empty id becomes a null QVariant rather than an empty string before it reaches
    // payments::list.
    return payments::list(dm, book(), invoiceId.isEmpty() ? QVariant() : QVariant(invoiceId));
}

std::optional<PaymentLineView> readSupplierPaymentLine(Database &db, int lineId)
{
    return payments::readLine(book(), db, lineId);
}

Currency availableSupplierCreditNotes(Database &db, const QString &supplier)
{
    // Credit notes whose Rembourser is NULL count as not refunded, the same as those set to false.
    const QVariant v =
        db.scalar(QStringLiteral("SELECT SUM(Montant_avoir) FROM Avoir_Four WHERE Code_Four = ? AND "
                                 "(Rembourser IS NULL OR Rembourser = ?)"),
                  {supplier, false});
    // SUM over no rows gives NULL. A supplier without credit notes therefore gets a zero Currency
    // rather than a conversion of the null value.
    return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
}

QString nextSupplierPaymentNumber(TDataModule1 &dm, Database &db)
{
    return payments::nextNumber(dm, book(), db);
}

Currency supplierAmountLeftToSchedule(Database &db, const QString &invoiceId)
{
    return payments::leftToSchedule(book(), db, invoiceId);
}

void writeSupplierOpenLine(TDataModule1 &, Database &db, const QString &invoiceId)
{
    // Nothing is written when the amount left is zero or below. For example, an invoice already
    // fully scheduled returns here.
    const Currency open = supplierAmountLeftToSchedule(db, invoiceId);
    if (!(open > Currency()))
        return;
    const auto r =
        db.rows(QStringLiteral("SELECT Num_commande, Code_four FROM Facture_Achat WHERE Id_Facture = ?"),
                {invoiceId});
    // An invoice id with no Facture_Achat row writes no line.
    if (r.empty())
        return;
    // The order number and the supplier come from the invoice row. Two empty strings fill the next
    // two arguments, and the amount left is passed last.
    payments::writeOpenLine(book(), db, invoiceId, r.front().value(0).toString(),
                            r.front().value(1).toString(), QString(), QString(), open);
}

void supplierOpenLineFollows(Database &db, const QString &invoiceId)
{
    payments::openLineFollows(book(), db, invoiceId);
}

Refusal insertSupplierOpenLine(TDataModule1 &dm, const QString &invoiceId)
{
    return payments::insertOpenLine(dm, book(), invoiceId);
}

Refusal settleSupplierPayment(TDataModule1 &dm, int lineId, const PaymentEntry &entry, QString *number)
{
    return payments::settle(dm, book(), lineId, entry, number);
}

Refusal editSupplierSettlement(TDataModule1 &dm, int lineId, const PaymentEntry &entry)
{
    return payments::editSettlement(dm, book(), lineId, entry);
}

Refusal cancelSupplierSettlements(TDataModule1 &dm, const QList<int> &lineIds)
{
    return payments::cancelSettlements(dm, book(), lineIds);
}

Refusal deleteSupplierUnsettledLines(TDataModule1 &dm, const QList<int> &lineIds)
{
    return payments::deleteUnsettled(dm, book(), lineIds);
}

Refusal correctSupplierAmount(TDataModule1 &dm, int lineId, Currency amount)
{
    return payments::correctAmount(dm, book(), lineId, amount);
}

Refusal splitSupplierLine(TDataModule1 &dm, int lineId, Split by, double value)
{
    return payments::split(dm, book(), lineId, by, value);
}

Refusal mergeSupplierLines(TDataModule1 &dm, const QList<int> &lineIds)
{
    return payments::merge(dm, book(), lineIds);
}

Refusal setSupplierDueDate(TDataModule1 &dm, int lineId, const QDate &due, const QDate &today)
{
    return payments::setDueDate(dm, book(), lineId, due, today);
}

Refusal clearSupplierDueDate(TDataModule1 &dm, int lineId)
{
    return payments::clearDueDate(dm, book(), lineId);
}

Refusal enterSupplierDownPayment(TDataModule1 &dm, const QString &invoiceId, const PaymentEntry &entry,
                                 QString *number)
{
    return payments::enterDownPayment(dm, book(), invoiceId, entry, number);
}

Refusal cancelSupplierDownPayment(TDataModule1 &dm, const QString &invoiceId)
{
    return payments::cancelDownPayment(dm, book(), invoiceId);
}

Refusal validateSupplierPayments(TDataModule1 &dm, const QList<int> &lineIds, int *validated)
{
    return payments::validate(dm, book(), lineIds, validated);
}

} // namespace tdv::data
