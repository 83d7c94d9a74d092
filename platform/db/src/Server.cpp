#include "platform/db/Server.h"

#include "platform/db/Schema.h"

#include <QCryptographicHash>

namespace tdv::db {

namespace {
std::optional<ServerSettings> &settingsSlot()
{
    static std::optional<ServerSettings> s;
    return s;
}
} // namespace

void setServer(const std::optional<ServerSettings> &settings)
{
    settingsSlot() = settings;
}

const std::optional<ServerSettings> &server()
{
    return settingsSlot();
}

Engine processEngine()
{
    return settingsSlot() ? Engine::PostgreSQL : Engine::SQLite;
}

QString serverDatabaseName(const QString &prefix, const QString &alias)
{
    QString name;
    for (QChar c : (prefix + alias).toLower()) {
        const char16_t u = c.unicode();
        name += ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_') ? c : QChar(u'_');
    }
    // The server keeps 63 bytes of a name: a longer one ends in a hash of the
    // whole, so that two long aliases never meet in one database.
    if (name.size() > 63) {
        const QString hash = QString::fromLatin1(
            QCryptographicHash::hash((prefix + alias).toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
        name = name.left(50) + u'_' + hash;
    }
    return name;
}

QString serverColumnType(FieldType type, int size)
{
    switch (type) {
    case FieldType::Alpha:
        return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 1);
    case FieldType::Short:
    case FieldType::Logical: // booleans are 0/1 on both engines
        return QStringLiteral("SMALLINT");
    case FieldType::Long:
    case FieldType::AutoInc:
        return QStringLiteral("INTEGER");
    case FieldType::Number:
    case FieldType::Currency:
        return QStringLiteral("DOUBLE PRECISION");
    case FieldType::BCD:
        return QStringLiteral("NUMERIC");
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Timestamp:
        // The same sortable text as in the SQLite files: values compare and
        // copy between the engines unchanged.
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    case FieldType::Blob:
    case FieldType::Graphic:
        return QStringLiteral("BYTEA");
    case FieldType::Unknown:
        break;
    }
    return QStringLiteral("TEXT");
}

QString serverFieldComment(const FieldDef &field)
{
    return declaredSqlType(field.type, field.size) + u' ' + field.name;
}

bool parseServerFieldComment(const QString &comment, FieldDef *field)
{
    const qsizetype space = comment.indexOf(u' ');
    int size = 0;
    const FieldType type = fieldTypeFromDeclared(space < 0 ? comment : comment.left(space), &size);
    if (type == FieldType::Unknown)
        return false;
    field->type = type;
    field->size = size;
    const QString name = space < 0 ? QString() : comment.mid(space + 1);
    if (!name.isEmpty() && name.compare(field->name, Qt::CaseInsensitive) == 0)
        field->name = name;
    return true;
}

} // namespace tdv::db
