#pragma once
// Errors raised by the database engine layer.

#include <QString>
#include <stdexcept>

namespace tdv::db {

enum class ErrorCode {
    General,           // any engine failure without a more precise code
    TableBusy,         // a write lock on the table is held by another connection or process
    KeyViolation,      // a unique (primary) index refused the row
    NotFound,          // table, field, index, alias or database unknown
    NotOpen,           // the dataset or database is not open
    NotExclusive,      // the operation needs the table alone
    InvalidState,      // the dataset is not in a state that allows the call
    InvalidValue,      // a value cannot be converted to the field's type
    Config,            // engine configuration file problems
    DiskFull,          // the disk holding the database is full; nothing was written
    ReadOnly,          // the database's folder or medium cannot be written
    Damaged,           // the database file is damaged or lacks a core table or column
    Conflict,          // the server gave up a unit of work for a concurrent one (serialization
                       // failure, deadlock): run again from its start, it goes through
    ServerUnreachable, // the database server does not answer (address, port, not running)
    AccessDenied,      // the database server refused the user, its password or its rights
    NewerSchema,       // the database was laid out by a later release of the program
    ConnectionLost,    // the connection to the database server broke (a restart, a network cut): the
                       // unit of work under way was not written; the next call connects again
    RecordChanged,     // another user saved a field of the record this save changes, since it was read
    TooLong,           // a text is longer than its field holds: refused before the engine sees it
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
// table or column, a server that cannot be reached or refuses the user), for
// messages of SQLite, of the server and of their Qt drivers.
ErrorCode classifyEngineMessage(const QString &message);

// The error code of a server's SQLSTATE ("40001" serialization failure and
// "40P01" deadlock are Conflict); General for any other.
ErrorCode classifySqlState(const QString &sqlState);

} // namespace tdv::db
