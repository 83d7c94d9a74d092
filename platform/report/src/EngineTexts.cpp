/*
 * Holds the engine's messages and day and month names in French and English, and hands them out in
 * the active language. The language is a process-wide atomic, French until setEngineLanguage
 * changes it, and it is read at every call. Texts fetched after a switch follow it; strings
 * already returned stay as they were. Messages carry %1, %2 placeholders that callers fill with
 * QString::arg. Lookups scan a table of id, French and English entries.
 */
#include "platform/report/EngineTexts.h"

#include <atomic>

namespace tdv::report {

namespace {

// Atomic, so a switch made on one thread is seen by lookups on others without a lock.
std::atomic<EngineLanguage> activeLanguage{EngineLanguage::French};

// One entry of the texts table; both strings are UTF-8 literals, decoded with fromUtf8 at each
// lookup.
struct TextPair {
    EngineText id;
    const char *french;
    const char *english;
};

// clang-format off
const TextPair texts[] = {
    {EngineText::Page, "Page", "Page"},
    {EngineText::PageOfPages, "Page %1 / %2", "Page %1 / %2"},
    {EngineText::TemplateTooLarge, "Modèle trop volumineux (%1 octets, au plus %2).",
     "Template too large (%1 bytes, at most %2)."},
    {EngineText::TemplateUnreadable, "Modèle illisible, ligne %1 : %2", "Unreadable template, line %1: %2"},
    {EngineText::NotATemplate, "Ce n'est pas un modèle de document.", "This is not a report template."},
    {EngineText::UnsupportedVersion, "Version de modèle %1 non prise en charge.",
     "Template version %1 is not supported."},
    {EngineText::UnknownElement, "Élément inconnu <%1> à la ligne %2.", "Unknown element <%1> at line %2."},
    {EngineText::UnknownAttribute, "Attribut inconnu « %1 » de <%2> à la ligne %3.",
     "Unknown attribute \"%1\" on <%2> at line %3."},
    {EngineText::BadAttributeValue, "Valeur incorrecte « %1 » de l'attribut « %2 » de <%3> à la ligne %4.",
     "Invalid value \"%1\" for attribute \"%2\" on <%3> at line %4."},
    {EngineText::MissingAttribute, "Attribut « %1 » manquant dans <%2> à la ligne %3.",
     "Missing attribute \"%1\" on <%2> at line %3."},
    {EngineText::TooDeep, "Modèle trop imbriqué.", "Template nested too deeply."},
    {EngineText::TooManyElements, "Modèle trop grand (plus de %1 éléments).",
     "Template too large (more than %1 elements)."},
    {EngineText::DtdRefused, "Les déclarations DTD et les entités ne sont pas admises dans un modèle.",
     "DTD declarations and entities are not allowed in a template."},
    {EngineText::DuplicateName, "Le nom « %1 » est utilisé deux fois dans le modèle.",
     "The name \"%1\" is used twice in the template."},
    {EngineText::BandOutOfPlace, "La bande « %1 » n'est pas à sa place : %2",
     "Band \"%1\" is out of place: %2"},
    {EngineText::ExpressionInObject, "Objet « %1 » : expression incorrecte « %2 » : %3",
     "Object \"%1\": bad expression \"%2\": %3"},
    {EngineText::ExprSyntax, "erreur de syntaxe à la position %1", "syntax error at position %1"},
    {EngineText::ExprUnexpectedEnd, "fin d'expression inattendue", "unexpected end of expression"},
    {EngineText::ExprUnclosedString, "chaîne non terminée", "unterminated string"},
    {EngineText::ExprUnclosedBracket, "crochet « [ » non fermé", "unclosed \"[\""},
    {EngineText::ExprUnknownIdentifier, "identificateur inconnu « %1 »", "unknown identifier \"%1\""},
    {EngineText::ExprUnknownDataSet, "jeu de données inconnu « %1 »", "unknown dataset \"%1\""},
    {EngineText::ExprUnknownField, "champ inconnu « %1 » dans « %2 »", "unknown field \"%1\" in \"%2\""},
    {EngineText::ExprUnknownFunction, "fonction inconnue « %1 »", "unknown function \"%1\""},
    {EngineText::ExprArgumentCount, "nombre d'arguments incorrect pour « %1 »",
     "wrong number of arguments for \"%1\""},
    {EngineText::ExprNotANumber, "« %1 » n'est pas un nombre", "\"%1\" is not a number"},
    {EngineText::ExprNotADate, "« %1 » n'est pas une date", "\"%1\" is not a date"},
    {EngineText::ExprDivisionByZero, "division par zéro", "division by zero"},
    {EngineText::ExprTypeMismatch, "types incompatibles pour « %1 »", "incompatible types for \"%1\""},
    {EngineText::ExprBadFormat, "format incorrect « %1 »", "invalid format \"%1\""},
    {EngineText::ExprUnknownBand, "bande de données inconnue « %1 »", "unknown data band \"%1\""},
    {EngineText::ExprNoDataBand, "aucune bande de données pour « %1 »", "no data band for \"%1\""},
    {EngineText::ExprAggregateHere, "« %1 » n'est pas admis ici", "\"%1\" is not allowed here"},
    {EngineText::ExprTooComplex, "expression trop complexe", "expression too complex"},
    {EngineText::ExprVariableCycle, "la variable « %1 » dépend d'elle-même",
     "variable \"%1\" depends on itself"},
    {EngineText::ExprFunctionFailed, "la fonction « %1 » a échoué : %2", "function \"%1\" failed: %2"},
    {EngineText::PreparedUnreadable, "Pages préparées illisibles : %1", "Unreadable prepared pages: %1"},
    {EngineText::CannotWrite, "Impossible d'écrire « %1 » : %2", "Cannot write \"%1\": %2"},
    {EngineText::TooManyPages, "Le document dépasse %1 pages.", "The document exceeds %1 pages."},
    {EngineText::Cancelled, "Préparation du document interrompue.", "Report preparation cancelled."},
    {EngineText::UnknownSymbology, "type de code-barres inconnu « %1 »", "unknown bar code type \"%1\""},
    {EngineText::FunctionNameTaken, "le nom de fonction « %1 » est déjà pris",
     "the function name \"%1\" is already taken"},
    {EngineText::NumberError, "#ERREUR", "#ERROR"},
    {EngineText::Preparing, "Préparation du document : page %1", "Preparing the document: page %1"},
    {EngineText::CancelButton, "Annuler", "Cancel"},
    {EngineText::BarcodeEmpty, "Le code à barre est vide.", "The bar code is empty."},
    {EngineText::BarcodeTooLong, "Le code à barre dépasse 200 caractères.",
     "The bar code exceeds 200 characters."},
    {EngineText::BarcodeDigitsOnly, "Un code %1 s'écrit avec %2 chiffres, sans autre caractère.",
     "A %1 code is made of %2 digits and nothing else."},
    {EngineText::BarcodeCheckDigit, "Le chiffre de contrôle du code %1 est faux : le dernier chiffre doit être %2.",
     "The check digit of the %1 code is wrong: the last digit must be %2."},
    {EngineText::BarcodeNotEncodable, "Ce texte ne peut pas être codé dans ce type de code à barre. %1",
     "This text cannot be encoded in this type of bar code. %1"},
    {EngineText::ObjectNotPrinted, "Page %1, « %2 » non imprimé : %3", "Page %1, \"%2\" not printed: %3"},
};

// Day arrays run from Monday to Sunday, month arrays from January to December; each French array
// lines up index by index with its English one.
const char *const longDaysFr[] = {"lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche"};
const char *const longDaysEn[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char *const shortDaysFr[] = {"lun.", "mar.", "mer.", "jeu.", "ven.", "sam.", "dim."};
const char *const shortDaysEn[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const longMonthsFr[] = {"janvier", "février", "mars", "avril", "mai", "juin", "juillet",
                                    "août", "septembre", "octobre", "novembre", "décembre"};
const char *const longMonthsEn[] = {"January", "February", "March", "April", "May", "June", "July",
                                    "August", "September", "October", "November", "December"};
const char *const shortMonthsFr[] = {"janv.", "févr.", "mars", "avr.", "mai", "juin", "juil.",
                                     "août", "sept.", "oct.", "nov.", "déc."};
const char *const shortMonthsEn[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul",
                                     "Aug", "Sep", "Oct", "Nov", "Dec"};
// clang-format on

QString pick(const char *const fr[], const char *const en[], int index, int count)
{
    // Indexes are 1-based; 0, negatives and values past count give an empty string instead of
    // reading outside the array.
    if (index < 1 || index > count)
        return {};
    const char *text = activeLanguage.load() == EngineLanguage::English ? en[index - 1] : fr[index - 1];
    return QString::fromUtf8(text);
}

} // namespace

void setEngineLanguage(EngineLanguage language)
{
    // Affects every later lookup on any thread.
    activeLanguage.store(language);
}

EngineLanguage engineLanguage()
{
    return activeLanguage.load();
}

QString engineText(EngineText id)
{
    // The first entry with the id wins, and the language is loaded only for that entry.
    for (const TextPair &t : texts) {
        if (t.id == id)
            return QString::fromUtf8(activeLanguage.load() == EngineLanguage::English ? t.english : t.french);
    }
    // An id absent from the table gives an empty string.
    return {};
}

QString longDayName(int day)
{
    // Day 1 is Monday and day 7 Sunday, the numbering of QDate::dayOfWeek.
    return pick(longDaysFr, longDaysEn, day, 7);
}
QString shortDayName(int day)
{
    return pick(shortDaysFr, shortDaysEn, day, 7);
}
QString longMonthName(int month)
{
    // Months run 1 to 12; the French short names carry their abbreviation point, except those
    // written in full, such as mars.
    return pick(longMonthsFr, longMonthsEn, month, 12);
}
QString shortMonthName(int month)
{
    return pick(shortMonthsFr, shortMonthsEn, month, 12);
}

} // namespace tdv::report
