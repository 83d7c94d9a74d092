#pragma once
// The mail composer of the extensions library ("Assistant de messagerie")
// and the mail settings window: the checks of a written message, its sending
// through the program's one SMTP client with the account of MailExport.h
// (password in the secret store, never in config_db), and the whole mail
// settings row (server, POP fields kept for the record, time-out).
//
//   ComposedMail m{.from = "me@x.fr", .to = "a@y.fr; b@z.fr", .cc = "c@y.fr", .subject = "Offre",
//                  .text = "Bonjour", .attachmentPath = pdf};
//   if (auto refusal = CheckComposedMail(m)) ... // box "Erreur", focus refusal->field
//   ComposerJob job{account, m};
//   job.status = [&](tdv::mail::SendStage s) { wait.setText(ComposerStatusText(s)); };
//   SendComposedMail(common, store, job);        // throws tdv::mail::MailError
//
//   MailSettings s = LoadMailSettings(common, store);
//   if (auto key = CheckMailSettingsNumbers("25", "110", "30")) ... // strmsgNumeric
//   SaveMailSettings(common, store, s);          // under the write lock of config_db

#include "datalayer/reports/MailExport.h"

#include <QString>
#include <optional>
#include <vector>

namespace tdv::db {
class Database;
}

struct ComposedMail {
    QString from;
    QString to; // addresses separated by ";" or ","
    QString cc; // the same; may be empty
    QString subject;
    QString text;           // the user's message
    QString attachmentPath; // at most one file, given by the caller; may be empty
};

struct ComposerRefusal {
    enum class Field { From, To, Cc, Subject };
    QString key;  // message key in the TfmMessagerie section
    QString text; // in the interface language
    Field field;
};

// The first refusal, in the window's order: sender missing, recipient
// missing, sender not one address, a recipient not one address, a copy not
// one address, subject missing; a line break in any of them is refused as
// an address or subject that cannot be sent.
std::optional<ComposerRefusal> CheckComposedMail(const ComposedMail &mail);

// The wait window's text for each stage of the sending.
QString ComposerStatusText(tdv::mail::SendStage stage);

struct ComposerJob {
    MailAccount account;
    QString popHost; // the settings page's POP fields, saved with the account
    int popPort = 110;
    ComposedMail mail;
    QString senderName; // the company's name
    int language = 1;   // of the footer
    QString site;       // the web site the footer names
    QString caFile;     // an extra trusted authority (tests, company relay)
    tdv::mail::SendProgress progress;
    tdv::mail::SendStatus status;
};

enum class ComposerResult { Sent, SentSettingsNotSaved };

// Checks, then sends the message (the text followed by the program's footer,
// the attachment when given) to the recipients and copies; nothing is
// written on disk for it. Once sent, the settings are saved (SaveMailSettings:
// password in the store; a busy or failing save is logged and answered
// SentSettingsNotSaved). Throws tdv::mail::MailError when refused or not
// sent, with nothing saved.
ComposerResult SendComposedMail(tdv::db::Database &common, const tdv::os::SecretStore &store,
                                const ComposerJob &job);

// The e-mail address of the company (Parametre.Email, at most 40
// characters); empty when none.
QString CompanyMailAddress(tdv::db::Database &company);

// The address picker of the composer: the clients (or suppliers) whose name
// begins with `namePrefix` (letter case aside, taken literally), by name.
struct AddressBookEntry {
    QString code;
    QString name;
    QString email;
    QString address; // suppliers only
    QString city;    // suppliers only
};
std::vector<AddressBookEntry> MailAddressBook(tdv::db::Database &company, bool suppliers,
                                              const QString &namePrefix = {});

// ---- mail settings ------------------------------------------------------------------------------

struct MailSettings {
    MailAccount account;
    QString popHost;         // Adress_Hote_Pop, kept only
    int popPort = 110;       // Port_Pop, kept only
    bool deleteMail = false; // Delete_Mail
};

MailSettings LoadMailSettings(tdv::db::Database &common, const tdv::os::SecretStore &store);

// The ports and the time-out as typed: an empty text is 0; the message
// "strmsgNumeric" (in the interface language) when one is not a whole
// number.
std::optional<QString> CheckMailSettingsNumbers(const QString &smtpPort, const QString &popPort,
                                                const QString &timeout);

// Under the write lock of config_db (busy: EngineError, nothing saved): the
// row is written (made when the table has none) with Type_authentif
// "AtLogin"; the password goes to the store, never to the table.
void SaveMailSettings(tdv::db::Database &common, const tdv::os::SecretStore &store,
                      const MailSettings &settings);
