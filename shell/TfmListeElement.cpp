#include "shell/TfmListeElement.h"

#include "datalayer/Uroutine.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using tdv::db::DataSet;
using tdv::db::Field;
using tdv::db::FieldType;
using tdv::ui::GridColumn;
using tdv::ui::named;

namespace {

const QString CompanyDatabase = QStringLiteral("database");
const QString ProgramSession = QStringLiteral("MaSession");

const QColor StockLowBackground(Qt::red);
const QColor StockLowText(Qt::white);
const QColor StockHighBackground(Qt::cyan); // aqua
const QColor StockHighText(Qt::blue);

template <typename D> void bindToCompany(D &dataSet, const QString &name)
{
    dataSet.setObjectName(name);
    dataSet.setSessionName(ProgramSession);
    dataSet.setDatabaseName(CompanyDatabase);
}

// The SQL with its top-level ORDER BY (if any) replaced by one on `field`.
QString withOrderBy(const QString &sql, const QString &field)
{
    int depth = 0;
    QChar quote;
    int cut = -1;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && (c == u'o' || c == u'O') && (i == 0 || sql.at(i - 1).isSpace())) {
            static const QRegularExpression orderBy(QStringLiteral("^ORDER\\s+BY\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (orderBy.match(QStringView(sql).mid(i)).hasMatch())
                cut = i;
        }
    }
    const QString head = (cut >= 0 ? sql.left(cut) : sql).trimmed();
    return head + QStringLiteral(" ORDER BY ") + field;
}

double number(const DataSet &ds, int row, const Field *field)
{
    return field ? ds.rowValue(row, field->index()).toDouble() : 0.0;
}

} // namespace

TfmListeElement::TfmListeElement(QWidget *owner) : Form(owner, QStringLiteral("TfmListeElement"))
{
    setWindowTitle(QStringLiteral("Liste des eléments"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    setUpDataSets();
    setUpGrids();
    resize(880, 480);
    translate({}, [this] {
        setColumns();
        if (isVisible())
            updateCaption();
    });
}

TfmListeElement::~TfmListeElement()
{
    // Grids let go of their datasets first.
    for (tdv::ui::DataSource *source : {dsArticle, dsDepot, dsCommandeClient, dsCommandeFour})
        source->setDataSet(nullptr);
    if (fmListeElement == this)
        fmListeElement = nullptr;
}

QString TfmListeElement::defaultArticleSql()
{
    return QStringLiteral("SELECT * FROM  Article");
}

void TfmListeElement::setUpDataSets()
{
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
    qryArticle->addLookupField(QStringLiteral("UM"), FieldType::Alpha, 15, QStringLiteral("Code_UM"),
                               tblUniteMesure.get(), QStringLiteral("Code_UM"),
                               QStringLiteral("Unite_Mesure"));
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
        const auto amount = [&ds](const char *field) {
            const Field *f = ds.findField(QString::fromLatin1(field));
            return f ? f->asCurrency() : tdv::db::Currency();
        };
        const tdv::db::Currency net = amount("TOTAL_HT") - amount("MONTANT_REMISE");
        ds.fieldByName(QStringLiteral("TotalHtNet"))->setAsCurrency(net);
        ds.fieldByName(QStringLiteral("TotalTtc"))->setAsCurrency(net + amount("TOTAL_TVA"));
    };

    qryCommandeClient = std::make_unique<tdv::db::Query>();
    bindToCompany(*qryCommandeClient, QStringLiteral("qryCommandeClient"));
    // Orders whose client is gone are still listed (without a name).
    qryCommandeClient->setSql(QStringLiteral("SELECT cc.*, cl.nom FROM Commande_Client cc "
                                             "LEFT JOIN Client cl ON cl.Code_client = cc.Code_client "
                                             "ORDER BY cc.Num_Commande"));
    qryCommandeClient->addCalculatedField(QStringLiteral("TotalHtNet"), FieldType::Currency);
    qryCommandeClient->addCalculatedField(QStringLiteral("TotalTtc"), FieldType::Currency);
    qryCommandeClient->onCalcFields = orderTotals;

    tblCommandeFour = std::make_unique<tdv::db::Table>();
    bindToCompany(*tblCommandeFour, QStringLiteral("tblCommandeFour"));
    tblCommandeFour->setTableName(QStringLiteral("Commande_Four.db"));
    tblCommandeFour->setIndexName(QStringLiteral("NumCommande"));
    tblCommandeFour->setReadOnly(true);
    tblCommandeFour->addLookupField(QStringLiteral("Fournisseur"), FieldType::Alpha, 60,
                                    QStringLiteral("Code_Four"), tblFour.get(), QStringLiteral("Code_four"),
                                    QStringLiteral("nom"));
    tblCommandeFour->addCalculatedField(QStringLiteral("TotalHtNet"), FieldType::Currency);
    tblCommandeFour->addCalculatedField(QStringLiteral("TotalTtc"), FieldType::Currency);
    tblCommandeFour->onCalcFields = orderTotals;
}

void TfmListeElement::setUpGrids()
{
    auto *layout = new QVBoxLayout(this);

    dsArticle = new tdv::ui::DataSource(qryArticle.get(), this, QStringLiteral("dsArticle"));
    dsDepot = new tdv::ui::DataSource(tblDepot.get(), this, QStringLiteral("dsDepot"));
    dsCommandeClient =
        new tdv::ui::DataSource(qryCommandeClient.get(), this, QStringLiteral("dsCommandeClient"));
    dsCommandeFour = new tdv::ui::DataSource(tblCommandeFour.get(), this, QStringLiteral("dsCommandeFour"));

    pgGrids = named(new QStackedWidget(this), QStringLiteral("pgGrids"));
    const auto makeGrid = [this](tdv::ui::DataSource *source, const QString &name, int rowHeight) {
        source->setAutoEdit(false);
        auto *grid = new tdv::ui::DataGrid(source, pgGrids, name);
        grid->setReadOnly(true);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setRowHeight(rowHeight);
        pgGrids->addWidget(grid);
        connect(grid, &tdv::ui::DataGrid::recordDoubleClicked, this,
                [this] { setModalResult(tdv::ui::mrOk); });
        connect(source, &tdv::ui::DataSource::dataChanged, this, [this, source](tdv::db::Field *field) {
            if (!field && source == currentSource() && isVisible())
                updateCaption();
        });
        return grid;
    };
    grdArticle = makeGrid(dsArticle, QStringLiteral("grdArticle"), 23);
    grdDepot = makeGrid(dsDepot, QStringLiteral("grdDepot"), 23);
    grdCommandeClient = makeGrid(dsCommandeClient, QStringLiteral("grdCommandeClient"), 25);
    grdCommandeFour = makeGrid(dsCommandeFour, QStringLiteral("grdCommandeFour"), 25);
    layout->addWidget(pgGrids, 1);

    grdArticle->dataModel()->setRowBackground([this](int row) { return articleBackground(row); });
    grdArticle->dataModel()->setRowForeground([this](int row) { return articleForeground(row); });
    // The first three titles sort the articles by their column.
    tdv::ui::connectAction(
        grdArticle, &tdv::ui::DataGrid::titleClicked, this, [this](int section, const QString &) {
            static const char *const order[] = {"CODE_ARTICLE", "CODE_FAMILLE", "NOM_ARTICLE"};
            if (section >= 0 && section < 3)
                sortArticles(QString::fromLatin1(order[section]));
        });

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
    layout->addWidget(pnlLegend);

    auto *bottom = new QHBoxLayout;
    DBNavigator1 = new tdv::ui::DBNavigator(dsArticle, this, QStringLiteral("DBNavigator1"));
    DBNavigator1->setVisibleButtons(tdv::ui::NavigateButton::First | tdv::ui::NavigateButton::Prior |
                                    tdv::ui::NavigateButton::Next | tdv::ui::NavigateButton::Last);
    connect(DBNavigator1, &tdv::ui::DBNavigator::clicked, this, [this] { updateCaption(); });
    bottom->addWidget(DBNavigator1);
    bottom->addStretch(1);
    layout->addLayout(bottom);
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"), tdv::ui::mrOk, bottom);
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), tdv::ui::mrNo, bottom);
    cmdOk->setDefault(true);

    setColumns();
}

QString TfmListeElement::text(const QString &key, const QString &french) const
{
    return tdv::i18n::message(objectName(), key, french);
}

void TfmListeElement::setColumns()
{
    // Column titles come from the store as "<grid>.Column<N>".
    // Each column is at least as wide as its title in the language shown.
    const auto column = [this](tdv::ui::DataGrid *grid, int n, const QString &field, const QString &french,
                               int width, const QString &format = {}) {
        GridColumn c;
        c.fieldName = field;
        c.title = text(grid->objectName() + QStringLiteral(".Column") + QString::number(n), french);
        const QFontMetrics metrics(grid->horizontalHeader()->font());
        c.width = std::max(width, metrics.horizontalAdvance(*c.title) + 14);
        c.displayFormat = format;
        return c;
    };
    const QString money = QStringLiteral("0.00");
    grdArticle->setColumns({
        column(grdArticle, 0, QStringLiteral("Code_article"), QStringLiteral("Code"), 110),
        column(grdArticle, 1, QStringLiteral("Code_famille"), QStringLiteral("Famille"), 70),
        column(grdArticle, 2, QStringLiteral("Designation"), QStringLiteral("Désignation"), 250),
        column(grdArticle, 3, QStringLiteral("UM"), QStringLiteral("u/m"), 50),
        column(grdArticle, 4, QStringLiteral("Pu_achat_HT"), QStringLiteral("Prix d'achat"), 90),
        column(grdArticle, 5, QStringLiteral("Stock_actuel"), QStringLiteral("Stock réel"), 85),
        column(grdArticle, 6, QStringLiteral("Stock_Min"), QStringLiteral("Min."), 60),
        column(grdArticle, 7, QStringLiteral("Stock_Max"), QStringLiteral("Max."), 60),
    });
    grdDepot->setColumns({
        column(grdDepot, 0, QStringLiteral("Code_depot"), QStringLiteral("code"), 60),
        column(grdDepot, 1, QStringLiteral("nom_depot"), QStringLiteral("dépôt"), 150),
        column(grdDepot, 2, QStringLiteral("responsable"), QStringLiteral("responsable"), 120),
        column(grdDepot, 3, QStringLiteral("fonction"), QStringLiteral("fonction"), 90),
        column(grdDepot, 4, QStringLiteral("tel"), QStringLiteral("tél."), 90),
        column(grdDepot, 5, QStringLiteral("localisation_depot"), QStringLiteral("localisation"), 140),
        column(grdDepot, 6, QStringLiteral("ville"), QStringLiteral("ville"), 90),
        column(grdDepot, 7, QStringLiteral("code_post"), QStringLiteral("code postal"), 80),
    });
    const auto orderColumns = [&](tdv::ui::DataGrid *grid, const QString &party, const QString &partyTitle) {
        grid->setColumns({
            column(grid, 0, QStringLiteral("Num_Commande"), QStringLiteral("Cde n°"), 75),
            column(grid, 1, QStringLiteral("Date_Commande"), QStringLiteral("Date"), 80),
            column(grid, 2, party, partyTitle, 180),
            column(grid, 3, QStringLiteral("total_ht"), QStringLiteral("Total HT"), 90, money),
            column(grid, 4, QStringLiteral("Montant_Remise"), QStringLiteral("Remise"), 75, money),
            column(grid, 5, QStringLiteral("TotalHtNet"), QStringLiteral("Total Ht Net"), 90, money),
            column(grid, 6, QStringLiteral("total_tva"), QStringLiteral("Total Tva"), 80, money),
            column(grid, 7, QStringLiteral("TotalTtc"), QStringLiteral("TTC"), 90, money),
        });
    };
    orderColumns(grdCommandeClient, QStringLiteral("nom"), QStringLiteral("Client"));
    orderColumns(grdCommandeFour, QStringLiteral("Fournisseur"), QStringLiteral("Fournisseur"));
}

void TfmListeElement::SetMode(const QString &mode)
{
    mode_ = mode;
}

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

tdv::ui::DataSource *TfmListeElement::currentSource() const
{
    switch (kind()) {
    case Kind::Depot:
        return dsDepot;
    case Kind::CommandeClient:
        return dsCommandeClient;
    case Kind::CommandeFour:
        return dsCommandeFour;
    case Kind::Article:
        break;
    }
    return dsArticle;
}

DataSet *TfmListeElement::currentDataSet() const
{
    return currentSource()->dataSet();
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

void TfmListeElement::showEvent(QShowEvent *event)
{
    tdv::ui::guarded([this] { activate(); });
    Form::showEvent(event);
    currentGrid()->setFocus();
}

void TfmListeElement::openIfClosed(DataSet &dataSet)
{
    if (dataSet.isActive())
        return;
    dataSet.open();
    FormatDataSetFields(dataSet);
}

void TfmListeElement::activate()
{
    pgGrids->setCurrentWidget(currentGrid());
    pnlLegend->setVisible(kind() == Kind::Article);
    DBNavigator1->setDataSource(currentSource());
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
    updateCaption();
}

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

void TfmListeElement::updateCaption()
{
    DataSet *ds = currentDataSet();
    const int recNo = ds && ds->isActive() ? ds->recNo() : 0;
    const int count = ds && ds->isActive() ? ds->recordCount() : 0;
    setWindowTitle(modeTitle() + QStringLiteral(" - (") + QString::number(recNo) + QLatin1Char('/') +
                   QString::number(count) + QLatin1Char(')'));
}

void TfmListeElement::sortArticles(const QString &field)
{
    const QString sql = withOrderBy(qryArticle->sql(), field);
    qryArticle->close();
    qryArticle->setSql(sql);
    openIfClosed(*tblUniteMesure);
    openIfClosed(*qryArticle);
    if (isVisible())
        updateCaption();
}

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
