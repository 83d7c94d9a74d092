/*
 * Client and supplier payment lines share one set of routines. Each routine takes a PaymentBook,
 * and named() puts the book's table and field names into its SQL. The client entry points below
 * only pass clientPaymentBook() on to the routines in payments. A routine that changes lines
 * checks the user level and the entered payment before it opens a transaction. Inside the
 * transaction it reads the line and invoice again, refuses with nothing written, or writes and
 * then calls refreshStamp so the invoice's Montant_timbre matches its settled lines. A line is
 * open when Regler and Acompte are false and Code_Reg is "ATT". It is settled when Regler is true,
 * and it is a down payment when both Regler and Acompte are true.
 */
#include "datalayer/documents/Payments.h"
#include "datalayer/documents/PaymentBook_p.h"
#include "datalayer/documents/SalesWork_p.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"

#include <QHash>

#include <optional>

namespace tdv::data {

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;

namespace {

// Num_Reg holds 8 characters, so a prefix plus six digits fits only when the prefix has at most
// two characters; checkedNumber enforces this.
constexpr int kNumRegSize = 8; // Num_Reg of both payment tables

// A NULL amount, such as SUM over no rows, becomes a zero Currency, so sums and comparisons never
// see NULL.
Currency money(const QVariant &v)
{
    return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
}

// `sql` with the book's names: %T the payment table, %I the line's invoice
// field, %P the line's party field, %F the invoice table, %K its key, %C
// its party field. The names are the program's own.
QString named(const PaymentBook &b, QString sql)
{
    // %T is replaced before the shorter field names, and every placeholder is replaced wherever it
    // appears. The %D placeholder, the invoice's down-payment field, is replaced as well.
    sql.replace(QLatin1String("%T"), b.table);
    sql.replace(QLatin1String("%I"), b.invoiceField);
    sql.replace(QLatin1String("%P"), b.partyField);
    sql.replace(QLatin1String("%F"), b.invoiceTable);
    sql.replace(QLatin1String("%K"), b.invoiceKey);
    sql.replace(QLatin1String("%C"), b.invoicePartyField);
    sql.replace(QLatin1String("%D"), b.downPaymentField);
    return sql;
}

// One payment line as the routines check it.
struct Line {
    // Num_Ligne of the payment table, the key every per-line routine takes.
    int id = 0;
    // The invoice key after b.key, so that lines of the same invoice compare equal in merge.
    QVariant invoice;
    Currency amount, stamp;
    // These map Regler, Acompte and Valider in that order.
    bool settled = false, down = false, validated = false;
};

// Returns nullopt when no row has this Num_Ligne, which the callers turn into "strmsgLineGone".
std::optional<Line> lineToCheck(const PaymentBook &b, Database &db, int id)
{
    const auto rows = db.rows(
        named(b, QStringLiteral("SELECT Num_Ligne, %I, Montant_Reg, Timbre, Regler, Acompte, Valider FROM %T "
                                "WHERE Num_Ligne = ?")),
        {id});
    if (rows.empty())
        return std::nullopt;
    const QVariantList &r = rows.front();
    // The invoice field goes through b.key. For the client book this makes an int, so a stored "7"
    // and 7 name the same invoice.
    return Line{r.value(0).toInt(),  b.key(r.value(1)),   money(r.value(2)),  money(r.value(3)),
                r.value(4).toBool(), r.value(5).toBool(), r.value(6).toBool()};
}

// The invoice's stamp total is the sum of the stamps of its settled lines.
void refreshStamp(const PaymentBook &b, Database &db, const QVariant &invoice)
{
    // Only settled lines count, and down payments are included since they are stored settled. With
    // settled stamps of 2.00 and 3.00 and an open line, Montant_timbre becomes 5.00. With no
    // settled line, the NULL sum becomes 0.
    const Currency stamps = money(db.scalar(
        named(b, QStringLiteral("SELECT SUM(Timbre) FROM %T WHERE %I = ? AND Regler = ?")), {invoice, true}));
    db.exec(named(b, QStringLiteral("UPDATE %F SET Montant_timbre = ? WHERE %K = ?")),
            {stamps.toVariant(), invoice});
}

// Runs `work` in one transaction under the payment table's lock.
template <class Work>
Refusal unitOfWork(TDataModule1 &dm, const PaymentBook &b, const char *label, Work &&work)
{
    // The book's payment table is the table passed to shortUnitOfWork. The work lambda's Refusal
    // is returned as is.
    return shortUnitOfWork(dm, b.table, label, std::forward<Work>(work));
}

// These are the invoice fields copied onto a line when it is settled or created, so the line shows
// the invoice's current numbers.
struct InvoiceHead {
    QString numFact, numCommande, party;
    bool validated = false;
};

std::optional<InvoiceHead> readInvoice(const PaymentBook &b, Database &db, const QVariant &invoice)
{
    // %C is the invoice's party field: Code_client for the client book.
    const auto rows =
        db.rows(named(b, QStringLiteral("SELECT Num_Fact, Num_commande, %C, Valider FROM %F WHERE %K = ?")),
                {invoice});
    if (rows.empty())
        return std::nullopt;
    return InvoiceHead{rows.front().value(0).toString(), rows.front().value(1).toString(),
                       rows.front().value(2).toString(), rows.front().value(3).toBool()};
}

// The prefix comes from the codification field named by the book, with spaces trimmed, for example
// Code_reg_client for clients.
QString paymentPrefix(TDataModule1 &dm, const PaymentBook &b)
{
    return dm.codificationPrefix(b.prefixField).trimmed();
}

// Creates an open line carrying the invoice's order number and party, so callers pass only the
// number, Num_Fact and amount.
void insertOpen(const PaymentBook &b, Database &db, const QVariant &invoice, const InvoiceHead &inv,
                const QString &numReg, const QString &numFact, Currency amount)
{
    payments::writeOpenLine(b, db, invoice, inv.numCommande, inv.party, numReg, numFact, amount);
}

QString checkedNumber(const QString &number)
{
    // A number longer than Num_Reg throws InvalidValue instead of being stored cut short. Inside a
    // unit of work this happens before the write.
    if (number.size() > kNumRegSize)
        throw EngineError(ErrorCode::InvalidValue,
                          QStringLiteral("The payment number %1 is longer than the field holds").arg(number),
                          QStringLiteral("Num_Reg"));
    return number;
}

// A line that may still change: refused when it is gone or validated.
Refusal changeable(const std::optional<Line> &line)
{
    // Used by correctAmount, split, setDueDate and clearDueDate. A missing line is checked before
    // a validated one, so `line` is never dereferenced when empty.
    if (!line)
        return invoiceRefusal("strmsgLineGone");
    if (line->validated)
        return invoiceRefusal("strmsgEditNotAllowed");
    return {};
}

Refusal levelRefusal(int level)
{
    // The refusal's detail carries the level the command asks for, for example "5".
    return invoiceRefusal("strmsgAccessLevel", QString::number(level));
}

// Every line exists; the first refusal of `check` otherwise.
template <class Check>
Refusal checkLines(const PaymentBook &b, Database &db, const QList<int> &ids, QList<Line> &lines,
                   Check &&check)
{
    // An empty selection is refused before any read. The lines are then read in the given order,
    // and the first failing line stops the loop.
    if (ids.isEmpty())
        return invoiceRefusal("strmsgLineNotSelected");
    for (int id : ids) {
        const auto line = lineToCheck(b, db, id);
        if (!line)
            return invoiceRefusal("strmsgLineGone");
        if (Refusal out = check(*line); !out.ok())
            return out;
        // Only lines that passed are collected. Callers write nothing until every id has passed,
        // so a mixed selection changes no line.
        lines << *line;
    }
    return {};
}

Refusal checkEntry(const PaymentEntry &entry)
{
    // The mode must be filled and the amount strictly above zero. A zero or negative amount gives
    // "strmsgValeurIncorrect".
    if (entry.codeReg.trimmed().isEmpty())
        return invoiceRefusal("strmsgPaymentModeRequired");
    if (!(entry.amount > Currency()))
        return invoiceRefusal("strmsgValeurIncorrect");
    // A payment type starting with 'C', upper or lower case, also needs a bank, a reference and a
    // valid cheque date. Other types skip these three.
    if (entry.typeReg.startsWith(QLatin1Char('C'), Qt::CaseInsensitive) &&
        (entry.banque.trimmed().isEmpty() || entry.reference.trimmed().isEmpty() ||
         !entry.dateCheque.isValid()))
        return invoiceRefusal("strmsgChequeDetails");
    return {};
}

QVariant dateOrNull(const QDate &d)
{
    // An invalid or default QDate is stored as NULL instead of as an invalid date value.
    return d.isValid() ? QVariant(d) : QVariant();
}

} // namespace

const PaymentBook &clientPaymentBook()
{
    // The static local is built once, on first use, and every caller gets the same instance.
    static const PaymentBook book = [] {
        PaymentBook b;
        b.table = QStringLiteral("Reglement_Client");
        b.invoiceField = QStringLiteral("id_fact");
        b.partyField = QStringLiteral("Code_client");
        b.invoiceTable = QStringLiteral("Facture");
        b.invoiceKey = QStringLiteral("Num_Ligne");
        b.invoicePartyField = QStringLiteral("Code_client");
        b.prefixField = "Code_reg_client";
        b.invoicePiece = QStringLiteral("FC");
        b.downPaymentField = QStringLiteral("Code_Reg");
        // QString::left with a width of -1 keeps the whole prefix, so only a book with a positive
        // width shortens down-payment numbers.
        b.downPrefixWidth = 4; // the down payment keeps at most four letters of the prefix
        // Client lines store the invoice id as an integer, so any key is turned into an int before
        // it is compared or passed on.
        b.key = [](const QVariant &v) { return QVariant(v.toInt()); };
        b.netToPay = [](Database &db, const QVariant &invoice) {
            // The amount to pay is invoiceTotals' netAPayer for the invoice id.
            return invoiceTotals(db, invoice.toInt()).netAPayer;
        };
        return b;
    }();
    return book;
}

// These client entry points run the book routines on clientPaymentBook(). Their Refusal results
// and out-parameters pass through unchanged.
void writeOpenLine(Database &db, int invoiceId, const QString &numCommande, const QString &client,
                   const QString &numReg, const QString &numFact, Currency amount)
{
    payments::writeOpenLine(clientPaymentBook(), db, invoiceId, numCommande, client, numReg, numFact, amount);
}

QList<PaymentMode> paymentModeList(TDataModule1 &dm)
{
    QList<PaymentMode> out;
    // Payment modes and banks are read from the "quelsor" database of Session1, not from dm.mydb.
    Database *common = dm.Session1.openDatabase(QStringLiteral("quelsor"));
    for (const QVariantList &r :
         common->rows(QStringLiteral("SELECT Num_Code_Reg, CODE_REG, LIBELLE, TYPE FROM "
                                     "REGLEMENT WHERE CODE_REG <> ? ORDER BY LIBELLE"),
                      {QStringLiteral("ATT")}))
        out << PaymentMode{r.value(0).toInt(), r.value(1).toString().trimmed(), r.value(2).toString(),
                           r.value(3).toString().trimmed()};
    return out;
}

QList<BankEntry> bankList(TDataModule1 &dm)
{
    QList<BankEntry> out;
    Database *common = dm.Session1.openDatabase(QStringLiteral("quelsor"));
    for (const QVariantList &r :
         common->rows(QStringLiteral("SELECT Initial, Nom_banque FROM banque ORDER BY Initial")))
        out << BankEntry{r.value(0).toString().trimmed(), r.value(1).toString()};
    return out;
}

std::optional<PaymentLineView> readPaymentLine(Database &db, int lineId)
{
    return payments::readLine(clientPaymentBook(), db, lineId);
}

QList<ClientPaymentRow> clientPaymentList(TDataModule1 &dm)
{
    return payments::list(dm, clientPaymentBook());
}

Currency availableCreditNotes(Database &db, const QString &client)
{
    // Credit notes count when Rembourser is NULL or false. A client with none gives zero through
    // money().
    return money(db.scalar(QStringLiteral("SELECT SUM(Montant_avoir) FROM Avoir WHERE Code_Client = ? AND "
                                          "(Rembourser IS NULL OR Rembourser = ?)"),
                           {client, false}));
}

Currency proposedStamp(TDataModule1 &dm, Currency amount)
{
    // The stamp is computed by the data module from the amount and the TauxTimbre rate. It is only
    // a proposal that the entry may carry.
    return dm.ComputeStampDuty(amount, Currency::fromDouble(TauxTimbre));
}

QString nextPaymentNumber(Database &db, const QString &prefix)
{
    // Without a table name, the client payment table is used.
    return nextPaymentNumber(db, prefix, QStringLiteral("Reglement_Client"));
}

QString nextPaymentNumber(Database &db, const QString &prefix, const QString &table)
{
    // Only the digits after the prefix count: a prefix with digits of its
    // own must not make the sequence jump.
    const QVariant greatest =
        db.scalar(QStringLiteral("SELECT MAX(Num_Reg) FROM %1 WHERE Num_Reg >= ? AND Num_Reg < ?")
                      .arg(Database::quote(table == QLatin1String("Reglement_Four")
                                               ? QStringLiteral("Reglement_Four")
                                               : QStringLiteral("Reglement_Client"))),
                  {prefix + QStringLiteral("000001"), prefix + QStringLiteral("99999:")});
    // With prefix "RC" and greatest "RC000041", mid(2) gives 41 and the result is "RC000042". With
    // no number in range, last is 0 and the result is "RC000001".
    const qint64 last = greatest.isNull() ? 0 : greatest.toString().mid(prefix.size()).toLongLong();
    // The number is zero-padded to six digits and then checked against the 8-character field.
    return checkedNumber(prefix + QStringLiteral("%1").arg(last + 1, 6, 10, QLatin1Char('0')));
}

// insertOpenLine through the rest of this block are client wrappers. The refusals, levels and
// transactions are those of the payments routines further down.
Refusal insertOpenLine(TDataModule1 &dm, int invoiceId)
{
    return payments::insertOpenLine(dm, clientPaymentBook(), invoiceId);
}

Refusal settlePayment(TDataModule1 &dm, int lineId, const PaymentEntry &entry, QString *number)
{
    return payments::settle(dm, clientPaymentBook(), lineId, entry, number);
}

Refusal editSettlement(TDataModule1 &dm, int lineId, const PaymentEntry &entry)
{
    return payments::editSettlement(dm, clientPaymentBook(), lineId, entry);
}

Refusal cancelSettlements(TDataModule1 &dm, const QList<int> &lineIds)
{
    return payments::cancelSettlements(dm, clientPaymentBook(), lineIds);
}

Refusal deleteUnsettledLines(TDataModule1 &dm, const QList<int> &lineIds)
{
    return payments::deleteUnsettled(dm, clientPaymentBook(), lineIds);
}

Refusal correctAmount(TDataModule1 &dm, int lineId, Currency amount)
{
    return payments::correctAmount(dm, clientPaymentBook(), lineId, amount);
}

Refusal splitLine(TDataModule1 &dm, int lineId, Split by, double value)
{
    return payments::split(dm, clientPaymentBook(), lineId, by, value);
}

Refusal mergeLines(TDataModule1 &dm, const QList<int> &lineIds)
{
    return payments::merge(dm, clientPaymentBook(), lineIds);
}

Refusal setDueDate(TDataModule1 &dm, int lineId, const QDate &due, const QDate &today)
{
    return payments::setDueDate(dm, clientPaymentBook(), lineId, due, today);
}

Refusal clearDueDate(TDataModule1 &dm, int lineId)
{
    return payments::clearDueDate(dm, clientPaymentBook(), lineId);
}

Refusal enterDownPayment(TDataModule1 &dm, int invoiceId, const PaymentEntry &entry, QString *number)
{
    return payments::enterDownPayment(dm, clientPaymentBook(), invoiceId, entry, number);
}

Refusal cancelDownPayment(TDataModule1 &dm, int invoiceId)
{
    return payments::cancelDownPayment(dm, clientPaymentBook(), invoiceId);
}

Refusal validatePayments(TDataModule1 &dm, const QList<int> &lineIds, int *validated)
{
    return payments::validate(dm, clientPaymentBook(), lineIds, validated);
}

// ---- the routines on a book ----------------------------------------------------------------

namespace payments {

QString nextNumber(TDataModule1 &dm, const PaymentBook &b, Database &db)
{
    // The book's codification prefix and payment table give the next number, in the same way as a
    // settlement.
    return nextPaymentNumber(db, paymentPrefix(dm, b), b.table);
}

Currency leftToSchedule(const PaymentBook &b, Database &db, const QVariant &invoice)
{
    // Down-payment rows are left out of the sum because netToPay already deducts the down payment.
    // Counting them would deduct it twice.
    const Currency scheduled = money(
        db.scalar(named(b, QStringLiteral("SELECT SUM(Montant_Reg) FROM %T WHERE %I = ? AND Acompte = ?")),
                  {invoice, false}));
    // For example, with 1000.00 to pay and non-down lines of 600.00, 400.00 is left. A negative
    // result means the lines exceed what is owed.
    return b.netToPay(db, invoice) - scheduled;
}

void openLineFollows(const PaymentBook &b, Database &db, const QVariant &invoice)
{
    const Currency left = leftToSchedule(b, db, invoice);
    // When nothing is left, no line is touched.
    if (left == Currency())
        return;
    // Only open lines, neither settled nor down payment, can follow. The first by Num_Ligne is
    // chosen.
    const auto open = db.rows(
        named(b, QStringLiteral(
                     "SELECT Num_Ligne, Montant_Reg FROM %T WHERE %I = ? AND Regler = ? AND Acompte = ? "
                     "ORDER BY Num_Ligne")),
        {invoice, false, false});
    if (open.empty())
        return; // nothing open: "Créer/Régénérer règlement" makes the line
    // The difference is added to that line. With an open line of 300.00 and 100.00 left, the line
    // becomes 400.00. With -350.00 left, it would become -50.00, so it is left as it is.
    const Currency amount = money(open.front().value(1)) + left;
    if (amount < Currency())
        return;
    db.exec(named(b, QStringLiteral("UPDATE %T SET Montant_Reg = ? WHERE Num_Ligne = ?")),
            {amount.toVariant(), open.front().value(0)});
}

void writeOpenLine(const PaymentBook &b, Database &db, const QVariant &invoice, const QString &numCommande,
                   const QString &party, const QString &numReg, const QString &numFact, Currency amount)
{
    // Num_Ligne comes from nextAutoIncrement on the book's table. The line is dated today, open,
    // not a down payment, unvalidated, mode "ATT", type "A" and stamp zero.
    db.exec(
        named(b, QStringLiteral("INSERT INTO %T (Num_Ligne, Num_Reg, Date_Reg, Num_Fact, Num_Commande, "
                                "%P, %I, Montant_Reg, Regler, Acompte, Valider, Code_Reg, Type_Reg, Timbre) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
        {db.nextAutoIncrement(b.table, QStringLiteral("Num_Ligne")), numReg, QDate::currentDate(), numFact,
         numCommande, party, invoice, amount.toVariant(), false, false, false, QStringLiteral("ATT"),
         QStringLiteral("A"), Currency().toVariant()});
}

std::optional<PaymentLineView> readLine(const PaymentBook &b, Database &db, int lineId)
{
    const auto rows =
        db.rows(named(b, QStringLiteral("SELECT Num_Ligne, %I, Num_Code_Reg, Montant_Reg, Timbre, Code_Reg, "
                                        "Type_Reg, Banque, Reference_Paiement, Date_Reg, Date_Cheque, Regler "
                                        "FROM %T WHERE Num_Ligne = ?")),
                {lineId});
    if (rows.empty())
        return std::nullopt;
    const QVariantList &r = rows.front();
    PaymentLineView v;
    v.id = r.value(0).toInt();
    // The invoice key goes through b.key, then toInt, so the view always holds an integer invoice
    // id.
    v.invoice = b.key(r.value(1)).toInt();
    v.numCodeReg = r.value(2).toInt();
    v.amount = money(r.value(3));
    v.stamp = money(r.value(4));
    v.codeReg = r.value(5).toString().trimmed();
    v.typeReg = r.value(6).toString().trimmed();
    v.banque = r.value(7).toString().trimmed();
    v.reference = r.value(8).toString();
    // Dates are converted from their stored form by dateFromStorage. Text fields are trimmed,
    // except the reference, which is kept as stored.
    v.date = tdv::db::dateFromStorage(r.value(9));
    v.dateCheque = tdv::db::dateFromStorage(r.value(10));
    v.settled = r.value(11).toBool();
    return v;
}

QList<ClientPaymentRow> list(TDataModule1 &dm, const PaymentBook &b, const QVariant &invoice)
{
    QHash<QString, QString> modes;
    for (const PaymentMode &m : paymentModeList(dm))
        modes.insert(m.code, m.label);
    modes.insert(QStringLiteral("ATT"), QString());
    // The party's name comes from Client when the book's party field is Code_client, whatever its
    // case, and from Four otherwise.
    const QString partyTable = b.partyField.compare(QLatin1String("Code_client"), Qt::CaseInsensitive) == 0
                                   ? QStringLiteral("Client")
                                   : QStringLiteral("Four");
    // COALESCE shows the invoice's current Num_Fact, falling back to the number stored on the line
    // when the invoice row is missing. The LEFT JOINs keep lines whose party or invoice is gone.
    QString sql =
        named(b, QStringLiteral(
                     "SELECT Rc.Num_Ligne, Rc.%I, Rc.Num_Reg, COALESCE(F.Num_Fact, Rc.Num_Fact), "
                     "Rc.Num_Commande, Rc.%P, C.nom, Rc.Code_Reg, Rc.Reference_Paiement, Rc.Num_Avoir, "
                     "Rc.Date_Reg, Rc.Date_Cheque, Rc.limite_echeance, Rc.Montant_Reg, Rc.Timbre, Rc.Regler, "
                     "Rc.Valider, Rc.Acompte, Rc.Avoir FROM %T Rc LEFT JOIN ") +
                     partyTable + QStringLiteral(" C ON C.%P = Rc.%P LEFT JOIN %F F ON F.%K = Rc.%I"));
    // The joined text is run through named() again. The table part added after the first call also
    // holds %P, %F, %K and %I.
    sql = named(b, sql);
    QVariantList params;
    // A default QVariant means every line of the book. A valid one keeps the lines of that invoice
    // only.
    if (invoice.isValid()) {
        sql += named(b, QStringLiteral(" WHERE Rc.%I = ?"));
        params << invoice;
    }
    sql += QStringLiteral(" ORDER BY Rc.Num_Ligne");
    QList<ClientPaymentRow> out;
    for (const QVariantList &r : dm.mydb.rows(sql, params)) {
        ClientPaymentRow row;
        row.id = r.value(0).toInt();
        row.invoice = b.key(r.value(1)).toInt();
        row.numReg = r.value(2).toString();
        row.numFact = r.value(3).toString();
        row.numCommande = r.value(4).toString();
        row.client = r.value(5).toString();
        row.clientName = r.value(6).toString();
        row.codeReg = r.value(7).toString().trimmed();
        row.modeLabel = modes.value(row.codeReg, row.codeReg);
        row.reference = r.value(8).toString();
        row.numAvoir = r.value(9).toString();
        row.date = tdv::db::dateFromStorage(r.value(10));
        row.dateCheque = tdv::db::dateFromStorage(r.value(11));
        row.due = tdv::db::dateFromStorage(r.value(12));
        row.amount = money(r.value(13));
        row.stamp = money(r.value(14));
        row.settled = r.value(15).toBool();
        row.validated = r.value(16).toBool();
        row.down = r.value(17).toBool();
        row.avoir = r.value(18).toBool();
        out << row;
    }
    return out;
}

Refusal insertOpenLine(TDataModule1 &dm, const PaymentBook &b, const QVariant &invoice)
{
    // This uses level 3 directly, not the book's levels.
    if (UserLevel < 3)
        return levelRefusal(3);
    return unitOfWork(dm, b, "insertOpenLine", [&](Database &db) -> Refusal {
        const auto inv = readInvoice(b, db, invoice);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        // A line is created only for a positive amount left. When the lines already cover the
        // amount to pay, the call succeeds and writes nothing.
        const Currency open = leftToSchedule(b, db, invoice);
        // The open line's number is "000000" without the prefix, and it has no Num_Fact.
        if (open > Currency())
            insertOpen(b, db, invoice, *inv, QStringLiteral("000000"), QString(), open);
        return {};
    });
}

Refusal settle(TDataModule1 &dm, const PaymentBook &b, int lineId, const PaymentEntry &entry, QString *number)
{
    // The level and the entry are checked before any lock. The prefix is read outside the
    // transaction too.
    if (UserLevel < b.levels.settle)
        return levelRefusal(b.levels.settle);
    if (Refusal out = checkEntry(entry); !out.ok())
        return out;
    const QString prefix = paymentPrefix(dm, b);
    return unitOfWork(dm, b, "settlePayment", [&](Database &db) -> Refusal {
        const auto line = lineToCheck(b, db, lineId);
        if (!line)
            return invoiceRefusal("strmsgLineGone");
        // A settled line is refused before a validated one, so a validated settled line reports
        // "strmsgLinePayed".
        if (line->settled)
            return invoiceRefusal("strmsgLinePayed");
        if (line->validated)
            return invoiceRefusal("strmsgEditNotAllowed");
        const auto inv = readInvoice(b, db, line->invoice);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        // The number is drawn inside the transaction under the table's lock, so two settlements
        // cannot both read the same greatest number.
        const QString num = nextPaymentNumber(db, prefix, b.table);
        // The line takes the invoice's current Num_Fact, order and party. Acompte is cleared and
        // only the first letter of typeReg is stored.
        db.exec(
            named(b,
                  QStringLiteral("UPDATE %T SET Num_Reg = ?, Date_Reg = ?, Num_Fact = ?, Num_Commande = ?, "
                                 "%P = ?, Montant_Reg = ?, Timbre = ?, Regler = ?, Acompte = ?, "
                                 "Num_Code_Reg = ?, Code_Reg = ?, Type_Reg = ?, Reference_Paiement = ?, "
                                 "Banque = ?, Date_Cheque = ? WHERE Num_Ligne = ?")),
            {num, dateOrNull(entry.date), inv->numFact, inv->numCommande, inv->party,
             entry.amount.toVariant(), entry.stamp.toVariant(), true, false, entry.numCodeReg, entry.codeReg,
             entry.typeReg.left(1), entry.reference, entry.banque, dateOrNull(entry.dateCheque), lineId});
        // The new stamp now counts toward the invoice's Montant_timbre.
        refreshStamp(b, db, line->invoice);
        // The number is handed back only on success. A refusal leaves *number untouched.
        if (number)
            *number = num;
        return {};
    });
}

Refusal editSettlement(TDataModule1 &dm, const PaymentBook &b, int lineId, const PaymentEntry &entry)
{
    // For the client book this needs level 5, higher than settling at 3.
    if (UserLevel < b.levels.edit)
        return levelRefusal(b.levels.edit);
    if (Refusal out = checkEntry(entry); !out.ok())
        return out;
    return unitOfWork(dm, b, "editSettlement", [&](Database &db) -> Refusal {
        const auto line = lineToCheck(b, db, lineId);
        if (!line)
            return invoiceRefusal("strmsgLineGone");
        if (!line->settled)
            return invoiceRefusal("strmsgOnlyLinePayed");
        if (line->validated)
            return invoiceRefusal("strmsgReglementValider");
        // Num_Reg, the invoice and the party are kept. Only the payment's date, amount, stamp,
        // mode, type, reference, bank and cheque date are replaced.
        db.exec(named(b, QStringLiteral(
                             "UPDATE %T SET Date_Reg = ?, Montant_Reg = ?, Timbre = ?, Num_Code_Reg = ?, "
                             "Code_Reg = ?, Type_Reg = ?, Reference_Paiement = ?, Banque = ?, "
                             "Date_Cheque = ? WHERE Num_Ligne = ?")),
                {dateOrNull(entry.date), entry.amount.toVariant(), entry.stamp.toVariant(), entry.numCodeReg,
                 entry.codeReg, entry.typeReg.left(1), entry.reference, entry.banque,
                 dateOrNull(entry.dateCheque), lineId});
        refreshStamp(b, db, line->invoice);
        return {};
    });
}

Refusal cancelSettlements(TDataModule1 &dm, const PaymentBook &b, const QList<int> &lineIds)
{
    if (UserLevel < b.levels.cancel)
        return levelRefusal(b.levels.cancel);
    const QString prefix = paymentPrefix(dm, b);
    return unitOfWork(dm, b, "cancelSettlements", [&](Database &db) -> Refusal {
        QList<Line> lines;
        // Every ticked line, and its own invoice, is checked before any is changed.
        Refusal out = checkLines(b, db, lineIds, lines, [&](const Line &l) -> Refusal {
            if (l.validated)
                return invoiceRefusal("strmsgReglementValider");
            if (!l.settled)
                return invoiceRefusal("strmsgOnlyLinePayed");
            // A down payment cannot be cancelled here. It has its own cancellation, which also
            // clears the invoice's down-payment fields.
            if (l.down)
                return invoiceRefusal("strmsgDownPaymentLine");
            if (!readInvoice(b, db, l.invoice))
                return invoiceRefusal("strmsgNotFound");
            return {};
        });
        if (!out.ok())
            return out;
        // Every cancelled line gets the same open number, the prefix plus "000000". It is checked
        // once, before the loop.
        const QString open = checkedNumber(prefix + QStringLiteral("000000"));
        for (const Line &l : lines) {
            db.exec(
                named(b, QStringLiteral("UPDATE %T SET Montant_Reg = ?, Num_Reg = ?, Timbre = ?, Regler = ?, "
                                        "Code_Reg = ?, Type_Reg = ? WHERE Num_Ligne = ?")),
                {(l.amount - l.stamp).toVariant(), open, Currency().toVariant(), false, QStringLiteral("ATT"),
                 QStringLiteral("A"), l.id});
            // The stamp is refreshed per line, since the selection may span several invoices.
            refreshStamp(b, db, l.invoice);
        }
        return {};
    });
}

Refusal deleteUnsettled(TDataModule1 &dm, const PaymentBook &b, const QList<int> &lineIds)
{
    if (UserLevel < b.levels.remove)
        return levelRefusal(b.levels.remove);
    // Deleting also needs the AllowDeleteReglement setting, on top of the level. Both are checked
    // before any lock.
    if (!AllowDeleteReglement)
        return invoiceRefusal("strmsgNotAllowedDeletingPayment");
    return unitOfWork(dm, b, "deleteUnsettledLines", [&](Database &db) -> Refusal {
        QList<Line> lines;
        Refusal out = checkLines(b, db, lineIds, lines, [](const Line &l) -> Refusal {
            if (l.validated)
                return invoiceRefusal("strmsgEditNotAllowed");
            if (l.settled || l.down)
                return invoiceRefusal("strmsgOnlyUnsettled");
            return {};
        });
        if (!out.ok())
            return out;
        for (const Line &l : lines) {
            // The WHERE repeats the open-line condition, so only a line that is neither settled
            // nor a down payment can be removed.
            db.exec(
                named(b, QStringLiteral("DELETE FROM %T WHERE Num_Ligne = ? AND Regler = ? AND Acompte = ?")),
                {l.id, false, false});
            // Open lines carry no counted stamp, but the stamp is still refreshed for each line's
            // invoice.
            refreshStamp(b, db, l.invoice);
        }
        return {};
    });
}

Refusal correctAmount(TDataModule1 &dm, const PaymentBook &b, int lineId, Currency amount)
{
    if (UserLevel < b.levels.correct)
        return levelRefusal(b.levels.correct);
    // The amount must be strictly positive. It is stored as given, without rounding to the step.
    if (!(amount > Currency()))
        return invoiceRefusal("strmsgValeurIncorrect");
    return unitOfWork(dm, b, "correctAmount", [&](Database &db) -> Refusal {
        const auto line = lineToCheck(b, db, lineId);
        if (Refusal out = changeable(line); !out.ok())
            return out;
        // Only open lines can be corrected. No stamp refresh is needed because an open line's
        // stamp is not counted.
        if (line->settled || line->down)
            return invoiceRefusal("strmsgOnlyUnsettled");
        db.exec(named(b, QStringLiteral("UPDATE %T SET Montant_Reg = ? WHERE Num_Ligne = ?")),
                {amount.toVariant(), lineId});
        return {};
    });
}

Refusal split(TDataModule1 &dm, const PaymentBook &b, int lineId, Split by, double value)
{
    if (UserLevel < b.levels.split)
        return levelRefusal(b.levels.split);
    const QString prefix = paymentPrefix(dm, b);
    return unitOfWork(dm, b, "splitLine", [&](Database &db) -> Refusal {
        const auto line = lineToCheck(b, db, lineId);
        if (Refusal out = changeable(line); !out.ok())
            return out;
        if (line->settled || line->down)
            return invoiceRefusal("strmsgOnlyUnsettled");
        const auto inv = readInvoice(b, db, line->invoice);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        // The split works on the line's amount rounded to the step. The stamp is not carried: new
        // open lines have a zero stamp.
        const Currency whole = RoundToStep(line->amount);
        QList<Currency> parts;
        if (by == Split::ByNumber) {
            const int n = int(value);
            // One part or fewer succeeds with nothing changed.
            if (n <= 1)
                return {};
            // More parts than MaxEcheanceAllowed are refused. The limit goes into the refusal's
            // detail zero-padded to two digits.
            if (n > MaxEcheanceAllowed)
                return invoiceRefusal("strmsgMaxAllowedEcheance",
                                      QStringLiteral("%1").arg(MaxEcheanceAllowed, 2, 10, QLatin1Char('0')));
            // Equal parts; the rounding difference against the line itself
            // goes on the first, so the instalments add up to the line.
            const Currency part = RoundToStep(whole / double(n));
            // With a step of 0.01, splitting 100.00 into 3 gives parts of 33.33. That is 99.99 in
            // all, so diff is -0.01 and the parts are 34.34? No: the first part is 33.34, then
            // 33.33 and 33.33.
            const Currency diff = RoundToStep(part * double(n)) - whole;
            parts << part - diff;
            for (int i = 1; i < n; ++i)
                parts << part;
        } else {
            // The given amount is rounded to the step. It must be above zero and strictly below
            // the line, otherwise there would be nothing to split.
            const Currency tranche = RoundToStep(Currency::fromDouble(value));
            if (!(tranche > Currency()))
                return invoiceRefusal("strmsgValeurIncorrect");
            if (tranche >= whole)
                return invoiceRefusal("strmsgTrancheNotBeHigher");
            Currency left = whole;
            // Whole slices are taken while the amount left still covers one, then a remainder if
            // any. 100.00 in slices of 30.00 gives 30, 30, 30, 10. 90.00 gives three slices of 30
            // and no remainder.
            while (left >= tranche) {
                parts << tranche;
                left -= tranche;
            }
            if (left != Currency())
                parts << left;
        }
        // The new lines are numbered with the prefix and the part's index in six digits, starting
        // at 000000. They carry the invoice's Num_Fact.
        for (int k = 0; k < parts.size(); ++k)
            insertOpen(b, db, line->invoice, *inv,
                       checkedNumber(prefix + QStringLiteral("%1").arg(k, 6, 10, QLatin1Char('0'))),
                       inv->numFact, parts[k]);
        // The original line is removed only after all its parts exist, in the same transaction.
        db.exec(named(b, QStringLiteral("DELETE FROM %T WHERE Num_Ligne = ?")), {lineId});
        return {};
    });
}

Refusal merge(TDataModule1 &dm, const PaymentBook &b, const QList<int> &lineIds)
{
    if (UserLevel < b.levels.merge)
        return levelRefusal(b.levels.merge);
    return unitOfWork(dm, b, "mergeLines", [&](Database &db) -> Refusal {
        // A single line is refused. An empty list is refused by checkLines as no selection.
        if (lineIds.size() == 1)
            return invoiceRefusal("strmsgPaymentCannotBeGrouped");
        QList<Line> lines;
        Refusal out = checkLines(b, db, lineIds, lines, [&](const Line &l) -> Refusal {
            if (l.validated)
                return invoiceRefusal("strmsgEditNotAllowed");
            if (l.settled || l.down)
                return invoiceRefusal("strmsgFusion");
            return {};
        });
        if (!out.ok())
            return out;
        Currency sum;
        for (const Line &l : lines) {
            // Every merged line must belong to the same invoice as the first. The comparison uses
            // the keys as b.key made them.
            if (l.invoice != lines.front().invoice)
                return invoiceRefusal("strmsgNotSameInvoice");
            sum += l.amount;
        }
        const auto inv = readInvoice(b, db, lines.front().invoice);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        for (const Line &l : lines)
            db.exec(named(b, QStringLiteral("DELETE FROM %T WHERE Num_Ligne = ?")), {l.id});
        // The rounded sum becomes one new open line numbered "000000", without Num_Fact. For
        // example, 40.00 and 60.00 become 100.00.
        insertOpen(b, db, lines.front().invoice, *inv, QStringLiteral("000000"), QString(), RoundToStep(sum));
        refreshStamp(b, db, lines.front().invoice);
        return {};
    });
}

Refusal setDueDate(TDataModule1 &dm, const PaymentBook &b, int lineId, const QDate &due, const QDate &today)
{
    if (UserLevel < b.levels.due)
        return levelRefusal(b.levels.due);
    // The due date must be strictly after today. It may be at most DelaiEcheance days ahead: a due
    // date exactly that many days ahead passes, one day more is refused.
    if (!due.isValid() || due <= today)
        return invoiceRefusal("strmsgDateEcheanceMustBeHigher");
    if (today.daysTo(due) > DelaiEcheance)
        return invoiceRefusal("strmsgMaxEcheanceOnPayment",
                              QStringLiteral("%1").arg(DelaiEcheance, 2, 10, QLatin1Char('0')));
    return unitOfWork(dm, b, "setDueDate", [&](Database &db) -> Refusal {
        const auto line = lineToCheck(b, db, lineId);
        if (Refusal out = changeable(line); !out.ok())
            return out;
        // A settled line gets no due date until its payment is removed.
        if (line->settled)
            return invoiceRefusal("strmsgMustDeletePayment");
        db.exec(named(b, QStringLiteral("UPDATE %T SET limite_echeance = ? WHERE Num_Ligne = ?")),
                {due, lineId});
        return {};
    });
}

Refusal clearDueDate(TDataModule1 &dm, const PaymentBook &b, int lineId)
{
    if (UserLevel < b.levels.due)
        return levelRefusal(b.levels.due);
    return unitOfWork(dm, b, "clearDueDate", [&](Database &db) -> Refusal {
        const auto line = lineToCheck(b, db, lineId);
        if (Refusal out = changeable(line); !out.ok())
            return out;
        // Clearing stores NULL. It is allowed on settled lines as well, provided they are not
        // validated.
        db.exec(named(b, QStringLiteral("UPDATE %T SET limite_echeance = ? WHERE Num_Ligne = ?")),
                {QVariant(), lineId});
        return {};
    });
}

Refusal enterDownPayment(TDataModule1 &dm, const PaymentBook &b, const QVariant &invoice,
                         const PaymentEntry &entry, QString *number)
{
    if (UserLevel < b.levels.down)
        return levelRefusal(b.levels.down);
    if (Refusal out = checkEntry(entry); !out.ok())
        return out;
    // The prefix is cut to downPrefixWidth letters. For clients, "ABCDE" becomes "ABCD", so the
    // six-digit number can use a prefix longer than the open lines'.
    const QString prefix = paymentPrefix(dm, b).left(b.downPrefixWidth);
    return unitOfWork(dm, b, "enterDownPayment", [&](Database &db) -> Refusal {
        const auto inv = readInvoice(b, db, invoice);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        if (inv->validated)
            return invoiceRefusal("strmsgValidated");
        // A stored non-zero down payment means one already exists. Zero or NULL lets the entry go
        // on.
        const Currency acompte = money(
            db.scalar(named(b, QStringLiteral("SELECT Montant_acompte FROM %F WHERE %K = ?")), {invoice}));
        if (acompte != Currency())
            return invoiceRefusal("strmsgAdvanceAlreadyExists");
        // A down payment can only be entered on an invoice that has no payment line yet, open or
        // settled.
        if (db.scalar(named(b, QStringLiteral("SELECT COUNT(*) FROM %T WHERE %I = ?")), {invoice}).toInt() >
            0)
            return invoiceRefusal("strmsgCannotEnterAdvance");
        // The amount may equal the net to pay but not exceed it. The lower bound was already
        // checked by checkEntry.
        if (entry.amount > b.netToPay(db, invoice))
            return invoiceRefusal("strmsgDownPaymentTooHigh");
        const QString num = nextPaymentNumber(db, prefix, b.table);
        // The down-payment line is stored settled and flagged Acompte, with a zero stamp whatever
        // the entry carries.
        db.exec(named(b, QStringLiteral(
                             "INSERT INTO %T (Num_Ligne, Num_Reg, Date_Reg, Num_Fact, Num_Commande, "
                             "%P, %I, Montant_Reg, Timbre, Regler, Acompte, Valider, Num_Code_Reg, "
                             "Code_Reg, Type_Reg, Banque, Reference_Paiement, Date_Cheque) VALUES (?, ?, "
                             "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")),
                {db.nextAutoIncrement(b.table, QStringLiteral("Num_Ligne")), num, dateOrNull(entry.date),
                 inv->numFact, inv->numCommande, inv->party, invoice, entry.amount.toVariant(),
                 Currency().toVariant(), true, true, false, entry.numCodeReg, entry.codeReg,
                 entry.typeReg.left(1), entry.banque, entry.reference, dateOrNull(entry.dateCheque)});
        // The invoice records the down payment's number in the book's down-payment field, together
        // with its amount. These are what the checks above read on the next entry.
        db.exec(named(b, QStringLiteral("UPDATE %F SET %D = ?, Montant_acompte = ? WHERE %K = ?")),
                {num, entry.amount.toVariant(), invoice});
        if (number)
            *number = num;
        return {};
    });
}

Refusal cancelDownPayment(TDataModule1 &dm, const PaymentBook &b, const QVariant &invoice)
{
    if (UserLevel < b.levels.down)
        return levelRefusal(b.levels.down);
    QString numFact;
    Refusal out = unitOfWork(dm, b, "cancelDownPayment", [&](Database &db) -> Refusal {
        const auto inv = readInvoice(b, db, invoice);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        if (inv->validated)
            return invoiceRefusal("strmsgValidated");
        // The down-payment line itself, by its flag: never the invoice's
        // first line whatever it is.
        const auto rows =
            db.rows(named(b, QStringLiteral("SELECT Num_Ligne, Valider FROM %T WHERE %I = ? AND Acompte = ? "
                                            "ORDER BY Num_Ligne")),
                    {invoice, true});
        // No flagged line means there is nothing to cancel. One validated down-payment line blocks
        // the whole cancellation.
        if (rows.empty())
            return invoiceRefusal("strmsgNoDownPayment");
        for (const QVariantList &r : rows)
            if (r.value(1).toBool())
                return invoiceRefusal("strmsgReglementValider");
        // Every flagged line of the invoice is removed. Then the invoice's number field is emptied
        // and its amount zeroed.
        db.exec(named(b, QStringLiteral("DELETE FROM %T WHERE %I = ? AND Acompte = ?")), {invoice, true});
        db.exec(named(b, QStringLiteral("UPDATE %F SET %D = ?, Montant_acompte = ? WHERE %K = ?")),
                {QString(), Currency().toVariant(), invoice});
        refreshStamp(b, db, invoice);
        numFact = inv->numFact;
        return {};
    });
    // The log is written only after the transaction succeeded. numFact was captured inside the
    // transaction for it.
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Annulation acompte facture n°  ") + numFact);
    return out;
}

Refusal validate(TDataModule1 &dm, const PaymentBook &b, const QList<int> &lineIds, int *validated)
{
    // The counter is reset first, so a refusal always reports zero validated lines.
    if (validated)
        *validated = 0;
    if (UserLevel < b.levels.validate)
        return levelRefusal(b.levels.validate);
    return unitOfWork(dm, b, "validatePayments", [&](Database &db) -> Refusal {
        QList<Line> lines;
        int unsettled = 0;
        Refusal out = checkLines(b, db, lineIds, lines, [&](const Line &l) -> Refusal {
            // Unsettled lines are counted without stopping, so the refusal can give their number,
            // for example " 2".
            if (!l.settled)
                ++unsettled;
            // Each line's own invoice, not only the current line's.
            const auto inv = readInvoice(b, db, l.invoice);
            if (!inv)
                return invoiceRefusal("strmsgNotFound");
            if (!inv->validated)
                return invoiceRefusal("strmsgInvoiceMustBeValidated", QStringLiteral(" ") + inv->numFact);
            return {};
        });
        if (!out.ok())
            return out;
        // Validation is all or nothing: one unsettled line in the selection refuses the whole of
        // it.
        if (unsettled > 0)
            return invoiceRefusal("strmsgLinesNotSettled", QStringLiteral(" %1").arg(unsettled));
        // Lines validated already are left as they are.
        for (const Line &l : lines) {
            // Lines already validated are not written again and are not counted, so the count
            // holds only newly validated lines.
            if (l.validated)
                continue;
            db.exec(named(b, QStringLiteral("UPDATE %T SET Valider = ? WHERE Num_Ligne = ?")), {true, l.id});
            if (validated)
                ++*validated;
        }
        return {};
    });
}

} // namespace payments

} // namespace tdv::data
