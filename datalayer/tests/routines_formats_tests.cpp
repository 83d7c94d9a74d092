// Rounding, display formats, text helpers, date texts and bar-code names.
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/TextLibrary.h"
#include "platform/i18n/Translator.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QLocale>
#include <cmath>

using namespace tdv::db;
using tdv::test::ProgramFolderTest;

namespace {

// Restores the settings a test changes.
struct SettingsGuard {
    // Each member copies its global setting when the guard is built, and the destructor writes
    // them all back, so a test's changes are undone even when an assertion ends it early.
    int language = Language;
    quint16 decimalQuantity = DecimalQuantity;
    quint16 decimalCurrency = DecimalCurrency;
    int tauxArrondi = TauxArrondi;
    ~SettingsGuard()
    {
        Language = language;
        DecimalQuantity = decimalQuantity;
        DecimalCurrency = decimalCurrency;
        TauxArrondi = tauxArrondi;
    }
};

TEST(RoutinesFormats, RoundingAndDisplayFormatsFollowTheSettings)
{
    SettingsGuard guard;
    struct Rounding {
        enum Kind { Currency, Step } kind;
        int setting; // DecimalCurrency or TauxArrondi
        double value;
        double expected;
    };
    // RoundCurrency rounds to DecimalCurrency decimals with halves away from zero, including
    // doubles stored just below the half (1.005 gives 1.01). RoundToStep rounds to steps of
    // 1/TauxArrondi with halves to even: with 100, 0.125 is 12.5 steps, which becomes 12, giving
    // 0.12. With 20, 12.345 is 246.9 steps, which becomes 247, giving 12.35.
    const Rounding roundings[] = {
        {Rounding::Currency, 2, 2.125, 2.13},
        {Rounding::Currency, 2, -2.125, -2.13},
        {Rounding::Currency, 2, 1.005, 1.01},   // a binary double just below 1.005
        {Rounding::Currency, 2, 2.675, 2.68},   // and just below 2.675
        {Rounding::Currency, 2, 2.12495, 2.12}, // not rounded twice (2.1250, then 2.13)
        {Rounding::Currency, 2, 9.995, 10.0},   // the carry reaches the units
        {Rounding::Currency, 3, 1.0005, 1.001},
        {Rounding::Currency, 5, 1.000005, 1.00001},
        {Rounding::Currency, 2, -0.004, 0.0},
        {Rounding::Currency, 0, 2.5, 2.5}, // no decimals set: unchanged
        {Rounding::Step, 20, 12.345, 12.35},
        {Rounding::Step, 100, 0.125, 0.12}, // half to even
        {Rounding::Step, 100, 0.135, 0.14},
        {Rounding::Step, 0, 12.3456, 12.3456},
        {Rounding::Step, 2, 1.25, 1.0},
        {Rounding::Step, 2, 1.75, 2.0},
        {Rounding::Step, 10, -0.25, -0.2},
        {Rounding::Step, 1, 2.5, 2.0},
        {Rounding::Step, 1, 3.5, 4.0},
    };
    for (const Rounding &r : roundings) {
        double got;
        if (r.kind == Rounding::Currency) {
            DecimalCurrency = quint16(r.setting);
            got = RoundCurrency(r.value);
        } else {
            TauxArrondi = r.setting;
            got = RoundToStep(r.value);
        }
        SCOPED_TRACE(testing::Message() << (r.kind == Rounding::Currency ? "RoundCurrency(" : "RoundToStep(")
                                        << r.value << ") with " << r.setting);
        EXPECT_EQ(got, r.expected);
        // EXPECT_EQ alone would accept -0.0, since -0.0 == 0.0, so the sign bit is checked as
        // well; -0.004 must give a plain zero.
        EXPECT_FALSE(std::signbit(got) && got == 0) << "negative zero";
    }
    TauxArrondi = 20;
    // The Currency overload follows the same TauxArrondi setting.
    EXPECT_EQ(RoundToStep(tdv::db::Currency::fromRaw(123450)), tdv::db::Currency::fromRaw(123500));

    struct Formats {
        quint16 quantity, currency;
        const char *quantityFormat, *moneyFormat;
    };
    // BuildDisplayFormats rebuilds the QuantityFormat and MoneyFormat globals from the two decimal
    // settings. Each row gives the exact texts expected for one pair, with the money mask grouped
    // more widely ("# ### ##0").
    const Formats formats[] = {
        {2, 3, "# ##0.00", "# ### ##0.000"},
        {3, 0, "# ##0", "# ##0"},
        {0, 2, "# ##0.", "# ### ##0.00"},
    };
    for (const Formats &f : formats) {
        DecimalQuantity = f.quantity;
        DecimalCurrency = f.currency;
        BuildDisplayFormats();
        EXPECT_EQ(QuantityFormat, QString::fromLatin1(f.quantityFormat)) << f.quantity << "/" << f.currency;
        EXPECT_EQ(MoneyFormat, QString::fromLatin1(f.moneyFormat)) << f.quantity << "/" << f.currency;
    }
}

// Adds an Essai table with one row of each field type to the company database. The guard restores
// the settings after every test of this fixture.
class RoutinesFormatsDb : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        Database &db = folder->company();
        const auto def =
            tdv::db::SchemaSet::parse(QStringLiteral("table Essai.db\n  Code A 10\n  Qte N\n  Poids N\n"
                                                     "  Prix $\n  Actif L\n  Nombre I\nend\n"),
                                      QStringLiteral("test"));
        tdv::db::TableAdmin::createTable(db, *def.table(QStringLiteral("Essai")));
        // The values bind to the six placeholders in order: Code "A1", Qte 1234.5, Poids 2.5, Prix
        // 1234567.5, Actif true and Nombre 7.
        db.exec(QStringLiteral(
                    "INSERT INTO Essai (Code, Qte, Poids, Prix, Actif, Nombre) VALUES (?, ?, ?, ?, ?, ?)"),
                {"A1", 1234.5, 2.5, 1234567.5, true, 7});
    }
    // As a member, the guard is built before SetUp, so it keeps the values from before the test.
    SettingsGuard guard;
};

TEST_F(RoutinesFormatsDb, DataSetFieldsGetTheFormatsOfTheirType)
{
    DecimalQuantity = 3;
    DecimalCurrency = 2;
    Table t(&folder->company(), QStringLiteral("Essai"));
    t.open();
    // With tag 10, Poids gets display format "0.00" instead of the quantity format that Qte gets.
    t.fieldByName(QStringLiteral("Poids"))->setTag(10);
    Language = 1;
    // Formats are set by field type: with DecimalQuantity 3, Qte shows "# ##0.000"; with
    // DecimalCurrency 2, Prix shows "# ### ##0.00".
    FormatDataSetFields(t);

    Field *qte = t.fieldByName(QStringLiteral("Qte"));
    Field *poids = t.fieldByName(QStringLiteral("Poids"));
    Field *prix = t.fieldByName(QStringLiteral("Prix"));
    Field *actif = t.fieldByName(QStringLiteral("Actif"));
    Field *nombre = t.fieldByName(QStringLiteral("Nombre"));
    EXPECT_EQ(qte->displayFormat(), QStringLiteral("# ##0.000"));
    EXPECT_EQ(poids->displayFormat(), QStringLiteral("0.00"));
    EXPECT_EQ(prix->displayFormat(), QStringLiteral("# ### ##0.00"));
    // All three numeric fields get edit format "0.00" and default "0", whatever their display
    // format; the integer field Nombre gets no display format.
    for (Field *f : {qte, poids, prix}) {
        EXPECT_EQ(f->editFormat(), QStringLiteral("0.00")) << f->name().toStdString();
        EXPECT_EQ(f->defaultExpression(), QStringLiteral("0")) << f->name().toStdString();
    }
    EXPECT_TRUE(nombre->displayFormat().isEmpty());
    // Thousands are grouped with spaces: 1234567.5 shows as "1 234 567.50", and 1234.5 with three
    // decimals as "1 234.500".
    EXPECT_EQ(prix->displayText(), QStringLiteral("1 234 567.50"));
    EXPECT_EQ(qte->displayText(), QStringLiteral("1 234.500"));
    // The boolean shows as a word in the current language. Changing Language takes effect only
    // after FormatDataSetFields runs again.
    EXPECT_EQ(actif->displayText(), QStringLiteral("Oui"));

    Language = 2;
    FormatDataSetFields(t);
    EXPECT_EQ(actif->displayText(), QStringLiteral("Yes"));
}

TEST(RoutinesFormats, TextHelpers)
{
    // "N" keeps the digits and "A" keeps everything else, separators included ("FC-/"). Lowercase
    // "n" is not a mode and gives an empty string.
    EXPECT_EQ(GetSubString(QStringLiteral("FC-0012/2024"), QStringLiteral("N")), QStringLiteral("00122024"));
    EXPECT_EQ(GetSubString(QStringLiteral("FC-0012/2024"), QStringLiteral("A")), QStringLiteral("FC-/"));
    EXPECT_EQ(GetSubString(QStringLiteral("FC-0012/2024"), QStringLiteral("n")), QString());
    QString out;
    // A digit from another script is not kept; only ASCII 0-9 count.
    out = GetSubString(QStringLiteral("x٣1"), QStringLiteral("N")); // only the digits 0-9
    EXPECT_EQ(out, QStringLiteral("1"));

    // The first letter at the start and after any non-letter (space, hyphen, dot) is uppercased,
    // other letters keep their case ("éTé" becomes "ÉTé"), and double spaces stay.
    EXPECT_EQ(CapitalizeWords(QStringLiteral("bon de livraison-client.pdf")),
              QStringLiteral("Bon De Livraison-Client.Pdf"));
    EXPECT_EQ(CapitalizeWords(QStringLiteral("éTé  x")), QStringLiteral("ÉTé  X"));

    struct After {
        const char *marker, *text, *expected;
    };
    // The result is the text after the first, case-sensitive occurrence of the marker. A marker at
    // the very end, a missing marker or an empty marker gives an empty string. "a" in "banana"
    // first occurs at index 1, leaving "nana".
    for (const After &a :
         {After{"Page", "Rapport Page 3", " 3"}, After{"3", "Rapport Page 3", ""},
          After{"page", "Rapport Page 3", ""}, After{"", "abc", ""}, After{"a", "banana", "nana"}}) {
        out = TextAfterMarker(QString::fromUtf8(a.marker), QString::fromUtf8(a.text));
        EXPECT_EQ(out, QString::fromUtf8(a.expected)) << a.marker << " in " << a.text;
    }

    // Every occurrence is removed, and an empty pattern leaves the text unchanged.
    EXPECT_EQ(RemoveSubstring(QStringLiteral("ab"), QStringLiteral("xabyabz")), QStringLiteral("xyz"));
    EXPECT_EQ(RemoveSubstring(QString(), QStringLiteral("xyz")), QStringLiteral("xyz"));
    // Each '$' becomes a carriage return, not a line feed.
    EXPECT_EQ(ReplaceCharByBreak(QStringLiteral("a$b$"), QLatin1Char('$')), QStringLiteral("a\rb\r"));
    // Both an '@' and a dot are needed: "a@bdz" lacks the dot and "a.b.dz" lacks the '@'.
    EXPECT_TRUE(IsValidEmail(QStringLiteral("a@b.dz")));
    EXPECT_FALSE(IsValidEmail(QStringLiteral("a@bdz")));
    EXPECT_FALSE(IsValidEmail(QStringLiteral("a.b.dz")));
}

TEST(RoutinesFormats, IntegerTexts)
{
    struct Case {
        const char *text;
        bool integer;
    };
    // Decimal text must fit a signed 32-bit integer, from -2147483648 to 2147483647. Leading
    // spaces and a '+' are allowed, but trailing spaces are not. Hex with "$" or "0x" may use up
    // to 32 bits ($FFFFFFFF passes, one more digit fails), and a lone sign or "$" fails.
    const Case cases[] = {
        {"12", true},          {"  -5", true},        {"+7", true},           {"2147483647", true},
        {"2147483648", false}, {"-2147483648", true}, {"-2147483649", false}, {"$FF", true},
        {"0x1a", true},        {"$FFFFFFFF", true},   {"$1FFFFFFFF", false},  {"12a", false},
        {"1 ", false},         {"", false},           {"-", false},           {"$", false},
        {"1.0", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsInteger(QString::fromLatin1(c.text)), c.integer) << '"' << c.text << '"';
}

TEST(RoutinesFormats, DatesReadInTheSystemShortFormat)
{
    const QDate day(2024, 3, 15);
    // The text is built from the system locale, so the round trip holds whatever locale the
    // machine uses.
    const QString text = QLocale::system().toString(day, QLocale::ShortFormat);
    QDate got;
    EXPECT_TRUE(VariantToDate(text, got));
    EXPECT_EQ(got, day);
    EXPECT_TRUE(IsDateText(text));
    EXPECT_EQ(YearOfVariant(text), 2024);
    EXPECT_EQ(YearOfVariant(QDate(1999, 12, 31)), 1999);
    EXPECT_EQ(YearOfVariant(QDateTime(QDate(2030, 1, 2), QTime(8, 0))), 2030);

    got = QDate(2000, 1, 1);
    // Non-date text, an empty string, numbers, a null variant and an invalid QDate are all
    // rejected, and YearOfVariant gives 0 for each.
    for (const QVariant &v : {QVariant(QStringLiteral("pas une date")), QVariant(QString()), QVariant(45000),
                              QVariant(45000.5), QVariant(), QVariant(QDate())}) {
        EXPECT_FALSE(VariantToDate(v, got)) << v.toString().toStdString();
        EXPECT_EQ(YearOfVariant(v), 0);
    }
    EXPECT_EQ(got, QDate(2000, 1, 1)) << "a failed conversion leaves the date alone";
    EXPECT_FALSE(IsDateText(QStringLiteral("31/02")));
}

TEST_F(RoutinesFormatsDb, BarcodeTypeNamesGoBothWays)
{
    // Names carry a "bc" prefix and are spelled exactly as listed, including "bccodabar" in
    // lowercase; each kind must survive the trip to its name and back.
    const std::pair<BarcodeKind, const char *> names[] = {
        {BarcodeKind::Code128, "bcCode128"}, {BarcodeKind::EAN13, "bcEAN_13"},
        {BarcodeKind::UPCE, "bcUPC_E"},      {BarcodeKind::EAN8, "bcEAN_8"},
        {BarcodeKind::UPCA, "bcUPC_A"},      {BarcodeKind::Code39, "bcCode39"},
        {BarcodeKind::Code93, "bcCode93"},   {BarcodeKind::Codabar, "bccodabar"},
    };
    for (const auto &[kind, name] : names) {
        EXPECT_EQ(BarcodeTypeName(kind), QString::fromLatin1(name));
        BarcodeKind back = BarcodeKind::None;
        EXPECT_TRUE(BarcodeKindFromName(QString::fromLatin1(name), back));
        EXPECT_EQ(back, kind);
    }
    // Code11 has no name, so its name is empty.
    EXPECT_TRUE(BarcodeTypeName(BarcodeKind::Code11).isEmpty());
    BarcodeKind kind = BarcodeKind::EAN8;
    // The failed lookup leaves the output kind untouched.
    EXPECT_FALSE(BarcodeKindFromName(QStringLiteral("bcCODE128"), kind)); // exact comparison
    EXPECT_EQ(kind, BarcodeKind::EAN8);

    // Through a settings field: stored, read back, combo text without "bc".
    Table t(&folder->company(), QStringLiteral("Essai"));
    t.open();
    t.edit();
    Field *code = t.fieldByName(QStringLiteral("Code"));
    // StoreBarcodeType writes a name only when the kind has one.
    StoreBarcodeType(*code, BarcodeKind::Code11); // no name: the field keeps its value
    EXPECT_EQ(code->asString(), QStringLiteral("A1"));
    code->setAsString(QString());
    StoreBarcodeType(*code, BarcodeKind::UPCE);
    t.post();
    // "bcUPC_E" has 7 characters, which fits the Code A 10 column.
    EXPECT_EQ(code->asString(), QStringLiteral("bcUPC_E")); // fits the 10-character settings column
    QString combo = QStringLiteral("unchanged");
    kind = BarcodeKind::None;
    // Loading sets the kind and a combo text with the "bc" prefix removed: "UPC_E".
    LoadBarcodeType(*code, kind, combo);
    EXPECT_EQ(kind, BarcodeKind::UPCE);
    EXPECT_EQ(combo, QStringLiteral("UPC_E"));
    t.edit();
    code->clear();
    t.post();
    combo = QStringLiteral("unchanged");
    // On an empty field, both outputs keep their previous values.
    LoadBarcodeType(*code, kind, combo);
    EXPECT_EQ(combo, QStringLiteral("unchanged"));
    EXPECT_EQ(kind, BarcodeKind::UPCE);
}

TEST_F(RoutinesFormatsDb, NumberedTextsComeFromTheStringLibrary)
{
    QString text = QStringLiteral("stale");
    // With no string module loaded, LoadLangString returns an empty string.
    tdv::i18n::unloadStringModule();
    text = LoadLangString(2762);
    EXPECT_EQ(text, QString()) << "no library loaded";

    // A nonzero handle means the load succeeded. It goes into the StringModule global before any
    // text is looked up.
    StringModule = tdv::i18n::loadStringModule(AppDir + QStringLiteral("base/textorin.txt"));
    ASSERT_NE(StringModule, 0u);
    text = LoadLangString(2762);
    EXPECT_EQ(text, QStringLiteral("Fermeture du dossier"));
    // setLanguage changes which language's text the same number returns.
    tdv::i18n::setLanguage(2);
    text = LoadLangString(2762);
    EXPECT_EQ(text, QStringLiteral("Closing company"));
    tdv::i18n::setLanguage(1);
    text = LoadLangString(2770);
    // Text 2770 holds exactly one '$', which ReplaceCharByBreak turns into one '\r'.
    EXPECT_EQ(ReplaceCharByBreak(text, QLatin1Char('$')).count(QLatin1Char('\r')), 1);
    // Unloading the module and zeroing StringModule leaves later tests with no string library
    // loaded.
    tdv::i18n::unloadStringModule();
    StringModule = 0;
}

} // namespace
