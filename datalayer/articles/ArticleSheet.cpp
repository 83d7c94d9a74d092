/*
 * Fills the three data sets the article sheet template reads: the article joined with its annex,
 * unit, brand and family, the supplier's name, and a view of the current global parameter record.
 * The in-memory sets are built from a field list and a column list kept in the same order, so
 * field i of the source takes column i of the SELECT row. Each function returns a set with its
 * fields even when nothing is found, so the template still finds every name.
 */
#include "datalayer/articles/ArticleSheet.h"

#include "platform/db/Database.h"
#include "platform/report/DataSetSource.h"
#include "platform/report/DataSource.h"

namespace tdv::data {

namespace {

// Read from the Article table under their own names; their order is the order of the row handed to
// the source.
const char *const kArticleFields[] = {
    "Num_Ligne",      "Code_article",  "Code_famille",     "Code_UM",
    "Nom_Article",    "Pu_achat_HT",   "Pu_Vente_HT",      "PU_VENTE_TTC",
    "Marge",          "Stock_Min",     "Stock_Max",        "code_taxe",
    "Type_Calcul",    "STOCK_GERE",    "Stock_Initial",    "Code_Cond",
    "Reference",      "Stock_actuel",  "BLOQUE",           "QTE_COLIS",
    "POID_BRUT",      "POID_NET",      "Code_depot",       "PAMP",
    "Raz_stock",      "Ecart",         "Theorique",        "Valid_raz_stock",
    "En_Cde_Four",    "En_Cde_Client", "Date_fabrication", "Date_peremption",
    "Nb_Jour_Alerte", "Date_Alerte",   "Compose",          "Valider",
    "Element",        "Taux_Taxe",     "Enable_Tarif",     "Code_Marque",
    "IsMin",          "IsMax",         "Code_Four",        "montant_tva",
};
// Read from Art_anx; through the left join they are NULL for an article without annex row.
const char *const kAnnexFields[] = {"DUREE_GARANTIE",    "CODE_BARRE_TYPE", "QTE_ARTICLE_FOUR", "photo",
                                    "Code_article_four", "Code_barre",      "Publier_web"};

} // namespace

std::unique_ptr<report::MemoryDataSource> articleSheetArticle(db::Database &company,
                                                              const QString &codeArticle)
{
    QStringList fields, columns;
    for (const char *f : kArticleFields) {
        fields << QString::fromLatin1(f);
        columns << QStringLiteral("A.") + QString::fromLatin1(f);
    }
    for (const char *f : kAnnexFields) {
        fields << QString::fromLatin1(f);
        columns << QStringLiteral("X.") + QString::fromLatin1(f);
    }
    fields << QStringLiteral("Unite_Mesure") << QStringLiteral("Nom_Marque")
           << QStringLiteral("libelle_famille");
    // The three joined values take the names listed just above, position by position: F.Libelle
    // becomes libelle_famille.
    columns << QStringLiteral("U.Unite_Mesure") << QStringLiteral("M.Nom_Marque")
            << QStringLiteral("F.Libelle");
    auto source = std::make_unique<report::MemoryDataSource>(QStringLiteral("Article"), fields);
    const auto rows = company.rows(QStringLiteral("SELECT %1 FROM Article A "
                                                  "LEFT JOIN Art_anx X ON X.Code_article = A.Code_article "
                                                  "LEFT JOIN Unite_Mesure U ON U.Code_UM = A.Code_UM "
                                                  "LEFT JOIN Marque M ON M.Code_Marque = A.Code_Marque "
                                                  "LEFT JOIN Famille F ON F.Code_famille = A.Code_famille "
                                                  "WHERE A.Code_article = ?")
                                       .arg(columns.join(QStringLiteral(", "))),
                                   {codeArticle});
    // Only the first row is kept; an unknown code leaves the source with its fields and no record.
    if (!rows.empty())
        source->addRow(rows.front());
    return source;
}

std::unique_ptr<report::MemoryDataSource> articleSheetSupplier(db::Database &company, const QString &codeFour)
{
    auto source = std::make_unique<report::MemoryDataSource>(QStringLiteral("Fournisseur"),
                                                             QStringList{QStringLiteral("nom")});
    // A blank code returns the empty source without a query; the code is trimmed before the
    // look-up, so " F0001 " finds F0001.
    if (codeFour.trimmed().isEmpty())
        return source;
    const auto rows =
        company.rows(QStringLiteral("SELECT nom FROM four WHERE code_four = ?"), {codeFour.trimmed()});
    if (!rows.empty())
        source->addRow(rows.front());
    return source;
}

std::unique_ptr<report::DataSetSource> globalParametersSource(db::DataSet &configApp)
{
    // CurrentRecord exposes only the record configApp stands on.
    auto globals = std::make_unique<report::DataSetSource>(QStringLiteral("ParametreGlobaux"), &configApp,
                                                           report::DataSetSource::Range::CurrentRecord);
    // The second argument is the name the template sees, so Email_exp prints as "Email
    // expediteur"; the six mail fields below keep their own names.
    globals->addField(QStringLiteral("Email_exp"), QStringLiteral("Email expediteur"));
    for (const char *f :
         {"Adress_hote_smtp", "Username", "Port_Smtp", "TimeOut", "Port_Pop", "Adress_Hote_Pop"})
        globals->addField(QString::fromLatin1(f));
    globals->addField(QStringLiteral("currency_name"), QStringLiteral("Nom de la monnaie"));
    globals->addField(QStringLiteral("currency_symbole"), QStringLiteral("Symbole de la monnaie"));
    globals->addField(QStringLiteral("DECIMAL_QUANTITY"), QStringLiteral("Décimale_quantité"));
    globals->addField(QStringLiteral("DECIMAL_CURRENCY"), QStringLiteral("Décimale_monétaire"));
    globals->addField(QStringLiteral("SUB_CURRENCY_NAME"), QStringLiteral("Subdivision_monétaire"));
    return globals;
}

} // namespace tdv::data
