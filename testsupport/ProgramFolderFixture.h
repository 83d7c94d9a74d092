#pragma once
// A fresh temporary program folder per test:
//   <root>/engine.cfg               engine configuration (aliases quelsor, Test)
//   <root>/base/tables.sqlite       the delivered common database
//   <root>/Dossiers/Test/data/      an empty company folder made from the definitions
// AppDir and the engine configuration point at it while it lives. The two
// databases are built once per test process and copied for each test, so a
// fixture costs a few milliseconds (on the test server they are built
// afresh for each test, every schema of the process's installation
// dropped first).

#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/SavedGlobals.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tdv::test {

class ProgramFolder {
public:
    // The administrator's password in every fixture.
    static constexpr const char *AdminPassword = "admin1";
    static constexpr const char *CompanyAlias = "Test";

    ProgramFolder();
    ~ProgramFolder();

    QString root() const;        // no trailing separator
    QString basePath() const;    // root/base
    QString companyPath() const; // root/Dossiers/Test/data
    QString engineConfigPath() const;

    // Adds another empty company folder (tables created) under its alias.
    QString addCompany(const QString &alias);

    // A session of the given name with the common database (alias quelsor)
    // and the company database ("database", bound to the Test alias). The
    // session belongs to the fixture.
    tdv::db::Session &session(const QString &name = QStringLiteral("TestSession"));
    tdv::db::Database &common();
    tdv::db::Database &company();

private:
    QTemporaryDir dir_;
    std::unique_ptr<tdv::db::Session> session_;
    std::unique_ptr<tdv::db::Database> company_;
};

// gtest fixture: `folder` is ready in every test.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override { folder = std::make_unique<ProgramFolder>(); }
    void TearDown() override { folder.reset(); }
    std::unique_ptr<ProgramFolder> folder;
    SavedGlobals globals; // made before SetUp, restores after TearDown
};

// A QApplication for tests that need widgets or message boxes (offscreen).
void ensureApplication();

// True on the "pg." registrations: every database of the test process lives
// on the throw-away PostgreSQL cluster, in a server database of the
// process's own (its worker processes inherit it), dropped when the tests
// end. The fixture then builds the common and company databases there
// instead of copying their files.
bool onTestServer();

// The engine refusing a statement (a full disk, a locked page), on either
// engine: a trigger `name` that fails `event` ("BEFORE UPDATE ON Stocks",
// "BEFORE UPDATE OF Theorique ON Article") with `message`; dropRefusal takes
// it away again.
void refuseStatements(tdv::db::Database &db, const QString &name, const QString &event,
                      const QString &message);
void dropRefusal(tdv::db::Database &db, const QString &name);

// After killing a process that held the write lock of the company's `table`:
// the server ends the dead session as soon as it sees its connection drop, a
// few milliseconds later (a lock file's lock goes with the process at once).
// Waits up to a second for that on the server; nothing on SQLite.
void awaitReleaseOfDeadHolder(const QString &table);

} // namespace tdv::test
