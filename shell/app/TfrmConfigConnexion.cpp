/*
 * Builds the connection settings window as four tabs and runs its buttons. The first tab holds the
 * installation type, the share fields and the database server fields, all filled from program
 * globals and the stored database server; showTypeFields enables the fields that the chosen type
 * uses. OK copies every field into a ConnectionSettings and passes it to applyConnectionSettings.
 * refreshEngine fills the engine and databases tabs, and refreshUsers fills the users tab. Each
 * data action opens the common database "quelsor" through DataModule1 before calling the data
 * layer.
 */
#include "shell/app/TfrmConfigConnexion.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/ConnectionSettings.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using tdv::ui::named;

namespace {

// Texts are looked up under the form's name; each call passes a key and a French default.
const tdv::ui::Texts text(QStringLiteral("TfrmConfigConnexion"));

} // namespace

TfrmConfigConnexion::TfrmConfigConnexion(QWidget *owner) : Form(owner, QStringLiteral("TfrmConfigConnexion"))
{
    setWindowTitle(QStringLiteral("Paramètre de connexion"));
    resize(640, 520);
    auto *outer = new QVBoxLayout(this);
    PageControl1 = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    outer->addWidget(PageControl1);
    auto *connection = named(new QWidget(PageControl1), QStringLiteral("tsConnexion"));
    PageControl1->addTab(connection, QStringLiteral("&Connexion"));
    auto *layout = new QVBoxLayout(connection);
    auto *types = new QHBoxLayout;
    // Once added to the tab's layout, these become the page's only radio buttons, so Qt's
    // auto-exclusivity makes them a single choice.
    rbLocal = named(new QRadioButton(QStringLiteral("&Mono-poste"), this), QStringLiteral("rbLocal"));
    rbServer = named(new QRadioButton(QStringLiteral("&Serveur"), this), QStringLiteral("rbServer"));
    rbClient = named(new QRadioButton(QStringLiteral("&Client"), this), QStringLiteral("rbClient"));
    for (QRadioButton *rb : {rbLocal, rbServer, rbClient})
        types->addWidget(rb);
    types->addStretch(1);
    layout->addLayout(types);
    auto *fields = named(new QGroupBox(QStringLiteral("Partage"), connection), QStringLiteral("gbShare"));
    tdv::ui::kit::FormRows rows(fields);
    edComputerName = named(new QLineEdit(Host, fields), QStringLiteral("edComputerName"));
    edUser = named(new QLineEdit(NetUserName, fields), QStringLiteral("edUser"));
    edPwd = named(new QLineEdit(fields), QStringLiteral("edPwd"));
    edPwd->setEchoMode(QLineEdit::Password);
    // With no shared folder stored, the field offers "Quelsor".
    edFolder = named(new QLineEdit(Shared.isEmpty() ? QStringLiteral("Quelsor") : Shared, fields),
                     QStringLiteral("edFolder"));
    // For a server ("S") or client ("C") installation, the drive field shows networkShareFolder().
    // For any other type it shows the stored NetworkDrive.
    const QString drive = InstallType == QLatin1String("S") || InstallType == QLatin1String("C")
                              ? tdv::data::networkShareFolder()
                              : NetworkDrive;
    edDrive = named(new QLineEdit(drive, fields), QStringLiteral("edDrive"));
    edPath = named(new QLineEdit(AppPath, fields), QStringLiteral("edPath"));
    rows.add(QStringLiteral("lblComputerName"), QStringLiteral("Machine hôte :"), edComputerName);
    rows.add(QStringLiteral("lblUser"), QStringLiteral("Nom d'utilisateur :"), edUser);
    rows.add(QStringLiteral("lblPwd"), QStringLiteral("Mot de passe :"), edPwd);
    rows.add(QStringLiteral("lblFolder"), QStringLiteral("Dossier partagé :"), edFolder);
    rows.add(QStringLiteral("lblDrive"), QStringLiteral("Point d'accès au partage :"), edDrive);
    rows.add(QStringLiteral("lblPath"), QStringLiteral("Chemin du dossier :"), edPath);
    layout->addWidget(fields);

    gbDatabaseServer = named(new QGroupBox(QStringLiteral("Serveur de base de données"), connection),
                             QStringLiteral("gbDatabaseServer"));
    tdv::ui::kit::FormRows server(gbDatabaseServer);
    // With nothing stored under AppDir, the fields show defaults: port 5432, the prefix "tradivo_"
    // and the other texts empty.
    const std::optional<tdv::db::ServerSettings> stored = tdv::data::storedDatabaseServer(AppDir);
    const tdv::db::ServerSettings shown = stored.value_or(
        tdv::db::ServerSettings{QString(), 5432, QStringLiteral("tradivo_"), QString(), QString()});
    edDbHost = named(new QLineEdit(shown.host, gbDatabaseServer), QStringLiteral("edDbHost"));
    edDbPort = named(new QSpinBox(gbDatabaseServer), QStringLiteral("edDbPort"));
    // Allows the TCP port range; setValue clamps a stored port outside it.
    edDbPort->setRange(1, 65535);
    edDbPort->setValue(shown.port);
    edDbPrefix = named(new QLineEdit(shown.databasePrefix, gbDatabaseServer), QStringLiteral("edDbPrefix"));
    edDbUser = named(new QLineEdit(shown.user, gbDatabaseServer), QStringLiteral("edDbUser"));
    // The password is never pre-filled, even when settings are stored.
    edDbPwd = named(new QLineEdit(gbDatabaseServer), QStringLiteral("edDbPwd"));
    edDbPwd->setEchoMode(QLineEdit::Password);
    // The placeholder appears only when a stored server exists, since otherwise there is no
    // password to keep.
    if (stored)
        edDbPwd->setPlaceholderText(text(QStringLiteral("strstrKeepPassword"),
                                         QStringLiteral("(vide : le mot de passe enregistré est gardé)")));
    server.add(QStringLiteral("lblDbHost"), QStringLiteral("Serveur :"), edDbHost);
    server.add(QStringLiteral("lblDbPort"), QStringLiteral("Port :"), edDbPort);
    server.add(QStringLiteral("lblDbPrefix"), QStringLiteral("Préfixe des bases :"), edDbPrefix);
    server.add(QStringLiteral("lblDbUser"), QStringLiteral("Utilisateur :"), edDbUser);
    server.add(QStringLiteral("lblDbPwd"), QStringLiteral("Mot de passe :"), edDbPwd);
    layout->addWidget(gbDatabaseServer);
    layout->addStretch(1);

    // The engine: its status and configuration, and the report.
    auto *enginePage = named(new QWidget(PageControl1), QStringLiteral("tsEngine"));
    PageControl1->addTab(enginePage, QStringLiteral("&Moteur"));
    auto *engineLayout = new QVBoxLayout(enginePage);
    auto *statusBox =
        named(new QGroupBox(QStringLiteral("Statut du moteur"), enginePage), QStringLiteral("gbStatus"));
    auto *statusLayout = new QVBoxLayout(statusBox);
    listStatus = named(new QListWidget(statusBox), QStringLiteral("listStatus"));
    statusLayout->addWidget(listStatus);
    auto *configBox = named(new QGroupBox(QStringLiteral("Configuration du moteur"), enginePage),
                            QStringLiteral("gbSysConfig"));
    auto *configLayout = new QVBoxLayout(configBox);
    listSysConfig = named(new QListWidget(configBox), QStringLiteral("listSysConfig"));
    configLayout->addWidget(listSysConfig);
    engineLayout->addWidget(statusBox, 1);
    engineLayout->addWidget(configBox, 1);
    auto *engineButtons = new QHBoxLayout;
    cmdSave = named(new QPushButton(QStringLiteral("Sauver les infos du moteur"), enginePage),
                    QStringLiteral("cmdSave"));
    engineButtons->addStretch(1);
    engineButtons->addWidget(cmdSave);
    engineLayout->addLayout(engineButtons);
    // The returned report path is discarded here; only callers that pass a folder use it.
    tdv::ui::connectAction(cmdSave, &QPushButton::clicked, this, [this] { cmdSaveClick(); });

    auto *basesPage = named(new QWidget(PageControl1), QStringLiteral("tsBases"));
    PageControl1->addTab(basesPage, QStringLiteral("Bases de données"));
    auto *basesLayout = new QVBoxLayout(basesPage);
    listBase = named(new QListWidget(basesPage), QStringLiteral("listBase"));
    basesLayout->addWidget(listBase);

    auto *usersPage = named(new QWidget(PageControl1), QStringLiteral("tsUsers"));
    PageControl1->addTab(usersPage, QStringLiteral("&Utilisateurs"));
    auto *usersLayout = new QVBoxLayout(usersPage);
    // Starts with no rows and five columns, one per header below; refreshUsers sets the row count.
    gridUsers = named(new QTableWidget(0, 5, usersPage), QStringLiteral("gridUsers"));
    gridUsers->setHorizontalHeaderLabels({QStringLiteral("Utilisateur"), QStringLiteral("Niveau"),
                                          QStringLiteral("Connecté"), QStringLiteral("Heure connexion"),
                                          QStringLiteral("Machine")});
    gridUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    // Read-only: the grid only shows users and selects one for the buttons.
    gridUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridUsers->verticalHeader()->hide();
    gridUsers->horizontalHeader()->setStretchLastSection(true);
    usersLayout->addWidget(gridUsers, 1);
    auto *userButtons = new QHBoxLayout;
    cmdUnlockUser = named(new QPushButton(QStringLiteral("&Débloquer l'utilisateur"), usersPage),
                          QStringLiteral("cmdUnlockUser"));
    cmdDisableSingleAccess =
        named(new QPushButton(QStringLiteral("&Désactiver l'accès mono-utilisateur"), usersPage),
              QStringLiteral("cmdDisableSingleAccess"));
    userButtons->addWidget(cmdUnlockUser);
    userButtons->addWidget(cmdDisableSingleAccess);
    userButtons->addStretch(1);
    usersLayout->addLayout(userButtons);
    tdv::ui::connectAction(cmdUnlockUser, &QPushButton::clicked, this, [this] { cmdUnlockUserClick(); });
    tdv::ui::connectAction(cmdDisableSingleAccess, &QPushButton::clicked, this,
                           [this] { cmdDisableSingleAccessClick(); });
    // The users tab is filled once at construction; afterwards, only the unlock button refreshes
    // it.
    refreshUsers();
    // The installation type codes map "S" to server and "C" to client. Any other value, including
    // empty, checks the single workstation.
    if (InstallType == QLatin1String("S"))
        rbServer->setChecked(true);
    else if (InstallType == QLatin1String("C"))
        rbClient->setChecked(true);
    else
        rbLocal->setChecked(true);
    // Connected after the initial check so construction does not trigger it. A switch fires
    // toggled on two buttons, and both calls read the current state.
    for (QRadioButton *rb : {rbLocal, rbServer, rbClient})
        connect(rb, &QRadioButton::toggled, this, [this] { showTypeFields(); });
    // Applied once by hand, because the initial setChecked happened before the connection.
    showTypeFields();
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&Valider"));
    // Close only ends the dialog with mrCancel; nothing typed is applied.
    addButton(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"), tdv::ui::mrCancel);
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, [this] { cmdOkClick(); });
    // refreshEngine is not called directly in the constructor; it is passed to translate as its
    // callback.
    translate({}, [this] { refreshEngine(); });
}

TfrmConfigConnexion::~TfrmConfigConnexion() = default;

void TfrmConfigConnexion::showTypeFields()
{
    // A single workstation needs nothing more; a server names where its
    // share is and its database server; a client needs everything.
    const bool client = rbClient->isChecked();
    // Example: with server checked, client is false and networked is true. Host, user and password
    // are disabled, while folder, drive, path and the database group are enabled. With single
    // workstation checked, all of them are disabled.
    const bool networked = client || rbServer->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{edComputerName, edUser, edPwd})
        w->setEnabled(client);
    for (QWidget *w : std::initializer_list<QWidget *>{edFolder, edDrive, edPath})
        w->setEnabled(networked);
    gbDatabaseServer->setEnabled(networked);
}

bool TfrmConfigConnexion::cmdOkClick()
{
    tdv::data::ConnectionSettings s;
    // Maps the checked radio to "M", "S" or "C", or to an empty string when none is checked.
    s.type = rbLocal->isChecked()    ? QStringLiteral("M")
             : rbServer->isChecked() ? QStringLiteral("S")
             : rbClient->isChecked() ? QStringLiteral("C")
                                     : QString();
    // Every field is copied, whatever the type, so disabled fields still pass their contents to
    // applyConnectionSettings.
    s.host = edComputerName->text();
    s.user = edUser->text();
    s.password = edPwd->text();
    s.folder = edFolder->text();
    s.drive = edDrive->text();
    s.path = edPath->text();
    s.database.host = edDbHost->text();
    s.database.port = edDbPort->value();
    s.database.databasePrefix = edDbPrefix->text();
    s.database.user = edDbUser->text();
    s.database.password = edDbPwd->text();
    tdv::data::Refusal out;
    {
        // The block limits the busy cursor to opening the database and applying, so it is gone
        // before any message box.
        tdv::ui::WaitCursor wait;
        tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
        out = tdv::data::applyConnectionSettings(s, *common, AppDir, UserId);
    }
    // The typed passwords do not stay in the window.
    edPwd->clear();
    // Both password fields are cleared on failure as well, so after a refusal they must be typed
    // again.
    edDbPwd->clear();
    // A refusal carries its own text, which is shown as the error.
    if (!out.ok()) {
        warnBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")), out.text(),
                tdv::ui::Icon::Error);
        return false;
    }
    // After a successful apply, the engine lists are read again. The message tells the user to
    // restart for the settings to take effect.
    refreshEngine();
    tdv::ui::defaultBeep();
    tdv::ui::messageBox(
        text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
        text(QStringLiteral("strmsgConfigSuccessfully"),
             QStringLiteral("Configuration bien effectuée.\nVous devez redémarrer l'application.")));
    return true;
}

void TfrmConfigConnexion::refreshEngine()
{
    // The lists are cleared first, so with no data module or a failed query they stay empty rather
    // than showing stale entries.
    listStatus->clear();
    listSysConfig->clear();
    listBase->clear();
    if (!DataModule1)
        return;
    tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
    tdv::data::EngineInformation info;
    // Any refusal leaves the three lists empty; nothing is reported to the user.
    if (!tdv::data::engineInformation(*common, UserId, info).ok())
        return;
    listStatus->addItems(info.status);
    listSysConfig->addItems(info.configuration);
    listBase->addItems(info.databases);
}

QString TfrmConfigConnexion::cmdSaveClick(const QString &chosen)
{
    if (!DataModule1)
        return {};
    // A non-empty folder skips the dialog. A cancelled dialog gives an empty folder and returns at
    // once, without a message.
    const QString folder =
        chosen.isEmpty()
            ? QFileDialog::getExistingDirectory(this, text(QStringLiteral("strstrEngineReportFolder"),
                                                           QStringLiteral("Dossier du rapport")))
            : chosen;
    if (folder.isEmpty())
        return {};
    tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
    tdv::data::EngineInformation info;
    // The refusal is ignored here; the report is built from whatever info holds.
    tdv::data::engineInformation(*common, UserId, info);
    // Example: with drive field "Z:", Host "srv" and Shared "Quelsor", share is "Z: :
    // //srv/Quelsor". It stays empty for a single workstation or no network drive. The test reads
    // the InstallType global, not the checked radio, while the drive comes from the field.
    const QString share = NetworkDrive.isEmpty() || InstallType == QLatin1String("M")
                              ? QString()
                              : edDrive->text() + QStringLiteral(" : //") + Host + QLatin1Char('/') + Shared;
    const QString path = tdv::data::saveEngineReport(
        *common, UserId, folder,
        tdv::data::engineReport(info, InstallType, share, QDateTime::currentDateTime()));
    // An empty path means the report was not written. The warning names the folder in native
    // separators, and the empty path is still returned.
    if (path.isEmpty()) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")),
                            text(QStringLiteral("strmsgEngineReportNotSaved"),
                                 QStringLiteral("Le rapport du moteur n'a pas pu être enregistré dans :")) +
                                QStringLiteral("  ") + QDir::toNativeSeparators(folder),
                            tdv::ui::Icon::Error);
    }
    return path;
}

void TfrmConfigConnexion::refreshUsers()
{
    if (!DataModule1)
        return;
    tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
    const QList<tdv::data::ConnectedUserRow> users = tdv::data::userConnections(*common);
    // Setting the row count to the list size drops rows left from a previous refresh; the items
    // below replace every remaining cell.
    gridUsers->setRowCount(int(users.size()));
    const QString yes = text(QStringLiteral("strstrYes"), QStringLiteral("Oui"));
    const QString no = text(QStringLiteral("strstrNo"), QStringLiteral("Non"));
    for (int i = 0; i < users.size(); ++i) {
        const tdv::data::ConnectedUserRow &u = users[i];
        // The cells follow the five headers: the level is shown as its number, and connected as
        // the translated yes or no.
        const QStringList cells = {u.userName, QString::number(u.level), u.connected ? yes : no,
                                   u.connectionTime, u.computerName};
        for (int c = 0; c < cells.size(); ++c)
            gridUsers->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    gridUsers->resizeColumnsToContents();
}

bool TfrmConfigConnexion::cmdUnlockUserClick()
{
    const int row = gridUsers->currentRow();
    // With no selected row, no name cell or no data module, nothing is released or shown, and the
    // result is false.
    if (row < 0 || !gridUsers->item(row, 0) || !DataModule1)
        return false;
    tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
    // The user is identified by the name in column 0.
    const tdv::data::Refusal out = tdv::data::releaseUser(*common, UserId, gridUsers->item(row, 0)->text());
    // The grid is refreshed even after a refusal, then the same row index is selected again. This
    // is a position, so another user may sit there after the reload.
    refreshUsers();
    gridUsers->selectRow(row);
    if (out.ok())
        return true;
    warnBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")), out.text(), tdv::ui::Icon::Error);
    return false;
}

void TfrmConfigConnexion::cmdDisableSingleAccessClick()
{
    if (!DataModule1)
        return;
    tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
    bool cleared = false;
    // clearSingleUserMode reports through cleared whether it changed anything. A refusal is shown
    // and the success message is skipped.
    if (const tdv::data::Refusal out = tdv::data::clearSingleUserMode(*common, UserId, &cleared); !out.ok()) {
        warnBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")), out.text(),
                tdv::ui::Icon::Error);
        return;
    }
    tdv::ui::defaultBeep();
    // Example: cleared true says access is now multi-user; false says it already was.
    tdv::ui::messageBox(text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
                        cleared
                            ? text(QStringLiteral("strmsgMultiUserAccessSet"),
                                   QStringLiteral("L'accès est paramétré en mode multi-utilisateurs."))
                            : text(QStringLiteral("strmsgAlreadyMultiUserAccess"),
                                   QStringLiteral("L'accès est déjà paramétré en mode multi-utilisateurs.")));
}
