/*
 * Lists the company's articles in a read-only grid, one row per ElementArticle, and colours each
 * row by its stock state. setArticles reads the articles a filter keeps, in key order, and fills
 * the grid. A click on one of the first three column titles reads the articles again in another
 * order with the same filter. SetMode changes only the caption prefix. The caption gives the
 * position and the count, and is updated when the current cell changes and after each fill. A
 * double-click or OK ends the window with mrOk and Cancel ends it with mrNo; currentCode and
 * currentName read the article under the current row.
 */
#include "libs/extensions/ui/TfmListeElement.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace annexa {

using namespace tdv::data::dashboard;

namespace {

// The context name matches the form's system name, so its keys are looked up under that name.
QString elementText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmListeElementStat"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

} // namespace

TfmListeElement::TfmListeElement(QWidget *owner, tdv::db::Database &company)
    : Form(owner, QStringLiteral("TfmListeElementStat")), company_(company)
{
    setWindowTitle(elementText("strstrCaption", "Liste des éléments"));
    // This separator is passed to elementDesignation, which builds the text of the designation
    // column.
    separator_ = ConcatArticle;
    auto *layout = new QVBoxLayout(this);
    auto *legend = new QHBoxLayout;
    // Each legend entry is a filled 14 by 14 square in the row colour, followed by its caption;
    // the caption label is returned.
    const auto legendLabel = [&](const char *name, const QString &caption, Qt::GlobalColor colour) {
        auto *square = new QLabel(this);
        square->setFixedSize(14, 14);
        square->setAutoFillBackground(true);
        QPalette p = square->palette();
        p.setColor(QPalette::Window, colour);
        square->setPalette(p);
        legend->addWidget(square);
        auto *l = new QLabel(caption, this);
        l->setObjectName(QString::fromLatin1(name));
        legend->addWidget(l);
        legend->addSpacing(12);
        return l;
    };
    lblRupture =
        legendLabel("lblRupture", elementText("strstrLegendRupture", "Rupture de stock (<min)"), Qt::red);
    lblSurplus =
        legendLabel("lblSurplus", elementText("strstrLegendSurplus", "Surplus de stock (>max)"), Qt::cyan);
    legend->addStretch();
    layout->addLayout(legend);

    ItemsGrid = new QTableWidget(this);
    ItemsGrid->setObjectName(QStringLiteral("ItemsGrid"));
    ItemsGrid->setColumnCount(7);
    ItemsGrid->setHorizontalHeaderLabels(
        {elementText("strstrCode", "Code"), elementText("strstrFamille", "Famille"),
         elementText("strstrDesignation", "Désignation"), elementText("strstrPrixAchat", "Prix d'achat"),
         elementText("strstrStockReel", "Stock réel"), elementText("strstrMin", "Min."),
         elementText("strstrMax", "Max.")});
    ItemsGrid->setColumnWidth(2, 205);
    ItemsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ItemsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ItemsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ItemsGrid->verticalHeader()->hide();
    layout->addWidget(ItemsGrid);
    connect(ItemsGrid, &QTableWidget::currentCellChanged, this, [this] { updateCaption(); });
    // A double-click closes the window with the same mrOk result as the OK button.
    connect(ItemsGrid, &QTableWidget::cellDoubleClicked, this, [this] { setModalResult(tdv::ui::mrOk); });
    tdv::ui::connectAction(ItemsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                           [this](int column) { sortByColumn(column); });

    addButton(QStringLiteral("cmdOK"), QStringLiteral("&OK"), tdv::ui::mrOk);
    // Cancel ends with mrNo rather than mrCancel, so callers test for mrOk.
    addButton(QStringLiteral("cmdCancel"), elementText("strstrAnnuler", "&Annuler"), tdv::ui::mrNo);
    resize(660, 360);
}

void TfmListeElement::SetMode(const QString &mode)
{
    mode_ = mode;
    updateCaption();
}

void TfmListeElement::setArticles(ElementFilter filter)
{
    filter_ = filter;
    articles_ = elementArticles(company_, filter, ElementOrder::Key);
    fill();
}

void TfmListeElement::sortByColumn(int column)
{
    // Columns past the third are ignored. With fewer than two articles there is nothing to order,
    // so nothing is read again.
    if (column < 0 || column > 2 || articles_.size() < 2)
        return;
    const ElementOrder order[] = {ElementOrder::Code, ElementOrder::Family, ElementOrder::Name};
    // The articles are read again from the database in the chosen order rather than sorted in
    // memory; columns 0, 1 and 2 map to code, family and name.
    articles_ = elementArticles(company_, filter_, order[column]);
    fill();
}

void TfmListeElement::fill()
{
    // The display formats are built on first use, whenever either one is still empty.
    if (QuantityFormat.isEmpty() || MoneyFormat.isEmpty())
        BuildDisplayFormats();
    ItemsGrid->setRowCount(int(articles_.size()));
    // Rows are at least 18 pixels high: a RowHeight of 15 gives 18, and 22 gives 22.
    const int height = RowHeight >= 18 ? RowHeight : 18;
    for (int r = 0; r < int(articles_.size()); ++r) {
        const ElementArticle &a = articles_[size_t(r)];
        const QStringList cells{a.code,
                                a.family,
                                elementDesignation(a, separator_),
                                tdv::db::formatNumber(a.purchasePrice, MoneyFormat),
                                tdv::db::formatNumber(a.stock, QuantityFormat),
                                tdv::db::formatNumber(a.minimum, QuantityFormat),
                                tdv::db::formatNumber(a.maximum, QuantityFormat)};
        // A negative state colours every cell of the row red on yellow text, a positive state cyan
        // with blue text, and 0 keeps the default colours.
        const int state = elementStockState(a);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Columns 3 to 6 hold numbers, so they are right-aligned.
            if (c >= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (state < 0) {
                item->setBackground(QColor(Qt::red));
                item->setForeground(QColor(Qt::yellow));
            } else if (state > 0) {
                item->setBackground(QColor(Qt::cyan));
                item->setForeground(QColor(Qt::blue));
            }
            ItemsGrid->setItem(r, c, item);
        }
        ItemsGrid->setRowHeight(r, height);
    }
    // Selecting the first row gives currentCode a value right after the fill. With no articles
    // there is no current row, and the caption shows "(0/0)".
    if (!articles_.empty())
        ItemsGrid->setCurrentCell(0, 0);
    updateCaption();
}

QString TfmListeElement::prefix() const
{
    if (mode_ == QLatin1String("rupture"))
        return elementText("strstrRuptureStock", "Rupture de stocks (Réel<Min) - ");
    if (mode_ == QLatin1String("surplus"))
        return elementText("strstrSurplusStocks", "Surplus de stocks (Réel>Max) - ");
    if (mode_ == QLatin1String("compose"))
        return elementText("strstrArticleCompose", "Articles composés - ");
    return elementText("strstrListeArticles", "Liste des articles - ");
}

void TfmListeElement::updateCaption()
{
    const int row = ItemsGrid->currentRow();
    // The third row of ten, for example, gives "(3/10)"; with no current row the position is 0.
    setWindowTitle(prefix() + QStringLiteral("(%1/%2)").arg(row < 0 ? 0 : row + 1).arg(articles_.size()));
}

QString TfmListeElement::currentCode() const
{
    const int row = ItemsGrid->currentRow();
    // A row outside the article list, including no selection, gives an empty code.
    return row < 0 || row >= int(articles_.size()) ? QString() : articles_[size_t(row)].code;
}

QString TfmListeElement::currentName() const
{
    const int row = ItemsGrid->currentRow();
    return row < 0 || row >= int(articles_.size()) ? QString() : articles_[size_t(row)].name;
}

int TfmListeElement::rowCount() const
{
    return int(articles_.size());
}

int TfmListeElement::rowState(int row) const
{
    // A row outside the list counts as plain, 0.
    return row < 0 || row >= int(articles_.size()) ? 0 : elementStockState(articles_[size_t(row)]);
}

QString TfmListeElement::caption() const
{
    return windowTitle();
}

} // namespace annexa
