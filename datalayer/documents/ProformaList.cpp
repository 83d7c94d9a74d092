/*
 * Builds the pro-forma list and carries out its commands: duplicating a pro-forma, and converting
 * one pro-forma into a client invoice or one or more into client orders. Each command checks the
 * user level, then passes its work as a body to proformaUnitOfWork along with the tables it names.
 * The body reads the stored pro-forma, fills a new document through the edit objects the cards use
 * (OrderEdit, InvoiceEdit, DocumentEdit), saves it and flags the pro-forma. The edit objects are
 * owned outside the body so they live until the unit of work ends. Logging and the out parameters
 * are set only after the unit of work succeeds.
 */
#include "datalayer/documents/ProformaList.h"
#include "datalayer/documents/ProformaWork_p.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/Invoices.h"
#include "datalayer/documents/Orders.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"

#include <memory>
#include <vector>

namespace tdv::data {

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::Table;
using namespace proforma;

namespace {

// These are the table names each command hands to proformaUnitOfWork. The pro-forma tables are
// joined with either the order set or the invoice set, and duplication adds only the counter table
// "compteur".
const QStringList kProformaTables{QStringLiteral("Proforma_Client"), QStringLiteral("Detail_Proforma"),
                                  QStringLiteral("proforma_taxe")};
const QStringList kOrderTables{QStringLiteral("compteur"),         QStringLiteral("Commande_Client"),
                               QStringLiteral("Detail_Commande"),  QStringLiteral("commandecli_taxe"),
                               QStringLiteral("Reglement_Client"), QStringLiteral("Livraison"),
                               QStringLiteral("encours_stock")};
const QStringList kInvoiceTables{QStringLiteral("compteur"),         QStringLiteral("Facture"),
                                 QStringLiteral("facture_ligne"),    QStringLiteral("facturecli_taxe"),
                                 QStringLiteral("Reglement_Client"), QStringLiteral("Livraison"),
                                 QStringLiteral("encours_stock")};

// Lines copied as they stand: the quantity takes no price from the grid and
// asks nothing about stock.
struct CopyGuard {
    // The flag is set for the guard's lifetime. The destructor clears it on every exit from the
    // block, including when a line write throws.
    CopyGuard() { BulkLineCopy = true; }
    ~CopyGuard() { BulkLineCopy = false; }
};

// One pro-forma line as the transfers copy it. pu stays a QVariant, so the price reaches the new
// line through setValue as it was read, with no conversion to a number.
struct ProformaLine {
    QString article, depot;
    double qty = 0, vat = 0, discount = 0;
    QVariant pu;
    int um = 0;
};

// Reads the pro-forma's lines in num_ligne order. The depot is the article's Code_depot, not a
// value of the line, and the LEFT JOIN keeps a line whose article is missing, with an empty depot.
// The indexes follow the select order: 0 article, 6 depot, 1 quantity, 3 VAT, 4 discount, 2 price,
// 5 unit.
QList<ProformaLine> proformaLines(Database &db, const QString &id)
{
    QList<ProformaLine> out;
    for (const QVariantList &r :
         db.rows(QStringLiteral(
                     "SELECT L.Code_article, L.Qte_commande, L.Pu, L.taux_tva, L.Taux_remise, L.Code_UM, "
                     "A.Code_depot FROM Detail_Proforma L LEFT JOIN Article A ON A.Code_article = "
                     "L.Code_article WHERE L.Id_Proforma = ? ORDER BY L.num_ligne"),
                 {id}))
        out << ProformaLine{r.value(0).toString(), r.value(6).toString(), r.value(1).toDouble(),
                            r.value(3).toDouble(), r.value(4).toDouble(), r.value(2),
                            r.value(5).toInt()};
    return out;
}

// The pro-forma's other-tax rows into a document's tax table; the amounts
// are the document's save's to compute.
void copyTaxes(Database &db, const QString &id, Table *taxes)
{
    // A document edit without a tax table gets no tax rows.
    if (!taxes)
        return;
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT code_taxe, ordre, taux_taxe, IsTaxByRate FROM "
                                "proforma_taxe WHERE Id_Proforma = ? ORDER BY Num_Ligne"),
                 {id})) {
        taxes->append();
        taxes->fieldByName(QStringLiteral("code_taxe"))->setValue(r.value(0));
        taxes->fieldByName(QStringLiteral("ordre"))->setValue(r.value(1));
        taxes->fieldByName(QStringLiteral("taux_taxe"))->setValue(r.value(2));
        taxes->fieldByName(QStringLiteral("IsTaxByRate"))->setValue(r.value(3));
        taxes->fieldByName(QStringLiteral("montant"))->setAsCurrency(Currency());
        taxes->post();
    }
}

// Reads the pro-forma for a transfer and throws Refused when it no longer exists or is already
// transferred, so the caller needs no check of its own. The invoice transfer calls it first,
// before anything is written.
StoredProforma proformaToTransfer(Database &db, const QString &id)
{
    const auto p = readProforma(db, id);
    if (!p)
        throw Refused{proformaRefusal("strmsgProformaGone")};
    if (p->transferred)
        throw Refused{proformaRefusal("strmsgPieceAlreadyTransfered", p->number)};
    return *p;
}

// Marks the pro-forma converted and keeps the new document's number in Num_Commande, whether that
// document is an order or an invoice.
void flagTransferred(Database &db, const QString &id, const QString &number)
{
    db.exec(
        QStringLiteral("UPDATE Proforma_Client SET Transferee = ?, Num_Commande = ? WHERE Id_Proforma = ?"),
        {true, number, id});
}

// The order the order card would save from the pro-forma; its number. The
// edit is kept until the caller's transaction ends.
QString makeOrder(TDataModule1 &dm, Database &db, const StoredProforma &p,
                  std::vector<std::unique_ptr<OrderEdit>> &edits)
{
    // The edit is pushed into the caller's vector before it is used, so it stays alive after this
    // function returns or throws, until the caller's unit of work ends.
    edits.push_back(std::make_unique<OrderEdit>(dm));
    OrderEdit &order = *edits.back();
    // Refusals from opening, choosing the client or saving are thrown as Refused, so a batch stops
    // at the first order that fails.
    if (Refusal opened = order.openNew(); !opened.ok())
        throw Refused{opened};
    // The header is put into edit state only when openNew did not leave it editing, so the fields
    // can be set either way.
    Table &h = order.header();
    if (!h.isEditing())
        h.edit();
    h.fieldByName(QStringLiteral("Num_Proforma"))->setAsString(p.number);
    // The note is the translated transfer text, two spaces and the pro-forma number, cut to 200
    // characters.
    h.fieldByName(QStringLiteral("Note"))
        ->setAsString((proformaRefusal("strstrTransferFromProforma").text() + QStringLiteral("  ") + p.number)
                          .left(200));
    h.post();
    if (Refusal chosen = order.chooseClient(p.client); !chosen.ok())
        throw Refused{chosen};
    Table &l = order.lines();
    {
        CopyGuard copying;
        for (const ProformaLine &line : proformaLines(db, p.id)) {
            l.append();
            l.fieldByName(QStringLiteral("Code_article"))->setAsString(line.article);
            l.fieldByName(QStringLiteral("code_depot"))->setAsString(line.depot);
            l.fieldByName(QStringLiteral("code_um"))->setAsInteger(line.um);
            // The tax code comes from the article through the data module, not from the pro-forma
            // line.
            l.fieldByName(QStringLiteral("Code_Taxe"))->setAsFloat(dm.GetCodeTaxeArticle(line.article));
            l.fieldByName(QStringLiteral("Qte_livre"))->setAsFloat(0);
            l.fieldByName(QStringLiteral("valider"))->setAsBoolean(false);
            l.fieldByName(QStringLiteral("avoir"))->setAsBoolean(false);
            l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(line.qty);
            l.fieldByName(QStringLiteral("Pu"))->setValue(line.pu);
            l.fieldByName(QStringLiteral("taux_tva"))->setAsFloat(line.vat);
            l.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(line.discount);
            l.post();
        }
    }
    const OrderSave saved = order.save();
    if (!saved.ok())
        throw Refused{saved};
    step("transferProformaToOrder");
    // The other taxes name the order by its internal id, known once saved;
    // then the totals count them.
    const auto taxes =
        db.rows(QStringLiteral("SELECT code_taxe, ordre, taux_taxe, IsTaxByRate FROM proforma_taxe "
                               "WHERE Id_Proforma = ? ORDER BY Num_Ligne"),
                {p.id});
    if (!taxes.empty()) {
        // Tax line numbers continue from the highest Num_Ligne in the whole commandecli_taxe
        // table, not just this order's rows. With a maximum of 41, the first copied tax gets 42.
        // On an empty table MAX is null, toInt gives 0 and numbering starts at 1.
        int line = db.scalar(QStringLiteral("SELECT MAX(Num_Ligne) FROM commandecli_taxe")).toInt();
        for (const QVariantList &r : taxes)
            db.exec(
                QStringLiteral("INSERT INTO commandecli_taxe (Num_Ligne, code_taxe, ordre, commande_id, "
                               "taux_taxe, montant, IsTaxByRate) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {++line, r.value(0), r.value(1), saved.id, r.value(2), Currency().toVariant(), r.value(3)});
        storeOrderTotals(dm, saved.number);
        step("transferProformaToOrder");
    }
    // The pro-forma is flagged last, after the order and its taxes are written.
    flagTransferred(db, p.id, saved.number);
    step("transferProformaToOrder");
    return saved.number;
}

} // namespace

// Reads every pro-forma with its client's name. The LEFT JOIN keeps a pro-forma whose client is
// missing, with an empty name. Codes and numbers are trimmed; the name is not.
QList<ProformaListRow> proformaList(TDataModule1 &dm)
{
    Database &db = dm.mydb;
    QList<ProformaListRow> out;
    for (const QVariantList &r : db.rows(QStringLiteral(
             "SELECT P.Id_Proforma, P.NUM_PROFORMA, P.DATE_PROFORMA, P.Transferee, P.Num_Commande, "
             "P.Code_client, "
             "K.nom, P.Total_ht, P.Montant_remise, P.Total_tva, P.montant_autre_taxe, P.frais_port, "
             "P.tva_frais_port, P.Montant_timbre, K.Exoneration FROM Proforma_Client P LEFT JOIN Client K ON "
             "K.Code_client = "
             "P.Code_client ORDER BY P.DATE_PROFORMA, P.Id_Proforma"))) {
        ProformaListRow row;
        row.id = r.value(0).toString();
        row.number = r.value(1).toString().trimmed();
        row.date = tdv::db::dateFromStorage(r.value(2));
        row.transferred = r.value(3).toBool();
        row.numCommande = r.value(4).toString().trimmed();
        row.client = r.value(5).toString().trimmed();
        row.clientName = r.value(6).toString();
        // proformaFigures derives the figures from the stored columns and the client's exemption
        // flag. Freight VAT is passed as a plain double while the other amounts go through money.
        const ProformaTotals t = proformaFigures(
            money(r.value(7)), money(r.value(8)), money(r.value(9)), money(r.value(10)), money(r.value(11)),
            r.value(12).toDouble(), money(r.value(13)), r.value(14).toBool());
        row.totalHt = t.totalHt;
        row.remise = t.remise;
        row.netHt = t.netHt;
        row.totalTva = t.totalTva;
        row.autreTaxe = t.autreTaxe;
        row.totalTtc = t.totalTtc;
        row.timbre = t.timbre;
        // The net is the total TTC plus the stamp: 1 190.00 and 11.90 give 1 201.90.
        row.totalNet = t.totalTtc + t.timbre;
        out << row;
    }
    return out;
}

// A batch of one id. Its number is the first entry of the list, or an empty string if the list
// stays empty.
Refusal transferProformaToOrder(TDataModule1 &dm, const QString &id, QString *orderNumber)
{
    QStringList numbers;
    const Refusal out = transferProformasToOrders(dm, {id}, &numbers);
    if (out.ok() && orderNumber)
        *orderNumber = numbers.value(0);
    return out;
}

Refusal transferProformasToOrders(TDataModule1 &dm, const QStringList &ids, QStringList *orderNumbers)
{
    // Users below level 3 are refused before any lock or transaction.
    if (UserLevel < 3)
        return levelRefusal(3);
    // An empty selection is refused before the unit of work starts.
    if (ids.isEmpty())
        return proformaRefusal("strmsgNothingSelected");
    QStringList made;
    QStringList proformas;
    // The orders' edits outlive the unit of work: their datasets are settled
    // at the commit.
    std::vector<std::unique_ptr<OrderEdit>> edits;
    const Refusal out =
        proformaUnitOfWork(dm, kProformaTables + kOrderTables, "TfmListeProforma.mnTransfertCdeClick",
                           [&](Database &db) -> Refusal {
                               // Cleared at the start of the body so that, if the body runs more
                               // than once, the lists hold only that run's results.
                               made.clear();
                               proformas.clear();
                               // Every one checked before any is converted.
                               QList<StoredProforma> chosen;
                               for (const QString &id : ids) {
                                   const auto p = readProforma(db, id);
                                   if (!p)
                                       return proformaRefusal("strmsgProformaGone");
                                   // The refusal text depends on whether a group or a single
                                   // pro-forma was asked for.
                                   if (p->transferred)
                                       return proformaRefusal(ids.size() > 1 ? "strmsgGroupAlreadyTransfered"
                                                                             : "strmsgPieceAlreadyTransfered",
                                                              p->number);
                                   chosen << *p;
                               }
                               // Each order is numbered by its own save, so the numbers follow the
                               // order of ids. made and proformas grow in step, so index i of one
                               // pairs with index i of the other.
                               for (const StoredProforma &p : chosen) {
                                   made << makeOrder(dm, db, p, edits);
                                   proformas << p.number;
                               }
                               return {};
                           });
    // Logging and the out list wait for success, so a refused batch logs nothing and leaves
    // orderNumbers untouched.
    if (out.ok()) {
        for (int i = 0; i < made.size(); ++i)
            dm.LogTransaction(QStringLiteral("Transfert proforma ") + proformas[i] +
                              QStringLiteral(" vers commande ") + made[i]);
        if (orderNumbers)
            *orderNumbers = made;
    }
    return out;
}

Refusal transferProformaToInvoice(TDataModule1 &dm, const QString &id, QString *invoiceNumber, int *invoiceId)
{
    // Users below level 3 are refused before any lock or transaction.
    if (UserLevel < 3)
        return levelRefusal(3);
    QString madeNumber, proformaNumber;
    int madeId = 0;
    // Held outside the body so the invoice edit lives until the unit of work ends, as the order
    // edits do.
    std::unique_ptr<InvoiceEdit> edit;
    const Refusal out = proformaUnitOfWork(
        dm, kProformaTables + kInvoiceTables, "TfmListeProforma.TransfertProformaVersFacture",
        [&](Database &db) -> Refusal {
            // Throws Refused when the pro-forma is missing or already transferred.
            const StoredProforma p = proformaToTransfer(db, id);
            proformaNumber = p.number;
            edit = std::make_unique<InvoiceEdit>(dm);
            InvoiceEdit &inv = *edit;
            if (Refusal opened = inv.openNew(); !opened.ok())
                return opened;
            Table &h = inv.header();
            if (!h.isEditing())
                h.edit();
            h.fieldByName(QStringLiteral("Code_client"))->setAsString(p.client);
            // The invoice is dated today, not with the pro-forma's date.
            h.fieldByName(QStringLiteral("Date_fact"))->setAsDate(QDate::currentDate());
            // The note is the translated text followed directly by the number, with no separator
            // and no length cut.
            h.fieldByName(QStringLiteral("Note"))
                ->setAsString(proformaRefusal("strstrInvoiceFromProforma").text() + p.number);
            h.post();
            Table &l = inv.lines();
            {
                CopyGuard copying;
                for (const ProformaLine &line : proformaLines(db, p.id)) {
                    l.append();
                    l.fieldByName(QStringLiteral("Code_article"))->setAsString(line.article);
                    l.fieldByName(QStringLiteral("code_depot"))->setAsString(line.depot);
                    l.fieldByName(QStringLiteral("code_um"))->setAsInteger(line.um);
                    l.fieldByName(QStringLiteral("Qte_livre"))->setAsFloat(0);
                    l.fieldByName(QStringLiteral("valider"))->setAsBoolean(false);
                    // Unlike the order copy, invoice lines get Pamp at zero and no Code_Taxe from
                    // the article.
                    l.fieldByName(QStringLiteral("Pamp"))->setAsFloat(0);
                    l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(line.qty);
                    l.fieldByName(QStringLiteral("Pu"))->setValue(line.pu);
                    l.fieldByName(QStringLiteral("taux_tva"))->setAsFloat(line.vat);
                    l.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(line.discount);
                    l.post();
                }
            }
            // Unlike the order transfer, the other taxes go in before the save, through the edit's
            // own tax table.
            copyTaxes(db, p.id, inv.taxes());
            InvoiceEdit::SaveInput in;
            // Freight and its rate travel in the save input, not as header fields.
            in.freight = p.freight;
            in.freightRate = p.freightRate;
            const InvoiceSave saved = inv.save(in);
            if (!saved.ok())
                return saved;
            madeNumber = saved.number;
            madeId = saved.id;
            step("transferProformaToInvoice");
            // The pro-forma is flagged only after the invoice is saved, with the invoice's number.
            flagTransferred(db, p.id, madeNumber);
            step("transferProformaToInvoice");
            return {};
        });
    if (out.ok()) {
        if (invoiceNumber)
            *invoiceNumber = madeNumber;
        if (invoiceId)
            *invoiceId = madeId;
        dm.LogTransaction(
            (QStringLiteral("Transfert proforma vers facture client ") + proformaNumber).left(46));
    }
    return out;
}

Refusal duplicateProforma(TDataModule1 &dm, const QString &id, QString *number, QString *newId)
{
    // Users below level 3 are refused before any lock or transaction.
    if (UserLevel < 3)
        return levelRefusal(3);
    QString madeNumber, madeId;
    std::unique_ptr<DocumentEdit> edit;
    const Refusal out = proformaUnitOfWork(
        dm, kProformaTables + QStringList{QStringLiteral("compteur")}, "TfmListeProforma.mnDupliquerClick",
        [&](Database &db) -> Refusal {
            const auto p = readProforma(db, id);
            if (!p)
                return proformaRefusal("strmsgProformaGone");
            // A new edit of the "PC" kind. Its key is read right after openNew and serves as the
            // copy's id for the totals hook and the newId output.
            edit = std::make_unique<DocumentEdit>(dm, *documentKind(u"PC"));
            edit->openNew();
            const QString copyId = edit->key().toString();
            const QDate today = QDate::currentDate();
            Table &h = edit->header();
            if (!h.isEditing())
                h.edit();
            h.fieldByName(QStringLiteral("Code_client"))->setAsString(p->client);
            h.fieldByName(QStringLiteral("Code_Reg"))->setAsString(p->codeReg);
            h.fieldByName(QStringLiteral("Transferee"))->setAsBoolean(false);
            h.fieldByName(QStringLiteral("frais_port"))->setAsCurrency(Currency());
            h.fieldByName(QStringLiteral("tva_frais_port"))->setAsCurrency(Currency());
            h.fieldByName(QStringLiteral("expedition_id"))->setAsInteger(0);
            h.fieldByName(QStringLiteral("delai_livraison"))->setAsInteger(0);
            h.post();
            Table &l = edit->lines();
            // Lines are read straight from Detail_Proforma, including Code_Cond, which the
            // transfers do not copy.
            for (const QVariantList &r :
                 db.rows(QStringLiteral(
                             "SELECT Code_article, Qte_commande, Pu, taux_tva, Taux_remise, Code_UM, "
                             "Code_Cond FROM Detail_Proforma WHERE Id_Proforma = ? ORDER BY num_ligne"),
                         {id})) {
                l.append();
                // The array order matches the select order, so index i names the field for column
                // i. Null columns are skipped and leave the new line's default in place.
                const char *const fields[] = {"Code_article", "Qte_commande", "Pu",       "taux_tva",
                                              "Taux_remise",  "Code_UM",      "Code_Cond"};
                for (int i = 0; i < int(std::size(fields)); ++i)
                    if (!r.value(i).isNull())
                        l.fieldByName(QString::fromLatin1(fields[i]))->setValue(r.value(i));
                // Every copied line carries the client and today's date.
                l.fieldByName(QStringLiteral("Code_client"))->setAsString(p->client);
                l.fieldByName(QStringLiteral("Date_Proforma"))->setAsDate(today);
                l.post();
            }
            copyTaxes(db, id, edit->taxes());
            // The hook stores the copy's totals just before the save commits. It captures dm by
            // reference and copyId by value, and is cleared right after the save so it fires for
            // this save only.
            edit->beforeCommit = [&dm, copyId](DocumentEdit &) { storeProformaTotals(dm, copyId); };
            // The number comes from the save, using the trimmed pro-forma codification prefix.
            madeNumber = edit->save({dm.codificationPrefix("Code_proforma").trimmed(), {}});
            edit->beforeCommit = nullptr;
            madeId = copyId;
            return {};
        });
    // The outputs and the log are set only when the unit of work succeeded.
    if (out.ok()) {
        if (number)
            *number = madeNumber;
        if (newId)
            *newId = madeId;
        dm.LogTransaction(QStringLiteral("Duplication pro-forma client ") + madeNumber);
    }
    return out;
}

} // namespace tdv::data
