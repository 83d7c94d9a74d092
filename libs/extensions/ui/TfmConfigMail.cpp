/*
 * Edits the mail settings on two tabs, server and user. The constructor loads them through
 * LoadMailSettings from the common database and the secret store. Each time the window is shown,
 * it offers the company's address if the sender field is blank. save turns blank numeric fields
 * into 0 and has CheckMailSettingsNumbers vet them. It then writes the settings through
 * SaveMailSettings inside a guard and closes with mrOk only when that write succeeds.
 */
#include "libs/extensions/ui/TfmConfigMail.h"

#include "datalayer/reports/MailComposer.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Guard.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

namespace annexa {

using tdv::ui::Icon;

// Passes the form's context, the key and the French text to the translator, so each caption has a
// French fallback beside its key.
QString TfmConfigMail::text(const char *key, const char *french) const
{
    return tdv::i18n::message(QStringLiteral("TfmConfigMail"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

TfmConfigMail::TfmConfigMail(QWidget *owner, tdv::db::Database &common, tdv::db::Database &company,
                             const tdv::os::SecretStore &store)
    : Form(owner, QStringLiteral("TfmConfigMail")), common_(common), company_(company), store_(store)
{
    setWindowTitle(text("strstrCaption", "Configuration de la messagerie"));
    auto *layout = new QVBoxLayout(this);
    auto *pages = new QTabWidget(this);
    layout->addWidget(pages);
    // Each field gets an object name so that it can be found by name.
    const auto edit = [](QWidget *parent, const char *name) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto *server = new QWidget(pages);
    auto *s = new QFormLayout(server);
    s->addRow(
        new QLabel(text("strstrTexte1", "Tapez l'adresse du serveur hébergeant votre courrier"), server));
    edHostSmtp = edit(server, "edHostSmtp");
    edPortSmtp = edit(server, "edPortSmtp");
    // Backspace, "." and digits only, as typed.
    edPortSmtp->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edPortSmtp));
    edHostPop = edit(server, "edHostPop");
    edPortPop = edit(server, "edPortPop");
    edTimeOut = edit(server, "edTimeOut");
    chkDeleteMail =
        new QCheckBox(text("strstrKeepCopy", "Conserver une copie des messages sur le serveur"), server);
    chkDeleteMail->setObjectName(QStringLiteral("chkDeleteMail"));
    // The box is disabled, so the user cannot change it; it only shows the loaded value, and save
    // writes that value back unchanged.
    chkDeleteMail->setEnabled(false);
    s->addRow(text("strstrEnvoi", "Envoi de courriers"), edHostSmtp);
    s->addRow(text("strstrPortSmtp", "Port (smtp)"), edPortSmtp);
    s->addRow(text("strstrReception", "Réception des courriers"), edHostPop);
    s->addRow(text("strstrPortPop", "Port (pop)"), edPortPop);
    s->addRow(text("strstrDelai", "Délai d'attente (en secondes)"), edTimeOut);
    s->addRow(chkDeleteMail);
    pages->addTab(server, text("strstrServeur", "Serveur"));
    auto *user = new QWidget(pages);
    auto *u = new QFormLayout(user);
    edMail = edit(user, "edMail");
    edUserName = edit(user, "edUserName");
    edPassword = edit(user, "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    u->addRow(text("strstrEmailExp", "E-mail expéditeur"), edMail);
    u->addRow(text("strstrUserName", "Nom d'utilisateur"), edUserName);
    u->addRow(text("strstrPassword", "Mot de passe"), edPassword);
    pages->addTab(user, text("strstrInfosUtilisateur", "Informations utilisateur"));

    auto *cmdOk = addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"));
    addButton(QStringLiteral("cmdCancel"), text("strstrAnnuler", "&Annuler"), tdv::ui::mrCancel);
    // The OK button is created without a modal result, unlike Cancel, so the window closes only
    // through the done() call at the end of a successful save.
    tdv::ui::connectAction(cmdOk, &QPushButton::clicked, this, [this] { save(); });

    // Numbers are shown as text, so a stored port of 0 appears as "0".
    const MailSettings kept = LoadMailSettings(common_, store_);
    edHostSmtp->setText(kept.account.host);
    edPortSmtp->setText(QString::number(kept.account.port));
    edHostPop->setText(kept.popHost);
    edPortPop->setText(QString::number(kept.popPort));
    edTimeOut->setText(QString::number(kept.account.timeoutSeconds));
    chkDeleteMail->setChecked(kept.deleteMail);
    edMail->setText(kept.account.senderAddress);
    edUserName->setText(kept.account.userName);
    edPassword->setText(kept.account.password);
    resize(480, 320);
}

void TfmConfigMail::showEvent(QShowEvent *event)
{
    Form::showEvent(event);
    // The offer comes after the base show handling, so its box appears over the window that is
    // already showing.
    offerCompanyAddress();
}

void TfmConfigMail::offerCompanyAddress()
{
    // The text is trimmed first, so a field holding only spaces counts as empty and the offer is
    // made.
    if (!edMail->text().trimmed().isEmpty())
        return;
    const QString company = CompanyMailAddress(company_);
    if (company.isEmpty())
        return;
    // Only a Yes answer fills the field; No leaves it blank.
    tdv::ui::warningBeep();
    if (tdv::ui::messageBox(text("strstrConfirmation", "Confirmation"),
                            text("strmsgUseEmailCompany",
                                 "Voulez-vous utiliser l'e-mail saisi dans les paramètres "
                                 "de la société ?"),
                            Icon::Question, tdv::ui::Buttons::YesNo, this) == tdv::ui::mrYes)
        edMail->setText(company);
}

bool TfmConfigMail::save()
{
    // A blank port or time-out becomes "0" before the check, so the check sees a number; a blank
    // POP port, for example, is saved as 0.
    for (QLineEdit *e : {edPortSmtp, edPortPop, edTimeOut})
        if (e->text().trimmed().isEmpty())
            e->setText(QStringLiteral("0"));
    // The check returns a message only when it refuses the fields; that message is shown, nothing
    // is written, and the window stays open.
    if (const auto refusal =
            CheckMailSettingsNumbers(edPortSmtp->text(), edPortPop->text(), edTimeOut->text())) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrError", "Erreur"), *refusal, Icon::Error, tdv::ui::Buttons::Ok, this);
        return false;
    }
    MailSettings s;
    s.account.host = edHostSmtp->text().trimmed();
    s.account.port = edPortSmtp->text().trimmed().toInt();
    s.account.senderAddress = edMail->text().trimmed();
    s.account.userName = edUserName->text().trimmed();
    // The password is kept exactly as typed, including leading and trailing spaces, unlike the
    // other fields, which are trimmed.
    s.account.password = edPassword->text();
    s.account.timeoutSeconds = edTimeOut->text().trimmed().toInt();
    s.popHost = edHostPop->text().trimmed();
    s.popPort = edPortPop->text().trimmed().toInt();
    s.deleteMail = chkDeleteMail->isChecked();
    // A busy config_db ends here with the engine's box; the window stays.
    if (!tdv::ui::guarded([&] { SaveMailSettings(common_, store_, s); }))
        return false;
    // mrOk is set only after the guarded write has returned true, so a failed write leaves the
    // window open.
    done(tdv::ui::mrOk);
    return true;
}

} // namespace annexa
