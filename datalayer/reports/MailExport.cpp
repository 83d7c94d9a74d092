/*
 * Keeps the SMTP account in config_db and its password, sealed by the secret store, in an ini file
 * beside the store's key file. It checks the fields of an export sent by mail and decides whether
 * a host needs an internet connection. It also builds the texts, file names, SMTP settings and
 * footer that the sending uses. SendMailExport ties these together: check, export the attachment
 * into a private temporary folder, send, then save the account and the history lists.
 * LoadMailAccount and SaveMailAccount must key the password alike, host and user name as config_db
 * holds them, or a saved password is not found on the next load.
 */
#include "datalayer/reports/MailExport.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/i18n/Translator.h"
#include "platform/os/IniFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextStream>

using tdv::data::Refusal;
using tdv::data::RefusalTexts;

namespace {

const QString kSection = QStringLiteral("TfmExportMail");

// The French defaults of every refusal key of the TfmExportMail section.
const RefusalTexts
    kTexts("TfmExportMail",
           {{"strstrEnterMailFrom", "Email expediteur obligatoire !"},
            {"strstrEnterMailTo", "Email destinataire obligatoire !"},
            {"strstrMailFromIncorrect", "Mail expediteur incorrect"},
            {"strstrMailToIncorrect", "Mail destinataire incorrect"},
            {"strstrEnterSubject", "Sujet du mail obligatoire !"},
            {"strstrSubjectOneLine", "Le sujet du mail doit tenir sur une ligne !"},
            {"strstrPieceJointe", "Veuillez renseigner la zone <<Nom de la pièce jointe>>."},
            {"strstrNotConnected", "Vous n'êtes pas connecté à Internet"},
            {"strmsgExportCancelled", "L'export de la pièce jointe a été annulé : rien n'a été envoyé."},
            {"strstrSettingsNotSaved",
             "Le courrier est envoyé, mais les paramètres de messagerie n'ont pas pu être enregistrés."}});

QString msg(const char *key, const char *french)
{
    return tdv::i18n::message(kSection, QString::fromLatin1(key), QString::fromUtf8(french));
}

// The host is lowercased and the user name is not, so "SMTP.x.fr" and "smtp.x.fr" share a password
// while "Bob" and "bob" do not.
QString passwordKey(const QString &host, const QString &user)
{
    // Host names and user names hold no line break once checked; '=' would
    // end the key, so both are encoded.
    return QString::fromLatin1((host.trimmed().toLower() + QLatin1Char('|') + user.trimmed())
                                   .toUtf8()
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The ini section under which every sealed password is filed.
const QString kPasswords = QStringLiteral("smtp");

QString storedPassword(const tdv::os::SecretStore &store, const QString &host, const QString &user)
{
    tdv::os::IniFile ini(MailPasswordFile(store));
    const QString sealed = ini.readString(kPasswords, passwordKey(host, user));
    // A missing entry and one the store cannot unseal both read as no password.
    return sealed.isEmpty() ? QString() : store.unprotect(sealed).value_or(QString());
}

void storePassword(const tdv::os::SecretStore &store, const QString &host, const QString &user,
                   const QString &password)
{
    const QString file = MailPasswordFile(store);
    tdv::os::IniFile ini(file);
    // The ini file holds only the text returned by store.protect, never the password itself.
    ini.writeString(kPasswords, passwordKey(host, user), store.protect(password));
    if (!ini.save())
        throw tdv::os::SecretStoreError("The mail password file cannot be written.");
    // The file is narrowed to its owner once it has been written.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The widths config_db gives the account's text fields (a common database
// the folder upgrade has not widened yet keeps its narrower ones).
int fieldWidth(tdv::db::Database &common, const QString &field)
{
    // The field name is matched without regard to case, and a size of 0 is taken as unknown.
    for (const tdv::db::FieldDef &f : common.fieldDefs(QStringLiteral("config_db")))
        if (f.name.compare(field, Qt::CaseInsensitive) == 0 && f.size > 0)
            return f.size;
    // A field not found, or of unknown size, is cut at 30 characters.
    return 30;
}

QString cut(tdv::db::Database &common, const QString &field, const QString &text)
{
    return text.left(fieldWidth(common, field));
}

} // namespace

QString MailPasswordFile(const tdv::os::SecretStore &store)
{
    // The password file lies in the folder of the store's key file, under a fixed name.
    return QFileInfo(store.keyFilePath()).absolutePath() + QStringLiteral("/mail_passwords.ini");
}

MailAccount LoadMailAccount(tdv::db::Database &common, const tdv::os::SecretStore &store)
{
    MailAccount a;
    const auto rows = common.rows(QStringLiteral(
        "SELECT Adress_hote_smtp, Email_exp, Username, Password_mail, Port_Smtp, TimeOut FROM config_db"));
    // With no config_db row the account stays at the defaults of MailAccount and no password is
    // looked up.
    if (rows.empty())
        return a;
    const QVariantList &r = rows.front();
    a.host = r.at(0).toString().trimmed();
    a.senderAddress = r.at(1).toString().trimmed();
    a.userName = r.at(2).toString().trimmed();
    const QString legacy = r.at(3).toString();
    // A NULL port reads as 587 and a NULL time-out as 0.
    a.port = r.at(4).isNull() ? 587 : r.at(4).toInt();
    a.timeoutSeconds = r.at(5).isNull() ? 0 : r.at(5).toInt();
    // Looked up under the trimmed host and user name, the form SaveMailAccount files it under.
    a.password = storedPassword(store, a.host, a.userName);
    if (!legacy.isEmpty()) {
        // An older installation kept it in the clear: move it, then empty
        // the field, in that order, so a failure cannot lose it.
        if (a.password.isEmpty())
            a.password = legacy;
        storePassword(store, a.host, a.userName, a.password);
        // Without WHERE, this empties Password_mail in every row of config_db.
        common.exec(QStringLiteral("UPDATE config_db SET Password_mail = ?"), {QString()});
    }
    return a;
}

void SaveMailAccount(tdv::db::Database &common, const tdv::os::SecretStore &store, const MailAccount &a)
{
    // The password is filed under host and user name as config_db keeps
    // them, so that the next load finds it.
    const QString host = cut(common, QStringLiteral("Adress_hote_smtp"), a.host);
    const QString user = cut(common, QStringLiteral("Username"), a.userName);
    // An empty password removes the stored entry, and the file is rewritten only when there was
    // one to remove.
    if (a.password.isEmpty()) {
        tdv::os::IniFile ini(MailPasswordFile(store));
        if (ini.hasKey(kPasswords, passwordKey(host, user))) {
            ini.deleteKey(kPasswords, passwordKey(host, user));
            ini.save();
        }
    } else {
        // storePassword throws when the file cannot be written, before config_db is touched.
        storePassword(store, host, user, a.password);
    }
    // One unit of work under the table's write lock: refused (TableBusy) while
    // another workstation changes the common settings.
    tdv::db::TableLocks locks(common, {QStringLiteral("config_db")});
    tdv::db::Transaction tx(common);
    // Password_mail is always written empty and Type_authentif "AtLogin"; the sender address is
    // cut to the width of Email_exp, while port and time-out are stored as given.
    common.exec(QStringLiteral("UPDATE config_db SET Adress_hote_smtp = ?, Email_exp = ?, Username = ?, "
                               "Port_Smtp = ?, TimeOut = ?, Type_authentif = ?, Password_mail = ?"),
                {host, cut(common, QStringLiteral("Email_exp"), a.senderAddress), user, a.port,
                 a.timeoutSeconds, QStringLiteral("AtLogin"), QString()});
    tx.commit();
}

bool MailPlainRelayAllowed()
{
    // Read from quelsor.ini in the program folder; a missing file or key means plain sending is
    // not allowed.
    tdv::os::IniFile ini(AppDir + QStringLiteral("quelsor.ini"));
    return ini.readBool(QStringLiteral("Mail"), QStringLiteral("AllowPlainLocalRelay"), false);
}

Refusal CheckMailExportFields(const MailExportFields &f)
{
    const auto refuse = [](const char *key) { return Refusal::refused("TfmExportMail", key); };
    const auto validAddress = [](const QString &a) {
        return IsValidEmail(a) && tdv::mail::isSingleAddress(a);
    };

    // The order fixes which message the user sees first: sender missing, recipient missing, sender
    // invalid, a recipient invalid, subject missing, subject on several lines, attachment name
    // missing.
    if (f.sender.trimmed().isEmpty())
        return refuse("strstrEnterMailFrom");
    const QStringList recipients = tdv::mail::splitAddresses(f.recipient);
    if (recipients.isEmpty())
        return refuse("strstrEnterMailTo");
    if (!validAddress(f.sender.trimmed()))
        return refuse("strstrMailFromIncorrect");
    // A line break anywhere in the recipient text refuses it even when every split address is
    // valid.
    for (const QString &r : recipients)
        if (!validAddress(r) || f.recipient.contains(QLatin1Char('\n')) ||
            f.recipient.contains(QLatin1Char('\r')))
            return refuse("strstrMailToIncorrect");
    if (f.subject.trimmed().isEmpty())
        return refuse("strstrEnterSubject");
    if (f.subject.contains(QLatin1Char('\n')) || f.subject.contains(QLatin1Char('\r')))
        return refuse("strstrSubjectOneLine");
    if (f.attachmentName.trimmed().isEmpty())
        return refuse("strstrPieceJointe");
    // The default Refusal, the answer when every check passes.
    return {};
}

bool MailHostNeedsInternet(const QString &host)
{
    const QString name = host.trimmed().toLower();
    // Names of the localhost domain stay on this machine.
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return false;
    QString literal = name;
    // A bracketed literal such as "[::1]" is unwrapped to "::1" so QHostAddress can parse it.
    if (literal.startsWith(QLatin1Char('[')) && literal.endsWith(QLatin1Char(']')))
        literal = literal.mid(1, literal.size() - 2);
    const QHostAddress address(literal);
    // Anything that is not an address literal is a name to resolve, and is taken as needing
    // internet.
    if (address.isNull())
        return true;
    if (address.isLoopback() || address.isLinkLocal())
        return false;
    // The private ranges of IPv4 and the unique local addresses of IPv6.
    for (const char *range : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "fc00::/7"})
        if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(range))))
            return false;
    return true;
}

Refusal CheckMailConnection(const QString &host, bool internetConnected)
{
    // Refused only when the connection is down and the host lies outside the local ranges.
    if (internetConnected || !MailHostNeedsInternet(host))
        return {};
    return Refusal::refused("TfmExportMail", "strstrNotConnected");
}

QString MailStatusText(tdv::mail::SendStage stage, const QString &host)
{
    using tdv::mail::SendStage;
    switch (stage) {
    case SendStage::Resolving:
        // Each text names the host after the translated phrase; ComposerStatusText gives the same
        // stages without it.
        return msg("strstrSearchServer", "Recherche du serveur....") + QLatin1Char(' ') + host +
               QStringLiteral("......");
    case SendStage::Connecting:
        return msg("strstrAskConnexion", "Demande de connexion à") + QLatin1Char(' ') + host +
               QStringLiteral("  ") + msg("strstrWaitingResponse", "attente de la réponse...");
    case SendStage::Connected:
        return msg("strstrConnexionAccepted", "Connexion acceptée avec") + QLatin1Char(' ') + host +
               QStringLiteral("....");
    case SendStage::Disconnecting:
        return msg("strstrDisconnect", "Déconnexion....") + QLatin1Char(' ') + host;
    }
    return {};
}

QString LoadMailMessageFile(const QString &path)
{
    using tdv::mail::MailError;
    // 1024 × 1024 = 1,048,576 bytes; a larger file is refused before anything is read.
    constexpr qint64 kLimit = 1024 * 1024;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw MailError(MailError::Kind::InvalidMessage,
                        msg("strstrMessageFileUnreadable", "Le fichier %1 ne peut pas être lu.")
                            .arg(QDir::toNativeSeparators(path)));
    if (f.size() > kLimit)
        throw MailError(MailError::Kind::InvalidMessage,
                        msg("strstrMessageFileTooLarge", "Le fichier %1 est trop volumineux pour un message.")
                            .arg(QDir::toNativeSeparators(path)));
    const QByteArray bytes = f.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // A single invalid UTF-8 sequence makes the whole file read again as Latin-1, so a file
    // written in Latin-1 keeps its accented letters.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // Windows line ends become "\n"; a lone "\r" is kept.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

QStringList ReadMailHistory(const QString &fileName)
{
    QFile f(AppDir + fileName);
    QStringList lines;
    // A missing or unreadable history reads as an empty list, and empty lines are skipped.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

void RememberInMailHistory(const QString &fileName, const QString &value, const QStringList &current)
{
    const QString path = AppDir + fileName;
    const bool existed = QFile::exists(path);
    // An existing file wins over `current`, which only seeds a history that has no file yet.
    QStringList lines = existed ? ReadMailHistory(fileName) : current;
    // Matching is exact and case-sensitive: with "Offre" kept, "offre" is added as another line.
    if (existed && lines.contains(value))
        return;
    if (!lines.contains(value))
        lines << value;
    // Sorted without regard to case and written through QSaveFile, so the old file stays whole
    // unless commit succeeds; a file that cannot be opened is left as it is, without error.
    lines.sort(Qt::CaseInsensitive);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream s(&out);
    for (const QString &line : lines)
        s << line << '\n';
    s.flush();
    out.commit();
}

QString MailAttachmentExtension(int formatIndex)
{
    // The spreadsheet export writes Office Open XML, so its name says so;
    // the prepared pages carry the suffix the preview loads them by.
    static const char *const ext[] = {".tdp", ".pdf", ".xlsx", ".rtf", ".html"};
    // Any index outside 0 to 4 falls back to index 1, ".pdf": index 7 gives ".pdf".
    return QString::fromLatin1(ext[formatIndex >= 0 && formatIndex < 5 ? formatIndex : 1]);
}

QString MailLogFileName(const QDate &day)
{
    // The numbers carry no leading zero, so day 5 of month 3 gives "mail_log53" followed by the
    // year.
    return QStringLiteral("mail_log%1%2%3.txt").arg(day.day()).arg(day.month()).arg(day.year());
}

tdv::mail::SmtpSettings MailSmtpSettings(const MailAccount &account, const QString &caFile)
{
    tdv::mail::SmtpSettings smtp;
    smtp.host = account.host;
    smtp.port = account.port;
    smtp.userName = account.userName;
    smtp.password = account.password;
    smtp.timeoutSeconds = account.timeoutSeconds;
    // Without TLS only to a relay on this machine, and only when the
    // administrator allowed it.
    smtp.allowPlainLocalRelay = MailPlainRelayAllowed();
    // An empty caFile is passed through as it is; it only adds an authority when the caller gives
    // one.
    smtp.caFile = caFile;
    return smtp;
}

Refusal SendMailExport(tdv::db::Database &common, const tdv::os::SecretStore &store, const MailExportJob &job)
{
    using tdv::mail::MailError;
    if (const Refusal refusal = CheckMailExportFields(job.fields); !refusal.ok())
        throw MailError(MailError::Kind::InvalidMessage, refusal.text());

    // Never in the program folder: a private folder of this user, removed
    // with its content whatever happens.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tradivo-mail-XXXXXX"));
    // A folder that cannot be made throws before the export, so nothing is written or sent.
    if (!folder.isValid())
        throw MailError(MailError::Kind::Other, QStringLiteral("No temporary folder for the attachment."));
    // Only the owner may list, read or write the folder holding the attachment.
    QFile::setPermissions(folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The name typed by the user, reduced by attachmentBaseName, takes the extension of the chosen
    // format.
    const QString fileName = tdv::mail::attachmentBaseName(job.fields.attachmentName.trimmed()) +
                             MailAttachmentExtension(job.formatIndex);
    // The callback writes the attachment into the folder and answers its path; no callback, or an
    // empty path, means the export was cancelled and nothing is sent.
    const QString written = job.exportAttachment ? job.exportAttachment(folder.path(), fileName) : QString();
    if (written.isEmpty())
        return Refusal::refused("TfmExportMail", "strmsgExportCancelled");

    tdv::mail::SmtpSettings smtp = MailSmtpSettings(job.account, job.caFile);
    if (job.logConnection)
        smtp.logFile = AppDir + MailLogFileName(QDate::currentDate());

    tdv::mail::MailMessage m;
    m.fromAddress = job.fields.sender.trimmed();
    m.fromName = job.senderName;
    m.to = tdv::mail::splitAddresses(job.fields.recipient);
    m.subject = job.fields.subject;
    m.body = job.body;
    m.attachments.push_back({written, QFileInfo(written).fileName()});
    // A failed sending throws here, so neither the account nor the history is saved.
    tdv::mail::sendMail(smtp, m, job.progress, job.status);

    // Sent: what follows does not undo the sending.
    // A setting that cannot be written is logged and said, never reported
    // as a failed sending (which would invite sending the message again).
    Refusal result;
    MailAccount account = job.account;
    // The account is saved with the trimmed sender actually used.
    account.senderAddress = m.fromAddress;
    try {
        SaveMailAccount(common, store, account);
    } catch (const std::exception &e) {
        WriteErrorLog(QString::fromUtf8(e.what()), QStringLiteral("TfmExportMail.cmdSendClick"));
        result =
            Refusal::refused("TfmExportMail", "strstrSettingsNotSaved",
                             QLatin1Char('\n') + msg("strmsgErrorsLog", "Consultez le journal des erreurs."));
    }
    // The history lists are a convenience; any failure writing them is ignored after a sending.
    try {
        // The whole recipient text is kept as one history line, several addresses included.
        RememberInMailHistory(QStringLiteral("Email.txt"), job.fields.recipient.trimmed());
        RememberInMailHistory(QStringLiteral("Subject.txt"), job.fields.subject);
    } catch (...) {
    }
    return result;
}

QString MailExportBody(const QString &message, const QString &signature, int language, const QString &site)
{
    QStringList lines{message};
    if (!signature.isEmpty())
        lines << signature;
    // The blank line stays even without a footer: "Bonjour" in language 3 gives "Bonjour\n".
    lines << QString();
    if (language == 1 || language == 2) {
        // A rule of 41 '#' frames the footer, which only languages 1 and 2 get.
        const QString rule(41, QLatin1Char('#'));
        lines << rule;
        if (language == 1)
            lines << QStringLiteral("Ce mail est généré par la messagerie de Tradivo !")
                  << QStringLiteral("Tradivo, gestion commerciale et gestion de stock")
                  << QStringLiteral("site internet : ") + site;
        else
            lines << QStringLiteral("This email was generated by Tradivo messenger!")
                  << QStringLiteral("Tradivo, sales and stock management")
                  << QStringLiteral("Web site : ") + site;
        lines << rule;
    }
    // The lines are joined with "\n"; the text ends with the last rule, or the blank line, and no
    // newline after it.
    return lines.join(QLatin1Char('\n'));
}

QString MailSenderName(tdv::db::Database &company)
{
    // Only the first row of Parametre counts; empty when the table has none.
    const auto rows = company.rows(QStringLiteral("SELECT Denomination FROM Parametre"));
    return rows.empty() ? QString() : rows.front().at(0).toString().trimmed();
}
