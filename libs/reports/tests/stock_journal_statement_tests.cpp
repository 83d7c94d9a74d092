// The bill-of-materials, serial-number and stock-movement statements, the
// pickers of the options and the inventory options of each edition.
#include "datalayer/routines/Uroutine.h"
#include "libs/common/TDM1.h"
#include "libs/reports/tests/statement_fixture.h"
#include "libs/reports/ui/StatementPages.h"
#include "libs/reports/ui/TfmStatement.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/LookupField.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using namespace tdv::data::statements;
using namespace statement_test;

namespace {

// Replaces the fixture's articles with A1 and A2 and composed kits K1 to K3, then adds bills, a
// maker, two places, four serial numbers and five stock movements; rows are inserted out of date
// and number order, and some point at an unknown article, maker or place.
class JournalStatementTest : public StatementTest {
protected:
    void SetUp() override
    {
        StatementTest::SetUp();
        tdv::db::Database &c = folder->company();
        c.exec("DELETE FROM Article");
        c.exec("INSERT INTO Famille (Code_famille, Libelle) VALUES ('F1', 'Quincaillerie'), ('F2', "
               "'Outillage')");
        for (const char *w : {"W1", "W2"})
            c.exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES (?, ?)", {w, QString("Dépôt ") + w});
        int row = 0;
        // Every article is stock-managed with a unit purchase price of 2 and sale price of 3; only
        // the K articles are composed, all in family F2.
        for (const auto &[code, name, family, composed] : {std::tuple{"A1", "Vis", "F1", false},
                                                           {"A2", "Ecrou", "F1", false},
                                                           {"K1", "Kit de fixation", "F2", true},
                                                           {"K2", "Kit de montage", "F2", true},
                                                           {"K3", "Kit vide", "F2", true}})
            c.exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Code_famille, STOCK_GERE, "
                   "Compose, "
                   "Pu_achat_HT, Pu_Vente_HT) VALUES (?, ?, ?, ?, ?, ?, 2, 3)",
                   {++row, code, name, family, true, composed});
        int line = 0;
        // K1 needs two A1 and two A2, K2 three A1; K3 has no bill line.
        for (const auto &[kit, element, quantity] :
             {std::tuple{"K1", "A1", 2.0}, {"K1", "A2", 2.0}, {"K2", "A1", 3.0}})
            c.exec(
                "INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES (?, ?, ?, ?)",
                {++line, kit, element, quantity});
        c.exec("INSERT INTO Fab (Code_Fab, Nom_fab) VALUES ('M1', 'Acier SA')");
        c.exec(
            "INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE) VALUES (7, 'R1', 'W2', "
            "'Rayon 1'), (8, 'R2', 'W1', 'Rayon 2')");
        int serial = 0;
        // SN-004 refers to article GONE, maker M9 and place 0, none of which exist; SN-001 has no
        // maker and is the only one with livrer false.
        for (const auto &[number, article, maker, place, inStock, made] :
             {std::tuple{"SN-003", "A1", "M1", 7, true, QDate(2026, 1, 3)},
              {"SN-001", "A1", "", 8, false, QDate(2026, 1, 1)},
              {"SN-002", "A2", "M1", 7, true, QDate(2026, 1, 2)},
              {"SN-004", "GONE", "M9", 0, true, QDate(2026, 1, 4)}})
            c.exec("INSERT INTO num_serie (num_ligne, Num_Serie, Code_article, code_fab, empl_id, livrer, "
                   "Date_Fab) VALUES (?, ?, ?, ?, ?, ?, ?)",
                   {++serial, number, article, maker, place, inStock, made});
        int movement = 0;
        for (const auto &[date, type, article, warehouse, quantity, price] :
             {std::tuple{QDate(2026, 3, 5), "E", "A2", "W2", 10.0, 4.0},
              {QDate(2026, 3, 1), "E", "A1", "W1", 20.0, 2.5},
              {QDate(2026, 3, 9), "S", "A1", "W2", 5.0, 3.0},
              {QDate(2026, 4, 2), "S", "A1", "W1", 4.0, 3.0},
              {QDate(2026, 3, 3), "E", "GONE", "W1", 1.0, 1.0}})
            c.exec("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Date_Mvt, Type_Mvt, Code_Article, Code_Depot, "
                   "Quantite, "
                   "Pu_Ht, Pamp_Avant_Mvt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 2)",
                   {++movement, QString("%1").arg(movement, 6, 10, QChar('0')), date, type, article,
                    warehouse, quantity, price});
    }
};

TEST_F(JournalStatementTest, BillOfMaterialsInBothModes)
{
    using M = BillOptions::Mode;
    using A = BillOptions::Articles;
    // In composed mode each composed article is a Compose row and its bill lines follow it in
    // Element.
    Statement composed = billStatement(folder->company(), {M::Composed, A::All, {}});
    EXPECT_EQ(composed.module, "EtatNomenclature");
    EXPECT_EQ(composed.titles.title, "Etat des nomenclatures des articles");
    // A composed article without a bill is listed; its "Element" is empty.
    EXPECT_EQ(column(composed.dataset("Compose"), "CODE_ARTICLE"), (QStringList{"K1", "K2", "K3"}));
    tdv::report::MemoryDataSource *kits = composed.dataset("Compose");
    tdv::report::MemoryDataSource *lines = composed.dataset("Element");
    QStringList bills;
    // column reads Element as it stands after each kit move, so it gives that kit's bill; K3's
    // empty bill joins to "".
    for (kits->first(); !kits->eof(); kits->next())
        bills << column(lines, "CODE_ELEMENT").join('+');
    EXPECT_EQ(bills, (QStringList{"A1+A2", "A1", ""}));
    EXPECT_EQ(column(billStatement(folder->company(), {M::Composed, A::Article, "K2"}).dataset("Compose"),
                     "CODE_ARTICLE"),
              (QStringList{"K2"}));
    // Family F1 holds only plain articles, so no composed article is listed.
    EXPECT_EQ(billStatement(folder->company(), {M::Composed, A::Family, "F1"}).dataset("Compose")->rowCount(),
              0);

    // Each element and quantity once, with the composed articles using it in
    // that quantity.
    Statement elements = billStatement(folder->company(), {M::Elements, A::All, {}});
    EXPECT_EQ(elements.module, "EtatNomenclature2");
    tdv::report::MemoryDataSource *used = elements.dataset("Element");
    QStringList rows;
    for (used->first(); !used->eof(); used->next())
        rows << used->value(used->fieldIndex("CODE_ELEMENT")).toString() + "x" +
                    used->value(used->fieldIndex("QUANTITE")).toString() + ":" +
                    column(elements.dataset("LigneCompose"), "CODE_ARTICLE").join('+');
    EXPECT_EQ(rows, (QStringList{"A1x2:K1", "A1x3:K2", "A2x2:K1"}));
    // Here the article option selects the element code, not the composed article.
    EXPECT_EQ(column(billStatement(folder->company(), {M::Elements, A::Article, "A2"}).dataset("Element"),
                     "CODE_ELEMENT"),
              (QStringList{"A2"}));
    addCompanyDatasets(composed, folder->company(), common());
    const QString text = pageTexts(prepareStatement(common(), composed)).join('\n');
    EXPECT_TRUE(text.contains("Kit de fixation"));
    EXPECT_TRUE(text.contains("Ecrou"));
}

TEST_F(JournalStatementTest, SerialNumbersFilteredAndSortedAsTicked)
{
    using S = SerialOptions::State;
    using A = SerialOptions::Articles;
    // Place 0, no sort key and ascending order are the defaults the cases leave unset.
    const auto opts = [](S state, A articles, QString code = {}, int place = 0, int keys = 0,
                         bool down = false) {
        SerialOptions o;
        o.state = state;
        o.articles = articles;
        o.code = code;
        o.placeId = place;
        o.sortKeys = keys;
        o.descending = down;
        return o;
    };
    // Without sort keys the numbers come in insertion order; SN-004 is absent from the family
    // case, its article having no family.
    const struct {
        const char *name;
        SerialOptions options;
        QStringList numbers;
    } cases[] = {
        {"all, an unknown article and maker still listed",
         opts(S::All, A::All),
         {"SN-003", "SN-001", "SN-002", "SN-004"}},
        {"in stock", opts(S::In, A::All), {"SN-003", "SN-002", "SN-004"}},
        {"out of stock", opts(S::Out, A::All), {"SN-001"}},
        {"one article", opts(S::All, A::Article, "A1"), {"SN-003", "SN-001"}},
        {"one place", opts(S::All, A::Place, {}, 7), {"SN-003", "SN-002"}},
        {"one family", opts(S::All, A::Family, "F1"), {"SN-003", "SN-001", "SN-002"}},
        {"one maker", opts(S::All, A::Manufacturer, "M1"), {"SN-003", "SN-002"}},
        {"by number",
         opts(S::All, A::All, {}, 0, SerialOptions::ByNumber),
         {"SN-001", "SN-002", "SN-003", "SN-004"}},
        {"by article then number descending",
         opts(S::All, A::Article, "A1", 0, SerialOptions::ByNumber | SerialOptions::ByArticle, true),
         {"SN-003", "SN-001"}},
        {"a typed code is only a value", opts(S::All, A::Article, "A1' OR '1'='1"), {}},
    };
    // Every option uses the same grouped serial-number module.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Statement s = serialStatement(folder->company(), c.options);
        EXPECT_EQ(s.module, "EtatNumSerieArticleGrouper");
        EXPECT_EQ(column(s.dataset("NumeroSerie"), "NUMERO_SERIE"), c.numbers);
    }
    // Default options: the unknown maker M9 and the empty maker both give an empty name, and place
    // 0 an empty place.
    const Statement all = serialStatement(folder->company(), {});
    EXPECT_EQ(column(all.dataset("NumeroSerie"), "NOM_FABRICANT"),
              (QStringList{"Acier SA", "", "Acier SA", ""}));
    EXPECT_EQ(column(all.dataset("NumeroSerie"), "EMPLACEMENT_LIBELLE"),
              (QStringList{"Rayon 1", "Rayon 2", "Rayon 1", ""}));
}

TEST_F(JournalStatementTest, MovementsOfKnownArticlesByTypeWarehouseAndPeriod)
{
    using T = MovementOptions::Type;
    using S = MovementOptions::Selection;
    // Every case gets the March 2026 bounds, used only when period is true; sortKeys takes
    // MovementOptions flags.
    const auto opts = [](T type, S selection, QString code = {}, bool grouped = false, bool period = false,
                         int keys = 0) {
        MovementOptions o;
        o.type = type;
        o.selection = selection;
        o.code = code;
        o.groupedByArticle = grouped;
        o.period = period;
        o.from = QDate(2026, 3, 1);
        o.to = QDate(2026, 3, 31);
        o.sortKeys = keys;
        return o;
    };
    // Unsorted rows follow the journal's insertion order; the April exit drops out of the March
    // case, and the every-warehouse case puts W1's rows before W2's, in journal order within each.
    const struct {
        const char *name;
        MovementOptions options;
        const char *module;
        QStringList rows; // article/warehouse/type
    } cases[] = {
        {"the journal's order; a movement of an unknown article is left out",
         opts(T::All, S::AllArticles),
         "MouvementTousArticles",
         {"A2/W2/E", "A1/W1/E", "A1/W2/S", "A1/W1/S"}},
        {"by date",
         opts(T::All, S::AllArticles, {}, false, false, MovementOptions::ByDate),
         "MouvementTousArticles",
         {"A1/W1/E", "A2/W2/E", "A1/W2/S", "A1/W1/S"}},
        {"grouped by article, by date within",
         opts(T::All, S::AllArticles, {}, true, false, MovementOptions::ByDate),
         "MouvementParArticle",
         {"A1/W1/E", "A1/W2/S", "A1/W1/S", "A2/W2/E"}},
        {"exits of one article in March",
         opts(T::Exits, S::OneArticle, "A1", false, true),
         "MouvementTousArticles",
         {"A1/W2/S"}},
        {"entries", opts(T::Entries, S::AllArticles), "MouvementTousArticles", {"A2/W2/E", "A1/W1/E"}},
        {"one warehouse, grouped by warehouse whatever the tick",
         opts(T::All, S::OneWarehouse, "W2", true),
         "MouvementParDepot",
         {"A2/W2/E", "A1/W2/S"}},
        {"every warehouse",
         opts(T::All, S::AllWarehouses),
         "MouvementParDepot",
         {"A1/W1/E", "A1/W1/S", "A2/W2/E", "A1/W2/S"}},
        {"one article with an empty code lists nothing",
         opts(T::All, S::OneArticle),
         "MouvementTousArticles",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Statement s = movementStatement(folder->company(), c.options);
        EXPECT_EQ(s.module, c.module);
        tdv::report::MemoryDataSource *d = s.dataset("MouvementStock");
        const QStringList articles = column(d, "CODE_ARTICLE"), warehouses = column(d, "CODE_DEPOT"),
                          types = column(d, "TYPE_MVT");
        QStringList rows;
        for (int i = 0; i < articles.size(); ++i)
            rows << articles[i] + "/" + warehouses[i] + "/" + types[i];
        EXPECT_EQ(rows, c.rows);
    }
    // Over March, entries are 10 x 4 + 20 x 2.5 and the only exit is 5 x 3, valued 5 x 2 at the
    // PAMP.
    Statement march = movementStatement(folder->company(), opts(T::All, S::AllArticles, {}, false, true));
    EXPECT_EQ(march.titles.period, "Période du  01/03/2026  au  31/03/2026");
    addCompanyDatasets(march, folder->company(), common());
    const QString text = pageTexts(prepareStatement(common(), march)).join('\n');
    // Entries 10 x 4 + 20 x 2.5, exits 5 x 3 before tax and 5 x 2 at the PAMP.
    for (const char *figure : {"90.00", "15.00", "10.00"})
        EXPECT_TRUE(hasAmount(text, figure)) << figure << "\n" << text.toStdString();
}

// ---- the options' pickers and editions ------------------------------------------------------

class StatementOptionsTest : public JournalStatementTest {
protected:
    // A session on the company alias is opened for the window's lookups and page building.
    void SetUp() override
    {
        JournalStatementTest::SetUp();
        dm = std::make_unique<TDM1>();
        dm->OpenCompany(tdv::test::ProgramFolder::CompanyAlias);
    }
    void TearDown() override
    {
        // Edition is a global; restoring "expert" keeps the commercial value of the last loop from
        // reaching later tests.
        Edition = QStringLiteral("expert");
        dm.reset();
        JournalStatementTest::TearDown();
    }
    std::unique_ptr<TDM1> dm;
};

TEST_F(StatementOptionsTest, CodesArePickedAndNamedFromTheLibrarySession)
{
    TfmStatement window(nullptr, *dm, serialPage());
    auto *place = window.findChild<tdv::ui::kit::LookupField *>("edEmplacement");
    auto *maker = window.findChild<tdv::ui::kit::LookupField *>("edFab");
    ASSERT_NE(place, nullptr);
    ASSERT_NE(maker, nullptr);
    // Boxes follow their option.
    EXPECT_FALSE(place->isEnabled());
    window.findChild<QRadioButton *>("rbEmplacement")->setChecked(true);
    EXPECT_TRUE(place->isEnabled());
    EXPECT_FALSE(maker->isEnabled());
    // The place is picked by its id as text, and its label shown as the name.
    place->setCode("7");
    EXPECT_EQ(place->name(), "Rayon 1");
    maker->setCode("M1");
    EXPECT_EQ(maker->name(), "Acier SA");
    // The statement is built from the controls as they stand: place 7 keeps SN-003 and SN-002, and
    // the maker code, though set, does not filter while its option is not chosen.
    const Statement s = window.MakeStatement();
    EXPECT_EQ(column(s.dataset("NumeroSerie"), "NUMERO_SERIE"), (QStringList{"SN-003", "SN-002"}));
}

TEST_F(StatementOptionsTest, TheCommercialEditionOffersNoWarehouseInTheInventory)
{
    for (const char *edition : {"expert", "commercial"}) {
        SCOPED_TRACE(edition);
        Edition = QString::fromLatin1(edition);
        TfmStatement window(nullptr, *dm, inventoryPage());
        const bool perWarehouse = Edition != "commercial";
        for (const char *name : {"rbDepot", "rbEmplacement"})
            EXPECT_EQ(window.findChild<QAbstractButton *>(name)->isVisibleTo(&window), perWarehouse) << name;
        for (const char *name : {"edCodeDepot", "edCodeEmplacement"})
            EXPECT_EQ(window.findChild<QWidget *>(name)->isVisibleTo(&window), perWarehouse) << name;
        // The family option stays in every edition.
        EXPECT_TRUE(window.findChild<QAbstractButton *>("rbFamille")->isVisibleTo(&window));
    }
}

// Every statement of this file prints to PDF on its delivered template.
TEST_F(StatementOptionsTest, EveryJournalStatementPrintsToPdfOnItsDeliveredTemplate)
{
    std::vector<std::pair<QString, Statement>> statements;
    statements.emplace_back("nomenclatures", billStatement(folder->company(), {}));
    BillOptions elements;
    elements.mode = BillOptions::Mode::Elements;
    statements.emplace_back("nomenclatures-elements", billStatement(folder->company(), elements));
    statements.emplace_back("numeros-serie", serialStatement(folder->company(), {}));
    statements.emplace_back("mouvements", movementStatement(folder->company(), {}));
    MovementOptions byArticle;
    // Grouping by article selects the per-article module, as in the movement cases.
    byArticle.groupedByArticle = true;
    statements.emplace_back("mouvements-par-article", movementStatement(folder->company(), byArticle));
    MovementOptions byWarehouse;
    // Every-warehouse selection gives the per-warehouse module.
    byWarehouse.selection = MovementOptions::Selection::AllWarehouses;
    statements.emplace_back("mouvements-par-depot", movementStatement(folder->company(), byWarehouse));
    expectEachPrintsToPdf(statements, folder->company(), common());
}

} // namespace
