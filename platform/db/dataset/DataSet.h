#pragma once
// A dataset: a cursor over records with fields, in the classic component
// model of desktop database programs. Abstract base of Table and Query.
//
// Records are read lazily: open() reads a first batch; moving the cursor past
// the records read so far reads the rest; a grid asks for more with
// canFetchMore()/fetchMore(). Records are kept packed in memory (see
// RowStore.h); nothing stays open in the database between calls, so no read
// or write transaction waits for the user.
//
// Events are plain callbacks. A before-event that throws (tdv::SilentAbort or
// any exception) stops the operation and leaves the dataset as it was.

#include "platform/db/Errors.h"
#include "platform/db/FieldType.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Predicate.h"
#include "platform/db/dataset/RowStore.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace tdv::db {

class Database;
class RowSource;

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };

enum class LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(LocateOptions)

// A saved cursor position. Stays valid across refresh() for tables, as long
// as the record exists.
class Bookmark {
public:
    Bookmark() = default;
    bool isNull() const { return !valid_; }
    bool operator==(const Bookmark &o) const
    {
        return valid_ == o.valid_ && key_ == o.key_ && owner_ == o.owner_;
    }
    bool operator!=(const Bookmark &o) const { return !(*this == o); }

private:
    friend class DataSet;
    qint64 key_ = 0;
    const void *owner_ = nullptr;
    bool valid_ = false;
};

// Data-aware controls and grids observe a dataset. Callbacks run after the
// change. While controls are disabled (disableControls) observers get
// nothing, then one dataSetChanged on the last enableControls; observers that
// return true from followsWhileDisabled (master-detail links) always follow.
class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    virtual void activeChanged() {}
    virtual void stateChanged() {}
    // The cursor moved to another record, or the current record's values
    // were reloaded (post, cancel).
    virtual void recordChanged() {}
    virtual void fieldChanged(Field *field) {}
    // Records added, removed, reordered or re-read: read everything again.
    virtual void dataSetChanged() {}
    // Records [first, first + count) were read and appended.
    virtual void rowsFetched(int first, int count) {}
    // The dataset is being destroyed; drop every pointer to it.
    virtual void dataSetDestroyed() {}
    virtual bool followsWhileDisabled() const { return false; }
};

class DataSet {
public:
    using Event = std::function<void(DataSet &)>;

    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;
    virtual ~DataSet();

    QString objectName() const { return objectName_; }
    void setObjectName(const QString &name) { objectName_ = name; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // ---- database ------------------------------------------------------------
    // Either a database object, or a database name (or alias) resolved in the
    // named session at open. Changing the binding closes the dataset.
    void setDatabase(Database *db);
    Database *database() const;
    void setDatabaseName(const QString &name);
    QString databaseName() const { return databaseName_; }
    // Empty means the session named "Default".
    void setSessionName(const QString &name);
    QString sessionName() const { return sessionName_; }

    // ---- activity and state ----------------------------------------------------
    void open();
    void close();
    bool isActive() const { return state_ != DataSetState::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    DataSetState state() const { return state_; }
    bool isEditing() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }
    // True once a field of the record being edited was assigned.
    bool isModified() const { return modified_; }
    // False for queries and read-only tables.
    virtual bool canModify() const { return false; }

    // ---- fields ----------------------------------------------------------------
    // Data fields in column order, then calculated and lookup fields.
    const QList<Field *> &fields() const { return fields_; }
    int fieldCount() const { return int(fields_.size()); }
    Field *field(int index) const { return fields_.value(index); }
    // Case-insensitive. fieldByName throws EngineError(NotFound).
    Field *fieldByName(const QString &name) const;
    Field *findField(const QString &name) const;
    // Before open (the dataset must be inactive).
    Field *addCalculatedField(const QString &name, FieldType type, int size = 0);
    Field *addLookupField(const QString &name, FieldType type, int size, const QString &keyFields,
                          DataSet *lookupDataSet, const QString &lookupKeyFields,
                          const QString &lookupResultField);
    // Field values of the current record as a list ("a;b" names).
    QVariant fieldValues(const QString &fieldNames) const;

    // ---- navigation ------------------------------------------------------------
    // Moving while a record is edited posts it first (or cancels an
    // unmodified insert).
    void first();
    void last();
    void next();
    void prior();
    // Moves by n records (negative: backwards); returns how many it moved.
    int moveBy(int n);
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    // Reads every record.
    int recordCount();
    // 1-based; 0 when empty.
    int recNo() const { return cur_ + 1; }
    void setRecNo(int recNo);
    bool isEmpty() const;

    // ---- editing ---------------------------------------------------------------
    void edit();   // on an empty dataset, acts as insert()
    void insert(); // new record before the current one
    void append(); // new record after the last one read
    void post();
    void cancel();
    void deleteRecord();
    // Re-reads the records; keeps the cursor on the same record when it
    // still exists.
    void refresh();
    // Posts a record being edited (cancels an insert nothing was typed in).
    void checkBrowseMode();

    // ---- bookmarks -------------------------------------------------------------
    Bookmark bookmark() const;
    // Throws EngineError(NotFound) when the record is gone.
    void gotoBookmark(const Bookmark &bm);
    bool bookmarkValid(const Bookmark &bm) const;

    // ---- searching -------------------------------------------------------------
    // Moves to the first record, in the current order, whose fields ("a;b")
    // equal the values; false (cursor unchanged) when none. Values are
    // compared as values, never as patterns.
    bool locate(const QString &fieldNames, const QVariantList &values, LocateOptions options = {});
    bool locate(const QString &fieldName, const QVariant &value, LocateOptions options = {})
    {
        return locate(fieldName, QVariantList{value}, options);
    }
    // The result field(s) of the first record whose key fields equal the
    // values, without moving the cursor or firing events: a value, or a
    // QVariantList for several result fields; invalid when not found.
    QVariant lookup(const QString &keyFields, const QVariantList &keyValues, const QString &resultFields);
    QVariant lookup(const QString &keyField, const QVariant &keyValue, const QString &resultFields)
    {
        return lookup(keyField, QVariantList{keyValue}, resultFields);
    }

    // ---- filters ---------------------------------------------------------------
    // Applied while filtered() is true: the predicate (as SQL where it can),
    // then onFilterRecord on each record read.
    void setFilter(const Predicate &filter);
    Predicate filter() const { return filter_; }
    void setFiltered(bool filtered);
    bool filtered() const { return filtered_; }
    std::function<void(DataSet &, bool &accept)> onFilterRecord;

    // ---- observers -------------------------------------------------------------
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }
    void addObserver(DataSetObserver *observer);
    void removeObserver(DataSetObserver *observer);

    // ---- grid access (never moves the cursor, never fires events) -------------
    // Records read so far.
    int rowCount() const { return int(rows_.size()); }
    bool canFetchMore() const { return isActive() && !fetchedAll_; }
    // Reads another batch (growing with what was read); observers get
    // rowsFetched.
    void fetchMore();
    // 0-based index of the current record, -1 when none.
    int currentRow() const { return cur_; }
    // Value of fields()[fieldIndex] on record `row` (the edit values for the
    // record being edited).
    QVariant rowValue(int row, int fieldIndex) const;
    QString displayTextAt(int row, int fieldIndex) const;

    // ---- cached updates ------------------------------------------------------
    // With cached updates, post and delete change only memory until
    // applyUpdates. Set before open.
    void setCachedUpdates(bool on);
    bool cachedUpdates() const { return cachedUpdates_; }
    bool updatesPending() const { return !cache_.isEmpty(); }
    // Writes this dataset's changes in one transaction.
    void applyUpdates();
    // Drops every change: records back as read.
    void cancelUpdates();
    // Writes the changes of several datasets (a header and its lines) in one
    // transaction, in list order: all or nothing. On failure every cache is
    // kept intact so that the user can correct and retry; on success every
    // cache is committed. Inside a caller's transaction the caches are
    // committed when the caller's outermost transaction commits (a rollback
    // leaves every change pending): apply a dataset once per unit of work.
    static void applyUpdates(Database &db, const QList<DataSet *> &dataSets);

    // ---- components ----------------------------------------------------------------
    // Runs once for every dataset, before its first open (before beforeOpen):
    // the data layer attaches a table's rules to any dataset opened on it.
    static void setFirstOpenHook(Event hook);
    // Marks a component leaves on a dataset it has set up (its rules, say),
    // so that it never sets it up twice.
    bool hasMark(const char *mark) const { return marks_.contains(QByteArray(mark)); }
    void setMark(const char *mark) { marks_.insert(QByteArray(mark)); }

    // ---- events ------------------------------------------------------------------
    Event beforeOpen, afterOpen, beforeClose, afterClose;
    Event beforeInsert, afterInsert, beforeEdit, afterEdit;
    Event beforePost, afterPost, beforeCancel, afterCancel;
    Event beforeDelete, afterDelete, beforeScroll, afterScroll;
    Event onNewRecord;
    // Fills calculated fields (the dataset is in CalcFields state).
    Event onCalcFields;

protected:
    DataSet();

    // ---- what Table and Query provide -----------------------------------------
    struct FieldSpec {
        QString name;
        FieldType type = FieldType::Unknown;
        int size = 0;
    };
    struct OrderKey {
        int column = 0; // data column
        bool caseInsensitive = false;
        bool descending = false;
    };
    // Resolves the source, calls bindDataFields. Throws to refuse the open.
    virtual void openCursor() = 0;
    virtual void closeCursor() = 0;
    // Rows of the view (master link, range, SQL part of the filter) from
    // `offset`, at most `limit` (all when < 0). Column 0 is the record id when
    // rowsHaveIds().
    virtual std::unique_ptr<RowSource> openRows(qint64 offset, qint64 limit) = 0;
    virtual bool rowsHaveIds() const { return false; }
    // The conditions the rows of openRows meet, for checking records in memory
    // (cached records); and whether records read must also be checked in
    // memory against filterPredicate() (true when the SQL selects a superset).
    virtual Predicate viewPredicate() const { return activeFilter(); }
    virtual bool sqlFilterIsExact() const { return false; }
    virtual std::vector<OrderKey> orderKeys() const { return {}; }
    // Writes. values are in data-column order; storeInsert fills the values
    // the engine gives (autoinc) and returns the record id.
    virtual qint64 storeInsert(std::vector<QVariant> &values);
    // storeUpdate writes `columns` of the stored record with `values`, the
    // record having held `before` when read: a field another user changed
    // meanwhile is never written back over (ErrorCode::RecordChanged).
    virtual void storeUpdate(qint64 id, const std::vector<int> &columns, const std::vector<QVariant> &values,
                             const std::vector<QVariant> &before);
    virtual void storeDelete(qint64 id);
    // Around the writes of one applyUpdates, inside its transaction: what the
    // writes may share (numbers taken together) is settled by
    // endStoreBatch(true) before the commit; endStoreBatch(false) drops it
    // when a write failed and everything is rolled back.
    virtual void beginStoreBatch() {}
    virtual void endStoreBatch(bool /*written*/) {}
    // Throws EngineError(TableBusy) when another user holds the write lock.
    virtual void checkWritable() {}
    // Sets values of a new record before onNewRecord (master-detail keys).
    virtual void initNewRecord() {}
    // Answers a search with one SQL query for records not read yet: the
    // first record of the view meeting `condition`, its resultFields values.
    // Returns false when it cannot answer. With supersetOk the condition may
    // be an inexact SQL superset (enough to tell that nothing matches).
    virtual bool selectFirst(const Predicate &condition, const QStringList &resultFields,
                             QVariantList *result, bool *found, bool supersetOk);
    virtual QString describe() const { return objectName_; }

    // ---- helpers for subclasses ------------------------------------------------
    Database *resolveDatabase();
    Database *activeDatabase() const { return activeDb_; }
    void bindDataFields(const QList<FieldSpec> &specs);
    // The filter as it applies now (the always-true predicate when not filtered).
    Predicate activeFilter() const { return filtered_ ? filter_ : Predicate(); }
    // Re-reads the view after its conditions changed (range, master values,
    // filter, order). keepRecord: stay on the same record when possible.
    void rebuildView(bool keepRecord, bool scrollEvents);
    void notifyDataSetChanged();
    void requireModifiable() const;
    // Closes without events; for destructors of subclasses.
    void closeForDestruction() { doClose(false); }
    // Sets a field of the record being inserted or edited, without events.
    void setEditValue(Field *f, const QVariant &v);
    // Moves to the first record whose leading order fields are at or after
    // `values` in the current order (the last record when none is).
    void gotoNearest(const QVariantList &values);
    void requireActive() const;
    void requireInactive(const char *what) const;
    std::vector<QVariant> &editValues() { return editValues_; }
    const Field *dataField(int column) const { return dataFields_.value(column); }
    int dataFieldCount() const { return int(dataFields_.size()); }
    // The value of a field on the current record for in-memory predicates.
    Predicate::FieldValue predicateValue(const QString &field) const;
    const RowCodec &codec() const { return codec_; }
    [[noreturn]] void throwError(ErrorCode code, const QString &message) const;

private:
    friend class Field;
    struct RecordContext {
        const Row *row = nullptr;
        const std::vector<QVariant> *values = nullptr; // edit values override row
        std::vector<QVariant> *calc = nullptr;
    };
    struct CacheEntry {
        enum Kind { Inserted, Modified, Deleted };
        Kind kind = Modified;
        QByteArray original; // as read (Modified, Deleted)
        QByteArray current;  // as posted (Inserted, Modified)
        quint64 seq = 0;
    };
    struct ApplyResult {
        QHash<qint64, qint64> newIds;           // temporary key -> stored id
        QHash<qint64, QByteArray> storedValues; // temporary key -> values as stored
    };
    class ContextGuard;
    class StateGuard;
    enum class Notify { Active, State, Record, Field, DataSet };

    // field access
    const RecordContext &context() const;
    QVariant fieldValue(const Field *f) const;
    bool fieldCell(const Field *f, Cell *cell) const;
    QVariant fieldOldValue(const Field *f) const;
    void checkFieldWritable(const Field *f) const;
    void storeFieldValue(Field *f, const QVariant &v);
    void fieldChangedInternally(Field *f);
    std::vector<QVariant> *calcValuesFor(const RecordContext &ctx);
    void computeCalc(const RecordContext &ctx, std::vector<QVariant> &out);
    void recomputeEditCalc();

    // rows
    bool ensureRow(int index, bool growAll);
    void fetchBatch(qint64 limit);
    void fetchAll();
    bool acceptRow(Row &row);
    bool rowMatches(const Row &row, const Predicate &p) const;
    bool passesFilterCallback(const Row &row);
    void mergeCachedExtras();
    int compareRows(const Row &a, const Row &b, const std::vector<OrderKey> &keys) const;
    int findRowByKey(qint64 key) const;
    void placeRowInOrder(int index);
    void noteStoredChange(bool removedOrMoved);
    void resetRows();
    Row makeRow(const std::vector<QVariant> &values, qint64 key) const;

    // operations
    void doClose(bool notifyObservers);
    void enterRecord(int index);
    void beginInsert(bool atEnd);
    void applyDefaults();
    void checkRequired();
    void writePending(ApplyResult &result);
    void writeEntries(const QList<qint64> &keys, ApplyResult &result);
    void commitUpdates(const ApplyResult &result);
    bool scanFor(const Predicate &p, int *found);
    bool sqlFirst(const Predicate &condition, const QStringList &resultFields, QVariantList *result,
                  bool *found, bool supersetOk);
    Predicate keyPredicate(const QStringList &fields, const QVariantList &values,
                           LocateOptions options) const;
    void fire(const Event &e);
    void notify(Notify what, Field *field = nullptr);
    void notifyRowsFetched(int first, int count);
    static void closeFromDatabase(DataSet *ds);
    static void detachFromDatabase(DataSet *ds);

    QString objectName_;
    int tag_ = 0;
    bool firstOpened_ = false;
    QSet<QByteArray> marks_;
    Database *db_ = nullptr;
    Database *activeDb_ = nullptr;
    QString databaseName_;
    QString sessionName_;

    DataSetState state_ = DataSetState::Inactive;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;

    std::vector<std::unique_ptr<Field>> ownedFields_;
    QList<Field *> fields_;
    QList<Field *> dataFields_;
    int calcCount_ = 0;
    RowCodec codec_;

    RowArena arena_; // bytes of the records read (declared before rows_, which point into it)
    RowList rows_;
    int cur_ = -1;
    qint64 sqlOffset_ = 0; // rows of the SQL view consumed so far
    bool fetchedAll_ = true;
    std::unique_ptr<QSet<qint64>> knownKeys_; // ids held, while our writes may shift unread rows
    bool fetching_ = false;
    bool rebuilding_ = false; // reading a new view: no rowsFetched
    qint64 nextTempKey_ = -1;
    int cursorBeforeInsert_ = -1;

    std::vector<QVariant> editValues_;
    std::vector<QVariant> editCalc_;
    mutable const RecordContext *override_ = nullptr;
    mutable RecordContext defaultContext_;

    Predicate filter_;
    bool filtered_ = false;
    bool memoryFilter_ = false; // records read are checked against filter_ in memory

    QList<DataSetObserver *> observers_;
    int disableCount_ = 0;

    bool cachedUpdates_ = false;
    QHash<qint64, CacheEntry> cache_;
    quint64 cacheSeq_ = 0;
};

// Same as DataSet::applyUpdates(db, dataSets).
void applyUpdates(Database &db, const QList<DataSet *> &dataSets);

} // namespace tdv::db
