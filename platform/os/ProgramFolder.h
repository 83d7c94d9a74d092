#pragma once
// The program folder: where the executable lives, unless TRADIVO_HOME names
// another folder (tests and installations that keep data apart).

#include <QString>

namespace tdv::os {

// Absolute path, with no trailing separator.
QString programFolder();
// Overrides the program folder for this process (tests); empty restores.
void setProgramFolder(const QString &folder);

} // namespace tdv::os
