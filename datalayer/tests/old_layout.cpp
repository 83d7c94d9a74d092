/*
 * Builds a company database and a common config table laid out as an older release would have left
 * them, then fills the company database with a fixed set of rows. For each table of the current
 * company schema, oldLayoutOf derives a reduced definition. It drops the fields on that table's
 * missing list and applies the kOldTypes overrides. It leaves out indexes that touch a dropped
 * field or are named in kMissingIndexes, and it gives Art_anx and Art_Four their own columns.
 * makeOldLayoutFolder creates those tables, deletes the tables the old layout lacks, and inserts
 * the rows under one transaction. makeOldLayoutCommon rebuilds config_db without the fields of
 * oldLayoutMissingConfigFields.
 */
#include "old_layout.h"

#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"

#include <QDate>

using namespace tdv::db;

namespace tdv::test {

namespace {

// Splits a space-separated Latin-1 literal into names, skipping empty pieces, so "a  b" gives
// {"a", "b"} and a doubled space never yields an empty name.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Linear, case-insensitive membership test, so "code_depot" on a list matches a schema field
// spelled "CODE_DEPOT". An empty list matches nothing.
bool listed(const QStringList &names, const QString &name)
{
    for (const QString &n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Older field types, by table and field.
struct OldType {
    const char *table;
    const char *field;
    FieldType type;
    // Copied onto FieldDef::size; the two Alpha entries (the E_MAIL fields) use 48.
    int size;
};
// Applied after the missing fields are dropped, so an entry that names a dropped field matches
// nothing and has no effect.
const OldType kOldTypes[] = {
    {"Commande_Client", "COMMANDE_ID", FieldType::AutoInc, 0},
    {"Facture", "Num_Ligne", FieldType::AutoInc, 0},
    {"Avoir", "Num_Ligne", FieldType::AutoInc, 0},
    {"Avoir_Four", "Num_Ligne", FieldType::AutoInc, 0},
    {"Detail_avoir", "Num_Ligne", FieldType::AutoInc, 0},
    {"Detail_avoir_four", "Num_Ligne", FieldType::AutoInc, 0},
    {"Detail_Cde_Four", "taux_tva", FieldType::Currency, 0},
    {"Client", "E_MAIL", FieldType::Alpha, 48},
    {"Four", "E_MAIL", FieldType::Alpha, 48},
};

// Indexes later releases added.
const char *const kMissingIndexes[][2] = {
    {"Facture", "DateFacture_desc"},
    {"Facture_Achat", "DateFacture_desc"},
    {"Detail_avoir", "IdAvoir"},
};

// The copy keeps the definition's name and other properties; only its fields and indexes are
// rebuilt. `missing` is this table's list from oldLayoutMissingFields, and it is empty for a table
// absent from that map, so every current field stays.
TableDef oldLayoutOf(const TableDef &def, const QStringList &missing)
{
    TableDef old = def;
    old.added.clear();
    old.fields.clear();
    // Fields come from def.currentFields(), not def.fields; a field survives unless its name is on
    // `missing`.
    for (const FieldDef &f : def.currentFields())
        if (!listed(missing, f.name))
            old.fields << f;
    // Every kept field is compared with every override whose table matches this definition,
    // ignoring case; for example, Client.E_MAIL becomes Alpha 48.
    for (FieldDef &f : old.fields)
        for (const OldType &o : kOldTypes)
            if (def.name.compare(QLatin1String(o.table), Qt::CaseInsensitive) == 0 &&
                f.name.compare(QLatin1String(o.field), Qt::CaseInsensitive) == 0) {
                f.type = o.type;
                f.size = o.size;
            }
    old.indexes.clear();
    // An index is kept only if none of its fields was dropped and it is not listed by name for
    // this table in kMissingIndexes. Facture's DateFacture_desc index is therefore left out
    // whatever its fields are.
    for (const IndexDef &i : def.indexes) {
        bool keep = true;
        // `keep &&` carries a false forward, so one dropped field is enough to discard the index.
        for (const QString &f : i.fields)
            keep = keep && !listed(missing, f);
        for (const auto &m : kMissingIndexes)
            if (def.name.compare(QLatin1String(m[0]), Qt::CaseInsensitive) == 0 &&
                i.name.compare(QLatin1String(m[1]), Qt::CaseInsensitive) == 0)
                keep = false;
        if (keep)
            old.indexes << i;
    }
    if (def.name.compare(QLatin1String("Art_anx"), Qt::CaseInsensitive) == 0) {
        old.fields << FieldDef{QStringLiteral("NOM_ARTICLE_ARABE"), FieldType::Alpha, 80}
                   << FieldDef{QStringLiteral("UM_ARABE"), FieldType::Alpha, 15};
    }
    // Art_Four's fields are replaced outright, which discards what the missing list and kOldTypes
    // produced above. The table keys articles by the text code_article, and its only index becomes
    // a primary key on Num_Ligne.
    if (def.name.compare(QLatin1String("Art_Four"), Qt::CaseInsensitive) == 0) {
        old.fields = {{QStringLiteral("Num_Ligne"), FieldType::Long, 0},
                      {QStringLiteral("code_article"), FieldType::Alpha, 25},
                      {QStringLiteral("code_four"), FieldType::Alpha, 8},
                      {QStringLiteral("REF_ART_FOUR"), FieldType::Alpha, 25},
                      {QStringLiteral("QTE_CDE"), FieldType::Number, 0},
                      {QStringLiteral("Pu_achat_HT"), FieldType::Currency, 0},
                      {QStringLiteral("TAUX_REMISE"), FieldType::Number, 0}};
        IndexDef primary;
        primary.primary = true;
        primary.fields = {QStringLiteral("Num_Ligne")};
        old.indexes = {primary};
    }
    return old;
}

// Inserts the fixture rows with positional parameters. It runs inside makeOldLayoutFolder's
// transaction after every table exists, so each column list must match the old layout; Art_Four's
// code_article, for instance, exists only in the replaced layout.
void insertRows(Database &db)
{
    // Shared date of most documents. The Reception rows use their own dates, 2024-12-30 and
    // 2025-02-01, on either side of the fiscal year start set just below.
    const QDate day(2025, 3, 14);
    // Each call sends a Latin-1 statement together with its bound values to db.exec.
    auto x = [&](const char *sql, const QVariantList &params) { db.exec(QString::fromLatin1(sql), params); };

    // The fiscal year runs from 2025-01-01 to 2025-12-31.
    x("INSERT INTO Parametre (Denomination, Debut_exercice, Fin_exercice) VALUES (?, ?, ?)",
      {QStringLiteral("Ancienne Sarl"), QDate(2025, 1, 1), QDate(2025, 12, 31)});
    x("INSERT INTO Codification (numero, Code_reg_client, Code_reg_four, Code_Depot) VALUES (?, ?, ?, ?)",
      {1, QStringLiteral("RC"), QStringLiteral("RF"), QStringLiteral("DP")});

    // Theorique, En_Cde_Client and En_Cde_Four are the literals 99, 7 and 7 for every article,
    // whatever the pending rows inserted below hold.
    const char *articles =
        "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Stock_actuel, Pu_achat_HT, "
        "Theorique, En_Cde_Client, En_Cde_Four) VALUES (?, ?, ?, ?, ?, 99, 7, 7)";
    x(articles, {1, QStringLiteral("A001"), QStringLiteral("Vis"), 10.0, 12.5});
    // The code is stored in lower case, while Art_Four names it "A002"; matching the two needs a
    // case-insensitive comparison.
    x(articles, {2, QStringLiteral("a002"), QStringLiteral("Ecrou"), 2.0, 8.0});
    // QVariant() binds NULL, so this article has no stock recorded.
    x(articles, {3, QStringLiteral("A003"), QStringLiteral("Rondelle"), QVariant(), 3.0});
    const char *pending =
        "INSERT INTO encours_stock (encours_id, article_id, type_mvt, quantite) VALUES (?, ?, ?, ?)";
    // Article 2 gets two outgoing "S" rows totalling 5 and one incoming "E" row of 10.
    x(pending, {1, 2, QStringLiteral("S"), 4.0});
    x(pending, {2, 2, QStringLiteral("S"), 1.0});
    x(pending, {3, 2, QStringLiteral("E"), 10.0});

    const char *supplierArticles =
        "INSERT INTO Art_Four (Num_Ligne, code_article, code_four, REF_ART_FOUR, QTE_CDE, "
        "Pu_achat_HT, TAUX_REMISE) VALUES (?, ?, ?, ?, ?, ?, ?)";
    x(supplierArticles,
      {1, QStringLiteral("A001"), QStringLiteral("F001"), QStringLiteral("REF-1"), 5.0, 11.0, 0.0});
    x(supplierArticles,
      {2, QStringLiteral("A002"), QStringLiteral("F002"), QStringLiteral("REF-2"), 6.0, 7.5, 5.0});
    // "ZZZ" names no Article row, so this supplier line has no article to attach to.
    x(supplierArticles,
      {3, QStringLiteral("ZZZ"), QStringLiteral("F003"), QStringLiteral("REF-3"), 1.0, 1.0, 0.0});

    // Non-Latin text goes into the two columns that only the old Art_anx layout adds.
    x("INSERT INTO Art_anx (Num_Ligne, Code_article, NOM_ARTICLE_ARABE, UM_ARABE) VALUES (?, ?, ?, ?)",
      {1, QStringLiteral("A001"), QStringLiteral("برغي"), QStringLiteral("قطعة")});

    const char *clientPayments = "INSERT INTO Reglement_Client (Num_Ligne, Num_Reg, Date_Reg, Montant_Reg) "
                                 "VALUES (?, ?, ?, ?)";
    // As text "R12" sorts before "R7", although 12 is greater than 7 as a number.
    x(clientPayments, {1, QStringLiteral("R12"), day, 100.0});
    x(clientPayments, {2, QStringLiteral("R7"), day, 50.0});
    x("INSERT INTO Reglement_Four (Num_Ligne, Num_Reg, Date_Reg, Montant_Reg) VALUES (?, ?, ?, ?)",
      {1, QStringLiteral("F7"), day, 75.0});

    const char *families = "INSERT INTO Famille (Code_famille, Libelle) VALUES (?, ?)";
    x(families, {QStringLiteral("FA01"), QStringLiteral("Quincaillerie")});
    x(families, {QStringLiteral("FA02"), QStringLiteral("Outillage")});

    // The address is OldRows::ClientEmail48, which fills the 48-character width that kOldTypes
    // gives Client.E_MAIL.
    x("INSERT INTO Client (Code_client, nom, E_MAIL) VALUES (?, ?, ?)",
      {QStringLiteral("CL0001"), QStringLiteral("Dupont"), QString::fromLatin1(OldRows::ClientEmail48)});
    x("INSERT INTO Four (Code_four, nom, E_MAIL) VALUES (?, ?, ?)",
      {QStringLiteral("FR0001"), QStringLiteral("Grossiste"),
       QStringLiteral("contact@grossiste-exemple-test.fr")});

    const char *invoices = "INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client, Total_ht) "
                           "VALUES (?, ?, ?, ?, ?)";
    // Num_Ligne is given explicitly even though the old layout types it AutoInc; the values 5 and
    // 9 leave gaps.
    x(invoices, {5, QStringLiteral("FA0005"), day, QStringLiteral("CL0001"), 120.0});
    x(invoices, {9, QStringLiteral("FA0009"), day, QStringLiteral("CL0001"), 80.0});
    // Id_Facture is an eight-digit text key that the purchase lines below repeat.
    x("INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Date_fact, Code_four, Total_ht) VALUES (?, ?, ?, ?, "
      "?)",
      {QStringLiteral("00000001"), QStringLiteral("FF0001"), day, QStringLiteral("FR0001"), 300.0});
    const char *purchaseLines =
        "INSERT INTO facture_ligne_achat (num_ligne, Id_Facture, Code_article, Pu, Taux_remise) "
        "VALUES (?, ?, ?, ?, ?)";
    x(purchaseLines, {1, QStringLiteral("00000001"), QStringLiteral("A001"), 100.0, 10.0});
    // QVariant() leaves this line's discount rate NULL.
    x(purchaseLines, {2, QStringLiteral("00000001"), QStringLiteral("a002"), 50.0, QVariant()});

    // COMMANDE_ID is given explicitly as 1 although the old layout makes it AutoInc.
    x("INSERT INTO Commande_Client (Num_Commande, Date_Commande, Code_client, COMMANDE_ID) VALUES (?, ?, ?, "
      "?)",
      {QStringLiteral("CD0001"), day, QStringLiteral("CL0001"), 1});
    // 19.0 goes into taux_tva, which the old layout types as Currency.
    x("INSERT INTO Detail_Cde_Four (num_ligne, Id_Commande, Code_article, Pu, taux_tva) VALUES (?, ?, ?, ?, "
      "?)",
      {1, QStringLiteral("00000001"), QStringLiteral("A001"), 10.0, 19.0});
    x("INSERT INTO Production (Num_Ligne, No_Ordre, Date_Ordre, Code_Article, Quantite) VALUES (?, ?, ?, ?, "
      "?)",
      {1, QStringLiteral("PR0001"), day, QStringLiteral("A001"), 4.0});
    const char *deliveries =
        "INSERT INTO Livraison (Id_Livraison, Num_Livraison, Date_Livraison, Code_Client) "
        "VALUES (?, ?, ?, ?)";
    x(deliveries, {QStringLiteral("00000001"), QStringLiteral("BL0001"), day, QStringLiteral("CL0001")});
    x(deliveries, {QStringLiteral("00000002"), QStringLiteral("BL0002"), day, QStringLiteral("CL0001")});
    const char *receptions =
        "INSERT INTO Reception (Id_Reception, Code_Reception, Date_Reception) VALUES (?, ?, ?)";
    x(receptions, {QStringLiteral("00000001"), QStringLiteral("BR0001"), QDate(2024, 12, 30)});
    x(receptions, {QStringLiteral("00000002"), QStringLiteral("BR0002"), QDate(2025, 2, 1)});
}

} // namespace

// Keyed by schema spelling. oldLayoutOf reads each table's list through QMap::value, so a table
// that is not in the map keeps all its fields.
QMap<QString, QStringList> oldLayoutMissingFields()
{
    return {
        {QStringLiteral("Production"), words("id_sortiestock pu_revient")},
        {QStringLiteral("Commande_Client"), words("com_id com_taux montant_autre_taxe")},
        {QStringLiteral("Detail_Cde_Four"), words("ref_article_four CODE_DEPOT")},
        {QStringLiteral("Parametre"),
         words("TYPEPU_CALCUL_PAMP CHECK_SPOOLER CHECK_ENCOURS_STOCK CHECK_ECHEANCE ALERT_JOUR_ECHEANCE "
               "ALLOW_DELETE_REGLEMENT MAX_ECHEANCE_ALLOWED DELAI_ECHEANCE ALLOW_INPUT_CODE "
               "CHECK_SEQUENTIAL_CODE "
               "VALIDATION_STOCK_ACHAT VALIDATION_STOCK_VENTE TYPE_VALIDATION_STOCK DEFAULT_CODE_BARRE "
               "COUNTRY_CODE_BARRE FOOTER_FACT FOOTER_LIV")},
        {QStringLiteral("encours_stock"), words("pu utilisateur code_depot nom_tiers nom_depot")},
        {QStringLiteral("Proforma_Client"),
         words("delai_livraison montant_autre_taxe frais_port tva_frais_port expedition_id")},
        {QStringLiteral("Facture"),
         words("mode_reglement montant_autre_taxe ecotaxe_ttc frais_port tva_frais_port "
               "expedition_id Bloque NUM_LIVRAISON DATE_LIVRAISON")},
        {QStringLiteral("Facture_Achat"),
         words("montant_autre_taxe autre_frais charge_ht charge_tva tva_autre_frais "
               "frais_port tva_frais_port expedition_id Date_Reception Bloque")},
        {QStringLiteral("Commande_Four"), words("montant_autre_taxe")},
        {QStringLiteral("Detail_Livraison"), words("pamp num_mvt EMPL_ID CODE_DEPOT")},
        {QStringLiteral("Detail_Reception"), words("pamp num_mvt CODE_DEPOT empl_id ligne_cde")},
        {QStringLiteral("BP"), words("num_reg")},
        {QStringLiteral("Client"), words("regime_suspensif num_autorisation ADR_FACT ADR_LIVR")},
        {QStringLiteral("Reglement_Client"), words("Regler Acompte Timbre limite_echeance")},
        {QStringLiteral("Reglement_Four"), words("Regler Acompte Timbre limite_echeance")},
        {QStringLiteral("Article"), words("VOLUME PU_REVIENT ECOTAXE_ID LAST_USED")},
        {QStringLiteral("facture_ligne_achat"), words("pu_revient ecotaxe_pu_ht ecotaxe_mt_tva")},
        {QStringLiteral("facture_ligne"), words("ecotaxe_pu_ht ecotaxe_mt_tva Pamp code_um code_depot")},
        {QStringLiteral("Mvt_Stk"), words("num_piece Date_Piece ligne_id")},
        {QStringLiteral("Livraison"), words("expedition_id Id_Facture transf_fact")},
        {QStringLiteral("Reception"), words("expedition_id Id_Facture")},
        {QStringLiteral("num_serie"), words("empl_id")},
        {QStringLiteral("Avoir"), words("Comptabilisee")},
        {QStringLiteral("Avoir_Four"), words("Comptabilisee")},
        {QStringLiteral("Famille"), words("parent id description")},
        {QStringLiteral("det_dep"), words("EMPL_ID")},
        {QStringLiteral("Art_anx"), words("QTE_ARTICLE_FOUR CODE_BARRE_TYPE duree_garantie")},
    };
}

// makeOldLayoutFolder deletes these tables when they exist and never creates them. Names compare
// case-insensitively against the schema.
QStringList oldLayoutMissingTables()
{
    return words(
        "charge_piece article_charge famille_charge docs_lier archive_piece proforma_taxe facturecli_taxe "
        "commandecli_taxe facturefour_taxe emplacement compteur COMMERCIAUX");
}

// makeOldLayoutCommon leaves these fields out of config_db.
QStringList oldLayoutMissingConfigFields()
{
    return words(
        "DECIMAL_QUANTITY DECIMAL_CURRENCY DECIMAL_TAXE SUB_CURRENCY_NAME USE_EHLO HELO_NAME MAIL_AGENT "
        "REPORT_LANG ENTITY");
}

// The commit comes only after insertRows, so the rebuilt tables and their rows are written in one
// transaction.
void makeOldLayoutFolder(Database &company)
{
    // Both lists are built once here rather than once per table.
    const QMap<QString, QStringList> missing = oldLayoutMissingFields();
    const QStringList missingTables = oldLayoutMissingTables();
    Transaction tx(company);
    for (const TableDef &def : tdv::data::companySchema().tables()) {
        // A table missing from the old layout is deleted if present and then skipped, so it is
        // neither recreated nor filled.
        if (listed(missingTables, def.name)) {
            if (company.tableExists(def.name))
                TableAdmin::deleteTable(company, def.name);
            continue;
        }
        // missing.value(def.name) is empty for tables not in the map, and those keep their current
        // fields.
        TableAdmin::createTable(company, oldLayoutOf(def, missing.value(def.name)), false);
        // Older releases let SQLite keep a text of any length.
        if (company.engine() == Engine::SQLite)
            for (const char *op : {"ins", "upd"})
                company.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1")
                                 .arg(company.ident(
                                     QStringLiteral("tdv_len_%1_%2").arg(def.name, QLatin1String(op)))));
    }
    insertRows(company);
    tx.commit();
}

// Precondition: the common schema must define config_db, because the pointer returned by table()
// is dereferenced directly.
void makeOldLayoutCommon(Database &common)
{
    const TableDef *def = tdv::data::commonSchema().table(QStringLiteral("config_db"));
    TableDef old = *def;
    old.fields.clear();
    old.added.clear();
    // The missing list is rebuilt for every field; it is the same each time.
    for (const FieldDef &f : def->currentFields())
        if (!listed(oldLayoutMissingConfigFields(), f.name))
            old.fields << f;
    Transaction tx(common);
    TableAdmin::createTable(common, old, false);
    // The single row sets User_app to "expert" and currency_name to "Dinars"; every other column
    // is left to the table's defaults.
    common.exec(QStringLiteral("INSERT INTO config_db (User_app, currency_name) VALUES (?, ?)"),
                {QStringLiteral("expert"), QStringLiteral("Dinars")});
    tx.commit();
}

} // namespace tdv::test
