// Table locks with their message, restructures and the table routines.
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/TableUtils.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

using namespace tdv::db;
using tdv::test::ProgramFolderTest;

namespace {

// Every message box is intercepted, recorded in boxes and answered Ok so that no dialog waits for
// input; TearDown removes the interceptor.
class TableRoutinesTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        Language = 1;
        session = &folder->session(QStringLiteral("MaSession"));
        folder->company();
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return int(tdv::ui::mrOk);
        });
    }
    void TearDown() override
    {
        tdv::ui::setMessageInterceptor({});
        ProgramFolderTest::TearDown();
    }
    std::unique_ptr<Table> table(const QString &name)
    {
        // An unopened Table bound to session MaSession and the "database" alias, with the object
        // name kept bare and the file name suffixed ".db".
        auto t = std::make_unique<Table>();
        t->setObjectName(name);
        t->setSessionName(QStringLiteral("MaSession"));
        t->setDatabaseName(QStringLiteral("database"));
        t->setTableName(name + QStringLiteral(".db"));
        return t;
    }
    Session *session = nullptr;
    QList<tdv::ui::MessageRecord> boxes;
};

TEST_F(TableRoutinesTest, BusyTableIsRefusedAtOnceWithItsMessageAndFreedWhenTheHolderDies)
{
    QProcess holder;
    // The helper process locks the given table in the company folder and prints LOCKED once it
    // holds it; the test waits up to 60 s for that line.
    holder.start(QStringLiteral(LOCK_HOLDER_PATH), {folder->companyPath(), QStringLiteral("Article")});
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    ASSERT_EQ(QString::fromUtf8(holder.readAllStandardOutput()).trimmed(), QStringLiteral("LOCKED"));

    auto article = table(QStringLiteral("Article"));
    // The refusal must come within 1000 ms, that is without waiting for the lock to come free.
    QElapsedTimer t;
    t.start();
    // The caller's label appears in brackets in the single message, the table's object name goes
    // to ErrorLog.txt under AppDir, and SilentAbort is thrown.
    EXPECT_THROW(LockTableOrAbort(*article, QStringLiteral("Articles")), tdv::SilentAbort);
    EXPECT_LT(t.elapsed(), 1000);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Erreur"));
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Table occupée...\nUne des tables concernée par le traitement est en cours "
                             "d'utilisation.\nTable : (Articles)\n\n"));
    QFile log(AppDir + QStringLiteral("ErrorLog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Module : Article")));

    auto client = table(QStringLiteral("Client"));
    // Another table is unaffected: the lock is taken, the table is left open, and it is released
    // by hand.
    EXPECT_NO_THROW(LockTableOrAbort(*client, QStringLiteral("Clients")));
    EXPECT_TRUE(client->isActive());
    client->unlockTable();

    holder.kill();
    holder.waitForFinished();
    // Once the holder is dead and its lock released, the lock succeeds and no further message is
    // shown.
    tdv::test::awaitReleaseOfDeadHolder(QStringLiteral("Article"));
    EXPECT_NO_THROW(LockTableOrAbort(*article, QStringLiteral("Articles")));
    article->unlockTable();
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(TableRoutinesTest, ChangeFieldTypeNeedsTheTableOpenAloneAndLeavesItClosed)
{
    auto art = table(QStringLiteral("Art_anx"));
    FieldChangeDescriptor d;
    d.type = FieldType::Long;
    try {
        // The first two calls show the preconditions in order: not open, then open without
        // exclusive mode, each with its own error.
        ChangeFieldType(*art, QStringLiteral("duree_garantie"), d);
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Table must be opened to restructure"));
    }
    art->open();
    try {
        ChangeFieldType(*art, QStringLiteral("duree_garantie"), d);
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Table must be opened exclusively to restructure"));
    }
    art->close();
    art->setExclusive(true);
    art->open();
    // The descriptor is reset so that only the type changes.
    d = FieldChangeDescriptor{};
    d.type = FieldType::Number;
    ChangeFieldType(*art, QStringLiteral("QTE_ARTICLE_FOUR"), d);
    // A successful change leaves the table closed; the new type is read back through the company
    // database, not through art.
    EXPECT_FALSE(art->isActive());
    for (const FieldDef &f : folder->company().fieldDefs(QStringLiteral("Art_anx")))
        if (f.name == QLatin1String("QTE_ARTICLE_FOUR"))
            EXPECT_EQ(f.type, FieldType::Number);
}

TEST_F(TableRoutinesTest, PasswordRoutinesAndPackNeedTheTableAlone)
{
    auto t = table(QStringLiteral("Marque"));
    // Adding a password to an unopened table leaves it closed, not exclusive and on the same
    // database.
    AddTablePassword(*t, QStringLiteral("secret"), QStringLiteral("database"));
    EXPECT_FALSE(t->isActive());
    EXPECT_FALSE(t->isExclusive());
    EXPECT_EQ(t->databaseName(), QStringLiteral("database"));

    // A second Table object holding Marque open blocks both removing the password and packing,
    // each with its own message.
    auto other = table(QStringLiteral("Marque"));
    other->open();
    try {
        RemoveTablePassword(*t, QStringLiteral("database"));
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Table must be opened in exclusive mode to remove passwords"));
    }
    try {
        PackTable(QStringLiteral("database"), QStringLiteral("Marque.db"));
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Table must be opened exclusively to pack"));
    }
    other->close();
    // Once the other holder closes, both succeed and the table still opens and takes a row.
    EXPECT_NO_THROW(RemoveTablePassword(*t, QStringLiteral("database")));
    EXPECT_NO_THROW(PackTable(QStringLiteral("database"), QStringLiteral("Marque.db")));
    // Still usable afterwards.
    other->open();
    other->append();
    other->fieldByName(QStringLiteral("Code_Marque"))->setAsInteger(1);
    other->fieldByName(QStringLiteral("NOM_MARQUE"))->setAsString(QStringLiteral("Acme"));
    other->post();
    EXPECT_EQ(other->recordCount(), 1);
}

TEST_F(TableRoutinesTest, FilesAreDeletedByMaskUntilOneCannotBe)
{
    const QString dir = folder->root() + QStringLiteral("/work");
    QDir().mkpath(dir);
    // With no matching file the call still returns true.
    EXPECT_TRUE(DeleteFilesByMask(dir + QStringLiteral("/*.tmp")));
    for (const char *n : {"a.tmp", "b.tmp", "c.tmp", "keep.txt"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(n));
        // Opening for writing creates each file empty.
        f.open(QIODevice::WriteOnly);
    }
    EXPECT_TRUE(DeleteFilesByMask(dir + QStringLiteral("/*.tmp")));
    // Only files matching the mask are deleted.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});

    // A directory named b.dat matches the mask but cannot be deleted as a file; with a.dat before
    // it and c.dat after it by name, the call is expected to return false, remove a.dat and keep
    // c.dat.
    QDir().mkpath(dir + QStringLiteral("/b.dat"));
    for (const char *n : {"a.dat", "c.dat"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(n));
        f.open(QIODevice::WriteOnly);
    }
    EXPECT_FALSE(DeleteFilesByMask(dir + QStringLiteral("/*.dat")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/a.dat")));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/c.dat"))) << "files after the failure stay";
}

} // namespace
