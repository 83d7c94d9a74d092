/*
 * Builds the message as "file, line N: reason", or "file: reason" when the line is 0 or less, and
 * keeps each part for separate reading.
 */
#include "platform/i18n/FileFormatError.h"

namespace tdv::i18n {

FileFormatError::FileFormatError(const QString &fileName, int line, const QString &reason)
    : std::runtime_error((line > 0 ? QStringLiteral("%1, line %2: %3").arg(fileName).arg(line).arg(reason)
                                   : QStringLiteral("%1: %2").arg(fileName, reason))
                             .toStdString()),
      fileName_(fileName), line_(line), reason_(reason)
{
}

} // namespace tdv::i18n
