#pragma once
// Calls into the program's four libraries (reports, extensions, stock,
// backup). Each call loads the library file by absolute path from the
// program's library folder (never from a search path), looks the entry up as
// a presence test, calls it and unloads it. The program also links against
// the libraries, so the loaded count only drops back after the call.
//
// Entry points are extern "C", take plain integers and zero-terminated texts
// (copied by the library during the call) and the module handles of the
// picture and text libraries, which stay owned by the program.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <type_traits>
#include <typeinfo>

enum class TradivoLibrary { Rapporta, Annexa, Stocks, Sauvegra };

// "libRapporta.so", "libAnnexa.so", "libStocks.so", "libSauvegra.so".
QString LibraryFileName(TradivoLibrary lib);
// The folder the libraries are loaded from: the folder of the running
// executable unless SetLibraryFolder named another (tests).
QString LibraryFolder();
void SetLibraryFolder(const QString &absoluteFolder);
// LibraryFolder() + "/" + LibraryFileName(lib).
QString LibraryFilePath(TradivoLibrary lib);

// The caller token of this build (TRADIVO_CALLER_TOKEN): a version handshake
// between our own binaries, not a secret.
const char *CallerToken();

// The version of the contract between the program and its libraries: the
// entry signatures below, their arguments' meaning and the frame they run
// in. Each library exports it as the data symbol kLibraryContractSymbol
// (libs/common/LibraryContract.cpp); the program calls nothing in a library
// whose value differs. Raise it with every incompatible change.
inline constexpr quint32 kLibraryContractVersion = 1;
inline constexpr const char *kLibraryContractSymbol = "TradivoLibraryContract";

// Each entry's own shape: the mangled type of its function, which names its
// result and the type of every argument in order. A library exports it
// beside each entry as the data symbol "<entry>_TradivoShape" (a pointer to
// the text; TRADIVO_ENTRY_SHAPE in libs/common/EntryPoint.h), and the
// program calls an entry only when it has exactly the shape the program
// calls it through: a library that kept the contract version but changed
// one entry is refused for that entry, never called with the wrong
// arguments.
template <class Entry> const char *EntryShape()
{
    return typeid(std::remove_pointer_t<Entry>).name();
}
inline constexpr const char *kEntryShapeSuffix = "_TradivoShape";
// The shape the program calls `entry` through; null for an entry it does
// not call.
const char *ExpectedEntryShape(const char *entry);

enum class LibraryState {
    Ready,         // loaded, same contract
    Missing,       // no such file
    Unloadable,    // the file is not a library this system can load (damaged, other machine)
    NoContract,    // a library without the contract symbol
    OtherContract, // made for another version of the program
    WrongShape,    // an entry it exports has no shape or another one (detail: the entry)
};
struct LibraryCheck {
    TradivoLibrary library;
    LibraryState state = LibraryState::Missing;
    QString detail; // the loader's message, or the contract found
};
// Loads the library, checks its contract and the shape of every entry it
// exports that the program calls, unloads it.
LibraryCheck CheckLibrary(TradivoLibrary lib);
// The libraries that cannot be used, one line each ("libAnnexa.so : ..."),
// in the interface language; empty when all four are ready. The stamp-duty
// library (libFiscora.so) is checked with them.
QStringList LibraryProblems();
// At program start: one warning box listing LibraryProblems() when there is
// any (also written to the error log). The program goes on; the commands of
// those libraries stay unavailable.
void ReportLibraryProblemsAtStart();

// Loads the library, checks its contract, looks `entry` up and, when it is
// there with the shape the program calls it through, calls invoke(address);
// unloads afterwards. False, with nothing called, when the file cannot be
// loaded, holds another contract (or none), has no such entry or gives it
// another shape.
bool CallLibraryEntry(TradivoLibrary lib, const char *entry,
                      const std::function<void(void *address)> &invoke);
// Presence test only (load, resolve, unload).
bool LibraryHasEntry(TradivoLibrary lib, const char *entry);

// Signatures of the entry points, in argument order.
extern "C" {
// Reports library (16 statements) and fmMvtStock / fmRegulationStock of the
// stock library.
typedef void (*TStandardEntry)(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                               const char *alias, const char *userName, const char *edition,
                               const char *token, quintptr imageModule, quintptr stringModule);
// fmListeNumeroSerie: one unused text between the token and the picture module.
typedef void (*TNumSerieEntry)(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                               const char *alias, const char *userName, const char *edition,
                               const char *token, const char *unused, quintptr imageModule,
                               quintptr stringModule);
// fmEmplacement: no token, no edition.
typedef void (*TEmplacementEntry)(quintptr appHandle, qint32 userId, quint16 userLevel, qint32 language,
                                  const char *alias, const char *userName, quintptr imageModule,
                                  quintptr stringModule);
// fmMaintenance, fmConfigMail, fmAbout, fmInfoSysteme.
typedef void (*TAnnexaEntry)(quintptr appHandle, qint32 userId, qint32 language, const char *alias,
                             const char *userName, const char *token, quintptr imageModule,
                             quintptr stringModule);
// fmPreference.
typedef void (*TPreferenceEntry)(quintptr appHandle, qint32 userId, qint32 language, const char *alias,
                                 const char *userName, const char *token, const char *edition,
                                 quintptr imageModule, quintptr stringModule);
// fmTabBord.
typedef void (*TTabBordEntry)(quintptr appHandle, qint32 userId, qint32 language, qint32 captionNumber,
                              const char *alias, const char *userName, const char *token, const char *edition,
                              quintptr imageModule, quintptr stringModule);
// fmMessagerie.
typedef void (*TMessagerieEntry)(quintptr appHandle, qint32 userId, qint32 language, const char *recipient,
                                 const char *mode, const char *attachment, const char *alias,
                                 const char *userName, const char *edition, const char *token,
                                 quintptr imageModule, quintptr stringModule);
// frmFirstStartAssist.
typedef void (*TFirstStartEntry)(quint8 newDossier, quintptr appHandle, qint32 language, const char *alias,
                                 quintptr imageModule, quintptr stringModule);
// fmBackupRestore: 0 nothing done, 1 backup written, 2 restore done.
typedef qint16 (*TBackupRestoreEntry)(quintptr appHandle, qint32 userId, qint32 language,
                                      const char *restoreFile, const char *alias, const char *aliasPath,
                                      const char *mode, const char *userName, const char *token,
                                      const char *installType, quintptr imageModule, quintptr stringModule);
// ShowFormAutomaticBackUp: 1 = the user chose to close without a backup.
typedef qint32 (*TAutomaticBackupEntry)(quintptr appHandle, qint32 userId, qint32 language, const char *alias,
                                        const char *userName, const char *token, quintptr imageModule,
                                        quintptr stringModule);
}
