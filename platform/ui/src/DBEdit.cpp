/*
 * Binds a line edit, a plain-text edit and a label to one field of a data source through a field
 * link. For the two editable widgets the link's callbacks drive everything: a data change
 * refreshes, a state change refreshes or only recomputes read-only, and an update request writes
 * the typed text into the field. The first keystroke on a browsing record asks the link to start
 * an edit, and the typed text is kept when the record reloads. busy_ marks stretches where the
 * widget changes the field or its own text, so the resulting echoes are ignored. modified_ marks
 * text that is not yet in the field.
 */
#include "platform/ui/DBEdit.h"

#include "platform/ui/Guard.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace tdv::ui {

namespace {
// Texts of a field for showing: a failing onGetText must not break painting.
template <typename F> QString safeText(F f)
{
    try {
        return f();
    } catch (...) {
        return {};
    }
}

bool leavesForGood(Qt::FocusReason reason)
{
    // A popup menu or another window (a box) takes the focus for a moment:
    // the user has not left the control.
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}
} // namespace

// ---------------------------------------------------------------------------
// DBEdit

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent)
{
    init();
}

// init runs before the link gets its field and source, so the callbacks already exist once the
// link is bound.
DBEdit::DBEdit(DataSource *source, const QString &fieldName, QWidget *parent, const QString &objectName)
    : QLineEdit(parent)
{
    setObjectName(objectName);
    init();
    link_.setFieldName(fieldName);
    link_.setDataSource(source);
}

// The callbacks capture this. Clearing them stops the link, which is destroyed after this body,
// from calling into a half-destroyed widget.
DBEdit::~DBEdit()
{
    link_.onDataChange = nullptr;
    link_.onStateChange = nullptr;
    link_.onUpdateData = nullptr;
}

void DBEdit::init()
{
    link_.onDataChange = [this] { refresh(); };
    link_.onStateChange = [this] {
        // The record went back to browsing without our text (posted or
        // cancelled elsewhere): show the field again.
        if (modified_ && !link_.isEditing())
            refresh();
        else
            updateReadOnly();
    };
    link_.onUpdateData = [this] { writeField(); };
    // textEdited fires only for user edits, not for setText, so refresh never marks the control as
    // modified.
    connect(this, &QLineEdit::textEdited, this, &DBEdit::onTextEdited);
    refresh();
}

QString DBEdit::fieldEditText(db::Field &field) const
{
    return field.text();
}

QString DBEdit::fieldDisplayText(db::Field &field) const
{
    return field.displayText();
}

void DBEdit::storeText(db::Field &field, const QString &text)
{
    field.setText(text);
}

void DBEdit::showText(const QString &text)
{
    if (text != QLineEdit::text())
        QLineEdit::setText(text); // setText does not emit textEdited
}

void DBEdit::refresh()
{
    // While busy_ is set, the widget itself is writing the field or starting an edit, and the
    // refresh this triggers must not overwrite the typed text.
    if (busy_)
        return;
    modified_ = false;
    db::Field *f = field();
    showingEditText_ = hasFocus();
    QString t;
    if (f)
        t = showingEditText_ ? safeText([&] { return fieldEditText(*f); })
                             : safeText([&] { return fieldDisplayText(*f); });
    showText(t);
    if (f && readsLeftToRight(f->type())) {
        setLayoutDirection(Qt::LeftToRight);
        ownDirection_ = true;
    } else if (ownDirection_) {
        unsetLayoutDirection(); // the window's again
        ownDirection_ = false;
    }
    Qt::Alignment a = f ? (f->alignment() & Qt::AlignHorizontal_Mask) : Qt::Alignment(Qt::AlignLeft);
    setAlignment(a | Qt::AlignVCenter);
    // An alpha field holds at most its size in characters.
    setMaxLength(f && f->type() == db::FieldType::Alpha && f->size() > 0 ? f->size() : 32767);
    updateReadOnly();
}

void DBEdit::updateReadOnly()
{
    QLineEdit::setReadOnly(!link_.canStartEdit());
}

void DBEdit::reset()
{
    refresh();
}

void DBEdit::onTextEdited()
{
    if (busy_)
        return;
    if (!link_.isEditing()) {
        // Text and cursor are saved because starting the edit may reload the field into the
        // control.
        const QString typed = QLineEdit::text();
        const int pos = cursorPosition();
        // busy_ makes the data-change refresh fired by edit() return at once.
        busy_ = true;
        const bool editing = link_.edit();
        busy_ = false;
        // The edit was refused, so showing the field again undoes the keystroke.
        if (!editing) {
            refresh();
            return;
        }
        // Starting the edit reloaded the record: keep what was typed.
        showText(typed);
        setCursorPosition(pos);
        updateReadOnly();
    }
    // This is set only after a successful start. The state change fired by edit() therefore saw
    // modified_ as false and only recomputed read-only.
    modified_ = true;
}

void DBEdit::writeField()
{
    // If nothing was typed there is nothing to write, so the link can call this at any time.
    if (!modified_)
        return;
    db::Field *f = field();
    // Without a field or an edit in progress, the typed text is dropped.
    if (!f || !link_.isEditing()) {
        refresh();
        return;
    }
    busy_ = true;
    try {
        storeText(*f, QLineEdit::text());
    } catch (...) {
        // The field keeps its value: show it again.
        busy_ = false;
        // busy_ must be cleared first or refresh would return at once. The error then passes on to
        // the caller.
        refresh();
        throw;
    }
    busy_ = false;
    // Clears modified_ and shows the value as the field now formats it.
    refresh();
}

bool DBEdit::commit()
{
    // Runs writeField under guarded and returns its result. Enter and focus loss rely on that
    // result.
    return guarded([this] { writeField(); });
}

void DBEdit::focusInEvent(QFocusEvent *event)
{
    if (!modified_)
        refresh(); // the edit text while focused
    QLineEdit::focusInEvent(event);
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (!leavesForGood(event->reason()))
        return;
    // If the commit fails, modified_ stays set and the typed text stays in view.
    commit();
    if (!modified_)
        refresh(); // back to the display text
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape with changes restores the field and selects all of it. Without changes, Escape
        // passes to the line edit and then the window.
        if (modified_) {
            reset();
            selectAll();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A failed commit consumes Enter so the window does not act on it. If there were no
        // changes, or the commit succeeded, Enter passes on as usual.
        if (modified_ && !commit()) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// DBMemo

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    init();
}

DBMemo::DBMemo(DataSource *source, const QString &fieldName, QWidget *parent, const QString &objectName)
    : QPlainTextEdit(parent)
{
    setObjectName(objectName);
    init();
    link_.setFieldName(fieldName);
    link_.setDataSource(source);
}

void DBMemo::init()
{
    setTabChangesFocus(true);
    link_.onDataChange = [this] { refresh(); };
    link_.onStateChange = [this] {
        if (modified_ && !link_.isEditing())
            refresh();
        else
            updateReadOnly();
    };
    link_.onUpdateData = [this] { writeField(); };
    // Unlike textEdited, textChanged also fires for setPlainText, so every change made here is
    // wrapped in busy_.
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::onTextChanged);
    refresh();
}

void DBMemo::refresh()
{
    if (busy_)
        return;
    modified_ = false;
    db::Field *f = field();
    const QString t = f ? safeText([&] { return f->text(); }) : QString();
    // The text is set only when it differs, because setPlainText also clears the undo history.
    if (t != toPlainText()) {
        busy_ = true;
        setPlainText(t);
        busy_ = false;
    }
    updateReadOnly();
}

void DBMemo::updateReadOnly()
{
    QPlainTextEdit::setReadOnly(!link_.canStartEdit());
}

void DBMemo::reset()
{
    refresh();
}

void DBMemo::onTextChanged()
{
    if (busy_)
        return;
    if (!link_.isEditing()) {
        const QString typed = toPlainText();
        const int pos = textCursor().position();
        // busy_ stays set through the restore below, so setPlainText(typed) does not re-enter this
        // handler.
        busy_ = true;
        const bool editing = link_.edit();
        if (!editing) {
            busy_ = false;
            refresh();
            return;
        }
        if (toPlainText() != typed) {
            setPlainText(typed);
            QTextCursor c = textCursor();
            c.setPosition(qMin(pos, int(typed.size())));
            setTextCursor(c);
        }
        busy_ = false;
        updateReadOnly();
    }
    modified_ = true;
}

void DBMemo::writeField()
{
    if (!modified_)
        return;
    db::Field *f = field();
    if (!f || !link_.isEditing()) {
        refresh();
        return;
    }
    busy_ = true;
    try {
        f->setText(toPlainText());
    } catch (...) {
        busy_ = false;
        refresh();
        throw;
    }
    busy_ = false;
    refresh();
}

bool DBMemo::commit()
{
    return guarded([this] { writeField(); });
}

// There is no refresh on leaving, because a memo shows the same text whether focused or not.
void DBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (leavesForGood(event->reason()))
        commit();
}

void DBMemo::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (modified_) {
            reset();
            event->accept();
        } else {
            event->ignore(); // to the window
        }
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// DBText

DBText::DBText(QWidget *parent) : QLabel(parent)
{
    // A label follows data changes only. It never edits, so it needs no state or update callbacks.
    link_.onDataChange = [this] { refresh(); };
}

DBText::DBText(DataSource *source, const QString &fieldName, QWidget *parent, const QString &objectName)
    : DBText(parent)
{
    setObjectName(objectName);
    link_.setFieldName(fieldName);
    link_.setDataSource(source);
}

void DBText::refresh()
{
    db::Field *f = field();
    // Without a field the text is emptied, but the last alignment stays.
    setText(f ? safeText([&] { return f->displayText(); }) : QString());
    if (f)
        setAlignment((f->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

} // namespace tdv::ui
