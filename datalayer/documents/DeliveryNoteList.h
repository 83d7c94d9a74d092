#pragma once
// The rows of the delivery-note list, filtered by client or order, state and
// period; every typed value is bound.
//
//   using namespace tdv::data;
//   DeliveryListFilter f{.client = "CL01", .state = DeliveryState::Validated,
//                        .from = QDate(2026, 3, 1), .to = QDate(2026, 3, 31)};
//   if (auto out = checkDeliveryFilter(DataModule1->mydb, f); !out.ok()) return show(out.text());
//   QList<DeliveryListRow> rows = deliveryList(DataModule1->mydb, f);
//   if (auto out = mayEditDeliveryTemplate(common, UserId, typed); out.ok()) design();

#include "datalayer/routines/Refusal.h"

#include <QDate>
#include <QList>
#include <QString>

namespace tdv::db {
class Database;
}

namespace tdv::data {

enum class DeliveryState { Both, Validated, NotValidated };

struct DeliveryListFilter {
    QString client; // "du client": empty for every client
    QString order;  // "de la cde": empty for every order
    DeliveryState state = DeliveryState::Both;
    QDate from, to;      // both invalid: every date; else the days from..to, both included
    bool period = false; // "de la période :" chosen (its dates are then required)
};
// An order or client that does not exist, a period without its start or
// end, or ending before it starts (section "DeliveryNotes").
Refusal checkDeliveryFilter(tdv::db::Database &db, const DeliveryListFilter &filter);

struct DeliveryListRow {
    QString id, number, order, client, clientName;
    QDate date;
    int invoiceId = 0;
    bool validated = false, invoiced = false;
};
// The notes the filter keeps, in number order then identifier.
QList<DeliveryListRow> deliveryList(tdv::db::Database &db, const DeliveryListFilter &filter = {});

// Whether the user may open the delivery-note template in the designer:
// level 5 and the user's own password typed again ("strmsgWrongPassword").
Refusal mayEditDeliveryTemplate(tdv::db::Database &common, int userId, const QString &typedPassword);

} // namespace tdv::data
