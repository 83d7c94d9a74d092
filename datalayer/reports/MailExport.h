#pragma once
// Sending a report by e-mail: the mail account of the global settings, the
// checks of the sending window in the order it shows them, the histories of
// recipients and subjects, and the sending itself as one routine the window
// calls (tdv::mail underneath).
//
//   tdv::os::SecretStore store;
//   MailAccount account = LoadMailAccount(common, store);   // password from the store
//   MailExportJob job{account, fields, body, senderName, exportToFile};
//   const Refusal out = SendMailExport(common, store, job);   // done: sent and remembered
//   // strmsgExportCancelled: the export was cancelled; nothing sent, no setting written.
//   // Throws tdv::mail::MailError (not sent) or the engine's errors.
//
// The mail password never reaches config_db: it is kept protected
// (tdv::os::SecretStore) in MailPasswordFile() under host and user name. A
// password an older installation left in config_db.Password_mail is moved
// there when the account is loaded, and the field emptied.

#include "datalayer/routines/Refusal.h"
#include "platform/mail/SmtpClient.h"
#include "platform/os/SecretStore.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tdv::db {
class Database;
}

struct MailAccount {
    QString host;           // Adress_hote_smtp
    QString senderAddress;  // Email_exp
    QString userName;       // Username
    QString password;       // from the secret store
    int port = 587;         // Port_Smtp
    int timeoutSeconds = 0; // TimeOut
};

// The file beside the secret store's key that holds the protected mail
// passwords (mode 0600).
QString MailPasswordFile(const tdv::os::SecretStore &store);

// Reads the account from config_db (common database) and its password from
// the store; moves a clear Password_mail into the store and empties it.
MailAccount LoadMailAccount(tdv::db::Database &common, const tdv::os::SecretStore &store);

// Writes host, sender, user, port and time-out into config_db with
// Type_authentif "AtLogin" and Password_mail empty, and the password into the
// store (an empty password removes the stored one). The row is written in
// one unit of work under the write lock of config_db: TableBusy, nothing
// written there, while another workstation holds it.
void SaveMailAccount(tdv::db::Database &common, const tdv::os::SecretStore &store,
                     const MailAccount &account);

// The administrator's permission to send through a relay without TLS:
// AppDir + "quelsor.ini", section [Mail], AllowPlainLocalRelay (off when
// missing).
bool MailPlainRelayAllowed();

// What the sending window checks, in this order.
struct MailExportFields {
    QString sender;    // sender address
    QString recipient; // one or more addresses separated by commas
    QString subject;
    QString attachmentName; // without extension
};
// The first refusal (section "TfmExportMail"), done when the fields can be
// sent: strstrEnterMailFrom, strstrEnterMailTo, strstrMailFromIncorrect,
// strstrMailToIncorrect, strstrEnterSubject, strstrSubjectOneLine,
// strstrPieceJointe. Each address of the recipient text must be one plain
// address; a line break in the subject is refused as an empty subject would be.
tdv::data::Refusal CheckMailExportFields(const MailExportFields &fields);

// Whether sending through `host` needs the Internet: not for this machine
// (localhost, a loopback address) nor for an address of the local network
// (private, link-local), given as such.
bool MailHostNeedsInternet(const QString &host);
// After the fields: the refusal strstrNotConnected ("Vous n'êtes pas
// connecté à Internet", box "Impossible") when the host needs the Internet
// and the workstation has no connection (`internetConnected`,
// IsInternetConnected()).
tdv::data::Refusal CheckMailConnection(const QString &host, bool internetConnected);

// What the sending window shows at each stage of the sending to `host`
// ("Recherche du serveur.... host......", ...).
QString MailStatusText(tdv::mail::SendStage stage, const QString &host);

// The text of a file for the message box ("Charger depuis un fichier"):
// UTF-8, or Latin-1 when the file is not valid UTF-8. A file that cannot be
// read, or larger than 1 MB, throws tdv::mail::MailError(InvalidMessage)
// with a message naming it.
QString LoadMailMessageFile(const QString &path);

// Histories "Email.txt" and "Subject.txt" in AppDir: one value per line.
QStringList ReadMailHistory(const QString &fileName);
// Adds `value` when no line equals it: the file then holds the sorted list.
// A missing file is created from `current` (the list the window shows) first.
// The file is left untouched when the value is already there.
void RememberInMailHistory(const QString &fileName, const QString &value, const QStringList &current = {});

// The attachment's formats, by index of the window's list.
QString MailAttachmentExtension(int formatIndex); // ".tdp", ".pdf", ".xlsx", ".rtf", ".html"

// The SMTP client's settings for `account`: its server, login and time-out,
// the administrator's local-relay permission, an extra trusted authority.
tdv::mail::SmtpSettings MailSmtpSettings(const MailAccount &account, const QString &caFile = {});

struct MailExportJob {
    MailAccount account;
    MailExportFields fields;
    QString body;       // message, signature and footer
    QString senderName; // the company name
    int formatIndex = 1;
    // Writes the attachment into `folder` (private, removed after sending)
    // under `fileName` (base name with extension) and returns the path
    // written, or an empty text when the user cancelled the export.
    std::function<QString(const QString &folder, const QString &fileName)> exportAttachment;
    bool logConnection = false; // AppDir + "mail_log<d><m><yyyy>.txt"
    QString caFile;             // an extra trusted authority (tests, company relay)
    tdv::mail::SendProgress progress;
    tdv::mail::SendStatus status;
};

// Exports the attachment in a private temporary folder (0700), sends, then
// saves the account and the two histories. A cancelled export sends nothing
// and writes nothing. The temporary folder is removed on every path. Once
// the message is sent nothing throws: an account that cannot be written
// gives strstrSettingsNotSaved (the message is sent; the error log holds
// why), the histories are still written. A cancelled export:
// strmsgExportCancelled. Done: sent, account and histories written.
tdv::data::Refusal SendMailExport(tdv::db::Database &common, const tdv::os::SecretStore &store,
                                  const MailExportJob &job);

// The message as sent: the text, the signature lines, an empty line, then
// (French and English interfaces only) a footer framed by two lines of 41
// "#" naming the program and its web site `site`.
QString MailExportBody(const QString &message, const QString &signature, int language, const QString &site);

// The company's name (Parametre.Denomination) for the sender name; empty
// when the folder has none.
QString MailSenderName(tdv::db::Database &company);

// The connection log's file name for a day: "mail_log" + day + month + year
// + ".txt", day and month without leading zeros.
QString MailLogFileName(const QDate &day);
