// The entries of libStocks.so called as the program calls them: the caller
// token is a version handshake and the user must be in `users` before the
// window shows; the library exports each entry with its shape, so the main
// window's commands that call them are available.
#include "shell/LibraryCall.h"

#include "testsupport/ProgramFolderFixture.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <gtest/gtest.h>

namespace {

constexpr int KnownUser = 7;

class StocksEntries : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        qputenv("TRADIVO_HOME", QFile::encodeName(folder->root()));
        qputenv("TRADIVO_ENGINE_CONFIG", QFile::encodeName(folder->engineConfigPath()));
        SetLibraryFolder(QStringLiteral(TRADIVO_STOCKS_LIBRARY_DIR));
        folder->common().exec(QStringLiteral("INSERT INTO users (Number, UserName, Level) VALUES (?, ?, ?)"),
                              {KnownUser, QStringLiteral("clerk"), 4});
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

    // Calls `entry` through `invoke` (its own shape); the windows it shows
    // are named and closed as they come.
    QStringList callEntry(const char *entry, const std::function<void(void *)> &invoke)
    {
        QStringList shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                const QString name = dialog->objectName();
                shown << QString(name.constData(), name.size());
                dialog->done(2);
            }
        });
        closer.start(5);
        EXPECT_TRUE(CallLibraryEntry(TradivoLibrary::Stocks, entry, invoke)) << entry;
        return shown;
    }

    // Calls `entry`; the windows it shows are named and closed as they come.
    QStringList call(const char *entry, int userId, const char *token)
    {
        QStringList shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                // A copy of its own: the name's text may live in the library,
                // which is unloaded after the call.
                const QString name = dialog->objectName();
                shown << QString(name.constData(), name.size());
                dialog->done(2);
            }
        });
        closer.start(5);
        const quintptr handle = reinterpret_cast<quintptr>(mainWindow.get());
        const QByteArray alias(tdv::test::ProgramFolder::CompanyAlias);
        const bool called = CallLibraryEntry(TradivoLibrary::Stocks, entry, [&](void *address) {
            reinterpret_cast<TStandardEntry>(address)(handle, userId, 5, 1, alias.constData(), "clerk",
                                                      "expert", token, 0, 0);
        });
        EXPECT_TRUE(called) << entry;
        return shown;
    }

    std::unique_ptr<QWidget> mainWindow;
};

TEST_F(StocksEntries, EachEntryChecksTheTokenAndTheUserBeforeShowingItsWindow)
{
    struct Case {
        const char *entry;
        const char *window;
    } cases[] = {{"fmMvtStock", "TfmMvtStock"}, {"fmRegulationStock", "TfmRegulationStock"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(CheckLibrary(TradivoLibrary::Stocks).state, LibraryState::Ready);
        // The main window's command lights up from the export.
        EXPECT_TRUE(LibraryHasEntry(TradivoLibrary::Stocks, c.entry));
        EXPECT_TRUE(call(c.entry, KnownUser, "wrongtokn").isEmpty());
        EXPECT_TRUE(call(c.entry, KnownUser, nullptr).isEmpty());
        EXPECT_TRUE(call(c.entry, 999, CallerToken()).isEmpty());
        const QStringList shown = call(c.entry, KnownUser, CallerToken());
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.front(), QString::fromLatin1(c.window));
    }
}

// The serial-number list and the register take one unused text after the
// token; the storage places take no token and no edition.
TEST_F(StocksEntries, TheSerialListTheRegisterAndThePlacesOpenTheirWindows)
{
    const quintptr handle = reinterpret_cast<quintptr>(mainWindow.get());
    const QByteArray alias(tdv::test::ProgramFolder::CompanyAlias);
    for (const auto &[entry, window] : {std::pair{"fmListeNumeroSerie", "TfmListeNumSerie"},
                                        std::pair{"fmInventaire", "TfmListeInventaire"}}) {
        SCOPED_TRACE(entry);
        EXPECT_TRUE(LibraryHasEntry(TradivoLibrary::Stocks, entry));
        for (const char *token : {"wrongtokn", CallerToken()}) {
            const QStringList shown = callEntry(entry, [&](void *address) {
                reinterpret_cast<TNumSerieEntry>(address)(handle, KnownUser, 5, 1, alias.constData(), "clerk",
                                                          "expert", token, "", 0, 0);
            });
            if (token == CallerToken()) {
                ASSERT_FALSE(shown.isEmpty());
                EXPECT_EQ(shown.front(), QString::fromLatin1(window));
            } else {
                EXPECT_TRUE(shown.isEmpty());
            }
        }
    }
    EXPECT_TRUE(LibraryHasEntry(TradivoLibrary::Stocks, "fmEmplacement"));
    for (int user : {999, KnownUser}) {
        const QStringList shown = callEntry("fmEmplacement", [&](void *address) {
            reinterpret_cast<TEmplacementEntry>(address)(handle, user, 5, 1, alias.constData(), "clerk", 0,
                                                         0);
        });
        if (user == KnownUser) {
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_EQ(shown.front(), QStringLiteral("TfrmListeEmplacement"));
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
    }
}

} // namespace
