#pragma once
// The error every data file of the translation layer raises when it cannot be
// read: the translation store, the numbered string library and the picture
// map. The message names the file and, for a faulty line, its number.

#include <QString>
#include <stdexcept>

namespace tdv::i18n {

class FileFormatError : public std::runtime_error {
public:
    // line 0: the file as a whole (missing, unreadable).
    FileFormatError(const QString &fileName, int line, const QString &reason);

    QString fileName() const { return fileName_; }
    int line() const { return line_; }
    QString reason() const { return reason_; }
    QString message() const { return QString::fromStdString(what()); }

private:
    QString fileName_;
    int line_;
    QString reason_;
};

} // namespace tdv::i18n
