/*
 * Gives the base data source its lookups by name and its default text, and adds a row store in
 * memory that can follow a master source. On each first and next, a linked MemoryDataSource skips
 * to rows whose detail field equals the master's current value.
 */
#include "platform/report/DataSource.h"

#include "platform/report/ValueFormat.h"

namespace tdv::report {

ReportDataSource::~ReportDataSource() = default;

int ReportDataSource::fieldIndex(const QString &fieldName) const
{
    // Case-insensitive linear search; the first match wins, and -1 means unknown.
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant ReportDataSource::value(const QString &fieldName) const
{
    const int i = fieldIndex(fieldName);
    return i < 0 ? QVariant() : value(i);
}

QString ReportDataSource::displayText(int field) const
{
    // Uses FormatSettings with their default values.
    return valueText(value(field), FormatSettings());
}

MemoryDataSource::MemoryDataSource(const QString &name, const QStringList &fields)
    : name_(name), fields_(fields)
{
    for (int i = 0; i < fields_.size(); ++i)
        index_.insert(fields_[i].toLower(), i);
}

int MemoryDataSource::fieldIndex(const QString &fieldName) const
{
    return index_.value(fieldName.toLower(), -1);
}

void MemoryDataSource::addRow(const QVariantList &values)
{
    // Extra values are dropped and missing ones become nulls, so every row has exactly one entry
    // per field.
    QVariantList row = values.mid(0, fields_.size());
    while (row.size() < fields_.size())
        row << QVariant();
    rows_.push_back(std::move(row));
}

void MemoryDataSource::setMasterLink(const ReportDataSource *master, const QString &masterField,
                                     const QString &detailField)
{
    master_ = master;
    // Names become indexes once, here; no master, or an unknown name on either side, makes every
    // row match.
    masterField_ = master ? master->fieldIndex(masterField) : -1;
    detailField_ = fieldIndex(detailField);
}

bool MemoryDataSource::matchesMaster(int row) const
{
    if (!master_ || masterField_ < 0 || detailField_ < 0)
        return true;
    // While the master is past its end no row matches, so this source is empty.
    if (master_->eof())
        return false;
    return rows_[size_t(row)][detailField_] == master_->value(masterField_);
}

void MemoryDataSource::skipToMatch()
{
    while (current_ < int(rows_.size()) && !matchesMaster(current_))
        ++current_;
}

void MemoryDataSource::first()
{
    current_ = 0;
    skipToMatch();
}

void MemoryDataSource::next()
{
    // The master's value is read only while moving, so first() must run again after the master
    // moves.
    if (current_ < int(rows_.size()))
        ++current_;
    skipToMatch();
}

bool MemoryDataSource::eof() const
{
    return current_ >= int(rows_.size());
}

QVariant MemoryDataSource::value(int field) const
{
    if (eof() || field < 0 || field >= fields_.size())
        return {};
    return rows_[size_t(current_)][field];
}

} // namespace tdv::report
