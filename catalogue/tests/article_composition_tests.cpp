// The bill-of-materials and charges tabs of the article card, the element
// dialog, the composed-price window and the designation box, on the data
// module's current article: two plain articles and a composed one.

#include "catalogue/ArticleBomPanel.h"
#include "catalogue/ArticleChargesPanel.h"
#include "catalogue/TfmCalculPrix.h"
#include "catalogue/TfmSaisieArticle.h"
#include "catalogue/TfrmAddElement.h"
#include "reference_fixture.h"

#include "platform/i18n/Translator.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/Guard.h"
#include "platform/ui/NumericEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

namespace {

using tdv::catalogue::ArticleBomPanel;
using tdv::catalogue::ArticleChargesPanel;
using tdv::catalogue::ArticleMode;

// The fixture sets a level-3 user, "# ##0.00" formats, families F1 and F2, and three articles.
// AR0003 is current. Its article picker hands out the queued picks in order and returns nullopt
// once the queue is empty.
class ArticleComposition : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        UserLevel = 3;
        MoneyFormat = QStringLiteral("# ##0.00");
        QuantityFormat = QStringLiteral("# ##0.00");
        company().exec("INSERT INTO Famille (Code_famille, Libelle, parent, id) VALUES ('F1', 'Bois', 0, 1), "
                       "('F2', 'Vis', 0, 2)");
        addArticle(1, "AR0001", "Planche de chêne", "F1", 12.5, 20, 14);
        addArticle(2, "AR0002", "Vis inox", "F2", 0.12, 0.25, 900);
        addArticle(3, "AR0003", "Etagère murale", "F1", 40, 90, 3);
        // The picker is a static that every dialog uses. It is saved here and put back in TearDown
        // so later tests do not see this one.
        savedPicker = TfrmAddElement::articlePicker();
        TfrmAddElement::articlePicker() = [this](QWidget *) -> std::optional<QString> {
            if (picks.isEmpty())
                return std::nullopt;
            return picks.takeFirst();
        };
        module->Article.open();
        showArticle("AR0003");
    }
    void TearDown() override
    {
        TfrmAddElement::articlePicker() = savedPicker;
        MoneyFormat.clear();
        QuantityFormat.clear();
        ReferenceWindowTest::TearDown();
    }
    // Each article goes into both Article and Stocks with Compose false, because the
    // bill-of-materials tab keeps the flag in both tables.
    void addArticle(int id, const char *code, const char *name, const char *family, double achat,
                    double vente, double stock)
    {
        company().exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Code_famille, Pu_achat_HT, "
            "Pu_Vente_HT, Stock_actuel, Compose, VOLUME, POID_BRUT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0)",
            {id, code, QString::fromUtf8(name), family, achat, vente, stock, false});
        company().exec("INSERT INTO Stocks (Num_Ligne, Code_article, Compose) VALUES (?, ?, ?)",
                       {id, code, false});
    }
    // refresh comes before locate so rows inserted by SQL after the dataset opened can be found.
    // ASSERT_TRUE returns only from this helper, so a failed locate is reported but the caller
    // goes on.
    void showArticle(const char *code)
    {
        module->Article.refresh();
        ASSERT_TRUE(module->Article.locate(QStringLiteral("Code_article"), QString::fromLatin1(code)));
    }
    QVariant stored(const QString &sql) { return company().scalar(sql); }
    // Returns the texts of column c from top to bottom. Every row must have an item in that
    // column.
    static QStringList column(QTableWidget *grid, int c)
    {
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, c)->text();
        return out;
    }
    // The element dialog as the user fills it: the element picked, the
    // quantity typed, OK pressed.
    std::function<int(TfrmAddElement &)> fill(double quantity, const char *element = nullptr)
    {
        // Builds the function the panel calls with its element dialog. When an element is given,
        // it is queued in picks before chooseElement, so the picker returns it. The result is the
        // dialog's modal result after OK.
        return [this, quantity, element](TfrmAddElement &d) {
            d.show();
            if (element) {
                picks << QString::fromLatin1(element);
                d.chooseElement();
            }
            d.edQte->setValue(quantity);
            press(d, "cmdOk");
            return d.modalResult();
        };
    }
    // Adding through cmdAdd sends each element through the panel's own checks and messages.
    void addElement(ArticleBomPanel &panel, const char *element, double quantity)
    {
        panel.runElementDialog = fill(quantity, element);
        press(panel, "cmdAdd");
    }

    TfrmAddElement::ArticlePicker savedPicker;
    QStringList picks;
};

TEST_F(ArticleComposition, BomTabAddsCorrectsAndRemovesElementsOfTheCurrentArticle)
{
    ArticleBomPanel panel;
    panel.setMode(ArticleMode::Consultation);
    panel.refreshArticle();
    EXPECT_EQ(panel.dbgCompose->rowCount(), 0);

    addElement(panel, "AR0001", 2);
    addElement(panel, "AR0002", 12);
    // Column 4 shows the purchase prices 12.50 and 0.12 in MoneyFormat, and column 6 shows the
    // stocks 14.00 and 900.00. The first element also sets Compose on AR0003 in the database.
    EXPECT_EQ(column(panel.dbgCompose, 1), (QStringList{"AR0001", "AR0002"}));
    EXPECT_EQ(column(panel.dbgCompose, 3), (QStringList{"Planche de chêne", "Vis inox"}));
    EXPECT_EQ(column(panel.dbgCompose, 4), (QStringList{"12.50", "0.12"}));
    EXPECT_EQ(column(panel.dbgCompose, 6), (QStringList{"14.00", "900.00"}));
    EXPECT_TRUE(stored("SELECT Compose FROM Article WHERE Num_Ligne = 3").toBool());
    EXPECT_TRUE(boxes.isEmpty());
    // The card's row follows the stored flag.
    QApplication::processEvents();
    EXPECT_TRUE(module->Article.fieldByName(QStringLiteral("Compose"))->asBoolean());

    // The quantity typed in the grid: a number is stored, anything else is
    // refused and the grid shows what is stored.
    const struct {
        const char *typed;
        const char *shown;
        bool refused;
    } typings[] = {{"3,5", "3.50", false}, {"-2", "3.50", true}, {"abc", "3.50", true}, {"2", "2.00", false}};
    for (const auto &t : typings) {
        boxes.clear();
        panel.dbgCompose->item(0, 2)->setText(QString::fromLatin1(t.typed));
        EXPECT_EQ(panel.dbgCompose->item(0, 2)->text(), QString::fromLatin1(t.shown)) << t.typed;
        ASSERT_EQ(boxes.size(), t.refused ? 1 : 0) << t.typed;
        if (t.refused)
            EXPECT_EQ(boxes[0].caption, QStringLiteral("Quantité")) << t.typed;
    }
    // The stored quantity is the last accepted typing, 2.
    EXPECT_DOUBLE_EQ(stored("SELECT Quantite FROM Compose WHERE Code_Element = 'AR0001'").toDouble(), 2);

    // The article itself and an element already there are refused with their reason.
    addElement(panel, "AR0003", 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Un article composé ne peut pas être son élément."));
    addElement(panel, "AR0002", 1);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Elément figure déjà dans la nomenclature."));
    // Both refusals leave the two stored rows untouched.
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Compose").toInt(), 2);

    // A double-click corrects the row under it; the dialog starts from it.
    panel.dbgCompose->selectRow(1);
    QString shownName;
    // The dialog sets mrOk itself instead of pressing OK, which skips its quantity question.
    // shownName records the element name the dialog opened with.
    panel.runElementDialog = [&shownName](TfrmAddElement &d) {
        d.show();
        shownName = d.edArticle->text();
        d.edQte->setValue(8);
        d.setModalResult(tdv::ui::mrOk);
        return d.modalResult();
    };
    // Double-clicking row 1 opens the dialog on the "Vis inox" row, and 8 replaces 12 in that row.
    Q_EMIT panel.dbgCompose->cellDoubleClicked(1, 2);
    EXPECT_EQ(shownName, QStringLiteral("Vis inox"));
    EXPECT_EQ(column(panel.dbgCompose, 2), (QStringList{"2.00", "8.00"}));

    // Removing both clears the composed flag; the first removal keeps it.
    panel.dbgCompose->selectRow(0);
    press(panel, "cmdDelete");
    EXPECT_EQ(column(panel.dbgCompose, 1), QStringList{"AR0002"});
    // After the first removal the other row remains, so Stocks still flags the article as
    // composed. The second removal clears the flag in both Article and Stocks.
    EXPECT_TRUE(stored("SELECT Compose FROM Stocks WHERE Num_Ligne = 3").toBool());
    press(panel, "cmdDelete");
    EXPECT_EQ(panel.dbgCompose->rowCount(), 0);
    EXPECT_FALSE(stored("SELECT Compose FROM Article WHERE Num_Ligne = 3").toBool());
    EXPECT_FALSE(stored("SELECT Compose FROM Stocks WHERE Num_Ligne = 3").toBool());
}

TEST_F(ArticleComposition, BomCommandsWaitForConsultationAndLevelThree)
{
    ArticleBomPanel panel;
    // In Modification, cmdAdd is disabled and a direct addElement call is refused with a message.
    // guarded runs the call and stops the abort it raises.
    panel.setMode(ArticleMode::Modification);
    EXPECT_FALSE(panel.cmdAdd->isEnabled());
    int dialogs = 0;
    // The comma expression counts the run and answers mrCancel, so any dialog that ran would show
    // up in dialogs.
    panel.runElementDialog = [&dialogs](TfrmAddElement &) { return ++dialogs, int(tdv::ui::mrCancel); };
    tdv::ui::guarded([&] { panel.addElement(); });
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("Vous devez effectuer cette opération en mode consultation."));

    panel.setMode(ArticleMode::Consultation);
    // At level 2 both buttons are refused with a box each. Together with the mode refusal that
    // makes three boxes, with no dialog run and no row stored.
    UserLevel = 2;
    press(panel, "cmdAdd");
    press(panel, "cmdCalcul");
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Compose").toInt(), 0);

    // Each article shows its own elements.
    UserLevel = 3;
    addElement(panel, "AR0001", 1);
    showArticle("AR0002");
    panel.refreshArticle();
    EXPECT_EQ(panel.dbgCompose->rowCount(), 0);
    showArticle("AR0003");
    panel.refreshArticle();
    // Column 0 holds the composed article's code, AR0003, for its one row.
    EXPECT_EQ(column(panel.dbgCompose, 0), QStringList{"AR0003"});

    // An element left without a quantity: another one only when the user says so.
    addElement(panel, "AR0002", 0);
    EXPECT_EQ(column(panel.dbgCompose, 2), (QStringList{"1.00", "0.00"}));
    tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
        boxes.append(m);
        return int(tdv::ui::mrNo);
    });
    panel.runElementDialog = [&dialogs](TfrmAddElement &) { return ++dialogs, int(tdv::ui::mrCancel); };
    // Answering No stops Add before the dialog runs, so dialogs stays 0 and the last box is the
    // question about the missing quantity.
    press(panel, "cmdAdd");
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Vous n'avez pas indiqu")))
        << boxes.last().text.toStdString();
}

TEST_F(ArticleComposition, ElementDialogRequiresAnElementOfAnExistingFamilyAndAsksAboutNoQuantity)
{
    TfrmAddElement dialog;
    dialog.show();
    // The label shows the current article, and OK without an element is refused while the dialog
    // stays open.
    EXPECT_EQ(dialog.lblCompose->text(), QStringLiteral("Etagère murale"));
    press(dialog, "cmdOk");
    EXPECT_EQ(boxes.last().text, QStringLiteral("Sélection de l'élément obligatoire !"));
    EXPECT_TRUE(dialog.isVisible());

    // AR0002's family GONE does not exist, so choosing it aborts and CodeElement stays empty.
    // AR0001 then fills the code, the name and the purchase price 12.5.
    company().exec("UPDATE Article SET Code_famille = 'GONE' WHERE Num_Ligne = 2");
    picks << QStringLiteral("AR0002");
    EXPECT_FALSE(tdv::ui::guarded([&] { dialog.chooseElement(); }));
    EXPECT_TRUE(dialog.CodeElement.isEmpty());
    picks << QStringLiteral("AR0001");
    dialog.chooseElement();
    EXPECT_EQ(dialog.CodeElement, QStringLiteral("AR0001"));
    EXPECT_EQ(dialog.edArticle->text(), QStringLiteral("Planche de chêne"));
    EXPECT_DOUBLE_EQ(dialog.edPuHt->value(), 12.5);

    // No quantity: No keeps the dialog open, Yes closes it with 0.
    tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
        boxes.append(m);
        return int(tdv::ui::mrNo);
    });
    press(dialog, "cmdOk");
    EXPECT_EQ(boxes.last().text,
              QStringLiteral("Vérifiez la quantité de l'élément sinon, voulez-vous continuer ?"));
    EXPECT_TRUE(dialog.isVisible());
    // Answering Yes closes the dialog with mrOk, keeping the quantity at 0.
    tdv::ui::setMessageInterceptor([](const tdv::ui::MessageRecord &) { return int(tdv::ui::mrYes); });
    press(dialog, "cmdOk");
    EXPECT_EQ(dialog.modalResult(), tdv::ui::mrOk);
    EXPECT_DOUBLE_EQ(dialog.edQte->value(), 0);
}

TEST_F(ArticleComposition, PriceWindowComparesAndCopiesTheTickedSums)
{
    ArticleBomPanel panel;
    panel.setMode(ArticleMode::Consultation);
    addElement(panel, "AR0001", 2);
    addElement(panel, "AR0002", 10);

    // AR0003 holds 2 × AR0001 and 10 × AR0002. Purchase is 2 × 12.5 + 10 × 0.12 = 26.20 against a
    // stored 40, a difference of -13.80. Sale is 2 × 20 + 10 × 0.25 = 42.50 against 90, a
    // difference of -47.50.
    TfmCalculPrix window;
    window.show();
    const auto shown = [&window](int row) {
        return QStringList{window.amounts[row][0]->text(), window.amounts[row][1]->text(),
                           window.amounts[row][2]->text()};
    };
    EXPECT_EQ(shown(0), (QStringList{"40.00", "26.20", "-13.80"}));
    EXPECT_EQ(shown(1), (QStringList{"90.00", "42.50", "-47.50"}));
    EXPECT_FALSE(window.chkPuVenteTTc->isEnabled());

    // Assigning with nothing ticked is refused and the window stays open. Ticking the sale price
    // before tax closes it, writes 42.5, leaves the purchase price at 40 and sets Type_Calcul to
    // 1.
    press(window, "cmdAffecter");
    EXPECT_EQ(boxes.last().text, QStringLiteral("Pour l'affectation, vous devez cocher les prix."));
    EXPECT_TRUE(window.isVisible());
    window.chkPuVenteHt->setChecked(true);
    press(window, "cmdAffecter");
    EXPECT_FALSE(window.isVisible());
    EXPECT_DOUBLE_EQ(stored("SELECT Pu_Vente_HT FROM Article WHERE Num_Ligne = 3").toDouble(), 42.5);
    EXPECT_DOUBLE_EQ(stored("SELECT Pu_achat_HT FROM Article WHERE Num_Ligne = 3").toDouble(), 40);
    EXPECT_EQ(stored("SELECT Type_Calcul FROM Article WHERE Num_Ligne = 3").toInt(), 1);

    // From the tab: the window opens on the article, then the card hears of it.
    int reloads = 0;
    // runPriceDialog ticks the purchase price and assigns it, so 26.2 is stored. articleChanged is
    // then called exactly once to tell the card.
    panel.articleChanged = [&reloads] { ++reloads; };
    panel.runPriceDialog = [](TfmCalculPrix &w) {
        w.show();
        w.chkPuHt->setChecked(true);
        w.assign();
        return w.modalResult();
    };
    press(panel, "cmdCalcul");
    EXPECT_EQ(reloads, 1);
    EXPECT_DOUBLE_EQ(stored("SELECT Pu_achat_HT FROM Article WHERE Num_Ligne = 3").toDouble(), 26.2);
}

TEST_F(ArticleComposition, ChargesTabAttachesRatesImportsAndRemovesCharges)
{
    // Charge 1 is spread by volume in the common database. Family 1, AR0003's family F1, carries
    // charge 5 at a rate of 2.5.
    common().exec("UPDATE charge SET Repartir_charge = 'Volume' WHERE Charge_id = 1");
    company().exec(
        "INSERT INTO famille_charge (ligne_id, charge_id, famille_id, taux) VALUES (1, 5, 1, 2.5)");
    ArticleChargesPanel panel;
    panel.setMode(ArticleMode::Consultation);
    // pickCharge returns whatever charge holds at the moment it is called, so changing charge
    // between triggers adds a different charge. Charge 4 lists as "Assurance" with a rate of 0.00.
    std::optional<int> charge = 4;
    panel.pickCharge = [&charge] { return charge; };

    panel.mnAjouterCharges->trigger();
    EXPECT_EQ(column(panel.dbgCharges, 1), QStringList{"Assurance"});
    EXPECT_EQ(column(panel.dbgCharges, 2), QStringList{"Assurance transport"});
    EXPECT_EQ(column(panel.dbgCharges, 3), QStringList{"0.00"});

    // A charge by volume waits for the article's volume.
    charge = 1;
    // AR0003 was inserted with VOLUME 0, so the volume-based charge is refused with a "Volume" box
    // and the grid keeps one row.
    panel.mnAjouterCharges->trigger();
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Volume"));
    EXPECT_EQ(panel.dbgCharges->rowCount(), 1);

    // The rate cell: 0 is ignored, 3.5 is stored.
    QList<double> typed{0, 3.5};
    // askRate gets the current rate and returns the next typed value. A 0 leaves the cell at 0.00,
    // while 3.5 is stored and shown as 3.50.
    panel.askRate = [&typed](double) { return std::optional<double>(typed.takeFirst()); };
    Q_EMIT panel.dbgCharges->cellClicked(0, ArticleChargesPanel::RateColumn);
    EXPECT_EQ(column(panel.dbgCharges, 3), QStringList{"0.00"});
    Q_EMIT panel.dbgCharges->cellClicked(0, ArticleChargesPanel::RateColumn);
    EXPECT_EQ(column(panel.dbgCharges, 3), QStringList{"3.50"});

    // The family's charges, once.
    panel.mnImporterFamille->trigger();
    EXPECT_EQ(boxes.last().text, QStringLiteral("01  lignes insérées."));
    EXPECT_EQ(column(panel.dbgCharges, 3), (QStringList{"3.50", "2.50"}));
    panel.mnImporterFamille->trigger();
    EXPECT_EQ(boxes.last().text, QStringLiteral("00  lignes insérées."));

    panel.dbgCharges->selectRow(0);
    // Removing row 0, "Assurance", leaves only the customs-duty row in the grid and in
    // article_charge.
    panel.mnSupprimerCharge->trigger();
    EXPECT_EQ(column(panel.dbgCharges, 2), QStringList{"Droits de douane"});
    EXPECT_EQ(stored("SELECT COUNT(*) FROM article_charge").toInt(), 1);

    // Another article has none; creation shows none and refuses the commands.
    showArticle("AR0002");
    // AR0002 has no charges. In Creation the commands are disabled.
    panel.refreshArticle();
    EXPECT_EQ(panel.dbgCharges->rowCount(), 0);
    panel.setMode(ArticleMode::Creation);
    EXPECT_FALSE(panel.mnAjouterCharges->isEnabled());
}

TEST_F(ArticleComposition, DesignationBoxWritesOnlyIntoARecordBeingEdited)
{
    {
        // The inner block destroys the first box before the record goes into edit. Outside edit
        // the memo is read-only.
        TfmSaisieArticle box;
        box.show();
        EXPECT_EQ(box.DBMemo1->toPlainText(), QStringLiteral("Etagère murale"));
        EXPECT_TRUE(box.DBMemo1->isReadOnly());
    }
    module->Article.edit();
    TfmSaisieArticle box;
    box.show();
    EXPECT_FALSE(box.DBMemo1->isReadOnly());
    // Ninety characters are cut down to MaxLength.
    box.DBMemo1->setPlainText(QString(90, QLatin1Char('x')));
    EXPECT_EQ(box.DBMemo1->toPlainText().size(), TfmSaisieArticle::MaxLength);
    box.DBMemo1->setPlainText(QStringLiteral("Etagère murale en chêne massif"));
    // Closing copies the text into Nom_Article of the row being edited, and cancel then discards
    // it.
    press(box, "cmdClose");
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(module->Article.fieldByName(QStringLiteral("Nom_Article"))->asString(),
              QStringLiteral("Etagère murale en chêne massif"));
    module->Article.cancel();
}

TEST_F(ArticleComposition, TabsAndDialogsFollowTheInterfaceLanguage)
{
    ArticleBomPanel bom;
    ArticleChargesPanel charges;
    TfmCalculPrix prices;
    // The widgets are built before the language changes, so the test shows they retranslate their
    // headers, buttons, menus and title in place. setLanguage(1) brings back "Qté".
    tdv::i18n::setLanguage(2);
    const auto title = [](QTableWidget *grid, int c) { return grid->horizontalHeaderItem(c)->text(); };
    EXPECT_EQ(title(bom.dbgCompose, 0), QStringLiteral("Composed"));
    EXPECT_EQ(title(bom.dbgCompose, 6), QStringLiteral("Actual stock"));
    EXPECT_EQ(bom.cmdCalcul->text(), QStringLiteral("Price calculation  ..."));
    EXPECT_EQ(title(charges.dbgCharges, 3), QStringLiteral("Rate (%)"));
    EXPECT_EQ(charges.mnImporterFamille->text(), QStringLiteral("Import from category"));
    EXPECT_EQ(prices.windowTitle(), QStringLiteral("Composed product price"));
    EXPECT_EQ(prices.chkPuVenteHt->text(), QStringLiteral("Sale price excl. tax"));
    tdv::i18n::setLanguage(1);
    EXPECT_EQ(title(bom.dbgCompose, 2), QStringLiteral("Qté"));
}

// Renders the two tabs and the dialogs with real rows into the folder that
// TRADIVO_SCREENS_DIR names (pictures of the documentation).
TEST_F(ArticleComposition, DISABLED_RendersTheTabsAndDialogs)
{
    // The DISABLED_ prefix keeps Google Test from running this test unless disabled tests are
    // asked for. It still skips itself when TRADIVO_SCREENS_DIR is empty.
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names the folder of the pictures";
    company().exec("UPDATE Article SET VOLUME = 0.2, POID_BRUT = 6 WHERE Num_Ligne = 3");
    QTabWidget card;
    card.resize(760, 330);
    // The two panels become pages of the tab widget, which owns them. Both panels are put in
    // Consultation so their commands are accepted.
    auto *bom = new ArticleBomPanel;
    auto *charges = new ArticleChargesPanel;
    card.addTab(bom, QStringLiteral("&Nomenclature"));
    card.addTab(charges, QStringLiteral("&Charges"));
    bom->setMode(ArticleMode::Consultation);
    charges->setMode(ArticleMode::Consultation);
    // AR0004 is inserted after the panels exist, and the picker still finds it when it is added as
    // the third element.
    addArticle(4, "AR0004", "Equerre acier", "F2", 1.8, 3.2, 250);
    addElement(*bom, "AR0001", 2);
    addElement(*bom, "AR0002", 12);
    addElement(*bom, "AR0004", 4);
    bom->dbgCompose->selectRow(0);
    // Each pass replaces pickCharge before addCharge, adding charges 4, 5 and 1 in turn.
    // changeRate(0) then sets the first row to 2.5 through askRate.
    for (int charge : {4, 5, 1}) {
        charges->pickCharge = [charge] { return std::optional<int>(charge); };
        charges->addCharge();
    }
    charges->askRate = [](double) { return std::optional<double>(2.5); };
    charges->changeRate(0);
    card.show();
    QApplication::processEvents();
    ASSERT_TRUE(card.grab().save(target + QStringLiteral("/article-bom-fr.png")));
    card.setCurrentIndex(1);
    QApplication::processEvents();
    ASSERT_TRUE(card.grab().save(target + QStringLiteral("/article-charges-fr.png")));

    TfrmAddElement element;
    element.Tag = 2;
    // The element dialog opens on the first row of the panel's bill of materials.
    element.setCurrentRow(bom->rows.at(0));
    element.show();
    QApplication::processEvents();
    ASSERT_TRUE(element.grab().save(target + QStringLiteral("/article-element-fr.png")));
    TfmCalculPrix prices;
    prices.show();
    prices.chkPuHt->setChecked(true);
    QApplication::processEvents();
    ASSERT_TRUE(prices.grab().save(target + QStringLiteral("/article-composed-prices-fr.png")));
    TfmSaisieArticle designation;
    designation.show();
    QApplication::processEvents();
    ASSERT_TRUE(designation.grab().save(target + QStringLiteral("/article-designation-fr.png")));
}

} // namespace
