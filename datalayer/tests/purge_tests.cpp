#include "datalayer/Purge.h"
#include "testsupport/ProgramFolderFixture.h"

using namespace tdv::data;
using tdv::db::Database;

namespace {

class PurgeTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        Database &db = folder->company();
        // Invoice 1 in 2025, invoice 2 in 2026, each with a line and a tax row.
        for (const auto &[id, day] : {std::pair{1, QDate(2025, 6, 1)}, std::pair{2, QDate(2026, 2, 1)}}) {
            db.exec(QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact) VALUES (?, ?, ?)"),
                    {id, QStringLiteral("FC%1").arg(id), day});
            db.exec(QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact) VALUES (?, ?)"),
                    {10 + id, id});
            db.exec(QStringLiteral("INSERT INTO facturecli_taxe (Num_Ligne, fact_id) VALUES (?, ?)"),
                    {20 + id, id});
            db.exec(
                QStringLiteral("INSERT INTO Facture_annulee (Numero, Num_Fact, Date_fact) VALUES (?, ?, ?)"),
                {id, QStringLiteral("FX%1").arg(id), day});
            db.exec(QStringLiteral("INSERT INTO Livraison (Id_Livraison, Date_Livraison) VALUES (?, ?)"),
                    {QStringLiteral("L%1").arg(id), day});
            db.exec(QStringLiteral("INSERT INTO Detail_Livraison (num_ligne, Id_Livraison) VALUES (?, ?)"),
                    {30 + id, QStringLiteral("L%1").arg(id)});
        }
    }
    int count(const char *table)
    {
        return folder->company()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table)))
            .toInt();
    }
};

TEST_F(PurgeTest, PeriodPurgeDeletesOnlyItsRowsWithTheirDependents)
{
    PurgeRequest r;
    r.families = {QStringLiteral("chkFactureClient"), QStringLiteral("chkLivraisonClient")};
    r.from = QDate(2025, 1, 1);
    r.to = QDate(2025, 12, 31);
    const PurgeOutcome out = purgeCompany(folder->company(), r);
    ASSERT_TRUE(out.ok) << out.detail.toStdString();
    Database &db = folder->company();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Num_Fact FROM Facture")).toString(), QStringLiteral("FC2"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT id_fact FROM facture_ligne")).toInt(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT fact_id FROM facturecli_taxe")).toInt(), 2);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT Num_Fact FROM Facture_annulee")).toString(),
              QStringLiteral("FX2"));
    EXPECT_EQ(count("Livraison"), 1);
    EXPECT_EQ(count("Detail_Livraison"), 1);
}

TEST_F(PurgeTest, CancelledNumbersStayUnlessInvoicesArePurgedAndABusyTableStopsItsFamily)
{
    PurgeRequest r;
    r.families = {QStringLiteral("chkLivraisonClient")};
    ASSERT_TRUE(purgeCompany(folder->company(), r).ok);
    EXPECT_EQ(count("Livraison"), 0);
    EXPECT_EQ(count("Detail_Livraison"), 0);
    EXPECT_EQ(count("Facture_annulee"), 2);

    Database other(nullptr, QStringLiteral("other"));
    other.setDirectory(folder->companyPath());
    other.open();
    other.lockTable(QStringLiteral("facture_ligne"));
    r.families = {QStringLiteral("chkFactureClient")};
    const PurgeOutcome out = purgeCompany(folder->company(), r);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.failedFamily, QStringLiteral("chkFactureClient"));
    EXPECT_EQ(count("Facture"), 2);
    EXPECT_EQ(count("Facture_annulee"), 2);
}

} // namespace
