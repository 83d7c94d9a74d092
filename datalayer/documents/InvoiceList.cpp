/*
 * Lists client invoices and carries out the list's actions on one invoice: validating, posting to
 * accounts, cancelling, moving to a credit note or a delivery note, and duplicating. Most actions
 * check the user level first. Except for transferToDelivery, each does its checks and writes
 * inside unitOfWork, which holds the table locks and a transaction, re-reads the invoice head
 * under them, and turns a thrown Refused into the returned refusal with everything rolled back. A
 * log line, where one is written, follows success. This module's French texts are registered under
 * "InvoiceList", and invoiceListMessage uses them for any key they cover.
 */
#include "datalayer/documents/InvoiceList.h"
#include "datalayer/documents/Invoices.h"
#include "datalayer/documents/Payments.h"
#include "datalayer/documents/SalesWork_p.h"
#include "datalayer/routines/ColumnSort.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Query.h"
#include "platform/i18n/Translator.h"

#include <algorithm>
#include <optional>

namespace tdv::data {

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;

namespace {

// French texts of module "InvoiceList" (the store gives the other languages).
const RefusalTexts kTexts(
    "InvoiceList",
    {
        {"strmsgClientNotExists", "Le client sélectionné n'existe pas !"},
        {"strmsgDateFromRequired", "Début de période obligatoire"},
        {"strmsgDateToRequired", "Fin de période obligatoire"},
        {"strmsgIncorrectPeriod", "Période incorrecte !"},
        {"strmsgValidatedTransferred", "La pièce est validée et transférée en avoir."},
        {"strmsgAlreadyTransferred",
         "La pièce est déjà transférée en avoir. Vous pouvez annuler le transfert."},
        {"strmsgAlreadyValidated", "Déjà validée"},
        {"strmsgBlockedUnblock", "La pièce est bloquée, voulez-vous que je la débloque ?"},
        {"strmsgBlockedNoChange", "Les opérations ne sont pas autorisées lorsque la pièce est bloquée."},
        {"strmsgBlockedNoEdit", "La pièce est bloquée, aucune modification ne peut être effectuée."},
        {"strmsgMustBeValidated", "La pièce doit être validée."},
        {"strmsgSettledPayments",
         "La facture porte des règlements effectués : annulez-les avant d'annuler la facture."},
        {"strmsgNoPayment",
         "La pièce ne comporte aucun règlement.\rLa conversion en avoir est donc impossible."},
        {"strmsgTransferredTo", "La pièce a déjà été transférée en avoir."},
        {"strmsgOrderBlocked", "La pièce est bloquée, voulez-vous que je la débloque ?"},
        {"strmsgNotTransferred", "La pièce n'est pas transférée en avoir."},
        {"strmsgCreditNoteValidated", "Un avoir validé ne peut être annulé."},
        {"strmsgTransferCreditNote", "Transférer en avoir"},
        {"strmsgAlreadyDelivered", "La pièce courante a déjà été transférée vers livraison"},
        {"strmsgNumberTooLong", "Le numéro est trop long pour être enregistré : "},
    });

// A refusal of this module.
Refusal refused(const char *key, const QString &detail = {})
{
    // Every refusal made here carries module "InvoiceList", so its text comes from kTexts or the
    // store.
    return Refusal::refused("InvoiceList", key, detail);
}

// The key's text without any detail, as shown in the list's own questions and labels.
QString textOf(const char *key)
{
    return refused(key).text();
}

// Uses the shared access-level key with the needed level as detail: needLevel(4) gives detail "4".
Refusal needLevel(int level)
{
    return invoiceRefusal("strmsgAccessLevel", QString::number(level));
}

// A null value, such as SUM over no rows, counts as zero.
Currency money(const QVariant &v)
{
    return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
}

// Longest number a generated invoice or credit note may have. Prefix "AVCLI" plus value 42 padded
// to "0042" makes nine characters and is refused; values of 10000 and up add a fifth digit.
constexpr int kNumberSize = 8; // Num_Fact, Num_Avoir

// The invoice head fields the actions test. `order` is trimmed, so an empty string means no order.
struct Head {
    int id = 0;
    QString number, order, client, creditNote;
    QDate date;
    bool validated = false, blocked = false, transferred = false;
};

// Returns nothing when no Facture row has that Num_Ligne.
std::optional<Head> readHead(Database &db, int invoiceId)
{
    const auto rows =
        db.rows(QStringLiteral("SELECT Num_Fact, Num_commande, Code_client, Num_Avoir, Date_fact, "
                               "Valider, Bloque, Transf_avoir FROM Facture WHERE Num_Ligne = ?"),
                {invoiceId});
    if (rows.empty())
        return std::nullopt;
    const QVariantList &r = rows.front();
    Head h;
    h.id = invoiceId;
    h.number = r.value(0).toString();
    h.order = r.value(1).toString().trimmed();
    h.client = r.value(2).toString();
    h.creditNote = r.value(3).toString();
    h.date = tdv::db::dateFromStorage(r.value(4));
    h.validated = r.value(5).toBool();
    h.blocked = r.value(6).toBool();
    h.transferred = r.value(7).toBool();
    return h;
}

// Runs `work` under the locks in one transaction; a refusal it throws or an
// engine error other than a busy table rolls everything back.
struct Refused {
    // Thrown from a work lambda to end the unit; unitOfWork returns `outcome`.
    Refusal outcome;
};
// The locks and the transaction live inside the try block, so they are released and undone before
// any handler runs. A busy table is rethrown to the caller. Other engine errors are logged under
// `label` and returned as strmsgEngineError, and an overflow becomes amountOutOfRange. Any other
// exception passes through unchanged.
template <class Work>
Refusal unitOfWork(Database &db, const QStringList &tables, const QString &label, Work &&work,
                   bool commit = true)
{
    try {
        tdv::db::TableLocks locks(db, tables);
        tdv::db::Transaction tx(db);
        work();
        if (commit) // else a trial: everything is rolled back
            tx.commit();
    } catch (const Refused &r) {
        return r.outcome;
    } catch (const EngineError &e) {
        if (e.code() == ErrorCode::TableBusy)
            throw;
        WriteErrorLog(e.message(), label);
        return invoiceRefusal("strmsgEngineError", e.message());
    } catch (const std::overflow_error &e) {
        return amountOutOfRange(e, label);
    }
    return {};
}

// Inside a unit, a missing invoice ends the work with strmsgNotFound.
Head mustRead(Database &db, int invoiceId)
{
    auto h = readHead(db, invoiceId);
    if (!h)
        throw Refused{invoiceRefusal("strmsgNotFound")};
    return *h;
}

} // namespace

QString invoiceListText(const char *key)
{
    return textOf(key);
}

// A refusal made by another module reads with this module's wording when kTexts has a French text
// for its key, and keeps its detail.
QString invoiceListMessage(const Refusal &out)
{
    // A key this module gives a text of its own reads as the list says it.
    if (!out.ok() && !refusalFrench(QStringLiteral("InvoiceList"), out.key).isEmpty())
        return Refusal{QStringLiteral("InvoiceList"), out.key, out.detail}.text();
    return out.text();
}

// Returns a key name, not a text, so each caller chooses the module. No dates at all means no
// period. With one date missing, the caller's key for that date is returned. A reversed period is
// refused, and from equal to to is one whole day.
const char *listPeriodFault(const QDate &from, const QDate &to, const char *noStart, const char *noEnd)
{
    if (!from.isValid() && !to.isValid())
        return nullptr;
    if (!from.isValid())
        return noStart;
    if (!to.isValid())
        return noEnd;
    return to < from ? "strmsgIncorrectPeriod" : nullptr;
}

// Appends AND clauses to SQL that already has a WHERE. Parameters are pushed in the same order as
// their placeholders. The column name is put into the text, and the value goes in as a parameter.
void addInvoiceListConditions(QString &sql, QVariantList &params, const QString &partyColumn,
                              const QString &party, InvoiceState state, const QDate &from, const QDate &to)
{
    if (!party.isEmpty()) {
        // Both sides folded by the engine: the same folding whatever the letters.
        sql += QStringLiteral(" AND UPPER(f.%1) = UPPER(?)").arg(partyColumn);
        params << party.trimmed();
    }
    if (state != InvoiceState::Both) {
        // A null Valider counts as not validated, so such an invoice appears under NotValidated.
        sql += QStringLiteral(" AND COALESCE(f.Valider, ?) = ?");
        params << false << (state == InvoiceState::Validated);
    }
    if (from.isValid() && to.isValid()) {
        // A half-open range up to the day after `to` keeps every time of the last day inside.
        sql += QStringLiteral(" AND f.Date_fact >= ? AND f.Date_fact < ?");
        params << from << to.addDays(1);
    }
}

Refusal checkInvoiceFilter(TDataModule1 &dm, const InvoiceListFilter &f)
{
    // The client is checked only when the filter names one.
    if (!f.client.isEmpty() && !dm.ClientExists(f.client))
        return refused("strmsgClientNotExists");
    if (const char *fault = listPeriodFault(f.from, f.to, "strmsgDateFromRequired", "strmsgDateToRequired"))
        return refused(fault);
    return {};
}

// Amounts come back as doubles and the rest as their own types, so the generic sort compares like
// with like. Piece is the number, "/" and the invoice year.
QVariant invoiceColumnValue(const InvoiceListRow &r, InvoiceColumn c)
{
    const InvoiceTotals &t = r.totals;
    switch (c) {
    case InvoiceColumn::Id:
        return r.id;
    case InvoiceColumn::Piece:
        return r.number + QLatin1Char('/') + QString::number(r.date.year());
    case InvoiceColumn::Number:
        return r.number;
    case InvoiceColumn::Date:
        return r.date;
    case InvoiceColumn::Settled:
        return r.settledStatus;
    case InvoiceColumn::Validated:
        return r.validated;
    case InvoiceColumn::Posted:
        return r.posted;
    case InvoiceColumn::Order:
        return r.order;
    case InvoiceColumn::Client:
        return r.client;
    case InvoiceColumn::ClientName:
        return r.clientName;
    case InvoiceColumn::TotalHt:
        return t.totalHt.toDouble();
    case InvoiceColumn::Discount:
        return t.remise.toDouble();
    case InvoiceColumn::NetHt:
        return t.netHt.toDouble();
    case InvoiceColumn::TotalTva:
        return t.totalTva.toDouble();
    case InvoiceColumn::OtherTaxes:
        return t.autreTaxe.toDouble();
    case InvoiceColumn::FreightTtc:
        return t.fraisPortTtc.toDouble();
    case InvoiceColumn::TotalTtc:
        return t.totalTtc.toDouble();
    case InvoiceColumn::Stamp:
        return t.timbre.toDouble();
    case InvoiceColumn::DownPayment:
        return t.acompte.toDouble();
    case InvoiceColumn::NetToPay:
        return t.netAPayer.toDouble();
    }
    return {};
}

QList<InvoiceListRow> invoiceList(Database &db, const InvoiceListFilter &f, InvoiceColumn sortBy,
                                  bool ascending)
{
    QString sql = QStringLiteral(
        "SELECT f.Num_Ligne, f.Num_Fact, f.Date_fact, f.Num_commande, f.Code_client, c.nom, f.Valider, "
        "f.Comptabilisee, f.Bloque, f.Transf_avoir, f.Num_Avoir, "
        "(SELECT MAX(a.Valider) FROM Avoir a WHERE a.id_fact = f.Num_Ligne), "
        "(SELECT SUM(r.Montant_Reg) FROM Reglement_Client r WHERE r.id_fact = f.Num_Ligne AND r.Regler = ?) "
        "FROM Facture f LEFT JOIN Client c ON c.Code_client = f.Code_client WHERE 1 = 1");
    // The first parameter, true, is for r.Regler in the select list. That placeholder comes before
    // those of the filter, which are appended after it.
    QVariantList params{true};
    // The client as the filter's check finds it: letter case aside.
    addInvoiceListConditions(sql, params, QStringLiteral("Code_client"), f.client, f.state, f.from, f.to);
    sql += QStringLiteral(" ORDER BY f.Num_Ligne");
    QList<InvoiceListRow> out;
    for (const QVariantList &r : db.rows(sql, params)) {
        InvoiceListRow row;
        row.id = r.value(0).toInt();
        row.number = r.value(1).toString();
        row.date = tdv::db::dateFromStorage(r.value(2));
        row.order = r.value(3).toString();
        row.client = r.value(4).toString();
        row.clientName = r.value(5).toString();
        row.validated = r.value(6).toBool();
        row.posted = r.value(7).toBool();
        row.blocked = r.value(8).toBool();
        row.transferred = r.value(9).toBool();
        row.creditNote = r.value(10).toString();
        row.creditNoteValidated = r.value(11).toBool();
        // Totals are read per invoice, one invoiceTotals call for each listed row.
        row.totals = invoiceTotals(db, row.id);
        // Without DataModule1 the settled status stays at its default.
        if (DataModule1)
            row.settledStatus = DataModule1->StatusReglement(money(r.value(12)), row.totals.netAPayer);
        out << row;
    }
    // Sorting by Id ascending is skipped because the SQL already orders by Num_Ligne.
    if (sortBy != InvoiceColumn::Id || !ascending) {
        // Ties keep the invoices in id order, whichever the direction.
        sortRowsByColumn(
            out, [sortBy](const InvoiceListRow &r) { return invoiceColumnValue(r, sortBy); }, ascending);
    }
    return out;
}

// Matches case-insensitively by upper-casing both sides. If several invoices share the number, the
// smallest id wins; if none has it, the result is 0.
int invoiceIdByNumber(Database &db, const QString &number)
{
    const auto rows =
        db.rows(QStringLiteral("SELECT Num_Ligne FROM Facture WHERE UPPER(Num_Fact) = ? ORDER BY Num_Ligne"),
                {number.trimmed().toUpper()});
    return rows.empty() ? 0 : rows.front().value(0).toInt();
}

// True as soon as any Livraison row points to the invoice.
bool isInvoiceDelivered(Database &db, int invoiceId)
{
    return !db.rows(QStringLiteral("SELECT Id_Livraison FROM Livraison WHERE Id_Facture = ?"), {invoiceId})
                .empty();
}

// Counts only payments with Regler set; none gives zero.
Currency settledAmount(Database &db, int invoiceId)
{
    return money(db.scalar(
        QStringLiteral("SELECT SUM(Montant_Reg) FROM Reglement_Client WHERE id_fact = ? AND Regler = ?"),
        {invoiceId, true}));
}

// The order of checks sets the refusal. A transferred invoice is refused first, with a key that
// depends on whether it was validated, then an already validated one, then a blocked one unless
// `unblock`.
Refusal validateInvoice(TDataModule1 &dm, int invoiceId, bool unblock)
{
    if (UserLevel < 4)
        return needLevel(4);
    Database &db = dm.mydb;
    QString number;
    const Refusal out = unitOfWork(db, {QStringLiteral("Facture")}, QStringLiteral("validateInvoice"), [&] {
        const Head h = mustRead(db, invoiceId);
        number = h.number;
        const QString detail = QStringLiteral("  ") + h.number;
        if (h.transferred)
            throw Refused{
                refused(h.validated ? "strmsgValidatedTransferred" : "strmsgAlreadyTransferred", detail)};
        if (h.validated)
            throw Refused{refused("strmsgAlreadyValidated", detail)};
        if (h.blocked && !unblock)
            throw Refused{refused("strmsgBlockedUnblock", detail)};
        // One write validates and lifts the block, so with `unblock` a blocked invoice comes out
        // validated and unblocked.
        db.exec(QStringLiteral("UPDATE Facture SET Valider = ?, Bloque = ? WHERE Num_Ligne = ?"),
                {true, false, invoiceId});
    });
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Validation facture  ") + number);
    return out;
}

// Refuses a blocked invoice before an unvalidated one. The posted flag is set with no log line.
Refusal markPosted(TDataModule1 &dm, int invoiceId)
{
    if (UserLevel < 4)
        return needLevel(4);
    Database &db = dm.mydb;
    return unitOfWork(db, {QStringLiteral("Facture")}, QStringLiteral("markPosted"), [&] {
        const Head h = mustRead(db, invoiceId);
        if (h.blocked)
            throw Refused{refused("strmsgBlockedNoEdit", QStringLiteral("  ") + h.number)};
        if (!h.validated)
            throw Refused{refused("strmsgMustBeValidated", QStringLiteral("  ") + h.number)};
        db.exec(QStringLiteral("UPDATE Facture SET Comptabilisee = ? WHERE Num_Ligne = ?"),
                {true, invoiceId});
    });
}

// Both dates are required here, unlike the list filter. Every invoice dated in the period gets the
// flag, whatever its validation or block. `marked` receives the changed-row count, or 0 on a
// refusal.
Refusal markPeriodPosted(TDataModule1 &dm, const QDate &from, const QDate &to, int *marked)
{
    if (UserLevel < 4)
        return needLevel(4);
    if (!from.isValid() || !to.isValid() || to < from)
        return refused("strmsgIncorrectPeriod");
    Database &db = dm.mydb;
    int n = 0;
    const Refusal out = unitOfWork(db, {QStringLiteral("Facture")}, QStringLiteral("markPeriodPosted"), [&] {
        n = db.exec(
            QStringLiteral("UPDATE Facture SET Comptabilisee = ? WHERE Date_fact >= ? AND Date_fact < ?"),
            {true, from, to.addDays(1)});
    });
    if (marked)
        *marked = out.ok() ? n : 0;
    return out;
}

namespace {

// The cancellation's checks and writes; `commit` false tries them only.
Refusal cancelUnit(TDataModule1 &dm, int invoiceId, DeliveryNotes notes, bool commit, QString *number)
{
    Database &db = dm.mydb;
    return unitOfWork(
        db,
        {QStringLiteral("encours_stock"), QStringLiteral("Facture"), QStringLiteral("facture_ligne"),
         QStringLiteral("facturecli_taxe"), QStringLiteral("Commande_Client"),
         QStringLiteral("Detail_Commande"), QStringLiteral("Reglement_Client"), QStringLiteral("Livraison"),
         QStringLiteral("Detail_Livraison")},
        QStringLiteral("cancelInvoice"),
        [&] {
            const Head h = mustRead(db, invoiceId);
            *number = h.number;
            if (h.blocked)
                throw Refused{refused("strmsgBlockedNoChange")};
            if (h.transferred)
                throw Refused{refused("strmsgAlreadyTransferred", QStringLiteral("  ") + h.number)};
            // Settled payments are the client's money: they are cancelled
            // first, never deleted with the invoice.
            switch (
                removeInvoiceRows(dm, invoiceId, h.number, h.date, h.order, notes == DeliveryNotes::Delete)) {
            case InvoiceRemoval::SettledPayment:
                throw Refused{refused("strmsgSettledPayments", QStringLiteral("  ") + h.number)};
            case InvoiceRemoval::StockMoved:
                throw Refused{invoiceRefusal("strmsgCannotPiece")};
            case InvoiceRemoval::Done:
                break;
            }
        },
        commit);
}

} // namespace

Refusal checkCancelInvoice(TDataModule1 &dm, int invoiceId)
{
    if (UserLevel < 4)
        return needLevel(4);
    QString number;
    // Kept delivery notes are not checked: whether they go is asked later.
    return cancelUnit(dm, invoiceId, DeliveryNotes::Detach, false, &number);
}

Refusal cancelInvoice(TDataModule1 &dm, int invoiceId, DeliveryNotes notes)
{
    if (UserLevel < 4)
        return needLevel(4);
    QString number;
    const Refusal out = cancelUnit(dm, invoiceId, notes, true, &number);
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Annulation facture  ") + number);
    return out;
}

// Checks in order: some settled payment, not yet transferred, validated, and an unblocked order,
// or one this call unblocks within the same unit when `unblockOrder` is set.
Refusal transferToCreditNote(TDataModule1 &dm, int invoiceId, QString *creditNote, bool unblockOrder)
{
    if (UserLevel < 4)
        return needLevel(4);
    Database &db = dm.mydb;
    QString number, invoiceNumber;
    const Refusal out = unitOfWork(
        db,
        {QStringLiteral("compteur"), QStringLiteral("Facture"), QStringLiteral("Avoir"),
         QStringLiteral("Detail_avoir"), QStringLiteral("Commande_Client")},
        QStringLiteral("transferToCreditNote"), [&] {
            const Head h = mustRead(db, invoiceId);
            invoiceNumber = h.number;
            const Currency amount = settledAmount(db, invoiceId);
            if (amount <= Currency())
                throw Refused{refused("strmsgNoPayment", QStringLiteral("  ") + h.number)};
            if (h.transferred)
                throw Refused{refused("strmsgTransferredTo", QStringLiteral("  ") + h.creditNote)};
            if (!h.validated)
                throw Refused{refused("strmsgMustBeValidated")};
            if (!h.order.isEmpty() && dm.IsCommandeBloquee(h.order)) {
                if (!unblockOrder)
                    throw Refused{refused("strmsgOrderBlocked")};
                db.exec(QStringLiteral("UPDATE Commande_Client SET Bloque = ? WHERE Num_Commande = ?"),
                        {false, h.order});
            }

            // The payment the invoice names gives its mode and reference.
            QString reference, mode;
            // The payment is found through the invoice's Num_Reg. With none, reference and mode
            // stay empty; otherwise they are cut to 30 and 4 characters.
            const auto pay =
                db.rows(QStringLiteral("SELECT Reference_Paiement, Code_Reg FROM Reglement_Client "
                                       "WHERE Num_Reg = (SELECT Num_Reg FROM Facture WHERE Num_Ligne = ?)"),
                        {invoiceId});
            if (!pay.empty()) {
                reference = pay.front().value(0).toString().left(30);
                mode = pay.front().value(1).toString().left(4);
            }
            const auto head =
                db.rows(QStringLiteral("SELECT Montant_timbre, Total_ht, Total_tva, Montant_Remise "
                                       "FROM Facture WHERE Num_Ligne = ?"),
                        {invoiceId});
            // The head row exists because mustRead found the invoice under the same locks.
            const QVariantList &r = head.front();

            const QString prefix = dm.codificationPrefix("Code_avoir_client").trimmed();
            const int value = dm.GetNextCompteur(QStringLiteral("AV"), prefix, QString(), QString(),
                                                 QString(), QDate::currentDate());
            // The counter value is padded to four digits after the prefix: prefix "AV" and 7 give
            // "AV0007".
            number = prefix + QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
            if (number.size() > kNumberSize)
                throw Refused{refused("strmsgNumberTooLong", number)};

            // The discount as a rate of the total with tax, the way the
            // credit note reads it.
            const Currency ht = money(r.value(1)), tva = money(r.value(2)), remise = money(r.value(3));
            const Currency ttc = ht + tva;
            // Total_ht 1000, Total_tva 200 and Montant_Remise 60 give 60 × 100 / 1200 = 5.0. A
            // total of zero or less gives rate 0.
            const double rate = ttc > Currency() ? remise.toDouble() * 100.0 / ttc.toDouble() : 0.0;

            const int id = db.nextAutoIncrement(QStringLiteral("Avoir"), QStringLiteral("Num_Ligne"));
            // The credit note's amount is the settled amount, not the invoice total. It starts
            // unvalidated.
            db.exec(QStringLiteral("INSERT INTO Avoir (Num_Ligne, Num_Avoir, Date_avoir, Num_Fact, id_fact, "
                                   "Num_Commande, Date_fact, timbre, Total_HT, Total_TVA, Taux_remise, "
                                   "Montant_avoir, Code_Client, Ref_reg, Code_reg, Valider) VALUES "
                                   "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {id, number, QDate::currentDate(), h.number, invoiceId, h.order, h.date, r.value(0),
                     ht.toVariant(), tva.toVariant(), rate, amount.toVariant(), h.client, reference, mode,
                     false});
            // Detail rows get consecutive ids from the next free one, in the invoice's line order.
            int line = db.nextAutoIncrement(QStringLiteral("Detail_avoir"), QStringLiteral("Num_Ligne"));
            for (const QVariantList &l :
                 db.rows(QStringLiteral(
                             "SELECT Pu, Code_article, taux_tva, Qte_commande FROM facture_ligne WHERE "
                             "id_fact = ? ORDER BY num_ligne"),
                         {invoiceId}))
                db.exec(
                    QStringLiteral("INSERT INTO Detail_avoir (Num_Ligne, Num_Avoir, Num_Fact, Code_article, "
                                   "Qte_commande, Pu, Code_client, Taux_tva, ID_AVOIR) VALUES "
                                   "(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {line++, number, h.number, l.value(1), l.value(3), l.value(0), h.client, l.value(2), id});
            // Marking the invoice transferred is what later makes validateInvoice, cancelUnit and
            // a second transfer refuse it.
            db.exec(QStringLiteral("UPDATE Facture SET Num_Avoir = ?, Transf_avoir = ? WHERE Num_Ligne = ?"),
                    {number, true, invoiceId});
        });
    if (out.ok()) {
        dm.LogTransaction(QStringLiteral("Transfert facture vers avoir - facture : ") + invoiceNumber);
        // The credit note number is returned only on success.
        if (creditNote)
            *creditNote = number;
    }
    return out;
}

Refusal cancelCreditNoteTransfer(TDataModule1 &dm, int invoiceId)
{
    if (UserLevel < 4)
        return needLevel(4);
    Database &db = dm.mydb;
    QString number;
    const Refusal out = unitOfWork(
        db, {QStringLiteral("Facture"), QStringLiteral("Avoir"), QStringLiteral("Detail_avoir")},
        QStringLiteral("cancelCreditNoteTransfer"), [&] {
            const Head h = mustRead(db, invoiceId);
            number = h.number;
            if (!h.transferred)
                throw Refused{refused("strmsgNotTransferred", QStringLiteral("  ") + h.number)};
            // All the invoice's credit notes are checked before any is deleted, so one validated
            // note leaves every note in place.
            const auto notes = db.rows(
                QStringLiteral("SELECT Num_Ligne, Valider FROM Avoir WHERE id_fact = ?"), {invoiceId});
            for (const QVariantList &n : notes)
                if (n.value(1).toBool())
                    throw Refused{refused("strmsgCreditNoteValidated")};
            for (const QVariantList &n : notes) {
                db.exec(QStringLiteral("DELETE FROM Detail_avoir WHERE ID_AVOIR = ?"), {n.value(0)});
                db.exec(QStringLiteral("DELETE FROM Avoir WHERE Num_Ligne = ?"), {n.value(0)});
            }
            // The invoice goes back to validated with no credit note number, as it had to be
            // validated to be transferred.
            db.exec(QStringLiteral("UPDATE Facture SET Transf_avoir = ?, Valider = ?, Num_Avoir = ? WHERE "
                                   "Num_Ligne = ?"),
                    {false, true, QString(), invoiceId});
        });
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Annulation transfert avoir - facture : ") + number);
    return out;
}

// The checks read the head without locks or a transaction. The transfer itself runs in
// TransfertFactureVersLivraison.
Refusal transferToDelivery(TDataModule1 &dm, int invoiceId, QString *deliveryNote)
{
    if (UserLevel < 3)
        return needLevel(3);
    Database &db = dm.mydb;
    const auto h = readHead(db, invoiceId);
    if (!h)
        return invoiceRefusal("strmsgNotFound");
    if (h->blocked)
        return refused("strmsgBlockedNoEdit");
    if (h->transferred)
        return refused("strmsgTransferCreditNote");
    if (isInvoiceDelivered(db, invoiceId))
        return refused("strmsgAlreadyDelivered");
    // One unit of work of its own: counter, delivery note, lines and the
    // invoice's delivered quantities together.
    const QString number = dm.TransfertFactureVersLivraison(invoiceId);
    dm.LogTransaction(QStringLiteral("Transfert facture vers livraison - facture : ") + h->number);
    if (deliveryNote)
        *deliveryNote = number;
    return {};
}

// No user-level check. The new number comes from the "FC" counter for the source invoice's date.
Refusal duplicateInvoice(TDataModule1 &dm, int invoiceId, QString *number, int *newId)
{
    Database &db = dm.mydb;
    QString made;
    int id = 0;
    const Refusal out = unitOfWork(
        db,
        {QStringLiteral("compteur"), QStringLiteral("Reglement_Client"), QStringLiteral("encours_stock"),
         QStringLiteral("Facture"), QStringLiteral("facture_ligne"), QStringLiteral("facturecli_taxe")},
        QStringLiteral("duplicateInvoice"), [&] {
            const Head h = mustRead(db, invoiceId);
            const QString prefix = dm.codificationPrefix("Code_facture_client").trimmed();
            const int value =
                dm.GetNextCompteur(QStringLiteral("FC"), prefix, QStringLiteral("Facture"),
                                   QStringLiteral("Num_Fact"), QStringLiteral("Date_fact"), h.date);
            made = prefix + QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
            if (made.size() > kNumberSize)
                throw Refused{refused("strmsgNumberTooLong", made)};

            id = db.nextAutoIncrement(QStringLiteral("Facture"), QStringLiteral("Num_Ligne"));
            // The copy keeps the date, client, Total_ht, Total_tva, Bloque, Code_Reg, other taxes,
            // payment mode and eco-tax. The parameters clear the order, Regle, Editee,
            // Comptabilisee, Num_Reg, Annule, Valider, the credit-note fields, the note and the
            // delivery number. Discount, stamp, down payment and freight are set to 0.
            db.exec(
                QStringLiteral(
                    "INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Num_commande, Code_client, "
                    "Montant_Remise, Regle, Total_ht, Montant_timbre, Total_tva, Editee, Comptabilisee, "
                    "Date_echeance, Num_Reg, Code_Reg, Annule, Valider, Bloque, Transf_avoir, Avoir_Valider, "
                    "Num_Avoir, Note, Montant_acompte, NUM_LIVRAISON, DATE_LIVRAISON, frais_port, "
                    "tva_frais_port, montant_autre_taxe, mode_reglement, ecotaxe_ttc, expedition_id) "
                    "SELECT ?, ?, Date_fact, ?, Code_client, 0, ?, Total_ht, 0, Total_tva, ?, ?, NULL, ?, "
                    "Code_Reg, ?, ?, Bloque, ?, ?, ?, ?, 0, ?, NULL, 0, 0, montant_autre_taxe, "
                    "mode_reglement, "
                    "ecotaxe_ttc, 0 FROM Facture WHERE Num_Ligne = ?"),
                {id, made, QString(), false, false, false, QString(), false, false, false, false, QString(),
                 QString(), QString(), invoiceId});
            // Copied lines start with nothing delivered, Pamp 0, not validated, no movement number
            // and code_um 0, each with a new consecutive id.
            int line = db.nextAutoIncrement(QStringLiteral("facture_ligne"), QStringLiteral("num_ligne"));
            for (const QVariantList &l :
                 db.rows(QStringLiteral(
                             "SELECT num_ligne FROM facture_ligne WHERE id_fact = ? ORDER BY num_ligne"),
                         {invoiceId}))
                db.exec(QStringLiteral(
                            "INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_livre, "
                            "Qte_commande, Taux_remise, Pu, Pamp, taux_tva, valider, num_mvt, code_depot, "
                            "ecotaxe_pu_ht, ecotaxe_mt_tva, code_um) SELECT ?, ?, Code_article, 0, "
                            "Qte_commande, Taux_remise, Pu, 0, taux_tva, ?, ?, code_depot, ecotaxe_pu_ht, "
                            "ecotaxe_mt_tva, 0 FROM facture_ligne WHERE num_ligne = ?"),
                        {line++, id, false, QString(), l.value(0)});

            // The tax rows are copied first; storeInvoiceTotals below works from the copied lines.
            int tax = db.nextAutoIncrement(QStringLiteral("facturecli_taxe"), QStringLiteral("Num_Ligne"));
            for (const QVariantList &t :
                 db.rows(QStringLiteral(
                             "SELECT Num_Ligne FROM facturecli_taxe WHERE fact_id = ? ORDER BY Num_Ligne"),
                         {invoiceId}))
                db.exec(QStringLiteral(
                            "INSERT INTO facturecli_taxe (Num_Ligne, code_taxe, ordre, fact_id, "
                            "taux_taxe, montant, IsTaxByRate) SELECT ?, code_taxe, ordre, ?, taux_taxe, "
                            "montant, IsTaxByRate FROM facturecli_taxe WHERE Num_Ligne = ?"),
                        {tax++, id, t.value(0)});

            // Totals and tax rows from the copied lines, then the open line
            // of what the copy leaves to pay.
            storeInvoiceTotals(dm, id);
            const Currency open = amountLeftToSchedule(db, id);
            // An open payment line is written only when something is left to pay.
            if (open > Currency())
                writeOpenLine(db, id, QString(), h.client, QStringLiteral("000000"), QString(), open);

            // The new lines are opened as a dataset for UpdateEncoursStock, which writes the
            // copy's pending-stock rows under the new number.
            tdv::db::Query lines;
            lines.setDatabase(&db);
            lines.setSql(
                QStringLiteral("SELECT * FROM facture_ligne WHERE id_fact = :id ORDER BY num_ligne"));
            lines.setParam(QStringLiteral("id"), id);
            lines.open();
            dm.UpdateEncoursStock(lines, QStringLiteral("FC"), h.client, made, QStringLiteral("S"), QString(),
                                  h.date);
        });
    if (out.ok()) {
        dm.LogTransaction(QStringLiteral("Duplication facture  ") + made);
        // The outputs are set only when the unit committed.
        if (number)
            *number = made;
        if (newId)
            *newId = id;
    }
    return out;
}

} // namespace tdv::data
