/*
 * Builds the other-taxes page: a four-column RowTable of tax rows, a bar holding the two command
 * buttons, and a bold total label. The buttons call the card's onAdd and onRemove hooks. showRows
 * is the only way data gets in: it fills the grid from the rows it is given and sums their amounts
 * into the label, or blanks both when it is given nothing.
 */
#include "sales/TaxesPanel.h"

#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/kit/RowTable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

TaxesPanel::TaxesPanel(tdv::ui::Form &card, const QString &section, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tsAutreTaxe"));
    auto *layout = new QVBoxLayout(this);
    grid_ = new tdv::ui::kit::RowTable(this, QStringLiteral("dbgTaxe"), section,
                                       {{"id", "ID", -1, nullptr, "colTaxeId"},
                                        {"label", "Libellé de la taxe", -1, nullptr, "colTaxeLibelle"},
                                        {"rate", "Taux/Montant", -1, "0.00", "colTaxeTaux"},
                                        {"amount", "Montant", -1, "0.00", "colTaxeMontant"}});
    // Column 1, the tax label, takes the spare width, while the other columns keep their own
    // widths.
    grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    layout->addWidget(grid_, 1);
    auto *bar = new QHBoxLayout;
    // Each button holds a pointer to the hook member, not the hook's value, so the hook is read at
    // click time. onAdd and onRemove can therefore be set after construction, and a click while
    // the hook is empty does nothing.
    const auto button = [&](const char *name, const char *text, std::function<void()> TaxesPanel::*run) {
        QPushButton *b =
            card.addButton(QString::fromLatin1(name), QString::fromUtf8(text), tdv::ui::mrNone, bar);
        tdv::ui::connectAction(b, &QPushButton::clicked, this, [this, run] {
            if (this->*run)
                (this->*run)();
        });
    };
    button("cmnAddTax", "Insérer une taxe", &TaxesPanel::onAdd);
    button("cmnCancelTax", "Annuler insertion", &TaxesPanel::onRemove);
    bar->addStretch();
    total_ = tdv::ui::named(new QLabel(this), QStringLiteral("lblTotalTaxe"));
    total_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bar->addWidget(total_);
    layout->addLayout(bar);
}

void TaxesPanel::showRows(const std::optional<QList<tdv::data::InvoiceTaxRow>> &rows)
{
    QList<tdv::ui::kit::RowTable::Row> shown;
    tdv::db::Currency sum;
    for (const tdv::data::InvoiceTaxRow &t : rows.value_or(QList<tdv::data::InvoiceTaxRow>())) {
        // A rate in percent, or the fixed amount.
        const QString rate =
            QLocale::c().toString(t.rate, 'f', 2) + (t.byRate ? QStringLiteral(" %") : QString());
        // Each row is keyed by the tax id. The formatted rate text goes in the third list at the
        // rate column's position, in the C locale whatever the user's: a rate of 5.5 by rate gives
        // "5.50 %", and a fixed 12 gives "12.00".
        shown.append({t.id, {t.id, t.label, t.rate, QVariant::fromValue(t.amount)}, {{}, {}, rate}});
        sum += t.amount;
    }
    grid_->setRows(shown);
    // An absent list blanks the total, while a present but empty list still shows the sum of no
    // rows. This keeps "no stored document" apart from "no taxes".
    total_->setText(rows ? sum.toString(2) : QString());
}
