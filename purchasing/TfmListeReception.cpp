/*
 * Builds the reception list window on the document list frame. The frame calls loadRows with its
 * filter and sort column. The rows it returns carry the reception id as an integer, which idOf
 * turns back into the zero-padded id that the card and the data layer take. Commands act on the
 * current row, or for grouping on the ticked rows, through the reception card kept in card_ or
 * through data layer calls whose outcomes pass through tell. The card, showCard, confirm and
 * askGrouping are set in the constructor as replaceable functions, and most commands end with
 * refresh so the list reloads what the card or data layer changed.
 */
#include "purchasing/TfmListeReception.h"

#include "purchasing/TfmReception.h"

#include "purchasing/PurchaseWindows.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "shell/TfmTransfert.h"

#include <QCheckBox>
#include <QLabel>
#include <QTableWidget>

#include <algorithm>

using tdv::data::PurchaseOutcome;
using tdv::data::ReceptionRow;

namespace {

using C = DocumentListColumn;

QList<DocumentListColumn> receptionColumns()
{
    return {{QStringLiteral("ID_Reception"), QStringLiteral("ID"), 70},
            {QStringLiteral("Code_Reception"), QStringLiteral("N° reception"), 85},
            {QStringLiteral("Date_Reception"), QStringLiteral("Date"), 85, C::Date},
            {QStringLiteral("Valider"), QStringLiteral("Validée"), 60, C::YesNo},
            {QStringLiteral("Num_commande"), QStringLiteral("Cde n°"), 75},
            {QStringLiteral("Num_fact"), QStringLiteral("N° facture"), 75},
            {QStringLiteral("Code_Four"), QStringLiteral("Code four"), 70},
            {QStringLiteral("VnomFour"), QStringLiteral("Fournisseur"), 170},
            {QStringLiteral("VadresseFour"), QStringLiteral("Adresse"), 170},
            {QStringLiteral("VvilleFour"), QStringLiteral("Ville"), 100}};
}

// The three state labels feed the frame's state filter; loadRows reads the choice back as
// DocumentListFilter::state.
DocumentFilterFields receptionFilterFields()
{
    DocumentFilterFields f;
    f.allDocuments = QStringLiteral("toutes les réceptions");
    f.oneParty = QStringLiteral("du fournisseur");
    f.partyPicker = QStringLiteral("fournisseur");
    f.states = {QStringLiteral("les deux"), QStringLiteral("validée"), QStringLiteral("non validée")};
    return f;
}

const QColor kTransferred(0xF0, 0xEC, 0xFB); // 16510160
const QColor kValidated(Qt::yellow);

// Looks the text up under this window's name and the given key, passing the French text along with
// it.
QString listText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmListeReception"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

} // namespace

TfmListeReception::TfmListeReception(QWidget *owner)
    : DocumentListFrame(owner, QStringLiteral("TfmListeReception"),
                        QStringLiteral("Liste des Bons de réception"), receptionColumns(),
                        receptionFilterFields()),
      receptions_(std::make_shared<QList<ReceptionRow>>())
{
    // Copied as a shared pointer so the lambda keeps the list alive without capturing this.
    auto receptions = receptions_;
    // Each call reloads every reception from the database, then filters and sorts in memory. An
    // empty supplier or an invalid date bound leaves that criterion open.
    loadRows = [receptions](const DocumentListFilter &f, int column, bool ascending) {
        *receptions = tdv::data::receptionList(DataModule1->mydb);
        QList<DocumentListRow> out;
        for (const ReceptionRow &r : *receptions) {
            if (!f.client.isEmpty() && r.supplier.compare(f.client, Qt::CaseInsensitive) != 0)
                continue;
            // With state Validated only validated rows pass; with the other non-Both state only
            // unvalidated rows pass.
            if (f.state != DocumentListFilter::Both &&
                r.validated != (f.state == DocumentListFilter::Validated))
                continue;
            if ((f.from.isValid() && r.date < f.from) || (f.to.isValid() && r.date > f.to))
                continue;
            DocumentListRow row;
            row.id = r.id.toInt();
            row.values = {r.id,      r.number,   r.date,         r.validated, r.order,
                          r.numFact, r.supplier, r.supplierName, r.address,   r.town};
            if (r.transferred()) {
                row.background = kTransferred;
                row.foreground = Qt::black;
            }
            // Checked after the transferred colour, so a reception that is both transferred and
            // validated shows the validated yellow.
            if (r.validated) {
                row.background = kValidated;
                row.foreground = Qt::black;
            }
            out << row;
        }
        // Stable, so rows that compare equal keep their load order. QVariant::compare gives
        // Unordered for values it cannot compare, which is neither Less nor Greater, so those
        // pairs also keep their order. A column past the end of values gives invalid variants on
        // both sides.
        std::stable_sort(
            out.begin(), out.end(), [column, ascending](const DocumentListRow &a, const DocumentListRow &b) {
                const QPartialOrdering o = QVariant::compare(a.values.value(column), b.values.value(column));
                return ascending ? o == QPartialOrdering::Less : o == QPartialOrdering::Greater;
            });
        return out;
    };
    periodStart = DebutExercice;
    addCommand(QStringLiteral("mnCreer"), QStringLiteral("Créer..."), [this] {
        mnNewClick();
    })->setShortcut(QKeySequence(Qt::Key_F2));
    addCommand(QStringLiteral("mnVoir"), QStringLiteral("Voir la réception"), [this] { mnViewClick(); });
    addCommand(QStringLiteral("mnAnnuler"), QStringLiteral("Annuler réception (non validée)"),
               [this] { mnCancelClick(); });
    addCommand(QStringLiteral("mnValider"), QStringLiteral("Valider la réception"),
               [this] { mnValidateClick(); });
    addCommand(QStringLiteral("mnCreerCommande"), QStringLiteral("Créer une commande"),
               [this] { mnGroupClick(); });
    addCommand(QStringLiteral("mnFermer"), QStringLiteral("Fermer"), [this] {
        reject();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addLegend(kValidated, QStringLiteral("lblValidee"), QStringLiteral("validée"));
    addLegend(kTransferred, QStringLiteral("lblTransferee"), QStringLiteral("transférée"));
    // Double-clicking a row runs the same command as "Voir la réception", wrapped in
    // tdv::ui::guarded.
    connect(grid, &QTableWidget::cellDoubleClicked, this,
            [this] { tdv::ui::guarded([this] { mnViewClick(); }); });
    card_ = new TfmReception(this, *DataModule1);
    showCard = [](TfmReception &card) { card.execute(); };
    confirm = [this](const QString &caption, const QString &text) {
        tdv::ui::warningBeep();
        return tdv::ui::messageBox(caption, text, tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, this) ==
               tdv::ui::mrYes;
    };
    // Reuses the transfer dialog, relabelling its chkFactureAnnulee box as the do-not-cumulate
    // option and enabling it only when more than one reception is grouped. Returns nullopt unless
    // Execute returns 1; otherwise it returns whether to cumulate. For example, count 1 gives true
    // whatever the box says, and count 3 with the box ticked gives false.
    askGrouping = [this](int count) -> std::optional<bool> {
        TfmTransfert dialog(this);
        dialog.setWindowTitle(listText("strstrTransfert", "Transfert"));
        dialog.lblTitle->setText(listText("strmsgConfirmParts", "Confirmez-vous le traitement de") +
                                 QStringLiteral("  %1  ").arg(count) +
                                 listText("strstrPieces", "pièce(s) ?"));
        dialog.Label1->setText(listText(
            "strmsgGroupingNote", "Ce traitement permet de grouper un ou plusieurs\nBons de Réception en "
                                  "commandes fournisseurs.\n\nNOTE\n-les quantités des mêmes articles "
                                  "figurant dans plusieurs BR(s) seront cumulées et une seule ligne sera "
                                  "générée pour ces mêmes articles dans la commande après ce traitement."));
        dialog.chkFactureAnnulee->setText(
            listText("chkNePasCumuler.Caption", "Ne pas cumuler les quantités."));
        dialog.chkFactureAnnulee->setVisible(true);
        dialog.chkFactureAnnulee->setEnabled(count > 1);
        QFont bold = dialog.chkFactureAnnulee->font();
        bold.setBold(true);
        dialog.chkFactureAnnulee->setFont(bold);
        if (dialog.Execute() != 1)
            return std::nullopt;
        return !(count > 1 && dialog.chkFactureAnnulee->isChecked());
    };
    resize(1100, 540);
    translate();
    // Fills the rows once so the list is loaded before Execute shows it.
    refresh();
}

TfmListeReception::~TfmListeReception() = default;

int TfmListeReception::Execute()
{
    return exec();
}

// Zero-pads to eight digits, e.g. 7 gives "00000007". Zero or a negative id (no current row) gives
// an empty string, which the commands treat as no reception.
QString TfmListeReception::idOf(int rowId) const
{
    return rowId > 0 ? QStringLiteral("%1").arg(rowId, 8, 10, QLatin1Char('0')) : QString();
}

QString TfmListeReception::currentReception() const
{
    return idOf(currentId());
}

void TfmListeReception::selectReception(const QString &id)
{
    setCurrentId(id.toInt());
}

// Returns tellRefusal's answer; the commands go on only when it is true.
bool TfmListeReception::tell(const PurchaseOutcome &out)
{
    return tellRefusal(this, out);
}

// Proceeds only when the card agreed to start a new reception. Afterwards the list reloads and
// selects the reception the card ends up showing, if any.
void TfmListeReception::mnNewClick()
{
    if (!card_->createReception())
        return;
    showCard(*card_);
    refresh();
    if (!card_->shownReception().isEmpty())
        selectReception(card_->shownReception());
}

void TfmListeReception::mnViewClick()
{
    const QString id = currentReception();
    // showReception loads the reception into the card first; if it refuses, nothing is shown and
    // the list is not reloaded.
    if (id.isEmpty() || !card_->showReception(id))
        return;
    showCard(*card_);
    refresh();
}

void TfmListeReception::mnCancelClick()
{
    const QString id = currentReception();
    if (id.isEmpty() || !card_->showReception(id))
        return;
    // The card's cancellation runs its own checks and confirmation.
    card_->cancelShownReception();
    refresh();
}

void TfmListeReception::mnValidateClick()
{
    const QString id = currentReception();
    if (id.isEmpty())
        return;
    if (!confirm(
            listText("strstrConfirmation", "Confirmation"),
            listText("strmsgConfirmValidate",
                     "La validation d'une livraison de marchandise est une opération irréversible.\r"
                     "La commande dont est issu le BR doit être facturée et validée.\r\rConfirmez-vous ?")))
        return;
    PurchaseOutcome out;
    // The success message appears only when the guarded call returned true and the outcome was
    // accepted; the list reloads either way.
    if (tdv::ui::guarded([&] { out = tdv::data::validateReception(*DataModule1, id); }) && tell(out))
        tdv::ui::messageBox(listText("strstrConfirmation", "Confirmation"),
                            listText("strmsgProcessSuccessfully", "Traitement bien effectué !"));
    refresh();
}

void TfmListeReception::mnGroupClick()
{
    QStringList ids;
    // Ticked rows win. The current row is used only when nothing is ticked, and with neither, an
    // empty list goes to the check.
    for (int id : tickedIds())
        ids << idOf(id);
    if (ids.isEmpty() && !currentReception().isEmpty())
        ids << currentReception();
    // Every refusal before any question, lock or number.
    if (!tell(tdv::data::checkGroupReceptions(DataModule1->mydb, ids)))
        return;
    // Receives the number of receptions; nullopt means cancelled, otherwise the value says whether
    // to cumulate quantities.
    const std::optional<bool> cumulate = askGrouping(int(ids.size()));
    if (!cumulate)
        return;
    tdv::data::GroupedOrder g;
    // Stops when the guarded call returned false or the grouped order carries a refusal. Only on
    // success is the new order number logged and shown.
    if (!tdv::ui::guarded([&] { g = tdv::data::groupReceptions(*DataModule1, ids, *cumulate); }) || !tell(g))
        return;
    DataModule1->LogTransaction(listText("strstrJournalGroup", "Groupage de réceptions en commande") +
                                QStringLiteral("  ") + g.number);
    tdv::ui::messageBox(listText("strstrConfirmation", "Confirmation"),
                        listText("strmsgProcessSuccessfully", "Traitement bien effectué !") +
                            QLatin1Char(' ') + g.number);
    refresh();
}
