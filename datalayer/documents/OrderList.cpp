/*
 * Works on client orders from the order list: filtering and listing them with totals derived from
 * the stored amounts, and exporting that list. It also holds the commands that turn an order into
 * an invoice, a delivery note or a counter sale, pay it in cash, duplicate it, delete it or cancel
 * one of its articles. Each command checks the access level, then runs its work inside command(),
 * which takes the listed table locks, opens one transaction and commits only when the work answers
 * success. Outputs and the journal entry (LogTransaction) are written only after a successful
 * commit.
 */
#include "datalayer/documents/OrderList.h"
#include "datalayer/documents/InvoiceLines.h"
#include "datalayer/documents/Invoices.h"
#include "datalayer/documents/OrderWork_p.h"
#include "datalayer/documents/Payments.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/PurchaseNumbering.h"
#include "datalayer/reports/Statements.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Predicate.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"
#include "platform/report/ReportExport.h"

namespace tdv::data {

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;
using tdv::db::Table;
using namespace order;

namespace {

// Texts of module "Orders", looked up by the same keys as the refusals. The strstr keys also serve
// as the column titles of the exported list.
const RefusalTexts kListTexts(
    "Orders",
    {
        {"strmsgClientNotExists", "Le client sélectionné n'existe pas !"},
        {"strmsgPeriodStart", "Du"},
        {"strmsgPeriodEnd", "Au"},
        {"strmsgIncorrectPeriod", "Interval incorrect !"},
        {"strmsgTransferedAvoir", "Transférée en avoir."},
        {"strmsgCannotTransfertBl", "Le transfert vers BL ne peut s'effectuer.\rMotif : une livraison a déjà "
                                    "été faite sur cette commande."},
        {"strmsgDeliveryNotWritten", "Les quantités livrées de la commande n'ont pas pu être enregistrées."},
        {"strmsgMustTransferOrderBefore", "Vous devez transférer la commande vers facture/comptoir"},
        {"strmsgInvoiceAlreadyPayed", "Facture déjà réglée"},
        {"strmsgVenteComptoirRegler", "La vente au comptoir a déjà été réglée !"},
        {"strmsgCommandeCreatedFromCompteoir", "La commande a été opérée sur comptoir"},
        {"strmsgCannotDeleteLine",
         "Impossible de supprimer la pièce.\rLe stock d'une de ses lignes a déjà été "
         "mouvementé.\rAssurez-vous qu'elle ne contient pas d'articles composés."},
        {"strmsgAlreadyValidated", "Déjà validée"},
        {"strmsgFacturerValider",
         "facturée et comportant un ou plusieurs règlements,\rveuillez d'abord les annuler."},
        {"strmsgOrderHasDownPayment", "La commande porte un acompte : annulez-le avant de la supprimer."},
        {"strmsgDeliveriesHasBeDone", "Des livraisons ont été faites sur l'article : "},
        {"strmsgOrderTransferedAndValidated", "commande transférée en facture et validée"},
        {"strmsgArticleNotOnOrder", "Cet article n'est plus sur la commande."},
        {"strmsgTranformerEnfacture", "Commande transférée vers facture"},
        {"strmsgNotTransfered", "Non transférée"},
        {"strmsgWrongPassword", "Mot de passe incorrect."},
        {"strmsgNoCashMode", "Le mode de règlement « ESP » (espèces) n'existe pas."},
        {"strstrCde", "Cde"},
        {"strstrDate", "Date"},
        {"strstrCodeClient", "Code client"},
        {"strstrClient", "Client"},
        {"strstrTotalHt", "Total HT"},
        {"strstrTotalTva", "Total TVA"},
        {"strstrTotalTtc", "Total TTC"},
    });

// Runs a command's unit of work: the locks of `tables`, one transaction,
// committed only when `work` answers done; refusals thrown deep inside and
// engine errors rolled back and answered.
template <class Work>
Refusal command(TDataModule1 &dm, const QStringList &tables, const char *label, Work &&work)
{
    Database &db = dm.mydb;
    try {
        tdv::db::TableLocks locks(db, tables);
        tdv::db::Transaction tx(db);
        // The work may return a refusal, which leaves tx uncommitted, or throw one. In either case
        // nothing it wrote is kept.
        Refusal out = work(db);
        if (out.ok())
            tx.commit();
        return out;
    } catch (const Refused &r) {
        // Refused carries a refusal thrown from a nested helper such as orderToWorkOn or
        // cashModeNumber, so helpers can stop the whole unit.
        return r.outcome;
    } catch (const EngineError &e) {
        // TableBusy goes up to the caller unchanged, after the transaction and locks have been
        // undone by their destructors.
        if (e.code() == ErrorCode::TableBusy)
            throw;
        WriteErrorLog(e.message(), QString::fromLatin1(label));
        return orderRefusal("strmsgEngineError", e.message());
    } catch (const tdv::SilentAbort &) {
        return orderRefusal("strmsgOperationRefused");
    } catch (const std::overflow_error &e) {
        // An amount outside Currency's range is answered through amountOutOfRange, with the label
        // for its log.
        return amountOutOfRange(e, QString::fromLatin1(label));
    }
}

// The order, refused when gone; a blocked order is unblocked in the unit of
// work when the user said so, else refused with the question's key.
StoredOrder orderToWorkOn(Database &db, const QString &number, bool unblock, bool blockedIsFinal = false)
{
    // With blockedIsFinal, a blocked order is refused with strmsgOrderBlocked whatever unblock
    // says. Without it, unblock false gives the strmsgCommandeBlocked question, so the caller can
    // ask the user and call again with unblock true.
    auto o = readOrder(db, number);
    if (!o)
        throw Refused{orderRefusal("strmsgOrderGone")};
    if (o->blocked) {
        if (blockedIsFinal || !unblock)
            throw Refused{
                orderRefusal(blockedIsFinal ? "strmsgOrderBlocked" : "strmsgCommandeBlocked", number)};
        // The unblock is written inside the caller's transaction, so a later refusal of the same
        // command undoes it.
        db.exec(QStringLiteral("UPDATE Commande_Client SET Bloque = ? WHERE Num_Commande = ?"),
                {false, number});
        o->blocked = false;
    }
    return *o;
}

QVariant cashModeNumber(TDataModule1 &dm)
{
    // Looks for the payment mode whose trimmed code is ESP, in any case, and answers its number.
    // With none, the whole command is refused with strmsgNoCashMode.
    for (const PaymentMode &m : paymentModeList(dm))
        if (m.code.trimmed().compare(QLatin1String("ESP"), Qt::CaseInsensitive) == 0)
            return m.number;
    throw Refused{orderRefusal("strmsgNoCashMode")};
}

// A settled cash payment of the order (no invoice), inside the caller's unit.
QString writeCashPayment(TDataModule1 &dm, Database &db, const StoredOrder &o, Currency amount)
{
    // The payment line is inserted already settled (Regler true) and dated today. It is not a down
    // payment, has no invoice (id_fact 0, empty Num_Fact) and has a zero stamp. Its number comes
    // from the client-payment counter with the Code_reg_client prefix.
    const QVariant mode = cashModeNumber(dm);
    const QString num = nextPaymentNumber(db, dm.codificationPrefix("Code_reg_client").trimmed());
    const int line = db.nextAutoIncrement(QStringLiteral("Reglement_Client"), QStringLiteral("Num_Ligne"));
    db.exec(QStringLiteral("INSERT INTO Reglement_Client (Num_Ligne, id_fact, Num_Reg, Date_Reg, Num_Fact, "
                           "Num_Commande, Code_client, Montant_Reg, Timbre, Regler, Acompte, Num_Code_Reg, "
                           "Code_Reg, Type_Reg) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {line, 0, num, QDate::currentDate(), QString(), o.number, o.client, amount.toVariant(),
             Currency().toVariant(), true, false, mode, QStringLiteral("ESP"), QStringLiteral("E")});
    return num;
}

// The invoice tables that an order-to-invoice transfer locks besides the order's own.
const QStringList kInvoiceTables{QStringLiteral("Facture"), QStringLiteral("facture_ligne"),
                                 QStringLiteral("facturecli_taxe")};

} // namespace

// ---- the list -------------------------------------------------------------------------------

Refusal checkOrderFilter(TDataModule1 &dm, const OrderListFilter &f)
{
    // Validates the list filter. A client code, once trimmed, must exist. A period needs both
    // ends, and the end may not come before the start. With neither date set there is no period,
    // which is allowed.
    if (!f.client.trimmed().isEmpty() && !dm.ClientExists(f.client.trimmed()))
        return orderRefusal("strmsgClientNotExists");
    if (f.from.isValid() || f.to.isValid()) {
        if (!f.from.isValid())
            return orderRefusal("strmsgPeriodStart");
        if (!f.to.isValid())
            return orderRefusal("strmsgPeriodEnd");
        if (f.to < f.from)
            return orderRefusal("strmsgIncorrectPeriod");
    }
    return {};
}

QList<OrderListRow> orderList(Database &db, const OrderListFilter &f)
{
    // WHERE 1 = 1 lets each optional condition be appended with AND. The client join is LEFT, so
    // an order whose client is gone still lists with an empty name.
    QString sql = QStringLiteral(
        "SELECT C.Num_Commande, C.Date_Commande, C.Num_Fact, C.Code_client, K.nom, C.Code_bon_pour, "
        "C.Livrer, "
        "C.Bloque, C.transferer, C.avoir, C.total_ht, C.Montant_Remise, C.total_tva, C.montant_autre_taxe, "
        "C.montant_acompte, C.COMMANDE_ID FROM Commande_Client C LEFT JOIN Client K ON K.Code_client = "
        "C.Code_client WHERE "
        "1 = 1");
    QVariantList values;
    if (!f.client.trimmed().isEmpty()) {
        sql += QStringLiteral(" AND UPPER(C.Code_client) = UPPER(?)");
        values << f.client.trimmed();
    }
    if (f.state != OrderState::Both) {
        // A null transferer counts as not invoiced: COALESCE turns it into false before it is
        // compared with the wanted state.
        sql += QStringLiteral(" AND COALESCE(C.transferer, ?) = ?");
        values << false << (f.state == OrderState::Invoiced);
    }
    if (f.from.isValid() && f.to.isValid()) {
        sql += QStringLiteral(" AND C.Date_Commande >= ? AND C.Date_Commande < ?");
        // The end bound is exclusive and one day later, so every order dated on the end day is
        // kept.
        values << f.from << f.to.addDays(1);
    }
    sql += QStringLiteral(" ORDER BY C.Num_Commande");
    QList<OrderListRow> rows;
    for (const QVariantList &r : db.rows(sql, values)) {
        OrderListRow row;
        row.number = r.value(0).toString();
        row.date = tdv::db::dateFromStorage(r.value(1));
        row.numFact = r.value(2).toString();
        row.client = r.value(3).toString();
        row.clientName = r.value(4).toString();
        row.voucher = r.value(5).toString();
        row.delivered = r.value(6).toBool();
        row.blocked = r.value(7).toBool();
        row.transferred = r.value(8).toBool();
        row.creditNote = r.value(9).toBool();
        // Column 15 is COMMANDE_ID, which the SELECT lists last.
        row.id = r.value(15).toInt();
        OrderTotals &t = row.totals;
        t.totalHt = money(r.value(10));
        t.remise = money(r.value(11));
        t.totalTva = money(r.value(12));
        t.autreTaxe = money(r.value(13));
        t.acompte = money(r.value(14));
        // The derived figures follow from the stored ones. For example, HT 1000, discount 100, VAT
        // 171, other tax 9 and down payment 200 give net 900, taxes 180, TTC 1080 and balance 880.
        t.netHt = t.totalHt - t.remise;
        t.totauxTaxes = t.totalTva + t.autreTaxe;
        t.totalTtc = t.netHt + t.totauxTaxes;
        t.soldeDu = t.totalTtc - t.acompte;
        rows << row;
    }
    return rows;
}

QString orderNumberLike(Database &db, const QString &number)
{
    // The stored spelling of an order number matched without regard to case, with the typed number
    // trimmed first.
    return db
        .scalar(
            QStringLiteral("SELECT Num_Commande FROM Commande_Client WHERE UPPER(Num_Commande) = UPPER(?)"),
            {number.trimmed()})
        .toString();
}

Refusal exportOrderList(const QList<OrderListRow> &rows, const QString &fileName)
{
    // Export needs level 3. It writes a title row of translated texts, then one row per order,
    // with dates as dd/MM/yyyy and amounts with two decimals.
    if (UserLevel < 3)
        return levelRefusal(3);
    const auto title = [](const char *key) { return orderRefusal(key).text(); };
    QList<QStringList> table{{title("strstrCde"), title("strstrDate"), title("strstrCodeClient"),
                              title("strstrClient"), title("strstrTotalHt"), title("strstrTotalTva"),
                              title("strstrTotalTtc")}};
    const auto amount = [](Currency c) { return QString::number(c.toDouble(), 'f', 2); };
    for (const OrderListRow &r : rows)
        table << QStringList{r.number,
                             r.date.toString(QStringLiteral("dd/MM/yyyy")),
                             r.client,
                             r.clientName,
                             amount(r.totals.totalHt),
                             amount(r.totals.totalTva),
                             amount(r.totals.totalHt + r.totals.totalTva)};
    tdv::report::exportTextTableXlsx(table, QStringLiteral("Commandes"), fileName);
    return {};
}

bool hasClientsAndArticles(Database &db)
{
    // Both tables must hold at least one row. LIMIT 1 keeps each test to a single row.
    return !db.rows(QStringLiteral("SELECT 1 FROM Article LIMIT 1")).empty() &&
           !db.rows(QStringLiteral("SELECT 1 FROM Client LIMIT 1")).empty();
}

bool orderHasDeliveryNotes(Database &db, const QString &number)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Livraison WHERE Num_Commande = ?"), {number})
               .toInt() > 0;
}

// ---- order to invoice -----------------------------------------------------------------------

Refusal transferOrderToInvoice(TDataModule1 &dm, const QString &number, QString *numFact, int *invoiceId,
                               bool unblock)
{
    // Builds the invoice through InvoiceEdit, so it is saved as the invoice card saves it. It then
    // hands the order's down payment to the invoice and marks the order transferred, all in one
    // unit.
    if (UserLevel < 3)
        return levelRefusal(3);
    QString madeNumber;
    int madeId = 0;
    // The invoice's edit outlives the unit of work: its datasets are settled
    // at the commit.
    std::unique_ptr<InvoiceEdit> edit;
    // The edit outlives the lambda but is settled inside it, so a refusal from save or from any
    // later step rolls back the invoice with everything else.
    const Refusal out = command(
        dm,
        QStringList{QStringLiteral("compteur"), QStringLiteral("Commande_Client"),
                    QStringLiteral("Detail_Commande"), QStringLiteral("commandecli_taxe"),
                    QStringLiteral("Reglement_Client"), QStringLiteral("Livraison"),
                    QStringLiteral("encours_stock")} +
            kInvoiceTables,
        "TfmListeCommande.mnTransfertFactureClick", [&](Database &db) -> Refusal {
            const StoredOrder o = orderToWorkOn(db, number, unblock);
            // An order already transferred, made into a counter sale (voucher set), or linked to
            // an invoice is refused. The key says whether it was a counter sale.
            if (o.transferred || !o.voucher.isEmpty() || o.idFact > 0)
                return orderRefusal(o.voucher.isEmpty() ? "strmsgAlreadyTransfered" : "strmsgOpererComptoir",
                                    number);
            step("transferOrderToInvoice");

            // The invoice as its own card would save it.
            edit = std::make_unique<InvoiceEdit>(dm);
            InvoiceEdit &inv = *edit;
            if (Refusal opened = inv.openNew(); !opened.ok())
                return opened;
            Table &h = inv.header();
            h.fieldByName(QStringLiteral("Code_client"))->setAsString(o.client);
            h.fieldByName(QStringLiteral("Date_fact"))->setAsDate(QDate::currentDate());
            h.fieldByName(QStringLiteral("Num_commande"))->setAsString(o.number);
            h.post();
            Table &l = inv.lines();
            // BulkLineCopy is raised while the lines are copied. The guard's destructor lowers it
            // on every exit, a throw included.
            struct CopyGuard {
                CopyGuard() { BulkLineCopy = true; }
                ~CopyGuard() { BulkLineCopy = false; }
            } copying;
            const char *const copied[] = {"Code_article", "Qte_livre", "Qte_commande", "Taux_remise",
                                          "Pu",           "taux_tva",  "valider",      "num_mvt",
                                          "code_depot",   "code_um",   "Pamp"};
            for (const QVariantList &r :
                 db.rows(QStringLiteral(
                             "SELECT Code_article, Qte_livre, Qte_commande, Taux_remise, Pu, taux_tva, "
                             "valider, num_mvt, code_depot, code_um, Pamp FROM "
                             "Detail_Commande WHERE Num_commande = ? ORDER BY num_ligne"),
                         {o.number})) {
                l.append();
                // Null order columns are skipped, so the invoice line keeps its own default for
                // them.
                for (int i = 0; i < int(std::size(copied)); ++i)
                    if (!r.value(i).isNull())
                        l.fieldByName(QString::fromLatin1(copied[i]))->setValue(r.value(i));
                l.post();
            }
            // taxes() may be null, and then the order's other taxes are not carried over. Each
            // copied tax row starts at a zero amount, and save computes the amounts with the
            // stored totals.
            if (Table *t = inv.taxes())
                for (const QVariantList &r :
                     db.rows(QStringLiteral(
                                 "SELECT code_taxe, ordre, taux_taxe, IsTaxByRate FROM commandecli_taxe "
                                 "WHERE commande_id = ? ORDER BY Num_Ligne"),
                             {o.id})) {
                    t->append();
                    t->fieldByName(QStringLiteral("code_taxe"))->setValue(r.value(0));
                    t->fieldByName(QStringLiteral("ordre"))->setValue(r.value(1));
                    t->fieldByName(QStringLiteral("taux_taxe"))->setValue(r.value(2));
                    t->fieldByName(QStringLiteral("IsTaxByRate"))->setValue(r.value(3));
                    t->fieldByName(QStringLiteral("montant"))->setAsCurrency(Currency());
                    t->post();
                }
            InvoiceEdit::SaveInput in;
            // The order's down payment becomes the invoice's, deducted from what the invoice
            // leaves to pay.
            in.downPayment = o.acompte;
            const InvoiceSave saved = inv.save(in);
            // A failed save answers its own refusal, so command leaves the transaction
            // uncommitted.
            if (!saved.ok())
                return saved;
            // The saved invoice's number and id are kept for the down payment row, the order's
            // links and the caller's outputs.
            madeNumber = saved.number;
            madeId = saved.id;
            step("transferOrderToInvoice");

            // The down payment belongs to the invoice now.
            if (!o.codeReg.isEmpty())
                db.exec(QStringLiteral(
                            "UPDATE Reglement_Client SET id_fact = ?, Num_Fact = ? WHERE Num_Reg = ? AND "
                            "Acompte = ? AND Num_Commande = ?"),
                        {madeId, madeNumber, o.codeReg, true, o.number});
            step("transferOrderToInvoice");
            // Settled only when nothing is left to pay.
            const bool settled = !(invoiceTotals(db, madeId).netAPayer > Currency());
            // Regle is true when netAPayer is zero or less. For example, an invoice of 500 TTC
            // fully covered by a 500 down payment is stored as settled.
            db.exec(QStringLiteral("UPDATE Facture SET Regle = ? WHERE Num_Ligne = ?"), {settled, madeId});
            // The order records the invoice by number and id and is marked transferred. Each order
            // line then records the invoice number.
            db.exec(
                QStringLiteral("UPDATE Commande_Client SET Num_Fact = ?, id_fact = ?, transferer = ? WHERE "
                               "Num_Commande = ?"),
                {madeNumber, madeId, true, o.number});
            step("transferOrderToInvoice");
            db.exec(QStringLiteral("UPDATE Detail_Commande SET num_fact = ? WHERE Num_commande = ?"),
                    {madeNumber, o.number});
            step("transferOrderToInvoice");
            return {};
        });
    // Outputs and the journal entry are written only after the commit, so a refusal leaves the
    // caller's variables untouched.
    if (out.ok()) {
        if (numFact)
            *numFact = madeNumber;
        if (invoiceId)
            *invoiceId = madeId;
        dm.LogTransaction(QStringLiteral("Transfert commande ") + number + QStringLiteral(" vers facture ") +
                          madeNumber);
    }
    return out;
}

// ---- order to delivery note -----------------------------------------------------------------

Refusal transferOrderToDelivery(TDataModule1 &dm, const QString &number, QString *deliveryNote, bool unblock)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    QString made;
    const Refusal out = command(
        dm,
        {QStringLiteral("Commande_Client"), QStringLiteral("Detail_Commande"), QStringLiteral("Livraison"),
         QStringLiteral("Detail_Livraison"), QStringLiteral("compteur")},
        "TfmListeCommande.mnTransfertBLClick", [&](Database &db) -> Refusal {
            // Refused for a counter sale, for a credit note, or for an order that already has any
            // delivery note.
            const StoredOrder o = orderToWorkOn(db, number, unblock);
            if (!o.voucher.isEmpty())
                return orderRefusal("strmsgOpererComptoir", number);
            if (o.creditNote)
                return orderRefusal("strmsgTransferedAvoir");
            if (orderHasDeliveryNotes(db, number))
                return orderRefusal("strmsgCannotTransfertBl");
            // TransfertCommandeVersLivraison makes the delivery note and answers its number. The
            // check below rolls everything back unless every line's delivered quantity now equals
            // its ordered quantity, with nulls counting as 0.
            made = dm.TransfertCommandeVersLivraison(number);
            // Every line delivered in full, or nothing is.
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Commande WHERE Num_commande = ? AND "
                                         "COALESCE(Qte_livre, 0) <> COALESCE(Qte_commande, 0)"),
                          {number})
                    .toInt() > 0)
                return orderRefusal("strmsgDeliveryNotWritten");
            step("transferOrderToDelivery");
            return {};
        });
    if (out.ok()) {
        if (deliveryNote)
            *deliveryNote = made;
        dm.LogTransaction(QStringLiteral("Transfert commande ") + number + QStringLiteral(" vers BL ") +
                          made);
    }
    return out;
}

// ---- automatic cash payment -----------------------------------------------------------------

Refusal payOrderInCash(TDataModule1 &dm, const QString &number, QString *numReg, bool unblock)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    QString made;
    const Refusal out = command(
        dm,
        {QStringLiteral("Commande_Client"), QStringLiteral("Facture"), QStringLiteral("Reglement_Client"),
         QStringLiteral("BP")},
        "TfmListeCommande.mnRegAutoClick", [&](Database &db) -> Refusal {
            const StoredOrder o = orderToWorkOn(db, number, unblock);
            // A counter sale whose voucher already carries a payment number is refused first.
            // Otherwise the order must have an invoice that exists and is not marked settled.
            if (!o.voucher.isEmpty() &&
                !db.scalar(QStringLiteral("SELECT num_reg FROM BP WHERE Code_bon_pour = ?"), {o.voucher})
                     .toString()
                     .trimmed()
                     .isEmpty())
                return orderRefusal("strmsgVenteComptoirRegler");
            if (!o.transferred || o.idFact <= 0)
                return orderRefusal("strmsgMustTransferOrderBefore");
            const auto inv =
                db.rows(QStringLiteral("SELECT Regle FROM Facture WHERE Num_Ligne = ?"), {o.idFact});
            if (inv.empty())
                return orderRefusal("strmsgMustTransferOrderBefore");
            if (inv.front().value(0).toBool())
                return orderRefusal("strmsgInvoiceAlreadyPayed");
            // What is left: the net to pay (down payment deducted) less what
            // settled lines other than the down payment paid, stamps aside.
            const Currency paid = money(db.scalar(
                QStringLiteral(
                    "SELECT SUM(Montant_Reg - COALESCE(Timbre, 0)) FROM Reglement_Client WHERE id_fact "
                    "= ? AND Regler = ? AND Acompte = ?"),
                {o.idFact, true, false}));
            const InvoiceTotals t = invoiceTotals(db, o.idFact);
            // For example, TTC 1200, down payment 200 and settled non-down-payment lines of 300
            // (stamps removed) leave 700. Zero or less is refused as already paid.
            const Currency left = t.totalTtc - t.acompte - paid;
            if (!(left > Currency()))
                return orderRefusal("strmsgInvoiceAlreadyPayed");
            // One open line of it, then settled in cash with its stamp.
            db.exec(QStringLiteral(
                        "DELETE FROM Reglement_Client WHERE id_fact = ? AND Regler = ? AND Acompte = ?"),
                    {o.idFact, false, false});
            step("payOrderInCash");
            // The invoice's open lines other than the down payment were just deleted, so the line
            // written here for left replaces them. Its Num_Ligne is read back as the invoice's
            // highest open line.
            writeOpenLine(db, o.idFact, o.number, o.client, QStringLiteral("000000"), o.numFact, left);
            const int line =
                db.scalar(QStringLiteral("SELECT MAX(Num_Ligne) FROM Reglement_Client WHERE id_fact = ? AND "
                                         "Regler = ?"),
                          {o.idFact, false})
                    .toInt();
            step("payOrderInCash");
            PaymentEntry cash;
            cash.codeReg = QStringLiteral("ESP");
            cash.typeReg = QStringLiteral("E");
            cash.numCodeReg = cashModeNumber(dm).toInt();
            // The stamp proposed for left is added on top, so the settled amount includes it. For
            // example, 700 with a stamp of 7 settles 707.
            cash.stamp = proposedStamp(dm, left);
            cash.amount = left + cash.stamp;
            // settlePayment settles that open line in cash and answers the payment number in made.
            // Its refusal rolls back the whole unit.
            if (Refusal settled = settlePayment(dm, line, cash, &made); !settled.ok())
                return settled;
            step("payOrderInCash");
            // The invoice is then marked settled in cash, with that payment number.
            db.exec(
                QStringLiteral("UPDATE Facture SET Regle = ?, Code_Reg = ?, Num_Reg = ? WHERE Num_Ligne = ?"),
                {true, QStringLiteral("ESP"), made, o.idFact});
            step("payOrderInCash");
            return {};
        });
    if (out.ok()) {
        if (numReg)
            *numReg = made;
        dm.LogTransaction(QStringLiteral("Règlement automatique commande ") + number);
    }
    return out;
}

// ---- deletion -------------------------------------------------------------------------------

namespace {

// Every table that a deletion or an article cancellation may touch, locked together so the checks
// and the removal see the same rows. checkDeleteOrder locks the same set.
const QStringList kDeletionTables{
    QStringLiteral("encours_stock"),    QStringLiteral("Commande_Client"), QStringLiteral("Detail_Commande"),
    QStringLiteral("commandecli_taxe"), QStringLiteral("Facture"),         QStringLiteral("facture_ligne"),
    QStringLiteral("facturecli_taxe"),  QStringLiteral("Livraison"),       QStringLiteral("Detail_Livraison"),
    QStringLiteral("Reglement_Client"), QStringLiteral("Proforma_Client"), QStringLiteral("Facture_annulee")};

bool deliveryLinesPosted(TDataModule1 &dm, Database &db, const QString &number)
{
    // True as soon as one line of any delivery note of the order has moved stock, checked by line
    // id, note number, article and note date.
    for (const QVariantList &r : db.rows(
             QStringLiteral("SELECT L.num_ligne, H.Num_Livraison, L.Code_article, H.Date_Livraison FROM "
                            "Detail_Livraison L JOIN Livraison H ON H.Id_Livraison = L.Id_Livraison WHERE "
                            "H.Num_Commande = ?"),
             {number}))
        if (dm.IsLinePostedToStock(nullptr, r.value(0).toInt(), r.value(1).toString(), r.value(2).toString(),
                                   tdv::db::dateFromStorage(r.value(3)), true))
            return true;
    return false;
}

// The refusals of a deletion, decided under its locks.
Refusal deletionRefusal(TDataModule1 &dm, Database &db, const StoredOrder &o, const OrderDeletion &how)
{
    // The checks run in this order, and the first one found answers: a counter sale, an order line
    // that has moved stock, a validated invoice, a down payment not to be cancelled, then moved
    // delivery-note lines when the notes are to be deleted.
    if (!o.voucher.isEmpty())
        return orderRefusal("strmsgCommandeCreatedFromCompteoir", o.number);
    if (anyLinePosted(dm, o))
        return orderRefusal("strmsgCannotDeleteLine");
    if (o.idFact > 0 &&
        db.scalar(QStringLiteral("SELECT Valider FROM Facture WHERE Num_Ligne = ?"), {o.idFact}).toBool())
        return orderRefusal("strmsgAlreadyValidated", o.number);
    if ((!o.codeReg.isEmpty() || o.acompte != Currency()) && !how.cancelDownPayment)
        return orderRefusal("strmsgOrderHasDownPayment");
    if (how.deleteDeliveryNotes && deliveryLinesPosted(dm, db, o.number))
        return orderRefusal("strmsgCannotDeleteLine");
    return {};
}

// Deletes what the order carries and the order, inside the caller's unit.
Refusal removeOrderRows(TDataModule1 &dm, Database &db, const StoredOrder &o, const OrderDeletion &how)
{
    // An invoice made from the order goes first, through removeInvoiceRows. It may still refuse on
    // a settled payment or moved stock, and that refusal rolls back the unit in command.
    if (o.idFact > 0) {
        const auto inv = db.rows(
            QStringLiteral("SELECT Num_Fact, Date_fact FROM Facture WHERE Num_Ligne = ?"), {o.idFact});
        if (!inv.empty()) {
            const QString numFact = inv.front().value(0).toString();
            const QDate dateFact = tdv::db::dateFromStorage(inv.front().value(1));
            switch (removeInvoiceRows(dm, o.idFact, numFact, dateFact, o.number, how.deleteDeliveryNotes)) {
            case InvoiceRemoval::SettledPayment:
                return orderRefusal("strmsgFacturerValider", o.number);
            case InvoiceRemoval::StockMoved:
                return orderRefusal("strmsgCannotDeleteLine");
            case InvoiceRemoval::Done:
                break;
            }
            step("deleteOrder");
            // The number may be given again, once the deletion holds.
            db.exec(QStringLiteral("INSERT INTO Facture_annulee (Numero, Num_Fact, Date_fact, Transf_avoir) "
                                   "VALUES (?, ?, ?, ?)"),
                    {db.nextAutoIncrement(QStringLiteral("Facture_annulee"), QStringLiteral("Numero")),
                     numFact, dateFact, false});
            step("deleteOrder");
        }
    }
    // The order's down payment row is deleted here, found by its number, the Acompte flag and the
    // order.
    if (!o.codeReg.isEmpty())
        db.exec(QStringLiteral(
                    "DELETE FROM Reglement_Client WHERE Num_Reg = ? AND Acompte = ? AND Num_Commande = ?"),
                {o.codeReg, true, o.number});
    step("deleteOrder");
    for (const QVariantList &n :
         db.rows(QStringLiteral("SELECT Id_Livraison, Num_Livraison, Date_Livraison FROM Livraison WHERE "
                                "Num_Commande = ?"),
                 {o.number})) {
        // Kept delivery notes are detached from the order (empty Num_Commande). Deleted ones lose
        // their BL pending-stock rows, their lines and their header.
        if (!how.deleteDeliveryNotes) {
            db.exec(QStringLiteral("UPDATE Livraison SET Num_Commande = ? WHERE Id_Livraison = ?"),
                    {QString(), n.value(0)});
            continue;
        }
        db.exec(QStringLiteral(
                    "DELETE FROM encours_stock WHERE type_piece = ? AND num_piece = ? AND date_piece = ?"),
                {QStringLiteral("BL"), n.value(1), tdv::db::dateFromStorage(n.value(2))});
        db.exec(QStringLiteral("DELETE FROM Detail_Livraison WHERE Id_Livraison = ?"), {n.value(0)});
        db.exec(QStringLiteral("DELETE FROM Livraison WHERE Id_Livraison = ?"), {n.value(0)});
    }
    step("deleteOrder");
    // The order's own pending rows are type CC, found by number and date. The tax rows, lines and
    // header follow in that order.
    db.exec(
        QStringLiteral("DELETE FROM encours_stock WHERE type_piece = ? AND num_piece = ? AND date_piece = ?"),
        {QStringLiteral("CC"), o.number, o.date});
    db.exec(QStringLiteral("DELETE FROM commandecli_taxe WHERE commande_id = ?"), {o.id});
    step("deleteOrder");
    db.exec(QStringLiteral("DELETE FROM Detail_Commande WHERE Num_commande = ?"), {o.number});
    step("deleteOrder");
    db.exec(QStringLiteral("DELETE FROM Commande_Client WHERE Num_Commande = ?"), {o.number});
    // A proforma transferred into this order is released: its order link and note are cleared and
    // Transferee is set false.
    db.exec(QStringLiteral("UPDATE Proforma_Client SET Num_Commande = ?, Note = ?, Transferee = ? WHERE "
                           "Num_Commande = ?"),
            {QString(), QString(), false, o.number});
    step("deleteOrder");
    return {};
}

} // namespace

Refusal checkDeleteOrder(TDataModule1 &dm, const QString &number, const OrderDeletion &how)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    Refusal answer;
    // Answers what deleteOrder would refuse, without writing. The work always returns
    // strmsgOperationRefused, so command never commits, and answer carries the verdict. Any other
    // refusal from command, such as the order being gone, comes back as it is.
    const Refusal out =
        command(dm, kDeletionTables, "TfmListeCommande.mnSupprimerClick", [&](Database &db) -> Refusal {
            OrderDeletion asked = how;
            asked.unblock = true; // the question comes first: asked about, not refused
            // unblock is true, so a blocked order is unblocked only inside the uncommitted
            // transaction instead of being refused.
            const StoredOrder o = orderToWorkOn(db, number, true);
            answer = deletionRefusal(dm, db, o, asked);
            return orderRefusal("strmsgOperationRefused"); // never committed
        });
    return out.is("strmsgOperationRefused") ? answer : out;
}

Refusal deleteOrder(TDataModule1 &dm, const QString &number, const OrderDeletion &how)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    const Refusal out =
        command(dm, kDeletionTables, "TfmListeCommande.mnSupprimerClick", [&](Database &db) -> Refusal {
            // deletionRefusal decides under the locks before anything is written. removeOrderRows
            // may still refuse late, which rolls back through command.
            const StoredOrder o = orderToWorkOn(db, number, how.unblock);
            if (Refusal refused = deletionRefusal(dm, db, o, how); !refused.ok())
                return refused;
            return removeOrderRows(dm, db, o, how);
        });
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Suppression commande ") + number);
    return out;
}

Refusal cancelOrderArticle(TDataModule1 &dm, const QString &number, const QString &article,
                           const OrderDeletion &how)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    const Refusal out =
        command(dm, kDeletionTables, "TfmCommande.cmdDeleteItemClick", [&](Database &db) -> Refusal {
            // Here a blocked order is refused outright, never unblocked.
            const StoredOrder o = orderToWorkOn(db, number, false, true);
            const auto lines =
                db.rows(QStringLiteral("SELECT num_ligne, Code_article, Qte_livre FROM Detail_Commande "
                                       "WHERE Num_commande = ? ORDER BY num_ligne"),
                        {number});
            QList<int> ids;
            bool others = false;
            // Lines of other articles only set others. Each line of the article, matched without
            // regard to case, must have nothing delivered and no stock moved, or the whole
            // cancellation is refused.
            for (const QVariantList &r : lines) {
                if (r.value(1).toString().compare(article, Qt::CaseInsensitive) != 0) {
                    others = true;
                    continue;
                }
                if (r.value(2).toDouble() > 0)
                    return orderRefusal("strmsgDeliveriesHasBeDone", article);
                if (dm.IsLinePostedToStock(nullptr, r.value(0).toInt(), o.number, r.value(1).toString(),
                                           o.date, true))
                    return orderRefusal("strmsgCannotDeleteLine");
                ids << r.value(0).toInt();
            }
            if (ids.isEmpty())
                return orderRefusal("strmsgArticleNotOnOrder");
            // An order whose invoice is validated keeps its articles.
            if (o.idFact > 0 &&
                db.scalar(QStringLiteral("SELECT Valider FROM Facture WHERE Num_Ligne = ?"), {o.idFact})
                    .toBool())
                return orderRefusal("strmsgOrderTransferedAndValidated");
            // The order's only article: the whole order goes, with the
            // deletion's own refusals.
            if (!others) {
                if (Refusal refused = deletionRefusal(dm, db, o, how); !refused.ok())
                    return refused;
                return removeOrderRows(dm, db, o, how);
            }
            // Each line's CC pending-stock row and the line itself go together, by line id.
            for (int id : ids) {
                db.exec(QStringLiteral("DELETE FROM encours_stock WHERE type_piece = ? AND num_piece = ? AND "
                                       "date_piece = ? AND ligne_id = ?"),
                        {QStringLiteral("CC"), o.number, o.date, id});
                db.exec(QStringLiteral("DELETE FROM Detail_Commande WHERE num_ligne = ?"), {id});
                step("cancelOrderArticle");
            }
            // On the invoice made from the order, that article's lines are deleted and the
            // invoice's stored totals are recomputed inside this transaction.
            if (o.idFact > 0) {
                db.exec(QStringLiteral("DELETE FROM facture_ligne WHERE id_fact = ? AND Code_article = ?"),
                        {o.idFact, article});
                storeInvoiceTotals(dm, o.idFact);
            }
            // The order's totals are stored again last, from the lines that remain.
            storeOrderTotals(dm, o.number);
            step("cancelOrderArticle");
            return {};
        });
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Annulation article ") + article + QStringLiteral(" commande ") +
                          number);
    return out;
}

// ---- duplication ----------------------------------------------------------------------------

Refusal duplicateOrder(TDataModule1 &dm, const QString &number, QString *copyNumber)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    QString made;
    const Refusal out = command(
        dm,
        {QStringLiteral("compteur"), QStringLiteral("encours_stock"), QStringLiteral("Commande_Client"),
         QStringLiteral("Detail_Commande"), QStringLiteral("commandecli_taxe")},
        "TfmListeCommande.mnDupliquerClick", [&](Database &db) -> Refusal {
            const auto o = readOrder(db, number);
            if (!o)
                return orderRefusal("strmsgOrderGone");
            const QDate today = QDate::currentDate();
            // The copy gets today's date and a new number and id. It starts not transferred,
            // unblocked, undelivered, unvalidated, not a credit note and with no invoice. Every
            // amount is 0 until storeOrderTotals runs.
            made = nextOrderNumber(dm, today);
            const int id = nextOrderId(db);
            db.exec(QStringLiteral(
                        "INSERT INTO Commande_Client (Num_Commande, Date_Commande, Code_client, Date_Bc, "
                        "Date_Livraison, COMMANDE_ID, id_fact, transferer, Bloque, Livrer, valider, avoir, "
                        "montant_acompte, montant_timbre, total_ht, total_tva, Montant_Remise, "
                        "montant_autre_taxe) "
                        "SELECT ?, ?, Code_client, Date_Bc, Date_Livraison, ?, 0, ?, ?, ?, ?, ?, 0, 0, 0, 0, "
                        "0, 0 "
                        "FROM Commande_Client WHERE Num_Commande = ?"),
                    {made, today, id, false, false, false, false, false, number});
            step("duplicateOrder");
            // New line ids continue from the highest num_ligne of the whole table; an empty table
            // gives 1. Each copied line has nothing delivered and an empty invoice number, voucher
            // and movement number.
            int next = db.scalar(QStringLiteral("SELECT MAX(num_ligne) FROM Detail_Commande")).toInt() + 1;
            for (const QVariantList &r : db.rows(
                     QStringLiteral("SELECT num_ligne FROM Detail_Commande WHERE Num_commande = ? ORDER BY "
                                    "num_ligne"),
                     {number})) {
                db.exec(
                    QStringLiteral(
                        "INSERT INTO Detail_Commande (num_ligne, Num_commande, Code_article, code_um, "
                        "Qte_livre, "
                        "Qte_commande, Taux_remise, Pu, Code_client, num_fact, taux_tva, code_bon_pour, "
                        "valider, "
                        "num_mvt, Pamp, avoir, Code_Taxe, code_depot) SELECT ?, ?, Code_article, code_um, 0, "
                        "Qte_commande, Taux_remise, Pu, Code_client, ?, taux_tva, ?, ?, ?, 0, ?, Code_Taxe, "
                        "code_depot FROM Detail_Commande WHERE num_ligne = ?"),
                    {next++, made, QString(), QString(), false, QString(), false, r.value(0)});
                step("duplicateOrder");
            }
            // Tax rows likewise take ids after the table's highest and start with a zero amount.
            int nextTax =
                db.scalar(QStringLiteral("SELECT MAX(Num_Ligne) FROM commandecli_taxe")).toInt() + 1;
            for (const QVariantList &r : db.rows(
                     QStringLiteral("SELECT Num_Ligne FROM commandecli_taxe WHERE commande_id = ? ORDER BY "
                                    "Num_Ligne"),
                     {o->id})) {
                db.exec(QStringLiteral(
                            "INSERT INTO commandecli_taxe (Num_Ligne, code_taxe, ordre, commande_id, "
                            "taux_taxe, montant, IsTaxByRate) SELECT ?, code_taxe, ordre, ?, taux_taxe, 0, "
                            "IsTaxByRate FROM commandecli_taxe WHERE Num_Ligne = ?"),
                        {nextTax++, id, r.value(0)});
                step("duplicateOrder");
            }
            // The copy's totals are computed from the copied lines and tax rows.
            storeOrderTotals(dm, made);
            step("duplicateOrder");
            // The copy's lines are opened as a filtered table, so its pending-stock rows are
            // written as a CC document of the original's client, dated today.
            Table lines(&db, QStringLiteral("Detail_Commande"));
            lines.setFilter(tdv::db::Predicate::eq(QStringLiteral("Num_commande"), made));
            lines.setFiltered(true);
            lines.open();
            dm.UpdateEncoursStock(lines, QStringLiteral("CC"), o->client, made, QStringLiteral("S"),
                                  QString(), today);
            lines.close();
            step("duplicateOrder");
            return {};
        });
    if (out.ok()) {
        if (copyNumber)
            *copyNumber = made;
        dm.LogTransaction(QStringLiteral("Duplication commande ") + number + QStringLiteral(" en ") + made);
    }
    return out;
}

// ---- counter sales --------------------------------------------------------------------------

Refusal transferOrderToCounter(TDataModule1 &dm, const QString &number, QString *voucher, bool unblock)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    QString made;
    const Refusal out = command(
        dm, {QStringLiteral("compteur"), QStringLiteral("Commande_Client"), QStringLiteral("BP")},
        "TfmListeCommande.mnTransfertComptoirClick", [&](Database &db) -> Refusal {
            // The order is read before orderToWorkOn, so an invoiced order is refused without
            // asking about a block or writing an unblock.
            const auto first = readOrder(db, number);
            if (!first)
                return orderRefusal("strmsgOrderGone");
            // An invoiced order is refused before any question.
            if (!first->numFact.isEmpty() || first->idFact > 0)
                return orderRefusal("strmsgTranformerEnfacture");
            const StoredOrder o = orderToWorkOn(db, number, unblock);
            if (!o.voucher.isEmpty() || o.transferred)
                return orderRefusal("strmsgAlreadyTransfered");
            // The vouchers' own prefix, always: a code no voucher bears.
            const QDate today = QDate::currentDate();
            // Numbers are drawn from the BP kind's counter until one is found that no voucher
            // already bears.
            do
                made = takeNextFreeNumber(dm, *documentKind(u"BP"), QStringLiteral("BP"), today);
            while (
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM BP WHERE Code_bon_pour = ?"), {made}).toInt() >
                0);
            // The voucher's TTC amount is the order's balance due (soldeDu) as orderTotals gives
            // it.
            const Currency amount = orderTotals(db, number).soldeDu;
            db.exec(
                QStringLiteral("INSERT INTO BP (Code_bon_pour, Date_BP, Montant_ttc, Code_client, Valider, "
                               "Transferer, num_reg) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {made, today, amount.toVariant(), o.client, false, true, QString()});
            step("transferOrderToCounter");
            // The order records its voucher and is marked transferred. Its note is cut to 200
            // characters.
            db.exec(
                QStringLiteral("UPDATE Commande_Client SET Code_bon_pour = ?, transferer = ?, Note = ? WHERE "
                               "Num_Commande = ?"),
                {made, true, (QStringLiteral("Vente au comptoir, bon n° ") + made).left(200), number});
            step("transferOrderToCounter");
            return {};
        });
    if (out.ok()) {
        if (voucher)
            *voucher = made;
        dm.LogTransaction(QStringLiteral("Transfert commande ") + number + QStringLiteral(" vers comptoir ") +
                          made);
    }
    return out;
}

Refusal cancelCounterTransfer(TDataModule1 &dm, const QString &number)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    const Refusal out = command(
        dm, {QStringLiteral("Commande_Client"), QStringLiteral("BP")},
        "TfmListeCommande.mnCancelTransfertClick", [&](Database &db) -> Refusal {
            const auto o = readOrder(db, number);
            if (!o)
                return orderRefusal("strmsgOrderGone");
            if (o->voucher.isEmpty())
                return orderRefusal("strmsgNotTransfered");
            // The voucher must be neither validated nor paid. A missing voucher row lets the
            // cancellation through.
            const auto v = db.rows(QStringLiteral("SELECT Valider, num_reg FROM BP WHERE Code_bon_pour = ?"),
                                   {o->voucher});
            if (!v.empty() && v.front().value(0).toBool())
                return orderRefusal("strmsgAlreadyValidated");
            // A paid counter sale stays what it is.
            if (!v.empty() && !v.front().value(1).toString().trimmed().isEmpty())
                return orderRefusal("strmsgVenteComptoirRegler");
            if (!o->numFact.isEmpty() || o->idFact > 0)
                return orderRefusal("strmsgTranformerEnfacture");
            // Unlike the transfers, a blocked order is refused here rather than offered for
            // unblocking.
            if (o->blocked)
                return orderRefusal("strmsgOrderBlocked");
            db.exec(QStringLiteral("DELETE FROM BP WHERE Code_bon_pour = ?"), {o->voucher});
            step("cancelCounterTransfer");
            db.exec(QStringLiteral("UPDATE Commande_Client SET Code_bon_pour = ?, transferer = ? WHERE "
                                   "Num_Commande = ?"),
                    {QString(), false, number});
            step("cancelCounterTransfer");
            return {};
        });
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Annulation transfert comptoir commande ") + number);
    return out;
}

Refusal payCounterSale(TDataModule1 &dm, const QString &number, QString *numReg, bool unblock)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    QString made;
    const Refusal out = command(
        dm, {QStringLiteral("BP"), QStringLiteral("Commande_Client"), QStringLiteral("Reglement_Client")},
        "TfmListeCommande.mnReglementComptoirClick", [&](Database &db) -> Refusal {
            // The voucher is checked before orderToWorkOn, so a sale already paid is refused
            // before any unblock is written.
            const auto first = readOrder(db, number);
            if (!first)
                return orderRefusal("strmsgOrderGone");
            if (first->voucher.isEmpty())
                return orderRefusal("strmsgNotTransfered");
            const auto v =
                db.rows(QStringLiteral("SELECT Montant_ttc, num_reg FROM BP WHERE Code_bon_pour = ?"),
                        {first->voucher});
            if (v.empty())
                return orderRefusal("strmsgNotTransfered");
            if (!v.front().value(1).toString().trimmed().isEmpty())
                return orderRefusal("strmsgVenteComptoirRegler");
            const StoredOrder o = orderToWorkOn(db, number, unblock);
            // The cash payment is for the voucher's Montant_ttc. Its number is written on the
            // voucher, which marks the counter sale as paid.
            made = writeCashPayment(dm, db, o, money(v.front().value(0)));
            step("payCounterSale");
            db.exec(QStringLiteral("UPDATE BP SET num_reg = ? WHERE Code_bon_pour = ?"), {made, o.voucher});
            step("payCounterSale");
            return {};
        });
    if (out.ok()) {
        if (numReg)
            *numReg = made;
        dm.LogTransaction(QStringLiteral("Reglement vente comptoir  ") + number);
    }
    return out;
}

Refusal mayEditVoucherTemplate(Database &common, int userId, const QString &typedPassword)
{
    using statements::DesignRight;
    // Maps the user's design right in the common database to an answer: a level-5 refusal, a
    // wrong-password refusal, or no refusal when allowed.
    switch (statements::designRight(common, userId, typedPassword)) {
    case DesignRight::LevelTooLow:
        return levelRefusal(5);
    case DesignRight::WrongPassword:
        return orderRefusal("strmsgWrongPassword");
    case DesignRight::Allowed:
        break;
    }
    return {};
}

} // namespace tdv::data
