#pragma once
// The main window ("MainForm"): menus, tool bar, pop-up menu, the navigation
// panel, the status bar, and the company folder lifecycle (open, close, new,
// delete, user change). It is created once by the program start and lives
// until the program ends.
//
// Two states: no folder open (only the folder and help menus) and a folder
// open (menus by edition and by the user's rights, navigation bar of the
// interface language, close and backup enabled). DossierOpen (Uroutine)
// tells which.
//
// Every menu item, tool button, pop-up item and navigation button runs its
// command through CommandDispatch::Run with the name of the menu item it
// stands for; an item whose command is not wired in this build stays
// disabled. After each command every dataset of the company database is
// closed, so that the next command starts from closed tables.
//
// The user's row of the common table users is flagged connected by the login
// and cleared by every path that leaves a folder or the program: close, quit,
// new, delete, a failed open, a refused command after the login, a user
// change (for the previous user).

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QToolBox;
class QToolButton;
class QWidget;
class TfrmSearchDialog;
class TfmDlgSearch;
class TfmListeDossier;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // ---- what the commands call --------------------------------------------
    // The shared login with `caption` for a command; true when a user logged
    // in. Another user logging in takes over as "change user" does (see
    // AdoptLoggedInUser); with no folder open the login only authorises the
    // command and leaves nobody flagged connected.
    bool AskPassword(const QString &caption);
    // After a login that brought in another user than `previous`: the
    // previous user is disconnected and, with a folder open, the menus follow
    // the new user's rights, the new user's settings are loaded and the
    // change is written to the journal.
    void AdoptLoggedInUser(const QString &previous);
    // Opens a help page (asks, checks that it answers, opens the browser).
    void OpenHelpUrl(const QString &address);
    void mnOpenDossierClick();
    void mnCloseDossierClick();
    void mnNewDossierClick();
    void mnDeleteDossierClick();
    void mnChangeLevelClick();
    // The backup and restore commands: the folder is closed, a login of
    // level 4, the folder chosen, and the backup library's dialog.
    void mnSaveClick();
    void mnRestaurerClick();
    // The automatic backup of the open folder into AutomaticBackupFolder();
    // true when an archive was written (a refusal or failure shows its box).
    bool RunAutomaticBackup();
    // The backup library's dialog (the one of the backup command) for the
    // open folder, which stays open afterwards; true when a backup was made.
    bool BackupOpenFolder();
    // BackupPath + "/Quelsor/Sauvegarde".
    static QString AutomaticBackupFolder();
    // Reads the open folder's company settings into the globals again
    // (after the company parameters were saved).
    void ReloadCompanySettings() { loadCompanySettings(); }
    // Recomputes and shows the dashboard's three counters.
    void RefreshDashboard();
    // Asks which payment list to show (customers or suppliers), shows it and
    // refreshes; "Annuler" shows nothing and refreshes nothing.
    void spdEcheanceClick();
    // Recomputes the articles' minimum and maximum flags and shows the stock
    // alert window when an article is flagged (shortages first).
    void CheckStockAlerts();
    // The tips box; a changed show-at-start option is stored in config_db.
    void ShowTipOfDay();
    // The calculator dialog, modally.
    void ShowCalculator();
    // A menu item (or pop-up item) by objectName; null when none.
    QAction *menuItem(const QString &objectName) const;
    // A top-level menu (mnDossier, mnVente...) by objectName; null when none.
    QMenu *topMenu(const QString &objectName) const;
    // close() is QWidget::close: it asks the quit question.

    // ---- states and rules of the window -----------------------------------
    // Back to the no-folder state; runs only while a folder is open.
    void ResetShellToClosed();
    // Navigation page, status-bar texts and navigation bar of the language.
    void ShowConnectionStatus(const QString &edition);
    // Top-level menus, folder items, tool bar and pop-up by the logged-in
    // user's row of users. A row that cannot be found leaves only the folder
    // (its open item) and help menus.
    void ApplyMenuRights();
    // Texts the window computes itself (title, captions set by rules).
    void UpdateStrings();
    // The translated text of one of the window's message keys.
    static QString Text(const QString &key);

    // ---- folder lifecycle ----------------------------------------------------
    // Binds the company database to `alias` and prepares it (upgrade, repairs,
    // pictures, company and user settings, edition rules). Throws when the
    // folder cannot be opened; nothing is left half open in the window.
    void OpenDossier(const QString &alias);
    // The open command after the login and the choice: opens AliasName and
    // brings the window to the folder-open state. False (with the box shown
    // and the user row disconnected) when the folder cannot be opened.
    bool OpenChosenDossier();
    // Leaves the folder: user row disconnected, journal line, automatic
    // backup prompt when on (SkipBackup false), database and session closed.
    void CloseDossier(bool skipBackup);
    void ReindexDossierTables();
    void ReindexTable(const QString &tableFileName);
    // The bytes the company journal (Trans) holds.
    qint64 JournalSize() const;
    // The warning when the journal holds `journalBytes` or more than the
    // user's limit.
    void WarnJournalSize(qint64 journalBytes);
    // The number of connected users counted when the folder was opened.
    int connectedUsersAtOpen() const { return connectedAtOpen_; }

    // Why the folder at `path` may not be deleted (empty: it may). The folder
    // must lie strictly under the program folder, not be the program folder
    // nor its "base", hold a company database, and nobody may be connected.
    QString DeleteFolderRefusal(const QString &path) const;
    // Why the folder-list entry (`alias`, `path`) may not have its folder
    // deleted (empty: it may): the alias must name the folder's own database
    // (`path`/data), and no other company of the folder list or of the
    // engine's aliases may use that folder.
    QString FolderOwnershipRefusal(const QString &path, const QString &alias) const;

    // Runs the command of menu item `itemName` as a click on it would.
    void RunCommand(const QString &itemName);
    // The command of a navigation button's tag; empty for none.
    static QString NavigationCommand(int tag);
    // A click on button `index` of the active page of a navigation bar
    // (negative: nothing).
    void JvOutlookBar1ButtonClick(int index);
    void JvOutlookBar2ButtonClick(int index);

    // How long the closing message stays (ms); tests set 0.
    int closingPauseMs = 2000;

    // ---- controls --------------------------------------------------------------
    QToolBar *ToolBar1 = nullptr;
    QToolButton *tbnNew = nullptr;
    QToolButton *tbnOpen = nullptr;
    QToolButton *tbnClose = nullptr;
    QToolButton *tbnSave = nullptr;
    QToolButton *TbnMessagerie = nullptr;
    QToolButton *tbnCalculette = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QWidget *Panel2 = nullptr;         // navigation panel
    QToolBox *JvOutlookBar1 = nullptr; // French captions
    QToolBox *JvOutlookBar2 = nullptr; // English captions
    QWidget *StatusBar2 = nullptr;
    QLabel *StatusPanels[4] = {nullptr, nullptr, nullptr, nullptr};
    // Dashboard (TMainForm_dashboard.cpp).
    QWidget *Panel5 = nullptr;
    QLabel *lblEcheance = nullptr;
    QLabel *lblEncoursStock = nullptr;
    QLabel *lblSpooler = nullptr;
    QToolButton *spdEcheance = nullptr;
    QToolButton *spdStock = nullptr;
    QToolButton *spdSpooler = nullptr;
    QToolButton *spdRefresh = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *imgMain = nullptr;
    QLabel *imgMain2 = nullptr;
    QLabel *Image1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void connectDashboard();
    void FormCreate();
    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormDestroy();

    void buildMenus();
    void buildToolBar();
    void buildPopupMenu();
    void buildNavigation();
    QToolBox *buildNavigationBar(const QString &name, bool english);
    void buildCentralArea();
    void buildStatusBar();

    void applyClosedState();
    void applyEditionRules();
    void applyOpenState();
    void applyTitle();
    void applyProvinceLabel();
    void navigationClick(QToolBox *bar, int index);
    // Whether the user can click menu item `command` now (wired, enabled,
    // shown in a shown menu).
    bool itemReachable(const QString &command) const;
    // Navigation buttons enabled as far as their menu items are reachable.
    void refreshNavigationButtons();

    // Enables an item (menu, pop-up, tool button) as far as its command is
    // wired in this build. A disabled item says why in its tool tip and the
    // status bar: `why` (a key of the window's texts), or that the command
    // is not in this version.
    enum class Why {
        None,
        NeedsOpenFolder,
        FolderOpen,
        NewFolderAfterFirstOpening,
        NeedsRight,
        NotInEdition
    };
    void setItemEnabled(const QString &objectName, bool enabled, Why why = Why::None);
    static QString reason(Why why);
    void setItemVisible(const QString &objectName, bool visible);
    bool isWired(const QString &command) const;
    // The menus and items the user's rights hide (ApplyMenuRights).
    QSet<QString> withoutRight_;

    // Session active with the table password (and the network directory
    // unless single workstation when `withNetDir`).
    void activateSession(bool withNetDir);
    void closeSession();
    // Clears Connected and ComputerName of the row of `userName` in users.
    // Engine errors reach the caller.
    void disconnectUserRow(const QString &userName);
    // The same, with an engine error logged under `label`, shown, and the
    // command stopped (silent abort).
    void disconnectUserRowOrAbort(const QString &label);
    // CheckAccessLevel; a refused user is disconnected first, so that a
    // login made only for this command does not stay connected.
    void requireLevel(quint16 level);
    void loadCompanySettings();
    void loadMainWindowPictures();
    void readFirstStartSettings();
    // Clears First_Start of config_db: the installation is no longer new.
    void endFirstStartState();
    void writeFirstStartUserDefaults();
    void checkStockValidationModes();
    bool runFirstStartAssistant(quint8 newDossier);
    void closeFolderDatabase();
    void showClosingMessage();
    bool todaysBackupExists() const;
    // The folder choice and the backup library's dialog in its mode; the
    // database is reopened and the journal written when something was done.
    // False when the user cancelled the choice or the confirmation.
    bool BackupRestoreDossier(bool backup, const QString &restoreFile);
    // The backup library's entry on `alias` (AliasName, AliasPath set): the
    // folder database is closed for the call and reopened with the journal
    // written when the library did something; its outcome (0: nothing).
    qint16 callBackupLibrary(bool backup, const QString &alias, const QString &restoreFile);
    void restoreRequestedAtStart();
    void pauseFor(int ms);
    int chooseFolder(TfmListeDossier &list);

    QHash<QString, QAction *> items_;   // menu and pop-up items by objectName
    QHash<QString, QMenu *> menus_;     // top-level menus by objectName
    QHash<QString, QWidget *> buttons_; // tool and navigation buttons by objectName
    QHash<QString, QString> commandOf_; // tool, pop-up and navigation item -> menu item it runs
    mutable QHash<QString, bool> wired_;
    bool popupEnabled_ = false;
    bool activating_ = false;
    bool shownOnce_ = false;
    int connectedAtOpen_ = 0;
    QPointer<TfrmSearchDialog> searchDialog_;
    QPointer<TfmDlgSearch> filterDialog_;
};

// The one main window, while it exists.
inline TMainForm *MainForm = nullptr;
