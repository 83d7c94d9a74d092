#include "shell/LibraryCall.h"

#include "datalayer/routines/Uroutine.h"
#include "libs/fiscora/FiscoraClient.h"
#include "platform/i18n/Translator.h"
#include "platform/os/Library.h"
#include "platform/ui/Form.h"
#include "platform/ui/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cstring>
#include <sys/stat.h>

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

// The contract the loaded library declares; false when it declares none.
bool contractOf(const tdv::os::Library &library, quint32 &version)
{
    const void *address = library.resolve(kLibraryContractSymbol);
    if (!address)
        return false;
    std::memcpy(&version, address, sizeof version);
    return true;
}

LibraryState stateOf(const tdv::os::Library &library, QString *detail)
{
    quint32 version = 0;
    if (!contractOf(library, version))
        return LibraryState::NoContract;
    if (version != kLibraryContractVersion) {
        if (detail)
            *detail = QString::number(version);
        return LibraryState::OtherContract;
    }
    return LibraryState::Ready;
}

// Every entry the program calls and the shape it calls it through.
struct KnownEntry {
    TradivoLibrary library;
    const char *name;
    const char *(*shape)();
};
const KnownEntry kKnownEntries[] = {
    {TradivoLibrary::Rapporta, "fmEtatCommande", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatReliquat", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatFacturation", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatCreance", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatReglement", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatBordereau", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatRecette", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatStock", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatMouvement", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatInventaire", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatNomenclature", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatNumSerie", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatRapportProduction", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatCapaciteProduction", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmEtatStatistique", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Rapporta, "fmListeTiers", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Stocks, "fmMvtStock", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Stocks, "fmRegulationStock", &EntryShape<TStandardEntry>},
    {TradivoLibrary::Stocks, "fmListeNumeroSerie", &EntryShape<TNumSerieEntry>},
    {TradivoLibrary::Stocks, "fmEmplacement", &EntryShape<TEmplacementEntry>},
    {TradivoLibrary::Stocks, "fmInventaire", &EntryShape<TNumSerieEntry>},
    {TradivoLibrary::Annexa, "fmMaintenance", &EntryShape<TAnnexaEntry>},
    {TradivoLibrary::Annexa, "fmConfigMail", &EntryShape<TAnnexaEntry>},
    {TradivoLibrary::Annexa, "fmAbout", &EntryShape<TAnnexaEntry>},
    {TradivoLibrary::Annexa, "fmInfoSysteme", &EntryShape<TAnnexaEntry>},
    {TradivoLibrary::Annexa, "fmPreference", &EntryShape<TPreferenceEntry>},
    {TradivoLibrary::Annexa, "fmTabBord", &EntryShape<TTabBordEntry>},
    {TradivoLibrary::Annexa, "fmMessagerie", &EntryShape<TMessagerieEntry>},
    {TradivoLibrary::Annexa, "frmFirstStartAssist", &EntryShape<TFirstStartEntry>},
    {TradivoLibrary::Sauvegra, "fmBackupRestore", &EntryShape<TBackupRestoreEntry>},
    {TradivoLibrary::Sauvegra, "ShowFormAutomaticBackUp", &EntryShape<TAutomaticBackupEntry>},
};

// The shape the loaded library gives `entry`; empty when it gives none.
QByteArray shapeOf(const tdv::os::Library &library, const char *entry)
{
    const void *address = library.resolve(QByteArray(entry) + kEntryShapeSuffix);
    if (!address)
        return {};
    const char *shape = nullptr;
    std::memcpy(&shape, address, sizeof shape);
    return shape ? QByteArray(shape) : QByteArray();
}

bool hasExpectedShape(const tdv::os::Library &library, const char *entry)
{
    const char *expected = ExpectedEntryShape(entry);
    return expected && shapeOf(library, entry) == QByteArray(expected);
}

const tdv::ui::Texts text(QStringLiteral("ProgramLibraries"));

// What one load of a library file found: its state and the entries the
// program calls that it exports with their expected shape. Kept while the
// file stays the same (same file, size and change time), so that the menus
// and the start check load each library once, not once per entry.
struct Probe {
    QByteArray identity; // empty: not probed
    LibraryCheck check;
    QSet<QByteArray> entries;
};

QByteArray fileIdentity(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ':' +
           QByteArray::number(qint64(st.st_size)) + ':' + QByteArray::number(qint64(st.st_mtim.tv_sec)) +
           '.' + QByteArray::number(qint64(st.st_mtim.tv_nsec)) + ':' +
           QByteArray::number(qint64(st.st_ctim.tv_sec)) + '.' +
           QByteArray::number(qint64(st.st_ctim.tv_nsec));
}

const Probe &probe(TradivoLibrary lib)
{
    static QHash<QString, Probe> probes;
    const QString path = LibraryFilePath(lib);
    const QByteArray identity = fileIdentity(path);
    Probe &p = probes[path];
    if (!identity.isEmpty() && p.identity == identity)
        return p;
    p = Probe();
    p.check.library = lib;
    if (identity.isEmpty()) {
        p.check.state = LibraryState::Missing;
        return p; // looked at again next time: the file may come
    }
    tdv::os::Library library(path);
    if (!library.isLoaded()) {
        p.check.state = LibraryState::Unloadable;
        p.check.detail = library.errorString();
    } else {
        p.check.state = stateOf(library, &p.check.detail);
        const bool sameContract = p.check.state == LibraryState::Ready;
        for (const KnownEntry &known : kKnownEntries) {
            if (!sameContract || !library.resolve(known.name))
                continue;
            if (hasExpectedShape(library, known.name)) {
                p.entries.insert(QByteArray(known.name));
            } else if (p.check.state == LibraryState::Ready) {
                p.check.state = LibraryState::WrongShape;
                p.check.detail = QString::fromLatin1(known.name);
            }
        }
    }
    // A relative folder loads nothing and is never remembered.
    if (QFileInfo(path).isAbsolute())
        p.identity = identity;
    return p;
    // The library is unloaded here: nothing stays mapped.
}

} // namespace

const char *ExpectedEntryShape(const char *entry)
{
    for (const KnownEntry &known : kKnownEntries)
        if (std::strcmp(known.name, entry) == 0)
            return known.shape();
    return nullptr;
}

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
    // A library of another version would take the arguments in another
    // order or shape: nothing of it is called.
    if (stateOf(library, nullptr) != LibraryState::Ready)
        return false;
    void *address = library.resolve(entry);
    if (!address)
        return false;
    // An entry of another shape would take the arguments wrongly: never called.
    if (!hasExpectedShape(library, entry))
        return false;
    if (invoke)
        invoke(address);
    return true;
    // The library is unloaded here, on every path: the loaded count drops
    // back to what it was before the call.
}

bool LibraryHasEntry(TradivoLibrary lib, const char *entry)
{
    // Only the entries the program calls can be present (the others have
    // no shape to call them through).
    if (!ExpectedEntryShape(entry))
        return false;
    return probe(lib).entries.contains(QByteArray(entry));
}

LibraryCheck CheckLibrary(TradivoLibrary lib)
{
    return probe(lib).check;
}

QStringList LibraryProblems()
{
    QStringList lines;
    for (TradivoLibrary lib : {TradivoLibrary::Rapporta, TradivoLibrary::Annexa, TradivoLibrary::Stocks,
                               TradivoLibrary::Sauvegra}) {
        const LibraryCheck check = CheckLibrary(lib);
        QString why;
        switch (check.state) {
        case LibraryState::Ready:
            continue;
        case LibraryState::Missing:
            why = text("strmsgLibraryMissing", "fichier introuvable");
            break;
        case LibraryState::Unloadable:
            why = text("strmsgLibraryDamaged", "fichier endommagé ou illisible");
            break;
        case LibraryState::NoContract:
        case LibraryState::OtherContract:
        case LibraryState::WrongShape:
            why = text("strmsgLibraryOtherVersion", "faite pour une autre version du programme");
            break;
        }
        if (check.state == LibraryState::WrongShape)
            why += QStringLiteral(" (") + check.detail + QLatin1Char(')');
        lines << LibraryFilePath(lib) + QStringLiteral(" : ") + why;
    }
    // The stamp-duty library: loaded on first use, so that a damaged one
    // never stops the program before it can say so.
    const QString fiscora = tdv::fiscora::libraryProblem();
    if (!fiscora.isEmpty())
        lines << tdv::fiscora::libraryPath() + QStringLiteral(" : ") +
                     (QFileInfo::exists(tdv::fiscora::libraryPath())
                          ? text("strmsgLibraryDamaged", "fichier endommagé ou illisible")
                          : text("strmsgLibraryMissing", "fichier introuvable")) +
                     QStringLiteral(" (") + fiscora + QLatin1Char(')');
    return lines;
}

void ReportLibraryProblemsAtStart()
{
    const QStringList problems = LibraryProblems();
    if (problems.isEmpty())
        return;
    const QString message = text("strmsgLibrariesUnavailable",
                                 "Ces bibliothèques du programme ne peuvent pas être utilisées ; leurs "
                                 "commandes restent indisponibles. Réinstallez le programme.") +
                            QStringLiteral("\r\r") + problems.join(QLatin1Char('\r'));
    WriteErrorLog(message, QStringLiteral("LibraryCall"));
    tdv::ui::warningBeep();
    tdv::ui::messageBox(text("strstrWarning", "Attention"), message, tdv::ui::Icon::Warning);
}
