/*
 * Maintains the small reference tables (units, packagings, brands, shipping and payment modes,
 * banks, statuses, taxes, manufacturers, eco-tax categories and lines, representatives,
 * provinces). Each is described by a ReferenceTable: its table, integer key, label field and size,
 * and its uses in other tables. A use either refuses a delete (it carries a text key) or is
 * detached by setting it to 0. Writes take table locks, run inside a Transaction and commit as
 * their last step, so an early return or a throw leaves before the commit. CompanyFolders opens
 * every company folder listed in the common database, so delete checks and code changes reach all
 * of them. The open functions set a Query's database, SQL and parameters, then open it for the
 * list windows.
 */
#include "datalayer/ReferenceTables.h"

#include "datalayer/folders/FolderList.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/Query.h"

#include <QFileInfo>

#include <memory>
#include <vector>

namespace tdv::data {

namespace {

using db::Database;

const RefusalTexts kProvinceTexts("TfmAddWilaya", {{"strstrIdAlreadyInUse", "Code déjà utilisé."}});

// The French texts of the refusals the shipping modes' window words itself.
const RefusalTexts
    kShippingTexts("TfrmModeExpedition",
                   {{"strmsgCannotDeleteRefrencedCustInvoice",
                     "Suppression non autorisée. Ligne référencée dans Facture client"},
                    {"strmsgCannotDeleteReferencedSuppInvoice",
                     "Suppression non autorisée. Ligne référencée dans Facture fournisseur"},
                    {"strmsgCannotDeleteReferencedCustDelivery",
                     "Suppression non autorisée. Ligne référencée dans Livraison client"},
                    {"strmsgCannotDeleteReferencedSuppDelivery",
                     "Suppression non autorisée. Ligne référencée dans Réception fournisseur"}});

// Every table and field name written into these statements goes through Database::quote.
QString q(const QString &identifier)
{
    return Database::quote(identifier);
}

// tableExists is asked first, so fieldExists is only asked about a table that exists. A false
// result lets a folder lacking the table or column count as unaffected.
bool holdsField(Database &db, const QString &table, const QString &field)
{
    return db.tableExists(table) && db.fieldExists(table, field);
}

// True when at least one row of use.table holds code in use.field; LIMIT 1 stops at the first row.
// A folder without that field counts as not using the code.
bool used(Database &db, const ReferenceUse &use, const QVariant &code)
{
    if (!holdsField(db, use.table, use.field))
        return false;
    return db
        .scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(q(use.table), q(use.field)),
                {code})
        .isValid();
}

// The row's values with every label cut to its field's size.
QVariantMap fitted(const ReferenceTable &table, const QVariantMap &values)
{
    // Only the label field, matched regardless of letter case, is cut, and only when labelSize is
    // positive; other fields pass through unchanged. Example: with units (size 15), a 20-character
    // Unite_Mesure keeps its first 15 characters.
    QVariantMap out = values;
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (table.labelSize > 0 && it.key().compare(table.label, Qt::CaseInsensitive) == 0)
            it.value() = it.value().toString().left(table.labelSize);
    }
    return out;
}

// Builds one quoted column and one placeholder per map entry, in the map's key order, so fields
// and values stay aligned.
void insertRow(Database &db, const QString &table, const QVariantMap &row)
{
    QStringList fields;
    QStringList marks;
    QVariantList params;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        fields << q(it.key());
        marks << QStringLiteral("?");
        params << it.value();
    }
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(q(table), fields.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            params);
}

// The key is appended after the SET values so it fills the WHERE placeholder. The result is the
// engine's count of updated rows, and callers treat 0 as "no row with that key".
int updateRow(Database &db, const QString &table, const QVariantMap &row, const QString &keyField,
              const QVariant &key)
{
    QStringList sets;
    QVariantList params;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        sets << q(it.key()) + QStringLiteral(" = ?");
        params << it.value();
    }
    params << key;
    return db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                       .arg(q(table), sets.join(QLatin1Char(',')), q(keyField)),
                   params);
}

} // namespace

// A use with an empty refusal key is detached on delete: deleting a unit sets Article.Code_UM to 0
// in every folder that has that field.
const ReferenceTable &units()
{
    static const ReferenceTable t{QStringLiteral("Unite_Mesure"),
                                  QStringLiteral("Code_UM"),
                                  QStringLiteral("Unite_Mesure"),
                                  15,
                                  {{QStringLiteral("Article"), QStringLiteral("Code_UM"), {}}}};
    return t;
}

const ReferenceTable &packagings()
{
    static const ReferenceTable t{QStringLiteral("Conditionnement"),
                                  QStringLiteral("Code_Cond"),
                                  QStringLiteral("Conditionnement"),
                                  30,
                                  {{QStringLiteral("Article"), QStringLiteral("Code_Cond"), {}}}};
    return t;
}

// Brands are referenced by Article and Inv; both are detached, never refused.
const ReferenceTable &brands()
{
    static const ReferenceTable t{QStringLiteral("Marque"),
                                  QStringLiteral("Code_Marque"),
                                  QStringLiteral("NOM_MARQUE"),
                                  30,
                                  {{QStringLiteral("Article"), QStringLiteral("Code_Marque"), {}},
                                   {QStringLiteral("Inv"), QStringLiteral("Code_Marque"), {}}}};
    return t;
}

// Each of the four document tables refuses the delete with its own text key. The module name
// selects where those texts are looked up.
const ReferenceTable &shippingModes()
{
    static const ReferenceTable t{QStringLiteral("mode_expedition"),
                                  QStringLiteral("EXP_ID"),
                                  QStringLiteral("LIBELLE"),
                                  50,
                                  {{QStringLiteral("Facture"), QStringLiteral("expedition_id"),
                                    QStringLiteral("strmsgCannotDeleteRefrencedCustInvoice")},
                                   {QStringLiteral("Facture_Achat"), QStringLiteral("expedition_id"),
                                    QStringLiteral("strmsgCannotDeleteReferencedSuppInvoice")},
                                   {QStringLiteral("Livraison"), QStringLiteral("expedition_id"),
                                    QStringLiteral("strmsgCannotDeleteReferencedCustDelivery")},
                                   {QStringLiteral("Reception"), QStringLiteral("expedition_id"),
                                    QStringLiteral("strmsgCannotDeleteReferencedSuppDelivery")}},
                                  {},
                                  "TfrmModeExpedition"};
    return t;
}

// Statuses are detached from both clients and suppliers on delete.
const ReferenceTable &statuses()
{
    static const ReferenceTable t{QStringLiteral("status"),
                                  QStringLiteral("Code_status"),
                                  QStringLiteral("Libelle"),
                                  15,
                                  {{QStringLiteral("Client"), QStringLiteral("code_status"), {}},
                                   {QStringLiteral("Four"), QStringLiteral("code_status"), {}}}};
    return t;
}

// A payment mode used by any client or supplier payment cannot be deleted.
const ReferenceTable &paymentModes()
{
    static const ReferenceTable t{QStringLiteral("REGLEMENT"),
                                  QStringLiteral("Num_Code_Reg"),
                                  QStringLiteral("LIBELLE"),
                                  30,
                                  {{QStringLiteral("Reglement_Client"), QStringLiteral("Num_Code_Reg"),
                                    QStringLiteral("strmsgModeRegUsed")},
                                   {QStringLiteral("Reglement_Four"), QStringLiteral("Num_Code_Reg"),
                                    QStringLiteral("strmsgModeRegUsed")}},
                                  {},
                                  "TfmReglement"};
    return t;
}

// usedField Initial: payments hold the bank's Initial rather than its key, so a delete first reads
// the Initial of the row and checks payments for it.
const ReferenceTable &banks()
{
    static const ReferenceTable t{QStringLiteral("banque"),
                                  QStringLiteral("Code_banque"),
                                  QStringLiteral("Nom_banque"),
                                  50,
                                  {{QStringLiteral("Reglement_Client"), QStringLiteral("BANQUE"),
                                    QStringLiteral("strmsgBankAlreadyUsed")},
                                   {QStringLiteral("Reglement_Four"), QStringLiteral("BANQUE"),
                                    QStringLiteral("strmsgBankAlreadyUsed")}},
                                  QStringLiteral("Initial"),
                                  "TfmListeBanque"};
    return t;
}

// A manufacturer that still has serial numbers in num_serie is refused.
const ReferenceTable &manufacturers()
{
    static const ReferenceTable t{
        QStringLiteral("Fab"),
        QStringLiteral("Code_Fab"),
        QStringLiteral("Nom_fab"),
        70,
        {{QStringLiteral("num_serie"), QStringLiteral("code_fab"), QStringLiteral("strmsgCannotDeleteFab")}},
        {},
        "TfmListeLabo"};
    return t;
}

// A tax referenced by any article is refused.
const ReferenceTable &taxes()
{
    static const ReferenceTable t{
        QStringLiteral("taxe"),
        QStringLiteral("Code_taxe"),
        QStringLiteral("Libelle"),
        50,
        {{QStringLiteral("Article"), QStringLiteral("code_taxe"), QStringLiteral("strmsgTaxeIdIsUsed")}},
        {},
        "TfmListeTaxe"};
    return t;
}

// Returns MAX(key) + 1, or 1 for an empty table, where MAX is null. Example: keys 1, 2 and 7 give
// 8. Callers hold the table lock and a transaction, so two additions cannot draw the same code.
int nextReferenceCode(Database &db, const ReferenceTable &table)
{
    const QVariant max =
        db.scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(q(table.key), q(table.table)));
    return max.isNull() ? 1 : max.toInt() + 1;
}

// The key from nextReferenceCode overrides any key in values, and the label is cut by fitted. The
// new code is returned.
int addReference(Database &db, const ReferenceTable &table, const QVariantMap &values)
{
    db::TableLocks locks(db, {table.table});
    db::Transaction tx(db);
    const int code = nextReferenceCode(db, table);
    QVariantMap row = fitted(table, values);
    row.insert(table.key, code);
    insertRow(db, table.table, row);
    tx.commit();
    return code;
}

// An empty map changes nothing and returns true without locking. Otherwise the result is true only
// when a row with that code was updated.
bool renameReference(Database &db, const ReferenceTable &table, int code, const QVariantMap &values)
{
    const QVariantMap row = fitted(table, values);
    if (row.isEmpty())
        return true;
    db::TableLocks locks(db, {table.table});
    db::Transaction tx(db);
    const int changed = updateRow(db, table.table, row, table.key, code);
    tx.commit();
    return changed > 0;
}

// Uses without a refusal key are skipped, since those are detached rather than refused. Returns
// the refusal key of the first use, in table.uses order, found in any of the folders; returns an
// empty string when none uses the value.
QString referenceRefusal(const ReferenceTable &table, const QVariant &code,
                         const QList<Database *> &companies)
{
    for (const ReferenceUse &use : table.uses) {
        if (use.refusal.isEmpty())
            continue;
        for (Database *company : companies)
            if (used(*company, use, code))
                return use.refusal;
    }
    return {};
}

// Checks for refusals, locks the row's table and every detached table, checks again, then detaches
// and deletes. A refusal returns a Refusal with the table's module and text key before anything is
// written.
Refusal deleteReference(Database &db, const ReferenceTable &table, const QVariant &code,
                        const QList<Database *> &companies)
{
    // What the uses hold: the key, or another field of the row.
    const QVariant value = table.usedField.isEmpty()
                               ? code
                               : db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                               .arg(q(table.usedField), q(table.table), q(table.key)),
                                           {code});
    // This first check runs without locks, so a refused delete does not hold up other writers.
    if (const QString key = referenceRefusal(table, value, companies); !key.isEmpty())
        return Refusal{QString::fromLatin1(table.module), key, {}};

    // The row's table and every table whose references are detached stay
    // locked until the row is gone: no article can take the code meanwhile.
    db::TableLocks rowLock(db, {table.table});
    // Each folder's locks live in their own TableLocks, kept in the vector until the function
    // returns, after every commit.
    std::vector<std::unique_ptr<db::TableLocks>> useLocks;
    for (Database *company : companies) {
        QStringList detached;
        for (const ReferenceUse &use : table.uses)
            if (use.refusal.isEmpty() && holdsField(*company, use.table, use.field))
                detached << use.table;
        // Two uses in the same table would otherwise name that table twice in one lock request.
        detached.removeDuplicates();
        if (!detached.isEmpty())
            useLocks.push_back(std::make_unique<db::TableLocks>(*company, detached));
    }

    // A refusing use written between the check and the locks is caught here,
    // where nothing has been changed yet.
    if (const QString key = referenceRefusal(table, value, companies); !key.isEmpty())
        return Refusal{QString::fromLatin1(table.module), key, {}};

    // The detaching in the row's own database goes in the delete's
    // transaction; other databases get one transaction each, before.
    bool ownDetached = false;
    // Every folder other than the row's own has its detached uses set to 0 and committed in its
    // own transaction, before the delete begins.
    for (Database *company : companies) {
        if (company == &db) {
            ownDetached = true;
            continue;
        }
        db::Transaction tx(*company);
        for (const ReferenceUse &use : table.uses)
            if (use.refusal.isEmpty() && holdsField(*company, use.table, use.field))
                company->exec(
                    QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 = ?").arg(q(use.table), q(use.field)),
                    {code});
        tx.commit();
    }
    // In the row's own database, detaching and the delete share one transaction, so both are
    // committed together.
    db::Transaction tx(db);
    if (ownDetached) {
        for (const ReferenceUse &use : table.uses)
            if (use.refusal.isEmpty() && holdsField(db, use.table, use.field))
                db.exec(QStringLiteral("UPDATE %1 SET %2 = 0 WHERE %2 = ?").arg(q(use.table), q(use.field)),
                        {code});
    }
    db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(q(table.table), q(table.key)), {code});
    tx.commit();
    return {};
}

// databases_ starts with the caller's open database, then adds each other alias in the common
// database's list, each opened under a new connection. The open folder is recognised by its alias
// (letter case aside) or by an identical canonical path, so it is never opened twice. Folders with
// no path, or that fail to open, are recorded in unreachable_.
CompanyFolders::CompanyFolders(db::Session &session, Database &common, Database *open)
{
    if (open)
        databases_ << open;
    const QString openPath =
        open ? QFileInfo(db::EngineConfig::instance().aliasPath(open->aliasName())).canonicalFilePath()
             : QString();
    // This counter is shared by every CompanyFolders, so connection names stay unique:
    // folder_check_1, folder_check_2 and so on.
    static int n = 0;
    for (const QString &alias : companyAliases(common)) {
        const QString folder = db::EngineConfig::instance().aliasPath(alias);
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // canonicalFilePath is empty for a path that does not exist, so the path is compared only
        // when canonical is non-empty.
        if (open && (alias.compare(open->aliasName(), Qt::CaseInsensitive) == 0 ||
                     (!canonical.isEmpty() && canonical == openPath)))
            continue;
        // A folder without its database is reported, never given an empty one.
        if (folder.isEmpty()) {
            unreachable_ << alias;
            continue;
        }
        auto database = std::make_unique<Database>(&session, QStringLiteral("folder_check_%1").arg(++n));
        try {
            database->setAliasName(alias);
            database->openExisting();
        } catch (const db::EngineError &) {
            unreachable_ << alias;
            continue;
        }
        // databases_ holds plain pointers for callers, while owned_ keeps alive only the folders
        // opened here.
        databases_ << database.get();
        owned_.push_back(std::move(database));
    }
}

// Only the databases opened by the constructor are closed; the caller's open database stays open.
CompanyFolders::~CompanyFolders()
{
    for (auto &database : owned_)
        database->close();
}

// CODE_REG is the visible code and Num_Code_Reg the integer key. An empty previousCode adds a mode
// with the next key. Otherwise the row whose CODE_REG is previousCode is updated. The result is
// false, with nothing written, when a new or changed code already exists. Example: previousCode
// CHB with CODE_REG CHQ counts CHQ rows; with none, the CHB row becomes CHQ.
bool savePaymentMode(Database &common, const QString &previousCode, const QVariantMap &values)
{
    const QString code = values.value(QStringLiteral("CODE_REG")).toString();
    db::TableLocks locks(common, {QStringLiteral("REGLEMENT")});
    db::Transaction tx(common);
    const bool changesCode = previousCode.isEmpty() || code != previousCode;
    if (changesCode &&
        common.scalar(QStringLiteral("SELECT COUNT(*) FROM REGLEMENT WHERE CODE_REG = ?"), {code}).toInt() >
            0)
        return false;
    QVariantMap row = fitted(paymentModes(), values);
    if (previousCode.isEmpty()) {
        row.insert(QStringLiteral("Num_Code_Reg"), nextReferenceCode(common, paymentModes()));
        insertRow(common, QStringLiteral("REGLEMENT"), row);
    } else if (updateRow(common, QStringLiteral("REGLEMENT"), row, QStringLiteral("CODE_REG"),
                         previousCode) == 0) {
        // The row of previousCode no longer exists; throwing skips the commit.
        throw db::EngineError(db::ErrorCode::NotFound, QStringLiteral("The payment mode is gone"));
    }
    tx.commit();
    return true;
}

// code 0 adds a bank under the next key, and any other code updates that bank. savedCode, when
// given, receives the key of the row written.
bool saveBank(Database &common, int code, const QVariantMap &values, const QList<Database *> &companies,
              int *savedCode)
{
    const ReferenceTable &table = banks();
    db::TableLocks locks(common, {table.table});
    db::Transaction tx(common);
    if (code == 0) {
        code = nextReferenceCode(common, table);
        QVariantMap row = values;
        row.insert(table.key, code);
        insertRow(common, table.table, row);
    } else {
        const QString previous =
            common.scalar(QStringLiteral("SELECT Initial FROM banque WHERE Code_banque = ?"), {code})
                .toString();
        // When values carries no Initial, the previous one is kept, so no change of Initial is
        // detected.
        const QString initial = values.value(QStringLiteral("Initial"), previous).toString();
        // Payments hold the Initial: it stays while one of them does.
        if (initial != previous && !referenceRefusal(table, previous, companies).isEmpty())
            return false;
        if (updateRow(common, table.table, values, table.key, code) == 0)
            throw db::EngineError(db::ErrorCode::NotFound, QStringLiteral("The bank is gone"));
    }
    tx.commit();
    if (savedCode)
        *savedCode = code;
    return true;
}

// Provinces live in code_postaux of the common database, and a code must be unique within its
// country. id 0 adds a province under MAX(ID) + 1. Changing an existing province also rewrites the
// province code of clients, client addresses and suppliers in every folder. A duplicate code
// returns the TfmAddWilaya refusal.
Refusal saveProvince(Database &common, int id, const QString &code, const QString &name,
                     const QString &country, const QList<Database *> &companies, QStringList *failedFolders,
                     int *savedId)
{
    QString previous;
    {
        db::TableLocks locks(common, {QStringLiteral("code_postaux")});
        db::Transaction tx(common);
        if (id != 0)
            previous = common.scalar(QStringLiteral("SELECT CODE_WIL FROM code_postaux WHERE ID = ?"), {id})
                           .toString();
        const bool newCode = id == 0 || code != previous;
        if (newCode &&
            common
                .scalar(QStringLiteral("SELECT 1 FROM code_postaux WHERE CODE_WIL = ? AND CODE_PAYS = ?"),
                        {code, country})
                .isValid())
            return Refusal::refused("TfmAddWilaya", "strstrIdAlreadyInUse");
        // Code, name and country are cut to 6, 100 and 3 characters before they are written.
        const QVariantMap row{{QStringLiteral("CODE_WIL"), code.left(6)},
                              {QStringLiteral("WILAYA"), name.left(100)},
                              {QStringLiteral("CODE_PAYS"), country.left(3)}};
        if (id == 0) {
            QVariantMap added = row;
            // On an empty table, MAX(ID) is null and toInt gives 0, so the first province gets ID
            // 1.
            id = common.scalar(QStringLiteral("SELECT MAX(ID) FROM code_postaux")).toInt() + 1;
            added.insert(QStringLiteral("ID"), id);
            insertRow(common, QStringLiteral("code_postaux"), added);
        } else if (updateRow(common, QStringLiteral("code_postaux"), row, QStringLiteral("ID"), id) == 0) {
            throw db::EngineError(db::ErrorCode::NotFound, QStringLiteral("The province is gone"));
        }
        tx.commit();
    }
    if (savedId)
        *savedId = id;
    // Only an existing province has a previous code to replace in the folders; an added one is
    // done here.
    if (previous.isEmpty())
        return {};
    // Clients and suppliers follow the new code, one folder at a time.
    const QString newCode = code.left(8);
    // Each folder gets its own locks and transaction. A failing folder is added to failedFolders
    // and the loop goes on, so the common table and the folders already committed keep the new
    // code.
    for (Database *company : companies) {
        try {
            // Clients carry their province on their addresses.
            QStringList tables;
            // Only the tables that hold code_wil in this folder are locked and updated.
            for (const QString &table :
                 {QStringLiteral("Client"), QStringLiteral("Adresse_cli"), QStringLiteral("Four")})
                if (holdsField(*company, table, QStringLiteral("code_wil")))
                    tables << table;
            db::TableLocks locks(*company, tables);
            db::Transaction tx(*company);
            for (const QString &table : tables)
                company->exec(QStringLiteral("UPDATE %1 SET code_wil = ? WHERE code_wil = ?").arg(q(table)),
                              {newCode, previous});
            tx.commit();
        } catch (const db::EngineError &) {
            if (failedFolders)
                *failedFolders << company->aliasName();
        }
    }
    return {};
}

// Deletes the row by ID under the table lock, with no check of the folders.
void deleteProvince(Database &common, int id)
{
    db::TableLocks locks(common, {QStringLiteral("code_postaux")});
    db::Transaction tx(common);
    common.exec(QStringLiteral("DELETE FROM code_postaux WHERE ID = ?"), {id});
    tx.commit();
}

// Code_Fab is cut to 8 characters. Changing an existing manufacturer's code also rewrites Marque
// and num_serie in the same transaction; both are locked beforehand. The result is false when the
// new or changed code already exists.
bool saveManufacturer(Database &company, const QString &previousCode, const QVariantMap &values)
{
    const QString code = values.value(QStringLiteral("Code_Fab")).toString().left(8);
    QStringList tables{QStringLiteral("Fab")};
    // changesCode is false for a new manufacturer, so an addition locks only Fab.
    const bool changesCode = !previousCode.isEmpty() && code != previousCode;
    if (changesCode)
        tables << QStringLiteral("Marque") << QStringLiteral("num_serie");
    db::TableLocks locks(company, tables);
    db::Transaction tx(company);
    if ((previousCode.isEmpty() || changesCode) &&
        company.scalar(QStringLiteral("SELECT 1 FROM Fab WHERE Code_Fab = ?"), {code}).isValid())
        return false;
    QVariantMap row = fitted(manufacturers(), values);
    row.insert(QStringLiteral("Code_Fab"), code);
    if (previousCode.isEmpty()) {
        insertRow(company, QStringLiteral("Fab"), row);
    } else {
        if (updateRow(company, QStringLiteral("Fab"), row, QStringLiteral("Code_Fab"), previousCode) == 0)
            throw db::EngineError(db::ErrorCode::NotFound, QStringLiteral("The manufacturer is gone"));
        if (changesCode)
            for (const QString &table : {QStringLiteral("Marque"), QStringLiteral("num_serie")})
                company.exec(QStringLiteral("UPDATE %1 SET Code_Fab = ? WHERE Code_Fab = ?").arg(q(table)),
                             {code, previousCode});
    }
    tx.commit();
    return true;
}

// A category that still has lines in eco-ligne cannot be deleted.
const ReferenceTable &ecoTaxCategories()
{
    static const ReferenceTable t{
        QStringLiteral("eco-cat"),
        QStringLiteral("CAT_ID"),
        QStringLiteral("LIBELLE"),
        40,
        {{QStringLiteral("eco-ligne"), QStringLiteral("CAT_ID"), QStringLiteral("strmsgCategoryHasLines")}},
        {},
        "TfrmEcotaxe"};
    return t;
}

// An eco-tax line referenced by an article cannot be deleted.
const ReferenceTable &ecoTaxLines()
{
    static const ReferenceTable t{
        QStringLiteral("eco-ligne"),
        QStringLiteral("ECOTAXE_ID"),
        QStringLiteral("LIBELLE"),
        200,
        {{QStringLiteral("Article"), QStringLiteral("ECOTAXE_ID"), QStringLiteral("strmsgEcoTaxLineUsed")}},
        {},
        "TfrmEcotaxe"};
    return t;
}

// The INNER JOIN lists only lines whose CAT_ID matches a category. Table names containing a hyphen
// must be double-quoted in SQL.
void openEcoTaxLines(db::Query &query, Database &common)
{
    query.close();
    query.setDatabase(&common);
    query.setSql(QStringLiteral(
        "SELECT c.LIBELLE AS CATEGORIE, l.ECOTAXE_ID, l.CODE, l.CAT_ID, l.TAUX_TAXE, "
        "l.LIBELLE, l.PUHT FROM \"eco-ligne\" l INNER JOIN \"eco-cat\" c ON c.CAT_ID = l.CAT_ID "
        "ORDER BY l.ECOTAXE_ID"));
    query.open();
}

// Ordering by label, then id, keeps categories with the same label in a fixed order.
QList<QPair<int, QString>> ecoTaxCategoryChoices(Database &common)
{
    QList<QPair<int, QString>> out;
    for (const QVariantList &row :
         common.rows(QStringLiteral("SELECT CAT_ID, LIBELLE FROM \"eco-cat\" ORDER BY LIBELLE, CAT_ID")))
        out.append({row.value(0).toInt(), row.value(1).toString()});
    return out;
}

// Representatives have no uses, so their delete is never refused and detaches nothing.
const ReferenceTable &representatives()
{
    static const ReferenceTable t{
        QStringLiteral("COMMERCIAUX"), QStringLiteral("com_id"), QStringLiteral("com_nom"), 20, {}};
    return t;
}

// codeFab is cut to 8 characters, the size codes are stored at. The INNER JOIN on article leaves
// out serials whose article is missing.
void openManufacturerSerials(db::Query &query, Database &company, const QString &codeFab)
{
    query.close();
    query.setDatabase(&company);
    query.setSql(QStringLiteral(
        "SELECT num_serie.num_serie, num_serie.code_fab, num_serie.num_commande, num_serie.code_article, "
        "num_serie.date_fab, num_serie.livrer, article.nom_article FROM num_serie "
        "INNER JOIN article ON num_serie.code_article = article.code_article "
        "WHERE num_serie.code_fab = :CodeFab ORDER BY article.nom_article, num_serie.num_serie"));
    query.setParam(QStringLiteral("CodeFab"), codeFab.left(8));
    query.open();
}

// Uses the default orderByKey, so the picker lists countries by code.
const PickerSource &countries()
{
    static const PickerSource source{QStringLiteral("pays"), QStringLiteral("code"),
                                     QStringLiteral("nom_pays")};
    return source;
}

void openCountries(db::Query &query, Database &common)
{
    query.close();
    query.setDatabase(&common);
    query.setSql(QStringLiteral("SELECT CODE, NOM_PAYS FROM pays"));
    query.open();
}

// The lookup maps com_pays to the CODE column of the countries query and shows its NOM_PAYS.
// findField keeps a reopened query from adding the field a second time.
void openRepresentatives(db::Query &query, Database &company, db::Query *countries)
{
    query.close();
    query.setDatabase(&company);
    // The countries live in the common database: the name is looked up
    // there rather than joined, which not every engine can do across two
    // databases.
    if (countries && !query.findField(QStringLiteral("nom_pays")))
        query.addLookupField(QStringLiteral("nom_pays"), db::FieldType::Alpha, 50, QStringLiteral("com_pays"),
                             countries, QStringLiteral("CODE"), QStringLiteral("NOM_PAYS"));
    query.setSql(
        QStringLiteral("SELECT com_id, com_nom, com_prenoms, com_adresse, code_postal, com_ville, com_pays, "
                       "com_tel, com_fax, com_mail, com_taux FROM COMMERCIAUX ORDER BY com_id"));
    query.open();
}

// Without com_id, WHERE 1 = 0 returns no rows but the same columns, so the window's fields still
// bind. Commission is total_ht * com_taux / 100; for example 2000 at 5 gives 100.
void openRepresentativeOrders(db::Query &query, Database &company, int comId)
{
    // An older folder's orders carry no representative yet: no rows.
    const bool carried = holdsField(company, QStringLiteral("Commande_Client"), QStringLiteral("com_id"));
    query.close();
    query.setDatabase(&company);
    query.setSql(
        QStringLiteral("SELECT Cd.Num_Commande, Cd.Date_Commande, Cl.nom, Cd.Code_client, Cd.total_ht, %1 "
                       "AS commision, %2 AS com_taux, Cd.COMMANDE_ID "
                       "FROM Commande_Client Cd LEFT JOIN Client Cl ON Cl.Code_client = Cd.Code_client "
                       "WHERE %3 ORDER BY Cd.Date_Commande, Cd.Num_Commande")
            .arg(carried ? QStringLiteral("(Cd.total_ht * (Cd.com_taux / 100))") : QStringLiteral("0"),
                 carried ? QStringLiteral("Cd.com_taux") : QStringLiteral("0"),
                 carried ? QStringLiteral("Cd.com_id = :param1") : QStringLiteral("1 = 0")));
    // The parameter is bound only when the statement contains :param1.
    if (carried)
        query.setParam(QStringLiteral("param1"), comId);
    query.open();
}

// Sums the orders with the same formula as the list. Example: 1000 at 5 and 400 at 10 give totalHt
// 1400 and commission 90. A folder without com_id returns zeros.
CommissionTotals representativeTotals(Database &company, int comId)
{
    CommissionTotals totals;
    if (!holdsField(company, QStringLiteral("Commande_Client"), QStringLiteral("com_id")))
        return totals;
    for (const QVariantList &row :
         company.rows(QStringLiteral("SELECT total_ht, com_taux FROM Commande_Client "
                                     "WHERE com_id = ?"),
                      {comId})) {
        const double ht = row.value(0).toDouble();
        totals.totalHt += ht;
        totals.commission += ht * (row.value(1).toDouble() / 100);
    }
    return totals;
}

// Tax choices are sorted by label, then by code.
QList<TaxChoice> taxChoices(Database &common)
{
    QList<TaxChoice> out;
    for (const QVariantList &row : common.rows(QStringLiteral(
             "SELECT Code_taxe, Libelle, Taux, ordre, IsTaxByRate FROM taxe ORDER BY Libelle, Code_taxe")))
        out.append({row.value(0).toInt(), row.value(1).toString(), row.value(2).toDouble(),
                    row.value(3).toInt(), row.value(4).toBool()});
    return out;
}

// Updates every row of Parametre. When no row is updated, the settings row is missing, and the
// throw comes before the commit.
void storeStampParameter(Database &company, double value)
{
    db::TableLocks locks(company, {QStringLiteral("Parametre")});
    db::Transaction tx(company);
    if (company.exec(QStringLiteral("UPDATE Parametre SET taux_timbre = ?"), {value}) == 0)
        throw db::EngineError(db::ErrorCode::NotFound,
                              QStringLiteral("The company's settings row is missing"));
    tx.commit();
}

// Names are compared in C++, both trimmed and letter case aside, so " bleu " matches "Bleu".
// exceptCode skips the brand being edited, so it does not collide with its own name.
bool brandExists(Database &company, const QString &name, int exceptCode)
{
    const QString wanted = name.trimmed();
    for (const QVariantList &row :
         company.rows(QStringLiteral("SELECT Code_Marque, NOM_MARQUE FROM Marque"))) {
        if (row.value(0).toInt() != exceptCode &&
            row.value(1).toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace tdv::data
