// Taxes (common to every company folder), the stamp-duty parameter and the
// extra tax dialog of the document cards.

#include "catalogue/ExtraTax.h"
#include "catalogue/Taxes.h"
#include "reference_fixture.h"

#include "platform/db/dataset/DataSet.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>

namespace {

class Taxes : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        common().exec("DELETE FROM taxe");
        // Tax 1 is a VAT charged by rate; tax 2 is neither by rate nor VAT, with order 1.
        common().exec("INSERT INTO taxe (Code_taxe, Libelle, Taux, ordre, IsTaxByRate, IsTva) VALUES"
                      " (1, 'TVA 19', 19, 0, 1, 1), (2, 'Droit', 5, 1, 0, 0)");
        module->taxe.open();
    }
    // The entry dialog as the user fills it.
    static std::function<int(TfmTaxe &)> fill(const QString &label, bool vat)
    {
        // Copies the label and the VAT choice into the entry; the rate is 7 and the variable type
        // is chosen.
        return [=](TfmTaxe &entry) {
            entry.edLibelle->setText(label);
            entry.edtaux->setValue(7);
            entry.rbTaxeVariable->setChecked(true);
            (vat ? entry.rbYes : entry.rbNo)->setChecked(true);
            return int(tdv::ui::mrOk);
        };
    }
};

TEST_F(Taxes, TaxUsedByAnArticleOfAnyFolderIsKept)
{
    folder->addCompany(QStringLiteral("Second"));
    common().exec("INSERT INTO als_db (Nom_alias) VALUES ('Test'), ('Second')");
    {
        tdv::db::Database second(&module->Session1, QStringLiteral("second"));
        second.setAliasName(QStringLiteral("Second"));
        second.open();
        // The only article using tax 2 is in the second folder, so the check has to look beyond
        // the current one.
        second.exec("INSERT INTO Article (Code_article, code_taxe) VALUES ('A1', 2)");
        second.close();
    }
    TfmListeTaxe window;
    module->taxe.locate("Code_taxe", 2);
    press(window, "cmdDelete");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Le code taxe est utilisé par les articles"));
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM taxe"), 2);

    // An unused tax goes after the confirmation.
    module->taxe.locate("Code_taxe", 1);
    press(window, "cmdDelete");
    // The unused tax asks Yes/No first, and the fixture's Yes lets the delete go ahead.
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Confirmation"));
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM taxe"), 1);
}

TEST_F(Taxes, NewTaxIsAlwaysByRateAndTheDialogChecksItsChoices)
{
    TfmListeTaxe window;
    window.onEntry = fill(QStringLiteral("Taxe locale"), false);
    press(window, "cmdCreate");
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM taxe WHERE Libelle = 'Taxe locale' AND IsTaxByRate = 1"),
              1);
    // With codes 1 and 2 stored, the new tax gets 3.
    EXPECT_EQ(count(common(), "SELECT Code_taxe FROM taxe WHERE Libelle = 'Taxe locale'"), 3);

    TfmTaxe entry;
    // On a new tax the fixed type cannot be chosen.
    EXPECT_FALSE(entry.rbTaxeFixe->isEnabled());
    entry.load();
    entry.show();
    entry.ok();
    // The checks run in a fixed order, one box per ok(): the type, then whether it is VAT, then
    // the label.
    EXPECT_EQ(boxes.last().text, QStringLiteral("Le type de taxe est obligatoire."));
    entry.rbTaxeVariable->setChecked(true);
    entry.ok();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Veuillez indiquer si c'est une TVA ou pas."));
    entry.rbYes->setChecked(true);
    entry.ok();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Libellé de la taxe manquant"));
    EXPECT_TRUE(entry.isVisible());

    // An existing fixed tax shows fixed when edited.
    module->taxe.locate("Code_taxe", 2);
    TfmTaxe edit;
    // With Tag set to 2 and the cursor on tax 2, load shows the stored fixed, non-VAT choices.
    edit.Tag = 2;
    edit.load();
    EXPECT_TRUE(edit.rbTaxeFixe->isChecked());
    EXPECT_TRUE(edit.rbNo->isChecked());
}

TEST_F(Taxes, StampParameterIsKeptInMemoryOnlyOnceStored)
{
    StampDutyOn = true;
    TauxTimbre = 1;
    company().exec("INSERT INTO Parametre (Denomination, taux_timbre) VALUES ('Société', 1)");
    TfmListeTaxe window;
    press(window, "cmdTimbre");
    ASSERT_TRUE(window.stampEntry());

    // A negative stamp rate is refused and the entry stays open with the rate in memory still 1.
    window.edTimbre->setValue(-1); // refused, the entry goes on
    press(window, "cmdTimbre");
    EXPECT_TRUE(window.stampEntry());
    EXPECT_EQ(TauxTimbre, 1);

    int answers = 0;
    tdv::ui::setMessageInterceptor([&](const tdv::ui::MessageRecord &m) {
        boxes.append(m);
        // Only the first Yes/No question is answered No; every later one gets Yes.
        return m.buttons == tdv::ui::Buttons::YesNo && answers++ == 0 ? int(tdv::ui::mrNo)
                                                                      : int(tdv::ui::mrYes);
    });
    window.edTimbre->setValue(0);
    press(window, "cmdTimbre"); // No: the entry goes on
    EXPECT_TRUE(window.stampEntry());

    // A busy settings table: nothing stored, nothing changed in memory.
    tdv::db::Database other(&module->Session1, QStringLiteral("other"));
    other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
    other.open();
    // A second connection locks Parametre, so the next save, answered Yes, cannot store anything.
    other.lockTable("Parametre");
    press(window, "cmdTimbre");
    EXPECT_EQ(TauxTimbre, 1);
    EXPECT_EQ(company().scalar("SELECT taux_timbre FROM Parametre").toDouble(), 1);
    other.unlockTable("Parametre");

    // Once the lock is released, Yes stores 0 in both Parametre and TauxTimbre and closes the
    // entry.
    press(window, "cmdTimbre"); // Yes: 0 is stored
    EXPECT_FALSE(window.stampEntry());
    EXPECT_EQ(TauxTimbre, 0);
    EXPECT_EQ(company().scalar("SELECT taux_timbre FROM Parametre").toDouble(), 0);
    StampDutyOn = false;
}

TEST_F(Taxes, LevelFourIsRefusedEveryWrite)
{
    UserLevel = 4;
    StampDutyOn = true;
    TfmListeTaxe window;
    int entries = 0;
    window.onEntry = [&](TfmTaxe &) { return ++entries, int(tdv::ui::mrOk); };
    for (const char *command : {"cmdCreate", "cmdView", "cmdDelete", "cmdTimbre"})
        press(window, command);
    // One refusal per command, stamp included, with no entry dialog and no stamp entry opened.
    EXPECT_EQ(boxes.size(), 4);
    EXPECT_EQ(entries, 0);
    EXPECT_FALSE(window.stampEntry());
    EXPECT_EQ(count(common(), "SELECT COUNT(*) FROM taxe"), 2);
    StampDutyOn = false;
}

} // namespace

namespace {

// The extra tax dialog offers every tax, takes the chosen one's rate, order
// and type, lets the rate be changed, and refuses to close without a tax.
TEST_F(Taxes, ExtraTaxIsChosenFromTheList)
{
    TfrmAddTaxe dialog;
    dialog.show();
    dialog.ok();
    // Without a chosen tax, ok() keeps the dialog open and shows its one box.
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Sélection de la taxe obligatoire !"));
    // The list is expected to hold three items, with the two seeded taxes.
    EXPECT_EQ(dialog.cboTaxe->count(), 3);
    dialog.cboTaxe->setCurrentIndex(dialog.cboTaxe->findText(QStringLiteral("Droit")));
    // Choosing Droit loads its code 2, order 1, fixed type and rate 5 from the seeded row.
    EXPECT_EQ(dialog.TaxCode(), 2);
    EXPECT_EQ(dialog.Ordre, 1);
    EXPECT_FALSE(dialog.TaxByRate);
    EXPECT_DOUBLE_EQ(dialog.edTaux->value(), 5);
    dialog.edTaux->setValue(6.5);
    dialog.ok();
    EXPECT_EQ(dialog.result(), int(tdv::ui::mrOk));
    // A rate typed after the choice is kept when the dialog closes.
    EXPECT_DOUBLE_EQ(dialog.edTaux->value(), 6.5);
}

} // namespace
