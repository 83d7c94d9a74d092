#include "shell/app/TfrmConfigConnexion.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/folders/ConnectionSettings.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

using tdv::ui::named;

namespace {

QString text(const QString &key, const QString &french)
{
    return tdv::i18n::message(QStringLiteral("TfrmConfigConnexion"), key, french);
}

} // namespace

TfrmConfigConnexion::TfrmConfigConnexion(QWidget *owner) : Form(owner, QStringLiteral("TfrmConfigConnexion"))
{
    setWindowTitle(QStringLiteral("Paramètre de connexion"));
    auto *outer = new QVBoxLayout(this);
    PageControl1 = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    outer->addWidget(PageControl1);
    auto *connection = named(new QWidget(PageControl1), QStringLiteral("tsConnexion"));
    PageControl1->addTab(connection, QStringLiteral("&Connexion"));
    auto *layout = new QVBoxLayout(connection);
    auto *types = new QHBoxLayout;
    rbLocal = named(new QRadioButton(QStringLiteral("&Mono-poste"), this), QStringLiteral("rbLocal"));
    rbServer = named(new QRadioButton(QStringLiteral("&Serveur"), this), QStringLiteral("rbServer"));
    rbClient = named(new QRadioButton(QStringLiteral("&Client"), this), QStringLiteral("rbClient"));
    for (QRadioButton *rb : {rbLocal, rbServer, rbClient})
        types->addWidget(rb);
    layout->addLayout(types);
    auto *fields = new QWidget(this);
    tdv::ui::kit::FormRows rows(fields);
    edComputerName = named(new QLineEdit(Host, fields), QStringLiteral("edComputerName"));
    edUser = named(new QLineEdit(NetUserName, fields), QStringLiteral("edUser"));
    edPwd = named(new QLineEdit(fields), QStringLiteral("edPwd"));
    edPwd->setEchoMode(QLineEdit::Password);
    edFolder = named(new QLineEdit(QStringLiteral("Quelsor"), fields), QStringLiteral("edFolder"));
    edDrive = named(new QLineEdit(NetworkDrive, fields), QStringLiteral("edDrive"));
    edPath = named(new QLineEdit(AppPath, fields), QStringLiteral("edPath"));
    rows.add(QStringLiteral("lblComputerName"), QStringLiteral("Machine hôte :"), edComputerName);
    rows.add(QStringLiteral("lblUser"), QStringLiteral("Nom d'utilisateur :"), edUser);
    rows.add(QStringLiteral("lblPwd"), QStringLiteral("Mot de passe :"), edPwd);
    rows.add(QStringLiteral("lblFolder"), QStringLiteral("Dossier partagé :"), edFolder);
    rows.add(QStringLiteral("lblDrive"), QStringLiteral("Point d'accès au partage :"), edDrive);
    rows.add(QStringLiteral("lblPath"), QStringLiteral("Chemin du dossier :"), edPath);
    layout->addWidget(fields);
    layout->addStretch(1);

    auto *usersPage = named(new QWidget(PageControl1), QStringLiteral("tsUsers"));
    PageControl1->addTab(usersPage, QStringLiteral("&Utilisateurs"));
    auto *usersLayout = new QVBoxLayout(usersPage);
    gridUsers = named(new QTableWidget(0, 5, usersPage), QStringLiteral("gridUsers"));
    gridUsers->setHorizontalHeaderLabels({QStringLiteral("Utilisateur"), QStringLiteral("Niveau"),
                                          QStringLiteral("Connecté"), QStringLiteral("Heure connexion"),
                                          QStringLiteral("Machine")});
    gridUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridUsers->setSelectionMode(QAbstractItemView::SingleSelection);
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
    refreshUsers();
    if (InstallType == QLatin1String("S"))
        rbServer->setChecked(true);
    else if (InstallType == QLatin1String("C"))
        rbClient->setChecked(true);
    else
        rbLocal->setChecked(true);
    cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&Valider"));
    addButton(QStringLiteral("cmdClose"), QStringLiteral("&Fermer"), tdv::ui::mrCancel);
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOkClick(); });
    translate();
}

TfrmConfigConnexion::~TfrmConfigConnexion() = default;

bool TfrmConfigConnexion::cmdOkClick()
{
    tdv::data::ConnectionSettings s;
    s.type = rbLocal->isChecked()    ? QStringLiteral("M")
             : rbServer->isChecked() ? QStringLiteral("S")
             : rbClient->isChecked() ? QStringLiteral("C")
                                     : QString();
    s.host = edComputerName->text();
    s.user = edUser->text();
    s.password = edPwd->text();
    s.folder = edFolder->text();
    s.drive = edDrive->text();
    s.path = edPath->text();
    tdv::data::ConnectionOutcome out;
    {
        tdv::ui::WaitCursor wait;
        tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
        out = tdv::data::applyConnectionSettings(s, *common, AppDir, UserId);
    }
    if (out.error != tdv::data::ConnectionError::None) {
        QString body =
            text(tdv::data::connectionMessageKey(out.error), tdv::data::connectionMessage(out.error));
        if (!out.detail.isEmpty())
            body += QStringLiteral("  ") + out.detail;
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")), body,
                            tdv::ui::Icon::Error);
        return false;
    }
    tdv::ui::defaultBeep();
    tdv::ui::messageBox(
        text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
        text(QStringLiteral("strmsgConfigSuccessfully"),
             QStringLiteral("Configuration bien effectuée.\nVous devez redémarrer l'application.")));
    return true;
}

void TfrmConfigConnexion::refreshUsers()
{
    if (!DataModule1)
        return;
    tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
    const QList<tdv::data::ConnectedUserRow> users = tdv::data::userConnections(*common);
    gridUsers->setRowCount(int(users.size()));
    const QString yes = text(QStringLiteral("strstrYes"), QStringLiteral("Oui"));
    const QString no = text(QStringLiteral("strstrNo"), QStringLiteral("Non"));
    for (int i = 0; i < users.size(); ++i) {
        const tdv::data::ConnectedUserRow &u = users[i];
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
    if (row < 0 || !gridUsers->item(row, 0) || !DataModule1)
        return false;
    tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
    const tdv::data::ConnectionError error =
        tdv::data::releaseUser(*common, UserId, gridUsers->item(row, 0)->text());
    refreshUsers();
    gridUsers->selectRow(row);
    if (error == tdv::data::ConnectionError::None)
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text(QStringLiteral("strstrError"), QStringLiteral("Erreur")),
                        text(tdv::data::connectionMessageKey(error), tdv::data::connectionMessage(error)),
                        tdv::ui::Icon::Error);
    return false;
}

void TfrmConfigConnexion::cmdDisableSingleAccessClick()
{
    if (!DataModule1)
        return;
    tdv::db::Database *common = DataModule1->Session1.openDatabase(QStringLiteral("quelsor"));
    using Outcome = tdv::data::SingleUserModeOutcome;
    const Outcome out = tdv::data::clearSingleUserMode(*common, UserId);
    if (out == Outcome::NotAdministrator) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(
            text(QStringLiteral("strstrError"), QStringLiteral("Erreur")),
            text(tdv::data::connectionMessageKey(tdv::data::ConnectionError::NotAdministrator),
                 tdv::data::connectionMessage(tdv::data::ConnectionError::NotAdministrator)),
            tdv::ui::Icon::Error);
        return;
    }
    tdv::ui::defaultBeep();
    tdv::ui::messageBox(text(QStringLiteral("strstrInformation"), QStringLiteral("Information")),
                        out == Outcome::Cleared
                            ? text(QStringLiteral("strmsgMultiUserAccessSet"),
                                   QStringLiteral("L'accès est paramétré en mode multi-utilisateurs."))
                            : text(QStringLiteral("strmsgAlreadyMultiUserAccess"),
                                   QStringLiteral("L'accès est déjà paramétré en mode multi-utilisateurs.")));
}
