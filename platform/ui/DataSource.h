#pragma once
// Binding of controls to a dataset, in the model of the classic data source:
// a DataSource observes one dataset and fans its notifications out to the
// controls bound to it (through their DataLink), to its own callbacks and to
// its Qt signals.
//
//   DataSource dsClient(&tblClient, this);
//   auto *name = new DBEdit(&dsClient, "Nom_Client", this, "edNom");
//   dsClient.onDataChange = [&](tdv::db::Field *f) { ... };   // f null: whole record
//
// A disabled source, or one without an open dataset, shows nothing: its
// controls are blank and read-only.

#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

namespace tdv::ui {

class DataSource;

// What a control (or grid model) holds to follow a data source. The source
// calls the virtual functions after each change of its dataset.
class DataLink {
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink &) = delete;
    DataLink &operator=(const DataLink &) = delete;

    DataSource *dataSource() const { return source_; }
    void setDataSource(DataSource *source);

    // The source's dataset; null without a source.
    db::DataSet *dataSet() const;
    // A source that is enabled, with an open dataset.
    bool isActive() const;
    // Active and in edit or insert state.
    bool isEditing() const;
    // Active and the dataset accepts changes.
    bool canModify() const;
    // Puts the dataset in edit state (as typing into a control does) when it
    // is browsing and the source allows it (autoEdit); true when the dataset
    // is being edited afterwards. A refusal has been reported (see Guard.h).
    bool edit();

protected:
    // The source's dataset, its activity or the source's enabled state changed.
    virtual void activeChanged() {}
    virtual void stateChanged() {}
    // Another record became current, or the current one was reloaded.
    virtual void recordChanged() {}
    virtual void fieldChanged(db::Field *field) {}
    // Records were added, removed, reordered or read again.
    virtual void dataSetChanged()
    {
        stateChanged();
        recordChanged();
    }
    virtual void rowsFetched(int first, int count) {}
    // Writes into the record what the control holds and has not written yet;
    // throws when the field refuses it.
    virtual void updateData() {}

private:
    friend class DataSource;
    DataSource *source_ = nullptr;
};

// The link of a control showing one field of the current record.
class FieldDataLink : public DataLink {
public:
    QString fieldName() const { return fieldName_; }
    void setFieldName(const QString &name);
    // The field on an active source; null otherwise or when unknown.
    db::Field *field() const;
    // The control may write: active, the field exists and is writable, the
    // dataset accepts changes and the control itself is not read-only.
    bool canModify() const;
    bool controlReadOnly() const { return readOnly_; }
    void setControlReadOnly(bool readOnly);
    // Whether typing may start an edit now: editing already, or browsing
    // with a source that edits on demand.
    bool canStartEdit() const;

    // The control shows the field's value again.
    std::function<void()> onDataChange;
    // Editing state or writability changed.
    std::function<void()> onStateChange;
    // The control writes what it holds (throws when refused).
    std::function<void()> onUpdateData;

protected:
    void activeChanged() override;
    void stateChanged() override;
    void recordChanged() override;
    void fieldChanged(db::Field *field) override;
    void dataSetChanged() override;
    void updateData() override;

private:
    void call(const std::function<void()> &f) const;

    QString fieldName_;
    bool readOnly_ = false;
    mutable db::Field *field_ = nullptr;
    mutable db::DataSet *fieldOwner_ = nullptr;
};

// Numbers, dates and times read left to right, also in a window laid out
// right to left (Arabic): "-3 765.50" must not become "765.50 3-".
bool readsLeftToRight(db::FieldType type);

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    explicit DataSource(db::DataSet *dataSet, QObject *parent = nullptr, const QString &name = {});
    ~DataSource() override;

    db::DataSet *dataSet() const { return dataSet_; }
    void setDataSet(db::DataSet *dataSet);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Typing into a control puts the dataset in edit state (default true).
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }

    // Enabled with an open dataset.
    bool isActive() const;
    // The dataset's state; Inactive without a dataset or while disabled.
    db::DataSetState state() const;

    // Edit state on demand: edits a browsing dataset when autoEdit is on.
    void edit();
    // Every bound control writes what it holds; throws when one is refused
    // (that control shows the field's value again). Call before a post that
    // does not come from a focus change (a toolbar button, a shortcut).
    void updateRecord();
    // updateRecord() then post().
    void postRecord();

    const QList<DataLink *> &links() const { return links_; }

    // Views follow commits: when a unit of work on the dataset's database
    // commits and wrote the table the dataset shows (a table's own name, or
    // one of the watched tables of a query), the dataset is read again on
    // the next turn of the event loop, at its current record. A dataset
    // being edited is left alone. On by default.
    bool followsCommits() const { return followCommits_; }
    void setFollowsCommits(bool on) { followCommits_ = on; }
    // Tables whose commits also refresh this source (a query's tables).
    void setWatchedTables(const QStringList &tables) { watched_ = tables; }
    QStringList watchedTables() const { return watched_; }
    // Whether a commit that wrote `table` concerns this source.
    bool shows(const QString &table) const;

    // Callbacks, as the classic events: field null when the record changed.
    // A callback that throws is reported at once (see Guard.h).
    std::function<void(db::Field *field)> onDataChange;
    std::function<void()> onStateChange;

Q_SIGNALS:
    void dataChanged(tdv::db::Field *field);
    void stateChanged();

private:
    friend class DataLink;
    void addLink(DataLink *link);
    void removeLink(DataLink *link);
    void attach(db::DataSet *dataSet);
    void detach();
    template <typename F> void forLinks(F f);
    void emitDataChange(db::Field *field);
    void emitStateChange();

    // What the dataset tells.
    class Observer;
    friend class Observer;
    void onActive();
    void onState();
    void onRecord();
    void onField(db::Field *field);
    void onDataSet();
    void onRowsFetched(int first, int count);
    void onDestroyed();

    void committed(db::Database &db, const QStringList &tables);
    void refreshAfterCommit();

    db::DataSet *dataSet_ = nullptr;
    int commitListener_ = 0;
    bool followCommits_ = true;
    bool refreshQueued_ = false;
    QStringList watched_;
    bool enabled_ = true;
    bool autoEdit_ = true;
    QList<DataLink *> links_;
    std::unique_ptr<Observer> observer_;
};

} // namespace tdv::ui
