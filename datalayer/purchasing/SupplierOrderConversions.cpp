/*
 * Turns a stored supplier order into a supplier invoice or into a reception. Both paths read the
 * order header through readOrder and run one shared refusal check: the check functions run it
 * outside any lock so a dialog can ask first, and the transfer functions run it again inside
 * supplier::unitOfWork once the listed tables are locked. The invoice transfer builds the invoice
 * with SupplierInvoiceEdit (openNew, header, lines, save). It chains an afterSave hook, so the
 * order, its down payment and the settled flag change inside the save's own transaction. The
 * reception transfer lets TransfertCommandeVersReception build the reception, then marks the
 * order's lines received and the order delivered.
 */
#include "datalayer/purchasing/SupplierOrderConversions.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/SupplierInvoices.h"
#include "datalayer/purchasing/SupplierWork_p.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"

#include <cmath>
#include <optional>

namespace tdv::data {

using db::Currency;
using db::Database;
using db::Table;
using supplier::money;

namespace {

const char *const kModule = "SupplierOrderConversions";

// Holds the texts for every key that refused() and orderConversionRefusal accept under this
// module.
const RefusalTexts kTexts(
    kModule,
    {{"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
     {"strmsgOrderGone", "Cette commande n'existe plus."},
     {"strmsgCommandeBlocked", "La commande est bloquée voulez-vous que je la débloque ?"},
     {"strmsgOrderLocked", "La commande est bloquée."},
     {"strmsgAlreadyTransfered", "Déjà transférée"},
     {"strmsgMissingUnitPrice",
      "Le transfert ne peut s'effectuer. Motif :\n\nMise à jour des prix unitaires des "
      "articles.\n\nActivez la fiche commande, saisissez\nle PU d'achat de chaque "
      "article commandé\npuis réexécutez la commande Transférer."},
     {"strmsgNumFactureFourObligatoire", "Vous devez mettre à jour le numéro de facture du fournisseur"},
     {"strmsgDateFactureFourObligatoire", "Vous devez mettre à jour la date de facture du fournisseur"},
     {"strmsgInvoiceDateMustBeLower",
      "La date de facture ne doit pas être inférieure à celle de la commande"},
     {"strmsgIsInAvoir", "Transférée en avoir."},
     {"strmsgHasBr",
      "Le transfert vers BR ne peut s'effectuer\nMotif :\n\nUne réception a déjà été faite sur "
      "cette commande.\nUtilisez la commande Bons de réception du menu Achats."},
     {"strmsgNoLine", "La commande n'a aucune ligne."},
     {"strmsgEngineError", "Erreur de la base de données : "},
     {"strmsgOperationRefused", "Opération refusée."}});

Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// The Commande_Four columns the checks and transfers need. blocked, transferred, received and
// credited come from Bloque, transferer, Livrer and avoir.
struct Order {
    QString id, number, supplier, numFact, codeReg;
    QDate date, dateFact, deliveryDate;
    Currency downPayment;
    bool blocked = false, transferred = false, received = false, credited = false;
};

// Returns nullopt when no header has this id. Values are read by position, so the SELECT column
// order must match the indexes below. numFact and codeReg are trimmed so that a blank-padded value
// counts as empty in the checks.
std::optional<Order> readOrder(Database &db, const QString &orderId)
{
    const auto r =
        db.rows(QStringLiteral("SELECT Num_Commande, Code_Four, Num_Fact, Code_Reg, Date_Commande, "
                               "Date_Fact, Date_Reception, acompte, Bloque, transferer, Livrer, "
                               "avoir FROM Commande_Four WHERE Id_Commande = ?"),
                {orderId});
    if (r.empty())
        return std::nullopt;
    const QVariantList &v = r.front();
    Order o;
    o.id = orderId;
    o.number = v.value(0).toString();
    o.supplier = v.value(1).toString();
    o.numFact = v.value(2).toString().trimmed();
    o.codeReg = v.value(3).toString().trimmed();
    o.date = v.value(4).toDate();
    o.dateFact = v.value(5).toDate();
    o.deliveryDate = v.value(6).toDate();
    o.downPayment = money(v.value(7));
    o.blocked = v.value(8).toBool();
    o.transferred = v.value(9).toBool();
    o.received = v.value(10).toBool();
    o.credited = v.value(11).toBool();
    return o;
}

// Counts lines whose Pu is null or zero; a single such line refuses both transfers.
bool anyLineWithoutPrice(Database &db, const QString &orderId)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Cde_Four WHERE Id_Commande = ? AND "
                                    "COALESCE(Pu, 0) = 0"),
                     {orderId})
               .toInt() > 0;
}

int lineCount(Database &db, const QString &orderId)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Cde_Four WHERE Id_Commande = ?"), {orderId})
        .toInt();
}

// The refusals are checked in this order, and the first match is returned. unblock lets a blocked
// order through; the invoice transfer then clears Bloque. An invoice dated on the order's own date
// passes, and an order without a valid date skips that comparison. For example, an order of
// 2026-03-05 with an invoice of 2026-03-02 is refused.
Refusal invoiceRefusals(Database &db, const std::optional<Order> &o, bool unblock)
{
    if (!o)
        return refused("strmsgOrderGone");
    if (o->blocked && !unblock)
        return refused("strmsgCommandeBlocked", QStringLiteral("  ") + o->number);
    if (o->transferred)
        return refused("strmsgAlreadyTransfered");
    if (lineCount(db, o->id) == 0)
        return refused("strmsgNoLine");
    if (anyLineWithoutPrice(db, o->id))
        return refused("strmsgMissingUnitPrice");
    if (o->numFact.isEmpty())
        return refused("strmsgNumFactureFourObligatoire");
    if (!o->dateFact.isValid())
        return refused("strmsgDateFactureFourObligatoire");
    if (o->date.isValid() && o->dateFact < o->date)
        return refused("strmsgInvoiceDateMustBeLower");
    return {};
}

// Falls back to today when the order has no valid reception date.
QDate deliveryDateOf(const Order &o)
{
    return o.deliveryDate.isValid() ? o.deliveryDate : QDate::currentDate();
}

// Unlike the invoice check, a blocked order is always refused here. An order already delivered
// reuses the "already transferred" text, and an order credited is refused.
Refusal receptionRefusals(Database &db, const std::optional<Order> &o)
{
    if (!o)
        return refused("strmsgOrderGone");
    if (o->blocked)
        return refused("strmsgOrderLocked", QStringLiteral("   ") + o->number);
    if (o->received)
        return refused("strmsgAlreadyTransfered", QStringLiteral("  ") + o->number);
    if (lineCount(db, o->id) == 0)
        return refused("strmsgNoLine");
    if (anyLineWithoutPrice(db, o->id))
        return refused("strmsgMissingUnitPrice");
    if (o->credited)
        return refused("strmsgIsInAvoir");
    // Once per year: a reception of this order dated in the delivery year.
    const int year = deliveryDateOf(*o).year();
    // Restricts the check to the delivery year, with order numbers compared case-insensitively.
    // For example, a delivery date of 2025-12-30 counts receptions from 2025-01-01 up to, but not
    // including, 2026-01-01.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Reception WHERE UPPER(Num_commande) = UPPER(?) AND "
                                 "Date_Reception >= ? AND Date_Reception < ?"),
                  {o->number, QDate(year, 1, 1), QDate(year + 1, 1, 1)})
            .toInt() > 0)
        return refused("strmsgHasBr");
    return {};
}

} // namespace

// Lets other files refuse with this module's name and texts.
Refusal orderConversionRefusal(const char *key, const QString &detail)
{
    return refused(key, detail);
}

// Works out the unit price after the discount, rounded to 4 decimals; std::round sends halves away
// from zero. For example, pu 10 at 3.333 % gives 10 − 0.3333 = 9.6667.
double netUnitCost(double pu, double discountRate)
{
    return std::round((pu - pu * discountRate / 100.0) * 10000.0) / 10000.0;
}

// Checks the user level before anything is read. No table is locked here, so the transfer checks
// again.
Refusal checkOrderToInvoice(TDataModule1 &dm, const QString &orderId, bool unblock)
{
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    return invoiceRefusals(dm.mydb, readOrder(dm.mydb, orderId), unblock);
}

OrderToInvoice transferOrderToInvoice(TDataModule1 &dm, const QString &orderId, bool unblock)
{
    QString invoiceId, number;
    const Refusal out = supplier::unitOfWork(
        dm, kModule, 3,
        {QStringLiteral("Commande_Four"), QStringLiteral("Detail_Cde_Four"),
         QStringLiteral("Reglement_Four")},
        "TfmListeCommandeFour.TransfertFactureAchat",
        [&](Database &db) -> Refusal {
            // Reads the order again under the locks, because it may have changed since
            // checkOrderToInvoice ran.
            const auto o = readOrder(db, orderId);
            if (Refusal r = invoiceRefusals(db, o, unblock); !r.ok())
                return r;
            // Keeps the order number for the log line, which is written after the unit of work.
            number = o->number;

            // The invoice as its card makes it: the same edit and save, in
            // whose transaction the order and its down payment follow.
            SupplierInvoiceEdit inv(dm);
            if (Refusal r = inv.openNew(); !r.ok())
                return r;
            // Keeps the id taken right after openNew; the result reports this id on success.
            invoiceId = inv.id();
            // Carries a down payment only when its amount is above zero and the order holds a
            // payment number. For example, acompte 500 with an empty Code_Reg carries none.
            const bool downPayment = o->downPayment > Currency() && !o->codeReg.isEmpty();
            Table &h = inv.header();
            h.edit();
            h.fieldByName(QStringLiteral("Code_four"))->setAsString(o->supplier);
            // The order's Code_Reg does not become the invoice's payment code; it goes into
            // Num_Reg, where the invoice keeps its down payment's number.
            h.fieldByName(QStringLiteral("Code_Reg"))->setAsString(QString());
            h.fieldByName(QStringLiteral("Num_Reg"))->setAsString(downPayment ? o->codeReg : QString());
            h.fieldByName(QStringLiteral("Montant_acompte"))
                ->setAsCurrency(downPayment ? o->downPayment : Currency());
            h.post();
            Table &l = inv.lines();
            // Copies the lines in num_ligne order. The received quantity becomes Qte_livre, and
            // pu_revient is computed from Pu and Taux_remise.
            for (const QVariantList &r :
                 db.rows(QStringLiteral("SELECT Code_article, Qte_commande, Qte_recu, Taux_remise, Pu, "
                                        "taux_tva, valider, num_mvt, Pamp, CODE_DEPOT FROM Detail_Cde_Four "
                                        "WHERE Id_Commande = ? ORDER BY num_ligne"),
                         {orderId})) {
                l.append();
                l.fieldByName(QStringLiteral("Code_article"))->setAsString(r.value(0).toString());
                l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(r.value(1).toDouble());
                l.fieldByName(QStringLiteral("Qte_livre"))->setAsFloat(r.value(2).toDouble());
                l.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(r.value(3).toDouble());
                l.fieldByName(QStringLiteral("Pu"))->setAsCurrency(money(r.value(4)));
                l.fieldByName(QStringLiteral("taux_tva"))->setAsFloat(r.value(5).toDouble());
                l.fieldByName(QStringLiteral("valider"))->setAsBoolean(r.value(6).toBool());
                l.fieldByName(QStringLiteral("num_mvt"))->setAsString(r.value(7).toString());
                l.fieldByName(QStringLiteral("Pamp"))->setAsCurrency(money(r.value(8)));
                l.fieldByName(QStringLiteral("pu_revient"))
                    ->setAsFloat(netUnitCost(r.value(4).toDouble(), r.value(3).toDouble()));
                l.fieldByName(QStringLiteral("code_depot"))->setAsString(r.value(9).toString());
                l.post();
            }
            const bool blocked = o->blocked;
            const QString numFact = o->numFact, codeReg = o->codeReg;
            // Keeps any hook already set on the edit and runs it first, so this one adds to it
            // rather than replacing it.
            const auto previous = inv.afterSave;
            // Captures orderId by reference; this is valid because save runs the hook before the
            // enclosing lambda returns.
            inv.afterSave = [&, previous, blocked, downPayment, numFact, codeReg](Database &db,
                                                                                  const QString &id) {
                if (previous)
                    previous(db, id);
                // blocked can only be true here when unblock was given, so the order is stored
                // unblocked.
                if (blocked)
                    db.exec(QStringLiteral("UPDATE Commande_Four SET Bloque = ? WHERE Id_Commande = ?"),
                            {false, orderId});
                // The down payment now belongs to the invoice.
                if (downPayment)
                    db.exec(QStringLiteral("UPDATE Reglement_Four SET Id_Facture = ?, Num_Fact = ? WHERE "
                                           "Num_Reg = ? AND Acompte = ?"),
                            {id, numFact, codeReg, true});
                // Settled only when nothing is left to pay.
                const SupplierInvoiceTotals t = supplierInvoiceTotals(db, id);
                // Sets Regle when the net to pay is zero or less. For example, a 500 down payment
                // on a 500 invoice leaves 0 to pay, so the invoice is settled.
                db.exec(QStringLiteral("UPDATE Facture_Achat SET Regle = ? WHERE Id_Facture = ?"),
                        {!(t.netAPayer > Currency()), id});
                // Marks the order as transferred and links both the order and its lines to the
                // invoice. Because transferer is then set, any later attempt on this order is
                // refused.
                db.exec(QStringLiteral(
                            "UPDATE Commande_Four SET transferer = ?, Id_Facture = ? WHERE Id_Commande = ?"),
                        {true, id, orderId});
                db.exec(QStringLiteral("UPDATE Detail_Cde_Four SET Id_Facture = ? WHERE Id_Commande = ?"),
                        {id, orderId});
            };
            SupplierInvoiceEdit::SaveInput input;
            input.numFact = o->numFact;
            input.dateFact = o->dateFact;
            input.numCommande = o->number;
            // A refused save returns its own Refusal, badLine included. The unit of work runs
            // without its own transaction, and a refused save writes nothing.
            const SupplierInvoiceSave saved = inv.save(input);
            if (!saved.ok())
                return saved;
            return {};
        },
        /*transaction*/ false);
    // Copies the Refusal part of the outcome. The invoice id and the log entry follow only on
    // success.
    OrderToInvoice result;
    static_cast<Refusal &>(result) = out;
    if (out.ok()) {
        result.invoiceId = invoiceId;
        dm.LogTransaction(QStringLiteral("Transfert commande fournisseur en facture ") + number);
    }
    return result;
}

// Fills the delivery date for the dialog whenever the order exists, even when a refusal follows.
Refusal checkOrderToReception(TDataModule1 &dm, const QString &orderId, QDate *deliveryDate)
{
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    const auto o = readOrder(dm.mydb, orderId);
    if (o && deliveryDate)
        *deliveryDate = deliveryDateOf(*o);
    return receptionRefusals(dm.mydb, o);
}

// The locks include compteur and both reception tables. unitOfWork is called without the
// transaction argument.
OrderToReception transferOrderToReception(TDataModule1 &dm, const QString &orderId)
{
    QString code;
    const Refusal out = supplier::unitOfWork(
        dm, kModule, 3,
        {QStringLiteral("compteur"), QStringLiteral("Commande_Four"), QStringLiteral("Detail_Cde_Four"),
         QStringLiteral("Reception"), QStringLiteral("Detail_Reception")},
        "TfmListeCommandeFour.mnTransfertBLClick", [&](Database &db) -> Refusal {
            if (Refusal r = receptionRefusals(db, readOrder(db, orderId)); !r.ok())
                return r;
            code = dm.TransfertCommandeVersReception(orderId);
            // After the reception is built, every line is marked fully received and the order
            // delivered. Because Livrer is now set, receptionRefusals refuses any second transfer.
            db.exec(
                QStringLiteral("UPDATE Detail_Cde_Four SET Qte_recu = Qte_commande WHERE Id_Commande = ?"),
                {orderId});
            db.exec(QStringLiteral("UPDATE Commande_Four SET Livrer = ? WHERE Id_Commande = ?"),
                    {true, orderId});
            return {};
        });
    OrderToReception result;
    static_cast<Refusal &>(result) = out;
    // The reception code is filled only when the unit of work succeeded.
    if (out.ok())
        result.code = code;
    return result;
}

} // namespace tdv::data
