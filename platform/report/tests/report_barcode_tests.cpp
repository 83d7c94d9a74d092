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
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    const QRect a = area.intersected(image.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

TEST(Barcodes, RetailCodesAreCheckedWithAReasonTheUserCanActOn)
{
    setEngineLanguage(EngineLanguage::French);
    struct Case {
        Symbology symbology;
        const char *data;
        const char *problemContains; // nullptr: drawable
    };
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
        if (c.problemContains)
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problemContains)))
                << c.data << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.isEmpty()) << c.data << ": " << problem.toStdString();
    }
}

TEST(Barcodes, WindowsDrawTheSymbolQrSquareAndNothingForABadCode)
{
    QImage image(300, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QString problem;
    EXPECT_TRUE(
        drawBarcode(p, QRectF(0, 0, 300, 120), Symbology::QrCode, QStringLiteral("AR0001"), true, &problem));
    EXPECT_TRUE(problem.isEmpty());
    p.end();
    const QRect qr = darkBox(image, image.rect());
    ASSERT_FALSE(qr.isEmpty());
    EXPECT_NEAR(qr.width(), qr.height(), 2);
    EXPECT_NEAR(qr.center().x(), 150, 2); // centred in the wide box

    image.fill(Qt::white);
    p.begin(&image);
    EXPECT_FALSE(
        drawBarcode(p, QRectF(0, 0, 300, 120), Symbology::Ean13, QStringLiteral("ABC"), true, &problem));
    EXPECT_FALSE(drawBarcode(p, QRectF(0, 0, 0, 0), Symbology::Ean13, QStringLiteral("ABC")));
    p.end();
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_TRUE(darkBox(image, image.rect()).isEmpty());
}

TEST(Barcodes, EanCode128AndQrPrintInThePdfAndABadEanPrintsItsTextOnly)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    Report r;
    ReportPage *page = r.addPage();
    Band *m = page->addBand(BandType::MasterData, QStringLiteral("Codes"), 40);
    m->setDataSet(QStringLiteral("Codes"));
    auto *bc = m->add<BarcodeObject>(QStringLiteral("Code"));
    bc->setGeometry(10, 2, 60, 30);
    bc->setText(QStringLiteral("[Codes.Code_barre]"));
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
    ASSERT_EQ(doc.pageCount(), 1);

    std::vector<QRectF> symbols; // the drawn bars' extent per symbol, in mm
    for (const PageItem &item : doc.page(0).items)
        if (const auto *b = std::get_if<BarcodeItem>(&item)) {
            QRectF extent;
            for (const QRectF &bar : b->bars)
                extent = extent.united(bar);
            symbols.push_back(extent);
        }
    ASSERT_EQ(symbols.size(), 3u);                              // the bad EAN-13 has no bars
    EXPECT_NEAR(symbols[2].width(), symbols[2].height(), 0.01); // QR: square modules

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("codes.pdf"));
    exportPdf(doc, pdf);
    const QString text = pdfText(pdf);
    for (const char *shown : {"5901234123457", "AR-0001/B", "5901234123458"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(shown))) << shown;

    constexpr int dpi = 100;
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
             QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    const QImage image(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(image.isNull());
    const auto pixels = [&](const QRectF &mm) {
        const double k = dpi / 25.4;
        return QRect(int(mm.left() * k), int(mm.top() * k), int(mm.width() * k), int(mm.height() * k));
    };
    for (size_t i = 0; i < symbols.size(); ++i) {
        const QRect expected = pixels(symbols[i]);
        const QRect drawn = darkBox(image, expected.adjusted(-3, -3, 3, 3));
        ASSERT_FALSE(drawn.isEmpty()) << "symbol " << i;
        EXPECT_NEAR(drawn.width(), expected.width(), 4) << "symbol " << i;
        EXPECT_NEAR(drawn.height(), expected.height(), 4) << "symbol " << i;
    }
}
