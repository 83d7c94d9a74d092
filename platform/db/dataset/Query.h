#pragma once
// An SQL statement as a dataset. ":name" in the text are parameters, always
// bound as values. Results are read-only (calculated fields still work).
//
//   Query q(db, "SELECT Code_article, PAMP FROM Article WHERE Famille = :fam");
//   q.setParam("fam", famille);
//   q.open();
//
// Field types come from the declared type of the source column when SQLite
// can tell, else from the first record's value.

#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/RowSource.h"

#include <memory>
#include <vector>

namespace tdv::db {

class Param {
public:
    explicit Param(const QString &name) : name_(name) {}
    QString name() const { return name_; }
    QVariant value() const { return value_; }
    // A NULL value is a value too: an assigned parameter is bound.
    void setValue(const QVariant &v)
    {
        value_ = v;
        bound_ = true;
    }
    void clear() { setValue(QVariant()); }
    bool isNull() const { return !value_.isValid() || value_.isNull(); }
    bool isBound() const { return bound_; }
    void setAsString(const QString &v) { setValue(v); }
    void setAsInteger(int v) { setValue(v); }
    void setAsFloat(double v) { setValue(v); }
    void setAsCurrency(Currency v) { setValue(v.toDouble()); }
    void setAsBoolean(bool v) { setValue(v); }
    void setAsDate(const QDate &v) { setValue(v.isValid() ? QVariant(v) : QVariant()); }
    void setAsDateTime(const QDateTime &v) { setValue(v.isValid() ? QVariant(v) : QVariant()); }
    QString asString() const { return value_.toString(); }
    int asInteger() const { return value_.toInt(); }

private:
    QString name_;
    QVariant value_;
    bool bound_ = false;
};

class Query : public DataSet {
public:
    Query();
    explicit Query(Database *db, const QString &sql = {});
    ~Query() override;

    // Changing the text closes the query; parameters of the same name keep
    // their values.
    void setSql(const QString &sql);
    QString sql() const { return sql_; }

    int paramCount() const { return int(params_.size()); }
    Param &param(int index) { return *params_[size_t(index)]; }
    // Case-insensitive; throws EngineError(NotFound).
    Param &paramByName(const QString &name);
    Param *findParam(const QString &name);
    void setParam(const QString &name, const QVariant &value) { paramByName(name).setValue(value); }

    // Runs a statement that returns no records; returns the number of records
    // changed. Every parameter must have a value.
    int execSql();

    // The ":name" parameters of a statement, in order of first appearance
    // (text in quotes and comments is skipped).
    static QStringList parameterNames(const QString &sql);

protected:
    void openCursor() override;
    void closeCursor() override;
    std::unique_ptr<RowSource> openRows(qint64 offset, qint64 limit) override;
    QString describe() const override;

private:
    NamedValues boundValues() const;

    QString sql_;
    std::vector<std::unique_ptr<Param>> params_;
    std::unique_ptr<RowSource> pending_; // the statement open() ran, for the first batch
    NamedValues openValues_;             // parameter values of the open statement
};

} // namespace tdv::db
