#pragma once
// The one-way stored form of user passwords: an Argon2id hash in libsodium's
// text form ("$argon2id$v=19$m=...,t=...,p=...$salt$hash", at most 128
// characters, so it fits a 150-character column). The clear text is never kept.

#include <QString>

namespace tdv::os {

// A new stored form of `plain`, with a fresh random salt: two calls give two
// different texts that both verify. Throws std::runtime_error when the
// library cannot be initialised or the memory the hash needs is not available.
QString hashPassword(const QString &plain);

// True when `plain` is the password `stored` was made from. False for any
// text that is not a stored form (empty, clear text, truncated).
bool verifyPassword(const QString &plain, const QString &stored);

// True when `stored` looks like a stored form ("$argon2..."), e.g. to tell a
// hashed password column from one still holding clear text.
bool isHashedForm(const QString &stored);

} // namespace tdv::os
