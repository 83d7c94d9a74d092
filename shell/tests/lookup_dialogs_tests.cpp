// The SQL picker, the filter-and-locate dialog, the element picker and the
// family tree, on a company folder of the fixture.

#include "DialogTestSupport.h"

#include "shell/TfmDlgSearch.h"
#include "shell/TfmListeElement.h"
#include "shell/TfrmDialogTree.h"
#include "shell/TfrmSearchDialog.h"

#include "datalayer/routines/Uroutine.h"
#include "platform/db/dataset/Query.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/DBNavigator.h"
#include "platform/ui/DataGrid.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace dialogtest;
using tdv::db::DataSet;

namespace {

// Fixture for the lookup dialog tests: it uses the delivered French texts and sets up session
// "MaSession" on the company folder. TearDown sets the language back to 1, because one test
// switches it to 2.
class LookupDialogs : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        useDeliveredTexts(1);
        Language = 1;
        folder->session(QStringLiteral("MaSession"));
    }
    void TearDown() override
    {
        tdv::i18n::setLanguage(1);
        Language = 1;
        ProgramFolderTest::TearDown();
    }

    tdv::db::Database &company() { return folder->company(); }

    // Codes are CL0001, CL0002, … in the order given, and code_status equals the same counter. In
    // SampleClients, "xab" is CL0003 with code_status 3, and "ABD" is CL0002 with code_status 2.
    void addClients(const QList<QPair<QString, bool>> &names)
    {
        int n = 0;
        for (const auto &[name, blocked] : names)
            company().exec(QStringLiteral("INSERT INTO Client (Code_client, nom, Bloque, code_status) "
                                          "VALUES (?, ?, ?, ?)"),
                           {QStringLiteral("CL%1").arg(++n, 4, 10, QLatin1Char('0')), name, blocked, n});
    }

    // The values of one field over the records a dataset shows now.
    static QStringList column(DataSet &ds, const QString &field)
    {
        ds.recordCount();
        const int index = ds.fieldByName(field)->index();
        QStringList values;
        // Reads each visible row by index, without moving the dataset's cursor, so the current
        // record stays put.
        for (int row = 0; row < ds.rowCount(); ++row)
            values << ds.rowValue(row, index).toString();
        return values;
    }
};

// The names mix cases, a quote and a star. ABD and a*c are the only blocked clients.
const QList<QPair<QString, bool>> SampleClients = {
    {QStringLiteral("abc"), false},  {QStringLiteral("ABD"), true}, {QStringLiteral("xab"), false},
    {QStringLiteral("a'b"), false},  {QStringLiteral("a*c"), true}, {QStringLiteral("Abz"), false},
    {QStringLiteral("Zabo"), false},
};

} // namespace

// ---- SQL picker -------------------------------------------------------------

TEST_F(LookupDialogs, PickerFiltersLiveOnTheSecondColumnTakingTheTextLiterally)
{
    addClients(SampleClients);
    TfrmSearchDialog picker;
    picker.OpenQuery(QStringLiteral("database"),
                     QStringLiteral("SELECT Code_client, nom FROM Client ORDER BY Code_client"),
                     QStringLiteral("Clients"), QString());
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Clients"));
    // The caption is built from the title passed to OpenQuery, and the label starts hidden.
    EXPECT_EQ(picker.lblFilterBy->text(), QStringLiteral("Filtre par  Clients"));
    EXPECT_TRUE(picker.lblFilterBy->isHidden());
    EXPECT_EQ(picker.edFilter->toolTip(), QStringLiteral("Aidez vous du filtre en tapant des caractères..."));
    tdv::db::Query &query = *picker.query();

    // The filter is a case-blind "begins with" on nom. "AB" keeps abc, ABD and Abz but not xab or
    // Zabo. The quote and the star match only themselves, "*" matches nothing, and an empty filter
    // shows all seven in Code_client order.
    struct Case {
        const char *typed;
        QStringList names;
    } cases[] = {
        {"ab", {"abc", "ABD", "Abz"}},
        {"AB", {"abc", "ABD", "Abz"}},
        {"a'", {"a'b"}},
        {"a*", {"a*c"}},
        {"*", {}},
        {"", {"abc", "ABD", "xab", "a'b", "a*c", "Abz", "Zabo"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        picker.edFilter->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(column(query, QStringLiteral("nom")), c.names);
        // The grid shows exactly the rows the query keeps.
        EXPECT_EQ(picker.DBGrid1->model()->rowCount(), c.names.size());
    }
    // Once the text is emptied, the query is left unfiltered rather than given a filter that
    // matches everything.
    EXPECT_FALSE(query.filtered());
}

TEST_F(LookupDialogs, PickerReturnsTheChosenRowAndStartsEachShowingUnfiltered)
{
    addClients(SampleClients);
    TfrmSearchDialog picker;
    // :param1 receives CL0001, so that client is left out and 6 of the 7 remain.
    picker.OpenQuery(
        QStringLiteral("database"),
        QStringLiteral("SELECT Code_client, nom, Bloque FROM Client WHERE Code_client <> :param1 "
                       "ORDER BY Code_client"),
        QStringLiteral("Clients"), QStringLiteral("CL0001"));
    picker.setAlternateRowColor(QColor(255, 255, 215));
    EXPECT_EQ(picker.query()->recordCount(), 6);
    // The first row is ABD, blocked, so its logical field displays as "Yes".
    EXPECT_EQ(picker.query()->fieldByName(QStringLiteral("Bloque"))->displayText(), QStringLiteral("Yes"));

    picker.edFilter->setText(QStringLiteral("zz"));
    // The "zz" typed before the dialog opens is cleared when it is shown. Focus goes to the filter
    // box, and "x" then leaves only xab, CL0003, as the current row when OK is clicked.
    const int chosen = runModal(picker, [&] {
        EXPECT_TRUE(picker.edFilter->text().isEmpty());
        EXPECT_FALSE(picker.query()->filtered());
        EXPECT_EQ(picker.focusWidget(), picker.edFilter);
        picker.edFilter->setText(QStringLiteral("x"));
        click(picker.cmdOk);
    });
    EXPECT_EQ(chosen, tdv::ui::mrOk);
    EXPECT_EQ(picker.query()->field(0)->asString(), QStringLiteral("CL0003"));

    // Enter in the grid chooses too; cancelling gives 2.
    EXPECT_EQ(runModal(picker, [&] { Q_EMIT picker.DBGrid1->recordDoubleClicked(); }), tdv::ui::mrOk);
    // The cancel button ends the dialog with mrCancel.
    EXPECT_EQ(runModal(picker, [&] { click(picker.cmdCancel); }), tdv::ui::mrCancel);

    // A new query replaces the old one; an engine error leaves the old one.
    tdv::db::Query *before = picker.query();
    // The bad SQL throws, and the window title is not replaced by "X".
    EXPECT_ANY_THROW(picker.OpenQuery(QStringLiteral("database"),
                                      QStringLiteral("SELECT nothing FROM Nowhere"), QStringLiteral("X"),
                                      QString()));
    EXPECT_EQ(picker.query(), before);
    EXPECT_TRUE(before->isActive());
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Clients"));
}

// ---- filter-and-locate dialog ----------------------------------------------

class FilterDialog : public LookupDialogs {
protected:
    // Fixture for the filter dialog: it opens the Client table with the sample rows, formats its
    // fields and binds the dialog to it. TearDown clears the after-action hook, then destroys the
    // dialog before the table.
    void SetUp() override
    {
        LookupDialogs::SetUp();
        addClients(SampleClients);
        clients = std::make_unique<tdv::db::Table>(&company(), QStringLiteral("Client"));
        clients->open();
        FormatDataSetFields(*clients);
        dialog = std::make_unique<TfmDlgSearch>();
        dialog->SetDataSet(clients.get());
    }
    void TearDown() override
    {
        TfmDlgSearch::setAfterActionHook({});
        dialog.reset();
        clients.reset();
        LookupDialogs::TearDown();
    }
    void choose(const QString &field, const QString &value)
    {
        // FieldNames holds the field behind each combo entry, in the same order as the entries.
        dialog->cboColumns->setCurrentIndex(int(dialog->FieldNames.indexOf(field)));
        dialog->edValue->setText(value);
    }
    std::unique_ptr<tdv::db::Table> clients;
    std::unique_ptr<TfmDlgSearch> dialog;
};

TEST_F(FilterDialog, FilterButtonFiltersThenRemovesTheFilter)
{
    choose(QStringLiteral("nom"), QStringLiteral("ab"));
    // The first click applies the filter from the chosen column and value; the second click
    // removes it.
    click(dialog->cmdFilter);
    EXPECT_TRUE(clients->filtered());
    EXPECT_EQ(column(*clients, QStringLiteral("nom")), (QStringList{"abc", "ABD", "Abz"}));
    click(dialog->cmdFilter);
    EXPECT_FALSE(clients->filtered());
    // With the filter removed, all seven sample clients are back.
    EXPECT_EQ(clients->recordCount(), SampleClients.size());
}

TEST_F(FilterDialog, EachTypeOfColumnFiltersOnTheValueReadForIt)
{
    struct Case {
        const char *name;
        const char *field;
        const char *typed;
        QStringList names;
    } cases[] = {
        {"text begins with, any case", "nom", "AB", {"abc", "ABD", "Abz"}},
        {"a quote is a character", "nom", "a'", {"a'b"}},
        {"a star is a character", "nom", "a*", {"a*c"}},
        {"whole number", "code_status", "3", {"xab"}},
        {"logical, the word for no", "Bloque", "NON", {"abc", "xab", "a'b", "Abz", "Zabo"}},
        {"logical, the word for yes", "Bloque", "oui", {"ABD", "a*c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts unfiltered, so filtered() being true afterwards comes from that case
        // alone.
        clients->setFiltered(false);
        choose(QString::fromUtf8(c.field), QString::fromUtf8(c.typed));
        dialog->Filter();
        EXPECT_TRUE(clients->filtered());
        EXPECT_EQ(column(*clients, QStringLiteral("nom")), c.names);
    }
}

TEST_F(FilterDialog, AValueThatDoesNotConvertKeepsThePreviousFilterAndAnEmptyOneRemovesIt)
{
    choose(QStringLiteral("nom"), QStringLiteral("ab"));
    dialog->Filter();
    clients->setFiltered(false);
    // "trois" does not convert to a whole number, so the previous nom filter is kept and switched
    // back on.
    choose(QStringLiteral("code_status"), QStringLiteral("trois"));
    dialog->Filter();
    EXPECT_TRUE(clients->filtered());
    EXPECT_EQ(column(*clients, QStringLiteral("nom")), (QStringList{"abc", "ABD", "Abz"}));

    clients->setFiltered(false);
    choose(QStringLiteral("nom"), QString());
    dialog->Filter();
    // An empty value removes the filter, and the filter condition left behind matches every
    // record.
    EXPECT_FALSE(clients->filtered());
    EXPECT_TRUE(clients->filter().isAlways());
}

TEST_F(FilterDialog, ColumnsAreTheVisibleFieldsSoAHiddenFirstFieldShiftsTheChoice)
{
    // The combo lists only visible fields under their display labels. With Code_client hidden,
    // entry 0 is nom shown as "Nom du client".
    clients->fieldByName(QStringLiteral("Code_client"))->setVisible(false);
    clients->fieldByName(QStringLiteral("nom"))->setDisplayLabel(QStringLiteral("Nom du client"));
    dialog->SetDataSet(clients.get());
    ASSERT_GE(dialog->cboColumns->count(), 1);
    EXPECT_EQ(dialog->cboColumns->itemText(0), QStringLiteral("Nom du client"));
    EXPECT_EQ(dialog->FieldNames.first(), QStringLiteral("nom"));
    EXPECT_EQ(dialog->cboColumns->count(), dialog->FieldNames.size());

    dialog->cboColumns->setCurrentIndex(0);
    dialog->edValue->setText(QStringLiteral("x"));
    dialog->Filter();
    // Entry 0 now filters nom, and "x" keeps only xab.
    EXPECT_EQ(column(*clients, QStringLiteral("nom")), QStringList{"xab"});
}

TEST_F(FilterDialog, LocateMovesToTheRecordOrSaysItIsNotFound)
{
    int hookCalls = 0;
    // The hook runs after each locate that got a usable value, including one that finds nothing.
    TfmDlgSearch::setAfterActionHook([&](DataSet &ds) {
        EXPECT_EQ(&ds, clients.get());
        ++hookCalls;
    });
    BoxRecorder boxes;
    choose(QStringLiteral("nom"), QStringLiteral("ZABO"));
    // Locate matches a whole value in any case, so "ZABO" finds Zabo and raises no box.
    click(dialog->cmdLocate);
    EXPECT_EQ(clients->fieldByName(QStringLiteral("nom"))->asString(), QStringLiteral("Zabo"));
    EXPECT_TRUE(boxes.boxes.isEmpty());

    choose(QStringLiteral("nom"), QStringLiteral("ab")); // a whole value, not a beginning
    dialog->Locate();
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_EQ(boxes.boxes.first().text, QStringLiteral("Enregistrement introuvable !"));
    EXPECT_EQ(boxes.boxes.first().icon, tdv::ui::Icon::Information);
    // A failed locate raises an information box and leaves the cursor on Zabo.
    EXPECT_EQ(clients->fieldByName(QStringLiteral("nom"))->asString(), QStringLiteral("Zabo"));

    choose(QStringLiteral("code_status"), QStringLiteral("deux")); // does not convert: ignored
    dialog->Locate();
    EXPECT_EQ(boxes.boxes.size(), 1);
    choose(QStringLiteral("code_status"), QStringLiteral("2"));
    dialog->Locate();
    EXPECT_EQ(clients->fieldByName(QStringLiteral("nom"))->asString(), QStringLiteral("ABD"));
    // The three calls come from ZABO, "ab" and "2"; "deux" does not convert, so it does not run
    // the hook.
    EXPECT_EQ(hookCalls, 3);
}

TEST_F(FilterDialog, ForgetsADataSetThatIsDestroyed)
{
    auto query = std::make_unique<tdv::db::Query>(&company(), QStringLiteral("SELECT nom FROM Client"));
    query->open();
    dialog->SetDataSet(query.get());
    EXPECT_EQ(dialog->dataSet(), query.get());
    query.reset();
    // Once the query is destroyed, the dialog no longer refers to it. Filter and Locate then have
    // no dataset and must return normally.
    EXPECT_EQ(dialog->dataSet(), nullptr);
    dialog->Filter();
    dialog->Locate();
}

// ---- element picker ---------------------------------------------------------

TEST_F(LookupDialogs, ElementPickerShowsClientOrdersWithTheirCounterAndNetTotals)
{
    addClients({{QStringLiteral("Dupont"), false}});
    // Twelve orders for CL0001, each with a discount of 10 and a tax of 17.1; the first has
    // total_ht 100.
    for (int n = 1; n <= 12; ++n)
        company().exec(
            QStringLiteral("INSERT INTO Commande_Client (Num_Commande, Date_Commande, Code_client, "
                           "total_ht, Montant_Remise, total_tva) VALUES (?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("CC%1").arg(n, 4, 10, QLatin1Char('0')), QDate(2024, 1, n),
             QStringLiteral("CL0001"), 100.0 * n, 10.0, 17.1});
    TfmListeElement list;
    list.SetMode(QStringLiteral("CommandeClient"));
    list.show();
    // The title shows the current record's position and the count, here 1 of 12.
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Commandes clients - (1/12)"));
    EXPECT_EQ(list.currentGrid(), list.grdCommandeClient);
    EXPECT_TRUE(list.grdCommandeClient->isVisible());
    EXPECT_FALSE(list.grdArticle->isVisible());
    EXPECT_FALSE(list.pnlLegend->isVisible());
    EXPECT_EQ(list.grdCommandeClient->rowHeight(), 25);

    QAbstractItemModel *model = list.grdCommandeClient->model();
    EXPECT_EQ(model->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Total Ht Net"));
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("Dupont"));
    // The net total is total_ht minus the discount: 100 − 10 = 90.00. Column 7 adds the tax: 90 +
    // 17.1 = 107.10.
    EXPECT_EQ(model->index(0, 5).data().toString(), QStringLiteral("90.00"));
    EXPECT_EQ(model->index(0, 7).data().toString(), QStringLiteral("107.10"));

    list.DBNavigator1->clickButton(tdv::ui::NavigateButton::Next);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Commandes clients - (2/12)"));
    list.DBNavigator1->clickButton(tdv::ui::NavigateButton::Last);
    // The title follows the navigator: Next gives 2/12, Last gives 12/12.
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Commandes clients - (12/12)"));
    list.close();
}

TEST_F(LookupDialogs, ElementPickerPaintsArticlesOutsideTheirStockLimits)
{
    // ConcatArticle joins an article's name and its reference when there is a reference: "Article
    // 1 / REF-1", but only "Article 2" for the next row.
    ConcatArticle = QStringLiteral(" / ");
    struct Case {
        const char *code;
        bool managed;
        double minimum, maximum, stock;
        QColor background;
    } cases[] = {
        {"A1", true, 5, 50, 3, Qt::red},   {"A2", true, 5, 50, 60, Qt::cyan},
        {"A3", true, 0, 50, 3, QColor()},  {"A4", true, 5, 50, 20, QColor()},
        {"A5", false, 5, 50, 3, QColor()}, {"A6", true, 5, 0, 60, QColor()},
    };
    int n = 0;
    for (const Case &c : cases)
        company().exec(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Reference, "
                                      "STOCK_GERE, Stock_Min, Stock_Max, Stock_actuel, Code_UM) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                       {++n, QString::fromLatin1(c.code), QStringLiteral("Article %1").arg(n),
                        n == 1 ? QVariant(QStringLiteral("REF-1")) : QVariant(), c.managed, c.minimum,
                        c.maximum, c.stock});
    // Code_UM 1 is resolved through Unite_Mesure, giving "kg" in column 3.
    company().exec(QStringLiteral("INSERT INTO Unite_Mesure (Code_UM, Unite_Mesure) VALUES (1, 'kg')"));

    TfmListeElement list;
    list.SetMode(QStringLiteral("article"));
    list.show();
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Articles - (1/6)"));
    // The colour legend is shown only in article mode; the order list above hides it.
    EXPECT_TRUE(list.pnlLegend->isVisible());
    EXPECT_EQ(list.grdArticle->rowHeight(), 23);
    QAbstractItemModel *model = list.grdArticle->model();
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral("Article 1 / REF-1"));
    EXPECT_EQ(model->index(1, 2).data().toString(), QStringLiteral("Article 2"));
    EXPECT_EQ(model->index(0, 3).data().toString(), QStringLiteral("kg"));
    for (int row = 0; row < int(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].code);
        const QVariant background = model->index(row, 0).data(Qt::BackgroundRole);
        if (cases[row].background.isValid())
            EXPECT_EQ(background.value<QColor>(), cases[row].background);
        else
            EXPECT_FALSE(background.isValid());
    }
    const QVariant text = model->index(0, 0).data(Qt::ForegroundRole);
    // On the red row the text is drawn in white.
    EXPECT_EQ(text.value<QColor>(), QColor(Qt::white));
    list.close();
}

TEST_F(LookupDialogs, ElementPickerSortsArticlesByTheTitleClickedKeepingTheCallersConditions)
{
    const QStringList names = {"Poivre", "Café", "Sel", "Thé"};
    for (int n = 0; n < names.size(); ++n)
        company().exec(
            QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Code_famille) "
                           "VALUES (?, ?, ?, ?)"),
            {n + 1, QStringLiteral("C%1").arg(n + 1), names[n],
             n == 2 ? QStringLiteral("F2") : QStringLiteral("F1")});
    TfmListeElement list;
    // The caller's own SQL keeps only family F1 (Sel is F2) and sorts by code, descending.
    list.qryArticle->setSql(
        QStringLiteral("SELECT * FROM Article WHERE Code_famille = 'F1' ORDER BY Code_article DESC"));
    list.SetMode(QStringLiteral("article"));
    list.show();
    EXPECT_EQ(column(*list.qryArticle, QStringLiteral("Nom_Article")),
              (QStringList{"Thé", "Café", "Poivre"}));
    // A click on the Designation title sorts by name, ascending, and keeps the F1 condition.
    Q_EMIT list.grdArticle->titleClicked(2, QStringLiteral("Designation"));
    EXPECT_EQ(column(*list.qryArticle, QStringLiteral("Nom_Article")),
              (QStringList{"Café", "Poivre", "Thé"}));
    // Sorting by code gives C1, C2, C4: Poivre, Café, Thé.
    Q_EMIT list.grdArticle->titleClicked(0, QStringLiteral("Code_article"));
    EXPECT_EQ(column(*list.qryArticle, QStringLiteral("Nom_Article")),
              (QStringList{"Poivre", "Café", "Thé"}));
    // A title that does not sort leaves the previous order as it was.
    Q_EMIT list.grdArticle->titleClicked(4, QStringLiteral("Pu_achat_HT")); // not a sorting title
    EXPECT_EQ(column(*list.qryArticle, QStringLiteral("Nom_Article")),
              (QStringList{"Poivre", "Café", "Thé"}));
    list.close();
}

TEST_F(LookupDialogs, ElementPickerResultsAndWarehouseCaption)
{
    // The caption is EntityWord with each word capitalised, followed by the position and count.
    EntityWord = QStringLiteral("dépôt de stockage");
    company().exec(
        QStringLiteral("INSERT INTO Depot (Code_depot, nom_depot, ville) VALUES ('D1', 'Central', 'Oran')"));
    struct Case {
        const char *name;
        std::function<void(TfmListeElement &)> act;
        int result;
    } cases[] = {
        {"OK", [](TfmListeElement &l) { click(l.cmdOk); }, tdv::ui::mrOk},
        {"double-click", [](TfmListeElement &l) { Q_EMIT l.grdDepot->recordDoubleClicked(); }, tdv::ui::mrOk},
        {"cancel", [](TfmListeElement &l) { click(l.cmdCancel); }, tdv::ui::mrNo},
        {"escape", [](TfmListeElement &l) { press(&l, Qt::Key_Escape); }, tdv::ui::mrCancel},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TfmListeElement list;
        list.SetMode(QStringLiteral("depot"));
        const int result = runModal(list, [&] {
            EXPECT_EQ(list.windowTitle(), QStringLiteral("Dépôt De Stockage - (1/1)"));
            c.act(list);
        });
        EXPECT_EQ(result, c.result);
        // Whatever the result, the depot's only record remains current.
        EXPECT_EQ(list.currentDataSet()->fieldByName(QStringLiteral("nom_depot"))->asString(),
                  QStringLiteral("Central"));
    }
}

// ---- family tree ------------------------------------------------------------

class FamilyTree : public LookupDialogs {
protected:
    void SetUp() override
    {
        LookupDialogs::SetUp();
        // Parent 0 marks a top-level family. F4 has an empty label, and F6 names parent 99, which
        // does not exist.
        const struct {
            int id;
            const char *code;
            const char *label;
            int parent;
        } rows[] = {
            {1, "F1", "Boissons", 0}, {2, "F2", "Jus", 1},   {3, "F3", "Épicerie", 0},
            {4, "F4", "", 0},         {5, "F5", "Sodas", 1}, {6, "F6", "Orpheline", 99},
        };
        for (const auto &r : rows)
            company().exec(
                QStringLiteral("INSERT INTO Famille (id, Code_famille, Libelle, parent) VALUES (?, ?, ?, ?)"),
                {r.id, QString::fromLatin1(r.code), QString::fromUtf8(r.label), r.parent});
        families = std::make_unique<tdv::db::Table>(&company(), QStringLiteral("Famille"));
        families->open();
    }
    void TearDown() override
    {
        families.reset();
        LookupDialogs::TearDown();
    }
    QString code() const { return families->fieldByName(QStringLiteral("Code_famille"))->asString(); }
    std::unique_ptr<tdv::db::Table> families;
};

TEST_F(FamilyTree, ShowsFamiliesUnderTheirParentsAndReturnsTheOneDoubleClicked)
{
    TfrmDialogTree tree;
    tree.SetDataSet(families.get());
    const int result = runModal(tree, [&] {
        QTreeWidget *view = tree.DBTreeView1;
        // The families with no parent in the table, F6 included, are shown at the top level.
        EXPECT_EQ(view->topLevelItemCount(), 4); // Boissons, Épicerie, the unnamed one, the orphan
        QTreeWidgetItem *drinks = tree.itemOf(1);
        ASSERT_NE(drinks, nullptr);
        EXPECT_EQ(drinks->text(0), QStringLiteral("Boissons"));
        EXPECT_EQ(drinks->text(1), QStringLiteral("F1"));
        ASSERT_EQ(drinks->childCount(), 2);
        EXPECT_EQ(drinks->child(0)->text(0), QStringLiteral("Jus"));
        // A family with an empty label shows the dialog's default text.
        EXPECT_EQ(tree.itemOf(4)->text(0), TfrmDialogTree::defaultText());
        EXPECT_EQ(tree.itemOf(6)->parent(), nullptr);
        // The tree starts on the table's current record, F1.
        EXPECT_EQ(view->currentItem(), drinks); // the table's current record

        // Moving the table moves the tree, and the other way round.
        tree.DBNavigator1->clickButton(tdv::ui::NavigateButton::Next);
        EXPECT_EQ(view->currentItem(), tree.itemOf(2));
        view->setCurrentItem(tree.itemOf(3));
        EXPECT_EQ(code(), QStringLiteral("F3"));

        // A double-click ends the dialog with mrOk and leaves the table on that family.
        Q_EMIT view->itemDoubleClicked(tree.itemOf(5), 0);
    });
    EXPECT_EQ(result, tdv::ui::mrOk);
    EXPECT_EQ(code(), QStringLiteral("F5"));
}

TEST_F(FamilyTree, CancellingLeavesTheTableWhereItWas)
{
    families->locate(QStringLiteral("Code_famille"), QStringLiteral("F3"));
    TfrmDialogTree tree;
    tree.SetDataSet(families.get());
    const int result = runModal(tree, [&] {
        // Choosing an item moves the table to it while the dialog is open.
        tree.DBTreeView1->setCurrentItem(tree.itemOf(2));
        EXPECT_EQ(code(), QStringLiteral("F2"));
        click(tree.cmdCancel);
    });
    EXPECT_EQ(result, tdv::ui::mrCancel);
    // Cancel puts the table back on F3, where it was before the dialog opened.
    EXPECT_EQ(code(), QStringLiteral("F3"));
    // Nothing was added or removed in the Famille table.
    EXPECT_EQ(company().scalar(QStringLiteral("SELECT COUNT(*) FROM Famille")).toInt(), 6);
}

TEST_F(FamilyTree, OpensItsOwnTableAndTitlesItsColumnsInTheLanguage)
{
    TfrmDialogTree tree;
    // With no dataset set, the tree opens its own and shows the same four top-level families.
    EXPECT_EQ(runModal(tree, [&] { click(tree.cmdOk); }), tdv::ui::mrOk);
    ASSERT_NE(tree.dataSet(), nullptr);
    EXPECT_EQ(tree.DBTreeView1->topLevelItemCount(), 4);
    EXPECT_EQ(tree.DBTreeView1->headerItem()->text(0), QStringLiteral("Familles"));
    // Changing the language retitles the open tree's column headers and its window title.
    tdv::i18n::setLanguage(2);
    EXPECT_EQ(tree.DBTreeView1->headerItem()->text(0), QStringLiteral("Product categories"));
    EXPECT_EQ(tree.DBTreeView1->headerItem()->text(1), QStringLiteral("ID"));
    EXPECT_EQ(tree.windowTitle(), QStringLiteral("Product categories"));
}
