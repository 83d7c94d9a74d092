// The purchase windows over a fresh company: the supplier card and list, the
// supplier order card and list, the reception card and list. Each shows, and
// its commands reach the data layer's units of work; refusals are told and
// keep what was typed. With TRADIVO_SCREENS_DIR set, each main window is
// grabbed into that folder.

#include "catalogue/ReferenceLists.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/kit/RowTable.h"
#include "purchasing/Suppliers.h"
#include "purchasing/TfmCommandeFour.h"
#include "purchasing/TfmFactureFour.h"
#include "purchasing/TfmListeAvoirFour.h"
#include "purchasing/TfmListeCommandeFour.h"
#include "purchasing/TfmListeFactureFour.h"
#include "purchasing/TfmListeReception.h"
#include "purchasing/TfmListeReglementFour.h"
#include "purchasing/TfmReception.h"
#include "reference_fixture.h"
#include "sales/PaymentDialogs.h"
#include "shell/TfmDlgSearch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {

// Fixture for every purchase window test, built on ReferenceWindowTest. Each message box a window
// raises is recorded in boxes, and Yes/No questions are answered from the answers queue. Three
// globals are set for the duration of a test and put back in TearDown. The company gets its
// prefixes, its counters, two suppliers and two articles before any window is built.
class PurchasingWindows : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first because company() and common() are only usable after it.
        ReferenceWindowTest::SetUp();
        // Yes/No questions take the queued answers first, then Yes.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            // Every message is recorded before it is answered, so a test can count the boxes a
            // command raised and read their caption and text after clearing the list.
            boxes.append(m);
            // Anything other than a Yes/No question, such as an error or a confirmation, is
            // acknowledged with Ok.
            if (m.buttons != tdv::ui::Buttons::YesNo)
                return int(tdv::ui::mrOk);
            // The queue is consumed front first and falls back to Yes once empty. For example,
            // answers = {mrNo} answers the first question No and any later one Yes, which is how
            // the duplication test gets a refusal and then an accepted copy.
            return answers.isEmpty() ? int(tdv::ui::mrYes) : answers.takeFirst();
        });
        // The three globals are copied before they are overwritten so TearDown can restore them
        // and later tests see the values they had before.
        saved_ = {ValidationStockAchat, DecimalCurrency, AllowInputCode};
        ValidationStockAchat = QStringLiteral("LIVRAISON");
        // Two decimals is why shown figures read as 1000.00, 38.50 or 90.00 throughout the tests.
        DecimalCurrency = 2;
        AllowInputCode = false;
        // Brings an existing company database up to the current schema: for each schema table
        // already present, every field listed in its added set that the database lacks is added,
        // so the windows find all the columns they read.
        tdv::db::Database &db = company();
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables())
            if (db.tableExists(t.name))
                for (const tdv::db::FieldDef &f : t.added)
                    if (!db.fieldExists(t.name, f.name))
                        tdv::db::TableAdmin::addField(db, t.name, f);
        // The supplier invoice tax table is created only when absent, from its table definition
        // file.
        if (!db.tableExists(QStringLiteral("facturefour_taxe")))
            tdv::data::createCompanyTable(db, QStringLiteral("facturefour_taxe.db"));
        // Codification is emptied and refilled with a single row, so each lookup sees exactly
        // these prefixes: CF for orders, BR for receptions, FR for suppliers and RF for supplier
        // payments, as in CF0001, BR0001, FR0003 and RF000001 below.
        db.exec("DELETE FROM Codification");
        db.exec("INSERT INTO Codification (Code_bon_commande, Code_bon_rec, Code_four, Code_reg_four) VALUES "
                "('CF', "
                "'BR', 'FR', 'RF')");
        // The order and reception counters are deleted and reinserted at 0, so a counter already
        // held by the company cannot be doubled. The first saved order is then number 0001 and the
        // first reception BR0001.
        db.exec("DELETE FROM compteur WHERE code_table IN ('CF', 'BR')");
        db.exec(
            "INSERT INTO compteur (table_name, code_table, valeur) VALUES ('commande_fournisseur', 'CF', 0), "
            "('reception', 'BR', 0)");
        // FR0001 has a credit amount of 1000 and an empty mail address, so its card shows 1000.00
        // and refuses to compose a mail. FR0002 has a literal percent sign in its name for the
        // search test and carries a mail address. With two suppliers the next proposed code is
        // FR0003.
        db.exec("INSERT INTO Four (Code_four, nom, adresse, ville, Montant_credit, E_MAIL) VALUES ('FR0001', "
                "'Grossiste du Port', '12 rue du Port', 'Oran', 1000, ''), ('FR0002', 'Import 100%', '3 av. "
                "de la "
                "Gare', 'Alger', 0, 'achat@example.com')");
        // Two stock-managed articles in depot D1, bound through the two placeholders. Their
        // purchase prices, 8.5 and 3, are the source of every total checked below, such as 8.50 +
        // 10 x 3 = 38.50.
        db.exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Nom_article, Pu_achat_HT, Code_depot, STOCK_GERE) "
            "VALUES (1, 'A1', 'Ciment 25 kg', 8.5, 'D1', ?), (2, 'A2', 'Sable fin', 3, 'D1', ?)",
            {true, true});
    }
    // Restores the globals saved in SetUp before the base fixture tears down the databases.
    void TearDown() override
    {
        ValidationStockAchat = saved_.stage;
        DecimalCurrency = saved_.decimals;
        AllowInputCode = saved_.input;
        ReferenceWindowTest::TearDown();
    }
    // Saves a grab of the window when asked to (the pictures of the docs).
    static void grab(QWidget &w, const char *name)
    {
        // The window is shown and pending events are processed so its layout is settled before the
        // grab; a null picture fails the test whether or not it is saved.
        w.show();
        QCoreApplication::processEvents();
        const QPixmap picture = w.grab();
        EXPECT_FALSE(picture.isNull());
        // Without TRADIVO_SCREENS_DIR the grab is only checked, not written; with it, the file is
        // saved as the given name plus .png in that folder.
        const QString dir = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
        if (!dir.isEmpty())
            picture.save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        w.hide();
    }
    // A new order through the card: supplier, two lines, saved.
    QString orderThroughCard(TfmCommandeFour &card)
    {
        // The supplier picker is replaced so createOrder does not open a dialog; it always returns
        // FR0001.
        card.supplierPicker = [] { return std::optional<QString>(QStringLiteral("FR0001")); };
        EXPECT_TRUE(card.createOrder());
        tdv::db::DataSet *h = card.headerSource()->dataSet();
        // The header is also set directly so the order's supplier is FR0001 before any line is
        // added.
        h->edit();
        h->fieldByName(QStringLiteral("Code_Four"))->setAsString(QStringLiteral("FR0001"));
        h->post();
        // A1 is added first and A2 second, which is the num_ligne order later tests rely on.
        EXPECT_TRUE(card.addArticle(QStringLiteral("A1")));
        EXPECT_TRUE(card.addArticle(QStringLiteral("A2")));
        tdv::db::DataSet *l = card.linesSource()->dataSet();
        // last() moves to the A2 line so only its quantity becomes 10; A1 keeps the quantity
        // addArticle gave it, 1 going by the 8.50 totals and the A1 quantity of 1 received later.
        l->last();
        l->edit();
        l->fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(10);
        l->post();
        EXPECT_TRUE(card.save());
        // The id of the order the card shows after the save; the tests treat an empty id as a
        // failed save.
        return card.shownOrder();
    }

    // Answers queued for the next Yes/No questions, taken in order by the interceptor set up in
    // SetUp; tests assign it just before the command that asks.
    QList<int> answers;

    // The values of ValidationStockAchat, DecimalCurrency and AllowInputCode before SetUp changed
    // them.
    struct Saved {
        QString stage;
        int decimals;
        bool input;
    } saved_{};
};

TEST_F(PurchasingWindows, SupplierListSearchesLiterallyAndTheCardShowsTheAmountDue)
{
    TfmListeFour list;
    QLineEdit *search = list.searchBox();
    ASSERT_NE(search, nullptr);
    // The search text is matched as typed: "%" is a plain character.
    search->setText(QStringLiteral("Import 100%"));
    EXPECT_EQ(list.tblFour.recordCount(), 1);
    search->setText(QStringLiteral("%"));
    EXPECT_EQ(list.tblFour.recordCount(), 0);
    // A text with quotes and SQL keywords is searched as a plain value and matches no supplier
    // name.
    search->setText(QStringLiteral("' OR 1=1 --"));
    EXPECT_EQ(list.tblFour.recordCount(), 0);
    // Clearing the box removes the filter, so both suppliers come back.
    search->clear();
    EXPECT_EQ(list.tblFour.recordCount(), 2);
    grab(list, "supplier-list-fr");

    // The list owns its card; showSupplier loads a supplier by its code and reports whether it was
    // found.
    TfmFour &card = list.card();
    ASSERT_TRUE(card.showSupplier(QStringLiteral("FR0001")));
    EXPECT_EQ(card.box(QStringLiteral("nom"))->text(), QStringLiteral("Grossiste du Port"));
    // FR0001's Montant_credit of 1000 is shown with the two decimals set in SetUp.
    EXPECT_EQ(card.availableLabel()->text(), QStringLiteral("1000.00"));
    grab(card, "supplier-card-fr");
}

TEST_F(PurchasingWindows, SupplierCardOpensWebAddressesOnlyAndMailsOnlyInConsultation)
{
    TfmFour card;
    ASSERT_TRUE(card.showSupplier(QStringLiteral("FR0002")));
    // The real opener: anything but an http(s) address is refused before the
    // desktop is asked.
    for (const char *address : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm",
                                "smb://server/share", "ftp://example.com/f"}) {
        // Every address in the list is refused by openWebSite, which returns false; each failure
        // message names the address.
        card.box(QStringLiteral("SITE_WEB"))->setText(QString::fromLatin1(address));
        EXPECT_FALSE(card.openWebSite()) << address;
    }
    // The mail composer is refused outside consultation and without address.
    ASSERT_TRUE(card.modify());
    EXPECT_FALSE(card.sendMail());
    card.cancel();
    // Back in consultation on FR0001, whose E_MAIL is empty: the refusal is told with exactly one
    // box.
    ASSERT_TRUE(card.showSupplier(QStringLiteral("FR0001")));
    boxes.clear();
    EXPECT_FALSE(card.sendMail());
    ASSERT_EQ(boxes.size(), 1);
}

TEST_F(PurchasingWindows, SupplierCardCreatesWithTheProposedCodeAndKeepsTypedValuesOnARefusal)
{
    TfmFour card;
    ASSERT_TRUE(card.create());
    // The proposed code follows FR0001 and FR0002 with the FR prefix from Codification.
    EXPECT_EQ(card.box(QStringLiteral("Code_four"))->text(), QStringLiteral("FR0003"));
    boxes.clear();
    // A save without a name is refused and told, and the card stays in creation with the typed
    // values.
    EXPECT_FALSE(card.save()); // no name
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Creation);
    card.box(QStringLiteral("nom"))->setText(QStringLiteral("Nouveau"));
    card.box(QStringLiteral("ville"))->setText(QStringLiteral("Blida"));
    // Once the name is typed the same creation saves, the card returns to consultation, and the
    // typed city is in the stored row.
    ASSERT_TRUE(card.save());
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Consultation);
    EXPECT_EQ(company().scalar("SELECT ville FROM Four WHERE Code_four = 'FR0003'").toString(),
              QStringLiteral("Blida"));
}

// Two workstations editing suppliers: the card holds the supplier table
// from Create or Modify to Save or Cancel, and a second one's Modify is
// refused with the busy-table box, the card staying in consultation.
TEST_F(PurchasingWindows, OneWorkstationAtATimeCreatesOrModifiesSuppliers)
{
    // A second database connection standing for another workstation on the same company.
    tdv::db::Database &other = otherWorkstation();
    TfmFour card;
    ASSERT_TRUE(card.showSupplier(QStringLiteral("FR0001")));
    // In consultation the fields are read-only; modify makes them editable and changes the title.
    EXPECT_TRUE(card.box(QStringLiteral("nom"))->isReadOnly());
    ASSERT_TRUE(card.modify());
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Traitement fournisseur"));
    EXPECT_FALSE(card.box(QStringLiteral("nom"))->isReadOnly());
    // While the card is in modification, the other connection cannot lock the supplier table: the
    // attempt throws EngineError.
    EXPECT_THROW(other.lockTable(QStringLiteral("Four")), tdv::db::EngineError);
    card.box(QStringLiteral("nom"))->setText(QStringLiteral("Grossiste du Port SARL"));
    ASSERT_TRUE(card.save());
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Consultation);
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Fournisseur (mode consultation)"));
    EXPECT_EQ(company().scalar("SELECT nom FROM Four WHERE Code_four = 'FR0001'").toString(),
              QStringLiteral("Grossiste du Port SARL"));

    // After the save the card has given the table back, so the other connection now gets the lock.
    ASSERT_NO_THROW(other.lockTable(QStringLiteral("Four")));
    boxes.clear();
    // With the other workstation holding the table, both modify and create are refused, each with
    // one busy-table box, and the card stays in consultation.
    EXPECT_FALSE(card.modify());
    EXPECT_FALSE(card.create());
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Consultation);
    ASSERT_EQ(boxes.size(), 2);
    for (const tdv::ui::MessageRecord &box : boxes)
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Table occupée..."))) << box.text.toStdString();
    // The other lock is released so the card can take the table for the creation below.
    other.unlockTable(QStringLiteral("Four"));

    // Closing in creation asks first; No keeps the card and its lock, Yes
    // cancels and gives the table back.
    ASSERT_TRUE(card.create());
    card.show();
    // Closing a card in creation asks first; the queued No keeps it open, in creation, still
    // holding the table lock.
    answers = {tdv::ui::mrNo};
    card.reject();
    EXPECT_TRUE(card.isVisible());
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Creation);
    EXPECT_THROW(other.lockTable(QStringLiteral("Four")), tdv::db::EngineError);
    // Yes cancels the creation, hides the card and releases the lock, which the other workstation
    // can then take.
    answers = {tdv::ui::mrYes};
    card.reject();
    EXPECT_FALSE(card.isVisible());
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Consultation);
    EXPECT_NO_THROW(other.lockTable(QStringLiteral("Four")));
    other.unlockTable(QStringLiteral("Four"));
    // The cancelled creation wrote nothing: the two seeded suppliers remain.
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Four"), 2);
}

// The supplier card's pickers: refused in consultation; in edition each
// choice shows its name and is stored with the supplier.
TEST_F(PurchasingWindows, SupplierCardPicksStatusProvinceCountryAndBankInEdition)
{
    // The common reference tables are emptied and refilled so each picked code resolves to a known
    // name.
    common().exec("DELETE FROM status");
    common().exec("DELETE FROM pays");
    common().exec("DELETE FROM banque");
    common().exec("DELETE FROM code_postaux");
    common().exec("INSERT INTO status (Code_status, Libelle) VALUES (1, 'SARL'), (2, 'EURL')");
    common().exec("INSERT INTO pays (CODE, NOM_PAYS) VALUES ('DZ', 'Algérie'), ('FR', 'France')");
    common().exec(
        "INSERT INTO banque (Code_banque, Initial, Nom_banque) VALUES (4, 'BNA', 'Banque nationale')");
    common().exec("INSERT INTO code_postaux (CODE_WIL, WILAYA, CODE_PAYS) VALUES ('16', 'Alger', 'ag'), "
                  "('31', 'Oran', 'ag')");
    TfmFour card;
    QStringList asked;
    // Fake code picker: it records the entry name it was asked for and returns 31 for a province,
    // DZ for a country and 4 for anything else (the bank).
    card.codePicker = [&](const QString &entry, const QString &) -> std::optional<QString> {
        asked << entry;
        return entry == QLatin1String("province") ? QStringLiteral("31")
               : entry == QLatin1String("pays")   ? QStringLiteral("DZ")
                                                  : QStringLiteral("4");
    };
    // The status dialog is handled in place: it positions on status 2 and returns Ok, so the card
    // takes EURL.
    card.onStatusDialog = [](TfmStatus &dialog) {
        EXPECT_TRUE(dialog.tblStatus.locate(QStringLiteral("Code_status"), 2));
        return int(tdv::ui::mrOk);
    };
    ASSERT_TRUE(card.showSupplier(QStringLiteral("FR0001")));
    boxes.clear();
    // In consultation both pickers are refused with the edition message, and the code picker is
    // never reached.
    EXPECT_FALSE(card.pickCountry());
    EXPECT_FALSE(card.pickStatus());
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.first().text, QStringLiteral("Vous devez effectuer cette opération en mode edition."));
    EXPECT_TRUE(asked.isEmpty());

    ASSERT_TRUE(card.modify());
    // After modify each picker succeeds and its name appears in its box; picking the province also
    // fills the postal code box with the same code 31.
    ASSERT_TRUE(card.pickStatus());
    ASSERT_TRUE(card.pickProvince());
    ASSERT_TRUE(card.pickCountry());
    ASSERT_TRUE(card.pickBank());
    EXPECT_EQ(card.findChild<QLineEdit *>(QStringLiteral("edStatus"))->text(), QStringLiteral("EURL"));
    EXPECT_EQ(card.findChild<QLineEdit *>(QStringLiteral("edWilaya"))->text(), QStringLiteral("Oran"));
    EXPECT_EQ(card.findChild<QLineEdit *>(QStringLiteral("edPays"))->text(), QStringLiteral("Algérie"));
    EXPECT_EQ(card.findChild<QLineEdit *>(QStringLiteral("edBanque"))->text(),
              QStringLiteral("Banque nationale"));
    EXPECT_EQ(card.box(QStringLiteral("code_post"))->text(), QStringLiteral("31"));
    ASSERT_TRUE(card.save());
    // The saved row holds the picked codes: status 2, code_wil 31, code_post "31", country DZ and
    // bank 4.
    const auto row = company().rows("SELECT code_status, code_wil, code_post, code_pays, code_banque FROM "
                                    "Four WHERE Code_four = 'FR0001'");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row.front().value(0).toInt(), 2);
    EXPECT_EQ(row.front().value(1).toInt(), 31);
    EXPECT_EQ(row.front().value(2).toString(), QStringLiteral("31"));
    EXPECT_EQ(row.front().value(3).toString(), QStringLiteral("DZ"));
    EXPECT_EQ(row.front().value(4).toInt(), 4);
    // Shown again from the stored row.
    ASSERT_TRUE(card.showSupplier(QStringLiteral("FR0002")));
    EXPECT_TRUE(card.findChild<QLineEdit *>(QStringLiteral("edPays"))->text().isEmpty());
    // Back on FR0001 the province name is resolved again from the stored code.
    ASSERT_TRUE(card.showSupplier(QStringLiteral("FR0001")));
    EXPECT_EQ(card.findChild<QLineEdit *>(QStringLiteral("edWilaya"))->text(), QStringLiteral("Oran"));
    grab(card, "supplier-card-pickers-fr");
}

TEST_F(PurchasingWindows, OrderCardSavesANewOrderWithTheCounterNumberAndShowsItsTotals)
{
    TfmListeCommandeFour list;
    TfmCommandeFour &card = list.card();
    // The card comes from the list so the list can be refreshed onto the saved order afterwards.
    const QString id = orderThroughCard(card);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(card.mode(), DocumentWindow::Mode::Consultation);
    // Prefix CF from Codification and number 0001, the counter reset to 0 in SetUp plus one,
    // padded to four digits.
    EXPECT_EQ(card.prefixBox()->text(), QStringLiteral("CF"));
    EXPECT_EQ(card.numberBox()->text(), QStringLiteral("0001"));
    // 8.50 + 10 x 3 = 38.50, VAT 0 (the articles carry no rate).
    EXPECT_EQ(card.totalLabel(QStringLiteral("edTotalHT"))->text(), QStringLiteral("38.50"));
    grab(card, "supplier-order-card-fr");
    // After a refresh the list holds the single saved order and its current row is that order.
    list.refresh();
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.currentOrder(), id);
    grab(list, "supplier-order-list-fr");

    // A modification without a number is refused, told, and stays in edit.
    ASSERT_TRUE(card.modifyOrder());
    card.numberBox()->clear();
    boxes.clear();
    EXPECT_FALSE(card.save());
    EXPECT_FALSE(boxes.isEmpty());
    EXPECT_EQ(card.mode(), DocumentWindow::Mode::Modification);
}

TEST_F(PurchasingWindows, TheOrderListDuplicatesTheCurrentOrderAfterItsQuestion)
{
    TfmListeCommandeFour list;
    const QString source = orderThroughCard(list.card());
    list.refresh();
    // The order to copy is made the list's current row.
    list.selectOrder(source);
    // No: nothing written.
    answers = {tdv::ui::mrNo};
    boxes.clear();
    list.mnDupliquerClick();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().caption, QStringLiteral("Duplication"));
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Commande_Four"), 1);

    // With the queue empty the question is answered Yes; the list then holds two orders and its
    // current row is the copy.
    boxes.clear();
    list.mnDupliquerClick();
    EXPECT_EQ(list.rowCount(), 2);
    const QString copy = list.currentOrder();
    ASSERT_NE(copy, source);
    // The copy takes the next counter value, CF0002, and both source lines are copied.
    EXPECT_EQ(
        company().scalar("SELECT Num_Commande FROM Commande_Four WHERE Id_Commande = ?", {copy}).toString(),
        QStringLiteral("CF0002"));
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Detail_Cde_Four WHERE Id_Commande = ?", {copy}), 2);
    // Two boxes: the question, then the confirmation naming the new number.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.last().text, QStringLiteral("Traitement bien effectué !  CF0002"));
}

// "Annuler ligne" in consultation: the order card and the reception card
// cancel the shown document's current line at once after their question;
// the stored rows follow, and the order's last line takes the order.
TEST_F(PurchasingWindows, OrderAndReceptionCardsCancelOneStoredLineInConsultation)
{
    // Built directly on the fixture's module, not from a list.
    TfmCommandeFour orderCard(nullptr, *module);
    const QString order = orderThroughCard(orderCard);
    ASSERT_FALSE(order.isEmpty());
    // The order's line keys in num_ligne order; the checks below treat keys[0] as the A1 line
    // (quantity 1) and keys[1] as the A2 line (quantity 10).
    const QList<int> keys = [&] {
        QList<int> k;
        for (const QVariantList &r : company().rows(
                 "SELECT num_ligne FROM Detail_Cde_Four WHERE Id_Commande = ? ORDER BY num_ligne", {order}))
            k << r.value(0).toInt();
        return k;
    }();
    ASSERT_EQ(keys.size(), 2);

    // A reception of both lines, then its A2 line cancelled from the card.
    TfmReception receptionCard(nullptr, *module);
    // The delivery number is typed before taking lines, since takeOrderLine refuses without it.
    ASSERT_TRUE(receptionCard.createReception());
    ASSERT_TRUE(receptionCard.chooseOrder(order));
    receptionCard.deliveryBox()->setText(QStringLiteral("LIV-3"));
    ASSERT_TRUE(receptionCard.takeOrderLine(keys[0]));
    ASSERT_TRUE(receptionCard.takeOrderLine(keys[1]));
    ASSERT_TRUE(receptionCard.save());
    const QString reception = receptionCard.shownReception();
    ASSERT_EQ(receptionCard.mode(), DocumentWindow::Mode::Consultation);
    tdv::db::DataSet *shown = receptionCard.linesSource()->dataSet();
    // The A2 line is made current before cancelling; No keeps both stored lines.
    ASSERT_TRUE(shown->locate(QStringLiteral("Code_article"), QStringLiteral("A2")));
    answers = {tdv::ui::mrNo};
    EXPECT_FALSE(receptionCard.cancelLine());
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Detail_Reception WHERE Id_Reception = ?", {reception}),
              2);
    // A2 is located again before the accepted cancellation so the current line is A2 once more.
    ASSERT_TRUE(
        receptionCard.linesSource()->dataSet()->locate(QStringLiteral("Code_article"), QStringLiteral("A2")));
    // With the queue empty the question gets Yes: the stored A2 line goes and the card still shows
    // the same reception.
    ASSERT_TRUE(receptionCard.cancelLine());
    EXPECT_EQ(receptionCard.shownReception(), reception);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Detail_Reception WHERE Id_Reception = ?", {reception}),
              1);
    // The order's A2 line is no longer received, while A1 keeps its 1 received unit, the whole
    // ordered quantity taken by takeOrderLine.
    EXPECT_DOUBLE_EQ(
        company().scalar("SELECT Qte_recu FROM Detail_Cde_Four WHERE num_ligne = ?", {keys[1]}).toDouble(),
        0);
    EXPECT_DOUBLE_EQ(
        company().scalar("SELECT Qte_recu FROM Detail_Cde_Four WHERE num_ligne = ?", {keys[0]}).toDouble(),
        1);

    // The order's A2 line (received no more) goes; its received A1 line is
    // refused, told, and stays.
    ASSERT_TRUE(orderCard.showOrder(order));
    ASSERT_TRUE(
        orderCard.linesSource()->dataSet()->locate(QStringLiteral("Code_article"), QStringLiteral("A2")));
    ASSERT_TRUE(orderCard.cancelLine());
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Detail_Cde_Four WHERE Id_Commande = ?", {order}), 1);
    EXPECT_DOUBLE_EQ(
        company().scalar("SELECT total_ht FROM Commande_Four WHERE Id_Commande = ?", {order}).toDouble(),
        8.5);
    EXPECT_EQ(orderCard.totalLabel(QStringLiteral("edTotalHT"))->text(), QStringLiteral("8.50"));
    // The remaining A1 line is still received, so its cancellation is refused with one box and
    // nothing is deleted.
    boxes.clear();
    EXPECT_FALSE(orderCard.cancelLine());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Detail_Cde_Four WHERE Id_Commande = ?", {order}), 1);

    // Once its reception is cancelled, the last line takes the order.
    ASSERT_TRUE(receptionCard.showReception(reception));
    ASSERT_TRUE(receptionCard.cancelLine());
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Reception"), 0);
    // Now unreceived, the order's last line is cancelled, which deletes the order, and the card
    // shows none.
    ASSERT_TRUE(orderCard.showOrder(order));
    ASSERT_TRUE(orderCard.cancelLine());
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Commande_Four"), 0);
    EXPECT_TRUE(orderCard.shownOrder().isEmpty());
}

// The bar-code box of the three purchase cards: a known code is its
// article's line (on a reception from an order, that article's order line),
// an unknown one asks whether to pick from the list.
TEST_F(PurchasingWindows, TheOrderReceptionAndInvoiceCardsTakeScannedBarCodes)
{
    // Each article gets a bar code in Art_anx: 6130001 for A1 and 6130002 for A2.
    company().exec("INSERT INTO Art_anx (Num_Ligne, Code_article, Code_barre) VALUES (1, 'A1', '6130001'), "
                   "(2, 'A2', '6130002')");
    // Types a code into the bar-code box and emits returnPressed as the Enter key would; the box
    // must be empty again afterwards.
    const auto scan = [](DocumentWindow &card, const QString &code) {
        auto *box = card.findChild<QLineEdit *>(QStringLiteral("edCodeBarre"));
        ASSERT_NE(box, nullptr);
        box->setText(code);
        Q_EMIT box->returnPressed();
        EXPECT_TRUE(box->text().isEmpty());
    };
    // Walks the shown lines from first to end, moving the dataset's current record, and returns
    // their article codes in order.
    const auto articles = [](DocumentWindow &card) {
        QStringList out;
        tdv::db::DataSet *l = card.linesSource()->dataSet();
        for (l->first(); !l->eof(); l->next())
            out << l->fieldByName(QStringLiteral("Code_article"))->asString();
        return out;
    };

    TfmCommandeFour order(nullptr, *module);
    order.supplierPicker = [] { return std::optional<QString>(QStringLiteral("FR0001")); };
    ASSERT_TRUE(order.createOrder());
    tdv::db::DataSet *h = order.headerSource()->dataSet();
    h->edit();
    h->fieldByName(QStringLiteral("Code_Four"))->setAsString(QStringLiteral("FR0001"));
    h->post();
    // Lines are added in scan order, A2 then A1.
    scan(order, QStringLiteral("6130002"));
    scan(order, QStringLiteral("6130001"));
    EXPECT_EQ(articles(order), (QStringList{QStringLiteral("A2"), QStringLiteral("A1")}));
    // Unknown: the question; No adds nothing and opens no picker.
    bool picked = false;
    order.articlePicker = [&]() -> std::optional<QString> {
        picked = true;
        return std::nullopt;
    };
    // An unknown code raises one question captioned Code barre; the queued No leaves the picker
    // uncalled.
    answers = {tdv::ui::mrNo};
    boxes.clear();
    scan(order, QStringLiteral("999"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().caption, QStringLiteral("Code barre"));
    EXPECT_FALSE(picked);
    // The second unknown scan gets Yes from the empty queue, so the picker opens; it returns
    // nothing, so the line count stays 2.
    scan(order, QStringLiteral("999")); // Yes: the article list
    EXPECT_TRUE(picked);
    EXPECT_EQ(articles(order).size(), 2);
    ASSERT_TRUE(order.save());
    const QString orderId = order.shownOrder();

    TfmReception reception(nullptr, *module);
    ASSERT_TRUE(reception.createReception());
    // On a reception chosen from an order, scanning A1 gives one line linked through ligne_cde to
    // the order's A1 line.
    ASSERT_TRUE(reception.chooseOrder(orderId));
    reception.deliveryBox()->setText(QStringLiteral("LIV-8"));
    scan(reception, QStringLiteral("6130001"));
    EXPECT_EQ(articles(reception), QStringList{QStringLiteral("A1")});
    EXPECT_EQ(
        reception.linesSource()->dataSet()->fieldByName(QStringLiteral("ligne_cde"))->asInteger(),
        company()
            .scalar("SELECT num_ligne FROM Detail_Cde_Four WHERE Id_Commande = ? AND Code_article = 'A1'",
                    {orderId})
            .toInt());
    // The unsaved reception is cancelled so nothing of it is written.
    reception.cancel();

    // On an invoice, the scanned A2 code becomes an A2 line; the invoice is then cancelled
    // unsaved.
    TfmFactureFour invoice(nullptr, *module);
    ASSERT_TRUE(invoice.createInvoice());
    tdv::db::DataSet *ih = invoice.headerSource()->dataSet();
    ih->edit();
    ih->fieldByName(QStringLiteral("Code_four"))->setAsString(QStringLiteral("FR0001"));
    ih->post();
    scan(invoice, QStringLiteral("6130002"));
    EXPECT_EQ(articles(invoice), QStringList{QStringLiteral("A2")});
    invoice.cancel();
}

// The reception's shipping mode and the storage place of a line are picked
// in edition and stored; F11 shows the deliveries of the order in place of
// the lines, and a double click there shows that delivery's reception.
TEST_F(PurchasingWindows, ReceptionCardPicksShippingModeAndPlaceAndShowsTheOrdersDeliveries)
{
    // Shipping mode 3 goes in the common database, place 5 in the company, in depot D2.
    common().exec("INSERT INTO mode_expedition (EXP_ID, LIBELLE) VALUES (3, 'Camion')");
    company().exec("INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE) VALUES "
                   "(5, 'D2-RA-1', 'D2', 'Rayon 1')");
    TfmCommandeFour orderCard(nullptr, *module);
    const QString order = orderThroughCard(orderCard);
    // The highest order line number is the A2 line, with 10 ordered.
    const int line = company().scalar("SELECT MAX(num_ligne) FROM Detail_Cde_Four").toInt();

    TfmReception card(nullptr, *module);
    // In consultation the pickers are refused.
    boxes.clear();
    EXPECT_FALSE(card.choose(QStringLiteral("expedition_id")));
    EXPECT_FALSE(card.chooseLinePlace());
    EXPECT_EQ(boxes.size(), 2);
    ASSERT_TRUE(card.createReception());
    ASSERT_TRUE(card.chooseOrder(order));
    card.deliveryBox()->setText(QStringLiteral("LIV-1"));
    // The code picker must be asked for the ModeExpedition entry and answers 3, shown as Camion.
    card.codePicker = [](const QString &entry) -> std::optional<QString> {
        EXPECT_EQ(entry, QStringLiteral("ModeExpedition"));
        return QStringLiteral("3");
    };
    ASSERT_TRUE(card.choose(QStringLiteral("expedition_id")));
    EXPECT_EQ(card.findChild<QLineEdit *>(QStringLiteral("edExpedition"))->text(), QStringLiteral("Camion"));
    card.placePicker = [] { return std::optional<int>(5); };
    boxes.clear();
    // The place picker needs a current line, so it is refused with one box until an order line is
    // taken.
    EXPECT_FALSE(card.chooseLinePlace()); // no line yet: its article first
    EXPECT_EQ(boxes.size(), 1);
    ASSERT_TRUE(card.takeOrderLine(line));
    // Only 4 of the 10 ordered units are received in this first delivery.
    card.linesSource()->dataSet()->edit();
    card.linesSource()->dataSet()->fieldByName(QStringLiteral("Qte_recu"))->setAsFloat(4);
    card.linesSource()->dataSet()->post();
    // The picked place's name appears on the line at once.
    ASSERT_TRUE(card.chooseLinePlace());
    EXPECT_EQ(card.linesSource()->dataSet()->fieldByName(QStringLiteral("VnomEmplacement"))->asString(),
              QStringLiteral("Rayon 1"));
    ASSERT_TRUE(card.save());
    const QString first = card.shownReception();
    // The shown reception names its line's place too.
    EXPECT_EQ(card.linesSource()->dataSet()->fieldByName(QStringLiteral("VnomEmplacement"))->asString(),
              QStringLiteral("Rayon 1"));
    // The save stores mode 3 on the reception and, on its line, place 5 with the place's depot D2
    // rather than the article's D1.
    EXPECT_EQ(company().scalar("SELECT expedition_id FROM Reception WHERE Id_Reception = ?", {first}).toInt(),
              3);
    const auto placed =
        company().rows("SELECT empl_id, CODE_DEPOT FROM Detail_Reception WHERE Id_Reception = ?", {first});
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed.front().value(0).toInt(), 5);
    EXPECT_EQ(placed.front().value(1).toString(), QStringLiteral("D2"));

    // A second delivery of the same order line.
    ASSERT_TRUE(card.createReception());
    ASSERT_TRUE(card.chooseOrder(order));
    card.deliveryBox()->setText(QStringLiteral("LIV-2"));
    ASSERT_TRUE(card.takeOrderLine(line));
    ASSERT_TRUE(card.save());
    const QString second = card.shownReception();
    // toggleDeliveries replaces the lines grid with a grid of the order's deliveries, one row per
    // reception.
    EXPECT_FALSE(card.deliveriesShown());
    card.toggleDeliveries();
    ASSERT_TRUE(card.deliveriesShown());
    EXPECT_TRUE(card.linesGrid()->isHidden());
    ASSERT_EQ(card.deliveriesGrid()->rowCount(), 2);
    // Row 0 is the first delivery, LIV-1; column 5 of row 1 reads 6.00, that is 10 ordered minus
    // the 4 received first.
    EXPECT_EQ(card.deliveriesGrid()->item(0, 1)->text(), QStringLiteral("LIV-1"));
    EXPECT_EQ(card.deliveriesGrid()->item(1, 5)->text(), QStringLiteral("6.00"));
    grab(card, "reception-deliveries-fr");
    // A double click on a delivery row switches back to lines and shows that row's reception, here
    // the first.
    Q_EMIT card.deliveriesGrid()->cellDoubleClicked(0, 0);
    EXPECT_FALSE(card.deliveriesShown());
    EXPECT_EQ(card.shownReception(), first);
    EXPECT_NE(first, second);
}

TEST_F(PurchasingWindows, ReceptionCardReceivesFromTheOrderAndTheListGroupsDirectReceptions)
{
    TfmCommandeFour orderCard(nullptr, *module);
    const QString order = orderThroughCard(orderCard);
    ASSERT_FALSE(order.isEmpty());

    TfmListeReception list;
    TfmReception &card = list.card();
    ASSERT_TRUE(card.createReception());
    ASSERT_TRUE(card.chooseOrder(order));
    // The supplier's delivery number comes before the first line.
    boxes.clear();
    const int line = company().scalar("SELECT MAX(num_ligne) FROM Detail_Cde_Four").toInt();
    EXPECT_FALSE(card.takeOrderLine(line));
    card.deliveryBox()->setText(QStringLiteral("LIV-9"));
    ASSERT_TRUE(card.takeOrderLine(line));
    ASSERT_TRUE(card.save());
    // The first reception number is BR with the counter reset to 0 in SetUp plus one, four digits.
    EXPECT_EQ(card.prefixBox()->text() + card.numberBox()->text(), QStringLiteral("BR0001"));
    // The whole 10 ordered on the A2 line are received.
    EXPECT_DOUBLE_EQ(
        company().scalar("SELECT Qte_recu FROM Detail_Cde_Four WHERE num_ligne = ?", {line}).toDouble(), 10);
    grab(card, "reception-card-fr");

    // A grouping of a transferred reception is refused before the question.
    list.refresh();
    bool asked = false;
    // askGrouping records whether the grouping question was reached.
    list.askGrouping = [&](int) -> std::optional<bool> {
        asked = true;
        return true;
    };
    // The reception just saved was taken from an order; grouping it is refused with one box
    // mentioning transferred receptions, and askGrouping is never called.
    list.selectReception(card.shownReception());
    boxes.clear();
    list.mnGroupClick();
    EXPECT_FALSE(asked);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("transférées")));
    grab(list, "reception-list-fr");
}

TEST_F(PurchasingWindows, SupplierInvoiceCardSavesWithItsBalanceAndTheSupplierPaymentListSettlesIt)
{
    TfmFactureFour card(nullptr, *DataModule1);
    ASSERT_TRUE(card.createInvoice());
    tdv::db::DataSet *h = card.headerSource()->dataSet();
    h->edit();
    h->fieldByName(QStringLiteral("Code_four"))->setAsString(QStringLiteral("FR0001"));
    // Num_Fact is the supplier's own invoice number, checked again below for duplicates.
    h->fieldByName(QStringLiteral("Num_Fact"))->setAsString(QStringLiteral("FA-778"));
    h->post();
    ASSERT_TRUE(card.addArticle(QStringLiteral("A1")));
    tdv::db::DataSet *l = card.linesSource()->dataSet();
    l->edit();
    // The A1 line gets 10 units, 85.00 before other costs.
    l->fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(10);
    l->post();
    card.otherCostsBox()->setText(QStringLiteral("5"));
    ASSERT_TRUE(card.save());
    const QString id = card.shownInvoice();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(card.mode(), DocumentWindow::Mode::Consultation);
    // 10 x 8.50 and 5 of other costs, no VAT: one open line of 90.00.
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("edNetApayer"))->text(), QStringLiteral("90.00"));
    // The saved invoice has one open payment line.
    ASSERT_EQ(card.payments()->grid()->rowCount(), 1);
    grab(card, "supplier-invoice-card-fr");

    // A second invoice of the same supplier number is refused and stays in edit.
    ASSERT_TRUE(card.createInvoice());
    h = card.headerSource()->dataSet();
    h->edit();
    h->fieldByName(QStringLiteral("Code_four"))->setAsString(QStringLiteral("FR0001"));
    // The same supplier and number in lower case is refused as a duplicate, told, and the card
    // stays in creation.
    h->fieldByName(QStringLiteral("Num_Fact"))->setAsString(QStringLiteral("fa-778"));
    h->post();
    ASSERT_TRUE(card.addArticle(QStringLiteral("A2")));
    boxes.clear();
    EXPECT_FALSE(card.save());
    EXPECT_FALSE(boxes.isEmpty());
    EXPECT_EQ(card.mode(), DocumentWindow::Mode::Creation);
    // The refused invoice is discarded, so the payment list below sees only the first one.
    card.cancel();

    TfmListeReglementFour list;
    // The payment card is filled in place: the first mode starting with Esp is chosen, then ok is
    // pressed and its result returned.
    list.onCard = [](TfrmFicheReglement &c) {
        c.edMode->setCurrentIndex(c.edMode->findText(QStringLiteral("Esp"), Qt::MatchStartsWith));
        c.show();
        c.ok();
        return c.result();
    };
    ASSERT_EQ(list.dbgReglement->rowCount(), 1);
    const int line =
        company().scalar("SELECT Num_Ligne FROM Reglement_Four WHERE Id_Facture = ?", {id}).toInt();
    // The payment line of the saved invoice becomes current.
    list.setCurrentLine(line);
    boxes.clear();
    // Any message box raised while settling fails the test with its text.
    list.mnReglerClick();
    for (const tdv::ui::MessageRecord &b : boxes)
        ADD_FAILURE() << b.text.toStdString();
    // The payment gets the RF prefix from Codification and a six-digit number, and is marked
    // settled; nothing goes to customer payments.
    EXPECT_EQ(company().scalar("SELECT Num_Reg FROM Reglement_Four WHERE Num_Ligne = ?", {line}).toString(),
              QStringLiteral("RF000001"));
    EXPECT_TRUE(company().scalar("SELECT Regler FROM Reglement_Four WHERE Num_Ligne = ?", {line}).toBool());
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Reglement_Client").toInt(), 0);
    grab(list, "supplier-payment-list-fr");
}

TEST_F(PurchasingWindows, SupplierInvoiceCardFiguresFollowTheLinesAndTypedCostsBeforeTheSave)
{
    TfmFactureFour card(nullptr, *DataModule1);
    ASSERT_TRUE(card.createInvoice());
    const auto shown = [&card](const char *figure) {
        return card.findChild<QLabel *>(QString::fromLatin1(figure))->text();
    };
    tdv::db::DataSet *h = card.headerSource()->dataSet();
    h->edit();
    h->fieldByName(QStringLiteral("Code_four"))->setAsString(QStringLiteral("FR0001"));
    h->fieldByName(QStringLiteral("Num_Fact"))->setAsString(QStringLiteral("FA-900"));
    h->post();
    ASSERT_TRUE(card.addArticle(QStringLiteral("A1")));
    // A new A1 line at quantity 1 already shows 8.50 due.
    EXPECT_EQ(shown("edNetApayer"), QStringLiteral("8.50"));
    tdv::db::DataSet *l = card.linesSource()->dataSet();
    l->edit();
    l->fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(10);
    l->post();
    // 10 x 8.50 = 85.00 excluding VAT, and as much to pay.
    EXPECT_EQ(shown("edTotalHT"), QStringLiteral("85.00"));
    EXPECT_EQ(shown("edNetApayer"), QStringLiteral("85.00"));
    card.otherCostsBox()->setText(QStringLiteral("5"));
    // setText alone does not emit textEdited, so the signal is emitted as typing would; 85 + 5
    // other costs = 90.00.
    Q_EMIT card.otherCostsBox()->textEdited(QStringLiteral("5"));
    EXPECT_EQ(shown("edNetApayer"), QStringLiteral("90.00"));
    // A2 at quantity 1 adds 3.00: 88.00 excluding VAT and 93.00 to pay.
    ASSERT_TRUE(card.addArticle(QStringLiteral("A2")));
    EXPECT_EQ(shown("edTotalHT"), QStringLiteral("88.00"));
    EXPECT_EQ(shown("edNetApayer"), QStringLiteral("93.00"));
    // The line cancelled while editing leaves the figures at once.
    ASSERT_TRUE(card.cancelLine());
    EXPECT_EQ(shown("edNetApayer"), QStringLiteral("90.00"));
    // Until the save, the invoice exists only on the card.
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture_Achat").toInt(), 0); // nothing written yet
    ASSERT_TRUE(card.save());
    EXPECT_EQ(shown("edNetApayer"), QStringLiteral("90.00"));
    // The stored Total_ht is 85.00: the 5 of other costs count in the 90.00 to pay but not in this
    // total.
    EXPECT_DOUBLE_EQ(
        company()
            .scalar("SELECT Total_ht FROM Facture_Achat WHERE Id_Facture = ?", {card.shownInvoice()})
            .toDouble(),
        85.0);
}

TEST_F(PurchasingWindows, SupplierInvoiceCardFitsA1366By768Screen)
{
    TfmFactureFour card(nullptr, *DataModule1);
    ASSERT_TRUE(card.createInvoice());
    tdv::db::DataSet *h = card.headerSource()->dataSet();
    h->edit();
    h->fieldByName(QStringLiteral("Code_four"))->setAsString(QStringLiteral("FR0001"));
    h->fieldByName(QStringLiteral("Num_Fact"))->setAsString(QStringLiteral("FA-902"));
    h->post();
    ASSERT_TRUE(card.addArticle(QStringLiteral("A1")));
    ASSERT_TRUE(card.addArticle(QStringLiteral("A2")));
    ASSERT_TRUE(card.save());
    // Every control within the screen: the window takes no more room than it.
    card.resize(1366, 768);
    card.show();
    QCoreApplication::processEvents();
    EXPECT_LE(card.width(), 1366);
    EXPECT_LE(card.height(), 768);
    EXPECT_LE(card.minimumSizeHint().width(), 1366);
    // Each named command's right edge, mapped into the card, must lie within the card's width.
    for (const char *command :
         {"cmdClose", "cmdAnnulerLigne", "cmdRechercher", "cmdRecalculer", "cmdMAJTVA"}) {
        const QWidget *w = card.findChild<QWidget *>(QString::fromLatin1(command));
        ASSERT_NE(w, nullptr) << command;
        EXPECT_LE(w->mapTo(&card, QPoint(w->width(), 0)).x(), card.width()) << command;
    }
    grab(card, "supplier-invoice-card-1366-fr");
}

TEST_F(PurchasingWindows, SupplierInvoiceShippingModeComesFromItsPickListWhileEditedAndUnblocked)
{
    common().exec("DELETE FROM mode_expedition");
    common().exec(
        "INSERT INTO mode_expedition (EXP_ID, LIBELLE) VALUES (1, 'Transporteur'), (2, 'Enlèvement')");
    TfmFactureFour card(nullptr, *DataModule1);
    // Captured by reference, so changing chosen later changes what the picker returns.
    QString chosen = QStringLiteral("2");
    card.codePicker = [&chosen](const QString &entry) {
        EXPECT_EQ(entry, QStringLiteral("ModeExpedition"));
        return std::optional<QString>(chosen);
    };
    const auto mode = [&card] { return card.findChild<QLineEdit *>(QStringLiteral("edExpedition"))->text(); };
    ASSERT_TRUE(card.createInvoice());
    tdv::db::DataSet *h = card.headerSource()->dataSet();
    h->edit();
    h->fieldByName(QStringLiteral("Code_four"))->setAsString(QStringLiteral("FR0001"));
    h->fieldByName(QStringLiteral("Num_Fact"))->setAsString(QStringLiteral("FA-901"));
    h->post();
    ASSERT_TRUE(card.addArticle(QStringLiteral("A1")));
    // The pick succeeds while creating, and the chosen mode's name is shown.
    ASSERT_TRUE(card.pickShippingMode());
    EXPECT_EQ(mode(), QStringLiteral("Enlèvement"));
    ASSERT_TRUE(card.save());
    const QString id = card.shownInvoice();
    const auto stored = [&] {
        return company().scalar("SELECT expedition_id FROM Facture_Achat WHERE Id_Facture = ?", {id}).toInt();
    };
    EXPECT_EQ(stored(), 2);
    EXPECT_EQ(mode(), QStringLiteral("Enlèvement"));

    // In consultation the pick-list is refused, told.
    chosen = QStringLiteral("1");
    boxes.clear();
    EXPECT_FALSE(card.pickShippingMode());
    EXPECT_EQ(boxes.size(), 1);
    // Modified and blocked: refused with the blocked text, the mode kept.
    ASSERT_TRUE(card.modifyInvoice());
    // Clicking chkBloquer blocks the invoice being modified; the pick is then refused with a box
    // containing bloquée and the shown mode kept.
    card.findChild<QCheckBox *>(QStringLiteral("chkBloquer"))->click();
    boxes.clear();
    EXPECT_FALSE(card.pickShippingMode());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("bloquée")));
    EXPECT_EQ(mode(), QStringLiteral("Enlèvement"));
    // Unblocked: the other mode, stored by the save.
    card.findChild<QCheckBox *>(QStringLiteral("chkBloquer"))->click();
    ASSERT_TRUE(card.pickShippingMode());
    EXPECT_EQ(mode(), QStringLiteral("Transporteur"));
    ASSERT_TRUE(card.save());
    EXPECT_EQ(stored(), 1);
}

TEST_F(PurchasingWindows, SupplierInvoiceSearchLocatesOrFiltersTheStoredInvoicesOnlyInConsultation)
{
    TfmFactureFour card(nullptr, *DataModule1);
    QStringList ids;
    // Three invoices, two of them from FR0001.
    const std::pair<const char *, const char *> kInvoices[] = {
        {"FR0001", "FA-11"}, {"FR0002", "FB-12"}, {"FR0001", "FA-13"}};
    for (const auto &[supplier, number] : kInvoices) {
        ASSERT_TRUE(card.createInvoice());
        tdv::db::DataSet *h = card.headerSource()->dataSet();
        h->edit();
        h->fieldByName(QStringLiteral("Code_four"))->setAsString(QString::fromLatin1(supplier));
        h->fieldByName(QStringLiteral("Num_Fact"))->setAsString(QString::fromLatin1(number));
        h->post();
        ASSERT_TRUE(card.addArticle(QStringLiteral("A1")));
        ASSERT_TRUE(card.save());
        ids << card.shownInvoice();
    }
    // After the loop the card shows the last saved invoice.
    ASSERT_EQ(card.shownInvoice(), ids.at(2));
    // Sets the card's search dialog handler to choose the column by its caption, type the value
    // and press Filter or Locate, then runs the card's search and returns its result.
    const auto search = [&card](const char *column, const QString &value, bool filter) {
        card.onSearch = [=](TfmDlgSearch &d) {
            d.show();
            d.cboColumns->setCurrentIndex(d.cboColumns->findText(QString::fromUtf8(column)));
            ASSERT_GE(d.cboColumns->currentIndex(), 0) << column;
            d.edValue->setText(value);
            filter ? d.Filter() : d.Locate();
            d.hide();
        };
        return card.search();
    };
    // Typed values are values: a quote finds nothing and changes nothing.
    boxes.clear();
    // The quoted text is searched as a plain value: nothing is found and the shown invoice stays
    // the last one.
    EXPECT_FALSE(search("N° facture", QStringLiteral("FA-11' OR '1'='1"), false));
    EXPECT_EQ(card.shownInvoice(), ids.at(2));
    // Lower-case fa-11 still finds FA-11.
    EXPECT_TRUE(search("N° facture", QStringLiteral("fa-11"), false));
    EXPECT_EQ(card.shownInvoice(), ids.at(0));
    // Filtering on FR0002 shows its only invoice, FB-12; the count confirms the search wrote
    // nothing.
    EXPECT_TRUE(search("Fournisseur", QStringLiteral("FR0002"), true));
    EXPECT_EQ(card.shownInvoice(), ids.at(1));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture_Achat").toInt(), 3);

    // While an invoice is edited the search is refused, told.
    ASSERT_TRUE(card.modifyInvoice());
    boxes.clear();
    EXPECT_FALSE(search("N° facture", QStringLiteral("FA-13"), false));
    EXPECT_EQ(boxes.size(), 1);
    // After cancel the card shows the filtered invoice again.
    card.cancel();
    EXPECT_EQ(card.shownInvoice(), ids.at(1));
}

TEST_F(PurchasingWindows, AnOrderBecomesAnInvoiceThenACreditNoteValidatedAndRefundedThroughTheLists)
{
    TfmListeCommandeFour orders;
    const QString order = orderThroughCard(orders.card());
    ASSERT_FALSE(order.isEmpty());
    // The card the order was saved through is closed with cancel before the list commands run.
    orders.card().cancel();
    // Without the supplier's invoice number the conversion is refused and told.
    orders.refresh();
    // The conversion is refused while the order has no supplier invoice number: a box saying so
    // and no invoice written.
    orders.selectOrder(order);
    boxes.clear();
    orders.mnTransfertFactureClick();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("numéro de facture")))
        << boxes.last().text.toStdString();
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture_Achat").toInt(), 0);
    // The order gets an invoice number and date directly in the database.
    company().exec("UPDATE Commande_Four SET Num_Fact = 'FA-31', Date_Fact = ?", {QDate::currentDate()});
    boxes.clear();
    // The conversion now succeeds and the order refers to the new invoice through Id_Facture.
    orders.mnTransfertFactureClick();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Traitement bien effectué")))
        << boxes.last().text.toStdString();
    const QString invoice = company().scalar("SELECT Id_Facture FROM Commande_Four").toString();
    ASSERT_FALSE(invoice.isEmpty());
    // Received whole in one reception, once.
    boxes.clear();
    // After this command the order is told fully delivered and exactly one reception exists.
    orders.mnTransfertBLClick();
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Commande totalement livrée")))
        << boxes.last().text.toStdString();
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Reception").toInt(), 1);

    TfmListeFactureFour list;
    ASSERT_EQ(list.rowCount(), 1);
    list.selectInvoice(invoice);
    EXPECT_EQ(list.currentInvoice(), invoice);
    // The invoice is validated from the list.
    list.mnValiderClick();
    EXPECT_TRUE(company().scalar("SELECT Valider FROM Facture_Achat").toBool());
    // Nothing paid: no credit note.
    boxes.clear();
    // With no settled payment a credit note is refused and told.
    list.mnTransfertAvoirClick();
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("aucun règlement")))
        << boxes.last().text.toStdString();
    // Every payment line is marked settled directly in the database.
    company().exec("UPDATE Reglement_Four SET Regler = ?", {true});
    boxes.clear();
    // The credit note is now made, one row in Avoir_Four.
    list.mnTransfertAvoirClick();
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Traitement bien effectué")))
        << boxes.last().text.toStdString();
    ASSERT_EQ(company().scalar("SELECT COUNT(*) FROM Avoir_Four").toInt(), 1);
    grab(list, "supplier-invoice-list-fr");

    TfmListeAvoirFour notes;
    ASSERT_EQ(notes.rowCount(), 1);
    const int note = company().scalar("SELECT Num_Ligne FROM Avoir_Four").toInt();
    // The credit note is selected by its Num_Ligne before validation.
    notes.setCurrentId(note);
    notes.mnValiderClick();
    EXPECT_TRUE(company().scalar("SELECT Valider FROM Avoir_Four").toBool());
    // Validation leaves two detail lines on the note, matching the order's two lines.
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Detail_avoir_four").toInt(), 2);
    // The refund marks the note refunded and writes a single refund row.
    notes.mnRemboursementClick();
    EXPECT_TRUE(company().scalar("SELECT Rembourser FROM Avoir_Four").toBool());
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Remboursement_Four").toInt(), 1);
    grab(notes, "supplier-credit-note-list-fr");
    // The delete command deletes nothing.
    notes.mnSupprimerClick();
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Avoir_Four").toInt(), 1);

    // A validated, transferred invoice is not deleted.
    list.refresh();
    list.selectInvoice(invoice);
    boxes.clear();
    list.mnSupprimerClick();
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture_Achat").toInt(), 1);
    EXPECT_FALSE(boxes.isEmpty());
}

} // namespace
