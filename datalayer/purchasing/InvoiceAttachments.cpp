/*
 * Keeps the attachments of a purchase invoice: one archived GIF scan per invoice in archive_piece,
 * and links to other purchase invoices in docs_lier. Each link may carry its own scan. Every scan
 * that is written passes checkScan, which tests a size limit and a GIF signature and then does a
 * full decode under a memory ceiling. Writers check the access level and their inputs, then take
 * the table's write lock and write in one transaction. Only a missing link is found after the
 * lock, and it returns before the commit.
 */
#include "datalayer/purchasing/InvoiceAttachments.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

using tdv::db::Database;
using tdv::db::TableLocks;
using tdv::db::Transaction;
using namespace tdv::data::dm;

namespace tdv::data {

namespace {

const char *const kModule = "InvoiceAttachments";

// Default texts of the refusal keys used here, under the module name kModule.
const RefusalTexts kTexts(kModule,
                          {{"strmsgPictureNotHigher", "La taille du document ne doit pas excéder les 50 Ko"},
                           {"strmsgNotGif", "Le document n'est pas une image GIF lisible."},
                           {"strmsgCannotRead", "Impossible de lire le document : "},
                           {"strmsgNumPiece", "Numéro de pièce obligatoire"},
                           {"strmsgInvoiceGone", "Cette facture n'existe plus."},
                           {"strmsgLinkGone", "Ce lien n'existe plus."},
                           {"strmsgDebloquerPiece", "La pièce est bloquée, vous devez la débloquer."},
                           {"strmsgPieceValider",
                            "Les modifications ne sont pas autorisées lorsque la pièce est validée."}});

Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// The invoice's flags; refusal when it is gone or in a refused state.
Refusal invoiceState(Database &db, const QString &invoiceId, bool validatedRefused, bool blockedRefused)
{
    // Each caller chooses which flags refuse. Storing the archive refuses only blocked invoices,
    // deleting it refuses both flags, and deleting a link refuses only blocked ones.
    const auto r = db.rows(QStringLiteral("SELECT Valider, Bloque FROM Facture_Achat WHERE Id_Facture = ?"),
                           {invoiceId});
    // A missing invoice is refused before either flag is looked at, whatever the two switches say.
    if (r.empty())
        return refused("strmsgInvoiceGone");
    if (validatedRefused && r.front().value(0).toBool())
        return refused("strmsgPieceValider");
    if (blockedRefused && r.front().value(1).toBool())
        return refused("strmsgDebloquerPiece");
    return {};
}

Refusal checkLink(Database &db, const LinkInput &in)
{
    // The linked invoice must be named and must still exist. A scan is checked only when one is
    // given, so a link without a scan passes.
    if (in.linkedId.trimmed().isEmpty())
        return refused("strmsgNumPiece");
    if (!anyRow(db, QStringLiteral("SELECT Id_Facture FROM Facture_Achat WHERE Id_Facture = ?"),
                {in.linkedId}))
        return refused("strmsgInvoiceGone");
    if (in.scan)
        return checkScan(*in.scan);
    return {};
}

} // namespace

Refusal checkScan(const QByteArray &bytes)
{
    // Size is checked first, so an oversized file is never decoded.
    if (bytes.size() > kScanLimit)
        return refused("strmsgPictureNotHigher");
    // Both GIF signatures are accepted. The decode below still refuses a file that only starts
    // like a GIF.
    if (!bytes.startsWith("GIF87a") && !bytes.startsWith("GIF89a"))
        return refused("strmsgNotGif");
    QByteArray copy = bytes; // the reader never touches the stored bytes
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    reader.setAllocationLimit(16); // megabytes: a 50 KB GIF claiming a huge canvas is refused
    const QImage image = reader.read();
    // A null image covers both a broken file and one whose canvas needs more than the allocation
    // limit.
    if (image.isNull())
        return refused("strmsgNotGif");
    return {};
}

Refusal readScanFile(const QString &path, QByteArray *bytes)
{
    const QFileInfo info(path);
    // The size comes from the file's metadata before opening, so a large file is never read.
    if (info.size() > kScanLimit)
        return refused("strmsgPictureNotHigher");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return refused("strmsgCannotRead", path);
    // One byte more than the limit is read. A file that grew after the size check then still comes
    // in too large, and checkScan refuses it.
    QByteArray data = f.read(kScanLimit + 1);
    // `bytes` is written only on success; on a refusal the caller's array keeps its contents.
    if (Refusal r = checkScan(data); !r.ok())
        return r;
    *bytes = data;
    return {};
}

Refusal storeInvoiceArchive(TDataModule1 &dm, const QString &invoiceId, const QByteArray &scan)
{
    CheckAccessLevel(4);
    Database &db = dm.mydb;
    // A validated invoice may still get its scan replaced; only a blocked one is refused.
    if (Refusal r = invoiceState(db, invoiceId, false, true); !r.ok())
        return r;
    // The scan is checked again here, whatever the caller did before.
    if (Refusal r = checkScan(scan); !r.ok())
        return r;
    TableLocks locks(db, {QStringLiteral("archive_piece")});
    Transaction tx(db);
    // The update runs first. When the invoice has no FF row it changes 0 rows and a row is
    // inserted, so each invoice keeps at most one archive row. Num_Ligne is MAX + 1 taken under
    // the lock; an empty table gives 0 + 1 = 1.
    if (db.exec(
            QStringLiteral("UPDATE archive_piece SET document = ? WHERE piece_id = ? AND type_piece = 'FF'"),
            {scan, invoiceId}) == 0)
        db.exec(QStringLiteral(
                    "INSERT INTO archive_piece (Num_Ligne, piece_id, type_piece, document) VALUES (?, ?, "
                    "'FF', ?)"),
                {db.scalar(QStringLiteral("SELECT MAX(Num_Ligne) FROM archive_piece")).toInt() + 1, invoiceId,
                 scan});
    tx.commit();
    return {};
}

Refusal deleteInvoiceArchive(TDataModule1 &dm, const QString &invoiceId)
{
    CheckAccessLevel(4);
    Database &db = dm.mydb;
    // Unlike storing, deleting also refuses a validated invoice. An invoice with no archive row is
    // not refused, and the delete removes nothing.
    if (Refusal r = invoiceState(db, invoiceId, true, true); !r.ok())
        return r;
    TableLocks locks(db, {QStringLiteral("archive_piece")});
    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM archive_piece WHERE piece_id = ? AND type_piece = 'FF'"),
            {invoiceId});
    tx.commit();
    return {};
}

std::optional<QByteArray> invoiceArchive(Database &db, const QString &invoiceId)
{
    const auto r =
        db.rows(QStringLiteral("SELECT document FROM archive_piece WHERE piece_id = ? AND type_piece = 'FF'"),
                {invoiceId});
    // No row gives nullopt, which callers can tell apart from a row whose document is empty.
    if (r.empty())
        return std::nullopt;
    return r.front().value(0).toByteArray();
}

QList<InvoiceLink> invoiceLinks(Database &db, const QString &invoiceId)
{
    QList<InvoiceLink> out;
    // The inner join drops links whose linked invoice no longer exists. The left join keeps links
    // whose supplier is missing, with an empty name.
    for (const QVariantList &r :
         db.rows(QStringLiteral(
                     "SELECT D.Num_Ligne, D.piece_id, D.intitule_piece, F.Num_Fact, F.Date_fact, S.nom, "
                     "D.document FROM docs_lier D INNER JOIN Facture_Achat F ON F.Id_Facture = D.piece_id "
                     "LEFT JOIN Four S ON S.Code_four = F.Code_four WHERE D.piece_id_parent = ? AND "
                     "D.type_piece = 'FF' ORDER BY D.Num_Ligne"),
                 {invoiceId})) {
        InvoiceLink l;
        l.id = r.value(0).toInt();
        l.linkedId = r.value(1).toString();
        l.label = r.value(2).toString();
        l.number = r.value(3).toString();
        l.date = r.value(4).toDate();
        l.supplier = r.value(5).toString();
        // Only whether a scan exists is kept here; invoiceLinkScan fetches the bytes.
        l.hasScan = !r.value(6).toByteArray().isEmpty();
        out << l;
    }
    return out;
}

QList<QPair<QString, QString>> linkableInvoices(Database &db)
{
    QList<QPair<QString, QString>> out;
    // Lists every purchase invoice, the current one included, labelled "number - supplier" and
    // sorted by supplier code, then by id.
    for (const QVariantList &r : db.rows(
             QStringLiteral("SELECT F.Id_Facture, F.Num_Fact, S.nom FROM Facture_Achat F LEFT JOIN Four S ON "
                            "S.Code_four = F.Code_four ORDER BY F.Code_four, F.Id_Facture")))
        out.append(
            {r.value(0).toString(), r.value(1).toString() + QStringLiteral(" - ") + r.value(2).toString()});
    return out;
}

QByteArray invoiceLinkScan(Database &db, int linkId)
{
    // An unknown link number gives an empty array.
    return db.scalar(QStringLiteral("SELECT document FROM docs_lier WHERE Num_Ligne = ?"), {linkId})
        .toByteArray();
}

Refusal addInvoiceLink(TDataModule1 &dm, const QString &invoiceId, const LinkInput &in)
{
    CheckAccessLevel(3);
    Database &db = dm.mydb;
    // Only the invoice's existence is checked, so links may be added to a validated or blocked
    // invoice.
    if (Refusal r = invoiceState(db, invoiceId, false, false); !r.ok())
        return r;
    if (Refusal r = checkLink(db, in); !r.ok())
        return r;
    TableLocks locks(db, {QStringLiteral("docs_lier")});
    Transaction tx(db);
    // The label is cut to 30 characters, and a link without a scan stores an empty document.
    db.exec(QStringLiteral(
                "INSERT INTO docs_lier (Num_Ligne, piece_id, piece_id_parent, type_piece, intitule_piece, "
                "document) VALUES (?, ?, ?, 'FF', ?, ?)"),
            {db.scalar(QStringLiteral("SELECT MAX(Num_Ligne) FROM docs_lier")).toInt() + 1, in.linkedId,
             invoiceId, in.label.left(30), in.scan.value_or(QByteArray())});
    tx.commit();
    return {};
}

Refusal editInvoiceLink(TDataModule1 &dm, const QString &invoiceId, int linkId, const LinkInput &in)
{
    CheckAccessLevel(3);
    Database &db = dm.mydb;
    // There is no state check on the parent invoice here, unlike in the delete.
    if (Refusal r = checkLink(db, in); !r.ok())
        return r;
    TableLocks locks(db, {QStringLiteral("docs_lier")});
    Transaction tx(db);
    int changed = 0;
    // Without a new scan, the stored document is kept.
    if (in.scan)
        changed =
            db.exec(QStringLiteral("UPDATE docs_lier SET piece_id = ?, intitule_piece = ?, document = ? "
                                   "WHERE Num_Ligne = ? AND piece_id_parent = ?"),
                    {in.linkedId, in.label.left(30), *in.scan, linkId, invoiceId});
    else
        changed = db.exec(
            QStringLiteral("UPDATE docs_lier SET piece_id = ?, intitule_piece = ? WHERE Num_Ligne = ? "
                           "AND piece_id_parent = ?"),
            {in.linkedId, in.label.left(30), linkId, invoiceId});
    // Both the link number and its parent invoice must match, so a link of another invoice is
    // never changed. No match returns before the commit.
    if (changed == 0)
        return refused("strmsgLinkGone");
    tx.commit();
    return {};
}

Refusal deleteInvoiceLink(TDataModule1 &dm, const QString &invoiceId, int linkId)
{
    CheckAccessLevel(3);
    Database &db = dm.mydb;
    if (Refusal r = invoiceState(db, invoiceId, false, true); !r.ok())
        return r;
    TableLocks locks(db, {QStringLiteral("docs_lier")});
    Transaction tx(db);
    // A validated invoice may lose links, a blocked one may not. The type_piece test limits the
    // delete to purchase-invoice links.
    if (db.exec(QStringLiteral(
                    "DELETE FROM docs_lier WHERE Num_Ligne = ? AND piece_id_parent = ? AND type_piece = "
                    "'FF'"),
                {linkId, invoiceId}) == 0)
        return refused("strmsgLinkGone");
    tx.commit();
    return {};
}

} // namespace tdv::data
