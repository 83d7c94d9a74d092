// Bar codes, label sheets, the monthly history and the photo of articles.

#include "datalayer/articles/ArticleHistory.h"
#include "datalayer/articles/ArticlePhoto.h"
#include "datalayer/articles/Labels.h"
#include "platform/db/Database.h"
#include "platform/db/Errors.h"
#include "platform/report/DataSource.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

using namespace tdv::data;

namespace {

// Each test gets a fresh program folder from ProgramFolderTest, and db() is its company database.
// The helpers below write rows straight into it, without going through the code under test.
class ArticleDataTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        // The base fixture has to open the folder first, because the ALTER runs on its company
        // database. Every test here reads or writes CODE_BARRE_TYPE.
        ProgramFolderTest::SetUp();
        // The folder upgrade adds the bar-code type to every folder it opens.
        db().exec("ALTER TABLE Art_anx ADD COLUMN CODE_BARRE_TYPE VARCHAR(10)");
    }
    tdv::db::Database &db() { return folder->company(); }

    // Writes an Article row and its Art_anx annex row under the same id and code. An empty bar
    // code or type is stored as NULL rather than an empty string, so tests can use isNull() to
    // mean nothing assigned.
    void addArticle(int id, const QString &code, const QString &barcode = {}, const QString &type = {},
                    double puHt = 100, double rate = 19)
    {
        // PU_VENTE_TTC is stored as 0, so the 119.0 that the label test expects has to come from
        // HT 100 and rate 19: 100 × 1.19 = 119.
        db().exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Type_Calcul, Pu_Vente_HT, "
                  "PU_VENTE_TTC, Taux_Taxe) VALUES (?, ?, ?, 1, ?, 0, ?)",
                  {id, code, QStringLiteral("Article ") + code, puHt, rate});
        db().exec(
            "INSERT INTO Art_anx (Num_Ligne, Code_article, Code_barre, CODE_BARRE_TYPE) VALUES (?, ?, ?, ?)",
            {id, code, barcode.isEmpty() ? QVariant() : QVariant(barcode),
             type.isEmpty() ? QVariant() : QVariant(type)});
    }
    // Returns the annex row of `code` as bar code, type and photo (indexes 0, 1 and 2). When the
    // article has no annex row it returns an empty list, and callers that index into it assume the
    // row exists.
    QVariantList annex(const QString &code)
    {
        const auto rows = db().rows(
            "SELECT Code_barre, CODE_BARRE_TYPE, photo FROM Art_anx WHERE Code_article = ?", {code});
        return rows.empty() ? QVariantList{} : rows.front();
    }
    // A client invoice of one line.
    void addSale(int id, const QDate &date, bool validated, bool credited, const QString &code, double qty)
    {
        db().exec("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Valider, Avoir_Valider) VALUES (?, "
                  "?, ?, ?, ?)",
                  {id, QStringLiteral("F%1").arg(id), date, validated, credited});
        db().exec(
            "INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande) VALUES (?, ?, ?, ?)",
            {id, id, code, qty});
    }
};

} // namespace

// Every refused case must leave AR0002's bar code NULL. The last checks re-accept AR0001's own
// code and store a free code together with its type.
TEST_F(ArticleDataTest, BarcodeAssignmentKeepsCodesUniqueAndRefusesBadInput)
{
    addArticle(1, "AR0001", "5901234123457", "bcEAN_13");
    addArticle(2, "AR0002");
    struct Case {
        const char *article, *barcode, *type;
        BarcodeAssignment::Outcome outcome;
        const char *other;
    };
    // Surrounding spaces and a different type still collide with AR0001's code. A 21-character
    // code is TooLong, a missing type is NoType, and an unknown article is NoArticle.
    const Case cases[] = {
        {"AR0002", "5901234123457", "bcEAN_13", BarcodeAssignment::UsedBy, "AR0001"},
        {"AR0002", " 5901234123457 ", "bcCode128", BarcodeAssignment::UsedBy, "AR0001"},
        {"AR0002", "", "bcCode128", BarcodeAssignment::Empty, ""},
        {"AR0002", "123456789012345678901", "bcCode128", BarcodeAssignment::TooLong, ""},
        {"AR0002", "ABC", "", BarcodeAssignment::NoType, ""},
        {"AR0009", "ABC", "bcCode128", BarcodeAssignment::NoArticle, ""},
    };
    for (const Case &c : cases) {
        const BarcodeAssignment a = assignBarcode(db(), c.article, c.barcode, c.type);
        EXPECT_EQ(a.outcome, c.outcome) << c.barcode;
        EXPECT_EQ(a.otherArticle, QString::fromLatin1(c.other)) << c.barcode;
        // Checked inside the loop, so the first case that writes anything is the one reported.
        EXPECT_TRUE(annex("AR0002").at(0).isNull()) << c.barcode; // nothing written
    }
    // An article keeps its own code and a free code is taken with its type.
    EXPECT_EQ(assignBarcode(db(), "AR0001", "5901234123457", "bcEAN_13").outcome,
              BarcodeAssignment::Assigned);
    EXPECT_EQ(assignBarcode(db(), "AR0002", "ART-2", "bcCode128").outcome, BarcodeAssignment::Assigned);
    EXPECT_EQ(annex("AR0002").mid(0, 2), (QVariantList{"ART-2", "bcCode128"}));
    EXPECT_EQ(barcodeOwner(db(), "ART-2"), "AR0002");
    // The third argument leaves an article out of the search. "ar0002" already hides AR0002, so
    // the exclusion is expected to ignore letter case.
    EXPECT_EQ(barcodeOwner(db(), "ART-2", "ar0002"), "");
    EXPECT_EQ(barcodeOwner(db(), ""), "");
}

// A second connection on the same session holds a table lock on Art_anx. assignBarcode must throw
// TableBusy rather than wait, and must write nothing.
TEST_F(ArticleDataTest, BarcodeAssignmentWaitsForNobodyAndWritesNothingWhenTheAnnexIsBusy)
{
    addArticle(1, "AR0001");
    tdv::db::Database other(&folder->session(), QStringLiteral("other"));
    other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
    other.open();
    other.lockTable(QStringLiteral("Art_anx"));
    try {
        // Reaching the next line means the call returned while the lock was held, which counts as
        // a failure.
        assignBarcode(db(), "AR0001", "X1", "bcCode128");
        ADD_FAILURE() << "assigned under another session's lock";
    } catch (const tdv::db::EngineError &e) {
        EXPECT_EQ(e.code(), tdv::db::ErrorCode::TableBusy);
    }
    // Closing the other connection releases its lock before the retry below.
    other.close();
    EXPECT_TRUE(annex("AR0001").at(0).isNull());
    // The refusal gave its locks back: the next attempt goes through.
    EXPECT_EQ(assignBarcode(db(), "AR0001", "X1", "bcCode128").outcome, BarcodeAssignment::Assigned);
}

// Five requests give four rows: 2 + 1 + 0 (unknown AR0404) + 0 (a count of zero) + 1. So unknown
// articles and zero counts add nothing.
TEST_F(ArticleDataTest, LabelsRepeatEachArticleByRowsAndNameTheCodesThatCannotPrint)
{
    addArticle(1, "AR0001", "5901234123457", "bcEAN_13", 100, 19);
    addArticle(2, "AR0002", "590123412345X", "bcEAN_13");
    addArticle(3, "AR0003"); // no bar code: its code as Code 128
    addArticle(4, "AR0004", "TDV:AR0004:LOT7", "bcQRCode");
    const QList<LabelRequest> asked{
        {"AR0001", 2}, {"AR0003", 1}, {"AR0404", 3}, {"AR0004", 0}, {"AR0004", 1}};
    auto labels = articleLabels(db(), asked);
    ASSERT_EQ(labels->rowCount(), 4);
    QStringList seen;
    // As read in this loop, column 0 is the article code, column 3 the printed code and column 4
    // its symbology.
    for (labels->first(); !labels->eof(); labels->next())
        seen << labels->value(0).toString() + "/" + labels->value(3).toString() + "/" +
                    labels->value(4).toString();
    EXPECT_EQ(seen, (QStringList{"AR0001/5901234123457/bcEAN_13", "AR0001/5901234123457/bcEAN_13",
                                 "AR0003/AR0003/bcCode128", "AR0004/TDV:AR0004:LOT7/bcQRCode"}));
    labels->first();
    // The first row is AR0001's, at 100 HT and a 19 rate, which gives 119.
    EXPECT_DOUBLE_EQ(labels->value(labels->fieldIndex("PU_TTC")).toDouble(), 119.0);

    // The requested set includes the unknown AR0404 and still has no problems, so unknown codes
    // are not reported here either.
    EXPECT_TRUE(labelProblems(db(), asked).isEmpty());
    // AR0002's EAN-13 value ends in a letter. Its problem line must start with the article code
    // and " : ", and name the symbology.
    const QStringList problems = labelProblems(db(), {{"AR0001", 1}, {"AR0002", 1}});
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().startsWith("AR0002 : ")) << problems.first().toStdString();
    EXPECT_TRUE(problems.first().contains("EAN-13")) << problems.first().toStdString();
}

// Quantities land in their month slot whatever the year. January 2025 (2) and January 2026 (3) add
// up to 5 in slot 0.
TEST_F(ArticleDataTest, MonthlyHistoryAddsYearsTogetherAndKeepsValidatedAndCreditedApart)
{
    addArticle(1, "AR0001");
    addArticle(2, "AR0002");
    addSale(1, QDate(2025, 1, 31), true, false, "AR0001", 2);
    addSale(2, QDate(2026, 1, 1), true, false, "AR0001", 3);   // another year, same month
    addSale(3, QDate(2026, 12, 31), true, false, "AR0001", 4); // last day of the year
    addSale(4, QDate(2026, 3, 10), false, false, "AR0001", 7); // not validated
    addSale(5, QDate(2026, 5, 10), true, true, "AR0001", 9);   // credited
    addSale(6, QDate(2026, 1, 10), true, false, "AR0002", 11); // another article
    // Flags never set count as not validated, not credited.
    db().exec("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact) VALUES (7, 'F7', ?)",
              {QDate(2026, 3, 2)});
    db().exec("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande) VALUES (7, 7, "
              "'AR0001', 1)");

    // Slots are months counted from zero. Validated sales give January 5 and December 4. The
    // credited May sale (9) and the other article's 11 are left out. Pending gets March 7 plus the
    // unflagged invoice's 1, which is 8 in slot 2.
    MonthlyQuantities validated{};
    validated[0] = 5;
    validated[11] = 4;
    MonthlyQuantities pending{};
    pending[2] = 8;
    EXPECT_EQ(monthlyInvoicedQuantities(db(), HistorySource::Sales, "AR0001", true), validated);
    EXPECT_EQ(monthlyInvoicedQuantities(db(), HistorySource::Sales, "AR0001", false), pending);
    const MonthlyQuantities none{};
    // An article with no invoice lines gives all zeros, not an error.
    EXPECT_EQ(monthlyInvoicedQuantities(db(), HistorySource::Sales, "AR0003", true), none);

    // Supplier invoices are tied to their lines by their id.
    db().exec(
        "INSERT INTO Facture_Achat (Id_Facture, Num_Fact, Date_fact, Valider) VALUES ('A1', 'FA1', ?, 1)",
        {QDate(2026, 6, 15)});
    // Purchase lines are tied to their invoice by the text id 'A1'. The June invoice puts 6 in
    // slot 5.
    db().exec("INSERT INTO facture_ligne_achat (num_ligne, Id_Facture, Code_article, Qte_commande) "
              "VALUES (1, 'A1', 'AR0001', 6)");
    MonthlyQuantities bought{};
    bought[5] = 6;
    EXPECT_EQ(monthlyInvoicedQuantities(db(), HistorySource::Purchases, "AR0001", true), bought);
}

// A photo file is accepted only up to MaxPhotoBytes, and only when its bytes match its name. A
// .gif name over bytes that begin otherwise is refused. storeArticlePhoto also enforces the size
// limit itself.
TEST_F(ArticleDataTest, PhotoFilesUpToTheLimitAreStoredAndLargerOrForeignOnesRefused)
{
    addArticle(1, "AR0001");
    QTemporaryDir dir;
    const auto file = [&](const char *name, QByteArray bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        // Open and write results are not checked. missing.gif never goes through this lambda, so
        // that file does not exist.
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    };
    // Pads the GIF header to exactly MaxPhotoBytes. The first case then sits on the limit, and the
    // second, one byte longer, is just over it.
    const QByteArray gif = QByteArray("GIF89a").leftJustified(int(MaxPhotoBytes), '\x01');
    struct Case {
        QString path;
        bool accepted;
    };
    const Case cases[] = {
        {file("limit.gif", gif), true},
        {file("over.gif", gif + 'x'), false},
        {file("photo.gif", QByteArray("\xff\xd8\xff\xe0 jpeg in disguise")), false},
        {dir.filePath("missing.gif"), false},
    };
    for (const Case &c : cases) {
        const PhotoFile f = readPhotoFile(c.path);
        // Accepted means refusal text is empty and bytes are present, and refused means the
        // reverse, so each case checks both.
        EXPECT_EQ(f.refusal.isEmpty(), c.accepted) << c.path.toStdString();
        EXPECT_EQ(f.bytes.isEmpty(), !c.accepted) << c.path.toStdString();
    }
    // Only the fragment naming the limit in Ko is matched, not the whole refusal text.
    EXPECT_TRUE(readPhotoFile(cases[1].path).refusal.contains("50 Ko"));

    ASSERT_TRUE(storeArticlePhoto(db(), "AR0001", readPhotoFile(cases[0].path).bytes));
    EXPECT_EQ(annex("AR0001").at(2).toByteArray(), gif);
    // Bytes above the limit never reach the row, whoever calls.
    EXPECT_THROW(storeArticlePhoto(db(), "AR0001", gif + 'x'), tdv::db::EngineError);
    EXPECT_EQ(annex("AR0001").at(2).toByteArray(), gif);
    // An unknown article gives false rather than throwing.
    EXPECT_FALSE(storeArticlePhoto(db(), "AR0404", gif));
    // Empty bytes clear the photo to NULL and still count as success.
    ASSERT_TRUE(storeArticlePhoto(db(), "AR0001", {}));
    EXPECT_TRUE(annex("AR0001").at(2).isNull());
}
