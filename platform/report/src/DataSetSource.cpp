/*
 * Adapts a tdv::db::DataSet to the report's data source interface. A report sees either the fields
 * added with addField, under their aliases, or every dataset field not hidden. The Field pointers
 * are resolved when a report begins, or lazily on first access. beginReport and endReport bracket
 * a run: the position is saved as a bookmark and the dataset's controls are disabled, and both are
 * restored at the end. With Range::CurrentRecord the source yields only the current record and
 * never moves the cursor.
 */
#include "platform/report/DataSetSource.h"

#include "platform/db/Errors.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/ReportError.h"

namespace tdv::report {

DataSetSource::DataSetSource(const QString &name, tdv::db::DataSet *dataSet, Range range)
    : name_(name), dataSet_(dataSet), range_(range)
{
}

DataSetSource::~DataSetSource()
{
    if (running_)
        endReport();
}

void DataSetSource::addField(const QString &fieldName, const QString &alias)
{
    // Clearing fields_ makes the next fieldAt resolve again with the new list.
    exposed_.append({fieldName, alias.isEmpty() ? fieldName : alias});
    fields_.clear();
}

void DataSetSource::hideField(const QString &fieldName)
{
    // Hidden names compare in lower case and count only while no field has been added.
    hidden_ << fieldName.toLower();
    fields_.clear();
}

void DataSetSource::resolveFields()
{
    fields_.clear();
    names_.clear();
    if (!exposed_.isEmpty()) {
        for (const Exposed &e : exposed_) {
            tdv::db::Field *f = dataSet_->findField(e.field);
            if (!f) {
                // An added field the dataset lacks stops the report with a data error naming the
                // field, the dataset and this source.
                throw ReportError(
                    ReportError::Code::Data,
                    engineText(EngineText::ExprUnknownField).arg(e.field, dataSet_->objectName()), name_);
            }
            fields_.push_back(f);
            names_ << e.alias;
        }
        return;
    }
    for (tdv::db::Field *f : dataSet_->fields()) {
        if (hidden_.contains(f->name().toLower()))
            continue;
        fields_.push_back(f);
        names_ << f->name();
    }
}

QStringList DataSetSource::fieldNames() const
{
    if (!names_.isEmpty() || !exposed_.isEmpty()) {
        if (names_.isEmpty()) {
            QStringList out;
            for (const Exposed &e : exposed_)
                out << e.alias;
            return out;
        }
        return names_;
    }
    QStringList out;
    for (tdv::db::Field *f : dataSet_->fields()) {
        if (!hidden_.contains(f->name().toLower()))
            out << f->name();
    }
    return out;
}

void DataSetSource::beginReport()
{
    if (!dataSet_->isActive())
        dataSet_->open();
    resolveFields();
    // A bookmark is saved only for a non-empty dataset, so endReport then restores nothing.
    saved_.reset();
    if (!dataSet_->isEmpty())
        saved_ = std::make_unique<tdv::db::Bookmark>(dataSet_->bookmark());
    dataSet_->disableControls();
    running_ = true;
    // For CurrentRecord, eof stays true until first() is called.
    atEnd_ = true;
}

void DataSetSource::endReport()
{
    if (!running_)
        return;
    running_ = false;
    try {
        // The cursor returns only while the dataset is open and the bookmark still valid;
        // enableControls runs in every case, matching beginReport's disableControls.
        if (saved_ && !saved_->isNull() && dataSet_->isActive() && dataSet_->bookmarkValid(*saved_))
            dataSet_->gotoBookmark(*saved_);
    } catch (const std::exception &) {
        // The record went away meanwhile: the dataset stays where it is.
    }
    saved_.reset();
    dataSet_->enableControls();
}

void DataSetSource::first()
{
    if (range_ == Range::CurrentRecord) {
        // The current record counts as the one row unless the dataset is closed or empty; next
        // ends it.
        atEnd_ = !dataSet_->isActive() || dataSet_->isEmpty();
        return;
    }
    dataSet_->first();
}

void DataSetSource::next()
{
    if (range_ == Range::CurrentRecord) {
        atEnd_ = true;
        return;
    }
    dataSet_->next();
}

bool DataSetSource::eof() const
{
    if (range_ == Range::CurrentRecord)
        return atEnd_;
    return !dataSet_->isActive() || dataSet_->eof();
}

tdv::db::Field *DataSetSource::fieldAt(int index) const
{
    if (fields_.empty())
        const_cast<DataSetSource *>(this)->resolveFields();
    if (index < 0 || index >= int(fields_.size()))
        return nullptr;
    return fields_[size_t(index)];
}

QVariant DataSetSource::value(int field) const
{
    tdv::db::Field *f = fieldAt(field);
    if (!f || eof())
        return {};
    return f->value();
}

QString DataSetSource::displayText(int field) const
{
    tdv::db::Field *f = fieldAt(field);
    if (!f || eof())
        return {};
    return f->displayText();
}

} // namespace tdv::report
