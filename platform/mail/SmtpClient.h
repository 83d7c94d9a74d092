#pragma once
// Sending one e-mail through an SMTP server with libcurl.
//
// The connection is always encrypted: port 465 speaks TLS from the first byte,
// every other port must upgrade with STARTTLS before anything else is said.
// The server's certificate and host name are always checked. A server that
// offers no STARTTLS is refused, so a password never crosses the network in
// the clear, unless the administrator explicitly allows a local relay without
// TLS (SmtpSettings::allowPlainLocalRelay, off by default).
//
// Every refusal's text is in the interface language (section [SmtpClient]
// of the translation store), English when the store has none.
//
// Header values are checked before anything is sent: a CR or LF in an
// address, the subject or the sender name is refused (it would let the text
// add headers of its own), each address must be one plain address
// (local@domain), and attachment names are reduced to a base name.
//
//   tdv::mail::SmtpSettings smtp;
//   smtp.host = "smtp.example.com"; smtp.port = 587;
//   smtp.userName = "me"; smtp.password = secret;
//   tdv::mail::MailMessage m;
//   m.fromAddress = "me@example.com"; m.fromName = "Société";
//   m.to = {"you@example.com"}; m.subject = "Facture"; m.body = "…";
//   m.attachments.push_back({"/tmp/x/Facture.pdf", "Facture.pdf"});
//   tdv::mail::sendMail(smtp, m);           // throws MailError

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace tdv::mail {

class MailError : public std::runtime_error {
public:
    enum class Kind {
        InvalidMessage, // refused before connecting (header injection, bad address, missing file)
        Connection,     // host not found, refused, timed out
        TlsRequired,    // the server offers no TLS and plain sending is not allowed
        Certificate,    // the server's certificate or host name did not verify
        Authentication, // user name or password refused
        Refused,        // the server refused the sender, a recipient or the message
        Other
    };
    MailError(Kind kind, const QString &message);
    Kind kind() const { return kind_; }
    QString message() const { return message_; }

private:
    Kind kind_;
    QString message_;
};

struct SmtpSettings {
    QString host;
    int port = 587;
    QString userName; // empty: no authentication
    QString password;
    // How TLS starts: by the port (465 implicit, any other STARTTLS), or as
    // named, for a server that uses another port for implicit TLS.
    enum class Security { ByPort, StartTls, ImplicitTls };
    Security security = Security::ByPort;
    int timeoutSeconds = 0; // connection limit; below 1 the platform's default applies
    // Administrator setting for a relay on this machine that has no TLS:
    // when true and the host is a loopback one (isLoopbackHost), a server
    // without STARTTLS is used in the clear (TLS is still used whenever the
    // server offers it). Any other host needs TLS whatever this says. Has no
    // effect on implicit TLS.
    bool allowPlainLocalRelay = false;
    // An extra certificate authority file (PEM) trusted besides the system's
    // store, for a company relay with its own authority. Empty: system store.
    QString caFile;
    // The connection log (appended); empty: no log. User name and password
    // never appear in it, nor the message content.
    QString logFile;
};

struct Attachment {
    QString filePath;    // the file to send
    QString displayName; // the name the recipient sees; empty: the file's name
};

struct MailMessage {
    QString fromAddress;
    QString fromName;
    QString replyTo; // empty: the sender address
    QStringList to;
    QStringList cc; // copies: in the Cc header, and each receives the message
    QString subject;
    QString body; // plain text
    QList<Attachment> attachments;
};

// True for the names of this machine's loopback interface: "localhost" and
// the loopback addresses (127.0.0.0/8, ::1, bracketed or not). A name that
// only resolves to one is not: the decision never depends on a resolver.
bool isLoopbackHost(const QString &host);

// True when `address` is exactly one plain address: local@domain, the domain
// with at least one dot, no spaces, angle brackets, commas, quotes or
// control characters.
bool isSingleAddress(const QString &address);

// The addresses of a recipient text: separated by commas or semicolons,
// trimmed, empty items dropped. Each must then pass isSingleAddress.
QStringList splitAddresses(const QString &text);

// A plain base name for an attachment: the part after the last '/' or '\',
// control characters and quotes removed; "attachment" when nothing is left.
QString attachmentBaseName(const QString &name);

// Throws MailError(InvalidMessage) with a clear message when the message
// cannot be sent as it is (see the header comment).
void checkMessage(const MailMessage &message);

// Progress: bytes of the message sent so far and its total size (0 while not
// known yet).
using SendProgress = std::function<void(qint64 sent, qint64 total)>;

// The stages of a sending, each reported once, in this order: Resolving
// before the server's name is looked up, Connecting once it is found and the
// connection is being opened, Connected when the server has accepted it,
// Disconnecting when the exchange is over (also after a failure, when the
// connection was made).
enum class SendStage { Resolving, Connecting, Connected, Disconnecting };
using SendStatus = std::function<void(SendStage stage)>;

// Connects, authenticates, sends and disconnects. Throws MailError; a
// failure sends nothing that the server accepted as a message.
void sendMail(const SmtpSettings &settings, const MailMessage &message, const SendProgress &progress = {},
              const SendStatus &status = {});

} // namespace tdv::mail
