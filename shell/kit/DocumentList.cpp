/*
 * Builds a generic document list window: command buttons in rows, a grid filled from rows that the
 * loadRows callback supplies, a filter panel that docks beside the grid or floats over it, a
 * navigator footer with per-column totals, and a colour legend. The filter in use lives in filter_
 * and changes only through applyFilter, which reads the panel controls, or clearFilter, which goes
 * back to the defaults. These, sorting and the refresh button all lead to refresh, which reloads
 * rows_ under the current filter and sort, rebuilds the grid in fill, and restores the current and
 * ticked rows by their ids. The callbacks loadRows, checkFilter and searchByNumber are skipped
 * while empty, and pickParty is skipped likewise; a row id of 0 stands for no current row.
 */
#include "shell/kit/DocumentList.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/TfmTransfert.h"
#include "shell/kit/Pickers.h"
#include "shell/kit/SidePanel.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace tdv::ui;

namespace {

int decimals()
{
    // A DecimalCurrency of 0 or below falls back to two decimals, so an amount of 12.5 then shows
    // as 12.50.
    return DecimalCurrency > 0 ? DecimalCurrency : 2;
}

} // namespace

DocumentListFrame::DocumentListFrame(QWidget *owner, const QString &systemName, const QString &caption,
                                     const QList<DocumentListColumn> &columns,
                                     const DocumentFilterFields &fields)
    : Form(owner, systemName), caption_(tdv::i18n::message(systemName, QStringLiteral("Caption"), caption)),
      columns_(columns), fields_(fields)
{
    setWindowTitle(caption_);
    // The default of each of the list's own choice groups is kept, so that filterActive can tell a
    // changed choice from the starting one.
    for (const DocumentFilterChoice &c : fields_.choices)
        defaultChoices_ << c.defaultIndex;
    // Starting from the defaults keeps filterActive false until the user applies something else.
    filter_.choices = defaultChoices_;
    auto *layout = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    tlbShowFilter = named(new QToolButton(this), QStringLiteral("tlbShowFilter"));
    tlbShowFilter->setText(text("strstrRechercheFiltree", "recherche filtrée"));
    tlbShowFilter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(tlbShowFilter, &QToolButton::clicked, this, [this] { guarded([this] { filterButtonClick(); }); });
    top->addWidget(tlbShowFilter, 0, Qt::AlignTop);
    commands_ = new QVBoxLayout;
    top->addLayout(commands_);
    top->addStretch();
    layout->addLayout(top);

    // The grid and the filter panel share one area: the panel docks beside
    // the grid or floats over it.
    auto *area = new QWidget(this);
    area->setMinimumSize(240, 160);
    grid = named(new QTableWidget(area), QStringLiteral("grdListe"));
    QList<tdv::ui::kit::Column> cols;
    for (const DocumentListColumn &c : columns_)
        cols << tdv::ui::kit::Column(c.field, c.title, c.width);
    tdv::ui::kit::setColumns(grid, objectName(), cols);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    // The user's grid font size (none: the font stays as it is).
    if (GridFontSize > 0) {
        QFont font = grid->font();
        font.setPointSize(GridFontSize);
        grid->setFont(font);
        grid->horizontalHeader()->setFont(font);
    }
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSortIndicatorShown(true);
    grid->horizontalHeader()->setSectionsClickable(true);
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Clicking the column already sorted on flips the direction; clicking another column
        // always sorts it ascending.
        guarded([this, column] { sortBy(column, column == sortColumn_ ? !ascending_ : true); });
    });
    // Keeps the window title's "current/total" count in step with the selected row.
    connect(grid, &QTableWidget::currentCellChanged, this, [this] { currentChanged(); });
    filterPanel = new SidePanel(area, grid, fields_.title, QStringLiteral("pnlFiltre"));
    // When the fields keep their default title, the shared "Recherche" text is shown; otherwise
    // the list's own title is looked up for this window.
    filterPanel->caption->setText(
        fields_.title == DocumentFilterFields().title
            ? text("strstrRecherche", "Recherche")
            : tdv::i18n::message(objectName(), QStringLiteral("strstrRecherche"), fields_.title));
    filterPanel->snapDistance = fields_.snapDistance;
    filterPanel->caption->setToolTip(text("strstrDragHint", "cliquez sur le panneau puis glissez"));
    filterPanel->closeButton->setToolTip(text("strstrClosePanel", "fermer le panneau"));
    auto *panelLayout = new QVBoxLayout(filterPanel->body());
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(buildFilterPanel(fields_));
    panelLayout->addStretch();
    // The default party picker uses the picker named in the fields; it can be replaced, and the
    // button's handler skips it when it is empty.
    pickParty = [this] { return pickCode(fields_.partyPicker); };
    layout->addWidget(area, 1);
    showFilterState();

    auto *footer = new QHBoxLayout;
    // The navigator: first, prior, next, last, refresh.
    struct Nav {
        const char *name;
        QStyle::StandardPixmap icon;
        const char *glyph;
        const char *french, *english;
    };
    const Nav nav[] = {
        {"nbFirst", QStyle::SP_MediaSkipBackward, "", "Premier enregistrement", "First record"},
        {"nbPrior", QStyle::SP_CustomBase, "\u25C0", "Enregistrement précédent", "Prior record"},
        {"nbNext", QStyle::SP_CustomBase, "\u25B6", "Enregistrement suivant", "Next record"},
        {"nbLast", QStyle::SP_MediaSkipForward, "", "Dernier enregistrement", "Last record"},
        {"nbRefresh", QStyle::SP_CustomBase, "\u21BB", "Rafraîchir les données", "Refresh data"}};
    // The loop index is also the step that navigate receives: 0 to 3 move through the rows and 4
    // falls to its default case, the refresh.
    for (int i = 0; i < 5; ++i) {
        auto *b = named(new QToolButton(this), QString::fromLatin1(nav[i].name));
        if (nav[i].icon != QStyle::SP_CustomBase)
            b->setIcon(style()->standardIcon(nav[i].icon, nullptr, b));
        else
            b->setText(QString::fromUtf8(nav[i].glyph));
        b->setToolTip(
            tdv::i18n::byLanguage(QString::fromUtf8(nav[i].french), QString::fromUtf8(nav[i].english)));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, i] { guarded([this, i] { navigate(i); }); });
        footer->addWidget(b);
    }
    footer->addSpacing(16);
    // footers_ keeps one entry per column, nullptr where the column has no total, so fill and
    // footerText can index it by column number.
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

bool DocumentListFrame::confirmOneDocument(const QString &caption, const QString &body, void (*beep)())
{
    // The dialog's result must be exactly 1 for the document to count as confirmed; any other
    // result, such as a cancel, gives false.
    TfmTransfert dialog(this);
    dialog.setWindowTitle(caption);
    // Carriage returns in the body are turned into line feeds so that the label breaks its lines.
    dialog.Label1->setText(QString(body).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    dialog.lblTitle->setText(text("strmsgConfirmParts", "Confirmez-vous le traitement de  1  pièce(s) ?"));
    beep();
    return dialog.Execute() == 1;
}

QString DocumentListFrame::text(const char *key, const char *french) const
{
    // The list's own text first, then the one every document list shares.
    const QString k = QString::fromLatin1(key);
    // Looked up first under this window's own name, then under the name shared by every document
    // list, and last the French text given here is used.
    return tdv::i18n::message(
        objectName(), k, tdv::i18n::message(QStringLiteral("DocumentList"), k, QString::fromUtf8(french)));
}

QPushButton *DocumentListFrame::addCommand(const QString &name, const QString &caption,
                                           std::function<void()> run)
{
    auto *b = named(new QPushButton(caption, this), name);
    // The button's action runs through guarded, as every other handler in this window does.
    connect(b, &QPushButton::clicked, this, [run] { guarded(run); });
    // Rows of a few buttons each keep the window narrow.
    constexpr int kPerRow = 9;
    // The last item of commands_ is always a row layout made below, so casting it to QHBoxLayout
    // holds while only this method adds to commands_.
    auto *row = commands_->count()
                    ? static_cast<QHBoxLayout *>(commands_->itemAt(commands_->count() - 1)->layout())
                    : nullptr;
    // Each row ends with a stretch, so a short last row keeps its buttons'
    // own widths.
    if (!row || row->count() > kPerRow) {
        row = new QHBoxLayout;
        row->addStretch();
        commands_->addLayout(row);
    }
    // Inserting before the last item keeps the stretch at the row's end.
    row->insertWidget(row->count() - 1, b);
    return b;
}

void DocumentListFrame::addLegend(const QColor &colour, const QString &name, const QString &caption)
{
    auto *square = new QLabel(this);
    square->setFixedSize(12, 12);
    square->setStyleSheet(QStringLiteral("background:%1; border:1px solid gray;").arg(colour.name()));
    // Square, caption and a 12-pixel gap are each inserted before the trailing stretch, so the
    // legend reads left to right in the order the entries were added.
    legend_->insertWidget(legend_->count() - 1, square);
    legend_->insertWidget(legend_->count() - 1, named(new QLabel(caption, this), name));
    legend_->insertSpacing(legend_->count() - 1, 12);
}

bool DocumentListFilter::active(const QList<int> &defaultChoices) const
{
    // An empty choices list counts as the defaults, so a filter made without choice groups is
    // active only through its client, state or dates.
    return !client.isEmpty() || state != Both || from.isValid() || to.isValid() ||
           (!choices.isEmpty() && choices != defaultChoices);
}

QWidget *DocumentListFrame::buildFilterPanel(const DocumentFilterFields &fields)
{
    auto *panel = new QWidget;
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(4, 0, 4, 4);
    const auto radio = [panel](const QString &caption, const char *name) {
        return named(new QRadioButton(caption, panel), QString::fromLatin1(name));
    };

    // Selection: every document, one party, or a search by number.
    auto *selection =
        named(new QGroupBox(text("strstrSelection", "Sélection"), panel), QStringLiteral("grpSelection"));
    auto *sel = new QGridLayout(selection);
    rbAllClients = radio(fields.allDocuments, "rbAllClients");
    rbClient = radio(fields.oneParty, "rbClient");
    rbAllClients->setChecked(true);
    edClient = named(new QLineEdit(selection), QStringLiteral("edClient"));
    edClient->setMaxLength(25);
    btnClient = named(new QToolButton(selection), QStringLiteral("btnClient"));
    btnClient->setText(QStringLiteral("…"));
    // The party code field and its picker button are enabled only while "one party" is checked,
    // since they follow that radio's toggled signal.
    for (QWidget *w : {static_cast<QWidget *>(edClient), static_cast<QWidget *>(btnClient)}) {
        w->setEnabled(false);
        connect(rbClient, &QRadioButton::toggled, w, &QWidget::setEnabled);
    }
    connect(btnClient, &QToolButton::clicked, this, [this] {
        guarded([this] {
            if (!pickParty)
                return;
            // An empty optional, such as a picker closed without a choice, leaves the code already
            // typed.
            if (const std::optional<QString> code = pickParty())
                edClient->setText(*code);
        });
    });
    sel->addWidget(rbAllClients, 0, 0, 1, 3);
    sel->addWidget(rbClient, 1, 0);
    sel->addWidget(edClient, 1, 1);
    sel->addWidget(btnClient, 1, 2);
    if (!fields.byNumber.isEmpty()) {
        rbNumber = radio(fields.byNumber, "rbNumber");
        sel->addWidget(rbNumber, 2, 0, 1, 3);
        // A search, not a filter: the choice goes back to every document.
        connect(rbNumber, &QRadioButton::clicked, this, [this] {
            rbAllClients->setChecked(true);
            guarded([this] {
                if (searchByNumber)
                    searchByNumber();
            });
        });
    }
    sel->setColumnStretch(1, 1);
    v->addWidget(selection);

    // State.
    if (!fields.states.isEmpty()) {
        auto *state = named(new QGroupBox(text("strstrEtat", "Etat"), panel), QStringLiteral("grpEtat"));
        auto *st = new QVBoxLayout(state);
        // The states list gives the captions in the order any, validated, not validated; an entry
        // the list lacks yields an empty caption.
        rbValider = radio(fields.states.value(1), "rbValider");
        rbNonValider = radio(fields.states.value(2), "rbNonValider");
        rbAny = radio(fields.states.value(0), "rbAny");
        rbAny->setChecked(true);
        for (QRadioButton *b : {rbValider, rbNonValider, rbAny})
            st->addWidget(b);
        v->addWidget(state);
    }

    // The list's own groups.
    for (const DocumentFilterChoice &c : fields.choices) {
        auto *box =
            named(new QGroupBox(
                      tdv::i18n::message(objectName(), c.name + QStringLiteral(".Caption"), c.title), panel),
                  c.name);
        auto *bl = new QVBoxLayout(box);
        auto *group = new QButtonGroup(box);
        // Each button's id in the group is its option index, so checkedId gives the chosen
        // option's index, and -1 when none is checked.
        for (int i = 0; i < c.options.size(); ++i) {
            auto *b = named(new QRadioButton(c.options[i], box), c.name + QString::number(i));
            group->addButton(b, i);
            bl->addWidget(b);
        }
        // A default index outside the options leaves the group with nothing checked.
        if (QAbstractButton *b = group->button(c.defaultIndex))
            b->setChecked(true);
        choiceGroups << group;
        v->addWidget(box);
    }

    // Period.
    if (fields.period) {
        auto *period =
            named(new QGroupBox(text("strstrPeriode", "Période"), panel), QStringLiteral("grpPeriode"));
        auto *pg = new QGridLayout(period);
        rbAllDates = radio(text("strstrAllDates", "toutes les dates"), "rbAllDates");
        rbPeriod = radio(text("strstrPeriod", "de la période :"), "rbPeriod");
        rbAllDates->setChecked(true);
        edFrom = named(new QDateEdit(period), QStringLiteral("edFrom"));
        edTo = named(new QDateEdit(period), QStringLiteral("edTo"));
        for (QDateEdit *d : {edFrom, edTo}) {
            d->setCalendarPopup(true);
            d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
            d->setDate(QDate::currentDate());
            d->setEnabled(false);
            connect(rbPeriod, &QRadioButton::toggled, d, &QDateEdit::setEnabled);
        }
        // Choosing the period proposes the fiscal year up to today.
        connect(rbPeriod, &QRadioButton::clicked, this, [this] {
            // With no periodStart set, the proposal starts on January 1 of the current year; the
            // end is always today.
            edFrom->setDate(periodStart.isValid() ? periodStart : QDate(QDate::currentDate().year(), 1, 1));
            edTo->setDate(QDate::currentDate());
        });
        pg->addWidget(rbAllDates, 0, 0, 1, 2);
        pg->addWidget(rbPeriod, 1, 0, 1, 2);
        pg->addWidget(named(new QLabel(text("strstrDu", "Du"), period), QStringLiteral("lblDu")), 2, 0);
        pg->addWidget(edFrom, 2, 1);
        pg->addWidget(named(new QLabel(text("strstrAu", "Au"), period), QStringLiteral("lblAu")), 3, 0);
        pg->addWidget(edTo, 3, 1);
        pg->setColumnStretch(1, 1);
        v->addWidget(period);
    }

    cmdFiltre =
        named(new QPushButton(text("strstrExecuter", "&Exécuter"), panel), QStringLiteral("cmdFiltre"));
    connect(cmdFiltre, &QPushButton::clicked, this, [this] { guarded([this] { applyFilter(); }); });
    v->addWidget(cmdFiltre);
    return panel;
}

DocumentListFilter DocumentListFrame::filterFromControls() const
{
    DocumentListFilter f;
    // The code is trimmed, so a code typed with surrounding spaces filters the same as without
    // them.
    if (rbClient->isChecked()) {
        f.oneParty = true;
        f.client = edClient->text().trimmed();
    }
    // rbValider and rbNonValider exist only when the fields list states; without them the state
    // stays at the filter's default.
    if (rbValider && rbValider->isChecked())
        f.state = DocumentListFilter::Validated;
    else if (rbNonValider && rbNonValider->isChecked())
        f.state = DocumentListFilter::NotValidated;
    if (rbPeriod && rbPeriod->isChecked()) {
        f.from = edFrom->date();
        f.to = edTo->date();
    }
    // One entry per choice group, in the order the groups were built, matching the order of
    // defaultChoices_.
    for (const QButtonGroup *g : choiceGroups)
        f.choices << g->checkedId();
    return f;
}

void DocumentListFrame::setFilterControls(const DocumentListFilter &f)
{
    (f.client.isEmpty() ? rbAllClients : rbClient)->setChecked(true);
    edClient->setText(f.client);
    if (rbAny) {
        QRadioButton *state[] = {rbAny, rbValider, rbNonValider};
        // The state's integer value indexes this array, so the state values must stay in the order
        // any, validated, not validated.
        state[int(f.state)]->setChecked(true);
    }
    if (rbPeriod) {
        (f.from.isValid() || f.to.isValid() ? rbPeriod : rbAllDates)->setChecked(true);
        if (f.from.isValid())
            edFrom->setDate(f.from);
        if (f.to.isValid())
            edTo->setDate(f.to);
    }
    for (int i = 0; i < choiceGroups.size(); ++i)
        if (QAbstractButton *b = choiceGroups[i]->button(f.choices.value(i, defaultChoices_.value(i))))
            b->setChecked(true);
}

bool DocumentListFrame::filterActive() const
{
    return filter_.active(defaultChoices_);
}

bool DocumentListFrame::applyFilter()
{
    const DocumentListFilter f = filterFromControls();
    // A non-empty string from checkFilter refuses the filter: the user sees it, filter_ stays as
    // it was and false is returned.
    if (checkFilter) {
        const QString refusal = checkFilter(f);
        if (!refusal.isEmpty()) {
            warningBeep();
            messageBox(text("strstrErreur", "Erreur"), refusal, Icon::Error, Buttons::Ok, this);
            return false;
        }
    }
    filter_ = f;
    showFilterState();
    refresh();
    // An empty result still counts as applied: the filter stays in force and the button turns into
    // the clear-filter button.
    if (rows_.isEmpty()) {
        warningBeep();
        messageBox(text("strstrInformation", "Information"),
                   text("strmsgNoRecord", "Aucun enregistrement ne répond à ces critères"), Icon::Information,
                   Buttons::Ok, this);
    } else {
        grid->setCurrentCell(0, 0);
    }
    return true;
}

void DocumentListFrame::clearFilter()
{
    filter_ = {};
    filter_.choices = defaultChoices_;
    showFilterState();
    refresh();
}

void DocumentListFrame::filterButtonClick()
{
    // While a filter is in force the button clears it instead of showing or hiding the panel.
    if (filterActive())
        return clearFilter();
    if (filterPanel->isHidden())
        filterPanel->open();
    else
        filterPanel->hidePanel();
}

void DocumentListFrame::showFilterState()
{
    // The button tells whether the list is filtered.
    const bool on = filterActive();
    tlbShowFilter->setIcon(
        style()->standardIcon(on ? QStyle::SP_DialogResetButton : QStyle::SP_FileDialogContentsView));
    tlbShowFilter->setToolTip(on ? text("strstrFilterOff", "désactive le filtre")
                                 : text("strstrFilterPanel", "affiche le panneau de recherche"));
}

void DocumentListFrame::navigate(int step)
{
    // last is -1 when there are no rows, which keeps the first and last steps from selecting
    // anything.
    const int last = int(rows_.size()) - 1;
    const int row = grid->currentRow();
    switch (step) {
    case 0:
        if (last >= 0)
            grid->setCurrentCell(0, 0);
        break;
    case 1:
        if (row > 0)
            grid->setCurrentCell(row - 1, 0);
        break;
    case 2:
        // With no current row currentRow is -1, so "next" then selects row 0.
        if (row < last)
            grid->setCurrentCell(row + 1, 0);
        break;
    case 3:
        if (last >= 0)
            grid->setCurrentCell(last, 0);
        break;
    default:
        refresh();
    }
}

void DocumentListFrame::sortBy(int column, bool ascending)
{
    // An out-of-range column is ignored and leaves the sort as it was.
    if (column < 0 || column >= columns_.size())
        return;
    sortColumn_ = column;
    ascending_ = ascending;
    grid->horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    refresh();
}

void DocumentListFrame::refresh()
{
    // The current and ticked rows are remembered by id before rows_ is replaced, because the same
    // document may sit on another row after reloading.
    const int current = currentId();
    const QList<int> ticked = tickedIds();
    rows_ = loadRows ? loadRows(filter_, sortColumn_, ascending_) : QList<DocumentListRow>();
    fill();
    for (int id : ticked)
        tick(id, true);
    setCurrentId(current);
    // When the former current document is gone, the first row is selected so that a non-empty list
    // always has a current row.
    if (currentId() == 0 && !rows_.isEmpty())
        grid->setCurrentCell(0, 0);
    updateCaption();
}

void DocumentListFrame::fill()
{
    // Blocking the grid's signals keeps currentCellChanged from updating the caption against
    // half-built rows; refresh updates it at the end.
    const QSignalBlocker block(grid);
    grid->clearContents();
    grid->setRowCount(int(rows_.size()));
    QList<tdv::db::Currency> totals(columns_.size());
    const QString yes = text("strstrYes", "Oui"), no = text("strstrNo", "Non");
    for (int r = 0; r < rows_.size(); ++r) {
        const DocumentListRow &row = rows_[r];
        for (int c = 0; c < columns_.size(); ++c) {
            // A row with fewer values than columns shows the missing cells as empty.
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
                // Only money columns flagged as totalled add to their total; other columns keep a
                // zero total and have no footer label.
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
            // The first cell of each row carries the tick box and the row's id under Qt::UserRole.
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
            footers_[c]->setText(grid->horizontalHeaderItem(c)->text() + QStringLiteral(" : ") +
                                 totals[c].toString(decimals()));
}

int DocumentListFrame::rowCount() const
{
    return int(rows_.size());
}

int DocumentListFrame::currentId() const
{
    const int r = grid->currentRow();
    // 0 is returned when no row is current or the current row lies beyond rows_.
    return r >= 0 && r < rows_.size() ? rows_[r].id : 0;
}

void DocumentListFrame::setCurrentId(int id)
{
    // The first row with that id wins; an id not in the list leaves the selection untouched.
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r].id == id) {
            grid->setCurrentCell(r, 0);
            return;
        }
}

QList<int> DocumentListFrame::tickedIds() const
{
    QList<int> out;
    // Bounded by both the grid and rows_, so the two may differ in size without reading past
    // either.
    for (int r = 0; r < grid->rowCount() && r < rows_.size(); ++r)
        if (const QTableWidgetItem *item = grid->item(r, 0); item && item->checkState() == Qt::Checked)
            out << rows_[r].id;
    return out;
}

void DocumentListFrame::tick(int id, bool on)
{
    // Every row with that id is ticked or unticked, not just the first.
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
    // With "Ventes" as caption, the third of ten rows current gives "Ventes - (3/10)"; with no
    // current row the count reads (0/10).
    setWindowTitle(
        QStringLiteral("%1 - (%2/%3)").arg(caption_).arg(grid->currentRow() + 1).arg(rows_.size()));
}

void sortDocumentRows(QList<DocumentListRow> &rows, int column, bool ascending)
{
    // A stable sort keeps the loaded order between rows whose values compare equal.
    std::stable_sort(
        rows.begin(), rows.end(), [column, ascending](const DocumentListRow &a, const DocumentListRow &b) {
            const QPartialOrdering o = QVariant::compare(a.values.value(column), b.values.value(column));
            // Values that cannot be ordered against each other, such as a null against a date,
            // give neither Less nor Greater, so neither row moves ahead of the other.
            return ascending ? o == QPartialOrdering::Less : o == QPartialOrdering::Greater;
        });
}
