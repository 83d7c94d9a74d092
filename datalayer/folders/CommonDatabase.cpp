#include "datalayer/folders/CommonDatabase.h"

#include "datalayer/reports/ReportStore.h"

#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/os/PasswordHash.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace tdv::data {

using namespace tdv::db;

// A character-by-character state machine. `quoted` is true inside a quoted field. `fieldStarted`
// remembers that the current line already produced a field, even an empty one, so a line holding
// only "" or a comma still yields a record while a blank line yields none. Example: a,"b""c" then
// CRLF, a blank line, then d gives [[a, b"c], [d]].
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false, fieldStarted = false;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        // Inside quotes every character belongs to the field, commas and line breaks included; a
        // doubled quote stands for one quote and its second half is skipped.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    // The closing quote only leaves quoted mode; characters after it, up to the
                    // next comma, are appended to the same field.
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only at the start of a field; anywhere else it is an
        // ordinary character.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            fieldStarted = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // CRLF counts as one line end, so Windows text gives no empty records between lines.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            // Blank lines are dropped, while a line ending in a comma keeps its trailing empty
            // field.
            if (fieldStarted || !field.isEmpty() || !record.isEmpty()) {
                record << field;
                records << record;
            }
            record.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // The last record is kept even when the text has no final line break.
    if (fieldStarted || !field.isEmpty() || !record.isEmpty()) {
        record << field;
        records << record;
    }
    return records;
}

namespace {

// Converts one cell to the value bound for field `f`; `table` and `line` only go into the error
// text. An empty cell is NULL for every type, so an empty Alpha string cannot be stored this way.
QVariant csvValue(const QString &raw, const FieldDef &f, const QString &table, int line)
{
    if (raw.isEmpty())
        return QVariant();
    // Declared to return QVariant only so it fits the conditional expressions below; it always
    // throws.
    auto bad = [&]() -> QVariant {
        throw EngineError(ErrorCode::InvalidValue,
                          QStringLiteral("%1.csv line %2: \"%3\" is not a valid value for %4")
                              .arg(table)
                              .arg(line)
                              .arg(raw, f.name));
    };
    bool ok = true;
    switch (f.type) {
    case FieldType::Alpha:
        // Alpha cells longer than the declared size are refused rather than cut; Memo takes any
        // length.
        if (raw.size() > f.size)
            return bad();
        return raw;
    case FieldType::Memo:
        return raw;
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc: {
        const int v = raw.toInt(&ok);
        return ok ? QVariant(v) : bad();
    }
    case FieldType::Number:
    case FieldType::Currency: {
        const double v = raw.toDouble(&ok);
        return ok ? QVariant(v) : bad();
    }
    case FieldType::Logical:
        // Only the words true and false, in any case, are accepted; 1, 0, yes or no are refused.
        if (raw.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (raw.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return bad();
    case FieldType::Date: {
        const QDate d = QDate::fromString(raw, Qt::ISODate);
        return d.isValid() ? QVariant(d) : bad();
    }
    case FieldType::Time: {
        const QTime t = timeFromStorage(raw);
        return t.isValid() ? QVariant(t) : bad();
    }
    case FieldType::Timestamp: {
        const QDateTime dt = timestampFromStorage(raw);
        return dt.isValid() ? QVariant(dt) : bad();
    }
    // A field type with no conversion here refuses every non-empty cell.
    default:
        return bad();
    }
}

} // namespace

// Rows are inserted one by one with no transaction of their own, so a throw on a later row leaves
// the earlier rows to the caller's transaction. A header-only text returns 0.
int loadCsvRows(Database &db, const QString &table, const QString &csvText)
{
    const QList<QStringList> records = parseCsv(csvText);
    if (records.isEmpty())
        return 0;
    const QList<FieldDef> defs = db.fieldDefs(table);
    QList<FieldDef> columns;
    // Header names are trimmed and matched without case; if several definitions matched, the last
    // would win because `found` keeps being overwritten.
    for (const QString &name : records.first()) {
        const FieldDef *found = nullptr;
        for (const FieldDef &d : defs)
            if (d.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
                found = &d;
        if (!found)
            throw EngineError(ErrorCode::NotFound,
                              QStringLiteral("%1.csv: table %1 has no column \"%2\"").arg(table, name),
                              table);
        columns << *found;
    }
    QStringList names, marks;
    for (const FieldDef &c : columns) {
        names << Database::quote(c.name);
        marks << QStringLiteral("?");
    }
    // The statement is built once from the header and reused for every row, with the table's
    // canonical spelling and each column's defined spelling.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(Database::quote(db.canonicalTableName(table)),
                                 names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    int inserted = 0;
    for (int r = 1; r < records.size(); ++r) {
        const QStringList &rec = records[r];
        // The number reported counts the header as record 1; it equals the file line only when no
        // blank line was skipped and no quoted field spans lines.
        if (rec.size() != columns.size())
            throw EngineError(ErrorCode::InvalidValue,
                              QStringLiteral("%1.csv line %2: %3 values for %4 columns")
                                  .arg(table)
                                  .arg(r + 1)
                                  .arg(rec.size())
                                  .arg(columns.size()),
                              table);
        QVariantList values;
        for (int c = 0; c < columns.size(); ++c)
            values << csvValue(rec[c], columns[c], table, r + 1);
        db.exec(sql, values);
        ++inserted;
    }
    return inserted;
}

namespace {

// The delivered report templates (:/seed/templates/<module>.xml), one per
// module, each made the module's active template. The template's own name
// and description become the row's.
void insertDeliveredTemplates(Database &db)
{
    QDirIterator it(QStringLiteral(":/seed/templates"), {QStringLiteral("*.xml")});
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // Sorting fixes the insertion order whatever order the resource iterator returns.
    files.sort();
    for (const QString &file : files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EngineError(ErrorCode::NotFound, QStringLiteral("%1 cannot be read.").arg(file));
        const QByteArray xml = f.readAll();
        const QString module = QFileInfo(file).completeBaseName();
        QXmlStreamReader reader(xml);
        QString name = module, description;
        // Only the root element's attributes are read; without a name attribute the template takes
        // its module's name, so invoice.xml gives name and module "invoice".
        if (reader.readNextStartElement()) {
            if (reader.attributes().hasAttribute(QStringLiteral("name")))
                name = reader.attributes().value(QStringLiteral("name")).toString();
            description = reader.attributes().value(QStringLiteral("description")).toString();
        }
        // Name and description are cut to 100 characters; the same XML text is passed for both
        // template arguments.
        tdv::data::ReportStore(db).addTemplate(name.left(100), description.left(100), xml, xml, module, true);
    }
}

} // namespace

// Nothing is written until both password checks and the empty-folder check have passed.
void buildCommonDatabase(const QString &baseFolder, const QString &adminPassword)
{
    if (adminPassword.isEmpty())
        throw EngineError(ErrorCode::InvalidValue,
                          QStringLiteral("The administrator password must not be empty."));
    if (adminPassword.size() > kMaxPasswordLength)
        throw EngineError(ErrorCode::InvalidValue,
                          QStringLiteral("The administrator password must have at most %1 characters.")
                              .arg(kMaxPasswordLength));
    QDir().mkpath(baseFolder);
    Database db(nullptr, QStringLiteral("common-build"));
    db.setDirectory(baseFolder);
    db.open();
    // Any existing table refuses, so an existing database is never built over.
    if (!db.tableNames().isEmpty())
        throw EngineError(
            ErrorCode::InvalidValue,
            QStringLiteral("%1 already holds a database; nothing was replaced.").arg(db.filePath()));
    // Hashed before the transaction so only the hash is ever written to users.Pwd.
    const QString hashed = tdv::os::hashPassword(adminPassword);
    {
        // A throw from table creation, a CSV, a template or the admin check leaves the scope
        // before commit.
        Transaction tx(db);
        createCommonTables(db);
        QDirIterator it(QStringLiteral(":/seed"), {QStringLiteral("*.csv")});
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        // Each seed file's base name names the table it fills; files load in name order.
        for (const QString &file : files) {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            loadCsvRows(db, QFileInfo(file).completeBaseName(), QString::fromUtf8(f.readAll()));
        }
        insertDeliveredTemplates(db);
        // The admin row must come from the seed CSVs; exactly one updated row is required, so both
        // a missing "admin" and duplicate ones refuse.
        const int admins =
            db.exec(QStringLiteral("UPDATE users SET Pwd = ?, Empty_password = ? WHERE UserName = ?"),
                    {hashed, false, QStringLiteral("admin")});
        if (admins != 1)
            throw EngineError(ErrorCode::NotFound,
                              QStringLiteral("The reference rows hold no administrator account \"admin\"."));
        tx.commit();
    }
    db.close();
}

} // namespace tdv::data
