#pragma once
// Data-aware text controls: an edit, a memo and a label showing one field of
// a data source's current record.
//
// An edit shows the field's display text (displayFormat, displayValues) and,
// while it has the focus, its edit text. Typing puts the dataset in edit
// state; the text is written into the field when the control is left (focus
// out, Enter) or when the source asks its controls (DataSource::updateRecord).
// A text the field refuses leaves the field's value in place and the control
// shows it again: a rule that refused with its own box (silent abort) gets no
// further box, an engine error gets one error box. Escape drops what was typed
// and, when nothing was typed, goes to the window (which closes).

#include "platform/ui/DataSource.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace tdv::ui {

class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);
    DBEdit(DataSource *source, const QString &fieldName, QWidget *parent = nullptr,
           const QString &objectName = {});
    ~DBEdit() override;

    DataSource *dataSource() const { return link_.dataSource(); }
    void setDataSource(DataSource *source) { link_.setDataSource(source); }
    QString dataField() const { return link_.fieldName(); }
    void setDataField(const QString &name) { link_.setFieldName(name); }
    db::Field *field() const { return link_.field(); }

    // The control's own read-only setting; the control is also read-only
    // while its field or dataset cannot be changed.
    bool isReadOnly() const { return link_.controlReadOnly(); }
    void setReadOnly(bool readOnly) { link_.setControlReadOnly(readOnly); }

    // Text typed and not written yet.
    bool isModified() const { return modified_; }
    // Drops what was typed: shows the field's value again.
    void reset();
    // Writes what was typed now; false when the field refused it (reported).
    bool commit();

protected:
    // The texts shown for the field, and how a typed text is written.
    virtual QString fieldEditText(db::Field &field) const;
    virtual QString fieldDisplayText(db::Field &field) const;
    virtual void storeText(db::Field &field, const QString &text);

    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // Shows the field again (edit or display text as the focus requires).
    void refresh();

private:
    void init();
    void onTextEdited();
    void updateReadOnly();
    void writeField();
    void showText(const QString &text);

    FieldDataLink link_;
    bool modified_ = false;
    bool showingEditText_ = false;
    bool ownDirection_ = false; // left to right for a number or a date
    bool busy_ = false;         // writing, or starting an edit: ignore our own echoes
};

// A multi-line text field (memo); written when left.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    DBMemo(DataSource *source, const QString &fieldName, QWidget *parent = nullptr,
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
    void init();
    void refresh();
    void onTextChanged();
    void updateReadOnly();
    void writeField();

    FieldDataLink link_;
    bool modified_ = false;
    bool busy_ = false;
};

// A label showing a field's display text.
class DBText : public QLabel {
    Q_OBJECT
public:
    explicit DBText(QWidget *parent = nullptr);
    DBText(DataSource *source, const QString &fieldName, QWidget *parent = nullptr,
           const QString &objectName = {});

    DataSource *dataSource() const { return link_.dataSource(); }
    void setDataSource(DataSource *source) { link_.setDataSource(source); }
    QString dataField() const { return link_.fieldName(); }
    void setDataField(const QString &name) { link_.setFieldName(name); }
    db::Field *field() const { return link_.field(); }

private:
    void refresh();
    FieldDataLink link_;
};

} // namespace tdv::ui
