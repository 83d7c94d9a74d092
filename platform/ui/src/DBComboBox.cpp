/*
 * Two field-bound combo boxes. DBComboBox shows a text field among given items: a pick from the
 * list writes at once, while typing only sets modified_ until Enter, focus loss or the link's
 * update writes it, or Escape drops it. DBLookupComboBox fills its items from a list dataset, with
 * display text and the key as item data, and writes the chosen key. Both use busy_ to ignore their
 * own notifications and refuse keys, wheel and popup when editing cannot start.
 */
#include "platform/ui/DBComboBox.h"

#include "platform/ui/Guard.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

namespace tdv::ui {

namespace {
bool changesSelection(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F4:
    case Qt::Key_Space:
        return true;
    default:
        // Printable characters count because they jump to a matching item.
        return !event->text().isEmpty() && event->text().at(0).isPrint();
    }
}

bool sameKey(const QVariant &a, const QVariant &b)
{
    // Invalid on either side never matches, so a null field selects nothing. Example: int 5 and
    // string "5" differ in type but match through their text.
    if (!a.isValid() || !b.isValid())
        return false;
    if (a.typeId() == b.typeId())
        return a == b;
    return a.toString() == b.toString();
}
} // namespace

// ---------------------------------------------------------------------------
// DBComboBox

DBComboBox::DBComboBox(QWidget *parent) : QComboBox(parent)
{
    link_.onDataChange = [this] { refresh(); };
    link_.onStateChange = [this] {
        // Pending typing is dropped once the record leaves editing, whether posted elsewhere or
        // cancelled.
        if (modified_ && !link_.isEditing())
            refresh();
    };
    link_.onUpdateData = [this] {
        // When the link asks for the data to be written, pending typing goes into the field first.
        if (modified_)
            write(currentText());
    };
    connect(this, &QComboBox::activated, this, [this](int index) {
        // Index -1 is ignored. Exceptions from write end in guarded instead of escaping the slot.
        if (index >= 0)
            guarded([&] { write(itemText(index)); });
    });
    refresh();
}

DBComboBox::DBComboBox(DataSource *source, const QString &fieldName, const QStringList &items,
                       QWidget *parent, const QString &objectName)
    : DBComboBox(parent)
{
    setObjectName(objectName);
    addItems(items);
    link_.setFieldName(fieldName);
    link_.setDataSource(source);
}

void DBComboBox::setItems(const QStringList &items)
{
    // busy_ makes refresh ignore the clear and refill; the refresh afterwards reselects the
    // field's text among the new items.
    busy_ = true;
    clear();
    addItems(items);
    busy_ = false;
    refresh();
}

void DBComboBox::setEditable(bool editable)
{
    QComboBox::setEditable(editable);
    if (editable && lineEdit())
        connect(lineEdit(), &QLineEdit::textEdited, this, &DBComboBox::onTextEdited, Qt::UniqueConnection);
    refresh();
}

void DBComboBox::refresh()
{
    if (busy_)
        return;
    // Showing the field discards any pending typing.
    modified_ = false;
    QString text;
    if (db::Field *f = field()) {
        try {
            text = f->text();
        } catch (...) {
        }
    }
    busy_ = true;
    const int index = findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // The match is exact and case-sensitive; a text not among the items selects nothing, and an
    // editable box still shows it through setEditText.
    setCurrentIndex(text.isEmpty() && index < 0 ? -1 : index);
    if (isEditable())
        setEditText(text);
    if (lineEdit())
        lineEdit()->setReadOnly(!link_.canStartEdit());
    busy_ = false;
}

void DBComboBox::onTextEdited()
{
    if (busy_)
        return;
    // The first keystroke of a typing run starts editing. The typed text is kept aside and put
    // back because notifications raised by edit() may reset the box; a refused edit shows the
    // field again.
    if (!link_.isEditing()) {
        const QString typed = currentText();
        busy_ = true;
        const bool editing = link_.edit();
        busy_ = false;
        if (!editing) {
            refresh();
            return;
        }
        setEditText(typed);
    }
    modified_ = true;
}

void DBComboBox::write(const QString &text)
{
    db::Field *f = field();
    if (!f)
        return;
    // busy_ keeps the notifications raised by edit() and setText from refreshing midway. Every
    // path ends in refresh; an exception is thrown again after it so a caller's guarded sees it.
    busy_ = true;
    try {
        if (!link_.edit()) {
            busy_ = false;
            refresh();
            return;
        }
        f->setText(text);
    } catch (...) {
        busy_ = false;
        refresh();
        throw;
    }
    busy_ = false;
    refresh();
}

bool DBComboBox::commit()
{
    // Nothing pending counts as success; otherwise the result is false when the write threw.
    if (!modified_)
        return true;
    return guarded([this] { write(currentText()); });
}

void DBComboBox::showPopup()
{
    if (link_.canStartEdit())
        QComboBox::showPopup();
}

void DBComboBox::keyPressEvent(QKeyEvent *event)
{
    // Escape with pending typing restores the field's text and stops there; without pending typing
    // the key goes on, for example to the dialog.
    if (event->key() == Qt::Key_Escape && modified_) {
        refresh();
        event->accept();
        return;
    }
    // A failed commit consumes Enter, so the key goes no further; a successful one lets the base
    // class handle it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modified_ && !commit()) {
        event->accept();
        return;
    }
    // Ignored keys go on to the parent instead of changing the item.
    if (!link_.canStartEdit() && changesSelection(event)) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DBComboBox::wheelEvent(QWheelEvent *event)
{
    if (!link_.canStartEdit()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void DBComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // Focus lost to the box's own popup or to another window keeps the typing pending; any other
    // focus move commits it.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commit();
}

// ---------------------------------------------------------------------------
// DBLookupComboBox

class DBLookupComboBox::ListLink : public DataLink {
public:
    // Watches the list dataset: activation or a new dataset rebuilds the items at once, while
    // fetched rows only mark them dirty.
    explicit ListLink(DBLookupComboBox *owner) : owner_(owner) {}

protected:
    void activeChanged() override { changed(); }
    void recordChanged() override {}
    void stateChanged() override {}
    void dataSetChanged() override { changed(); }
    void fieldChanged(db::Field *) override {}
    void rowsFetched(int, int) override
    {
        if (!owner_->busy_)
            owner_->dirty_ = true;
    }

private:
    void changed()
    {
        // Notifications caused by the box's own rebinding or fetching are ignored.
        if (owner_->busy_)
            return;
        owner_->dirty_ = true;
        owner_->refresh();
    }
    DBLookupComboBox *owner_;
};

DBLookupComboBox::DBLookupComboBox(QWidget *parent)
    : QComboBox(parent), listLink_(std::make_unique<ListLink>(this))
{
    link_.onDataChange = [this] {
        bindList();
        refresh();
    };
    link_.onStateChange = [this] { refresh(); };
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::choose);
}

DBLookupComboBox::DBLookupComboBox(DataSource *source, const QString &fieldName, DataSource *listSource,
                                   const QString &keyField, const QString &listField, QWidget *parent,
                                   const QString &objectName)
    : DBLookupComboBox(parent)
{
    setObjectName(objectName);
    keyField_ = keyField;
    listField_ = listField;
    listSource_ = listSource;
    link_.setFieldName(fieldName);
    link_.setDataSource(source);
    bindList();
    refresh();
}

DBLookupComboBox::~DBLookupComboBox()
{
    // The list link and link_'s callbacks are removed before the members are destroyed, so
    // notifications during teardown do not reach refresh.
    listLink_.reset();
    link_.onDataChange = nullptr;
    link_.onStateChange = nullptr;
}

void DBLookupComboBox::setListSource(DataSource *source)
{
    listSource_ = source;
    bindList();
    dirty_ = true;
    refresh();
}

void DBLookupComboBox::setKeyField(const QString &name)
{
    keyField_ = name;
    dirty_ = true;
    refresh();
}

void DBLookupComboBox::setListField(const QString &name)
{
    listField_ = name;
    dirty_ = true;
    refresh();
}

DBLookupComboBox::ListSpec DBLookupComboBox::listSpec() const
{
    // An explicit list source wins; an inactive dataset gives a null dataset and thus an empty
    // list.
    if (listSource_)
        return {listSource_->isActive() ? listSource_->dataSet() : nullptr, keyField_, listField_};
    db::Field *f = field();
    // Without a list source, a lookup field supplies the dataset, its key fields and its result
    // field.
    if (f && f->fieldKind() == db::FieldKind::Lookup && f->lookupDataSet())
        return {f->lookupDataSet()->isActive() ? f->lookupDataSet() : nullptr, f->lookupKeyFields(),
                f->lookupResultField()};
    return {};
}

db::Field *DBLookupComboBox::targetField() const
{
    db::Field *f = field();
    // For a lookup field without a list source, the key is written into the field named by its key
    // fields in the same dataset, not into the lookup field.
    if (f && f->fieldKind() == db::FieldKind::Lookup && !listSource_ && f->dataSet())
        return f->dataSet()->findField(f->keyFields());
    return f;
}

void DBLookupComboBox::bindList()
{
    DataSource *source = listSource_;
    if (!source) {
        db::Field *f = field();
        if (f && f->fieldKind() == db::FieldKind::Lookup && f->lookupDataSet()) {
            // The internal source is created once and reused for later lookups.
            if (!ownListSource_)
                ownListSource_ = std::make_unique<DataSource>();
            ownListSource_->setDataSet(f->lookupDataSet());
            source = ownListSource_.get();
        }
    }
    // Rebinds only when the source actually changes; busy_ suppresses the immediate rebuild, and
    // dirty_ defers it to the next refresh.
    if (listLink_->dataSource() != source) {
        busy_ = true;
        listLink_->setDataSource(source);
        busy_ = false;
        dirty_ = true;
    }
}

void DBLookupComboBox::populate()
{
    // The items are rebuilt only after something marked them dirty.
    if (!dirty_)
        return;
    busy_ = true;
    clear();
    const ListSpec spec = listSpec();
    db::Field *key = spec.dataSet ? spec.dataSet->findField(spec.keyField) : nullptr;
    db::Field *text = spec.dataSet ? spec.dataSet->findField(spec.listField) : nullptr;
    if (key && text) {
        guarded([&] {
            // Every row is fetched first so the list is not limited to the rows already loaded.
            while (spec.dataSet->canFetchMore())
                spec.dataSet->fetchMore();
            const int rows = spec.dataSet->rowCount();
            for (int r = 0; r < rows; ++r)
                addItem(spec.dataSet->displayTextAt(r, text->index()),
                        spec.dataSet->rowValue(r, key->index()));
        });
        // When the key or list field is missing, the box stays dirty so a later refresh tries
        // again.
        dirty_ = false;
    }
    busy_ = false;
}

QVariant DBLookupComboBox::keyValue() const
{
    db::Field *f = targetField();
    if (!f)
        return {};
    try {
        return f->value();
    } catch (...) {
        return {};
    }
}

void DBLookupComboBox::refresh()
{
    if (busy_)
        return;
    populate();
    const QVariant key = keyValue();
    int index = -1;
    // The first item whose key matches wins; an invalid key selects nothing.
    for (int i = 0; i < count() && key.isValid(); ++i)
        if (sameKey(itemData(i), key)) {
            index = i;
            break;
        }
    busy_ = true;
    setCurrentIndex(index);
    busy_ = false;
}

void DBLookupComboBox::choose(int index)
{
    // Activations raised by the box's own setCurrentIndex calls are ignored.
    if (busy_ || index < 0)
        return;
    db::Field *f = targetField();
    if (!f)
        return;
    const QVariant key = itemData(index);
    busy_ = true;
    guarded([&] {
        // A refused edit leaves the field unchanged, and the refresh below reselects the field's
        // own key.
        if (link_.edit())
            f->setValue(key);
    });
    busy_ = false;
    refresh();
}

void DBLookupComboBox::showPopup()
{
    if (!link_.canStartEdit())
        return;
    // Forced because fetched rows only mark the list dirty without refilling it.
    dirty_ = true; // the list may have grown since
    refresh();
    QComboBox::showPopup();
}

void DBLookupComboBox::keyPressEvent(QKeyEvent *event)
{
    if (!link_.canStartEdit() && changesSelection(event)) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DBLookupComboBox::wheelEvent(QWheelEvent *event)
{
    if (!link_.canStartEdit()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace tdv::ui
