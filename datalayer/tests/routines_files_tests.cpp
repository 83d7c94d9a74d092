// Files and folders, the text export of a dataset, the desktop and the
// network helpers (loopback and local folders only).
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/DesktopOpen.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

using namespace tdv::db;
using tdv::test::ProgramFolderTest;

namespace {

// Fixture for these tests. ProgramFolderTest provides AppDir and folder, and every relative path
// used by make and read is taken from AppDir, which is the program folder that DeleteFolder must
// refuse to remove.
class RoutinesFiles : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // Language is a global setting; 1 selects the French texts that the export test checks,
        // such as "Date d'impression".
        Language = 1;
        root = QDir(AppDir);
    }
    // Writes content to root/relative, replacing any existing file; the default content "x" is one
    // byte. An ASSERT inside this void helper only ends the helper, not the calling test.
    void make(const QString &relative, const QByteArray &content = "x")
    {
        const QString path = root.filePath(relative);
        // QFile::open does not create folders, so "d/sub/deeper/e.txt" needs d, d/sub and
        // d/sub/deeper to be made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // A file that cannot be opened reads as an empty string, so a missing file and an empty file
    // compare the same here.
    QString read(const QString &relative) const
    {
        QFile f(root.filePath(relative));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QDir root;
};

TEST_F(RoutinesFiles, SizesAndDates)
{
    // The sizes are 10 and 5 directly in d, 100 in d/sub and 1000 in d/sub/deeper.
    make(QStringLiteral("d/a.txt"), QByteArray(10, 'a'));
    make(QStringLiteral("d/b.txt"), QByteArray(5, 'b'));
    make(QStringLiteral("d/sub/c.txt"), QByteArray(100, 'c'));
    make(QStringLiteral("d/sub/deeper/e.txt"), QByteArray(1000, 'e'));
    EXPECT_EQ(FileSizeOf(root.filePath(QStringLiteral("d/a.txt"))), 10);
    // A missing file gives 0 from FileSizeOf but "-1" from FileSizeText, so only the text form
    // tells it apart from an empty file.
    EXPECT_EQ(FileSizeOf(root.filePath(QStringLiteral("d/none"))), 0);
    QString text;
    text = FileSizeText(root.filePath(QStringLiteral("d/b.txt")));
    EXPECT_EQ(text, QStringLiteral("5"));
    text = FileSizeText(root.filePath(QStringLiteral("d/none")));
    EXPECT_EQ(text, QStringLiteral("-1"));
    EXPECT_TRUE(FileDateOf(root.filePath(QStringLiteral("d/a.txt"))).isValid());
    EXPECT_FALSE(FileDateOf(root.filePath(QStringLiteral("d/none"))).isValid());
    // With false, only files directly in d count: 10 + 5 = 15. With true, subfolders at every
    // depth add 100 + 1000, giving 1115.
    EXPECT_EQ(FolderSize(root.filePath(QStringLiteral("d")), false), 15);
    EXPECT_EQ(FolderSize(root.filePath(QStringLiteral("d")), true), 1115);
    // A trailing separator gives the same total, and a missing folder counts 0 instead of failing.
    EXPECT_EQ(FolderSize(root.filePath(QStringLiteral("d/")), true), 1115);
    EXPECT_EQ(FolderSize(root.filePath(QStringLiteral("none")), true), 0);
}

TEST_F(RoutinesFiles, DeleteFolderRemovesTreesButNeverTheProgramFolder)
{
    make(QStringLiteral("temp_mail/a.txt"));
    make(QStringLiteral("temp_mail/sub/b.txt"));
    // The whole tree goes, nested subfolder included; a second call on the vanished path returns
    // false.
    EXPECT_TRUE(DeleteFolder(root.filePath(QStringLiteral("temp_mail"))));
    EXPECT_FALSE(root.exists(QStringLiteral("temp_mail")));
    EXPECT_FALSE(DeleteFolder(root.filePath(QStringLiteral("temp_mail")))) << "already gone";

    make(QStringLiteral("one.txt"));
    // A plain file path is accepted and deleted as well.
    EXPECT_TRUE(DeleteFolder(root.filePath(QStringLiteral("one.txt"))));
    EXPECT_FALSE(root.exists(QStringLiteral("one.txt")));

    // A link to a folder: the link goes, what it points to stays.
    make(QStringLiteral("kept/k.txt"));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("kept")), root.filePath(QStringLiteral("link"))));
    EXPECT_TRUE(DeleteFolder(root.filePath(QStringLiteral("link"))));
    // k.txt still being there shows the deletion did not follow the link into kept.
    EXPECT_TRUE(root.exists(QStringLiteral("kept/k.txt")));
    // Named with a trailing separator, the link is still what goes.
    for (const char *suffix : {"/", "//", "/."}) {
        ASSERT_TRUE(
            QFile::link(root.filePath(QStringLiteral("kept")), root.filePath(QStringLiteral("link"))));
        EXPECT_TRUE(DeleteFolder(root.filePath(QStringLiteral("link")) + QLatin1String(suffix))) << suffix;
        EXPECT_FALSE(QFileInfo(root.filePath(QStringLiteral("link"))).isSymLink()) << suffix;
        EXPECT_TRUE(root.exists(QStringLiteral("kept/k.txt"))) << suffix;
    }

    // cleanPath drops a trailing separator, so AppDir and program name the same folder in two
    // spellings.
    const QString program = QDir::cleanPath(AppDir);
    // Refused: empty, blank, the filesystem root, the program folder as given, cleaned, and
    // reached through "base/..", and the parent that contains it. Each must return false.
    for (const QString &refused : {QString(), QStringLiteral("  "), QStringLiteral("/"), AppDir, program,
                                   program + QStringLiteral("/base/.."), QFileInfo(program).path()}) {
        EXPECT_FALSE(DeleteFolder(refused)) << refused.toStdString();
    }
    // base and kept/k.txt surviving show that no refused call removed anything before returning
    // false.
    EXPECT_TRUE(root.exists(QStringLiteral("base")));
    EXPECT_TRUE(root.exists(QStringLiteral("kept/k.txt")));
}

TEST_F(RoutinesFiles, MoveFolderMovesFilesOnly)
{
    // dst/a.txt already holds "old a", so the move must overwrite an existing target file.
    make(QStringLiteral("src/a.txt"), "new a");
    make(QStringLiteral("src/b.txt"));
    make(QStringLiteral("src/sub/c.txt"));
    make(QStringLiteral("dst/a.txt"), "old a");
    // Only files directly in src move: a.txt replaces the old one and b.txt joins it, while
    // sub/c.txt stays in src and no dst/sub appears.
    EXPECT_TRUE(MoveFolder(root.filePath(QStringLiteral("src")), root.filePath(QStringLiteral("dst"))));
    EXPECT_EQ(read(QStringLiteral("dst/a.txt")), QStringLiteral("new a"));
    EXPECT_TRUE(root.exists(QStringLiteral("dst/b.txt")));
    EXPECT_FALSE(root.exists(QStringLiteral("src/a.txt")));
    EXPECT_TRUE(root.exists(QStringLiteral("src/sub/c.txt")));
    EXPECT_FALSE(root.exists(QStringLiteral("dst/sub")));
    // After the first move, src holds only the folder sub, so there is no file to move; the
    // destination new/place does not exist yet, and the call still returns true.
    EXPECT_TRUE(MoveFolder(root.filePath(QStringLiteral("src")), root.filePath(QStringLiteral("new/place"))));
    // A missing source folder returns false.
    EXPECT_FALSE(MoveFolder(root.filePath(QStringLiteral("none")), root.filePath(QStringLiteral("dst"))));
}

TEST_F(RoutinesFiles, CopyTreeFlatAndSubfolderListsRecordPathsFromTheProgramFolder)
{
    make(QStringLiteral("Dossiers/Test/a.txt"), "a");
    make(QStringLiteral("Dossiers/Test/z/b.txt"), "b");
    make(QStringLiteral("Dossiers/Test/z/y/c.txt"), "c");
    // h.txt sits under a dot folder: it is neither copied nor listed, although ListSubfolders
    // still reports the folder.
    make(QStringLiteral("Dossiers/Test/.hidden/h.txt"), "h");
    make(QStringLiteral("Dossiers/Test/m/a.txt"), "second a"); // same name: the first copy stays
    // The copy of z/y/c.txt must not overwrite this file, as the check on staging/c.txt shows.
    make(QStringLiteral("staging/c.txt"), "already there");

    QStringList files;
    QStringList progress;
    // Every file of the tree lands in the single staging folder without its subfolders. Each path,
    // relative to the program folder, is appended to files, and the callback receives one label
    // per file.
    CopyTreeFlat(root.filePath(QStringLiteral("Dossiers/Test")), files,
                 root.filePath(QStringLiteral("staging")), [&](const QString &label) { progress << label; });
    // data/tables.sqlite is part of the folder too (on the server the
    // company's tables are no file of the folder).
    QStringList expected{"Dossiers/Test/a.txt", "Dossiers/Test/m/a.txt", "Dossiers/Test/z/b.txt",
                         "Dossiers/Test/z/y/c.txt"};
    // The expected list is in sorted order, and "Dossiers/Test/data/tables.sqlite" sorts between
    // a.txt and m/a.txt, hence index 1.
    if (!tdv::test::onTestServer())
        expected.insert(1, QStringLiteral("Dossiers/Test/data/tables.sqlite"));
    EXPECT_EQ(files, expected);
    EXPECT_EQ(progress.first(), QStringLiteral("Reading file : a.txt"));
    // One label per listed file, even for m/a.txt and z/y/c.txt, whose copies are skipped.
    EXPECT_EQ(progress.size(), files.size());
    // staging/a.txt keeps "a" rather than "second a": files are taken in list order, and a name
    // already present is not overwritten.
    EXPECT_EQ(read(QStringLiteral("staging/a.txt")), QStringLiteral("a"));
    EXPECT_EQ(read(QStringLiteral("staging/c.txt")), QStringLiteral("already there"));
    EXPECT_EQ(read(QStringLiteral("staging/b.txt")), QStringLiteral("b"));
    EXPECT_FALSE(root.exists(QStringLiteral("staging/h.txt")));

    // ListSubfolders appends, so "kept" stays first. After it come folders at every depth, dot
    // folders included, in sorted order and relative to the program folder.
    QStringList folders{QStringLiteral("kept")};
    ListSubfolders(root.filePath(QStringLiteral("Dossiers/Test")), folders);
    EXPECT_EQ(folders, (QStringList{"kept", "Dossiers/Test/.hidden", "Dossiers/Test/data", "Dossiers/Test/m",
                                    "Dossiers/Test/z", "Dossiers/Test/z/y"}));
    // An empty path adds nothing: the count stays at the 6 entries above.
    ListSubfolders(QString(), folders);
    EXPECT_EQ(folders.size(), 6);
}

// Adds a Journal table with three rows to the company database: an ordinary row, a row whose text
// holds both the quote and the separator used by the first export, and a row of nulls.
class RoutinesExport : public RoutinesFiles {
protected:
    void SetUp() override
    {
        RoutinesFiles::SetUp();
        Database &db = folder->company();
        // The definition text is parsed under the name "test". createTable then builds the Journal
        // table it describes in db.
        const auto def = tdv::db::SchemaSet::parse(
            QStringLiteral("table Journal.db\n  Numero I\n  Utilisateur A 30\n  Montant N\nend\n"),
            QStringLiteral("test"));
        tdv::db::TableAdmin::createTable(db, *def.table(QStringLiteral("Journal")));
        db.exec(QStringLiteral("INSERT INTO Journal (Numero, Utilisateur, Montant) VALUES (1, 'Ana', 12.5), "
                               "(2, 'O\"Brien; et fils', 3), (3, NULL, NULL)"));
    }
};

TEST_F(RoutinesExport, ExportWritesTheLayoutAndPutsTheCursorBack)
{
    Table t(&folder->company(), QStringLiteral("Journal"));
    t.open();
    // With edit format "0.00", the amounts come out as 12.50 and 3.00, so the export formats
    // numbers with the edit format.
    t.fieldByName(QStringLiteral("Montant"))->setEditFormat(QStringLiteral("0.00"));
    // The cursor sits on record 2; the export walks every row but must leave it there.
    t.next();
    const QString file = root.filePath(QStringLiteral("export.txt"));
    // The layout is the title, two empty lines, a print-date line with today in the system short
    // format, the field names joined by the separator, then one line per record.
    ExportDataSetToText(t, QStringLiteral("Journal des opérations"), file, QLatin1Char('"'),
                        QStringLiteral(";"));
    EXPECT_EQ(t.recNo(), 2);
    EXPECT_TRUE(t.isActive());
    const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    // Text values are quoted, with an embedded quote doubled ("O""Brien; et fils"), and numbers
    // are not quoted. A null text gives "" and a null number gives nothing, hence 3;"";.
    EXPECT_EQ(
        read(QStringLiteral("export.txt")),
        QStringLiteral("Journal des opérations\n\n\nDate d'impression : %1\nNumero;Utilisateur;Montant\n"
                       "1;\"Ana\";12.50\n2;\"O\"\"Brien; et fils\";3.00\n3;\"\";\n")
            .arg(today));

    // Closed: opened for the export and closed again; no quote character.
    t.close();
    // Language 2 switches the date label to "Print date".
    Language = 2;
    // QChar() means no quoting: texts, quotes and semicolons are written as they are, separated by
    // tabs. The closed table is opened for the export and closed again.
    ExportDataSetToText(t, QStringLiteral("J"), file, QChar(), QStringLiteral("\t"));
    EXPECT_FALSE(t.isActive());
    EXPECT_EQ(read(QStringLiteral("export.txt")),
              QStringLiteral("J\n\n\nPrint date : %1\nNumero\tUtilisateur\tMontant\n1\tAna\t12.50\n"
                             "2\tO\"Brien; et fils\t3.00\n3\t\t\n")
                  .arg(today));

    const QString bad = root.filePath(QStringLiteral("no/such/folder/x.txt"));
    Language = 1;
    try {
        // Exporting to a file whose folder is missing throws ExportFileError. With Language 1, its
        // message starts with the French label, the path in brackets and CR LF; FAIL is reached
        // only if nothing is thrown.
        ExportDataSetToText(t, QStringLiteral("J"), bad, QChar(), QStringLiteral(";"));
        FAIL();
    } catch (const ExportFileError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Erreur pendant la création du fichier [") + bad +
                                           QStringLiteral("] : \r\n")))
            << e.message().toStdString();
    }
    // The table stays closed after the failed export.
    EXPECT_FALSE(t.isActive());
}

TEST_F(RoutinesFiles, WebPagesOpenOnlyOverHttp)
{
    QList<QUrl> opened;
    // The recorder replaces the desktop opener, so nothing is really opened. setDesktopOpener
    // returns the previous opener, which is put back at the end.
    const tdv::os::DesktopOpener previous = tdv::os::setDesktopOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    struct Case {
        const char *address;
        const char *opened; // null: refused
    };
    const Case cases[] = {
        {"https://www.tradivo.example/aide", "https://www.tradivo.example/aide"},
        {"http://localhost:8080/x", "http://localhost:8080/x"},
        {"www.tradivo.example/page", "http://www.tradivo.example/page"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"/etc/passwd", nullptr},
        {"ftp://host/file", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        opened.clear();
        const bool ok = OpenWebPage(QString::fromLatin1(c.address));
        EXPECT_EQ(ok, c.opened != nullptr) << c.address;
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1) << c.address;
            EXPECT_EQ(opened[0].toString(), QString::fromLatin1(c.opened));
        } else {
            EXPECT_TRUE(opened.isEmpty()) << c.address;
        }
    }
    tdv::os::setDesktopOpener(previous);
}

TEST_F(RoutinesFiles, BackupFilesAreRegisteredWithTheDesktop)
{
    // Registration writes under the path it is given, here a temporary folder that QTemporaryDir
    // removes when dataHome goes out of scope.
    QTemporaryDir dataHome;
    EXPECT_TRUE(RegisterBackupFileType(dataHome.path()));
    EXPECT_FALSE(QDir(dataHome.path() + QStringLiteral("/mime/packages")).entryList(QDir::Files).isEmpty());
    // The desktop starts the program on this installation's folder.
    QFile entry(dataHome.path() + QStringLiteral("/applications/tradivo-restore.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The desktop entry must hold the absolute program folder in double quotes, after the home
    // variable's "=".
    EXPECT_TRUE(
        QString::fromUtf8(entry.readAll())
            .contains(QStringLiteral("\"TRADIVO_HOME=") + QDir(AppDir).absolutePath() + QLatin1Char('"')));
    EXPECT_FALSE(QDir(dataHome.path() + QStringLiteral("/applications")).entryList(QDir::Files).isEmpty());
}

TEST_F(RoutinesFiles, WorkstationAndShareChecks)
{
    QString name = QStringLiteral("unchanged");
    name = GetLocalComputerName();
    // The computer name is at most 15 characters.
    EXPECT_LE(name.size(), 15);

    QString kind = QStringLiteral("unchanged");
    // An unknown path leaves kind as it was. The program folder's drive gives one of the five kind
    // names.
    GetDriveKind(root.filePath(QStringLiteral("no/such/path")), kind);
    EXPECT_EQ(kind, QStringLiteral("unchanged"));
    GetDriveKind(AppDir, kind);
    EXPECT_TRUE(QStringList({"removable", "hdd", "remote", "cd", "ram"}).contains(kind))
        << kind.toStdString();

    double average = 42;
    // Pinging loopback with a count of 0 succeeds and sets average to 0, overwriting 42.
    EXPECT_TRUE(PingHost(QStringLiteral("127.0.0.1"), 0, average));
    EXPECT_EQ(average, 0);

    make(QStringLiteral("share/file.txt"));
    // Local folders stand in for shares: an existing folder returns 0, a missing folder 53, and a
    // file path 267. An empty user and password are accepted when the flag is false.
    EXPECT_EQ(MapNetworkDrive(QStringLiteral("Z:"), root.filePath(QStringLiteral("share")),
                              QStringLiteral("u"), true, QStringLiteral("p")),
              0);
    EXPECT_EQ(MapNetworkDrive(QStringLiteral("Z:"), root.filePath(QStringLiteral("none")),
                              QStringLiteral("u"), true, QStringLiteral("p")),
              53);
    EXPECT_EQ(
        MapNetworkDrive(QStringLiteral("Z:"), root.filePath(QStringLiteral("share/file.txt")), {}, false, {}),
        267);
}

TEST_F(RoutinesFiles, DatabaseFilesAreTheTablesOfTheDatabase)
{
    QStringList list{QStringLiteral("stale")};
    // The result replaces the list. Table names come back with a ".db" suffix, matched against the
    // pattern without regard to case, so "art*" yields Article.db and Art_anx.db.
    list = ListDatabaseFiles(folder->company(), QStringLiteral("art*"));
    EXPECT_TRUE(list.contains(QStringLiteral("Article.db"))) << list.join(',').toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("Art_anx.db")));
    EXPECT_FALSE(list.contains(QStringLiteral("stale")));
    for (const QString &name : list)
        EXPECT_TRUE(name.startsWith(QStringLiteral("art"), Qt::CaseInsensitive));
    // "*.DB" matches every table, so the count equals tableNames(); "*.txt" matches none.
    list = ListDatabaseFiles(folder->company(), QStringLiteral("*.DB"));
    EXPECT_EQ(list.size(), folder->company().tableNames().size());
    list = ListDatabaseFiles(folder->company(), QStringLiteral("*.txt"));
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
