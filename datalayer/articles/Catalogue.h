#pragma once
// The printed article catalogue: the "Article" data the catalogue template
// walks (all articles, or one family's), with the two calculated prices.
//
//   auto articles = CatalogueArticles(company, family);   // family empty: all
//   engine.addDataSource(articles.get());                 // name "Article"

#include <QString>
#include <QVariant>
#include <memory>

namespace tdv::db {
class Database;
}
namespace tdv::report {
class MemoryDataSource;
}

struct CataloguePrices {
    QVariant montantTaxe; // MONTANT_TVA: the tax in the sale price; null when the kind is unknown
    QVariant puTtc;       // PU_TTC: the sale price with tax
};
// By price kind: 1 and 2 keep the price without tax, 3 the price with tax
// (the rate / 100 and the price without tax are each rounded to four
// decimals, halves to even). Other kinds give two nulls.
CataloguePrices CatalogueArticlePrices(int typeCalcul, double puVenteHt, double puVenteTtc, double tauxTaxe);

// The rows ordered by family; `familyOnly` true restricts to `family` (an
// empty family then gives an empty catalogue). Fields as the template sees
// them: the article's own columns (without PU_VENTE_TTC and montant_tva),
// Code_barre, DUREE_GARANTIE, CODE_BARRE_TYPE, photo, NOM_MARQUE,
// Unite_Mesure, Conditionnement, LibelleFamille, MONTANT_TVA and PU_TTC.
// The photo is read from `company` when its record is the current one (only
// the current record's picture is held): the source must not outlive it.
std::unique_ptr<tdv::report::MemoryDataSource> CatalogueArticles(tdv::db::Database &company, bool familyOnly,
                                                                 const QString &family);
