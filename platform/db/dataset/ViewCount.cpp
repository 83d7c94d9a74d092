#include "platform/db/dataset/ViewCount.h"

#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Predicate.h"
#include "platform/db/dataset/RowSource.h"
#include "platform/db/dataset/RowStore.h"
#include "platform/db/dataset/Table.h"

#include <QHash>

#include <memory>
#include <vector>

namespace tdv::db {

namespace {

// The count of one dataset's view, forgotten when the view changes.
class KeptCount : public DataSetObserver {
public:
    explicit KeptCount(DataSet *ds) : ds_(ds) { ds_->addObserver(this); }
    ~KeptCount() override
    {
        if (ds_)
            ds_->removeObserver(this);
    }
    bool known = false;
    qint64 count = 0;

    void activeChanged() override { known = false; }
    void dataSetChanged() override { known = false; }
    void dataSetDestroyed() override;
    bool followsWhileDisabled() const override { return true; }

private:
    DataSet *ds_;
};

// Never destroyed: a dataset held by a static object, destroyed after the
// program's other statics, still finds it when it goes.
QHash<DataSet *, KeptCount *> &kept()
{
    static auto *counts = new QHash<DataSet *, KeptCount *>;
    return *counts;
}

void KeptCount::dataSetDestroyed()
{
    kept().remove(ds_);
    ds_ = nullptr;
    delete this;
}

// The rows of the table's view the database counts; -1 when it cannot.
qint64 countTable(Table &table)
{
    Database *db = table.database();
    if (!db || table.masterSource() || table.hasRange())
        return -1;
    const QString stored = db->canonicalTableName(table.tableName());
    if (stored.isEmpty())
        return -1;
    const Predicate filter = table.filtered() ? table.filter() : Predicate();
    QList<const Field *> used;
    for (const QString &name : filter.fieldNames()) {
        const Field *f = table.findField(name);
        if (!f || f->fieldKind() != FieldKind::Data)
            return -1; // a computed field: only the records know
        used << f;
    }
    const QString from = QStringLiteral(" FROM ") + Database::quote(stored);
    if (filter.isAlways()) {
        std::unique_ptr<RowSource> src = RowSource::open(*db, QStringLiteral("SELECT COUNT(*)") + from, {});
        return src->next() ? src->int64(0) : 0;
    }
    const Predicate::Sql where = filter.toSql([&](const QString &name) {
        const Field *f = table.findField(name);
        if (!f)
            throw EngineError(ErrorCode::NotFound, QStringLiteral("Field '%1' not found").arg(name));
        return Database::quote(f->name());
    });
    if (where.exact) {
        std::unique_ptr<RowSource> src = RowSource::open(
            *db, QStringLiteral("SELECT COUNT(*)") + from + QStringLiteral(" WHERE ") + where.text,
            where.params);
        return src->next() ? src->int64(0) : 0;
    }
    // The SQL selects a few rows too many: the filter's own columns of the
    // rows it selects are checked as the records read are.
    QStringList columns;
    std::vector<FieldType> types;
    for (const Field *f : std::as_const(used)) {
        columns << Database::quote(f->name());
        types.push_back(f->type());
    }
    const RowCodec codec(types);
    std::unique_ptr<RowSource> src =
        RowSource::open(*db,
                        QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + from +
                            QStringLiteral(" WHERE ") + where.text,
                        where.params);
    qint64 count = 0;
    while (src->next()) {
        const QByteArray data = src->encode(codec, 0);
        const bool kept = filter.matches([&](const QString &name) {
            for (int i = 0; i < used.size(); ++i)
                if (used[i]->name().compare(name, Qt::CaseInsensitive) == 0)
                    return Predicate::FieldValue{RowCodec::value(data, i, types[size_t(i)]),
                                                 types[size_t(i)]};
            throw EngineError(ErrorCode::NotFound, QStringLiteral("Field '%1' not found").arg(name));
        });
        count += kept ? 1 : 0;
    }
    return count;
}

} // namespace

int countRecords(DataSet &ds)
{
    if (!ds.isActive())
        return 0;
    // Everything read already, or what only the records can tell.
    auto *table = dynamic_cast<Table *>(&ds);
    if (!ds.canFetchMore() || !table || (ds.filtered() && ds.onFilterRecord) || ds.updatesPending())
        return ds.recordCount();
    KeptCount *&k = kept()[&ds];
    if (!k)
        k = new KeptCount(&ds);
    if (!k->known) {
        const qint64 counted = countTable(*table);
        if (counted < 0)
            return ds.recordCount();
        k->count = counted;
        k->known = true;
    }
    // The record being inserted is in the list, not yet in the database.
    const qint64 count = k->count + (ds.state() == DataSetState::Insert ? 1 : 0);
    return int(std::max<qint64>(count, ds.rowCount()));
}

} // namespace tdv::db
