#pragma once
// The client delivery note (Livraison, its lines Detail_Livraison) as units
// of work: the note being created or modified, the delivered quantities that
// flow back into the order or invoice lines it delivers, the validation, the
// cancellation of a note or of one of its lines, and the grouping of notes
// into one client invoice.
//
//   using namespace tdv::data;
//   DeliveryNoteEdit note(*DataModule1);
//   if (auto out = note.openNew(); !out.ok()) return show(out.text());   // level 3, then the locks
//   note.chooseOrder("CC0007");                  // the order's client and planned date
//   note.addOriginLine(orderLineId);             // what is left to deliver of that line
//   note.setQuantity(3);                         // never more than what is left
//   DeliveryNoteSave s = note.save();            // "BL0042": number, lines, delivered quantities
//
//   cancelDeliveryNote(*DataModule1, s.id);      // quantities given back, pending rows gone
//   int id = 0; QString fc;
//   groupDeliveryNotes(*DataModule1, {idA, idB}, /*cumulate*/ true, &id, &fc);
//
// Every delivery line keeps the identifier of the order or invoice line it
// delivers (Type_Origine "CC" or "FC", Ligne_Origine its num_ligne): the
// delivered quantity flows to that line only, in the transaction that stores
// the note, and is given back the same way when the line or the note goes.
// Every unit checks the user's level first, then its refusals under the
// locks; a refusal writes nothing. A busy table raises EngineError TableBusy
// with nothing written. Refusals carry keys of section "DeliveryNotes".

#include "datalayer/documents/DocumentService.h"
#include "datalayer/routines/Refusal.h"
#include "platform/db/Currency.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class TDataModule1;

namespace tdv::db {
class Database;
class Table;
} // namespace tdv::db

namespace tdv::data {

Refusal deliveryRefusal(const char *key, const QString &detail = {});
QString deliveryText(const char *key);

// Where a note's lines come from.
enum class DeliveryOrigin { Direct, Order, Invoice };

// ---- delivered quantities: the one home of the rule -------------------------------------------

// An order line ("CC") or invoice line ("FC") a note may deliver.
struct DeliverableLine {
    int lineId = 0; // num_ligne of Detail_Commande or facture_ligne
    QString article;
    double ordered = 0, delivered = 0;
    tdv::db::Currency pu;
    QString depot;
    double left() const { return ordered - delivered; }
};
QList<DeliverableLine> deliverableLines(tdv::db::Database &db, DeliveryOrigin origin, const QString &order,
                                        int invoiceId);
std::optional<DeliverableLine> deliverableLine(tdv::db::Database &db, DeliveryOrigin origin, int lineId);

// The client's invoices a note may come from (number order).
struct InvoiceChoice {
    int id = 0;
    QString number;
    QDate date;
    tdv::db::Currency totalHt;
};
QList<InvoiceChoice> clientInvoices(tdv::db::Database &db, const QString &client);
// The number of the invoice `invoiceId` (empty when none).
QString invoiceNumberOf(tdv::db::Database &db, int invoiceId);

// Adds `delta` (negative: gives back) to the delivered quantity of exactly
// one origin line, inside the caller's transaction; an order's Livrer flag
// follows its lines.
void addDeliveredQuantity(tdv::db::Database &db, DeliveryOrigin origin, int lineId, double delta);
// The order is delivered when every line of it is delivered in full; its
// Num_Livraison names the last note left on it (empty when none).
void refreshOrderDelivered(tdv::db::Database &db, const QString &order);
// The origin of a delivery line as stored ("CC"/"FC" and num_ligne); a line
// stored before lines kept their origin is matched on its note's order or
// invoice only when exactly one line there carries its article.
struct LineOrigin {
    DeliveryOrigin origin = DeliveryOrigin::Direct;
    int lineId = 0;
};
LineOrigin deliveryLineOrigin(tdv::db::Database &db, int deliveryLineId);
// Writes the origin of a delivery line (the conversions from an order or an
// invoice call it on the lines they write).
void setDeliveryLineOrigin(tdv::db::Database &db, int deliveryLineId, DeliveryOrigin origin, int lineId);

// The lines' calculated fields a card shows: Designation (the article's),
// Montant (quantity delivered x price, to the rounding step).
void addDeliveryLineFields(tdv::db::Table &lines);

// ---- the note being edited --------------------------------------------------------------------

struct DeliveryNoteSave : Refusal {
    QString number;
    QString id; // Id_Livraison
};

class DeliveryNoteEdit : public DocumentKindEdit {
public:
    explicit DeliveryNoteEdit(TDataModule1 &dm);
    ~DeliveryNoteEdit();
    DeliveryNoteEdit(const DeliveryNoteEdit &) = delete;
    DeliveryNoteEdit &operator=(const DeliveryNoteEdit &) = delete;

    // A new direct note dated today: level 3, then the locks of the notes
    // and their lines.
    Refusal openNew();
    // A stored note for modification: level 3; a validated one refused.
    Refusal open(const QString &id);
    QString id() const;
    DeliveryOrigin origin() const;

    // The kind of a new note (the card's radio buttons): refused once a
    // line carries an article. A note being modified keeps its own.
    Refusal setKind(DeliveryOrigin origin);
    // A note from an order: the order's client and planned delivery date.
    // Refused for an unknown order and one turned into a credit note.
    Refusal chooseOrder(const QString &order);
    // The client of a direct note or of a note from an invoice.
    Refusal chooseClient(const QString &client);
    // The invoice of a note from an invoice: the client's own.
    Refusal chooseInvoice(int invoiceId);
    // A line of the note's order or invoice, with what is left to deliver
    // of it. Refused for a line of another document, a line fully
    // delivered, and a line the note delivers already.
    Refusal addOriginLine(int lineId);
    // A catalogue line of a direct note: quantity 1 at the article's price.
    // Refused for an unknown or blocked article, one without sale price,
    // and one already on the note unless `again` (the card asks).
    Refusal addArticle(const QString &article, bool again = false);
    // The delivered quantity of the current line: above 0, never more than
    // what its origin line leaves to deliver (this note's own earlier
    // quantity counted back); a direct line takes the article's price for it.
    Refusal setQuantity(double quantity);
    // Removes the current line of the note being edited (given back at the save).
    void removeLine();
    // A line lacks its article or a quantity above 0 (lines neither typed
    // nor chosen are not counted).
    bool incompleteLines();

    struct SaveInput {
        QString prefix; // prefix box (letters)
        QString number; // number box: typed digits (a new note: only when typed numbers are allowed)
    };
    // Checks, then one transaction: the number (counter "BL" with
    // Code_bl, or the typed one), header and lines, the delivered quantity
    // of every origin line changed by exactly what changed on the note,
    // the order's delivered flag, the pending rows renamed and in step with
    // the lines (delivery stage). Success closes the edit; a refusal keeps
    // everything pending and locked.
    DeliveryNoteSave save(const SaveInput &in);
    DeliveryNoteSave save();
    void cancel();

private:
    Refusal checkQuantity(double quantity);

    DeliveryOrigin origin_ = DeliveryOrigin::Direct;
    QString keptNumber_;
};

// ---- commands on stored notes -----------------------------------------------------------------

// Validates the note (level 3): refused when validated already, for a
// direct note, and for a note from an order whose invoice is not validated.
Refusal validateDeliveryNote(TDataModule1 &dm, const QString &id);
// Cancels the note (level 3) in one transaction: each line's quantity
// given back to its own origin line, the order's delivered flag recomputed
// from what remains, the note's pending rows, lines and header deleted, the
// invoice links to it cleared by identifier. Refused for a validated note,
// one turned into an invoice and one with a line whose stock moved.
Refusal cancelDeliveryNote(TDataModule1 &dm, const QString &id);
// Cancels one saved line (level 3): its quantity given back to its origin
// line, its pending rows deleted; the note goes with its last line.
Refusal cancelDeliveryLine(TDataModule1 &dm, const QString &id, int lineId);

// Whether line `lineId` of the note may move to another warehouse (the line
// warehouse dialog then moves it with changeLineWarehouse): level 4, the
// line on the note, its stock not moved yet ("strmsgLineMoved").
Refusal checkDeliveryLineWarehouse(TDataModule1 &dm, const QString &id, int lineId);

// Groups the notes (Id_Livraison) of one client into one new client invoice
// saved by the invoice's own save: one line per article with the quantities
// added up (`cumulate`, always for a single note) at the article's price for
// that quantity, or one line per delivery line at its own price; each line
// carries its delivery lines' cost (Pamp, weighted by quantity) and is fully
// delivered. The notes name the invoice (Id_Facture, transf_fact). Level 3;
// refused for notes of different clients, validated notes, notes turned into
// an invoice already and notes with lines still pending in stock.
Refusal groupDeliveryNotes(TDataModule1 &dm, const QStringList &ids, bool cumulate, int *invoiceId = nullptr,
                           QString *invoiceNumber = nullptr);

} // namespace tdv::data
