#include "shell/LibraryCall.h"

#include "platform/os/Library.h"

#include <QCoreApplication>
#include <QDir>

#ifndef TRADIVO_CALLER_TOKEN
#error "TRADIVO_CALLER_TOKEN must be defined by the build"
#endif

namespace {

// Set by tests (and by nothing else): the folder the libraries come from.
QString &libraryFolderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

QString LibraryFileName(TradivoLibrary lib)
{
    switch (lib) {
    case TradivoLibrary::Rapporta:
        return QStringLiteral("libRapporta.so");
    case TradivoLibrary::Annexa:
        return QStringLiteral("libAnnexa.so");
    case TradivoLibrary::Stocks:
        return QStringLiteral("libStocks.so");
    case TradivoLibrary::Sauvegra:
        return QStringLiteral("libSauvegra.so");
    }
    return {};
}

QString LibraryFolder()
{
    if (!libraryFolderOverride().isEmpty())
        return libraryFolderOverride();
    // The libraries are installed beside the program; the search path of the
    // system never decides which file is loaded.
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

void SetLibraryFolder(const QString &absoluteFolder)
{
    libraryFolderOverride() = absoluteFolder.isEmpty() ? QString() : QDir::cleanPath(absoluteFolder);
}

QString LibraryFilePath(TradivoLibrary lib)
{
    return LibraryFolder() + QLatin1Char('/') + LibraryFileName(lib);
}

const char *CallerToken()
{
    return TRADIVO_CALLER_TOKEN;
}

bool CallLibraryEntry(TradivoLibrary lib, const char *entry, const std::function<void(void *address)> &invoke)
{
    const QString path = LibraryFilePath(lib);
    // tdv::os::Library refuses anything but an absolute path; a folder that is
    // not absolute (no application object yet) therefore loads nothing.
    tdv::os::Library library(path);
    if (!library.isLoaded())
        return false;
    void *address = library.resolve(entry);
    if (!address)
        return false;
    if (invoke)
        invoke(address);
    return true;
    // The library is unloaded here, on every path: the loaded count drops
    // back to what it was before the call.
}

bool LibraryHasEntry(TradivoLibrary lib, const char *entry)
{
    return CallLibraryEntry(lib, entry, {});
}
