// The article picker of the documents and the quick creation dialog it opens:
// what the user types and clicks, and what the caller and the tables get.

#include "catalogue/ArticlePicker.h"
#include "catalogue/TFmQuickListeArticle.h"
#include "catalogue/TQuickCreation.h"
#include "reference_fixture.h"

#include "platform/db/dataset/DataSet.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/NumericEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cmath>

namespace {

// Fixture for the picker tests: four articles in two families, with only F01 created in Famille.
// It also sets up one codification prefix, one warehouse and the tax row that F01 points to.
class ArticlePicker : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        DecimalCurrency = 2;
        // Key order is Num_Ligne, not the code, so AR0003 comes first. AR0001 is unmanaged, AR0002
        // holds 2 under its minimum 5, AR0004 holds 20 over its maximum 10, and AR0003 has no
        // limits; the colour and filter tests rely on these four cases.
        const struct {
            int line;
            const char *code, *name, *family;
            bool managed;
            double min, max, stock;
        } rows[] = {
            {1, "AR0003", "Abat-jour", "F01", true, 0, 0, 4}, // first in key order
            {2, "AR0001", "ABRASIF", "F01", false, 0, 0, 0},
            {3, "AR0002", "Clou 'tête plate'", "F02", true, 5, 50, 2},
            {4, "AR0004", "Abeille", "F02", true, 1, 10, 20},
        };
        // Bound parameters carry the accented and quoted designation as data, so its apostrophes
        // need no escaping in the SQL text.
        for (const auto &r : rows)
            company().exec(
                "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Code_famille, STOCK_GERE, "
                "Stock_Min, Stock_Max, Stock_actuel) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {r.line, QString::fromUtf8(r.code), QString::fromUtf8(r.name), QString::fromUtf8(r.family),
                 r.managed, r.min, r.max, r.stock});
        // Only F01 exists, so the filter test can name F09 as a missing family; its tax code 19
        // matches the tax row inserted below.
        company().exec("INSERT INTO Famille (Code_famille, Libelle, Code_Taxe) VALUES ('F01', 'Outils', 19)");
        // Codification 1 holds the prefix AR that the quick creation test expects in its code base
        // field.
        company().exec("INSERT INTO Codification (numero, Code_article) VALUES (1, 'AR')");
        company().exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Principal')");
        // The tax table lives in the common database, not the company one.
        common().exec("INSERT INTO taxe (Code_taxe, Libelle, Taux) VALUES (19, 'TVA 19', 19)");
    }

    static QString current(TFmQuickListeArticle &picker)
    {
        return picker.tblArticle.fieldByName("Code_article")->asString();
    }
    // Walks the picker's table from first to end and leaves the cursor past the last row, so
    // callers that need a current row call first() or locate again, as the typed search test does.
    static QStringList shown(TFmQuickListeArticle &picker)
    {
        QStringList codes;
        auto &t = picker.tblArticle;
        for (t.first(); !t.eof(); t.next())
            codes << t.fieldByName("Code_article")->asString();
        return codes;
    }
    // Sends only a key press, with no release, straight to the widget; the event is delivered
    // before this returns.
    static void key(QWidget &w, int k)
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
    }
    // Runs `step` on the modal window once it shows.
    template <typename W> static void whenShown(std::function<void(W &)> step)
    {
        // The call that opens a modal window blocks in its own event loop, so the step is queued
        // on a zero timer and runs from inside that loop once the window is active. A failing
        // ASSERT here returns from the lambda only, not from the test.
        QTimer::singleShot(0, [step] {
            auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            step(*w);
        });
    }
};

TEST_F(ArticlePicker, ManagedStockOnlyKeepsThePickerOpenOnAnArticleWithoutStock)
{
    // With StockGereOnly set, OK on the unmanaged AR0001 gives a single box captioned "Gestion
    // stocks" and leaves the window open with no modal result.
    TFmQuickListeArticle picker;
    picker.StockGereOnly = true;
    picker.show();
    ASSERT_TRUE(picker.tblArticle.locate("Code_article", "AR0001"));
    press(picker, "cmdOk");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().caption, QStringLiteral("Gestion stocks"));
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(picker.modalResult(), tdv::ui::mrNone);

    // A managed article is taken, and the data module's article follows.
    module->Article.open();
    // SetLocateArticle(true) makes a pick also move the data module's open Article table to the
    // chosen code, which the next checks read.
    picker.SetLocateArticle(true);
    ASSERT_TRUE(picker.tblArticle.locate("Code_article", "AR0002"));
    press(picker, "cmdOk");
    EXPECT_EQ(picker.modalResult(), tdv::ui::mrOk);
    EXPECT_EQ(module->Article.fieldByName("Code_article")->asString(), QStringLiteral("AR0002"));
    EXPECT_EQ(current(picker), QStringLiteral("AR0002")); // still there once the search is undone
}

TEST_F(ArticlePicker, TypedDesignationNarrowsTheListAndPickArticleReturnsTheChoice)
{
    whenShown<TFmQuickListeArticle>([](TFmQuickListeArticle &picker) {
        // The search ignores letter case: "ab" finds Abat-jour, ABRASIF and Abeille, listed in key
        // order AR0003, AR0001, AR0004, and the title reads (1/3) for the current match out of
        // three.
        picker.edSearch1->setText(QStringLiteral("ab"));
        QApplication::processEvents(); // the count follows the first matches
        EXPECT_TRUE(picker.windowTitle().endsWith(QStringLiteral("(1/3)")))
            << picker.windowTitle().toStdString();
        EXPECT_EQ(shown(picker), (QStringList{"AR0003", "AR0001", "AR0004"}));
        // The apostrophe typed in the search is matched as a plain character, narrowing the list
        // to AR0002 alone.
        picker.edSearch1->setText(QStringLiteral("clou 't"));
        EXPECT_EQ(shown(picker), (QStringList{"AR0002"}));
        // shown() left the cursor at the end; first() puts it back on AR0002 so that OK returns
        // this code.
        picker.tblArticle.first();
        picker.cmdOk->click();
    });
    // pickArticle opens the picker modally, so the queued step runs during this call and the code
    // taken with OK comes back.
    EXPECT_EQ(tdv::catalogue::pickArticle(nullptr), QStringLiteral("AR0002"));

    // Cancel gives nothing; the next pick starts on the whole list again.
    whenShown<TFmQuickListeArticle>([](TFmQuickListeArticle &picker) {
        EXPECT_TRUE(picker.edSearch1->text().isEmpty());
        EXPECT_EQ(shown(picker).size(), 4);
        picker.cmdCancel->click();
    });
    // Cancel yields an empty string.
    EXPECT_EQ(tdv::catalogue::pickArticle(nullptr), QString());
}

TEST_F(ArticlePicker, ADesignationSearchCountsEveryMatchAndReadsOnInKeyOrder)
{
    // 300 more articles whose designation begins with "Vis", codes in an
    // order unlike their designations'.
    company().beginTransaction();
    for (int i = 0; i < 300; ++i)
        company().exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, STOCK_GERE) VALUES (?, ?, ?, 1)",
            {10 + i, QStringLiteral("V%1").arg(299 - i, 4, 10, QLatin1Char('0')),
             QStringLiteral("Vis n° %1").arg(i)});
    company().commit();
    TFmQuickListeArticle picker;
    picker.show();
    // "vis" matches all 300 new rows and none of the four fixture articles.
    picker.edSearch1->setText(QStringLiteral("vis"));
    QApplication::processEvents(); // the count follows the first matches
    // The title counts all 300 matches even though the table has loaded only part of them.
    EXPECT_TRUE(picker.windowTitle().endsWith(QStringLiteral("(1/300)")))
        << picker.windowTitle().toStdString();
    EXPECT_LT(picker.tblArticle.rowCount(), 300); // the first matches, not every one
    // Key order: by line number, codes running the other way.
    EXPECT_EQ(picker.tblArticle.fieldByName("Code_article")->asString(), QStringLiteral("V0299"));
    const QStringList codes = shown(picker); // reading on reaches every match, in key order
    ASSERT_EQ(codes.size(), 300);
    EXPECT_EQ(codes.last(), QStringLiteral("V0000"));
    // "vis n° 29" matches Vis n° 29 and Vis n° 290 to 299: 1 + 10 = 11.
    picker.edSearch1->setText(QStringLiteral("vis n° 29"));
    QApplication::processEvents();
    EXPECT_TRUE(picker.windowTitle().endsWith(QStringLiteral("(1/11)")))
        << picker.windowTitle().toStdString();
}

// The Cancel button and the Escape key end Execute with different results: mrNo for the button,
// mrCancel for the key.
TEST_F(ArticlePicker, ResultsOfCancelAndEscape)
{
    TFmQuickListeArticle picker;
    whenShown<TFmQuickListeArticle>([](TFmQuickListeArticle &p) { p.cmdCancel->click(); });
    EXPECT_EQ(picker.Execute(), tdv::ui::mrNo);
    whenShown<TFmQuickListeArticle>([](TFmQuickListeArticle &p) { key(p, Qt::Key_Escape); });
    EXPECT_EQ(picker.Execute(), tdv::ui::mrCancel);
}

TEST_F(ArticlePicker, ProductionModeShowsComposedArticlesUntilASearch)
{
    // AR0004 is made the only composed article. Production mode starts the list on composed
    // articles only, hides the add button and titles the window for them.
    company().exec("UPDATE Article SET Compose = 1 WHERE Code_article = 'AR0004'");
    TFmQuickListeArticle picker;
    picker.SetMode(QStringLiteral("production"));
    picker.show();
    EXPECT_EQ(shown(picker), (QStringList{"AR0004"}));
    EXPECT_FALSE(picker.cmdAdd->isVisible());
    EXPECT_TRUE(picker.windowTitle().startsWith(QStringLiteral("Articles composés")));
    // A designation search replaces the composed-only filter; the caller
    // checks the article it gets.
    picker.edSearch1->setText(QStringLiteral("ab"));
    // After "ab" the list holds all three matches, the composed AR0004 alongside the plain AR0003
    // and AR0001.
    EXPECT_EQ(shown(picker), (QStringList{"AR0003", "AR0001", "AR0004"}));
}

TEST_F(ArticlePicker, FilterPanelCriteriaAndF11)
{
    TFmQuickListeArticle picker;
    picker.show();
    // "ab" filters the list down to three rows before the F11 presses.
    picker.edSearch1->setText(QStringLiteral("ab"));
    // A filtered list with the panel hidden: F11 first clears the filter only.
    key(picker, Qt::Key_F11);
    EXPECT_FALSE(picker.Panel3->isVisible());
    EXPECT_EQ(shown(picker).size(), 4);
    // A second F11, with the list now unfiltered, opens the criteria panel with the designation
    // option checked.
    key(picker, Qt::Key_F11);
    ASSERT_TRUE(picker.Panel3->isVisible());
    EXPECT_TRUE(picker.rbDesignation->isChecked());

    picker.rbCritere->click();
    picker.chkFamille->setChecked(true);
    // F09 is absent from Famille, so filtering is refused with one box.
    picker.edCboFamille->setText(QStringLiteral("F09"));
    press(picker, "cmdFiltre");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("La famille sélectionnée n'existe pas !"));
    EXPECT_EQ(shown(picker).size(), 4); // the list keeps its filter

    // F01 holds AR0003 (managed) and AR0001 (not managed). The not-managed option keeps only
    // AR0001; the any-stock option keeps both, in key order.
    picker.edCboFamille->setText(QStringLiteral("F01"));
    picker.rbNonGerer->setChecked(true);
    press(picker, "cmdFiltre");
    EXPECT_EQ(shown(picker), (QStringList{"AR0001"}));
    picker.rbAny->setChecked(true);
    press(picker, "cmdFiltre");
    EXPECT_EQ(shown(picker), (QStringList{"AR0003", "AR0001"}));

    // With no criterion ticked, filtering asks for one; the all-articles option then brings back
    // the four rows.
    picker.chkFamille->setChecked(false);
    press(picker, "cmdFiltre");
    EXPECT_EQ(boxes.last().text, QStringLiteral("Veuillez indiquer un critère."));
    picker.rbAllArticle->click();
    press(picker, "cmdFiltre");
    EXPECT_EQ(shown(picker).size(), 4);

    // A code asked in a box: found letter case aside, or said to be missing.
    inputs << QStringLiteral("ar0004") << QStringLiteral("ZZ");
    // The two strings queued in inputs serve as the answers, one per click. "ar0004" finds AR0004
    // despite the lower case, and "ZZ" gets a box naming the missing code.
    picker.rbCodeArticle->click();
    EXPECT_EQ(current(picker), QStringLiteral("AR0004"));
    picker.rbCodeArticle->click();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Désolé, article inexistant !  ZZ"));
}

TEST_F(ArticlePicker, RowsColouredByStockAndSortedByTitle)
{
    TFmQuickListeArticle picker;
    picker.show();
    // The background role of column 0 in the grid model carries each row's stock colour.
    auto *model = picker.ItemsGrid->dataModel();
    const auto background = [&](int row) {
        return model->data(model->index(row, 0), Qt::BackgroundRole).value<QColor>();
    };
    // Key order: AR0003 managed without limits, AR0001 not managed, AR0002
    // under its minimum, AR0004 over its maximum.
    for (const QColor &c : {QColor(0, 255, 0), QColor(Qt::red), QColor(0, 255, 255)})
        EXPECT_NE(background(0), c);
    // Green for the unmanaged AR0001, red for AR0002 at 2 under its minimum 5, and cyan for AR0004
    // at 20 over its maximum 10.
    EXPECT_EQ(background(1), QColor(0, 255, 0));
    EXPECT_EQ(background(2), QColor(Qt::red));
    EXPECT_EQ(background(3), QColor(0, 255, 255));

    picker.tblArticle.locate("Code_article", "AR0002");
    // A click on the family title sorts by Code_famille: the F01 rows AR0003 and AR0001 keep their
    // key order, then come the F02 rows AR0002 and AR0004.
    Q_EMIT picker.ItemsGrid->titleClicked(7, QStringLiteral("Code_famille"));
    EXPECT_EQ(shown(picker), (QStringList{"AR0003", "AR0001", "AR0002", "AR0004"}));
    Q_EMIT picker.ItemsGrid->titleClicked(0, QStringLiteral("Code_article"));
    EXPECT_EQ(shown(picker), (QStringList{"AR0001", "AR0002", "AR0003", "AR0004"}));
    // A click on the price title is expected to leave the code order from the previous sort
    // unchanged.
    Q_EMIT picker.ItemsGrid->titleClicked(2, QStringLiteral("VpuVenteTtc"));
    EXPECT_EQ(shown(picker), (QStringList{"AR0001", "AR0002", "AR0003", "AR0004"}));
}

TEST_F(ArticlePicker, QuickCreationFromThePicker)
{
    TFmQuickListeArticle picker;
    picker.show();
    whenShown<TQuickCreation>([](TQuickCreation &dialog) {
        // The dialog proposes AR plus the next free number, 0005 after AR0004. After Valider,
        // Valider is disabled, and Ajouter readies 0006.
        EXPECT_EQ(dialog.edCodeBase->text(), QStringLiteral("AR"));
        EXPECT_EQ(dialog.edCode->text(), QStringLiteral("0005"));
        dialog.setFamily(QStringLiteral("F01"));
        dialog.edDesignation->setText(QStringLiteral("Marteau"));
        // 119 including tax with F01's 19% rate should be stored as 100 excluding tax plus 19 of
        // tax: 119 / 1.19 = 100.
        dialog.edPuTtc->setValue(119);
        dialog.cmdValider->click();
        EXPECT_FALSE(dialog.cmdValider->isEnabled());
        dialog.cmdAjouter->click();
        EXPECT_EQ(dialog.edCode->text(), QStringLiteral("0006"));
        // Refused: the same designation again; nothing more is written.
        dialog.setFamily(QStringLiteral("F01"));
        // The duplicate check ignores letter case, so MARTEAU is refused against Marteau.
        dialog.edDesignation->setText(QStringLiteral("MARTEAU"));
        dialog.edPuTtc->setValue(10);
        dialog.cmdValider->click();
        dialog.cmdTerminer->click();
    });
    // cmdAdd opens the dialog modally, so the queued step above runs during this call.
    press(picker, "cmdAdd");
    EXPECT_EQ(boxes.last().text, QStringLiteral("Désignation d'article déjà saisie."));
    EXPECT_EQ(count(company(),
                    "SELECT COUNT(*) FROM Article WHERE Code_article = 'AR0005' AND Pu_Vente_HT = 100 "
                    "AND montant_tva = 19 AND PU_VENTE_TTC = 119"),
              1);
    // Four fixture rows plus Marteau make five; the refused duplicate added nothing.
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Article"), 5);
    // Quick creation also writes a managed Stocks row for the new code.
    EXPECT_EQ(
        count(company(), "SELECT COUNT(*) FROM Stocks WHERE Code_article = 'AR0005' AND STOCK_GERE = 1"), 1);
    EXPECT_EQ(current(picker), QStringLiteral("AR0005")); // the new article is in the list, current
    // The lock on the article table is given back.
    tdv::db::Database other(&module->Session1, QStringLiteral("other"));
    other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
    other.open();
    EXPECT_NO_THROW(other.lockTable(QStringLiteral("Article")));

    // Below level 3 the dialog does not open.
    UserLevel = 2;
    const int before = int(boxes.size());
    press(picker, "cmdAdd");
    // Exactly one more box, the refusal, appears, and no article is written.
    EXPECT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Article"), 5);
}

} // namespace

namespace {

// The picker and the quick creation dialog as a user sees them, written to
// the files TRADIVO_ARTICLE_PICKER_PNG and TRADIVO_QUICK_CREATION_PNG name.
TEST_F(ArticlePicker, Pictures)
{
    const QString pickerPng = qEnvironmentVariable("TRADIVO_ARTICLE_PICKER_PNG");
    const QString dialogPng = qEnvironmentVariable("TRADIVO_QUICK_CREATION_PNG");
    // Nothing is drawn unless at least one variable names a file; each picture is written only
    // when its own variable is set.
    if (pickerPng.isEmpty() && dialogPng.isEmpty())
        GTEST_SKIP() << "TRADIVO_ARTICLE_PICKER_PNG / TRADIVO_QUICK_CREATION_PNG name the pictures to write";
    // The four fixture articles are replaced by twenty, numbered in code order.
    company().exec("DELETE FROM Article");
    const struct {
        const char *code, *name, *reference, *family;
        double ht, achat, min, max, stock;
        bool managed;
    } rows[] = {
        {"AR0001", "Abrasif grain 120", "AB-120", "QUIN", 2.40, 1.10, 10, 200, 64, true},
        {"AR0002", "Ampoule LED E27 9 W", "LED-927", "ELEC", 4.90, 2.30, 20, 300, 12, true},
        {"AR0003", "Boulon tête hexagonale M8x40", "", "QUIN", 0.35, 0.12, 100, 2000, 850, true},
        {"AR0004", "Cheville nylon 8 mm", "", "QUIN", 0.08, 0.02, 500, 5000, 2400, true},
        {"AR0005", "Clé à molette 250 mm", "CM-250", "OUTI", 18.50, 9.75, 2, 20, 6, true},
        {"AR0006", "Colle néoprène 500 ml", "", "DROG", 11.20, 5.60, 5, 40, 55, true},
        {"AR0007", "Disque à tronçonner 125 mm", "DT-125", "OUTI", 3.10, 1.45, 20, 150, 90, true},
        {"AR0008", "Écrou frein M8", "", "QUIN", 0.12, 0.04, 200, 3000, 1200, true},
        {"AR0009", "Forfait livraison", "", "SERV", 15.00, 0, 0, 0, 0, false},
        {"AR0010", "Gaine ICTA 20 mm (25 m)", "", "ELEC", 14.90, 7.80, 4, 40, 17, true},
        {"AR0011", "Joint fibre 3/4\"", "", "PLOM", 0.45, 0.15, 50, 500, 120, true},
        {"AR0012", "Mèche béton 8 x 120", "MB-8120", "OUTI", 3.80, 1.70, 10, 80, 33, true},
        {"AR0013", "Main d'œuvre (heure)", "", "SERV", 38.00, 0, 0, 0, 0, false},
        {"AR0014", "Niveau à bulle 60 cm", "NB-60", "OUTI", 16.40, 8.10, 2, 15, 4, true},
        {"AR0015", "Pince multiprise 250 mm", "PM-250", "OUTI", 14.60, 7.20, 3, 20, 1, true},
        {"AR0016", "Raccord laiton 20/27", "", "PLOM", 2.95, 1.30, 20, 200, 76, true},
        {"AR0017", "Rondelle plate M8", "", "QUIN", 0.04, 0.01, 500, 5000, 3100, true},
        {"AR0018", "Scie égoïne 500 mm", "SE-500", "OUTI", 21.00, 10.40, 2, 12, 7, true},
        {"AR0019", "Tournevis cruciforme PH2", "TV-PH2", "OUTI", 5.60, 2.50, 5, 40, 22, true},
        {"AR0020", "Vis à bois 4x40 (boîte de 200)", "VB-440", "QUIN", 6.30, 2.90, 10, 100, 41, true},
    };
    int line = 0;
    for (const auto &r : rows) {
        ++line;
        // montant_tva is 20% of the price excluding tax, rounded to cents: 2.40 gives
        // round(48)/100 = 0.48, and 0.35 gives round(7)/100 = 0.07.
        company().exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Reference, Code_famille, "
            "STOCK_GERE, Stock_Min, Stock_Max, Stock_actuel, Pu_Vente_HT, Pu_achat_HT, Type_Calcul, "
            "Taux_Taxe, montant_tva) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 20, ?)",
            {line, QString::fromUtf8(r.code), QString::fromUtf8(r.name), QString::fromUtf8(r.reference),
             QString::fromUtf8(r.family), r.managed, r.min, r.max, r.stock, r.ht, r.achat,
             std::round(r.ht * 20) / 100});
    }
    ConcatArticle = QStringLiteral(" - ");
    if (!pickerPng.isEmpty()) {
        TFmQuickListeArticle picker;
        picker.show();
        // AR0005 is made current so the picture shows a selected row.
        picker.tblArticle.locate("Code_article", "AR0005");
        QApplication::processEvents();
        ASSERT_TRUE(picker.grab().save(pickerPng));
    }
    if (!dialogPng.isEmpty()) {
        TQuickCreation dialog;
        dialog.SetMode(QStringLiteral("quickliste"));
        dialog.show();
        dialog.setFamily(QStringLiteral("F01"));
        dialog.edDesignation->setText(QStringLiteral("Marteau de coffreur"));
        dialog.edReference->setText(QStringLiteral("MC-600"));
        dialog.edPuAchat->setValue(14.5);
        dialog.edPuTtc->setValue(29.9);
        // Runs the dialog's calculation on the entered prices before the grab, so the picture
        // shows the computed fields.
        dialog.calculate();
        QApplication::processEvents();
        ASSERT_TRUE(dialog.grab().save(dialogPng));
    }
}

} // namespace
