/*
 * Stores, lists, edits, copies and deletes supplier orders (Commande_Four with their lines in
 * Detail_Cde_Four), and enters or cancels their down payments in Reglement_Four. Totals come
 * either from the order's stored columns or from the lines being edited. SupplierOrderEdit keeps
 * the order's number, supplier invoice number and date, order date and down payment as they were
 * at opening. Its save compares against these kept values to decide which duplicate checks to run
 * and which neighbouring rows to rewrite: receptions, the payment row, the invoice and pending
 * stock. Deletion, line cancellation and down-payment changes run their refusal checks once for
 * the caller and again inside unitOfWork. Cancelling an order's last line deletes the whole order.
 */
#include "datalayer/purchasing/SupplierOrders.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/PurchaseNumbering.h"
#include "datalayer/purchasing/PurchaseWork_p.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"

#include <iterator>

namespace tdv::data {

using db::Currency;
using db::Database;
using db::EngineError;
using db::ErrorCode;
using db::Table;
using namespace purchase;

namespace {

// The piece type of an order: it matches the kind given to PurchaseEdit and marks the order's rows
// in encours_stock, both in deletions and in renumbering.
const char *const kOrder = "CF";

// An invalid date is written as NULL rather than as an invalid QDate. This is used for Date_Fact,
// the payment date and the cheque date.
QVariant dateOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// Goes through double, so a NULL column becomes a zero amount.
Currency money(const QVariant &v)
{
    return Currency::fromDouble(v.toDouble());
}

// A snapshot of one Commande_Four row. fromStockEntries is read from the column valider. idFacture
// and numFact are empty when the order has no invoice.
struct StoredOrder {
    QString id, number, supplier, numFact, idFacture, codeReg;
    QDate date;
    bool transferred = false, blocked = false, fromStockEntries = false;
    Currency acompte;
};

// Returns nullopt when no row has that id. Columns are read by position, so the SELECT list and
// the assignments below must stay in the same order.
std::optional<StoredOrder> readOrder(Database &db, const QString &id)
{
    const auto r =
        db.rows(QStringLiteral("SELECT Num_Commande, Date_Commande, Code_Four, Num_Fact, Id_Facture, "
                               "transferer, Bloque, valider, Code_Reg, acompte FROM Commande_Four "
                               "WHERE Id_Commande = ?"),
                {id});
    if (r.empty())
        return std::nullopt;
    const QVariantList &v = r.front();
    StoredOrder o;
    o.id = id;
    o.number = v.value(0).toString();
    o.date = v.value(1).toDate();
    o.supplier = v.value(2).toString();
    o.numFact = v.value(3).toString();
    o.idFacture = v.value(4).toString();
    o.transferred = v.value(5).toBool();
    o.blocked = v.value(6).toBool();
    o.fromStockEntries = v.value(7).toBool();
    o.codeReg = v.value(8).toString();
    o.acompte = money(v.value(9));
    return o;
}

// Whether stock has moved for a line of the order (elements of composed
// articles included).
bool anyLinePosted(TDataModule1 &dm, const StoredOrder &o)
{
    // Each line is checked against the order's own number and date, not against a date of the
    // line. The first posted line ends the search.
    for (const QVariantList &r : dm.mydb.rows(
             QStringLiteral("SELECT num_ligne, Code_article FROM Detail_Cde_Four WHERE Id_Commande = ?"),
             {o.id}))
        if (dm.IsLinePostedToStock(nullptr, r.value(0).toInt(), o.number, r.value(1).toString(), o.date,
                                   true))
            return true;
    return false;
}

// The receptions made from the order: its number and supplier.
QVariantList receptionsOf(Database &db, const StoredOrder &o)
{
    // Receptions are matched by order number and supplier, not by order id. This is why a
    // renumbering save must also rewrite Reception.Num_commande, or they would no longer be found.
    QVariantList ids;
    for (const QVariantList &r : db.rows(
             QStringLiteral("SELECT Id_Reception FROM Reception WHERE Num_commande = ? AND Code_Four = ?"),
             {o.number, o.supplier}))
        ids << r.value(0);
    return ids;
}

// Each reception's lines are joined to their header, so the posting check gets the reception's
// code and date. The first posted line of any reception answers true.
bool anyReceptionLinePosted(TDataModule1 &dm, const QVariantList &receptions)
{
    for (const QVariant &id : receptions)
        for (const QVariantList &r :
             dm.mydb.rows(QStringLiteral(
                              "SELECT L.num_ligne, H.Code_Reception, L.Code_article, H.Date_Reception FROM "
                              "Detail_Reception L JOIN Reception H ON H.Id_Reception = L.Id_Reception WHERE "
                              "L.Id_Reception = ?"),
                          {id}))
            if (dm.IsLinePostedToStock(nullptr, r.value(0).toInt(), r.value(1).toString(),
                                       r.value(2).toString(), r.value(3).toDate(), true))
                return true;
    return false;
}

// Checks in order: blocked, then transferred, then posted stock; an empty outcome means deletion
// is allowed. A transferred order whose invoice is validated is refused as already validated,
// unless it was made from stock entries. Every other transferred order asks for its invoice to be
// deleted first, naming the supplier invoice number. For example, a transferred order with no
// Id_Facture counts as not validated and gets strmsgMustDeleteInvoice.
PurchaseOutcome deletionRefusal(TDataModule1 &dm, const StoredOrder &o)
{
    if (o.blocked)
        return PurchaseOutcome::refused("strmsgOrderLocked", o.number);
    if (o.transferred) {
        const bool validated =
            !o.idFacture.isEmpty() &&
            dm.mydb
                .scalar(QStringLiteral("SELECT Valider FROM Facture_Achat WHERE Id_Facture = ?"),
                        {o.idFacture})
                .toBool();
        if (validated && !o.fromStockEntries)
            return PurchaseOutcome::refused("strmsgAlreadyValidated", o.number);
        return PurchaseOutcome::refused("strmsgMustDeleteInvoice", o.numFact);
    }
    if (anyLinePosted(dm, o))
        return PurchaseOutcome::refused("strmsgCannotDeletePiece");
    return {};
}

// The reception's pending stock rows are found by type "BR" and the reception's code and date. If
// the header is already gone, that step is skipped and only the deletes by id run.
void deleteReceptionRows(Database &db, const QVariant &id)
{
    const auto head = db.rows(
        QStringLiteral("SELECT Code_Reception, Date_Reception FROM Reception WHERE Id_Reception = ?"), {id});
    if (!head.empty())
        db.exec(QStringLiteral(
                    "DELETE FROM encours_stock WHERE type_piece = ? AND num_piece = ? AND date_piece = ?"),
                {QStringLiteral("BR"), head.front().value(0), head.front().value(1)});
    db.exec(QStringLiteral("DELETE FROM Detail_Reception WHERE Id_Reception = ?"), {id});
    db.exec(QStringLiteral("DELETE FROM Reception WHERE Id_Reception = ?"), {id});
}

// The key is stored as Latin-1 text; an empty number and id mark the result as a refusal.
SupplierOrderSave saveRefusal(const char *key, const QString &detail = {})
{
    SupplierOrderSave out;
    out.refusal = QString::fromLatin1(key);
    out.detail = detail;
    return out;
}

} // namespace

// ---- totals ---------------------------------------------------------------------------------

SupplierOrderTotals supplierOrderTotals(Database &db, const QString &orderId)
{
    // An unknown order yields default-constructed totals. The derived totals are built from the
    // stored columns: 1000 HT with a 50 discount and 190 VAT gives net HT 950 and TTC 1140; with a
    // 200 down payment, the net due is 940.
    SupplierOrderTotals t;
    const auto r =
        db.rows(QStringLiteral("SELECT total_ht, Montant_Remise, total_tva, acompte FROM Commande_Four "
                               "WHERE Id_Commande = ?"),
                {orderId});
    if (r.empty())
        return t;
    t.totalHt = money(r.front().value(0));
    t.remise = money(r.front().value(1));
    t.totalTva = money(r.front().value(2));
    t.acompte = money(r.front().value(3));
    t.netHt = t.totalHt - t.remise;
    t.totalTtc = t.netHt + t.totalTva;
    t.totalNet = t.totalTtc - t.acompte;
    t.lines =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Cde_Four WHERE Id_Commande = ?"), {orderId})
            .toInt();
    return t;
}

// Works from the lines in the dataset, so unsaved edits count. Each line's tax is rounded with
// RoundCurrency before it is summed, and each sum is rounded with RoundToStep. The loop leaves the
// dataset's cursor at eof.
SupplierOrderTotals supplierOrderLineTotals(db::DataSet &lines, Currency acompte)
{
    SupplierOrderTotals t;
    Currency ht, remise, tva;
    for (lines.first(); !lines.eof(); lines.next()) {
        const TDataModule1::LineAmounts a = TDataModule1::SupplierOrderLineAmounts(
            lines.fieldByName(QStringLiteral("Qte_commande"))->asFloat(),
            lines.fieldByName(QStringLiteral("Pu"))->asCurrency(),
            lines.fieldByName(QStringLiteral("Taux_remise"))->asFloat(),
            lines.fieldByName(QStringLiteral("taux_tva"))->asFloat());
        ht += a.gross;
        remise += a.discount;
        // Rounding per line rather than once on the total keeps the VAT equal to the sum of the
        // VAT shown on each line.
        tva += Currency::fromDouble(RoundCurrency(a.tax.toDouble()));
        ++t.lines;
    }
    t.totalHt = RoundToStep(ht);
    t.remise = RoundToStep(remise);
    t.totalTva = RoundToStep(tva);
    t.netHt = t.totalHt - t.remise;
    t.totalTtc = t.netHt + t.totalTva;
    t.acompte = acompte;
    t.totalNet = t.totalTtc - acompte;
    return t;
}

// ---- the order's edit -----------------------------------------------------------------------

namespace {
// Besides the order's own tables: its invoice and its receptions, which a
// save writes.
const QStringList kOrderNeighbours{QStringLiteral("Facture_Achat"), QStringLiteral("Reception"),
                                   QStringLiteral("Detail_Reception")};
} // namespace

// Opens the edit for kind "CF" and names the invoice and reception tables as neighbours, because a
// save also writes those.
SupplierOrderEdit::SupplierOrderEdit(TDataModule1 &dm) : PurchaseEdit(dm, u"CF", kOrderNeighbours) {}

// Refuses when no edit is open or the article code is unknown. The article's BLOQUE flag refuses
// it only when ArticleBloque is set. Any line still being edited is posted first, so append starts
// a fresh row. The new line gets quantity 1, the article's purchase price (0 when NULL), tax,
// warehouse, no discount, nothing received and the header's current number.
PurchaseOutcome SupplierOrderEdit::addArticle(const QString &article)
{
    if (!isOpen())
        return PurchaseOutcome::refused("strmsgOrderGone");
    const auto r = dm_.mydb.rows(
        QStringLiteral("SELECT Pu_achat_HT, Code_depot, BLOQUE FROM Article WHERE Code_article = ?"),
        {article});
    if (r.empty())
        return PurchaseOutcome::refused("strmsgOperationRefused");
    if (ArticleBloque && r.front().value(2).toBool())
        return PurchaseOutcome::refused("strmsgArticleBlocked");
    Table &l = lines();
    if (l.isEditing())
        l.post();
    l.append();
    l.fieldByName(QStringLiteral("Code_article"))->setAsString(article);
    l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(1);
    l.fieldByName(QStringLiteral("Pu"))
        ->setValue(r.front().value(0).isNull() ? QVariant(0.0) : r.front().value(0));
    l.fieldByName(QStringLiteral("taux_tva"))->setAsFloat(dm_.GetArticleTaxRate(article));
    l.fieldByName(QStringLiteral("Code_Taxe"))->setAsFloat(dm_.GetCodeTaxeArticle(article));
    l.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(0);
    l.fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(0);
    l.fieldByName(QStringLiteral("CODE_DEPOT"))->setAsString(r.front().value(1).toString());
    l.fieldByName(QStringLiteral("Num_commande"))
        ->setAsString(header().fieldByName(QStringLiteral("Num_Commande"))->asString());
    l.post();
    return {};
}

// A level below 3 is refused before anything opens. The kept values are reset so that those of an
// order opened earlier do not feed this new order's save comparisons.
PurchaseOutcome SupplierOrderEdit::openNew()
{
    if (UserLevel < 3)
        return levelRefusal(3);
    openEdit({});
    edit_->header().fieldByName(QStringLiteral("acompte"))->setAsCurrency(Currency());
    for (const char *flag : {"transferer", "Bloque", "valider", "avoir", "Livrer"})
        edit_->header().fieldByName(QString::fromLatin1(flag))->setAsBoolean(false);
    keptNumber_.clear();
    keptNumFact_.clear();
    keptDate_ = {};
    keptDateFact_ = {};
    keptDownPayment_ = Currency();
    return {};
}

// Any open edit is dropped first. A transferred order cannot be edited. The kept values are what
// save later compares against. The supplier invoice date is taken from the opened header, the
// others from the stored row.
PurchaseOutcome SupplierOrderEdit::open(const QString &orderId)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    cancel();
    const auto o = readOrder(dm_.mydb, orderId);
    if (!o)
        return PurchaseOutcome::refused("strmsgOrderGone");
    if (o->transferred)
        return PurchaseOutcome::refused("strmsgOrderTransferedInvoice");
    openEdit(orderId);
    keptNumber_ = o->number;
    keptNumFact_ = o->numFact;
    keptDate_ = o->date;
    keptDateFact_ = edit_->header().fieldByName(QStringLiteral("Date_Fact"))->asDate();
    keptDownPayment_ = o->acompte;
    return {};
}

// Pending header and line edits are posted first, so the checks below read what was typed. The
// checks run in order, and each returns at the first refusal.
SupplierOrderSave SupplierOrderEdit::save(const SaveInput &in)
{
    if (!isOpen())
        return saveRefusal("strmsgOrderGone");
    Table &h = header();
    Table &l = lines();
    if (h.isEditing())
        h.post();
    if (l.isEditing())
        l.post();
    Database &db = dm_.mydb;
    const bool creating = isNew();
    const QString orderId = id();
    const auto field = [&h](const char *f) { return h.fieldByName(QString::fromLatin1(f)); };
    const QDate date = field("Date_Commande")->asDate();
    const QString supplier = field("Code_Four")->asString().trimmed();
    const QString numFact = in.numFact.trimmed();
    const QString typedDigits = in.number.trimmed();
    // The prefix is upper-cased and joined to the digits, then cut to 8 characters: " bc" with
    // "12" gives "BC12".
    const QString typed = (in.prefix.trimmed().toUpper() + typedDigits).left(8);

    // A stored order must keep a number. A new order may leave it empty and take the next free
    // one.
    if (!creating && typedDigits.isEmpty())
        return saveRefusal("strstrNumeroCommande");
    if (!date.isValid())
        return saveRefusal("strstrDateCommande");
    if (supplier.isEmpty())
        return saveRefusal("strmsgSupplierRequired");
    if (l.recordCount() == 0)
        return saveRefusal("strmsgAucunArticleSaisie");
    // A supplier invoice number must not be borne by another order of the same supplier. It is
    // checked only on creation, or when its first 20 characters differ from the kept ones.
    if (!numFact.isEmpty() && (creating || numFact.left(20) != keptNumFact_.left(20)) &&
        db.scalar(QStringLiteral(
                      "SELECT Num_Commande FROM Commande_Four WHERE Num_Fact = ? AND Code_Four = ? AND "
                      "Id_Commande <> ?"),
                  {numFact, supplier, orderId})
            .isValid())
        return saveRefusal("strmsgInvoiceNumberAlreadyUsed", QStringLiteral(" : ") + numFact);
    // A number of the order's year that another order bears is refused; a
    // number used in another year only is free.
    const bool typedNew = creating && !typedDigits.isEmpty() && AllowInputCode;
    // Compares the prefixed, cut number with the number at opening, so retyping the same number is
    // not a renumbering.
    const bool renumbered = !creating && typed != keptNumber_;
    if ((typedNew || renumbered) &&
        dm_.NumPieceExistsInYear(QStringLiteral("Commande_Four"), QStringLiteral("Num_Commande"),
                                 QStringLiteral("Date_Commande"), typed, date))
        return saveRefusal("strmsgOrderNumberAlreadyUsed", QStringLiteral(" : ") + typed);
    // Every line needs an article and a quantity above 0. The loop moves the lines' cursor.
    for (l.first(); !l.eof(); l.next())
        if (l.fieldByName(QStringLiteral("Code_article"))->asString().trimmed().isEmpty() ||
            l.fieldByName(QStringLiteral("Qte_commande"))->asFloat() <= 0)
            return saveRefusal("strmsgMissingIDorQty");
    const QString codeReg = field("Code_Reg")->asString();
    // Only a stored order whose caller passes a down payment different from the opening value
    // counts as a change.
    const bool downPaymentChanged = !creating && in.downPayment && *in.downPayment != keptDownPayment_;
    if (downPaymentChanged) {
        if (codeReg.isEmpty())
            return saveRefusal("strmsgNoAdvanceToEdit");
        // A positive down payment must stay below the lines' TTC: with TTC 1140, an amount of 1140
        // is refused and 1139.99 passes. An amount of 0 or less removes the down payment.
        if (*in.downPayment > Currency() && *in.downPayment >= supplierOrderLineTotals(l).totalTtc)
            return saveRefusal("strmsgAdvanceTooHigh");
    }

    QString number;
    // The lambda chooses the number, writes the header, registers the beforeCommit hook and saves.
    // number is filled in by the lambda and read after numberedSave returns.
    const PurchaseOutcome saved = numberedSave(
        *edit_, {QStringLiteral("Reglement_Four")}, "strmsgOrderNumberAlreadyUsed",
        "frmFactureFour : line : ", number, [&] {
            if (!creating)
                number = typed;
            else if (typedNew)
                number = typed;
            else
                number = takeNextFreeNumber(dm_, edit_->kind(),
                                            dm_.codificationPrefix("Code_bon_commande").left(4), date);
            // Typed numbers are already cut to 8 characters, so only a generated number can be
            // refused here.
            if (number.size() > 8)
                throw EngineError(ErrorCode::InvalidValue, number, QStringLiteral("Num_Commande"));
            h.edit();
            field("Num_Commande")->setAsString(number);
            field("Num_Fact")->setAsString(numFact);
            field("Date_Fact")->setValue(dateOrNull(in.dateFact));
            if (downPaymentChanged) {
                // Removal zeroes acompte and clears Code_Reg in the header. The hook still deletes
                // the payment row because codeReg was captured before this point.
                const bool removed = *in.downPayment <= Currency();
                field("acompte")->setAsCurrency(removed ? Currency() : *in.downPayment);
                if (removed)
                    field("Code_Reg")->setAsString(QString());
            }
            h.post();
            // The hook captures these locals and number by reference, so it is valid only while
            // this lambda is running.
            const QString oldNumber = keptNumber_;
            const QDate oldDate = keptDate_;
            edit_->beforeCommit = [&](DocumentEdit &) {
                // The lines take the final number whether or not it changed.
                db.exec(QStringLiteral("UPDATE Detail_Cde_Four SET Num_commande = ? WHERE Id_Commande = ?"),
                        {number, orderId});
                if (downPaymentChanged) {
                    // Exactly the order's down-payment row, by its number.
                    if (*in.downPayment > Currency())
                        db.exec(
                            QStringLiteral("UPDATE Reglement_Four SET Montant_Reg = ? WHERE Num_Reg = ? AND "
                                           "Acompte = ? AND Num_Commande = ?"),
                            {in.downPayment->toVariant(), codeReg, true, oldNumber});
                    else
                        db.exec(
                            QStringLiteral("DELETE FROM Reglement_Four WHERE Num_Reg = ? AND Acompte = ? AND "
                                           "Num_Commande = ?"),
                            {codeReg, true, oldNumber});
                }
                // The order's totals are recomputed after its lines and its payment row have been
                // rewritten.
                dm_.RecalculerCommandeFour(orderId);
                // Renumbering carries the old number over to the payment row, the reception lines,
                // the receptions and the pending stock rows. Detail_Reception is updated before
                // Reception because its subquery still finds the receptions by the old number.
                if (renumbered) {
                    db.exec(QStringLiteral("UPDATE Reglement_Four SET Num_Commande = ? WHERE Num_Reg = ? AND "
                                           "Num_Commande = ?"),
                            {number, field("Code_Reg")->asString(), oldNumber});
                    db.exec(QStringLiteral(
                                "UPDATE Detail_Reception SET Num_commande = ? WHERE Num_commande = ? AND "
                                "Id_Reception IN (SELECT Id_Reception FROM Reception WHERE Num_commande "
                                "= ? AND Code_Four = ?)"),
                            {number, oldNumber, oldNumber, supplier});
                    db.exec(
                        QStringLiteral(
                            "UPDATE Reception SET Num_commande = ? WHERE Num_commande = ? AND Code_Four = ?"),
                        {number, oldNumber, supplier});
                    dm_.UpdateNumPieceEncoursStock(oldNumber, number, supplier, oldDate,
                                                   QString::fromLatin1(kOrder));
                }
                // Every save copies the supplier invoice number onto the order's receptions, found
                // by the final number.
                db.exec(QStringLiteral(
                            "UPDATE Reception SET Num_Fact = ? WHERE Num_commande = ? AND Code_Four = ?"),
                        {numFact, number, supplier});
                const QString idFacture = field("Id_Facture")->asString();
                // The invoice made from the order is rewritten only when its number or date
                // differs from the values at opening.
                if (!idFacture.isEmpty() && (numFact != keptNumFact_ || in.dateFact != keptDateFact_))
                    db.exec(QStringLiteral(
                                "UPDATE Facture_Achat SET Num_Fact = ?, Date_fact = ? WHERE Id_Facture = ?"),
                            {numFact, dateOrNull(in.dateFact), idFacture});
            };
            edit_->save({});
        });
    // A refusal from numberedSave is carried over as a SupplierOrderSave. On success, the edit is
    // closed.
    if (!saved.ok())
        return saveRefusal(saved.refusal.toLatin1().constData(), saved.detail);
    SupplierOrderSave out;
    out.number = number;
    out.id = orderId;
    cancel();
    return out;
}

// ---- duplicate ------------------------------------------------------------------------------

SupplierOrderSave duplicateSupplierOrder(TDataModule1 &dm, const QString &orderId)
{
    Database &db = dm.mydb;
    const auto source =
        db.rows(QStringLiteral("SELECT Code_Four, Num_Convention FROM Commande_Four WHERE Id_Commande = ?"),
                {orderId});
    if (source.empty())
        return saveRefusal("strmsgOrderGone");
    // The copy goes through a new SupplierOrderEdit, so it meets the same checks and numbering as
    // an order entered by hand.
    SupplierOrderEdit copy(dm);
    // Level 3, then the order's locks.
    if (PurchaseOutcome opened = copy.openNew(); !opened.ok()) {
        SupplierOrderSave out;
        // Copies the refusal into the PurchaseOutcome part of the result.
        static_cast<PurchaseOutcome &>(out) = opened;
        return out;
    }
    Table &h = copy.header();
    h.edit();
    h.fieldByName(QStringLiteral("Code_Four"))->setValue(source.front().value(0));
    h.fieldByName(QStringLiteral("Num_Convention"))->setValue(source.front().value(1));
    // The copy bears today's date. Its number is left empty, so save with a default input takes
    // the next free number for that date.
    h.fieldByName(QStringLiteral("Date_Commande"))->setAsDate(QDate::currentDate());
    h.post();
    // The copied fields of a line; the rest is a new line's (nothing
    // received, no invoice, no movement).
    static const char *const kCopied[] = {"Code_article", "code_um",         "Qte_commande", "Pu",
                                          "Taux_remise",  "taux_tva",        "Code_Taxe",    "CODE_DEPOT",
                                          "Code_four",    "ref_article_four"};
    // Builds the column list from kCopied, so each column's position in the SELECT matches the
    // index used at the assignment below.
    QString columns;
    for (const char *f : kCopied)
        columns += (columns.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromLatin1(f);
    Table &l = copy.lines();
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT ") + columns +
                     QStringLiteral(" FROM Detail_Cde_Four WHERE Id_Commande = ? ORDER BY num_ligne"),
                 {orderId})) {
        l.append();
        for (int i = 0; i < int(std::size(kCopied)); ++i)
            l.fieldByName(QString::fromLatin1(kCopied[i]))->setValue(r.value(i));
        // Nothing of the copied line counts as received.
        l.fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(0);
        l.post();
    }
    // Saves with a default input: no typed number, no supplier invoice number or date, and no
    // down-payment change.
    return copy.save({});
}

// ---- deletion -------------------------------------------------------------------------------

PurchaseOutcome checkDeleteSupplierOrder(TDataModule1 &dm, const QString &orderId)
{
    const auto o = readOrder(dm.mydb, orderId);
    if (!o)
        return PurchaseOutcome::refused("strmsgOrderGone");
    return deletionRefusal(dm, *o);
}

// False when the order does not exist.
bool supplierOrderHasReceptions(Database &db, const QString &orderId)
{
    const auto o = readOrder(db, orderId);
    return o && !receptionsOf(db, *o).isEmpty();
}

PurchaseOutcome deleteSupplierOrder(TDataModule1 &dm, const QString &orderId, bool withReceptions)
{
    // The checks are run again inside the unit of work, because the order may have changed since
    // checkDeleteSupplierOrder. Writes go in order: stock entries given back, pending stock rows,
    // the down payment row, the lines, the header, then the receptions.
    return unitOfWork(
        dm, 3,
        {QStringLiteral("Commande_Four"), QStringLiteral("Detail_Cde_Four"), QStringLiteral("Facture_Achat"),
         QStringLiteral("Reception"), QStringLiteral("Detail_Reception"), QStringLiteral("encours_stock"),
         QStringLiteral("Reglement_Four"), QStringLiteral("Entree_Stock")},
        "deleteSupplierOrder", [&](Database &db) {
            const auto o = readOrder(db, orderId);
            if (!o)
                refuse("strmsgOrderGone");
            if (PurchaseOutcome out = deletionRefusal(dm, *o); !out.ok())
                throw Refused{out};
            const QVariantList receptions = receptionsOf(db, *o);
            // An order made by grouping stock entries takes its receptions
            // with it and gives its entries back.
            const bool dropReceptions = withReceptions || o->fromStockEntries;
            // Receptions are dropped only if none of their lines has moved stock. Otherwise the
            // whole deletion is refused.
            if (dropReceptions && anyReceptionLinePosted(dm, receptions))
                refuse("strmsgCannotDeletePiece");
            // The stock entries grouped into the order become free again: not transferred, with no
            // order and no note.
            if (o->fromStockEntries)
                db.exec(
                    QStringLiteral("UPDATE Entree_Stock SET TRANSFERER = ?, Num_Commande = ?, NOTE = ? WHERE "
                                   "Num_Commande = ?"),
                    {false, QString(), QString(), o->number});
            // The order's pending stock rows are matched by type "CF" and by its number, date and
            // supplier.
            db.exec(QStringLiteral("DELETE FROM encours_stock WHERE type_piece = ? AND num_piece = ? AND "
                                   "date_piece = ? AND code_tiers = ?"),
                    {QString::fromLatin1(kOrder), o->number, o->date, o->supplier});
            if (!o->codeReg.isEmpty())
                db.exec(QStringLiteral("DELETE FROM Reglement_Four WHERE Num_Reg = ? AND Acompte = ? AND "
                                       "Num_Commande = ?"),
                        {o->codeReg, true, o->number});
            db.exec(QStringLiteral("DELETE FROM Detail_Cde_Four WHERE Id_Commande = ?"), {orderId});
            db.exec(QStringLiteral("DELETE FROM Commande_Four WHERE Id_Commande = ?"), {orderId});
            // When kept, the receptions still name the deleted order's number and supplier.
            if (dropReceptions)
                for (const QVariant &id : receptions)
                    deleteReceptionRows(db, id);
        });
}

// ---- one line, in consultation -------------------------------------------------------------

namespace {

struct StoredOrderLine {
    QString article;
    double received = 0;
};

// Finds the line by its key within the given order. Returns nullopt when it is not there.
std::optional<StoredOrderLine> readOrderLine(Database &db, const QString &orderId, int lineKey)
{
    const auto r =
        db.rows(QStringLiteral("SELECT Code_article, Qte_recu FROM Detail_Cde_Four WHERE num_ligne = ? "
                               "AND Id_Commande = ?"),
                {lineKey, orderId});
    if (r.empty())
        return std::nullopt;
    return StoredOrderLine{r.front().value(0).toString(), r.front().value(1).toDouble()};
}

// Checks in order: order missing, line missing, made from stock entries, blocked, invoice
// validated, line posted to stock, line received. The article is given as detail for the last two.
PurchaseOutcome lineCancelRefusal(TDataModule1 &dm, const QString &orderId, int lineKey)
{
    Database &db = dm.mydb;
    const auto o = readOrder(db, orderId);
    if (!o)
        return PurchaseOutcome::refused("strmsgOrderGone");
    const auto line = readOrderLine(db, orderId, lineKey);
    if (!line)
        return PurchaseOutcome::refused("strmsgOrderLineGone");
    if (o->fromStockEntries)
        return PurchaseOutcome::refused("strmsgOrderFromStockEntries");
    if (o->blocked)
        return PurchaseOutcome::refused("strmsgOrderBlocked");
    if (o->transferred && !o->idFacture.isEmpty() &&
        db.scalar(QStringLiteral("SELECT Valider FROM Facture_Achat WHERE Id_Facture = ?"), {o->idFacture})
            .toBool())
        return PurchaseOutcome::refused("strmsgOrderLineInvoiceValidated");
    if (dm.IsLinePostedToStock(nullptr, lineKey, o->number, line->article, o->date, true))
        return PurchaseOutcome::refused("strmsgOrderLinePosted", line->article);
    // Reception lines name it: they would be left naming nothing.
    if (db.scalar(QStringLiteral("SELECT num_ligne FROM Detail_Reception WHERE ligne_cde = ?"), {lineKey})
            .isValid())
        return PurchaseOutcome::refused("strmsgOrderLineReceived", line->article);
    return {};
}

} // namespace

PurchaseOutcome checkCancelSupplierOrderLine(TDataModule1 &dm, const QString &orderId, int lineKey)
{
    if (PurchaseOutcome out = lineCancelRefusal(dm, orderId, lineKey); !out.ok())
        return out;
    // When the line is the order's only one, cancelling it deletes the order, so the deletion
    // checks apply too.
    const int lines =
        dm.mydb
            .scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Cde_Four WHERE Id_Commande = ?"), {orderId})
            .toInt();
    return lines == 1 ? checkDeleteSupplierOrder(dm, orderId) : PurchaseOutcome{};
}

PurchaseOutcome cancelSupplierOrderLine(TDataModule1 &dm, const QString &orderId, int lineKey,
                                        bool *orderGone)
{
    // orderGone is set to true only when the last-line path deletes the order successfully.
    if (orderGone)
        *orderGone = false;
    // With one line left, the order is deleted through deleteSupplierOrder with its receptions
    // kept, instead of the line being removed alone.
    const int lines =
        dm.mydb
            .scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Cde_Four WHERE Id_Commande = ?"), {orderId})
            .toInt();
    if (lines == 1) {
        // Its last line: the whole order goes, as its deletion does.
        if (PurchaseOutcome out = lineCancelRefusal(dm, orderId, lineKey); !out.ok())
            return out;
        const PurchaseOutcome out = deleteSupplierOrder(dm, orderId, false);
        if (orderGone)
            *orderGone = out.ok();
        return out;
    }
    return unitOfWork(
        dm, 3,
        {QStringLiteral("encours_stock"), QStringLiteral("Commande_Four"), QStringLiteral("Detail_Cde_Four"),
         QStringLiteral("Facture_Achat"), QStringLiteral("Detail_Reception")},
        "TfmCommandeFour.cmdDeleteItemClick", [&](Database &db) {
            // Checked again inside the unit of work. This check has just read both the order and
            // the line that are used below.
            if (PurchaseOutcome check = lineCancelRefusal(dm, orderId, lineKey); !check.ok())
                throw Refused{check};
            const auto o = readOrder(db, orderId);
            const auto line = readOrderLine(db, orderId, lineKey);
            // The line's pending stock row goes before the line itself, using the order's number
            // and date.
            dm.DeleteEncoursStockLigne(lineKey, QString::fromLatin1(kOrder), o->number, line->article,
                                       o->date);
            db.exec(QStringLiteral("DELETE FROM Detail_Cde_Four WHERE num_ligne = ?"), {lineKey});
            dm.RecalculerCommandeFour(orderId);
            // An invoice made from the order takes the order's new totals.
            if (o->transferred && !o->idFacture.isEmpty())
                dm.RecalculerFactureAchat(o->number, o->idFacture, o->supplier, QStringLiteral("commande"));
        });
}

// ---- down payment ---------------------------------------------------------------------------

PurchaseOutcome enterOrderDownPayment(TDataModule1 &dm, const QString &orderId, const PaymentEntry &entry,
                                      QString *number)
{
    // Both refusals come before anything is opened or written.
    if (entry.codeReg.trimmed().isEmpty())
        return PurchaseOutcome::refused("strmsgPaymentModeRequired");
    if (entry.amount <= Currency())
        return PurchaseOutcome::refused("strmsgAdvanceAmount");
    // The prefix is read before the unit of work and cut to 4 characters.
    const QString prefix = dm.codificationPrefix("Code_reg_four").left(4);
    return unitOfWork(
        dm, 3, {QStringLiteral("Commande_Four"), QStringLiteral("Reglement_Four")},
        "TfmCommandeFour.edAcompteButtonClick", [&](Database &db) {
            const auto o = readOrder(db, orderId);
            if (!o)
                refuse("strmsgOrderGone");
            // A transferred order, or one that already has a down payment, takes no new one.
            if (o->transferred)
                refuse("strmsgOrderTransferedInvoice");
            if (!o->codeReg.isEmpty())
                refuse("strmsgAcompteAlreadyEntered");
            const SupplierOrderTotals t = supplierOrderTotals(db, orderId);
            // The amount must stay below the stored TTC: with TTC 1140, 1140 is refused.
            if (entry.amount >= t.totalTtc)
                refuse("strmsgAdvanceTooHigh");
            const QString num = nextPaymentNumber(db, prefix, QStringLiteral("Reglement_Four"));
            // The row is marked as a down payment, paid but not validated, with no stamp and no
            // invoice. Only the first character of typeReg is stored.
            db.exec(
                QStringLiteral("INSERT INTO Reglement_Four (Num_Ligne, Num_Reg, Date_Reg, Num_Fact, "
                               "Num_Commande, Code_four, Id_Facture, Montant_Reg, Timbre, Regler, Acompte, "
                               "Valider, Num_Code_Reg, Code_Reg, Type_Reg, Banque, Reference_Paiement, "
                               "Date_Cheque) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {db.nextAutoIncrement(QStringLiteral("Reglement_Four"), QStringLiteral("Num_Ligne")), num,
                 dateOrNull(entry.date), QString(), o->number, o->supplier, QString(),
                 entry.amount.toVariant(), Currency().toVariant(), true, true, false, entry.numCodeReg,
                 entry.codeReg, entry.typeReg.left(1), entry.banque, entry.reference,
                 dateOrNull(entry.dateCheque)});
            // The order names its payment row through Code_Reg. Save, deletion and cancellation
            // find the row by this number.
            db.exec(QStringLiteral("UPDATE Commande_Four SET Code_Reg = ?, acompte = ? WHERE "
                                   "Id_Commande = ?"),
                    {num, entry.amount.toVariant(), orderId});
            if (number)
                *number = num;
        });
}

PurchaseOutcome cancelOrderDownPayment(TDataModule1 &dm, const QString &orderId)
{
    return unitOfWork(
        dm, 3, {QStringLiteral("Commande_Four"), QStringLiteral("Reglement_Four")}, "cancelOrderDownPayment",
        [&](Database &db) {
            const auto o = readOrder(db, orderId);
            if (!o)
                refuse("strmsgOrderGone");
            // Without a Code_Reg there is no payment row to remove. A transferred order keeps its
            // down payment.
            if (o->codeReg.isEmpty())
                refuse("strmsgNoPayment");
            if (o->transferred)
                refuse("strmsgAlreadyTransfered");
            // That payment row only: its number, its order.
            db.exec(QStringLiteral("DELETE FROM Reglement_Four WHERE Num_Reg = ? AND Acompte = ? AND "
                                   "Num_Commande = ? AND Code_four = ?"),
                    {o->codeReg, true, o->number, o->supplier});
            // The stamp amount is cleared along with the code and the down payment.
            db.exec(QStringLiteral("UPDATE Commande_Four SET Code_Reg = ?, acompte = ?, "
                                   "montant_timbre = ? WHERE Id_Commande = ?"),
                    {QString(), Currency().toVariant(), Currency().toVariant(), orderId});
        });
}

// ---- the list -------------------------------------------------------------------------------

QList<SupplierOrderRow> supplierOrderList(Database &db, const SupplierOrderFilter &f)
{
    // The LEFT JOIN keeps orders whose supplier has no Four row; their supplier name is then
    // empty.
    QString sql = QStringLiteral(
        "SELECT C.Id_Commande, C.Num_Commande, C.Date_Commande, C.Date_Reception, C.transferer, C.Num_Fact, "
        "C.Code_Four, F.nom, C.total_ht, C.Montant_Remise, C.total_tva, C.acompte, C.Bloque, C.avoir FROM "
        "Commande_Four C LEFT JOIN Four F ON F.Code_four = C.Code_Four WHERE 1 = 1");
    QVariantList params;
    // "Not invoiced" also matches a NULL transferer. Both states bind one boolean parameter.
    if (f.state != SupplierOrderFilter::Both) {
        sql += f.state == SupplierOrderFilter::Invoiced
                   ? QStringLiteral(" AND C.transferer = ?")
                   : QStringLiteral(" AND (C.transferer = ? OR C.transferer IS NULL)");
        params << (f.state == SupplierOrderFilter::Invoiced);
    }
    if (!f.supplier.isEmpty()) {
        sql += QStringLiteral(" AND UPPER(C.Code_Four) = UPPER(?)");
        params << f.supplier;
    }
    if (f.from.isValid()) {
        sql += QStringLiteral(" AND C.Date_Commande >= ?");
        params << f.from;
    }
    // The end date is inclusive: from and to on the same day select that whole day, through "< to
    // + 1 day".
    if (f.to.isValid()) {
        sql += QStringLiteral(" AND C.Date_Commande < ?");
        params << f.to.addDays(1);
    }
    // Id_Commande breaks ties between orders with the same date and number.
    sql += QStringLiteral(" ORDER BY C.Date_Commande, C.Num_Commande, C.Id_Commande");
    QList<SupplierOrderRow> out;
    for (const QVariantList &r : db.rows(sql, params)) {
        SupplierOrderRow row;
        row.id = r.value(0).toString();
        row.number = r.value(1).toString();
        row.date = r.value(2).toDate();
        row.receptionDate = r.value(3).toDate();
        row.transferred = r.value(4).toBool();
        row.numFact = r.value(5).toString();
        row.supplier = r.value(6).toString();
        row.supplierName = r.value(7).toString();
        row.totalHt = money(r.value(8));
        row.remise = money(r.value(9));
        row.totalTva = money(r.value(10));
        row.acompte = money(r.value(11));
        row.blocked = r.value(12).toBool();
        row.creditNote = r.value(13).toBool();
        // Derived as in supplierOrderTotals: HT less discount, plus VAT, less the down payment.
        row.netHt = row.totalHt - row.remise;
        row.totalTtc = row.netHt + row.totalTva;
        row.net = row.totalTtc - row.acompte;
        out << row;
    }
    return out;
}

// Trimmed, case-insensitive match. When several orders share the number, the greatest Id_Commande
// is returned; when none does, an empty string.
QString supplierOrderIdByNumber(Database &db, const QString &number)
{
    return db
        .scalar(
            QStringLiteral("SELECT MAX(Id_Commande) FROM Commande_Four WHERE UPPER(Num_Commande) = UPPER(?)"),
            {number.trimmed()})
        .toString();
}

} // namespace tdv::data
