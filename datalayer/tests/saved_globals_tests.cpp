// The fixture's copy of the program's globals puts every group back.

#include "datalayer/routines/Uroutine.h"
#include "testsupport/SavedGlobals.h"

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
