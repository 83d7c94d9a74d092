/*
 * Loads the stamp-duty library on first use and calls its entry. One process-wide Loaded record,
 * guarded by its mutex, holds the chosen path, the loaded library and entry, and the reason for a
 * failure. load runs at most once per path, from either stampAmount or libraryProblem, and
 * setLibraryPath clears the record so the next call loads again. A library is kept only when
 * GetMontantTimbre resolves and the exported shape string equals this program's type name for that
 * entry.
 */
#include "libs/fiscora/FiscoraClient.h"

#include "platform/i18n/Translator.h"
#include "platform/os/Library.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>

namespace tdv::fiscora {

namespace {

using StampEntry = int64_t (*)(int64_t, int64_t, const char *);

// problem stays empty on success. tried is set even when loading fails, so the failure is reported
// again without a new attempt.
struct Loaded {
    std::mutex mutex;
    QString overridePath;
    std::unique_ptr<tdv::os::Library> library;
    StampEntry entry = nullptr;
    QString problem;
    bool tried = false;
};

Loaded &state()
{
    static Loaded s;
    return s;
}

QString defaultPath()
{
    const QString besideProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/libFiscora.so");
#ifdef TRADIVO_FISCORA_BUILD_PATH
    // The build's own file is used only when no file sits beside the program.
    if (!QFileInfo::exists(besideProgram) && QFileInfo::exists(QStringLiteral(TRADIVO_FISCORA_BUILD_PATH)))
        return QStringLiteral(TRADIVO_FISCORA_BUILD_PATH);
#endif
    return besideProgram;
}

QString text(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("ProgramLibraries"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

// Loads once; `s.mutex` held.
void load(Loaded &s)
{
    if (s.tried)
        return;
    s.tried = true;
    const QString path = s.overridePath.isEmpty() ? defaultPath() : s.overridePath;
    auto library = std::make_unique<tdv::os::Library>(path);
    if (!library->isLoaded()) {
        s.problem = library->errorString();
        return;
    }
    // The shape symbol is a const char* variable, so resolve gives its address and the pointer
    // stored there is copied out.
    const void *shapeAddress = library->resolve("GetMontantTimbre_TradivoShape");
    const char *shape = nullptr;
    if (shapeAddress)
        std::memcpy(&shape, shapeAddress, sizeof shape);
    const char *expected = typeid(std::remove_pointer_t<StampEntry>).name();
    auto entry = library->entry<StampEntry>("GetMontantTimbre");
    if (!entry || !shape || std::strcmp(shape, expected) != 0) {
        s.problem = text("strmsgLibraryOtherVersion", "faite pour une autre version du programme");
        return;
    }
    s.entry = entry;
    // On a refusal the local unique_ptr unloads the library on return, so only an accepted library
    // is ever stored.
    s.library = std::move(library);
}

} // namespace

int64_t stampAmount(int64_t amount, int64_t rate, const char *token)
{
    Loaded &s = state();
    std::lock_guard<std::mutex> hold(s.mutex);
    load(s);
    // libraryPath takes no lock, so calling it here while the mutex is held does not block.
    if (!s.entry)
        throw FiscoraUnavailable(
            (text(
                 "strmsgFiscoraUnavailable",
                 "Le droit de timbre ne peut pas être calculé : la bibliothèque %1 ne peut pas être utilisée "
                 "(%2). Réinstallez le programme.")
                 .arg(libraryPath(), s.problem))
                .toStdString());
    return s.entry(amount, rate, token);
}

QString libraryProblem()
{
    Loaded &s = state();
    std::lock_guard<std::mutex> hold(s.mutex);
    load(s);
    return s.problem;
}

QString libraryPath()
{
    const QString path = state().overridePath;
    return path.isEmpty() ? defaultPath() : path;
}

void setLibraryPath(const QString &absolutePath)
{
    Loaded &s = state();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.overridePath = absolutePath;
    s.entry = nullptr;
    s.library.reset();
    s.problem.clear();
    s.tried = false;
}

} // namespace tdv::fiscora
