// Prepared pages: serialisation, rendering, printing and the exports.

#include "ReportTestSupport.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportExport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtEndian>

using namespace tdv::report;
using namespace tdv::report::testing;

namespace {

QByteArray pngBytes(const QColor &color)
{
    QImage img(16, 8, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// The sales statement with a logo, a bar code per row and a shaded title.
PreparedReport salesPages(int rows = 250)
{
    // Adds to the sales statement a picture in the page header, a shape with a horizontal
    // gradient, and a Code 128 bar code in each data row fed from the Code field; rows sets how
    // many records the source yields, and the returned prepared pages are what the output tests
    // serialise, render, print or export.
    Report report = salesReport();
    Band *ph = report.findBand(QStringLiteral("PageHeader1"));
    auto *logo = ph->add<PictureObject>(QStringLiteral("Logo"));
    logo->setGeometry(120, 0, 16, 8);
    logo->setImageData(pngBytes(QColor(30, 90, 160)));
    auto *shade = ph->add<ShapeObject>(QStringLiteral("Fond"));
    shade->setGeometry(0, 8, 190, 5);
    shade->setFillColor(QColor(230, 230, 250));
    shade->setGradient(ShapeObject::Gradient::Horizontal);
    shade->setGradientEndColor(Qt::white);
    // A default QColor is invalid, so the shape is given no valid pen colour.
    shade->setPenColor(QColor());
    Band *md = report.findBand(QStringLiteral("MasterData1"));
    auto *bar = md->add<BarcodeObject>(QStringLiteral("Barre"));
    bar->setGeometry(125, 0, 24, 5);
    bar->setSymbology(Symbology::Code128);
    bar->setShowText(false);
    bar->setText(QStringLiteral("[Ventes.Code]"));
    ReportEngine engine(report);
    engine.addDataSource(salesSource(rows));
    return engine.prepare();
}

} // namespace

// A grid as a word-processor table: texts escaped, every row as wide as the
// widest (a short row gets empty cells), the title first.
TEST(TextTableRtf, EscapesTextsAndGivesEveryRowTheSameColumns)
{
    // Three rows are passed: a two-cell header, a row with a non-ASCII letter and a backslash, and
    // a one-cell row that must be padded to the width of the others.
    const QByteArray rtf = tdv::report::rtfTextTable(QStringLiteral("Statistiques {2026}"),
                                                     {{QStringLiteral("Mois"), QStringLiteral("Ventes")},
                                                      {QStringLiteral("Février"), QStringLiteral("1\\2")},
                                                      {QStringLiteral("Totaux")}});
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // The escaped title must come before the first table row definition.
    EXPECT_LT(rtf.indexOf("Statistiques \\{2026\\}"), rtf.indexOf("\\trowd"));
    // The é is written as an RTF Unicode control word with a '?' fallback character.
    EXPECT_TRUE(rtf.contains("F\\u233?vrier"));
    // A literal backslash is doubled in RTF.
    EXPECT_TRUE(rtf.contains(" 1\\\\2\\cell"));
    EXPECT_EQ(rtf.count("\\row"), 3);
    // Three rows times two columns (the widest row) gives six cells, so the one-cell "Totaux" row
    // must get an empty second cell.
    EXPECT_EQ(rtf.count("\\cell\n"), 6);
    // Braces that are not escaped must balance, so every RTF group that opens also closes.
    EXPECT_EQ(rtf.count('{') - rtf.count("\\{"), rtf.count('}') - rtf.count("\\}"));
}

TEST(PreparedPages, SerialiseAndReloadGiveTheSamePrimitivesAndPixels)
{
    // With the default 250 rows the statement fills six pages, as the page count below confirms.
    const PreparedReport doc = salesPages();
    const QByteArray blob = doc.serialize();
    EXPECT_EQ(doc.serialize(), blob); // deterministic
    const PreparedReport back = PreparedReport::deserialize(blob);
    EXPECT_EQ(back.pageCount(), 6);
    EXPECT_TRUE(back == doc);
    // The logo sits in all six page headers but is stored once in the image table.
    EXPECT_EQ(back.images().size(), 1u); // the logo is kept once for six pages

    // Pages 0 and 5 are rendered at 72 dpi from both documents and compared pixel for pixel, so
    // the reloaded copy must draw exactly like the original on the first and the last page.
    PageRenderer before(doc), after(back);
    for (int page : {0, 5}) {
        const QImage a = before.toImage(page, 72);
        const QImage b = after.toImage(page, 72);
        ASSERT_FALSE(a.isNull());
        EXPECT_TRUE(a == b) << "page " << page;
    }
}

TEST(PreparedPages, DamagedDataIsRefused)
{
    // A 30-row document keeps the blob small; each damage below is applied to its own copy of it.
    const QByteArray blob = salesPages(30).serialize();
    QByteArray badMagic = blob;
    badMagic[0] = 'X';
    QByteArray badVersion = blob;
    // Writes 99 as a big-endian 32-bit word at byte 8 of the header.
    qToBigEndian<quint32>(99, badVersion.data() + 8);
    QByteArray hugeSize = blob;
    // Writes a length close to 4 GiB at byte 12, far more than the blob holds, which must be
    // refused rather than read.
    qToBigEndian<quint32>(0xFFFFFFF0u, hugeSize.data() + 12);
    QByteArray flipped = blob;
    // XORs one byte in the middle, so damage in the body and not only in the header must be
    // detected.
    flipped[blob.size() / 2] = char(flipped[blob.size() / 2] ^ 0x5A);
    for (const QByteArray &bad :
         {QByteArray(), blob.left(20), blob.left(blob.size() - 7), badMagic, badVersion, hugeSize, flipped}) {
        try {
            PreparedReport::deserialize(bad);
            ADD_FAILURE() << "accepted " << bad.size() << " bytes";
        } catch (const ReportError &e) {
            // Every refusal must carry the Prepared error code.
            EXPECT_EQ(e.code(), ReportError::Code::Prepared);
        }
    }
}

TEST(PreparedPages, TextSearchFindsPagesAndPlaces)
{
    const PreparedReport doc = salesPages();
    // The default search ignores case, so "a249" finds row code A249, which lies on the sixth page
    // (index 5).
    const std::vector<TextHit> hits = doc.findText(QStringLiteral("a249"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].page, 5);
    EXPECT_TRUE(doc.findText(QStringLiteral("A249"), Qt::CaseSensitive, 0).size() == 1);
    // With case sensitivity on, the lower-case spelling finds nothing.
    EXPECT_TRUE(doc.findText(QStringLiteral("a249"), Qt::CaseSensitive).empty());
    // The footer's "Total page" text appears once on each of the six pages.
    EXPECT_EQ(doc.findText(QStringLiteral("Total page")).size(), 6u);
}

TEST(ReportOutput, PdfHasOnePagePerPreparedPageAndEveryRowAsText)
{
    // The PDF helpers rely on the poppler tools, so the test is skipped without them.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir dir;
    const PreparedReport doc = salesPages();
    const QString file = dir.filePath(QStringLiteral("ventes.pdf"));
    exportPdf(doc, file, {QStringLiteral("Ventes"), QStringLiteral("Tradivo")});
    EXPECT_EQ(pdfPageCount(file), doc.pageCount());
    const QString text = pdfText(file);
    // Each code from A001 to A250, zero-padded to three digits, must be extractable from the PDF
    // as text.
    for (int i = 1; i <= 250; ++i)
        EXPECT_TRUE(text.contains(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')))) << i;
    EXPECT_TRUE(text.contains(QStringLiteral("Total général : 39 218.75")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 6 / 6")));
    const QString info = runTool(QStringLiteral("pdfinfo"), {file});
    // pdfinfo reports the page size, which must be A4.
    EXPECT_TRUE(info.contains(QStringLiteral("A4"))) << info.toStdString();
}

TEST(ReportOutput, PrintingAPageRangeInCopies)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir dir;
    const PreparedReport doc = salesPages();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString file = dir.filePath(QStringLiteral("impression.pdf"));
    printer.setOutputFileName(file);
    // Pages 2 to 3 in two collated copies, which is why four pages are expected: 2 pages × 2
    // copies.
    printPages(doc, printer, {2, 3, 2, true});
    EXPECT_EQ(pdfPageCount(file), 4);
    const QString text = pdfText(file);
    // Collated: 2, 3, 2, 3.
    const qsizetype p2 = text.indexOf(QStringLiteral("Page 2 / 6"));
    const qsizetype p3 = text.indexOf(QStringLiteral("Page 3 / 6"));
    // Page 2 before page 3 and then page 2 again after page 3 shows the copies are collated;
    // uncollated output would give 2, 2, 3, 3.
    EXPECT_TRUE(p2 >= 0 && p3 > p2);
    EXPECT_GT(text.indexOf(QStringLiteral("Page 2 / 6"), p3), p3);
    // Pages outside the range are not printed.
    EXPECT_FALSE(text.contains(QStringLiteral("Page 1 / 6")));
}

TEST(ReportOutput, HtmlRtfAndSpreadsheetHoldTheRows)
{
    QTemporaryDir dir;
    const PreparedReport doc = salesPages();

    const QString html = QString::fromUtf8(htmlDocument(doc));
    // One page element per prepared page.
    EXPECT_EQ(html.count(QStringLiteral("class=\"page\"")), 6);
    // The logo is embedded once as a data URI even though six headers show it.
    EXPECT_EQ(html.count(QStringLiteral("data:image/png;base64,")), 1);
    EXPECT_TRUE(html.contains(QStringLiteral(">A250<")));
    EXPECT_TRUE(html.contains(QStringLiteral("Total général : 39 218.75")));
    exportHtml(doc, dir.filePath(QStringLiteral("v.html")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("v.html"))));

    const QByteArray rtf = rtfDocument(doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // Page breaks go only between pages, so six pages give five.
    EXPECT_EQ(rtf.count("\\page"), 5);
    EXPECT_TRUE(rtf.contains("A001") && rtf.contains("A250"));
    EXPECT_TRUE(rtf.contains("Total g\\u233?n\\u233?ral : 39 218.75"));

    const QString xlsx = dir.filePath(QStringLiteral("v.xlsx"));
    exportXlsx(doc, xlsx);
    QFile f(xlsx);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An xlsx file is a zip archive, so it starts with the "PK" signature.
    EXPECT_TRUE(f.read(2) == "PK");
    f.close();
    // The content checks need unzip; without it only the signature is checked.
    if (!QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        const QString strings = runTool(QStringLiteral("unzip"),
                                        {QStringLiteral("-p"), xlsx, QStringLiteral("xl/sharedStrings.xml")});
        EXPECT_TRUE(strings.contains(QStringLiteral("A001")) && strings.contains(QStringLiteral("A250")));
        const QString sheet = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx,
                                                                QStringLiteral("xl/worksheets/sheet1.xml")});
        // Amounts stay numbers.
        EXPECT_TRUE(sheet.contains(QStringLiteral("<v>312.5</v>"))) << sheet.left(400).toStdString();
        // Five row breaks split the sheet into the six pages.
        EXPECT_TRUE(sheet.contains(QStringLiteral("<rowBreaks count=\"5\"")));
    }
}

TEST(ReportOutput, UnwritableFileIsReported)
{
    const PreparedReport doc = salesPages(5);
    // The folder does not exist, so no export can create its file.
    const QString target = QStringLiteral("/nonexistent-folder/x");
    // Each export must report the failure as a ReportError.
    EXPECT_THROW(exportPdf(doc, target + QStringLiteral(".pdf")), ReportError);
    EXPECT_THROW(exportHtml(doc, target + QStringLiteral(".html")), ReportError);
    EXPECT_THROW(exportXlsx(doc, target + QStringLiteral(".xlsx")), ReportError);
    EXPECT_THROW(exportRtf(doc, target + QStringLiteral(".rtf")), ReportError);
}

TEST(ReportOutput, BarcodesFromDataWithTheirSymbology)
{
    Report r;
    // A single 25-unit master data band, so each record's band lies 25 below the previous one.
    Band *m = r.addPage()->addBand(BandType::MasterData, QStringLiteral("M"), 25);
    m->setDataSet(QStringLiteral("Articles"));
    auto *bc = m->add<BarcodeObject>(QStringLiteral("Code"));
    bc->setGeometry(0, 0, 50, 20);
    bc->setText(QStringLiteral("[Articles.Code_barre]"));
    // The symbology is read per record from a field holding names such as "bcEAN_13"; "bccodabar"
    // in lower case still gives Codabar output below.
    bc->setSymbologyExpression(QStringLiteral("<Articles.\"CODE_BARRE_TYPE\">"));
    MemoryDataSource src(QStringLiteral("Articles"),
                         {QStringLiteral("Code_barre"), QStringLiteral("CODE_BARRE_TYPE")});
    src.addRow({QStringLiteral("5901234123457"), QStringLiteral("bcEAN_13")});
    src.addRow({QStringLiteral("59012341234"), QStringLiteral("bcUPC_A")});
    src.addRow({QStringLiteral("ABC-123"), QStringLiteral("bcCode39")});
    src.addRow({QStringLiteral("12345"), QStringLiteral("bccodabar")});
    src.addRow({QStringLiteral("LETTRES"), QStringLiteral("bcEAN_13")}); // not encodable: nothing, and why
    src.addRow({QStringLiteral("XYZ"), QStringLiteral("inconnu")});      // unknown name: Code 128
    ReportEngine engine(r);
    engine.addDataSource(&src);
    const PreparedReport doc = engine.prepare();
    std::vector<int> withBars;
    QStringList texts;
    for (const PageItem &item : doc.page(0).items) {
        if (const auto *b = std::get_if<BarcodeItem>(&item)) {
            // Turns a band top into a record index: the first band starts at 10 and each record
            // adds 25, so a top of 60 gives (60 - 10) / 25 = 2, the third record.
            withBars.push_back(int(std::lround((b->rect.top() - 10) / 25)));
            // More than ten bars shows the value was really encoded.
            EXPECT_GT(b->bars.size(), 10u);
            for (const QRectF &bar : b->bars)
                EXPECT_TRUE(b->rect.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(bar));
        } else if (const auto *t = std::get_if<TextRun>(&item)) {
            texts << t->lines.join(QString());
        }
    }
    // Record 4 ("LETTRES" as EAN-13) is missing; record 5 with the unknown name still prints.
    EXPECT_EQ(withBars, (std::vector<int>{0, 1, 2, 3, 5}));
    // The human-readable text is zint's: the check digit added to UPC-A,
    // the start and stop characters of Code 39 and Codabar. The code that
    // cannot be encoded prints nothing; the pages say why.
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("5901234123457"), QStringLiteral("590123412342"),
                           QStringLiteral("*ABC-123*"), QStringLiteral("A12345A"), QStringLiteral("XYZ")}));
    // Exactly one problem is recorded, the failed encoding, and it names the symbology.
    ASSERT_EQ(doc.problems().size(), 1);
    EXPECT_TRUE(doc.problems()[0].contains(QStringLiteral("EAN-13"))) << doc.problems()[0].toStdString();
}
