/*
 * Builds the mail composer and its address picker. The constructor lays out a message page and a
 * settings page, then fills the settings from LoadMailSettings, which takes the password from the
 * secret store; setCall adds the recipient and the attachment. send() validates the composed mail
 * and the connection, then copies the edited settings into a ComposerJob. The job's status and
 * progress callbacks drive a wait window and record statusTexts_, and SendComposedMail does the
 * sending. pickAddress opens TfmListeCliFour, whose filter() reloads rows_ from MailAddressBook
 * and mirrors them row for row into the grid, so the current grid row indexes the chosen e-mail
 * directly.
 */
#include "libs/extensions/ui/TfmMessagerie.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Guard.h"
#include "shell/HelpLinks.h"
#include "shell/TfmWait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace annexa {

using tdv::ui::Icon;

// Looks the key up under the "TfmMessagerie" context, with the French text (read as UTF-8) as the
// fallback.
QString TfmMessagerie::text(const char *key, const char *french) const
{
    return tdv::i18n::message(QStringLiteral("TfmMessagerie"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

TfmMessagerie::TfmMessagerie(QWidget *owner, tdv::db::Database &common, tdv::db::Database &company,
                             const tdv::os::SecretStore &store)
    : Form(owner, QStringLiteral("TfmMessagerie")), common_(common), company_(company), store_(store)
{
    setWindowTitle(text("strstrCaption", "Assistant de messagerie"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    const auto edit = [this](QWidget *parent, const char *name) {
        auto *e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    // Spin boxes start their range at 0; the constructor caps ports at 65535 and the timeout at
    // 3600 seconds.
    const auto spin = [](QWidget *parent, const char *name, int max) {
        auto *s = new QSpinBox(parent);
        s->setObjectName(QString::fromLatin1(name));
        s->setRange(0, max);
        return s;
    };

    auto *message = new QWidget(PageControl1);
    auto *m = new QFormLayout(message);
    EdFrom = edit(message, "EdFrom");
    EdTo = edit(message, "EdTo");
    cmdClient = new QPushButton(text("strstrCarnet", "Carnet..."), message);
    cmdClient->setObjectName(QStringLiteral("cmdClient"));
    // The address-book button stays disabled until setCall receives an attachment.
    cmdClient->setEnabled(false);
    auto *toRow = new QHBoxLayout;
    toRow->addWidget(EdTo, 1);
    toRow->addWidget(cmdClient);
    edCc = edit(message, "edCc");
    edCc->setToolTip(text("strstrHintCc", "plusieurs adresses séparées par \";\""));
    edSubject = edit(message, "edSubject");
    MemoTexte = new QPlainTextEdit(message);
    MemoTexte->setObjectName(QStringLiteral("MemoTexte"));
    m->addRow(text("strstrVotreEmail", "Votre e-mail :"), EdFrom);
    m->addRow(text("strstrEmailDestinataire", "E-mail destinataire :"), toRow);
    m->addRow(text("strstrCopie", "Copie à (CC)"), edCc);
    m->addRow(text("strstrSujet", "Sujet :"), edSubject);
    m->addRow(text("strstrMessage", "Message :"), MemoTexte);
    PageControl1->addTab(message, text("strstrParametresEnvoi", "Paramètres d'envoi"));

    auto *settings = new QWidget(PageControl1);
    auto *s = new QFormLayout(settings);
    edHostSmtp = edit(settings, "edHostSmtp");
    EdPortSmtp = spin(settings, "EdPortSmtp", 65535);
    edHostPop = edit(settings, "edHostPop");
    EdPortPop = spin(settings, "EdPortPop", 65535);
    edMail = edit(settings, "edMail");
    EdTimeOut = spin(settings, "EdTimeOut", 3600);
    edUserName = edit(settings, "edUserName");
    edPassword = edit(settings, "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    s->addRow(text("strstrSmtp", "Envoi (SMTP) :"), edHostSmtp);
    s->addRow(text("strstrPort", "Port :"), EdPortSmtp);
    s->addRow(text("strstrPop", "Réception (POP) :"), edHostPop);
    s->addRow(text("strstrPort", "Port :"), EdPortPop);
    s->addRow(text("strstrEmailExp", "E-mail expéditeur :"), edMail);
    s->addRow(text("strstrDelai", "Délai d'attente (en secondes) :"), EdTimeOut);
    s->addRow(text("strstrUserName", "Nom d'utilisateur :"), edUserName);
    s->addRow(text("strstrPassword", "Mot de passe :"), edPassword);
    PageControl1->addTab(settings, text("strstrParametresMessagerie", "Paramètres de messagerie"));

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *panel = new QHBoxLayout(Panel2);
    panel->addWidget(new QLabel(text("strstrFichierJoint", "Fichier joint"), Panel2));
    Label6 = new QLabel(Panel2);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label7 = new QLabel(Panel2);
    Label7->setObjectName(QStringLiteral("Label7"));
    panel->addWidget(Label6, 1);
    panel->addWidget(Label7);
    // The attachment panel stays hidden until setCall names a file.
    Panel2->hide();
    layout->addWidget(Panel2);

    cmdSend = addButton(QStringLiteral("cmdSend"), text("strstrEnvoyer", "&Envoyer"));
    addButton(QStringLiteral("cmdCancel"), text("strstrAnnuler", "&Annuler"), tdv::ui::mrCancel);
    tdv::ui::connectAction(cmdSend, &QPushButton::clicked, this, [this] { send(); });
    tdv::ui::connectAction(cmdClient, &QPushButton::clicked, this, [this] { pickAddress(); });

    // The settings as they are kept (the password from the secret store).
    const MailSettings kept = LoadMailSettings(common_, store_);
    edHostSmtp->setText(kept.account.host);
    EdPortSmtp->setValue(kept.account.port);
    edHostPop->setText(kept.popHost);
    EdPortPop->setValue(kept.popPort);
    edMail->setText(kept.account.senderAddress);
    EdTimeOut->setValue(kept.account.timeoutSeconds);
    edUserName->setText(kept.account.userName);
    edPassword->setText(kept.account.password);
    // The message's From starts as the kept sender address. job.account later takes its sender
    // from edMail, not from EdFrom, so the two can differ once either is edited.
    EdFrom->setText(kept.account.senderAddress);
    resize(560, 460);
}

// An empty recipient leaves EdTo as it is, so an address already in the field is kept.
void TfmMessagerie::setCall(const QString &recipient, const QString &mode, const QString &attachmentPath)
{
    mode_ = mode;
    attachment_ = attachmentPath;
    if (!recipient.isEmpty())
        EdTo->setText(recipient);
    // Without an attachment, the panel is hidden, the picker button is disabled, and the method
    // stops here.
    if (attachment_.isEmpty()) {
        Panel2->hide();
        cmdClient->setEnabled(false);
        return;
    }
    cmdClient->setEnabled(true);
    Panel2->show();
    Label6->setText(attachment_);
    // The size is the file's byte count divided by 1000. For example, a 2 500-byte file is
    // formatted from 2.5 and followed by " Ko".
    Label7->setText(
        text("strstrSize", "taille") + QStringLiteral(" : ") +
        tdv::db::formatNumber(double(QFileInfo(attachment_).size()) / 1000.0, QStringLiteral("# ##0.00")) +
        QStringLiteral(" Ko"));
}

bool TfmMessagerie::send()
{
    // The brace order follows ComposedMail's fields: from, to, cc, subject, body text, attachment
    // path.
    ComposedMail mail{EdFrom->text(),           EdTo->text(), edCc->text(), edSubject->text(),
                      MemoTexte->toPlainText(), attachment_};
    // CheckComposedMail returns a refusal that names a field. After the first tab is brought
    // forward, the matching editor gets the focus; any field other than From, To or Cc falls back
    // to the subject.
    if (const auto refusal = CheckComposedMail(mail)) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrError", "Erreur"), refusal->text, Icon::Error, tdv::ui::Buttons::Ok,
                            this);
        using F = ComposerRefusal::Field;
        QWidget *focus = refusal->field == F::From ? static_cast<QWidget *>(EdFrom)
                         : refusal->field == F::To ? static_cast<QWidget *>(EdTo)
                         : refusal->field == F::Cc ? static_cast<QWidget *>(edCc)
                                                   : static_cast<QWidget *>(edSubject);
        PageControl1->setCurrentIndex(0);
        focus->setFocus();
        return false;
    }
    // The connection check takes the SMTP host text and IsInternetConnected(). Any refusal is
    // reported with the fixed no-connection text rather than the refusal's own text.
    if (const auto refusal = CheckMailConnection(edHostSmtp->text(), IsInternetConnected()); !refusal.ok()) {
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(text("strstrError", "Erreur"),
                            text("strmsgNoConnection", "Vous n'êtes pas encore connecté à Internet"),
                            Icon::Error, tdv::ui::Buttons::Ok, this);
        return false;
    }
    ComposerJob job;
    // Host, sender and user name are trimmed, but the password is taken as typed, so any spaces in
    // it are kept.
    job.account = {edHostSmtp->text().trimmed(), edMail->text().trimmed(), edUserName->text().trimmed(),
                   edPassword->text(),           EdPortSmtp->value(),      EdTimeOut->value()};
    job.popHost = edHostPop->text().trimmed();
    job.popPort = EdPortPop->value();
    job.mail = mail;
    job.senderName = MailSenderName(company_);
    job.language = Language;
    job.site = WebSiteAddress();
    job.caFile = caFile_;

    // statusTexts_ is emptied at each send, so statusTexts() reports only the latest attempt.
    statusTexts_.clear();
    auto waitWindow = std::make_unique<TfmWait>(this);
    waitWindow->setWindowTitle(text("strstrSendingMail", "Envoi du courrier....."));
    waitWindow->PbProgress->show();
    waitWindow->show();
    TfmWait *progress = waitWindow.get();
    QStringList *texts = &statusTexts_;
    const QString sending = text("strstrSendingMail", "Envoi du courrier.....");
    // say shows the line in the wait window and records it unless it repeats the previous one. It
    // then processes events so the window repaints while the send blocks.
    const auto say = [progress, texts](const QString &line) {
        progress->Label1->setText(line);
        if (texts->isEmpty() || texts->last() != line)
            texts->append(line);
        QCoreApplication::processEvents();
    };
    // The resolving stage is shown before SendComposedMail starts. Since the list was just
    // emptied, it is always the first recorded text.
    say(ComposerStatusText(tdv::mail::SendStage::Resolving));
    job.status = [say](tdv::mail::SendStage stage) { say(ComposerStatusText(stage)); };
    // The bar runs over the message's size: the server's count when the
    // client knows it, else the text and the attachment as encoded (base64).
    const qint64 estimate = MemoTexte->toPlainText().toUtf8().size() + 2048 +
                            (attachment_.isEmpty() ? 0 : QFileInfo(attachment_).size() * 4 / 3);
    // With no server total, the size is the estimate. For example, 1 000 bytes of text and a 3
    // 000-byte attachment give 1 000 + 2 048 + 4 000 = 7 048. If more has already been sent, say 8
    // 000, the maximum becomes 8 000, so the bar never runs past its end. Both numbers are capped
    // at INT_MAX for the progress bar.
    job.progress = [progress, say, sending, estimate](qint64 sent, qint64 total) {
        const qint64 size = std::max(total > 0 ? total : estimate, sent);
        progress->PbProgress->setMaximum(int(std::min<qint64>(size, INT_MAX)));
        // The sending text appears only once bytes have left, and say() records it just once while
        // it repeats.
        if (sent > 0)
            say(sending);
        progress->SetProgress(int(std::min<qint64>(sent, INT_MAX)));
    };
    ComposerResult result = ComposerResult::Sent;
    // The wait cursor lives only inside the try. The wait window is reset on both paths, so no
    // message box opens over it.
    try {
        tdv::ui::WaitCursor wait;
        result = SendComposedMail(common_, store_, job);
        waitWindow.reset();
    } catch (const tdv::mail::MailError &e) {
        waitWindow.reset();
        WriteErrorLog(e.message(), QStringLiteral("TfmMessagerie.cmdSendClick"));
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrError", "Erreur"), e.message(), Icon::Error, tdv::ui::Buttons::Ok,
                            this);
        return false;
    }
    tdv::ui::defaultBeep();
    tdv::ui::messageBox(text("strstrConfirm", "Confirmation"),
                        text("strmsgSendingSuccessfully", "Envoi du courrier réussi !"), Icon::Information,
                        tdv::ui::Buttons::Ok, this);
    // SentSettingsNotSaved still counts as sent: the success box comes first, then a warning that
    // the mail settings were not stored.
    if (result == ComposerResult::SentSettingsNotSaved)
        tdv::ui::messageBox(text("strstrError", "Erreur"),
                            text("strstrSettingsNotSaved", "Le courrier est envoyé, mais les paramètres de "
                                                           "messagerie n'ont pas pu être enregistrés."),
                            Icon::Warning, tdv::ui::Buttons::Ok, this);
    // done(mrOk) closes the composer only after a send that raised no MailError.
    done(tdv::ui::mrOk);
    return true;
}

void TfmMessagerie::pickAddress()
{
    // The picker lists suppliers in the "stock" edition and clients otherwise.
    TfmListeCliFour picker(this, company_, Edition == QLatin1String("stock"));
    // EdTo is replaced only when the picker closes with OK on a row whose e-mail is not empty.
    if (picker.execute() == tdv::ui::mrOk && !picker.currentEmail().isEmpty())
        EdTo->setText(picker.currentEmail());
}

// ---- address picker -------------------------------------------------------------------------------

TfmListeCliFour::TfmListeCliFour(QWidget *owner, tdv::db::Database &company, bool suppliers)
    : Form(owner, QStringLiteral("TfmListeCliFour")), company_(company), suppliers_(suppliers)
{
    // The picker's texts use their own "TfmListeCliFour" context, with the French fallback read as
    // UTF-8.
    const auto t = [](const char *key, const char *french) {
        return tdv::i18n::message(QStringLiteral("TfmListeCliFour"), QString::fromLatin1(key),
                                  QString::fromUtf8(french));
    };
    setWindowTitle(suppliers ? t("strstrFournisseurs", "Liste des fournisseurs")
                             : t("strstrClients", "Liste de clients"));
    auto *layout = new QVBoxLayout(this);
    auto *search = new QHBoxLayout;
    search->addWidget(new QLabel(t("strstrFiltre", "Filtre par nom"), this));
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    search->addWidget(edSearch, 1);
    layout->addLayout(search);
    grid = new QTableWidget(this);
    grid->setObjectName(suppliers ? QStringLiteral("dbgListeFour") : QStringLiteral("dbgListeClient"));
    // Cells are read-only and one whole row is selected at a time, so currentRow() names the
    // chosen entry.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    layout->addWidget(grid);
    addButton(QStringLiteral("cmdOk"), QStringLiteral("&OK"), tdv::ui::mrOk);
    addButton(QStringLiteral("cmdCancel"), t("strstrAnnuler", "&Annuler"), tdv::ui::mrCancel);
    tdv::ui::connectAction(edSearch, &QLineEdit::textChanged, this, [this](const QString &s) { filter(s); });
    // A double click closes the picker with mrOk, the same result as the OK button.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this] { setModalResult(tdv::ui::mrOk); });
    // An empty prefix fills the grid at opening. Each change in edSearch calls filter again with
    // the field's full text.
    filter({});
    resize(520, 360);
}

void TfmListeCliFour::filter(const QString &namePrefix)
{
    // rows_ is reloaded from the company database on every call, and the grid rows are built in
    // the same order, so grid row r shows rows_[r].
    rows_ = MailAddressBook(company_, suppliers_, namePrefix);
    const QStringList titles =
        suppliers_ ? QStringList{QStringLiteral("Four"), QStringLiteral("Nom"), QStringLiteral("Adresse"),
                                 QStringLiteral("Ville"), QStringLiteral("E-mail")}
                   : QStringList{QStringLiteral("Client"), QStringLiteral("Nom"), QStringLiteral("E-mail")};
    // clear() also removes the header labels, so the column titles are set again on each call;
    // suppliers get five columns, clients three.
    grid->clear();
    grid->setColumnCount(int(titles.size()));
    grid->setHorizontalHeaderLabels(titles);
    grid->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const AddressBookEntry &e = rows_[size_t(r)];
        const QStringList cells = suppliers_ ? QStringList{e.code, e.name, e.address, e.city, e.email}
                                             : QStringList{e.code, e.name, e.email};
        for (int c = 0; c < cells.size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(cells[c]));
        grid->setRowHeight(r, 25);
    }
    // The first row is made current when there is one. With no match there is no row to select.
    if (!rows_.empty())
        grid->setCurrentCell(0, 0);
}

QString TfmListeCliFour::currentEmail() const
{
    const int row = grid->currentRow();
    // A row outside rows_, including -1 when nothing is current, yields an empty QString.
    return row < 0 || row >= int(rows_.size()) ? QString() : rows_[size_t(row)].email;
}

int TfmListeCliFour::rowCount() const
{
    return int(rows_.size());
}

} // namespace annexa
