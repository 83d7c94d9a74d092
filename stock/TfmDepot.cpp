/*
 * Builds and runs the warehouse card. It has a toolbar of record commands and navigation buttons,
 * two group boxes of line edits for the warehouse and its manager, and two tabs. Their RowTable
 * grids list the warehouse's stock rows and its storage places. The constructor connects each
 * button to a member handler and installs std::function hooks that open the real dialogs. reload
 * rereads the warehouse list, picks the index by code, and fills the boxes, title and grids.
 * fillGrids refreshes articles_ and places_, which the row colouring, currentArticle and the
 * handlers then read. Each handler checks the mode and access level, calls the data layer inside
 * unlessBusy, then refreshes through fillGrids or reload.
 */
#include "stock/TfmDepot.h"

#include "catalogue/ArticlePicker.h"
#include "catalogue/TfrmAffectionArticle.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/articles/ArticleStock.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TableBusy.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/RowTable.h"
#include "shell/HelpLinks.h"
#include "stock/StoragePlaceWindows.h"
#include "stock/TfmListeDepot.h"
#include "stock/TfmTransfertAllDepot.h"
#include "stock/TfmTransfertDepot.h"
#include "stock/UnlessBusy.h"

#include <QColor>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

using namespace tdv::ui;
using namespace tdv::ui::kit;
using tdv::data::Refusal;
using tdv::data::StockRefusal;

namespace {

// Makes a push button owned by parent, decoding the caption as UTF-8 so accented captions such as
// "Créer" display correctly. It also sets the object name under which the widget can be looked up.
QPushButton *button(QWidget *parent, const char *name, const char *caption)
{
    return named(new QPushButton(QString::fromUtf8(caption), parent), QString::fromLatin1(name));
}

} // namespace

// Lays out the card from top to bottom: the toolbar, the bold title, the two group boxes side by
// side, the tab control (stretch 1, so it takes the spare height), and finally the help and close
// buttons of the card's button row.
TfmDepot::TfmDepot(QWidget *owner, TDataModule1 &module)
    : CardWindow(owner, QStringLiteral("TfmDepot")), module_(module)
{
    resize(860, 560);
    QVBoxLayout *outer = mainLayout();

    auto *toolbar = new QHBoxLayout;
    cmdCreer = button(this, "cmdCreer", "Créer");
    cmdModifier = button(this, "cmdModifier", "Modifier");
    cmdSupprimer = button(this, "cmdSupprimer", "Supprimer");
    cmdSauvegarder = button(this, "cmdSauvegarder", "Sauvegarder");
    cmdAnnuler = button(this, "cmdAnnuler", "Annuler");
    // F2 to F5 reach create, modify, save and cancel from the keyboard; delete deliberately has no
    // shortcut.
    cmdCreer->setShortcut(QKeySequence(Qt::Key_F2));
    cmdModifier->setShortcut(QKeySequence(Qt::Key_F3));
    cmdSauvegarder->setShortcut(QKeySequence(Qt::Key_F4));
    cmdAnnuler->setShortcut(QKeySequence(Qt::Key_F5));
    for (QPushButton *b : {cmdCreer, cmdModifier, cmdSupprimer, cmdSauvegarder, cmdAnnuler})
        toolbar->addWidget(b);
    toolbar->addSpacing(16);
    // b is taken by reference so the lambda stores the new button in the member pointer itself.
    // step is captured by value and later handed to navigate, with the codes -2 first, -1 prior, 1
    // next, 2 last and 0 refresh.
    const auto nav = [&](QToolButton *&b, const char *name, const char *caption, int step) {
        b = named(new QToolButton(this), QString::fromLatin1(name));
        b->setText(QString::fromUtf8(caption));
        toolbar->addWidget(b);
        connectAction(b, &QToolButton::clicked, this, [this, step] { navigate(step); });
    };
    nav(navFirst, "navFirst", "|◀", -2);
    nav(navPrior, "navPrior", "◀", -1);
    nav(navNext, "navNext", "▶", 1);
    nav(navLast, "navLast", "▶|", 2);
    nav(navRefresh, "navRefresh", "⟳", 0);
    toolbar->addStretch();
    outer->addLayout(toolbar);
    lblTitre = named(new QLabel(this), QStringLiteral("lblTitre"));
    QFont bold = lblTitre->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    lblTitre->setFont(bold);
    outer->addWidget(lblTitre);

    // The warehouse and its manager.
    auto *boxes = new QHBoxLayout;
    // The warehouse box is titled with the capitalised entity word. The manager box joins the
    // translated "Responsable du", two spaces and the raw EntityWord.
    auto *grpDepot = named(new QGroupBox(entity(), this), QStringLiteral("grpDepot"));
    auto *grpResp = named(
        new QGroupBox(text("strstrResponsable", "Responsable du") + QStringLiteral("  ") + EntityWord, this),
        QStringLiteral("grpResponsable"));
    // setMaxLength also bounds what fillBoxes can put in a box, since QLineEdit truncates text set
    // beyond the limit.
    const auto edit = [](QWidget *parent, const char *name, int length) {
        auto *e = named(new QLineEdit(parent), QString::fromLatin1(name));
        e->setMaxLength(length);
        return e;
    };
    // The prefix holds at most two characters, letters or dots. The textEdited handler below
    // uppercases user input: typing "w" leaves "W". textEdited is not emitted by setText, so the
    // handler's own setText does not call it again.
    edPrefixe = edit(grpDepot, "edPrefixe", 2);
    edPrefixe->setFixedWidth(48);
    edPrefixe->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z.]*")), edPrefixe));
    connect(edPrefixe, &QLineEdit::textEdited, edPrefixe, [this](const QString &t) {
        if (t != t.toUpper())
            edPrefixe->setText(t.toUpper());
    });
    // The number part accepts only digits and dots, up to eight characters. typed() joins it to
    // the prefix to form the code.
    edNumero = edit(grpDepot, "edNumero", 8);
    edNumero->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edNumero));
    edNom = edit(grpDepot, "edNom", 40);
    edLocalisation = edit(grpDepot, "edLocalisation", 60);
    edVille = edit(grpDepot, "edVille", 30);
    edCodePost = edit(grpDepot, "edCodePost", 6);
    edResponsable = edit(grpResp, "edResponsable", 60);
    edFonction = edit(grpResp, "edFonction", 30);
    edAdresseResp = edit(grpResp, "edAdresseResp", 40);
    edVilleResp = edit(grpResp, "edVilleResp", 40);
    edTel = edit(grpResp, "edTel", 15);
    // The code row puts prefix and number side by side under one label, mirroring how
    // splitWarehouseCode cuts the stored code.
    FormRows depotRows(grpDepot);
    depotRows.add(QStringLiteral("lblCode"), QStringLiteral("Code :"), {edPrefixe, edNumero});
    depotRows.add(QStringLiteral("lblNom"), QStringLiteral("Nom :"), edNom);
    depotRows.add(QStringLiteral("lblLocalisation"), QStringLiteral("Adresse :"), edLocalisation);
    depotRows.add(QStringLiteral("lblVille"), QStringLiteral("Ville :"), edVille);
    depotRows.add(QStringLiteral("lblCodePost"), QStringLiteral("Code postal :"), edCodePost);
    FormRows respRows(grpResp);
    respRows.add(QStringLiteral("lblResponsable"), QStringLiteral("Nom :"), edResponsable);
    respRows.add(QStringLiteral("lblFonction"), QStringLiteral("Fonction :"), edFonction);
    respRows.add(QStringLiteral("lblAdresseResp"), QStringLiteral("Adresse :"), edAdresseResp);
    respRows.add(QStringLiteral("lblVilleResp"), QStringLiteral("Ville :"), edVilleResp);
    respRows.add(QStringLiteral("lblTel"), QStringLiteral("Tél. :"), edTel);
    boxes->addWidget(grpDepot);
    boxes->addWidget(grpResp);
    outer->addLayout(boxes);

    // The two grids.
    PageControl1 = pages();
    auto *articlesPage = new QWidget(PageControl1);
    PageControl1->addTab(articlesPage, text("tsArticles.Caption", "Articles"));
    auto *articlesLayout = new QVBoxLayout(articlesPage);
    // Rows are keyed by num_ligne (see fillGrids). currentArticle, the placement selection and the
    // colouring below all find an article through that key.
    dbgArticles = new RowTable(articlesPage, QStringLiteral("dbgArticles"), objectName(),
                               {{"num_ligne", "ID", 50},
                                {"Code_article", "Code article", 100},
                                {"Nom_Article", "Désignation de l'article", 220},
                                {"Emplacement", "Emplacement", 110},
                                {"Stock_actuel", "Stock à l'emplacement", 90, "# ##0.00"},
                                {"Stock_Min", "Min. dépôt", 70, "# ##0.00"},
                                {"Stock_Max", "Max. dépôt", 70, "# ##0.00"},
                                {"Stock_reel", "Stock réel article", 90, "# ##0.00"}});
    // Extended selection lets cmdPlacementClick place several selected rows at once, besides the
    // current one.
    dbgArticles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dbgArticles->verticalHeader()->setDefaultSectionSize(24);
    // Outside its limits the article's row shows it: red below its minimum,
    // aqua above its maximum (both limits set).
    dbgArticles->decorate = [this](QTableWidgetItem &cell, const RowTable::Row &row, int) {
        for (const tdv::data::WarehouseArticle &a : std::as_const(articles_))
            if (a.numLigne == row.key.toInt()) {
                if (a.minimum == 0 || a.maximum == 0)
                    return;
                if (a.articleStock < a.minimum)
                    cell.setForeground(QColor(Qt::red));
                else if (a.articleStock > a.maximum)
                    cell.setBackground(QColor(Qt::cyan));
                return;
            }
    };
    articlesLayout->addWidget(dbgArticles, 1);
    // This label shows the "(position/count)" counter written by fillGrids.
    lblArticles = named(new QLabel(articlesPage), QStringLiteral("lblArticles"));
    articlesLayout->addWidget(lblArticles);
    auto *articleButtons = new QHBoxLayout;
    cmdAjouterArticle = button(articlesPage, "cmdAjouterArticle", "&Ajouter");
    cmdSupprimerArticle = button(articlesPage, "cmdSupprimerArticle", "&Supprimer");
    cmdTransferer = button(articlesPage, "cmdTransferer", "&Transférer");
    cmdTousTransferer = button(articlesPage, "cmdTousTransferer", "T&ous transférer");
    cmdPlacement = button(articlesPage, "cmdPlacement", "&Placement articles...");
    for (QPushButton *b :
         {cmdAjouterArticle, cmdSupprimerArticle, cmdTransferer, cmdTousTransferer, cmdPlacement})
        articleButtons->addWidget(b);
    articleButtons->addStretch();
    articlesLayout->addLayout(articleButtons);

    auto *placesPage = new QWidget(PageControl1);
    PageControl1->addTab(placesPage, text("tsEmplacements.Caption", "&Emplacements"));
    auto *placesLayout = new QVBoxLayout(placesPage);
    dbgEmplacements = new RowTable(placesPage, QStringLiteral("dbgEmplacements"), objectName(),
                                   {{"EMPL_ID", "ID", 50},
                                    {"EMPL_CODE", "Code", 110},
                                    {"EMPL_LIBELLE", "Libellé", 180},
                                    {"TYPE_EMPLACEMENT", "Type d'emplacement", 140},
                                    {"EMPL_CAPACITE", "Capacité", 80, "# ##0.00"},
                                    {"EMPL_VOLUME", "Volume (m3)", 80, "# ##0.00"},
                                    {"EMPL_SURFACE", "Surface (m2)", 80, "# ##0.00"}});
    placesLayout->addWidget(dbgEmplacements, 1);
    lblEmplacements = named(new QLabel(placesPage), QStringLiteral("lblEmplacements"));
    placesLayout->addWidget(lblEmplacements);
    auto *placeButtons = new QHBoxLayout;
    cmdAjouterEmplacement = button(placesPage, "cmdAjouterEmplacement", "&Ajouter emplacement");
    cmdSupprimerEmplacement = button(placesPage, "cmdSupprimerEmplacement", "&Supprimer");
    placeButtons->addWidget(cmdAjouterEmplacement);
    placeButtons->addWidget(cmdSupprimerEmplacement);
    placeButtons->addStretch();
    placesLayout->addLayout(placeButtons);
    outer->addWidget(PageControl1, 1);

    // Help sits at the left and close at the right. Close ends the card with mrCancel.
    auto *help = addButton(QStringLiteral("cmdAide"), QStringLiteral("&Aide"));
    buttonRow()->addStretch();
    addButton(QStringLiteral("cmdFermer"), QStringLiteral("&Fermer"), mrCancel);
    connectAction(help, &QPushButton::clicked, this,
                  [] { OpenHelpPage(QStringLiteral("/entites-de-stockages")); });

    connectAction(cmdCreer, &QPushButton::clicked, this, [this] { mnCreerClick(); });
    connectAction(cmdModifier, &QPushButton::clicked, this, [this] { mnModifierClick(); });
    connectAction(cmdSupprimer, &QPushButton::clicked, this, [this] { mnSupprimerClick(); });
    connectAction(cmdSauvegarder, &QPushButton::clicked, this, [this] { mnSauvegarderClick(); });
    connectAction(cmdAnnuler, &QPushButton::clicked, this, [this] { mnAnnulerClick(); });
    connectAction(cmdAjouterArticle, &QPushButton::clicked, this, [this] { cmdAjouterArticleClick(); });
    connectAction(cmdSupprimerArticle, &QPushButton::clicked, this, [this] { cmdSupprimerArticleClick(); });
    connectAction(cmdTransferer, &QPushButton::clicked, this, [this] { cmdTransfererClick(); });
    connectAction(cmdTousTransferer, &QPushButton::clicked, this, [this] { cmdTousTransfererClick(); });
    connectAction(cmdPlacement, &QPushButton::clicked, this, [this] { cmdPlacementClick(); });
    connectAction(cmdAjouterEmplacement, &QPushButton::clicked, this,
                  [this] { cmdAjouterEmplacementClick(); });
    connectAction(cmdSupprimerEmplacement, &QPushButton::clicked, this,
                  [this] { cmdSupprimerEmplacementClick(); });

    // The real dialogs; tests put their own answers in their place.
    pickArticle = [](QWidget *owner) { return tdv::catalogue::pickArticle(owner); };
    // The editor starts on the place's warehouse. On OK the whole place is replaced by the
    // editor's result, which is why the caller sets depot again afterwards.
    editPlace = [this](QWidget *owner, tdv::data::StoragePlace &place) {
        TfrmEmplacement editor(owner, module_);
        editor.setDepot(place.depot);
        if (editor.execute() != mrOk)
            return false;
        place = editor.place();
        return true;
    };
    // selected is the number of rows cmdPlacementClick gathered, current row included. It is
    // stored as the "Tag" property, and the "selected" option is enabled only when more than one
    // row is involved. When Execute does not return 1, the default choice with placeId 0 is
    // returned, which the caller treats as cancelled. Otherwise the radio buttons are checked in
    // order, so All takes precedence over Selected, and Selected over Current.
    choosePlacing = [](QWidget *owner, const QString &depot, const QString &codeArticle, int selected) {
        TfrmAffectionArticle dlg(owner);
        dlg.SqlEmplacement = tdv::data::storagePlaceLookupSql(true);
        dlg.RestrictToDepot = true;
        dlg.CodeDepot = depot;
        dlg.lblCodeArticle->setText(codeArticle);
        dlg.rbArticleSelected->setProperty("Tag", selected);
        dlg.rbArticleSelected->setEnabled(selected > 1);
        PlacingChoice choice;
        if (dlg.Execute() != 1)
            return choice;
        choice.placeId = dlg.PlaceId();
        choice.which = dlg.rbAll->isChecked()               ? tdv::data::Placing::All
                       : dlg.rbArticleSelected->isChecked() ? tdv::data::Placing::Selected
                                                            : tdv::data::Placing::Current;
        return choice;
    };
    // The source warehouse is fixed to this card's warehouse and its chooser is disabled. The
    // panels are refreshed for that source and article before the dialog opens.
    transferOne = [this](QWidget *owner, const QString &depot, const QString &code, const QString &name) {
        TfmTransfertDepot dialog(owner, module_);
        dialog.SetArticle(code, name);
        dialog.edSource->setText(depot);
        dialog.cmdSource->setEnabled(false);
        dialog.RefreshPanels();
        defaultBeep();
        dialog.execute();
    };
    transferAll = [this](QWidget *owner, const QString &depot) {
        TfmTransfertAllDepot dialog(owner, module_, depot);
        dialog.execute();
    };

    // The modes.
    for (QLineEdit *e : {edPrefixe, edNumero, edNom, edLocalisation, edVille, edCodePost, edResponsable,
                         edFonction, edAdresseResp, edVilleResp, edTel})
        writableIn(e, InEditing);
    // Save and Cancel are enabled only in editing, and Create only in consultation. The list below
    // additionally requires a warehouse to be shown (index_ >= 0), so all of them are disabled on
    // an empty list.
    enableIn(cmdSauvegarder, InEditing);
    enableIn(cmdAnnuler, InEditing);
    enableIn(cmdCreer, InConsultation);
    const auto some = [this] { return index_ >= 0; };
    for (QWidget *w : std::initializer_list<QWidget *>{cmdModifier, cmdSupprimer, cmdAjouterArticle,
                                                       cmdSupprimerArticle, cmdTransferer, cmdTousTransferer,
                                                       cmdPlacement, cmdSupprimerEmplacement, navFirst,
                                                       navPrior, navNext, navLast, navRefresh})
        enableIn(w, InConsultation, some);
    // Adding a place is enabled in every mode, provided a warehouse is shown.
    // cmdAjouterEmplacementClick itself refuses while editing.
    enableIn(cmdAjouterEmplacement, InEveryMode, some);
    setCaptionLabel(lblTitre);
    // Two tables are locked while editing, each with its own description for the lock message:
    // Depot for the warehouse fields and det_dep for its stock rows.
    lockWhileEditing(&module_.mydb, QStringLiteral("Depot"), QStringLiteral("des ") + EntityWord);
    lockWhileEditing(&module_.mydb, QStringLiteral("det_dep"), EntityWord);
    // A cancel requested by the card itself goes through mnAnnulerClick, so it restores the same
    // record as the Cancel button.
    onCancelEditing = [this] { mnAnnulerClick(); };
    // Captions are rebuilt on each translation pass. Each mode title is the translated word, two
    // spaces and EntityWord.
    translateCard([this] {
        const QString word = QStringLiteral("  ") + EntityWord;
        setModeCaptions(text("strstrFiche", "Fiche") + word, text("strstrCreation", "Création") + word,
                        text("strstrModification", "Modification") + word);
        setLeaveQuestion(
            text("strstrWarning", "Attention"),
            text("strmsgLeaveEdit", "Les modifications en cours seront perdues.\nVoulez-vous quitter ?"),
            Icon::Question);
    });
    // With an empty code the index keeps its default of 0, unless a listed warehouse has an empty
    // code. The card therefore opens on the first warehouse, or on blank boxes when the list is
    // empty.
    reload(QString());
}

QString TfmDepot::entity() const
{
    return CapitalizeWords(EntityWord);
}

QString TfmDepot::currentCode() const
{
    // Returns the code of the warehouse shown, or an empty string when index_ is -1 (no
    // warehouse).
    return index_ >= 0 ? warehouses_.at(index_).code : QString();
}

// Each call rereads the whole list from mydb. The index starts at 0 and moves to the code's
// position; if codes repeated, the last match would win. With W1, W2, W3 and the code "W2", index_
// becomes 1 and the title ends "(2/3)". An unknown code gives "(1/3)" on W1, and an empty list
// gives -1, blank boxes and "(0/0)". storedCode_ is reset to the shown code. applyModeControls
// runs last because several enable rules depend on index_.
void TfmDepot::reload(const QString &code)
{
    warehouses_ = tdv::data::warehouseList(module_.mydb);
    index_ = warehouses_.isEmpty() ? -1 : 0;
    for (int i = 0; i < warehouses_.size(); ++i)
        if (warehouses_.at(i).code == code)
            index_ = i;
    if (index_ >= 0)
        fillBoxes(warehouses_.at(index_));
    else
        clearBoxes();
    storedCode_ = currentCode();
    setWindowTitle(entity() + QLatin1Char(' ') + text("strstrConsultation", "mode consultation") +
                   QStringLiteral(" (") + QString::number(index_ + 1) + QLatin1Char('/') +
                   QString::number(warehouses_.size()) + QLatin1Char(')'));
    fillGrids();
    applyModeControls();
}

// A thin public wrapper: it rereads the list and selects that code, falling back to the first
// warehouse.
void TfmDepot::showWarehouse(const QString &code)
{
    reload(code);
}

void TfmDepot::fillBoxes(const tdv::data::WarehouseFields &w)
{
    // splitWarehouseCode undoes the concatenation done by typed(), so a code shown and then saved
    // unchanged keeps its value.
    const tdv::data::CodeParts parts = tdv::data::splitWarehouseCode(w.code);
    edPrefixe->setText(parts.prefix);
    edNumero->setText(parts.number);
    edNom->setText(w.name);
    edLocalisation->setText(w.location);
    edVille->setText(w.town);
    edCodePost->setText(w.postCode);
    edResponsable->setText(w.manager);
    edFonction->setText(w.role);
    edAdresseResp->setText(w.managerAddress);
    edVilleResp->setText(w.managerTown);
    edTel->setText(w.phone);
}

void TfmDepot::clearBoxes()
{
    // Default-constructed fields yield an empty code and empty texts, which blanks every box.
    fillBoxes({});
}

// Gathers the boxes into the fields passed to Warehouses::create or modify. Only the code parts
// are trimmed. For example, prefix "W " and number " 12" give "W12", while prefix "W" with a blank
// number gives an empty code. The other texts are taken as typed.
tdv::data::WarehouseFields TfmDepot::typed() const
{
    tdv::data::WarehouseFields w;
    // An empty number is no code, whatever the prefix.
    w.code = edNumero->text().trimmed().isEmpty() ? QString()
                                                  : edPrefixe->text().trimmed() + edNumero->text().trimmed();
    w.name = edNom->text();
    w.location = edLocalisation->text();
    w.town = edVille->text();
    w.postCode = edCodePost->text();
    w.manager = edResponsable->text();
    w.role = edFonction->text();
    w.managerAddress = edAdresseResp->text();
    w.managerTown = edVilleResp->text();
    w.phone = edTel->text();
    return w;
}

// Refreshes both grids for the shown warehouse. With no warehouse, both lists are emptied. The
// places query also receives the database opened under that name from Session1.
void TfmDepot::fillGrids()
{
    const QString code = currentCode();
    // Replacing articles_ invalidates any pointer previously returned by currentArticle.
    articles_ = code.isEmpty() ? QList<tdv::data::WarehouseArticle>{}
                               : tdv::data::warehouseArticles(module_.mydb, code);
    QList<RowTable::Row> rows;
    for (const tdv::data::WarehouseArticle &a : std::as_const(articles_))
        rows << RowTable::Row{
            a.numLigne,
            {a.numLigne, a.codeArticle, a.name, a.place, a.stock, a.minimum, a.maximum, a.articleStock}};
    dbgArticles->setRows(rows);
    places_.clear();
    if (!code.isEmpty())
        places_ = tdv::data::storagePlaces(module_.mydb,
                                           *module_.Session1.openDatabase(QStringLiteral("quelsor")), code);
    QList<RowTable::Row> placeRows;
    for (const tdv::data::StoragePlace &p : std::as_const(places_))
        placeRows << RowTable::Row{p.id,
                                   {p.id, p.code, p.label, p.typeName, p.capacity, p.volume, p.surface}};
    dbgEmplacements->setRows(placeRows);
    // Writes "(current/count)", counting from 1. With 4 rows and current row 2 this gives
    // "Articles : (3/4)". An empty grid gives "(0/0)", and rows with no current row give "(0/4)".
    const auto counter = [](const QString &title, const QTableWidget *t) {
        return title + QStringLiteral(" : (") + QString::number(t->rowCount() ? t->currentRow() + 1 : 0) +
               QLatin1Char('/') + QString::number(t->rowCount()) + QLatin1Char(')');
    };
    lblArticles->setText(counter(text("strstrArticles", "Articles"), dbgArticles));
    lblEmplacements->setText(counter(text("strstrEmplacement", "Emplacement"), dbgEmplacements));
}

// Shows the refusal text only when the data layer refused. The caller chooses the caption, often
// from the refusal's key.
void TfmDepot::refuse(const Refusal &r, const QString &caption)
{
    if (!r.ok())
        refuseBox(caption, r.text());
}

// Finds the article under the grid's current row by its numLigne key. It returns null when there
// is no current row (invalid key) or no matching entry. The pointer points into articles_ and
// stays valid only until the next fillGrids.
const tdv::data::WarehouseArticle *TfmDepot::currentArticle() const
{
    const QVariant key = dbgArticles->currentKey();
    for (const tdv::data::WarehouseArticle &a : articles_)
        if (key.isValid() && a.numLigne == key.toInt())
            return &a;
    return nullptr;
}

// ---- the warehouse ----------------------------------------------------------------------------

void TfmDepot::navigate(int step)
{
    // The first reload rereads the list and relocates the current code, so the step applies to
    // fresh positions. The index is then clamped: with 3 warehouses, next from index 2 stays on 2
    // and prior from 0 stays on 0. Step 0 just refreshes. The second reload rereads the list again
    // and shows the target code.
    requireConsultation();
    const QString code = currentCode();
    reload(code);
    if (warehouses_.isEmpty())
        return;
    switch (step) {
    case -2:
        index_ = 0;
        break;
    case -1:
        index_ = std::max(0, index_ - 1);
        break;
    case 1:
        index_ = std::min(int(warehouses_.size()) - 1, index_ + 1);
        break;
    case 2:
        index_ = int(warehouses_.size()) - 1;
        break;
    default:
        break;
    }
    reload(warehouses_.at(index_).code);
}

void TfmDepot::mnCreerClick()
{
    // Creation needs access level 5. The boxes are cleared, then the code boxes receive the code
    // proposed by Warehouses, split into prefix and number. storedCode_ is cleared so that Cancel
    // falls back to currentCode, the warehouse that was shown before, because index_ does not
    // change here.
    CheckAccessLevel(5);
    requireConsultation();
    beginCreation();
    clearBoxes();
    QString proposed;
    unlessBusy(entity(), [&] { proposed = tdv::data::Warehouses(module_).proposedCode(); });
    const tdv::data::CodeParts parts = tdv::data::splitWarehouseCode(proposed);
    edPrefixe->setText(parts.prefix);
    edNumero->setText(parts.number);
    storedCode_.clear();
    edNom->setFocus();
}

void TfmDepot::mnModifierClick()
{
    CheckAccessLevel(5);
    requireConsultation();
    // Reloads before editing so the edit starts from the stored values. It stops if no warehouse
    // remains.
    reload(currentCode());
    if (index_ < 0)
        return;
    beginModification();
    // Keeps the original code. Save passes it to modify to find the record, even if the user
    // changes the code boxes.
    storedCode_ = currentCode();
}

void TfmDepot::mnSauvegarderClick()
{
    // Saving needs level 4, and the edit locks must still be held. Whether to create or modify
    // depends on the mode, captured before endEditing changes it.
    requireEditing();
    CheckAccessLevel(4);
    checkLocksHeld();
    const tdv::data::WarehouseFields w = typed();
    tdv::data::Warehouses warehouses(module_);
    Refusal out;
    const bool creating = mode() == CardMode::Creation;
    unlessBusy(entity(), [&] { out = creating ? warehouses.create(w) : warehouses.modify(storedCode_, w); });
    if (!out.ok()) {
        // The caption depends on which refusal key came back. A missing name gets "Nom entité";
        // codes that cannot change or a warehouse that no longer exists get "Impossible"; the
        // base-code refusal gets "Erreur". Any other key gets "Code entité".
        QString caption = text("strstrStoreId", "Code entité");
        if (out.is("strmsgEnterStoreName"))
            caption = text("strstrStoreName", "Nom entité");
        else if (out.is("strmsgCannotModifyMainCode") || out.is("strmsgStoreGone"))
            caption = text("strstrImpossible", "Impossible");
        else if (out.is("strmsgCannotModifyCodeBase"))
            caption = text("strstrError", "Erreur");
        refuse(out, caption);
    }
    // Reopens on the typed code, so a saved "W12" is shown next. If that code is not in the list,
    // reload falls back to the first warehouse.
    endEditing();
    reload(w.code.trimmed());
}

void TfmDepot::mnAnnulerClick()
{
    // Does nothing outside editing. After a modification it returns to the original code. After a
    // creation storedCode_ is empty, so it returns to the warehouse shown before.
    if (!isEditing())
        return;
    endEditing();
    reload(storedCode_.isEmpty() ? currentCode() : storedCode_);
}

void TfmDepot::mnSupprimerClick()
{
    // Deletion needs level 4 and a shown warehouse, and the warehouse's name is passed along with
    // its code. After a deletion the card goes to the first warehouse; otherwise it stays on the
    // same code.
    requireConsultation();
    CheckAccessLevel(4);
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    bool gone = false;
    guarded([&] { gone = DeleteWarehouse(module_, code, warehouses_.at(index_).name); });
    reload(gone ? QString() : code);
}

// ---- the articles ----------------------------------------------------------------------------

void TfmDepot::cmdAjouterArticleClick()
{
    // The warehouse check comes before the access check. An unset pickArticle hook or an empty
    // pick ends the command without changes.
    requireConsultation();
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    CheckAccessLevel(4);
    const QString article = pickArticle ? pickArticle(this) : QString();
    if (article.isEmpty())
        return;
    StockRefusal out = StockRefusal::None;
    unlessBusy(entity(), [&] { out = tdv::data::ArticleStock(module_).placeInWarehouse(article, code); });
    // The grid is refreshed before any message so it already shows the outcome. AlreadyPlaced has
    // its own informational text.
    fillGrids();
    if (out == StockRefusal::AlreadyPlaced)
        refuseBox(text("strstrInformation", "Information"),
                  text("strmsgProductAlreadyInStore", "L'article est déjà affecté à ce dépôt."));
    if (out != StockRefusal::None)
        refuseBox(text("strstrImpossible", "Impossible"),
                  text("strmsgThereIsNoProduct", "Cet article n'existe plus."));
}

void TfmDepot::cmdSupprimerArticleClick()
{
    // Removal needs level 4, a current row and zero stock at that row. The question shows the
    // article code and the warehouse code.
    requireConsultation();
    CheckAccessLevel(4);
    const tdv::data::WarehouseArticle *row = currentArticle();
    if (!row)
        refuseBox(text("strstrInformation", "Information"),
                  text("strmsgAnyProductToDelete", "Désolé, aucun article à supprimer."));
    if (row->stock != 0)
        refuseBox(text("strmsgDeleteNotAllowed", "Suppression non autorisée"),
                  text("strmsgMustTransferToAnotherStore",
                       "Vous devez d'abord transférer le stock de cet article vers un autre dépôt"));
    if (!askYesNo(text("strstrWarning", "Attention"),
                  text("strmsgDeleteProduct", "suppression article") + QStringLiteral("   ") +
                      row->codeArticle + QLatin1Char('\n') + text("strmsgOfStore", "du dépôt") +
                      QStringLiteral("   ") + currentCode(),
                  true))
        return;
    // Copies the code and line out of the row, since the row pointer into articles_ stops being
    // valid once fillGrids replaces the list.
    const QString article = row->codeArticle;
    const int line = row->numLigne;
    StockRefusal out = StockRefusal::None;
    unlessBusy(entity(), [&] { out = tdv::data::ArticleStock(module_).removeFromWarehouse(article, line); });
    fillGrids();
    // The data layer can still refuse with HoldsStock if stock appeared after the grid was read.
    // The message is the same as the earlier check.
    if (out == StockRefusal::HoldsStock)
        refuseBox(text("strmsgDeleteNotAllowed", "Suppression non autorisée"),
                  text("strmsgMustTransferToAnotherStore",
                       "Vous devez d'abord transférer le stock de cet article vers un autre dépôt"));
}

// Opens the single-article transfer with this warehouse as source, then refreshes the grids to
// show the moved quantities.
void TfmDepot::cmdTransfererClick()
{
    requireConsultation();
    const tdv::data::WarehouseArticle *row = currentArticle();
    if (!row)
        refuseBox(text("strstrImpossible", "Impossible"),
                  text("strmsgThereIsnoItemToTransfer", "Désolé, aucun article à transférer."));
    CheckAccessLevel(4);
    if (transferOne)
        transferOne(this, currentCode(), row->codeArticle, row->name);
    fillGrids();
}

void TfmDepot::cmdTousTransfererClick()
{
    // The whole card is reloaded after transferring everything, not just the grids.
    requireConsultation();
    if (articles_.isEmpty())
        refuseBox(text("strstrInformation", "Information"),
                  text("strmsgThereIsnoItemToTransfer", "Désolé, aucun article à transférer."));
    CheckAccessLevel(4);
    if (transferAll)
        transferAll(this, currentCode());
    reload(currentCode());
}

void TfmDepot::cmdPlacementClick()
{
    // Gathers the current row first, then every other selected row, without repeating the current
    // one. For example, current row 7 with rows 7, 9 and 12 selected gives [7, 9, 12], and 3 is
    // passed as the selected count. A placeId of 0, from a cancelled dialog or an unset hook, ends
    // the command before anything is written.
    requireConsultation();
    const tdv::data::WarehouseArticle *row = currentArticle();
    if (!row)
        refuseBox(text("strstrInformation", "Information"),
                  text("strmsgAnyItemToPlace", "Désolé, aucun article à placer."));
    CheckAccessLevel(4);
    QList<int> lines{row->numLigne};
    for (const QModelIndex &index : dbgArticles->selectionModel()->selectedRows())
        if (const int line = dbgArticles->keyAt(index.row()).toInt(); line != row->numLigne)
            lines << line;
    const PlacingChoice choice = choosePlacing
                                     ? choosePlacing(this, currentCode(), row->codeArticle, int(lines.size()))
                                     : PlacingChoice{};
    if (choice.placeId == 0)
        return;
    Refusal out;
    unlessBusy(entity(), [&] {
        out = tdv::data::StoragePlaces(module_).placeArticles(currentCode(), choice.which, lines,
                                                              choice.placeId);
    });
    fillGrids();
    refuse(out, text("strstrImpossible", "Impossible"));
}

// ---- the places ------------------------------------------------------------------------------

void TfmDepot::cmdAjouterEmplacementClick()
{
    // Placing is refused while the warehouse card is being created or modified. Otherwise it needs
    // level 4.
    if (isEditing())
        refuseBox(text("strstrError", "Erreur"),
                  text("strmsgMustFinishCreation", "Vous devez terminer la création du ") +
                      QStringLiteral("  ") + entity());
    CheckAccessLevel(4);
    tdv::data::StoragePlace place;
    place.depot = currentCode();
    // Cancelling the editor, or having no editor hook, still refreshes the grids.
    if (!editPlace || !editPlace(this, place)) {
        fillGrids();
        return;
    }
    // Set again because the editor replaces the whole place. The new place always belongs to the
    // shown warehouse.
    place.depot = currentCode();
    Refusal out;
    int id = 0;
    unlessBusy(text("strstrEmplacement", "Emplacement"),
               [&] { out = tdv::data::StoragePlaces(module_).add(place, &id); });
    fillGrids();
    // A duplicate place code gets the "Code emplacement" caption; other refusals get "Impossible".
    // The new row is then selected by the id add returned, which stays 0 if none was set.
    refuse(out, out.is("strmsgLocationIdAlreadyUsed") ? text("strstrCodeEmplacement", "Code emplacement")
                                                      : text("strstrImpossible", "Impossible"));
    dbgEmplacements->selectKey(id);
}

void TfmDepot::cmdSupprimerEmplacementClick()
{
    // The place to remove is the grid's current key; with no current row the command does nothing.
    // The data layer's refusal is shown under "Erreur" after the grid refreshes.
    requireConsultation();
    const QVariant id = dbgEmplacements->currentKey();
    if (!id.isValid())
        return;
    Refusal out;
    unlessBusy(text("strstrEmplacement", "Emplacement"),
               [&] { out = tdv::data::StoragePlaces(module_).remove(id.toInt()); });
    fillGrids();
    refuse(out, text("strstrError", "Erreur"));
}
