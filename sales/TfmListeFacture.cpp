/*
 * Lists client invoices, colours each row by its state and runs the commands on the current
 * invoice. The constructor wires the frame: loadRows reads the invoices through the data layer and
 * keeps them in invoices_, checkFilter vets the filter, and each button is bound to a click
 * method. Most commands follow the same path: refresh, take currentId (0 means no row, so nothing
 * happens), refuse on what the loaded row or the data layer reports, ask, call one data-layer
 * function, then done or refuse. Opening the card, printing, the credit-note card and the password
 * check go through four static hooks that all instances share and that do nothing while empty.
 */
#include "sales/TfmListeFacture.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/InvoiceList.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"
#include "sales/TfmListeReglement.h"
#include "shell/HelpLinks.h"
#include "shell/TfmDlgChoice.h"
#include "shell/TfmTransfert.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

using namespace tdv::data;
using namespace tdv::ui;

namespace {

using C = DocumentListColumn;

// Each entry gives the field, its header, its width and, when present, its kind. The fifth value
// is true only on TOTAL_HT, TOTAL_TVA, VtotalTtc and VnetApayer.
QList<DocumentListColumn> invoiceColumns()
{
    return {{QStringLiteral("Num_Ligne"), QStringLiteral("ID"), 45, C::Integer},
            {QStringLiteral("vNumeroPiece"), QStringLiteral("Pièce n°"), 105},
            {QStringLiteral("NUM_FACT"), QStringLiteral("Facture n°"), 75},
            {QStringLiteral("DATE_FACT"), QStringLiteral("Date"), 90, C::Date},
            {QStringLiteral("vStatusReglement"), QStringLiteral("Régler ?"), 60},
            {QStringLiteral("Valider"), QStringLiteral("Valider"), 50, C::YesNo},
            {QStringLiteral("COMPTABILISEE"), QStringLiteral("Compta."), 50, C::YesNo},
            {QStringLiteral("NUM_COMMANDE"), QStringLiteral("Cde n°"), 65},
            {QStringLiteral("CODE_CLIENT"), QStringLiteral("Code client"), 70},
            {QStringLiteral("VnomClient"), QStringLiteral("Nom du client"), 190},
            {QStringLiteral("TOTAL_HT"), QStringLiteral("Total HT"), 85, C::Money, true},
            {QStringLiteral("Montant_remise"), QStringLiteral("Mt Remise (HT)"), 80, C::Money},
            {QStringLiteral("VTotalHtApresRemise"), QStringLiteral("Total HT (net)"), 85, C::Money},
            {QStringLiteral("TOTAL_TVA"), QStringLiteral("Total TVA"), 80, C::Money, true},
            {QStringLiteral("montant_autre_taxe"), QStringLiteral("Autres taxes"), 75, C::Money},
            {QStringLiteral("vMontantFraisPort"), QStringLiteral("F/port TTC"), 75, C::Money},
            {QStringLiteral("VtotalTtc"), QStringLiteral("Total TTC"), 90, C::Money, true},
            {QStringLiteral("MONTANT_TIMBRE"), QStringLiteral("Timbre"), 65, C::Money},
            {QStringLiteral("montant_acompte"), QStringLiteral("Acompte"), 75, C::Money},
            {QStringLiteral("VnetApayer"), QStringLiteral("Total net"), 90, C::Money, true}};
}

DocumentFilterFields invoiceFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("toutes les factures");
    f.oneParty = QStringLiteral("du client");
    f.partyPicker = QStringLiteral("client");
    f.byNumber = QStringLiteral("de la facture");
    return f;
}

const QColor kValidated(0, 255, 255);   // aqua
const QColor kCreditNote(0, 255, 0);    // lime: its credit note validated
const QColor kPendingNote(255, 255, 0); // yellow: its credit note not validated yet

// Linear search over the last loaded rows, so the pointer is only good until loadRows replaces the
// list. Null when the id was not loaded, which callers treat as "skip the row checks" or, in the
// credit-note transfer, "stop".
const InvoiceListRow *findRow(const QList<InvoiceListRow> &rows, int id)
{
    for (const InvoiceListRow &r : rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

} // namespace

// Function-local static, so one slot serves every list. Called with the invoice id, or 0 from the
// create command.
std::function<void(QWidget *, int)> &TfmListeFacture::invoiceCardHook()
{
    static std::function<void(QWidget *, int)> hook;
    return hook;
}

// The int after the id is the destination: 1 preview, 2 print, 3 queue.
std::function<void(QWidget *, int, int)> &TfmListeFacture::invoicePrintHook()
{
    static std::function<void(QWidget *, int, int)> hook;
    return hook;
}

std::function<void(QWidget *, const QString &)> &TfmListeFacture::creditNoteCardHook()
{
    static std::function<void(QWidget *, const QString &)> hook;
    return hook;
}

// Returns false to abandon. While empty, the template designer can never be opened.
std::function<bool(const QString &)> &TfmListeFacture::passwordHook()
{
    static std::function<bool(const QString &)> hook;
    return hook;
}

namespace {

InvoiceListParty clients()
{
    InvoiceListParty p;
    p.systemName = QStringLiteral("TfmListeFacture");
    p.caption = QStringLiteral("Factures clients");
    p.partyTable = QStringLiteral("Client.db");
    p.needKey = "strmsgNeedClientArticle";
    p.needText = "Il faut avoir au moins un client et un article\rpour exécuter cette commande.";
    p.confirmKey = "strstrConfirmation";
    p.doneKey = "strmsgWellProcessed";
    p.helpPage = QStringLiteral("/factures-clients");
    p.closeName = QStringLiteral("cmdFermer");
    // The column index is taken from the InvoiceColumn enum value.
    p.stampColumn = int(InvoiceColumn::Stamp);
    return p;
}

} // namespace

TfmListeFacture::TfmListeFacture(QWidget *owner)
    : InvoiceListFrame(owner, clients(), invoiceColumns(), invoiceFilterFields())
{
    // The rows as the data layer reads them; the frame keeps only what it shows.
    auto invoices = invoices_;
    // The lambda holds a copy of the invoices_ handle rather than this. The rows it stores are
    // therefore the ones findRow later reads through invoices_.
    loadRows = [invoices](const DocumentListFilter &f, int column, bool ascending) {
        // The frame's state is passed on by its integer value.
        const InvoiceListFilter filter{f.client, InvoiceState(int(f.state)), f.from, f.to};
        *invoices = invoiceList(DataModule1->mydb, filter, InvoiceColumn(column), ascending);
        QList<DocumentListRow> out;
        for (const InvoiceListRow &r : *invoices) {
            DocumentListRow row;
            row.id = r.id;
            // One value per InvoiceColumn from 0 to kInvoiceColumnCount - 1, in that order.
            for (int c = 0; c < kInvoiceColumnCount; ++c)
                row.values << invoiceColumnValue(r, InvoiceColumn(c));
            if (r.validated)
                row.background = kValidated;
            // A transfer overrides the validated colour. For example, a validated invoice whose
            // credit note is not yet validated ends yellow with red text, not aqua.
            if (r.transferred) {
                row.background = r.creditNoteValidated ? kCreditNote : kPendingNote;
                row.foreground = r.creditNoteValidated ? QColor(Qt::black) : QColor(Qt::red);
            }
            out << row;
        }
        return out;
    };
    // An empty message lets the filter apply; any other text is the reason for refusing it.
    checkFilter = [](const DocumentListFilter &f) {
        // "du client" without a code names no client.
        if (f.oneParty && f.client.isEmpty())
            return invoiceListText("strmsgClientNotExists");
        return invoiceListMessage(
            checkInvoiceFilter(*DataModule1, {f.client, InvoiceState(int(f.state)), f.from, f.to}));
    };

    addCommand(QStringLiteral("cmdNew"), QStringLiteral("Créer facture"), [this] { mnNewClick(); });
    addCommand(QStringLiteral("cmdConsulter"), QStringLiteral("Voir la fiche..."),
               [this] { mnConsulterClick(); });
    addCommand(QStringLiteral("cmdValider"), QStringLiteral("Valider"), [this] { mnValiderClick(); });
    addCommand(QStringLiteral("cmdComptabiliser"), QStringLiteral("Comptabilisé"),
               [this] { mnComptabiliserClick(); });
    addCommand(QStringLiteral("cmdDupliquer"), QStringLiteral("Dupliquer"), [this] { mnDupliquerClick(); });
    addCommand(QStringLiteral("cmdSupprimer"), QStringLiteral("Annuler"), [this] { mnSupprimerClick(); });
    addCommand(QStringLiteral("cmdTransfertLivraison"), QStringLiteral("Transférer en livraison"),
               [this] { mnTransfertLivraisonClick(); });
    addCommand(QStringLiteral("cmdTransfertAvoir"), QStringLiteral("Transférer en avoir"),
               [this] { mnTransfertAvoirClick(); });
    addCommand(QStringLiteral("cmdAnnulerTransfert"), QStringLiteral("Annuler transfert"),
               [this] { mnAnnulerTransfertClick(); });
    addCommand(QStringLiteral("cmdApercu"), QStringLiteral("Aperçu"), [this] { mnApercuClick(); });
    addCommand(QStringLiteral("cmdImprimer"), QStringLiteral("Imprimer"), [this] {
        mnImprimerClick();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    addCommand(QStringLiteral("cmdSpooler"), QStringLiteral("Mettre en file d'attente"),
               [this] { mnSpoolerClick(); });
    addCommand(QStringLiteral("cmdReglements"), QStringLiteral("Règlements"),
               [this] { mnListeReglementClick(); });
    addCommand(QStringLiteral("cmdEditDoc"), QStringLiteral("&Modifier le document"),
               [this] { mnEditDocClick(); });
    addCommand(QStringLiteral("cmdModele"), QStringLiteral("Modèles de documents"),
               [] { DataModule1->ShowModeleDocument(InvoiceModule); });
    addLegend(Qt::white, QStringLiteral("lblNonValidee"), QStringLiteral("facture non validée"));
    addLegend(kValidated, QStringLiteral("lblValidee"), QStringLiteral("facture validée"));
    addLegend(kCreditNote, QStringLiteral("lblAvoirValide"), QStringLiteral("avoir validé"));
    addLegend(kPendingNote, QStringLiteral("lblAvoirNonValide"), QStringLiteral("avoir non validé"));
    searchByNumber = [this] { mnRechercheClick(); };
    // The texts use '\r' as their line break, and the label needs '\n'. Only a dialog result of 1
    // counts as a yes.
    confirmTransfer = [this](const QString &caption, const QString &body) {
        TfmTransfert dialog(this);
        dialog.setWindowTitle(caption);
        dialog.Label1->setText(QString(body).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        dialog.lblTitle->setText(
            text("strmsgConfirmParts", "Confirmez-vous le traitement de  1  pièce(s) ?"));
        warningBeep();
        return dialog.Execute() == 1;
    };
    finish([this] { mnConsulterClick(); });
}

int TfmListeFacture::Execute()
{
    return exec();
}

void TfmListeFacture::mnNewClick()
{
    // An invoice needs a client and an article to exist.
    if (!canCreate())
        return;
    CheckAccessLevel(3);
    // Id 0 is the same value currentId uses for "no row".
    if (const auto &card = invoiceCardHook())
        card(this, 0);
    refresh();
}

void TfmListeFacture::mnConsulterClick()
{
    // Refreshes before reading currentId and again after the card closes, so the row shows what
    // the card saved.
    refresh();
    if (currentId() == 0)
        return;
    if (const auto &card = invoiceCardHook())
        card(this, currentId());
    refresh();
}

void TfmListeFacture::mnValiderClick()
{
    refresh();
    const int id = currentId();
    if (id == 0)
        return;
    CheckAccessLevel(4);
    Refusal out = validateInvoice(*DataModule1, id);
    // Only this refusal gets a second try. If the user agrees, the validation runs again with the
    // unblock flag; if the user declines, nothing is reported.
    if (out.key == QLatin1String("strmsgBlockedUnblock")) {
        if (!ask(text("strstrBloque", "Bloqué"), invoiceListMessage(out)))
            return;
        out = validateInvoice(*DataModule1, id, true);
    }
    if (!out.ok()) {
        // A transferred invoice is told, an invoice already validated refused.
        const bool told = out.key == QLatin1String("strmsgValidatedTransferred") ||
                          out.key == QLatin1String("strmsgAlreadyTransferred");
        return refuse(told ? text("strstrInformation", "Information")
                           : text("strstrImpossible", "Impossible"),
                      invoiceListMessage(out));
    }
    const InvoiceListRow *row = findRow(*invoices_, id);
    done(row ? row->number : QString());
}

void TfmListeFacture::mnComptabiliserClick()
{
    refresh();
    const int id = currentId();
    if (id == 0)
        return;
    CheckAccessLevel(4);
    // The current invoice must be postable before anything is asked.
    const InvoiceListRow *row = findRow(*invoices_, id);
    // Both checks need the loaded row. If it is missing they are skipped, and the data layer
    // decides.
    if (row && row->blocked)
        return refuse(text("strstrInformation", "Information"),
                      invoiceListText("strmsgBlockedNoEdit") + QStringLiteral("  ") + row->number);
    if (row && !row->validated)
        return refuse(text("strstrInformation", "Information"),
                      invoiceListText("strmsgMustBeValidated") + QStringLiteral("  ") + row->number);
    // With no askPosting set, or the question abandoned, nothing is marked.
    const std::optional<PostingChoice> choice = askPosting ? askPosting() : std::nullopt;
    if (!choice)
        return;
    // A period choice marks every invoice from choice->from to choice->to, not only the current
    // one.
    const Refusal out = choice->period ? markPeriodPosted(*DataModule1, choice->from, choice->to)
                                       : markPosted(*DataModule1, id);
    if (!out.ok())
        return refuse(text("strstrInformation", "Information"), invoiceListMessage(out));
    done();
}

void TfmListeFacture::mnDupliquerClick()
{
    refresh();
    const int id = currentId();
    if (id == 0)
        return;
    if (!ask(text("strstrDuplication", "Duplication"),
             text("strmsgDuplication",
                  "La duplication génère une copie de la facture sélectionnée\rVoulez-vous "
                  "continuer ?")))
        return;
    QString number;
    int copy = 0;
    const Refusal out = duplicateInvoice(*DataModule1, id, &number, &copy);
    if (!out.ok())
        return refuse(text("strstrImpossible", "Impossible"), invoiceListMessage(out));
    done(number);
    // Runs after done, so the cursor ends on the new copy rather than on the original.
    setCurrentId(copy);
}

void TfmListeFacture::mnSupprimerClick()
{
    refresh();
    const int id = currentId();
    if (id == 0)
        return;
    CheckAccessLevel(4);
    // Every refusal (blocked, transferred, settled payments, stock moved)
    // comes before a question; the cancellation checks them again.
    if (const Refusal check = checkCancelInvoice(*DataModule1, id); !check.ok())
        return refuse(text("strstrImpossible", "Impossible"), invoiceListMessage(check));
    const InvoiceListRow *row = findRow(*invoices_, id);
    // Only a validated invoice that is still loaded gets the stock warning. A declined answer
    // cancels nothing.
    if (row && row->validated &&
        !ask(text("strstrConfirmation", "Confirmation"),
             text("strmsgDeleteValidated", "La suppression modifiera le fichier des stocks.\rVoulez-vous "
                                           "continuer ?")))
        return;
    // The deliveries are deleted without a question when the invoice has none. When it has some,
    // answering No keeps them but detaches them.
    DeliveryNotes notes = DeliveryNotes::Delete;
    if (isInvoiceDelivered(DataModule1->mydb, id) &&
        !ask(text("strstrSuppressionLivraisons", "Suppression livraisons"),
             text("strmsgDeleteDeliveries", "Supprimez les livraisons effectuées depuis cette facture ?")))
        notes = DeliveryNotes::Detach;
    const Refusal out = cancelInvoice(*DataModule1, id, notes);
    if (!out.ok())
        return refuse(text("strstrImpossible", "Impossible"), invoiceListMessage(out));
    done();
}

void TfmListeFacture::mnTransfertLivraisonClick()
{
    // Here the level is checked before the refresh, unlike in the other commands.
    CheckAccessLevel(3);
    refresh();
    const int id = currentId();
    if (id == 0)
        return;
    const InvoiceListRow *row = findRow(*invoices_, id);
    // The refusals come in a fixed order: blocked, then already transferred to a credit note, then
    // already delivered.
    if (row && row->blocked)
        return refuse(text("strstrImpossible", "Impossible"), invoiceListText("strmsgBlockedNoEdit"));
    if (row && row->transferred)
        return refuse(text("strstrImpossible", "Impossible"), invoiceListText("strmsgTransferCreditNote"));
    if (isInvoiceDelivered(DataModule1->mydb, id))
        return refuse(text("strstrImpossible", "Impossible"), invoiceListText("strmsgAlreadyDelivered"));
    if (!ask(text("strstrTransfertBL", "Transfert BL"),
             text("strmsgTransfertBL",
                  "Ce traitement vous permet de transférer la totalité\rd'une facture en une "
                  "seule livraison.\rUn seul Bon de livraison sera généré pour cette facture")))
        return;
    QString bl;
    const Refusal out = transferToDelivery(*DataModule1, id, &bl);
    if (!out.ok())
        return refuse(text("strstrImpossible", "Impossible"), invoiceListMessage(out));
    // The message names the new delivery note, for example "BL n°  " followed by the number
    // transferToDelivery returned.
    done(text("strstrBL", "BL n°") + QStringLiteral("  ") + bl);
}

void TfmListeFacture::mnTransfertAvoirClick()
{
    refresh();
    const int id = currentId();
    if (id == 0)
        return;
    CheckAccessLevel(4);
    // Every refusal comes before a question; the data layer checks them
    // again under its locks.
    const InvoiceListRow *row = findRow(*invoices_, id);
    // The settled amount becomes the credit note's total. It is read before the row check, and the
    // transfer is refused when it is zero or negative.
    const tdv::db::Currency amount = settledAmount(DataModule1->mydb, id);
    if (!row)
        return;
    if (amount <= tdv::db::Currency())
        return refuse(text("strstrInformation", "Information"),
                      invoiceListText("strmsgNoPayment") + QStringLiteral("  ") + row->number);
    if (row->transferred)
        return refuse(text("strstrInformation", "Information"),
                      invoiceListText("strmsgTransferredTo") + QStringLiteral("  ") + row->creditNote);
    if (!row->validated)
        return refuse(text("strstrImpossible", "Impossible"), invoiceListText("strmsgMustBeValidated"));
    // A blank order number never counts as blocked. When the order is blocked and the user
    // accepts, that answer is passed on to transferToCreditNote.
    const bool orderBlocked = !row->order.trimmed().isEmpty() && DataModule1->IsCommandeBloquee(row->order);
    if (orderBlocked &&
        !ask(text("strstrConfirmation", "Confirmation"), invoiceListText("strmsgOrderBlocked")))
        return;
    const QString body =
        text("strmsgTransfertAvoir", "Ce traitement permet de créer un avoir conforme\ren tout point à la "
                                     "facture dont il est issu.\r\rLe total de l'avoir est de  : ") +
        amount.toString(2) + QLatin1Char('\r') +
        text("strmsgTransfertAvoir2",
             "Représentant la totalité du ou des montant(s)\rdes règlement(s).\r\r"
             "Après ce traitement, vous devez valider l'avoir\rafin de réinsérer les "
             "stocks des articles.");
    // Without a confirmTransfer, the transfer is abandoned.
    if (!confirmTransfer ||
        !confirmTransfer(text("strstrTransfertAvoir", "Transfert de facture en avoir - Facture") +
                             QStringLiteral("  ") + row->number,
                         body))
        return;
    QString avoir;
    const Refusal out = transferToCreditNote(*DataModule1, id, &avoir, orderBlocked);
    if (!out.ok())
        return refuse(text("strstrInformation", "Information"), invoiceListMessage(out));
    done(avoir);
    // The new credit note, on its card.
    if (const auto &card = creditNoteCardHook())
        card(this, avoir);
}

void TfmListeFacture::mnAnnulerTransfertClick()
{
    refresh();
    const int id = currentId();
    if (id == 0)
        return;
    CheckAccessLevel(4);
    const Refusal out = cancelCreditNoteTransfer(*DataModule1, id);
    if (!out.ok())
        return refuse(text("strstrImpossible", "Impossible"), invoiceListMessage(out));
    done();
}

// Preview (1) or print (2) the current invoice through its card.
void TfmListeFacture::printCurrent(int destination)
{
    CheckAccessLevel(2);
    refresh();
    if (currentId() != 0)
        if (const auto &print = invoicePrintHook())
            print(this, currentId(), destination);
}

void TfmListeFacture::mnApercuClick()
{
    printCurrent(1);
}

void TfmListeFacture::mnImprimerClick()
{
    printCurrent(2);
}

void TfmListeFacture::mnSpoolerClick()
{
    CheckAccessLevel(2);
    refresh();
    if (currentId() == 0) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgNoPart", "Aucune pièce sélectionnée."), Icon::Information, Buttons::Ok, this);
        return;
    }
    // Destination 3 queues the invoice for later printing.
    if (const auto &print = invoicePrintHook())
        print(this, currentId(), 3);
}

void TfmListeFacture::mnEditDocClick()
{
    // The template changes what every user prints: the user proves who
    // they are again before the level is checked.
    const auto &password = passwordHook();
    // The password is asked before the level is checked. An empty hook or a false answer stops
    // here.
    if (!password || !password(text("strstrModifierDocument", "Modifier document")))
        return;
    CheckAccessLevel(5);
    // A default-constructed report component is handed to the designer along with the invoice
    // module.
    TDataModule1::ReportComponent report;
    DataModule1->DesignReport(report, InvoiceModule);
}

void TfmListeFacture::mnRechercheClick()
{
    const QString number = inputBox(text("strstrRechercheNumero", "Recherche par no de facture"),
                                    text("strmsgIndiquezNumero", "Indiquez le numéro de la facture"));
    if (number.trimmed().isEmpty())
        return;
    // An id of 0 means no invoice has that number.
    const int id = invoiceIdByNumber(DataModule1->mydb, number);
    if (id == 0) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgFactureInexistante", "Désolé, facture inexistante") + QLatin1Char(' ') +
                       number,
                   Icon::Information, Buttons::Ok, this);
        return;
    }
    // clearFilter runs before setCurrentId, so the invoice found is selected on the rows without
    // the filter.
    clearFilter();
    setCurrentId(id);
}

void TfmListeFacture::mnListeReglementClick()
{
    TfmListeReglement list(this);
    list.Execute();
    // Refreshed after the payments window closes, so columns such as "Régler ?" reflect the
    // payments.
    refresh();
}
