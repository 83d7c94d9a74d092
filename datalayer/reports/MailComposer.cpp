/*
 * Checks a message written in the composer, gives the wait window its text for each sending stage,
 * sends the message and keeps the mail settings row of config_db in the common database.
 * SendComposedMail runs CheckComposedMail first and throws on the first refusal. It then builds
 * the SMTP settings and the footed body with the helpers of MailExport and sends. Only after a
 * sending does it write the account and POP fields back through SaveMailSettings, which hands the
 * password to the secret store by way of SaveMailAccount.
 */
#include "datalayer/reports/MailComposer.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/i18n/Translator.h"

namespace {

const QString kSection = QStringLiteral("TfmMessagerie");

// Looks the key up in the TfmMessagerie section; the French text is the answer when the interface
// language has no entry for it.
QString msg(const char *key, const char *french)
{
    return tdv::i18n::message(kSection, QString::fromLatin1(key), QString::fromUtf8(french));
}

// A carriage return alone is refused as well as a line feed, so both must be tested.
bool hasBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Every address of the text is one plain address, and there is no line
// break anywhere in it.
bool addressesValid(const QString &text)
{
    // Tested on the whole text before splitting, so a break is refused wherever it sits, between
    // two addresses included.
    if (hasBreak(text))
        return false;
    // A text that splits into no address passes, which lets an empty copy field through; an empty
    // recipient field is caught earlier as missing.
    for (const QString &a : tdv::mail::splitAddresses(text))
        if (!IsValidEmail(a) || !tdv::mail::isSingleAddress(a))
            return false;
    return true;
}

} // namespace

std::optional<ComposerRefusal> CheckComposedMail(const ComposedMail &m)
{
    using F = ComposerRefusal::Field;
    // The key stays untranslated for the caller; the text is translated, and the field tells the
    // window where to put the focus.
    const auto refuse = [](const char *key, const char *french, F field) {
        return ComposerRefusal{QString::fromLatin1(key), msg(key, french), field};
    };
    // The missing checks run before the validity checks, so an empty sender gets the missing
    // message rather than the invalid one.
    if (m.from.trimmed().isEmpty())
        return refuse("strmsgMissingEmailFrom", "E-mail de l'expéditeur manquant !", F::From);
    if (tdv::mail::splitAddresses(m.to).isEmpty())
        return refuse("strmsgMissingEmailTo", "E-mail du destinataire manquant !", F::To);
    if (hasBreak(m.from) || !IsValidEmail(m.from.trimmed()) || !tdv::mail::isSingleAddress(m.from.trimmed()))
        return refuse("strmsgEmailFromNotValid", "E-mail expéditeur non valide !", F::From);
    if (!addressesValid(m.to))
        return refuse("strmsgEmailToNotValid", "E-mail destinataire non valide !", F::To);
    if (!addressesValid(m.cc))
        return refuse("strmsgEmailCcNotValid", "E-mail en copie non valide !", F::Cc);
    // A subject of spaces only counts as missing.
    if (m.subject.trimmed().isEmpty())
        return refuse("strmsgZoneSujet", "Le sujet du message est obligatoire", F::Subject);
    if (hasBreak(m.subject))
        return refuse("strmsgSubjectOneLine", "Le sujet du message doit tenir sur une ligne", F::Subject);
    return std::nullopt;
}

QString ComposerStatusText(tdv::mail::SendStage stage)
{
    using tdv::mail::SendStage;
    switch (stage) {
    case SendStage::Resolving:
        return msg("strstrSearchServer", "Recherche du serveur, patientez....");
    case SendStage::Connecting:
        return msg("strstrServerFound", "Serveur trouvé ....");
    case SendStage::Connected:
        return msg("strstrConnexionEstablished", "Connexion avec le serveur établie.");
    case SendStage::Disconnecting:
        return msg("strstrDisconnect", "Déconnexion....");
    }
    return {};
}

// A refused message throws before any connection, so nothing is sent and no setting is saved.
ComposerResult SendComposedMail(tdv::db::Database &common, const tdv::os::SecretStore &store,
                                const ComposerJob &job)
{
    using tdv::mail::MailError;
    if (const auto refusal = CheckComposedMail(job.mail))
        throw MailError(MailError::Kind::InvalidMessage, refusal->text);

    const tdv::mail::SmtpSettings smtp = MailSmtpSettings(job.account, job.caFile);

    tdv::mail::MailMessage m;
    m.fromAddress = job.mail.from.trimmed();
    m.fromName = job.senderName;
    m.to = tdv::mail::splitAddresses(job.mail.to);
    m.cc = tdv::mail::splitAddresses(job.mail.cc);
    m.subject = job.mail.subject;
    // No signature is passed, so the body is the user's text, a blank line and the footer of
    // job.language.
    m.body = MailExportBody(job.mail.text, {}, job.language, job.site);
    // The caller's file is sent as it is (streamed from where it lies): no
    // copy of the message is written anywhere.
    if (!job.mail.attachmentPath.isEmpty())
        m.attachments.push_back({job.mail.attachmentPath, QFileInfo(job.mail.attachmentPath).fileName()});
    // When the sending throws, nothing below runs, so the settings are saved only after a message
    // has gone.
    tdv::mail::sendMail(smtp, m, job.progress, job.status);

    // Sent: a setting that cannot be written is logged, never reported as a
    // failed sending.
    MailSettings settings;
    settings.account = job.account;
    // The account is saved with the sender address actually used, trimmed as sent.
    settings.account.senderAddress = m.fromAddress;
    settings.popHost = job.popHost;
    settings.popPort = job.popPort;
    try {
        // Delete_Mail is read back from config_db so the saved row keeps its current value; with
        // no row it is saved as false.
        const auto kept = common.rows(QStringLiteral("SELECT Delete_Mail FROM config_db"));
        settings.deleteMail = !kept.empty() && kept.front().value(0).toBool();
        SaveMailSettings(common, store, settings);
    } catch (const std::exception &e) {
        WriteErrorLog(QString::fromUtf8(e.what()), QStringLiteral("TfmMessagerie.cmdSendClick"));
        return ComposerResult::SentSettingsNotSaved;
    }
    return ComposerResult::Sent;
}

QString CompanyMailAddress(tdv::db::Database &company)
{
    // Only the first row of Parametre counts; the address is trimmed, then cut to 40 characters.
    const auto rows = company.rows(QStringLiteral("SELECT Email FROM Parametre"));
    return rows.empty() ? QString() : rows.front().value(0).toString().trimmed().left(40);
}

std::vector<AddressBookEntry> MailAddressBook(tdv::db::Database &company, bool suppliers,
                                              const QString &namePrefix)
{
    // The client query selects two empty literals so both queries give five columns, read by
    // position below.
    QString sql = suppliers ? QStringLiteral("SELECT Code_four, nom, E_MAIL, adresse, ville FROM Four")
                            : QStringLiteral("SELECT Code_client, nom, E_MAIL, '', '' FROM Client");
    QVariantList params;
    if (!namePrefix.isEmpty()) {
        // The prefix is bound as a parameter and compared with SUBSTR, not LIKE, so '%' and '_'
        // match only themselves: prefix "gro" compares UPPER(SUBSTR(nom, 1, 3)) with "GRO" and
        // finds "Grossiste".
        sql += QStringLiteral(" WHERE UPPER(SUBSTR(nom, 1, %1)) = UPPER(?)").arg(namePrefix.size());
        params << namePrefix;
    }
    sql += QStringLiteral(" ORDER BY UPPER(nom)");
    std::vector<AddressBookEntry> list;
    for (const QVariantList &r : company.rows(sql, params))
        list.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString().trimmed(),
                        r.value(3).toString(), r.value(4).toString()});
    return list;
}

// ---- mail settings ------------------------------------------------------------------------------

MailSettings LoadMailSettings(tdv::db::Database &common, const tdv::os::SecretStore &store)
{
    MailSettings s;
    // LoadMailAccount may move a password still kept in config_db into the store before answering.
    s.account = LoadMailAccount(common, store);
    const auto rows =
        common.rows(QStringLiteral("SELECT Adress_Hote_Pop, Port_Pop, Delete_Mail FROM config_db"));
    // With no row the defaults stand: POP port 110, deleteMail false.
    if (!rows.empty()) {
        const QVariantList &r = rows.front();
        s.popHost = r.value(0).toString().trimmed();
        // A NULL port reads as 0, not as the default 110.
        s.popPort = r.value(1).isNull() ? 0 : r.value(1).toInt();
        s.deleteMail = r.value(2).toBool();
    }
    return s;
}

std::optional<QString> CheckMailSettingsNumbers(const QString &smtpPort, const QString &popPort,
                                                const QString &timeout)
{
    // The first text that fails returns the same message whatever field it is: "25 " passes once
    // trimmed, "2.5" fails toInt, and "-5" parses but is refused by the sign test.
    for (const QString &typed : {smtpPort, popPort, timeout}) {
        const QString t = typed.trimmed();
        bool ok = t.isEmpty();
        if (!ok)
            t.toInt(&ok);
        if (!ok || t.startsWith(QLatin1Char('-')))
            return msg("strmsgNumeric", "Les n° de port et délai d'attente doivent être numériques");
    }
    return std::nullopt;
}

void SaveMailSettings(tdv::db::Database &common, const tdv::os::SecretStore &store, const MailSettings &s)
{
    // The lock is taken before the transaction and held until both are left at the end of the
    // function.
    tdv::db::TableLocks lock(common, {QStringLiteral("config_db")});
    tdv::db::Transaction work(common);
    // The UPDATE statements below have no WHERE clause and change whatever row exists, so an empty
    // table first gets one row to change.
    if (common.scalar(QStringLiteral("SELECT COUNT(*) FROM config_db")).toInt() == 0)
        common.exec(QStringLiteral("INSERT INTO config_db (Type_authentif) VALUES (?)"),
                    {QStringLiteral("AtLogin")});
    SaveMailAccount(common, store, s.account);
    // The POP host is cut to 255 characters; the account fields are cut to their own widths by
    // SaveMailAccount.
    common.exec(QStringLiteral("UPDATE config_db SET Adress_Hote_Pop = ?, Port_Pop = ?, Delete_Mail = ?"),
                {s.popHost.left(255), s.popPort, s.deleteMail});
    work.commit();
}
