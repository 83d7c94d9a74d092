/*
 * Shows one of four read-only grids, chosen by a mode string, and reports the chosen row to the
 * calling window. SetMode stores the mode, shows the matching grid, loads that grid's rows from
 * the program's database into a member vector and fills the grid from it. Each vector keeps the
 * grid's row order, so a grid row index addresses it directly. visibleGrid, updateCaption and the
 * current* readers branch on the same mode_ strings. The article modes go through fillArticles,
 * which sortByColumn reruns with another order; the constructor calls SetMode with an empty mode,
 * so a new window lists every article until the caller picks another mode.
 */
#include "libs/stocks/ui/TfmListeElement.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "libs/stocks/ui/StocksModule.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/ui/Guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace stocks {

using namespace tdv::data::dashboard;

namespace {

// Builds a read-only table that selects one whole row at a time, with one column per title. Rows
// are at least 18 pixels high: a RowHeight of 16 gives 18, while 22 gives 22.
QTableWidget *grid(QWidget *parent, const char *name, const QStringList &titles)
{
    auto *g = new QTableWidget(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setColumnCount(int(titles.size()));
    g->setHorizontalHeaderLabels(titles);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(RowHeight >= 18 ? RowHeight : 18);
    return g;
}

// Writes the cells left to right into one row, each as a new item. The row must already exist, so
// every caller sets the row count first.
void setRow(QTableWidget *g, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c)
        g->setItem(row, c, new QTableWidgetItem(cells.at(c)));
}

} // namespace

TfmListeElement::TfmListeElement(QWidget *owner, StocksModule &dm)
    : Form(owner, QStringLiteral("TfmListeElement")), dm_(dm)
{
    // The database must be open before SetMode reads it at the end of the constructor;
    // OpenLibraryDatabase returns at once once the module is open, so every window can call it.
    dm_.OpenLibraryDatabase();
    setWindowTitle(text("strstrCaption", QStringLiteral("Liste des eléments")));
    auto *layout = new QVBoxLayout(this);
    ItemsGrid = grid(this, "ItemsGrid",
                     {QStringLiteral("Famille"), QStringLiteral("Article"), QStringLiteral("Désignation"),
                      QStringLiteral("Pu de revient"), QStringLiteral("Stock réel"), QStringLiteral("Min."),
                      QStringLiteral("Max.")});
    dbgDepot = grid(this, "dbgDepot",
                    {QStringLiteral("code"), QStringLiteral("dépôt"), QStringLiteral("responsable"),
                     QStringLiteral("fonction"), QStringLiteral("tél."), QStringLiteral("localisation"),
                     QStringLiteral("ville"), QStringLiteral("code postal")});
    dbgFab = grid(this, "dbgFab",
                  {QStringLiteral("Fabricant"), QStringLiteral("Pays"), QStringLiteral("mail"),
                   QStringLiteral("site web")});
    dbgCommande = grid(this, "dbgCommande",
                       {QStringLiteral("Cde n°"), QStringLiteral("Date"), QStringLiteral("Client"),
                        QStringLiteral("Total HT"), QStringLiteral("Remise"), QStringLiteral("Total Ht Net"),
                        QStringLiteral("Total Tva"), QStringLiteral("TTC")});
    // The order grid uses a fixed 25-pixel row height instead of the minimum that grid() sets.
    dbgCommande->verticalHeader()->setDefaultSectionSize(25);
    // On every grid, moving the current cell refreshes the "(n/total)" title, and a double click
    // closes with mrOk just as "&OK" does, so the caller reads the row that was double-clicked.
    for (QTableWidget *g : {ItemsGrid, dbgDepot, dbgFab, dbgCommande}) {
        layout->addWidget(g);
        connect(g, &QTableWidget::currentCellChanged, this, [this] { updateCaption(); });
        connect(g, &QTableWidget::cellDoubleClicked, this, [this] { setModalResult(tdv::ui::mrOk); });
    }
    // Only the article grid's header sorts; the click reloads the rows from the database in the
    // new order rather than sorting the cells in place.
    tdv::ui::connectAction(ItemsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                           [this](int column) { sortByColumn(column); });
    lblLegend = new QLabel(text("strstrLegend", QStringLiteral("■ stock <Min.    ■ stock>Max.")), this);
    lblLegend->setObjectName(QStringLiteral("lblLegend"));
    layout->addWidget(lblLegend);
    addButton(QStringLiteral("cmdOK"), QStringLiteral("&OK"), tdv::ui::mrOk);
    addButton(QStringLiteral("cmdCancel"), text("strstrAnnuler", QStringLiteral("&Annuler")), tdv::ui::mrNo);
    translate();
    resize(760, 380);
    // An empty mode selects the article grid with every article, so the window is filled even when
    // the caller never calls SetMode.
    SetMode({});
}

void TfmListeElement::SetMode(const QString &mode)
{
    mode_ = mode;
    // Any other string, including "gerer", "compose", "rupture", "surplus" and unknown modes,
    // falls through to the article grid.
    const bool depot = mode == QLatin1String("depot");
    const bool maker = mode == QLatin1String("fabricant");
    const bool orders = mode == QLatin1String("CommandeClient");
    ItemsGrid->setVisible(!depot && !maker && !orders);
    lblLegend->setVisible(!depot && !maker && !orders);
    dbgDepot->setVisible(depot);
    dbgFab->setVisible(maker);
    dbgCommande->setVisible(orders);
    tdv::ui::guarded([&] {
        if (depot) {
            // depots_ keeps the rows in grid order so that currentCode and currentName can index
            // it with the grid's current row.
            depots_ = tdv::data::elementDepots(dm_.program().mydb);
            dbgDepot->setRowCount(int(depots_.size()));
            for (int r = 0; r < int(depots_.size()); ++r) {
                const auto &d = depots_[size_t(r)];
                setRow(dbgDepot, r,
                       {d.code, d.name, d.manager, d.function, d.phone, d.location, d.town, d.postCode});
            }
            dbgDepot->setFocus();
        } else if (maker) {
            makers_ = tdv::data::elementManufacturers(dm_.program().mydb);
            dbgFab->setRowCount(int(makers_.size()));
            for (int r = 0; r < int(makers_.size()); ++r) {
                const auto &m = makers_[size_t(r)];
                setRow(dbgFab, r, {m.name, m.country, m.mail, m.website});
            }
        } else if (orders) {
            // The display formats are built only once, the first time a mode needs them while they
            // are still empty.
            if (MoneyFormat.isEmpty())
                BuildDisplayFormats();
            orders_ = tdv::data::orderList(dm_.program().mydb);
            dbgCommande->setRowCount(int(orders_.size()));
            // Converts each Currency amount to double and formats it with the shared money format.
            const auto money = [](const tdv::db::Currency &c) {
                return tdv::db::formatNumber(c.toDouble(), MoneyFormat);
            };
            for (int r = 0; r < int(orders_.size()); ++r) {
                const tdv::data::OrderListRow &o = orders_.at(r);
                // The TTC column is computed as net HT plus VAT: a net of 100 with 20 of VAT shows
                // 120.
                setRow(dbgCommande, r,
                       {o.number, o.date.toString(QStringLiteral("dd/MM/yyyy")), o.clientName,
                        money(o.totals.totalHt), money(o.totals.remise), money(o.totals.netHt),
                        money(o.totals.totalTva), money(o.totals.netHt + o.totals.totalTva)});
            }
        } else {
            // The articles first appear in key order; only a header click through sortByColumn
            // chooses another order.
            fillArticles(ElementOrder::Key);
        }
    });
    // Selects the first row of the grid that is now shown, so the readers return a row at once and
    // the title shows "(1/n)". isVisibleTo is used because the window may not be on screen yet. An
    // empty grid keeps row -1, and the readers then return empty values.
    for (QTableWidget *g : {ItemsGrid, dbgDepot, dbgFab, dbgCommande})
        if (g->isVisibleTo(this) && g->rowCount() > 0)
            g->setCurrentCell(0, 0);
    updateCaption();
}

void TfmListeElement::fillArticles(ElementOrder order)
{
    // Maps the mode onto the data layer's filter. "gerer" and the empty mode both fetch All;
    // "gerer" then drops the unmanaged articles below.
    const ElementFilter filter = mode_ == QLatin1String("rupture")   ? ElementFilter::Shortage
                                 : mode_ == QLatin1String("surplus") ? ElementFilter::Surplus
                                 : mode_ == QLatin1String("compose") ? ElementFilter::Composite
                                                                     : ElementFilter::All;
    articles_ = elementArticles(dm_.program().mydb, filter, order);
    // The library's windows pick among the articles whose stock is managed.
    if (mode_ == QLatin1String("gerer"))
        std::erase_if(articles_, [](const ElementArticle &a) { return !a.managed; });
    // This is checked on every fill because sortByColumn can reach fillArticles without passing
    // through SetMode again.
    if (QuantityFormat.isEmpty() || MoneyFormat.isEmpty())
        BuildDisplayFormats();
    // setRow replaces every cell with a new item, so a row that is back inside its limits after a
    // reload carries no colour from before.
    ItemsGrid->setRowCount(int(articles_.size()));
    for (int r = 0; r < int(articles_.size()); ++r) {
        const ElementArticle &a = articles_[size_t(r)];
        setRow(ItemsGrid, r,
               {a.family, a.code, a.name, tdv::db::formatNumber(a.purchasePrice, MoneyFormat),
                tdv::db::formatNumber(a.stock, QuantityFormat),
                tdv::db::formatNumber(a.minimum, QuantityFormat),
                tdv::db::formatNumber(a.maximum, QuantityFormat)});
        // A negative state (below the minimum) paints the whole row yellow on red, a positive one
        // (above the maximum) blue on cyan, and 0 keeps the default colours.
        const int state = elementStockState(a);
        if (state == 0)
            continue;
        for (int c = 0; c < ItemsGrid->columnCount(); ++c) {
            QTableWidgetItem *item = ItemsGrid->item(r, c);
            item->setBackground(state < 0 ? QColor(Qt::red) : QColor(Qt::cyan));
            item->setForeground(state < 0 ? QColor(Qt::yellow) : QColor(Qt::blue));
        }
    }
}

void TfmListeElement::sortByColumn(int column)
{
    // Only the first three columns sort, and only when there are two rows or more; any other click
    // leaves the grid as it is. By the array below, column 0 orders by family, 1 by code and 2 by
    // name.
    if (column < 0 || column > 2 || articles_.size() < 2)
        return;
    const ElementOrder order[] = {ElementOrder::Family, ElementOrder::Code, ElementOrder::Name};
    fillArticles(order[column]);
}

// Makes the same choice of grid as SetMode, so the readers always address the grid that is shown.
QTableWidget *TfmListeElement::visibleGrid() const
{
    return mode_ == QLatin1String("depot")            ? dbgDepot
           : mode_ == QLatin1String("fabricant")      ? dbgFab
           : mode_ == QLatin1String("CommandeClient") ? dbgCommande
                                                      : ItemsGrid;
}

int TfmListeElement::rowCount() const
{
    return visibleGrid()->rowCount();
}

// Returns an empty string when no row is current; otherwise the depot code, the manufacturer code,
// the order number or the article code of that row, depending on the mode.
QString TfmListeElement::currentCode() const
{
    const int r = visibleGrid()->currentRow();
    if (r < 0)
        return {};
    if (mode_ == QLatin1String("depot"))
        return depots_[size_t(r)].code;
    if (mode_ == QLatin1String("fabricant"))
        return makers_[size_t(r)].code;
    if (mode_ == QLatin1String("CommandeClient"))
        return orders_.at(r).number;
    return articles_[size_t(r)].code;
}

// Returns 0 when no row is current or in the depot and manufacturer modes; otherwise the purchase
// price of the article at the current row.
double TfmListeElement::currentPurchasePrice() const
{
    const int r = visibleGrid()->currentRow();
    if (r < 0 || mode_ == QLatin1String("depot") || mode_ == QLatin1String("fabricant"))
        return 0;
    return articles_[size_t(r)].purchasePrice;
}

// Returns the depot name, the manufacturer name, the order's client name or the article name, and
// an empty string when no row is current.
QString TfmListeElement::currentName() const
{
    const int r = visibleGrid()->currentRow();
    if (r < 0)
        return {};
    if (mode_ == QLatin1String("depot"))
        return depots_[size_t(r)].name;
    if (mode_ == QLatin1String("fabricant"))
        return makers_[size_t(r)].name;
    if (mode_ == QLatin1String("CommandeClient"))
        return orders_.at(r).clientName;
    return articles_[size_t(r)].name;
}

// Indexes articles_ directly, whatever the mode; a row outside it gives 0.
int TfmListeElement::rowState(int row) const
{
    return row >= 0 && row < int(articles_.size()) ? elementStockState(articles_[size_t(row)]) : 0;
}

// Returns the window title, which updateCaption keeps up to date with the current position.
QString TfmListeElement::caption() const
{
    return windowTitle();
}

void TfmListeElement::updateCaption()
{
    QTableWidget *g = visibleGrid();
    // Builds the position as "(current/total)": with the third of five rows selected it gives
    // "(3/5)", and an empty grid gives "(0/0)".
    const QString position =
        QStringLiteral("(%1/%2)").arg(g->rowCount() ? g->currentRow() + 1 : 0).arg(g->rowCount());
    QString title;
    if (mode_ == QLatin1String("depot"))
        title = text("strstrDepot", QStringLiteral("Dépôt")) + QStringLiteral("  - ") + position;
    else if (mode_ == QLatin1String("fabricant"))
        title = text("strstrFabricants", QStringLiteral("Fabricants")) + QStringLiteral(" ") + position;
    else if (mode_ == QLatin1String("CommandeClient"))
        title = text("strstrCommandesClients", QStringLiteral("Commandes clients")) + QStringLiteral("  - ") +
                position;
    else {
        // Each article-mode prefix already ends with " - " before the position is added; the empty
        // mode and any unknown mode get "Liste des articles".
        title = mode_ == QLatin1String("rupture")
                    ? text("strstrRupture", QStringLiteral("Rupture de stocks (Réel<Min) - "))
                : mode_ == QLatin1String("surplus")
                    ? text("strstrSurplus", QStringLiteral("Surplus de stocks (Réel>Max) - "))
                : mode_ == QLatin1String("compose")
                    ? text("strstrArticleComposes", QStringLiteral("Articles composés - "))
                : mode_ == QLatin1String("gerer")
                    ? text("strstrArticleGerer", QStringLiteral("Articles stocks gérés - "))
                    : text("strstrListeArticles", QStringLiteral("Liste des articles"));
        title += QStringLiteral(" ") + position;
    }
    setWindowTitle(title);
}

} // namespace stocks
