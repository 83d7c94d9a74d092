/*
 * Builds the article card: a window bound to dm().dsArticle and dm().dsArtAnx with a menu and tool
 * bar, a header, price and miscellaneous tabs, and named slots (tabs and group boxes) that
 * ArticlePanel objects fill through addPanel. The editing state lives in edit_: mnCreerClick and
 * mnModifierClick start an edit, mnSauvegarderClick saves through it, mnCancelClick and reject
 * cancel it, and setMode spreads the resulting mode to the widgets and every panel. RefreshArticle
 * repaints the unbound boxes (split code, TTC, tax amount, margin, price grid, eco-tax, accounts)
 * from the current Article row and moves Art_Anx and Stocks to the same Num_Ligne; loading_ is set
 * while it runs so the signals it causes write nothing back. Price-grid commands work only in
 * consultation and write through the data layer, then reload the card.
 */
#include "catalogue/TfmArticle.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Field.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/DBComboBox.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumericEdit.h"
#include "platform/ui/kit/Columns.h"
#include "platform/ui/kit/ListWindow.h"
#include "platform/ui/kit/LookupField.h"
#include "shell/HelpLinks.h"
#include "shell/TfrmCalculette.h"
#include "shell/kit/DataModule.h"
#include "shell/kit/Pickers.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using tdv::catalogue::ArticleMode;
using tdv::catalogue::ArticlePanel;
using namespace tdv::ui;

namespace {

// Looks the field up on dm().Article by name on each call.
tdv::db::Field *articleField(const char *name)
{
    return dm().Article.fieldByName(QString::fromLatin1(name));
}

// A null field reads as 0, so price arithmetic never sees a null.
double articleNumber(const char *name)
{
    const tdv::db::Field *f = articleField(name);
    return f->isNull() ? 0.0 : f->asFloat();
}

QString money(double v)
{
    // Formats with the system locale and DecimalCurrency decimals, e.g. 12.5 with 2 decimals gives
    // "12,50" under a French locale.
    return QLocale::system().toString(v, 'f', DecimalCurrency);
}

} // namespace

// ---- construction --------------------------------------------------------------------------

TfmArticle::TfmArticle(QWidget *owner)
    : CardWindow(owner, QStringLiteral("TfmArticle"), &dm().dsArticle), edit_(dm())
{
    setWindowTitle(text("strstrArticleBrowseMode", QStringLiteral("Article - Consultation")));
    // Nothing starts an edit by typing: creation and modification take the
    // card's locks first.
    autoEdit_ = {dm().dsArticle.autoEdit(), dm().dsArtAnx.autoEdit()};
    dm().dsArticle.setAutoEdit(false);
    dm().dsArtAnx.setAutoEdit(false);
    // Each data set the card reads is opened if needed; the destructor does not close them.
    for (tdv::db::DataSet *ds :
         QList<tdv::db::DataSet *>{&dm().Article, &dm().Art_Anx, &dm().Stocks, &dm().UniteMesure,
                                   &dm().Conditionnement, &dm().Marque, &dm().depot})
        if (!ds->isActive())
            ds->open();

    // Top to bottom: tool bar, header with the stock and photo boxes, tabs.
    PageControl1 = pages();
    buildMenus();
    buildHeader();
    buildPrices();
    addSlotPage(QStringLiteral("tsNomenclature"), QStringLiteral("&Nomenclature"));
    addSlotPage(QStringLiteral("tsStocks"), QStringLiteral("&Stocks"));
    addSlotPage(QStringLiteral("tsCharges"), QStringLiteral("&Charges"));
    buildDivers();
    addSlotPage(QStringLiteral("tsHistoriques"), QStringLiteral("&Historiques"));
    // The edition hides tabs: "commercial" and "facturation" hide Stocks, "facturation" also hides
    // Nomenclature and the stock box. The slots stay registered, so addPanel still accepts them.
    if (Edition == QLatin1String("commercial") || Edition == QLatin1String("facturation"))
        PageControl1->setTabVisible(PageControl1->indexOf(slots_.value(QStringLiteral("tsStocks"))), false);
    if (Edition == QLatin1String("facturation")) {
        PageControl1->setTabVisible(PageControl1->indexOf(slots_.value(QStringLiteral("tsNomenclature"))),
                                    false);
        slots_.value(QStringLiteral("gbStock"))->hide();
    }

    auto *cmdHelp = named(new QPushButton(QStringLiteral("&Aide"), this), QStringLiteral("cmdHelp"));
    auto *cmdClose = named(new QPushButton(QStringLiteral("&Fermer"), this), QStringLiteral("cmdClose"));
    buttonRow()->addWidget(cmdHelp);
    buttonRow()->addStretch();
    buttonRow()->addWidget(cmdClose);
    connectAction(cmdHelp, &QPushButton::clicked, this,
                  [] { OpenHelpPage(QStringLiteral("/gestion-des-articles")); });
    connectAction(cmdClose, &QPushButton::clicked, this, [this] { reject(); });

    translate();
    // The consultation mode is set before the first refresh, so the price boxes start read-only
    // and the navigator enabled.
    setMode(ArticleMode::Consultation);
    RefreshArticle();
}

TfmArticle::~TfmArticle()
{
    // Any edit still open is cancelled and its exceptions swallowed, since a destructor must not
    // throw; the autoEdit settings saved by the constructor are then put back.
    try {
        edit_.cancel();
    } catch (...) {
    }
    dm().dsArticle.setAutoEdit(autoEdit_.first);
    dm().dsArtAnx.setAutoEdit(autoEdit_.second);
}

QWidget *TfmArticle::addSlotPage(const QString &name, const QString &title)
{
    // Every slot gets a vertical layout so addPanel can append to it, and is registered in slots_
    // by name.
    auto *page = named(new QWidget(PageControl1), name);
    new QVBoxLayout(page);
    PageControl1->addTab(page, title);
    slots_.insert(name, page);
    return page;
}

QGroupBox *TfmArticle::addSlotBox(const QString &name, const QString &title)
{
    auto *box = named(new QGroupBox(title, this), name);
    new QVBoxLayout(box);
    slots_.insert(name, box);
    return box;
}

void TfmArticle::buildMenus()
{
    menuBar = named(new QMenuBar(this), QStringLiteral("MainMenu1"));
    mainLayout()->setMenuBar(menuBar);
    // Menus are kept in menus_ under their object names, so panels can add actions to an existing
    // menu by that name.
    const auto menu = [this](const QString &name, const QString &title) {
        QMenu *m = named(menuBar->addMenu(title), name);
        menus_.insert(name, m);
        return m;
    };
    // An empty key sequence leaves the action without a shortcut.
    const auto action = [this](QMenu *m, const QString &name, const QString &title, const QKeySequence &key,
                               std::function<void()> run) {
        QAction *a = m->addAction(title);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connectAction(a, &QAction::triggered, this, std::move(run));
        return a;
    };
    QMenu *ops = menu(QStringLiteral("mnOperations"), QStringLiteral("&Opérations"));
    actCreer = action(ops, QStringLiteral("mnCreer"), QStringLiteral("Créer"), Qt::Key_F2,
                      [this] { mnCreerClick(); });
    actModifier = action(ops, QStringLiteral("mnModifier"), QStringLiteral("Modifier"), Qt::Key_F3,
                         [this] { mnModifierClick(); });
    actSauvegarder = action(ops, QStringLiteral("mnSauvegarder"), QStringLiteral("Sauvegarder"), Qt::Key_F4,
                            [this] { mnSauvegarderClick(); });
    actSupprimer = action(ops, QStringLiteral("mnSupprimer"), QStringLiteral("Supprimer"), {},
                          [this] { mnSupprimerClick(); });
    actAnnuler = action(ops, QStringLiteral("mnCancel"), QStringLiteral("Annuler traitement"), Qt::Key_F5,
                        [this] { mnCancelClick(); });
    ops->addSeparator();
    action(ops, QStringLiteral("mnFermer"), QStringLiteral("Fermer"), {}, [this] { reject(); });
    menu(QStringLiteral("mnTraitement"), QStringLiteral("&Traitement"));
    QMenu *tools = menu(QStringLiteral("mnOutils"), QStringLiteral("O&utils"));
    menu(QStringLiteral("mnImpression"), QStringLiteral("&Impression"));
    QAction *calc = action(tools, QStringLiteral("mnCalculette"), QStringLiteral("Calculette"), {}, [this] {
        TfrmCalculette calculator(this);
        calculator.execute();
    });

    auto *bar = named(new QToolBar(this), QStringLiteral("ToolBar1"));
    // The tool bar shares the same QAction objects as the menu, so enabling one in setMode enables
    // both.
    bar->addActions({actCreer, actSupprimer, actModifier, actSauvegarder, actAnnuler});
    bar->addSeparator();
    bar->addAction(calc);
    bar->addSeparator();
    DBNavigator1 = new DBNavigator(&dm().dsArticle, bar, QStringLiteral("DBNavigator1"));
    DBNavigator1->setVisibleButtons(NavigateButton::First | NavigateButton::Prior | NavigateButton::Next |
                                    NavigateButton::Last | NavigateButton::Refresh);
    // Any navigator button repaints the unbound boxes for the new current row.
    DBNavigator1->onClick = [this](NavigateButton) { RefreshArticle(); };
    DBNavigator1->setMaximumWidth(200);
    bar->addWidget(DBNavigator1);
    mainLayout()->insertWidget(0, bar);
}

void TfmArticle::buildHeader()
{
    auto *top = new QHBoxLayout;
    auto *header = named(new QGroupBox(this), QStringLiteral("gbEntete"));
    auto *grid = new QGridLayout(header);

    lkFamille = new kit::LookupField(&dm().dsArticle, QStringLiteral("Code_famille"), header,
                                     QStringLiteral("lkFamille"));
    // The family code is read-only: it changes only through chooseFamily, which also writes the
    // tax code and rate; the picker returns nullopt so the lookup field itself writes nothing.
    lkFamille->codeEdit()->setReadOnly(true);
    lkFamille->setNameLookup(
        [](const QString &code) { return tdv::data::familyDetails(dm(), code).libelle; });
    lkFamille->setPicker([this](const QString &) -> std::optional<QString> {
        chooseFamily();
        return std::nullopt;
    });
    cmdCreateFamily = named(new QPushButton(QStringLiteral("+"), header), QStringLiteral("cmdCreateFamily"));
    cmdCreateFamily->setToolTip(QStringLiteral("Créer une famille"));
    cmdCreateFamily->setFixedWidth(28);
    connectAction(cmdCreateFamily, &QPushButton::clicked, this, [this] {
        if (onCreateFamily)
            onCreateFamily();
    });

    edCodeBase = named(new QLineEdit(header), QStringLiteral("edCodeBase"));
    edCodeBase->setMaxLength(2);
    edCodeBase->setFixedWidth(40);
    edCodeBase->setToolTip(QStringLiteral("préfixe du numéro de la pièce"));
    // The prefix takes up to two letters and is uppercased as typed, e.g. "ab" becomes "AB".
    edCodeBase->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z]{0,2}")), edCodeBase));
    connect(edCodeBase, &QLineEdit::textEdited, edCodeBase,
            [this](const QString &t) { edCodeBase->setText(t.toUpper()); });
    edCodeArticle = named(new QLineEdit(header), QStringLiteral("edCodeArticle"));
    edCodeArticle->setMaxLength(25);
    edCodeArticle->setMinimumWidth(100);
    edCodeArticle->setToolTip(QStringLiteral("code de l'article"));
    // The number takes digits and dots, up to 25 characters; Return searches for the article in
    // consultation.
    edCodeArticle->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,25}")), edCodeArticle));
    connectAction(edCodeArticle, &QLineEdit::returnPressed, this, [this] { searchByCode(); });

    edReference =
        new DBEdit(&dm().dsArticle, QStringLiteral("Reference"), header, QStringLiteral("edReference"));
    edDesignation =
        new DBEdit(&dm().dsArticle, QStringLiteral("Nom_Article"), header, QStringLiteral("edDesignation"));
    auto *edGarantie = new DBNumericEdit(&dm().dsArtAnx, QStringLiteral("duree_garantie"), header,
                                         QStringLiteral("edGarantie"));
    edGarantie->setMaximumWidth(60);
    edEcotaxe = named(new QLineEdit(header), QStringLiteral("edEcotaxe"));
    edEcotaxe->setReadOnly(true);
    edEcotaxe->setMaximumWidth(90);
    lblEcotaxe = named(new QLabel(header), QStringLiteral("lblEcotaxeLibelle"));
    auto *cbBloque = new DBCheckBox(&dm().dsArticle, QStringLiteral("BLOQUE"),
                                    QStringLiteral("Article bloqué"), header, QStringLiteral("cbBloque"));
    cbBloque->setToolTip(QStringLiteral("cochez pour bloquer l'article, décochez sinon"));
    auto *cbWeb = new DBCheckBox(&dm().dsArtAnx, QStringLiteral("Publier_Web"),
                                 QStringLiteral("Publié sur le web"), header, QStringLiteral("cbPublierWeb"));
    lblLastUsed = named(new QLabel(header), QStringLiteral("lblLastUsed"));

    const auto label = [header](const QString &name, const QString &caption) {
        return named(new QLabel(caption, header), name);
    };
    auto *familyRow = new QHBoxLayout;
    familyRow->addWidget(lkFamille, 1);
    familyRow->addWidget(cmdCreateFamily);
    familyRow->addStretch(1);
    grid->addWidget(label(QStringLiteral("lblFamille"), QStringLiteral("Famille :")), 0, 0);
    grid->addLayout(familyRow, 0, 1, 1, 3);
    auto *cmdDesignation = named(new QToolButton(header), QStringLiteral("cmdDesignation"));
    cmdDesignation->setText(QStringLiteral("..."));
    connectAction(cmdDesignation, &QToolButton::clicked, this, [this] {
        if (onDesignationEntry)
            onDesignationEntry();
    });
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(edCodeBase);
    codeRow->addWidget(edCodeArticle, 1);
    codeRow->addWidget(cmdDesignation);
    grid->addWidget(label(QStringLiteral("lblCode"), QStringLiteral("Code :")), 1, 0);
    grid->addLayout(codeRow, 1, 1);
    grid->addWidget(label(QStringLiteral("lblReference"), QStringLiteral("Référence :")), 1, 2);
    grid->addWidget(edReference, 1, 3);
    grid->addWidget(label(QStringLiteral("lblDesignation"), QStringLiteral("Désignation :")), 2, 0);
    grid->addWidget(edDesignation, 2, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("lblGarantie"), QStringLiteral("Garantie :")), 3, 0);
    auto *guaranteeRow = new QHBoxLayout;
    guaranteeRow->addWidget(edGarantie);
    guaranteeRow->addWidget(label(QStringLiteral("lblJours"), QStringLiteral("jours")));
    guaranteeRow->addStretch();
    grid->addLayout(guaranteeRow, 3, 1);
    grid->addWidget(label(QStringLiteral("lblEcotaxe"), QStringLiteral("Eco-taxe :")), 3, 2);
    auto *ecoRow = new QHBoxLayout;
    ecoRow->addWidget(edEcotaxe);
    ecoRow->addWidget(lblEcotaxe, 1);
    grid->addLayout(ecoRow, 3, 3);
    auto *flags = new QHBoxLayout;
    flags->addWidget(cbBloque);
    flags->addWidget(cbWeb);
    flags->addStretch();
    flags->addWidget(label(QStringLiteral("lblDerniereUtilisation"),
                           QStringLiteral("Dernière utilisation de l'article :")));
    flags->addWidget(lblLastUsed);
    grid->addLayout(flags, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 2);

    auto *left = new QVBoxLayout;
    left->addWidget(header);
    left->addWidget(addSlotBox(QStringLiteral("gbCodeBarre"), QStringLiteral("Code à barres")));
    top->addLayout(left, 3);
    top->addWidget(addSlotBox(QStringLiteral("gbStock"), QStringLiteral("Stock")), 2);
    QGroupBox *photo = addSlotBox(QStringLiteral("gbPhoto"), QStringLiteral("Photo"));
    photo->setMinimumWidth(150);
    top->addWidget(photo, 1);
    mainLayout()->insertLayout(1, top);
}

void TfmArticle::buildPrices()
{
    auto *page = named(new QWidget(PageControl1), QStringLiteral("tsPrix"));
    PageControl1->addTab(page, QStringLiteral("&Prix && Tarifs"));
    auto *layout = new QHBoxLayout(page);

    auto *prix = named(new QGroupBox(QStringLiteral("Prix"), page), QStringLiteral("gbPrix"));
    auto *grid = new QGridLayout(prix);
    auto *modes =
        named(new QGroupBox(QStringLiteral("Fixer le prix par ..."), prix), QStringLiteral("gbFixerPrix"));
    auto *modeRow = new QHBoxLayout(modes);
    rbPuVenteHT =
        named(new QRadioButton(QStringLiteral("PU vente HT"), modes), QStringLiteral("rbPuVenteHT"));
    rbCoeffMarge =
        named(new QRadioButton(QStringLiteral("Coeff marge"), modes), QStringLiteral("rbCoeffMarge"));
    rbPuVenteTTC =
        named(new QRadioButton(QStringLiteral("Pu vente TTC"), modes), QStringLiteral("rbPuVenteTTC"));
    // Button ids are the Type_Calcul values: 1 sale price HT, 2 margin, 3 sale price TTC; 0 means
    // none checked.
    auto *group = new QButtonGroup(modes);
    int id = 1;
    for (QRadioButton *rb : {rbPuVenteHT, rbCoeffMarge, rbPuVenteTTC}) {
        modeRow->addWidget(rb);
        group->addButton(rb, id++);
    }
    // idClicked comes only from a user click; showPriceMode's setChecked calls do not emit it, so
    // repainting never stores a mode.
    connect(group, &QButtonGroup::idClicked, this,
            [this](int mode) { guarded([&] { applyPriceMode(mode, true); }); });

    edPuAchat =
        new DBNumericEdit(&dm().dsArticle, QStringLiteral("Pu_achat_HT"), prix, QStringLiteral("edPuAchat"));
    edMarge = new DBNumericEdit(&dm().dsArticle, QStringLiteral("Marge"), prix, QStringLiteral("edMarge"));
    edPuVenteHT = new DBNumericEdit(&dm().dsArticle, QStringLiteral("Pu_Vente_HT"), prix,
                                    QStringLiteral("edPuVenteHT"));
    // The TTC box is not bound: includingTaxTyped writes its value to the fields and
    // RefreshArticle shows it.
    edPuVenteTTC = new NumericEdit(prix, QStringLiteral("edPuVenteTTC"));
    edTauxTaxe =
        new DBNumericEdit(&dm().dsArticle, QStringLiteral("Taux_Taxe"), prix, QStringLiteral("edTauxTaxe"));
    edMontantTVA = named(new QLineEdit(prix), QStringLiteral("edMontantTVA"));
    edMontantTVA->setReadOnly(true);
    edMargeBenef = named(new QLineEdit(prix), QStringLiteral("edMargeBenef"));
    edMargeBenef->setReadOnly(true);
    auto *edPamp = new DBNumericEdit(&dm().dsArticle, QStringLiteral("PAMP"), prix, QStringLiteral("edPAMP"));
    edPamp->setReadOnly(true);
    auto *edRevient =
        new DBNumericEdit(&dm().dsArticle, QStringLiteral("PU_REVIENT"), prix, QStringLiteral("edPuRevient"));
    edRevient->setReadOnly(true);
    edRevient->setToolTip(
        QStringLiteral("le prix de revient est calculé automatiquement\rdepuis les factures fournisseurs"));
    for (QLineEdit *e :
         std::initializer_list<QLineEdit *>{edPuAchat, edMarge, edPuVenteHT, edPuVenteTTC, edTauxTaxe,
                                            edMontantTVA, edMargeBenef, edPamp, edRevient})
        e->setAlignment(Qt::AlignRight);
    // valueChanged also fires when RefreshArticle sets the box; includingTaxTyped ignores it while
    // loading_ is set or in consultation.
    connect(edPuVenteTTC, &NumericEdit::valueChanged, this,
            [this](double v) { guarded([&] { includingTaxTyped(v); }); });
    // Any change to Pu_Vente_HT, typed or computed, goes through saleTyped to update the margin.
    connect(&dm().dsArticle, &DataSource::dataChanged, this, [this](tdv::db::Field *f) {
        if (f && f->name().compare(QStringLiteral("Pu_Vente_HT"), Qt::CaseInsensitive) == 0)
            guarded([this] { saleTyped(); });
    });

    grid->addWidget(modes, 0, 0, 1, 4);
    struct Box {
        const char *label;
        const char *caption;
        QWidget *edit;
        int row, column;
    };
    // Each entry is label name, caption, editor and grid cell; the editor goes one column right of
    // its label.
    for (const Box &b :
         {Box{"lblPuAchat", "Pu achat HT :", edPuAchat, 1, 0},
          Box{"lblMarge", "Coeff. marge(%) :", edMarge, 1, 2},
          Box{"lblPuVenteHT", "Pu vente HT :", edPuVenteHT, 2, 0},
          Box{"lblTauxTaxe", "Taux taxe :", edTauxTaxe, 2, 2},
          Box{"lblPuVenteTTC", "Pu vente TTC :", edPuVenteTTC, 3, 0},
          Box{"lblMontantTVA", "Mt TVA :", edMontantTVA, 3, 2},
          Box{"lblMargeBenef", "Marge :", edMargeBenef, 4, 0}, Box{"lblPAMP", "PAMP :", edPamp, 4, 2},
          Box{"lblPuRevient", "Pu de revient :", edRevient, 5, 2}}) {
        auto *l = named(new QLabel(QString::fromUtf8(b.caption), prix), QString::fromLatin1(b.label));
        l->setBuddy(b.edit);
        grid->addWidget(l, b.row, b.column);
        grid->addWidget(b.edit, b.row, b.column + 1);
    }
    grid->setRowStretch(6, 1);
    layout->addWidget(prix, 1);

    auto *tarifs = named(new QGroupBox(QStringLiteral("Tarifs"), page), QStringLiteral("gbTarifs"));
    auto *tl = new QVBoxLayout(tarifs);
    cbEnableTarif = named(new QCheckBox(QStringLiteral("Activer la gestion des tarifs"), tarifs),
                          QStringLiteral("cbEnableTarif"));
    connect(cbEnableTarif, &QCheckBox::clicked, this,
            [this](bool on) { guarded([&] { priceGridEnabled(on); }); });
    grdTarif = named(new QTableWidget(0, 6, tarifs), QStringLiteral("grdTarif"));
    kit::setColumns(grdTarif, objectName(),
                    {{QStringLiteral("Indice"), QStringLiteral("Indice"), 45},
                     {QStringLiteral("Valeur"), QStringLiteral("Valeur HT"), 80},
                     {QStringLiteral("Qte_Min"), QStringLiteral("Qté Min."), 65},
                     {QStringLiteral("Qte_Max"), QStringLiteral("Qté Max."), 65},
                     {QStringLiteral("VpuTtc"), QStringLiteral("Pu  TTC"), 80},
                     {QStringLiteral("Vmarge"), QStringLiteral("Marge"), 70}});
    grdTarif->verticalHeader()->hide();
    grdTarif->horizontalHeader()->setStretchLastSection(true);
    grdTarif->verticalHeader()->setDefaultSectionSize(23);
    grdTarif->setAlternatingRowColors(true);
    grdTarif->setStyleSheet(
        QStringLiteral("QTableWidget { alternate-background-color: rgb(255, 255, 221); }"));
    // Changing a cell enables "Valider" unless the grid is being filled, which loadPriceGrid marks
    // with loading_.
    connect(grdTarif, &QTableWidget::itemChanged, this, [this] {
        if (!loading_)
            cmdValiderTarif->setEnabled(true);
    });
    tl->addWidget(cbEnableTarif);
    tl->addWidget(grdTarif, 1);
    auto *buttons = new QHBoxLayout;
    cmdInsererTarif =
        named(new QPushButton(QStringLiteral("&Insérer"), tarifs), QStringLiteral("cmdInsererTarif"));
    cmdValiderTarif =
        named(new QPushButton(QStringLiteral("&Valider"), tarifs), QStringLiteral("cmdValiderTarif"));
    cmdSupprimerTarif =
        named(new QPushButton(QStringLiteral("&Supprimer"), tarifs), QStringLiteral("cmdSupprimerTarif"));
    cmdVerifierPrix = named(new QPushButton(QStringLiteral("&Vérifier les prix de ventes"), tarifs),
                            QStringLiteral("cmdVerifierPrix"));
    for (QPushButton *b : {cmdInsererTarif, cmdValiderTarif, cmdSupprimerTarif, cmdVerifierPrix})
        buttons->addWidget(b);
    tl->addLayout(buttons);
    connectAction(cmdInsererTarif, &QPushButton::clicked, this, [this] { insertPriceRow(); });
    connectAction(cmdValiderTarif, &QPushButton::clicked, this, [this] { validatePriceRow(); });
    connectAction(cmdSupprimerTarif, &QPushButton::clicked, this, [this] { deletePriceRow(); });
    connectAction(cmdVerifierPrix, &QPushButton::clicked, this, [this] { checkPriceRanges(); });
    layout->addWidget(tarifs, 1);
}

void TfmArticle::buildDivers()
{
    auto *page = named(new QWidget(PageControl1), QStringLiteral("tsDivers"));
    PageControl1->addTab(page, QStringLiteral("&Divers"));
    auto *grid = new QGridLayout(page);

    auto *marque = named(new QGroupBox(QStringLiteral("Marque"), page), QStringLiteral("gbMarque"));
    kit::FormRows(marque).add(QStringLiteral("lblMarque"), QStringLiteral("Marque :"),
                              new DBLookupComboBox(&dm().dsArticle, QStringLiteral("Code_Marque"),
                                                   &dm().dsMarque, QStringLiteral("Code_Marque"),
                                                   QStringLiteral("NOM_MARQUE"), marque,
                                                   QStringLiteral("cbMarque")));

    auto *mesure = named(new QGroupBox(QStringLiteral("Mesure et poids"), page), QStringLiteral("gbMesure"));
    kit::FormRows m(mesure);
    m.add(QStringLiteral("lblUnite"), QStringLiteral("Unité :"),
          new DBLookupComboBox(&dm().dsArticle, QStringLiteral("Code_UM"), &dm().dsUniteMesure,
                               QStringLiteral("Code_UM"), QStringLiteral("Unite_Mesure"), mesure,
                               QStringLiteral("cbUnite")));
    m.add(QStringLiteral("lblConditionnement"), QStringLiteral("Conditionnement :"),
          new DBLookupComboBox(&dm().dsArticle, QStringLiteral("Code_Cond"), &dm().dsConditionnement,
                               QStringLiteral("Code_Cond"), QStringLiteral("Conditionnement"), mesure,
                               QStringLiteral("cbConditionnement")));
    m.add(QStringLiteral("lblQteColis"), QStringLiteral("Qté/colis :"),
          new DBNumericEdit(&dm().dsArticle, QStringLiteral("QTE_COLIS"), mesure,
                            QStringLiteral("edQteColis")));
    m.add(
        QStringLiteral("lblPoids"), QStringLiteral("Poids (kg) net / brut :"),
        {new DBNumericEdit(&dm().dsArticle, QStringLiteral("POID_NET"), mesure, QStringLiteral("edPoidNet")),
         new DBNumericEdit(&dm().dsArticle, QStringLiteral("POID_BRUT"), mesure,
                           QStringLiteral("edPoidBrut"))});
    m.add(QStringLiteral("lblVolume"), QStringLiteral("Volume (m3) :"),
          new DBNumericEdit(&dm().dsArticle, QStringLiteral("VOLUME"), mesure, QStringLiteral("edVolume")));

    auto *peremption =
        named(new QGroupBox(QStringLiteral("Péremption"), page), QStringLiteral("gbPeremption"));
    kit::FormRows p(peremption);
    p.add(QStringLiteral("lblFabrication"), QStringLiteral("fab. :"),
          new DBDateEdit(&dm().dsArticle, QStringLiteral("Date_fabrication"), peremption,
                         QStringLiteral("edDateFabrication")));
    p.add(QStringLiteral("lblPeremption"), QStringLiteral("pér. :"),
          new DBDateEdit(&dm().dsArticle, QStringLiteral("Date_peremption"), peremption,
                         QStringLiteral("edDatePeremption")));
    p.add(QStringLiteral("lblAlerte"), QStringLiteral("alerte :"),
          new DBDateEdit(&dm().dsArticle, QStringLiteral("Date_Alerte"), peremption,
                         QStringLiteral("edDateAlerte")));

    auto *four = named(new QGroupBox(QStringLiteral("Fournisseur"), page), QStringLiteral("gbFournisseur"));
    kit::FormRows f(four);
    auto *lkFour = new kit::LookupField(&dm().dsArtAnx, QStringLiteral("Code_Four"), four,
                                        QStringLiteral("lkFournisseur"));
    bindLookup(lkFour, QStringLiteral("fournisseur"));
    f.add(QStringLiteral("lblFournisseur"), QStringLiteral("Code :"), lkFour);
    f.add(QStringLiteral("lblRefFour"), QStringLiteral("Réf. article :"),
          new DBEdit(&dm().dsArtAnx, QStringLiteral("Code_article_four"), four, QStringLiteral("edRefFour")));
    f.add(QStringLiteral("lblQteFour"), QStringLiteral("Qté à commander :"),
          new DBNumericEdit(&dm().dsArtAnx, QStringLiteral("QTE_ARTICLE_FOUR"), four,
                            QStringLiteral("edQteFour")));

    auto *compta =
        named(new QGroupBox(QStringLiteral("Comptabilité"), page), QStringLiteral("gbComptabilite"));
    kit::FormRows c(compta);
    edCompteVente = named(new QLineEdit(compta), QStringLiteral("edCompteVente"));
    edCompteAchat = named(new QLineEdit(compta), QStringLiteral("edCompteAchat"));
    edCompteVente->setReadOnly(true);
    edCompteAchat->setReadOnly(true);
    c.add(QStringLiteral("lblCompteVente"), QStringLiteral("Compte de vente :"), edCompteVente);
    c.add(QStringLiteral("lblCompteAchat"), QStringLiteral("Compte d'achat :"), edCompteAchat);

    grid->addWidget(marque, 0, 0);
    grid->addWidget(mesure, 1, 0, 2, 1);
    grid->addWidget(peremption, 0, 1);
    grid->addWidget(four, 1, 1);
    grid->addWidget(compta, 2, 1);
}

// ---- panels --------------------------------------------------------------------------------

void TfmArticle::addPanel(const QString &slot, ArticlePanel *panel)
{
    // An unknown slot name throws before the panel is touched.
    QWidget *place = slots_.value(slot);
    if (!place)
        throw std::invalid_argument("TfmArticle::addPanel: no slot named " + slot.toStdString());
    panel->setParent(place);
    place->layout()->addWidget(panel);
    panels_.append(panel);
    // Each panel command goes into the menu named by its command; a missing menu is created on the
    // menu bar and registered for later panels.
    for (const tdv::catalogue::PanelCommand &c : panel->commands()) {
        QMenu *m = menus_.value(c.menu);
        if (!m) {
            m = named(menuBar->addMenu(c.menu), c.menu);
            menus_.insert(c.menu, m);
        }
        m->addAction(c.action);
    }
    // The panel gets the card's current mode and article at once, so a panel added mid-edit
    // matches the card.
    panel->setMode(mode());
    panel->refreshArticle();
}

// ---- modes ---------------------------------------------------------------------------------

ArticleMode TfmArticle::mode() const
{
    // Any other edit state is shown as consultation.
    switch (edit_.mode()) {
    case tdv::data::ArticleEdit::Mode::Creation:
        return ArticleMode::Creation;
    case tdv::data::ArticleEdit::Mode::Modification:
        return ArticleMode::Modification;
    default:
        return ArticleMode::Consultation;
    }
}

void TfmArticle::setMode(ArticleMode m)
{
    const bool editing = m != ArticleMode::Consultation;
    DBNavigator1->setEnabled(!editing);
    actCreer->setEnabled(!editing);
    actModifier->setEnabled(!editing);
    actSupprimer->setEnabled(!editing);
    actSauvegarder->setEnabled(editing);
    actAnnuler->setEnabled(editing);
    // In consultation the code boxes stay editable for searching; while editing they lock unless
    // AllowInputCode allows typing a code.
    edCodeBase->setReadOnly(editing && !AllowInputCode);
    edCodeArticle->setReadOnly(editing && !AllowInputCode);
    lkFamille->pickButton()->setEnabled(editing);
    // The tariff controls work only in consultation, and "Valider" is disabled on every mode
    // change.
    for (QWidget *w : {static_cast<QWidget *>(cbEnableTarif), static_cast<QWidget *>(grdTarif),
                       static_cast<QWidget *>(cmdInsererTarif), static_cast<QWidget *>(cmdSupprimerTarif),
                       static_cast<QWidget *>(cmdVerifierPrix)})
        w->setEnabled(!editing);
    cmdValiderTarif->setEnabled(false);
    edTauxTaxe->setReadOnly(!editing);
    // Leaving an edit locks the four price boxes; entering one does not unlock them,
    // applyPriceMode decides which opens.
    if (!editing)
        for (QLineEdit *e : std::initializer_list<QLineEdit *>{edPuAchat, edMarge, edPuVenteHT, edPuVenteTTC})
            e->setReadOnly(true);
    // The stocks tab is off while editing; in consultation RefreshArticle turns it on from
    // STOCK_GERE.
    setStocksTabEnabled(!editing);
    if (m == ArticleMode::Creation)
        setWindowTitle(text("strstrCreationArticle", QStringLiteral("Création d'article")));
    else if (m == ArticleMode::Modification)
        setWindowTitle(text("strstrTraitements", QStringLiteral("Traitements")) + QStringLiteral(" ") +
                       text("strstrArticle", QStringLiteral("Article")).toLower());
    for (ArticlePanel *p : std::as_const(panels_))
        p->setMode(m);
}

QString TfmArticle::currentCode() const
{
    // Prefix and number, each trimmed, joined and cut to 25 characters, e.g. "AB" and "0012" give
    // "AB0012".
    return (edCodeBase->text().trimmed() + edCodeArticle->text().trimmed()).left(25);
}

void TfmArticle::RefreshArticle()
{
    tdv::db::Table &a = dm().Article;
    // Only a browsed row is painted, so an edit in progress never has its boxes overwritten.
    if (!a.isActive() || a.state() != tdv::db::DataSetState::Browse)
        return;
    loading_ = true;
    const auto parts = tdv::data::splitArticleCode(articleField("Code_article")->asString());
    edCodeBase->setText(parts.prefix);
    edCodeArticle->setText(parts.number);
    const QDate used = articleField("LAST_USED")->asDate();
    // An invalid date, or one on or before 30/12/1899, shows the "JJ/MM/AAAA" placeholder.
    lblLastUsed->setText(used.isValid() && used > QDate(1899, 12, 30)
                             ? used.toString(QStringLiteral("dd/MM/yyyy"))
                             : QStringLiteral("JJ/MM/AAAA"));
    const int id = articleField("Num_Ligne")->asInteger();
    // Art_Anx and Stocks follow the article by Num_Ligne; on an empty table they are left where
    // they are.
    if (!a.isEmpty()) {
        dm().Art_Anx.locate(QStringLiteral("Num_Ligne"), id);
        dm().Stocks.locate(QStringLiteral("Num_Ligne"), id);
    }
    setWindowTitle(text("strstrArticleBrowseMode", QStringLiteral("Article - Consultation")) +
                   QStringLiteral(" (%1/%2)").arg(a.isEmpty() ? 0 : a.recNo()).arg(a.recordCount()));

    const double rate = articleNumber("Taux_Taxe");
    taxFraction_ = rate / 100;
    const int priceMode =
        articleField("Type_Calcul")->isNull() ? 0 : articleField("Type_Calcul")->asInteger();
    const double ht = articleNumber("Pu_Vente_HT");
    // Mode 3 shows the stored TTC and tax amount as they are; otherwise both are derived from HT,
    // e.g. HT 10.00 at 20 % gives tax 2.00 and TTC 12.00.
    if (priceMode == 3) {
        edMontantTVA->setText(money(articleNumber("montant_tva")));
        edPuVenteTTC->setValue(articleNumber("PU_VENTE_TTC"));
    } else {
        edMontantTVA->setText(money(RoundCurrency(ht * taxFraction_)));
        edPuVenteTTC->setValue(ht + RoundCurrency(ht * taxFraction_));
    }
    // The margin shown is the sale price HT less PU_REVIENT, e.g. 12.00 - 8.50 = 3.50.
    edMargeBenef->setText(money(ht - articleNumber("PU_REVIENT")));
    showPriceMode(priceMode);

    // A null Enable_Tarif counts as off.
    const bool gridOn = !articleField("Enable_Tarif")->isNull() && articleField("Enable_Tarif")->asBoolean();
    cbEnableTarif->setChecked(gridOn);
    priceGridEnabled(gridOn);
    loadPriceGrid();

    const auto eco = tdv::data::ecoTaxLine(dm(), articleField("ECOTAXE_ID")->asInteger());
    // An eco-tax line with no label and a zero price leaves the box empty rather than showing 0.
    edEcotaxe->setText(eco.libelle.isEmpty() && eco.puht == 0 ? QString() : money(eco.puht));
    lblEcotaxe->setText(eco.libelle);
    const auto family = tdv::data::familyDetails(dm(), articleField("Code_famille")->asString());
    edCompteVente->setText(family.compteVente);
    edCompteAchat->setText(family.compteAchat);

    const bool managed = !articleField("STOCK_GERE")->isNull() && articleField("STOCK_GERE")->asBoolean();
    setStocksTabEnabled(managed);
    // loading_ is cleared before the panels refresh, after all the card's own boxes are set.
    loading_ = false;
    for (ArticlePanel *p : std::as_const(panels_))
        p->refreshArticle();
}

// ---- commands ------------------------------------------------------------------------------

void TfmArticle::mnCreerClick()
{
    // The code boxes are filled from Code_article read after beginCreate, i.e. from the record it
    // started. If anything after beginCreate fails, the edit is cancelled and the card returned to
    // consultation before the exception goes on.
    edit_.beginCreate();
    try {
        const auto parts = tdv::data::splitArticleCode(articleField("Code_article")->asString());
        edCodeBase->setText(parts.prefix);
        edCodeArticle->setText(parts.number);
        lblLastUsed->setText(QStringLiteral("  /  /  "));
        showPriceMode(0);
        edPuVenteTTC->setValue(0);
        edMontantTVA->clear();
        edMargeBenef->clear();
        edEcotaxe->clear();
        lblEcotaxe->clear();
        grdTarif->setRowCount(0);
        setMode(ArticleMode::Creation);
        PageControl1->setCurrentIndex(0);
        edDesignation->setFocus();
    } catch (...) {
        edit_.cancel();
        setMode(ArticleMode::Consultation);
        throw;
    }
}

void TfmArticle::mnModifierClick()
{
    // An empty table, as under a filter matching nothing, cannot be modified.
    if (dm().Article.isEmpty()) {
        warningBeep();
        messageBox(text("strstrError", QStringLiteral("Erreur")),
                   text("strmsgFilterEmpty",
                        QStringLiteral(
                            "Aucun article à modifier. Motif : le filtre est vide, veuillez le désactiver.")),
                   Icon::Error);
        return;
    }
    edit_.beginModify();
    setMode(ArticleMode::Modification);
    // The stored mode is applied without being written again, opening its price box; a stored 0
    // leaves all four price boxes read-only, and a nonzero mode with no family is refused.
    applyPriceMode(articleField("Type_Calcul")->isNull() ? 0 : articleField("Type_Calcul")->asInteger(),
                   false);
    PageControl1->setCurrentIndex(0);
    edDesignation->setFocus();
}

void TfmArticle::mnSauvegarderClick()
{
    if (mode() == ArticleMode::Consultation)
        return;
    // Access level 3 is checked before anything is posted or saved.
    CheckAccessLevel(3);
    // Both sources are updated before the panels check and before the entry is read from the
    // Art_Anx fields.
    dm().dsArticle.updateRecord();
    dm().dsArtAnx.updateRecord();
    for (ArticlePanel *p : std::as_const(panels_))
        p->checkBeforeSave();
    tdv::data::ArticleEntry entry;
    entry.prefix = edCodeBase->text();
    entry.number = edCodeArticle->text();
    const auto anx = [](const char *f) { return dm().Art_Anx.fieldByName(QString::fromLatin1(f)); };
    entry.barcode = anx("Code_barre")->asString();
    // The barcode type is read only when Art_Anx has that column.
    if (const tdv::db::Field *type = dm().Art_Anx.findField(QStringLiteral("CODE_BARRE_TYPE")))
        entry.barcodeType = type->asString();
    entry.guarantee = anx("duree_garantie")->isNull() ? 0 : anx("duree_garantie")->asInteger();
    entry.supplier = anx("Code_Four")->asString();
    // Questions raised by the save go through askYesNo; on a refusal the card stays in its edit
    // mode, and a missing family opens the family picker at once.
    const tdv::data::Refusal refused =
        edit_.save(entry, [this](const QString &caption, const QString &t) { return askYesNo(caption, t); });
    if (!refused.ok()) {
        showRefusal(refused);
        if (refused.is("strstrMustLinkProductToCategory"))
            chooseFamily();
        return;
    }
    setMode(ArticleMode::Consultation);
    RefreshArticle();
}

void TfmArticle::mnCancelClick()
{
    if (mode() == ArticleMode::Consultation)
        return;
    edit_.cancel();
    setMode(ArticleMode::Consultation);
    RefreshArticle();
    // Cancelling when the table is empty closes the card with result 2.
    if (dm().Article.isEmpty())
        done(2);
}

void TfmArticle::mnSupprimerClick()
{
    if (mode() != ArticleMode::Consultation) {
        warningBeep();
        messageBox(text("strstrInformation", QStringLiteral("Information")),
                   text("strmsgMustExecuteOnBrowseMode",
                        QStringLiteral("Vous devez effectuer cette opération en mode consultation.")),
                   Icon::Information);
        return;
    }
    // The delete itself is the onDelete hook's; without one nothing is deleted, and the card is
    // repainted either way.
    if (onDelete)
        onDelete();
    RefreshArticle();
}

void TfmArticle::reject()
{
    if (mode() != ArticleMode::Consultation) {
        // When ConfirmLeaveEditMode returns true the card stays open in its edit; otherwise the
        // edit is cancelled before closing.
        if (ConfirmLeaveEditMode(dm().Article))
            return;
        edit_.cancel();
        setMode(ArticleMode::Consultation);
    }
    done(2);
}

void TfmArticle::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter move to the next box, except in the code box, where Return searches, and on
    // push buttons, which they press.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && focusWidget() != edCodeArticle &&
        !qobject_cast<QPushButton *>(focusWidget())) {
        focusNextChild();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        guarded([] { OpenHelpPage(QStringLiteral("/gestion-des-articles")); });
        return;
    }
    if (event->key() == Qt::Key_F12) {
        guarded([this] { chooseFamily(); });
        return;
    }
    CardWindow::keyPressEvent(event);
}

// ---- header lookups and prices ---------------------------------------------------------------

void TfmArticle::chooseFamily()
{
    if (mode() == ArticleMode::Consultation) {
        kit::refuse(text("strstrInformation", QStringLiteral("Information")),
                    text("strmsgMustExecuteOnEDitInsertMode",
                         QStringLiteral("Vous devez effectuer cette opération en mode édition.")));
    }
    const QString current = articleField("Code_famille")->asString();
    // The pickFamily hook replaces the standard picker; no choice or an empty one leaves the
    // fields untouched, and the first tab is shown either way.
    const std::optional<QString> chosen =
        pickFamily ? pickFamily(current) : pickCode(QStringLiteral("famille"));
    if (chosen && !chosen->isEmpty()) {
        const auto family = tdv::data::familyDetails(dm(), *chosen);
        articleField("Code_famille")->setAsString(*chosen);
        // The family's tax code and rate go onto the article and taxFraction_ follows, e.g. rate
        // 20 gives 0.20.
        articleField("code_taxe")->setValue(family.codeTaxe);
        articleField("Taux_Taxe")->setValue(family.tauxTaxe);
        taxFraction_ = family.tauxTaxe / 100;
        edCompteVente->setText(family.compteVente);
        edCompteAchat->setText(family.compteAchat);
    }
    PageControl1->setCurrentIndex(0);
}

void TfmArticle::setStocksTabEnabled(bool on)
{
    PageControl1->setTabEnabled(PageControl1->indexOf(slots_.value(QStringLiteral("tsStocks"))), on);
}

void TfmArticle::showPriceMode(int priceMode)
{
    // Exclusivity is lifted so mode 0 can leave all three unchecked; for 1 to 3 only the button
    // with that id is checked.
    QButtonGroup *group = rbPuVenteHT->group();
    group->setExclusive(false);
    for (QRadioButton *rb : {rbPuVenteHT, rbCoeffMarge, rbPuVenteTTC})
        rb->setChecked(group->id(rb) == priceMode);
    group->setExclusive(true);
}

void TfmArticle::applyPriceMode(int priceMode, bool store)
{
    // Modes 1 to 3 need a family, since the family carries the tax rate; the refusal comes before
    // the edit-mode test.
    if (priceMode != 0 && articleField("Code_famille")->asString().trimmed().isEmpty()) {
        // The choice is refused: the buttons show the stored mode again.
        showPriceMode(articleField("Type_Calcul")->isNull() ? 0 : articleField("Type_Calcul")->asInteger());
        kit::refuse(text("strstrFamille", QStringLiteral("Famille")),
                    text("strmsgPleaseSelectCategory", QStringLiteral("Sélectionnez une famille")));
    }
    const bool editing = mode() != ArticleMode::Consultation;
    // In consultation nothing is stored and the price boxes stay read-only.
    if (!editing)
        return;
    if (store)
        articleField("Type_Calcul")->setValue(priceMode);
    // The purchase price opens for any mode but 0; each mode opens its own box, e.g. mode 2 opens
    // purchase price and margin only.
    edPuAchat->setReadOnly(priceMode == 0);
    edPuVenteHT->setReadOnly(priceMode != 1);
    edMarge->setReadOnly(priceMode != 2);
    edPuVenteTTC->setReadOnly(priceMode != 3);
}

void TfmArticle::includingTaxTyped(double ttc)
{
    if (loading_ || mode() == ArticleMode::Consultation || !rbPuVenteTTC->isChecked())
        return;
    const double rate = articleNumber("Taux_Taxe");
    taxFraction_ = rate / 100;
    // splitIncludingTax gives HT and the tax from the typed TTC at the article's rate; all three
    // are stored, the TTC exactly as typed.
    const auto split = tdv::data::splitIncludingTax(ttc, rate);
    articleField("Pu_Vente_HT")->setValue(split.ht);
    articleField("montant_tva")->setValue(split.tax);
    articleField("PU_VENTE_TTC")->setValue(ttc);
    edMontantTVA->setText(money(split.tax));
    edMargeBenef->setText(money(split.ht - articleNumber("PU_REVIENT")));
}

void TfmArticle::saleTyped()
{
    // Only in the HT and TTC modes; in margin mode the margin is what the user types.
    if (loading_ || mode() == ArticleMode::Consultation ||
        !(rbPuVenteHT->isChecked() || rbPuVenteTTC->isChecked()))
        return;
    const double cost = articleNumber("PU_REVIENT");
    // With no positive cost the margin field is left unchanged.
    if (cost > 0)
        articleField("Marge")->setValue(tdv::data::marginOnCost(articleNumber("Pu_Vente_HT"), cost));
}

void TfmArticle::searchByCode()
{
    // Searching happens only in consultation and with a number typed.
    if (mode() != ArticleMode::Consultation || edCodeArticle->text().trimmed().isEmpty())
        return;
    const QString code = currentCode();
    // On a failed search the cursor returns to the bookmarked row and the boxes are repainted from
    // it, undoing the typed code.
    const tdv::db::Bookmark before = dm().Article.bookmark();
    if (!dm().Article.locate(QStringLiteral("Code_article"), code)) {
        dm().Article.gotoBookmark(before);
        RefreshArticle();
        warningBeep();
        messageBox(text("strstrCodeArticle", QStringLiteral("Code article")),
                   text("strmsgArticleNotFound", QStringLiteral("Article inexistant...")), Icon::Information);
        return;
    }
    RefreshArticle();
    edDesignation->setFocus();
}

// ---- price grid ----------------------------------------------------------------------------

void TfmArticle::loadPriceGrid()
{
    // The previous loading_ is kept so a call from inside RefreshArticle leaves it set on return.
    const bool was = loading_;
    loading_ = true;
    const QString code = articleField("Code_article")->asString();
    const auto rows =
        dm().Article.isEmpty() ? QList<tdv::data::PriceRow>{} : tdv::data::priceRows(dm().mydb, code);
    grdTarif->setRowCount(int(rows.size()));
    const double rate = articleNumber("Taux_Taxe") / 100;
    const double achat = articleNumber("Pu_achat_HT");
    for (int i = 0; i < rows.size(); ++i) {
        const auto &r = rows[i];
        const auto cell = [&](int col, const QString &value, bool editable) {
            auto *item = new QTableWidgetItem(value);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (!editable)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            if (col == 0)
                item->setData(Qt::UserRole, r.numLigne);
            grdTarif->setItem(i, col, item);
        };
        // Value and the two quantities are editable; TTC and margin are derived, e.g. value 10 at
        // rate 0.20 and purchase 7 give 12.00 and 3.00.
        cell(0, QString::number(r.indice), false);
        cell(1, QString::number(r.valeur, 'f', DecimalCurrency), true);
        cell(2, QString::number(r.qteMin, 'g', 12), true);
        cell(3, QString::number(r.qteMax, 'g', 12), true);
        cell(4, money(r.valeur + RoundCurrency(r.valeur * rate)), false);
        cell(5, money(RoundCurrency(r.valeur - achat)), false);
    }
    loading_ = was;
}

void TfmArticle::priceGridEnabled(bool on)
{
    // A click on the box during an edit puts back the stored setting and is refused; calls made
    // while loading are not refused.
    if (!loading_ && mode() != ArticleMode::Consultation) {
        const bool stored =
            !articleField("Enable_Tarif")->isNull() && articleField("Enable_Tarif")->asBoolean();
        cbEnableTarif->setChecked(stored);
        kit::refuse(text("strstrInformation", QStringLiteral("Information")),
                    text("strmsgMustExecuteOnBrowseMode",
                         QStringLiteral("Vous devez effectuer cette opération en mode consultation.")));
    }
    for (QWidget *w : {static_cast<QWidget *>(grdTarif), static_cast<QWidget *>(cmdInsererTarif),
                       static_cast<QWidget *>(cmdSupprimerTarif)})
        w->setEnabled(on && mode() == ArticleMode::Consultation);
}

void TfmArticle::insertPriceRow()
{
    if (mode() != ArticleMode::Consultation)
        kit::refuse(text("strstrInformation", QStringLiteral("Information")),
                    text("strmsgMustExecuteOnBrowseMode",
                         QStringLiteral("Vous devez effectuer cette opération en mode consultation.")));
    // Only one row can wait for validation: an enabled "Valider" blocks a new insert.
    if (cmdValiderTarif->isEnabled())
        kit::refuse(text("strstrTaux", QStringLiteral("Taux")),
                    text("strstrPleaseValid", QStringLiteral("Veuillez valider")));
    tdv::data::Refusal refused;
    const int id = tdv::data::addPriceRow(dm(), articleField("Code_article")->asString(), &refused);
    if (!refused.ok()) {
        showRefusal(refused);
        return;
    }
    // The card is reloaded so the new row appears; it is found by its id and its value cell opened
    // for typing, and "Insérer" stays off until it is validated.
    dm().Article.refresh();
    RefreshArticle();
    for (int r = 0; r < grdTarif->rowCount(); ++r)
        if (grdTarif->item(r, 0)->data(Qt::UserRole).toInt() == id) {
            grdTarif->setCurrentCell(r, 1);
            grdTarif->editItem(grdTarif->item(r, 1));
        }
    cmdInsererTarif->setEnabled(false);
    cmdValiderTarif->setEnabled(true);
}

void TfmArticle::validatePriceRow()
{
    const int r = grdTarif->currentRow();
    if (r < 0)
        return;
    // number parses with the system locale; plain tries the C locale first and falls back to it,
    // so both "12.5" and, under a French locale, "12,5" give 12.5.
    const auto number = [&](int col) { return QLocale::system().toDouble(grdTarif->item(r, col)->text()); };
    const auto plain = [&](int col) {
        bool ok = false;
        double v = grdTarif->item(r, col)->text().toDouble(&ok);
        return ok ? v : number(col);
    };
    // The row is rebuilt from the cells: Num_Ligne, index, value and the two quantities.
    tdv::data::PriceRow row{grdTarif->item(r, 0)->data(Qt::UserRole).toInt(),
                            grdTarif->item(r, 0)->text().toInt(), plain(1), plain(2), plain(3)};
    const tdv::data::Refusal refused =
        tdv::data::savePriceRow(dm(), row, articleNumber("Pu_achat_HT"),
                                [this](const QString &c, const QString &t) { return askYesNo(c, t); });
    if (!refused.ok()) {
        showRefusal(refused);
        // A missing HT value reopens the value cell for typing.
        if (refused.is("strmsgInputValeurHT")) {
            grdTarif->setCurrentCell(r, 1);
            grdTarif->editItem(grdTarif->item(r, 1));
        }
        return;
    }
    // Only the grid is reloaded, not the whole card.
    loadPriceGrid();
    cmdInsererTarif->setEnabled(true);
    cmdValiderTarif->setEnabled(false);
}

void TfmArticle::deletePriceRow()
{
    const int r = grdTarif->currentRow();
    if (r < 0)
        return;
    // The row is deleted by article code and Num_Ligne, then the card is reloaded with "Valider"
    // off.
    tdv::data::deletePriceRow(dm(), articleField("Code_article")->asString(),
                              grdTarif->item(r, 0)->data(Qt::UserRole).toInt());
    dm().Article.refresh();
    cmdValiderTarif->setEnabled(false);
    RefreshArticle();
}

void TfmArticle::checkPriceRanges()
{
    const QString code = articleField("Code_article")->asString();
    // The ranges are checked on rows read again from the database, not on the grid's cells.
    const auto check = tdv::data::checkPriceRanges(tdv::data::priceRows(dm().mydb, code));
    if (check.result == tdv::data::PriceRangeCheck::Result::NoRows) {
        messageBox(text("strstrInformation", QStringLiteral("Information")), check.text, Icon::Information);
        return;
    }
    if (check.result == tdv::data::PriceRangeCheck::Result::Correct)
        defaultBeep();
    else
        warningBeep();
    messageBox(text("strstrConfirm", QStringLiteral("Confirmation")), check.text,
               check.result == tdv::data::PriceRangeCheck::Result::Correct ? Icon::Information
                                                                           : Icon::Warning);
    // Unless there are no rows, the checkbox's state is stored as the article's grid setting after
    // the message, whatever the result.
    tdv::data::setPriceGridEnabled(dm(), code, cbEnableTarif->isChecked());
    dm().Article.refresh();
    RefreshArticle();
}

// ---- boxes ---------------------------------------------------------------------------------

bool TfmArticle::askYesNo(const QString &caption, const QString &t)
{
    // The ask hook, when set, answers instead of the message box.
    if (ask)
        return ask(caption, t);
    defaultBeep();
    return messageBox(caption, t, Icon::Question, Buttons::YesNo) == mrYes;
}

void TfmArticle::showRefusal(const tdv::data::Refusal &refusal)
{
    if (refusal.ok() || refusal.is(tdv::data::kArticleDeclined))
        return; // a question answered No
    warningBeep();
    messageBox(tdv::data::articleRefusalCaption(refusal), refusal.text(), Icon::Error);
}
