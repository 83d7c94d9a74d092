// Client credit notes: what an invoice leaves to credit, the save with its
// number and the invoice's flags, the validation with its stock return (two
// articles in two warehouses, a kit, a failure half-way), the deletion, the
// cancellation of an article and the refund, on stored rows.

#include "invoice_fixture.h"

#include "datalayer/documents/CreditNotes.h"
#include "platform/db/DateValues.h"

#include <gtest/gtest.h>

using namespace tdv::data;

namespace {

// Every test starts with the "AV" prefix and an AV counter at 6, so the first saved credit note is
// numbered AV0007. Two warehouses D1 and D2 are set up, A1 with 10 in D1 and A2 with 4 in D1 and
// none in D2.
class CreditNotes : public InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        // The nomenclature mode is saved here and put back in TearDown because the kit test
        // changes it to "v".
        savedMode_ = ModeGestionNomen;
        sql(QStringLiteral("UPDATE Codification SET Code_avoir_client = 'AV'"));
        // Delete then insert leaves exactly one AV counter row, whatever the base fixture wrote.
        sql(QStringLiteral("DELETE FROM compteur WHERE code_table = 'AV'"));
        sql(QStringLiteral(
            "INSERT INTO compteur (table_name, code_table, valeur) VALUES ('avoir_client', 'AV', 6)"));
        addDepot(QStringLiteral("D1"), QStringLiteral("Central"));
        addDepot(QStringLiteral("D2"), QStringLiteral("Annexe"));
        // A1: 10 in D1 at a PAMP of 4 (landed cost 6); A2: 4 in D1 at 7, none in D2.
        sql(QStringLiteral("UPDATE Article SET PAMP = 4, PU_REVIENT = 6 WHERE Code_article = 'A1'"));
        sql(QStringLiteral("UPDATE Article SET PAMP = 7, PU_REVIENT = 7 WHERE Code_article = 'A2'"));
        setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
        setDepotStock(2, QStringLiteral("D1"), QStringLiteral("A2"), 4);
    }
    void TearDown() override
    {
        ModeGestionNomen = savedMode_;
        InvoiceTest::TearDown();
    }

    // An invoice of `client`; the lines of A2 were taken from D2 at a cost of 8,
    // the others from D1 at 5.
    int soldInvoice(const QList<Line> &lines, const QString &client = QStringLiteral("CL01"))
    {
        // The order of the two updates matters: the first puts every line in D1 at 5, and the
        // second then moves only the A2 lines to D2 at 8.
        const int id = newInvoice(client, lines);
        sql(QStringLiteral("UPDATE facture_ligne SET code_depot = 'D1', Pamp = 5 WHERE id_fact = ?"), {id});
        sql(QStringLiteral("UPDATE facture_ligne SET code_depot = 'D2', Pamp = 8 WHERE id_fact = ? AND "
                           "Code_article = 'A2'"),
            {id});
        return id;
    }
    // A saved credit note of the given lines (article, quantity) of the invoice.
    CreditNoteSave credit(int invoiceId, const QList<QPair<QString, double>> &lines,
                          const QString &client = QStringLiteral("CL01"))
    {
        // Each line gets a Pu of 10 and a VAT rate of 19 whatever the invoice says. The save
        // result is returned without being asserted, so a test can check a refusal; only openNew
        // and setInvoice must succeed.
        CreditNoteEdit note(*module);
        EXPECT_TRUE(note.openNew().ok());
        note.setClient(client);
        EXPECT_TRUE(note.setInvoice(invoiceId).ok());
        for (const auto &l : lines) {
            note.lines().append();
            note.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(l.first);
            note.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(l.second);
            note.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(10);
            note.lines().fieldByName(QStringLiteral("Taux_tva"))->setAsFloat(19);
            note.lines().post();
        }
        return note.save();
    }
    QString invoiceField(const char *field, int id)
    {
        // The column name is formatted into the SQL text; callers pass only fixed column names.
        return value(QStringLiteral("SELECT %1 FROM Facture WHERE Num_Ligne = ?").arg(QLatin1String(field)),
                     {id})
            .toString();
    }
    bool noteValidated(int id)
    {
        return value(QStringLiteral("SELECT Valider FROM Avoir WHERE Num_Ligne = ?"), {id}).toBool();
    }
    int counterAv()
    {
        return value(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = 'AV'")).toInt();
    }
    // Whether another workstation would find `table` write-locked.
    bool busyElsewhere(const char *table)
    {
        // A second connection on the same session and company alias. lockTable throws EngineError
        // when the table is held, and a lock it does take is released at once, so the probe leaves
        // nothing locked.
        tdv::db::Database other(&module->Session1, QStringLiteral("other"));
        other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        other.open();
        try {
            other.lockTable(QString::fromLatin1(table));
            other.unlockTable(QString::fromLatin1(table));
            return false;
        } catch (const tdv::db::EngineError &) {
            return true;
        }
    }

private:
    QString savedMode_;
};

// Five articles, A4 at a VAT rate of 7 and the others at 19. Every line must carry the single
// number AV0007 and the invoice's number and client.
TEST_F(CreditNotes, WholeInvoiceGivesEveryLineTheNextNumberAndFlagsTheInvoice)
{
    for (int i = 3; i <= 5; ++i)
        addArticle({i, QStringLiteral("A%1").arg(i), 10});
    const int invoice = soldInvoice({{QStringLiteral("A1"), 3, 10},
                                     {QStringLiteral("A2"), 2, 25.5},
                                     {QStringLiteral("A3"), 1, 4},
                                     {QStringLiteral("A4"), 4, 2.5, 7},
                                     {QStringLiteral("A5"), 1, 100}});
    const CreditNoteSave s = creditWholeInvoice(*module, QStringLiteral("CL01"), invoice, QDate(2026, 3, 20));
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    EXPECT_EQ(s.number, QStringLiteral("AV0007"));
    EXPECT_EQ(counterAv(), 7);

    const auto lines = db().rows(QStringLiteral("SELECT Code_article, Qte_commande, Pu, Taux_tva, Num_Avoir, "
                                                "Num_Fact, Code_client FROM Detail_avoir WHERE ID_AVOIR = ? "
                                                "ORDER BY Num_Ligne"),
                                 {s.id});
    ASSERT_EQ(lines.size(), 5u);
    const QStringList articles{"A1", "A2", "A3", "A4", "A5"};
    const QList<double> qty{3, 2, 1, 4, 1}, pu{10, 25.5, 4, 2.5, 100}, vat{19, 19, 19, 7, 19};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i].value(0).toString(), articles[i]);
        EXPECT_DOUBLE_EQ(lines[i].value(1).toDouble(), qty[i]);
        EXPECT_DOUBLE_EQ(lines[i].value(2).toDouble(), pu[i]);
        EXPECT_DOUBLE_EQ(lines[i].value(3).toDouble(), vat[i]);
        EXPECT_EQ(lines[i].value(4).toString(), QStringLiteral("AV0007"));
        EXPECT_EQ(lines[i].value(5).toString(), invoiceField("Num_Fact", invoice));
        EXPECT_EQ(lines[i].value(6).toString(), QStringLiteral("CL01"));
    }
    // 30 + 51 + 4 + 10 + 100 = 195; VAT 19 % of 185 and 7 % of 10.
    const CreditNoteTotals t = creditNoteTotals(db(), s.id);
    EXPECT_DOUBLE_EQ(t.totalHt.toDouble(), 195);
    EXPECT_DOUBLE_EQ(t.totalTva.toDouble(), 35.15 + 0.7);
    EXPECT_EQ(invoiceField("Num_Avoir", invoice), QStringLiteral("AV0007"));
    EXPECT_TRUE(
        value(QStringLiteral("SELECT Transf_avoir FROM Facture WHERE Num_Ligne = ?"), {invoice}).toBool());
    EXPECT_EQ(value(QStringLiteral("SELECT Date_avoir FROM Avoir WHERE Num_Ligne = ?"), {s.id}).toDate(),
              QDate(2026, 3, 20));
    // Saved and closed: nobody holds the credit notes' tables.
    EXPECT_FALSE(busyElsewhere("Avoir"));
    EXPECT_FALSE(busyElsewhere("compteur"));
}

// A1 was invoiced 3 and 2 are credited first, so 1 is left.
TEST_F(CreditNotes, WhatIsAlreadyCreditedIsDeducted)
{
    const int invoice = soldInvoice({{QStringLiteral("A1"), 3, 10}, {QStringLiteral("A2"), 2, 20}});
    ASSERT_TRUE(credit(invoice, {{QStringLiteral("A1"), 2}}).ok());

    // Beyond what is left (1 of A1), or an article the invoice does not
    // carry: refused, nothing written, the counter unmoved.
    struct Case {
        QString article;
        double quantity;
    };
    // A1 at 1.5 is over the remaining 1, and A9 is not on the invoice; both get the same refusal.
    // After each, the one earlier credit note and its line are unchanged and the counter stays at
    // 7.
    for (const Case &c : {Case{QStringLiteral("A1"), 1.5}, Case{QStringLiteral("A9"), 1}}) {
        SCOPED_TRACE(c.article.toStdString());
        const CreditNoteSave s = credit(invoice, {{c.article, c.quantity}});
        EXPECT_TRUE(s.is("strmsgBeyondInvoiced")) << s.text().toStdString();
        EXPECT_EQ(count("Avoir"), 1);
        EXPECT_EQ(count("Detail_avoir"), 1);
        EXPECT_EQ(counterAv(), 7);
    }
    // Still offered for credit because 1 A1 and 2 A2 remain.
    ASSERT_EQ(creditableInvoices(db(), QStringLiteral("CL01")).size(), 1);

    // "Insérer tous les articles" takes only what remains.
    const CreditNoteSave rest = creditWholeInvoice(*module, QStringLiteral("CL01"), invoice, {});
    ASSERT_TRUE(rest.ok()) << rest.text().toStdString();
    const auto lines = db().rows(
        QStringLiteral(
            "SELECT Code_article, Qte_commande FROM Detail_avoir WHERE ID_AVOIR = ? ORDER BY Num_Ligne"),
        {rest.id});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].value(1).toDouble(), 1);
    EXPECT_DOUBLE_EQ(lines[1].value(1).toDouble(), 2);

    // Fully credited: no longer offered, and refused when chosen.
    EXPECT_TRUE(creditableInvoices(db(), QStringLiteral("CL01")).isEmpty());
    EXPECT_TRUE(creditWholeInvoice(*module, QStringLiteral("CL01"), invoice, {}).is("strmsgNothingLeft"));
    // Another client's invoice is never credited to this one.
    const int other = soldInvoice({{QStringLiteral("A1"), 1, 10}}, QStringLiteral("CL02"));
    EXPECT_TRUE(
        creditWholeInvoice(*module, QStringLiteral("CL01"), other, {}).is("strmsgInvoiceNotOfClient"));
    // Two credit notes in all, the first partial one and the remainder; none of the refused
    // attempts wrote one.
    EXPECT_EQ(count("Avoir"), 2);
}

// Client CL02 gets no VAT on its credit notes.
TEST_F(CreditNotes, SaveChecksTheLinesAndGivesExemptClientsNoVat)
{
    const int invoice =
        soldInvoice({{QStringLiteral("A1"), 3, 10}, {QStringLiteral("A2"), 2, 20}}, QStringLiteral("CL02"));
    {
        CreditNoteEdit note(*module);
        ASSERT_TRUE(note.openNew().ok());
        note.setClient(QStringLiteral("CL02"));
        ASSERT_TRUE(note.setInvoice(invoice).ok());
        note.lines().append();
        note.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(QStringLiteral("A1"));
        note.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(0);
        note.lines().post();
        // A line with quantity 0 and a line with no article. Either one refuses the save before
        // anything is written, so the counter stays at 6.
        note.lines().append(); // a line left without article
        note.lines().post();
        const CreditNoteSave refusedSave = note.save();
        EXPECT_TRUE(refusedSave.is("strmsgMissingCodeArticleOrQty")) << refusedSave.text().toStdString();
        EXPECT_EQ(count("Avoir"), 0);
        EXPECT_EQ(counterAv(), 6);

        // Corrected, saved: the empty line dropped, VAT 0 for the exempt client.
        note.lines().first();
        note.lines().edit();
        note.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(2);
        note.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(10);
        note.lines().fieldByName(QStringLiteral("Taux_tva"))->setAsFloat(19);
        note.lines().post();
        const CreditNoteSave s = note.save();
        ASSERT_TRUE(s.ok()) << s.text().toStdString();
        EXPECT_EQ(s.number, QStringLiteral("AV0007"));
    }
    EXPECT_EQ(count("Detail_avoir"), 1);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Taux_tva FROM Detail_avoir")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Total_TVA FROM Avoir")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Total_HT FROM Avoir")).toDouble(), 20);

    // Modified, it keeps its number; a typed number of the year already used is refused.
    const int id = value(QStringLiteral("SELECT Num_Ligne FROM Avoir")).toInt();
    CreditNoteEdit again(*module);
    ASSERT_TRUE(again.open(id).ok());
    const CreditNoteSave kept = again.save({QStringLiteral("AV"), QStringLiteral("0007")});
    ASSERT_TRUE(kept.ok()) << kept.text().toStdString();
    EXPECT_EQ(kept.number, QStringLiteral("AV0007"));
    EXPECT_EQ(counterAv(), 7);
}

// Two payments share the order number CC0001, but R2 belongs to another invoice id. Only R1 may be
// marked as credited.
TEST_F(CreditNotes, ValidationReturnsEachLineToItsWarehouseThroughThePostings)
{
    const int invoice = soldInvoice({{QStringLiteral("A1"), 3, 10}, {QStringLiteral("A2"), 2, 20}});
    // Payments of the invoice, and one of another invoice of the same order number.
    sql(QStringLiteral("UPDATE Facture SET Num_commande = 'CC0001' WHERE Num_Ligne = ?"), {invoice});
    sql(QStringLiteral("DELETE FROM Reglement_Client"));
    sql(QStringLiteral(
            "INSERT INTO Reglement_Client (Num_Reg, id_fact, Num_Commande, Montant_Reg, Avoir, Valider) "
            "VALUES ('R1', ?, 'CC0001', 10, ?, ?), ('R2', ?, 'CC0001', 10, ?, ?)"),
        {invoice, false, false, invoice + 100, false, false});
    const CreditNoteSave s = credit(invoice, {{QStringLiteral("A1"), 3}, {QStringLiteral("A2"), 2}});
    ASSERT_TRUE(s.ok()) << s.text().toStdString();

    // The third argument asks for the stock return; the same call with false writes only the
    // flags.
    const Refusal out = validateCreditNote(*module, s.id, true);
    ASSERT_TRUE(out.ok()) << out.text().toStdString();

    const auto moves =
        db().rows(QStringLiteral("SELECT Num_Mvt, Type_Mvt, Code_Article, Quantite, Pu_Ht, "
                                 "Code_Depot, ligne_id, num_piece FROM Mvt_Stk ORDER BY Row_No"));
    ASSERT_EQ(moves.size(), 2u);
    const auto lines = db().rows(
        QStringLiteral(
            "SELECT Num_Ligne, Num_Mvt, Pamp FROM Detail_avoir WHERE ID_AVOIR = ? ORDER BY Num_Ligne"),
        {s.id});
    ASSERT_EQ(lines.size(), 2u);
    const QStringList depots{"D1", "D2"};
    const QList<double> qty{3, 2}, cost{5, 8};
    // Each credit line gives one entry movement "E" in its own invoice line's warehouse, at that
    // line's cost (5 in D1, 8 in D2). The movement points back to its line and carries the note
    // number, and the line stores the movement number and the cost.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(moves[i].value(1).toString(), QStringLiteral("E"));
        EXPECT_DOUBLE_EQ(moves[i].value(3).toDouble(), qty[i]);
        EXPECT_DOUBLE_EQ(moves[i].value(4).toDouble(), cost[i]);
        EXPECT_EQ(moves[i].value(5).toString(), depots[i]);
        EXPECT_EQ(moves[i].value(6).toInt(), lines[i].value(0).toInt());
        EXPECT_EQ(moves[i].value(7).toString(), s.number);
        EXPECT_EQ(lines[i].value(1).toString(), moves[i].value(0).toString());
        EXPECT_DOUBLE_EQ(lines[i].value(2).toDouble(), cost[i]);
    }
    // The two movements have consecutive numbers, compared as integers.
    EXPECT_EQ(moves[1].value(0).toString().toLongLong(), moves[0].value(0).toString().toLongLong() + 1);

    // Stock per warehouse and in total; the PAMP as the posting rules give it:
    // (10 x 4 + 3 x 6) / 13 for A1; A2 entering D2 keeps its average of 7.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), 13);
    // A2's total of 6 is the 4 already in D1 plus the 2 returned to D2.
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("A2")).toDouble(), 2);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A2")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 13);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 6);
    EXPECT_NEAR(articleValue("PAMP", QStringLiteral("A1")), 4.4615, 1e-9);
    EXPECT_NEAR(articleValue("PAMP", QStringLiteral("A2")), 7, 1e-9);

    // The flags: the credit note, its invoice, the invoice's own payments only.
    EXPECT_TRUE(noteValidated(s.id));
    EXPECT_TRUE(
        value(QStringLiteral("SELECT Avoir_Valider FROM Facture WHERE Num_Ligne = ?"), {invoice}).toBool());
    EXPECT_TRUE(value(QStringLiteral("SELECT Avoir FROM Reglement_Client WHERE Num_Reg = 'R1'")).toBool());
    EXPECT_FALSE(value(QStringLiteral("SELECT Avoir FROM Reglement_Client WHERE Num_Reg = 'R2'")).toBool());
    EXPECT_EQ(count("Detail_avoir"), 2);

    // Once validated: neither validated again, modified, deleted, nor an
    // article cancelled; nothing more written.
    EXPECT_TRUE(validateCreditNote(*module, s.id, true).is("strmsgAvoirValidated"));
    CreditNoteEdit edit(*module);
    EXPECT_TRUE(edit.open(s.id).is("strmsgPieceValider"));
    EXPECT_FALSE(busyElsewhere("Avoir"));
    EXPECT_TRUE(deleteCreditNote(*module, s.id).is("strmsgCannotDeleteWhenValidated"));
    EXPECT_TRUE(removeCreditNoteArticle(*module, s.id, QStringLiteral("A1")).is("strmsgPieceValider"));
    EXPECT_EQ(count("Mvt_Stk"), 2);
    EXPECT_EQ(count("Detail_avoir"), 2);
}

// The refusal fires in the middle of validation: A1's return to D1 is written first, and A2 then
// needs a new warehouse row in D2.
TEST_F(CreditNotes, AnEngineFailureHalfWayLeavesNothingValidatedOrMoved)
{
    const int invoice = soldInvoice({{QStringLiteral("A1"), 3, 10}, {QStringLiteral("A2"), 2, 20}});
    sql(QStringLiteral("INSERT INTO Reglement_Client (Num_Reg, id_fact, Montant_Reg, Avoir, Valider) VALUES "
                       "('R1', ?, 10, ?, ?)"),
        {invoice, false, false});
    const CreditNoteSave s = credit(invoice, {{QStringLiteral("A1"), 3}, {QStringLiteral("A2"), 2}});
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    // The first line's movement and stock are written; the second needs a
    // new warehouse row for A2 in D2, which the engine refuses.
    tdv::test::refuseStatements(db(), QStringLiteral("no_new_depot_row"),
                                QStringLiteral("BEFORE INSERT ON det_dep"), QStringLiteral("disk full"));
    const Refusal out = validateCreditNote(*module, s.id, true);
    EXPECT_FALSE(out.ok());
    // Everything is undone: no movement, A1's stock and PAMP back at 10 and 4, no flags, no
    // movement number on any line, and no table left locked.
    EXPECT_EQ(count("Mvt_Stk"), 0);
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D1"), QStringLiteral("A1")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 10);
    EXPECT_DOUBLE_EQ(articleValue("PAMP", QStringLiteral("A1")), 4);
    EXPECT_FALSE(noteValidated(s.id));
    EXPECT_FALSE(
        value(QStringLiteral("SELECT Avoir_Valider FROM Facture WHERE Num_Ligne = ?"), {invoice}).toBool());
    EXPECT_FALSE(value(QStringLiteral("SELECT Avoir FROM Reglement_Client WHERE Num_Reg = 'R1'")).toBool());
    EXPECT_TRUE(value(QStringLiteral("SELECT COUNT(*) FROM Detail_avoir WHERE Num_Mvt <> ''")).toInt() == 0);
    EXPECT_FALSE(busyElsewhere("Avoir"));
    EXPECT_FALSE(busyElsewhere("Mvt_Stk"));

    // The engine well again: the same validation goes through whole.
    tdv::test::dropRefusal(db(), QStringLiteral("no_new_depot_row"));
    ASSERT_TRUE(validateCreditNote(*module, s.id, true).ok());
    EXPECT_EQ(count("Mvt_Stk"), 2);
    EXPECT_TRUE(noteValidated(s.id));
}

// Kit K is made of 2 C1 and 1 C2; all invoice lines are moved to D2.
TEST_F(CreditNotes, KitsReturnTheirComponentsAndUnmanagedLinesMoveNothing)
{
    ModeGestionNomen = QStringLiteral("v");
    addArticle({3, QStringLiteral("K"), 0, 0, 0, 0, 0, QStringLiteral("D1"), false, true});
    addArticle({4, QStringLiteral("C1"), 0, 2, 2, 2});
    addArticle({5, QStringLiteral("C2"), 0, 3, 3, 3});
    addArticle({6, QStringLiteral("S"), 0, 0, 0, 0, 0, QStringLiteral("D1"), false});
    sql(QStringLiteral("INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES "
                       "(1, 'K', 'C1', 2), (2, 'K', 'C2', 1)"));
    const int invoice = soldInvoice({{QStringLiteral("K"), 3, 50}, {QStringLiteral("S"), 1, 30}});
    sql(QStringLiteral("UPDATE facture_ligne SET code_depot = 'D2' WHERE id_fact = ?"), {invoice});
    const CreditNoteSave s = credit(invoice, {{QStringLiteral("K"), 3}, {QStringLiteral("S"), 1}});
    ASSERT_TRUE(s.ok()) << s.text().toStdString();

    ASSERT_TRUE(validateCreditNote(*module, s.id, true).ok());
    const auto moves =
        db().rows(QStringLiteral("SELECT Code_Article, Quantite, Code_Depot FROM Mvt_Stk ORDER BY Row_No"));
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].value(0).toString(), QStringLiteral("C1"));
    EXPECT_DOUBLE_EQ(moves[0].value(1).toDouble(), 6);
    EXPECT_EQ(moves[1].value(0).toString(), QStringLiteral("C2"));
    EXPECT_DOUBLE_EQ(moves[1].value(1).toDouble(), 3);
    for (const auto &m : moves)
        EXPECT_EQ(m.value(2).toString(), QStringLiteral("D2"));
    EXPECT_DOUBLE_EQ(depotStock(QStringLiteral("D2"), QStringLiteral("C1")).toDouble(), 6);
    // No credit line gets a movement number, not even the kit line whose components moved.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Detail_avoir WHERE Num_Mvt <> ''")).toInt(), 0);
}

TEST_F(CreditNotes, WithoutStockReturnOnlyTheFlagsAreWritten)
{
    const int invoice = soldInvoice({{QStringLiteral("A1"), 3, 10}});
    const CreditNoteSave s = credit(invoice, {{QStringLiteral("A1"), 1}});
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(validateCreditNote(*module, s.id, false).ok());
    EXPECT_TRUE(noteValidated(s.id));
    EXPECT_EQ(count("Mvt_Stk"), 0);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 10);
}

// Another connection holds Avoir throughout. At level 3, validation, deletion and refund are
// refused; at level 2, a new note and an article cancellation are refused. Each refusal comes back
// as a message, not an engine error, so the level is checked before any lock.
TEST_F(CreditNotes, LevelsAreCheckedBeforeAnyLock)
{
    const int invoice = soldInvoice({{QStringLiteral("A1"), 3, 10}});
    const CreditNoteSave s = credit(invoice, {{QStringLiteral("A1"), 1}});
    ASSERT_TRUE(s.ok());
    tdv::db::Database other(&module->Session1, QStringLiteral("other"));
    other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
    other.open();
    other.lockTable(QStringLiteral("Avoir"));
    UserLevel = 3;
    EXPECT_TRUE(validateCreditNote(*module, s.id, true).is("strmsgAccessLevel"));
    EXPECT_TRUE(deleteCreditNote(*module, s.id).is("strmsgAccessLevel"));
    EXPECT_TRUE(refundCreditNote(*module, s.id).is("strmsgAccessLevel"));
    UserLevel = 2;
    CreditNoteEdit edit(*module);
    EXPECT_TRUE(edit.openNew().is("strmsgAccessLevel"));
    EXPECT_TRUE(removeCreditNoteArticle(*module, s.id, QStringLiteral("A1")).is("strmsgAccessLevel"));
    // With the level, the busy table is met and nothing written.
    UserLevel = 5;
    // At level 5 the deletion reaches the held table and throws. The note then still exists and is
    // not validated.
    EXPECT_THROW(deleteCreditNote(*module, s.id), tdv::db::EngineError);
    other.unlockTable(QStringLiteral("Avoir"));
    EXPECT_EQ(count("Avoir"), 1);
    EXPECT_FALSE(noteValidated(s.id));
}

TEST_F(CreditNotes, DeletionAndArticleCancellationFreeTheInvoice)
{
    // The second note carries A1 on two of its three lines. The invoice names the latest note.
    const int invoice = soldInvoice({{QStringLiteral("A1"), 3, 10}, {QStringLiteral("A2"), 2, 20}});
    const CreditNoteSave first = credit(invoice, {{QStringLiteral("A1"), 1}});
    const CreditNoteSave second =
        credit(invoice, {{QStringLiteral("A1"), 1}, {QStringLiteral("A2"), 1}, {QStringLiteral("A1"), 1}});
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(invoiceField("Num_Avoir", invoice), second.number);

    // An article on two lines of three: both go, one line left, totals follow.
    ASSERT_TRUE(removeCreditNoteArticle(*module, second.id, QStringLiteral("a1")).ok());
    EXPECT_EQ(
        value(QStringLiteral("SELECT COUNT(*) FROM Detail_avoir WHERE ID_AVOIR = ?"), {second.id}).toInt(),
        1);
    EXPECT_DOUBLE_EQ(creditNoteTotals(db(), second.id).totalHt.toDouble(), 10);

    // Its last article: the whole credit note goes; the invoice names the other one.
    ASSERT_TRUE(removeCreditNoteArticle(*module, second.id, QStringLiteral("A2")).ok());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Avoir WHERE Num_Ligne = ?"), {second.id}).toInt(),
              0);
    EXPECT_EQ(invoiceField("Num_Avoir", invoice), first.number);

    // The last credit note deleted: the invoice is free again.
    ASSERT_TRUE(deleteCreditNote(*module, first.id).ok());
    EXPECT_EQ(count("Avoir"), 0);
    EXPECT_EQ(count("Detail_avoir"), 0);
    EXPECT_EQ(invoiceField("Num_Avoir", invoice).trimmed(), QString());
    EXPECT_FALSE(
        value(QStringLiteral("SELECT Transf_avoir FROM Facture WHERE Num_Ligne = ?"), {invoice}).toBool());
    EXPECT_EQ(creditableInvoices(db(), QStringLiteral("CL01")).size(), 1);
}

// The refund needs a validated note, not yet refunded and not used in a payment. Note s credits 1
// A1 at 10 plus 19 % VAT, 11.90 in all.
TEST_F(CreditNotes, ARefundNeedsAValidatedUnrefundedUnusedNoteAndWritesOneRow)
{
    const int invoice = soldInvoice({{QStringLiteral("A1"), 3, 10}, {QStringLiteral("A2"), 2, 20}});
    const CreditNoteSave s = credit(invoice, {{QStringLiteral("A1"), 1}}); // 10 + 1.90
    const CreditNoteSave used = credit(invoice, {{QStringLiteral("A2"), 1}});
    ASSERT_TRUE(s.ok() && used.ok());
    // Refused while the note is not yet validated.
    EXPECT_TRUE(refundCreditNote(*module, s.id).is("strmsgCannotRembourse"));
    ASSERT_TRUE(validateCreditNote(*module, s.id, false).ok());
    ASSERT_TRUE(validateCreditNote(*module, used.id, false).ok());
    // Payment R9 names the second note, so that note counts as used and cannot be refunded.
    sql(QStringLiteral("INSERT INTO Reglement_Client (Num_Reg, Code_client, Num_Avoir, Montant_Reg) VALUES "
                       "('R9', 'CL01', ?, 5)"),
        {used.number});
    EXPECT_TRUE(refundCreditNote(*module, used.id).is("strmsgAvoirIsInPayment"));

    const CreditNoteListTotals before = creditNoteListTotals(creditNoteList(db()));
    // One refund row is written: number 1, amount 11.9, the note's number and today's date. A
    // second refund of the same note is refused.
    ASSERT_TRUE(refundCreditNote(*module, s.id).ok());
    EXPECT_TRUE(refundCreditNote(*module, s.id).is("strmsgAlreadyRembourser"));
    const auto refunds = db().rows(
        QStringLiteral("SELECT Num_Remboursement, Montant_Remboursement, Num_Avoir, Date_Remboursement "
                       "FROM Remboursement"));
    ASSERT_EQ(refunds.size(), 1u);
    EXPECT_EQ(refunds[0].value(0).toInt(), 1);
    EXPECT_DOUBLE_EQ(refunds[0].value(1).toDouble(), 11.9);
    EXPECT_EQ(refunds[0].value(2).toString(), s.number);
    EXPECT_EQ(tdv::db::dateFromStorage(refunds[0].value(3)), QDate::currentDate());

    const QList<CreditNoteListRow> rows = creditNoteList(db());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].refunded);
    EXPECT_DOUBLE_EQ(rows[0].refund.toDouble(), 11.9);
    // The number of notes in the list is unchanged; only the refunded total rises, by the 11.9
    // just paid.
    const CreditNoteListTotals after = creditNoteListTotals(rows);
    EXPECT_EQ(after.notes, before.notes);
    EXPECT_DOUBLE_EQ((after.refunded - before.refunded).toDouble(), 11.9);
    // The list's filter by state and client.
    EXPECT_EQ(creditNoteList(db(), {QStringLiteral("cl01"), CreditNoteListFilter::Validated}).size(), 2);
    EXPECT_TRUE(creditNoteList(db(), {QStringLiteral("CL02")}).isEmpty());
    EXPECT_TRUE(creditNoteList(db(), {{}, CreditNoteListFilter::NotValidated}).isEmpty());
}

} // namespace
