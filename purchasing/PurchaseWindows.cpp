/*
 * Three standalone helpers that the purchase windows call, with no shared state: a data-layer
 * refusal becomes a warning box, a document number is split across its prefix and digit boxes, and
 * the card's bar-code hook is installed.
 */
#include "purchasing/PurchaseWindows.h"

#include "shell/kit/DocumentWindow.h"

#include "datalayer/articles/ArticleSearch.h"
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

void addPurchaseBarcodeEntry(DocumentWindow &card, tdv::db::Database &company,
                             std::function<bool(const QString &article)> addArticle)
{
    card.addBarcodeEntry();
    // The hook captures the card and the database by reference, so both must outlive the card's
    // bar-code entry; `addArticle` is moved into it, and its returned bool is ignored.
    card.hooks.barcode = [&card, &company, addArticle = std::move(addArticle)](const QString &scanned) {
        const QString barcode = scanned.trimmed();
        // A blank or whitespace-only scan does nothing, not even the beep.
        if (barcode.isEmpty())
            return;
        const QString article = tdv::data::articleCodeForBarcode(company, barcode);
        if (!article.isEmpty()) {
            addArticle(article);
            return;
        }
        tdv::ui::warningBeep();
        const auto text = [](const char *key, const char *french) {
            return tdv::i18n::message(QStringLiteral("Purchasing"), QString::fromLatin1(key),
                                      QString::fromUtf8(french));
        };
        // Only a Yes answer opens the article picker; No drops the scan.
        if (tdv::ui::messageBox(text("strstrBarCode", "Code barre"),
                                text("strmsgBarCodeNotFound",
                                     "Ce code barre n'est affecté à aucun article.\r"
                                     "Voulez-vous insérer l'article depuis la liste ?"),
                                tdv::ui::Icon::Question, tdv::ui::Buttons::YesNo, &card) == tdv::ui::mrYes)
            card.pickArticle();
    };
}
