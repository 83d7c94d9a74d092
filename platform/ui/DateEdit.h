#pragma once
// Date edits with a "no date" state.
//
// DateEdit shows dd/MM/yyyy with a calendar popup, or nothing at all when it
// holds no date. Delete or Backspace over the whole text empties it; typing a
// digit into an empty edit starts from today's date. date() is invalid when
// empty.
//
// DBDateEdit binds it to a date (or timestamp) field: NULL shows empty and
// stays NULL; the date typed is written when the edit is left.

#include "platform/ui/DataSource.h"

#include <QDateEdit>

namespace tdv::ui {

class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr, const QString &objectName = {});

    bool isNull() const { return QDateEdit::date() == nullDate(); }
    // Invalid when empty.
    QDate date() const;
    // An invalid date empties the edit.
    void setDate(const QDate &date);
    void clear() override;

    // The value standing for "no date" inside the widget (before every date
    // the system stores, day 0 included).
    static QDate nullDate();

Q_SIGNALS:
    // Any change, by the user or by code; invalid when emptied.
    void valueChanged(const QDate &date);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

class DBDateEdit : public DateEdit {
    Q_OBJECT
public:
    explicit DBDateEdit(QWidget *parent = nullptr);
    DBDateEdit(DataSource *source, const QString &fieldName, QWidget *parent = nullptr,
               const QString &objectName = {});

    DataSource *dataSource() const { return link_.dataSource(); }
    void setDataSource(DataSource *source) { link_.setDataSource(source); }
    QString dataField() const { return link_.fieldName(); }
    void setDataField(const QString &name) { link_.setFieldName(name); }
    db::Field *field() const { return link_.field(); }
    bool isReadOnly() const { return link_.controlReadOnly(); }
    void setReadOnly(bool readOnly) { link_.setControlReadOnly(readOnly); }

    bool isModified() const { return modified_; }
    void reset();
    bool commit();

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void onUserChange();
    void writeField();

    FieldDataLink link_;
    bool modified_ = false;
    bool busy_ = false;
};

} // namespace tdv::ui
