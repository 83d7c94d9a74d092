/*
 * Collects a recipient, a message and SMTP account settings, turns the prepared report in pages_
 * into an attachment file, and sends it through SendMailExport. The constructor builds three tabs
 * and loads the stored account, the address and subject histories, and the saved signature.
 * cmdSendClick checks the fields and then the connection. It assembles a MailExportJob whose
 * callbacks write the attachment with writeAttachment and drive a TfmWait window, reports the
 * outcome and closes with mrOk. ShowMailExport binds a report and an attachment name, then runs
 * the dialog modally.
 */
#include "shell/TfmExportMail.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ui/ReportDialogs.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Form.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/FormRows.h"
#include "shell/HelpLinks.h"
#include "shell/TfmWait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <climits>
#include <memory>

namespace {

// The form's translated texts: each call gives a key and the text used when no translation is
// found.
const tdv::ui::Texts text(QStringLiteral("TfmExportMail"));

// Returns the widget it was given, so a new widget can be named inside its own assignment.
template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TfmExportMail::TfmExportMail(QWidget *owner, tdv::db::Database &common, const tdv::os::SecretStore &store)
    : Form(owner, QStringLiteral("TfmExportMail")), common_(common), store_(store)
{
    setWindowTitle(text("Caption", "Exportation par mail"));
    auto *layout = new QVBoxLayout(this);
    auto *tabs = named(new QTabWidget(this), "PageControl1");
    layout->addWidget(tabs, 1);

    // ---- Email
    auto *mail = named(new QWidget(tabs), "tsEmail");
    auto *mailLayout = new QVBoxLayout(mail);
    auto *dest = new QGroupBox(text("gbDestinataire.Caption", "Destinataire"), mail);
    tdv::ui::kit::FormRows destRows(dest);
    cboEmail = named(new QComboBox(dest), "cboEmail");
    cboEmail->setEditable(true);
    // Editable with alphabetical insertion: an entry confirmed with Enter goes into the list at
    // its sorted place rather than at the end.
    cboEmail->setInsertPolicy(QComboBox::InsertAlphabetically);
    cboEmail->setToolTip(text("cboEmail.Hint", "adresse de votre correspondant"));
    destRows.add(QStringLiteral("lblEmail"), text("lblEmail.Caption", "E-mail"), cboEmail);
    cboSujet = named(new QComboBox(dest), "cboSujet");
    cboSujet->setEditable(true);
    cboSujet->setInsertPolicy(QComboBox::InsertAlphabetically);
    // An empty history would leave the boxes a few characters wide.
    for (QComboBox *box : {cboEmail, cboSujet})
        box->setSizePolicy(QSizePolicy::Expanding, box->sizePolicy().verticalPolicy());
    destRows.add(QStringLiteral("lblSujet"), text("lblSujet.Caption", "Sujet:"), cboSujet);
    memMessage = named(new QPlainTextEdit(dest), "memMessage");
    memMessage->setToolTip(text("memMessage.Hint", "Message accompagnant la pièce jointe"));
    destRows.add(QStringLiteral("lblMessage"), text("lblMessage.Caption", "Message:"), memMessage);
    cmdCharger = named(new QPushButton(text("cmdCharger.Caption", "Charger depuis un fichier...."), dest),
                       "cmdCharger");
    auto *loadRow = new QHBoxLayout;
    loadRow->addStretch(1);
    loadRow->addWidget(cmdCharger);
    destRows.addWide(loadRow);
    connect(cmdCharger, &QPushButton::clicked, this,
            [this] { tdv::ui::guarded([this] { cmdChargerClick(); }); });
    mailLayout->addWidget(dest, 1);
    auto *attach = new QGroupBox(text("gbAttachement.Caption", "Attachement de l'export"), mail);
    tdv::ui::kit::FormRows attachRows(attach);
    edNomPieceJointe = named(new QLineEdit(attach), "edNomPieceJointe");
    attachRows.add(QStringLiteral("lblNomPJ"), text("lblNomPJ.Caption", "Nom de la pièce jointe :"),
                   edNomPieceJointe);
    cboFormat = named(new QComboBox(attach), "cboFormat");
    // The item order is the format index that writeAttachment switches on and that the job carries
    // as formatIndex, so reordering the items means changing both.
    cboFormat->addItems({text("strstrFp3File", "Fichier  TDP   (document de l'aperçu)"),
                         text("strstrPdfFile", "Fichier  PDF   (document Adobe)"),
                         text("strstrXlsFile", "Fichier  XLS   (document Excel)"),
                         text("strstrRtfFile", "Fichier  RTF   (document word)"),
                         text("strstrHtmlFile", "Fichier  HTML  (page web)")});
    cboFormat->setToolTip(
        text("cboFormat.Hint", "Le format du fichier que doit recevoir votre correspondant"));
    attachRows.add(QStringLiteral("lblFormat"), text("lblFormat.Caption", "Format de la pièce jointe"),
                   cboFormat);
    chkJournal = named(new QCheckBox(text("chkJournal.Caption", "Activer le journal de connexion"), attach),
                       "chkJournal");
    attachRows.addWide(chkJournal);
    // Where the connection log goes, shown while it is on.
    lblJournal = named(new QLabel(attach), "lblJournal");
    lblJournal->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblJournal->hide();
    attachRows.addWide(lblJournal);
    // The path is recomputed from today's date at each toggle, so the label names the current
    // day's log file even when the window was opened earlier.
    connect(chkJournal, &QCheckBox::toggled, this, [this](bool on) {
        lblJournal->setText(QDir::toNativeSeparators(AppDir + MailLogFileName(QDate::currentDate())));
        lblJournal->setVisible(on);
    });
    mailLayout->addWidget(attach);
    tabs->addTab(mail, text("tsEmail.Caption", "Email"));

    // ---- Account
    tdv::ui::kit::FormRows accountRows =
        tdv::ui::kit::FormRows::tab(tabs, QStringLiteral("tsCompte"), text("tsCompte.Caption", "Compte"));
    QWidget *account = accountRows.page();
    edExpEmail = named(new QLineEdit(account), "edExpEmail");
    accountRows.add(QStringLiteral("lblExpEmail"), text("lblExpEmail.Caption", "E-mail :"), edExpEmail);
    edExpNom = named(new QLineEdit(account), "edExpNom");
    accountRows.add(QStringLiteral("lblExpNom"), text("lblExpNom.Caption", "Nom :"), edExpNom);
    edHost = named(new QLineEdit(account), "edHost");
    edHost->setMaxLength(255);
    accountRows.add(QStringLiteral("lblHost"), text("lblHost.Caption", "Hôte "), edHost);
    sePort = named(new QSpinBox(account), "sePort");
    // The range covers every TCP port; the load below puts 587 in place of a stored port of zero
    // or less.
    sePort->setRange(1, 65535);
    accountRows.add(QStringLiteral("lblPort"), text("lblPort.Caption", "Port :"), sePort);
    edLogin = named(new QLineEdit(account), "edLogin");
    edLogin->setMaxLength(255);
    accountRows.add(QStringLiteral("lblLogin"), text("lblLogin.Caption", "Login :"), edLogin);
    edPassword = named(new QLineEdit(account), "edPassword");
    // Masked and capped at 50 characters. Unlike the other account fields, the password goes into
    // the job untrimmed, so any spaces in it are kept.
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setMaxLength(50);
    accountRows.add(QStringLiteral("lblPassword"), text("lblPassword.Caption", "Password"), edPassword);
    seTimeOut = named(new QSpinBox(account), "seTimeOut");
    // Seconds, from 0 to 600; the value goes into the job's account as given.
    seTimeOut->setRange(0, 600);
    accountRows.add(QStringLiteral("lblTimeOut"), text("lblTimeOut.Caption", "Time-out (s) :"), seTimeOut);

    // ---- Signature
    auto *signature = named(new QWidget(tabs), "tsSignature");
    auto *signatureLayout = new QVBoxLayout(signature);
    memSignature = named(new QPlainTextEdit(signature), "memSignature");
    signatureLayout->addWidget(memSignature, 1);
    auto *prepare = named(new QPushButton(text("cmdPreparer.Caption", "Préparer"), signature), "cmdPreparer");
    signatureLayout->addWidget(prepare, 0, Qt::AlignLeft);
    connect(prepare, &QPushButton::clicked, this, &TfmExportMail::cmdPreparerClick);
    tabs->addTab(signature, text("tsSignature.Caption", "Signature"));

    buttonRow();
    cmdEnvoyer = addButton(QStringLiteral("cmdEnvoyer"), text("cmdEnvoyer.Caption", "&Envoyer"));
    connect(cmdEnvoyer, &QPushButton::clicked, this,
            [this] { tdv::ui::guarded([this] { cmdSendClick(); }); });
    addButton(QStringLiteral("cmdAnnuler"), text("cmdAnnuler.Caption", "&Annuler"), tdv::ui::mrCancel);
    QPushButton *help = addButton(QStringLiteral("cmdAide"), text("cmdAide.Caption", "&Aide"));
    connect(help, &QPushButton::clicked, this,
            [] { tdv::ui::guarded([] { OpenHelpPage(QStringLiteral("/messagerie")); }); });

    // The account and the histories.
    const MailAccount a = LoadMailAccount(common_, store_);
    edHost->setText(a.host);
    edExpEmail->setText(a.senderAddress);
    edLogin->setText(a.userName);
    edPassword->setText(a.password);
    sePort->setValue(a.port > 0 ? a.port : 587);
    seTimeOut->setValue(a.timeoutSeconds);
    cboEmail->addItems(ReadMailHistory(QStringLiteral("Email.txt")));
    // Clearing the edit text after adding the history leaves the boxes blank instead of
    // preselecting the first saved entry.
    cboEmail->setCurrentText(QString());
    cboSujet->addItems(ReadMailHistory(QStringLiteral("Subject.txt")));
    cboSujet->setCurrentText(QString());
    // A missing or unreadable signature file is ignored and the tab starts empty. The file is read
    // as UTF-8, the same way cmdSendClick writes it.
    QFile sig(AppDir + QStringLiteral("Signature_Email.txt"));
    if (sig.open(QIODevice::ReadOnly | QIODevice::Text))
        memSignature->setPlainText(QString::fromUtf8(sig.readAll()));
    cboFormat->setCurrentIndex(0);
    // Only when DataModule1 exists and DossierOpen is set is the sender name read from mydb;
    // otherwise edExpNom stays empty.
    if (DataModule1 && DossierOpen)
        edExpNom->setText(MailSenderName(DataModule1->mydb));
    resize(560, 460);
}

TfmExportMail::~TfmExportMail() = default;

void TfmExportMail::SetNomFichier(const QString &name)
{
    edNomPieceJointe->setText(name);
}

// Replaces any signature text. For a sender name N and an address A it gives four lines: "------",
// "Cordialement,", "  N" and "  mailto: A". An empty name or address drops its line.
void TfmExportMail::cmdPreparerClick()
{
    QStringList lines{QStringLiteral("------"),
                      text("strstrCordialement", "Cordialement") + QLatin1Char(',')};
    if (!edExpNom->text().isEmpty())
        lines << QStringLiteral("  ") + edExpNom->text();
    if (!edExpEmail->text().isEmpty())
        lines << QStringLiteral("  mailto: ") + edExpEmail->text();
    memSignature->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfmExportMail::cmdChargerClick()
{
    tdv::report::FileRequest request;
    request.mode = tdv::report::FileRequest::Mode::Open;
    request.caption = text("cmdCharger.Caption", "Charger depuis un fichier....");
    request.filter = text("strstrTextFiles", "Fichiers texte (*.txt);;Tous les fichiers (*)");
    const QString path = tdv::report::askFileName(this, request);
    // An empty path means the file dialog was cancelled, and the message is left as it was.
    if (path.isEmpty())
        return;
    // Only MailError is caught here: the message keeps its current text and the error is shown in
    // a box.
    try {
        memMessage->setPlainText(LoadMailMessageFile(path));
    } catch (const tdv::mail::MailError &e) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrError", "Erreur"), e.message(), tdv::ui::Icon::Error,
                            tdv::ui::Buttons::Ok, this);
    }
}

QString TfmExportMail::body() const
{
    // Joins the message and the signature, passing the current Language and the web-site address;
    // the layout itself is decided by MailExportBody.
    return MailExportBody(memMessage->toPlainText(), memSignature->toPlainText(), Language, WebSiteAddress());
}

QString TfmExportMail::writeAttachment(const QString &folder, const QString &fileName)
{
    // With no report there is nothing to write, and an empty path is returned, the same result as
    // a failed write in the TDP format.
    if (!pages_)
        return {};
    const QString path = folder + QLatin1Char('/') + fileName;
    // Index 0 writes the report's own serialized pages. Indexes 1 to 3 go to the PDF, XLSX and RTF
    // exporters, and any other index, 4 included, writes HTML. For folder "/tmp/x" and name
    // "a.pdf" the path is "/tmp/x/a.pdf".
    switch (cboFormat->currentIndex()) {
    case 0: {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(pages_->serialize()) < 0)
            return {};
        break;
    }
    case 1:
        tdv::report::exportPdf(*pages_, path, {edNomPieceJointe->text(), QStringLiteral("Tradivo")});
        break;
    case 2:
        tdv::report::exportXlsx(*pages_, path);
        break;
    case 3:
        tdv::report::exportRtf(*pages_, path);
        break;
    default:
        tdv::report::exportHtml(*pages_, path);
        break;
    }
    return path;
}

bool TfmExportMail::cmdSendClick()
{
    using tdv::ui::Icon;
    CheckAccessLevel(3);
    MailExportFields fields{edExpEmail->text(), cboEmail->currentText(), cboSujet->currentText(),
                            edNomPieceJointe->text()};
    // The refusal key decides both the box and the focus. strstrEnterMailTo gives an information
    // box with focus on cboEmail, and strstrMailToIncorrect an error box with the same focus. Any
    // key not listed puts the focus on edNomPieceJointe.
    if (const tdv::data::Refusal refusal = CheckMailExportFields(fields); !refusal.ok()) {
        // A wrong address or a missing attachment name is an error; a box
        // left empty, information.
        const bool isError = refusal.is("strstrMailFromIncorrect") || refusal.is("strstrMailToIncorrect") ||
                             refusal.is("strstrPieceJointe");
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(
            isError ? text("strstrError", "Erreur") : text("strstrInformation", "Information"),
            refusal.text(), isError ? Icon::Error : Icon::Information, tdv::ui::Buttons::Ok, this);
        QWidget *focus = refusal.is("strstrEnterMailFrom") || refusal.is("strstrMailFromIncorrect")
                             ? static_cast<QWidget *>(edExpEmail)
                         : refusal.is("strstrEnterMailTo") || refusal.is("strstrMailToIncorrect")
                             ? static_cast<QWidget *>(cboEmail)
                         : refusal.is("strstrEnterSubject") || refusal.is("strstrSubjectOneLine")
                             ? static_cast<QWidget *>(cboSujet)
                             : static_cast<QWidget *>(edNomPieceJointe);
        focus->setFocus();
        return false;
    }
    // The connection is checked only once every field passes, from the host text and the current
    // internet state; a refusal always returns focus to edHost.
    if (const tdv::data::Refusal refusal = CheckMailConnection(edHost->text(), IsInternetConnected());
        !refusal.ok()) {
        tdv::ui::defaultBeep();
        tdv::ui::messageBox(text("strstrImpossible", "Impossible"), refusal.text(), Icon::Error,
                            tdv::ui::Buttons::Ok, this);
        edHost->setFocus();
        return false;
    }
    MailExportJob job;
    // Host, sender and login are trimmed, the password is taken exactly as typed, and the port and
    // time-out come from the spin boxes.
    job.account = {edHost->text().trimmed(),  edExpEmail->text().trimmed(),
                   edLogin->text().trimmed(), edPassword->text(),
                   sePort->value(),           seTimeOut->value()};
    job.fields = fields;
    job.body = body();
    job.senderName = edExpNom->text();
    job.formatIndex = cboFormat->currentIndex();
    job.logConnection = chkJournal->isChecked();
    job.caFile = caFile_;
    // Captures this; the job is used by the SendMailExport call below, while the dialog still
    // exists.
    job.exportAttachment = [this](const QString &folder, const QString &name) {
        return writeAttachment(folder, name);
    };
    // The wait window follows the sending: the server first, then the bytes
    // of the message as they leave.
    auto waitWindow = std::make_unique<TfmWait>(this);
    waitWindow->setWindowTitle(QStringLiteral("Messagerie"));
    waitWindow->Label1->setText(MailStatusText(tdv::mail::SendStage::Resolving, job.account.host));
    waitWindow->PbProgress1->show();
    waitWindow->show();
    // The callbacks hold a raw pointer to the wait window. It stays valid because waitWindow is
    // reset only after SendMailExport returns or throws.
    TfmWait *progressWindow = waitWindow.get();
    const QString sendingTo = text("strstrSendingMailTo", "Envoi du courrier à .....") + QLatin1Char(' ') +
                              fields.recipient.trimmed();
    // A total of zero or less is ignored. On the first call with a total of, say, 120000 bytes,
    // the bar's maximum becomes 120000 and the label switches from the stage text to the
    // recipient. Later calls only move the bar, with sent capped at total.
    job.progress = [progressWindow, sendingTo](qint64 sent, qint64 total) {
        if (total <= 0)
            return;
        if (progressWindow->PbProgress1->maximum() != int(total)) {
            progressWindow->PbProgress1->setMaximum(int(std::min<qint64>(total, INT_MAX)));
            progressWindow->Label1->setText(sendingTo);
        }
        progressWindow->SetProgress(int(std::min(sent, total)));
    };
    const QString host = job.account.host;
    // Each stage change rewrites the label and processes pending events, so the window can repaint
    // during the send.
    job.status = [progressWindow, host](tdv::mail::SendStage stage) {
        progressWindow->Label1->setText(MailStatusText(stage, host));
        QCoreApplication::processEvents();
    };
    tdv::data::Refusal result;
    try {
        tdv::ui::WaitCursor wait;
        result = SendMailExport(common_, store_, job);
        // The wait window is closed before any message box, whether the send succeeded, was
        // cancelled or threw MailError. A cancelled send returns false without a box.
        waitWindow.reset();
        if (result.is("strmsgExportCancelled"))
            return false;
    } catch (const tdv::mail::MailError &e) {
        waitWindow.reset();
        tdv::ui::warningBeep();
        WriteErrorLog(e.message(), QStringLiteral("TfmExportMail.SendDirect"));
        tdv::ui::messageBox(text("strstrError", "Erreur"), e.message(), Icon::Error, tdv::ui::Buttons::Ok,
                            this);
        return false;
    }
    // Remembered for the next time: the signature lines.
    if (!memSignature->toPlainText().isEmpty()) {
        // Reached only after a send that did not throw and was not cancelled, and only for a
        // non-empty signature, so clearing the signature never erases the saved file.
        QFile sig(AppDir + QStringLiteral("Signature_Email.txt"));
        if (sig.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
            sig.write(memSignature->toPlainText().toUtf8());
    }
    tdv::ui::defaultBeep();
    tdv::ui::messageBox(text("strstrConfirm", "Confirmation"),
                        text("strmsgSendingSuccessfully", "Envoi du courrier réussi !"), Icon::Information,
                        tdv::ui::Buttons::Ok, this);
    // Getting here means the mail left, so success is announced first. A refusal in result then
    // only adds a warning, and the dialog still closes with mrOk.
    if (!result.ok()) { // sent; the account could not be written
        tdv::ui::warningBeep();
        tdv::ui::messageBox(text("strstrError", "Erreur"), result.text(), Icon::Warning, tdv::ui::Buttons::Ok,
                            this);
    }
    done(tdv::ui::mrOk);
    return true;
}

void ShowMailExport(QWidget *owner, const tdv::report::PreparedReport &pages, const QString &attachmentName)
{
    // The dialog is modal and lives on the stack, so the pages passed in only need to outlive this
    // call.
    TfmExportMail window(owner, *DataModule1->Session1.openDatabase(QStringLiteral("quelsor")));
    window.SetReport(&pages);
    window.SetNomFichier(attachmentName);
    window.execute();
}
