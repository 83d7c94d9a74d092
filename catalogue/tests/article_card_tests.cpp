// The article card over a folder with two articles and two warehouses: what
// it shows, the panels it keeps in step, and the locks it gives back.

#include "catalogue/ArticleCard.h"
#include "catalogue/ArticleStockPanel.h"
#include "catalogue/TfmArticle.h"
#include "reference_fixture.h"

#include "platform/db/Errors.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/NumericEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace {

// The fixture builds family QUINC, warehouses DP01 and DP02, one brand, one unit, articles AR0001
// and AR0002, and a three-line price grid for AR0001. It leaves the Article dataset open on its
// first row.
class ArticleCardTest : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        // The tests read the expert edition and two currency decimals. TearDown sets
        // DecimalCurrency back to 0.
        Edition = QStringLiteral("expert");
        DecimalCurrency = 2;
        auto &db = company();
        // The folder upgrade adds the bar-code type to every folder it opens.
        db.exec("ALTER TABLE Art_anx ADD COLUMN CODE_BARRE_TYPE VARCHAR(10)");
        // The family carries sales account 700100, which the first test expects to see on the
        // card.
        db.exec(
            "INSERT INTO famille (ID, Code_famille, Libelle, PARENT, Code_Taxe, Compte_Vente, Compte_Achat) "
            "VALUES (1, 'QUINC', 'Quincaillerie', 0, 0, '700100', '600100')");
        db.exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('DP01', 'Dépôt central')");
        db.exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('DP02', 'Magasin Nord')");
        db.exec("INSERT INTO Marque (Code_Marque, NOM_MARQUE) VALUES (1, 'Fixnor')");
        db.exec("INSERT INTO Unite_Mesure (Code_UM, Unite_Mesure) VALUES (1, 'Pièce')");
        // Each row holds Num_Ligne, code, name, reference, purchase price, sale price, tax rate,
        // Type_Calcul, Enable_Tarif and current stock. AR0001 has 120 in stock and prices enabled;
        // AR0002 has neither.
        const QList<QVariantList> articles{
            {1, "AR0001", "Vis à bois 4x40 (boîte de 200)", "VB-440", 6.5, 9.9, 19.0, 1, true, 120.0},
            {2, "AR0002", "Cheville nylon 8 mm", "CN-8", 2.1, 3.4, 19.0, 1, false, 0.0},
        };
        for (const QVariantList &a : articles) {
            // The list has 10 values plus a[4] twice, which fill the 12 placeholders. The purchase
            // price therefore also serves as PAMP and PU_REVIENT.
            db.exec(
                "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Reference, Pu_achat_HT, "
                "Pu_Vente_HT, "
                "Taux_Taxe, Type_Calcul, Enable_Tarif, Stock_actuel, Code_famille, Code_depot, STOCK_GERE, "
                "PAMP, PU_REVIENT, Code_Marque, Code_UM, POID_NET, POID_BRUT) VALUES (?, ?, ?, ?, ?, ?, ?, "
                "?, "
                "?, ?, 'QUINC', 'DP01', 1, ?, ?, 1, 1, 1.2, 1.3)",
                a + QVariantList{a[4], a[4]});
            // Each bar code is "61300000000" followed by Num_Ligne, for example 613000000001 for
            // AR0001. The warranty is 365.
            db.exec("INSERT INTO Art_anx (Num_Ligne, Code_article, Code_barre, duree_garantie) VALUES (?, ?, "
                    "?, 365)",
                    {a[0], a[1], QStringLiteral("61300000000%1").arg(a[0].toInt())});
            db.exec("INSERT INTO Stocks (Num_Ligne, Code_article) VALUES (?, ?)", {a[0], a[1]});
        }
        // Each line is Num_Ligne, Indice, Valeur, Qte_Min and Qte_Max, all for AR0001. AR0002 gets
        // no price lines, so its grid is empty.
        const QList<QVariantList> grid{{1, 1, 9.9, 1, 9}, {2, 2, 9.2, 10, 49}, {3, 3, 8.6, 50, 500}};
        for (const QVariantList &r : grid)
            db.exec(
                "INSERT INTO Tarif (Num_Ligne, Indice, Code_article, Type_tarif, Valeur, Qte_Min, Qte_Max) "
                "VALUES (?, ?, 'AR0001', 'T', ?, ?, ?)",
                r);
        // Every annex row gets the Code128 type.
        db.exec("UPDATE Art_anx SET CODE_BARRE_TYPE = 'bcCode128'");
        module->Article.open();
        module->Article.first();
    }
    void TearDown() override
    {
        DecimalCurrency = 0;
        ReferenceWindowTest::TearDown();
    }

    // Opens a second session on the company alias and tries to lock and release each table of
    // ArticleEdit. An EngineError on any table makes the result false, but the loop keeps going
    // and the session is always closed. True means the card holds none of the locks.
    bool anotherSessionCanLock()
    {
        tdv::db::Database other(nullptr, QStringLiteral("other"));
        other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        other.open();
        bool all = true;
        for (const QString &t : tdv::data::ArticleEdit::lockedTables()) {
            try {
                other.lockTable(t);
                other.unlockTable(t);
            } catch (const tdv::db::EngineError &) {
                all = false;
            }
        }
        other.close();
        return all;
    }
};

// A panel that records what the card tells it.
class RecordingPanel : public tdv::catalogue::ArticlePanel {
public:
    // The panel offers its mnEssai action under the mnTraitement menu. The action is a child of
    // the panel.
    explicit RecordingPanel(QWidget *parent)
        : ArticlePanel(parent), action(new QAction(QStringLiteral("Essai"), this))
    {
        action->setObjectName(QStringLiteral("mnEssai"));
    }
    void refreshArticle() override
    {
        // Each refresh records the code of the module's current Article row, showing where the
        // card was when it told the panel.
        shownCodes << DataModule1->Article.fieldByName("Code_article")->asString();
    }
    void setMode(tdv::catalogue::ArticleMode m) override { modes << m; }
    void checkBeforeSave() override
    {
        ++checks;
        // When refuse is set, the save check aborts the way a real panel's refusal would.
        if (refuse)
            tdv::abortSilently();
    }
    QList<tdv::catalogue::PanelCommand> commands() override
    {
        return {{QStringLiteral("mnTraitement"), action}};
    }

    QAction *action;
    QStringList shownCodes;
    QList<tdv::catalogue::ArticleMode> modes;
    int checks = 0;
    bool refuse = false;
};

TEST_F(ArticleCardTest, ShowsTheArticleWithItsPricesAndFollowsTheNavigator)
{
    TfmArticle card;
    // Code AR0001 is split into base "AR" and number "0001". The title ends with the position and
    // the count, and grid cell (1, 2) holds the second line's Qte_Min of 10.
    EXPECT_EQ(card.edCodeBase->text(), QStringLiteral("AR"));
    EXPECT_EQ(card.edCodeArticle->text(), QStringLiteral("0001"));
    EXPECT_EQ(card.edDesignation->text(), QStringLiteral("Vis à bois 4x40 (boîte de 200)"));
    EXPECT_TRUE(card.rbPuVenteHT->isChecked());
    EXPECT_TRUE(card.windowTitle().endsWith(QStringLiteral("(1/2)"))) << card.windowTitle().toStdString();
    ASSERT_EQ(card.grdTarif->rowCount(), 3);
    EXPECT_EQ(card.grdTarif->item(1, 2)->text(), QStringLiteral("10"));
    EXPECT_EQ(card.edCompteVente->text(), QStringLiteral("700100"));
    // "&&" is a literal ampersand in a Qt tab text, so the tab reads "Prix & Tarifs" with P as its
    // mnemonic.
    EXPECT_EQ(card.PageControl1->tabText(0), QStringLiteral("&Prix && Tarifs"));

    card.DBNavigator1->clickButton(tdv::ui::NavigateButton::Next);
    EXPECT_EQ(card.edCodeArticle->text(), QStringLiteral("0002"));
    // AR0002 has no price lines and Enable_Tarif false, so the grid empties and the box clears.
    EXPECT_EQ(card.grdTarif->rowCount(), 0);
    EXPECT_FALSE(card.cbEnableTarif->isChecked());
}

TEST_F(ArticleCardTest, PanelsFollowTheCardAndCanStopItsSave)
{
    TfmArticle card;
    auto *panel = new RecordingPanel(nullptr);
    // addPanel reparents the panel into the tab page named by the slot and throws invalid_argument
    // for an unknown slot. It also puts the panel's commands into the menu they name.
    card.addPanel(QStringLiteral("tsNomenclature"), panel);
    EXPECT_EQ(panel->parentWidget()->objectName(), QStringLiteral("tsNomenclature"));
    EXPECT_THROW(card.addPanel(QStringLiteral("tsInconnu"), new RecordingPanel(&card)),
                 std::invalid_argument);
    auto *menu = card.menuBar->findChild<QMenu *>(QStringLiteral("mnTraitement"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(panel->action));

    card.DBNavigator1->clickButton(tdv::ui::NavigateButton::Next);
    EXPECT_EQ(panel->shownCodes.last(), QStringLiteral("AR0002"));

    card.mnModifierClick();
    EXPECT_EQ(panel->modes.last(), tdv::catalogue::ArticleMode::Modification);
    module->Article.fieldByName("Nom_Article")->setAsString(QStringLiteral("Cheville nylon 8 mm grise"));
    panel->refuse = true;
    // With refuse set, the save aborts. Article stays in Edit and the database keeps the old name.
    EXPECT_THROW(card.mnSauvegarderClick(), tdv::SilentAbort);
    EXPECT_EQ(module->Article.state(), tdv::db::DataSetState::Edit);
    EXPECT_EQ(company().scalar("SELECT Nom_Article FROM Article WHERE Num_Ligne = 2").toString(),
              QStringLiteral("Cheville nylon 8 mm"));

    panel->refuse = false;
    // The second check passes, so checks counts 2. No box appears, the panels return to
    // Consultation, the new name is written and the locks are free.
    card.mnSauvegarderClick();
    EXPECT_EQ(panel->checks, 2);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.first().text.toStdString();
    EXPECT_EQ(panel->modes.last(), tdv::catalogue::ArticleMode::Consultation);
    EXPECT_EQ(company().scalar("SELECT Nom_Article FROM Article WHERE Num_Ligne = 2").toString(),
              QStringLiteral("Cheville nylon 8 mm grise"));
    EXPECT_TRUE(anotherSessionCanLock());
}

TEST_F(ArticleCardTest, CreationAndCancelGiveTheLocksBackAtOnce)
{
    TfmArticle card;
    // pickFamily answers QUINC whatever it is asked.
    card.pickFamily = [](const QString &) { return std::optional<QString>(QStringLiteral("QUINC")); };
    card.mnCreerClick();
    EXPECT_EQ(card.mode(), tdv::catalogue::ArticleMode::Creation);
    // While an article is being created, the card holds the article tables, so another session
    // cannot lock them.
    EXPECT_FALSE(anotherSessionCanLock());
    module->Article.fieldByName("Nom_Article")->setAsString(QStringLiteral("Rondelle plate 6 mm"));
    card.mnSauvegarderClick(); // no family yet: refused, then the picker chooses one
    // The refusal box has the caption "Famille", and the picker's QUINC lands in Code_famille. The
    // second save then writes exactly one new article.
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Famille"));
    EXPECT_EQ(module->Article.fieldByName("Code_famille")->asString(), QStringLiteral("QUINC"));
    card.mnSauvegarderClick();
    EXPECT_EQ(card.mode(), tdv::catalogue::ArticleMode::Consultation);
    EXPECT_EQ(
        company().scalar("SELECT COUNT(*) FROM Article WHERE Nom_Article = 'Rondelle plate 6 mm'").toInt(),
        1);
    EXPECT_TRUE(anotherSessionCanLock());

    card.mnModifierClick();
    EXPECT_FALSE(anotherSessionCanLock());
    // Cancel ends the modification and frees the locks at once, with no save.
    card.mnCancelClick();
    EXPECT_EQ(card.mode(), tdv::catalogue::ArticleMode::Consultation);
    EXPECT_TRUE(anotherSessionCanLock());
}

TEST_F(ArticleCardTest, IncludingTaxPriceGivesThePriceBeforeTaxAndNeedsAFamily)
{
    TfmArticle card;
    card.DBNavigator1->clickButton(tdv::ui::NavigateButton::Next);
    card.mnModifierClick();
    // Choosing the price including tax sets Type_Calcul to 3. It makes the TTC box editable and
    // the price before tax read-only.
    card.rbPuVenteTTC->click();
    EXPECT_EQ(module->Article.fieldByName("Type_Calcul")->asInteger(), 3);
    EXPECT_FALSE(card.edPuVenteTTC->isReadOnly());
    EXPECT_TRUE(card.edPuVenteHT->isReadOnly());
    // AR0002 is taxed at 19 %, so 119 / 1.19 = 100 before tax and 19 of tax. The tax amount is
    // shown in the system locale with two decimals.
    card.edPuVenteTTC->setValue(119);
    EXPECT_DOUBLE_EQ(module->Article.fieldByName("Pu_Vente_HT")->asFloat(), 100);
    EXPECT_DOUBLE_EQ(module->Article.fieldByName("montant_tva")->asFloat(), 19);
    EXPECT_EQ(card.edMontantTVA->text(), QLocale::system().toString(19.0, 'f', 2));

    // With no family, choosing the margin coefficient is refused. The radio goes back to TTC, a
    // box asks for a family, and Type_Calcul stays 3.
    module->Article.fieldByName("Code_famille")->setAsString(QString());
    card.rbCoeffMarge->click();
    EXPECT_FALSE(card.rbCoeffMarge->isChecked());
    EXPECT_TRUE(card.rbPuVenteTTC->isChecked());
    EXPECT_EQ(boxes.last().text, QStringLiteral("Sélectionnez une famille"));
    EXPECT_EQ(module->Article.fieldByName("Type_Calcul")->asInteger(), 3);
    // Nothing was saved, so the stored sale price is still 3.4.
    card.mnCancelClick();
    EXPECT_EQ(company().scalar("SELECT Pu_Vente_HT FROM Article WHERE Num_Ligne = 2").toDouble(), 3.4);
}

// The picture of the card for the documentation, written when
// TRADIVO_SCREENS_DIR names a folder.
// The card as the program opens it: every panel in its place, following the
// navigator, and the locks free again after a cancelled modification.
TEST_F(ArticleCardTest, TheAssembledCardKeepsItsPanelsInStep)
{
    TfmArticle card;
    // placeArticlePanels fills every slot returned by panelSlots, and each slot's widget then
    // contains an ArticlePanel.
    tdv::catalogue::placeArticlePanels(card);
    for (const QString &slot : card.panelSlots())
        EXPECT_NE(card.findChild<QWidget *>(slot)->findChild<tdv::catalogue::ArticlePanel *>(), nullptr)
            << slot.toStdString();
    auto *stock = card.findChild<tdv::catalogue::ArticleStockPanel *>();
    ASSERT_NE(stock, nullptr);
    // The stock panel shows AR0001's current stock of 120, then 0 after moving to AR0002.
    EXPECT_DOUBLE_EQ(stock->figures().real, 120.0);
    card.DBNavigator1->clickButton(tdv::ui::NavigateButton::Next);
    EXPECT_DOUBLE_EQ(stock->figures().real, 0.0);

    card.mnModifierClick();
    EXPECT_FALSE(anotherSessionCanLock());
    card.mnCancelClick();
    EXPECT_TRUE(anotherSessionCanLock());
    // The printing menu has received at least one action, and the family and designation callbacks
    // are set.
    EXPECT_NE(card.findChild<QMenu *>(QStringLiteral("mnImpression"))->findChild<QAction *>(), nullptr);
    EXPECT_TRUE(card.onCreateFamily && card.onDesignationEntry);
}

TEST_F(ArticleCardTest, Picture)
{
    // The test is skipped unless TRADIVO_SCREENS_DIR is set.
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write";
    // Marge and LAST_USED are filled so the picture shows them. The refresh lets the dataset see
    // the SQL update.
    company().exec("UPDATE Article SET Marge = 52.31, LAST_USED = '2026-12-11' WHERE Num_Ligne = 1");
    module->Article.refresh();
    TfmArticle card;
    tdv::catalogue::placeArticlePanels(card);
    card.resize(1020, 640);
    card.show();
    // processEvents lets the shown card lay out and paint before grab.
    QApplication::processEvents();
    ASSERT_TRUE(card.grab().save(QDir(target).filePath(QStringLiteral("article-card-fr.png"))));
    // The second picture shows the tsDivers page after it has repainted.
    card.PageControl1->setCurrentWidget(card.findChild<QWidget *>(QStringLiteral("tsDivers")));
    QApplication::processEvents();
    ASSERT_TRUE(card.grab().save(QDir(target).filePath(QStringLiteral("article-card-divers-fr.png"))));
}

} // namespace
