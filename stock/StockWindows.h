#pragma once
// What the stock windows give the rest of the program: the pending-stock
// screen for the main window's command, and the dialogs other windows reach
// through their hooks (the insufficient-stock dialog of the sales lines'
// shortage question, the transfer dialog of the article card's warehouses).
//
//   InstallStockWindows();                 // once, at program start
//   ShowPendingStock(&mainWindow);         // the menu entry "Encours des stocks"

class QWidget;

// Installs TDataModule1::reapproHook() (TfmReappro) and
// ArticleWarehousesPanel::transferDialogHook() (TfmTransfertDepot, level 4).
void InstallStockWindows();

// The pending-stock screen, shown modally over the central data module.
void ShowPendingStock(QWidget *owner);
