/*
 * Gives a supplier invoice its figures, its edit (new or opened, add article, draft totals, save)
 * and its commands run while it is only being consulted (cancel an article's lines, recalculate,
 * refresh VAT rates, add or remove other taxes). The edit works on the header and lines tables of
 * a PurchaseEdit; save checks the typed values, then hands a header-writing lambda to
 * purchase::numberedSave, and a beforeCommit hook writes the payment rows, stored totals, pending
 * stock rows and open line. Each command goes through invoiceWork (user level, then
 * shortUnitOfWork) and, when it changes amounts, ends with storeSupplierInvoiceTotals followed by
 * supplierOpenLineFollows. The global UserLevel and the data module dm are shared by all of them.
 */
#include "datalayer/purchasing/SupplierInvoices.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/SalesWork_p.h"
#include "datalayer/documents/SupplierInvoiceSums_p.h"
#include "datalayer/purchasing/PurchaseWork_p.h"
#include "datalayer/purchasing/SupplierInvoiceList.h"
#include "datalayer/purchasing/SupplierPayments.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tdv::data {

using db::Currency;
using db::Database;
using db::EngineError;
using db::ErrorCode;
using db::Table;

namespace {

// The module name every refusal of this file carries; supplierInvoiceRefusal passes it to
// Refusal::refused, and kTexts registers the texts under it.
const char *const kModule = "SupplierInvoices";

// The text of each refusal key of this module. Texts such as strmsgAccessLevel or
// strmsgNumberTooLong end where a detail may follow: levelRefusal passes the level and save passes
// the refused number.
const RefusalTexts
    kTexts(kModule,
           {{"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
            {"strmsgNumFactureObligatoire", "Numéro de facture fournisseur obligatoire !"},
            {"strmsgDateFactureObligatoire", "Date de facture fournisseur obligatoire !"},
            {"strmsgAnyArticleEntered", "Aucun article saisi !"},
            {"strmsgSupplierRequired", "Veuillez choisir le fournisseur."},
            {"strmsginvoiceNumbreAlreadyUsed", "N° de facture déjà utilisé pour ce fournisseur dans l'année"},
            {"strmsgMissingIDorQty", "Code article et/ou qté manquant. Vérifiez les lignes de détails."},
            {"strmsgPieceValider", "Les modifications ne sont pas autorisées lorsque la pièce est validée."},
            {"strmsgDebloquerPiece", "La pièce est bloquée, vous devez la débloquer."},
            {"strmsgArticleBloquer", "Article bloqué"},
            {"strmsgCannotDeleteItem",
             "Impossible de supprimer. Des livraisons ont été effectuées sur l'article : "},
            {"strmsgCannotDeleteLine",
             "Impossible de supprimer la ligne. Motif : ligne de stock validée ou article composé."},
            {"strmsgInvoiceGone", "Cette facture n'existe plus."},
            {"strmsgNumberTooLong", "Le numéro a au plus 8 caractères : "},
            {"strmsgSettledPayments", "Des règlements sont déjà effectués sur la facture."},
            {"strmsgLineGone", "Cette ligne n'existe plus."},
            {"strmsgCannotAddTVA",
             "Vous ne pouvez pas insérer la TVA, celle-ci est prise en compte dans le calcul."},
            {"strmsgTaxAlreadyInserted", "La taxe est déjà insérée !"},
            {"strmsgTaxRequired", "Veuillez choisir la taxe."},
            {"strmsgTaxGone", "Cette taxe n'est plus sur la facture."},
            {"strmsgValeurIncorrect", "La valeur est incorrecte"},
            {"strmsgAdvanceTooHigh", "L'acompte doit être inférieur au montant de la pièce."},
            {"strmsgNoAdvanceToEdit", "La facture n'a pas d'acompte : saisissez-le avec le bouton acompte."},
            {"strmsgEngineError", "Erreur de la base de données : "},
            {"strmsgOperationRefused", "Opération refusée."}});

Currency money(const QVariant &v)
{
    if (v.typeId() == qMetaTypeId<Currency>())
        return v.value<Currency>();
    return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
}

// An invalid QDate becomes a null QVariant, so the field is written empty rather than given an
// invalid date.
QVariant dateOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// A failed save: the Refusal base is set by assigning through a reference to it, and badLine -1
// means no particular line is named.
SupplierInvoiceSave saveRefusal(const char *key, const QString &detail = {}, int badLine = -1)
{
    SupplierInvoiceSave out;
    static_cast<Refusal &>(out) = supplierInvoiceRefusal(key, detail);
    out.badLine = badLine;
    return out;
}

// A successful outcome gives the empty (ok) Refusal; otherwise its key and detail are kept under
// module "Purchasing" rather than this file's module.
Refusal fromPurchase(const PurchaseOutcome &o)
{
    if (o.ok())
        return {};
    return Refusal{QStringLiteral("Purchasing"), o.refusal, o.detail};
}

// The header fields that the commands and the edit check before changing anything: the number, the
// order it came from, the supplier, the date and the two flags.
struct StoredInvoice {
    QString numFact, numCommande, supplier;
    QDate date;
    bool validated = false, blocked = false;
};

// nullopt when no Facture_Achat row has this id; otherwise the first row, read in the order of the
// SELECT's columns.
std::optional<StoredInvoice> readInvoice(Database &db, const QString &id)
{
    const auto r =
        db.rows(QStringLiteral("SELECT Num_Fact, Num_commande, Code_four, Date_fact, Valider, Bloque FROM "
                               "Facture_Achat WHERE Id_Facture = ?"),
                {id});
    if (r.empty())
        return std::nullopt;
    const QVariantList &v = r.front();
    return StoredInvoice{v.value(0).toString(), v.value(1).toString(), v.value(2).toString(),
                         v.value(3).toDate(),   v.value(4).toBool(),   v.value(5).toBool()};
}

// A stored invoice that may still change: refused when it is gone, validated
// or (`blockedToo`) blocked.
Refusal changeable(const std::optional<StoredInvoice> &inv, bool blockedToo = true)
{
    if (!inv)
        return supplierInvoiceRefusal("strmsgInvoiceGone");
    if (inv->validated)
        return supplierInvoiceRefusal("strmsgPieceValider");
    // open and recalculateSupplierInvoice pass blockedToo false, so a blocked invoice can still be
    // opened or recalculated, but not changed by the other commands.
    if (blockedToo && inv->blocked)
        return supplierInvoiceRefusal("strmsgDebloquerPiece");
    return {};
}

// The level goes as the detail in decimal, so 3 gives "3" after the strmsgAccessLevel text.
Refusal levelRefusal(int level)
{
    return supplierInvoiceRefusal("strmsgAccessLevel", QString::number(level));
}

// One short unit of work on a saved invoice: the level, then the tables'
// locks (waited for a moment) and one transaction.
template <class Work>
Refusal invoiceWork(TDataModule1 &dm, const QStringList &tables, const char *label, Work &&work)
{
    // Checked before any lock is taken, so a user below level 3 never waits on a busy table.
    if (UserLevel < 3)
        return levelRefusal(3);
    return shortUnitOfWork(dm, tables, label, std::forward<Work>(work));
}

} // namespace

// The factory used for every refusal of this file and its callers, keyed under kModule.
Refusal supplierInvoiceRefusal(const char *key, const QString &detail)
{
    return Refusal::refused(kModule, key, detail);
}

// Pads the id with zeros to at least 8 decimal digits: 42 gives "00000042"; QString::arg treats
// the width as a minimum, so a longer id is not cut.
QString supplierInvoiceKey(int id)
{
    return QStringLiteral("%1").arg(id, 8, 10, QLatin1Char('0'));
}

// ---- figures --------------------------------------------------------------------------------

namespace {
// Declared here so supplierInvoiceTotals, above its definition, can finish its figures through the
// same rule the edit's draftTotals uses.
SupplierInvoiceTotals completedTotals(TDataModule1::SupplierInvoiceFigures f, Currency chargeHt,
                                      Currency chargeTva, int lines);
} // namespace

// The figures of a stored invoice: its header amounts go through completedTotals with the count of
// its lines. An unknown id returns default-constructed totals without running the rule.
SupplierInvoiceTotals supplierInvoiceTotals(Database &db, const QString &invoiceId)
{
    SupplierInvoiceTotals t;
    const auto r =
        db.rows(QStringLiteral("SELECT Total_ht, Montant_remise, Total_tva, autre_frais, tva_autre_frais, "
                               "frais_port, tva_frais_port, montant_autre_taxe, Montant_timbre, "
                               "Montant_acompte, charge_ht, charge_tva FROM Facture_Achat WHERE "
                               "Id_Facture = ?"),
                {invoiceId});
    if (r.empty())
        return t;
    const QVariantList &v = r.front();
    TDataModule1::SupplierInvoiceFigures f;
    f.totalHt = money(v.value(0));
    f.remise = money(v.value(1));
    f.totalTva = money(v.value(2));
    f.autreFrais = money(v.value(3));
    f.tvaAutreFrais = money(v.value(4));
    f.fraisPort = money(v.value(5));
    // tva_frais_port is read as a plain number, unlike the Currency amounts around it.
    f.tvaFraisPort = v.value(6).toDouble();
    f.autreTaxe = money(v.value(7));
    f.timbre = money(v.value(8));
    f.acompte = money(v.value(9));
    // charge_ht and charge_tva do not enter the net-to-pay rule; they are only passed through,
    // with charge_tva converted from a double.
    return completedTotals(
        f, money(v.value(10)), Currency::fromDouble(v.value(11).toDouble()),
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM facture_ligne_achat WHERE Id_Facture = ?"),
                  {invoiceId})
            .toInt());
}

namespace {
// The figures shown from the amounts an invoice holds (stored or being
// edited): the one net-to-pay rule of ComputeSupplierInvoiceFigures.
SupplierInvoiceTotals completedTotals(TDataModule1::SupplierInvoiceFigures f, Currency chargeHt,
                                      Currency chargeTva, int lines)
{
    SupplierInvoiceTotals t;
    // Fills f in place; totalHtApresRemise, fraisPortTtc, totalTtc and netAPayer are read from it
    // afterwards.
    TDataModule1::ComputeSupplierInvoiceFigures(f);
    t.totalHt = f.totalHt;
    t.remise = f.remise;
    t.netHt = f.totalHtApresRemise;
    t.totalTva = f.totalTva;
    t.autreTaxe = f.autreTaxe;
    t.autreFrais = f.autreFrais;
    t.tvaAutreFrais = f.tvaAutreFrais;
    // Sum of the three taxes: an other tax of 10, VAT on other costs of 2 and VAT of 38 give 50.
    t.totauxTaxes = f.autreTaxe + f.tvaAutreFrais + f.totalTva;
    t.fraisPortTtc = f.fraisPortTtc;
    t.totalTtc = f.totalTtc;
    t.timbre = f.timbre;
    t.acompte = f.acompte;
    t.netAPayer = f.netAPayer;
    t.chargeHt = chargeHt;
    t.chargeTva = chargeTva;
    t.lines = lines;
    return t;
}
} // namespace

// Maps to the generic totals of the document views; soldeDu is the net to pay itself, with no
// payment subtracted, and the other costs, charges and line count are left out.
InvoiceTotals asInvoiceTotals(const SupplierInvoiceTotals &s)
{
    InvoiceTotals t;
    t.totalHt = s.totalHt;
    t.remise = s.remise;
    t.netHt = s.netHt;
    t.totalTva = s.totalTva;
    t.autreTaxe = s.autreTaxe;
    t.totauxTaxes = s.totauxTaxes;
    t.fraisPortTtc = s.fraisPortTtc;
    t.totalTtc = s.totalTtc;
    t.timbre = s.timbre;
    t.acompte = s.acompte;
    t.netAPayer = s.netAPayer;
    t.soldeDu = s.netAPayer;
    return t;
}

// How one line's amounts chain: quantity 2 at 50 gives ht 100; a discount rate of 10 makes remise
// 100 × 0.10 = 10 and htNet 90; the tax comes from htNet and taxRate, and ttc is htNet plus that
// tax.
SupplierInvoiceLineView supplierInvoiceLineView(double quantity, Currency pu, double discountRate,
                                                double taxRate)
{
    SupplierInvoiceLineView v;
    v.ht = pu * quantity;
    // The rate as the amount decimals show it.
    v.remise = v.ht * RoundCurrency(discountRate / 100.0);
    v.htNet = v.ht - v.remise;
    v.tva = v.htNet.percent(taxRate);
    v.ttc = v.htNet + v.tva;
    return v;
}

// Writes the invoice's totals into its header; nothing happens when the invoice is gone. Other
// taxes are computed only when facturefour_taxe has rows for it, and then on the net and VAT of
// the first recalculation.
void storeSupplierInvoiceTotals(TDataModule1 &dm, const QString &invoiceId)
{
    const auto inv = readInvoice(dm.mydb, invoiceId);
    if (!inv)
        return;
    dm.RecalculerFactureAchat(inv->numCommande, invoiceId, inv->supplier, QStringLiteral("facture"));
    if (dm.mydb
            .scalar(QStringLiteral("SELECT COUNT(*) FROM facturefour_taxe WHERE id_facture = ?"), {invoiceId})
            .toInt() == 0)
        return;
    // The other taxes on the net before tax, then their sum into the header.
    const SupplierInvoiceTotals t = supplierInvoiceTotals(dm.mydb, invoiceId);
    dm.CalculTaxesPiece(QStringLiteral("FF"), invoiceId, t.netHt, t.totalTva);
    // The second recalculation brings the taxes just computed into the header totals; without it
    // the header would keep the sum from before them.
    dm.RecalculerFactureAchat(inv->numCommande, invoiceId, inv->supplier, QStringLiteral("facture"));
}

// A read-only browse of every invoice, sorted by id. All fields are hidden, then only the listed
// ones are shown with their captions; a listed field the table lacks is skipped. The caller owns
// the returned table.
std::unique_ptr<Table> supplierInvoiceSearch(Database &db)
{
    auto t = std::make_unique<Table>(&db, QStringLiteral("Facture_Achat"));
    t->setIndexFieldNames(QStringLiteral("Id_Facture"));
    t->setReadOnly(true);
    t->open();
    static const struct {
        const char *field, *caption;
    } kShown[] = {{"Num_Fact", "N° facture"},      {"Date_fact", "Date"},    {"Code_four", "Fournisseur"},
                  {"Num_commande", "Commande n°"}, {"Total_ht", "Total HT"}, {"Total_tva", "Total TVA"},
                  {"Id_Facture", "Identifiant"}};
    for (tdv::db::Field *f : t->fields())
        f->setVisible(false);
    for (const auto &s : kShown)
        if (tdv::db::Field *f = t->findField(QString::fromLatin1(s.field))) {
            f->setVisible(true);
            f->setDisplayLabel(QString::fromUtf8(s.caption));
        }
    return t;
}

// ---- the invoice's edit ---------------------------------------------------------------------

namespace {
// Besides the invoice's own tables: the receptions, which its conversions
// and list write.
const QStringList kInvoiceNeighbours{QStringLiteral("Reception")};
} // namespace

// Opens the edit as kind "FF", with the receptions locked alongside the invoice's own tables.
SupplierInvoiceEdit::SupplierInvoiceEdit(TDataModule1 &dm) : PurchaseEdit(dm, u"FF", kInvoiceNeighbours) {}

// Only level 3 may create. If the key openEdit gave is at or below the greatest retired id, the
// edit is reopened above it: with 120 retired, a key of 00000118 becomes "00000121".
Refusal SupplierInvoiceEdit::openNew()
{
    if (UserLevel < 3)
        return levelRefusal(3);
    openEdit({});
    // A deleted invoice's identifier is never given again.
    if (const qint64 retired = retiredSupplierInvoiceId(dm_.mydb); id().toLongLong() <= retired)
        edit_->openNew(supplierInvoiceKey(int(retired + 1)));
    // Every amount starts at zero and every flag false, so totals and checks never read a null
    // from a new header.
    Table &h = edit_->header();
    for (const char *money :
         {"Total_ht", "Total_tva", "Montant_remise", "Montant_timbre", "Montant_acompte", "autre_frais",
          "tva_autre_frais", "frais_port", "charge_ht", "montant_autre_taxe"})
        h.fieldByName(QString::fromLatin1(money))->setAsCurrency(Currency());
    h.fieldByName(QStringLiteral("charge_tva"))->setAsFloat(0);
    for (const char *flag : {"Valider", "Bloque", "Comptabilisee", "Regle", "Annule", "Transf_avoir"})
        h.fieldByName(QString::fromLatin1(flag))->setAsBoolean(false);
    // The kept values are what save compares against; cleared, they give no baseline of a stored
    // invoice for a new one.
    keptNumber_.clear();
    keptSupplier_.clear();
    keptDate_ = {};
    keptBlocked_ = false;
    keptLines_ = 0;
    keptDownPayment_ = Currency();
    return {};
}

// Any edit already open is dropped first. A gone or validated invoice is refused, but a blocked
// one opens, since blockedToo is false.
Refusal SupplierInvoiceEdit::open(const QString &invoiceId)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    cancel();
    const auto inv = readInvoice(dm_.mydb, invoiceId);
    if (Refusal out = changeable(inv, false); !out.ok())
        return out;
    openEdit(invoiceId);
    // The stored state when the invoice was opened: save uses it for the duplicate-number check,
    // the blocked-lines rule, the down-payment change and the renaming of pending stock rows.
    keptNumber_ = inv->numFact;
    keptSupplier_ = inv->supplier;
    keptDate_ = inv->date;
    keptBlocked_ = inv->blocked;
    keptLines_ = edit_->lines().recordCount();
    keptDownPayment_ = edit_->header().fieldByName(QStringLiteral("Montant_acompte"))->asCurrency();
    return {};
}

// A blocked header refuses new lines; an unknown article gives strmsgOperationRefused, and a
// blocked article is refused only while the ArticleBloque setting is on.
Refusal SupplierInvoiceEdit::addArticle(const QString &article)
{
    if (header().fieldByName(QStringLiteral("Bloque"))->asBoolean())
        return supplierInvoiceRefusal("strmsgDebloquerPiece");
    const auto r = dm_.mydb.rows(
        QStringLiteral(
            "SELECT Pu_achat_HT, PU_REVIENT, Code_depot, BLOQUE FROM Article WHERE Code_article = ?"),
        {article});
    if (r.empty())
        return supplierInvoiceRefusal("strmsgOperationRefused");
    if (ArticleBloque && r.front().value(3).toBool())
        return supplierInvoiceRefusal("strmsgArticleBloquer");
    Table &l = lines();
    // A line still being typed is posted first, so append does not leave it unposted.
    if (l.isEditing())
        l.post();
    // The new line takes quantity 1, the article's purchase and cost prices, its tax rate, its
    // depot, no discount, nothing delivered and not validated, and is posted at once.
    l.append();
    l.fieldByName(QStringLiteral("Code_article"))->setAsString(article);
    l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(1);
    l.fieldByName(QStringLiteral("Pu"))->setAsCurrency(money(r.front().value(0)));
    l.fieldByName(QStringLiteral("pu_revient"))->setAsCurrency(money(r.front().value(1)));
    l.fieldByName(QStringLiteral("taux_tva"))->setAsFloat(dm_.GetArticleTaxRate(article));
    l.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(0);
    l.fieldByName(QStringLiteral("Qte_livre"))->setAsFloat(0);
    l.fieldByName(QStringLiteral("valider"))->setAsBoolean(false);
    l.fieldByName(QStringLiteral("code_depot"))->setAsString(r.front().value(2).toString());
    l.post();
    return {};
}

// Totals for the screen while editing, without writing anything; a closed edit gives default
// totals. The lines are summed from their row values, and typed amounts override the header's
// stored ones.
SupplierInvoiceTotals SupplierInvoiceEdit::draftTotals(const SaveInput &typed)
{
    SupplierInvoiceTotals none;
    if (!isOpen())
        return none;
    Table &h = header();
    Table &l = lines();
    const auto amount = [&h](const char *f) { return h.fieldByName(QString::fromLatin1(f))->asCurrency(); };
    TDataModule1::SupplierInvoiceFigures f;
    int count = 0;
    // Read in place (the line being typed included): the cursor and the
    // line's edit stay as they are.
    while (l.canFetchMore())
        l.fetchMore();
    const auto at = [&l](int row, const char *name) {
        return l.rowValue(row, l.fieldByName(QString::fromLatin1(name))->index());
    };
    for (int row = 0; row < l.rowCount(); ++row) {
        // A line without article goes at the save: it counts for nothing.
        if (at(row, "Code_article").toString().trimmed().isEmpty())
            continue;
        ++count;
        addSupplierInvoiceLine(f, at(row, "Qte_commande").toDouble(), money(at(row, "Pu")),
                               at(row, "Taux_remise").toDouble(), at(row, "taux_tva").toDouble());
    }
    f.totalHt = RoundToStep(f.totalHt);
    f.remise = RoundToStep(f.remise);
    f.totalTva = RoundToStep(f.totalTva);
    // The other costs are rounded to the step, but their VAT is taken as it stands.
    f.autreFrais = RoundToStep(typed.autreFrais.value_or(amount("autre_frais")));
    f.tvaAutreFrais = typed.tvaAutreFrais.value_or(amount("tva_autre_frais"));
    f.fraisPort = amount("frais_port");
    f.tvaFraisPort = h.fieldByName(QStringLiteral("tva_frais_port"))->asFloat();
    // The other taxes are computed again at the save; until then the stored amount.
    f.autreTaxe = amount("montant_autre_taxe");
    f.timbre = amount("Montant_timbre");
    f.acompte = amount("Montant_acompte");
    // A typed down payment counts only for an invoice already saved, and never below zero: a typed
    // -5 becomes 0.
    if (typed.downPayment && !isNew())
        f.acompte = std::max(*typed.downPayment, Currency());
    return completedTotals(f, amount("charge_ht"),
                           Currency::fromDouble(h.fieldByName(QStringLiteral("charge_tva"))->asFloat()),
                           count);
}

SupplierInvoiceSave SupplierInvoiceEdit::save(const SaveInput &in)
{
    // Without an open edit there is nothing to save.
    if (!isOpen())
        return saveRefusal("strmsgInvoiceGone");
    Table &h = header();
    Table &l = lines();
    // Pending edits are posted so the checks below read the typed values.
    if (h.isEditing())
        h.post();
    if (l.isEditing())
        l.post();
    Database &db = dm_.mydb;
    const bool creating = isNew();
    const QString invoiceId = id();
    const auto field = [&h](const char *f) { return h.fieldByName(QString::fromLatin1(f)); };
    const QString numFact = in.numFact.trimmed();
    const QString supplier = field("Code_four")->asString().trimmed();

    if (numFact.isEmpty())
        return saveRefusal("strmsgNumFactureObligatoire");
    // Never stored cut: a cut number would name another invoice.
    if (numFact.size() > 8)
        return saveRefusal("strmsgNumberTooLong", numFact);
    if (!in.dateFact.isValid())
        return saveRefusal("strmsgDateFactureObligatoire");
    // Every line is looked at: the ones without article are dropped, the
    // first one left without a quantity above 0 refuses the save.
    int row = 0, bad = -1;
    QList<int> empty;
    // bad counts only lines that have an article: with lines [A, no article, B at quantity 0],
    // empty is [1] and bad is 2 - 1 = 1, B's index once the empty line is gone.
    for (l.first(); !l.eof(); l.next(), ++row) {
        if (l.fieldByName(QStringLiteral("Code_article"))->asString().trimmed().isEmpty())
            empty << row;
        else if (bad < 0 && !(l.fieldByName(QStringLiteral("Qte_commande"))->asFloat() > 0))
            bad = row - int(empty.size());
    }
    // Also true with no lines at all, when row and empty.size() are both 0.
    if (int(empty.size()) == row)
        return saveRefusal("strmsgAnyArticleEntered");
    if (supplier.isEmpty())
        return saveRefusal("strmsgSupplierRequired");
    // The supplier's number is the invoice's identity: one invoice per
    // (number, supplier) in a year, letter case aside.
    if ((creating || numFact.compare(keptNumber_, Qt::CaseInsensitive) != 0 ||
         supplier.compare(keptSupplier_, Qt::CaseInsensitive) != 0 ||
         in.dateFact.year() != keptDate_.year()) &&
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Facture_Achat WHERE UPPER(Num_Fact) = UPPER(?) AND "
                                 "UPPER(Code_four) = UPPER(?) AND Date_fact >= ? AND Date_fact < ? AND "
                                 "Id_Facture <> ?"),
                  {numFact, supplier, QDate(in.dateFact.year(), 1, 1), QDate(in.dateFact.year() + 1, 1, 1),
                   invoiceId})
                .toInt() > 0)
        return saveRefusal("strmsginvoiceNumbreAlreadyUsed", QStringLiteral(" : ") + numFact);
    // Empty lines go from the last one back, so the earlier indices stay valid; setRecNo counts
    // from 1, hence the + 1. This runs before the bad-line refusal, so badLine matches the lines
    // left.
    for (int k = int(empty.size()) - 1; k >= 0; --k) {
        l.setRecNo(empty[k] + 1);
        l.deleteRecord();
    }
    if (bad >= 0)
        return saveRefusal("strmsgMissingIDorQty", {}, bad);
    // A blocked invoice keeps its lines.
    if (!creating && keptBlocked_ && field("Bloque")->asBoolean() && l.recordCount() > keptLines_)
        return saveRefusal("strmsgDebloquerPiece");
    // Only for an invoice already saved with a typed amount different from the kept one.
    const bool downPaymentChanged = !creating && in.downPayment && *in.downPayment != keptDownPayment_;
    if (downPaymentChanged) {
        // A down payment can be changed only through the invoice's own down-payment row (Acompte
        // true); without one, the change is refused.
        if (!db.scalar(
                   QStringLiteral("SELECT COUNT(*) FROM Reglement_Four WHERE Id_Facture = ? AND Acompte = ?"),
                   {invoiceId, true})
                 .toInt())
            return saveRefusal("strmsgNoAdvanceToEdit");
    }

    // Copied before the save, for the beforeCommit hook to rename the pending rows from the old
    // number and date.
    const QString oldNumber = keptNumber_;
    const QDate oldDate = keptDate_;
    QString number = numFact;
    // Reglement_Four is named besides the edit's own tables, and the number goes by reference. The
    // lambda writes the header, sets the hook and saves.
    const PurchaseOutcome saved = purchase::numberedSave(
        *edit_, {QStringLiteral("Reglement_Four")}, "strmsginvoiceNumbreAlreadyUsed",
        "TfmFactureFour.mnPostClick", number, [&] {
            h.edit();
            field("Num_Fact")->setAsString(numFact);
            field("Date_fact")->setValue(dateOrNull(in.dateFact));
            field("Num_commande")->setAsString(in.numCommande.trimmed());
            if (in.autreFrais)
                field("autre_frais")->setAsCurrency(*in.autreFrais);
            if (in.tvaAutreFrais)
                field("tva_autre_frais")->setAsCurrency(*in.tvaAutreFrais);
            if (creating)
                field("Valider")->setAsBoolean(false);
            if (downPaymentChanged)
                field("Montant_acompte")
                    ->setAsCurrency(*in.downPayment > Currency() ? *in.downPayment : Currency());
            h.post();
            // Captures save's locals by reference, so it may run only while this save call is
            // still running.
            edit_->beforeCommit = [&](DocumentEdit &) {
                if (downPaymentChanged) {
                    // The invoice's own down-payment row, by its invoice and
                    // its flag: never a row of another document.
                    if (*in.downPayment > Currency())
                        db.exec(QStringLiteral(
                                    "UPDATE Reglement_Four SET Montant_Reg = ? WHERE Id_Facture = ? AND "
                                    "Acompte = ?"),
                                {in.downPayment->toVariant(), invoiceId, true});
                    else {
                        db.exec(
                            QStringLiteral("DELETE FROM Reglement_Four WHERE Id_Facture = ? AND Acompte = ?"),
                            {invoiceId, true});
                        // With its down-payment row gone, the invoice names no payment number.
                        db.exec(QStringLiteral("UPDATE Facture_Achat SET Num_Reg = ? WHERE Id_Facture = ?"),
                                {QString(), invoiceId});
                    }
                }
                // Settled payment rows take the invoice's current number, supplier and order, so
                // they keep naming it after a renumbering.
                db.exec(
                    QStringLiteral("UPDATE Reglement_Four SET Num_Fact = ?, Code_four = ?, Num_Commande = ? "
                                   "WHERE Id_Facture = ? AND Regler = ?"),
                    {numFact, supplier, in.numCommande.trimmed(), invoiceId, true});
                // After the payment rows are written, so the totals and the open line computed
                // next see them.
                storeSupplierInvoiceTotals(dm_, invoiceId);
                // The pending rows carry the invoice's number: they follow
                // it, at the invoicing stage only (UpdateEncoursStock then
                // brings them in step with the lines).
                if (!creating && oldNumber != numFact && ValidationStockAchat == QLatin1String("FACTURE"))
                    dm_.UpdateNumPieceEncoursStock(oldNumber, numFact, supplier, oldDate,
                                                   QStringLiteral("FF"));
                // A new invoice opens its balance; a modified one's first
                // open line follows its net to pay.
                if (creating)
                    writeSupplierOpenLine(dm_, db, invoiceId);
                else
                    supplierOpenLineFollows(db, invoiceId);
                // An optional hook of the edit's owner, run inside the same save.
                if (afterSave)
                    afterSave(db, invoiceId);
            };
            edit_->save({});
        });
    // On failure the edit stays open, as cancel is not called, so the user can correct the values
    // and save again.
    if (!saved.ok()) {
        SupplierInvoiceSave out;
        static_cast<Refusal &>(out) = fromPurchase(saved);
        return out;
    }
    // Only a successful save is logged; cancel then closes the edit, and out carries the saved id.
    dm_.LogTransaction(QStringLiteral("Traitement facture d'achat  ") + numFact);
    SupplierInvoiceSave out;
    out.id = invoiceId;
    cancel();
    return out;
}

// ---- commands in consultation ---------------------------------------------------------------

namespace {
// The tables the line commands write, locked together for each unit of work.
const QStringList kLineTables{QStringLiteral("Facture_Achat"), QStringLiteral("facture_ligne_achat"),
                              QStringLiteral("encours_stock"), QStringLiteral("Reglement_Four"),
                              QStringLiteral("facturefour_taxe")};
} // namespace

// Cancels every line of the article that the numbered line holds. Blocked or validated invoices
// are refused; all the lines are checked before any is touched, and when no other article remains
// the whole invoice is deleted instead.
Refusal cancelSupplierInvoiceLine(TDataModule1 &dm, const QString &invoiceId, int lineNumber)
{
    return invoiceWork(dm, kLineTables, "TfmFactureFour.cmdDeleteItemClick", [&](Database &db) -> Refusal {
        const auto inv = readInvoice(db, invoiceId);
        if (Refusal out = changeable(inv); !out.ok())
            return out;
        const auto line =
            db.rows(QStringLiteral("SELECT Code_article, Qte_livre FROM facture_ligne_achat WHERE "
                                   "num_ligne = ? AND Id_Facture = ?"),
                    {lineNumber, invoiceId});
        if (line.empty())
            return supplierInvoiceRefusal("strmsgLineGone");
        const QString article = line.front().value(0).toString();
        // Every line of the article goes: each one is checked first.
        const auto lines =
            db.rows(QStringLiteral("SELECT num_ligne, Qte_livre FROM facture_ligne_achat WHERE "
                                   "Id_Facture = ? AND Code_article = ?"),
                    {invoiceId, article});
        // A line with a quantity delivered above zero, or one posted to stock, refuses the whole
        // command before any pending row is removed.
        for (const QVariantList &r : lines) {
            if (r.value(1).toDouble() > 0)
                return supplierInvoiceRefusal("strmsgCannotDeleteItem", article);
            if (dm.IsLinePostedToStock(nullptr, r.value(0).toInt(), inv->numFact, article, inv->date, true))
                return supplierInvoiceRefusal("strmsgCannotDeleteLine");
        }
        for (const QVariantList &r : lines)
            dm.DeleteEncoursStockLigne(r.value(0).toInt(), QStringLiteral("FF"), inv->numFact, article,
                                       inv->date);
        const int others =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM facture_ligne_achat WHERE Id_Facture = ? AND "
                                     "Code_article <> ?"),
                      {invoiceId, article})
                .toInt();
        // Removing the last article would leave no lines, so the invoice itself goes with its
        // payment rows, unless a payment is settled or a down payment is recorded.
        if (others == 0) {
            // The whole invoice goes: never while a payment is settled on it.
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Reglement_Four WHERE Id_Facture = ? AND "
                                         "(Regler = ? OR Acompte = ?)"),
                          {invoiceId, true, true})
                    .toInt() > 0)
                return supplierInvoiceRefusal("strmsgSettledPayments");
            db.exec(QStringLiteral("DELETE FROM Reglement_Four WHERE Id_Facture = ?"), {invoiceId});
            dm.DeleteFactureAchat(inv->numCommande, invoiceId);
            return {};
        }
        // With other articles left, only this article's lines go, then the header totals and the
        // open line follow the smaller amount.
        db.exec(QStringLiteral("DELETE FROM facture_ligne_achat WHERE Id_Facture = ? AND Code_article = ?"),
                {invoiceId, article});
        storeSupplierInvoiceTotals(dm, invoiceId);
        supplierOpenLineFollows(db, invoiceId);
        return {};
    });
}

// A blocked invoice may be recalculated (blockedToo false); only the stored totals and the open
// line are rewritten.
Refusal recalculateSupplierInvoice(TDataModule1 &dm, const QString &invoiceId)
{
    return invoiceWork(dm, kLineTables, "TfmFactureFour.cmdRecalculerClick", [&](Database &db) -> Refusal {
        if (Refusal out = changeable(readInvoice(db, invoiceId), false); !out.ok())
            return out;
        storeSupplierInvoiceTotals(dm, invoiceId);
        supplierOpenLineFollows(db, invoiceId);
        return {};
    });
}

// Each line's VAT rate is read again from its article through GetArticleTaxRate, then the totals
// and the open line follow.
Refusal updateSupplierInvoiceVat(TDataModule1 &dm, const QString &invoiceId)
{
    return invoiceWork(dm, kLineTables, "TfmFactureFour.cmdMAJTVAClick", [&](Database &db) -> Refusal {
        if (Refusal out = changeable(readInvoice(db, invoiceId)); !out.ok())
            return out;
        for (const QVariantList &r :
             db.rows(QStringLiteral(
                         "SELECT num_ligne, Code_article FROM facture_ligne_achat WHERE Id_Facture = ?"),
                     {invoiceId}))
            db.exec(QStringLiteral("UPDATE facture_ligne_achat SET taux_tva = ? WHERE num_ligne = ?"),
                    {dm.GetArticleTaxRate(r.value(1).toString()), r.value(0)});
        storeSupplierInvoiceTotals(dm, invoiceId);
        supplierOpenLineFollows(db, invoiceId);
        return {};
    });
}

// ---- other taxes ----------------------------------------------------------------------------

namespace {
// The tables that adding or removing an other tax writes.
const QStringList kTaxTables{QStringLiteral("facturefour_taxe"), QStringLiteral("Reglement_Four")};
} // namespace

// The choice is checked before any lock: a code of 0 or less, or a rate that is not at least 0
// (NaN included), is refused, and so is a VAT tax, as VAT is already part of the totals.
Refusal addSupplierInvoiceTax(TDataModule1 &dm, const QString &invoiceId, const InvoiceTaxChoice &tax)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    if (tax.code <= 0)
        return supplierInvoiceRefusal("strmsgTaxRequired");
    if (!(tax.rate >= 0))
        return supplierInvoiceRefusal("strmsgValeurIncorrect");
    if (dm.IsTaxeTva(tax.code))
        return supplierInvoiceRefusal("strmsgCannotAddTVA");
    return invoiceWork(dm, kTaxTables, "TfmFactureFour.cmnAddTaxClick", [&](Database &db) -> Refusal {
        if (Refusal out = changeable(readInvoice(db, invoiceId)); !out.ok())
            return out;
        // The same tax code may be on an invoice only once.
        if (db.scalar(QStringLiteral(
                          "SELECT COUNT(*) FROM facturefour_taxe WHERE id_facture = ? AND code_taxe = ?"),
                      {invoiceId, tax.code})
                .toInt() > 0)
            return supplierInvoiceRefusal("strmsgTaxAlreadyInserted");
        const int line =
            db.nextAutoIncrement(QStringLiteral("facturefour_taxe"), QStringLiteral("Num_Ligne"));
        // The amount starts at zero; storeSupplierInvoiceTotals computes it next, since the
        // invoice now has a tax row.
        db.exec(QStringLiteral(
                    "INSERT INTO facturefour_taxe (Num_Ligne, code_taxe, id_facture, taux_taxe, ordre, "
                    "IsTaxByRate, montant) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {line, tax.code, invoiceId, tax.rate, tax.ordre, tax.byRate, Currency().toVariant()});
        storeSupplierInvoiceTotals(dm, invoiceId);
        supplierOpenLineFollows(db, invoiceId);
        return {};
    });
}

// A tax line that is not on this invoice deletes nothing, with no refusal; the totals are still
// recalculated.
Refusal removeSupplierInvoiceTax(TDataModule1 &dm, const QString &invoiceId, int taxLine)
{
    return invoiceWork(dm, kTaxTables, "TfmFactureFour.cmnCancelTaxClick", [&](Database &db) -> Refusal {
        if (Refusal out = changeable(readInvoice(db, invoiceId)); !out.ok())
            return out;
        // Only a row of this invoice: another invoice's tax is never touched.
        db.exec(QStringLiteral("DELETE FROM facturefour_taxe WHERE Num_Ligne = ? AND id_facture = ?"),
                {taxLine, invoiceId});
        storeSupplierInvoiceTotals(dm, invoiceId);
        supplierOpenLineFollows(db, invoiceId);
        return {};
    });
}

// Read through the shared document-tax reader under kind "FF".
QList<InvoiceTaxRow> supplierInvoiceTaxes(TDataModule1 &dm, const QString &invoiceId)
{
    return documentTaxes(dm, *documentKind(u"FF"), invoiceId);
}

} // namespace tdv::data
