#pragma once
// Windows-style ini files: [Section] headers and key=value lines. Sections and
// keys keep their order and spelling; look-ups ignore case, as on Windows.
// Lines that are neither (comments, blank lines) are kept in place.

#include <QString>
#include <QStringList>
#include <memory>

namespace tdv::os {

class IniFile {
public:
    // Reads the file when it exists; a missing file is an empty ini.
    explicit IniFile(const QString &path);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    QString path() const;
    bool exists() const; // the file existed when read (or has been saved)
    void reload();
    // Writes the file (UTF-8); returns false when it cannot be written.
    bool save() const;

    QStringList sections() const;
    QStringList keys(const QString &section) const;
    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def = 0) const;
    // "1", "true", "yes", "on" (any case) are true; "0", "false", "no", "off" false.
    bool readBool(const QString &section, const QString &key, bool def = false) const;

    // Setting a key of a missing section appends the section; a new key is
    // appended at the end of its section. A section, key or value that would
    // not read back as written - a line break in any of them, "=" in a key
    // or a key read as a header or comment, "]" in a section name - is
    // refused with std::invalid_argument and nothing changes.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);

    // The whole content as it would be saved.
    QString toText() const;

private:
    static void checkEntry(const QString &section, const QString &key, const QString &value);
    struct Data;
    std::unique_ptr<Data> d_;
};

} // namespace tdv::os
