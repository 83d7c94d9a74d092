#pragma once
// Numbers written and read as the evaluator does, whatever the locale of the
// process: "." as the decimal separator, fixed notation, 12 decimals at most.

#include <QString>
#include <QStringView>

#include <cstdint>

namespace tdv::formula::detail {

// Reads a decimal number: blanks and control characters around it are
// ignored, "," counts as ".", an exponent is allowed. False when the text is
// not a number (or overflows).
bool readNumber(QStringView text, long double &value);

// A number rounded to 12 decimals, kept as the whole count of 10^-12 units
// when it fits (so that its text and its value agree without writing it).
struct FixedNumber {
    bool fits = false;
    std::int64_t units = 0; // value * 10^12 when fits
    long double value = 0;  // the value read back from the written text
    QString text;           // written text when it does not fit
};
// False for infinities and NaN.
bool roundNumber(long double value, FixedNumber &out);
QString unitsText(std::int64_t units);

} // namespace tdv::formula::detail
