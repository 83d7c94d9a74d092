/*
 * Holds the article card's data rules: code splitting and renaming, checks shared with the panels,
 * displayed figures, price grid commands, and ArticleEdit, the card's unit of work. beginCreate or
 * beginModify must come first: they take the write locks of lockedTables and position the data
 * module's Article, Art_Anx and Stocks datasets on one article. save then runs check, and write
 * stores the three rows with SQL, with their dependent rows, in one transaction. finish then
 * releases the locks and rereads the datasets, while cancel drops edits and locks without writing.
 * Refusals come back as Refusal values keyed by TfmArticle texts.
 */
#include "datalayer/articles/Articles.h"

#include "datalayer/folders/CompanyFolders.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/DocumentKind.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"

#include <cmath>

using tdv::db::Database;
using tdv::db::DataSet;
using tdv::db::EngineError;
using tdv::db::ErrorCode;
using tdv::db::Transaction;

namespace tdv::data {

namespace {

const QString kModule = QStringLiteral("TfmArticle");

// Looks the key up in the TfmArticle messages, falling back on the French text.
QString T(const char *key, const QString &french)
{
    return tdv::i18n::message(kModule, QString::fromLatin1(key), french);
}

// The texts of the card's refusals, and the caption of the box each one shows.
const RefusalTexts kTexts(
    "TfmArticle",
    {{"strmsgBarCodeAlreadyAffected", "Le code à barres est déjà affecté à l'article"},
     {"strstrErreurChargeVolume",
      "La charge (frais d'approche) est paramétrée en répartition par volume.\rVous devez donc renseigner la "
      "zone volume de l'article. Traitement annulé...."},
     {"strstrErreurChargePoid",
      "La charge (frais d'approche) est paramétrée en répartition par poids. Vous devez donc renseigner la "
      "zone Poids Brut de l'article. Traitement annulé...."},
     {"strmsgSixIndexMaxAllowed", "Six indices tarifaires maximum"},
     {"strmsgInputValeurHT", "Vous devez saisir la Valeur HT"},
     {"strmsgMinQtyMustUnderMax", "La qté minimale doit être inférieure ou égale à la qté maximale"},
     {"strmsgMustDisconnectUsers", "La modification des codes de base ne doit être effectuée que\rlorsque "
                                   "aucun utilisateur n'est connecté à la base"},
     {"strmsgSupplierDoesntExists", "Le fournisseur sélectionné n'existe pas !"},
     {"strmsgCodeArticleNumberMissing", "Le numéro de l'article est obligatoire"},
     {"strmsgProductNameObligatoire", "Désignation de l'article obligatoire"},
     {"strstrMustLinkProductToCategory", "Vous devez lier l'article à sa famille"},
     {"strmsgStockMaxObligatoire", "Vous devez renseigner le stock maximal"},
     {"strmsgStockMinObligatoire", "Vous devez renseigner le stock minimal"},
     {"strmsgStockMinMustBeUnderMax", "Le stock Min. doit être inférieur au Max."},
     {"strmsgProductIdAlreadyUsed", "Code article déjà utilisé"},
     {"strmsgProductNameAlreadyUsed", "Une désignation d'article est déjà utilisée"},
     {"strmsgProductNameAndReferenceAreSame", "Désignation et Référence identiques déjà utilisées"},
     {"strmsgInitialStockAlreadyValided",
      "Le stock initial est déjà validé. Veuillez effectuer des entrées/sorties manuelles de stocks"},
     {"strmsgInitialStockNeedsDepot", "Le stock initial doit entrer dans un dépôt : créez d'abord un dépôt."},
     {"strmsgDatePeremptionIncorrect",
      "Vous avez paramétré la date alerte de la péremption. Veuillez indiquer la date de fabrication."},
     {"strstrMustEnterDatePeremption", "Veuillez indiquer la date de péremption."},
     {"strmsgPeremptionIntervalIncorrect", "Intervalle de date fabrication et péremption incorrect."},
     {"strmsgDateAlertAfterPeremption", "La date alerte doit précéder la date de péremption."},
     {"strmsgPriceMissing", "Prix d'Achat ou de Vente manquant."},
     {"strmsgPriceOrMageMissing", "Prix d'Achat ou Coefficient de marge manquant."},
     {"strstrPuTTC", "Pu TTC"},
     {"strmsgMustExecuteOnEDitInsertMode", "Vous devez effectuer cette opération en mode édition."}});

// Pairs a refusal key with the caption of its box. articleRefusalCaption scans kCaptions in order,
// and keys missing from it get the caption "Erreur".
struct RefusalCaption {
    const char *key;     // the refusal
    const char *caption; // the caption's key
    const char *french;  // the caption in French
};
const RefusalCaption kCaptions[] = {
    {"strstrErreurChargeVolume", "strstrVolume", "Volume"},
    {"strstrErreurChargePoid", "strstrPoidBrut", "Poids brut"},
    {"strmsgSixIndexMaxAllowed", "strstrTarifs", "Tarifs"},
    {"strmsgInputValeurHT", "strstrValeurHT", "Valeur HT"},
    {"strmsgCodeArticleNumberMissing", "strstrCodeArticle", "Code article"},
    {"strmsgProductNameObligatoire", "strstrProductName", "Désignation"},
    {"strstrMustLinkProductToCategory", "strstrFamille", "Famille"},
    {"strmsgStockMaxObligatoire", "strstrStockMax", "Stock Max."},
    {"strmsgStockMinObligatoire", "strstrStockMin", "Stock Min."},
    {"strmsgProductIdAlreadyUsed", "strstrCodeArticle", "Code article"},
    {"strmsgProductNameAlreadyUsed", "strstrProductName", "Désignation"},
    {"strmsgInitialStockAlreadyValided", "strstrStocks", "Stocks"},
    {"strmsgInitialStockNeedsDepot", "strstrStocks", "Stocks"},
    {"strmsgDatePeremptionIncorrect", "strstrPreremption", "Péremption"},
    {"strstrMustEnterDatePeremption", "strstrPreremption", "Péremption"},
    {"strmsgPeremptionIntervalIncorrect", "strstrPreremption", "Péremption"},
    {"strmsgDateAlertAfterPeremption", "strstrPreremption", "Péremption"},
    {"strmsgPriceMissing", "strstrPrixUnitaire", "Prix unitaire"},
    {"strmsgPriceOrMageMissing", "strstrPrixCoeff", "Pu achat/coeff"},
    {"strstrPuTTC", "strstrPuTTC", "Pu TTC"},
    {"strmsgMustExecuteOnEDitInsertMode", "strstrInformation", "Information"},
};

// Every refusal of this file is raised under the TfmArticle module, with an optional detail.
Refusal refusal(const char *key, const QString &detail = {})
{
    return Refusal::refused("TfmArticle", key, detail);
}

tdv::db::Field *field(DataSet &ds, const char *name)
{
    return ds.fieldByName(QString::fromLatin1(name));
}

// A null field reads as 0, so an unfilled amount goes through the numeric checks as zero.
double num(DataSet &ds, const char *name)
{
    const tdv::db::Field *f = field(ds, name);
    return f->isNull() ? 0.0 : f->asFloat();
}

// A null field reads as false.
bool flag(DataSet &ds, const char *name)
{
    const tdv::db::Field *f = field(ds, name);
    return !f->isNull() && f->asBoolean();
}

// A date entered: not empty and not the day 0 of the old files.
bool dateSet(DataSet &ds, const char *name)
{
    const tdv::db::Field *f = field(ds, name);
    // The comparison is strict, so that day itself counts as not set, as does a null or invalid
    // date.
    return !f->isNull() && f->asDate().isValid() && f->asDate() > QDate(1899, 12, 30);
}

// Amounts compared as the card keeps them: in units of 1/10000.
qint64 money(double v)
{
    // Example: 0.00004 becomes 0, so savePriceRow treats such a value as missing.
    return qint64(std::llround(v * 10000.0));
}

// Writes the record `ds` holds (its data fields) as the row of `table` whose
// Num_Ligne is `key`: inserted or rewritten.
void writeRecord(Database &db, const QString &table, DataSet &ds, int key, bool insert)
{
    // Num_Ligne is skipped because it is bound separately as the key, and calculated fields have
    // no column.
    QStringList names;
    QVariantList values;
    for (const tdv::db::Field *f : ds.fields()) {
        if (f->isCalculated())
            continue;
        if (f->name().compare(QStringLiteral("Num_Ligne"), Qt::CaseInsensitive) == 0)
            continue;
        names << f->name();
        values << f->value();
    }
    if (insert) {
        QStringList marks;
        // One mark for each data field plus one for Num_Ligne, hence the inclusive bound: two data
        // fields give three marks.
        for (int i = 0; i <= names.size(); ++i)
            marks << QStringLiteral("?");
        db.exec(QStringLiteral("INSERT INTO %1 (Num_Ligne, %2) VALUES (%3)")
                    .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                QVariantList{key} + values);
    } else {
        QStringList sets;
        for (const QString &n : std::as_const(names))
            sets << n + QStringLiteral(" = ?");
        // The values bind the SET list in field order and the key binds the WHERE, so the values
        // come before the key.
        db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE Num_Ligne = ?")
                    .arg(table, sets.join(QStringLiteral(", "))),
                values + QVariantList{key});
    }
}

void openIfClosed(DataSet &ds)
{
    if (!ds.isActive())
        ds.open();
}

// The annex or summary record of the article, made when it is missing (a
// folder that lost it is mended by the next save).
void positionOn(DataSet &ds, int articleId, const QString &code, bool edit)
{
    openIfClosed(ds);
    // The filter is dropped so that locate can find the article even when a filter hides it.
    ds.setFiltered(false);
    if (ds.locate(QStringLiteral("Num_Ligne"), articleId)) {
        if (edit)
            ds.edit();
        return;
    }
    // When the row is not found, a new record is made with the article's id and code and left in
    // insert state. The callers read that state to choose an insert over an update.
    ds.append();
    field(ds, "Num_Ligne")->setValue(articleId);
    field(ds, "Code_article")->setAsString(code);
}

} // namespace

// ---- codes -------------------------------------------------------------------------------

ArticleCodeParts splitArticleCode(const QString &code)
{
    ArticleCodeParts parts;
    // Only ASCII capitals count for the prefix.
    const auto capital = [&](int i) { return i < code.size() && code.at(i) >= u'A' && code.at(i) <= u'Z'; };
    // The prefix is the first one or two leading capitals; the number collects every digit
    // anywhere in the code. Example: "AB12C3" gives prefix "AB" and number "123", and "a12" gives
    // no prefix and number "12".
    if (capital(0)) {
        parts.prefix = code.left(1);
        if (capital(1))
            parts.prefix += code.at(1);
    }
    for (const QChar c : code)
        if (c.isDigit())
            parts.number += c;
    return parts;
}

const QList<std::pair<QString, QString>> &articleCodeColumns()
{
    // The article's own rows, the lines of every kind, then the other tables
    // that name it (a schema test holds the company schema to this list).
    static const QList<std::pair<QString, QString>> columns = [] {
        // Compose is named twice: once for the article itself and once for an element of a
        // compound.
        QList<std::pair<QString, QString>> all{
            {QStringLiteral("Mvt_Stk"), QStringLiteral("Code_Article")},
            {QStringLiteral("Compose"), QStringLiteral("Code_Article")},
            {QStringLiteral("Compose"), QStringLiteral("Code_Element")},
            {QStringLiteral("num_serie"), QStringLiteral("Code_article")},
            {QStringLiteral("Lots"), QStringLiteral("Code_Article")},
            {QStringLiteral("det_dep"), QStringLiteral("Code_article")},
        };
        for (const CodeColumn &c : kindArticleColumns())
            all.append(std::make_pair(c.table, c.field));
        all +=
            QList<std::pair<QString, QString>>{{QStringLiteral("Tarif"), QStringLiteral("Code_article")},
                                               {QStringLiteral("Production"), QStringLiteral("Code_Article")},
                                               {QStringLiteral("Art_anx"), QStringLiteral("Code_article")},
                                               {QStringLiteral("Stocks"), QStringLiteral("Code_article")},
                                               {QStringLiteral("Inv"), QStringLiteral("Code_Article")}};
        return all;
    }();
    return columns;
}

// Empty unless something assigns it; cascadeArticleCode calls it after each table it updates,
// passing that table's name.
std::function<void(const QString &)> &articleCascadeStepHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void cascadeArticleCode(Database &db, const QString &from, const QString &to)
{
    // Each table is listed once for the locks, since Compose appears under two columns.
    QStringList tables;
    for (const auto &[table, column] : articleCodeColumns())
        if (!tables.contains(table))
            tables << table;
    // Every table is locked before the transaction opens and before the first row changes.
    tdv::db::TableLocks locks(db, tables);
    Transaction tx(db);
    for (const auto &[table, column] : articleCodeColumns()) {
        // A table the folder lacks is skipped rather than failing the rename.
        if (!db.tableExists(table))
            continue;
        // Example: renaming "A1" to "B1" sets every cell holding "A1" in each listed column to
        // "B1"; cells holding other codes are left alone.
        db.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(table, column), {to, from});
        if (articleCascadeStepHook())
            articleCascadeStepHook()(table);
    }
    tx.commit();
}

QString articleRefusalCaption(const Refusal &refused)
{
    for (const RefusalCaption &c : kCaptions)
        if (refused.is(c.key))
            return T(c.caption, QString::fromUtf8(c.french));
    return T("strstrError", QStringLiteral("Erreur"));
}

// ---- checks shared with the panels ---------------------------------------------------------

Refusal checkBarcodeUnique(Database &db, const QString &barcode, int articleId)
{
    // An empty or blank barcode is never a conflict.
    if (barcode.trimmed().isEmpty())
        return {};
    // Excluding the article's own Num_Ligne lets it keep its own barcode. The refusal's detail
    // names the first other article that holds it, by Num_Ligne order.
    const auto rows = db.rows(QStringLiteral("SELECT Code_article FROM Art_anx WHERE Code_barre = ? AND "
                                             "Num_Ligne <> ? ORDER BY Num_Ligne"),
                              {barcode.trimmed(), articleId});
    if (rows.empty())
        return {};
    return refusal("strmsgBarCodeAlreadyAffected", QStringLiteral(" : ") + rows.front().value(0).toString());
}

Refusal checkChargeDistribution(TDataModule1 &dm, int articleId, double volume, double grossWeight)
{
    const auto rows = dm.mydb.rows(
        QStringLiteral("SELECT charge_id FROM article_charge WHERE article_id = ? ORDER BY ligne_id"),
        {articleId});
    // Charges are checked in ligne_id order, and the first failing one gives the refusal. The mode
    // is compared trimmed and lowercased.
    for (const QVariantList &row : rows) {
        const QString mode = dm.GetTypeRepartitionCharge(row.value(0).toInt()).trimmed().toLower();
        // !(x > 0) refuses zero, negative and NaN alike.
        if (mode == QLatin1String("volume") && !(volume > 0))
            return refusal("strstrErreurChargeVolume");
        if (mode == QLatin1String("poids") && !(grossWeight > 0))
            return refusal("strstrErreurChargePoid");
    }
    return {};
}

int importChargeFromFamille(TDataModule1 &dm, int articleId, const QString &codeFamille)
{
    if (codeFamille.trimmed().isEmpty())
        return 0;
    Database &db = dm.mydb;
    const int familyId = dm.GetIdFamille(codeFamille, true);
    // A family whose id is 0 adds nothing.
    if (familyId == 0)
        return 0;
    // The presence tests and MAX(ligne_id) below run under this table lock and inside the
    // transaction.
    tdv::db::TableLocks locks(db, {QStringLiteral("article_charge")});
    Transaction tx(db);
    int added = 0;
    const auto charges = db.rows(
        QStringLiteral("SELECT charge_id, taux FROM famille_charge WHERE famille_id = ? ORDER BY ligne_id"),
        {familyId});
    for (const QVariantList &c : charges) {
        // A charge the article already has keeps its own rate; only missing charges are copied
        // from the family.
        const bool present =
            db.scalar(QStringLiteral(
                          "SELECT COUNT(*) FROM article_charge WHERE charge_id = ? AND article_id = ?"),
                      {c.value(0), articleId})
                .toInt() > 0;
        if (present)
            continue;
        // MAX is read again for each insert, so successive new rows get consecutive ids. An empty
        // table gives a null MAX, read as 0, so the first id is 1.
        const int next = db.scalar(QStringLiteral("SELECT MAX(ligne_id) FROM article_charge")).toInt() + 1;
        db.exec(QStringLiteral(
                    "INSERT INTO article_charge (ligne_id, charge_id, article_id, taux) VALUES (?, ?, ?, ?)"),
                {next, c.value(0), articleId, c.value(1)});
        ++added;
    }
    tx.commit();
    // The number of charges added; it is also 0 for a blank code or an unknown family.
    return added;
}

// ---- what the card shows ---------------------------------------------------------------------

FamilyDetails familyDetails(TDataModule1 &dm, const QString &codeFamille)
{
    FamilyDetails out;
    // A blank code, or a code with no row, returns found false and empty values.
    if (codeFamille.trimmed().isEmpty())
        return out;
    const auto rows =
        dm.mydb.rows(QStringLiteral("SELECT Libelle, Code_Taxe, Compte_Vente, Compte_Achat FROM "
                                    "famille WHERE Code_famille = ?"),
                     {codeFamille});
    if (rows.empty())
        return out;
    out.found = true;
    out.libelle = rows.front().value(0).toString();
    out.codeTaxe = rows.front().value(1).toInt();
    // The rate comes from the data module's tax lookup, not from the family row.
    out.tauxTaxe = dm.GetTauxTaxe(out.codeTaxe);
    out.compteVente = rows.front().value(2).toString();
    out.compteAchat = rows.front().value(3).toString();
    return out;
}

EcoTaxLine ecoTaxLine(TDataModule1 &dm, int ecotaxeId)
{
    EcoTaxLine out;
    // Id 0 means no eco-tax and skips the lookup.
    if (ecotaxeId == 0)
        return out;
    // The eco-tax lines are read from the common database, not the company one. The table name
    // holds a hyphen and goes through ident.
    Database *common = dm.Session1.openDatabase(QStringLiteral("quelsor"));
    const auto rows =
        common->rows(QStringLiteral("SELECT PUHT, LIBELLE, TAUX_TAXE FROM %1 WHERE ECOTAXE_ID = ?")
                         .arg(common->ident(QStringLiteral("eco-ligne"))),
                     {ecotaxeId});
    if (!rows.empty()) {
        out.puht = rows.front().value(0).toDouble();
        out.libelle = rows.front().value(1).toString();
        out.tauxTaxe = rows.front().value(2).toDouble();
        out.found = true;
    }
    return out;
}

IncludingTaxSplit splitIncludingTax(double ttc, double ratePercent)
{
    // Amounts in units of 1/10000, as the card keeps them.
    const double t = std::round(ttc * 10000.0);
    // h is the HT amount in 1/10000 units, rounded once, and the tax is what remains of t.
    // Example: 12.00 TTC at 20 gives t = 120000 and h = 100000, so t - h = 20000. That is 10.00 HT
    // and 2.00 tax before RoundCurrency.
    const double h = std::round(t / (1.0 + ratePercent / 100.0));
    // Both parts go through RoundCurrency and then back to whole 1/10000 units before the final
    // division.
    const double tax = std::round(RoundCurrency((t - h) / 10000.0) * 10000.0);
    const double ht = std::round(RoundCurrency(h / 10000.0) * 10000.0);
    return {ht / 10000.0, tax / 10000.0};
}

double marginOnCost(double ht, double cost)
{
    // A cost that is zero, negative or NaN gives a margin of 0 instead of a division by it.
    if (!(cost > 0))
        return 0;
    // Example: HT 15 on a cost of 10 gives 50 before RoundCurrency.
    return RoundCurrency((ht - cost) / cost * 100.0);
}

// ---- price grid ---------------------------------------------------------------------------

QList<PriceRow> priceRows(Database &db, const QString &codeArticle)
{
    QList<PriceRow> rows;
    // Ordered by Indice so that checkPriceRanges can compare each row with the one before it.
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT Num_Ligne, Indice, Valeur, Qte_Min, Qte_Max FROM Tarif WHERE "
                                "Code_article = ? ORDER BY Indice, Num_Ligne"),
                 {codeArticle}))
        rows.append({r.value(0).toInt(), r.value(1).toInt(), r.value(2).toDouble(), r.value(3).toDouble(),
                     r.value(4).toDouble()});
    return rows;
}

PriceRangeCheck checkPriceRanges(const QList<PriceRow> &rows)
{
    PriceRangeCheck out;
    // With no rows, only the text is set and result keeps its default.
    if (rows.empty()) {
        out.text = T("strmsgNoPriceToCheck", QStringLiteral("Aucun prix à vérifier...."));
        return out;
    }
    // Every row is checked for a minimum above its maximum before any pair is compared, so an
    // inverted row is reported even when an overlap comes earlier.
    for (const PriceRow &r : rows) {
        if (r.qteMin > r.qteMax) {
            out.result = PriceRangeCheck::Result::Inverted;
            out.indice = r.indice;
            out.text = T("strmsgFourchetteIntervalIncorrect",
                         QStringLiteral("La fourchette de quantité à l'indice est incorrecte. La gestion "
                                        "tarifaire ne serait pas correcte -- Indice : ")) +
                       QString::number(r.indice);
            return out;
        }
    }
    // Each row must start strictly above the previous row's maximum. Example: 1–10 then 10–20
    // overlap at the second indice, while 1–10 then 11–20 are correct.
    for (int i = 1; i < rows.size(); ++i) {
        if (!(rows[i].qteMin > rows[i - 1].qteMax)) {
            out.result = PriceRangeCheck::Result::Overlapping;
            out.indice = rows[i].indice;
            out.text = T("strmsgFourchetteIntervalSeemsIncorret",
                         QStringLiteral("La plage des fourchettes semble incorrecte... Veuillez corriger.")) +
                       QStringLiteral(" (") + T("strstrIndice", QStringLiteral("Indice")) +
                       QStringLiteral(" ") + QString::number(rows[i].indice) + QLatin1Char(')');
            return out;
        }
    }
    out.result = PriceRangeCheck::Result::Correct;
    out.text = T("strmsgFourchette", QStringLiteral("La plage des fourchettes semble correcte."));
    return out;
}

int addPriceRow(TDataModule1 &dm, const QString &codeArticle, Refusal *refused)
{
    CheckAccessLevel(3);
    Database &db = dm.mydb;
    tdv::db::TableLocks locks(db, {QStringLiteral("Article"), QStringLiteral("Tarif")});
    // The row count and the last maximum are read under the locks taken just above.
    const QList<PriceRow> rows = priceRows(db, codeArticle);
    // refused may be null; the caller then sees only the returned id of 0.
    if (rows.size() >= kMaxPriceRows) {
        if (refused)
            *refused = refusal("strmsgSixIndexMaxAllowed");
        return 0;
    }
    Transaction tx(db);
    // The new id is MAX+1 over the price rows of all articles; its Indice is the article's row
    // count plus one.
    const int id = db.scalar(QStringLiteral("SELECT MAX(Num_Ligne) FROM Tarif")).toInt() + 1;
    // The new range starts one above the last row's maximum, or at 1 for the first row. Its
    // maximum stays 0, so checkPriceRanges reports it as inverted until it is edited. Example: a
    // last maximum of 20 gives a new row 21–0.
    const double low = rows.empty() ? 1.0 : rows.last().qteMax + 1;
    db.exec(QStringLiteral("INSERT INTO Tarif (Num_Ligne, Indice, Code_article, Type_tarif, Valeur, Qte_Min, "
                           "Qte_Max) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {id, int(rows.size()) + 1, codeArticle, QStringLiteral("T"), 0.0, low, 0.0});
    // Adding a row switches the article's grid on in the same transaction.
    db.exec(QStringLiteral("UPDATE Article SET Enable_Tarif = ? WHERE Code_article = ?"),
            {true, codeArticle});
    tx.commit();
    return id;
}

Refusal savePriceRow(TDataModule1 &dm, const PriceRow &row, double puAchat, const ArticleQuestion &ask)
{
    CheckAccessLevel(3);
    // The value is compared in 1/10000 units, so a value that rounds to 0 counts as missing.
    if (money(row.valeur) == 0)
        return refusal("strmsgInputValeurHT");
    // Without an ask callback, a value below the purchase price is accepted. With one, declining
    // returns kArticleDeclined.
    if (row.valeur < puAchat && ask &&
        !ask(T("strstrConfirm", QStringLiteral("Confirmation")),
             T("strmsgValeurHtIncorrect",
               QStringLiteral("La Valeur HT est inférieure au prix d'achat de l'article.")) +
                 QStringLiteral("\r") +
                 T("strmsgWouldYouLikeToContinue", QStringLiteral("Aimeriez-vous continuer ?"))))
        return refusal(kArticleDeclined);
    if (row.qteMin > row.qteMax)
        return refusal("strmsgMinQtyMustUnderMax");
    Database &db = dm.mydb;
    // A single update, so no transaction is opened.
    tdv::db::TableLocks locks(db, {QStringLiteral("Tarif")});
    db.exec(QStringLiteral("UPDATE Tarif SET Valeur = ?, Qte_Min = ?, Qte_Max = ? WHERE Num_Ligne = ?"),
            {row.valeur, row.qteMin, row.qteMax, row.numLigne});
    return {};
}

void deletePriceRow(TDataModule1 &dm, const QString &codeArticle, int numLigne)
{
    CheckAccessLevel(3);
    Database &db = dm.mydb;
    tdv::db::TableLocks locks(db, {QStringLiteral("Article"), QStringLiteral("Tarif")});
    Transaction tx(db);
    // The code condition stops a row of another article from being deleted.
    db.exec(QStringLiteral("DELETE FROM Tarif WHERE Num_Ligne = ? AND Code_article = ?"),
            {numLigne, codeArticle});
    // When the article's last row is gone, its grid is switched off in the same transaction.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Tarif WHERE Code_article = ?"), {codeArticle})
            .toInt() == 0)
        db.exec(QStringLiteral("UPDATE Article SET Enable_Tarif = ? WHERE Code_article = ?"),
                {false, codeArticle});
    tx.commit();
}

void setPriceGridEnabled(TDataModule1 &dm, const QString &codeArticle, bool enabled)
{
    CheckAccessLevel(3);
    Database &db = dm.mydb;
    tdv::db::TableLocks locks(db, {QStringLiteral("Article")});
    db.exec(QStringLiteral("UPDATE Article SET Enable_Tarif = ? WHERE Code_article = ?"),
            {enabled, codeArticle});
}

// ---- the card's unit of work -------------------------------------------------------------

ArticleEdit::ArticleEdit(TDataModule1 &dm) : dm_(dm) {}

ArticleEdit::~ArticleEdit()
{
    // cancel can throw; the locks are then released anyway and the exception goes no further.
    try {
        cancel();
    } catch (...) {
        locks_.reset();
    }
}

const QStringList &ArticleEdit::lockedTables()
{
    // The six tables that save writes; every edit holds their locks from its begin call until
    // finish or cancel.
    static const QStringList tables{QStringLiteral("Article"), QStringLiteral("Mvt_Stk"),
                                    QStringLiteral("Depot"),   QStringLiteral("det_dep"),
                                    QStringLiteral("Art_anx"), QStringLiteral("Stocks")};
    return tables;
}

void ArticleEdit::beginCreate()
{
    CheckAccessLevel(3);
    openIfClosed(dm_.Article);
    ShowAlreadyEditing(dm_.Article);
    // The locks are taken before the new record is appended and held until finish or cancel.
    locks_ = std::make_unique<tdv::db::TableLocks>(dm_.mydb, lockedTables());
    try {
        DataSet &a = dm_.Article;
        a.append(); // id and code from the data module's rule
        articleId_ = field(a, "Num_Ligne")->asInteger();
        // The first warehouse by code becomes the default; with no warehouse the field is left
        // empty.
        const auto depots = dm_.mydb.rows(QStringLiteral("SELECT Code_depot FROM Depot ORDER BY Code_depot"));
        field(a, "Code_depot")->setAsString(depots.empty() ? QString() : depots.front().value(0).toString());
        for (const char *f : {"Code_UM", "Code_Cond", "Code_Marque", "ECOTAXE_ID", "Type_Calcul"})
            field(a, f)->setValue(0);
        for (const char *f : {"POID_BRUT", "POID_NET", "VOLUME", "PU_VENTE_TTC", "montant_tva", "Theorique",
                              "En_Cde_Client", "Stock_Initial", "Stock_actuel", "Stock_Min", "Stock_Max"})
            field(a, f)->setValue(0.0);
        for (const char *f : {"STOCK_GERE", "Valider", "Compose", "Enable_Tarif", "BLOQUE"})
            field(a, f)->setValue(false);
        const QString code = field(a, "Code_article")->asString();
        positionOn(dm_.Art_Anx, articleId_, code, false);
        // positionOn left the annex untouched when it found a row, so that row is put in edit
        // here. A new row is already in insert state.
        if (dm_.Art_Anx.state() != tdv::db::DataSetState::Insert) {
            // An annex row left behind by a removed article is taken over.
            dm_.Art_Anx.edit();
        }
        field(dm_.Art_Anx, "Publier_Web")->setValue(false);
        positionOn(dm_.Stocks, articleId_, code, true);
        mode_ = Mode::Creation;
    } catch (...) {
        // Any failure after the locks are taken undoes the edits and releases the locks before the
        // exception goes on.
        cancel();
        throw;
    }
}

void ArticleEdit::beginModify()
{
    CheckAccessLevel(3);
    openIfClosed(dm_.Article);
    ShowAlreadyEditing(dm_.Article);
    // Checked before locking, so an empty dataset throws without taking any lock.
    if (dm_.Article.isEmpty())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("No article to modify"));
    articleId_ = field(dm_.Article, "Num_Ligne")->asInteger();
    locks_ = std::make_unique<tdv::db::TableLocks>(dm_.mydb, lockedTables());
    try {
        // What another workstation saved before the locks were taken.
        dm_.Article.refresh();
        if (!dm_.Article.locate(QStringLiteral("Num_Ligne"), articleId_))
            throw EngineError(ErrorCode::NotFound, QStringLiteral("The article was deleted meanwhile"));
        DataSet &a = dm_.Article;
        // The old values let check and write tell what the user changed: code, name, reference,
        // initial stock and purchase price. The code is capped at 25 characters, as save caps the
        // new one, so an unchanged long code compares equal.
        oldCode_ = field(a, "Code_article")->asString().left(25);
        oldName_ = field(a, "Nom_Article")->asString();
        oldReference_ = field(a, "Reference")->asString();
        oldInitialStock_ = num(a, "Stock_Initial");
        oldPuAchat_ = num(a, "Pu_achat_HT");
        positionOn(dm_.Art_Anx, articleId_, oldCode_, true);
        positionOn(dm_.Stocks, articleId_, oldCode_, true);
        a.edit();
        // Null weights and volume become 0, so checkChargeDistribution and the saved record see
        // numbers.
        for (const char *f : {"POID_BRUT", "POID_NET", "VOLUME"})
            if (field(a, f)->isNull())
                field(a, f)->setValue(0.0);
        mode_ = Mode::Modification;
    } catch (...) {
        cancel();
        throw;
    }
}

void ArticleEdit::cancel()
{
    // Only datasets that are open and editing are cancelled, so cancel can run at any point,
    // including twice or before a begin call.
    for (DataSet *ds : {static_cast<DataSet *>(&dm_.Stocks), static_cast<DataSet *>(&dm_.Art_Anx),
                        static_cast<DataSet *>(&dm_.Article)})
        if (ds->isActive() && ds->isEditing())
            ds->cancel();
    mode_ = Mode::None;
    locks_.reset();
}

Refusal ArticleEdit::check(const ArticleEntry &entry, const ArticleQuestion &ask, const QString &code)
{
    DataSet &a = dm_.Article;
    DataSet &anx = dm_.Art_Anx;
    const bool creating = mode_ == Mode::Creation;
    // With no ask callback, every question counts as yes.
    const auto yes = [&](const QString &caption, const QString &text) { return !ask || ask(caption, text); };
    const Refusal declined = refusal(kArticleDeclined);

    // A new code rewrites every table naming the article: nobody else may work meanwhile.
    if (!creating && code != oldCode_) {
        // The common member is used when it is set; otherwise the common database is opened here.
        Database *common = this->common;
        std::optional<int> users;
        try {
            if (!common)
                common = dm_.Session1.openDatabase(QStringLiteral("quelsor"));
            users = connectedUsers(*common);
        } catch (const EngineError &) {
            users.reset();
        }
        // A count that fails, or that finds more than one connected user, refuses the rename.
        if (!users || *users > 1)
            return refusal("strmsgMustDisconnectUsers");
    }

    // The checks run in a fixed order and the first refusal met is returned. A question is asked
    // only once every check above it has passed.
    if (Refusal r = checkBarcodeUnique(dm_.mydb, entry.barcode, articleId_); !r.ok())
        return r;

    const QString supplier = entry.supplier.trimmed();
    if (!supplier.isEmpty() && !dm_.FournisseurExists(supplier))
        return refusal("strmsgSupplierDoesntExists");

    if (entry.number.trimmed().isEmpty())
        return refusal("strmsgCodeArticleNumberMissing");
    if (field(a, "Nom_Article")->asString().trimmed().isEmpty())
        return refusal("strmsgProductNameObligatoire");
    if (field(a, "Code_famille")->asString().trimmed().isEmpty())
        return refusal("strstrMustLinkProductToCategory");

    // A managed article needs its minimum and maximum both zero or both set, with the minimum not
    // above the maximum. Example: minimum 5 and maximum 0 asks for the maximum.
    const bool managed = flag(a, "STOCK_GERE");
    const double mini = num(a, "Stock_Min"), maxi = num(a, "Stock_Max");
    if (managed) {
        if (mini != 0 && maxi == 0)
            return refusal("strmsgStockMaxObligatoire");
        if (maxi != 0 && mini == 0)
            return refusal("strmsgStockMinObligatoire");
        if (mini > maxi)
            return refusal("strmsgStockMinMustBeUnderMax");
    }

    const QString name = field(a, "Nom_Article")->asString();
    const QString reference = field(a, "Reference")->asString();
    const Refusal codeUsed = refusal("strmsgProductIdAlreadyUsed");
    const Refusal nameUsed = refusal("strmsgProductNameAlreadyUsed");
    const Refusal nameRefUsed = refusal("strmsgProductNameAndReferenceAreSame");
    // On creation with no reference, the name alone must be unique; with a reference, the name and
    // reference pair must be.
    if (creating) {
        if (dm_.ArticleExists(code))
            return codeUsed;
        if (reference.trimmed().isEmpty()) {
            if (dm_.ArticleNameExists(name))
                return nameUsed;
        } else if (dm_.ArticleNameRefExists(name, reference)) {
            return nameRefUsed;
        }
        // A managed article lacking a positive initial, minimum or maximum stock is saved only if
        // the user agrees.
        if (managed && !(num(a, "Stock_Initial") > 0 && mini > 0 && maxi > 0) &&
            !yes(T("strstrImpossible", QStringLiteral("Impossible")),
                 T("strmsgStockSettingMissing",
                   QStringLiteral("Pour GESTION STOCK, les paramètres de stocks sont "
                                  "manquants (Initial, Max, Min). Souhaitez-vous "
                                  "continuer ?"))))
            return declined;
    } else {
        // On modification, the charge distribution is checked against the entered volume and gross
        // weight. Uniqueness is tested only for the values that changed.
        if (Refusal r = checkChargeDistribution(dm_, articleId_, num(a, "VOLUME"), num(a, "POID_BRUT"));
            !r.ok())
            return r;
        if (code != oldCode_ && dm_.ArticleExists(code))
            return codeUsed;
        if (name != oldName_ && reference.trimmed().isEmpty() && dm_.ArticleNameExists(name))
            return nameUsed;
        if (reference != oldReference_ && !reference.trimmed().isEmpty() &&
            dm_.ArticleNameRefExists(name, reference))
            return nameRefUsed;
    }

    // A validated article that is not managed needs a confirmation before it is saved.
    if (!managed && flag(a, "Valider") &&
        !yes(T("strstrGestionStock", QStringLiteral("Gestion stock")),
             T("strstrGestionStockDeactivated",
               QStringLiteral(
                   "Êtes-vous certain de vouloir désactiver la gestion de stock de cet article ?"))))
        return declined;
    // Once validated, the initial stock can no longer change.
    if (!creating && num(a, "Stock_Initial") != oldInitialStock_ && flag(a, "Valider"))
        return refusal("strmsgInitialStockAlreadyValided");

    // In the editions "stock" and "expert" (exact case), a managed, unvalidated article with a
    // positive initial stock needs a warehouse.
    const bool perWarehouse = Edition == QLatin1String("stock") || Edition == QLatin1String("expert");
    if (managed && perWarehouse && !flag(a, "Valider") && num(a, "Stock_Initial") > 0 &&
        field(a, "Code_depot")->asString().trimmed().isEmpty())
        return refusal("strmsgInitialStockNeedsDepot");

    // Expiry dates, when an alert date is set.
    if (dateSet(a, "Date_Alerte")) {
        if (!dateSet(a, "Date_fabrication"))
            return refusal("strmsgDatePeremptionIncorrect");
        if (!dateSet(a, "Date_peremption"))
            return refusal("strstrMustEnterDatePeremption");
        const QDate fab = field(a, "Date_fabrication")->asDate(), per = field(a, "Date_peremption")->asDate(),
                    alert = field(a, "Date_Alerte")->asDate();
        // A peremption date equal to the manufacture date, or an alert falling on the peremption
        // date, is accepted.
        if (per < fab)
            return refusal("strmsgPeremptionIntervalIncorrect");
        if (alert > per)
            return refusal("strmsgDateAlertAfterPeremption");
    }

    // Prices of the price mode.
    const int priceMode = field(a, "Type_Calcul")->isNull() ? 0 : field(a, "Type_Calcul")->asInteger();
    // Modes 1 to 3 each require their own inputs; any other mode requires none. Example: mode 2
    // with purchase price 10 and margin 0 is refused.
    const double achat = num(a, "Pu_achat_HT");
    if (priceMode == 1 && !(achat > 0 && num(a, "Pu_Vente_HT") > 0))
        return refusal("strmsgPriceMissing");
    if (priceMode == 2 && !(achat > 0 && num(a, "Marge") > 0))
        return refusal("strmsgPriceOrMageMissing");
    if (priceMode == 3 && !(num(a, "PU_VENTE_TTC") > 0))
        return refusal("strstrPuTTC",
                       QLatin1Char(' ') + T("strstrPuTTcObligatoire", QStringLiteral("Pu TTC obligatoire")));

    // The only write check makes, done last so it happens only when every check has passed.
    // Purchase prices are compared in 1/10000 units, and with no ask callback the cost price
    // always follows the new purchase price.
    if (!creating && money(achat) != money(oldPuAchat_) &&
        yes(T("strstrConfirm", QStringLiteral("Confirmation")),
            T("strmsgDoYouModifyPuRevient",
              QStringLiteral("Le pu achat a changé. Voulez-vous mettre à jour la zone PU de Revient ?"))))
        field(a, "PU_REVIENT")->setValue(achat);
    (void)anx;
    return {};
}

Refusal ArticleEdit::save(const ArticleEntry &entry, const ArticleQuestion &ask)
{
    // Refused before the level check when no begin call is in force.
    if (mode_ == Mode::None)
        return refusal("strmsgMustExecuteOnEDitInsertMode");
    CheckAccessLevel(3);
    // Example: prefix " AB" and number "12 " give "AB12"; a longer code is cut to 25 characters.
    const QString code = (entry.prefix.trimmed() + entry.number.trimmed()).left(25);
    if (Refusal r = check(entry, ask, code); !r.ok())
        return r;

    // write reads these members, not the entry.
    supplier_ = entry.supplier.trimmed();
    guarantee_ = entry.guarantee;
    barcodeType_ = entry.barcodeType;
    packagingEmpty_ = entry.packagingEmpty;
    brandEmpty_ = entry.brandEmpty;
    unitEmpty_ = entry.unitEmpty;
    tdv::ui::WaitCursor wait;
    {
        // The records, the code cascade, the warehouse row, the initial posting and the charge
        // import all commit together. finish runs only after the commit.
        Transaction tx(dm_.mydb);
        write(code);
        const QString family = field(dm_.Article, "Code_famille")->asString();
        importChargeFromFamille(dm_, articleId_, family);
        tx.commit();
    }
    // finish drops the edits and locks and rereads the rows; the journal line comes after the
    // commit.
    finish();
    dm_.LogTransaction(dm_.strstrTraitementArticle + QStringLiteral(" ") + QStringLiteral("article") +
                       QStringLiteral("  ") + code);
    return {};
}

void ArticleEdit::write(const QString &code)
{
    Database &db = dm_.mydb;
    DataSet &a = dm_.Article;
    DataSet &anx = dm_.Art_Anx;
    DataSet &stocks = dm_.Stocks;
    const bool creating = mode_ == Mode::Creation;
    const bool managed = flag(a, "STOCK_GERE");

    // Values the save derives from the entries.
    field(a, "Code_article")->setAsString(code);
    // On creation, a managed article starts with its initial stock as its current stock; an
    // unmanaged one starts with both at 0.
    if (creating) {
        if (managed)
            field(a, "Stock_actuel")->setValue(num(a, "Stock_Initial"));
        else {
            field(a, "Stock_Initial")->setValue(0.0);
            field(a, "Stock_actuel")->setValue(0.0);
        }
    }
    const int priceMode = field(a, "Type_Calcul")->isNull() ? 0 : field(a, "Type_Calcul")->asInteger();
    const double achat = num(a, "Pu_achat_HT");
    // Mode 2 derives the sale price from the purchase price and margin. Example: purchase 10 and
    // margin 25 give 12.5 before RoundCurrency.
    if (priceMode == 2)
        field(a, "Pu_Vente_HT")->setValue(RoundCurrency(achat * (num(a, "Marge") / 100 + 1)));
    // Modes 1 and 3 derive the margin from the two prices instead. Example: purchase 10 and sale
    // 12.5 give 25.
    if ((priceMode == 1 || priceMode == 3) && achat > 0)
        field(a, "Marge")->setValue((num(a, "Pu_Vente_HT") - achat) * 100 / achat);
    // A PAMP that is not yet positive is seeded with the purchase price; in mode 2 this happens
    // even when that price is 0.
    if (priceMode != 0 && !(num(a, "PAMP") > 0) && (priceMode == 2 || achat > 0))
        field(a, "PAMP")->setValue(achat);
    // The cost price is seeded the same way, in every mode.
    if (!(num(a, "PU_REVIENT") > 0))
        field(a, "PU_REVIENT")->setValue(achat);

    // The initial stock reaches the stock through its movement, which also
    // makes the warehouse row: until then the article holds none.
    const bool postInitial = managed && !flag(a, "Valider") && num(a, "Stock_Initial") > 0;
    const double initial = num(a, "Stock_Initial");
    // On creation, the current stock set above goes back to 0, because the posting below adds the
    // initial quantity. A modified article keeps its current stock.
    if (postInitial)
        field(a, "Stock_actuel")->setValue(creating ? 0.0 : num(a, "Stock_actuel"));

    // The summary row copies the article.
    for (const char *f : {"Stock_Min", "Stock_Max", "STOCK_GERE", "Stock_Initial", "Stock_actuel", "Valider",
                          "Compose", "Code_depot", "Pu_achat_HT", "Pu_Vente_HT"})
        field(stocks, f)->setValue(field(a, f)->value());
    // The summary row is filled after the derived values, so it carries them.
    field(stocks, "Code_article")->setAsString(code);
    field(anx, "Code_article")->setAsString(code);
    // The main supplier is kept on both rows.
    field(anx, "Code_Four")->setAsString(supplier_);
    field(a, "Code_Four")->setAsString(supplier_);
    field(anx, "duree_garantie")->setValue(guarantee_);
    // A folder not yet upgraded has no symbology column.
    if (tdv::db::Field *type = anx.findField(QStringLiteral("CODE_BARRE_TYPE"));
        type && !barcodeType_.isEmpty())
        type->setAsString(barcodeType_.left(10));
    // A list cleared on the card sets its code to 0.
    if (packagingEmpty_)
        field(a, "Code_Cond")->setValue(0);
    if (brandEmpty_)
        field(a, "Code_Marque")->setValue(0);
    if (unitEmpty_)
        field(a, "Code_UM")->setValue(0);

    // The article is inserted or updated according to the mode. The annex and summary rows follow
    // their dataset state, since positionOn may have appended either one during a modification
    // too.
    writeRecord(db, QStringLiteral("Article"), a, articleId_, creating);
    writeRecord(db, QStringLiteral("Art_anx"), anx, articleId_, anx.state() == tdv::db::DataSetState::Insert);
    writeRecord(db, QStringLiteral("Stocks"), stocks, articleId_,
                stocks.state() == tdv::db::DataSetState::Insert);

    // The rename runs after the three rows already hold the new code, and the cascade matches only
    // the old code.
    if (!creating && code != oldCode_)
        cascadeArticleCode(db, oldCode_, code);

    const QString depot = field(a, "Code_depot")->asString();
    const bool perWarehouse = Edition == QLatin1String("stock") || Edition == QLatin1String("expert");
    // A managed article gets its main warehouse row made when it is missing, and on modification
    // an existing row also takes an unmanaged flag. Example: an unmanaged modification with no row
    // creates none, and the UPDATE changes nothing.
    if (perWarehouse && !depot.isEmpty() && (managed || !creating)) {
        // The main warehouse row carries the flag the article has now.
        const bool exists =
            db.scalar(
                  QStringLiteral("SELECT COUNT(*) FROM det_dep WHERE Code_depot = ? AND Code_article = ?"),
                  {depot, code})
                .toInt() > 0;
        if (!exists && managed)
            dm_.InsertIntoDetailDepot(depot, code, 0);
        db.exec(QStringLiteral("UPDATE det_dep SET STOCK_GERE = ? WHERE Code_depot = ? AND Code_article = ?"),
                {managed, depot, code});
    }
    // The initial stock enters as one "E" movement at the purchase price. The article and its
    // summary are then marked validated, so a later save does not post the stock again. The
    // summary's current stock is copied from Article as it stands after the posting.
    if (postInitial) {
        TDataModule1::StockPosting p;
        p.CodeArticle = code;
        p.CodeDepot = depot; // the whole warehouse code
        p.TypeMvt = QStringLiteral("E");
        p.Quantite = initial;
        p.Pu = achat;
        // The label is cut to 30 characters.
        p.Libelle = T("strstrEntreeStockInitial", QStringLiteral("Entrée du stock initial")).left(30);
        p.Operation = QStringLiteral("A");
        p.Valider = true;
        dm_.PostStockMovement(p);
        db.exec(QStringLiteral("UPDATE Article SET Valider = ? WHERE Num_Ligne = ?"), {true, articleId_});
        db.exec(
            QStringLiteral("UPDATE Stocks SET Valider = ?, Stock_actuel = (SELECT Stock_actuel FROM Article "
                           "WHERE Num_Ligne = ?) WHERE Num_Ligne = ?"),
            {true, articleId_, articleId_});
    }
}

void ArticleEdit::finish()
{
    // The rows were written with SQL, so the datasets' pending edits are dropped, not posted.
    for (DataSet *ds : {static_cast<DataSet *>(&dm_.Stocks), static_cast<DataSet *>(&dm_.Art_Anx),
                        static_cast<DataSet *>(&dm_.Article)})
        if (ds->isEditing())
            ds->cancel();
    mode_ = Mode::None;
    // The locks are released before the datasets are reread.
    locks_.reset();
    for (DataSet *ds : {static_cast<DataSet *>(&dm_.Article), static_cast<DataSet *>(&dm_.Art_Anx),
                        static_cast<DataSet *>(&dm_.Stocks)}) {
        // Each dataset is reread and placed back on the article, so the card shows the stored
        // values.
        ds->refresh();
        ds->locate(QStringLiteral("Num_Ligne"), articleId_);
    }
}

} // namespace tdv::data
