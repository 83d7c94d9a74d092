// The windows of the stock library on a small company (two warehouses, two
// articles): the movement journal with its manual movements, filter and
// closing; the element picker; the stock regulation. With
// TRADIVO_SCREENSHOT_DIR set, each window is saved there as shown.
#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "datalayer/stock/StockJournal.h"
#include "libs/stocks/ui/StocksModule.h"
#include "libs/stocks/ui/TfmListeElement.h"
#include "libs/stocks/ui/TfmMvtStock.h"
#include "libs/stocks/ui/TfmRegulationStock.h"
#include "platform/db/Database.h"
#include "platform/db/TableAdmin.h"
#include "platform/ui/MessageBox.h"
#include "stock_library_fixture.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each test starts on a fresh folder with every user disconnected and SysDb set with Stock_Negatif
// and Pamp_Egal_Zero false. A1 holds 14 with limits 2..50, spread as D1 10 and D2 4; A2 holds 1 in
// D1 with limits 5..10. The module is built only after these rows exist.
class StockWindows : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        tdv::db::Database &c = folder->company();
        openStockLibraryCompany(c);
        folder->common().exec(QStringLiteral("UPDATE users SET Connected = ?"), {false});
        c.exec(QStringLiteral("INSERT INTO SysDb (UserId, Stock_Negatif, Pamp_Egal_Zero) VALUES (1, ?, ?)"),
               {false, false});
        c.exec(QStringLiteral(
            "INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central'), ('D2', 'Annexe')"));
        c.exec(QStringLiteral(
                   "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Stock_actuel, PAMP, "
                   "PU_REVIENT, Pu_achat_HT, Pu_Vente_HT, Code_depot, STOCK_GERE, Stock_Min, Stock_Max) "
                   "VALUES (1, 'A1', 'Vis inox', 14, 5, 5, 5, 10, 'D1', ?, 2, 50), "
                   "(2, 'A2', 'Écrou', 1, 2, 2, 2, 4, 'D1', ?, 5, 10)"),
               {true, true});
        c.exec(
            QStringLiteral("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES "
                           "(1, 'D1', 'A1', 10), (2, 'D2', 'A1', 4), (3, 'D1', 'A2', 1)"));
        // Unlike the library-windows fixture, the module is built here, once per test, after the
        // seed data.
        dm = std::make_unique<stocks::StocksModule>();
        UserLevel = 5;
        // As in the other fixture, boxes are recorded in `boxes` and answered with `answer`, so
        // tests can count them and choose the No branch.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return answer;
        });
    }
    void TearDown() override
    {
        tdv::ui::setMessageInterceptor({});
        dm.reset();
        ProgramFolderTest::TearDown();
    }
    // Reaches the database through the module's program rather than through the folder.
    tdv::db::Database &company() { return dm->program().mydb; }
    // Article.Stock_actuel is the article's total; A1 starts at 14, which is 10 in D1 plus 4 in
    // D2.
    double articleStock(const char *code)
    {
        return company()
            .scalar(QStringLiteral("SELECT Stock_actuel FROM Article WHERE Code_article = ?"),
                    {QString::fromLatin1(code)})
            .toDouble();
    }

    std::unique_ptr<stocks::StocksModule> dm;
    QList<tdv::ui::MessageRecord> boxes;
    int answer = tdv::ui::mrYes;
};

TEST_F(StockWindows, JournalEntersValidatesInOrderAndDiscardsOnlyItsOwnRowsOnClosing)
{
    stocks::TfmMvtStock w(nullptr, *dm);
    // The journal's commands stay disabled until loadData has filled it.
    EXPECT_FALSE(w.cmdEntreeStock->isEnabled());
    w.loadData();
    EXPECT_TRUE(w.cmdEntreeStock->isEnabled());
    // Fields in order: article, warehouse, type (E in, S out), quantity, price, label. Entering a
    // movement only adds a journal row and leaves the article's stock alone until the row is
    // validated.
    ASSERT_TRUE(w.addMovement({QStringLiteral("A1"), QStringLiteral("D1"), QStringLiteral("E"), 5, 8,
                               QStringLiteral("Entrée manuelle de stocks")}));
    const QString first = w.currentNumber();
    ASSERT_TRUE(w.addMovement({QStringLiteral("A2"), QStringLiteral("D1"), QStringLiteral("S"), 1, 2,
                               QStringLiteral("Sortie manuelle de stocks")}));
    const QString second = w.currentNumber();
    ASSERT_EQ(w.rows().size(), 2u);

    // The second before the first: refused, the selection stays on it.
    boxes.clear();
    // The journal validates its rows in order, so the later exit cannot go before the earlier
    // entry. The selection stays on the refused row and A2 keeps its 1.
    EXPECT_FALSE(w.validateCurrent());
    EXPECT_EQ(w.currentNumber(), second);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.back().text.contains(QStringLiteral("ligne précédente")));
    EXPECT_DOUBLE_EQ(articleStock("A2"), 1);

    ASSERT_TRUE(w.selectNumber(first));
    ASSERT_TRUE(w.validateCurrent());
    // Validating the entry of 5 raises A1 from 14 to 19.
    EXPECT_DOUBLE_EQ(articleStock("A1"), 19);
    EXPECT_TRUE(w.rows().front().valider);
    saveStockScreen(w, "stock-journal");

    // Another workstation's unvalidated row, entered meanwhile.
    tdv::data::StockJournal other(dm->program());
    QString theirs;
    ASSERT_TRUE(other
                    .addManual({QStringLiteral("A1"), QStringLiteral("D2"), QStringLiteral("S"), 1, 5,
                                QStringLiteral("Autre poste")},
                               &theirs)
                    .ok());
    // Closing asks, then deletes this window's unvalidated row only.
    boxes.clear();
    // Closing asks once. With the answer Yes it deletes only the unvalidated rows this window
    // entered: `second` goes, while the validated `first` and the other journal's row stay.
    w.reject();
    EXPECT_EQ(boxes.size(), 1);
    auto count = [&](const QString &n) {
        return company()
            .scalar(QStringLiteral("SELECT COUNT(*) FROM Mvt_Stk WHERE Num_Mvt = ?"), {n})
            .toInt();
    };
    EXPECT_EQ(count(second), 0);
    EXPECT_EQ(count(first), 1);
    EXPECT_EQ(count(theirs), 1);
}

// A title click orders the journal by what its column shows; Enter and
// Delete in the grid only say why a row stays as it is; the pop-up menu
// repeats the commands and follows their state.
TEST_F(StockWindows, JournalTitleClicksOrderItTheGridKeysOnlyExplainAndThePopupRunsTheCommands)
{
    stocks::TfmMvtStock w(nullptr, *dm);
    QMenu *popup = w.popupMenu();
    const auto action = [&](const QString &caption) {
        for (QAction *a : popup->actions())
            if (a->text() == caption)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    // aboutToShow refreshes the enabled state of the menu's actions; with nothing loaded, "Valider
    // stock" is disabled.
    Q_EMIT popup->aboutToShow();
    ASSERT_NE(action(QStringLiteral("Valider stock")), nullptr);
    EXPECT_FALSE(action(QStringLiteral("Valider stock"))->isEnabled()); // nothing loaded yet

    w.loadData();
    ASSERT_TRUE(w.addMovement({QStringLiteral("A2"), QStringLiteral("D1"), QStringLiteral("E"), 2, 2,
                               QStringLiteral("Entrée manuelle de stocks")}));
    const QString entry = w.currentNumber();
    ASSERT_TRUE(w.addMovement({QStringLiteral("A1"), QStringLiteral("D1"), QStringLiteral("S"), 1, 5,
                               QStringLiteral("Sortie manuelle de stocks")}));
    const QString exit = w.currentNumber();
    // A movement posted by a document, older than both.
    company().exec(
        QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Type_Mvt, Date_Mvt, Libelle, Operation, "
                       "Code_Article, Quantite, Code_Depot, valider) VALUES (99, 'ZZ0001', 'E', ?, "
                       "'Facture', 'A', 'A1', 3, 'D1', ?)"),
        {QDate(2020, 1, 2), true});
    const QString posted = QStringLiteral("ZZ0001");

    const auto numbers = [&] {
        QStringList out;
        for (const tdv::data::JournalRow &r : w.rows())
            out << r.numMvt;
        return out;
    };
    // The grid starts in entry order (entry, exit). Date puts the older posted row first. Type
    // puts both E rows before S. Article puts A1 (exit, posted) before A2. The label column leaves
    // the order as it is. The number puts ZZ0001 last.
    struct Case {
        int column;
        QStringList expected;
    } cases[] = {
        {7, {posted, entry, exit}}, // date
        {6, {entry, posted, exit}}, // type: E then S
        {2, {exit, posted, entry}}, // article: A1 then A2
        {1, {exit, posted, entry}}, // the label orders nothing: unchanged
        {0, {entry, exit, posted}}, // number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        Q_EMIT w.ItemGrid->horizontalHeader()->sectionClicked(c.column);
        EXPECT_EQ(numbers(), c.expected);
    }

    const auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(w.ItemGrid, &event);
    };
    const auto storedRows = [&] {
        return company().scalar(QStringLiteral("SELECT COUNT(*) FROM Mvt_Stk")).toInt();
    };
    ASSERT_TRUE(w.selectNumber(posted));
    boxes.clear();
    // Enter on a posted row only explains, with one box, that only manual rows can be modified.
    press(Qt::Key_Return);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("entrées manuellement sont modifiables")));
    boxes.clear();
    press(Qt::Key_Delete);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("peuvent-être supprimées")));

    ASSERT_TRUE(w.selectNumber(entry));
    Q_EMIT popup->aboutToShow();
    ASSERT_TRUE(action(QStringLiteral("Valider stock"))->isEnabled());
    // The popup action validates the entry of 2, raising A2 from 1 to 3.
    action(QStringLiteral("Valider stock"))->trigger();
    EXPECT_DOUBLE_EQ(articleStock("A2"), 3);
    ASSERT_TRUE(w.selectNumber(entry));
    boxes.clear();
    press(Qt::Key_Return);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("Déjà valider")));
    // Neither key changed the stored rows: still the two manual ones plus the posted one.
    EXPECT_EQ(storedRows(), 3); // the keys wrote nothing

    ASSERT_TRUE(w.selectNumber(exit));
    // Cancelling the unvalidated exit removes it both from the grid and from Mvt_Stk.
    action(QStringLiteral("Annuler une entrée/sortie"))->trigger();
    EXPECT_EQ(numbers(), (QStringList{entry, posted}));
    EXPECT_EQ(storedRows(), 2);
}

TEST_F(StockWindows, JournalFilterPanelRefusesAPeriodOutsideTheFiscalYear)
{
    // The fiscal year runs over the whole current calendar year.
    folder->company().exec(
        QStringLiteral("INSERT INTO Parametre (Denomination, Debut_exercice, Fin_exercice) "
                       "VALUES ('Société', ?, ?)"),
        {QDate(QDate::currentDate().year(), 1, 1), QDate(QDate::currentDate().year(), 12, 31)});
    stocks::TfmMvtStock w(nullptr, *dm);
    w.loadData();
    ASSERT_TRUE(w.addMovement(
        {QStringLiteral("A1"), QStringLiteral("D1"), QStringLiteral("E"), 1, 5, QStringLiteral("Entrée")}));
    ASSERT_TRUE(w.addMovement(
        {QStringLiteral("A2"), QStringLiteral("D1"), QStringLiteral("S"), 1, 2, QStringLiteral("Sortie")}));
    w.toggleFilter();
    EXPECT_TRUE(w.Panel3->isVisibleTo(&w));
    // Button 1 of the kind group keeps only exits, so only A2's "S" row remains.
    w.grpKind->button(1)->click();
    EXPECT_TRUE(w.applyFilter());
    ASSERT_EQ(w.rows().size(), 1u);
    EXPECT_EQ(w.rows().front().codeArticle, QStringLiteral("A2"));

    w.grpPeriod->button(1)->click();
    // A start date in December of the previous year falls outside the fiscal year. The filter is
    // refused with one box that mentions it, and the previous filter stays applied.
    w.edDateFrom->setDate(QDate(QDate::currentDate().year() - 1, 12, 1));
    boxes.clear();
    EXPECT_FALSE(w.applyFilter());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("exercice")));
    EXPECT_EQ(w.rows().size(), 1u); // the filter before stays
}

TEST_F(StockWindows, ElementPickerListsWarehousesAndColoursArticlesOutOfTheirLimits)
{
    stocks::TfmListeElement picker(nullptr, *dm);
    // In "gerer" mode rowState is 0 when the stock is within Stock_Min..Stock_Max and -1 when it
    // is below the minimum.
    picker.SetMode(QStringLiteral("gerer"));
    ASSERT_EQ(picker.rowCount(), 2);
    EXPECT_EQ(picker.rowState(0), 0);  // A1: 14 within 2..50
    EXPECT_EQ(picker.rowState(1), -1); // A2: 1 below 5
    saveStockScreen(picker, "stock-element-picker");

    picker.SetMode(QStringLiteral("depot"));
    ASSERT_EQ(picker.rowCount(), 2);
    picker.dbgDepot->setCurrentCell(1, 0);
    // Execute runs modally, so the button is clicked from the event loop once Execute has started.
    // OK returns mrOk with row 1's warehouse, D2.
    QTimer::singleShot(0, &picker,
                       [&] { picker.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click(); });
    EXPECT_EQ(picker.Execute(), tdv::ui::mrOk);
    EXPECT_EQ(picker.currentCode(), QStringLiteral("D2"));
    QTimer::singleShot(0, &picker,
                       [&] { picker.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click(); });
    // The cancel button makes Execute return mrNo.
    EXPECT_EQ(picker.Execute(), tdv::ui::mrNo);

    // The client orders, with their totals net of discount.
    company().exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'Dupont')"));
    company().exec(QStringLiteral("INSERT INTO Commande_Client (Num_Commande, Date_Commande, Code_client, "
                                  "total_ht, Montant_Remise, total_tva, COMMANDE_ID) VALUES "
                                  "('CC0002', ?, 'C1', 200, 20, 36, 2), ('CC0001', ?, 'C1', 100, 0, 19, 1)"),
                   {QDate(2026, 3, 2), QDate(2026, 3, 1)});
    // In "CommandeClient" mode the order grid replaces the items grid. Row 1 is CC0002, although
    // it was inserted first.
    picker.SetMode(QStringLiteral("CommandeClient"));
    ASSERT_EQ(picker.rowCount(), 2);
    EXPECT_TRUE(picker.dbgCommande->isVisibleTo(&picker));
    EXPECT_FALSE(picker.ItemsGrid->isVisibleTo(&picker));
    picker.dbgCommande->setCurrentCell(1, 0);
    EXPECT_EQ(picker.currentCode(), QStringLiteral("CC0002"));
    EXPECT_EQ(picker.currentName(), QStringLiteral("Dupont"));
    // Reads a cell as a number by dropping the spaces and turning the decimal comma into a point.
    const auto amount = [&](int column) {
        return picker.dbgCommande->item(1, column)
            ->text()
            .remove(QLatin1Char(' '))
            .replace(',', '.')
            .toDouble();
    };
    // Net total is total_ht minus Montant_Remise (200 - 20 = 180), and column 7 adds the VAT: 180
    // + 36 = 216.
    EXPECT_DOUBLE_EQ(amount(5), 180); // net of the discount
    EXPECT_DOUBLE_EQ(amount(7), 216);
}

TEST_F(StockWindows, RegulationFlagsCountsAndRegulatesTheWarehouseRows)
{
    stocks::TfmRegulationStock w(nullptr, *dm);
    ASSERT_EQ(w.rows().size(), 3u);
    EXPECT_TRUE(w.cmdUpdateRegulation->isEnabled());
    // Rows in warehouse order: D1/A1 (10), D1/A2 (1), D2/A1 (4).
    ASSERT_TRUE(w.typeCount(0, 12));
    EXPECT_TRUE(w.rowPaintedFlagged(0));
    ASSERT_TRUE(w.typeCount(1, 1)); // equal to the stock: not flagged
    EXPECT_FALSE(w.rowPaintedFlagged(1));
    boxes.clear();
    EXPECT_FALSE(w.typeCount(2, -5));
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_FALSE(w.rowPaintedFlagged(2));

    // The preview lists only the flagged rows, here D1/A1.
    const auto preview = w.previewRows();
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview.front().codeArticle, QStringLiteral("A1"));
    saveStockScreen(w, "stock-regulation");

    // Any No stops before anything changes.
    answer = tdv::ui::mrNo;
    // Any No among the confirmations returns -1 with nothing written; A1 stays at 14.
    EXPECT_EQ(w.runRegulation(), -1);
    EXPECT_DOUBLE_EQ(articleStock("A1"), 14);
    answer = tdv::ui::mrYes;
    // With Yes, D1/A1 moves from 10 to 12, so A1's total goes from 14 to 14 + (12 - 10) = 16. The
    // preview then keeps the old count as `before`.
    EXPECT_EQ(w.runRegulation(), 1);
    EXPECT_DOUBLE_EQ(articleStock("A1"), 16);
    const auto after = w.previewRows();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_DOUBLE_EQ(after.front().before, 10);
    EXPECT_DOUBLE_EQ(after.front().stock, 12);
}

} // namespace
