// The client invoice printed on its delivered document model: amounts with
// the currency's decimals, long designations and names in full, page totals
// that add up to the invoice's net, numbers that stay numbers in the
// spreadsheet export.

#include "invoice_fixture.h"

#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Currency.h"
#include "platform/report/ReportExport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

using tdv::db::Currency;

namespace {

QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// An amount as printed ("99 999 999 999.999"), exactly.
Currency printedAmount(const QString &text)
{
    Currency c;
    EXPECT_TRUE(Currency::parse(text, &c)) << text.toStdString();
    return c;
}

class InvoicePrint : public InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        decimals_ = {DecimalCurrency, DecimalQuantity};
        step_ = TauxArrondi;
    }
    void TearDown() override
    {
        DecimalCurrency = decimals_.first;
        DecimalQuantity = decimals_.second;
        TauxArrondi = step_;
        InvoiceTest::TearDown();
    }
    // "Désignation … fin NN", exactly 80 characters.
    static QString designation(int n)
    {
        const QString end = QStringLiteral(" fin%1").arg(n, 2, 10, QLatin1Char('0'));
        QString head =
            QStringLiteral("Article de quincaillerie numéro %1 en acier galvanisé, conditionné par carton")
                .arg(n, 2, 10, QLatin1Char('0'));
        return head.left(80 - end.size()).leftJustified(80 - end.size(), QLatin1Char('.')) + end;
    }

private:
    std::pair<quint16, quint16> decimals_;
    int step_ = 0;
};

// 60 lines at three-decimal prices, one of them a 14-digit amount, an
// 80-character designation each and a client name of 100 characters.
TEST_F(InvoicePrint, ThreeDecimalCurrencyLongTextsAndPageTotalsAddingUp)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    DecimalCurrency = 3;
    DecimalQuantity = 2;
    TauxArrondi = 1000; // to the thousandth
    QList<Line> lines;
    std::map<QString, Currency> expected; // code -> line amount
    for (int n = 1; n <= 60; ++n) {
        const QString code = QStringLiteral("L%1").arg(n, 2, 10, QLatin1Char('0'));
        addArticle({100 + n, code, 1000});
        sql(QStringLiteral("UPDATE Article SET Nom_Article = ? WHERE Code_article = ?"),
            {designation(n), code});
        const double pu = n == 60 ? 99999999999.999 : 12.345 + n * 0.001;
        const int qty = n == 60 ? 1 : n % 4 + 1;
        lines << Line{code, double(qty), pu};
        expected[code] = Currency::fromDouble(pu) * qty;
    }
    const QString latin =
        QStringLiteral("Établissements Benali et Fils, Matériaux et Quincaillerie Générale");
    const QString arabic = QStringLiteral("مؤسسة بن علي وأبناؤه للتجارة");
    const QString name = (latin + QLatin1Char(' ') + arabic).leftJustified(100, QLatin1Char('.'));
    ASSERT_EQ(name.size(), 100);
    sql(QStringLiteral("UPDATE Client SET nom = ? WHERE Code_client = 'CL01'"), {name});
    const int id = newInvoice(QStringLiteral("CL01"), lines);

    const tdv::report::PreparedReport pages = tdv::data::prepareInvoice(*module, id);
    ASSERT_GE(pages.pageCount(), 2);
    // The whole name is printed, its Arabic half too, on two lines at most.
    int names = 0;
    for (const tdv::report::PageItem &item : pages.page(0).items) {
        const auto *t = std::get_if<tdv::report::TextRun>(&item);
        if (!t || !t->value.contains(QStringLiteral("Benali")))
            continue;
        ++names;
        EXPECT_EQ(t->value, name);
        EXPECT_LE(t->lines.size(), 2);
        EXPECT_TRUE(t->lines.join(QString()).contains(arabic));
    }
    EXPECT_EQ(names, 1);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("invoice.pdf"));
    tdv::report::exportPdf(pages, pdf);
    const QStringList pageTexts =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    const QString all = pageTexts.join(QLatin1Char('\n'));

    // Each line once, its amount with three decimals, exactly.
    const QRegularExpression row(
        QStringLiteral("^\\s*(L\\d\\d)\\s.*\\d\\.\\d{2}\\s+(\\d{1,3}(?: \\d{3})*\\.\\d{3})\\s*$"),
        QRegularExpression::MultilineOption);
    std::map<QString, Currency> printed;
    Currency linesTotal, pageTotals;
    for (int p = 0; p < pageTexts.size(); ++p) {
        Currency pageSum;
        int rows = 0;
        for (auto m = row.globalMatch(pageTexts[p]); m.hasNext();) {
            const auto match = m.next();
            EXPECT_EQ(printed.count(match.captured(1)), 0u) << match.captured(1).toStdString();
            printed[match.captured(1)] = printedAmount(match.captured(2));
            pageSum += printedAmount(match.captured(2));
            ++rows;
        }
        const QRegularExpressionMatch total =
            QRegularExpression(QStringLiteral("Total de la page :\\s+(\\d[\\d ]*\\.\\d+)"))
                .match(pageTexts[p]);
        if (rows == 0) {
            // A page of totals only: no column titles, no page total.
            EXPECT_FALSE(total.hasMatch()) << "page " << p + 1;
            EXPECT_FALSE(pageTexts[p].contains(QStringLiteral("Désignation"))) << "page " << p + 1;
            continue;
        }
        ASSERT_TRUE(total.hasMatch()) << "page " << p + 1;
        EXPECT_EQ(total.captured(1).section(QLatin1Char('.'), 1).size(), 3)
            << total.captured(1).toStdString();
        EXPECT_EQ(printedAmount(total.captured(1)).raw(), pageSum.raw()) << "page " << p + 1;
        linesTotal += pageSum;
        pageTotals += printedAmount(total.captured(1));
    }
    ASSERT_EQ(printed.size(), expected.size())
        << all.mid(all.indexOf(QStringLiteral("L60")), 200).toStdString();
    for (const auto &[code, amount] : expected)
        EXPECT_EQ(printed[code].raw(), amount.raw()) << code.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("99 999 999 999.999")));

    const QRegularExpressionMatch net =
        QRegularExpression(QStringLiteral("Net HT\\s+(\\d[\\d ]*\\.\\d{3})\\b")).match(all);
    ASSERT_TRUE(net.hasMatch());
    EXPECT_EQ(printedAmount(net.captured(1)).raw(), linesTotal.raw());
    EXPECT_EQ(pageTotals.raw(), linesTotal.raw());

    // Designations in full: the end of every one is printed.
    for (int n = 1; n <= 60; ++n)
        EXPECT_TRUE(all.contains(QStringLiteral("fin%1").arg(n, 2, 10, QLatin1Char('0')))) << n;

    // The spreadsheet keeps the amounts as numbers.
    const QString xlsx = dir.filePath(QStringLiteral("invoice.xlsx"));
    tdv::report::exportXlsx(pages, xlsx);
    const QString sheet = runTool(QStringLiteral("unzip"),
                                  {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>24.692</v>")));
    // Prices and line amounts of 60 lines at least, as number cells.
    const qsizetype numbers =
        sheet.count(QRegularExpression(QStringLiteral("<c r=\"[A-Z]+\\d+\"(?: s=\"\\d+\")?><v>")));
    EXPECT_GE(numbers, 120);
}

} // namespace
