/*
 * Lists the payment lines of one kind of party in a sortable grid with a check box per line, plus
 * footer totals of all amounts and of settled amounts. `PaymentListParty` bundles the caption,
 * column titles and data-layer callbacks; `clients()` builds the client version, which the
 * one-argument constructor uses. Each command calls one callback, settle, cancel or validate, then
 * `refresh()`, which reloads `rows_` and refills the grid while keeping the ticks and the current
 * line. Rows are tracked by the line id stored in column 0, not by row index, because sorting
 * reorders the rows.
 */
#include "sales/TfmListeReglement.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "sales/PaymentDialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using tdv::db::Currency;
using namespace tdv::ui;

namespace {

// The order must match the column list given to `setColumns` in the constructor. `cCount` is the
// number of columns.
enum Col {
    cId,
    cNum,
    cDate,
    cMontant,
    cRegler,
    cValider,
    cMode,
    cFacture,
    cCommande,
    cClient,
    cCode,
    cRef,
    cDatePiece,
    cEcheance,
    cAcompte,
    cCount
};

// A cell that sorts by its own value (numbers as numbers, dates as dates),
// not by the text it shows.
class SortedItem : public QTableWidgetItem {
public:
    // Compares the sort values kept in `Qt::UserRole`. Values that `QVariant::compare` cannot
    // order, such as different types, count as not less.
    bool operator<(const QTableWidgetItem &other) const override
    {
        const QVariant a = data(Qt::UserRole), b = other.data(Qt::UserRole);
        return QVariant::compare(a, b) == QPartialOrdering::Less;
    }
};

// The sort key is kept apart from the shown text, so an amount of 9.5 sorts before 10 even though
// the text "9.50" would sort after "10.00". Cells are read-only.
QTableWidgetItem *sorted(const QVariant &sortValue, const QString &shown)
{
    auto *item = new SortedItem;
    item->setData(Qt::DisplayRole, shown);
    item->setData(Qt::UserRole, sortValue);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// An invalid or null date shows as an empty cell.
QString dateText(const QDate &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Falls back to 2 decimals when `DecimalCurrency` is zero or negative.
QString money(Currency c)
{
    return c.toString(DecimalCurrency > 0 ? DecimalCurrency : 2);
}

} // namespace

// Wires the client version: rows from the client payment list, credit notes available for a client
// code, and each data-layer result wrapped in a `Refusal` for the list.
PaymentListParty PaymentListParty::clients()
{
    PaymentListParty p;
    p.systemName = QStringLiteral("TfmListeReglement");
    p.caption = QStringLiteral("Règlements clients");
    p.partyType = QStringLiteral("C");
    p.partyTitle = QStringLiteral("Client");
    p.partyCodeField = QStringLiteral("Code_client");
    p.rows = [] { return tdv::data::clientPaymentList(*DataModule1); };
    p.creditNotes = [](const QString &client) {
        return tdv::data::availableCreditNotes(DataModule1->mydb, client);
    };
    p.settle = [](int line, const tdv::data::PaymentEntry &e) {
        return tdv::data::Refusal(tdv::data::settlePayment(*DataModule1, line, e));
    };
    p.cancel = [](const QList<int> &lines) {
        return tdv::data::Refusal(tdv::data::cancelSettlements(*DataModule1, lines));
    };
    p.validate = [](const QList<int> &lines, int *done) {
        return tdv::data::Refusal(tdv::data::validatePayments(*DataModule1, lines, done));
    };
    return p;
}

TfmListeReglement::TfmListeReglement(QWidget *owner) : TfmListeReglement(owner, PaymentListParty::clients())
{
}

// The party description is moved into `party_`. The constructor ends with `refresh()`, so the grid
// is filled when the window opens.
TfmListeReglement::TfmListeReglement(QWidget *owner, PaymentListParty party)
    : Form(owner, party.systemName), party_(std::move(party))
{
    setWindowTitle(party_.caption);
    auto *layout = new QVBoxLayout(this);
    dbgReglement = named(new QTableWidget(this), QStringLiteral("dbgReglement"));
    tdv::ui::kit::setColumns(dbgReglement, objectName(),
                             {{"Num_Ligne", "ID", 50},
                              {"Num_Reg", "N°", 80},
                              {"Date_Reg", "Date", 80},
                              {"Montant_Reg", "Montant", 90},
                              {"Regler", "Régler", 50},
                              {"Valider", "Valider", 50},
                              {"LIBELLE", "Mode de règlement", 120},
                              {"Num_Fact", "Facture n°", 80},
                              {"Num_Commande", "Cde n°", 70},
                              {QStringLiteral("nom"), party_.partyTitle, 150},
                              {party_.partyCodeField, QStringLiteral("Code"), 70},
                              {"Reference_Paiement", "Référence pièce", 110},
                              {"Date_Cheque", "Date pièce", 80},
                              {"limite_echeance", "Echéance", 80},
                              {"Acompte", "Acompte", 60}});
    // Single whole-row selection, with sorting by any column header.
    dbgReglement->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgReglement->setSelectionMode(QAbstractItemView::SingleSelection);
    dbgReglement->verticalHeader()->setVisible(false);
    dbgReglement->setSortingEnabled(true);
    // A double-click settles the line, like the "Régler" button.
    connect(dbgReglement, &QTableWidget::cellDoubleClicked, this,
            [this] { guarded([this] { mnReglerClick(); }); });
    layout->addWidget(dbgReglement);

    auto *footer = new QHBoxLayout;
    lblTotal = named(new QLabel(this), QStringLiteral("lblTotal"));
    lblRegle = named(new QLabel(this), QStringLiteral("lblRegle"));
    footer->addWidget(lblTotal);
    footer->addSpacing(24);
    footer->addWidget(lblRegle);
    footer->addStretch();
    layout->addLayout(footer);

    auto *buttons = new QHBoxLayout;
    // Each button runs its command through `guarded`.
    const auto button = [&](const char *name, const QString &caption, std::function<void()> run) {
        auto *b = named(new QPushButton(caption, this), QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [run] { guarded(run); });
        buttons->addWidget(b);
        return b;
    };
    button("cmdRegler", QStringLiteral("&Régler"), [this] { mnReglerClick(); });
    button("cmdCancelReglement", QStringLiteral("&Annuler règlement"), [this] { mnCancelReglementClick(); });
    button("cmdValider", QStringLiteral("&Valider"), [this] { mnValiderClick(); });
    buttons->addStretch();
    button("cmdClose", QStringLiteral("&Fermer"), [this] { reject(); });
    layout->addLayout(buttons);
    resize(980, 480);
    translate();
    refresh();
}

int TfmListeReglement::Execute()
{
    return exec();
}

// The ticks and the current line are read by line id before reloading, because `fill()` unticks
// every row and the rows may come back in a different order. Lines that no longer exist are simply
// not found.
void TfmListeReglement::refresh()
{
    const QList<int> ticked = tickedLines();
    const int current = currentLine();
    rows_ = party_.rows();
    fill();
    for (int id : ticked)
        tick(id, true);
    setCurrentLine(current);
}

// Sorting is switched off while filling; otherwise the table would re-sort after each `setItem`
// and rows would move under index `r`. It is restored afterwards. The total covers every line and
// the settled total only settled ones; for example, 100 settled plus 50 unsettled gives "Total :
// 150" and "Total réglé : 100".
void TfmListeReglement::fill()
{
    const QString yes = text("strstrYes", "Oui"), no = text("strstrNo", "Non");
    const bool sorting = dbgReglement->isSortingEnabled();
    dbgReglement->setSortingEnabled(false);
    dbgReglement->setRowCount(int(rows_.size()));
    Currency total, settled;
    for (int r = 0; r < rows_.size(); ++r) {
        const tdv::data::ClientPaymentRow &p = rows_[r];
        // Column 0 carries the line id in `UserRole` and the check box. `tickedLines`,
        // `currentLine`, `tick` and `setCurrentLine` all read it there.
        QTableWidgetItem *id = sorted(p.id, QString::number(p.id));
        id->setFlags(id->flags() | Qt::ItemIsUserCheckable);
        id->setCheckState(Qt::Unchecked);
        dbgReglement->setItem(r, cId, id);
        dbgReglement->setItem(r, cNum, sorted(p.numReg, p.numReg));
        dbgReglement->setItem(r, cDate, sorted(p.date, dateText(p.date)));
        QTableWidgetItem *amount = sorted(p.amount.toDouble(), money(p.amount));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        dbgReglement->setItem(r, cMontant, amount);
        QTableWidgetItem *regler = sorted(p.settled, p.settled ? yes : no);
        if (p.settled) {
            regler->setBackground(QColor(Qt::yellow));
            QFont f = regler->font();
            f.setBold(true);
            regler->setFont(f);
        }
        dbgReglement->setItem(r, cRegler, regler);
        QTableWidgetItem *valider = sorted(p.validated, p.validated ? yes : no);
        if (p.validated) {
            valider->setBackground(QColor(Qt::cyan));
            QFont f = valider->font();
            f.setBold(true);
            valider->setFont(f);
        }
        dbgReglement->setItem(r, cValider, valider);
        dbgReglement->setItem(r, cMode, sorted(p.modeLabel, p.modeLabel));
        dbgReglement->setItem(r, cFacture, sorted(p.numFact, p.numFact));
        dbgReglement->setItem(r, cCommande, sorted(p.numCommande, p.numCommande));
        dbgReglement->setItem(r, cClient, sorted(p.clientName, p.clientName));
        dbgReglement->setItem(r, cCode, sorted(p.client, p.client));
        dbgReglement->setItem(r, cRef, sorted(p.reference, p.reference));
        dbgReglement->setItem(r, cDatePiece, sorted(p.dateCheque, dateText(p.dateCheque)));
        dbgReglement->setItem(r, cEcheance, sorted(p.due, dateText(p.due)));
        dbgReglement->setItem(r, cAcompte, sorted(p.down, p.down ? yes : no));
        total += p.amount;
        if (p.settled)
            settled += p.amount;
    }
    dbgReglement->setSortingEnabled(sorting);
    lblTotal->setText(text("strstrTotal", "Total :") + QLatin1Char(' ') + money(total));
    lblRegle->setText(text("strstrTotalRegle", "Total réglé :") + QLatin1Char(' ') + money(settled));
}

// Returns line ids, not row indices, in the grid's current display order.
QList<int> TfmListeReglement::tickedLines() const
{
    QList<int> out;
    for (int r = 0; r < dbgReglement->rowCount(); ++r)
        if (QTableWidgetItem *item = dbgReglement->item(r, cId); item && item->checkState() == Qt::Checked)
            out << item->data(Qt::UserRole).toInt();
    return out;
}

// Returns 0 when there is no current row.
int TfmListeReglement::currentLine() const
{
    const int r = dbgReglement->currentRow();
    QTableWidgetItem *item = r >= 0 ? dbgReglement->item(r, cId) : nullptr;
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

void TfmListeReglement::tick(int lineId, bool on)
{
    for (int r = 0; r < dbgReglement->rowCount(); ++r)
        if (QTableWidgetItem *item = dbgReglement->item(r, cId);
            item && item->data(Qt::UserRole).toInt() == lineId)
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// When no row has `lineId` (for example 0, or a line gone after a reload), the current cell stays
// as it was.
void TfmListeReglement::setCurrentLine(int lineId)
{
    for (int r = 0; r < dbgReglement->rowCount(); ++r)
        if (QTableWidgetItem *item = dbgReglement->item(r, cId);
            item && item->data(Qt::UserRole).toInt() == lineId)
            dbgReglement->setCurrentCell(r, cNum);
}

// The pointer goes into `rows_` and is valid only until the next `refresh()` replaces the list.
// This is why `mnReglerClick` copies the id before settling.
const tdv::data::ClientPaymentRow *TfmListeReglement::row(int lineId) const
{
    for (const tdv::data::ClientPaymentRow &p : rows_)
        if (p.id == lineId)
            return &p;
    return nullptr;
}

void TfmListeReglement::showRefusal(const tdv::data::Refusal &out)
{
    warningBeep();
    messageBox(text("strstrInformation", "Information"), out.text(), Icon::Information);
}

// The checks run in this order: already validated, then already settled, then more than one line
// ticked. The payment card gets the party type, the credit notes available to the line's client
// and the line amount. `onCard`, when set, replaces the modal run, and only `mrOk` settles the
// line.
void TfmListeReglement::mnReglerClick()
{
    const tdv::data::ClientPaymentRow *p = row(currentLine());
    if (!p)
        return;
    if (p->validated) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgAlreadyPayedValidated", "Le montant est déjà réglé et validé."),
                   Icon::Information);
        return;
    }
    if (p->settled) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgAlreadyPayed",
                        "Le montant est déjà réglé. Pour le modifier, vous devez annuler son règlement."),
                   Icon::Information);
        return;
    }
    if (tickedLines().size() > 1) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgOnlyOnAline", "Cette commande ne s'applique qu'à une seule ligne."),
                   Icon::Information);
        return;
    }
    const int lineId = p->id;
    TfrmFicheReglement card(this);
    card.SetTypeTiers(party_.partyType);
    card.setTotalAvoirs(party_.creditNotes(p->client));
    card.loadAmount(p->amount);
    const int result = onCard ? onCard(card) : card.Execute();
    if (result != mrOk)
        return;
    const tdv::data::Refusal out = party_.settle(lineId, card.entry());
    refresh();
    if (!out.ok())
        showRefusal(out);
}

// Only an empty list is stopped here. The ticked ids, even none, go to `party_.cancel` as they
// are, and any refusal is shown after the reload.
void TfmListeReglement::mnCancelReglementClick()
{
    if (rows_.isEmpty()) {
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgNoLineToDelete", "Aucune ligne à annuler."), Icon::Information);
        return;
    }
    const tdv::data::Refusal out = party_.cancel(tickedLines());
    refresh();
    if (!out.ok())
        showRefusal(out);
}

// Asks first, then validates the ticked lines. The count the data layer reports is shown
// zero-padded to two digits, so 3 appears as "03".
void TfmListeReglement::mnValiderClick()
{
    defaultBeep();
    if (messageBox(text("strstrWarning", "Attention"),
                   text("strmsgConfirmValidation", "Confirmez la validation des lignes cochées ?"),
                   Icon::Warning, Buttons::YesNo) != mrYes)
        return;
    int done = 0;
    const tdv::data::Refusal out = party_.validate(tickedLines(), &done);
    refresh();
    if (!out.ok()) {
        showRefusal(out);
        return;
    }
    defaultBeep();
    messageBox(text("strstrConfirmation", "Confirmation"),
               text("strmsgLinesProcessed", "Ligne(s) traitée(s)") + QStringLiteral("  : ") +
                   QStringLiteral("%1").arg(done, 2, 10, QLatin1Char('0')),
               Icon::Information);
}
