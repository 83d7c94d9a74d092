// The backup archive (.bkp): a plain sequence of entries, read to the end of
// the file, with no header, directory or closing record. One entry:
//
//   1 byte   folder length F (0 for a file of the packed folder itself)
//   F bytes  relative folder, Windows-1252, "\" separators, ending with "\"
//   1 byte   name length N
//   N bytes  file name, Windows-1252
//   4 bytes  uncompressed size, signed little-endian
//   4 bytes  compressed size C, signed little-endian
//   C bytes  one zlib stream (level 6, so it begins 78 9C)
//
// Archives move between installations, so the layout is kept exactly. The
// writer and the reader stream every file through zlib in blocks: memory use
// does not depend on the size of the files or of the archive.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace tdv::backup {

// Any refusal or failure of the writer or the reader; what() is the text to show.
class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(const QString &text);
    QString text() const { return QString::fromUtf8(what()); }
};

// Files of 2 GiB or more cannot be described by the 32-bit sizes.
inline constexpr qint64 kMaxArchivedFileSize = 0x7FFFFFFF;
// A folder or a name is stored with a one-byte length.
inline constexpr int kMaxArchivedNameBytes = 255;

struct ArchiveCallbacks {
    // Position and total of the file being packed or unpacked, after each block.
    std::function<void(qint64 position, qint64 total)> progress;
    // Full path of the file about to be packed or unpacked.
    std::function<void(const QString &path)> fileStarted;
};

// Writes the archive of every regular file of `folder` (of its whole tree
// when `recursive`) to `target`. The archive is written beside the target
// and renamed over it only when complete, so an existing archive is never
// lost to a failed pack. A target inside the folder is not packed. Names
// that the layout cannot hold (longer than 255 bytes, characters outside
// Windows-1252) and files of 2 GiB or more are refused, never cut. Linked
// files and folders are not followed. Throws ArchiveError.
void packFolder(const QString &folder, bool recursive, const QString &target,
                const ArchiveCallbacks &callbacks = {});

// One file to pack: stored under `folder` ("" or "Data\\" style) and `name`,
// read from `path`.
struct ArchiveSource {
    QString folder;
    QString name;
    QString path;
};

// Writes the archive of exactly these files, in this order, the same way
// packFolder does (temporary file renamed on success, same refusals).
void packFiles(const QList<ArchiveSource> &sources, const QString &target,
               const ArchiveCallbacks &callbacks = {});

struct ArchiveEntryInfo {
    QString folder; // as stored, "\" separators, "" or ending with "\"
    QString name;
    QString relativePath; // folder and name joined with "/"
    qint64 size = 0;
    qint64 compressedSize = 0;
};

// Reads and checks every entry header of the archive without expanding
// anything: folders must be relative paths of plain components (no "..",
// ".", drive letter, ":" or leading separator), names plain names, sizes
// not negative and within the file. Throws ArchiveError naming the fault.
QList<ArchiveEntryInfo> readArchiveDirectory(const QString &archive);

// Reads the archive back whole without writing anything: every stream must
// inflate to its recorded size with a sound checksum. Throws ArchiveError.
QList<ArchiveEntryInfo> verifyArchive(const QString &archive);

struct UnpackOptions {
    bool overwrite = true;    // false: an existing file is kept
    qint64 maxTotalSize = -1; // cap of all expanded bytes; -1: none
    ArchiveCallbacks callbacks;
};

// Expands the archive into `destination` (created when missing). The whole
// archive is checked first (readArchiveDirectory), then expanded into a
// temporary folder beside the destination: each stream is inflated in
// blocks, may not expand beyond its declared size nor the total cap, and
// must end exactly with its checksum and declared size. Only when every
// entry is sound are the files moved into the destination, each checked to
// lie inside it. A refused or damaged archive writes nothing. Returns the
// relative paths ("/" separators) of the entries, in archive order.
QStringList unpackArchive(const QString &archive, const QString &destination,
                          const UnpackOptions &options = {});

// Windows-1252, the code page of the stored names. encode returns false
// when a character has no place in it.
bool encodeArchiveName(const QString &text, QByteArray &bytes);
QString decodeArchiveName(const QByteArray &bytes);

} // namespace tdv::backup
