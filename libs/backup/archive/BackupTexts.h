#pragma once
// The texts of the backup routines: French by default, the active language
// from the translation store's section [BackupArchive].
#include "platform/i18n/Translator.h"

namespace tdv::backup {

inline QString backupText(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("BackupArchive"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

} // namespace tdv::backup
