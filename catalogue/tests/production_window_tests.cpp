// The production order card and list: an order created through the list's
// command, validated from the list with its questions answered, refused
// deletions told, and the order table's lock given back on every path of
// the create command.
#include "catalogue/TfmListeProduction.h"
#include "catalogue/TfmNomenclature.h"
#include "reference_fixture.h"

#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/kit/RowTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QTableWidget>

namespace {

// Fixture for the production list and card. The company folder gets two depots and three
// stock-managed articles. K is the only composed one, built from 2 × E1 and 4 × E2, with unit
// costs of 2.5 and 1.25. The Edition global is switched to "expert" for each test and restored in
// TearDown.
class ProductionWindows : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        savedEdition_ = Edition;
        Edition = QStringLiteral("expert");
        tdv::db::Database &db = company();
        // For each schema table that already exists, adds every field from its added list that the
        // table lacks. Tables absent from the database are skipped.
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables())
            if (db.tableExists(t.name))
                for (const tdv::db::FieldDef &f : t.added)
                    if (!db.fieldExists(t.name, f.name))
                        tdv::db::TableAdmin::addField(db, t.name, f);
        db.exec("DELETE FROM Codification");
        db.exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Atelier'), ('D2', 'Magasin')");
        // The six bound values give the pairs (STOCK_GERE, Compose): E1 and E2 are managed and not
        // composed, while K is both managed and composed.
        db.exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_article, Stock_actuel, PU_REVIENT, "
                "Pu_achat_HT, "
                "Code_depot, STOCK_GERE, Compose) VALUES (1, 'E1', 'Planche', 20, 2.5, 2, 'D1', ?, ?), "
                "(2, 'E2', 'Vis', 10, 1.25, 1, 'D2', ?, ?), (3, 'K', 'Étagère', 0, 0, 0, 'D1', ?, ?)",
                {true, false, true, false, true, true});
        db.exec("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES "
                "(1, 'D1', 'E1', 20), (2, 'D2', 'E2', 10)");
        db.exec("INSERT INTO Compose (num_ligne, Code_Article, Code_Element, Quantite) VALUES "
                "(1, 'K', 'E1', 2), (2, 'K', 'E2', 4)");
        // No user is marked connected, so the validation below can run with a single confirmation
        // asked.
        common().exec("UPDATE users SET Connected = ?", {false});
    }
    void TearDown() override
    {
        Edition = savedEdition_;
        ReferenceWindowTest::TearDown();
    }
    // Shows the widget and processes pending events before grabbing, so the picture is drawn. The
    // PNG is written only when TRADIVO_SCREENS_DIR is set; otherwise only a non-null picture is
    // checked.
    static void grab(QWidget &w, const char *name)
    {
        w.show();
        QCoreApplication::processEvents();
        const QPixmap picture = w.grab();
        EXPECT_FALSE(picture.isNull());
        const QString dir = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
        if (!dir.isEmpty())
            picture.save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        w.hide();
    }
    // The card answers every question Yes and records what it tells.
    void answer(TfmNomenclature &card)
    {
        // Records every question and answers Yes, so each confirmation lets the command continue.
        card.confirm = [this](const QString &, const QString &question) {
            questions << question;
            return true;
        };
        card.tell = [this](const QString &, const QString &text) { told << text; };
    }
    // Fills the new order the card shows and saves it.
    bool fillAndSave(TfmNomenclature &card, const char *composed, double quantity, const char *label)
    {
        // chooseComposed uses this picker and can refuse, for example for a simple article. In
        // that case nothing is edited, and false is returned without saving.
        card.composedPicker = [composed] { return QString::fromLatin1(composed); };
        card.assemblyButton()->setChecked(true);
        if (!card.chooseComposed())
            return false;
        tdv::db::DataSet *h = card.headerSource()->dataSet();
        h->edit();
        h->fieldByName(QStringLiteral("Libelle"))->setAsString(QString::fromLatin1(label));
        h->fieldByName(QStringLiteral("Quantite"))->setAsFloat(quantity);
        h->post();
        return card.save();
    }
    int movements() { return company().scalar("SELECT COUNT(*) FROM Mvt_Stk").toInt(); }

    // Texts collected by answer() across a test, checked after each command.
    QStringList questions, told;

private:
    QString savedEdition_;
};

TEST_F(ProductionWindows, AnOrderCreatedFromTheListIsValidatedThereAndThenRefusesDeletion)
{
    TfmListeProduction list;
    TfmNomenclature &card = list.card();
    answer(card);
    // showCard runs while the list holds the new card open in creation mode. This path fills and
    // saves an order for 2 of K.
    list.showCard = [this](TfmNomenclature &c) {
        EXPECT_EQ(c.mode(), DocumentWindow::Mode::Creation);
        EXPECT_TRUE(fillAndSave(c, "K", 2, "Lot du matin"));
    };
    list.mnCreerClick();
    // After the command, the card is back in consultation and shows the saved order, which is also
    // the list's current row.
    EXPECT_EQ(card.mode(), DocumentWindow::Mode::Consultation);
    ASSERT_EQ(list.rowCount(), 1);
    ASSERT_GT(card.shownOrder(), 0);
    EXPECT_EQ(list.currentId(), card.shownOrder());
    // The card lists both elements of K's composition.
    EXPECT_EQ(card.elementsGrid()->rowCount(), 2);
    EXPECT_TRUE(card.assemblyButton()->isChecked());
    grab(card, "production-order-card-fr");

    // One confirmation about the irreversible step is asked, and a success message is told.
    list.mnValiderClick();
    // The explanation was confirmed, nothing else asked: alone, every element managed.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.front().contains(QStringLiteral("irréversible")));
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), QStringLiteral("Traitement bien effectué !"));
    // Three stock movements result, one for each element and one for K, and K's stock rises to the
    // ordered quantity of 2.
    EXPECT_EQ(movements(), 3);
    EXPECT_DOUBLE_EQ(company().scalar("SELECT Stock_actuel FROM Article WHERE Code_article = 'K'").toDouble(),
                     2);
    // (2 × 2.5 + 4 × 1.25) = 10 a piece, shown on the list.
    EXPECT_TRUE(list.footerText(8).endsWith(QStringLiteral("20.00"))) << list.footerText(8).toStdString();
    EXPECT_EQ(list.grid->item(0, 1)->background().color(), QColor(Qt::cyan));
    grab(list, "production-order-list-fr");

    // Validated again: refused and told; deleted: asked, then refused with its number.
    told.clear();
    // A second validation is refused as already validated, and no movement is added.
    list.mnValiderClick();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), QStringLiteral("La pièce est déjà validée"));
    told.clear();
    // Deletion asks, then is refused with the order's number in the message. The order and its
    // three movements remain.
    list.mnDeleteClick();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_TRUE(told.last().startsWith(QStringLiteral("Ordre déjà validé.")));
    EXPECT_TRUE(told.last().contains(company().scalar("SELECT No_Ordre FROM Production").toString()));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Production").toInt(), 1);
    EXPECT_EQ(movements(), 3);
}

TEST_F(ProductionWindows, TheCreateCommandGivesTheOrderTableBackOnEveryPath)
{
    TfmListeProduction list;
    answer(list.card());
    struct Path {
        const char *name;
        std::function<void(TfmNomenclature &)> show;
    };
    // Four ways the card can end: closed untouched, a save refused for its empty label, E1 refused
    // as not composed, and a SilentAbort thrown from inside.
    const Path paths[] = {
        {"closed without saving", [](TfmNomenclature &) {}},
        {"a refused save", [this](TfmNomenclature &c) { EXPECT_FALSE(fillAndSave(c, "K", 1, "")); }},
        {"a simple article refused",
         [this](TfmNomenclature &c) { EXPECT_FALSE(fillAndSave(c, "E1", 1, "x")); }},
        {"a command that threw", [](TfmNomenclature &) { tdv::abortSilently(); }},
    };
    for (const Path &p : paths) {
        SCOPED_TRACE(p.name);
        list.showCard = p.show;
        // The thrown path escapes mnCreerClick as SilentAbort, which is caught here so the lock
        // check still runs.
        try {
            list.mnCreerClick();
        } catch (const tdv::SilentAbort &) {
        }
        EXPECT_EQ(list.card().mode(), DocumentWindow::Mode::Consultation);
        // Another workstation taking and dropping the Production lock proves the list gave it
        // back. Unlocking also leaves the table free for the next path.
        EXPECT_NO_THROW(otherWorkstation().lockTable(QStringLiteral("Production")));
        otherWorkstation().unlockTable(QStringLiteral("Production"));
    }
    // None of the four paths stored an order.
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Production").toInt(), 0);
    // The refusals were told in the user's words.
    EXPECT_TRUE(told.contains(QStringLiteral("Libellé ordre obligatoire.")));
    EXPECT_TRUE(told.contains(QStringLiteral("Article non composé : E1")));
}

} // namespace
