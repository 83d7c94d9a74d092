// The entries of libAnnexa.so called as the program calls them: each checks
// the caller token (the mail entry too) and the user as `users` holds it
// before it shows its window; the library exports each with its shape.
#include "shell/LibraryCall.h"

#include "testsupport/ProgramFolderFixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr int KnownUser = 7;

class AnnexaEntries : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        // The library finds the program folder and its engine configuration
        // from the environment, as an installed library does.
        qputenv("TRADIVO_HOME", QFile::encodeName(folder->root()));
        qputenv("TRADIVO_ENGINE_CONFIG", QFile::encodeName(folder->engineConfigPath()));
        SetLibraryFolder(QStringLiteral(TRADIVO_ANNEXA_LIBRARY_DIR));
        folder->common().exec(QStringLiteral("INSERT INTO users (Number, UserName, Level) VALUES (?, ?, ?)"),
                              {KnownUser, QStringLiteral("clerk"), 5});
        folder->company().exec(QStringLiteral("INSERT INTO SysDb (UserId) VALUES (?)"), {KnownUser});
        mainWindow = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        mainWindow.reset();
        SetLibraryFolder({});
        qunsetenv("TRADIVO_ENGINE_CONFIG");
        qunsetenv("TRADIVO_HOME");
        ProgramFolderTest::TearDown();
    }

    // Calls `entry` and answers the windows it shows: their system names,
    // each closed at once (boxes too).
    QStringList call(const char *entry, int userId, const char *token)
    {
        QStringList shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                // A copy of its own: the name's text may live in the library,
                // which is unloaded when the call returns.
                const QString name = dialog->objectName();
                shown << QString(name.constData(), name.size());
                dialog->done(2);
            }
        });
        closer.start(5);
        const quintptr handle = reinterpret_cast<quintptr>(mainWindow.get());
        const QByteArray alias(tdv::test::ProgramFolder::CompanyAlias);
        const bool called = CallLibraryEntry(TradivoLibrary::Annexa, entry, [&](void *address) {
            const QByteArray name(entry);
            if (name == "fmTabBord")
                reinterpret_cast<TTabBordEntry>(address)(handle, userId, 1, 2026, alias.constData(), "clerk",
                                                         token, "expert", 0, 0);
            else if (name == "fmPreference")
                reinterpret_cast<TPreferenceEntry>(address)(handle, userId, 1, alias.constData(), "clerk",
                                                            token, "expert", 0, 0);
            else if (name == "fmConfigMail" || name == "fmMaintenance" || name == "fmInfoSysteme" ||
                     name == "fmAbout")
                reinterpret_cast<TAnnexaEntry>(address)(handle, userId, 1, alias.constData(), "clerk", token,
                                                        0, 0);
            else
                reinterpret_cast<TMessagerieEntry>(address)(handle, userId, 1, "a@example.org", "", "",
                                                            alias.constData(), "clerk", "expert", token, 0,
                                                            0);
        });
        EXPECT_TRUE(called) << entry;
        return shown;
    }

    std::unique_ptr<QWidget> mainWindow;
};

TEST_F(AnnexaEntries, EveryEntryChecksTheTokenAndTheUserBeforeShowingItsWindow)
{
    struct Case {
        const char *entry;
        const char *window;
    } cases[] = {{"fmTabBord", "TfmTableauBord"},
                 {"fmPreference", "TfmPreference"},
                 {"fmConfigMail", "TfmConfigMail"},
                 {"fmMessagerie", "TfmMessagerie"},
                 {"fmMaintenance", "TfmMaintenance"},
                 {"fmInfoSysteme", "TfmInfoSysteme"},
                 {"fmAbout", "TfmAbout"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(CheckLibrary(TradivoLibrary::Annexa).state, LibraryState::Ready);
        EXPECT_TRUE(LibraryHasEntry(TradivoLibrary::Annexa, c.entry));
        EXPECT_TRUE(call(c.entry, KnownUser, "wrongtokn").isEmpty());
        EXPECT_TRUE(call(c.entry, KnownUser, nullptr).isEmpty());
        EXPECT_TRUE(call(c.entry, 999, CallerToken()).isEmpty());
        const QStringList shown = call(c.entry, KnownUser, CallerToken());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.front(), QString::fromLatin1(c.window));
    }
}

// The assistant takes no token and no user: it shows itself in the
// installation's first-start state only; otherwise it first asks a login
// (here cancelled), and nothing else is shown.
TEST_F(AnnexaEntries, TheFirstStartAssistantShowsItselfOnlyInTheFirstStartState)
{
    ASSERT_TRUE(LibraryHasEntry(TradivoLibrary::Annexa, "frmFirstStartAssist"));
    const auto callAssistant = [this](quint8 newDossier) {
        QStringList shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                // A copy of its own: the name's text may live in the library,
                // which is unloaded when the call returns.
                const QString name = dialog->objectName();
                shown << QString(name.constData(), name.size());
                dialog->done(2);
            }
        });
        closer.start(5);
        const QByteArray alias(tdv::test::ProgramFolder::CompanyAlias);
        EXPECT_TRUE(CallLibraryEntry(TradivoLibrary::Annexa, "frmFirstStartAssist", [&](void *address) {
            reinterpret_cast<TFirstStartEntry>(address)(
                newDossier, reinterpret_cast<quintptr>(mainWindow.get()), 1, alias.constData(), 0, 0);
        }));
        return shown;
    };
    folder->common().exec(QStringLiteral("UPDATE config_db SET First_Start = ?"), {true});
    EXPECT_EQ(callAssistant(0), QStringList{QStringLiteral("TfrmFirstStartAssist")});
    folder->common().exec(QStringLiteral("UPDATE config_db SET First_Start = ?"), {false});
    EXPECT_EQ(callAssistant(0), QStringList{QStringLiteral("TfrmLogin")});
    EXPECT_EQ(callAssistant(1), QStringList{QStringLiteral("TfrmLogin")});
}

} // namespace
