// The client order card and list driven as a user would: a new order
// through the client pick-list and the article picker, saved and checked in
// the stored rows; the list's filter, export and conversion commands. With
// TRADIVO_SCREENS_DIR set, the windows and the printed order (one page and
// several pages, drawn by pdftoppm) are written into that folder.

#include "reference_fixture.h"
#include "sales/TaxesPanel.h"
#include "sales/TfmCommande.h"
#include "sales/TfmListeCommande.h"
#include "sales/TfrmDepotRetrait.h"

#include "datalayer/documents/OrderPrint.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/PasswordHash.h"
#include "platform/ui/kit/LookupField.h"
#include "platform/ui/kit/RowTable.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

class OrderWindows : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        // Keeps the four globals before overwriting them; TearDown puts them back so later tests
        // see their own values.
        saved_ = {TauxArrondi, ValidationStockVente, AllowInputCode, CheckSequentialCode};
        TauxArrondi = 100;
        ValidationStockVente = QStringLiteral("COMMANDE");
        AllowInputCode = false;
        CheckSequentialCode = false;
        // Adds each appended field missing from a table already in the folder, since the inserts
        // below may name such fields; an absent table is skipped.
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables()) {
            if (!company().tableExists(t.name))
                continue;
            for (const tdv::db::FieldDef &f : t.added)
                if (!company().fieldExists(t.name, f.name))
                    tdv::db::TableAdmin::addField(company(), t.name, f);
        }
        // The articles below name warehouse D1, so it is created first.
        company().exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central')");
        // Flags go STOCK_GERE, BLOQUE per article: both stock-managed, neither blocked; A1 at 980
        // and A2 at 5400 HT, both at 19 %.
        company().exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, Code_depot, "
            "STOCK_GERE, BLOQUE, Stock_actuel) VALUES (1, 'A1', 'Ciment CPJ 45 sac 50 kg', 980, 19, 'D1', ?, "
            "?, "
            "300), (2, 'A2', 'Peinture murale blanche 20 L', 5400, 19, 'D1', ?, ?, 40)",
            {true, false, true, false});
        company().exec("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('CL01', 'Quincaillerie "
                       "Mansouri', ?), ('CL02', 'Bati-Sud', ?)",
                       {false, false});
        // Codification is emptied first so this row alone gives the CC, FC, RC and BL prefixes.
        company().exec("DELETE FROM Codification");
        company().exec(
            "INSERT INTO Codification (Code_facture_client, Code_reg_client, Code_commande, Code_bl) "
            "VALUES ('FC', 'RC', 'CC', 'BL')");
        // All four counters start at 0, so the first order, invoice, delivery note and voucher are
        // CC0001, FC0001, BL0001 and BP0001.
        company().exec("DELETE FROM compteur WHERE code_table IN ('CC', 'FC', 'BL', 'BP')");
        company().exec(
            "INSERT INTO compteur (table_name, code_table, valeur) VALUES ('commande_client', 'CC', 0), "
            "('facture_client', 'FC', 0), ('livraison_client', 'BL', 0), ('bon_caisse', 'BP', 0)");
    }
    void TearDown() override
    {
        TauxArrondi = saved_.step;
        ValidationStockVente = saved_.stage;
        AllowInputCode = saved_.input;
        CheckSequentialCode = saved_.sequential;
        ReferenceWindowTest::TearDown();
    }
    // Shows the widget, grabs it and checks the picture is not null even when no folder is set;
    // the file is written only when TRADIVO_SCREENS_DIR names one.
    static void grab(QWidget &w, const char *name)
    {
        w.show();
        // Lets layout and painting finish so the grab is not blank.
        QCoreApplication::processEvents();
        const QPixmap picture = w.grab();
        EXPECT_FALSE(picture.isNull());
        const QString dir = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
        if (!dir.isEmpty())
            picture.save(QDir(dir).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
        // Hidden again because the same card is reused after its grab.
        w.hide();
    }
    // A new order through the card: client, articles and quantities, saved.
    QString orderThroughCard(TfmCommande &card, const QString &client,
                             const QList<std::pair<const char *, double>> &lines)
    {
        // createOrder asks clientPicker for the client; an optional holding the code picks it.
        card.clientPicker = [client] { return std::optional<QString>(client); };
        EXPECT_TRUE(card.createOrder());
        // Each article is added, then the current row of the lines dataset is edited, which relies
        // on addArticle leaving the new line current.
        for (const auto &[code, qty] : lines) {
            EXPECT_TRUE(card.addArticle(QString::fromLatin1(code)));
            // The lines dataset must be a tdv::db::Table for this cast to hold.
            tdv::db::Table &l = static_cast<tdv::db::Table &>(*card.linesSource()->dataSet());
            l.edit();
            l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(qty);
            l.post();
        }
        EXPECT_TRUE(card.save());
        // Returns the number the save gave, read from the card.
        return card.shownOrder();
    }

private:
    struct Saved {
        int step;
        QString stage;
        bool input, sequential;
    } saved_{};
};

TEST_F(OrderWindows, CardSavesANewOrderWithTheCounterNumberAndTheListConvertsIt)
{
    TfmListeCommande list;
    // The card belongs to the list and is reused for both orders below.
    TfmCommande &card = list.card();
    // The client is asked first; an article already there is asked about.
    int asked = 0;
    // Counts each question and always answers yes.
    card.confirm = [&asked](const QString &, const QString &) {
        ++asked;
        return true;
    };
    // A1 appears twice: the third line triggers the only question, and the yes keeps it as a
    // separate line, hence three detail rows.
    const QString number = orderThroughCard(card, QStringLiteral("CL01"), {{"A1", 25}, {"A2", 4}, {"A1", 2}});
    EXPECT_EQ(number, QStringLiteral("CC0001"));
    EXPECT_EQ(asked, 1);
    // A saved order goes back to consultation mode.
    EXPECT_EQ(card.mode(), DocumentWindow::Mode::Consultation);
    // 25 x 980 + 4 x 5 400 + 2 x 980 = 48 060 HT, 19 %: 57 191.40.
    EXPECT_EQ(card.totalLabel(QStringLiteral("edTotalHT"))->text(), QStringLiteral("48060.00"));
    EXPECT_EQ(card.totalLabel(QStringLiteral("edTotalTTC"))->text(), QStringLiteral("57191.40"));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Detail_Commande WHERE Num_commande = 'CC0001'").toInt(),
              3);
    // With stock validated at the order stage, each of the three lines gets a pending stock row
    // typed CC.
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'CC'").toInt(), 3);
    grab(card, "order-card-fr");

    // The second order, for CL02, takes CC0002; refresh reloads the list so both saved orders
    // show.
    const QString second = orderThroughCard(card, QStringLiteral("CL02"), {{"A2", 1}});
    list.refresh();
    EXPECT_EQ(list.rowCount(), 2);
    grab(list, "order-list-fr");

    // The filter on one client, typed code bound.
    DocumentListFilter f;
    // oneParty with CL02 keeps only the second order, which becomes current.
    f.oneParty = true;
    f.client = QStringLiteral("CL02");
    list.setFilterControls(f);
    ASSERT_TRUE(list.applyFilter());
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.currentOrder(), second);
    // A code holding a quote and SQL text matches no client: the filter is refused with a box and
    // the grid keeps its one row.
    f.client = QStringLiteral("CL0' OR 1=1 --");
    list.setFilterControls(f);
    boxes.clear();
    EXPECT_FALSE(list.applyFilter());
    EXPECT_EQ(list.rowCount(), 1);
    // Clearing the filter brings both orders back.
    list.clearFilter();
    EXPECT_EQ(list.rowCount(), 2);

    // The spreadsheet: one row per listed order.
    QTemporaryDir dir;
    // The export returns true once the spreadsheet is written at that path.
    ASSERT_TRUE(list.mnExportClick(dir.filePath(QStringLiteral("cdes.xlsx"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("cdes.xlsx"))));

    // To invoice through the list, after its question.
    list.confirm = [](const QString &, const QString &) { return true; };
    // The transfer writes FC0001 back on CC0001 and copies its three lines into facture_ligne.
    list.selectOrder(number);
    list.mnTransfertFactureClick();
    EXPECT_EQ(
        company().scalar("SELECT Num_Fact FROM Commande_Client WHERE Num_Commande = 'CC0001'").toString(),
        QStringLiteral("FC0001"));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM facture_ligne").toInt(), 3);
    // Twice: refused and told.
    boxes.clear();
    // A second transfer of the same order is refused with a box and makes no second invoice.
    list.selectOrder(number);
    list.mnTransfertFactureClick();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture").toInt(), 1);
}

TEST_F(OrderWindows, SuspendedVatClientIsRefusedOnTheCardUntilThePurchaseOrderIsFilled)
{
    // CL02 becomes a suspended-regime, exonerated client.
    company().exec("UPDATE Client SET regime_suspensif = ?, Exoneration = ? WHERE Code_client = 'CL02'",
                   {true, true});
    TfmCommande card(nullptr, *module);
    card.clientPicker = [] { return std::optional<QString>(QStringLiteral("CL02")); };
    boxes.clear();
    // createOrder still returns true, but the client is not taken and a box explains why.
    ASSERT_TRUE(card.createOrder());
    ASSERT_FALSE(boxes.isEmpty()); // told why the client was not taken
    EXPECT_TRUE(
        card.headerSource()->dataSet()->fieldByName(QStringLiteral("Code_client"))->asString().isEmpty());
    // Without a client no article goes on the order.
    boxes.clear();
    // Without a client addArticle returns false and shows its own box.
    EXPECT_FALSE(card.addArticle(QStringLiteral("A1")));
    EXPECT_FALSE(boxes.isEmpty());
    // Drops the unsaved order.
    card.cancel();
}

// The card's "Autres taxes" tab, VAT update, recalculation and line
// warehouse on a stored order, as a user runs them.
TEST_F(OrderWindows, CardShowsTheOtherTaxesAndUpdatesVatRecalculatesAndMovesALine)
{
    // A second warehouse D2 and per-warehouse stock of A1: 300 in D1, 50 in D2.
    company().exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D2', 'Annexe')");
    company().exec("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES (1, 'D1', "
                   "'A1', 300), (2, 'D2', 'A1', 50)");
    TfmCommande card(nullptr, *module);
    card.confirm = [](const QString &, const QString &) { return true; };
    // 2 × 980 = 1960 plus 5400 gives 7360 HT.
    const QString number = orderThroughCard(card, QStringLiteral("CL01"), {{"A1", 2}, {"A2", 1}});
    ASSERT_FALSE(number.isEmpty());
    // An other tax of the order: FODEC 1 % on 7 360 HT.
    const int id =
        company().scalar("SELECT COMMANDE_ID FROM Commande_Client WHERE Num_Commande = ?", {number}).toInt();
    // The bound id ties the tax row to the stored order; with IsTaxByRate set and montant 0, the
    // amount comes from rate 1: 7360 × 1 % = 73.60.
    company().exec(
        "INSERT INTO commandecli_taxe (Num_Ligne, code_taxe, ordre, commande_id, taux_taxe, montant, "
        "IsTaxByRate) VALUES (1, 8, 1, ?, 1, 0, ?)",
        {id, true});
    // Recalculates the shown order so the new tax row reaches the totals and the taxes panel.
    ASSERT_TRUE(card.recalculateShown());
    EXPECT_EQ(card.totalLabel(QStringLiteral("edAutreTaxe"))->text(), QStringLiteral("73.60"));
    ASSERT_EQ(card.taxesPanel()->grid()->rowCount(), 1);
    EXPECT_TRUE(card.findChild<QWidget *>(QStringLiteral("cmdRecalculer"))->isEnabled());

    // A1 now at 9 %: 1 960 x 9 % + 5 400 x 19 % = 176.40 + 1 026 = 1 202.40.
    company().exec("UPDATE Article SET Taux_Taxe = 9 WHERE Code_article = 'A1'");
    // Rereads each line's article rate and stores the new Total_tva on the order.
    ASSERT_TRUE(card.updateLineVat());
    EXPECT_EQ(card.totalLabel(QStringLiteral("edTotalTVA"))->text(), QStringLiteral("1202.40"));
    EXPECT_DOUBLE_EQ(
        company().scalar("SELECT Total_tva FROM Commande_Client WHERE Num_Commande = ?", {number}).toDouble(),
        1202.4);

    // The line's warehouse, with its pending row, where stock is reserved at
    // the ordering stage.
    auto *move = card.findChild<QAbstractButton *>(QStringLiteral("cmdMoveArticle"));
    ASSERT_NE(move, nullptr);
    EXPECT_TRUE(move->isEnabled());
    int shown = 0;
    // The hook is given the warehouse dialog; the test picks D2, confirms, and returns the
    // dialog's result.
    card.onWarehouse = [&shown](TfrmDepotRetrait &dialog) {
        dialog.show();
        ++shown;
        dialog.cboDepot->codeEdit()->setText(QStringLiteral("D2"));
        dialog.ok();
        return dialog.result();
    };
    // The click moves A1's line and its pending stock row to D2, as the two reads below check.
    move->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(
        company()
            .scalar("SELECT code_depot FROM Detail_Commande WHERE Num_commande = ? AND Code_article = 'A1'",
                    {number})
            .toString(),
        QStringLiteral("D2"));
    EXPECT_EQ(company()
                  .scalar("SELECT code_depot FROM encours_stock WHERE num_piece = ? AND article_id = (SELECT "
                          "Num_Ligne FROM Article WHERE Code_article = 'A1')",
                          {number})
                  .toString(),
              QStringLiteral("D2"));
    // With stock validated at invoicing instead, the move button is disabled once the order is
    // shown again.
    ValidationStockVente = QStringLiteral("FACTURE");
    ASSERT_TRUE(card.showOrder(number));
    EXPECT_FALSE(move->isEnabled());
    grab(card, "order-card-taxes-fr");
}

// Multi-selection: the transfer, payment and counter commands refuse to
// run while it is on; the voucher prints, queues and its template is
// designed after the password again.
TEST_F(OrderWindows, ListMultiSelectionAndCounterVoucher)
{
    TfmCommande card(nullptr, *module);
    card.confirm = [](const QString &, const QString &) { return true; };
    const QString number = orderThroughCard(card, QStringLiteral("CL01"), {{"A1", 2}});
    TfmListeCommande list;
    list.confirm = [](const QString &, const QString &) { return true; };
    list.selectOrder(number);

    boxes.clear();
    // Turning multi-selection on shows one information box and switches the grid to extended
    // selection.
    list.mnMultiSelectClick(true);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.startsWith(QStringLiteral("La multi-sélection est activée.")));
    EXPECT_EQ(list.grid->selectionMode(), QAbstractItemView::ExtendedSelection);
    const std::pair<const char *, std::function<void()>> refused[] = {
        {"to invoice", [&] { list.mnTransfertFactureClick(); }},
        {"to delivery note", [&] { list.mnTransfertBLClick(); }},
        {"cash payment", [&] { list.mnRegAutoClick(); }},
        {"to the counter", [&] { list.mnTransfertComptoirClick(); }},
        {"cancel the counter", [&] { list.mnCancelTransfertClick(); }},
        {"counter payment", [&] { list.mnReglementComptoirClick(); }},
    };
    // Each command is refused with exactly one box; the counts below show none wrote an invoice,
    // delivery note or voucher.
    for (const auto &[what, run] : refused) {
        boxes.clear();
        run();
        ASSERT_EQ(boxes.size(), 1) << what;
        EXPECT_EQ(boxes.front().text, QStringLiteral("Veuillez désactiver la multi-sélection")) << what;
    }
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture").toInt(), 0);
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Livraison").toInt(), 0);
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM BP").toInt(), 0);
    // Turning it off brings back single selection.
    list.mnMultiSelectClick(false);
    EXPECT_EQ(list.grid->selectionMode(), QAbstractItemView::SingleSelection);

    // Not at the counter: no voucher to print.
    int printed = 0;
    QStringList printedSources;
    // The hook counts prints and keeps the source names of the latest one.
    TDataModule1::reportHooks().print = [&](TDataModule1::ReportComponent &c) {
        ++printed;
        printedSources.clear();
        for (const tdv::report::ReportDataSource *s : c.sources)
            printedSources << s->name();
    };
    boxes.clear();
    // The order is not yet at the counter, so nothing prints and one box explains.
    list.printVoucher(2);
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(boxes.size(), 1);

    list.selectOrder(number);
    // The counter transfer gives voucher BP0001 from the counter at 0.
    list.mnTransfertComptoirClick();
    const QString voucher =
        company()
            .scalar("SELECT Code_bon_pour FROM Commande_Client WHERE Num_Commande = ?", {number})
            .toString();
    ASSERT_EQ(voucher, QStringLiteral("BP0001"));
    list.selectOrder(number);
    list.printVoucher(2);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(printedSources.value(0), QStringLiteral("Caisse"));
    // Queued under the voucher's code and client, then printed as well.
    list.selectOrder(number);
    // Sending to the spooler prints again and queues one row in the common database with the
    // voucher code, the client and the report title.
    list.mnSendSpoulerClick();
    EXPECT_EQ(printed, 2);
    const auto queued = common().rows("SELECT NUM_PIECE, CODE_TIERS, REPORT_TITLE FROM spl");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0][0].toString(), voucher);
    EXPECT_EQ(queued[0][1].toString(), QStringLiteral("CL01"));
    EXPECT_EQ(queued[0][2].toString(), QStringLiteral("Bon de caisse"));
    // The hook is static and captures locals, so it is cleared here.
    TDataModule1::reportHooks().print = {};

    // The template: the password again, then the designer on "comptoir".
    struct UserBack {
        int saved = UserId;
        ~UserBack() { UserId = saved; }
    } userBack;
    UserId = common().scalar("SELECT Number FROM users WHERE UserName = 'admin'").toInt();
    // The password is stored hashed, with level 5 so the level check passes.
    common().exec("UPDATE users SET Pwd = ?, Level = 5 WHERE Number = ?",
                  {tdv::os::hashPassword(QStringLiteral("s3cret")), UserId});
    QStringList designed;
    TDataModule1::reportHooks().design = [&](TDataModule1::ReportComponent &, const QString &module) {
        designed << module;
    };
    // An abandoned prompt, a wrong password and the right one: only the right one opens the
    // designer.
    const struct {
        std::optional<QString> typed;
        int designs;
    } cases[] = {{std::nullopt, 0}, {QStringLiteral("wrong"), 0}, {QStringLiteral("s3cret"), 1}};
    for (const auto &c : cases) {
        // Captures c by reference, an element of cases, which stays alive after the loop.
        list.askPassword = [&c](const QString &) { return c.typed; };
        designed.clear();
        list.mnEditDocClick();
        EXPECT_EQ(designed.size(), c.designs)
            << c.typed.value_or(QStringLiteral("(abandoned)")).toStdString();
    }
    EXPECT_EQ(designed, QStringList{QStringLiteral("comptoir")});
    // At level 4 the last askPassword still returns the right password, so the refusal below comes
    // from the level alone.
    common().exec("UPDATE users SET Level = 4 WHERE Number = ?", {UserId});
    designed.clear();
    list.mnEditDocClick();
    EXPECT_TRUE(designed.isEmpty());
    TDataModule1::reportHooks().design = {};
}

// The printed order, one page and several pages, as pdftoppm draws them.
TEST_F(OrderWindows, DISABLED_RendersThePrintedOrders)
{
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write; pdftoppm needed";
    // Parametre is replaced by one row of header details for the printed order.
    company().exec("DELETE FROM Parametre");
    company().exec(
        "INSERT INTO Parametre (Denomination, Adresse_champ_1, Ville, Tel, Email, Reg_Com, code_fis, "
        "art_imp) VALUES ('Sarl Bati-Matériaux du Centre', '12 boulevard de l''Indépendance', '16000 "
        "Alger', '021 45 67 89', 'contact@batimat.dz', '16/00-0123456 B 12', '000216012345678', "
        "'16012345678')");
    // many owns the codes as QByteArray so the const char* pointers placed in lines point into
    // live storage; pointers into toLatin1 temporaries would dangle.
    QList<std::pair<QByteArray, double>> many;
    // 70 articles QC-001 to QC-070 at Num_Ligne 101 to 170, clear of 1 and 2, priced 12.5 × i
    // (QC-010 at 125), 3 units each, to run over several pages.
    for (int i = 1; i <= 70; ++i) {
        const QString code = QStringLiteral("QC-%1").arg(i, 3, 10, QLatin1Char('0'));
        company().exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, "
            "Code_depot, STOCK_GERE, BLOQUE, Stock_actuel) VALUES (?, ?, ?, ?, 19, 'D1', ?, ?, 500)",
            {100 + i, code, QStringLiteral("Article de quincaillerie n° %1").arg(i), 12.5 * i, true, false});
        many << std::pair{code.toLatin1(), 3.0};
    }
    TfmCommande card(nullptr, *module);
    card.confirm = [](const QString &, const QString &) { return true; };
    const QString one = orderThroughCard(card, QStringLiteral("CL01"), {{"A1", 25}, {"A2", 4}});
    QList<std::pair<const char *, double>> lines;
    for (const auto &[code, qty] : many)
        lines << std::pair{code.constData(), qty};
    const QString several = orderThroughCard(card, QStringLiteral("CL02"), lines);
    QTemporaryDir dir;
    for (const auto &[number, name] : {std::pair{one, "order-1page"}, std::pair{several, "order-pages"}}) {
        const QString pdf =
            dir.path() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".pdf");
        // exportOrderPdf returns the page count, at least one.
        const int pages = tdv::data::exportOrderPdf(*module, number, pdf);
        ASSERT_GE(pages, 1);
        // pdftoppm at 60 dpi writes one PNG per page with the prefix page.
        ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                                     dir.path() + QStringLiteral("/page")}),
                  0);
        QList<QImage> images;
        for (int p = 1; p <= pages; ++p)
            images << QImage(dir.path() + QStringLiteral("/page-%1.png").arg(p));
        ASSERT_FALSE(images.first().isNull());
        // Pages sit side by side 8 px apart: three pages of 496 px give 3 × 496 + 2 × 8 = 1504 px.
        QImage sheet(images.first().width() * pages + 8 * (pages - 1), images.first().height(),
                     QImage::Format_RGB32);
        // The grey fill shows in the gaps between pages.
        sheet.fill(QColor(0x80, 0x80, 0x80));
        QPainter painter(&sheet);
        for (int p = 0; p < pages; ++p)
            painter.drawImage(p * (images.first().width() + 8), 0, images.at(p));
        painter.end();
        EXPECT_TRUE(
            sheet.save(target + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png")));
        // The page images are removed so the next document's pages are not mixed with these.
        for (int p = 1; p <= pages; ++p)
            QFile::remove(dir.path() + QStringLiteral("/page-%1.png").arg(p));
    }
    // The counter voucher of the first order.
    ASSERT_TRUE(tdv::data::transferOrderToCounter(*module, one).ok());
    const QString voucherPdf = dir.path() + QStringLiteral("/voucher.pdf");
    ASSERT_EQ(tdv::data::exportVoucherPdf(*module, one, voucherPdf), 1);
    // -singlefile writes one image without a page suffix, straight into the target folder.
    ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                 QStringLiteral("-singlefile"), voucherPdf,
                                 target + QStringLiteral("/counter-voucher")}),
              0);
}

} // namespace
