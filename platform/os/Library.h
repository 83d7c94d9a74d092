#pragma once
// A shared library loaded by absolute path for as long as the object lives.
// Bare names and relative paths are refused, so the system's search path
// (and the current folder) never decides which file is loaded.

#include <QString>

namespace tdv::os {

class Library {
public:
    Library() = default;
    // Loads at once; check isLoaded() / errorString().
    explicit Library(const QString &absolutePath);
    ~Library(); // unloads
    Library(Library &&other) noexcept;
    Library &operator=(Library &&other) noexcept;
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    // Loads the library (unloading the one held before). False with a message
    // when the path is not absolute or the library cannot be loaded.
    bool load(const QString &absolutePath);
    void unload();
    bool isLoaded() const { return handle_ != nullptr; }
    QString path() const { return path_; }
    QString errorString() const { return error_; }

    // The address of an exported entry; nullptr when the library is not
    // loaded or has no such entry (a presence test).
    void *resolve(const char *name) const;
    template <typename Function> Function entry(const char *name) const
    {
        return reinterpret_cast<Function>(resolve(name));
    }

private:
    void *handle_ = nullptr;
    QString path_;
    QString error_;
};

} // namespace tdv::os
