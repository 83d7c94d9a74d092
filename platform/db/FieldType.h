#pragma once
// The field types of the table files: one per column type the schema uses.

#include <QString>
#include <QVariant>

namespace tdv::db {

enum class FieldType {
    Unknown,
    Alpha,     // text of at most `size` characters
    Short,     // 16-bit signed integer
    Long,      // 32-bit signed integer
    Number,    // 64-bit floating point
    Currency,  // money, stored as floating point, computed as tdv::db::Currency
    Logical,   // boolean
    Date,      // calendar date (date 0 is 30 December 1899, distinct from NULL)
    Time,      // time of day
    Timestamp, // date and time
    AutoInc,   // 32-bit integer given by the engine on insert
    Memo,      // text of any length
    Blob,      // binary data
    Graphic,   // binary picture data
    BCD,       // unused by the schema; kept for completeness of restructures
};

// Paradox-style letter of a type, as written in schema files:
// A alpha, S short, I long, N number, $ currency, L logical, D date, T time,
// @ timestamp, + autoincrement, M memo, B blob, G graphic.
QChar typeLetter(FieldType t);
FieldType typeFromLetter(QChar c);
QString typeName(FieldType t);   // "alpha", "short", ... for messages
bool isNumericType(FieldType t); // short, long, number, currency, autoinc
bool isIntegerType(FieldType t); // short, long, autoinc
bool isTextType(FieldType t);    // alpha, memo
bool isBinaryType(FieldType t);  // blob, graphic

// The SQL type declared for a field in CREATE TABLE / ALTER TABLE ADD and read
// back from the catalogue: "VARCHAR(30)", "SMALLINT", "INTEGER", "DOUBLE",
// "MONEY", "BOOLEAN", "DATE", "TIME", "TIMESTAMP", "AUTOINC", "TEXT", "BLOB(10)",
// "GRAPHIC(10)".
QString declaredSqlType(FieldType t, int size);
// Inverse of declaredSqlType; `size` receives the width for alpha/blob types.
FieldType fieldTypeFromDeclared(const QString &declared, int *size = nullptr);

} // namespace tdv::db
