/*
 * Ties a check box to a field through link_. Data and state changes call refresh, which reads the
 * field; a click calls write, which starts editing and stores a boolean or the configured text.
 * busy_ stops refresh from running while write is storing.
 */
#include "platform/ui/DBCheckBox.h"

#include "platform/ui/Guard.h"

namespace tdv::ui {

DBCheckBox::DBCheckBox(QWidget *parent) : QCheckBox(parent)
{
    link_.onDataChange = [this] { refresh(); };
    link_.onStateChange = [this] { refresh(); };
    connect(this, &QCheckBox::clicked, this, &DBCheckBox::write);
    refresh();
}

DBCheckBox::DBCheckBox(DataSource *source, const QString &fieldName, const QString &text, QWidget *parent,
                       const QString &objectName)
    : DBCheckBox(parent)
{
    setObjectName(objectName);
    setText(text);
    link_.setFieldName(fieldName);
    link_.setDataSource(source);
}

void DBCheckBox::setValues(const QString &checked, const QString &unchecked)
{
    valueChecked_ = checked;
    valueUnchecked_ = unchecked;
    refresh();
}

void DBCheckBox::refresh()
{
    if (busy_)
        return;
    bool on = false;
    if (db::Field *f = field()) {
        try {
            if (f->isNull())
                on = false;
            else if (f->type() == db::FieldType::Logical)
                on = f->asBoolean();
            else
                on = f->asString().compare(valueChecked_, Qt::CaseInsensitive) == 0;
        } catch (...) {
            // A field that throws while being read shows unticked rather than failing the refresh.
            on = false;
        }
    }
    setChecked(on);
}

void DBCheckBox::nextCheckState()
{
    // A click that cannot change the field does not tick the box.
    if (link_.canStartEdit())
        QCheckBox::nextCheckState();
}

void DBCheckBox::write()
{
    db::Field *f = field();
    if (!f || !link_.canStartEdit())
        return;
    const bool on = isChecked();
    busy_ = true;
    // When edit() fails, the && skips the write entirely.
    const bool ok = link_.edit() && guarded([&] {
                        if (f->type() == db::FieldType::Logical)
                            f->setAsBoolean(on);
                        else
                            f->setText(on ? valueChecked_ : valueUnchecked_);
                    });
    busy_ = false;
    Q_UNUSED(ok);
    // Reading the field back undoes the tick when edit() or the write failed.
    refresh(); // shows the field as it is now, refused or not
}

} // namespace tdv::ui
