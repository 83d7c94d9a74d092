// What a text, an amount or a picture becomes on the page and in the
// exports when it does not fit its box, and the fonts it prints in.

#include "ReportTestSupport.h"
#include "platform/report/DataSource.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"
#include "platform/report/src/TextLayout.h"

#include <QBuffer>
#include <QFontInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <limits>

using namespace tdv::report;
using namespace tdv::report::testing;

namespace {

// Collects the text runs of one page in item order, skipping other item kinds; the pointers are
// valid only while doc lives.
std::vector<const TextRun *> runs(const PreparedReport &doc, int page = 0)
{
    std::vector<const TextRun *> out;
    for (const PageItem &item : doc.page(page).items) {
        if (const auto *t = std::get_if<TextRun>(&item))
            out.push_back(t);
    }
    return out;
}

// Searches pages in order and returns the first run whose value starts with the prefix, or nullptr
// when none does.
const TextRun *runOf(const PreparedReport &doc, const QString &startsWith)
{
    for (int p = 0; p < doc.pageCount(); ++p) {
        for (const TextRun *t : runs(doc, p)) {
            if (t->value.startsWith(startsWith))
                return t;
        }
    }
    return nullptr;
}

QString unzipped(const QString &xlsx, const QString &member)
{
    // Prints one member of the spreadsheet archive with the unzip tool; the tests treat an empty
    // result as the tool being absent.
    return runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, member});
}

bool havePoppler()
{
    // The PDF checks read text back with pdftotext and are skipped when it is not on the PATH.
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// One title band holding a text object per case.
struct Box {
    QString text;
    // Box size, in the same units as the band heights.
    double width, height;
    // Boxes given only text and size wrap, since wordWrap defaults to true.
    bool wordWrap = true;
    // Empty means no display format is set.
    QString format; // number display format
};

// Stacks every box in one 260-high title band at x 10, each 2 below the previous one and right
// aligned; heights 5 and 5 give tops 0 and 7. The settings apply to the whole engine.
PreparedReport titleOf(const std::vector<Box> &boxes, MemoryDataSource *source = nullptr,
                       const FormatSettings &settings = {})
{
    Report r;
    Band *title = r.addPage()->addBand(BandType::ReportTitle, QStringLiteral("Titre1"), 260);
    double top = 0;
    int i = 0;
    for (const Box &b : boxes) {
        TextObject *t = title->addText(QStringLiteral("T%1").arg(i++), 10, top, b.width, b.height, b.text);
        t->setWordWrap(b.wordWrap);
        t->setHAlign(HAlign::Right);
        if (!b.format.isEmpty())
            t->setDisplayFormat(DisplayFormat::number(b.format));
        top += b.height + 2;
    }
    ReportEngine engine(r);
    if (source)
        engine.addDataSource(source);
    // The settings are set before prepare so that the decimal separator reaches the printed texts.
    engine.setFormatSettings(settings);
    return engine.prepare();
}

} // namespace

TEST(TextFitting, AmountsShrinkToFitOrShowAMarkAndAreNeverCut)
{
    // One row with a large positive and a large negative amount.
    MemoryDataSource amounts(QStringLiteral("M"), {QStringLiteral("Grand"), QStringLiteral("Negatif")});
    amounts.addRow({1234567.89, -9876543.21});
    amounts.first();
    // At width 20 or 21 the amount keeps its text in a smaller font; at width 6 even the smallest
    // font is too wide and a mark is printed; the fourth box wraps a sentence holding an amount.
    const PreparedReport doc = titleOf(
        {
            {QStringLiteral("[M.Grand]"), 20, 5, true, QStringLiteral("%2.2n")},   // shrinks
            {QStringLiteral("[M.Negatif]"), 21, 5, true, QStringLiteral("%2.2n")}, // shrinks
            {QStringLiteral("[M.Grand]"), 6, 5, true, QStringLiteral("%2.2n")},    // cannot: a mark
            {QStringLiteral("Total : [FormatFloat('# ##0.00', <M.\"Grand\">)] dinars"), 30, 20},
        },
        &amounts);
    const std::vector<const TextRun *> t = runs(doc);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0]->lines, QStringList{QStringLiteral("1 234 567.89")});
    // A run's font is an index into doc.fonts(); the shrunk font must be smaller than 10 but not
    // under 5.
    EXPECT_LT(doc.fonts()[size_t(t[0]->font)].size, 10);
    EXPECT_GE(doc.fonts()[size_t(t[0]->font)].size, 5);
    EXPECT_EQ(t[1]->lines, QStringList{QStringLiteral("-9 876 543.21")});
    ASSERT_EQ(t[2]->lines.size(), 1);
    EXPECT_FALSE(t[2]->lines[0].isEmpty());
    // The mark is a non-empty line made only of '#' characters.
    EXPECT_EQ(t[2]->lines[0], QString(t[2]->lines[0].size(), QLatin1Char('#')));
    EXPECT_EQ(t[2]->number.toDouble(), 1234567.89); // the spreadsheet still gets the value
    // Wrapped text never breaks an amount between its digit groups.
    EXPECT_TRUE(t[3]->lines.size() > 1);
    EXPECT_TRUE(t[3]->lines.join(QLatin1Char('|')).contains(QStringLiteral("1 234 567.89")))
        << t[3]->lines.join(QLatin1Char('|')).toStdString();

    // The checks on the runs above have already run when the PDF part is skipped.
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils missing";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("m.pdf"));
    exportPdf(doc, pdf);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("1 234 567.89"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("-9 876 543.21"))) << text.toStdString();
    // No PDF line may end with "1 234", which would show an amount split after its first digit
    // group.
    for (const QString &line : text.split(QLatin1Char('\n')))
        EXPECT_FALSE(line.trimmed().endsWith(QStringLiteral("1 234"))) << line.toStdString();
}

TEST(TextFitting, ClippedTextEndsWithAnEllipsisAndHidesNothingElsewhere)
{
    const QString name = QStringLiteral("Étagère murale en chêne massif avec tiroirs et poignées laiton");
    // The first box wraps but has room for one line, the second is not wrapped, the third is one
    // long word that must shrink rather than be cut.
    const PreparedReport doc = titleOf({
        {name, 40, 5},                                          // wraps, one line of room
        {QStringLiteral("Sans retour ") + name, 40, 5, false},  // not wrapped
        {QStringLiteral("CODE-ARTICLE-TRES-LONG-0001"), 30, 5}, // one word: shrinks, whole
    });
    const std::vector<const TextRun *> t = runs(doc);
    ASSERT_EQ(t.size(), 3u);
    for (int i : {0, 1}) {
        ASSERT_EQ(t[size_t(i)]->lines.size(), 1);
        // QChar 0x2026 is the horizontal ellipsis.
        EXPECT_TRUE(t[size_t(i)]->lines[0].endsWith(QChar(0x2026))) << t[size_t(i)]->lines[0].toStdString();
        // The run's value also drops the clipped tail, so exports built from it cannot show the
        // hidden words.
        EXPECT_FALSE(t[size_t(i)]->value.contains(QStringLiteral("laiton")));
    }
    EXPECT_EQ(t[2]->lines, QStringList{QStringLiteral("CODE-ARTICLE-TRES-LONG-0001")});

    const QString html = QString::fromUtf8(htmlDocument(doc));
    const QByteArray rtf = rtfDocument(doc);
    EXPECT_FALSE(html.contains(QStringLiteral("laiton")));
    EXPECT_FALSE(rtf.contains("laiton"));
    EXPECT_TRUE(rtf.contains("CODE-ARTICLE-TRES-LONG-0001"));
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("c.xlsx"));
    exportXlsx(doc, xlsx);
    const QString strings = unzipped(xlsx, QStringLiteral("xl/sharedStrings.xml"));
    // An empty result, as when unzip is missing, skips this check instead of failing it.
    if (!strings.isEmpty())
        EXPECT_FALSE(strings.contains(QStringLiteral("laiton")));
    if (!havePoppler())
        GTEST_SKIP() << "poppler-utils missing";
    const QString pdf = dir.filePath(QStringLiteral("c.pdf"));
    exportPdf(doc, pdf);
    const QString text = pdfText(pdf);
    EXPECT_FALSE(text.contains(QStringLiteral("laiton")));
    EXPECT_TRUE(text.contains(QStringLiteral("CODE-ARTICLE-TRES-LONG-0001"))) << text.toStdString();
}

TEST(TextFitting, ExportCellsHoldTheValueNotItsWrappedLines)
{
    const QString name = QStringLiteral("Perceuse à percussion sans fil 18 V avec deux batteries et coffret");
    Report r;
    // The band stretches and the text grows, so its height follows the wrapped lines.
    Band *title = r.addPage()->addBand(BandType::ReportTitle, QStringLiteral("Titre1"), 6);
    title->setStretch(true);
    TextObject *t = title->addText(QStringLiteral("Nom"), 0, 0, 35, 5, name);
    t->setStretchMode(StretchMode::Grow);
    ReportEngine engine(r);
    const PreparedReport doc = engine.prepare();
    const TextRun *run = runOf(doc, QStringLiteral("Perceuse"));
    ASSERT_NE(run, nullptr);
    // More than two lines on the page, yet the value holds the unbroken name.
    EXPECT_GT(run->lines.size(), 2); // wrapped on the page, all of it shown
    EXPECT_EQ(run->value, name);

    EXPECT_TRUE(QString::fromUtf8(htmlDocument(doc)).contains(name.toHtmlEscaped()));
    EXPECT_TRUE(rtfDocument(doc).contains("Perceuse \\u224? percussion sans fil 18 V avec deux batteries"));
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("v.xlsx"));
    exportXlsx(doc, xlsx);
    const QString strings = unzipped(xlsx, QStringLiteral("xl/sharedStrings.xml"));
    if (strings.isEmpty())
        GTEST_SKIP() << "unzip missing";
    // The whole name is one cell string, escaped as in HTML, not one string per wrapped line.
    EXPECT_TRUE(strings.contains(QStringLiteral("<t>") + name.toHtmlEscaped() + QStringLiteral("</t>")))
        << strings.toStdString();
}

TEST(TextFitting, LayoutOfLongTextsIsWholeAndInOrder)
{
    // Layout is measured directly with a default FontSpec and a width of 50.
    TextMeasurer m;
    const FontSpec font;
    // A one-megabyte word cut at characters, and a megabyte of words.
    const QString word(1 << 20, QLatin1Char('x'));
    // The word has no break point, so it is cut between characters; joining the pieces must give
    // back the word exactly.
    const QStringList pieces = m.wrap(font, word, 50, true);
    EXPECT_GT(pieces.size(), 1000);
    EXPECT_EQ(pieces.join(QString()), word);
    for (const QString &line : {pieces.first(), pieces.last()})
        EXPECT_LE(m.width(font, line), 50.01);
    // 2^18 copies of "mot" separated by single spaces; joining the lines with one space rebuilds
    // it, so each break takes exactly one space.
    const QString words = QStringLiteral("mot ").repeated(1 << 18).trimmed();
    const QStringList lines = m.wrap(font, words, 50, true);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), words);
    // Leading blanks of a paragraph stay; blank paragraphs stay.
    EXPECT_EQ(m.wrap(font, QStringLiteral("  a\n\nb"), 50, true),
              (QStringList{QStringLiteral("  a"), QString(), QStringLiteral("b")}));
}

// Template family names map to installed Liberation families; unknown names and an empty one fall
// back to Liberation Sans, and the name's case is ignored.
TEST(Fonts, TemplateNamesPrintInTheFontsTheProgramInstalls)
{
    const struct {
        const char *name, *printed;
    } cases[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Comic Sans MS", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"", "Liberation Sans"},
        {"liberation serif", "Liberation Serif"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FontSpec spec;
        spec.family = QString::fromUtf8(c.name);
        // printedFamily gives the mapping; QFontInfo checks that the font really resolves to that
        // family.
        EXPECT_EQ(printedFamily(spec.family), QLatin1String(c.printed));
        // The font really used (fonts-liberation2, installed with the program).
        EXPECT_EQ(QFontInfo(makeFont(spec)).family(), QLatin1String(c.printed));
    }
    // Arial's metrics: the ten digits at 10 pt are 5.56 pt each.
    TextMeasurer m;
    FontSpec arial;
    // A default FontSpec measures as Arial at 10 pt: 10 digits of 5.56 pt give 55.6 pt, times 25.4
    // / 72 about 19.61 in millimetres, within 0.05.
    EXPECT_NEAR(m.width(arial, QStringLiteral("0123456789")), 10 * 5.56 * 25.4 / 72, 0.05);
}

TEST(ReportLayout, TitleAboveColumnTitlesAndEmptyFooterOpensNoPage)
{
    Report r = salesReport();
    ReportPage *p = r.page(0);
    // A 12-high title is inserted at index 0 of the sales report, and 120 rows need more than one
    // page.
    Band *title = p->insertBand(0, std::make_unique<Band>(BandType::ReportTitle, QStringLiteral("Titre1")));
    title->setHeight(12);
    title->addText(QStringLiteral("TitreEtat"), 0, 0, 190, 10, QStringLiteral("Ventes de l'année"));
    auto source = salesSource(120);
    ReportEngine engine(r);
    engine.addDataSource(source.get());
    const PreparedReport doc = engine.prepare();
    ASSERT_GT(doc.pageCount(), 1);
    // Lists a page's band types in the order they were placed.
    auto order = [&](int page) {
        std::vector<BandType> types;
        for (const BandBox &b : doc.page(page).bands)
            types.push_back(b.type);
        return types;
    };
    const std::vector<BandType> first = order(0);
    ASSERT_GE(first.size(), 3u);
    // The page header still prints above the title, which comes before the column titles.
    EXPECT_EQ(first[0], BandType::PageHeader);
    EXPECT_EQ(first[1], BandType::ReportTitle);
    EXPECT_EQ(first[2], BandType::ColumnHeader);
    // On the second page the column titles follow the page header directly; the title is not
    // repeated.
    EXPECT_EQ(order(1)[1], BandType::ColumnHeader);

    // Rows fill the page to 7 mm from its end; an empty 8 mm group footer
    // is dropped there, a footer with a text opens the next page.
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty);
        Report g;
        ReportPage *gp = g.addPage();
        // The group header has zero height, so only the 10-high rows and the 8-high footer take
        // room.
        Band *gh = gp->addBand(BandType::GroupHeader, QStringLiteral("G"), 0.0);
        gh->setCondition(QStringLiteral("<Ventes.\"Famille\">"));
        Band *md = gp->addBand(BandType::MasterData, QStringLiteral("Lignes"), 10);
        md->setDataSet(QStringLiteral("Ventes"));
        md->addText(QStringLiteral("C"), 0, 0, 30, 5, QStringLiteral("[Ventes.Code]"));
        Band *gf = gp->addBand(BandType::GroupFooter, QStringLiteral("PiedG"), 8);
        if (!empty)
            gf->addText(QStringLiteral("F"), 0, 0, 30, 5, QStringLiteral("Fin"));
        auto rows = salesSource(27, 100);
        ReportEngine ge(g);
        ge.addDataSource(rows.get());
        // With 27 rows an empty footer is dropped at the page end and everything fits on one page;
        // a footer with a text needs a second page.
        EXPECT_EQ(ge.prepare().pageCount(), empty ? 1 : 2);
    }
}

TEST(ReportValues, InfinityAndNanShowAMarkAndSavedPagesLoadAgain)
{
    MemoryDataSource values(QStringLiteral("V"), {QStringLiteral("X")});
    const double inf = std::numeric_limits<double>::infinity();
    // Three rows: plus infinity, minus infinity and NaN.
    values.addRow({inf});
    values.addRow({-inf});
    values.addRow({std::numeric_limits<double>::quiet_NaN()});
    Report r;
    ReportPage *p = r.addPage();
    Band *md = p->addBand(BandType::MasterData, QStringLiteral("Lignes"), 6);
    md->setDataSet(QStringLiteral("V"));
    // Four texts per row print the raw value, a display format, FormatFloat and a computation, so
    // three rows give 3 x 4 = 12 "#ERREUR" marks.
    md->addText(QStringLiteral("Brut"), 0, 0, 40, 5, QStringLiteral("[V.X]"));
    md->addText(QStringLiteral("Format"), 50, 0, 40, 5, QStringLiteral("[V.X]"))
        ->setDisplayFormat(DisplayFormat::number(QStringLiteral("%2.2n")));
    md->addText(QStringLiteral("Motif"), 100, 0, 40, 5,
                QStringLiteral("[FormatFloat('# ##0.00', <V.\"X\">)]"));
    md->addText(QStringLiteral("Calcul"), 150, 0, 40, 5, QStringLiteral("[<V.\"X\"> * 2]"));
    ReportEngine engine(r);
    engine.addDataSource(&values);
    const PreparedReport doc = engine.prepare();
    const QString text = doc.pageText(0);
    EXPECT_EQ(text.count(QStringLiteral("#ERREUR")), 12) << text.toStdString();
    // No spelling of "inf" or "nan" appears in any case.
    EXPECT_FALSE(text.contains(QStringLiteral("inf"), Qt::CaseInsensitive));
    EXPECT_FALSE(text.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
    // Pages must read back after serialize and deserialize with the same text.
    const PreparedReport again = PreparedReport::deserialize(doc.serialize());
    EXPECT_EQ(again.pageText(0), text);
}

TEST(ReportValues, NumberFormatsFollowTheDocumentsDecimalSeparator)
{
    MemoryDataSource m(QStringLiteral("M"), {QStringLiteral("X")});
    m.addRow({1234.5});
    m.first();
    FormatSettings comma;
    // Only the decimal separator differs from the defaults.
    comma.decimalSeparator = QLatin1Char(',');
    // All three number patterns print "1 234,50": the comma in "#,##0.00" acts as grouping and
    // does not appear; the box without a format prints "1234,5".
    const PreparedReport doc = titleOf(
        {
            {QStringLiteral("[M.X]"), 60, 5, true, QStringLiteral("%2.2n")},
            {QStringLiteral("[M.X]"), 60, 5, true, QStringLiteral("# ##0.00")},
            {QStringLiteral("[M.X]"), 60, 5, true, QStringLiteral("#,##0.00")},
            {QStringLiteral("[M.X]"), 60, 5},
        },
        &m, comma);
    QStringList shown;
    for (const TextRun *t : runs(doc))
        shown << t->lines.join(QLatin1Char('|'));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1 234,50"), QStringLiteral("1 234,50"),
                                  QStringLiteral("1 234,50"), QStringLiteral("1234,5")}));
    // The spreadsheet keeps the number with its two decimals.
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("d.xlsx"));
    exportXlsx(doc, xlsx);
    const QString styles = unzipped(xlsx, QStringLiteral("xl/styles.xml"));
    if (styles.isEmpty())
        GTEST_SKIP() << "unzip missing";
    // The spreadsheet stores the "#,##0.00" pattern with the raw value 1234.5 written with a
    // point.
    EXPECT_TRUE(styles.contains(QStringLiteral("formatCode=\"#,##0.00\""))) << styles.toStdString();
    EXPECT_TRUE(
        unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")).contains(QStringLiteral("<v>1234.5</v>")));
}

TEST(Pictures, KeptAndDecodedAtTheSizeTheyAreDrawn)
{
    MemoryDataSource photos(QStringLiteral("Article"), {QStringLiteral("Code"), QStringLiteral("photo")});
    const QColor colors[] = {QColor(200, 40, 40), QColor(40, 160, 60)};
    for (int i = 0; i < 2; ++i)
        photos.addRow({QStringLiteral("P%1").arg(i), jpegPicture(QSize(4000, 3000), colors[i])});
    Report r;
    Band *md = r.addPage()->addBand(BandType::MasterData, QStringLiteral("Lignes"), 25);
    md->setDataSet(QStringLiteral("Article"));
    md->addText(QStringLiteral("Code"), 0, 0, 30, 5, QStringLiteral("[Article.Code]"));
    auto picture = std::make_unique<PictureObject>();
    picture->setName(QStringLiteral("Photo"));
    // The picture box spans x 40 to 70 and is 22.5 high.
    picture->setGeometry(40, 0, 30, 22.5);
    picture->setDataField(QStringLiteral("<Article.\"photo\">"));
    md->addObject(std::move(picture));
    ReportEngine engine(r);
    engine.addDataSource(&photos);
    const PreparedReport doc = engine.prepare();
    // One image is kept for each row.
    ASSERT_EQ(doc.images().size(), 2u);
    for (const QByteArray &bytes : doc.images()) {
        // QBuffer needs a non-const QByteArray, so each image is read from a copy.
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        const QSize size = QImageReader(&buffer).size();
        // 30 x 22.5 mm at 300 dpi.
        EXPECT_LE(size.width(), 355);
        EXPECT_LE(size.height(), 266);
        EXPECT_GE(size.width(), 300);
    }
    // The whole saved document stays under 200 KiB, so the 4000 x 3000 originals are not what is
    // stored.
    EXPECT_LT(doc.serialize().size(), 200 * 1024);
    // Drawn where the box is, in its colour.
    const QImage page = PageRenderer(doc).toImage(0, 96);
    // Pixels per millimetre at 96 dpi.
    const double px = 96 / 25.4;
    // The sample point is x 10 + 55, 55 being the middle of the box from 40 to 70, and y 10 + 11,
    // near the middle of the first row's picture.
    const QColor drawn = page.pixelColor(int((10 + 55) * px), int((10 + 11) * px));
    EXPECT_NEAR(drawn.red(), 200, 20);
    EXPECT_NEAR(drawn.green(), 40, 20);
}

TEST(ReportValues, PagesSavedWithAnInfiniteValueStillLoad)
{
    // Pages written before infinite values were kept out of the runs.
    PreparedReport doc;
    // A page is built by hand with one run that carries the number 12345.678.
    PreparedPage &page = doc.addPage(QSizeF(210, 297));
    TextRun run;
    run.rect = QRectF(10, 10, 40, 5);
    run.font = doc.fontIndex(FontSpec());
    run.lines = QStringList{QStringLiteral("12 345.68")};
    run.value = run.lines[0];
    run.number = 12345.678;
    page.items.emplace_back(run);
    const QByteArray blob = doc.serialize();
    // The first 12 bytes are kept as they are and the rest is uncompressed so that the stored
    // double can be found as 8 big-endian bytes.
    QByteArray payload = qUncompress(blob.mid(12));
    QByteArray finite(8, 0), infinite(8, 0);
    qToBigEndian(12345.678, finite.data());
    qToBigEndian(std::numeric_limits<double>::infinity(), infinite.data());
    // The number's bytes must occur exactly once so the replace changes only that value.
    ASSERT_EQ(payload.count(finite), 1);
    payload.replace(finite, infinite);
    // The patched payload is compressed again and the 12 kept bytes are put back in front.
    const QByteArray damaged = blob.left(12) + qCompress(payload, 3);
    const PreparedReport again = PreparedReport::deserialize(damaged);
    ASSERT_EQ(again.pageCount(), 1);
    EXPECT_EQ(again.pageText(0), QStringLiteral("12 345.68"));
    // The text still loads, while the infinite number is dropped to an invalid QVariant.
    EXPECT_FALSE(std::get<TextRun>(again.page(0).items[0]).number.isValid());
}
