// The landed-cost windows: the charge categories and charges window, the
// supplier invoice card's charge pages (global amount, recalculation, the
// refusal to close with stale charges) and its scans and links page. With
// TRADIVO_SCREENS_DIR set, each is grabbed into that folder.

#include "catalogue/TfmFamille.h"
#include "datalayer/purchasing/LandedCosts.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/report/PreparedReport.h"
#include "platform/ui/kit/RowTable.h"
#include "purchasing/LandedCostPages.h"
#include "purchasing/TfmCategorieCharge.h"
#include "purchasing/TfmFactureFour.h"
#include "reference_fixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace landed_window_tests {

namespace d = tdv::data;

QByteArray tinyGif()
{
    return QByteArray(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00"
        "\x00\x02\x02\x44\x01\x00\x3b",
        35);
}

// The fixture adds the supplier-invoice pages and brings the company database up to date. It seeds
// one supplier and two articles and empties the charge tables, so each test starts with no
// category or charge. The two globals it changes are put back in TearDown.
class LandedWindows : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        // Installed before any TfmFactureFour is built here; the tests later find the card's
        // LandedCostsPanel and "tsDocLier" pages with findChild.
        InstallSupplierInvoicePages();
        // The current values are kept in saved_ so TearDown can restore them for the tests that
        // run after this one.
        saved_ = {DecimalCurrency, AllowInputCode};
        DecimalCurrency = 2;
        AllowInputCode = false;
        tdv::db::Database &db = company();
        // Each company-schema table that already exists gets every field of its `added` list that
        // the database lacks. Tables that do not exist are skipped here, which is why
        // facturefour_taxe is created separately below.
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables())
            if (db.tableExists(t.name))
                for (const tdv::db::FieldDef &f : t.added)
                    if (!db.fieldExists(t.name, f.name))
                        tdv::db::TableAdmin::addField(db, t.name, f);
        if (!db.tableExists(QStringLiteral("facturefour_taxe")))
            tdv::data::createCompanyTable(db, QStringLiteral("facturefour_taxe.db"));
        db.exec(
            "INSERT INTO Four (Code_four, nom, Montant_credit) VALUES ('FR0001', 'Grossiste du Port', 0)");
        // The two bound `true` values fill the two STOCK_GERE placeholders. A1 costs 8 with gross
        // weight 25 and A2 costs 4 with weight 10; these weights decide how the freight amount is
        // spread in the global-charge test.
        db.exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Nom_article, Pu_achat_HT, Code_depot, STOCK_GERE, "
            "VOLUME, POID_BRUT) VALUES (1, 'A1', 'Ciment 25 kg', 8, 'D1', ?, 2, 25), (2, 'A2', 'Sable fin', "
            "4, "
            "'D1', ?, 1, 10)",
            {true, true});
        // Categories and charges live in the common database, not the company one, so they are
        // emptied there. The first test relies on there being no category.
        for (const char *t : {"charge", "categorie_charge"})
            common().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }
    void TearDown() override
    {
        DecimalCurrency = saved_.decimals;
        AllowInputCode = saved_.input;
        ReferenceWindowTest::TearDown();
    }
    // A command of a drop-down menu (the card header's "Archivage").
    static void trigger(QWidget &window, const char *name)
    {
        // The action is found by object name anywhere under the window, so it can sit in a
        // drop-down menu. A missing action fails the test, and the ASSERT only returns from this
        // helper.
        auto *action = window.findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    static void grab(QWidget &w, const char *name)
    {
        // The window is shown and pending events are run before grabbing so the picture shows it
        // laid out. The PNG is written only when TRADIVO_SCREENS_DIR is set, as "<name>.png" in
        // that folder.
        w.show();
        QCoreApplication::processEvents();
        const QPixmap picture = w.grab();
        EXPECT_FALSE(picture.isNull());
        const QString dir = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
        if (!dir.isEmpty())
            picture.save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        w.hide();
    }
    // A saved invoice of 10 x A1 and 5 x A2 through the card.
    QString saveInvoice(TfmFactureFour &card, const char *number = "FA-901")
    {
        // The header is edited through the card's header dataset. Each addArticle must leave its
        // new line current, because the quantity is written to the current record of the lines
        // dataset. The id returned is empty if the save failed.
        EXPECT_TRUE(card.createInvoice());
        tdv::db::DataSet *h = card.headerSource()->dataSet();
        h->edit();
        h->fieldByName(QStringLiteral("Code_four"))->setAsString(QStringLiteral("FR0001"));
        h->fieldByName(QStringLiteral("Num_Fact"))->setAsString(QString::fromLatin1(number));
        h->post();
        // The quantities are 10 of A1 and 5 of A2; the cost-price numbers in the global-charge
        // test depend on them.
        for (const auto &[code, qty] : {std::pair{"A1", 10.0}, std::pair{"A2", 5.0}}) {
            EXPECT_TRUE(card.addArticle(QString::fromLatin1(code)));
            tdv::db::DataSet *l = card.linesSource()->dataSet();
            l->edit();
            l->fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(qty);
            l->post();
        }
        EXPECT_TRUE(card.save());
        return card.shownInvoice();
    }
    // "Fret", spread by weight, in the category "Transport".
    int freightCharge()
    {
        // A new category named "Transport" is saved first, and its id becomes the charge's
        // categoryId. Only the charge id is returned.
        const int cat = d::saveChargeCategory(*module, 0, QStringLiteral("Transport")).id;
        return d::saveCharge(
                   *module,
                   {.categoryId = cat, .name = QStringLiteral("Fret"), .mode = QStringLiteral("Poids")})
            .id;
    }
    static LandedCostsPanel *landedPage(TfmFactureFour &card)
    {
        // The result is null when no widget has that name or it is not a LandedCostsPanel; callers
        // assert on it.
        return dynamic_cast<LandedCostsPanel *>(
            card.findChild<QWidget *>(QStringLiteral("LandedCostsPanel")));
    }
    struct Saved {
        int decimals;
        bool input;
    } saved_{};
};

TEST_F(LandedWindows, CategoriesAndChargesWindowCreatesRefusesAndProtectsUsedRows)
{
    TfmCategorieCharge w(nullptr);
    // No category yet: a charge cannot be created.
    w.tabs()->setCurrentIndex(1);
    // boxes collects the message boxes shown; clearing it makes the count below belong to this
    // single press.
    boxes.clear();
    press(w, "tblNew");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Au moins une catégorie")));

    w.tabs()->setCurrentIndex(0);
    press(w, "tblNew");
    w.categoryName()->setText(QStringLiteral("Transport"));
    ASSERT_TRUE(w.save());
    w.tabs()->setCurrentIndex(1);
    press(w, "tblNew");
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Charges - Création"));
    w.chargeName()->setText(QStringLiteral("Fret maritime"));
    w.chargeCategory()->setCurrentIndex(0);
    // The third mode button is stored as "Volume", as the check on defs[0].mode shows.
    w.mode(2)->setChecked(true);
    w.vat()->setChecked(true);
    w.vatRate()->setValue(0);
    boxes.clear();
    // VAT is checked but its rate is 0, so the save is refused with one message about the rate.
    // The window stays in creation mode so the rate can be corrected.
    EXPECT_FALSE(w.save()); // VAT on with rate 0: refused, still creating
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("taux")));
    w.vatRate()->setValue(19);
    ASSERT_TRUE(w.save());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Charges - Consultation"));
    const QList<d::ChargeDefinition> defs = d::chargeDefinitions(*module);
    ASSERT_EQ(defs.size(), 1);
    EXPECT_EQ(defs[0].mode, QStringLiteral("Volume"));
    EXPECT_DOUBLE_EQ(defs[0].vatRate, 19);
    grab(w, "landed-charges-fr");

    // The category is used by the charge: its deletion is refused with the box.
    w.tabs()->setCurrentIndex(0);
    // Selecting the category by its key makes it the row that "tblDelete" acts on.
    w.categoryGrid()->selectKey(defs[0].categoryId);
    boxes.clear();
    press(w, "tblDelete");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Suppression non autorisée. Ligne référencée dans les charges"));
    EXPECT_EQ(d::chargeCategories(*module).size(), 1);

    // Level 4: no creation.
    UserLevel = 4;
    boxes.clear();
    press(w, "tblNew");
    EXPECT_FALSE(boxes.isEmpty());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Catégories de charges - Consultation"));
}

TEST_F(LandedWindows, TheChargeWindowKeepsAFormulaAndRefusesOneThatCannotRun)
{
    // The category is created directly, so the charge's category combo holds exactly one entry, at
    // index 0.
    d::saveChargeCategory(*module, 0, QStringLiteral("Manutention"));
    TfmCategorieCharge w(nullptr);
    w.tabs()->setCurrentIndex(1);
    press(w, "tblNew");
    w.chargeName()->setText(QStringLiteral("Déchargement"));
    w.chargeCategory()->setCurrentIndex(0);
    // "QTE *" lacks an operand. The save is refused, the text stays in the box, and no charge
    // definition is stored.
    w.formula()->setText(QStringLiteral("QTE *"));
    boxes.clear();
    EXPECT_FALSE(w.save()); // still creating, the formula kept to be corrected
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("formule"))) << boxes[0].text.toStdString();
    EXPECT_EQ(w.formula()->text(), QStringLiteral("QTE *"));
    EXPECT_TRUE(d::chargeDefinitions(*module).isEmpty());
    w.formula()->setText(QStringLiteral("QTE * POIDS / 10"));
    ASSERT_TRUE(w.save());
    const QList<d::ChargeDefinition> defs = d::chargeDefinitions(*module);
    ASSERT_EQ(defs.size(), 1);
    EXPECT_EQ(defs[0].formula, QStringLiteral("QTE * POIDS / 10"));
    // Shown again from the stored row, read-only in consultation.
    w.formula()->clear();
    w.showCategories();
    w.chargeGrid()->selectKey(defs[0].id);
    EXPECT_EQ(w.formula()->text(), QStringLiteral("QTE * POIDS / 10"));
    EXPECT_TRUE(w.formula()->isReadOnly());
    grab(w, "landed-charge-formula-fr");
}

TEST_F(LandedWindows, InvoiceCardSpreadsAGlobalAmountAndRefusesToCloseWithStaleCharges)
{
    const int freight = freightCharge();
    TfmFactureFour card(nullptr, *DataModule1);
    const QString id = saveInvoice(card);
    ASSERT_FALSE(id.isEmpty());
    LandedCostsPanel *page = landedPage(card);
    ASSERT_NE(page, nullptr);
    // This replaces the charge picker. The bool is false for global charges, and the choice
    // returned holds the freight charge id.
    page->chooseCharges = [freight](bool lines) {
        EXPECT_FALSE(lines);
        return std::optional<ChargeChoice>(ChargeChoice{{freight}, true});
    };
    page->addGlobalCharges();
    ASSERT_EQ(page->globalGrid()->rowCount(), 1);
    // Column 3 is the amount cell that the clicks below act on.
    page->globalGrid()->setCurrentCell(0, 3);

    // The click on an amount cell asks level 4, as the menu command does.
    UserLevel = 3;
    boxes.clear();
    prompts.clear();
    Q_EMIT page->globalGrid()->cellClicked(0, 3);
    EXPECT_TRUE(prompts.isEmpty());
    EXPECT_FALSE(boxes.isEmpty());
    UserLevel = 5;

    // The prompt asks for an amount; 350 spread by unit weight 25 : 10.
    inputs << QStringLiteral("350");
    Q_EMIT page->globalGrid()->cellClicked(0, 3);
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_TRUE(prompts[0].prompt.contains(QStringLiteral("montant")));
    EXPECT_FALSE(prompts[0].prompt.contains(QStringLiteral("%")));
    EXPECT_FALSE(page->upToDate());
    boxes.clear();
    // While the charges are stale, closing is refused: modalResult stays mrNone and one box asks
    // to recalculate.
    card.reject(); // closing: refused, the charges are stale
    EXPECT_EQ(card.modalResult(), int(tdv::ui::mrNone));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("recalculer")));

    // Recalculation writes Article.PU_REVIENT. For A1 that is 8 + 250/10 = 33, and for A2 it is 4
    // + 100/5 = 24.
    ASSERT_TRUE(page->recalculate());
    // A1: 8 + 250 / 10 per unit; A2: 4 + 100 / 5.
    EXPECT_DOUBLE_EQ(company().scalar("SELECT PU_REVIENT FROM Article WHERE Num_Ligne = 1").toDouble(), 33);
    EXPECT_DOUBLE_EQ(company().scalar("SELECT PU_REVIENT FROM Article WHERE Num_Ligne = 2").toDouble(), 24);
    // The second-to-last tab is the page that holds the global charges grid.
    card.tabs()->setCurrentIndex(card.tabs()->count() - 2);
    grab(card, "supplier-invoice-global-charges-fr");

    // A save brings the charges up to date inside its transaction: 20 of A1 now.
    ASSERT_TRUE(card.modifyInvoice());
    tdv::db::DataSet *l = card.linesSource()->dataSet();
    l->first();
    l->edit();
    l->fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(20);
    l->post();
    ASSERT_TRUE(card.save());
    EXPECT_TRUE(page->upToDate());
    EXPECT_DOUBLE_EQ(company().scalar("SELECT PU_REVIENT FROM Article WHERE Num_Ligne = 1").toDouble(), 20.5);
    // With the charges up to date the card now closes, with mrCancel.
    card.reject();
    EXPECT_EQ(card.modalResult(), int(tdv::ui::mrCancel));
}

TEST_F(LandedWindows, ScansAndLinksPageStoresChecksAndPreviewsTheSelectedLink)
{
    TfmFactureFour card(nullptr, *DataModule1);
    const QString id = saveInvoice(card);
    ASSERT_FALSE(id.isEmpty());
    auto *page = dynamic_cast<AttachmentsPanel *>(card.findChild<QWidget *>(QStringLiteral("tsDocLier")));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->archivedLabel()->text().endsWith(QStringLiteral("Non")));
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("facture.gif")),
                  bad = dir.filePath(QStringLiteral("facture.png"));
    // One real GIF and one file with a PNG signature are written. The PNG is refused below with a
    // box naming GIF, and the GIF sets the archived label to "Oui".
    for (const auto &[path, bytes] :
         {std::pair{good, tinyGif()}, std::pair{bad, QByteArray("\x89PNG\r\n\x1a\n....")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    page->chooseFile = [bad] { return bad; };
    boxes.clear();
    trigger(card, "cmnAddArchive");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("GIF")));
    page->chooseFile = [good] { return good; };
    trigger(card, "cmnAddArchive");
    EXPECT_TRUE(page->archivedLabel()->text().endsWith(QStringLiteral("Oui")));

    // Two links, the second with a scan: "view document" shows the selected one's.
    page->editEntry = [id, good](const auto &) {
        return std::optional<AttachmentsPanel::LinkEntry>({id, QStringLiteral("Fret"), QString()});
    };
    press(*page, "cmnAddDocLier");
    page->editEntry = [id, good](const auto &) {
        return std::optional<AttachmentsPanel::LinkEntry>({id, QStringLiteral("Douane"), good});
    };
    press(*page, "cmnAddDocLier");
    ASSERT_EQ(page->grid()->rowCount(), 2);
    QByteArray previewed;
    // The preview hook records the bytes it receives. With the second row current they must equal
    // the GIF file's contents.
    page->preview = [&previewed](const QByteArray &gif, const QString &) { previewed = gif; };
    page->grid()->setCurrentCell(1, 0);
    press(*page, "cmnPreviewDocLier");
    EXPECT_EQ(previewed, tinyGif());
    card.tabs()->setCurrentWidget(page);
    grab(card, "supplier-invoice-documents-fr");
}

TEST_F(LandedWindows, StaleChargesAreKeptPerInvoiceAndClosingNamesTheInvoiceToRecalculate)
{
    const int freight = freightCharge();
    TfmFactureFour card(nullptr, *DataModule1);
    const QString first = saveInvoice(card);
    LandedCostsPanel *page = landedPage(card);
    ASSERT_NE(page, nullptr);
    page->chooseCharges = [freight](bool) {
        return std::optional<ChargeChoice>(ChargeChoice{{freight}, true});
    };
    // Adding the global charge makes the first invoice's charges stale.
    page->addGlobalCharges(); // the first invoice's charges are now stale
    ASSERT_FALSE(page->upToDate());

    // A second invoice without charges: its own state, and the first one's stays.
    const QString second = saveInvoice(card, "FA-902");
    ASSERT_NE(second, first);
    ASSERT_EQ(card.shownInvoice(), second);
    EXPECT_TRUE(page->upToDate());
    EXPECT_FALSE(page->upToDate(first));

    // Closing names the first invoice and brings it back to be recalculated.
    boxes.clear();
    // Closing is refused, the box names FA-901, and the card shows that invoice again so it can be
    // recalculated.
    card.reject();
    EXPECT_EQ(card.modalResult(), int(tdv::ui::mrNone));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("recalculer")));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("FA-901")));
    EXPECT_EQ(card.shownInvoice(), first);

    // The last charge deleted: the cost prices still want a recalculation.
    ASSERT_TRUE(page->recalculate());
    page->globalGrid()->setCurrentCell(0, 0);
    page->deleteGlobalCharge();
    EXPECT_EQ(page->globalGrid()->rowCount(), 0);
    EXPECT_FALSE(page->upToDate());
    boxes.clear();
    card.reject();
    EXPECT_EQ(card.modalResult(), int(tdv::ui::mrNone));
    ASSERT_TRUE(page->recalculate());
    card.reject();
    EXPECT_EQ(card.modalResult(), int(tdv::ui::mrCancel));
}

TEST_F(LandedWindows, ArchiveCommandsAreTheHeaderDropDownAndScansPreviewAsAReportPage)
{
    TfmFactureFour card(nullptr, *DataModule1);
    ASSERT_FALSE(saveInvoice(card).isEmpty());
    auto *page = dynamic_cast<AttachmentsPanel *>(card.findChild<QWidget *>(QStringLiteral("tsDocLier")));
    ASSERT_NE(page, nullptr);
    // The drop-down and the archived state sit in the header, not on the page.
    auto *archiving = card.findChild<QToolButton *>(QStringLiteral("btnArchivage"));
    ASSERT_NE(archiving, nullptr);
    EXPECT_FALSE(page->isAncestorOf(archiving));
    EXPECT_FALSE(page->isAncestorOf(page->archivedLabel()));
    EXPECT_FALSE(card.tabs()->isAncestorOf(archiving));
    EXPECT_TRUE(card.isAncestorOf(archiving));
    ASSERT_NE(archiving->menu(), nullptr);
    QStringList commands;
    // The menu's actions are compared by object name, in menu order.
    for (QAction *a : archiving->menu()->actions())
        commands << a->objectName();
    EXPECT_EQ(commands, (QStringList{QStringLiteral("cmnAddArchive"), QStringLiteral("cmnDeletePiece"),
                                     QStringLiteral("cmnShowArchive")}));
    EXPECT_EQ(archiving->text(), QStringLiteral("Archivage"));

    // The scan as one A4 page: the picture fills the room between 10 mm margins.
    const tdv::report::PreparedReport pages = scanPages(tinyGif(), QStringLiteral("Document"));
    ASSERT_EQ(pages.pageCount(), 1);
    EXPECT_NEAR(pages.page(0).size.width(), 210, 0.01);
    EXPECT_NEAR(pages.page(0).size.height(), 297, 0.01);
    int pictures = 0;
    for (const tdv::report::PageItem &item : pages.page(0).items)
        if (const auto *image = std::get_if<tdv::report::ImageItem>(&item)) {
            ++pictures;
            EXPECT_GE(image->rect.left(), 10 - 0.01);
            EXPECT_LE(image->rect.right(), 200 + 0.01);
            EXPECT_GE(image->rect.top(), 10 - 0.01);
            EXPECT_LE(image->rect.bottom(), 287 + 0.01);
            EXPECT_GT(image->rect.width(), 180); // a square scan: as wide as the room allows
            // image->image indexes the report's image list, and the stored bytes must decode to
            // the 1 x 1 picture.
            ASSERT_LT(size_t(image->image), pages.images().size());
            const QImage decoded = QImage::fromData(pages.images()[size_t(image->image)]);
            EXPECT_EQ(decoded.size(), QSize(1, 1));
        }
    EXPECT_EQ(pictures, 1);
    card.tabs()->setCurrentIndex(0);
    grab(card, "landed-archive-header");
}

TEST_F(LandedWindows, TheFamilyCardPicksItsChargesWithThePurchasingPicker)
{
    const int cat = d::saveChargeCategory(*module, 0, QStringLiteral("Transport")).id;
    d::saveCharge(*module,
                  {.categoryId = cat, .name = QStringLiteral("Fret"), .mode = QStringLiteral("Poids")});
    // Two charges are created, and only "Assurance" is picked, so the stored row shows the
    // picker's selection was used.
    const int insurance = d::saveCharge(*module, {.categoryId = cat,
                                                  .name = QStringLiteral("Assurance"),
                                                  .mode = QStringLiteral("Prix Unitaire")})
                              .id;
    company().exec(QStringLiteral("INSERT INTO Famille (id, Code_famille, Libelle, parent, Code_Taxe) VALUES "
                                  "(1, 'FA01', 'Outillage', 0, 1)"));
    // This makes the family card's charge command open the purchasing TfrmListeCharge picker,
    // which the show hook catches below.
    InstallFamilyChargePicker();
    bool articlesChoiceShown = true;
    // The hook runs for every form shown and ignores any that is not a TfrmListeCharge. For the
    // picker it notes whether the all-articles choice is visible, then queues the selection and
    // confirmation.
    tdv::ui::Form::setShowHook([&](tdv::ui::Form *f) {
        auto *picker = dynamic_cast<TfrmListeCharge *>(f);
        if (!picker)
            return;
        articlesChoiceShown = picker->allArticles()->isVisibleTo(picker);
        // Answered once the picker waits on its user.
        QMetaObject::invokeMethod(
            picker,
            [picker, insurance] {
                picker->grid()->selectKey(insurance);
                picker->confirm();
            },
            Qt::QueuedConnection);
    });
    TfmFamille family(nullptr);
    family.showFamily(1);
    family.cmnAddChargeClick();
    // The hook is cleared so later forms are shown without interception.
    tdv::ui::Form::setShowHook({});
    EXPECT_FALSE(articlesChoiceShown);
    // Exactly one famille_charge row is expected for family 1, and it must carry the insurance
    // charge's id.
    const auto rows =
        company().rows(QStringLiteral("SELECT charge_id FROM famille_charge WHERE famille_id = 1"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].value(0).toInt(), insurance);
}

} // namespace landed_window_tests
