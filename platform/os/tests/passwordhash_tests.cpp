/*
 * Checks hashPassword, verifyPassword and isHashedForm. Hashes are argon2id strings that fit the
 * 150-character column, and each is salted, so equal inputs give different hashes. Only the exact
 * password verifies against a well-formed stored value, and clear or malformed stored text never
 * verifies.
 */
#include "platform/os/PasswordHash.h"

#include <gtest/gtest.h>

using namespace tdv::os;

TEST(PasswordHash, StoredFormVerifiesOnlyTheRightPassword)
{
    const QString plain = QString::fromUtf8("Mot de passe é€ 42");
    const QString stored = hashPassword(plain);
    EXPECT_TRUE(isHashedForm(stored));
    EXPECT_TRUE(stored.startsWith(QLatin1String("$argon2id$"))) << stored.toStdString();
    EXPECT_LE(stored.size(), 150); // the width of the password column
    EXPECT_FALSE(stored.contains(plain));

    EXPECT_TRUE(verifyPassword(plain, stored));
    // Differs from plain by one accent. An empty password and a stored value one character short
    // must fail as well.
    EXPECT_FALSE(verifyPassword(QString::fromUtf8("Mot de passe e€ 42"), stored));
    EXPECT_FALSE(verifyPassword(QString(), stored));
    EXPECT_FALSE(verifyPassword(plain, stored.left(stored.size() - 1)));
}

TEST(PasswordHash, EachHashHasItsOwnSalt)
{
    const QString a = hashPassword(QStringLiteral("same"));
    const QString b = hashPassword(QStringLiteral("same"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(verifyPassword(QStringLiteral("same"), b));
    // An empty password still gets a real hash, which only the empty string matches.
    const QString empty = hashPassword(QString());
    EXPECT_TRUE(verifyPassword(QString(), empty));
    EXPECT_FALSE(verifyPassword(QStringLiteral(" "), empty));
}

TEST(PasswordHash, TextNotInStoredFormNeverVerifies)
{
    // A column still holding clear text must not let that text in.
    for (const char *stored : {"", "secret", "$argon2id$", "$argon2id$v=19$m=65536,t=2,p=1$garbage",
                               "$2y$10$abcdefghijklmnopqrstuv"}) {
        // Each value is tried both as its own password and against 'secret', so clear text left in
        // the column never matches itself.
        EXPECT_FALSE(verifyPassword(QString::fromLatin1(stored), QString::fromLatin1(stored))) << stored;
        EXPECT_FALSE(verifyPassword(QStringLiteral("secret"), QString::fromLatin1(stored))) << stored;
    }
    EXPECT_FALSE(isHashedForm(QStringLiteral("secret")));
    EXPECT_FALSE(isHashedForm(QString()));
    // An overlong value that only starts like a hash is refused.
    EXPECT_FALSE(verifyPassword(QStringLiteral("x"), QStringLiteral("$argon2") + QString(200, u'a')));
}
