// The functions report templates call: amounts in words, day and minute
// differences, rounding and hundredths texts, and their registration.

#include "datalayer/reports/ReportFunctions.h"

#include "platform/report/DataSource.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/FunctionRegistry.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportModel.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using tdv::db::Currency;
using namespace tdv::report;

namespace {

// Builds a local date and time with hour, minute and second defaulting to 0.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// What a cheque shows for the words `words`: the words in upper case after
// "***" and, while the text is shorter than 75 characters, filler stars
// between the two.
void expectCheque(const QString &actual, const QString &words)
{
    const QString body = words.toUpper();
    // The text is at least 75 characters. For example, an 80-character body gives 83 characters:
    // the three leading stars and the body, with no filler.
    const qsizetype width = std::max<qsizetype>(75, 3 + body.size());
    EXPECT_EQ(actual.size(), width) << actual.toStdString();
    EXPECT_TRUE(actual.startsWith(QLatin1String("***"))) << actual.toStdString();
    EXPECT_TRUE(actual.endsWith(body)) << actual.toStdString() << " / " << body.toStdString();
    // Everything before the body is stars only.
    EXPECT_EQ(actual.left(actual.size() - body.size()), QString(width - body.size(), QLatin1Char('*')))
        << actual.toStdString();
}

} // namespace

TEST(ReportFunctions, NumbersInWords)
{
    struct FrenchCase {
        qint64 n;
        const char *words;
    };
    // Positive amounts and zero begin with a space and negatives with moins. Quatre-Vingts and
    // Cents take their s only when nothing follows or Millions and Milliards follow, as in 80
    // against 81 and 80000.
    const FrenchCase french[] = {
        {21, " Vingt et Un"},
        {71, " Soixante et Onze"},
        {80, " Quatre-Vingts"},
        {81, " Quatre-Vingt Un"},
        {91, " Quatre-Vingt Onze"},
        {97, " Quatre-Vingt Dix Sept"},
        {100, " Cent"},
        {200, " Deux Cents"},
        {201, " Deux Cent Un"},
        {1000, " Mille"},
        {1001, " Mille Un"},
        {2000, " Deux Mille"},
        {21000, " Vingt et Un Mille"},
        {80000, " Quatre-Vingt Mille"},
        {1000000, " Un Million"},
        {2000000, " Deux Millions"},
        {1001000, " Un Million Mille"},
        {2000000000, " Deux Milliards"},
        {999999999999, " Neuf Cent Quatre-Vingt Dix Neuf Milliards Neuf Cent Quatre-Vingt Dix Neuf Millions"
                       " Neuf Cent Quatre-Vingt Dix Neuf Mille Neuf Cent Quatre-Vingt Dix Neuf"},
        {0, " zéro"},
        {-5, "moins Cinq"},
        {-1080, "moins Mille Quatre-Vingts"},
        // Before "Millions" and "Milliards" the plural holds; before "Mille" it does not.
        {80000000, " Quatre-Vingts Millions"},
        {200000000, " Deux Cents Millions"},
        {280000005, " Deux Cent Quatre-Vingts Millions Cinq"},
        {380000000000, " Trois Cent Quatre-Vingts Milliards"},
        {200000, " Deux Cent Mille"},
        {201000000, " Deux Cent Un Millions"},
    };
    // ENLETTRE and EnLettres must give the same text for every case.
    for (const FrenchCase &c : french) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(ENLETTRE(c.n), QString::fromUtf8(c.words));
        EXPECT_EQ(EnLettres(c.n), QString::fromUtf8(c.words));
    }
    // The largest amount written is 999999999999; one trillion throws out_of_range.
    EXPECT_THROW(ENLETTRE(1000000000000), std::out_of_range);
    // The smallest qint64 also throws out_of_range.
    EXPECT_THROW(EnLettres(std::numeric_limits<qint64>::min()), std::out_of_range);
    // ConvetToLetter returns an empty string, here for 42.
    EXPECT_EQ(ConvetToLetter(42), QString());

    // Words before the filler stars and the upper case; "" marks "ZERO".
    struct EnglishCase {
        double amount;
        const char *words;
    };
    // The cents are always written as two digits over 100, with no hyphens or extra "and" inside
    // the whole part. For example, 1234.56 gives One Thousand Two Hundred Thirty Four and 56/100,
    // and 0.999 rounds its cents up into One.
    const EnglishCase english[] = {
        {1234.56, "One Thousand Two Hundred Thirty Four and 56/100"},
        {0.5, "Zero and 50/100"},
        {123456789.01, "One Hundred Twenty Three Million Four Hundred Fifty Six Thousand Seven Hundred "
                       "Eighty Nine and 01/100"},
        {2000000, "Two Million and 00/100"},
        {12000000, "Twelve Million and 00/100"},
        {1000001, "One Million One and 00/100"},
        {4000000000.0, "Four Billion and 00/100"},
        {14, "Fourteen and 00/100"},
        {40, "Forty and 00/100"},
        {60, "Sixty and 00/100"},
        {100, "One Hundred and 00/100"},
        {1.005, "One and 01/100"}, // the decimal typed, not its binary neighbour
        {0.999, "One and 00/100"}, // the cents carry into the whole part
        {0.001, "Zero and 00/100"},
        {999999999999999.0, "Nine Hundred Ninety Nine Trillion Nine Hundred Ninety Nine Billion Nine Hundred "
                            "Ninety Nine Million Nine Hundred Ninety Nine Thousand Nine Hundred Ninety Nine "
                            "and 00/100"},
        {0, ""},
        {-25.5, ""},
    };
    // The cents never come from a locale's format.
    const QLocale previous;
    // A French default locale, whose decimal separator is a comma, is set for the loop, and the
    // previous default is restored after it.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    for (const EnglishCase &c : english) {
        SCOPED_TRACE(c.amount);
        const QString words = QString::fromLatin1(c.words);
        // An empty word text marks the amounts printed as plain ZERO, without stars: zero and
        // negative amounts.
        if (words.isEmpty())
            EXPECT_EQ(CurrencytoText(c.amount), QLatin1String("ZERO"));
        else
            expectCheque(CurrencytoText(c.amount), words);
    }
    QLocale::setDefault(previous);
    // The largest amount accepted is 999999999999999, so 1e15 throws out_of_range.
    EXPECT_THROW(CurrencytoText(1e15), std::out_of_range);
    // NaN and infinity are refused as invalid_argument rather than out_of_range.
    EXPECT_THROW(CurrencytoText(std::nan("")), std::invalid_argument);
    EXPECT_THROW(CurrencytoText(HUGE_VAL), std::invalid_argument);
}

TEST(ReportFunctions, DayAndMinuteDifferences)
{
    struct Case {
        QDateTime from, to;
        int days;
        double minutes;
    };
    // Days count changes of calendar date, not 24-hour spans: 23:59 to 00:01 on the next day is 1
    // day and 2 minutes, and the reverse is 0 days and -2 minutes. From the empty date to
    // 1900-01-01 06:00 is 2 days and 2 × 1440 + 360 minutes.
    const Case cases[] = {
        {at(2024, 3, 1, 23, 59), at(2024, 3, 2, 0, 1), 1, 2},
        {at(2024, 3, 2, 0, 1), at(2024, 3, 1, 23, 59), 0, -2},
        {at(2024, 3, 1, 8, 0, 0), at(2024, 3, 1, 8, 1, 30), 0, 1.5},
        {at(2024, 3, 1, 8, 1, 30), at(2024, 3, 1, 8, 0, 0), 0, -1.5},
        {at(2024, 3, 1, 8, 0), at(2024, 3, 1, 8, 0), 0, 0},
        {at(2024, 2, 28, 12, 0), at(2024, 3, 1, 12, 0), 2, 2 * 24 * 60},
        {at(2023, 12, 31, 23, 0), at(2024, 1, 1, 1, 0), 1, 120},
        // No date is day 0, 1899-12-30 at midnight.
        {QDateTime(), at(1900, 1, 1, 6, 0), 2, 2 * 24 * 60 + 360},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString() + " -> " +
                     c.to.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(DaysBetween(c.from, c.to), c.days);
        EXPECT_DOUBLE_EQ(TimeApartInMins(c.from, c.to), c.minutes);
    }
    // A millisecond is already a difference.
    EXPECT_DOUBLE_EQ(TimeApartInMins(at(2024, 3, 1), at(2024, 3, 1).addMSecs(1)), 1.0 / 60000);

    // The clocks going forward in the night: the difference of the dates as
    // written, 120 minutes, not the 60 that elapsed.
    const QTimeZone paris("Europe/Paris");
    // This check runs only where the time zone database knows Europe/Paris.
    if (paris.isValid()) {
        const QDateTime before(QDate(2024, 3, 31), QTime(1, 30), paris);
        const QDateTime after(QDate(2024, 3, 31), QTime(3, 30), paris);
        EXPECT_DOUBLE_EQ(TimeApartInMins(before, after), 120);
    }
}

TEST(ReportFunctions, RoundingAndHundredths)
{
    struct Rounding {
        double value;
        int precision, digits;
        char separator;
        const char *text;
    };
    // Precision counts significant digits: 1234.5678 gives 1234.57 at 6 and 1235 at 4. When the
    // integer part needs more digits than that, an exponent is written and padded to the given
    // digit count, so 1234.5 at 2 with 2 digits gives 1.2E03.
    const Rounding roundings[] = {
        {1234.5678, 6, 0, '.', "1234.57"}, {1234.5678, 15, 0, '.', "1234.5678"},
        {1234.5678, 4, 0, ',', "1235"},    {12.5, 4, 0, ',', "12,5"},
        {-0.125, 2, 0, '.', "-0.13"},      {0.0001, 4, 0, '.', "0.0001"},
        {999.96, 4, 0, '.', "1000"},       {999.96, 3, 0, '.', "1E3"},
        {1234.5, 2, 0, '.', "1.2E3"},      {1234.5, 2, 2, '.', "1.2E03"},
        {-15, 1, 0, '.', "-2E1"},          {0, 5, 2, '.', "0"},
        {1234.5, 0, 9, '.', "1E0003"}, // precision and digits brought to 1 and 4
    };
    for (const Rounding &r : roundings) {
        SCOPED_TRACE(r.text);
        // Each value reaches ARRONDI as a Currency built from the double.
        EXPECT_EQ(ARRONDI(Currency::fromDouble(r.value), r.precision, r.digits, QLatin1Char(r.separator)),
                  QLatin1String(r.text));
    }

    struct Hundredths {
        const char *text;
        char separator;
        const char *result; // nullptr: not a number
    };
    // The result is the first two decimals read as an integer without leading zeros and without
    // rounding: 12.05 gives 5, 12.5 gives 50 and 3.999 gives 99. An exponent is applied first, so
    // 1.5E1 is 15 with 0 and 0.07e1 is 0.7 with 70. A separator other than the given one makes the
    // text not a number.
    const Hundredths hundredths[] = {
        {"12.05", '.', "5"},    {"12.5", '.', "50"},       {"-12.05", '.', "-5"},   {"12", '.', "0"},
        {" 3.999 ", '.', "99"}, {"1.23456", '.', "23"},    {"12,05", ',', "5"},     {"1.5E1", '.', "0"},
        {"0.07e1", '.', "70"},  {"12,05", '.', nullptr},   {"12.05", ',', nullptr}, {"", '.', nullptr},
        {"abc", '.', nullptr},  {"1 234.5", '.', nullptr}, {"-", '.', nullptr},     {"1e", '.', nullptr},
    };
    for (const Hundredths &h : hundredths) {
        SCOPED_TRACE(h.text);
        if (h.result)
            EXPECT_EQ(AFFICHERDECIMALE(QLatin1String(h.text), QLatin1Char(h.separator)),
                      QLatin1String(h.result));
        else
            EXPECT_THROW(AFFICHERDECIMALE(QLatin1String(h.text), QLatin1Char(h.separator)),
                         std::invalid_argument);
    }
    // A value that parses but is this large throws overflow_error rather than invalid_argument.
    EXPECT_THROW(AFFICHERDECIMALE(QStringLiteral("1e300"), QLatin1Char('.')), std::overflow_error);
}

TEST(ReportFunctions, TemplatesCallThemThroughTheEngine)
{
    RegisterReportFunctions();
    RegisterReportFunctions(); // a second time changes nothing
    for (const char *name :
         {"DaysBetween", "CurrencytoText", "TimeApartInMins", "ENLETTRE", "ARRONDI", "AFFICHERDECIMALE"}) {
        // The registry finds the name in lower case here, and below it finds ENLETTRES in upper
        // case.
        const HostFunction *f = FunctionRegistry::global().find(QString::fromLatin1(name).toLower());
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->category, QLatin1String("Extra functions")) << name;
        EXPECT_TRUE(f->declaration.contains(QLatin1String(name))) << name;
    }
    // EnLettres is registered under a category of its own, unlike the six functions above.
    ASSERT_NE(FunctionRegistry::global().find(QStringLiteral("ENLETTRES")), nullptr);
    EXPECT_EQ(FunctionRegistry::global().find(QStringLiteral("ENLETTRES"))->category,
              QLatin1String("EnLettres"));
    ASSERT_NE(FunctionRegistry::global().find(QStringLiteral("convettoletter")), nullptr);

    Report report;
    Band *title = report.addPage()->addBand(BandType::ReportTitle, QStringLiteral("Titre1"), 100);
    // Each line calls functions from a template text, with names in mixed case and with both
    // fields of source F and literal arguments.
    const QStringList texts = {
        QStringLiteral("Arrêtée à la somme de :[enlettre(<F.Net>)] dinars"),
        QStringLiteral("[EnLettres(80)]|[ConvetToLetter(3)]|"),
        QStringLiteral("[DaysBetween(<F.Jour>, '10/03/2024')] [TimeApartInMins(<F.Jour>, <F.Jour>)]"),
        QStringLiteral("[AFFICHERDECIMALE(<F.Net>)] [ARRONDI(<F.Net>, 3, 0)]"),
        QStringLiteral("[CurrencytoText(<F.Net>)]"),
    };
    for (int i = 0; i < texts.size(); ++i)
        title->addText(QStringLiteral("T%1").arg(i), 0, i * 10, 190, 10, texts[i])->setWordWrap(false);
    MemoryDataSource invoice(QStringLiteral("F"), {QStringLiteral("Net"), QStringLiteral("Jour")});
    // The single invoice row has Net 2071.05 and Jour 2024-03-01.
    invoice.addRow({2071.05, QDate(2024, 3, 1)});
    invoice.first();
    ReportEngine engine(report);
    engine.addDataSource(&invoice);
    // The document's decimal separator, whatever the machine's locale.
    FormatSettings settings;
    // With a comma as separator, ARRONDI prints 2,07E3 below.
    settings.decimalSeparator = QLatin1Char(',');
    engine.setFormatSettings(settings);
    const PreparedReport doc = engine.prepare();

    QStringList printed;
    for (const PageItem &item : doc.page(0).items)
        if (const auto *t = std::get_if<TextRun>(&item))
            printed << t->lines.join(QLatin1Char('\n'));
    ASSERT_EQ(printed.size(), texts.size()) << printed.join(QLatin1Char('/')).toStdString();
    // 2071.05 in words keeps only the whole part, 2071.
    EXPECT_EQ(printed[0], QStringLiteral("Arrêtée à la somme de : Deux Mille Soixante et Onze dinars"));
    EXPECT_EQ(printed[1], QStringLiteral(" Quatre-Vingts||"));
    // 2024-03-01 to the literal 10/03/2024 is 9 days, so the literal is read day first; the same
    // field against itself is 0 minutes.
    EXPECT_EQ(printed[2], QStringLiteral("9 0"));
    // The .05 of 2071.05 gives 5 hundredths, and 3 significant digits give 2,07E3.
    EXPECT_EQ(printed[3], QStringLiteral("5 2,07E3"));
    expectCheque(printed[4], QStringLiteral("Two Thousand Seventy One and 05/100"));

    // A failing function names itself in the engine's error.
    Report bad;
    // 'douze' is not a number, so AFFICHERDECIMALE fails while the report is prepared.
    bad.addPage()
        ->addBand(BandType::ReportTitle, QStringLiteral("Titre1"), 20)
        ->addText(QStringLiteral("T0"), 0, 0, 190, 10, QStringLiteral("[AFFICHERDECIMALE('douze')]"));
    ReportEngine failing(bad);
    try {
        failing.prepare();
        ADD_FAILURE() << "no error";
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("AFFICHERDECIMALE"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QLatin1String("douze"))) << e.message().toStdString();
    }

    // After unregistering, the registry no longer finds ENLETTRE.
    UnregisterReportFunctions();
    EXPECT_EQ(FunctionRegistry::global().find(QStringLiteral("ENLETTRE")), nullptr);
}

namespace {

// What a template's text "[expression]" prints, or the engine's refusal.
QString printedBy(const QString &expression, const QVariant &amount, QString *refusal = nullptr)
{
    Report report;
    report.addPage()
        ->addBand(BandType::ReportTitle, QStringLiteral("Titre1"), 20)
        ->addText(QStringLiteral("T0"), 0, 0, 190, 10, QLatin1Char('[') + expression + QLatin1Char(']'))
        ->setWordWrap(false);
    MemoryDataSource invoice(QStringLiteral("F"), {QStringLiteral("Net")});
    invoice.addRow({amount});
    ReportEngine engine(report);
    engine.addDataSource(&invoice);
    // Returns the joined lines of the first text run on page 0. On a ReportError it stores the
    // message in refusal, when one is given, and returns an empty string.
    try {
        const PreparedReport doc = engine.prepare();
        for (const PageItem &item : doc.page(0).items)
            if (const auto *t = std::get_if<TextRun>(&item))
                return t->lines.join(QLatin1Char('\n'));
    } catch (const ReportError &e) {
        if (refusal)
            *refusal = e.message();
    }
    return QString();
}

} // namespace

// An amount in words writes its whole part: its decimals never round it up
// to the next unit, however the amount is held.
TEST(ReportFunctions, AmountsInWordsWriteTheWholePart)
{
    RegisterReportFunctions();
    struct Case {
        const char *expression;
        QVariant amount;
        const char *words;
    };
    // Decimals are dropped, not rounded: 1234.56 and 0.99 give 1234 and zero, and -5.7 gives moins
    // Cinq. The Currency raw value 20719999 still gives 2071, and a string literal or an integer
    // literal is accepted as the amount. The last case pairs the words with AFFICHERDECIMALE to
    // write 1234 dinars and 56 millimes.
    const Case cases[] = {
        {"ENLETTRE(<F.Net>)", 1234.56, " Mille Deux Cent Trente Quatre"},
        {"ENLETTRE(<F.Net>)", 1234.5, " Mille Deux Cent Trente Quatre"},
        {"EnLettres(<F.Net>)", 80.99, " Quatre-Vingts"},
        {"ENLETTRE(<F.Net>)", 0.99, " zéro"},
        {"ENLETTRE(<F.Net>)", -5.7, "moins Cinq"},
        {"ENLETTRE(<F.Net>)", QVariant::fromValue(Currency::fromRaw(20719999)),
         " Deux Mille Soixante et Onze"},
        {"ENLETTRE(<F.Net>)", 2000000000.99, " Deux Milliards"},
        {"ENLETTRE('1234.56')", QVariant(), " Mille Deux Cent Trente Quatre"},
        {"ENLETTRE(21)", QVariant(), " Vingt et Un"},
        {"ENLETTRE(<F.Net>) + ' dinars et ' + AFFICHERDECIMALE(<F.Net>) + ' millimes'", 1234.56,
         " Mille Deux Cent Trente Quatre dinars et 56 millimes"},
    };
    for (const Case &c : cases) {
        QString why;
        EXPECT_EQ(printedBy(QString::fromUtf8(c.expression), c.amount, &why), QString::fromUtf8(c.words))
            << c.expression << " " << c.amount.toString().toStdString() << " " << why.toStdString();
    }
    UnregisterReportFunctions();
}

// What the report functions refuse is said wholly in the interface language.
TEST(ReportFunctions, RefusalsSpeakTheInterfaceLanguage)
{
    RegisterReportFunctions();
    struct Case {
        const char *expression;
        QVariant amount;
        const char *french, *english;
    };
    // Each case fails in the engine: three amounts too large for words and one text that is not a
    // number.
    const Case cases[] = {
        {"ENLETTRE(<F.Net>)", 1000000000000.0, "trop grand pour être écrit en lettres",
         "too large to be written in words"},
        {"EnLettres(<F.Net>)", -1e13, "trop grand pour être écrit en lettres",
         "too large to be written in words"},
        {"AFFICHERDECIMALE('douze')", QVariant(), "« douze » n'est pas un nombre",
         "\"douze\" is not a number"},
        {"CurrencytoText(<F.Net>)", 1e16, "montant est trop grand", "amount is too large"},
    };
    // Each case runs under both languages. The message must contain the phrase of the current
    // language and none of the common words of the other.
    for (EngineLanguage language : {EngineLanguage::French, EngineLanguage::English}) {
        setEngineLanguage(language);
        for (const Case &c : cases) {
            QString why;
            // A failing expression prints nothing.
            EXPECT_TRUE(printedBy(QString::fromUtf8(c.expression), c.amount, &why).isEmpty()) << c.expression;
            const bool french = language == EngineLanguage::French;
            EXPECT_TRUE(why.contains(QString::fromUtf8(french ? c.french : c.english))) << why.toStdString();
            const QStringList foreign =
                french
                    ? QStringList{QStringLiteral("the "), QStringLiteral(" is "), QStringLiteral("failed")}
                    : QStringList{QStringLiteral("le "), QStringLiteral(" est "), QStringLiteral("échoué")};
            for (const QString &word : foreign)
                EXPECT_FALSE(why.contains(word)) << why.toStdString();
        }
    }
    // French is set again as the engine language for the tests that follow.
    setEngineLanguage(EngineLanguage::French);
    UnregisterReportFunctions();
}
