// Shared routines: access check, error log, locks, connected users, message
// helpers around dataset states, and the database-engine utilities.
#include "datalayer/routines/Uroutine.h"
#include "datalayer/routines/Uroutine_p.h"

#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/EngineConfig.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TableBusy.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTextStream>

using namespace tdv::db;

namespace uroutine {

// Language 1 gives the French text and 2 the English one; 3 (Arabic) and 0 both fall to the empty
// string, so every box built from texts() then shows an empty caption or body.
QString texts(const char *french, const char *english)
{
    switch (Language) {
    case 1:
        return QString::fromUtf8(french);
    case 2:
        return QString::fromUtf8(english);
    default:
        return {};
    }
}

// Logs the engine message under `module`, beeps, and shows it with a trailing carriage return. It
// never aborts: each caller decides whether to return false, return 0 or call abortSilently.
void showEngineError(const EngineError &e, const QString &module)
{
    WriteErrorLog(e.message(), module);
    tdv::ui::warningBeep();
    tdv::ui::messageBox(texts("Erreur", "Error"), e.message() + QLatin1Char('\r'), tdv::ui::Icon::Error);
}

} // namespace uroutine

using uroutine::showEngineError;
using uroutine::texts;

namespace {

Session *programSession()
{
    // Every routine that reaches the engine goes through this lookup by the fixed name, so a
    // missing session surfaces as EngineError NotFound at the caller's first engine step.
    Session *s = Session::find(QStringLiteral("MaSession"));
    if (!s)
        throw EngineError(ErrorCode::NotFound, QStringLiteral("Session MaSession does not exist"));
    return s;
}

// A box of this unit: warning beep, then the box; the caller aborts.
void refuse(const QString &caption, const QString &text, tdv::ui::Icon icon = tdv::ui::Icon::Warning)
{
    tdv::ui::warningBeep();
    tdv::ui::messageBox(caption, text, icon);
}

bool isEmptyDate(const QDate &d)
{
    // Both an invalid QDate and the engine's day-0 date count as "no date", so a field read back
    // as day 0 is treated like an unset one.
    return !d.isValid() || d == zeroDate();
}

} // namespace

// ---- access --------------------------------------------------------------------

void CheckAccessLevel(quint16 required)
{
    // Language 3 or 0 leaves caption and text empty, but the beep, the empty box and the abort
    // still happen.
    if (UserLevel < required) {
        const QString level = QString::number(required);
        QString caption;
        QString text;
        if (Language == 1) {
            caption = QStringLiteral("Contrôle d'accès");
            text = QStringLiteral(
                       "            Accès refusé !\r\rCette commande exige un utilisateur de niveau  ") +
                   level + QStringLiteral("  ou plus.\r      Veuillez contacter votre administrateur.");
        } else if (Language == 2) {
            caption = QStringLiteral("Access control");
            text = QStringLiteral(
                       "            Access not allowed !!\r\rThis process must be executed by a user who "
                       "has level access ") +
                   level + QStringLiteral("  or more.\r");
        }
        refuse(caption, text);
        // abortSilently throws, so the fiscal-year check below is reached only when the level is
        // high enough.
        tdv::abortSilently();
    }
    // Only today's date is checked here; a window that checks a document date calls
    // CheckFiscalYearDate itself.
    if (DossierOpen)
        CheckFiscalYearDate(QDate::currentDate());
}

void CheckFiscalYearDate(const QDate &date)
{
    // No fiscal start means no check at all, even when FinExercice is set.
    if (isEmptyDate(DebutExercice))
        return;
    // Whole dates: a fiscal year may run over two calendar years, and a day of
    // the right calendar year may still lie outside it. A missing end date
    // lets no date pass.
    const bool inside = date >= DebutExercice && FinExercice.isValid() && date <= FinExercice;
    if (inside)
        return;
    const QString module = QStringLiteral("TDataModule1");
    const QLocale loc = QLocale::system();
    // Each text is looked up in module TDataModule1 by key, with the French text given as the
    // third argument.
    const QString incorrect = tdv::i18n::message(
        module, QStringLiteral("strmsgDateSystemIncorrect"),
        QStringLiteral(
            "La date système de votre ordinateur n'est plus adaptée\raux dates de l'exercice paramétrer "
            "dans le dossier courant "));
    const QString correct = tdv::i18n::message(
        module, QStringLiteral("strmsgPleaseCorrectSystemDate"),
        QStringLiteral("Veuillez mettre à jour la date système, les paramètres de l'exercice sinon."));
    // For a year from 01/01/2024 to 31/12/2024 this reads "<incorrect> - (01/01/2024)  -
    // (31/12/2024)\r<correct>" in the system's short format; an invalid end date prints as an
    // empty pair of brackets.
    const QString text = incorrect + QStringLiteral(" - (") +
                         loc.toString(DebutExercice, QLocale::ShortFormat) + QStringLiteral(")  -  (") +
                         loc.toString(FinExercice, QLocale::ShortFormat) + QStringLiteral(")\r") + correct;
    // Unlike refuse(), no beep comes before this box.
    tdv::ui::messageBox(tdv::i18n::message(module, QStringLiteral("strstrError"), QStringLiteral("Erreur")),
                        text, tdv::ui::Icon::Error);
    tdv::abortSilently();
}

// ---- errors and concurrency ----------------------------------------------------------

QString GetExeVersion()
{
    // QStringLiteral only accepts a string literal, so the version the build defines must expand
    // to one.
    return QStringLiteral(TRADIVO_VERSION);
}

namespace {

// A text written into one field of an error-log block: every line after the
// first is indented, so that no text can start a line of its own and forge a
// separator or a field.
QString logField(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool breakChar = c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) ||
                               c == QChar(0x2029) || c == QChar(0x85) || c == QLatin1Char('\v') ||
                               c == QLatin1Char('\f');
        if (!breakChar) {
            out += c;
            continue;
        }
        // A CR followed by LF is a single break, so Windows line ends do not produce an empty
        // indented line.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        out += QStringLiteral("\n    ");
    }
    return out;
}

} // namespace

void WriteErrorLog(const QString &message, const QString &module)
{
    // AppDir ends with '/', so the log sits directly in the program folder. Text mode lets the
    // platform write its own line ends for each '\n'.
    QFile f(AppDir + QStringLiteral("ErrorLog.txt"));
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return; // the log must never turn an error into a crash
    QTextStream out(&f);
    const QString dashes(56, QLatin1Char('-'));
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale loc = QLocale::system();
    QString variant;
    // "facturation" and any other edition leave the Variantes field empty.
    if (Edition == QLatin1String("expert"))
        variant = QStringLiteral("advanced");
    else if (Edition == QLatin1String("commercial"))
        variant = QStringLiteral("standard");
    else if (Edition == QLatin1String("stock"))
        variant = QStringLiteral("stock");
    // Only the module and the message come from callers and can hold line breaks, so only they go
    // through logField.
    out << dashes << '\n'
        << "Date : " << loc.toString(now.date(), QLocale::ShortFormat) << ' '
        << loc.toString(now.time(), QLocale::LongFormat) << '\n'
        << "Version : " << GetExeVersion() << '\n'
        << "Variantes : " << variant << '\n'
        << "Module : " << logField(module) << '\n'
        << "Message : " << logField(message) << '\n'
        << texts("Si le problème persiste, veuillez contacter l'editeur",
                 "If the problem still remain, please contact the author")
        << '\n'
        << dashes << '\n';
}

void LockTableOrAbort(Table &table, const QString &displayName)
{
    // Opening the table sits inside the same try, so a failure to open is reported with the same
    // busy-table box as a lock held elsewhere.
    try {
        if (!table.isActive())
            table.open();
        table.lockTable();
    } catch (const EngineError &e) {
        // The log names the table by its object name, while the box shows the caller's display
        // name.
        WriteErrorLog(e.message(), table.objectName());
        tdv::ui::showTableBusy(displayName);
        tdv::abortSilently();
    }
}

int HowManyUsersConnected()
{
    // The query counts the users whose CONNECTED column equals the bound true value.
    const QString sql = QStringLiteral("SELECT COUNT(CONNECTED) FROM USERS WHERE CONNECTED= :param1");
    try {
        QSqlQuery q = programSession()
                          ->openDatabase(QStringLiteral("quelsor"))
                          ->run(sql, QVariantMap{{QStringLiteral("param1"), true}});
        // A result without a row gives 0, just as an engine error does.
        return q.next() ? q.value(0).toInt() : 0;
    } catch (const EngineError &e) {
        // The logged module carries the full SQL text, so the log shows the statement that failed.
        showEngineError(e, QStringLiteral("uRoutine.HowManyUsersConnected : ") + sql);
        return 0;
    }
}

// ---- dataset states ------------------------------------------------------------------

void ShowAlreadyEditing(DataSet &table)
{
    QString text;
    // Browse and the other states return without a box and without aborting.
    if (table.state() == DataSetState::Insert)
        text = QStringLiteral("La table est déjà en mode insertion.\rVous devez sauvegarder.");
    else if (table.state() == DataSetState::Edit)
        text = QStringLiteral("La table est déjà en mode modification.'Vous devez sauvegarder.");
    else
        return;
    refuse(QStringLiteral("Information"), text, tdv::ui::Icon::Information);
    tdv::abortSilently();
}

bool ConfirmLeaveEditMode(DataSet &table)
{
    // Not editing gives false: the caller may close the form without asking.
    if (!table.isEditing())
        return false;
    tdv::ui::warningBeep();
    const int answer = tdv::ui::messageBox(texts("Attention", "Warning"),
                                           texts("La table est en mode edition vous devez cliquer sur "
                                                 "sauvegarder/annuler.\rVoulez-vous quand même "
                                                 "quitter ?",
                                                 "The form is on edition mode, you must clic on Save or "
                                                 "Cancel button.\rOtherwise, changes will be "
                                                 "lost. Would you like to close the form ?"),
                                           tdv::ui::Icon::Warning, tdv::ui::Buttons::YesNo);
    // Yes (leave anyway) gives false and No gives true, so callers use the result as "stay open".
    return answer == tdv::ui::mrNo;
}

void ShowManualNumberRefused(DataSet &table)
{
    // The refusal needs both conditions: an editing state and manual numbers not allowed in the
    // company settings.
    if (!table.isEditing() || AllowInputCode)
        return;
    refuse(
        texts("Impossible", "Impossible"),
        texts(
            "La saisie manuelle du numéro n'est pas autorisée. Pour désactiver ce message,\rvous devez "
            "accéder "
            "à Paramètres de la société -->>Onglet Compteur\ret cochez <<Autoriser la saisie manuelle des "
            "numéros de pièces>>",
            "Manual input of part ID's is not allowed. To deactive this message,\rgo to Company settings and "
            "unckeck <<Allows manual input of part ID's>>\rat the Part counters tab"));
    tdv::abortSilently();
}

void RequirePositive(const QString &message, const QString &caption, double value)
{
    // Zero and NaN both fail this test and are refused; only strictly positive values pass.
    if (value > 0)
        return;
    refuse(caption, message);
    tdv::abortSilently();
}

bool CheckPeriod(const QDate &start, const QDate &end)
{
    QString text;
    // The checks run in order start, end, then their order, so only the first fault found is
    // reported. Example: start 10/03 and end 09/03 give the incorrect-period text.
    if (isEmptyDate(start))
        text = texts("Veuillez renseigner la date début de l'interval.", "Please, enter the start period");
    else if (isEmptyDate(end))
        text = texts("Veuillez renseigner la date fin de l'interval.", "Please, enter the end period.");
    else if (end < start)
        text = texts("La période est incorrecte, veuillez corriger.", "Incorrect period, please correct");
    else
        return true;
    // This check returns false instead of aborting, so the caller keeps control after the box.
    refuse(texts("Erreur", "Error"), text, tdv::ui::Icon::Error);
    return false;
}

bool TryOpenOrExec(DataSet *dataSet, Query *query, const QString &label)
{
    bool ok = true;
    // The two steps are independent. A failed open does not skip the query, and with both pointers
    // null the result is true.
    if (dataSet) {
        try {
            dataSet->open();
        } catch (const EngineError &e) {
            showEngineError(e, label);
            ok = false;
        }
    }
    if (query) {
        try {
            query->execSql();
        } catch (const EngineError &e) {
            showEngineError(e, label);
            ok = false;
        }
    }
    return ok;
}

bool PostAndFlush(DataSet &table, const QString &label)
{
    try {
        // An error in post() throws before any flush, and abortSilently then throws too, so the
        // `return true` is reached only on success.
        table.post();
        // Every post is committed to disk by the engine; a table still asks
        // for its buffers to be written so that the contract stays visible.
        if (auto *t = dynamic_cast<Table *>(&table))
            t->flushBuffers();
    } catch (const EngineError &e) {
        showEngineError(e, label);
        tdv::abortSilently();
    }
    return true;
}

// ---- database-engine utilities ------------------------------------------------------

QStringList ListDatabaseFiles(Database &database, const QString &wildcard)
{
    QStringList list;
    // An empty wildcard matches everything. wildcardToRegularExpression anchors the pattern to the
    // whole name, so "art*" matches "ARTICLE.db" but not "PARTS.db".
    const QRegularExpression pattern(
        QRegularExpression::wildcardToRegularExpression(wildcard.isEmpty() ? QStringLiteral("*") : wildcard),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &table : database.tableNames()) {
        // ".db" is added before matching so that patterns written for file names, such as "*.db",
        // match table names.
        const QString fileName = table + QStringLiteral(".db");
        if (pattern.match(fileName).hasMatch())
            list.append(fileName);
    }
    return list;
}

bool ExecSqlOnAlias(const QString &databaseName, const QString &sql, const QVariantList &params)
{
    try {
        // The session lookup is inside the try as well, so a missing session also gives false and
        // a shown error.
        programSession()->openDatabase(databaseName)->exec(sql, params);
        return true;
    } catch (const EngineError &e) {
        showEngineError(e, QStringLiteral("TMainForm.UpdateTable ---- ") + sql);
        return false;
    }
}

bool FieldExistsOnAlias(const QString &databaseName, const QString &tableName, const QString &fieldName)
{
    Database *db = programSession()->openDatabase(databaseName);
    // The case-insensitive compare already covers the upper- and lower-case tests. No try here:
    // errors from opening or reading the field definitions reach the caller.
    for (const FieldDef &f : db->fieldDefs(tableName))
        if (f.name == fieldName.toUpper() || f.name == fieldName.toLower() ||
            f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void ChangeFieldType(Table &table, const QString &field, const FieldChangeDescriptor &descriptor)
{
    // The open check comes before the exclusive check, so a closed table always reports NotOpen.
    if (!table.isActive())
        throw EngineError(ErrorCode::NotOpen, QStringLiteral("Table must be opened to restructure"));
    if (!table.isExclusive())
        throw EngineError(ErrorCode::NotExclusive,
                          QStringLiteral("Table must be opened exclusively to restructure"));
    Database *db = table.database();
    const QString name = table.tableName();
    FieldDef change;
    // The name is cut to 31 characters. subType and precision are not passed on to the change.
    change.name = descriptor.name.left(31);
    change.type = descriptor.type;
    change.size = descriptor.length;
    // The table is closed before changeField runs, so it stays closed even when changeField
    // throws.
    table.close();
    TableAdmin::changeField(*db, name, field, change);
}

void SetBdeConfigParameter(const QString &pathAndEntry, const QString &value)
{
    // The text is split at the first ';'. "\SYSTEM\FORMATS\NUMBER;DECIMALDIGITS" gives path
    // "\SYSTEM\FORMATS\NUMBER" and entry "DECIMALDIGITS"; any later ';' stays in the entry.
    const int semi = pathAndEntry.indexOf(QLatin1Char(';'));
    if (semi < 0)
        throw EngineError(ErrorCode::Config,
                          QStringLiteral("Invalid parameter passed to function.  There must be a "
                                         "semi-colon delimited sting passed"));
    const QString path = pathAndEntry.left(semi);
    const QString entry = pathAndEntry.mid(semi + 1);
    EngineConfig &cfg = EngineConfig::instance();
    // Only an entry the configuration already has is set; no new entry is created.
    if (!cfg.hasEntry(path, entry))
        throw EngineError(ErrorCode::Config,
                          pathAndEntry + QStringLiteral(" entry was not found in configuration file"));
    cfg.setValue(path, entry, value);
}

namespace tdv::data {

Database &sessionDatabase(const QString &aliasOrName)
{
    // The session is looked up before the name is checked, so a missing session is reported even
    // for an empty name.
    Session *session = programSession();
    if (aliasOrName.isEmpty())
        throw EngineError(ErrorCode::NotFound, QStringLiteral("No database or alias named"));
    // The open database bound to the alias first: the data module's company
    // database once a folder is open. Statements of one change must all go
    // through the connection that holds its transaction.
    for (Database *d : session->databases())
        if (d->isOpen() && d->aliasName().compare(aliasOrName, Qt::CaseInsensitive) == 0)
            return *d;
    // Second pass: a database whose name or alias matches is taken even if closed, and opened
    // first. With no match, the session opens a new database on the given alias.
    for (Database *d : session->databases())
        if (d->databaseName().compare(aliasOrName, Qt::CaseInsensitive) == 0 ||
            d->aliasName().compare(aliasOrName, Qt::CaseInsensitive) == 0) {
            if (!d->isOpen())
                d->open();
            return *d;
        }
    return *session->openDatabase(aliasOrName);
}

} // namespace tdv::data
