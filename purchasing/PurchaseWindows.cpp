#include "purchasing/PurchaseWindows.h"

#include "datalayer/clients/Clients.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/MessageBox.h"

#include <QLineEdit>

bool tellRefusal(QWidget *owner, const tdv::data::PurchaseOutcome &out)
{
    if (out.ok())
        return true;
    tdv::ui::warningBeep();
    tdv::ui::messageBox(tdv::data::purchaseText("strstrImpossible"), out.text(), tdv::ui::Icon::Warning,
                        tdv::ui::Buttons::Ok, owner);
    return false;
}

void showNumberBoxes(const QString &number, QLineEdit *prefix, QLineEdit *digits)
{
    // The same split as a client code's boxes.
    const tdv::data::ClientCodeParts parts = tdv::data::splitClientCode(number);
    prefix->setText(parts.prefix);
    digits->setText(parts.number);
}
