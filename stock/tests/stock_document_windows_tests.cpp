// The stock entry and exit windows over a data module bound to a fresh
// company folder: documents created, saved and validated through their
// lists and cards, checked in the stored rows and in the stock of two
// articles in two warehouses; refusals that leave nothing stored; the
// conversion of entries into supplier orders; the vouchers and their
// templates.
#include "stock_fixture.h"

#include "datalayer/stock/StockVoucherPrint.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/os/PasswordHash.h"
#include "platform/ui/DataSource.h"
#include "platform/ui/Guard.h"
#include "platform/ui/kit/RowTable.h"
#include "stock/TfmEntreeStock.h"
#include "stock/TfmListeEntreeStock.h"
#include "stock/TfmListeSortieStock.h"
#include "stock/TfmSortieStock.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The fixture prepares the French texts, two decimals and the warehouse word "dépôt" that the exit
// card shows, along with two suppliers and the BE, BS and CF prefixes. The CF counter is set to 6,
// so the first supplier order becomes CF0007. A1 holds 10 in D1 and A2 holds 6 in D2.
class StockDocumentWindows : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        aloneAtLevel5();
        Language = 1;
        DecimalQuantity = 2;
        savedDecimals_ = DecimalCurrency;
        DecimalCurrency = 2;
        EntityWord = QStringLiteral("dépôt");
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return m.buttons == tdv::ui::Buttons::YesNo ? int(answer) : int(tdv::ui::mrOk);
        });
        addDepot(QStringLiteral("D1"), QStringLiteral("Magasin central"));
        addDepot(QStringLiteral("D2"), QStringLiteral("Annexe du port"));
        // A1 kept in D1, A2 in D2; neither has a row in the other warehouse.
        addArticle({1, QStringLiteral("A1"), 10, 4, 4, 4, 9, QStringLiteral("D1")});
        addArticle({2, QStringLiteral("A2"), 6, 2, 2, 2.5, 5, QStringLiteral("D2")});
        sql(QStringLiteral("UPDATE Article SET Nom_article = 'Vis 4x40' WHERE Num_Ligne = 1"));
        sql(QStringLiteral("UPDATE Article SET Nom_article = 'Cheville 8 mm' WHERE Num_Ligne = 2"));
        setDepotStock(1, QStringLiteral("D1"), QStringLiteral("A1"), 10);
        setDepotStock(2, QStringLiteral("D2"), QStringLiteral("A2"), 6);
        sql(QStringLiteral("INSERT INTO Four (Code_four, nom, Montant_credit) VALUES ('F1', 'Grossiste', 0), "
                           "('F2', 'Importateur', 0)"));
        sql(QStringLiteral("DELETE FROM Codification"));
        sql(QStringLiteral("INSERT INTO Codification (Code_bon_entree, Code_Bon_Sortie, Code_bon_commande) "
                           "VALUES ('BE', 'BS', 'CF')"));
        sql(QStringLiteral("DELETE FROM compteur WHERE code_table = 'CF'"));
        sql(QStringLiteral("INSERT INTO compteur (table_name, code_table, valeur) VALUES "
                           "('commande_fournisseur', 'CF', 6)"));
    }
    void TearDown() override
    {
        EntityWord = QStringLiteral("depot");
        DecimalCurrency = savedDecimals_;
        // serialNumbers is static and one test sets it to a lambda that captures a local by
        // reference, so it is cleared before that local is gone and later tests find it
        // uninstalled.
        TfmSortieStock::serialNumbers = {};
        StockTest::TearDown();
    }
    // Gives an empty string when no box was shown.
    QString lastBox() const { return boxes.isEmpty() ? QString() : boxes.last().text; }
    double stockAt(const char *depot, const char *article)
    {
        return depotStock(QString::fromLatin1(depot), QString::fromLatin1(article)).toDouble();
    }
    // The value is written to the card's current line and posted, so the card's typed document and
    // its save see it.
    static void setLineValue(DocumentWindow &card, const char *field, const QVariant &value)
    {
        tdv::db::DataSet *lines = card.linesSource()->dataSet();
        lines->edit();
        lines->fieldByName(QString::fromLatin1(field))->setValue(value);
        lines->post();
    }
    // The pick-lists of a card answered: the supplier F1, the warehouse given.
    static void pickers(DocumentWindow &card, const char *depot)
    {
        const QString d = QString::fromLatin1(depot);
        // The supplier list is answered with F1 and every other list with the warehouse given. `d`
        // is captured by value because the card keeps the picker after this call returns.
        card.codePicker = [d](const QString &entry) -> std::optional<QString> {
            return entry == QLatin1String("fournisseur") ? QStringLiteral("F1") : d;
        };
    }
    // Does nothing unless a screenshot folder is named. Otherwise the window is shown and painted,
    // saved as a PNG and hidden again.
    static void grab(QWidget &w, const char *name)
    {
        const QString dir = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
        if (dir.isEmpty())
            return;
        w.show();
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
        w.hide();
    }

    tdv::ui::ModalResult answer = tdv::ui::mrYes;

private:
    quint16 savedDecimals_ = 0;
};

} // namespace

TEST_F(StockDocumentWindows, AnEntryIsCreatedSavedAndValidatedIntoTwoWarehouses)
{
    TfmListeEntreeStock list;
    TfmEntreeStock &card = list.card();
    // mnCreerClick hands its card to showCard in creation mode with the BE prefix and the number
    // 0001 already proposed.
    list.showCard = [this](TfmEntreeStock &c) {
        EXPECT_EQ(c.mode(), DocumentWindow::Mode::Creation);
        EXPECT_EQ(c.prefixBox()->text(), QStringLiteral("BE"));
        EXPECT_EQ(c.numberBox()->text(), QStringLiteral("0001"));
        pickers(c, "D1");
        // No supplier yet: the article waits for one.
        EXPECT_FALSE(c.addArticle(QStringLiteral("A1")));
        ASSERT_TRUE(c.chooseSupplier());
        ASSERT_TRUE(c.addArticle(QStringLiteral("A1")));
        setLineValue(c, "Qte_entree", 4);
        // A2's line would go to D2, its own warehouse, but the picker answers D1, so A2 enters D1.
        ASSERT_TRUE(c.addArticle(QStringLiteral("A2")));
        // A2 enters D1, where it has no stock row yet.
        ASSERT_TRUE(c.chooseLineWarehouse());
        setLineValue(c, "Qte_entree", 3);
        grab(c, "stock-entry-card-fr");
        EXPECT_TRUE(c.save());
    };
    list.mnCreerClick();
    // After the save the card is back in consultation, and the list holds the one new entry as its
    // current row.
    EXPECT_EQ(card.mode(), DocumentWindow::Mode::Consultation);
    ASSERT_EQ(list.rowCount(), 1);
    const QString id = list.currentKey();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(value(QStringLiteral("SELECT Num_requete FROM Entree_Stock WHERE Id_EntreeStock = ?"), {id})
                  .toString(),
              QStringLiteral("BE0001"));
    EXPECT_EQ(value(QStringLiteral("SELECT code_four FROM Entree_Stock")).toString(), QStringLiteral("F1"));
    const auto lines =
        db().rows(QStringLiteral("SELECT Code_article, Qte_entree, Pu, Code_depot, Num_requete FROM "
                                 "Detail_Entree_Stock ORDER BY Code_article"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][0].toString(), QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(lines[0][1].toDouble(), 4);
    EXPECT_DOUBLE_EQ(lines[0][2].toDouble(), 4); // the article's purchase price
    EXPECT_EQ(lines[0][3].toString(), QStringLiteral("D1"));
    EXPECT_EQ(lines[0][4].toString(), QStringLiteral("0001")); // the digits alone
    EXPECT_EQ(lines[1][3].toString(), QStringLiteral("D1"));
    EXPECT_DOUBLE_EQ(lines[1][2].toDouble(), 2.5);
    EXPECT_EQ(count("Mvt_Stk"), 0); // saving moves nothing

    boxes.clear();
    list.mnValiderClick();
    EXPECT_EQ(lastBox(), QStringLiteral("Traitement bien effectué !  BE0001"));
    // The quantities traced: A1 in D1 is 10 + 4 = 14, A2 in D1 is 0 + 3 = 3 in a new stock row,
    // and D2 is untouched at 6. The article's total for A2 is 6 + 3 = 9, and each of the two lines
    // makes one movement.
    EXPECT_DOUBLE_EQ(stockAt("D1", "A1"), 14);
    EXPECT_DOUBLE_EQ(stockAt("D1", "A2"), 3);
    EXPECT_DOUBLE_EQ(stockAt("D2", "A2"), 6);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 14);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A2")), 9);
    EXPECT_EQ(count("Mvt_Stk"), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT Libelle FROM Mvt_Stk WHERE Code_Article = 'A1'")).toString(),
              QStringLiteral("Entrées de stock BE n°  BE0001"));
    ASSERT_EQ(list.rowCount(), 1);
    // A validated entry's row is painted cyan.
    EXPECT_EQ(list.grid->item(0, 1)->background().color(), QColor(Qt::cyan));
    grab(list, "stock-entry-list-fr");

    // Validated: a second validation, the deletion and a modification are refused.
    boxes.clear();
    list.mnValiderClick();
    EXPECT_EQ(lastBox(), QStringLiteral("Déjà validée  BE0001"));
    EXPECT_EQ(count("Mvt_Stk"), 2);
    list.mnDeleteClick();
    EXPECT_EQ(lastBox(), QStringLiteral("Déjà validée"));
    EXPECT_EQ(count("Entree_Stock"), 1);
    ASSERT_TRUE(card.showEntry(id));
    // The card shows the entry again, but modifying it is refused with the box and the card stays
    // in consultation.
    tdv::ui::guarded([&] { card.modifyCurrent(); });
    EXPECT_EQ(card.mode(), DocumentWindow::Mode::Consultation);
    EXPECT_EQ(lastBox(), QStringLiteral("Entrée de stocks déjà validée."));
}

TEST_F(StockDocumentWindows, EntryRefusalsLeaveNothingStored)
{
    TfmEntreeStock card(nullptr, *module);
    pickers(card, "D1");
    ASSERT_TRUE(card.createNew());
    // After each refused save, the box must start with the expected text, the card must still be
    // in creation mode and neither table may hold a row.
    const auto refusedSave = [&](const char *expected) {
        boxes.clear();
        EXPECT_FALSE(card.save()) << expected;
        EXPECT_TRUE(lastBox().startsWith(QString::fromUtf8(expected))) << lastBox().toStdString();
        EXPECT_EQ(card.mode(), DocumentWindow::Mode::Creation);
        EXPECT_EQ(count("Entree_Stock"), 0);
        EXPECT_EQ(count("Detail_Entree_Stock"), 0);
    };
    // The first refusal happens with no supplier and no line at all.
    refusedSave("Code article et/ou qté manquant.");
    ASSERT_TRUE(card.chooseSupplier());
    ASSERT_TRUE(card.addArticle(QStringLiteral("A1")));
    // The same article twice: refused, one line kept.
    boxes.clear();
    EXPECT_FALSE(card.addArticle(QStringLiteral("A1")));
    EXPECT_EQ(lastBox(), QStringLiteral("Article déjà insérer."));
    EXPECT_EQ(card.typedEntry().lines.size(), 1);
    setLineValue(card, "Pu", 0);
    refusedSave("Impossible de sauvegarder. Prix d'achat manquant...");
    setLineValue(card, "Pu", 3);
    setLineValue(card, "Qte_entree", 0);
    refusedSave("Code article et/ou qté manquant.");
    setLineValue(card, "Qte_entree", 2);
    // Once the request number is cleared, every other field is valid, so this refusal is the
    // number's alone.
    card.numberBox()->clear();
    refusedSave("Le n° de requête est obligatoire.");
    card.numberBox()->setText(QStringLiteral("0001"));
    ASSERT_TRUE(card.save());
    EXPECT_EQ(count("Entree_Stock"), 1);

    // A second entry with the voucher number of another of the same supplier.
    ASSERT_TRUE(card.createNew());
    ASSERT_TRUE(card.chooseSupplier());
    ASSERT_TRUE(card.addArticle(QStringLiteral("A2")));
    card.headerSource()->dataSet()->edit();
    card.headerSource()->dataSet()->fieldByName(QStringLiteral("Num_BE"))->setAsString(QStringLiteral("V-7"));
    card.headerSource()->dataSet()->post();
    ASSERT_TRUE(card.save());
    ASSERT_TRUE(card.createNew());
    ASSERT_TRUE(card.chooseSupplier());
    ASSERT_TRUE(card.addArticle(QStringLiteral("A2")));
    card.headerSource()->dataSet()->edit();
    card.headerSource()->dataSet()->fieldByName(QStringLiteral("Num_BE"))->setAsString(QStringLiteral("V-7"));
    card.headerSource()->dataSet()->post();
    boxes.clear();
    EXPECT_FALSE(card.save());
    EXPECT_EQ(lastBox(), QStringLiteral("Un n° de BE pour le même fournisseur déjà utilisé."));
    EXPECT_EQ(count("Entree_Stock"), 2);
    // Cancelling leaves creation mode and keeps only the two entries already saved.
    card.cancel();
    EXPECT_EQ(card.mode(), DocumentWindow::Mode::Consultation);
    EXPECT_EQ(count("Entree_Stock"), 2);
}

TEST_F(StockDocumentWindows, AnExitMovesItsLinesFromTheirMainWarehouseToTheDestination)
{
    TfmListeSortieStock list;
    TfmSortieStock &card = list.card();
    // The information frame uses EntityWord, which SetUp set to "dépôt".
    EXPECT_TRUE(card.informationFrame()->text().contains(QStringLiteral("dépôt principal")));
    list.showCard = [this](TfmSortieStock &c) {
        EXPECT_EQ(c.prefixBox()->text(), QStringLiteral("BS"));
        pickers(c, "D2");
        // The destination is the exit's warehouse, and no article is accepted before one is
        // chosen.
        EXPECT_FALSE(c.addArticle(QStringLiteral("A1"))); // no destination yet
        ASSERT_TRUE(c.chooseDestination());
        ASSERT_TRUE(c.addArticle(QStringLiteral("A1")));
        setLineValue(c, "Qte_Sortie", 3);
        // D2 is A2's own main warehouse: refused.
        boxes.clear();
        EXPECT_FALSE(c.addArticle(QStringLiteral("A2")));
        EXPECT_TRUE(lastBox().contains(QStringLiteral("D2"))) << lastBox().toStdString();
        grab(c, "stock-exit-card-fr");
        EXPECT_TRUE(c.save());
    };
    list.mnCreerClick();
    ASSERT_EQ(list.rowCount(), 1);
    const QString id = list.currentKey();
    EXPECT_EQ(
        value(QStringLiteral("SELECT Num_BS FROM Sortie_Stock WHERE Id_SortieStock = ?"), {id}).toString(),
        QStringLiteral("BS0001"));
    // A1's line takes 4, its cost price.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT Pu FROM Detail_Sortie_Stock")).toDouble(), 4); // cost price
    EXPECT_EQ(count("Mvt_Stk"), 0);

    boxes.clear();
    list.mnValiderClick();
    EXPECT_EQ(lastBox(), QStringLiteral("Traitement bien effectué !"));
    // One line of 3 makes two movements: A1 in D1 goes from 10 to 7, A1 in D2 goes from 0 to 3 in
    // a new stock row, and the article's total stays at 10.
    EXPECT_DOUBLE_EQ(stockAt("D1", "A1"), 7);
    EXPECT_DOUBLE_EQ(stockAt("D2", "A1"), 3);
    EXPECT_DOUBLE_EQ(stockAt("D2", "A2"), 6);
    EXPECT_DOUBLE_EQ(articleValue("Stock_actuel", QStringLiteral("A1")), 10);
    EXPECT_EQ(count("Mvt_Stk"), 2);
    EXPECT_EQ(list.grid->item(0, 1)->background().color(), QColor(Qt::cyan));
    grab(list, "stock-exit-list-fr");

    // Validated: no second validation, no deletion.
    boxes.clear();
    list.mnValiderClick();
    EXPECT_TRUE(lastBox().startsWith(QStringLiteral("Pièce déjà validée")));
    list.mnDeleteClick();
    EXPECT_TRUE(lastBox().startsWith(QStringLiteral("Pièce déjà validée")));
    EXPECT_EQ(count("Sortie_Stock"), 1);
    EXPECT_EQ(count("Mvt_Stk"), 2);

    // Serial numbers (F9): disabled with its reason until the window is
    // installed, then called with the shown exit.
    ASSERT_TRUE(card.showExit(id));
    auto *serials = card.findChild<QToolButton *>(QStringLiteral("cmdNumSerie"));
    ASSERT_TRUE(serials);
    // Until serialNumbers is installed, the F9 button is disabled and its tooltip gives the
    // reason. showExit is called again so the button reads the hook, and the hook then receives
    // the shown exit's id.
    EXPECT_FALSE(serials->isEnabled());
    EXPECT_FALSE(serials->toolTip().isEmpty());
    QString asked;
    TfmSortieStock::serialNumbers = [&asked](QWidget *, const QString &exitId) { asked = exitId; };
    ASSERT_TRUE(card.showExit(id));
    EXPECT_TRUE(serials->isEnabled());
    card.enterSerialNumbers();
    EXPECT_EQ(asked, id);
}

TEST_F(StockDocumentWindows, AnExitShortOfStockMovesNothing)
{
    TfmListeSortieStock list;
    list.showCard = [](TfmSortieStock &c) {
        pickers(c, "D2");
        ASSERT_TRUE(c.chooseDestination());
        ASSERT_TRUE(c.addArticle(QStringLiteral("A1")));
        // 25 is more than the 10 that A1 holds in D1.
        setLineValue(c, "Qte_Sortie", 25);
        EXPECT_TRUE(c.save());
    };
    list.mnCreerClick();
    ASSERT_EQ(list.rowCount(), 1);
    // The confirmation declined: told, nothing moved.
    answer = tdv::ui::mrNo;
    list.mnValiderClick();
    EXPECT_EQ(lastBox(), QStringLiteral("Traitement annulé par l'utilisateur..."));
    answer = tdv::ui::mrYes;
    boxes.clear();
    list.mnValiderClick();
    // After the confirmation, the shortage is reported and nothing changes: no movement, D1 still
    // at 10, no stock row created in D2, and the exit is not validated.
    EXPECT_TRUE(lastBox().contains(QStringLiteral("insuffisant"))) << lastBox().toStdString();
    EXPECT_EQ(count("Mvt_Stk"), 0);
    EXPECT_DOUBLE_EQ(stockAt("D1", "A1"), 10);
    EXPECT_TRUE(depotStock(QStringLiteral("D2"), QStringLiteral("A1")).isNull());
    EXPECT_FALSE(value(QStringLiteral("SELECT valider FROM Sortie_Stock")).toBool());
}

TEST_F(StockDocumentWindows, ValidatedEntriesBecomeSupplierOrdersOneOrGrouped)
{
    TfmListeEntreeStock list;
    // Three entries of F1: A1 4 at 4, then A1 2 and A2 1, then A2 5.
    const auto enter = [&](QList<std::pair<const char *, double>> articles) {
        list.showCard = [articles](TfmEntreeStock &c) {
            pickers(c, "D1");
            ASSERT_TRUE(c.chooseSupplier());
            for (const auto &[code, q] : articles) {
                ASSERT_TRUE(c.addArticle(QString::fromLatin1(code)));
                setLineValue(c, "Qte_entree", q);
            }
            EXPECT_TRUE(c.save());
        };
        list.mnCreerClick();
        list.mnValiderClick();
        return list.currentKey();
    };
    const QString first = enter({{"A1", 4}});
    const QString second = enter({{"A1", 2}, {"A2", 1}});
    const QString third = enter({{"A2", 5}});
    ASSERT_EQ(list.rowCount(), 3);

    // One entry: one order line per entry line, the "CF" counter.
    list.setCurrentId(first.toInt());
    boxes.clear();
    // Transferring one entry takes the next CF number, 6 + 1 = CF0007, writes it onto the entry
    // and paints the entry's row yellow.
    list.mnTransfertUnBeClick();
    EXPECT_TRUE(lastBox().endsWith(QStringLiteral("CF0007"))) << lastBox().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT Num_commande FROM Entree_Stock WHERE Id_EntreeStock = ?"), {first})
                  .toString(),
              QStringLiteral("CF0007"));
    EXPECT_EQ(list.grid->item(0, 1)->background().color(), QColor(Qt::yellow));
    // Transferred: not again, not grouped.
    boxes.clear();
    list.mnTransfertUnBeClick();
    EXPECT_TRUE(lastBox().startsWith(QStringLiteral("La pièce est déjà transférée")))
        << lastBox().toStdString();
    // A selection that includes an already transferred entry is refused as a whole, and the order
    // count stays at 1.
    list.tick(first.toInt(), true);
    list.tick(second.toInt(), true);
    list.mnGroupageClick();
    EXPECT_TRUE(
        lastBox().startsWith(QStringLiteral("La sélection comporte une ou des pièces déjà transférer")));
    EXPECT_EQ(count("Commande_Four"), 1);

    // Grouped: one line per article, quantities summed.
    list.tick(first.toInt(), false);
    list.tick(third.toInt(), true);
    boxes.clear();
    // Grouping the second and third entries gives one line per article. A1 is 2 from the second
    // entry, A2 is 1 + 5 = 6, and the received quantity equals the ordered one. The new order's
    // number goes onto the entries and ends the box, and the ticks are cleared afterwards.
    list.mnGroupageClick();
    EXPECT_EQ(count("Commande_Four"), 2);
    const QString order =
        value(QStringLiteral("SELECT Num_commande FROM Entree_Stock WHERE Id_EntreeStock = ?"), {third})
            .toString();
    EXPECT_FALSE(order.isEmpty());
    EXPECT_TRUE(lastBox().endsWith(order)) << lastBox().toStdString();
    const auto grouped =
        db().rows(QStringLiteral("SELECT Code_Article, Qte_Commande, Qte_Recu FROM Detail_Cde_Four "
                                 "WHERE Num_Commande = ? ORDER BY Code_Article"),
                  {order});
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_DOUBLE_EQ(grouped[0][1].toDouble(), 2);
    EXPECT_DOUBLE_EQ(grouped[1][1].toDouble(), 6);
    EXPECT_DOUBLE_EQ(grouped[1][2].toDouble(), 6);
    EXPECT_TRUE(list.tickedIds().isEmpty());
}

TEST_F(StockDocumentWindows, VouchersPrintOnTheirTemplatesWhichOnlyTheDesignerLevelEdits)
{
    TfmListeEntreeStock entries;
    QStringList printed;
    // The preview hook records the names of the report's sources instead of showing them.
    TDataModule1::reportHooks().preview = [&](TDataModule1::ReportComponent &r) {
        for (auto *s : r.sources)
            printed << s->name();
    };
    // Nothing listed: nothing to print.
    entries.mnPrintClick(1);
    EXPECT_EQ(lastBox(), QStringLiteral("Aucune sélection effectuée."));
    EXPECT_TRUE(printed.isEmpty());
    entries.showCard = [](TfmEntreeStock &c) {
        pickers(c, "D1");
        ASSERT_TRUE(c.chooseSupplier());
        ASSERT_TRUE(c.addArticle(QStringLiteral("A1")));
        ASSERT_TRUE(c.addArticle(QStringLiteral("A2")));
        EXPECT_TRUE(c.save());
    };
    entries.mnCreerClick();
    entries.mnPrintClick(1);
    EXPECT_TRUE(printed.contains(QStringLiteral("EntreeStockLigne"))) << printed.join(u',').toStdString();
    TDataModule1::reportHooks().preview = {};

    TfmListeSortieStock exits;
    exits.showCard = [](TfmSortieStock &c) {
        pickers(c, "D2");
        ASSERT_TRUE(c.chooseDestination());
        ASSERT_TRUE(c.addArticle(QStringLiteral("A1")));
        EXPECT_TRUE(c.save());
    };
    exits.mnCreerClick();

    // Each voucher's PDF on the delivered template.
    QTemporaryDir dir;
    const QString entryPdf = dir.filePath(QStringLiteral("entree.pdf"));
    const QString exitPdf = dir.filePath(QStringLiteral("sortie.pdf"));
    // Each export returns 1 for its voucher. The texts are checked only when pdftotext gave
    // output, so a machine without it still passes.
    EXPECT_EQ(tdv::data::exportStockEntryPdf(*module, entries.currentKey(), entryPdf), 1);
    EXPECT_EQ(tdv::data::exportStockExitPdf(*module, exits.currentKey(), exitPdf), 1);
    const auto pdfText = [](const QString &file) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        if (!p.waitForFinished(60000))
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString entryText = pdfText(entryPdf);
    if (!entryText.isEmpty()) {
        EXPECT_TRUE(entryText.contains(QStringLiteral("BE0001")));
        EXPECT_TRUE(entryText.contains(QStringLiteral("Cheville 8 mm")));
        EXPECT_TRUE(entryText.contains(QStringLiteral("Grossiste")));
        const QString exitText = pdfText(exitPdf);
        EXPECT_TRUE(exitText.contains(QStringLiteral("BS0001")));
        EXPECT_TRUE(exitText.contains(QStringLiteral("Annexe du port")));
    }
    const QString screens = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    // The PNG pictures of the vouchers are made only when a screenshot folder is named.
    if (!screens.isEmpty())
        for (const auto &[pdf, name] :
             {std::pair{entryPdf, "stock-entry-voucher-fr"}, {exitPdf, "stock-exit-voucher-fr"}})
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                               QStringLiteral("-singlefile"), pdf,
                               QDir(screens).filePath(QString::fromLatin1(name))});

    // The template: the password again, then level 5, then the designer.
    struct UserBack {
        // UserId is put back at the end of the scope, even when an assertion fails partway.
        int saved = UserId;
        ~UserBack() { UserId = saved; }
    } userBack;
    // The admin user gets a known password and level 5, so editing a template asks for that
    // password.
    UserId = commonDb().scalar(QStringLiteral("SELECT Number FROM users WHERE UserName = 'admin'")).toInt();
    commonDb().exec(QStringLiteral("UPDATE users SET Pwd = ?, Level = 5 WHERE Number = ?"),
                    {tdv::os::hashPassword(QStringLiteral("s3cret")), UserId});
    QStringList designed;
    TDataModule1::reportHooks().design = [&](TDataModule1::ReportComponent &, const QString &m) {
        designed << m;
    };
    const struct {
        std::optional<QString> typed;
        int designs;
    } cases[] = {{std::nullopt, 0}, {QStringLiteral("wrong"), 0}, {QStringLiteral("s3cret"), 1}};
    for (const auto &c : cases) {
        exits.askPassword = [&c](const QString &) { return c.typed; };
        designed.clear();
        exits.mnEditDocClick();
        EXPECT_EQ(designed.size(), c.designs)
            << c.typed.value_or(QStringLiteral("(abandoned)")).toStdString();
    }
    EXPECT_EQ(designed, QStringList{QStringLiteral("bon_sortie")});
    // At level 4, even the right password does not open the designer.
    commonDb().exec(QStringLiteral("UPDATE users SET Level = 4 WHERE Number = ?"), {UserId});
    entries.askPassword = [](const QString &) { return std::optional<QString>(QStringLiteral("s3cret")); };
    designed.clear();
    entries.mnEditDocClick();
    EXPECT_TRUE(designed.isEmpty());
    TDataModule1::reportHooks().design = {};
}
