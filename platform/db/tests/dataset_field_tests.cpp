// Field values: conversions, widths and ranges, formats, events, lookups.

#include "dataset_fixture.h"

#include "platform/db/DateValues.h"
#include "platform/db/dataset/NumberFormat.h"

namespace tdv::db::testing {
namespace {

class FieldTest : public DataSetTest {};

TEST(NumberFormatTest, FormatsPatterns)
{
    struct Case {
        double value;
        const char *pattern;
        const char *expected;
    };
    // Spaces in the pattern mark digit groups. Rounding goes half away from zero on the decimal
    // value: 2.675 gives 2.68, 1.005 gives 1.01, and 999.996 carries to 1 000.00. A result that
    // rounds to zero loses its sign, 0.0# shows the second decimal only when needed, and #.00
    // drops the leading zero. Quoted or trailing text is literal, and sections split by ; serve
    // positive, negative and zero values. An empty pattern prints the plain number.
    const Case cases[] = {
        {1234567.5, "# ### ##0.00", "1 234 567.50"},
        {1234.5, "# ##0.00", "1 234.50"},
        {-1234.5, "# ##0.00", "-1 234.50"},
        {0.5, "# ##0", "1"},
        {-0.5, "0", "-1"},
        {2.675, "0.00", "2.68"},
        {1.005, "0.00", "1.01"},
        {-0.001, "0.00", "0.00"},
        {12.3456, "# ### ##0.000", "12.346"},
        {999.996, "# ##0.00", "1 000.00"},
        {0, "# ##0.00", "0.00"},
        {12.5, "0.0#", "12.5"},
        {12.345, "0.0#", "12.35"},
        {0.25, "#.00", ".25"},
        {42, "0.00 DA", "42.00 DA"},
        {-3, "0.00;(0.00)", "(3.00)"},
        {0, "0.00;-0.00;'zéro'", "zéro"},
        {1234.5, "", "1234.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatNumber(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected))
            << c.value << " with " << c.pattern;
}

TEST_F(FieldTest, ConversionsFollowTheFieldType)
{
    auto t = table("Article");
    t->open();
    t->append();
    Field *code = t->fieldByName("Code_article");
    Field *famille = t->fieldByName("Famille");
    Field *qte = t->fieldByName("Qte");
    Field *actif = t->fieldByName("Actif");
    Field *date = t->fieldByName("Date_Creation");

    // Thirty characters are cut to the 25 the field holds, and an empty string stores null.
    code->setAsString(QString(30, QLatin1Char('x')));
    EXPECT_EQ(code->asString().size(), 25); // alpha width enforced
    code->setAsString(QString());
    EXPECT_TRUE(code->isNull());

    // Surrounding spaces are trimmed, and the stored value is an int.
    famille->setAsString(" 12 ");
    EXPECT_EQ(famille->asInteger(), 12);
    EXPECT_EQ(famille->value().typeId(), QMetaType::Int);
    // Numbers outside the field's range and non-numeric text are refused with InvalidValue naming
    // the field.
    for (const QVariant &bad : {QVariant(40000), QVariant(-40000), QVariant(QString("abc"))}) {
        try {
            famille->setValue(bad);
            ADD_FAILURE() << bad.toString().toStdString();
        } catch (const EngineError &e) {
            EXPECT_EQ(e.code(), ErrorCode::InvalidValue);
            EXPECT_TRUE(e.message().contains("Famille"));
        }
    }
    EXPECT_EQ(famille->asInteger(), 12); // a refused value leaves the old one

    // Text input accepts a space between digit groups and a comma as the decimal mark. Empty text
    // stores null, and trailing letters are refused.
    qte->setText("1 234,5");
    EXPECT_DOUBLE_EQ(qte->asFloat(), 1234.5);
    qte->setText("");
    EXPECT_TRUE(qte->isNull());
    EXPECT_THROW(qte->setText("12abc"), EngineError);

    // With display values 'Oui;Non', text is matched regardless of case, and a single N selects
    // the false value. Display text shows the configured word.
    actif->setDisplayValues("Oui;Non");
    actif->setText("oui");
    EXPECT_TRUE(actif->asBoolean());
    EXPECT_EQ(actif->displayText(), "Oui");
    actif->setText("N");
    EXPECT_EQ(actif->displayText(), "Non");

    // Dates are typed day first. The display format then changes only how the value is shown, and
    // 31 February is refused with an error naming the field.
    date->setText("05/03/2024");
    EXPECT_EQ(date->asDate(), QDate(2024, 3, 5));
    EXPECT_EQ(date->displayText(), "05/03/2024");
    date->setDisplayFormat("yyyy-mm-dd");
    EXPECT_EQ(date->displayText(), "2024-03-05");
    try {
        date->setText("31/02/2024");
        FAIL();
    } catch (const EngineError &e) {
        EXPECT_EQ(e.code(), ErrorCode::InvalidValue);
        EXPECT_TRUE(e.message().contains("Date_Creation"));
    }
    // The appended record is dropped, so nothing is written.
    t->cancel();
}

TEST_F(FieldTest, DateZeroAndNullRoundTripDistinctly)
{
    auto t = table("Article");
    t->open();
    t->append();
    t->fieldByName("Code_article")->setAsString("Z");
    // The zero date and a null date must stay distinct. Z stores 1899-12-30, which reads back as a
    // non-null date equal to 0.0 as a number. N stores null and reads back as an invalid date.
    t->fieldByName("Date_Creation")->setAsDate(zeroDate());
    t->post();
    t->append();
    t->fieldByName("Code_article")->setAsString("N");
    t->post();
    EXPECT_EQ(scalar("SELECT Date_Creation FROM Article WHERE Code_article='Z'").toString(), "1899-12-30");
    EXPECT_TRUE(scalar("SELECT Date_Creation FROM Article WHERE Code_article='N'").isNull());

    auto again = table("Article");
    again->open();
    ASSERT_TRUE(again->locate("Code_article", QString("Z")));
    EXPECT_FALSE(again->fieldByName("Date_Creation")->isNull());
    EXPECT_EQ(again->fieldByName("Date_Creation")->asDate(), QDate(1899, 12, 30));
    EXPECT_DOUBLE_EQ(again->fieldByName("Date_Creation")->asFloat(), 0.0);
    ASSERT_TRUE(again->locate("Code_article", QString("N")));
    EXPECT_TRUE(again->fieldByName("Date_Creation")->isNull());
    EXPECT_FALSE(again->fieldByName("Date_Creation")->asDate().isValid());
}

TEST_F(FieldTest, CurrencyTimestampAndBytesRoundTrip)
{
    const QDateTime moment(QDate(2024, 6, 1), QTime(13, 45, 7, 250));
    const QByteArray photo("\x89PNG\0\1\2", 7);
    auto c = table("Compteur");
    c->open();
    c->append();
    c->fieldByName("Moment")->setAsDateTime(moment);
    c->fieldByName("Heure")->setAsTime(QTime(8, 30));
    c->fieldByName("Photo")->setAsBytes(photo);
    c->fieldByName("Note")->setAsString(QString(5000, QLatin1Char('m'))); // memo: no width
    c->post();
    auto a = table("Article");
    a->open();
    a->append();
    a->fieldByName("Code_article")->setAsString("M");
    // 1234.5678 is kept whole as currency; only the display format rounds it to 1 234.57.
    a->fieldByName("PAMP")->setAsCurrency(Currency::fromDouble(1234.5678));
    a->fieldByName("PAMP")->setDisplayFormat("# ##0.00");
    a->post();
    EXPECT_EQ(a->fieldByName("PAMP")->displayText(), "1 234.57");

    // Fresh tables reread the values from disk. The timestamp keeps its milliseconds, which SQL
    // shows as text ending in .250.
    Table c2(db.get(), "Compteur");
    c2.open();
    EXPECT_EQ(c2.fieldByName("Moment")->asDateTime(), moment);
    EXPECT_EQ(c2.fieldByName("Heure")->asTime(), QTime(8, 30));
    EXPECT_EQ(c2.fieldByName("Photo")->asBytes(), photo);
    EXPECT_EQ(c2.fieldByName("Note")->asString().size(), 5000);
    EXPECT_EQ(scalar("SELECT Moment FROM Compteur").toString(), "2024-06-01 13:45:07.250");
    Table a2(db.get(), "Article");
    a2.open();
    EXPECT_EQ(a2.fieldByName("PAMP")->asCurrency(), Currency::fromDouble(1234.5678));
    EXPECT_EQ(a2.fieldByName("PAMP")->type(), FieldType::Currency);
}

TEST_F(FieldTest, ValidateSeesTheNewValueAndCanRefuseIt)
{
    addArticle("A", "one", 10);
    auto t = table("Article");
    t->open();
    Field *pamp = t->fieldByName("PAMP");
    QStringList seen;
    // onValidate runs before the value is kept. It sees the new value through asFloat and the
    // record's stored value through oldValue, which is 10 both times. A throw keeps 12 and skips
    // onChange.
    pamp->onValidate = [&](Field &f) {
        seen << QStringLiteral("validate %1 (was %2)").arg(f.asFloat()).arg(f.oldValue().toDouble());
        if (f.asFloat() < 0)
            throw EngineError(ErrorCode::InvalidValue, "negative");
    };
    pamp->onChange = [&](Field &f) { seen << QStringLiteral("change %1").arg(f.asFloat()); };
    t->edit();
    pamp->setAsFloat(12);
    EXPECT_THROW(pamp->setAsFloat(-1), EngineError);
    EXPECT_DOUBLE_EQ(pamp->asFloat(), 12);
    EXPECT_EQ(seen, (QStringList{"validate 12 (was 10)", "change 12", "validate -1 (was 10)"}));
    t->post();
    EXPECT_DOUBLE_EQ(scalar("SELECT PAMP FROM Article").toDouble(), 12);
}

TEST_F(FieldTest, TextEventsReplaceFormatting)
{
    addArticle("A", "one", 10);
    auto t = table("Article");
    t->open();
    Field *nom = t->fieldByName("Nom_Article");
    // onGetText receives display true for displayText and false for text. onSetText takes over
    // parsing, so two is stored as TWO.
    nom->onGetText = [](Field &f, QString &text, bool display) {
        text = QString::fromLatin1(display ? "<%1>" : "[%1]").arg(f.asString());
    };
    nom->onSetText = [](Field &f, const QString &text) { f.setAsString(text.toUpper()); };
    EXPECT_EQ(nom->displayText(), "<one>");
    EXPECT_EQ(nom->text(), "[one]");
    t->edit();
    nom->setText("two");
    EXPECT_EQ(nom->asString(), "TWO");
    t->cancel();
}

TEST_F(FieldTest, SettingsSurviveCloseAndReopen)
{
    addArticle("A", "one", 10);
    auto t = table("Article");
    t->open();
    Field *pamp = t->fieldByName("PAMP");
    pamp->setDisplayLabel("Prix moyen");
    pamp->setDisplayFormat("0.000");
    pamp->setVisible(false);
    pamp->setTag(7);
    t->close();
    t->open();
    // Field names match regardless of case, and the reopened table keeps the same Field with its
    // label, format, visibility and tag, so PAMP 10 shows as 10.000. Alignment and width come from
    // the field: right for this numeric field and 25 for the article code.
    EXPECT_EQ(t->fieldByName("pamp"), pamp); // the same object
    EXPECT_EQ(pamp->displayLabel(), "Prix moyen");
    EXPECT_EQ(pamp->displayText(), "10.000");
    EXPECT_FALSE(pamp->isVisible());
    EXPECT_EQ(pamp->tag(), 7);
    EXPECT_EQ(pamp->alignment(), Qt::AlignRight);
    EXPECT_EQ(t->fieldByName("Code_article")->displayWidth(), 25);
}

TEST_F(FieldTest, CalculatedAndLookupFieldsArePerRecord)
{
    addArticle("A", "Vis", 2);
    addArticle("B", "Écrou", 3);
    exec("INSERT INTO Detail_Commande(NUM_COMMANDE, Num_Ligne, Code_article, Qte) VALUES (1,1,'B',4), "
         "(1,2,'A',5), "
         "(1,3,'X',1)");
    Table articles(db.get(), "Article");
    articles.open();
    Table lines(db.get(), "Detail_Commande");
    // Nom is filled by looking up the line's Code_article in articles and taking Nom_Article.
    Field *name = lines.addLookupField("Nom", FieldType::Alpha, 80, "Code_article", &articles, "Code_article",
                                       "Nom_Article");
    Field *total = lines.addCalculatedField("Total", FieldType::Currency);
    int calcs = 0;
    // Total is Qte times the article's PAMP, and the counter shows that the handler ran.
    lines.onCalcFields = [&](DataSet &ds) {
        ++calcs;
        const double pamp =
            articles.lookup("Code_article", ds.fieldByName("Code_article")->value(), "PAMP").toDouble();
        ds.fieldByName("Total")->setAsFloat(ds.fieldByName("Qte")->asFloat() * pamp);
    };
    lines.open();
    // Lines are in stored order, so the first is B: Nom is Écrou and Total is 4 × 3 = 12. rowValue
    // and displayTextAt count rows from 0, so row 1 is A with 5 × 2 = 10. Row 2 names article X,
    // which is absent, so its lookup is null.
    EXPECT_EQ(name->asString(), "Écrou");
    EXPECT_DOUBLE_EQ(total->asFloat(), 12);
    EXPECT_EQ(lines.displayTextAt(1, name->index()), "Vis");
    EXPECT_EQ(lines.rowValue(1, total->index()).toDouble(), 10);
    EXPECT_TRUE(lines.rowValue(2, name->index()).isNull()); // no such article
    EXPECT_EQ(articles.recNo(), 1);                         // lookups do not move the lookup dataset
    // Calculated values follow edits of the record.
    lines.edit();
    lines.fieldByName("Qte")->setAsFloat(10);
    EXPECT_DOUBLE_EQ(total->asFloat(), 30);
    lines.fieldByName("Code_article")->setAsString("A");
    EXPECT_EQ(name->asString(), "Vis");
    lines.cancel();
    EXPECT_DOUBLE_EQ(total->asFloat(), 12);
    EXPECT_GT(calcs, 0);
}

} // namespace
} // namespace tdv::db::testing
