// The supplier order list's two conversions: into a supplier invoice and
// into one reception of the whole order (the data layer's units of work).

#include "purchasing/TfmListeCommandeFour.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/SupplierOrderConversions.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/MessageBox.h"

#include <QLocale>

using namespace tdv::data;
using namespace tdv::ui;

namespace {

// Every message in this file comes from the TfmListeCommandeFour context, keyed by `key`, with
// `french` passed along as its text.
QString transferText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmListeCommandeFour"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

// True only on Yes; the beep sounds before the box opens.
bool confirmStep(QWidget *owner, const QString &caption, const QString &question)
{
    defaultBeep();
    return messageBox(caption, question, Icon::Question, Buttons::YesNo, owner) == mrYes;
}

// Used for refusals and successes alike: always an information icon with a warning beep.
void tell(QWidget *owner, const QString &caption, const QString &text)
{
    warningBeep();
    messageBox(caption, text, Icon::Information, Buttons::Ok, owner);
}

// Both conversions call this only when the user turns down their last confirmation; the earlier
// questions return silently.
void cancelled(QWidget *owner)
{
    tell(owner, transferText("strstrInformation", "Information"),
         transferText("strmsgProcessCanceled", "Traitement annulé par l'utilisateur..."));
}

} // namespace

void TfmListeCommandeFour::mnTransfertFactureClick()
{
    // Refreshing first makes currentOrder read the list as it is now; with no selected order there
    // is nothing to do.
    refresh();
    const QString id = currentOrder();
    if (id.isEmpty())
        return;
    CheckAccessLevel(3);
    bool unblock = false;
    // A blocked order is the one refusal the user may override: on Yes the check runs again with
    // the unblock flag, and the same flag is then passed to the transfer.
    Refusal check = checkOrderToInvoice(*DataModule1, id);
    if (check.is("strmsgCommandeBlocked")) {
        if (!confirmStep(this, transferText("strstrBloque", "Bloqué"), check.text()))
            return;
        unblock = true;
        check = checkOrderToInvoice(*DataModule1, id, true);
    }
    // Any other refusal, or one the re-check still reports, ends here in an Impossible box.
    if (!check.ok())
        return tell(this, transferText("strstrImpossible", "Impossible"), check.text());
    // The count in the question is fixed at one piece because only the current order is converted.
    if (!confirmStep(
            this, transferText("strstrTransfertFacture", "Transfert vers facture"),
            transferText("strmsgTransfertMessage",
                         "Ce traitement permet de créer une facture\nconforme à la commande dont elle est "
                         "issue.\nAttention, il est impossible de transférer\nune commande en facture si "
                         "celle-ci :\n\n- est déjà transférée\n- ou est déjà en facture non validée") +
                QStringLiteral("\n\n") +
                transferText("strmsgDoYouConfirmProcess", "Confirmez-vous le traitement de") +
                QStringLiteral("  1  ") + transferText("strstrPart", "pièce(s) ?")))
        return cancelled(this);
    const OrderToInvoice out = transferOrderToInvoice(*DataModule1, id, unblock);
    // The list is refreshed whether or not the transfer succeeded; only on success does
    // selectOrder put the cursor back on the converted order.
    refresh();
    if (!out.ok())
        return tell(this, transferText("strstrImpossible", "Impossible"), out.text());
    selectOrder(id);
    tell(this, transferText("strstrConfirmation", "Confirmation"),
         transferText("strmsgProcessSuccessfully", "Traitement bien effectué !"));
}

void TfmListeCommandeFour::mnTransfertBLClick()
{
    refresh();
    const QString id = currentOrder();
    if (id.isEmpty())
        return;
    CheckAccessLevel(3);
    // Here the user confirms before any check, and a No returns without the cancellation notice.
    if (!confirmStep(
            this, transferText("strstrConfirmation", "Confirmation"),
            transferText(
                "strmsgTransfertBr",
                "Transfert vers BR\n\nCe traitement permet de transférer\nla totalité d'une commande "
                "en un seul bon de réception.\n\nSi vous désirez effectuer des réceptions "
                "partielles,\nactivez la commande Bons de réception du menu Achats\n\nConfirmez-vous "
                "le transfert ?")))
        return;
    QDate date;
    // The check also yields the delivery date through `date`, which the next question shows in the
    // locale's short format.
    const Refusal check = checkOrderToReception(*DataModule1, id, &date);
    // A locked order gets the Bloqué caption but, unlike the invoice path, cannot be overridden.
    if (!check.ok())
        return tell(this,
                    check.is("strmsgOrderLocked") ? transferText("strstrBloque", "Bloqué")
                                                  : transferText("strstrImpossible", "Impossible"),
                    check.text());
    if (!confirmStep(this, transferText("strstrConfirmation", "Confirmation"),
                     transferText("strmsgDoYouConfirmDeliveryDate", "Confirmez-vous la date livraison") +
                         QStringLiteral("  (") + QLocale().toString(date, QLocale::ShortFormat) +
                         QStringLiteral(") ?")))
        return cancelled(this);
    const OrderToReception out = transferOrderToReception(*DataModule1, id);
    // As with the invoice, the list is refreshed before the outcome is examined, so a failed
    // transfer still leaves the list reloaded.
    refresh();
    if (!out.ok())
        return tell(this, transferText("strstrImpossible", "Impossible"), out.text());
    selectOrder(id);
    // The success text ends with `out.code`, the code the transfer returns.
    tell(this, transferText("strstrConfirmation", "Confirmation"),
         transferText("strmsgTotalyDelivered", "Commande totalement livrée sous le n°") +
             QStringLiteral("  ") + out.code);
}
