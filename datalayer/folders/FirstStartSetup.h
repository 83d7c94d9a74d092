#pragma once
// What the first-start and new-company assistant keeps: the installation's
// global settings (the single row of config_db: edition, entity word,
// postal-code list, stamp-duty policy, currency and decimals), two engine
// configuration entries, and the company's parameters and counters (through
// CompanyParameters, the parameters window's own routine).
//
//   FirstStartValues v = loadFirstStartValues(company, common);
//   v.edition = "commercial"; v.company["denomination"] = "Sarl Atlas"; …
//   if (auto out = checkFirstStartPage(6, v, newDossier); !out.ok()) … stay on the page
//   Refusal out = saveFirstStartValues(company, common, v, newDossier, actingUser);
//
// Who may run it (checkAssistantAccess): anybody while the installation is
// in its first-start state (config_db.First_Start), else only a user of
// level 5 who types the password again. Refusals are of section
// "TfrmFirstStartAssist".

#include "datalayer/routines/Refusal.h"

#include <QDate>
#include <QMap>
#include <QString>

namespace tdv::db {
class Database;
}

namespace tdv::data {

// The assistant's pages, counted from 0.
enum FirstStartPage {
    WelcomePage = 0,
    EditionPage = 1,
    EntityPage = 2,
    PostalPage = 3,
    StampPage = 4,
    RegionalPage = 5,
    CompanyPage = 6,
    BankPage = 7,
    FiscalPage = 8,
    YearPage = 9,
    CountersPage = 10,
    LastPage = 11,
};

struct FirstStartValues {
    // config_db
    QString edition;            // "expert", "commercial" or "stock"; empty: the stored word stays
    QString entity;             // the entity word; empty: the stored word stays
    QString postalCodes = "ag"; // "ag", "fr", "mo" or "ts"
    QString stampPolicy = "O";  // "O", "N" or "M"
    QString currencyName, currencySymbol;
    QString subCurrencyName; // "Aucun" is stored empty
    int currencyDecimals = 2, quantityDecimals = 2;
    // Parametre: column -> text as typed (denomination, adresse_champ_1, …, the bank's fields)
    QMap<QString, QString> company;
    QDate fiscalStart, fiscalEnd;
    QString labelRc, labelArt, labelMf, labelNis;
    bool allowManualInput = false, checkSequential = false;
    // compteur: code_table -> value (negative values count as 0)
    QMap<QString, int> counters;
};

// The Parametre columns the company and bank pages edit, in page order.
extern const char *const kFirstStartCompanyFields[];
extern const int kFirstStartCompanyFieldCount;

// What the assistant starts from: the stored company texts, dates and
// labels; config_db's edition, entity, currency names and decimals
// (replacing the company's currency names). The postal-code list, the stamp
// policy and the counters start at their defaults.
FirstStartValues loadFirstStartValues(tdv::db::Database &company, tdv::db::Database &common);

// The refusal of leaving `page` with these values: strmsgVariante,
// strmsgEntite, strmsgPreciserEntite (entity "other" left empty: pass an
// entity of blanks), strmsgLocalCurrency, strmsgCompanyName, strmsgExerciceFrom,
// strmsgExerciceTo, strmsgIncorrectPeriod. In the new-company mode the
// disabled global steps (edition, entity, regional settings) are not checked.
Refusal checkFirstStartPage(int page, const FirstStartValues &v, bool newDossier);

// Runs when the installation is in its first-start state; otherwise only for
// `userName` of level 5 whose password is `password` (strmsgAccessLevel,
// strmsgWrongPassword). `actingUser` receives the account the company
// parameters are saved as (the built-in administrator at first start).
bool installationInFirstStart(tdv::db::Database &common);
Refusal checkAssistantAccess(tdv::db::Database &common, const QString &userName, const QString &password,
                             QString *actingUser);

// Every page's checks first (nothing written on a refusal), then config_db
// (its first row made when empty; at first start also the postal-code list,
// the stamp policy, the currency and the decimals), at first start the
// engine configuration (DECIMALDIGITS when the currency decimals changed,
// NET DIR to the program folder when none is set), then Parametre
// (calcul_timbre true only for policy "O"; both stock kinds "FACTURE") and
// the eight counters that exist in compteur. An error of the engine stops
// there (strmsgWriteFailed + its message); what was written before stays and
// the save can be run again.
Refusal saveFirstStartValues(tdv::db::Database &company, tdv::db::Database &common, const FirstStartValues &v,
                             bool newDossier, const QString &actingUser, const QString &programFolder);

// The sample of a decimal count: "0 000" for 0, else "0 000." and one "0" per decimal.
QString decimalSample(int decimals);

} // namespace tdv::data
