/*
 * Checks the mapping between field types, their one-character letters and the SQL type text they
 * are declared with, in both directions, and the rules that group types into integer, numeric,
 * text and binary categories. The first test walks each type's letter, size and declaration
 * through every conversion and back. The second feeds loosely written and malformed declarations
 * to the parser. The third checks the category predicates over kAllTypes.
 */
#include "platform/db/FieldType.h"

#include <gtest/gtest.h>

using namespace tdv::db;

namespace {

// Every named type except Unknown, so loops over it check only types that have a letter and a
// declaration.
const FieldType kAllTypes[] = {FieldType::Alpha,     FieldType::Short,   FieldType::Long, FieldType::Number,
                               FieldType::Currency,  FieldType::Logical, FieldType::Date, FieldType::Time,
                               FieldType::Timestamp, FieldType::AutoInc, FieldType::Memo, FieldType::Blob,
                               FieldType::Graphic,   FieldType::BCD};

} // namespace

TEST(FieldType, LetterAndDeclaredTypeOfEveryType)
{
    struct Case {
        FieldType type;
        char letter;
        int size;
        const char *declared;
    };
    const Case cases[] = {
        {FieldType::Alpha, 'A', 30, "VARCHAR(30)"},  {FieldType::Short, 'S', 0, "SMALLINT"},
        {FieldType::Long, 'I', 0, "INTEGER"},        {FieldType::Number, 'N', 0, "DOUBLE"},
        {FieldType::Currency, '$', 0, "MONEY"},      {FieldType::Logical, 'L', 0, "BOOLEAN"},
        {FieldType::Date, 'D', 0, "DATE"},           {FieldType::Time, 'T', 0, "TIME"},
        {FieldType::Timestamp, '@', 0, "TIMESTAMP"}, {FieldType::AutoInc, '+', 0, "AUTOINC"},
        {FieldType::Memo, 'M', 0, "TEXT"},           {FieldType::Blob, 'B', 10, "BLOB(10)"},
        {FieldType::Graphic, 'G', 1, "GRAPHIC(1)"},  {FieldType::BCD, '#', 0, "NUMERIC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.declared);
        EXPECT_EQ(typeLetter(c.type), QLatin1Char(c.letter));
        EXPECT_EQ(typeFromLetter(QLatin1Char(c.letter)), c.type);
        EXPECT_EQ(declaredSqlType(c.type, c.size), QLatin1String(c.declared));
        // Starts at -1 so the check below proves the parser writes the size even for types that
        // have none: INTEGER must set it to 0.
        int size = -1;
        EXPECT_EQ(fieldTypeFromDeclared(QLatin1String(c.declared), &size), c.type);
        EXPECT_EQ(size, c.size);
        EXPECT_NE(typeName(c.type), QLatin1String("unknown"));
    }
    EXPECT_EQ(typeFromLetter(u'a'), FieldType::Alpha); // schema files may be written in lower case
    // An unmapped letter gives Unknown rather than throwing, and Unknown has no declaration at
    // all.
    EXPECT_EQ(typeFromLetter(u'X'), FieldType::Unknown);
    EXPECT_TRUE(declaredSqlType(FieldType::Unknown, 5).isEmpty());
}

TEST(FieldType, DeclaredTypesAreReadTolerantlyAndUnknownOnesRefused)
{
    struct Case {
        const char *declared;
        FieldType type;
        int size;
    };
    // Spaces inside and around the text and any letter case are accepted. INTEGER(5) is refused,
    // but numeric(10, 2) reads as BCD with size 0, so the parenthesised part is dropped for BCD
    // rather than taken as a size.
    const Case cases[] = {
        {"varchar( 30 )", FieldType::Alpha, 30},
        {"  VarChar (255)  ", FieldType::Alpha, 255},
        {"VARCHAR", FieldType::Alpha, 0},
        {"blob ( 10 )", FieldType::Blob, 10},
        {"integer", FieldType::Long, 0},
        {"numeric(10, 2)", FieldType::BCD, 0},
        {"", FieldType::Unknown, 0},
        {"FLOAT", FieldType::Unknown, 0},
        {"CHAR(10)", FieldType::Unknown, 0},
        {"VARCHAR(abc)", FieldType::Unknown, 0},
        {"VARCHAR(30", FieldType::Unknown, 0},
        {"VARCHAR(-3)", FieldType::Unknown, 0},
        {"VARCHAR()", FieldType::Unknown, 0},
        {"INTEGER(5)", FieldType::Unknown, 0},
        {"VARCHAR(30)X", FieldType::Unknown, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.declared);
        // 99 is no possible result here, so every case, refused ones included, must reset the size
        // to 0 or to the parsed width.
        int size = 99;
        EXPECT_EQ(fieldTypeFromDeclared(QString::fromLatin1(c.declared), &size), c.type);
        EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(fieldTypeFromDeclared(QStringLiteral("varchar(5)")), FieldType::Alpha); // size optional
}

TEST(FieldType, CategoriesAreConsistent)
{
    for (FieldType t : kAllTypes) {
        SCOPED_TRACE(typeName(t).toStdString());
        // An integer type must also count as numeric.
        EXPECT_TRUE(!isIntegerType(t) || isNumericType(t));
        // No type may be in more than one of the numeric, text and binary groups, though a type
        // may be in none of them.
        EXPECT_LE(int(isNumericType(t)) + int(isTextType(t)) + int(isBinaryType(t)), 1);
    }
    // Spot checks of the borderline cases: Currency is numeric, Number is numeric without being an
    // integer, Logical is not numeric, and Unknown is not text.
    EXPECT_TRUE(isNumericType(FieldType::Currency));
    EXPECT_FALSE(isIntegerType(FieldType::Number));
    EXPECT_FALSE(isNumericType(FieldType::Logical));
    EXPECT_FALSE(isTextType(FieldType::Unknown));
}
