#pragma once
// The scans kept with a supplier invoice: its archive (archive_piece, one
// row per invoice and kind "FF") and its links to other supplier invoices,
// each with a label and an optional scan of its own (docs_lier).
//
//   using namespace tdv::data;
//   QByteArray gif;
//   if (Refusal r = readScanFile(path, &gif); !r.ok()) return show(r.text());   // checked, unchanged
//   storeInvoiceArchive(*DataModule1, invoiceId, gif);          // level 4; replaces the old scan
//   std::optional<QByteArray> scan = invoiceArchive(DataModule1->mydb, invoiceId);
//   addInvoiceLink(*DataModule1, invoiceId, {.linkedId = otherId, .label = "Fret", .scan = gif});
//
// A scan is a GIF picture of at most kScanLimit bytes: its signature is
// checked and it is decoded once under an allocation limit before it is
// stored; the stored bytes are the file's, unchanged. Refusals are of
// module "InvoiceAttachments"; nothing is written when a routine refuses.

#include "datalayer/routines/Refusal.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class TDataModule1;
namespace tdv::db {
class Database;
}

namespace tdv::data {

constexpr qint64 kScanLimit = 50000;

// Size (at most kScanLimit), GIF signature, one decoding under a size limit.
Refusal checkScan(const QByteArray &bytes);
// The file's bytes when they pass checkScan; a file above the limit is not read.
Refusal readScanFile(const QString &path, QByteArray *bytes);

// Level 4; a blocked invoice is refused (a validated one may receive its scan).
Refusal storeInvoiceArchive(TDataModule1 &dm, const QString &invoiceId, const QByteArray &scan);
// Level 4; refused for a validated or blocked invoice.
Refusal deleteInvoiceArchive(TDataModule1 &dm, const QString &invoiceId);
std::optional<QByteArray> invoiceArchive(tdv::db::Database &db, const QString &invoiceId);

struct InvoiceLink {
    int id = 0;
    QString linkedId, label, number, supplier;
    QDate date;
    bool hasScan = false;
};
// The links of an invoice whose linked invoice still exists, by id.
QList<InvoiceLink> invoiceLinks(tdv::db::Database &db, const QString &invoiceId);
QByteArray invoiceLinkScan(tdv::db::Database &db, int linkId);

// The supplier invoices a link may name: id and "number - supplier", by supplier.
QList<QPair<QString, QString>> linkableInvoices(tdv::db::Database &db);

struct LinkInput {
    QString linkedId; // the linked supplier invoice, required
    QString label;
    std::optional<QByteArray> scan; // none: no scan (new) / the current scan kept (edit)
};
// Level 3. Refused: no linked invoice, an unknown one, a scan that fails checkScan.
Refusal addInvoiceLink(TDataModule1 &dm, const QString &invoiceId, const LinkInput &in);
Refusal editInvoiceLink(TDataModule1 &dm, const QString &invoiceId, int linkId, const LinkInput &in);
// Level 3; refused for a blocked invoice.
Refusal deleteInvoiceLink(TDataModule1 &dm, const QString &invoiceId, int linkId);

} // namespace tdv::data
