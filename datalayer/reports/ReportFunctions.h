#pragma once
// Functions report templates may call besides the engine's own: amounts in
// words for cheques and invoices (English and French), day and minute
// differences, rounding and hundredths texts.
//
// RegisterReportFunctions() adds them to the engine's process-wide registry,
// where every template finds them by name (case does not matter):
//
//   RegisterReportFunctions();            // once, at start
//   "[ENLETTRE(<Facture.Net>)] dinars"    // in a template's text object
//
// Each one is also an ordinary C++ function under the same name.
//
// Dates follow the system's convention: only the wall-clock date and time
// count (no time zone, no daylight-saving shift), and an invalid date stands
// for day 0, 1899-12-30 at midnight.

#include "platform/db/Currency.h"

#include <QChar>
#include <QDateTime>
#include <QString>

// Days from the date of Olddate to the date of NewDate (times ignored: 23:59
// to 00:01 the next day is 1); 0 when NewDate's day comes first.
int DaysBetween(const QDateTime &Olddate, const QDateTime &NewDate);

// Minutes from Date1 to Date2, signed, with fractions (90 seconds: 1.5).
double TimeApartInMins(const QDateTime &Date1, const QDateTime &Date2);

// An amount written for a cheque, in upper case:
//   1234.56  ->  "***" + filler stars + "ONE THOUSAND TWO HUNDRED THIRTY FOUR AND 56/100"
// The amount is rounded to cents (halves away from zero, on the decimal the
// double names); the words write the whole part, up to the trillions. Texts
// shorter than 75 characters get filler stars right after the leading "***"
// up to 75; longer ones get none. An amount of 0 or less gives "ZERO".
// Throws std::invalid_argument for NaN or infinities, std::out_of_range
// from 10^15 up.
QString CurrencytoText(double rAmt);

// N in French words, each word preceded by one space: 21 " Vingt et Un",
// 80 " Quatre-Vingts", 200 " Deux Cents", 1000 " Mille", 0 " zéro",
// -5 "moins Cinq". Throws std::out_of_range beyond +-999 999 999 999 (the
// words stop at "Milliard").
QString ENLETTRE(qint64 N);
// The same words: a second name some templates use.
QString EnLettres(qint64 N);
// Kept for the templates that call it: always the empty text.
QString ConvetToLetter(qint64 N);

// Valeur in the general number format: rounded to Precision significant
// digits (1 to 19) halves away from zero, trailing zeros and a needless
// decimal separator dropped, no thousands separator; in scientific form
// ("1.2E3", "1E-5") when the whole part has more digits than Precision, the
// exponent written with at least Chiffre digits (0 to 4). Precision and
// Chiffre outside those ranges are brought to the nearest bound. The
// separator is the system's unless given.
QString ARRONDI(tdv::db::Currency Valeur, int Precision, int Chiffre);
QString ARRONDI(tdv::db::Currency Valeur, int Precision, int Chiffre, QChar decimalSeparator);

// The hundredths of the number Chaine names, as an integer without leading
// zero: "12.05" gives "5", "12.5" gives "50", "-12.05" gives "-5" (the number
// is held to four decimals, then the hundredths truncated). Chaine uses the
// system's decimal separator unless one is given; blanks around it are
// allowed, thousands separators are not. Throws std::invalid_argument when
// the text is no number, std::overflow_error beyond the currency range.
QString AFFICHERDECIMALE(const QString &Chaine);
QString AFFICHERDECIMALE(const QString &Chaine, QChar decimalSeparator);

// Adds the eight functions above, with their declarations, categories and
// descriptions, to tdv::report::FunctionRegistry::global(). Calling it again
// changes nothing; a function of the same name registered by someone else is
// replaced.
void RegisterReportFunctions();
// Takes them out of the registry again.
void UnregisterReportFunctions();
