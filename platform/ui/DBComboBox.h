#pragma once
// Data-aware combos.
//
// DBComboBox: a list of texts; the field holds the chosen text. Choosing an
// item writes it at once; an editable combo writes what was typed when left.
//
// DBLookupComboBox: the field holds a key; the list shows a field of another
// dataset (listSource, keyField, listField) and choosing an item writes that
// row's key. Bound to a lookup field with no list source, it takes the list
// from the field's lookup definition and writes the field's key field.
// The list is read from the records of the list dataset without moving its
// cursor (lists of reference data: a few hundred rows).

#include "platform/ui/DataSource.h"

#include <QComboBox>

#include <memory>

namespace tdv::ui {

class DBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget *parent = nullptr);
    DBComboBox(DataSource *source, const QString &fieldName, const QStringList &items,
               QWidget *parent = nullptr, const QString &objectName = {});

    DataSource *dataSource() const { return link_.dataSource(); }
    void setDataSource(DataSource *source) { link_.setDataSource(source); }
    QString dataField() const { return link_.fieldName(); }
    void setDataField(const QString &name) { link_.setFieldName(name); }
    db::Field *field() const { return link_.field(); }
    bool isReadOnly() const { return link_.controlReadOnly(); }
    void setReadOnly(bool readOnly) { link_.setControlReadOnly(readOnly); }

    void setItems(const QStringList &items);
    // Editable: the text may be typed (then written when the combo is left).
    void setEditable(bool editable);

    bool commit();

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();
    void write(const QString &text);
    void onTextEdited();

    FieldDataLink link_;
    bool busy_ = false;
    bool modified_ = false;
};

class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);
    DBLookupComboBox(DataSource *source, const QString &fieldName, DataSource *listSource,
                     const QString &keyField, const QString &listField, QWidget *parent = nullptr,
                     const QString &objectName = {});
    ~DBLookupComboBox() override;

    DataSource *dataSource() const { return link_.dataSource(); }
    void setDataSource(DataSource *source) { link_.setDataSource(source); }
    QString dataField() const { return link_.fieldName(); }
    void setDataField(const QString &name) { link_.setFieldName(name); }
    db::Field *field() const { return link_.field(); }
    bool isReadOnly() const { return link_.controlReadOnly(); }
    void setReadOnly(bool readOnly) { link_.setControlReadOnly(readOnly); }

    DataSource *listSource() const { return listSource_; }
    void setListSource(DataSource *source);
    QString keyField() const { return keyField_; }
    void setKeyField(const QString &name);
    QString listField() const { return listField_; }
    void setListField(const QString &name);

    // The key of the current record (the written field's value).
    QVariant keyValue() const;

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    class ListLink;
    struct ListSpec {
        db::DataSet *dataSet = nullptr;
        QString keyField;
        QString listField;
    };
    ListSpec listSpec() const;
    db::Field *targetField() const;
    void bindList();
    void populate();
    void refresh();
    void choose(int index);

    FieldDataLink link_;
    std::unique_ptr<ListLink> listLink_;
    DataSource *listSource_ = nullptr;
    std::unique_ptr<DataSource> ownListSource_; // for a lookup field's own list
    QString keyField_;
    QString listField_;
    bool dirty_ = true;
    bool busy_ = false;
};

} // namespace tdv::ui
