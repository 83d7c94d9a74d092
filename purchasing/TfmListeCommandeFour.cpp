/*
 * Builds the supplier order list on the shared document-list frame. loadRows passes the frame's
 * filter to the data layer and sorts the returned rows in memory, while checkFilter rejects an
 * unknown supplier or a reversed period before any load. Most commands go through one
 * TfmCommandeFour card made in the constructor: each loads the current order into the card by id,
 * then shows, deletes, cancels the down payment of, or prints it through the card, refreshing the
 * list afterwards. Duplication calls the data layer directly. The grid holds integer ids; the card
 * is given eight-digit zero-padded strings.
 */
#include "purchasing/TfmListeCommandeFour.h"

#include "purchasing/TfmCommandeFour.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/PurchasePrint.h"
#include "datalayer/purchasing/SupplierOrderConversions.h"
#include "datalayer/purchasing/Suppliers.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"

#include <QTableWidget>

#include <algorithm>

using tdv::data::SupplierOrderRow;

namespace {

using C = DocumentListColumn;

// The n-th column shows the n-th value of orderValues, so both lists must keep the same order.
QList<DocumentListColumn> orderColumns()
{
    return {{QStringLiteral("Num_Commande"), QStringLiteral("Cde n°"), 75},
            {QStringLiteral("Date_commande"), QStringLiteral("Date"), 85, C::Date},
            {QStringLiteral("Date_reception"), QStringLiteral("date reception"), 85, C::Date},
            {QStringLiteral("Transferer"), QStringLiteral("Transférée"), 65, C::YesNo},
            {QStringLiteral("Num_Fact"), QStringLiteral("facture n°"), 75},
            {QStringLiteral("Code_Four"), QStringLiteral("Code four."), 70},
            {QStringLiteral("VnomFour"), QStringLiteral("Fournisseur"), 170},
            {QStringLiteral("Total_ht"), QStringLiteral("Total Ht"), 85, C::Money, true},
            {QStringLiteral("Montant_remise"), QStringLiteral("Mt remise"), 75, C::Money},
            {QStringLiteral("VtotalApresRemise"), QStringLiteral("THT (ap.remise)"), 90, C::Money},
            {QStringLiteral("Total_tva"), QStringLiteral("Total Tva"), 80, C::Money, true},
            {QStringLiteral("VtotalTtc"), QStringLiteral("Total ttc"), 90, C::Money, true},
            {QStringLiteral("Acompte"), QStringLiteral("Acompte"), 75, C::Money},
            {QStringLiteral("VsoldeDu"), QStringLiteral("Total net"), 90, C::Money, true}};
}

// An invalid reception date, or one in 1900 or earlier, shows as an empty cell; a date in 1899 is
// blank.
QList<QVariant> orderValues(const SupplierOrderRow &r)
{
    return {r.number,
            r.date,
            r.receptionDate.isValid() && r.receptionDate.year() > 1900 ? QVariant(r.receptionDate)
                                                                       : QVariant(),
            r.transferred,
            r.numFact,
            r.supplier,
            r.supplierName,
            r.totalHt.toDouble(),
            r.remise.toDouble(),
            r.netHt.toDouble(),
            r.totalTva.toDouble(),
            r.totalTtc.toDouble(),
            r.acompte.toDouble(),
            r.net.toDouble()};
}

// The frame's state index is cast by number into SupplierOrderFilter::State, so these three labels
// must follow that enum's order.
DocumentFilterFields orderFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("toutes les commandes");
    f.oneParty = QStringLiteral("du fournisseur");
    f.partyPicker = QStringLiteral("fournisseur");
    f.byNumber = QStringLiteral("de la commande");
    f.states = {QStringLiteral("les deux"), QStringLiteral("facturée"), QStringLiteral("non facturée")};
    return f;
}

// Row colours, also used for the legend entries.
const QColor kTransferred(0xD0, 0xEB, 0xFB); // $FBEBD0
const QColor kBlocked(Qt::red);
const QColor kCreditNote(0, 255, 0);

QString listText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmListeCommandeFour"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

} // namespace

TfmListeCommandeFour::TfmListeCommandeFour(QWidget *owner)
    : DocumentListFrame(owner, QStringLiteral("TfmListeCommandeFour"),
                        QStringLiteral("Commandes fournisseurs"), orderColumns(), orderFilterFields()),
      orders_(std::make_shared<QList<SupplierOrderRow>>())
{
    auto orders = orders_;
    // Unlike the credit-note list, the supplier, state and period filtering happens in the data
    // layer query.
    loadRows = [orders](const DocumentListFilter &f, int column, bool ascending) {
        tdv::data::SupplierOrderFilter filter;
        filter.state = tdv::data::SupplierOrderFilter::State(int(f.state));
        filter.supplier = f.client;
        filter.from = f.from;
        filter.to = f.to;
        *orders = tdv::data::supplierOrderList(DataModule1->mydb, filter);
        QList<DocumentListRow> out;
        for (const SupplierOrderRow &r : *orders) {
            DocumentListRow row;
            // The order id string becomes the grid's integer id; currentOrder() turns it back into
            // the padded form.
            row.id = r.id.toInt();
            row.values = orderValues(r);
            // The checks run in sequence and each overwrites the last, so credit note beats
            // blocked and blocked beats transferred. A transferred, blocked order is red with
            // yellow text.
            if (r.transferred) {
                row.background = kTransferred;
                row.foreground = Qt::black;
            }
            if (r.blocked) {
                row.background = kBlocked;
                row.foreground = Qt::yellow;
            }
            if (r.creditNote) {
                row.background = kCreditNote;
                row.foreground = Qt::black;
            }
            out << row;
        }
        // Each column sorts by its own value (ties in id order).
        std::stable_sort(
            out.begin(), out.end(), [column, ascending](const DocumentListRow &a, const DocumentListRow &b) {
                // QVariant::value returns an invalid variant for a column past the end, and values
                // that cannot be compared give Unordered, which is neither Less nor Greater, so
                // such rows keep their place.
                const QPartialOrdering o = QVariant::compare(a.values.value(column), b.values.value(column));
                // Descending tests Greater instead of negating Less, so equal values are never
                // "before" each other and the stable sort stays a strict ordering.
                return ascending ? o == QPartialOrdering::Less : o == QPartialOrdering::Greater;
            });
        return out;
    };
    // An empty string accepts the filter; any other text is the message shown instead of loading.
    checkFilter = [](const DocumentListFilter &f) {
        // For one supplier, a blank code or a code with no supplier record is refused.
        if (f.oneParty &&
            (f.client.isEmpty() || tdv::data::supplierValues(DataModule1->mydb, f.client).isEmpty()))
            return listText("strmsgClientInexistant", "Le fournisseur sélectionné n'existe pas !");
        // Checked only when both dates are valid; equal dates pass, a "to" before "from" is
        // refused.
        if (f.from.isValid() && f.to.isValid() && f.to < f.from)
            return listText("strmsgIncorrectInterval", "Intervalle incorrect !");
        return QString();
    };
    periodStart = DebutExercice;
    // Blank or whitespace input does nothing; an unknown number gets an information box; otherwise
    // the found order becomes current.
    searchByNumber = [this] {
        const QString typed =
            tdv::ui::inputBox(listText("strstrSearchByOrderNo", "Recherche par n° de commande"),
                              listText("strstrEnterOrderNo", "Indiquez le numéro de la commande"), QString());
        if (typed.trimmed().isEmpty())
            return;
        const QString id = tdv::data::supplierOrderIdByNumber(DataModule1->mydb, typed);
        if (id.isEmpty()) {
            tdv::ui::messageBox(listText("strstrInformation", "Information"),
                                listText("strmsgOrderNotExists", "Désolé, commande inexistante") +
                                    QStringLiteral("  ") + typed);
            return;
        }
        selectOrder(id);
    };

    addCommand(QStringLiteral("mnCreer"), QStringLiteral("Créer..."), [this] {
        mnNewClick();
    })->setShortcut(QKeySequence(Qt::Key_F2));
    addCommand(QStringLiteral("mnVoir"), QStringLiteral("Voir la commande..."), [this] { mnViewClick(); });
    addCommand(QStringLiteral("mnSupprimer"), QStringLiteral("&Supprimer"), [this] { mnDeleteClick(); });
    addCommand(QStringLiteral("mnDupliquer"), QStringLiteral("Dupliquer"), [this] {
        mnDupliquerClick();
    })->setShortcut(QKeySequence(Qt::Key_F6));
    addCommand(QStringLiteral("mnAnnulerAcompte"), QStringLiteral("Annuler acompte/règlement"),
               [this] { mnCancelAdvanceClick(); });
    addCommand(QStringLiteral("mnTransfertFacture"), QStringLiteral("Transférer en facture"),
               [this] { mnTransfertFactureClick(); });
    addCommand(QStringLiteral("mnTransfertBL"), QStringLiteral("Transférer en BR"),
               [this] { mnTransfertBLClick(); });
    addCommand(QStringLiteral("mnApercu"), QStringLiteral("Aperçu avant impression"),
               [this] { mnPrintClick(1); });
    addCommand(QStringLiteral("mnImprimer"), QStringLiteral("Imprimer"), [this] {
        mnPrintClick(2);
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    addCommand(QStringLiteral("mnModeles"), QStringLiteral("Modèles de documents"),
               [] { DataModule1->ShowModeleDocument(tdv::data::SupplierOrderModule); });
    addCommand(QStringLiteral("mnFermer"), QStringLiteral("Fermer"), [this] {
        reject();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addLegend(kTransferred, QStringLiteral("lblTransferee"), QStringLiteral("transférée"));
    addLegend(kBlocked, QStringLiteral("lblBloquee"), QStringLiteral("bloquée"));
    addLegend(kCreditNote, QStringLiteral("lblAvoir"), QStringLiteral("avoir"));
    // A double-click does the same as "Voir la commande", run through tdv::ui::guarded.
    connect(grid, &QTableWidget::cellDoubleClicked, this,
            [this] { tdv::ui::guarded([this] { mnViewClick(); }); });
    // One card for the whole list, reused by every command that needs an order.
    card_ = new TfmCommandeFour(this, *DataModule1);
    // Opening the card goes through showCard so tests can replace the modal execute.
    showCard = [](TfmCommandeFour &card) { card.execute(); };
    resize(1180, 560);
    translate();
    refresh();
}

TfmListeCommandeFour::~TfmListeCommandeFour() = default;

int TfmListeCommandeFour::Execute()
{
    return exec();
}

// Pads the integer id to eight digits: id 42 gives "00000042". An id of zero or less gives an
// empty string, which every command treats as no order.
QString TfmListeCommandeFour::currentOrder() const
{
    const int id = currentId();
    return id > 0 ? QStringLiteral("%1").arg(id, 8, 10, QLatin1Char('0')) : QString();
}

// toInt drops the padding, so "00000042" selects id 42; text that is not a number gives 0.
void TfmListeCommandeFour::selectOrder(const QString &id)
{
    setCurrentId(id.toInt());
}

// After the card closes, the list is reloaded and the order the card shows becomes current, so a
// newly saved order is selected.
void TfmListeCommandeFour::mnNewClick()
{
    if (!card_->createOrder())
        return;
    showCard(*card_);
    refresh();
    if (!card_->shownOrder().isEmpty())
        selectOrder(card_->shownOrder());
}

// Nothing opens when there is no current order or the card cannot load it.
void TfmListeCommandeFour::mnViewClick()
{
    const QString id = currentOrder();
    if (id.isEmpty() || !card_->showOrder(id))
        return;
    showCard(*card_);
    refresh();
}

// The card does the deleting on the order it shows, so the order is loaded into it first.
void TfmListeCommandeFour::mnDeleteClick()
{
    const QString id = currentOrder();
    if (id.isEmpty() || !card_->showOrder(id))
        return;
    card_->deleteShownOrder();
    refresh();
}

// Same pattern as deletion: load into the card, then let the card cancel the down payment.
void TfmListeCommandeFour::mnCancelAdvanceClick()
{
    const QString id = currentOrder();
    if (id.isEmpty() || !card_->showOrder(id))
        return;
    card_->cancelDownPayment();
    refresh();
}

// Duplication bypasses the card. After Yes, the data layer returns the copy's id, number and any
// refusal.
void TfmListeCommandeFour::mnDupliquerClick()
{
    const QString id = currentOrder();
    if (id.isEmpty())
        return;
    tdv::ui::defaultBeep();
    if (tdv::ui::messageBox(
            listText("strstrDuplication", "Duplication"),
            listText("strmsgDuplication", "La duplication génère une copie de la commande sélectionnée") +
                QStringLiteral("\r") + listText("strmsgContinue", "Voulez-vous continuer ?"),
            tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, this) != tdv::ui::mrYes)
        return;
    const tdv::data::SupplierOrderSave copy = tdv::data::duplicateSupplierOrder(*DataModule1, id);
    // Reloads before checking the result, so on success the copy is already in the grid when it is
    // selected below.
    refresh();
    if (!copy.ok()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(listText("strstrImpossible", "Impossible"), copy.text(), tdv::ui::Icon::Warning,
                            tdv::ui::Buttons::Ok, this);
        return;
    }
    selectOrder(copy.id);
    // Only a successful duplication is written to the transaction log, with the new order's
    // number.
    DataModule1->LogTransaction(listText("strstrJournalDuplicate", "Duplication commande fournisseur") +
                                QLatin1Char(' ') + copy.number);
    tdv::ui::messageBox(listText("strstrConfirmation", "Confirmation"),
                        listText("strmsgProcessSuccessfully", "Traitement bien effectué !") +
                            QStringLiteral("  ") + copy.number);
}

// With no current order, an information box replaces printing. Mode passes straight to the card: 1
// preview, 2 print.
void TfmListeCommandeFour::mnPrintClick(int mode)
{
    const QString id = currentOrder();
    if (id.isEmpty()) {
        tdv::ui::messageBox(listText("strstrInformation", "Information"),
                            listText("strmsgThereIsNoOrderToPrint", "Aucune commande à imprimer..."));
        return;
    }
    if (card_->showOrder(id))
        card_->printShown(mode);
}
