// The article list and the family windows on a small catalogue: what the
// user sees and what the commands leave in the company database.

#include "catalogue/TfmFamille.h"
#include "catalogue/TfmListeArticle.h"
#include "catalogue/TfmListeFamille.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "reference_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// Fixture that fills the reference company with a four-family tree and four articles before each
// test, then opens the shared article dataset; each test builds its own windows on that data and
// checks both the widgets and the rows left in the company database.
class CatalogueWindowTest : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the company database exists before the rows are inserted;
        // the article dataset is opened only after all four articles are in.
        ReferenceWindowTest::SetUp();
        // 1 Outillage > 2 Électroportatif > 3 Perceuses;  4 Quincaillerie
        family(1, "FA01", "Outillage", 0, 1);
        family(2, "FA02", "Électroportatif", 1, 1);
        family(3, "FA03", "Perceuses", 2, 1);
        family(4, "FA04", "Quincaillerie", 0, 2);
        // Arguments run stock, minimum, maximum, managed: PER-500 has stock 5, minimum 2 and
        // maximum 20, while SAC-GRAV below is the one unmanaged article, which the managed-stock
        // filter drops.
        article(1, "PER-500", "FA03", "Perceuse à percussion 500 W", 5, 2, 20, true);
        article(2, "VIS-4x40", "FA04", "Vis bois 4 x 40 (boîte de 200)", 0, 10, 0, true);
        article(3, "CHE-12", "FA01", "Cheville nylon 12 mm", 120, 0, 100, true);
        article(4, "SAC-GRAV", "FA04", "Sac de gravier 25 kg", 7, 0, 0, false);
        module->Article.open();
    }
    // Inserts one family row; parent 0 makes it top level (families 1 and 4 are the tree's two
    // roots), otherwise parent is the id of the enclosing family.
    void family(int id, const char *code, const char *label, int parent, int tax)
    {
        company().exec(
            QStringLiteral(
                "INSERT INTO Famille (id, Code_famille, Libelle, parent, Code_Taxe) VALUES (?, ?, ?, "
                "?, ?)"),
            {id, QString::fromLatin1(code), QString::fromUtf8(label), parent, tax});
    }
    // Inserts one article under a family code; the sale price excluding tax is 10 × id (article 3
    // costs 30.0), while tax code 1, rate 20 and calculation type 1 are the same for every
    // article.
    void article(int id, const char *code, const char *family, const char *name, double stock, double min,
                 double max, bool managed)
    {
        company().exec(
            QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Code_famille, Nom_Article, "
                           "Stock_actuel, Stock_Min, Stock_Max, STOCK_GERE, Pu_Vente_HT, code_taxe, "
                           "Taux_Taxe, Type_Calcul) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 20, 1)"),
            {id, QString::fromLatin1(code), QString::fromLatin1(family), QString::fromUtf8(name), stock, min,
             max, managed, 10.0 * id});
    }
    // Returns the display text of one grid column, top row first, read through the grid's model so
    // it reflects whatever filter the window applied; the tests use section 1 for the article code
    // and section 5 for the family label.
    static QStringList column(tdv::ui::DataGrid *grid, int section)
    {
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, section).data().toString();
        return out;
    }
    // Reads a family's stored parent through the fixture's count helper, which yields the query's
    // single value as an int; 0 means top level.
    int parentOf(int id)
    {
        return count(company(), QStringLiteral("SELECT parent FROM Famille WHERE id = ?"), {id});
    }
};

TEST_F(CatalogueWindowTest, TheListShowsFamiliesAndFiltersByThePanelsCriteria)
{
    TfmListeArticle list;
    list.prepare();
    // Rows come in insertion order, and column 5 shows the family label looked up from the code,
    // so PER-500, filed under FA03, reads "Perceuses".
    EXPECT_EQ(column(list.dbGridArticle, 1), (QStringList{"PER-500", "VIS-4x40", "CHE-12", "SAC-GRAV"}));
    EXPECT_EQ(column(list.dbGridArticle, 5),
              (QStringList{"Perceuses", "Quincaillerie", "Outillage", "Quincaillerie"}));

    list.toggleSearchPanel();
    list.rbCriteres->setChecked(true);
    list.cbFamille->setChecked(true);
    // The family code typed in lower case still matches FA04; together with managed stock only
    // this leaves VIS-4x40, since SAC-GRAV in the same family is not managed.
    list.edFamille->setText(QStringLiteral("fa04"));
    list.rbGerer->setChecked(true);
    list.cmdExecuterClick();
    EXPECT_EQ(column(list.dbGridArticle, 1), (QStringList{"VIS-4x40"}));

    // An unknown family is refused and the list stays as it was.
    list.edFamille->setText(QStringLiteral("ZZ"));
    EXPECT_THROW(list.cmdExecuterClick(), tdv::SilentAbort);
    EXPECT_EQ(column(list.dbGridArticle, 1), (QStringList{"VIS-4x40"}));

    // Designation search filters as the text changes, with no Execute, and drops the criteria
    // filter: "s" matches only names beginning with it, ignoring case, so "Sac de gravier" shows
    // although unmanaged, while "Vis bois", which merely contains an s, does not.
    list.rbDesignation->setChecked(true);
    list.edRecherche->setText(QStringLiteral("s"));
    EXPECT_EQ(column(list.dbGridArticle, 1), (QStringList{"SAC-GRAV"}));
    list.edRecherche->clear();
    // Emptying the search text brings back all four articles.
    EXPECT_EQ(column(list.dbGridArticle, 1).size(), 4);
}

TEST_F(CatalogueWindowTest, DeletingFromTheListRefusesAnArticleOnAnOrderLine)
{
    // The order line on VIS-4x40 is what blocks its deletion; the stock movement on CHE-12 does
    // not block, and is removed along with the article.
    company().exec(
        QStringLiteral("INSERT INTO Detail_Commande (Num_Ligne, Code_article) VALUES (1, 'VIS-4x40')"));
    company().exec(
        QStringLiteral("INSERT INTO Mvt_Stk (Row_No, Num_Mvt, Code_Article, Quantite) VALUES (1, '1', "
                       "'CHE-12', 120)"));
    TfmListeArticle list;
    list.prepare();

    ASSERT_TRUE(module->Article.locate(QStringLiteral("Code_article"), QStringLiteral("VIS-4x40")));
    list.mnSupprimerClick();
    // The refusal box names where the article is used, and the article row stays in place.
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Commandes clients")))
        << boxes.last().text.toStdString();
    EXPECT_EQ(
        count(company(), QStringLiteral("SELECT COUNT(*) FROM Article WHERE Code_article = 'VIS-4x40'")), 1);

    ASSERT_TRUE(module->Article.locate(QStringLiteral("Code_article"), QStringLiteral("CHE-12")));
    list.mnSupprimerClick(); // the confirmation is answered Yes
    EXPECT_EQ(count(company(), QStringLiteral("SELECT COUNT(*) FROM Article WHERE Code_article = 'CHE-12'")),
              0);
    // Deleting CHE-12 also removed its only stock movement, and the grid was refreshed without it.
    EXPECT_EQ(count(company(), QStringLiteral("SELECT COUNT(*) FROM Mvt_Stk")), 0);
    EXPECT_EQ(column(list.dbGridArticle, 1), (QStringList{"PER-500", "VIS-4x40", "SAC-GRAV"}));
}

TEST_F(CatalogueWindowTest, DraggingAFamilyAsksAndRefusesItsOwnDescendants)
{
    TfmListeFamille list;
    TfmFamille &card = *list.card();
    // The family card belongs to the list window; rebuildTree fills it from Famille, where
    // families 1 and 4 have parent 0 and so become the two top-level items.
    card.rebuildTree();
    EXPECT_EQ(card.DTTableTree2->topLevelItemCount(), 2);

    // Onto its own grandchild: refused, nothing asked, nothing moved.
    boxes.clear();
    // moveFamily takes the moved family first and the new parent second; family 3 sits under 2,
    // which sits under 1, so putting 1 under 3 would close a loop and is aborted before any
    // question is shown.
    EXPECT_THROW(card.moveFamily(1, 3), tdv::SilentAbort);
    EXPECT_EQ(parentOf(1), 0);

    // Answered No: nothing moves.
    tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
        boxes.append(m);
        return int(tdv::ui::mrNo);
    });
    card.moveFamily(3, 4);
    EXPECT_EQ(parentOf(3), 2);
    // The question names both the family being moved and its would-be parent.
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Perceuses")));
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Quincaillerie")));

    // Yes: moved, and the tree shows it under its new parent.
    tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
        boxes.append(m);
        return int(tdv::ui::mrYes);
    });
    // Answered Yes, the same move is stored and the card rebuilds its tree, so Perceuses is found
    // exactly once, nested under Quincaillerie.
    card.moveFamily(3, 4);
    EXPECT_EQ(parentOf(3), 4);
    const auto found = card.DTTableTree2->findItems(QStringLiteral("Perceuses"), Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    ASSERT_NE(found.first()->parent(), nullptr);
    EXPECT_EQ(found.first()->parent()->text(0), QStringLiteral("Quincaillerie"));
}

TEST_F(CatalogueWindowTest, TheCardRenamesACodeIntoItsArticlesAndTheListDeletesWithSubFamilies)
{
    TfmListeFamille list;
    TfmFamille &card = *list.card();
    ASSERT_TRUE(list.QryListFamille.locate(QStringLiteral("id"), 3));
    // The card shows the row current in the list's query; family 3 has a parent, so the sub-family
    // button is the one checked.
    card.RefreshFamilleCard();
    EXPECT_EQ(card.edLibelle->text(), QStringLiteral("Perceuses"));
    EXPECT_TRUE(card.rbSousFamille->isChecked());

    card.mnEditClick();
    // The family code is the base followed by the number, here PE0001, and saving rewrites the
    // code on every article filed under the old code FA03, here PER-500.
    card.edCodeBase->setText(QStringLiteral("PE"));
    card.edCodeFamille->setText(QStringLiteral("0001"));
    ASSERT_TRUE(card.mnPostClick());
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Consultation);
    EXPECT_EQ(count(company(), QStringLiteral("SELECT COUNT(*) FROM Article WHERE Code_famille = 'PE0001'")),
              1);
    EXPECT_EQ(count(company(), QStringLiteral("SELECT COUNT(*) FROM Article WHERE Code_famille = 'FA03'")),
              0);
    EXPECT_EQ(parentOf(3), 2); // the save does not move it

    // Family 2 has no article of its own: deleting it hands family 3 to family 1.
    ASSERT_TRUE(list.QryListFamille.locate(QStringLiteral("id"), 2));
    list.mnSupprimerClick();
    EXPECT_EQ(count(company(), QStringLiteral("SELECT COUNT(*) FROM Famille WHERE id = 2")), 0);
    EXPECT_EQ(parentOf(3), 1);
    // A family with articles stays.
    ASSERT_TRUE(list.QryListFamille.locate(QStringLiteral("id"), 4));
    // Family 4 still holds VIS-4x40 and SAC-GRAV, so the delete aborts and its row is kept.
    EXPECT_THROW(list.mnSupprimerClick(), tdv::SilentAbort);
    EXPECT_EQ(count(company(), QStringLiteral("SELECT COUNT(*) FROM Famille WHERE id = 4")), 1);
}

TEST_F(CatalogueWindowTest, TheCardCreatesAFamilyOnlyWithItsTypeAndAsksBeforeRetaxingArticles)
{
    TfmListeFamille list;
    TfmFamille &card = *list.card();
    // Creation offers the next free code, but saving also needs a family type: mnPostClick returns
    // false and keeps the card open until one of the two type buttons is checked.
    card.mnCreerClick();
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Creation);
    EXPECT_FALSE(card.edCodeFamille->text().isEmpty()); // the next free code is offered
    card.edLibelle->setText(QStringLiteral("Jardin"));
    // Tax combo items carry the tax code as item data, so findData(2) selects code 2, which is
    // what lands in Code_Taxe.
    card.cboEdTaxe->setCurrentIndex(card.cboEdTaxe->findData(2));
    EXPECT_FALSE(card.mnPostClick()); // neither type chosen
    EXPECT_EQ(boxes.last().text, QStringLiteral("Veuillez préciser le type de famille."));
    // Choosing a top-level family stores parent 0, which the query below checks together with the
    // label, tax and the id the card reports.
    card.rbFamille->setChecked(true);
    ASSERT_TRUE(card.mnPostClick());
    const int id = card.currentId();
    EXPECT_EQ(count(company(),
                    QStringLiteral("SELECT COUNT(*) FROM Famille WHERE Libelle = 'Jardin' AND parent = 0 "
                                   "AND Code_Taxe = 2 AND id = ?"),
                    {id}),
              1);

    // A new tax answered No: still editing, nothing stored.
    ASSERT_TRUE(list.QryListFamille.locate(QStringLiteral("id"), 4));
    card.RefreshFamilleCard();
    card.mnEditClick();
    // Changing family 4's tax from 2 to 3 makes the save ask first; answering No makes mnPostClick
    // return false, stay in Modification and write nothing to Famille or to its articles.
    card.cboEdTaxe->setCurrentIndex(card.cboEdTaxe->findData(3));
    tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
        boxes.append(m);
        return int(tdv::ui::mrNo);
    });
    EXPECT_FALSE(card.mnPostClick());
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Modification);
    EXPECT_EQ(count(company(), QStringLiteral("SELECT Code_Taxe FROM Famille WHERE id = 4")), 2);
    EXPECT_EQ(count(company(), QStringLiteral("SELECT COUNT(*) FROM Article WHERE code_taxe = 3")), 0);
    card.mnCancelClick();
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Consultation);
}

// One workstation at a time edits families: from Create or Modify to Save or
// Cancel the family and article tables are this card's.
TEST_F(CatalogueWindowTest, TheFamilyCardHoldsItsTablesWhileEditing)
{
    // otherWorkstation gives a second connection to the same company, used here to probe the table
    // locks the card holds.
    tdv::db::Database &other = otherWorkstation();
    TfmListeFamille list;
    TfmFamille &card = *list.card();
    ASSERT_TRUE(list.QryListFamille.locate(QStringLiteral("id"), 4));
    card.RefreshFamilleCard();
    card.mnEditClick();
    ASSERT_EQ(card.mode(), tdv::ui::kit::CardMode::Modification);
    // While the card edits, every lock attempt from the other connection fails with EngineError;
    // the table name is streamed into the failure message.
    for (const char *table : {"famille", "Article"})
        EXPECT_THROW(other.lockTable(QString::fromLatin1(table)), tdv::db::EngineError) << table;
    card.mnCancelClick();
    // After Cancel both locks succeed, and each is released at once so the next step starts from
    // free tables.
    for (const char *table : {"famille", "Article"}) {
        EXPECT_NO_THROW(other.lockTable(QString::fromLatin1(table))) << table;
        other.unlockTable(QString::fromLatin1(table));
    }

    // Another workstation holds the articles: Create is refused with the
    // busy-table box before anything changes.
    other.lockTable(QStringLiteral("Article"));
    boxes.clear();
    EXPECT_THROW(card.mnCreerClick(), tdv::SilentAbort);
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Consultation);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("Table : (Articles)")));
    EXPECT_EQ(card.edLibelle->text(), QStringLiteral("Quincaillerie"));
    other.unlockTable(QStringLiteral("Article"));
}

// The pictures of the list and the family tree, written into the folder
// TRADIVO_SCREENS_DIR names.
TEST_F(CatalogueWindowTest, DISABLED_RendersThePictures)
{
    // The DISABLED_ prefix keeps Google Test from running this unless disabled tests are asked
    // for, and even then it is skipped when the variable is empty.
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write";
    QDir().mkpath(target);
    const char *names[][3] = {{"TOR-T25", "FA04", "Vis à tête Torx T25 x 60 (boîte de 100)"},
                              {"MAR-500", "FA01", "Marteau de coffreur 500 g manche fibre"},
                              {"SCI-550", "FA01", "Scie égoïne coupe fine 550 mm"},
                              {"PON-1200", "FA02", "Ponceuse excentrique 300 W"},
                              {"MET-5", "FA01", "Mètre ruban 5 m magnétique"},
                              {"CLE-13", "FA01", "Clé mixte 13 mm chrome-vanadium"},
                              {"BRO-8", "FA03", "Foret béton SDS-plus 8 x 160"},
                              {"CHE-8", "FA04", "Cheville à expansion 8 mm (boîte de 50)"}};
    // Ids continue after the fixture's four articles, and stock, minimum, maximum and managed flag
    // derive from the id: id 5 gives stock 35 % 40 − 3 = 32, no minimum or maximum and not managed
    // (5 % 5 = 0); id 6 gives stock −1 and minimum 10.
    int id = 5;
    for (const auto &n : names) {
        article(id, n[0], n[1], n[2], (id * 7) % 40 - 3, id % 3 == 0 ? 10 : 0, id % 4 == 0 ? 20 : 0,
                id % 5 != 0);
        ++id;
    }
    // The article dataset was opened in SetUp before these inserts, so it is refreshed to include
    // them.
    module->Article.refresh();
    {
        TfmListeArticle list;
        list.prepare();
        list.toggleSearchPanel();
        list.resize(980, 640);
        list.show();
        // Pending events are processed so the shown window lays out and paints before grab
        // captures it; each window lives in its own block and is gone before the next is built.
        QCoreApplication::processEvents();
        ASSERT_TRUE(list.grab().save(target + QStringLiteral("/article-list-fr.png")));
    }
    {
        TfmListeFamille list;
        TfmFamille &card = *list.card();
        card.rebuildTree();
        ASSERT_TRUE(list.QryListFamille.locate(QStringLiteral("id"), 2));
        card.RefreshFamilleCard();
        card.resize(960, 520);
        card.show();
        QCoreApplication::processEvents();
        ASSERT_TRUE(card.grab().save(target + QStringLiteral("/family-tree-fr.png")));
    }
}

} // namespace
