#pragma once
// The statement pages of the reports library: each one its options and the
// statement they select (datalayer/reports/Statements.h), shown in the frame
// of TfmStatement.

#include "libs/reports/ui/TfmStatement.h"

// "Editions des commandes": client or supplier order lines.
StatementPage ordersPage();
// "Edition etat suivi des stocks": articles to reorder or overstocked.
StatementPage stockPage();
// "Edition des etats d'inventaires": the stock valued per warehouse.
StatementPage inventoryPage();
// "Edition des tiers": every client or every supplier.
StatementPage partyListPage();
// "capacité de production": how many of each composed article the element
// stocks allow.
StatementPage capacityPage();
// "Edition rapport de production": the validated production orders.
StatementPage productionPage();
