#pragma once
// Opening a web address or a local file with the desktop's default handler.
// Only http:// and https:// addresses and existing regular files named by an
// absolute path are handed to the desktop; anything else (other schemes such
// as file: or javascript:, relative paths, folders, missing files) is refused
// with no side effect.

#include <QString>
#include <QUrl>
#include <functional>

namespace tdv::os {

// What actually opens an accepted target; by default QDesktopServices::openUrl.
using DesktopOpener = std::function<bool(const QUrl &)>;
// Replaces the opener (tests install one that records the URL and starts
// nothing); an empty function restores the default. Returns the previous one.
DesktopOpener setDesktopOpener(DesktopOpener opener);

// The URL that would be opened for `target`, or an invalid URL when it is refused.
QUrl desktopTarget(const QString &target);

// Opens `target` when desktopTarget() accepts it; true when the opener did.
bool openWithDefaultHandler(const QString &target);

// For addresses typed by users, as on a supplier's card: a web address
// without a scheme ("www.example.com/page") is taken as http://; otherwise
// the same rules as openWithDefaultHandler().
bool openWebPage(const QString &address);

} // namespace tdv::os
