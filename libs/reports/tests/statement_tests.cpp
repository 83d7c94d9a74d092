// The statements of the reports library: the rows their options select, the
// frame that previews, queues and designs them, and what the delivered
// templates print.
#include "datalayer/reports/ReportStore.h"
#include "datalayer/reports/Statements.h"
#include "datalayer/routines/Uroutine.h"
#include "libs/common/TDM1.h"
#include "libs/reports/tests/statement_fixture.h"
#include "libs/reports/ui/StatementPages.h"
#include "libs/reports/ui/TfmStatement.h"
#include "platform/os/PasswordHash.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportModel.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/LookupField.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using namespace tdv::data::statements;
using tdv::test::ProgramFolderTest;

using namespace statement_test;

namespace {

// ---- orders -------------------------------------------------------------------

struct OrdersCase {
    // Label handed to SCOPED_TRACE, so a failure inside the shared loop names the case it came
    // from.
    const char *name;
    OrdersOptions options;
    QStringList rows; // "order/article" in the statement's order
};

// Each case builds its options through opts and compares the joined order/article pairs of the
// single dataset, so both which lines appear and their order are checked. An order with no line
// shows as an empty article after the slash, as "C003/" does.
TEST_F(StatementTest, OrdersOptionsSelectTheirLines)
{
    using P = OrdersOptions::Party;
    using S = OrdersOptions::State;
    // Every case gets the same March 2026 bounds; they only matter when period is true, as in "a
    // period of order dates", which keeps the two C001 lines.
    const auto opts = [](P party, S state, QString code = {}, QString article = {}, bool period = false) {
        OrdersOptions o;
        o.party = party;
        o.state = state;
        o.partyCode = code;
        o.articleCode = article;
        o.period = period;
        o.from = QDate(2026, 3, 1);
        o.to = QDate(2026, 3, 31);
        return o;
    };
    const std::vector<OrdersCase> cases = {
        {"every client order line, an order without lines once",
         opts(P::AllClients, S::All),
         {"C001/A1", "C001/A2", "C002/A1", "C003/"}},
        {"one client", opts(P::OneClient, S::All, "CL2"), {"C002/A1"}},
        {"settled lines only", opts(P::AllClients, S::Settled), {"C001/A1"}},
        {"unsettled: a line delivered beyond its order is not due",
         opts(P::AllClients, S::Unsettled),
         {"C001/A2"}},
        {"unsettled lines of one article", opts(P::AllClients, S::Unsettled, {}, "A1"), {}},
        {"one article", opts(P::AllClients, S::All, {}, "A1"), {"C001/A1", "C002/A1"}},
        {"a period of order dates", opts(P::AllClients, S::All, {}, {}, true), {"C001/A1", "C001/A2"}},
        {"one client with an empty code lists nothing", opts(P::OneClient, S::All, ""), {}},
        {"every supplier order line", opts(P::AllSuppliers, S::All), {"CF001/A2"}},
        {"one supplier, unsettled", opts(P::OneSupplier, S::Unsettled, "F1"), {"CF001/A2"}},
        {"another supplier", opts(P::OneSupplier, S::All, "F9"), {}},
        {"supplier lines settled", opts(P::AllSuppliers, S::Settled), {}},
    };
    for (const OrdersCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Statement s = ordersStatement(folder->company(), c.options);
        // The module, and with it the template, follows suppliers() on the options: a supplier
        // party gives OrdersSupplierModule, a client party OrdersClientModule.
        EXPECT_EQ(s.module, c.options.suppliers() ? OrdersSupplierModule : OrdersClientModule);
        // ASSERT returns from the whole test, not just this case, so a dataset count other than
        // one stops the remaining cases too; front() below relies on that single dataset.
        ASSERT_EQ(s.datasets.size(), 1u);
        tdv::report::MemoryDataSource *d = s.datasets.front().get();
        EXPECT_EQ(d->name(), c.options.suppliers() ? "CommandeFournisseur" : "CommandeClient");
        // The loop indexes the article list by the order list's positions, relying on both columns
        // having one entry per dataset row.
        const QStringList orders = column(d, "N° Commande"), articles = column(d, "Code Article");
        QStringList rows;
        for (int i = 0; i < orders.size(); ++i)
            rows << orders[i] + "/" + articles[i];
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(StatementTest, OrdersRemaindersAndAmountsAreThoseOfEachLine)
{
    // Default options with only the article code set give the same two lines as the "one article"
    // case, C001/A1 then C002/A1, so every column below has two entries in that order.
    OrdersOptions o;
    o.articleCode = "A1";
    const Statement s = ordersStatement(folder->company(), o);
    tdv::report::MemoryDataSource *d = s.dataset("CommandeClient");
    ASSERT_NE(d, nullptr);
    // The remainder is 0 on the settled C001 line and negative on C002's, the line that the
    // unsettled case leaves out as not due.
    EXPECT_EQ(column(d, "Reliquat"), (QStringList{"0", "-2"}));
    EXPECT_EQ(column(d, "MontantHT"), (QStringList{"25", "10"}));
    // The remaining amount takes the remainder's sign: nothing on the settled line, -5 on the one
    // delivered beyond its order.
    EXPECT_EQ(column(d, "MontantReliquat"), (QStringList{"0", "-5"}));
    EXPECT_EQ(column(d, "Nom Client"), (QStringList{"Dupont", "Martin"}));
    EXPECT_EQ(column(d, "Reference Article"), (QStringList{"A1-REF", "A1-REF"}));
    // The typed code is a value, never part of the statement.
    o.party = OrdersOptions::Party::OneClient;
    // The whole string, quotes and trailing condition included, is compared as one client code; no
    // client has that code, so zero rows shows the text was not read as part of the query.
    o.partyCode = "CL1' OR '1'='1";
    EXPECT_EQ(ordersStatement(folder->company(), o).dataset("CommandeClient")->rowCount(), 0);
}

// ---- printing with the delivered templates --------------------------------------

TEST_F(StatementTest, TheDeliveredOrderTemplatesPrintTheLinesAndTheirTotals)
{
    // The same checks run once for client and once for supplier orders; SCOPED_TRACE tells which
    // run failed.
    for (const bool suppliers : {false, true}) {
        SCOPED_TRACE(suppliers ? "suppliers" : "clients");
        OrdersOptions o;
        o.party = suppliers ? OrdersOptions::Party::AllSuppliers : OrdersOptions::Party::AllClients;
        Statement s = ordersStatement(folder->company(), o);
        // The company datasets are added beside the order lines before preparing; the company name
        // checked below is expected in the printed text of both runs.
        addCompanyDatasets(s, folder->company(), common());
        const tdv::report::PreparedReport pages = prepareStatement(common(), s);
        // ASSERT_GE leaves the test at the first run that prepares no page, since the text checks
        // would be meaningless then.
        ASSERT_GE(pages.pageCount(), 1);
        // All page texts are joined into one string so a check finds a value wherever on whichever
        // page the template placed it.
        const QString all = pageTexts(pages).join('\n');
        EXPECT_TRUE(all.contains("Quincaillerie du Port"));
        if (suppliers) {
            EXPECT_TRUE(all.contains("Etat des commandes fournisseurs"));
            EXPECT_TRUE(all.contains("Grossiste"));
            EXPECT_TRUE(all.contains("Ecrou"));
        } else {
            EXPECT_TRUE(all.contains("Etat des commandes clients"));
            EXPECT_TRUE(all.contains("Dupont"));
            EXPECT_TRUE(all.contains("Martin"));
            // 25 + 20 + 10 before tax, 0 + 12 - 5 still due.
            EXPECT_TRUE(all.contains("55,00") || all.contains("55.00")) << all.toStdString();
            EXPECT_TRUE(all.contains("7,00") || all.contains("7.00")) << all.toStdString();
        }
    }
}

// The globals ReportTitle and ReportSubTitle1 play the part of titles left by an earlier
// statement; loading must fill the TITLE and SUB_TITLE1 tagged texts from this statement's own
// titles, even where its title is empty.
TEST_F(StatementTest, EveryStatementHandsItsOwnTitlesNeverThoseOfTheLastOne)
{
    // A minimal layout with one text tagged TITLE and one tagged SUB_TITLE1; their initial texts x
    // and y show whether loading replaced them.
    tdv::report::Report layout;
    layout.load(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TradivoReport version=\"1\" name=\"T\">"
        "<Page name=\"P\" paperWidth=\"210\" paperHeight=\"297\"><Band name=\"B\" type=\"ReportTitle\" "
        "height=\"10\"><Text name=\"Titre\" left=\"0\" top=\"0\" width=\"100\" height=\"5\" tag=\"TITLE\" "
        "text=\"x\"/><Text name=\"Sous\" left=\"0\" top=\"5\" width=\"100\" height=\"5\" "
        "tag=\"SUB_TITLE1\" text=\"y\"/></Band></Page></TradivoReport>");
    // Stored under module EssaiTitres, the module the statement below names, so
    // loadStatementTemplate finds this layout.
    tdv::data::ReportStore(common()).addTemplate("Titres", "", layout.save(), layout.save(), "EssaiTitres",
                                                 true);
    // What an earlier statement of this run left behind.
    ReportTitle = "Etat des recettes";
    // Both globals hold values that would show through if loading fell back on them.
    ReportSubTitle1 = "Client CL1";
    Statement s;
    s.module = "EssaiTitres";
    s.titles.subTitle1 = "Famille F1";
    tdv::report::Report loaded = loadStatementTemplate(common(), s);
    // Empty rather than "Etat des recettes": the statement's empty title wins over the stale
    // global.
    EXPECT_EQ(loaded.findText("Titre")->text(), "");
    EXPECT_EQ(loaded.findText("Sous")->text(), "Famille F1");
}

// ---- stock follow-up and inventory -------------------------------------------------

class StockStatementTest : public StatementTest {
protected:
    // Builds two warehouses, family F1, storage place 7 in W2 and six articles A1 to A6 that each
    // exercise one stock criterion; the trailing comments on each article say which.
    void SetUp() override
    {
        StatementTest::SetUp();
        tdv::db::Database &c = folder->company();
        for (const char *w : {"W1", "W2"})
            c.exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES (?, ?)", {w, QString("Dépôt ") + w});
        c.exec("INSERT INTO Famille (Code_famille, Libelle) VALUES (?, ?)", {"F1", "Quincaillerie"});
        c.exec("INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE) VALUES (?, ?, ?, ?)",
               {7, "R1", "W2", "Rayon 1"});
        // Clears the fixture's articles so only A1 to A6 can qualify in the stock and inventory
        // cases.
        c.exec("DELETE FROM Article");
        int row = 0;
        // Every article gets a PAMP of 2.0 and a theoretical stock of 0; the inventory valuation
        // below relies on the 2.0, and the theoretical criterion must refresh the 0. Num_Ligne
        // counts up from 1, so A6 gets 6.
        const auto article = [&](const char *code, bool managed, double stock, double min, double max,
                                 const char *warehouse, const char *family) {
            c.exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, STOCK_GERE, Stock_actuel, "
                   "Stock_Min, "
                   "Stock_Max, Code_depot, Code_famille, PAMP, Theorique) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                   "?, ?)",
                   {++row, code, QString("Article ") + code, managed, stock, min, max, warehouse, family, 2.0,
                    0});
        };
        int detail = 0;
        // Adds one det_dep row per article and warehouse; the place defaults to a null QVariant,
        // so only A6's row has place 7.
        const auto held = [&](const char *code, const char *warehouse, double stock, QVariant place = {}) {
            c.exec("INSERT INTO det_dep (num_ligne, Code_article, Code_depot, Stock_actuel, EMPL_ID) VALUES "
                   "(?, ?, ?, "
                   "?, ?)",
                   {++detail, code, warehouse, stock, place});
        };
        article("A1", true, 3, 5, 20, "W1", "F1"); // below its minimum, held in both warehouses
        held("A1", "W1", 1);
        held("A1", "W2", 2);
        article("A2", true, 0, 0, 10, "W2", "F1"); // nothing left
        held("A2", "W2", 0);
        article("A3", false, 1, 5, 20, "W1", "F1"); // not stock-managed
        held("A3", "W1", 1);
        article("A4", true, 30, 5, 20, "W1", "F9"); // overstocked, family unknown
        held("A4", "W1", 30);
        article("A5", true, 2, 5, 20, "W1", "F1"); // below its minimum, no warehouse row
        article("A6", true, 8, 0, 10, "W2", "F1"); // over its maximum once the supplier order comes
        held("A6", "W2", 8, 7);
        // article_id 6 is A6's Num_Ligne, so this pending entry of 5 is expected to raise its
        // theoretical stock to 8 + 5 = 13, past its maximum of 10, while its real stock of 8 stays
        // under it.
        c.exec("INSERT INTO encours_stock (encours_id, article_id, type_mvt, quantite) VALUES (?, ?, ?, ?)",
               {1, 6, "E", 5});
    }
    // Turns the first dataset into article/warehouse pairs; it reads CODE_DEPOT when the dataset
    // has it and the warehouse name otherwise, so statements with either column compare the same
    // way.
    static QStringList rows(const Statement &s)
    {
        tdv::report::MemoryDataSource *d = s.datasets.front().get();
        const QStringList articles = column(d, "CODE_ARTICLE");
        const QStringList warehouses =
            d->fieldIndex("CODE_DEPOT") >= 0 ? column(d, "CODE_DEPOT") : column(d, "NOM_DEPOT");
        QStringList list;
        for (int i = 0; i < articles.size(); ++i)
            list << articles[i] + "/" + QString(warehouses[i]).remove("Dépôt ");
        return list;
    }
};

TEST_F(StockStatementTest, StockCriteriaListTheWarehouseRowsOfTheArticlesThatQualify)
{
    using K = StockOptions::Kind;
    using C = StockOptions::Criterion;
    using A = StockOptions::Articles;
    // A5 never appears though below its minimum, having no warehouse row, and A3 never appears
    // though below its minimum, being not stock-managed; in the warehouse case, W2 gives nothing
    // because A2's 0 is not below its minimum of 0 and A6 is above its own.
    const struct {
        const char *name;
        StockOptions options;
        QStringList rows;
        const char *module;
        const char *title;
    } cases[] = {
        {"below the minimum: every row of the article",
         {K::Reorder, C::First, A::All, {}},
         {"A1/W1", "A1/W2"},
         "EtatReaprovionnement",
         "Etat des réaprovisionnements (Stock réel<Stock Min.)"},
        {"at or below zero",
         {K::Reorder, C::Second, A::All, {}},
         {"A2/W2"},
         "EtatReaprovionnement",
         "Etat des réaprovisionnements (Stock réel<0)"},
        {"real stock over the maximum",
         {K::Overstock, C::First, A::All, {}},
         {"A4/W1"},
         "EtatSurStock",
         "Etat des surstockages (Stock réel>Stock Max.)"},
        {"theoretical stock over the maximum, refreshed first",
         {K::Overstock, C::Second, A::All, {}},
         {"A4/W1", "A6/W2"},
         "EtatSurStock",
         "Etat des surstockages (Stock théorique>Stock Max.)"},
        {"the article's own warehouse decides",
         {K::Reorder, C::First, A::Warehouse, "W1"},
         {"A1/W1", "A1/W2"},
         "EtatReaprovionnement",
         nullptr},
        {"another warehouse",
         {K::Reorder, C::First, A::Warehouse, "W2"},
         {},
         "EtatReaprovionnement",
         nullptr},
        {"one family", {K::Overstock, C::Second, A::Family, "F1"}, {"A6/W2"}, "EtatSurStock", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Statement s = stockStatement(folder->company(), c.options);
        EXPECT_EQ(rows(s), c.rows);
        EXPECT_EQ(s.module, c.module);
        // Cases with a null title leave the title unchecked; only the module is compared for them.
        if (c.title) {
            EXPECT_EQ(s.titles.title, QString::fromUtf8(c.title));
        }
    }
    // After the loop A6's stored theoretical stock is 13, so the theoretical-overstock criterion
    // writes its refreshed value back to Article rather than only computing it.
    EXPECT_EQ(folder->company().scalar("SELECT Theorique FROM Article WHERE Code_article = 'A6'").toDouble(),
              13);
}

// A2's row at 0 and A4 of the unknown family F9 are expected to be absent, and A5 has no warehouse
// row to list. Unlike the reorder statement, the warehouse option here filters the det_dep rows
// themselves, so W2 gives A1/W2 but not A1/W1.
TEST_F(StockStatementTest, InventoryLeavesOutRowsWithoutStockAndArticlesOfNoKnownFamily)
{
    using A = InventoryOptions::Articles;
    const struct {
        const char *name;
        InventoryOptions options;
        QStringList rows;
        const char *module;
    } cases[] = {
        {"every article", {A::All, {}, 0}, {"A1/W1", "A1/W2", "A6/W2"}, "EtatInventaireAllArticle"},
        {"one family", {A::Family, "F1", 0}, {"A1/W1", "A1/W2", "A6/W2"}, "EtatInventaireByFamille"},
        {"one warehouse", {A::Warehouse, "W2", 0}, {"A1/W2", "A6/W2"}, "EtatInventaireByDepot"},
        {"one storage place", {A::Place, {}, 7}, {"A6/W2"}, "EtatInventaireByEmplacement"},
        {"no place chosen", {A::Place, {}, 0}, {}, "EtatInventaireByEmplacement"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Statement s = inventoryStatement(folder->company(), c.options);
        EXPECT_EQ(rows(s), c.rows);
        EXPECT_EQ(s.module, c.module);
        EXPECT_EQ(s.queueTitle, "Etat des inventaires");
    }
}

TEST_F(StockStatementTest, StockAndInventoryTemplatesPrintTheirTitleAndValuation)
{
    // Overstock on real stock, the first criterion, lists only A4, whose name must reach the
    // printed page under its title.
    StockOptions overstock;
    overstock.kind = StockOptions::Kind::Overstock;
    Statement over = stockStatement(folder->company(), overstock);
    addCompanyDatasets(over, folder->company(), common());
    const QString overText = pageTexts(prepareStatement(common(), over)).join('\n');
    EXPECT_TRUE(overText.contains("Etat des surstockages (Stock réel>Stock Max.)")) << overText.toStdString();
    EXPECT_TRUE(overText.contains("Article A4"));

    // Default inventory options, every article; A1 in W1 and W2 and A6 in W2 are its rows.
    Statement inventory = inventoryStatement(folder->company(), {});
    addCompanyDatasets(inventory, folder->company(), common());
    const QString text = pageTexts(prepareStatement(common(), inventory)).join('\n');
    EXPECT_TRUE(text.contains("Dépôt W2"));
    // (1 + 2 + 8) at 2.00 each.
    EXPECT_TRUE(text.contains("22,00") || text.contains("22.00")) << text.toStdString();
}

// ---- production ----------------------------------------------------------------

TEST(AssemblableQuantity, IsAWholeNumberOfAssembliesAndIgnoresLinesWithoutQuantity)
{
    // In these cases the result is the smallest available/quantity over the lines with a nonzero
    // quantity, rounded down: 10/2 = 5 and 9/3 = 3 give 3; 7/2 = 3.5 and 12/3 = 4 give 3; -3/2 =
    // -1.5 gives -2, so rounding goes toward minus infinity; with no counting line there is no
    // value at all.
    const struct {
        const char *name;
        std::vector<BillLine> lines;
        std::optional<double> quantity;
    } cases[] = {
        {"10 at 2 and 9 at 3", {{10, 2}, {9, 3}}, 3},
        {"7 at 2 and 12 at 3: rounded down", {{7, 2}, {12, 3}}, 3},
        {"a line with no quantity is left out", {{10, 2}, {1, 0}}, 5},
        {"no line counts", {{4, 0}}, std::nullopt},
        {"an element short of stock", {{-3, 2}, {10, 1}}, -2},
        {"not enough for one", {{1, 2}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(assemblableQuantity(c.lines), c.quantity);
    }
}

// Builds kits K1 to K3 on the StockStatementTest articles, then checks the capacity statement and
// the production statement with its filters and titles.
TEST_F(StockStatementTest, CapacityAndProductionStatementsListTheirArticlesAndOrders)
{
    tdv::db::Database &c = folder->company();
    // K1 and K2 are made of A1 (stock 3) and A6 (stock 8); K2's bill has a
    // line of no quantity; K3's only element is unknown.
    for (const char *k : {"K1", "K2", "K3"})
        c.exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Code_famille, Stock_actuel) "
               "VALUES (?, ?, "
               "?, ?, ?)",
               {QString(k).mid(1).toInt() + 10, k, QString("Kit ") + k, "F1", 0});
    int line = 0;
    for (const auto &[kit, element, quantity] : {std::tuple{"K1", "A1", 1.0},
                                                 {"K1", "A6", 3.0},
                                                 {"K2", "A6", 2.0},
                                                 {"K2", "A1", 0.0},
                                                 {"K3", "ZZ", 1.0}})
        c.exec("INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES (?, ?, ?, ?)",
               {++line, kit, element, quantity});
    // K1 gives min(3/1, 8/3) rounded down = 2, K2 gives 8/2 = 4 with its zero-quantity A1 line
    // left out, and K3 has no known element, so no element row.
    Statement capacity = capacityStatement(c);
    EXPECT_EQ(column(capacity.dataset("ArticleCompose"), "CODE_ARTICLE"), (QStringList{"K1", "K2", "K3"}));
    // "Element" follows the current composed article.
    tdv::report::MemoryDataSource *elements = capacity.dataset("Element");
    tdv::report::MemoryDataSource *kits = capacity.dataset("ArticleCompose");
    QStringList capacities;
    // Each kit move re-positions on the first element; an element dataset at eof at once means the
    // kit has no element row and is marked "-".
    for (kits->first(); !kits->eof(); kits->next()) {
        elements->first();
        capacities << (elements->eof()
                           ? QString("-")
                           : elements->value(elements->fieldIndex("QUANTITE_ASSEMBLABLE")).toString());
    }
    EXPECT_EQ(capacities, (QStringList{"2", "4", "-"}));
    EXPECT_EQ(capacity.titles.subTitle1, "Edition de tous les article composés");
    EXPECT_EQ(capacityStatement(c, QString("F9")).dataset("ArticleCompose")->rowCount(), 0);
    addCompanyDatasets(capacity, c, common());
    const QString printed = pageTexts(prepareStatement(common(), capacity)).join('\n');
    EXPECT_TRUE(printed.contains("Kit K2"));
    EXPECT_TRUE(printed.contains("Etat capacité de production"));

    int order = 0;
    // A braced initialiser evaluates left to right, so ++order runs before arg(order) and the
    // order numbers read OP1 to OP5, matching Num_Ligne.
    for (const auto &[kind, article, valid, date] : {std::tuple{"A", "K1", true, QDate(2026, 2, 1)},
                                                     {"A", "K2", false, QDate(2026, 2, 2)},
                                                     {"D", "K1", true, QDate(2026, 2, 3)},
                                                     {"A", "K2", true, QDate(2026, 3, 9)},
                                                     {"A", "GONE", true, QDate(2026, 2, 4)}})
        c.exec("INSERT INTO Production (Num_Ligne, No_Ordre, Date_Ordre, Type_Ordre, Code_Article, Quantite, "
               "valider) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               {++order, QString("OP%1").arg(order), date, kind, article, 2, valid});
    using A = ProductionOptions::Articles;
    using K = ProductionOptions::Kind;
    // OP2 is not validated, OP3 is a dismantling, OP4 is in March and OP5 names an article that
    // does not exist; the cases show which of these each option keeps.
    const struct {
        const char *name;
        ProductionOptions options;
        QStringList orders;
        const char *subTitle1, *subTitle2, *period;
    } cases[] = {
        {"assembly: validated orders of known articles",
         {K::Assembly, A::All, {}, false, {}, {}},
         {"OP1", "OP4"},
         "Edition de tous les articles",
         "Type de production : Assemblage",
         ""},
        {"dismantling",
         {K::Dismantling, A::All, {}, false, {}, {}},
         {"OP3"},
         "Edition de tous les articles",
         "Type de production : Désassemblage",
         ""},
        {"one article",
         {K::Assembly, A::Article, "K2", false, {}, {}},
         {"OP4"},
         "Edition par article",
         "Type de production : Assemblage",
         ""},
        {"a period, bounds included",
         {K::Assembly, A::Family, "F1", true, QDate(2026, 2, 1), QDate(2026, 2, 28)},
         {"OP1"},
         "Edition par famille d'article",
         "Type de production : Assemblage",
         "Période du  01/02/2026  au  28/02/2026"},
    };
    for (const auto &pc : cases) {
        SCOPED_TRACE(pc.name);
        const Statement s = productionStatement(c, pc.options);
        EXPECT_EQ(column(s.dataset("Production"), "NUMERO_ORDRE"), pc.orders);
        // LigneProduction keeps 5 rows whatever the options, so the filters narrow the Production
        // dataset only.
        EXPECT_EQ(s.dataset("LigneProduction")->rowCount(), 5);
        EXPECT_EQ(s.titles.subTitle1, QString::fromUtf8(pc.subTitle1));
        EXPECT_EQ(s.titles.subTitle2, QString::fromUtf8(pc.subTitle2));
        // The period title carries doubled spaces and dd/MM/yyyy dates; an empty string when no
        // period is chosen.
        EXPECT_EQ(s.titles.period, QString::fromUtf8(pc.period));
    }
}

// Every statement prints to PDF on its delivered template. With
// TRADIVO_STATEMENT_PDF_DIR set, the files are kept there (the pictures of
// the documentation are made from them).
TEST_F(StockStatementTest, EveryStatementPrintsToPdfOnItsDeliveredTemplate)
{
    // Adds a kit, its bill and a validated production order so the capacity and production
    // statements have rows to print.
    tdv::db::Database &c = folder->company();
    c.exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Code_famille, Stock_actuel) VALUES "
           "(?, ?, ?, "
           "?, ?)",
           {20, "K1", "Kit de fixation", "F1", 1});
    c.exec("INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES (1, 'K1', 'A6', 2)");
    c.exec("INSERT INTO Production (Num_Ligne, No_Ordre, Date_Ordre, Type_Ordre, Code_Article, Quantite, "
           "valider) "
           "VALUES (1, 'OP0001', ?, 'A', 'K1', 4, ?)",
           {QDate(2026, 3, 2), true});
    // The party lists below are built on this session's Database1, so the client address goes in
    // through that same handle.
    TDM1 dm;
    dm.OpenCompany(tdv::test::ProgramFolder::CompanyAlias);
    dm.Database1.exec(
        "INSERT INTO Adresse_cli (Id_adr, Code_client, adr_line1, adr_type, ville, code_pays) VALUES "
        "(1, 'CL1', '1 rue du Port', 'F', 'Oran', 'DZ')");
    StockOptions overstock;
    overstock.kind = StockOptions::Kind::Overstock;
    std::vector<std::pair<QString, Statement>> statements;
    statements.emplace_back("commandes-clients", ordersStatement(c, {}));
    OrdersOptions suppliers;
    suppliers.party = OrdersOptions::Party::AllSuppliers;
    statements.emplace_back("commandes-fournisseurs", ordersStatement(c, suppliers));
    statements.emplace_back("reapprovisionnement", stockStatement(c, {}));
    statements.emplace_back("surstock", stockStatement(c, overstock));
    statements.emplace_back("inventaire", inventoryStatement(c, {}));
    statements.emplace_back("liste-clients", partyListStatement(dm.Database1, PartyList::Clients));
    statements.emplace_back("liste-fournisseurs", partyListStatement(dm.Database1, PartyList::Suppliers));
    statements.emplace_back("capacite-production", capacityStatement(c));
    statements.emplace_back("rapport-production", productionStatement(c, {}));
    expectEachPrintsToPdf(statements, c, common());
}

// ---- the frame --------------------------------------------------------------------

class FrameTest : public StatementTest {
protected:
    // Installs hooks so nothing is shown on screen: show records each preview's text and mode,
    // design records the layout's name, marks it with variable Retouche and saves it, and every
    // message box is recorded and answered Ok.
    void SetUp() override
    {
        StatementTest::SetUp();
        dm = std::make_unique<TDM1>();
        dm->OpenCompany(tdv::test::ProgramFolder::CompanyAlias);
        UserId = 1;
        AliasName = tdv::test::ProgramFolder::CompanyAlias;
        // Resetting the static hooks first drops any left by an earlier test before the new ones
        // are set.
        TfmStatement::hooks() = {};
        TfmStatement::hooks().show = [this](TfmStatement &, tdv::report::PreparedReport &pages, int mode) {
            shown.push_back({pageTexts(pages).join('\n'), mode});
        };
        TfmStatement::hooks().design = [this](tdv::report::Report &report,
                                              const std::function<void(const tdv::report::Report &)> &save) {
            designed << report.name();
            report.setVariable("Retouche", "'oui'");
            save(report);
        };
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes << m.text;
            return int(tdv::ui::mrOk);
        });
        // The window opens on the orders page, so the tests start with the orders options.
        window = std::make_unique<TfmStatement>(nullptr, *dm, ordersPage());
    }
    // The window goes first, while the hooks and interceptor still point at this fixture; the
    // static hooks are then cleared so no lambda capturing this outlives the fixture.
    void TearDown() override
    {
        window.reset();
        tdv::ui::setMessageInterceptor({});
        TfmStatement::hooks() = {};
        dm.reset();
        StatementTest::TearDown();
    }
    // Finds a control by object name; a test dereferences the result directly, so a renamed
    // control crashes that test.
    template <typename W> W *child(const char *name) { return window->findChild<W *>(name); }
    // Counts the rows queued in spl, the table the queue button writes to.
    int queued() { return common().scalar("SELECT COUNT(*) FROM spl").toInt(); }

    std::unique_ptr<TDM1> dm;
    std::unique_ptr<TfmStatement> window;
    std::vector<std::pair<QString, int>> shown;
    QStringList designed, boxes;
};

TEST_F(FrameTest, TheOptionsChosenReachThePreviewAndThePrint)
{
    child<QRadioButton>("rbByClient")->setChecked(true);
    child<tdv::ui::kit::LookupField>("edCodeTiers")->setCode("CL2");
    // The picked code's name beside it, read through the library's session.
    EXPECT_EQ(child<tdv::ui::kit::LookupField>("edCodeTiers")->name(), "Martin");
    window->PrintDoc(1);
    child<QRadioButton>("rbTousFournisseur")->setChecked(true);
    window->PrintDoc(2);
    ASSERT_EQ(shown.size(), 2u);
    // The mode given to PrintDoc reaches the show hook unchanged, 1 then 2.
    EXPECT_EQ(shown[0].second, 1);
    EXPECT_TRUE(shown[0].first.contains("Martin"));
    EXPECT_FALSE(shown[0].first.contains("Dupont"));
    EXPECT_EQ(shown[1].second, 2);
    EXPECT_TRUE(shown[1].first.contains("Grossiste"));
    // No box means neither print hit a missing template or an error.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(FrameTest, TheQueueButtonQueuesEachStatementUnderItsTitle)
{
    window->cmdQueueClick();
    child<QRadioButton>("rbTousFournisseur")->setChecked(true);
    window->cmdQueueClick();
    window->cmdQueueClick();
    const auto rows = common().rows("SELECT REPORT_TITLE, Type_Piece, Piece_Id, User_Id, Alias_Name, "
                                    "STORED_REPORT FROM spl ORDER BY ID");
    // Three clicks, two of them on the same supplier options, give three rows.
    ASSERT_EQ(rows.size(), 3u); // a statement never replaces another
    EXPECT_EQ(rows[0][0].toString(), "Etat des commandes clients");
    EXPECT_EQ(rows[1][0].toString(), "Etat des commandes fournisseurs");
    EXPECT_EQ(rows[1][1].toString(), "");
    EXPECT_EQ(rows[1][2].toInt(), 0);
    // User_Id comes from the global UserId set to 1 in SetUp.
    EXPECT_EQ(rows[1][3].toInt(), 1);
    EXPECT_EQ(rows[1][4].toString(), "Test");
    // STORED_REPORT holds the prepared pages in serialized form; reading them back must give the
    // printed supplier text.
    const auto pages = tdv::report::PreparedReport::deserialize(rows[1][5].toByteArray());
    EXPECT_TRUE(pageTexts(pages).join('\n').contains("Grossiste"));
    // One box per queued statement.
    EXPECT_EQ(boxes.size(), 3);
}

TEST_F(FrameTest, AModuleWithoutTemplateShowsTheNotLinkedBoxAndNothingElse)
{
    // Without an active template for the client module, preview, queue and design each stop with
    // the same box.
    common().exec("DELETE FROM actif_report WHERE MODULE = ?", {OrdersClientModule});
    window->PrintDoc(1);
    window->cmdQueueClick();
    // The password hook gives the level-5 user's password, so the design attempt cannot fail on
    // the password step instead.
    TfmStatement::hooks().password = [](QWidget *) { return std::optional<QString>("admin1"); };
    window->cmdModifierClick();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(designed.isEmpty());
    EXPECT_EQ(queued(), 0);
    ASSERT_EQ(boxes.size(), 3);
    for (const QString &box : boxes)
        EXPECT_EQ(box, "Le document  n'est pas encore lier au module : EtatCommandeClient");
}

struct DesignCase {
    const char *name;
    int user;
    std::optional<QString> password;
    bool opens;
};

TEST_F(FrameTest, TheDesignerNeedsLevelFiveAndThePasswordAgain)
{
    common().exec("INSERT INTO users (Number, UserName, Pwd, Level) VALUES (?, ?, ?, ?)",
                  {2, "caisse", tdv::os::hashPassword("caisse1"), 3});
    const std::vector<DesignCase> cases = {
        {"cancelled", 1, std::nullopt, false},
        {"wrong password", 1, QString("admin2"), false},
        {"another user's password", 1, QString("caisse1"), false},
        {"level 3 with its own password", 2, QString("caisse1"), false},
        {"level 5 with its own password", 1, QString("admin1"), true},
    };
    for (const DesignCase &c : cases) {
        SCOPED_TRACE(c.name);
        designed.clear();
        boxes.clear();
        UserId = c.user;
        UserLevel = 5; // what the caller may claim is never what decides
        // The hook captures the case by reference; the vector of cases lives until the test ends.
        TfmStatement::hooks().password = [&c](QWidget *) { return c.password; };
        window->cmdModifierClick();
        EXPECT_EQ(designed.size(), c.opens ? 1 : 0);
        // A refused password or level shows a box; a cancelled prompt and an opened designer show
        // none.
        EXPECT_EQ(boxes.isEmpty(), c.opens || !c.password);
    }
    // The designer's save wrote the layout of the module the options chose.
    const auto stored = tdv::data::ReportStore(common()).activeTemplate(OrdersClientModule);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->xml.contains("Retouche"));
}

TEST_F(FrameTest, AClientWithTwoAddressesIsListedTwiceAndASupplierWithoutStatusOnce)
{
    // The addresses go through the session's Database1, the database partyListStatement reads
    // below.
    tdv::db::Database &c = dm->Database1;
    c.exec("INSERT INTO Adresse_cli (Id_adr, Code_client, adr_line1, adr_type, ville, code_pays) VALUES (?, "
           "?, ?, ?, "
           "?, ?)",
           {1, "CL1", "1 rue du Port", "F", "Oran", "DZ"});
    c.exec("INSERT INTO Adresse_cli (Id_adr, Code_client, adr_line1, adr_type, ville, code_pays) VALUES (?, "
           "?, ?, ?, "
           "?, ?)",
           {2, "CL1", "Zone industrielle", "L", "Arzew", "ZZ"});
    // Status 99 and country FR on every supplier: the supplier stays listed once with an empty
    // civility and country France.
    c.exec("UPDATE Four SET code_status = 99, code_pays = 'FR'");
    const Statement clients = partyListStatement(c, PartyList::Clients);
    EXPECT_EQ(clients.module, "ListeClient");
    // Client CL1 has two addresses, so Dupont is listed once per address; Martin, with none, once
    // with empty address fields.
    EXPECT_EQ(column(clients.dataset("Client"), "NOM_CLIENT"), (QStringList{"Dupont", "Dupont", "Martin"}));
    EXPECT_EQ(column(clients.dataset("Client"), "ADRESSE_LIGNE 1"),
              (QStringList{"1 rue du Port", "Zone industrielle", ""}));
    // Country code DZ gives Algérie; ZZ gives an empty country, as does a client without address.
    EXPECT_EQ(column(clients.dataset("Client"), "PAYS"), (QStringList{"Algérie", "", ""}));
    EXPECT_EQ(column(clients.dataset("AdresseClient"), "LIGNE 1"), (QStringList{"1 rue du Port"}));
    const Statement suppliers = partyListStatement(c, PartyList::Suppliers);
    EXPECT_EQ(suppliers.queueTitle, "Liste des fournisseurs");
    EXPECT_EQ(column(suppliers.dataset("Fournisseur"), "NOM_FOURNISSEUR"), (QStringList{"Grossiste"}));
    EXPECT_EQ(column(suppliers.dataset("Fournisseur"), "CIVILITE"), (QStringList{""}));
    EXPECT_EQ(column(suppliers.dataset("Fournisseur"), "PAYS"), (QStringList{"France"}));

    // Through the frame, with the delivered template.
    window = std::make_unique<TfmStatement>(nullptr, *dm, partyListPage());
    window->PrintDoc(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first.count("Dupont"), 2);
    EXPECT_TRUE(shown[0].first.contains("Zone industrielle"));
}

} // namespace
