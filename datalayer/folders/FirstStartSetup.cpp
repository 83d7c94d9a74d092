/*
 * Builds, checks and saves what the first-start and new-company assistant edits.
 * loadFirstStartValues reads the company's Parametre values through CompanyParameters and then the
 * common database's config_db row. checkFirstStartPage guards each page, and checkAssistantAccess
 * decides who may run the assistant. saveFirstStartValues works in a fixed order: it re-runs every
 * page check and checks the acting user's right before writing anything. It then writes config_db,
 * then the engine configuration at first start only, and finally the company parameters and
 * counters. When newDossier is true, the global steps (edition, entity, regional settings) are
 * neither checked nor written.
 */
#include "datalayer/folders/FirstStartSetup.h"

#include "datalayer/folders/CompanyParameters.h"
#include "datalayer/reports/Statements.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"

#include <iterator>

namespace tdv::data {

using tdv::db::Database;
using tdv::db::EngineConfig;
using tdv::db::EngineError;

namespace {

// The French text of each refusal key; every refusal built in this file names one of these keys
// under the same section name.
const RefusalTexts
    kTexts("TfrmFirstStartAssist",
           {
               {"strmsgVariante", "Vous devez faire un choix pour une variante."},
               {"strmsgEntite", "Vous devez faire un choix pour le type d'entités."},
               {"strmsgPreciserEntite", "Veuillez préciser le type d'entités."},
               {"strmsgLocalCurrency", "Vous devez renseigner votre monnaie locale."},
               {"strmsgCompanyName", "Vous devez entrer le nom de votre société."},
               {"strmsgExerciceFrom", "Veuillez indiquer le début de l'exercice."},
               {"strmsgExerciceTo", "Veuillez indiquer la fin de l'exercice."},
               {"strmsgIncorrectPeriod", "Période incorrecte"},
               {"strmsgAccessLevel", "Cet assistant exige un utilisateur de niveau 5."},
               {"strmsgWrongPassword", "Nom d'utilisateur ou mot de passe incorrect."},
               {"strmsgWriteFailed", "L'enregistrement a échoué : "},
               {"strmsgParametersRefused", "Les paramètres de la société n'ont pas été enregistrés : "},
           });

// The detail is left empty except for the two write refusals, whose texts end with a colon before
// it.
Refusal refuse(const char *key, const QString &detail = {})
{
    return Refusal::refused("TfrmFirstStartAssist", key, detail);
}

// Only these exact words are taken from config_db as the edition. Any other word, "Commercial"
// included, leaves the edition empty.
const char *const kEditions[] = {"expert", "commercial", "stock"};

} // namespace

// In page order; loadFirstStartValues gives each of these columns an entry in
// FirstStartValues::company.
const char *const kFirstStartCompanyFields[] = {
    "Denomination",
    "Denomination2",
    "Adresse_champ_1",
    "Adresse_champ_2",
    "Code_post",
    "Ville",
    "Tel",
    "Fax",
    "Email",
    "SiteWeb",
    "Status",
    "Capital",
    "No_compte_banque",
    "Cle",
    "Nom_Banque",
    "Code_Agence",
    "Adresse_Banque",
    "Ville_banque",
    "Reg_Com",
    "art_imp",
    "code_fis",
    "nis",
};
// Derived from the array itself, so adding a column to the list needs no second edit.
const int kFirstStartCompanyFieldCount = int(std::size(kFirstStartCompanyFields));

// Non-positive counts give the integer form. For example, 3 gives "0 000.000".
QString decimalSample(int decimals)
{
    if (decimals <= 0)
        return QStringLiteral("0 000");
    return QStringLiteral("0 000.") + QString(decimals, QLatin1Char('0'));
}

// The company texts, dates and labels come first from Parametre. The config_db row is read
// afterwards, so its currency names replace the company's.
FirstStartValues loadFirstStartValues(Database &company, Database &common)
{
    FirstStartValues v;
    // An empty user name is passed because this only loads.
    const CompanyParametersValues saved = CompanyParameters(company, common, QString()).load();
    // The stored value of a Parametre column, whatever the letter case of its name.
    const auto stored = [&](const char *column) {
        // This is a linear scan because the map's keys may differ in case from the column names. A
        // missing column yields an invalid QVariant, which becomes an empty string or a null date.
        for (auto it = saved.parametre.cbegin(); it != saved.parametre.cend(); ++it)
            if (it.key().compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
                return it.value();
        return QVariant();
    };
    const auto text = [&](const char *column) { return stored(column).toString(); };
    const auto date = [&](const char *column) { return stored(column).toDate(); };
    // Every listed column gets an entry, even an empty one, so the company and bank pages always
    // find their keys.
    for (int n = 0; n < kFirstStartCompanyFieldCount; ++n)
        v.company[QString::fromLatin1(kFirstStartCompanyFields[n])] = text(kFirstStartCompanyFields[n]);
    v.currencyName = text("currency_name");
    v.currencySymbol = text("currency_symbole");
    v.fiscalStart = date("Debut_exercice");
    v.fiscalEnd = date("Fin_exercice");
    v.labelArt = text("label_art");
    v.labelNis = text("label_nis");
    v.labelMf = text("label_mf");
    v.labelRc = text("label_rc");

    // The value(n) indices below follow this column order, so the two must change together.
    const auto config = common.rows(
        QStringLiteral("SELECT User_app, ENTITY, currency_name, currency_symbole, SUB_CURRENCY_NAME, "
                       "DECIMAL_CURRENCY, DECIMAL_QUANTITY FROM config_db"));
    // With no config_db row, edition and entity stay empty, both decimals stay 2 and the currency
    // names stay as read from Parametre.
    if (!config.empty()) {
        const QVariantList &c = config.front();
        const QString edition = c.value(0).toString().trimmed();
        for (const char *e : kEditions)
            if (edition == QLatin1String(e))
                v.edition = edition;
        v.entity = c.value(1).toString();
        v.currencyName = c.value(2).toString();
        v.currencySymbol = c.value(3).toString();
        v.subCurrencyName = c.value(4).toString().trimmed();
        // A null column reads as 0 decimals.
        v.currencyDecimals = c.value(5).toInt();
        v.quantityDecimals = c.value(6).toInt();
    }
    return v;
}

// Pages without a case, such as the postal or counter pages, always pass. The default-constructed
// Refusal is the accepted result.
Refusal checkFirstStartPage(int page, const FirstStartValues &v, bool newDossier)
{
    switch (page) {
    case EditionPage:
        if (!newDossier && v.edition.isEmpty())
            return refuse("strmsgVariante");
        break;
    case EntityPage:
        // An empty entity means none was chosen. An entity of blanks means "other" was chosen but
        // not typed: "   " passes this test and fails the next.
        if (!newDossier && v.entity.isEmpty())
            return refuse("strmsgEntite");
        if (!newDossier && v.entity.trimmed().isEmpty())
            return refuse("strmsgPreciserEntite");
        break;
    case RegionalPage:
        if (!newDossier && v.currencyName.trimmed().isEmpty())
            return refuse("strmsgLocalCurrency");
        break;
    case CompanyPage:
        // The company name is checked in both modes, unlike the global steps above.
        if (v.company.value(QStringLiteral("Denomination")).trimmed().isEmpty())
            return refuse("strmsgCompanyName");
        break;
    case YearPage:
        if (!v.fiscalStart.isValid())
            return refuse("strmsgExerciceFrom");
        if (!v.fiscalEnd.isValid())
            return refuse("strmsgExerciceTo");
        // The end must come strictly after the start; equal dates are refused as an incorrect
        // period.
        if (v.fiscalEnd <= v.fiscalStart)
            return refuse("strmsgIncorrectPeriod");
        break;
    default:
        break;
    }
    return {};
}

// A missing row, a false flag or any engine error all count as not being in the first-start state.
bool installationInFirstStart(Database &common)
{
    try {
        const auto rows = common.rows(QStringLiteral("SELECT First_Start FROM config_db"));
        return !rows.empty() && rows.front().value(0).toBool();
    } catch (const EngineError &) {
        return false;
    }
}

Refusal checkAssistantAccess(Database &common, const QString &userName, const QString &password,
                             QString *actingUser)
{
    // At first start, no name or password is asked for.
    if (installationInFirstStart(common)) {
        // The installation's administrator: the first account of level 5
        // that holds the administration right.
        const auto admin = common.rows(QStringLiteral("SELECT UserName FROM users WHERE Level >= ? AND "
                                                      "administration = ? ORDER BY Number"),
                                       {5, true});
        if (actingUser)
            *actingUser = admin.empty() ? QString() : admin.front().value(0).toString();
        return {};
    }
    const auto rows = common.rows(
        QStringLiteral("SELECT Number, account_locked FROM users WHERE UserName = ?"), {userName});
    // An unknown or locked account is told as a wrong password: the box
    // does not say which names exist.
    if (rows.size() != 1 || rows.front().value(1).toBool())
        return refuse("strmsgWrongPassword");
    // The right is judged from the account's Number and the retyped password.
    switch (statements::designRight(common, rows.front().value(0).toInt(), password)) {
    case statements::DesignRight::LevelTooLow:
        return refuse("strmsgAccessLevel");
    case statements::DesignRight::WrongPassword:
        return refuse("strmsgWrongPassword");
    case statements::DesignRight::Allowed:
        break;
    }
    if (actingUser)
        *actingUser = userName;
    return {};
}

Refusal saveFirstStartValues(Database &company, Database &common, const FirstStartValues &v, bool newDossier,
                             const QString &actingUser, const QString &programFolder)
{
    // The loop runs from WelcomePage to LastPage inclusive, so a single refused page stops the
    // save before any write.
    for (int page = WelcomePage; page <= LastPage; ++page)
        if (Refusal out = checkFirstStartPage(page, v, newDossier); !out.ok())
            return out;
    // This is checked with the acting user before any write, since step 3 saves as that user.
    if (!mayChangeCompanyParameters(common, actingUser))
        return refuse("strmsgAccessLevel");

    try {
        // 1. The installation's settings.
        int storedDecimals = 0;
        tdv::db::runUnitOfWork(common, [&] {
            common.checkWritable(QStringLiteral("config_db"));
            const auto row = common.rows(QStringLiteral("SELECT DECIMAL_CURRENCY FROM config_db"));
            // An empty table gets its first row with First_Start false. storedDecimals then stays
            // 0, so at first start any nonzero currency decimal count reaches the engine entry.
            if (row.empty())
                common.exec(QStringLiteral("INSERT INTO config_db (First_Start) VALUES (?)"), {false});
            storedDecimals = row.empty() ? 0 : row.front().value(0).toInt();
            if (!v.entity.isEmpty())
                common.exec(QStringLiteral("UPDATE config_db SET ENTITY = ?"), {v.entity.left(30)});
            if (!v.edition.isEmpty())
                common.exec(QStringLiteral("UPDATE config_db SET User_app = ?"), {v.edition});
            // The postal list, stamp policy, currency and decimals are global, so they are written
            // only at first start. "Aucun" as the sub-currency is stored empty.
            if (!newDossier)
                common.exec(QStringLiteral("UPDATE config_db SET Table_code_postaux = ?, calcul_timbre = ?, "
                                           "currency_name = ?, currency_symbole = ?, SUB_CURRENCY_NAME = ?, "
                                           "DECIMAL_CURRENCY = ?, DECIMAL_QUANTITY = ?"),
                            {v.postalCodes, v.stampPolicy, v.currencyName, v.currencySymbol,
                             v.subCurrencyName == QLatin1String("Aucun") ? QString() : v.subCurrencyName,
                             v.currencyDecimals, v.quantityDecimals});
        });

        // 2. The engine's entries, at the first start only.
        if (!newDossier) {
            // The comparison uses the value read before the UPDATE above. For example, stored 2
            // and typed 3 writes "3" under the engine's number section.
            if (v.currencyDecimals != storedDecimals)
                SetBdeConfigParameter(QString::fromLatin1(EngineConfig::NumberPath) + QLatin1Char(';') +
                                          QString::fromLatin1(EngineConfig::DecimalDigitsEntry),
                                      QString::number(v.currencyDecimals));
            EngineConfig &config = EngineConfig::instance();
            // An existing network directory is kept; the program folder is used only when none is
            // set.
            if (config.netDir().isEmpty())
                config.setNetDir(programFolder);
        }
    } catch (const EngineError &e) {
        // Only engine errors from steps 1 and 2 are caught here. The page checks passed earlier,
        // so the save can simply be repeated.
        return refuse("strmsgWriteFailed", e.message());
    }

    // 3. The company's parameters and counters, as the parameters window saves them.
    CompanyParametersValues values;
    // Every company and bank text is copied as typed, including empty ones.
    for (auto it = v.company.cbegin(); it != v.company.cend(); ++it)
        values.parametre[it.key()] = it.value();
    // At first start, the currency names also go to Parametre; a new company keeps the ones the
    // parameters routine holds.
    if (!newDossier) {
        values.parametre[QStringLiteral("currency_name")] = v.currencyName;
        values.parametre[QStringLiteral("currency_symbole")] = v.currencySymbol;
    }
    // Stored as a boolean: "O" gives true, while "N" and "M" both give false.
    values.parametre[QStringLiteral("calcul_timbre")] = v.stampPolicy == QLatin1String("O");
    values.parametre[QStringLiteral("Debut_exercice")] = v.fiscalStart;
    values.parametre[QStringLiteral("Fin_exercice")] = v.fiscalEnd;
    values.parametre[QStringLiteral("label_art")] = v.labelArt;
    values.parametre[QStringLiteral("label_nis")] = v.labelNis;
    values.parametre[QStringLiteral("label_mf")] = v.labelMf;
    values.parametre[QStringLiteral("label_rc")] = v.labelRc;
    // Both stock validations are fixed to invoice time, whatever the pages show.
    values.parametre[QStringLiteral("VALIDATION_STOCK_ACHAT")] = QStringLiteral("FACTURE");
    values.parametre[QStringLiteral("VALIDATION_STOCK_VENTE")] = QStringLiteral("FACTURE");
    values.parametre[QStringLiteral("ALLOW_INPUT_CODE")] = v.allowManualInput;
    values.parametre[QStringLiteral("CHECK_SEQUENTIAL_CODE")] = v.checkSequential;
    // Each code of kCompanyCounters is saved. A code missing from v.counters counts as 0, and a
    // negative value is raised to 0, so -5 becomes 0.
    for (const char *code : kCompanyCounters)
        values.counters[QString::fromLatin1(code)] = qMax(0, v.counters.value(QString::fromLatin1(code)));
    // Saved as actingUser; the routine's refusal text becomes the detail of
    // strmsgParametersRefused.
    const CompanyParametersSaved saved = CompanyParameters(company, common, actingUser).save(values);
    if (!saved.refusal.ok())
        return refuse("strmsgParametersRefused", saved.refusal.text());
    return {};
}

} // namespace tdv::data
