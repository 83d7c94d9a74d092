#include "platform/ui/Guard.h"

#include "platform/db/Errors.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

namespace tdv::ui {

namespace {
ErrorReporter &reporter()
{
    static ErrorReporter r;
    return r;
}

void report(const QString &text)
{
    if (reporter()) {
        // The reporter must not turn one error into a second one.
        try {
            reporter()(text);
        } catch (...) {
        }
    }
    messageBox(i18n::byLanguage(QStringLiteral("Erreur"), QStringLiteral("Error")), text, Icon::Error);
}
} // namespace

void setErrorReporter(ErrorReporter r)
{
    reporter() = std::move(r);
}

void handleException(std::exception_ptr error)
{
    if (!error)
        return;
    // Nothing may escape from here: we are at the boundary.
    try {
        try {
            std::rethrow_exception(error);
        } catch (const SilentAbort &) {
            // The rule has shown its own box.
        } catch (const db::EngineError &e) {
            report(e.message());
        } catch (const std::exception &e) {
            report(QString::fromUtf8(e.what()));
        } catch (...) {
            report(i18n::byLanguage(QStringLiteral("Erreur inconnue"), QStringLiteral("Unknown error")));
        }
    } catch (...) {
    }
}

void handleCurrentException()
{
    handleException(std::current_exception());
}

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
