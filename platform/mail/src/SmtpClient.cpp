/*
 * Sends one message through libcurl's SMTP support. sendMail first validates the message and the
 * settings, then configures a single curl easy handle: a URL whose scheme picks implicit TLS, the
 * TLS requirement, credentials, envelope sender and recipients, a header list, and a MIME body
 * made of a quoted-printable text part plus base64 attachments. It then runs the transfer once.
 * Header text outside ASCII passes through headerText and mailbox, and each attachment gets a
 * hand-written Content-Disposition. ConnectionLog, ProgressState, the header and recipient lists
 * and the error buffer all live on sendMail's stack and are handed to curl by pointer, so they
 * stay alive until curl_easy_perform returns; errorFor turns the curl result into a MailError
 * kind.
 */
#include "platform/mail/SmtpClient.h"

#include "platform/i18n/Translator.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tdv::mail {

// The text is kept twice: as UTF-8 bytes for what(), and as the QString that message() returns
// unchanged.
MailError::MailError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString()), kind_(kind), message_(message)
{
}

namespace {

// The texts of the mail client in the interface language (section
// [SmtpClient] of the translation store), English when the store lacks one.
QString mailText(const char *key, const char *english)
{
    return tdv::i18n::message(QStringLiteral("SmtpClient"), QString::fromLatin1(key),
                              QString::fromUtf8(english));
}

// A lone CR or a lone LF is enough to refuse the value, not only the CR LF pair.
bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Anything above 0x7e, DEL included, counts as non-ASCII and triggers encoding; control characters
// below 0x20 pass as ASCII here.
bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x7e)
            return false;
    return true;
}

// RFC 2047 encoded words for a header text that is not plain ASCII: each
// word carries at most 45 bytes of whole characters, so no word passes the
// 75-character limit; readers join adjacent words without the space.
QByteArray headerText(const QString &text)
{
    // Plain text goes out as it is; toLatin1 loses nothing because every character is at most
    // 0x7e.
    if (isAscii(text))
        return text.toLatin1();
    QByteArray out;
    QByteArray chunk;
    // Closes the current word; consecutive words are separated by one space, which readers drop
    // between encoded words.
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += ' ';
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        // 45 bytes encode to 60 base64 characters, plus 10 for the prefix and 2 for the suffix:
        // 72, under 75. With "é" (2 bytes), 22 fit in 44 bytes; the 23rd would make 46, so the
        // word is closed first and no character is ever split.
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
        // Skips the low surrogate already taken; a high surrogate at the very end has no pair and
        // is encoded alone.
        i += n - 1;
    }
    flush();
    return out;
}

// A display name in a From header: quoted when plain ASCII, encoded otherwise.
QByteArray mailbox(const QString &name, const QString &address)
{
    // A blank or all-space name gives the bare address with no angle brackets.
    if (name.trimmed().isEmpty())
        return address.toLatin1();
    QByteArray shown;
    if (isAscii(name)) {
        // Backslashes are doubled before quotes are escaped, otherwise the backslash added in
        // front of a quote would be doubled too: a"b becomes "a\"b".
        QString quoted = name;
        quoted.replace(QLatin1String("\\"), QLatin1String("\\\\"))
            .replace(QLatin1String("\""), QLatin1String("\\\""));
        shown = '"' + quoted.toLatin1() + '"';
    } else {
        shown = headerText(name);
    }
    return shown + " <" + address.toLatin1() + '>';
}

QByteArray percentEncoded(const QString &text)
{
    // Used for the RFC 2231 filename* parameter: the UTF-8 bytes of "é" become %C3%A9, while
    // letters, digits and -._~ stay as they are.
    return text.toUtf8().toPercentEncoding();
}

void curlGlobalInit()
{
    // curl_global_init is not thread-safe, so call_once runs it a single time per process even
    // when sendMail is called from several threads at once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These deleters let unique_ptr free the curl objects on every way out of sendMail, the throws
// included.
struct CurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
};
struct MimeDeleter {
    void operator()(curl_mime *m) const { curl_mime_free(m); }
};
struct SlistDeleter {
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

void append(SlistPtr &list, const QByteArray &line)
{
    // On failure curl returns null and leaves the old list intact, so the throw still lets the
    // unique_ptr free it.
    curl_slist *next = curl_slist_append(list.get(), line.constData());
    if (!next)
        throw MailError(MailError::Kind::Other,
                        mailText("strmsgOutOfMemory", "Out of memory while building the message."));
    // For a non-empty list curl returns the same head pointer; releasing first stops reset from
    // freeing the list it is handed.
    list.release();
    list.reset(next);
}

// The connection log: what the client and server say, without the message
// content, without TLS records and without the credentials.
struct ConnectionLog {
    // Opened only by sendMail when a log file is set and opens; while closed, write does nothing,
    // so the calls after the transfer cost nothing without a log.
    QFile file;
    // Set when the client sends AUTH and cleared by a 235, 4xx or 5xx reply; the client lines sent
    // in between carry credentials and are masked.
    bool inAuthentication = false;

    void write(const QByteArray &prefix, const QByteArray &line)
    {
        if (!file.isOpen())
            return;
        file.write(QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss ")).toLatin1() + prefix +
                   line + '\n');
    }
};

// curl may pass several lines in one chunk, so each non-empty trimmed line is logged separately
// with a prefix for its direction.
int debugCallback(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto *log = static_cast<ConnectionLog *>(user);
    const QByteArray chunk(data, qsizetype(size));
    const auto lines = chunk.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        switch (type) {
        case CURLINFO_TEXT:
            log->write("* ", line);
            break;
        case CURLINFO_HEADER_IN:
            // 334 challenges keep the flag set, so the client's next answer stays hidden; success
            // or any error reply ends the exchange.
            if (line.startsWith("235") || line.startsWith('5') || line.startsWith('4'))
                log->inAuthentication = false;
            log->write("< ", line);
            break;
        case CURLINFO_HEADER_OUT:
            if (line.toUpper().startsWith("AUTH")) {
                log->inAuthentication = true;
                // "AUTH PLAIN <credentials>" is logged as "AUTH PLAIN ********"; "AUTH LOGIN" has
                // no second space and carries nothing secret, so it is logged whole.
                const qsizetype firstSpace = line.indexOf(' ');
                const qsizetype secondSpace = firstSpace < 0 ? -1 : line.indexOf(' ', firstSpace + 1);
                log->write("> ", secondSpace < 0 ? line : line.left(secondSpace) + " ********");
            } else if (log->inAuthentication) {
                log->write("> ", "********");
            } else {
                log->write("> ", line);
            }
            break;
        default: // message data and TLS records stay out of the log
            break;
        }
    }
    return 0;
}

// Shared by the progress and socket callbacks and by sendMail; the two flags make Connecting and
// Connected reported once each.
struct ProgressState {
    const SendProgress *progress = nullptr;
    const SendStatus *status = nullptr;
    CURL *handle = nullptr;
    bool connecting = false;
    bool connected = false;

    // Does nothing when sendMail was given no status function or an empty one.
    void stage(SendStage s) const
    {
        if (status && *status)
            (*status)(s);
    }
};

// The two unused arguments are the download totals; only the upload figures describe the message
// being sent.
int progressCallback(void *user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *state = static_cast<ProgressState *>(user);
    // Polled on each progress call until curl reports a nonzero connect time, which means the
    // connection exists.
    if (!state->connected) {
        curl_off_t connectTime = 0;
        if (curl_easy_getinfo(state->handle, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK &&
            connectTime > 0) {
            state->connected = true;
            state->stage(SendStage::Connected);
        }
    }
    if (state->progress && *state->progress)
        (*state->progress)(qint64(ulnow), qint64(ultotal));
    // Returning nonzero would abort the transfer.
    return 0;
}

// Called once the server's name is resolved, before connecting.
int socketCallback(void *user, curl_socket_t, curlsocktype purpose)
{
    auto *state = static_cast<ProgressState *>(user);
    // Only the main connection socket counts; the flag keeps a second socket, such as a retry to
    // another address, from reporting Connecting again.
    if (purpose == CURLSOCKTYPE_IPCXN && !state->connecting) {
        state->connecting = true;
        state->stage(SendStage::Connecting);
    }
    return CURL_SOCKOPT_OK;
}

// detail is curl's error buffer; when curl wrote nothing there its first byte is still zero and
// curl's generic text for the code is used instead.
MailError errorFor(CURLcode code, const char *detail, const SmtpSettings &settings)
{
    const QString why = QString::fromUtf8(detail[0] ? detail : curl_easy_strerror(code));
    using K = MailError::Kind;
    switch (code) {
    // curl returns this code when TLS is required (CURLUSESSL_ALL) and the server offers no
    // STARTTLS.
    case CURLE_USE_SSL_FAILED:
        return MailError(K::TlsRequired,
                         mailText("strmsgNoStartTls",
                                  "The mail server %1 does not offer an encrypted connection (STARTTLS); "
                                  "nothing was sent. Use port 465 or a server with TLS.")
                             .arg(settings.host));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return MailError(K::Certificate, mailText("strmsgCertificateRefused",
                                                  "The certificate of the mail server %1 was refused: %2")
                                             .arg(settings.host, why));
    case CURLE_LOGIN_DENIED:
        return MailError(
            K::Authentication,
            mailText("strmsgLoginRefused", "The mail server %1 refused the user name or the password.")
                .arg(settings.host));
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    // A failed TLS handshake counts as a connection failure; only the verification codes above
    // give Certificate.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return MailError(K::Connection,
                         mailText("strmsgNoConnection", "No connection to the mail server %1:%2: %3")
                             .arg(settings.host)
                             .arg(settings.port)
                             .arg(why));
    case CURLE_SEND_FAIL_REWIND:
    case CURLE_READ_ERROR:
        return MailError(K::Other,
                         mailText("strmsgMessageUnreadable", "The message could not be read: %1").arg(why));
    // Any code not listed here is reported as the server refusing the message.
    default:
        return MailError(K::Refused,
                         mailText("strmsgMessageRefused", "The mail server %1 refused the message: %2")
                             .arg(settings.host, why));
    }
}

} // namespace

bool isLoopbackHost(const QString &host)
{
    QString name = host.trimmed();
    // Brackets are stripped, so "[::1]" is checked as "::1".
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

bool isSingleAddress(const QString &address)
{
    // Local part: dot-separated runs of allowed characters, so a leading, trailing or doubled dot
    // fails. Domain: at least two labels of letters, digits and inner hyphens. Any non-ASCII
    // character fails, which keeps the later toLatin1 conversions lossless.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+$)"));
    return address.size() <= 254 && pattern.match(address).hasMatch();
}

QStringList splitAddresses(const QString &text)
{
    QStringList result;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString &item : text.split(separators)) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            result << trimmed;
    }
    return result;
}

QString attachmentBaseName(const QString &name)
{
    QString base = name;
    // Whichever separator comes last wins, and -1 means neither is present: "C:\tmp/x\F.pdf" gives
    // "F.pdf".
    const qsizetype cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString clean;
    // Drops characters below 0x20, DEL and double quotes, because the name ends up inside a quoted
    // filename parameter.
    for (const QChar c : base)
        if (c.unicode() >= 0x20 && c != QLatin1Char('"') && c.unicode() != 0x7f)
            clean += c;
    clean = clean.trimmed();
    // A name ending in a separator such as "dir/", or one that is only "." or "..", gives
    // "attachment".
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        return QStringLiteral("attachment");
    return clean;
}

// Line breaks are checked in every field before any address, so a broken address is reported as a
// line break. The first failure is thrown; the sender name and the subject get only the line-break
// check, To must be non-empty while Cc may be empty, and attachments only need to be readable
// regular files.
void checkMessage(const MailMessage &m)
{
    using K = MailError::Kind;
    // Throws the line-break refusal, naming the field in the interface language.
    const auto refuseBreak = [](const QString &value, const QString &what) {
        if (hasLineBreak(value))
            throw MailError(K::InvalidMessage,
                            mailText("strmsgLineBreak", "The %1 must not contain a line break.").arg(what));
    };
    refuseBreak(m.fromAddress, mailText("strstrSenderAddress", "sender address"));
    refuseBreak(m.fromName, mailText("strstrSenderName", "sender name"));
    refuseBreak(m.replyTo, mailText("strstrReplyAddress", "reply address"));
    refuseBreak(m.subject, mailText("strstrSubject", "subject"));
    for (const QString &to : m.to + m.cc)
        refuseBreak(to, mailText("strstrRecipientAddress", "recipient address"));

    if (!isSingleAddress(m.fromAddress))
        throw MailError(K::InvalidMessage,
                        mailText("strmsgBadSender", "The sender address \"%1\" is not one valid address.")
                            .arg(m.fromAddress));
    if (!m.replyTo.isEmpty() && !isSingleAddress(m.replyTo))
        throw MailError(K::InvalidMessage,
                        mailText("strmsgBadReplyTo", "The reply address \"%1\" is not one valid address.")
                            .arg(m.replyTo));
    if (m.to.isEmpty())
        throw MailError(K::InvalidMessage, mailText("strmsgNoRecipient", "The message has no recipient."));
    for (const QString &to : m.to + m.cc)
        if (!isSingleAddress(to))
            throw MailError(
                K::InvalidMessage,
                mailText("strmsgBadRecipient", "The recipient address \"%1\" is not one valid address.")
                    .arg(to));
    for (const Attachment &a : m.attachments) {
        QFileInfo info(a.filePath);
        if (!info.isFile() || !info.isReadable())
            throw MailError(K::InvalidMessage, mailText("strmsgAttachmentUnreadable",
                                                        "The file to attach \"%1\" cannot be read.")
                                                   .arg(a.filePath));
    }
}

void sendMail(const SmtpSettings &settings, const MailMessage &message, const SendProgress &progress,
              const SendStatus &status)
{
    using K = MailError::Kind;
    // Checks the message, then the host, port and user name; a refusal here comes before curl is
    // set up or any connection is tried.
    checkMessage(message);
    // The host goes into the URL, so a slash or space could change what curl parses; an empty or
    // all-space host is refused as well.
    if (settings.host.trimmed().isEmpty() || hasLineBreak(settings.host) ||
        settings.host.contains(QLatin1Char('/')) || settings.host.contains(QLatin1Char(' ')))
        throw MailError(
            K::InvalidMessage,
            mailText("strmsgBadHost", "The mail server name \"%1\" is not valid.").arg(settings.host));
    if (settings.port < 1 || settings.port > 65535)
        throw MailError(
            K::InvalidMessage,
            mailText("strmsgBadPort", "The mail server port %1 is not valid.").arg(settings.port));
    if (hasLineBreak(settings.userName))
        throw MailError(K::InvalidMessage,
                        mailText("strmsgUserNameBreak", "The user name must not contain a line break."));

    curlGlobalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw MailError(K::Other, mailText("strmsgClientStart", "The mail client could not start."));
    CURL *c = curl.get();

    const bool implicitTls = settings.security == SmtpSettings::Security::ImplicitTls ||
                             (settings.security == SmtpSettings::Security::ByPort && settings.port == 465);
    const QByteArray host = settings.host.contains(QLatin1Char(':')) ? '[' + settings.host.toUtf8() + ']'
                                                                     : settings.host.toUtf8();
    const QByteArray url =
        (implicitTls ? "smtps://" : "smtp://") + host + ':' + QByteArray::number(settings.port);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Limits the handle to these two schemes.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Only a relay on this very machine may go without TLS: anything that
    // leaves it could be read on the way.
    const bool plainAllowed = settings.allowPlainLocalRelay && isLoopbackHost(settings.host);
    // With CURLUSESSL_ALL curl fails with CURLE_USE_SSL_FAILED when STARTTLS is missing; TRY
    // upgrades when it is offered. allowPlainLocalRelay with "localhost" gives TRY, while the same
    // setting with any non-loopback host gives ALL.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     long(implicitTls || !plainAllowed ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // TLS 1.2 is the lowest version accepted.
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    const QByteArray caFile = settings.caFile.toLocal8Bit();
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    // Keeps curl from using signals for its timeouts, which matters when sendMail runs outside the
    // main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // 30 gives a 30000 ms connect limit and 30 s per server reply; below 1 neither option is set.
    if (settings.timeoutSeconds >= 1) {
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(settings.timeoutSeconds) * 1000L);
        curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(settings.timeoutSeconds));
    }

    const QByteArray user = settings.userName.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    // Without a user name no credentials are set, so no AUTH is attempted.
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }

    // The envelope sender; toLatin1 is lossless since isSingleAddress admitted only ASCII.
    const QByteArray from = '<' + message.fromAddress.toLatin1() + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    SlistPtr recipients;
    // Copies go into the envelope too: RCPT decides who receives the message, while the To and Cc
    // headers only show it.
    for (const QString &to : message.to + message.cc)
        append(recipients, '<' + to.toLatin1() + '>');
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());

    // Headers of the message.
    SlistPtr headers;
    // The part after the first '@', used as the right-hand side of the Message-ID.
    const QByteArray domain = message.fromAddress.section(QLatin1Char('@'), 1).toLatin1();
    append(headers, "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    append(headers, "From: " + mailbox(message.fromName, message.fromAddress));
    append(headers,
           "Reply-To: " + (message.replyTo.isEmpty() ? message.fromAddress : message.replyTo).toLatin1());
    QByteArray toLine = "To: ";
    for (qsizetype i = 0; i < message.to.size(); ++i)
        toLine += (i ? ", " : "") + message.to.at(i).toLatin1();
    append(headers, toLine);
    // The Cc header is left out when there are no copies.
    if (!message.cc.isEmpty()) {
        QByteArray ccLine = "Cc: ";
        for (qsizetype i = 0; i < message.cc.size(); ++i)
            ccLine += (i ? ", " : "") + message.cc.at(i).toLatin1();
        append(headers, ccLine);
    }
    append(headers, "Subject: " + headerText(message.subject));
    append(headers,
           "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domain + '>');
    append(headers, "X-Priority: 3");
    // curl writes this list as the message's headers, ahead of the MIME headers.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    curl_mimepart *text = curl_mime_addpart(mime.get());
    QString body = message.body;
    // Every line end becomes LF first, then CR LF, so "a\r\nb\rc\nd" ends up with one CR LF
    // between each pair and no doubled CR.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const QByteArray bodyBytes = body.toUtf8();
    curl_mime_data(text, bodyBytes.constData(), size_t(bodyBytes.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    // Quoted-printable keeps the UTF-8 text 7-bit with bounded line lengths.
    curl_mime_encoder(text, "quoted-printable");

    // The part header lists are passed to curl without ownership, so they are kept here until the
    // mime has been sent.
    std::vector<SlistPtr> partHeaders;
    for (const Attachment &a : message.attachments) {
        curl_mimepart *part = curl_mime_addpart(mime.get());
        const QByteArray path = a.filePath.toLocal8Bit();
        // A failure here is reported the same way as the attachment check in checkMessage.
        if (curl_mime_filedata(part, path.constData()) != CURLE_OK)
            throw MailError(K::InvalidMessage, mailText("strmsgAttachmentUnreadable",
                                                        "The file to attach \"%1\" cannot be read.")
                                                   .arg(a.filePath));
        const QString name =
            attachmentBaseName(a.displayName.isEmpty() ? QFileInfo(a.filePath).fileName() : a.displayName);
        // The disposition is written here so that a name outside ASCII is
        // encoded the ways mail readers understand (RFC 2231, and RFC 2047
        // for older readers); curl then leaves its own out.
        SlistPtr h;
        // The quoted filename gets the plain name or RFC 2047 words; a non-ASCII name also gets
        // filename*: "Facturé.pdf" adds filename*=UTF-8''Factur%C3%A9.pdf.
        QByteArray plainName = isAscii(name) ? name.toLatin1() : headerText(name);
        append(h, "Content-Disposition: attachment; filename=\"" + plainName + "\"" +
                      (isAscii(name) ? QByteArray() : "; filename*=UTF-8''" + percentEncoded(name)));
        curl_mime_headers(part, h.get(), 0);
        partHeaders.push_back(std::move(h));
        curl_mime_filename(part, nullptr);
        curl_mime_type(part, "application/octet-stream");
        // Base64, because attachments can hold any bytes.
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    ConnectionLog log;
    if (!settings.logFile.isEmpty()) {
        log.file.setFileName(settings.logFile);
        // A log that will not open only disables logging; the send still goes ahead.
        if (log.file.open(QIODevice::Append | QIODevice::Text)) {
            log.write("* ", "---- " + url);
            curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, debugCallback);
            curl_easy_setopt(c, CURLOPT_DEBUGDATA, &log);
            // The debug callback is only called in verbose mode.
            curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
        }
    }
    ProgressState state{&progress, &status, c};
    // The progress callback is also installed when only status is wanted, because Connected is
    // detected there.
    if (progress || status) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progressCallback);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &state);
        // curl calls the progress function only when NOPROGRESS is 0.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    if (status) {
        curl_easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, socketCallback);
        curl_easy_setopt(c, CURLOPT_SOCKOPTDATA, &state);
    }

    // Zeroed, so errorFor can tell whether curl wrote a text.
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
    // curl gives no callback before name resolution, so Resolving is reported just before the
    // transfer starts.
    state.stage(SendStage::Resolving);
    const CURLcode result = curl_easy_perform(c);
    // When no progress call saw the connection (no callback, or a transfer too quick), one more
    // check is made after the transfer.
    if (!state.connected) {
        curl_off_t connectTime = 0;
        // A message that left went through a connection, however fast.
        state.connected =
            result == CURLE_OK ||
            (curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK && connectTime > 0);
        if (state.connected)
            state.stage(SendStage::Connected);
    }
    // Disconnecting is reported only when a connection was made; after a failed lookup the last
    // stage reported is Resolving or Connecting.
    if (state.connected)
        state.stage(SendStage::Disconnecting);
    if (result != CURLE_OK) {
        // The failure is logged with its translated text only, then thrown.
        MailError error = errorFor(result, detail, settings);
        log.write("* ", "failed: " + error.message().toUtf8());
        throw error;
    }
    // Written only after curl_easy_perform returned CURLE_OK.
    log.write("* ", "sent");
}

} // namespace tdv::mail
