/*
 * Runs the delivery-note ("BL") workflow on the sales database. It covers the quantities still
 * deliverable from order or invoice lines, the DeliveryNoteEdit that edits one note's header and
 * lines in memory before saving, and the commands on stored notes: validate, cancel, cancel a
 * line, check a line's stock posting, and group notes into one invoice. The delivered quantity
 * (Qte_livre) of each order or invoice line is kept in step with the note lines. save applies the
 * net difference between stored and saved lines before commit, removeLines gives quantities back,
 * and refreshOrderDelivered then recomputes each touched order. Each note line records its origin
 * as Type_Origine ("CC", "FC" or empty) and Ligne_Origine. DeliveryNoteEdit::save throws unless
 * openNew or open came first.
 */
#include "datalayer/documents/DeliveryNotes.h"
#include "datalayer/documents/SalesWork_p.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/documents/Invoices.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/DateValues.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/MessageBox.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tdv::data {

using tdv::db::Currency;
using tdv::db::Database;
using tdv::db::EngineError;
using tdv::db::ErrorCode;

namespace {

// Section name under which the refusal texts below are registered and looked up.
const char *const kModule = "DeliveryNotes";

// The texts answered for each refusal key used in this file.
const RefusalTexts kTexts(
    kModule,
    {
        {"strmsgAccessLevel", "Accés refusé !! Niveau requis : "},
        {"strmsgNotFound", "La livraison n'existe pas."},
        {"strmsgPieceValider", "La pièce est déjà validée"},
        {"strmsgDejaValider", "Déjà validée  "},
        {"strmsgKindFixed", "Le type de livraison ne peut plus changer : la livraison a des lignes."},
        {"strmsgOrderUnknown", "La commande séléctionnée inexistante !"},
        {"strmsgCommandeEnAvoir", "La commande est en avoir  "},
        {"strmsgClientUnknown", "Le client séléctionné n'existe pas !"},
        {"strmsgSelectClient", "Selectionnez d'abords un client"},
        {"strmsgInvoiceNotOfClient", "La facture choisie n'est pas une facture de ce client."},
        {"strmsgOrderRequired", "Vous devez indiquer le n° de la commande"},
        {"strmsgInvoiceRequired", "Ce type de livraison exige la saisie du n° de la pièce facture."},
        {"strmsgNotOfDocument", "La ligne choisie n'appartient pas à la pièce de la livraison."},
        {"strmsgQtyTotalyDelivered", "La qté de cet article est entièrement livrée."},
        {"strmsgArticleDejaInserer", "Article déjà insérer"},
        {"strmsgArticleInserted", "L'article est déjà insérer.  Voulez-vous le rajouter ?"},
        {"strmsgArticleUnknown", "L'article n'existe pas : "},
        {"strmsgArticleBloque", "Article bloqué"},
        {"strmsgPrixIndefini", "Prix indefini sur la fiche article  "},
        {"strmsgQtyInvalid", "Quantité incorrecte"},
        {"strmsgQtyExcedeLivrer", "La quantité saisie excède le reste à livrer"},
        {"strmsgMissingQtyOrId", "Code article et/ou qté manquant.\rVerifiez les lignes de détails."},
        {"strmsgNumLivraisonObligatoire", "Le n° de livraison est obligatoire"},
        {"strmsgDateObligatoire", "La date de livraison est obligatoire"},
        {"strmsgNumberUsed", "Le numéro du BL est déjà utiliser pour l'exercice courant."},
        {"strmsgNumberInvalid", "Numéro incorrect : "},
        {"strmsgNumberTooLong", "Le numéro est trop long pour être enregistré : "},
        {"strmsgMustInvoiceFirst", "Vous devez d'abord facturée\rla commande correspondante puis la validée"},
        {"strmsgCannotDeletePosted",
         "Impossible de supprimer la pièce.\rLe stocks d'une de ces lignes à déjà été "
         "mouvementer\rAssurez-vous qu'elle ne contient pas d'articles composés."},
        {"strmsgCannotDeleteLine", "Impossible de supprimer la ligne : "},
        {"strmsgAlreadyInvoiced", "Un ou plusieurs BL ont déjà été transformer en facture !"},
        {"strmsgClientsDifferents",
         "La sélection comporte des clients différents.\rLes BL(s) ne doivent concernés qu'un seul client."},
        {"strmsgPiecesValidees", "Une ou plusieurs pièces sont déjà validées."},
        {"strmsgPendingStock",
         "Une ou plusieurs lignes de BL sont en attente de validation stock\rdans Encours "
         "Stocks. Vous devez d'abord les mouvementer."},
        {"strmsgNoNote", "Aucune livraison choisie."},
        {"strmsgLineMoved", "La mise à jour sur cette ligne n'est pas autorisée. Motif :\rLe stock est déjà "
                            "mouvementer."},
        {"strmsgEngineError", "Erreur de la base de données : "},
        {"strmsgOperationRefused", "Opération abandonnée : rien n'a été enregistré."},
    });

// The saved number, prefix plus digits, may hold at most this many characters. For example, "BL" +
// "000123" passes and "BL" + "0001234" is refused with strmsgNumberTooLong.
constexpr int kNumberSize = 8; // Livraison.Num_Livraison
// Tolerance for comparing floating quantities. For example, a remainder of 1e-10 counts as fully
// delivered.
constexpr double kEpsilon = 1e-9;

Refusal refused(const char *key, const QString &detail = {})
{
    return Refusal::refused(kModule, key, detail);
}

// Carries a Refusal inside an exception; command() catches it and answers its outcome.
struct Refused {
    Refusal outcome;
};

// Reports the routine label to the data module's step hook after each write, when a hook is set;
// otherwise it does nothing.
void step(const char *routine)
{
    if (const auto &hook = TDataModule1::documentStepHook())
        hook(QString::fromLatin1(routine));
}

// A null column gives a zero Currency, so a missing price or cost compares as zero.
Currency money(const QVariant &v)
{
    return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
}

QString fieldText(tdv::db::DataSet &t, const char *f)
{
    return t.fieldByName(QString::fromLatin1(f))->asString();
}

bool onlyDigits(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}
bool onlyLetters(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.isLetter(); });
}

// "CC" marks an order line and "FC" an invoice line; a direct line stores an empty code.
const char *originCode(DeliveryOrigin o)
{
    return o == DeliveryOrigin::Order ? "CC" : o == DeliveryOrigin::Invoice ? "FC" : "";
}
// The code is trimmed first, and any other code, empty included, counts as a direct line.
DeliveryOrigin originOf(const QString &code)
{
    if (code.trimmed() == QLatin1String("CC"))
        return DeliveryOrigin::Order;
    if (code.trimmed() == QLatin1String("FC"))
        return DeliveryOrigin::Invoice;
    return DeliveryOrigin::Direct;
}

// Runs `work(db)` as the sales units of work do (the locks of `tables`, one
// transaction committed only when it answers done, engine errors rolled back
// and answered); a refusal thrown deep inside is rolled back and answered.
template <class Work>
Refusal command(TDataModule1 &dm, const QStringList &tables, const char *label, Work &&work)
{
    // The tables are locked and the work runs in one transaction through shortUnitOfWork. A
    // Refused escaping the work is answered as its refusal.
    try {
        return shortUnitOfWork(dm, tables, label, std::forward<Work>(work));
    } catch (const Refused &r) {
        return r.outcome;
    }
}

struct StoredNote {
    QString id, number, order, client;
    QDate date;
    int invoiceId = 0;
    bool validated = false, invoiced = false;
};

// Returns null when no note has this identifier. Only the order number is trimmed; the number and
// client keep their stored padding.
std::optional<StoredNote> readNote(Database &db, const QString &id)
{
    const auto rows =
        db.rows(QStringLiteral("SELECT Id_Livraison, Num_Livraison, Num_commande, Code_Client, "
                               "Date_Livraison, Id_Facture, Valider, transf_fact FROM Livraison "
                               "WHERE Id_Livraison = ?"),
                {id});
    if (rows.empty())
        return std::nullopt;
    const QVariantList &r = rows.front();
    return StoredNote{r.value(0).toString(),
                      r.value(1).toString(),
                      r.value(2).toString().trimmed(),
                      r.value(3).toString(),
                      tdv::db::dateFromStorage(r.value(4)),
                      r.value(5).toInt(),
                      r.value(6).toBool(),
                      r.value(7).toBool()};
}

struct StoredLine {
    int id = 0;
    QString article, mvt;
    double quantity = 0;
    Currency pu, pamp;
};
// Returns the note's lines in num_ligne order. The delivered quantity is column 2 and num_mvt is
// column 3; both are placed by StoredLine's field order, not the SELECT order.
std::vector<StoredLine> readLines(Database &db, const QString &noteId)
{
    std::vector<StoredLine> out;
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT num_ligne, Code_article, Qte_livree, num_mvt, Pu, pamp FROM "
                                "Detail_Livraison WHERE Id_Livraison = ? ORDER BY num_ligne"),
                 {noteId}))
        out.push_back({r.value(0).toInt(), r.value(1).toString(), r.value(3).toString().trimmed(),
                       r.value(2).toDouble(), money(r.value(4)), money(r.value(5))});
    return out;
}

// The note was made from its invoice (its quantities flowed into the
// invoice's lines), not grouped into it.
bool madeFromInvoice(Database &db, const StoredNote &n)
{
    // A note with no invoice, or one tied to an order, is never counted as made from an invoice.
    if (n.invoiceId <= 0 || !n.order.isEmpty())
        return false;
    // Any line that keeps an "FC" origin settles it.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison WHERE Id_Livraison = ? AND "
                                 "Type_Origine = ?"),
                  {n.id, QStringLiteral("FC")})
            .toInt() > 0)
        return true;
    // For lines stored without an origin, the invoice must still name this note's non-empty
    // number. For example, invoice 17 with NUM_LIVRAISON "BL0042" and note "BL0042" gives true.
    const QVariant named =
        db.scalar(QStringLiteral("SELECT NUM_LIVRAISON FROM Facture WHERE Num_Ligne = ?"), {n.invoiceId});
    return named.toString().trimmed() == n.number.trimmed() && !n.number.trimmed().isEmpty();
}

bool linePosted(TDataModule1 &dm, const StoredNote &n, const StoredLine &l)
{
    // A non-empty num_mvt already means the stock moved; only otherwise is IsLinePostedToStock
    // asked.
    return !l.mvt.isEmpty() || dm.IsLinePostedToStock(nullptr, l.id, n.number, l.article, n.date, true);
}

// Gives back the quantities of `lines` of note `n` and deletes them with
// their pending rows; the note goes when none is left. Inside the caller's
// transaction.
void removeLines(Database &db, const StoredNote &n, const std::vector<StoredLine> &lines, const char *label)
{
    // Gathers the note's own order and the order of each order-origin line, so that each order is
    // refreshed once at the end after every quantity has changed.
    QSet<QString> orders;
    if (!n.order.isEmpty())
        orders.insert(n.order);
    for (const StoredLine &l : lines) {
        const LineOrigin o = deliveryLineOrigin(db, l.id);
        if (o.origin != DeliveryOrigin::Direct) {
            // The line's quantity is given back as a negative delta. addDeliveredQuantity stops it
            // at zero.
            addDeliveredQuantity(db, o.origin, o.lineId, -l.quantity);
            step(label);
            if (o.origin == DeliveryOrigin::Order) {
                const QVariant order =
                    db.scalar(QStringLiteral("SELECT Num_commande FROM Detail_Commande WHERE num_ligne = ?"),
                              {o.lineId});
                if (!order.isNull())
                    orders.insert(order.toString().trimmed());
            }
        }
        // The line's pending stock rows of type "BL" go with it.
        db.exec(QStringLiteral("DELETE FROM encours_stock WHERE type_piece = ? AND ligne_id = ?"),
                {QStringLiteral("BL"), l.id});
        db.exec(QStringLiteral("DELETE FROM Detail_Livraison WHERE num_ligne = ?"), {l.id});
        step(label);
    }
    // Counted after the deletions, so the header goes only when this call removed the note's last
    // line.
    const bool last =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison WHERE Id_Livraison = ?"), {n.id})
            .toInt() == 0;
    if (last) {
        db.exec(QStringLiteral("DELETE FROM Livraison WHERE Id_Livraison = ?"), {n.id});
        step(label);
        // The invoice it came from no longer names it.
        if (n.invoiceId > 0) {
            // The invoice is cleared only while it still names this note's number, so an invoice
            // that names another note is left alone.
            db.exec(QStringLiteral(
                        "UPDATE Facture SET NUM_LIVRAISON = ? WHERE Num_Ligne = ? AND NUM_LIVRAISON = ?"),
                    {QString(), n.invoiceId, n.number});
            step(label);
        }
    }
    for (const QString &order : orders) {
        refreshOrderDelivered(db, order);
        step(label);
    }
}

} // namespace

// Gives other files the refusals and texts of this section.
Refusal deliveryRefusal(const char *key, const QString &detail)
{
    return refused(key, detail);
}

QString deliveryText(const char *key)
{
    return refused(key).text();
}

// ---- delivered quantities -----------------------------------------------------------------------

namespace {
// Column order shared by both originSelect queries: line id, article, ordered, delivered, unit
// price, depot. The seventh column (order or invoice) is not read here.
DeliverableLine deliverableFrom(const QVariantList &r)
{
    DeliverableLine l;
    l.lineId = r.value(0).toInt();
    l.article = r.value(1).toString();
    l.ordered = r.value(2).toDouble();
    l.delivered = r.value(3).toDouble();
    l.pu = money(r.value(4));
    l.depot = r.value(5).toString().trimmed();
    return l;
}
// The trailing space lets callers append their WHERE clause directly.
QString originSelect(DeliveryOrigin origin)
{
    return origin == DeliveryOrigin::Order
               ? QStringLiteral("SELECT num_ligne, Code_article, Qte_commande, Qte_livre, Pu, code_depot, "
                                "Num_commande FROM Detail_Commande ")
               : QStringLiteral("SELECT num_ligne, Code_article, Qte_commande, Qte_livre, Pu, code_depot, "
                                "id_fact FROM facture_ligne ");
}
} // namespace

QList<DeliverableLine> deliverableLines(Database &db, DeliveryOrigin origin, const QString &order,
                                        int invoiceId)
{
    QList<DeliverableLine> out;
    // A direct note has no source lines.
    if (origin == DeliveryOrigin::Direct)
        return out;
    const bool fromOrder = origin == DeliveryOrigin::Order;
    for (const QVariantList &r : db.rows(
             originSelect(origin) + (fromOrder ? QStringLiteral("WHERE Num_commande = ? ORDER BY num_ligne")
                                               : QStringLiteral("WHERE id_fact = ? ORDER BY num_ligne")),
             {fromOrder ? QVariant(order) : QVariant(invoiceId)}))
        if (!r.value(1).toString().trimmed().isEmpty())
            out << deliverableFrom(r);
    return out;
}

std::optional<DeliverableLine> deliverableLine(Database &db, DeliveryOrigin origin, int lineId)
{
    // Returns null for a direct origin, a non-positive id, or a line that does not exist.
    if (origin == DeliveryOrigin::Direct || lineId <= 0)
        return std::nullopt;
    const auto rows = db.rows(originSelect(origin) + QStringLiteral("WHERE num_ligne = ?"), {lineId});
    if (rows.empty())
        return std::nullopt;
    return deliverableFrom(rows.front());
}

QList<InvoiceChoice> clientInvoices(Database &db, const QString &client)
{
    QList<InvoiceChoice> out;
    // The client match ignores case; results are ordered by invoice number, then identifier.
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT Num_Ligne, Num_Fact, Date_fact, Total_ht FROM Facture WHERE "
                                "UPPER(Code_client) = UPPER(?) ORDER BY Num_Fact, Num_Ligne"),
                 {client.trimmed()}))
        out << InvoiceChoice{r.value(0).toInt(), r.value(1).toString(), tdv::db::dateFromStorage(r.value(2)),
                             money(r.value(3))};
    return out;
}

QString invoiceNumberOf(Database &db, int invoiceId)
{
    // A non-positive id gives an empty number without querying.
    return invoiceId <= 0
               ? QString()
               : db.scalar(QStringLiteral("SELECT Num_Fact FROM Facture WHERE Num_Ligne = ?"), {invoiceId})
                     .toString();
}

void addDeliveredQuantity(Database &db, DeliveryOrigin origin, int lineId, double delta)
{
    // Does nothing for a direct origin, a non-positive line id or a zero delta.
    if (origin == DeliveryOrigin::Direct || lineId <= 0 || delta == 0)
        return;
    const QString table =
        origin == DeliveryOrigin::Order ? QStringLiteral("Detail_Commande") : QStringLiteral("facture_ligne");
    // Read, then write: for example, Qte_livre 2 with delta -3 is stored as 0. Callers that need
    // the stored value kept under concurrent use hold the origin tables' locks.
    const QVariant now = db.scalar(
        QStringLiteral("SELECT Qte_livre FROM ") + table + QStringLiteral(" WHERE num_ligne = ?"), {lineId});
    // Never below nothing delivered (a quantity given back twice).
    const double next = std::max(0.0, now.toDouble() + delta);
    db.exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET Qte_livre = ? WHERE num_ligne = ?"),
            {next, lineId});
}

void refreshOrderDelivered(Database &db, const QString &order)
{
    if (order.trimmed().isEmpty())
        return;
    // Livrer becomes true only when the order has lines and none of them is delivered below its
    // ordered quantity, nulls counting as 0. An order without lines stays not delivered.
    const bool any =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Commande WHERE Num_commande = ?"), {order})
            .toInt() > 0;
    const bool left =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Commande WHERE Num_commande = ? AND "
                                 "COALESCE(Qte_livre, 0) < COALESCE(Qte_commande, 0)"),
                  {order})
            .toInt() > 0;
    // The order records the number of its note with the highest identifier, or an empty number
    // once none remains.
    const QVariant last =
        db.scalar(QStringLiteral("SELECT Num_Livraison FROM Livraison WHERE Num_commande = ? "
                                 "ORDER BY Id_Livraison DESC LIMIT 1"),
                  {order});
    db.exec(QStringLiteral("UPDATE Commande_Client SET Livrer = ?, Num_Livraison = ? WHERE Num_Commande = ?"),
            {any && !left, last.isNull() ? QString() : last.toString(), order});
}

LineOrigin deliveryLineOrigin(Database &db, int deliveryLineId)
{
    const auto rows =
        db.rows(QStringLiteral("SELECT L.Type_Origine, L.Ligne_Origine, L.Code_article, H.Num_commande, "
                               "H.Id_Facture, H.Num_Livraison, H.transf_fact FROM Detail_Livraison L JOIN "
                               "Livraison H ON H.Id_Livraison = L.Id_Livraison WHERE L.num_ligne = ?"),
                {deliveryLineId});
    // An unknown delivery line gives a default LineOrigin.
    if (rows.empty())
        return {};
    const QVariantList &r = rows.front();
    const DeliveryOrigin kept = originOf(r.value(0).toString());
    if (kept != DeliveryOrigin::Direct)
        return {kept, r.value(1).toInt()};
    // A line stored before lines kept their origin: its note's own order or
    // invoice, when exactly one line there carries the article.
    const QString order = r.value(3).toString().trimmed();
    const int invoiceId = r.value(4).toInt();
    DeliveryOrigin legacy = DeliveryOrigin::Direct;
    if (!order.isEmpty())
        legacy = DeliveryOrigin::Order;
    else if (invoiceId > 0 &&
             db.scalar(QStringLiteral("SELECT NUM_LIVRAISON FROM Facture WHERE Num_Ligne = ?"), {invoiceId})
                     .toString()
                     .trimmed() == r.value(5).toString().trimmed())
        legacy = DeliveryOrigin::Invoice;
    if (legacy == DeliveryOrigin::Direct)
        return {};
    // Articles are compared untrimmed. Two source lines with the same article, or none, leave the
    // origin unknown and the line treated as direct.
    QList<int> candidates;
    for (const DeliverableLine &l : deliverableLines(db, legacy, order, invoiceId))
        if (l.article == r.value(2).toString())
            candidates << l.lineId;
    if (candidates.size() != 1)
        return {};
    return {legacy, candidates.front()};
}

void setDeliveryLineOrigin(Database &db, int deliveryLineId, DeliveryOrigin origin, int lineId)
{
    // A direct origin writes the empty code.
    db.exec(
        QStringLiteral("UPDATE Detail_Livraison SET Type_Origine = ?, Ligne_Origine = ? WHERE num_ligne = ?"),
        {QString::fromLatin1(originCode(origin)), lineId, deliveryLineId});
}

// ---- the note being edited ----------------------------------------------------------------------

void addDeliveryLineFields(tdv::db::Table &lines)
{
    // The lines table gets two calculated fields, filled on every calculation by the handler
    // chained after any existing one.
    lines.addCalculatedField(QStringLiteral("Designation"), tdv::db::FieldType::Alpha, 160);
    lines.addCalculatedField(QStringLiteral("Montant"), tdv::db::FieldType::Currency);
    TDataModule1::chainEvent(lines.onCalcFields, [](tdv::db::DataSet &ds) {
        const QString code = ds.fieldByName(QStringLiteral("Code_article"))->asString();
        ds.fieldByName(QStringLiteral("Designation"))
            ->setAsString(code.isEmpty() || !DataModule1 ? QString() : DataModule1->ArticleDesignation(code));
        // Montant is Pu times Qte_livree rounded by RoundToStep, the same rule the printed note
        // applies. For example, 2.50 × 3 gives 7.50.
        const double amount = ds.fieldByName(QStringLiteral("Pu"))->asCurrency().toDouble() *
                              ds.fieldByName(QStringLiteral("Qte_livree"))->asFloat();
        ds.fieldByName(QStringLiteral("Montant"))->setAsCurrency(Currency::fromDouble(RoundToStep(amount)));
    });
}

DeliveryNoteEdit::DeliveryNoteEdit(TDataModule1 &dm) : DocumentKindEdit(dm, *documentKind(u"BL"))
{
    // The hook runs whenever the edit prepares its lines table, so the calculated fields exist
    // before any line is read.
    edit_->prepareLines = [](tdv::db::Table &lines) { addDeliveryLineFields(lines); };
}

DeliveryNoteEdit::~DeliveryNoteEdit() = default;

QString DeliveryNoteEdit::id() const
{
    return edit_->key().toString();
}
DeliveryOrigin DeliveryNoteEdit::origin() const
{
    return origin_;
}

namespace {
void bindQuantityRule(tdv::db::Table &lines, const std::function<Refusal(double)> &check)
{
    // Nothing is bound when the lines table has no Qte_livree field.
    tdv::db::Field *q = lines.findField(QStringLiteral("Qte_livree"));
    if (!q)
        return;
    // A refused quantity beeps, shows the refusal text in an error box and ends with
    // abortSilently. An accepted one passes through.
    q->onValidate = [check](tdv::db::Field &f) {
        const Refusal out = check(f.asFloat());
        if (out.ok())
            return;
        tdv::ui::warningBeep();
        tdv::ui::messageBox(QStringLiteral("Impossible"), out.text(), tdv::ui::Icon::Error);
        tdv::abortSilently();
    };
}
} // namespace

Refusal DeliveryNoteEdit::openNew()
{
    // Creating a note requires user level 3.
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    edit_->openNew();
    tdv::db::Table &h = header();
    // New-note defaults: not validated, not invoiced, no invoice, no shipping mode. They are
    // posted at once so later reads see them.
    h.fieldByName(QStringLiteral("Valider"))->setValue(false);
    h.fieldByName(QStringLiteral("transf_fact"))->setValue(false);
    h.fieldByName(QStringLiteral("Id_Facture"))->setAsInteger(0);
    h.fieldByName(QStringLiteral("expedition_id"))->setAsInteger(0);
    h.post();
    origin_ = DeliveryOrigin::Direct;
    // An empty kept number makes save treat any typed number as the first one, not a renumbering.
    keptNumber_.clear();
    bindQuantityRule(lines(), [this](double q) { return checkQuantity(q); });
    return {};
}

Refusal DeliveryNoteEdit::open(const QString &noteId)
{
    // Opening a note requires user level 3, and a validated note cannot be reopened.
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    const auto n = readNote(dm_.mydb, noteId);
    if (!n)
        return refused("strmsgNotFound");
    if (n->validated)
        return refused("strmsgPieceValider");
    edit_->open(noteId);
    // The opened header is checked again, and the edit is closed when it turns out validated.
    if (header().fieldByName(QStringLiteral("Valider"))->asBoolean()) {
        edit_->close();
        return refused("strmsgPieceValider");
    }
    // Kept so that save can tell a renumbering from the same number.
    keptNumber_ = fieldText(header(), "Num_Livraison");
    // An order on the header makes it an order note. Otherwise madeFromInvoice (which already
    // requires an invoice) makes it an invoice note. Any other note is direct.
    origin_ = !n->order.isEmpty()                                 ? DeliveryOrigin::Order
              : madeFromInvoice(dm_.mydb, *n) && n->invoiceId > 0 ? DeliveryOrigin::Invoice
                                                                  : DeliveryOrigin::Direct;
    bindQuantityRule(lines(), [this](double q) { return checkQuantity(q); });
    return {};
}

void DeliveryNoteEdit::cancel()
{
    edit_->close();
}

namespace {
bool anyArticle(tdv::db::Table &l)
{
    bool any = false;
    // The scan moves the cursor; the bookmark puts it back when that row still exists.
    const tdv::db::Bookmark at = l.bookmark();
    for (l.first(); !l.eof(); l.next())
        any = any || !fieldText(l, "Code_article").trimmed().isEmpty();
    if (l.bookmarkValid(at))
        l.gotoBookmark(at);
    return any;
}
void postAll(tdv::db::Table &h, tdv::db::Table &l)
{
    // Pending edits are posted so the following reads and checks see the values being typed.
    if (h.isEditing())
        h.post();
    if (l.isEditing())
        l.post();
}
} // namespace

Refusal DeliveryNoteEdit::setKind(DeliveryOrigin origin)
{
    // Only a new note can change kind, and choosing the current kind does nothing.
    if (!isNew() || origin == origin_)
        return {};
    postAll(header(), lines());
    // Once a line holds an article, the kind is fixed.
    if (anyArticle(lines()))
        return refused("strmsgKindFixed");
    origin_ = origin;
    tdv::db::Table &h = header();
    h.edit();
    // An order note clears the client, which chooseOrder then fills from the order. Other kinds
    // clear the order, and any kind but Invoice clears the invoice.
    if (origin != DeliveryOrigin::Order)
        h.fieldByName(QStringLiteral("Num_commande"))->setAsString(QString());
    else
        h.fieldByName(QStringLiteral("Code_Client"))->setAsString(QString());
    if (origin != DeliveryOrigin::Invoice)
        h.fieldByName(QStringLiteral("Id_Facture"))->setAsInteger(0);
    h.post();
    return {};
}

Refusal DeliveryNoteEdit::chooseOrder(const QString &order)
{
    // Only an order note takes an order.
    if (origin_ != DeliveryOrigin::Order)
        return refused("strmsgKindFixed");
    // The order is looked up ignoring case; the stored spelling is what gets written.
    const auto rows =
        dm_.mydb.rows(QStringLiteral("SELECT Num_Commande, Code_client, Date_Livraison, avoir FROM "
                                     "Commande_Client WHERE UPPER(Num_Commande) = UPPER(?)"),
                      {order.trimmed()});
    if (rows.empty())
        return refused("strmsgOrderUnknown");
    const QVariantList &r = rows.front();
    // A credit-note order is refused, and its number is shown.
    if (r.value(3).toBool())
        return refused("strmsgCommandeEnAvoir", r.value(0).toString());
    postAll(header(), lines());
    // With articles entered, only the order already chosen is accepted again.
    if (anyArticle(lines()) && fieldText(header(), "Num_commande").trimmed() != r.value(0).toString())
        return refused("strmsgKindFixed");
    tdv::db::Table &h = header();
    h.edit();
    h.fieldByName(QStringLiteral("Num_commande"))->setAsString(r.value(0).toString());
    h.fieldByName(QStringLiteral("Code_Client"))->setAsString(r.value(1).toString());
    // The order's planned delivery date becomes the note's date when it is valid; otherwise the
    // date already typed stays.
    const QDate planned = tdv::db::dateFromStorage(r.value(2));
    if (planned.isValid())
        h.fieldByName(QStringLiteral("Date_Livraison"))->setAsDate(planned);
    h.post();
    return {};
}

Refusal DeliveryNoteEdit::chooseClient(const QString &client)
{
    // The code is stored as the Client table spells it, whatever case was typed.
    const QVariant code =
        dm_.mydb.scalar(QStringLiteral("SELECT Code_client FROM Client WHERE UPPER(Code_client) = UPPER(?)"),
                        {client.trimmed()});
    if (code.isNull())
        return refused("strmsgClientUnknown");
    postAll(header(), lines());
    tdv::db::Table &h = header();
    // A different client is refused only while an invoice is chosen and lines hold articles.
    if (fieldText(h, "Code_Client") != code.toString() &&
        h.fieldByName(QStringLiteral("Id_Facture"))->asInteger() > 0 && anyArticle(lines()))
        return refused("strmsgKindFixed");
    h.edit();
    h.fieldByName(QStringLiteral("Code_Client"))->setAsString(code.toString());
    // On an invoice note, any client choice clears the invoice, even when the same client is
    // chosen again.
    if (origin_ == DeliveryOrigin::Invoice)
        h.fieldByName(QStringLiteral("Id_Facture"))->setAsInteger(0);
    h.post();
    return {};
}

Refusal DeliveryNoteEdit::chooseInvoice(int invoiceId)
{
    // Only an invoice note takes an invoice.
    if (origin_ != DeliveryOrigin::Invoice)
        return refused("strmsgKindFixed");
    postAll(header(), lines());
    tdv::db::Table &h = header();
    const QString client = fieldText(h, "Code_Client").trimmed();
    if (client.isEmpty())
        return refused("strmsgSelectClient");
    // An unknown invoice id reads null and is refused as not the client's. Owners are compared
    // trimmed and ignoring case.
    const QVariant owner =
        dm_.mydb.scalar(QStringLiteral("SELECT Code_client FROM Facture WHERE Num_Ligne = ?"), {invoiceId});
    if (owner.isNull() || owner.toString().trimmed().compare(client, Qt::CaseInsensitive) != 0)
        return refused("strmsgInvoiceNotOfClient");
    // With articles entered, only the invoice already chosen is accepted again.
    if (anyArticle(lines()) && h.fieldByName(QStringLiteral("Id_Facture"))->asInteger() != invoiceId)
        return refused("strmsgKindFixed");
    h.edit();
    h.fieldByName(QStringLiteral("Id_Facture"))->setAsInteger(invoiceId);
    h.post();
    return {};
}

Refusal DeliveryNoteEdit::addOriginLine(int lineId)
{
    postAll(header(), lines());
    tdv::db::Table &h = header();
    tdv::db::Table &l = lines();
    // The header's order or invoice must be chosen before its lines can be added.
    if (origin_ == DeliveryOrigin::Order && fieldText(h, "Num_commande").trimmed().isEmpty())
        return refused("strmsgOrderRequired");
    if (origin_ == DeliveryOrigin::Invoice && h.fieldByName(QStringLiteral("Id_Facture"))->asInteger() <= 0)
        return refused("strmsgInvoiceRequired");
    const auto line = deliverableLine(dm_.mydb, origin_, lineId);
    // The source line must belong to the header's own order (compared trimmed) or invoice
    // (compared by id).
    const bool ours =
        line &&
        (origin_ == DeliveryOrigin::Order
             ? dm_.mydb.scalar(QStringLiteral("SELECT Num_commande FROM Detail_Commande WHERE num_ligne = ?"),
                               {lineId})
                       .toString()
                       .trimmed() == fieldText(h, "Num_commande").trimmed()
             : dm_.mydb.scalar(QStringLiteral("SELECT id_fact FROM facture_ligne WHERE num_ligne = ?"),
                               {lineId})
                       .toInt() == h.fieldByName(QStringLiteral("Id_Facture"))->asInteger());
    if (!ours)
        return refused("strmsgNotOfDocument");
    // The note's own stored quantity of that line counts as still to deliver.
    for (l.first(); !l.eof(); l.next())
        if (originOf(fieldText(l, "Type_Origine")) == origin_ &&
            l.fieldByName(QStringLiteral("Ligne_Origine"))->asInteger() == lineId)
            return refused("strmsgArticleDejaInserer", QStringLiteral("  ") + line->article);
    // Refused when nothing is left to deliver, within kEpsilon.
    if (line->left() <= kEpsilon)
        return refused("strmsgQtyTotalyDelivered");
    // A line appended still empty (the card's first line) takes it.
    l.last();
    if (l.isEmpty() || !fieldText(l, "Code_article").trimmed().isEmpty())
        l.append();
    else
        l.edit();
    l.fieldByName(QStringLiteral("Type_Origine"))->setAsString(QString::fromLatin1(originCode(origin_)));
    l.fieldByName(QStringLiteral("Ligne_Origine"))->setAsInteger(lineId);
    l.fieldByName(QStringLiteral("CODE_DEPOT"))->setAsString(line->depot);
    l.fieldByName(QStringLiteral("Code_article"))->setAsString(line->article);
    l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(line->ordered);
    l.fieldByName(QStringLiteral("Pu"))->setAsCurrency(line->pu);
    // The delivered quantity starts at what left() gives for the source line.
    l.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(line->left());
    l.post();
    return {};
}

Refusal DeliveryNoteEdit::addArticle(const QString &code, bool again)
{
    postAll(header(), lines());
    tdv::db::Table &l = lines();
    // Articles from the catalogue go only on direct notes.
    if (origin_ != DeliveryOrigin::Direct)
        return refused("strmsgKindFixed");
    const auto rows =
        dm_.mydb.rows(QStringLiteral("SELECT Code_article, Pu_Vente_HT, BLOQUE, Code_depot, Code_UM "
                                     "FROM Article WHERE UPPER(Code_article) = UPPER(?)"),
                      {code.trimmed()});
    if (rows.empty())
        return refused("strmsgArticleUnknown", code);
    const QVariantList &a = rows.front();
    const QString article = a.value(0).toString();
    // A blocked article is refused only when the ArticleBloque setting is on.
    if (a.value(2).toBool() && ArticleBloque)
        return refused("strmsgArticleBloque");
    // A price that is zero, negative or missing (read as zero by money) is refused.
    if (!(money(a.value(1)) > Currency()))
        return refused("strmsgPrixIndefini", article);
    // Without `again`, an article already on the note is refused with a question text; the caller
    // passes true to add it a second time.
    if (!again)
        for (l.first(); !l.eof(); l.next())
            if (fieldText(l, "Code_article") == article)
                return refused("strmsgArticleInserted");
    l.last();
    if (l.isEmpty() || !fieldText(l, "Code_article").trimmed().isEmpty())
        l.append();
    else
        l.edit();
    l.fieldByName(QStringLiteral("Type_Origine"))->setAsString(QString());
    l.fieldByName(QStringLiteral("Ligne_Origine"))->setAsInteger(0);
    l.fieldByName(QStringLiteral("CODE_DEPOT"))->setAsString(a.value(3).toString());
    l.fieldByName(QStringLiteral("Code_UM"))->setValue(a.value(4));
    l.fieldByName(QStringLiteral("Code_article"))->setAsString(article);
    l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(0);
    // A direct line starts at quantity 1, priced by GetArticlePuVente for that quantity.
    l.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(1);
    l.fieldByName(QStringLiteral("Pu"))->setAsCurrency(dm_.GetArticlePuVente(article, 1));
    l.post();
    return {};
}

// Works on the current row of the lines table.
Refusal DeliveryNoteEdit::checkQuantity(double quantity)
{
    tdv::db::Table &l = lines();
    // Zero, negative and NaN quantities all fail this test.
    if (!(quantity > 0))
        return refused("strmsgQtyInvalid");
    const DeliveryOrigin o = originOf(fieldText(l, "Type_Origine"));
    const int originLine = l.fieldByName(QStringLiteral("Ligne_Origine"))->asInteger();
    // A direct line has no ceiling beyond being positive.
    if (o == DeliveryOrigin::Direct)
        return {};
    const auto line = deliverableLine(dm_.mydb, o, originLine);
    if (!line)
        return refused("strmsgNotOfDocument");
    // This line's quantity as stored already counts among the delivered.
    double stored = 0;
    const int self = l.fieldByName(QStringLiteral("num_ligne"))->asInteger();
    const LineOrigin was = deliveryLineOrigin(dm_.mydb, self);
    // Only the stored quantity of this same line, still tied to the same source line, is added
    // back. For example, ordered 10 and delivered 6, 4 of them from this line: left 4, plus stored
    // 4, allows up to 8.
    if (was.origin == o && was.lineId == originLine)
        stored =
            dm_.mydb
                .scalar(QStringLiteral("SELECT Qte_livree FROM Detail_Livraison WHERE num_ligne = ?"), {self})
                .toDouble();
    if (quantity > line->left() + stored + kEpsilon)
        return refused("strmsgQtyExcedeLivrer");
    return {};
}

Refusal DeliveryNoteEdit::setQuantity(double quantity)
{
    tdv::db::Table &l = lines();
    if (l.isEmpty())
        return refused("strmsgMissingQtyOrId");
    // The same rule the field validator applies, checked before the value is written.
    if (const Refusal out = checkQuantity(quantity); !out.ok())
        return out;
    if (!l.isEditing())
        l.edit();
    l.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(quantity);
    // A direct line is re-priced at the new quantity, so quantity-dependent prices follow the
    // quantity.
    if (originOf(fieldText(l, "Type_Origine")) == DeliveryOrigin::Direct)
        l.fieldByName(QStringLiteral("Pu"))
            ->setAsCurrency(dm_.GetArticlePuVente(fieldText(l, "Code_article"), quantity));
    l.post();
    return {};
}

void DeliveryNoteEdit::removeLine()
{
    tdv::db::Table &l = lines();
    // A row still being inserted is cancelled instead of deleted.
    if (l.state() == tdv::db::DataSetState::Insert) {
        l.cancel();
        return;
    }
    // Only the in-memory table changes here; source quantities are settled when the note is saved.
    if (!l.isEmpty())
        l.deleteRecord();
}

bool DeliveryNoteEdit::incompleteLines()
{
    tdv::db::Table &l = lines();
    if (l.isEditing())
        l.post();
    bool incomplete = false;
    for (l.first(); !l.eof(); l.next()) {
        const bool article = !fieldText(l, "Code_article").trimmed().isEmpty();
        const bool quantity = l.fieldByName(QStringLiteral("Qte_livree"))->asFloat() > 0;
        // A line is incomplete when exactly one of article and quantity is given. The scan leaves
        // the cursor at the end.
        if (article != quantity)
            incomplete = true;
    }
    return incomplete;
}

DeliveryNoteSave DeliveryNoteEdit::save()
{
    return save(SaveInput());
}

DeliveryNoteSave DeliveryNoteEdit::save(const SaveInput &in)
{
    // Calling save on an edit that is not open is a programming error, not a refusal.
    if (!edit_->isOpen())
        throw EngineError(ErrorCode::InvalidState, QStringLiteral("No delivery note is open"));
    // Wraps a Refusal into the save result, leaving the number and id empty.
    const auto refuse = [](const Refusal &r) {
        DeliveryNoteSave s;
        static_cast<Refusal &>(s) = r;
        return s;
    };
    tdv::db::Table &h = header();
    tdv::db::Table &l = lines();
    postAll(h, l);
    const bool creating = edit_->isNew();

    // The prefix must be letters and the number digits; both may be empty. For example, prefix "
    // bl " and number "0042" give "BL0042".
    const QString prefix = in.prefix.trimmed().toUpper();
    const QString typed = in.number.trimmed();
    if (!onlyLetters(prefix) || !onlyDigits(typed))
        return refuse(refused("strmsgNumberInvalid", prefix + typed));
    // An existing note must keep a number; a new one may leave numbering to the edit.
    if (!creating && typed.isEmpty())
        return refuse(refused("strmsgNumLivraisonObligatoire"));
    const QDate date = h.fieldByName(QStringLiteral("Date_Livraison"))->asDate();
    if (!date.isValid())
        return refuse(refused("strmsgDateObligatoire"));
    const QString order = fieldText(h, "Num_commande").trimmed();
    const int invoiceId = h.fieldByName(QStringLiteral("Id_Facture"))->asInteger();
    if (origin_ == DeliveryOrigin::Order && order.isEmpty())
        return refuse(refused("strmsgOrderRequired"));
    if (origin_ == DeliveryOrigin::Invoice && invoiceId <= 0)
        return refuse(refused("strmsgInvoiceRequired"));
    const QString client = fieldText(h, "Code_Client").trimmed();
    if (client.isEmpty())
        return refuse(refused("strmsgSelectClient"));

    // A line neither chosen nor typed is dropped; one half filled is for the
    // user to correct.
    for (l.first(); !l.eof();) {
        if (fieldText(l, "Code_article").trimmed().isEmpty() &&
            !(l.fieldByName(QStringLiteral("Qte_livree"))->asFloat() > 0)) {
            l.deleteRecord();
            continue;
        }
        l.next();
    }
    // Refused when no line is left after dropping blanks, or when one is half filled.
    if (l.isEmpty() || incompleteLines())
        return refuse(refused("strmsgMissingQtyOrId"));

    QString typedNumber;
    // On creation, a typed number is used only when AllowInputCode is on. Otherwise the edit
    // receives an empty number.
    if (!typed.isEmpty() && (!creating || AllowInputCode))
        typedNumber = prefix + typed;
    if (typedNumber.size() > kNumberSize)
        return refuse(refused("strmsgNumberTooLong", typedNumber));
    // Only an existing note can be renumbered. The new number must be unused among notes of its
    // date's year.
    const bool renumbered = !creating && typedNumber != keptNumber_;
    if (renumbered && dm_.NumPieceExistsInYear(QStringLiteral("livraison"), QStringLiteral("num_livraison"),
                                               QStringLiteral("date_livraison"), typedNumber, date))
        return refuse(refused("strmsgNumberUsed"));

    // What changes on each origin line: the lines as stored (the lines
    // table is ours while the note is edited) against the lines as saved.
    struct Change {
        DeliveryOrigin origin;
        int lineId;
        double delta;
        QString article;
    };
    std::vector<Change> changes;
    const auto change = [&changes](DeliveryOrigin o, int lineId, double delta, const QString &article) {
        if (o == DeliveryOrigin::Direct || lineId <= 0)
            return;
        for (Change &c : changes)
            if (c.origin == o && c.lineId == lineId) {
                c.delta += delta;
                return;
            }
        changes.push_back({o, lineId, delta, article});
    };
    if (!creating)
        for (const StoredLine &s : readLines(dm_.mydb, id())) {
            const LineOrigin o = deliveryLineOrigin(dm_.mydb, s.id);
            change(o.origin, o.lineId, -s.quantity, s.article);
        }
    for (l.first(); !l.eof(); l.next()) {
        change(originOf(fieldText(l, "Type_Origine")),
               l.fieldByName(QStringLiteral("Ligne_Origine"))->asInteger(),
               l.fieldByName(QStringLiteral("Qte_livree"))->asFloat(), fieldText(l, "Code_article"));
        // Every line repeats the note's date and client.
        l.edit();
        l.fieldByName(QStringLiteral("Date_Livraison"))->setAsDate(date);
        l.fieldByName(QStringLiteral("Code_client"))->setAsString(client);
        l.post();
    }
    // The header takes the new number before the commit and gets the old one back if saving fails.
    if (renumbered) {
        h.edit();
        h.fieldByName(QStringLiteral("Num_Livraison"))->setAsString(typedNumber);
        h.post();
    }

    // Set by the commit hook when it refuses, so the catch below answers that refusal instead of
    // the generic one.
    std::optional<Refusal> inside;
    // Runs on the edit's database just before commit, so quantity checks and writes see the state
    // under the locks taken below.
    edit_->beforeCommit = [&](DocumentEdit &e) {
        Database &db = e.database();
        QSet<QString> orders;
        if (!order.isEmpty())
            orders.insert(order);
        for (const Change &c : changes) {
            // A line whose net change is zero touches nothing.
            if (std::abs(c.delta) <= kEpsilon)
                continue;
            // Under the origin tables' locks: never more than ordered.
            const auto line = deliverableLine(db, c.origin, c.lineId);
            // Rechecked against the current delivered quantity: a source line that has gone, or
            // one that would exceed what was ordered, refuses. SilentAbort then stops the save.
            if (!line || line->delivered + c.delta > line->ordered + kEpsilon) {
                inside = refused("strmsgQtyExcedeLivrer", QStringLiteral("  ") + c.article);
                throw tdv::SilentAbort();
            }
            addDeliveredQuantity(db, c.origin, c.lineId, c.delta);
            step("DeliveryNoteEdit.save");
            // Each order touched through its lines is refreshed, along with the header's own
            // order.
            if (c.origin == DeliveryOrigin::Order)
                orders.insert(
                    db.scalar(QStringLiteral("SELECT Num_commande FROM Detail_Commande WHERE num_ligne = ?"),
                              {c.lineId})
                        .toString()
                        .trimmed());
        }
        for (const QString &o : orders) {
            refreshOrderDelivered(db, o);
            step("DeliveryNoteEdit.save");
        }
        // The pending stock rows follow the note from its old number to its new one.
        if (renumbered && !keptNumber_.isEmpty()) {
            dm_.UpdateNumPieceEncoursStock(keptNumber_, typedNumber, client, date, QStringLiteral("BL"));
            step("DeliveryNoteEdit.save");
        }
    };

    DeliveryNoteSave out;
    try {
        // The four source tables stay locked for the lifetime of `locks`, which covers the whole
        // save. The prefix comes from the "Code_bl" codification.
        tdv::db::TableLocks locks(dm_.mydb,
                                  {QStringLiteral("Commande_Client"), QStringLiteral("Detail_Commande"),
                                   QStringLiteral("Facture"), QStringLiteral("facture_ligne")});
        out.number =
            edit_->save({dm_.codificationPrefix("Code_bl").trimmed(), creating ? typedNumber : QString()});
    } catch (const EngineError &e) {
        // The hook is dropped and the old number restored so the still-open edit can be saved
        // again. A busy table is rethrown to the caller.
        edit_->beforeCommit = nullptr;
        if (renumbered) {
            h.edit();
            h.fieldByName(QStringLiteral("Num_Livraison"))->setAsString(keptNumber_);
            h.post();
        }
        if (e.code() == ErrorCode::TableBusy)
            throw;
        // An engine rejection of Num_Livraison is answered as a number too long. Any other engine
        // error is logged and answered with its message.
        if (e.code() == ErrorCode::InvalidValue &&
            e.context().compare(QLatin1String("Num_Livraison"), Qt::CaseInsensitive) == 0)
            return refuse(refused("strmsgNumberTooLong", e.message()));
        WriteErrorLog(e.message(), QStringLiteral("DeliveryNoteEdit.save"));
        return refuse(refused("strmsgEngineError", e.message()));
    } catch (const tdv::SilentAbort &) {
        edit_->beforeCommit = nullptr;
        if (renumbered) {
            h.edit();
            h.fieldByName(QStringLiteral("Num_Livraison"))->setAsString(keptNumber_);
            h.post();
        }
        // A refusal from the hook is answered as is; any other silent abort gets the generic text.
        return refuse(inside ? *inside : refused("strmsgOperationRefused"));
    }
    edit_->beforeCommit = nullptr;
    // The identifier is read before close, while the edit still holds the key.
    out.id = id();
    edit_->close();
    dm_.LogTransaction(QStringLiteral("Livraison client ") + out.number);
    return out;
}

// ---- commands on stored notes ---------------------------------------------------------------------

Refusal validateDeliveryNote(TDataModule1 &dm, const QString &id)
{
    // Validation requires user level 3 and runs under the Livraison lock only.
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    const Refusal out = command(
        dm, {QStringLiteral("Livraison")}, "TfmListeLivraison.mnValiderClick", [&](Database &db) -> Refusal {
            const auto n = readNote(db, id);
            if (!n)
                return refused("strmsgNotFound");
            if (n->validated)
                return refused("strmsgDejaValider", n->number);
            // A note without its own invoice can be validated only through its order, once some
            // invoice of that order is validated. A note with an invoice is validated whatever
            // that invoice's state.
            if (n->invoiceId <= 0) {
                if (n->order.isEmpty())
                    return refused("strmsgMustInvoiceFirst");
                const bool invoiceValidated = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Facture WHERE "
                                                                       "Num_commande = ? AND Valider = ?"),
                                                        {n->order, true})
                                                  .toInt() > 0;
                if (!invoiceValidated)
                    return refused("strmsgMustInvoiceFirst");
            }
            db.exec(QStringLiteral("UPDATE Livraison SET Valider = ? WHERE Id_Livraison = ?"), {true, id});
            step("validateDeliveryNote");
            return {};
        });
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Validation livraison ") + id);
    return out;
}

namespace {
// Every table that giving back quantities and deleting lines can write to.
const QStringList kCancelTables{QStringLiteral("encours_stock"),    QStringLiteral("Commande_Client"),
                                QStringLiteral("Detail_Commande"),  QStringLiteral("Livraison"),
                                QStringLiteral("Detail_Livraison"), QStringLiteral("Facture"),
                                QStringLiteral("facture_ligne")};
} // namespace

Refusal cancelDeliveryNote(TDataModule1 &dm, const QString &id)
{
    // Cancelling requires user level 3.
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    QString number;
    const Refusal out =
        command(dm, kCancelTables, "TfmListeLivraison.mnAnnulerClick", [&](Database &db) -> Refusal {
            const auto n = readNote(db, id);
            if (!n)
                return refused("strmsgNotFound");
            if (n->validated)
                return refused("strmsgDejaValider", QStringLiteral("\r") + n->number);
            // An invoiced note can be cancelled only when it was made from its invoice; its
            // quantities then return to the invoice lines.
            if (n->invoiced && !madeFromInvoice(db, *n))
                return refused("strmsgAlreadyInvoiced");
            const std::vector<StoredLine> lines = readLines(db, id);
            // One posted line blocks the whole cancellation before anything is written.
            for (const StoredLine &l : lines)
                if (linePosted(dm, *n, l))
                    return refused("strmsgCannotDeletePosted");
            // The number is captured for the log line, since the note is deleted below.
            number = n->number;
            removeLines(db, *n, lines, "cancelDeliveryNote");
            // A note without lines left behind by an earlier failure goes too.
            db.exec(QStringLiteral("DELETE FROM Livraison WHERE Id_Livraison = ?"), {id});
            step("cancelDeliveryNote");
            return {};
        });
    if (out.ok())
        dm.LogTransaction(QStringLiteral("Annulation livraison ") + number);
    return out;
}

Refusal cancelDeliveryLine(TDataModule1 &dm, const QString &id, int lineId)
{
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    // The same rules as a whole cancellation, applied to one line. If it was the last line,
    // removeLines deletes the note. Nothing is logged.
    return command(dm, kCancelTables, "TfmLivraison.cmdDeleteClick", [&](Database &db) -> Refusal {
        const auto n = readNote(db, id);
        if (!n)
            return refused("strmsgNotFound");
        if (n->validated)
            return refused("strmsgPieceValider");
        if (n->invoiced && !madeFromInvoice(db, *n))
            return refused("strmsgAlreadyInvoiced");
        std::vector<StoredLine> lines = readLines(db, id);
        // Keeps only the requested line; an unknown id, or one from another note, is refused as
        // not found.
        std::erase_if(lines, [lineId](const StoredLine &l) { return l.id != lineId; });
        if (lines.empty())
            return refused("strmsgNotFound");
        if (linePosted(dm, *n, lines.front()))
            return refused("strmsgCannotDeleteLine", QStringLiteral("  ") + lines.front().article);
        removeLines(db, *n, lines, "cancelDeliveryLine");
        return {};
    });
}

Refusal checkDeliveryLineWarehouse(TDataModule1 &dm, const QString &id, int lineId)
{
    // Requires level 4 and reads outside any transaction. It passes when the line's stock has not
    // moved.
    if (UserLevel < 4)
        return refused("strmsgAccessLevel", QStringLiteral("4"));
    Database &db = dm.mydb;
    const auto n = readNote(db, id);
    if (!n)
        return refused("strmsgNotFound");
    for (const StoredLine &l : readLines(db, id))
        if (l.id == lineId)
            return linePosted(dm, *n, l) ? refused("strmsgLineMoved") : Refusal{};
    return refused("strmsgNotFound");
}

// ---- grouping into an invoice ---------------------------------------------------------------------

Refusal groupDeliveryNotes(TDataModule1 &dm, const QStringList &ids, bool cumulate, int *invoiceId,
                           QString *invoiceNumber)
{
    if (UserLevel < 3)
        return refused("strmsgAccessLevel", QStringLiteral("3"));
    if (ids.isEmpty())
        return refused("strmsgNoNote");
    // A single note is always cumulated, so its lines with the same article merge.
    if (ids.size() == 1)
        cumulate = true;
    int madeId = 0;
    QString madeNumber;
    // Declared outside the work so the invoice edit lives until command() has returned.
    std::unique_ptr<InvoiceEdit> edit;
    const Refusal out = command(
        dm,
        {QStringLiteral("compteur"), QStringLiteral("Facture"), QStringLiteral("facture_ligne"),
         QStringLiteral("facturecli_taxe"), QStringLiteral("Reglement_Client"), QStringLiteral("Livraison"),
         QStringLiteral("Detail_Livraison"), QStringLiteral("encours_stock")},
        "TfmListeLivraison.mnFactureClick", [&](Database &db) -> Refusal {
            std::vector<StoredNote> notes;
            for (const QString &id : ids) {
                const auto n = readNote(db, id);
                if (!n)
                    return refused("strmsgNotFound");
                notes.push_back(*n);
            }
            // All notes must share the first note's client (compared trimmed), none may be
            // validated or already invoiced, and none may have lines pending in encours_stock.
            for (const StoredNote &n : notes)
                if (n.client.trimmed() != notes.front().client.trimmed())
                    return refused("strmsgClientsDifferents");
            for (const StoredNote &n : notes)
                if (n.validated)
                    return refused("strmsgPiecesValidees");
            for (const StoredNote &n : notes)
                if (n.invoiced)
                    return refused("strmsgAlreadyInvoiced");
            for (const StoredNote &n : notes)
                if (db.scalar(QStringLiteral(
                                  "SELECT COUNT(*) FROM encours_stock WHERE type_piece = ? AND ligne_id "
                                  "IN (SELECT num_ligne FROM Detail_Livraison WHERE Id_Livraison = ?)"),
                              {QStringLiteral("BL"), n.id})
                        .toInt() > 0)
                    return refused("strmsgPendingStock", QStringLiteral("  ") + n.number);

            // The lines of the notes, gathered by note identifier.
            struct Work {
                QString article, mvt;
                double quantity = 0;
                Currency pu;
                double costValue = 0; // quantity x cost, for the weighted cost
            };
            std::vector<Work> work;
            for (const StoredNote &n : notes)
                for (const StoredLine &l : readLines(db, n.id)) {
                    // When cumulating, lines with the same article from every note merge into one;
                    // otherwise each note line gives its own invoice line, in note order.
                    auto it = cumulate ? std::find_if(work.begin(), work.end(),
                                                      [&](const Work &w) { return w.article == l.article; })
                                       : work.end();
                    if (it == work.end()) {
                        work.push_back({l.article, l.mvt, 0, l.pu, 0});
                        it = work.end() - 1;
                    }
                    it->quantity += l.quantity;
                    // The accumulated quantity times cost gives a weighted cost. For example, 2 at
                    // 10 and 3 at 15 give 65 / 5 = 13.
                    it->costValue += l.quantity * l.pamp.toDouble();
                    // The last non-empty num_mvt among merged lines is kept.
                    if (!l.mvt.isEmpty())
                        it->mvt = l.mvt;
                }

            edit = std::make_unique<InvoiceEdit>(dm);
            InvoiceEdit &inv = *edit;
            if (Refusal opened = inv.openNew(); !opened.ok())
                return opened;
            tdv::db::Table &h = inv.header();
            h.edit();
            // The invoice takes the last note's client, today's date and a note naming the last
            // note's number.
            h.fieldByName(QStringLiteral("Code_client"))->setAsString(notes.back().client);
            h.fieldByName(QStringLiteral("Date_fact"))->setAsDate(QDate::currentDate());
            h.fieldByName(QStringLiteral("Note"))
                ->setAsString(QStringLiteral("Facture issue de la livraison : ") + notes.back().number);
            h.post();
            tdv::db::Table &lines = inv.lines();
            // BulkLineCopy stays set while lines are copied and is reset on any exit, early
            // returns included.
            struct CopyGuard {
                CopyGuard() { BulkLineCopy = true; }
                ~CopyGuard() { BulkLineCopy = false; }
            } copying;
            for (const Work &w : work) {
                // A cumulated line is re-priced at its total quantity; otherwise the note line's
                // own price is kept.
                const Currency pu = cumulate ? dm.GetArticlePuVente(w.article, w.quantity) : w.pu;
                const double cost = w.quantity > 0 ? w.costValue / w.quantity : 0.0;
                lines.append();
                lines.fieldByName(QStringLiteral("Code_article"))->setAsString(w.article);
                lines.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(w.quantity);
                lines.fieldByName(QStringLiteral("Qte_livre"))->setAsFloat(w.quantity);
                lines.fieldByName(QStringLiteral("Pu"))->setAsCurrency(pu);
                lines.fieldByName(QStringLiteral("taux_tva"))->setAsFloat(dm.GetArticleTaxRate(w.article));
                lines.fieldByName(QStringLiteral("Pamp"))
                    ->setAsCurrency(Currency::fromDouble(RoundCurrency(cost)));
                lines.fieldByName(QStringLiteral("num_mvt"))->setAsString(w.mvt);
                lines.fieldByName(QStringLiteral("valider"))->setAsBoolean(false);
                lines.fieldByName(QStringLiteral("code_depot"))->setAsString(QString());
                lines.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(0);
                lines.fieldByName(QStringLiteral("code_um"))->setAsInteger(0);
                lines.post();
            }
            const InvoiceSave saved = inv.save();
            // A refused invoice save is answered as is, and the notes are left unmarked.
            if (!saved.ok())
                return saved;
            madeId = saved.id;
            madeNumber = saved.number;
            step("groupDeliveryNotes");
            // Every grouped note is tied to the new invoice and marked as invoiced.
            for (const StoredNote &n : notes) {
                db.exec(QStringLiteral(
                            "UPDATE Livraison SET Id_Facture = ?, transf_fact = ? WHERE Id_Livraison = ?"),
                        {madeId, true, n.id});
                step("groupDeliveryNotes");
            }
            return {};
        });
    // The out-parameters are written only on success, and either may be null.
    if (out.ok()) {
        if (invoiceId)
            *invoiceId = madeId;
        if (invoiceNumber)
            *invoiceNumber = madeNumber;
        dm.LogTransaction(QStringLiteral("Transformation BL en facture N° ") + madeNumber);
    }
    return out;
}

} // namespace tdv::data
