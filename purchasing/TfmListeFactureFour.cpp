/*
 * Builds the supplier invoice list on the shared invoice-list frame, configured by the party
 * description from suppliers(). loadRows gets rows already filtered and sorted by the data layer
 * and fills each grid row column by column from supplierInvoiceColumnValue. Each command
 * refreshes, takes the current invoice by its key, checks what the loaded row shows, asks the
 * user, then calls one data-layer routine. It ends with refuse() on a refusal or done() on
 * success. Creation and consultation go through one TfmFactureFour card kept by the list.
 */
#include "purchasing/TfmListeFactureFour.h"

#include "purchasing/TfmFactureFour.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/Suppliers.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"
#include "shell/HelpLinks.h"
#include "shell/TfmDlgChoice.h"

#include <QDateEdit>
#include <QLocale>
#include <QRadioButton>
#include <QTableWidget>

using namespace tdv::data;
using namespace tdv::ui;

namespace {

using C = DocumentListColumn;

// loadRows fills values by SupplierInvoiceColumn index from 0 up to kSupplierInvoiceColumnCount
// and passes the sort column as that enum, so this list must follow the enum's order.
QList<DocumentListColumn> invoiceColumns()
{
    return {{QStringLiteral("Id_Facture"), QStringLiteral("ID"), 70},
            {QStringLiteral("vNumeroPiece"), QStringLiteral("Pièce n°"), 90},
            {QStringLiteral("NUM_FACT"), QStringLiteral("facture n°"), 75},
            {QStringLiteral("DATE_FACT"), QStringLiteral("date"), 80, C::Date},
            {QStringLiteral("NUM_COMMANDE"), QStringLiteral("Cde n°"), 70},
            {QStringLiteral("Valider"), QStringLiteral("Validée"), 55, C::YesNo},
            {QStringLiteral("CODE_Four"), QStringLiteral("Code four"), 70},
            {QStringLiteral("VnomFour"), QStringLiteral("Société"), 160},
            {QStringLiteral("TOTAL_HT"), QStringLiteral("Total HT"), 85, C::Money, true},
            {QStringLiteral("MONTANT_REMISE"), QStringLiteral("Mt remise"), 75, C::Money, true},
            {QStringLiteral("TOTAL_TVA"), QStringLiteral("Total TVA"), 80, C::Money, true},
            {QStringLiteral("montant_autre_taxe"), QStringLiteral("Autres taxes"), 75, C::Money, true},
            {QStringLiteral("VtotalTtc"), QStringLiteral("Total TTC"), 90, C::Money, true},
            {QStringLiteral("autre_frais"), QStringLiteral("Autres frais"), 75, C::Money, true},
            {QStringLiteral("MONTANT_TIMBRE"), QStringLiteral("Timbre"), 65, C::Money, true},
            {QStringLiteral("montant_acompte"), QStringLiteral("Acompte"), 75, C::Money, true},
            {QStringLiteral("VnetApayer"), QStringLiteral("Total Net"), 90, C::Money, true},
            {QStringLiteral("Transf_Avoir"), QStringLiteral("Avoir"), 50, C::YesNo}};
}

// The state index is cast by number into InvoiceState, so the labels must follow that enum's
// order.
DocumentFilterFields invoiceFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("toutes les factures");
    f.oneParty = QStringLiteral("du fournisseur");
    f.partyPicker = QStringLiteral("fournisseur");
    f.byNumber = QStringLiteral("de la facture");
    f.states = {QStringLiteral("les deux"), QStringLiteral("validée"), QStringLiteral("non validée")};
    return f;
}

// The transferred-to-credit-note colour: yellow background with red text.
const QColor kTransferred(Qt::yellow);

QString listText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmListeFactureFour"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

} // namespace

namespace {

// The party description the shared invoice-list frame is built from. needText is the French
// fallback for needKey, and stampColumn names the grid column holding the stamp amount.
InvoiceListParty suppliers()
{
    InvoiceListParty p;
    p.systemName = QStringLiteral("TfmListeFactureFour");
    p.caption = QStringLiteral("Factures fournisseurs");
    p.partyTable = QStringLiteral("Four.db");
    p.needKey = "strmsgThereIsNoFourArticle";
    p.needText = "Il faut avoir au moins un fournisseur et un article\npour exécuter cette commande.";
    p.confirmKey = "strstrConfirm";
    p.doneKey = "strmsgProcessSuccessfully";
    p.helpPage = QStringLiteral("/factures-fournisseurs");
    p.closeName = QStringLiteral("mnFermer");
    p.stampColumn = int(SupplierInvoiceColumn::Stamp);
    return p;
}

} // namespace

TfmListeFactureFour::TfmListeFactureFour(QWidget *owner)
    : InvoiceListFrame(owner, suppliers(), invoiceColumns(), invoiceFilterFields()),
      invoices_(std::make_shared<QList<SupplierInvoiceListRow>>())
{
    auto invoices = invoices_;
    // No in-memory sort here: the data layer gets the column and direction and returns the rows in
    // order.
    loadRows = [invoices](const DocumentListFilter &f, int column, bool ascending) {
        SupplierInvoiceListFilter filter;
        filter.supplier = f.client;
        filter.state = InvoiceState(int(f.state));
        filter.from = f.from;
        filter.to = f.to;
        // The data layer sorts by the column's own value.
        *invoices = supplierInvoiceList(DataModule1->mydb, filter, SupplierInvoiceColumn(column), ascending);
        QList<DocumentListRow> out;
        for (const SupplierInvoiceListRow &r : *invoices) {
            DocumentListRow row;
            // The invoice key becomes the grid's integer id; currentInvoice() rebuilds the key
            // from it.
            row.id = r.id.toInt();
            // One value per SupplierInvoiceColumn, in enum order, matching invoiceColumns.
            for (int c = 0; c < kSupplierInvoiceColumnCount; ++c)
                row.values << supplierInvoiceColumnValue(r, SupplierInvoiceColumn(c));
            if (r.transferred) {
                row.background = kTransferred;
                row.foreground = Qt::red;
            }
            out << row;
        }
        return out;
    };
    // A blank supplier in one-supplier mode is refused first. The rest is checked by the data
    // layer with the state forced to both, so the state choice never causes a refusal here. Empty
    // text accepts the filter.
    checkFilter = [](const DocumentListFilter &f) {
        if (f.oneParty && f.client.trimmed().isEmpty())
            return supplierInvoiceListRefusal("strmsgFourInexistant").text();
        const Refusal out =
            checkSupplierInvoiceFilter(*DataModule1, {f.client, InvoiceState::Both, f.from, f.to});
        return out.text();
    };
    // Same flow as the order search, but an unknown number also beeps and the box is parented to
    // the list.
    searchByNumber = [this] {
        const QString typed =
            inputBox(listText("strstrSearchByInvoiceNo", "Recherche par n° de facture"),
                     listText("strstrEnterInvoiceNo", "Indiquez le numéro de la facture"), QString());
        if (typed.trimmed().isEmpty())
            return;
        const QString id = supplierInvoiceIdByNumber(DataModule1->mydb, typed);
        if (id.isEmpty()) {
            warningBeep();
            messageBox(listText("strstrInformation", "Information"),
                       listText("strmsgInvoiceNotExists", "Désolé, facture inexistante") +
                           QStringLiteral("  ") + typed,
                       Icon::Information, Buttons::Ok, this);
            return;
        }
        selectInvoice(id);
    };

    addCommand(QStringLiteral("mnCreer"), QStringLiteral("Créer une facture..."), [this] { mnNewClick(); });
    addCommand(QStringLiteral("mnConsulter"), QStringLiteral("Consulter..."), [this] { mnConsulterClick(); });
    addCommand(QStringLiteral("mnValider"), QStringLiteral("Valider"), [this] { mnValiderClick(); });
    addCommand(QStringLiteral("mnComptabiliser"), QStringLiteral("Comptabiliser"),
               [this] { mnComptabiliserClick(); });
    addCommand(QStringLiteral("mnSupprimer"), QStringLiteral("Annuler (facture non validée)"), [this] {
        mnSupprimerClick();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    addCommand(QStringLiteral("mnTransfertReception"), QStringLiteral("Vers réception"),
               [this] { mnTransfertReceptionClick(); });
    addCommand(QStringLiteral("mnTransfertAvoir"), QStringLiteral("Transférer en avoir"),
               [this] { mnTransfertAvoirClick(); });
    addCommand(QStringLiteral("mnAnnulerTransfert"), QStringLiteral("Annuler transfert"),
               [this] { mnAnnulerTransfertClick(); });
    addLegend(kTransferred, QStringLiteral("lblTransfere"), QStringLiteral("transféré vers avoir"));
    // One card for the list's lifetime; showCard lets tests replace the modal execute.
    card_ = new TfmFactureFour(this, *DataModule1);
    showCard = [](TfmFactureFour &card) { card.execute(); };
    // The frame receives mnConsulterClick through finish.
    finish([this] { mnConsulterClick(); });
}

TfmListeFactureFour::~TfmListeFactureFour() = default;

int TfmListeFactureFour::Execute()
{
    return exec();
}

// Builds the card's key from the grid id; an id of zero or less gives an empty string, meaning no
// invoice.
QString TfmListeFactureFour::currentInvoice() const
{
    const int id = currentId();
    return id > 0 ? supplierInvoiceKey(id) : QString();
}

void TfmListeFactureFour::selectInvoice(const QString &id)
{
    setCurrentId(id.toInt());
}

// Finds the current invoice in the last load by its key; null when it is not in that load.
const SupplierInvoiceListRow *TfmListeFactureFour::current() const
{
    const QString id = currentInvoice();
    for (const SupplierInvoiceListRow &r : *invoices_)
        if (r.id == id)
            return &r;
    return nullptr;
}

// The frame's canCreate check comes first, then the access check, and only then is the card
// prepared.
void TfmListeFactureFour::mnNewClick()
{
    if (!canCreate())
        return;
    CheckAccessLevel(3);
    if (!card_->createInvoice())
        return;
    showCard(*card_);
    refresh();
    if (!card_->shownInvoice().isEmpty())
        selectInvoice(card_->shownInvoice());
}

// Refreshing first makes sure the current id refers to an invoice that still exists before the
// card loads it.
void TfmListeFactureFour::mnConsulterClick()
{
    refresh();
    const QString id = currentInvoice();
    if (id.isEmpty() || !card_->showInvoice(id))
        return;
    showCard(*card_);
    refresh();
}

// The loaded row is checked in order, validated before blocked. If the row is missing from the
// load, both checks are skipped and the data layer decides.
void TfmListeFactureFour::mnValiderClick()
{
    refresh();
    const QString id = currentInvoice();
    if (id.isEmpty())
        return;
    CheckAccessLevel(3);
    const SupplierInvoiceListRow *row = current();
    if (row && row->validated)
        return refuse(
            listText("strstrImpossible", "Impossible"),
            supplierInvoiceListRefusal("strmsgAlreadyValidated", QStringLiteral("  ") + row->number).text());
    if (row && row->blocked)
        return refuse(listText("strstrBloquer", "Bloquée"),
                      supplierInvoiceListRefusal("strmsgPartLocked").text());
    if (!ask(listText("strstrWarning", "Attention"),
             listText("strmsgConfirmValidation", "Confirmez-vous la validation de la pièce ?")))
        return;
    const Refusal out = validateSupplierInvoice(*DataModule1, id);
    if (!out.ok())
        return refuse(listText("strstrImpossible", "Impossible"), out.text());
    done();
}

// Without an askPosting hook, or when it returns nothing, nothing is posted. A period choice marks
// every invoice between its dates; otherwise only the current invoice is marked. With neither a
// period nor a current invoice, no routine is called.
void TfmListeFactureFour::mnComptabiliserClick()
{
    refresh();
    const std::optional<PostingChoice> choice = askPosting ? askPosting() : std::nullopt;
    if (!choice)
        return;
    Refusal out;
    if (choice->period)
        out = markSupplierInvoicesPosted(*DataModule1, choice->from, choice->to);
    else if (!currentInvoice().isEmpty())
        out = markSupplierInvoicePosted(*DataModule1, currentInvoice());
    if (!out.ok())
        return refuse(listText("strstrError", "Erreur"), out.text());
    refresh();
}

// Every refusal comes from checkDeleteSupplierInvoice before the user is asked; a locked invoice
// gets the "Bloquée" title, any other refusal "Impossible".
void TfmListeFactureFour::mnSupprimerClick()
{
    refresh();
    const QString id = currentInvoice();
    const SupplierInvoiceListRow *row = current();
    if (id.isEmpty() || !row)
        return;
    // Every refusal comes before the question; the data layer checks them
    // again under its locks.
    if (const Refusal check = checkDeleteSupplierInvoice(*DataModule1, id); !check.ok())
        return refuse(check.is("strmsgPartLocked") ? listText("strstrBloquer", "Bloquée")
                                                   : listText("strstrImpossible", "Impossible"),
                      check.text());
    if (!ask(listText("strstrConfirm", "Confirmation"),
             listText("strmsgConfirmDeleteFacture", "Confirmez la suppression de la pièce ?") +
                 QStringLiteral("  ") + row->number))
        return;
    const Refusal out = deleteSupplierInvoice(*DataModule1, id);
    if (!out.ok())
        return refuse(listText("strstrError", "Erreur"), out.text());
    done();
}

// The question shows the reception date the data layer proposes for the invoice. Answering No
// shows a cancelled-by-user box and nothing is transferred.
void TfmListeFactureFour::mnTransfertReceptionClick()
{
    refresh();
    const QString id = currentInvoice();
    if (id.isEmpty())
        return;
    CheckAccessLevel(3);
    const QDate date = supplierInvoiceReceptionDate(DataModule1->mydb, id);
    if (!ask(listText("strstrConfirm", "Confirmation"),
             listText("strmsgConfirmDelivery", "Confirmez-vous la date livraison") + QStringLiteral("  (") +
                 QLocale().toString(date, QLocale::ShortFormat) + QStringLiteral(") ?"))) {
        warningBeep();
        messageBox(listText("strstrInformation", "Information"),
                   listText("strmsgProcessCanceled", "Traitement annulé par l'utilisateur..."),
                   Icon::Information, Buttons::Ok, this);
        return;
    }
    QString code;
    // On success the routine fills code, which done() shows with the confirmation.
    const Refusal out = transferSupplierInvoiceToReception(*DataModule1, id, &code);
    if (!out.ok())
        return refuse(out.is("strmsgPartLocked") ? listText("strstrBloquer", "Bloquée")
                                                 : listText("strstrReception", "Réception"),
                      out.text());
    done(code);
}

// The access check comes before the refresh here, unlike the other commands.
void TfmListeFactureFour::mnTransfertAvoirClick()
{
    CheckAccessLevel(4);
    refresh();
    const QString id = currentInvoice();
    const SupplierInvoiceListRow *row = current();
    if (id.isEmpty() || !row)
        return;
    // A blocked, unvalidated invoice first gets an information box. The checks below still run,
    // and the not-validated one refuses it.
    if (row->blocked && !row->validated) {
        warningBeep();
        messageBox(listText("strstrBloquer", "Bloquée"),
                   supplierInvoiceListRefusal("strmsgPartLocked", QStringLiteral("  ") + row->number).text(),
                   Icon::Information, Buttons::Ok, this);
    }
    if (row->transferred)
        return refuse(
            listText("strstrImpossible", "Impossible"),
            supplierInvoiceListRefusal("strmsgTransferedAvoir", QStringLiteral("  ") + row->creditNote)
                .text());
    if (!row->validated)
        return refuse(listText("strstrImpossible", "Impossible"),
                      supplierInvoiceListRefusal("strmsgMustBeValidated").text());
    // Only a strictly positive settled amount lets the transfer go ahead: an invoice with 0
    // settled is refused. That amount is shown in the question as the credit note's total.
    const tdv::db::Currency amount = supplierSettledAmount(DataModule1->mydb, id);
    if (!(amount > tdv::db::Currency()))
        return refuse(
            listText("strstrImpossible", "Impossible"),
            supplierInvoiceListRefusal("strmsgHasNotPayment", QStringLiteral("  ") + row->number).text());
    if (!ask(listText("strmsgTransfertFactureToAvoir", "Transfert facture vers avoir") +
                 QStringLiteral("  ") + row->number,
             listText("strmsgCreateAvoir",
                      "Ce traitement permet de créer un avoir conforme\nen tout point à la "
                      "facture dont il est issu.\n\nLe total de l'avoir est de  :") +
                 QStringLiteral("  : ") + amount.toString(DecimalCurrency) + QStringLiteral("\n\n") +
                 listText("strmsgDoYouConfirmProcess", "Confirmez-vous le traitement de") +
                 QStringLiteral("  1  ") + listText("strstrPart", "pièce(s) ?")))
        return;
    QString number;
    // On success number receives the new credit note's number, passed to done() for the
    // confirmation.
    const Refusal out = transferSupplierInvoiceToCreditNote(*DataModule1, id, &number);
    if (!out.ok())
        return refuse(listText("strstrImpossible", "Impossible"), out.text());
    done(number);
}

void TfmListeFactureFour::mnAnnulerTransfertClick()
{
    refresh();
    const QString id = currentInvoice();
    if (id.isEmpty())
        return;
    CheckAccessLevel(4);
    // All checks are left to the data layer. The message title depends on the refusal key:
    // "Erreur" for an already validated credit note, "Information" for anything else.
    const Refusal out = cancelSupplierCreditNoteTransfer(*DataModule1, id);
    if (!out.ok())
        return refuse(out.is("strmsgAlreadyValidated") ? listText("strstrError", "Erreur")
                                                       : listText("strstrInformation", "Information"),
                      out.text());
    done();
}
