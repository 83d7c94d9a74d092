#pragma once
// The article's photo: the bytes of a GIF file kept in its annex row
// (Art_anx.photo), at most MaxPhotoBytes.
//
//   using namespace tdv::data;
//   PhotoFile f = readPhotoFile(path);
//   if (!f.refusal.isEmpty()) show(f.refusal);     // too large, not a GIF, unreadable
//   else storeArticlePhoto(company, "AR0001", f.bytes);   // consultation: written at once
//
// The caller checks the user's access level (3) before storing: the routine
// takes the annex table's write lock and writes in one transaction.

#include <QByteArray>
#include <QString>

namespace tdv::db {
class Database;
}

namespace tdv::data {

inline constexpr qint64 MaxPhotoBytes = 50000;

struct PhotoFile {
    QByteArray bytes;
    QString refusal; // the message for the user; empty when the file can be stored
};

// Reads a picture file for an article: refused when larger than
// MaxPhotoBytes (nothing of it is read), when it cannot be read, or when its
// contents are not a GIF picture.
PhotoFile readPhotoFile(const QString &fileName);

// Writes the photo into the article's annex row; empty bytes clear it.
// False when the article has no annex row. Throws EngineError TableBusy
// when another session holds the annex table, InvalidValue for bytes above
// MaxPhotoBytes.
bool storeArticlePhoto(db::Database &company, const QString &codeArticle, const QByteArray &bytes);

} // namespace tdv::data
