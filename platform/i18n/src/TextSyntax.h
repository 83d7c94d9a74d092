#pragma once
// The text syntax shared by the translation store and the string library:
//   key = French | English | Arabic
// Each text is bare (surrounding blanks dropped) or quoted ("...", every
// character kept). Escapes, in both forms: \\ \| \" \r \n \t and \s (a space
// kept at either end of a bare text). A bare '|' separates texts.

#include <QString>
#include <QStringList>

namespace tdv::i18n::detail {

// Splits what follows '=' into its texts. On a syntax error returns false with
// the reason in *error.
bool splitTexts(QStringView rest, QStringList *texts, QString *error);

// One text written back in the syntax above: bare when that keeps it intact,
// quoted otherwise.
QString encodeText(const QString &text);

// The lines of a UTF-8 file (a leading byte-order mark and CR-LF endings
// dropped). Throws FileFormatError (line 0) when the file cannot be read.
QStringList readLines(const QString &path);
QStringList splitLines(const QString &text);

} // namespace tdv::i18n::detail
