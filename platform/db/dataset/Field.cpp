/*
 * Reads and writes one column of the dataset's current record. Reads ask the dataset for the raw
 * cell or value and convert it per accessor. Writes go through convertForStore, the onValidate
 * hook, storeFieldValue, then onChange and the dataset's change notification. While onValidate
 * runs, validating_ and pending_ make every reader return the value being assigned instead of the
 * stored one. Text output goes through formatValue, using the display or edit format, the default
 * date and time patterns and the true and false texts of displayValues.
 */
#include "platform/db/dataset/Field.h"

#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/NumberFormat.h"
#include "platform/db/dataset/Values.h"

#include <cmath>

namespace tdv::db {

namespace {

// An invalid QVariant and a valid but null one both count as NULL.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Patterns used by asString always, and by formatValue when no format is given.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
const QString kTimeFormat = QStringLiteral("HH:mm:ss");
const QString kTimestampFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");

} // namespace

Field::Field(DataSet *ds, const QString &name, FieldType type, int size, FieldKind kind)
    : dataSet_(ds), name_(name), type_(type), size_(size), kind_(kind)
{
}

// ---- value --------------------------------------------------------------------

QVariant Field::value() const
{
    // Inside onValidate, readers see the value under validation, not the one still stored.
    if (validating_)
        return pending_;
    return dataSet_->fieldValue(this);
}

bool Field::isNull() const
{
    // When the dataset exposes the raw cell, its tag answers directly without building a QVariant.
    // This is skipped while validating because the cell still holds the old value.
    if (!validating_) {
        Cell c;
        if (dataSet_->fieldCell(this, &c))
            return c.tag == Cell::Null;
    }
    return isNullValue(value());
}

QVariant Field::oldValue() const
{
    return dataSet_->fieldOldValue(this);
}

QVariant Field::convertForStore(const QVariant &v) const
{
    QVariant c = convertToFieldType(v, type_, name_);
    // Only Alpha fields with a positive size are cut: with size 5, "Bordeaux" is stored as
    // "Borde". Size 0 keeps the whole text.
    if (type_ == FieldType::Alpha && size_ > 0 && c.typeId() == QMetaType::QString) {
        const QString s = c.toString();
        if (s.size() > size_)
            c = s.left(size_);
    }
    return c;
}

void Field::setValue(const QVariant &v)
{
    // Checked before conversion, so a field that may not be written throws before any hook runs.
    dataSet_->checkFieldWritable(this);
    const QVariant c = convertForStore(v);
    // While the dataset computes its calculated fields, onValidate, onChange and the change
    // notification are all skipped, and only the store happens.
    const bool computing = dataSet_->state() == DataSetState::CalcFields;
    if (onValidate && !computing) {
        validating_ = true;
        pending_ = c;
        try {
            onValidate(*this);
        } catch (...) {
            validating_ = false;
            pending_ = QVariant();
            throw;
        }
        validating_ = false;
        pending_ = QVariant();
    }
    dataSet_->storeFieldValue(this, c);
    if (computing)
        return;
    if (onChange)
        onChange(*this);
    dataSet_->fieldChangedInternally(this);
}

// ---- typed access ---------------------------------------------------------------

QString Field::trueText() const
{
    // displayValues holds "true;false" and is split on ';'. When empty, the defaults apply. With
    // "Oui" and no ';', falseText returns an empty section.
    if (displayValues_.isEmpty())
        return QStringLiteral("True");
    return displayValues_.section(QLatin1Char(';'), 0, 0);
}

QString Field::falseText() const
{
    if (displayValues_.isEmpty())
        return QStringLiteral("False");
    return displayValues_.section(QLatin1Char(';'), 1, 1);
}

QString Field::asString() const
{
    if (!validating_) {
        Cell c;
        // Text cells of Alpha and Memo fields are decoded straight from the cell's UTF-8 bytes,
        // without going through a QVariant.
        if (dataSet_->fieldCell(this, &c)) {
            if (c.tag == Cell::Null)
                return QString();
            if (c.tag == Cell::Text && (type_ == FieldType::Alpha || type_ == FieldType::Memo))
                return QString::fromUtf8(c.p, c.len);
        }
    }
    const QVariant v = value();
    if (isNullValue(v))
        return QString();
    switch (type_) {
    case FieldType::Logical:
        return v.toBool() ? trueText() : falseText();
    case FieldType::Date:
        return formatDateTimePattern(kDateFormat, v.toDate(), QTime());
    case FieldType::Time:
        return formatDateTimePattern(kTimeFormat, QDate(), v.toTime());
    case FieldType::Timestamp:
        return formatDateTimePattern(kTimestampFormat, v.toDateTime().date(), v.toDateTime().time());
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::BCD:
        return generalNumberText(v.toDouble());
    case FieldType::Blob:
    case FieldType::Graphic:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

void Field::setAsString(const QString &text)
{
    // Logical text is matched case-insensitively as a prefix of trueText, then of falseText: with
    // "Oui;Non", "o" gives true and "n" gives false. A text that is a prefix of both becomes true
    // because true is tested first.
    if (type_ == FieldType::Logical && !text.trimmed().isEmpty()) {
        // The texts of displayValues, or any start of them ("O" for "Oui").
        const QString t = text.trimmed();
        const QString yes = trueText(), no = falseText();
        if (!yes.isEmpty() && yes.startsWith(t, Qt::CaseInsensitive)) {
            setValue(true);
            return;
        }
        if (!no.isEmpty() && no.startsWith(t, Qt::CaseInsensitive)) {
            setValue(false);
            return;
        }
    }
    // Other types, blank logical text and unmatched logical text go to setValue, which converts
    // them with convertToFieldType.
    setValue(text);
}

qint64 Field::asLargeInt() const
{
    if (!validating_) {
        Cell c;
        if (dataSet_->fieldCell(this, &c)) {
            if (c.tag == Cell::Null)
                return 0;
            if (c.tag == Cell::Int)
                return c.i;
            // Real cells are rounded half away from zero by llround: 2.5 gives 3 and -2.5 gives
            // -3.
            if (c.tag == Cell::Real)
                return std::llround(c.d);
        }
    }
    const QVariant v = value();
    if (isNullValue(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
        return std::llround(v.toDouble());
    case QMetaType::QDate:
        // Dates become their toDayNumber value. Date-times floor that number, so the time of day
        // is dropped.
        return qint64(toDayNumber(v.toDate()));
    case QMetaType::QDateTime:
        return qint64(std::floor(toDayNumber(v.toDateTime())));
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        // Text is trimmed before parsing, so " 42 " reads as 42. Text such as "4.2" or "abc"
        // throws InvalidValue naming the field.
        const QString s = v.toString().trimmed();
        const qint64 n = s.toLongLong(&ok);
        if (!ok)
            throw EngineError(
                ErrorCode::InvalidValue,
                QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(s, name_), name_);
        return n;
    }
    default:
        return v.toLongLong();
    }
}

int Field::asInteger() const
{
    return int(asLargeInt());
}

double Field::asFloat() const
{
    if (!validating_) {
        Cell c;
        if (dataSet_->fieldCell(this, &c)) {
            if (c.tag == Cell::Null)
                return 0;
            if (c.tag == Cell::Real)
                return c.d;
            // Int cells of date, time and timestamp fields fall through to the QVariant path, so
            // dates give day numbers and times give fractions of a day.
            if (c.tag == Cell::Int && type_ != FieldType::Date && type_ != FieldType::Time &&
                type_ != FieldType::Timestamp)
                return double(c.i);
        }
    }
    const QVariant v = value();
    if (isNullValue(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::QDate:
        return toDayNumber(v.toDate());
    case QMetaType::QDateTime:
        return toDayNumber(v.toDateTime());
    case QMetaType::QTime:
        // A time becomes a fraction of a day: 06:00 is 21600000 / 86400000 = 0.25.
        return double(v.toTime().msecsSinceStartOfDay()) / 86400000.0;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const double d = parseUserNumber(v.toString(), &ok);
        if (!ok)
            throw EngineError(ErrorCode::InvalidValue,
                              QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                                  .arg(v.toString(), name_),
                              name_);
        return d;
    }
    default:
        return v.toDouble();
    }
}

Currency Field::asCurrency() const
{
    // Goes through asFloat, so it takes the same conversions, and NULL gives 0.
    return Currency::fromDouble(asFloat());
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    if (isNullValue(v))
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        // An exact, case-insensitive match with trueText wins first. Any other text is left to the
        // generic logical conversion. Values that are neither bool nor string are true when
        // nonzero.
        if (t.compare(trueText(), Qt::CaseInsensitive) == 0)
            return true;
        return convertToFieldType(t, FieldType::Logical, name_).toBool();
    }
    default:
        return v.toDouble() != 0;
    }
}

QDate Field::asDate() const
{
    const QVariant v = value();
    if (isNullValue(v))
        return QDate();
    // A value already of the target type is returned as is. Others go through convertToFieldType,
    // which throws when they do not convert.
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    return convertToFieldType(v, FieldType::Date, name_).toDate();
}

QTime Field::asTime() const
{
    const QVariant v = value();
    if (isNullValue(v))
        return QTime();
    if (v.typeId() == QMetaType::QTime)
        return v.toTime();
    return convertToFieldType(v, FieldType::Time, name_).toTime();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (isNullValue(v))
        return QDateTime();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return convertToFieldType(v, FieldType::Timestamp, name_).toDateTime();
}

QByteArray Field::asBytes() const
{
    const QVariant v = value();
    if (isNullValue(v))
        return QByteArray();
    // Strings are returned as their UTF-8 bytes.
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

// ---- display ----------------------------------------------------------------------

int Field::displayWidth() const
{
    // A width set to 0 or more wins over the type default. The initial -1 means unset.
    if (displayWidth_ >= 0)
        return displayWidth_;
    switch (type_) {
    case FieldType::Alpha:
        // An Alpha field of size 0 falls back to 20 characters.
        return size_ > 0 ? size_ : 20;
    case FieldType::Short:
        return 6;
    case FieldType::Long:
    case FieldType::AutoInc:
        return 11;
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::BCD:
        return 15;
    case FieldType::Logical:
        return 5;
    case FieldType::Date:
        return 10;
    case FieldType::Time:
        return 8;
    case FieldType::Timestamp:
        return 19;
    default:
        return 10;
    }
}

Qt::Alignment Field::alignment() const
{
    // alignmentSet_ tells an explicit AlignLeft apart from the default.
    if (alignmentSet_)
        return alignment_;
    return isNumericType(type_) ? Qt::AlignRight : Qt::AlignLeft;
}

QString Field::formatValue(const QVariant &v, const QString &format, bool forDisplay) const
{
    if (isNullValue(v))
        return QString();
    switch (type_) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        if (!format.isEmpty())
            return formatNumber(v.toDouble(), format);
        return QString::number(v.toLongLong());
    case FieldType::Number:
    case FieldType::Currency:
    case FieldType::BCD:
        if (!format.isEmpty())
            return formatNumber(v.toDouble(), format);
        // Currency without a format shows two decimals only for display. Edit text uses
        // generalNumberText.
        if (type_ == FieldType::Currency && forDisplay)
            return formatNumber(v.toDouble(), QStringLiteral("0.00"));
        return generalNumberText(v.toDouble());
    case FieldType::Logical:
        return v.toBool() ? trueText() : falseText();
    case FieldType::Date:
        return formatDateTimePattern(format.isEmpty() ? kDateFormat : format, v.toDate(), QTime());
    case FieldType::Time:
        return formatDateTimePattern(format.isEmpty() ? kTimeFormat : format, QDate(), v.toTime());
    case FieldType::Timestamp: {
        const QDateTime dt = v.toDateTime();
        // Without a format, a timestamp at exactly 00:00:00 is shown as the date alone. A given
        // format is always used in full.
        if (format.isEmpty() && dt.time() == QTime(0, 0))
            return formatDateTimePattern(kDateFormat, dt.date(), dt.time());
        return formatDateTimePattern(format.isEmpty() ? kTimestampFormat : format, dt.date(), dt.time());
    }
    case FieldType::Blob:
        // Blob and graphic fields show a placeholder in display text and an empty edit text.
        return forDisplay ? QStringLiteral("(Blob)") : QString();
    case FieldType::Graphic:
        return forDisplay ? QStringLiteral("(Graphic)") : QString();
    default:
        return v.toString();
    }
}

QString Field::displayText() const
{
    if (onGetText) {
        QString t;
        // onGetText takes a non-const Field, hence the const_cast. The flag says display or edit
        // text, and whatever text the handler leaves, even empty, is returned.
        onGetText(const_cast<Field &>(*this), t, true);
        return t;
    }
    return formatValue(value(), displayFormat_, true);
}

QString Field::text() const
{
    if (onGetText) {
        QString t;
        onGetText(const_cast<Field &>(*this), t, false);
        return t;
    }
    return formatValue(value(), editFormat_, false);
}

void Field::setText(const QString &text)
{
    if (onSetText) {
        onSetText(*this, text);
        return;
    }
    // Blank text clears non-text fields. For Alpha and Memo, blank text is passed on to
    // setAsString as it is.
    if (type_ != FieldType::Alpha && type_ != FieldType::Memo && text.trimmed().isEmpty()) {
        clear();
        return;
    }
    setAsString(text);
}

} // namespace tdv::db
