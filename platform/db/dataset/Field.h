#pragma once
// A field of a dataset: one column of the current record, with its type, its
// display settings and its events.
//
// Field objects belong to their dataset and live as long as it does: a field
// found once (fieldByName) stays valid across close and reopen, and the
// settings made on it (label, formats, visibility, events...) are kept. Data
// fields appear at the first open; calculated and lookup fields are added by
// code before the dataset opens.

#include "platform/db/Currency.h"
#include "platform/db/FieldType.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <functional>

namespace tdv::db {

class DataSet;

enum class FieldKind { Data, Calculated, Lookup };

class Field {
public:
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    QString name() const { return name_; }
    FieldType type() const { return type_; }
    // Width of alpha fields (characters), of blob records; 0 otherwise.
    int size() const { return size_; }
    FieldKind fieldKind() const { return kind_; }
    bool isCalculated() const { return kind_ != FieldKind::Data; }
    // 1-based column number of a data field in its table or query; 0 for
    // calculated and lookup fields.
    int fieldNo() const { return kind_ == FieldKind::Data ? dataIndex_ + 1 : 0; }
    // Position in dataSet()->fields(), -1 while not part of them.
    int index() const { return index_; }
    DataSet *dataSet() const { return dataSet_; }

    // ---- value of the current record --------------------------------------
    // As the field keeps it: QString (alpha, memo), int (short, long,
    // autoinc), double (number, currency), bool, QDate, QTime, QDateTime,
    // QByteArray (blob, graphic); an invalid QVariant when NULL.
    QVariant value() const;
    // Converts to the field's type (texts are read as setText reads them),
    // cuts alpha texts to size() characters (a blank text is NULL), checks the
    // range of short and long values; throws EngineError(InvalidValue) naming
    // the field when the value does not convert. The dataset must be in edit
    // or insert state (calculated fields: while it computes them).
    void setValue(const QVariant &value);
    bool isNull() const;
    void clear() { setValue(QVariant()); }
    // The value before the current edit (in browse state, the value as read
    // from the table, before cached changes).
    QVariant oldValue() const;

    QString asString() const;
    void setAsString(const QString &text);
    int asInteger() const;
    void setAsInteger(int v) { setValue(v); }
    qint64 asLargeInt() const;
    void setAsLargeInt(qint64 v) { setValue(v); }
    double asFloat() const;
    void setAsFloat(double v) { setValue(v); }
    Currency asCurrency() const;
    void setAsCurrency(Currency v) { setValue(v.toDouble()); }
    bool asBoolean() const;
    void setAsBoolean(bool v) { setValue(v); }
    QDate asDate() const;
    void setAsDate(const QDate &v) { setValue(v.isValid() ? QVariant(v) : QVariant()); }
    QTime asTime() const;
    void setAsTime(const QTime &v) { setValue(v.isValid() ? QVariant(v) : QVariant()); }
    QDateTime asDateTime() const;
    void setAsDateTime(const QDateTime &v) { setValue(v.isValid() ? QVariant(v) : QVariant()); }
    QByteArray asBytes() const;
    void setAsBytes(const QByteArray &v) { setValue(v.isNull() ? QVariant() : QVariant(v)); }

    // ---- display ------------------------------------------------------------
    QString displayLabel() const { return displayLabel_.isEmpty() ? name_ : displayLabel_; }
    void setDisplayLabel(const QString &label) { displayLabel_ = label; }
    // Width in characters; defaults by type (alpha: its size).
    int displayWidth() const;
    void setDisplayWidth(int width) { displayWidth_ = width; }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    // Number patterns (see formatNumber) for numeric fields; date and time
    // patterns ("dd/mm/yyyy", "hh:nn", Qt's "dd/MM/yyyy HH:mm" too) for
    // date, time and timestamp fields.
    QString displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString &format) { displayFormat_ = format; }
    QString editFormat() const { return editFormat_; }
    void setEditFormat(const QString &format) { editFormat_ = format; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // Defaults to right for numbers, left otherwise.
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment a)
    {
        alignment_ = a;
        alignmentSet_ = true;
    }
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    // Checked when the record is posted.
    bool isRequired() const { return required_; }
    void setRequired(bool required) { required_ = required; }
    // Value given to new records, as text ("0", "'EUR'", "True").
    QString defaultExpression() const { return defaultExpression_; }
    void setDefaultExpression(const QString &expr) { defaultExpression_ = expr; }
    // Texts of logical values: "Oui;Non" (true;false). Default "True;False".
    QString displayValues() const { return displayValues_; }
    void setDisplayValues(const QString &values) { displayValues_ = values; }

    // Text for grids and labels: onGetText when set, else the value formatted
    // with displayFormat / displayValues. Empty for NULL.
    QString displayText() const;
    // Text for editing: onGetText when set, else formatted with editFormat.
    QString text() const;
    // onSetText when set, else reads the text for the field's type (an empty
    // text clears the field).
    void setText(const QString &text);

    // ---- events ---------------------------------------------------------------
    // Runs on assignment before the value is stored; value() already returns
    // the new value. Throwing refuses it and keeps the old value.
    std::function<void(Field &)> onValidate;
    // Runs after the value is stored.
    std::function<void(Field &)> onChange;
    std::function<void(Field &, QString &text, bool displayText)> onGetText;
    std::function<void(Field &, const QString &text)> onSetText;

    // ---- lookup fields ----------------------------------------------------
    DataSet *lookupDataSet() const { return lookupDataSet_; }
    QString keyFields() const { return keyFields_; }
    QString lookupKeyFields() const { return lookupKeyFields_; }
    QString lookupResultField() const { return lookupResultField_; }
    void setLookupDataSet(DataSet *ds) { lookupDataSet_ = ds; }
    void setKeyFields(const QString &fields) { keyFields_ = fields; }
    void setLookupKeyFields(const QString &fields) { lookupKeyFields_ = fields; }
    void setLookupResultField(const QString &field) { lookupResultField_ = field; }

private:
    friend class DataSet;
    Field(DataSet *ds, const QString &name, FieldType type, int size, FieldKind kind);

    QString formatValue(const QVariant &v, const QString &format, bool forDisplay) const;
    QVariant convertForStore(const QVariant &v) const;
    QString trueText() const;
    QString falseText() const;

    DataSet *dataSet_;
    QString name_;
    FieldType type_;
    int size_;
    FieldKind kind_;
    int index_ = -1;
    int dataIndex_ = -1; // column of the record (data fields)
    int calcIndex_ = -1; // slot of the computed values (calculated and lookup fields)

    QString displayLabel_;
    int displayWidth_ = -1;
    bool visible_ = true;
    QString displayFormat_;
    QString editFormat_;
    int tag_ = 0;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool alignmentSet_ = false;
    bool readOnly_ = false;
    bool required_ = false;
    QString defaultExpression_;
    QString displayValues_;

    DataSet *lookupDataSet_ = nullptr;
    QString keyFields_;
    QString lookupKeyFields_;
    QString lookupResultField_;

    // While onValidate runs, the value being assigned.
    bool validating_ = false;
    QVariant pending_;
};

} // namespace tdv::db
