/*
 * Builds the printable stock regulation report in memory. It takes the rows from StockRegulation,
 * picks the columns by edition and copies each row into an in-memory data source named
 * "Regulation". It then lays out a title band, a header band and one data band whose cells read
 * that source by field name. One column list drives both the source's fields and the bands, so the
 * values pushed for each row must follow the same order as that list.
 */
#include "datalayer/stock/RegulationReport.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/TDataModule1_p.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/stock/StockRegulation.h"
#include "platform/i18n/Translator.h"
#include "platform/report/DataSource.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportModel.h"

#include <QDateTime>

namespace tdv::data {

namespace {

// Looks up a translated text of the TfmPrintSuiviStock module, falling back to the French wording
// given.
QString text(const char *key, const char *french)
{
    return tdv::i18n::message(QStringLiteral("TfmPrintSuiviStock"), QString::fromLatin1(key),
                              QString::fromUtf8(french));
}

// One printed column: its source field name, its header title, its width in report units, and
// whether it prints as a right-aligned number with two decimals.
struct Column {
    const char *field;
    QString title;
    double width;
    bool number;
};

} // namespace

tdv::report::PreparedReport regulationReport(TDataModule1 &module)
{
    using namespace tdv::report;
    // The "stock" and "expert" editions add the warehouse and article-stock columns and print
    // landscape. Widths add up to 18+28+70+22+22+22+22+18+18 = 240 with warehouses, and
    // 28+55+22+22+22+18+18 = 185 without.
    const bool perWarehouse = Edition == QLatin1String("stock") || Edition == QLatin1String("expert");
    const std::vector<RegulationRow> rows = StockRegulation(module).reportRows();

    std::vector<Column> columns;
    if (perWarehouse)
        columns.push_back({"Depot", text("strstrDepot", "dépôt"), 18, false});
    columns.push_back({"Article", text("strstrArticle", "article"), 28, false});
    columns.push_back(
        {"Designation", text("strstrDesignation", "désignation"), perWarehouse ? 70 : 55, false});
    if (perWarehouse)
        columns.push_back({"ReelArticle", text("strstrReelArticle", "réel article"), 22, true});
    columns.push_back(
        {"Reel", perWarehouse ? text("strstrReelDepot", "réel dépôt") : text("strstrReel", "stock réel"), 22,
         true});
    columns.push_back({"Physique", text("strstrPhysique", "stock physique"), 22, true});
    columns.push_back({"Ecart", text("strstrEcart", "Ecart inventaire"), 22, true});
    columns.push_back({"Min", text("strstrMin", "qté min."), 18, true});
    columns.push_back({"Max", text("strstrMax", "qté max."), 18, true});

    QStringList fields;
    for (const Column &c : columns)
        fields << QString::fromLatin1(c.field);
    auto source = std::make_unique<MemoryDataSource>(QStringLiteral("Regulation"), fields);
    for (const RegulationRow &r : rows) {
        QString name = r.nomArticle;
        // The reference is appended after the ConcatArticle separator only when both the separator
        // and the reference are non-empty.
        if (!ConcatArticle.isEmpty() && !r.reference.isEmpty())
            name += ConcatArticle + r.reference;
        // A count of -1 prints as 0 and its difference as counted minus before; a count of exactly
        // 0 prints a difference of 0. With 5 before: -1 gives 0 and -5, 0 gives 0 and 0, and 3
        // gives 3 and -2.
        const double counted = r.count == -1 ? 0.0 : r.count;
        QVariantList values;
        if (perWarehouse)
            values << r.codeDepot;
        values << r.codeArticle << name;
        if (perWarehouse)
            values << r.stockArticle;
        values << r.before << counted << (r.count == 0 ? 0.0 : counted - r.before) << r.minimum << r.maximum;
        source->addRow(values);
    }

    Report report;
    ReportPage *page = report.addPage();
    page->setLandscape(perWarehouse);
    Band *title = page->addBand(BandType::ReportTitle, QStringLiteral("Titre"), 22);
    // The company name is read from the Parametre table of the session's company database.
    const QString company = dm::companyDb(module.Session1)
                                .scalar(QStringLiteral("SELECT Denomination FROM Parametre"))
                                .toString();
    // Fixed texts print as given rather than being read as expressions, unlike the data cells'
    // [Regulation."Field"] references.
    title->addText(QStringLiteral("mSociete"), 0, 0, 150, 6, company)->setAllowExpressions(false);
    title->addText(QStringLiteral("mTitre"), 0, 8, 150, 7, text("strstrTitre", "Régulation de stocks"))
        ->setAllowExpressions(false);
    title
        ->addText(QStringLiteral("mDate"), 0, 15, 150, 5,
                  QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm")))
        ->setAllowExpressions(false);
    Band *header = page->addBand(BandType::ColumnHeader, QStringLiteral("Titres"), 7);
    Band *data = page->addBand(BandType::MasterData, QStringLiteral("Lignes"), 6);
    data->setDataSet(QStringLiteral("Regulation"));
    // Columns sit side by side, each starting where the previous width ends, so header and data
    // cells line up.
    double left = 0;
    for (const Column &c : columns) {
        const QString field = QString::fromLatin1(c.field);
        header->addText(QStringLiteral("lbl") + field, left, 0, c.width, 6, c.title)
            ->setAllowExpressions(false);
        TextObject *cell = data->addText(QStringLiteral("m") + field, left, 0, c.width, 5,
                                         QStringLiteral("[Regulation.\"%1\"]").arg(field));
        if (c.number) {
            cell->setDisplayFormat(DisplayFormat::number(QStringLiteral("%2.2n")));
            cell->setHAlign(HAlign::Right);
        }
        left += c.width;
    }
    // The source is moved into the engine, which lays the data band out once per source row; the
    // header says a failure throws ReportError.
    ReportEngine engine(report);
    engine.addDataSource(std::move(source));
    PreparedReport pages = engine.prepare();
    pages.setName(QStringLiteral("QrRegulation"));
    return pages;
}

} // namespace tdv::data
