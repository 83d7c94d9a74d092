// The mail export window: its refusals in order and a real sending of the
// prepared pages as a PDF.
#include "DialogTestSupport.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ui/ReportDialogs.h"
#include "shell/TfmExportMail.h"
#include "testsupport/ProgramFolderFixture.h"
#include "testsupport/SmtpTestServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

using tdv::testsupport::SmtpTestServer;

namespace {

// Fixture for the mail export tests: it builds the window over the common database and a secret
// store kept in a temporary directory. It gives the window three prepared pages and the base name
// for the attachment.
class ExportMailWindowTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        dialogtest::useDeliveredTexts(1);
        Language = 1;
        // UserLevel is a global; TearDown puts it back to 0.
        UserLevel = 3;
        window =
            std::make_unique<TfmExportMail>(nullptr, folder->common(), tdv::os::SecretStore(keys.path()));
        // Three pages, each with one black line whose end point has y = 10, 11 and 12.
        for (int p = 0; p < 3; ++p) {
            tdv::report::LineItem line;
            line.from = QPointF(10, 10);
            line.to = QPointF(100, 10 + p);
            line.color = Qt::black;
            pages.addPage(QSizeF(210, 297)).items.push_back(line);
        }
        // The window keeps a pointer to pages; TearDown destroys the window before the pages
        // member goes.
        window->SetReport(&pages);
        // The attachment is named from this base; the PDF sent later arrives as
        // catalogue_article.pdf.
        window->SetNomFichier(QStringLiteral("catalogue_article"));
    }
    void TearDown() override
    {
        // The window is reset before the folder is torn down and before keys and pages are
        // destroyed.
        window.reset();
        UserLevel = 0;
        ProgramFolderTest::TearDown();
    }

    QTemporaryDir keys;
    tdv::report::PreparedReport pages;
    std::unique_ptr<TfmExportMail> window;
};

TEST_F(ExportMailWindowTest, RefusalsComeOneAtATimeInOrderAndNothingIsSent)
{
    struct Step {
        const char *sender, *recipient, *subject, *attachment;
        const char *text;
    };
    // Each row fills in what the earlier checks need, so the expected box is the first check that
    // fails. Row 3 has both addresses malformed ("moi", "toi@example"), yet only the sender
    // refusal appears.
    const std::vector<Step> steps{
        {"", "", "", "x", "Email expediteur obligatoire !"},
        {"moi@example.com", "", "", "x", "Email destinataire obligatoire !"},
        {"moi", "toi@example", "", "x", "Mail expediteur incorrect"},
        {"moi@example.com", "toi@example", "", "x", "Mail destinataire incorrect"},
        {"moi@example.com", "toi@example.com", "", "x", "Sujet du mail obligatoire !"},
        {"moi@example.com", "toi@example.com", "Catalogue", "",
         "Veuillez renseigner la zone <<Nom de la pièce jointe>>."},
    };
    for (const Step &s : steps) {
        // A fresh recorder for each step, so every step must raise exactly one box of its own.
        dialogtest::BoxRecorder boxes;
        window->edExpEmail->setText(QString::fromUtf8(s.sender));
        window->cboEmail->setCurrentText(QString::fromUtf8(s.recipient));
        window->cboSujet->setCurrentText(QString::fromUtf8(s.subject));
        window->edNomPieceJointe->setText(QString::fromUtf8(s.attachment));
        // A refusal makes cmdSendClick return false before anything is sent.
        EXPECT_FALSE(window->cmdSendClick());
        ASSERT_EQ(boxes.boxes.size(), 1);
        EXPECT_EQ(boxes.boxes.front().text, QString::fromUtf8(s.text));
    }
    // Email.txt, where recipients are remembered after a send, is not written by refused sends.
    EXPECT_FALSE(QFile::exists(AppDir + QStringLiteral("Email.txt")));
    // The settings table is taken only while a send saves them, never for
    // the window's lifetime.
    EXPECT_FALSE(folder->common().holdsWriteLock(QStringLiteral("config_db")));
    window.reset();
    EXPECT_FALSE(folder->common().holdsWriteLock(QStringLiteral("config_db")));
    // The SMTP host column stays empty, so none of the refused sends saved the settings.
    EXPECT_TRUE(folder->common()
                    .scalar(QStringLiteral("SELECT Adress_hote_smtp FROM config_db"))
                    .toString()
                    .isEmpty());
}

TEST_F(ExportMailWindowTest, SendsThePagesAsAPdfAndRemembersTheRecipient)
{
    // The test server expects STARTTLS and this login; a port of 0 means it failed to start, and
    // its error is printed.
    SmtpTestServer server(SmtpTestServer::Mode::StartTls, QStringLiteral("compta"), QStringLiteral("pw"));
    ASSERT_GT(server.port(), 0) << server.error().toStdString();
    // Gives the window the test server's CA file for the STARTTLS handshake.
    window->setCaFile(SmtpTestServer::caFile());
    window->edHost->setText(QStringLiteral("localhost"));
    window->sePort->setValue(server.port());
    window->seTimeOut->setValue(10);
    window->edLogin->setText(QStringLiteral("compta"));
    window->edPassword->setText(QStringLiteral("pw"));
    window->edExpEmail->setText(QStringLiteral("ventes@example.com"));
    window->cboEmail->setCurrentText(QStringLiteral("client@example.org"));
    window->cboSujet->setCurrentText(QStringLiteral("Catalogue"));
    // Index 1 of the format list; the attachment checked below is a PDF.
    window->cboFormat->setCurrentIndex(1);
    window->memMessage->setPlainText(QStringLiteral("Bonjour,\nvoici notre catalogue."));
    // The journal label stays hidden until chkJournal is checked. It then shows the native path of
    // the current day's log file in the program folder.
    EXPECT_TRUE(window->lblJournal->isHidden());
    window->chkJournal->setChecked(true);
    EXPECT_FALSE(window->lblJournal->isHidden());
    const QString logFile = AppDir + MailLogFileName(QDate::currentDate());
    EXPECT_EQ(window->lblJournal->text(), QDir::toNativeSeparators(logFile));
    // A screenshot is saved only when TRADIVO_SHOTS names a folder.
    if (qEnvironmentVariableIsSet("TRADIVO_SHOTS")) {
        window->resize(560, 460);
        window->grab().save(qEnvironmentVariable("TRADIVO_SHOTS") + QStringLiteral("/TfmExportMail.png"));
    }
    dialogtest::BoxRecorder boxes;
    // A successful send returns true and raises exactly one box, the success text.
    EXPECT_TRUE(window->cmdSendClick());
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes.front().text, QStringLiteral("Envoi du courrier réussi !"));
    ASSERT_EQ(server.messageCount(), 1);
    // Messages on the test server are numbered from 1.
    const QJsonArray atts = server.message(1).value(QStringLiteral("attachments")).toArray();
    ASSERT_EQ(atts.size(), 1);
    EXPECT_EQ(atts[0].toObject().value(QStringLiteral("filename")).toString(),
              QStringLiteral("catalogue_article.pdf"));
    // The attachment's first bytes are the PDF file header.
    EXPECT_TRUE(server.attachment(1, 0).startsWith("%PDF"));
    // After the send, the recipient is the only entry in Email.txt.
    EXPECT_EQ(ReadMailHistory(QStringLiteral("Email.txt")),
              QStringList{QStringLiteral("client@example.org")});
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // The log records the session with the host, and the next check makes sure the login is not in
    // it.
    EXPECT_TRUE(logged.contains("localhost"));
    EXPECT_FALSE(logged.contains("AGNvbXB0YQBwdw")); // the credentials as AUTH PLAIN carries them
}

TEST_F(ExportMailWindowTest, MessageIsLoadedFromAChosenFileAndAnUnfitFileChangesNothing)
{
    QTemporaryDir dir;
    // The helper returns the path even if open or write fails; the checks on the memo would then
    // show it.
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QString letter =
        write("lettre.txt", "Madame, Monsieur,\r\nveuillez trouver ci-joint le relevé.\r\n");
    const QString big = write("gros.txt", QByteArray(2 * 1024 * 1024, 'x'));
    QString answer;
    tdv::report::FileRequest::Mode asked = tdv::report::FileRequest::Mode::Save;
    // The hook stands in for the file dialog: it returns answer and records the mode that was
    // asked for.
    tdv::report::setFileDialogHook([&](QWidget *, const tdv::report::FileRequest &r) {
        asked = r.mode;
        return answer;
    });
    struct Step {
        QString file;
        int boxes;
        const char *memo;
    };
    window->memMessage->setPlainText(QStringLiteral("avant"));
    // Three steps: an empty answer (the dialog was cancelled) leaves "avant" in place; the letter
    // is loaded with its CRLF ends shown as LF; the 2 MiB file raises one box and keeps the
    // letter.
    for (const Step &step : {Step{QString(), 0, "avant"}, // cancelled
                             Step{letter, 0, "Madame, Monsieur,\nveuillez trouver ci-joint le relevé.\n"},
                             Step{big, 1, "Madame, Monsieur,\nveuillez trouver ci-joint le relevé.\n"}}) {
        answer = step.file;
        dialogtest::BoxRecorder boxes;
        window->cmdCharger->click();
        EXPECT_EQ(boxes.boxes.size(), step.boxes) << step.file.toStdString();
        EXPECT_EQ(window->memMessage->toPlainText(), QString::fromUtf8(step.memo));
    }
    // The request is an Open, the mode left by the last step.
    EXPECT_EQ(asked, tdv::report::FileRequest::Mode::Open);
    // The hook is removed, so later code gets the real dialog again.
    tdv::report::setFileDialogHook({});
}

} // namespace
