// Delivery notes: delivered quantities flowing to exactly the origin line,
// validation, cancellation, grouping into one invoice, the list's filter and
// the printed note.

#include "order_fixture.h"

#include "datalayer/documents/DeliveryNoteList.h"
#include "datalayer/documents/DeliveryNotePrint.h"
#include "datalayer/documents/DeliveryNotes.h"
#include "datalayer/documents/LineWarehouse.h"
#include "datalayer/schema/DocumentKind.h"
#include "platform/os/PasswordHash.h"
#include "platform/report/tests/ReportTestSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

using tdv::data::DeliveryNoteEdit;
using tdv::data::DeliveryNoteSave;
using tdv::data::DeliveryOrigin;
using tdv::data::Refusal;

// Builds on OrderTest to drive delivery notes end to end against the test database. SetUp points
// the note code at 'BL' and zeroes its counter, so the first saved note is numbered BL0001. The
// helpers build orders and saved notes through DeliveryNoteEdit in the call order the tests rely
// on: openNew, then setKind, then chooseOrder or chooseClient, then one add and one setQuantity
// per line, then save. They also read delivered quantities and note fields back from the tables.
// snapshot() renders every row of the touched tables as text, so a test can prove that a refused
// or failed operation wrote nothing.
class Deliveries : public OrderTest {
protected:
    void SetUp() override
    {
        // The base SetUp prepares the database and must run before the BL codification and counter
        // are changed.
        OrderTest::SetUp();
        sql(QStringLiteral("UPDATE Codification SET Code_bl = 'BL'"));
        // Deleting before inserting leaves exactly one BL counter row at 0, whatever the base
        // fixture created.
        sql(QStringLiteral("DELETE FROM compteur WHERE code_table = 'BL'"));
        sql(QStringLiteral(
            "INSERT INTO compteur (table_name, code_table, valeur) VALUES ('livraison_client', "
            "'BL', 0)"));
    }

    // An order of CL01: 2 A1 at 100, 1 A2 at 50.
    QString deliveryOrder() { return newOrder(QStringLiteral("CL01"), {{"A1", 2, 100}, {"A2", 1, 50}}); }
    // Ids come back in ascending num_ligne; the tests index them as l[0], l[1], l[2] for the lines
    // in the order given to newOrder.
    QList<int> orderLines(const QString &order)
    {
        QList<int> out;
        for (const QVariantList &r :
             db().rows(QStringLiteral("SELECT num_ligne FROM Detail_Commande WHERE Num_commande = ? ORDER BY "
                                      "num_ligne"),
                       {order}))
            out << r.value(0).toInt();
        return out;
    }
    double delivered(const char *table, int lineId)
    {
        return value(QStringLiteral("SELECT Qte_livre FROM %1 WHERE num_ligne = ?").arg(QLatin1String(table)),
                     {lineId})
            .toDouble();
    }
    double orderDelivered(int lineId) { return delivered("Detail_Commande", lineId); }

    // A saved note of order `order` delivering `qty` of each origin line given.
    DeliveryNoteSave orderNote(const QString &order, const QList<std::pair<int, double>> &lines)
    {
        // EXPECT rather than ASSERT because the helper returns a value: a failure is recorded and
        // the caller still gets whatever save produced.
        DeliveryNoteEdit note(*module);
        EXPECT_TRUE(note.openNew().ok());
        EXPECT_TRUE(note.setKind(DeliveryOrigin::Order).ok());
        EXPECT_TRUE(note.chooseOrder(order).ok());
        // setQuantity acts on the line addOriginLine has just added, so each pair is added and
        // then sized before the next one.
        for (const auto &[line, qty] : lines) {
            const Refusal added = note.addOriginLine(line);
            EXPECT_TRUE(added.ok()) << added.text().toStdString();
            const Refusal set = note.setQuantity(qty);
            EXPECT_TRUE(set.ok()) << set.text().toStdString();
        }
        const DeliveryNoteSave s = note.save();
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s;
    }
    // A saved direct note of `client` with (article, quantity) lines.
    DeliveryNoteSave directNote(const QString &client, const QList<std::pair<QString, double>> &lines)
    {
        // No kind is set here; the tests treat the note this saves as a direct note, one that
        // touches no order.
        DeliveryNoteEdit note(*module);
        EXPECT_TRUE(note.openNew().ok());
        EXPECT_TRUE(note.chooseClient(client).ok());
        for (const auto &[article, qty] : lines) {
            EXPECT_TRUE(note.addArticle(article, true).ok());
            EXPECT_TRUE(note.setQuantity(qty).ok());
        }
        const DeliveryNoteSave s = note.save();
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s;
    }
    // Each row becomes "table:cell|cell|…", ordered by its first two columns. Two snapshots are
    // equal only if every listed table holds the same rows with the same values.
    QStringList snapshot()
    {
        // compteur is included so that a consumed note number also counts as a write; tables not
        // listed here are never compared.
        static const char *tables[] = {"Commande_Client", "Detail_Commande",  "Facture",   "facture_ligne",
                                       "facturecli_taxe", "Reglement_Client", "Livraison", "Detail_Livraison",
                                       "encours_stock",   "compteur"};
        QStringList out;
        for (const char *t : tables)
            for (const QVariantList &row :
                 db().rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(t)))) {
                QStringList cells;
                for (const QVariant &v : row)
                    cells << v.toString();
                out << QLatin1String(t) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
            }
        return out;
    }
    // The users and mode_expedition tables the later tests change are reached through this session
    // database, not through db().
    tdv::db::Database &common() { return *module->Session1.openDatabase(QStringLiteral("quelsor")); }
    // The field name is spliced and the id is bound; a deleted note gives a null QVariant, which
    // the cancellation checks test with isNull.
    QVariant noteField(const QString &id, const char *field)
    {
        return value(
            QStringLiteral("SELECT %1 FROM Livraison WHERE Id_Livraison = ?").arg(QLatin1String(field)),
            {id});
    }
};

TEST_F(Deliveries, QuantitiesFlowToTheChosenOrderLineOnlyAndNeverBeyondWhatIsLeft)
{
    // A1 twice on the order (10 and 6), A2 once (4); 2 of the first A1 line
    // delivered already.
    const QString order = newOrder(QStringLiteral("CL01"), {{"A1", 10, 100}, {"A1", 6, 100}, {"A2", 4, 50}});
    // The size check guards the l[0..2] indexing below.
    const QList<int> l = orderLines(order);
    ASSERT_EQ(l.size(), 3);
    // Simulates an earlier delivery on the first A1 line: 10 ordered minus 2 delivered leaves the
    // 8 that addOriginLine proposes.
    sql(QStringLiteral("UPDATE Detail_Commande SET Qte_livre = 2 WHERE num_ligne = ?"), {l[0]});

    DeliveryNoteEdit note(*module);
    ASSERT_TRUE(note.openNew().ok());
    ASSERT_TRUE(note.setKind(DeliveryOrigin::Order).ok());
    ASSERT_TRUE(note.chooseOrder(order).ok());
    ASSERT_TRUE(note.addOriginLine(l[0]).ok());
    // What is left is proposed.
    EXPECT_DOUBLE_EQ(note.lines().fieldByName(QStringLiteral("Qte_livree"))->asFloat(), 8);
    // The same origin line cannot be added twice to one note.
    EXPECT_TRUE(note.addOriginLine(l[0]).is("strmsgArticleDejaInserer"));
    // Replaces the proposed 8 with 3; after save the first line reads 2 + 3 = 5 delivered.
    ASSERT_TRUE(note.setQuantity(3).ok());
    const DeliveryNoteSave s = note.save();
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    EXPECT_EQ(s.number, QStringLiteral("BL0001"));
    EXPECT_DOUBLE_EQ(orderDelivered(l[0]), 5); // 5 left of 10
    EXPECT_DOUBLE_EQ(orderDelivered(l[1]), 0); // the same article on another line: untouched
    EXPECT_DOUBLE_EQ(orderDelivered(l[2]), 0);

    // Modified from 3 to 4: 4 left.
    DeliveryNoteEdit again(*module);
    ASSERT_TRUE(again.open(s.id).ok());
    // Moves to the first line so that setQuantity edits it.
    again.lines().first();
    ASSERT_TRUE(again.setQuantity(4).ok());
    // Saving under its own number is allowed. The note's old 3 is replaced, not added to, so the
    // line reads 2 + 4 = 6.
    ASSERT_TRUE(again.save({QStringLiteral("BL"), QStringLiteral("0001")}).ok());
    EXPECT_DOUBLE_EQ(orderDelivered(l[0]), 6);
    EXPECT_DOUBLE_EQ(orderDelivered(l[1]), 0);

    // More than what is left (4, this note's own 4 counted back) is refused.
    ASSERT_TRUE(again.open(s.id).ok());
    again.lines().first();
    // 10 ordered minus 6 delivered, plus this note's own 4, gives 8, so 9 is refused and 8 is
    // accepted.
    const Refusal beyond = again.setQuantity(9);
    EXPECT_TRUE(beyond.is("strmsgQtyExcedeLivrer"));
    EXPECT_EQ(beyond.text(), QStringLiteral("La quantité saisie excède le reste à livrer"));
    EXPECT_TRUE(again.setQuantity(8).ok());
    // Abandoning the edit writes nothing: the accepted 8 never reaches the order, which still
    // reads 6.
    again.cancel();
    EXPECT_DOUBLE_EQ(orderDelivered(l[0]), 6);

    // The second A1 line by its own note; a line fully delivered is refused.
    const DeliveryNoteSave second = orderNote(order, {{l[1], 2}});
    EXPECT_DOUBLE_EQ(orderDelivered(l[0]), 6);
    EXPECT_DOUBLE_EQ(orderDelivered(l[1]), 2);
    // Marks the A2 line as fully delivered by hand (4 of 4), so adding it is refused.
    sql(QStringLiteral("UPDATE Detail_Commande SET Qte_livre = 4 WHERE num_ligne = ?"), {l[2]});
    DeliveryNoteEdit third(*module);
    ASSERT_TRUE(third.openNew().ok());
    ASSERT_TRUE(third.setKind(DeliveryOrigin::Order).ok());
    ASSERT_TRUE(third.chooseOrder(order).ok());
    EXPECT_TRUE(third.addOriginLine(l[2]).is("strmsgQtyTotalyDelivered"));
    third.cancel();
    // The order is not flagged as delivered while lines remain open, for example the first line at
    // 6 of 10.
    EXPECT_FALSE(orderField(order, "Livrer").toBool());
    // Only the two saved notes' lines carry an order origin; the cancelled third note left no
    // detail row.
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison WHERE Type_Origine = 'CC'")).toInt(), 2);
}

TEST_F(Deliveries, SaveRefusalsKeepTheNoteOpenAndWriteNothing)
{
    const QString order = deliveryOrder();
    // An order flagged avoir is refused by chooseOrder.
    sql(QStringLiteral("UPDATE Commande_Client SET avoir = ? WHERE Num_Commande = ?"), {true, order});
    // Taken before any attempt; every refusal below must leave it unchanged.
    const QStringList before = snapshot();
    DeliveryNoteEdit note(*module);
    ASSERT_TRUE(note.openNew().ok());
    ASSERT_TRUE(note.setKind(DeliveryOrigin::Order).ok());
    const Refusal avoir = note.chooseOrder(order);
    EXPECT_TRUE(avoir.is("strmsgCommandeEnAvoir"));
    // The expected text is compared exactly, including the double space before the appended order
    // number.
    EXPECT_EQ(avoir.text(), QStringLiteral("La commande est en avoir  ") + order);
    // A refused choice leaves the header without an order, which is why save then refuses with
    // strmsgOrderRequired.
    EXPECT_TRUE(note.header().fieldByName(QStringLiteral("Num_commande"))->asString().isEmpty());
    EXPECT_TRUE(note.save().is("strmsgOrderRequired"));
    // The kind can still change because the note has no line yet. Once a line is added, setKind is
    // refused with strmsgKindFixed.
    ASSERT_TRUE(note.setKind(DeliveryOrigin::Direct).ok());
    // The client code is typed in lower case; the saved note stores CL01, as checked after save.
    ASSERT_TRUE(note.chooseClient(QStringLiteral("cl01")).ok());
    EXPECT_TRUE(note.save().is("strmsgMissingQtyOrId")); // no line
    ASSERT_TRUE(note.addArticle(QStringLiteral("A1")).ok());
    EXPECT_TRUE(note.addArticle(QStringLiteral("A1")).is("strmsgArticleInserted"));
    // A quantity of zero is refused, which leaves the line without a valid quantity until it is
    // corrected.
    EXPECT_TRUE(note.setQuantity(0).is("strmsgQtyInvalid"));
    EXPECT_TRUE(note.setKind(DeliveryOrigin::Order).is("strmsgKindFixed"));
    // None of the refusals above, nor the refused saves, wrote any row or used a number.
    EXPECT_EQ(snapshot(), before);
    // The note is still open: a correction saves it.
    ASSERT_TRUE(note.setQuantity(2).ok());
    const DeliveryNoteSave s = note.save();
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    EXPECT_EQ(noteField(s.id, "Code_Client").toString(), QStringLiteral("CL01"));
    // A direct note changes no order.
    EXPECT_EQ(value(QStringLiteral("SELECT SUM(Qte_livre) FROM Detail_Commande")).toDouble(), 0);

    // A second note may not take the first one's number in the same year;
    // keeping its own number is accepted.
    const DeliveryNoteSave other = directNote(QStringLiteral("CL01"), {{"A2", 1}});
    DeliveryNoteEdit renumber(*module);
    ASSERT_TRUE(renumber.open(other.id).ok());
    EXPECT_TRUE(renumber.save({QStringLiteral("BL"), QStringLiteral("0001")}).is("strmsgNumberUsed"));
    EXPECT_TRUE(renumber.save({QStringLiteral("BL"), QStringLiteral("0002")}).ok());
}

TEST_F(Deliveries, ValidationNeedsAnInvoiceAndCancellingGivesBackExactlyItsOwnQuantities)
{
    // With this setting, saved notes write pending stock rows of type BL, one per line: the first
    // note's 3 lines plus the second note's 1 line give 4.
    ValidationStockVente = QStringLiteral("LIVRAISON");
    const QString order = newOrder(QStringLiteral("CL01"), {{"A1", 10, 100}, {"A1", 6, 100}, {"A2", 4, 50}});
    const QList<int> l = orderLines(order);
    // The first note fully delivers l[0] and l[1] and delivers 1 of 4 on l[2]; the second note
    // adds 3, so l[2] is complete and the order becomes delivered.
    const DeliveryNoteSave first = orderNote(order, {{l[0], 10}, {l[1], 6}, {l[2], 1}});
    const DeliveryNoteSave second = orderNote(order, {{l[2], 3}});
    EXPECT_TRUE(orderField(order, "Livrer").toBool());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'BL'")).toInt(), 4);

    // A direct note cannot be validated; nor a note whose order's invoice is
    // not validated.
    const DeliveryNoteSave direct = directNote(QStringLiteral("CL01"), {{"A2", 1}});
    // Both the direct note and the order note are refused with the same key, because no validated
    // invoice backs either of them.
    EXPECT_TRUE(tdv::data::validateDeliveryNote(*module, direct.id).is("strmsgMustInvoiceFirst"));
    EXPECT_TRUE(tdv::data::validateDeliveryNote(*module, first.id).is("strmsgMustInvoiceFirst"));
    EXPECT_FALSE(noteField(first.id, "Valider").toBool());

    // Cancelling the first note gives back its quantities only; the order is
    // no longer delivered and names the note that remains.
    ASSERT_TRUE(tdv::data::cancelDeliveryNote(*module, first.id).ok());
    EXPECT_DOUBLE_EQ(orderDelivered(l[0]), 0);
    EXPECT_DOUBLE_EQ(orderDelivered(l[1]), 0);
    EXPECT_DOUBLE_EQ(orderDelivered(l[2]), 3);
    EXPECT_FALSE(orderField(order, "Livrer").toBool());
    EXPECT_EQ(orderField(order, "Num_Livraison").toString(), second.number);
    // The note row itself is gone, so its number reads as null, and its detail rows are deleted
    // too.
    EXPECT_TRUE(noteField(first.id, "Num_Livraison").isNull());
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison WHERE Id_Livraison = ?"), {first.id})
            .toInt(),
        0);
    // 4 pending rows, plus 1 for the direct note, minus the cancelled note's 3, leaves 2.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'BL'")).toInt(), 2);

    // A validated note is not cancelled.
    sql(QStringLiteral("UPDATE Livraison SET Valider = ? WHERE Id_Livraison = ?"), {true, second.id});
    const QStringList before = snapshot();
    EXPECT_TRUE(tdv::data::cancelDeliveryNote(*module, second.id).is("strmsgDejaValider"));
    EXPECT_EQ(snapshot(), before);

    // Cancelling the only line of a note deletes the note; the direct one
    // changes no order.
    ASSERT_TRUE(tdv::data::cancelDeliveryLine(
                    *module, direct.id,
                    value(QStringLiteral("SELECT num_ligne FROM Detail_Livraison WHERE Id_Livraison = ?"),
                          {direct.id})
                        .toInt())
                    .ok());
    EXPECT_TRUE(noteField(direct.id, "Num_Livraison").isNull());
    EXPECT_DOUBLE_EQ(orderDelivered(l[2]), 3);
}

TEST_F(Deliveries, ANoteFromAnInvoiceDeliversTheInvoiceLinesAndNeverAnOrder)
{
    // This order exists only to show that a note drawn from an invoice leaves it untouched.
    const QString order = deliveryOrder();
    const int invoice = newInvoice(QStringLiteral("CL01"), {{"A1", 5, 100}, {"A2", 2, 50}});
    const int invoiceLine =
        value(QStringLiteral("SELECT MIN(num_ligne) FROM facture_ligne WHERE id_fact = ?"), {invoice})
            .toInt();
    DeliveryNoteEdit note(*module);
    ASSERT_TRUE(note.openNew().ok());
    ASSERT_TRUE(note.setKind(DeliveryOrigin::Invoice).ok());
    // An invoice can be chosen only after a client, and only an invoice of that client.
    EXPECT_TRUE(note.chooseInvoice(invoice).is("strmsgSelectClient"));
    ASSERT_TRUE(note.chooseClient(QStringLiteral("CL02")).ok());
    EXPECT_TRUE(note.chooseInvoice(invoice).is("strmsgInvoiceNotOfClient"));
    ASSERT_TRUE(note.chooseClient(QStringLiteral("CL01")).ok());
    ASSERT_TRUE(note.chooseInvoice(invoice).ok());
    ASSERT_TRUE(note.addOriginLine(invoiceLine).ok());
    ASSERT_TRUE(note.setQuantity(3).ok());
    const DeliveryNoteSave s = note.save();
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    // The delivered 3 goes to the invoice line's Qte_livre column.
    EXPECT_DOUBLE_EQ(delivered("facture_ligne", invoiceLine), 3);
    EXPECT_EQ(
        value(QStringLiteral("SELECT SUM(Qte_livre) FROM Detail_Commande WHERE Num_commande = ?"), {order})
            .toDouble(),
        0);
    // Validating a note from an invoice needs nothing more.
    ASSERT_TRUE(tdv::data::validateDeliveryNote(*module, s.id).ok());
    EXPECT_TRUE(noteField(s.id, "Valider").toBool());
    // A second validation of the same note is refused.
    EXPECT_TRUE(tdv::data::validateDeliveryNote(*module, s.id).is("strmsgDejaValider"));
    // Valider is reset by hand because a validated note cannot be cancelled. Cancelling then takes
    // the 3 back off the invoice line.
    sql(QStringLiteral("UPDATE Livraison SET Valider = ? WHERE Id_Livraison = ?"), {false, s.id});
    ASSERT_TRUE(tdv::data::cancelDeliveryNote(*module, s.id).ok());
    EXPECT_DOUBLE_EQ(delivered("facture_ligne", invoiceLine), 0);
}

TEST_F(Deliveries, TheOrderConversionKeepsEachLinesOriginSoItsCancellationGivesBackExactly)
{
    const QString order = newOrder(QStringLiteral("CL01"), {{"A1", 10, 100}, {"A1", 6, 100}});
    const QList<int> l = orderLines(order);
    QString bl;
    // The conversion writes the new note's number into bl, and the note's id is looked up from
    // that number.
    ASSERT_TRUE(tdv::data::transferOrderToDelivery(*module, order, &bl).ok());
    const QString id =
        value(QStringLiteral("SELECT Id_Livraison FROM Livraison WHERE Num_Livraison = ?"), {bl}).toString();
    // Each converted line records the order origin and its own order line, so the two A1 lines
    // stay distinct.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_Livraison WHERE Type_Origine = 'CC' AND "
                                   "Ligne_Origine IN (?, ?)"),
                    {l[0], l[1]})
                  .toInt(),
              2);
    // The second line partly given back by hand (as if part were refused at
    // the door), then the whole note cancelled: each line gets its own.
    sql(QStringLiteral("UPDATE Detail_Commande SET Qte_livre = 6 WHERE num_ligne = ?"), {l[1]});
    // Cancellation subtracts each detail row from the line named in its origin, so both lines end
    // at 0 and the order is no longer delivered.
    ASSERT_TRUE(tdv::data::cancelDeliveryNote(*module, id).ok());
    EXPECT_DOUBLE_EQ(orderDelivered(l[0]), 0);
    EXPECT_DOUBLE_EQ(orderDelivered(l[1]), 0);
    EXPECT_FALSE(orderField(order, "Livrer").toBool());
}

TEST_F(Deliveries, GroupingTwoNotesOfOneClientMakesOneFullyDeliveredInvoice)
{
    // The scenario runs once per mode; SCOPED_TRACE labels any failure with the mode it came from.
    for (const bool cumulate : {true, false}) {
        SCOPED_TRACE(cumulate ? "cumulated" : "not cumulated");
        // Notes and invoices are cleared each round. compteur is not reset, so the second round's
        // notes and invoice get new numbers.
        for (const char *t :
             {"Livraison", "Detail_Livraison", "Facture", "facture_ligne", "Reglement_Client"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
        const DeliveryNoteSave a = directNote(QStringLiteral("CL01"), {{"A1", 3}});
        const DeliveryNoteSave b = directNote(QStringLiteral("CL01"), {{"A1", 2}});
        // The second note's price differs; the lines carry their costs.
        sql(QStringLiteral("UPDATE Detail_Livraison SET Pu = 90, pamp = 70 WHERE Id_Livraison = ?"), {b.id});
        sql(QStringLiteral("UPDATE Detail_Livraison SET pamp = 40 WHERE Id_Livraison = ?"), {a.id});
        int id = 0;
        QString number;
        // id and number receive the new invoice's key and its number.
        const Refusal out = tdv::data::groupDeliveryNotes(*module, {a.id, b.id}, cumulate, &id, &number);
        ASSERT_TRUE(out.ok()) << out.text().toStdString();
        const auto lines = db().rows(
            QStringLiteral("SELECT Code_article, Qte_commande, Qte_livre, Pu, Pamp FROM facture_ligne "
                           "WHERE id_fact = ? ORDER BY num_ligne"),
            {id});
        // Cumulating merges the same article from both notes into one line of 3 + 2, ignoring b's
        // own price of 90.
        if (cumulate) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_DOUBLE_EQ(lines[0].value(1).toDouble(), 5);
            EXPECT_DOUBLE_EQ(lines[0].value(2).toDouble(), 5);
            EXPECT_DOUBLE_EQ(lines[0].value(3).toDouble(), 100); // the article's price for 5
            EXPECT_DOUBLE_EQ(lines[0].value(4).toDouble(), 52);  // (3 x 40 + 2 x 70) / 5
        } else {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_DOUBLE_EQ(lines[0].value(1).toDouble(), 3);
            EXPECT_DOUBLE_EQ(lines[1].value(1).toDouble(), 2);
            EXPECT_DOUBLE_EQ(lines[0].value(3).toDouble(), 100);
            EXPECT_DOUBLE_EQ(lines[1].value(3).toDouble(), 90);
            EXPECT_DOUBLE_EQ(lines[0].value(4).toDouble(), 40);
            EXPECT_DOUBLE_EQ(lines[1].value(4).toDouble(), 70);
            // Every line is invoiced as fully delivered: the delivered quantity equals the ordered
            // quantity.
            for (const QVariantList &r : lines)
                EXPECT_DOUBLE_EQ(r.value(2).toDouble(), r.value(1).toDouble());
        }
        for (const QString &note : {a.id, b.id}) {
            EXPECT_TRUE(noteField(note, "transf_fact").toBool());
            EXPECT_EQ(noteField(note, "Id_Facture").toInt(), id);
        }
        // The invoice row is found by Num_Ligne = id; its note text names b, the last of the ids
        // passed.
        EXPECT_EQ(value(QStringLiteral("SELECT Note FROM Facture WHERE Num_Ligne = ?"), {id}).toString(),
                  QStringLiteral("Facture issue de la livraison : ") + b.number);
        EXPECT_EQ(value(QStringLiteral("SELECT Num_Fact FROM Facture WHERE Num_Ligne = ?"), {id}).toString(),
                  number);
        // Grouped once only; a grouped note is not cancelled on its own.
        const QStringList before = snapshot();
        // The out-parameters can be omitted here; the call is refused because a has already been
        // grouped.
        EXPECT_TRUE(tdv::data::groupDeliveryNotes(*module, {a.id}, true).is("strmsgAlreadyInvoiced"));
        EXPECT_TRUE(tdv::data::cancelDeliveryNote(*module, a.id).is("strmsgAlreadyInvoiced"));
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Deliveries, GroupingRefusesMixedClientsValidatedAndPendingNotesWritingNothing)
{
    const DeliveryNoteSave a = directNote(QStringLiteral("CL01"), {{"A1", 3}});
    const DeliveryNoteSave other = directNote(QStringLiteral("CL02"), {{"A1", 1}});
    const DeliveryNoteSave validated = directNote(QStringLiteral("CL01"), {{"A2", 1}});
    // Marked validated by hand, so that grouping it is refused with strmsgPiecesValidees.
    sql(QStringLiteral("UPDATE Livraison SET Valider = ? WHERE Id_Livraison = ?"), {true, validated.id});
    // Set after the first three notes, so the pending note is saved with the setting in force; the
    // assertion confirms a pending stock row exists.
    ValidationStockVente = QStringLiteral("LIVRAISON");
    const DeliveryNoteSave pending = directNote(QStringLiteral("CL01"), {{"A2", 2}});
    ASSERT_GT(value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'BL'")).toInt(), 0);
    // Each case pairs the valid note a with one bad partner; an id that matches no note gives
    // strmsgNotFound.
    const struct {
        QStringList ids;
        const char *key;
    } cases[] = {
        {{a.id, other.id}, "strmsgClientsDifferents"},
        {{a.id, validated.id}, "strmsgPiecesValidees"},
        {{a.id, pending.id}, "strmsgPendingStock"},
        {{a.id, QStringLiteral("99999999")}, "strmsgNotFound"},
    };
    const QStringList before = snapshot();
    // One snapshot serves every case, since each refusal must leave the tables exactly as they
    // were.
    for (const auto &c : cases) {
        EXPECT_TRUE(tdv::data::groupDeliveryNotes(*module, c.ids, true).is(c.key)) << c.key;
        EXPECT_EQ(snapshot(), before) << c.key;
    }
}

TEST_F(Deliveries, EveryOperationIsAllOrNothing)
{
    ValidationStockVente = QStringLiteral("LIVRAISON");
    // run performs the operation and returns its result; check verifies its effect once it has
    // completed with no injected failure.
    struct Operation {
        const char *name;
        std::function<Refusal()> run;
        std::function<void()> check;
    };
    QString order;
    QList<int> l;
    DeliveryNoteSave saved, directA, directB;
    // Returns the smallest detail line id of a note, which is its only line for the notes built
    // here.
    const auto lineOf = [&](const QString &id) {
        return value(QStringLiteral("SELECT MIN(num_ligne) FROM Detail_Livraison WHERE Id_Livraison = ?"),
                     {id})
            .toInt();
    };
    const std::vector<Operation> operations = {
        {"new note",
         [&] {
             DeliveryNoteEdit n(*module);
             n.openNew();
             n.setKind(DeliveryOrigin::Order);
             n.chooseOrder(order);
             n.addOriginLine(l[1]);
             n.setQuantity(1);
             return Refusal(n.save());
         },
         [&] { EXPECT_DOUBLE_EQ(orderDelivered(l[1]), 1); }},
        {"modified note",
         [&] {
             DeliveryNoteEdit n(*module);
             n.open(saved.id);
             n.lines().first();
             n.setQuantity(1);
             // Renumbered to BL0077, and the check confirms the pending stock row follows the new
             // number.
             return Refusal(n.save({QStringLiteral("BL"), QStringLiteral("0077")}));
         },
         [&] {
             // The quantity goes from 2 to 1, so the first order line reads 1.
             EXPECT_DOUBLE_EQ(orderDelivered(l[0]), 1);
             EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM encours_stock WHERE num_piece = 'BL0077'"))
                           .toInt(),
                       1);
         }},
        {"cancel note", [&] { return tdv::data::cancelDeliveryNote(*module, saved.id); },
         [&] {
             EXPECT_DOUBLE_EQ(orderDelivered(l[0]), 0);
             EXPECT_TRUE(noteField(saved.id, "Num_Livraison").isNull());
         }},
        {"cancel line", [&] { return tdv::data::cancelDeliveryLine(*module, saved.id, lineOf(saved.id)); },
         [&] { EXPECT_DOUBLE_EQ(orderDelivered(l[0]), 0); }},
        {"group",
         [&] {
             // Grouping refuses notes with pending stock, so those rows are removed. They were
             // already deleted before the snapshot, so this delete changes nothing the snapshot
             // compares.
             sql(QStringLiteral("DELETE FROM encours_stock WHERE type_piece = 'BL'"));
             return tdv::data::groupDeliveryNotes(*module, {directA.id, directB.id}, true);
         },
         [&] { EXPECT_TRUE(noteField(directB.id, "transf_fact").toBool()); }},
    };
    // Each operation starts from a rebuilt data set: tables emptied, the CC and BL counters
    // zeroed, then one order note and two direct notes saved again.
    for (const Operation &op : operations) {
        for (const char *table : {"Commande_Client", "Detail_Commande", "Facture", "facture_ligne",
                                  "Reglement_Client", "Livraison", "Detail_Livraison", "encours_stock"})
            sql(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        sql(QStringLiteral("UPDATE compteur SET valeur = 0 WHERE code_table IN ('CC', 'BL')"));
        order = deliveryOrder();
        l = orderLines(order);
        saved = orderNote(order, {{l[0], 2}});
        directA = directNote(QStringLiteral("CL01"), {{"A1", 3}});
        directB = directNote(QStringLiteral("CL01"), {{"A1", 2}});
        if (QLatin1String(op.name) == QLatin1String("group"))
            sql(QStringLiteral("DELETE FROM encours_stock WHERE type_piece = 'BL'"));
        const QStringList before = snapshot();
        // Attempt k throws at the k-th document step. The loop stops at the first attempt that
        // finishes with fewer steps than failAt, so every step has been failed once.
        for (int failAt = 1;; ++failAt) {
            int steps = 0;
            // The hook runs at each document step; throwing EngineError there stands in for a
            // write failure partway through the operation.
            TDataModule1::documentStepHook() = [&](const QString &) {
                if (++steps == failAt)
                    throw tdv::db::EngineError(tdv::db::ErrorCode::General, QStringLiteral("disque plein"));
            };
            const Refusal out = op.run();
            // Cleared straight after run, so the snapshot, the checks and the next setup run
            // without any injection.
            TDataModule1::documentStepHook() = {};
            // Fewer steps than failAt means the hook never threw, so the operation ran to
            // completion. failAt must exceed 1, or the operation wrote without passing through any
            // hooked step.
            if (steps < failAt) {
                ASSERT_TRUE(out.ok()) << op.name << ": " << out.text().toStdString();
                EXPECT_GT(failAt, 1) << op.name << " wrote without a step";
                op.check();
                break;
            }
            EXPECT_FALSE(out.ok()) << op.name << ", failing at write " << failAt;
            // A failed attempt must roll back everything written before the failing step; because
            // it does, the same before snapshot holds for the next attempt.
            ASSERT_EQ(snapshot(), before) << op.name << ", failing at write " << failAt;
        }
    }
}

TEST_F(Deliveries, TheListFiltersWithBoundValuesAndRefusesABadFilter)
{
    const QString order = deliveryOrder();
    const QList<int> l = orderLines(order);
    const DeliveryNoteSave fromOrder = orderNote(order, {{l[0], 1}});
    const DeliveryNoteSave other = directNote(QStringLiteral("CL02"), {{"A1", 1}});
    // other is validated and redated so that the state and day filters each select exactly one of
    // the two notes.
    sql(QStringLiteral("UPDATE Livraison SET Valider = ? WHERE Id_Livraison = ?"), {true, other.id});
    sql(QStringLiteral("UPDATE Livraison SET Date_Livraison = ? WHERE Id_Livraison = ?"),
        {QDate(2026, 3, 31), other.id});
    using tdv::data::DeliveryListFilter;
    using tdv::data::DeliveryState;
    // Collects the ids in the order deliveryList returns them; the comparisons expect fromOrder
    // before other.
    const auto ids = [&](const DeliveryListFilter &f) {
        QStringList out;
        for (const tdv::data::DeliveryListRow &r : tdv::data::deliveryList(db(), f))
            out << r.id;
        return out;
    };
    EXPECT_EQ(ids({}), (QStringList{fromOrder.id, other.id}));
    // The client filter matches regardless of letter case.
    EXPECT_EQ(ids({.client = QStringLiteral("cl02")}), QStringList{other.id});
    EXPECT_EQ(ids({.order = order}), QStringList{fromOrder.id});
    EXPECT_EQ(ids({.state = DeliveryState::Validated}), QStringList{other.id});
    EXPECT_EQ(ids({.state = DeliveryState::NotValidated}), QStringList{fromOrder.id});
    EXPECT_EQ(ids({.from = QDate(2026, 3, 31), .to = QDate(2026, 3, 31)}), QStringList{other.id});
    // Typed text is a value, never SQL.
    const QString injected = QStringLiteral("CL01' OR '1'='1");
    // Bound as a value, the quoted text matches no client and no order, so both lists are empty.
    EXPECT_TRUE(ids({.client = injected}).isEmpty());
    EXPECT_TRUE(ids({.order = injected}).isEmpty());

    // checkDeliveryFilter refuses an unknown client or order and, when period is set, a missing
    // start, a missing end, or a start after the end.
    const struct {
        DeliveryListFilter filter;
        const char *key;
    } refusals[] = {
        {{.client = injected}, "strmsgClientUnknown"},
        {{.order = QStringLiteral("CC9999")}, "strmsgOrderUnknown"},
        {{.to = QDate(2026, 3, 1), .period = true}, "strmsgDebutPeriode"},
        {{.from = QDate(2026, 3, 1), .period = true}, "strmsgFinPeriode"},
        {{.from = QDate(2026, 3, 2), .to = QDate(2026, 3, 1), .period = true}, "strmsgPeriodeIncorrect"},
    };
    for (const auto &r : refusals)
        EXPECT_TRUE(tdv::data::checkDeliveryFilter(db(), r.filter).is(r.key)) << r.key;
    // Reversed dates yield the same message text even without the period flag.
    EXPECT_EQ(
        tdv::data::checkDeliveryFilter(db(), {.from = QDate(2026, 3, 2), .to = QDate(2026, 3, 1)}).text(),
        QStringLiteral("periode incorrect !"));
    // A known client with no dates passes the check.
    EXPECT_TRUE(tdv::data::checkDeliveryFilter(db(), {.client = QStringLiteral("CL01")}).ok());
}

TEST_F(Deliveries, TheNotePrintsThroughItsDocumentModel)
{
    // pdfText needs the pdftotext tool, so without it the test is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    const QString order = deliveryOrder();
    const QList<int> l = orderLines(order);
    const DeliveryNoteSave s = orderNote(order, {{l[0], 2}, {l[1], 1}});
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("bl.pdf"));
    // Exporting this single note is expected to return 1.
    EXPECT_EQ(tdv::data::exportDeliveryNotePdf(*module, s.id, pdf), 1);
    const QString text = tdv::report::testing::pdfText(pdf);
    // The extracted text must show the title, the note and order numbers, the client's name and
    // both articles.
    for (const QString &expected : {QStringLiteral("BON DE LIVRAISON"), s.number, order,
                                    QStringLiteral("Dupont"), QStringLiteral("A1"), QStringLiteral("A2")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
}

TEST_F(Deliveries, ALineMovesToAnotherWarehouseWithItsPendingRowUnlessItsStockMoved)
{
    ValidationStockVente = QStringLiteral("LIVRAISON");
    // Only D1 and D2 exist: A1 is stocked in both, while A2 is stocked in D1 only.
    sql(QStringLiteral("DELETE FROM Depot"));
    addDepot(QStringLiteral("D1"), QStringLiteral("Central"));
    addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
    setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 40);
    setDepotStock(2, QStringLiteral("D2"), QStringLiteral("A1"), 30);
    setDepotStock(3, QStringLiteral("D1"), QStringLiteral("A2"), 40);
    const QString order = deliveryOrder();
    const QList<int> l = orderLines(order);
    const DeliveryNoteSave s = orderNote(order, {{l[0], 2}, {l[1], 1}});
    const auto lineOf = [&](const char *article) {
        return value(QStringLiteral("SELECT num_ligne FROM Detail_Livraison WHERE Id_Livraison = ? AND "
                                    "Code_article = ?"),
                     {s.id, QString::fromLatin1(article)})
            .toInt();
    };
    const int a1 = lineOf("A1"), a2 = lineOf("A2");
    // Each entry reads "detail depot/pending depot" for a1 and a2; values are trimmed so that
    // padded column values compare equal.
    const auto depots = [&] {
        QStringList out;
        for (const int line : {a1, a2})
            out << value(QStringLiteral("SELECT CODE_DEPOT FROM Detail_Livraison WHERE num_ligne = ?"),
                         {line})
                           .toString()
                           .trimmed() +
                       QLatin1Char('/') +
                       value(
                           QStringLiteral("SELECT code_depot FROM encours_stock WHERE type_piece = 'BL' AND "
                                          "ligne_id = ?"),
                           {line})
                           .toString()
                           .trimmed();
        return out;
    };
    // Both lines start in D1, on the detail row and on the pending row alike.
    ASSERT_EQ(depots(), (QStringList{QStringLiteral("D1/D1"), QStringLiteral("D1/D1")}));

    // Below level 4, or a line of another note: refused before the dialog.
    UserLevel = 3;
    EXPECT_TRUE(tdv::data::checkDeliveryLineWarehouse(*module, s.id, a1).is("strmsgAccessLevel"));
    UserLevel = 5;
    // The sum of both ids plus 100 cannot be a line of this note, so the check gives
    // strmsgNotFound.
    EXPECT_TRUE(tdv::data::checkDeliveryLineWarehouse(*module, s.id, a1 + a2 + 100).is("strmsgNotFound"));
    ASSERT_TRUE(tdv::data::checkDeliveryLineWarehouse(*module, s.id, a1).ok());

    // The dialog's move: that line and its pending row only.
    const tdv::data::Refusal moved =
        tdv::data::changeLineWarehouse(*module, *tdv::data::documentKind(u"BL"),
                                       {.depot = QStringLiteral("D2"), .documentKey = s.id, .lineId = a1});
    ASSERT_TRUE(moved.ok()) << moved.text().toStdString();
    EXPECT_EQ(depots(), (QStringList{QStringLiteral("D2/D2"), QStringLiteral("D1/D1")}));

    // A line whose stock moved stays where it is, with its refusal message.
    sql(QStringLiteral("UPDATE Detail_Livraison SET num_mvt = 'MV000001' WHERE num_ligne = ?"), {a2});
    const Refusal posted = tdv::data::checkDeliveryLineWarehouse(*module, s.id, a2);
    EXPECT_TRUE(posted.is("strmsgLineMoved"));
    EXPECT_TRUE(
        posted.text().startsWith(QStringLiteral("La mise à jour sur cette ligne n'est pas autorisée.")));
}

TEST_F(Deliveries, ThePrintedNoteNamesTheClientsDeliveryAddressAndTheShippingMode)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    // CL01 gets an address of type F and one of type L; only the type L address must appear on the
    // printed note.
    sql(QStringLiteral("INSERT INTO Adresse_cli (Id_adr, Code_client, adr_line1, adr_type, ville, code_post) "
                       "VALUES (1, 'CL01', '3 rue des Factures', 'F', 'Oran', '31000'), (2, 'CL01', "
                       "'Zone industrielle lot 12', 'L', 'Blida', '09000')"));
    // The shipping modes live in the session database and are replaced by two known ones; the
    // first note then uses mode 4.
    common().exec(QStringLiteral("DELETE FROM mode_expedition"));
    common().exec(
        QStringLiteral("INSERT INTO mode_expedition (EXP_ID, LIBELLE, DELAI) VALUES (1, 'Par route', "
                       "2), (4, 'Messagerie express', 3)"));
    const QString order = deliveryOrder();
    const QList<int> l = orderLines(order);
    const DeliveryNoteSave withMode = orderNote(order, {{l[0], 1}});
    sql(QStringLiteral("UPDATE Livraison SET expedition_id = 4 WHERE Id_Livraison = ?"), {withMode.id});
    // A note of a client without delivery address, without shipping mode.
    const DeliveryNoteSave plain = directNote(QStringLiteral("CL02"), {{"A2", 1}});
    QTemporaryDir dir;
    // Exports one PDF per note id into the temporary directory and returns its extracted text.
    const auto printed = [&](const QString &id) {
        const QString pdf = dir.filePath(id + QStringLiteral(".pdf"));
        EXPECT_EQ(tdv::data::exportDeliveryNotePdf(*module, id, pdf), 1);
        return tdv::report::testing::pdfText(pdf);
    };
    const QString text = printed(withMode.id);
    for (const QString &expected :
         {QStringLiteral("Adresse de livraison"), QStringLiteral("Zone industrielle lot 12"),
          QStringLiteral("09000 Blida"), QStringLiteral("Messagerie express")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    // The type F address and the unused shipping mode must be absent from the print.
    EXPECT_FALSE(text.contains(QStringLiteral("3 rue des Factures"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Par route")));

    const QString other = printed(plain.id);
    // A note without an address or a mode still prints and shows its own number.
    EXPECT_TRUE(other.contains(plain.number)) << other.toStdString();
    for (const QString &absent : {QStringLiteral("Zone industrielle"), QStringLiteral("Messagerie express")})
        EXPECT_FALSE(other.contains(absent)) << absent.toStdString();
}

TEST_F(Deliveries, TheTemplateOpensInTheDesignerForLevelFiveWithTheUsersOwnPassword)
{
    // The admin user's Number is fetched; the user then gets the hash of s3cret and level 5.
    const int user =
        common().scalar(QStringLiteral("SELECT Number FROM users WHERE UserName = 'admin'")).toInt();
    common().exec(QStringLiteral("UPDATE users SET Pwd = ?, Level = 5 WHERE Number = ?"),
                  {tdv::os::hashPassword(QStringLiteral("s3cret")), user});
    // An empty key means access is allowed. The password match is case-sensitive, an empty
    // password is refused, and level 4 is refused even with the right password.
    const struct {
        int level;
        const char *typed;
        const char *key; // empty: allowed
    } cases[] = {{5, "s3cret", ""},
                 {5, "S3CRET", "strmsgWrongPassword"},
                 {5, "", "strmsgWrongPassword"},
                 {4, "s3cret", "strmsgAccessLevel"}};
    for (const auto &c : cases) {
        // The level is set for each case before the check runs.
        common().exec(QStringLiteral("UPDATE users SET Level = ? WHERE Number = ?"), {c.level, user});
        const Refusal out = tdv::data::mayEditDeliveryTemplate(common(), user, QString::fromLatin1(c.typed));
        // The key is compared directly, so the allowed case expects the empty key.
        EXPECT_EQ(out.key, QString::fromLatin1(c.key)) << c.level << " " << c.typed;
    }
    // A user number offset by 1000 from admin's is expected to be refused.
    EXPECT_FALSE(tdv::data::mayEditDeliveryTemplate(common(), user + 1000, QStringLiteral("s3cret")).ok());
}
