#include "platform/os/DesktopOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>

namespace tdv::os {

namespace {

// Guards the installed opener. It is held only while the opener is swapped or copied, never during
// the call itself.
QMutex openerMutex;

DesktopOpener &currentOpener()
{
    static DesktopOpener opener;
    return opener;
}

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

// "scheme:" at the start, as URLs are written (letters first, then letters,
// digits, '+', '-', '.').
bool startsWithScheme(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    return scheme.match(text).hasMatch();
}

QUrl webUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    if (url.host().isEmpty())
        return {};
    return url;
}

} // namespace

DesktopOpener setDesktopOpener(DesktopOpener opener)
{
    QMutexLocker lock(&openerMutex);
    // Returns the previous opener so that a caller can put it back later.
    DesktopOpener previous = std::move(currentOpener());
    currentOpener() = std::move(opener);
    return previous;
}

QUrl desktopTarget(const QString &target)
{
    const QString text = target.trimmed();
    if (text.isEmpty() || hasControlCharacters(text))
        return {};
    if (startsWithScheme(text))
        return webUrl(text);
    if (!QDir::isAbsolutePath(text))
        return {};
    const QFileInfo info(text);
    if (!info.exists() || !info.isFile())
        return {};
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

bool openWithDefaultHandler(const QString &target)
{
    const QUrl url = desktopTarget(target);
    if (!url.isValid() || url.isEmpty())
        return false;
    DesktopOpener opener;
    {
        QMutexLocker lock(&openerMutex);
        // The opener is copied so the lock is released before the call. An opener can then call
        // setDesktopOpener on this non-recursive mutex without deadlocking.
        opener = currentOpener();
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

bool openWebPage(const QString &address)
{
    const QString text = address.trimmed();
    // "www.example.com" and "example.com/page": a host name before any '/'.
    static const QRegularExpression bareHost(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-"
                       "z0-9])?)+(?::[0-9]+)?(?:[/?#].*)?$"));
    if (bareHost.match(text).hasMatch())
        return openWithDefaultHandler(QStringLiteral("http://") + text);
    return openWithDefaultHandler(text);
}

} // namespace tdv::os
