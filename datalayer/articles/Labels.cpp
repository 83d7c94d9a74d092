/*
 * Reads and writes articles' bar codes in the annex table and builds the data set for the label
 * sheet. barcodeOwner finds which article holds a code. assignBarcode first checks the typed
 * values, then repeats that lookup under the Art_anx write lock and inside a transaction before
 * its UPDATE. articleLabels and labelProblems pass the same requests through readLabelArticle.
 * That routine joins Article with Art_anx and uses the article code in Code 128 where no bar code
 * is stored, so the problems listed match the labels that would print.
 */
#include "datalayer/articles/Labels.h"

#include "datalayer/articles/Catalogue.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/report/Barcode.h"
#include "platform/report/DataSource.h"

namespace tdv::data {

namespace {

// The symbology a label prints in: the stored one, Code 128 for an article
// whose type is empty or unknown.
report::Symbology labelSymbology(const QString &typeName)
{
    report::Symbology s = report::Symbology::Code128;
    report::symbologyFromName(typeName.trimmed(), &s);
    return s;
}

struct LabelArticle {
    QString code, name, reference, barcode, type;
    QVariant puHt, puTtc;
};

// Answers false only when no Article row has the code. The LEFT JOIN still reads an article
// without an annex row; its null bar code then reads as empty and falls back to the article code.
bool readLabelArticle(db::Database &company, const QString &codeArticle, LabelArticle *out)
{
    const auto rows = company.rows(
        QStringLiteral("SELECT A.Code_article, A.Nom_Article, A.Reference, X.Code_barre, X.CODE_BARRE_TYPE, "
                       "A.Type_Calcul, A.Pu_Vente_HT, A.PU_VENTE_TTC, A.Taux_Taxe "
                       "FROM Article A LEFT JOIN Art_anx X ON X.Code_article = A.Code_article "
                       "WHERE A.Code_article = ?"),
        {codeArticle});
    if (rows.empty())
        return false;
    const QVariantList &r = rows.front();
    out->code = r.at(0).toString();
    out->name = r.at(1).toString();
    out->reference = r.at(2).toString();
    out->barcode = r.at(3).toString().trimmed();
    out->type = r.at(4).toString().trimmed();
    if (out->barcode.isEmpty()) {
        out->barcode = out->code;
        out->type = report::symbologyName(report::Symbology::Code128);
    }
    // Pu_Vente_HT is passed on as stored, while PU_TTC comes from CatalogueArticlePrices, worked
    // out from the calculation type, both stored prices and the tax rate.
    const CataloguePrices prices =
        CatalogueArticlePrices(r.at(5).toInt(), r.at(6).toDouble(), r.at(7).toDouble(), r.at(8).toDouble());
    out->puHt = r.at(6);
    out->puTtc = prices.puTtc;
    return true;
}

} // namespace

QString barcodeOwner(db::Database &company, const QString &barcode, const QString &exceptArticle)
{
    const QString code = barcode.trimmed();
    if (code.isEmpty())
        return {};
    // Rows come in Num_Ligne order and the first whose article is not exceptArticle wins: with
    // holders AR0001 then AR0002 and exceptArticle "ar0001", the answer is AR0002.
    for (const QVariantList &r : company.rows(
             QStringLiteral("SELECT Code_article FROM Art_anx WHERE Code_barre = ? ORDER BY Num_Ligne"),
             {code})) {
        const QString owner = r.at(0).toString();
        if (exceptArticle.isEmpty() || owner.compare(exceptArticle, Qt::CaseInsensitive) != 0)
            return owner;
    }
    return {};
}

BarcodeAssignment assignBarcode(db::Database &company, const QString &codeArticle, const QString &barcode,
                                const QString &typeName)
{
    BarcodeAssignment out;
    const QString code = barcode.trimmed();
    if (code.isEmpty()) {
        out.outcome = BarcodeAssignment::Empty;
        return out;
    }
    // The length is taken after trimming, so blanks around a 20-character code do not cause a
    // refusal.
    if (code.size() > MaxBarcodeLength) {
        out.outcome = BarcodeAssignment::TooLong;
        return out;
    }
    if (typeName.trimmed().isEmpty()) {
        out.outcome = BarcodeAssignment::NoType;
        return out;
    }
    db::TableLocks locks(company, {QStringLiteral("Art_anx")});
    db::Transaction tx(company);
    // Checked under the lock: two workstations scanning the same code at
    // once cannot both take it.
    out.otherArticle = barcodeOwner(company, code, codeArticle);
    if (!out.otherArticle.isEmpty()) {
        out.outcome = BarcodeAssignment::UsedBy;
        return out;
    }
    const int changed = company.exec(
        QStringLiteral("UPDATE Art_anx SET Code_barre = ?, CODE_BARRE_TYPE = ? WHERE Code_article = ?"),
        {code, typeName.trimmed(), codeArticle});
    // No row updated means the article has no annex row; returning here leaves the transaction
    // uncommitted.
    if (changed == 0) {
        out.outcome = BarcodeAssignment::NoArticle;
        return out;
    }
    tx.commit();
    return out;
}

std::unique_ptr<report::MemoryDataSource> articleLabels(db::Database &company,
                                                        const QList<LabelRequest> &requests)
{
    auto source = std::make_unique<report::MemoryDataSource>(
        QStringLiteral("Etiquette"),
        QStringList{QStringLiteral("Code_article"), QStringLiteral("Nom_Article"),
                    QStringLiteral("Reference"), QStringLiteral("Code_barre"),
                    QStringLiteral("CODE_BARRE_TYPE"), QStringLiteral("Pu_Vente_HT"),
                    QStringLiteral("PU_TTC")});
    for (const LabelRequest &request : requests) {
        LabelArticle a;
        // Requests of fewer than one row are dropped before any read, as are codes with no Article
        // row.
        if (request.rows < 1 || !readLabelArticle(company, request.codeArticle, &a))
            continue;
        // One record per row of labels: a request for 8 rows adds 8 identical records, in the
        // order the requests came.
        for (int i = 0; i < request.rows; ++i)
            source->addRow({a.code, a.name, a.reference, a.barcode, a.type, a.puHt, a.puTtc});
    }
    return source;
}

QStringList labelProblems(db::Database &company, const QList<LabelRequest> &requests)
{
    QStringList out;
    for (const LabelRequest &request : requests) {
        LabelArticle a;
        if (request.rows < 1 || !readLabelArticle(company, request.codeArticle, &a))
            continue;
        // Checked in the symbology stored for the article, or in Code 128 for the code fallback,
        // just as the sheet would draw it.
        const QString why = report::barcodeProblem(labelSymbology(a.type), a.barcode);
        if (!why.isEmpty())
            out << a.code + QStringLiteral(" : ") + why;
    }
    return out;
}

} // namespace tdv::data
