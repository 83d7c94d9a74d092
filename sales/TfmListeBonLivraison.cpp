/*
 * Builds the client delivery-note list on DocumentListFrame. The constructor installs the hooks
 * the frame calls: loadRows fills the grid from deliveryList and colours each row, checkFilter
 * vets the panel, and searchByNumber narrows the list to one order. It also sets defaults for the
 * replaceable hooks: the card, printing, the two confirmations and the password. The rows last
 * read are kept in notes_ and the searched order in order_; both are shared with the lambdas, so
 * row() and the filters see what the last load used. Commands act on the current note, or on
 * selectedIds() for "Transformer en facture". Each unit of work's Refusal is reported through
 * finish(), refuse() and done(), and each of these reloads the list.
 */
#include "sales/TfmListeBonLivraison.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/DeliveryNotePrint.h"
#include "datalayer/documents/DeliveryNotes.h"
#include "datalayer/documents/OrderList.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "sales/TfmBonLivraison.h"
#include "shell/HelpLinks.h"
#include "shell/TfmTransfert.h"
#include "shell/kit/Pickers.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <algorithm>

using namespace tdv::data;
using namespace tdv::ui;

namespace {

using C = DocumentListColumn;

// Column list of the grid. loadRows fills row.values in this same order (number, date, order,
// validated, client, name), and the sort receives an index into it, so a column changed here must
// change there at the same place.
QList<DocumentListColumn> deliveryColumns()
{
    return {{QStringLiteral("Num_Livraison"), QStringLiteral("n° livraison"), 85},
            {QStringLiteral("Date_livraison"), QStringLiteral("date"), 85, C::Date},
            {QStringLiteral("Num_Commande"), QStringLiteral("Cde n°"), 80},
            {QStringLiteral("Valider"), QStringLiteral("Validé"), 50, C::YesNo},
            {QStringLiteral("Code_client"), QStringLiteral("Code client"), 80},
            {QStringLiteral("VnomClient"), QStringLiteral("Client"), 220}};
}

// Texts of the filter panel. loadRows hands the panel's state to DeliveryState by its integer
// value.
DocumentFilterFields deliveryFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("toutes les livraisons");
    f.byNumber = QStringLiteral("de la cde");
    f.states = {QStringLiteral("les deux"), QStringLiteral("validée"), QStringLiteral("non validée")};
    return f;
}

const QColor kFromOrder(208, 236, 251);
const QColor kInvoiced(0, 255, 0);
const QColor kValidated(255, 255, 0);

// Formats a list id as the eight-digit Id_Livraison that the data layer takes. For example, 42
// gives "00000042", while 0 or a negative id (no current row) gives an empty string, which the
// commands take as nothing to do.
QString noteId(int id)
{
    return id > 0 ? QStringLiteral("%1").arg(id, 8, 10, QLatin1Char('0')) : QString();
}

} // namespace

TfmListeBonLivraison::TfmListeBonLivraison(QWidget *owner)
    : DocumentListFrame(owner, QStringLiteral("TfmListeLivraison"), QStringLiteral("Livraisons clients"),
                        deliveryColumns(), deliveryFilterFields())
{
    // Copied so the lambda holds its own pointer to the same list: what each load stores there is
    // what row() reads afterwards.
    auto notes = notes_;
    // Reads the notes for the panel's filter, keeps them in notes_, turns each into a grid row
    // with its colours, and sorts by the clicked column.
    loadRows = [this, notes, order = order_](const DocumentListFilter &f, int column, bool ascending) {
        DeliveryListFilter filter;
        filter.client = f.client;
        // The search by order holds while "de la cde" is the selection.
        filter.order = rbNumber && rbNumber->isChecked() ? *order : QString();
        filter.state = DeliveryState(int(f.state));
        filter.from = f.from;
        filter.to = f.to;
        *notes = deliveryList(DataModule1->mydb, filter);
        QList<DocumentListRow> out;
        for (const DeliveryListRow &r : *notes) {
            DocumentListRow row;
            row.id = r.id.toInt();
            row.values = {r.number, r.date, r.order, r.validated, r.client, r.clientName};
            // The colour tests run in rising priority, each overwriting the last. A note from an
            // order that was invoiced and validated ends yellow; one from an order and invoiced
            // only ends lime; one from an order only stays light blue.
            if (!r.order.isEmpty())
                row.background = kFromOrder;
            if (r.invoiced)
                row.background = kInvoiced;
            if (r.validated)
                row.background = kValidated;
            // Only coloured rows get black text; uncoloured rows keep the grid's default colours.
            if (row.background.isValid())
                row.foreground = Qt::black;
            out << row;
        }
        sortDocumentRows(out, column, ascending);
        return out;
    };
    // Vets the panel before it is applied: an empty string accepts, and any other text is the
    // refusal shown. When "de la cde" is no longer the selection, the searched order is cleared
    // here, so later loads stop narrowing by it.
    checkFilter = [this, order = order_](const DocumentListFilter &f) {
        DeliveryListFilter filter;
        filter.client = f.client;
        if (!rbNumber || !rbNumber->isChecked())
            order->clear();
        filter.order = *order;
        filter.from = f.from;
        filter.to = f.to;
        // The period counts as set as soon as either of its two dates is valid.
        filter.period = f.from.isValid() || f.to.isValid();
        const Refusal out = checkDeliveryFilter(DataModule1->mydb, filter);
        return out.ok() ? QString() : out.text();
    };
    periodStart = DebutExercice;
    searchByNumber = [this] { searchOrder(); };
    pickOrder = [] { return pickCode(QStringLiteral("CommandeClient")); };
    // Cancel gives nothing, which abandons the command. OK with nothing typed gives an empty
    // password, and the data layer's check then judges it.
    askPassword = [this](const QString &caption) -> std::optional<QString> {
        bool ok = false;
        const QString typed = QInputDialog::getText(
            this, caption, text("strmsgTypePassword", "Tapez à nouveau votre mot de passe :"),
            QLineEdit::Password, QString(), &ok);
        return ok ? std::optional<QString>(typed) : std::nullopt;
    };

    // An empty id creates a note; any other id shows that note. The card is executed only when
    // that preparation returned true.
    openCard = [this](const QString &id) {
        TfmBonLivraison card(this, *DataModule1);
        if (id.isEmpty() ? card.createNote() : card.showNote(id))
            card.execute();
    };
    printNote = [this](const QString &id, int mode) {
        TfmBonLivraison card(this, *DataModule1);
        if (card.showNote(id))
            card.printOrQueue(mode);
    };
    confirmValidation = [this](const QString &caption, const QString &body) {
        return confirmOneDocument(caption, body, defaultBeep);
    };
    // Returns nothing unless the dialog's Execute gives 1; otherwise it returns whether to add up
    // the quantities. With one note the check box is disabled, so the answer is true. With three
    // notes and the box ticked the answer is false.
    confirmGrouping = [this](int count) -> std::optional<bool> {
        TfmTransfert dialog(this);
        dialog.setWindowTitle(text("strstrTransfertBl", "Transfert BL vers facture"));
        // The message is written with \r breaks, which are turned into \n for the label.
        dialog.Label1->setText(
            text(
                "strmsgGroupingText",
                "Ce traitement permet de grouper un ou plusieurs\rbons de livraisons en facture\r\rNOTE\rLes "
                "quantités des mêmes articles figurant\rdans plusieurs BL , seront cumulées et une seule "
                "\rligne sera générée pour ces mêmes articles\rdans la facture aprés ce "
                "traitement.\r\r\rCochez la "
                "case <Ne pas cumuler les quantités>\rles mêmes occurences d'articles apparaitront\rdans la "
                "facture aprés ce traitement.\r")
                .replace(QLatin1Char('\r'), QLatin1Char('\n')));
        dialog.lblTitle->setText(text("strmsgConfirmTitle", "Confirmez-vous le traitement de") +
                                 QStringLiteral("  ") + QString::number(count) + QStringLiteral("  ") +
                                 text("strstrPieces", "pièce(s) ?"));
        dialog.chkFactureAnnulee->setText(text("strstrNePasCumuler", "Ne pas cumuler les quantités."));
        dialog.chkFactureAnnulee->setVisible(true);
        dialog.chkFactureAnnulee->setEnabled(count > 1);
        defaultBeep();
        if (dialog.Execute() != 1)
            return std::nullopt;
        return !(count > 1 && dialog.chkFactureAnnulee->isChecked());
    };

    // Each command forwards to its handler; the button that addCommand returns takes the shortcut.
    addCommand(QStringLiteral("cmdCreer"), QStringLiteral("Créer.."), [this] {
        mnCreerClick();
    })->setShortcut(QKeySequence(Qt::Key_F2));
    addCommand(QStringLiteral("cmdConsulter"), QStringLiteral("Voir une livraison.."),
               [this] { mnConsulterClick(); });
    addCommand(QStringLiteral("cmdAnnuler"), QStringLiteral("Annuler une livraison"),
               [this] { mnAnnulerClick(); });
    addCommand(QStringLiteral("cmdValider"), QStringLiteral("Valider"), [this] { mnValiderClick(); });
    addCommand(QStringLiteral("cmdFacture"), QStringLiteral("Transformer en facture"),
               [this] { mnFactureClick(); });
    addCommand(QStringLiteral("cmdApercu"), QStringLiteral("Aperçu avant impression"),
               [this] { mnApercuClick(); });
    addCommand(QStringLiteral("cmdImprimer"), QStringLiteral("Imprimer"), [this] {
        mnImprimerClick();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    addCommand(QStringLiteral("cmdSpooler"), QStringLiteral("Mettre en file d'attente"),
               [this] { mnSpoolerClick(); });
    addCommand(QStringLiteral("cmdEditDoc"), QStringLiteral("Modifier document"),
               [this] { mnEditDocClick(); });
    addCommand(QStringLiteral("cmdModele"), QStringLiteral("Modèles des documents"),
               [this] { mnModeleClick(); });
    // Kept so the click can pass the state the user just gave the button, and so
    // mnMultiSelectClick can set it back.
    multiSelectButton_ =
        addCommand(QStringLiteral("mnMultiSelect"), QStringLiteral("Activer la multi-sélection"),
                   [this] { mnMultiSelectClick(multiSelectButton_->isChecked()); });
    multiSelectButton_->setCheckable(true);
    multiSelectButton_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    addCommand(QStringLiteral("cmdAide"), QStringLiteral("&Aide"), [] {
        OpenHelpPage(QStringLiteral("online-manual/livraisonclient"));
    })->setShortcut(QKeySequence(Qt::Key_F1));
    addCommand(QStringLiteral("cmdFermer"), QStringLiteral("&Fermer"), [this] {
        reject();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addLegend(kValidated, QStringLiteral("lblValidee"), QStringLiteral("validée"));
    addLegend(kFromOrder, QStringLiteral("lblDepuisCommande"), QStringLiteral("depuis commande"));
    addLegend(kInvoiced, QStringLiteral("lblTransfereeFacture"), QStringLiteral("transferée vers factures"));

    // A double click opens the current note, wrapped in guarded.
    connect(grid, &QTableWidget::cellDoubleClicked, this,
            [this] { guarded([this] { mnConsulterClick(); }); });
    // The first refresh comes last, after loadRows and the filter hooks above exist, so the first
    // load already uses them.
    resize(900, 560);
    translate();
    refresh();
}

int TfmListeBonLivraison::Execute()
{
    return exec();
}

QString TfmListeBonLivraison::currentNote() const
{
    return noteId(currentId());
}

// Linear search of the rows last loaded. Returns nullptr when the id is not among them, for
// example after a reload that no longer shows that note.
const DeliveryListRow *TfmListeBonLivraison::row(int id) const
{
    for (const DeliveryListRow &r : *notes_)
        if (r.id.toInt() == id)
            return &r;
    return nullptr;
}

// Yes/No question preceded by a beep; true only for Yes.
bool TfmListeBonLivraison::ask(const QString &caption, const QString &question)
{
    defaultBeep();
    return messageBox(caption, question, Icon::Question, Buttons::YesNo, this) == mrYes;
}

// Reloads before telling of success, so the box appears over the updated rows.
void TfmListeBonLivraison::done(const QString &message)
{
    refresh();
    defaultBeep();
    messageBox(text("strstrInformation", "Information"), message, Icon::Information, Buttons::Ok, this);
}

// A Refusal that is not ok has its text shown through refuse; the success message comes from done.
void TfmListeBonLivraison::finish(const Refusal &out)
{
    if (!out.ok())
        refuse(out.text());
    done(text("strstrProcessWellDone", "Traitement bien effectué !"));
}

// Reloads the list, beeps, shows the error box, then calls tdv::abortSilently.
void TfmListeBonLivraison::refuse(const QString &message)
{
    refresh();
    warningBeep();
    messageBox(text("strstrError", "Erreur"), message, Icon::Error, Buttons::Ok, this);
    tdv::abortSilently();
}

// Needs access level 3 and at least one client and one article; otherwise an information box
// replaces the card. The list is reloaded after the card whatever it did.
void TfmListeBonLivraison::mnCreerClick()
{
    CheckAccessLevel(3);
    if (!hasClientsAndArticles(DataModule1->mydb)) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgNeedClientAndArticle",
                        "Il faut avoir au moins un client et un articles\rpour executer cette commande."),
                   Icon::Information, Buttons::Ok, this);
        return;
    }
    if (openCard)
        openCard(QString());
    refresh();
}

void TfmListeBonLivraison::mnConsulterClick()
{
    // Does nothing without a current note or a card hook. The current id is saved before the card
    // and restored after the reload, so the user keeps their place in the list.
    if (currentNote().isEmpty() || !openCard)
        return;
    const int id = currentId();
    openCard(currentNote());
    refresh();
    setCurrentId(id);
}

void TfmListeBonLivraison::mnAnnulerClick()
{
    const QString id = currentNote();
    if (id.isEmpty())
        return;
    // Level 3, then the irreversibility confirmation, before cancelDeliveryNote runs on the
    // current note; answering No changes nothing.
    CheckAccessLevel(3);
    if (!ask(text("strstrConfirmation", "Confirmation"),
             text("strmsgConfirmAnnulation",
                  "L'annulation de la livraison en cours est irréversible.\rAttention,\r\r- vous ne pouvez "
                  "annuler "
                  "une livraison déjà validée\r- la zone quantité livrée de chaque ligne de détail\rde la "
                  "commande "
                  "correspondante sera mise à jour.\r\r           Confirmez-vous ?")))
        return;
    finish(cancelDeliveryNote(*DataModule1, id));
}

void TfmListeBonLivraison::mnValiderClick()
{
    const QString id = currentNote();
    if (id.isEmpty())
        return;
    CheckAccessLevel(3);
    // One note at a time: several chosen would look as if all were validated.
    if (multiSelect_ || tickedIds().size() > 1) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgDeactivateMultiSelect", "Veuillez désactiver la multi-sélection."),
                   Icon::Information, Buttons::Ok, this);
        return;
    }
    // The row supplies the note's number for the caption; when the row is missing, the caption
    // ends with an empty number.
    const DeliveryListRow *r = row(currentId());
    // A missing confirmation hook counts as a cancellation, not as an acceptance.
    if (!confirmValidation ||
        !confirmValidation(
            text("strstrValidationLivraison", "Validation livraison") + QStringLiteral(" ") +
                (r ? r->number : QString()),
            text("strmsgValidationText",
                 "La validation d'une livraison de marchandise\rest une opération irréversible. "
                 "Attention :\r\r- la commande dont est issu le BL doit-être facturée\ret validée "
                 "(stocks mouvementés)\r\r"))) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgCancelledByUser", "Traitement annuler par l'utilisateur..."),
                   Icon::Information, Buttons::Ok, this);
        return;
    }
    finish(validateDeliveryNote(*DataModule1, id));
}

void TfmListeBonLivraison::mnFactureClick()
{
    // Takes the ticked notes, else the multi-selected rows, else the current note; an empty result
    // means the command does nothing.
    const QList<int> ticked = selectedIds();
    if (ticked.isEmpty())
        return;
    CheckAccessLevel(3);
    QStringList ids;
    for (int id : ticked)
        ids << noteId(id);
    // Without a grouping hook the quantities are added up.
    const std::optional<bool> cumulate =
        confirmGrouping ? confirmGrouping(int(ids.size())) : std::optional<bool>(true);
    if (!cumulate) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgCancelledByUser", "Traitement annuler par l'utilisateur..."),
                   Icon::Information, Buttons::Ok, this);
        return;
    }
    QString number;
    // number receives the new invoice's number for the closing message.
    const Refusal out = groupDeliveryNotes(*DataModule1, ids, *cumulate, nullptr, &number);
    if (!out.ok())
        refuse(out.text());
    // The grouped notes are unticked so the next grouping does not pick them up again.
    for (int id : ticked)
        tick(id, false);
    done(text("strmsgGrouped", "Le(s) BL's ont bien été groupés sous la facture n° ") + QStringLiteral("  ") +
         number);
}

// The preview needs no access level; printing and queuing below need level 2.
void TfmListeBonLivraison::mnApercuClick()
{
    if (!currentNote().isEmpty() && printNote)
        printNote(currentNote(), 1);
}

void TfmListeBonLivraison::mnImprimerClick()
{
    CheckAccessLevel(2);
    if (!currentNote().isEmpty() && printNote)
        printNote(currentNote(), 2);
}

void TfmListeBonLivraison::mnSpoolerClick()
{
    CheckAccessLevel(2);
    if (!currentNote().isEmpty() && printNote)
        printNote(currentNote(), 3);
}

// With nothing ticked, multi-selection on and grid rows 0 and 2 selected, this gives those two
// rows' ids in grid order. With multi-selection off and nothing ticked it gives only the current
// id, or an empty list when currentId() is 0.
QList<int> TfmListeBonLivraison::selectedIds() const
{
    QList<int> ids = tickedIds();
    if (ids.isEmpty() && multiSelect_)
        for (int r = 0; r < rows().size(); ++r)
            if (grid->selectionModel()->isRowSelected(r, QModelIndex()))
                ids << rows()[r].id;
    if (ids.isEmpty() && currentId() > 0)
        ids << currentId();
    return ids;
}

void TfmListeBonLivraison::mnMultiSelectClick(bool on)
{
    // The button is first set back to the mode in force, so an early return leaves it showing that
    // mode and not the click.
    multiSelectButton_->setChecked(multiSelect_);
    // Turning multi-selection on with an empty list does nothing.
    if (on && rows().isEmpty())
        return;
    CheckAccessLevel(3);
    multiSelect_ = on;
    multiSelectButton_->setChecked(on);
    // The current id is saved so it can be selected again after turning off clears the selection.
    const int current = currentId();
    grid->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    if (!on) {
        grid->clearSelection();
        setCurrentId(current);
        return;
    }
    defaultBeep();
    messageBox(text("strstrInformation", "Information"),
               text("strmsgMultiSelectOn", "La multi-sélection est activée.\rUtilisez les touches "
                                           "<<Ctrl+Click>> ou  <<Shift+Flèches>>"),
               Icon::Information, Buttons::Ok, this);
}

void TfmListeBonLivraison::mnEditDocClick()
{
    // The template changes what every user prints: the user proves who they
    // are again, and the data layer checks the designer's level.
    const std::optional<QString> typed =
        askPassword ? askPassword(text("strstrModifierDocument", "Modifier document")) : std::nullopt;
    if (!typed)
        return;
    // Checked against the "quelsor" database with the user's id and the password typed; a refusal
    // is shown through refuse before the designer.
    const Refusal out = mayEditDeliveryTemplate(
        *DataModule1->Session1.openDatabase(QStringLiteral("quelsor")), UserId, *typed);
    if (!out.ok())
        refuse(out.text());
    TDataModule1::ReportComponent report;
    DataModule1->DesignReport(report, DeliveryNoteModule);
}

// Opens the choice of the active delivery-note template.
void TfmListeBonLivraison::mnModeleClick()
{
    DataModule1->ShowModeleDocument(DeliveryNoteModule);
}

// A cancelled or blank pick clears the search and reloads. Otherwise the order alone is vetted by
// checkDeliveryFilter, then stored in order_, "de la cde" is checked, and the filter is applied;
// loadRows reads the order through order_.
void TfmListeBonLivraison::searchOrder()
{
    const std::optional<QString> chosen = pickOrder ? pickOrder() : std::nullopt;
    if (!chosen || chosen->trimmed().isEmpty()) {
        // The panel went back to every note: so does the list.
        order_->clear();
        refresh();
        return;
    }
    DeliveryListFilter f;
    f.order = chosen->trimmed();
    if (const Refusal out = checkDeliveryFilter(DataModule1->mydb, f); !out.ok()) {
        order_->clear();
        refuse(out.text());
    }
    *order_ = f.order;
    rbNumber->setChecked(true);
    applyFilter();
}
