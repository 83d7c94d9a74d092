/*
 * Writes and reads a flat archive of files. Each entry holds a one-byte folder length and the
 * folder bytes, then a one-byte name length and the name bytes (both single-byte encoded, with
 * backslash folder separators). Next come the original and compressed sizes as two little-endian
 * 32-bit values, followed by the zlib stream. Packing gathers and checks every item first, then
 * streams each through deflate into a QSaveFile and seeks back to patch the sizes. Reading walks
 * the headers without inflating. verifyArchive inflates everything to nowhere, and unpackArchive
 * inflates into a staging folder beside the destination, checks every target, and only then moves
 * files into place.
 */
#include "libs/backup/archive/BackupArchive.h"
#include "libs/backup/archive/BackupTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <vector>

namespace tdv::backup {

// The text becomes the exception's message, so what() carries the same wording shown to the user.
ArchiveError::ArchiveError(const QString &text) : std::runtime_error(text.toStdString()) {}

namespace {

// Size of both the read buffer and the output buffer, on the pack side and the unpack side alike.
constexpr int kBlock = 64 * 1024;
constexpr int kLevel = 6; // streams begin 78 9C

// Windows-1252 at 0x80..0x9F; the five unassigned bytes map to the
// control character of the same number, as Windows does.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes v as four bytes, least significant first; 0x01020304 becomes 04 03 02 01.
void putLe32(char *p, qint32 v)
{
    const auto u = static_cast<quint32>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Each byte is read as unsigned, so 0xFF does not sign-extend. The result is then reinterpreted as
// signed, so a size with the top bit set comes out negative, and readDirectory refuses it.
qint32 getLe32(const char *p)
{
    quint32 u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<quint32>(static_cast<unsigned char>(p[i])) << (8 * i);
    return static_cast<qint32>(u);
}

// A component of a stored folder or a stored name: nothing that could name
// another place than a plain child.
bool plainComponent(const QString &c)
{
    // Empty, "." and ".." would name the folder itself or its parent.
    if (c.isEmpty() || c == QLatin1String(".") || c == QLatin1String(".."))
        return false;
    for (QChar ch : c) {
        // Both separators are refused because stored folders use '\' while unpacking joins with
        // '/'. Control characters and ':' are refused as well.
        if (ch.unicode() < 0x20 || ch == QLatin1Char('/') || ch == QLatin1Char('\\') ||
            ch == QLatin1Char(':'))
            return false;
    }
    return true;
}

// zlib's own message when it set one, otherwise the numeric return code.
QString zlibText(int code, const z_stream &z)
{
    return z.msg ? QString::fromLatin1(z.msg) : QStringLiteral("zlib error %1").arg(code);
}

// ---- writer ------------------------------------------------------------------------------------

struct PackItem {
    QString path;      // full path
    QByteArray folder; // encoded, "\" separators
    QByteArray name;   // encoded
};

// packOne stores each length in a single byte, so a name that is too long is refused here, before
// anything is written.
QByteArray encodedOrRefused(const QString &text, const QString &path)
{
    QByteArray bytes;
    if (!encodeArchiveName(text, bytes))
        throw ArchiveError(
            backupText("strmsgBakNameCodePage",
                       "Le nom de \"%1\" contient des caractères qu'une sauvegarde ne peut pas enregistrer.")
                .arg(path));
    if (bytes.size() > kMaxArchivedNameBytes)
        throw ArchiveError(
            backupText("strmsgBakNameTooLong",
                       "Le nom de \"%1\" dépasse 255 caractères : une sauvegarde ne peut pas l'enregistrer.")
                .arg(path));
    return bytes;
}

// The folder and the name are encoded separately. A refusal names the full source path so the user
// can find the file.
PackItem packItem(const ArchiveSource &source)
{
    PackItem item;
    item.path = source.path;
    item.folder = encodedOrRefused(source.folder, source.path);
    item.name = encodedOrRefused(source.name, source.path);
    return item;
}

// Files come sorted by name, hidden and system ones included, and all files of a folder come
// before its subfolders. `skip` keeps the archive being written out of its own contents. Every
// check throws before anything is written.
void collect(const QString &dir, const QString &relFolder, bool recursive, const QString &skip,
             std::vector<PackItem> &items)
{
    QDir d(dir);
    const auto files =
        d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : files) {
        // Symbolic links are neither packed nor followed, for files and folders alike.
        if (fi.isSymLink() || !fi.isFile())
            continue;
        if (!skip.isEmpty() && fi.absoluteFilePath() == skip)
            continue;
        // The size is checked up front so an oversized file is refused before any output exists;
        // packOne counts again while reading.
        if (fi.size() > kMaxArchivedFileSize)
            throw ArchiveError(
                backupText("strmsgBakFileTooLarge",
                           "\"%1\" atteint ou dépasse 2 Go : une sauvegarde ne peut pas le contenir.")
                    .arg(fi.filePath()));
        if (!plainComponent(fi.fileName()))
            throw ArchiveError(backupText("strmsgBakNameRefused",
                                          "Le nom de \"%1\" ne peut pas être enregistré dans une sauvegarde.")
                                   .arg(fi.filePath()));
        items.push_back(packItem({relFolder, fi.fileName(), fi.absoluteFilePath()}));
    }
    if (!recursive)
        return;
    const auto dirs = d.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : dirs) {
        if (fi.isSymLink())
            continue;
        if (!plainComponent(fi.fileName()))
            throw ArchiveError(
                backupText("strmsgBakFolderNameRefused",
                           "Le nom du répertoire \"%1\" ne peut pas être enregistré dans une sauvegarde.")
                    .arg(fi.filePath()));
        // The relative folder grows with a trailing backslash, for example "Data\" and then
        // "Data\Sub\".
        collect(fi.absoluteFilePath(), relFolder + fi.fileName() + QLatin1Char('\\'), true, skip, items);
    }
}

// A short write counts as a failure, not only a negative return.
void writeAll(QIODevice &out, const char *data, qint64 size)
{
    if (out.write(data, size) != size)
        throw ArchiveError(
            backupText("strmsgBakArchiveWriteError", "Le fichier de sauvegarde ne peut pas être écrit : %1")
                .arg(out.errorString()));
}

// The buffers come from writeArchive and are reused for every item, which avoids a new allocation
// per file.
void packOne(const PackItem &item, QIODevice &out, const ArchiveCallbacks &cb, std::vector<char> &in,
             std::vector<char> &deflated)
{
    if (cb.fileStarted)
        cb.fileStarted(item.path);
    QFile source(item.path);
    if (!source.open(QIODevice::ReadOnly))
        throw ArchiveError(backupText("strmsgBakCannotReadFileWhy", "\"%1\" ne peut pas être lu : %2")
                               .arg(item.path, source.errorString()));
    const qint64 total = source.size();

    QByteArray header;
    // One length byte each for the folder and the name; encodedOrRefused has already bounded their
    // sizes.
    header.append(static_cast<char>(item.folder.size()));
    header.append(item.folder);
    header.append(static_cast<char>(item.name.size()));
    header.append(item.name);
    // The position of the eight size bytes is taken before they are written, because neither size
    // is known until the stream ends.
    const qint64 sizesAt = out.pos() + header.size();
    header.append(QByteArray(8, '\0')); // sizes patched once the stream is written
    writeAll(out, header.constData(), header.size());

    // The End guard frees the zlib state on every path out, throws included.
    z_stream z{};
    if (deflateInit(&z, kLevel) != Z_OK)
        throw ArchiveError(backupText("strmsgBakCompressorStart", "La compression ne peut pas démarrer."));
    struct End {
        z_stream &z;
        ~End() { deflateEnd(&z); }
    } end{z};

    qint64 read = 0;
    qint64 written = 0;
    bool finished = false;
    while (!finished) {
        const qint64 n = source.read(in.data(), static_cast<qint64>(in.size()));
        if (n < 0)
            throw ArchiveError(backupText("strmsgBakCannotReadFileWhy", "\"%1\" ne peut pas être lu : %2")
                                   .arg(item.path, source.errorString()));
        read += n;
        // Counted again while reading, because a file that grew after collect checked its size
        // must still fit the 32-bit field.
        if (read > kMaxArchivedFileSize)
            throw ArchiveError(
                backupText("strmsgBakFileTooLarge",
                           "\"%1\" atteint ou dépasse 2 Go : une sauvegarde ne peut pas le contenir.")
                    .arg(item.path));
        // A read of 0 bytes means end of file. Only then is Z_FINISH asked for, so the stream is
        // closed exactly once, after all the input.
        const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = reinterpret_cast<Bytef *>(in.data());
        z.avail_in = static_cast<uInt>(n);
        int rc = Z_OK;
        // A full output buffer (avail_out == 0) may leave output still pending, so deflate is
        // called again until it leaves room.
        do {
            z.next_out = reinterpret_cast<Bytef *>(deflated.data());
            z.avail_out = static_cast<uInt>(deflated.size());
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR)
                throw ArchiveError(
                    backupText("strmsgBakCompressorFailed", "La compression de \"%1\" a échoué.")
                        .arg(item.path));
            const qint64 produced = static_cast<qint64>(deflated.size()) - z.avail_out;
            writeAll(out, deflated.data(), produced);
            written += produced;
        } while (z.avail_out == 0);
        // The outer loop ends only on Z_STREAM_END, which deflate can return only after Z_FINISH.
        finished = rc == Z_STREAM_END;
        if (cb.progress)
            cb.progress(read, total);
    }
    // Incompressible data can come out larger than it went in, and the compressed size has to fit
    // the same signed 32-bit field.
    if (written > kMaxArchivedFileSize)
        throw ArchiveError(
            backupText("strmsgBakFileDoesNotFit", "\"%1\" ne tient pas dans une sauvegarde.").arg(item.path));

    // The end position is saved, the size slot is patched, and the file seeks back to the end, so
    // the next item's header follows this stream directly.
    const qint64 endAt = out.pos();
    char sizes[8];
    putLe32(sizes, static_cast<qint32>(read));
    putLe32(sizes + 4, static_cast<qint32>(written));
    if (!out.seek(sizesAt))
        throw ArchiveError(
            backupText("strmsgBakArchiveWriteError", "Le fichier de sauvegarde ne peut pas être écrit : %1")
                .arg(out.errorString()));
    writeAll(out, sizes, 8);
    if (!out.seek(endAt))
        throw ArchiveError(
            backupText("strmsgBakArchiveWriteError", "Le fichier de sauvegarde ne peut pas être écrit : %1")
                .arg(out.errorString()));
}

// ---- reader ------------------------------------------------------------------------------------

struct Entry {
    // dataAt is the archive offset of the compressed bytes, just after the entry's header.
    ArchiveEntryInfo info;
    qint64 dataAt = 0;
};

// Walks only the headers and jumps over each compressed block by its recorded size; nothing is
// inflated. An error names the entry being read, numbered from 1.
std::vector<Entry> readDirectory(QFile &file, const QString &archive)
{
    std::vector<Entry> entries;
    const qint64 fileSize = file.size();
    qint64 pos = 0;
    auto damaged = [&](const QString &why) {
        return ArchiveError(backupText("strmsgBakInvalidArchive",
                                       "\"%1\" n'est pas un fichier de sauvegarde valide (élément %2) : %3")
                                .arg(archive)
                                .arg(entries.size() + 1)
                                .arg(why));
    };
    // Checks the length against the file size before reading, so a header cut short is reported as
    // such rather than as a short read.
    auto readExactly = [&](qint64 n) {
        if (pos + n > fileSize)
            throw damaged(
                backupText("strmsgBakEndsInsideEntry", "le fichier s'arrête au milieu d'un élément."));
        QByteArray b = file.read(n);
        if (b.size() != n)
            throw damaged(backupText("strmsgBakFileUnreadable", "le fichier ne peut pas être lu."));
        pos += n;
        return b;
    };
    while (pos < fileSize) {
        // Seeking is needed on every pass because the previous entry's data was skipped, not read.
        if (!file.seek(pos))
            throw damaged(backupText("strmsgBakFileUnreadable", "le fichier ne peut pas être lu."));
        Entry e;
        const int folderLen = static_cast<unsigned char>(readExactly(1).at(0));
        const QString folder = decodeArchiveName(readExactly(folderLen));
        const int nameLen = static_cast<unsigned char>(readExactly(1).at(0));
        const QString name = decodeArchiveName(readExactly(nameLen));
        const QByteArray sizes = readExactly(8);
        const qint32 size = getLe32(sizes.constData());
        const qint32 compressed = getLe32(sizes.constData() + 4);

        QString rel;
        // A stored folder must end with '\'. Each component must be plain, and becomes part of a
        // '/' path; "Data\Sub\" with name "a.db" gives "Data/Sub/a.db".
        if (!folder.isEmpty()) {
            if (!folder.endsWith(QLatin1Char('\\')))
                throw damaged(backupText("strmsgBakNotAFolderPath",
                                         "le répertoire \"%1\" n'est pas un chemin de répertoire.")
                                  .arg(folder));
            const QStringList parts = folder.left(folder.size() - 1).split(QLatin1Char('\\'));
            for (const QString &part : parts) {
                if (!plainComponent(part))
                    throw damaged(backupText("strmsgBakFolderOutside",
                                             "le répertoire \"%1\" mène hors de la destination.")
                                      .arg(folder));
                rel += part + QLatin1Char('/');
            }
        }
        if (!plainComponent(name))
            throw damaged(
                backupText("strmsgBakNotAPlainName", "le nom \"%1\" n'est pas un simple nom de fichier.")
                    .arg(name));
        // Negative sizes come from a top bit set in the header; see getLe32.
        if (size < 0 || compressed < 0)
            throw damaged(backupText("strmsgBakNegativeSize", "taille négative."));
        if (compressed < 8)
            throw damaged(backupText("strmsgBakDataTooShort", "données compressées trop courtes."));
        // The whole compressed block must lie inside the file, or the next header would be read
        // from the wrong place.
        if (pos + compressed > fileSize)
            throw damaged(
                backupText("strmsgBakEndsInsideEntry", "le fichier s'arrête au milieu d'un élément."));
        e.info.folder = folder;
        e.info.name = name;
        e.info.relativePath = rel + name;
        e.info.size = size;
        e.info.compressedSize = compressed;
        e.dataAt = pos;
        pos += compressed;
        entries.push_back(std::move(e));
    }
    return entries;
}

// Inflates one entry either into targetPath or, when the path is empty, to nowhere as a check.
// totalLeft is shared across entries by reference; a negative value means no cap.
void inflateEntry(QFile &archive, const Entry &e, const QString &targetPath, qint64 &totalLeft,
                  const ArchiveCallbacks &cb, std::vector<char> &in, std::vector<char> &out)
{
    // An empty target path only checks the entry.
    const QString what = e.info.relativePath;
    const bool check = targetPath.isEmpty();
    QFile target(targetPath);
    // An existing target is truncated, so a path seen twice keeps only the later entry's contents.
    if (!check && !target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw ArchiveError(backupText("strmsgBakCannotCreateWhy", "\"%1\" ne peut pas être créé : %2")
                               .arg(targetPath, target.errorString()));
    if (!archive.seek(e.dataAt))
        throw ArchiveError(
            backupText("strmsgBakArchiveUnreadable", "Le fichier de sauvegarde ne peut pas être lu."));

    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw ArchiveError(backupText("strmsgBakExpanderStart", "La décompression ne peut pas démarrer."));
    struct End {
        z_stream &z;
        ~End() { inflateEnd(&z); }
    } end{z};

    // left counts the compressed bytes still to read, so reading never runs into the next entry's
    // header.
    qint64 left = e.info.compressedSize;
    qint64 produced = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // Input is refilled only once zlib has used it all up. Needing more input when the block
        // is exhausted means the stream was cut.
        if (z.avail_in == 0) {
            if (left == 0)
                throw ArchiveError(
                    backupText("strmsgBakDataCut", "Les données de \"%1\" dans la sauvegarde sont tronquées.")
                        .arg(what));
            const qint64 n = archive.read(in.data(), std::min<qint64>(left, static_cast<qint64>(in.size())));
            if (n <= 0)
                throw ArchiveError(backupText("strmsgBakArchiveUnreadable",
                                              "Le fichier de sauvegarde ne peut pas être lu."));
            left -= n;
            z.next_in = reinterpret_cast<Bytef *>(in.data());
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            throw ArchiveError(backupText("strmsgBakDataDamagedWhy",
                                          "Les données de \"%1\" dans la sauvegarde sont endommagées (%2).")
                                   .arg(what, zlibText(rc, z)));
        const qint64 n = static_cast<qint64>(out.size()) - z.avail_out;
        produced += n;
        // Checked before writing, so a header that understates the size stops at the first excess
        // block instead of filling the disk.
        if (produced > e.info.size)
            throw ArchiveError(backupText("strmsgBakBeyondSize",
                                          "\"%1\" dépasse sa taille enregistrée : la sauvegarde est refusée.")
                                   .arg(what));
        // The cap spans the whole archive. For example, with 100 bytes left, a 60-byte entry
        // leaves 40, and a next entry producing 50 is refused.
        if (totalLeft >= 0) {
            if (n > totalLeft)
                throw ArchiveError(backupText(
                    "strmsgBakBeyondCap", "La sauvegarde dépasse la taille permise une fois décompressée."));
            totalLeft -= n;
        }
        if (!check && n > 0 && target.write(out.data(), n) != n)
            throw ArchiveError(backupText("strmsgBakCannotWriteWhy", "\"%1\" ne peut pas être écrit : %2")
                                   .arg(targetPath, target.errorString()));
        if (cb.progress)
            cb.progress(produced, e.info.size);
    }
    // Bytes left over after the stream ended mean the block and the stream disagree. An example is
    // a stream that ends at byte 90 of a 100-byte block.
    if (z.avail_in != 0 || left != 0)
        throw ArchiveError(
            backupText("strmsgBakDataDamaged", "Les données de \"%1\" dans la sauvegarde sont endommagées.")
                .arg(what));
    // A stream that ends early is caught here, since the produced > size check only catches output
    // that runs too long.
    if (produced != e.info.size)
        throw ArchiveError(backupText("strmsgBakWrongSize",
                                      "\"%1\" n'a pas sa taille enregistrée : la sauvegarde est endommagée.")
                               .arg(what));
    if (check)
        return;
    // On the disk before anything counts on it (a restore then removes the
    // old company).
    if (!target.flush() || ::fsync(target.handle()) != 0)
        throw ArchiveError(backupText("strmsgBakCannotWriteWhy", "\"%1\" ne peut pas être écrit : %2")
                               .arg(targetPath, target.errorString()));
    target.close();
}

// The trailing slash keeps "/a/bc" from counting as inside "/a/b".
bool insideFolder(const QString &path, const QString &canonicalRoot)
{
    return path.startsWith(canonicalRoot + QLatin1Char('/'));
}

// Declared here because packFolder and packFiles call it, while its definition comes after them.
void writeArchive(const std::vector<PackItem> &items, const QString &target,
                  const ArchiveCallbacks &callbacks);

} // namespace

// ASCII and 0xA0..0xFF map straight to the byte of the same value, so 'é' (U+00E9) becomes 0xE9.
// Other characters are looked up in kHigh and stored as 0x80 plus their index. A character found
// nowhere makes the whole name unencodable, and `bytes` is left partly filled.
bool encodeArchiveName(const QString &text, QByteArray &bytes)
{
    bytes.clear();
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        int found = -1;
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] == u)
                found = i;
        if (found < 0)
            return false;
        bytes.append(static_cast<char>(0x80 + found));
    }
    return true;
}

// Every byte decodes: 0x80..0x9F through kHigh and the rest as the code point of the same value.
// Decoding can never fail, and it gives back any text encodeArchiveName accepted.
QString decodeArchiveName(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(b >= 0x80 && b < 0xA0 ? QChar(kHigh[b - 0x80]) : QChar(b));
    }
    return text;
}

// The archive's own absolute path is passed as the file to skip, so an archive written inside the
// folder is not packed into itself. Every check runs in collect before writeArchive opens the
// target.
void packFolder(const QString &folder, bool recursive, const QString &target,
                const ArchiveCallbacks &callbacks)
{
    const QFileInfo root(folder);
    if (folder.isEmpty() || !root.isDir())
        throw ArchiveError(
            backupText("strmsgBakFolderMissing", "Le répertoire \"%1\" n'existe pas.").arg(folder));
    std::vector<PackItem> items;
    collect(root.absoluteFilePath(), QString(), recursive, QFileInfo(target).absoluteFilePath(), items);
    writeArchive(items, target, callbacks);
}

// Every source is checked before the archive is opened, so a refused source leaves no output. The
// folder must be empty or end with '\', as readDirectory requires.
void packFiles(const QList<ArchiveSource> &sources, const QString &target, const ArchiveCallbacks &callbacks)
{
    std::vector<PackItem> items;
    for (const ArchiveSource &source : sources) {
        const QFileInfo fi(source.path);
        if (!fi.isFile())
            throw ArchiveError(
                backupText("strmsgBakCannotRead", "\"%1\" ne peut pas être lu.").arg(source.path));
        if (fi.size() > kMaxArchivedFileSize)
            throw ArchiveError(
                backupText("strmsgBakFileTooLarge",
                           "\"%1\" atteint ou dépasse 2 Go : une sauvegarde ne peut pas le contenir.")
                    .arg(source.path));
        if (!plainComponent(source.name) ||
            (!source.folder.isEmpty() && !source.folder.endsWith(QLatin1Char('\\'))))
            throw ArchiveError(backupText("strmsgBakNameRefused",
                                          "Le nom de \"%1\" ne peut pas être enregistré dans une sauvegarde.")
                                   .arg(source.path));
        items.push_back(packItem(source));
    }
    writeArchive(items, target, callbacks);
}

namespace {

// QSaveFile writes to a temporary file and replaces the target only on commit. A throw at any
// point leaves the previous archive, if any, untouched.
void writeArchive(const std::vector<PackItem> &items, const QString &target,
                  const ArchiveCallbacks &callbacks)
{
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw ArchiveError(backupText("strmsgBakArchiveCreateWhy",
                                      "Le fichier de sauvegarde \"%1\" ne peut pas être créé : %2")
                               .arg(target, out.errorString()));
    // Owner and group only, with the group of the folder that receives it,
    // as the databases it holds.
    struct stat holder {};
    if (::stat(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), &holder) == 0)
        (void)::fchown(out.handle(), uid_t(-1), holder.st_gid); // refused when not a member
    (void)::fchmod(out.handle(), 0660);
    std::vector<char> in(kBlock), deflated(kBlock);
    for (const PackItem &item : items)
        packOne(item, out, callbacks, in, deflated);
    // Flushed and synced before commit, so the renamed archive is already on disk when it replaces
    // the old one.
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw ArchiveError(backupText("strmsgBakArchiveWriteWhy",
                                      "Le fichier de sauvegarde \"%1\" ne peut pas être écrit : %2")
                               .arg(target, out.errorString()));
    if (!out.commit())
        throw ArchiveError(backupText("strmsgBakArchiveWriteWhy",
                                      "Le fichier de sauvegarde \"%1\" ne peut pas être écrit : %2")
                               .arg(target, out.errorString()));
}

} // namespace

// Only the headers are read, so a listing does not prove that the compressed data is intact;
// verifyArchive does that.
QList<ArchiveEntryInfo> readArchiveDirectory(const QString &archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        throw ArchiveError(backupText("strmsgBakArchiveOpenWhy",
                                      "Le fichier de sauvegarde \"%1\" ne peut pas être ouvert : %2")
                               .arg(archive, file.errorString()));
    QList<ArchiveEntryInfo> list;
    for (Entry &e : readDirectory(file, archive))
        list.append(std::move(e.info));
    return list;
}

// Each entry is inflated to nowhere with no size cap and no callbacks. Damage anywhere throws, and
// the listing is returned only if every entry passes.
QList<ArchiveEntryInfo> verifyArchive(const QString &archive)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        throw ArchiveError(backupText("strmsgBakArchiveOpenWhy",
                                      "Le fichier de sauvegarde \"%1\" ne peut pas être ouvert : %2")
                               .arg(archive, file.errorString()));
    const std::vector<Entry> entries = readDirectory(file, archive);
    qint64 noCap = -1;
    std::vector<char> in(kBlock), out(kBlock);
    QList<ArchiveEntryInfo> list;
    for (const Entry &e : entries) {
        inflateEntry(file, e, QString(), noCap, {}, in, out);
        list.append(e.info);
    }
    return list;
}

// Steps: read all headers, inflate every entry into a staging folder, check every final target,
// then move the staged files in. A failure before the moves leaves the destination unchanged, and
// the staging folder is removed when it goes out of scope.
QStringList unpackArchive(const QString &archive, const QString &destination, const UnpackOptions &options)
{
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly))
        throw ArchiveError(backupText("strmsgBakArchiveOpenWhy",
                                      "Le fichier de sauvegarde \"%1\" ne peut pas être ouvert : %2")
                               .arg(archive, file.errorString()));
    const std::vector<Entry> entries = readDirectory(file, archive);

    const QString dest = QFileInfo(destination).absoluteFilePath();
    const QString parent = QFileInfo(dest).absolutePath();
    if (!QDir().mkpath(parent))
        throw ArchiveError(
            backupText("strmsgBakCannotCreateFolder", "Le répertoire \"%1\" ne peut pas être créé.")
                .arg(parent));

    // Everything is expanded beside the destination first; a damaged entry
    // anywhere leaves the destination as it was.
    QTemporaryDir staging(parent + QStringLiteral("/.tradivo-unpack-XXXXXX"));
    if (!staging.isValid())
        throw ArchiveError(
            backupText("strmsgBakNoTempFolder", "Aucun répertoire temporaire ne peut être créé dans \"%1\".")
                .arg(parent));
    const QString stage = staging.path();
    // A negative maxTotalSize means no cap, as inflateEntry treats negative totals.
    qint64 totalLeft = options.maxTotalSize;
    std::vector<char> in(kBlock), out(kBlock);
    QStringList written;
    for (const Entry &e : entries) {
        const QString staged = stage + QLatin1Char('/') + e.info.relativePath;
        if (!QDir().mkpath(QFileInfo(staged).absolutePath()))
            throw ArchiveError(backupText("strmsgBakCannotLayOut", "\"%1\" ne peut pas être mis en place.")
                                   .arg(e.info.relativePath));
        if (options.callbacks.fileStarted)
            options.callbacks.fileStarted(dest + QLatin1Char('/') + e.info.relativePath);
        inflateEntry(file, e, staged, totalLeft, options.callbacks, in, out);
        // A path that appears twice is listed once, and its staged file holds the later entry's
        // contents.
        if (!written.contains(e.info.relativePath))
            written.append(e.info.relativePath);
    }

    if (!QDir().mkpath(dest))
        throw ArchiveError(
            backupText("strmsgBakCannotCreateFolder", "Le répertoire \"%1\" ne peut pas être créé.")
                .arg(dest));
    // Taken only after mkpath, because a folder that does not exist has no canonical path.
    const QString root = QFileInfo(dest).canonicalFilePath();
    // Every target checked before the first is moved: a linked folder inside
    // the destination could otherwise lead a file elsewhere.
    for (const QString &rel : written) {
        const QString target = dest + QLatin1Char('/') + rel;
        const QString dir = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(dir))
            throw ArchiveError(
                backupText("strmsgBakCannotCreateFolder", "Le répertoire \"%1\" ne peut pas être créé.")
                    .arg(dir));
        const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
        // Resolving links in the target's folder catches a linked subfolder that points outside
        // the destination.
        if (canonicalDir != root && !insideFolder(canonicalDir, root))
            throw ArchiveError(backupText("strmsgBakWouldWriteOutside", "\"%1\" serait écrit hors de \"%2\".")
                                   .arg(rel, dest));
        const QFileInfo existing(target);
        if (existing.isSymLink() || existing.isDir())
            throw ArchiveError(
                backupText("strmsgBakCannotReplaceThere", "\"%1\" ne peut pas remplacer ce qui s'y trouve.")
                    .arg(target));
    }
    for (const QString &rel : written) {
        const QString target = dest + QLatin1Char('/') + rel;
        if (QFileInfo::exists(target)) {
            if (!options.overwrite)
                continue;
            // The existing file is removed first, because QFile::rename does not replace an
            // existing file.
            if (!QFile::remove(target))
                throw ArchiveError(
                    backupText("strmsgBakCannotReplace", "\"%1\" ne peut pas être remplacé.").arg(target));
        }
        if (!QFile::rename(stage + QLatin1Char('/') + rel, target))
            throw ArchiveError(
                backupText("strmsgBakCannotWrite", "\"%1\" ne peut pas être écrit.").arg(target));
    }
    // Relative paths with '/' separators, in the order they first appear in the archive.
    return written;
}

} // namespace tdv::backup
