// The pro-forma card and list driven as a user would: a new pro-forma
// through the client pick-list and the article picker, its freight boxes,
// saved and checked in the stored rows; the list's delete (after a
// question), and its transfers. With TRADIVO_SCREENS_DIR set, the windows
// and the printed pro-forma (drawn by pdftoppm) are written into that folder.

#include "reference_fixture.h"
#include "sales/TaxesPanel.h"
#include "sales/TfmListeProforma.h"
#include "sales/TfmProforma.h"
#include "shell/ShellReportHooks.h"
#include "shell/TPrevi.h"

#include "datalayer/documents/ProformaPrint.h"
#include "datalayer/documents/Proformas.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/i18n/Translator.h"
#include "platform/ui/kit/RowTable.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Sets rounding to 100, stock validation at the order stage, automatic codes and no sequential
// check. It then adds any missing new fields to the folder's tables, and seeds a depot, two
// articles, two clients, the prefixes and counters at 0. The first numbers come out as PC0001,
// CC0001 and FC0001.
class ProformaWindows : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        // Takes a snapshot of the four globals changed below, so TearDown can restore them.
        saved_ = {TauxArrondi, ValidationStockVente, AllowInputCode, CheckSequentialCode};
        TauxArrondi = 100;
        ValidationStockVente = QStringLiteral("COMMANDE");
        AllowInputCode = false;
        CheckSequentialCode = false;
        // Tables the folder lacks are skipped. For the others, each field in `added` that is
        // missing is added, so the data layer's queries find it.
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables()) {
            if (!company().tableExists(t.name))
                continue;
            for (const tdv::db::FieldDef &f : t.added)
                if (!company().fieldExists(t.name, f.name))
                    tdv::db::TableAdmin::addField(company(), t.name, f);
        }
        company().exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central')");
        // A1 sells at 980 HT and A2 at 5400, both taxed at 19 %. Both have stock managed (300 and
        // 40) and neither is blocked; the bound values come in pairs.
        company().exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, Code_depot, "
            "STOCK_GERE, BLOQUE, Stock_actuel) VALUES (1, 'A1', 'Ciment CPJ 45 sac 50 kg', 980, 19, 'D1', ?, "
            "?, "
            "300), (2, 'A2', 'Peinture murale blanche 20 L', 5400, 19, 'D1', ?, ?, 40)",
            {true, false, true, false});
        // Neither client is exempt, so every pro-forma carries tax.
        company().exec("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('CL01', 'Quincaillerie "
                       "Mansouri', ?), ('CL02', 'Bati-Sud', ?)",
                       {false, false});
        // Emptied first, so exactly one set of prefixes is read.
        company().exec("DELETE FROM Codification");
        company().exec("INSERT INTO Codification (Code_facture_client, Code_reg_client, Code_commande, "
                       "Code_proforma) VALUES ('FC', 'RC', 'CC', 'PC')");
        // Removing the counters first lets a reused folder restart at 0.
        company().exec("DELETE FROM compteur WHERE code_table IN ('CC', 'FC', 'PC')");
        company().exec(
            "INSERT INTO compteur (table_name, code_table, valeur) VALUES ('commande_client', 'CC', 0), "
            "('facture_client', 'FC', 0), ('proforma_client', 'PC', 0)");
    }
    void TearDown() override
    {
        TauxArrondi = saved_.step;
        ValidationStockVente = saved_.stage;
        AllowInputCode = saved_.input;
        CheckSequentialCode = saved_.sequential;
        ReferenceWindowTest::TearDown();
    }
    // Shows the window and processes pending events so it is laid out and painted, then grabs it.
    // The picture is saved only when TRADIVO_SCREENS_DIR is set. The window is hidden again so it
    // does not stay up for the next steps.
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
    // A new pro-forma through the card: client, articles, quantities, freight.
    QString throughCard(TfmProforma &card, const QString &client,
                        const QList<std::pair<const char *, double>> &lines, const QString &freight = {},
                        const QString &rate = {})
    {
        // Replacing the client pick-list makes createProforma take the given client without a
        // dialog.
        card.clientPicker = [client] { return std::optional<QString>(client); };
        EXPECT_TRUE(card.createProforma());
        // Checked on every call, so a new pro-forma opened after one with freight also starts
        // empty.
        EXPECT_TRUE(card.freightBox()->text().isEmpty()); // a new pro-forma starts without freight
        EXPECT_TRUE(card.freightRateBox()->text().isEmpty());
        // Each addArticle appends a line. The lines source's data set is edited as a Table to set
        // the quantity, and posted before the next article.
        for (const auto &[code, qty] : lines) {
            EXPECT_TRUE(card.addArticle(QString::fromLatin1(code)));
            tdv::db::Table &l = static_cast<tdv::db::Table &>(*card.linesSource()->dataSet());
            l.edit();
            l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(qty);
            l.post();
        }
        // The freight boxes are filled after the lines. Empty defaults mean no freight.
        card.freightBox()->setText(freight);
        card.freightRateBox()->setText(rate);
        EXPECT_TRUE(card.save());
        // The shown pro-forma's id feeds stored() and the list calls.
        return card.shownProforma();
    }
    // Reads one column of one stored pro-forma. The column name is spliced in with arg() and the
    // id is bound.
    QVariant stored(const QString &id, const char *field)
    {
        return company().scalar(
            QStringLiteral("SELECT %1 FROM Proforma_Client WHERE Id_Proforma = ?").arg(QLatin1String(field)),
            {id});
    }

private:
    struct Saved {
        int step;
        QString stage;
        bool input, sequential;
    } saved_{};
};

// Worked total: 46 100 HT + 8 759 tax + 1 500 freight + 285 freight tax = 56 644 TTC. Total_tva
// keeps only the lines' 8 759. The list's delete asks first; No keeps the pro-forma and Yes
// removes it with its lines.
TEST_F(ProformaWindows, CardSavesWhatItShowsAndTheListDeletesOnlyAfterTheQuestion)
{
    TfmListeProforma list;
    TfmProforma &card = list.card();
    // The card's questions are always answered Yes, so saving never waits.
    card.confirm = [](const QString &, const QString &) { return true; };
    // 25 x 980 + 4 x 5 400 = 46 100 HT; 19 %: 8 759; freight 1 500 at 19 %: 285.
    const QString first = throughCard(card, QStringLiteral("CL01"), {{"A1", 25}, {"A2", 4}},
                                      QStringLiteral("1500"), QStringLiteral("19"));
    EXPECT_EQ(stored(first, "NUM_PROFORMA").toString(), QStringLiteral("PC0001"));
    EXPECT_DOUBLE_EQ(stored(first, "frais_port").toDouble(), 1500);
    EXPECT_DOUBLE_EQ(stored(first, "Total_tva").toDouble(), 8759);
    // Spaces are removed before comparing because the total label groups thousands with spaces.
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("edTotalTTC"))->text().remove(QLatin1Char(' ')),
              QStringLiteral("56644.00"));
    grab(card, "proforma-card-fr");

    // Shown again: the freight boxes hold the stored freight; a new one starts empty.
    EXPECT_EQ(card.freightBox()->text(), QStringLiteral("1500.00"));
    // The second pro-forma is given no freight, and stores 0.
    const QString second = throughCard(card, QStringLiteral("CL02"), {{"A2", 1}});
    EXPECT_DOUBLE_EQ(stored(second, "frais_port").toDouble(), 0);

    // A freight cleared on modification is stored as 0.
    ASSERT_TRUE(card.showProforma(first));
    // Modification mode is needed before save. The cleared box is stored as 0, not kept.
    ASSERT_TRUE(card.modifyProforma());
    card.freightBox()->clear();
    ASSERT_TRUE(card.save());
    EXPECT_DOUBLE_EQ(stored(first, "frais_port").toDouble(), 0);

    // Refreshed so the list holds both stored pro-formas.
    list.refresh();
    EXPECT_EQ(list.rowCount(), 2);
    grab(list, "proforma-list-fr");

    // Delete: No keeps it, Yes deletes it with its lines.
    list.selectProforma(second);
    // mnSupprimerClick asks through list.confirm; a No leaves both rows.
    list.confirm = [](const QString &, const QString &) { return false; };
    list.mnSupprimerClick();
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Proforma_Client").toInt(), 2);
    list.confirm = [](const QString &, const QString &) { return true; };
    list.mnSupprimerClick();
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Proforma_Client").toInt(), 1);
    // Detail_Proforma has no rows left under the deleted id.
    EXPECT_EQ(
        company().scalar("SELECT COUNT(*) FROM Detail_Proforma WHERE Id_Proforma = ?", {second}).toInt(), 0);
}

// Builds three pro-formas: a and c for one client, b for the other. b goes to an invoice. A
// grouped transfer of a and b converts neither, because b is transferred. A grouped transfer of c
// and a gives each its own order. The card then refuses to transfer a again.
TEST_F(ProformaWindows, ListTransfersToOrderInvoiceAndGroupedOrders)
{
    TfmListeProforma list;
    TfmProforma &card = list.card();
    card.confirm = [](const QString &, const QString &) { return true; };
    const QString a = throughCard(card, QStringLiteral("CL01"), {{"A1", 2}});
    const QString b = throughCard(card, QStringLiteral("CL02"), {{"A2", 1}});
    const QString c = throughCard(card, QStringLiteral("CL01"), {{"A1", 5}, {"A2", 2}});
    // The list's transfer questions are answered Yes.
    list.confirm = [](const QString &, const QString &) { return true; };
    list.refresh();

    list.selectProforma(b);
    list.mnTransfertFactureClick();
    // The invoice number is stored in Num_Commande, and Transferee is set.
    EXPECT_EQ(stored(b, "Num_Commande").toString(), QStringLiteral("FC0001"));
    EXPECT_TRUE(stored(b, "Transferee").toBool());

    // A selection holding a transferred one converts none, and says so.
    list.tick(a.toInt(), true);
    list.tick(b.toInt(), true);
    boxes.clear();
    list.mnTRansfertGroupeClick();
    EXPECT_FALSE(boxes.isEmpty());
    // The refused group creates no order at all.
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Commande_Client").toInt(), 0);

    list.tick(c.toInt(), true);
    list.tick(a.toInt(), true);
    list.mnTRansfertGroupeClick();
    // Here c is ticked before a, yet a gets CC0001 and c gets CC0002.
    EXPECT_EQ(stored(a, "Num_Commande").toString(), QStringLiteral("CC0001"));
    EXPECT_EQ(stored(c, "Num_Commande").toString(), QStringLiteral("CC0002"));
    // c's order carries both of c's lines.
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Detail_Commande WHERE Num_commande = 'CC0002'").toInt(),
              2);

    // The card refuses a second transfer.
    ASSERT_TRUE(card.showProforma(a));
    boxes.clear();
    EXPECT_FALSE(card.transferToOrder());
    EXPECT_FALSE(boxes.isEmpty());
    // The refused transfer adds no third order.
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Commande_Client").toInt(), 2);
}

// The printed pro-forma as pdftoppm draws it.
TEST_F(ProformaWindows, PrintsThroughItsDocumentModel)
{
    // Replaces the company header row that the printed page reads.
    company().exec("DELETE FROM Parametre");
    company().exec(
        "INSERT INTO Parametre (Denomination, Adresse_champ_1, Ville, Tel, Email, Reg_Com, code_fis, "
        "art_imp) VALUES ('Sarl Bati-Matériaux du Centre', '12 boulevard de l''Indépendance', '16000 "
        "Alger', '021 45 67 89', 'contact@batimat.dz', '16/00-0123456 B 12', '000216012345678', "
        "'16012345678')");
    // Built on its own with the module, not through a list.
    TfmProforma card(nullptr, *module);
    card.confirm = [](const QString &, const QString &) { return true; };
    const QString id = throughCard(card, QStringLiteral("CL01"), {{"A1", 25}, {"A2", 4}},
                                   QStringLiteral("1500"), QStringLiteral("19"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("proforma.pdf"));
    // The export is checked before the tool check, so it is tested even where pdftotext is absent.
    ASSERT_EQ(tdv::data::exportProformaPdf(*module, id, pdf), 1);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext needed to read the page";
    QProcess text;
    // -layout keeps the columns on their lines, and "-" sends the text to standard output.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Waits at most 60 seconds.
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    // On failure the whole extracted page is printed.
    EXPECT_TRUE(page.contains(QStringLiteral("PC0001"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Quincaillerie Mansouri")));
    EXPECT_TRUE(page.contains(QStringLiteral("Ciment CPJ 45 sac 50 kg")));
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    // The PNG is drawn only when both the folder and pdftoppm exist. -r 60 keeps the picture
    // small, and -singlefile writes the first page with no page suffix.
    if (!target.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                           QStringLiteral("-singlefile"), pdf,
                           QDir(target).filePath(QStringLiteral("proforma-printed-fr"))});
}

// The card's other taxes, its payment mode from the payment-mode list, and
// the pro-forma's pages queued from the list, from the card and from the
// preview's tool bar (which also mails them).
TEST_F(ProformaWindows, TaxesPaymentModeAndQueue)
{
    // Two taxes: a 19 % rate-based tax flagged as VAT, and a 2 % rate-based tax that is not VAT,
    // ordered second.
    common().exec("DELETE FROM taxe");
    common().exec("INSERT INTO taxe (Code_taxe, Libelle, Taux, ordre, IsTaxByRate, IsTva) VALUES "
                  "(1, 'TVA 19', 19, 0, ?, ?), (7, 'Taxe formation', 2, 1, ?, ?)",
                  {true, true, true, false});
    // Two modes, cash and cheque, the cheque as number 3.
    common().exec("DELETE FROM REGLEMENT");
    common().exec("INSERT INTO REGLEMENT (CODE_REG, LIBELLE, TYPE, Num_Code_Reg) VALUES "
                  "('ESP', 'Espèce', 'E', 1), ('CHB', 'Chèque bancaire', 'C', 3)");
    TfmListeProforma list;
    TfmProforma &card = list.card();
    card.confirm = [](const QString &, const QString &) { return true; };

    // Each pro-forma keeps the payment mode picked for it, shown by its name.
    QString picked = QStringLiteral("ESP");
    // The picker captures picked by reference, so changing picked changes the next pick.
    card.paymentModePicker = [&picked] { return std::optional<QString>(picked); };
    card.clientPicker = [] { return std::optional<QString>(QStringLiteral("CL01")); };
    ASSERT_TRUE(card.createProforma());
    ASSERT_TRUE(card.addArticle(QStringLiteral("A1")));
    ASSERT_TRUE(card.pickPaymentMode());
    // The box shows the mode's label, not its code.
    EXPECT_EQ(card.findChild<QLineEdit *>(QStringLiteral("edCboMode"))->text(), QStringLiteral("Espèce"));
    ASSERT_TRUE(card.save());
    const QString cash = card.shownProforma();
    picked = QStringLiteral("CHB");
    card.clientPicker = [] { return std::optional<QString>(QStringLiteral("CL02")); };
    ASSERT_TRUE(card.createProforma());
    ASSERT_TRUE(card.addArticle(QStringLiteral("A2")));
    ASSERT_TRUE(card.pickPaymentMode());
    ASSERT_TRUE(card.save());
    const QString cheque = card.shownProforma();
    // Trimmed so any padding in the stored code does not matter.
    EXPECT_EQ(stored(cash, "Code_Reg").toString().trimmed(), QStringLiteral("ESP"));
    EXPECT_EQ(stored(cheque, "Code_Reg").toString().trimmed(), QStringLiteral("CHB"));
    // A shown pro-forma is in consultation. The pick below is refused with a message and the
    // stored mode is unchanged.
    ASSERT_TRUE(card.showProforma(cash));
    EXPECT_EQ(card.findChild<QLineEdit *>(QStringLiteral("edCboMode"))->text(), QStringLiteral("Espèce"));
    // In consultation the pick-list is refused and nothing changes.
    boxes.clear();
    picked = QStringLiteral("CHB");
    EXPECT_FALSE(card.pickPaymentMode());
    EXPECT_FALSE(boxes.isEmpty());
    EXPECT_EQ(stored(cash, "Code_Reg").toString().trimmed(), QStringLiteral("ESP"));
    // "Annuler mode règlement" clears the shown one's mode and stamp only.
    ASSERT_TRUE(card.clearPaymentMode());
    EXPECT_TRUE(stored(cash, "Code_Reg").toString().trimmed().isEmpty());
    EXPECT_DOUBLE_EQ(stored(cash, "Montant_timbre").toDouble(), 0);
    EXPECT_TRUE(card.findChild<QLineEdit *>(QStringLiteral("edCboMode"))->text().isEmpty());
    EXPECT_EQ(stored(cheque, "Code_Reg").toString().trimmed(), QStringLiteral("CHB"));

    // The page "Autres taxes" lists the shown pro-forma's own tax rows.
    company().exec("INSERT INTO proforma_taxe (Num_Ligne, code_taxe, ordre, Id_Proforma, taux_taxe, montant, "
                   "IsTaxByRate) VALUES (1, 7, 1, ?, 2, 19.6, ?)",
                   {cash, true});
    // The tax row is inserted straight into the table, so totals are recalculated before the card
    // shows them again.
    ASSERT_TRUE(tdv::data::recalculateProforma(*module, cash).ok());
    ASSERT_TRUE(card.showProforma(cash));
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("edAutreTaxe"))->text(), QStringLiteral("19.60"));
    ASSERT_EQ(card.taxesPanel()->grid()->rowCount(), 1);
    // Column 1 of the tax grid holds the tax's label.
    EXPECT_EQ(card.taxesPanel()->grid()->item(0, 1)->text(), QStringLiteral("Taxe formation"));
    EXPECT_FALSE(card.findChild<QLabel *>(QStringLiteral("lblTotalTaxe"))->text().isEmpty());
    auto *pages = card.findChild<QTabWidget *>(QStringLiteral("pgcProforma"));
    ASSERT_NE(pages, nullptr);
    // Page 1 (other taxes) is shown only for the picture, then page 0 is restored.
    pages->setCurrentIndex(1);
    grab(card, "proforma-card-taxes-fr");
    pages->setCurrentIndex(0);
    // The cheque pro-forma has no tax rows of its own, so the grid empties.
    ASSERT_TRUE(card.showProforma(cheque));
    EXPECT_EQ(card.taxesPanel()->grid()->rowCount(), 0);

    // Queued from the list: one row under the pro-forma's number.
    const auto queued = [this](const QString &id) {
        // Reads the spl rows queued for type 'PC' under the given id.
        return common().rows(
            QStringLiteral("SELECT Type_Piece, NUM_PIECE FROM spl WHERE Type_Piece = 'PC' AND Piece_Id = ?"),
            {id.toInt()});
    };
    list.refresh();
    list.selectProforma(cheque);
    // With argument 3, the list queues directly: one row for the cheque pro-forma under its
    // number, none for the cash one.
    list.mnImprimerClick(3);
    ASSERT_EQ(queued(cheque).size(), 1u);
    EXPECT_EQ(queued(cheque)[0].value(1).toString(), stored(cheque, "NUM_PROFORMA").toString());
    EXPECT_TRUE(queued(cash).empty());

    // The preview offers the mail and the queue; the queue button queues
    // the previewed pro-forma.
    QStringList tools;
    // Replaces the preview hook. It builds a TPrevi from the prepared pages, applies the extras,
    // records every action's name and triggers the queue action if present.
    TDataModule1::reportHooks().preview = [&tools](TDataModule1::ReportComponent &component) {
        TPrevi preview;
        preview.setPages(component.prepared);
        PreviewExtras::apply(preview);
        for (QAction *a : preview.findChildren<QAction *>())
            tools << a->objectName();
        if (auto *queue = preview.findChild<QAction *>(QStringLiteral("tlbSpooler")))
            queue->trigger();
    };
    list.selectProforma(cash);
    // With argument 1, the output goes through the preview hook above. Its queue button adds the
    // cash pro-forma's row, and the cheque's stays at one.
    list.mnImprimerClick(1);
    // Reset so later previews use the default hook.
    TDataModule1::reportHooks().preview = {};
    EXPECT_TRUE(tools.contains(QStringLiteral("tlbMail")));
    EXPECT_TRUE(tools.contains(QStringLiteral("tlbSpooler")));
    EXPECT_EQ(queued(cash).size(), 1u);
    EXPECT_EQ(queued(cheque).size(), 1u);
}

// In English every caption of the card and the list, and every refusal and
// question they show, reads English.
TEST_F(ProformaWindows, EveryCaptionHasItsEnglishText)
{
    // Language 2 is the one whose texts are expected to read English here. It is set back to 1
    // before the final check.
    const auto &store = tdv::i18n::Translator::instance().store();
    tdv::i18n::setLanguage(2);
    QStringList missing;
    // Records "section/key" for every key that is missing or blank in language 2.
    const auto needs = [&](const QString &section, const QString &key) {
        const auto text = store.find(section, key, 2);
        if (!text || text->trimmed().isEmpty())
            missing << section + QLatin1Char('/') + key;
    };
    {
        // Both windows live only in this block, while their captions are read.
        TfmListeProforma list;
        TfmProforma &card = list.card();
        // These labels hold data rather than captions, so they need no entry.
        const QStringList values{QStringLiteral("lblNomClient"), QStringLiteral("lblTransferee"),
                                 QStringLiteral("lblMode"), QStringLiteral("lblTotalTaxe"),
                                 QStringLiteral("lblPourcent"),
                                 // the filter panel's title: the texts every document list shares
                                 QStringLiteral("lblCaption")};
        // The list's footers hold sums, not captions.
        const QRegularExpression footer(QStringLiteral("^lblTotal\\d+$"));
        // Only the window's own controls: the list holds the card as a child window.
        const auto owns = [](QWidget &window, QObject *o) {
            // Walks up to the nearest window. Controls of the card, which is a window of its own,
            // are not counted for the list.
            while (o && !(o->isWidgetType() && static_cast<QWidget *>(o)->isWindow()))
                o = o->parent();
            return o == &window;
        };
        const auto captions = [&](QWidget &window, const QString &section) {
            // Only non-empty labels named with "lbl" count, leaving out value labels and the
            // numbered footers.
            for (QLabel *l : window.findChildren<QLabel *>())
                if (owns(window, l) && !l->text().isEmpty() && l->objectName().startsWith(u"lbl") &&
                    !values.contains(l->objectName()) && !footer.match(l->objectName()).hasMatch())
                    needs(section, l->objectName() + QStringLiteral(".Caption"));
            // Only named buttons whose text has at least one letter count, so buttons showing only
            // symbols are skipped.
            for (QAbstractButton *b : window.findChildren<QAbstractButton *>())
                if (owns(window, b) && !b->objectName().isEmpty() &&
                    std::any_of(b->text().cbegin(), b->text().cend(), [](QChar c) { return c.isLetter(); }))
                    needs(section, b->objectName() + QStringLiteral(".Caption"));
            for (QGroupBox *g : window.findChildren<QGroupBox *>())
                if (owns(window, g))
                    needs(section, g->objectName() + QStringLiteral(".Caption"));
            // Only named actions that have text count.
            for (QAction *a : window.findChildren<QAction *>())
                if (owns(window, a) && !a->objectName().isEmpty() && !a->text().isEmpty())
                    needs(section, a->objectName() + QStringLiteral(".Caption"));
        };
        captions(card, QStringLiteral("TfmProforma"));
        captions(list, QStringLiteral("TfmListeProforma"));
        // The card's grid has 5 column keys and the list's grid has 14.
        for (int n = 0; n < 5; ++n)
            needs(QStringLiteral("TfmProforma"), QStringLiteral("gridLines.Column%1").arg(n));
        for (int n = 0; n < 14; ++n)
            needs(QStringLiteral("TfmListeProforma"), QStringLiteral("grdListe.Column%1").arg(n));
        // A card not showing a pro-forma is in browse mode, and its title reads English.
        EXPECT_EQ(card.windowTitle(), QStringLiteral("Customer proforma (browse)"));
        EXPECT_EQ(list.findChild<QPushButton *>(QStringLiteral("mnSendSpouler"))->text(),
                  QStringLiteral("Send to queue"));
    }
    // The window's texts in code, and the data layer's refusals.
    const QList<std::pair<const char *, QStringList>> keys{
        {"TfmProforma",
         {"Caption", "strstrBrowseMode", "strstrCreation", "strstrModification", "strmsgLeaveEditMode",
          "strstrConfirm", "strmsgArticleAlreadyInserted", "strmsgTransfert", "strmsgProcessSuccessfully",
          "edCodeBase.Hint", "tsDetail", "tsAutreTaxe", "strstrSendToQueud", "colTaxeId", "colTaxeLibelle",
          "colTaxeTaux", "colTaxeMontant"}},
        {"TfmListeProforma",
         {"Caption", "strstrError", "strstrConfirm", "strstrInformation", "strstrTransfert",
          "strmsgProcessSuccessfully", "strmsgThereIsNoClientArticle", "strmsgConfirmDeletePiece",
          "strmsgInfoTransfert", "strmsgDoYouConfirmProcess", "strstrPart", "strmsgCommande",
          "strmsgConfirmTranfert", "strmsgActivateMultiSelect", "strmsgNothingToPrint"}},
        {"Proformas",
         {"strmsgAccessLevel",
          "strmsgProformaGone",
          "strmsgAlreadyTransfered",
          "strmsgPieceAlreadyTransfered",
          "strmsgGroupAlreadyTransfered",
          "strmsgMissingIDorQty",
          "strmsgEnterDate",
          "strmsgEnterNumber",
          "strmsgNumberUsed",
          "strmsgNumberTooLong",
          "strmsgClientRequired",
          "strmsgClientUnknown",
          "strmsgClientBloquer",
          "strmsgArticleUnknown",
          "strmsgArticleBloquer",
          "strmsgPrixINdefini",
          "strmsgArticleNotOnProforma",
          "strmsgNothingSelected",
          "strstrTransferFromProforma",
          "strstrInvoiceFromProforma",
          "strmsgEngineError",
          "strmsgOperationRefused"}}};
    // Also checks the texts the windows set in code and the data layer's refusals.
    for (const auto &[section, list] : keys)
        for (const QString &key : list)
            needs(QString::fromLatin1(section), key);
    tdv::i18n::setLanguage(1);
    // On failure, every missing key is printed on one line.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
}

} // namespace
