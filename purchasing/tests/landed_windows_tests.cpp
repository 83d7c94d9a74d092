// The landed-cost windows: the charge categories and charges window, the
// supplier invoice card's charge pages (global amount, recalculation, the
// refusal to close with stale charges) and its scans and links page. With
// TRADIVO_SCREENS_DIR set, each is grabbed into that folder.

#include "datalayer/purchasing/LandedCosts.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/ui/kit/RowTable.h"
#include "purchasing/LandedCostPages.h"
#include "purchasing/TfmCategorieCharge.h"
#include "purchasing/TfmFactureFour.h"
#include "reference_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>

namespace landed_window_tests {

namespace d = tdv::data;

QByteArray tinyGif()
{
    return QByteArray(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00"
        "\x00\x02\x02\x44\x01\x00\x3b",
        35);
}

class LandedWindows : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        InstallSupplierInvoicePages();
        saved_ = {DecimalCurrency, AllowInputCode};
        DecimalCurrency = 2;
        AllowInputCode = false;
        tdv::db::Database &db = company();
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables())
            if (db.tableExists(t.name))
                for (const tdv::db::FieldDef &f : t.added)
                    if (!db.fieldExists(t.name, f.name))
                        tdv::db::TableAdmin::addField(db, t.name, f);
        if (!db.tableExists(QStringLiteral("facturefour_taxe")))
            tdv::data::createCompanyTable(db, QStringLiteral("facturefour_taxe.db"));
        db.exec(
            "INSERT INTO Four (Code_four, nom, Montant_credit) VALUES ('FR0001', 'Grossiste du Port', 0)");
        db.exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Nom_article, Pu_achat_HT, Code_depot, STOCK_GERE, "
            "VOLUME, POID_BRUT) VALUES (1, 'A1', 'Ciment 25 kg', 8, 'D1', ?, 2, 25), (2, 'A2', 'Sable fin', "
            "4, "
            "'D1', ?, 1, 10)",
            {true, true});
        for (const char *t : {"charge", "categorie_charge"})
            common().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }
    void TearDown() override
    {
        DecimalCurrency = saved_.decimals;
        AllowInputCode = saved_.input;
        ReferenceWindowTest::TearDown();
    }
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
    // A saved invoice of 10 x A1 and 5 x A2 through the card.
    QString saveInvoice(TfmFactureFour &card)
    {
        EXPECT_TRUE(card.createInvoice());
        tdv::db::DataSet *h = card.headerSource()->dataSet();
        h->edit();
        h->fieldByName(QStringLiteral("Code_four"))->setAsString(QStringLiteral("FR0001"));
        h->fieldByName(QStringLiteral("Num_Fact"))->setAsString(QStringLiteral("FA-901"));
        h->post();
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
    w.mode(2)->setChecked(true);
    w.vat()->setChecked(true);
    w.vatRate()->setValue(0);
    boxes.clear();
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

TEST_F(LandedWindows, InvoiceCardSpreadsAGlobalAmountAndRefusesToCloseWithStaleCharges)
{
    const int cat = d::saveChargeCategory(*module, 0, QStringLiteral("Transport")).id;
    const int freight =
        d::saveCharge(*module,
                      {.categoryId = cat, .name = QStringLiteral("Fret"), .mode = QStringLiteral("Poids")})
            .id;
    TfmFactureFour card(nullptr, *DataModule1);
    const QString id = saveInvoice(card);
    ASSERT_FALSE(id.isEmpty());
    auto *page =
        dynamic_cast<LandedCostsPanel *>(card.findChild<QWidget *>(QStringLiteral("LandedCostsPanel")));
    ASSERT_NE(page, nullptr);
    page->chooseCharges = [freight](bool lines) {
        EXPECT_FALSE(lines);
        return std::optional<ChargeChoice>(ChargeChoice{{freight}, true});
    };
    page->addGlobalCharges();
    ASSERT_EQ(page->globalGrid()->rowCount(), 1);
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
    card.reject(); // closing: refused, the charges are stale
    EXPECT_EQ(card.modalResult(), int(tdv::ui::mrNone));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("recalculer")));

    ASSERT_TRUE(page->recalculate());
    // A1: 8 + 250 / 10 per unit; A2: 4 + 100 / 5.
    EXPECT_DOUBLE_EQ(company().scalar("SELECT PU_REVIENT FROM Article WHERE Num_Ligne = 1").toDouble(), 33);
    EXPECT_DOUBLE_EQ(company().scalar("SELECT PU_REVIENT FROM Article WHERE Num_Ligne = 2").toDouble(), 24);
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
    for (const auto &[path, bytes] :
         {std::pair{good, tinyGif()}, std::pair{bad, QByteArray("\x89PNG\r\n\x1a\n....")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    page->chooseFile = [bad] { return bad; };
    boxes.clear();
    press(*page, "cmnAddArchive");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("GIF")));
    page->chooseFile = [good] { return good; };
    press(*page, "cmnAddArchive");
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
    page->preview = [&previewed](const QByteArray &gif, const QString &) { previewed = gif; };
    page->grid()->setCurrentCell(1, 0);
    press(*page, "cmnPreviewDocLier");
    EXPECT_EQ(previewed, tinyGif());
    card.tabs()->setCurrentWidget(page);
    grab(card, "supplier-invoice-documents-fr");
}

} // namespace landed_window_tests
