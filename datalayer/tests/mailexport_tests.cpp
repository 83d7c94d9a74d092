// Sending a report by e-mail at the data layer: the checks in the window's
// order, the account and its password in the secret store, the histories,
// a cancelled export, and a 3-page PDF reaching a real SMTP server intact.
#include "datalayer/reports/MailExport.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/TableAdmin.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportExport.h"
#include "testsupport/ProgramFolderFixture.h"
#include "testsupport/SmtpTestServer.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

using tdv::testsupport::SmtpTestServer;

namespace {

// Adds a secret store kept in a temporary directory, plus two helpers that read settings and list
// the program folder.
class MailExportTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The store is built after the base fixture. Because `keys` is declared before `store`,
        // the store is destroyed before its directory is removed.
        store = std::make_unique<tdv::os::SecretStore>(keys.path());
    }
    QVariant config(const char *field)
    {
        // Reads one column of `config_db` from the common database. The column name is formatted
        // into the text, and only the test's own constants are passed.
        return folder->common().scalar(QStringLiteral("SELECT %1 FROM config_db").arg(QLatin1String(field)));
    }
    QStringList programFiles()
    {
        // Files and folders directly in the program folder. It is compared before and after an
        // export to prove nothing was left behind.
        return QDir(AppDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir keys;
    std::unique_ptr<tdv::os::SecretStore> store;
};

TEST(MailExportChecks, RefusalsComeInTheWindowsOrder)
{
    struct Case {
        MailExportFields fields;
        // An empty key means the fields are accepted. The loop tests the first character to tell
        // the two cases apart.
        const char *key; // empty: accepted
    };
    const QString ok = QStringLiteral("a@b.com");
    // Each case repairs exactly what the previous one was refused for, which shows the order of
    // the checks. `bad`/empty is refused for the missing recipient, not for the sender's format,
    // so presence of both addresses is checked before either format. A recipient list of plain
    // addresses separated by commas is accepted, while a named form such as `Bob <…>` is refused.
    const std::vector<Case> cases{
        {{"", "", "", ""}, "strstrEnterMailFrom"},
        {{"bad", "", "", ""}, "strstrEnterMailTo"},
        {{"bad", "also bad", "", ""}, "strstrMailFromIncorrect"},
        {{ok, "x@nodot", "", ""}, "strstrMailToIncorrect"},
        {{ok, "c@d.com, Bob <e@f.com>", "", ""}, "strstrMailToIncorrect"},
        {{ok, "c@d.com", "", ""}, "strstrEnterSubject"},
        {{ok, "c@d.com", "Hi\r\nBcc: x@y.com", ""}, "strstrSubjectOneLine"},
        {{ok, "c@d.com", "Facture", " "}, "strstrPieceJointe"},
        {{ok, "c@d.com, e@f.org", "Facture", "FAC12"}, ""},
    };
    for (const Case &c : cases) {
        const auto refusal = CheckMailExportFields(c.fields);
        EXPECT_EQ(refusal.key, QLatin1String(c.key));
        // Every refusal must come with a displayable text, not just a key.
        if (*c.key)
            EXPECT_FALSE(refusal.text().isEmpty()) << c.key;
    }
    // Day and month are written without padding: 5 December 2024 gives `5`, `12`, `2024`, hence
    // `mail_log5122024.txt`.
    EXPECT_EQ(MailLogFileName(QDate(2024, 12, 5)), QStringLiteral("mail_log5122024.txt"));

    const QStringList french = MailExportBody("Bonjour", "--\nMoi", 1, "https://example.com").split('\n');
    ASSERT_EQ(french.size(), 9);
    EXPECT_EQ(french[4], QString(41, QLatin1Char('#')));
    EXPECT_EQ(french[7], QStringLiteral("site internet : https://example.com"));
    EXPECT_EQ(french[8], QString(41, QLatin1Char('#')));
    EXPECT_EQ(MailExportBody("Hello", {}, 3, "x"), QStringLiteral("Hello\n"));
}

TEST(MailExportChecks, OnlyAServerBeyondTheLocalNetworkNeedsTheInternet)
{
    struct Case {
        const char *host;
        bool needsInternet;
    };
    for (const Case &c :
         {Case{"localhost", false}, Case{"LocalHost ", false}, Case{"127.0.0.1", false}, Case{"[::1]", false},
          Case{"192.168.1.20", false}, Case{"10.0.0.5", false}, Case{"172.20.1.1", false},
          Case{"172.32.1.1", true}, Case{"fd12::25", false}, Case{"smtp.example.com", true},
          Case{"8.8.8.8", true}, Case{"localhost.evil.com", true}}) {
        EXPECT_EQ(MailHostNeedsInternet(QString::fromLatin1(c.host)), c.needsInternet) << c.host;
        // When offline, only a host that needs the internet is refused, with `strstrNotConnected`.
        // When online, every host passes.
        const auto offline = CheckMailConnection(QString::fromLatin1(c.host), false);
        EXPECT_EQ(offline.key, c.needsInternet ? QStringLiteral("strstrNotConnected") : QString()) << c.host;
        EXPECT_TRUE(CheckMailConnection(QString::fromLatin1(c.host), true).ok()) << c.host;
    }
}

TEST(MailExportChecks, StatusTextsNameTheServerAtEachStage)
{
    using tdv::mail::SendStage;
    const QString host = QStringLiteral("smtp.example.com");
    struct Case {
        SendStage stage;
        const char *start;
        const char *end;
    };
    for (const Case &c :
         {Case{SendStage::Resolving, "Recherche du serveur", "smtp.example.com......"},
          Case{SendStage::Connecting, "Demande de connexion à smtp.example.com", "attente de la réponse..."},
          Case{SendStage::Connected, "Connexion acceptée avec", "smtp.example.com...."},
          Case{SendStage::Disconnecting, "Déconnexion", "smtp.example.com"}}) {
        // The texts are in French and name the host. Only the start and the end of each text are
        // fixed by the test.
        const QString t = MailStatusText(c.stage, host);
        EXPECT_TRUE(t.startsWith(QString::fromUtf8(c.start))) << t.toStdString();
        EXPECT_TRUE(t.endsWith(QString::fromUtf8(c.end))) << t.toStdString();
    }
}

TEST(MailExportChecks, MessageFileIsReadInItsEncodingAndRefusedWhenUnfit)
{
    // Each file is written into a temporary directory, and `write` returns its path for the
    // loader.
    QTemporaryDir dir;
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    // Valid UTF-8 is decoded as such, and CR LF line ends become LF.
    EXPECT_EQ(LoadMailMessageFile(write("utf8.txt", "Bonjour,\r\nci-joint le relevé.\r\n")),
              QStringLiteral("Bonjour,\nci-joint le relevé.\n"));
    // These bytes are not valid UTF-8, and they are read as Latin-1 text.
    EXPECT_EQ(LoadMailMessageFile(write("latin1.txt", "Relev\xe9 d'\xe9t\xe9")),
              QStringLiteral("Relevé d'été"));
    EXPECT_THROW(LoadMailMessageFile(dir.filePath(QStringLiteral("missing.txt"))), tdv::mail::MailError);
    // A file of one MiB plus one byte is refused, so larger messages are never loaded.
    EXPECT_THROW(LoadMailMessageFile(write("big.txt", QByteArray(1024 * 1024 + 1, 'a'))),
                 tdv::mail::MailError);
}

// An older installation kept the password in clear in `config_db`. The first load must move it
// into the secret store.
TEST_F(MailExportTest, ClearPasswordOfAnOlderInstallationMovesToTheStoreAndTheFieldIsEmptied)
{
    folder->common().exec(
        QStringLiteral("UPDATE config_db SET Adress_hote_smtp = ?, Username = ?, Password_mail = ?"),
        {QStringLiteral("smtp.example.com"), QStringLiteral("compta"), QStringLiteral("old-secret")});
    // Loading returns the old password and, as a side effect, empties the column and writes the
    // store.
    const MailAccount a = LoadMailAccount(folder->common(), *store);
    EXPECT_EQ(a.password, QStringLiteral("old-secret"));
    EXPECT_EQ(config("Password_mail").toString(), QString());
    QFile file(MailPasswordFile(*store));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The store file must not contain the password in clear.
    EXPECT_FALSE(file.readAll().contains("old-secret"));
    // No group or other read permission may be set on the store file.
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    // The second load finds the password in the store, because the column is now empty.
    EXPECT_EQ(LoadMailAccount(folder->common(), *store).password, QStringLiteral("old-secret"));

    // Another user name on the same host has no password.
    MailAccount other = a;
    // Saving another user name with an empty password must not carry over the first user's
    // password, so the next load gives an empty one.
    other.userName = QStringLiteral("ventes");
    other.password.clear();
    SaveMailAccount(folder->common(), *store, other);
    EXPECT_EQ(LoadMailAccount(folder->common(), *store).password, QString());
    EXPECT_EQ(config("Type_authentif").toString(), QStringLiteral("AtLogin"));
}

TEST_F(MailExportTest, TheAccountIsWrittenUnderTheSettingsLockAndNotWhileAnotherHoldsIt)
{
    MailAccount a;
    a.host = QStringLiteral("smtp.exemple.dz");
    a.senderAddress = QStringLiteral("ventes@exemple.dz");
    a.userName = QStringLiteral("ventes");
    a.port = 465;
    SaveMailAccount(folder->common(), *store, a);
    EXPECT_EQ(config("Adress_hote_smtp").toString(), a.host);

    // A second connection on the same session, holding the table lock on `config_db`, plays the
    // part of another workstation.
    tdv::db::Database holder(&folder->session(), QStringLiteral("holder"));
    holder.setAliasName(QStringLiteral("quelsor"));
    holder.open();
    holder.lockTable(QStringLiteral("config_db"));
    MailAccount changed = a;
    changed.host = QStringLiteral("smtp.autre.dz");
    try {
        // While the lock is held, saving fails with `TableBusy` and writes nothing.
        SaveMailAccount(folder->common(), *store, changed);
        ADD_FAILURE() << "written while another workstation holds the settings";
    } catch (const tdv::db::EngineError &e) {
        EXPECT_EQ(e.code(), tdv::db::ErrorCode::TableBusy);
    }
    holder.unlockTable(QStringLiteral("config_db"));
    // The host is still the first one saved, so the refused save changed no column.
    EXPECT_EQ(config("Adress_hote_smtp").toString(), a.host);
}

TEST_F(MailExportTest, ALongHostNameRoundTripsAndKeepsItsPassword)
{
    // The host is 60 characters, twice the 30-character width tried below.
    const QString host = QStringLiteral("smtp.mail-relays-of-a-long-provider-name.example-hosting.com");
    ASSERT_EQ(host.size(), 60);
    // The sender reuses the host without its `smtp.` prefix, so it is longer than 30 characters
    // too.
    const QString sender = QStringLiteral("service.comptabilite.et.facturation@") + host.mid(5);
    // A common database the upgrade has not widened yet cuts at its own
    // width and still finds the password; the current one keeps it all.
    for (const int width : {30, 255}) {
        SCOPED_TRACE(width);
        for (const char *f : {"Adress_hote_smtp", "Email_exp", "Username"}) {
            tdv::db::FieldDef change;
            change.size = width;
            tdv::db::TableAdmin::changeField(folder->common(), QStringLiteral("config_db"),
                                             QString::fromLatin1(f), change);
        }
        MailAccount a;
        a.host = host;
        a.senderAddress = sender;
        a.userName = sender;
        a.password = QStringLiteral("pw");
        SaveMailAccount(folder->common(), *store, a);
        const MailAccount back = LoadMailAccount(folder->common(), *store);
        // At a width of 30 the host, sender and user come back cut to 30 characters, and at 255
        // they come back whole. The password is found at both widths.
        EXPECT_EQ(back.host, host.left(width));
        EXPECT_EQ(back.senderAddress, sender.left(width));
        EXPECT_EQ(back.userName, sender.left(width));
        EXPECT_EQ(back.password, QStringLiteral("pw"));
    }
}

TEST_F(MailExportTest, HistoryKeepsASortedListAndIsNotRewrittenForAKnownValue)
{
    // Starting from a history of just `bob`, remembering `zoe` gives the sorted list `bob`, `zoe`.
    RememberInMailHistory(QStringLiteral("Email.txt"), QStringLiteral("zoe@x.com"),
                          {QStringLiteral("bob@x.com")});
    EXPECT_EQ(ReadMailHistory(QStringLiteral("Email.txt")),
              (QStringList{QStringLiteral("bob@x.com"), QStringLiteral("zoe@x.com")}));
    // `anna` sorts ahead of the others, so she comes first.
    RememberInMailHistory(QStringLiteral("Email.txt"), QStringLiteral("anna@x.com"));
    EXPECT_EQ(ReadMailHistory(QStringLiteral("Email.txt")).first(), QStringLiteral("anna@x.com"));
    const QDateTime before = QFileInfo(AppDir + QStringLiteral("Email.txt")).lastModified();
    // The file is made read-only so that any attempt to rewrite it would fail.
    QFile::setPermissions(AppDir + QStringLiteral("Email.txt"),
                          QFileDevice::ReadOwner); // a rewrite would fail
    RememberInMailHistory(QStringLiteral("Email.txt"), QStringLiteral("bob@x.com"));
    // `bob` is already known, so the file is not rewritten: its modification time is unchanged and
    // the list still has three names.
    EXPECT_EQ(QFileInfo(AppDir + QStringLiteral("Email.txt")).lastModified(), before);
    EXPECT_EQ(ReadMailHistory(QStringLiteral("Email.txt")).size(), 3);
}

// Builds a job aimed at the local test server on `port`. Because the host is `localhost`, no
// internet check applies. The certificate file trusts the test server.
MailExportJob jobFor(int port)
{
    MailExportJob job;
    job.account.host = QStringLiteral("localhost");
    job.account.port = port;
    job.account.userName = QStringLiteral("compta");
    job.account.password = QStringLiteral("pw-1");
    job.account.timeoutSeconds = 10;
    job.fields = {QStringLiteral("ventes@example.com"), QStringLiteral("client@example.org"),
                  QStringLiteral("Relevé de décembre"), QStringLiteral("Relevé")};
    job.senderName = QStringLiteral("Société Test");
    job.body = QStringLiteral("Bonjour");
    job.caFile = SmtpTestServer::caFile();
    return job;
}

TEST_F(MailExportTest, CancelledExportSendsNothingAndWritesNoSetting)
{
    SmtpTestServer server(SmtpTestServer::Mode::StartTls, QStringLiteral("compta"), QStringLiteral("pw-1"));
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    MailExportJob job = jobFor(server.port());
    QString usedFolder;
    // The attachment export returns an empty path, which the send treats as a cancellation. The
    // folder the export was offered is kept for the checks below.
    job.exportAttachment = [&](const QString &dir, const QString &) {
        usedFolder = dir;
        return QString();
    };
    const QStringList filesBefore = programFiles();
    // A cancelled export must send no message and save no host. It must create no password file,
    // add nothing to the program folder, and remove the temporary folder it made.
    EXPECT_TRUE(SendMailExport(folder->common(), *store, job).is("strmsgExportCancelled"));
    EXPECT_EQ(server.messageCount(), 0);
    EXPECT_EQ(config("Adress_hote_smtp").toString(), QString());
    EXPECT_FALSE(QFile::exists(MailPasswordFile(*store)));
    EXPECT_EQ(programFiles(), filesBefore);
    EXPECT_FALSE(usedFolder.isEmpty());
    EXPECT_FALSE(QDir(usedFolder).exists());
}

TEST_F(MailExportTest, SettingsThatCannotBeWrittenDoNotTurnASentMessageIntoAFailure)
{
    SmtpTestServer server(SmtpTestServer::Mode::StartTls, QStringLiteral("compta"), QStringLiteral("pw-1"));
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    // Renaming the table makes saving the settings fail after the message has gone.
    folder->common().exec(QStringLiteral("ALTER TABLE config_db RENAME TO config_db_away"));
    MailExportJob job = jobFor(server.port());
    job.exportAttachment = [](const QString &dir, const QString &name) {
        QFile f(dir + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write("pages");
        return f.fileName();
    };
    // The outcome is `strstrSettingsNotSaved` rather than a send failure. The message was still
    // sent once, the recipient history was updated, and the error log names
    // `TfmExportMail.cmdSendClick`.
    EXPECT_TRUE(SendMailExport(folder->common(), *store, job).is("strstrSettingsNotSaved"));
    EXPECT_EQ(server.messageCount(), 1);
    EXPECT_EQ(ReadMailHistory(QStringLiteral("Email.txt")),
              QStringList{QStringLiteral("client@example.org")});
    QFile log(AppDir + QStringLiteral("ErrorLog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("TfmExportMail.cmdSendClick"));
}

TEST_F(MailExportTest, ThreePagePdfReachesTheServerIntactAndTheSettingsAreSaved)
{
    SmtpTestServer server(SmtpTestServer::Mode::StartTls, QStringLiteral("compta"), QStringLiteral("pw-1"));
    ASSERT_GT(server.port(), 0) << server.error().toStdString();

    tdv::report::PreparedReport pages;
    // Three 210×297 pages, each holding one line, so the page count of the received PDF can be
    // checked.
    for (int p = 0; p < 3; ++p) {
        tdv::report::LineItem line;
        line.from = QPointF(10, 10 + p);
        line.to = QPointF(100, 10 + p);
        line.color = Qt::black;
        pages.addPage(QSizeF(210, 297)).items.push_back(line);
    }
    MailExportJob job = jobFor(server.port());
    job.logConnection = true;
    QByteArray pdf;
    QString usedFolder;
    job.exportAttachment = [&](const QString &dir, const QString &name) {
        usedFolder = dir;
        // The folder offered to the export must be readable, writable and enterable by its owner
        // only. It must also lie outside the program folder.
        EXPECT_EQ(QFileInfo(dir).permissions() & QFileDevice::Permissions(0x7077),
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(dir.startsWith(AppDir));
        const QString path = dir + QLatin1Char('/') + name;
        // The PDF is kept as written, so the attachment the server receives can be compared with
        // it byte for byte.
        tdv::report::exportPdf(pages, path);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        pdf = f.readAll();
        return path;
    };
    ASSERT_TRUE(SendMailExport(folder->common(), *store, job).ok());

    ASSERT_EQ(server.messageCount(), 1);
    const QJsonObject got = server.message(1);
    EXPECT_EQ(got.value(QStringLiteral("subject")).toString(), QStringLiteral("Relevé de décembre"));
    const QJsonArray atts = got.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(atts.size(), 1);
    // The attachment is named after the fields' attachment text with `.pdf` added.
    EXPECT_EQ(atts[0].toObject().value(QStringLiteral("filename")).toString(), QStringLiteral("Relevé.pdf"));
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(server.attachment(1, 0), pdf);

    QTemporaryDir check;
    QFile received(check.filePath(QStringLiteral("r.pdf")));
    ASSERT_TRUE(received.open(QIODevice::WriteOnly));
    received.write(server.attachment(1, 0));
    received.close();
    QProcess info;
    // The received bytes are read back by the external `pdfinfo` tool, which must report 3 pages
    // within 10 seconds.
    info.start(QStringLiteral("pdfinfo"), {received.fileName()});
    ASSERT_TRUE(info.waitForFinished(10000));
    const QString pdfInfo = QString::fromLatin1(info.readAllStandardOutput());
    EXPECT_TRUE(pdfInfo.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))))
        << pdfInfo.toStdString();

    // After a successful send the temporary folder is gone. The host and sender are saved, and the
    // password is kept in the store rather than in the column.
    EXPECT_FALSE(QDir(usedFolder).exists());
    EXPECT_EQ(config("Adress_hote_smtp").toString(), QStringLiteral("localhost"));
    EXPECT_EQ(config("Email_exp").toString(), QStringLiteral("ventes@example.com"));
    EXPECT_EQ(config("Password_mail").toString(), QString());
    EXPECT_EQ(LoadMailAccount(folder->common(), *store).password, QStringLiteral("pw-1"));
    EXPECT_EQ(ReadMailHistory(QStringLiteral("Email.txt")),
              QStringList{QStringLiteral("client@example.org")});
    EXPECT_EQ(ReadMailHistory(QStringLiteral("Subject.txt")),
              QStringList{QStringLiteral("Relevé de décembre")});
    // Connection logging was on, so today's log exists, and it must not contain the password.
    QFile log(AppDir + MailLogFileName(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("pw-1"));
}

} // namespace
