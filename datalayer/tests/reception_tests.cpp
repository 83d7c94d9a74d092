// Goods receptions: numbering, the received quantity of the order line the
// reception names, cancellation, validation and grouping into an order.

#include "purchase_fixture.h"

#include "platform/os/SilentAbort.h"

#include <gtest/gtest.h>

using tdv::data::GroupedOrder;
using tdv::data::PurchaseOutcome;
using tdv::data::ReceptionEdit;
using tdv::data::ReceptionSave;

namespace {

class Receptions : public PurchaseTest {
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        // The pending encours_stock rows checked in these tests are expected with this setting.
        ValidationStockAchat = QStringLiteral("LIVRAISON");
    }
    // The stored reception's lines take `quantity` each.
    ReceptionSave change(const QString &id, double quantity)
    {
        ReceptionEdit r(*module);
        EXPECT_TRUE(r.open(id).ok());
        // The stored number is read so the save below passes it back unchanged: BR0002 splits into
        // prefix BR and number 0002.
        const QString number =
            value(QStringLiteral("SELECT Code_Reception FROM Reception WHERE Id_Reception = ?"), {id})
                .toString();
        // Only the first line is edited; the receptions changed here have one line.
        r.lines().first();
        r.lines().edit();
        r.lines().fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(quantity);
        r.lines().post();
        return r.save(
            {.prefix = number.left(2), .number = number.mid(2), .deliveryNumber = QStringLiteral("BL-1")});
    }
    // Reads the reception's own number, such as BR0001, from its identifier.
    QString code(const QString &id)
    {
        return value(QStringLiteral("SELECT Code_Reception FROM Reception WHERE Id_Reception = ?"), {id})
            .toString();
    }
    bool lockedBy(tdv::db::Database &other, const QString &table)
    {
        try {
            other.lockTable(table);
            return false;
        } catch (const tdv::db::EngineError &) {
            return true;
        }
    }
};

TEST_F(Receptions, ReceivingMovesTheChosenOrderLineOnlyAsTheSumOfItsReceptionLines)
{
    // The article is on two lines of the order: 10 and 5.
    const QString order =
        newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}, {QStringLiteral("A1"), 5}});
    // keys[0] is the line of 10 and keys[1] the line of 5, as the quantities checked below show.
    const QList<int> keys = orderLines(order);
    receive(order, keys[0], 3);
    ASSERT_DOUBLE_EQ(received(keys[0]), 3);

    // A second reception on the same order line adds to it: 3 then 4 gives 7.
    const QString second = receive(order, keys[0], 4);
    EXPECT_DOUBLE_EQ(received(keys[0]), 7);
    EXPECT_DOUBLE_EQ(received(keys[1]), 0); // the other line of the same article stays
    // Rewriting the second reception's line from 4 to 6 gives 3 + 6 = 9, not 7 + 6, so the
    // received quantity is summed again from the lines rather than incremented.
    ASSERT_TRUE(change(second, 6).ok());
    EXPECT_DOUBLE_EQ(received(keys[0]), 9);

    // 3 + 8 = 11 of 10: the typed quantity is refused with the text of the
    // rest to deliver and the line keeps its value.
    {
        ReceptionEdit r(*module);
        ASSERT_TRUE(r.open(second).ok());
        r.lines().first();
        r.lines().edit();
        // Cleared so that the last box is the one this entry raises.
        boxes.clear();
        // The field refuses the value as it is typed, showing a box and aborting silently, before
        // any save.
        EXPECT_THROW(r.lines().fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(8), tdv::SilentAbort);
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(
            boxes.last().text.startsWith(QStringLiteral("La quantité saisie excède le reste à livrer")));
        EXPECT_DOUBLE_EQ(r.lines().fieldByName(QStringLiteral("Qte_recu"))->asFloat(), 6);
        // Cancel drops the pending edit, so this reception stays as stored.
        r.lines().cancel();
    }
    // Two lines of one reception on the same order line, each within what
    // remains but 11 together: the save refuses, nothing written.
    {
        ReceptionEdit r(*module);
        ASSERT_TRUE(r.openNew().ok());
        ASSERT_TRUE(r.chooseOrder(order).ok());
        ASSERT_TRUE(r.takeOrderLine(keys[0]).ok()); // the 1 left
        // This second line names the same order line: each 1 fits the 1 left, but 9 + 1 + 1 = 11
        // exceeds the 10 ordered.
        r.lines().append();
        r.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(QStringLiteral("A1"));
        r.lines().fieldByName(QStringLiteral("ligne_cde"))->setAsInteger(keys[0]);
        r.lines().fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(1);
        r.lines().post();
        // Each line passed on its own, so the refusal comes from the save summing the lines per
        // order line.
        const ReceptionSave refused = r.save({.deliveryNumber = QStringLiteral("BL-2")});
        EXPECT_EQ(refused.refusal, QStringLiteral("strmsgQtyExcedeLivrer"));
        EXPECT_TRUE(refused.text().startsWith(QStringLiteral("La quantité saisie excède le reste à livrer")));
        // A refused save leaves the editor open with its lines.
        EXPECT_TRUE(r.isOpen());
    }
    // Neither order line moved, and only the two earlier receptions exist.
    EXPECT_DOUBLE_EQ(received(keys[0]), 9);
    EXPECT_DOUBLE_EQ(received(keys[1]), 0);
    EXPECT_EQ(count("Reception"), 2);
}

TEST_F(Receptions, ANewReceptionTakesTheReceptionCounterAndKeepsTheSuppliersDeliveryNumber)
{
    const QString order = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}});
    // The last argument is the supplier's delivery number, stored apart from the reception's own
    // code.
    const QString id = receive(order, orderLines(order).first(), 2, QStringLiteral("LIV-778"));
    EXPECT_EQ(code(id), QStringLiteral("BR0001"));
    EXPECT_EQ(counterValue("BR"), 1);
    // The BL counter stays at 3: receptions draw no delivery-note numbers.
    EXPECT_EQ(counterValue("BL"), 3); // the delivery-note counter does not move
    EXPECT_EQ(
        value(QStringLiteral("SELECT Num_Reception FROM Reception WHERE Id_Reception = ?"), {id}).toString(),
        QStringLiteral("LIV-778"));
    EXPECT_EQ(value(QStringLiteral("SELECT Num_reception FROM Detail_Reception WHERE Id_Reception = ?"), {id})
                  .toString(),
              QStringLiteral("LIV-778"));
    EXPECT_EQ(
        value(QStringLiteral("SELECT code_reception FROM Detail_Reception WHERE Id_Reception = ?"), {id})
            .toString(),
        QStringLiteral("BR0001"));
    // Pending entries at the reception stage.
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'BR' AND num_piece = "
                             "'BR0001' AND type_mvt = 'E'"))
            .toInt(),
        1);
    // A conversion numbers from the same counter, skipping numbers used in
    // the year.
    sql(QStringLiteral(
            "INSERT INTO Reception (Id_Reception, Code_Reception, Date_Reception, Code_Four) VALUES "
            "('00000090', 'BR0002', ?, 'F2')"),
        {QDate::currentDate()});
    // BR0002 was inserted by hand while the counter stayed at 1; the conversion skips 0002 as
    // taken this year, takes BR0003, and leaves the counter at 3.
    const QString converted = module->TransfertCommandeVersReception(order);
    EXPECT_EQ(converted, QStringLiteral("BR0003"));
    EXPECT_EQ(counterValue("BR"), 3);
    // The conversion receives what the order line still lacked, bringing the 2 already received up
    // to the 10 ordered.
    EXPECT_DOUBLE_EQ(received(orderLines(order).first()), 10);
}

TEST_F(Receptions, EachRefusedSaveWritesNothing)
{
    const QString order = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}});
    const QString stored = receive(order, orderLines(order).first(), 2);
    // BR0050 is another supplier's reception in the same year, so renumbering the stored reception
    // to it must collide.
    sql(QStringLiteral(
            "INSERT INTO Reception (Id_Reception, Code_Reception, Date_Reception, Code_Four) VALUES "
            "('00000090', 'BR0050', ?, 'F2')"),
        {QDate::currentDate()});
    // Mode 0 builds a new reception from the listed lines, where an empty article appends a blank
    // line; modes 1 and 2 reopen BR0001 and save it as BR0050 or with no number.
    const struct {
        const char *what;
        int mode; // 0 a new direct reception, 1 renumber the stored one, 2 its number emptied
        QList<QPair<QString, double>> lines;
        const char *refusal;
    } cases[] = {
        {"no line", 0, {}, "strmsgReceptionLinesMissing"},
        {"a second line without article",
         0,
         {{QStringLiteral("A1"), 1}, {QString(), 1}},
         "strmsgReceptionLinesMissing"},
        {"a number used in the year", 1, {}, "strmsgReceptionNumberUsed"},
        {"no number", 2, {}, "strmsgReceptionNumberRequired"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The count is taken per case, so each refusal is checked against the state it started
        // from.
        const int before = count("Reception");
        ReceptionEdit r(*module);
        ReceptionSave s;
        if (c.mode == 0) {
            ASSERT_TRUE(r.openNew().ok());
            for (const auto &l : c.lines) {
                // A blank line posted after a valid one still makes the save refuse with missing
                // lines.
                if (l.first.isEmpty()) {
                    r.lines().append();
                    r.lines().post();
                } else {
                    ASSERT_TRUE(r.addDirectLine(l.first).ok());
                }
            }
            // The save request is left empty: no prefix, number or delivery number.
            s = r.save({});
        } else {
            ASSERT_TRUE(r.open(stored).ok());
            s = r.save(
                {.prefix = QStringLiteral("BR"), .number = c.mode == 1 ? QStringLiteral("0050") : QString()});
        }
        EXPECT_EQ(s.refusal, QString::fromLatin1(c.refusal));
        // Every refusal leaves the editor open, adds no reception, keeps the BR counter at 1 and
        // keeps BR0001 on the stored reception.
        EXPECT_TRUE(r.isOpen());
        EXPECT_EQ(count("Reception"), before);
        EXPECT_EQ(counterValue("BR"), 1);
        EXPECT_EQ(code(stored), QStringLiteral("BR0001"));
    }
}

TEST_F(Receptions, CancellingGivesBackPerOrderLineKey)
{
    const QString order =
        newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}, {QStringLiteral("A1"), 8}});
    const QList<int> keys = orderLines(order);
    receive(order, keys[0], 3);
    const QString second = receive(order, keys[0], 4);
    const QString onOther = receive(order, keys[1], 8);
    ASSERT_DOUBLE_EQ(received(keys[0]), 7);
    // Cancelling the reception of 4 leaves 7 - 4 = 3 on the first line and the 8 on the second
    // line untouched.
    ASSERT_TRUE(tdv::data::cancelReception(*module, second).ok());
    EXPECT_DOUBLE_EQ(received(keys[0]), 3);
    EXPECT_DOUBLE_EQ(received(keys[1]), 8);
    // Livrer is false on the order after the cancellation.
    EXPECT_FALSE(
        value(QStringLiteral("SELECT Livrer FROM Commande_Four WHERE Id_Commande = ?"), {order}).toBool());
    // The cancelled reception's lines and pending rows are removed.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_Reception WHERE Id_Reception = ?"), {second})
                  .toInt(),
              0);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE num_piece = ?"), {code(second)})
                  .toInt(),
              0);

    // Validated, or with a line whose stock moved: refused, nothing changes.
    sql(QStringLiteral("UPDATE Reception SET Valider = ? WHERE Id_Reception = ?"), {true, onOther});
    // A validated reception cannot be cancelled.
    EXPECT_EQ(tdv::data::cancelReception(*module, onOther).refusal,
              QStringLiteral("strmsgReceptionValidated"));
    // Reset, so that the next refusal comes from the stock movement alone.
    sql(QStringLiteral("UPDATE Reception SET Valider = ? WHERE Id_Reception = ?"), {false, onOther});
    const int line =
        value(QStringLiteral("SELECT num_ligne FROM Detail_Reception WHERE Id_Reception = ?"), {onOther})
            .toInt();
    // A validated entry movement naming this reception's line and number marks its stock as moved.
    sql(QStringLiteral("INSERT INTO Mvt_Stk (Num_Mvt, Type_Mvt, Date_Mvt, Code_Article, Quantite, LIGNE_ID, "
                       "NUM_PIECE, DATE_PIECE, Valider) VALUES ('00000001', 'E', ?, 'A1', 8, ?, ?, ?, ?)"),
        {QDate::currentDate(), line, code(onOther), QDate::currentDate(), true});
    EXPECT_EQ(tdv::data::cancelReception(*module, onOther).refusal,
              QStringLiteral("strmsgCannotDeletePiece"));
    // The 8 received on the second line survives both refusals.
    EXPECT_DOUBLE_EQ(received(keys[1]), 8);
}

TEST_F(Receptions, ACancellationThatFailsIsReportedAndChangesNothing)
{
    const QString order = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}});
    const int key = orderLines(order).first();
    const QString id = receive(order, key, 4);
    // The engine refuses to update the order lines midway (after the
    // reception's rows are gone): everything is rolled back and told.
    tdv::test::refuseStatements(db(), QStringLiteral("refuse_order_lines"),
                                QStringLiteral("BEFORE UPDATE ON Detail_Cde_Four"),
                                QStringLiteral("disk refused"));
    const PurchaseOutcome out = tdv::data::cancelReception(*module, id);
    // The trigger is dropped right after the call, so the checks and the retry below run against
    // the normal engine.
    tdv::test::dropRefusal(db(), QStringLiteral("refuse_order_lines"));
    // The failure comes back as a refusal whose text carries the engine's message, not as an
    // exception.
    EXPECT_EQ(out.refusal, QStringLiteral("strmsgRestoreFailed"));
    EXPECT_TRUE(out.text().contains(QStringLiteral("disk refused")));
    // The 4 received, the reception line and its pending row are all as before.
    EXPECT_DOUBLE_EQ(received(key), 4);
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM Detail_Reception WHERE Id_Reception = ?"), {id}).toInt(),
        1);
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE num_piece = ?"), {code(id)}).toInt(),
        1);
    // Once the engine takes it again, the cancellation goes through.
    ASSERT_TRUE(tdv::data::cancelReception(*module, id).ok());
    // The retry gives the 4 back, leaving nothing received.
    EXPECT_DOUBLE_EQ(received(key), 0);
}

TEST_F(Receptions, ValidationFindsTheInvoiceByIdentifierOrByNumberAndSupplierNeverByNumberAlone)
{
    const QString order = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}}, QDate::currentDate(),
                                   {.numFact = QStringLiteral("FA-1")});
    const QString id = receive(order, orderLines(order).first(), 2);
    // Another supplier's validated invoice bears the same number.
    sql(QStringLiteral(
            "INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Code_four, Valider) VALUES ('00000001', "
            "'FA-1', 'F2', ?), ('00000002', 'FA-1', 'F1', ?)"),
        {true, false});
    // F2's validated FA-1 does not count and F1's FA-1 is not validated, so validation is refused.
    EXPECT_EQ(tdv::data::validateReception(*module, id).refusal,
              QStringLiteral("strmsgInvoiceMustBeValidated"));
    // The order's own invoice, by its identifier.
    sql(QStringLiteral("UPDATE Commande_Four SET Id_Facture = '00000002' WHERE Id_Commande = ?"), {order});
    // Naming F1's invoice by its identifier is still refused while that invoice is not validated.
    EXPECT_EQ(tdv::data::validateReception(*module, id).refusal,
              QStringLiteral("strmsgInvoiceMustBeValidated"));
    sql(QStringLiteral("UPDATE Facture_Achat SET Valider = ? WHERE Id_Facture = '00000002'"), {true});
    // Once that invoice is validated, the reception validates and is marked Valider.
    ASSERT_TRUE(tdv::data::validateReception(*module, id).ok());
    EXPECT_TRUE(value(QStringLiteral("SELECT Valider FROM Reception WHERE Id_Reception = ?"), {id}).toBool());
    // A second validation of the same reception is refused.
    EXPECT_EQ(tdv::data::validateReception(*module, id).refusal, QStringLiteral("strmsgReceptionValidated"));
    // By number and supplier when the order has no invoice identifier.
    sql(QStringLiteral("UPDATE Commande_Four SET Id_Facture = NULL WHERE Id_Commande = ?"), {order});
    sql(QStringLiteral("UPDATE Reception SET Valider = ? WHERE Id_Reception = ?"), {false, id});
    // With no identifier on the order, FA-1 and supplier F1 find the now validated invoice, so
    // validation passes.
    ASSERT_TRUE(tdv::data::validateReception(*module, id).ok());
}

TEST_F(Receptions, GroupingTwoReceptionsOfOneSupplierCumulatesOrNot)
{
    // Both modes run in one test, so the second pass starts with the first pass's order and
    // receptions still in the tables.
    for (bool cumulate : {true, false}) {
        SCOPED_TRACE(cumulate);
        const QString a = receiveDirect(QStringLiteral("F1"), {{QStringLiteral("A1"), 2}});
        const QString b = receiveDirect(QStringLiteral("F1"), {{QStringLiteral("A1"), 3}});
        // Two receptions of F1, 2 and 3 of A1, become one order.
        const GroupedOrder g = tdv::data::groupReceptions(*module, {a, b}, cumulate);
        ASSERT_TRUE(g.ok()) << g.text().toStdString();
        QList<double> quantities;
        for (const QVariantList &r :
             db().rows(QStringLiteral("SELECT Qte_commande, Qte_recu FROM Detail_Cde_Four "
                                      "WHERE Id_Commande = ? ORDER BY num_ligne"),
                       {g.id})) {
            quantities << r.value(0).toDouble();
            // Each line of the grouped order counts as received in full.
            EXPECT_DOUBLE_EQ(r.value(1).toDouble(), r.value(0).toDouble()); // received in full
        }
        // Cumulating merges the two A1 lines into one of 2 + 3 = 5; otherwise each reception gives
        // its own line, 2 then 3.
        EXPECT_EQ(quantities, (cumulate ? QList<double>{5} : QList<double>{2, 3}));
        // The grouping works in memory: no work table in the company.
        EXPECT_FALSE(db().tableExists(QStringLiteral("Temp_Detail")));
        // Both receptions now name the new order, whose number comes from the CF counter.
        for (const QString &id : {a, b})
            EXPECT_EQ(value(QStringLiteral("SELECT Num_commande FROM Reception WHERE Id_Reception = ?"), {id})
                          .toString(),
                      g.number);
        EXPECT_TRUE(g.number.startsWith(QStringLiteral("CF")));
        EXPECT_EQ(value(QStringLiteral("SELECT Code_Four FROM Commande_Four WHERE Id_Commande = ?"), {g.id})
                      .toString(),
                  QStringLiteral("F1"));
        // The order line's received quantity is the sum of the reception
        // lines that now name it: cancelling one gives it back.
        ASSERT_TRUE(tdv::data::cancelReception(*module, a).ok());
        const QList<int> keys = orderLines(g.id);
        // Cancelling a, which received 2, leaves 5 - 2 = 3 on the merged line, or 2 - 2 = 0 on a's
        // own line.
        EXPECT_DOUBLE_EQ(received(keys.first()), cumulate ? 3 : 0);
    }
}

TEST_F(Receptions, GroupingRefusalsComeBeforeAnyLockOrNumber)
{
    // f1 and f2 differ by supplier, validated is marked validated below, and transferred is
    // received against an order, so each one spoils a grouping.
    const QString f1 = receiveDirect(QStringLiteral("F1"), {{QStringLiteral("A1"), 2}});
    const QString f2 = receiveDirect(QStringLiteral("F2"), {{QStringLiteral("A1"), 3}});
    const QString validated = receiveDirect(QStringLiteral("F1"), {{QStringLiteral("A2"), 1}});
    sql(QStringLiteral("UPDATE Reception SET Valider = ? WHERE Id_Reception = ?"), {true, validated});
    const QString order = newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 5}});
    const QString transferred = receive(order, orderLines(order).first(), 1);
    // Kept to show that refusals draw no CF number.
    const int cfCounter = counterValue("CF");

    // Another workstation holds every table a grouping writes: a refusal
    // still answers, without waiting for or taking any lock.
    tdv::db::Database other(&module->Session1, QStringLiteral("other"));
    other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
    other.open();
    for (const char *t : {"compteur", "Reception", "Detail_Reception", "Commande_Four", "Detail_Cde_Four"})
        other.lockTable(QString::fromLatin1(t));
    const struct {
        const char *what;
        QStringList ids;
        const char *refusal;
    } cases[] = {
        {"mixed suppliers", {f1, f2}, "strmsgBlAreNotSameClient"},
        {"a validated reception", {f1, validated}, "strmsgPiecesValidated"},
        {"a transferred reception", {transferred, f1}, "strmsgPiecesTransfered"},
        {"nothing chosen", {}, "strmsgNothingSelected"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        GroupedOrder g;
        // g is declared outside the check, so its refusal can be read after the no-throw
        // assertion.
        EXPECT_NO_THROW(g = tdv::data::groupReceptions(*module, c.ids, true));
        EXPECT_EQ(g.refusal, QString::fromLatin1(c.refusal));
    }
    // No CF number was drawn, and the only order is the one made for transferred.
    EXPECT_EQ(counterValue("CF"), cfCounter);
    EXPECT_EQ(count("Commande_Four"), 1);
    // Once the tables are free, a grouping of one supplier goes through.
    other.close();
    // Closing the other connection releases its locks, and a single reception of one supplier then
    // groups.
    EXPECT_TRUE(tdv::data::groupReceptions(*module, {f1}, true).ok());
}

} // namespace

// "Annuler ligne" of a stored reception: the line and its pending rows go at
// once, only the order line it named gets back what it had received; the
// last line takes the whole reception; a validated reception keeps its lines.
TEST_F(Receptions, CancellingOneLineGivesBackItsOrderLineOnlyAndTheLastLineTakesTheReception)
{
    const QString order =
        newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 10}, {QStringLiteral("A2"), 5}});
    const QList<int> keys = orderLines(order);
    ReceptionEdit r(*module);
    ASSERT_TRUE(r.openNew().ok());
    ASSERT_TRUE(r.chooseOrder(order).ok());
    // Taking the line of 10 proposes its full quantity, which is edited down to 4.
    ASSERT_TRUE(r.takeOrderLine(keys[0]).ok());
    r.lines().edit();
    r.lines().fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(4);
    r.lines().post();
    // Taking the line of 5 without editing receives its 5.
    ASSERT_TRUE(r.takeOrderLine(keys[1]).ok());
    const ReceptionSave saved = r.save({.deliveryNumber = QStringLiteral("BL-5")});
    ASSERT_TRUE(saved.ok()) << saved.text().toStdString();
    EXPECT_DOUBLE_EQ(received(keys[0]), 4);
    EXPECT_DOUBLE_EQ(received(keys[1]), 5);
    // Counts the pending rows of the saved reception, one per line.
    const auto pendingRows = [&] {
        return value(QStringLiteral(
                         "SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'BR' AND num_piece = ?"),
                     {saved.number})
            .toInt();
    };
    EXPECT_EQ(pendingRows(), 2);
    // Finds a reception line's number by its article.
    const auto lineOf = [&](const char *article) {
        return value(QStringLiteral("SELECT num_ligne FROM Detail_Reception WHERE Id_Reception = ? AND "
                                    "Code_article = ?"),
                     {saved.id, QString::fromLatin1(article)})
            .toInt();
    };
    const int lineA1 = lineOf("A1");
    const int lineA2 = lineOf("A2");

    // A line of another reception is not this one's.
    EXPECT_EQ(tdv::data::cancelReceptionLine(*module, saved.id, lineA2 + 100).refusal,
              QStringLiteral("strmsgReceptionLineGone"));
    // Set to true first, so a false after the call shows that cancelReceptionLine wrote it.
    bool gone = true;
    // Cancelling the A2 line gives back only its 5; the A1 line keeps its 4 and the reception
    // survives with one line.
    ASSERT_TRUE(tdv::data::cancelReceptionLine(*module, saved.id, lineA2, &gone).ok());
    EXPECT_FALSE(gone);
    EXPECT_DOUBLE_EQ(received(keys[0]), 4);
    EXPECT_DOUBLE_EQ(received(keys[1]), 0);
    EXPECT_EQ(pendingRows(), 1);
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM Detail_Reception WHERE Id_Reception = ?"), {saved.id})
            .toInt(),
        1);

    // Validated: refused, nothing moves.
    sql(QStringLiteral("UPDATE Reception SET Valider = ? WHERE Id_Reception = ?"), {true, saved.id});
    // The check alone gives the same refusal the cancellation would.
    EXPECT_EQ(tdv::data::checkCancelReceptionLine(*module, saved.id, lineA1).refusal,
              QStringLiteral("strmsgReceptionValidated"));
    // The refused cancellation reports the reception as not gone.
    EXPECT_FALSE(tdv::data::cancelReceptionLine(*module, saved.id, lineA1, &gone).ok());
    EXPECT_FALSE(gone);
    EXPECT_DOUBLE_EQ(received(keys[0]), 4);
    sql(QStringLiteral("UPDATE Reception SET Valider = ? WHERE Id_Reception = ?"), {false, saved.id});

    // Cancelling the last remaining line removes the reception as well.
    ASSERT_TRUE(tdv::data::cancelReceptionLine(*module, saved.id, lineA1, &gone).ok());
    EXPECT_TRUE(gone);
    // This reception was the only one, so both tables end empty and the A1 line goes back to 0.
    EXPECT_EQ(count("Reception"), 0);
    EXPECT_EQ(count("Detail_Reception"), 0);
    EXPECT_DOUBLE_EQ(received(keys[0]), 0);
    EXPECT_EQ(pendingRows(), 0);
}
