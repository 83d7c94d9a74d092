/*
 * Checks the Translator. attachTranslation ties a window to the store section named after it,
 * fills each named control from keys of the form control.Property, and applies them again whenever
 * the language or the store changes. SampleWindow builds a dialog whose controls carry the names
 * used in Store. TranslatorTest installs that store before each test and restores French and an
 * empty store afterwards, because the Translator is one shared instance. The tests cover French
 * fallback, right-to-left layout for Arabic, the languageChanged signal, a per-window update
 * callback, and which dotless keys may set properties of the form itself.
 */
#include "platform/i18n/Translator.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace tdv::i18n;

namespace {

// Tab1 addresses a tab by index, while tsFirst.Caption names the page widget. Combo items are
// split on \n, and grid headers use ColumnN. cmdCancel is French only, edName has no Arabic texts,
// and lblMissing names no control in the window.
const char *const Store = R"(
[TfmSample]
Caption = Fenêtre d'essai | Sample window | نافذة تجريبية
lblName.Caption = "&Nom : " | "&Name: " | "&الاسم : "
cmdOk.Caption = &Valider | &OK | &موافق
cmdOk.Hint = Enregistrer la fiche | Save the record
cmdCancel.Caption = &Annuler
grpOptions.Caption = Options | Settings
edName.Hint = nom du client | customer name
edName.PlaceholderText = saisir le nom | type the name
actPrint.Caption = &Imprimer | &Print
mnFile.Caption = &Fichier | &File
tabs.Tab1 = Second | Second tab
tsFirst.Caption = Premier | First tab
cboKind.Items = Dépôt\nMagasin\nService | Store\nShop\nDepartment
grdUsers.Column0 = Utilisateur | User
grdUsers.Column1 = Connecté | Connected
lblMissing.Caption = Absent | Missing
strmsgSaved = Fiche enregistrée | Record saved
strstrOnlyFrench = Seulement en français
)";

// A window built the way the forms are: every control carries its name.
struct SampleWindow {
    // Every widget ends up under form through the layouts, the menu bar and the tabs, so deleting
    // form in the destructor frees them all.
    QDialog *form = new QDialog;
    QLabel *lblName = new QLabel(QStringLiteral("Nom"));
    QLineEdit *edName = new QLineEdit;
    QPushButton *cmdOk = new QPushButton(QStringLiteral("OK"));
    // The built-in text differs from every store text, so a check can tell whether it was
    // replaced.
    QPushButton *cmdCancel = new QPushButton(QStringLiteral("Cancel at design"));
    QGroupBox *grpOptions = new QGroupBox;
    QComboBox *cboKind = new QComboBox;
    QTabWidget *tabs = new QTabWidget;
    QWidget *tsFirst = new QWidget;
    // No object name. Its tab is reached only through tabs.Tab1.
    QWidget *tsSecond = new QWidget;
    QTableWidget *grdUsers = new QTableWidget(0, 2);
    QMenuBar *menuBar = new QMenuBar;
    // Set in the constructor through the menu bar.
    QMenu *mnFile = nullptr;
    QAction *actPrint = nullptr;

    SampleWindow()
    {
        // The form's object name is the section it is translated from.
        form->setObjectName("TfmSample");
        auto name = [](QObject *o, const char *n) { o->setObjectName(QLatin1String(n)); };
        name(lblName, "lblName");
        name(edName, "edName");
        name(cmdOk, "cmdOk");
        name(cmdCancel, "cmdCancel");
        name(grpOptions, "grpOptions");
        name(cboKind, "cboKind");
        name(tabs, "tabs");
        name(tsFirst, "tsFirst");
        name(grdUsers, "grdUsers");
        // Three items, to match the three lines of cboKind.Items.
        cboKind->addItems({"a", "b", "c"});
        tabs->addTab(tsFirst, "1");
        tabs->addTab(tsSecond, "2");
        mnFile = menuBar->addMenu("F");
        name(mnFile, "mnFile");
        actPrint = mnFile->addAction("P");
        name(actPrint, "actPrint");
        auto *layout = new QVBoxLayout(form);
        layout->setMenuBar(menuBar);
        auto *groupLayout = new QVBoxLayout(grpOptions);
        groupLayout->addWidget(cboKind);
        for (QWidget *w : {(QWidget *)lblName, (QWidget *)edName, (QWidget *)cmdOk, (QWidget *)cmdCancel,
                           (QWidget *)grpOptions, (QWidget *)tabs, (QWidget *)grdUsers})
            layout->addWidget(w);
    }
    ~SampleWindow() { delete form; }

    // horizontalHeaderItem is null until a header item is set, so this is valid only after the
    // grid's columns have been translated.
    QString header(int column) const { return grdUsers->horizontalHeaderItem(column)->text(); }
};

class TranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared Translator is reset to French and the sample store before each test.
        Translator::instance().setLanguage(French);
        Translator::instance().setStore(TranslationStore::fromText(QString::fromUtf8(Store)));
    }
    void TearDown() override
    {
        Translator::instance().setLanguage(French);
        Translator::instance().setStore(TranslationStore());
    }
};

} // namespace

TEST_F(TranslatorTest, AttachedWindowFollowsTheLanguageOnTheSameWidgets)
{
    SampleWindow w;
    // With no section given, the form's object name picks the section.
    attachTranslation(w.form);

    EXPECT_EQ(w.form->windowTitle(), QString::fromUtf8("Fenêtre d'essai"));
    EXPECT_EQ(w.lblName->text(), "&Nom : ");
    EXPECT_EQ(w.cmdOk->text(), "&Valider");
    EXPECT_EQ(w.cmdOk->toolTip(), "Enregistrer la fiche");
    EXPECT_EQ(w.grpOptions->title(), "Options");
    EXPECT_EQ(w.edName->toolTip(), "nom du client");
    EXPECT_EQ(w.edName->placeholderText(), "saisir le nom");
    EXPECT_EQ(w.actPrint->text(), "&Imprimer");
    EXPECT_EQ(w.mnFile->title(), "&Fichier");
    EXPECT_EQ(w.tabs->tabText(0), "Premier");
    EXPECT_EQ(w.tabs->tabText(1), "Second");
    EXPECT_EQ(w.cboKind->itemText(1), "Magasin");
    EXPECT_EQ(w.header(0), "Utilisateur");

    // Kept to show that a language change updates the same widgets instead of rebuilding the
    // window.
    QLabel *const labelBefore = w.form->findChild<QLabel *>("lblName");
    w.edName->setText("Dupont"); // what the user typed survives the change
    setLanguage(English);

    EXPECT_EQ(w.form->windowTitle(), "Sample window");
    EXPECT_EQ(w.lblName->text(), "&Name: ");
    EXPECT_EQ(w.cmdOk->text(), "&OK");
    EXPECT_EQ(w.cmdOk->toolTip(), "Save the record");
    EXPECT_EQ(w.grpOptions->title(), "Settings");
    EXPECT_EQ(w.edName->toolTip(), "customer name");
    EXPECT_EQ(w.edName->placeholderText(), "type the name");
    EXPECT_EQ(w.actPrint->text(), "&Print");
    EXPECT_EQ(w.mnFile->title(), "&File");
    EXPECT_EQ(w.tabs->tabText(0), "First tab");
    EXPECT_EQ(w.tabs->tabText(1), "Second tab");
    EXPECT_EQ(w.cboKind->itemText(0), "Store");
    EXPECT_EQ(w.cboKind->itemText(2), "Department");
    EXPECT_EQ(w.header(1), "Connected");

    EXPECT_EQ(w.form->findChild<QLabel *>("lblName"), labelBefore);
    EXPECT_EQ(w.edName->text(), "Dupont");
    // Items are renamed in place, not added.
    EXPECT_EQ(w.cboKind->count(), 3);

    setLanguage(French);
    EXPECT_EQ(w.cmdOk->text(), "&Valider");
    EXPECT_EQ(w.tabs->tabText(0), "Premier");
}

TEST_F(TranslatorTest, TextMissingInALanguageShowsTheFrenchOne)
{
    SampleWindow w;
    attachTranslation(w.form);
    setLanguage(English);
    // cmdCancel has only French, so English shows it. message falls back the same way for bare
    // keys.
    EXPECT_EQ(w.cmdCancel->text(), "&Annuler");
    EXPECT_EQ(message("TfmSample", "strstrOnlyFrench"), QString::fromUtf8("Seulement en français"));
    EXPECT_EQ(message("TfmSample", "strmsgSaved"), "Record saved");

    // A control the store does not know keeps the text it was built with.
    auto *extra = new QPushButton("Built in code", w.form);
    // Added after attaching and unknown to the store, so Arabic leaves its text alone. edName.Hint
    // has no Arabic, so its tooltip stays French.
    extra->setObjectName("cmdExtra");
    setLanguage(Arabic);
    EXPECT_EQ(extra->text(), "Built in code");
    EXPECT_EQ(w.edName->toolTip(), "nom du client");
    EXPECT_EQ(w.cmdOk->text(), QString::fromUtf8("&موافق"));
}

TEST_F(TranslatorTest, MessagesOutsideTheStore)
{
    // An unknown key gives back the key itself unless a default is given. An unknown section also
    // gives the default.
    EXPECT_EQ(message("TfmSample", "strmsgUnknown"), "strmsgUnknown");
    EXPECT_EQ(message("TfmSample", "strmsgUnknown", "Texte par défaut"), "Texte par défaut");
    EXPECT_EQ(message("TfmUnknown", "strmsgSaved", "défaut"), "défaut");

    // byLanguage picks the second text only under English, so Arabic gets the first.
    EXPECT_EQ(byLanguage("Oui", "Yes"), "Oui");
    setLanguage(English);
    EXPECT_EQ(byLanguage("Oui", "Yes"), "Yes");
    setLanguage(Arabic);
    EXPECT_EQ(byLanguage("Oui", "Yes"), "Oui");
}

TEST_F(TranslatorTest, ArabicLaysWindowsOutRightToLeft)
{
    SampleWindow w;
    attachTranslation(w.form);
    EXPECT_EQ(w.form->layoutDirection(), Qt::LeftToRight);

    setLanguage(Arabic);
    EXPECT_EQ(w.form->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(w.cmdOk->layoutDirection(), Qt::RightToLeft);
    // The application-wide direction flips along with the windows.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(w.form->windowTitle(), QString::fromUtf8("نافذة تجريبية"));

    // A window created while Arabic is active is mirrored from the start.
    SampleWindow later;
    // Section named explicitly. It is attached after Arabic is already active.
    attachTranslation(later.form, "TfmSample");
    EXPECT_EQ(later.form->layoutDirection(), Qt::RightToLeft);

    setLanguage(English);
    EXPECT_EQ(w.form->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(later.form->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(TranslatorTest, LanguageChangesAreSignalledAndBadNumbersRefused)
{
    QSignalSpy spy(&Translator::instance(), &Translator::languageChanged);
    setLanguage(English);
    setLanguage(English); // no change, no signal
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), English);

    // Each out-of-range number throws and leaves both the language and the signal count unchanged.
    for (int bad : {0, 4, -1}) {
        EXPECT_THROW(setLanguage(bad), std::invalid_argument) << bad;
        EXPECT_EQ(language(), English);
    }
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(TranslatorTest, WindowsOwnUpdateRunsAtEachTranslationAndStopsWithTheWindow)
{
    int updates = 0;
    QString kept;
    {
        SampleWindow w;
        // Runs once at attach time and again after each language change, so kept always holds the
        // current language's message.
        attachTranslation(w.form, "TfmSample", [&] {
            ++updates;
            kept = message("TfmSample", "strmsgSaved");
        });
        EXPECT_EQ(updates, 1);
        EXPECT_EQ(kept, QString::fromUtf8("Fiche enregistrée"));
        setLanguage(English);
        EXPECT_EQ(updates, 2);
        EXPECT_EQ(kept, "Record saved");

        // Attaching again replaces the binding rather than adding one.
        int second = 0;
        attachTranslation(w.form, "TfmSample", [&] { ++second; });
        setLanguage(French);
        EXPECT_EQ(updates, 2);
        // second ran at attach and at the switch to French. The first callback never ran again.
        EXPECT_EQ(second, 2);
        // A single TranslationBinding child remains on the form.
        EXPECT_EQ(w.form->findChildren<TranslationBinding *>().size(), 1);
    }
    setLanguage(Arabic); // the window is gone: nothing runs, nothing crashes
    EXPECT_EQ(updates, 2);
}

TEST_F(TranslatorTest, NewStoreRetranslatesAttachedWindows)
{
    SampleWindow w;
    attachTranslation(w.form);
    // The new store is applied to attached windows as soon as it is set.
    Translator::instance().setStore(
        TranslationStore::fromText("[TfmSample]\ncmdOk.Caption = &Confirmer | &Confirm\n"));
    EXPECT_EQ(w.cmdOk->text(), "&Confirmer");
    EXPECT_EQ(w.lblName->text(), "&Nom : "); // texts no longer in the store stay as they were
}

TEST_F(TranslatorTest, MessageKeysAndDotlessKeysLeaveTheFormAlone)
{
    // Keys without a control name are form properties only for the known
    // words: a message key must never reach a Qt property of the form.
    Translator::instance().setStore(TranslationStore::fromText("[TfmSample]\n"
                                                               "Hint = aide | help\n"
                                                               "objectName = renamed\n"
                                                               "strmsgX = message\n"));
    SampleWindow w;
    attachTranslation(w.form);
    // Hint may be set on the form by a dotless key. objectName and a message key may not, so the
    // name is unchanged, and with no Caption the title stays empty.
    EXPECT_EQ(w.form->toolTip(), "aide");
    EXPECT_EQ(w.form->objectName(), "TfmSample");
    EXPECT_EQ(w.form->windowTitle(), "");
}

TEST_F(TranslatorTest, FormWithoutSectionNameFindsItsSection)
{
    SampleWindow w;
    w.form->setObjectName("fmSample"); // the form's name, the section is its class name
    attachTranslation(w.form);
    // The section is found even though the object name differs from it.
    EXPECT_EQ(w.cmdOk->text(), "&Valider");

    SampleWindow other;
    other.form->setObjectName("fmOther"); // no section: the window keeps its texts
    attachTranslation(other.form);
    // With no section, the design text and left-to-right layout are kept.
    EXPECT_EQ(other.cmdOk->text(), "OK");
    EXPECT_EQ(other.form->layoutDirection(), Qt::LeftToRight);
}
