// The fixture's copy of the program's globals puts every group back.

#include "datalayer/routines/Uroutine.h"
#include "platform/i18n/Translator.h"
#include "testsupport/SavedGlobals.h"

#include <QFont>
#include <QToolTip>
#include <gtest/gtest.h>

TEST(SavedGlobals, PutsBackEveryGroupOfSettings)
{
    const QString install = InstallType, edition = Edition, stage = ValidationStockVente;
    const int font = GridFontSize;
    const QDate start = DebutExercice;
    const QColor hint = HintColor;
    {
        tdv::test::SavedGlobals saved;
        InstallType = QStringLiteral("S");                // installation
        Edition = QStringLiteral("stock");                // common configuration
        ValidationStockVente = QStringLiteral("FACTURE"); // company parameters
        DebutExercice = QDate(2031, 1, 1);
        GridFontSize = 31; // user settings
        HintColor = QColor(1, 2, 3);
    }
    EXPECT_EQ(InstallType, install);
    EXPECT_EQ(Edition, edition);
    EXPECT_EQ(ValidationStockVente, stage);
    EXPECT_EQ(DebutExercice, start);
    EXPECT_EQ(GridFontSize, font);
    EXPECT_EQ(HintColor, hint);
}

// What the loaders set outside the variables comes back too: the
// translator's language (ReadWriteLanguage) and the tool tips' font and
// colours (the user's hint settings).
TEST(SavedGlobals, PutsBackTheLanguageAndTheHints)
{
    const int language = tdv::i18n::language();
    const QFont font = QToolTip::font();
    const QColor base = QToolTip::palette().color(QPalette::ToolTipBase);
    {
        tdv::test::SavedGlobals saved;
        tdv::i18n::setLanguage(language == 2 ? 1 : 2);
        ShowHints = true;
        HintFontSize = font.pointSize() + 7;
        HintColor = QColor(1, 2, 3);
        ApplyHintSettings();
        ASSERT_EQ(QToolTip::font().pointSize(), font.pointSize() + 7);
    }
    EXPECT_EQ(tdv::i18n::language(), language);
    EXPECT_EQ(QToolTip::font(), font);
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), base);
}
