// The catalogue's data and calculated prices, and the delivered template
// rendered over it.
#include "datalayer/articles/Catalogue.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/report/DataSource.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportModel.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <variant>

namespace {

// Reads the named field of the source's current record.
QVariant field(const tdv::report::ReportDataSource &s, const char *name)
{
    return s.value(QString::fromLatin1(name));
}

// Kinds 1 and 2 work from the price without tax (100 × 19 % = 19, total 119). Kind 3 works from
// the price with tax (100 − 100 / 1.19 = 15.9664). Kind 0 yields null amounts.
TEST(CataloguePrices, ByPriceKind)
{
    struct Case {
        int kind;
        double ht, ttc, rate;
        QVariant tax, withTax;
    };
    const std::vector<Case> cases{
        {1, 100, 0, 19, 19.0, 119.0},
        {2, 100, 0, 19, 19.0, 119.0},
        {3, 100, 119, 19, 19.0, 119.0},
        {3, 84.0336, 100, 19, 15.9664, 100.0},
        {3, 84, 100, 19, 15.9664, 100.0}, // the stored price without tax plays no part
        {0, 100, 119, 19, QVariant(), QVariant()},
    };
    for (const Case &c : cases) {
        const CataloguePrices p = CatalogueArticlePrices(c.kind, c.ht, c.ttc, c.rate);
        // Null-ness is compared first; tax and total values are compared only where the case
        // expects them.
        EXPECT_EQ(p.montantTaxe.isNull(), c.tax.isNull()) << c.kind;
        if (!c.tax.isNull()) {
            EXPECT_NEAR(p.montantTaxe.toDouble(), c.tax.toDouble(), 1e-9) << c.kind << " " << c.ht;
            EXPECT_NEAR(p.puTtc.toDouble(), c.withTax.toDouble(), 1e-9) << c.kind;
        }
    }
}

// A 24 × 24 single-colour PNG; the same colour gives the same bytes, so the photo tests can
// compare bytes directly.
QByteArray png(const QColor &color)
{
    QImage img(24, 24, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

class CatalogueTest : public tdv::test::ProgramFolderTest {
protected:
    // Adds two families and three articles, all taxed at 19 %; only MARTEAU and SCIE get a photo
    // row, so ROUGE tests the no-photo case.
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        auto &db = folder->company();
        db.exec(QStringLiteral("INSERT INTO Famille (Code_famille, Libelle) VALUES (?, ?)"),
                {QStringLiteral("F1"), QStringLiteral("Outils")});
        db.exec(QStringLiteral("INSERT INTO Famille (Code_famille, Libelle) VALUES (?, ?)"),
                {QStringLiteral("F2"), QStringLiteral("Peintures")});
        int n = 0;
        // The lambda captures n by reference, so the articles get Num_Ligne 1, 2 and 3 in call
        // order.
        const auto article = [&](const char *code, const char *fam, int kind, double ht, double ttc) {
            db.exec(QStringLiteral(
                        "INSERT INTO Article (Num_Ligne, Code_article, Code_famille, Nom_Article, "
                        "Type_Calcul, Pu_Vente_HT, PU_VENTE_TTC, Taux_Taxe) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {++n, QString::fromLatin1(code), QString::fromLatin1(fam),
                     QStringLiteral("Nom ") + QLatin1String(code), kind, ht, ttc, 19});
        };
        article("MARTEAU", "F1", 1, 100, 119);
        article("SCIE", "F1", 3, 84, 100);
        article("ROUGE", "F2", 1, 10, 11.9);
        db.exec(QStringLiteral("INSERT INTO Art_anx (Num_Ligne, Code_article, photo) VALUES (?, ?, ?)"),
                {1, QStringLiteral("MARTEAU"), png(Qt::red)});
        db.exec(QStringLiteral("INSERT INTO Art_anx (Num_Ligne, Code_article, photo) VALUES (?, ?, ?)"),
                {2, QStringLiteral("SCIE"), png(Qt::blue)});
    }
    // Walks the source from first() to eof() and collects the codes in order, which leaves the
    // source at eof().
    QStringList codes(tdv::report::MemoryDataSource &s)
    {
        QStringList out;
        for (s.first(); !s.eof(); s.next())
            out << field(s, "Code_article").toString();
        return out;
    }
};

TEST_F(CatalogueTest, AllArticlesOrOneFamilyWithFamilyLabelAndPrices)
{
    // Passing false returns every article in insertion order; true with "F1" keeps only that
    // family's two.
    auto all = CatalogueArticles(folder->company(), false, {});
    EXPECT_EQ(codes(*all),
              (QStringList{QStringLiteral("MARTEAU"), QStringLiteral("SCIE"), QStringLiteral("ROUGE")}));
    auto f1 = CatalogueArticles(folder->company(), true, QStringLiteral("F1"));
    EXPECT_EQ(codes(*f1), (QStringList{QStringLiteral("MARTEAU"), QStringLiteral("SCIE")}));
    // first() then next() positions the source on SCIE (kind 3, price with tax 100), so its tax
    // amount is 15.9664 as in the price-kind cases, and its family label comes from Famille.
    f1->first();
    f1->next();
    EXPECT_EQ(field(*f1, "LibelleFamille").toString(), QStringLiteral("Outils"));
    EXPECT_NEAR(field(*f1, "MONTANT_TVA").toDouble(), 15.9664, 1e-9);
    // The stored PU_VENTE_TTC column is not exposed by the source.
    EXPECT_EQ(f1->fieldIndex(QStringLiteral("PU_VENTE_TTC")), -1);
    // With the family filter on, an empty or unknown family code gives no rows.
    EXPECT_EQ(codes(*CatalogueArticles(folder->company(), true, QString())), QStringList());
    EXPECT_EQ(codes(*CatalogueArticles(folder->company(), true, QStringLiteral("F9"))), QStringList());
}

TEST_F(CatalogueTest, DeliveredTemplateRendersTheChosenArticlesWithTheirPictures)
{
    QFile file(QStringLiteral(":/seed/templates/catalogue_article.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    tdv::report::Report report;
    report.load(file.readAll());
    auto articles = CatalogueArticles(folder->company(), true, QStringLiteral("F1"));
    tdv::report::MemoryDataSource societe(QStringLiteral("ParametreSociete"),
                                          {QStringLiteral("Denomination")});
    societe.addRow({QStringLiteral("Quincaillerie Test")});
    // This parameter source carries only a null sender address, unlike the one in the output
    // tests.
    tdv::report::MemoryDataSource globaux(QStringLiteral("ParametreGlobaux"),
                                          {QStringLiteral("Email expediteur")});
    globaux.addRow({QString()});
    tdv::report::ReportEngine engine(report);
    engine.addDataSource(articles.get());
    engine.addDataSource(&societe);
    engine.addDataSource(&globaux);
    const tdv::report::PreparedReport pages = engine.prepare();
    ASSERT_GE(pages.pageCount(), 1);
    // Only page 0 is checked; with just two F1 articles that page holds all of them.
    const QString text = pages.pageText(0);
    EXPECT_TRUE(text.contains(QStringLiteral("Nom MARTEAU")));
    EXPECT_TRUE(text.contains(QStringLiteral("Nom SCIE")));
    EXPECT_FALSE(text.contains(QStringLiteral("Nom ROUGE")));
    // Counts the image items on page 0; the two F1 articles with photos give two, and ROUGE is
    // filtered out by family.
    int pictures = 0;
    for (const auto &item : pages.page(0).items)
        pictures += std::holds_alternative<tdv::report::ImageItem>(item) ? 1 : 0;
    EXPECT_EQ(pictures, 2);
    EXPECT_EQ(pages.images().size(), 2u);
}

// The catalogue holds no photo: each is read when its record is current
// (a photo changed after the catalogue was gathered prints as it now is,
// and only the current record's picture is in memory).
TEST_F(CatalogueTest, PhotosAreReadWhenTheirRecordIsCurrent)
{
    // The source is built before SCIE's photo is replaced with green, so reading green back shows
    // the photo is fetched when the record becomes current.
    auto articles = CatalogueArticles(folder->company(), false, {});
    folder->company().exec(QStringLiteral("UPDATE Art_anx SET photo = ? WHERE Code_article = ?"),
                           {png(Qt::green), QStringLiteral("SCIE")});
    struct Expected {
        QString code;
        QByteArray photo;
    };
    // ROUGE has no Art_anx row, so its photo is expected as an empty byte array.
    const Expected expected[] = {
        {QStringLiteral("MARTEAU"), png(Qt::red)},
        {QStringLiteral("SCIE"), png(Qt::green)},
        {QStringLiteral("ROUGE"), QByteArray()},
    };
    int row = 0;
    for (articles->first(); !articles->eof(); articles->next(), ++row) {
        // Guards the index into expected[] before it is read.
        ASSERT_LT(row, 3);
        EXPECT_EQ(field(*articles, "Code_article").toString(), expected[row].code);
        EXPECT_EQ(field(*articles, "photo").toByteArray(), expected[row].photo)
            << expected[row].code.toStdString();
        // Read twice, the same picture.
        EXPECT_EQ(field(*articles, "photo").toByteArray(), expected[row].photo);
    }
    // Exactly three records must have been visited.
    EXPECT_EQ(row, 3);
}

} // namespace
