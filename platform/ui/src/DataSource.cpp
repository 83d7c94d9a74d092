/*
 * Connects data-aware controls to a dataset. A DataSource observes one dataset through a private
 * Observer and relays each dataset event to every registered DataLink and to its own callbacks and
 * Qt signals; while the source is disabled only activation changes get through. DataLink keeps
 * itself registered with its source and answers questions about activity and editing, and
 * FieldDataLink narrows that to one named field with optional callbacks for state, data and
 * write-back. A source can also refresh its dataset after a commit to the same database file
 * touches a table it shows, deferring the refresh to the event loop.
 */
#include "platform/ui/DataSource.h"

#include "platform/ui/Guard.h"

#include "platform/db/Database.h"
#include "platform/db/dataset/Table.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace tdv::ui {

bool readsLeftToRight(db::FieldType type)
{
    return db::isNumericType(type) || type == db::FieldType::Date || type == db::FieldType::Time ||
           type == db::FieldType::Timestamp;
}

// ---------------------------------------------------------------------------
// DataLink

DataLink::~DataLink()
{
    // A link destroyed while bound unregisters itself, so its source does not notify it again.
    if (source_)
        source_->removeLink(this);
}

void DataLink::setDataSource(DataSource *source)
{
    // Rebinding to the same source sends nothing; any real change, including unbinding with null,
    // calls activeChanged once.
    if (source == source_)
        return;
    if (source_)
        source_->removeLink(this);
    source_ = source;
    if (source_)
        source_->addLink(this);
    activeChanged();
}

db::DataSet *DataLink::dataSet() const
{
    return source_ ? source_->dataSet() : nullptr;
}

bool DataLink::isActive() const
{
    return source_ && source_->isActive();
}

bool DataLink::isEditing() const
{
    // isActive implies a dataset, so dataSet() is not null here.
    return isActive() && dataSet()->isEditing();
}

bool DataLink::canModify() const
{
    return isActive() && dataSet()->canModify();
}

bool DataLink::edit()
{
    // Already editing gives true; otherwise editing starts only with autoEdit, and succeeds only
    // if the dataset is really in edit state after guarded ran edit().
    if (!canModify())
        return false;
    db::DataSet *ds = dataSet();
    if (ds->isEditing())
        return true;
    if (!source_->autoEdit())
        return false;
    return guarded([ds] { ds->edit(); }) && isEditing();
}

// ---------------------------------------------------------------------------
// FieldDataLink

void FieldDataLink::setFieldName(const QString &name)
{
    if (name == fieldName_)
        return;
    // The cached field is forgotten so field() looks the new name up, then the control refreshes
    // state and value.
    fieldName_ = name;
    field_ = nullptr;
    fieldOwner_ = nullptr;
    call(onStateChange);
    call(onDataChange);
}

db::Field *FieldDataLink::field() const
{
    if (!isActive() || fieldName_.isEmpty())
        return nullptr;
    db::DataSet *ds = dataSet();
    // Fields live as long as their dataset: a field found once stays valid.
    if (fieldOwner_ != ds || !field_) {
        field_ = ds->findField(fieldName_);
        fieldOwner_ = ds;
    }
    return field_;
}

bool FieldDataLink::canModify() const
{
    // A control marked read-only is not modifiable, whatever the dataset allows.
    if (readOnly_ || !DataLink::canModify())
        return false;
    const db::Field *f = field();
    if (!f || f->isReadOnly())
        return false;
    // Calculated values are computed, never typed; a lookup field is changed
    // through its key by a lookup combo.
    return f->fieldKind() == db::FieldKind::Data || f->fieldKind() == db::FieldKind::Lookup;
}

void FieldDataLink::setControlReadOnly(bool readOnly)
{
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    call(onStateChange);
}

bool FieldDataLink::canStartEdit() const
{
    // Editing can begin on a modifiable field when the dataset is already editing or the source
    // will put it into edit mode.
    return canModify() && (isEditing() || dataSource()->autoEdit());
}

void FieldDataLink::call(const std::function<void()> &f) const
{
    if (f)
        f();
}

void FieldDataLink::activeChanged()
{
    // Activation may bring another dataset with other fields, so the cached field is dropped.
    field_ = nullptr;
    fieldOwner_ = nullptr;
    call(onStateChange);
    call(onDataChange);
}

void FieldDataLink::stateChanged()
{
    call(onStateChange);
}

void FieldDataLink::recordChanged()
{
    call(onDataChange);
}

void FieldDataLink::fieldChanged(db::Field *f)
{
    // Changes to any other field, or with a null field, are ignored.
    if (f && f == field())
        call(onDataChange);
}

void FieldDataLink::dataSetChanged()
{
    call(onStateChange);
    call(onDataChange);
}

void FieldDataLink::updateData()
{
    call(onUpdateData);
}

// ---------------------------------------------------------------------------
// DataSource

class DataSource::Observer : public db::DataSetObserver {
public:
    // Maps each dataset observer callback to the DataSource handler for the same event.
    explicit Observer(DataSource *owner) : owner_(owner) {}
    void activeChanged() override { owner_->onActive(); }
    void stateChanged() override { owner_->onState(); }
    void recordChanged() override { owner_->onRecord(); }
    void fieldChanged(db::Field *field) override { owner_->onField(field); }
    void dataSetChanged() override { owner_->onDataSet(); }
    void rowsFetched(int first, int count) override { owner_->onRowsFetched(first, count); }
    void dataSetDestroyed() override { owner_->onDestroyed(); }

private:
    DataSource *owner_;
};

DataSource::DataSource(QObject *parent) : QObject(parent), observer_(std::make_unique<Observer>(this))
{
    // The QPointer makes a commit arriving after the source is gone do nothing; the destructor
    // also removes the listener.
    QPointer<DataSource> self(this);
    commitListener_ = db::Database::addCommitListener([self](db::Database &db, const QStringList &tables) {
        if (self)
            self->committed(db, tables);
    });
}

namespace {

// Drops a trailing .db in any case and everything up to the last dot: main.Orders.DB gives Orders.
QString bareTableName(QString name)
{
    if (name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        name.chop(3);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot + 1) : name;
}

} // namespace

// Compares bare names without case, first against explicitly watched names, then against a Table
// dataset's own table.
bool DataSource::shows(const QString &table) const
{
    const QString name = bareTableName(table);
    for (const QString &w : watched_)
        if (bareTableName(w).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    if (const auto *t = dynamic_cast<const db::Table *>(dataSet_))
        return bareTableName(t->tableName()).compare(name, Qt::CaseInsensitive) == 0;
    return false;
}

void DataSource::committed(db::Database &db, const QStringList &tables)
{
    // refreshQueued_ collapses a burst of commits into a single refresh.
    if (!followCommits_ || refreshQueued_ || !dataSet_ || !dataSet_->isActive())
        return;
    db::Database *mine = dataSet_->database();
    // Another connection to the same file counts: a library's module or a
    // second data module writes the same company tables.
    if (!mine || (mine != &db && QFileInfo(mine->filePath()) != QFileInfo(db.filePath())))
        return;
    bool concerned = false;
    for (const QString &t : tables)
        concerned = concerned || shows(t);
    if (!concerned)
        return;
    refreshQueued_ = true;
    // Deferred to the event loop so the refresh runs after the committing code returns; with this
    // as context, the call is dropped if the source is destroyed first.
    QTimer::singleShot(0, this, [this] { refreshAfterCommit(); });
}

void DataSource::refreshAfterCommit()
{
    // Cleared first so a later commit can queue again even when this refresh is skipped or fails.
    refreshQueued_ = false;
    // Only a browsing dataset is refreshed; in insert or edit state this commit's refresh is
    // dropped, not retried.
    if (!dataSet_ || !dataSet_->isActive() || dataSet_->state() != db::DataSetState::Browse)
        return;
    guarded([this] { dataSet_->refresh(); });
}

DataSource::DataSource(db::DataSet *dataSet, QObject *parent, const QString &name) : DataSource(parent)
{
    setObjectName(name);
    setDataSet(dataSet);
}

DataSource::~DataSource()
{
    db::Database::removeCommitListener(commitListener_);
    detach();
    // Links are cut by clearing source_ directly, so none calls back into removeLink while the
    // list is emptied; only afterwards are they told to go inactive.
    const QList<DataLink *> links = links_;
    for (DataLink *l : links)
        l->source_ = nullptr;
    links_.clear();
    // Controls outliving their source go blank.
    for (DataLink *l : links)
        l->activeChanged();
}

void DataSource::attach(db::DataSet *dataSet)
{
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->addObserver(observer_.get());
}

void DataSource::detach()
{
    if (dataSet_)
        dataSet_->removeObserver(observer_.get());
    dataSet_ = nullptr;
}

void DataSource::setDataSet(db::DataSet *dataSet)
{
    if (dataSet == dataSet_)
        return;
    // Detaching first keeps the observer on one dataset at most; links learn of the switch through
    // onActive.
    detach();
    attach(dataSet);
    onActive();
}

void DataSource::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    // Disabling makes isActive false and state Inactive, so links go blank while the dataset stays
    // open.
    onActive();
}

bool DataSource::isActive() const
{
    return enabled_ && dataSet_ && dataSet_->isActive();
}

db::DataSetState DataSource::state() const
{
    return enabled_ && dataSet_ ? dataSet_->state() : db::DataSetState::Inactive;
}

void DataSource::edit()
{
    // Only browse turns into edit; insert, an existing edit, a disabled source or no autoEdit
    // leave the dataset as it is.
    if (autoEdit_ && state() == db::DataSetState::Browse)
        dataSet_->edit();
}

void DataSource::updateRecord()
{
    if (!isActive() || !dataSet_->isEditing())
        return;
    const QList<DataLink *> links = links_;
    // Each link writes its pending control value into its field; a link removed by an earlier
    // one's write-back is skipped.
    for (DataLink *l : links)
        if (links_.contains(l))
            l->updateData();
}

void DataSource::postRecord()
{
    // Writes control values back first so the post includes what is still only in an edit box.
    updateRecord();
    if (isActive())
        dataSet_->post();
}

void DataSource::addLink(DataLink *link)
{
    // A duplicate add keeps one entry, so each link hears each event once.
    if (!links_.contains(link))
        links_.append(link);
}

void DataSource::removeLink(DataLink *link)
{
    links_.removeAll(link);
}

template <typename F> void DataSource::forLinks(F f)
{
    // A control may be destroyed, or bind elsewhere, while we notify.
    const QList<DataLink *> links = links_;
    for (DataLink *l : links)
        if (links_.contains(l))
            f(l);
}

void DataSource::emitDataChange(db::Field *field)
{
    // A null field stands for a record-wide change, as sent by onActive, onRecord and onDataSet.
    if (onDataChange)
        guarded([&] { onDataChange(field); });
    Q_EMIT dataChanged(field);
}

void DataSource::emitStateChange()
{
    if (onStateChange)
        guarded([&] { onStateChange(); });
    Q_EMIT stateChanged();
}

void DataSource::onActive()
{
    // Not gated by enabled_, because a change of enabled state itself arrives here.
    forLinks([](DataLink *l) { l->activeChanged(); });
    emitStateChange();
    emitDataChange(nullptr);
}

void DataSource::onState()
{
    if (!enabled_)
        return;
    forLinks([](DataLink *l) { l->stateChanged(); });
    emitStateChange();
}

void DataSource::onRecord()
{
    if (!enabled_)
        return;
    forLinks([](DataLink *l) { l->recordChanged(); });
    emitDataChange(nullptr);
}

void DataSource::onField(db::Field *field)
{
    if (!enabled_)
        return;
    forLinks([field](DataLink *l) { l->fieldChanged(field); });
    emitDataChange(field);
}

void DataSource::onDataSet()
{
    if (!enabled_)
        return;
    forLinks([](DataLink *l) { l->dataSetChanged(); });
    emitStateChange();
    emitDataChange(nullptr);
}

void DataSource::onRowsFetched(int first, int count)
{
    if (!enabled_)
        return;
    // Only links hear of fetched rows; the source raises no callback or signal for them.
    forLinks([first, count](DataLink *l) { l->rowsFetched(first, count); });
}

void DataSource::onDestroyed()
{
    // The dataset is going: forget it without touching it again.
    dataSet_ = nullptr;
    onActive();
}

} // namespace tdv::ui
