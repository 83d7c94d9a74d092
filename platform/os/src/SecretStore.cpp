/*
 * Encrypts short secrets with a per-user key file and decrypts them again, as text made of the
 * prefix and the Base64 of nonce, MAC and ciphertext. protect reads the key, creating it on first
 * use when the file is missing, then seals the UTF-8 bytes with crypto_secretbox under a fresh
 * random nonce. unprotect reverses this but never creates a key. It reports a wrong prefix, bad
 * Base64, short data, a missing or unusable key, failed authentication or invalid UTF-8 as an
 * empty optional. The key and the plaintext live in Key and WipedBytes, which zero their bytes on
 * destruction.
 */
#include "platform/os/SecretStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdv::os {

namespace {

const char *const KeyFileName = "secret.key";

void ensureSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw SecretStoreError("the cryptography library could not be initialised");
}

// The key, wiped when it goes out of scope.
struct Key {
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    Key() = default;
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
};

// A byte buffer that is wiped before it is released.
class WipedBytes {
public:
    explicit WipedBytes(QByteArray bytes = {}) : bytes_(std::move(bytes)) {}
    ~WipedBytes()
    {
        if (!bytes_.isEmpty())
            sodium_memzero(bytes_.data(), size_t(bytes_.size()));
    }
    WipedBytes(const WipedBytes &) = delete;
    WipedBytes &operator=(const WipedBytes &) = delete;
    QByteArray &get() { return bytes_; }

private:
    QByteArray bytes_;
};

QString systemError(int err)
{
    return QString::fromLocal8Bit(strerror(err));
}

// Loops because read may return fewer bytes than asked. An interrupted call is retried, while an
// error or end of file before size bytes returns false.
bool readAll(int fd, unsigned char *out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Same loop as readAll for writes: a short write continues where it stopped, EINTR retries, and
// zero or a failure returns false.
bool writeAll(int fd, const unsigned char *in, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, in + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads the key file. False with `error` set when it is missing (ENOENT in
// `err`) or unusable. A key left readable by others is made private again.
bool readKey(const QString &path, Key &key, QString &error, int &err)
{
    err = 0;
    // With O_NOFOLLOW, opening fails when the key path itself is a symbolic link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        err = errno;
        error = QStringLiteral("cannot open the key file %1: %2").arg(path, systemError(err));
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // The key must be a regular file owned by the effective user and exactly
    // crypto_secretbox_KEYBYTES long; anything else is reported and nothing is read.
    if (ok && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
        error = QStringLiteral("the key file %1 is not a file of this user").arg(path);
        ok = false;
    } else if (ok && st.st_size != off_t(sizeof key.bytes)) {
        error = QStringLiteral("the key file %1 is damaged").arg(path);
        ok = false;
    } else if (ok) {
        // Any group or other permission bit leads to resetting the mode to 0600 before the key is
        // read.
        if ((st.st_mode & 0077) != 0)
            ::fchmod(fd, 0600);
        ok = readAll(fd, key.bytes, sizeof key.bytes);
        if (!ok)
            error = QStringLiteral("cannot read the key file %1").arg(path);
    }
    ::close(fd);
    return ok;
}

// Creates the key file unless another process got there first: the key is
// written to a private temporary file that is then linked under its final
// name, which fails rather than replacing a key already there.
void createKey(const QString &folder, const QString &path)
{
    if (!QDir(folder).exists()) {
        if (!QDir().mkpath(folder))
            throw SecretStoreError(
                QStringLiteral("cannot create the folder %1").arg(folder).toLocal8Bit().toStdString());
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    // mkostemp replaces the six X characters with a unique suffix and creates the file
    // exclusively, so concurrent callers never share a temporary file.
    QByteArray temp = QFile::encodeName(folder) + "/.secret.key-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // created 0600
    if (fd < 0)
        throw SecretStoreError(QStringLiteral("cannot create a key file in %1: %2")
                                   .arg(folder, systemError(errno))
                                   .toLocal8Bit()
                                   .toStdString());
    Key key;
    randombytes_buf(key.bytes, sizeof key.bytes);
    // fsync comes before linking so the key bytes are on disk before the key becomes visible under
    // its final name.
    const bool written =
        ::fchmod(fd, 0600) == 0 && writeAll(fd, key.bytes, sizeof key.bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        throw SecretStoreError(
            QStringLiteral("cannot write the key file in %1").arg(folder).toLocal8Bit().toStdString());
    }
    const QByteArray target = QFile::encodeName(path);
    // link fails with EEXIST when another process already placed a key, and that key is kept. The
    // temporary name is unlinked afterwards in every case, leaving either the new link or the
    // earlier key.
    if (::link(temp.constData(), target.constData()) != 0 && errno != EEXIST) {
        // File systems without hard links: a plain rename, when still absent.
        if (::access(target.constData(), F_OK) != 0)
            ::rename(temp.constData(), target.constData());
    }
    ::unlink(temp.constData());
}

} // namespace

// XDG_CONFIG_HOME is used only when it is set and absolute; otherwise ~/.config is the base, and
// the program's own subfolder is appended to either.
QString SecretStore::defaultFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base =
        !xdg.isEmpty() && QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + QLatin1String("/.config");
    return QDir::cleanPath(base + QLatin1String("/tradivo"));
}

QString SecretStore::prefix()
{
    return QStringLiteral("enc1:");
}

SecretStore::SecretStore(const QString &keyFolder)
    : folder_(keyFolder.isEmpty() ? defaultFolder() : QDir::cleanPath(keyFolder))
{
}

QString SecretStore::keyFilePath() const
{
    return folder_ + QLatin1Char('/') + QLatin1String(KeyFileName);
}

bool SecretStore::isProtected(const QString &text)
{
    return text.startsWith(prefix());
}

QString SecretStore::protect(const QString &plain) const
{
    // An empty secret returns empty text, with no key read or created.
    if (plain.isEmpty())
        return {};
    ensureSodium();
    Key key;
    QString error;
    int err = 0;
    if (!readKey(keyFilePath(), key, error, err)) {
        // Only a missing file (ENOENT) leads to creating a key. A foreign owner, a wrong size or a
        // read error throws rather than replace the existing file.
        if (err != ENOENT)
            throw SecretStoreError(error.toLocal8Bit().toStdString());
        createKey(folder_, keyFilePath());
        // Reads back whatever key ended up under the final name, which may be one another process
        // created in the meantime.
        if (!readKey(keyFilePath(), key, error, err))
            throw SecretStoreError(error.toLocal8Bit().toStdString());
    }
    WipedBytes message(plain.toUtf8());
    const QByteArray &m = message.get();
    // Layout is nonce, then MAC and ciphertext; for example a 5-byte UTF-8 secret gives 24 + 16 +
    // 5 = 45 bytes.
    QByteArray sealed(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + m.size(), '\0');
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    // The random nonce is written at the front and also passed as the nonce argument, so each call
    // seals with a fresh one that travels with the text.
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(m.constData()),
                          static_cast<unsigned long long>(m.size()), out, key.bytes);
    return prefix() + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> SecretStore::unprotect(const QString &text) const
{
    if (!isProtected(text))
        return std::nullopt;
    // AbortOnBase64DecodingErrors makes any invalid character give a failed decoding result
    // instead of a partial one.
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(prefix().size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray &sealed = *decoded;
    // Shorter data cannot hold a nonce and a MAC, and it would make the plaintext size computed
    // below negative.
    if (sealed.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    ensureSodium();
    Key key;
    QString error;
    int err = 0;
    if (!readKey(keyFilePath(), key, error, err))
        return std::nullopt;
    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    // cipherSize counts MAC plus ciphertext, as crypto_secretbox_open_easy expects; 45 sealed
    // bytes give 21 here and a 5-byte plaintext buffer.
    const qsizetype cipherSize = sealed.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    WipedBytes opened(QByteArray(cipherSize - qsizetype(crypto_secretbox_MACBYTES), '\0'));
    QByteArray &plain = opened.get();
    // A non-zero result means authentication failed, either because the key differs or because the
    // text was altered.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   in + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipherSize), in, key.bytes) != 0)
        return std::nullopt;
    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8);
    QString result = toUtf16(plain);
    // Bytes that decrypt but are not valid UTF-8 are rejected rather than turned into replacement
    // characters.
    if (toUtf16.hasError())
        return std::nullopt;
    return result;
}

// Text without the prefix is returned unchanged; prefixed text that cannot be decrypted becomes an
// empty string.
QString SecretStore::unprotectOrPlain(const QString &text) const
{
    if (!isProtected(text))
        return text;
    return unprotect(text).value_or(QString());
}

} // namespace tdv::os
