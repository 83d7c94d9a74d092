/*
 * Turns a password into a self-describing libsodium hash string and checks a password against such
 * a string. Both hashPassword and verifyPassword initialise libsodium once through ensureSodium.
 * Both hold the password's UTF-8 bytes in a SecretBytes holder, so that copy is zeroed on every
 * exit, thrown errors included. verifyPassword first rejects stored text that isHashedForm does
 * not recognise or that would not fit a terminated buffer, so the library only sees well-formed
 * candidates.
 */
#include "platform/os/PasswordHash.h"

#include <QByteArray>
#include <cstring>
#include <sodium.h>
#include <stdexcept>

namespace tdv::os {

namespace {

void ensureSodium()
{
    // sodium_init is thread-safe and idempotent; the static keeps it to one call.
    static const bool ready = sodium_init() >= 0;
    // The static also keeps a failed result, so every later call throws again without retrying
    // initialisation.
    if (!ready)
        throw std::runtime_error("the password library could not be initialised");
}

// The UTF-8 bytes of a password, wiped when the holder goes out of scope.
class SecretBytes {
public:
    explicit SecretBytes(const QString &text) : bytes_(text.toUtf8()) {}
    ~SecretBytes()
    {
        if (!bytes_.isEmpty())
            sodium_memzero(bytes_.data(), size_t(bytes_.size()));
    }
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    const char *data() const { return bytes_.constData(); }
    unsigned long long size() const { return static_cast<unsigned long long>(bytes_.size()); }

private:
    QByteArray bytes_;
};

} // namespace

QString hashPassword(const QString &plain)
{
    ensureSodium();
    const SecretBytes secret(plain);
    // crypto_pwhash_str writes a NUL-terminated ASCII string into this zeroed buffer, so the
    // Latin-1 conversion below loses nothing.
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("not enough memory to hash the password");
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &plain, const QString &stored)
{
    if (!isHashedForm(stored))
        return false;
    const QByteArray form = stored.toLatin1();
    // A stored form of crypto_pwhash_STRBYTES bytes or more would leave no room for the
    // terminator, and an embedded NUL would cut it short, so both are refused before copying.
    if (form.size() >= qsizetype(crypto_pwhash_STRBYTES) || form.contains('\0'))
        return false;
    ensureSodium();
    char str[crypto_pwhash_STRBYTES] = {};
    memcpy(str, form.constData(), size_t(form.size()));
    const SecretBytes secret(plain);
    return crypto_pwhash_str_verify(str, secret.data(), secret.size()) == 0;
}

bool isHashedForm(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2"));
}

} // namespace tdv::os
