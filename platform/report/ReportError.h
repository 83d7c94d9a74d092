#pragma once
// The one exception type of the report engine. Messages are in the engine's
// active language (EngineTexts.h) and name the template object at fault when
// there is one.

#include <QString>

#include <stdexcept>

namespace tdv::report {

class ReportError : public std::runtime_error {
public:
    enum class Code {
        Template,   // a template that cannot be read or is inconsistent
        Expression, // an expression that does not parse or evaluate
        Data,       // a data source or field problem
        Prepared,   // prepared pages that cannot be read
        Output,     // a file or device that cannot be written
        Cancelled,  // the progress callback asked to stop
    };

    ReportError(Code code, const QString &message, const QString &objectName = {});

    Code code() const { return code_; }
    QString message() const { return message_; }
    // The template object (or band) the error is about; empty when none.
    QString objectName() const { return objectName_; }

private:
    Code code_;
    QString message_;
    QString objectName_;
};

} // namespace tdv::report
