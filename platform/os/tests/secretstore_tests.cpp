/*
 * Tests SecretStore, which turns secrets into 'enc1:'-prefixed text under a key file in a given
 * folder, and back again. The fixture gives each test its own temporary folder and reads the key
 * file's permission bits. The tests cover round trips, creation of an owner-only key on first
 * protect, and rejection of altered or foreign text. They also cover pass-through of unprefixed
 * values, errors that omit the secret, and the XDG-based default folder.
 */
#include "platform/os/SecretStore.h"

#include "platform/os/tests/helpers/QtPrinters.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tdv::os;

namespace {

class SecretStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString keyFolder() const { return dir.filePath(QStringLiteral("config/tradivo")); }
    // Keeps only the permission, setuid, setgid and sticky bits, so 0600 compares exactly.
    mode_t keyMode(const SecretStore &store) const
    {
        struct stat st {};
        ::stat(QFile::encodeName(store.keyFilePath()).constData(), &st);
        return st.st_mode & 07777;
    }
};

} // namespace

TEST_F(SecretStoreTest, RoundTripKeepsTheTextAndHidesIt)
{
    const SecretStore store(keyFolder());
    // Includes a long value and a plain value that already starts with 'enc1:', which must still
    // be wrapped rather than taken as protected.
    const QStringList secrets = {
        QStringLiteral("motdepasse"),   QStringLiteral("Élève:ça;=\"coûte\" 100%"),
        QStringLiteral("كلمة السر"),    QStringLiteral("enc1:looks-protected-but-is-plain"),
        QString(300, QLatin1Char('x')),
    };
    for (const QString &plain : secrets) {
        const QString stored = store.protect(plain);
        EXPECT_TRUE(stored.startsWith(QStringLiteral("enc1:")));
        EXPECT_FALSE(stored.contains(plain));
        EXPECT_EQ(store.unprotect(stored), plain);
        EXPECT_EQ(store.unprotectOrPlain(stored), plain);
        // A fresh nonce each time: equal secrets do not give equal texts.
        EXPECT_NE(store.protect(plain), stored);
    }
    // Another store on the same folder reads what the first wrote.
    EXPECT_EQ(SecretStore(keyFolder()).unprotect(store.protect(QStringLiteral("partage"))),
              QStringLiteral("partage"));
}

TEST_F(SecretStoreTest, KeyFileIsCreatedOnFirstUseReadableByItsOwnerOnly)
{
    const SecretStore store(keyFolder());
    // Constructing a store writes nothing; the key appears on the first protect.
    EXPECT_FALSE(QFileInfo::exists(store.keyFilePath()));
    store.protect(QStringLiteral("secret"));
    ASSERT_TRUE(QFileInfo::exists(store.keyFilePath()));
    // Owner read and write only, and the key is 32 bytes long.
    EXPECT_EQ(keyMode(store), mode_t(0600));
    EXPECT_EQ(QFileInfo(store.keyFilePath()).size(), 32);
    struct stat st {};
    ::stat(QFile::encodeName(keyFolder()).constData(), &st);
    EXPECT_EQ(st.st_mode & 0077, mode_t(0)) << "the key folder is private too";
    // No temporary file is left beside the key.
    EXPECT_EQ(QDir(keyFolder()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("secret.key")}));

    // A key file opened up by someone is made private again when used.
    ASSERT_EQ(::chmod(QFile::encodeName(store.keyFilePath()).constData(), 0644), 0);
    // The file was widened to 0644 above; this protect sets it back to 0600, and the same key
    // still decrypts.
    const QString stored = store.protect(QStringLiteral("secret"));
    EXPECT_EQ(keyMode(store), mode_t(0600));
    EXPECT_EQ(store.unprotect(stored), QStringLiteral("secret"));
}

TEST_F(SecretStoreTest, AlteredOrForeignTextIsRefused)
{
    const SecretStore store(keyFolder());
    const QString stored = store.protect(QStringLiteral("motdepasse"));
    // 5 is the length of 'enc1:', so body is the encoded payload alone.
    const QString body = stored.mid(5);

    QString flipped = stored;
    const int at = 5 + body.size() / 2;
    // Swaps a middle character for 'A', or for 'B' if it already is 'A', so the text is certain to
    // change.
    flipped[at] = flipped[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    const QStringList bad = {
        flipped,
        stored.left(stored.size() - 4),          // truncated
        QStringLiteral("enc1:") + body.left(20), // shorter than nonce and tag
        QStringLiteral("enc1:!!not base64!!"),
        QStringLiteral("enc1:"),
    };
    for (const QString &text : bad) {
        // Broken 'enc1:' text gives nullopt here and an empty string from unprotectOrPlain.
        EXPECT_EQ(store.unprotect(text), std::nullopt) << text.toStdString();
        // Never handed on as if it were the password itself.
        EXPECT_EQ(store.unprotectOrPlain(text), QString()) << text.toStdString();
    }

    // Made under another key (another user or machine).
    const SecretStore other(dir.filePath(QStringLiteral("elsewhere")));
    // A store on another folder does not have the first key, so decryption fails.
    EXPECT_EQ(other.unprotect(stored), std::nullopt);
}

TEST_F(SecretStoreTest, ClearValueOfAnOlderInstallationIsReadAsItIs)
{
    const SecretStore store(keyFolder());
    // Text without the 'enc1:' prefix, including 'enc2:x' and the empty string, comes back
    // unchanged from unprotectOrPlain while unprotect rejects it.
    for (const QString &old : {QStringLiteral("motdepasse"), QStringLiteral("enc2:x"), QString()}) {
        EXPECT_EQ(store.unprotectOrPlain(old), old);
        EXPECT_EQ(store.unprotect(old), std::nullopt);
    }
    // Reading creates no key.
    EXPECT_FALSE(QFileInfo::exists(store.keyFilePath()));
    // An empty password is written empty.
    EXPECT_EQ(store.protect(QString()), QString());
    EXPECT_FALSE(QFileInfo::exists(store.keyFilePath()));
}

TEST_F(SecretStoreTest, UnusableKeyFolderThrowsWithoutTheSecret)
{
    // A regular file stands where a folder is needed, so the key folder beneath it cannot be
    // created.
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const SecretStore store(blocker + QStringLiteral("/tradivo"));
    try {
        store.protect(QStringLiteral("TopSecret42"));
        FAIL() << "protect should have thrown";
    } catch (const SecretStoreError &e) {
        // The error message must not contain the secret being protected.
        EXPECT_EQ(QString::fromLocal8Bit(e.what()).indexOf(QStringLiteral("TopSecret42")), -1);
    }

    // A damaged key file is not silently replaced (that would lose every
    // secret written under it).
    const SecretStore damaged(keyFolder());
    ASSERT_TRUE(QDir().mkpath(keyFolder()));
    QFile key(damaged.keyFilePath());
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    key.write("short");
    key.close();
    EXPECT_THROW(damaged.protect(QStringLiteral("x")), SecretStoreError);
    // Still 5 bytes: the short key was neither overwritten nor regenerated.
    EXPECT_EQ(QFileInfo(damaged.keyFilePath()).size(), 5);
}

TEST(SecretStoreFolder, DefaultFolderFollowsXdgConfigHome)
{
    // Records the value and whether it was set so it can be restored; if it was unset, qunsetenv
    // below already leaves it that way.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/srv/conf");
    // The folder is the XDG config home plus 'tradivo', with ~/.config used when the variable is
    // unset.
    EXPECT_EQ(SecretStore::defaultFolder(), QStringLiteral("/srv/conf/tradivo"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SecretStore::defaultFolder(), QDir::homePath() + QStringLiteral("/.config/tradivo"));
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
}
