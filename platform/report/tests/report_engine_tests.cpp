// Preparation: pages, groups, totals, keep-together, details, stretching.

#include "ReportTestSupport.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"

#include <QRegularExpression>

#include <map>
#include <set>

using namespace tdv::report;
using namespace tdv::report::testing;

namespace {

// Where each data row of the sales statement was printed: code -> page.
std::map<QString, int> rowPages(const PreparedReport &doc)
{
    // Maps each data-row code ("A" followed by three digits) to the index of the page where it was
    // printed. Only single-line text runs are considered, and a code seen twice fails the test.
    std::map<QString, int> out;
    static const QRegularExpression code(QStringLiteral("^A\\d{3}$"));
    for (int p = 0; p < doc.pageCount(); ++p) {
        for (const PageItem &item : doc.page(p).items) {
            if (const auto *t = std::get_if<TextRun>(&item)) {
                if (t->lines.size() == 1 && code.match(t->lines[0]).hasMatch()) {
                    EXPECT_EQ(out.count(t->lines[0]), 0u) << "printed twice: " << t->lines[0].toStdString();
                    out[t->lines[0]] = p;
                }
            }
        }
    }
    return out;
}

QString money(double v)
{
    // Worked case: 1234567.5 gives "1234567.50", with the dot at 7. Spaces go in at 4, then at 1,
    // giving "1 234 567.50". For "123.00" the first position is 0, so no space is added.
    QString s = QString::number(v, 'f', 2);
    // "# ##0.00": spaces between groups of three digits.
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    for (qsizetype i = dot - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char(' '));
    return s;
}

const TextRun *findRun(const PreparedReport &doc, int page, const QString &prefix)
{
    // Returns the first text run on the page whose lines, joined by newlines, begin with the
    // prefix, or null if there is none.
    for (const PageItem &item : doc.page(page).items) {
        if (const auto *t = std::get_if<TextRun>(&item)) {
            if (t->lines.join(QLatin1Char('\n')).startsWith(prefix))
                return t;
        }
    }
    return nullptr;
}

PreparedReport prepareSales(Report &report, int rows, int perFamily = 50)
{
    // A fresh engine for each call, so every preparation starts from the template without state
    // left by an earlier one.
    ReportEngine engine(report);
    engine.addDataSource(salesSource(rows, perFamily));
    return engine.prepare();
}

} // namespace

// 250 rows in 5 families of 50. Page body: 297 - 20 (margins) - 15 (page
// header) - 6 (column header) - 8 (page footer) = 248 mm. A group header
// (7) keeps with its first row (5), rows are 5, group footers 7:
//   p1: GH + 48 rows                     = 247
//   p2: 2 rows, GF, GH + 44 rows         = 244
//   p3: 6 rows, GF, GH + 40 rows         = 244
//   p4: 10 rows, GF, GH + 36 rows        = 244
//   p5: 14 rows, GF, GH + 32 rows        = 244
//   p6: 18 rows, GF, summary             = 105
TEST(ReportEngine, SalesStatementPagesGroupsAndTotals)
{
    Report report = salesReport();
    const PreparedReport doc = prepareSales(report, 250);
    // Six pages, matching the page plan above.
    ASSERT_EQ(doc.pageCount(), 6);

    const std::map<QString, int> pages = rowPages(doc);
    ASSERT_EQ(pages.size(), 250u);
    // A048 ends page index 0, and A049 opens the next page because the 5 mm row did not fit in the
    // 1 mm left.
    EXPECT_EQ(pages.at(QStringLiteral("A048")), 0);
    EXPECT_EQ(pages.at(QStringLiteral("A049")), 1);
    EXPECT_EQ(pages.at(QStringLiteral("A250")), 5);

    // Expected page totals are rebuilt from the pages where the rows actually landed, not from the
    // plan.
    std::map<int, double> pageSums;
    for (const auto &[code, page] : pages)
        pageSums[page] += salesAmount(code.mid(1).toInt());
    for (int p = 0; p < doc.pageCount(); ++p) {
        SCOPED_TRACE(p);
        // Page numbers with the total known from the first pass.
        EXPECT_EQ(runsStartingWith(doc, p, QStringLiteral("Page ")),
                  QStringList{QStringLiteral("Page %1 / 6").arg(p + 1)});
        // Page totals hold exactly the rows printed on the page.
        EXPECT_EQ(runsStartingWith(doc, p, QStringLiteral("Total page")),
                  QStringList{QStringLiteral("Total page : ") + money(pageSums[p])});
        // The page footer sits at the bottom margin.
        const TextRun *footer = findRun(doc, p, QStringLiteral("Total page"));
        ASSERT_NE(footer, nullptr);
        // 297 minus the 10 mm bottom margin minus the 8 mm footer gives the band top at 279. The
        // text sits 1 mm inside the band, at 280.
        EXPECT_DOUBLE_EQ(footer->rect.top(), 297 - 10 - 8 + 1);
    }

    // Group totals, each on the page where its family ends.
    for (int f = 1; f <= 5; ++f) {
        double sum = 0;
        // Family f covers rows (f-1)*50+1 to f*50; for f = 2 that is 51 to 100.
        for (int i = (f - 1) * 50 + 1; i <= f * 50; ++i)
            sum += salesAmount(i);
        // Zero-padded to three digits, so 50 becomes "A050". The group total is looked for on the
        // page of the family's last row.
        const int page = pages.at(QStringLiteral("A%1").arg(f * 50, 3, 10, QLatin1Char('0')));
        EXPECT_TRUE(runsStartingWith(doc, page, QStringLiteral("Total F%1").arg(f))
                        .contains(QStringLiteral("Total F%1 : %2").arg(f).arg(money(sum))))
            << f;
    }
    // The expected grand total is 1.25 * 250 * 251 / 2 = 39218.75, shown as "39 218.75".
    EXPECT_EQ(runsStartingWith(doc, 5, QStringLiteral("Total général")),
              QStringList{QStringLiteral("Total général : ") + money(1.25 * 250 * 251 / 2)});
    // Amounts printed with the memo's "%2.2n" format.
    EXPECT_TRUE(runsStartingWith(doc, 5, QStringLiteral("312.50")).contains(QStringLiteral("312.50")));
}

TEST(ReportEngine, GroupStartingNewPageAndWholeGroupsKeptTogether)
{
    {
        // Each family of 50 (264 mm with header and footer) starts a page
        // and runs onto a second one.
        Report report = salesReport();
        // A family with its header and footer needs 264 mm, more than the 248 mm body, so each of
        // the 5 families takes two pages: 10 in all.
        report.findBand(QStringLiteral("GroupeFamille"))->setStartNewPage(true);
        const PreparedReport doc = prepareSales(report, 250);
        EXPECT_EQ(doc.pageCount(), 10);
        const auto pages = rowPages(doc);
        for (int f = 0; f < 5; ++f)
            EXPECT_EQ(pages.at(QStringLiteral("A%1").arg(f * 50 + 1, 3, 10, QLatin1Char('0'))), f * 2);
    }
    {
        // Families of 12 rows (74 mm): without keep-together some family is
        // cut by a page break; with it none is.
        auto familiesSplit = [](const PreparedReport &doc) {
            // A row's family comes from (n-1)/12+1, so A012 is F1 and A013 is F2. The lambda
            // counts the families whose rows span more than one page.
            std::map<QString, std::set<int>> pagesOf;
            for (const auto &[code, page] : rowPages(doc))
                pagesOf[QStringLiteral("F%1").arg((code.mid(1).toInt() - 1) / 12 + 1)].insert(page);
            int split = 0;
            for (const auto &[family, pages] : pagesOf)
                split += pages.size() > 1;
            return split;
        };
        Report loose = salesReport();
        // 240 rows in families of 12 make 20 families. Without keep-together at least one of them
        // is cut by a page break.
        EXPECT_GT(familiesSplit(prepareSales(loose, 240, 12)), 0);
        Report kept = salesReport();
        // Keep-together is set on the group header band; with it, a family that does not fit on
        // the rest of a page moves whole to the next page.
        kept.findBand(QStringLiteral("GroupeFamille"))->setKeepTogether(true);
        const PreparedReport doc = prepareSales(kept, 240, 12);
        EXPECT_EQ(familiesSplit(doc), 0);
        EXPECT_EQ(rowPages(doc).size(), 240u);
        // Page totals still follow the rows where they landed.
        for (int p = 0; p < doc.pageCount(); ++p) {
            double sum = 0;
            // Each page total must equal the sum of the rows printed on that page, even after
            // groups have been moved to the next page.
            for (const auto &[code, page] : rowPages(doc)) {
                if (page == p)
                    sum += salesAmount(code.mid(1).toInt());
            }
            EXPECT_EQ(runsStartingWith(doc, p, QStringLiteral("Total page")),
                      QStringList{QStringLiteral("Total page : ") + money(sum)});
        }
    }
}

TEST(ReportEngine, RepeatedGroupHeaderOnContinuationPages)
{
    Report report = salesReport();
    // With reprint on, a page that continues a family opens with that family's header again.
    report.findBand(QStringLiteral("GroupeFamille"))->setReprintOnNewPage(true);
    const PreparedReport doc = prepareSales(report, 250);
    // Page 2 continues F1 (rows 49, 50) then starts F2: both headers show.
    EXPECT_EQ(runsStartingWith(doc, 1, QStringLiteral("Famille")),
              (QStringList{QStringLiteral("Famille : F1"), QStringLiteral("Famille : F2")}));
    // After the last family closes no header is repeated.
    EXPECT_EQ(runsStartingWith(doc, 5, QStringLiteral("Famille")),
              QStringList{QStringLiteral("Famille : F5")});
}

namespace {

// Owns the two in-memory sources, so they outlive the engine that is given raw pointers to them.
struct OrderData {
    std::unique_ptr<MemoryDataSource> orders;
    std::unique_ptr<MemoryDataSource> lines;
};

// Orders 1..n, order k with k % 7 + 1 lines.
OrderData orderData(int orders)
{
    // Order 6 gets 7 lines and order 7 gets 1 line. Each line's Qte equals its line number, which
    // the report check relies on.
    OrderData d;
    d.orders = std::make_unique<MemoryDataSource>(
        QStringLiteral("Commandes"), QStringList{QStringLiteral("Num"), QStringLiteral("Client")});
    d.lines = std::make_unique<MemoryDataSource>(
        QStringLiteral("Lignes"),
        QStringList{QStringLiteral("Num"), QStringLiteral("Article"), QStringLiteral("Qte")});
    for (int k = 1; k <= orders; ++k) {
        d.orders->addRow({k, QStringLiteral("Client %1").arg(k)});
        for (int l = 1; l <= k % 7 + 1; ++l)
            d.lines->addRow({k, QStringLiteral("C%1-L%2").arg(k).arg(l), l});
    }
    // Detail rows are filtered on Num matching the current order's Num.
    d.lines->setMasterLink(d.orders.get(), QStringLiteral("Num"), QStringLiteral("Num"));
    return d;
}

// The master text shows the order number followed by Line#, and the detail text shows Line#, the
// article and the quantity.
Report engineOrdersReport()
{
    Report r;
    ReportPage *p = r.addPage();
    Band *m = p->addBand(BandType::MasterData, QStringLiteral("Cde"), 10);
    m->setDataSet(QStringLiteral("Commandes"));
    m->addText(QStringLiteral("TCde"), 0, 2, 100, 6, QStringLiteral("Commande [Commandes.Num] [Line#]"));
    Band *d = p->addBand(BandType::DetailData, QStringLiteral("Lig"), 6);
    d->setDataSet(QStringLiteral("Lignes"));
    d->addText(QStringLiteral("TLig"), 10, 0, 100, 6,
               QStringLiteral("[Line#]. [Lignes.Article] x [Lignes.Qte]"));
    return r;
}

} // namespace

TEST(ReportEngine, MasterDetailWithLineNumbersAndKeepTogether)
{
    // Builds a map from each order to the set of pages where its header or any of its lines was
    // printed. Any text run matching neither pattern fails the test.
    auto pagesOfOrders = [](Report &report, int count) {
        OrderData data = orderData(count);
        ReportEngine engine(report);
        engine.addDataSource(data.orders.get());
        engine.addDataSource(data.lines.get());
        const PreparedReport doc = engine.prepare();
        std::map<int, std::set<int>> out; // order -> pages of its header and lines
        static const QRegularExpression head(QStringLiteral("^Commande (\\d+) (\\d+)$"));
        // The captures are the detail Line#, the order, the line number in the article name, and
        // the quantity.
        static const QRegularExpression line(QStringLiteral("^(\\d+)\\. C(\\d+)-L(\\d+) x (\\d+)$"));
        for (int p = 0; p < doc.pageCount(); ++p) {
            for (const PageItem &item : doc.page(p).items) {
                const auto *t = std::get_if<TextRun>(&item);
                if (!t)
                    continue;
                const QString text = t->lines.join(QLatin1Char(' '));
                if (auto m = head.match(text); m.hasMatch()) {
                    EXPECT_EQ(m.captured(1), m.captured(2)); // Line# of the master counts orders
                    out[m.captured(1).toInt()].insert(p);
                } else if (auto l = line.match(text); l.hasMatch()) {
                    EXPECT_EQ(l.captured(1), l.captured(3)); // Line# restarts for each order's lines
                    EXPECT_EQ(l.captured(3), l.captured(4));
                    out[l.captured(2).toInt()].insert(p);
                } else {
                    ADD_FAILURE() << text.toStdString();
                }
            }
        }
        return out;
    };
    Report loose = engineOrdersReport();
    // With 60 orders and no keep-together, at least one order is split across pages.
    auto split = pagesOfOrders(loose, 60);
    ASSERT_EQ(split.size(), 60u);
    int cut = 0;
    for (const auto &[order, pages] : split)
        cut += pages.size() > 1;
    EXPECT_GT(cut, 0);

    Report kept = engineOrdersReport();
    // With keep-together on the master band, each order's header and all of its lines end up on
    // one page.
    kept.findBand(QStringLiteral("Cde"))->setKeepTogether(true);
    auto whole = pagesOfOrders(kept, 60);
    ASSERT_EQ(whole.size(), 60u);
    for (const auto &[order, pages] : whole)
        EXPECT_EQ(pages.size(), 1u) << "order " << order;
}

TEST(ReportEngine, StretchedTextGrowsBandAndPushesObjectsBelow)
{
    Report r;
    ReportPage *p = r.addPage();
    Band *m = p->addBand(BandType::MasterData, QStringLiteral("Data"), 10);
    m->setDataSet(QStringLiteral("Notes"));
    m->setStretch(true);
    TextObject *note = m->addText(QStringLiteral("Note"), 0, 0, 40, 5, QStringLiteral("[Notes.Texte]"));
    // Grow makes the note's height follow its text. "Sous" lies below the note in the same columns
    // and moves down by the growth. "Cote" at x=60 is beside the note and stays where it is.
    note->setStretchMode(StretchMode::Grow);
    m->addText(QStringLiteral("Sous"), 0, 6, 40, 4, QStringLiteral("fin"));
    m->addText(QStringLiteral("Cote"), 60, 6, 40, 4, QStringLiteral("cote"));
    LineObject *grid = m->addLine(QStringLiteral("Grille"), 45, 0, 45, 10);
    // BandHeight makes the grid line span the whole band, however tall the band grows.
    grid->setStretchMode(StretchMode::BandHeight);

    auto notes =
        std::make_unique<MemoryDataSource>(QStringLiteral("Notes"), QStringList{QStringLiteral("Texte")});
    notes->addRow({QStringLiteral("court")});
    // Sixty words in a 40 mm box wrap to many lines, so the second record's band must end up
    // taller than 20 mm.
    notes->addRow({QString(QStringLiteral("mot ")).repeated(60)});
    notes->addRow({QStringLiteral("court")});
    ReportEngine engine(r);
    engine.addDataSource(std::move(notes));
    const PreparedReport doc = engine.prepare();
    ASSERT_EQ(doc.pageCount(), 1);
    const PreparedPage &page = doc.page(0);
    ASSERT_EQ(page.bands.size(), 3u);
    // The short note fits, so the first band keeps its 10 mm design height.
    EXPECT_DOUBLE_EQ(page.bands[0].rect.height(), 10);
    const double grown = page.bands[1].rect.height();
    EXPECT_GT(grown, 20);
    // The band after the grown one starts exactly where the grown one ends, with no overlap.
    EXPECT_DOUBLE_EQ(page.bands[2].rect.top(), page.bands[1].rect.bottom());

    std::vector<const TextRun *> fins, cotes, longNotes;
    std::vector<const LineItem *> lines;
    for (const PageItem &item : page.items) {
        if (const auto *t = std::get_if<TextRun>(&item)) {
            if (t->lines.value(0) == QLatin1String("fin"))
                fins.push_back(t);
            else if (t->lines.value(0) == QLatin1String("cote"))
                cotes.push_back(t);
            else if (t->lines.size() > 1)
                longNotes.push_back(t);
        } else if (const auto *l = std::get_if<LineItem>(&item)) {
            lines.push_back(l);
        }
    }
    ASSERT_EQ(fins.size(), 3u);
    ASSERT_EQ(longNotes.size(), 1u);
    EXPECT_FALSE(longNotes[0]->clipped);
    // "fin" is under the grown note: it moves down by the growth; "cote" is
    // beside it and stays.
    const double bandTop = page.bands[1].rect.top();
    EXPECT_GE(fins[1]->rect.top(), longNotes[0]->rect.bottom() - 1e-6);
    EXPECT_DOUBLE_EQ(cotes[1]->rect.top(), bandTop + 6);
    // The grid line runs the band's full height.
    ASSERT_EQ(lines.size(), 3u);
    // lines[1] is the grid of the second record and measures the grown height.
    EXPECT_DOUBLE_EQ(lines[1]->to.y() - lines[1]->from.y(), grown);
}

TEST(ReportEngine, TotalPagesTakesTwoPassesOnlyWhenUsed)
{
    // Progress is reported once per page and pass. With the total page count used, the six pages
    // are prepared twice (12 calls); without it, once (6 calls).
    for (bool withTotal : {true, false}) {
        Report report = salesReport();
        if (!withTotal)
            report.findText(QStringLiteral("NumPage"))->setText(QStringLiteral("Page [Page#]"));
        ReportEngine engine(report);
        engine.addDataSource(salesSource(250));
        int calls = 0;
        engine.setProgress([&](int) {
            ++calls;
            return true;
        });
        const PreparedReport doc = engine.prepare();
        EXPECT_EQ(calls, withTotal ? 12 : 6);
        EXPECT_EQ(runsStartingWith(doc, 0, QStringLiteral("Page ")).value(0),
                  withTotal ? QStringLiteral("Page 1 / 6") : QStringLiteral("Page 1"));
    }
}

TEST(ReportEngine, ProgressCanCancel)
{
    Report report = salesReport();
    ReportEngine engine(report);
    engine.addDataSource(salesSource(250));
    // The callback returns false once 3 pages are reported, and prepare throws a Cancelled error.
    engine.setProgress([](int pages) { return pages < 3; });
    try {
        engine.prepare();
        FAIL() << "not cancelled";
    } catch (const ReportError &e) {
        EXPECT_EQ(e.code(), ReportError::Code::Cancelled);
    }
}

TEST(ReportEngine, EmptyDataStillPrintsTheFrame)
{
    Report report = salesReport();
    // Zero rows still give one page with the page number, a grand total of 0.00 and no group
    // header.
    const PreparedReport doc = prepareSales(report, 0);
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(runsStartingWith(doc, 0, QStringLiteral("Total général")),
              QStringList{QStringLiteral("Total général : 0.00")});
    EXPECT_TRUE(runsStartingWith(doc, 0, QStringLiteral("Famille")).isEmpty());
    EXPECT_EQ(runsStartingWith(doc, 0, QStringLiteral("Page ")), QStringList{QStringLiteral("Page 1 / 1")});
}

// A running total in the page footer holds the rows printed so far: never
// the row that did not fit and opens the next page.
TEST(ReportEngine, RunningTotalInThePageFooterStopsAtThePagesLastRow)
{
    Report report = salesReport();
    // A running sum in the page footer. The expected value below is accumulated over pages and
    // never reset, so page n must show the sum of all rows printed on pages 1 to n.
    report.findBand(QStringLiteral("PageFooter1"))
        ->addText(
            QStringLiteral("Cumul"), 100, 1, 90, 6,
            QStringLiteral("Cumul : [FormatFloat('# ##0.00', SUM(<Ventes.\"Montant\">, MasterData1, 2))]"));
    const PreparedReport doc = prepareSales(report, 250);
    const std::map<QString, int> pages = rowPages(doc);
    double sum = 0;
    for (int p = 0; p < doc.pageCount(); ++p) {
        SCOPED_TRACE(p);
        for (const auto &[code, page] : pages)
            if (page == p)
                sum += salesAmount(code.mid(1).toInt());
        EXPECT_EQ(runsStartingWith(doc, p, QStringLiteral("Cumul")),
                  QStringList{QStringLiteral("Cumul : ") + money(sum)});
    }
}

TEST(ReportEngine, AggregatesOverTheReportAndPageHeaderOptions)
{
    Report report = salesReport();
    Band *summary = report.findBand(QStringLiteral("Summary1"));
    summary->setHeight(30);
    // 250 rows, the smallest amount 1.25, the largest code A250, and the average 39218.75 / 250 =
    // 156.875.
    summary->addText(QStringLiteral("Stats"), 0, 10, 190, 6,
                     QStringLiteral("[COUNT(MasterData1)] [MIN(<Ventes.\"Montant\">)] "
                                    "[MAX(<Ventes.\"Code\">)] [AVG(<Ventes.\"Montant\">)]"));
    // The page header is hidden on the first page and the page footer on the last one; each still
    // prints on the other pages.
    report.findBand(QStringLiteral("PageHeader1"))->setPrintOnFirstPage(false);
    report.findBand(QStringLiteral("PageFooter1"))->setPrintOnLastPage(false);
    const PreparedReport doc = prepareSales(report, 250);
    EXPECT_EQ(runsStartingWith(doc, doc.pageCount() - 1, QStringLiteral("250 ")),
              QStringList{QStringLiteral("250 1.25 A250 156.875")});
    EXPECT_TRUE(runsStartingWith(doc, 0, QStringLiteral("Page ")).isEmpty());
    EXPECT_FALSE(runsStartingWith(doc, 1, QStringLiteral("Page ")).isEmpty());
    EXPECT_TRUE(runsStartingWith(doc, doc.pageCount() - 1, QStringLiteral("Total page")).isEmpty());
    EXPECT_FALSE(runsStartingWith(doc, 0, QStringLiteral("Total page")).isEmpty());
}

TEST(ReportEngine, BandsOutOfPlaceAreRefusedNamingTheBand)
{
    // Each case lists its bands in order and names the one expected to be refused. Bands are named
    // B0, B1, ... by position.
    struct Case {
        const char *name;
        std::vector<BandType> bands;
        const char *faulty;
    };
    const Case cases[] = {
        {"detail without master", {BandType::DetailData}, "B0"},
        {"group footer without header", {BandType::MasterData, BandType::GroupFooter}, "B1"},
        {"group header without master", {BandType::GroupHeader}, "B0"},
        {"footer without master", {BandType::Footer}, "B0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Report r;
        ReportPage *p = r.addPage();
        for (size_t i = 0; i < c.bands.size(); ++i) {
            Band *b = p->addBand(c.bands[i], QStringLiteral("B%1").arg(i));
            b->setCondition(QStringLiteral("1"));
            b->setDataSet(QStringLiteral("Ventes"));
        }
        ReportEngine engine(r);
        engine.addDataSource(salesSource(3));
        try {
            engine.prepare();
            ADD_FAILURE() << "accepted";
        } catch (const ReportError &e) {
            EXPECT_EQ(e.objectName(), QLatin1String(c.faulty));
            EXPECT_TRUE(e.message().contains(QLatin1String(c.faulty))) << e.message().toStdString();
        }
    }
}

TEST(ReportEngine, DataSourcesAreGivenBackAfterAnError)
{
    // Counts the begin and end calls, to show the source is closed exactly once even when
    // preparation fails.
    struct Tracking : MemoryDataSource {
        using MemoryDataSource::MemoryDataSource;
        int begun = 0, ended = 0;
        void beginReport() override { ++begun; }
        void endReport() override { ++ended; }
    };
    Tracking src(QStringLiteral("Ventes"), {QStringLiteral("Code"), QStringLiteral("Montant")});
    src.addRow({QStringLiteral("A"), 1});
    // The second row's Montant is 0, so "10 / Montant" fails on it.
    src.addRow({QStringLiteral("B"), 0});
    Report r;
    Band *m = r.addPage()->addBand(BandType::MasterData, QStringLiteral("M"), 5);
    m->setDataSet(QStringLiteral("Ventes"));
    m->addText(QStringLiteral("Ratio"), 0, 0, 50, 5, QStringLiteral("[10 / <Ventes.\"Montant\">]"));
    ReportEngine engine(r);
    engine.addDataSource(&src);
    try {
        engine.prepare();
        FAIL() << "division by zero accepted";
    } catch (const ReportError &e) {
        EXPECT_EQ(e.objectName(), QLatin1String("Ratio"));
        EXPECT_TRUE(e.message().contains(QLatin1String("Ratio")));
        EXPECT_TRUE(e.message().contains(QLatin1String("10 / <Ventes.\"Montant\">")));
    }
    EXPECT_EQ(src.begun, 1);
    EXPECT_EQ(src.ended, 1);
}

namespace {

// A template whose variables reuse each other: V1 = PROBE(), Vn = Vn-1 +
// Vn-1, the last one printed once per record. PROBE counts its calls and
// stops the test (an expression error) long before a doubling walk would
// end, so a regression fails instead of hanging.
struct ChainedVariables {
    Report report;
    int probeCalls = 0;
    // A doubling chain of 24 levels would call PROBE 2^23 times per record without reuse, so 1000
    // calls is far below any such walk.
    static constexpr int ProbeLimit = 1000;

    explicit ChainedVariables(int levels)
    {
        ReportPage *p = report.addPage();
        Band *m = p->addBand(BandType::MasterData, QStringLiteral("Lignes"), 6);
        m->setDataSet(QStringLiteral("Ventes"));
        report.setVariable(QStringLiteral("V1"), QStringLiteral("PROBE()"));
        // Vn = Vn-1 + Vn-1, so V_levels equals 2^(levels-1) when PROBE returns 1.
        for (int i = 2; i <= levels; ++i)
            report.setVariable(QStringLiteral("V%1").arg(i), QStringLiteral("V%1 + V%1").arg(i - 1));
        m->addText(QStringLiteral("Valeur"), 0, 0, 100, 6, QStringLiteral("[V%1]").arg(levels));
    }
    void addProbe(ReportEngine &engine)
    {
        HostFunction probe;
        probe.name = QStringLiteral("PROBE");
        probe.call = [this](const QVariantList &) {
            // Past the limit, the exception becomes an expression error and ends preparation
            // instead of letting the test run on.
            if (++probeCalls > ProbeLimit)
                throw std::runtime_error("evaluated too often");
            return QVariant(qint64(1));
        };
        engine.functions().add(probe);
    }
};

} // namespace

// Each variable is computed once per record, however many variables reuse it.
TEST(ReportEngine, VariablesReusingEachOtherAreComputedOncePerRecord)
{
    struct Case {
        int levels, rows;
        QString shown;
    };
    // Level 24 prints 2^23 = 8388608. Level 41 prints 2^40, beyond 32 bits, which is why PROBE
    // returns a qint64.
    const Case cases[] = {
        {1, 3, QStringLiteral("1")},
        {24, 3, QString::number(qint64(1) << 23)},
        {41, 5, QString::number(qint64(1) << 40)},
    };
    for (const Case &c : cases) {
        ChainedVariables t(c.levels);
        ReportEngine engine(t.report);
        engine.addDataSource(salesSource(c.rows));
        t.addProbe(engine);
        PreparedReport doc;
        ASSERT_NO_THROW(doc = engine.prepare()) << c.levels;
        // One PROBE call per record, whatever the depth of the chain.
        EXPECT_EQ(t.probeCalls, c.rows) << c.levels;
        ASSERT_EQ(doc.pageCount(), 1);
        EXPECT_EQ(runsStartingWith(doc, 0, c.shown).size(), size_t(c.rows)) << c.levels;
    }
}

// Cancel is heard during the evaluations of a record, not only between
// records or pages: a single record whose variables take long stops.
TEST(ReportEngine, CancelStopsALongEvaluationInsideOneRecord)
{
    Report report;
    ReportPage *p = report.addPage();
    Band *m = p->addBand(BandType::MasterData, QStringLiteral("Lignes"), 6);
    m->setDataSet(QStringLiteral("Ventes"));
    // Each Wn calls PROBE once and adds Wn-1, so a full evaluation of W300 makes 300 calls.
    constexpr int Count = 300; // distinct variables, each computed once
    report.setVariable(QStringLiteral("W1"), QStringLiteral("PROBE()"));
    for (int i = 2; i <= Count; ++i)
        report.setVariable(QStringLiteral("W%1").arg(i), QStringLiteral("PROBE() + W%1").arg(i - 1));
    m->addText(QStringLiteral("Valeur"), 0, 0, 100, 6, QStringLiteral("[W%1]").arg(Count));

    ReportEngine engine(report);
    engine.addDataSource(salesSource(1));
    bool cancelAsked = false;
    int probeCalls = 0;
    HostFunction probe;
    probe.name = QStringLiteral("PROBE");
    probe.call = [&](const QVariantList &) {
        // From the tenth call on, the cancel check reports true. The engine must stop before the
        // remaining calls of this same record.
        if (++probeCalls == 10)
            cancelAsked = true; // the user presses Cancel during the record
        return QVariant(qint64(1));
    };
    engine.functions().add(probe);
    // This check is separate from the progress callback, which is called only per page.
    engine.setCancelCheck([&] { return cancelAsked; });
    try {
        engine.prepare();
        FAIL() << "not cancelled";
    } catch (const ReportError &e) {
        EXPECT_EQ(e.code(), ReportError::Code::Cancelled);
    }
    EXPECT_LT(probeCalls, Count);
}

// A growing text taller than a page goes on over the next pages: every word
// printed once, in order, none below the page's body, and what follows the
// band comes after the text's end.
TEST(ReportEngine, AGrowingTextTallerThanAPageGoesOnOverTheNextPages)
{
    struct Case {
        int words;
        double width; // of the text's box, mm
    };
    // Two cases: 600 words in a 40 mm box, and 3000 words in a 60 mm box, each far taller than one
    // page.
    for (const Case c : {Case{600, 40}, Case{3000, 60}}) {
        SCOPED_TRACE(c.words);
        Report r;
        ReportPage *p = r.addPage();
        Band *ph = p->addBand(BandType::PageFooter, QStringLiteral("Pied"), 8);
        ph->addText(QStringLiteral("NumPage"), 0, 1, 50, 6, QStringLiteral("Page [Page#]"));
        Band *m = p->addBand(BandType::MasterData, QStringLiteral("Data"), 10);
        m->setDataSet(QStringLiteral("Notes"));
        m->setStretch(true);
        TextObject *note =
            m->addText(QStringLiteral("Note"), 0, 0, c.width, 5, QStringLiteral("[Notes.Texte]"));
        note->setStretchMode(StretchMode::Grow);
        FrameSpec f;
        f.sides = FrameSpec::All;
        // With a frame on every side, the note also produces boxes, which must stay inside the
        // page body as well.
        note->setFrame(f);
        m->addText(QStringLiteral("Sous"), 0, 6, 40, 4, QStringLiteral("fin [Notes.Code]"));

        QStringList words;
        for (int i = 1; i <= c.words; ++i)
            words << QStringLiteral("w%1").arg(i);
        auto notes = std::make_unique<MemoryDataSource>(
            QStringLiteral("Notes"), QStringList{QStringLiteral("Code"), QStringLiteral("Texte")});
        notes->addRow({QStringLiteral("A"), QStringLiteral("avant")});
        notes->addRow({QStringLiteral("B"), words.join(QLatin1Char(' '))});
        notes->addRow({QStringLiteral("C"), QStringLiteral("après")});
        ReportEngine engine(r);
        engine.addDataSource(std::move(notes));
        const PreparedReport doc = engine.prepare();
        ASSERT_GE(doc.pageCount(), 2);

        QStringList printed;
        QStringList order; // "fin X" and the first word of each piece, in page order
        for (int pg = 0; pg < doc.pageCount(); ++pg) {
            // 297 minus the 10 mm bottom margin minus the 8 mm footer gives 279 mm.
            const double bodyBottom = 297 - 10 - 8;
            for (const PageItem &item : doc.page(pg).items) {
                if (const auto *t = std::get_if<TextRun>(&item)) {
                    if (t->lines.value(0).startsWith(QLatin1String("Page ")))
                        continue;
                    EXPECT_LE(t->rect.bottom(), bodyBottom + 1e-6) << "page " << pg + 1;
                    // The last line's bottom, computed from the run's top, number of lines and
                    // line height, must also stay within the body.
                    EXPECT_LE(t->top + t->lines.size() * t->lineHeight, bodyBottom + 1e-6)
                        << "page " << pg + 1;
                    const QString text = t->lines.join(QLatin1Char(' '));
                    if (text.startsWith(QLatin1String("fin ")))
                        order << text;
                    else if (text.startsWith(QLatin1Char('w')))
                        printed << text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
                } else if (const auto *b = std::get_if<BoxItem>(&item)) {
                    EXPECT_LE(b->rect.bottom(), bodyBottom + 1e-6) << "page " << pg + 1;
                }
            }
        }
        // Every word printed exactly once, in order, across the pieces.
        EXPECT_EQ(printed, words);
        EXPECT_EQ(order,
                  (QStringList{QStringLiteral("fin A"), QStringLiteral("fin B"), QStringLiteral("fin C")}));
        // No ellipsis anywhere, so no piece was cut short.
        EXPECT_TRUE(doc.findText(QStringLiteral("…")).empty());
    }
}

// A report summary that opens a page of its own has no column titles over
// it, and no empty page total under it when the template hides it.
TEST(ReportEngine, ASummaryOnAPageOfItsOwnHasNoColumnTitles)
{
    Report report = salesReport();
    // 48 rows fill page 1 exactly (see the page plan above): the summary goes
    // to page 2 alone.
    Band *summary = nullptr;
    for (const auto &b : report.pages().front()->bands())
        if (b->type() == BandType::ReportSummary)
            summary = b.get();
    ASSERT_NE(summary, nullptr);
    // By the page plan: header 7 + 40 rows of 5 + footer 7 = 214 mm of the 248 mm body. The 200 mm
    // summary does not fit in the 34 mm left and opens page 2.
    summary->setHeight(200);
    // A family size of 1000 puts all 40 rows in one family.
    const PreparedReport doc = prepareSales(report, 40, 1000);
    ASSERT_EQ(doc.pageCount(), 2);
    // The column title "Désignation" appears once on page 1 and not at all over the summary on
    // page 2.
    EXPECT_EQ(runsStartingWith(doc, 0, QStringLiteral("Désignation")).size(), 1u);
    EXPECT_TRUE(runsStartingWith(doc, 1, QStringLiteral("Désignation")).isEmpty());
    EXPECT_EQ(runsStartingWith(doc, 1, QStringLiteral("Total général")).size(), 1u);
}
