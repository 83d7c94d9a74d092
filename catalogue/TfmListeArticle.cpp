/*
 * Runs the article list window: a tab bar switches between the module's shared article grid, a
 * read-only serial-number table and a read-only view of composed articles, each in its own grid. A
 * hidden filter panel picks a search mode by radio button. The two text modes filter as the user
 * types. The other modes filter when Execute is pressed. Both paths build their criteria in
 * criteria() and pass them to applyFilter(), which puts a predicate on dm().Article and refreshes
 * the buttons and caption. Execute() must run prepare() first, which adds the family-label column
 * and opens the two private tables.
 */
#include "catalogue/TfmListeArticle.h"

#include "catalogue/ArticleCard.h"
#include "catalogue/ReferenceLists.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleDeletion.h"
#include "datalayer/articles/Families.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/FieldType.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/HelpLinks.h"
#include "shell/kit/DataModule.h"
#include "shell/kit/Pickers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QToolButton>

#include <memory>

using namespace tdv::ui;
using tdv::data::ArticleListCriteria;

namespace {

// Family labels by code for the list's family column, read when the list
// opens (families change only through their own windows).
QHash<QString, QString> &familyLabelCache()
{
    // One cache shared by every article list in the process. The calculated-field handler reads
    // it, and ensureFamilyColumn replaces it each time a list opens.
    static QHash<QString, QString> labels;
    return labels;
}

// The family's label beside each article: a calculated field of the
// module's article table, added once.
void ensureFamilyColumn()
{
    tdv::db::Table &article = dm().Article;
    // The table is closed whenever it is open, even when the field already exists, so that the
    // reopen below recalculates every row with the freshly loaded labels.
    const bool active = article.isActive();
    if (active)
        article.close();
    // The lookup makes this idempotent: the field and its handler are added only on the first
    // opening in the process, so later openings do not chain a second handler.
    if (!article.findField(QStringLiteral("VnomFamille"))) {
        article.addCalculatedField(QStringLiteral("VnomFamille"), tdv::db::FieldType::Alpha, 70);
        // The handler upper-cases the row's family code before the lookup. A code absent from the
        // cache gives an empty label through QHash::value, and a table without Code_famille also
        // gives an empty label.
        TDataModule1::chainEvent(article.onCalcFields, [](tdv::db::DataSet &ds) {
            const tdv::db::Field *code = ds.findField(QStringLiteral("Code_famille"));
            ds.fieldByName(QStringLiteral("VnomFamille"))
                ->setAsString(code ? familyLabelCache().value(code->asString().toUpper()) : QString());
        });
    }
    // The cache is reloaded before open() so that the first calculation after opening already sees
    // families added or renamed since the last opening.
    familyLabelCache() = tdv::data::familyLabels(dm().mydb);
    article.open();
}

QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

// Builds one legend entry: a 14×14 square filled with the colour, plus a text label. The object
// name goes on the text label, not on the box.
QWidget *legendSquare(QWidget *parent, const QColor &colour, const QString &name, const QString &text)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 8, 0);
    auto *square = new QLabel(box);
    square->setFixedSize(14, 14);
    square->setStyleSheet(QStringLiteral("background:%1;border:1px solid #808080;").arg(colour.name()));
    auto *label = new QLabel(text, box);
    label->setObjectName(name);
    row->addWidget(square);
    row->addWidget(label);
    return box;
}

} // namespace

TfmListeArticle::TfmListeArticle(QWidget *owner) : ListWindow(owner, QStringLiteral("TfmListeArticle"))
{
    setWindowTitle(QStringLiteral("Liste des articles"));
    resize(980, 620);

    // The tab indexes are fixed by this order: 0 for all articles, 1 for serial numbers, 2 for
    // nomenclatures. showPage maps them back to grids.
    PageControl1 = named(new QTabBar(this), QStringLiteral("PageControl1"));
    PageControl1->addTab(QStringLiteral("&Tous les articles"));
    PageControl1->addTab(QStringLiteral("Articles - &N° de série"));
    PageControl1->addTab(QStringLiteral("Articles - N&omenclatures"));
    topArea()->addWidget(PageControl1);
    buildPanel();

    // The grid sits on the module's own article data source, so the filter, sort and cursor set
    // here are the ones every other user of dm().Article sees.
    dbGridArticle = addGrid(&dm().dsArticle, QStringLiteral("dbGridArticle"));
    kit::setColumns(dbGridArticle, objectName(),
                    {{"Num_Ligne", "N°", 60},
                     {"Code_article", "Article", 120},
                     {"VnomArticleReferencer", "Désignation", 300},
                     {"VpuVenteTtc", "PU TTC", 90},
                     {"STOCK_ACTUEL", "Stock", 80},
                     {"VnomFamille", "Famille", 160}});
    auto *model = dbGridArticle->dataModel();
    // Stock state of each row: not managed (lime), below its minimum (red),
    // above its maximum (aqua), expiry alert reached (yellow).
    const auto state = [this](int row) -> int {
        tdv::db::DataSet *ds = dbGridArticle->dataSet();
        if (!ds)
            return 0;
        // A field missing from the data set yields a null QVariant. That reads as false for
        // STOCK_GERE, which makes the row state 1, and as 0 for the stock amounts.
        const auto value = [ds, row](const char *name) {
            const tdv::db::Field *f = ds->findField(QString::fromLatin1(name));
            return f ? ds->rowValue(row, f->index()) : QVariant();
        };
        const QVariant alert = value("Date_Alerte");
        const QVariant expiry = value("Date_peremption");
        // The alert counts only when both dates are valid, the alert does not fall after the
        // expiry date, and the alert date has already been reached today or earlier.
        if (!alert.isNull() && !expiry.isNull() && alert.toDate().isValid() && expiry.toDate().isValid() &&
            alert.toDate() <= expiry.toDate() && alert.toDate() <= QDate::currentDate())
            return 4;
        if (!value("STOCK_GERE").toBool())
            return 1;
        const double stock = value("Stock_actuel").toDouble();
        const double min = value("Stock_Min").toDouble();
        const double max = value("Stock_Max").toDouble();
        if (max != 0 && stock > max)
            return 3;
        if (min != 0 && min > stock)
            return 2;
        return 0;
    };
    // State 0 and any unexpected value return an invalid QColor, so only the four flagged states
    // get a background.
    model->setRowBackground([state](int row) -> QColor {
        switch (state(row)) {
        case 1:
            return rgb(0, 255, 0);
        case 2:
            return rgb(255, 0, 0);
        case 3:
            return rgb(0, 255, 255);
        case 4:
            return rgb(255, 255, 0);
        }
        return {};
    });
    // The text colour is chosen to stay readable on each background: black on lime and yellow,
    // white on red, blue on aqua.
    model->setRowForeground([state](int row) -> QColor {
        switch (state(row)) {
        case 1:
        case 4:
            return Qt::black;
        case 2:
            return Qt::white;
        case 3:
            return Qt::blue;
        }
        return {};
    });

    // The serial-number table is a separate read-only table. prepare() opens it and the destructor
    // closes it. Its order is changed only through the column-title handler below.
    tblNumSerie.setSessionName(QStringLiteral("MaSession"));
    tblNumSerie.setDatabaseName(QStringLiteral("database"));
    tblNumSerie.setTableName(QStringLiteral("num_serie.db"));
    tblNumSerie.setReadOnly(true);
    dsNumSerie = new DataSource(&tblNumSerie, this, QStringLiteral("dsNumSerie"));
    dbgNumSerie = addGrid(dsNumSerie, QStringLiteral("dbgNumSerie"));
    kit::setColumns(dbgNumSerie, objectName(),
                    {{"num_ligne", "ID", 60},
                     {"Num_Serie", "N° de série", 150},
                     {"livrer", "En stock", 70},
                     {"Reparation", "En réparation", 90},
                     {"code_fab", "Fabricant", 90},
                     {"Date_Fab", "Fabrication", 90},
                     {"Code_article", "Article", 110},
                     {"Code_Depot", "Emplacement", 90},
                     {"Num_Commande", "N° pièce", 100},
                     {"Date_Piece", "Date pièce", 90}});

    // This is a second, filtered view of article.db, separate from dm().Article, so browsing
    // composed articles never moves the main list's cursor. mnConsulterClick bridges the two views
    // by code.
    tblComposer.setSessionName(QStringLiteral("MaSession"));
    tblComposer.setDatabaseName(QStringLiteral("database"));
    tblComposer.setTableName(QStringLiteral("article.db"));
    tblComposer.setReadOnly(true);
    tblComposer.setFilter(tdv::db::Predicate::eq(QStringLiteral("Compose"), true));
    tblComposer.setFiltered(true);
    dsComposer = new DataSource(&tblComposer, this, QStringLiteral("dsComposer"));
    dbgNomenclature = addGrid(dsComposer, QStringLiteral("dbgNomenclature"));
    kit::setColumns(dbgNomenclature, objectName(),
                    {{"Code_article", "Code article", 120},
                     {"Nom_Article", "Désignation", 300},
                     {"Stock_actuel", "Stock réel", 90},
                     {"Code_famille", "Famille", 90}});

    // The legend mirrors the row colours. The white "Stock géré" square stands for managed rows
    // within their bounds, which state 0 leaves uncoloured.
    auto *legend = new QWidget(this);
    auto *legendRow = new QHBoxLayout(legend);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->addWidget(
        legendSquare(legend, rgb(255, 0, 0), QStringLiteral("lblRupture"), QStringLiteral("Rupture (<min)")));
    legendRow->addWidget(legendSquare(legend, rgb(0, 255, 255), QStringLiteral("lblSurplus"),
                                      QStringLiteral("Surplus (>max)")));
    legendRow->addWidget(
        legendSquare(legend, Qt::white, QStringLiteral("lblGerer"), QStringLiteral("Stock géré")));
    legendRow->addWidget(legendSquare(legend, rgb(0, 255, 0), QStringLiteral("lblNonGerer"),
                                      QStringLiteral("Stock non géré")));
    legendRow->addWidget(legendSquare(legend, rgb(255, 255, 0), QStringLiteral("lblPeremption"),
                                      QStringLiteral("Péremption")));
    legendRow->addStretch();
    bottomArea()->addWidget(legend);

    addNavigator(NavigateButton::First | NavigateButton::Prior | NavigateButton::Next | NavigateButton::Last |
                 NavigateButton::Refresh);
    cmdCreate = addButton(QStringLiteral("cmdCreate"), QStringLiteral("Créer..."));
    cmdView = addButton(QStringLiteral("cmdView"), QStringLiteral("Voir fiche..."));
    cmdDelete = addButton(QStringLiteral("cmdDelete"), QStringLiteral("Supprimer"));
    cmdSearchPanel = addButton(QStringLiteral("cmdSearchPanel"), QStringLiteral("Recherche filtrée"));
    cmdSearchPanel->setCheckable(true);
    addButtonGap();
    addStandardButton(kit::StandardButton::Help, QStringLiteral("cmdHelp"), QStringLiteral("&Aide"));
    addStandardButton(kit::StandardButton::Close, QStringLiteral("cmdClose"), QStringLiteral("&Fermer"));
    connectAction(cmdCreate, &QPushButton::clicked, this, [this] { mnCreerClick(); });
    connectAction(cmdView, &QPushButton::clicked, this, [this] { mnConsulterClick(); });
    connectAction(cmdDelete, &QPushButton::clicked, this, [this] { mnSupprimerClick(); });
    connectAction(cmdSearchPanel, &QPushButton::clicked, this, [this] { toggleSearchPanel(); });
    auto *f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    // F2 goes through guarded() like the other commands, so errors raised by mnCreerClick are
    // handled the same way as a button click.
    connect(f2, &QShortcut::activated, this, [this] { guarded([this] { mnCreerClick(); }); });

    // The grid's context menu repeats the commands.
    dbGridArticle->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view and delete entries copy the enabled state that UpdateMenus last set on the buttons,
    // so an empty list offers only create and close.
    connect(dbGridArticle, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(cmdCreate->text(), this, [this] { guarded([this] { mnCreerClick(); }); });
        menu.addAction(cmdView->text(), this, [this] { guarded([this] { mnConsulterClick(); }); })
            ->setEnabled(cmdView->isEnabled());
        menu.addAction(cmdDelete->text(), this, [this] { guarded([this] { mnSupprimerClick(); }); })
            ->setEnabled(cmdDelete->isEnabled());
        menu.addAction(QStringLiteral("Fermer"), this, [this] { setModalResult(mrCancel); });
        menu.exec(dbGridArticle->viewport()->mapToGlobal(at));
    });
    // Double-click and Enter on the article grid, and double-click on the nomenclature grid, open
    // the card. The serial-number grid has no such binding.
    connectAction(dbGridArticle, &DataGrid::recordDoubleClicked, this, [this] { mnConsulterClick(); });
    connectAction(dbGridArticle, &DataGrid::enterPressed, this, [this] { mnConsulterClick(); });
    connectAction(dbgNomenclature, &DataGrid::recordDoubleClicked, this, [this] { mnConsulterClick(); });
    connectAction(dbGridArticle, &DataGrid::titleClicked, this,
                  [this](int, const QString &field) { sortBy(field); });
    // Serial numbers: "ID" back to the primary order, the others by their index.
    connectAction(dbgNumSerie, &DataGrid::titleClicked, this, [this](int, const QString &field) {
        // Only four columns can sort. num_ligne maps to an empty index name, meaning the primary
        // order. Any other column returns with the order unchanged; for example, clicking
        // "Date_Fab" does nothing.
        const QString f = field.toLower();
        const QString index = f == QLatin1String("code_fab")       ? QStringLiteral("CodeFab")
                              : f == QLatin1String("code_article") ? QStringLiteral("CodeArticle")
                              : f == QLatin1String("code_depot")   ? QStringLiteral("CodeDepot")
                                                                   : QString();
        if (f != QLatin1String("num_ligne") && index.isEmpty())
            return;
        WaitCursor wait;
        tblNumSerie.setIndexName(index);
        // After an index change the table goes back to its first row, so the grid starts at the
        // top of the new order.
        tblNumSerie.first();
    });
    connect(PageControl1, &QTabBar::currentChanged, this, [this](int index) { showPage(index); });

    showCounts([this] {
        // While dm().Article is filtered, the count caption says so, because the count then covers
        // only the matching articles.
        return dm().Article.filtered() ? text("strstrFiltre", QStringLiteral("Filtre : article(s) trouvés"))
                                       : QStringLiteral("Articles");
    });
    onHelp = [] { OpenHelpPage(QStringLiteral("/gestion-des-articles")); };
    translate();
}

TfmListeArticle::~TfmListeArticle()
{
    // Only the two private tables are closed here. dm().Article is shared and stays open.
    tblNumSerie.close();
    tblComposer.close();
}

void TfmListeArticle::buildPanel()
{
    Panel3 = named(new QGroupBox(QStringLiteral("Recherche filtrée"), this), QStringLiteral("Panel3"));
    auto *grid = new QGridLayout(Panel3);
    rbTous = named(new QRadioButton(QStringLiteral("tous les articles"), Panel3), QStringLiteral("rbTous"));
    rbCode = named(new QRadioButton(QStringLiteral("par code article"), Panel3), QStringLiteral("rbCode"));
    rbDesignation =
        named(new QRadioButton(QStringLiteral("par désignation"), Panel3), QStringLiteral("rbDesignation"));
    rbReference =
        named(new QRadioButton(QStringLiteral("par référence"), Panel3), QStringLiteral("rbReference"));
    rbCriteres = named(new QRadioButton(QStringLiteral("sinon, précisez le(s) critère(s)"), Panel3),
                       QStringLiteral("rbCriteres"));
    auto *modes = new QHBoxLayout;
    // The handler reacts only to the button being turned on. Otherwise every switch would run
    // modeChanged twice, once for the button turned off and once for the one turned on.
    for (QRadioButton *rb : {rbTous, rbCode, rbDesignation, rbReference, rbCriteres}) {
        modes->addWidget(rb);
        connect(rb, &QRadioButton::toggled, this, [this, rb](bool on) {
            if (on)
                guarded([this] { modeChanged(); });
        });
    }
    modes->addStretch();
    grid->addLayout(modes, 0, 0, 1, 6);

    // Builds one criterion row: a checkbox, an edit and a "…" picker button, placed in grid
    // columns column*2 and column*2+1. The checkbox enables or disables its edit and picker
    // together.
    const auto criterion = [this, grid](int column, const QString &box, const QString &caption,
                                        const QString &edit, const QString &button, QCheckBox *&cb,
                                        QLineEdit *&ed, QToolButton *&spd) {
        cb = named(new QCheckBox(caption, Panel3), box);
        ed = named(new QLineEdit(Panel3), edit);
        spd = named(new QToolButton(Panel3), button);
        spd->setText(QStringLiteral("…"));
        auto *row = new QHBoxLayout;
        row->addWidget(cb);
        row->addWidget(ed, 1);
        row->addWidget(spd);
        grid->addLayout(row, 1, column * 2, 1, 2);
        connect(cb, &QCheckBox::toggled, this, [ed, spd](bool on) {
            ed->setEnabled(on);
            spd->setEnabled(on);
        });
    };
    criterion(0, QStringLiteral("cbFamille"), QStringLiteral("de la famille"), QStringLiteral("edFamille"),
              QStringLiteral("spdFamille"), cbFamille, edFamille, spdFamille);
    criterion(1, QStringLiteral("cbMarque"), QStringLiteral("de la marque"), QStringLiteral("edMarque"),
              QStringLiteral("spdMarque"), cbMarque, edMarque, spdMarque);
    criterion(2, QStringLiteral("cbFournisseur"), QStringLiteral("du fournisseur"),
              QStringLiteral("edFournisseur"), QStringLiteral("spdFournisseur"), cbFournisseur, edFournisseur,
              spdFournisseur);
    edFamille->setMaxLength(8);
    edFournisseur->setMaxLength(8);
    edMarque->setMaxLength(30);
    connectAction(spdFamille, &QToolButton::clicked, this, [this] {
        // pickCode returns no value when the picker is cancelled, and the edit then keeps its
        // text.
        if (const auto code = pickCode(QStringLiteral("famille")))
            edFamille->setText(*code);
    });
    connectAction(spdFournisseur, &QToolButton::clicked, this, [this] {
        if (const auto code = pickCode(QStringLiteral("fournisseur")))
            edFournisseur->setText(*code);
    });
    connectAction(spdMarque, &QToolButton::clicked, this, [this] {
        // The pickBrand hook is used when it is set. Otherwise the brand window opens modally, and
        // the current Marque row's name is taken only when that window returns 1 and the table is
        // active. An empty name leaves the edit unchanged.
        const QString name = pickBrand ? pickBrand() : [this] {
            TfmMarque brands(this);
            return brands.Execute() == 1 && dm().Marque.isActive()
                       ? dm().Marque.fieldByName(QStringLiteral("NOM_MARQUE"))->asString()
                       : QString();
        }();
        if (!name.isEmpty())
            edMarque->setText(name);
    });

    rbGerer = named(new QRadioButton(QStringLiteral("gérer"), Panel3), QStringLiteral("rbGerer"));
    rbNonGerer = named(new QRadioButton(QStringLiteral("non gérer"), Panel3), QStringLiteral("rbNonGerer"));
    rbLesDeux = named(new QRadioButton(QStringLiteral("les deux"), Panel3), QStringLiteral("rbLesDeux"));
    // Both stock kinds is the default. cbStockNonNul starts disabled, and modeChanged enables it
    // only in the all and criteria modes.
    rbLesDeux->setChecked(true);
    auto *stockBox = named(new QGroupBox(QStringLiteral("Stock"), Panel3), QStringLiteral("gbStock"));
    auto *stockRow = new QHBoxLayout(stockBox);
    stockRow->addWidget(rbGerer);
    stockRow->addWidget(rbNonGerer);
    stockRow->addWidget(rbLesDeux);
    cbStockNonNul =
        named(new QCheckBox(QStringLiteral("Stock différent de 0"), Panel3), QStringLiteral("cbStockNonNul"));
    cbStockNonNul->setEnabled(false);
    edRecherche = named(new QLineEdit(Panel3), QStringLiteral("edRecherche"));
    // The search edit and the Execute button are never shown together: modeChanged shows the edit
    // in the text modes and the button in the others.
    edRecherche->setHidden(true);
    edRecherche->setClearButtonEnabled(true);
    cmdExecuter = named(new QPushButton(QStringLiteral("&Exécuter"), Panel3), QStringLiteral("cmdExecuter"));
    auto *last = new QHBoxLayout;
    last->addWidget(stockBox);
    last->addWidget(cbStockNonNul);
    last->addWidget(edRecherche, 1);
    last->addStretch();
    last->addWidget(cmdExecuter);
    grid->addLayout(last, 2, 0, 1, 6);
    connectAction(cmdExecuter, &QPushButton::clicked, this, [this] { cmdExecuterClick(); });
    // Every keystroke re-filters the table. Enter only moves focus to the grid, because the filter
    // is already applied.
    connect(edRecherche, &QLineEdit::textChanged, this,
            [this](const QString &t) { guarded([&] { searchTextChanged(t); }); });
    connect(edRecherche, &QLineEdit::returnPressed, this, [this] { dbGridArticle->setFocus(); });

    // No mode is checked yet, so every criterion control starts disabled. modeChanged enables the
    // checkboxes in criteria mode, and each edit then follows its checkbox.
    for (QCheckBox *cb : {cbFamille, cbMarque, cbFournisseur})
        cb->setEnabled(false);
    for (QWidget *w : std::initializer_list<QWidget *>{edFamille, edMarque, edFournisseur, spdFamille,
                                                       spdMarque, spdFournisseur})
        w->setEnabled(false);
    Panel3->setHidden(true);
    topArea()->addWidget(Panel3);
}

// The family column must be set up before the article grid is used. UpdateMenus comes after the
// tables open, because it reads whether dm().Article has a row.
void TfmListeArticle::prepare()
{
    WaitCursor wait;
    ensureFamilyColumn();
    tblNumSerie.open();
    tblComposer.open();
    UpdateMenus();
    updateCaption();
}

int TfmListeArticle::Execute()
{
    prepare();
    // The registration lives only for the duration of exec(), so the window counts as a registered
    // list only while it is shown.
    ListWindowRegistration registration(objectName(), this);
    dbGridArticle->setFocus();
    const int result = exec();
    // Clearing the search text fires searchTextChanged, so in a text mode the filter is re-applied
    // with empty text before Execute returns.
    edRecherche->clear();
    return result;
}

void TfmListeArticle::UpdateMenus()
{
    tdv::db::Table &article = dm().Article;
    // count_ is only 0 or 1, not a record count. It is 1 when the table is open and not empty,
    // since bof and eof are both true only on an empty data set.
    count_ = article.isActive() && !(article.bof() && article.eof()) ? 1 : 0;
    cmdCreate->setEnabled(true);
    cmdView->setEnabled(count_ != 0);
    cmdDelete->setEnabled(count_ != 0);
}

void TfmListeArticle::toggleSearchPanel()
{
    const bool show = Panel3->isHidden();
    Panel3->setVisible(show);
    cmdSearchPanel->setChecked(show);
    // Opening the panel with no filter active selects designation mode, which runs modeChanged. If
    // that button is already checked, no toggled signal fires and the panel keeps its state.
    if (show && !dm().Article.filtered())
        rbDesignation->setChecked(true);
}

void TfmListeArticle::modeChanged()
{
    const bool all = rbTous->isChecked();
    const bool crit = rbCriteres->isChecked();
    const bool byText = rbDesignation->isChecked() || rbReference->isChecked();
    // Code mode is a one-shot lookup rather than a filter. It asks for a code, puts the radio back
    // on "tous", and moves to the matching article without regard to case.
    if (rbCode->isChecked()) {
        const QString code = inputBox(QStringLiteral("Recherche par code article"),
                                      QStringLiteral("Indiquez le code de l'article"), QString())
                                 .trimmed();
        // Checking "tous" fires toggled, which runs modeChanged again for the all mode and resets
        // the panel, before the typed code is examined.
        rbTous->setChecked(true);
        if (code.isEmpty())
            return;
        if (!dm().Article.locate(QStringLiteral("Code_article"), code,
                                 tdv::db::LocateOption::CaseInsensitive)) {
            warningBeep();
            messageBox(QStringLiteral("Information"),
                       QStringLiteral("Désolé, l'article ") + code + QStringLiteral("  n'existe pas !"),
                       Icon::Information);
        }
        return;
    }
    // The remaining modes configure the panel. Stock options apply only to the all and criteria
    // modes. Leaving criteria mode unchecks family, brand and supplier, and their toggled handlers
    // then disable the matching edits.
    cmdExecuter->setVisible(!byText);
    edRecherche->setVisible(byText);
    cbStockNonNul->setEnabled(all || crit);
    for (QRadioButton *rb : {rbGerer, rbNonGerer, rbLesDeux})
        rb->setEnabled(all || crit);
    for (QCheckBox *cb : {cbFamille, cbMarque, cbFournisseur}) {
        if (!crit)
            cb->setChecked(false);
        cb->setEnabled(crit);
    }
    if (!all && !crit)
        cbStockNonNul->setChecked(false);
    if (byText) {
        edRecherche->setPlaceholderText(rbDesignation->isChecked()
                                            ? text("strstrHintDesignation", QStringLiteral("Désignation..."))
                                            : text("strstrHintReference", QStringLiteral("Référence...")));
        edRecherche->clear();
        edRecherche->setFocus();
    }
}

ArticleListCriteria TfmListeArticle::criteria() const
{
    // In the text modes only the mode and the text are set, and every other criterion keeps its
    // default. The stock options then do not apply.
    ArticleListCriteria c;
    if (rbDesignation->isChecked() || rbReference->isChecked()) {
        c.mode =
            rbDesignation->isChecked() ? ArticleListCriteria::Designation : ArticleListCriteria::Reference;
        c.text = edRecherche->text();
        return c;
    }
    c.mode = rbCriteres->isChecked() ? ArticleListCriteria::Criteria : ArticleListCriteria::All;
    c.managed = rbGerer->isChecked()      ? tdv::data::StockManagement::Managed
                : rbNonGerer->isChecked() ? tdv::data::StockManagement::NotManaged
                                          : tdv::data::StockManagement::Both;
    // The non-zero-stock flag counts only while its checkbox is enabled, so a tick left over from
    // another mode is ignored.
    c.nonZeroStock = cbStockNonNul->isEnabled() && cbStockNonNul->isChecked();
    if (c.mode == ArticleListCriteria::Criteria) {
        if (cbFamille->isChecked())
            c.family = edFamille->text().trimmed().left(10);
        if (cbFournisseur->isChecked())
            c.supplier = edFournisseur->text().trimmed().left(10);
        if (cbMarque->isChecked())
            c.brand = FilterMarque.toInt();
    }
    return c;
}

void TfmListeArticle::searchTextChanged(const QString &)
{
    // The argument is ignored and the edit is read directly. The handler does nothing outside the
    // designation and reference modes.
    if (!rbDesignation->isChecked() && !rbReference->isChecked())
        return;
    WaitCursor wait;
    applyFilter(criteria());
    // With the search text emptied, the cursor goes back to the first article of the rebuilt view.
    if (edRecherche->text().isEmpty())
        dm().Article.first();
}

void TfmListeArticle::cmdExecuterClick()
{
    if (rbCriteres->isChecked()) {
        // The checks run in a fixed order: no criterion ticked, then an unknown brand, then the
        // data layer's own refusal of the full criteria.
        if (!cbFamille->isChecked() && !cbMarque->isChecked() && !cbFournisseur->isChecked())
            kit::refuse(QStringLiteral("Information"),
                        text("strmsgNoCriteria", QStringLiteral("Veuillez cocher au moins un critère.")));
        if (cbMarque->isChecked()) {
            // The brand name is looked up as a code, which is stored as text for criteria() to
            // read. For example, code 7 is stored as "7" and read back as 7. Any code below 1
            // means no such brand.
            const int brand = dm().GetMarqueCode(edMarque->text().trimmed());
            if (brand < 1)
                kit::refuse(QStringLiteral("Marque"),
                            text("strmsgMarqueNotFound", QStringLiteral("Cette marque n'existe pas.")));
            FilterMarque = QString::number(brand);
        }
    }
    const ArticleListCriteria c = criteria();
    QString french;
    // The data layer returns a translation key and fills `french` with the fallback text, so
    // text() shows the translated message or the French one.
    const QString refusal = tdv::data::articleListRefusal(dm(), c, &french);
    if (!refusal.isEmpty())
        kit::refuse(QStringLiteral("Information"), text(refusal.toLatin1().constData(), french));
    // These record the family and supplier codes of the filter last applied, after trimming and
    // the 10-character cut.
    FilterFamille = c.family;
    FilterFour = c.supplier;
    WaitCursor wait;
    applyFilter(c);
}

void TfmListeArticle::applyFilter(const ArticleListCriteria &c)
{
    tdv::db::Table &article = dm().Article;
    const tdv::db::Predicate p = tdv::data::articleListFilter(c);
    // The view is rebuilt once: by the filter when one is on already, else
    // by switching it on (or off).
    if (p.isAlways()) {
        article.setFiltered(false);
        article.setFilter(p);
    } else {
        article.setFilter(p);
        article.setFiltered(true);
    }
    // A dot on the button's caption shows whether a filter is active, even while the panel is
    // hidden.
    cmdSearchPanel->setText(article.filtered() ? QStringLiteral("Recherche filtrée ●")
                                               : QStringLiteral("Recherche filtrée"));
    // Filtering can empty or refill the view, so the button states and caption are refreshed after
    // every change.
    UpdateMenus();
    updateCaption();
}

void TfmListeArticle::sortBy(const QString &fieldName)
{
    // The data layer maps a column to an index name. An empty name means the column cannot be
    // sorted, and the order then stays as it is.
    const QString index = tdv::data::articleListIndex(fieldName);
    tdv::db::Table &article = dm().Article;
    if (index.isEmpty() || !article.isActive())
        return;
    WaitCursor wait;
    article.setIndexName(index);
    article.first();
}

void TfmListeArticle::showPage(int index)
{
    // Index 1 shows serial numbers and index 2 shows nomenclatures. Index 0, and any other value,
    // shows the article grid.
    showGrid(index == 1 ? dbgNumSerie : index == 2 ? dbgNomenclature : dbGridArticle);
    updateCaption();
}

void TfmListeArticle::mnCreerClick()
{
    // Creation is refused while the Famille table is empty, before the access-level check runs.
    if (dm().TableRecordCount(QStringLiteral("Famille")) == 0) {
        kit::refuse(
            QStringLiteral("Attention"),
            text("strmsgNoFamille", QStringLiteral("Aucune famille d'articles n'existe.\rCréez d'abord une "
                                                   "famille (menu Familles d'articles).")));
    }
    CheckAccessLevel(3);
    // The search text is cleared first, which re-filters in the text modes. The filter is then
    // reset to default criteria before the card opens in creation mode.
    edRecherche->clear();
    applyFilter(ArticleListCriteria{});
    tdv::catalogue::showArticleCard(this, tdv::catalogue::ArticleMode::Creation);
    UpdateMenus();
}

void TfmListeArticle::mnConsulterClick()
{
    tdv::db::Table &article = dm().Article;
    // An empty or closed main table opens nothing, even on the nomenclature tab.
    if (!article.isActive() || (article.bof() && article.eof()))
        return;
    // On the nomenclature tab the composed article's code is located in dm().Article before the
    // card opens. When the code is empty or no row matches, nothing opens.
    if (grid() == dbgNomenclature) {
        const QString code = tblComposer.fieldByName(QStringLiteral("Code_article"))->asString();
        if (code.isEmpty() || !article.locate(QStringLiteral("Code_article"), code))
            return;
    }
    tdv::catalogue::showArticleCard(this, tdv::catalogue::ArticleMode::Consultation);
    UpdateMenus();
}

void TfmListeArticle::mnSupprimerClick()
{
    tdv::db::Table &article = dm().Article;
    if (!article.isActive() || (article.bof() && article.eof()))
        return;
    CheckAccessLevel(tdv::data::kArticleDeleteLevel);
    // The code is cut to 25 characters. The same value is used both for the usage check and for
    // the deletion.
    const QString code = article.fieldByName(QStringLiteral("Code_article"))->asString().left(25);
    const tdv::data::ArticleUsage usage = [&] {
        WaitCursor wait;
        return tdv::data::articleUsage(dm().mydb, code);
    }();
    {
        // References are checked before asking for confirmation, so a referenced article is
        // refused without a question.
        if (usage.refused()) {
            warningBeep();
            messageBox(QStringLiteral("Erreur"),
                       text("strmsgCannotDeleteProduct",
                            QStringLiteral(
                                "Suppression impossible. Article référencé dans les tables suivantes :")) +
                           QStringLiteral("\n\n") + usage.lines(),
                       Icon::Error);
            return;
        }
    }
    warningBeep();
    if (messageBox(text("strmsgConfirm", QStringLiteral("Confirmation")),
                   text("strmsgConfirmDeleteProduct",
                        QStringLiteral("Suppression article courant. Confirmez-vous ?")),
                   Icon::Question, Buttons::YesNo) != mrYes)
        return;
    const tdv::data::ArticleDeletion out = [&] {
        WaitCursor wait;
        return tdv::data::deleteArticle(dm(), code);
    }();
    // The deletion re-checks everything itself. It can still report references (Used), other
    // connected users (NotAlone) or an article already gone (Missing). Every outcome falls through
    // to the refresh below.
    switch (out.status) {
    case tdv::data::ArticleDeletion::Deleted:
        break;
    case tdv::data::ArticleDeletion::Used:
        warningBeep();
        messageBox(
            QStringLiteral("Erreur"),
            text("strmsgCannotDeleteProduct",
                 QStringLiteral("Suppression impossible. Article référencé dans les tables suivantes :")) +
                QStringLiteral("\n\n") + out.usage.lines(),
            Icon::Error);
        break;
    case tdv::data::ArticleDeletion::NotAlone:
        warningBeep();
        messageBox(QStringLiteral("Erreur"),
                   QStringLiteral("Impossible !! La suppression d'un article affecte plusieurs tables\n"
                                  "où il est référencé. Vous ne pouvez effectuer cette opération\n"
                                  "que si aucun autre utilisateur n'est connecté à la base de données.\n") +
                       (out.connectedUsers >= 0
                            ? QStringLiteral("Actuellement  ") + QString::number(out.connectedUsers) +
                                  QStringLiteral("  utilisateurs sont connectés à la base.\n")
                            : QString()) +
                       QStringLiteral("Opération annulée."),
                   Icon::Error);
        break;
    case tdv::data::ArticleDeletion::Missing:
        messageBox(QStringLiteral("Information"),
                   text("strmsgArticleGone", QStringLiteral("Cet article n'existe plus.")),
                   Icon::Information);
        break;
    }
    // The table is refreshed whatever the outcome, so the grid reflects deletions made here or by
    // other users, and the buttons and caption follow.
    article.refresh();
    UpdateMenus();
    updateCaption();
}
