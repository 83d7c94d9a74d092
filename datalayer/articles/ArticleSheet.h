#pragma once
// The data of the printed article sheet (template module "fiche_article"):
// three data sets, each holding one record.
//
//   auto article = articleSheetArticle(company, "AR0001");   // "Article"
//   auto supplier = articleSheetSupplier(company, "F0001");  // "Fournisseur"
//   auto globals = globalParametersSource(DataModule1->ConfigApp);  // "ParametreGlobaux"

#include <QString>

#include <memory>

namespace tdv::db {
class Database;
class DataSet;
} // namespace tdv::db
namespace tdv::report {
class DataSetSource;
class MemoryDataSource;
} // namespace tdv::report

namespace tdv::data {

inline const QString ArticleSheetModule = QStringLiteral("fiche_article");

// The article with its annex row, with its unit's Unite_Mesure, its brand's
// Nom_Marque and its family's libelle as libelle_famille; no record for an
// unknown code.
std::unique_ptr<report::MemoryDataSource> articleSheetArticle(db::Database &company,
                                                              const QString &codeArticle);

// The supplier's "nom"; no record for an unknown or empty code.
std::unique_ptr<report::MemoryDataSource> articleSheetSupplier(db::Database &company,
                                                               const QString &codeFour);

// The global parameter row as templates see it, current record only: the
// sender's address, mail servers and user, currency and decimals under
// their printed names. The mail password is never among them.
std::unique_ptr<report::DataSetSource> globalParametersSource(db::DataSet &configApp);

} // namespace tdv::data
