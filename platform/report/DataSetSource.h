#pragma once
// A tdv::db dataset as a report data source.
//
//   DataSetSource lines("Lignes", &detailTable);            // every record
//   DataSetSource config("ParametreGlobaux", &configTable,
//                        DataSetSource::Range::CurrentRecord);
//   config.addField("Email_exp", "Email expediteur");       // exposed under another name
//   config.addField("currency_name", "Nom de la monnaie");  // only the fields added
//
// When the report starts, the adapter opens a closed dataset (and leaves it
// open), remembers the current record and disables the dataset's controls;
// when it ends it goes back to that record and enables the controls again,
// so a window showing the dataset finds it where it left it. Master-detail
// links of the datasets keep working while the report walks the master.

#include "platform/report/DataSource.h"

#include <QList>

#include <memory>
#include <vector>

namespace tdv::db {
class DataSet;
class Field;
class Bookmark;
} // namespace tdv::db

namespace tdv::report {

class DataSetSource : public ReportDataSource {
public:
    enum class Range {
        AllRecords,    // first to last
        CurrentRecord, // only the record the dataset is on (none when empty)
    };

    DataSetSource(const QString &name, tdv::db::DataSet *dataSet, Range range = Range::AllRecords);
    ~DataSetSource() override;

    // Exposes the field under alias (its own name when empty). Once a field
    // is added, only added fields are exposed, in the order added.
    void addField(const QString &fieldName, const QString &alias = {});
    // Leaves a field out of "every field".
    void hideField(const QString &fieldName);

    tdv::db::DataSet *dataSet() const { return dataSet_; }
    Range range() const { return range_; }

    QString name() const override { return name_; }
    QStringList fieldNames() const override;
    void first() override;
    void next() override;
    bool eof() const override;
    QVariant value(int field) const override;
    bool hasDisplayText() const override { return true; }
    QString displayText(int field) const override;
    // Throws ReportError (Code::Data) when an added field does not exist.
    void beginReport() override;
    void endReport() override;

private:
    struct Exposed {
        QString field;
        QString alias;
    };
    void resolveFields();
    tdv::db::Field *fieldAt(int index) const;

    QString name_;
    tdv::db::DataSet *dataSet_;
    Range range_;
    QList<Exposed> exposed_;
    QStringList hidden_;
    QStringList names_;
    std::vector<tdv::db::Field *> fields_;
    std::unique_ptr<tdv::db::Bookmark> saved_;
    bool running_ = false;
    bool atEnd_ = true;
};

} // namespace tdv::report
