/*
 * Owns one shared library opened with dlopen, closing it when destroyed, reassigned or loaded
 * again. load takes absolute paths only and opens with RTLD_NOW | RTLD_LOCAL. Undefined symbols
 * therefore fail at load, and the library's symbols stay out of the global scope. On failure, load
 * keeps dlerror's text as the error. Moves hand the handle over and empty the source, so each
 * handle is closed once.
 */
#include "platform/os/Library.h"

#include <QDir>
#include <QFile>
#include <dlfcn.h>
#include <utility>

namespace tdv::os {

Library::Library(const QString &absolutePath)
{
    load(absolutePath);
}

Library::~Library()
{
    unload();
}

Library::Library(Library &&other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)),
      error_(std::move(other.error_))
{
}

Library &Library::operator=(Library &&other) noexcept
{
    if (this != &other) {
        unload();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool Library::load(const QString &absolutePath)
{
    unload();
    path_ = absolutePath;
    error_.clear();
    if (absolutePath.isEmpty() || !QDir::isAbsolutePath(absolutePath)) {
        error_ = QStringLiteral("a library is loaded by its absolute path only: \"%1\"").arg(absolutePath);
        return false;
    }
    // Clears any earlier error, so the message read after a failed dlopen belongs to this call.
    dlerror();
    // A path with a '/' is opened as it is, without the search path.
    handle_ = dlopen(QFile::encodeName(QDir::cleanPath(absolutePath)).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *message = dlerror();
        error_ =
            message ? QString::fromLocal8Bit(message) : QStringLiteral("cannot load %1").arg(absolutePath);
        return false;
    }
    return true;
}

void Library::unload()
{
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void *Library::resolve(const char *name) const
{
    if (!handle_ || !name)
        return nullptr;
    return dlsym(handle_, name);
}

} // namespace tdv::os
