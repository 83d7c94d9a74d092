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
// "Edition des nomenclatures": composed articles and their elements.
StatementPage billPage();
// "Edition des numéros de séries": the serial numbers, filtered and sorted.
StatementPage serialPage();
// "Assistant edition des mouvements des stocks": the movement journal.
StatementPage movementPage();
// "Edition etat des facturations": invoices or credit notes.
StatementPage invoicingPage();
// "Etat des recettes": the settled client payments.
StatementPage receiptsPage();
// "Statistiques": sales and their cost, by article or by client.
StatementPage salesStatisticsPage();
// "Edition des créances": what clients owe and what is owed to suppliers.
StatementPage receivablesPage();
// "Edition des reliquats de commandes": order lines still to deliver or receive.
StatementPage remaindersPage();
// "Edition des etats des règlements": client or supplier payments.
StatementPage paymentsPage();
// "Edition bordereau de remise des chèques": the client cheques.
StatementPage remittancePage();
