#include "datalayer/documents/Payments.h"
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

constexpr int kNumRegSize = 8; // Reglement_Client.Num_Reg

Currency money(const QVariant &v)
{
    return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
}

// One payment line as the routines check it.
struct Line {
    int id = 0;
    int invoice = 0;
    Currency amount, stamp;
    bool settled = false, down = false, validated = false;
};

std::optional<Line> readLine(Database &db, int id)
{
    const auto rows =
        db.rows(QStringLiteral("SELECT Num_Ligne, id_fact, Montant_Reg, Timbre, Regler, Acompte, "
                               "Valider FROM Reglement_Client WHERE Num_Ligne = ?"),
                {id});
    if (rows.empty())
        return std::nullopt;
    const QVariantList &r = rows.front();
    return Line{r.value(0).toInt(),  r.value(1).toInt(),  money(r.value(2)),  money(r.value(3)),
                r.value(4).toBool(), r.value(5).toBool(), r.value(6).toBool()};
}

// The invoice's stamp total is the sum of the stamps of its settled lines.
void refreshStamp(Database &db, int invoiceId)
{
    const Currency stamps = money(
        db.scalar(QStringLiteral("SELECT SUM(Timbre) FROM Reglement_Client WHERE id_fact = ? AND Regler = ?"),
                  {invoiceId, true}));
    db.exec(QStringLiteral("UPDATE Facture SET Montant_timbre = ? WHERE Num_Ligne = ?"),
            {stamps.toVariant(), invoiceId});
}

// Runs `work` in one transaction under the payment table's lock.
template <class Work> Refusal unitOfWork(TDataModule1 &dm, const char *label, Work &&work)
{
    return shortUnitOfWork(dm, QStringLiteral("Reglement_Client"), label, std::forward<Work>(work));
}

struct InvoiceHead {
    QString numFact, numCommande, client;
    bool validated = false;
};

std::optional<InvoiceHead> readInvoice(Database &db, int invoiceId)
{
    const auto rows =
        db.rows(QStringLiteral(
                    "SELECT Num_Fact, Num_commande, Code_client, Valider FROM Facture WHERE Num_Ligne = ?"),
                {invoiceId});
    if (rows.empty())
        return std::nullopt;
    return InvoiceHead{rows.front().value(0).toString(), rows.front().value(1).toString(),
                       rows.front().value(2).toString(), rows.front().value(3).toBool()};
}

QString paymentPrefix(TDataModule1 &dm)
{
    return dm.codificationPrefix("Code_reg_client").trimmed();
}

void insertOpen(Database &db, int invoiceId, const InvoiceHead &inv, const QString &numReg,
                const QString &numFact, Currency amount)
{
    writeOpenLine(db, invoiceId, inv.numCommande, inv.client, numReg, numFact, amount);
}

QString checkedNumber(const QString &number)
{
    if (number.size() > kNumRegSize)
        throw EngineError(ErrorCode::InvalidValue,
                          QStringLiteral("The payment number %1 is longer than the field holds").arg(number),
                          QStringLiteral("Num_Reg"));
    return number;
}

// A line that may still change: refused when it is gone or validated.
Refusal changeable(const std::optional<Line> &line)
{
    if (!line)
        return invoiceRefusal("strmsgLineGone");
    if (line->validated)
        return invoiceRefusal("strmsgEditNotAllowed");
    return {};
}

Refusal levelRefusal(int level)
{
    return invoiceRefusal("strmsgAccessLevel", QString::number(level));
}

// Every line exists; the first refusal of `check` otherwise.
template <class Check>
Refusal checkLines(Database &db, const QList<int> &ids, QList<Line> &lines, Check &&check)
{
    if (ids.isEmpty())
        return invoiceRefusal("strmsgLineNotSelected");
    for (int id : ids) {
        const auto line = readLine(db, id);
        if (!line)
            return invoiceRefusal("strmsgLineGone");
        if (Refusal out = check(*line); !out.ok())
            return out;
        lines << *line;
    }
    return {};
}

} // namespace

void writeOpenLine(Database &db, int invoiceId, const QString &numCommande, const QString &client,
                   const QString &numReg, const QString &numFact, Currency amount)
{
    db.exec(QStringLiteral(
                "INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, Date_Reg, Num_Fact, Num_Commande, "
                "Code_client, id_fact, Montant_Reg, Regler, Acompte, Valider, Code_Reg, Type_Reg, Timbre) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {db.nextAutoIncrement(QStringLiteral("Reglement_Client"), QStringLiteral("Num_Ligne")), numReg,
             QDate::currentDate(), numFact, numCommande, client, invoiceId, amount.toVariant(), false, false,
             false, QStringLiteral("ATT"), QStringLiteral("A"), Currency().toVariant()});
}

QList<PaymentMode> paymentModeList(TDataModule1 &dm)
{
    QList<PaymentMode> out;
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
    const auto rows =
        db.rows(QStringLiteral("SELECT Num_Ligne, id_fact, Num_Code_Reg, Montant_Reg, Timbre, Code_Reg, "
                               "Type_Reg, Banque, Reference_Paiement, Date_Reg, Date_Cheque, Regler "
                               "FROM Reglement_Client WHERE Num_Ligne = ?"),
                {lineId});
    if (rows.empty())
        return std::nullopt;
    const QVariantList &r = rows.front();
    PaymentLineView v;
    v.id = r.value(0).toInt();
    v.invoice = r.value(1).toInt();
    v.numCodeReg = r.value(2).toInt();
    v.amount = money(r.value(3));
    v.stamp = money(r.value(4));
    v.codeReg = r.value(5).toString().trimmed();
    v.typeReg = r.value(6).toString().trimmed();
    v.banque = r.value(7).toString().trimmed();
    v.reference = r.value(8).toString();
    v.date = tdv::db::dateFromStorage(r.value(9));
    v.dateCheque = tdv::db::dateFromStorage(r.value(10));
    v.settled = r.value(11).toBool();
    return v;
}

QList<ClientPaymentRow> clientPaymentList(TDataModule1 &dm)
{
    QHash<QString, QString> modes;
    for (const PaymentMode &m : paymentModeList(dm))
        modes.insert(m.code, m.label);
    modes.insert(QStringLiteral("ATT"), QString());
    QList<ClientPaymentRow> out;
    for (
        const QVariantList &r : dm.mydb.rows(QStringLiteral(
            "SELECT Rc.Num_Ligne, Rc.id_fact, Rc.Num_Reg, COALESCE(F.Num_Fact, Rc.Num_Fact), "
            "Rc.Num_Commande, "
            "Rc.Code_client, C.nom, Rc.Code_Reg, Rc.Reference_Paiement, Rc.Num_Avoir, Rc.Date_Reg, "
            "Rc.Date_Cheque, "
            "Rc.limite_echeance, Rc.Montant_Reg, Rc.Timbre, Rc.Regler, Rc.Valider, Rc.Acompte, Rc.Avoir FROM "
            "Reglement_Client Rc LEFT JOIN Client C ON C.Code_client = Rc.Code_client LEFT JOIN Facture F ON "
            "F.Num_Ligne = Rc.id_fact ORDER BY Rc.Num_Ligne"))) {
        ClientPaymentRow row;
        row.id = r.value(0).toInt();
        row.invoice = r.value(1).toInt();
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

Currency availableCreditNotes(Database &db, const QString &client)
{
    return money(db.scalar(QStringLiteral("SELECT SUM(Montant_avoir) FROM Avoir WHERE Code_Client = ? AND "
                                          "(Rembourser IS NULL OR Rembourser = ?)"),
                           {client, false}));
}

Currency proposedStamp(TDataModule1 &dm, Currency amount)
{
    return dm.ComputeStampDuty(amount, Currency::fromDouble(TauxTimbre));
}

QString nextPaymentNumber(Database &db, const QString &prefix)
{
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
    const qint64 last = greatest.isNull() ? 0 : greatest.toString().mid(prefix.size()).toLongLong();
    return checkedNumber(prefix + QStringLiteral("%1").arg(last + 1, 6, 10, QLatin1Char('0')));
}

Refusal insertOpenLine(TDataModule1 &dm, int invoiceId)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    return unitOfWork(dm, "insertOpenLine", [&](Database &db) -> Refusal {
        const auto inv = readInvoice(db, invoiceId);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        const Currency open = amountLeftToSchedule(db, invoiceId);
        if (open > Currency())
            insertOpen(db, invoiceId, *inv, QStringLiteral("000000"), QString(), open);
        return {};
    });
}

namespace {

Refusal checkEntry(const PaymentEntry &entry)
{
    if (entry.codeReg.trimmed().isEmpty())
        return invoiceRefusal("strmsgPaymentModeRequired");
    if (!(entry.amount > Currency()))
        return invoiceRefusal("strmsgValeurIncorrect");
    if (entry.typeReg.startsWith(QLatin1Char('C'), Qt::CaseInsensitive) &&
        (entry.banque.trimmed().isEmpty() || entry.reference.trimmed().isEmpty() ||
         !entry.dateCheque.isValid()))
        return invoiceRefusal("strmsgChequeDetails");
    return {};
}

QVariant dateOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

} // namespace

Refusal settlePayment(TDataModule1 &dm, int lineId, const PaymentEntry &entry, QString *number)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    if (Refusal out = checkEntry(entry); !out.ok())
        return out;
    const QString prefix = paymentPrefix(dm);
    return unitOfWork(dm, "settlePayment", [&](Database &db) -> Refusal {
        const auto line = readLine(db, lineId);
        if (!line)
            return invoiceRefusal("strmsgLineGone");
        if (line->settled)
            return invoiceRefusal("strmsgLinePayed");
        if (line->validated)
            return invoiceRefusal("strmsgEditNotAllowed");
        const auto inv = readInvoice(db, line->invoice);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        const QString num = nextPaymentNumber(db, prefix);
        db.exec(QStringLiteral(
                    "UPDATE Reglement_Client SET Num_Reg = ?, Date_Reg = ?, Num_Fact = ?, Num_Commande = ?, "
                    "Code_client = ?, Montant_Reg = ?, Timbre = ?, Regler = ?, Acompte = ?, "
                    "Num_Code_Reg = ?, Code_Reg = ?, Type_Reg = ?, Reference_Paiement = ?, Banque = ?, "
                    "Date_Cheque = ? WHERE Num_Ligne = ?"),
                {num, dateOrNull(entry.date), inv->numFact, inv->numCommande, inv->client,
                 entry.amount.toVariant(), entry.stamp.toVariant(), true, false, entry.numCodeReg,
                 entry.codeReg, entry.typeReg.left(1), entry.reference, entry.banque,
                 dateOrNull(entry.dateCheque), lineId});
        refreshStamp(db, line->invoice);
        if (number)
            *number = num;
        return {};
    });
}

Refusal editSettlement(TDataModule1 &dm, int lineId, const PaymentEntry &entry)
{
    if (UserLevel < 5)
        return levelRefusal(5);
    if (Refusal out = checkEntry(entry); !out.ok())
        return out;
    return unitOfWork(dm, "editSettlement", [&](Database &db) -> Refusal {
        const auto line = readLine(db, lineId);
        if (!line)
            return invoiceRefusal("strmsgLineGone");
        if (!line->settled)
            return invoiceRefusal("strmsgOnlyLinePayed");
        if (line->validated)
            return invoiceRefusal("strmsgReglementValider");
        db.exec(
            QStringLiteral(
                "UPDATE Reglement_Client SET Date_Reg = ?, Montant_Reg = ?, Timbre = ?, Num_Code_Reg = ?, "
                "Code_Reg = ?, Type_Reg = ?, Reference_Paiement = ?, Banque = ?, Date_Cheque = ? "
                "WHERE Num_Ligne = ?"),
            {dateOrNull(entry.date), entry.amount.toVariant(), entry.stamp.toVariant(), entry.numCodeReg,
             entry.codeReg, entry.typeReg.left(1), entry.reference, entry.banque,
             dateOrNull(entry.dateCheque), lineId});
        refreshStamp(db, line->invoice);
        return {};
    });
}

Refusal cancelSettlements(TDataModule1 &dm, const QList<int> &lineIds)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    const QString prefix = paymentPrefix(dm);
    return unitOfWork(dm, "cancelSettlements", [&](Database &db) -> Refusal {
        QList<Line> lines;
        // Every ticked line is checked before any is changed.
        Refusal out = checkLines(db, lineIds, lines, [&](const Line &l) -> Refusal {
            if (l.validated)
                return invoiceRefusal("strmsgReglementValider");
            if (!l.settled)
                return invoiceRefusal("strmsgOnlyLinePayed");
            if (l.down)
                return invoiceRefusal("strmsgDownPaymentLine");
            if (!readInvoice(db, l.invoice))
                return invoiceRefusal("strmsgNotFound");
            return {};
        });
        if (!out.ok())
            return out;
        const QString open = checkedNumber(prefix + QStringLiteral("000000"));
        for (const Line &l : lines) {
            db.exec(QStringLiteral(
                        "UPDATE Reglement_Client SET Montant_Reg = ?, Num_Reg = ?, Timbre = ?, Regler = ?, "
                        "Code_Reg = ?, Type_Reg = ? WHERE Num_Ligne = ?"),
                    {(l.amount - l.stamp).toVariant(), open, Currency().toVariant(), false,
                     QStringLiteral("ATT"), QStringLiteral("A"), l.id});
            refreshStamp(db, l.invoice);
        }
        return {};
    });
}

Refusal deleteUnsettledLines(TDataModule1 &dm, const QList<int> &lineIds)
{
    if (UserLevel < 4)
        return levelRefusal(4);
    if (!AllowDeleteReglement)
        return invoiceRefusal("strmsgNotAllowedDeletingPayment");
    return unitOfWork(dm, "deleteUnsettledLines", [&](Database &db) -> Refusal {
        QList<Line> lines;
        Refusal out = checkLines(db, lineIds, lines, [](const Line &l) -> Refusal {
            if (l.validated)
                return invoiceRefusal("strmsgEditNotAllowed");
            if (l.settled || l.down)
                return invoiceRefusal("strmsgOnlyUnsettled");
            return {};
        });
        if (!out.ok())
            return out;
        for (const Line &l : lines) {
            db.exec(QStringLiteral(
                        "DELETE FROM Reglement_Client WHERE Num_Ligne = ? AND Regler = ? AND Acompte = ?"),
                    {l.id, false, false});
            refreshStamp(db, l.invoice);
        }
        return {};
    });
}

Refusal correctAmount(TDataModule1 &dm, int lineId, Currency amount)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    if (!(amount > Currency()))
        return invoiceRefusal("strmsgValeurIncorrect");
    return unitOfWork(dm, "correctAmount", [&](Database &db) -> Refusal {
        const auto line = readLine(db, lineId);
        if (Refusal out = changeable(line); !out.ok())
            return out;
        if (line->settled || line->down)
            return invoiceRefusal("strmsgOnlyUnsettled");
        db.exec(QStringLiteral("UPDATE Reglement_Client SET Montant_Reg = ? WHERE Num_Ligne = ?"),
                {amount.toVariant(), lineId});
        return {};
    });
}

Refusal splitLine(TDataModule1 &dm, int lineId, Split by, double value)
{
    if (UserLevel < 5)
        return levelRefusal(5);
    const QString prefix = paymentPrefix(dm);
    return unitOfWork(dm, "splitLine", [&](Database &db) -> Refusal {
        const auto line = readLine(db, lineId);
        if (Refusal out = changeable(line); !out.ok())
            return out;
        if (line->settled || line->down)
            return invoiceRefusal("strmsgOnlyUnsettled");
        const auto inv = readInvoice(db, line->invoice);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        const Currency whole = RoundToStep(line->amount);
        QList<Currency> parts;
        if (by == Split::ByNumber) {
            const int n = int(value);
            if (n <= 1)
                return {};
            if (n > MaxEcheanceAllowed)
                return invoiceRefusal("strmsgMaxAllowedEcheance",
                                      QStringLiteral("%1").arg(MaxEcheanceAllowed, 2, 10, QLatin1Char('0')));
            // Equal parts; the rounding difference against the line itself
            // goes on the first, so the instalments add up to the line.
            const Currency part = RoundToStep(whole / double(n));
            const Currency diff = RoundToStep(part * double(n)) - whole;
            parts << part - diff;
            for (int i = 1; i < n; ++i)
                parts << part;
        } else {
            const Currency tranche = RoundToStep(Currency::fromDouble(value));
            if (!(tranche > Currency()))
                return invoiceRefusal("strmsgValeurIncorrect");
            if (tranche >= whole)
                return invoiceRefusal("strmsgTrancheNotBeHigher");
            Currency left = whole;
            while (left >= tranche) {
                parts << tranche;
                left -= tranche;
            }
            if (left != Currency())
                parts << left;
        }
        for (int k = 0; k < parts.size(); ++k)
            insertOpen(db, line->invoice, *inv,
                       checkedNumber(prefix + QStringLiteral("%1").arg(k, 6, 10, QLatin1Char('0'))),
                       inv->numFact, parts[k]);
        db.exec(QStringLiteral("DELETE FROM Reglement_Client WHERE Num_Ligne = ?"), {lineId});
        return {};
    });
}

Refusal mergeLines(TDataModule1 &dm, const QList<int> &lineIds)
{
    if (UserLevel < 5)
        return levelRefusal(5);
    return unitOfWork(dm, "mergeLines", [&](Database &db) -> Refusal {
        if (lineIds.size() == 1)
            return invoiceRefusal("strmsgPaymentCannotBeGrouped");
        QList<Line> lines;
        Refusal out = checkLines(db, lineIds, lines, [&](const Line &l) -> Refusal {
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
            if (l.invoice != lines.front().invoice)
                return invoiceRefusal("strmsgNotSameInvoice");
            sum += l.amount;
        }
        const auto inv = readInvoice(db, lines.front().invoice);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        for (const Line &l : lines)
            db.exec(QStringLiteral("DELETE FROM Reglement_Client WHERE Num_Ligne = ?"), {l.id});
        insertOpen(db, lines.front().invoice, *inv, QStringLiteral("000000"), QString(), RoundToStep(sum));
        refreshStamp(db, lines.front().invoice);
        return {};
    });
}

Refusal setDueDate(TDataModule1 &dm, int lineId, const QDate &due, const QDate &today)
{
    if (UserLevel < 5)
        return levelRefusal(5);
    if (!due.isValid() || due <= today)
        return invoiceRefusal("strmsgDateEcheanceMustBeHigher");
    if (today.daysTo(due) > DelaiEcheance)
        return invoiceRefusal("strmsgMaxEcheanceOnPayment",
                              QStringLiteral("%1").arg(DelaiEcheance, 2, 10, QLatin1Char('0')));
    return unitOfWork(dm, "setDueDate", [&](Database &db) -> Refusal {
        const auto line = readLine(db, lineId);
        if (Refusal out = changeable(line); !out.ok())
            return out;
        if (line->settled)
            return invoiceRefusal("strmsgMustDeletePayment");
        db.exec(QStringLiteral("UPDATE Reglement_Client SET limite_echeance = ? WHERE Num_Ligne = ?"),
                {due, lineId});
        return {};
    });
}

Refusal clearDueDate(TDataModule1 &dm, int lineId)
{
    if (UserLevel < 5)
        return levelRefusal(5);
    return unitOfWork(dm, "clearDueDate", [&](Database &db) -> Refusal {
        const auto line = readLine(db, lineId);
        if (Refusal out = changeable(line); !out.ok())
            return out;
        db.exec(QStringLiteral("UPDATE Reglement_Client SET limite_echeance = ? WHERE Num_Ligne = ?"),
                {QVariant(), lineId});
        return {};
    });
}

Refusal enterDownPayment(TDataModule1 &dm, int invoiceId, const PaymentEntry &entry, QString *number)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    if (Refusal out = checkEntry(entry); !out.ok())
        return out;
    // The down payment keeps at most four letters of the prefix.
    const QString prefix = paymentPrefix(dm).left(4);
    return unitOfWork(dm, "enterDownPayment", [&](Database &db) -> Refusal {
        const auto inv = readInvoice(db, invoiceId);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        if (inv->validated)
            return invoiceRefusal("strmsgValidated");
        const InvoiceTotals t = invoiceTotals(db, invoiceId);
        if (t.acompte != Currency())
            return invoiceRefusal("strmsgAdvanceAlreadyExists");
        if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Reglement_Client WHERE id_fact = ?"), {invoiceId})
                .toInt() > 0)
            return invoiceRefusal("strmsgCannotEnterAdvance");
        if (entry.amount > t.netAPayer)
            return invoiceRefusal("strmsgDownPaymentTooHigh");
        const QString num = nextPaymentNumber(db, prefix);
        db.exec(QStringLiteral(
                    "INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, Date_Reg, Num_Fact, Num_Commande, "
                    "Code_client, id_fact, Montant_Reg, Timbre, Regler, Acompte, Valider, Num_Code_Reg, "
                    "Code_Reg, Type_Reg, Banque, Reference_Paiement, Date_Cheque) VALUES (?, ?, ?, ?, ?, ?, "
                    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {db.nextAutoIncrement(QStringLiteral("Reglement_Client"), QStringLiteral("Num_Ligne")), num,
                 dateOrNull(entry.date), inv->numFact, inv->numCommande, inv->client, invoiceId,
                 entry.amount.toVariant(), Currency().toVariant(), true, true, false, entry.numCodeReg,
                 entry.codeReg, entry.typeReg.left(1), entry.banque, entry.reference,
                 dateOrNull(entry.dateCheque)});
        db.exec(QStringLiteral("UPDATE Facture SET Code_Reg = ?, Montant_acompte = ? WHERE Num_Ligne = ?"),
                {num, entry.amount.toVariant(), invoiceId});
        if (number)
            *number = num;
        return {};
    });
}

Refusal cancelDownPayment(TDataModule1 &dm, int invoiceId)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    QString numFact;
    Refusal out = unitOfWork(dm, "cancelDownPayment", [&](Database &db) -> Refusal {
        const auto inv = readInvoice(db, invoiceId);
        if (!inv)
            return invoiceRefusal("strmsgNotFound");
        if (inv->validated)
            return invoiceRefusal("strmsgValidated");
        // The down-payment line itself, by its flag: never the invoice's
        // first line whatever it is.
        const auto rows =
            db.rows(QStringLiteral("SELECT Num_Ligne, Valider FROM Reglement_Client WHERE id_fact = ? "
                                   "AND Acompte = ? ORDER BY Num_Ligne"),
                    {invoiceId, true});
        if (rows.empty())
            return invoiceRefusal("strmsgNoDownPayment");
        for (const QVariantList &r : rows)
            if (r.value(1).toBool())
                return invoiceRefusal("strmsgReglementValider");
        db.exec(QStringLiteral("DELETE FROM Reglement_Client WHERE id_fact = ? AND Acompte = ?"),
                {invoiceId, true});
        db.exec(QStringLiteral("UPDATE Facture SET Code_Reg = ?, Montant_acompte = ? WHERE Num_Ligne = ?"),
                {QString(), Currency().toVariant(), invoiceId});
        refreshStamp(db, invoiceId);
        numFact = inv->numFact;
        return {};
    });
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Annulation acompte facture n°  ") + numFact);
    return out;
}

Refusal validatePayments(TDataModule1 &dm, const QList<int> &lineIds, int *validated)
{
    if (validated)
        *validated = 0;
    if (UserLevel < 3)
        return levelRefusal(3);
    return unitOfWork(dm, "validatePayments", [&](Database &db) -> Refusal {
        QList<Line> lines;
        int unsettled = 0;
        Refusal out = checkLines(db, lineIds, lines, [&](const Line &l) -> Refusal {
            if (!l.settled)
                ++unsettled;
            // Each line's own invoice, not only the current line's.
            const auto inv = readInvoice(db, l.invoice);
            if (!inv)
                return invoiceRefusal("strmsgNotFound");
            if (!inv->validated)
                return invoiceRefusal("strmsgInvoiceMustBeValidated", QStringLiteral(" ") + inv->numFact);
            return {};
        });
        if (!out.ok())
            return out;
        if (unsettled > 0)
            return invoiceRefusal("strmsgLinesNotSettled", QStringLiteral(" %1").arg(unsettled));
        // Lines validated already are left as they are.
        for (const Line &l : lines) {
            if (l.validated)
                continue;
            db.exec(QStringLiteral("UPDATE Reglement_Client SET Valider = ? WHERE Num_Ligne = ?"),
                    {true, l.id});
            if (validated)
                ++*validated;
        }
        return {};
    });
}

} // namespace tdv::data
