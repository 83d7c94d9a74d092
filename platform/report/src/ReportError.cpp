/*
 * Builds a report error holding a code, a message (also given to std::runtime_error as its what()
 * text) and an object name.
 */
#include "platform/report/ReportError.h"

namespace tdv::report {

ReportError::ReportError(Code code, const QString &message, const QString &objectName)
    : std::runtime_error(message.toStdString()), code_(code), message_(message), objectName_(objectName)
{
}

} // namespace tdv::report
