#pragma once
// Brings a company folder written by an older release up to the current
// layout, in place, every time the folder is opened. There is no schema
// version: each patch probes the folder (does the table exist, does it have
// this field, this index, what type has this field) and applies only what is
// missing, so a current folder passes through unchanged but for the few
// actions that run at every opening (ordered and theoretical quantities
// recomputed, purchase-invoice charges completed, counter rows checked).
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

// Upgrades the open folder (alias AliasName). Checks it first
// (CheckDossierIntact), on every installation; then does nothing more on a
// client installation (InstallType "C"). Errors of the unguarded probes (a
// table the folder cannot lack) reach the caller as EngineError.
void UpgradeDossierTables();

// Refuses a damaged folder before anything is written to it: a file that
// fails the integrity check, or lacks a table of the first layout (tables of
// later releases excepted) or a key field of one, raises EngineError(Damaged) whose
// message names what is wrong and points to the repair command. Nothing is
// ever recreated empty behind the user's back.
void CheckDossierIntact(tdv::db::Database &db);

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
