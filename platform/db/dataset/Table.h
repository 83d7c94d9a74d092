#pragma once
// A table of a database as a dataset: ordered by an index, limited by a range
// or by a master dataset's current record, editable.
//
//   Table lines;
//   lines.setDatabase(db);
//   lines.setTableName("Detail_Commande.db");
//   lines.setIndexName("NumCommande");          // index on NUM_COMMANDE;Num_Ligne
//   lines.setMasterSource(&orders);
//   lines.setMasterFields("NUM_COMMANDE");
//   lines.open();                               // follows orders' current record

#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "platform/db/dataset/DataSet.h"

#include <memory>

namespace tdv::db {

class NativeChange;

class Table : public DataSet {
public:
    Table();
    explicit Table(Database *db, const QString &tableName = {});
    ~Table() override;

    // "article.db", "Article": the extension is ignored, case too.
    void setTableName(const QString &name);
    QString tableName() const { return tableName_; }
    // Whether the table exists in the database.
    bool exists();

    // ---- order ---------------------------------------------------------------
    // Orders by the named index (empty: the primary index). Case-insensitive
    // index columns order by folded text, descending indexes backwards.
    void setIndexName(const QString &name);
    QString indexName() const { return indexName_; }
    // Orders by these fields ("a;b"), using the properties of an index on them
    // when there is one.
    void setIndexFieldNames(const QString &fields);
    QString indexFieldNames() const { return indexFieldNames_; }
    // Fields of the current order.
    QStringList indexFields() const { return orderFields_; }

    // ---- ranges and keys ----------------------------------------------------
    // Limits the records to those whose leading index fields lie between the
    // two keys (inclusive, in index order). A NULL value leaves the key open
    // from there. Moves to the first record.
    void setRange(const QVariantList &startValues, const QVariantList &endValues);
    void cancelRange();
    bool hasRange() const { return hasRange_; }
    // Exact match on the leading index fields; moves and returns true when
    // found.
    bool findKey(const QVariantList &values);
    // Moves to the first record at or after the key (the last when none).
    void findNearest(const QVariantList &values);

    // ---- master-detail ------------------------------------------------------
    // The records shown are those whose leading index fields (or, without an
    // index, the fields of the same names) equal the master's fields
    // ("a;b") on its current record. New records get those values.
    void setMasterSource(DataSet *master);
    DataSet *masterSource() const { return master_; }
    void setMasterFields(const QString &fields);
    QString masterFields() const { return masterFields_; }

    // ---- access -----------------------------------------------------------------
    // An exclusive open is refused (NotExclusive) while anyone else has the
    // table open, and keeps others out.
    void setExclusive(bool exclusive);
    bool isExclusive() const { return exclusive_; }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }
    bool canModify() const override { return isActive() && !readOnly_; }

    void lockTable();
    void unlockTable();
    // Deletes every record in one statement.
    void emptyTable();
    QList<FieldDef> fieldDefs();
    QList<IndexDef> indexDefs();
    // Commits are durable; nothing to flush.
    void flushBuffers() {}

protected:
    void openCursor() override;
    void closeCursor() override;
    std::unique_ptr<RowSource> openRows(qint64 offset, qint64 limit) override;
    bool rowsHaveIds() const override { return true; }
    Predicate viewPredicate() const override;
    bool sqlFilterIsExact() const override;
    std::vector<OrderKey> orderKeys() const override;
    qint64 storeInsert(std::vector<QVariant> &values) override;
    void storeUpdate(qint64 id, const std::vector<int> &columns, const std::vector<QVariant> &values,
                     const std::vector<QVariant> &before) override;
    void storeDelete(qint64 id) override;
    void beginStoreBatch() override;
    void endStoreBatch(bool written) override;
    void checkWritable() override;
    void initNewRecord() override;
    bool selectFirst(const Predicate &condition, const QStringList &resultFields, QVariantList *result,
                     bool *found, bool supersetOk) override;
    QString describe() const override;

private:
    class MasterLink;
    void resolveOrder();
    void masterChanged();
    QVariantList currentMasterValues() const;
    QStringList detailKeyFields() const;
    Predicate masterPredicate() const;
    Predicate rangePredicate() const;
    QString columnSql(const QString &field) const;
    QString orderBySql() const;
    QString storedName() const;
    [[noreturn]] void rethrowWrite(const EngineError &e) const;

    QString tableName_;
    QString stored_; // name as the database spells it, while open
    QString indexName_;
    QString indexFieldNames_;
    QList<IndexDef> indexes_;
    // Refuses (KeyViolation) a row whose primary key has an empty field
    // (NULL, or an empty text), among `columns` when given.
    void checkKeyNotEmpty(const std::vector<QVariant> &values, const std::vector<int> *columns) const;
    // Refuses (ErrorCode::TooLong) a text longer than its alpha field holds,
    // before the engine sees it: SQLite would keep it, the server refuse it.
    void checkTextLengths(const std::vector<QVariant> &values, const std::vector<int> *columns) const;
    QStringList orderFields_;
    QList<bool> orderCi_;
    bool orderDesc_ = false;
    QString selectColumns_;

    bool hasRange_ = false;
    QVariantList rangeStart_;
    QVariantList rangeEnd_;

    DataSet *master_ = nullptr;
    QString masterFields_;
    QVariantList masterValues_;
    std::unique_ptr<MasterLink> link_;

    // The INSERT of a whole record, built once per open: its text, and the
    // data columns bound in that order.
    void prepareInsert();
    QString insertSql_;
    std::vector<int> insertColumns_;
    std::unique_ptr<NativeChange> nativeInsert_;
    // An autoincrement field's numbers while one batch of writes lasts:
    // the first is taken from the database (past its mark and past every
    // stored number), the next ones follow from what the batch stored, and
    // the mark is written once at the end.
    struct Numbering {
        int column = 0;
        QString field;
        bool taken = false;
        qint64 given = 0;  // last number given
        qint64 marked = 0; // the mark as the database holds it
        qint64 floor = 0;  // greatest number stored by the batch
    };
    std::vector<Numbering> numbering_;
    bool inBatch_ = false;
    void settleNumbering();

    bool exclusive_ = false;
    bool readOnly_ = false;
    std::unique_ptr<Database::OpenLock> openLock_;
};

} // namespace tdv::db
