/*
 * Reads and writes a company's settings: the single rows of Parametre and Codification, and the
 * compteur counters. load gathers them into CompanyParametersValues. save takes such a set,
 * possibly partial, and checks the acting user's rights in the common database, the tables' real
 * columns, the code prefixes, the merged name and fiscal period, and, when a stock validation kind
 * changes, the pending stock rows. Counters are committed in a first transaction and the two
 * single rows in a second, so a refusal between them still reports countersSaved. Column names
 * match without case throughout.
 */
#include "datalayer/folders/CompanyParameters.h"

#include "platform/db/Errors.h"

#include <QDate>

namespace tdv::data {

using tdv::db::Database;
using tdv::db::EngineError;

namespace {

// Names in the order of the table's definitions, which is the order load selects them in.
QStringList columnsOf(Database &db, const QString &table)
{
    QStringList names;
    for (const tdv::db::FieldDef &f : db.fieldDefs(table))
        names << f.name;
    return names;
}

// The stored spelling of `column`, or empty when the table has none.
QString storedColumn(const QStringList &columns, const QString &column)
{
    for (const QString &c : columns)
        if (c.compare(column, Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

// An absent column gives an invalid QVariant, the same as a stored NULL; hasColumn tells the two
// apart.
QVariant given(const QMap<QString, QVariant> &values, const QString &column)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

bool hasColumn(const QMap<QString, QVariant> &values, const QString &column)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Writes `values` into the single row of `table` (inserted when missing).
void writeSingleRow(Database &db, const QString &table, const QMap<QString, QVariant> &values)
{
    // Caller keys are written under the table's stored spelling; `sets`, `names` and `params` grow
    // in one order, so either statement binds its values correctly.
    const QStringList columns = columnsOf(db, table);
    QStringList sets, names, marks;
    QVariantList params;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString column = storedColumn(columns, it.key());
        sets << Database::quote(column) + QStringLiteral(" = ?");
        names << Database::quote(column);
        marks << QStringLiteral("?");
        params << it.value();
    }
    if (params.isEmpty())
        return;
    // The UPDATE below has no WHERE and writes every row; the table is treated as holding a single
    // row.
    const int rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Database::quote(table))).toInt();
    if (rows == 0) {
        // A table keyed by an autoincrement number gets the next one.
        for (const tdv::db::FieldDef &f : db.fieldDefs(table))
            if (f.type == tdv::db::FieldType::AutoInc && !values.contains(f.name)) {
                // Added to names, marks and params alike so the three stay aligned.
                names << Database::quote(f.name);
                marks << QStringLiteral("?");
                params << db.nextAutoIncrement(table, f.name);
            }
        db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(Database::quote(table), names.join(QStringLiteral(", ")),
                         marks.join(QStringLiteral(", "))),
                params);
    } else {
        db.exec(
            QStringLiteral("UPDATE %1 SET %2").arg(Database::quote(table), sets.join(QStringLiteral(", "))),
            params);
    }
}

} // namespace

namespace {

// Texts of the refusal keys that save returns, under the section "TfmParametre".
const RefusalTexts kTexts(
    "TfmParametre",
    {{"strmsgCompanyName", "Nom de la société obligatoire"},
     {"strmsgDateDebut", "Date début de l'exercice obligatoire."},
     {"strmsgDateFin", "Date fin de l'exercice obligatoire."},
     {"strmsgIncorrectPeriod", "Période incorrecte !"},
     {"strmsgInvalidPrefix", "Un préfixe de code ne peut contenir que 2 lettres majuscules ou points."},
     {"strmsgUnknownColumn", "Paramètre inconnu."},
     {"strmsgParametreStockage",
      "Les changements des paramètres de stockage/déstockage ne peuvent être enregistrés.\n"
      "Veuillez rétablir les paramètres initiaux.\n"
      "Vous devez au préalable valider tous les encours de stocks avec les anciens "
      "paramètres.\n Lignes à valider : (Menu Stocks-->>Encours des stocks...)"},
     {"strmsgParametreWriteFailed", "L'enregistrement des paramètres a échoué : rien n'a été modifié."},
     {"strmsgParametreNotAllowed",
      "Les paramètres de la société demandent le droit « administration » : rien "
      "n'a été modifié."}});

} // namespace

bool validCodePrefix(const QString &prefix)
{
    // Zero to two characters, each an uppercase ASCII letter or a dot: "A." and "" pass, "ab" and
    // "ABC" fail.
    if (prefix.size() > 2)
        return false;
    for (const QChar c : prefix)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('.')))
            return false;
    return true;
}

bool mayChangeCompanyParameters(Database &common, const QString &userName)
{
    // Needs exactly one account row with administration set and not locked; no name, no row and
    // duplicate names all refuse.
    if (userName.isEmpty())
        return false;
    const auto rows = common.rows(
        QStringLiteral("SELECT administration, account_locked FROM users WHERE UserName = ?"), {userName});
    return rows.size() == 1 && rows.front().value(0).toBool() && !rows.front().value(1).toBool();
}

// Keeps references only, so both databases must outlive the object.
CompanyParameters::CompanyParameters(Database &company, Database &common, const QString &actingUser)
    : db_(company), common_(common), actingUser_(actingUser)
{
}

CompanyParametersValues CompanyParameters::load() const
{
    CompanyParametersValues v;
    // Parametre gives every column; Codification gives only columns starting with Code_, as
    // strings. Only the first row is read, and an empty table leaves its map empty.
    for (const auto &[table, target] :
         {std::pair{QStringLiteral("Parametre"), 0}, std::pair{QStringLiteral("Codification"), 1}}) {
        const QStringList columns = columnsOf(db_, table);
        QStringList quoted;
        for (const QString &c : columns)
            quoted << Database::quote(c);
        const auto rows = db_.rows(QStringLiteral("SELECT %1 FROM %2")
                                       .arg(quoted.join(QStringLiteral(", ")), Database::quote(table)));
        if (rows.empty())
            continue;
        for (int i = 0; i < columns.size(); ++i) {
            if (target == 0)
                v.parametre.insert(columns[i], rows.front().value(i));
            else if (columns[i].startsWith(QLatin1String("Code_"), Qt::CaseInsensitive))
                v.codification.insert(columns[i], rows.front().value(i).toString());
        }
    }
    for (const QVariantList &r : db_.rows(QStringLiteral("SELECT code_table, valeur FROM compteur")))
        v.counters.insert(r.value(0).toString().trimmed(), r.value(1).toInt());
    return v;
}

CompanyParametersSaved CompanyParameters::save(const CompanyParametersValues &values)
{
    CompanyParametersSaved out;
    // The engine's message goes on a line of its own.
    auto refuse = [&out](const char *key, const QString &message = {}) {
        // Each call returns a copy of `out`, so countersSaved and pendingRows set before the
        // refusal travel with it.
        out.refusal =
            Refusal::refused("TfmParametre", key, message.isEmpty() ? message : QLatin1Char('\n') + message);
        return out;
    };
    // Checks that write nothing come first: rights, unknown columns, prefixes, then name and
    // period.
    if (!mayChangeCompanyParameters(common_, actingUser_))
        return refuse("strmsgParametreNotAllowed");
    const QStringList parametreColumns = columnsOf(db_, QStringLiteral("Parametre"));
    const QStringList codificationColumns = columnsOf(db_, QStringLiteral("Codification"));
    for (auto it = values.parametre.begin(); it != values.parametre.end(); ++it)
        if (storedColumn(parametreColumns, it.key()).isEmpty())
            return refuse("strmsgUnknownColumn");
    for (auto it = values.codification.begin(); it != values.codification.end(); ++it) {
        // A Codification key must exist in the table and start with Code_, the same columns load
        // returns.
        if (storedColumn(codificationColumns, it.key()).isEmpty() ||
            !it.key().startsWith(QLatin1String("Code_"), Qt::CaseInsensitive))
            return refuse("strmsgUnknownColumn");
        if (!validCodePrefix(it.value()))
            return refuse("strmsgInvalidPrefix");
    }

    // What is stored now, for the columns the caller leaves out.
    const CompanyParametersValues stored = load();
    // A column the caller gives wins even when its value is null, so a partial save is checked as
    // a whole.
    auto current = [&](const char *column) {
        const QString c = QString::fromLatin1(column);
        return hasColumn(values.parametre, c) ? given(values.parametre, c) : given(stored.parametre, c);
    };
    if (current("Denomination").toString().trimmed().isEmpty())
        return refuse("strmsgCompanyName");
    const QDate start = current("Debut_exercice").toDate();
    const QDate end = current("Fin_exercice").toDate();
    if (!start.isValid())
        return refuse("strmsgDateDebut");
    if (!end.isValid())
        return refuse("strmsgDateFin");
    // An end equal to the start is refused as well.
    if (end <= start)
        return refuse("strmsgIncorrectPeriod");

    // The counters are stored even when the rest is refused below.
    try {
        tdv::db::Transaction tx(db_);
        // Only counters listed in kCompanyCounters and present in values are written; a negative
        // value stores 0, so -5 becomes 0. A code missing from compteur updates no row.
        for (const char *code : kCompanyCounters) {
            const QString key = QString::fromLatin1(code);
            if (!values.counters.contains(key))
                continue;
            db_.exec(QStringLiteral("UPDATE compteur SET valeur = ? WHERE code_table = ?"),
                     {std::max(0, values.counters.value(key)), key});
        }
        tx.commit();
        out.countersSaved = true;
    } catch (const EngineError &e) {
        return refuse("strmsgParametreWriteFailed", e.message());
    }

    // Kinds compare trimmed and uppercased, so " v" against "V" is no change.
    auto kind = [](const QVariant &v) { return v.toString().trimmed().toUpper(); };
    const bool kindsChanged = kind(current("VALIDATION_STOCK_VENTE")) !=
                                  kind(given(stored.parametre, QStringLiteral("VALIDATION_STOCK_VENTE"))) ||
                              kind(current("VALIDATION_STOCK_ACHAT")) !=
                                  kind(given(stored.parametre, QStringLiteral("VALIDATION_STOCK_ACHAT")));
    if (kindsChanged) {
        // Any row in encours_stock refuses a change of either kind, and pendingRows carries the
        // count.
        const int pending = db_.scalar(QStringLiteral("SELECT COUNT(*) FROM encours_stock")).toInt();
        if (pending > 0) {
            out.pendingRows = pending;
            return refuse("strmsgParametreStockage");
        }
    }

    // Copied so that CHECK_SEQUENTIAL_CODE can be forced to false, overriding the caller's value,
    // when ALLOW_INPUT_CODE is off.
    QMap<QString, QVariant> parametre = values.parametre;
    // Sequential checking only means something with manual numbers.
    if (!current("ALLOW_INPUT_CODE").toBool())
        parametre.insert(storedColumn(parametreColumns, QStringLiteral("CHECK_SEQUENTIAL_CODE")), false);
    // The prefixes become QVariant values for writeSingleRow.
    QMap<QString, QVariant> codification;
    for (auto it = values.codification.begin(); it != values.codification.end(); ++it)
        codification.insert(it.key(), it.value());
    try {
        // Both single rows commit together or not at all; the counters are already committed by
        // then.
        tdv::db::Transaction tx(db_);
        writeSingleRow(db_, QStringLiteral("Parametre"), parametre);
        writeSingleRow(db_, QStringLiteral("Codification"), codification);
        tx.commit();
    } catch (const EngineError &e) {
        return refuse("strmsgParametreWriteFailed", e.message());
    }
    return out;
}

} // namespace tdv::data
