#pragma once
// Brings a company folder written by an older release up to the current
// layout, in place, when the folder is opened. Each patch probes the folder
// (does the table exist, does it have this field, this index, what type has
// this field) and applies only what is missing; once every patch has
// succeeded the folder records the layout version, and later openings of it
// skip the probes. The few actions of every opening still run (ordered and
// theoretical quantities set to 0, purchase-invoice charges completed,
// counter rows checked).
//
// Rules the patches keep:
// - rows are never lost: a table in an old layout is migrated, not deleted;
//   widening a field rebuilds the table in place inside one transaction;
// - each patch of several statements is one transaction that stops at its
//   first refused statement: nothing of it stays, the refusal is written to
//   the error log and shown, and the next patch runs;
// - values are written into the fields a patch adds (where they are empty),
//   never over what a folder already holds;
// - the payments are renumbered only after every number has been checked.
//
// Everything runs in the session "MaSession" on the database bound to the
// folder's alias (the company database "database" once the data module has
// bound it), and on the common database "quelsor" for config_db.

#include <QString>
#include <QVariantList>

namespace tdv::db {
class Database;
}

// The layout version this program brings a company folder to, recorded in
// parametre.SCHEMA_VERSION by the upgrade. Raise it with every release that
// changes the folder's layout: an older program then refuses a folder a
// newer one has laid out instead of writing into tables it does not know.
inline constexpr int kCompanySchemaVersion = 5;

// The layout version a folder records; 0 for a folder of a release before
// the versions were recorded.
int DossierSchemaVersion(tdv::db::Database &db);

// Refuses a folder laid out by a later release of the program (a version
// above kCompanySchemaVersion): EngineError(NewerSchema) with a message in
// the interface language saying so; nothing is written. Every installation
// type calls it when a folder opens. Returns the folder's version otherwise.
int CheckDossierNotNewer(tdv::db::Database &db);

// The stock stage a company gets when it has none: goods leave and enter the
// stock with the invoices.
inline constexpr const char *kDefaultStockStage = "FACTURE";

// A stock stage (parametre VALIDATION_STOCK_VENTE / VALIDATION_STOCK_ACHAT)
// is one of "COMMANDE", "LIVRAISON" and "FACTURE".
bool IsValidStockStage(const QString &stage);

// Replaces the stock stages of the folder's parametre row that are not valid
// (empty included) with kDefaultStockStage, in one transaction on the
// database `databaseName` names (see UpdateTable); valid values stay. Returns
// the number of values replaced. Engine errors propagate.
int RestoreDefaultStockStages(const QString &databaseName);

// Upgrades the open folder (alias AliasName), on either engine. Checks it
// first (CheckDossierIntact, fully after an unclean stop; CheckDossierNotNewer),
// on every installation; then does nothing more on a client installation
// (InstallType "C"). A folder that records kCompanySchemaVersion only gets the
// steps of every opening; any other gets the whole upgrade and records
// kCompanySchemaVersion when no patch was refused. Errors of the unguarded probes (a
// table the folder cannot lack) reach the caller as EngineError.
void UpgradeDossierTables();

// How much of a folder CheckDossierIntact reads: the catalogue only (every
// table of the first layout and its key fields; a file that is not a
// database is refused when it opens), or also every page of the file
// (SQLite's quick check: the time grows with the file).
enum class IntegrityCheck { Cheap, Full };

// Refuses a damaged folder before anything is written to it: a file that
// fails the integrity check, or lacks a table of the first layout (tables of
// later releases excepted) or a key field of one, raises EngineError(Damaged) whose
// message names what is wrong and points to the repair command. Nothing is
// ever recreated empty behind the user's back. The opening checks cheaply,
// and fully after an unclean stop (MarkDossierOpen).
void CheckDossierIntact(tdv::db::Database &db, IntegrityCheck how = IntegrityCheck::Full);

// This workstation opens the folder: a mark in the folder's lock directory
// says so until MarkDossierClosed. Returns false when the mark of an earlier
// opening is still there (the program stopped without closing the folder:
// a crash, a power cut, a killed process), true otherwise and on the server.
bool MarkDossierOpen(tdv::db::Database &db);
// The folder is closed cleanly on this workstation: its mark goes.
void MarkDossierClosed(tdv::db::Database &db);

// One statement on a database of the session "MaSession" (alias or database
// name). A refusal is written to the error log under "TMainForm.UpdateTable
// ---- " and the statement, with a warning beep and an error box; false then.
bool UpdateTable(const QString &databaseName, const QString &sql, const QVariantList &params = {});

// Whether the table has the field (letter case ignored). A missing table
// raises EngineError(NotFound).
bool FieldExists(const QString &databaseName, const QString &tableName, const QString &fieldName);

// Whether the table has an index of that name (letter case ignored). A
// missing table raises EngineError(NotFound).
bool IndexExists(const QString &databaseName, const QString &tableName, const QString &indexName);

// Sets Article.LAST_USED of every article to today's date. Engine errors
// propagate.
void InitArticleLastUsed();

// Completes purchase invoices written before the landed costs: where
// COMPTABILISEE is empty, CHARGE_HT and CHARGE_TVA 0 and COMPTABILISEE false;
// empty AUTRE_FRAIS and TVA_AUTRE_FRAIS become 0. One transaction; a refusal
// is reported as by UpdateTable and leaves nothing written.
void InitFactureAchatCharges();

// Renumbers client and supplier payments written before numbers carried
// their prefix: each Num_Reg becomes the prefix (Codification.Code_reg_client,
// Code_reg_four) followed by its digits on six places ("R12" -> "RC000012").
// Nothing happens when the first client payment already has 8 characters.
// Every number is checked first: one without a digit, or one whose new form
// would not fit the 8 characters of the field, raises
// EngineError(InvalidValue) naming it and nothing is renumbered.
void RenumberReglements();

// Recomputes every article's quantities on client and supplier orders from
// the pending-stock rows, and its theoretical stock (stock + on supplier
// order - on client order). One transaction. Engine errors propagate.
void RecomputeOrderedQuantities();
