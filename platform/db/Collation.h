#pragma once
// Case-insensitive, accent-folding comparison of French text, used by
// case-insensitive indexes, Locate and ordering: "É" equals "é", and "é"
// sorts beside "e", never after "z".

#include <QString>

struct sqlite3;

namespace tdv::db {

// Name under which the collation is registered on every connection.
inline constexpr const char *kFoldCollation = "NOCASE_FR";

// Text folded for comparison: accents removed (é->e, ç->c, œ->oe, æ->ae,
// ß->ss), then case-folded.
QString foldText(const QString &s);
// <0, 0, >0 like strcmp, on folded text; ties broken by nothing (equal).
int compareFolded(const QString &a, const QString &b);
// True when `text` begins with `prefix`, both folded.
bool startsWithFolded(const QString &text, const QString &prefix);

// Registers the collation on a native SQLite connection. Returns false when
// SQLite refuses it.
bool registerFoldCollation(sqlite3 *handle);

} // namespace tdv::db
