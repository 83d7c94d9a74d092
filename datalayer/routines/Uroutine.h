#pragma once
// Shared routines and global parameters of the main program. Every window
// reads the globals directly; the routines are free functions over them.
//
// Conventions: texts depend on Language (1 French, 2 English; 3 Arabic keeps
// them empty); a refusal beeps, shows its box and throws tdv::SilentAbort.
//
// Types of the globals: texts are QString; a "short string (n)" keeps at most
// n characters, and every routine here cuts it when it assigns it (callers
// that assign one themselves use .left(n)); words are quint16; dates are
// QDate, an invalid QDate standing for "no date" (the day number 0).
//
// The program has one thread: the globals need no locking. Each library
// links its own copy of this unit, so each keeps its own globals.

#include "platform/db/Currency.h"
#include "platform/db/FieldType.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <stdexcept>

namespace tdv::db {
class Database;
class DataSet;
class Field;
class Query;
class Table;
} // namespace tdv::db

// ============================================================================
// Global parameters
// ============================================================================

// ---- run and installation ----------------------------------------------------
// The installation (quelsor.ini and setup.ini, the program folder), filled by
// loadInstallationGlobals and ReadWriteLanguage.
struct InstallationSettings {
    // The program folder, with a trailing '/', so that AppDir + "base/..." reads
    // as the folder layout does.
    QString AppDir;
    // Program folder as the main window computes it for the first folder row.
    QString ExeDir;
    int Language = 1;                          // 1 French, 2 English, 3 Arabic, 0 invalid
    QString InstallType = QStringLiteral("M"); // "M" single workstation, "S" server, "C" client
    QString NetFileDir;                        // network control directory of the engine
    QString NetworkDrive;                      // short string (8): drive letter and colon of the share
    QString AppPath;                           // application path recorded by the connection settings
    QString NetAppPath;                        // network path of the application share
    QString Host;                              // server, pinged by a client at start
    QString NetUserName;                       // account of the share (not the logged-in user)
    QString NetPassword;                       // its password, in the clear in memory only
    QString Shared;                            // share name of the application folder
    QString HelpDir;                           // AppDir + "aide/"
};
inline InstallationSettings Installation;
// Each setting is also reachable by its own name, as every caller reads it.
inline QString &AppDir = Installation.AppDir;
inline QString &ExeDir = Installation.ExeDir;
inline int &Language = Installation.Language;
inline QString &InstallType = Installation.InstallType;
inline QString &NetFileDir = Installation.NetFileDir;
inline QString &NetworkDrive = Installation.NetworkDrive;
inline QString &AppPath = Installation.AppPath;
inline QString &NetAppPath = Installation.NetAppPath;
inline QString &Host = Installation.Host;
inline QString &NetUserName = Installation.NetUserName;
inline QString &NetPassword = Installation.NetPassword;
inline QString &Shared = Installation.Shared;
inline QString &HelpDir = Installation.HelpDir;

// ---- session (the logged-in user, the open folder, work in progress) -----------
inline int UserId = 0; // users.Number of the logged-in user
inline QString UserName;
inline quint16 UserLevel = 0; // 0: nobody logged in; 1 to 5 otherwise
inline QString AliasName;     // engine alias of the open company folder
inline bool AliasLocalUse = false;
inline quintptr AppHandle = 0;    // window handle passed to every library entry point
inline quintptr ImageModule = 0;  // the picture library (tdv::i18n::loadImageModule)
inline quintptr StringModule = 0; // the numbered string library (tdv::i18n::loadStringModule)
inline bool RestoreAtStart = false;
inline QString RestoreFile;
inline QString AliasPath;          // folder of the company being backed up or restored
inline QString BackupAlias;        // its alias
inline bool BackupMode = false;    // true: backup, false: restore
inline bool WaitCancelled = false; // the wait window's cancel button was pressed
inline bool MailCancelled = false; // reset by each new wait window
// Raised while a list copies document lines in bulk; the client-invoice line
// handlers do nothing meanwhile.
inline bool BulkLineCopy = false;
inline QString NewProformaId; // "00000000" identifier of the pro-forma header just inserted
inline QString LivraisonMode; // short string: state word of the delivery-note card ("insert")
// Display formats rebuilt by FormatDataSetFields.
inline QString QuantityFormat;
inline QString MoneyFormat;
// Texts of report memos tagged TITLE, SUB_TITLE1, SUB_TITLE2, TITLE_PERIOD.
inline QString ReportTitle;
inline QString ReportSubTitle1;
inline QString ReportSubTitle2;
inline QString ReportPeriodTitle;
// A company folder is open: set by the shell at the end of the opening,
// cleared when it returns to the closed state. The access check then also
// checks the system date against the fiscal year.
inline bool DossierOpen = false;

// ---- global settings (config_db) ----------------------------------------------
// Filled by loadCommonConfigGlobals at the moments it names.
struct CommonSettings {
    QString Edition = QStringLiteral("expert");   // User_app: "expert", "commercial", "stock", "facturation"
    QString EntityWord = QStringLiteral("depot"); // ENTITY; "Store" in English
    quint16 DecimalQuantity = 0;
    quint16 DecimalCurrency = 0;
    quint16 DecimalTaxe = 0;
    // Rounding steps per currency unit: 0 none, 1, 2, 10, 20 or 100 (RoundToStep).
    int TauxArrondi = 0;
    QString TableCodePostaux; // short string (30): "ag", "fr", "ts", "mo"
    QString SubCurrencyName;  // one space followed by the column's value
    QString ReportLang;
    QString StampMode; // calcul_timbre: "N" forces a zero stamp duty
    bool ShowTips = false;
    bool ShowMessageUrl = false;
    bool FirstStart = false;
    bool FirstStartAtOpen = false;
    QString LabelMF;
    QString LabelRC;
    QString LabelArt;
    QString ProvinceLabel; // short string (30)
};
inline CommonSettings CommonConfig;
// Each setting is also reachable by its own name, as every caller reads it.
inline QString &Edition = CommonConfig.Edition;
inline QString &EntityWord = CommonConfig.EntityWord;
inline quint16 &DecimalQuantity = CommonConfig.DecimalQuantity;
inline quint16 &DecimalCurrency = CommonConfig.DecimalCurrency;
inline quint16 &DecimalTaxe = CommonConfig.DecimalTaxe;
inline int &TauxArrondi = CommonConfig.TauxArrondi;
inline QString &TableCodePostaux = CommonConfig.TableCodePostaux;
inline QString &SubCurrencyName = CommonConfig.SubCurrencyName;
inline QString &ReportLang = CommonConfig.ReportLang;
inline QString &StampMode = CommonConfig.StampMode;
inline bool &ShowTips = CommonConfig.ShowTips;
inline bool &ShowMessageUrl = CommonConfig.ShowMessageUrl;
inline bool &FirstStart = CommonConfig.FirstStart;
inline bool &FirstStartAtOpen = CommonConfig.FirstStartAtOpen;
inline QString &LabelMF = CommonConfig.LabelMF;
inline QString &LabelRC = CommonConfig.LabelRC;
inline QString &LabelArt = CommonConfig.LabelArt;
inline QString &ProvinceLabel = CommonConfig.ProvinceLabel;

// ---- company settings (parametre) ---------------------------------------------
// Filled by loadCompanyGlobals when a folder opens.
struct CompanySettings {
    QString ValidationStockVente; // "COMMANDE", "LIVRAISON" or "FACTURE"
    QString ValidationStockAchat;
    QString TypeValidationStock; // "AUTO" or "MANUEL"
    QString TypePuCalculPamp;    // "ACHAT", "REVIENT" or "PAMP"
    QString DefaultBarcodeType;
    QString BarcodeCountryCode;
    QString CurrencyName;
    QString CurrencySymbol;
    bool StampDutyOn = false;
    double TauxTimbre = 0;
    QDate DebutExercice; // fiscal year; invalid: none set
    QDate FinExercice;
    bool AllowDeleteReglement = false;
    bool AllowInputCode = false;
    bool CheckSpooler = false;
    bool CheckEncoursStock = false;
    bool CheckEcheance = false;
    bool CheckSequentialCode = false;
    int MaxEcheanceAllowed = 0;
    int DelaiEcheance = 0;
    int AlertJourEcheance = 0;
    QDate LastBackupDate; // parametre.last_backup, read by LoadUserSettings
};
inline CompanySettings CompanyParams;
// Each setting is also reachable by its own name, as every caller reads it.
inline QString &ValidationStockVente = CompanyParams.ValidationStockVente;
inline QString &ValidationStockAchat = CompanyParams.ValidationStockAchat;
inline QString &TypeValidationStock = CompanyParams.TypeValidationStock;
inline QString &TypePuCalculPamp = CompanyParams.TypePuCalculPamp;
inline QString &DefaultBarcodeType = CompanyParams.DefaultBarcodeType;
inline QString &BarcodeCountryCode = CompanyParams.BarcodeCountryCode;
inline QString &CurrencyName = CompanyParams.CurrencyName;
inline QString &CurrencySymbol = CompanyParams.CurrencySymbol;
inline bool &StampDutyOn = CompanyParams.StampDutyOn;
inline double &TauxTimbre = CompanyParams.TauxTimbre;
inline QDate &DebutExercice = CompanyParams.DebutExercice;
inline QDate &FinExercice = CompanyParams.FinExercice;
inline bool &AllowDeleteReglement = CompanyParams.AllowDeleteReglement;
inline bool &AllowInputCode = CompanyParams.AllowInputCode;
inline bool &CheckSpooler = CompanyParams.CheckSpooler;
inline bool &CheckEncoursStock = CompanyParams.CheckEncoursStock;
inline bool &CheckEcheance = CompanyParams.CheckEcheance;
inline bool &CheckSequentialCode = CompanyParams.CheckSequentialCode;
inline int &MaxEcheanceAllowed = CompanyParams.MaxEcheanceAllowed;
inline int &DelaiEcheance = CompanyParams.DelaiEcheance;
inline int &AlertJourEcheance = CompanyParams.AlertJourEcheance;
inline QDate &LastBackupDate = CompanyParams.LastBackupDate;

// ---- user settings (SysDb row of the logged-in user, LoadUserSettings) --------
// Filled by loadUserGlobals (LoadUserSettings) for the logged-in user.
struct UserSettings {
    qint16 TypeDocument = 0;
    qint16 NbCopy = 0;
    bool EntetePreimprime = false;
    int HauteurEntete = 0;
    bool ClientBloque = false;
    bool ArticleBloque = false;
    double TailleFichierTrans = 0;
    QString ModeGestionNomen; // short string (1)
    bool PampEgalZero = false;
    int RowHeight = 0;
    int GridFontSize = 0;
    QString ConcatArticle; // short string (30)
    bool AlerteStock = false;
    bool AlerteLot = false;
    bool AlerteTarif = false;
    bool AlerteStockDialogBox = false;
    bool DisplayRemise = false;
    bool HideNumSerie = false;
    bool HideReference = false;
    qint16 FormatQuantite = 0;
    bool HideMontantComposant = false;
    bool HideQtyComposant = false;
    bool HideMontantComposer = false;
    bool HideQtyComposer = false;
    QString HintFontName;
    int HintFontSize = 0;
    QString HintFontStyle; // short string (5): "N" regular, "G" bold
    QColor HintColor;
    int HintHidePause = 0; // ms a hint stays
    int HintPause = 0;     // ms before a hint shows
    bool ShowHints = false;
    int NbDayForBackup = 0;
    QString BackupPath;
    bool EveryTimeBackup = false;
    int NoBackupFile = 0;
    QString LastBackupFile;
    bool EnableNumericToString = false;
    bool AutoReindexOn = false;
    bool StockNegatif = false;
};
inline UserSettings UserPrefs;
// Each setting is also reachable by its own name, as every caller reads it.
inline qint16 &TypeDocument = UserPrefs.TypeDocument;
inline qint16 &NbCopy = UserPrefs.NbCopy;
inline bool &EntetePreimprime = UserPrefs.EntetePreimprime;
inline int &HauteurEntete = UserPrefs.HauteurEntete;
inline bool &ClientBloque = UserPrefs.ClientBloque;
inline bool &ArticleBloque = UserPrefs.ArticleBloque;
inline double &TailleFichierTrans = UserPrefs.TailleFichierTrans;
inline QString &ModeGestionNomen = UserPrefs.ModeGestionNomen;
inline bool &PampEgalZero = UserPrefs.PampEgalZero;
inline int &RowHeight = UserPrefs.RowHeight;
inline int &GridFontSize = UserPrefs.GridFontSize;
inline QString &ConcatArticle = UserPrefs.ConcatArticle;
inline bool &AlerteStock = UserPrefs.AlerteStock;
inline bool &AlerteLot = UserPrefs.AlerteLot;
inline bool &AlerteTarif = UserPrefs.AlerteTarif;
inline bool &AlerteStockDialogBox = UserPrefs.AlerteStockDialogBox;
inline bool &DisplayRemise = UserPrefs.DisplayRemise;
inline bool &HideNumSerie = UserPrefs.HideNumSerie;
inline bool &HideReference = UserPrefs.HideReference;
inline qint16 &FormatQuantite = UserPrefs.FormatQuantite;
inline bool &HideMontantComposant = UserPrefs.HideMontantComposant;
inline bool &HideQtyComposant = UserPrefs.HideQtyComposant;
inline bool &HideMontantComposer = UserPrefs.HideMontantComposer;
inline bool &HideQtyComposer = UserPrefs.HideQtyComposer;
inline QString &HintFontName = UserPrefs.HintFontName;
inline int &HintFontSize = UserPrefs.HintFontSize;
inline QString &HintFontStyle = UserPrefs.HintFontStyle;
inline QColor &HintColor = UserPrefs.HintColor;
inline int &HintHidePause = UserPrefs.HintHidePause;
inline int &HintPause = UserPrefs.HintPause;
inline bool &ShowHints = UserPrefs.ShowHints;
inline int &NbDayForBackup = UserPrefs.NbDayForBackup;
inline QString &BackupPath = UserPrefs.BackupPath;
inline bool &EveryTimeBackup = UserPrefs.EveryTimeBackup;
inline int &NoBackupFile = UserPrefs.NoBackupFile;
inline QString &LastBackupFile = UserPrefs.LastBackupFile;
inline bool &EnableNumericToString = UserPrefs.EnableNumericToString;
inline bool &AutoReindexOn = UserPrefs.AutoReindexOn;
inline bool &StockNegatif = UserPrefs.StockNegatif;

// ============================================================================
// Settings files and the per-user settings
// ============================================================================

// Reads ("r") or writes ("w") section NET_PARAM of AppDir + "quelsor.ini";
// any other mode touches nothing. Reading is tdv::data::loadInstallationGlobals
// (datalayer/routines/Globals.h). Writing stores InstallType, NetworkDrive, NetFileDir (the drive
// followed by one backslash), LocalAppPath, NetAppPath, Shared, Host,
// UserName and PassWord, in that order. The password is written protected
// (tdv::os::SecretStore); a clear value left by an older installation is
// read as it is and written protected at the next write. Either way an
// empty InstallType becomes "M". Writing raises tdv::os::SecretStoreError
// when the machine key cannot be made (nothing is written then) and
// EngineError when the file cannot be saved.
void ReadWriteNetParams(const QString &mode, const QString &installType, const QString &networkDrive,
                        const QString &shared, const QString &password, const QString &userName,
                        const QString &host, const QString &localAppPath, const QString &netAppPath);

// Reads ("r") or writes ("w") APP_LANG of section INTERFACE of
// AppDir + "setup.ini". Reading sets Language: exactly "FR" 1, "EN" 2,
// "AR" 3, anything else 0; 1 and 2 also become the translator's language.
// Language 0 or 3 is refused: warning beep, the two-line error box, and the
// application is asked to end (see setTerminateHook); returns false then.
// Writing stores "FR", "EN", "AR" for 1, 2, 3 (empty otherwise) and leaves
// Language as it is.
bool ReadWriteLanguage(int language, const QString &mode);

// What "ask the application to end" does. The default posts
// QCoreApplication::exit(1) to the event loop, so the program ends as soon
// as its loop runs. Returns the previous hook; an empty one restores the
// default. Tests install one that records the request.
using TerminateHook = std::function<void(int exitCode)>;
TerminateHook setTerminateHook(TerminateHook hook);

// tdv::data::loadUserGlobals (datalayer/routines/Globals.h) on the company
// database "database" of session "MaSession".
void LoadUserSettings(int userId);

// tdv::data::loadCompanyGlobals (datalayer/routines/Globals.h) from the
// first row of the company's `parametre` table, reopened for the purpose and
// closed afterwards.
void LoadCompanySettings(tdv::db::Table &parametre);

// ShowHints false: tool tips are switched off. Otherwise on, with the hint
// font (ApplyHintFont) and HintColor as their background. The pauses stay in
// HintPause / HintHidePause for the windows that time their own hints.
void ApplyHintSettings();
// The hint font: HintFontName at HintFontSize points, bold when
// HintFontStyle is "G", regular when "N", weight unchanged otherwise.
void ApplyHintFont();
// A colour as SysDb keeps it: hexadecimal text in the old system's order
// (blue, green, red: "FFFF1" is #F1FF0F), optionally after '$'; also the old
// colour names ("clInfoBk", "clYellow"...) and "#RRGGBB" or SVG names.
// Invalid QColor when the text is none of these.
QColor ColorFromSettingText(const QString &text);

// ============================================================================
// Access, errors and concurrency
// ============================================================================

// UserLevel below `required`: beep, "Access control" box naming the level,
// silent abort. Otherwise, while a company folder is open (DossierOpen),
// checks today's date against the fiscal year (CheckFiscalYearDate).
void CheckAccessLevel(quint16 required);

// Nothing when no fiscal year is set (DebutExercice invalid or day 0).
// Otherwise the date must lie within DebutExercice..FinExercice (bounds
// included, whole dates compared); when not: error box naming both dates
// (message keys strmsgDateSystemIncorrect, strmsgPleaseCorrectSystemDate of
// TDataModule1) and silent abort.
void CheckFiscalYearDate(const QDate &date);

// Appends one block to AppDir + "ErrorLog.txt": a line of 56 dashes, then
// "Date : ", "Version : ", "Variantes : ", "Module : ", "Message : ", the
// advice line, and 56 dashes.
void WriteErrorLog(const QString &message, const QString &module);

// The four-part version of the program ("1.0.0.1").
QString GetExeVersion();

// Opens the table when closed, then takes the write lock on the whole table.
// A table another workstation holds: logged, error box "Table occupée..." and
// silent abort.
void LockTableOrAbort(tdv::db::Table &table, const QString &displayName);

// The number of users flagged Connected in the common database (quelsor) of
// session "MaSession". An engine error is logged, shown, and gives 0.
int HowManyUsersConnected();

// Insert or edit state: beep, "Information" box telling which, silent abort.
// French texts only.
void ShowAlreadyEditing(tdv::db::DataSet &table);
// Edit or insert state: beep and a Yes/No box; true when the user answers
// No (the form then stays open). False in the other states.
bool ConfirmLeaveEditMode(tdv::db::DataSet &table);
// Edit or insert state while AllowInputCode is false: beep, "Impossible"
// box, silent abort.
void ShowManualNumberRefused(tdv::db::DataSet &table);
// value > 0: nothing; otherwise beep, box, silent abort.
void RequirePositive(const QString &message, const QString &caption, double value);
// A period typed in two date edits; an invalid date or day 0 is an empty
// date. Empty start, empty end, or end before start: beep, "Erreur" box,
// false. Equal dates are accepted.
bool CheckPeriod(const QDate &start, const QDate &end);
// Opens the dataset, then executes the query (either may be null); each
// engine error is logged under `label`, shown, and makes the result false,
// but the second step still runs.
bool TryOpenOrExec(tdv::db::DataSet *dataSet, tdv::db::Query *query, const QString &label);
// Posts the record (and flushes the table); an engine error is logged under
// `label`, shown, then silent abort. True otherwise.
bool PostAndFlush(tdv::db::DataSet &table, const QString &label);

// ============================================================================
// Display formats and rounding
// ============================================================================

// Rebuilds QuantityFormat ("# ##0." + DecimalQuantity zeros) and MoneyFormat
// ("# ### ##0." + DecimalCurrency zeros; both "# ##0" when DecimalCurrency
// is 0), then formats every field: number fields "0.00" when their tag is 10,
// else QuantityFormat; currency fields MoneyFormat; both get the edit format
// "0.00" and the default "0"; logical fields show "Oui;Non" / "Yes;No".
void FormatDataSetFields(tdv::db::DataSet &dataSet);
// The two formats alone, from DecimalQuantity and DecimalCurrency.
void BuildDisplayFormats();

// `value` rounded to DecimalCurrency decimals, halves away from zero, on the
// decimal the double names (1.005 gives 1.01); unchanged when DecimalCurrency
// is 0; never -0.
double RoundCurrency(double value);
// `amount` rounded to 1/TauxArrondi (100: 0.01, 20: 0.05, 10: 0.1, 2: 0.5,
// 1: units), halves to the even neighbour, on the four-decimal value;
// unchanged when TauxArrondi is 0.
tdv::db::Currency RoundToStep(tdv::db::Currency amount);
double RoundToStep(double amount);

// ============================================================================
// Texts and strings
// ============================================================================

// Text number `id` of the numbered string library (at most 501 characters),
// in the interface language; empty when the library is not loaded.
QString LoadLangString(int id);
// Every `marker` replaced by a carriage return.
QString ReplaceCharByBreak(const QString &text, QChar marker);
// `text` without any occurrence of `part` (an empty part removes nothing).
QString RemoveSubstring(const QString &part, const QString &text);
// The first character and every character after a space, '-' or '.' in
// upper case; the others unchanged.
QString CapitalizeWords(const QString &text);
// Mode "N": the digits 0-9 of `text`; "A": the other characters; any other
// mode: empty.
QString GetSubString(const QString &text, const QString &mode);
// The text reads as a 32-bit integer: optional blanks before, a sign, then
// decimal digits, or hexadecimal digits after '$' or "0x".
bool IsInteger(const QString &text);
bool IsValidEmail(const QString &address);
// The year of the date the value holds (VariantToDate), 0 when none.
int YearOfVariant(const QVariant &value);
// A text in the system's short date format gives that date; a date or
// date-time value gives its date; anything else false.
bool VariantToDate(const QVariant &value, QDate &date);
bool IsDateText(const QString &text);
// The part of `text` after the first `marker` (case counts); empty when the
// marker does not occur.
QString TextAfterMarker(const QString &marker, const QString &text);

// Whether `typed` comes after the greatest `numField` of `table` dated within
// the fiscal year ("XX0000" when none), comparing the integers their digits
// form. Table and field names must be those of the company schema (anything
// else raises EngineError NotFound before any SQL is built). Typed digits
// that do not form an integer: beep, "N° pièce" box, silent abort.
bool IsAfterLastNumPiece(const QString &table, const QString &numField, const QString &dateField,
                         const QString &typed);

// ============================================================================
// Files, folders and the program
// ============================================================================

qint64 FileSizeOf(const QString &name); // 0 when not found
// The size as decimal text; "-1" when not found.
QString FileSizeText(const QString &name);
QDateTime FileDateOf(const QString &name); // invalid when not found
// Sum of the sizes of the files of `folder`; with `recursive`, of its whole tree.
qint64 FolderSize(const QString &folder, bool recursive);
// Deletes a file or a whole folder tree, without confirmation and for good.
// Refuses (false) an empty path, "/", the program folder and any folder that
// holds it. Symbolic links are removed, never followed.
bool DeleteFolder(const QString &path);
// Moves the files (not the sub-folders) of `source` into `destination`
// (created when missing, files of the same name replaced). True when every
// file moved.
bool MoveFolder(const QString &source, const QString &destination);
// Copies every regular file of the tree `source` flat into `target` under its
// own name (an existing file is kept), and appends its path relative to
// AppDir to `list`. Folders whose name begins with '.' are not entered, nor
// `target` itself, nor linked folders. This system has no archive attribute:
// every regular file is taken. `progress` receives "Reading file : " + name
// for each file (the wait window shows it).
void CopyTreeFlat(const QString &source, QStringList &list, const QString &target,
                  const std::function<void(const QString &)> &progress = {});
// Appends the path relative to AppDir of every sub-folder of the tree (depth
// first, parent before children, by name); nothing for an empty name.
void ListSubfolders(const QString &folder, QStringList &list);
// Writes the dataset to a text file: title, two empty lines, the print date,
// the field names, then one line per record of the fields' edit texts joined
// by `separator`; text fields quoted with `quote` (inner quotes doubled)
// unless it is QChar(0). The dataset's current record (or closed state) is
// restored. A file that cannot be created raises ExportFileError.
void ExportDataSetToText(tdv::db::DataSet &dataSet, const QString &title, const QString &fileName,
                         QChar quote, const QString &separator);
class ExportFileError : public std::runtime_error {
public:
    explicit ExportFileError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    QString message() const { return message_; }

private:
    QString message_;
};
// Opens an http:// or https:// address (or "www..." taken as http://) in the
// desktop's browser; anything else is refused (false).
bool OpenWebPage(const QString &address);
// Registers the backup archive type with the desktop (open command: this
// program with "restore" and the file). `dataHome` defaults to the user's.
bool RegisterBackupFileType(const QString &dataHome = {});

// ============================================================================
// Network and workstation
// ============================================================================

// The computer's name, at most 15 characters; empty when it cannot be read.
QString GetLocalComputerName();
// "removable", "hdd", "remote", "cd" or "ram" for the storage of `root`;
// `kind` unchanged for anything else or a missing path.
void GetDriveKind(const QString &root, QString &kind);
// `count` echoes to `host`, each waiting at most 999 ms; true only when all
// are answered. A count below 1 is true with an average of 0.
bool PingHost(const QString &host, int count, double &averageMs);
// In place of connecting a drive letter to a share: whether the share's
// folder (`remoteName`, as mounted on this system) can be used. 0 when it
// can; otherwise 53 (missing), 267 (not a folder), 5 (no access) or 121 (no
// answer in time). The other arguments are kept for the callers; the
// password is never logged.
int MapNetworkDrive(const QString &localDrive, const QString &remoteName, const QString &userName,
                    bool remember, const QString &password);
// Whether the system has a connection to the Internet (a network and a
// default route).
bool IsInternetConnected();

// ============================================================================
// Bar-code type names
// ============================================================================

enum class BarcodeKind { None, Code128, EAN13, UPCE, EAN8, UPCA, Code39, Code93, Codabar, Code11 };
// The name stored in settings fields: "bcCode128", "bcEAN_13", "bcUPC_E",
// "bcEAN_8", "bcUPC_A", "bcCode39", "bcCode93", "bccodabar"; empty for the
// other kinds.
QString BarcodeTypeName(BarcodeKind kind);
// The kind a stored name designates (exact comparison); false otherwise.
bool BarcodeKindFromName(const QString &name, BarcodeKind &kind);
// Writes the kind's name into the field (nothing for a kind without one).
void StoreBarcodeType(tdv::db::Field &field, BarcodeKind kind);
// Reads the kind from the field (kind unchanged for an unknown name) and,
// when the field is not empty, the combo text: the name without its first two
// characters ("Code128", "EAN_13"...).
void LoadBarcodeType(const tdv::db::Field &field, BarcodeKind &kind, QString &comboText);

// ============================================================================
// Database-engine utilities
// ============================================================================

// "<table>.db" for every table of the database whose such name matches
// `wildcard` ("*.db", "art*"), case-insensitively.
QStringList ListDatabaseFiles(tdv::db::Database &database, const QString &wildcard);

// One statement on a database of the session "MaSession" (by database name
// or alias). An engine error is logged and shown and does not stop the caller;
// returns false then.
bool ExecSqlOnAlias(const QString &databaseName, const QString &sql, const QVariantList &params = {});

namespace tdv::data {
// The database of the session "MaSession" that a routine names: one bound to
// that alias or having that name (opened when it is closed), else a database
// opened on the alias. Raises EngineError(NotFound) without the session or
// for an unknown name.
tdv::db::Database &sessionDatabase(const QString &aliasOrName);
} // namespace tdv::data

// Whether the table of that database (session "MaSession") has the field,
// in upper- or lower-case letters. Opening errors reach the caller.
bool FieldExistsOnAlias(const QString &databaseName, const QString &tableName, const QString &fieldName);

// What ChangeFieldType changes: each member that is not empty or zero
// replaces the field's current one.
struct FieldChangeDescriptor {
    QString name; // at most 31 characters
    tdv::db::FieldType type = tdv::db::FieldType::Unknown;
    quint16 subType = 0; // kept for callers; no meaning on this engine
    quint16 length = 0;
    quint8 precision = 0; // kept for callers; no meaning on this engine
};
// Restructures one field of a table that is open exclusively; the table is
// left closed. Raises EngineError "Table must be opened to restructure" /
// "Table must be opened exclusively to restructure".
void ChangeFieldType(tdv::db::Table &table, const QString &field, const FieldChangeDescriptor &descriptor);

// Sets one entry of the engine configuration: "\SYSTEM\FORMATS\NUMBER;DECIMALDIGITS".
void SetBdeConfigParameter(const QString &pathAndEntry, const QString &value);

// ============================================================================
// Windows, grids, pictures, bar codes and report templates
// ============================================================================
// Every routine of this section does nothing when given a null widget.

namespace tdv::ui {
class DataGrid;
class Form;
} // namespace tdv::ui
namespace tdv::report {
class Band;
class PictureObject;
class Report;
} // namespace tdv::report
class QAbstractButton;
class QComboBox;
class QLabel;
class QWidget;

// ---- grids -----------------------------------------------------------------
// Cells and titles in GridFontSize points (left as they are while it is 0).
void ApplyGridFontSize(tdv::ui::DataGrid *grid);
// One zoom step with the user's RowHeight: '-' one point smaller, every
// column one pixel narrower, rows RowHeight - font size - 1 high; '+' one
// point larger, columns ten pixels wider, rows font size + RowHeight + 15
// high. Any other sign does nothing.
void ZoomGridFont(QChar sign, tdv::ui::DataGrid *grid);
// Every column title becomes empty.
void ClearGridTitles(tdv::ui::DataGrid *grid);
// Focuses the grid, opens the editor of its current cell and puts the caret
// after the second character.
void FocusGridEditor(tdv::ui::DataGrid *grid);

// ---- windows -----------------------------------------------------------------
// Centres a top-level window on its screen. When the screen is not
// `designWidth` pixels wide, the window's width becomes screen width x width
// / designWidth and its height screen height x height / designHeight (within
// its minimum and maximum sizes). Fonts are not scaled: Qt's layouts and
// device-pixel scaling size the contents.
void ScaleFormToScreen(QWidget *form, int designWidth, int designHeight);
// Every NumericEdit and DBNumericEdit inside `form` shows MoneyFormat with
// DecimalCurrency decimals; those tagged 10 (quantities) QuantityFormat with
// DecimalQuantity decimals. The formats are used as they stand (the last
// FormatDataSetFields or BuildDisplayFormats made them).
void FormatNumericEdits(QWidget *form);
// Makes every Form run FormatNumericEdits just before it is first shown, then
// `next` when given. The toolkit keeps a single show hook and cannot tell
// which one is installed: code that needs a hook of its own passes it here
// rather than calling Form::setShowHook, which would drop this one. Called
// once at the start of the program and of each library; calling it again
// replaces `next`.
void InstallFormShowHook(std::function<void(tdv::ui::Form *)> next = {});

// ---- pictures ----------------------------------------------------------------
// Pictures stored in blob fields are recognised by their first bytes (see
// tdv::ui::pictureKind): an empty field clears the picture; an accepted kind
// that decodes is shown; anything else leaves the picture as it was. Each
// returns true when the picture changed (cleared or loaded).
//
// JPEG or GIF into a picture label (the zoomable photo control).
bool LoadBlobPicture(const tdv::db::Field &field, QLabel *picture);
// JPEG only, into a report template's picture object (embedded bytes).
bool LoadReportImage(const tdv::db::Field &field, tdv::report::PictureObject &image);
// JPEG only, into a picture label.
bool LoadBlobImage(const tdv::db::Field &field, QLabel *image);
// JPEG only, as the icon of a tool button.
bool LoadBlobGlyph(const tdv::db::Field &field, QAbstractButton *button);

// ---- bar codes ---------------------------------------------------------------
// The text added to the bar-code type list when Code 128 is chosen.
inline constexpr const char *Code128LengthNote = " Max caractères : (12)";
// The symbology chosen in a bar-code type list filled with "<<aucun>>",
// "Code128", "EAN-13", "UPC-E", "EAN-8", "UPC-A", "Code39", "Code93",
// "codabar", "Code11", and the maximum length of a bar code of that kind
// (0: no limit). By the list's current index: 2 EAN-13 13, 3 UPC-E 6,
// 4 EAN-8 8, 5 UPC-A 13, 6 Code 39 8, 7 Code 93 8; 1 Code 128 and 8 Codabar
// set no limit. Choosing Code 128 also shows "Code128" + Code128LengthNote
// as the list's text: the edit text of an editable list (use one with a
// read-only line edit to keep the items as they are), else the item's own
// text. "<<aucun>>", "Code11" and no selection keep `kind` and give 0.
int SetBarcodeTypeFromCombo(QComboBox *combo, BarcodeKind &kind);

// ---- report templates -------------------------------------------------------
// A text object is a label when it prints its text as it is: expressions
// switched off, or no [expression] in its text. It is an expression text when
// it has at least one [expression]. (A text whose '[' is never closed is
// neither: preparing the report reports it.)
//
// Every expression text of the band gets the number format MoneyFormat
// (texts and dates they print are not affected).
void SetReportExprMasks(tdv::report::Band &band);
// Text objects tagged "CURRENCY" or "CURRENCY_BOTTOM" get the number format
// "%2.<DecimalCurrency>n", those tagged "QUANTITY" "%2.<DecimalQuantity>n".
void ApplyReportNumberFormats(tdv::report::Report &report);
// Text objects tagged "TITLE", "SUB_TITLE1", "SUB_TITLE2", "TITLE_PERIOD"
// get the texts ReportTitle, ReportSubTitle1, ReportSubTitle2,
// ReportPeriodTitle.
void ApplyReportTitles(tdv::report::Report &report);
// Every label of the report gets an empty text.
void ClearReportLabels(tdv::report::Report &report);
