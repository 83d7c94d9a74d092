// The main window: its parts, its two states, the menu rules (installation,
// user rights, edition), the status bar, quitting and destruction. The folder
// lifecycle is in TMainForm_dossier.cpp.

#include "shell/app/TMainForm.h"

#include "shell/HelpLinks.h"
#include "shell/TfmDlgSearch.h"
#include "shell/TfrmCalculette.h"
#include "shell/TfrmSearchDialog.h"
#include "shell/app/CommandDispatch.h"
#include "shell/app/TfmListeDossier.h"
#include "shell/app/TfmPassWord.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/CompanyFolders.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Errors.h"
#include "platform/i18n/PictureLibrary.h"
#include "platform/i18n/TextLibrary.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <iterator>

using tdv::ui::Buttons;
using tdv::ui::Icon;
using tdv::ui::messageBox;

namespace {

// Every translated text of this window is looked up under this module name, both through Text and
// reason, and UpdateStrings is registered under it in the constructor.
const QString kModule = QStringLiteral("TMainForm");

// The menu item of the calculator (utilities menu); the tool button runs the
// same command.
const QString kCalculatorItem = QStringLiteral("mnCalculatrice");

// One menu item. Its name is the QAction's object name, its key in items_, the command RunCommand
// dispatches, and the prefix of its translation key. The shortcut text is parsed by QKeySequence
// when set. separatorBefore adds a separator just above the item.
struct ItemDef {
    const char *name;
    const char *shortcut = nullptr;
    bool separatorBefore = false;
};

// One top menu and its items in display order. buildMenus turns each into a QMenu on the bar.
struct MenuDef {
    const char *name;
    std::vector<ItemDef> items;
};

// The menus in bar order with their items. Captions come from the
// translation store ("<name>.Caption").
const std::vector<MenuDef> &menuDefs()
{
    // A function-local static, built on the first call and kept for the life of the program, so
    // the returned reference stays valid. buildMenus walks it in order, so the bar's order is this
    // vector's order. For example, "mnParametre" has a separator above it in the folder menu.
    static const std::vector<MenuDef> defs = {
        {"mnDossier",
         {{"mnNewDossier", "Ctrl+N"},
          {"mnOpenDossier", "Ctrl+O"},
          {"mnDeleteDossier"},
          {"mnCloseDossier"},
          {"mnParametre", nullptr, true},
          {"mnParametreGlobale"},
          {"mnInitialiser"},
          {"mnMessagerie"},
          {"mnRepair"},
          {"mnSave", nullptr, true},
          {"mnRestaurer"},
          {"mnConnectionParam", nullptr, true},
          {"mnConfigPrinter"},
          {"mnQuit", nullptr, true}}},
        {"mnAdministration",
         {{"mnFamille"},
          {"mnArticle"},
          {"mnNumeroSerie"},
          {"mnInventaireComptable"},
          {"mnDepot", nullptr, true},
          {"mnEmplacement"},
          {"mnTypeEmplacement"},
          {"mnNomenclature", nullptr, true},
          {"mnClient", nullptr, true},
          {"mnFournisseur"},
          {"mnLaboratoire"},
          {"mnCommerciaux"},
          {"mnModeReglement", nullptr, true},
          {"mnConditionnement"},
          {"mnUm"},
          {"mnMarque"},
          {"mnModeExpedition"},
          {"mnBanque", nullptr, true},
          {"mnTaxe"},
          {"mnWilaya"},
          {"mnStatus"},
          {"mnEcotaxe"},
          {"mnCharge"}}},
        {"mnAchat",
         {{"mnCommandeFour"},
          {"mnBonReception"},
          {"mnFactureAchat"},
          {"mnAvoirFournisseur"},
          {"mnListeReglementFour", nullptr, true}}},
        {"mnVente",
         {{"mnCommande"},
          {"mnLivraison"},
          {"mnFacture"},
          {"mnProforma"},
          {"mnAvoir"},
          {"mnListeReglementClient", nullptr, true}}},
        {"mnStock",
         {{"mnEntreeStock"},
          {"mnSortieStock"},
          {"mnMvtStock", nullptr, true},
          {"mnRegulation"},
          {"mnEncoursStocks", nullptr, true}}},
        {"mnEtat",
         {{"mnEtatCommande"},
          {"mnEtatReliquat"},
          {"Facturation1"},
          {"mnCreance"},
          {"mnEtatReglement"},
          {"mnEtatBordereau"},
          {"mnRecette"},
          {"mnSuiviStock", nullptr, true},
          {"mnMouvement"},
          {"mnInventaire"},
          {"mnEtatNomenclature", nullptr, true},
          {"mnNumSerie"},
          {"mnEtatRapportProduction"},
          {"mnEtatProduction"},
          {"mnStatistique", nullptr, true},
          {"mnListeTiers"},
          {"mnCatalogue", nullptr, true}}},
        {"mnStat", {{"mnTabBord"}}},
        {"mnOutils",
         {{"mnUser"},
          {"changePassword"},
          {"mnChangeLevel"},
          {"mnPreference", nullptr, true},
          {"mnDocument"},
          {"mnFileAttente"},
          {"mnErrorLog"},
          {"mnLang", nullptr, true},
          {"mnTraitement"},
          {"mnConfigMail"},
          {"mnInfoSysteme"},
          {"mnCalculatrice", nullptr, true}}},
        {"mnInternet", {{"mnBrowser"}}},
        {"mnHelp",
         {{"mnAide"},
          {"mnFrenchManual"},
          {"mnTips"},
          {"Accsausiteinternet1", nullptr, true},
          {"mnAbout", nullptr, true}}},
    };
    return defs;
}

// Pop-up items and the menu item whose command each runs.
struct PopupDef {
    // The pop-up action's own object name. It is kept in items_ like a menu item, so
    // setItemEnabled reaches it by this name.
    const char *name;
    // The menu item whose command the pop-up item runs. buildPopupMenu stores it in commandOf_, so
    // the wiring check in setItemEnabled asks about the command, not the pop-up name.
    const char *command;
    bool separatorBefore = false;
};
const std::vector<PopupDef> &popupDefs()
{
    // Built once, like the menu table. The order here is the order of the pop-up items, and a
    // separator goes before each item flagged true.
    static const std::vector<PopupDef> defs = {
        {"Nouveau1", "mnNewDossier"},
        {"cmnOuvrir", "mnOpenDossier"},
        {"Supprimer1", "mnDeleteDossier"},
        // An enabled "Fermer" that did nothing would leave the user without
        // an answer: it closes the folder as the menu item does.
        {"cmnClose", "mnCloseDossier"},
        {"cmnParametre", "mnParametre", true},
        {"Messagerie1", "mnMessagerie"},
        {"Sauvegarde1", "mnSave", true},
        {"Restauration1", "mnRestaurer"},
        {"Quitter2", "mnQuit", true},
    };
    return defs;
}

// Navigation buttons: tag, French and English captions, page, picture.
struct NavDef {
    // A nonzero tag is turned into a command by NavigationCommand. A tag of 0 takes the command
    // field instead and gives the button a "0_<n>" name.
    int tag;
    const char *french;
    const char *english;
    // Index of the bar page. It must stay below kNavigationPages, because buildNavigationBar
    // indexes its list of page layouts with it.
    int page;
    const char *picture;
    const char *command; // only for the buttons without a tag
};
const std::vector<NavDef> &navigationDefs()
{
    // Within one page, the order here is the order of the buttons in the page layout, and that
    // order is the index navigationClick works with. Tag 16 comes before tag 15 on page 2, so the
    // list is ordered by display, not by tag.
    static const std::vector<NavDef> defs = {
        {1, "Comptes clients", "Customer accounts", 0, "CONTACTS", nullptr},
        {2, "Commandes", "Orders", 0, "ORDER", nullptr},
        {3, "Factures", "Invoices", 0, "INVOICE", nullptr},
        {4, "Bons de livraisons", "Delivery notes", 0, "DELIVERY", nullptr},
        {5, "Liste des règlements", "Payments list", 0, "PAYMENT", nullptr},
        {7, "Coordonnées", "Contacts", 1, "CONTACTS", nullptr},
        {8, "Commandes", "Orders", 1, "ORDER", nullptr},
        {9, "Factures", "Invoices", 1, "INVOICE", nullptr},
        {10, "Bons de reception", "Delivery notes", 1, "DELIVERY", nullptr},
        {11, "Articles", "Products", 2, "PRODUCT", nullptr},
        {12, "Dépôts/magasins", "Store", 2, "STORE", nullptr},
        {13, "Familles d'articles", "Product categories", 2, "FAMILY", nullptr},
        {16, "Mouvement de stock", "Goods movements", 2, "MOVEMENT", nullptr},
        {15, "Catalogue des articles", "Products catalogue", 2, "CATALOGUE", nullptr},
        {29, "Nomenclatures", "BOM Products", 2, "BOM", nullptr},
        // Buttons without a tag run the menu items of the same captions, so
        // that no enabled button of the bar does nothing.
        {0, "Emplacements de stockage", "Store locations", 2, "LOCATION", "mnEmplacement"},
        {0, "Les types d'emplacements", "Location types", 2, "LOCATION", "mnTypeEmplacement"},
        {17, "Comptes utilisateurs", "User accounts", 3, "USERS", nullptr},
        {18, "Liste modes reglement", "Payment modes", 3, "PAYMENT", nullptr},
        {19, "Paramétrages des taxes", "Settings tax", 3, "TAX", nullptr},
        {28, "Statistiques globales", "Dashboard", 4, "STATS", nullptr},
        {14, "Suivi des stocks", "Stock controls", 4, "REPORT", nullptr},
        {30, "Etat des inventaires", "Inventory report", 4, "REPORT", nullptr},
        {20, "Unités de mesure", "Measurement unit", 5, "TABLE", nullptr},
        {21, "Conditionnement", "Package", 5, "PRODUCT", nullptr},
        {22, "Banque", "Bank", 5, "BANK", nullptr},
        {23, "Codes postaux", "Postal codes", 5, "POSTAL", nullptr},
        {25, "Messagerie", "Mailing", 6, "MAIL", nullptr},
        {26, "Lancer le navigateur", "Lunch browser", 6, "BROWSER", nullptr},
    };
    return defs;
}
// Each navigation bar gets this many pages, and every page value in the table lies between 0 and
// 6.
constexpr int kNavigationPages = 7;

// The window's own pictures, drawn from the desktop's icon theme.
const tdv::i18n::PictureLibrary &windowPictures()
{
    // An immediately invoked lambda fills the static once, on first use. Each line of the map
    // gives a picture name used in this file, followed by desktop theme icon names.
    static const tdv::i18n::PictureLibrary library = [] {
        tdv::i18n::PictureLibrary lib;
        lib.parseMap(QStringLiteral("NEW = document-new, document-new-symbolic\n"
                                    "OPEN = folder-open, document-open, document-open-symbolic\n"
                                    "CLOSE = folder, window-close-symbolic\n"
                                    "SAVE = media-floppy, document-save, document-save-symbolic\n"
                                    "MAIL = mail-unread, mail-message-new-symbolic, mail-unread-symbolic\n"
                                    "CALC = accessories-calculator, accessories-calculator-symbolic\n"
                                    "CONTACTS = x-office-address-book, x-office-address-book-symbolic\n"
                                    "ORDER = x-office-document, x-office-document-symbolic\n"
                                    "INVOICE = x-office-spreadsheet, x-office-spreadsheet-symbolic\n"
                                    "DELIVERY = package-x-generic, package-x-generic-symbolic\n"
                                    "PAYMENT = x-office-calendar, x-office-calendar-symbolic\n"
                                    "PRODUCT = package-x-generic, package-x-generic-symbolic\n"
                                    "STORE = network-server, user-home\n"
                                    "FAMILY = folder, folder-symbolic\n"
                                    "MOVEMENT = media-playlist-repeat-symbolic, view-refresh-symbolic\n"
                                    "CATALOGUE = x-office-presentation, x-office-presentation-symbolic\n"
                                    "BOM = x-office-drawing, x-office-drawing-symbolic\n"
                                    "LOCATION = drive-multidisk-symbolic, folder\n"
                                    "USERS = system-users, system-users-symbolic, avatar-default\n"
                                    "TAX = accessories-calculator, accessories-calculator-symbolic\n"
                                    "STATS = x-office-presentation, utilities-system-monitor-symbolic\n"
                                    "REPORT = text-x-generic, text-x-generic-symbolic\n"
                                    "TABLE = x-office-spreadsheet, x-office-spreadsheet-symbolic\n"
                                    "BANK = computer, computer-symbolic\n"
                                    "POSTAL = mail-unread, mail-unread-symbolic\n"
                                    "BROWSER = web-browser, web-browser-symbolic\n"
                                    "DECOR = x-office-spreadsheet, x-office-spreadsheet-symbolic\n"
                                    "PRINT = printer, document-print, printer-symbolic\n"
                                    "REFRESH = view-refresh, view-refresh-symbolic\n"),
                     QStringLiteral("main window pictures"));
        return lib;
    }();
    return library;
}

QIcon pictureIcon(const char *name)
{
    // Every picture is drawn at 32 pixels. The navigation buttons then show it at 24 pixels
    // through their icon size, and the dashboard buttons use it as is.
    return QIcon(windowPictures().pixmap(QString::fromLatin1(name), 32));
}

} // namespace

// ============================================================================
// Creation and destruction
// ============================================================================

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    // DossierOpen is set before any part is built, because UpdateStrings reads it and can be
    // reached through the translation hook and through FormCreate.
    setObjectName(QStringLiteral("MainForm"));
    DossierOpen = false;
    setWindowTitle(QStringLiteral("Tradivo"));
    // Single border, system menu and minimize box only.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    // The window cannot be resized, and its flags give no maximize box, so the layout below works
    // in this one size.
    setFixedSize(1142, 688);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    // The order matters. buildToolBar creates tbnCalculette, which UpdateStrings writes to.
    // buildCentralArea creates Panel2, the navigation bars and the dashboard that applyClosedState
    // hides. All of these must exist before FormCreate runs.
    buildMenus();
    buildToolBar();
    buildPopupMenu();
    buildCentralArea();
    buildStatusBar();

    // Registers UpdateStrings as the callback of this window's translation under kModule, so
    // captions that code sets can be set again in the current language.
    tdv::i18n::attachTranslation(this, kModule, [this] { UpdateStrings(); });
    // The global is set before FormCreate, so that anything FormCreate runs already sees this
    // window as MainForm.
    MainForm = this;
    FormCreate();
}

TMainForm::~TMainForm()
{
    // FormDestroy closes the folder database and frees the shared dialogs. The global is cleared
    // only while it still points at this window, so a pointer to another main window is left
    // alone.
    FormDestroy();
    if (MainForm == this)
        MainForm = nullptr;
}

void TMainForm::buildMenus()
{
    // Each MenuDef becomes one QMenu on the bar, and each ItemDef becomes one QAction in it, in
    // table order.
    for (const MenuDef &menuDef : menuDefs()) {
        const QString menuName = QString::fromLatin1(menuDef.name);
        QMenu *menu = menuBar()->addMenu(menuName);
        menu->setObjectName(menuName);
        // With collapsible separators, the separators next to items that rights or editions hide
        // do not pile up or dangle at a menu's edges.
        menu->setSeparatorsCollapsible(true);
        menu->setToolTipsVisible(true); // a disabled item says why
        // menus_ is keyed by object name. setItemVisible, topMenu, ApplyMenuRights and the state
        // methods find the menus through it.
        menus_.insert(menuName, menu);
        for (const ItemDef &item : menuDef.items) {
            if (item.separatorBefore)
                menu->addSeparator();
            const QString name = QString::fromLatin1(item.name);
            QAction *action = menu->addAction(name);
            action->setObjectName(name);
            if (item.shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
            // Menu items get no entry in commandOf_. setItemEnabled then falls back to the item's
            // own name as its command.
            items_.insert(name, action);
            // The name is captured by value. RunCommand checks that it is wired before anything is
            // dispatched.
            connect(action, &QAction::triggered, this, [this, name] { RunCommand(name); });
            // Asking for "enabled" still disables an item whose command is not wired, and gives it
            // the "not yet available" tooltip.
            setItemEnabled(name, true);
        }
    }
}

void TMainForm::buildToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(32, 32));
    // The toolbar's own view action is disabled, so the user cannot hide or show the bar from a
    // context menu. ApplyMenuRights alone decides whether it shows.
    ToolBar1->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // member points at the TMainForm field that receives the created button, so one loop fills
    // tbnNew through tbnCalculette.
    struct ButtonDef {
        QToolButton **member;
        const char *name;
        const char *picture;
        QString command;
    };
    // Each button runs a menu item's command. The calculator button shares kCalculatorItem with
    // the utilities menu.
    const ButtonDef defs[] = {
        {&tbnNew, "tbnNew", "NEW", QStringLiteral("mnNewDossier")},
        {&tbnOpen, "tbnOpen", "OPEN", QStringLiteral("mnOpenDossier")},
        {&tbnClose, "tbnClose", "CLOSE", QStringLiteral("mnCloseDossier")},
        {&tbnSave, "tbnSave", "SAVE", QStringLiteral("mnSave")},
        {&TbnMessagerie, "TbnMessagerie", "MAIL", QStringLiteral("mnMessagerie")},
        {&tbnCalculette, "tbnCalculette", "CALC", kCalculatorItem},
    };
    for (const ButtonDef &def : defs) {
        auto *button = new QToolButton(ToolBar1);
        const QString name = QString::fromLatin1(def.name);
        button->setObjectName(name);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setIcon(pictureIcon(def.picture));
        button->setIconSize(QSize(32, 32));
        button->setMinimumWidth(78);
        ToolBar1->addWidget(button);
        *def.member = button;
        buttons_.insert(name, button);
        // The button name maps to its command. setItemEnabled then enables "tbnSave" only when
        // "mnSave" is wired.
        commandOf_.insert(name, def.command);
        const QString command = def.command;
        connect(button, &QToolButton::clicked, this, [this, command] { RunCommand(command); });
        // The button is not in items_, so setItemEnabled finds it through buttons_ and gives it
        // the button form of tooltip.
        setItemEnabled(name, true);
    }
}

void TMainForm::buildPopupMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const PopupDef &def : popupDefs()) {
        if (def.separatorBefore)
            PopupMenu1->addSeparator();
        const QString name = QString::fromLatin1(def.name);
        const QString command = QString::fromLatin1(def.command);
        QAction *action = PopupMenu1->addAction(name);
        action->setObjectName(name);
        // Pop-up actions sit in items_ beside the menu items. Their names differ from every menu
        // item name, so no entry overwrites another.
        items_.insert(name, action);
        commandOf_.insert(name, command);
        // The lambda captures the command, not the pop-up name. A pop-up click therefore
        // dispatches exactly what the menu item would.
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        setItemEnabled(name, true);
    }
    // Right click shows nothing until a user with the folder right has
    // opened a folder.
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

QToolBox *TMainForm::buildNavigationBar(const QString &name, bool english)
{
    // Panel2 must already exist. buildNavigation creates it before calling this method twice.
    auto *bar = new QToolBox(Panel2);
    bar->setObjectName(name);
    QList<QVBoxLayout *> pages;
    // Seven pages, each titled with its object name, for example "JvOutlookBar1Page3".
    // applyEditionRules uses the key "<page name>.Caption" when it puts page 0 back.
    for (int p = 0; p < kNavigationPages; ++p) {
        auto *page = new QWidget(bar);
        page->setObjectName(name + QStringLiteral("Page") + QString::number(p));
        page->setProperty("pageIndex", p);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(2);
        pages << layout;
        bar->addItem(page, page->objectName());
    }
    // Counts the buttons without a tag, so each one gets its own name: the first is "…Button0_0"
    // and the second "…Button0_1".
    int untagged = 0;
    for (const NavDef &def : navigationDefs()) {
        // The button is a child of its page widget. This is what lets findChildren on the current
        // page find it when it is clicked.
        auto *button = new QToolButton(bar->widget(def.page));
        // For bar "JvOutlookBar1", tag 11 gives "JvOutlookBar1Button11". The two untagged location
        // buttons give "JvOutlookBar1Button0_0" and "JvOutlookBar1Button0_1".
        const QString buttonName =
            name + QStringLiteral("Button") +
            (def.tag ? QString::number(def.tag) : QStringLiteral("0_") + QString::number(untagged++));
        button->setObjectName(buttonName);
        button->setProperty("tag", def.tag);
        button->setText(QString::fromUtf8(english ? def.english : def.french));
        button->setIcon(pictureIcon(def.picture));
        button->setIconSize(QSize(24, 24));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(32);
        pages[def.page]->addWidget(button);
        // A tag NavigationCommand does not know gives an empty command. isWired is false for it,
        // so the button stays disabled.
        const QString command = def.command ? QString::fromLatin1(def.command) : NavigationCommand(def.tag);
        commandOf_.insert(buttonName, command);
        buttons_.insert(buttonName, button);
        // The click turns the button into its index among the QToolButton children of the bar's
        // current page, and navigationClick looks it up again in the same list. A button that is
        // not on the current page gives -1, and navigationClick ignores that.
        connect(button, &QToolButton::clicked, this, [this, bar, button] {
            QWidget *page = bar->currentWidget();
            const QList<QToolButton *> inPage =
                page ? page->findChildren<QToolButton *>() : QList<QToolButton *>();
            navigationClick(bar, int(inPage.indexOf(button)));
        });
    }
    // A trailing stretch on every page keeps the buttons packed at the top, whatever the page
    // height.
    for (QVBoxLayout *layout : pages)
        layout->addStretch(1);
    return bar;
}

void TMainForm::buildNavigation()
{
    // Created with the window as parent. buildCentralArea reparents it into the central widget's
    // row.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedWidth(220);
    Panel2->setAutoFillBackground(true);
    QPalette pal = Panel2->palette();
    pal.setColor(QPalette::Window, QColor(0xEE, 0xF1, 0xF5));
    Panel2->setPalette(pal);
    auto *layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    // Two full bars with the same buttons and commands: the first with French captions, the second
    // with English ones.
    JvOutlookBar1 = buildNavigationBar(QStringLiteral("JvOutlookBar1"), false);
    JvOutlookBar2 = buildNavigationBar(QStringLiteral("JvOutlookBar2"), true);
    // Both bars take the same place; only the bar of the language shows.
    layout->addWidget(JvOutlookBar1);
    layout->addWidget(JvOutlookBar2);
    // Only one bar is visible at a time, and ShowConnectionStatus chooses it from Language. The
    // whole panel stays hidden until applyOpenState shows it.
    JvOutlookBar2->hide();
    Panel2->hide();
}

void TMainForm::buildCentralArea()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("Panel1"));
    // The bold font and grey text are set on the central widget, so the labels created inside it
    // take them as their default.
    QFont bold = central->font();
    bold.setBold(true);
    central->setFont(bold);
    QPalette pal = central->palette();
    pal.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    central->setPalette(pal);
    setCentralWidget(central);

    auto *row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Panel2 only exists after buildNavigation. It is then moved into the central widget so the
    // row layout can place it left of the content area.
    buildNavigation();
    Panel2->setParent(central);
    row->addWidget(Panel2);

    auto *area = new QWidget(central);
    area->setObjectName(QStringLiteral("Panel3"));
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(24, 18, 24, 10);
    // Stretch factor 1 gives the content area all the width left beside Panel2's fixed 220 pixels.
    row->addWidget(area, 1);

    auto *head = new QHBoxLayout;
    Image1 = new QLabel(area);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(windowPictures().pixmap(QStringLiteral("DECOR"), 64));
    head->addWidget(Image1);
    auto *title = new QLabel(QStringLiteral("Tradivo"), area);
    title->setObjectName(QStringLiteral("lblQuelsor"));
    QFont big = title->font();
    // The title is drawn at three times the default point size.
    big.setPointSize(big.pointSize() * 3);
    title->setFont(big);
    head->addWidget(title);
    head->addStretch(1);
    column->addLayout(head);

    auto *pictures = new QHBoxLayout;
    imgMain = new QLabel(area);
    imgMain->setObjectName(QStringLiteral("imgMain"));
    imgMain->setAlignment(Qt::AlignCenter);
    imgMain2 = new QLabel(area);
    imgMain2->setObjectName(QStringLiteral("imgMain2"));
    imgMain2->setAlignment(Qt::AlignCenter);
    pictures->addWidget(imgMain, 1);
    pictures->addWidget(imgMain2, 1);
    // With stretch 1, the two picture labels take up the height that the header, the dashboard and
    // the version line leave free.
    column->addLayout(pictures, 1);

    // The dashboard: hidden until a folder is open and it is refreshed.
    Panel5 = new QWidget(area);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    auto *board = new QGridLayout(Panel5);
    // Builds one dashboard row: a button in column 0 and a dark red label in column 1 of grid row
    // r. Both are written into the referenced members and start hidden.
    auto makeRow = [&](int r, QToolButton *&button, const char *buttonName, QLabel *&label,
                       const char *labelName) {
        button = new QToolButton(Panel5);
        button->setObjectName(QString::fromLatin1(buttonName));
        button->setAutoRaise(true);
        label = new QLabel(Panel5);
        label->setObjectName(QString::fromLatin1(labelName));
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
        label->setPalette(lp);
        board->addWidget(button, r, 0);
        board->addWidget(label, r, 1);
        button->hide();
        label->hide();
    };
    makeRow(0, spdEcheance, "spdEcheance", lblEcheance, "lblEcheance");
    makeRow(1, spdStock, "spdStock", lblEncoursStock, "lblEncoursStock");
    makeRow(2, spdSpooler, "spdSpooler", lblSpooler, "lblSpooler");
    spdRefresh = new QToolButton(Panel5);
    spdRefresh->setObjectName(QStringLiteral("spdRefresh"));
    spdRefresh->setAutoRaise(true);
    spdEcheance->setIcon(pictureIcon("PAYMENT"));
    spdStock->setIcon(pictureIcon("MOVEMENT"));
    spdSpooler->setIcon(pictureIcon("PRINT"));
    spdRefresh->setIcon(pictureIcon("REFRESH"));
    spdRefresh->hide();
    // The refresh button spans the three rows in column 2, to the right of the three rows.
    board->addWidget(spdRefresh, 0, 2, 3, 1);
    Panel5->hide();
    column->addWidget(Panel5);
    // Called only after all four dashboard buttons exist, because it works with those members.
    connectDashboard();

    // The version label stays empty until FormShow fills it. UpdateStrings uses that emptiness to
    // tell whether FormShow has run yet.
    lblVersion = new QLabel(area);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(lblVersion);
}

void TMainForm::buildStatusBar()
{
    // statusBar() creates the window's status bar on its first call, and this method keeps it in
    // StatusBar2.
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar2"));
    bar->setSizeGripEnabled(false);
    StatusBar2 = bar;
    // Minimum widths of the four panels. Panel 2 is centred and takes all spare width (stretch 1):
    // ShowConnectionStatus writes the connection line there. Panel 3 receives the management mode.
    const int widths[4] = {50, 50, 600, 100};
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusBar2Panel") + QString::number(i));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMinimumWidth(widths[i]);
        if (i == 2)
            panel->setAlignment(Qt::AlignCenter);
        bar->addWidget(panel, i == 2 ? 1 : 0);
        StatusPanels[i] = panel;
    }
}

void TMainForm::FormCreate()
{
    // 1. The window is laid out for the screen it opens on: centred.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        ScaleFormToScreen(this, screen->geometry().width(), screen->geometry().height());

    // 2. The shared picker and filter dialogs every window reuses.
    searchDialog_ = new TfrmSearchDialog(this);
    // The globals point at this window's dialogs. FormDestroy clears them only while they still
    // point here.
    frmSearchDialog = searchDialog_;
    filterDialog_ = new TfmDlgSearch(this);
    fmDlgSearch = filterDialog_;

    // 3. Texts; only the folder and help menus.
    UpdateStrings();
    applyClosedState();
    setItemEnabled(QStringLiteral("mnMessagerie"), true);
    setItemEnabled(QStringLiteral("TbnMessagerie"), true);
    setItemEnabled(QStringLiteral("cmnOuvrir"), true);

    // 4. A fresh installation: the sample folder is in the program folder;
    //    a new folder can only be made once it has been opened.
    if (FirstStart) {
        tdv::ui::guarded([] {
            if (!DataModule1)
                return;
            tdv::ui::WaitCursor wait;
            // ExeDir is set to AppDir here, because the stored path below is built from it.
            ExeDir = AppDir;
            tdv::db::Table &list = DataModule1->table_alias;
            list.open();
            // When the alias row exists, its path becomes the stored form of ExeDir + "Societe"
            // and its creation date becomes today. PostAndFlush then writes the row.
            if (list.locate(QStringLiteral("Nom_alias"), QStringLiteral("Societe"))) {
                list.edit();
                list.fieldByName(QStringLiteral("Chemin"))
                    ->setAsString(TfmListeDossier::StoredFolderPath(ExeDir + QStringLiteral("Societe")));
                list.fieldByName(QStringLiteral("Date_creation"))->setAsDate(QDate::currentDate());
                PostAndFlush(list, QStringLiteral("TMainForm.FormCreate"));
                list.close();
            } else {
                // A program folder laid out afresh has no company yet, and a
                // new folder can only be made once one has been opened: the
                // sample company "Societe" is created here, empty, so that
                // the first opening can take place.
                list.close();
                TfmListeDossier creator(nullptr);
                creator.SetMode(TfmListeDossier::Create);
                creator.CreationStepPauseMs = 0;
                creator.edNomDossier->setText(QStringLiteral("Societe"));
                // Runs the dialog's creation as if OK had been pressed, with the name "Societe",
                // without showing the dialog.
                creator.cmdOkClick();
            }
        });
        // Both ways to create a folder stay off, with their reason, until the sample folder has
        // been opened once.
        setItemEnabled(QStringLiteral("tbnNew"), false, Why::NewFolderAfterFirstOpening);
        setItemEnabled(QStringLiteral("mnNewDossier"), false, Why::NewFolderAfterFirstOpening);
    }

    // 5. The word for a province.
    applyProvinceLabel();
}

void TMainForm::applyProvinceLabel()
{
    // Codes "ag", "ts" and "mo" give one label and "fr" another. Any other code leaves
    // ProvinceLabel unchanged. ShowConnectionStatus later replaces it with translated text.
    if (TableCodePostaux == QLatin1String("ag") || TableCodePostaux == QLatin1String("ts") ||
        TableCodePostaux == QLatin1String("mo"))
        ProvinceLabel = QStringLiteral("Wilaya");
    else if (TableCodePostaux == QLatin1String("fr"))
        ProvinceLabel = QStringLiteral("Département");
}

void TMainForm::FormShow()
{
    // The translated "version" word, two spaces, then the executable's version.
    lblVersion->setText(Text(QStringLiteral("strstrVersion")) + QStringLiteral("  ") + GetExeVersion());
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // FormShow and the two hooks below are installed on the first show only. Without this, each
    // later show would add one more applicationStateChanged connection, and FormActivate would run
    // once for each.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    FormShow();
    // The login is asked when the window first shows and whenever the
    // program comes back to the front while nobody is logged in. Closing one
    // of the program's own dialogs does not ask again: the user may leave the
    // login and still use the folder menu (open, quit).
    QTimer::singleShot(0, this, [this] { FormActivate(); });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Runs only when the program becomes active, the window is visible, and no modal dialog is
        // up. A dialog of the program's own that closes therefore does not start a second login.
        if (state == Qt::ApplicationActive && isVisible() && !QApplication::activeModalWidget())
            FormActivate();
    });
}

void TMainForm::FormActivate()
{
    // activating_ blocks a nested call. For example, the login dialog may make the program active
    // again while FormActivate is still running. Without a data module there is nothing to open.
    if (activating_ || !DataModule1)
        return;
    activating_ = true;
    // A restore requested at start runs before the login, each step under guarded.
    if (RestoreAtStart)
        tdv::ui::guarded([this] { restoreRequestedAtStart(); });
    // UserLevel 0 means nobody is logged in. The open-folder command runs, and then every dataset
    // it left open on mydb is closed.
    if (UserLevel == 0) {
        tdv::ui::guarded([this] { mnOpenDossierClick(); });
        tdv::ui::guarded([] { DataModule1->mydb.closeDataSets(); });
    }
    activating_ = false;
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // allowed becomes true only when FormCloseQuery returns true, so any other outcome keeps the
    // window open.
    bool allowed = false;
    tdv::ui::guarded([&] { allowed = FormCloseQuery(); });
    if (allowed)
        event->accept();
    else
        event->ignore();
}

bool TMainForm::FormCloseQuery()
{
    // Any answer other than Yes leaves the program running. Without a data module there is nothing
    // to close, and the program quits at once.
    tdv::ui::warningBeep();
    if (messageBox(Text(QStringLiteral("strstrConfirm")), Text(QStringLiteral("strstrQuitProgram")),
                   Icon::Question, Buttons::YesNo, this) != tdv::ui::mrYes)
        return false;
    if (!DataModule1)
        return true;
    // With a folder open, the shell is reset to its closed state and the folder is closed, and the
    // program quits. The logging and disconnect steps below run only when no folder is open.
    if (DossierOpen) {
        ResetShellToClosed();
        CloseDossier(false);
        return true;
    }
    // The closing line is logged only when an alias name is set.
    if (!AliasName.isEmpty())
        tdv::ui::guarded([] {
            DataModule1->LogTransaction(Text(QStringLiteral("strstrClosingFloder")) + QStringLiteral(" : ") +
                                        AliasName);
        });
    // A user who logged in without opening a folder leaves too.
    if (UserLevel != 0 && !UserName.isEmpty())
        try {
            disconnectUserRow(UserName);
        } catch (const tdv::db::EngineError &e) {
            WriteErrorLog(e.message(), QStringLiteral("TMainForm.FormCloseQuery"));
        }
    closeFolderDatabase();
    return true;
}

void TMainForm::FormDestroy()
{
    // Any std::exception from closing the database is logged, so the rest of the teardown still
    // runs.
    if (DataModule1) {
        try {
            closeFolderDatabase();
        } catch (const std::exception &e) {
            WriteErrorLog(QString::fromUtf8(e.what()), QStringLiteral("TMainForm.FormDestroy"));
        }
    }
    // Both resource modules are unloaded and their handles set to zero.
    tdv::i18n::unloadImageModule();
    tdv::i18n::unloadStringModule();
    ImageModule = 0;
    StringModule = 0;
    // Each global is cleared only while it still points at this window's dialog.
    if (frmSearchDialog && frmSearchDialog == searchDialog_.data())
        frmSearchDialog = nullptr;
    if (fmDlgSearch && fmDlgSearch == filterDialog_.data())
        fmDlgSearch = nullptr;
    // Deleting a null pointer does nothing.
    delete searchDialog_.data();
    delete filterDialog_.data();
}

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    // Escape with no modifier goes through close(), so closeEvent and its confirmation still
    // decide.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        // Ctrl+Delete is accepted here and never reaches QMainWindow.
        event->accept(); // swallowed: no record is ever deleted by this key
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TMainForm::contextMenuEvent(QContextMenuEvent *event)
{
    // The pop-up opens only while ApplyMenuRights has granted the folder right. The event is
    // accepted in both cases, so it does not travel to a parent.
    if (popupEnabled_)
        PopupMenu1->exec(event->globalPos());
    event->accept();
}

// ============================================================================
// Texts
// ============================================================================

QString TMainForm::Text(const QString &key)
{
    // Every key is looked up in the kModule part of the translation store.
    return tdv::i18n::message(kModule, key);
}

void TMainForm::UpdateStrings()
{
    // The calculator caption is set on every language change. The version line is refreshed only
    // once FormShow has filled it.
    tbnCalculette->setText(Text(QStringLiteral("strstrCalculette")));
    if (lblVersion && !lblVersion->text().isEmpty())
        FormShow();
    // The edition rules, the status line and the rights all set captions or tooltips from
    // translated text, so they run again while a folder is open.
    if (DossierOpen) {
        // Captions the open sequence set are kept in the new language.
        applyEditionRules();
        ShowConnectionStatus(Edition);
        ApplyMenuRights();
    }
}

// ============================================================================
// Items, commands and rights
// ============================================================================

QAction *TMainForm::menuItem(const QString &objectName) const
{
    // QHash::value returns nullptr for a name that is not registered.
    return items_.value(objectName);
}

QMenu *TMainForm::topMenu(const QString &objectName) const
{
    // Returns nullptr for a name that is not a top menu.
    return menus_.value(objectName);
}

bool TMainForm::isWired(const QString &command) const
{
    // An empty command is never wired. Each answer is cached in wired_, so
    // CommandDispatch::IsWired is asked at most once per command.
    if (command.isEmpty())
        return false;
    auto it = wired_.constFind(command);
    if (it != wired_.constEnd())
        return *it;
    const bool on = CommandDispatch::IsWired(command);
    wired_.insert(command, on);
    return on;
}

QString TMainForm::reason(Why why)
{
    // Each Why gets a translated text with a French fallback. Why::None falls out of the switch to
    // the "not yet available" text.
    switch (why) {
    case Why::NeedsOpenFolder:
        return tdv::i18n::message(kModule, QStringLiteral("strstrWhyNoFolder"),
                                  QStringLiteral("Ouvrez d'abord un dossier."));
    case Why::FolderOpen:
        return tdv::i18n::message(kModule, QStringLiteral("strstrWhyFolderOpen"),
                                  QStringLiteral("Fermez d'abord le dossier ouvert."));
    case Why::NewFolderAfterFirstOpening:
        return tdv::i18n::message(kModule, QStringLiteral("strstrWhyFirstOpening"),
                                  QStringLiteral("Un nouveau dossier se crée après la première ouverture du "
                                                 "dossier d'exemple."));
    case Why::NeedsRight:
        return tdv::i18n::message(
            kModule, QStringLiteral("strstrWhyNoRight"),
            QStringLiteral("Votre profil n'a pas le droit d'ouvrir ce menu : demandez-le à "
                           "l'administrateur."));
    case Why::NotInEdition:
        return tdv::i18n::message(
            kModule, QStringLiteral("strstrWhyNotInEdition"),
            QStringLiteral("Cette commande ne fait pas partie de l'édition du dossier."));
    case Why::None:
        break;
    }
    return tdv::i18n::message(
        kModule, QStringLiteral("strstrWhyNotBuilt"),
        QStringLiteral("Cette commande n'est pas encore disponible dans cette version."));
}

void TMainForm::setItemEnabled(const QString &objectName, bool enabled, Why why)
{
    // The command is the mapped one, or the object name itself. For example, "tbnCalculette" maps
    // to "mnCalculatrice". If that command is not wired, the button is disabled with the "not yet
    // available" tip even when enabled is true. If it is wired and enabled is false, the tip is
    // the reason for why.
    const bool wired = isWired(commandOf_.value(objectName, objectName));
    const bool on = enabled && wired;
    // A disabled item tells why: not in this version, else the state's reason.
    const QString tip = on ? QString() : reason(wired ? why : Why::None);
    // items_ is searched first, then buttons_. A name found in neither is silently ignored.
    if (QAction *action = items_.value(objectName)) {
        action->setEnabled(on);
        action->setToolTip(tip); // empty: the item's own text again
        action->setStatusTip(tip);
    } else if (QWidget *button = buttons_.value(objectName)) {
        button->setEnabled(on);
        // Enabled: its own hint again.
        button->setToolTip(on ? tdv::i18n::message(kModule, objectName + QStringLiteral(".Hint"), QString())
                              : tip);
        button->setStatusTip(tip);
    }
}

void TMainForm::setItemVisible(const QString &objectName, bool visible)
{
    // Items are looked up first, then top menus through their menuAction. Buttons are not handled
    // here.
    if (QAction *action = items_.value(objectName))
        action->setVisible(visible);
    else if (QMenu *menu = menus_.value(objectName))
        menu->menuAction()->setVisible(visible);
}

void TMainForm::RunCommand(const QString &itemName)
{
    // An unwired command does nothing. The dispatch runs inside guarded.
    if (!isWired(itemName))
        return;
    tdv::ui::guarded([&] { CommandDispatch::Run(*this, itemName); });
    // Each command starts from closed tables: whatever the command left open
    // of the company database is closed now.
    if (DataModule1)
        tdv::ui::guarded([] { DataModule1->mydb.closeDataSets(); });
}

// Maps a navigation tag to the menu item it stands for. Any tag not listed gives an empty string,
// which isWired treats as not wired.
QString TMainForm::NavigationCommand(int tag)
{
    switch (tag) {
    case 1:
        return QStringLiteral("mnClient");
    case 2:
        return QStringLiteral("mnCommande");
    case 3:
        return QStringLiteral("mnFacture");
    case 4:
        return QStringLiteral("mnLivraison");
    case 5:
        return QStringLiteral("mnListeReglementClient");
    case 7:
        return QStringLiteral("mnFournisseur");
    case 8:
        return QStringLiteral("mnCommandeFour");
    case 9:
        return QStringLiteral("mnFactureAchat");
    case 10:
        return QStringLiteral("mnBonReception");
    case 11:
        return QStringLiteral("mnArticle");
    case 12:
        return QStringLiteral("mnDepot");
    case 13:
        return QStringLiteral("mnFamille");
    case 14:
        return QStringLiteral("mnSuiviStock");
    case 15:
        return QStringLiteral("mnCatalogue");
    case 16:
        return QStringLiteral("mnMouvement");
    case 17:
        return QStringLiteral("mnUser");
    case 18:
        return QStringLiteral("mnModeReglement");
    case 19:
        return QStringLiteral("mnTaxe");
    case 20:
        return QStringLiteral("mnUm");
    case 21:
        return QStringLiteral("mnConditionnement");
    case 22:
        return QStringLiteral("mnBanque");
    case 23:
        return QStringLiteral("mnWilaya");
    case 25:
        return QStringLiteral("mnMessagerie");
    case 26:
        return QStringLiteral("mnBrowser");
    case 27:
        return QStringLiteral("mnCarnetAdresse");
    case 28:
        return QStringLiteral("mnStatistique");
    case 29:
        return QStringLiteral("mnNomenclature");
    case 30:
        return QStringLiteral("mnInventaire");
    case 31:
        return QStringLiteral("mnTabBord");
    default:
        return {};
    }
}

void TMainForm::navigationClick(QToolBox *bar, int index)
{
    // A negative index, a missing bar or page, or an index past the current page's buttons are all
    // ignored.
    if (index < 0 || !bar)
        return;
    QWidget *page = bar->currentWidget();
    if (!page)
        return;
    const QList<QToolButton *> inPage = page->findChildren<QToolButton *>();
    if (index >= inPage.size())
        return;
    QToolButton *button = inPage.at(index);
    // The command is found through the button's object name, which buildNavigationBar put in
    // commandOf_.
    const QString command = commandOf_.value(button->objectName());
    // A navigation button is a short way to a menu item: it runs only what
    // the menus let this user reach (rights, edition, state).
    if (itemReachable(command))
        RunCommand(command);
}

bool TMainForm::itemReachable(const QString &command) const
{
    // Reachable means the command's own menu item exists, is enabled and is visible, and its
    // parent menu is shown. QMenu::addAction makes the menu the action's parent.
    QAction *item = items_.value(command);
    if (!item || !item->isEnabled() || !item->isVisible())
        return false;
    auto *menu = qobject_cast<QMenu *>(item->parent());
    return !menu || menu->menuAction()->isVisible();
}

void TMainForm::refreshNavigationButtons()
{
    // Only the navigation buttons (names starting with "JvOutlookBar") follow the menu items. The
    // toolbar buttons keep what setItemEnabled gave them.
    for (auto it = buttons_.cbegin(); it != buttons_.cend(); ++it)
        if (it.key().startsWith(QLatin1String("JvOutlookBar"))) {
            const QString command = commandOf_.value(it.key());
            const bool on = itemReachable(command);
            it.value()->setEnabled(on);
            // Unreachable: its item's reason when the item is disabled, else
            // the user's rights hide it.
            QString tip;
            if (!on) {
                QAction *item = items_.value(command);
                auto *menu = item ? qobject_cast<QMenu *>(item->parent()) : nullptr;
                // The tip comes from the first test that matches: not wired gives "not available".
                // A disabled item passes on its own status tip, which holds setItemEnabled's
                // reason. An item or menu listed in withoutRight_ gives the rights reason.
                // Otherwise an edition rule hid it.
                if (!item || !isWired(command))
                    tip = reason(Why::None);
                else if (!item->isEnabled())
                    tip = item->statusTip();
                else if (withoutRight_.contains(command) ||
                         (menu && withoutRight_.contains(menu->objectName())))
                    tip = reason(Why::NeedsRight);
                else
                    tip = reason(Why::NotInEdition);
            }
            // A reachable button gets an empty tooltip and status tip.
            it.value()->setToolTip(tip);
            it.value()->setStatusTip(tip);
        }
}

void TMainForm::JvOutlookBar1ButtonClick(int index)
{
    // Both handlers forward to navigationClick, each with its own bar.
    navigationClick(JvOutlookBar1, index);
}

void TMainForm::JvOutlookBar2ButtonClick(int index)
{
    navigationClick(JvOutlookBar2, index);
}

void TMainForm::ApplyMenuRights()
{
    // The menu of each group of tdv::data::kMenuGroups, in its order.
    static const char *const rights[] = {"mnDossier", "mnAdministration", "mnAchat",  "mnVente",   "mnStock",
                                         "mnEtat",    "mnStat",           "mnOutils", "mnInternet"};
    // The rights apply in every edition. A row that cannot be read grants
    // nothing but the folder and help menus.
    static_assert(std::size(rights) == tdv::data::kMenuGroups.size());
    // Stays empty when there is no data module, no user name, or the rights row cannot be read.
    // Every group is then hidden and recorded in withoutRight_.
    std::optional<std::array<bool, tdv::data::kMenuGroups.size()>> granted;
    if (DataModule1 && !UserName.isEmpty()) {
        try {
            // Reads the user's rights on the program's own database, one flag per menu group, in
            // kMenuGroups order.
            granted = tdv::data::menuRights(*DataModule1->Session1.openDatabase(QStringLiteral("quelsor")),
                                            UserName);
        } catch (const tdv::db::EngineError &e) {
            WriteErrorLog(e.message(), QStringLiteral("TMainForm.ApplyMenuRights"));
        }
    }
    withoutRight_.clear();
    for (int i = 0; i < int(std::size(rights)); ++i) {
        // Each flag shows or hides its menu. For example, a false flag 4 hides "mnStock" and adds
        // it to withoutRight_, so its navigation buttons then give the rights reason.
        setItemVisible(QString::fromLatin1(rights[i]), granted && (*granted)[i]);
        if (!granted || !(*granted)[i])
            withoutRight_.insert(QString::fromLatin1(rights[i]));
    }
    // Flag 0 is the folder group. It decides the folder items, the toolbar and the pop-up below.
    const bool dossier = granted && (*granted)[0];

    // The folder menu always shows: without the folder right a user still
    // opens, closes and leaves a folder, and quits the program.
    setItemVisible(QStringLiteral("mnDossier"), true);
    setItemVisible(QStringLiteral("mnHelp"), true);
    static const QStringList alwaysShown = {QStringLiteral("mnOpenDossier"), QStringLiteral("mnCloseDossier"),
                                            QStringLiteral("mnQuit")};
    if (QMenu *folder = menus_.value(QStringLiteral("mnDossier")))
        for (QAction *action : folder->actions())
            if (!action->isSeparator()) {
                // Without the folder right, only open, close and quit stay in the folder menu.
                // Every other item is hidden and listed in withoutRight_.
                action->setVisible(dossier || alwaysShown.contains(action->objectName()));
                if (!action->isVisible())
                    withoutRight_.insert(action->objectName());
            }
    // The toolbar and the right-click pop-up appear only with the folder right.
    ToolBar1->setVisible(dossier);
    popupEnabled_ = dossier;

    // The stock edition hides the sales menu even when the user has the right. It is not put in
    // withoutRight_, so its navigation buttons give the edition reason.
    if (Edition == QLatin1String("stock"))
        setItemVisible(QStringLiteral("mnVente"), false);
    // The buttons are refreshed after every change of visibility above.
    refreshNavigationButtons();
}

// ============================================================================
// States
// ============================================================================

void TMainForm::applyClosedState()
{
    // Every top menu is hidden, and then only the folder and help menus are shown again.
    for (QMenu *menu : std::as_const(menus_))
        menu->menuAction()->setVisible(false);
    setItemVisible(QStringLiteral("mnDossier"), true);
    setItemVisible(QStringLiteral("mnHelp"), true);
    setItemVisible(QStringLiteral("mnUser"), true);
    JvOutlookBar1->hide();
    // The dashboard and the whole navigation panel disappear with the folder.
    for (QWidget *w :
         std::initializer_list<QWidget *>{Panel5, lblSpooler, lblEncoursStock, spdSpooler, spdStock,
                                          spdRefresh, lblEcheance, spdEcheance, Panel2})
        w->hide();
    // Without a folder, open, save, repair and connection settings are offered. Close, parameters
    // and initialisation are disabled with the "open a folder first" reason.
    for (const char *name :
         {"tbnSave", "tbnOpen", "mnOpenDossier", "mnSave", "mnConnectionParam", "mnRepair"})
        setItemEnabled(QString::fromLatin1(name), true);
    for (const char *name : {"tbnClose", "mnCloseDossier", "mnParametre", "mnInitialiser"})
        setItemEnabled(QString::fromLatin1(name), false, Why::NeedsOpenFolder);
    // The pop-up follows the menu: open, not close.
    setItemEnabled(QStringLiteral("cmnOuvrir"), true);
    setItemEnabled(QStringLiteral("cmnClose"), false, Why::NeedsOpenFolder);
    setItemEnabled(QStringLiteral("cmnParametre"), false, Why::NeedsOpenFolder);
    // The edition is the open company's: none without one.
    setWindowTitle(QStringLiteral("Tradivo"));
    // DossierOpen is cleared before the buttons are refreshed.
    DossierOpen = false;
    refreshNavigationButtons();
}

void TMainForm::ResetShellToClosed()
{
    // Does nothing when no folder is open. Otherwise the closing is logged before the state is
    // reset.
    if (!DossierOpen)
        return;
    if (DataModule1)
        DataModule1->LogTransaction(Text(QStringLiteral("strstrClosingFloder")) + QStringLiteral(" :") +
                                    AliasName);
    applyClosedState();
}

void TMainForm::applyEditionRules()
{
    // Any other edition, for example "facturation", skips both branches below but still gets the
    // common steps after them.
    const bool stock = Edition == QLatin1String("stock");
    const bool commercial = Edition == QLatin1String("commercial");
    const bool expert = Edition == QLatin1String("expert");
    // The client page of the French bar: out in the stock edition only.
    QWidget *clientPage = JvOutlookBar1->findChild<QWidget *>(QStringLiteral("JvOutlookBar1Page0"));
    if (stock) {
        for (const char *name : {"mnVente", "mnClient", "mnEtatBordereau"})
            setItemVisible(QString::fromLatin1(name), false);
        for (const char *name : {"mnRecette", "mnFamille", "mnArticle", "mnFournisseur"})
            setItemVisible(QString::fromLatin1(name), true);
        // The client page is taken out only while it is still in the bar. QToolBox::removeItem
        // does not delete the page, so the commercial or expert branch can put it back.
        if (clientPage && JvOutlookBar1->indexOf(clientPage) >= 0) {
            JvOutlookBar1->removeItem(JvOutlookBar1->indexOf(clientPage));
            clientPage->hide();
        }
        // After the removal, the bar opens on its first page.
        JvOutlookBar1->setCurrentIndex(0);
        setWindowTitle(QStringLiteral("Tradivo - ") + Text(QStringLiteral("strstrVarianteStock")));
    } else if (commercial || expert) {
        for (const char *name : {"mnVente", "mnClient", "mnEtatBordereau", "mnRecette"})
            setItemVisible(QString::fromLatin1(name), true);
        if (clientPage && JvOutlookBar1->indexOf(clientPage) < 0) {
            // The page goes back in at index 0 under its translated caption. translateWidget then
            // applies this window's translations again.
            JvOutlookBar1->insertItem(0, clientPage, Text(QStringLiteral("JvOutlookBar1Page0.Caption")));
            tdv::i18n::translateWidget(this, kModule);
        }
        setWindowTitle(QStringLiteral("Tradivo - ") + Text(commercial
                                                               ? QStringLiteral("strstrVarianteStandard")
                                                               : QStringLiteral("strstrVarianteAdvanced")));
    }
    // The depot and location items are hidden in the commercial edition only.
    for (const char *name : {"mnDepot", "mnEmplacement", "mnTypeEmplacement"})
        setItemVisible(QString::fromLatin1(name), !commercial);
    // While a folder is open, repair and connection settings are disabled with the "close the
    // folder first" reason.
    setItemEnabled(QStringLiteral("mnRepair"), false, Why::FolderOpen);
    setItemEnabled(QStringLiteral("mnConnectionParam"), false, Why::FolderOpen);
    // The depot item's caption is EntityWord with capitalised words.
    if (QAction *depot = items_.value(QStringLiteral("mnDepot")))
        depot->setText(CapitalizeWords(EntityWord));
    refreshNavigationButtons();
}

void TMainForm::applyOpenState()
{
    // Every top menu is shown here, and ApplyMenuRights hides those the user has no right to.
    for (QMenu *menu : std::as_const(menus_))
        menu->menuAction()->setVisible(true);
    // The navigation panel is left out in the "facturation" edition.
    const bool navigation = Edition != QLatin1String("facturation");
    Panel2->setVisible(navigation);
    JvOutlookBar1->setVisible(navigation);
    for (const char *name :
         {"mnSave", "tbnSave", "tbnClose", "mnCloseDossier", "mnParametre", "mnInitialiser"})
        setItemEnabled(QString::fromLatin1(name), true);
    // With a folder open, the open items are disabled with the FolderOpen reason, and save, close,
    // parameters and initialisation are enabled.
    setItemEnabled(QStringLiteral("tbnOpen"), false, Why::FolderOpen);
    setItemEnabled(QStringLiteral("mnOpenDossier"), false, Why::FolderOpen);
    DossierOpen = true;
    refreshNavigationButtons();
}

void TMainForm::ShowConnectionStatus(const QString &edition)
{
    // The original dropped the first menu down after the open; the menus stay
    // closed here: nothing is typed on the user's behalf.
    if (edition == QLatin1String("commercial") || edition == QLatin1String("expert")) {
        // Both bars go back to their first page for the commercial and expert editions.
        JvOutlookBar1->setCurrentIndex(0);
        JvOutlookBar2->setCurrentIndex(0);
    }

    QString connection;
    // InstallType "M", "C" or "S" selects the connection text. Any other value leaves it empty.
    if (InstallType == QLatin1String("M"))
        connection = Text(QStringLiteral("strstrStandAloneConnection"));
    else if (InstallType == QLatin1String("C"))
        connection = Text(QStringLiteral("strstrClientConnection"));
    else if (InstallType == QLatin1String("S"))
        connection = Text(QStringLiteral("strstrServerConnection"));

    QString mode;
    // Mode "f" or "v" selects the text for panel 3. Any other value clears that panel.
    if (ModeGestionNomen == QLatin1String("f"))
        mode = Text(QStringLiteral("strstrModeGestionFabrication"));
    else if (ModeGestionNomen == QLatin1String("v"))
        mode = Text(QStringLiteral("strstrModeGestionVente"));

    if (QAction *wilaya = items_.value(QStringLiteral("mnWilaya")))
        wilaya->setText(Text(QStringLiteral("strstrCodePostaux")));
    // Same codes as applyProvinceLabel, but here the label is the translated text cut to 30
    // characters.
    if (TableCodePostaux == QLatin1String("ag") || TableCodePostaux == QLatin1String("mo") ||
        TableCodePostaux == QLatin1String("ts"))
        ProvinceLabel = Text(QStringLiteral("strstrWilaya")).left(30);
    else if (TableCodePostaux == QLatin1String("fr"))
        ProvinceLabel = Text(QStringLiteral("strstrDepartement")).left(30);

    // The folder shown is where its tables are: the folder of the alias.
    QString folder = AppDir + AliasName;
    if (DataModule1) {
        const QString data = DataModule1->mydb.directory();
        if (!data.isEmpty())
            folder = QFileInfo(data).path();
    }
    // Connection text, the active folder, the user, then "at" when Language is 2 (English) or "à"
    // otherwise. The current time follows, in the system locale's short format.
    QString text = connection + QStringLiteral("  -  ") + Text(QStringLiteral("strstrActiveFolder")) +
                   QStringLiteral("  :  ") + folder + QStringLiteral("  ") +
                   Text(QStringLiteral("strstrOpenedBy")) + QStringLiteral("  ") + UserName +
                   QStringLiteral("  ") + (Language == 2 ? QStringLiteral("at") : QStringLiteral("à")) +
                   QStringLiteral("   ") +
                   QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat);
    if (FirstStart)
        text += QStringLiteral(" - (1st start)");
    // The line is also set as the tooltip, so text cut off by the panel width can still be read.
    StatusPanels[2]->setText(text);
    StatusPanels[2]->setToolTip(text);
    StatusPanels[3]->setText(mode);

    // The English bar shows only when Language is 2, and the French bar otherwise. Neither shows
    // without an open folder or in the "facturation" edition.
    const bool english = Language == 2;
    const bool navigation = DossierOpen && Edition != QLatin1String("facturation");
    JvOutlookBar1->setVisible(navigation && !english);
    JvOutlookBar2->setVisible(navigation && english);
}

// ============================================================================
// Commands of the window itself
// ============================================================================

bool TMainForm::AskPassword(const QString &caption)
{
    // The previous user is kept so that a login under another name can hand over the session. A
    // refused login changes nothing.
    const QString previous = UserName;
    if (!::AskPassword(caption))
        return false;
    if (!DossierOpen) {
        // Nobody works in a folder: the login only lets this command run.
        // A flag left set would refuse the user's next login and count as
        // somebody connected for deletion and reindexing.
        try {
            disconnectUserRow(UserName);
        } catch (const tdv::db::EngineError &e) {
            WriteErrorLog(e.message(), QStringLiteral("TMainForm.AskPassword"));
        }
    }
    // Only a change of user goes on to AdoptLoggedInUser.
    if (UserName != previous)
        AdoptLoggedInUser(previous);
    return true;
}

void TMainForm::AdoptLoggedInUser(const QString &previous)
{
    // The names are compared case-sensitively. The previous user's connection row is cleared, and
    // an engine error is logged instead of being thrown.
    if (previous.compare(UserName, Qt::CaseSensitive) != 0) {
        try {
            disconnectUserRow(previous);
        } catch (const tdv::db::EngineError &e) {
            WriteErrorLog(e.message(), QStringLiteral("TMainForm.AdoptLoggedInUser"));
        }
    }
    // With no folder open the menus are those of the closed window, whoever
    // is logged in; the opening applies the user's rights.
    if (!DossierOpen || !DataModule1)
        return;
    // The new user's rights, settings and a log line are applied, in this order.
    ApplyMenuRights();
    LoadUserSettings(UserId);
    DataModule1->LogTransaction(Text(QStringLiteral("strstrChangeUser")) + QStringLiteral(" : ") + UserName);
}

// Forwards to the free function of the same name.
void TMainForm::OpenHelpUrl(const QString &address)
{
    ::OpenHelpUrl(address);
}

void TMainForm::ShowCalculator()
{
    // A modal calculator that lives on the stack for the call, with its translated title.
    TfrmCalculette calculator(this);
    calculator.setWindowTitle(Text(QStringLiteral("strstrCalculette")));
    calculator.execute();
}
