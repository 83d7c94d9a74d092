/*
 * Checks a picture file before it becomes an article photo and writes the bytes into the article's
 * annex row. readPhotoFile refuses with a translated message and leaves bytes empty whenever
 * refusal is set; storeArticlePhoto applies the same size limit itself, then locks Art_anx and
 * updates it inside a transaction.
 */
#include "datalayer/articles/ArticlePhoto.h"

#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"

#include <QFile>
#include <QFileInfo>

namespace tdv::data {

namespace {

QString text(const char *key, const char *french)
{
    return i18n::message(QStringLiteral("ArticlePhoto"), QString::fromLatin1(key), QString::fromUtf8(french));
}

} // namespace

PhotoFile readPhotoFile(const QString &fileName)
{
    PhotoFile out;
    QFile file(fileName);
    const QFileInfo info(fileName);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        out.refusal = text("strmsgPhotoUnreadable", "Le fichier de la photo ne peut pas être lu.");
        return out;
    }
    // The size is taken from the open file, and no more than the limit plus
    // one byte is read: a file that grows meanwhile is still refused.
    if (file.size() > MaxPhotoBytes) {
        out.refusal = text("strmsgPhotoTooLarge", "La taille de la photo ne doit pas excéder les 50 Ko ");
        return out;
    }
    // Asking for one byte past the limit (50001 for 50000) shows whether the file grew after the
    // size check.
    out.bytes = file.read(MaxPhotoBytes + 1);
    if (out.bytes.size() > MaxPhotoBytes) {
        out.bytes.clear();
        out.refusal = text("strmsgPhotoTooLarge", "La taille de la photo ne doit pas excéder les 50 Ko ");
        return out;
    }
    if (!out.bytes.startsWith("GIF87a") && !out.bytes.startsWith("GIF89a")) {
        out.bytes.clear();
        out.refusal = text("strmsgPhotoNotGif", "Ce fichier n'est pas une image GIF.");
    }
    return out;
}

bool storeArticlePhoto(db::Database &company, const QString &codeArticle, const QByteArray &bytes)
{
    if (bytes.size() > MaxPhotoBytes)
        throw db::EngineError(
            db::ErrorCode::InvalidValue,
            text("strmsgPhotoTooLarge", "La taille de la photo ne doit pas excéder les 50 Ko "));
    db::TableLocks locks(company, {QStringLiteral("Art_anx")});
    db::Transaction tx(company);
    // Empty bytes are bound as a null QByteArray variant, so the column becomes NULL instead of an
    // empty value.
    const int changed = company.exec(
        QStringLiteral("UPDATE Art_anx SET photo = ? WHERE Code_article = ?"),
        {bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes), codeArticle});
    // No annex row for this code: returns false without committing.
    if (changed == 0)
        return false;
    tx.commit();
    return true;
}

} // namespace tdv::data
