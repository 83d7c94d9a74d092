#pragma once
// The program's own version: four numbers, major.minor.release.build, set by
// the build (the project version of the top CMakeLists).

#include <QDate>
#include <QString>

namespace tdv::os {

struct ProgramVersion {
    int major = 0;
    int minor = 0;
    int release = 0;
    int build = 0;
    // "major.minor.release.build"
    QString toString() const;
    friend bool operator==(const ProgramVersion &, const ProgramVersion &) = default;
};

// Reads up to four numbers joined by '.'; missing or unreadable parts are 0.
ProgramVersion parseVersion(const QString &text);

ProgramVersion programVersion();
QString programVersionText(); // e.g. "1.0.0.1"

// The day this module was compiled.
QDate programBuildDate();

} // namespace tdv::os
