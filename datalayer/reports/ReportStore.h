#pragma once
// The report store: the templates (Report), the active template of each
// module (actif_report) and the print queue (spl) in the common database.
// The only code that reads or writes those tables; each change is one unit
// of work (all or nothing), and nothing here shows a window.
//
//   tdv::data::ReportStore store(ReportStore::programDatabase());
//   store.openModuleTemplates(query, "facture");           // a list to browse
//   if (!store.makeOnlyActive(id, "facture")) ...           // the template went meanwhile
//
// Template keys are given here, one above the greatest the store has used,
// inside the transaction that inserts them; queue IDs likewise.

#include "platform/db/dataset/Query.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

namespace tdv::db {
class Database;
}

namespace tdv::data {

class ReportStore {
public:
    explicit ReportStore(db::Database &common) : db_(common) {}

    // The common database of the program's session "MaSession".
    static db::Database &programDatabase();
    db::Database &database() const { return db_; }

    // ---- lists to browse (the query is bound to the store and opened)

    // Every template: REPORT_ID, REPORT_NAME, MODULE, DESCRIPTION by key.
    void openTemplates(db::Query &query) const;
    // Every active link: REPORT_ID, REPORT_NAME, MODULE by key.
    void openLinks(db::Query &query) const;
    // The templates of `module` by key, with ACTIF_REPORT naming the
    // module's active template on its own row (empty on the others).
    void openModuleTemplates(db::Query &query, const QString &module) const;
    // The queue joined with the users (rows of unknown users are not
    // listed): of every folder, or of `alias` only; ordered by `sortField`
    // when it is a sortable column, else by folder (when every folder is
    // listed), kind and client or supplier; the ID breaks ties.
    void openQueue(db::Query &query, bool allFolders, const QString &alias,
                   const QString &sortField = {}) const;
    static bool isQueueSortField(const QString &field);

    // ---- templates and links

    struct Template {
        int id = 0;
        QString name;
        QByteArray xml;
    };
    // The active template of `module` (modules compared exactly); none when
    // the module has no link or its link names a template that is gone.
    std::optional<Template> activeTemplate(const QString &module) const;
    // Stores `xml` as the contents of the module's active template; false
    // when the module has none.
    bool saveActiveTemplate(const QString &module, const QByteArray &xml);

    // Makes template `reportId` of `module` the module's only active one.
    // False when the template is gone (nothing changed).
    bool makeOnlyActive(int reportId, const QString &module);

    enum class Activation { Done, Gone, AlreadyActive, ModuleLinked };
    // Links template `reportId` to its module, unless it is already linked or
    // its module has another link. `name` receives the template's name.
    Activation activate(int reportId, QString *name = nullptr);
    // Removes the link of `reportId` to `module`.
    void deactivate(const QVariant &reportId, const QVariant &module);

    // True when a template has exactly this name.
    bool nameUsed(const QString &name) const;
    struct TemplateInfo {
        QString name;
        QString module;
    };
    std::optional<TemplateInfo> templateInfo(int reportId) const;

    enum class Duplication { Done, Gone, NameUsed };
    // Copies template `sourceId` (contents byte for byte, not active) under
    // `name` and `description`; the name is checked in the same transaction.
    Duplication duplicate(int sourceId, const QString &name, const QString &description);

    // Adds a template (and its active link when `activeLink`); returns its key.
    int addTemplate(const QString &name, const QString &description, const QByteArray &stored,
                    const QByteArray &initial, const QString &module, bool activeLink);

    struct SourceTemplate {
        QVariant name, description, module, delivered;
    };
    // The templates of a database file of our engine in `folder` (a table
    // Report laid out as the store's), in key order. Read in a session of
    // its own; engine errors (not a database, no table) reach the caller.
    static std::vector<SourceTemplate> readImportSource(const QString &folder);
    // Adds each source template whose name the store does not have yet, its
    // delivered version as both contents (after emptying the store when
    // `emptyFirst`; links to templates that are gone are then removed).
    // All or nothing; returns the number added. Keys are never given twice,
    // even after emptying.
    int importTemplates(const std::vector<SourceTemplate> &sources, bool emptyFirst);

    // ---- print queue

    struct QueuedDocument {
        QString alias;
        QByteArray pages;
        QString typePiece;
        int pieceId = 0;
        QString title;
        int userId = 0;
        QString numPiece;
        QDate datePiece;
        QString codeTiers;
        QString nomTiers;
    };
    // True when the queue holds this document (folder, kind, piece and
    // client or supplier) already.
    bool isQueued(const QueuedDocument &doc) const;
    // Adds `doc` stamped now, replacing the queued copy of the same document
    // in the same transaction. Texts are cut to their columns. Returns its ID.
    int queue(const QueuedDocument &doc);
    struct QueuedPages {
        QByteArray pages;
        QString title;
    };
    std::optional<QueuedPages> queuedPages(int id) const;
    // Deletes these queue rows, all or none.
    void deleteQueued(const QList<int> &ids);
    void deleteAllQueued();

private:
    int lastTemplateId() const;
    int insertTemplate(int lastId, const QVariant &name, const QVariant &description, const QVariant &stored,
                       const QVariant &initial, const QVariant &module);

    db::Database &db_;
};

} // namespace tdv::data
