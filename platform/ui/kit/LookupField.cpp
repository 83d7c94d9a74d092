/*
 * Builds the row of code edit, "…" button and name label. Both constructors hand their edit to
 * build, which lays out the row and wires the button, F4 and end of editing to pick or showName.
 * setCode writes the bound field through its data source, or sets the plain edit's text, then
 * refreshes the name. showName keeps shownFor_ and nameShown_ so the lookup runs once per distinct
 * code, and codeChanged fires only when the code differs from the last one shown.
 */
#include "platform/ui/kit/LookupField.h"

#include "platform/ui/DBEdit.h"
#include "platform/ui/Guard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace tdv::ui::kit {

LookupField::LookupField(QWidget *parent, const QString &objectName) : QWidget(parent)
{
    setObjectName(objectName);
    build(new QLineEdit(this));
}

LookupField::LookupField(DataSource *source, const QString &fieldName, QWidget *parent,
                         const QString &objectName)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *edit = new DBEdit(source, fieldName, this, objectName + QStringLiteral("Code"));
    build(edit);
    // Another record, or the field written elsewhere: the name follows.
    connect(source, &DataSource::dataChanged, this, [this](db::Field *) { showName(); });
}

void LookupField::build(QLineEdit *edit)
{
    edit_ = edit;
    // A bound edit was already named "<name>Code" by the constructor, so only the unnamed plain
    // edit is named here.
    if (edit_->objectName().isEmpty())
        edit_->setObjectName(objectName() + QStringLiteral("Code"));
    button_ = new QToolButton(this);
    button_->setObjectName(objectName() + QStringLiteral("Pick"));
    button_->setText(QStringLiteral("…"));
    button_->setFocusPolicy(Qt::NoFocus);
    label_ = new QLabel(this);
    label_->setObjectName(objectName() + QStringLiteral("Name"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit_);
    row->addWidget(button_);
    row->addWidget(label_, 1);
    // Focus given to the whole widget, by tab order or setFocus, lands on the code edit.
    setFocusProxy(edit_);
    edit_->installEventFilter(this);
    connectAction(button_, &QToolButton::clicked, this, [this] { pick(); });
    connect(edit_, &QLineEdit::editingFinished, this, [this] { showName(); });
}

void LookupField::setNameLookup(NameLookup lookup)
{
    nameLookup_ = std::move(lookup);
    // Clearing nameShown_ makes showName call the new lookup even when the code has not changed.
    nameShown_ = false;
    showName();
}

QString LookupField::code() const
{
    return edit_->text().trimmed();
}

void LookupField::setCode(const QString &code)
{
    auto *bound = qobject_cast<DBEdit *>(edit_);
    // A bound edit with no source or field falls back to setting its text like an unbound one.
    if (bound && bound->dataSource() && bound->field()) {
        // The control shows the field again once it is written.
        bound->dataSource()->edit();
        bound->field()->setAsString(code);
    } else {
        edit_->setText(code);
    }
    showName();
}

QString LookupField::name() const
{
    return label_->text();
}

bool LookupField::pick()
{
    if (!picker_)
        return false;
    const std::optional<QString> chosen = picker_(code());
    if (!chosen)
        return false;
    setCode(*chosen);
    edit_->setFocus();
    return true;
}

void LookupField::showName()
{
    // Looked up once per code, not at every change of the record's other fields.
    const QString current = code();
    // Example: "C01" is shown and the record moves to another with "C01", so nothing happens. With
    // "C02" typed, the label is read again and codeChanged("C02") is emitted. After setNameLookup
    // with the same code, the label is read again but no signal is sent.
    if (nameShown_ && current == shownFor_)
        return;
    const bool changed = current != shownFor_;
    shownFor_ = current;
    nameShown_ = true;
    // An empty code or a missing lookup leaves the label blank.
    label_->setText(nameLookup_ && !current.isEmpty() ? nameLookup_(current) : QString());
    if (changed)
        Q_EMIT codeChanged(current);
}

bool LookupField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edit_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_F4) {
        guarded([this] { pick(); });
        // Returning true consumes F4, so the edit never sees the key.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tdv::ui::kit
