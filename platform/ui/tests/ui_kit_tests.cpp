// The window kit: grid columns and their title widths, the list frame's
// caption, grids, navigator and hooks, the card's OK / Cancel on the record,
// and the lookup field.

#include "platform/ui/DBEdit.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/Columns.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/ListWindow.h"
#include "platform/ui/kit/LookupField.h"
#include "ui_fixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using namespace tdv::ui;
using tdv::db::DataSetState;

namespace {

using KitTest = tdv::ui::testing::UiTest;

TEST_F(KitTest, ColumnsTakeTheirTitlesAndAreNeverNarrowerThanTheirTitle)
{
    DataGrid grid(dsClient.get(), window(), QStringLiteral("grdClient"));
    const QString longTitle = QStringLiteral("Un titre de colonne vraiment très long");
    kit::setColumns(&grid, QStringLiteral("NoSuchWindow"),
                    {{"Code", "Code", 200},
                     {"Nom", longTitle, 10},
                     {"Solde", "Solde", -1, "0.00"},
                     kit::keyed("Pays", "colPays", 30)});
    const QList<GridColumn> columns = grid.columns();
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(*columns[0].title, QStringLiteral("Code"));
    EXPECT_EQ(columns[0].width, 200); // wider than its title: kept
    const int needed = kit::titleWidth(grid.horizontalHeader()->font(), longTitle);
    EXPECT_EQ(columns[1].width, needed);
    EXPECT_GT(needed, 10);
    EXPECT_EQ(columns[2].width, -1); // from the field
    EXPECT_EQ(columns[2].displayFormat, QStringLiteral("0.00"));
    EXPECT_EQ(*columns[3].title, QStringLiteral("colPays")); // a key of its own, not in the store
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), longTitle);
    EXPECT_EQ(grid.model()->index(0, 2).data().toString(), QStringLiteral("1234.50"));
}

TEST_F(KitTest, FormRowsNameTheirLabelsAndSetBuddies)
{
    QTabWidget tabs;
    kit::FormRows rows = kit::FormRows::tab(&tabs, QStringLiteral("tsGeneral"), QStringLiteral("&Général"));
    auto *code = new QLineEdit;
    auto *name = new QLineEdit;
    auto *sample = new QLabel;
    QLabel *first = rows.add(QStringLiteral("lblCode"), QStringLiteral("&Code :"), code);
    QLabel *second = rows.add(QStringLiteral("lblNom"), QStringLiteral("&Nom :"), {name, sample});
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs.widget(0)->objectName(), QStringLiteral("tsGeneral"));
    EXPECT_EQ(first->objectName(), QStringLiteral("lblCode"));
    EXPECT_EQ(first->buddy(), code);
    EXPECT_EQ(second->buddy(), name);
    EXPECT_EQ(tabs.widget(0)->findChild<QLabel *>(QStringLiteral("lblNom")), second);
    EXPECT_EQ(sample->parentWidget(), tabs.widget(0));
}

class ListFrame : public kit::ListWindow {
public:
    ListFrame(DataSource *clients, DataSource *countries)
        : ListWindow(nullptr, QStringLiteral("TfmListFrame"))
    {
        grdClient = addGrid(clients, QStringLiteral("grdClient"));
        grdPays = addGrid(countries, QStringLiteral("grdPays"));
        addNavigator();
        addStandardButton(kit::StandardButton::Ok);
        addStandardButton(kit::StandardButton::Cancel, {}, {}, mrNo);
        showCounts(
            [this] { return grid() == grdClient ? QStringLiteral("Clients") : QStringLiteral("Pays"); });
        chooseOnDoubleClick();
    }
    DataGrid *grdClient = nullptr;
    DataGrid *grdPays = nullptr;
};

TEST_F(KitTest, ListWindowKeepsItsCaptionCountsWithTheShownGrid)
{
    tdv::db::Table countries(db.get(), QStringLiteral("Pays"));
    countries.open();
    DataSource dsPays(&countries);
    ListFrame list(dsClient.get(), &dsPays);
    list.show();
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Clients - (1/3)"));
    EXPECT_TRUE(list.grdClient->isReadOnly());
    EXPECT_EQ(list.grdClient->selectionBehavior(), QAbstractItemView::SelectRows);
    list.navigator()->clickButton(NavigateButton::Last);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Clients - (3/3)"));
    clients->first(); // moved elsewhere: the caption follows
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Clients - (1/3)"));

    list.showGrid(list.grdPays);
    EXPECT_TRUE(list.grdPays->isVisible());
    EXPECT_FALSE(list.grdClient->isVisible());
    EXPECT_EQ(list.navigator()->dataSource(), &dsPays);
    list.navigator()->clickButton(NavigateButton::Next);
    EXPECT_EQ(countries.recNo(), 2);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Pays - (2/3)"));
    EXPECT_EQ(clients->recNo(), 1); // the hidden list stays where it was

    list.refresh();
    EXPECT_EQ(countries.recNo(), 2);
    EXPECT_EQ(list.findChild<QPushButton *>(QStringLiteral("cmdOk"))->isDefault(), true);
    Q_EMIT list.grdPays->recordDoubleClicked();
    EXPECT_EQ(list.modalResult(), mrOk);
}

TEST_F(KitTest, ListWindowCountsALargeListWithoutReadingEveryRow)
{
    db->beginTransaction();
    for (int i = 0; i < 700; ++i)
        addClient(QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0')),
                  i % 7 == 0 ? QStringLiteral("Durand %1").arg(i) : QStringLiteral("Petit %1").arg(i), 0,
                  true, QVariant(), "FR", i);
    db->commit();
    clients->refresh();
    DataSource dsPays(static_cast<tdv::db::DataSet *>(nullptr));
    ListFrame list(dsClient.get(), &dsPays);
    list.addLiveSearch(QStringLiteral("Nom"));
    list.show();
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Clients - (1/703)"));
    EXPECT_LT(clients->rowCount(), 703); // only what the grid shows was read
    list.navigator()->clickButton(NavigateButton::Next);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Clients - (2/703)"));

    // Typed searches: the count of the matches (a prefix the SQL only
    // narrows, checked on the name alone).
    list.searchBox()->setText(QStringLiteral("pe")); // 600 "Petit"
    EXPECT_TRUE(list.windowTitle().endsWith(QStringLiteral("/600)"))) << list.windowTitle().toStdString();
    list.searchBox()->setText(QStringLiteral("dur")); // 100 "Durand", "Dupont" left out
    EXPECT_TRUE(list.windowTitle().endsWith(QStringLiteral("/100)"))) << list.windowTitle().toStdString();

    // A record added elsewhere counts once the list is read again.
    addClient("K9999", "Durand bis", 0, true, QVariant(), "FR", 9999);
    list.refresh();
    EXPECT_TRUE(list.windowTitle().endsWith(QStringLiteral("/101)"))) << list.windowTitle().toStdString();
    list.navigator()->clickButton(NavigateButton::Last);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Clients - (101/101)"));
}

TEST_F(KitTest, ListWindowSearchesAndPrintsThroughTheInstalledHooks)
{
    DataSource dsPays(static_cast<tdv::db::DataSet *>(nullptr));
    ListFrame list(dsClient.get(), &dsPays);
    list.search(); // no dialog installed: nothing
    tdv::db::DataSet *searched = nullptr;
    kit::ListWindow::setSearchDialog([&](tdv::db::DataSet &ds) {
        searched = &ds;
        ds.last();
    });
    list.search();
    kit::ListWindow::setSearchDialog({});
    EXPECT_EQ(searched, clients.get());
    EXPECT_EQ(clients->recNo(), 3);

    list.print(1); // no print hook: nothing
    QList<int> modes;
    list.onPrint = [&](int mode) { modes << mode; };
    list.print(1);
    list.addStandardButton(kit::StandardButton::Print)->click();
    list.addStandardButton(kit::StandardButton::Preview)->click();
    EXPECT_EQ(modes, (QList<int>{1, 2, 1}));
    EXPECT_NE(list.findChild<QPushButton *>(QStringLiteral("cmdPrint")), nullptr);
    QPushButton *cancel = list.findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    cancel->click();
    EXPECT_EQ(list.modalResult(), mrNo);
}

class ClientCard : public kit::CardWindow {
public:
    explicit ClientCard(DataSource *ds) : CardWindow(nullptr, QStringLiteral("TfmClientCard"), ds)
    {
        edNom = new DBEdit(ds, QStringLiteral("Nom"), this, QStringLiteral("edNom"));
        rows().add(QStringLiteral("lblNom"), QStringLiteral("Nom :"), edNom);
        addStandardButtons();
    }
    DBEdit *edNom = nullptr;
    bool accepted = true;
    int applied = 0;

protected:
    bool validate() override { return accepted; }
    void apply() override { ++applied; }
};

TEST_F(KitTest, CardOkPostsAndAppliesCancelDropsTheEdit)
{
    struct Case {
        const char *name;
        bool valid;
        std::function<void(ClientCard &)> close;
        QString stored;
        int result;
        int applied;
        DataSetState state;
    };
    const QList<Case> cases = {
        {"OK", true, [](ClientCard &c) { c.okButton()->click(); }, "Durand", mrOk, 1, DataSetState::Browse},
        {"OK refused", false, [](ClientCard &c) { c.okButton()->click(); }, "Dupont", mrNone, 0,
         DataSetState::Edit},
        {"Cancel", true, [](ClientCard &c) { c.cancelButton()->click(); }, "Dupont", mrCancel, 0,
         DataSetState::Browse},
        {"Escape", true, [](ClientCard &c) { QTest::keyClick(&c, Qt::Key_Escape); }, "Dupont", mrCancel, 0,
         DataSetState::Browse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clients->first();
        ClientCard card(dsClient.get());
        card.accepted = c.valid;
        card.show();
        clients->edit();
        clients->fieldByName(QStringLiteral("Nom"))->setAsString(QStringLiteral("Durand"));
        c.close(card);
        EXPECT_EQ(card.modalResult(), c.result);
        EXPECT_EQ(card.applied, c.applied);
        EXPECT_EQ(clients->state(), c.state);
        if (clients->isEditing())
            clients->cancel();
        EXPECT_EQ(scalar("SELECT Nom FROM Client WHERE Code = 'C1'").toString(), c.stored);
        exec("UPDATE Client SET Nom = 'Dupont' WHERE Code = 'C1'");
        clients->refresh();
    }
}

TEST_F(KitTest, LookupFieldPicksWritesTheFieldAndShowsTheName)
{
    const QMap<QString, QString> countries{{"FR", "France"}, {"DZ", "Algérie"}, {"TN", "Tunisie"}};
    kit::LookupField field(dsClient.get(), QStringLiteral("Pays"), window(), QStringLiteral("lkPays"));
    field.setNameLookup([&](const QString &code) { return countries.value(code); });
    EXPECT_EQ(field.codeEdit()->objectName(), QStringLiteral("lkPaysCode"));
    EXPECT_EQ(field.pickButton()->objectName(), QStringLiteral("lkPaysPick"));
    EXPECT_EQ(field.name(), QStringLiteral("France"));
    clients->next();
    EXPECT_EQ(field.code(), QStringLiteral("DZ"));
    EXPECT_EQ(field.name(), QStringLiteral("Algérie"));

    QStringList asked;
    std::optional<QString> answer; // the user cancels first
    field.setPicker([&](const QString &current) {
        asked << current;
        return answer;
    });
    EXPECT_FALSE(field.pick());
    EXPECT_EQ(clients->state(), DataSetState::Browse);
    answer = QStringLiteral("TN");
    field.pickButton()->click();
    EXPECT_EQ(asked, (QStringList{"DZ", "DZ"}));
    EXPECT_EQ(clients->fieldByName(QStringLiteral("Pays"))->asString(), QStringLiteral("TN"));
    EXPECT_EQ(field.name(), QStringLiteral("Tunisie"));
    clients->post();
    EXPECT_EQ(scalar("SELECT Pays FROM Client WHERE Code = 'C2'").toString(), QStringLiteral("TN"));

    // F4 in the edit opens the picker too; an unbound field just shows the code.
    kit::LookupField unbound(window(), QStringLiteral("lkFree"));
    unbound.setNameLookup([&](const QString &code) { return countries.value(code); });
    unbound.setPicker([](const QString &) { return std::optional<QString>(QStringLiteral("FR")); });
    QTest::keyClick(unbound.codeEdit(), Qt::Key_F4);
    EXPECT_EQ(unbound.code(), QStringLiteral("FR"));
    EXPECT_EQ(unbound.name(), QStringLiteral("France"));
}

} // namespace
