/*
 * Fills the data module's shortage hook and the article card's transfer hook with the stock
 * dialogs, and opens the pending-stock screen. Each of these does nothing while there is no data
 * module.
 */
#include "stock/StockWindows.h"

#include "catalogue/ArticleWarehousesPanel.h"
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "shell/kit/Pickers.h"
#include "stock/TfmReappro.h"
#include "stock/TfmTransfertDepot.h"
#include "stock/TfrmEncoursStocks.h"

#include <QApplication>

void InstallStockWindows()
{
    TDataModule1::reapproHook() = [](const QString &mode, const QString &codeArticle,
                                     const QString &codeDepot, double quantityToMove, double stockAvailable) {
        if (!DataModule1)
            return;
        // The hook is given no owner, so the dialog is parented to whichever window is active.
        TfmReappro dialog(QApplication::activeWindow(), *DataModule1);
        dialog.SetMode(mode);
        dialog.SetArticle(codeArticle, codeDepot);
        dialog.SetQteToMove(quantityToMove);
        dialog.SetStockDepot(stockAvailable);
        dialog.execute();
    };
    tdv::catalogue::ArticleWarehousesPanel::transferDialogHook() = [](QWidget *owner,
                                                                      const QString &codeArticle) {
        if (!DataModule1)
            return;
        // The level is checked before the dialog is built.
        CheckAccessLevel(4);
        TfmTransfertDepot dialog(owner, *DataModule1);
        // The article's name comes from the "article" picker, looked up by its code.
        dialog.SetArticle(codeArticle, pickerName(QStringLiteral("article"), codeArticle));
        dialog.execute();
    };
}

void ShowPendingStock(QWidget *owner)
{
    if (!DataModule1)
        return;
    TfrmEncoursStocks screen(owner, *DataModule1);
    screen.execute();
}
