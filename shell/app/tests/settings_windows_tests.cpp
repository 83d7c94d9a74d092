// The global parameters window over config_db and the interface language
// dialog over setup.ini.
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"
#include "platform/os/IniFile.h"
#include "shell/app/TfmParametreGlobaux.h"
#include "shell/app/TfrmLanguage.h"
#include "shell/tests/DialogTestSupport.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

using dialogtest::click;
using dialogtest::runModal;

namespace {

class GlobalParametersTest : public tdv::test::ProgramFolderTest {
protected:
    // Every case starts from a French setup.ini, the delivered texts of language 1, a terminate
    // hook that does nothing, and a data module whose DataModuleCreate has already run.
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        dialogtest::useDeliveredTexts(1);
        // The returned hook is kept so TearDown can put it back once the module is gone.
        previousHook = setTerminateHook([](int) {});
        tdv::os::IniFile setup(AppDir + QStringLiteral("setup.ini"));
        setup.writeString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG"), QStringLiteral("FR"));
        setup.save();
        module = std::make_unique<TDataModule1>();
        module->DataModuleCreate();
    }
    void TearDown() override
    {
        // The module is destroyed first, while the no-op terminate hook is still installed; the
        // globals that cases change are then set back to French with no dossier open.
        module.reset();
        setTerminateHook(previousHook);
        DossierOpen = false;
        Language = 1;
        tdv::i18n::setLanguage(1);
        ProgramFolderTest::TearDown();
    }
    // The column name is spliced into the SQL text and the value is bound; with no WHERE clause
    // every row of config_db gets the value.
    void setConfig(const QString &column, const QVariant &value)
    {
        folder->common().exec(QStringLiteral("UPDATE config_db SET %1 = ?").arg(column), {value});
    }
    // Reads the column through scalar, so it gives the value of the first row the query returns.
    QVariant config(const QString &column)
    {
        return folder->common().scalar(QStringLiteral("SELECT %1 FROM config_db").arg(column));
    }

    std::unique_ptr<TDataModule1> module;
    TerminateHook previousHook;
};

// Needs no data module: each case writes setup.ini under AppDir itself and sets Language directly.
class LanguageDialogTest : public tdv::test::ProgramFolderTest {};

} // namespace

// TAUX_ARRONDI shows as its rounding entry, and each entry saves its value;
// a value no entry has selects nothing and is kept.
TEST_F(GlobalParametersTest, RoundingEntriesMapToStoredValues)
{
    // One stored TAUX_ARRONDI value: the entry index and text the form shows for it, the index
    // then chosen, and the value OK must save for that choice.
    struct Case {
        double stored;
        int shownIndex;
        const char *shownText;
        int chosen;
        double saved;
    };
    // Entries 0 to 5 stand for 0, 100, 20, 10, 2 and 1. For example, stored 20 shows entry 2, "Aux
    // 5 centimes", and choosing entry 3 saves 10. Stored 7 matches no entry, so the index is -1
    // with empty text, and leaving it at -1 saves 7 unchanged.
    const Case cases[] = {
        {0, 0, "pas d'arrondi", 5, 1},
        {100, 1, "Aux 1 centime", 0, 0},
        {20, 2, "Aux 5 centimes", 3, 10},
        {10, 3, "Aux 10 centimes", 4, 2},
        {2, 4, "Aux 50 centimes", 1, 100},
        {1, 5, "A l'euro", 2, 20},
        {7, -1, "", -1, 7},
    };
    dialogtest::BoxRecorder boxes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        setConfig(QStringLiteral("TAUX_ARRONDI"), c.stored);
        // A new form for each case, built after setConfig, so it reads that case's stored value.
        TfmParametreGlobaux form;
        EXPECT_EQ(form.cboArrondi->currentIndex(), c.shownIndex);
        EXPECT_EQ(form.cboArrondi->currentText(), QString::fromUtf8(c.shownText));
        form.cboArrondi->setCurrentIndex(c.chosen);
        EXPECT_EQ(runModal(form, [&] { click(form.cmdOk); }), tdv::ui::mrOk);
        EXPECT_DOUBLE_EQ(config(QStringLiteral("TAUX_ARRONDI")).toDouble(), c.saved);
    }
}

// "Millimes" sets three currency decimals and the sample follows; the spin
// boxes stay within 0 to 5; the engine's number format changes only when
// the currency decimals do.
TEST_F(GlobalParametersTest, SubdivisionSetsDecimalsAndEngineFormatFollowsOnlyAChange)
{
    auto &engine = tdv::db::EngineConfig::instance();
    const QString path = QString::fromLatin1(tdv::db::EngineConfig::NumberPath);
    const QString entry = QString::fromLatin1(tdv::db::EngineConfig::DecimalDigitsEntry);
    // The engine's decimal setting starts at 9, not config_db's 2, so a rewrite by OK would show.
    engine.setValue(path, entry, QStringLiteral("9")); // differs from config_db's 2
    dialogtest::BoxRecorder boxes;
    {
        TfmParametreGlobaux form;
        EXPECT_EQ(form.seDecimalCurrency->value(), 2);
        // The spin box clamps to its 0 to 5 range: 9 becomes 5 and -1 becomes 0, and the quantity
        // sample then has no decimals.
        form.seDecimalQuantity->setValue(9);
        EXPECT_EQ(form.seDecimalQuantity->value(), 5);
        form.seDecimalQuantity->setValue(-1);
        EXPECT_EQ(form.seDecimalQuantity->value(), 0);
        EXPECT_EQ(form.lblSampleQuantity->text(), QStringLiteral("0 000"));
        EXPECT_EQ(runModal(form, [&] { click(form.cmdOk); }), tdv::ui::mrOk);
    }
    // The setting is read back from the file with a new EngineConfig. It still holds 9 because
    // only the quantity decimals changed.
    EXPECT_EQ(tdv::db::EngineConfig(engine.path()).value(path, entry), QStringLiteral("9"));
    EXPECT_EQ(config(QStringLiteral("DECIMAL_QUANTITY")).toInt(), 0);

    TfmParametreGlobaux form;
    form.cboSubCurrency->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt emits only for a user's choice, so the
    // signal is emitted by hand to run the form's reaction.
    Q_EMIT form.cboSubCurrency->activated(1);
    EXPECT_EQ(form.cboSubCurrency->currentText(), QStringLiteral("Millimes"));
    EXPECT_EQ(form.seDecimalCurrency->value(), 3);
    EXPECT_EQ(form.lblSampleCurrency->text(), QStringLiteral("0 000.000"));
    EXPECT_EQ(runModal(form, [&] { click(form.cmdOk); }), tdv::ui::mrOk);
    // This time the currency decimals went from 2 to 3, so the engine setting follows them, and so
    // does the global DecimalCurrency.
    EXPECT_EQ(tdv::db::EngineConfig(engine.path()).value(path, entry), QStringLiteral("3"));
    EXPECT_EQ(config(QStringLiteral("DECIMAL_CURRENCY")).toInt(), 3);
    EXPECT_EQ(config(QStringLiteral("SUB_CURRENCY_NAME")).toString(), QStringLiteral("Millimes"));
    EXPECT_EQ(DecimalCurrency, 3);
}

// In English the stored French word shows as its entry and is kept while
// that entry stays chosen; another choice stores the word shown.
TEST_F(GlobalParametersTest, SubdivisionWordIsKeptUnlessChanged)
{
    dialogtest::useDeliveredTexts(2);
    Language = 2;
    dialogtest::BoxRecorder boxes;
    {
        TfmParametreGlobaux form;
        // The stored French "Centimes" shows as the English entry "Cents" among the four entries,
        // and OK without a change writes "Centimes" back rather than the shown word.
        EXPECT_EQ(form.cboSubCurrency->currentText(), QStringLiteral("Cents"));
        EXPECT_EQ(form.cboSubCurrency->count(), 4);
        EXPECT_EQ(runModal(form, [&] { click(form.cmdOk); }), tdv::ui::mrOk);
    }
    EXPECT_EQ(config(QStringLiteral("SUB_CURRENCY_NAME")).toString(), QStringLiteral("Centimes"));
    TfmParametreGlobaux form;
    // Choosing entry 1 stores its shown English word, "Mils".
    form.cboSubCurrency->setCurrentIndex(1);
    Q_EMIT form.cboSubCurrency->activated(1);
    EXPECT_EQ(runModal(form, [&] { click(form.cmdOk); }), tdv::ui::mrOk);
    EXPECT_EQ(config(QStringLiteral("SUB_CURRENCY_NAME")).toString(), QStringLiteral("Mils"));
}

// The entity word: "depot" (without accent) is another word; an empty other
// word is asked for and nothing is written; the chosen buttons are saved
// with the other columns and reach the global settings.
TEST_F(GlobalParametersTest, EntityWordAndSavedRow)
{
    dialogtest::BoxRecorder boxes;
    TfmParametreGlobaux form;
    // "depot" is the precondition: as written, without an accent, it matches no fixed button, so
    // "other" is checked and its edit shows the word.
    ASSERT_EQ(EntityWord, QStringLiteral("depot"));
    EXPECT_TRUE(form.rbAutre->isChecked());
    EXPECT_FALSE(form.edAutre->isHidden());
    EXPECT_EQ(form.edAutre->text(), QStringLiteral("depot"));
    EXPECT_TRUE(form.rbFrancais->isChecked());

    form.edCurrencyName->setText(QStringLiteral("Dinar"));
    // An empty other word makes OK show the box and leave the form open. The currency name typed
    // just before is not written either.
    form.edAutre->clear();
    EXPECT_EQ(runModal(form, [&] { click(form.cmdOk); }), dialogtest::StillOpen);
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Désignation des entités"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Veuillez préciser le type d'entités."));
    EXPECT_EQ(config(QStringLiteral("currency_name")).toString(), QStringLiteral("Euro"));
    EXPECT_EQ(config(QStringLiteral("ENTITY")).toString(), QStringLiteral("depot"));

    // Choosing a fixed entity word hides the other-word edit.
    form.rbMagasin->setChecked(true);
    EXPECT_TRUE(form.edAutre->isHidden());
    form.rbTunisien->setChecked(true);
    // "Aucun" stores an empty SUB_CURRENCY_NAME, while the global SubCurrencyName becomes a single
    // space.
    form.cboSubCurrency->setCurrentIndex(2); // "Aucun"
    // Cleared so the count below sees only the restart notice from this OK.
    boxes.boxes.clear();
    EXPECT_EQ(runModal(form, [&] { click(form.cmdOk); }), tdv::ui::mrOk);
    EXPECT_EQ(config(QStringLiteral("currency_name")).toString(), QStringLiteral("Dinar"));
    EXPECT_EQ(config(QStringLiteral("ENTITY")).toString(), QStringLiteral("magasin"));
    EXPECT_EQ(config(QStringLiteral("Table_code_postaux")).toString(), QStringLiteral("ts"));
    EXPECT_EQ(config(QStringLiteral("SUB_CURRENCY_NAME")).toString(), QString());
    EXPECT_EQ(EntityWord, QStringLiteral("magasin"));
    EXPECT_EQ(SubCurrencyName, QStringLiteral(" "));
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(
        boxes.boxes[0].text,
        QStringLiteral("Pour que les modifications soient effectives,\nvous devez redémarrer le programme."));
}

// The language dialog writes setup.ini only for the other language; the
// running program keeps its language.
TEST_F(LanguageDialogTest, WritesOnlyAChange)
{
    // The language shown when the dialog opens, the button then checked, whether Cancel is
    // clicked, and the APP_LANG value expected in setup.ini.
    struct Case {
        int current;
        bool chooseEnglish;
        bool cancel;
        const char *written; // null: the file is left as it was
    };
    // Only a switch confirmed with OK writes: French to English writes EN and English to French
    // writes FR, while keeping the same language or cancelling leaves the file as it was.
    const Case cases[] = {
        {1, true, false, "EN"},    {2, false, false, "FR"},  {1, false, false, nullptr},
        {2, true, false, nullptr}, {1, true, true, nullptr},
    };
    const QString path = AppDir + QStringLiteral("setup.ini");
    // The comment line and the value ZZ make a byte comparison show any rewrite at all, not just a
    // changed APP_LANG.
    const QByteArray original = "; kept as written\n[INTERFACE]\nAPP_LANG=ZZ\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << c.chooseEnglish << c.cancel);
        QFile file(path);
        // The file is rewritten before each case so a write from one case cannot carry over into
        // the next.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(original);
        file.close();
        Language = c.current;
        TfrmLanguage form;
        EXPECT_EQ(form.rbFrench->isChecked(), c.current == 1);
        EXPECT_EQ(form.rbEnglish->isChecked(), c.current == 2);
        (c.chooseEnglish ? form.rbEnglish : form.rbFrench)->setChecked(true);
        const int result = runModal(form, [&] { click(c.cancel ? form.cmdCancel : form.cmdOk); });
        EXPECT_EQ(result, c.cancel ? tdv::ui::mrCancel : tdv::ui::mrOk);
        // The dialog only writes the file; the running program's Language stays at its starting
        // value.
        EXPECT_EQ(Language, c.current);
        if (c.written) {
            EXPECT_EQ(
                tdv::os::IniFile(path).readString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG")),
                QString::fromLatin1(c.written));
        } else {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), original);
            file.close();
        }
    }
    // Language is put back to French because this fixture has no TearDown.
    Language = 1;
}
