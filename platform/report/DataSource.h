#pragma once
// Data for reports: a named source of records with named fields, walked by
// the engine with first/next/eof. DataSetSource.h adapts a tdv::db dataset;
// MemoryDataSource holds rows in memory (tests, computed statements).

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace tdv::report {

class ReportDataSource {
public:
    virtual ~ReportDataSource();

    // The name templates use: <Name."Field">.
    virtual QString name() const = 0;
    virtual QStringList fieldNames() const = 0;
    // Case-insensitive; -1 when there is no such field.
    virtual int fieldIndex(const QString &fieldName) const;

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    // Values of the current record: QString, numbers, bool, QDate, QTime,
    // QDateTime, QByteArray (blobs); an invalid QVariant for NULL.
    virtual QVariant value(int field) const = 0;
    QVariant value(const QString &fieldName) const;
    // A source with texts of its own (a dataset's display formats) prints
    // them for a text that shows one field without a format of its own.
    virtual bool hasDisplayText() const { return false; }
    virtual QString displayText(int field) const;

    // Called once when the engine starts preparing a report that uses the
    // source, and once when it ends (also after an error), in the order the
    // sources were added. A dataset adapter opens the dataset, saves its
    // position and gives it back at the end.
    virtual void beginReport() {}
    virtual void endReport() {}
};

// Rows in memory. A detail source can follow a master source: it then shows
// only the rows whose detail field equals the master's field on the
// master's current record.
class MemoryDataSource : public ReportDataSource {
public:
    MemoryDataSource(const QString &name, const QStringList &fields);

    QString name() const override { return name_; }
    QStringList fieldNames() const override { return fields_; }
    int fieldIndex(const QString &fieldName) const override;

    // Missing values are NULL, extra ones ignored.
    void addRow(const QVariantList &values);
    void clearRows() { rows_.clear(); }
    int rowCount() const { return int(rows_.size()); }
    void setMasterLink(const ReportDataSource *master, const QString &masterField,
                       const QString &detailField);

    void first() override;
    void next() override;
    bool eof() const override;
    QVariant value(int field) const override;

private:
    bool matchesMaster(int row) const;
    void skipToMatch();

    QString name_;
    QStringList fields_;
    QHash<QString, int> index_;
    std::vector<QVariantList> rows_;
    int current_ = 0;
    const ReportDataSource *master_ = nullptr;
    int masterField_ = -1;
    int detailField_ = -1;
};

} // namespace tdv::report
