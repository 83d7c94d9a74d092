/*
 * Reads and writes the three tables of the report store in the common database db_: Report for
 * templates, actif_report for the link naming each module's active template, and spl for the print
 * queue. The list methods only rebind and open a Query the caller owns. The other methods issue
 * SQL through db_.rows, db_.scalar and db_.exec. Methods that read before they write, or that
 * write more than once, open a db::Transaction first and call commit() last, and each of their
 * early returns comes before commit(). New template keys are chosen only in insertTemplate, and
 * queue IDs only in queue().
 */
#include "datalayer/reports/ReportStore.h"

#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/Session.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>
#include <algorithm>

namespace tdv::data {

using db::Database;

namespace {

// The inner join keeps only queue rows whose User_Id matches a user's Number. openQueue appends
// the optional folder filter and the ORDER BY to this text, so it must end without either clause.
const char *const kQueueSelect =
    "SELECT Spl.ID, Spl.Alias_Name, Spl.Report_Date, Spl.Report_Time, Spl.User_Id, Spl.Type_Piece, "
    "Spl.Piece_Id, Spl.REPORT_TITLE, Spl.NUM_PIECE, Spl.DATE_PIECE, Spl.CODE_TIERS, Spl.NOM_TIERS, "
    "Users.UserName FROM spl Spl INNER JOIN users Users ON (Spl.User_Id = Users.Number)";

// The order of each sortable queue column.
const QList<QPair<QString, QString>> &queueOrders()
{
    // Pairs of a queue column name, as a caller gives it, and the ORDER BY text used for it.
    // queueOrder matches the first member without regard to case. Entries without a direction sort
    // ascending, the SQL default.
    static const QList<QPair<QString, QString>> orders = {
        {"ID", "Spl.ID ASC"},
        {"Alias_Name", "Spl.Alias_Name"},
        {"Type_Piece", "Spl.Type_Piece"},
        {"REPORT_TITLE", "Spl.REPORT_TITLE"},
        {"NUM_PIECE", "Spl.NUM_PIECE"},
        {"DATE_PIECE", "Spl.DATE_PIECE"},
        {"CODE_TIERS", "Spl.CODE_TIERS"},
        {"Report_Date", "Spl.Report_Date ASC"},
        {"Report_Time", "Spl.Report_Time ASC"},
    };
    return orders;
}

// Linear search of queueOrders(). The empty result stands for a field that is not sortable, which
// both isQueueSortField and openQueue test. Example: "report_date" matches "Report_Date" and gives
// "Spl.Report_Date ASC"; "UserName" gives the empty text.
QString queueOrder(const QString &field)
{
    for (const auto &o : queueOrders())
        if (o.first.compare(field, Qt::CaseInsensitive) == 0)
            return o.second;
    return {};
}

} // namespace

// Looks the session up by name on every call and throws EngineError with NotFound when no session
// has that name. Otherwise it returns the database the session's openDatabase gives for "quelsor".
Database &ReportStore::programDatabase()
{
    db::Session *session = db::Session::find(QStringLiteral("MaSession"));
    if (!session)
        throw db::EngineError(db::ErrorCode::NotFound, QStringLiteral("MaSession"));
    return *session->openDatabase(QStringLiteral("quelsor"));
}

// ---- lists ------------------------------------------------------------------------------------

void ReportStore::openTemplates(db::Query &query) const
{
    // A query left open by an earlier call is closed before its database and statement are
    // replaced. Every list method keeps the same close, bind, set, open order.
    query.close();
    query.setDatabase(&db_);
    query.setSql(
        QStringLiteral("SELECT REPORT_ID, REPORT_NAME, MODULE, DESCRIPTION FROM Report ORDER BY REPORT_ID"));
    query.open();
}

void ReportStore::openLinks(db::Query &query) const
{
    query.close();
    query.setDatabase(&db_);
    query.setSql(
        QStringLiteral("SELECT REPORT_ID, REPORT_NAME, MODULE FROM actif_report ORDER BY REPORT_ID"));
    query.open();
}

// Both placeholders carry the module. :param1 selects the link inside the correlated subquery and
// :param2 selects the module's templates, so ACTIF_REPORT is non-null only on the row whose
// REPORT_ID the module links.
void ReportStore::openModuleTemplates(db::Query &query, const QString &module) const
{
    query.close();
    query.setDatabase(&db_);
    // A stray second link must not list the template twice.
    query.setSql(
        QStringLiteral("SELECT R.DESCRIPTION, R.REPORT_ID, R.REPORT_NAME, (SELECT MIN(A.REPORT_NAME) FROM "
                       "actif_report A WHERE A.REPORT_ID = R.REPORT_ID AND A.MODULE = :param1) AS "
                       "ACTIF_REPORT FROM Report R WHERE R.MODULE = :param2 ORDER BY R.REPORT_ID"));
    query.setParam(QStringLiteral("param1"), module);
    query.setParam(QStringLiteral("param2"), module);
    query.open();
}

bool ReportStore::isQueueSortField(const QString &field)
{
    return !queueOrder(field).isEmpty();
}

// Builds the statement in three steps: the fixed select, an optional folder filter, then one of
// three orders. Example: allFolders false with sortField "id" gives "... WHERE Spl.Alias_Name =
// :param1 ORDER BY Spl.ID ASC, Spl.ID". allFolders true with an unknown field gives "... ORDER BY
// Spl.Alias_Name, Spl.Type_Piece, Spl.CODE_TIERS, Spl.ID".
void ReportStore::openQueue(db::Query &query, bool allFolders, const QString &alias,
                            const QString &sortField) const
{
    QString sql = QString::fromLatin1(kQueueSelect);
    if (!allFolders)
        sql += QStringLiteral(" WHERE Spl.Alias_Name = :param1");
    const QString order = queueOrder(sortField);
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order + QStringLiteral(", Spl.ID");
    else if (allFolders)
        sql += QStringLiteral(" ORDER BY Spl.Alias_Name, Spl.Type_Piece, Spl.CODE_TIERS, Spl.ID");
    else
        sql += QStringLiteral(" ORDER BY Spl.Type_Piece, Spl.CODE_TIERS, Spl.ID");
    query.close();
    query.setDatabase(&db_);
    query.setSql(sql);
    // The parameter is bound only when the WHERE holding :param1 was appended. alias is ignored
    // when every folder is listed.
    if (!allFolders)
        query.setParam(QStringLiteral("param1"), alias);
    query.open();
}

// ---- templates and links ----------------------------------------------------------------------

std::optional<ReportStore::Template> ReportStore::activeTemplate(const QString &module) const
{
    // Module keys are compared here, exactly, whatever the column's collation.
    std::optional<int> linked;
    // Every link row is read and filtered in C++, so MODULE is compared by QString equality. The
    // first row naming the module with a non-null REPORT_ID wins, and later ones are ignored.
    for (const QVariantList &row : db_.rows(QStringLiteral("SELECT REPORT_ID, MODULE FROM actif_report"))) {
        if (row.value(1).toString() == module && !row.value(0).isNull()) {
            // REPORT_ID is read as a double and rounded, matching the inserts below that store
            // double(reportId). A stored 12.0 gives 12.
            linked = qRound(row.value(0).toDouble());
            break;
        }
    }
    if (!linked)
        return std::nullopt;
    const auto rows = db_.rows(
        QStringLiteral("SELECT REPORT_ID, REPORT_NAME, STORED_REPORT FROM Report WHERE REPORT_ID = ?"),
        {*linked});
    // A link whose template row has been deleted gives no template, the same as no link.
    if (rows.empty())
        return std::nullopt;
    return Template{*linked, rows.front().value(1).toString(), rows.front().value(2).toByteArray()};
}

bool ReportStore::saveActiveTemplate(const QString &module, const QByteArray &xml)
{
    // The lookup and the update run in one transaction, so the key updated is the one linked when
    // the lookup ran. Returning false leaves before commit().
    db::Transaction tx(db_);
    const std::optional<Template> active = activeTemplate(module);
    if (!active)
        return false;
    db_.exec(QStringLiteral("UPDATE Report SET STORED_REPORT = ? WHERE REPORT_ID = ?"), {xml, active->id});
    tx.commit();
    return true;
}

bool ReportStore::makeOnlyActive(int reportId, const QString &module)
{
    db::Transaction tx(db_);
    // An invalid QVariant from scalar is taken as no template of that key in that module, and the
    // method returns before the links are touched.
    const QVariant name =
        db_.scalar(QStringLiteral("SELECT REPORT_NAME FROM Report WHERE REPORT_ID = ? AND MODULE = ?"),
                   {reportId, module});
    if (!name.isValid())
        return false;
    // Every link of the module is deleted before the single insert. After commit the module
    // therefore has exactly one link, to reportId, whatever links it had before.
    db_.exec(QStringLiteral("DELETE FROM actif_report WHERE MODULE = ?"), {module});
    db_.exec(QStringLiteral("INSERT INTO actif_report (REPORT_NAME, REPORT_ID, MODULE) VALUES (?, ?, ?)"),
             {name, double(reportId), module});
    tx.commit();
    return true;
}

// Checks run in a fixed order, and the first that applies decides. Gone when no template has the
// key; AlreadyActive when a link in any module names it; ModuleLinked when its module already
// links a template; otherwise the link is inserted and Done returned.
ReportStore::Activation ReportStore::activate(int reportId, QString *name)
{
    db::Transaction tx(db_);
    const auto rows =
        db_.rows(QStringLiteral("SELECT REPORT_NAME, MODULE FROM Report WHERE REPORT_ID = ?"), {reportId});
    if (rows.empty())
        return Activation::Gone;
    const QVariant reportName = rows.front().at(0);
    const QVariant module = rows.front().at(1);
    // name is filled as soon as the template is found, so callers also get it with AlreadyActive
    // and ModuleLinked.
    if (name)
        *name = reportName.toString();
    if (db_.scalar(QStringLiteral("SELECT COUNT(*) FROM actif_report WHERE REPORT_ID = ?"), {reportId})
            .toInt() > 0)
        return Activation::AlreadyActive;
    if (db_.scalar(QStringLiteral("SELECT COUNT(*) FROM actif_report WHERE MODULE = ?"), {module}).toInt() >
        0)
        return Activation::ModuleLinked;
    db_.exec(QStringLiteral("INSERT INTO actif_report (REPORT_NAME, REPORT_ID, MODULE) VALUES (?, ?, ?)"),
             {reportName, double(reportId), module});
    tx.commit();
    return Activation::Done;
}

// A single DELETE with no transaction. Removing a link that does not exist changes nothing.
void ReportStore::deactivate(const QVariant &reportId, const QVariant &module)
{
    db_.exec(QStringLiteral("DELETE FROM actif_report WHERE REPORT_ID = ? AND MODULE = ?"),
             {reportId, module});
}

// Counts the rows with an equal name; one or more gives true.
bool ReportStore::nameUsed(const QString &name) const
{
    return db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Report WHERE REPORT_NAME = ?"), {name}).toInt() >
           0;
}

std::optional<ReportStore::TemplateInfo> ReportStore::templateInfo(int reportId) const
{
    const auto rows =
        db_.rows(QStringLiteral("SELECT REPORT_NAME, MODULE FROM Report WHERE REPORT_ID = ?"), {reportId});
    if (rows.empty())
        return std::nullopt;
    return TemplateInfo{rows.front().value(0).toString(), rows.front().value(1).toString()};
}

// MAX over an empty table is NULL, which toInt turns into 0, so the first template's key is at
// least 1.
int ReportStore::lastTemplateId() const
{
    return db_.scalar(QStringLiteral("SELECT MAX(REPORT_ID) FROM Report")).toInt();
}

// The key is the larger of lastId + 1 and the engine's next auto-increment value for REPORT_ID.
// Example: lastId 7 and next 12 give 12; lastId 15 and next 12 give 16. The key is returned so
// importTemplates can pass it back as the next lastId. The row starts with ACTIF_REPORT false.
int ReportStore::insertTemplate(int lastId, const QVariant &name, const QVariant &description,
                                const QVariant &stored, const QVariant &initial, const QVariant &module)
{
    // Never a number given before, even to a template deleted since: an old
    // link or queued page must not name a new template by chance.
    const int id = int(std::max<qint64>(
        lastId + 1, db_.nextAutoIncrement(QStringLiteral("Report"), QStringLiteral("REPORT_ID"))));
    db_.exec(QStringLiteral("INSERT INTO Report (REPORT_ID, REPORT_NAME, DESCRIPTION, STORED_REPORT, "
                            "INI_STORED_REPORT, MODULE, ACTIF_REPORT) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {id, name, description, stored, initial, module, false});
    return id;
}

ReportStore::Duplication ReportStore::duplicate(int sourceId, const QString &name, const QString &description)
{
    db::Transaction tx(db_);
    // The source's contents, initial contents and module are copied as read; only the name and
    // description are new.
    const auto source = db_.rows(
        QStringLiteral("SELECT STORED_REPORT, INI_STORED_REPORT, MODULE FROM Report WHERE REPORT_ID = ?"),
        {sourceId});
    if (source.empty())
        return Duplication::Gone;
    // Checked in the transaction: another workstation may have taken the name.
    if (nameUsed(name))
        return Duplication::NameUsed;
    const QVariantList &row = source.front();
    // The greatest key is read inside the transaction, after the name check and just before
    // insertTemplate.
    insertTemplate(lastTemplateId(), name, description, row.at(0), row.at(1), row.at(2));
    tx.commit();
    return Duplication::Done;
}

int ReportStore::addTemplate(const QString &name, const QString &description, const QByteArray &stored,
                             const QByteArray &initial, const QString &module, bool activeLink)
{
    db::Transaction tx(db_);
    const int id = insertTemplate(lastTemplateId(), name, description, stored, initial, module);
    // Marks the row and adds a link for its module. Links the module already had stay, unlike in
    // makeOnlyActive.
    if (activeLink)
        db_.exec(QStringLiteral("UPDATE Report SET ACTIF_REPORT = ? WHERE REPORT_ID = ?"), {true, id});
    if (activeLink)
        db_.exec(QStringLiteral("INSERT INTO actif_report (REPORT_NAME, REPORT_ID, MODULE) VALUES (?, ?, ?)"),
                 {name, double(id), module});
    tx.commit();
    return id;
}

// A fresh session named from a new UUID keeps this read apart from MaSession and from any other
// import. The database inside it is pointed at folder, read once in key order, and closed before
// the rows return. Each SourceTemplate holds the row's QVariants as read.
std::vector<ReportStore::SourceTemplate> ReportStore::readImportSource(const QString &folder)
{
    std::vector<SourceTemplate> rows;
    db::Session session(QStringLiteral("Import-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    Database source(&session, QStringLiteral("Import"));
    source.setDirectory(folder);
    source.open();
    for (QVariantList &row : source.rows(QStringLiteral("SELECT REPORT_NAME, DESCRIPTION, MODULE, "
                                                        "INI_STORED_REPORT FROM Report ORDER BY REPORT_ID")))
        rows.push_back({row.at(0), row.at(1), row.at(2), row.at(3)});
    source.close();
    return rows;
}

int ReportStore::importTemplates(const std::vector<SourceTemplate> &sources, bool emptyFirst)
{
    int inserted = 0;
    db::Transaction tx(db_);
    // An old link must not name a new template by chance.
    int lastId = lastTemplateId();
    if (emptyFirst)
        db_.exec(QStringLiteral("DELETE FROM Report"));
    // The names before the import: two new source rows of one name both go in.
    QSet<QString> existing;
    // Read after the optional DELETE, so with emptyFirst the set is empty and every source row is
    // inserted.
    for (const QVariantList &row : db_.rows(QStringLiteral("SELECT REPORT_NAME FROM Report")))
        existing.insert(row.at(0).toString());
    for (const SourceTemplate &s : sources) {
        if (existing.contains(s.name.toString()))
            continue;
        // Each returned key becomes the next lastId, so keys rise row by row even if the
        // auto-increment value lags. The delivered contents fill both STORED_REPORT and
        // INI_STORED_REPORT.
        lastId = insertTemplate(lastId, s.name, s.description, s.delivered, s.delivered, s.module);
        ++inserted;
    }
    // A link to a template that is gone would print nothing: it goes too.
    if (emptyFirst)
        db_.exec(QStringLiteral("DELETE FROM actif_report WHERE REPORT_ID IS NULL OR REPORT_ID NOT IN "
                                "(SELECT REPORT_ID FROM Report)"));
    tx.commit();
    return inserted;
}

// ---- print queue ------------------------------------------------------------------------------

namespace {

// Finds the queue rows of the same document. Piece, folder and kind are filtered in SQL with the
// same cuts to 30 and 2 characters that queue() applies when writing, so a long value still
// matches what was stored. The client or supplier code, cut to 10, is compared in C++.
QList<QVariant> queuedCopies(Database &db, const ReportStore::QueuedDocument &doc)
{
    QList<QVariant> ids;
    // A statement (no document kind, no piece) is never a copy of another.
    if (doc.typePiece.isEmpty() && doc.pieceId == 0)
        return ids;
    const auto rows = db.rows(
        QStringLiteral(
            "SELECT ID, CODE_TIERS FROM spl WHERE Piece_Id = ? AND Alias_Name = ? AND Type_Piece = ?"),
        {doc.pieceId, doc.alias.left(30), doc.typePiece.left(2)});
    // The client or supplier is compared exactly, whatever the column's collation.
    for (const QVariantList &row : rows)
        if (row.value(1).toString() == doc.codeTiers.left(10))
            ids << row.value(0);
    return ids;
}

} // namespace

bool ReportStore::isQueued(const QueuedDocument &doc) const
{
    return !queuedCopies(db_, doc).isEmpty();
}

// The time stamp is read once, before the transaction, and stored as separate date and time
// values. Copies are deleted and the new row inserted in one transaction.
int ReportStore::queue(const QueuedDocument &doc)
{
    const QDateTime now = QDateTime::currentDateTime();
    db::Transaction tx(db_);
    // Replacing and inserting happen together: a failure keeps the old row.
    for (const QVariant &id : queuedCopies(db_, doc))
        db_.exec(QStringLiteral("DELETE FROM spl WHERE ID = ?"), {id});
    // Never the number of a document deleted since: a list still showing
    // that one must not reach this one.
    const int id = int(db_.nextAutoIncrement(QStringLiteral("spl"), QStringLiteral("ID")));
    // Each text is cut to its column's width (alias 30, kind 2, title 40, number 15, code 10, name
    // 50) so the insert never receives a longer value. The pages are stored as given.
    db_.exec(QStringLiteral("INSERT INTO spl (ID, Alias_Name, STORED_REPORT, Report_Date, Report_Time, "
                            "Type_Piece, Piece_Id, REPORT_TITLE, User_Id, NUM_PIECE, DATE_PIECE, CODE_TIERS, "
                            "NOM_TIERS) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, doc.alias.left(30), doc.pages, db::dateToStorage(now.date()), db::timeToStorage(now.time()),
              doc.typePiece.left(2), doc.pieceId, doc.title.left(40), doc.userId, doc.numPiece.left(15),
              db::dateToStorage(doc.datePiece), doc.codeTiers.left(10), doc.nomTiers.left(50)});
    tx.commit();
    return id;
}

std::optional<ReportStore::QueuedPages> ReportStore::queuedPages(int id) const
{
    const auto rows =
        db_.rows(QStringLiteral("SELECT STORED_REPORT, REPORT_TITLE FROM spl WHERE ID = ?"), {id});
    // An ID with no row gives nullopt.
    if (rows.empty())
        return std::nullopt;
    return QueuedPages{rows.front().value(0).toByteArray(), rows.front().value(1).toString()};
}

void ReportStore::deleteQueued(const QList<int> &ids)
{
    // All deletions share one transaction. An ID with no row deletes nothing, and an empty list
    // commits an empty transaction.
    db::Transaction tx(db_);
    for (int id : ids)
        db_.exec(QStringLiteral("DELETE FROM spl WHERE ID = ?"), {id});
    tx.commit();
}

void ReportStore::deleteAllQueued()
{
    // One statement empties the whole queue, every folder and user, without a transaction.
    db_.exec(QStringLiteral("DELETE FROM spl"));
}

} // namespace tdv::data
