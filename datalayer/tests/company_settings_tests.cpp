// The company parameters load into their globals from the folder's
// `parametre` row, from one loader.

#include "stock_fixture.h"

#include <gtest/gtest.h>

TEST_F(StockTest, CompanySettingsLoadFromTheParameterRow)
{
    // A load with no parameter row is allowed. It leaves the text globals empty and the dates
    // invalid.
    LoadCompanySettings(module->parametre);
    EXPECT_TRUE(ValidationStockVente.isEmpty()); // no row: everything empty
    EXPECT_FALSE(DebutExercice.isValid());

    sql(QStringLiteral("INSERT INTO parametre (VALIDATION_STOCK_VENTE, VALIDATION_STOCK_ACHAT, "
                       "typepu_calcul_pamp, Debut_exercice, Fin_exercice, ALLOW_INPUT_CODE, "
                       "MAX_ECHEANCE_ALLOWED, taux_timbre) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("FACTURE"), QStringLiteral("COMMANDE"), QStringLiteral("REVIENT"), QDate(2026, 1, 1),
         QDate(2026, 12, 31), true, 45, 1.5});
    // Loaded again once the row exists, each column lands in its own global.
    LoadCompanySettings(module->parametre);
    EXPECT_EQ(ValidationStockVente, QStringLiteral("FACTURE"));
    EXPECT_EQ(ValidationStockAchat, QStringLiteral("COMMANDE"));
    EXPECT_EQ(TypePuCalculPamp, QStringLiteral("REVIENT"));
    EXPECT_EQ(DebutExercice, QDate(2026, 1, 1));
    EXPECT_EQ(FinExercice, QDate(2026, 12, 31));
    EXPECT_TRUE(AllowInputCode);
    EXPECT_EQ(MaxEcheanceAllowed, 45);
    EXPECT_DOUBLE_EQ(TauxTimbre, 1.5);
    // The loader closes the dataset after reading, so module->parametre is not left open between
    // calls.
    EXPECT_FALSE(module->parametre.isActive());
}
