/*
 * Holds the rules shared by the client invoice screens: the refusal texts of section "Invoices",
 * the totals, the editing and saving of an invoice card, the removal of an invoice's rows, and the
 * short units of work on a saved invoice (taxes, recalculation, line VAT rates, cancelling an
 * article's invoicing). InvoiceEdit::save checks the open header and lines, then gives its
 * DocumentEdit a beforeCommit step that adjusts payment lines, stored totals and pending stock
 * inside the save's transaction; a Refused thrown there rolls everything back. deleteInvoice and
 * cancelArticle lock kRemovalTables and run removeInvoiceRows inside a transaction. The tax
 * changes, recalculation and article cancellation rewrite the stored totals through
 * storeInvoiceTotals, then let the first open payment line follow the new amount.
 */
#include "datalayer/documents/Invoices.h"
#include "datalayer/documents/InvoiceLineWork.h"
#include "datalayer/documents/InvoiceLines.h"
#include "datalayer/documents/LineVat.h"
#include "datalayer/documents/PaymentBook_p.h"
#include "datalayer/documents/Payments.h"
#include "datalayer/documents/SalesWork_p.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"

#include <QHash>

namespace tdv::data {

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;

namespace {

// French texts of module "Invoices" (the store gives the other languages).
const RefusalTexts kTexts(
    "Invoices",
    {
        {"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
        {"strmsgFactureObligatoire", "Numéro de facture obligatoire !"},
        {"strmshAnyArticleEntered", "Aucun article saisi !"},
        {"strmsgMissingIDorQty", "Code article et/ou qté manquant. Vérifiez les lignes de détails."},
        {"strmsgDateIncorrect", "Date incorrect !"},
        {"strmsgInvoiceNoAlreadyUsed", "Le numéro de facture est déjà utilisé pour l'année en cours."},
        {"strmsgNumberTooLong", "Le numéro est trop long pour être enregistré : "},
        {"strmsgNumberInvalid",
         "Le numéro ne peut contenir que des chiffres, et le préfixe que des lettres : "},
        {"strmsgCounterOutOfOrder", "L'ordre de la numérotation de pièces n'est pas respecté."},
        {"strmsgValidated", "Les modifications ne sont pas autorisées lorsque la pièce est validée."},
        {"strmsgBlocked", "La pièce est bloquée vous devez la débloquer"},
        {"strmsgNotFound", "Cette pièce n'existe plus : elle a été supprimée sur un autre poste."},
        {"strmsgInvoiceHasPayments",
         "La facture porte des règlements effectués : annulez-les avant de la supprimer."},
        {"strmsgCannotPiece",
         "Impossible de supprimer la pièce.\rLe stock d'une de ses lignes a déjà été mouvementé."},
        {"strmsgDownPaymentTooHigh", "L'acompte dépasse le montant restant à régler sur la facture."},
        {"strmsgEngineError", "L'opération a échoué, rien n'a été enregistré : "},
        {"strmsgOperationRefused", "L'opération a été refusée, rien n'a été enregistré."},
        {"strmsgAmountOutOfRange",
         "Montant hors limites : la valeur dépasse ce que la monnaie peut contenir. Rien "
         "n'a été enregistré."},
        {"strmsgLineNotSelected", "La liste ne comporte aucune sélection pour le traitement demandé."},
        {"strmsgLineGone", "Cette ligne de règlement n'existe plus : elle a été changée sur un autre poste."},
        {"strmsgLinePayed", "Ligne déjà réglée."},
        {"strmsgOnlyLinePayed", "Cette commande ne s'applique qu'aux lignes réglées."},
        {"strmsgOnlyUnsettled", "Seules les lignes non réglées sont concernées par cette opération."},
        {"strmsgEditNotAllowed", "Modification non autorisée sur une ligne validée."},
        {"strmsgReglementValider", "Cette opération n'est pas autorisée si le règlement est validé."},
        {"strmsgDownPaymentLine",
         "Cette opération ne s'applique pas à l'acompte : utilisez « Annuler acompte »."},
        {"strmsgNotAllowedDeletingPayment", "Vous n'êtes pas autorisé à supprimer physiquement les "
                                            "règlements.\rVous devez modifier la valeur dans "
                                            "Paramètres de la société."},
        {"strmsgValeurIncorrect", "La valeur est incorrecte"},
        {"strmsgTrancheNotBeHigher", "La tranche doit être inférieure au montant de la ligne."},
        {"strmsgMaxAllowedEcheance", "Le nombre d'échéances autorisé est de  "},
        {"strmsgPaymentCannotBeGrouped", "Un règlement ne peut être groupé avec lui-même."},
        {"strmsgFusion", "La fusion de montants ne concerne que les lignes non réglées."},
        {"strmsgNotSameInvoice", "Les lignes à fusionner doivent appartenir à la même facture."},
        {"strmsgMustDeletePayment", "Vous devez d'abord annuler le règlement."},
        {"strmsgDateEcheanceMustBeHigher", "La date d'échéance doit être postérieure à celle d'aujourd'hui."},
        {"strmsgMaxEcheanceOnPayment",
         "Nombre de jours maximum autorisé pour échéancer un règlement (Paramètres de la société) : "},
        {"strmsgAdvanceAlreadyExists", "Un acompte est déjà saisi."},
        {"strmsgCannotEnterAdvance",
         "L'acompte ne peut être saisi si des règlements\ront déjà été effectués sur la pièce courante."},
        {"strmsgNoDownPayment", "Cette facture n'a pas d'acompte."},
        {"strmsgPaymentModeRequired", "Le mode de règlement est obligatoire."},
        {"strmsgChequeDetails", "Un chèque demande la banque, la référence et la date de la pièce."},
        {"strmsgInvoiceMustBeValidated", "La pièce concernée doit être validée :"},
        {"strmsgLinesNotSettled",
         "Des lignes cochées ne sont pas réglées : veuillez procéder à leur règlement "
         "avant validation. Lignes :"},
        {"strmsgNoChange", "Aucun changement... cliquez sur Annuler"},
        {"strmsgIncorrectStore", "Dépôt incorrect... cliquez sur Annuler"},
        {"strmsgClientFirst", "Choisissez d'abord le client de la facture."},
        {"strmsgClientUnknown", "Client inconnu : "},
        {"strmsgClientRegimeSuspensif",
         "Ce client est exonéré de T.V.A et soumis à un régime suspensif sur cette taxe.\rVous devez "
         "enregistrer "
         "sa "
         "commande en indiquant le N° du B/C ainsi que la date.\rMenu Ventes-->>Commandes clients."},
        {"strmsgClientBloquer",
         "Ce client est bloqué. Vous pouvez le débloquer en décochant la case bloqué dans la fiche client."},
        {"strmsgAlreadyInserted", "Article déjà inséré : "},
        {"strmsgArticleUnknown", "Article inconnu : "},
        {"strmsgArticleBlocked", "Cet article est bloqué : "},
        {"strmsgBarcodeUnknown", "Aucun article ne porte ce code barre : "},
        {"strmsgItemNotAffected", "Impossible d'effectuer cette opération !\rL'article sélectionné n'est pas "
                                  "affecté au dépôt\rCliquez sur Annuler"},
        {"strmsgStockNegatifNotAllowed",
         "Impossible d'effectuer cette opération !\rLes stocks négatifs ne sont "
         "pas autorisés. Cliquez sur Annuler"},
        {"strmsgCannotAddTVA",
         "Vous ne pouvez pas insérer la TVA, celle-ci est prise en compte dans le calcul."},
        {"strmsgTaxAlreadyInserted", "La taxe est déjà insérée !"},
        {"strmsgTaxRequired", "Choisissez la taxe à insérer."},
        {"strmsgTaxGone", "Cette taxe n'est plus sur la facture : elle a été retirée sur un autre poste."},
        {"strmsgAlreadyMouvementer",
         "Impossible d'effectuer cette opération !\rDéjà mouvementé. Cliquez sur Annuler"},
        {"strmsgCannotEditClientExempt", "Cette opération ne peut être exécutée : client exempt de TVA."},
        {"strmsgFactureValider", "Facture validée"},
        {"strmsgCannotDeleteItem",
         "Impossible de supprimer. Des livraisons ont été effectuées sur l'article :"},
        {"strmsgCannotDeleteLine",
         "Impossible de supprimer la ligne. Motif : ligne de stock validée ou article composé."},
        {"strmsgInvoiceLineGone",
         "Cette ligne n'est plus sur la facture : elle a été changée sur un autre poste."},
    });

// The text of a key of section "Invoices", read through the refusal built for that key.
QString textOf(const char *key)
{
    return invoiceRefusal(key).text();
}

// A refusal found inside the save's transaction: rolled back, then reported.
struct Refused {
    // Carried out of beforeCommit by an exception so that the save's transaction is rolled back;
    // save then returns it as its refusal.
    Refusal outcome;
};

// A null field reads as a default Currency; any other value goes through a double on its way to a
// Currency.
Currency money(const QVariant &v)
{
    return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
}

// The field must exist in `t`; its value as text.
QString fieldText(tdv::db::Table &t, const char *f)
{
    return t.fieldByName(QString::fromLatin1(f))->asString();
}

// An empty string passes. With `pointAllowed` a '.' is accepted anywhere and any number of times,
// so "1.2.3" passes; QChar::isDigit also accepts digits of other scripts.
bool onlyDigits(const QString &s, bool pointAllowed)
{
    for (QChar c : s)
        if (!c.isDigit() && !(pointAllowed && c == QLatin1Char('.')))
            return false;
    return true;
}

// ASCII letters only: "FC" passes, "É" fails; an empty prefix passes.
bool onlyLetters(const QString &s)
{
    for (QChar c : s)
        if (!(c.isLetter() && c.unicode() < 128))
            return false;
    return true;
}

// The state checks of a change made in consultation on a saved invoice.
Refusal changeableInvoice(Database &db, int invoiceId)
{
    // Checked in the order missing, validated, blocked: a validated invoice that is also blocked
    // reports strmsgValidated, and InvoiceEdit::open relies on blocked being the last check so
    // that it can skip that refusal alone.
    const auto rows =
        db.rows(QStringLiteral("SELECT Valider, Bloque FROM Facture WHERE Num_Ligne = ?"), {invoiceId});
    if (rows.empty())
        return invoiceRefusal("strmsgNotFound");
    if (rows.front().value(0).toBool())
        return invoiceRefusal("strmsgValidated");
    if (rows.front().value(1).toBool())
        return invoiceRefusal("strmsgBlocked");
    return {};
}

// A typed prefix plus number longer than this is refused before anything is written.
constexpr int kNumberSize = 8;         // Facture.Num_Fact
constexpr int kShortLockWaitMs = 3000; // consultation units of work are short: wait for the table
const QString kTaxTable = QStringLiteral("facturecli_taxe");
// What removing an invoice's rows writes (removeInvoiceRows), locked in this order.
const QStringList kRemovalTables = {
    QStringLiteral("Facture"),          QStringLiteral("facture_ligne"),   QStringLiteral("facturecli_taxe"),
    QStringLiteral("Reglement_Client"), QStringLiteral("Livraison"),       QStringLiteral("Detail_Livraison"),
    QStringLiteral("encours_stock"),    QStringLiteral("Commande_Client"), QStringLiteral("Detail_Commande")};

// What a refused removal of invoice `number` says (done: no refusal).
Refusal removalRefusal(InvoiceRemoval removal, const QString &number)
{
    switch (removal) {
    case InvoiceRemoval::SettledPayment:
        // The invoice number is appended to the text after a space.
        return invoiceRefusal("strmsgInvoiceHasPayments", QStringLiteral(" ") + number);
    case InvoiceRemoval::StockMoved:
        return invoiceRefusal("strmsgCannotPiece");
    // Done is the only outcome that gives no refusal.
    case InvoiceRemoval::Done:
        break;
    }
    return {};
}

} // namespace

// A missing Bloque field, or a null one, reads as not blocked.
bool isBlocked(tdv::db::DataSet &header)
{
    const tdv::db::Field *f = header.findField(QStringLiteral("Bloque"));
    return f && !f->isNull() && f->asBoolean();
}

QString invoiceText(const char *key)
{
    return textOf(key);
}

Refusal invoiceRefusal(const char *key, const QString &detail)
{
    return Refusal::refused("Invoices", key, detail);
}

InvoiceTotals invoiceTotals(Database &db, int invoiceId)
{
    InvoiceTotals t;
    // Only the stored fields are read; the derived figures come from completeInvoiceTotals.
    const auto rows =
        db.rows(QStringLiteral("SELECT Total_ht, Montant_Remise, Total_tva, montant_autre_taxe, "
                               "frais_port, tva_frais_port, ecotaxe_ttc, Montant_timbre, "
                               "Montant_acompte FROM Facture WHERE Num_Ligne = ?"),
                {invoiceId});
    // No such invoice: the totals as InvoiceTotals constructs them.
    if (rows.empty())
        return t;
    const QVariantList &r = rows.front();
    t.totalHt = money(r.value(0));
    t.remise = money(r.value(1));
    t.totalTva = money(r.value(2));
    t.autreTaxe = money(r.value(3));
    // The freight is rounded to the step when read; its VAT rate stays a plain double.
    t.fraisPort = RoundToStep(money(r.value(4)));
    t.tvaFraisPort = r.value(5).toDouble();
    t.ecotaxe = money(r.value(6));
    t.timbre = money(r.value(7));
    t.acompte = money(r.value(8));
    completeInvoiceTotals(t);
    return t;
}

void completeInvoiceTotals(InvoiceTotals &t)
{
    // fraisPortTva is the rounded percent, while fraisPortTtc adds the unrounded percent, so
    // fraisPortTtc can differ from fraisPort + fraisPortTva by less than one step.
    t.fraisPortTva = RoundToStep(t.fraisPort.percent(t.tvaFraisPort));
    t.fraisPortTtc = t.fraisPort + t.fraisPort.percent(t.tvaFraisPort);
    t.netHt = t.totalHt - t.remise;
    // Example: net before tax 100, VAT 19, freight incl. tax 11.90, other taxes and eco tax 0 give
    // a total of 130.90; a stamp of 0.60 gives a balance of 131.50, and a down payment of 30
    // leaves 101.50 to pay.
    t.totalTtc = t.netHt + t.totalTva + t.fraisPortTtc + t.autreTaxe + t.ecotaxe;
    // The eco tax adds to the total incl. tax but is not counted among the taxes.
    t.totauxTaxes = t.totalTva + t.autreTaxe + t.fraisPortTva;
    t.soldeDu = t.totalTtc + t.timbre;
    t.netAPayer = t.soldeDu - t.acompte;
}

Currency amountLeftToSchedule(Database &db, int invoiceId)
{
    return payments::leftToSchedule(clientPaymentBook(), db, invoiceId);
}

// ---------------------------------------------------------------------------

InvoiceEdit::InvoiceEdit(TDataModule1 &dm)
    : dm_(dm), edit_(std::make_unique<DocumentEdit>(dm, *documentKind(u"FC")))
{
    // Every line table the edit opens gets the invoice line fields before use.
    edit_->prepareLines = [](tdv::db::Table &lines) { addInvoiceLineFields(lines); };
}

InvoiceEdit::~InvoiceEdit() = default;

bool InvoiceEdit::isOpen() const
{
    return edit_->isOpen();
}
bool InvoiceEdit::isNew() const
{
    return edit_->isNew();
}
int InvoiceEdit::id() const
{
    return edit_->key().toInt();
}
tdv::db::Table &InvoiceEdit::header() const
{
    return edit_->header();
}
tdv::db::Table &InvoiceEdit::lines() const
{
    return edit_->lines();
}
tdv::db::Table *InvoiceEdit::taxes() const
{
    return edit_->taxes();
}

Refusal InvoiceEdit::openNew()
{
    // The level first: a refused user never holds a lock.
    if (UserLevel < 3)
        return invoiceRefusal("strmsgAccessLevel", QStringLiteral("3"));
    edit_->openNew();
    // Reset so that a save of the new invoice starts with no kept number and no kept down payment.
    keptNumber_.clear();
    keptDownPayment_ = Currency();
    return {};
}

Refusal InvoiceEdit::open(int invoiceId)
{
    // A user below level 3 is refused before anything is read or locked.
    if (UserLevel < 3)
        return invoiceRefusal("strmsgAccessLevel", QStringLiteral("3"));
    // A blocked invoice opens (to be unblocked); its lines stay as they are
    // while it is blocked.
    if (Refusal out = changeableInvoice(dm_.mydb, invoiceId); !out.ok() && !out.is("strmsgBlocked"))
        return out;
    edit_->open(invoiceId);
    // Kept from the opened invoice: save compares against them to detect a renumbering and a
    // changed down payment.
    keptNumber_ = fieldText(header(), "Num_Fact");
    keptDownPayment_ = header().fieldByName(QStringLiteral("Montant_acompte"))->asCurrency();
    return {};
}

void InvoiceEdit::cancel()
{
    edit_->close();
}

InvoiceSave InvoiceEdit::save()
{
    return save(SaveInput());
}

InvoiceSave InvoiceEdit::save(const SaveInput &in)
{
    // Saving with nothing open is a programming error, raised as an exception rather than returned
    // as a refusal.
    if (!edit_->isOpen())
        throw EngineError(ErrorCode::InvalidState, QStringLiteral("No invoice is open"));
    // An InvoiceSave whose only filled part is the refusal.
    const auto refuse = [](const char *key, const QString &detail = {}) {
        InvoiceSave s;
        static_cast<Refusal &>(s) = invoiceRefusal(key, detail);
        return s;
    };
    tdv::db::Table &h = header();
    tdv::db::Table &l = lines();
    // Edits in progress are posted first, so the checks below read what the user typed.
    if (h.isEditing())
        h.post();
    if (l.isEditing())
        l.post();
    const bool creating = edit_->isNew();

    // Example: prefix " fc " and number " 12 " become "FC" and "12".
    const QString prefix = in.prefix.trimmed().toUpper();
    const QString typed = in.number.trimmed();
    if (!onlyLetters(prefix) || !onlyDigits(typed, true))
        return refuse("strmsgNumberInvalid", prefix + typed);
    // A new invoice may leave the number empty (the counter numbers it); a saved one must keep a
    // number.
    if (!creating && typed.isEmpty())
        return refuse("strmsgFactureObligatoire");
    // A blocked invoice's lines stay as they are: pending line changes are refused.
    if (isBlocked(h) && l.updatesPending())
        return refuse("strmsgBlocked");

    // Lines without an article are dropped; a line without a positive
    // quantity is for the user to correct.
    for (l.first(); !l.eof();) {
        if (fieldText(l, "Code_article").trimmed().isEmpty()) {
            l.deleteRecord();
            continue;
        }
        if (!(l.fieldByName(QStringLiteral("Qte_commande"))->asFloat() > 0))
            return refuse("strmsgMissingIDorQty", fieldText(l, "Code_article"));
        l.next();
    }
    // Every line was empty and dropped.
    if (l.isEmpty())
        return refuse("strmshAnyArticleEntered");
    const QDate date = h.fieldByName(QStringLiteral("Date_fact"))->asDate();
    if (!date.isValid())
        return refuse("strmsgDateIncorrect");

    // A typed number: the whole of it is stored or it is refused.
    QString typedNumber;
    // A saved invoice stores whatever number was typed; a new one only when typed codes are
    // allowed, otherwise typedNumber stays empty and the counter gives the number.
    if (!typed.isEmpty() && (!creating || AllowInputCode))
        typedNumber = prefix + typed;
    // Example: "FC" + "1234567" is 9 characters, over the 8 of Num_Fact: refused.
    if (typedNumber.size() > kNumberSize)
        return refuse("strmsgNumberTooLong", typedNumber);
    // Only a saved invoice whose number changed is checked for a duplicate, among the invoices of
    // the year of its date.
    const bool renumbered = !creating && typedNumber != keptNumber_;
    if (renumbered) {
        if (dm_.NumPieceExistsInYear(QStringLiteral("facture"), QStringLiteral("num_fact"),
                                     QStringLiteral("date_fact"), typedNumber, date))
            return refuse("strmsgInvoiceNoAlreadyUsed", QStringLiteral(" ") + typedNumber);
    }

    const QString client = fieldText(h, "Code_client");
    const bool exempt = dm_.IsClientExonere(client);
    h.edit();
    if (renumbered)
        h.fieldByName(QStringLiteral("Num_Fact"))->setAsString(typedNumber);
    // No shipping mode chosen is 0 (the field comes with the folder's upgrade).
    if (tdv::db::Field *shipping = h.findField(QStringLiteral("expedition_id"));
        shipping && shipping->isNull())
        shipping->setAsInteger(0);
    // Without a freight in the input the stored freight and its rate are kept.
    if (in.freight) {
        h.fieldByName(QStringLiteral("frais_port"))->setAsCurrency(*in.freight);
        h.fieldByName(QStringLiteral("tva_frais_port"))->setAsFloat(in.freightRate);
    }
    // No down payment in the input keeps the one read at open (the reset value for a new invoice).
    const Currency downPayment = !in.downPayment ? keptDownPayment_ : *in.downPayment;
    h.fieldByName(QStringLiteral("Montant_acompte"))->setAsCurrency(downPayment);
    h.post();
    // An exempt client pays no VAT: its lines say so.
    if (exempt) {
        for (l.first(); !l.eof(); l.next()) {
            if (l.fieldByName(QStringLiteral("taux_tva"))->asFloat() != 0) {
                l.edit();
                l.fieldByName(QStringLiteral("taux_tva"))->setAsFloat(0);
                l.post();
            }
        }
    }

    const QString codeReg = fieldText(h, "Code_Reg");
    // beforeCommit captures these locals by reference; it is cleared on every exit path below, so
    // it never runs after save returns.
    const Currency keptDown = keptDownPayment_;
    const QString keptNumber = keptNumber_;
    // A blocked invoice's lines are left as they are, eco tax included.
    if (!isBlocked(h))
        applyEcoTax(dm_, l, in.noEcoTax);

    // Run by the edit's save inside its transaction; the id and number are read from the edit, so
    // a new invoice's key and counter number are known here.
    edit_->beforeCommit = [&, creating, renumbered](DocumentEdit &e) {
        Database &db = e.database();
        const int id = e.key().toInt();
        const QString number = fieldText(e.header(), "Num_Fact");
        // The down payment changed in the header: the down-payment line
        // follows, and the difference goes to the open line (a settled
        // line is never touched).
        if (!creating && downPayment != keptDown) {
            if (downPayment > Currency())
                db.exec(QStringLiteral("UPDATE Reglement_Client SET Montant_Reg = ? WHERE Num_Reg = ? AND "
                                       "id_fact = ? AND Acompte = ?"),
                        {downPayment.toVariant(), codeReg, id, true});
            else
                db.exec(QStringLiteral("DELETE FROM Reglement_Client WHERE Num_Reg = ? AND id_fact = ? AND "
                                       "Acompte = ?"),
                        {codeReg, id, true});
            // Example: kept 50 and new 30 give back = 20, added to the first open line; new 80
            // gives back = -30, which an open line of 20 cannot absorb (20 - 30 < 0): refused.
            const Currency back = keptDown - downPayment;
            const auto open =
                db.rows(QStringLiteral("SELECT Num_Ligne, Montant_Reg FROM Reglement_Client WHERE "
                                       "id_fact = ? AND Regler = ? AND Acompte = ? ORDER BY "
                                       "Num_Ligne"),
                        {id, false, false});
            // With no open line, a negative difference is refused and a positive one becomes a new
            // open line.
            if (open.empty()) {
                if (back < Currency())
                    throw Refused{invoiceRefusal("strmsgDownPaymentTooHigh")};
                if (back > Currency())
                    writeOpenLine(db, id, fieldText(e.header(), "Num_commande"), client,
                                  QStringLiteral("000000"), QString(), back);
            } else {
                const Currency amount = money(open.front().value(1)) + back;
                if (amount < Currency())
                    throw Refused{invoiceRefusal("strmsgDownPaymentTooHigh")};
                db.exec(QStringLiteral("UPDATE Reglement_Client SET Montant_Reg = ? WHERE Num_Ligne = ?"),
                        {amount.toVariant(), open.front().value(0)});
            }
        }

        // Stored totals and tax rows from the stored lines.
        storeInvoiceTotals(dm_, id);

        // Pending stock: rows of a renumbered invoice follow its number (the
        // save's pending-stock writer then brings them in step with the
        // lines, rows of deleted lines included).
        if (renumbered)
            dm_.UpdateNumPieceEncoursStock(keptNumber, number, client, date, QStringLiteral("FC"));

        // The open receivable line of a new invoice: what is left to pay.
        if (creating) {
            // Runs after storeInvoiceTotals in the same transaction; nothing is written when
            // nothing is left to pay.
            const Currency open = amountLeftToSchedule(db, id);
            if (open > Currency())
                writeOpenLine(db, id, fieldText(e.header(), "Num_commande"), client, QStringLiteral("000000"),
                              QString(), open);
        }
        // Delivery notes made from the invoice belong to its client.
        db.exec(QStringLiteral("UPDATE Livraison SET Code_Client = ? WHERE Id_Facture = ?"), {client, id});
    };

    InvoiceSave out;
    try {
        // Held for the whole save and released when the try block ends, before the catches run.
        tdv::db::TableLocks locks(dm_.mydb,
                                  {QStringLiteral("Reglement_Client"), QStringLiteral("Livraison")});
        // A new invoice passes its typed number or an empty one (the counter then numbers it with
        // the codification's prefix); a saved one passes an empty one.
        out.number =
            edit_->save({dm_.codificationPrefix("Code_facture_client"), creating ? typedNumber : QString()});
    } catch (const Refused &r) {
        edit_->beforeCommit = nullptr;
        static_cast<Refusal &>(out) = r.outcome;
        return out;
    } catch (const EngineError &e) {
        edit_->beforeCommit = nullptr;
        // A busy table goes to the caller as the exception, with nothing written.
        if (e.code() == ErrorCode::TableBusy)
            throw;
        // A key violation is read as a number already in use.
        if (e.code() == ErrorCode::KeyViolation)
            return refuse("strmsgInvoiceNoAlreadyUsed", QStringLiteral(" ") + e.message());
        // An invalid value on Num_Fact is a number too long for its field; any other invalid value
        // is reported as a numbering out of order.
        if (e.code() == ErrorCode::InvalidValue &&
            e.context().compare(QLatin1String("Num_Fact"), Qt::CaseInsensitive) == 0)
            return refuse("strmsgNumberTooLong", e.message());
        if (e.code() == ErrorCode::InvalidValue)
            return refuse("strmsgCounterOutOfOrder");
        WriteErrorLog(e.message(), QStringLiteral("InvoiceEdit.save"));
        return refuse("strmsgEngineError", e.message());
    } catch (const tdv::SilentAbort &) {
        // A routine of the save has told the user already.
        edit_->beforeCommit = nullptr;
        // The routine that aborted has already told the user, so the refusal text is generic.
        return refuse("strmsgOperationRefused");
    } catch (const std::overflow_error &e) {
        // An amount the currency cannot hold (a total, what is left to pay).
        edit_->beforeCommit = nullptr;
        InvoiceSave s;
        static_cast<Refusal &>(s) = amountOutOfRange(e, QStringLiteral("InvoiceEdit.save"));
        return s;
    }
    edit_->beforeCommit = nullptr;
    // Read before the edit closes.
    out.id = edit_->key().toInt();
    // Inside a caller's transaction (an order made into an invoice) the
    // edit's datasets take their stored state at the caller's commit: the
    // edit ends then (the caller keeps it until that commit).
    if (dm_.mydb.inTransaction())
        dm_.mydb.afterCommit([this] { edit_->close(); });
    else
        edit_->close();
    return out;
}

// ---------------------------------------------------------------------------

Refusal deleteInvoice(TDataModule1 &dm, int invoiceId)
{
    // The level is checked before any lock is taken.
    if (UserLevel < 4)
        return invoiceRefusal("strmsgAccessLevel", QStringLiteral("4"));
    Database &db = dm.mydb;
    QString numFact;
    try {
        // The locks are taken before the transaction; a return before commit leaves the
        // transaction uncommitted, so a refusal writes nothing.
        tdv::db::TableLocks locks(db, kRemovalTables);
        tdv::db::Transaction tx(db);
        const auto head =
            db.rows(QStringLiteral("SELECT Num_Fact, Date_fact, Num_commande, Valider, Bloque FROM "
                                   "Facture WHERE Num_Ligne = ?"),
                    {invoiceId});
        if (head.empty())
            return invoiceRefusal("strmsgNotFound");
        numFact = head.front().value(0).toString();
        const QDate date = tdv::db::dateFromStorage(head.front().value(1));
        const QString order = head.front().value(2).toString().trimmed();
        // Validated and blocked are checked here; removeInvoiceRows itself checks neither.
        if (head.front().value(3).toBool())
            return invoiceRefusal("strmsgValidated");
        if (head.front().value(4).toBool())
            return invoiceRefusal("strmsgBlocked");

        if (Refusal out =
                removalRefusal(removeInvoiceRows(dm, invoiceId, numFact, date, order, true), numFact);
            !out.ok())
            return out;
        tx.commit();
    } catch (const EngineError &e) {
        if (e.code() == ErrorCode::TableBusy)
            throw;
        WriteErrorLog(e.message(), QStringLiteral("deleteInvoice"));
        return invoiceRefusal("strmsgEngineError", e.message());
    }
    // Logged only after the commit, outside the locks.
    dm.LogTransaction(QStringLiteral("Suppression facture ") + numFact);
    return {};
}

// Takes no lock and opens no transaction: callers hold both. Every refusal is returned before the
// first write.
InvoiceRemoval removeInvoiceRows(TDataModule1 &dm, int invoiceId, const QString &number, const QDate &date,
                                 const QString &order, bool deleteDeliveryNotes)
{
    Database &db = dm.mydb;
    // Settled payments stay the client's: the invoice cannot go while it
    // carries one, except a down payment, which goes back to the order.
    QVariantList downPayments;
    for (const QVariantList &r :
         db.rows(QStringLiteral(
                     "SELECT Num_Ligne, Acompte FROM Reglement_Client WHERE id_fact = ? AND Regler = ?"),
                 {invoiceId, true})) {
        // A settled down payment is kept only when the invoice came from an order; any other
        // settled line refuses the removal.
        if (r.value(1).toBool() && !order.isEmpty())
            downPayments << r.value(0);
        else
            return InvoiceRemoval::SettledPayment;
    }
    // True when any line that `linesSql` selects for `key` has moved stock under the piece's
    // number and date.
    const auto posted = [&](const QString &linesSql, const QVariant &key, const QString &num,
                            const QDate &day) {
        for (const QVariantList &r : db.rows(linesSql, {key}))
            if (dm.IsLinePostedToStock(nullptr, r.value(0).toInt(), num, r.value(1).toString(), day, true))
                return true;
        return false;
    };
    if (posted(QStringLiteral("SELECT num_ligne, Code_article FROM facture_ligne WHERE id_fact = ?"),
               invoiceId, number, date))
        return InvoiceRemoval::StockMoved;
    const auto notes =
        db.rows(QStringLiteral(
                    "SELECT Id_Livraison, Num_Livraison, Date_Livraison FROM Livraison WHERE Id_Facture = ?"),
                {invoiceId});
    // Delivery notes that will be kept are not checked.
    if (deleteDeliveryNotes)
        for (const QVariantList &n : notes)
            if (posted(QStringLiteral(
                           "SELECT num_ligne, Code_article FROM Detail_Livraison WHERE Id_Livraison = ?"),
                       n.value(0), n.value(1).toString(), tdv::db::dateFromStorage(n.value(2))))
                return InvoiceRemoval::StockMoved;

    // The order it came from can be invoiced again.
    if (!order.isEmpty())
        db.exec(QStringLiteral("UPDATE Detail_Commande SET Num_Fact = ? WHERE Num_Commande = ?"),
                {QString(), order});
    // The order is found by its Id_Fact, whatever its number; it becomes invoiceable again.
    db.exec(QStringLiteral(
                "UPDATE Commande_Client SET Num_Fact = ?, Transferer = ?, Id_Fact = ? WHERE Id_Fact = ?"),
            {QString(), false, 0, invoiceId});
    // Kept settled down payments are detached from the invoice (id_fact 0, no number), so they
    // stay on the order.
    for (const QVariant &line : downPayments)
        db.exec(QStringLiteral("UPDATE Reglement_Client SET id_fact = ?, Num_Fact = ? WHERE Num_Ligne = ?"),
                {0, QString(), line});
    // Only unsettled lines go; the settled down payments detached above are untouched.
    db.exec(QStringLiteral("DELETE FROM Reglement_Client WHERE id_fact = ? AND Regler = ?"),
            {invoiceId, false});
    for (const QVariantList &n : notes) {
        // A kept delivery note becomes a document of its own: no longer transferred, no invoice
        // id.
        if (!deleteDeliveryNotes) {
            db.exec(
                QStringLiteral("UPDATE Livraison SET Transf_Fact = ?, Id_Facture = ? WHERE Id_Livraison = ?"),
                {false, 0, n.value(0)});
            continue;
        }
        // The pending-stock rows of a delivery note are found by type "BL", its number and its
        // date.
        db.exec(QStringLiteral(
                    "DELETE FROM encours_stock WHERE type_piece = ? AND num_piece = ? AND date_piece = ?"),
                {QStringLiteral("BL"), n.value(1), tdv::db::dateFromStorage(n.value(2))});
        db.exec(QStringLiteral("DELETE FROM Detail_Livraison WHERE Id_Livraison = ?"), {n.value(0)});
        db.exec(QStringLiteral("DELETE FROM Livraison WHERE Id_Livraison = ?"), {n.value(0)});
    }
    // Children go before the header row.
    db.exec(QStringLiteral("DELETE FROM facturecli_taxe WHERE fact_id = ?"), {invoiceId});
    db.exec(
        QStringLiteral("DELETE FROM encours_stock WHERE type_piece = ? AND num_piece = ? AND date_piece = ?"),
        {QStringLiteral("FC"), number, date});
    db.exec(QStringLiteral("DELETE FROM facture_ligne WHERE id_fact = ?"), {invoiceId});
    db.exec(QStringLiteral("DELETE FROM Facture WHERE Num_Ligne = ?"), {invoiceId});
    return InvoiceRemoval::Done;
}

// ---------------------------------------------------------------------------

ShortTableLock::ShortTableLock(Database &db, const QString &table) : db_(db), table_(table)
{
    // Waits at most kShortLockWaitMs for the table.
    db_.lockTable(table_, kShortLockWaitMs);
}

ShortTableLock::~ShortTableLock()
{
    // An error while unlocking is swallowed, so the destructor never throws.
    try {
        db_.unlockTable(table_);
    } catch (...) {
    }
}

void storeInvoiceTotals(TDataModule1 &dm, int invoiceId)
{
    Database &db = dm.mydb;
    // Sums of the stored lines; VAT is zero for an exempt client whatever the lines carry.
    const TDataModule1::FactureLineSums sums = dm.SumFactureLines(invoiceId);
    const QString client =
        db.scalar(QStringLiteral("SELECT Code_client FROM Facture WHERE Num_Ligne = ?"), {invoiceId})
            .toString();
    const Currency ht = RoundToStep(sums.ht), remise = RoundToStep(sums.remise);
    const Currency vat = dm.IsClientExonere(client) ? Currency() : RoundToStep(sums.vat);
    // The taxes by rate stand on the net before tax: their amounts first.
    dm.CalculTaxesPiece(QStringLiteral("FC"), QString::number(invoiceId), ht - remise, vat);
    // The lines are summed again after CalculTaxesPiece, so the other taxes read the amounts it
    // has just written.
    const Currency other = RoundToStep(dm.SumFactureLines(invoiceId).otherTaxes);
    // Only these five fields are written; the freight, stamp and down payment stay as stored.
    db.exec(QStringLiteral("UPDATE Facture SET Total_ht = ?, Total_tva = ?, Montant_Remise = ?, "
                           "ecotaxe_ttc = ?, montant_autre_taxe = ? WHERE Num_Ligne = ?"),
            {ht.toVariant(), vat.toVariant(), remise.toVariant(), RoundToStep(sums.eco).toVariant(),
             other.toVariant(), invoiceId});
}

QList<InvoiceTaxRow> invoiceTaxes(TDataModule1 &dm, int invoiceId)
{
    return documentTaxes(dm, *documentKind(u"FC"), invoiceId);
}

QList<InvoiceTaxRow> documentTaxes(TDataModule1 &dm, const DocumentKind &kind, const QVariant &key)
{
    // A tax code absent from the labels table gets an empty label.
    QHash<int, QString> labels;
    for (const QVariantList &r : dm.Session1.openDatabase(QStringLiteral("quelsor"))
                                     ->rows(QStringLiteral("SELECT Code_taxe, Libelle FROM taxe")))
        labels.insert(r.value(0).toInt(), r.value(1).toString());
    QList<InvoiceTaxRow> out;
    // The tax table and its key column come from the document kind; only the key is bound as a
    // value.
    for (const QVariantList &r : dm.mydb.rows(
             QStringLiteral("SELECT Num_Ligne, code_taxe, taux_taxe, ordre, IsTaxByRate, montant FROM %1 "
                            "WHERE %2 = ? ORDER BY Num_Ligne")
                 .arg(QString::fromLatin1(kind.taxTable), QString::fromLatin1(kind.taxKey)),
             {key}))
        out << InvoiceTaxRow{r.value(0).toInt(),    r.value(1).toInt(), labels.value(r.value(1).toInt()),
                             r.value(2).toDouble(), r.value(3).toInt(), r.value(4).toBool(),
                             money(r.value(5))};
    return out;
}

namespace {

// After the amount to pay of a saved invoice changed: what is left to
// schedule goes to its first open line (a settled line is never touched),
// so that the open line and "Reste à régler" agree.
void openLineFollows(Database &db, int invoiceId)
{
    payments::openLineFollows(clientPaymentBook(), db, invoiceId);
}

// A tax change writes the tax rows, then the open payment line.
const QStringList kTaxes = {kTaxTable, QStringLiteral("Reglement_Client")};

} // namespace

Refusal addInvoiceTax(TDataModule1 &dm, int invoiceId, const InvoiceTaxChoice &tax)
{
    if (UserLevel < 3)
        return invoiceRefusal("strmsgAccessLevel", QStringLiteral("3"));
    // A tax must be chosen: a code of 0 or less is refused.
    if (tax.code <= 0)
        return invoiceRefusal("strmsgTaxRequired");
    // Written as a negation so that a NaN rate is refused along with a negative one.
    if (!(tax.rate >= 0))
        return invoiceRefusal("strmsgValeurIncorrect");
    // VAT comes from the lines and cannot be added as a separate tax.
    if (dm.IsTaxeTva(tax.code))
        return invoiceRefusal("strmsgCannotAddTVA");
    return shortUnitOfWork(dm, kTaxes, "addInvoiceTax", [&](Database &db) -> Refusal {
        if (Refusal out = changeableInvoice(db, invoiceId); !out.ok())
            return out;
        // Each tax code appears at most once per invoice.
        if (db.scalar(
                  QStringLiteral("SELECT COUNT(*) FROM facturecli_taxe WHERE fact_id = ? AND code_taxe = ?"),
                  {invoiceId, tax.code})
                .toInt() > 0)
            return invoiceRefusal("strmsgTaxAlreadyInserted");
        const int line = db.nextAutoIncrement(QStringLiteral("facturecli_taxe"), QStringLiteral("Num_Ligne"));
        db.exec(
            QStringLiteral("INSERT INTO facturecli_taxe (Num_Ligne, code_taxe, fact_id, taux_taxe, ordre, "
                           "IsTaxByRate, montant) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {line, tax.code, invoiceId, tax.rate, tax.ordre, tax.byRate, Currency().toVariant()});
        storeInvoiceTotals(dm, invoiceId);
        // The open payment line follows only after the totals are stored.
        openLineFollows(db, invoiceId);
        return {};
    });
}

Refusal removeInvoiceTax(TDataModule1 &dm, int invoiceId, int taxLineId)
{
    if (UserLevel < 3)
        return invoiceRefusal("strmsgAccessLevel", QStringLiteral("3"));
    return shortUnitOfWork(dm, kTaxes, "removeInvoiceTax", [&](Database &db) -> Refusal {
        if (Refusal out = changeableInvoice(db, invoiceId); !out.ok())
            return out;
        // Only a row of this invoice: another invoice's tax is never touched.
        if (db.scalar(
                  QStringLiteral("SELECT COUNT(*) FROM facturecli_taxe WHERE Num_Ligne = ? AND fact_id = ?"),
                  {taxLineId, invoiceId})
                .toInt() == 0)
            return invoiceRefusal("strmsgTaxGone");
        db.exec(QStringLiteral("DELETE FROM facturecli_taxe WHERE Num_Ligne = ? AND fact_id = ?"),
                {taxLineId, invoiceId});
        storeInvoiceTotals(dm, invoiceId);
        openLineFollows(db, invoiceId);
        return {};
    });
}

Refusal recalculateInvoice(TDataModule1 &dm, int invoiceId)
{
    if (UserLevel < 3)
        return invoiceRefusal("strmsgAccessLevel", QStringLiteral("3"));
    return shortUnitOfWork(dm, kTaxes, "recalculateInvoice", [&](Database &db) -> Refusal {
        // Unlike the tax changes, only a validated invoice is refused here: a blocked one is
        // recalculated too.
        const auto rows =
            db.rows(QStringLiteral("SELECT Valider FROM Facture WHERE Num_Ligne = ?"), {invoiceId});
        if (rows.empty())
            return invoiceRefusal("strmsgNotFound");
        if (rows.front().value(0).toBool())
            return invoiceRefusal("strmsgValidated");
        storeInvoiceTotals(dm, invoiceId);
        // The open line and "Reste à régler" agree on the new amount.
        openLineFollows(db, invoiceId);
        return {};
    });
}

namespace {

// The checks of the VAT update, then (with `apply`) the lines' new rates.
Refusal lineVatUpdate(TDataModule1 &dm, int invoiceId, bool apply)
{
    if (UserLevel < 3)
        return invoiceRefusal("strmsgAccessLevel", QStringLiteral("3"));
    // Only facture_ligne is locked, since only the lines' rates change.
    return shortUnitOfWork(
        dm, QStringLiteral("facture_ligne"), "updateInvoiceLineVat", [&](Database &db) -> Refusal {
            const auto head = db.rows(
                QStringLiteral("SELECT Code_client, Valider FROM Facture WHERE Num_Ligne = ?"), {invoiceId});
            if (head.empty())
                return invoiceRefusal("strmsgNotFound");
            // Exemption is checked before validation, so a validated invoice of an exempt client
            // reports the exemption.
            if (dm.IsClientExonere(head.front().value(0).toString()))
                return invoiceRefusal("strmsgCannotEditClientExempt");
            if (head.front().value(1).toBool())
                return invoiceRefusal("strmsgValidated");
            // The check ends here, after the same checks under the same lock, with nothing
            // written.
            if (!apply)
                return {};
            applyArticleVatRates(dm, *documentKind(u"FC"), invoiceId);
            return {};
        });
}

} // namespace

Refusal checkUpdateInvoiceLineVat(TDataModule1 &dm, int invoiceId)
{
    return lineVatUpdate(dm, invoiceId, false);
}

Refusal updateInvoiceLineVat(TDataModule1 &dm, int invoiceId)
{
    return lineVatUpdate(dm, invoiceId, true);
}

namespace {

// The checks of cancelling an article's invoicing, then (with `apply`) the
// work, inside the caller's transaction and under its locks.
ArticleCancellation cancelArticleRows(TDataModule1 &dm, int invoiceId, int lineId, bool apply)
{
    Database &db = dm.mydb;
    ArticleCancellation out;
    // Sets the refusal part of `out` and returns it, keeping the article and name already filled
    // in.
    const auto refused = [&out](Refusal r) {
        static_cast<Refusal &>(out) = std::move(r);
        return out;
    };
    const auto head =
        db.rows(QStringLiteral("SELECT Num_Fact, Date_fact, Num_commande, Valider, Bloque FROM Facture "
                               "WHERE Num_Ligne = ?"),
                {invoiceId});
    if (head.empty())
        return refused(invoiceRefusal("strmsgNotFound"));
    const QString number = head.front().value(0).toString();
    const QDate date = tdv::db::dateFromStorage(head.front().value(1));
    const QString order = head.front().value(2).toString().trimmed();
    // A validated invoice is refused with "strmsgFactureValider", not "strmsgValidated".
    if (head.front().value(3).toBool())
        return refused(invoiceRefusal("strmsgFactureValider"));
    if (head.front().value(4).toBool())
        return refused(invoiceRefusal("strmsgBlocked"));
    // The chosen line must belong to this invoice; another invoice's line reads as gone.
    const auto chosen =
        db.rows(QStringLiteral("SELECT Code_article FROM facture_ligne WHERE num_ligne = ? AND id_fact = ?"),
                {lineId, invoiceId});
    if (chosen.empty())
        return refused(invoiceRefusal("strmsgInvoiceLineGone"));
    out.article = chosen.front().value(0).toString();
    out.name = dm.ArticleDesignation(out.article, true);
    // Every line of the article goes: each is checked first.
    const auto lines =
        db.rows(QStringLiteral("SELECT num_ligne, Qte_livre FROM facture_ligne WHERE id_fact = ? "
                               "AND Code_article = ? ORDER BY num_ligne"),
                {invoiceId, out.article});
    // Every line of the article is checked before anything is written: a delivered quantity above
    // 0 or a line with moved stock refuses the whole cancellation.
    for (const QVariantList &l : lines) {
        if (l.value(1).toDouble() > 0)
            return refused(invoiceRefusal("strmsgCannotDeleteItem", QStringLiteral("  ") + out.article));
        if (dm.IsLinePostedToStock(nullptr, l.value(0).toInt(), number, out.article, date, true))
            return refused(invoiceRefusal("strmsgCannotDeleteLine"));
    }
    // True when no line carries another article: the cancellation then removes the invoice itself.
    out.deletesInvoice =
        db.scalar(
              QStringLiteral("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ? AND Code_article <> ?"),
              {invoiceId, out.article})
            .toInt() == 0;
    // Cancelling the last article deletes a document: the level of a deletion.
    const int level = out.deletesInvoice ? 4 : 3;
    // The level is only known once the lines are read, which is why it is checked here as well as
    // in cancelArticle.
    if (UserLevel < level)
        return refused(invoiceRefusal("strmsgAccessLevel", QString::number(level)));
    // The check ends here with every refusal known and nothing written.
    if (!apply)
        return out;
    if (out.deletesInvoice) {
        // The whole invoice goes, its delivery notes deleted with it; payments or moved stock can
        // still refuse it here.
        if (Refusal r = removalRefusal(removeInvoiceRows(dm, invoiceId, number, date, order, true), number);
            !r.ok())
            return refused(r);
        return out;
    }
    // Each line's pending-stock row is removed before the lines themselves.
    for (const QVariantList &l : lines)
        dm.DeleteEncoursStockLigne(l.value(0).toInt(), QStringLiteral("FC"), number, out.article, date);
    db.exec(QStringLiteral("DELETE FROM facture_ligne WHERE id_fact = ? AND Code_article = ?"),
            {invoiceId, out.article});
    storeInvoiceTotals(dm, invoiceId);
    openLineFollows(db, invoiceId);
    return out;
}

ArticleCancellation cancelArticle(TDataModule1 &dm, int invoiceId, int lineId, bool apply)
{
    if (UserLevel < 3)
        return {invoiceRefusal("strmsgAccessLevel", QStringLiteral("3"))};
    Database &db = dm.mydb;
    ArticleCancellation out;
    try {
        // All removal tables are locked even when only some lines go, since the last article may
        // delete the whole invoice.
        tdv::db::TableLocks locks(db, kRemovalTables);
        tdv::db::Transaction tx(db);
        out = cancelArticleRows(dm, invoiceId, lineId, apply);
        // A check, or a refusal, returns without commit, so nothing is written.
        if (!out.ok() || !apply)
            return out; // rolled back: nothing written
        tx.commit();
    } catch (const EngineError &e) {
        if (e.code() == ErrorCode::TableBusy)
            throw;
        WriteErrorLog(e.message(), QStringLiteral("cancelInvoiceArticle"));
        return {invoiceRefusal("strmsgEngineError", e.message())};
    } catch (const std::overflow_error &e) {
        return {amountOutOfRange(e, QStringLiteral("cancelInvoiceArticle"))};
    }
    // Logged after the commit with the cancelled article's code.
    dm.LogTransaction(QStringLiteral("Annulation facturation article ") + out.article);
    return out;
}

} // namespace

ArticleCancellation checkCancelInvoiceArticle(TDataModule1 &dm, int invoiceId, int lineId)
{
    return cancelArticle(dm, invoiceId, lineId, false);
}

ArticleCancellation cancelInvoiceArticle(TDataModule1 &dm, int invoiceId, int lineId)
{
    return cancelArticle(dm, invoiceId, lineId, true);
}

} // namespace tdv::data
