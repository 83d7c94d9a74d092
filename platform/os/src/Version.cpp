/*
 * Turns the version string fixed at build time into four numbers, and the compiler's build date
 * into a QDate.
 */
#include "platform/os/Version.h"

#include <QLocale>
#include <QStringList>

#ifndef TRADIVO_VERSION
#error "TRADIVO_VERSION must be defined by the build"
#endif

namespace tdv::os {

QString ProgramVersion::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
}

// Missing, non-numeric or negative parts become 0 and parts after the fourth are ignored; for
// example " 2.x.-1" gives 2.0.0.0.
ProgramVersion parseVersion(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    int values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts[i].toInt(&ok);
        values[i] = ok && v >= 0 ? v : 0;
    }
    return {values[0], values[1], values[2], values[3]};
}

ProgramVersion programVersion()
{
    return parseVersion(QStringLiteral(TRADIVO_VERSION));
}

QString programVersionText()
{
    return programVersion().toString();
}

QDate programBuildDate()
{
    // __DATE__ is "Mmm dd yyyy" with a space before a one-digit day.
    const QString text = QString::fromLatin1(__DATE__).simplified();
    // simplified collapses the double space before a one-digit day, so a single "MMM d yyyy"
    // format reads every value. The C locale supplies the English month abbreviations.
    return QLocale::c().toDate(text, QStringLiteral("MMM d yyyy"));
}

} // namespace tdv::os
