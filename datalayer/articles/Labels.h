#pragma once
// Bar codes of articles and their label sheets. A bar code lives in the
// article's annex row (Art_anx.Code_barre with its symbology's stored name in
// CODE_BARRE_TYPE) and belongs to one article only.
//
//   using namespace tdv::data;
//   QString owner = barcodeOwner(company, "5901234123457");          // "" when free
//   BarcodeAssignment a = assignBarcode(company, "AR0001", "5901234123457", "bcEAN_13");
//   if (a.outcome == BarcodeAssignment::UsedBy) show(a.otherArticle);
//   auto labels = articleLabels(company, {{"AR0001", 8}});           // data set "Etiquette"
//
// The caller checks the user's access level (3) before assignBarcode: the
// routine takes the annex table's write lock and writes in one transaction.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tdv::db {
class Database;
}
namespace tdv::report {
class MemoryDataSource;
}

namespace tdv::data {

// The longest bar code the annex row keeps.
inline constexpr int MaxBarcodeLength = 20;
// Labels per row of a label sheet (the delivered template "etiquette_article").
inline constexpr int LabelsPerRow = 3;

// The code of the article whose annex row carries `barcode` (exact
// comparison, surrounding blanks ignored), other than `exceptArticle`
// (compared case-insensitively, as article codes are); empty when none.
QString barcodeOwner(db::Database &company, const QString &barcode, const QString &exceptArticle = {});

struct BarcodeAssignment {
    enum Outcome { Assigned, UsedBy, NoArticle, Empty, TooLong, NoType };
    Outcome outcome = Assigned;
    QString otherArticle; // UsedBy: the article that has the bar code
};

// Gives `barcode` and its symbology's stored name to the article's annex
// row. Refused, with nothing written: an empty code or type, a code longer
// than MaxBarcodeLength, a code another article has, an article without an
// annex row. Throws EngineError TableBusy when another session holds the
// annex table.
BarcodeAssignment assignBarcode(db::Database &company, const QString &codeArticle, const QString &barcode,
                                const QString &typeName);

// One article's labels: `rows` rows of LabelsPerRow labels.
struct LabelRequest {
    QString codeArticle;
    int rows = 0;
};

// The label sheet's data set "Etiquette": one record per row of labels (the
// template draws the record LabelsPerRow times across), in the order asked. Fields: Code_article,
// Nom_Article, Reference, Code_barre, CODE_BARRE_TYPE, Pu_Vente_HT, PU_TTC. An article without a bar code
// prints its code as Code 128. Unknown articles and requests of no rows give no labels.
std::unique_ptr<tdv::report::MemoryDataSource> articleLabels(db::Database &company,
                                                             const QList<LabelRequest> &requests);

// The articles of `requests` whose bar code cannot be drawn in its
// symbology, each as "code : reason" (reason from the bar-code encoder);
// empty when every label can print.
QStringList labelProblems(db::Database &company, const QList<LabelRequest> &requests);

} // namespace tdv::data
