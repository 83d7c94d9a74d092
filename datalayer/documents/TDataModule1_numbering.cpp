// Document numbers, codes and record identifiers.
//
// Several workstations share the company tables, so every number that is
// computed from the stored rows is computed inside the database's write lock
// (a transaction begun with BEGIN IMMEDIATE, held for a few statements):
// reading a counter and writing it back, and the check that the number is not
// already used in the year, happen in one transaction, so two workstations
// never receive the same counter value. Routines that only compute a number
// from the stored rows (lowest free code, greatest plus one) take the same
// lock for a consistent read; a caller that must not collide with another
// workstation calls them inside its own transaction, together with the insert
// that stores the number (the routine's transaction then nests in the
// caller's).
//
// A document number is taken inside the transaction that stores the
// document: the caller begins it, calls the numbering routine (its work nests
// as a savepoint), inserts the document and commits once. The counter moves
// only with a document that exists; a crash, a full disk or a refusal before
// the commit leaves the counter where it was, so the numbers stay gapless.
//
// No box is ever shown while the lock is held: a refusal rolls back first.
// Inside a caller's transaction the routines cannot ask: a refusal is an
// EngineError (KeyViolation for a number already used in the year,
// InvalidValue for a number out of order) that the caller reports after its
// own rollback.
#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"

#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/Numbering.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/Schema.h"
#include "platform/db/dataset/Query.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <optional>
#include <vector>

using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;
using tdv::db::TableDef;
using tdv::db::Transaction;

using namespace tdv::data::dm;

namespace {

// ---- numbers inside codes -------------------------------------------------------------------

// An integer read from a text the engine gave back (a maximum); a conversion
// error names the text, as the caller's operation reports it.
qint64 integerOf(const QVariant &value)
{
    bool ok = false;
    const QString text = value.toString().trimmed();
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        throw EngineError(ErrorCode::InvalidValue,
                          QStringLiteral("'%1' is not a valid integer value").arg(text));
    return n;
}

// First column of the first row; invalid when no row.
QVariant firstValue(Database &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = db.run(sql, params);
    return q.next() ? q.value(0) : QVariant();
}

// A caller's statement with named parameters ("Param1", "NumYear"), bound
// whatever the letter case the statement writes them in. Names the statement
// does not use are skipped.
QSqlQuery runNamed(Database &db, const QString &sql, const QVariantMap &values)
{
    QVariantMap bound;
    for (const QString &name : tdv::db::Query::parameterNames(sql)) {
        for (auto it = values.begin(); it != values.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                bound.insert(name, it.value());
    }
    return db.run(sql, bound);
}

// First day of the calendar year of `date`, and of the year after: a year is
// the range [start, next start), passed in rather than computed by the engine.
std::pair<QDate, QDate> yearRange(int year)
{
    return {QDate(year, 1, 1), QDate(year + 1, 1, 1)};
}

// Whether a row of `table` has `numField` = number and `dateField` in the
// calendar year of `date`. Runs on the caller's connection, so inside its
// transaction when one is open.
bool numberUsedInYear(Database &db, const QString &table, const QString &numField, const QString &dateField,
                      const QString &number, const QDate &date)
{
    const TableDef &def = tdv::data::companyTableDef(table);
    const QString num = tdv::data::quotedCompanyField(def, numField);
    const QString day = tdv::data::quotedCompanyField(def, dateField);
    const auto [start, next] = yearRange(date.year());
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 >= ? AND %3 < ? AND %1 = ?")
                            .arg(num, Database::quote(def.name), day);
    QSqlQuery q = db.run(sql, {start, next, number});
    return q.next();
}

// What a numbering step decided while it held the lock; boxes come after.
enum class Outcome { Done, NumberUsed, OutOfOrder };

// The counter's last value plus one; a missing row or an empty value counts
// as 0.
int nextCounterValue(Database &db, const QString &codeTable)
{
    return firstValue(db, QStringLiteral("SELECT valeur FROM compteur WHERE code_table = ?"), {codeTable})
               .toInt() +
           1;
}

// Without a row for the code nothing is written, so the next call gives the
// same value again.
void storeCounterValue(Database &db, const QString &codeTable, int value)
{
    db.exec(QStringLiteral("UPDATE compteur SET valeur = ? WHERE code_table = ?"), {value, codeTable});
}

} // namespace

// ---- module texts ---------------------------------------------------------------------------

namespace {

} // namespace

// ---- counter numbers ------------------------------------------------------------------------

QString TDataModule1::GetNextNumPiece(const QString &table, const QString &numField, const QString &dateField,
                                      const QString &typedNumber, const QString &prefix,
                                      const QString &codeTable, const QDate &date)
{
    const QString impossible = textOr(strstrImpossible, "Impossible");
    const QString counterText = textOr(
        strmsgCounterNumPiece, "Le numéro de pièce est déjà utiliser pour l'exercice courant.\r"
                               "Vous avez probablement modifier le compteur avec une valeur incorrecte.\r"
                               "Voici le n° attibuer par le compteur");
    const auto refuseUsed = [&](const QString &candidate) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(impossible, counterText + QStringLiteral(" : ") + candidate,
                            tdv::ui::Icon::Error);
        tdv::abortSilently();
    };
    const auto outOfOrderText = [&] {
        return textOr(strmsgCounter,
                      "L'ordre de la numérotation de pièces n'est pas respecter. Causes probables : "
                      "\r\r-Vous avez modifier le compteur sans tenir compte du n° de la derniere "
                      "pièce.\r-Le numéro que vous avez saisie est inférieur à celui qui le précède\r");
    };
    // The sequential check asks the user: answered outside any transaction.
    const auto confirmOutOfOrder = [&] {
        tdv::ui::warningBeep();
        const QString text =
            outOfOrderText() + textOr(strmsgContinueAnyWay, "Voulez-vous quand même continuer ?");
        if (tdv::ui::messageBox(textOr(strstrWarning, "Attention"), text, tdv::ui::Icon::Warning,
                                tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
            tdv::abortSilently();
    };

    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    // Inside the caller's transaction (the document's save) a refusal is an
    // error: the caller rolls back, then tells the user.
    const bool callersTransaction = db.inTransaction();
    const auto refuse = [&](ErrorCode code, const QString &text) {
        if (!callersTransaction)
            return false;
        throw EngineError(code, text, table);
    };

    if (!typedNumber.isEmpty()) {
        // The windows refuse typing while typed numbers are not allowed.
        if (AllowInputCode) {
            bool used = false;
            {
                Transaction tx(db);
                used = numberUsedInYear(db, table, numField, dateField, typedNumber, date);
                tx.commit();
            }
            if (used) {
                refuse(ErrorCode::KeyViolation, counterText + QStringLiteral(" : ") + typedNumber);
                refuseUsed(typedNumber);
            }
            if (CheckSequentialCode && !IsAfterLastNumPiece(table, numField, dateField, typedNumber)) {
                refuse(ErrorCode::InvalidValue, outOfOrderText());
                confirmOutOfOrder();
            }
        }
        return typedNumber; // a typed number never moves the counter
    }

    // The counter's next number: read, checked and taken in one transaction.
    // When the order check fails the lock is released while the user
    // answers; after a Yes the counter is read again, and a number that
    // changed meanwhile is checked (and asked about) again.
    QString confirmed;
    for (;;) {
        Outcome outcome = Outcome::Done;
        QString candidate;
        {
            Transaction tx(db);
            const int value = nextCounterValue(db, codeTable);
            candidate = prefix + tdv::data::zeroFilledNumber(value, 4);
            if (numberUsedInYear(db, table, numField, dateField, candidate, date)) {
                outcome = Outcome::NumberUsed;
            } else if (CheckSequentialCode && candidate != confirmed &&
                       !IsAfterLastNumPiece(table, numField, dateField, candidate)) {
                outcome = Outcome::OutOfOrder;
            } else {
                storeCounterValue(db, codeTable, value);
                tx.commit();
            }
        }
        switch (outcome) {
        case Outcome::Done:
            return candidate;
        case Outcome::NumberUsed:
            refuse(ErrorCode::KeyViolation, counterText + QStringLiteral(" : ") + candidate);
            refuseUsed(candidate);
            break;
        case Outcome::OutOfOrder:
            refuse(ErrorCode::InvalidValue, outOfOrderText());
            confirmOutOfOrder();
            confirmed = candidate;
            break;
        }
    }
}

int TDataModule1::GetNextCompteur(const QString &codeTable, const QString &prefix, const QString &table,
                                  const QString &numField, const QString &dateField, const QDate &date)
{
    Database &db = companyDb(Session1);
    int value = 0;
    bool used = false;
    {
        // Read, check and write back under the write lock: two workstations
        // never take the same value.
        tdv::ui::WaitCursor wait;
        Transaction tx(db);
        value = nextCounterValue(db, codeTable);
        used = !table.isEmpty() && numberUsedInYear(db, table, numField, dateField,
                                                    prefix + tdv::data::zeroFilledNumber(value, 4), date);
        if (!used) {
            storeCounterValue(db, codeTable, value);
            tx.commit();
        }
    }
    if (used) {
        // The counter keeps its value.
        const QString text = textOr(strmsgNumFactureUsed, "Le numéro de facture est déjà utiliser pour "
                                                          "l'exercice courant.");
        if (db.inTransaction()) // the caller's: it rolls back, then tells the user
            throw EngineError(ErrorCode::KeyViolation, text, table);
        tdv::ui::warningBeep();
        tdv::ui::messageBox(textOr(strstrImpossible, "Impossible"), text, tdv::ui::Icon::Error);
        tdv::abortSilently();
    }
    return value;
}

bool TDataModule1::NumPieceExistsInYear(const QString &table, const QString &numField,
                                        const QString &dateField, const QString &number, const QDate &date)
{
    tdv::ui::WaitCursor wait;
    return numberUsedInYear(companyDb(Session1), table, numField, dateField, number, date);
}

QString TDataModule1::GetLastNumPiece(const QString &table, const QString &numField, const QString &dateField)
{
    const TableDef &def = tdv::data::companyTableDef(table);
    const QString num = tdv::data::quotedCompanyField(def, numField);
    const QString day = tdv::data::quotedCompanyField(def, dateField);
    tdv::ui::WaitCursor wait;
    // The greatest text, not the greatest number, as the order check reads it.
    const QVariant last = firstValue(companyDb(Session1),
                                     QStringLiteral("SELECT MAX(%1) AS CODE FROM %2 WHERE %3 BETWEEN ? AND ?")
                                         .arg(num, Database::quote(def.name), day),
                                     {DebutExercice, FinExercice});
    const QString number = last.toString();
    if (last.isNull() || number.isEmpty())
        return QStringLiteral("XX0000");
    return number;
}

// ---- lowest free code -----------------------------------------------------------------------

QString TDataModule1::GetNextCode(const QString & /*databaseName*/, const QString &table,
                                  const QString &field, const QString &prefix)
{
    // The company database is always the one read.
    tdv::ui::WaitCursor wait;
    return tdv::data::nextFreeCode(companyDb(Session1), table, field, prefix);
}

// ---- yearly numbers -------------------------------------------------------------------------

namespace {

// The greatest number of `field` among the rows of `sql` for `year`, once
// `prefix` is taken off; 0 when there is none. The statement may use
// ":NumYear" (the year), ":YearStart" and ":NextYearStart" (the first days of
// the year and of the next one, to compare dates as a range).
qint64 greatestOfYear(Database &db, const QString &sql, const QString &field, const QString &prefix, int year)
{
    const auto [start, next] = yearRange(year);
    QSqlQuery q = runNamed(db, sql,
                           {{QStringLiteral("NumYear"), year},
                            {QStringLiteral("YearStart"), start},
                            {QStringLiteral("NextYearStart"), next}});
    const int column = q.record().indexOf(field);
    if (column < 0)
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Field '%1' not found").arg(field), sql);
    qint64 greatest = 0;
    while (q.next()) {
        QString text = q.value(column).toString();
        if (!prefix.isEmpty())
            text.remove(prefix);
        // A number that is not one (typed by hand) is skipped rather than
        // restarting the year at 0001 over numbers already given.
        if (const auto n = tdv::data::numberAfterPrefix(text, QString()))
            greatest = std::max(greatest, *n);
    }
    return greatest;
}

} // namespace

QString TDataModule1::GetNextYearNumber(const QString & /*databaseName*/, const QString &sql,
                                        const QString &field, const QString &prefix)
{
    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    qint64 greatest = 0;
    {
        Transaction tx(db);
        greatest = greatestOfYear(db, sql, field, prefix, QDate::currentDate().year());
        tx.commit();
    }
    return prefix + tdv::data::zeroFilledNumber(greatest + 1, 4);
}

QString TDataModule1::GetNextNumFacture()
{
    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;
    const int year = QDate::currentDate().year();
    Transaction tx(db);
    const QString prefix =
        firstValue(db, QStringLiteral("SELECT Code_facture_client FROM Codification ORDER BY numero"))
            .toString()
            .left(8);
    const qint64 greatest = greatestOfYear(
        db,
        QStringLiteral("SELECT Num_Fact FROM Facture WHERE Date_fact >= :YearStart AND Date_fact < "
                       ":NextYearStart"),
        QStringLiteral("Num_Fact"), prefix, year);
    const QString candidate = (prefix + tdv::data::zeroFilledNumber(greatest + 1, 4)).left(8);

    // A new invoice number is never at or below the greatest number cancelled
    // in the year: a cancelled number is not given again.
    const qint64 cancelled =
        greatestOfYear(db,
                       QStringLiteral("SELECT Num_Fact FROM Facture_annulee WHERE Date_fact >= "
                                      ":YearStart AND Date_fact < :NextYearStart"),
                       QStringLiteral("Num_Fact"), prefix, year);
    tx.commit();
    return cancelled > 0 && greatest + 1 <= cancelled
               ? (prefix + tdv::data::zeroFilledNumber(cancelled + 1, 4)).left(8)
               : candidate;
}

// ---- six-digit keys -------------------------------------------------------------------------

QString TDataModule1::NextKeyNumber(const QString & /*databaseName*/, const QString &table,
                                    const QString &field, const QString &prefix)
{
    // The company database is always the one read.
    const TableDef &def = tdv::data::companyTableDef(table);
    const QString column = tdv::data::quotedCompanyField(def, field);
    Database &db = companyDb(Session1);
    tdv::ui::WaitCursor wait;

    // Keys are compared as numbers: longest first, then greatest text, so that
    // the numbering goes on past 999999. The first key that is the prefix
    // followed by digits gives the greatest number.
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(column, Database::quote(def.name));
    QVariantList params;
    if (!prefix.isEmpty()) {
        sql += QStringLiteral(" WHERE SUBSTR(%1, 1, %2) = ?").arg(column).arg(prefix.size());
        params << prefix;
    }
    sql += QStringLiteral(" ORDER BY LENGTH(%1) DESC, %1 DESC").arg(column);

    qint64 greatest = 0;
    {
        Transaction tx(db);
        QSqlQuery q = db.run(sql, params);
        while (q.next()) {
            if (const auto n = tdv::data::numberAfterPrefix(q.value(0).toString(), prefix)) {
                greatest = *n;
                break;
            }
        }
        tx.commit();
    }
    return prefix + tdv::data::zeroFilledNumber(greatest + 1, 6);
}

// ---- greatest plus one ----------------------------------------------------------------------

namespace {

// The first column of the statement's first row plus one; 1 when it is null
// or empty. Read inside the write lock.
int greatestPlusOne(Database &db, const QString &sql)
{
    Transaction tx(db);
    const QVariant v = firstValue(db, sql);
    tx.commit();
    if (v.isNull() || v.toString().trimmed().isEmpty())
        return 1;
    return int(integerOf(v) + 1);
}

} // namespace

int TDataModule1::GetNextNumber(const QString &sql)
{
    tdv::ui::WaitCursor wait;
    return greatestPlusOne(companyDb(Session1), sql);
}

int TDataModule1::GetNextId(const QString &databaseName, const QString &sql)
{
    tdv::ui::WaitCursor wait;
    return greatestPlusOne(*Session1.openDatabase(databaseName), sql);
}

int TDataModule1::GetNextIdPiece(const QString &sql)
{
    tdv::ui::WaitCursor wait;
    return greatestPlusOne(companyDb(Session1), sql);
}

QString TDataModule1::GetNextCommandeFourId()
{
    tdv::ui::WaitCursor wait;
    const int next = greatestPlusOne(companyDb(Session1), QStringLiteral("SELECT MAX(Id_Commande) AS ID FROM "
                                                                         "Commande_four"));
    return tdv::data::zeroFilledNumber(next, 8);
}

// ---- number used in a year ------------------------------------------------------------------

bool TDataModule1::IsNumPieceUsedInYear(const QString &databaseName, const QString &sql, const QDate &date,
                                        const QString &value)
{
    tdv::ui::WaitCursor wait;
    QSqlQuery q = runNamed(*Session1.openDatabase(databaseName), sql, {{QStringLiteral("Param1"), value}});
    while (q.next())
        if (tdv::db::dateFromStorage(q.value(0)).year() == date.year() && date.isValid())
            return true;
    return false;
}
