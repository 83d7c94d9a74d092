/*
 * Turns any exception that reaches the interface into at most one error box and one call to an
 * optional reporter. guarded runs an action and, on a throw, hands the current exception to
 * handleException. handleException rethrows it to learn its type: a SilentAbort shows nothing, an
 * engine error gets a translated lead before the engine's own message, other standard exceptions
 * show their what() text, and anything else gets a generic message. report passes the raw text to
 * the reporter set through setErrorReporter, then shows the box through messageBox.
 */
#include "platform/ui/Guard.h"

#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

namespace tdv::ui {

namespace {
// A function-local static, so it exists on first use; it stays empty until setErrorReporter stores
// one, and while it is empty report only shows the box.
ErrorReporter &reporter()
{
    static ErrorReporter r;
    return r;
}

// text goes to the reporter, and is also the box text when shown is empty; a non-empty shown
// replaces it in the box only. Example: an engine error logs its message alone but shows the lead,
// a \r, then the message, and messageBox turns the \r into a line break.
void report(const QString &text, const QString &shown = {})
{
    if (reporter()) {
        // The reporter must not turn one error into a second one.
        try {
            reporter()(text);
        } catch (...) {
        }
    }
    // Shown even when the reporter threw, since that exception was swallowed above.
    messageBox(i18n::byLanguage(QStringLiteral("Erreur"), QStringLiteral("Error")),
               shown.isEmpty() ? text : shown, Icon::Error);
}

// What an engine error means for the user, in the interface language; the
// engine's own words follow as the detail.
QString engineErrorLead(db::ErrorCode code)
{
    using db::ErrorCode;
    // General, and any code not listed here, leaves the switch and gets the generic lead below.
    switch (code) {
    case ErrorCode::TableBusy:
        return i18n::byLanguage(
            QStringLiteral(
                "Ces données sont en cours de modification sur un autre poste. Réessayez dans un instant."),
            QStringLiteral("This data is being changed on another workstation. Try again in a moment."));
    case ErrorCode::KeyViolation:
        return i18n::byLanguage(QStringLiteral("Cette fiche existe déjà (clé en double)."),
                                QStringLiteral("This record already exists (duplicate key)."));
    case ErrorCode::NotFound:
        return i18n::byLanguage(QStringLiteral("Élément introuvable dans la base de données."),
                                QStringLiteral("Not found in the database."));
    case ErrorCode::NotOpen:
        return i18n::byLanguage(QStringLiteral("La table ou la base de données n'est pas ouverte."),
                                QStringLiteral("The table or database is not open."));
    case ErrorCode::NotExclusive:
        return i18n::byLanguage(
            QStringLiteral("Cette opération demande que personne d'autre n'utilise la table."),
            QStringLiteral("This operation needs the table to itself."));
    case ErrorCode::InvalidState:
        return i18n::byLanguage(QStringLiteral("Opération impossible dans l'état actuel de la fiche."),
                                QStringLiteral("This cannot be done in the record's current state."));
    case ErrorCode::InvalidValue:
        return i18n::byLanguage(QStringLiteral("Valeur incorrecte."), QStringLiteral("Invalid value."));
    case ErrorCode::Config:
        return i18n::byLanguage(QStringLiteral("La configuration du moteur de données est incorrecte."),
                                QStringLiteral("The data engine's configuration is wrong."));
    case ErrorCode::Conflict:
        return i18n::byLanguage(
            QStringLiteral("Ces données ont été modifiées en même temps sur un autre poste. Réessayez."),
            QStringLiteral("This data was changed on another workstation at the same moment. Try again."));
    case ErrorCode::ServerUnreachable:
        return i18n::byLanguage(QStringLiteral("Le serveur de base de données ne répond pas."),
                                QStringLiteral("The database server does not answer."));
    case ErrorCode::AccessDenied:
        return i18n::byLanguage(
            QStringLiteral("Le serveur de base de données refuse l'utilisateur ou ses droits."),
            QStringLiteral("The database server refuses the user or its rights."));
    case ErrorCode::NewerSchema:
        return i18n::byLanguage(
            QStringLiteral("Ces données viennent d'une version plus récente du programme."),
            QStringLiteral("This data comes from a later release of the program."));
    case ErrorCode::ConnectionLost:
        return i18n::byLanguage(
            QStringLiteral("La connexion au serveur de base de données a été perdue : l'opération en cours "
                           "n'a pas été enregistrée. La connexion est rétablie à l'opération suivante."),
            QStringLiteral("The connection to the database server was lost: the work under way was not "
                           "saved. The next action connects again."));
    case ErrorCode::RecordChanged:
        return i18n::byLanguage(
            QStringLiteral("La fiche a été modifiée par un autre utilisateur : vos modifications n'ont pas "
                           "été enregistrées. Rouvrez la fiche et recommencez."),
            QStringLiteral("The record was changed by another user: your changes were not saved. Open the "
                           "record again and redo them."));
    case ErrorCode::TooLong:
        return i18n::byLanguage(QStringLiteral("Texte trop long pour la zone : rien n'a été enregistré."),
                                QStringLiteral("Text too long for its field: nothing was saved."));
    case ErrorCode::General:
        break;
    }
    return i18n::byLanguage(QStringLiteral("Erreur de la base de données."),
                            QStringLiteral("Database error."));
}
} // namespace

// Replaces any earlier reporter; an empty one stops the reporting but not the boxes.
void setErrorReporter(ErrorReporter r)
{
    reporter() = std::move(r);
}

void handleException(std::exception_ptr error)
{
    // A null pointer does nothing.
    if (!error)
        return;
    // Nothing may escape from here: we are at the boundary.
    try {
        // Rethrowing is how the exception's type is found; the outer try takes anything report
        // itself throws, such as a failing message box.
        try {
            std::rethrow_exception(error);
        } catch (const SilentAbort &) {
            // The rule has shown its own box.
        } catch (const db::EngineError &e) {
            // The log keeps the engine's words; the box says what they mean.
            report(e.message(), engineErrorLead(e.code()) + QStringLiteral("\r") + e.message());
        } catch (const std::exception &e) {
            // what() is read as UTF-8 and is both the logged and the shown text.
            report(QString::fromUtf8(e.what()));
        } catch (...) {
            // A non-standard exception carries no text, so only the translated generic message is
            // logged and shown.
            report(i18n::byLanguage(QStringLiteral("Erreur inconnue"), QStringLiteral("Unknown error")));
        }
    } catch (...) {
    }
}

void handleCurrentException()
{
    // Meaningful only inside a catch block; elsewhere current_exception is null and nothing
    // happens.
    handleException(std::current_exception());
}

// Returns true when action finishes and false when it threw. The error is already reported by
// then, so callers only decide whether to go on. Example: an action throwing EngineError with
// TableBusy shows the busy lead and the engine's words, then returns false.
bool guarded(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (...) {
        handleCurrentException();
        return false;
    }
}

} // namespace tdv::ui
