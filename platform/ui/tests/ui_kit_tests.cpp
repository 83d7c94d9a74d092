// The window kit: grid columns and their title widths, the list frame's
// caption, grids, navigator and hooks, the card's OK / Cancel on the record,
// and the lookup field.

#include "platform/os/SilentAbort.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/kit/CardWindow.h"
#include "platform/ui/kit/Columns.h"
#include "platform/ui/kit/FormRows.h"
#include "platform/ui/kit/ListWindow.h"
#include "platform/ui/kit/LookupField.h"
#include "ui_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using namespace tdv::ui;
using tdv::SilentAbort;
using tdv::db::DataSetState;
using tdv::ui::testing::BoxCapture;

namespace {

using KitTest = tdv::ui::testing::UiTest;

TEST_F(KitTest, ColumnsTakeTheirTitlesAndAreNeverNarrowerThanTheirTitle)
{
    DataGrid grid(dsClient.get(), window(), QStringLiteral("grdClient"));
    const QString longTitle = QStringLiteral("Un titre de colonne vraiment très long");
    // Each entry is field, title, width and an optional format; a width of -1 leaves the width to
    // the field.
    kit::setColumns(&grid, QStringLiteral("NoSuchWindow"),
                    {{"Code", "Code", 200},
                     {"Nom", longTitle, 10},
                     {"Solde", "Solde", -1, "0.00"},
                     kit::keyed("Pays", "colPays", 30)});
    const QList<GridColumn> columns = grid.columns();
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(*columns[0].title, QStringLiteral("Code"));
    EXPECT_EQ(columns[0].width, 200); // wider than its title: kept
    // A width narrower than its title is raised to the title's width in the header font, so 10
    // becomes titleWidth(longTitle).
    const int needed = kit::titleWidth(grid.horizontalHeader()->font(), longTitle);
    EXPECT_EQ(columns[1].width, needed);
    EXPECT_GT(needed, 10);
    EXPECT_EQ(columns[2].width, -1); // from the field
    EXPECT_EQ(columns[2].displayFormat, QStringLiteral("0.00"));
    EXPECT_EQ(*columns[3].title, QStringLiteral("colPays")); // a key of its own, not in the store
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), longTitle);
    // Row 0 is C1 with Solde 1234.5, shown as 1234.50 by the 0.00 format.
    EXPECT_EQ(grid.model()->index(0, 2).data().toString(), QStringLiteral("1234.50"));
}

TEST_F(KitTest, FormRowsNameTheirLabelsAndSetBuddies)
{
    QTabWidget tabs;
    // tab() adds a page named tsGeneral to tabs, and each add() puts a labelled row on that page.
    kit::FormRows rows = kit::FormRows::tab(&tabs, QStringLiteral("tsGeneral"), QStringLiteral("&Général"));
    auto *code = new QLineEdit;
    auto *name = new QLineEdit;
    auto *sample = new QLabel;
    QLabel *first = rows.add(QStringLiteral("lblCode"), QStringLiteral("&Code :"), code);
    // With several widgets, the label's buddy is the first one, and all of them are placed on the
    // page.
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
        // Two grids share one window; the navigator and the caption follow whichever grid is
        // shown.
        grdClient = addGrid(clients, QStringLiteral("grdClient"));
        grdPays = addGrid(countries, QStringLiteral("grdPays"));
        addNavigator();
        addStandardButton(kit::StandardButton::Ok);
        // Cancel is given mrNo as its result, which
        // ListWindowSearchesAndPrintsThroughTheInstalledHooks checks.
        addStandardButton(kit::StandardButton::Cancel, {}, {}, mrNo);
        // The caption prefix depends on the current grid, giving for example "Clients - (1/3)".
        showCounts(
            [this] { return grid() == grdClient ? QStringLiteral("Clients") : QStringLiteral("Pays"); });
        // A double-click in a grid sets the modal result to mrOk, as checked at the end of the
        // next test.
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
    // Record 1 of the 3 clients.
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Clients - (1/3)"));
    EXPECT_TRUE(list.grdClient->isReadOnly());
    EXPECT_EQ(list.grdClient->selectionBehavior(), QAbstractItemView::SelectRows);
    list.navigator()->clickButton(NavigateButton::Last);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Clients - (3/3)"));
    clients->first(); // moved elsewhere: the caption follows
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Clients - (1/3)"));

    // Showing grdPays hides grdClient and rebinds the navigator to the countries' source.
    list.showGrid(list.grdPays);
    EXPECT_TRUE(list.grdPays->isVisible());
    EXPECT_FALSE(list.grdClient->isVisible());
    EXPECT_EQ(list.navigator()->dataSource(), &dsPays);
    list.navigator()->clickButton(NavigateButton::Next);
    EXPECT_EQ(countries.recNo(), 2);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Pays - (2/3)"));
    EXPECT_EQ(clients->recNo(), 1); // the hidden list stays where it was

    // refresh keeps the current country at record 2.
    list.refresh();
    EXPECT_EQ(countries.recNo(), 2);
    EXPECT_EQ(list.findChild<QPushButton *>(QStringLiteral("cmdOk"))->isDefault(), true);
    // Emitting the signal directly stands in for a double-click.
    Q_EMIT list.grdPays->recordDoubleClicked();
    EXPECT_EQ(list.modalResult(), mrOk);
}

TEST_F(KitTest, ListWindowCountsALargeListWithoutReadingEveryRow)
{
    db->beginTransaction();
    // Adds 700 clients, K0000 to K0699, to the 3 seeded, for 703 in all. Each i that is a multiple
    // of 7 is a Durand, which gives 100 of them; the other 600 are Petit.
    for (int i = 0; i < 700; ++i)
        addClient(QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0')),
                  i % 7 == 0 ? QStringLiteral("Durand %1").arg(i) : QStringLiteral("Petit %1").arg(i), 0,
                  true, QVariant(), "FR", i);
    db->commit();
    clients->refresh();
    // No second dataset: the countries' grid gets a source over a null dataset.
    DataSource dsPays(static_cast<tdv::db::DataSet *>(nullptr));
    ListFrame list(dsClient.get(), &dsPays);
    list.addLiveSearch(QStringLiteral("Nom"));
    list.show();
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Clients - (1/703)"));
    // The caption shows 703 while fewer rows were read, so the count is not the number of rows
    // read.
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
    // refresh rereads, so the Durand added after the search counts: 100 + 1 = 101, with "dur"
    // still narrowing the list.
    list.refresh();
    EXPECT_TRUE(list.windowTitle().endsWith(QStringLiteral("/101)"))) << list.windowTitle().toStdString();
    list.navigator()->clickButton(NavigateButton::Last);
    // Last shows 101/101, so the position is counted within the matches too.
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Clients - (101/101)"));
}

TEST_F(KitTest, ListWindowSearchesAndPrintsThroughTheInstalledHooks)
{
    DataSource dsPays(static_cast<tdv::db::DataSet *>(nullptr));
    ListFrame list(dsClient.get(), &dsPays);
    list.search(); // no dialog installed: nothing
    tdv::db::DataSet *searched = nullptr;
    // The dialog hook is static. It receives the shown grid's dataset, here the client table, and
    // moves it to its last record.
    kit::ListWindow::setSearchDialog([&](tdv::db::DataSet &ds) {
        searched = &ds;
        ds.last();
    });
    list.search();
    // Cleared straight after use, so later windows find no dialog.
    kit::ListWindow::setSearchDialog({});
    EXPECT_EQ(searched, clients.get());
    EXPECT_EQ(clients->recNo(), 3);

    list.print(1); // no print hook: nothing
    QList<int> modes;
    list.onPrint = [&](int mode) { modes << mode; };
    list.print(1);
    list.addStandardButton(kit::StandardButton::Print)->click();
    list.addStandardButton(kit::StandardButton::Preview)->click();
    // The direct print(1) passes 1, the Print button 2 and Preview 1, giving 1, 2, 1 in call
    // order.
    EXPECT_EQ(modes, (QList<int>{1, 2, 1}));
    EXPECT_NE(list.findChild<QPushButton *>(QStringLiteral("cmdPrint")), nullptr);
    QPushButton *cancel = list.findChild<QPushButton *>(QStringLiteral("cmdCancel"));
    // Cancel gives the mrNo it was created with.
    cancel->click();
    EXPECT_EQ(list.modalResult(), mrNo);
}

class ClientCard : public kit::CardWindow {
public:
    explicit ClientCard(DataSource *ds) : CardWindow(nullptr, QStringLiteral("TfmClientCard"), ds)
    {
        // The edit is bound to the Nom field of the card's source and then placed in a labelled
        // row.
        edNom = new DBEdit(ds, QStringLiteral("Nom"), this, QStringLiteral("edNom"));
        rows().add(QStringLiteral("lblNom"), QStringLiteral("Nom :"), edNom);
        addStandardButtons();
    }
    DBEdit *edNom = nullptr;
    bool accepted = true;
    int applied = 0;

protected:
    // The check run before OK; false keeps the edit open, as the "OK refused" case shows.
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
    // In every case C1's name is set to Durand in the record. Only a validated OK stores it and
    // calls apply once. A refused OK leaves the record in Edit with no result (mrNone). Cancel and
    // Escape drop the edit.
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
        // Each case starts on C1 with a new card.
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
        // A refused OK leaves the edit open, so it is cancelled before the stored value is read.
        if (clients->isEditing())
            clients->cancel();
        EXPECT_EQ(scalar("SELECT Nom FROM Client WHERE Code = 'C1'").toString(), c.stored);
        // C1 is put back to Dupont in the database and reread, so each case starts from the same
        // state.
        exec("UPDATE Client SET Nom = 'Dupont' WHERE Code = 'C1'");
        clients->refresh();
    }
}

TEST_F(KitTest, LookupFieldPicksWritesTheFieldAndShowsTheName)
{
    const QMap<QString, QString> countries{{"FR", "France"}, {"DZ", "Algérie"}, {"TN", "Tunisie"}};
    // Bound to the clients' Pays field; the name comes from the lookup function, here a map.
    kit::LookupField field(dsClient.get(), QStringLiteral("Pays"), window(), QStringLiteral("lkPays"));
    field.setNameLookup([&](const QString &code) { return countries.value(code); });
    // The child names are the field's name followed by Code and Pick.
    EXPECT_EQ(field.codeEdit()->objectName(), QStringLiteral("lkPaysCode"));
    EXPECT_EQ(field.pickButton()->objectName(), QStringLiteral("lkPaysPick"));
    // Record 1 is C1, whose country is FR, so the name shown is France.
    EXPECT_EQ(field.name(), QStringLiteral("France"));
    clients->next();
    EXPECT_EQ(field.code(), QStringLiteral("DZ"));
    EXPECT_EQ(field.name(), QStringLiteral("Algérie"));

    QStringList asked;
    // An empty optional is a cancel: pick() returns false and the dataset stays in Browse.
    std::optional<QString> answer; // the user cancels first
    field.setPicker([&](const QString &current) {
        asked << current;
        return answer;
    });
    EXPECT_FALSE(field.pick());
    EXPECT_EQ(clients->state(), DataSetState::Browse);
    answer = QStringLiteral("TN");
    // The button does what pick() does. With TN it writes the field, and post() below stores it
    // for C2.
    field.pickButton()->click();
    // The picker gets the current code both times, DZ, since the cancel changed nothing.
    EXPECT_EQ(asked, (QStringList{"DZ", "DZ"}));
    EXPECT_EQ(clients->fieldByName(QStringLiteral("Pays"))->asString(), QStringLiteral("TN"));
    EXPECT_EQ(field.name(), QStringLiteral("Tunisie"));
    clients->post();
    EXPECT_EQ(scalar("SELECT Pays FROM Client WHERE Code = 'C2'").toString(), QStringLiteral("TN"));

    // F4 in the edit opens the picker too; an unbound field just shows the code.
    kit::LookupField unbound(window(), QStringLiteral("lkFree"));
    unbound.setNameLookup([&](const QString &code) { return countries.value(code); });
    unbound.setPicker([](const QString &) { return std::optional<QString>(QStringLiteral("FR")); });
    // F4 opens the picker; without a field, the picked code is held by the control alone.
    QTest::keyClick(unbound.codeEdit(), Qt::Key_F4);
    EXPECT_EQ(unbound.code(), QStringLiteral("FR"));
    EXPECT_EQ(unbound.name(), QStringLiteral("France"));
}

// A card that stays open on its record: plain controls bound to the client
// table's fields, its own commands, the client table locked while editing.
class ModeCard : public kit::CardWindow {
public:
    ModeCard(tdv::db::Database *db, QWidget *owner = nullptr)
        : CardWindow(owner, QStringLiteral("TfmModeCard"))
    {
        edNom = new QLineEdit(this);
        edCode = new QLineEdit(this);
        cboPays = new QComboBox(this);
        // The first item has empty data; clearBound returns the combo to it, as the last
        // bound-controls check shows.
        cboPays->addItem(QString(), QString());
        cboPays->addItem(QStringLiteral("France"), QStringLiteral("FR"));
        cboPays->addItem(QStringLiteral("Algérie"), QStringLiteral("DZ"));
        chkActif = new QCheckBox(this);
        cmdCreate = new QPushButton(this);
        cmdSave = new QPushButton(this);
        title = new QLabel(this);
        // Nom is bound trimmed, so the value to store has its surrounding spaces removed.
        bind(edNom, QStringLiteral("Nom"), kit::BoundAs::Trimmed);
        bind(edCode, QStringLiteral("Code"));
        bind(cboPays, QStringLiteral("Pays"));
        bind(chkActif, QStringLiteral("Actif"));
        // The four fields are writable only in Creation and Modification.
        for (QWidget *w : std::initializer_list<QWidget *>{edNom, edCode, cboPays, chkActif})
            writableIn(w, kit::InEditing);
        // Create is enabled in consultation only while the extra condition, writer, is true.
        enableIn(cmdCreate, kit::InConsultation, [this] { return writer; });
        enableIn(cmdSave, kit::InEditing);
        setCaptionLabel(title);
        setModeCaptions(QStringLiteral("Client"), QStringLiteral("Création"), QStringLiteral("Modification"));
        // While editing, the Client table is locked through this database. The third text names
        // the table in the busy box, which shows it as "Table : ( Clients)".
        lockWhileEditing(db, QStringLiteral("Client"), QStringLiteral(" Clients"));
        setLeaveQuestion(QStringLiteral("Attention"), QStringLiteral("Quitter ?"));
        // What a Yes to the leave question runs: it counts the call and returns to consultation.
        onCancelEditing = [this] {
            ++cancelled;
            endEditing();
        };
        // Applies the current mode's caption and control states once at construction.
        refreshMode();
    }
    QLineEdit *edNom, *edCode;
    QComboBox *cboPays;
    QCheckBox *chkActif;
    QPushButton *cmdCreate, *cmdSave;
    QLabel *title;
    bool writer = true;
    int cancelled = 0;
    QList<kit::CardMode> seen;

protected:
    // Records each mode change in order, including the first consultation.
    void modeChanged(kit::CardMode mode) override { seen << mode; }
};

TEST_F(KitTest, CardModesSetCaptionsControlsAndTheWrongModeRefusals)
{
    BoxCapture capture;
    ModeCard card(db.get());
    // What a mode shows: its caption, the fields writable or not, the commands.
    const auto expectLooks = [&card](kit::CardMode mode, const char *caption, bool editing) {
        EXPECT_EQ(card.mode(), mode);
        EXPECT_EQ(card.title->text(), QString::fromUtf8(caption));
        EXPECT_EQ(card.edNom->isReadOnly(), !editing);
        EXPECT_EQ(card.cboPays->isEnabled(), editing);
        EXPECT_EQ(card.cmdCreate->isEnabled(), !editing);
        EXPECT_EQ(card.cmdSave->isEnabled(), editing);
    };
    expectLooks(kit::CardMode::Consultation, "Client", false);
    card.writer = false;
    // With writer false, applyModeControls re-evaluates the condition and disables Create.
    card.applyModeControls();
    EXPECT_FALSE(card.cmdCreate->isEnabled());

    // In consultation an edition command is refused, and the reverse.
    EXPECT_THROW(card.requireEditing(), SilentAbort);
    EXPECT_NO_THROW(card.requireConsultation());
    card.beginCreation();
    expectLooks(kit::CardMode::Creation, "Création", true);
    EXPECT_THROW(card.requireConsultation(QStringLiteral("Adresse client")), SilentAbort);
    EXPECT_NO_THROW(card.requireEditing());
    // Each refusal shows one box, with the caption Information by default or the caption passed
    // in.
    ASSERT_EQ(capture.boxes.size(), 2);
    EXPECT_EQ(capture.boxes[0].caption, QStringLiteral("Information"));
    EXPECT_EQ(capture.boxes[0].text, QStringLiteral("Vous devez effectuer cette opération en mode edition."));
    EXPECT_EQ(capture.boxes[1].caption, QStringLiteral("Adresse client"));
    EXPECT_EQ(capture.boxes[1].text,
              QStringLiteral("Vous devez effectuer cette opération en mode consultation."));
    // endEditing returns to consultation, and writer is restored before the next edit.
    card.endEditing();
    card.writer = true;
    card.beginModification();
    expectLooks(kit::CardMode::Modification, "Modification", true);
    card.endEditing();
    expectLooks(kit::CardMode::Consultation, "Client", false);
    // Five changes: the first consultation, then creation, consultation, modification and
    // consultation.
    EXPECT_EQ(card.seen, (QList<kit::CardMode>{kit::CardMode::Consultation, kit::CardMode::Creation,
                                               kit::CardMode::Consultation, kit::CardMode::Modification,
                                               kit::CardMode::Consultation}));
}

TEST_F(KitTest, ACardInEditionAsksBeforeClosingAndYesCancels)
{
    BoxCapture capture;
    // No to the leave question, so Escape leaves the card open and in modification.
    capture.answer = mrNo;
    ModeCard card(db.get());
    card.show();
    card.beginModification();
    QTest::keyClick(&card, Qt::Key_Escape);
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.mode(), kit::CardMode::Modification);
    capture.answer = mrYes;
    // With Yes, the card hides, onCancelEditing runs once, and the mode goes back to consultation.
    card.reject();
    EXPECT_FALSE(card.isVisible());
    EXPECT_EQ(card.cancelled, 1);
    EXPECT_EQ(card.mode(), kit::CardMode::Consultation);
    // Two questions were asked, one per close attempt.
    ASSERT_EQ(capture.boxes.size(), 2);
    EXPECT_EQ(capture.boxes[0].text, QStringLiteral("Quitter ?"));
    // In consultation it closes without a question.
    card.show();
    card.reject();
    // No third box.
    EXPECT_EQ(capture.boxes.size(), 2);
}

TEST_F(KitTest, ACardsModeIsItsRecordsStateWhileTheRecordIsEdited)
{
    ClientCard card(dsClient.get());
    EXPECT_EQ(card.mode(), kit::CardMode::Consultation);
    // With a data source, the mode follows the dataset's state: Edit is modification, Insert is
    // creation, and Browse is consultation.
    clients->edit();
    EXPECT_EQ(card.mode(), kit::CardMode::Modification);
    clients->cancel();
    clients->insert();
    EXPECT_EQ(card.mode(), kit::CardMode::Creation);
    clients->cancel();
    EXPECT_EQ(card.mode(), kit::CardMode::Consultation);
}

TEST_F(KitTest, BoundControlsShowTheRecordAndGiveTheValuesToStore)
{
    ModeCard card(db.get());
    clients->first(); // C1 Dupont, FR, active
    // showRecord copies the current record into the bound controls; the combo selects the item
    // whose data is the country code.
    card.showRecord(*clients);
    EXPECT_EQ(card.edCode->text(), QStringLiteral("C1"));
    EXPECT_EQ(card.edNom->text(), QStringLiteral("Dupont"));
    EXPECT_EQ(card.cboPays->currentData().toString(), QStringLiteral("FR"));
    EXPECT_TRUE(card.chkActif->isChecked());
    clients->next(); // C2 Martin, DZ, inactive
    card.showRecord(*clients);
    EXPECT_EQ(card.cboPays->currentData().toString(), QStringLiteral("DZ"));
    EXPECT_FALSE(card.chkActif->isChecked());
    card.edNom->setText(QStringLiteral("  Martin-Dubois "));
    // boundValues reads back from the controls: Nom trimmed to Martin-Dubois, and Actif as false.
    const QVariantMap values = card.boundValues();
    EXPECT_EQ(values.value(QStringLiteral("Nom")).toString(), QStringLiteral("Martin-Dubois"));
    EXPECT_EQ(values.value(QStringLiteral("Code")).toString(), QStringLiteral("C2"));
    EXPECT_EQ(values.value(QStringLiteral("Pays")).toString(), QStringLiteral("DZ"));
    EXPECT_EQ(values.value(QStringLiteral("Actif")).toBool(), false);
    // clearBound empties the edits and puts the combo on its first item.
    card.clearBound();
    EXPECT_TRUE(card.edNom->text().isEmpty());
    EXPECT_EQ(card.cboPays->currentIndex(), 0);
}

// Another workstation: its own connection to the same folder.
// A card's record table and another workstation: its own connection to
// the same folder.
class CardLockTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // Its own counter gives each second session a distinct name: KitOther1, KitOther2 and so
        // on.
        static int counter = 0;
        otherSession = std::make_unique<tdv::db::Session>(QStringLiteral("KitOther%1").arg(++counter));
        other = std::make_unique<tdv::db::Database>(otherSession.get(), QStringLiteral("Other"));
        // Same folder as db, so both connections open the same tables and lock against each other.
        other->setDirectory(dir.path());
        other->open();
    }
    void TearDown() override
    {
        // The other connection is closed before the fixture's own teardown.
        other.reset();
        otherSession.reset();
        KitTest::TearDown();
    }
    // A member, so it intercepts boxes from construction until after TearDown, covering every box
    // in the test.
    BoxCapture capture;
    std::unique_ptr<tdv::db::Session> otherSession;
    std::unique_ptr<tdv::db::Database> other;
};

TEST_F(CardLockTest, ModifyTakesTheTableLockUntilSaveOrCancelOrClose)
{
    {
        ModeCard card(db.get());
        // beginModification takes the write lock on Client, so the other connection's lockTable
        // then throws.
        card.beginModification();
        EXPECT_TRUE(db->holdsWriteLock(QStringLiteral("Client")));
        EXPECT_THROW(other->lockTable(QStringLiteral("Client")), tdv::db::EngineError);
        card.endEditing();
        // endEditing gives the lock back.
        EXPECT_FALSE(db->holdsWriteLock(QStringLiteral("Client")));
        card.beginCreation();
        EXPECT_THROW(other->lockTable(QStringLiteral("Client")), tdv::db::EngineError);
    } // closed in creation: the lock goes with the card
    // Destroying the card in creation released the lock, so the other connection takes it and
    // keeps it for what follows.
    EXPECT_NO_THROW(other->lockTable(QStringLiteral("Client")));

    // Held by the other workstation: Modify is refused with the busy box and
    // the card stays in consultation.
    ModeCard card(db.get());
    // The lock cannot be taken, so a busy box is shown and a silent abort leaves the card in
    // consultation with read-only fields.
    EXPECT_THROW(card.beginModification(), SilentAbort);
    EXPECT_EQ(card.mode(), kit::CardMode::Consultation);
    EXPECT_TRUE(card.edNom->isReadOnly());
    ASSERT_EQ(capture.boxes.size(), 1);
    EXPECT_EQ(capture.boxes[0].caption, QStringLiteral("Erreur"));
    EXPECT_TRUE(capture.boxes[0].text.startsWith(QStringLiteral("Table occupée...")));
    EXPECT_TRUE(capture.boxes[0].text.contains(QStringLiteral("Table : ( Clients)")));
    // The other connection releases the lock before the test ends.
    other->unlockTable(QStringLiteral("Client"));
}

TEST_F(CardLockTest, ALostLockStopsTheSaveWithABoxAndKeepsWhatWasTyped)
{
    ModeCard card(db.get());
    card.beginModification();
    card.edNom->setText(QStringLiteral("Durand"));
    // While the lock is held, the check passes.
    EXPECT_NO_THROW(card.checkLocksHeld());

    // The lock went (as with a broken server connection) and another
    // workstation took the table: the save stops, the card keeps its mode
    // and what the user typed.
    db->unlockTable(QStringLiteral("Client"));
    other->lockTable(QStringLiteral("Client"));
    // With the lock taken by another connection, the check throws after one box, leaving the mode
    // and the typed text as they were.
    EXPECT_THROW(card.checkLocksHeld(), SilentAbort);
    ASSERT_EQ(capture.boxes.size(), 1);
    EXPECT_TRUE(capture.boxes[0].text.contains(QStringLiteral("un autre poste l'utilise")));
    EXPECT_EQ(card.mode(), kit::CardMode::Modification);
    EXPECT_EQ(card.edNom->text(), QStringLiteral("Durand"));

    // Free again: taken back, but this save still stops (someone may have
    // changed the record meanwhile); the next one goes through.
    other->unlockTable(QStringLiteral("Client"));
    // Once the table is free, the check takes the lock back but still refuses with a second box;
    // only the following check passes.
    EXPECT_THROW(card.checkLocksHeld(), SilentAbort);
    ASSERT_EQ(capture.boxes.size(), 2);
    EXPECT_TRUE(capture.boxes[1].text.contains(QStringLiteral("de nouveau réservée")));
    EXPECT_TRUE(db->holdsWriteLock(QStringLiteral("Client")));
    EXPECT_NO_THROW(card.checkLocksHeld());
    // The regained lock keeps the other connection out until endEditing.
    EXPECT_THROW(other->lockTable(QStringLiteral("Client")), tdv::db::EngineError);
    card.endEditing();
    EXPECT_NO_THROW(other->lockTable(QStringLiteral("Client")));
}

} // namespace
