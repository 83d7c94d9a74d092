#pragma once
// Shared routines and global parameters of the main program. Every window
// reads the globals directly; the routines are free functions over them.
//
// Conventions: texts depend on Language (1 French, 2 English; 3 Arabic keeps
// them empty); a refusal beeps, shows its box and throws tdv::SilentAbort.

#include "platform/db/FieldType.h"
#include <QString>
#include <QVariant>

namespace tdv::db {
class Table;
}

// ---- global parameters (run and installation values) -----------------------
// The program folder, with a trailing '/', so that AppDir + "base/..." reads
// as the folder layout does.
inline QString AppDir;
inline int Language = 1;          // 1 French, 2 English, 3 Arabic
inline QString Edition = QStringLiteral("expert");
inline QString InstallType = QStringLiteral("M");
inline QString UserName;
inline int UserId = 0;
inline quint16 UserLevel = 0;     // 0: nobody logged in
inline QString AliasName;

// ---- errors and concurrency -------------------------------------------------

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

// One statement on a database of the session "MaSession" (by database name
// or alias). An engine error is logged and shown and does not stop the caller;
// returns false then.
bool ExecSqlOnAlias(const QString &databaseName, const QString &sql, const QVariantList &params = {});

// Whether the table of that database (session "MaSession") has the field,
// in upper- or lower-case letters. Opening errors reach the caller.
bool FieldExistsOnAlias(const QString &databaseName, const QString &tableName, const QString &fieldName);

// What ChangeFieldType changes: each member that is not empty or zero
// replaces the field's current one.
struct FieldChangeDescriptor {
    QString name;                                  // at most 31 characters
    tdv::db::FieldType type = tdv::db::FieldType::Unknown;
    quint16 subType = 0;                           // kept for callers; no meaning on this engine
    quint16 length = 0;
    quint8 precision = 0;                          // kept for callers; no meaning on this engine
};
// Restructures one field of a table that is open exclusively; the table is
// left closed. Raises EngineError "Table must be opened to restructure" /
// "Table must be opened exclusively to restructure".
void ChangeFieldType(tdv::db::Table &table, const QString &field, const FieldChangeDescriptor &descriptor);

// Sets one entry of the engine configuration: "\SYSTEM\FORMATS\NUMBER;DECIMALDIGITS".
void SetBdeConfigParameter(const QString &pathAndEntry, const QString &value);
