// Suppliers: the save's checks, a new code carried everywhere it is held,
// the deletion's reasons and the amount due.

#include "purchase_fixture.h"

#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Schema.h"

#include <gtest/gtest.h>

using tdv::data::SupplierRefusal;
using tdv::data::SupplierSave;

namespace {

// Adds the common database and a helper that sets how many users are flagged connected, which
// saveSupplier consults before a code change (NotAlone below).
class Suppliers : public PurchaseTest {
protected:
    // Each call goes through openDatabase on Session1; the tests pass this database to
    // saveSupplier next to db().
    tdv::db::Database &commonDb() { return *module->Session1.openDatabase(QStringLiteral("quelsor")); }
    // `n` users flagged connected (the program's own user among them).
    void connectedUsers(int n)
    {
        // Removes the users an earlier call inserted, all named autre…, so repeated calls do not
        // pile up connected users.
        commonDb().exec(QStringLiteral("DELETE FROM users WHERE UserName LIKE 'autre%'"));
        // Every flag is cleared first so that afterwards exactly n users are connected.
        commonDb().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
        // For n = 0 nobody stays connected; otherwise the lowest-numbered user, the program's own,
        // is flagged.
        if (n > 0)
            commonDb().exec(
                QStringLiteral(
                    "UPDATE users SET Connected = ? WHERE Number = (SELECT MIN(Number) FROM users)"),
                {true});
        // Adds n − 1 more connected users; for example n = 3 gives the own user plus autre1 and
        // autre2.
        for (int i = 1; i < n; ++i)
            commonDb().exec(QStringLiteral("INSERT INTO users (UserName, Level, Connected) VALUES (?, 1, ?)"),
                            {QStringLiteral("autre%1").arg(i), true});
    }
};

TEST_F(Suppliers, ACodeChangeReachesEveryTableHoldingASupplierCodeInOneTransaction)
{
    // Every table of the schema that holds a supplier code gets a row of F1.
    const QStringList tables = tdv::data::supplierCodeTables();
    // The seven tables must all be listed, compared without regard to case.
    for (const char *expected : {"Article", "Art_anx", "Detail_Cde_Four", "Detail_Reception",
                                 "Reglement_Four", "Entree_Stock", "Detail_avoir_four"})
        EXPECT_TRUE(tables.contains(QString::fromLatin1(expected), Qt::CaseInsensitive)) << expected;
    // Four is left out because it is the supplier record itself, which the save rewrites and which
    // is checked once at the end.
    EXPECT_FALSE(tables.contains(QStringLiteral("Codification"), Qt::CaseInsensitive));
    EXPECT_FALSE(tables.contains(QStringLiteral("Four"), Qt::CaseInsensitive));
    for (const QString &t : tables) {
        // Article gets F1 by updating the rows it already holds; the ASSERT_GE below fails if it
        // holds none.
        if (t.compare(QLatin1String("Article"), Qt::CaseInsensitive) == 0) {
            sql(QStringLiteral("UPDATE Article SET Code_Four = 'F1'"));
            continue;
        }
        // The key of each row: whatever the table's primary key needs.
        const tdv::db::TableDef *def = tdv::data::companySchema().table(t + QStringLiteral(".db"));
        ASSERT_NE(def, nullptr) << t.toStdString();
        QStringList fields{QStringLiteral("Code_four")};
        QVariantList values{QStringLiteral("F1")};
        // Each primary-key field other than Code_four and any auto-increment field gets a filler
        // value, "K1" for Alpha fields and 1 for all others, so the insert satisfies the key.
        for (const tdv::db::IndexDef &idx : def->indexes)
            if (idx.primary)
                for (const QString &f : idx.fields) {
                    if (f.compare(QLatin1String("Code_four"), Qt::CaseInsensitive) == 0)
                        continue;
                    const tdv::db::FieldDef *fd = def->field(f);
                    if (fd->type == tdv::db::FieldType::AutoInc)
                        continue;
                    fields << f;
                    values << (fd->type == tdv::db::FieldType::Alpha ? QVariant(QStringLiteral("K1"))
                                                                     : QVariant(1));
                }
        // One placeholder per field; with Code_four and Num_Ligne the values part reads "?,?".
        QStringList marks;
        for (int i = 0; i < fields.size(); ++i)
            marks << QStringLiteral("?");
        sql(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t, fields.join(u','), marks.join(u',')),
            values);
    }
    // encours_stock holds the code in code_tiers and is checked apart: the CF row is expected to
    // follow the rename, the FC row with the same code to keep F1.
    sql(QStringLiteral(
        "INSERT INTO encours_stock (encours_id, type_piece, num_piece, code_tiers) VALUES (1, 'CF', "
        "'CF0001', 'F1'), (2, 'FC', 'FC0001', 'F1')"));
    // Sums the rows carrying a code across all listed tables, so a partial rename shows as a total
    // that is neither 0 nor rows.
    const auto held = [&](const QString &code) {
        int n = 0;
        for (const QString &t : tables)
            n += value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE Code_four = ?").arg(t), {code}).toInt();
        return n;
    };
    const int rows = held(QStringLiteral("F1"));
    // At least one row per table, so that every table takes part in the rename.
    ASSERT_GE(rows, tables.size());

    SupplierSave s;
    s.oldCode = QStringLiteral("F1");
    s.code = QStringLiteral("F9");
    s.values = {{QStringLiteral("nom"), QStringLiteral("Grossiste")}};
    // Another user connected: refused, nothing changes anywhere.
    connectedUsers(2);
    EXPECT_EQ(tdv::data::saveSupplier(db(), commonDb(), s), SupplierRefusal::NotAlone);
    EXPECT_EQ(held(QStringLiteral("F1")), rows);
    // To a code in use: refused.
    connectedUsers(1);
    // F2 is already a supplier's code in the fixture, so renaming to it is refused with the same
    // all-or-nothing result.
    s.code = QStringLiteral("F2");
    EXPECT_EQ(tdv::data::saveSupplier(db(), commonDb(), s), SupplierRefusal::CodeInUse);
    EXPECT_EQ(held(QStringLiteral("F1")), rows);

    s.code = QStringLiteral("F9");
    // Only with one connected user and a free code does the save succeed: F1 vanishes everywhere
    // and F9 holds exactly the count F1 had.
    ASSERT_EQ(tdv::data::saveSupplier(db(), commonDb(), s), SupplierRefusal::None);
    EXPECT_EQ(held(QStringLiteral("F1")), 0);
    EXPECT_EQ(held(QStringLiteral("F9")), rows);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM Four WHERE Code_four = 'F9'")).toInt(), 1);
    // The purchase pending rows follow; a client's row of the same code does not.
    EXPECT_EQ(value(QStringLiteral("SELECT code_tiers FROM encours_stock WHERE encours_id = 1")).toString(),
              QStringLiteral("F9"));
    EXPECT_EQ(value(QStringLiteral("SELECT code_tiers FROM encours_stock WHERE encours_id = 2")).toString(),
              QStringLiteral("F1"));
}

TEST_F(Suppliers, SaveChecksInOrder)
{
    // Each case gives the old code, new code, name and confirmation, and expects the refusal of
    // the first check that fails; for example "no code" still gives CodeRequired although a name
    // is set, and the nine-character code gives CodeTooLong before the name is looked at.
    const struct {
        const char *what;
        QString oldCode, code, name;
        bool confirmed;
        SupplierRefusal refusal;
    } cases[] = {
        {"no code", {}, {}, QStringLiteral("X"), false, SupplierRefusal::CodeRequired},
        {"a code too long",
         {},
         QStringLiteral("FR000001X"),
         QStringLiteral("X"),
         false,
         SupplierRefusal::CodeTooLong},
        {"no name", {}, QStringLiteral("F3"), QString(), false, SupplierRefusal::NameRequired},
        {"a name in use, not confirmed",
         {},
         QStringLiteral("F3"),
         QStringLiteral("Importateur"),
         false,
         SupplierRefusal::NameInUse},
        {"a name in use, confirmed",
         {},
         QStringLiteral("F3"),
         QStringLiteral("Importateur"),
         true,
         SupplierRefusal::None},
        {"an edit taking another's name", QStringLiteral("F1"), QStringLiteral("F1"),
         QStringLiteral("Importateur"), false, SupplierRefusal::NameTaken},
        {"an edit keeping its code", QStringLiteral("F1"), QStringLiteral("F1"),
         QStringLiteral("Grossiste SA"), false, SupplierRefusal::None},
    };
    connectedUsers(3); // no code change below: the connected users never matter
    for (const auto &c : cases) {
        // Names the failing case in the test output.
        SCOPED_TRACE(c.what);
        SupplierSave s;
        s.oldCode = c.oldCode;
        s.code = c.code;
        s.values = {{QStringLiteral("nom"), c.name}};
        s.nameConfirmed = c.confirmed;
        // Cases run in sequence on one database, so the confirmed case leaves F3 saved for the
        // cases after it.
        EXPECT_EQ(tdv::data::saveSupplier(db(), commonDb(), s), c.refusal);
    }
    // Only the last case renames F1, and only the confirmed case adds a supplier: the two fixture
    // suppliers plus F3 make 3.
    EXPECT_EQ(value(QStringLiteral("SELECT nom FROM Four WHERE Code_four = 'F1'")).toString(),
              QStringLiteral("Grossiste SA"));
    EXPECT_EQ(count("Four"), 3);
}

TEST_F(Suppliers, DeletionIsRefusedWithEveryReasonThatApplies)
{
    // F1 gets an order and an annex row, which are two separate reasons to refuse its deletion.
    newOrder(QStringLiteral("F1"), {{QStringLiteral("A1"), 1}});
    sql(QStringLiteral("INSERT INTO Art_anx (Num_Ligne, Code_Four, Code_article) VALUES (1, 'F1', 'A1')"));
    // Both reasons come back together and F1 stays, so both fixture suppliers remain.
    EXPECT_EQ(tdv::data::deleteSupplier(db(), QStringLiteral("F1")).size(), 2);
    EXPECT_EQ(count("Four"), 2);
    // F2 holds nothing, so the list is empty and the row is gone, leaving one supplier.
    EXPECT_TRUE(tdv::data::deleteSupplier(db(), QStringLiteral("F2")).isEmpty());
    EXPECT_EQ(count("Four"), 1);
}

TEST_F(Suppliers, TheAmountDueCountsSettledPaymentsOnly)
{
    sql(QStringLiteral("UPDATE Four SET Montant_credit = 1000 WHERE Code_four = 'F1'"));
    // Flags bind in placeholder order: F1's first invoice (600 + 100) and F2's are validated, F1's
    // second is not, and no invoice has Avoir_Valider set.
    sql(QStringLiteral(
            "INSERT INTO Facture_Achat (Id_Facture, Code_four, Valider, Avoir_Valider, total_ht, "
            "total_tva, montant_timbre, montant_remise, montant_acompte) VALUES "
            "('00000001', 'F1', ?, ?, 600, 100, 0, 0, 0), ('00000002', 'F1', ?, ?, 500, 0, 0, 0, 0), "
            "('00000003', 'F2', ?, ?, 999, 0, 0, 0, 0)"),
        {true, false, false, false, true, false});
    // Payments 1 (500) and 3 (F2's 50) are settled; F1's payment of 200 is not, and the test
    // expects it to be left out.
    sql(QStringLiteral(
            "INSERT INTO Reglement_Four (Num_Ligne, Code_four, Montant_Reg, Regler) VALUES (1, 'F1', 500, "
            "?), (2, 'F1', 200, ?), (3, 'F2', 50, ?)"),
        {true, false, true});
    // F1's credit note of 100 is validated, the one of 40 is not.
    sql(QStringLiteral(
            "INSERT INTO Avoir_Four (NUM_LIGNE, Code_Four, Montant_avoir, Valider) VALUES (1, 'F1', 100, "
            "?), (2, 'F1', 40, ?)"),
        {true, false});
    const tdv::data::SupplierBalance b = tdv::data::supplierBalance(db(), QStringLiteral("F1"));
    EXPECT_DOUBLE_EQ(b.due.toDouble(), 300);
    // The available amount of 700 equals F1's credit limit of 1000 less the 300 due.
    EXPECT_DOUBLE_EQ(b.available.toDouble(), 700);
    // No credit limit: nothing available.
    EXPECT_DOUBLE_EQ(tdv::data::supplierBalance(db(), QStringLiteral("F2")).available.toDouble(), 0);
}

} // namespace
