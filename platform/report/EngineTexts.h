#pragma once
// The report engine's own few texts (page words, day and month names,
// error messages) in French and English. The host sets the language from its
// interface language; French is the default and the fallback.

#include <QString>

namespace tdv::report {

enum class EngineLanguage { French, English };

void setEngineLanguage(EngineLanguage language);
EngineLanguage engineLanguage();

enum class EngineText {
    Page,
    PageOfPages, // "Page %1 / %2"
    TemplateTooLarge,
    TemplateUnreadable,
    NotATemplate,
    UnsupportedVersion,
    UnknownElement,
    UnknownAttribute,
    BadAttributeValue,
    MissingAttribute,
    TooDeep,
    TooManyElements,
    DtdRefused,
    DuplicateName,
    BandOutOfPlace,
    ExpressionInObject,
    ExprSyntax,
    ExprUnexpectedEnd,
    ExprUnclosedString,
    ExprUnclosedBracket,
    ExprUnknownIdentifier,
    ExprUnknownDataSet,
    ExprUnknownField,
    ExprUnknownFunction,
    ExprArgumentCount,
    ExprNotANumber,
    ExprNotADate,
    ExprDivisionByZero,
    ExprTypeMismatch,
    ExprBadFormat,
    ExprUnknownBand,
    ExprNoDataBand,
    ExprAggregateHere,
    ExprTooComplex,
    ExprVariableCycle,
    ExprFunctionFailed,
    PreparedUnreadable,
    CannotWrite,
    TooManyPages,
    Cancelled,
    UnknownSymbology,
    FunctionNameTaken,
    NumberError, // printed instead of a number that is not finite
    Preparing,   // "Préparation du document : page %1"
    CancelButton,
    BarcodeEmpty,        // nothing to encode
    BarcodeTooLong,      // more than 200 characters
    BarcodeDigitsOnly,   // "%1" symbology name, "%2" lengths
    BarcodeCheckDigit,   // "%1" symbology name, "%2" the check digit expected
    BarcodeNotEncodable, // "%1" the encoder's own words
    ObjectNotPrinted,    // "%1" page number, "%2" object name, "%3" the reason
};

// The text in the active language; %1, %2... are filled by the caller with
// QString::arg.
QString engineText(EngineText id);

// Day and month names for date formats (1-based: Monday = 1, January = 1).
QString longDayName(int day);
QString shortDayName(int day);
QString longMonthName(int month);
QString shortMonthName(int month);

} // namespace tdv::report
