/*
 * Builds the article catalogue's report source. One query joins each article to its annex, brand,
 * unit, packaging and family rows, can be narrowed to one family, and is ordered by family, then
 * code. Each row's tax amount and price including tax come from CatalogueArticlePrices and are
 * appended after the selected columns, so row positions must follow the field list. Photos are
 * left out of the query, and the source reads them one at a time as the report asks. The returned
 * source keeps a reference to the company database, which must outlive it.
 */
#include "datalayer/articles/Catalogue.h"

#include "platform/db/Database.h"
#include "platform/report/DataSource.h"

#include <cmath>

namespace {

// Four decimals, halves to the even neighbour; the product is first cleaned
// of the binary noise a decimal value carries (84.03365 stays a half).
double round4Even(double v)
{
    // Example: 84.03365 × 10000 can come out as 840336.49999…; cleaning to six decimals makes it
    // 840336.5, which nearbyint takes to the even 840336, giving 84.0336. The even rule comes from
    // nearbyint under the default rounding mode.
    const double scaled = std::round(v * 10000.0 * 1e6) / 1e6;
    return std::nearbyint(scaled) / 10000.0;
}

// The catalogue's rows without their photos: a photo is read when its
// record is the current one and only the last one read is kept, so that a
// catalogue of many illustrated articles never holds all their pictures.
class CatalogueSource : public tdv::report::MemoryDataSource {
public:
    CatalogueSource(tdv::db::Database &company, const QStringList &fields)
        : MemoryDataSource(QStringLiteral("Article"), fields), company_(company),
          photoField_(int(fields.indexOf(QStringLiteral("photo")))),
          annexField_(int(fields.indexOf(QStringLiteral("Code_article_1"))))
    {
    }

    QVariant value(int field) const override
    {
        if (field != photoField_ || eof())
            return MemoryDataSource::value(field);
        // The annex code comes from the LEFT JOIN, so it is null when the article has no Art_anx
        // row. The photo is then empty, with no query.
        const QVariant annex = MemoryDataSource::value(annexField_);
        if (annex.isNull() || !annex.isValid())
            return {};
        const QString code = annex.toString();
        // Only the first read since first(), or a change of annex code, queries Art_anx. Reading
        // the field again on the same record reuses the cached picture.
        if (!photoRead_ || code != photoCode_) {
            photo_ =
                company_.scalar(QStringLiteral("SELECT photo FROM Art_anx WHERE Code_article = ?"), {code});
            photoCode_ = code;
            photoRead_ = true;
        }
        return photo_;
    }

    void first() override
    {
        // Restarting the report forgets the cache, so a rerun reads the picture again.
        photoRead_ = false;
        MemoryDataSource::first();
    }
    void endReport() override
    {
        // The last picture is not kept past the preparation.
        photo_ = QVariant();
        photoRead_ = false;
    }

private:
    tdv::db::Database &company_;
    int photoField_, annexField_;
    mutable bool photoRead_ = false;
    mutable QString photoCode_;
    mutable QVariant photo_;
};

} // namespace

CataloguePrices CatalogueArticlePrices(int typeCalcul, double puVenteHt, double puVenteTtc, double tauxTaxe)
{
    CataloguePrices p;
    // Types 1 and 2 start from the price before tax, without rounding: 100 at 20 % gives a tax of
    // 20 and 120 including tax. Type 3 starts from the stored price including tax. Any other type
    // leaves both values as CataloguePrices initialises them.
    if (typeCalcul == 1 || typeCalcul == 2) {
        const double tax = tauxTaxe / 100.0 * puVenteHt;
        p.montantTaxe = tax;
        p.puTtc = puVenteHt + tax;
    } else if (typeCalcul == 3) {
        // Each step is rounded to four decimals: 10 including tax at 5.5 % gives a rate of 0.055,
        // and 10 / 1.055 = 9.47867… rounds to 9.4787, so the tax is 0.5213.
        const double rate = round4Even(tauxTaxe / 100.0);
        const double withoutTax = round4Even(puVenteTtc / (1.0 + rate));
        p.montantTaxe = round4Even(puVenteTtc - withoutTax);
        p.puTtc = puVenteTtc;
    }
    return p;
}

std::unique_ptr<tdv::report::MemoryDataSource> CatalogueArticles(tdv::db::Database &company, bool familyOnly,
                                                                 const QString &family)
{
    const QStringList fields{QStringLiteral("Code_article"),   QStringLiteral("Code_famille"),
                             QStringLiteral("Nom_Article"),    QStringLiteral("Pu_achat_HT"),
                             QStringLiteral("Pu_Vente_HT"),    QStringLiteral("type_calcul"),
                             QStringLiteral("Reference"),      QStringLiteral("BLOQUE"),
                             QStringLiteral("QTE_COLIS"),      QStringLiteral("POID_BRUT"),
                             QStringLiteral("POID_NET"),       QStringLiteral("Taux_Taxe"),
                             QStringLiteral("Code_article_1"), QStringLiteral("Code_barre"),
                             QStringLiteral("DUREE_GARANTIE"), QStringLiteral("CODE_BARRE_TYPE"),
                             QStringLiteral("photo"),          QStringLiteral("NOM_MARQUE"),
                             QStringLiteral("Unite_Mesure"),   QStringLiteral("Conditionnement"),
                             QStringLiteral("LibelleFamille"), QStringLiteral("MONTANT_TVA"),
                             QStringLiteral("PU_TTC")};
    auto source = std::make_unique<CatalogueSource>(company, fields);
    // The bar-code type came with a later version of the table: an older
    // folder without it shows none.
    const QString barcodeType =
        company.fieldExists(QStringLiteral("Art_anx"), QStringLiteral("CODE_BARRE_TYPE"))
            ? QStringLiteral("X.CODE_BARRE_TYPE")
            : QStringLiteral("NULL");
    // The selected columns match the field list position for position. The NULL fills the photo
    // column, which CatalogueSource reads on demand. PU_VENTE_TTC is selected last only so that it
    // can be taken off below.
    QString sql = QStringLiteral("SELECT A.Code_article, A.Code_famille, A.Nom_Article, A.Pu_achat_HT, "
                                 "A.Pu_Vente_HT, A.Type_Calcul, "
                                 "A.Reference, A.BLOQUE, A.QTE_COLIS, A.POID_BRUT, A.POID_NET, A.Taux_Taxe, "
                                 "X.Code_article, X.Code_barre, X.duree_garantie, %1, NULL, M.NOM_MARQUE, "
                                 "U.Unite_Mesure, C.Conditionnement, F.Libelle, A.PU_VENTE_TTC "
                                 "FROM Article A "
                                 "LEFT JOIN Art_anx X ON X.Code_article = A.Code_article "
                                 "LEFT JOIN Marque M ON M.Code_Marque = A.Code_Marque "
                                 "LEFT JOIN Unite_Mesure U ON U.Code_UM = A.Code_UM "
                                 "LEFT JOIN Conditionnement C ON C.Code_Cond = A.Code_Cond "
                                 "LEFT JOIN Famille F ON F.Code_famille = A.Code_famille ")
                      .arg(barcodeType);
    QVariantList params;
    if (familyOnly) {
        sql += QStringLiteral("WHERE A.Code_famille = ? ");
        params << family;
    }
    sql += QStringLiteral("ORDER BY A.Code_famille, A.Code_article");
    // Each row is a copy. takeLast removes the price including tax, and the two computed values
    // are appended, so the row ends on MONTANT_TVA and PU_TTC like the field list. Indices 4, 5
    // and 11 are Pu_Vente_HT, type_calcul and Taux_Taxe.
    for (QVariantList row : company.rows(sql, params)) {
        const QVariant ttc = row.takeLast();
        const CataloguePrices prices = CatalogueArticlePrices(row.at(5).toInt(), row.at(4).toDouble(),
                                                              ttc.toDouble(), row.at(11).toDouble());
        row << prices.montantTaxe << prices.puTtc;
        source->addRow(row);
    }
    return source;
}
