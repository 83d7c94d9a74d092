/*
 * Binds a dataset to one stored table. Opening resolves the canonical stored name, takes an open
 * lock, binds data fields from the table's definitions and picks the sort order from an index.
 * Reads are SQL built from the master link, the range and the filter ANDed together, ordered by
 * the order fields then rowid, and paged by limit and offset. A MasterLink observer rebuilds the
 * view when the master's linked values change. Writes check keys and text lengths first; inserts
 * number empty AutoInc fields, within a batch from local counters settled at its end, and updates
 * verify in one transaction that each changed field still holds the value read.
 */
#include "platform/db/dataset/Table.h"

#include "platform/db/dataset/RowSource.h"
#include "platform/db/dataset/SqlDialect.h"
#include "platform/db/dataset/Values.h"

#include <QSqlQuery>

#include <algorithm>
#include <optional>

namespace tdv::db {

namespace {

// Splits a ';'-separated list, trimming each name and dropping blank ones: " a; ;b " gives a and
// b, since the part " " survives SkipEmptyParts but is empty once trimmed.
QStringList splitNames(const QString &names)
{
    QStringList out;
    for (const QString &part : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// An invalid variant and a null one both count as no value.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Two nulls match and a null never matches a value; two values match only with the same type id
// and equal contents, so an int 1 and a qlonglong 1 differ, and masterChanged then rebuilds.
bool sameValues(const QVariantList &a, const QVariantList &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const bool na = isNullValue(a[i]), nb = isNullValue(b[i]);
        if (na != nb)
            return false;
        if (!na && (a[i].typeId() != b[i].typeId() || a[i] != b[i]))
            return false;
    }
    return true;
}

using Make = Predicate (*)(const QString &, const QVariant &, bool);

} // namespace

// Follows the master's current record, also while its controls are disabled.
class Table::MasterLink : public DataSetObserver {
public:
    explicit MasterLink(Table *t) : t_(t) {}
    // Every notification goes to masterChanged, which itself skips the rebuild when the linked
    // values are unchanged.
    void activeChanged() override { t_->masterChanged(); }
    void stateChanged() override { t_->masterChanged(); }
    void recordChanged() override { t_->masterChanged(); }
    void fieldChanged(Field *) override { t_->masterChanged(); }
    void dataSetChanged() override { t_->masterChanged(); }
    void dataSetDestroyed() override
    {
        // Forgotten before masterChanged runs, so currentMasterValues reads nulls instead of the
        // dying dataset and the destructor does not remove the observer from it; with no master,
        // masterPredicate selects every record.
        t_->master_ = nullptr;
        t_->masterChanged();
    }
    bool followsWhileDisabled() const override { return true; }

private:
    Table *t_;
};

// The link exists from construction but is registered on a master only by setMasterSource.
Table::Table() : link_(std::make_unique<MasterLink>(this)) {}

Table::Table(Database *db, const QString &tableName) : Table()
{
    setDatabase(db);
    setTableName(tableName);
}

// The master keeps a pointer to link_, which dies with this table, so the observer is removed
// before anything else.
Table::~Table()
{
    if (master_)
        master_->removeObserver(link_.get());
    closeForDestruction();
}

QString Table::describe() const
{
    // The object name when set, otherwise the table name as set.
    return objectName().isEmpty() ? tableName_ : objectName();
}

void Table::setTableName(const QString &name)
{
    // An unchanged name, after trimming and stripping the extension, leaves an open table open;
    // any other name closes it first, since stored_, fields and indexes belong to the old table.
    const QString bare = stripTableExtension(name.trimmed());
    if (bare == tableName_)
        return;
    close();
    tableName_ = bare;
}

bool Table::exists()
{
    // An empty name never exists; otherwise the database is asked by the name as set, which works
    // while the table is closed.
    if (tableName_.isEmpty())
        return false;
    return resolveDatabase()->tableExists(tableName_);
}

QString Table::storedName() const
{
    // The canonical name while open; while closed stored_ is empty and the name as set stands in.
    return stored_.isEmpty() ? tableName_ : stored_;
}

// ---- open / close ------------------------------------------------------------------

void Table::openCursor()
{
    // Each step after the lock can throw; the catch releases the lock and clears stored_, so a
    // failed open holds nothing and storedName() falls back to the name as set.
    Database *db = activeDatabase();
    if (tableName_.isEmpty())
        throwError(ErrorCode::NotFound, QStringLiteral("No table name is set"));
    // An unknown table answers an empty canonical name, reported as not found.
    stored_ = db->canonicalTableName(tableName_);
    if (stored_.isEmpty())
        throwError(ErrorCode::NotFound, QStringLiteral("Table '%1' does not exist").arg(tableName_));
    db->ensureRowIds(stored_);
    // Exclusive or shared according to exclusive_, which setExclusive only changes while closed.
    openLock_ = db->acquireOpenLock(stored_, exclusive_);
    try {
        QList<FieldSpec> specs;
        for (const FieldDef &d : db->fieldDefs(stored_))
            specs << FieldSpec{d.name, d.type, d.size};
        bindDataFields(specs);
        indexes_ = db->indexDefs(stored_);
        resolveOrder();
        // The rowid is the first selected column and the data fields follow in the order of the
        // definitions.
        QStringList cols{SqlDialect::rowIdColumn()};
        for (const FieldSpec &s : specs)
            cols << Database::quote(s.name);
        selectColumns_ = cols.join(QStringLiteral(", "));
        if (master_ && master_->isActive())
            for (const QString &f : splitNames(masterFields_))
                master_->fieldByName(f); // a misspelt link fails here, not silently
        // Recorded now so that the first master notification with the same values rebuilds
        // nothing.
        masterValues_ = currentMasterValues();
    } catch (...) {
        openLock_.reset();
        stored_.clear();
        throw;
    }
}

void Table::closeCursor()
{
    openLock_.reset();
    stored_.clear();
    nativeInsert_.reset();
    insertSql_.clear();
    insertColumns_.clear();
    numbering_.clear();
}

namespace {

// A folded index folds its text fields only: a number beside them compares
// as a number (the server takes no collation on it).
bool foldsText(const Field &field)
{
    return field.type() == FieldType::Alpha || field.type() == FieldType::Memo;
}

} // namespace

void Table::resolveOrder()
{
    // IndexFieldNames wins over IndexName. A field list orders by those fields even when no index
    // matches it; a matching index only lends its folding and direction. Otherwise IndexName must
    // name an existing index or this throws, and with neither set the primary index orders, or
    // stored order when there is none.
    orderFields_.clear();
    orderCi_.clear();
    orderDesc_ = false;
    const IndexDef *index = nullptr;
    if (!indexFieldNames_.isEmpty()) {
        const QStringList wanted = splitNames(indexFieldNames_);
        for (const IndexDef &idx : std::as_const(indexes_)) {
            // A shorter index cannot cover the list; a longer one matches on its leading fields,
            // e.g. the list Name matches an index on Name;City.
            if (idx.fields.size() < wanted.size())
                continue;
            bool match = true;
            for (int i = 0; i < wanted.size() && match; ++i)
                match = idx.fields[i].compare(wanted[i], Qt::CaseInsensitive) == 0;
            if (match) {
                index = &idx;
                break;
            }
        }
        for (const QString &f : wanted) {
            const Field *field = fieldByName(f);
            orderFields_ << field->name();
            // A field folds only when the matched index folds and the field is Alpha or Memo; with
            // no matched index nothing folds.
            orderCi_ << (index && index->caseInsensitive && foldsText(*field));
        }
        // One direction for all order fields, ascending unless the matched index descends.
        orderDesc_ = index && index->descending;
        return;
    }
    if (!indexName_.isEmpty()) {
        for (const IndexDef &idx : std::as_const(indexes_))
            if (idx.name.compare(indexName_, Qt::CaseInsensitive) == 0) {
                index = &idx;
                break;
            }
        if (!index)
            throwError(ErrorCode::NotFound, QStringLiteral("Index '%1' not found").arg(indexName_));
    } else {
        for (const IndexDef &idx : std::as_const(indexes_))
            if (idx.primary) {
                index = &idx;
                break;
            }
    }
    // No index: orderFields_ stays empty and orderBySql sorts by rowid alone.
    if (!index)
        return; // stored order
    for (const QString &f : index->fields) {
        const Field *field = fieldByName(f);
        orderFields_ << field->name();
        orderCi_ << (index->caseInsensitive && foldsText(*field));
    }
    orderDesc_ = index->descending;
}

std::vector<DataSet::OrderKey> Table::orderKeys() const
{
    // In-memory sort keys matching orderBySql: column fieldNo - 1 (fieldNo 1 is column 0), the
    // folding flag, and the single direction shared by all keys; order fields that are not data
    // fields are skipped.
    std::vector<OrderKey> keys;
    for (int i = 0; i < orderFields_.size(); ++i) {
        const Field *f = findField(orderFields_[i]);
        if (!f || f->fieldKind() != FieldKind::Data)
            continue;
        keys.push_back({f->fieldNo() - 1, orderCi_[i], orderDesc_});
    }
    return keys;
}

QString Table::orderBySql() const
{
    // E.g. Name (folded) then City on a descending index gives ORDER BY Name COLLATE NOCASE_FR
    // DESC, City DESC, rowid, each name quoted; the rowid tiebreaker always ascends.
    QStringList parts;
    for (int i = 0; i < orderFields_.size(); ++i) {
        QString p = Database::quote(orderFields_[i]);
        if (orderCi_[i])
            p += SqlDialect::foldCollate();
        if (orderDesc_)
            p += QStringLiteral(" DESC");
        parts << p;
    }
    // Records of equal keys in a fixed order, so that reading in batches
    // neither skips nor repeats any.
    parts << SqlDialect::rowIdColumn();
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

QString Table::columnSql(const QString &field) const
{
    // Only data fields with a positive field number are table columns; a calculated or lookup
    // field throws here rather than reach the SQL.
    const Field *f = findField(field);
    if (!f || f->fieldKind() != FieldKind::Data || f->fieldNo() <= 0)
        throwError(ErrorCode::NotFound, QStringLiteral("Field '%1' not found").arg(field));
    return Database::quote(f->name());
}

// ---- the view ------------------------------------------------------------------------

QStringList Table::detailKeyFields() const
{
    // The detail fields matched against the master: the leading order fields, one per master
    // field, when the order has that many, otherwise the master field names themselves. E.g.
    // master fields Id with order CustId;Date give CustId.
    const QStringList mf = splitNames(masterFields_);
    if (orderFields_.size() >= mf.size())
        return orderFields_.mid(0, mf.size());
    return mf;
}

QVariantList Table::currentMasterValues() const
{
    // One entry per master field name, null when there is no master, it is inactive or it lacks
    // the field, so the list always lines up with masterFields_.
    QVariantList out;
    const QStringList mf = splitNames(masterFields_);
    for (const QString &f : mf) {
        if (master_ && master_->isActive()) {
            const Field *field = master_->findField(f);
            out << (field ? field->value() : QVariant());
        } else {
            out << QVariant();
        }
    }
    return out;
}

Predicate Table::masterPredicate() const
{
    // With no master or no master fields every record is in view.
    if (!master_ || masterFields_.isEmpty())
        return Predicate();
    const QStringList keys = detailKeyFields();
    QList<Predicate> parts;
    for (int i = 0; i < keys.size(); ++i) {
        const int pos = int(orderFields_.indexOf(keys[i]));
        // A key compares folded only when it is also a folded order field.
        const bool ci = pos >= 0 && orderCi_[pos];
        // A NULL master value selects nothing, as in SQL.
        parts << Predicate::eq(keys[i], masterValues_.value(i), ci);
    }
    return Predicate::allOf(parts);
}

Predicate Table::rangePredicate() const
{
    if (!hasRange_ || orderFields_.isEmpty())
        return Predicate();
    // Bounds cover at most the order fields, and at most as many as the longer bound list; e.g.
    // start (1) and end (1, 5) over three order fields give n = 2.
    const int n = std::min(int(orderFields_.size()), int(std::max(rangeStart_.size(), rangeEnd_.size())));
    const auto typeOf = [this](int i) {
        const Field *f = findField(orderFields_[i]);
        return f ? f->type() : FieldType::Unknown;
    };
    QList<Predicate> parts;
    int k = 0;
    // Leading fields with equal bounds are plain equalities (the usual
    // "records of this key" range, which SQL answers from the index).
    for (; k < n; ++k) {
        const QVariant s = rangeStart_.value(k), e = rangeEnd_.value(k);
        // A null on either side ends the prefix of plain equalities.
        if (isNullValue(s) || isNullValue(e))
            break;
        // Both bounds are coerced to the field's type and compared with its folding before
        // counting as equal.
        if (compareValues(coerceToFieldType(s, typeOf(k)), coerceToFieldType(e, typeOf(k)), orderCi_[k]) != 0)
            break;
        parts << Predicate::eq(orderFields_[k], s, orderCi_[k]);
    }
    const auto bound = [&](const QVariantList &values, bool lower) {
        // Each side takes its non-null values from k on. E.g. an ascending start (A=1, B=2) with
        // no equal prefix gives A > 1 OR (A = 1 AND B >= 2): a lexicographic bound that includes
        // the start itself.
        int m = k;
        while (m < n && m < values.size() && !isNullValue(values[m]))
            ++m;
        // Nothing beyond the equal prefix on this side: no bound there.
        if (m == k)
            return Predicate();
        // In index order: "after" is > for ascending, < for descending.
        const bool asc = !orderDesc_;
        // A start on ascending order or an end on descending order keeps records at or after the
        // bound in index order, i.e. >= and >; the other two cases use <= and <.
        const Make inclusive = (lower == asc) ? &Predicate::ge : &Predicate::le;
        const Make strict = (lower == asc) ? &Predicate::gt : &Predicate::lt;
        // Only the last field of the bound is inclusive; each field before it is built outward as
        // strictly past or equal-and-then-the-rest.
        Predicate p = inclusive(orderFields_[m - 1], values[m - 1], orderCi_[m - 1]);
        for (int i = m - 2; i >= k; --i)
            p = strict(orderFields_[i], values[i], orderCi_[i]) ||
                (Predicate::eq(orderFields_[i], values[i], orderCi_[i]) && p);
        return p;
    };
    parts << bound(rangeStart_, true) << bound(rangeEnd_, false);
    return Predicate::allOf(parts);
}

Predicate Table::viewPredicate() const
{
    // Unlike openRows, the filter is kept whatever fields it names.
    return masterPredicate() && rangePredicate() && activeFilter();
}

bool Table::sqlFilterIsExact() const
{
    // No filter counts as exact; a filter over any non-data field, or one whose SQL form is not
    // exact, means SQL alone cannot give exactly the filtered records.
    const Predicate f = activeFilter();
    if (f.isAlways())
        return true;
    for (const QString &name : f.fieldNames()) {
        const Field *fld = findField(name);
        if (!fld || fld->fieldKind() != FieldKind::Data)
            return false;
    }
    return f.toSql([this](const QString &n) { return columnSql(n); }).exact;
}

std::unique_ptr<RowSource> Table::openRows(qint64 offset, qint64 limit)
{
    // Master and range always go into SQL; a filter naming any non-data field is left out, so the
    // rows read are a superset of the view.
    Predicate where = masterPredicate() && rangePredicate();
    const Predicate f = activeFilter();
    bool filterInSql = true;
    for (const QString &name : f.fieldNames()) {
        const Field *fld = findField(name);
        if (!fld || fld->fieldKind() != FieldKind::Data)
            filterInSql = false; // computed fields: in memory only
    }
    if (filterInSql)
        where = where && f;
    QString sql =
        QStringLiteral("SELECT ") + selectColumns_ + QStringLiteral(" FROM ") + Database::quote(stored_);
    QVariantList params;
    if (!where.isAlways()) {
        const Predicate::Sql w = where.toSql([this](const QString &n) { return columnSql(n); });
        sql += QStringLiteral(" WHERE ") + w.text;
        params = w.params;
    }
    sql += orderBySql() + SqlDialect::limitOffset();
    // Bound in the order limitOffset() names them; a negative limit reads all rows through
    // noLimit().
    params << (limit < 0 ? SqlDialect::noLimit() : QVariant(limit)) << QVariant(offset);
    return RowSource::open(*activeDatabase(), sql, params);
}

bool Table::selectFirst(const Predicate &condition, const QStringList &resultFields, QVariantList *result,
                        bool *found, bool supersetOk)
{
    // Answers false without querying when SQL cannot answer: a view part or condition over a
    // non-data field, a result field that is not a data field, or an inexact translation unless a
    // superset is acceptable. True means *found is set, and *result too when found and given.
    const Predicate where = masterPredicate() && rangePredicate() && activeFilter() && condition;
    for (const QString &name : where.fieldNames()) {
        const Field *fld = findField(name);
        if (!fld || fld->fieldKind() != FieldKind::Data)
            return false;
    }
    QStringList cols;
    std::vector<FieldType> types;
    for (const QString &r : resultFields) {
        const Field *fld = fieldByName(r);
        if (fld->fieldKind() != FieldKind::Data)
            return false;
        cols << Database::quote(fld->name());
        types.push_back(fld->type());
    }
    const Predicate::Sql w = where.toSql([this](const QString &n) { return columnSql(n); });
    if (!w.exact && !supersetOk)
        return false;
    // With no result fields the query selects 1, only to learn whether a record exists.
    QString sql = QStringLiteral("SELECT ") +
                  (cols.isEmpty() ? QStringLiteral("1") : cols.join(QStringLiteral(", "))) +
                  QStringLiteral(" FROM ") + Database::quote(stored_);
    if (!where.isAlways())
        sql += QStringLiteral(" WHERE ") + w.text;
    sql += orderBySql() + QStringLiteral(" LIMIT 1");
    std::unique_ptr<RowSource> src = RowSource::open(*activeDatabase(), sql, w.params);
    *found = src->next();
    if (*found && result) {
        // Decoded from column 0, since this SELECT has no rowid column before the result fields.
        const RowCodec codec(types);
        const QByteArray data = src->encode(codec, 0);
        result->clear();
        for (int i = 0; i < codec.columnCount(); ++i)
            *result << RowCodec::value(data, i, codec.type(i));
    }
    return true;
}

// ---- order, ranges, keys -----------------------------------------------------------

void Table::setIndexName(const QString &name)
{
    // Returns early only when the name is unchanged and no field list overrides it; setting a name
    // clears the field list, which resolveOrder would otherwise prefer.
    if (name == indexName_ && indexFieldNames_.isEmpty())
        return;
    if (isActive())
        checkBrowseMode();
    // If the new index is unknown, the old settings come back and resolveOrder runs again to
    // refill orderFields_, which the failed call had cleared.
    const QString oldName = indexName_, oldFields = indexFieldNames_;
    indexName_ = name;
    indexFieldNames_.clear();
    if (!isActive())
        return;
    try {
        resolveOrder();
    } catch (...) {
        indexName_ = oldName;
        indexFieldNames_ = oldFields;
        resolveOrder();
        throw;
    }
    // The detail key fields follow the new order, so the master values are read again before the
    // view is rebuilt.
    masterValues_ = currentMasterValues();
    rebuildView(true, false);
}

void Table::setIndexFieldNames(const QString &fields)
{
    // The mirror of setIndexName: a field list clears the index name.
    if (fields == indexFieldNames_)
        return;
    if (isActive())
        checkBrowseMode();
    const QString oldName = indexName_, oldFields = indexFieldNames_;
    indexFieldNames_ = fields;
    indexName_.clear();
    if (!isActive())
        return;
    try {
        resolveOrder();
    } catch (...) {
        indexName_ = oldName;
        indexFieldNames_ = oldFields;
        resolveOrder();
        throw;
    }
    masterValues_ = currentMasterValues();
    rebuildView(true, false);
}

void Table::setRange(const QVariantList &startValues, const QVariantList &endValues)
{
    if (isActive())
        checkBrowseMode();
    // Stored as given and read against the current order each time the view is built, so a later
    // order change reuses them.
    rangeStart_ = startValues;
    rangeEnd_ = endValues;
    hasRange_ = true;
    if (isActive())
        rebuildView(false, true);
}

void Table::cancelRange()
{
    // No range: nothing to cancel and no rebuild.
    if (!hasRange_)
        return;
    if (isActive())
        checkBrowseMode();
    hasRange_ = false;
    rangeStart_.clear();
    rangeEnd_.clear();
    if (isActive())
        rebuildView(true, true);
}

bool Table::findKey(const QVariantList &values)
{
    requireActive();
    // More values than order fields throws. E.g. two values on order Name;City;Zip locate on
    // Name;City, folded only when the first order field is.
    if (values.size() > orderFields_.size())
        throwError(ErrorCode::InvalidValue, QStringLiteral("%1 key value(s) for an index of %2 field(s)")
                                                .arg(values.size())
                                                .arg(orderFields_.size()));
    const QStringList fields = orderFields_.mid(0, values.size());
    const bool ci = !orderCi_.isEmpty() && orderCi_.first();
    return locate(fields.join(QLatin1Char(';')), values,
                  ci ? LocateOptions(LocateOption::CaseInsensitive) : LocateOptions());
}

void Table::findNearest(const QVariantList &values)
{
    gotoNearest(values);
}

// ---- master-detail ---------------------------------------------------------------------

void Table::setMasterSource(DataSet *master)
{
    if (master == master_)
        return;
    // A table cannot observe itself as its own master.
    if (master == this)
        throwError(ErrorCode::InvalidState, QStringLiteral("A dataset cannot be its own master"));
    // The observer moves from the old master to the new one, so only the new master drives
    // masterChanged.
    if (master_)
        master_->removeObserver(link_.get());
    master_ = master;
    if (master_)
        master_->addObserver(link_.get());
    if (isActive()) {
        checkBrowseMode();
        masterValues_ = currentMasterValues();
        rebuildView(false, true);
    }
}

void Table::setMasterFields(const QString &fields)
{
    if (fields == masterFields_)
        return;
    if (isActive())
        checkBrowseMode();
    masterFields_ = fields;
    if (isActive()) {
        masterValues_ = currentMasterValues();
        rebuildView(false, true);
    }
}

void Table::masterChanged()
{
    if (!isActive() || masterFields_.isEmpty())
        return;
    // Called on every master notification; rebuilds only when the linked values differ from those
    // the view was built with, so moving between master records of the same key or editing other
    // master fields changes nothing.
    const QVariantList values = currentMasterValues();
    if (sameValues(values, masterValues_))
        return;
    checkBrowseMode();
    masterValues_ = values;
    rebuildView(false, true);
}

void Table::initNewRecord()
{
    if (!master_ || masterFields_.isEmpty())
        return;
    // A new detail record takes the master's current values in its key fields, so it falls inside
    // the master filter; keys naming no field are skipped.
    const QStringList keys = detailKeyFields();
    const QVariantList values = currentMasterValues();
    for (int i = 0; i < keys.size(); ++i)
        if (Field *f = findField(keys[i]))
            setEditValue(f, values.value(i));
}

// ---- writes ------------------------------------------------------------------------------

void Table::checkWritable()
{
    activeDatabase()->checkWritable(stored_);
}

void Table::rethrowWrite(const EngineError &e) const
{
    // Key violations are reported again with the table's name; every other engine error is
    // rethrown as it came.
    if (e.code() == ErrorCode::KeyViolation)
        throwError(
            ErrorCode::KeyViolation,
            QStringLiteral("Key violation: a record with the same key already exists in table '%1' (%2)")
                .arg(stored_, e.message()));
    throw e;
}

void Table::checkKeyNotEmpty(const std::vector<QVariant> &values, const std::vector<int> *columns) const
{
    // Only primary index fields are checked, and only the written ones when columns is given; a
    // null or a text of spaces only throws before anything is sent to the database.
    for (const IndexDef &idx : std::as_const(indexes_)) {
        if (!idx.primary)
            continue;
        for (const QString &name : idx.fields) {
            const Field *f = findField(name);
            if (!f || f->fieldKind() != FieldKind::Data || f->fieldNo() <= 0)
                continue;
            const int i = f->fieldNo() - 1;
            if (columns && std::find(columns->begin(), columns->end(), i) == columns->end())
                continue;
            const QVariant &v = values[size_t(i)];
            if (f->type() == FieldType::AutoInc)
                continue; // numbered by the engine when empty
            // A key of spaces only is as empty as no key.
            if (isNullValue(v) || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
                throwError(ErrorCode::KeyViolation,
                           QStringLiteral("Key violation: the key field %1 of table '%2' is empty")
                               .arg(f->name(), stored_));
        }
    }
}

void Table::checkTextLengths(const std::vector<QVariant> &values, const std::vector<int> *columns) const
{
    const auto check = [&](int i) {
        const Field *f = dataField(i);
        // Only Alpha fields with a positive size are limited; e.g. Montreal, 8 characters, in a
        // field of size 6 throws TooLong. Length counts QString units.
        if (!f || f->type() != FieldType::Alpha || f->size() <= 0)
            return;
        const QVariant &v = values[size_t(i)];
        if (v.typeId() == QMetaType::QString && v.toString().size() > f->size())
            throwError(ErrorCode::TooLong,
                       QStringLiteral("The text of field %1 of table '%2' is longer than its %3 characters "
                                      "(%4): nothing was written")
                           .arg(f->name(), stored_)
                           .arg(f->size())
                           .arg(v.toString().size()));
    };
    if (columns) {
        for (int c : *columns)
            check(c);
    } else {
        for (int i = 0; i < int(values.size()); ++i)
            check(i);
    }
}

void Table::prepareInsert()
{
    // Built once per open, since closeCursor clears insertSql_: every data field in field order,
    // insertColumns_ mapping each ? to a value index and numbering_ listing the AutoInc columns
    // storeInsert may number.
    QStringList cols, marks;
    insertColumns_.clear();
    numbering_.clear();
    for (Field *f : fields()) {
        if (f->fieldKind() != FieldKind::Data || f->fieldNo() <= 0)
            continue;
        const int i = f->fieldNo() - 1;
        insertColumns_.push_back(i);
        if (f->type() == FieldType::AutoInc) {
            Numbering n;
            n.column = i;
            n.field = f->name();
            numbering_.push_back(n);
        }
        cols << Database::quote(f->name());
        marks << QStringLiteral("?");
    }
    // On the server RETURNING rowid makes the insert answer the new rowid as a result row.
    insertSql_ = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)%4")
                     .arg(Database::quote(stored_), cols.join(QStringLiteral(", ")),
                          marks.join(QStringLiteral(", ")), SqlDialect::returningRowId());
}

void Table::beginStoreBatch()
{
    // In a batch numbers are counted here instead of read from the database for each record.
    inBatch_ = true;
}

void Table::endStoreBatch(bool written)
{
    // Marks are written only for a batch that was written; whether settling succeeds or throws,
    // every counter is reset so the next record reads its number from the database again.
    inBatch_ = false;
    try {
        if (written)
            settleNumbering();
    } catch (...) {
        for (Numbering &n : numbering_)
            n.taken = false;
        throw;
    }
    for (Numbering &n : numbering_)
        n.taken = false;
}

// Writes the marks of the numbers a batch gave past the one the database
// holds, and starts afresh: the next number is read from the database.
void Table::settleNumbering()
{
    Database &db = *activeDatabase();
    for (Numbering &n : numbering_) {
        // Only a counter that gave numbers past the one it read needs a mark; e.g. read 10, gave
        // 10, 11, 12: the mark becomes 12.
        if (n.taken && n.given > n.marked)
            db.setAutoIncrementMark(stored_, n.field, n.given);
        n.taken = false;
    }
}

qint64 Table::storeInsert(std::vector<QVariant> &values)
{
    Database &db = *activeDatabase();
    // Both checks run before any number is taken or any statement is sent.
    checkKeyNotEmpty(values, nullptr);
    checkTextLengths(values, nullptr);
    if (insertSql_.isEmpty())
        prepareInsert();
    try {
        // A number taken for this record alone is given with the record or
        // not at all. In a batch the marks are written at its end, inside
        // the same transaction; a single statement needs no savepoint.
        std::optional<Transaction> tx;
        // Which AutoInc columns this record had empty, numbered here rather than given by hand.
        std::vector<bool> numbered(numbering_.size(), false);
        for (size_t k = 0; k < numbering_.size(); ++k) {
            Numbering &n = numbering_[k];
            QVariant &v = values[size_t(n.column)];
            if (!isNullValue(v))
                continue;
            numbered[k] = true;
            if (!inBatch_) {
                // Outside a batch the number is read inside a transaction opened here, so taking
                // it and inserting the record commit together.
                if (!tx)
                    tx.emplace(db);
                v = int(db.nextAutoIncrement(stored_, n.field));
                continue;
            }
            // The engine numbers new records past every number it ever gave
            // in this table.
            if (!n.taken) {
                // First number of the batch: read once from the database, and given, marked and
                // floor all start from it.
                n.given = n.marked = n.floor = db.nextAutoIncrement(stored_, n.field);
                n.taken = true;
            } else {
                // Later numbers count up from floor, which a larger number given by hand may have
                // raised; e.g. floor 10, a record given 20 by hand, the next numbered record gets
                // 21.
                n.given = n.floor = n.floor + 1;
            }
            v = int(n.given);
        }
        QVariantList params;
        params.reserve(qsizetype(insertColumns_.size()));
        for (int i : insertColumns_)
            params << toStorage(values[size_t(i)]);
        // On SQLite the statement stays prepared with the table and its values
        // are bound natively; a refusal is run again through Database, which
        // reports it as every statement's.
        qint64 id = 0;
        bool inserted = false;
        if (!SqlDialect::onServer()) {
            // Prepared again when there is none or it is not prepared on this database.
            if (!nativeInsert_ || !nativeInsert_->preparedOn(db))
                nativeInsert_ = NativeChange::open(db, insertSql_);
            if (nativeInsert_ && nativeInsert_->run(params, &id)) {
                db.noteWrite(stored_);
                inserted = true;
            }
        }
        if (!inserted) {
            QSqlQuery q = db.run(insertSql_, params);
            // The server answers the rowid as the first column of the RETURNING row; SQLite gives
            // it as the last insert id.
            id = SqlDialect::onServer() ? (q.next() ? q.value(0).toLongLong() : 0)
                                        : q.lastInsertId().toLongLong();
        }
        // A number given by hand counts for the next ones as a stored one.
        for (size_t k = 0; k < numbering_.size(); ++k)
            if (inBatch_ && numbering_[k].taken && !numbered[k])
                numbering_[k].floor =
                    std::max(numbering_[k].floor, values[size_t(numbering_[k].column)].toLongLong());
        // Only the transaction opened here for a number is committed; in a batch the caller's
        // transaction stays open.
        if (tx)
            tx->commit();
        return id;
    } catch (const EngineError &e) {
        // rethrowWrite always throws, so no value is returned from here.
        rethrowWrite(e);
    }
}

namespace {

// Whether a stored value and a value the dataset read are the same for a
// field of `type` (an empty text and NULL count as one).
bool sameStoredValue(const QVariant &stored, const QVariant &read, FieldType type)
{
    const auto empty = [](const QVariant &v) {
        return isNullValue(v) || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
    };
    // Empty means null or an empty string: stored NULL and read '' match, stored NULL and read 0
    // do not, and ' ' is not empty.
    if (empty(stored) || empty(read))
        return empty(stored) && empty(read);
    return compareValues(coerceToFieldType(stored, type), coerceToFieldType(read, type), false) == 0;
}

} // namespace

void Table::storeUpdate(qint64 id, const std::vector<int> &columns, const std::vector<QVariant> &values,
                        const std::vector<QVariant> &before)
{
    Database &db = *activeDatabase();
    checkKeyNotEmpty(values, &columns);
    checkTextLengths(values, &columns);
    QStringList sets, cols;
    QVariantList params;
    for (int c : columns) {
        const Field *f = dataField(c);
        sets << Database::quote(f->name()) + QStringLiteral(" = ?");
        cols << Database::quote(f->name());
        params << toStorage(values[size_t(c)]);
    }
    // The rowid binds last, for the WHERE after the SET list.
    params << id;
    // A number changed by hand: the next ones are read from the database.
    if (inBatch_)
        for (const Numbering &n : numbering_)
            if (n.taken && std::find(columns.begin(), columns.end(), n.column) != columns.end()) {
                // Marks are written and counters reset, so the next insert reads its number from
                // the database, which now holds the hand-changed one.
                settleNumbering();
                break;
            }
    try {
        // Compare and set, in one unit of work (one writer at a time, the
        // record locked on the server): each field this save changes must
        // still hold what the user started from, or already what the user
        // wants. Another user's save of a field this one did not change is
        // kept, since only the changed fields are written.
        Transaction tx(db);
        const std::vector<QVariantList> stored =
            db.rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?%4")
                        .arg(cols.join(QStringLiteral(", ")), Database::quote(stored_),
                             SqlDialect::rowIdColumn(), SqlDialect::forUpdate()),
                    {id});
        // No row for the rowid: another user deleted it, and nothing is written.
        if (stored.empty())
            throwError(ErrorCode::NotFound, QStringLiteral("The record was deleted by another user"));
        for (size_t k = 0; k < columns.size(); ++k) {
            const int c = columns[k];
            const FieldType type = dataField(c)->type();
            const QVariant &now = stored.front().value(qsizetype(k));
            // A column beyond before has nothing to compare and is written unchecked. E.g. read A,
            // this user sets B: stored C is a conflict, stored B is not.
            if (c < int(before.size()) && !sameStoredValue(now, before[size_t(c)], type) &&
                !sameStoredValue(now, values[size_t(c)], type))
                throwError(ErrorCode::RecordChanged,
                           QStringLiteral("The record was changed by another user: field %1 of table '%2' "
                                          "no longer holds the value read; nothing was written")
                               .arg(dataField(c)->name(), stored_));
        }
        // Only the changed columns are written, so another user's save to other fields is kept.
        db.exec(
            QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                .arg(Database::quote(stored_), sets.join(QStringLiteral(", ")), SqlDialect::rowIdColumn()),
            params);
        tx.commit();
    } catch (const EngineError &e) {
        rethrowWrite(e);
    }
}

void Table::storeDelete(qint64 id)
{
    // The greatest stored number may go with the record.
    if (inBatch_)
        settleNumbering();
    activeDatabase()->exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                               .arg(Database::quote(stored_), SqlDialect::rowIdColumn()),
                           {id});
}

// ---- access ---------------------------------------------------------------------------------

void Table::setExclusive(bool exclusive)
{
    if (exclusive == exclusive_)
        return;
    // The open lock takes exclusive_ when the table opens, so the setting can change only while
    // closed.
    requireInactive("change exclusive access");
    exclusive_ = exclusive;
}

void Table::setReadOnly(bool readOnly)
{
    if (readOnly == readOnly_)
        return;
    // An open table must not be editing when it turns read-only.
    if (isActive())
        checkBrowseMode();
    readOnly_ = readOnly;
}

void Table::lockTable()
{
    // storedName() falls back to the name as set while closed.
    resolveDatabase()->lockTable(storedName());
}

void Table::unlockTable()
{
    // Without a database there is nothing to unlock.
    if (Database *db = database())
        db->unlockTable(storedName());
}

void Table::emptyTable()
{
    // Works open or closed: an open table drops its current edit and pending updates before the
    // rows go, then rebuilds its view.
    Database *db = isActive() ? activeDatabase() : resolveDatabase();
    const QString name = db->canonicalTableName(tableName_);
    if (name.isEmpty())
        throwError(ErrorCode::NotFound, QStringLiteral("Table '%1' does not exist").arg(tableName_));
    if (isActive()) {
        if (isEditing())
            cancel();
        cancelUpdates();
    }
    db->checkWritable(name);
    db->exec(QStringLiteral("DELETE FROM %1").arg(Database::quote(name)));
    if (isActive())
        rebuildView(false, false);
}

QList<FieldDef> Table::fieldDefs()
{
    // Read by the name as set rather than the canonical stored name, so it also works on a closed
    // table.
    return resolveDatabase()->fieldDefs(tableName_);
}

QList<IndexDef> Table::indexDefs()
{
    return resolveDatabase()->indexDefs(tableName_);
}

} // namespace tdv::db
