#include "sales/PaymentsPanel.h"

#include "datalayer/TDataModule1.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "sales/PaymentDialogs.h"
#include "shell/TfrmInputBoxNumeric.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using tdv::data::InvoiceTotals;
using tdv::data::SalesOutcome;
using tdv::db::Currency;

namespace {

// A cell sorted by its value (amount, date) rather than by its text.
class SortedItem : public QTableWidgetItem {
public:
    SortedItem(const QString &text, const QVariant &key) : QTableWidgetItem(text) { setData(kSortKey, key); }
    bool operator<(const QTableWidgetItem &other) const override
    {
        return QVariant::compare(data(kSortKey), other.data(kSortKey)) == QPartialOrdering::Less;
    }
    static constexpr int kSortKey = Qt::UserRole + 1;
};

QString money(Currency c)
{
    return QLocale::c().toString(c.toDouble(), 'f', 2);
}

} // namespace

PaymentsPanel::PaymentsPanel(tdv::ui::Form &card, TDataModule1 &dm, const QString &section)
    : QGroupBox(&card), card_(card), dm_(dm), section_(section)
{
    setTitle(text("tsReglement", "Règlements && Echéances"));
    setObjectName(QStringLiteral("tsReglement"));
    auto *payLayout = new QVBoxLayout(this);
    grid_ = tdv::ui::named(new QTableWidget(0, 7, this), QStringLiteral("dbgReglement"));
    grid_->setHorizontalHeaderLabels(
        {text("colNumReg", "Reg. n°"), text("colDateReg", "Date"), text("colMontant", "Montant"),
         text("colRegler", "Régler"), text("colEcheance", "Date échéance"),
         text("colMode", "Mode de règlement"), text("colReference", "Référence")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setToolTip(text("dbgReglement.Hint", "Cochez les lignes à traiter ensemble"));
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Room for a split in four and its settlement without scrolling.
    grid_->setMinimumHeight(150);
    grid_->setMaximumHeight(170);
    payLayout->addWidget(grid_);
    tdv::ui::connectAction(grid_, &QTableWidget::cellDoubleClicked, this, [this] { editSettlement(); });
    grid_->horizontalHeader()->setSortIndicatorShown(true);
    auto *payBar = new QHBoxLayout;
    settled_ = tdv::ui::named(new QLabel(this), QStringLiteral("lblRegler"));
    left_ = tdv::ui::named(new QLabel(this), QStringLiteral("lblResteAregler"));
    left_->setStyleSheet(QStringLiteral("color: red;"));
    payBar->addWidget(settled_);
    payBar->addWidget(left_);
    payBar->addStretch();
    // Two rows of commands: settling and the down payment beside the
    // amounts, the open lines' schedule under them.
    auto *scheduleBar = new QHBoxLayout;
    scheduleBar->addStretch();
    const auto payButton = [&](QHBoxLayout *bar, const char *name, const char *caption,
                               void (PaymentsPanel::*run)()) {
        QPushButton *b =
            card_.addButton(QString::fromLatin1(name), QString::fromUtf8(caption), tdv::ui::mrNone, bar);
        tdv::ui::connectAction(b, &QPushButton::clicked, this, [this, run] { (this->*run)(); });
    };
    payButton(payBar, "cmnRegler", "&Régler", &PaymentsPanel::settle);
    payButton(payBar, "cmnEditReglement", "Modifier règlement", &PaymentsPanel::editSettlement);
    payButton(payBar, "cmnCancelReglement", "Annuler règlement", &PaymentsPanel::cancelSettlement);
    payButton(payBar, "cmnDeleteReglement", "Supprimer", &PaymentsPanel::deleteUnsettled);
    payButton(payBar, "cmdAcompte", "Acompte", &PaymentsPanel::enterDownPayment);
    payButton(payBar, "mnCancelAcompte", "Annuler acompte", &PaymentsPanel::cancelDownPayment);
    payButton(scheduleBar, "cmnCreerReglement", "Créer/Régénérer règlement", &PaymentsPanel::regenerate);
    payButton(scheduleBar, "cmnEcheancer", "Eclater le montant", &PaymentsPanel::split);
    payButton(scheduleBar, "cmnCorrigerMontant", "Corriger montant", &PaymentsPanel::correct);
    payButton(scheduleBar, "cmnFusionner", "Fusionner", &PaymentsPanel::merge);
    payButton(scheduleBar, "cmnDateEcheance", "Echéance…", &PaymentsPanel::setDueDate);
    payButton(scheduleBar, "cmnCancelEcheance", "Annuler l'échéance", &PaymentsPanel::clearDueDate);
    payLayout->addLayout(payBar);
    payLayout->addLayout(scheduleBar);
}

QString PaymentsPanel::text(const char *key, const char *french) const
{
    return tdv::i18n::message(section_, QString::fromLatin1(key), QString::fromUtf8(french));
}

bool PaymentsPanel::allowed()
{
    return !browsing || browsing();
}

void PaymentsPanel::showDocument(int documentId, const QString &party)
{
    document_ = documentId;
    party_ = party;
    grid_->setRowCount(0);
    settled_->clear();
    left_->clear();
    if (document_ <= 0)
        return;
    Currency paid;
    // Shown in line order; a click on a column title sorts by that column
    // until the lines are shown again.
    grid_->setSortingEnabled(false);
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    for (const tdv::data::ClientPaymentRow &r : tdv::data::clientPaymentList(dm_)) {
        if (r.invoice != document_)
            continue;
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        const QStringList cells = {r.numReg,
                                   r.date.isValid() ? r.date.toString(QStringLiteral("dd/MM/yyyy"))
                                                    : QString(),
                                   money(r.amount),
                                   r.settled ? text("strstrYes", "Oui") : text("strstrNo", "Non"),
                                   r.due.isValid() ? r.due.toString(QStringLiteral("dd/MM/yyyy")) : QString(),
                                   r.modeLabel.isEmpty() ? r.codeReg : r.modeLabel,
                                   r.reference};
        const QVariant keys[] = {
            r.numReg,    r.date,     r.amount.toDouble(), r.settled, r.due.isValid() ? r.due : QDate(),
            cells.at(5), r.reference};
        for (int col = 0; col < cells.size(); ++col) {
            auto *item = new SortedItem(cells.at(col), keys[col]);
            if (col == 0) {
                item->setData(Qt::UserRole, r.id);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
            }
            if (col == 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (col == 3 && r.settled) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setBackground(QColor(0, 255, 0));
            }
            grid_->setItem(row, col, item);
        }
        if (r.settled)
            paid += r.amount;
    }
    grid_->setSortingEnabled(true);
    if (grid_->rowCount() > 0)
        grid_->selectRow(0);
    const InvoiceTotals t = tdv::data::invoiceTotals(dm_.mydb, document_);
    settled_->setText(text("lblRegler", "Régler ?") + QStringLiteral(" ") +
                      dm_.StatusReglement(paid, t.soldeDu));
    left_->setText(text("lblResteAreglerTitre", "Reste à régler :") + QStringLiteral(" ") +
                   money(t.soldeDu - paid));
}

void PaymentsPanel::setCurrentRow(int row)
{
    grid_->selectRow(row);
}

int PaymentsPanel::currentLine() const
{
    const int row = grid_->currentRow();
    if (row < 0 || !grid_->item(row, 0))
        return 0;
    return grid_->item(row, 0)->data(Qt::UserRole).toInt();
}

bool PaymentsPanel::outcome(const SalesOutcome &out)
{
    const int row = grid_->currentRow();
    const QList<int> ticked = tickedLines();
    if (reload)
        reload();
    if (row >= 0 && row < grid_->rowCount())
        grid_->selectRow(row);
    if (!out.ok()) {
        // A refused command leaves the ticks as the user set them.
        for (int r = 0; r < grid_->rowCount(); ++r)
            if (ticked.contains(grid_->item(r, 0)->data(Qt::UserRole).toInt()))
                tick(r);
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrInformation", "Information"), out.text(), tdv::ui::Icon::Warning);
        return false;
    }
    return true;
}

bool PaymentsPanel::noLine()
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text("strstrInformation", "Information"),
                        text("strmsgThereIsnoLineGenerated", "Aucune ligne de règlement disponible."));
    return false;
}

void PaymentsPanel::tick(int row, bool ticked)
{
    if (QTableWidgetItem *item = grid_->item(row, 0))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

QList<int> PaymentsPanel::tickedLines() const
{
    QList<int> out;
    for (int row = 0; row < grid_->rowCount(); ++row)
        if (QTableWidgetItem *item = grid_->item(row, 0); item && item->checkState() == Qt::Checked)
            out << item->data(Qt::UserRole).toInt();
    return out;
}

int PaymentsPanel::singleLine()
{
    if (!allowed())
        return 0;
    const QList<int> ticked = tickedLines();
    if (ticked.size() > 1) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrInformation", "Information"),
                            text("strmsgOnlyOnAline", "Cette commande ne s'applique qu'à une seule ligne."));
        return 0;
    }
    const int line = ticked.isEmpty() ? currentLine() : ticked.front();
    if (line <= 0)
        noLine();
    return line;
}

QList<int> PaymentsPanel::linesToWork()
{
    if (!allowed())
        return {};
    QList<int> lines = tickedLines();
    if (lines.isEmpty() && currentLine() > 0)
        lines << currentLine();
    if (lines.isEmpty())
        noLine();
    return lines;
}

std::optional<tdv::data::PaymentLineView> PaymentsPanel::lineOf(int line, bool settled)
{
    if (line <= 0)
        return std::nullopt;
    std::optional<tdv::data::PaymentLineView> p = tdv::data::readPaymentLine(dm_.mydb, line);
    if (!p) {
        outcome(SalesOutcome::refused("strmsgLineGone"));
        return std::nullopt;
    }
    if (p->settled != settled) {
        outcome(SalesOutcome::refused(settled ? "strmsgOnlyLinePayed" : "strmsgLinePayed"));
        return std::nullopt;
    }
    return p;
}

void PaymentsPanel::settle()
{
    const int line = singleLine();
    const std::optional<tdv::data::PaymentLineView> p = lineOf(line, false);
    if (!p)
        return;
    TfrmFicheReglement card(&card_);
    card.SetTypeTiers(QStringLiteral("C"));
    card.setTotalAvoirs(tdv::data::availableCreditNotes(dm_.mydb, party_));
    card.loadAmount(p->amount);
    if ((onPaymentCard ? onPaymentCard(card) : card.Execute()) != tdv::ui::mrOk)
        return;
    outcome(tdv::data::settlePayment(dm_, line, card.entry()));
}

void PaymentsPanel::cancelSettlement()
{
    if (const QList<int> lines = linesToWork(); !lines.isEmpty())
        outcome(tdv::data::cancelSettlements(dm_, lines));
}

void PaymentsPanel::editSettlement()
{
    const int line = singleLine();
    const std::optional<tdv::data::PaymentLineView> p = lineOf(line, true);
    if (!p)
        return;
    TfrmFicheReglement card(&card_);
    card.SetTypeTiers(QStringLiteral("C"));
    card.loadLine(*p);
    if ((onPaymentCard ? onPaymentCard(card) : card.Execute()) != tdv::ui::mrOk)
        return;
    outcome(tdv::data::editSettlement(dm_, line, card.entry()));
}

void PaymentsPanel::deleteUnsettled()
{
    if (const QList<int> lines = linesToWork(); !lines.isEmpty())
        outcome(tdv::data::deleteUnsettledLines(dm_, lines));
}

void PaymentsPanel::split()
{
    const int line = singleLine();
    if (line <= 0)
        return;
    TfrmEcheance split(&card_);
    if ((onSplit ? onSplit(split) : split.Execute()) != tdv::ui::mrOk)
        return;
    outcome(tdv::data::splitLine(dm_, line,
                                 split.byNumber() ? tdv::data::Split::ByNumber : tdv::data::Split::ByAmount,
                                 split.value()));
}

void PaymentsPanel::correct()
{
    const int line = singleLine();
    const std::optional<tdv::data::PaymentLineView> p = lineOf(line, false);
    if (!p)
        return;
    TfrmInputBoxNumeric box(&card_);
    box.setWindowTitle(text("strstrCorrectionMontant", "Correction montant"));
    box.Label1->setText(text("strmsgEnterNewAmount", "Veuillez indiquer le nouveau montant du règlement"));
    box.edNumeric->setValue(p->amount.toDouble());
    if ((onAmountBox ? onAmountBox(box) : box.Execute()) != tdv::ui::mrOk)
        return;
    outcome(tdv::data::correctAmount(dm_, line, Currency::fromDouble(box.edNumeric->value())));
}

void PaymentsPanel::regenerate()
{
    if (!allowed() || document_ <= 0)
        return;
    outcome(tdv::data::insertOpenLine(dm_, document_));
}

void PaymentsPanel::merge()
{
    if (!allowed() || document_ <= 0)
        return;
    tdv::ui::defaultBeep();
    if (tdv::ui::messageBox(text("strstrWarning", "Attention"),
                            text("strmsgGrouperReglement",
                                 "Cette commande vous permet de grouper en un seul règlement les règlements "
                                 "sélectionnés.\rLes lignes doivent être cochées. Voulez-vous continuer ?"),
                            tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo) != tdv::ui::mrYes)
        return;
    const QList<int> lines = tickedLines();
    if (lines.isEmpty()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrError", "Erreur"), tdv::data::invoiceText("strmsgLineNotSelected"),
                            tdv::ui::Icon::Error);
        return;
    }
    outcome(tdv::data::mergeLines(dm_, lines));
}

void PaymentsPanel::setDueDate()
{
    // A settled line is refused before the date is asked.
    const int line = singleLine();
    if (line <= 0)
        return;
    if (const auto p = tdv::data::readPaymentLine(dm_.mydb, line); p && p->settled) {
        outcome(SalesOutcome::refused("strmsgMustDeletePayment"));
        return;
    }
    const std::optional<QDate> due = dueDatePicker ? dueDatePicker() : askDueDate();
    if (!due)
        return;
    outcome(tdv::data::setDueDate(dm_, line, *due));
}

std::optional<QDate> PaymentsPanel::askDueDate()
{
    QDialog dialog(&card_);
    dialog.setWindowTitle(text("strstrSelectEcheance", "Sélectionner une échéance"));
    auto *calendar = new QCalendarWidget(&dialog);
    calendar->setSelectedDate(QDate::currentDate().addDays(1));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *box = new QVBoxLayout(&dialog);
    box->addWidget(calendar);
    box->addWidget(buttons);
    if (dialog.exec() == QDialog::Accepted)
        return calendar->selectedDate();
    return std::nullopt;
}

void PaymentsPanel::clearDueDate()
{
    const int line = singleLine();
    if (line <= 0)
        return;
    outcome(tdv::data::clearDueDate(dm_, line));
}

void PaymentsPanel::enterDownPayment()
{
    if (!allowed() || document_ <= 0)
        return;
    TfmAcompte down(&card_);
    down.SetTypePiece(QStringLiteral("FC"));
    down.SetMontantPiece(tdv::data::invoiceTotals(dm_.mydb, document_).netAPayer);
    if ((onDownPayment ? onDownPayment(down) : down.Execute()) != tdv::ui::mrOk)
        return;
    outcome(tdv::data::enterDownPayment(dm_, document_, down.entry()));
}

void PaymentsPanel::cancelDownPayment()
{
    if (!allowed() || document_ <= 0)
        return;
    outcome(tdv::data::cancelDownPayment(dm_, document_));
}
