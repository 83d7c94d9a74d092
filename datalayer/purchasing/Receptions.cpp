/*
 * Handles goods receptions: an edit that fills a reception from an order's remaining lines or from
 * direct articles, and its numbered save. The file also cancels a whole reception or one of its
 * lines, validates a reception once its invoice is validated, groups receptions into a new
 * supplier order and lists them. A reception line points through ligne_cde at the order line it
 * receives. After any change that adds, moves or removes such a link, restoreReceived recomputes
 * each affected order line's received quantity and the order's delivered flag. Writes run through
 * unitOfWork or numberedSave, so a refusal or an engine error rolls the unit back.
 */
#include "datalayer/purchasing/Receptions.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/purchasing/PurchaseNumbering.h"
#include "datalayer/purchasing/PurchaseWork_p.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"

#include <QMap>
#include <QSet>

namespace tdv::data {

using db::Currency;
using db::Database;
using db::EngineError;
using db::ErrorCode;
using db::Table;
using namespace purchase;

namespace {

// The order tables passed to PurchaseEdit along with the kind "BR".
const QStringList kOrderTables{QStringLiteral("Commande_Four"), QStringLiteral("Detail_Cde_Four")};

// Fills only the refusal fields of a ReceptionSave; number and id stay empty.
ReceptionSave saveRefusal(const char *key, const QString &detail = {})
{
    ReceptionSave out;
    out.refusal = QString::fromLatin1(key);
    out.detail = detail;
    return out;
}

// Zero-padded to at least eight digits: 41 gives "00000041", and a longer value keeps all its
// digits.
QString eightDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
}

// Every order line named: its received quantity becomes the sum of the
// reception lines that name it; each order it belongs to is received in full
// or not.
void restoreReceived(Database &db, const QSet<int> &keys)
{
    // Collects the ids of the affected orders, so each order's delivered flag is worked out once
    // even when several of its lines are named.
    QSet<QString> orders;
    for (int key : keys) {
        // The value is recomputed from scratch rather than adjusted, so it is right after any mix
        // of added, deleted or renumbered lines. An order line named by reception lines of 4 and 3
        // gets 7 however many times this runs.
        db.exec(
            QStringLiteral("UPDATE Detail_Cde_Four SET Qte_recu = (SELECT COALESCE(SUM(Qte_recu), 0) FROM "
                           "Detail_Reception WHERE ligne_cde = ?) WHERE num_ligne = ?"),
            {key, key});
        // The order is read after the update. A key whose order line no longer exists gives an
        // invalid value and is skipped.
        const QVariant order =
            db.scalar(QStringLiteral("SELECT Id_Commande FROM Detail_Cde_Four WHERE num_ligne = ?"), {key});
        if (order.isValid())
            orders.insert(order.toString());
    }
    for (const QString &id : orders) {
        // An order is delivered in full when none of its lines has received less than it ordered,
        // with nulls read as 0. Lines at 10 of 10 and 5 of 5 give true; a line at 4 of 5 gives
        // false.
        const bool all =
            !db.scalar(QStringLiteral("SELECT num_ligne FROM Detail_Cde_Four WHERE Id_Commande = ? AND "
                                      "COALESCE(Qte_recu, 0) < COALESCE(Qte_commande, 0)"),
                       {id})
                 .isValid();
        db.exec(QStringLiteral("UPDATE Commande_Four SET Livrer = ? WHERE Id_Commande = ?"), {all, id});
    }
}

// The order lines this reception's stored lines name, without duplicates. A later save or cancel
// uses them to restore lines that are no longer named.
QList<int> namedOrderLines(Database &db, const QString &receptionId)
{
    QList<int> keys;
    for (const QVariantList &r :
         db.rows(QStringLiteral("SELECT DISTINCT ligne_cde FROM Detail_Reception WHERE Id_Reception = ? AND "
                                "ligne_cde IS NOT NULL"),
                 {receptionId}))
        keys << r.value(0).toInt();
    return keys;
}

// The stored header values that the checks and writes here need.
struct StoredReception {
    QString number, supplier, order, idFacture;
    QDate date;
    bool validated = false;
};

// Null when no reception has this id; callers test it or rely on an earlier check that proved the
// reception exists.
std::optional<StoredReception> readReception(Database &db, const QString &id)
{
    const auto r = db.rows(QStringLiteral("SELECT Code_Reception, Code_Four, Num_commande, Id_Facture, "
                                          "Date_Reception, Valider FROM Reception WHERE Id_Reception = ?"),
                           {id});
    if (r.empty())
        return std::nullopt;
    StoredReception s;
    s.number = r.front().value(0).toString();
    s.supplier = r.front().value(1).toString();
    s.order = r.front().value(2).toString();
    s.idFacture = r.front().value(3).toString();
    s.date = r.front().value(4).toDate();
    s.validated = r.front().value(5).toBool();
    return s;
}

// True as soon as one line has moved stock; each line is checked with the header's number and
// date.
bool anyLinePosted(TDataModule1 &dm, const QString &id, const StoredReception &s)
{
    for (const QVariantList &r : dm.mydb.rows(
             QStringLiteral("SELECT num_ligne, Code_article FROM Detail_Reception WHERE Id_Reception = ?"),
             {id}))
        if (dm.IsLinePostedToStock(nullptr, r.value(0).toInt(), s.number, r.value(1).toString(), s.date,
                                   true))
            return true;
    return false;
}

// Whether stock has moved for reception line `key`.
bool linePosted(TDataModule1 &dm, int key, const StoredReception &s)
{
    // A line key that is no longer stored counts as not posted.
    const auto r =
        dm.mydb.rows(QStringLiteral("SELECT Code_article FROM Detail_Reception WHERE num_ligne = ?"), {key});
    return !r.empty() &&
           dm.IsLinePostedToStock(nullptr, key, s.number, r.front().value(0).toString(), s.date, true);
}

// The reception's line `key` leaves it: the invoice the reception came from
// gets its delivered quantity back, its pending rows go, and the order line
// it named gets back the sum of the reception lines still naming it.
void removeReceptionLine(TDataModule1 &dm, Database &db, const StoredReception &s, int key)
{
    // The line is read before it is deleted: its article and quantity feed the invoice give-back,
    // and its ligne_cde feeds the restore.
    const auto r = db.rows(
        QStringLiteral("SELECT Code_article, Qte_recu, ligne_cde, Id_Reception FROM Detail_Reception WHERE "
                       "num_ligne = ?"),
        {key});
    if (r.empty())
        return;
    const QVariantList &line = r.front();
    // Only for a reception that came from an invoice. The received quantity is taken off the
    // lowest-numbered invoice line with the same article.
    if (!s.idFacture.isEmpty())
        db.exec(
            QStringLiteral("UPDATE facture_ligne_achat SET Qte_livre = COALESCE(Qte_livre, 0) - ? WHERE "
                           "num_ligne = (SELECT MIN(num_ligne) FROM facture_ligne_achat WHERE Id_Facture = "
                           "? AND Code_article = ?)"),
            {line.value(1).toDouble(), s.idFacture, line.value(0)});
    // The line's pending stock rows are removed before the line itself.
    dm.DeleteEncoursStockLigne(key, QStringLiteral("BR"), s.number, line.value(0).toString(), s.date);
    db.exec(QStringLiteral("DELETE FROM Detail_Reception WHERE num_ligne = ?"), {key});
    // The restore runs after the delete, so the sum no longer counts this line; a direct line with
    // a null ligne_cde needs no restore.
    if (!line.value(2).isNull())
        restoreReceived(db, {line.value(2).toInt()});
}

} // namespace

// Every line of the order, whether received in full or not, with the article name where the
// article still exists. The caller decides which lines remain to receive.
QList<OrderLineToReceive> orderLinesToReceive(Database &db, const QString &orderId)
{
    QList<OrderLineToReceive> out;
    for (const QVariantList &r : db.rows(
             QStringLiteral("SELECT L.num_ligne, L.Code_article, A.Nom_Article, L.Qte_commande, L.Qte_recu, "
                            "L.Pu FROM Detail_Cde_Four L LEFT JOIN Article A ON A.Code_article = "
                            "L.Code_article WHERE L.Id_Commande = ? ORDER BY L.num_ligne"),
             {orderId})) {
        OrderLineToReceive l;
        l.key = r.value(0).toInt();
        l.article = r.value(1).toString();
        l.name = r.value(2).toString();
        l.ordered = r.value(3).toDouble();
        l.received = r.value(4).toDouble();
        l.pu = r.value(5).toDouble();
        out << l;
    }
    return out;
}

// ---- the reception's edit -------------------------------------------------------------------

void addReceptionLineFields(tdv::db::Table &lines)
{
    // A calculated field, not a stored one, that holds the place's label for display.
    lines.addCalculatedField(QStringLiteral("VnomEmplacement"), tdv::db::FieldType::Alpha, 50);
    TDataModule1::chainEvent(lines.onCalcFields, [](tdv::db::DataSet &ds) {
        // Runs for each record: an EMPL_ID of 0 or less, or no DataModule1, gives an empty label;
        // otherwise the label is fetched by one query per record.
        const int place = ds.fieldByName(QStringLiteral("EMPL_ID"))->asInteger();
        ds.fieldByName(QStringLiteral("VnomEmplacement"))
            ->setAsString(
                place <= 0 || !DataModule1
                    ? QString()
                    : DataModule1->mydb
                          .scalar(QStringLiteral("SELECT EMPL_LIBELLE FROM emplacement WHERE EMPL_ID = ?"),
                                  {place})
                          .toString());
    });
}

// The kind is "BR", and every lines table the edit prepares gets the place label field.
ReceptionEdit::ReceptionEdit(TDataModule1 &dm) : PurchaseEdit(dm, u"BR", kOrderTables)
{
    edit_->prepareLines = [](tdv::db::Table &lines) { addReceptionLineFields(lines); };
}

// Creating needs level 3. A new reception starts not validated, with expedition_id 0, and drops
// the number and order lines kept from any earlier open.
PurchaseOutcome ReceptionEdit::openNew()
{
    if (UserLevel < 3)
        return levelRefusal(3);
    openEdit({});
    edit_->header().fieldByName(QStringLiteral("Valider"))->setAsBoolean(false);
    edit_->header().fieldByName(QStringLiteral("expedition_id"))->setAsInteger(0);
    keptNumber_.clear();
    keptOrderLines_.clear();
    return {};
}

// cancel() first drops any edit in progress, and a validated reception can't be opened. The stored
// number and the order lines named now are kept, so save can tell a renumbering and restore the
// lines that are no longer named.
PurchaseOutcome ReceptionEdit::open(const QString &receptionId)
{
    if (UserLevel < 3)
        return levelRefusal(3);
    cancel();
    const auto s = readReception(dm_.mydb, receptionId);
    if (!s)
        return PurchaseOutcome::refused("strmsgReceptionGone");
    if (s->validated)
        return PurchaseOutcome::refused("strmsgReceptionValidated");
    openEdit(receptionId);
    keptNumber_ = s->number;
    keptOrderLines_ = namedOrderLines(dm_.mydb, receptionId);
    return {};
}

// Copies the order's number, supplier, invoice number and expected date into the header. A missing
// expected date, or one in 1900 or earlier, gives today.
PurchaseOutcome ReceptionEdit::chooseOrder(const QString &orderId)
{
    if (!isOpen())
        return PurchaseOutcome::refused("strmsgReceptionGone");
    const auto r = dm_.mydb.rows(
        QStringLiteral("SELECT Num_Commande, Code_Four, Num_Fact, Date_Reception FROM Commande_Four WHERE "
                       "Id_Commande = ?"),
        {orderId});
    if (r.empty())
        return PurchaseOutcome::refused("strmsgOrderGone");
    Table &h = header();
    h.edit();
    h.fieldByName(QStringLiteral("Num_commande"))->setAsString(r.front().value(0).toString());
    h.fieldByName(QStringLiteral("Code_Four"))->setAsString(r.front().value(1).toString());
    h.fieldByName(QStringLiteral("Num_Fact"))->setAsString(r.front().value(2).toString());
    const QDate expected = r.front().value(3).toDate();
    h.fieldByName(QStringLiteral("Date_Reception"))
        ->setAsDate(expected.isValid() && expected.year() > 1900 ? expected : QDate::currentDate());
    h.post();
    return {};
}

// Appends a reception line for order line `key` of the order named in the header, proposing the
// remainder: 10 ordered and 6 received give Qte_recu 4. Because of the join on Num_Commande, a key
// from another order is refused as if it were gone.
PurchaseOutcome ReceptionEdit::takeOrderLine(int key)
{
    if (!isOpen())
        return PurchaseOutcome::refused("strmsgReceptionGone");
    Table &h = header();
    const QString order = h.fieldByName(QStringLiteral("Num_commande"))->asString();
    if (order.isEmpty())
        return PurchaseOutcome::refused("strmsgOrderToReceive");
    const auto r = dm_.mydb.rows(QStringLiteral("SELECT L.Code_article, L.Qte_commande, L.Qte_recu, L.Pu, "
                                                "L.CODE_DEPOT, C.Code_Four FROM Detail_Cde_Four L JOIN "
                                                "Commande_Four C ON C.Id_Commande = L.Id_Commande WHERE "
                                                "L.num_ligne = ? AND C.Num_Commande = ?"),
                                 {key, order});
    if (r.empty())
        return PurchaseOutcome::refused("strmsgOrderGone");
    const double ordered = r.front().value(1).toDouble();
    const double received = r.front().value(2).toDouble();
    if (received >= ordered)
        return PurchaseOutcome::refused("strmsgFullyReceived");
    Table &l = lines();
    // A pending line edit is posted before a new line is appended.
    if (l.isEditing())
        l.post();
    l.append();
    l.fieldByName(QStringLiteral("Code_article"))->setAsString(r.front().value(0).toString());
    l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(ordered);
    l.fieldByName(QStringLiteral("Pu"))->setValue(r.front().value(3));
    l.fieldByName(QStringLiteral("Num_commande"))->setAsString(order);
    l.fieldByName(QStringLiteral("Code_four"))->setAsString(r.front().value(5).toString());
    l.fieldByName(QStringLiteral("CODE_DEPOT"))->setAsString(r.front().value(4).toString());
    l.fieldByName(QStringLiteral("ligne_cde"))->setAsInteger(key);
    l.fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(ordered - received);
    l.post();
    return {};
}

// A line with no order behind it: ligne_cde stays unset, 0 ordered, one unit received, at the
// article's purchase price and depot. Blocked articles are refused only when ArticleBloque is set.
PurchaseOutcome ReceptionEdit::addDirectLine(const QString &article)
{
    if (!isOpen())
        return PurchaseOutcome::refused("strmsgReceptionGone");
    const auto r = dm_.mydb.rows(
        QStringLiteral("SELECT Pu_achat_HT, Code_depot, BLOQUE FROM Article WHERE Code_article = ?"),
        {article});
    // An unknown article code gets the generic refusal.
    if (r.empty())
        return PurchaseOutcome::refused("strmsgOperationRefused");
    if (ArticleBloque && r.front().value(2).toBool())
        return PurchaseOutcome::refused("strmsgArticleBlocked");
    Table &l = lines();
    if (l.isEditing())
        l.post();
    l.append();
    l.fieldByName(QStringLiteral("Code_article"))->setAsString(article);
    l.fieldByName(QStringLiteral("Pu"))->setValue(r.front().value(0));
    l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(0);
    l.fieldByName(QStringLiteral("CODE_DEPOT"))->setAsString(r.front().value(1).toString());
    l.fieldByName(QStringLiteral("Code_four"))
        ->setAsString(header().fieldByName(QStringLiteral("Code_Four"))->asString());
    l.fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(1);
    l.post();
    return {};
}

// Sets the current line's place and replaces its depot with the place's depot, so the two agree.
PurchaseOutcome ReceptionEdit::placeLine(int placeId)
{
    if (!isOpen())
        return PurchaseOutcome::refused("strmsgReceptionGone");
    Table &l = lines();
    if (l.isEmpty() || l.fieldByName(QStringLiteral("Code_article"))->asString().trimmed().isEmpty())
        return PurchaseOutcome::refused("strmsgArticleRequired");
    const auto place =
        dm_.mydb.rows(QStringLiteral("SELECT CODE_DEPOT FROM emplacement WHERE EMPL_ID = ?"), {placeId});
    if (place.empty())
        return PurchaseOutcome::refused("strmsgPlaceGone");
    l.edit();
    l.fieldByName(QStringLiteral("EMPL_ID"))->setAsInteger(placeId);
    l.fieldByName(QStringLiteral("CODE_DEPOT"))->setAsString(place.front().value(0).toString());
    l.post();
    return {};
}

// Posts any pending edits and checks the number, the date and the lines. It then checks that no
// order line would be over-received across all receptions. Only then does it take or draw the
// number and write everything inside numberedSave. On success the edit closes; on a refusal it
// stays open with its changes pending.
ReceptionSave ReceptionEdit::save(const SaveInput &in)
{
    if (!isOpen())
        return saveRefusal("strmsgReceptionGone");
    Table &h = header();
    Table &l = lines();
    if (h.isEditing())
        h.post();
    if (l.isEditing())
        l.post();
    Database &db = dm_.mydb;
    const bool creating = isNew();
    const QString receptionId = id();
    const auto field = [&h](const char *f) { return h.fieldByName(QString::fromLatin1(f)); };
    const QDate date = field("Date_Reception")->asDate();
    const QString typedDigits = in.number.trimmed();
    // The prefix is upper-cased, joined to the typed digits and cut to 8 characters: prefix "br"
    // and "00012" give "BR00012".
    const QString typed = (in.prefix.trimmed().toUpper() + typedDigits).left(8);

    // An existing reception must keep a typed number; a new one may leave it empty and have one
    // drawn.
    if (!creating && typedDigits.isEmpty())
        return saveRefusal("strmsgReceptionNumberRequired");
    if (!date.isValid())
        return saveRefusal("strmsgReceptionDateRequired");
    // A number typed for a new reception counts only when AllowInputCode is set; otherwise a
    // number is drawn and the typed one is ignored.
    const bool typedNew = creating && !typedDigits.isEmpty() && AllowInputCode;
    const bool renumbered = !creating && typed != keptNumber_;
    // Only a number typed for a new reception, or changed on an existing one, is checked against
    // the year. An unchanged number skips the check, which would otherwise find the reception
    // itself.
    if ((typedNew || renumbered) &&
        dm_.NumPieceExistsInYear(QStringLiteral("Reception"), QStringLiteral("Code_Reception"),
                                 QStringLiteral("Date_Reception"), typed, date))
        return saveRefusal("strmsgReceptionNumberUsed", QStringLiteral(" : ") + typed);
    if (l.recordCount() == 0)
        return saveRefusal("strmsgReceptionLinesMissing");
    // What this reception receives of each order line it names.
    QMap<int, double> taken;
    QMap<int, QString> articles;
    for (l.first(); !l.eof(); l.next()) {
        if (l.fieldByName(QStringLiteral("Code_article"))->asString().trimmed().isEmpty() ||
            l.fieldByName(QStringLiteral("Qte_recu"))->asFloat() <= 0)
            return saveRefusal("strmsgReceptionLinesMissing");
        const db::Field *key = l.fieldByName(QStringLiteral("ligne_cde"));
        if (!key->isNull() && key->asInteger() > 0) {
            taken[key->asInteger()] += l.fieldByName(QStringLiteral("Qte_recu"))->asFloat();
            articles[key->asInteger()] = l.fieldByName(QStringLiteral("Code_article"))->asString();
        }
    }
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        const double ordered =
            db.scalar(QStringLiteral("SELECT Qte_commande FROM Detail_Cde_Four WHERE num_ligne = ?"),
                      {it.key()})
                .toDouble();
        const double elsewhere =
            db.scalar(QStringLiteral("SELECT COALESCE(SUM(Qte_recu), 0) FROM Detail_Reception "
                                     "WHERE ligne_cde = ? AND Id_Reception <> ?"),
                      {it.key(), receptionId})
                .toDouble();
        // This reception plus all the others must not pass the ordered quantity. With 10 ordered,
        // 6 elsewhere and 5 here, the total is 11 and the refusal names the article. The 1e-9
        // absorbs float rounding.
        if (elsewhere + it.value() > ordered + 1e-9)
            return saveRefusal("strmsgQtyExcedeLivrer",
                               QStringLiteral(" (") + articles.value(it.key()) + QLatin1Char(')'));
    }

    // The supplier's own delivery number, cut to 8 characters.
    const QString deliveryNumber = in.deliveryNumber.trimmed().left(8);
    QString number;
    const PurchaseOutcome saved =
        numberedSave(*edit_, {}, "strmsgReceptionNumberUsed", "frmLivraison", number, [&] {
            // An existing reception keeps its typed number. A new one takes the typed number when
            // allowed, or else the counter's next free number with the codification prefix cut to
            // 4 characters.
            if (!creating || typedNew)
                number = typed;
            else
                number = takeNextFreeNumber(dm_, edit_->kind(),
                                            dm_.codificationPrefix("Code_bon_rec").left(4), date);
            // A number over 8 characters stops the save here, before the header is written, with
            // an InvalidValue error for numberedSave to answer.
            if (number.size() > 8)
                throw EngineError(ErrorCode::InvalidValue, number, QStringLiteral("Code_Reception"));
            h.edit();
            field("Code_Reception")->setAsString(number);
            field("Num_Reception")->setAsString(deliveryNumber);
            if (field("expedition_id")->isNull())
                field("expedition_id")->setAsInteger(0);
            h.post();
            const QString order = field("Num_commande")->asString();
            // Every line takes the reception's date, number and delivery number; lines linked to
            // an order also take the header's order number.
            for (l.first(); !l.eof(); l.next()) {
                l.edit();
                l.fieldByName(QStringLiteral("Date_reception"))->setAsDate(date);
                l.fieldByName(QStringLiteral("code_reception"))->setAsString(number);
                // The supplier's own delivery number stays on the line.
                l.fieldByName(QStringLiteral("Num_reception"))->setAsString(deliveryNumber);
                if (!l.fieldByName(QStringLiteral("ligne_cde"))->isNull())
                    l.fieldByName(QStringLiteral("Num_commande"))->setAsString(order);
                l.post();
            }
            // The order lines to restore: those named when the reception was opened plus those
            // named now, so a line that lost its order link is recomputed too.
            QSet<int> keys(keptOrderLines_.cbegin(), keptOrderLines_.cend());
            for (auto it = taken.cbegin(); it != taken.cend(); ++it)
                keys.insert(it.key());
            const QString oldNumber = keptNumber_;
            const QString supplier = field("Code_Four")->asString();
            // Runs inside the transaction after the edit is written, so restoreReceived sees the
            // saved lines; a renumbering also moves the pending stock rows to the new number. The
            // lambda captures locals by reference, and numberedSave clears beforeCommit on every
            // path out.
            edit_->beforeCommit = [&](DocumentEdit &) {
                restoreReceived(db, keys);
                if (renumbered)
                    dm_.UpdateNumPieceEncoursStock(oldNumber, number, supplier, date, QStringLiteral("BR"));
            };
            edit_->save({});
        });
    if (!saved.ok())
        return saveRefusal(saved.refusal.toLatin1().constData(), saved.detail);
    ReceptionSave out;
    out.number = number;
    out.id = receptionId;
    // The edit closes only after a successful save; `receptionId` was read before the save.
    cancel();
    return out;
}

// ---- cancel and validate --------------------------------------------------------------------

PurchaseOutcome checkCancelReception(TDataModule1 &dm, const QString &receptionId)
{
    // Checks without writing, so a caller can ask before confirming; cancelReception runs the same
    // checks again under its locks.
    const auto s = readReception(dm.mydb, receptionId);
    if (!s)
        return PurchaseOutcome::refused("strmsgReceptionGone");
    if (s->validated)
        return PurchaseOutcome::refused("strmsgReceptionValidated");
    if (anyLinePosted(dm, receptionId, *s))
        return PurchaseOutcome::refused("strmsgCannotDeletePiece");
    return {};
}

PurchaseOutcome cancelReception(TDataModule1 &dm, const QString &receptionId)
{
    // The locks cover every table the unit touches, including the invoice lines and order tables
    // needed for the give-back and the restore.
    PurchaseOutcome out = unitOfWork(
        dm, 3,
        {QStringLiteral("encours_stock"), QStringLiteral("Reception"), QStringLiteral("Detail_Reception"),
         QStringLiteral("Commande_Four"), QStringLiteral("Detail_Cde_Four"),
         QStringLiteral("facture_ligne_achat")},
        "cancelReception", [&](Database &db) {
            // Checked again under the locks; a refusal thrown as Refused rolls the unit back.
            if (PurchaseOutcome check = checkCancelReception(dm, receptionId); !check.ok())
                throw Refused{check};
            const auto s = readReception(db, receptionId);
            // The named order lines are read before the lines are deleted, because the restore
            // runs after the delete.
            const QList<int> keys = namedOrderLines(db, receptionId);
            // The invoice the reception came from gets its delivered
            // quantities back, line by line.
            if (!s->idFacture.isEmpty())
                for (const QVariantList &r : db.rows(
                         QStringLiteral(
                             "SELECT Code_article, Qte_recu FROM Detail_Reception WHERE Id_Reception = ?"),
                         {receptionId}))
                    db.exec(QStringLiteral(
                                "UPDATE facture_ligne_achat SET Qte_livre = COALESCE(Qte_livre, 0) - ? "
                                "WHERE num_ligne = (SELECT MIN(num_ligne) FROM facture_ligne_achat WHERE "
                                "Id_Facture = ? AND Code_article = ?)"),
                            {r.value(1).toDouble(), s->idFacture, r.value(0)});
            // Every pending stock row of this reception, matched by type "BR", number and date.
            db.exec(
                QStringLiteral(
                    "DELETE FROM encours_stock WHERE type_piece = ? AND num_piece = ? AND date_piece = ?"),
                {QStringLiteral("BR"), s->number, s->date});
            db.exec(QStringLiteral("DELETE FROM Detail_Reception WHERE Id_Reception = ?"), {receptionId});
            db.exec(QStringLiteral("DELETE FROM Reception WHERE Id_Reception = ?"), {receptionId});
            // The restore comes last: with this reception's lines gone, each order line goes back
            // to what the other receptions hold.
            restoreReceived(db, QSet<int>(keys.cbegin(), keys.cend()));
        });
    // A failure of the writes is told with what it means for the order.
    if (out.refusal == QLatin1String("strmsgEngineError"))
        return PurchaseOutcome::refused("strmsgRestoreFailed", out.detail);
    return out;
}

// Every line of every reception of the same order and supplier, this one included, sorted by
// article, then date, then reception. Empty when the reception is gone or has no order number.
QList<OrderDelivery> orderDeliveries(Database &db, const QString &receptionId)
{
    QList<OrderDelivery> out;
    const auto s = readReception(db, receptionId);
    if (!s || s->order.isEmpty())
        return out;
    for (const QVariantList &r :
         db.rows(QStringLiteral(
                     "SELECT H.Id_Reception, H.Code_Reception, L.Num_reception, H.Date_Reception, "
                     "L.Code_article, A.Nom_Article, L.Qte_recu, L.Qte_commande, L.Pu FROM Detail_Reception "
                     "L JOIN Reception H ON H.Id_Reception = L.Id_Reception LEFT JOIN Article A ON "
                     "A.Code_article = L.Code_article WHERE H.Num_commande = ? AND H.Code_Four = ? ORDER "
                     "BY L.Code_article, H.Date_Reception, H.Id_Reception"),
                 {s->order, s->supplier})) {
        OrderDelivery d;
        d.receptionId = r.value(0).toString();
        d.receptionNumber = r.value(1).toString();
        d.deliveryNumber = r.value(2).toString();
        d.date = r.value(3).toDate();
        d.article = r.value(4).toString();
        d.name = r.value(5).toString();
        d.received = r.value(6).toDouble();
        d.ordered = r.value(7).toDouble();
        d.pu = r.value(8).toDouble();
        out << d;
    }
    return out;
}

// The line must belong to this reception, the reception must not be validated, and the line must
// not have moved stock.
PurchaseOutcome checkCancelReceptionLine(TDataModule1 &dm, const QString &receptionId, int lineKey)
{
    const auto s = readReception(dm.mydb, receptionId);
    if (!s)
        return PurchaseOutcome::refused("strmsgReceptionGone");
    if (s->validated)
        return PurchaseOutcome::refused("strmsgReceptionValidated");
    if (!dm.mydb
             .scalar(QStringLiteral(
                         "SELECT num_ligne FROM Detail_Reception WHERE num_ligne = ? AND Id_Reception = ?"),
                     {lineKey, receptionId})
             .isValid())
        return PurchaseOutcome::refused("strmsgReceptionLineGone");
    if (linePosted(dm, lineKey, *s))
        return PurchaseOutcome::refused("strmsgReceptionLinePosted");
    return {};
}

PurchaseOutcome cancelReceptionLine(TDataModule1 &dm, const QString &receptionId, int lineKey,
                                    bool *receptionGone)
{
    if (receptionGone)
        *receptionGone = false;
    const int lines =
        dm.mydb
            .scalar(QStringLiteral("SELECT COUNT(*) FROM Detail_Reception WHERE Id_Reception = ?"),
                    {receptionId})
            .toInt();
    // A reception's last line, when it may be cancelled, takes the whole reception through
    // cancelReception. If the check refuses, control falls through to the unit below, which
    // answers the same refusal.
    if (lines == 1 && checkCancelReceptionLine(dm, receptionId, lineKey).ok()) {
        // Its last line: the whole reception goes.
        const PurchaseOutcome out = cancelReception(dm, receptionId);
        if (receptionGone)
            *receptionGone = out.ok();
        return out;
    }
    return unitOfWork(dm, 3,
                      {QStringLiteral("encours_stock"), QStringLiteral("Reception"),
                       QStringLiteral("Detail_Reception"), QStringLiteral("Commande_Four"),
                       QStringLiteral("Detail_Cde_Four"), QStringLiteral("facture_ligne_achat")},
                      "cancelReceptionLine", [&](Database &db) {
                          if (PurchaseOutcome check = checkCancelReceptionLine(dm, receptionId, lineKey);
                              !check.ok())
                              throw Refused{check};
                          // The check above proved the reception exists, so the optional is
                          // dereferenced without a test.
                          removeReceptionLine(dm, db, *readReception(db, receptionId), lineKey);
                      });
}

// Sets the validated flag once. The invoice that must be validated is the reception's own
// Id_Facture or, failing that, the one of the newest order (highest Id_Commande) with the same
// number and supplier. Only the Reception table is locked.
PurchaseOutcome validateReception(TDataModule1 &dm, const QString &receptionId)
{
    return unitOfWork(dm, 3, {QStringLiteral("Reception")}, "validateReception", [&](Database &db) {
        const auto s = readReception(db, receptionId);
        if (!s)
            refuse("strmsgReceptionGone");
        QString idFacture = s->idFacture;
        QString numFact;
        if (idFacture.isEmpty() && !s->order.isEmpty()) {
            const auto o =
                db.rows(QStringLiteral("SELECT Id_Facture, Num_Fact FROM Commande_Four WHERE Num_Commande "
                                       "= ? AND Code_Four = ? ORDER BY Id_Commande DESC"),
                        {s->order, s->supplier});
            if (!o.empty()) {
                idFacture = o.front().value(0).toString();
                numFact = o.front().value(1).toString();
            }
        }
        // The Num_Fact lookup applies only when that order has no Id_Facture but has an invoice
        // number; the newest invoice with that number and supplier then decides.
        QVariant validated;
        if (!idFacture.isEmpty())
            validated = db.scalar(QStringLiteral("SELECT Valider FROM Facture_Achat WHERE Id_Facture = ?"),
                                  {idFacture});
        else if (!numFact.isEmpty())
            validated = db.scalar(QStringLiteral("SELECT Valider FROM Facture_Achat WHERE Num_Fact = ? AND "
                                                 "Code_four = ? ORDER BY Id_Facture DESC"),
                                  {numFact, s->supplier});
        // No invoice found, or one found but not validated, is refused; this check comes before
        // the already-validated one.
        if (!validated.isValid() || !validated.toBool())
            refuse("strmsgInvoiceMustBeValidated");
        if (s->validated)
            refuse("strmsgReceptionValidated");
        db.exec(QStringLiteral("UPDATE Reception SET Valider = ? WHERE Id_Reception = ?"),
                {true, receptionId});
    });
}

// ---- grouping -------------------------------------------------------------------------------

PurchaseOutcome checkGroupReceptions(Database &db, const QStringList &ids)
{
    // All receptions must exist and share one supplier. Any validated reception, or any reception
    // already carrying an order number, refuses the grouping, and validated is reported before
    // transferred.
    if (ids.isEmpty())
        return PurchaseOutcome::refused("strmsgNothingSelected");
    QString supplier;
    bool validated = false, transferred = false;
    for (int i = 0; i < ids.size(); ++i) {
        const auto s = readReception(db, ids.at(i));
        if (!s)
            return PurchaseOutcome::refused("strmsgReceptionGone");
        if (i == 0)
            supplier = s->supplier;
        else if (s->supplier != supplier)
            return PurchaseOutcome::refused("strmsgBlAreNotSameClient");
        validated = validated || s->validated;
        transferred = transferred || !s->order.isEmpty();
    }
    if (validated)
        return PurchaseOutcome::refused("strmsgPiecesValidated");
    if (transferred)
        return PurchaseOutcome::refused("strmsgPiecesTransfered");
    return {};
}

GroupedOrder groupReceptions(TDataModule1 &dm, const QStringList &ids, bool cumulate)
{
    GroupedOrder out;
    // Every refusal before any lock is taken or any number drawn.
    if (PurchaseOutcome check = checkGroupReceptions(dm.mydb, ids); !check.ok()) {
        // GroupedOrder derives from PurchaseOutcome; the assignment through the base copies the
        // refusal fields only.
        static_cast<PurchaseOutcome &>(out) = check;
        return out;
    }
    QString number, orderId;
    const PurchaseOutcome done = unitOfWork(
        dm, 3,
        {QStringLiteral("compteur"), QStringLiteral("Reception"), QStringLiteral("Detail_Reception"),
         QStringLiteral("Commande_Four"), QStringLiteral("Detail_Cde_Four")},
        "groupReceptions", [&](Database &db) {
            // Checked again under the locks.
            if (PurchaseOutcome check = checkGroupReceptions(db, ids); !check.ok())
                throw Refused{check};
            const QDate today = QDate::currentDate();
            const QString supplier = readReception(db, ids.first())->supplier;
            // The order number is drawn from the "CF" counter for today's date, with the
            // codification prefix cut to 4 characters.
            number = takeNextFreeNumber(dm, *documentKind(u"CF"),
                                        dm.codificationPrefix("Code_bon_commande").left(4), today);
            // The new id is the highest numeric Id_Commande plus one, in eight digits: a maximum
            // of 41 gives "00000042". It is read while Commande_Four is locked.
            orderId = eightDigits(
                db.scalar(QStringLiteral("SELECT MAX(CAST(Id_Commande AS INTEGER)) FROM Commande_Four"))
                    .toLongLong() +
                1);
            // The order is created already delivered (Livrer true) and not validated, with the
            // grouping note cut to 200 characters and default Currency values in its money fields.
            db.exec(QStringLiteral(
                        "INSERT INTO Commande_Four (Id_Commande, Num_Commande, Date_Commande, Code_Four, "
                        "transferer, valider, avoir, Bloque, Livrer, Num_Fact, note, acompte, "
                        "Montant_Remise, montant_timbre) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {orderId, number, today, supplier, false, false, false, false, true, QString(),
                     purchaseText("strstrGroupedOrderNote").left(200), Currency().toVariant(),
                     Currency().toVariant(), Currency().toVariant()});
            // The order lines: one per article (the last reception line read
            // gives price and cost), or one per reception line.
            struct Work {
                QString article, depot, numMvt;
                double quantity = 0;
                QVariant pu, pamp;
                QList<int> receptionLines;
            };
            QList<Work> work;
            QMap<QString, int> byArticle;
            for (const QString &id : ids)
                for (const QVariantList &r :
                     db.rows(QStringLiteral("SELECT num_ligne, Code_article, CODE_DEPOT, "
                                            "Qte_recu, Pu, pamp, num_mvt FROM "
                                            "Detail_Reception WHERE Id_Reception = ? ORDER "
                                            "BY num_ligne"),
                             {id})) {
                    const QString article = r.value(1).toString();
                    // With cumulate, every line of an article joins the first Work made for it;
                    // without, each reception line becomes its own Work. Two receptions each
                    // receiving 3 of one article give one order line of 6 with cumulate, and two
                    // lines of 3 without.
                    int at = cumulate ? byArticle.value(article, -1) : -1;
                    if (at < 0) {
                        at = int(work.size());
                        work.append(Work{article, r.value(2).toString(), {}, 0, {}, {}, {}});
                        byArticle.insert(article, at);
                    }
                    Work &w = work[at];
                    w.quantity += r.value(3).toDouble();
                    // pu, pamp and numMvt are overwritten on each row, so the last reception line
                    // read supplies them.
                    w.pu = r.value(4);
                    w.pamp = r.value(5);
                    w.numMvt = r.value(6).toString();
                    w.receptionLines << r.value(0).toInt();
                }
            // New line keys continue from the table's highest num_ligne.
            int line = db.scalar(QStringLiteral("SELECT MAX(num_ligne) FROM Detail_Cde_Four")).toInt() + 1;
            for (const Work &w : work) {
                const int key = line++;
                // Each new order line has the same ordered and received quantity, so it starts out
                // received in full.
                db.exec(QStringLiteral(
                            "INSERT INTO Detail_Cde_Four (num_ligne, Id_Commande, Num_commande, "
                            "taux_tva, Code_article, CODE_DEPOT, Qte_commande, Qte_recu, Pu, num_mvt, "
                            "Pamp, Code_Taxe, Taux_remise, avoir, valider, Code_four) VALUES (?, ?, ?, "
                            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {key, orderId, number, dm.GetArticleTaxRate(w.article), w.article, w.depot,
                         w.quantity, w.quantity, w.pu, w.numMvt, w.pamp, dm.GetCodeTaxeArticle(w.article),
                         0.0, false, false, supplier});
                // Each reception line now points at its new order line and order number, which is
                // the link restoreReceived follows.
                for (int receptionLine : w.receptionLines)
                    db.exec(QStringLiteral("UPDATE Detail_Reception SET ligne_cde = ?, Num_commande = ? "
                                           "WHERE num_ligne = ?"),
                            {key, number, receptionLine});
            }
            for (const QString &id : ids)
                db.exec(QStringLiteral("UPDATE Reception SET Num_commande = ? WHERE Id_Reception = ?"),
                        {number, id});
            // The order's totals are recomputed from the lines just written, inside the same
            // transaction.
            dm.RecalculerCommandeFour(orderId);
        });
    static_cast<PurchaseOutcome &>(out) = done;
    // The number and id are reported only on success.
    if (done.ok()) {
        out.number = number;
        out.id = orderId;
    }
    return out;
}

// ---- the list -------------------------------------------------------------------------------

QList<ReceptionRow> receptionList(Database &db)
{
    // Every reception, in Id_Reception order, with the supplier's name and address where the
    // supplier still exists (LEFT JOIN).
    QList<ReceptionRow> out;
    for (const QVariantList &r : db.rows(QStringLiteral(
             "SELECT R.Id_Reception, R.Code_Reception, R.Num_Reception, R.Date_Reception, R.Valider, "
             "R.Num_commande, R.Num_Fact, R.Code_Four, F.nom, F.adresse, F.ville FROM Reception R LEFT JOIN "
             "Four F "
             "ON F.Code_four = R.Code_Four ORDER BY R.Id_Reception"))) {
        ReceptionRow row;
        row.id = r.value(0).toString();
        row.number = r.value(1).toString();
        row.deliveryNumber = r.value(2).toString();
        row.date = r.value(3).toDate();
        row.validated = r.value(4).toBool();
        row.order = r.value(5).toString();
        row.numFact = r.value(6).toString();
        row.supplier = r.value(7).toString();
        row.supplierName = r.value(8).toString();
        row.address = r.value(9).toString();
        row.town = r.value(10).toString();
        out << row;
    }
    return out;
}

} // namespace tdv::data
