// The company parameters window: what it shows is what is stored, a change
// of the stock kinds with pending rows is refused with their count while the
// counters typed are kept, and a fiscal year ending on its first day is
// refused.

#include "MainFormFixture.h"

#include "shell/app/CommandDispatch.h"
#include "shell/app/TfmParametre.h"

#include "platform/i18n/TranslationStore.h"
#include "platform/i18n/Translator.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Fixture company "Atlas" with a 2026 fiscal year, counters FC, BL and BR each at 7, and three
// pending `encours_stock` rows that block a change of stock kind.
class CompanyParametersWindow : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        company().exec(
            QStringLiteral("UPDATE Parametre SET Denomination = ?, Debut_exercice = ?, Fin_exercice = ?"),
            {QStringLiteral("Atlas"), QDate(2026, 1, 1), QDate(2026, 12, 31)});
        for (const char *code : {"FC", "BL", "BR"})
            company().exec(QStringLiteral("INSERT INTO compteur (code_table, valeur) VALUES (?, ?)"),
                           {QString::fromLatin1(code), 7});
        // Three pending rows. The refusal message prints this count with two digits, as "03".
        for (int i = 1; i <= 3; ++i)
            company().exec(QStringLiteral("INSERT INTO encours_stock (encours_id, article_id) VALUES (?, ?)"),
                           {i, i});
    }
    // Reads a counter straight from the `compteur` table, so the test sees what was stored rather
    // than what the window shows.
    int counter(const char *code)
    {
        return company()
            .scalar(QStringLiteral("SELECT valeur FROM compteur WHERE code_table = ?"),
                    {QString::fromLatin1(code)})
            .toInt();
    }
};

TEST_F(CompanyParametersWindow, PendingRowsRefuseTheStockKindChangeButKeepTheCounters)
{
    // The window opens on the stored values: the name, a counter and the stock kind.
    TfmParametre window(nullptr, company());
    EXPECT_EQ(window.texts.value(QStringLiteral("Denomination"))->text(), QStringLiteral("Atlas"));
    EXPECT_EQ(window.counters.value(QStringLiteral("FC"))->value(), 7);
    ASSERT_EQ(window.rgVente->checkedId(), 2); // FACTURE

    // A counter is typed before the stock kind is changed, to show it is stored even though the
    // save is refused.
    window.counters.value(QStringLiteral("FC"))->setValue(250);
    window.rgVente->button(1)->setChecked(true); // LIVRAISON
    // Emptied so that only the box of this save is counted.
    boxes.clear();
    // `tblSaveClick` returns false when the save is refused.
    EXPECT_FALSE(window.tblSaveClick());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("total lignes : 03")))
        << boxes.front().text.toStdString();
    // The typed counter is stored, while `VALIDATION_STOCK_VENTE` keeps the stored kind.
    EXPECT_EQ(counter("FC"), 250);
    EXPECT_EQ(company().scalar(QStringLiteral("SELECT VALIDATION_STOCK_VENTE FROM Parametre")).toString(),
              QStringLiteral("FACTURE"));

    // Back to the stored kind, with a one-day fiscal year: refused too.
    window.rgVente->button(2)->setChecked(true);
    // An end date equal to the start date, 2026-01-01, is refused as "Période incorrecte".
    window.edFinExercice->setDate(QDate(2026, 1, 1));
    // The new city is only expected in the database after a save that succeeds.
    window.texts.value(QStringLiteral("Ville"))->setText(QStringLiteral("Oran"));
    boxes.clear();
    EXPECT_FALSE(window.tblSaveClick());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("Période incorrecte")));

    // With the end date back at 2026-12-31 the save succeeds, and the city typed earlier is
    // stored.
    window.edFinExercice->setDate(QDate(2026, 12, 31));
    EXPECT_TRUE(window.tblSaveClick());
    EXPECT_EQ(company().scalar(QStringLiteral("SELECT Ville FROM Parametre")).toString(),
              QStringLiteral("Oran"));
}

// What is saved is what the session works with at once: the stock kinds,
// the checks, the fiscal year and the currency, not only the bar codes.
TEST_F(CompanyParametersWindow, SavedParametersAreTheSessionsSettingsAtOnce)
{
    // Without pending rows the stock kind may change. `LoadCompanySettings` sets the session
    // values from the stored row so the starting kind is known.
    company().exec(QStringLiteral("DELETE FROM encours_stock"));
    LoadCompanySettings(DataModule1->parametre);
    ASSERT_EQ(ValidationStockVente, QStringLiteral("FACTURE"));
    TfmParametre window(nullptr, company());
    window.rgVente->button(1)->setChecked(true); // LIVRAISON
    window.options.value(QStringLiteral("CHECK_ECHEANCE"))->setChecked(true);
    window.numbers.value(QStringLiteral("MAX_ECHEANCE_ALLOWED"))->setValue(9);
    window.texts.value(QStringLiteral("currency_name"))->setText(QStringLiteral("Dinar"));
    window.edDebutExercice->setDate(QDate(2026, 2, 1));
    // Right after the save the session values are the new ones, with no reload in between.
    ASSERT_TRUE(window.tblSaveClick());
    EXPECT_EQ(ValidationStockVente, QStringLiteral("LIVRAISON"));
    EXPECT_TRUE(CheckEcheance);
    EXPECT_EQ(MaxEcheanceAllowed, 9);
    EXPECT_EQ(CurrencyName, QStringLiteral("Dinar"));
    EXPECT_EQ(DebutExercice, QDate(2026, 2, 1));
}

// The bank picker is replaced by the `pickBank` function, so each click applies a chosen value
// without a dialog.
TEST_F(CompanyParametersWindow, ChosenBankWritesItsInitialIntoTheBankName)
{
    TfmParametre window(nullptr, company());
    QLineEdit *bank = window.texts.value(QStringLiteral("Nom_Banque"));
    bank->setText(QStringLiteral("Ancienne"));
    struct Case {
        std::optional<QString> chosen;
        QString shown;
    };
    // No choice keeps the previous text. A short code is written as is. A 40-character choice is
    // cut to its first 30 characters.
    for (const Case &c : {Case{std::nullopt, "Ancienne"}, // closed without a choice
                          Case{QStringLiteral("BNA"), "BNA"},
                          Case{QString(40, QLatin1Char('X')), QString(30, QLatin1Char('X'))}}) {
        // The lambda captures the loop variable by reference and is reassigned on each pass, so
        // each click sees its own case.
        window.pickBank = [&] { return c.chosen; };
        window.cmdBanque->click();
        EXPECT_EQ(bank->text(), c.shown);
    }
    // The field's text is what the save stores in `Nom_Banque`.
    bank->setText(QStringLiteral("BNA"));
    EXPECT_TRUE(window.tblSaveClick());
    EXPECT_EQ(company().scalar(QStringLiteral("SELECT Nom_Banque FROM Parametre")).toString(),
              QStringLiteral("BNA"));
}

// The bar-code type and country are stored, read back and put into the
// settings the article card uses; each type shows its hint and a sample.
TEST_F(CompanyParametersWindow, BarcodeTypeAndCountryRoundTrip)
{
    struct Case {
        const char *name;
        int index;
        const char *country;
        const char *stored;
        const char *hint;
    };
    // Index 0 stores an empty type with no hint and no sample. Each other index stores its `bc`
    // name, with the country as typed, even when empty.
    const Case cases[] = {
        {"EAN-13", 2, "613", "bcEAN_13", "13 caractères numériques"},
        {"UPC-E", 3, "", "bcUPC_E", "06 caractères"},
        {"Code 39", 6, "FR", "bcCode39", "spéciaux"},
        {"none", 0, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            TfmParametre window(nullptr, company());
            window.cbBarcodeType->setCurrentIndex(c.index);
            window.edBarcodeCountry->setText(QString::fromLatin1(c.country));
            EXPECT_TRUE(window.lblBarcodeHint->text().contains(QString::fromUtf8(c.hint)));
            // A sample symbol for a type, the plain number without one.
            EXPECT_EQ(window.imgBarcodeSample->pixmap().isNull(), c.index == 0);
            ASSERT_TRUE(window.tblSaveClick());
        }
        EXPECT_EQ(company().scalar(QStringLiteral("SELECT DEFAULT_CODE_BARRE FROM Parametre")).toString(),
                  QLatin1String(c.stored));
        // The save also sets the session's bar-code type and country, which the article card
        // reads.
        EXPECT_EQ(DefaultBarcodeType, QLatin1String(c.stored));
        EXPECT_EQ(BarcodeCountryCode, QLatin1String(c.country));
        // A fresh window reads the stored type and country back. Its hint stays empty, since the
        // hint is filled only when the type is changed in the window.
        TfmParametre again(nullptr, company());
        EXPECT_EQ(again.cbBarcodeType->currentIndex(), c.index);
        EXPECT_EQ(again.edBarcodeCountry->text(), QLatin1String(c.country));
        EXPECT_TRUE(again.lblBarcodeHint->text().isEmpty());
    }
}

} // namespace

// In English every tab, label, box and choice of the window reads English.
TEST_F(CompanyParametersWindow, EveryCaptionHasItsEnglishText)
{
    // Captions are looked up in the store under the window's name, for language 2.
    const auto &store = tdv::i18n::Translator::instance().store();
    tdv::i18n::setLanguage(2);
    TfmParametre window(nullptr, company());
    QStringList missing;
    // Collects a key whose language-2 text is absent or only blank.
    const auto needs = [&](const QString &key) {
        const auto text = store.find(QStringLiteral("TfmParametre"), key, 2);
        if (!text || text->trimmed().isEmpty())
            missing << key;
    };
    // Only named labels with text are checked. The hint and the sample are left out because their
    // content is set at run time.
    for (QLabel *l : window.findChildren<QLabel *>())
        if (!l->objectName().isEmpty() && !l->text().isEmpty() &&
            l->objectName() != QLatin1String("lblBarcodeHint") &&
            l->objectName() != QLatin1String("imgBarcodeSample"))
            needs(l->objectName() + QStringLiteral(".Caption"));
    // A button whose text is "…" has no caption key to check.
    for (QAbstractButton *b : window.findChildren<QAbstractButton *>())
        if (!b->objectName().isEmpty() && !b->text().isEmpty() && b->text() != QStringLiteral("…"))
            needs(b->objectName() + QStringLiteral(".Caption"));
    // Every group box needs a `Title` text, even one with an empty title.
    for (QGroupBox *g : window.findChildren<QGroupBox *>())
        needs(g->objectName() + QStringLiteral(".Title"));
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("pcParametre"));
    // Tab keys are numbered by tab index, from `pcParametre.Tab0` up.
    for (int i = 0; i < tabs->count(); ++i)
        needs(QStringLiteral("pcParametre.Tab%1").arg(i));
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
    // Two spot checks that the window really shows the language-2 texts.
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("&Address"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("lbl_Denomination"))->text(),
              QStringLiteral("Company name (line 1)"));
    // Sets language 1 again so later tests read the French texts.
    tdv::i18n::setLanguage(1);
}
