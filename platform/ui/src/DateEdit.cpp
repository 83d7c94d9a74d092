/*
 * A date editor that can be empty, and a variant bound to a dataset field. DateEdit uses its
 * minimum date as the empty value, shown blank through the special value text and reported as an
 * invalid QDate by date() and valueChanged. DBDateEdit follows a field through a FieldDataLink:
 * data and state callbacks reload the control, the first user change puts the dataset into edit
 * mode and marks the control modified, and the value is written on focus loss, Enter, or when the
 * source asks its links to update. busy_ keeps the control's own date changes from counting as
 * user input.
 */
#include "platform/ui/DateEdit.h"

#include "platform/ui/Guard.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace tdv::ui {

// ---------------------------------------------------------------------------
// DateEdit

DateEdit::DateEdit(QWidget *parent, const QString &objectName) : QDateEdit(parent)
{
    setObjectName(objectName);
    setLayoutDirection(Qt::LeftToRight); // dd/MM/yyyy in Arabic windows too
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    setMinimumDate(nullDate());
    // The minimum shows as this text: the empty state.
    setSpecialValueText(QStringLiteral(" "));
    QDateEdit::setDate(nullDate());
    connect(this, &QDateEdit::dateChanged, this,
            [this](const QDate &d) { Q_EMIT valueChanged(d == nullDate() ? QDate() : d); });
}

QDate DateEdit::nullDate()
{
    return QDate(100, 1, 1);
}

QDate DateEdit::date() const
{
    const QDate d = QDateEdit::date();
    return d == nullDate() ? QDate() : d;
}

void DateEdit::setDate(const QDate &date)
{
    // Invalid dates, and dates at or before the empty marker, become the empty state.
    QDateEdit::setDate(date.isValid() && date > nullDate() ? date : nullDate());
}

void DateEdit::clear()
{
    QDateEdit::setDate(nullDate());
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Delete or Backspace empties the value when it is already empty or wholly selected; otherwise
    // the key edits a section as usual.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && !isReadOnly() &&
        (isNull() || lineEdit()->selectedText() == lineEdit()->text())) {
        clear();
        event->accept();
        return;
    }
    if (isNull() && !isReadOnly() && key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Sections exist only around a date: start from today's.
        QDateEdit::setDate(QDate::currentDate());
        setCurrentSection(QDateTimeEdit::DaySection);
    }
    QDateEdit::keyPressEvent(event);
}

void DateEdit::mousePressEvent(QMouseEvent *event)
{
    const bool wasNull = isNull();
    QDateEdit::mousePressEvent(event);
    // The calendar opens on the month of the value: not year 100.
    if (wasNull && calendarWidget()) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
}

// ---------------------------------------------------------------------------
// DBDateEdit

DBDateEdit::DBDateEdit(QWidget *parent) : DateEdit(parent)
{
    link_.onDataChange = [this] { refresh(); };
    link_.onStateChange = [this] {
        // When an edit ends with unsaved typing, the value is reloaded from the field; otherwise
        // only the read-only state follows the link.
        if (modified_ && !link_.isEditing())
            refresh();
        else
            QDateEdit::setReadOnly(!link_.canStartEdit());
    };
    link_.onUpdateData = [this] { writeField(); };
    connect(this, &DateEdit::valueChanged, this, &DBDateEdit::onUserChange);
    refresh();
}

DBDateEdit::DBDateEdit(DataSource *source, const QString &fieldName, QWidget *parent,
                       const QString &objectName)
    : DBDateEdit(parent)
{
    setObjectName(objectName);
    link_.setFieldName(fieldName);
    link_.setDataSource(source);
}

void DBDateEdit::refresh()
{
    // Skipped while the control is loading or writing, so link callbacks raised by those steps do
    // not reload midway.
    if (busy_)
        return;
    modified_ = false;
    QDate d;
    if (db::Field *f = field()) {
        try {
            // A value that cannot be read as a date shows as empty.
            d = f->isNull() ? QDate() : f->asDate();
        } catch (...) {
        }
    }
    busy_ = true;
    setDate(d);
    QDateEdit::setReadOnly(!link_.canStartEdit());
    busy_ = false;
}

void DBDateEdit::reset()
{
    refresh();
}

void DBDateEdit::onUserChange()
{
    if (busy_)
        return;
    // The first user change starts editing through the link, which can reload this control, so the
    // typed date is put back; if editing cannot start, the field's value returns.
    if (!link_.isEditing()) {
        const QDate typed = date();
        busy_ = true;
        const bool editing = link_.edit();
        if (editing)
            setDate(typed);
        busy_ = false;
        if (!editing) {
            refresh();
            return;
        }
    }
    modified_ = true;
}

void DBDateEdit::writeField()
{
    // An untouched control never overwrites the field.
    if (!modified_)
        return;
    db::Field *f = field();
    if (!f || !link_.isEditing()) {
        refresh();
        return;
    }
    const QDate d = date();
    busy_ = true;
    try {
        // Empty clears the field; a timestamp keeps its time of day, midnight when it was null;
        // other types take the date alone.
        if (!d.isValid())
            f->clear();
        else if (f->type() == db::FieldType::Timestamp)
            f->setAsDateTime(QDateTime(d, f->isNull() ? QTime(0, 0) : f->asDateTime().time()));
        else
            f->setAsDate(d);
    } catch (...) {
        busy_ = false;
        refresh();
        // The control is reloaded before the failure is passed on, so commit() reports false with
        // the field's value shown.
        throw;
    }
    busy_ = false;
    refresh();
}

bool DBDateEdit::commit()
{
    return guarded([this] { writeField(); });
}

void DBDateEdit::focusOutEvent(QFocusEvent *event)
{
    DateEdit::focusOutEvent(event);
    // Moving focus to the calendar popup or another window does not commit.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        commit();
}

void DBDateEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape drops unsaved typing by reloading; with nothing modified it goes to the base
        // class.
        if (modified_) {
            reset();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A failed write stops Enter here so it goes no further.
        if (modified_ && !commit()) {
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    DateEdit::keyPressEvent(event);
}

} // namespace tdv::ui
