/*
 * Checks parseVersion and the build's version helpers.
 */
#include "platform/os/Version.h"

#include "platform/os/tests/helpers/QtPrinters.h"
#include <gtest/gtest.h>

using namespace tdv::os;

TEST(Version, ParseReadsFourPartsAndZeroesTheRest)
{
    struct Case {
        const char *text;
        ProgramVersion expected;
    } cases[] = {
        {"1.0.0.1", {1, 0, 0, 1}}, {"12.34.56.7890", {12, 34, 56, 7890}},
        {"2.5", {2, 5, 0, 0}},     {" 3.1.4.1 ", {3, 1, 4, 1}},
        {"1.x.2.3", {1, 0, 2, 3}}, {"1.2.3.4.5", {1, 2, 3, 4}},
        {"", {0, 0, 0, 0}},        {"-1.2.3.4", {0, 2, 3, 4}},
    };
    // Each of the four parts is read on its own. An unreadable or negative part becomes 0 while
    // later parts still count, parts past the fourth are dropped, and surrounding spaces are
    // trimmed.
    for (const Case &c : cases)
        EXPECT_EQ(parseVersion(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(Version, ProgramVersionIsTheBuildsFourPartVersion)
{
    EXPECT_EQ(programVersionText(), QStringLiteral(TRADIVO_VERSION));
    // Three dots means exactly four parts, whatever TRADIVO_VERSION holds.
    EXPECT_EQ(programVersionText().count(QLatin1Char('.')), 3);
    EXPECT_EQ(programVersion().toString(), programVersionText());
    EXPECT_EQ(ProgramVersion({1, 0, 0, 1}).toString(), QStringLiteral("1.0.0.1"));
    EXPECT_TRUE(programBuildDate().isValid());
    EXPECT_LE(programBuildDate(), QDate::currentDate());
}
