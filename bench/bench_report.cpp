// Report engine benchmark: prepares a 1 000-page statement (20 000 rows,
// 20 per page, a bar code per row, page numbers out of the total) and writes
// it to PDF; prints the times and the peak memory (VmHWM).
//
//   bench_report [--rows N] [--pdf file] [--png file] [--prepare-only]
//   bench_report --photos N [--pdf file]
//   bench_report --long-text
//
// --png also saves the first page at 150 dpi, to look at; --prepare-only
// stops after the preparation (for profiling it). --photos prints a
// catalogue of N articles, each with its own 4000 x 3000 camera photo (read
// one record at a time, as from the database), to PDF: the target is under
// 300 MB for 500 articles. --long-text lays out a 1 MB word and a 1 MB text
// of words (target: under a second each).

#include "platform/report/DataSource.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

using namespace tdv::report;

namespace {

QString peakMemory()
{
    // VmHWM is read from the Linux per-process status file. Where that file cannot be opened, "?"
    // is printed instead.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    }
    return QStringLiteral("?");
}

Report statement()
{
    Report r;
    r.setName(QStringLiteral("Journal des mouvements"));
    // The report has one page with four bands: page header, column header, master data bound to
    // "Mvt", and page footer.
    ReportPage *p = r.addPage();
    FontSpec bold;
    bold.bold = true;

    Band *ph = p->addBand(BandType::PageHeader, QStringLiteral("Entete"), 15);
    FontSpec title;
    title.size = 14;
    title.bold = true;
    ph->addText(QStringLiteral("Titre"), 0, 0, 130, 8, QStringLiteral("Journal des mouvements de stock"))
        ->setFont(title);
    TextObject *page =
        ph->addText(QStringLiteral("Page"), 130, 0, 60, 6, QStringLiteral("Page [Page#] / [TotalPages#]"));
    page->setHAlign(HAlign::Right);
    ph->addText(QStringLiteral("Date"), 130, 6, 60, 6,
                QStringLiteral("Edité le [FormatDateTime('dd/mm/yyyy', Date)]"))
        ->setHAlign(HAlign::Right);
    ph->addLine(QStringLiteral("Trait"), 0, 14, 190, 14)->setPenWidth(1);

    Band *ch = p->addBand(BandType::ColumnHeader, QStringLiteral("Colonnes"), 6);
    // Each header cell shares its left and width with the data cell below it. The "Code" header
    // spans 165 to 190 above the bar code.
    const struct {
        const char *name;
        double left, width;
        const char *text;
        HAlign align;
    } columns[] = {
        {"CNum", 0, 15, "N°", HAlign::Right},          {"CDate", 15, 22, "Date", HAlign::Left},
        {"CArticle", 37, 25, "Article", HAlign::Left}, {"CLibelle", 62, 58, "Désignation", HAlign::Left},
        {"CQte", 120, 20, "Qté", HAlign::Right},       {"CMontant", 140, 25, "Montant", HAlign::Right},
        {"CCode", 165, 25, "Code", HAlign::Center},
    };
    for (const auto &c : columns) {
        TextObject *t =
            ch->addText(QString::fromUtf8(c.name), c.left, 0, c.width, 6, QString::fromUtf8(c.text));
        t->setFont(bold);
        t->setHAlign(c.align);
        t->setFillColor(QColor(225, 230, 240));
        FrameSpec f;
        f.sides = FrameSpec::All;
        t->setFrame(f);
    }

    Band *md = p->addBand(BandType::MasterData, QStringLiteral("Lignes"), 12);
    // "Mvt" must match the name of the MemoryDataSource that main registers, or the band has no
    // rows.
    md->setDataSet(QStringLiteral("Mvt"));
    const struct {
        const char *name;
        double left, width;
        const char *text;
        HAlign align;
        const char *format;
    } cells[] = {
        {"Num", 0, 15, "[Mvt.Num]", HAlign::Right, nullptr},
        {"Jour", 15, 22, "[Mvt.Jour]", HAlign::Left, nullptr},
        {"Article", 37, 25, "[Mvt.Article]", HAlign::Left, nullptr},
        {"Libelle", 62, 58, "[Mvt.Libelle]", HAlign::Left, nullptr},
        {"Qte", 120, 20, "[Mvt.Qte]", HAlign::Right, "%2.3n"},
        {"Montant", 140, 25, "[Mvt.Qte * Mvt.PU]", HAlign::Right, "%2.2n"},
    };
    for (const auto &c : cells) {
        TextObject *t =
            md->addText(QString::fromUtf8(c.name), c.left, 0, c.width, 12, QString::fromUtf8(c.text));
        t->setHAlign(c.align);
        t->setVAlign(VAlign::Center);
        if (c.format)
            t->setDisplayFormat(DisplayFormat::number(QString::fromUtf8(c.format)));
        FrameSpec f;
        f.sides = FrameSpec::Bottom;
        f.color = QColor(180, 180, 180);
        t->setFrame(f);
    }
    auto *code = md->add<BarcodeObject>(QStringLiteral("Code"));
    // Placed inside the Code column (165 to 190) with a margin of 1 on each side, and 10 high
    // within the 12-high row.
    code->setGeometry(166, 1, 23, 10);
    code->setSymbology(Symbology::Code128);
    code->setText(QStringLiteral("[Mvt.Article]"));

    Band *pf = p->addBand(BandType::PageFooter, QStringLiteral("Pied"), 8);
    pf->addLine(QStringLiteral("TraitPied"), 0, 1, 190, 1);
    TextObject *total = pf->addText(
        QStringLiteral("TotalPage"), 90, 2, 75, 6,
        QStringLiteral("Total page : [FormatFloat('# ##0.00', SUM(<Mvt.\"Qte\"> * <Mvt.\"PU\">))]"));
    total->setHAlign(HAlign::Right);
    total->setFont(bold);
    return r;
}

// Articles whose photo is made when its record is read: only one photo is
// in memory at a time, as when the rows come from the database.
class PhotoArticles : public ReportDataSource {
public:
    explicit PhotoArticles(int rows) : rows_(rows)
    {
        // The photo is built and JPEG-encoded once, at quality 85. The pattern varies with x and
        // y, so the encoded image is not a flat colour.
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x * 7 + y) & 255, (x ^ y) & 255, (y * 3) & 255);
        }
        QBuffer buffer(&photo_);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
    }
    QString name() const override { return QStringLiteral("Article"); }
    QStringList fieldNames() const override
    {
        return {QStringLiteral("Code"), QStringLiteral("Nom"), QStringLiteral("Prix"),
                QStringLiteral("photo")};
    }
    void first() override { row_ = 0; }
    void next() override { ++row_; }
    // With zero rows, eof is true right after first(), and no record is read.
    bool eof() const override { return row_ >= rows_; }
    QVariant value(int field) const override
    {
        switch (field) {
        case 0:
            // Field 0 numbers from 1, so row 0 gives "ART-00001". Field 2 gives 12.5 for row 0 and
            // 25 for row 1.
            return QStringLiteral("ART-%1").arg(row_ + 1, 5, 10, QLatin1Char('0'));
        case 1:
            return QStringLiteral("Article photographié numéro %1").arg(row_ + 1);
        case 2:
            return (row_ + 1) * 12.5;
        default:
            // Bytes after the end of a JPEG are ignored by decoders: each
            // record has a photo of its own without encoding 500 of them.
            return photo_ + QByteArray::number(row_);
        }
    }

private:
    int rows_;
    int row_ = 0;
    QByteArray photo_;
};

int photoCatalogue(int rows, QString pdf)
{
    // One master-data band, 32 high, holds three texts and a 40 × 30 picture bound to the photo
    // field.
    Report r;
    r.setName(QStringLiteral("Catalogue illustré"));
    Band *md = r.addPage()->addBand(BandType::MasterData, QStringLiteral("Articles"), 32);
    md->setDataSet(QStringLiteral("Article"));
    md->addText(QStringLiteral("Code"), 0, 1, 30, 5, QStringLiteral("[Article.Code]"));
    md->addText(QStringLiteral("Nom"), 80, 1, 80, 5, QStringLiteral("[Article.Nom]"));
    TextObject *price = md->addText(QStringLiteral("Prix"), 160, 1, 30, 5, QStringLiteral("[Article.Prix]"));
    price->setHAlign(HAlign::Right);
    price->setDisplayFormat(DisplayFormat::number(QStringLiteral("%2.2n")));
    auto photo = std::make_unique<PictureObject>();
    photo->setName(QStringLiteral("Photo"));
    photo->setGeometry(35, 1, 40, 30);
    photo->setDataField(QStringLiteral("<Article.\"photo\">"));
    md->addObject(std::move(photo));

    // Declared before the engine, so it is destroyed after it. The engine keeps only a pointer to
    // the source.
    PhotoArticles articles(rows);
    QElapsedTimer t;
    t.start();
    ReportEngine engine(r);
    engine.addDataSource(&articles);
    const PreparedReport pages = engine.prepare();
    const qint64 prepareMs = t.elapsed();
    t.restart();
    exportPdf(pages, pdf, {QStringLiteral("Catalogue"), QStringLiteral("bench_report")});
    const qint64 pdfMs = t.elapsed();
    qint64 stored = 0;
    // Adds up the bytes of every picture the prepared report keeps, which the line below prints in
    // KiB.
    for (const QByteArray &i : pages.images())
        stored += i.size();
    std::printf("articles %d (4000 x 3000 photos), pages %d\n", rows, pages.pageCount());
    std::printf("prepare   %6lld ms (pictures kept: %lld KiB)\n", static_cast<long long>(prepareMs),
                static_cast<long long>(stored / 1024));
    std::printf("pdf       %6lld ms (%lld KiB)\n", static_cast<long long>(pdfMs),
                static_cast<long long>(QFile(pdf).size() / 1024));
    std::printf("peak memory (VmHWM) %s\n", qPrintable(peakMemory()));
    return 0;
}

int longText()
{
    Report r;
    Band *title = r.addPage()->addBand(BandType::ReportTitle, QStringLiteral("Titre"), 250);
    TextObject *word =
        title->addText(QStringLiteral("Mot"), 0, 0, 190, 100, QString(1 << 20, QLatin1Char('x')));
    Q_UNUSED(word);
    TextObject *words = title->addText(QStringLiteral("Mots"), 0, 120, 190, 100,
                                       QStringLiteral("texte ").repeated((1 << 20) / 6));
    Q_UNUSED(words);
    QElapsedTimer t;
    t.start();
    ReportEngine engine(r);
    // Only the layout is timed. This mode exports nothing.
    const PreparedReport pages = engine.prepare();
    std::printf("1 MB word and 1 MB of words laid out: %lld ms (%d page)\n",
                static_cast<long long>(t.elapsed()), pages.pageCount());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int rows = 20000;
    QString pdf, png;
    const QStringList args = app.arguments();
    const bool prepareOnly = args.contains(QLatin1String("--prepare-only"));
    // The bound i + 1 < size means a value flag given last, without its value, is ignored. ++i
    // skips the value once it is read. An unparsable --rows reads as 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = args[++i].toInt();
        else if (args[i] == QLatin1String("--pdf"))
            pdf = args[++i];
        else if (args[i] == QLatin1String("--png"))
            png = args[++i];
    }
    QTemporaryDir dir;
    // The default PDF goes into the temporary directory, which is removed when main returns.
    if (pdf.isEmpty())
        pdf = dir.filePath(QStringLiteral("bench.pdf"));
    // --photos is checked before --long-text, so it wins if both are given. It still uses any
    // --pdf parsed above.
    if (const qsizetype at = args.indexOf(QLatin1String("--photos")); at >= 0 && at + 1 < args.size())
        return photoCatalogue(args[at + 1].toInt(), pdf);
    if (args.contains(QLatin1String("--long-text")))
        return longText();

    MemoryDataSource data(QStringLiteral("Mvt"),
                          {QStringLiteral("Num"), QStringLiteral("Jour"), QStringLiteral("Article"),
                           QStringLiteral("Libelle"), QStringLiteral("Qte"), QStringLiteral("PU")});
    for (int i = 1; i <= rows; ++i) {
        // Dates advance one day every 40 rows, so i = 85 falls on 2024-01-03. Article codes repeat
        // modulo 997, so i = 1000 gives "ART00003". Qte for i = 14 is 1.5.
        data.addRow({i, QDate(2024, 1, 1).addDays(i / 40),
                     QStringLiteral("ART%1").arg(i % 997, 5, 10, QLatin1Char('0')),
                     QStringLiteral("Article de démonstration numéro %1").arg(i % 997), (i % 13) + 0.5,
                     (i % 89) * 1.75});
    }
    // The layout is built before any timer starts, so building it is not counted.
    const Report report = statement();

    QElapsedTimer total;
    // The total timer covers preparation, serialization, the PDF and any PNG.
    total.start();
    QElapsedTimer t;
    t.start();
    ReportEngine engine(report);
    engine.addDataSource(&data);
    const PreparedReport pages = engine.prepare();
    const qint64 prepareMs = t.elapsed();
    if (prepareOnly) {
        std::printf("rows %d, pages %d, prepare %lld ms, peak memory (VmHWM) %s\n", rows, pages.pageCount(),
                    static_cast<long long>(prepareMs), qPrintable(peakMemory()));
        return 0;
    }

    t.restart();
    // Only the time and size of the serialized blob are reported.
    const QByteArray blob = pages.serialize();
    const qint64 serializeMs = t.elapsed();

    t.restart();
    exportPdf(pages, pdf, {QStringLiteral("Journal"), QStringLiteral("bench_report")});
    const qint64 pdfMs = t.elapsed();

    if (!png.isEmpty()) {
        PageRenderer renderer(pages);
        // The PNG is not timed on its own, but it is included in the total.
        renderer.toImage(0, 150).save(png);
    }

    std::printf("rows %d, pages %d\n", rows, pages.pageCount());
    std::printf("prepare   %6lld ms\n", static_cast<long long>(prepareMs));
    std::printf("serialize %6lld ms (%lld KiB)\n", static_cast<long long>(serializeMs),
                static_cast<long long>(blob.size() / 1024));
    std::printf("pdf       %6lld ms (%lld KiB)\n", static_cast<long long>(pdfMs),
                static_cast<long long>(QFile(pdf).size() / 1024));
    std::printf("total     %6lld ms\n", static_cast<long long>(total.elapsed()));
    std::printf("peak memory (VmHWM) %s\n", qPrintable(peakMemory()));
    return 0;
}
