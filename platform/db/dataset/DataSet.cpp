/*
 * Keeps an in-memory list of rows read in batches from a RowSource, a current record, an edit
 * buffer and an optional cache of pending changes. It tells observers about each change and fires
 * the event callbacks. open() resolves a Database and reads the first batch; navigation and
 * searches then grow the list on demand through ensureRow() and fetchBatch(). edit(), insert() and
 * append() copy values into editValues_; post() either writes at once through
 * storeInsert/storeUpdate/storeDelete or records the change in cache_, which applyUpdates() later
 * writes inside a unit of work and commits to memory only after the transaction commits. Every
 * field read goes through context(), which ContextGuard can point at a record other than the
 * current one while filters, lookups, calculated fields or grids look at it.
 */
#include "platform/db/dataset/DataSet.h"

#include <memory>

#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/db/dataset/RowSource.h"
#include "platform/db/dataset/Values.h"

#include <algorithm>
#include <memory>

namespace tdv::db {

namespace {

// Records read by open() and by a grid's first fetchMore.
constexpr qint64 kFirstBatch = 256;

// Splits a ';'-separated list, trims each part and drops empty ones; for example "ID; ;Name "
// gives ["ID", "Name"].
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

// An invalid QVariant and a null one both count as SQL NULL everywhere in this file.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

// Points field access at another record (a record being filtered, computed
// or shown by a grid) for the guard's lifetime.
class DataSet::ContextGuard {
public:
    // Saves the previous override so guards can nest; the destructor puts that one back, and it
    // also runs when the guarded code throws.
    ContextGuard(const DataSet *ds, const RecordContext *ctx) : ds_(ds), prev_(ds->override_)
    {
        ds_->override_ = ctx;
    }
    ~ContextGuard() { ds_->override_ = prev_; }
    ContextGuard(const ContextGuard &) = delete;
    ContextGuard &operator=(const ContextGuard &) = delete;

private:
    const DataSet *ds_;
    const RecordContext *prev_;
};

// The CalcFields state while calculated fields are computed; observers are
// not told.
class DataSet::StateGuard {
public:
    // Sets state_ directly instead of going through notify(), so no observer hears of the
    // CalcFields state; the old state comes back on scope exit, also on a throw.
    StateGuard(DataSet *ds, DataSetState s) : ds_(ds), prev_(ds->state_) { ds_->state_ = s; }
    ~StateGuard() { ds_->state_ = prev_; }
    StateGuard(const StateGuard &) = delete;
    StateGuard &operator=(const StateGuard &) = delete;

private:
    DataSet *ds_;
    DataSetState prev_;
};

// ---------------------------------------------------------------------------
// construction, binding

DataSet::DataSet()
{
    // Gives the database layer the two static functions that close or detach a data set; each
    // construction passes the same pair.
    Database::setDataSetCloser(&DataSet::closeFromDatabase);
    Database::setDataSetDetacher(&DataSet::detachFromDatabase);
}

DataSet::~DataSet()
{
    // Table and Query close themselves in their destructors (closing needs
    // them); here only what is left is released.
    const QList<DataSetObserver *> list = observers_;
    // Cleared before the callbacks run, and the copy is walked instead, so an observer that
    // removes itself inside dataSetDestroyed() cannot change the list being iterated.
    observers_.clear();
    for (DataSetObserver *o : list)
        o->dataSetDestroyed();
    // The database in use while open and the one bound with setDatabase() are separate links, so
    // each is dropped on its own.
    if (activeDb_)
        activeDb_->unregisterDataSet(this);
    if (db_)
        db_->unbindDataSet(this);
}

// The database bound with setDatabase() is being destroyed: close and forget it
// so that a later open fails cleanly instead of using a dead object.
void DataSet::detachFromDatabase(DataSet *ds)
{
    closeFromDatabase(ds);
    ds->db_ = nullptr;
}

// Tries a full close() with its events first; if that throws, doClose(false) still makes the data
// set inactive, without telling observers, so no exception reaches the database.
void DataSet::closeFromDatabase(DataSet *ds)
{
    try {
        ds->close();
    } catch (...) {
        ds->doClose(false);
    }
}

// Setting the same database is a no-op. Otherwise the data set is closed first, because its open
// state belongs to the old database, and the binding then moves from the old database to the new
// one.
void DataSet::setDatabase(Database *db)
{
    if (db == db_)
        return;
    close();
    if (db_)
        db_->unbindDataSet(this);
    db_ = db;
    if (db_)
        db_->bindDataSet(this);
}

// While open this returns the database actually used, which may have been found by name; while
// closed it returns the bound one, or null.
Database *DataSet::database() const
{
    return activeDb_ ? activeDb_ : db_;
}

void DataSet::setDatabaseName(const QString &name)
{
    if (name == databaseName_)
        return;
    close();
    databaseName_ = name;
}

void DataSet::setSessionName(const QString &name)
{
    if (name == sessionName_)
        return;
    close();
    sessionName_ = name;
}

// A bound database wins over databaseName_. A name is looked up through the session named by
// sessionName_, or "Default" when that is empty. The database is opened when needed, and NotFound
// is thrown if neither a database nor a name is set or if the session is missing.
Database *DataSet::resolveDatabase()
{
    Database *d = db_;
    if (!d) {
        if (databaseName_.isEmpty())
            throwError(ErrorCode::NotFound, QStringLiteral("No database is set"));
        const QString sessionName = sessionName_.isEmpty() ? QStringLiteral("Default") : sessionName_;
        Session *s = Session::find(sessionName);
        if (!s)
            throwError(ErrorCode::NotFound, QStringLiteral("Session '%1' not found").arg(sessionName));
        d = s->openDatabase(databaseName_);
    }
    if (!d->isOpen())
        d->open();
    return d;
}

// Prefixes the message with describe() when that is non-empty; for example, a describe() of "T"
// gives "T: No database is set".
void DataSet::throwError(ErrorCode code, const QString &message) const
{
    const QString who = describe();
    throw EngineError(code, who.isEmpty() ? message : who + QStringLiteral(": ") + message, who);
}

void DataSet::requireActive() const
{
    if (!isActive())
        throwError(ErrorCode::NotOpen, QStringLiteral("Cannot perform this operation on a closed dataset"));
}

// what completes the sentence: "change cached updates" gives "Cannot change cached updates of an
// open dataset".
void DataSet::requireInactive(const char *what) const
{
    if (isActive())
        throwError(ErrorCode::InvalidState,
                   QStringLiteral("Cannot %1 of an open dataset").arg(QLatin1String(what)));
}

// ---------------------------------------------------------------------------
// open / close

namespace {
// A function-local static shared by every DataSet; open() runs it once for each data set, on that
// data set's first open.
DataSet::Event &firstOpenHook()
{
    static DataSet::Event hook;
    return hook;
}
} // namespace

void DataSet::setFirstOpenHook(Event hook)
{
    firstOpenHook() = std::move(hook);
}

// Order: the first-open hook, beforeOpen, database resolution, cursor, first batch, then Active,
// afterOpen and afterScroll. A failure anywhere in the try undoes everything, rethrows, and fires
// no after-events. Opening an open data set does nothing.
void DataSet::open()
{
    if (isActive())
        return;
    if (!firstOpened_) {
        firstOpened_ = true;
        if (const Event &hook = firstOpenHook())
            hook(*this);
    }
    fire(beforeOpen);
    Database *d = resolveDatabase();
    activeDb_ = d;
    try {
        resetRows();
        openCursor();
        // Rows are tested in memory only when filtering is on, the filter is not always true and
        // the SQL filter is not exact; otherwise acceptRow() trusts what SQL returned.
        memoryFilter_ = filtered_ && !filter_.isAlways() && !sqlFilterIsExact();
        state_ = DataSetState::Browse;
        d->registerDataSet(this);
        fetchedAll_ = false;
        rebuilding_ = true; // observers hear of the records with activeChanged
        fetchBatch(kFirstBatch);
        // If every record of the first batch was rejected by the filters, this keeps reading
        // batches until one record is accepted or the source is exhausted.
        ensureRow(0, false);
        rebuilding_ = false;
    } catch (...) {
        rebuilding_ = false;
        state_ = DataSetState::Inactive;
        // Cursor errors during cleanup are swallowed so that the original exception is the one
        // rethrown.
        try {
            closeCursor();
        } catch (...) {
        }
        resetRows();
        d->unregisterDataSet(this);
        activeDb_ = nullptr;
        throw;
    }
    // The cursor is placed only after the try, so a failed open leaves cur_ at the -1 set by
    // resetRows().
    cur_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    notify(Notify::Active);
    fire(afterOpen);
    fire(afterScroll);
}

// Closing a closed data set does nothing and fires no events.
void DataSet::close()
{
    if (!isActive())
        return;
    fire(beforeClose);
    doClose(true);
    fire(afterClose);
}

// state_ becomes Inactive first, so isActive() is false during the rest of the cleanup and a
// nested close() returns at once. Pending edits are dropped, and so is cache_: cached updates not
// yet applied are lost.
void DataSet::doClose(bool notifyObservers)
{
    if (!isActive())
        return;
    state_ = DataSetState::Inactive;
    editValues_.clear();
    editCalc_.clear();
    modified_ = false;
    try {
        closeCursor();
    } catch (...) {
    }
    resetRows();
    cache_.clear();
    if (activeDb_)
        activeDb_->unregisterDataSet(this);
    activeDb_ = nullptr;
    bof_ = eof_ = true;
    if (notifyObservers)
        notify(Notify::Active);
}

// fetchedAll_ is left true so no batch is read until a caller sets it to false; sqlOffset_ goes
// back to the first record of the source.
void DataSet::resetRows()
{
    rows_.clear();
    arena_.clear();
    cur_ = -1;
    knownKeys_.reset();
    sqlOffset_ = 0;
    fetchedAll_ = true;
}

// ---------------------------------------------------------------------------
// fields

Field *DataSet::findField(const QString &name) const
{
    // Case-insensitive match in fields_ order; the length test rejects most names before the
    // comparison runs, and the first match wins.
    for (Field *f : fields_)
        if (f->name_.size() == name.size() && f->name_.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field *DataSet::fieldByName(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        throwError(ErrorCode::NotFound, QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

// Allowed only while closed. Names are checked against every owned field, including data fields
// unbound by the last bindDataFields(). Each calculated field takes the next calc slot, e.g. the
// third one added gets calcIndex_ 2, and is appended after the fields already listed.
Field *DataSet::addCalculatedField(const QString &name, FieldType type, int size)
{
    requireInactive("add a field");
    for (const auto &f : ownedFields_)
        if (f->name_.compare(name, Qt::CaseInsensitive) == 0)
            throwError(ErrorCode::InvalidState, QStringLiteral("Duplicate field name '%1'").arg(name));
    ownedFields_.push_back(std::unique_ptr<Field>(new Field(this, name, type, size, FieldKind::Calculated)));
    Field *f = ownedFields_.back().get();
    f->calcIndex_ = calcCount_++;
    f->index_ = int(fields_.size());
    fields_.append(f);
    return f;
}

// A lookup field is a calculated field whose kind is switched to Lookup, so it has a calc slot
// that computeCalc() fills from lookupDataSet_.
Field *DataSet::addLookupField(const QString &name, FieldType type, int size, const QString &keyFields,
                               DataSet *lookupDataSet, const QString &lookupKeyFields,
                               const QString &lookupResultField)
{
    Field *f = addCalculatedField(name, type, size);
    f->kind_ = FieldKind::Lookup;
    f->keyFields_ = keyFields;
    f->lookupDataSet_ = lookupDataSet;
    f->lookupKeyFields_ = lookupKeyFields;
    f->lookupResultField_ = lookupResultField;
    return f;
}

// Reuses owned Field objects by name, so per-field settings survive from one open to the next. A
// calculated field with a column's name throws. Data fields come first in spec order, then
// non-data fields in owned order; e.g. specs [ID, NAME] with a calculated TOTAL give indexes 0, 1
// and 2. The codec is rebuilt from the column types in the same order.
void DataSet::bindDataFields(const QList<FieldSpec> &specs)
{
    QList<Field *> data;
    for (int i = 0; i < specs.size(); ++i) {
        const FieldSpec &s = specs[i];
        Field *f = nullptr;
        for (const auto &owned : ownedFields_)
            if (owned->name_.compare(s.name, Qt::CaseInsensitive) == 0) {
                f = owned.get();
                break;
            }
        if (f && f->kind_ != FieldKind::Data)
            throwError(
                ErrorCode::InvalidState,
                QStringLiteral("Duplicate field name '%1': a calculated field has the name of a column")
                    .arg(s.name));
        if (!f) {
            ownedFields_.push_back(
                std::unique_ptr<Field>(new Field(this, s.name, s.type, s.size, FieldKind::Data)));
            f = ownedFields_.back().get();
        }
        // Takes the column's spelling of the name, since the reused field may differ in case.
        f->name_ = s.name;
        f->type_ = s.type;
        f->size_ = s.size;
        f->dataIndex_ = i;
        data << f;
    }
    QList<Field *> all = data;
    std::vector<FieldType> types;
    for (Field *f : data)
        types.push_back(f->type_);
    for (const auto &owned : ownedFields_) {
        Field *f = owned.get();
        if (f->kind_ != FieldKind::Data)
            all << f;
        else if (!data.contains(f))
            f->dataIndex_ = -1, f->index_ = -1; // column gone: keep the settings, unbound
    }
    for (int i = 0; i < all.size(); ++i)
        all[i]->index_ = i;
    fields_ = all;
    dataFields_ = data;
    codec_ = RowCodec(std::move(types));
}

QVariant DataSet::fieldValues(const QString &fieldNames) const
{
    const QStringList names = splitNames(fieldNames);
    // One name returns the bare value; several return a QVariantList; an empty list of names
    // returns an empty QVariantList.
    if (names.size() == 1)
        return fieldByName(names.first())->value();
    QVariantList out;
    for (const QString &n : names)
        out << fieldByName(n)->value();
    return out;
}

// ---- field access ------------------------------------------------------------

const DataSet::RecordContext &DataSet::context() const
{
    // An override from ContextGuard wins. Otherwise defaultContext_ is rebuilt on every call, so
    // the returned reference only holds until the next call. In Edit or Insert, data values come
    // from the edit buffer and calculated ones from editCalc_ (const_cast because writers store
    // through calc).
    if (override_)
        return *override_;
    defaultContext_ = RecordContext();
    if (cur_ >= 0 && cur_ < int(rows_.size()))
        defaultContext_.row = &rows_[size_t(cur_)];
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        defaultContext_.values = &editValues_;
        defaultContext_.calc = const_cast<std::vector<QVariant> *>(&editCalc_);
    }
    return defaultContext_;
}

QVariant DataSet::fieldValue(const Field *f) const
{
    // The common read: a data field of the current record while browsing.
    if (!override_ && state_ == DataSetState::Browse && f->kind_ == FieldKind::Data && f->dataIndex_ >= 0 &&
        cur_ >= 0 && size_t(cur_) < rows_.size())
        return RowCodec::value(rows_[size_t(cur_)].data, f->dataIndex_, f->type_);
    // A closed data set reads NULL unless a guard points at a record, as lookup() and the grid
    // accessors do.
    if (state_ == DataSetState::Inactive && !override_)
        return QVariant();
    const RecordContext &ctx = context();
    if (f->kind_ == FieldKind::Data) {
        if (f->dataIndex_ < 0)
            return QVariant();
        // Edit values take priority over the stored row, so readers see unposted changes.
        if (ctx.values)
            return (*ctx.values)[size_t(f->dataIndex_)];
        if (ctx.row)
            return RowCodec::value(ctx.row->data, f->dataIndex_, f->type_);
        return QVariant();
    }
    if (f->calcIndex_ < 0)
        return QVariant();
    // Copied because ctx may be defaultContext_, which a nested context() call during
    // computeCalc() would overwrite.
    const RecordContext copy = ctx;
    std::vector<QVariant> *calc = const_cast<DataSet *>(this)->calcValuesFor(copy);
    return calc && f->calcIndex_ < int(calc->size()) ? (*calc)[size_t(f->calcIndex_)] : QVariant();
}

bool DataSet::fieldCell(const Field *f, Cell *cell) const
{
    // A raw cell is given only for a bound data field of a stored row; while an edit buffer is in
    // effect this returns false so the caller falls back to the value.
    if (f->kind_ != FieldKind::Data || f->dataIndex_ < 0 || (state_ == DataSetState::Inactive && !override_))
        return false;
    const RecordContext &ctx = context();
    if (ctx.values || !ctx.row)
        return false;
    *cell = RowCodec::cell(ctx.row->data, f->dataIndex_);
    return true;
}

// Calculated and unbound fields return their current value. A record being inserted has no old
// value. In cached mode a Modified entry supplies the bytes stored before its first cached post,
// so repeated posts still report the stored value.
QVariant DataSet::fieldOldValue(const Field *f) const
{
    if (f->kind_ != FieldKind::Data || f->dataIndex_ < 0)
        return fieldValue(f);
    if (state_ == DataSetState::Inactive)
        return QVariant();
    if (state_ == DataSetState::Insert && !override_)
        return QVariant();
    const Row *row = context().row;
    if (!row)
        return QVariant();
    if (cachedUpdates_) {
        const auto it = cache_.constFind(row->key);
        if (it != cache_.constEnd() && it->kind == CacheEntry::Modified)
            return RowCodec::value(it->original, f->dataIndex_, f->type_);
    }
    return RowCodec::value(row->data, f->dataIndex_, f->type_);
}

void DataSet::checkFieldWritable(const Field *f) const
{
    // Calculated and lookup fields are writable only in CalcFields, that is inside computeCalc()
    // or onCalcFields; data fields are never writable there.
    if (f->kind_ != FieldKind::Data) {
        if (state_ != DataSetState::CalcFields)
            throwError(ErrorCode::InvalidState,
                       QStringLiteral("Field '%1' cannot be modified").arg(f->name_));
        return;
    }
    if (state_ == DataSetState::CalcFields)
        throwError(ErrorCode::InvalidState, QStringLiteral("Field '%1' cannot be modified").arg(f->name_));
    // The override test rejects writes while a guard points at another record's values, such as
    // inside a filter callback during editing.
    if (!isEditing() || (override_ && override_->values != &editValues_))
        throwError(ErrorCode::InvalidState, QStringLiteral("Dataset not in edit or insert mode"));
    if (f->readOnly_ || f->dataIndex_ < 0)
        throwError(ErrorCode::InvalidState, QStringLiteral("Field '%1' cannot be modified").arg(f->name_));
}

void DataSet::storeFieldValue(Field *f, const QVariant &v)
{
    // Calculated writes land in the context's calc vector, which during computeCalc() is the
    // vector being filled. Data writes always go to editValues_ and mark the record modified.
    if (f->kind_ != FieldKind::Data) {
        std::vector<QVariant> *calc = context().calc;
        if (calc && f->calcIndex_ < int(calc->size()))
            (*calc)[size_t(f->calcIndex_)] = v;
        return;
    }
    editValues_[size_t(f->dataIndex_)] = v;
    modified_ = true;
}

void DataSet::fieldChangedInternally(Field *f)
{
    // Only a change to a data field while editing recomputes calculated fields and tells
    // observers, passing the field.
    if (state_ == DataSetState::CalcFields || f->kind_ != FieldKind::Data)
        return;
    recomputeEditCalc();
    notify(Notify::Field, f);
}

// Returns null when there are no calculated fields. A context that brings its own vector (edit
// buffer, computeCalc) wins. Otherwise the values are computed once per row and cached on the row
// until enterRecord() or post() resets them.
std::vector<QVariant> *DataSet::calcValuesFor(const RecordContext &ctx)
{
    if (calcCount_ == 0)
        return nullptr;
    if (ctx.calc)
        return ctx.calc;
    if (!ctx.row)
        return nullptr;
    if (!ctx.row->calc) {
        auto values = std::make_unique<std::vector<QVariant>>(size_t(calcCount_));
        computeCalc(ctx, *values);
        ctx.row->calc = std::move(values);
    }
    return ctx.row->calc.get();
}

void DataSet::computeCalc(const RecordContext &ctx, std::vector<QVariant> &out)
{
    // The guard points field reads at the target record and the state switch lets calculated
    // fields be written into out. Lookups run first, so onCalcFields can read their results.
    RecordContext c = ctx;
    c.calc = &out;
    ContextGuard guard(this, &c);
    StateGuard state(this, DataSetState::CalcFields);
    for (Field *f : fields_) {
        if (f->kind_ != FieldKind::Lookup || !f->lookupDataSet_ || !f->lookupDataSet_->isActive())
            continue;
        QVariantList keys;
        bool anyNull = false;
        for (const QString &k : splitNames(f->keyFields_)) {
            const QVariant v = fieldByName(k)->value();
            anyNull = anyNull || isNullValue(v);
            keys << v;
        }
        // A lookup with any NULL key field, or with no key fields, keeps its slot empty rather
        // than searching.
        if (anyNull || keys.isEmpty())
            continue;
        const QVariant r = f->lookupDataSet_->lookup(f->lookupKeyFields_, keys, f->lookupResultField_);
        out[size_t(f->calcIndex_)] = isNullValue(r) ? QVariant() : coerceToFieldType(r, f->type_);
    }
    if (onCalcFields)
        onCalcFields(*this);
}

// Builds a new vector from the edit buffer and the current row, then replaces editCalc_ in one
// step.
void DataSet::recomputeEditCalc()
{
    if (calcCount_ == 0 || !isEditing())
        return;
    std::vector<QVariant> values(static_cast<size_t>(calcCount_));
    RecordContext ctx;
    ctx.row = cur_ >= 0 ? &rows_[size_t(cur_)] : nullptr;
    ctx.values = &editValues_;
    computeCalc(ctx, values);
    editCalc_ = std::move(values);
}

Predicate::FieldValue DataSet::predicateValue(const QString &name) const
{
    // Reads through the Field, so the predicate sees whatever record the active context points at.
    const Field *f = fieldByName(name);
    return {f->value(), f->type_};
}

// ---------------------------------------------------------------------------
// reading rows

void DataSet::fetchBatch(qint64 limit)
{
    if (fetchedAll_ || fetching_ || !isActive())
        return;
    fetching_ = true;
    const int first = int(rows_.size());
    try {
        std::unique_ptr<RowSource> src = openRows(sqlOffset_, limit);
        const bool ids = rowsHaveIds();
        const int firstColumn = ids ? 1 : 0;
        qint64 got = 0;
        while ((limit < 0 || got < limit) && src->next()) {
            ++got;
            ++sqlOffset_;
            Row row;
            // Without stored ids the key is the running position after the increment, so the first
            // record read gets key 1.
            row.key = ids ? src->int64(0) : sqlOffset_;
            // Set only after our own writes shifted positions; a record already held is skipped
            // rather than listed twice.
            if (knownKeys_ && knownKeys_->contains(row.key))
                continue;
            row.data = src->encode(codec_, firstColumn, &arena_);
            if (!acceptRow(row))
                continue;
            if (knownKeys_)
                knownKeys_->insert(row.key);
            rows_.push_back(std::move(row));
        }
        src.reset();
        // Only at the end are cached records missing from the SQL result merged in, since before
        // that they could still arrive from the source.
        if (limit < 0 || got < limit) {
            fetchedAll_ = true;
            knownKeys_.reset();
            mergeCachedExtras();
        }
    } catch (...) {
        fetching_ = false;
        throw;
    }
    fetching_ = false;
    // While rebuilding_ is set, observers hear of the new rows through activeChanged or
    // dataSetChanged instead.
    if (int(rows_.size()) > first && !rebuilding_)
        notifyRowsFetched(first, int(rows_.size()) - first);
}

void DataSet::fetchAll()
{
    fetchBatch(-1);
}

bool DataSet::ensureRow(int index, bool growAll)
{
    // A filter callback that moves or counts gets what is read so far.
    while (index >= int(rows_.size()) && !fetchedAll_ && !fetching_ && isActive()) {
        if (growAll)
            fetchAll();
        else
            fetchBatch(std::max<qint64>(kFirstBatch, qint64(rows_.size())));
    }
    return index >= 0 && index < int(rows_.size());
}

// Evaluates the predicate with field access pointed at row, so calculated fields of row can take
// part.
bool DataSet::rowMatches(const Row &row, const Predicate &p) const
{
    if (p.isAlways())
        return true;
    RecordContext ctx;
    ctx.row = &row;
    ContextGuard guard(this, &ctx);
    return p.matches([this](const QString &name) { return predicateValue(name); });
}

bool DataSet::passesFilterCallback(const Row &row)
{
    // The callback runs only while filtering is on; it sees row through the guard and may clear
    // accept.
    if (!filtered_ || !onFilterRecord)
        return true;
    RecordContext ctx;
    ctx.row = &row;
    ContextGuard guard(this, &ctx);
    bool accept = true;
    onFilterRecord(*this, accept);
    return accept;
}

bool DataSet::acceptRow(Row &row)
{
    // With pending cached changes, a stored record is judged by its cached values, against the
    // whole view predicate, because SQL chose it by its stored ones. A Deleted entry drops it.
    if (cachedUpdates_ && !cache_.isEmpty() && rowsHaveIds()) {
        const auto it = cache_.constFind(row.key);
        if (it != cache_.constEnd()) {
            if (it->kind == CacheEntry::Deleted)
                return false;
            // The SQL matched the stored values; the record counts with its
            // cached ones.
            row.data = it->current;
            return rowMatches(row, viewPredicate()) && passesFilterCallback(row);
        }
    }
    if (memoryFilter_ && !rowMatches(row, filter_))
        return false;
    return passesFilterCallback(row);
}

// Runs once all stored records are read. Cached records the source did not return (inserted ones,
// or modified ones SQL no longer selects) are inserted before the first row that sorts after them,
// so equal rows keep arrival order.
void DataSet::mergeCachedExtras()
{
    if (!cachedUpdates_ || cache_.isEmpty() || !rowsHaveIds())
        return;
    QSet<qint64> present;
    for (const Row &r : rows_)
        present.insert(r.key);
    QList<qint64> keys = cache_.keys();
    // Ordered by seq so records are placed in the order their first cached change was made.
    std::sort(keys.begin(), keys.end(), [this](qint64 a, qint64 b) { return cache_[a].seq < cache_[b].seq; });
    const std::vector<OrderKey> order = orderKeys();
    const Predicate view = viewPredicate();
    for (qint64 key : keys) {
        const CacheEntry &e = cache_[key];
        if (e.kind == CacheEntry::Deleted || present.contains(key))
            continue;
        Row r;
        r.key = key;
        r.data = e.current;
        if (!rowMatches(r, view) || !passesFilterCallback(r))
            continue;
        size_t pos = rows_.size();
        for (size_t i = 0; i < rows_.size(); ++i)
            if (compareRows(rows_[i], r, order) > 0) {
                pos = i;
                break;
            }
        rows_.insert(size_t(pos), std::move(r));
    }
}

// Returns negative, zero or positive. NULL sorts first when ascending; descending flips every
// comparison, NULLs included.
int DataSet::compareRows(const Row &a, const Row &b, const std::vector<OrderKey> &keys) const
{
    for (const OrderKey &k : keys) {
        const FieldType t = codec_.type(k.column);
        const QVariant x = RowCodec::value(a.data, k.column, t);
        const QVariant y = RowCodec::value(b.data, k.column, t);
        int c;
        if (isNullValue(x) || isNullValue(y))
            c = isNullValue(x) ? (isNullValue(y) ? 0 : -1) : 1; // NULL first, as SQL sorts it
        else
            c = compareValues(x, y, k.caseInsensitive);
        if (c != 0)
            return k.descending ? -c : c;
    }
    // Ties in stored-id order; records not stored yet after the stored ones,
    // in the order they were made.
    const bool sa = a.key >= 0, sb = b.key >= 0;
    if (sa != sb)
        return sa ? -1 : 1;
    if (sa)
        return (a.key > b.key) - (a.key < b.key);
    return (a.key < b.key) - (a.key > b.key);
}

// Linear search over the rows read so far; -1 when the key is not held.
int DataSet::findRowByKey(qint64 key) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key)
            return int(i);
    return -1;
}

// Runs after post(). A row that is in order stays, unless it is the last row of a partial read,
// where it may belong among the records not read yet. In that case everything is read and the row
// found again; otherwise it is moved and cur_ follows it.
void DataSet::placeRowInOrder(int index)
{
    if (!rowsHaveIds() || index < 0 || index >= int(rows_.size()))
        return;
    const std::vector<OrderKey> order = orderKeys();
    const auto inOrder = [&](int i) {
        const Row &r = rows_[size_t(i)];
        if (i > 0 && compareRows(rows_[size_t(i - 1)], r, order) > 0)
            return false;
        if (i + 1 < int(rows_.size()) && compareRows(r, rows_[size_t(i + 1)], order) > 0)
            return false;
        return true;
    };
    if (inOrder(index) && (fetchedAll_ || index + 1 < int(rows_.size())))
        return;
    // A record that sorts past the ones read: read the rest first so that it
    // lands among its neighbours.
    if (!fetchedAll_) {
        const qint64 key = rows_[size_t(index)].key;
        fetchAll();
        index = findRowByKey(key);
        if (index < 0)
            return;
        if (inOrder(index))
            return;
    }
    Row r = rows_.take(size_t(index));
    size_t pos = rows_.size();
    for (size_t i = 0; i < rows_.size(); ++i)
        if (compareRows(rows_[i], r, order) > 0) {
            pos = i;
            break;
        }
    rows_.insert(size_t(pos), std::move(r));
    cur_ = int(pos);
}

// Used only while reading is partial. The first call records every held key so later batches skip
// them.
void DataSet::noteStoredChange(bool removedOrMoved)
{
    if (fetchedAll_)
        return;
    // The records not read yet are read by position: our own writes shift
    // them. Step back over a possible shift and skip records already held.
    if (!knownKeys_) {
        knownKeys_ = std::make_unique<QSet<qint64>>();
        for (const Row &r : rows_)
            knownKeys_->insert(r.key);
    }
    // After a delete or update, unread records may slide down one place; stepping back rereads at
    // most one record, which knownKeys_ skips. With 256 read, the record at 256 moves to 255 and
    // is read from there.
    if (removedOrMoved && sqlOffset_ > 0)
        --sqlOffset_;
}

// Encodes a full value vector; the result has no cached calculated values.
Row DataSet::makeRow(const std::vector<QVariant> &values, qint64 key) const
{
    Row r;
    r.key = key;
    r.data = codec_.encode(values);
    return r;
}

// ---------------------------------------------------------------------------
// navigation

void DataSet::fire(const Event &e)
{
    // An unset Event is ignored.
    if (e)
        e(*this);
}

// The cached calculated values of the new current record are dropped, so they are computed afresh
// on each visit.
void DataSet::enterRecord(int index)
{
    cur_ = index;
    if (cur_ >= 0 && cur_ < int(rows_.size()))
        rows_[size_t(cur_)].calc.reset(); // computed afresh for the current record
}

void DataSet::first()
{
    requireActive();
    // A pending edit is posted if modified, else cancelled, before the cursor moves; this also
    // applies to last(), moveBy() and the other moves.
    checkBrowseMode();
    fire(beforeScroll);
    ensureRow(0, false);
    enterRecord(rows_.empty() ? -1 : 0);
    bof_ = true;
    eof_ = rows_.empty();
    notify(Notify::Record);
    fire(afterScroll);
}

void DataSet::last()
{
    requireActive();
    checkBrowseMode();
    fire(beforeScroll);
    // Reads every record so the last one is really the last.
    fetchAll();
    enterRecord(int(rows_.size()) - 1);
    eof_ = true;
    bof_ = rows_.empty();
    notify(Notify::Record);
    fire(afterScroll);
}

void DataSet::next()
{
    moveBy(1);
}

void DataSet::prior()
{
    moveBy(-1);
}

// beforeScroll fires even when nothing moves, afterScroll only on a move. Moving forward past the
// rows held reads everything. With 5 rows and cur_ 3, moveBy(5) clamps to index 4, sets eof_ and
// returns 1; n == 0 returns 0 right after beforeScroll.
int DataSet::moveBy(int n)
{
    requireActive();
    checkBrowseMode();
    fire(beforeScroll);
    if (n == 0)
        return 0;
    int target = cur_ + n;
    if (n > 0) {
        ensureRow(target, true);
        if (target >= int(rows_.size())) {
            target = int(rows_.size()) - 1;
            eof_ = true;
        } else {
            eof_ = false;
        }
        if (target != cur_)
            bof_ = false;
    } else {
        if (target < 0) {
            target = rows_.empty() ? -1 : 0;
            bof_ = true;
        } else {
            bof_ = false;
        }
        if (target != cur_)
            eof_ = false;
    }
    const int moved = target - cur_;
    if (moved != 0) {
        enterRecord(target);
        notify(Notify::Record);
        fire(afterScroll);
    }
    return moved;
}

// Reads every record to count it; a closed data set counts 0.
int DataSet::recordCount()
{
    if (!isActive())
        return 0;
    fetchAll();
    return int(rows_.size());
}

// recNo is 1-based and clamped: 0 or less goes to the first row, too large to the last; with no
// rows the target is -1. No events fire when the target is already current.
void DataSet::setRecNo(int recNo)
{
    requireActive();
    checkBrowseMode();
    ensureRow(recNo - 1, true);
    const int target = std::clamp(recNo - 1, rows_.empty() ? -1 : 0, int(rows_.size()) - 1);
    if (target == cur_)
        return;
    fire(beforeScroll);
    enterRecord(target);
    bof_ = eof_ = false;
    notify(Notify::Record);
    fire(afterScroll);
}

// Reads at most until one record is accepted or the source ends.
bool DataSet::isEmpty() const
{
    if (!isActive())
        return true;
    const_cast<DataSet *>(this)->ensureRow(0, false);
    return rows_.empty();
}

// ---------------------------------------------------------------------------
// editing

void DataSet::requireModifiable() const
{
    if (!canModify())
        throwError(ErrorCode::InvalidState, QStringLiteral("Cannot modify a read-only dataset"));
}

// On an empty data set, edit() starts an insert. In cached mode writability is checked only when
// the updates are applied.
void DataSet::edit()
{
    requireActive();
    if (isEditing())
        return;
    if (!ensureRow(cur_ < 0 ? 0 : cur_, false) || cur_ < 0) {
        insert();
        return;
    }
    requireModifiable();
    fire(beforeEdit);
    if (!cachedUpdates_)
        checkWritable();
    editValues_ = codec_.decodeAll(rows_[size_t(cur_)].data);
    editCalc_.clear();
    state_ = DataSetState::Edit;
    modified_ = false;
    recomputeEditCalc();
    notify(Notify::State);
    fire(afterEdit);
}

void DataSet::insert()
{
    beginInsert(false);
}

void DataSet::append()
{
    beginInsert(true);
}

// A placeholder row with a temporary negative key is inserted at once so grids show it: before the
// current row for insert(), at the end for append() or when there is no current row.
void DataSet::beginInsert(bool atEnd)
{
    requireActive();
    checkBrowseMode();
    requireModifiable();
    fire(beforeInsert);
    fire(beforeScroll);
    if (!cachedUpdates_)
        checkWritable();
    const int previous = cur_;
    const int pos = atEnd || cur_ < 0 ? int(rows_.size()) : cur_;
    // Where cancel() returns: append() goes back to the previous row; insert() to pos, where the
    // pushed-down row lands again once the placeholder is erased.
    cursorBeforeInsert_ = atEnd ? previous : pos;
    std::vector<QVariant> empty(static_cast<size_t>(dataFieldCount()));
    rows_.insert(size_t(pos), makeRow(empty, nextTempKey_--));
    cur_ = pos;
    editValues_ = std::move(empty);
    editCalc_.assign(size_t(calcCount_), QVariant());
    state_ = DataSetState::Insert;
    modified_ = false;
    bof_ = eof_ = false;
    // A failing default, initNewRecord() or onNewRecord handler removes the placeholder and
    // rethrows, leaving the data set in Browse.
    try {
        applyDefaults();
        initNewRecord();
        fire(onNewRecord);
    } catch (...) {
        rows_.erase(size_t(pos));
        cur_ = std::min(previous, int(rows_.size()) - 1);
        state_ = DataSetState::Browse;
        editValues_.clear();
        editCalc_.clear();
        modified_ = false;
        notify(Notify::DataSet);
        throw;
    }
    // Reset after the defaults so that defaults alone do not make checkBrowseMode() post an
    // otherwise untouched record.
    modified_ = false;
    recomputeEditCalc();
    notify(Notify::State);
    notify(Notify::DataSet);
    fire(afterInsert);
    fire(afterScroll);
}

void DataSet::applyDefaults()
{
    for (Field *f : dataFields_) {
        QString expr = f->defaultExpression_.trimmed();
        if (expr.isEmpty())
            continue;
        // One pair of matching quotes is stripped: 'abc' and "abc" both give abc, while a lone
        // quote character is kept as it is.
        if (expr.size() >= 2 && (expr.front() == QLatin1Char('\'') || expr.front() == QLatin1Char('"')) &&
            expr.back() == expr.front())
            expr = expr.mid(1, expr.size() - 2);
        editValues_[size_t(f->dataIndex_)] = f->convertForStore(expr);
    }
}

void DataSet::checkRequired()
{
    for (Field *f : dataFields_) {
        // AutoInc columns are skipped, since their value is assigned on store.
        if (!f->required_ || f->type_ == FieldType::AutoInc)
            continue;
        if (isNullValue(editValues_[size_t(f->dataIndex_)]))
            throwError(ErrorCode::InvalidValue, QStringLiteral("Field '%1' must have a value").arg(f->name_));
    }
}

// A record that is not being edited makes this a no-op. checkRequired() can throw after
// beforePost, leaving the edit in place.
void DataSet::post()
{
    requireActive();
    if (!isEditing())
        return;
    fire(beforePost);
    checkRequired();
    Row &row = rows_[size_t(cur_)];
    const bool inserting = state_ == DataSetState::Insert;
    // In cached mode nothing is written. The first post of a stored record saves its original
    // bytes and a seq; later posts only replace current, so original and seq keep the first
    // change.
    if (cachedUpdates_) {
        const QByteArray after = codec_.encode(editValues_);
        if (inserting) {
            CacheEntry e;
            e.kind = CacheEntry::Inserted;
            e.current = after;
            e.seq = ++cacheSeq_;
            cache_.insert(row.key, e);
        } else {
            auto it = cache_.find(row.key);
            if (it == cache_.end()) {
                CacheEntry e;
                e.kind = CacheEntry::Modified;
                e.original = ownedCopy(row.data);
                e.current = after;
                e.seq = ++cacheSeq_;
                cache_.insert(row.key, e);
            } else {
                it->current = after;
            }
        }
        row.data = after;
    } else {
        checkWritable();
        if (inserting) {
            std::vector<QVariant> values = editValues_;
            // storeInsert may change values (an assigned AutoInc, for one), so the row is encoded
            // from the vector after the call and the temporary key is replaced by the stored id.
            const qint64 id = storeInsert(values);
            row.key = id;
            row.data = codec_.encode(values);
            // An insert does not step sqlOffset_ back; the new id is added to the known keys so
            // the source cannot list the record a second time.
            noteStoredChange(false);
            if (knownKeys_)
                knownKeys_->insert(id);
        } else {
            std::vector<int> columns;
            const std::vector<QVariant> before = codec_.decodeAll(row.data);
            // A column is written when its NULL-ness, type or value differs; an int 5 replaced by
            // a double 5.0 counts as a change.
            for (int i = 0; i < int(editValues_.size()); ++i) {
                const QVariant &a = before[size_t(i)], &b = editValues_[size_t(i)];
                if (isNullValue(a) != isNullValue(b) ||
                    (!isNullValue(a) && (a.typeId() != b.typeId() || a != b)))
                    columns.push_back(i);
            }
            if (!columns.empty()) {
                storeUpdate(row.key, columns, editValues_, before);
                noteStoredChange(true);
            }
            row.data = codec_.encode(editValues_);
        }
    }
    row.calc.reset();
    state_ = DataSetState::Browse;
    modified_ = false;
    editValues_.clear();
    editCalc_.clear();
    const int before = cur_;
    placeRowInOrder(cur_);
    bof_ = eof_ = false;
    notify(Notify::State);
    // A row that moved while being placed in order changes the view, so observers get DataSet
    // rather than Record.
    notify(cur_ != before ? Notify::DataSet : Notify::Record);
    fire(afterPost);
}

// Cancelling a record that is not being edited does nothing. An insert removes its placeholder; an
// edit only drops the buffer, and the stored row was never changed.
void DataSet::cancel()
{
    requireActive();
    if (!isEditing())
        return;
    fire(beforeCancel);
    const bool inserting = state_ == DataSetState::Insert;
    if (inserting && cur_ >= 0) {
        rows_.erase(size_t(cur_));
        // Back to the record that was current before insert()/append().
        cur_ = std::min(cursorBeforeInsert_, int(rows_.size()) - 1);
    }
    state_ = DataSetState::Browse;
    modified_ = false;
    editValues_.clear();
    editCalc_.clear();
    enterRecord(cur_);
    bof_ = eof_ = rows_.empty();
    notify(Notify::State);
    notify(inserting ? Notify::DataSet : Notify::Record);
    fire(afterCancel);
}

// Deleting while inserting just cancels the insert. An empty data set throws after a read attempt,
// before any event fires.
void DataSet::deleteRecord()
{
    requireActive();
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (!ensureRow(cur_ < 0 ? 0 : cur_, false) || cur_ < 0)
        throwError(ErrorCode::InvalidState,
                   QStringLiteral("Cannot perform this operation on an empty dataset"));
    requireModifiable();
    fire(beforeDelete);
    fire(beforeScroll);
    const Row &row = rows_[size_t(cur_)];
    // A cached insert never reached the store, so its entry is simply dropped. A cached update
    // turns into Deleted, keeping its original bytes and seq; otherwise a new Deleted entry is
    // made.
    if (cachedUpdates_) {
        auto it = cache_.find(row.key);
        if (it != cache_.end() && it->kind == CacheEntry::Inserted) {
            cache_.erase(it);
        } else if (it != cache_.end()) {
            it->kind = CacheEntry::Deleted;
            it->current.clear();
        } else {
            CacheEntry e;
            e.kind = CacheEntry::Deleted;
            e.original = ownedCopy(row.data);
            e.seq = ++cacheSeq_;
            cache_.insert(row.key, e);
        }
    } else {
        checkWritable();
        storeDelete(row.key);
        noteStoredChange(true);
    }
    rows_.erase(size_t(cur_));
    const bool wasEditing = isEditing();
    state_ = DataSetState::Browse;
    modified_ = false;
    editValues_.clear();
    editCalc_.clear();
    // When the deleted row was the last one held, more records are read so the next unread one can
    // become current.
    if (cur_ >= int(rows_.size()))
        ensureRow(cur_, false);
    enterRecord(std::min(cur_, int(rows_.size()) - 1));
    bof_ = eof_ = rows_.empty();
    if (wasEditing)
        notify(Notify::State);
    notify(Notify::DataSet);
    fire(afterDelete);
    fire(afterScroll);
}

// A modified record is posted, and post() may throw, for example on a missing required value; an
// unmodified one is cancelled.
void DataSet::checkBrowseMode()
{
    if (!isEditing())
        return;
    if (modified_)
        post();
    else
        cancel();
}

void DataSet::refresh()
{
    requireActive();
    checkBrowseMode();
    rebuildView(true, false);
}

// Throws away the rows and reads again from the start. With pending cached changes everything is
// read so mergeCachedExtras() can place them. keepRecord reads at least as many records as before,
// so the old record is likely in the first batch; it is found by key, reading everything if
// needed, else the old index, clamped, is used.
void DataSet::rebuildView(bool keepRecord, bool scrollEvents)
{
    if (!isActive())
        return;
    if (scrollEvents)
        fire(beforeScroll);
    const bool had = cur_ >= 0 && cur_ < int(rows_.size());
    const qint64 key = had ? rows_[size_t(cur_)].key : 0;
    const int oldIndex = cur_;
    const qint64 oldCount = qint64(rows_.size());
    resetRows();
    memoryFilter_ = filtered_ && !filter_.isAlways() && !sqlFilterIsExact();
    fetchedAll_ = false;
    rebuilding_ = true; // observers hear of the records with dataSetChanged
    try {
        if (cachedUpdates_ && !cache_.isEmpty())
            fetchAll();
        else
            fetchBatch(std::max(kFirstBatch, keepRecord ? oldCount : 0));
        ensureRow(0, false);
    } catch (...) {
        rebuilding_ = false;
        notify(Notify::DataSet);
        throw;
    }
    rebuilding_ = false;
    int index = rows_.empty() ? -1 : 0;
    if (keepRecord && had) {
        int found = findRowByKey(key);
        if (found < 0 && !fetchedAll_ && rowsHaveIds()) {
            fetchAll();
            found = findRowByKey(key);
        }
        index = found >= 0 ? found : std::min(oldIndex, int(rows_.size()) - 1);
    }
    enterRecord(index);
    // index 0 or -1 means the cursor is at the start.
    bof_ = index <= 0;
    eof_ = rows_.empty();
    notify(Notify::DataSet);
    if (scrollEvents)
        fire(afterScroll);
}

// ---------------------------------------------------------------------------
// bookmarks

Bookmark DataSet::bookmark() const
{
    // A bookmark holds the record key and the owning data set; it is invalid when closed or when
    // there is no current record.
    Bookmark bm;
    if (!isActive() || cur_ < 0 || cur_ >= int(rows_.size()))
        return bm;
    bm.key_ = rows_[size_t(cur_)].key;
    bm.owner_ = this;
    bm.valid_ = true;
    return bm;
}

bool DataSet::bookmarkValid(const Bookmark &bm) const
{
    // Checks only the rows read so far and never reads more, unlike gotoBookmark().
    return isActive() && bm.valid_ && bm.owner_ == this && findRowByKey(bm.key_) >= 0;
}

void DataSet::gotoBookmark(const Bookmark &bm)
{
    requireActive();
    checkBrowseMode();
    // A bookmark from another data set, or an invalid one, throws NotFound; a valid one whose
    // record is not held yet makes every record be read first.
    int index = bm.valid_ && bm.owner_ == this ? findRowByKey(bm.key_) : -1;
    if (index < 0 && bm.valid_ && bm.owner_ == this && !fetchedAll_) {
        fetchAll();
        index = findRowByKey(bm.key_);
    }
    if (index < 0)
        throwError(ErrorCode::NotFound, QStringLiteral("Record not found"));
    fire(beforeScroll);
    enterRecord(index);
    bof_ = eof_ = false;
    notify(Notify::Record);
    fire(afterScroll);
}

// ---------------------------------------------------------------------------
// searching

Predicate DataSet::keyPredicate(const QStringList &names, const QVariantList &values,
                                LocateOptions options) const
{
    // A NULL value matches IS NULL. Only Alpha and Memo fields honour CaseInsensitive and
    // PartialKey; PartialKey becomes a starts-with test.
    if (names.size() != values.size())
        throwError(
            ErrorCode::InvalidValue,
            QStringLiteral("%1 field(s) but %2 value(s) to search").arg(names.size()).arg(values.size()));
    QList<Predicate> parts;
    for (int i = 0; i < names.size(); ++i) {
        const Field *f = fieldByName(names[i]);
        const QVariant &v = values[i];
        if (isNullValue(v)) {
            parts << Predicate::isNull(f->name_);
            continue;
        }
        const bool text = f->type_ == FieldType::Alpha || f->type_ == FieldType::Memo;
        const bool ci = text && options.testFlag(LocateOption::CaseInsensitive);
        if (text && options.testFlag(LocateOption::PartialKey))
            parts << Predicate::startsWith(f->name_, v.toString(), ci);
        else
            parts << Predicate::eq(f->name_, v, ci);
    }
    return Predicate::allOf(parts);
}

// Scans the rows held; if more remain, SQL is asked once whether any record can match at all, and
// only then is everything read and the scan continued from where it stopped.
bool DataSet::scanFor(const Predicate &p, int *found)
{
    bool askedSql = false;
    size_t i = 0;
    for (;;) {
        for (; i < rows_.size(); ++i)
            if (rowMatches(rows_[i], p)) {
                *found = int(i);
                return true;
            }
        if (fetchedAll_)
            return false;
        // Before reading every record, let SQL say whether any can match.
        if (!askedSql) {
            askedSql = true;
            bool exists = true;
            if (sqlFirst(p, {}, nullptr, &exists, true) && !exists)
                return false;
        }
        fetchAll();
    }
}

bool DataSet::sqlFirst(const Predicate &condition, const QStringList &resultFields, QVariantList *result,
                       bool *found, bool supersetOk)
{
    // SQL answers only when the view has nothing SQL cannot see: cached
    // records are not on disk; records it selects may still fail in-memory
    // filters (fine to tell that none matches, not to name one).
    if (!rowsHaveIds() || (cachedUpdates_ && !cache_.isEmpty()))
        return false;
    // When an in-memory filter or callback may still reject records, SQL may answer only an
    // existence question where supersetOk allows an answer from a wider set.
    if (!supersetOk && filtered_ && (onFilterRecord || !sqlFilterIsExact()))
        return false;
    return selectFirst(condition, resultFields, result, found, supersetOk);
}

// The base class cannot ask SQL; returning false makes every caller fall back to scanning in
// memory.
bool DataSet::selectFirst(const Predicate &, const QStringList &, QVariantList *, bool *, bool)
{
    return false;
}

// Builds a probe from the first n order keys, n being the smaller of the key count and values
// given; extra values are ignored. The cursor goes to the first row that sorts at or after the
// probe, else to the last row: ordered by NAME ascending, ["M"] finds the first NAME of "M" or
// later.
void DataSet::gotoNearest(const QVariantList &values)
{
    requireActive();
    checkBrowseMode();
    const std::vector<OrderKey> order = orderKeys();
    const int n = std::min(int(order.size()), int(values.size()));
    std::vector<QVariant> probe(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        probe[size_t(i)] = coerceToFieldType(values[i], codec_.type(order[size_t(i)].column));
    const auto atOrAfter = [&](const Row &r) {
        for (int i = 0; i < n; ++i) {
            const OrderKey &k = order[size_t(i)];
            const QVariant x = RowCodec::value(r.data, k.column, codec_.type(k.column));
            const QVariant &y = probe[size_t(i)];
            int c;
            if (isNullValue(x) || isNullValue(y))
                c = isNullValue(x) ? (isNullValue(y) ? 0 : -1) : 1;
            else
                c = compareValues(x, y, k.caseInsensitive);
            if (k.descending)
                c = -c;
            if (c != 0)
                return c > 0;
        }
        return true;
    };
    fire(beforeScroll);
    int found = -1;
    for (size_t i = 0;; ++i) {
        if (i >= rows_.size()) {
            if (fetchedAll_)
                break;
            fetchAll();
            if (i >= rows_.size())
                break;
        }
        if (atOrAfter(rows_[i])) {
            found = int(i);
            break;
        }
    }
    if (found < 0)
        found = int(rows_.size()) - 1;
    enterRecord(found);
    bof_ = eof_ = false;
    notify(Notify::Record);
    fire(afterScroll);
}

// Ignored when not editing or for fields that are not bound data fields. It skips
// checkFieldWritable(), does not set modified_ and tells no observer.
void DataSet::setEditValue(Field *f, const QVariant &v)
{
    if (!isEditing() || f->kind_ != FieldKind::Data || f->dataIndex_ < 0)
        return;
    editValues_[size_t(f->dataIndex_)] = f->convertForStore(v);
}

// When nothing matches, false is returned after beforeScroll with no afterScroll, and the current
// record stays as it was.
bool DataSet::locate(const QString &fieldNames, const QVariantList &values, LocateOptions options)
{
    requireActive();
    checkBrowseMode();
    const Predicate p = keyPredicate(splitNames(fieldNames), values, options);
    fire(beforeScroll);
    int found = -1;
    if (!scanFor(p, &found))
        return false;
    enterRecord(found);
    bof_ = eof_ = false;
    notify(Notify::Record);
    fire(afterScroll);
    return true;
}

// Result field names are checked first, so a bad name throws even when no record matches. SQL
// answers when it can; otherwise every record is read and the first match is read through a guard,
// leaving the current record where it is. One result name gives a bare value, several a list.
QVariant DataSet::lookup(const QString &keyFields, const QVariantList &keyValues, const QString &resultFields)
{
    requireActive();
    const Predicate p = keyPredicate(splitNames(keyFields), keyValues, {});
    const QStringList results = splitNames(resultFields);
    for (const QString &r : results)
        fieldByName(r);
    const auto pack = [&](const QVariantList &values) -> QVariant {
        if (values.size() == 1)
            return values.first();
        return values;
    };
    QVariantList values;
    bool found = false;
    if (sqlFirst(p, results, &values, &found, false))
        return found ? pack(values) : QVariant();
    fetchAll();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Row &row = rows_[i];
        // The placeholder of an insert is skipped, since it is not stored yet.
        if (state_ == DataSetState::Insert && int(i) == cur_)
            continue; // not stored yet
        if (!rowMatches(row, p))
            continue;
        RecordContext ctx;
        ctx.row = &row;
        ContextGuard guard(this, &ctx);
        for (const QString &r : results)
            values << fieldByName(r)->value();
        return pack(values);
    }
    return QVariant();
}

// ---------------------------------------------------------------------------
// filters

void DataSet::setFilter(const Predicate &filter)
{
    filter_ = filter;
    if (isActive() && filtered_) {
        checkBrowseMode();
        rebuildView(true, false);
    }
}

void DataSet::setFiltered(bool filtered)
{
    // Any pending edit is settled before the flag changes, so it is posted or cancelled under the
    // old filtering.
    if (filtered == filtered_)
        return;
    if (isActive())
        checkBrowseMode();
    filtered_ = filtered;
    if (isActive())
        rebuildView(true, false);
}

// ---------------------------------------------------------------------------
// observers

void DataSet::addObserver(DataSetObserver *observer)
{
    // Null and duplicate observers are ignored.
    if (observer && !observers_.contains(observer))
        observers_.append(observer);
}

void DataSet::removeObserver(DataSetObserver *observer)
{
    observers_.removeAll(observer);
}

// Calls nest: controls come back only when every disableControls() has been matched.
void DataSet::disableControls()
{
    ++disableCount_;
}

void DataSet::enableControls()
{
    // Extra enableControls() calls are ignored; the last matching call gives each observer that
    // stopped following one dataSetChanged so it can catch up.
    if (disableCount_ == 0)
        return;
    if (--disableCount_ > 0)
        return;
    const QList<DataSetObserver *> list = observers_;
    for (DataSetObserver *o : list)
        if (observers_.contains(o) && !o->followsWhileDisabled())
            o->dataSetChanged();
}

void DataSet::notify(Notify what, Field *field)
{
    if (observers_.isEmpty())
        return;
    // Walks a copy and skips observers removed meanwhile, so callbacks may add or remove
    // observers.
    const QList<DataSetObserver *> list = observers_;
    for (DataSetObserver *o : list) {
        if (!observers_.contains(o))
            continue;
        if (disableCount_ > 0 && !o->followsWhileDisabled())
            continue;
        switch (what) {
        case Notify::Active:
            o->activeChanged();
            break;
        case Notify::State:
            o->stateChanged();
            break;
        case Notify::Record:
            o->recordChanged();
            break;
        case Notify::Field:
            o->fieldChanged(field);
            break;
        case Notify::DataSet:
            o->dataSetChanged();
            break;
        }
    }
}

void DataSet::notifyDataSetChanged()
{
    notify(Notify::DataSet);
}

// Tells observers that count rows were appended starting at first, under the same rules as
// notify().
void DataSet::notifyRowsFetched(int first, int count)
{
    if (observers_.isEmpty())
        return;
    const QList<DataSetObserver *> list = observers_;
    for (DataSetObserver *o : list)
        if (observers_.contains(o) && (disableCount_ == 0 || o->followsWhileDisabled()))
            o->rowsFetched(first, count);
}

// ---------------------------------------------------------------------------
// grid access

void DataSet::fetchMore()
{
    // Each grid request reads max(256, rows held) more records, so the list about doubles per
    // request.
    if (canFetchMore())
        fetchBatch(std::max(kFirstBatch, qint64(rows_.size())));
}

QVariant DataSet::rowValue(int row, int fieldIndex) const
{
    // The current row is read through the normal context so a grid sees unposted edits; other rows
    // are read through a guard. Any exception becomes NULL so painting a cell never throws.
    if (!isActive() || row < 0 || row >= int(rows_.size()) || fieldIndex < 0 || fieldIndex >= fields_.size())
        return QVariant();
    const Field *f = fields_[fieldIndex];
    try {
        if (row == cur_ && !override_)
            return fieldValue(f);
        RecordContext ctx;
        ctx.row = &rows_[size_t(row)];
        ContextGuard guard(this, &ctx);
        return fieldValue(f);
    } catch (...) {
        return QVariant();
    }
}

QString DataSet::displayTextAt(int row, int fieldIndex) const
{
    if (!isActive() || row < 0 || row >= int(rows_.size()) || fieldIndex < 0 || fieldIndex >= fields_.size())
        return QString();
    const Field *f = fields_[fieldIndex];
    try {
        if (row == cur_ && !override_)
            return f->displayText();
        RecordContext ctx;
        ctx.row = &rows_[size_t(row)];
        ContextGuard guard(this, &ctx);
        return f->displayText();
    } catch (...) {
        return QString();
    }
}

// ---------------------------------------------------------------------------
// cached updates

void DataSet::setCachedUpdates(bool on)
{
    // Switching modes is allowed only while closed.
    if (on == cachedUpdates_)
        return;
    requireInactive("change cached updates");
    cachedUpdates_ = on;
}

void DataSet::applyUpdates()
{
    requireActive();
    applyUpdates(*activeDb_, {this});
}

// When closed, pending changes are just dropped. When open, an edit is cancelled, the cache
// cleared and the view rebuilt so stored values show again.
void DataSet::cancelUpdates()
{
    if (!isActive()) {
        cache_.clear();
        return;
    }
    if (isEditing())
        cancel();
    if (cache_.isEmpty())
        return;
    cache_.clear();
    rebuildView(true, false);
}

void DataSet::writePending(ApplyResult &result)
{
    // Entries are written in seq order inside one store batch; a failure ends the batch with false
    // and rethrows.
    if (!cachedUpdates_ || cache_.isEmpty())
        return;
    checkWritable();
    QList<qint64> keys = cache_.keys();
    std::sort(keys.begin(), keys.end(), [this](qint64 a, qint64 b) { return cache_[a].seq < cache_[b].seq; });
    beginStoreBatch();
    try {
        writeEntries(keys, result);
    } catch (...) {
        endStoreBatch(false);
        throw;
    }
    endStoreBatch(true);
}

// Results are keyed by the temporary key; the cache itself is left untouched, so a failed
// transaction can be written again.
void DataSet::writeEntries(const QList<qint64> &keys, ApplyResult &result)
{
    for (qint64 key : keys) {
        const CacheEntry &e = cache_[key];
        switch (e.kind) {
        case CacheEntry::Inserted: {
            std::vector<QVariant> values = codec_.decodeAll(e.current);
            const qint64 id = storeInsert(values);
            result.newIds.insert(key, id);
            result.storedValues.insert(key, codec_.encode(values));
            break;
        }
        // Only the columns whose cells differ between original and current are written; an entry
        // whose cells all match writes nothing.
        case CacheEntry::Modified: {
            std::vector<int> columns;
            for (int i = 0; i < codec_.columnCount(); ++i)
                if (!RowCodec::sameCell(e.original, e.current, i))
                    columns.push_back(i);
            if (!columns.empty())
                storeUpdate(key, columns, codec_.decodeAll(e.current), codec_.decodeAll(e.original));
            break;
        }
        case CacheEntry::Deleted:
            storeDelete(key);
            break;
        }
    }
}

// Each temporary key is swapped for the stored id and its row for the stored values, which may
// hold assigned AutoInc values.
void DataSet::commitUpdates(const ApplyResult &result)
{
    for (Row &row : rows_) {
        const auto it = result.newIds.constFind(row.key);
        if (it == result.newIds.constEnd())
            continue;
        row.data = result.storedValues.value(row.key);
        row.key = it.value();
        row.calc.reset();
    }
    cache_.clear();
    // New records may land among unread ones, so positions are noted and their ids marked as
    // known.
    if (!result.newIds.isEmpty())
        noteStoredChange(false);
    if (knownKeys_)
        for (qint64 id : result.newIds)
            knownKeys_->insert(id);
    notify(Notify::DataSet);
}

void DataSet::applyUpdates(Database &db, const QList<DataSet *> &dataSets)
{
    // Every open data set is checked and settled before anything is written, so a data set open on
    // another database throws with nothing written.
    for (DataSet *ds : dataSets) {
        if (!ds->isActive())
            continue;
        if (ds->activeDb_ != &db)
            ds->throwError(ErrorCode::InvalidState,
                           QStringLiteral("The dataset is not open on database '%1'").arg(db.databaseName()));
        ds->checkBrowseMode();
    }
    // Shared so the afterCommit callback, which may run after this call returns, still owns the
    // results.
    auto results = std::make_shared<std::vector<ApplyResult>>(size_t(dataSets.size()));
    // Nothing is changed in memory until the transaction is committed: a
    // failure rolls back and leaves every cache as it was, so a unit the
    // server gives up for a concurrent one is written again from the caches.
    runUnitOfWork(db, [&] {
        // Reset on each run, so a unit that is tried again starts from empty results.
        results->assign(size_t(dataSets.size()), ApplyResult{});
        for (int i = 0; i < dataSets.size(); ++i)
            if (dataSets[i]->isActive())
                dataSets[i]->writePending((*results)[size_t(i)]);
    });
    // Inside a caller's unit of work the caches are committed with it: when
    // the caller rolls back, every change is still pending and can be saved
    // again.
    db.afterCommit([dataSets, results] {
        for (int i = 0; i < dataSets.size(); ++i)
            if (dataSets[i]->isActive())
                dataSets[i]->commitUpdates((*results)[size_t(i)]);
    });
}

// Free-function form of DataSet::applyUpdates for callers outside the class.
void applyUpdates(Database &db, const QList<DataSet *> &dataSets)
{
    DataSet::applyUpdates(db, dataSets);
}

// ---------------------------------------------------------------------------
// writes (Table overrides them)

qint64 DataSet::storeInsert(std::vector<QVariant> &)
{
    // The base data set cannot store records; the three store methods throw the same read-only
    // error.
    throwError(ErrorCode::InvalidState, QStringLiteral("Cannot modify a read-only dataset"));
}

void DataSet::storeUpdate(qint64, const std::vector<int> &, const std::vector<QVariant> &,
                          const std::vector<QVariant> &)
{
    throwError(ErrorCode::InvalidState, QStringLiteral("Cannot modify a read-only dataset"));
}

void DataSet::storeDelete(qint64)
{
    throwError(ErrorCode::InvalidState, QStringLiteral("Cannot modify a read-only dataset"));
}

} // namespace tdv::db
