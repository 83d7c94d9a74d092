// The extensions library's settings and mail at the data layer: the per-user
// preferences (the user's own row, the backup folder refusals), the mail
// settings row and its sealed password, the composer's checks and its sending
// to a TLS server.
#include "datalayer/folders/UserPreferences.h"
#include "datalayer/reports/MailComposer.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/os/IniFile.h"
#include "testsupport/ProgramFolderFixture.h"
#include "testsupport/SmtpTestServer.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

using tdv::testsupport::SmtpTestServer;

namespace {

class PreferencesTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // Two users with rows of their own; user 3 has none.
        for (int user : {1, 2})
            db().exec(
                QStringLiteral("INSERT INTO SysDb (UserId, Row_Height, Concat_Article, Nb_Day_For_Backup) "
                               "VALUES (?, ?, ?, ?)"),
                {user, 20 + user, QStringLiteral("sep%1").arg(user), 0});
    }
    tdv::db::Database &db() { return folder->company(); }
    QVariant field(int user, const char *name)
    {
        return db().scalar(QStringLiteral("SELECT %1 FROM SysDb WHERE UserId = ?").arg(QLatin1String(name)),
                           {user});
    }
    QTemporaryDir backups;
};

// User 2's preferences are loaded, edited and saved twice, then a user with no row is loaded and
// saved after that row is deleted. Each save must touch only the saving user's row.
TEST_F(PreferencesTest, EachSaveWritesTheUsersOwnRowFoundOrMadeRightBefore)
{
    // SetUp gave user 2 a height of 20 + 2 = 22 and the text sep2, so these reads show that the
    // load picks the user's own row and not the first one.
    UserPreferences p = LoadUserPreferences(db(), 2);
    EXPECT_EQ(p.rowHeight, 22);
    EXPECT_EQ(p.concatArticle, QStringLiteral("sep2"));
    p.concatArticle = QStringLiteral(" / ");
    p.rowHeight = 30;
    // Only this save passes a journal text; the later save passes an empty one. The Trans count
    // for this user is expected to be exactly 1.
    SaveUserPreferences(db(), 2, p, QStringLiteral("marie"), QStringLiteral("Préférences modifiées"), AppDir);
    // A second save (Apply, then OK) still writes user 2, never the first row.
    p.rowHeight = 31;
    SaveUserPreferences(db(), 2, p, QStringLiteral("marie"), {}, AppDir);
    EXPECT_EQ(field(2, "Row_Height").toInt(), 31);
    EXPECT_EQ(field(2, "Concat_Article").toString(), QStringLiteral(" / "));
    // User 1 keeps its SetUp values, 21 and sep1, so neither of user 2's saves wrote another row.
    EXPECT_EQ(field(1, "Row_Height").toInt(), 21);
    EXPECT_EQ(field(1, "Concat_Article").toString(), QStringLiteral("sep1"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM Trans WHERE Utilisateur = ?"),
                          {QStringLiteral("marie")})
                  .toInt(),
              1);

    // A user without a row gets one (a copy of the first) and edits it.
    UserPreferences third = LoadUserPreferences(db(), 3);
    // 21 is user 1's height, so user 3's loaded preferences come from a copy of the first row.
    EXPECT_EQ(third.rowHeight, 21);
    // The row vanished meanwhile (another workstation): made again, then written.
    db().exec(QStringLiteral("DELETE FROM SysDb WHERE UserId = ?"), {3});
    third.rowHeight = 40;
    // The save finds no row for user 3, so it must insert one before writing. The total of 3 rows
    // below shows that exactly one row was made and none was duplicated.
    SaveUserPreferences(db(), 3, third, QStringLiteral("paul"), {}, AppDir);
    EXPECT_EQ(field(3, "Row_Height").toInt(), 40);
    EXPECT_EQ(field(1, "Row_Height").toInt(), 21);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM SysDb")).toInt(), 3);
}

// The save must refuse backup settings that have days but no folder, days but no frequency, a
// missing folder, a root folder or the program folder. A refused save must leave the row
// unchanged.
TEST_F(PreferencesTest, BackupSettingsAreRefusedWithoutFolderOrFrequencyOrOnARootOrTheProgramFolder)
{
    // One refusal case: the days between automatic backups, the folder, the optional frequency
    // choice and the expected start of the refusal text.
    struct Case {
        const char *name;
        int days;
        QString folder;
        std::optional<bool> everyTime;
        const char *text; // start of the refusal; empty: accepted
    } cases[] = {
        {"days without folder",
         7,
         {},
         false,
         "Vous avez paramétré la sauvegarde automatique tous les  7 jours"},
        {"days without frequency", 7, backups.path(), std::nullopt, "Veuillez indiquer la fréquence"},
        {"missing folder", 7, backups.filePath(QStringLiteral("gone")), false, "Vous avez indiqué un chemin"},
        {"missing folder, no frequency", 7, backups.filePath(QStringLiteral("gone")), std::nullopt,
         "Vous avez indiqué un chemin"},
        {"drive root", 7, QStringLiteral("/"), true, "Vous ne pouvez sauvegarder à la racine"},
        {"program folder", 7, AppDir, true, "Vous ne pouvez sauvegarder dans le dossier du programme"},
        {"program folder by another path", 7, AppDir + QStringLiteral("base/.."), true,
         "Vous ne pouvez sauvegarder dans le dossier du programme"},
        {"a folder of its own", 7, backups.path(), true, ""},
        {"no automatic backup", 0, QStringLiteral("/"), std::nullopt, ""},
    };
    // Each case starts from user 1's stored row. The case with a missing folder and no frequency
    // expects the path refusal, so the folder is checked before the frequency. AppDir plus base/..
    // must still count as the program folder, and 0 days is accepted even with the root as its
    // folder.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UserPreferences p = LoadUserPreferences(db(), 1);
        p.backupDays = c.days;
        p.backupFolder = c.folder;
        p.everyTimeBackup = c.everyTime;
        // Height 50 shows whether the save wrote the row: accepted cases expect 50, while refused
        // ones must still read 21.
        p.rowHeight = 50;
        const auto refusal = CheckUserPreferences(p, AppDir);
        // An empty expected text marks a case that must be accepted and saved.
        if (!*c.text) {
            EXPECT_FALSE(refusal) << refusal->text.toStdString();
            SaveUserPreferences(db(), 1, p, {}, {}, AppDir);
            EXPECT_EQ(field(1, "Row_Height").toInt(), 50);
            // This puts back the SetUp height, so the next refused case can again expect 21.
            db().exec(QStringLiteral("UPDATE SysDb SET Row_Height = 21 WHERE UserId = 1"));
            continue;
        }
        ASSERT_TRUE(refusal);
        // Only the start of the refusal text is compared; the full text may go on past this
        // prefix.
        EXPECT_TRUE(refusal->text.startsWith(QString::fromUtf8(c.text))) << refusal->text.toStdString();
        // A refused save writes nothing.
        EXPECT_THROW(SaveUserPreferences(db(), 1, p, {}, {}, AppDir), PreferencesRefused);
        EXPECT_EQ(field(1, "Row_Height").toInt(), 21);
    }
    // Days 0 clears the folder whatever was shown.
    UserPreferences p = LoadUserPreferences(db(), 1);
    // Even with a folder and a frequency set, 0 days must store an empty Backup_Path and 0 as the
    // day count.
    p.backupDays = 0;
    p.backupFolder = backups.path();
    p.everyTimeBackup = true;
    SaveUserPreferences(db(), 1, p, {}, {}, AppDir);
    EXPECT_EQ(field(1, "Backup_Path").toString(), QString());
    EXPECT_EQ(field(1, "Nb_Day_For_Backup").toInt(), 0);
}

// The hint colour must survive a save and a load. A save while another connection locks SysDb must
// throw and write nothing.
TEST_F(PreferencesTest, HintColourRoundTripsAndABusyTableSavesNothing)
{
    UserPreferences p = LoadUserPreferences(db(), 1);
    // Red 0x12, green 0x34 and blue 0x56 are stored as the text 563412, blue first, and must load
    // back as the same colour.
    p.hintColor = QColor(0x12, 0x34, 0x56);
    p.hintBold = true;
    SaveUserPreferences(db(), 1, p, {}, {}, AppDir);
    EXPECT_EQ(field(1, "HintColor").toString(), QStringLiteral("563412"));
    const UserPreferences back = LoadUserPreferences(db(), 1);
    EXPECT_EQ(back.hintColor, QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(back.hintBold);

    // A second connection named other, on the same company folder, holds a lock on SysDb. A save
    // through the fixture's connection must therefore fail with an engine error.
    tdv::db::Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    other.lockTable(QStringLiteral("SysDb"));
    p.rowHeight = 60;
    EXPECT_THROW(SaveUserPreferences(db(), 1, p, {}, {}, AppDir), tdv::db::EngineError);
    // The lock is released only after the failed save. The height then still reads 21, so that
    // save wrote nothing.
    other.unlockTable(QStringLiteral("SysDb"));
    EXPECT_EQ(field(1, "Row_Height").toInt(), 21);
}

// ---- mail settings and composer ----------------------------------------------------------------

class ComposerTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // The secret store keeps its files in this test's own keys folder, so the test can open
        // the files it writes.
        store = std::make_unique<tdv::os::SecretStore>(keys.path());
    }
    // Reads one column of config_db in the common database; the field name is spliced into the
    // query text.
    QVariant config(const char *field)
    {
        return folder->common().scalar(QStringLiteral("SELECT %1 FROM config_db").arg(QLatin1String(field)));
    }
    // Builds a send job for the local test server. There are three To addresses separated by both
    // ; and , and two Cc addresses, which the send test expects as five envelope recipients.
    // caFile is the test server's CA file.
    ComposerJob composerJob(int port)
    {
        ComposerJob job;
        job.account.host = QStringLiteral("localhost");
        job.account.port = port;
        job.account.userName = QStringLiteral("ventes");
        job.account.password = QStringLiteral("s3cret-pw");
        job.account.timeoutSeconds = 10;
        job.mail.from = QStringLiteral("ventes@example.com");
        job.mail.to = QStringLiteral("a@example.org; b@example.org,c@example.org");
        job.mail.cc = QStringLiteral("d@example.org;e@example.org");
        job.mail.subject = QStringLiteral("Offre de printemps");
        job.mail.text = QStringLiteral("Bonjour,\nvoici notre offre.");
        job.site = QStringLiteral("https://tradivo.example");
        job.caFile = SmtpTestServer::caFile();
        return job;
    }
    // keys is declared before store, so it is built first and destroyed after the store that uses
    // its path.
    QTemporaryDir keys;
    std::unique_ptr<tdv::os::SecretStore> store;
};

// The mail checks must refuse in a fixed order, and any header that carries a line break must be
// refused.
TEST(ComposerChecks, RefusalsComeInTheWindowsOrderAndNoHeaderTakesALineBreak)
{
    using F = ComposerRefusal::Field;
    // One check case: the mail as from, to, cc and subject, then the expected refusal key and the
    // field it names.
    struct Case {
        ComposedMail mail;
        const char *key; // empty: accepted
        F field;
    };
    const QString ok = QStringLiteral("a@b.com");
    const std::vector<Case> cases{
        {{"", "", "", ""}, "strmsgMissingEmailFrom", F::From},
        {{"bad", " ; ", "", ""}, "strmsgMissingEmailTo", F::To},
        {{"bad", "c@d.com", "", ""}, "strmsgEmailFromNotValid", F::From},
        {{"a@b.com\r\nBcc: x@y.com", "c@d.com", "", "S"}, "strmsgEmailFromNotValid", F::From},
        {{ok, "c@d.com; nodot@x", "", "S"}, "strmsgEmailToNotValid", F::To},
        {{ok, "c@d.com\nBcc: x@y.com", "", "S"}, "strmsgEmailToNotValid", F::To},
        {{ok, "c@d.com", "e@f.com\r\nBcc: x@y.com", "S"}, "strmsgEmailCcNotValid", F::Cc},
        {{ok, "c@d.com", "e@f.com, bad", "S"}, "strmsgEmailCcNotValid", F::Cc},
        {{ok, "c@d.com", "", " "}, "strmsgZoneSujet", F::Subject},
        {{ok, "c@d.com", "", "Offre\r\nBcc: x@y.com"}, "strmsgSubjectOneLine", F::Subject},
        {{ok, "c@d.com; e@f.org", "", "Offre"}, "", F::From},
    };
    // An all-empty mail names From. A bad From with a To of " ; " names To, so presence is checked
    // before validity. A CR LF or LF followed by Bcc makes the address invalid, or the subject
    // more than one line. In the accepted last case the field is not read.
    for (const Case &c : cases) {
        const auto refusal = CheckComposedMail(c.mail);
        if (!*c.key) {
            EXPECT_FALSE(refusal) << refusal->key.toStdString();
            continue;
        }
        // The key is streamed so that a failure shows which case broke.
        ASSERT_TRUE(refusal) << c.key;
        EXPECT_EQ(refusal->key, QLatin1String(c.key));
        EXPECT_EQ(refusal->field, c.field) << c.key;
    }
}

// Mail settings are saved into a config_db row that is created when missing. The password must
// never be stored there as plain text.
TEST_F(ComposerTest, MailSettingsRowIsMadeWhenMissingAndThePasswordNeverLiesInIt)
{
    // With config_db emptied, the save must insert a row rather than update one; the count of 1
    // below checks this.
    folder->common().exec(QStringLiteral("DELETE FROM config_db"));
    // " 30 " is accepted despite its spaces, and an empty POP port is allowed. Each tuple below
    // has one bad value: a decimal port, a letter, or a negative delay.
    EXPECT_EQ(CheckMailSettingsNumbers(QStringLiteral("25"), QString(), QStringLiteral(" 30 ")),
              std::nullopt);
    for (const auto &[smtp, pop, delay] :
         {std::tuple{"2.5", "110", "30"}, std::tuple{"25", "x", "30"}, std::tuple{"25", "110", "-1"}})
        EXPECT_TRUE(CheckMailSettingsNumbers(QString::fromLatin1(smtp), QString::fromLatin1(pop),
                                             QString::fromLatin1(delay)))
            << smtp << pop << delay;

    MailSettings s;
    s.account.host = QStringLiteral("smtp.example.com");
    s.account.port = 587;
    s.account.userName = QStringLiteral("ventes");
    s.account.password = QStringLiteral("s3cret-pw");
    s.account.senderAddress = QStringLiteral("ventes@example.com");
    s.account.timeoutSeconds = 20;
    s.popHost = QStringLiteral("pop.example.com");
    s.popPort = 995;
    s.deleteMail = true;
    SaveMailSettings(folder->common(), *store, s);
    EXPECT_EQ(folder->common().scalar(QStringLiteral("SELECT COUNT(*) FROM config_db")).toInt(), 1);
    // s sets no authentication type, yet the saved row holds AtLogin.
    EXPECT_EQ(config("Type_authentif").toString(), QStringLiteral("AtLogin"));
    EXPECT_EQ(config("Password_mail").toString(), QString());
    // Neither the sealed password file nor the store's key file may contain the password as plain
    // bytes.
    for (const QString &file : {MailPasswordFile(*store), store->keyFilePath()}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("s3cret-pw")) << file.toStdString();
    }
    // Loading reads the other fields from the row and gets the password back through the store.
    const MailSettings back = LoadMailSettings(folder->common(), *store);
    EXPECT_EQ(back.account.password, QStringLiteral("s3cret-pw"));
    EXPECT_EQ(back.account.timeoutSeconds, 20);
    EXPECT_EQ(back.popHost, QStringLiteral("pop.example.com"));
    EXPECT_EQ(back.popPort, 995);
    EXPECT_TRUE(back.deleteMail);
}

// A mail with an attachment is sent over STARTTLS. Every To and Cc must receive it with its
// footer, and no copy of it may be left on disk.
TEST_F(ComposerTest, TheMessageReachesEveryRecipientAndCopyWithItsFooterAndAttachment)
{
    // The server requires STARTTLS and accepts only this login and password.
    SmtpTestServer server(SmtpTestServer::Mode::StartTls, QStringLiteral("ventes"),
                          QStringLiteral("s3cret-pw"));
    // A port of 0 means the server did not start; its error text is printed.
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    QTemporaryDir files;
    const QString attachment = files.filePath(QStringLiteral("Devis 12.pdf"));
    {
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 15 header bytes plus 70000 filler bytes give 70015, so the progress check below can show
        // that the whole file left.
        f.write(QByteArray("%PDF-1.4 devis\n") + QByteArray(70000, 'x'));
    }
    // A temporary folder of this test alone, to see that nothing is written there.
    QTemporaryDir privateTemp;
    // TMPDIR points at this test's own folder during the send. RestoreTemp puts the old value back
    // in its destructor, even when an ASSERT returns early.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(privateTemp.path()));
    struct RestoreTemp {
        QByteArray value;
        ~RestoreTemp() { qputenv("TMPDIR", value); }
    } restoreTemp{savedTemp};
    // This listing is taken before the send, so any file the send leaves in the program folder
    // shows as a difference.
    const QStringList programBefore = QDir(AppDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    ComposerJob job = composerJob(server.port());
    job.mail.attachmentPath = attachment;
    QList<tdv::mail::SendStage> stages;
    qint64 lastSent = 0;
    // status records each stage in order; progress keeps only the last count of bytes sent.
    job.status = [&](tdv::mail::SendStage s) { stages << s; };
    job.progress = [&](qint64 sent, qint64) { lastSent = sent; };
    ASSERT_EQ(SendComposedMail(folder->common(), *store, job), ComposerResult::Sent);

    ASSERT_EQ(server.messageCount(), 1);
    const QJsonObject got = server.message(1);
    EXPECT_TRUE(got.value(QStringLiteral("tls")).toBool());
    EXPECT_EQ(got.value(QStringLiteral("login")).toString(), QStringLiteral("ventes"));
    QStringList rcpt;
    for (const QJsonValue &v : got.value(QStringLiteral("rcpt_tos")).toArray())
        rcpt << v.toString();
    // The envelope order is not checked, so the list is sorted: 3 To plus 2 Cc give 5 addresses.
    rcpt.sort();
    EXPECT_EQ(rcpt, (QStringList{"a@example.org", "b@example.org", "c@example.org", "d@example.org",
                                 "e@example.org"}));
    // The headers use ", " whatever mix of ; and , the job used.
    EXPECT_EQ(got.value(QStringLiteral("to")).toString(),
              QStringLiteral("a@example.org, b@example.org, c@example.org"));
    EXPECT_EQ(got.value(QStringLiteral("cc")).toString(), QStringLiteral("d@example.org, e@example.org"));
    EXPECT_EQ(got.value(QStringLiteral("subject")).toString(), QStringLiteral("Offre de printemps"));
    // Line ends become \n so the comparisons below do not depend on CRLF.
    const QString body =
        got.value(QStringLiteral("body")).toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_TRUE(body.startsWith(QStringLiteral("Bonjour,\nvoici notre offre.\n"))) << body.toStdString();
    // The footer after the text holds a line of 41 # characters and the site from job.site.
    EXPECT_TRUE(body.contains(QString(41, QLatin1Char('#'))));
    EXPECT_TRUE(body.contains(QStringLiteral("site internet : https://tradivo.example")));
    const QJsonArray atts = got.value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(atts.size(), 1);
    EXPECT_EQ(atts[0].toObject().value(QStringLiteral("filename")).toString(),
              QStringLiteral("Devis 12.pdf"));
    QFile original(attachment);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The attachment received must be byte for byte the caller's file.
    EXPECT_EQ(server.attachment(1, 0), original.readAll());

    // Exactly these four stages, in this order.
    EXPECT_EQ(stages, (QList<tdv::mail::SendStage>{
                          tdv::mail::SendStage::Resolving, tdv::mail::SendStage::Connecting,
                          tdv::mail::SendStage::Connected, tdv::mail::SendStage::Disconnecting}));
    EXPECT_GT(lastSent, 70000); // the whole attachment left
    // No copy of the message is left anywhere; the caller's file stays.
    EXPECT_EQ(QDir(privateTemp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // The private temp folder is empty and the program folder lists the same entries as before the
    // send.
    EXPECT_EQ(QDir(AppDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), programBefore);
    EXPECT_FALSE(QDir(AppDir + QStringLiteral("temp_mail")).exists());
    EXPECT_TRUE(QFile::exists(attachment));
    // The account is saved; its password only in the store.
    EXPECT_EQ(config("Adress_hote_smtp").toString(), QStringLiteral("localhost"));
    EXPECT_EQ(config("Password_mail").toString(), QString());
    EXPECT_EQ(LoadMailAccount(folder->common(), *store).password, QStringLiteral("s3cret-pw"));
}

// A login sent without TLS must be refused and leave the account unsaved. An ini switch lets a
// login-free message go to a plain local relay.
TEST_F(ComposerTest, NoLoginWithoutTlsUnlessTheAdministratorAllowsALocalRelay)
{
    // This server offers no TLS.
    SmtpTestServer plain(SmtpTestServer::Mode::Plain);
    ASSERT_GT(plain.port(), 0) << plain.error().toStdString();
    ComposerJob job = composerJob(plain.port());
    // Sending the login must throw TlsRequired; ADD_FAILURE catches a send that returns instead.
    try {
        SendComposedMail(folder->common(), *store, job);
        ADD_FAILURE() << "sent without TLS";
    } catch (const tdv::mail::MailError &e) {
        EXPECT_EQ(e.kind(), tdv::mail::MailError::Kind::TlsRequired) << e.message().toStdString();
    }
    EXPECT_EQ(plain.messageCount(), 0);
    // A failed send leaves config_db without the account.
    EXPECT_EQ(config("Adress_hote_smtp").toString(), QString()); // not saved

    // The administrator allows the relay on this machine: sent in the clear,
    // without a login.
    tdv::os::IniFile ini(AppDir + QStringLiteral("quelsor.ini"));
    // The switch is saved to the ini file in the program folder before the retry.
    ini.writeBool(QStringLiteral("Mail"), QStringLiteral("AllowPlainLocalRelay"), true);
    ASSERT_TRUE(ini.save());
    // The plain relay is used without a login, so the credentials are cleared.
    job.account.userName.clear();
    job.account.password.clear();
    EXPECT_EQ(SendComposedMail(folder->common(), *store, job), ComposerResult::Sent);
    EXPECT_EQ(plain.messageCount(), 1);
}

} // namespace
