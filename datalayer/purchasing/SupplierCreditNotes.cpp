/*
 * Reads supplier credit notes (Avoir_Four joined to Four for the supplier name), validates one and
 * refunds one. Both writers run their checks and writes inside supplier::unitOfWork at level 4 and
 * pass it the tables they touch. A refusal returned from the closure comes back as the result. The
 * note's number is captured inside the closure so that LogTransaction can record it, and only
 * after a successful result. Validation first copies the credited invoice's lines into
 * Detail_avoir_four, then flags the payments, the invoice and the note. With returnStock it posts
 * the stock exits and writes their movement numbers back onto the copied lines.
 */
#include "datalayer/purchasing/SupplierCreditNotes.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/SupplierWork_p.h"
#include "datalayer/stock/StockPostings.h"

#include <optional>
#include <vector>

namespace tdv::data {

using db::Currency;
using db::Database;
using supplier::money;

namespace {

// Module name shared by the refusal texts, by refused() and by every unitOfWork call in this file.
const char *const kModule = "SupplierCreditNotes";
constexpr int kLabelSize = 100;

// Message texts for each refusal key this module raises, registered under kModule.
const RefusalTexts kTexts(kModule, {{"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
                                    {"strmsgNotFound", "Cet avoir n'existe plus."},
                                    {"strmsgAvoirValidated", "Avoir déjà validé"},
                                    {"strmsgAvoirNotValidated", "L'avoir n'est pas encore validé."},
                                    {"strmsgAlreadyRembourser", "L'avoir est déjà remboursé : "},
                                    {"strmsgAvoirIsInPayment", "L'avoir est utilisé dans un règlement : "},
                                    {"strmsgEngineError", "Erreur de la base de données : "},
                                    {"strmsgOperationRefused", "Opération refusée."}});

// Every refusal in this file goes through here so that it carries kModule.
Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// LEFT JOIN keeps a note whose supplier code has no Four row, with a null name; rowOf depends on
// this column order.
const QString kSelect = QStringLiteral(
    "SELECT a.Num_Ligne, a.Num_Avoir, a.Date_avoir, a.Num_Fact, a.Id_Facture, a.Code_Four, s.Nom, "
    "a.Num_Commande, a.Valider, a.Rembourser, a.Montant_avoir, a.Montant_rembourser, a.timbre, a.Total_HT, "
    "a.Total_TVA, a.Montant_Remise FROM Avoir_Four a LEFT JOIN Four s ON s.Code_four = a.Code_Four");

// Maps columns by position from kSelect. total adds stamp, total before tax and VAT, then
// subtracts the discount: 2 + 100 + 20 - 10 gives 112.
SupplierCreditNoteRow rowOf(const QVariantList &v)
{
    SupplierCreditNoteRow r;
    r.id = v.value(0).toInt();
    r.number = v.value(1).toString();
    r.date = v.value(2).toDate();
    r.invoiceNumber = v.value(3).toString();
    r.invoiceId = v.value(4).toString();
    r.supplier = v.value(5).toString();
    r.supplierName = v.value(6).toString();
    r.order = v.value(7).toString();
    r.validated = v.value(8).toBool();
    r.refunded = v.value(9).toBool();
    r.amount = money(v.value(10));
    r.refundedAmount = money(v.value(11));
    r.total = money(v.value(12)) + money(v.value(13)) + money(v.value(14)) - money(v.value(15));
    return r;
}

// Returns nullopt when no Avoir_Four row has this Num_Ligne; both writers turn that into
// strmsgNotFound.
std::optional<SupplierCreditNoteRow> readNote(Database &db, int id)
{
    const auto r = db.rows(kSelect + QStringLiteral(" WHERE a.Num_Ligne = ?"), {id});
    if (r.empty())
        return std::nullopt;
    return rowOf(r.front());
}

} // namespace

// Public entry to build a refusal of this module.
Refusal supplierCreditNoteRefusal(const char *key, const QString &detail)
{
    return refused(key, detail);
}

// One row per credit note, in Num_Ligne order, from the same query readNote filters.
QList<SupplierCreditNoteRow> supplierCreditNoteList(Database &db)
{
    QList<SupplierCreditNoteRow> out;
    for (const QVariantList &v : db.rows(kSelect + QStringLiteral(" ORDER BY a.Num_Ligne")))
        out << rowOf(v);
    return out;
}

// The tables listed here are the ones handed to unitOfWork. number stays empty unless the note is
// found, and it is logged only on success.
Refusal validateSupplierCreditNote(TDataModule1 &dm, int creditNoteId, bool returnStock)
{
    QString number;
    const QStringList tables{QStringLiteral("Reglement_Four"), QStringLiteral("Facture_Achat"),
                             QStringLiteral("Avoir_Four"),     QStringLiteral("Detail_avoir_four"),
                             QStringLiteral("Article"),        QStringLiteral("Mvt_Stk"),
                             QStringLiteral("det_dep")};
    // The note is reread inside the unit, so the validated check sees the state under the locks.
    const Refusal out = supplier::unitOfWork(
        dm, kModule, 4, tables, "TfmListeAvoirFour.mnValiderClick", [&](Database &db) -> Refusal {
            const auto note = readNote(db, creditNoteId);
            if (!note)
                return refused("strmsgNotFound");
            // Taken before the validated check; on a refusal the log step is skipped anyway.
            number = note->number;
            if (note->validated)
                return refused("strmsgAvoirValidated", QStringLiteral("  ") + note->number);
            // The whole invoice is credited: every line at its full quantity.
            qint64 next =
                db.nextAutoIncrement(QStringLiteral("Detail_avoir_four"), QStringLiteral("Num_Ligne"));
            // Keeps each inserted detail line's Num_Ligne, article, quantity and unit price, so
            // that the stock step can post without reading the lines again. next starts at the
            // table's next auto-increment value and rises by one per invoice line.
            struct Copied {
                qint64 line;
                QString article;
                double quantity, pu;
            };
            std::vector<Copied> copied;
            // Invoice lines are read in num_ligne order. Num_Mvt starts empty and ID_AVOIR links
            // each copy to this note. An invoice with no lines inserts nothing, but the flags
            // below are still written.
            for (const QVariantList &l :
                 db.rows(QStringLiteral("SELECT Code_article, Qte_commande, Pu, taux_tva, Pamp FROM "
                                        "facture_ligne_achat WHERE Id_Facture = ? ORDER BY num_ligne"),
                         {note->invoiceId})) {
                db.exec(QStringLiteral(
                            "INSERT INTO Detail_avoir_four (Num_Ligne, Num_Avoir, Id_Facture, NUM_FACT, "
                            "Code_article, Qte_commande, Pu, Code_Four, Taux_tva, Num_Mvt, Pamp, "
                            "ID_AVOIR) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {next, note->number, note->invoiceId, note->invoiceNumber, l.value(0),
                         l.value(1).toDouble(), money(l.value(2)).toVariant(), note->supplier,
                         l.value(3).toDouble(), QString(), money(l.value(4)).toVariant(), creditNoteId});
                // pu is kept as the raw double, while the inserted row takes the Currency form of
                // the same column.
                copied.push_back({next, l.value(0).toString(), l.value(1).toDouble(), l.value(2).toDouble()});
                // Consecutive line numbers: with next at 50 and three invoice lines, the copies
                // get 50, 51 and 52.
                ++next;
            }
            // The credited invoice's own payments, by its identifier: never
            // those of another invoice of the same order number.
            db.exec(QStringLiteral("UPDATE Reglement_Four SET Avoir = ?, Valider = ? WHERE Id_Facture = ?"),
                    {true, true, note->invoiceId});
            // The invoice is matched by identifier, like its payments just above.
            db.exec(QStringLiteral(
                        "UPDATE Facture_Achat SET Valider = ?, Avoir_Valider = ? WHERE Id_Facture = ?"),
                    {true, true, note->invoiceId});
            // The note is flagged last. A second validation then meets strmsgAvoirValidated.
            db.exec(QStringLiteral("UPDATE Avoir_Four SET Valider = ? WHERE Num_Ligne = ?"),
                    {true, creditNoteId});
            // Without stock return the validation ends here, with every flag already written.
            if (!returnStock)
                return {};
            // The stock label is cut to kLabelSize (100) characters.
            const QString label = (QStringLiteral("Retour stock  sur avoir : ") + note->number +
                                   QStringLiteral(" Facture  ") + note->invoiceNumber)
                                      .left(kLabelSize);
            std::vector<RunPosting> postings;
            std::vector<qint64> lines;
            // Skips lines with zero or negative quantity and articles that are not stock-managed.
            // lines grows in step with postings, so index i matches in both.
            for (const Copied &c : copied) {
                if (c.quantity <= 0 || !dm.IsStockManaged(c.article))
                    continue;
                TDataModule1::StockPosting p;
                p.CodeArticle = c.article;
                p.CodeDepot = dm.GetArticleDepot(c.article);
                p.TypeMvt = QStringLiteral("S");
                p.Quantite = c.quantity;
                p.Pu = c.pu;
                p.Libelle = label;
                p.Operation = QStringLiteral("A");
                p.Valider = true;
                // The 64-bit line number is narrowed to int for the posting.
                p.LigneId = int(c.line);
                p.NumPiece = note->number;
                p.DatePiece = note->date;
                RunPosting run;
                run.posting = p;
                postings.push_back(run);
                lines.push_back(c.line);
            }
            // With no postable line there is nothing to post or write back.
            if (postings.empty())
                return {};
            // Movement numbers come back in posting order. numbers.value(i) yields an empty string
            // for any index beyond the list.
            const QStringList numbers = postStockGroup(dm, postings);
            for (size_t i = 0; i < lines.size(); ++i)
                db.exec(QStringLiteral("UPDATE Detail_avoir_four SET Num_Mvt = ? WHERE Num_Ligne = ?"),
                        {numbers.value(int(i)), lines[i]});
            return {};
        });
    // The log line is written only when the unit succeeded.
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Validation avoir fournisseur ") + number);
    return out;
}

// Checks, in order, that the note exists, is validated and is not refunded, then that no
// Reglement_Four row uses it. Only after that does it insert the refund and mark the note.
Refusal refundSupplierCreditNote(TDataModule1 &dm, int creditNoteId)
{
    QString number;
    const Refusal out = supplier::unitOfWork(
        dm, kModule, 4, {QStringLiteral("Avoir_Four"), QStringLiteral("Remboursement_Four")},
        "TfmListeAvoirFour.mnRemboursementClick", [&](Database &db) -> Refusal {
            const auto note = readNote(db, creditNoteId);
            if (!note)
                return refused("strmsgNotFound");
            number = note->number;
            if (!note->validated)
                return refused("strmsgAvoirNotValidated");
            if (note->refunded)
                return refused("strmsgAlreadyRembourser", note->number);
            // Supplier code and note number are compared case-insensitively. Any matching payment
            // blocks the refund.
            if (db.scalar(QStringLiteral(
                              "SELECT COUNT(*) FROM Reglement_Four WHERE UPPER(Code_four) = UPPER(?) AND "
                              "UPPER(Num_Avoir) = UPPER(?)"),
                          {note->supplier, note->number})
                    .toInt() > 0)
                return refused("strmsgAvoirIsInPayment", note->number);
            // Next refund number is MAX + 1. A maximum that reads as 0 gives 1.
            const qint64 next =
                db.scalar(QStringLiteral("SELECT MAX(Num_Remboursement) FROM Remboursement_Four"))
                    .toLongLong() +
                1;
            // The refund is dated today and carries the note's computed total, not Montant_avoir.
            db.exec(QStringLiteral("INSERT INTO Remboursement_Four (Num_Remboursement, Date_Remboursement, "
                                   "Montant_Remboursement, Num_Avoir) VALUES (?, ?, ?, ?)"),
                    {next, QDate::currentDate(), note->total.toVariant(), note->number});
            // Montant_rembourser takes the same total written to the refund row.
            db.exec(QStringLiteral(
                        "UPDATE Avoir_Four SET Rembourser = ?, Montant_rembourser = ? WHERE Num_Ligne = ?"),
                    {true, note->total.toVariant(), creditNoteId});
            return {};
        });
    // Logged only when the unit succeeded.
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Remboursement avoir fournisseur ") + number);
    return out;
}

} // namespace tdv::data
