// The backup archive writer and reader: round trips, the exact layout, and
// archives that must be refused without writing anything.
#include "libs/backup/archive/BackupArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "test_files.h"
#include <zlib.h>

#include <limits>

using namespace tdv::backup;

namespace {

// Relative path -> contents of every file under `root`.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // Keys are paths relative to `root`, hidden files included, and values are file contents.
    // Folders never become keys, so a comparison of two snapshots ignores empty folders.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

// Sorted relative paths of every file and folder under `root`, hidden ones included. The refusal
// tests compare this list against the exact expected set, which shows that nothing extra was
// written, not even a temporary file.
QStringList everything(const QString &root)
{
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << QDir(root).relativeFilePath(it.next());
    all.sort();
    return all;
}

// Bytes are written low byte first. For example, 1000 (0x3E8) gives E8 03 00 00, the byte order
// that entry() uses for both size fields.
QByteArray le32(qint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((static_cast<quint32>(v) >> (8 * i)) & 0xFF);
    return b;
}

// compressBound gives a buffer large enough for the worst case, and compress2 then lowers `size`
// to the bytes it actually wrote. The resize trims the array to exactly one whole zlib stream.
QByteArray zlibStream(const QByteArray &data, int level = 6)
{
    uLongf size = compressBound(data.size());
    QByteArray out(static_cast<int>(size), '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
              data.size(), level);
    out.resize(static_cast<int>(size));
    return out;
}

// One entry built by hand, byte by byte.
constexpr qint32 kStreamSize = std::numeric_limits<qint32>::min();
// Entry layout: a one-byte folder length and the folder bytes, a one-byte name length and the
// name, the expanded size, the compressed size, then the stream. With the default sentinel, the
// compressed size is the real stream length. Any other value is written as given, so a test can
// put a false size in the header. Each length goes through a cast to char, so it only holds up to
// 255 bytes.
QByteArray entry(const QByteArray &folder, const QByteArray &name, qint32 size, const QByteArray &stream,
                 qint32 compressedSize = kStreamSize)
{
    QByteArray b;
    b.append(static_cast<char>(folder.size()));
    b.append(folder);
    b.append(static_cast<char>(name.size()));
    b.append(name);
    b.append(le32(size));
    b.append(le32(compressedSize == kStreamSize ? stream.size() : compressedSize));
    b.append(stream);
    return b;
}

// The same seed always gives the same bytes, so every run builds the same trees. Random bytes
// hardly compress, which keeps stored streams about as large as the files.
QByteArray pseudoRandom(int size, quint32 seed)
{
    QByteArray b(size, '\0');
    QRandomGenerator g(seed);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(g.bounded(256));
    return b;
}

// Each test gets its own temporary folder, and the whole folder is removed when the test ends.
class ArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString path(const QString &rel) const { return tmp.path() + QLatin1Char('/') + rel; }

    // A company-like tree: database, pictures, nested and empty folders,
    // the same name in two folders, an empty file, hidden files, accents.
    void makeTree(const QString &root)
    {
        // 300000 random bytes followed by 200000 'x' bytes, so one stream holds both
        // incompressible and highly compressible data.
        writeFile(root + "/data/tables.sqlite", pseudoRandom(300000, 1) + QByteArray(200000, 'x'));
        writeFile(root + "/data/.locks/Article.write", {});
        writeFile(root + "/images/logo.jpg", pseudoRandom(70000, 2));
        // logo.jpg now exists in two folders. A recursive pack must keep the two files apart by
        // their stored folder.
        writeFile(root + "/images/old/logo.jpg", pseudoRandom(5000, 3));
        writeFile(root + QString::fromUtf8("/Modèles/facture été.txt"), "texte accentué");
        writeFile(root + "/vide.txt", {});
        writeFile(root + "/readme.txt", "hello");
        // Folders with no file at all, which the archive format has no entry for.
        QDir().mkpath(root + "/empty/sub");
    }
};

TEST_F(ArchiveTest, RecursiveAndFlatRoundTripsAreByteIdentical)
{
    makeTree(path("src"));
    // `true` packs recursively. The later call with `false` packs only the top-level files, so
    // readme.txt and vide.txt are the two entries, and both have an empty folder.
    packFolder(path("src"), true, path("all.bkp"));
    unpackArchive(path("all.bkp"), path("out"));
    EXPECT_EQ(snapshot(path("out")), snapshot(path("src")));

    packFolder(path("src"), false, path("flat.bkp"));
    const auto entries = readArchiveDirectory(path("flat.bkp"));
    ASSERT_EQ(entries.size(), 2);
    for (const auto &e : entries)
        EXPECT_TRUE(e.folder.isEmpty());
    unpackArchive(path("flat.bkp"), path("flatout"));
    EXPECT_EQ(snapshot(path("flatout")).keys(), (QStringList{"readme.txt", "vide.txt"}));
    EXPECT_EQ(readFile(path("flatout/readme.txt")), "hello");

    // Stored folders use backslashes and the accented names the single-byte code page.
    QFile f(path("all.bkp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // The stored folder follows its one-byte length, which counts bytes in the single-byte code
    // page, and the folder ends with a backslash.
    EXPECT_TRUE(raw.contains(QByteArray("\x08Mod\xE8les\\", 9)));
    EXPECT_TRUE(raw.contains(QByteArray("images\\old\\")));
}

TEST_F(ArchiveTest, EmptyFolderAndEmptyFileLayout)
{
    QDir().mkpath(path("empty/sub"));
    // A tree that holds only folders packs to zero bytes. Unpacking that archive then leaves
    // nothing under the destination.
    packFolder(path("empty"), true, path("empty.bkp"));
    EXPECT_EQ(QFileInfo(path("empty.bkp")).size(), 0);
    unpackArchive(path("empty.bkp"), path("none"));
    EXPECT_TRUE(everything(path("none")).isEmpty());

    writeFile(path("one/Vide.txt"), {});
    packFolder(path("one"), true, path("one.bkp"));
    const QByteArray raw = readFile(path("one.bkp"));
    // This entry's header is 18 bytes: 1 byte for the folder length (0), 1 for the name length
    // (8), 8 name bytes, a 4-byte size and a 4-byte compressed size. raw[14] is the low byte of
    // the compressed size, which is enough while that size stays under 256.
    ASSERT_EQ(raw.size(), 18 + static_cast<unsigned char>(raw[14]));
    EXPECT_EQ(raw.left(10), QByteArray("\x00\x08Vide.txt", 10));
    EXPECT_EQ(raw.mid(10, 4), le32(0));
    const qint32 compressed =
        static_cast<unsigned char>(raw[14]) | (static_cast<unsigned char>(raw[15]) << 8);
    // Even a file of zero bytes gets a stream of at least 8 bytes, never an empty one.
    EXPECT_GE(compressed, 8);
    EXPECT_EQ(raw.size(), 18 + compressed);
    // The stream starts right after the 18-byte header.
    EXPECT_EQ(raw.mid(18, 2), QByteArray("\x78\x9C", 2));
    unpackArchive(path("one.bkp"), path("oneout"));
    EXPECT_TRUE(QFileInfo(path("oneout/Vide.txt")).isFile());
    EXPECT_EQ(QFileInfo(path("oneout/Vide.txt")).size(), 0);
}

TEST_F(ArchiveTest, HandBuiltArchiveUnpacks)
{
    // 16 bytes repeated 500 times gives 8000 bytes of highly compressible data.
    const QByteArray table = QByteArray("rows of a table\n").repeated(500);
    const QByteArray note = "r\xE9sum\xE9"; // what the file holds, any bytes
    QByteArray archive = entry("Data\\", "tables.db", table.size(), zlibStream(table));
    // Level 9 and an empty folder, so the reader must accept any compression level as well as
    // entries at the root.
    archive += entry("", "Note \xE9t\xE9 \x80.txt", note.size(), zlibStream(note, 9)); // "Note été €.txt"
    writeFile(path("hand.bkp"), archive);

    // The destination is given with a trailing slash. The returned list uses forward slashes
    // relative to the destination, with names converted back from the code page.
    const QStringList written = unpackArchive(path("hand.bkp"), path("dest/"));
    EXPECT_EQ(written, (QStringList{"Data/tables.db", QString::fromUtf8("Note été €.txt")}));
    EXPECT_EQ(readFile(path("dest/Data/tables.db")), table);
    EXPECT_EQ(readFile(path("dest/") + QString::fromUtf8("Note été €.txt")), note);
}

TEST_F(ArchiveTest, UnsafeOrDamagedArchivesAreRefusedAndWriteNothing)
{
    const QByteArray ok = "fine";
    // Every bad tail follows this valid entry. Because "first.txt" must not appear either, the
    // whole archive has to be checked before its first file is written.
    const QByteArray good = entry("", "first.txt", ok.size(), zlibStream(ok));
    // 4 MiB of zeros compresses to under 8 KiB. The "bomb past its size" case uses this stream
    // behind a header that claims only 1000 bytes.
    QByteArray bomb = zlibStream(QByteArray(4 * 1024 * 1024, '\0'), 9);
    ASSERT_LT(bomb.size(), 8 * 1024);
    QByteArray truncated = entry("", "cut.txt", 1000, zlibStream(pseudoRandom(1000, 7)));
    // Cutting 10 bytes leaves the stream shorter than the compressed size its header declares.
    truncated.chop(10);
    QByteArray badChecksum = zlibStream("checksum");
    // The last byte belongs to the checksum that ends a zlib stream, so flipping bits in it spoils
    // the checksum but nothing else.
    badChecksum[badChecksum.size() - 1] = static_cast<char>(badChecksum.at(badChecksum.size() - 1) ^ 0x55);

    const struct {
        const char *why;
        QByteArray tail;
    } cases[] = {
        {"parent folder", entry("..\\", "evil.txt", ok.size(), zlibStream(ok))},
        {"parent inside", entry("Data\\..\\..\\", "evil.txt", ok.size(), zlibStream(ok))},
        {"absolute folder", entry("\\etc\\", "evil.txt", ok.size(), zlibStream(ok))},
        {"drive letter", entry("C:\\Windows\\", "evil.txt", ok.size(), zlibStream(ok))},
        {"slash in folder", entry("a/../../", "evil.txt", ok.size(), zlibStream(ok))},
        {"parent name", entry("", "..", ok.size(), zlibStream(ok))},
        {"path as name", entry("", "../evil.txt", ok.size(), zlibStream(ok))},
        {"empty name", entry("", "", ok.size(), zlibStream(ok))},
        {"negative size", entry("", "neg.txt", -5, zlibStream(ok))},
        {"negative compressed", entry("", "neg.txt", ok.size(), zlibStream(ok), -2) + le32(0)},
        {"compressed beyond file", entry("", "big.txt", ok.size(), zlibStream(ok), 100000)},
        {"truncated", truncated},
        {"header cut", QByteArray("\x05"
                                  "Da",
                                  3)},
        {"bomb past its size", entry("", "bomb.bin", 1000, bomb)},
        {"smaller size", entry("", "size.txt", 3, zlibStream(ok))},
        {"larger size", entry("", "size.txt", 10, zlibStream(ok))},
        {"bad checksum", entry("", "sum.txt", 8, badChecksum)},
        {"not zlib", entry("", "raw.txt", 8, QByteArray("notzlib!"))},
    };
    // Each case runs in a fresh box with a file already in the destination. That file must come
    // through the refusal unchanged.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir box;
        writeFile(box.path() + "/a.bkp", good + c.tail);
        writeFile(box.path() + "/dest/kept.txt", "before");
        EXPECT_THROW(unpackArchive(box.path() + "/a.bkp", box.path() + "/dest"), ArchiveError);
        // The box must still hold exactly what it held before the call.
        EXPECT_EQ(everything(box.path()), (QStringList{"a.bkp", "dest", "dest/kept.txt"}));
        EXPECT_EQ(readFile(box.path() + "/dest/kept.txt"), "before");
    }

    // A sound archive whose expansion passes the total cap.
    writeFile(path("cap.bkp"), entry("", "big.bin", 4 * 1024 * 1024, bomb));
    // The stream expands to 4 MiB against a 1 MiB cap, so it is refused and capout is never
    // created. The uncapped call that follows accepts the same archive, which shows the cap alone
    // caused the refusal.
    UnpackOptions capped;
    capped.maxTotalSize = 1024 * 1024;
    EXPECT_THROW(unpackArchive(path("cap.bkp"), path("capout"), capped), ArchiveError);
    EXPECT_FALSE(QFileInfo::exists(path("capout")));
    unpackArchive(path("cap.bkp"), path("capout"));
    EXPECT_EQ(QFileInfo(path("capout/big.bin")).size(), 4 * 1024 * 1024);
}

TEST_F(ArchiveTest, LinkedFolderInsideDestinationIsNotFollowed)
{
    writeFile(path("src/Data/x.txt"), "x");
    packFolder(path("src"), true, path("a.bkp"));
    QDir().mkpath(path("dest"));
    QDir().mkpath(path("elsewhere"));
    // dest/Data is a link to `elsewhere`. The unpack must refuse rather than write x.txt through
    // the link.
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("dest/Data")));
    EXPECT_THROW(unpackArchive(path("a.bkp"), path("dest")), ArchiveError);
    EXPECT_TRUE(everything(path("elsewhere")).isEmpty());
}

TEST_F(ArchiveTest, OverwriteOffKeepsExistingFiles)
{
    writeFile(path("src/Data/x.txt"), "new");
    writeFile(path("src/y.txt"), "new");
    packFolder(path("src"), true, path("a.bkp"));
    writeFile(path("dest/Data/x.txt"), "old");
    UnpackOptions keep;
    // With overwrite off, the existing x.txt keeps "old", while y.txt, which did not exist yet, is
    // still written.
    keep.overwrite = false;
    unpackArchive(path("a.bkp"), path("dest"), keep);
    EXPECT_EQ(readFile(path("dest/Data/x.txt")), "old");
    EXPECT_EQ(readFile(path("dest/y.txt")), "new");
}

TEST_F(ArchiveTest, WriterRefusesWhatTheLayoutCannotHoldAndKeepsTheOldArchive)
{
    writeFile(path("src/a.txt"), "a");
    packFolder(path("src"), true, path("keep.bkp"));
    // Each refused pack below is checked against these bytes, so keep.bkp must survive byte for
    // byte.
    const QByteArray before = readFile(path("keep.bkp"));

    // A stored folder of 256 bytes (two nested folders of 127 letters and
    // their separators) is refused, not cut; 255 bytes is the most that fits.
    const QString deep = QString(127, QChar(0xE9)) + "/" + QString(127, 'd');
    // The stored folder is 127 é, a backslash, 127 d and a backslash, which is 256 bytes and one
    // more than the one-byte length can hold. With 126 é, as in fits, it comes to 255.
    writeFile(path("src/") + deep + "/x.txt", "x");
    EXPECT_THROW(packFolder(path("src"), true, path("keep.bkp")), ArchiveError);
    EXPECT_EQ(readFile(path("keep.bkp")), before);
    QDir(path("src/") + QString(127, QChar(0xE9))).removeRecursively();

    const QString fits = QString(126, QChar(0xE9)) + "/" + QString(127, 'd');
    // 251 + 4 = 255 bytes, the longest name the one-byte name length holds.
    const QString maxName = QString(251, 'n') + ".txt";
    writeFile(path("src/") + fits + "/" + maxName, "y");
    packFolder(path("src"), true, path("max.bkp"));
    unpackArchive(path("max.bkp"), path("maxout"));
    EXPECT_EQ(readFile(path("maxout/") + fits + "/" + maxName), "y");
    QDir(path("src/") + QString(126, QChar(0xE9))).removeRecursively();

    // A name with no place in the code page.
    writeFile(path("src/") + QString::fromUtf8("日本.txt"), "z");
    EXPECT_THROW(packFolder(path("src"), true, path("keep.bkp")), ArchiveError);
    EXPECT_EQ(readFile(path("keep.bkp")), before);
    QFile::remove(path("src/") + QString::fromUtf8("日本.txt"));

    // A file of 2 GiB (sparse: no disk used) is refused before anything is read.
    {
        // resize makes a sparse file of 2147483648 bytes. The qint64 keeps that product from
        // overflowing int.
        QFile big(path("src/huge.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(qint64(2) * 1024 * 1024 * 1024));
    }
    EXPECT_THROW(packFolder(path("src"), true, path("keep.bkp")), ArchiveError);
    EXPECT_EQ(readFile(path("keep.bkp")), before);
    // Only keep.bkp and max.bkp contain ".bkp", so the refused packs left no temporary archive
    // behind.
    EXPECT_EQ(everything(tmp.path()).filter(".bkp").size(), 2); // no temporary left
}

TEST_F(ArchiveTest, TargetInsideThePackedFolderIsNotPacked)
{
    writeFile(path("src/a.txt"), "a");
    writeFile(path("src/a.bkp"), "an older archive");
    // The target lies inside the packed folder and already exists. It is left out, so a.txt is the
    // only entry.
    packFolder(path("src"), false, path("src/a.bkp"));
    const auto entries = readArchiveDirectory(path("src/a.bkp"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, "a.txt");
}

// Random mutations of a valid archive: never a crash, never a file outside
// the destination, and nothing at all in it when the archive is refused.
TEST_F(ArchiveTest, FuzzedArchivesNeverWriteOutside)
{
    makeTree(path("src"));
    QDir(path("src")).removeRecursively();
    writeFile(path("src/Data/t.db"), pseudoRandom(3000, 4) + QByteArray(3000, 'a'));
    writeFile(path("src/b.txt"), "bbbbbbbbbbbbbbbbbbbb");
    writeFile(path("src/Data/Sub/c.txt"), "c");
    packFolder(path("src"), true, path("valid.bkp"));
    const QByteArray valid = readFile(path("valid.bkp"));

    // A fixed seed makes the sequence of mutations the same on every run.
    QRandomGenerator g(20261214);
    QElapsedTimer timer;
    timer.start();
    int runs = 0;
    // The loop stops after 3 seconds or 4000 runs, whichever comes first.
    while (timer.elapsed() < 3000 && runs < 4000) {
        ++runs;
        QByteArray m = valid;
        const int edits = 1 + g.bounded(4);
        for (int i = 0; i < edits; ++i) {
            // The four kinds of edit: replace one byte, cut the tail (possibly down to nothing),
            // insert one byte, or insert a path fragment.
            switch (g.bounded(4)) {
            case 0:
                m[g.bounded(m.size())] = static_cast<char>(g.bounded(256));
                break;
            case 1:
                m.truncate(g.bounded(m.size() + 1));
                break;
            case 2:
                m.insert(g.bounded(m.size() + 1), static_cast<char>(g.bounded(256)));
                break;
            default: {
                static const QByteArray bad[] = {"..\\", "\\", "C:", "/", "."};
                m.insert(g.bounded(m.size() + 1), bad[g.bounded(5)]);
            }
            }
            // The remaining edits need bytes to pick from, so the loop stops once the archive is
            // empty.
            if (m.isEmpty())
                break;
        }
        QTemporaryDir box;
        writeFile(box.path() + "/f.bkp", m);
        bool ok = true;
        try {
            unpackArchive(box.path() + "/f.bkp", box.path() + "/out");
        } catch (const ArchiveError &) {
            ok = false;
        }
        const QStringList all = everything(box.path());
        for (const QString &p : all) {
            // Every entry must be the archive itself, out, or something under out.
            ASSERT_TRUE(p == "f.bkp" || p == "out" || p.startsWith("out/")) << p.toStdString();
        }
        if (!ok) {
            // A refused archive must not even create out.
            ASSERT_EQ(all, QStringList{"f.bkp"});
        }
    }
    // The test requires more than 100 runs inside the time limit.
    EXPECT_GT(runs, 100);
}

} // namespace
