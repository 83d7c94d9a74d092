// The stock box and the "Stocks" tab of the article card, standalone on the
// data module's article table: two articles, two warehouses.

#include "catalogue/ArticleStockPanel.h"
#include "catalogue/ArticleWarehousesPanel.h"
#include "catalogue/TfrmAffectionArticle.h"
#include "platform/i18n/Translator.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DBCheckBox.h"
#include "platform/ui/NumericEdit.h"
#include "reference_fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using tdv::catalogue::ArticleMode;
using tdv::catalogue::ArticleStockPanel;
using tdv::catalogue::ArticleWarehousesPanel;

namespace {

// Fixture with articles A1 (stock 3, limits 2 to 50) and A2 (stock 12), both with D1 as main
// warehouse. A1 has rows in D1 and D2, A2 only in D1. Pending movements reserve 10 out and 4 in
// for A1 and 2 out for A2, and the places are R1 in D2 (id 5) and Q1 in D1 (id 6).
class ArticleStockPanelTest : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        // The expert edition shows both reserved quantities; the stock edition test overrides it.
        Edition = QStringLiteral("expert");
        DecimalQuantity = 2;
        auto &db = company();
        db.exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central'), ('D2', 'Annexe')");
        db.exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Stock_actuel, STOCK_GERE, "
                "Code_depot, "
                "Pu_achat_HT, PAMP, PU_REVIENT, Stock_Min, Stock_Max) VALUES "
                "(1, 'A1', 'Vis 4x40', 3, 1, 'D1', 9, 5, 5, 2, 50), (2, 'A2', 'Cheville', 12, 1, 'D1', 3, 2, "
                "2, 0, 0)");
        db.exec("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel, Stock_Min, "
                "Stock_Max) VALUES "
                "(1, 'D1', 'A1', 3, 1, 10), (2, 'D2', 'A1', 0, 0, 0), (3, 'D1', 'A2', 12, 0, 0)");
        db.exec("INSERT INTO encours_stock (article_id, type_mvt, quantite) VALUES "
                "(1, 'S', 10), (1, 'E', 4), (2, 'S', 2)");
        db.exec("INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE) VALUES "
                "(5, 'R1', 'D2', 'Rayon 1'), (6, 'Q1', 'D1', 'Quai')");
        // The panels read the data module's Article table, so it is opened and put on A1 before
        // each test.
        module->Article.open();
        on("A1");
    }
    void on(const char *code)
    {
        ASSERT_TRUE(module->Article.locate(QStringLiteral("Code_article"), QString::fromLatin1(code)));
    }
    // Formats with two decimals in the current locale, so expectations match the locale's decimal
    // separator as the panels display it.
    static QString qty(double v) { return QLocale().toString(v, 'f', 2); }
    QStringList gridColumn(QTableWidget *grid, int column)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, column)->text();
        return out;
    }
};

TEST_F(ArticleStockPanelTest, StockBoxFollowsTheArticleAndShowsTheShortageSigned)
{
    ArticleStockPanel panel(nullptr);
    // Theoretical stock is real stock minus client reserve plus supplier reserve: A1 gives 3 - 10
    // + 4 = -3, shown in red.
    panel.refreshArticle();
    // Consultation shows the limits without letting them be typed.
    EXPECT_TRUE(panel.edStockMin->isReadOnly());
    EXPECT_TRUE(panel.chkGestionStock->isReadOnly());
    EXPECT_EQ(panel.edStockReel->text(), qty(3));
    EXPECT_EQ(panel.edReserveClient->text(), qty(10));
    EXPECT_EQ(panel.edReserveFour->text(), qty(4));
    EXPECT_EQ(panel.edTheorique->text(), qty(-3));
    EXPECT_EQ(panel.edTheorique->palette().color(QPalette::Text), QColor(Qt::red));

    on("A2");
    panel.refreshArticle();
    // A2 gives 12 - 2 + 0 = 10, not red.
    EXPECT_EQ(panel.edTheorique->text(), qty(10));
    EXPECT_NE(panel.edTheorique->palette().color(QPalette::Text), QColor(Qt::red));

    // A new article shows nothing of the one before it.
    panel.setMode(ArticleMode::Creation);
    panel.refreshArticle();
    // In creation mode each of the four boxes shows zero.
    for (QLineEdit *box : {panel.edStockReel, panel.edReserveClient, panel.edReserveFour, panel.edTheorique})
        EXPECT_EQ(box->text(), qty(0)) << box->objectName().toStdString();
}

TEST_F(ArticleStockPanelTest, StockIsManagedOnlyForANamedArticle)
{
    // A2 is made unmanaged and nameless, then reloaded so the data module sees the change.
    company().exec("UPDATE Article SET STOCK_GERE = 0, Nom_Article = '' WHERE Num_Ligne = 2");
    module->Article.refresh();
    on("A2");
    ArticleStockPanel panel(nullptr);
    module->Article.edit();
    panel.setMode(ArticleMode::Modification);
    panel.refreshArticle();
    EXPECT_FALSE(panel.edStockMin->isEnabled());
    // Ticking stock management without a designation is refused with a box mentioning it, and both
    // the box and the field stay unticked.
    panel.chkGestionStock->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("désignation")));
    EXPECT_FALSE(panel.chkGestionStock->isChecked());
    EXPECT_FALSE(module->Article.fieldByName(QStringLiteral("STOCK_GERE"))->asBoolean());

    module->Article.fieldByName(QStringLiteral("Nom_Article"))->setAsString(QStringLiteral("Cheville"));
    // Once the article is named, the same click is accepted with no new box, writes STOCK_GERE and
    // enables the limits.
    panel.chkGestionStock->click();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(module->Article.fieldByName(QStringLiteral("STOCK_GERE"))->asBoolean());
    EXPECT_TRUE(panel.edStockMin->isEnabled());
    // Discards the edit started above.
    module->Article.cancel();
}

TEST_F(ArticleStockPanelTest, StockEditionHidesTheClientQuantity)
{
    // Edition is set before the panel is built; the visibility is read right after construction.
    Edition = QStringLiteral("stock");
    ArticleStockPanel panel(nullptr);
    EXPECT_TRUE(panel.edReserveClient->isHidden());
    EXPECT_TRUE(panel.lblReserveClient->isHidden());
    EXPECT_FALSE(panel.edReserveFour->isHidden());
}

TEST_F(ArticleStockPanelTest, PampCorrectionAsksThenRewritesOrIsRefused)
{
    // An invoice line of A1 carries the old PAMP 5, and the correction is expected to rewrite it
    // too.
    company().exec(
        "INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Pamp) VALUES (1, 1, 'A1', 5)");
    ArticleStockPanel panel(nullptr);
    // The panel offers one command, placed in the mnTraitement menu.
    const QList<tdv::catalogue::PanelCommand> commands = panel.commands();
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].menu, QStringLiteral("mnTraitement"));

    // Not while the card is modifying the article.
    panel.setMode(ArticleMode::Modification);
    commands[0].action->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("mode consultation")));
    // Refused in modification, so A1's PAMP is still 5.
    EXPECT_DOUBLE_EQ(company().scalar("SELECT PAMP FROM Article WHERE Num_Ligne = 1").toDouble(), 5);

    // Another user connected: refused after the question.
    panel.setMode(ArticleMode::Consultation);
    // Every existing user is marked connected, then a second connected user, paul, is added.
    common().exec("UPDATE users SET Connected = ?", {true});
    common().exec("INSERT INTO users (UserName, Level, Connected) VALUES ('paul', 3, ?)", {true});
    boxes.clear();
    commands[0].action->trigger();
    // Two boxes appear: the yes/no question first, then the refusal asking for the other users to
    // be disconnected; the invoice line keeps 5.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].buttons, tdv::ui::Buttons::YesNo);
    EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("déconnectés")));
    EXPECT_DOUBLE_EQ(company().scalar("SELECT Pamp FROM facture_ligne WHERE num_ligne = 1").toDouble(), 5);

    common().exec("DELETE FROM users WHERE UserName = 'paul'");
    boxes.clear();
    commands[0].action->trigger();
    // Without paul there is one box, and the rewrite follows. A1's PAMP and its invoice line both
    // become 9, the value of its Pu_achat_HT, while A2 keeps 2 although its purchase price is 3.
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_DOUBLE_EQ(company().scalar("SELECT PAMP FROM Article WHERE Num_Ligne = 1").toDouble(), 9);
    EXPECT_DOUBLE_EQ(company().scalar("SELECT Pamp FROM facture_ligne WHERE num_ligne = 1").toDouble(), 9);
    EXPECT_DOUBLE_EQ(company().scalar("SELECT PAMP FROM Article WHERE Num_Ligne = 2").toDouble(), 2);
}

TEST_F(ArticleStockPanelTest, WarehouseTabListsTheArticlesRowsAndRunsItsCommands)
{
    ArticleWarehousesPanel tab(nullptr);
    // Grid column 1 holds the warehouse codes and column 5 their stock; the main warehouse D1 and
    // its name fill the two edits.
    tab.refreshArticle();
    EXPECT_EQ(tab.edCodeDepot->text(), QStringLiteral("D1"));
    EXPECT_EQ(tab.edNomDepot->text(), QStringLiteral("Central"));
    EXPECT_EQ(gridColumn(tab.grdDepots, 1), (QStringList{"D1", "D2"}));
    EXPECT_EQ(gridColumn(tab.grdDepots, 5), (QStringList{qty(3), qty(0)}));
    EXPECT_FALSE(tab.cmdTransferer->isEnabled()) << "no transfer dialog yet";

    // Placing it where it already is: refused, nothing added.
    QString picked = QStringLiteral("D2");
    // pickWarehouse replaces the chooser; it returns picked, captured by reference, so later
    // clicks see any change to it.
    tab.pickWarehouse = [&] { return std::optional<QString>(picked); };
    tab.cmdAjouter->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("déjà affecté")));
    EXPECT_EQ(tab.grdDepots->rowCount(), 2);

    // The row holding stock stays; the empty one goes.
    tab.grdDepots->setCurrentCell(0, 0);
    // Row 0 is D1 with stock 3 and cannot be removed; row 1, D2 with stock 0, can.
    tab.cmdSupprimer->click();
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Impossible"));
    tab.grdDepots->setCurrentCell(1, 0);
    tab.cmdSupprimer->click();
    EXPECT_EQ(gridColumn(tab.grdDepots, 1), QStringList{"D1"});
    // ...and can be placed back.
    tab.cmdAjouter->click();
    EXPECT_EQ(gridColumn(tab.grdDepots, 1), (QStringList{"D1", "D2"}));

    // The main warehouse becomes D2.
    tab.cmdModifierDepot->click();
    EXPECT_EQ(tab.edCodeDepot->text(), QStringLiteral("D2"));
    EXPECT_EQ(company().scalar("SELECT Code_depot FROM Article WHERE Num_Ligne = 1").toString(),
              QStringLiteral("D2"));
    // Only the current article changes: A2 keeps D1.
    EXPECT_EQ(company().scalar("SELECT Code_depot FROM Article WHERE Num_Ligne = 2").toString(),
              QStringLiteral("D1"));

    // In modification the warehouse commands are refused.
    tab.setMode(ArticleMode::Modification);
    EXPECT_FALSE(tab.cmdAjouter->isEnabled());
    EXPECT_FALSE(tab.cmdSupprimer->isEnabled());
    const auto before = boxes.size();
    // Called directly, Add still refuses, with one box and then SilentAbort.
    EXPECT_THROW(tab.Add(), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), before + 1);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("mode consultation")));
}

TEST_F(ArticleStockPanelTest, PlacingARowOffersItsWarehousesPlacesAndStoresTheChoice)
{
    ArticleWarehousesPanel tab(nullptr);
    tab.refreshArticle();
    tab.grdDepots->setCurrentCell(1, 0); // A1 in D2
    int seen = 0;
    // runPlacementDialog replaces running the dialog: it receives the prepared dialog and returns
    // its modal result. The row's warehouse D2 comes in restricted, with no place chosen yet.
    tab.runPlacementDialog = [&](TfrmAffectionArticle &dialog) {
        ++seen;
        EXPECT_EQ(dialog.CodeDepot, QStringLiteral("D2"));
        EXPECT_TRUE(dialog.RestrictToDepot);
        EXPECT_EQ(dialog.lblCodeArticle->text(), QStringLiteral("A1"));
        EXPECT_FALSE(dialog.rbAll->isEnabled());
        EXPECT_EQ(dialog.PlaceId(), 0);
        // The chosen place id is read from the edit's Tag property; 5 is R1 in D2.
        dialog.edEmplacement->setProperty("Tag", 5);
        return int(tdv::ui::mrOk);
    };
    tab.cmdPlacer->click();
    EXPECT_EQ(seen, 1);
    // Only det_dep row 2, A1 in D2, gets place 5, and grid column 4 shows its label.
    EXPECT_EQ(company().scalar("SELECT EMPL_ID FROM det_dep WHERE num_ligne = 2").toInt(), 5);
    EXPECT_EQ(tab.grdDepots->item(1, 4)->text(), QStringLiteral("Rayon 1"));
    EXPECT_EQ(company().scalar("SELECT EMPL_ID FROM det_dep WHERE num_ligne = 1").toInt(), 0);

    // D1's place for the row of D2: refused, the row keeps its place.
    tab.grdDepots->setCurrentCell(1, 0);
    tab.runPlacementDialog = [](TfrmAffectionArticle &dialog) {
        // Place 6 is Q1 in warehouse D1, which does not match the row's D2.
        dialog.edEmplacement->setProperty("Tag", 6);
        return int(tdv::ui::mrOk);
    };
    tab.cmdPlacer->click();
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("emplacement")));
    EXPECT_EQ(company().scalar("SELECT EMPL_ID FROM det_dep WHERE num_ligne = 2").toInt(), 5);

    // Cancelled: nothing written.
    tab.runPlacementDialog = [](TfrmAffectionArticle &dialog) {
        dialog.edEmplacement->setProperty("Tag", 0);
        return int(tdv::ui::mrNo);
    };
    tab.cmdPlacer->click();
    EXPECT_EQ(company().scalar("SELECT EMPL_ID FROM det_dep WHERE num_ligne = 2").toInt(), 5);
}

TEST_F(ArticleStockPanelTest, PlacementDialogScopesShowWhatTheyConcern)
{
    TfrmAffectionArticle dialog(nullptr);
    dialog.lblCodeArticle->setText(QStringLiteral("A1"));
    // The Tag on the selected-articles option is the count shown when it is checked: 3 gives "3
    // article(s)".
    dialog.rbArticleSelected->setProperty("Tag", 3);
    // Execute runs a modal loop, so the checks are queued to run inside it, and reject ends it.
    QTimer::singleShot(0, &dialog, [&] {
        dialog.rbArticleSelected->setChecked(true);
        EXPECT_EQ(dialog.lblCodeArticle->text(), QStringLiteral("3  article(s)"));
        dialog.rbAll->setChecked(true);
        EXPECT_TRUE(dialog.lblCodeArticle->isHidden());
        dialog.rbArticle->setChecked(true);
        EXPECT_EQ(dialog.lblCodeArticle->text(), QStringLiteral("A1"));
        dialog.reject(); // Escape
    });
    // Rejected, the dialog returns mrNo and keeps place 0.
    EXPECT_EQ(dialog.Execute(), int(tdv::ui::mrNo));
    EXPECT_EQ(dialog.PlaceId(), 0);
}

// The pictures of the card's stock box and "Stocks" tab and of the placement
// dialog, written into the folder TRADIVO_SCREENS_DIR names, in the language
// TRADIVO_SCREENS_LANGUAGE gives ("FR" or "EN").
TEST_F(ArticleStockPanelTest, DISABLED_RendersTheStockPicture)
{
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    // Skipped unless TRADIVO_SCREENS_DIR is set. The DISABLED_ prefix also keeps it out of runs
    // unless disabled tests are requested.
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write";
    const bool english = qEnvironmentVariable("TRADIVO_SCREENS_LANGUAGE") == QLatin1String("EN");
    const QString suffix = english ? QStringLiteral("-en.png") : QStringLiteral("-fr.png");
    // Language 2 for English, 1 otherwise; the translator is switched to match and put back on 1
    // at the end.
    Language = english ? 2 : 1;
    tdv::i18n::setLanguage(Language);
    // The picture data places A1's D1 row on Quai, adds a third warehouse D3 at -2, and sets real
    // stock 1 with client reserve 8, so the theoretical stock reads 1 - 8 + 4 = -3.
    company().exec("UPDATE det_dep SET EMPL_ID = 6 WHERE num_ligne = 1");
    company().exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D3', 'Magasin Nord')");
    company().exec(
        "INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel, Stock_Min, Stock_Max) "
        "VALUES (4, 'D3', 'A1', -2, 0, 5)");
    company().exec("UPDATE Article SET Stock_actuel = 1, Stock_Initial = 0 WHERE Num_Ligne = 1");
    company().exec("UPDATE encours_stock SET quantite = 8 WHERE article_id = 1 AND type_mvt = 'S'");
    module->Article.refresh();
    on("A1");
    QWidget window;
    window.setWindowTitle(QStringLiteral("Article"));
    auto *layout = new QVBoxLayout(&window);
    auto *stock = new ArticleStockPanel(&window);
    auto *tabs = new QTabWidget(&window);
    auto *depots = new ArticleWarehousesPanel(tabs);
    tabs->addTab(depots, QStringLiteral("&Stocks"));
    layout->addWidget(stock);
    // The tab widget takes the remaining height with stretch 1, below the stock box.
    layout->addWidget(tabs, 1);
    stock->refreshArticle();
    depots->refreshArticle();
    window.resize(980, 520);
    window.show();
    QApplication::processEvents();
    ASSERT_TRUE(window.grab().save(QDir(target).filePath(QStringLiteral("article-stock") + suffix)));

    TfrmAffectionArticle dialog(&window);
    dialog.lblCodeArticle->setText(QStringLiteral("A1"));
    dialog.edEmplacement->setText(QStringLiteral("Quai"));
    // Both wider scopes are disabled, as in the placement from a row, where rbAll is not enabled.
    dialog.rbArticleSelected->setEnabled(false);
    dialog.rbAll->setEnabled(false);
    dialog.show();
    QApplication::processEvents();
    ASSERT_TRUE(dialog.grab().save(QDir(target).filePath(QStringLiteral("article-placement") + suffix)));
    // Puts the translator back on language 1.
    tdv::i18n::setLanguage(1);
}

} // namespace
