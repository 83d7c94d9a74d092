#pragma once
// Errors raised by the database engine layer.

#include <QString>
#include <stdexcept>

namespace tdv::db {

enum class ErrorCode {
    General,      // any engine failure without a more precise code
    TableBusy,    // a write lock on the table is held by another connection or process
    KeyViolation, // a unique (primary) index refused the row
    NotFound,     // table, field, index, alias or database unknown
    NotOpen,      // the dataset or database is not open
    NotExclusive, // the operation needs the table alone
    InvalidState, // the dataset is not in a state that allows the call
    InvalidValue, // a value cannot be converted to the field's type
    Config,       // engine configuration file problems
    DiskFull,     // the disk holding the database is full; nothing was written
    ReadOnly,     // the database's folder or medium cannot be written
    Damaged,      // the database file is damaged or lacks a core table or column
};

// An error of the database engine. `what()` holds the UTF-8 text of message().
class EngineError : public std::runtime_error {
public:
    EngineError(ErrorCode code, const QString &message, const QString &context = {})
        : std::runtime_error(message.toStdString()), code_(code), message_(message), context_(context)
    {
    }
    ErrorCode code() const { return code_; }
    QString message() const { return message_; }
    // The table or statement the error concerns, when known.
    QString context() const { return context_; }

private:
    ErrorCode code_;
    QString message_;
    QString context_;
};

// The error code an engine message stands for (key violation, busy, missing
// table or column), for messages of SQLite and of its Qt driver.
ErrorCode classifyEngineMessage(const QString &message);

} // namespace tdv::db
