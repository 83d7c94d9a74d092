#include "shell/app/TfrmConfigConnexion.h"

#include "datalayer/ConnectionSettings.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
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
    auto *layout = new QVBoxLayout(this);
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
