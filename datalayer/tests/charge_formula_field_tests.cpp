// The charges' formula field of the common database: an installation whose
// `charge` table predates it gets it at start-up, its charges kept, and the
// charges it then saves keep their formulas; until then a formula is
// refused with a clear message and charges without one still save.

#include "datamodule_fixture.h"

#include "datalayer/purchasing/LandedCosts.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"

#include <gtest/gtest.h>

namespace charge_formula_field_tests {

using namespace tdv::db;
using namespace tdv::data;

class ChargeFormulaField : public DataModuleTest {
protected:
    void SetUp() override
    {
        DataModuleTest::SetUp();
        savedLevel_ = UserLevel;
    }
    void TearDown() override
    {
        UserLevel = savedLevel_;
        DataModuleTest::TearDown();
    }
    // The charge table as older installations hold it, its rows kept.
    void dropFormulaField()
    {
        Database &db = folder->common();
        TableDef def = *commonSchema().table(QStringLiteral("charge"));
        def.added.clear();
        def.fields.removeIf([](const FieldDef &f) {
            return f.name.compare(QLatin1String("Formule"), Qt::CaseInsensitive) == 0;
        });
        TableAdmin::rebuildTable(db, def);
        ASSERT_FALSE(db.fieldExists(QStringLiteral("charge"), QStringLiteral("Formule")));
        charges_ =
            db.rows(QStringLiteral("SELECT Charge_id, Charge_name, Repartir_charge FROM charge ORDER BY "
                                   "Charge_id"));
        ASSERT_FALSE(charges_.empty());
        db.close();
    }
    std::vector<QVariantList> charges_;
    int savedLevel_ = 0;
};

TEST_F(ChargeFormulaField, AnOlderCommonDatabaseGetsTheFieldAtStartUpWithItsChargesKept)
{
    dropFormulaField();
    create();
    UserLevel = 5;
    Database &db = common();
    ASSERT_TRUE(db.fieldExists(QStringLiteral("charge"), QStringLiteral("Formule")));
    EXPECT_EQ(db.rows(QStringLiteral("SELECT Charge_id, Charge_name, Repartir_charge FROM charge ORDER BY "
                                     "Charge_id")),
              charges_);
    for (const ChargeDefinition &d : chargeDefinitions(*module))
        EXPECT_TRUE(d.formula.isEmpty()) << d.name.toStdString();

    ChargeDefinition d = chargeDefinitions(*module).value(0);
    d.formula = QStringLiteral("QTE * POIDS");
    ASSERT_TRUE(saveCharge(*module, d).ok());
    for (const ChargeDefinition &read : chargeDefinitions(*module))
        EXPECT_EQ(read.formula, read.id == d.id ? d.formula : QString());
    // A second start leaves the field and the formula as they are.
    module.reset();
    create();
    bool found = false;
    for (const ChargeDefinition &read : chargeDefinitions(*module))
        if (read.id == d.id) {
            found = true;
            EXPECT_EQ(read.formula, d.formula);
        }
    EXPECT_TRUE(found);
}

TEST_F(ChargeFormulaField, WithoutTheFieldAFormulaIsRefusedAndPlainChargesStillSave)
{
    dropFormulaField();
    InstallType = QStringLiteral("C"); // a client workstation leaves the common tables as they are
    create();
    UserLevel = 5;
    ChargeDefinition d = chargeDefinitions(*module).value(0);
    ASSERT_NE(d.id, 0);
    d.name = QStringLiteral("Fret renommé");
    EXPECT_TRUE(saveCharge(*module, d).ok());
    d.formula = QStringLiteral("QTE * POIDS");
    const LandedSave s = saveCharge(*module, d);
    EXPECT_TRUE(s.is("strmsgNoFormulaField")) << s.text().toStdString();
    EXPECT_FALSE(common().fieldExists(QStringLiteral("charge"), QStringLiteral("Formule")));
}

} // namespace charge_formula_field_tests
