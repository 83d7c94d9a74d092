// Calls into the libraries: the entry is found by name in the file loaded from
// the library folder, receives the arguments in their order, a wrong caller
// token makes it return at once, a missing entry or file skips the call, and
// the library is unloaded afterwards. The frame of the entries trusts the
// user's level only as `users` holds it, and leaves nothing open behind it.
// The entries are those of a library built for these tests
// (tests/testlib/TestEntries.cpp), which writes what it saw to a file.

#include "shell/LibraryCall.h"

#include "libs/common/EntryPoint.h"
#include "libs/fiscora/FiscoraClient.h"
#include "platform/os/IniFile.h"
#include "platform/os/Library.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using tdv::libs::EntryOutcome;

constexpr int ClerkId = 7;
constexpr int ClerkLevel = 2;
constexpr quintptr PictureHandle = 0x5151;
constexpr quintptr TextHandle = 0x7272;

class LibraryCalls : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        // The library finds the program folder and its engine configuration
        // as an installed library does: from the environment of the process.
        qputenv("TRADIVO_HOME", QFile::encodeName(folder->root()));
        qputenv("TRADIVO_ENGINE_CONFIG", QFile::encodeName(folder->engineConfigPath()));
        recordPath = folder->root() + QStringLiteral("/entries.jsonl");
        qputenv("TRADIVO_TEST_ENTRY_RECORD", QFile::encodeName(recordPath));

        // The test library under the reports library's name, alone in its folder.
        libraryFolder = folder->root() + QStringLiteral("/libraries");
        QDir().mkpath(libraryFolder);
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(TRADIVO_TEST_ENTRIES_PATH),
                        libraryFolder + QLatin1Char('/') + LibraryFileName(TradivoLibrary::Rapporta)));
        SetLibraryFolder(libraryFolder);

        folder->common().exec(QStringLiteral("INSERT INTO users (Number, UserName, Level) VALUES (?, ?, ?)"),
                              {ClerkId, QStringLiteral("clerk"), ClerkLevel});
        mainWindow = std::make_unique<QWidget>();
        mainWindow->setObjectName(QStringLiteral("MainForm"));
    }

    void TearDown() override
    {
        mainWindow.reset();
        SetLibraryFolder({});
        qunsetenv("TRADIVO_TEST_ENTRY_RECORD");
        qunsetenv("TRADIVO_ENGINE_CONFIG");
        qunsetenv("TRADIVO_HOME");
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
        ProgramFolderTest::TearDown();
    }

    // The events the library wrote, in order.
    QList<QJsonObject> events() const
    {
        QList<QJsonObject> list;
        QFile file(recordPath);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return list;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (!line.isEmpty())
                list << QJsonDocument::fromJson(line).object();
        }
        return list;
    }
    QJsonObject event(const QString &kind) const
    {
        for (const QJsonObject &e : events())
            if (e.value(QStringLiteral("event")).toString() == kind)
                return e;
        return {};
    }

    // Whether the file is mapped into the process now (a look-up that loads
    // nothing and is released at once).
    // The boxes the program start shows about its libraries.
    static QList<tdv::ui::MessageRecord> startBoxes()
    {
        QList<tdv::ui::MessageRecord> boxes;
        tdv::ui::setMessageInterceptor([&](const tdv::ui::MessageRecord &r) {
            boxes << r;
            return int(tdv::ui::mrOk);
        });
        ReportLibraryProblemsAtStart();
        tdv::ui::setMessageInterceptor({});
        return boxes;
    }
    static bool isMapped(const QString &path)
    {
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return false;
        dlclose(handle);
        return true;
    }
    QString libraryPath() const { return LibraryFilePath(TradivoLibrary::Rapporta); }

    // The library's window is modal: closed from inside its loop while the
    // object lives.
    class ModalCloser {
    public:
        ModalCloser()
        {
            QObject::connect(&timer_, &QTimer::timeout, [] {
                if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                    dialog->done(1);
            });
            timer_.start(5);
        }

    private:
        QTimer timer_;
    };

    bool callStatement(quintptr appHandle, int userId, quint16 passedLevel, int language, const char *token,
                       const char *alias = "Test")
    {
        ModalCloser closer;
        return CallLibraryEntry(TradivoLibrary::Rapporta, "fmEtatCommande", [&](void *address) {
            reinterpret_cast<TStandardEntry>(address)(appHandle, userId, passedLevel, language, alias,
                                                      "clerk", "commercial", token, PictureHandle,
                                                      TextHandle);
        });
    }

    QString recordPath;
    QString libraryFolder;
    std::unique_ptr<QWidget> mainWindow;
};

TEST_F(LibraryCalls, EntryReceivesItsArgumentsAndRunsInItsOwnSessionThenIsUnloaded)
{
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    ASSERT_FALSE(isMapped(libraryPath()));
    const quintptr handle = reinterpret_cast<quintptr>(mainWindow.get());

    ASSERT_TRUE(callStatement(handle, ClerkId, 5, 2, CallerToken()));

    const QJsonObject call = event(QStringLiteral("call"));
    EXPECT_EQ(call.value(QStringLiteral("args")).toString(),
              QStringList({QString::number(handle), QString::number(ClerkId), QStringLiteral("5"),
                           QStringLiteral("2"), QStringLiteral("Test"), QStringLiteral("clerk"),
                           QStringLiteral("commercial"), QString::fromLatin1(CallerToken()),
                           QString::number(PictureHandle), QString::number(TextHandle)})
                  .join(QLatin1Char('|')));

    const QJsonObject window = event(QStringLiteral("window"));
    ASSERT_FALSE(window.isEmpty()) << "the window was not made";
    // The level passed (5) is not believed: users.Level is.
    EXPECT_EQ(window.value(QStringLiteral("UserLevel")).toInt(), ClerkLevel);
    EXPECT_EQ(window.value(QStringLiteral("UserId")).toInt(), ClerkId);
    EXPECT_EQ(window.value(QStringLiteral("UserName")).toString(), QStringLiteral("clerk"));
    EXPECT_EQ(window.value(QStringLiteral("AliasName")).toString(), QStringLiteral("Test"));
    EXPECT_EQ(window.value(QStringLiteral("Edition")).toString(), QStringLiteral("commercial"));
    EXPECT_EQ(window.value(QStringLiteral("Language")).toInt(), 2);
    EXPECT_EQ(window.value(QStringLiteral("AppHandle")).toString(), QString::number(handle));
    EXPECT_EQ(window.value(QStringLiteral("ImageModule")).toString(), QString::number(PictureHandle));
    EXPECT_EQ(window.value(QStringLiteral("StringModule")).toString(), QString::number(TextHandle));
    EXPECT_EQ(window.value(QStringLiteral("owner")).toString(), QString::number(handle));
    EXPECT_TRUE(window.value(QStringLiteral("ownerIsParent")).toBool());
    EXPECT_FALSE(window.value(QStringLiteral("rightToLeft")).toBool());
    EXPECT_EQ(window.value(QStringLiteral("session")).toString(), QStringLiteral("SessionDll"));
    EXPECT_TRUE(window.value(QStringLiteral("sessionFound")).toBool());
    EXPECT_TRUE(window.value(QStringLiteral("sessionActive")).toBool());
    EXPECT_TRUE(window.value(QStringLiteral("tablePasswordHeld")).toBool());
    EXPECT_TRUE(window.value(QStringLiteral("companyOpen")).toBool());
    EXPECT_EQ(window.value(QStringLiteral("companyAlias")).toString(), QStringLiteral("Test"));
    EXPECT_TRUE(window.value(QStringLiteral("DM1")).toBool());

    const QJsonObject back = event(QStringLiteral("return"));
    EXPECT_EQ(back.value(QStringLiteral("outcome")).toInt(), int(EntryOutcome::Shown));
    EXPECT_FALSE(back.value(QStringLiteral("sessionLeft")).toBool());
    EXPECT_FALSE(back.value(QStringLiteral("DM1Left")).toBool());

    // Nothing of the call stays: no connection, no mapping; the caller's
    // databases are still usable.
    EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore);
    EXPECT_FALSE(isMapped(libraryPath()));
    EXPECT_EQ(folder->common()
                  .scalar(QStringLiteral("SELECT Level FROM users WHERE Number = ?"), {ClerkId})
                  .toInt(),
              ClerkLevel);
}

TEST_F(LibraryCalls, WrongOrMissingTokenReturnsAtOnce)
{
    const std::string longer = std::string(CallerToken()) + "x";
    const std::string shorter = std::string(CallerToken()).substr(1);
    for (const char *token :
         {"wrongtokn", "", longer.c_str(), shorter.c_str(), static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(token ? token : "<null>");
        QFile::remove(recordPath);
        ASSERT_TRUE(callStatement(reinterpret_cast<quintptr>(mainWindow.get()), ClerkId, 5, 1, token));
        EXPECT_TRUE(event(QStringLiteral("window")).isEmpty());
        const QJsonObject back = event(QStringLiteral("return"));
        EXPECT_EQ(back.value(QStringLiteral("outcome")).toInt(), int(EntryOutcome::WrongToken));
        EXPECT_FALSE(back.value(QStringLiteral("sessionLeft")).toBool());
        EXPECT_FALSE(isMapped(libraryPath()));
    }
}

TEST_F(LibraryCalls, UnknownUserIsRefusedWhateverLevelIsPassed)
{
    ASSERT_TRUE(callStatement(reinterpret_cast<quintptr>(mainWindow.get()), 999, 5, 1, CallerToken()));
    EXPECT_TRUE(event(QStringLiteral("window")).isEmpty());
    const QJsonObject back = event(QStringLiteral("return"));
    EXPECT_EQ(back.value(QStringLiteral("outcome")).toInt(), int(EntryOutcome::UnknownUser));
    EXPECT_FALSE(back.value(QStringLiteral("sessionLeft")).toBool());
}

TEST_F(LibraryCalls, FailureInsideTheEntryIsLoggedAndLeavesNothingOpen)
{
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    ASSERT_TRUE(callStatement(reinterpret_cast<quintptr>(mainWindow.get()), ClerkId, 2, 1, CallerToken(),
                              "DossierInconnu"));
    EXPECT_TRUE(event(QStringLiteral("window")).isEmpty());
    const QJsonObject back = event(QStringLiteral("return"));
    EXPECT_EQ(back.value(QStringLiteral("outcome")).toInt(), int(EntryOutcome::Failed));
    EXPECT_FALSE(back.value(QStringLiteral("sessionLeft")).toBool());
    EXPECT_FALSE(back.value(QStringLiteral("DM1Left")).toBool());
    EXPECT_EQ(QSqlDatabase::connectionNames(), connectionsBefore);
    QFile log(folder->root() + QStringLiteral("/ErrorLog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("Module : fmEtatCommande"))) << qPrintable(logged);
    EXPECT_TRUE(logged.contains(QStringLiteral("DossierInconnu"))) << qPrintable(logged);
    EXPECT_FALSE(isMapped(libraryPath()));
}

// A library has its own copy of the engine: on a server installation it goes
// to the database server named in quelsor.ini, as the program does, and a
// server that does not answer fails the call with its cause instead of a
// company database made anew in the folder.
TEST_F(LibraryCalls, OnAServerInstallationTheLibraryReachesTheDatabaseServer)
{
    tdv::os::IniFile quelsor(folder->root() + QStringLiteral("/quelsor.ini"));
    quelsor.writeString(QStringLiteral("NET_PARAM"), QStringLiteral("InstallType"), QStringLiteral("S"));
    quelsor.writeString(QStringLiteral("DatabaseServer"), QStringLiteral("Host"),
                        QStringLiteral("127.0.0.1"));
    quelsor.writeInteger(QStringLiteral("DatabaseServer"), QStringLiteral("Port"), 1); // nothing listens
    quelsor.writeString(QStringLiteral("DatabaseServer"), QStringLiteral("User"), QStringLiteral("tradivo"));
    ASSERT_TRUE(quelsor.save());
    ASSERT_TRUE(callStatement(reinterpret_cast<quintptr>(mainWindow.get()), ClerkId, 2, 1, CallerToken()));
    EXPECT_TRUE(event(QStringLiteral("window")).isEmpty());
    EXPECT_EQ(event(QStringLiteral("return")).value(QStringLiteral("outcome")).toInt(),
              int(EntryOutcome::Failed));
    QFile log(folder->root() + QStringLiteral("/ErrorLog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("127.0.0.1 (port 1) cannot be reached")))
        << qPrintable(logged);

    // Back to a single workstation: the next call opens the folder's file.
    quelsor.writeString(QStringLiteral("NET_PARAM"), QStringLiteral("InstallType"), QStringLiteral("M"));
    ASSERT_TRUE(quelsor.save());
    ASSERT_TRUE(callStatement(reinterpret_cast<quintptr>(mainWindow.get()), ClerkId, 2, 1, CallerToken()));
    EXPECT_TRUE(event(QStringLiteral("window")).value(QStringLiteral("companyOpen")).toBool());
}

TEST_F(LibraryCalls, MissingEntryOrFileSkipsTheCall)
{
    bool invoked = false;
    EXPECT_FALSE(
        CallLibraryEntry(TradivoLibrary::Rapporta, "fmEtatInconnu", [&](void *) { invoked = true; }));
    EXPECT_FALSE(invoked);
    EXPECT_FALSE(isMapped(libraryPath()));
    EXPECT_FALSE(LibraryHasEntry(TradivoLibrary::Rapporta, "fmEtatInconnu"));
    EXPECT_TRUE(LibraryHasEntry(TradivoLibrary::Rapporta, "fmEtatCommande"));
    EXPECT_FALSE(isMapped(libraryPath()));

    // No stock library in the folder.
    EXPECT_FALSE(CallLibraryEntry(TradivoLibrary::Stocks, "fmEmplacement", [&](void *) { invoked = true; }));
    EXPECT_FALSE(invoked);
    // A folder that is not absolute loads nothing, whatever the current folder holds.
    const QString current = QDir::currentPath();
    QDir::setCurrent(folder->root());
    SetLibraryFolder(QStringLiteral("libraries"));
    EXPECT_FALSE(LibraryHasEntry(TradivoLibrary::Rapporta, "fmEtatCommande"));
    QDir::setCurrent(current);
}

TEST_F(LibraryCalls, TheStartCheckAndTheMenusLoadALibraryOncePerFile)
{
    const auto loads = [&] {
        int n = 0;
        for (const QJsonObject &e : events())
            n += e.value(QStringLiteral("event")).toString() == QLatin1String("loaded") ? 1 : 0;
        return n;
    };
    // The start check, then every menu item of the library asks for its entry.
    EXPECT_EQ(CheckLibrary(TradivoLibrary::Rapporta).state, LibraryState::Ready);
    for (const char *entry :
         {"fmEtatCommande", "fmEtatStock", "fmEmplacement", "fmConfigMail", "fmEtatInconnu"})
        LibraryHasEntry(TradivoLibrary::Rapporta, entry);
    EXPECT_TRUE(LibraryHasEntry(TradivoLibrary::Rapporta, "fmEtatCommande"));
    EXPECT_FALSE(LibraryHasEntry(TradivoLibrary::Rapporta, "fmEtatStock"));
    EXPECT_TRUE(LibraryProblems().filter(LibraryFileName(TradivoLibrary::Rapporta)).isEmpty());
    EXPECT_EQ(loads(), 1);
    EXPECT_FALSE(isMapped(libraryPath()));

    // Another file in its place is looked at again: a library of an older
    // shape loses the entry it changed.
    ASSERT_TRUE(QFile::remove(libraryPath()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TRADIVO_TEST_ENTRIES_OLDSHAPE_PATH), libraryPath()));
    EXPECT_FALSE(LibraryHasEntry(TradivoLibrary::Rapporta, "fmEmplacement"));
    EXPECT_TRUE(LibraryHasEntry(TradivoLibrary::Rapporta, "fmEtatCommande"));
    EXPECT_EQ(CheckLibrary(TradivoLibrary::Rapporta).state, LibraryState::WrongShape);
    EXPECT_EQ(loads(), 2);
    // Gone: missing at once.
    ASSERT_TRUE(QFile::remove(libraryPath()));
    EXPECT_FALSE(LibraryHasEntry(TradivoLibrary::Rapporta, "fmEtatCommande"));
    EXPECT_EQ(CheckLibrary(TradivoLibrary::Rapporta).state, LibraryState::Missing);
}

TEST_F(LibraryCalls, ALibraryOfAnotherContractIsNeverCalledAndIsReportedAtStart)
{
    // Reports: the right contract. Extensions: no contract (an older build).
    // Stocks: another contract. Backup: a damaged file.
    const auto place = [&](const char *from, TradivoLibrary lib) {
        ASSERT_TRUE(QFile::copy(QString::fromLatin1(from), LibraryFilePath(lib)));
    };
    place(TRADIVO_TEST_ENTRIES_NOCONTRACT_PATH, TradivoLibrary::Annexa);
    place(TRADIVO_TEST_ENTRIES_OTHERCONTRACT_PATH, TradivoLibrary::Stocks);
    {
        QFile damaged(LibraryFilePath(TradivoLibrary::Sauvegra));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray("\x7f"
                                 "ELF",
                                 4) +
                      QByteArray(300, '\x01'));
    }
    struct Case {
        TradivoLibrary lib;
        LibraryState state;
    };
    const Case cases[] = {{TradivoLibrary::Rapporta, LibraryState::Ready},
                          {TradivoLibrary::Annexa, LibraryState::NoContract},
                          {TradivoLibrary::Stocks, LibraryState::OtherContract},
                          {TradivoLibrary::Sauvegra, LibraryState::Unloadable}};
    for (const Case &c : cases) {
        SCOPED_TRACE(LibraryFileName(c.lib).toStdString());
        EXPECT_EQ(CheckLibrary(c.lib).state, c.state);
        bool invoked = false;
        EXPECT_EQ(CallLibraryEntry(c.lib, "fmEmplacement", [&](void *) { invoked = true; }),
                  c.state == LibraryState::Ready);
        EXPECT_EQ(invoked, c.state == LibraryState::Ready);
        EXPECT_FALSE(isMapped(LibraryFilePath(c.lib)));
    }

    // At start: one box names each unusable library, the program goes on.
    QFile::remove(LibraryFilePath(TradivoLibrary::Sauvegra));
    const QList<tdv::ui::MessageRecord> boxes = startBoxes();
    ASSERT_EQ(boxes.size(), 1);
    const QString text = boxes[0].text;
    for (TradivoLibrary lib : {TradivoLibrary::Annexa, TradivoLibrary::Stocks, TradivoLibrary::Sauvegra})
        EXPECT_TRUE(text.contains(LibraryFileName(lib))) << text.toStdString();
    EXPECT_FALSE(text.contains(LibraryFileName(TradivoLibrary::Rapporta))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("fichier introuvable"))) << text.toStdString();

    // All four ready: no box.
    for (TradivoLibrary lib : {TradivoLibrary::Annexa, TradivoLibrary::Stocks, TradivoLibrary::Sauvegra}) {
        QFile::remove(LibraryFilePath(lib));
        place(TRADIVO_TEST_ENTRIES_PATH, lib);
    }
    EXPECT_TRUE(LibraryProblems().isEmpty()) << LibraryProblems().join(u'\n').toStdString();
}

// A library that kept the contract version but gives one entry another
// shape: that entry is never called (it would read its arguments wrongly)
// and the start box names the library; its other entries still work.
TEST_F(LibraryCalls, AnEntryOfAnotherShapeIsNeverCalledAndIsReportedAtStart)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(TRADIVO_TEST_ENTRIES_OLDSHAPE_PATH),
                            LibraryFilePath(TradivoLibrary::Stocks)));
    const LibraryCheck check = CheckLibrary(TradivoLibrary::Stocks);
    EXPECT_EQ(check.state, LibraryState::WrongShape);
    EXPECT_EQ(check.detail, QStringLiteral("fmEmplacement"));
    bool invoked = false;
    EXPECT_FALSE(CallLibraryEntry(TradivoLibrary::Stocks, "fmEmplacement", [&](void *) { invoked = true; }));
    EXPECT_FALSE(invoked);
    EXPECT_FALSE(LibraryHasEntry(TradivoLibrary::Stocks, "fmEmplacement"));
    EXPECT_TRUE(LibraryHasEntry(TradivoLibrary::Stocks, "fmListeNumeroSerie"));
    EXPECT_FALSE(isMapped(LibraryFilePath(TradivoLibrary::Stocks)));
    // The right library keeps its entry.
    EXPECT_TRUE(LibraryHasEntry(TradivoLibrary::Rapporta, "fmEmplacement"));
    EXPECT_STREQ(ExpectedEntryShape("fmEmplacement"), EntryShape<TEmplacementEntry>());
    EXPECT_EQ(ExpectedEntryShape("fmEtatInconnu"), nullptr);
    const QString problems = LibraryProblems().join(u'\n');
    EXPECT_TRUE(problems.contains(LibraryFileName(TradivoLibrary::Stocks) + QStringLiteral(" : ")))
        << problems.toStdString();
    EXPECT_TRUE(problems.contains(QStringLiteral("fmEmplacement"))) << problems.toStdString();
}

// A damaged stamp-duty library is said in the same box as the others, and a
// stamp computed meanwhile is refused with a message, never a crash.
TEST_F(LibraryCalls, ADamagedStampDutyLibraryIsReportedWithTheOthers)
{
    EXPECT_TRUE(tdv::fiscora::libraryProblem().isEmpty()) << tdv::fiscora::libraryProblem().toStdString();
    EXPECT_EQ(tdv::fiscora::stampAmount(10000000, 10000, CallerToken()), 100000); // 1000 at 1 % is 10
    const QString damaged = libraryFolder + QStringLiteral("/libFiscora.so");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x7f"
                           "ELF",
                           4) +
                QByteArray(300, '\x02'));
    }
    tdv::fiscora::setLibraryPath(damaged);
    struct Restore {
        ~Restore() { tdv::fiscora::setLibraryPath({}); }
    } restore;
    EXPECT_FALSE(tdv::fiscora::libraryProblem().isEmpty());
    EXPECT_THROW(tdv::fiscora::stampAmount(10000000, 10000, CallerToken()), tdv::fiscora::FiscoraUnavailable);
    for (TradivoLibrary lib : {TradivoLibrary::Annexa, TradivoLibrary::Stocks, TradivoLibrary::Sauvegra})
        ASSERT_TRUE(QFile::copy(QStringLiteral(TRADIVO_TEST_ENTRIES_PATH), LibraryFilePath(lib)));
    const QList<tdv::ui::MessageRecord> boxes = startBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(damaged)) << boxes[0].text.toStdString();
}

TEST_F(LibraryCalls, EntryWithoutTokenAdoptsOnlyALiveWindowAndMirrorsForArabic)
{
    ModalCloser closer;
    ASSERT_TRUE(CallLibraryEntry(TradivoLibrary::Rapporta, "fmEmplacement", [&](void *address) {
        // A handle that designates no window of the application.
        reinterpret_cast<TEmplacementEntry>(address)(quintptr(0x10), ClerkId, 1, 3, "Test", "clerk",
                                                     PictureHandle, TextHandle);
    }));
    const QJsonObject window = event(QStringLiteral("window"));
    ASSERT_FALSE(window.isEmpty());
    EXPECT_EQ(window.value(QStringLiteral("owner")).toString(), QStringLiteral("0"));
    EXPECT_TRUE(window.value(QStringLiteral("rightToLeft")).toBool());
    EXPECT_EQ(window.value(QStringLiteral("UserLevel")).toInt(), ClerkLevel);
    EXPECT_EQ(event(QStringLiteral("return")).value(QStringLiteral("outcome")).toInt(),
              int(EntryOutcome::Shown));
    // The program's own windows keep their direction.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(isMapped(libraryPath()));
}

// The library carries its own copy of the database engine, whose connections
// live in the one registry of the process: the call must leave every
// connection of the program open and pointing at the same file.
TEST_F(LibraryCalls, CallerConnectionsSurviveTheCall)
{
    folder->company(); // the program's own open connections
    folder->common();
    QHash<QString, QString> before;
    for (const QString &name : QSqlDatabase::connectionNames()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            before.insert(name, db.databaseName());
    }
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(callStatement(reinterpret_cast<quintptr>(mainWindow.get()), ClerkId, 5, 1, CallerToken()));
    EXPECT_EQ(event(QStringLiteral("return")).value(QStringLiteral("outcome")).toInt(),
              int(EntryOutcome::Shown));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QSqlDatabase db = QSqlDatabase::database(it.key(), false);
        EXPECT_TRUE(db.isOpen()) << qPrintable(it.key());
        EXPECT_EQ(db.databaseName(), it.value()) << qPrintable(it.key());
    }
}

TEST(ProgramLibraries, TheFourLibrariesLoadFromBesideTheProgram)
{
    tdv::test::ensureApplication();
    SetLibraryFolder({});
    EXPECT_EQ(LibraryFolder(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
    for (TradivoLibrary lib : {TradivoLibrary::Rapporta, TradivoLibrary::Annexa, TradivoLibrary::Stocks,
                               TradivoLibrary::Sauvegra}) {
        tdv::os::Library library(LibraryFilePath(lib));
        EXPECT_TRUE(library.isLoaded()) << qPrintable(library.errorString());
        // Each declares the program's contract.
        EXPECT_EQ(CheckLibrary(lib).state, LibraryState::Ready) << qPrintable(LibraryFileName(lib));
    }
    EXPECT_TRUE(LibraryProblems().isEmpty());
}

} // namespace
