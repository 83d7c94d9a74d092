/*
 * Keeps the landed costs of supplier invoices: charge categories and charge definitions in a
 * separately opened common database, and per-invoice charge rows in charge_piece of dm.mydb. Line
 * charges ('L') belong to one article, while global charges ('G', article_id 0) get per-article
 * share rows from recalculation. Each command checks its access level and the invoice's state,
 * then takes TableLocks and a Transaction and commits only at the end. recalculate reads the
 * lines, the charges and the formulas, computes everything in memory, and then writes share rows,
 * charge amounts, cost prices and invoice totals in one pass. A charge's formula, when it has one,
 * replaces the computation of its mode.
 */
#include "datalayer/purchasing/LandedCosts.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/formula/Formula.h"

#include <QHash>
#include <QMap>

#include <cmath>
#include <optional>

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::TableLocks;
using tdv::db::Transaction;
using namespace tdv::data::dm;

namespace tdv::data {

// The three distribution modes as stored in repartition and Repartir_charge. knownMode maps any
// letter case back to these exact spellings. Recalculation treats every text other than Volume and
// Poids as unit-price distribution.
const char *const kModeUnitPrice = "Prix Unitaire";
const char *const kModeVolume = "Volume";
const char *const kModeWeight = "Poids";
// Every name a charge formula may use; saveCharge evaluates a formula against all thirteen.
// recalculate gives global charges MONTANT, PU, QTE, MONTANT_LIGNE, VOLUME, POIDS and the three
// totals, and gives line charges PU, QTE, VOLUME, POIDS, TAUX, GLOBAL, PRECEDENT and BASE.
const char *const kChargeFormulaVariables[] = {
    "PU",   "QTE",     "VOLUME",        "POIDS",    "TAUX",         "GLOBAL",     "PRECEDENT",
    "BASE", "MONTANT", "MONTANT_LIGNE", "TOTAL_HT", "TOTAL_VOLUME", "TOTAL_POIDS"};

namespace {

const char *const kModule = "LandedCosts";

// Message text for each key passed to refused() in this file, under module kModule. Texts that
// take a detail end so that the detail (an article code, a charge name, a mode or the formula's
// output) reads after them.
const RefusalTexts kTexts(
    kModule,
    {{"strmsgAtLeast", "Au moins une catégorie de charge doit exister."},
     {"strmsgCatOblogatoire", "Catégorie obligatoire."},
     {"strmsgChargeObligatoire", "Charge obligatoire."},
     {"strmsgTauxTva", "Pour inclure la TVA, vous devez renseigner le taux en (%)"},
     {"strmsgBadMode", "Répartition inconnue : "},
     {"strmsgDeletingNotAllowedCharge", "Suppression non autorisée. Ligne référencée dans les charges"},
     {"strmsgDeletingNotAllowedFour",
      "Suppression non autorisée. Ligne référencée dans les charges facture fournisseur"},
     {"strmsgDeletingNotAllowedFamille", "Suppression non autorisée. Ligne référencée dans Famille"},
     {"strmsgDeletingNotAllowedArticle", "Suppression non autorisée. Ligne référencée dans Article"},
     {"strmsgRowGone", "Cette ligne n'existe plus."},
     {"strmsgInvoiceGone", "Cette facture n'existe plus."},
     {"strmsgPieceValider", "Les modifications ne sont pas autorisées lorsque la pièce est validée."},
     {"strmsgDebloquerPiece", "La pièce est bloquée, vous devez la débloquer."},
     {"strmsgAmountNotPositive", "Le montant de la charge doit être supérieur à 0."},
     {"strmsgIncorrectQtyCharge",
      "Quantité incorrecte. Veuillez activer la commande\n<<Mettre à jour quantités et prix>>"},
     {"strmsgIncorrectPriceCharge",
      "Prix unitaire incorrect. Veuillez activer la commande\n<<Mettre à jour quantités et prix>>"},
     {"strmsgMissingPrice", "Prix unitaire d'achat non renseigné, traitement annulé. Article : "},
     {"strmsgMissingVolume", "Volume manquant sur la fiche article, traitement annulé. Article : "},
     {"strmsgMissingWeight", "Poids brut manquant sur la fiche article, traitement annulé. Article : "},
     {"strmsgZeroNetTotal",
      "Le total net de la facture est nul : la charge globale ne peut pas être répartie par prix "
      "unitaire. Charge : "},
     {"strmsgZeroQuantity", "Une ligne de la facture a une quantité nulle : la charge ne peut pas être "
                            "répartie. Article : "},
     {"strmsgZeroVolume",
      "Le volume total des articles est nul : la charge globale ne peut pas être répartie par "
      "volume. Charge : "},
     {"strmsgZeroWeight",
      "Le poids total des articles est nul : la charge globale ne peut pas être répartie par poids. "
      "Charge : "},
     {"strmsgBadFormula", "La formule de la charge est incorrecte : "},
     {"strmsgFormulaNotNumber", "La formule de la charge ne donne pas un montant positif ou nul : "},
     {"strmsgNoFormulaField",
      "La base commune n'a pas encore le champ des formules : lancez le programme sur le poste serveur "
      "pour la mettre à jour."},
     {"strmsgZeroFormulaKeys",
      "La formule de la charge globale donne une clé de répartition nulle pour toutes les lignes. "
      "Charge : "}});

// Every refusal built here goes through this helper, so its module is kModule.
Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

Database &common(TDataModule1 &dm)
{
    // Categories and charge definitions are read here, while invoices, invoice lines, articles and
    // charge rows are read through dm.mydb.
    return *dm.Session1.openDatabase(QStringLiteral("quelsor"));
}

// Common databases of older installations lack the formula field until the
// program's start-up adds it.
bool hasFormulaField(Database &db)
{
    return db.fieldExists(QStringLiteral("charge"), QStringLiteral("Formule"));
}

// The charges' formulas, by charge id (charges without one left out).
QHash<int, QString> chargeFormulas(TDataModule1 &dm)
{
    QHash<int, QString> out;
    Database &db = common(dm);
    if (!hasFormulaField(db))
        return out;
    // Formulas are trimmed and blank ones skipped, so an empty formulas.value(id) means the charge
    // uses its mode. Without the column the map stays empty, and every charge falls back to its
    // mode.
    for (const QVariantList &r : db.rows(QStringLiteral("SELECT Charge_id, Formule FROM charge")))
        if (const QString f = r.value(1).toString().trimmed(); !f.isEmpty())
            out.insert(r.value(0).toInt(), f);
    return out;
}

// A formula's value: a finite number of at least 0. Otherwise empty, and
// `why` says what the evaluator found (or the value it gave).
std::optional<double> formulaValue(const QString &formula, const QVariantHash &variables, QString *why)
{
    // The evaluator's result is text. A numeric result is parsed after trimming, so " 12.5" gives
    // 12.5. A text result, "-3" or a non-finite value is rejected, with why set to that value.
    const tdv::formula::Outcome r = tdv::formula::evaluate(formula, variables);
    if (!r.ok) {
        *why = r.error;
        return std::nullopt;
    }
    bool number = false;
    const double v = r.value.trimmed().toDouble(&number);
    if (r.isText || !number || !std::isfinite(v) || v < 0) {
        *why = r.value;
        return std::nullopt;
    }
    return v;
}

// Four decimals, halves away from zero: 1.23456 → 12345.6 → 12346 → 1.2346. Stored prices, amounts
// and cost prices pass through it.
double round4(double v)
{
    return std::round(v * 10000.0) / 10000.0;
}

// The stored mode text for any letter case; empty when unknown.
QString knownMode(const QString &text)
{
    // " volume " matches Volume after trimming, whatever its case. The constant's own spelling is
    // returned, so the comparisons elsewhere can use exact equality.
    for (const char *m : {kModeUnitPrice, kModeVolume, kModeWeight})
        if (text.trimmed().compare(QLatin1String(m), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(m);
    return {};
}

// One past the maximum the query returns: with 41 the new id is 42. Callers call it after taking
// their TableLocks on the table.
int nextId(Database &db, const QString &sql)
{
    return db.scalar(sql).toInt() + 1;
}

// The state checks every charge command of an invoice shares.
Refusal invoiceOpenForCharges(TDataModule1 &dm, const QString &invoiceId, bool blockedToo = true)
{
    // Checked in order: the invoice is missing, then validated, then blocked. recalculate passes
    // blockedToo = false, so a blocked but unvalidated invoice can still be recalculated. This
    // read runs before the callers take their locks.
    const auto r = dm.mydb.rows(
        QStringLiteral("SELECT Valider, Bloque FROM Facture_Achat WHERE Id_Facture = ?"), {invoiceId});
    if (r.empty())
        return refused("strmsgInvoiceGone");
    if (r.front().value(0).toBool())
        return refused("strmsgPieceValider");
    if (blockedToo && r.front().value(1).toBool())
        return refused("strmsgDebloquerPiece");
    return {};
}

// One invoice line with its article's figures. articleId is the article's Num_Ligne, the key that
// charge_piece.article_id holds. net() example: quantity 3 at 8.5 gives 25.5.
struct InvoiceLine {
    int articleId = 0;
    QString code;
    double quantity = 0, netPrice = 0, volume = 0, weight = 0;
    double net() const { return quantity * netPrice; }
};

// The invoice's lines with their articles, in line order. The net unit
// price: Pu less its discount, to four decimals.
QList<InvoiceLine> invoiceLines(TDataModule1 &dm, const QString &invoiceId)
{
    QList<InvoiceLine> out;
    // The inner join leaves out lines whose Code_article has no Article row. The rows come in
    // num_ligne order, which the cost-price write in recalculate repeats.
    for (const QVariantList &r : dm.mydb.rows(
             QStringLiteral(
                 "SELECT A.Num_Ligne, L.Code_article, L.Qte_commande, L.Pu, L.Taux_remise, A.VOLUME, "
                 "A.POID_BRUT FROM facture_ligne_achat L INNER JOIN Article A ON A.Code_article = "
                 "L.Code_article WHERE L.Id_Facture = ? ORDER BY L.num_ligne"),
             {invoiceId})) {
        InvoiceLine l;
        l.articleId = r.value(0).toInt();
        l.code = r.value(1).toString();
        l.quantity = asDouble(r.value(2));
        const double pu = asDouble(r.value(3));
        // The discount is a percentage: Pu 10 with Taux_remise 15 gives 10 − 1.5 = 8.5.
        l.netPrice = round4(pu - pu * asDouble(r.value(4)) / 100.0);
        l.volume = asDouble(r.value(5));
        l.weight = asDouble(r.value(6));
        out << l;
    }
    return out;
}

// With lineCharges, reads the 'L' rows joined to their article, sorted by article code, then
// processing order, then ligne_id; recalculate relies on that order to chain the orders of a line.
// Otherwise reads only the global charges themselves ('G', article_id 0), leaving out their share
// rows, with a blank article code and name.
QList<InvoiceCharge> chargeRows(TDataModule1 &dm, const QString &invoiceId, bool lineCharges)
{
    const QString sql =
        lineCharges ? QStringLiteral(
                          "SELECT P.ligne_id, P.charge_id, P.article_id, A.Code_article, A.Nom_Article, "
                          "P.repartition, P.ordre_traitement, P.taux, P.quantite, P.prix_unitaire, "
                          "P.montant_ht, P.montant_tva, P.soumis_tva, P.taux_tva FROM charge_piece P INNER "
                          "JOIN Article A ON A.Num_Ligne = P.article_id WHERE P.piece_id = ? AND "
                          "P.code_piece = 'FF' AND P.type_charge = 'L' ORDER BY A.Code_article, "
                          "P.ordre_traitement, P.ligne_id")
                    : QStringLiteral(
                          "SELECT P.ligne_id, P.charge_id, P.article_id, '', '', P.repartition, "
                          "P.ordre_traitement, P.taux, P.quantite, P.prix_unitaire, P.montant_ht, "
                          "P.montant_tva, P.soumis_tva, P.taux_tva FROM charge_piece P WHERE P.piece_id = ? "
                          "AND P.code_piece = 'FF' AND P.type_charge = 'G' AND P.article_id = 0 ORDER BY "
                          "P.ligne_id");
    QList<InvoiceCharge> out;
    for (const QVariantList &r : dm.mydb.rows(sql, {invoiceId})) {
        InvoiceCharge c;
        c.ligneId = r.value(0).toInt();
        c.chargeId = r.value(1).toInt();
        c.articleId = r.value(2).toInt();
        c.articleCode = r.value(3).toString();
        c.articleName = r.value(4).toString();
        c.mode = r.value(5).toString().trimmed();
        c.order = r.value(6).toInt();
        c.rate = asDouble(r.value(7));
        c.quantity = asDouble(r.value(8));
        c.unitPrice = Currency::fromDouble(asDouble(r.value(9)));
        c.amountHt = Currency::fromDouble(asDouble(r.value(10)));
        c.amountTva = Currency::fromDouble(asDouble(r.value(11)));
        c.vat = r.value(12).toBool();
        c.vatRate = asDouble(r.value(13));
        out << c;
    }
    // No rows: the common database is not read for names.
    if (out.isEmpty())
        return out;
    // Names come from the common database by charge id; a charge missing there leaves chargeName
    // empty.
    QHash<int, QString> names;
    for (const QVariantList &r : common(dm).rows(QStringLiteral("SELECT Charge_id, Charge_name FROM charge")))
        names.insert(r.value(0).toInt(), r.value(1).toString());
    for (InvoiceCharge &c : out)
        c.chargeName = names.value(c.chargeId);
    return out;
}

// Reads the whole definition list from the common database on each call; empty when the id is
// unknown there.
std::optional<ChargeDefinition> definition(TDataModule1 &dm, int chargeId)
{
    for (const ChargeDefinition &d : chargeDefinitions(dm))
        if (d.id == chargeId)
            return d;
    return std::nullopt;
}

// Amounts start at 0 until a recalculation. Mode, VAT flag, VAT rate and processing order are
// copied from the definition, so later edits of the charge don't reach rows already added. The
// ligne_id is taken under the caller's lock on charge_piece.
void insertChargeRow(Database &db, const QString &invoiceId, const char *type, int articleId,
                     const ChargeDefinition &d, double rate, double quantity, double price)
{
    db.exec(
        QStringLiteral("INSERT INTO charge_piece (ligne_id, charge_id, piece_id, article_id, code_piece, "
                       "type_charge, prix_unitaire, montant_ht, montant_tva, taux, repartition, soumis_tva, "
                       "taux_tva, ordre_traitement, quantite) VALUES (?, ?, ?, ?, 'FF', ?, ?, 0, 0, ?, ?, ?, "
                       "?, ?, ?)"),
        {nextId(db, QStringLiteral("SELECT MAX(ligne_id) FROM charge_piece")), d.id, invoiceId, articleId,
         QString::fromLatin1(type), price, rate, d.mode, d.vat, d.vatRate, d.order, quantity});
}

// Identifies a row by invoice, type, article and charge. The adding commands check it first, so
// calling them twice adds nothing.
bool rowExists(Database &db, const QString &invoiceId, const char *type, int articleId, int chargeId)
{
    return anyRow(
        db,
        QStringLiteral("SELECT ligne_id FROM charge_piece WHERE piece_id = ? AND code_piece = 'FF' AND "
                       "type_charge = ? AND article_id = ? AND charge_id = ?"),
        {invoiceId, QString::fromLatin1(type), articleId, chargeId});
}

// The line charges' quantities and prices from the invoice's lines (an
// article on several lines: its first line); the number of lines.
int updateQuantities(Database &db, const QList<InvoiceLine> &lines, const QString &invoiceId)
{
    // seen keeps only the first line of each article, because the UPDATE sets every 'L' row of
    // that article on the invoice. Example: article 7 on lines with quantities 2 and then 5 → its
    // rows get 2. The count returned includes the skipped repeats.
    QList<int> seen;
    for (const InvoiceLine &l : lines) {
        if (seen.contains(l.articleId))
            continue;
        seen << l.articleId;
        db.exec(
            QStringLiteral("UPDATE charge_piece SET quantite = ?, prix_unitaire = ? WHERE article_id = ? AND "
                           "piece_id = ? AND type_charge = 'L'"),
            {l.quantity, l.netPrice, l.articleId, invoiceId});
    }
    return int(lines.size());
}

} // namespace

// ---- categories and charges ---------------------------------------------------------------

QList<ChargeCategory> chargeCategories(TDataModule1 &dm)
{
    QList<ChargeCategory> out;
    for (const QVariantList &r :
         common(dm).rows(QStringLiteral("SELECT Cat_id, Cat_name FROM categorie_charge ORDER BY Cat_id")))
        out << ChargeCategory{r.value(0).toInt(), r.value(1).toString()};
    return out;
}

QList<ChargeDefinition> chargeDefinitions(TDataModule1 &dm)
{
    // Sorted by category name, then id. The formula column is selected only when the common
    // database has it, else '' so that column 10 exists either way. An unknown or empty
    // Repartir_charge is read as "Prix Unitaire".
    QList<ChargeDefinition> out;
    for (const QVariantList &r : common(dm).rows(
             QStringLiteral("SELECT C.Charge_id, C.Cat_id, C.Charge_name, K.Cat_name, C.Credit, C.Debit, "
                            "C.Ordre_traitement, "
                            "C.Repartir_charge, C.Taux_tva, C.Soumis_tva, %1 FROM charge C INNER JOIN "
                            "categorie_charge K ON "
                            "K.Cat_id = C.Cat_id ORDER BY K.Cat_name, C.Charge_id")
                 .arg(hasFormulaField(common(dm)) ? QStringLiteral("C.Formule") : QStringLiteral("''")))) {
        ChargeDefinition d;
        d.id = r.value(0).toInt();
        d.categoryId = r.value(1).toInt();
        d.name = r.value(2).toString();
        d.categoryName = r.value(3).toString();
        d.credit = r.value(4).toString();
        d.debit = r.value(5).toString();
        d.order = r.value(6).toInt();
        const QString mode = knownMode(r.value(7).toString());
        d.mode = mode.isEmpty() ? QString::fromLatin1(kModeUnitPrice) : mode;
        d.vatRate = asDouble(r.value(8));
        d.vat = r.value(9).toBool();
        d.formula = r.value(10).toString().trimmed();
        out << d;
    }
    return out;
}

// Access level 5. Id 0 inserts under the next Cat_id; any other id renames that row, and
// strmsgRowGone is returned when no row matched. The name is stored trimmed. On success out.id is
// the category's id.
LandedSave saveChargeCategory(TDataModule1 &dm, int id, const QString &name)
{
    CheckAccessLevel(5);
    LandedSave out;
    if (name.trimmed().isEmpty()) {
        // LandedSave carries a Refusal as its base; assigning through the base reference sets the
        // refusal and leaves id at its default.
        static_cast<Refusal &>(out) = refused("strmsgCatOblogatoire");
        return out;
    }
    Database &db = common(dm);
    TableLocks locks(db, {QStringLiteral("categorie_charge")});
    Transaction tx(db);
    if (id == 0) {
        id = nextId(db, QStringLiteral("SELECT MAX(Cat_id) FROM categorie_charge"));
        db.exec(QStringLiteral("INSERT INTO categorie_charge (Cat_id, Cat_name) VALUES (?, ?)"),
                {id, name.trimmed()});
    } else if (db.exec(QStringLiteral("UPDATE categorie_charge SET Cat_name = ? WHERE Cat_id = ?"),
                       {name.trimmed(), id}) == 0) {
        static_cast<Refusal &>(out) = refused("strmsgRowGone");
        return out;
    }
    tx.commit();
    out.id = id;
    return out;
}

Refusal deleteChargeCategory(TDataModule1 &dm, int id)
{
    CheckAccessLevel(5);
    Database &db = common(dm);
    // charge is locked too, because the check reads it: a category still named by any charge is
    // refused, and nothing is deleted.
    TableLocks locks(db, {QStringLiteral("categorie_charge"), QStringLiteral("charge")});
    Transaction tx(db);
    if (anyRow(db, QStringLiteral("SELECT Cat_id FROM charge WHERE Cat_id = ?"), {id}))
        return refused("strmsgDeletingNotAllowedCharge");
    db.exec(QStringLiteral("DELETE FROM categorie_charge WHERE Cat_id = ?"), {id});
    tx.commit();
    return {};
}

// Access level 5. Name, mode, VAT rate and the formula's form are checked before the database is
// touched; the category is checked under the locks.
LandedSave saveCharge(TDataModule1 &dm, const ChargeDefinition &c)
{
    CheckAccessLevel(5);
    LandedSave out;
    const auto refuse = [&out](const char *key, const QString &detail = {}) {
        static_cast<Refusal &>(out) = refused(key, detail);
        return out;
    };
    if (c.name.trimmed().isEmpty())
        return refuse("strmsgChargeObligatoire");
    const QString mode = knownMode(c.mode);
    if (mode.isEmpty())
        return refuse("strmsgBadMode", c.mode);
    // A charge subject to VAT needs a rate above 0; the negated comparison also refuses NaN.
    if (c.vat && !(c.vatRate > 0))
        return refuse("strmsgTauxTva");
    const QString formula = c.formula.trimmed();
    if (!formula.isEmpty()) {
        // Every name a charge's formula may read, with values apart from
        // one another, so that a formula that cannot run is refused here.
        QVariantHash sample;
        int k = 0;
        for (const char *name : kChargeFormulaVariables)
            sample.insert(QString::fromLatin1(name), 100.0 + 7.25 * ++k);
        // Its sign and size depend on the invoice; its form does not.
        const tdv::formula::Outcome r = tdv::formula::evaluate(formula, sample);
        // Only an evaluation error or a text result refuses. A negative sample value is accepted,
        // because formulaValue checks the sign per invoice.
        if (!r.ok || r.isText)
            return refuse("strmsgBadFormula", r.ok ? r.value : r.error);
    }
    Database &db = common(dm);
    // A formula can't be kept without the column, while a charge without one is saved either way.
    if (!formula.isEmpty() && !hasFormulaField(db))
        return refuse("strmsgNoFormulaField");
    TableLocks locks(db, {QStringLiteral("charge"), QStringLiteral("categorie_charge")});
    Transaction tx(db);
    if (c.categoryId == 0 ||
        !anyRow(db, QStringLiteral("SELECT Cat_id FROM categorie_charge WHERE Cat_id = ?"), {c.categoryId}))
        return refuse("strmsgCatOblogatoire");
    // Order and VAT rate are clamped to at least 0. The same list serves both statements, with id
    // appended last for Charge_id or the WHERE.
    const QVariantList values{c.categoryId, c.name.trimmed(),         mode,    std::max(0, c.order),
                              bool(c.vat),  std::max(0.0, c.vatRate), c.debit, c.credit};
    int id = c.id;
    if (id == 0) {
        id = nextId(db, QStringLiteral("SELECT MAX(Charge_id) FROM charge"));
        db.exec(QStringLiteral(
                    "INSERT INTO charge (Cat_id, Charge_name, Repartir_charge, Ordre_traitement, "
                    "Soumis_tva, Taux_tva, Debit, Credit, Charge_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                QVariantList(values) << id);
    } else if (db.exec(
                   QStringLiteral("UPDATE charge SET Cat_id = ?, Charge_name = ?, Repartir_charge = ?, "
                                  "Ordre_traitement = ?, Soumis_tva = ?, Taux_tva = ?, Debit = ?, Credit = ? "
                                  "WHERE Charge_id = ?"),
                   QVariantList(values) << id) == 0) {
        return refuse("strmsgRowGone");
    }
    // The formula is written apart, so the INSERT and UPDATE also work where the column is
    // missing; an empty string clears an earlier formula.
    if (hasFormulaField(db))
        db.exec(QStringLiteral("UPDATE charge SET Formule = ? WHERE Charge_id = ?"), {formula, id});
    tx.commit();
    out.id = id;
    return out;
}

// Access level 5. The uses are looked up in dm.mydb before the common database's charge table is
// locked; the first table that still names the charge chooses the message.
Refusal deleteCharge(TDataModule1 &dm, int id)
{
    CheckAccessLevel(5);
    struct Use {
        const char *sql;
        const char *key;
    };
    static const Use uses[] = {
        {"SELECT charge_id FROM charge_piece WHERE charge_id = ?", "strmsgDeletingNotAllowedFour"},
        {"SELECT charge_id FROM famille_charge WHERE charge_id = ?", "strmsgDeletingNotAllowedFamille"},
        {"SELECT charge_id FROM article_charge WHERE charge_id = ?", "strmsgDeletingNotAllowedArticle"}};
    for (const Use &u : uses)
        if (anyRow(dm.mydb, QString::fromLatin1(u.sql), {id}))
            return refused(u.key);
    Database &db = common(dm);
    TableLocks locks(db, {QStringLiteral("charge")});
    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM charge WHERE Charge_id = ?"), {id});
    tx.commit();
    return {};
}

// ---- charges of an invoice --------------------------------------------------------------

QList<InvoiceCharge> invoiceLineCharges(TDataModule1 &dm, const QString &invoiceId)
{
    return chargeRows(dm, invoiceId, true);
}

QList<InvoiceCharge> invoiceGlobalCharges(TDataModule1 &dm, const QString &invoiceId)
{
    return chargeRows(dm, invoiceId, false);
}

// Access level 4, refused for a validated or blocked invoice. Unknown charge ids are dropped
// without a refusal, and an empty articleCode means every line. Rows get rate 0 and the line's
// quantity and net price. An article on several lines keeps the rows of its first line, because
// its later lines find them already there.
Refusal addLineCharges(TDataModule1 &dm, const QString &invoiceId, const QList<int> &chargeIds,
                       const QString &articleCode)
{
    CheckAccessLevel(4);
    if (Refusal r = invoiceOpenForCharges(dm, invoiceId); !r.ok())
        return r;
    QList<ChargeDefinition> defs;
    for (int id : chargeIds)
        if (auto d = definition(dm, id))
            defs << *d;
    Database &db = dm.mydb;
    TableLocks locks(db, {QStringLiteral("charge_piece")});
    Transaction tx(db);
    for (const InvoiceLine &l : invoiceLines(dm, invoiceId)) {
        if (!articleCode.isEmpty() && l.code != articleCode)
            continue;
        for (const ChargeDefinition &d : defs)
            if (!rowExists(db, invoiceId, "L", l.articleId, d.id))
                insertChargeRow(db, invoiceId, "L", l.articleId, d, 0, l.quantity, l.netPrice);
    }
    tx.commit();
    return {};
}

// Access level 4. A global charge row has article_id 0 and zero rate, quantity and price; ids
// unknown in the common database, or already on the invoice, add nothing.
Refusal addGlobalCharges(TDataModule1 &dm, const QString &invoiceId, const QList<int> &chargeIds)
{
    CheckAccessLevel(4);
    if (Refusal r = invoiceOpenForCharges(dm, invoiceId); !r.ok())
        return r;
    Database &db = dm.mydb;
    TableLocks locks(db, {QStringLiteral("charge_piece")});
    Transaction tx(db);
    for (int id : chargeIds)
        if (auto d = definition(dm, id); d && !rowExists(db, invoiceId, "G", 0, id))
            insertChargeRow(db, invoiceId, "G", 0, *d, 0, 0, 0);
    tx.commit();
    return {};
}

Refusal setGlobalChargeAmount(TDataModule1 &dm, const QString &invoiceId, int ligneId, double amount)
{
    CheckAccessLevel(4);
    if (Refusal r = invoiceOpenForCharges(dm, invoiceId); !r.ok())
        return r;
    // NaN, infinity, zero and negative amounts are refused. The amount is stored at four decimals:
    // 12.34567 → 12.3457.
    if (!std::isfinite(amount) || !(amount > 0))
        return refused("strmsgAmountNotPositive");
    Database &db = dm.mydb;
    TableLocks locks(db, {QStringLiteral("charge_piece")});
    Transaction tx(db);
    // Only the charge row itself of this invoice matches; a share row or another invoice's row
    // leaves 0 rows changed and gives strmsgRowGone.
    if (db.exec(
            QStringLiteral("UPDATE charge_piece SET montant_ht = ? WHERE ligne_id = ? AND piece_id = ? AND "
                           "type_charge = 'G' AND article_id = 0"),
            {round4(amount), ligneId, invoiceId}) == 0)
        return refused("strmsgRowGone");
    tx.commit();
    return {};
}

// Access level 4. Quantity and unit price are left as they are; a negative rate, VAT rate or order
// is stored as 0.
Refusal setLineChargeParameters(TDataModule1 &dm, const QString &invoiceId, int ligneId,
                                const LineChargeParameters &p)
{
    CheckAccessLevel(4);
    if (Refusal r = invoiceOpenForCharges(dm, invoiceId); !r.ok())
        return r;
    const QString mode = knownMode(p.mode);
    if (mode.isEmpty())
        return refused("strmsgBadMode", p.mode);
    if (p.vat && !(p.vatRate > 0))
        return refused("strmsgTauxTva");
    if (!definition(dm, p.chargeId))
        return refused("strmsgChargeObligatoire");
    Database &db = dm.mydb;
    TableLocks locks(db, {QStringLiteral("charge_piece")});
    Transaction tx(db);
    if (db.exec(QStringLiteral(
                    "UPDATE charge_piece SET repartition = ?, charge_id = ?, taux = ?, soumis_tva = ?, "
                    "taux_tva = ?, ordre_traitement = ? WHERE ligne_id = ? AND piece_id = ? AND "
                    "type_charge = 'L'"),
                {mode, p.chargeId, std::max(0.0, p.rate), p.vat, std::max(0.0, p.vatRate),
                 std::max(0, p.order), ligneId, invoiceId}) == 0)
        return refused("strmsgRowGone");
    tx.commit();
    return {};
}

Refusal deleteInvoiceCharge(TDataModule1 &dm, const QString &invoiceId, int ligneId)
{
    CheckAccessLevel(4);
    if (Refusal r = invoiceOpenForCharges(dm, invoiceId); !r.ok())
        return r;
    Database &db = dm.mydb;
    TableLocks locks(db, {QStringLiteral("charge_piece")});
    Transaction tx(db);
    // Reading the row first makes sure it belongs to this invoice before the delete, which then
    // goes by ligne_id alone.
    const auto row =
        db.rows(QStringLiteral("SELECT type_charge, article_id, charge_id FROM charge_piece WHERE "
                               "ligne_id = ? AND piece_id = ?"),
                {ligneId, invoiceId});
    if (row.empty())
        return refused("strmsgRowGone");
    db.exec(QStringLiteral("DELETE FROM charge_piece WHERE ligne_id = ?"), {ligneId});
    // A global charge takes its shares with it.
    if (row.front().value(0).toString() == QLatin1String("G") && row.front().value(1).toInt() == 0)
        db.exec(QStringLiteral(
                    "DELETE FROM charge_piece WHERE piece_id = ? AND code_piece = 'FF' AND type_charge "
                    "= 'G' AND charge_id = ?"),
                {invoiceId, row.front().value(2)});
    tx.commit();
    return {};
}

// Access level 4. Copies each line's article_charge rows whose charge still exists, with the rate
// rounded to a whole number (12.5 → 13). added counts inserted rows only. An article code goes
// once into withoutCharges when none of its charges is known.
ChargeImport importArticleCharges(TDataModule1 &dm, const QString &invoiceId)
{
    CheckAccessLevel(4);
    ChargeImport out;
    if (Refusal r = invoiceOpenForCharges(dm, invoiceId); !r.ok()) {
        static_cast<Refusal &>(out) = r;
        return out;
    }
    const QList<ChargeDefinition> defs = chargeDefinitions(dm);
    QHash<int, ChargeDefinition> byId;
    for (const ChargeDefinition &d : defs)
        byId.insert(d.id, d);
    Database &db = dm.mydb;
    TableLocks locks(db, {QStringLiteral("charge_piece")});
    Transaction tx(db);
    for (const InvoiceLine &l : invoiceLines(dm, invoiceId)) {
        const auto charges =
            db.rows(QStringLiteral(
                        "SELECT charge_id, taux FROM article_charge WHERE article_id = ? ORDER BY ligne_id"),
                    {l.articleId});
        bool any = false;
        for (const QVariantList &c : charges) {
            const auto d = byId.constFind(c.value(0).toInt());
            if (d == byId.constEnd())
                continue;
            any = true;
            // A row already on the invoice still counts as a known charge, because any was set
            // above.
            if (rowExists(db, invoiceId, "L", l.articleId, d->id))
                continue;
            insertChargeRow(db, invoiceId, "L", l.articleId, *d, std::round(asDouble(c.value(1))), l.quantity,
                            l.netPrice);
            ++out.added;
        }
        if (!any && !out.withoutCharges.contains(l.code))
            out.withoutCharges << l.code;
    }
    tx.commit();
    return out;
}

// Access level 4. Without any line charge on the invoice, out comes back before any lock or write;
// otherwise lines holds the invoice's line count from updateQuantities.
QuantityUpdate updateChargeQuantitiesPrices(TDataModule1 &dm, const QString &invoiceId)
{
    CheckAccessLevel(4);
    QuantityUpdate out;
    if (Refusal r = invoiceOpenForCharges(dm, invoiceId); !r.ok()) {
        static_cast<Refusal &>(out) = r;
        return out;
    }
    Database &db = dm.mydb;
    if (!anyRow(db,
                QStringLiteral("SELECT ligne_id FROM charge_piece WHERE piece_id = ? AND type_charge = 'L'"),
                {invoiceId}))
        return out;
    TableLocks locks(db, {QStringLiteral("charge_piece")});
    Transaction tx(db);
    out.lines = updateQuantities(db, invoiceLines(dm, invoiceId), invoiceId);
    tx.commit();
    return out;
}

namespace {

// The recalculation; `own`: under its own locks and transaction, else
// inside the caller's.
LandedResult recalculate(TDataModule1 &dm, const QString &invoiceId, bool own)
{
    LandedResult out;
    const auto refuse = [&out](const char *key, const QString &detail = {}) {
        static_cast<Refusal &>(out) = refused(key, detail);
        return out;
    };
    // Only a missing or validated invoice stops it; a blocked one is recalculated.
    if (Refusal r = invoiceOpenForCharges(dm, invoiceId, false); !r.ok()) {
        static_cast<Refusal &>(out) = r;
        return out;
    }
    // Every read happens here, before the locks and writes of step 3, and each refusal below
    // returns before anything is written.
    const QList<InvoiceLine> lines = invoiceLines(dm, invoiceId);
    const QList<InvoiceCharge> lineCharges = invoiceLineCharges(dm, invoiceId);
    const QList<InvoiceCharge> globals = invoiceGlobalCharges(dm, invoiceId);
    const QHash<int, QString> formulas = chargeFormulas(dm);

    // A line charge whose quantity or price is not above 0 stops the whole recalculation; the
    // message sends the user to the quantity-and-price update.
    for (const InvoiceCharge &c : lineCharges) {
        if (!(c.quantity > 0))
            return refuse("strmsgIncorrectQtyCharge");
        if (!(c.unitPrice.toDouble() > 0))
            return refuse("strmsgIncorrectPriceCharge");
    }

    // 1. Each global charge over the lines: the whole-line share of each line.
    double netTotal = 0, totalVolume = 0, totalWeight = 0;
    for (const InvoiceLine &l : lines) {
        netTotal += l.net();
        totalVolume += l.volume;
        totalWeight += l.weight;
    }
    const int n = int(lines.size());
    // shares[k][i] is global charge k's whole share on line i, with k in the order of globals.
    QList<QList<double>> shares; // [global][line]: whole-line share
    for (const InvoiceCharge &g : globals) {
        QList<double> s(n, 0.0);
        const double a = g.amountHt.toDouble();
        const QString mode = knownMode(g.mode);
        const QString formula = formulas.value(g.chargeId);
        // A global charge with amount 0 keeps zero shares and skips every check below.
        if (a != 0) {
            // Each line's part of the charge: key / sum of the keys.
            QList<double> keys(n, 0.0);
            double sum = 0;
            if (formula.isEmpty()) {
                // The mode's total must be above 0: Volume needs a total volume, Poids a total
                // weight, and any other mode a nonzero net total.
                if (mode == QLatin1String(kModeVolume) && !(totalVolume > 0))
                    return refuse("strmsgZeroVolume", g.chargeName);
                if (mode == QLatin1String(kModeWeight) && !(totalWeight > 0))
                    return refuse("strmsgZeroWeight", g.chargeName);
                if (mode != QLatin1String(kModeVolume) && mode != QLatin1String(kModeWeight) && netTotal == 0)
                    return refuse("strmsgZeroNetTotal", g.chargeName);
                // Example: a charge of 100 on lines netting 300 and 100 gives keys 300 and 100,
                // sum 400, and shares 75 and 25.
                for (int i = 0; i < n; ++i)
                    keys[i] = mode == QLatin1String(kModeVolume)   ? lines[i].volume
                              : mode == QLatin1String(kModeWeight) ? lines[i].weight
                                                                   : lines[i].net();
                sum = mode == QLatin1String(kModeVolume)   ? totalVolume
                      : mode == QLatin1String(kModeWeight) ? totalWeight
                                                           : netTotal;
            } else {
                // The formula gives each line's key, not its amount, so only the keys' proportions
                // count: keys 2 and 6 on 100 give 25 and 75.
                for (int i = 0; i < n; ++i) {
                    const InvoiceLine &l = lines[i];
                    QString why;
                    const std::optional<double> key =
                        formulaValue(formula,
                                     {{QStringLiteral("MONTANT"), a},
                                      {QStringLiteral("PU"), l.netPrice},
                                      {QStringLiteral("QTE"), l.quantity},
                                      {QStringLiteral("MONTANT_LIGNE"), l.net()},
                                      {QStringLiteral("VOLUME"), l.volume},
                                      {QStringLiteral("POIDS"), l.weight},
                                      {QStringLiteral("TOTAL_HT"), netTotal},
                                      {QStringLiteral("TOTAL_VOLUME"), totalVolume},
                                      {QStringLiteral("TOTAL_POIDS"), totalWeight}},
                                     &why);
                    if (!key)
                        return refuse("strmsgFormulaNotNumber", g.chargeName + QStringLiteral(" : ") + why);
                    keys[i] = *key;
                    sum += *key;
                }
                // All keys zero is refused; a zero key on some lines only leaves them without a
                // share.
                if (!(sum > 0))
                    return refuse("strmsgZeroFormulaKeys", g.chargeName);
            }
            for (int i = 0; i < n; ++i) {
                // Checked only for a nonzero global charge, because step 2 divides each share by
                // the line's quantity.
                if (!(lines[i].quantity > 0))
                    return refuse("strmsgZeroQuantity", lines[i].code);
                s[i] = a * keys[i] / sum;
            }
        }
        shares << s;
    }

    // 2. The line charges of each line, each order on the amounts of the
    // order before it, then the line's cost price.
    struct Computed {
        double amount = 0, vat = 0;
    };
    QHash<int, Computed> rowAmounts; // ligne_id -> per unit, from the article's first line
    QList<double> costPrices;
    double chargeHt = 0, chargeTva = 0;
    for (int i = 0; i < n; ++i) {
        const InvoiceLine &l = lines[i];
        // The line's per-unit part of every global charge: a share of 75 over quantity 3 gives 25.
        double g = 0;
        for (const QList<double> &s : shares)
            g += l.quantity > 0 ? s[i] / l.quantity : 0;
        QList<QPair<int, double>> done; // order, amount
        int previous = 0;
        bool first = true;
        double perUnit = 0;
        // lineCharges is sorted by article code, then order, so a line's charges come in ascending
        // order; the first one's order seeds previous.
        for (const InvoiceCharge &c : lineCharges) {
            if (c.articleId != l.articleId)
                continue;
            if (first) {
                previous = c.order;
                first = false;
            }
            const QString mode = knownMode(c.mode);
            // The amounts of the order just before this one (order 0 and
            // the same order take none).
            double prior = 0;
            // Orders 1, 1, 2: both order-1 charges take prior 0, and the order-2 charge takes the
            // sum of both order-1 amounts. previous then becomes 2.
            if (c.order != previous && c.order != 0)
                for (const auto &d : done)
                    if (d.first == previous)
                        prior += d.second;
            const QString formula = formulas.value(c.chargeId);
            double amount = 0;
            // A formula's value is the per-unit amount itself and the mode is ignored. BASE is the
            // unit-price mode's base, net price plus GLOBAL plus PRECEDENT.
            if (!formula.isEmpty()) {
                QString why;
                const std::optional<double> v =
                    formulaValue(formula,
                                 {{QStringLiteral("PU"), l.netPrice},
                                  {QStringLiteral("QTE"), l.quantity},
                                  {QStringLiteral("VOLUME"), l.volume},
                                  {QStringLiteral("POIDS"), l.weight},
                                  {QStringLiteral("TAUX"), c.rate},
                                  {QStringLiteral("GLOBAL"), g},
                                  {QStringLiteral("PRECEDENT"), prior},
                                  {QStringLiteral("BASE"), l.netPrice + g + prior}},
                                 &why);
                if (!v)
                    return refuse("strmsgFormulaNotNumber", c.chargeName + QStringLiteral(" : ") + why);
                amount = *v;
            } else if (mode == QLatin1String(kModeVolume)) {
                if (!(l.volume > 0))
                    return refuse("strmsgMissingVolume", l.code);
                amount = l.volume * c.rate / 100.0;
            } else if (mode == QLatin1String(kModeWeight)) {
                if (!(l.weight > 0))
                    return refuse("strmsgMissingWeight", l.code);
                amount = l.weight * c.rate / 100.0;
            } else {
                if (!(l.netPrice > 0))
                    return refuse("strmsgMissingPrice", l.code);
                // Example: (8.5 + 2 + 0) at rate 10 gives 1.05 per unit.
                amount = (l.netPrice + g + prior) * c.rate / 100.0;
            }
            amount = round4(amount);
            // VAT is per unit and rounded on its own: 1.05 at 20% gives 0.21.
            const double vat = c.vat ? round4(amount * c.vatRate / 100.0) : 0.0;
            done << qMakePair(c.order, amount);
            previous = c.order;
            perUnit += amount;
            // chargeHt adds the amount plus its VAT, times the quantity; chargeTva adds the amount
            // alone, times the quantity, for a charge whose VAT is above 0.
            chargeHt += (amount + vat) * l.quantity;
            if (vat > 0)
                chargeTva += amount * l.quantity;
            // Charge rows are per article, so for an article on several lines the first line's
            // amounts are the ones written back.
            if (!rowAmounts.contains(c.ligneId))
                rowAmounts.insert(c.ligneId, {amount, vat});
        }
        // Unit cost price: net price plus line charges plus global part, e.g. 8.5 + 1.05 + 2 =
        // 11.55.
        costPrices << round4(l.netPrice + perUnit + g);
    }
    // Global charges count whole; chargeTva takes a global charge's full amount when it has VAT
    // and a rate.
    for (const InvoiceCharge &g : globals) {
        chargeHt += g.amountHt.toDouble();
        if (g.vat && g.vatRate > 0)
            chargeTva += g.amountHt.toDouble();
    }

    // 3. Everything written at once.
    Database &db = dm.mydb;
    std::optional<TableLocks> locks;
    std::optional<Transaction> tx;
    // With own false the caller's locks and transaction cover these writes: both optionals stay
    // empty and nothing is committed here.
    if (own) {
        locks.emplace(db, QStringList{QStringLiteral("charge_piece"), QStringLiteral("facture_ligne_achat"),
                                      QStringLiteral("Facture_Achat"), QStringLiteral("Article")});
        tx.emplace(db);
    }
    // Share rows: one per global charge and article (the article's lines
    // together; per unit in "Prix Unitaire", the whole amount otherwise).
    db.exec(QStringLiteral(
                "DELETE FROM charge_piece WHERE piece_id = ? AND code_piece = 'FF' AND type_charge = 'G' "
                "AND article_id <> 0"),
            {invoiceId});
    for (int k = 0; k < globals.size(); ++k) {
        const InvoiceCharge &g = globals[k];
        // Per unit for every mode except Volume and Poids, matching step 1's net-total keys.
        const bool perUnitMode = knownMode(g.mode) != QLatin1String(kModeVolume) &&
                                 knownMode(g.mode) != QLatin1String(kModeWeight);
        // A QMap keyed by article id, so share rows are inserted in ascending article id; price
        // keeps the article's first line's net price.
        QMap<int, QPair<double, double>> byArticle; // article -> whole share, quantity
        QHash<int, double> price;
        for (int i = 0; i < n; ++i) {
            auto &acc = byArticle[lines[i].articleId];
            acc.first += shares[k][i];
            acc.second += lines[i].quantity;
            if (!price.contains(lines[i].articleId))
                price.insert(lines[i].articleId, lines[i].netPrice);
        }
        for (auto it = byArticle.cbegin(); it != byArticle.cend(); ++it) {
            // Article on two lines with shares 10 and 15 and quantities 2 and 3: unit-price mode
            // stores 25 / 5 = 5, and Volume or Poids stores 25.
            const double share =
                round4(perUnitMode ? (it->second > 0 ? it->first / it->second : 0) : it->first);
            const double vat = g.vat && g.vatRate > 0 ? round4(share * g.vatRate / 100.0) : 0.0;
            db.exec(
                QStringLiteral("INSERT INTO charge_piece (ligne_id, charge_id, piece_id, article_id, "
                               "code_piece, type_charge, prix_unitaire, montant_ht, montant_tva, taux, "
                               "repartition, soumis_tva, taux_tva, ordre_traitement, quantite) VALUES (?, ?, "
                               "?, ?, 'FF', 'G', ?, ?, ?, 0, ?, ?, ?, 0, ?)"),
                {nextId(db, QStringLiteral("SELECT MAX(ligne_id) FROM charge_piece")), g.chargeId, invoiceId,
                 it.key(), price.value(it.key()), share, vat, g.mode, g.vat, g.vatRate, it->second});
        }
    }
    // Writes back by ligne_id each line charge amount kept from an article's first line.
    for (auto it = rowAmounts.cbegin(); it != rowAmounts.cend(); ++it)
        db.exec(QStringLiteral("UPDATE charge_piece SET montant_ht = ?, montant_tva = ? WHERE ligne_id = ?"),
                {it->amount, it->vat, it.key()});
    // Same join and order as invoiceLines, so index i names the same line; the loop stops at the
    // shorter list.
    const auto keys =
        db.rows(QStringLiteral(
                    "SELECT L.num_ligne FROM facture_ligne_achat L INNER JOIN Article A ON A.Code_article = "
                    "L.Code_article WHERE L.Id_Facture = ? ORDER BY L.num_ligne"),
                {invoiceId});
    for (int i = 0; i < n && i < int(keys.size()); ++i) {
        db.exec(QStringLiteral("UPDATE facture_ligne_achat SET pu_revient = ? WHERE num_ligne = ?"),
                {costPrices[i], keys[i].value(0)});
        // The article's cost price and purchase price come from each of its lines in turn, so an
        // article on several lines keeps its last line's values.
        db.exec(QStringLiteral("UPDATE Article SET PU_REVIENT = ?, Pu_achat_HT = ? WHERE Num_Ligne = ?"),
                {costPrices[i], lines[i].netPrice, lines[i].articleId});
    }
    // The invoice's totals are stored at four decimals and returned in out.
    out.chargeHt = Currency::fromDouble(round4(chargeHt));
    out.chargeTva = Currency::fromDouble(round4(chargeTva));
    db.exec(QStringLiteral("UPDATE Facture_Achat SET charge_ht = ?, charge_tva = ? WHERE Id_Facture = ?"),
            {out.chargeHt.toDouble(), out.chargeTva.toDouble(), invoiceId});
    if (tx)
        tx->commit();
    return out;
}

} // namespace

// Access level 3; the recalculation takes its own locks and commits on its own.
LandedResult recalculateLandedCosts(TDataModule1 &dm, const QString &invoiceId)
{
    CheckAccessLevel(3);
    return recalculate(dm, invoiceId, true);
}

// The trimmed Num_Fact, or empty when the invoice no longer exists.
std::optional<QString> landedInvoiceNumber(TDataModule1 &dm, const QString &invoiceId)
{
    const auto r =
        dm.mydb.rows(QStringLiteral("SELECT Num_Fact FROM Facture_Achat WHERE Id_Facture = ?"), {invoiceId});
    if (r.empty())
        return std::nullopt;
    return r.front().value(0).toString().trimmed();
}

// No access check. An invoice with no 'FF' charge rows returns a default result and writes
// nothing. Otherwise quantities are refreshed and the recalculation runs inside the caller's
// transaction, so when it refuses, the quantity updates have already run there.
LandedResult refreshLandedCostsInSave(TDataModule1 &dm, const QString &invoiceId)
{
    if (!anyRow(dm.mydb,
                QStringLiteral("SELECT ligne_id FROM charge_piece WHERE piece_id = ? AND code_piece = 'FF'"),
                {invoiceId}))
        return {};
    updateQuantities(dm.mydb, invoiceLines(dm, invoiceId), invoiceId);
    return recalculate(dm, invoiceId, false);
}

} // namespace tdv::data
