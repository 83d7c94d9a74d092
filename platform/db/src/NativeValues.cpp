/*
 * Binds Qt values to SQLite statement parameters and reads SQLite column values back as Qt
 * variants. Each value passes through storageValue before binding, so dates, times, booleans and
 * Currency reach SQLite as text, integers or doubles. Reads return a byte array, a 64-bit integer,
 * a double, a string or a null variant typed as a string, chosen by the column's storage class.
 */
#include "platform/db/NativeValues.h"

#include "platform/db/DateValues.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <sqlite3.h>

namespace tdv::db {

namespace {

// Null as Qt's driver sees it: also a null text, bytes or date held in a
// valid variant.
bool nullForQt(const QVariant &v)
{
    // The contained value's own isNull decides, so a variant holding QString() counts as null
    // while one holding "" does not.
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(v.constData())->isNull();
    case QMetaType::QDateTime:
        return static_cast<const QDateTime *>(v.constData())->isNull();
    case QMetaType::QDate:
        return static_cast<const QDate *>(v.constData())->isNull();
    case QMetaType::QTime:
        return static_cast<const QTime *>(v.constData())->isNull();
    default:
        return false;
    }
}

int bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    // The length is in bytes, two per UTF-16 unit; SQLITE_TRANSIENT makes SQLite copy the text,
    // since the QString may be a temporary destroyed on return.
    return sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * sizeof(char16_t)),
                               SQLITE_TRANSIENT);
}

} // namespace

int bindLikeQt(sqlite3_stmt *stmt, int index, const QVariant &raw)
{
    // Converted first, so the checks below see the stored form of the value.
    const QVariant v = storageValue(raw);
    if (nullForQt(v))
        return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray *b = static_cast<const QByteArray *>(v.constData());
        return sqlite3_bind_blob(stmt, index, b->constData(), int(b->size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, index, v.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, v.toDouble());
    // UInt can exceed the range of int, so it is bound as a 64-bit integer like LongLong.
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::QDateTime:
        return bindText(stmt, index, v.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QTime:
        return bindText(stmt, index, v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    case QMetaType::QString:
        return bindText(stmt, index, *static_cast<const QString *>(v.constData()));
    default:
        // Any other type is bound as the text that QVariant::toString gives.
        return bindText(stmt, index, v.toString());
    }
}

QVariant columnLikeQt(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    case SQLITE_INTEGER:
        // Each integer column comes back as qlonglong, whatever its size.
        return qlonglong(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_NULL:
        // SQL NULL becomes a null variant typed as QString, not an invalid QVariant.
        return QVariant(QMetaType::fromType<QString>());
    default:
        // Text is read as UTF-16; the byte count divided by two gives the number of QChars.
        return QString(reinterpret_cast<const QChar *>(sqlite3_column_text16(stmt, column)),
                       sqlite3_column_bytes16(stmt, column) / qsizetype(sizeof(QChar)));
    }
}

} // namespace tdv::db
