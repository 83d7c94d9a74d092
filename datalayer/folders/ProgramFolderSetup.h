#pragma once
// Lays out a program folder the first time and leaves it as it is afterwards:
//   engine.cfg   engine configuration with the alias quelsor -> base/
//   base/        the delivered common database (admin password hashed)
//   log/, Import/
//   quelsor.ini  section NET_PARAM: a single workstation
//   setup.ini    section INTERFACE: French

#include <QString>

namespace tdv::data {

// `adminPassword` is only used when the common database is created. True
// when the folder was laid out now, false when it already was. Throws
// tdv::db::EngineError with a clear message when the folder cannot be laid
// out; nothing that exists is replaced.
bool layOutProgramFolder(const QString &root, const QString &adminPassword);

// Writes the translation store and the text and picture tables into
// `baseFolder` where they are missing.
void installBaseFiles(const QString &baseFolder);

// Whether the folder already holds a common database with tables.
bool isProgramFolderLaidOut(const QString &root);

} // namespace tdv::data
