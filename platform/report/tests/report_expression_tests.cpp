// The expression language and the display formats.

#include "ReportTestSupport.h"
#include "platform/report/EngineTexts.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"
#include "platform/report/ValueFormat.h"

using namespace tdv::report;
using namespace tdv::report::testing;

namespace {

// One record with a text, numbers, a date, a time, a NULL and a field
// whose name has a space.
std::unique_ptr<MemoryDataSource> oneRecord()
{
    // The column order fixes the row below: Nom is "Dupont", Montant 1234.5, Qte 3, Jour 5 March
    // 2024, Heure 14:07:09, Vide an invalid QVariant and "Nom du client" is "Société X".
    auto src = std::make_unique<MemoryDataSource>(
        QStringLiteral("R"),
        QStringList{QStringLiteral("Nom"), QStringLiteral("Montant"), QStringLiteral("Qte"),
                    QStringLiteral("Jour"), QStringLiteral("Heure"), QStringLiteral("Vide"),
                    QStringLiteral("Nom du client")});
    // The QVariant() in the sixth position is the NULL that the cases expect to print as nothing,
    // to satisfy IsNull and to count as 0 in "<R.Vide> + 1".
    src->addRow({QStringLiteral("Dupont"), 1234.5, 3, QDate(2024, 3, 5), QTime(14, 7, 9), QVariant(),
                 QStringLiteral("Société X")});
    return src;
}

// Prints each text in a title band and returns what was printed, in order.
QStringList printTexts(const QStringList &texts, ReportEngine *configure = nullptr,
                       const std::function<void(ReportEngine &)> &setup = {})
{
    // Titre is itself an expression, so [Titre] and [<Titre>] print "Etat DUPONT" only after it is
    // evaluated against the current record.
    Report r;
    r.setVariable(QStringLiteral("Titre"), QStringLiteral("'Etat ' + UpperCase(<R.\"Nom\">)"));
    // All texts share one 250-high title band; text i is 5 high at top i * 5, which is what the
    // slot arithmetic below undoes.
    Band *b = r.addPage()->addBand(BandType::ReportTitle, QStringLiteral("Titre1"), 250);
    for (int i = 0; i < texts.size(); ++i) {
        TextObject *t = b->addText(QStringLiteral("T%1").arg(i), 0, i * 5, 190, 5, texts[i]);
        // Word wrap is off so each case stays on one line and can be compared as a whole string.
        t->setWordWrap(false);
    }
    ReportEngine engine(r);
    auto src = oneRecord();
    src->first();
    // The record is positioned on its first row before it is attached; setup then runs on an
    // engine that already has the data source.
    engine.addDataSource(src.get());
    if (setup)
        setup(engine);
    // prepare() throws ReportError on a bad expression; printTexts does not catch it, errorOf
    // does.
    const PreparedReport doc = engine.prepare();
    QStringList out;
    int expected = 0;
    // expected is the next case index still to be placed in out, so runs arriving after a gap
    // first push empty strings for the skipped cases.
    for (const PageItem &item : doc.page(0).items) {
        if (const auto *t = std::get_if<TextRun>(&item)) {
            // Texts that print nothing leave no run: keep positions aligned.
            const int index = int(std::lround((t->rect.top() - 10) / 5));
            // For a run with top 20 the index is (20 - 10) / 5 = 2; if only case 0 was placed, one
            // empty string is pushed for case 1 first.
            while (expected < index) {
                out << QString();
                ++expected;
            }
            // A run with several lines is kept as one string with newline separators.
            out << t->lines.join(QLatin1Char('\n'));
            ++expected;
        }
    }
    // Trailing cases that printed nothing are padded so out has at least one entry per text.
    while (out.size() < texts.size())
        out << QString();
    return out;
}

// Returns the ReportError thrown while printing the text; when none is thrown the test is marked
// failed and a blank Expression error is returned so callers can still read its fields.
ReportError errorOf(const QString &text, const std::function<void(ReportEngine &)> &setup = {})
{
    try {
        printTexts({text}, nullptr, setup);
    } catch (const ReportError &e) {
        return e;
    }
    ADD_FAILURE() << "no error for " << text.toStdString();
    return ReportError(ReportError::Code::Expression, QString());
}

} // namespace

// All cases print as separate texts in one report, so they share the single record and the French
// engine language, which shows in names such as "mardi" and "mars".
TEST(ReportExpression, EvaluatesLiteralsFieldsOperatorsAndFunctions)
{
    setEngineLanguage(EngineLanguage::French);
    // Each pair is a template and what it must print; only bracketed parts are evaluated and "[]"
    // or "[ ]" print as written. Worked values: "7 div 2" gives 3, "7 mod 2" gives 1, "10 / 4"
    // gives 2.5; Round(-2.5) gives -3, so halves go away from zero; Int(-3.9) gives -3; DayOfWeek
    // of Tuesday 5 March 2024 gives 3; a date plus 1 gives the next day.
    const std::vector<std::pair<QString, QString>> cases = {
        {"[1 + 2 * 3] [(1 + 2) * 3] [7 div 2] [7 mod 2] [10 / 4] [-2 - -3]", "7 9 3 1 2.5 1"},
        {"['a' + 'b'] ['N° ' + 12] ['it''s'] [\"double\"]", "ab N° 12 it's double"},
        {"[IIF(3 > 2, 'oui', 'non')] [IIF(1 = 2 or 2 = 2 and not False, 'v', 'f')]", "oui v"},
        {"[1 < 2] [<R.\"Qte\"> < 5] [<R.Qte> <> 3] ['a' < 'b'] [2 >= 2.0]", "True True False True True"},
        {"[Copy('Bonjour', 4, 4)] [UpperCase(<R.\"Nom\">)] [LowerCase('ÉTÉ')] [Trim('  x ')]",
         "jour DUPONT été x"},
        {"[Length('abc')] [Pos('c', 'abc')] [StringReplace('a-b-c', '-', '+')] [Chr(65)]", "3 3 a+b+c A"},
        {"[FormatFloat('# ##0.00', 1234567.5)] [Format('%2.2n', 1234.565)] [Format('%d-%s', 5, 'x')]",
         "1 234 567.50 1 234.57 5-x"},
        {"[Format('%5.1f|%-4d|%3s', 2.25, 7, 'ab')] [Format('%.3d %x %%', 7, 255)]",
         "  2.3|7   | ab 007 FF %"},
        {"[FormatDateTime('dd/mm/yyyy', <R.\"Jour\">)] [FormatDateTime('hh:nn', <R.Heure>)]",
         "05/03/2024 14:07"},
        {"[FormatDateTime('dddd d mmmm yyyy', <R.\"Jour\">)] [FormatDateTime('dd/MM/yyyy HH:mm', Now) <> '']",
         "mardi 5 mars 2024 True"},
        {"[Round(2.5)] [Round(-2.5)] [Round(2.675, 2)] [Abs(-3)] [Trunc(3.9)] [Int(-3.9)] [Frac(3.25)]",
         "3 -3 2.68 3 3 -3 0.25"},
        {"[IntToStr(42)] [StrToInt('17') + 1] [StrToFloat('2.5') * 2] [FloatToStr(0.1 + 0.2)]",
         "42 18 5 0.3"},
        {"[<R.\"Jour\"> + 1] [DateToStr(<R.Jour>)] [YearOf(<R.Jour>)] [MonthOf(<R.Jour>)] "
         "[DayOfWeek(<R.Jour>)]",
         "06/03/2024 05/03/2024 2024 3 3"},
        {"[<R.\"Montant\">] [<R.Montant> * 2] [IsNull(<R.\"Vide\">)] [<R.Vide> + 1] ([R.Vide])",
         "1234.5 2469 True 1 ()"},
        {"[R.\"Nom du client\"] [<R.\"Nom du client\">] [<Titre>] [Titre]",
         "Société X Société X Etat DUPONT Etat DUPONT"},
        {"[Page#] [Line#] [Date = Date] [Format('%d', [4])] [] and [ ]", "1 0 True 4 [] and [ ]"},
    };
    QStringList texts;
    for (const auto &c : cases)
        texts << c.first;
    const QStringList out = printTexts(texts);
    // out.value() returns an empty string past the end, so a missing output fails the comparison
    // instead of reading out of range.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(out.value(int(i)), cases[i].second) << cases[i].first.toStdString();
}

// Every bad text must raise an Expression error naming object T0, with a message that opens with
// the object, quotes the failing expression and gives the reason; one error is then checked again
// in French.
TEST(ReportExpression, ErrorsNameTheObjectAndTheExpression)
{
    struct Case {
        const char *text;
        const char *expression; // as the message quotes it
        const char *why;        // part of the reason
    };
    // English is set so the reason fragments in the cases match the message texts.
    setEngineLanguage(EngineLanguage::English);
    // The quoted expression is the bracket content without its brackets, except for unclosed ones,
    // where the text is quoted from its start. In "[1 2]" the unexpected 2 is the third character
    // of "1 2", so positions count from 1.
    const Case cases[] = {
        {"Total [1 + ]", "1 + ", "unexpected end"},
        {"[<R.\"Prix\">]", "<R.\"Prix\">", "unknown field \"Prix\""},
        {"[<Ventes.\"Code\">]", "<Ventes.\"Code\">", "unknown dataset \"Ventes\""},
        {"[LoadFile('/etc/passwd')]", "LoadFile('/etc/passwd')", "unknown function \"LoadFile\""},
        {"[Copy('a', 1)]", "Copy('a', 1)", "wrong number of arguments"},
        {"[Inconnu]", "Inconnu", "unknown identifier \"Inconnu\""},
        {"[1 / (3 - 3)]", "1 / (3 - 3)", "division by zero"},
        {"[StrToInt('douze')]", "StrToInt('douze')", "\"douze\" is not a number"},
        {"['abc' * 2]", "'abc' * 2", "\"abc\" is not a number"},
        {"x [1 + 2", "x [1 + 2", "unclosed"},
        {"['non fermée]", "['non fermée]", "unclosed"},
        {"[1 2]", "1 2", "syntax error at position 3"},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE labels each failure with the case text that caused it.
        SCOPED_TRACE(c.text);
        const ReportError e = errorOf(QString::fromUtf8(c.text));
        EXPECT_EQ(e.code(), ReportError::Code::Expression);
        EXPECT_EQ(e.objectName(), QLatin1String("T0"));
        const QString m = e.message();
        EXPECT_TRUE(m.startsWith(QLatin1String("Object \"T0\""))) << m.toStdString();
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.expression))) << m.toStdString();
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.why))) << m.toStdString();
    }
    // The language is French from here on, including for the tests that follow.
    setEngineLanguage(EngineLanguage::French);
    const QString french = errorOf(QStringLiteral("[1 / 0]")).message();
    EXPECT_TRUE(french.contains(QStringLiteral("division par zéro"))) << french.toStdString();
}

// Host functions can be registered globally or on one engine; arguments arrive converted to the
// declared ArgType, and an exception thrown by a function becomes a ReportError on the object
// being printed.
TEST(ReportExpression, HostFunctionsAreCalledWithConvertedArguments)
{
    HostFunction words;
    words.name = QStringLiteral("ENLETTRE");
    words.arguments = {ArgType::Integer};
    words.call = [](const QVariantList &a) {
        // With ArgType::Integer, enlettre(2.5) arrives as a LongLong of 3, so the expected "<3>"
        // shows 2.5 rounded up.
        EXPECT_EQ(a[0].typeId(), QMetaType::LongLong);
        return QVariant(QStringLiteral("<%1>").arg(a[0].toLongLong()));
    };
    HostFunction days;
    days.name = QStringLiteral("DaysBetween");
    days.arguments = {ArgType::DateTime, ArgType::DateTime};
    // Both the date field and the text '10/03/2024' arrive as QDateTime; 5 March to 10 March is 5
    // days.
    days.call = [](const QVariantList &a) { return QVariant(a[0].toDateTime().daysTo(a[1].toDateTime())); };
    HostFunction failing;
    failing.name = QStringLiteral("Fragile");
    failing.arguments = {ArgType::Any};
    // minArguments 0 lets Fragile() be called with no argument although one Any argument is
    // declared.
    failing.minArguments = 0;
    failing.call = [](const QVariantList &) -> QVariant { throw std::runtime_error("plus de papier"); };

    // Built-in names and names taken twice are refused.
    HostFunction clash = words;
    // "copy" differs from the built-in Copy only by case and is still refused; the calls enlettre
    // and DAYSBETWEEN below also rely on names matching regardless of case.
    clash.name = QStringLiteral("copy");
    QString why;
    // Registration must succeed because the printed case needs ENLETTRE; adding the same function
    // again fails and fills why.
    ASSERT_TRUE(FunctionRegistry::global().add(words));
    EXPECT_FALSE(FunctionRegistry::global().add(words, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(FunctionRegistry::global().add(clash));

    // days and failing go to this engine's own registry only, added through setup before prepare.
    const auto local = [&](ReportEngine &e) {
        e.functions().add(days);
        e.functions().add(failing);
    };
    EXPECT_EQ(
        printTexts({QStringLiteral("[enlettre(2.5)] [DAYSBETWEEN(<R.Jour>, '10/03/2024')]")}, nullptr, local),
        QStringList{QStringLiteral("<3> 5")});
    const ReportError e = errorOf(QStringLiteral("[Fragile()]"), local);
    EXPECT_TRUE(e.message().contains(QLatin1String("plus de papier"))) << e.message().toStdString();
    EXPECT_EQ(e.objectName(), QLatin1String("T0"));
    // Functions of one engine are not seen by another.
    EXPECT_TRUE(errorOf(QStringLiteral("[DaysBetween(Date, Date)]"))
                    .message()
                    .contains(QLatin1String("DaysBetween")));
    // The global registration outlives the test, so ENLETTRE is removed at the end.
    FunctionRegistry::global().remove(QStringLiteral("ENLETTRE"));
}

// Variables set on the engine replace report variables of the same name regardless of case:
// "titre" replaces the report's Titre, so [Titre] prints "Ventes" instead of "Etat DUPONT";
// [<Periode>] shows that the angle form reads variables too.
TEST(ReportExpression, VariablesFromTheHostAndCycles)
{
    EXPECT_EQ(printTexts({QStringLiteral("[Titre] / [<Periode>]")}, nullptr,
                         [](ReportEngine &e) {
                             e.setVariable(QStringLiteral("titre"), QStringLiteral("Ventes"));
                             e.setVariable(QStringLiteral("Periode"), QStringLiteral("Mars"));
                         }),
              QStringList{QStringLiteral("Ventes / Mars")});

    Report r;
    // A and B refer to each other, so evaluating [A] must end in a ReportError naming object
    // "Boucle" rather than recursing without end.
    r.setVariable(QStringLiteral("A"), QStringLiteral("B + 1"));
    r.setVariable(QStringLiteral("B"), QStringLiteral("A + 1"));
    r.addPage()
        ->addBand(BandType::ReportTitle)
        ->addText(QStringLiteral("Boucle"), 0, 0, 50, 5, QStringLiteral("[A]"));
    ReportEngine engine(r);
    try {
        engine.prepare();
        FAIL() << "cycle accepted";
    } catch (const ReportError &e) {
        EXPECT_EQ(e.objectName(), QLatin1String("Boucle"));
    }
}

// A display format applies to each bracketed value of a text object, and hideZeros blanks a result
// of zero.
TEST(ReportExpression, MemoDisplayFormatsAndHiddenZeros)
{
    const auto setup = [](ReportEngine &) {};
    Report r;
    // Texts go 6 apart in a 100-high band, so the slot below is computed with 6, not 5.
    Band *b = r.addPage()->addBand(BandType::ReportTitle, QStringLiteral("B"), 100);
    struct Case {
        const char *text;
        DisplayFormat format;
        bool hideZeros;
        const char *expected;
    };
    // "%2.2n" groups thousands with a space and keeps two decimals; "# ##0" rounds 1234.5 to "1
    // 235"; 1234.5 - 1234.5 is zero and hidden; a text value ignores a number format; "Oui;Non"
    // prints its first part for true; in mixed text each bracket is formatted, so Qte 3 becomes
    // "3.00".
    const Case cases[] = {
        {"[<R.Montant>]", DisplayFormat::number(QStringLiteral("%2.2n")), false, "1 234.50"},
        {"[<R.Montant>]", DisplayFormat::number(QStringLiteral("%2.3n")), false, "1 234.500"},
        {"[<R.Montant>]", DisplayFormat::number(QStringLiteral("# ##0")), false, "1 235"},
        {"[<R.Montant> - 1234.5]", DisplayFormat::number(QStringLiteral("%2.2n")), true, ""},
        {"[<R.Nom>]", DisplayFormat::number(QStringLiteral("%2.2n")), false, "Dupont"},
        {"[<R.Jour>]", DisplayFormat::dateTime(QStringLiteral("mmmm yyyy")), false, "mars 2024"},
        {"[<R.Qte> > 2]", DisplayFormat::boolean(QStringLiteral("Oui;Non")), false, "Oui"},
        {"Qté [<R.Qte>] / [<R.Montant>]", DisplayFormat::number(QStringLiteral("%2.2n")), false,
         "Qté 3.00 / 1 234.50"},
    };
    int i = 0;
    for (const Case &c : cases) {
        TextObject *t = b->addText(QStringLiteral("F%1").arg(i), 0, i * 6, 100, 5, QString::fromUtf8(c.text));
        t->setDisplayFormat(c.format);
        t->setHideZeros(c.hideZeros);
        ++i;
    }
    // French is set before the engine is built; the expected "mars 2024" depends on it.
    setEngineLanguage(EngineLanguage::French);
    ReportEngine engine(r);
    auto src = oneRecord();
    src->first();
    engine.addDataSource(src.get());
    setup(engine);
    const PreparedReport doc = engine.prepare();
    // A hidden value leaves no run, and printed[k] then reads an empty string, which matches that
    // case's expected "".
    std::map<int, QString> printed;
    // A run whose top is 28 lands in slot (28 - 10) / 6 = 3.
    for (const PageItem &item : doc.page(0).items) {
        if (const auto *t = std::get_if<TextRun>(&item))
            printed[int(std::lround((t->rect.top() - 10) / 6))] = t->lines.join(QLatin1Char('\n'));
    }
    for (int k = 0; k < i; ++k)
        EXPECT_EQ(printed[k], QString::fromUtf8(cases[k].expected)) << cases[k].text;
}

// Default value texts, printf-like specifiers and date patterns are checked directly with default
// FormatSettings in English.
TEST(ValueFormat, DefaultTextsAndSpecifiers)
{
    setEngineLanguage(EngineLanguage::English);
    const FormatSettings s;
    // 0.1 + 0.2 prints "0.3" and -0.0 prints "0"; a time of midnight prints the date alone, any
    // other time adds hours, minutes and seconds; a byte array prints as empty text.
    EXPECT_EQ(valueText(0.1 + 0.2, s), QLatin1String("0.3"));
    EXPECT_EQ(valueText(-0.0, s), QLatin1String("0"));
    EXPECT_EQ(valueText(QDateTime(QDate(2024, 3, 5), QTime(0, 0)), s), QLatin1String("05/03/2024"));
    EXPECT_EQ(valueText(QDateTime(QDate(2024, 3, 5), QTime(8, 30)), s), QLatin1String("05/03/2024 08:30:00"));
    EXPECT_EQ(valueText(QByteArray("\x89PNG"), s), QString());

    // An invalid QVariant passes no argument, so "%s/%s" fails; "%d" with 2.5 and the unknown "%q"
    // fail too, and each failure is compared as an empty string. "%.2f" of -0.001 prints "0.00"
    // without a minus sign.
    const std::vector<std::tuple<QString, QVariant, QString>> specifiers = {
        {"%2.2n", -1234.5, "-1 234.50"},
        {"%2.0n", 1234567.0, "1 234 567"},
        {"%.2f", 2.675, "2.68"},
        {"%.2f", -0.001, "0.00"},
        {"%m", 12.5, "12.50"},
        {"%g", 1e20, "1e+20"},
        {"%s/%s", QVariant(), ""},
        {"%d", 2.5, ""},
        {"%q", 1, ""},
    };
    for (const auto &[format, value, expected] : specifiers) {
        QString out;
        const bool ok =
            formatSpecifiers(format, value.isValid() ? QVariantList{value} : QVariantList{}, s, &out);
        EXPECT_EQ(ok ? out : QString(), expected) << format.toStdString();
    }
    // The quoted 'à' is copied as it is; "h" with "am/pm" gives 3 for 15:04 and "mmm" the short
    // month name.
    EXPECT_EQ(formatDateTime(QStringLiteral("dddd d mmm yy 'à' h:nn am/pm"),
                             QDateTime(QDate(2024, 3, 5), QTime(15, 4)), s),
              QStringLiteral("Tuesday 5 Mar 24 à 3:04 pm"));
    // The language is left French for the tests that follow.
    setEngineLanguage(EngineLanguage::French);
}
