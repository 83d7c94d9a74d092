#pragma once
// The goods reception (Reception and its lines Detail_Reception) as units of
// work: its save (number from the "BR" counter, header and lines, the
// received quantity of each order line it names, pending stock at the
// reception stage), its cancellation, its validation, grouping receptions
// into a new supplier order, and the rows of the reception list.
//
// A line taken from a supplier order names that order line by its key
// (ligne_cde): the order line's received quantity is always the sum of the
// reception lines that name it, so receiving, correcting and cancelling
// move exactly that line, whatever other line of the order carries the same
// article.
//
//   using namespace tdv::data;
//   ReceptionEdit r(*DataModule1);
//   r.openNew();                                  // level 3, then the locks
//   r.chooseOrder(orderId);                       // supplier, invoice number, expected date
//   r.takeOrderLine(orderLine);                   // the rest to receive of that line
//   ReceptionSave s = r.save({.deliveryNumber = "BL-778"});   // "BR0004"
//   cancelReception(dm, s.id);  validateReception(dm, s.id);
//   GroupedOrder g = groupReceptions(dm, {id1, id2}, /*cumulate*/ true);   // one order line per article

#include "datalayer/documents/DocumentService.h"
#include "datalayer/purchasing/PurchaseEdit.h"
#include "datalayer/purchasing/PurchaseOutcome.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TDataModule1;

namespace tdv::data {

struct ReceptionSave : PurchaseOutcome {
    QString number;
    QString id;
};

// The display field of reception lines: the storage place's name
// (VnomEmplacement, empty without a place), on the edited lines and on
// those a card shows.
void addReceptionLineFields(tdv::db::Table &lines);

// A line of a supplier order as the "Marchandise à réceptionner" dialog
// lists it.
struct OrderLineToReceive {
    int key = 0; // Detail_Cde_Four.num_ligne
    QString article, name;
    double ordered = 0, received = 0;
    double pu = 0;
    bool fullyReceived() const { return received >= ordered; }
};
QList<OrderLineToReceive> orderLinesToReceive(tdv::db::Database &db, const QString &orderId);

class ReceptionEdit : public PurchaseEdit {
public:
    explicit ReceptionEdit(TDataModule1 &dm);

    // A new reception dated today (level 3; the reception and order tables
    // stay locked until the edit ends; a busy table: EngineError TableBusy).
    PurchaseOutcome openNew();
    // A stored reception for modification; a validated one is refused.
    PurchaseOutcome open(const QString &receptionId);

    // The order the reception receives: its number, supplier and supplier
    // invoice number, its expected date (else today). Only while the
    // reception has no line.
    PurchaseOutcome chooseOrder(const QString &orderId);
    // A line receiving what remains of order line `key` (of the chosen
    // order); refused when that line is fully received.
    PurchaseOutcome takeOrderLine(int key);
    // A direct line: quantity 1, ordered 0, the article's purchase price.
    PurchaseOutcome addDirectLine(const QString &article);

    // The current line's storage place: `placeId` (emplacement.EMPL_ID) and
    // that place's warehouse. Refused for a line without article and for a
    // place that does not exist.
    PurchaseOutcome placeLine(int placeId);

    struct SaveInput {
        QString prefix, number; // number boxes; empty number: the counter
        QString deliveryNumber; // the supplier's delivery-note number, kept as typed
    };
    // Checks (number of a modified reception, date, a number of the same
    // year, every line with an article and a quantity above 0, no order
    // line received beyond what was ordered), then one transaction: number,
    // header and lines, the received quantity of every order line the
    // reception names or named, the orders' received flag, the pending rows
    // renumbered and in step with the lines. Success ends the edit.
    ReceptionSave save(const SaveInput &in);

private:
    QString keptNumber_;
    QList<int> keptOrderLines_; // the order lines the stored reception named
};

// What cancelling the reception would refuse (validated, a line whose stock
// has moved), asked before the question.
PurchaseOutcome checkCancelReception(TDataModule1 &dm, const QString &receptionId);
// Cancels a reception not validated, in one transaction under the locks:
// its lines, header and pending rows go, each order line it named gets back
// the sum of the receptions that still name it, the invoice it came from
// gets its delivered quantities back, its order is no longer received in
// full. A failure rolls everything back and is reported. Level 3.
PurchaseOutcome cancelReception(TDataModule1 &dm, const QString &receptionId);

// "Voir livraisons cde en cours": every reception line of the reception's
// order (the order of its number and supplier), by article then reception.
struct OrderDelivery {
    QString receptionId, receptionNumber, deliveryNumber, article, name;
    QDate date;
    double received = 0, ordered = 0, pu = 0;
};
QList<OrderDelivery> orderDeliveries(tdv::db::Database &db, const QString &receptionId);

// What cancelling line `lineKey` of a stored reception would refuse
// (validated, not a line of the reception, its stock moved), asked before
// the question.
PurchaseOutcome checkCancelReceptionLine(TDataModule1 &dm, const QString &receptionId, int lineKey);
// "Annuler ligne" in consultation: the line leaves the reception at once, in
// one transaction under the locks: its pending rows go, the order line it
// named gets back the sum of the reception lines still naming it, the
// invoice the reception came from gets its delivered quantity back. The
// last line takes the whole reception with it (cancelReception;
// `receptionGone` says so). Level 3.
PurchaseOutcome cancelReceptionLine(TDataModule1 &dm, const QString &receptionId, int lineKey,
                                    bool *receptionGone = nullptr);

// Validates the reception once the supplier invoice of its order is
// validated: that invoice is found by its identifier (the reception's, then
// its order's), else by number and supplier, never by number alone.
PurchaseOutcome validateReception(TDataModule1 &dm, const QString &receptionId);

// Receptions grouped into one new supplier order.
struct GroupedOrder : PurchaseOutcome {
    QString number, id;
};
// What grouping `ids` would refuse, before any lock or number: none chosen,
// several suppliers, a validated reception, one already carried by an order.
PurchaseOutcome checkGroupReceptions(tdv::db::Database &db, const QStringList &ids);
// One new order of today, numbered from the "CF" counter as the card does,
// received in full: one line per article with the quantities added up
// (`cumulate`), or one line per reception line. The receptions and their
// lines then name the order and its lines. One transaction. Level 3.
GroupedOrder groupReceptions(TDataModule1 &dm, const QStringList &ids, bool cumulate);

// ---- the reception list ------------------------------------------------------------------

struct ReceptionRow {
    QString id, number, deliveryNumber, order, numFact, supplier, supplierName, address, town;
    QDate date;
    bool validated = false;
    bool transferred() const { return !order.isEmpty(); }
};
QList<ReceptionRow> receptionList(tdv::db::Database &db);

} // namespace tdv::data
