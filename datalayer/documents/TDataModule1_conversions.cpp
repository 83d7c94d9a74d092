// Conversions and deletions of sales and purchase documents. Each routine is
// one unit of work: the write locks of the tables it writes, then one
// transaction in which the new document's number, identifier and line
// numbers are taken and every row is written. Refusals are decided under the
// locks but shown after the transaction has ended.

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"

#include "datalayer/documents/DeliveryNotes.h"
#include "datalayer/purchasing/PurchaseNumbering.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/DocumentKind.h"
#include "platform/db/Currency.h"
#include "platform/db/DateValues.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/MessageBox.h"

#include <QLocale>

using namespace tdv::db;
using namespace tdv::data::dm;

namespace {

// A refusal decided inside a unit of work, shown once it has rolled back.
struct Refusal {
    // Caption and text go unchanged to the message box once the unit of work has ended; a Refusal
    // is thrown by value from inside `work` and caught by unitOfWork.
    QString caption, text;
};

// Runs `work` under the write locks of `tables` in one transaction. A busy
// table reaches the caller; a refusal is shown after the rollback; any other
// engine error is rolled back, logged under `label`, shown, SilentAbort.
template <class Work>
void unitOfWork(TDataModule1 &dm, const QString &label, const QStringList &tables, Work &&work)
{
    // The company database of the module's session; every statement of `work` runs on this one
    // connection.
    Database &db = companyDb(dm.Session1);
    // The refusal is copied out of its catch block so the message box opens only after the try
    // block has been left, once the transaction and then the locks have been destroyed, so the
    // message never holds any lock.
    std::optional<Refusal> refused;
    try {
        // Lives only as long as the try block, so the wait cursor is gone before any message box
        // opens.
        tdv::ui::WaitCursor wait;
        // The locks are taken before the transaction opens and, being declared first, are
        // destroyed after it, so every table stays locked until the transaction has committed or
        // rolled back.
        TableLocks locks(db, tables);
        Transaction tx(db);
        // Nothing `work` writes is kept unless it returns normally and the commit below runs; a
        // Refusal or an EngineError thrown from it skips the commit.
        work(db);
        // Reached only when `work` returned without throwing.
        tx.commit();
    } catch (const Refusal &r) {
        refused = r;
    } catch (const EngineError &e) {
        // The busy-table error is rethrown unchanged, after the transaction and the locks have
        // already been unwound by leaving the try block.
        if (e.code() == ErrorCode::TableBusy)
            throw;
        // Any other engine error, including the NotFound errors thrown by the transfers below, is
        // reported under the routine's label.
        reportEngineError(dm, e, label);
        tdv::abortSilently();
    }
    // Set only by the Refusal branch, so the beep and the message follow a rolled-back unit of
    // work, never a committed one.
    if (refused) {
        tdv::ui::warningBeep();
        tdv::ui::messageBox(refused->caption, refused->text, tdv::ui::Icon::Information);
        tdv::abortSilently();
    }
}

// Calls the hook with the routine's name after each write of a unit of work; while no hook has
// been set the test fails and nothing is called.
void step(const QString &routine)
{
    if (const auto &hook = TDataModule1::documentStepHook())
        hook(routine);
}

// Pads on the left with zeros and never cuts: zeroFilled(42, 4) gives "0042", while
// zeroFilled(12345, 4) gives "12345".
QString zeroFilled(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Invalid dates and dates on or before 30 December 1899 count as unset; for these the transfers
// use today's date instead of the planned one.
bool isSet(const QDate &d)
{
    return d.isValid() && d > QDate(1899, 12, 30);
}

// The text follows the system locale's short date format, so the notes built from it depend on the
// machine that writes them.
QString shortDate(const QDate &d)
{
    return QLocale::system().toString(d, QLocale::ShortFormat);
}

// Both texts go through textOr, each with the module's string and a French default; thrown when a
// line of the piece has already moved stock.
Refusal cannotDeletePiece(const TDataModule1 &dm)
{
    return {textOr(dm.strstrInformation, "Information"),
            textOr(dm.strmsgCannotPiece,
                   "Impossible de supprimer la pièce.\rLe stocks d'une de ces lignes à déjà été "
                   "mouvementer\rAssurez-vous qu'elle ne contient pas d'articles composés.")};
}

// Thrown by the transfers when originLines keeps no line, that is when no line has a quantity
// above zero to take.
Refusal nothingLeft(const TDataModule1 &dm)
{
    return {textOr(dm.strstrImpossible, "Impossible"),
            textOr(dm.strmsgNothingToDeliver, "Il ne reste rien à livrer sur cette pièce.")};
}

// Unit price with the discount folded in: the discount taken at its exact
// rate, the price rounded to the currency's decimals.
Currency netPrice(Currency pu, double discountRate)
{
    // With two currency decimals, pu 9.99 at 12.5% gives a discount of 1.24875, a net 8.74125 and
    // a stored price of 8.74.
    return Currency::fromDouble(RoundCurrency((pu - pu.percent(discountRate)).toDouble()));
}

// A line of the origin document turned into a delivery or reception line.
struct OriginLine {
    // The line number in the origin document; stored as ligne_cde on reception lines, passed as
    // the origin line to the delivery helpers.
    int numLigne = 0;
    QString codeArticle, codeDepot;
    // ordered and done come from the origin line's ordered and already delivered or received
    // columns.
    double ordered = 0, done = 0, quantity = 0; // quantity: what this document takes
    // Already net of the line's discount, through netPrice.
    Currency pu;
};

// `sql` must return, in this order: line number, article code, ordered quantity, quantity done,
// unit price, discount rate and depot code, with `key` as its only parameter. Lines keep the order
// the query returns.
std::vector<OriginLine> originLines(Database &db, const QString &sql, const QVariant &key, bool remainingOnly)
{
    std::vector<OriginLine> lines;
    for (const QVariantList &r : db.rows(sql, {key})) {
        OriginLine l;
        l.numLigne = r.value(0).toInt();
        l.codeArticle = r.value(1).toString();
        l.ordered = asDouble(r.value(2));
        l.done = asDouble(r.value(3));
        l.pu = netPrice(Currency::fromDouble(asDouble(r.value(4))), asDouble(r.value(5)));
        l.codeDepot = r.value(6).toString();
        // With remainingOnly, ordered 10 and done 4 give a line of 6; otherwise the whole 10 is
        // taken whatever was done.
        l.quantity = remainingOnly ? l.ordered - l.done : l.ordered;
        // Lines with nothing to take are dropped: ordered 10 and done 10 give 0, and ordered 10
        // and done 12 give -2, both left out.
        if (l.quantity > 0)
            lines.push_back(l);
    }
    return lines;
}

// True when a line of the document has moved stock (elements of composed
// articles included).
bool anyLinePosted(TDataModule1 &dm, Database &db, const QString &linesSql, const QVariant &key,
                   const QString &numPiece, const QDate &datePiece)
{
    // `linesSql` must return the line number and the article code in its first two columns; the
    // loop stops at the first line found posted.
    for (const QVariantList &r : db.rows(linesSql, {key}))
        if (dm.IsLinePostedToStock(nullptr, r.value(0).toInt(), numPiece, r.value(1).toString(), datePiece,
                                   true))
            return true;
    return false;
}

// The tables a deletion of a document of `code` writes: its own (header,
// lines, other taxes when the folder has that table) and `others`.
QStringList deletionTables(Database &db, const char *code, const QStringList &others)
{
    // `code` is expected to name a document kind: the returned pointer is dereferenced directly.
    const tdv::data::DocumentKind &kind = *tdv::data::documentKind(QString::fromLatin1(code));
    QStringList tables{QString::fromLatin1(kind.headerTable), QString::fromLatin1(kind.linesTable)};
    // The other-tax table is locked only when the kind has one and it exists in this folder's
    // database, so the lock list names only existing tables.
    if (kind.hasTaxes() && db.tableExists(QString::fromLatin1(kind.taxTable)))
        tables << QString::fromLatin1(kind.taxTable);
    // The document's own tables come first, then the extra tables the caller writes.
    return tables + others;
}

// The other-tax rows of the document whose header key is `key` go with it:
// left behind, they would count in the next document that takes its
// identifier again. Run before the header is deleted.
void deleteTaxRows(Database &db, const char *code, const QVariant &key)
{
    // Documents without other taxes, or folders without the table, have nothing to delete.
    const tdv::data::DocumentKind &kind = *tdv::data::documentKind(QString::fromLatin1(code));
    if (!kind.hasTaxes() || !db.tableExists(QString::fromLatin1(kind.taxTable)))
        return;
    // The rows are found through the header table, which is why the header must still exist when
    // this runs.
    db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 IN (SELECT %3 FROM %4 WHERE %5 = ?)")
                .arg(QLatin1String(kind.taxTable), QLatin1String(kind.taxKey),
                     QLatin1String(kind.taxHeaderField), QLatin1String(kind.headerTable),
                     QLatin1String(kind.headerKey)),
            {key});
}

// Removes the pending stock rows of one piece, matched on its type, number and date; an empty
// number, as when the invoice header was not found, deletes nothing.
void deletePending(Database &db, const char *typePiece, const QString &numPiece, const QDate &datePiece)
{
    if (numPiece.isEmpty())
        return;
    db.exec(
        QStringLiteral("DELETE FROM encours_stock WHERE type_piece = ? AND num_piece = ? AND date_piece = ?"),
        {QString::fromLatin1(typePiece), numPiece, datePiece});
}

} // namespace

// A function-local static: one hook for the whole program, shared by every TDataModule1, created
// empty on first use and returned by reference so that callers can set it.
TDataModule1::DocumentStepHook &TDataModule1::documentStepHook()
{
    static DocumentStepHook hook;
    return hook;
}

// ============================================================================
// Sales: deliveries
// ============================================================================

namespace {

// fromInvoice chooses which origin is written: idFacture when true, numCommande otherwise, the
// other column being stored as NULL.
struct DeliveryOrigin {
    QString numCommande; // one of the two
    int idFacture = 0;
    QString codeClient;
    QDate date;
    QString note;
    bool fromInvoice = false;
};

// Writes the delivery note and its lines; returns its number.
QString writeDelivery(TDataModule1 &dm, Database &db, const DeliveryOrigin &o,
                      const std::vector<OriginLine> &lines, const QString &routine)
{
    // The prefix comes from the "Code_bl" codification and the counter from the "BL" counter for
    // the delivery date.
    const QString prefix = dm.codificationPrefix("Code_bl");
    const int counter = dm.GetNextCompteur(QStringLiteral("BL"), prefix, {}, {}, {}, o.date);
    // Capped at 8 characters: prefix "BL25" with counter 37 gives "BL250037".
    const QString number = (prefix + zeroFilled(counter, 4)).left(8);
    // The identifier is taken while this unit of work holds the Livraison write lock, and stays in
    // the module's NewPieceId member.
    dm.NewPieceId =
        zeroFilled(dm.GetNextIdPiece(QStringLiteral("SELECT MAX(Id_Livraison) FROM Livraison")), 8);
    // The first line number; it is advanced once per written line, after that line's origin has
    // been recorded.
    int numLigne = dm.GetNextNumber(QStringLiteral("SELECT MAX(num_ligne) FROM Detail_Livraison"));
    // The note is cut to 100 characters, the note is stored as not validated, and transf_fact
    // records whether it came from an invoice.
    db.exec(
        QStringLiteral(
            "INSERT INTO Livraison (Id_Livraison, Num_Livraison, Num_commande, Id_Facture, "
            "Code_Client, Date_Livraison, Note, Valider, transf_fact) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {dm.NewPieceId, number, o.fromInvoice ? QVariant() : QVariant(o.numCommande),
         o.fromInvoice ? QVariant(o.idFacture) : QVariant(), o.codeClient, o.date, o.note.left(100), false,
         o.fromInvoice});
    step(routine);
    for (const OriginLine &l : lines) {
        // Qte_livree is what this note delivers, Qte_commande the origin line's ordered quantity.
        db.exec(QStringLiteral(
                    "INSERT INTO Detail_Livraison (num_ligne, Id_Livraison, Num_livraison, "
                    "Date_Livraison, Code_article, Qte_livree, Code_client, Qte_commande, Pu, CODE_DEPOT) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {numLigne, dm.NewPieceId, number, o.date, l.codeArticle, l.quantity, o.codeClient, l.ordered,
                 QVariant::fromValue(l.pu), l.codeDepot});
        step(routine);
        // The line delivers exactly its origin line, whose delivered
        // quantity grows by what it delivers.
        const auto origin =
            o.fromInvoice ? tdv::data::DeliveryOrigin::Invoice : tdv::data::DeliveryOrigin::Order;
        // numLigne is the number of the line just inserted; the post-increment readies the next
        // line's number.
        tdv::data::setDeliveryLineOrigin(db, numLigne++, origin, l.numLigne);
        // For an order this is what the order's all-delivered check reads after writeDelivery
        // returns, so it must run before that check.
        tdv::data::addDeliveredQuantity(db, origin, l.numLigne, l.quantity);
        step(routine);
    }
    return number;
}

} // namespace

// Delivers every remaining quantity of the customer order in one new delivery note and returns its
// number; an unknown order is an engine error, an order with nothing left a refusal.
QString TDataModule1::TransfertCommandeVersLivraison(const QString &NumCommande)
{
    const QString routine = QStringLiteral("TDataModule1.TransfertCommandeVersLivraison");
    QString number;
    unitOfWork(
        *this, routine,
        {QStringLiteral("Livraison"), QStringLiteral("Detail_Livraison"), QStringLiteral("Commande_Client"),
         QStringLiteral("Detail_Commande")},
        [&](Database &db) {
            // Columns: customer, order date and planned delivery date.
            const auto head = db.rows(QStringLiteral("SELECT Code_client, Date_Commande, Date_Livraison FROM "
                                                     "Commande_Client WHERE Num_Commande = ?"),
                                      {NumCommande});
            // NotFound is not TableBusy, so unitOfWork rolls back, reports it under the routine's
            // name and aborts.
            if (head.empty())
                throw EngineError(
                    ErrorCode::NotFound,
                    textOr(strmsgCommandeIntrouvable, "Commande %1 introuvable.").arg(NumCommande));
            const auto lines = originLines(
                db,
                QStringLiteral("SELECT num_ligne, Code_article, Qte_commande, Qte_livre, Pu, Taux_remise, "
                               "code_depot FROM Detail_Commande WHERE Num_commande = ? ORDER BY num_ligne"),
                NumCommande, true);
            if (lines.empty())
                throw nothingLeft(*this);
            DeliveryOrigin o;
            o.numCommande = NumCommande;
            o.codeClient = head.front().value(0).toString();
            const QDate dateCommande = dateFromStorage(head.front().value(1));
            const QDate planned = dateFromStorage(head.front().value(2));
            // A planned date that isSet rejects makes the note dated today.
            o.date = isSet(planned) ? planned : QDate::currentDate();
            o.note = QStringLiteral("Commande client n° ") + NumCommande + QStringLiteral(" du ") +
                     shortDate(dateCommande);
            number = writeDelivery(*this, db, o, lines, routine);
            // COALESCE counts NULL quantities as 0; one line still short, say ordered 3 and
            // delivered 0, makes this false.
            const bool allDelivered =
                !anyRow(db,
                        QStringLiteral("SELECT num_ligne FROM Detail_Commande WHERE Num_commande = ? AND "
                                       "COALESCE(Qte_livre, 0) < COALESCE(Qte_commande, 0)"),
                        {NumCommande});
            // Num_Livraison always holds the most recent delivery made from the order.
            db.exec(QStringLiteral("UPDATE Commande_Client SET Livrer = ?, Num_Livraison = ? WHERE "
                                   "Num_Commande = ?"),
                    {allDelivered, number, NumCommande});
            step(routine);
        });
    return number;
}

// Delivers the remaining quantities of the customer invoice whose Num_Ligne is IdFacture; unlike
// the order transfer it sets no delivered flag, only records the note's number on the invoice.
QString TDataModule1::TransfertFactureVersLivraison(int IdFacture)
{
    const QString routine = QStringLiteral("TDataModule1.TransfertFactureVersLivraison");
    QString number;
    unitOfWork(
        *this, routine,
        {QStringLiteral("Livraison"), QStringLiteral("Detail_Livraison"), QStringLiteral("Facture"),
         QStringLiteral("facture_ligne")},
        [&](Database &db) {
            // Columns: customer, invoice number, invoice date and planned delivery date.
            const auto head =
                db.rows(QStringLiteral("SELECT Code_client, Num_Fact, Date_fact, DATE_LIVRAISON "
                                       "FROM Facture WHERE Num_Ligne = ?"),
                        {IdFacture});
            if (head.empty())
                throw EngineError(ErrorCode::NotFound,
                                  textOr(strmsgFactureIntrouvable, "Facture %1 introuvable.").arg(IdFacture));
            const auto lines = originLines(
                db,
                QStringLiteral("SELECT num_ligne, Code_article, Qte_commande, Qte_livre, Pu, Taux_remise, "
                               "code_depot FROM facture_ligne WHERE id_fact = ? ORDER BY num_ligne"),
                IdFacture, true);
            if (lines.empty())
                throw nothingLeft(*this);
            DeliveryOrigin o;
            o.fromInvoice = true;
            o.idFacture = IdFacture;
            o.codeClient = head.front().value(0).toString();
            const QDate planned = dateFromStorage(head.front().value(3));
            o.date = isSet(planned) ? planned : QDate::currentDate();
            // The note quotes the invoice's number Num_Fact, not its identifier.
            o.note = QStringLiteral("Issue de la facture client n° ") + head.front().value(1).toString() +
                     QStringLiteral(" du ") + shortDate(dateFromStorage(head.front().value(2)));
            number = writeDelivery(*this, db, o, lines, routine);
            db.exec(QStringLiteral("UPDATE Facture SET NUM_LIVRAISON = ? WHERE Num_Ligne = ?"),
                    {number, IdFacture});
            step(routine);
        });
    return number;
}

// ============================================================================
// Sales: deletions and flags
// ============================================================================

void TDataModule1::DeleteCommandeClient(const QString &NumCommande, int IdFacture)
{
    // The order's own tables plus proformas, invoice lines and pending stock are locked; Facture
    // is only read, never written.
    const QString routine = QStringLiteral("TDataModule1.DeleteCommandeClient");
    unitOfWork(
        *this, routine,
        deletionTables(companyDb(Session1), "CC",
                       {QStringLiteral("Proforma_Client"), QStringLiteral("facture_ligne"),
                        QStringLiteral("encours_stock")}),
        [&](Database &db) {
            // A missing order header leaves an invalid date, and the deletion still goes on with
            // it.
            const auto head =
                db.rows(QStringLiteral("SELECT Date_Commande FROM Commande_Client WHERE Num_Commande = ?"),
                        {NumCommande});
            const QDate date = head.empty() ? QDate() : dateFromStorage(head.front().value(0));
            // The order's lines are checked under the order number as piece number, with the
            // order's date.
            if (anyLinePosted(*this, db,
                              QStringLiteral("SELECT num_ligne, Code_article FROM Detail_Commande WHERE "
                                             "Num_commande = ?"),
                              NumCommande, NumCommande, date))
                throw cannotDeletePiece(*this);
            // Looked up even when IdFacture is 0; no row then leaves numFact empty and dateFact
            // invalid.
            const auto invoice = db.rows(
                QStringLiteral("SELECT Num_Fact, Date_fact FROM Facture WHERE Num_Ligne = ?"), {IdFacture});
            const QString numFact = invoice.empty() ? QString() : invoice.front().value(0).toString();
            const QDate dateFact = invoice.empty() ? QDate() : dateFromStorage(invoice.front().value(1));
            // The invoice lines are checked only when an invoice is given.
            if (IdFacture > 0 &&
                anyLinePosted(
                    *this, db,
                    QStringLiteral("SELECT num_ligne, Code_article FROM facture_ligne WHERE id_fact = ?"),
                    IdFacture, numFact, dateFact))
                throw cannotDeletePiece(*this);

            // Lines go first, tax rows before the header they are found through, then the header
            // and its pending stock.
            db.exec(QStringLiteral("DELETE FROM Detail_Commande WHERE Num_commande = ?"), {NumCommande});
            step(routine);
            deleteTaxRows(db, "CC", NumCommande);
            step(routine);
            db.exec(QStringLiteral("DELETE FROM Commande_Client WHERE Num_Commande = ?"), {NumCommande});
            step(routine);
            deletePending(db, "CC", NumCommande, date);
            step(routine);
            // Proformas transferred into this order lose their order number and note and are
            // marked as not transferred.
            db.exec(
                QStringLiteral("UPDATE Proforma_Client SET Num_Commande = ?, Note = ?, Transferee = ? WHERE "
                               "Num_Commande = ?"),
                {QString(), QString(), false, NumCommande});
            step(routine);
            // Only the invoice's lines and pending stock rows are removed; its Facture row is left
            // as is.
            if (IdFacture > 0) {
                db.exec(QStringLiteral("DELETE FROM facture_ligne WHERE id_fact = ?"), {IdFacture});
                deletePending(db, "FC", numFact, dateFact);
                step(routine);
            }
        });
}

// An unknown invoice makes the unit of work end without writing anything; numFact then stays empty
// and nothing is logged.
void TDataModule1::DeleteFacture(const QString &, int IdFacture)
{
    const QString routine = QStringLiteral("TDataModule1.DeleteFacture");
    QString numFact;
    unitOfWork(
        *this, routine, deletionTables(companyDb(Session1), "FC", {QStringLiteral("encours_stock")}),
        [&](Database &db) {
            const auto head = db.rows(
                QStringLiteral("SELECT Num_Fact, Date_fact FROM Facture WHERE Num_Ligne = ?"), {IdFacture});
            if (head.empty())
                return;
            // Kept outside the lambda for the log entry written after the unit of work.
            numFact = head.front().value(0).toString();
            const QDate date = dateFromStorage(head.front().value(1));
            if (anyLinePosted(
                    *this, db,
                    QStringLiteral("SELECT num_ligne, Code_article FROM facture_ligne WHERE id_fact = ?"),
                    IdFacture, numFact, date))
                throw cannotDeletePiece(*this);
            // Same order as for orders: lines, then tax rows while the header still exists, then
            // header and pending stock.
            db.exec(QStringLiteral("DELETE FROM facture_ligne WHERE id_fact = ?"), {IdFacture});
            step(routine);
            deleteTaxRows(db, "FC", IdFacture);
            step(routine);
            db.exec(QStringLiteral("DELETE FROM Facture WHERE Num_Ligne = ?"), {IdFacture});
            step(routine);
            deletePending(db, "FC", numFact, date);
            step(routine);
        });
    // LogTransaction runs after the unit of work, outside its transaction.
    if (!numFact.isEmpty())
        LogTransaction(QStringLiteral("Suppression facture ") + numFact);
}

// Deletes the credit note and its lines without any stock check, then clears the invoice's link to
// it; the third argument is not used.
void TDataModule1::DeleteAvoir(int AvoirId, int IdFacture, const QString &)
{
    const QString routine = QStringLiteral("TDataModule1.DeleteAvoir");
    unitOfWork(
        *this, routine, {QStringLiteral("Avoir"), QStringLiteral("Detail_avoir"), QStringLiteral("Facture")},
        [&](Database &db) {
            db.exec(QStringLiteral("DELETE FROM Detail_avoir WHERE ID_AVOIR = ?"), {AvoirId});
            step(routine);
            db.exec(QStringLiteral("DELETE FROM Avoir WHERE Num_Ligne = ?"), {AvoirId});
            step(routine);
            // The invoice whose Num_Ligne is IdFacture loses its credit note number and is marked
            // as not transferred to a credit note.
            db.exec(QStringLiteral("UPDATE Facture SET Num_Avoir = ?, Transf_avoir = ? WHERE Num_Ligne = ?"),
                    {QString(), false, IdFacture});
            step(routine);
        });
}

void TDataModule1::ToggleCommandeBloquee(const QString &NumCommande)
{
    unitOfWork(*this, QStringLiteral("TDataModule1.ToggleCommandeBloquee"),
               {QStringLiteral("Commande_Client")}, [&](Database &db) {
                   // Flips the flag in one statement: true becomes false; false, and also NULL
                   // since NULL = true is not true, become true.
                   db.exec(QStringLiteral(
                               "UPDATE Commande_Client SET Bloque = CASE WHEN Bloque = ? THEN ? ELSE ? END "
                               "WHERE Num_Commande = ?"),
                           {true, false, true, NumCommande});
               });
}

// Always clears the flag, never toggles it.
void TDataModule1::UnblockFacture(int NumLigne)
{
    unitOfWork(
        *this, QStringLiteral("TDataModule1.UnblockFacture"), {QStringLiteral("Facture")}, [&](Database &db) {
            db.exec(QStringLiteral("UPDATE Facture SET Bloque = ? WHERE Num_Ligne = ?"), {false, NumLigne});
        });
}

// ============================================================================
// Purchases
// ============================================================================

QString TDataModule1::GetNextReceptionCode(int Year, const QString &Prefix)
{
    // Its own transaction reads the highest code among the receptions dated in Year, from 1
    // January of Year up to 1 January of Year + 1.
    Database &db = companyDb(Session1);
    Transaction tx(db); // under the write lock: the caller's transaction when one is open
    const QVariant last =
        db.scalar(QStringLiteral("SELECT MAX(Code_Reception) FROM Reception WHERE Date_Reception >= ? "
                                 "AND Date_Reception < ?"),
                  {QDate(Year, 1, 1), QDate(Year + 1, 1, 1)});
    tx.commit();
    // The number is the run of digits that ends the code (the letters of a
    // prefix of any length before it are dropped).
    const QString text = last.toString().trimmed();
    // Walks back from the end while characters are digits.
    int start = text.size();
    while (start > 0 && text.at(start - 1).isDigit())
        --start;
    // Example: "REC0041" gives 41, so the next number is 42 and, with Prefix "REC", "REC0042";
    // with no reception that year the text is empty, giving 0 + 1.
    const qint64 number = text.mid(start).toLongLong() + 1;
    // Without a prefix the number takes six digits ("000042"), with one four.
    return Prefix.isEmpty() ? zeroFilled(number, 6) : Prefix + zeroFilled(number, 4);
}

namespace {

// Empty strings are written as NULL by writeReception.
struct ReceptionOrigin {
    QString numCommande, idFacture, numFact, codeFour, note;
    QDate date;
};

// Writes a reception and its lines for the supplier; returns its code. Unlike writeDelivery it
// updates no origin quantity, which is left to the caller.
QString writeReception(TDataModule1 &dm, Database &db, const ReceptionOrigin &o,
                       const std::vector<OriginLine> &lines, const QString &routine)
{
    // The card's numbering: the "BR" counter, skipping numbers of the year.
    const QString code = tdv::data::takeNextFreeNumber(dm, *tdv::data::documentKind(u"BR"),
                                                       dm.codificationPrefix("Code_bon_rec").left(4), o.date);
    // Taken while this unit of work holds the Reception lock, as for deliveries.
    dm.NewPieceId =
        zeroFilled(dm.GetNextIdPiece(QStringLiteral("SELECT MAX(Id_Reception) FROM Reception")), 8);
    int numLigne = dm.GetNextNumber(QStringLiteral("SELECT MAX(num_ligne) FROM Detail_Reception"));
    // Valider starts false and the note is cut to 100 characters.
    db.exec(QStringLiteral(
                "INSERT INTO Reception (Id_Reception, Code_Reception, Num_commande, Id_Facture, Num_Fact, "
                "Code_Four, Date_Reception, Valider, Note) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {dm.NewPieceId, code, o.numCommande.isEmpty() ? QVariant() : QVariant(o.numCommande),
             o.idFacture.isEmpty() ? QVariant() : QVariant(o.idFacture),
             o.numFact.isEmpty() ? QVariant() : QVariant(o.numFact), o.codeFour, o.date, false,
             o.note.left(100)});
    step(routine);
    for (const OriginLine &l : lines) {
        // Num_commande and ligne_cde (the origin order line) are set only for a reception made
        // from an order; from an invoice both are NULL.
        db.exec(
            QStringLiteral(
                "INSERT INTO Detail_Reception (num_ligne, Id_Reception, Num_commande, Date_reception, "
                "Code_article, Code_four, Qte_recu, Qte_commande, Pu, code_reception, CODE_DEPOT, ligne_cde) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {numLigne++, dm.NewPieceId, o.numCommande.isEmpty() ? QVariant() : QVariant(o.numCommande),
             o.date, l.codeArticle, o.codeFour, l.quantity, l.ordered, QVariant::fromValue(l.pu), code,
             l.codeDepot, o.numCommande.isEmpty() ? QVariant() : QVariant(l.numLigne)});
        step(routine);
    }
    return code;
}

} // namespace

// Receives every remaining quantity of the supplier order with identifier IdCommande, raises each
// order line's received quantity and marks the order received when no line is short.
QString TDataModule1::TransfertCommandeVersReception(const QString &IdCommande)
{
    const QString routine = QStringLiteral("TDataModule1.TransfertCommandeVersReception");
    QString code;
    unitOfWork(
        *this, routine,
        {QStringLiteral("compteur"), QStringLiteral("Reception"), QStringLiteral("Detail_Reception"),
         QStringLiteral("Commande_Four"), QStringLiteral("Detail_Cde_Four")},
        [&](Database &db) {
            const auto head =
                db.rows(QStringLiteral("SELECT Num_Commande, Code_Four, Date_Commande, "
                                       "Date_Reception FROM Commande_Four WHERE Id_Commande = ?"),
                        {IdCommande});
            if (head.empty())
                throw EngineError(ErrorCode::NotFound, textOr(strmsgCommandeFourIntrouvable,
                                                              "Commande fournisseur %1 introuvable.")
                                                           .arg(IdCommande));
            // Only what remains to be received: ordered 10 with 4 received gives a reception line
            // of 6.
            const auto lines = originLines(
                db,
                QStringLiteral("SELECT num_ligne, Code_article, Qte_commande, Qte_recu, Pu, Taux_remise, "
                               "CODE_DEPOT FROM Detail_Cde_Four WHERE Id_Commande = ? ORDER BY num_ligne"),
                IdCommande, true);
            if (lines.empty())
                throw nothingLeft(*this);
            ReceptionOrigin o;
            o.numCommande = head.front().value(0).toString();
            o.codeFour = head.front().value(1).toString();
            const QDate planned = dateFromStorage(head.front().value(3));
            o.date = isSet(planned) ? planned : QDate::currentDate();
            o.note = QStringLiteral("Commande four. n° ") + o.numCommande + QStringLiteral(" du ") +
                     shortDate(dateFromStorage(head.front().value(2)));
            code = writeReception(*this, db, o, lines, routine);
            // Each order line's received quantity becomes done plus what this reception takes: 4 +
            // 6 = 10 in the example above.
            for (const OriginLine &l : lines) {
                db.exec(QStringLiteral("UPDATE Detail_Cde_Four SET Qte_recu = ? WHERE num_ligne = ?"),
                        {l.done + l.quantity, l.numLigne});
                step(routine);
            }
            // COALESCE counts NULL quantities as 0, so one short line keeps the order open.
            const bool allReceived =
                !anyRow(db,
                        QStringLiteral("SELECT num_ligne FROM Detail_Cde_Four WHERE Id_Commande = ? AND "
                                       "COALESCE(Qte_recu, 0) < COALESCE(Qte_commande, 0)"),
                        {IdCommande});
            db.exec(QStringLiteral("UPDATE Commande_Four SET Livrer = ? WHERE Id_Commande = ?"),
                    {allReceived, IdCommande});
            step(routine);
        });
    return code;
}

// Receives the supplier invoice's lines into a new reception; Facture_Achat and its lines are only
// read, so only the counter and the reception tables are locked.
QString TDataModule1::TransfertFactureAchatVersReception(const QString &IdFacture)
{
    const QString routine = QStringLiteral("TDataModule1.TransfertFactureAchatVersReception");
    QString code;
    unitOfWork(*this, routine,
               {QStringLiteral("compteur"), QStringLiteral("Reception"), QStringLiteral("Detail_Reception")},
               [&](Database &db) {
                   const auto head =
                       db.rows(QStringLiteral("SELECT Num_Fact, Code_four, Date_fact, Date_Reception FROM "
                                              "Facture_Achat WHERE Id_Facture = ?"),
                               {IdFacture});
                   if (head.empty())
                       throw EngineError(ErrorCode::NotFound, textOr(strmsgFactureFourIntrouvable,
                                                                     "Facture fournisseur %1 introuvable.")
                                                                  .arg(IdFacture));
                   // remainingOnly is false: each line's whole ordered quantity is taken whatever
                   // its Qte_livre, and lines ordering nothing are dropped.
                   const auto lines = originLines(
                       db,
                       QStringLiteral("SELECT num_ligne, Code_article, Qte_commande, Qte_livre, Pu, "
                                      "Taux_remise, code_depot FROM facture_ligne_achat WHERE "
                                      "Id_Facture = ? ORDER BY num_ligne"),
                       IdFacture, false);
                   if (lines.empty())
                       throw nothingLeft(*this);
                   ReceptionOrigin o;
                   o.idFacture = IdFacture;
                   o.numFact = head.front().value(0).toString();
                   o.codeFour = head.front().value(1).toString();
                   const QDate planned = dateFromStorage(head.front().value(3));
                   o.date = isSet(planned) ? planned : QDate::currentDate();
                   o.note = QStringLiteral("Reception issue de la facture four. n° ") + o.numFact +
                            QStringLiteral(" du ") + shortDate(dateFromStorage(head.front().value(2)));
                   code = writeReception(*this, db, o, lines, routine);
               });
    return code;
}

// Deletes a supplier invoice with the supplier order made for it, refusing when a line has moved
// stock; the first argument is not used.
void TDataModule1::DeleteFactureAchat(const QString &, const QString &IdFacture)
{
    const QString routine = QStringLiteral("TDataModule1.DeleteFactureAchat");
    QString numFact;
    unitOfWork(
        *this, routine,
        deletionTables(companyDb(Session1), "FF",
                       {QStringLiteral("Commande_Four"), QStringLiteral("Detail_Cde_Four"),
                        QStringLiteral("encours_stock")}),
        [&](Database &db) {
            // An unknown invoice ends the unit of work without writing anything and without a log
            // entry.
            const auto head =
                db.rows(QStringLiteral("SELECT Num_Fact, Date_fact FROM Facture_Achat WHERE Id_Facture = ?"),
                        {IdFacture});
            if (head.empty())
                return;
            numFact = head.front().value(0).toString();
            const QDate date = dateFromStorage(head.front().value(1));
            if (anyLinePosted(*this, db,
                              QStringLiteral("SELECT num_ligne, Code_article FROM facture_ligne_achat WHERE "
                                             "Id_Facture = ?"),
                              IdFacture, numFact, date))
                throw cannotDeletePiece(*this);
            // The order made for this invoice goes with it: its own lines
            // by its identifier (order numbers repeat across years).
            db.exec(
                QStringLiteral("DELETE FROM Detail_Cde_Four WHERE Id_Commande IN (SELECT Id_Commande FROM "
                               "Commande_Four WHERE Id_Facture = ?)"),
                {IdFacture});
            step(routine);
            // Deleted after its lines, which are found through the header.
            db.exec(QStringLiteral("DELETE FROM Commande_Four WHERE Id_Facture = ?"), {IdFacture});
            step(routine);
            db.exec(QStringLiteral("DELETE FROM facture_ligne_achat WHERE Id_Facture = ?"), {IdFacture});
            step(routine);
            // Tax rows are found through the invoice header, so they go before the header is
            // deleted.
            deleteTaxRows(db, "FF", IdFacture);
            step(routine);
            db.exec(QStringLiteral("DELETE FROM Facture_Achat WHERE Id_Facture = ?"), {IdFacture});
            step(routine);
            deletePending(db, "FF", numFact, date);
            step(routine);
        });
    if (!numFact.isEmpty())
        LogTransaction(QStringLiteral("Suppression facture achat") + numFact);
}

// Flips the Bloque flag of the supplier orders numbered NumCommande, the same way as
// ToggleCommandeBloquee: NULL or false become true, and true becomes false.
void TDataModule1::ToggleBloqueCommandeFour(const QString &NumCommande)
{
    unitOfWork(
        *this, QStringLiteral("TDataModule1.ToggleBloqueCommandeFour"), {QStringLiteral("Commande_Four")},
        [&](Database &db) {
            db.exec(QStringLiteral("UPDATE Commande_Four SET Bloque = CASE WHEN Bloque = ? THEN ? ELSE ? END "
                                   "WHERE Num_Commande = ?"),
                    {true, false, true, NumCommande});
        });
}
