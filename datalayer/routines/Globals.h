#pragma once
// The loaders of the program's global settings (declared in Uroutine.h), one
// per group: the installation (quelsor.ini), the common configuration
// (config_db of the common database), the company parameters (parametre of
// the company database) and the user settings (the user's SysDb row). Every
// place that fills a group calls its loader; no window reads these rows
// itself.
//
//   tdv::data::loadCommonConfigGlobals(common);                        // the start
//   tdv::data::loadCompanyGlobals(company);                            // a folder opens
//   tdv::data::loadUserGlobals(company, UserId);                       // and its user
//   tdv::data::loadCommonConfigGlobals(common, tdv::data::ConfigMoment::FolderOpening);
//
// Some moments refresh only part of a group: which globals each one sets is
// written beside it below, and nothing else changes.

#include <QString>

namespace tdv::db {
class Database;
class DataSet;
} // namespace tdv::db
namespace tdv::os {
class IniFile;
}

namespace tdv::data {

// ---- installation ---------------------------------------------------------------
// Section NET_PARAM of quelsor.ini: NetFileDir, InstallType ("M" when the
// file gives none), NetworkDrive (8 characters at most), AppPath,
// NetAppPath, Host, NetUserName, Shared, and NetPassword only when the file
// gives a non-empty PassWord (protected by the secret store, or a clear
// value an older installation left). The interface language is read by
// ReadWriteLanguage, which refuses a value the program cannot run in.
void loadInstallationGlobals(const tdv::os::IniFile &quelsor);

// ---- common configuration (config_db) --------------------------------------------
enum class ConfigMoment {
    // The data module's creation: StampMode, FirstStart, TableCodePostaux
    // (30 characters), ShowTips, TauxArrondi, EntityWord, Edition, the three
    // decimals, SubCurrencyName (one space before the stored word),
    // ReportLang, ShowMessageUrl; an empty EntityWord becomes "depot", an
    // empty Edition "expert". Without a row: empty texts, false and 0.
    ProgramStart,
    // A company folder opens: FirstStartAtOpen (First_Start as stored; false
    // without a row) and the client labels LabelMF, LabelRC, LabelArt
    // (unchanged without a row). FirstStart itself is left to the caller:
    // it stays as the session knows it.
    FolderOpening,
    // The global parameters were saved: EntityWord, Edition, the three
    // decimals and SubCurrencyName, with the defaults of ProgramStart. The
    // other settings take effect at the next start.
    SettingsSaved,
    // A new folder was made: StampMode alone (unchanged without a row).
    NewFolder,
};
// Reads the first row of config_db on `common` and sets the globals of that
// moment. Engine errors reach the caller.
void loadCommonConfigGlobals(tdv::db::Database &common, ConfigMoment moment = ConfigMoment::ProgramStart);

// ---- company parameters (parametre) ----------------------------------------------
enum class CompanyPart {
    // Every company global: ValidationStockVente/Achat, TypeValidationStock,
    // TypePuCalculPamp, DefaultBarcodeType, BarcodeCountryCode, CurrencyName,
    // CurrencySymbol, StampDutyOn, TauxTimbre, DebutExercice/FinExercice,
    // AllowDeleteReglement, AllowInputCode, the checks (spooler, pending
    // stock, due dates, sequential codes), MaxEcheanceAllowed, DelaiEcheance,
    // AlertJourEcheance. Without a row: empty texts, false, 0, invalid dates.
    All,
    // CurrencyName and CurrencySymbol (unchanged without a row).
    Currency,
    // ValidationStockVente and ValidationStockAchat (empty without a row).
    StockStages,
};
// Reads the first row of parametre on the company database `company`.
// Engine errors reach the caller. LastBackupDate is read with the user
// settings (loadUserGlobals).
void loadCompanyGlobals(tdv::db::Database &company, CompanyPart part = CompanyPart::All);
// The same mapping from a dataset standing on the parametre row (`hasRow`
// false: the table has none).
void loadCompanyGlobals(const tdv::db::DataSet &row, bool hasRow, CompanyPart part = CompanyPart::All);

// ---- user settings (SysDb) -------------------------------------------------------
// The SysDb row of `userId` on the company database into the user-settings
// globals, and parametre.last_backup into LastBackupDate (a failure there is
// ignored; unchanged without a row). A user without a row gets a copy of the
// first row (every field but auto-increment ones) with their UserId; with no
// row at all, a row holding only the UserId. Then applies the hint settings
// to the application (ApplyHintSettings). Engine errors of the SysDb steps
// reach the caller.
// `applyHints` false (a library's call, whose windows live in the caller's
// application and which may be unloaded after the call): the globals only,
// the application's hints left as they are.
void loadUserGlobals(tdv::db::Database &company, int userId, bool applyHints = true);

} // namespace tdv::data
