/*
 * Holds the data work of the client order card. It reads a stored order, numbers new orders,
 * computes the totals stored on Commande_Client and those of lines being edited, saves the
 * OrderEdit, enters and cancels the down payment, and runs the recalculation and VAT-update
 * commands. Most writes go through orderUnitOfWork: table locks and one transaction, with a thrown
 * Refused rolled back and answered. The save instead opens its own TableLocks and Transaction and
 * checks totals in a beforeCommit hook on the edit. storeOrderTotals is the shared recalculation,
 * and step() after each write lets tests stop a unit of work midway.
 */
#include "datalayer/documents/Orders.h"
#include "datalayer/documents/OrderWork_p.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/LineVat.h"
#include "datalayer/documents/PaymentBook_p.h"
#include "datalayer/purchasing/PurchaseNumbering.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"

namespace tdv::data {

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;
using tdv::db::Table;

namespace {

// French texts of section "Orders" (the store gives the other languages).
const RefusalTexts kTexts(
    "Orders",
    {
        {"strmsgAccessLevel", "Cette commande exige un utilisateur de niveau "},
        {"strmsgOrderGone", "Cette commande n'existe plus : elle a été supprimée sur un autre poste."},
        {"strmsgOrderBlocked", "La commande est bloquée, vous devez la débloquer."},
        {"strmsgCommandeBlocked", "La commande est bloquée voulez-vous que je la débloque ?"},
        {"strmsgTransferedToInvoice", "Commande transférée vers facture..."},
        {"strmsgOpererComptoir", "opérée sur comptoir"},
        {"strmsgMissingIDorQty", "Code article et/ou qté manquant. Vérifiez les lignes de détails."},
        {"strmsgEnterOrderDate", "Veuillez entrer la date commande"},
        {"strmsgClientRequired", "Choisissez d'abord le client de la commande."},
        {"strmsgClientUnknown", "Client inconnu : "},
        {"strmsgClientBloquer",
         "Ce client est bloqué. Vous pouvez le débloquer en décochant la case bloqué dans la fiche client."},
        {"strmsgRegimeSuspensif", "Ce client est soumis à un régime suspensif de T.V.A.\rVous devez indiquer "
                                  "le N° du B/C ainsi que la date."},
        {"strmsgArticleUnknown", "Article inconnu : "},
        {"strmsgArticleBloquer", "Article bloqué"},
        {"strmsgPrixINdefini", "Le Prix Unitaire de l'article est indéfini sur sa fiche"},
        {"strmsgPaymentHigherThanOrder", "Le total des règlements de la commande courante excède la commande "
                                         "modifiée.\rVeuillez d'abord annuler le(s) règlement(s)"},
        {"strmsgNoAdvanceToEdit", "La commande n'a pas d'acompte : saisissez-le avec le bouton Acompte."},
        {"strmsgAdvanceTooHigh", "L'acompte dépasse le total de la commande."},
        {"strmsgAdvanceAlreadyEntered", "Acompte déjà saisi !"},
        {"strmsgOrderHasAlreadyPayment", "La commande comporte déjà un règlement ou un acompte."},
        {"strmsgNoPayment", "Aucun règlement saisi"},
        {"strmsgAlreadyTransfered", "Déjà transférée"},
        {"strmsgValeurIncorrect", "La valeur est incorrecte"},
        {"strmsgPaymentModeRequired", "Le mode de règlement est obligatoire."},
        {"strmsgNumberTooLong", "Le numéro est trop long pour être enregistré : "},
        {"strmsgOrderNoAlreadyUsed", "Le numéro de commande est déjà utilisé pour l'année en cours."},
        {"strmsgEngineError", "L'opération a échoué, rien n'a été enregistré : "},
        {"strmsgOperationRefused", "L'opération a été refusée, rien n'a été enregistré."},
        {"strmsgCommandeDejaValidee", "Commande déjà validée"},
        {"strmsgFactureGenereeValidee", "La facture générée depuis cette commande est déjà validée"},
        {"strmsgClientExemptTva", "Cette opération ne peut être exécutée : client exempt de TVA."},
    });

// Text of the named field in the table's current record.
QString fieldText(Table &t, const char *f)
{
    return t.fieldByName(QString::fromLatin1(f))->asString();
}

} // namespace

// Key of an order not yet saved. openNew puts it on the header, the first save replaces it with
// nextOrderNumber, and restoreNumber puts it back after that save fails.
const char *const kProvisionalNumber = "~NOUVEAU";

// Every refusal built here belongs to section "Orders", with `detail` carried along as the text's
// extra part.
Refusal orderRefusal(const char *key, const QString &detail)
{
    return Refusal::refused("Orders", key, detail);
}

namespace order {

// A null column reads as a zero amount, so empty totals or an empty SUM count as 0 rather than as
// an error.
Currency money(const QVariant &v)
{
    return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
}

// Does nothing when no hook is set; a test's hook receives the routine's name after the write that
// precedes the call.
void step(const char *routine)
{
    if (const auto &hook = TDataModule1::documentStepHook())
        hook(QString::fromLatin1(routine));
}

// The text keys (Num_Fact, Code_bon_pour, Code_Reg, Num_Proforma) are trimmed, so a value of
// blanks reads as empty and the isEmpty checks elsewhere treat it as absent.
std::optional<StoredOrder> readOrder(Database &db, const QString &number)
{
    const auto r = db.rows(
        QStringLiteral("SELECT Num_Commande, Date_Commande, Code_client, Num_Fact, id_fact, transferer, "
                       "Bloque, Code_bon_pour, Code_Reg, montant_acompte, COMMANDE_ID, avoir, Num_Proforma "
                       "FROM Commande_Client WHERE Num_Commande = ?"),
        {number});
    // No order with that number: callers answer strmsgOrderGone.
    if (r.empty())
        return std::nullopt;
    const QVariantList &v = r.front();
    StoredOrder o;
    o.number = v.value(0).toString();
    o.date = tdv::db::dateFromStorage(v.value(1));
    o.client = v.value(2).toString();
    o.numFact = v.value(3).toString().trimmed();
    o.idFact = v.value(4).toInt();
    o.transferred = v.value(5).toBool();
    o.blocked = v.value(6).toBool();
    o.voucher = v.value(7).toString().trimmed();
    o.codeReg = v.value(8).toString().trimmed();
    o.acompte = money(v.value(9));
    o.id = v.value(10).toInt();
    o.creditNote = v.value(11).toBool();
    o.proforma = v.value(12).toString().trimmed();
    return o;
}

Refusal levelRefusal(int level)
{
    return orderRefusal("strmsgAccessLevel", QString::number(level));
}

bool anyLinePosted(TDataModule1 &dm, const StoredOrder &o)
{
    // Asks the data module line by line, by line number, order number, article and the order's
    // date. The loop stops at the first line whose stock has moved.
    for (const QVariantList &r : dm.mydb.rows(
             QStringLiteral("SELECT num_ligne, Code_article FROM Detail_Commande WHERE Num_commande = ?"),
             {o.number}))
        if (dm.IsLinePostedToStock(nullptr, r.value(0).toInt(), o.number, r.value(1).toString(), o.date,
                                   true))
            return true;
    return false;
}

QString nextOrderNumber(TDataModule1 &dm, const QDate &date)
{
    // The number is the order's key too: a number an order of another year
    // bears is skipped as well.
    const QString prefix = dm.codificationPrefix("Code_commande").trimmed();
    QString number;
    // Each pass takes the next counter value. A value already on any order is skipped and the
    // counter taken again, because the count looks at every year's orders, not only those of
    // `date`.
    do
        number = takeNextFreeNumber(dm, *documentKind(u"CC"), prefix, date);
    while (
        dm.mydb
            .scalar(QStringLiteral("SELECT COUNT(*) FROM Commande_Client WHERE Num_Commande = ?"), {number})
            .toInt() > 0);
    // The column holds kOrderNumberSize (8) characters, so a 9-character number throws
    // InvalidValue with context "Num_Commande", and the save turns that into strmsgNumberTooLong.
    if (number.size() > kOrderNumberSize)
        throw EngineError(ErrorCode::InvalidValue, number, QStringLiteral("Num_Commande"));
    return number;
}

int nextOrderId(Database &db)
{
    // MAX over an empty table is null, which reads as 0, so the first order gets 1. The save calls
    // this inside its transaction, right after nextOrderNumber.
    return db.scalar(QStringLiteral("SELECT MAX(COMMANDE_ID) FROM Commande_Client")).toInt() + 1;
}

} // namespace order

using namespace order;

// Reads the stored amounts and derives the rest. For example, HT 1000, discount 100, VAT 171,
// other taxes 10 and down payment 200 give net HT 900, TTC 1081 and balance due 881.
OrderTotals orderTotals(Database &db, const QString &number)
{
    OrderTotals t;
    const auto rows =
        db.rows(QStringLiteral("SELECT total_ht, Montant_Remise, total_tva, montant_autre_taxe, "
                               "montant_acompte FROM Commande_Client WHERE Num_Commande = ?"),
                {number});
    // An unknown number gives all-zero totals with 0 lines, not an error.
    if (rows.empty())
        return t;
    const QVariantList &r = rows.front();
    t.totalHt = money(r.value(0));
    t.remise = money(r.value(1));
    t.totalTva = money(r.value(2));
    t.autreTaxe = money(r.value(3));
    t.acompte = money(r.value(4));
    t.netHt = t.totalHt - t.remise;
    t.totauxTaxes = t.totalTva + t.autreTaxe;
    t.totalTtc = t.netHt + t.totauxTaxes;
    t.soldeDu = t.totalTtc - t.acompte;
    // Line count from the stored detail rows, every row counted.
    t.lines =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Commande WHERE Num_commande = ?"), {number})
            .toInt();
    return t;
}

// Totals of lines still being edited, before anything is stored. Rows with a blank article are
// skipped, each unit price is rounded to the step first, and other taxes and the down payment are
// passed in rather than computed.
OrderTotals orderLineTotals(TDataModule1 &dm, tdv::db::DataSet &lines, const QString &client,
                            Currency autreTaxe, Currency acompte)
{
    OrderTotals t;
    const bool exempt = dm.IsClientExonere(client);
    Currency ht, remise, tva;
    for (lines.first(); !lines.eof(); lines.next()) {
        const QString code = lines.fieldByName(QStringLiteral("Code_article"))->asString();
        if (code.trimmed().isEmpty())
            continue;
        const TDataModule1::LineAmounts a = TDataModule1::SalesLineAmounts(
            lines.fieldByName(QStringLiteral("Qte_commande"))->asFloat(),
            RoundToStep(lines.fieldByName(QStringLiteral("Pu"))->asCurrency()),
            lines.fieldByName(QStringLiteral("Taux_remise"))->asFloat(),
            lines.fieldByName(QStringLiteral("taux_tva"))->asFloat(), exempt, dm.FixedVatPerUnit(code));
        // The per-line sums accumulate unrounded; rounding happens once on each sum below.
        ht += a.gross;
        remise += a.discount;
        tva += a.tax;
        ++t.lines;
    }
    t.totalHt = RoundToStep(ht);
    t.remise = RoundToStep(remise);
    t.totalTva = RoundToStep(tva);
    t.autreTaxe = autreTaxe;
    t.acompte = acompte;
    t.netHt = t.totalHt - t.remise;
    t.totauxTaxes = t.totalTva + t.autreTaxe;
    t.totalTtc = t.netHt + t.totauxTaxes;
    t.soldeDu = t.totalTtc - t.acompte;
    return t;
}

// Does nothing when the order does not exist.
void storeOrderTotals(TDataModule1 &dm, const QString &number)
{
    Database &db = dm.mydb;
    const auto head =
        db.rows(QStringLiteral("SELECT Code_client, COMMANDE_ID FROM Commande_Client WHERE Num_Commande = ?"),
                {number});
    if (head.empty())
        return;
    const QString client = head.front().value(0).toString();
    const int id = head.front().value(1).toInt();
    // The taxes by rate stand on the net before tax: their amounts first,
    // then the totals that count them.
    dm.RecalculerCommande(number, client, id);
    const OrderTotals t = orderTotals(db, number);
    // The tax rows of piece "CC" are keyed by the order's COMMANDE_ID as text and are computed
    // from the net HT and VAT the first pass has just stored.
    dm.CalculTaxesPiece(QStringLiteral("CC"), QString::number(id), t.netHt, t.totalTva);
    dm.RecalculerCommande(number, client, id);
}

// Sum of the order's settled payments, each less its stamp. The down payment's own row is settled
// too, so it is included, and with no rows the null sum reads as 0.
Currency orderPayments(Database &db, const QString &number)
{
    return money(
        db.scalar(QStringLiteral("SELECT SUM(Montant_Reg - COALESCE(Timbre, 0)) FROM Reglement_Client "
                                 "WHERE Num_Commande = ? AND Regler = ?"),
                  {number, true}));
}

// ---- the order's edit -----------------------------------------------------------------------

OrderEdit::OrderEdit(TDataModule1 &dm) : DocumentKindEdit(dm, *documentKind(u"CC")) {}

OrderEdit::~OrderEdit() = default;

// Empty when no edit is open; for an order not yet saved it is the placeholder key.
QString OrderEdit::number() const
{
    return edit_->isOpen() ? edit_->key().toString() : QString();
}
Table *OrderEdit::taxes() const
{
    return edit_->taxes();
}

// Clears every flag, the invoice id and the down payment, and resets keptDownPayment_ so a later
// save sees no down-payment change.
Refusal OrderEdit::openNew()
{
    if (UserLevel < 3)
        return levelRefusal(3);
    // The key is a placeholder until the save numbers the order.
    edit_->openNew(QString::fromLatin1(kProvisionalNumber));
    Table &h = header();
    for (const char *flag : {"transferer", "Bloque", "Livrer", "valider", "avoir"})
        h.fieldByName(QString::fromLatin1(flag))->setAsBoolean(false);
    h.fieldByName(QStringLiteral("id_fact"))->setAsInteger(0);
    h.fieldByName(QStringLiteral("montant_acompte"))->setAsCurrency(Currency());
    keptDownPayment_ = Currency();
    return {};
}

Refusal OrderEdit::open(const QString &number)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    // The previous edit is closed first, even when the checks below refuse.
    cancel();
    const auto o = readOrder(dm_.mydb, number);
    if (!o)
        return orderRefusal("strmsgOrderGone");
    if (o->blocked)
        return orderRefusal("strmsgOrderBlocked");
    // The refusal's detail is the counter voucher's code when the order is at the counter, else
    // its invoice number.
    if (o->transferred)
        return orderRefusal("strmsgTransferedToInvoice", o->voucher.isEmpty() ? o->numFact : o->voucher);
    edit_->open(o->number);
    // The stored down payment, kept as the baseline that the save compares a new amount against.
    keptDownPayment_ = o->acompte;
    return {};
}

void OrderEdit::cancel()
{
    edit_->close();
}

Refusal OrderEdit::chooseClient(const QString &code)
{
    const auto rows = dm_.mydb.rows(
        QStringLiteral("SELECT Code_client, Bloque, regime_suspensif FROM Client WHERE Code_client = ?"),
        {code});
    if (rows.empty())
        return orderRefusal("strmsgClientUnknown", code);
    // The blocked flag counts only when the ClientBloque option is on.
    if (ClientBloque && rows.front().value(1).toBool())
        return orderRefusal("strmsgClientBloquer");
    Table &h = header();
    // A client under the suspensive regime needs Num_Bc and Date_Bc already on the header before
    // it can be chosen.
    if (rows.front().value(2).toBool() && (fieldText(h, "Num_Bc").trimmed().isEmpty() ||
                                           !h.fieldByName(QStringLiteral("Date_Bc"))->asDate().isValid()))
        return orderRefusal("strmsgRegimeSuspensif");
    if (!h.isEditing())
        h.edit();
    h.fieldByName(QStringLiteral("Code_client"))->setAsString(rows.front().value(0).toString());
    h.post();
    return {};
}

bool OrderEdit::hasArticle(const QString &article)
{
    Table &l = lines();
    // A pending line is posted first so the line being typed is among those searched; the match
    // ignores letter case.
    if (l.isEditing())
        l.post();
    for (l.first(); !l.eof(); l.next())
        if (fieldText(l, "Code_article").compare(article, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Refusal OrderEdit::addArticle(const QString &article)
{
    Table &h = header();
    // Posts a pending header edit so a client just typed is the one read.
    if (h.isEditing())
        h.post();
    const QString client = fieldText(h, "Code_client").trimmed();
    if (client.isEmpty())
        return orderRefusal("strmsgClientRequired");
    const auto r = dm_.mydb.rows(
        QStringLiteral("SELECT Code_article, PU_VENTE_HT, Code_depot, BLOQUE, code_um FROM Article "
                       "WHERE Code_article = ?"),
        {article});
    if (r.empty())
        return orderRefusal("strmsgArticleUnknown", article);
    const QVariantList &a = r.front();
    if (ArticleBloque && a.value(3).toBool())
        return orderRefusal("strmsgArticleBloquer");
    // A null or zero sale price reads as 0 and is refused, as is a negative one.
    if (!(a.value(1).toDouble() > 0))
        return orderRefusal("strmsgPrixINdefini");
    const QString code = a.value(0).toString();
    Table &l = lines();
    if (l.isEditing())
        l.post();
    // Always a line of its own: an article ordered twice keeps both lines.
    l.append();
    l.fieldByName(QStringLiteral("code_depot"))->setAsString(a.value(2).toString());
    l.fieldByName(QStringLiteral("code_um"))->setAsInteger(a.value(4).toInt());
    l.fieldByName(QStringLiteral("Code_article"))->setAsString(code);
    l.fieldByName(QStringLiteral("Code_Taxe"))->setAsFloat(dm_.GetCodeTaxeArticle(code));
    l.fieldByName(QStringLiteral("taux_tva"))
        ->setAsFloat(dm_.IsClientExonere(client) ? 0 : dm_.GetArticleTaxRate(code));
    l.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(0);
    l.fieldByName(QStringLiteral("Qte_livre"))->setAsFloat(0);
    l.fieldByName(QStringLiteral("valider"))->setAsBoolean(false);
    l.fieldByName(QStringLiteral("avoir"))->setAsBoolean(false);
    l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(1);
    l.fieldByName(QStringLiteral("Pu"))->setValue(a.value(1));
    l.post();
    return {};
}

OrderSave OrderEdit::save()
{
    return save(SaveInput());
}

OrderSave OrderEdit::save(const SaveInput &in)
{
    const auto refuse = [](const char *key, const QString &detail = {}) {
        OrderSave s;
        static_cast<Refusal &>(s) = orderRefusal(key, detail);
        return s;
    };
    if (!edit_->isOpen())
        return refuse("strmsgOrderGone");
    Table &h = header();
    Table &l = lines();
    if (h.isEditing())
        h.post();
    if (l.isEditing())
        l.post();
    const bool creating = edit_->isNew();
    Database &db = dm_.mydb;

    // Lines without an article are dropped; a line without a positive
    // quantity is for the user to correct.
    for (l.first(); !l.eof();) {
        if (fieldText(l, "Code_article").trimmed().isEmpty()) {
            l.deleteRecord();
            continue;
        }
        if (!(l.fieldByName(QStringLiteral("Qte_commande"))->asFloat() > 0))
            return refuse("strmsgMissingIDorQty", fieldText(l, "Code_article"));
        l.next();
    }
    // After blank lines are dropped, an order with no line left is refused without detail.
    if (l.isEmpty())
        return refuse("strmsgMissingIDorQty");
    const QDate date = h.fieldByName(QStringLiteral("Date_Commande"))->asDate();
    if (!date.isValid())
        return refuse("strmsgEnterOrderDate");
    const QString client = fieldText(h, "Code_client").trimmed();
    if (client.isEmpty())
        return refuse("strmsgClientRequired");
    const auto c =
        db.rows(QStringLiteral("SELECT regime_suspensif FROM Client WHERE Code_client = ?"), {client});
    if (c.empty())
        return refuse("strmsgClientUnknown", client);
    if (c.front().value(0).toBool() && (fieldText(h, "Num_Bc").trimmed().isEmpty() ||
                                        !h.fieldByName(QStringLiteral("Date_Bc"))->asDate().isValid()))
        return refuse("strmsgRegimeSuspensif");

    const bool exempt = dm_.IsClientExonere(client);
    const QString codeReg = fieldText(h, "Code_Reg").trimmed();
    // Only an existing order's down payment can change here, and only when the caller passes an
    // amount other than the one read at open. For example, kept 200 and passed 150 is a change;
    // passed 200 is not.
    const bool downPaymentChanged = !creating && in.downPayment && *in.downPayment != keptDownPayment_;
    // A positive new amount needs the order's existing payment row (Code_Reg); a first down
    // payment goes through enterClientOrderDownPayment instead. Removing one needs no row.
    if (downPaymentChanged && codeReg.isEmpty() && *in.downPayment > Currency())
        return refuse("strmsgNoAdvanceToEdit");

    h.edit();
    if (downPaymentChanged) {
        // An amount of 0 or less removes the down payment: the amount is zeroed and Code_Reg
        // cleared.
        const bool removed = !(*in.downPayment > Currency());
        h.fieldByName(QStringLiteral("montant_acompte"))
            ->setAsCurrency(removed ? Currency() : *in.downPayment);
        if (removed)
            h.fieldByName(QStringLiteral("Code_Reg"))->setAsString(QString());
    }
    // No sales representative is chosen on the card (the fields come with
    // the folder's upgrade).
    if (tdv::db::Field *f = h.findField(QStringLiteral("com_id")))
        f->setAsInteger(0);
    if (tdv::db::Field *f = h.findField(QStringLiteral("com_taux")))
        f->setAsFloat(0);
    h.post();
    // Lines of an exempt client are forced to a 0 VAT rate before any total is computed.
    if (exempt) {
        for (l.first(); !l.eof(); l.next()) {
            if (l.fieldByName(QStringLiteral("taux_tva"))->asFloat() != 0) {
                l.edit();
                l.fieldByName(QStringLiteral("taux_tva"))->setAsFloat(0);
                l.post();
            }
        }
    }

    // The key before numbering, which is the placeholder for a new order, so a failure can put it
    // back.
    const QString keptNumber = edit_->key().toString();
    // The down payment that the commit's check and the payment row update use.
    const Currency downPayment = downPaymentChanged ? *in.downPayment : keptDownPayment_;
    OrderSave out;
    try {
        // The locks are held until the end of this block. A busy table raises EngineError
        // TableBusy, which is passed on below.
        tdv::db::TableLocks locks(db, {QStringLiteral("compteur"), QStringLiteral("Reglement_Client"),
                                       QStringLiteral("Livraison")});
        tdv::db::Transaction tx(db);
        if (creating) {
            // The number and the internal id under the counter's lock, in the
            // transaction that stores the order.
            const QString number = nextOrderNumber(dm_, date);
            const int id = nextOrderId(db);
            h.edit();
            // The new number goes on the header, then on every line, and the id goes on every tax
            // row, so all rows carry the same keys before the save writes them.
            h.fieldByName(QStringLiteral("Num_Commande"))->setAsString(number);
            h.fieldByName(QStringLiteral("COMMANDE_ID"))->setAsInteger(id);
            h.post();
            for (l.first(); !l.eof(); l.next()) {
                l.edit();
                l.fieldByName(QStringLiteral("Num_commande"))->setAsString(number);
                l.post();
            }
            if (Table *t = taxes())
                for (t->first(); !t->eof(); t->next()) {
                    t->edit();
                    t->fieldByName(QStringLiteral("commande_id"))->setAsInteger(id);
                    t->post();
                }
        }
        // Runs inside edit_->save before the commit, with the header's final number.
        edit_->beforeCommit = [&](DocumentEdit &e) {
            const QString number = fieldText(e.header(), "Num_Commande");
            // The totals may not fall below what the client paid on the order.
            storeOrderTotals(dm_, number);
            if (!creating) {
                // The stored payments, with the old down payment replaced by the new one. For
                // example, 500 paid including a 200 down payment, a new down payment of 150 and a
                // total TTC of 400 give 450 and a refusal.
                const Currency paid = orderPayments(db, number) - keptDownPayment_ + downPayment;
                if (orderTotals(db, number).totalTtc < paid)
                    throw Refused{orderRefusal("strmsgPaymentHigherThanOrder")};
            }
            // Only an existing down-payment row is touched, found by Num_Reg, Acompte and the
            // order number: its amount is updated, or the row deleted when the amount is 0 or
            // less.
            if (downPaymentChanged && !codeReg.isEmpty()) {
                // Exactly the order's down-payment row, by its number.
                if (downPayment > Currency())
                    db.exec(
                        QStringLiteral("UPDATE Reglement_Client SET Montant_Reg = ? WHERE Num_Reg = ? AND "
                                       "Acompte = ? AND Num_Commande = ?"),
                        {downPayment.toVariant(), codeReg, true, number});
                else
                    db.exec(
                        QStringLiteral("DELETE FROM Reglement_Client WHERE Num_Reg = ? AND Acompte = ? AND "
                                       "Num_Commande = ?"),
                        {codeReg, true, number});
            }
            // The order's delivery notes belong to its client.
            db.exec(QStringLiteral("UPDATE Livraison SET Code_Client = ? WHERE Num_Commande = ?"),
                    {client, number});
        };
        out.number = edit_->save({});
        // The hook is cleared after each save, on success here and on each failure below, so a
        // later save of this edit does not run it.
        edit_->beforeCommit = nullptr;
        tx.commit();
    } catch (const Refused &r) {
        // Each failure path below clears the hook and puts the placeholder back before answering,
        // leaving the transaction uncommitted.
        edit_->beforeCommit = nullptr;
        restoreNumber(keptNumber, creating);
        static_cast<Refusal &>(out) = r.outcome;
        return out;
    } catch (const EngineError &e) {
        edit_->beforeCommit = nullptr;
        restoreNumber(keptNumber, creating);
        // A busy table is passed on to the caller rather than answered as a refusal.
        if (e.code() == ErrorCode::TableBusy)
            throw;
        // The too-long number thrown by nextOrderNumber becomes a refusal with the engine's
        // message as detail.
        if (e.code() == ErrorCode::InvalidValue &&
            e.context().compare(QLatin1String("Num_Commande"), Qt::CaseInsensitive) == 0)
            return refuse("strmsgNumberTooLong", e.message());
        // Any other engine error is logged with the order's kept number, then answered as
        // strmsgEngineError.
        WriteErrorLog(e.message(), QStringLiteral("TfmCommande.ValidCommande : ") + keptNumber);
        return refuse("strmsgEngineError", e.message());
    } catch (const tdv::SilentAbort &) {
        edit_->beforeCommit = nullptr;
        restoreNumber(keptNumber, creating);
        // A silent abort raised during the save is answered as a refusal with nothing saved.
        return refuse("strmsgOperationRefused");
    } catch (const std::overflow_error &e) {
        edit_->beforeCommit = nullptr;
        restoreNumber(keptNumber, creating);
        // An amount too large to store is answered by amountOutOfRange.
        static_cast<Refusal &>(out) = amountOutOfRange(e, QStringLiteral("TfmCommande.ValidCommande"));
        return out;
    }
    // The id is read from the header, which holds the one assigned at creation or the one already
    // stored.
    out.id = header().fieldByName(QStringLiteral("COMMANDE_ID"))->asInteger();
    // Inside a caller's transaction (a pro-forma made into an order) the
    // edit's datasets take their stored state at the caller's commit: the
    // edit ends then (the caller keeps it until that commit).
    if (db.inTransaction())
        db.afterCommit([this] { edit_->close(); });
    else
        edit_->close();
    return out;
}

// A failed first save gives its number back: the edit keeps its placeholder.
void OrderEdit::restoreNumber(const QString &kept, bool creating)
{
    // Does nothing for an order that already existed or an edit already closed; otherwise the
    // header and every line get the kept key back.
    if (!creating || !edit_->isOpen())
        return;
    Table &h = header();
    h.edit();
    h.fieldByName(QStringLiteral("Num_Commande"))->setAsString(kept);
    h.post();
    Table &l = lines();
    for (l.first(); !l.eof(); l.next()) {
        l.edit();
        l.fieldByName(QStringLiteral("Num_commande"))->setAsString(kept);
        l.post();
    }
}

// ---- down payment ---------------------------------------------------------------------------

Refusal enterClientOrderDownPayment(TDataModule1 &dm, const QString &number, const PaymentEntry &entry,
                                    QString *numReg)
{
    // The level, payment mode and amount are checked before any lock; the order's state is checked
    // inside the unit of work.
    if (UserLevel < 3)
        return levelRefusal(3);
    if (entry.codeReg.trimmed().isEmpty())
        return orderRefusal("strmsgPaymentModeRequired");
    if (!(entry.amount > Currency()))
        return orderRefusal("strmsgValeurIncorrect");
    const QString prefix = dm.codificationPrefix("Code_reg_client").trimmed();
    return orderUnitOfWork(
        dm, {QStringLiteral("Commande_Client"), QStringLiteral("Reglement_Client")},
        "TfmCommande.edAcompteButtonClick", [&](Database &db) -> Refusal {
            const auto o = readOrder(db, number);
            if (!o)
                return orderRefusal("strmsgOrderGone");
            if (o->transferred)
                return orderRefusal("strmsgTransferedToInvoice");
            // Refused when a down payment is already on the order, or when any payment number is
            // already recorded on it.
            if (o->acompte != Currency())
                return orderRefusal("strmsgAdvanceAlreadyEntered");
            if (!o->codeReg.isEmpty())
                return orderRefusal("strmsgOrderHasAlreadyPayment");
            // Capped at the stored total TTC: with a total of 1081, an entry of 1100 is refused
            // and one of 1081 is accepted.
            if (entry.amount > orderTotals(db, number).totalTtc)
                return orderRefusal("strmsgAdvanceTooHigh");
            // Payment number and line number are taken inside the locks of the unit of work.
            const QString num = nextPaymentNumber(db, prefix);
            const int line =
                db.nextAutoIncrement(QStringLiteral("Reglement_Client"), QStringLiteral("Num_Ligne"));
            // The row is settled and marked as a down payment, tied to the order with no invoice
            // (id_fact 0, empty Num_Fact), with no stamp and the first letter of the payment type.
            db.exec(QStringLiteral("INSERT INTO Reglement_Client (Num_Ligne, id_fact, Num_Reg, Date_Reg, "
                                   "Num_Fact, Num_Commande, Code_client, Montant_Reg, Timbre, Regler, "
                                   "Acompte, Num_Code_Reg, Code_Reg, Type_Reg, Banque, "
                                   "Reference_Paiement, Date_Cheque) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                   "?, ?, ?, ?, ?, ?, ?, ?)"),
                    {line, 0, num, entry.date, QString(), number, o->client, entry.amount.toVariant(),
                     Currency().toVariant(), true, true, entry.numCodeReg, entry.codeReg,
                     entry.typeReg.left(1), entry.banque, entry.reference,
                     entry.dateCheque.isValid() ? QVariant(entry.dateCheque) : QVariant()});
            step("enterClientOrderDownPayment");
            // The order records the payment's number and amount; this Code_Reg is how the save and
            // the cancellation find the row again.
            db.exec(QStringLiteral("UPDATE Commande_Client SET Code_Reg = ?, montant_acompte = ? "
                                   "WHERE Num_Commande = ?"),
                    {num, entry.amount.toVariant(), number});
            if (numReg)
                *numReg = num;
            return {};
        });
}

Refusal cancelClientOrderDownPayment(TDataModule1 &dm, const QString &number)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    return orderUnitOfWork(
        dm, {QStringLiteral("Commande_Client"), QStringLiteral("Reglement_Client")},
        "TfmListeCommande.mnCancelAcompteClick", [&](Database &db) -> Refusal {
            const auto o = readOrder(db, number);
            if (!o)
                return orderRefusal("strmsgOrderGone");
            // Checked before the transfer, so an order without a payment is refused as such even
            // when transferred.
            if (o->codeReg.isEmpty())
                return orderRefusal("strmsgNoPayment");
            if (o->transferred)
                return orderRefusal("strmsgAlreadyTransfered");
            // Deletes only the down-payment row of this order by its number, then clears the
            // order's payment number, amount and stamp.
            db.exec(QStringLiteral("DELETE FROM Reglement_Client WHERE Num_Reg = ? AND "
                                   "Acompte = ? AND Num_Commande = ?"),
                    {o->codeReg, true, number});
            step("cancelClientOrderDownPayment");
            db.exec(QStringLiteral("UPDATE Commande_Client SET Code_Reg = ?, montant_acompte = "
                                   "?, montant_timbre = ? WHERE Num_Commande = ?"),
                    {QString(), Currency().toVariant(), Currency().toVariant(), number});
            return {};
        });
}

namespace {

// The tables the operations on a saved order write: the order, its
// invoice with its tax rows and open line, its delivery notes.
const QStringList kOrderWithInvoice = {QStringLiteral("Commande_Client"),  QStringLiteral("Detail_Commande"),
                                       QStringLiteral("commandecli_taxe"), QStringLiteral("Facture"),
                                       QStringLiteral("facture_ligne"),    QStringLiteral("facturecli_taxe"),
                                       QStringLiteral("Reglement_Client"), QStringLiteral("Livraison")};

// An id of 0 or less means no invoice and runs no query; an invoice row that is gone reads null
// and counts as not validated.
bool invoiceValidated(Database &db, int invoiceId)
{
    return invoiceId > 0 &&
           db.scalar(QStringLiteral("SELECT Valider FROM Facture WHERE Num_Ligne = ?"), {invoiceId}).toBool();
}

// The order, its invoice and delivery notes in line with its lines; inside
// the caller's transaction.
void recalculateOrderRows(TDataModule1 &dm, const StoredOrder &o)
{
    Database &db = dm.mydb;
    // The order's totals first. The invoice follows only when its row still exists, with its
    // totals and open payment line brought in line, and the delivery notes take the order's client
    // last.
    storeOrderTotals(dm, o.number);
    step("recalculateOrder");
    if (o.idFact > 0 &&
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Facture WHERE Num_Ligne = ?"), {o.idFact}).toInt() >
            0) {
        storeInvoiceTotals(dm, o.idFact);
        payments::openLineFollows(clientPaymentBook(), db, o.idFact);
        step("recalculateOrder");
    }
    db.exec(QStringLiteral("UPDATE Livraison SET Code_Client = ? WHERE Num_Commande = ?"),
            {o.client, o.number});
}

// The checks of the VAT update, then (with `apply`) the work.
Refusal orderLineVat(TDataModule1 &dm, const QString &number, bool apply)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    // Both the check and the update run the same checks under the same locks. Without `apply` they
    // answer done having written nothing.
    return orderUnitOfWork(dm, kOrderWithInvoice, "TfmCommande.cmdMAJTVAClick", [&](Database &db) -> Refusal {
        const auto o = readOrder(db, number);
        if (!o)
            return orderRefusal("strmsgOrderGone");
        if (dm.IsClientExonere(o->client))
            return orderRefusal("strmsgClientExemptTva");
        if (invoiceValidated(db, o->idFact))
            return orderRefusal("strmsgFactureGenereeValidee");
        if (!apply)
            return {};
        // Article VAT rates go onto the order's lines, then onto its invoice's lines by invoice id
        // when there is one, before everything is recalculated.
        applyArticleVatRates(dm, *documentKind(u"CC"), number);
        step("updateOrderLineVat");
        if (o->idFact > 0)
            applyArticleVatRates(dm, *documentKind(u"FC"), o->idFact);
        recalculateOrderRows(dm, *o);
        return {};
    });
}

} // namespace

Refusal recalculateOrder(TDataModule1 &dm, const QString &number)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    // A validated invoice refuses with strmsgCommandeDejaValidee; otherwise the order, invoice and
    // delivery notes are recalculated in one transaction.
    return orderUnitOfWork(dm, kOrderWithInvoice, "TfmCommande.cmdRecalculerClick",
                           [&](Database &db) -> Refusal {
                               const auto o = readOrder(db, number);
                               if (!o)
                                   return orderRefusal("strmsgOrderGone");
                               if (invoiceValidated(db, o->idFact))
                                   return orderRefusal("strmsgCommandeDejaValidee");
                               recalculateOrderRows(dm, *o);
                               return {};
                           });
}

Refusal checkUpdateOrderLineVat(TDataModule1 &dm, const QString &number)
{
    return orderLineVat(dm, number, false);
}

Refusal updateOrderLineVat(TDataModule1 &dm, const QString &number)
{
    return orderLineVat(dm, number, true);
}

Refusal checkOrderLineWarehouse(TDataModule1 &dm, const QString &number)
{
    // Reads only: no level check, no lock and no transaction.
    Database &db = dm.mydb;
    const auto o = readOrder(db, number);
    if (!o)
        return orderRefusal("strmsgOrderGone");
    if (invoiceValidated(db, o->idFact))
        return orderRefusal("strmsgCommandeDejaValidee");
    return {};
}

QList<InvoiceTaxRow> orderTaxes(TDataModule1 &dm, const QString &number)
{
    const auto o = readOrder(dm.mydb, number);
    if (!o)
        return {};
    // Tax rows found by the order's COMMANDE_ID; an unknown order gives an empty list.
    return documentTaxes(dm, *documentKind(u"CC"), o->id);
}

} // namespace tdv::data
