// The delivered article catalogue printed over awkward articles (long names
// and codes, accents, large and negative amounts, camera photos): what the
// user gets in the PDF and the spreadsheet.

#include "platform/report/DataSource.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportModel.h"
#include "platform/report/ValueFormat.h"
#include "platform/report/tests/ReportTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tdv::report;
using tdv::report::testing::jpegPicture;
using tdv::report::testing::pdfPageCount;
using tdv::report::testing::pdfText;
using tdv::report::testing::runTool;

namespace {

// One article as the test feeds it; ht and ttc go to the Pu_Vente_HT and PU_TTC columns, and they
// are the two amounts looked for in each output.
struct Article {
    QString code, family, familyName, name, reference, unit;
    double ht, ttc;
};

// Three families; the awkward articles first in each, then plain ones.
std::vector<Article> awkwardArticles()
{
    // The family labels carry accents, an ampersand and an en dash, so headings are tested with
    // non-ASCII text as well as the articles.
    const QString quinc = QStringLiteral("Quincaillerie générale");
    const QString elec = QStringLiteral("Électricité & éclairage");
    const QString peint = QStringLiteral("Peinture – revêtements");
    // Six awkward articles: names long enough to wrap, long codes, accented and ligature
    // characters, negative amounts, amounts in the millions and a one-cent price.
    std::vector<Article> a = {
        {QStringLiteral("QUINCAILLERIE-INOX-000123"), QStringLiteral("F01"), quinc,
         QStringLiteral("Vis à tête fraisée inox A4 — boîte de 1 000 pièces, longueur 120 mm, diamètre 6 mm, "
                        "empreinte Torx, pour terrasses et bardages en bois exotique"),
         QStringLiteral("REF-ÉTÉ-2026-XL"), QStringLiteral("BTE"), 1234567.89, 1481481.47},
        {QStringLiteral("AVOIR-REMISE-01"), QStringLiteral("F01"), quinc,
         QStringLiteral("Remise exceptionnelle accordée (avoir)"), QStringLiteral("AV-1"),
         QStringLiteral("U"), -1500.5, -1800.6},
        {QStringLiteral("ŒILLET-Ø8"), QStringLiteral("F01"), quinc,
         QStringLiteral("Œillets laiton Ø 8 mm — sachet de 50"), QStringLiteral("Œ-8"), QStringLiteral("SAC"),
         98765432.1, 118518518.52},
        {QStringLiteral("LED-E27-60W-CHAUDE"), QStringLiteral("F02"), elec,
         QStringLiteral("Ampoule LED E27 ≈ 60 W, lumière chaude, culot à vis, durée de vie 25 000 heures, "
                        "garantie trois ans"),
         QStringLiteral("E27/60/2700K"), QStringLiteral("U"), 4.99, 5.99},
        {QStringLiteral("CÂBLE-RO2V-3G2.5"), QStringLiteral("F02"), elec,
         QStringLiteral("Câble rigide R2V 3G2,5 mm² — couronne de 100 m"), QStringLiteral("R2V-3G25"),
         QStringLiteral("COUR"), -12345678.9, -14814814.68},
        {QStringLiteral("CRÈME-DÉCAP-BOIS"), QStringLiteral("F03"), peint,
         QStringLiteral("Crème décapante « spéciale bois » — pot de 2,5 L, sans chlorure de méthylène"),
         QStringLiteral("DÉCAP-2.5"), QStringLiteral("POT"), 0.01, 0.01},
    };
    // Adds 57 plain articles, 63 in all: i = 1..19 gives f = 0 (F01), 20..38 gives F02 and 39..57
    // gives F03.
    for (int i = 1; i <= 57; ++i) {
        const int f = (i - 1) / 19; // 19 plain articles per family
        const QString fam = QStringLiteral("F0%1").arg(f + 1);
        // Codes are zero-padded to four digits, so i = 7 gives ART-0007 with ht 7 × 3.75 = 26.25
        // and ttc 7 × 4.5 = 31.5.
        a.push_back({QStringLiteral("ART-%1").arg(i, 4, 10, QLatin1Char('0')), fam,
                     f == 0 ? quinc : (f == 1 ? elec : peint), QStringLiteral("Article courant n° %1").arg(i),
                     QStringLiteral("R%1").arg(i), QStringLiteral("U"), i * 3.75, i * 4.5});
    }
    // A stable sort on the family code keeps the insertion order inside each family, so the
    // awkward articles stay ahead of the plain ones; the PDF check expects the codes in exactly
    // this order.
    std::stable_sort(a.begin(), a.end(),
                     [](const Article &x, const Article &y) { return x.family < y.family; });
    return a;
}

// Loads the delivered template and fills the three in-memory sources it reads; the report stays a
// public member so a test can change bands before prepare().
struct Catalogue {
    Report report;
    // The column order here must match the order of the values passed to addRow below.
    MemoryDataSource articles{QStringLiteral("Article"),
                              {"Code_article", "Code_famille", "LibelleFamille", "Nom_Article", "Reference",
                               "Unite_Mesure", "Pu_Vente_HT", "PU_TTC", "photo"}};
    MemoryDataSource societe{QStringLiteral("ParametreSociete"), {"Denomination"}};
    MemoryDataSource globaux{QStringLiteral("ParametreGlobaux"), {"Nom de la monnaie"}};

    explicit Catalogue(const std::vector<Article> &list)
    {
        QFile f(QStringLiteral(":/seed/templates/catalogue_article.xml"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        report.load(f.readAll());
        const QColor colors[] = {QColor(180, 60, 40), QColor(50, 120, 190), QColor(70, 150, 60)};
        int photo = 0;
        // Codes starting with "ART-" get a null photo; each of the six awkward articles gets a
        // 4000 × 3000 JPEG, and the colours cycle by photo count (0, 3 → first colour, 1, 4 →
        // second, 2, 5 → third).
        for (const Article &a : list) {
            // The awkward articles come with a camera photo.
            const QVariant picture = a.code.startsWith(QLatin1String("ART-"))
                                         ? QVariant()
                                         : QVariant(jpegPicture(QSize(4000, 3000), colors[photo++ % 3]));
            articles.addRow(
                {a.code, a.family, a.familyName, a.name, a.reference, a.unit, a.ht, a.ttc, picture});
        }
        societe.addRow({QStringLiteral("Quincaillerie du Port — Sfax")});
        globaux.addRow({QStringLiteral("Dinar")});
    }

    // Each call builds a new engine over the current report and the member sources, so template
    // changes made after construction are taken into account.
    PreparedReport prepare()
    {
        ReportEngine engine(report);
        engine.addDataSource(&articles);
        engine.addDataSource(&societe);
        engine.addDataSource(&globaux);
        return engine.prepare();
    }
};

// Builds the exact text the PDF is searched for, from the "%2.2n" specifier with default
// FormatSettings; the check only holds while the printed amounts use the same formatting.
QString amountText(double v)
{
    QString out;
    formatSpecifiers(QStringLiteral("%2.2n"), {v}, FormatSettings(), &out);
    return out;
}

} // namespace

TEST(CatalogueOutput, EveryAmountAndCodeWholeInThePdfAndTheSpreadsheet)
{
    // Without pdftotext on the PATH the test is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    const std::vector<Article> list = awkwardArticles();
    Catalogue catalogue(list);
    const PreparedReport pages = catalogue.prepare();
    // 63 rows of 20 mm (the height of the article's photo; long names fit
    // within it) under three family headings, 260 mm of page each: six pages
    // of A4.
    EXPECT_EQ(pages.pageCount(), 6);

    QTemporaryDir dir;
    // When TRADIVO_KEEP_REPORTS is set, the PDF is written to that folder and is kept after the
    // test for inspection; the spreadsheet always goes to the temporary folder.
    const QString keep = qEnvironmentVariable("TRADIVO_KEEP_REPORTS");
    const QString pdf = (keep.isEmpty() ? dir.path() : keep) + QStringLiteral("/catalogue.pdf");
    exportPdf(pages, pdf);
    EXPECT_EQ(pdfPageCount(pdf), pages.pageCount());
    const QString text = pdfText(pdf);

    // On the first page the title, then the column titles, then the rows.
    const qsizetype title = text.indexOf(QStringLiteral("Catalogue des articles"));
    // The column title is located so that the title, header, first row order can be checked.
    const qsizetype header = text.indexOf(QStringLiteral("Désignation"));
    const qsizetype firstRow = text.indexOf(list.front().code);
    EXPECT_TRUE(title >= 0 && title < header && header < firstRow)
        << title << " " << header << " " << firstRow;

    // Codes whole and in the order of the data; each amount whole, after
    // its code.
    qsizetype at = 0;
    for (const Article &a : list) {
        SCOPED_TRACE(a.code.toStdString());
        // The search starts where the previous code ended, so a missing code or one printed out of
        // order makes the lookup fail.
        const qsizetype code = text.indexOf(a.code, at);
        ASSERT_GE(code, 0) << "missing or out of order";
        // Moving past the whole code also keeps "ART-0001" from matching inside a later code.
        at = code + a.code.size();
        for (double amount : {a.ht, a.ttc}) {
            // Each amount is searched for from its code onward, in the formatted text produced by
            // amountText.
            const qsizetype found = text.indexOf(amountText(amount), code);
            EXPECT_GE(found, 0) << amountText(amount).toStdString();
        }
    }
    // Names too long for one line are shown whole, on more lines.
    EXPECT_TRUE(text.contains(QStringLiteral("exotique")));
    // Checks that the text "inf" and the text "nan" appear nowhere in the extracted text.
    EXPECT_FALSE(text.contains(QStringLiteral("inf")) || text.contains(QStringLiteral("nan")));

    const QString xlsx = dir.filePath(QStringLiteral("catalogue.xlsx"));
    exportXlsx(pages, xlsx);
    // Both XML parts are read by printing the archive member to standard output with unzip -p.
    const QString strings = runTool(QStringLiteral("unzip"),
                                    {QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml")});
    const QString sheet = runTool(QStringLiteral("unzip"),
                                  {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    // An empty shared-strings part is taken to mean unzip is absent; the skip comes after the PDF
    // checks, so their results still count.
    if (strings.isEmpty())
        GTEST_SKIP() << "unzip missing";
    // Amounts are number cells.
    std::vector<double> numbers;
    // Collects every <v> value in the sheet, which includes the shared-string indices of text
    // cells as well as the numbers; amounts are then matched with a 1e-6 tolerance.
    static const QRegularExpression value(QStringLiteral("<v>([-0-9.eE+]+)</v>"));
    for (const QRegularExpressionMatch &m : value.globalMatch(sheet))
        numbers.push_back(m.captured(1).toDouble());
    for (const Article &a : list) {
        SCOPED_TRACE(a.code.toStdString());
        // The code must be a whole <t> element; toHtmlEscaped gives the XML form of characters
        // such as '&'.
        EXPECT_TRUE(
            strings.contains(QStringLiteral("<t>") + a.code.toHtmlEscaped() + QStringLiteral("</t>")));
        EXPECT_TRUE(strings.contains(a.name.toHtmlEscaped())) << "the whole name in one cell";
        for (double amount : {a.ht, a.ttc})
            EXPECT_TRUE(std::any_of(numbers.begin(), numbers.end(), [&](double v) {
                return std::fabs(v - amount) < 1e-6;
            })) << amount;
    }
}

TEST(CatalogueOutput, CameraPhotosAreKeptAtTheirPrintedSize)
{
    const std::vector<Article> list = awkwardArticles();
    Catalogue catalogue(list);
    // The catalogue's photo column, sized as a user would set it.
    Band *rows = catalogue.report.findBand(QStringLiteral("Articles"));
    ASSERT_NE(rows, nullptr);
    // A 16 mm band with a 20 × 8 mm photo frame, much smaller than the default layout.
    rows->setHeight(16);
    ReportObject *photo = rows->findObject(QStringLiteral("PhotoArticle"));
    ASSERT_NE(photo, nullptr);
    photo->setGeometry(0, 7, 20, 8);
    const PreparedReport pages = catalogue.prepare();
    // Expects three stored images for the six photos, which differ only in their three colours.
    ASSERT_EQ(pages.images().size(), 3u);
    for (const QByteArray &bytes : pages.images()) {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        const QSize size = QImageReader(&buffer).size();
        // The bound is 20 / 25.4 × 300 × 1.25 + 1 ≈ 296 px, so each 4000-px-wide photo must come
        // out near its printed width at 300 dpi with a 25 % margin.
        EXPECT_LE(size.width(), 20 / 25.4 * 300 * 1.25 + 1); // 20 x 8 mm at 300 dpi
        EXPECT_GT(size.width(), 0);
    }
    // The serialized prepared report must stay under 512 KiB even though six camera photos were
    // fed in.
    EXPECT_LT(pages.serialize().size(), 512 * 1024);
    // The first page must still render to a non-null image from the prepared data.
    const QImage first = PageRenderer(pages).toImage(0, 100);
    EXPECT_FALSE(first.isNull());
}
