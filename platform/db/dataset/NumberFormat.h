#pragma once
// Display formats of numbers, as fields and reports write them.
//
// Pattern characters: '0' a digit always shown, '#' a digit shown when
// significant, '.' the decimal point. Spaces (or commas) between the digit
// placeholders of the integer part are group separators, written as they
// are: 1234567.5 with "# ### ##0.00" gives "1 234 567.50". Other text before
// or after the digits is written as it is (quote it to use a pattern
// character literally). Up to three sections separated by ';' give the
// formats of positive, negative and zero values; without a negative section
// negative values get a leading '-'. Values are rounded half away from zero
// on their shortest decimal form (2.675 with "0.00" gives "2.68"). An empty
// pattern gives the general form (up to 15 significant digits).

#include <QString>

namespace tdv::db {

QString formatNumber(double value, const QString &pattern);

} // namespace tdv::db
