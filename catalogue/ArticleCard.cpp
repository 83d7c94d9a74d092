/*
 * Fills the article card with its panels and opens it. placeArticlePanels creates each panel as a
 * child of the card, hands it to addPanel under the name of the tab or box it belongs in, and
 * wires the callbacks that link the panels, the card and the data module's Article dataset.
 * showArticleCard installs the article picker for the element dialog, builds the card, places the
 * panels, switches to creation or modification when asked, and then runs the card.
 */
#include "catalogue/ArticleCard.h"

#include "catalogue/ArticleBarcodePanel.h"
#include "catalogue/ArticleBomPanel.h"
#include "catalogue/ArticleChargesPanel.h"
#include "catalogue/ArticleHistoryPanel.h"
#include "catalogue/ArticlePhotoPanel.h"
#include "catalogue/ArticlePicker.h"
#include "catalogue/ArticleSheet.h"
#include "catalogue/ArticleStockPanel.h"
#include "catalogue/ArticleWarehousesPanel.h"
#include "catalogue/TfmArticle.h"
#include "catalogue/TfmFamille.h"
#include "catalogue/TfmSaisieArticle.h"
#include "catalogue/TfrmAddElement.h"
#include "datalayer/TDataModule1.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/Guard.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>

namespace tdv::catalogue {

void placeArticlePanels(TfmArticle &card)
{
    auto *bom = new ArticleBomPanel(&card);
    // The panel is a child of the card, so the card captured by reference outlives every call of
    // this callback; after a bill-of-materials command changes the article row, the whole card
    // reloads.
    bom->articleChanged = [&card] { card.RefreshArticle(); };
    card.addPanel(QStringLiteral("tsNomenclature"), bom);
    card.addPanel(QStringLiteral("tsCharges"), new ArticleChargesPanel(&card));
    card.addPanel(QStringLiteral("tsStocks"), new ArticleWarehousesPanel(&card));
    card.addPanel(QStringLiteral("gbStock"), new ArticleStockPanel(&card));
    // The stock box frames itself.
    if (auto *box = card.findChild<QGroupBox *>(QStringLiteral("gbStock"))) {
        box->setTitle({});
        box->setFlat(true);
    }
    card.addPanel(QStringLiteral("gbPhoto"), new ArticlePhotoPanel(&card));
    card.addPanel(QStringLiteral("tsHistoriques"), new ArticleHistoryPanel(&card));

    auto *barcode = new ArticleBarcodePanel(&card);
    card.addPanel(QStringLiteral("gbCodeBarre"), barcode);
    // A bar code typed in consultation that another article carries shows
    // that article.
    QObject::connect(barcode, &ArticleBarcodePanel::articleFound, &card, [&card](const QString &code) {
        tdv::ui::guarded([&] {
            // Only when locate finds a row with that code does the card reload; an unknown code
            // leaves the current article and the card as they are.
            if (DataModule1->Article.locate(QStringLiteral("Code_article"), code))
                card.RefreshArticle();
        });
    });

    // "+" beside the family: the family card, for a new family.
    card.onCreateFamily = [&card] {
        TfmFamille family(&card, nullptr);
        // The create command runs before Execute, so the family card opens ready for a new family
        // instead of on an existing one.
        family.mnCreerClick();
        family.Execute();
    };

    card.onDesignationEntry = [&card] {
        TfmSaisieArticle entry(&card);
        entry.Execute();
    };

    // The article sheet: preview, print, and its design for level 5.
    if (QMenu *print = card.findChild<QMenu *>(QStringLiteral("mnImpression"))) {
        const auto sheet = [&card](int mode) {
            tdv::ui::guarded([&] {
                auto &article = DataModule1->Article;
                // With no active or non-empty Article dataset there is no article to print, so the
                // command does nothing.
                if (!article.isActive() || article.isEmpty())
                    return;
                PrintArticleCard(&card, mode, article.fieldByName(QStringLiteral("Code_article"))->asString(),
                                 article.fieldByName(QStringLiteral("Code_Four"))->asString());
            });
        };
        // The preview passes 1 and the print passes 2 to the same sheet routine; each action gets
        // an object name so it can be found by name.
        QAction *preview = print->addAction(QStringLiteral("Aperçu"), &card, [sheet] { sheet(1); });
        preview->setObjectName(QStringLiteral("mnApercu"));
        QAction *printNow = print->addAction(QStringLiteral("Imprimer"), &card, [sheet] { sheet(2); });
        printNow->setObjectName(QStringLiteral("mnImprimer"));
        QAction *design = print->addAction(QStringLiteral("Modifier document"), &card,
                                           [&card] { tdv::ui::guarded([&] { DesignArticleCard(&card); }); });
        design->setObjectName(QStringLiteral("mnModifierDocument"));
    }
}

void showArticleCard(QWidget *owner, ArticleMode mode)
{
    // The bill of materials picks its elements with the article picker.
    TfrmAddElement::articlePicker() = [](QWidget *parent) -> std::optional<QString> {
        const QString code = pickArticle(parent);
        if (code.isEmpty())
            return std::nullopt;
        return code;
    };
    TfmArticle card(owner);
    placeArticlePanels(card);
    // The mode is entered before the card runs; consultation calls neither command and shows the
    // current row as it is.
    if (mode == ArticleMode::Creation)
        tdv::ui::guarded([&] { card.mnCreerClick(); });
    else if (mode == ArticleMode::Modification)
        tdv::ui::guarded([&] { card.mnModifierClick(); });
    card.execute();
}

} // namespace tdv::catalogue
