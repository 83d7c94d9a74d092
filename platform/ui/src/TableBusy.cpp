/*
 * Beeps, then shows an error box saying a table used by the current processing is busy, with
 * display placed between the parentheses after 'Table :'.
 */
#include "platform/ui/TableBusy.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/MessageBox.h"

namespace tdv::ui {

void showTableBusy(const QString &display)
{
    warningBeep();
    // Language code 2 picks the English caption and body; any other value picks the French ones.
    const bool english = i18n::Translator::instance().language() == 2;
    const QString body =
        english ? QStringLiteral("Table busy...\rOne of the table involded by the process is busy\rTable : (")
                : QStringLiteral("Table occupée...\rUne des tables concernée par le traitement est en cours "
                                 "d'utilisation.\rTable : (");
    messageBox(english ? QStringLiteral("Error") : QStringLiteral("Erreur"),
               body + display + QStringLiteral(")\r\r"), Icon::Error);
}

} // namespace tdv::ui
