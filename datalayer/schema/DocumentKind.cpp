/*
 * Keeps one constant row per document kind and answers every question the data layer asks about
 * kinds by scanning those rows. Lookups go through the local find template and return a pointer
 * into the static array, which stays valid for the life of the program, or null when no row
 * matches. The list builders walk the rows in declaration order, so moving a row changes the order
 * of counters, article columns and client tables alike. kindClientCodeTables also reads the
 * company schema, so it needs that schema to be available when called.
 */
#include "datalayer/schema/DocumentKind.h"

#include "datalayer/schema/SchemaCatalog.h"

#include <QList>
#include <QStringList>

namespace tdv::data {

namespace {

using SD = StockDirection;

// clang-format off
// code, title,
//   header table, key, lines table, lines key, tax table, tax key, header field of the tax key, integer tax key,
//   counter name, counter code, stock, pending stage, quantity,
//   party table, party key, number, date, party field, lines' number,
//   report module, print type, module dataset, name dataset,
//   module lines dataset, article use (key, French)
constexpr DocumentKind kKinds[] = {
    {"FC", "Facture client",
     "Facture", "Num_Ligne", "facture_ligne", "id_fact", "facturecli_taxe", "fact_id", "Num_Ligne", true,
     "facture_client", "FC", SD::Out, "FACTURE", "qte_commande",
     "Client", "Code_client", "Num_Fact", "Date_fact", "Code_client", "",
     "facture", "FC", "Facture", "",
     "LigneFacture", "strstrUseFacture", "Factures clients"},
    {"AV", "Avoir client",
     "Avoir", "Num_Ligne", "Detail_avoir", "ID_AVOIR", "", "", "", false,
     "avoir_client", "AV", SD::In, "", "Qte_commande",
     "Client", "Code_client", "Num_Avoir", "Date_avoir", "Code_Client", "Num_Avoir",
     "avoir_client", "AC", "avoir", "",
     "detail_avoir", "strstrUseAvoir", "Avoirs clients"},
    {"BL", "Bon de livraison client",
     "Livraison", "Id_Livraison", "Detail_Livraison", "Id_Livraison", "", "", "", false,
     "livraison_client", "BL", SD::Out, "LIVRAISON", "qte_livree",
     "Client", "Code_client", "Num_Livraison", "Date_Livraison", "Code_Client", "Num_livraison",
     "livraison", "BL", "livraison", "",
     "detail_livraison", "strstrUseLivraison", "Livraisons clients"},
    {"PC", "Proforma client",
     "Proforma_Client", "Id_Proforma", "Detail_Proforma", "Id_Proforma", "proforma_taxe", "Id_Proforma", "Id_Proforma", false,
     "proforma_client", "PC", SD::None, "", "Qte_commande",
     "Client", "Code_client", "NUM_PROFORMA", "DATE_PROFORMA", "Code_client", "Num_Proforma",
     "proforma", "PC", "Proforma_client", "",
     "detail_proforma", "strstrUseProforma", "Factures pro forma"},
    // The down payment is numbered like a document but has no table of its own.
    {"AC", "Acompte client",
     "", "", "", "", "", "", "", false,
     "acompte_client", "AC", SD::None, "", "",
     "Client", "Code_client", "", "", "", "",
     "", "", "", "",
     "", "", ""},
    {"CF", "Commande fournisseur",
     "Commande_Four", "Id_Commande", "Detail_Cde_Four", "Id_Commande", "", "", "", false,
     "commande_fournisseur", "CF", SD::In, "COMMANDE", "qte_commande",
     "Four", "Code_four", "Num_Commande", "Date_Commande", "Code_Four", "Num_commande",
     "bc_four", "BC", "CommandeFour", "",
     "Detail_Cde_Four", "strstrUseCdeFour", "Commandes fournisseurs"},
    {"BP", "Bon de caisse",
     "BP", "Code_bon_pour", "", "", "", "", "", false,
     "bon_caisse", "BP", SD::None, "", "",
     "Client", "Code_client", "Code_bon_pour", "Date_BP", "Code_client", "",
     "comptoir", "BP", "Bon_Pour", "Commande",
     "", "", ""},
    {"BR", "Bon de réception",
     "Reception", "Id_Reception", "Detail_Reception", "Id_Reception", "", "", "", false,
     "reception", "BR", SD::In, "LIVRAISON", "qte_recu",
     "Four", "Code_four", "Code_Reception", "Date_Reception", "Code_Four", "code_reception",
     "bon_reception", "BR", "reception", "",
     "detail_reception", "strstrUseReception", "Réceptions fournisseurs"},
    {"CC", "Commande client",
     "Commande_Client", "Num_Commande", "Detail_Commande", "Num_commande", "commandecli_taxe", "commande_id", "COMMANDE_ID", true,
     "commande_client", "CC", SD::Out, "COMMANDE", "qte_commande",
     "Client", "Code_client", "Num_Commande", "Date_Commande", "Code_client", "",
     "commande", "CC", "Commande", "",
     "detail_commande", "strstrUseCommande", "Commandes clients"},
    {"FF", "Facture fournisseur",
     "Facture_Achat", "Id_Facture", "facture_ligne_achat", "Id_Facture", "facturefour_taxe", "id_facture", "Id_Facture", false,
     "", "", SD::In, "FACTURE", "qte_commande",
     "Four", "Code_four", "Num_Fact", "Date_fact", "Code_four", "",
     "facture_achat", "FF", "facture_achat", "",
     "LigneFactureAchat", "strstrUseFactureAchat", "Factures fournisseurs"},
    // Its lines are not numbered by the data module: no rule of the module
    // edits them yet.
    {"AF", "Avoir fournisseur",
     "Avoir_Four", "NUM_LIGNE", "Detail_avoir_four", "ID_AVOIR", "", "", "", false,
     "", "", SD::Out, "", "Qte_commande",
     "Four", "Code_four", "Num_Avoir", "Date_avoir", "Code_Four", "Num_Avoir",
     "", "", "AvoirFour", "",
     "", "strstrUseAvoirFour", "Avoirs fournisseurs"},
    {"BE", "Bon d'entrée",
     "Entree_Stock", "Id_EntreeStock", "Detail_Entree_Stock", "Id_EntreeStock", "", "", "", false,
     "", "", SD::In, "", "Qte_entree",
     "", "", "Num_BE", "Date_BE", "", "",
     "bon_entree", "", "EntreeStock", "",
     "Detail_Entree_Stock", "strstrUseEntreeStock", "Entrées en stock"},
    {"BS", "Bon de sortie",
     "Sortie_Stock", "Id_SortieStock", "Detail_Sortie_Stock", "Id_SortieStock", "", "", "", false,
     "", "", SD::Out, "", "Qte_Sortie",
     "", "", "Num_BS", "Date_BS", "", "Num_BS",
     "bon_sortie", "", "SortieStock", "",
     "Detail_Sortie_Stock", "strstrUseSortieStock", "Sorties de stock"},
    // A production order has no lines of its own: its bill of materials is
    // the composed article's; its stock moves when it is validated.
    {"OP", "Ordre de production",
     "Production", "Num_Ligne", "", "", "", "", "", false,
     "", "", SD::None, "", "",
     "", "", "No_Ordre", "Date_Ordre", "", "",
     "", "", "production", "",
     "", "", ""},
};
// clang-format on

template <typename Pred> const DocumentKind *find(Pred pred)
{
    // Linear scan in array order where the first match wins, so a code repeated in a later row
    // could never be found.
    for (const DocumentKind &k : kKinds)
        if (pred(k))
            return &k;
    return nullptr;
}

} // namespace

// Maps the row's stock direction to the movement letter. For example, FC (Out) gives "S", BR (In)
// gives "E", and PC or OP (None) give an empty string.
QString DocumentKind::typeMvt() const
{
    switch (stock) {
    case StockDirection::In:
        return QStringLiteral("E");
    case StockDirection::Out:
        return QStringLiteral("S");
    case StockDirection::None:
        break;
    }
    return {};
}

// Empty table names are skipped, so the list holds one to three names. FC gives Facture,
// facture_ligne and facturecli_taxe; AV gives only Avoir and Detail_avoir; AC, which has no
// tables, gives an empty list.
QStringList DocumentKind::ownTables() const
{
    QStringList tables;
    for (const char *t : {headerTable, linesTable, taxTable})
        if (*t)
            tables << QString::fromLatin1(t);
    return tables;
}

// A view over the static array itself, with no copy, in declaration order.
std::span<const DocumentKind> documentKinds()
{
    return kKinds;
}

const DocumentKind *documentKind(QStringView code)
{
    // The comparison is exact and case-sensitive, so "fc" finds nothing.
    return find([&](const DocumentKind &k) { return code == QLatin1String(k.code); });
}

// Needs both a stage word and a stock direction. FC (FACTURE, Out) and FF (FACTURE, In) are
// returned, AV has no stage, and PC has a stage-less None direction, so both give null.
const DocumentKind *pendingStockKind(QStringView code)
{
    const DocumentKind *k = documentKind(code);
    return k && k->queuesPendingStock() ? k : nullptr;
}

// Only the kinds with a tax table pass: FC, PC, CC and FF.
const DocumentKind *taxKind(QStringView code)
{
    const DocumentKind *k = documentKind(code);
    return k && k->hasTaxes() ? k : nullptr;
}

// Without this guard an empty type would match the first row with an empty printType, the down
// payment AC, instead of giving null.
const DocumentKind *printKind(QStringView printType)
{
    if (printType.isEmpty())
        return nullptr;
    // Matches the print type, not the kind code. "AC" therefore returns the client credit note AV,
    // whose piece type is "AC", and not the down-payment row coded "AC".
    return find([&](const DocumentKind &k) { return printType == QLatin1String(k.printType); });
}

// Only rows with a counter code count: FC, AV, BL, PC, AC, CF, BP, BR and CC, nine rows in array
// order. FF, AF, BE, BS and OP are numbered otherwise and are left out.
QList<DocumentCounter> documentCounters()
{
    QList<DocumentCounter> counters;
    for (const DocumentKind &k : kKinds)
        if (k.hasCounter())
            counters.append({QString::fromLatin1(k.counterName), QString::fromLatin1(k.counterCode)});
    return counters;
}

// Every kind with a lines table gives one column, always named "Code_article". That is eleven
// kinds; AC, BP and OP have no lines and are left out.
QList<CodeColumn> kindArticleColumns()
{
    QList<CodeColumn> columns;
    for (const DocumentKind &k : kKinds)
        if (k.hasLines())
            columns.append({QString::fromLatin1(k.linesTable), QStringLiteral("Code_article")});
    return columns;
}

// Sales kinds are those whose party table is Client. AC has no header table and is skipped, and BP
// has a header but no lines. A lines table is listed only when the company schema defines it and
// that definition has the kind's partyKey field; a table missing from the schema is simply left
// out rather than raising an error.
KindCodeTables kindClientCodeTables()
{
    KindCodeTables tables;
    const tdv::db::SchemaSet &schema = companySchema();
    for (const DocumentKind &k : kKinds) {
        if (!k.isSales() || !*k.headerTable)
            continue;
        tables.headers << QString::fromLatin1(k.headerTable);
        const tdv::db::TableDef *def =
            k.hasLines() ? schema.table(QString::fromLatin1(k.linesTable)) : nullptr;
        if (def && def->field(QString::fromLatin1(k.partyKey)))
            tables.lines << QString::fromLatin1(k.linesTable);
    }
    return tables;
}

} // namespace tdv::data
