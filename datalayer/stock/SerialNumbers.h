#pragma once
// Serial numbers of document lines (num_serie): the numbers of one article,
// each in stock or gone out with the document it names. The dialog of the
// document cards (order, invoice, stock exit, reception, supplier invoice)
// works through these units of work, each under the table's write lock in
// one transaction. Refusals: module "SerialNumbers".
//
//   SerialDocument doc{.number = "FC0007", .date = QDate(2026, 3, 2), .codeArticle = "A1"};
//   addSerialNumber(dm, doc, "SN-001");               // in stock, with FC0007 and its date
//   toggleSerialNumber(dm, doc, id);                  // gone out with FC0007, then back
//   int row = locateSerialNumber(serialNumbers(dm, "A1"), "sn-001");   // letter case aside

#include "datalayer/routines/Refusal.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

class TDataModule1;

namespace tdv::data {

// The document line the dialog is opened for.
struct SerialDocument {
    QString number;
    QDate date;
    QString codeArticle;
    QString articleName;
    // The calling card is creating or modifying its document: serial numbers
    // are entered while it is only shown.
    bool editing = false;
};

struct SerialNumber {
    int id = 0; // num_ligne
    QString numSerie;
    QString codeArticle;
    bool livrer = false; // in stock
    QString numCommande;
    QDate datePiece;
    QString codeFab;
    int emplId = 0;
    QString placeName; // EMPL_LIBELLE of its storage place
};

// The cards that record the serial numbers of their lines, each with the
// mode word the dialog takes (compared letter case included): "commande",
// "SortieStock", "FactureClient", "factureAchat"; a delivery note's lines
// record against the order or invoice line they deliver, a direct note's
// against the note itself ("BonLivraison").
enum class SerialSource { ClientOrder, StockExit, ClientInvoice, SupplierInvoice, DeliveryNote };
std::optional<SerialSource> serialSourceOf(const QString &mode);
QString serialModeWord(SerialSource source);

// The stored line `lineId` (num_ligne of the source's line table): its
// document's number and date, its article's code and name (with the
// reference on invoices). A delivery-note line taken from an order or an
// invoice gives that line, `source` set to it. None when no such line.
struct SerialLine {
    SerialSource source = SerialSource::ClientOrder;
    SerialDocument document;
};
std::optional<SerialLine> serialLine(TDataModule1 &dm, SerialSource source, int lineId);

// Every number of the article, whatever document it belongs to, in key order.
QList<SerialNumber> serialNumbers(TDataModule1 &dm, const QString &codeArticle);

// Stores a new number of the document's article: in stock, with the
// document's number and date; key = greatest + 1. Refused:
// strmsgMustExecuteOnBrowseMode (the card is editing), strmsgEnterSerialNo
// (empty number), strmsgNoArticle. *id gets the key.
Refusal addSerialNumber(TDataModule1 &dm, const SerialDocument &doc, const QString &numSerie,
                        int *id = nullptr);

// In stock: gone out with the document (its number and date, not in stock);
// otherwise back in stock, freed from any document. Refused:
// strmsgMustExecuteOnBrowseMode, strmsgSerialGone.
Refusal toggleSerialNumber(TDataModule1 &dm, const SerialDocument &doc, int id);

// Deletes the number. Refused: strmsgMustExecuteOnBrowseMode.
Refusal deleteSerialNumber(TDataModule1 &dm, const SerialDocument &doc, int id);

// The row of `numbers` whose serial number is `text`, letter case aside,
// whole value; -1 when none.
int locateSerialNumber(const QList<SerialNumber> &numbers, const QString &text);

} // namespace tdv::data
