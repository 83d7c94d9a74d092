/*
 * A picker window for articles: a grid over tblArticle, a designation search box, an optional
 * criteria panel on the right, quick creation, and OK and Cancel. Every filter goes through
 * setFilter, which stores the predicate, applies it through the data layer and calls recount.
 * recount counts the matches one event-loop turn later and shows "title - (row/count)" in the
 * caption. OK, a double-click and Enter all go through choose(), which asks the data layer whether
 * the current row may be taken before setting mrOk. When the window closes, done() clears the
 * search and filter but keeps the chosen article current. pickArticle at the end sets up one
 * picker and returns the chosen code.
 */
#include "catalogue/TFmQuickListeArticle.h"

#include "catalogue/ArticlePicker.h"
#include "catalogue/ReferenceLists.h"
#include "catalogue/TQuickCreation.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleSearch.h"
#include "datalayer/articles/QuickArticle.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/ViewCount.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/Columns.h"
#include "shell/TfrmDialogTree.h"
#include "shell/kit/DataModule.h"
#include "shell/kit/Pickers.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace tdv::ui;
using tdv::data::ArticleCriteria;
using tdv::data::StockKind;

namespace {

const QString kModule = QStringLiteral("TFmQuickListeArticle");

// The columns in their fixed order; callers show or hide them by index.
QList<kit::Column> pickerColumns()
{
    // The order matters: index 5 is Pu_achat_HT, which the constructor hides, so the purchase
    // price starts out of view.
    return {{"Code_article", "Article", 90},
            {"VnomArticleReferencer", "Désignation", 260},
            {"VpuVenteTtc", "PU vente TTC", 90, "0.00"},
            {"Pu_Vente_HT", "PU Vente HT", 90, "0.00"},
            {"montant_tva", "MT TVA", 70},
            {"Pu_achat_HT", "Pu achat ht", 90, "0.00"},
            {"Stock_actuel", "Stock réel", 70},
            {"Code_famille", "Famille", 70}};
}

} // namespace

TFmQuickListeArticle::TFmQuickListeArticle(QWidget *owner)
    : ListWindow(owner, QStringLiteral("TFmQuickListeArticle"))
{
    setWindowTitle(text("strstrProductList", QStringLiteral("Liste des articles")));
    resize(820, 480);

    // Top bar: the panel button and the designation search.
    auto *top = new QHBoxLayout;
    cmdShowFilter = named(new QPushButton(QStringLiteral("F11 ="), this), QStringLiteral("cmdShowFilter"));
    cmdShowFilter->setToolTip(QStringLiteral("active/désactive le panneau de recherche filtrée"));
    cmdShowFilter->setIcon(QIcon::fromTheme(QStringLiteral("view-filter")));
    cmdShowFilter->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lblSearch1 = named(new QLabel(QStringLiteral("Filtre par désign."), this), QStringLiteral("lblSearch1"));
    edSearch1 = named(new QLineEdit(this), QStringLiteral("edSearch1"));
    edSearch1->setMaxLength(80);
    lblSearch1->setBuddy(edSearch1);
    top->addWidget(cmdShowFilter);
    top->addWidget(lblSearch1);
    top->addWidget(edSearch1, 1);
    top->addStretch(0);
    topArea()->addLayout(top);

    tblArticle.setSessionName(QStringLiteral("MaSession"));
    tblArticle.setObjectName(QStringLiteral("tblArticle"));
    dsArticle = new DataSource(&tblArticle, this, QStringLiteral("dsArticle"));
    ItemsGrid = addGrid(dsArticle, QStringLiteral("ItemsGrid"));
    // The table is opened before the first count and before the columns are set.
    tdv::data::openArticleTable(dm(), tblArticle);
    recount();
    kit::setColumns(ItemsGrid, objectName(), pickerColumns());
    setColumnShown(5, false);
    ApplyGridFontSize(ItemsGrid);
    // A RowHeight of zero or less leaves the grid's own row height.
    if (RowHeight > 0)
        ItemsGrid->setRowHeight(RowHeight);

    // Stock levels at a glance: lime for articles without stock management,
    // red under the minimum, aqua over the maximum.
    const auto value = [this](int row, const char *field) {
        // A field missing from the table gives an invalid QVariant, which reads as false and 0
        // below.
        const tdv::db::Field *f = tblArticle.findField(QString::fromLatin1(field));
        return f ? tblArticle.rowValue(row, f->index()) : QVariant();
    };
    // 0 means the stock is not managed; -1 means no colour, either because the minimum or maximum
    // is 0 or because the stock lies in range; 1 means below the minimum; 2 means above the
    // maximum. For example, with min 5 and max 20, a stock of 3 gives 1 (red), 25 gives 2 (aqua)
    // and 10 gives -1.
    const auto level = [value](int row) {
        if (!value(row, "STOCK_GERE").toBool())
            return 0;
        const double min = value(row, "Stock_Min").toDouble();
        const double max = value(row, "Stock_Max").toDouble();
        if (min == 0 || max == 0)
            return -1;
        const double stock = value(row, "Stock_actuel").toDouble();
        if (min > stock)
            return 1;
        return stock > max ? 2 : -1;
    };
    // The background and foreground lambdas share level(), so a row's two colours always match its
    // case; -1 gives a default-constructed QColor in both.
    ItemsGrid->dataModel()->setRowBackground([level](int row) {
        switch (level(row)) {
        case 0:
            return QColor(0, 255, 0);
        case 1:
            return QColor(Qt::red);
        case 2:
            return QColor(0, 255, 255);
        default:
            return QColor();
        }
    });
    ItemsGrid->dataModel()->setRowForeground([level](int row) {
        switch (level(row)) {
        case 0:
            return QColor(Qt::black);
        case 1:
            return QColor(Qt::white);
        case 2:
            return QColor(Qt::blue);
        default:
            return QColor();
        }
    });

    // Must come after addGrid, because buildPanel moves gridPages() into a new horizontal layout.
    buildPanel();

    // Bottom bar: quick creation, navigator, OK, Cancel.
    cmdAdd = addButton(QStringLiteral("cmdAdd"), QStringLiteral("Création rapide (F2)"));
    addNavigator(NavigateButton::First | NavigateButton::Prior | NavigateButton::Next | NavigateButton::Last |
                 NavigateButton::Refresh);
    addButtonGap();
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    cmdOk->setDefault(true);
    cmdOk->setAutoDefault(true);
    // Cancel closes with mrNo, which pickArticle treats like any result other than mrOk and
    // returns an empty code.
    cmdCancel = addButton(QStringLiteral("cmdCancel"), QStringLiteral("&Annuler"), mrNo);

    // OK does not close directly: choose() may refuse the current row and keep the window open.
    connectAction(cmdOk, &QPushButton::clicked, this, [this] { choose(); });
    connect(ItemsGrid, &DataGrid::recordDoubleClicked, this, [this] { guarded([this] { choose(); }); });
    connect(ItemsGrid, &DataGrid::enterPressed, this, [this] { guarded([this] { choose(); }); });
    connectAction(cmdAdd, &QPushButton::clicked, this, [this] { quickCreation(); });
    connectAction(cmdShowFilter, &QPushButton::clicked, this, [this] { toggleFilterPanel(); });
    // Each keystroke replaces the filter with a designation search for the whole text typed so
    // far.
    connectAction(edSearch1, &QLineEdit::textChanged, this,
                  [this](const QString &t) { searchDesignation(t); });
    // Return moves focus to the grid, where a second Enter chooses the current article.
    connectAction(edSearch1, &QLineEdit::returnPressed, this, [this] { ItemsGrid->setFocus(); });
    connect(ItemsGrid, &DataGrid::titleClicked, this,
            [this](int, const QString &field) { guarded([this, field] { sortBy(field); }); });
    // Only changes that name no field refresh the caption, and only while the window is shown, so
    // the row number stays current as the user moves.
    connect(dsArticle, &DataSource::dataChanged, this, [this](tdv::db::Field *field) {
        if (!field && isVisible())
            updateCounts();
    });

    // Hiding the button also turns off F11, since keyPressEvent checks that the button is visible.
    if (Edition == QLatin1String("facturation"))
        cmdShowFilter->hide();
    // updateCounts runs after each translation so the caption keeps its counts in the new
    // language.
    translate(QString(), [this] { updateCounts(); });
}

TFmQuickListeArticle::~TFmQuickListeArticle() = default;

void TFmQuickListeArticle::buildPanel()
{
    // The criteria panel at the right of the grid.
    auto *outer = qobject_cast<QVBoxLayout *>(layout());
    // layout() must be a QVBoxLayout that holds gridPages(). The grid pages are put back at the
    // same index inside a horizontal layout, with the panel to their right.
    const int at = outer->indexOf(gridPages());
    outer->removeWidget(gridPages());
    auto *middle = new QHBoxLayout;
    middle->addWidget(gridPages(), 1);
    outer->insertLayout(at, middle, 1);

    Panel3 = named(new QFrame(this), QStringLiteral("Panel3"));
    Panel3->setFrameShape(QFrame::StyledPanel);
    Panel3->setFixedWidth(300);
    middle->addWidget(Panel3);
    auto *column = new QVBoxLayout(Panel3);

    auto *strip = new QHBoxLayout;
    auto *caption =
        named(new QLabel(QStringLiteral("Recherche filtrée"), Panel3), QStringLiteral("lblPanel"));
    caption->setStyleSheet(QStringLiteral("font-weight: bold"));
    auto *close = named(new QToolButton(Panel3), QStringLiteral("cmdClosePanel"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("Fermer le panneau"));
    strip->addWidget(caption, 1);
    strip->addWidget(close);
    column->addLayout(strip);

    auto *selection =
        named(new QGroupBox(QStringLiteral("Sélection d'articles"), Panel3), QStringLiteral("gbSelection"));
    auto *selRows = new QVBoxLayout(selection);
    rbAllArticle = named(new QRadioButton(QStringLiteral("tous les articles"), selection),
                         QStringLiteral("rbAllArticle"));
    rbCodeArticle = named(new QRadioButton(QStringLiteral("par code article"), selection),
                          QStringLiteral("rbCodeArticle"));
    rbDesignation = named(new QRadioButton(QStringLiteral("par désignation"), selection),
                          QStringLiteral("rbDesignation"));
    rbCritere = named(new QRadioButton(QStringLiteral("sinon, précisez le(s) critère(s)"), selection),
                      QStringLiteral("rbCritere"));
    for (QRadioButton *rb : {rbAllArticle, rbCodeArticle, rbDesignation, rbCritere})
        selRows->addWidget(rb);
    rbAllArticle->setChecked(true);
    column->addWidget(selection);

    gbCriteres = named(new QGroupBox(Panel3), QStringLiteral("gbCriteres"));
    auto *critRows = new QGridLayout(gbCriteres);
    // Each criterion is a check box, a text box and a "…" button named from `name`, for example
    // chkFamille, edCboFamille and cmdCboFamille. The box and button start disabled and follow the
    // check box.
    const auto criterion = [this, critRows](QCheckBox *&check, QLineEdit *&edit, QToolButton *&button,
                                            const QString &name, const QString &caption, int length,
                                            int row) {
        check = named(new QCheckBox(caption, gbCriteres), QStringLiteral("chk") + name);
        edit = named(new QLineEdit(gbCriteres), QStringLiteral("edCbo") + name);
        edit->setMaxLength(length);
        button = named(new QToolButton(gbCriteres), QStringLiteral("cmdCbo") + name);
        button->setText(QStringLiteral("…"));
        edit->setEnabled(false);
        button->setEnabled(false);
        critRows->addWidget(check, row, 0);
        critRows->addWidget(edit, row, 1);
        critRows->addWidget(button, row, 2);
        connect(check, &QCheckBox::toggled, this, [edit, button](bool on) {
            edit->setEnabled(on);
            button->setEnabled(on);
        });
    };
    // Family and supplier codes are limited to 8 characters, and brands to 50; applyCriteria cuts
    // family and supplier to 8 characters again.
    criterion(chkFamille, edCboFamille, cmdCboFamille, QStringLiteral("Famille"), QStringLiteral("Famille"),
              8, 0);
    criterion(chkMarque, edCboMarque, cmdCboMarque, QStringLiteral("Marque"), QStringLiteral("Marque"), 50,
              1);
    criterion(chkFour, edCboFour, cmdCboFour, QStringLiteral("Four"), QStringLiteral("Fournisseur"), 8, 2);
    // The whole criteria group stays disabled until "sinon, précisez le(s) critère(s)" is picked.
    gbCriteres->setEnabled(false);
    column->addWidget(gbCriteres);

    gbStock = named(new QGroupBox(QStringLiteral("Type de stocks"), Panel3), QStringLiteral("gbStock"));
    auto *stockRow = new QHBoxLayout(gbStock);
    rbGerer = named(new QRadioButton(QStringLiteral("gérer"), gbStock), QStringLiteral("rbGerer"));
    rbNonGerer = named(new QRadioButton(QStringLiteral("non gérer"), gbStock), QStringLiteral("rbNonGerer"));
    rbAny = named(new QRadioButton(QStringLiteral("les deux"), gbStock), QStringLiteral("rbAny"));
    rbAny->setChecked(true);
    for (QRadioButton *rb : {rbGerer, rbNonGerer, rbAny})
        stockRow->addWidget(rb);
    column->addWidget(gbStock);

    // The panel's designation box takes the place of "&Exécuter".
    edSearch = named(new QLineEdit(Panel3), QStringLiteral("edSearch"));
    edSearch->setMaxLength(80);
    edSearch->hide();
    cmdFiltre = named(new QPushButton(QStringLiteral("&Exécuter"), Panel3), QStringLiteral("cmdFiltre"));
    column->addWidget(edSearch);
    column->addWidget(cmdFiltre);
    column->addStretch();
    // The panel starts hidden; F11 or cmdShowFilter opens it.
    Panel3->hide();

    connect(close, &QToolButton::clicked, this, [this] { hidePanel(); });
    connectAction(rbAllArticle, &QRadioButton::clicked, this, [this] { selectAll(); });
    connectAction(rbCritere, &QRadioButton::clicked, this, [this] { selectCriteria(); });
    connectAction(rbDesignation, &QRadioButton::clicked, this, [this] { selectDesignation(); });
    // Picking "par code article" runs the code search at once instead of switching the panel's
    // mode.
    connectAction(rbCodeArticle, &QRadioButton::clicked, this, [this] { searchCode(); });
    connectAction(cmdFiltre, &QPushButton::clicked, this, [this] { applyCriteria(); });
    connectAction(edSearch, &QLineEdit::textChanged, this,
                  [this](const QString &t) { searchDesignation(t); });
    connectAction(cmdCboFamille, &QToolButton::clicked, this, [this] { pickFamily(); });
    connectAction(cmdCboMarque, &QToolButton::clicked, this, [this] { pickBrand(); });
    connectAction(cmdCboFour, &QToolButton::clicked, this, [this] { pickSupplier(); });
}

int TFmQuickListeArticle::Execute()
{
    // Gives mrOk when choose() accepts a row and mrNo on Cancel.
    return execute();
}

void TFmQuickListeArticle::setColumnShown(int index, bool shown)
{
    // An index outside the column list is ignored. Otherwise the list is copied, one flag is
    // changed and the whole list is set back.
    QList<GridColumn> columns = ItemsGrid->columns();
    if (index < 0 || index >= columns.size())
        return;
    columns[index].visible = shown;
    ItemsGrid->setColumns(columns);
}

void TFmQuickListeArticle::showEvent(QShowEvent *event)
{
    ListWindow::showEvent(event);
    // In production mode every show restricts the list to composed articles and hides quick
    // creation, which also turns off F2 and F12.
    if (Mode == QLatin1String("production")) {
        setFilter(tdv::data::composedOnly());
        cmdAdd->hide();
    }
    updateCounts();
    // The top search box is hidden while the panel is open, so focus only goes to it when it is
    // shown.
    if (edSearch1->isVisible())
        edSearch1->setFocus();
}

void TFmQuickListeArticle::done(int result)
{
    // When the base keeps the window shown, the search and filter stay as they are.
    ListWindow::done(result);
    if (isVisible())
        return; // kept open
    // The next pick starts on the whole list, still on the article chosen.
    const QString code = tblArticle.isActive() && !tblArticle.isEmpty()
                             ? tblArticle.fieldByName(QStringLiteral("Code_article"))->asString()
                             : QString();
    {
        // Without the blocker, clear() would emit textChanged and set an empty designation search
        // in place of the empty filter set below.
        const QSignalBlocker block(edSearch1);
        edSearch1->clear();
    }
    setFilter({});
    if (!code.isEmpty())
        tdv::data::locateArticleCode(tblArticle, code);
}

void TFmQuickListeArticle::keyPressEvent(QKeyEvent *event)
{
    // Each shortcut runs guarded and is marked as accepted; any other key goes to the base window.
    const auto run = [this, event](auto fn) {
        guarded(fn);
        event->accept();
    };
    if (event->key() == Qt::Key_F11 && cmdShowFilter->isVisible())
        return run([this] { toggleFilterPanel(); });
    if ((event->key() == Qt::Key_F12 || event->key() == Qt::Key_F2) && cmdAdd->isVisible())
        return run([this] { quickCreation(); });
    ListWindow::keyPressEvent(event);
}

// ---- choosing --------------------------------------------------------------------------------

void TFmQuickListeArticle::choose()
{
    // A refusal under the key strmsgItemInexistant only beeps; any other refusal beeps and shows
    // its text under the stock-management title. StockGereOnly is passed for the data layer's
    // check.
    const tdv::data::Refusal refusal = tdv::data::choiceRefusal(tblArticle, StockGereOnly);
    if (refusal.is("strmsgItemInexistant")) {
        warningBeep(); // nothing to take: the beep alone
        return;
    }
    if (!refusal.ok()) {
        warningBeep();
        messageBox(text("strstrGestionStock", QStringLiteral("Gestion stocks")), refusal.text(),
                   Icon::Warning);
        return;
    }
    // Optionally moves the data module's Article table to the chosen code, but not in "article"
    // mode and only when that table is open.
    if (LocateArticle && Mode != QLatin1String("article") && dm().Article.isActive())
        tdv::data::locateArticleCode(dm().Article,
                                     tblArticle.fieldByName(QStringLiteral("Code_article"))->asString());
    setModalResult(mrOk);
}

// ---- filters ---------------------------------------------------------------------------------

void TFmQuickListeArticle::setFilter(const tdv::db::Predicate &filter)
{
    // filter_ is kept so toggleFilterPanel can tell whether the list is filtered (isAlways()
    // false).
    filter_ = filter;
    tdv::data::filterArticles(tblArticle, filter);
    recount();
}

void TFmQuickListeArticle::recount()
{
    // The first matches show at once; the count for the caption follows on
    // the next turn of the event loop, once for a burst of keystrokes.
    count_ = -1;
    // Each call starts a new generation, and only the latest timer counts. For example, three
    // quick keystrokes make generations 1, 2 and 3; the timers for 1 and 2 return at once, and
    // only 3 runs countRecords. Until then count_ is -1 and the caption shows "…".
    const int generation = ++countGeneration_;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != countGeneration_)
            return;
        guarded([this] {
            count_ = tdv::db::countRecords(tblArticle);
            updateCounts();
        });
    });
    // The caption updates at once with "…" while the count waits for its timer.
    if (isVisible())
        updateCounts();
}

void TFmQuickListeArticle::searchDesignation(const QString &typed)
{
    // Replaces every other filter, the composed-only one included.
    setFilter(tdv::data::designationSearch(typed));
}

void TFmQuickListeArticle::updateCounts()
{
    // Example caption: "Liste des articles - (12/340)" on row 12 of 340 matches; the row shows 0
    // while the table is closed.
    const QString title = Mode == QLatin1String("production")
                              ? text("strstrArticlesComposes", QStringLiteral("Articles composés"))
                              : text("strstrProductList", QStringLiteral("Liste des articles"));
    setWindowTitle(title + QStringLiteral(" - (") +
                   QString::number(tblArticle.isActive() ? tblArticle.recNo() : 0) + QLatin1Char('/') +
                   (count_ < 0 ? QStringLiteral("…") : QString::number(count_)) + QLatin1Char(')'));
}

void TFmQuickListeArticle::applyCriteria()
{
    ArticleCriteria criteria;
    // Family, brand and supplier are checked only in criteria mode; each failed check calls
    // kit::refuse with its message.
    if (rbCritere->isChecked()) {
        if (!chkFamille->isChecked() && !chkMarque->isChecked() && !chkFour->isChecked())
            kit::refuse(text("strstrInformation", QStringLiteral("Information")),
                        text("strmsgEnterCriteres", QStringLiteral("Veuillez indiquer un critère.")));
        const QString error = text("strstrError", QStringLiteral("Erreur"));
        if (chkFamille->isChecked() && !dm().FamilleExists(edCboFamille->text()))
            kit::refuse(error,
                        text("strmsgNoCategory", QStringLiteral("La famille sélectionnée n'existe pas !")));
        int brand = 0;
        if (chkMarque->isChecked()) {
            // The brand is looked up by name, and a code of 0 or less counts as not found.
            brand = dm().GetMarqueCode(edCboMarque->text());
            if (brand <= 0)
                kit::refuse(error,
                            text("strmsgNoMarque", QStringLiteral("La marque sélectionnée n'existe pas !")));
        }
        if (chkFour->isChecked() && !dm().FournisseurExists(edCboFour->text()))
            kit::refuse(
                error, text("strmsgNoSupplier", QStringLiteral("Le fournisseur sélectionné n'existe pas !")));
        // FilterMarque is set only in criteria mode, while FilterFamille and FilterFour below take
        // the boxes' text in every mode, checked or not.
        FilterMarque = brand > 0 ? QString::number(brand) : QString();
        if (chkFamille->isChecked())
            criteria.family = edCboFamille->text().left(8);
        if (chkFour->isChecked())
            criteria.supplier = edCboFour->text().left(8);
        criteria.brand = brand;
    }
    FilterFamille = edCboFamille->text().left(8);
    FilterFour = edCboFour->text().left(8);
    // The stock choice applies in every mode, so "tous les articles" together with "gérer" lists
    // only the articles whose stock is managed.
    criteria.stock = rbGerer->isChecked()      ? StockKind::Managed
                     : rbNonGerer->isChecked() ? StockKind::NotManaged
                                               : StockKind::Any;
    setFilter(tdv::data::criteriaFilter(criteria));
}

// ---- the panel -------------------------------------------------------------------------------

void TFmQuickListeArticle::toggleFilterPanel()
{
    // F11 works in three steps. With the panel hidden and a filter on, it only clears both search
    // boxes and the filter. With the panel shown, it hides the panel. Otherwise it opens the panel
    // in designation mode.
    if (!Panel3->isVisible() && !filter_.isAlways()) {
        // A filtered list with the panel hidden: the first press clears it.
        const QSignalBlocker block1(edSearch1);
        const QSignalBlocker block2(edSearch);
        edSearch->clear();
        edSearch1->clear();
        setFilter({});
        return;
    }
    if (Panel3->isVisible()) {
        if (!edSearch->text().isEmpty()) {
            // Blocked because the filter already matches this text from edSearch; the copy only
            // keeps the top box in step.
            const QSignalBlocker block(edSearch1);
            edSearch1->setText(edSearch->text());
        }
        hidePanel();
        return;
    }
    Panel3->show();
    rbDesignation->setChecked(true);
    selectDesignation();
    lblSearch1->hide();
    edSearch1->hide();
}

void TFmQuickListeArticle::hidePanel()
{
    // Hiding the panel leaves the current filter in place.
    Panel3->hide();
    lblSearch1->show();
    edSearch1->show();
}

void TFmQuickListeArticle::selectAll()
{
    cmdFiltre->show();
    // Clearing edSearch emits textChanged, so the designation search is reset to the empty text
    // here.
    if (edSearch->isVisible()) {
        edSearch->hide();
        edSearch->clear();
    }
    // Choosing all articles changes no filter until "&Exécuter" is pressed; it only unticks the
    // criteria and opens the stock choice.
    gbStock->setEnabled(true);
    for (QCheckBox *c : {chkFamille, chkMarque, chkFour})
        c->setChecked(false);
    gbCriteres->setEnabled(false);
}

void TFmQuickListeArticle::selectCriteria()
{
    cmdFiltre->show();
    if (edSearch->isVisible()) {
        edSearch->hide();
        edSearch->clear();
    }
    gbStock->setEnabled(true);
    gbCriteres->setEnabled(true);
}

void TFmQuickListeArticle::selectDesignation()
{
    for (QCheckBox *c : {chkFamille, chkMarque, chkFour})
        c->setChecked(false);
    gbCriteres->setEnabled(false);
    gbStock->setEnabled(false);
    cmdFiltre->hide();
    // setText emits textChanged, so the designation filter is applied again with the text carried
    // over from the top box.
    edSearch->setText(edSearch1->text());
    edSearch->show();
    edSearch->setFocus();
}

void TFmQuickListeArticle::searchCode()
{
    const QString code =
        inputBox(text("strstrSearchByItem", QStringLiteral("Recherche par code article")),
                 text("strstrEnterProductCode", QStringLiteral("Indiquez le code de l'article")));
    // The panel returns to "tous les articles" whatever was typed, and an empty answer stops
    // there.
    rbAllArticle->setChecked(true);
    selectAll();
    if (code.isEmpty())
        return;
    // The code is located within the currently filtered table; when it is not found, the message
    // ends with the code that was typed.
    if (!tdv::data::locateArticleCode(tblArticle, code))
        kit::refuse(text("strstrInformation", QStringLiteral("Information")),
                    text("strmsgItemInexistant", QStringLiteral("Désolé, article inexistant !")) +
                        QStringLiteral("  ") + code);
}

void TFmQuickListeArticle::pickFamily()
{
    TfrmDialogTree tree(this);
    // The family is taken only on result 1 and when the tree has a dataset.
    if (tree.Execute() == 1 && tree.dataSet())
        edCboFamille->setText(tree.dataSet()->fieldByName(QStringLiteral("Code_famille"))->asString());
}

void TFmQuickListeArticle::pickBrand()
{
    // TfmMarque leaves its choice as the current row of dm().Marque. The table is closed again if
    // it was closed before, so the data module is left as it was found.
    const bool wasOpen = dm().Marque.isActive();
    TfmMarque brands(this);
    if (brands.Execute() == 1 && dm().Marque.isActive() && !dm().Marque.isEmpty())
        edCboMarque->setText(dm().Marque.fieldByName(QStringLiteral("NOM_MARQUE"))->asString());
    if (!wasOpen)
        dm().Marque.close();
}

void TFmQuickListeArticle::pickSupplier()
{
    // A cancelled pick returns nothing and leaves the supplier box unchanged.
    if (const std::optional<QString> code = pickCode(QStringLiteral("fournisseur")))
        edCboFour->setText(*code);
}

void TFmQuickListeArticle::sortBy(const QString &fieldName)
{
    using tdv::data::ArticleOrder;
    // Field names are compared without case; a click on any other column leaves the order
    // unchanged.
    if (fieldName.compare(QLatin1String("Code_article"), Qt::CaseInsensitive) == 0)
        tdv::data::orderArticles(tblArticle, ArticleOrder::Code);
    else if (fieldName.compare(QLatin1String("VnomArticleReferencer"), Qt::CaseInsensitive) == 0)
        tdv::data::orderArticles(tblArticle, ArticleOrder::Designation);
    else if (fieldName.compare(QLatin1String("Code_famille"), Qt::CaseInsensitive) == 0)
        tdv::data::orderArticles(tblArticle, ArticleOrder::Family);
}

// ---- quick creation ----------------------------------------------------------------------------

void TFmQuickListeArticle::quickCreation()
{
    // The level before any lock.
    CheckAccessLevel(3);
    TQuickCreation dialog(this);
    dialog.SetMode(QStringLiteral("quickliste"));
    // The articles are checked before the dialog opens.
    tdv::data::checkArticlesFreeForQuickCreation(tblArticle);
    dialog.execute();
    // The articles just created show in the list, the last one current.
    if (!dialog.createdCodes().isEmpty()) {
        // When nothing was created, the list is neither refreshed nor recounted.
        tblArticle.refresh();
        tdv::data::locateArticleCode(tblArticle, dialog.createdCodes().last());
        recount();
    }
}

// ---- the simple entry ----------------------------------------------------------------------------

namespace tdv::catalogue {

QString pickArticle(QWidget *owner, const ArticlePickOptions &options)
{
    // The options are set before Execute, because showEvent and choose() read them while the
    // window is open.
    TFmQuickListeArticle picker(owner);
    picker.StockGereOnly = options.stockManagedOnly;
    picker.SetLocateArticle(options.locateDataModuleArticle);
    picker.SetMode(options.mode);
    // Any result other than mrOk gives an empty string; on mrOk the code comes from the row
    // choose() accepted.
    if (picker.Execute() != mrOk)
        return {};
    return picker.tblArticle.fieldByName(QStringLiteral("Code_article"))->asString();
}

} // namespace tdv::catalogue
