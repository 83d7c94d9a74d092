#pragma once
// Units of work of the small reference tables (units of measure, packaging,
// brands, shipping modes): numbering, renaming, and deleting with what goes
// with it (references detached, or a refusal while a document uses the row).
// Each routine takes the write locks it needs, works in one transaction per
// database and leaves nothing half done: a busy table raises EngineError
// TableBusy with nothing written.
//
//   using namespace tdv::data;
//   int code = addReference(company, units(), {{"Unite_Mesure", "Kg"}});
//   renameReference(company, units(), code, {{"Unite_Mesure", "Kilo"}});
//   Refusal out = deleteReference(company, units(), code, {&company});   // articles get unit 0
//   if (!out.ok()) show(out.text());          // the first use found, in the table's section
//
// A table shared by every company (shipping modes) lives in the common
// database; its rows are checked against every company database given.

#include "datalayer/PickerQueries.h"
#include "datalayer/routines/Refusal.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace tdv::db {
class Database;
class Query;
class Session;
} // namespace tdv::db

namespace tdv::data {

// A field of another table that holds the row's key.
struct ReferenceUse {
    QString table;
    QString field;
    QString refusal; // translation key of the refusal; empty: the use is detached (set to 0)
};

struct ReferenceTable {
    QString table;
    QString key;
    QString label;
    int labelSize = 0;        // longer labels are cut to this size
    QList<ReferenceUse> uses; // in the order they are checked
    QString usedField;        // the field whose value the uses hold; empty: the key
    const char *module = "";  // translation section of the uses' refusal keys
};

const ReferenceTable &units();
const ReferenceTable &packagings();
const ReferenceTable &brands();
const ReferenceTable &shippingModes(); // common database; uses in the company databases
const ReferenceTable &statuses();      // common database; clients and suppliers detached in every folder
const ReferenceTable &
paymentModes(); // common database, by Num_Code_Reg; refused while a payment line of any folder uses it
const ReferenceTable &banks(); // common database; refused while a payment of any folder holds its Initial
const ReferenceTable &manufacturers(); // company database, by Code_Fab; refused while a serial number uses it
const ReferenceTable &taxes();         // common database; refused while an article of any folder uses it

// The next number: the greatest key plus one (1 for an empty table).
int nextReferenceCode(db::Database &db, const ReferenceTable &table);

// Inserts a row with the next number and `values` (the label cut to its
// size); returns the number. Numbering and insert are one transaction under
// the table's write lock.
int addReference(db::Database &db, const ReferenceTable &table, const QVariantMap &values);

// Writes `values` into the row `code`; false when the row is gone.
bool renameReference(db::Database &db, const ReferenceTable &table, int code, const QVariantMap &values);

// The translation key of the first use that refuses deleting `code` in any
// of `companies`; empty when none does (asked before a confirmation).
// `value` is what the uses hold (the key, or the table's usedField).
QString referenceRefusal(const ReferenceTable &table, const QVariant &value,
                         const QList<db::Database *> &companies);

// Deletes the row `code` from `db`. The uses that refuse are checked first in
// every database of `companies` (a missing table or field is no use); then,
// under the write locks of the row's table and of the detached tables, the
// detached references are set to 0 (in `companies`, one transaction each)
// and the row is deleted. Refused with the first refusing use's key, in the
// table's translation section; nothing is written then.
Refusal deleteReference(db::Database &db, const ReferenceTable &table, const QVariant &code,
                        const QList<db::Database *> &companies);

// Every company database of the folder list (the common table als_db),
// opened in `session` for as long as the object lives; the database already
// open on one of the aliases is used as it is. A folder whose database
// cannot be reached is listed in unreachable(): a delete that must be checked
// everywhere is refused while one is missing.
class CompanyFolders {
public:
    CompanyFolders(db::Session &session, db::Database &common, db::Database *open = nullptr);
    ~CompanyFolders();
    QList<db::Database *> databases() const { return databases_; }
    QStringList unreachable() const { return unreachable_; }

private:
    std::vector<std::unique_ptr<db::Database>> owned_;
    QList<db::Database *> databases_;
    QStringList unreachable_;
};

// A payment mode written from its card: `previousCode` empty creates it
// (Num_Code_Reg the greatest plus one), otherwise the mode of that code is
// rewritten. A code another mode holds is refused (false), nothing written.
bool savePaymentMode(db::Database &common, const QString &previousCode, const QVariantMap &values);

// A bank written from its card: `code` 0 creates it (the greatest code plus
// one). Changing the Initial of a bank whose Initial a payment of any of
// `companies` holds is refused (false), nothing written. Returns the code in
// `savedCode`.
bool saveBank(db::Database &common, int code, const QVariantMap &values,
              const QList<db::Database *> &companies, int *savedCode = nullptr);

// A province of `country` written from its dialog: `id` 0 adds it. A code
// another province of the country holds is refused (CodeInUse), nothing
// written. On an edit the clients and suppliers of every database of
// `companies` that carried the old code get the new one (cut to 8), one
// transaction per folder after the province row is stored; the folders
// whose re-coding failed are listed in `failedFolders`.
// Refused with strstrIdAlreadyInUse (section "TfmAddWilaya") when another
// province holds the code.
Refusal saveProvince(db::Database &common, int id, const QString &code, const QString &name,
                     const QString &country, const QList<db::Database *> &companies,
                     QStringList *failedFolders = nullptr, int *savedId = nullptr);
// Deletes the province row `id` (clients and suppliers keep their code).
void deleteProvince(db::Database &common, int id);

// A manufacturer written from its card: `previousCode` empty creates it.
// A code another manufacturer holds is refused (false), nothing written. A
// changed code is carried into the brands and serial numbers in the same
// transaction.
bool saveManufacturer(db::Database &company, const QString &previousCode, const QVariantMap &values);
// The serial numbers of manufacturer `codeFab` with their article's name
// (num_serie, code_fab, num_commande, code_article, date_fab, livrer,
// nom_article), by article name, opened on `query`.
void openManufacturerSerials(db::Query &query, db::Database &company, const QString &codeFab);
// The countries to pick from (common database): code, then name.
const PickerSource &countries();
// Every country (CODE, NOM_PAYS), opened on `query`.
void openCountries(db::Query &query, db::Database &common);

// Eco-tax categories and lines (common database). A category with lines,
// and a line an article of any company folder carries, are kept.
const ReferenceTable &ecoTaxCategories();
const ReferenceTable &ecoTaxLines();
// The lines with their category's label (CATEGORIE, ECOTAXE_ID, CODE,
// CAT_ID, TAUX_TAXE, LIBELLE, PUHT), opened on `query`.
void openEcoTaxLines(db::Query &query, db::Database &common);
// The categories to choose from: number and label, by label.
QList<QPair<int, QString>> ecoTaxCategoryChoices(db::Database &common);

// Sales representatives (COMMERCIAUX) and the client orders carrying one:
// each order earns total_ht x its own com_taux / 100, so changing a
// representative's rate never changes what existing orders earned.
const ReferenceTable &representatives();
struct CommissionTotals {
    double totalHt = 0;
    double commission = 0;
};
// The orders of representative `comId` (Num_Commande, Date_Commande, nom,
// Code_client, total_ht, commision, com_taux), opened on `query`; a folder
// whose orders carry no representative yet gives no rows.
// Every representative, by number, opened on `query`. Given `countries`
// (opened by openCountries), each row also carries its country's name as
// nom_pays (empty for a code the countries do not know).
void openRepresentatives(db::Query &query, db::Database &company, db::Query *countries = nullptr);
void openRepresentativeOrders(db::Query &query, db::Database &company, int comId);
CommissionTotals representativeTotals(db::Database &company, int comId);

// The taxes a document may take, by label (every tax, VAT included).
struct TaxChoice {
    int code = 0;
    QString label;
    double rate = 0;
    int order = 0;
    bool byRate = false;
};
QList<TaxChoice> taxChoices(db::Database &common);

// Stores the company's stamp-duty parameter (parametre.taux_timbre) under
// the table's write lock; the caller changes its copy in memory afterwards.
void storeStampParameter(db::Database &company, double value);

// Whether a brand of this name exists, letter case and accents aside.
bool brandExists(db::Database &company, const QString &name, int exceptCode = -1);

} // namespace tdv::data
