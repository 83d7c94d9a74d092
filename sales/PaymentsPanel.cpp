/*
 * Builds a group box listing the payment lines of one document: a tickable table, the paid and
 * remaining labels, and two bars of commands. All data access goes through a Ledger of callables.
 * clientInvoices binds them to the client-invoice functions of the data module, and the second
 * constructor accepts any other Ledger. A command takes its line or lines from the ticks or the
 * current row, may run a dialog (each replaceable through an on… hook), calls the ledger and hands
 * the Refusal to outcome. outcome reloads through the reload callback and reports any refusal.
 * showDocument must have been given a positive id before the document-wide commands act.
 */
#include "sales/PaymentsPanel.h"

#include "datalayer/TDataModule1.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/RowTable.h"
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

#include <algorithm>

using tdv::data::InvoiceTotals;
using tdv::data::Refusal;
using tdv::db::Currency;

// Every callable keeps a pointer to the data module, so the module must outlive the ledger. The
// ledger uses party type "C" and piece type "FC".
PaymentsPanel::Ledger PaymentsPanel::Ledger::clientInvoices(TDataModule1 &dm)
{
    namespace d = tdv::data;
    TDataModule1 *m = &dm;
    Ledger l;
    l.partyType = QStringLiteral("C");
    l.pieceType = QStringLiteral("FC");
    // Reads the whole client payment list and keeps only the rows whose invoice is the given
    // document.
    l.rows = [m](int document) {
        QList<d::ClientPaymentRow> rows;
        for (const d::ClientPaymentRow &r : d::clientPaymentList(*m))
            if (r.invoice == document)
                rows << r;
        return rows;
    };
    l.totals = [m](int document) { return d::invoiceTotals(m->mydb, document); };
    l.creditNotes = [m](const QString &party) { return d::availableCreditNotes(m->mydb, party); };
    l.line = [m](int line) { return d::readPaymentLine(m->mydb, line); };
    l.settle = [m](int line, const d::PaymentEntry &e) { return d::settlePayment(*m, line, e); };
    l.editSettlement = [m](int line, const d::PaymentEntry &e) { return d::editSettlement(*m, line, e); };
    l.cancelSettlements = [m](const QList<int> &lines) { return d::cancelSettlements(*m, lines); };
    l.deleteUnsettled = [m](const QList<int> &lines) { return d::deleteUnsettledLines(*m, lines); };
    l.merge = [m](const QList<int> &lines) { return d::mergeLines(*m, lines); };
    l.correct = [m](int line, Currency amount) { return d::correctAmount(*m, line, amount); };
    l.split = [m](int line, d::Split by, double value) { return d::splitLine(*m, line, by, value); };
    l.setDueDate = [m](int line, const QDate &due) { return d::setDueDate(*m, line, due); };
    l.clearDueDate = [m](int line) { return d::clearDueDate(*m, line); };
    l.regenerate = [m](int document) { return d::insertOpenLine(*m, document); };
    l.cancelDownPayment = [m](int document) { return d::cancelDownPayment(*m, document); };
    l.downPayment = [m](int document, const d::PaymentEntry &e) {
        return d::enterDownPayment(*m, document, e);
    };
    return l;
}

PaymentsPanel::PaymentsPanel(tdv::ui::Form &card, TDataModule1 &dm, const QString &section)
    : PaymentsPanel(card, dm, section, Ledger::clientInvoices(dm))
{
}

PaymentsPanel::PaymentsPanel(tdv::ui::Form &card, TDataModule1 &dm, const QString &section, Ledger ledger)
    : QGroupBox(&card), card_(card), dm_(dm), section_(section), ledger_(std::move(ledger))
{
    setTitle(text("tsReglement", "Règlements && Echéances"));
    setObjectName(QStringLiteral("tsReglement"));
    auto *payLayout = new QVBoxLayout(this);
    grid_ = new tdv::ui::kit::RowTable(this, QStringLiteral("dbgReglement"), section,
                                       {{"numReg", "Reg. n°", -1, nullptr, "colNumReg"},
                                        {"date", "Date", -1, nullptr, "colDateReg"},
                                        {"amount", "Montant", -1, "0.00", "colMontant"},
                                        {"settled", "Régler", -1, nullptr, "colRegler"},
                                        {"due", "Date échéance", -1, nullptr, "colEcheance"},
                                        {"mode", "Mode de règlement", -1, nullptr, "colMode"},
                                        {"reference", "Référence", -1, nullptr, "colReference"}});
    grid_->setTickable(true);
    // A settled line's "Régler" stands out.
    grid_->decorate = [](QTableWidgetItem &cell, const tdv::ui::kit::RowTable::Row &row, int column) {
        if (column != 3 || !row.values.value(3).toBool())
            return;
        QFont bold = cell.font();
        bold.setBold(true);
        cell.setFont(bold);
        cell.setBackground(QColor(0, 255, 0));
    };
    grid_->setToolTip(text("dbgReglement.Hint", "Cochez les lignes à traiter ensemble"));
    grid_->horizontalHeader()->setStretchLastSection(true);
    // Room for a split in four and its settlement without scrolling.
    grid_->setMinimumHeight(150);
    grid_->setMaximumHeight(170);
    payLayout->addWidget(grid_);
    // A double-click edits a settlement, which lineOf accepts only for a settled line.
    tdv::ui::connectAction(grid_, &QTableWidget::cellDoubleClicked, this, [this] { editSettlement(); });
    auto *payBar = new QHBoxLayout;
    // The paid and remaining labels sit in their own widget, so takeBalance can move them out of
    // the panel.
    balance_ = new QWidget(this);
    auto *balanceRow = new QHBoxLayout(balance_);
    balanceRow->setContentsMargins(0, 0, 0, 0);
    settled_ = tdv::ui::named(new QLabel(balance_), QStringLiteral("lblRegler"));
    left_ = tdv::ui::named(new QLabel(balance_), QStringLiteral("lblResteAregler"));
    left_->setStyleSheet(QStringLiteral("color: red;"));
    balanceRow->addWidget(settled_);
    balanceRow->addWidget(left_);
    balanceRow->addStretch();
    payBar->addWidget(balance_);
    payBar->addStretch();
    // Two rows of commands: settling and the down payment beside the
    // amounts, the open lines' schedule under them.
    auto *scheduleBar = new QHBoxLayout;
    scheduleBar->addStretch();
    // The card creates each button with result mrNone and places it in the bar given; a click runs
    // the member function passed in.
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

QWidget *PaymentsPanel::takeBalance()
{
    // The widget is taken out of every box layout of the panel but stays its child until the
    // caller places it elsewhere.
    for (QBoxLayout *bar : findChildren<QBoxLayout *>())
        bar->removeWidget(balance_);
    return balance_;
}

QString PaymentsPanel::text(const char *key, const char *french) const
{
    return tdv::i18n::message(section_, QString::fromLatin1(key), QString::fromUtf8(french));
}

bool PaymentsPanel::allowed()
{
    // With no browsing callback, every command is allowed.
    return !browsing || browsing();
}

void PaymentsPanel::showDocument(int documentId, const QString &party)
{
    document_ = documentId;
    party_ = party;
    // The table and labels are cleared first, so a non-positive id leaves an empty panel.
    grid_->setRows({});
    settled_->clear();
    left_->clear();
    if (document_ <= 0)
        return;
    Currency paid;
    QList<tdv::ui::kit::RowTable::Row> rows;
    for (const tdv::data::ClientPaymentRow &r : ledger_.rows(document_)) {
        const QString mode = r.modeLabel.isEmpty() ? r.codeReg : r.modeLabel;
        // Each row is keyed by the line id, holds the raw values, and shows "Oui" or "Non" in the
        // "Régler" column instead of the flag.
        rows.append({r.id,
                     {r.numReg, r.date, QVariant::fromValue(r.amount), r.settled, r.due, mode, r.reference},
                     {QString(), QString(), QString(),
                      r.settled ? text("strstrYes", "Oui") : text("strstrNo", "Non")}});
        if (r.settled)
            paid += r.amount;
    }
    grid_->setRows(rows);
    // Every value readable: a column is never narrower than what it shows.
    for (int c = 0; c < grid_->columnCount(); ++c) {
        const int declared = grid_->columnWidth(c);
        grid_->resizeColumnToContents(c);
        grid_->setColumnWidth(c, std::max(declared, grid_->columnWidth(c)));
    }
    const InvoiceTotals t = ledger_.totals(document_);
    settled_->setText(text("lblRegler", "Régler ?") + QStringLiteral(" ") +
                      dm_.StatusReglement(paid, t.soldeDu));
    // The remainder is soldeDu less the settled amounts: with a soldeDu of 150 and one settled
    // line of 100, it shows 50.00.
    left_->setText(text("lblResteAreglerTitre", "Reste à régler :") + QStringLiteral(" ") +
                   (t.soldeDu - paid).toString(2));
}

void PaymentsPanel::setCurrentRow(int row)
{
    grid_->selectRow(row);
}

int PaymentsPanel::currentLine() const
{
    return grid_->currentKey().toInt();
}

bool PaymentsPanel::outcome(const Refusal &out)
{
    // The current row and the ticks are read before reload, which can refill the table. The row is
    // selected again if it still exists; the ticks are put back only when the command was refused.
    const int row = grid_->currentRow();
    const QVariantList ticked = grid_->tickedKeys();
    if (reload)
        reload();
    if (row >= 0 && row < grid_->rowCount())
        grid_->selectRow(row);
    if (!out.ok()) {
        // A refused command leaves the ticks as the user set them.
        grid_->tickKeys(ticked);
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
    grid_->tick(row, ticked);
}

QList<int> PaymentsPanel::tickedLines() const
{
    QList<int> out;
    for (const QVariant &key : grid_->tickedKeys())
        out << key.toInt();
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
    // The message is shown but the value is still returned, so callers test it for zero or less.
    if (line <= 0)
        noLine();
    return line;
}

QList<int> PaymentsPanel::linesToWork()
{
    if (!allowed())
        return {};
    QList<int> lines = tickedLines();
    // Without ticks, the current line is used, if there is one.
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
    // The line is read again from the ledger, so the settled check uses the stored state rather
    // than the table. A line that is gone or in the wrong state is refused through outcome.
    std::optional<tdv::data::PaymentLineView> p = ledger_.line(line);
    if (!p) {
        outcome(Refusal::refused("Invoices", "strmsgLineGone"));
        return std::nullopt;
    }
    if (p->settled != settled) {
        outcome(Refusal::refused("Invoices", settled ? "strmsgOnlyLinePayed" : "strmsgLinePayed"));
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
    card.SetTypeTiers(ledger_.partyType);
    // The card receives the party's credit notes, for payment by mode "AVR".
    card.setTotalAvoirs(ledger_.creditNotes(party_));
    card.loadAmount(p->amount);
    if ((onPaymentCard ? onPaymentCard(card) : card.Execute()) != tdv::ui::mrOk)
        return;
    outcome(ledger_.settle(line, card.entry()));
}

void PaymentsPanel::cancelSettlement()
{
    if (const QList<int> lines = linesToWork(); !lines.isEmpty())
        outcome(ledger_.cancelSettlements(lines));
}

void PaymentsPanel::editSettlement()
{
    const int line = singleLine();
    const std::optional<tdv::data::PaymentLineView> p = lineOf(line, true);
    if (!p)
        return;
    TfrmFicheReglement card(&card_);
    card.SetTypeTiers(ledger_.partyType);
    // The card is filled from the stored line instead of an amount.
    card.loadLine(*p);
    if ((onPaymentCard ? onPaymentCard(card) : card.Execute()) != tdv::ui::mrOk)
        return;
    outcome(ledger_.editSettlement(line, card.entry()));
}

void PaymentsPanel::deleteUnsettled()
{
    if (const QList<int> lines = linesToWork(); !lines.isEmpty())
        outcome(ledger_.deleteUnsettled(lines));
}

void PaymentsPanel::split()
{
    const int line = singleLine();
    if (line <= 0)
        return;
    // No state check is made here: a settled or missing line is left to the ledger's split to
    // refuse.
    TfrmEcheance split(&card_);
    if ((onSplit ? onSplit(split) : split.Execute()) != tdv::ui::mrOk)
        return;
    outcome(ledger_.split(line, split.byNumber() ? tdv::data::Split::ByNumber : tdv::data::Split::ByAmount,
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
    // The box starts at the current amount; its value passes through a double on the way back to
    // Currency.
    box.edNumeric->setValue(p->amount.toDouble());
    if ((onAmountBox ? onAmountBox(box) : box.Execute()) != tdv::ui::mrOk)
        return;
    outcome(ledger_.correct(line, Currency::fromDouble(box.edNumeric->value())));
}

void PaymentsPanel::regenerate()
{
    if (!allowed() || document_ <= 0)
        return;
    outcome(ledger_.regenerate(document_));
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
    // Unlike linesToWork, merging uses only ticked lines and never falls back on the current row.
    // The ticks are read after the confirmation.
    const QList<int> lines = tickedLines();
    if (lines.isEmpty()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrError", "Erreur"), tdv::data::invoiceText("strmsgLineNotSelected"),
                            tdv::ui::Icon::Error);
        return;
    }
    outcome(ledger_.merge(lines));
}

void PaymentsPanel::setDueDate()
{
    // A settled line is refused before the date is asked.
    const int line = singleLine();
    if (line <= 0)
        return;
    // A line that cannot be read is not refused here; only a settled one is, and then before any
    // date is asked.
    if (const auto p = ledger_.line(line); p && p->settled) {
        outcome(Refusal::refused("Invoices", "strmsgMustDeletePayment"));
        return;
    }
    const std::optional<QDate> due = dueDatePicker ? dueDatePicker() : askDueDate();
    if (!due)
        return;
    outcome(ledger_.setDueDate(line, *due));
}

std::optional<QDate> PaymentsPanel::askDueDate()
{
    QDialog dialog(&card_);
    dialog.setWindowTitle(text("strstrSelectEcheance", "Sélectionner une échéance"));
    auto *calendar = new QCalendarWidget(&dialog);
    // The calendar proposes tomorrow. The calendar and buttons are children of the dialog and go
    // with it.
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
    // Here too there is no settled check: the ledger's clearDueDate decides.
    outcome(ledger_.clearDueDate(line));
}

void PaymentsPanel::enterDownPayment()
{
    if (!allowed() || document_ <= 0)
        return;
    TfmAcompte down(&card_);
    down.SetTypePiece(ledger_.pieceType);
    // The dialog's upper limit is the document's netAPayer, read from the ledger when the command
    // runs.
    down.SetMontantPiece(ledger_.totals(document_).netAPayer);
    if ((onDownPayment ? onDownPayment(down) : down.Execute()) != tdv::ui::mrOk)
        return;
    outcome(ledger_.downPayment(document_, down.entry()));
}

void PaymentsPanel::cancelDownPayment()
{
    if (!allowed() || document_ <= 0)
        return;
    outcome(ledger_.cancelDownPayment(document_));
}
