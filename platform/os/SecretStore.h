#pragma once
// Secrets the program must be able to read back (the share password of the
// installation settings), kept protected on disk: XSalsa20-Poly1305
// (libsodium secretbox) under a key of this machine's user, stored in a file
// only its owner may read (0600) and created with random bytes on first use.
//
// Protected text is "enc1:" followed by Base64(nonce + sealed bytes). Text
// without that prefix was written in the clear by an older installation;
// unprotectOrPlain() returns it as it is, and the caller writes it back
// protected at its next write. Neither the clear text nor the key ever appear
// in an error message; buffers that held them are wiped.

#include <QString>
#include <optional>
#include <stdexcept>

namespace tdv::os {

class SecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SecretStore {
public:
    // $XDG_CONFIG_HOME/tradivo, or ~/.config/tradivo.
    static QString defaultFolder();
    static QString prefix(); // "enc1:"

    // `keyFolder` holds the key file; empty means defaultFolder().
    explicit SecretStore(const QString &keyFolder = {});

    QString keyFilePath() const;

    // The protected form of `plain`; an empty text stays empty. Creates the
    // key file when missing. Throws SecretStoreError when the key cannot be
    // created or read.
    QString protect(const QString &plain) const;

    // The clear text of a protected form; nothing when `text` is not one, was
    // altered, or was made with another key.
    std::optional<QString> unprotect(const QString &text) const;

    // For values read from a settings file: protected text is unprotected;
    // text without the prefix is an old clear value and returned unchanged; a
    // protected form that does not open gives an empty text.
    QString unprotectOrPlain(const QString &text) const;

    static bool isProtected(const QString &text);

private:
    QString folder_;
};

} // namespace tdv::os
