// Bar codes drawn by the report engine and by windows: the retail codes
// checked before they are drawn, two-dimensional codes kept square, and the
// three symbols of a label sheet visible in the exported PDF.

#include "ReportTestSupport.h"
#include "platform/report/Barcode.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace tdv::report;
using namespace tdv::report::testing;

namespace {

// The box around the pixels darker than mid grey inside `area`; empty when none.
QRect darkBox(const QImage &image, const QRect &area)
{
    // The corners start at INT_MAX and -1 so that the first dark pixel sets all four; if right is
    // still -1 after the scan, no dark pixel was found.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    // Clipping to the image keeps pixel() inside it, so callers may pass an area that was widened
    // past the border; an area wholly outside the image leaves the loops empty.
    const QRect a = area.intersected(image.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                // qGray below 128 counts as dark, so light anti-aliased edges and the white fill
                // are ignored.
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // QRect built from two points includes both corners, so a single dark pixel at (5, 7) gives a
    // 1×1 box; with none found the null QRect reports isEmpty().
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

TEST(Barcodes, RetailCodesAreCheckedWithAReasonTheUserCanActOn)
{
    // barcodeProblem words its reasons in the engine language, and the expected fragments below
    // are French, so the language must be set before any check.
    setEngineLanguage(EngineLanguage::French);
    struct Case {
        Symbology symbology;
        const char *data;
        const char *problemContains; // nullptr: drawable
    };
    // A 12-digit EAN-13 is accepted and completed; a wrong check digit names the expected digit 7;
    // 7 digits are refused rather than read as an EAN-8; blank Code 128 data is reported empty.
    const Case cases[] = {
        {Symbology::Ean13, "5901234123457", nullptr},
        {Symbology::Ean13, "590123412345", nullptr}, // check digit added
        {Symbology::Ean13, "5901234123458", "doit être 7"},
        {Symbology::Ean13, "LETTRES", "12 ou 13 chiffres"},
        {Symbology::Ean13, "1234567", "12 ou 13 chiffres"}, // not silently an EAN-8
        {Symbology::Ean13, "59012341234570", "12 ou 13 chiffres"},
        {Symbology::Ean8, "96385074", nullptr},
        {Symbology::Ean8, "96385075", "doit être 4"},
        {Symbology::UpcA, "03600029145", nullptr},
        {Symbology::Code128, "AR-0001 é", nullptr},
        {Symbology::QrCode, "https://tradivo.example/article/AR0001", nullptr},
        {Symbology::Code128, "   ", "vide"},
        {Symbology::Codabar, "AR01", "ne peut pas être codé"},
    };
    for (const Case &c : cases) {
        const QString problem = barcodeProblem(c.symbology, QString::fromUtf8(c.data));
        // Only a fragment of the reason is matched, so the wording around it can change without
        // breaking the test.
        if (c.problemContains)
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problemContains)))
                << c.data << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.isEmpty()) << c.data << ": " << problem.toStdString();
    }
}

TEST(Barcodes, WindowsDrawTheSymbolQrSquareAndNothingForABadCode)
{
    // The white fill means any pixel that darkBox finds afterwards was painted by drawBarcode.
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QString problem;
    EXPECT_TRUE(
        drawBarcode(p, QRectF(0, 0, 300, 120), Symbology::QrCode, QStringLiteral("AR0001"), true, &problem));
    EXPECT_TRUE(problem.isEmpty());
    p.end();
    // The whole image is scanned, so the box is the full drawn symbol; in a 300×120 box a QR code
    // must stay square and be centred at x = 150 rather than stretched to the width.
    const QRect qr = darkBox(image, image.rect());
    ASSERT_FALSE(qr.isEmpty());
    EXPECT_NEAR(qr.width(), qr.height(), 2);
    EXPECT_NEAR(qr.center().x(), 150, 2); // centred in the wide box

    // The image is cleared and the painter reopened so that anything drawn by the failing calls
    // would show up.
    image.fill(Qt::white);
    p.begin(&image);
    EXPECT_FALSE(
        drawBarcode(p, QRectF(0, 0, 300, 120), Symbology::Ean13, QStringLiteral("ABC"), true, &problem));
    // A zero-sized box is refused even without a problem pointer.
    EXPECT_FALSE(drawBarcode(p, QRectF(0, 0, 0, 0), Symbology::Ean13, QStringLiteral("ABC")));
    p.end();
    EXPECT_FALSE(problem.isEmpty());
    // A refused code must leave the area blank, not partly drawn.
    EXPECT_TRUE(darkBox(image, image.rect()).isEmpty());
}

TEST(Barcodes, EanCode128AndQrPrintInThePdfAndABadEanLeavesItsBoxEmptySayingWhy)
{
    // runTool returns an empty string when a tool is absent, which would make the pixel checks
    // fail instead of skipping.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    Report r;
    ReportPage *page = r.addPage();
    Band *m = page->addBand(BandType::MasterData, QStringLiteral("Codes"), 40);
    m->setDataSet(QStringLiteral("Codes"));
    auto *bc = m->add<BarcodeObject>(QStringLiteral("Code"));
    bc->setGeometry(10, 2, 60, 30);
    bc->setText(QStringLiteral("[Codes.Code_barre]"));
    // The symbology is chosen per row from the CODE_BARRE_TYPE value, e.g. "bcEAN_13" for the
    // first row.
    bc->setSymbologyExpression(QStringLiteral("<Codes.\"CODE_BARRE_TYPE\">"));
    bc->setFont(FontSpec{QStringLiteral("DejaVu Sans"), 8});
    MemoryDataSource src(QStringLiteral("Codes"),
                         {QStringLiteral("Code_barre"), QStringLiteral("CODE_BARRE_TYPE")});
    src.addRow({QStringLiteral("5901234123457"), QStringLiteral("bcEAN_13")});
    src.addRow({QStringLiteral("AR-0001/B"), QStringLiteral("bcCode128")});
    src.addRow({QStringLiteral("https://tradivo.example/AR0001"), QStringLiteral("bcQRCode")});
    src.addRow({QStringLiteral("5901234123458"), QStringLiteral("bcEAN_13")}); // wrong check digit
    ReportEngine engine(r);
    engine.addDataSource(&src);
    const PreparedReport doc = engine.prepare();
    // Four 40 mm bands fit on one A4 page.
    ASSERT_EQ(doc.pageCount(), 1);

    std::vector<QRectF> symbols; // the drawn bars' extent per symbol, in mm
    for (const PageItem &item : doc.page(0).items)
        if (const auto *b = std::get_if<BarcodeItem>(&item)) {
            // A default QRectF is null, so uniting it with the first bar yields that bar; the
            // extent then grows over every bar.
            QRectF extent;
            for (const QRectF &bar : b->bars)
                extent = extent.united(bar);
            symbols.push_back(extent);
        }
    // An item without bars would still push an empty extent, so a count of 3 requires the refused
    // code to produce no BarcodeItem at all.
    ASSERT_EQ(symbols.size(), 3u);                              // the bad EAN-13 has no bars
    // Index 2 is taken to be the third data row, the QR code, so items must appear in row order.
    EXPECT_NEAR(symbols[2].width(), symbols[2].height(), 0.01); // QR: square modules

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("codes.pdf"));
    exportPdf(doc, pdf);
    const QString text = pdfText(pdf);
    for (const char *shown : {"5901234123457", "AR-0001/B"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(shown))) << shown;
    // The refused code prints nothing that could pass for it; the pages say why.
    EXPECT_FALSE(text.contains(QStringLiteral("5901234123458")));
    // Exactly one problem is reported, naming the object "Code" and the check digit the EAN-13
    // needed.
    ASSERT_EQ(doc.problems().size(), 1);
    EXPECT_TRUE(doc.problems()[0].contains(QStringLiteral("Code"))) << doc.problems()[0].toStdString();
    EXPECT_TRUE(doc.problems()[0].contains(QStringLiteral("doit être 7"))) << doc.problems()[0].toStdString();

    constexpr int dpi = 100;
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    // pdftoppm with -singlefile writes the page as the output prefix plus ".png".
    const QImage image(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(image.isNull());
    const auto pixels = [&](const QRectF &mm) {
        // k converts millimetres to pixels at the render resolution: at 100 dpi a 60 mm wide
        // symbol becomes int(60 × 3.937) = 236 px.
        const double k = dpi / 25.4;
        return QRect(int(mm.left() * k), int(mm.top() * k), int(mm.width() * k), int(mm.height() * k));
    };
    for (size_t i = 0; i < symbols.size(); ++i) {
        const QRect expected = pixels(symbols[i]);
        // The search area is widened by 3 px on each side to catch bars that rounding pushes past
        // the expected box; sizes then match within 4 px.
        const QRect drawn = darkBox(image, expected.adjusted(-3, -3, 3, 3));
        ASSERT_FALSE(drawn.isEmpty()) << "symbol " << i;
        EXPECT_NEAR(drawn.width(), expected.width(), 4) << "symbol " << i;
        EXPECT_NEAR(drawn.height(), expected.height(), 4) << "symbol " << i;
    }
}

namespace {

// One record per code, each in its own band: what the engine draws for it.
struct PrintedCode {
    // Bars are summed over every barcode item that falls in the code's band.
    int bars = 0;
    QRectF extent; // of the bars, mm
    // Each text run of the band, its lines joined by spaces.
    QStringList texts;
};

std::vector<PrintedCode> printCodes(const std::vector<std::pair<QString, QString>> &codes,
                                    PreparedReport *pages = nullptr)
{
    Report r;
    ReportPage *page = r.addPage();
    Band *m = page->addBand(BandType::MasterData, QStringLiteral("Codes"), 40);
    m->setDataSet(QStringLiteral("Codes"));
    auto *bc = m->add<BarcodeObject>(QStringLiteral("Code"));
    // The box is 80 mm wide, leaving room for the longest linear symbols in the cases.
    bc->setGeometry(10, 2, 80, 30);
    bc->setText(QStringLiteral("[Codes.Code_barre]"));
    bc->setSymbologyExpression(QStringLiteral("<Codes.\"CODE_BARRE_TYPE\">"));
    MemoryDataSource src(QStringLiteral("Codes"),
                         {QStringLiteral("Code_barre"), QStringLiteral("CODE_BARRE_TYPE")});
    for (const auto &[data, type] : codes)
        src.addRow({data, type});
    ReportEngine engine(r);
    engine.addDataSource(&src);
    const PreparedReport doc = engine.prepare();
    // One record per input code; at() below throws if an item maps to a row past the end.
    std::vector<PrintedCode> out(codes.size());
    for (int p = 0; p < doc.pageCount(); ++p) {
        for (const PageItem &item : doc.page(p).items) {
            // The row comes from the item's top: a 10 mm top margin, 40 mm per band and 6 bands a
            // page; an item at 92 mm on the second page gives int(82 / 40) = 2, so row 1 × 6 + 2 =
            // 8.
            const auto rowAt = [&](const QRectF &rect) { // one band of 40 mm per code, 6 a page
                return size_t(p * 6 + int((rect.top() - 10) / 40));
            };
            if (const auto *b = std::get_if<BarcodeItem>(&item)) {
                PrintedCode &code = out.at(rowAt(b->rect));
                code.bars += int(b->bars.size());
                for (const QRectF &bar : b->bars)
                    code.extent = code.extent.united(bar);
            } else if (const auto *t = std::get_if<TextRun>(&item)) {
                out.at(rowAt(t->rect)).texts << t->lines.join(QLatin1Char(' '));
            }
        }
    }
    // The prepared pages are copied out only when asked, for callers that check problems().
    if (pages)
        *pages = doc;
    return out;
}

} // namespace

// Every symbology prints the code it is given: the human-readable text and
// the number of bars of the symbol (guards and check characters included).
TEST(Barcodes, EachSymbologyPrintsItsOwnSymbol)
{
    struct Case {
        const char *type, *data, *text;
        // The QR row is checked by the squareness of its modules, not a fixed count.
        int bars; // 0: a matrix symbol, checked by its modules below
    };
    // Short inputs gain their check digit in the printed text, e.g. "590123412345" prints
    // "5901234123457" and the UPC-E "0123456" prints "01234565".
    const Case cases[] = {
        {"bcEAN_13", "5901234123457", "5901234123457", 30},
        {"bcEAN_13", "590123412345", "5901234123457", 30},
        {"bcEAN_8", "12345670", "12345670", 22}, // not the EAN-13 0000123456708
        {"bcEAN_8", "1234567", "12345670", 22},
        {"bcEAN_8", "96385074", "96385074", 22},
        {"bcUPC_A", "036000291452", "036000291452", 30},
        {"bcUPC_E", "0123456", "01234565", 17},
        {"bcCode128", "ABC", "ABC", 19},
        {"bcCode39", "ABC", "*ABC*", 25},
        {"bcCode93", "ABC", "ABC", 22},
        {"bccodabar", "A123A", "A123A", 20},
        {"bcCode11", "123", "123-4", 21}, // two check characters: 10 ("-") and 4
        {"bcQRCode", "AR0001", "AR0001", 0},
    };
    std::vector<std::pair<QString, QString>> codes;
    for (const Case &c : cases)
        codes.emplace_back(QString::fromLatin1(c.data), QString::fromLatin1(c.type));
    PreparedReport doc;
    const std::vector<PrintedCode> printed = printCodes(codes, &doc);
    // None of these codes may be refused.
    EXPECT_TRUE(doc.problems().isEmpty()) << doc.problems().join(QLatin1Char('\n')).toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        // Exactly one human-readable line per code, equal to the completed data.
        EXPECT_EQ(printed[i].texts, QStringList{QString::fromLatin1(c.text)});
        if (c.bars > 0) {
            EXPECT_EQ(printed[i].bars, c.bars);
        } else {
            // A QR code of square modules.
            EXPECT_GT(printed[i].bars, 21);
            // Square modules give an extent whose width and height agree within 0.01 mm.
            EXPECT_NEAR(printed[i].extent.width(), printed[i].extent.height(), 0.01);
        }
    }
}

// A code the symbology refuses leaves its box empty, nothing printed past
// it, and the prepared pages name the object and the reason.
TEST(Barcodes, RefusedCodesLeaveTheBoxEmptyAndThePagesSayWhy)
{
    // The expected reasons are French fragments, so the engine language is set first.
    setEngineLanguage(EngineLanguage::French);
    struct Case {
        QString type, data, reason;
    };
    const Case cases[] = {
        {QStringLiteral("bcCode128"), QString(201, QLatin1Char('X')), QStringLiteral("200 caractères")},
        {QStringLiteral("bcEAN_13"), QStringLiteral("59O1234I23457"), QStringLiteral("12 ou 13 chiffres")},
        {QStringLiteral("bcEAN_8"), QStringLiteral("12345678"), QStringLiteral("doit être 0")},
    };
    std::vector<std::pair<QString, QString>> codes;
    for (const Case &c : cases)
        codes.emplace_back(c.data, c.type);
    PreparedReport doc;
    const std::vector<PrintedCode> printed = printCodes(codes, &doc);
    // One problem per refused code, listed in the order of the rows.
    ASSERT_EQ(doc.problems().size(), qsizetype(std::size(cases)))
        << doc.problems().join(QLatin1Char('\n')).toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].data.toStdString());
        EXPECT_EQ(printed[i].bars, 0);
        EXPECT_TRUE(printed[i].texts.isEmpty()) << printed[i].texts.join(QLatin1Char('|')).toStdString();
        // Each reason begins with the page number and the object name in guillemets.
        EXPECT_TRUE(doc.problems()[qsizetype(i)].startsWith(QStringLiteral("Page 1, « Code »")))
            << doc.problems()[qsizetype(i)].toStdString();
        EXPECT_TRUE(doc.problems()[qsizetype(i)].contains(cases[i].reason))
            << doc.problems()[qsizetype(i)].toStdString();
    }
    // The reasons travel with the pages to the print queue.
    EXPECT_EQ(PreparedReport::deserialize(doc.serialize()).problems(), doc.problems());
}
