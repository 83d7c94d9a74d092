#include "shell/kit/DocumentList.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tdv::ui;

namespace {

int decimals()
{
    return DecimalCurrency > 0 ? DecimalCurrency : 2;
}

} // namespace

DocumentListFrame::DocumentListFrame(QWidget *owner, const QString &systemName, const QString &caption,
                                     const QList<DocumentListColumn> &columns)
    : Form(owner, systemName), caption_(tdv::i18n::message(systemName, QStringLiteral("Caption"), caption)),
      columns_(columns)
{
    setWindowTitle(caption_);
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    tlbShowFilter = named(new QToolButton(this), QStringLiteral("tlbShowFilter"));
    tlbShowFilter->setText(QStringLiteral("recherche filtrée"));
    tlbShowFilter->setCheckable(true);
    top->addWidget(tlbShowFilter);
    commands_ = new QVBoxLayout;
    top->addLayout(commands_);
    top->addStretch();
    layout->addLayout(top);

    auto *middle = new QHBoxLayout;
    filterPanel = named(new QWidget(this), QStringLiteral("pnlFiltre"));
    auto *f = new QGridLayout(filterPanel);
    rbAllClients = named(new QRadioButton(QStringLiteral("toutes les pièces"), filterPanel),
                         QStringLiteral("rbAllClients"));
    rbClient = named(new QRadioButton(QStringLiteral("du client"), filterPanel), QStringLiteral("rbClient"));
    rbAllClients->setChecked(true);
    edClient = named(new QLineEdit(filterPanel), QStringLiteral("edClient"));
    edClient->setEnabled(false);
    connect(rbClient, &QRadioButton::toggled, edClient, &QLineEdit::setEnabled);
    cbState = named(new QComboBox(filterPanel), QStringLiteral("cbState"));
    cbState->addItems({text("strstrBoth", "les deux"), text("strstrValidated", "validée"),
                       text("strstrNotValidated", "non validée")});
    chkPeriod =
        named(new QCheckBox(QStringLiteral("de la période :"), filterPanel), QStringLiteral("chkPeriod"));
    edFrom = named(new QDateEdit(filterPanel), QStringLiteral("edFrom"));
    edTo = named(new QDateEdit(filterPanel), QStringLiteral("edTo"));
    for (QDateEdit *d : {edFrom, edTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setDate(QDate::currentDate());
        d->setEnabled(false);
        connect(chkPeriod, &QCheckBox::toggled, d, &QDateEdit::setEnabled);
    }
    connect(chkPeriod, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            edFrom->setDate(periodStart.isValid() ? periodStart : QDate(QDate::currentDate().year(), 1, 1));
            edTo->setDate(QDate::currentDate());
        }
    });
    auto *cmdFiltre =
        named(new QPushButton(QStringLiteral("&Executer"), filterPanel), QStringLiteral("cmdFiltre"));
    connect(cmdFiltre, &QPushButton::clicked, this, [this] { guarded([this] { applyFilter(); }); });
    int r = 0;
    f->addWidget(rbAllClients, r++, 0, 1, 2);
    f->addWidget(rbClient, r, 0);
    f->addWidget(edClient, r++, 1);
    f->addWidget(named(new QLabel(text("strstrState", "Etat :"), filterPanel), QStringLiteral("lblState")), r,
                 0);
    f->addWidget(cbState, r++, 1);
    f->addWidget(chkPeriod, r++, 0, 1, 2);
    f->addWidget(edFrom, r, 0);
    f->addWidget(edTo, r++, 1);
    f->addWidget(cmdFiltre, r++, 0, 1, 2);
    f->setRowStretch(r, 1);
    filterPanel->setVisible(false);
    connect(tlbShowFilter, &QToolButton::toggled, filterPanel, &QWidget::setVisible);
    middle->addWidget(filterPanel);

    grid = named(new QTableWidget(this), QStringLiteral("grdListe"));
    QList<tdv::ui::kit::Column> cols;
    for (const DocumentListColumn &c : columns_)
        cols << tdv::ui::kit::Column(c.field, c.title, c.width);
    tdv::ui::kit::setColumns(grid, objectName(), cols);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSortIndicatorShown(true);
    grid->horizontalHeader()->setSectionsClickable(true);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        guarded([this, column] { sortBy(column, column == sortColumn_ ? !ascending_ : true); });
    });
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { currentChanged(); });
    middle->addWidget(grid, 1);
    layout->addLayout(middle, 1);

    auto *footer = new QHBoxLayout;
    for (int i = 0; i < columns_.size(); ++i) {
        if (!columns_[i].total) {
            footers_ << nullptr;
            continue;
        }
        auto *l = named(new QLabel(this), QStringLiteral("lblTotal%1").arg(i));
        footers_ << l;
        footer->addWidget(l);
        footer->addSpacing(16);
    }
    footer->addStretch();
    layout->addLayout(footer);
    legend_ = new QHBoxLayout;
    legend_->addStretch();
    layout->addLayout(legend_);
}

QString DocumentListFrame::text(const char *key, const char *french) const
{
    return tdv::i18n::message(objectName(), QString::fromLatin1(key), QString::fromUtf8(french));
}

QPushButton *DocumentListFrame::addCommand(const QString &name, const QString &caption,
                                           std::function<void()> run)
{
    auto *b = named(new QPushButton(caption, this), name);
    connect(b, &QPushButton::clicked, this, [run] { guarded(run); });
    // Rows of a few buttons each keep the window narrow.
    constexpr int kPerRow = 8;
    auto *row = commands_->count()
                    ? static_cast<QHBoxLayout *>(commands_->itemAt(commands_->count() - 1)->layout())
                    : nullptr;
    if (!row || row->count() >= kPerRow) {
        row = new QHBoxLayout;
        commands_->addLayout(row);
    }
    row->addWidget(b);
    return b;
}

void DocumentListFrame::addLegend(const QColor &colour, const QString &name, const QString &caption)
{
    auto *square = new QLabel(this);
    square->setFixedSize(12, 12);
    square->setStyleSheet(QStringLiteral("background:%1; border:1px solid gray;").arg(colour.name()));
    legend_->insertWidget(legend_->count() - 1, square);
    legend_->insertWidget(legend_->count() - 1, named(new QLabel(caption, this), name));
    legend_->insertSpacing(legend_->count() - 1, 12);
}

void DocumentListFrame::setFilterControls(const DocumentListFilter &f)
{
    (f.client.isEmpty() ? rbAllClients : rbClient)->setChecked(true);
    edClient->setText(f.client);
    cbState->setCurrentIndex(int(f.state));
    chkPeriod->setChecked(f.from.isValid() || f.to.isValid());
    if (f.from.isValid())
        edFrom->setDate(f.from);
    if (f.to.isValid())
        edTo->setDate(f.to);
}

bool DocumentListFrame::applyFilter()
{
    DocumentListFilter f;
    if (rbClient->isChecked())
        f.client = edClient->text().trimmed();
    f.state = DocumentListFilter::State(cbState->currentIndex());
    if (chkPeriod->isChecked()) {
        f.from = edFrom->date();
        f.to = edTo->date();
    }
    if (checkFilter) {
        const QString refusal = checkFilter(f);
        if (!refusal.isEmpty()) {
            warningBeep();
            messageBox(text("strstrErreur", "Erreur"), refusal, Icon::Error, Buttons::Ok, this);
            return false;
        }
    }
    filter_ = f;
    const bool active = !f.client.isEmpty() || f.state != DocumentListFilter::Both || f.from.isValid();
    tlbShowFilter->setIcon(active ? style()->standardIcon(QStyle::SP_FileDialogContentsView) : QIcon());
    refresh();
    if (rows_.isEmpty())
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgNoRecord", "Aucun enregistrement ne répond à ces critères"), Icon::Information,
                   Buttons::Ok, this);
    else
        grid->setCurrentCell(0, 0);
    return true;
}

void DocumentListFrame::clearFilter()
{
    filter_ = {};
    setFilterControls(filter_);
    tlbShowFilter->setIcon(QIcon());
    refresh();
}

void DocumentListFrame::sortBy(int column, bool ascending)
{
    if (column < 0 || column >= columns_.size())
        return;
    sortColumn_ = column;
    ascending_ = ascending;
    grid->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    refresh();
}

void DocumentListFrame::refresh()
{
    const int current = currentId();
    const QList<int> ticked = tickedIds();
    rows_ = loadRows ? loadRows(filter_, sortColumn_, ascending_) : QList<DocumentListRow>();
    fill();
    for (int id : ticked)
        tick(id, true);
    setCurrentId(current);
    if (currentId() == 0 && !rows_.isEmpty())
        grid->setCurrentCell(0, 0);
    updateCaption();
}

void DocumentListFrame::fill()
{
    const QSignalBlocker block(grid);
    grid->clearContents();
    grid->setRowCount(int(rows_.size()));
    QList<tdv::db::Currency> totals(columns_.size());
    const QString yes = text("strstrYes", "Oui"), no = text("strstrNo", "Non");
    for (int r = 0; r < rows_.size(); ++r) {
        const DocumentListRow &row = rows_[r];
        for (int c = 0; c < columns_.size(); ++c) {
            const QVariant v = row.values.value(c);
            QString shown;
            Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
            switch (columns_[c].kind) {
            case DocumentListColumn::Text:
                shown = v.toString();
                break;
            case DocumentListColumn::Integer:
                shown = v.toString();
                align = Qt::AlignRight | Qt::AlignVCenter;
                break;
            case DocumentListColumn::Date:
                shown = v.toDate().isValid() ? v.toDate().toString(QStringLiteral("dd/MM/yyyy")) : QString();
                break;
            case DocumentListColumn::Money: {
                const auto amount = tdv::db::Currency::fromDouble(v.toDouble());
                shown = amount.toString(decimals());
                align = Qt::AlignRight | Qt::AlignVCenter;
                if (columns_[c].total)
                    totals[c] = totals[c] + amount;
                break;
            }
            case DocumentListColumn::YesNo:
                shown = v.toBool() ? yes : no;
                align = Qt::AlignCenter;
                break;
            }
            auto *item = new QTableWidgetItem(shown);
            item->setTextAlignment(align);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            if (c == 0) {
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(Qt::Unchecked);
                item->setData(Qt::UserRole, row.id);
            }
            if (row.background.isValid())
                item->setBackground(row.background);
            if (row.foreground.isValid())
                item->setForeground(row.foreground);
            grid->setItem(r, c, item);
        }
    }
    for (int c = 0; c < columns_.size(); ++c)
        if (footers_.value(c))
            footers_[c]->setText(columns_[c].title + QStringLiteral(" : ") + totals[c].toString(decimals()));
}

int DocumentListFrame::rowCount() const
{
    return int(rows_.size());
}

int DocumentListFrame::currentId() const
{
    const int r = grid->currentRow();
    return r >= 0 && r < rows_.size() ? rows_[r].id : 0;
}

void DocumentListFrame::setCurrentId(int id)
{
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r].id == id) {
            grid->setCurrentCell(r, 0);
            return;
        }
}

QList<int> DocumentListFrame::tickedIds() const
{
    QList<int> out;
    for (int r = 0; r < grid->rowCount() && r < rows_.size(); ++r)
        if (const QTableWidgetItem *item = grid->item(r, 0); item && item->checkState() == Qt::Checked)
            out << rows_[r].id;
    return out;
}

void DocumentListFrame::tick(int id, bool on)
{
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r].id == id)
            if (QTableWidgetItem *item = grid->item(r, 0))
                item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QString DocumentListFrame::footerText(int column) const
{
    const QLabel *l = footers_.value(column);
    return l ? l->text() : QString();
}

void DocumentListFrame::currentChanged()
{
    updateCaption();
}

void DocumentListFrame::updateCaption()
{
    setWindowTitle(
        QStringLiteral("%1 - (%2/%3)").arg(caption_).arg(grid->currentRow() + 1).arg(rows_.size()));
}
