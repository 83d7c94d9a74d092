/*
 * Builds the element picker: six datasets on the company database, four grids each fed by a data
 * source, a stock legend, a navigator and OK/cancel buttons. The mode string given to SetMode is
 * mapped by kind() to the grid shown, the datasets activate() opens on show, and the caption's
 * title. Datasets are opened lazily through openIfClosed, so one the caller already opened is left
 * as it is. Article rows are coloured from stockState, which compares each row's current stock
 * with its minimum and maximum. Clicking one of the first three article titles rewrites the
 * query's ORDER BY and reopens it.
 */
#include "shell/TfmListeElement.h"

#include "datalayer/PickerQueries.h"
#include "platform/ui/kit/Columns.h"
#include "shell/kit/Pickers.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using tdv::db::DataSet;
using tdv::db::Field;
using tdv::db::FieldType;
using tdv::ui::named;

namespace {

const QString CompanyDatabase = QStringLiteral("database");
const QString ProgramSession = QStringLiteral("MaSession");

const QColor StockLowBackground(Qt::red);
const QColor StockLowText(Qt::white);
const QColor StockHighBackground(Qt::cyan); // aqua
const QColor StockHighText(Qt::blue);

// Gives a dataset its object name and ties it to session MaSession and database "database"; every
// dataset of the window goes through it, so all of them work on the same session and database.
template <typename D> void bindToCompany(D &dataSet, const QString &name)
{
    dataSet.setObjectName(name);
    dataSet.setSessionName(ProgramSession);
    dataSet.setDatabaseName(CompanyDatabase);
}

// Reads a row's value as a double; a field that is not found reads as 0, so stockState treats a
// missing minimum or maximum like an unset one.
double number(const DataSet &ds, int row, const Field *field)
{
    return field ? ds.rowValue(row, field->index()).toDouble() : 0.0;
}

} // namespace

// The datasets are built before the grids because each data source is created on a dataset
// pointer. The callback given to translate sets the column titles again and refreshes the caption
// only while the window is shown.
TfmListeElement::TfmListeElement(QWidget *owner) : ListWindow(owner, QStringLiteral("TfmListeElement"))
{
    setWindowTitle(QStringLiteral("Liste des eléments"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setUpDataSets();
    setUpGrids();
    resize(880, 480);
    translate({}, [this] {
        setColumns();
        if (isVisible())
            updateCaption();
    });
}

// The datasets are unique_ptr members and are destroyed right after this body, before the base
// class deletes the child data sources and grids, so each source is detached here while its
// dataset still exists.
TfmListeElement::~TfmListeElement()
{
    // Grids let go of their datasets first.
    for (tdv::ui::DataSource *source : {dsArticle, dsDepot, dsCommandeClient, dsCommandeFour})
        source->setDataSet(nullptr);
}

QString TfmListeElement::defaultArticleSql()
{
    // Articles in the table's own order until a title is clicked.
    tdv::data::PickerSource articles = picker(QStringLiteral("article")).source;
    articles.orderByKey = false;
    // sortArticles later adds its ORDER BY onto this SQL through withOrderBy.
    return tdv::data::pickerSql(articles, tdv::data::PickerShape::List);
}

void TfmListeElement::setUpDataSets()
{
    // The lookup tables are created before the datasets whose lookup fields take their pointers.
    tblUniteMesure = std::make_unique<tdv::db::Table>();
    bindToCompany(*tblUniteMesure, QStringLiteral("tblUniteMesure"));
    tblUniteMesure->setTableName(QStringLiteral("Unite_Mesure.db"));
    tblUniteMesure->setReadOnly(true);

    tblFour = std::make_unique<tdv::db::Table>();
    bindToCompany(*tblFour, QStringLiteral("tblFour"));
    tblFour->setTableName(QStringLiteral("Four.db"));
    tblFour->setReadOnly(true);

    // Articles: the designation joins the reference with the user's separator.
    qryArticle = std::make_unique<tdv::db::Query>();
    bindToCompany(*qryArticle, QStringLiteral("qryArticle"));
    qryArticle->setSql(defaultArticleSql());
    qryArticle->addCalculatedField(QStringLiteral("Designation"), FieldType::Alpha, 115);
    // Shows Unite_Mesure from the unit table row whose Code_UM matches the article's Code_UM;
    // activate opens that table before the article query.
    qryArticle->addLookupField(QStringLiteral("UM"), FieldType::Alpha, 15, QStringLiteral("Code_UM"),
                               tblUniteMesure.get(), QStringLiteral("Code_UM"),
                               QStringLiteral("Unite_Mesure"));
    // The designation is the name alone when Reference is missing or empty; with name "Vis" and
    // reference "M6" it is "Vis" + ConcatArticle + "M6". A missing Nom_Article starts it empty.
    qryArticle->onCalcFields = [](DataSet &ds) {
        const Field *name = ds.findField(QStringLiteral("Nom_Article"));
        const Field *reference = ds.findField(QStringLiteral("Reference"));
        QString designation = name ? name->asString() : QString();
        if (reference && !reference->asString().isEmpty())
            designation += ConcatArticle + reference->asString();
        ds.fieldByName(QStringLiteral("Designation"))->setAsString(designation);
    };

    tblDepot = std::make_unique<tdv::db::Table>();
    bindToCompany(*tblDepot, QStringLiteral("tblDepot"));
    tblDepot->setTableName(QStringLiteral("Depot.db"));
    tblDepot->setReadOnly(true);

    // Order totals net of the discount, and with the tax.
    const auto orderTotals = [](DataSet &ds) {
        // A field that is not found counts as a zero amount.
        const auto amount = [&ds](const char *field) {
            const Field *f = ds.findField(QString::fromLatin1(field));
            return f ? f->asCurrency() : tdv::db::Currency();
        };
        // With TOTAL_HT 100, MONTANT_REMISE 10 and TOTAL_TVA 18, TotalHtNet is 90 and TotalTtc
        // 108. Both order datasets share this handler, so each declares both calculated fields.
        const tdv::db::Currency net = amount("TOTAL_HT") - amount("MONTANT_REMISE");
        ds.fieldByName(QStringLiteral("TotalHtNet"))->setAsCurrency(net);
        ds.fieldByName(QStringLiteral("TotalTtc"))->setAsCurrency(net + amount("TOTAL_TVA"));
    };

    qryCommandeClient = std::make_unique<tdv::db::Query>();
    bindToCompany(*qryCommandeClient, QStringLiteral("qryCommandeClient"));
    // Orders whose client is gone are still listed (without a name).
    qryCommandeClient->setSql(pickerSql(QStringLiteral("CommandeClient"), tdv::data::PickerShape::List));
    qryCommandeClient->addCalculatedField(QStringLiteral("TotalHtNet"), FieldType::Currency);
    qryCommandeClient->addCalculatedField(QStringLiteral("TotalTtc"), FieldType::Currency);
    qryCommandeClient->onCalcFields = orderTotals;

    tblCommandeFour = std::make_unique<tdv::db::Table>();
    bindToCompany(*tblCommandeFour, QStringLiteral("tblCommandeFour"));
    tblCommandeFour->setTableName(QStringLiteral("Commande_Four.db"));
    tblCommandeFour->setIndexName(QStringLiteral("NumCommande"));
    tblCommandeFour->setReadOnly(true);
    // Shows the supplier's nom from the tblFour row whose Code_four matches the order's Code_Four;
    // this is why activate opens tblFour before the order table.
    tblCommandeFour->addLookupField(QStringLiteral("Fournisseur"), FieldType::Alpha, 60,
                                    QStringLiteral("Code_Four"), tblFour.get(), QStringLiteral("Code_four"),
                                    QStringLiteral("nom"));
    tblCommandeFour->addCalculatedField(QStringLiteral("TotalHtNet"), FieldType::Currency);
    tblCommandeFour->addCalculatedField(QStringLiteral("TotalTtc"), FieldType::Currency);
    tblCommandeFour->onCalcFields = orderTotals;
}

void TfmListeElement::setUpGrids()
{
    dsArticle = new tdv::ui::DataSource(qryArticle.get(), this, QStringLiteral("dsArticle"));
    dsDepot = new tdv::ui::DataSource(tblDepot.get(), this, QStringLiteral("dsDepot"));
    dsCommandeClient =
        new tdv::ui::DataSource(qryCommandeClient.get(), this, QStringLiteral("dsCommandeClient"));
    dsCommandeFour = new tdv::ui::DataSource(tblCommandeFour.get(), this, QStringLiteral("dsCommandeFour"));
    // Every source has auto-edit turned off, as the grids only pick; article and warehouse rows
    // are 23 high, order rows 25.
    const auto list = [this](tdv::ui::DataSource *source, const QString &name, int rowHeight) {
        source->setAutoEdit(false);
        tdv::ui::DataGrid *g = addGrid(source, name);
        g->setRowHeight(rowHeight);
        return g;
    };
    grdArticle = list(dsArticle, QStringLiteral("grdArticle"), 23);
    grdDepot = list(dsDepot, QStringLiteral("grdDepot"), 23);
    grdCommandeClient = list(dsCommandeClient, QStringLiteral("grdCommandeClient"), 25);
    grdCommandeFour = list(dsCommandeFour, QStringLiteral("grdCommandeFour"), 25);
    pgGrids = gridPages();
    chooseOnDoubleClick();
    // The counts shown in the caption are headed by the current mode's title.
    showCounts([this] { return modeTitle(); });

    // Each article row's colours are computed on demand from stockState for that row.
    grdArticle->dataModel()->setRowBackground([this](int row) { return articleBackground(row); });
    grdArticle->dataModel()->setRowForeground([this](int row) { return articleForeground(row); });
    // The first three titles sort the articles by their column.
    tdv::ui::connectAction(
        grdArticle, &tdv::ui::DataGrid::titleClicked, this, [this](int section, const QString &) {
            // Sections 0 to 2 are Code, Famille and Désignation; the calculated Désignation column
            // sorts by NOM_ARTICLE. Clicks on any other title are ignored.
            static const char *const order[] = {"CODE_ARTICLE", "CODE_FAMILLE", "NOM_ARTICLE"};
            if (section >= 0 && section < 3)
                sortArticles(QString::fromLatin1(order[section]));
        });

    // The legend only concerns article stock, and activate hides it in the other modes.
    pnlLegend = named(new QWidget(this), QStringLiteral("pnlLegend"));
    auto *legend = new QHBoxLayout(pnlLegend);
    legend->setContentsMargins(0, 0, 0, 0);
    const auto legendLabel = [this](const QString &name, const QString &text, const QColor &back,
                                    const QColor &fore) {
        auto *label = named(new QLabel(text, pnlLegend), name);
        label->setAutoFillBackground(true);
        label->setContentsMargins(6, 2, 6, 2);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, back);
        p.setColor(QPalette::WindowText, fore);
        label->setPalette(p);
        return label;
    };
    lblRupture = legendLabel(QStringLiteral("lblRupture"), QStringLiteral("Rupture de stock (<min)"),
                             StockLowBackground, StockLowText);
    lblSurplus = legendLabel(QStringLiteral("lblSurplus"), QStringLiteral("Surplus de stock (>max)"),
                             StockHighBackground, StockHighText);
    legend->addWidget(lblRupture);
    legend->addWidget(lblSurplus);
    legend->addStretch(1);
    bottomArea()->addWidget(pnlLegend);

    DBNavigator1 = addNavigator();
    cmdOk = addStandardButton(tdv::ui::kit::StandardButton::Ok);
    // Cancel closes with mrNo instead of the cancel result that Escape gives, so the caller can
    // tell "&Annuler" from Escape.
    cmdCancel = addStandardButton(tdv::ui::kit::StandardButton::Cancel, {}, {}, tdv::ui::mrNo);

    // Runs once the four grids exist; the translate callback runs it again.
    setColumns();
}

// Each entry gives the field, its title, its width and, for the order amounts, the display format
// "0.00".
void TfmListeElement::setColumns()
{
    const QString module = objectName();
    tdv::ui::kit::setColumns(grdArticle, module,
                             {{"Code_article", "Code", 110},
                              {"Code_famille", "Famille", 70},
                              {"Designation", "Désignation", 250},
                              {"UM", "u/m", 50},
                              {"Pu_achat_HT", "Prix d'achat", 90},
                              {"Stock_actuel", "Stock réel", 85},
                              {"Stock_Min", "Min.", 60},
                              {"Stock_Max", "Max.", 60}});
    tdv::ui::kit::setColumns(grdDepot, module,
                             {{"Code_depot", "code", 60},
                              {"nom_depot", "dépôt", 150},
                              {"responsable", "responsable", 120},
                              {"fonction", "fonction", 90},
                              {"tel", "tél.", 90},
                              {"localisation_depot", "localisation", 140},
                              {"ville", "ville", 90},
                              {"code_post", "code postal", 80}});
    // Both order grids get the same eight columns; only the third differs: the client's "nom" from
    // the query, or the "Fournisseur" lookup on the supplier table.
    const auto orderColumns = [&module](tdv::ui::DataGrid *grid, const char *party, const char *partyTitle) {
        tdv::ui::kit::setColumns(grid, module,
                                 {{"Num_Commande", "Cde n°", 75},
                                  {"Date_Commande", "Date", 80},
                                  {party, partyTitle, 180},
                                  {"total_ht", "Total HT", 90, "0.00"},
                                  {"Montant_Remise", "Remise", 75, "0.00"},
                                  {"TotalHtNet", "Total Ht Net", 90, "0.00"},
                                  {"total_tva", "Total Tva", 80, "0.00"},
                                  {"TotalTtc", "TTC", 90, "0.00"}});
    };
    orderColumns(grdCommandeClient, "nom", "Client");
    orderColumns(grdCommandeFour, "Fournisseur", "Fournisseur");
}

void TfmListeElement::SetMode(const QString &mode)
{
    mode_ = mode;
}

// The comparison is exact and case-sensitive, so "Depot", an empty mode or any other word falls
// back to articles.
TfmListeElement::Kind TfmListeElement::kind() const
{
    if (mode_ == QLatin1String("depot"))
        return Kind::Depot;
    if (mode_ == QLatin1String("CommandeClient"))
        return Kind::CommandeClient;
    if (mode_ == QLatin1String("CommandeFour"))
        return Kind::CommandeFour;
    return Kind::Article;
}

DataSet *TfmListeElement::currentDataSet() const
{
    return currentGrid()->dataSource()->dataSet();
}

tdv::ui::DataGrid *TfmListeElement::currentGrid() const
{
    switch (kind()) {
    case Kind::Depot:
        return grdDepot;
    case Kind::CommandeClient:
        return grdCommandeClient;
    case Kind::CommandeFour:
        return grdCommandeFour;
    case Kind::Article:
        break;
    }
    return grdArticle;
}

// The grid is focused after the base show event, once activate has picked and shown it.
void TfmListeElement::showEvent(QShowEvent *event)
{
    tdv::ui::guarded([this] { activate(); });
    ListWindow::showEvent(event);
    currentGrid()->setFocus();
}

// A dataset that is already open keeps its state, so a client-order query opened by the caller is
// not reopened, and fields are formatted only after an open made here.
void TfmListeElement::openIfClosed(DataSet &dataSet)
{
    if (dataSet.isActive())
        return;
    dataSet.open();
    FormatDataSetFields(dataSet);
}

// Each lookup table is opened before the dataset that reads through it; the warehouse table and
// client-order query need none.
void TfmListeElement::activate()
{
    showGrid(currentGrid());
    pnlLegend->setVisible(kind() == Kind::Article);
    switch (kind()) {
    case Kind::Depot:
        openIfClosed(*tblDepot);
        break;
    case Kind::CommandeClient:
        openIfClosed(*qryCommandeClient);
        break;
    case Kind::CommandeFour:
        openIfClosed(*tblFour);
        openIfClosed(*tblCommandeFour);
        break;
    case Kind::Article:
        openIfClosed(*tblUniteMesure);
        openIfClosed(*qryArticle);
        break;
    }
}

// Each title comes from text() with the French wording as its fallback; the warehouse title is
// EntityWord with its words capitalized.
QString TfmListeElement::modeTitle() const
{
    switch (kind()) {
    case Kind::Depot:
        return CapitalizeWords(EntityWord);
    case Kind::CommandeClient:
        return text(QStringLiteral("strstrCustomersOrders"), QStringLiteral("Commandes clients"));
    case Kind::CommandeFour:
        return text(QStringLiteral("strstrSuppliersOrders"), QStringLiteral("Commandes fournisseurs"));
    case Kind::Article:
        break;
    }
    return text(QStringLiteral("strstrArticles"), QStringLiteral("Articles"));
}

// The query must be closed before its SQL changes. The unit table is opened too, in case the sort
// comes before the first show. The caption is refreshed because the counts follow the reopened
// rows.
void TfmListeElement::sortArticles(const QString &field)
{
    const QString sql = tdv::data::withOrderBy(qryArticle->sql(), field);
    qryArticle->close();
    qryArticle->setSql(sql);
    openIfClosed(*tblUniteMesure);
    openIfClosed(*qryArticle);
    if (isVisible())
        updateCaption();
}

// Gives 0 when the query is closed, the row is out of range, STOCK_GERE is absent or false, or
// either limit is 0. With minimum 5 and maximum 50, a stock of 3 gives -1, 60 gives 1, and 5 or 50
// give 0, as both tests are strict.
int TfmListeElement::stockState(int row) const
{
    const DataSet &ds = *qryArticle;
    if (!ds.isActive() || row < 0 || row >= ds.rowCount())
        return 0;
    const Field *managed = ds.findField(QStringLiteral("STOCK_GERE"));
    if (!managed || !ds.rowValue(row, managed->index()).toBool())
        return 0;
    const double minimum = number(ds, row, ds.findField(QStringLiteral("Stock_Min")));
    const double maximum = number(ds, row, ds.findField(QStringLiteral("Stock_Max")));
    if (minimum == 0 || maximum == 0)
        return 0;
    const double stock = number(ds, row, ds.findField(QStringLiteral("Stock_actuel")));
    if (minimum > stock)
        return -1;
    if (stock > maximum)
        return 1;
    return 0;
}

QColor TfmListeElement::articleBackground(int row) const
{
    switch (stockState(row)) {
    case -1:
        return StockLowBackground;
    case 1:
        return StockHighBackground;
    default:
        // Other rows get an invalid QColor, which gives them no colour of their own.
        return {};
    }
}

QColor TfmListeElement::articleForeground(int row) const
{
    switch (stockState(row)) {
    case -1:
        return StockLowText;
    case 1:
        return StockHighText;
    default:
        return {};
    }
}
