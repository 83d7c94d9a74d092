#pragma once
// A check box bound to a field: a logical field (NULL shows unchecked), or any
// other field holding one of two texts (valueChecked / valueUnchecked). A
// click puts the dataset in edit state and writes the field at once; a value
// the field refuses leaves the box as the field is.

#include "platform/ui/DataSource.h"

#include <QCheckBox>

namespace tdv::ui {

class DBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget *parent = nullptr);
    DBCheckBox(DataSource *source, const QString &fieldName, const QString &text, QWidget *parent = nullptr,
               const QString &objectName = {});

    DataSource *dataSource() const { return link_.dataSource(); }
    void setDataSource(DataSource *source) { link_.setDataSource(source); }
    QString dataField() const { return link_.fieldName(); }
    void setDataField(const QString &name) { link_.setFieldName(name); }
    db::Field *field() const { return link_.field(); }
    bool isReadOnly() const { return link_.controlReadOnly(); }
    void setReadOnly(bool readOnly) { link_.setControlReadOnly(readOnly); }

    // Texts of a non-logical field (compared without regard to case).
    QString valueChecked() const { return valueChecked_; }
    QString valueUnchecked() const { return valueUnchecked_; }
    void setValues(const QString &checked, const QString &unchecked);

protected:
    void nextCheckState() override;

private:
    void refresh();
    void write();

    FieldDataLink link_;
    QString valueChecked_ = QStringLiteral("True");
    QString valueUnchecked_ = QStringLiteral("False");
    bool busy_ = false;
};

} // namespace tdv::ui
