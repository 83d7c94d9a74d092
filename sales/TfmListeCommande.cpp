/*
 * Builds the client order list on DocumentListFrame and the commands that work on one order.
 * loadRows reads orderList and keeps the rows in orders_ and an id-to-number map in numbers_. Both
 * are shared with the lambda, so currentOrder(), selectOrder() and the export work from the last
 * load. Most commands confirm, then pass a data-layer call to run(). run() reloads, works on the
 * current order number, offers once to unblock a blocked order and retry, reselects the order, and
 * reports the Refusal. The TfmCommande card is built once and shown through the replaceable
 * showCard; vouchers are previewed, printed or queued from the order's voucher sources.
 */
#include "sales/TfmListeCommande.h"

#include "sales/TfmCommande.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/OrderPrint.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

using tdv::data::OrderListRow;
using tdv::data::Refusal;

namespace {

using C = DocumentListColumn;

// The grid's columns, by index. orderValues and the sort in loadRows use the same indexes, so a
// column added here needs its value at the same place in orderValues.
QList<DocumentListColumn> orderColumns()
{
    return {{QStringLiteral("NUM_COMMANDE"), QStringLiteral("Cde n°"), 75},
            {QStringLiteral("DATE_COMMANDE"), QStringLiteral("Date"), 85, C::Date},
            {QStringLiteral("Livrer"), QStringLiteral("Livrée"), 55, C::YesNo},
            {QStringLiteral("NUM_FACT"), QStringLiteral("Facture n°"), 75},
            {QStringLiteral("CODE_CLIENT"), QStringLiteral("Code client"), 70},
            {QStringLiteral("VnomClient"), QStringLiteral("Client"), 170},
            {QStringLiteral("Total_ht"), QStringLiteral("Total HT"), 85, C::Money, true},
            {QStringLiteral("Montant_remise"), QStringLiteral("Mt Remise (HT)"), 80, C::Money},
            {QStringLiteral("VtotalHtApresRemise"), QStringLiteral("Total HT(net)"), 90, C::Money},
            {QStringLiteral("Total_tva"), QStringLiteral("Total tva"), 80, C::Money, true},
            {QStringLiteral("montant_autre_taxe"), QStringLiteral("Autres Taxes"), 80, C::Money},
            {QStringLiteral("VtotalTtc"), QStringLiteral("Total ttc"), 90, C::Money, true},
            {QStringLiteral("Montant_acompte"), QStringLiteral("Acompte"), 75, C::Money},
            {QStringLiteral("VSoldeDu"), QStringLiteral("Total Net"), 90, C::Money, true},
            {QStringLiteral("Bloque"), QStringLiteral("Bloquée"), 55, C::YesNo},
            {QStringLiteral("Code_bon_pour"), QStringLiteral("Code caisse"), 75}};
}

// One value per column of orderColumns, in the same order. Amounts become doubles so the grid
// shows them and the sort compares them as numbers.
QList<QVariant> orderValues(const OrderListRow &r)
{
    const tdv::data::OrderTotals &t = r.totals;
    return {r.number,
            r.date,
            r.delivered,
            r.numFact,
            r.client,
            r.clientName,
            t.totalHt.toDouble(),
            t.remise.toDouble(),
            t.netHt.toDouble(),
            t.totalTva.toDouble(),
            t.autreTaxe.toDouble(),
            t.totalTtc.toDouble(),
            t.acompte.toDouble(),
            t.soldeDu.toDouble(),
            r.blocked,
            r.voucher};
}

// Texts of the filter panel. loadRows hands the panel's state to OrderState by its integer value.
DocumentFilterFields orderFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("toutes les commandes");
    f.oneParty = QStringLiteral("du client");
    f.partyPicker = QStringLiteral("client");
    f.byNumber = QStringLiteral("de la commande");
    f.states = {QStringLiteral("les deux"), QStringLiteral("facturée"), QStringLiteral("non facturée")};
    return f;
}

const QColor kInvoiced(QColor::fromRgb(0xF0, 0xEC, 0xFB)); // 16510160 as the system writes colours (BGR)
const QColor kBlocked(255, 0, 0);
const QColor kCounter(255, 255, 0);
const QColor kCreditNote(0, 255, 0);

// Looks up key under the "TfmListeCommande" context, passing the French text along, decoded as
// UTF-8.
QString listText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmListeCommande"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

} // namespace

TfmListeCommande::TfmListeCommande(QWidget *owner)
    : DocumentListFrame(owner, QStringLiteral("TfmListeCommande"), QStringLiteral("Commandes clients"),
                        orderColumns(), orderFilterFields()),
      numbers_(std::make_shared<QHash<int, QString>>()), orders_(std::make_shared<QList<OrderListRow>>())
{
    // Local copies for the lambda to capture, so it fills the same containers the members read.
    auto numbers = numbers_;
    auto orders = orders_;
    loadRows = [numbers, orders](const DocumentListFilter &f, int column, bool ascending) {
        tdv::data::OrderListFilter filter;
        filter.state = tdv::data::OrderState(int(f.state));
        filter.client = f.client;
        filter.from = f.from;
        filter.to = f.to;
        *orders = tdv::data::orderList(DataModule1->mydb, filter);
        // The map is rebuilt on each load, so a number only resolves for orders the list shows
        // now.
        numbers->clear();
        QList<DocumentListRow> out;
        for (const OrderListRow &r : *orders) {
            DocumentListRow row;
            row.id = r.id;
            numbers->insert(r.id, r.number);
            row.values = orderValues(r);
            // A later rule wins over an earlier one.
            if (r.blocked) {
                row.background = kBlocked;
                row.foreground = Qt::white;
            }
            if (r.transferred) {
                row.background = kInvoiced;
                row.foreground = Qt::black;
            }
            // The counter colour needs both a voucher code that is not just spaces and the
            // transfer; a transferred order without a code stays in the invoiced colour.
            if (!r.voucher.trimmed().isEmpty() && r.transferred) {
                row.background = kCounter;
                row.foreground = Qt::black;
            }
            // An order with a credit note ends green with black text, whatever colour the rules
            // before gave it, even red for blocked.
            if (r.creditNote) {
                row.background = kCreditNote;
                row.foreground = Qt::black;
            }
            out << row;
        }
        // Stable sort on the clicked column. Equal values, and values QVariant::compare cannot
        // order, keep the data layer's order. Descending tests Greater instead of reversing the
        // list, so ties stay in that order too.
        std::stable_sort(
            out.begin(), out.end(), [column, ascending](const DocumentListRow &a, const DocumentListRow &b) {
                const QPartialOrdering o = QVariant::compare(a.values.value(column), b.values.value(column));
                return ascending ? o == QPartialOrdering::Less : o == QPartialOrdering::Greater;
            });
        return out;
    };
    checkFilter = [](const DocumentListFilter &f) {
        tdv::data::OrderListFilter filter;
        // With "du client" chosen but no client typed, the check gets a single space instead of an
        // empty string, which keeps that case apart from the all-clients one.
        filter.client = f.oneParty && f.client.trimmed().isEmpty() ? QStringLiteral(" ") : f.client;
        filter.from = f.from;
        filter.to = f.to;
        const Refusal out = tdv::data::checkOrderFilter(*DataModule1, filter);
        return out.ok() ? QString() : out.text();
    };
    periodStart = DebutExercice;
    // Resolves the typed text through orderNumberLike. Blank input does nothing, and an unknown
    // order is reported with the text typed. A found one becomes current if the list shows it now.
    searchByNumber = [this] {
        const QString typed =
            tdv::ui::inputBox(listText("strstrSearchByOrderNo", "Recherche par no de commande"),
                              listText("strstrEnterOrderNo", "Indiquez le numéro de la commande"), QString());
        if (typed.trimmed().isEmpty())
            return;
        const QString number = tdv::data::orderNumberLike(DataModule1->mydb, typed);
        if (number.isEmpty()) {
            tdv::ui::warningBeep();
            tdv::ui::messageBox(listText("strstrInformation", "Information"),
                                listText("strmsgOrderNotExists", "Désolé, commande inexistante") +
                                    QStringLiteral(" : ") + typed);
            return;
        }
        selectOrder(number);
    };
    // Yes/No with a warning beep; true only for Yes. Every command's questions use it, as does
    // run() for the unblock offer.
    confirm = [this](const QString &caption, const QString &text) {
        tdv::ui::warningBeep();
        return tdv::ui::messageBox(caption, text, tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, this) ==
               tdv::ui::mrYes;
    };
    // Cancel gives nothing and abandons the template edit; OK gives the text typed, even when
    // empty.
    askPassword = [this](const QString &caption) -> std::optional<QString> {
        bool ok = false;
        const QString typed = QInputDialog::getText(
            this, caption, listText("strmsgTypePassword", "Tapez à nouveau votre mot de passe :"),
            QLineEdit::Password, QString(), &ok);
        return ok ? std::optional<QString>(typed) : std::nullopt;
    };
    // Gives an empty name on cancel, which mnExportClick takes as no export.
    exportFile = [this] {
        return QFileDialog::getSaveFileName(this, listText("strstrExport", "Exporter la liste vers ms-Excel"),
                                            QStringLiteral("Commandes.xlsx"),
                                            QStringLiteral("Excel (*.xlsx)"));
    };

    // Each command forwards to its handler; the button that addCommand returns takes the shortcut
    // where one is set.
    addCommand(QStringLiteral("mnCreer"), QStringLiteral("Créer..."), [this] {
        mnCreerClick();
    })->setShortcut(QKeySequence(Qt::Key_F2));
    addCommand(QStringLiteral("mnVoir"), QStringLiteral("Voir la commande..."), [this] { mnVoirClick(); });
    addCommand(QStringLiteral("mnSupprimer"), QStringLiteral("&Supprimer"), [this] { mnSupprimerClick(); });
    addCommand(QStringLiteral("mnDupliquer"), QStringLiteral("Dupliquer"), [this] {
        mnDupliquerClick();
    })->setShortcut(QKeySequence(Qt::Key_F6));
    addCommand(QStringLiteral("mnCancelAcompte"), QStringLiteral("Annuler acompte/règlement"),
               [this] { mnCancelAcompteClick(); });
    addCommand(QStringLiteral("mnTransfertFacture"), QStringLiteral("Transférer en facture"),
               [this] { mnTransfertFactureClick(); });
    addCommand(QStringLiteral("mnTransfertBL"), QStringLiteral("Transférer en BL"),
               [this] { mnTransfertBLClick(); });
    addCommand(QStringLiteral("mnRegAuto"), QStringLiteral("Règlement automatique"),
               [this] { mnRegAutoClick(); });
    addCommand(QStringLiteral("mnTransfertComptoir"), QStringLiteral("Transférer vers comptoir"),
               [this] { mnTransfertComptoirClick(); });
    addCommand(QStringLiteral("mnCancelTransfert"), QStringLiteral("Annuler transfert comptoir"),
               [this] { mnCancelTransfertClick(); });
    addCommand(QStringLiteral("mnReglementComptoir"), QStringLiteral("Règlement comptoir"),
               [this] { mnReglementComptoirClick(); });
    // The voucher preview and print go straight to printVoucher with report modes 1 and 2.
    addCommand(QStringLiteral("mnApercuComptoir"), QStringLiteral("Aperçu Bon de caisse"),
               [this] { printVoucher(1); });
    addCommand(QStringLiteral("mnPrintComptoir"), QStringLiteral("Imprimer Bon de caisse"),
               [this] { printVoucher(2); });
    addCommand(QStringLiteral("mnSendSpouler"), QStringLiteral("Mettre en file d'attente"),
               [this] { mnSendSpoulerClick(); });
    addCommand(QStringLiteral("mnEditDoc"), QStringLiteral("Modifier Bon de caisse"),
               [this] { mnEditDocClick(); });
    // Kept so the click can read its checked state and mnMultiSelectClick can set it.
    multiSelectButton_ =
        addCommand(QStringLiteral("mnMultiSelect"), QStringLiteral("Activer la multi-sélection"),
                   [this] { mnMultiSelectClick(multiSelectButton_->isChecked()); });
    multiSelectButton_->setCheckable(true);
    addCommand(QStringLiteral("mnExport"), QStringLiteral("Exporter la liste vers ms-Excel"),
               [this] { mnExportClick(); });
    addCommand(QStringLiteral("mnFermer"), QStringLiteral("Fermer"), [this] {
        reject();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addLegend(Qt::white, QStringLiteral("lblNonFacturee"), QStringLiteral("non facturée"));
    addLegend(kInvoiced, QStringLiteral("lblFacturee"), QStringLiteral("facturée"));
    addLegend(kBlocked, QStringLiteral("lblBloquee"), QStringLiteral("Bloquée"));
    addLegend(kCounter, QStringLiteral("lblComptoir"), QStringLiteral("comptoir"));
    addLegend(kCreditNote, QStringLiteral("lblAvoir"), QStringLiteral("avoir"));
    connect(grid, &QTableWidget::cellDoubleClicked, this,
            [this] { tdv::ui::guarded([this] { mnVoirClick(); }); });
    // The card is built once with the list as its owner and reused by create and view; showCard
    // defaults to a modal execute and can be replaced.
    card_ = new TfmCommande(this, *DataModule1);
    showCard = [](TfmCommande &card) { card.execute(); };
    resize(1240, 580);
    translate();
    // The first load comes after the hooks above exist.
    refresh();
}

TfmListeCommande::~TfmListeCommande() = default;

int TfmListeCommande::Execute()
{
    return exec();
}

// Empty when the current id is not in the last load's map, for example when there is no current
// row.
QString TfmListeCommande::currentOrder() const
{
    return numbers_->value(currentId());
}

// Linear scan of the map for the number. An unknown number leaves the current row as it was.
void TfmListeCommande::selectOrder(const QString &number)
{
    for (auto it = numbers_->cbegin(); it != numbers_->cend(); ++it)
        if (it.value() == number)
            setCurrentId(it.key());
}

// An ok Refusal passes with true. Otherwise its text is shown in a warning box titled by the
// translated caption key, with "Impossible" as the French text, and the result is false.
bool TfmListeCommande::tell(const char *caption, const Refusal &out)
{
    if (out.ok())
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(listText(caption, "Impossible"), out.text(), tdv::ui::Icon::Warning,
                        tdv::ui::Buttons::Ok, this);
    return false;
}

// Reloads first, so the number is that of the current order as stored now; with no current order
// nothing runs. If the first attempt is refused with "strmsgCommandeBlocked", the user may accept,
// and the same work runs again with unblock true. Declining stops with no reload.
void TfmListeCommande::run(const char *caption, const std::function<Refusal(const QString &, bool)> &work,
                           const QString &done)
{
    refresh();
    const QString number = currentOrder();
    if (number.isEmpty())
        return;
    Refusal out = work(number, false);
    if (out.is("strmsgCommandeBlocked")) {
        if (!confirm(listText("strstrBloquer", "Bloqué"), out.text()))
            return;
        out = work(number, true);
    }
    // The list is reloaded and the order reselected even after a refusal, so the grid shows the
    // state that the attempt left.
    refresh();
    selectOrder(number);
    if (!tell(caption, out))
        return;
    // done selects the closing box. A null string shows none, an empty one shows the plain success
    // message, and any other text is appended after two spaces. QStringLiteral("") is empty but
    // not null, so callers passing it get the box.
    if (!done.isNull())
        tdv::ui::messageBox(listText("strstrConfirm", "Confirmation"),
                            listText("strmsgProcessSuccessfully", "Traitement bien effectué !") +
                                (done.isEmpty() ? QString() : QStringLiteral("  ") + done));
}

void TfmListeCommande::mnCreerClick()
{
    // Needs level 3 and at least one client and one article before the card creates an order; a
    // failed createOrder stops here.
    CheckAccessLevel(3);
    if (!tdv::data::hasClientsAndArticles(DataModule1->mydb)) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            listText("strstrImpossible", "Impossible"),
            listText("strmsgNeedClientAndArticle",
                     "Il faut avoir au moins un client et un article\rpour exécuter cette commande."));
        return;
    }
    if (!card_->createOrder())
        return;
    showCard(*card_);
    refresh();
    // The new order becomes current when the card reports its number.
    if (!card_->shownOrder().isEmpty())
        selectOrder(card_->shownOrder());
}

void TfmListeCommande::mnVoirClick()
{
    // Reloads so the number read is current. The card shows it only if showOrder succeeds, and
    // after the card the order is reselected once the list is reloaded.
    refresh();
    const QString number = currentOrder();
    if (number.isEmpty() || !card_->showOrder(number))
        return;
    showCard(*card_);
    refresh();
    selectOrder(number);
}

void TfmListeCommande::mnSupprimerClick()
{
    refresh();
    const QString number = currentOrder();
    if (number.isEmpty())
        return;
    CheckAccessLevel(3);
    // how collects the answers to each question (cancel the down payment, delete the delivery
    // notes) and, per attempt in run, the unblock choice.
    tdv::data::OrderDeletion how;
    Refusal out = tdv::data::checkDeleteOrder(*DataModule1, number, how);
    // A down payment makes the first check refuse. Accepting to cancel it with the order re-checks
    // with that choice; any other refusal is reported and stops.
    if (out.is("strmsgOrderHasDownPayment")) {
        if (!confirm(listText("strstrCancelAdvance", "Annulation acompte"),
                     out.text() + QStringLiteral("\r") +
                         listText("strmsgCancelAdvanceToo", "Annuler l'acompte avec la commande ?")))
            return;
        how.cancelDownPayment = true;
        out = tdv::data::checkDeleteOrder(*DataModule1, number, how);
    }
    if (!tell("strmsgDeletingNotAllowed", out))
        return;
    // Answering No keeps the delivery notes but still leads to the deletion question.
    if (tdv::data::orderHasDeliveryNotes(DataModule1->mydb, number))
        how.deleteDeliveryNotes =
            confirm(listText("strstrWarning", "Attention"),
                    number + QStringLiteral("   ") +
                        listText("strmsgOrderHasDelivery",
                                 "comporte des livraisons. Voulez-vous les supprimer également ?"));
    if (!confirm(listText("strstrSuppression", "Suppression") + QStringLiteral("  1 ") +
                     listText("strstrPart", "pièce(s) ?"),
                 listText("strmsgDoYouConfirmDelete", "Confirmez-vous la suppression") +
                     QStringLiteral("  ") + number + QStringLiteral("  ?")))
        return;
    // The lambda copies how so each attempt sets its own unblock: false on the first, true on the
    // retry after the unblock offer.
    run("strstrImpossible", [how](const QString &n, bool unblock) {
        tdv::data::OrderDeletion h = how;
        h.unblock = unblock;
        return tdv::data::deleteOrder(*DataModule1, n, h);
    });
}

void TfmListeCommande::mnDupliquerClick()
{
    CheckAccessLevel(3);
    if (!confirm(listText("strstrDuplication", "Duplication"),
                 listText("strstrDuplication", "Duplication") + QStringLiteral("\r") +
                     listText("strmsgContinue", "Voulez-vous continuer ?")))
        return;
    // copy receives the duplicate's number. run works synchronously, so copy is filled when run
    // returns, and the duplicate then replaces the source as the current row. The null done string
    // means no success box.
    QString copy;
    run(
        "strstrInformation",
        [&copy](const QString &n, bool) { return tdv::data::duplicateOrder(*DataModule1, n, &copy); },
        QString());
    if (!copy.isEmpty())
        selectOrder(copy);
}

void TfmListeCommande::mnCancelAcompteClick()
{
    CheckAccessLevel(3);
    if (!confirm(listText("strstrConfirm", "Confirmation"),
                 listText("strmsgConfirmCancel", "Confirmez-vous l'annulation de l'acompte.")))
        return;
    // The confirmation comes before run, so the order that has its down payment cancelled is the
    // one current after run's reload.
    run("strstrCancelAdvance",
        [](const QString &n, bool) { return tdv::data::cancelClientOrderDownPayment(*DataModule1, n); });
}

void TfmListeCommande::mnTransfertFactureClick()
{
    CheckAccessLevel(3);
    // Refused with a warning while multi-selection is on, and silently when there is no current
    // order.
    if (refusedForMultiSelection("strstrTransfert"))
        return;
    if (!confirm(listText("strstrTransfertFacture", "Transfert vers facture"),
                 listText("strmsgTransfertMessage",
                          "Ce traitement permet de créer une facture\rconforme à la "
                          "commande dont elle est issue.") +
                     QStringLiteral("\r\r") +
                     listText("strmsgDoYouConfirmProcess", "Confirmez-vous le traitement de") +
                     QStringLiteral("  1  ") + listText("strstrPart", "pièce(s) ?")))
        return;
    QString numFact;
    // The empty done string gives the plain success message, without the invoice number.
    run(
        "strstrTransfert",
        [&numFact](const QString &n, bool unblock) {
            return tdv::data::transferOrderToInvoice(*DataModule1, n, &numFact, nullptr, unblock);
        },
        QStringLiteral(""));
    Q_UNUSED(numFact);
}

void TfmListeCommande::mnTransfertBLClick()
{
    CheckAccessLevel(3);
    if (refusedForMultiSelection("strstrInformation"))
        return;
    if (!confirm(listText("strstrTranfertBl", "transfert BL"),
                 listText("strmsgTransfertBl",
                          "Transfert vers livraison\r\rCe traitement vous permet de transférer "
                          "la totalité d'une commande en une seule livraison.")))
        return;
    QString note;
    // The whole order is transferred into one delivery note, whose number is written to note.
    run(
        "strstrTranfertBl",
        [&note](const QString &n, bool unblock) {
            return tdv::data::transferOrderToDelivery(*DataModule1, n, &note, unblock);
        },
        QStringLiteral(""));
}

void TfmListeCommande::mnRegAutoClick()
{
    CheckAccessLevel(3);
    if (refusedForMultiSelection("strstrInformation"))
        return;
    // refusedForMultiSelection has just reloaded and found a current order, so number is not empty
    // here.
    const QString number = currentOrder();
    if (!confirm(listText("strstrConfirm", "Confirmation"),
                 listText("strmsgDoYouConfirmPyament", "Confirmez-vous le règlement en espèce") +
                     QStringLiteral("  ") + number + QStringLiteral("  ?")))
        return;
    run(
        "strstrInformation",
        [](const QString &n, bool unblock) {
            return tdv::data::payOrderInCash(*DataModule1, n, nullptr, unblock);
        },
        QStringLiteral(""));
}

void TfmListeCommande::mnTransfertComptoirClick()
{
    CheckAccessLevel(3);
    if (refusedForMultiSelection("strstrInformation"))
        return;
    const QString number = currentOrder();
    if (!confirm(listText("strstrTransfert", "Transfert") + QStringLiteral("  ") + number,
                 listText("strmsgConfirmTransfertComptoir",
                          "Confirmez-vous le transfert de cette commande vers Comptoir ?")))
        return;
    run(
        "strstrError",
        [](const QString &n, bool unblock) {
            // Same pattern as the other transfers: confirmation with the number, then run with the
            // unblock offer.
            return tdv::data::transferOrderToCounter(*DataModule1, n, nullptr, unblock);
        },
        QStringLiteral(""));
}

void TfmListeCommande::mnCancelTransfertClick()
{
    CheckAccessLevel(3);
    if (refusedForMultiSelection("strstrInformation"))
        return;
    const QString number = currentOrder();
    if (!confirm(number, listText("strmsgConfirmCancelTransfert", "Annuler le transfert vers le comptoir ?")))
        return;
    // Reversal of the counter transfer, with the plain success message on success.
    run(
        "strstrInformation",
        [](const QString &n, bool) { return tdv::data::cancelCounterTransfer(*DataModule1, n); },
        QStringLiteral(""));
}

void TfmListeCommande::mnReglementComptoirClick()
{
    CheckAccessLevel(3);
    if (refusedForMultiSelection("strstrInformation"))
        return;
    const QString number = currentOrder();
    if (!confirm(listText("strstrInformation", "Information"),
                 listText("strmsgConfirmVenteComptoir", "Confirmez le règlement vente au comptoir") +
                     QStringLiteral("  ") + number + QStringLiteral("  ?")))
        return;
    run(
        "strstrInformation",
        [](const QString &n, bool unblock) {
            // The counter payment of the current order, with the same unblock offer through run.
            return tdv::data::payCounterSale(*DataModule1, n, nullptr, unblock);
        },
        QStringLiteral(""));
}

bool TfmListeCommande::mnExportClick(const QString &fileName)
{
    // An explicit file name skips the dialog. An empty name, which the dialog also gives on
    // cancel, means nothing is exported and the result is false.
    const QString file = fileName.isEmpty() ? exportFile() : fileName;
    if (file.isEmpty())
        return false;
    // One row per order the list shows, in its order.
    QList<OrderListRow> shown;
    // Grid rows are matched back to the stored orders by id, so the file follows the grid's filter
    // and sort order.
    for (const DocumentListRow &row : rows())
        for (const OrderListRow &o : *orders_)
            if (o.id == row.id)
                shown << o;
    if (!tell("strstrImpossible", tdv::data::exportOrderList(shown, file)))
        return false;
    // Logged only after a successful export.
    DataModule1->LogTransaction(QStringLiteral("Exportation cdes vers Excel"));
    return true;
}

// Returns true both when there is nothing to work on (silently) and when multi-selection is on
// (with a warning); false lets the command go on.
bool TfmListeCommande::refusedForMultiSelection(const char *caption)
{
    refresh();
    if (currentOrder().isEmpty())
        return true; // nothing to work on
    if (!multiSelect_)
        return false;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(listText(caption, "Information"),
                        listText("strmsgDeactivateMultiSelect", "Veuillez désactiver la multi-sélection"),
                        tdv::ui::Icon::Warning, tdv::ui::Buttons::Ok, this);
    return true;
}

void TfmListeCommande::mnMultiSelectClick(bool on)
{
    // On: extended selection and an information box about the keys. Off: the selection is cleared
    // and the order current before is selected again, unless the current id was 0.
    multiSelect_ = on;
    multiSelectButton_->setChecked(on);
    const int current = currentId();
    grid->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    if (on) {
        tdv::ui::messageBox(listText("strstrInformation", "Information"),
                            listText("strmsgMultiSelectOn", "La multi-sélection est activée.") +
                                QStringLiteral("\r") +
                                listText("strmsgMultiSelectKeys",
                                         "Utilisez les touches <<Ctrl+Click>> ou  <<Shift+Flèches>>"),
                            tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
        return;
    }
    // Only the current order stays selected.
    grid->clearSelection();
    if (current)
        setCurrentId(current);
}

// Null when there is no current order, and also, with a message, when the order has no voucher
// sources because it was not transferred to the counter.
std::unique_ptr<tdv::data::VoucherReportSources> TfmListeCommande::currentVoucher()
{
    refresh();
    const QString number = currentOrder();
    if (number.isEmpty())
        return nullptr;
    auto sources = tdv::data::voucherReportSources(*DataModule1, number);
    if (!sources) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(number, listText("strmsgNotTransfered", "Non transférée au comptoir"),
                            tdv::ui::Icon::Information, tdv::ui::Buttons::Ok, this);
    }
    return sources;
}

// mode goes to LoadReport unchanged: the commands pass 1 for the preview and 2 for the print.
void TfmListeCommande::printVoucher(int mode)
{
    const auto sources = currentVoucher();
    if (!sources)
        return;
    TDataModule1::ReportComponent voucher;
    voucher.sources = sources->list();
    DataModule1->LoadReport(voucher, mode, tdv::data::VoucherModule);
}

// Queues the voucher, then prints it too; nothing happens without voucher sources.
void TfmListeCommande::mnSendSpoulerClick()
{
    const auto sources = currentVoucher();
    if (!sources)
        return;
    const QString number = currentOrder();
    // The queue names the voucher (code, date, client) from the data
    // module's current voucher and order.
    const auto current = [](const QString &table, const QString &key, const QString &value) {
        for (tdv::db::Table *t : DataModule1->tables())
            if (t->objectName() == table) {
                if (t->isActive())
                    t->refresh();
                else
                    t->open();
                return t->locate(key, value);
            }
        return false;
    };
    // The order's row is made current for the queue's naming. A missing order row does not stop
    // the queuing; a missing voucher row does, before anything is queued.
    current(QStringLiteral("Commande"), QStringLiteral("Num_Commande"), number);
    if (!current(QStringLiteral("Bon_Pour"), QStringLiteral("Code_bon_pour"), sources->code))
        return;
    TDataModule1::ReportComponent voucher;
    voucher.sources = sources->list();
    // Stored under "BP" with the alias, the user's id and the list's current id.
    DataModule1->SaveReportToSpooler(voucher, QStringLiteral("BP"), tdv::data::VoucherModule,
                                     listText("strstrBonCaisse", "Bon de caisse"), AliasName, {}, {}, UserId,
                                     currentId());
    // Queued, then printed as well.
    TDataModule1::ReportComponent printed;
    printed.sources = sources->list();
    DataModule1->LoadReport(printed, 2, tdv::data::VoucherModule);
}

void TfmListeCommande::mnEditDocClick()
{
    // The template changes what every user prints: the user proves who they
    // are again, and the level is the designer's.
    const std::optional<QString> typed =
        askPassword(listText("strstrModifierBonCaisse", "Modifier Bon de caisse"));
    // A cancelled password box stops here. A refusal from mayEditVoucherTemplate on the "quelsor"
    // database is reported, and the designer does not open.
    if (!typed)
        return;
    const Refusal out = tdv::data::mayEditVoucherTemplate(
        *DataModule1->Session1.openDatabase(QStringLiteral("quelsor")), UserId, *typed);
    if (!tell("strstrImpossible", out))
        return;
    TDataModule1::ReportComponent report;
    DataModule1->DesignReport(report, tdv::data::VoucherModule);
}
