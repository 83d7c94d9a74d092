/*
 * Shared routines of the main program, built on the globals declared in the header. The user's
 * texts come from Language through texts(). Engine errors caught here are written to the error
 * log, the override cursor is cleared, and a beep and an error box follow. The routines that use
 * the database look up the session "MaSession" and open the named database on it. ChangeFieldType
 * and SetBdeConfigParameter report bad input by raising EngineError to their callers.
 */
#include "datalayer/Uroutine.h"

#include "platform/db/Database.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTextStream>

using namespace tdv::db;

namespace {

// Picks the French text for Language 1 and the English one for 2; any other value, such as 3,
// gives an empty string.
QString texts(const char *fr, const char *en)
{
    switch (Language) {
    case 1:
        return QString::fromUtf8(fr);
    case 2:
        return QString::fromUtf8(en);
    default:
        return {};
    }
}

void restoreCursor()
{
    // Override cursors stack, so each restore removes one, and the loop runs until none is left.
    // Checking the application instance first lets this run when no QApplication exists.
    if (QApplication::instance())
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

// An engine error caught by a routine: logged, normal cursor, beep, error box
// with the engine's message.
void showEngineError(const EngineError &e, const QString &module)
{
    WriteErrorLog(e.message(), module);
    restoreCursor();
    tdv::ui::warningBeep();
    tdv::ui::messageBox(texts("Erreur", "Error"), e.message() + QLatin1Char('\r'), tdv::ui::Icon::Error);
}

} // namespace

QString GetExeVersion() { return QStringLiteral(TRADIVO_VERSION); }

void WriteErrorLog(const QString &message, const QString &module)
{
    QFile f(AppDir + QStringLiteral("ErrorLog.txt"));
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return; // the log must never turn an error into a crash
    QTextStream out(&f);
    const QString dashes(56, QLatin1Char('-'));
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale loc = QLocale::system();
    QString variant;
    // Any other Edition value leaves the variant line empty.
    if (Edition == QLatin1String("expert"))
        variant = QStringLiteral("advanced");
    else if (Edition == QLatin1String("commercial"))
        variant = QStringLiteral("standard");
    else if (Edition == QLatin1String("stock"))
        variant = QStringLiteral("stock");
    out << dashes << '\n'
        << "Date : " << loc.toString(now.date(), QLocale::ShortFormat) << ' '
        << loc.toString(now.time(), QLocale::LongFormat) << '\n'
        << "Version : " << GetExeVersion() << '\n'
        << "Variantes : " << variant << '\n'
        << "Module : " << module << '\n'
        << "Message : " << message << '\n'
        << texts("Si le problème persiste, veuillez contacter l'editeur",
                 "If the problem still remain, please contact the author")
        << '\n'
        << dashes << '\n';
}

void LockTableOrAbort(Table &table, const QString &displayName)
{
    // Any EngineError from opening or from locking ends in the same "table busy" box, not only a
    // lock that another workstation holds.
    try {
        if (!table.isActive())
            table.open();
        table.lockTable();
    } catch (const EngineError &e) {
        WriteErrorLog(e.message(), table.objectName());
        restoreCursor();
        tdv::ui::warningBeep();
        // Unlike texts(), only Language 2 gets English here; every other value, 3 included, gets
        // the French text.
        const QString text =
            Language == 2
                ? QStringLiteral("Table busy...\rOne of the table involded by the process is busy\rTable : (") +
                      displayName + QStringLiteral(")\r\r")
                : QStringLiteral("Table occupée...\rUne des tables concernée par le traitement est en cours "
                                 "d'utilisation.\rTable : (") +
                      displayName + QStringLiteral(")\r\r");
        tdv::ui::messageBox(texts("Erreur", "Error"), text, tdv::ui::Icon::Error);
        // Ends the caller's work after the box, so the function never returns from a failed lock.
        tdv::abortSilently();
    }
}

bool ExecSqlOnAlias(const QString &databaseName, const QString &sql, const QVariantList &params)
{
    try {
        Session *s = Session::find(QStringLiteral("MaSession"));
        // A missing session is raised as an EngineError so that it takes the same log-and-box path
        // and the function returns false.
        if (!s)
            throw EngineError(ErrorCode::NotFound, QStringLiteral("Session MaSession does not exist"));
        s->openDatabase(databaseName)->exec(sql, params);
        return true;
    } catch (const EngineError &e) {
        // The statement is appended to the module label, so the log entry shows which SQL failed.
        showEngineError(e, QStringLiteral("TMainForm.UpdateTable ---- ") + sql);
        return false;
    }
}

bool FieldExistsOnAlias(const QString &databaseName, const QString &tableName, const QString &fieldName)
{
    // Here, unlike in ExecSqlOnAlias, a missing session or an opening error reaches the caller.
    Session *s = Session::find(QStringLiteral("MaSession"));
    if (!s)
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Session MaSession does not exist"));
    Database *db = s->openDatabase(databaseName);
    // The last, case-insensitive test alone accepts any mix of letter case. For example,
    // "code_Article" matches a field named "CODE_ARTICLE".
    for (const FieldDef &f : db->fieldDefs(tableName))
        if (f.name == fieldName.toUpper() || f.name == fieldName.toLower() ||
            f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ChangeFieldType(Table &table, const QString &field, const FieldChangeDescriptor &descriptor)
{
    if (!table.isActive())
        throw EngineError(ErrorCode::NotOpen, QStringLiteral("Table must be opened to restructure"));
    if (!table.exclusive())
        throw EngineError(ErrorCode::NotExclusive, QStringLiteral("Table must be opened exclusively to restructure"));
    Database *db = table.database();
    const QString name = table.tableName();
    FieldDef change;
    // Only the first 31 characters of the new name are kept. subType and precision are not passed
    // on to the change.
    change.name = descriptor.name.left(31);
    change.type = descriptor.type;
    change.size = descriptor.length;
    // The table is closed before the change and stays closed, so the caller must reopen it.
    table.close();
    TableAdmin::changeField(*db, name, field, change);
}

void SetBdeConfigParameter(const QString &pathAndEntry, const QString &value)
{
    // The string is split at the first semicolon. "\SYSTEM\FORMATS\NUMBER;DECIMALDIGITS" gives the
    // path "\SYSTEM\FORMATS\NUMBER" and the entry "DECIMALDIGITS"; any later semicolons stay in
    // the entry.
    const int semi = pathAndEntry.indexOf(QLatin1Char(';'));
    if (semi < 0)
        throw EngineError(ErrorCode::Config, QStringLiteral("Invalid parameter passed to function.  There must be a "
                                                            "semi-colon delimited sting passed"));
    const QString path = pathAndEntry.left(semi);
    const QString entry = pathAndEntry.mid(semi + 1);
    EngineConfig &cfg = EngineConfig::instance();
    // Only an entry that already exists is changed; none is created.
    if (!cfg.hasEntry(path, entry))
        throw EngineError(ErrorCode::Config, pathAndEntry + QStringLiteral(" entry was not found in configuration file"));
    cfg.setValue(path, entry, value);
}
