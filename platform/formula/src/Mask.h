#pragma once
// File-name mask matching without regard to case: "*" any run of characters,
// "?" one character, "[abc]", "[a-z]" and "[!a-z]" one character of (or not
// of) a set. An unclosed "[" makes the mask invalid.

#include <QString>

namespace tdv::formula::detail {

// False in valid when the mask cannot be read.
bool matchesMask(const QString &text, const QString &mask, bool &valid);

} // namespace tdv::formula::detail
