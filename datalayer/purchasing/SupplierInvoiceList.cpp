/*
 * Serves the supplier invoice list (Facture_Achat): filter check, rows with totals and column
 * sorting, lookup by number, validation and posted flags, deletion, transfer to and from a credit
 * note, and transfer to a reception. Each writer runs inside supplier::unitOfWork with a level (3
 * or 4) and the tables it touches. Inside that unit it rereads the invoice head through readHead
 * before checking and writing. A refusal returned from the closure becomes the result.
 * deletionRefusals is shared: checkDeleteSupplierInvoice runs it outside any unit, and
 * deleteSupplierInvoice runs it again inside its unit before any delete.
 */
#include "datalayer/purchasing/SupplierInvoiceList.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/SupplierInvoices.h"
#include "datalayer/purchasing/SupplierWork_p.h"
#include "datalayer/routines/ColumnSort.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

namespace tdv::data {

using db::Currency;
using db::Database;
using supplier::money;

namespace {

// Module name for refusals and for each unitOfWork call here.
const char *const kModule = "SupplierInvoiceList";
// Longest credit note number accepted; a longer generated number is refused, never cut.
constexpr int kNumberSize = 8;

// Message texts for each refusal key this module raises.
const RefusalTexts kTexts(
    kModule,
    {{"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
     {"strmsgInvoiceGone", "Cette facture n'existe plus."},
     {"strmsgAlreadyValidated", "Déjà validée"},
     {"strmsgPartLocked", "La pièce est bloquée, aucune modification ne peut être effectuée."},
     {"strmsgTransferedAvoir", "La pièce a déjà été transférée en avoir"},
     {"strmsgPieceValiderEnAvoir", "La pièce est validée et transférée en avoir."},
     {"strmsgCannotDeleteLine", "Impossible de supprimer la pièce.\nLe stock d'une de ses lignes a déjà été "
                                "mouvementé.\nAssurez-vous qu'elle ne contient pas d'articles composés."},
     {"strmsgSettledPayments", "Des règlements sont déjà effectués sur la facture."},
     {"strmsgMustBeValidated", "La pièce doit être validée."},
     {"strmsgHasNotPayment",
      "La pièce ne comporte aucun règlement.\nLa conversion en avoir est donc impossible."},
     {"strmsgIsnOtTransferedAvoir", "La pièce n'est pas transférée en avoir"},
     {"strmsgNumberTooLong", "Le numéro a au plus 8 caractères : "},
     {"strmsgFourInexistant", "Fournisseur inexistant"},
     {"strmsgTransfertReceptionAlreadyDone", "Un transfert a déjà été effectué. Réception du : "},
     {"strmsgFrom", "Début de période incorrect"},
     {"strmsgTo", "Fin de période incorrect"},
     {"strmsgIncorrectPeriod", "Période incorrecte !"},
     {"strmsgEngineError", "Erreur de la base de données : "},
     {"strmsgOperationRefused", "Opération refusée."}});

// Every refusal here carries kModule.
Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// Invoice head fields read by readHead; numReg and creditNote hold trimmed values.
struct Head {
    QString id, numFact, order, supplier, numReg, creditNote;
    QDate date;
    bool validated = false, blocked = false, transferred = false;
};

// Returns nullopt when the identifier has no row. The braced initializer fills Head in declaration
// order, so a change to Head's field order must follow here.
std::optional<Head> readHead(Database &db, const QString &id)
{
    const auto r = db.rows(QStringLiteral("SELECT Num_Fact, Num_commande, Code_four, Num_Reg, Num_Avoir, "
                                          "Date_fact, Valider, Bloque, Transf_avoir FROM Facture_Achat WHERE "
                                          "Id_Facture = ?"),
                           {id});
    if (r.empty())
        return std::nullopt;
    const QVariantList &v = r.front();
    return Head{id,
                v.value(0).toString(),
                v.value(1).toString(),
                v.value(2).toString(),
                v.value(3).toString().trimmed(),
                v.value(4).toString().trimmed(),
                v.value(5).toDate(),
                v.value(6).toBool(),
                v.value(7).toBool(),
                v.value(8).toBool()};
}

// The receptions made from the invoice.
std::vector<QVariantList> receptionsOf(Database &db, const QString &invoiceId)
{
    // Receptions ordered by Id_Reception, so front() is the first one made.
    return db.rows(QStringLiteral("SELECT Id_Reception, Code_Reception, Date_Reception FROM Reception WHERE "
                                  "Id_Facture = ? ORDER BY Id_Reception"),
                   {invoiceId});
}

// Checks in order: invoice gone, already transferred, validated, blocked, any invoice line posted
// to stock, any reception line with a movement number or posted to stock, then settled payments. A
// default Refusal means deletion may proceed.
Refusal deletionRefusals(TDataModule1 &dm, Database &db, const std::optional<Head> &h)
{
    if (!h)
        return refused("strmsgInvoiceGone");
    if (h->transferred)
        return refused("strmsgTransferedAvoir");
    if (h->validated)
        return refused("strmsgPieceValiderEnAvoir", QStringLiteral("  ") + h->numFact);
    if (h->blocked)
        return refused("strmsgPartLocked");
    // Invoice lines are checked under the invoice's number and date.
    for (const QVariantList &l : db.rows(
             QStringLiteral("SELECT num_ligne, Code_article FROM facture_ligne_achat WHERE Id_Facture = ?"),
             {h->id}))
        if (dm.IsLinePostedToStock(nullptr, l.value(0).toInt(), h->numFact, l.value(1).toString(), h->date,
                                   true))
            return refused("strmsgCannotDeleteLine");
    // For reception lines a non-blank num_mvt refuses on its own, before IsLinePostedToStock is
    // called. Those lines are checked under the reception's code and date.
    for (const QVariantList &r : receptionsOf(db, h->id))
        for (const QVariantList &l : db.rows(QStringLiteral("SELECT num_ligne, Code_article, num_mvt FROM "
                                                            "Detail_Reception WHERE Id_Reception = ?"),
                                             {r.value(0)}))
            if (!l.value(2).toString().trimmed().isEmpty() ||
                dm.IsLinePostedToStock(nullptr, l.value(0).toInt(), r.value(1).toString(),
                                       l.value(1).toString(), r.value(2).toDate(), true))
                return refused("strmsgCannotDeleteLine");
    // A settled payment stays paid: only an order's down payment goes back
    // to its order.
    if (db.scalar(
              QStringLiteral("SELECT COUNT(*) FROM Reglement_Four WHERE Id_Facture = ? AND Regler = ? AND "
                             "NOT (Acompte = ? AND COALESCE(Num_Commande, '') <> '')"),
              {h->id, true, true})
            .toInt() > 0)
        return refused("strmsgSettledPayments");
    // No refusal: the caller may delete.
    return {};
}

// The greatest invoice identifier a deleted invoice held: no later invoice
// takes it again.
const QString kRetiredCode = QStringLiteral("FI");

// Keeps the largest deleted identifier. With 120 stored, deleting 118 changes nothing, while
// deleting 125 stores 125. A non-numeric identifier reads as 0.
void retireInvoiceId(Database &db, const QString &invoiceId)
{
    const qint64 id = invoiceId.toLongLong();
    const QVariant kept =
        db.scalar(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = ?"), {kRetiredCode});
    // A null value is taken as "no counter row yet", so the row is created with this identifier.
    if (kept.isNull())
        db.exec(QStringLiteral("INSERT INTO compteur (table_name, code_table, valeur) VALUES (?, ?, ?)"),
                {QStringLiteral("facture_achat.id_facture"), kRetiredCode, id});
    else if (kept.toLongLong() < id)
        db.exec(QStringLiteral("UPDATE compteur SET valeur = ? WHERE code_table = ?"), {id, kRetiredCode});
}

} // namespace

// Public entry to build a refusal of this module.
Refusal supplierInvoiceListRefusal(const char *key, const QString &detail)
{
    return refused(key, detail);
}

// Largest deleted invoice identifier; a null or missing value reads as 0.
qint64 retiredSupplierInvoiceId(Database &db)
{
    return db.scalar(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = ?"), {kRetiredCode})
        .toLongLong();
}

// ---- rows -----------------------------------------------------------------------------------

Refusal checkSupplierInvoiceFilter(TDataModule1 &dm, const SupplierInvoiceListFilter &f)
{
    // A blank supplier skips the check. Otherwise the code must match a Four row
    // case-insensitively after trimming.
    if (!f.supplier.trimmed().isEmpty() &&
        dm.mydb.scalar(QStringLiteral("SELECT COUNT(*) FROM Four WHERE UPPER(Code_four) = UPPER(?)"),
                       {f.supplier.trimmed()})
                .toInt() == 0)
        return refused("strmsgFourInexistant");
    // listPeriodFault yields the refusal key for a bad bound, or null when the period is
    // acceptable.
    if (const char *fault = listPeriodFault(f.from, f.to, "strmsgFrom", "strmsgTo"))
        return refused(fault);
    return {};
}

// Value used to sort by a column. Money goes out as double so that it compares numerically. Piece
// joins the number, a slash and the date's year.
QVariant supplierInvoiceColumnValue(const SupplierInvoiceListRow &r, SupplierInvoiceColumn c)
{
    using C = SupplierInvoiceColumn;
    switch (c) {
    case C::Id:
        return r.id;
    case C::Piece:
        return r.number + QLatin1Char('/') + QString::number(r.date.year());
    case C::Number:
        return r.number;
    case C::Date:
        return r.date;
    case C::Order:
        return r.order;
    case C::Validated:
        return r.validated;
    case C::Supplier:
        return r.supplier;
    case C::SupplierName:
        return r.supplierName;
    case C::TotalHt:
        return r.totalHt.toDouble();
    case C::Discount:
        return r.discount.toDouble();
    case C::TotalTva:
        return r.totalTva.toDouble();
    case C::OtherTaxes:
        return r.otherTaxes.toDouble();
    case C::TotalTtc:
        return r.totalTtc.toDouble();
    case C::OtherCosts:
        return r.otherCosts.toDouble();
    case C::Stamp:
        return r.stamp.toDouble();
    case C::DownPayment:
        return r.downPayment.toDouble();
    case C::NetToPay:
        return r.netToPay.toDouble();
    case C::Transferred:
        return r.transferred;
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

QList<SupplierInvoiceListRow> supplierInvoiceList(Database &db, const SupplierInvoiceListFilter &f,
                                                  SupplierInvoiceColumn sortBy, bool ascending)
{
    // WHERE 1 = 1 lets addInvoiceListConditions append each condition with AND.
    QString sql = QStringLiteral(
        "SELECT f.Id_Facture, f.Num_Fact, f.Date_fact, f.Num_commande, f.Code_four, s.Nom, f.Valider, "
        "f.Comptabilisee, f.Bloque, f.Transf_avoir, f.Num_Avoir FROM Facture_Achat f LEFT JOIN Four s ON "
        "s.Code_four = f.Code_four WHERE 1 = 1");
    QVariantList params;
    // Adds the supplier, state and period conditions to sql together with their bound values in
    // params.
    addInvoiceListConditions(sql, params, QStringLiteral("Code_four"), f.supplier.trimmed(), f.state, f.from,
                             f.to);
    // Rows arrive in Id_Facture order, which is the default sort.
    sql += QStringLiteral(" ORDER BY f.Id_Facture");
    QList<SupplierInvoiceListRow> out;
    for (const QVariantList &r : db.rows(sql, params)) {
        SupplierInvoiceListRow row;
        row.id = r.value(0).toString();
        row.number = r.value(1).toString();
        row.date = r.value(2).toDate();
        row.order = r.value(3).toString();
        row.supplier = r.value(4).toString();
        row.supplierName = r.value(5).toString();
        row.validated = r.value(6).toBool();
        row.posted = r.value(7).toBool();
        row.blocked = r.value(8).toBool();
        row.transferred = r.value(9).toBool();
        row.creditNote = r.value(10).toString();
        // Totals come from supplierInvoiceTotals, so each listed invoice costs one more call.
        const SupplierInvoiceTotals t = supplierInvoiceTotals(db, row.id);
        row.totalHt = t.totalHt;
        row.discount = t.remise;
        row.totalTva = t.totalTva;
        row.otherTaxes = t.autreTaxe;
        row.totalTtc = t.totalTtc;
        row.otherCosts = t.autreFrais;
        row.stamp = t.timbre;
        row.downPayment = t.acompte;
        row.netToPay = t.netAPayer;
        out << row;
    }
    // Re-sorts only when the request differs from the query's own ascending Id order.
    if (sortBy != SupplierInvoiceColumn::Id || !ascending) {
        sortRowsByColumn(
            out, [sortBy](const SupplierInvoiceListRow &r) { return supplierInvoiceColumnValue(r, sortBy); },
            ascending);
    }
    return out;
}

// Case-insensitive match on the trimmed number. With several invoices of one number the smallest
// Id_Facture wins; with none the result is empty.
QString supplierInvoiceIdByNumber(Database &db, const QString &number)
{
    const auto rows = db.rows(
        QStringLiteral("SELECT Id_Facture FROM Facture_Achat WHERE UPPER(Num_Fact) = ? ORDER BY Id_Facture"),
        {number.trimmed().toUpper()});
    return rows.empty() ? QString() : rows.front().value(0).toString();
}

// ---- validation and posting -----------------------------------------------------------------

Refusal validateSupplierInvoice(TDataModule1 &dm, const QString &invoiceId)
{
    // Level 3. Refuses a missing, already validated or blocked invoice, then sets Valider.
    return supplier::unitOfWork(
        dm, kModule, 3, {QStringLiteral("Facture_Achat")}, "TfmListeFactureAchat.mnValiderClick",
        [&](Database &db) -> Refusal {
            const auto h = readHead(db, invoiceId);
            if (!h)
                return refused("strmsgInvoiceGone");
            if (h->validated)
                return refused("strmsgAlreadyValidated", QStringLiteral("  ") + h->numFact);
            if (h->blocked)
                return refused("strmsgPartLocked");
            db.exec(QStringLiteral("UPDATE Facture_Achat SET Valider = ? WHERE Id_Facture = ?"),
                    {true, invoiceId});
            return {};
        });
}

// Level 4. Only the invoice's existence is checked; marking an invoice that is already posted
// writes the same flag again.
Refusal markSupplierInvoicePosted(TDataModule1 &dm, const QString &invoiceId)
{
    return supplier::unitOfWork(dm, kModule, 4, {QStringLiteral("Facture_Achat")},
                                "TfmListeFactureAchat.mnComptabiliserClick", [&](Database &db) -> Refusal {
                                    if (!readHead(db, invoiceId))
                                        return refused("strmsgInvoiceGone");
                                    db.exec(QStringLiteral("UPDATE Facture_Achat SET Comptabilisee = ? WHERE "
                                                           "Id_Facture = ?"),
                                            {true, invoiceId});
                                    return {};
                                });
}

// The period is checked before any unit runs. *marked receives the count only on success and 0 on
// a refusal.
Refusal markSupplierInvoicesPosted(TDataModule1 &dm, const QDate &from, const QDate &to, int *marked)
{
    if (!from.isValid())
        return refused("strmsgFrom");
    if (!to.isValid())
        return refused("strmsgTo");
    if (to < from)
        return refused("strmsgIncorrectPeriod");
    int count = 0;
    const Refusal out = supplier::unitOfWork(
        dm, kModule, 4, {QStringLiteral("Facture_Achat")}, "TfmListeFactureAchat.mnComptabiliserClick",
        [&](Database &db) -> Refusal {
            // Half-open range up to the day after to, so rows with a time on the last day are
            // included.
            const QVariantList range{from, to.addDays(1)};
            count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Facture_Achat WHERE Date_fact >= ? AND "
                                             "Date_fact < ?"),
                              range)
                        .toInt();
            db.exec(QStringLiteral("UPDATE Facture_Achat SET Comptabilisee = ? WHERE Date_fact >= ? AND "
                                   "Date_fact < ?"),
                    {true, from, to.addDays(1)});
            return {};
        });
    // marked may be null.
    if (marked)
        *marked = out.ok() ? count : 0;
    return out;
}

// ---- deletion -------------------------------------------------------------------------------

const QList<InvoiceChildTable> &supplierInvoiceChildTables()
{
    // Child rows removed with an invoice: table, identifier column, and an optional kind column
    // with its value (FF). The list is built once and shared.
    static const QList<InvoiceChildTable> tables{
        {QStringLiteral("facture_ligne_achat"), QStringLiteral("Id_Facture"), {}, {}},
        {QStringLiteral("facturefour_taxe"), QStringLiteral("id_facture"), {}, {}},
        {QStringLiteral("Reglement_Four"), QStringLiteral("Id_Facture"), {}, {}},
        {QStringLiteral("charge_piece"), QStringLiteral("piece_id"), QStringLiteral("code_piece"),
         QStringLiteral("FF")},
        {QStringLiteral("archive_piece"), QStringLiteral("piece_id"), QStringLiteral("type_piece"),
         QStringLiteral("FF")},
        {QStringLiteral("docs_lier"), QStringLiteral("piece_id"), QStringLiteral("type_piece"),
         QStringLiteral("FF")},
    };
    // Returned by reference to the static list.
    return tables;
}

// Runs the checks outside any unit and without locks, so deleteSupplierInvoice checks again inside
// its unit.
Refusal checkDeleteSupplierInvoice(TDataModule1 &dm, const QString &invoiceId)
{
    return deletionRefusals(dm, dm.mydb, readHead(dm.mydb, invoiceId));
}

Refusal deleteSupplierInvoice(TDataModule1 &dm, const QString &invoiceId)
{
    // Lock list: fixed tables plus each existing child table not already named, compared
    // case-insensitively.
    QStringList tables{QStringLiteral("compteur"),         QStringLiteral("encours_stock"),
                       QStringLiteral("Facture_Achat"),    QStringLiteral("Reception"),
                       QStringLiteral("Detail_Reception"), QStringLiteral("Commande_Four"),
                       QStringLiteral("Detail_Cde_Four")};
    for (const InvoiceChildTable &c : supplierInvoiceChildTables())
        if (dm.mydb.tableExists(c.table) && !tables.contains(c.table, Qt::CaseInsensitive))
            tables << c.table;
    // Filled inside the unit and logged only on success.
    QString numFact;
    const Refusal out = supplier::unitOfWork(
        dm, kModule, 3, tables, "TfmListeFactureAchat.mnSupprimerClick", [&](Database &db) -> Refusal {
            // The head is reread inside the unit, where deletionRefusals runs against the locked
            // tables.
            const auto h = readHead(db, invoiceId);
            if (Refusal r = deletionRefusals(dm, db, h); !r.ok())
                return r;
            // h is set here, because deletionRefusals refuses a missing head.
            numFact = h->numFact;
            // Each write a step: a failure at any of them leaves nothing done.
            const auto run = [&db](const QString &sql, const QVariantList &params) {
                // After each write the document step hook, when one is set, is called with this
                // operation's name.
                db.exec(sql, params);
                if (const auto &hook = TDataModule1::documentStepHook())
                    hook(QStringLiteral("deleteSupplierInvoice"));
            };
            // Pending rows of the invoice and of its receptions.
            run(QStringLiteral("DELETE FROM encours_stock WHERE type_piece = ? AND num_piece = ? AND "
                               "date_piece = ?"),
                {QStringLiteral("FF"), h->numFact, h->date});
            // Order lines touched by the receptions, collected before their detail rows are
            // deleted.
            QSet<int> orderLines;
            // Each reception's pending stock rows (type BR, its code and date) go before its
            // detail lines.
            for (const QVariantList &r : receptionsOf(db, invoiceId)) {
                run(QStringLiteral("DELETE FROM encours_stock WHERE type_piece = ? AND num_piece = ? AND "
                                   "date_piece = ?"),
                    {QStringLiteral("BR"), r.value(1), r.value(2)});
                // Only lines tied to an order line (ligne_cde > 0) are collected.
                for (const QVariantList &l : db.rows(
                         QStringLiteral("SELECT ligne_cde FROM Detail_Reception WHERE Id_Reception = ? AND "
                                        "ligne_cde > 0"),
                         {r.value(0)}))
                    orderLines.insert(l.value(0).toInt());
                // Detail rows are deleted after their order lines are collected.
                run(QStringLiteral("DELETE FROM Detail_Reception WHERE Id_Reception = ?"), {r.value(0)});
            }
            // After the receptions go, each collected order line gets Qte_recu as the sum over its
            // remaining reception lines, or 0 when none remain.
            run(QStringLiteral("DELETE FROM Reception WHERE Id_Facture = ?"), {invoiceId});
            // An order line's received quantity is what its receptions hold.
            for (const int line : orderLines)
                run(QStringLiteral("UPDATE Detail_Cde_Four SET Qte_recu = (SELECT COALESCE(SUM(Qte_recu), 0) "
                                   "FROM Detail_Reception WHERE ligne_cde = ?) WHERE num_ligne = ?"),
                    {line, line});
            // An order's down payment goes back to its order.
            run(QStringLiteral("UPDATE Reglement_Four SET Id_Facture = ?, Num_Fact = ? WHERE Id_Facture = ? "
                               "AND Acompte = ? AND COALESCE(Num_Commande, '') <> ''"),
                {QString(), QString(), invoiceId, true});
            // Reglement_Four is among these tables. Order down payments were detached just before,
            // so they survive this delete. Table and column names are quoted, and the kind filter
            // is added only when a kind column is given.
            for (const InvoiceChildTable &c : supplierInvoiceChildTables()) {
                if (!db.tableExists(c.table))
                    continue;
                QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                  .arg(Database::quote(c.table), Database::quote(c.idField));
                QVariantList params{invoiceId};
                if (!c.kindField.isEmpty()) {
                    sql += QStringLiteral(" AND %1 = ?").arg(Database::quote(c.kindField));
                    params << c.kind;
                }
                run(sql, params);
            }
            // The head is deleted after its children.
            run(QStringLiteral("DELETE FROM Facture_Achat WHERE Id_Facture = ?"), {invoiceId});
            // Orders tied to the invoice become untransferred again and lose the identifier.
            run(QStringLiteral(
                    "UPDATE Commande_Four SET transferer = ?, Id_Facture = ? WHERE Id_Facture = ?"),
                {false, QString(), invoiceId});
            // Order lines lose the invoice identifier too.
            run(QStringLiteral("UPDATE Detail_Cde_Four SET Id_Facture = ? WHERE Id_Facture = ?"),
                {QString(), invoiceId});
            // The deleted identifier is recorded as the largest retired one.
            retireInvoiceId(db, invoiceId);
            return {};
        });
    // Logged only when the unit succeeded.
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Suppression facture achat ") + numFact);
    return out;
}

// ---- credit-note transfer -------------------------------------------------------------------

Currency supplierSettledAmount(Database &db, const QString &invoiceId)
{
    // Sum of Montant_Reg over this invoice's settled payments only.
    return money(db.scalar(
        QStringLiteral("SELECT SUM(Montant_Reg) FROM Reglement_Four WHERE Id_Facture = ? AND Regler = ?"),
        {invoiceId, true}));
}

// Level 4. Refuses a missing, already transferred or unvalidated invoice, and one with no positive
// settled amount. It then creates an unvalidated, unrefunded credit note for that amount and flags
// the invoice. *number receives the new note number on success.
Refusal transferSupplierInvoiceToCreditNote(TDataModule1 &dm, const QString &invoiceId, QString *number)
{
    QString made;
    const Refusal out = supplier::unitOfWork(
        dm, kModule, 4,
        {QStringLiteral("Facture_Achat"), QStringLiteral("Avoir_Four"), QStringLiteral("Detail_avoir_four")},
        "TfmListeFactureAchat.TransfertVersAvoir", [&](Database &db) -> Refusal {
            const auto h = readHead(db, invoiceId);
            if (!h)
                return refused("strmsgInvoiceGone");
            if (h->transferred)
                return refused("strmsgTransferedAvoir", QStringLiteral("  ") + h->creditNote);
            if (!h->validated)
                return refused("strmsgMustBeValidated");
            const Currency amount = supplierSettledAmount(db, invoiceId);
            // A zero or negative settled sum refuses.
            if (!(amount > Currency()))
                return refused("strmsgHasNotPayment", QStringLiteral("  ") + h->numFact);
            // The payment the invoice names gives its mode and reference.
            QString reference, mode;
            // A blank Num_Reg leaves reference and mode empty. Otherwise the first matching
            // payment gives them, cut to 30 and 4 characters.
            if (!h->numReg.isEmpty()) {
                const auto pay =
                    db.rows(QStringLiteral(
                                "SELECT Reference_Paiement, Code_Reg FROM Reglement_Four WHERE Num_Reg = ?"),
                            {h->numReg});
                if (!pay.empty()) {
                    reference = pay.front().value(0).toString().left(30);
                    mode = pay.front().value(1).toString().left(4);
                }
            }
            // Never cut: a cut number would name another credit note.
            made = dm.GetNextCode(QString(), QStringLiteral("Avoir_Four"), QStringLiteral("Num_Avoir"),
                                  dm.codificationPrefix("Code_avoir_four").trimmed());
            // A generated number longer than 8 characters refuses the transfer.
            if (made.size() > kNumberSize)
                return refused("strmsgNumberTooLong", made);
            const auto t =
                db.rows(QStringLiteral("SELECT Montant_timbre, Total_ht, Total_tva, Montant_remise FROM "
                                       "Facture_Achat WHERE Id_Facture = ?"),
                        {invoiceId});
            // readHead found this Id_Facture earlier in the same unit.
            const QVariantList &v = t.front();
            // Num_Ligne comes from the next auto-increment value. The date is today. Montant_avoir
            // is the settled amount, Taux_remise is 0 and the refunded amount is zero.
            db.exec(QStringLiteral(
                        "INSERT INTO Avoir_Four (Num_Ligne, Num_Avoir, Date_avoir, Id_Facture, Num_Fact, "
                        "Num_Commande, Date_fact, timbre, Total_HT, Total_TVA, Montant_Remise, "
                        "Taux_remise, Montant_avoir, Code_Four, Ref_reg, Code_reg, Valider, Rembourser, "
                        "Montant_rembourser) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                        "?, ?)"),
                    {db.nextAutoIncrement(QStringLiteral("Avoir_Four"), QStringLiteral("Num_Ligne")), made,
                     QDate::currentDate(), invoiceId, h->numFact, h->order, h->date,
                     money(v.value(0)).toVariant(), money(v.value(1)).toVariant(),
                     money(v.value(2)).toVariant(), money(v.value(3)).toVariant(), 0.0, amount.toVariant(),
                     h->supplier, reference, mode, false, false, Currency().toVariant()});
            // Marks the invoice as transferred and stores the new number, which cancel later uses
            // to find the note.
            db.exec(QStringLiteral(
                        "UPDATE Facture_Achat SET Num_Avoir = ?, Transf_avoir = ? WHERE Id_Facture = ?"),
                    {made, true, invoiceId});
            return {};
        });
    // The log and *number are set only on success.
    if (out.ok()) {
        dm.LogTransaction(QStringLiteral("Transfert facture achat vers avoir ") + made);
        if (number)
            *number = made;
    }
    return out;
}

// Level 4. Only a note with the invoice's stored number and this invoice's identifier is touched.
// The first loop refuses when any match is validated, so nothing is deleted unless every match is
// unvalidated. Details go by ID_AVOIR before their note. The invoice keeps Valider true, loses its
// number and is no longer flagged as transferred, even when no note matched.
Refusal cancelSupplierCreditNoteTransfer(TDataModule1 &dm, const QString &invoiceId)
{
    return supplier::unitOfWork(
        dm, kModule, 4,
        {QStringLiteral("Facture_Achat"), QStringLiteral("Avoir_Four"), QStringLiteral("Detail_avoir_four")},
        "TfmListeFactureAchat.AnnulerTransfertAvoir", [&](Database &db) -> Refusal {
            const auto h = readHead(db, invoiceId);
            if (!h)
                return refused("strmsgInvoiceGone");
            if (!h->transferred)
                return refused("strmsgIsnOtTransferedAvoir", QStringLiteral("  ") + h->numFact);
            // The credit note made from this invoice (its number and its invoice).
            const auto note = db.rows(QStringLiteral("SELECT Num_Ligne, Valider FROM Avoir_Four WHERE "
                                                     "UPPER(Num_Avoir) = UPPER(?) AND Id_Facture = ?"),
                                      {h->creditNote, invoiceId});
            for (const QVariantList &n : note)
                if (n.value(1).toBool())
                    return refused("strmsgAlreadyValidated");
            for (const QVariantList &n : note) {
                db.exec(QStringLiteral("DELETE FROM Detail_avoir_four WHERE ID_AVOIR = ?"), {n.value(0)});
                db.exec(QStringLiteral("DELETE FROM Avoir_Four WHERE Num_Ligne = ?"), {n.value(0)});
            }
            db.exec(
                QStringLiteral("UPDATE Facture_Achat SET Transf_avoir = ?, Valider = ?, Num_Avoir = ? WHERE "
                               "Id_Facture = ?"),
                {false, true, QString(), invoiceId});
            return {};
        });
}

// ---- reception ----------------------------------------------------------------------------

QDate supplierInvoiceReceptionDate(Database &db, const QString &invoiceId)
{
    // Uses the invoice's planned reception date when it is valid and later than 1900; otherwise
    // today. Year 1900 itself gives today.
    const QDate planned =
        db.scalar(QStringLiteral("SELECT Date_Reception FROM Facture_Achat WHERE Id_Facture = ?"),
                  {invoiceId})
            .toDate();
    return planned.isValid() && planned.year() > 1900 ? planned : QDate::currentDate();
}

// Level 3. Refuses a missing or blocked invoice, and one that already has a reception, giving the
// first reception's date in the locale's short format. It then builds the reception and sets each
// invoice line's delivered quantity to its ordered quantity.
Refusal transferSupplierInvoiceToReception(TDataModule1 &dm, const QString &invoiceId, QString *code)
{
    QString made;
    const Refusal out = supplier::unitOfWork(
        dm, kModule, 3,
        {QStringLiteral("compteur"), QStringLiteral("Facture_Achat"), QStringLiteral("facture_ligne_achat"),
         QStringLiteral("Reception"), QStringLiteral("Detail_Reception")},
        "TfmListeFactureAchat.mnTransfertReceptionClick", [&](Database &db) -> Refusal {
            const auto h = readHead(db, invoiceId);
            if (!h)
                return refused("strmsgInvoiceGone");
            if (h->blocked)
                return refused("strmsgPartLocked");
            const auto done = receptionsOf(db, invoiceId);
            if (!done.empty())
                return refused("strmsgTransfertReceptionAlreadyDone",
                               QLocale().toString(done.front().value(2).toDate(), QLocale::ShortFormat));
            made = dm.TransfertFactureAchatVersReception(invoiceId);
            db.exec(QStringLiteral(
                        "UPDATE facture_ligne_achat SET Qte_livre = Qte_commande WHERE Id_Facture = ?"),
                    {invoiceId});
            return {};
        });
    // *code is set only on success and only when code is not null.
    if (out.ok() && code)
        *code = made;
    return out;
}

} // namespace tdv::data
