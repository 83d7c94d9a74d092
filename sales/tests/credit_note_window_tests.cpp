// The client credit-note card and list driven as a user would: a credit note
// made whole from an invoice, lines picked and typed, Enter on the quantity,
// the list's validation with stock return, refund and deletion, and the
// printed credit note.

#include "reference_fixture.h"
#include "sales/TfmAvoir.h"
#include "sales/TfmListeAvoir.h"

#include "datalayer/documents/CreditNotePrint.h"
#include "datalayer/documents/Invoices.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/DataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/DataGrid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Forces the sales globals, adds missing schema fields, and seeds two warehouses, two stocked
// articles, a client and counters at 6, so the next invoice and credit note both take number 0007.
class CreditNoteWindows : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        saved_ = {TauxArrondi, ValidationStockVente, AllowInputCode, StampDutyOn, CheckSequentialCode};
        TauxArrondi = 100;
        ValidationStockVente = QStringLiteral("FACTURE");
        AllowInputCode = false;
        StampDutyOn = false;
        CheckSequentialCode = false;
        // YesNo questions get the `answer` field (Yes unless a test changes it). Every other box
        // is answered Ok.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return m.buttons == tdv::ui::Buttons::YesNo ? answer : int(tdv::ui::mrOk);
        });
        // For each company table that exists, any field listed in its `added` definitions but
        // absent from the database is created. Tables that do not exist are skipped.
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables()) {
            if (!company().tableExists(t.name))
                continue;
            for (const tdv::db::FieldDef &f : t.added)
                if (!company().fieldExists(t.name, f.name))
                    tdv::db::TableAdmin::addField(company(), t.name, f);
        }
        exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central'), ('D2', 'Annexe')");
        exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, Code_depot, "
             "STOCK_GERE, BLOQUE, Stock_actuel, PAMP, PU_REVIENT) VALUES "
             "(1, 'A1', 'Vis', 10, 19, 'D1', ?, ?, 50, 4, 4), (2, 'A2', 'Ecrou', 4, 7, 'D2', ?, ?, 50, 2, 2)",
             {true, false, true, false});
        // Each article starts with 50 in its own warehouse. The stock return below adds the
        // credited quantity to that figure.
        exec("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES "
             "(1, 'D1', 'A1', 50), (2, 'D2', 'A2', 50)");
        exec("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('CL01', 'Dupont', ?)", {false});
        exec("DELETE FROM Codification");
        exec("INSERT INTO Codification (Code_facture_client, Code_reg_client, Code_avoir_client) VALUES "
             "('FC', 'RC', 'AV')");
        // Counters at 6 make the invoice FC0007 and the credit note AV0007.
        exec("DELETE FROM compteur WHERE code_table IN ('FC', 'AV')");
        exec("INSERT INTO compteur (table_name, code_table, valeur) VALUES ('facture_client', 'FC', 6), "
             "('avoir_client', 'AV', 6)");
    }
    void TearDown() override
    {
        TauxArrondi = saved_.step;
        ValidationStockVente = saved_.stage;
        AllowInputCode = saved_.inputCode;
        StampDutyOn = saved_.stamp;
        CheckSequentialCode = saved_.sequential;
        ReferenceWindowTest::TearDown();
    }
    // Runs a statement through rows() and discards the result.
    void exec(const char *sql, const QVariantList &params = {})
    {
        company().rows(QString::fromUtf8(sql), params);
    }
    QVariant value(const char *sql, const QVariantList &params = {})
    {
        return company().scalar(QString::fromUtf8(sql), params);
    }
    // A saved invoice of CL01: 3 A1 at 10 (D1), 2 A2 at 4 (D2).
    int invoice()
    {
        tdv::data::InvoiceEdit inv(*module);
        EXPECT_TRUE(inv.openNew().ok());
        inv.header().edit();
        inv.header().fieldByName(QStringLiteral("Code_client"))->setAsString(QStringLiteral("CL01"));
        inv.header().post();
        for (const auto &[code, qty, pu, depot] :
             {std::tuple{"A1", 3.0, 10.0, "D1"}, std::tuple{"A2", 2.0, 4.0, "D2"}}) {
            inv.lines().append();
            inv.lines().fieldByName(QStringLiteral("Code_article"))->setAsString(QString::fromLatin1(code));
            inv.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(qty);
            inv.lines().fieldByName(QStringLiteral("Pu"))->setAsFloat(pu);
            inv.lines().fieldByName(QStringLiteral("taux_tva"))->setAsFloat(19);
            inv.lines().fieldByName(QStringLiteral("code_depot"))->setAsString(QString::fromLatin1(depot));
            inv.lines().post();
        }
        // The save is checked with EXPECT, not ASSERT, so s.id is returned even when the save
        // fails.
        const tdv::data::InvoiceSave s = inv.save();
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s.id;
    }
    // The client picker always answers CL01. The invoice picker records the invoices it was
    // offered into offeredInvoices and answers the given id.
    std::unique_ptr<TfmAvoir> card(int invoiceId)
    {
        auto c = std::make_unique<TfmAvoir>(nullptr, *module);
        c->clientPicker = [] { return std::optional<QString>(QStringLiteral("CL01")); };
        c->invoicePicker = [this, invoiceId](const QList<tdv::data::CreditableInvoice> &offered) {
            offeredInvoices = offered;
            return std::optional<int>(invoiceId);
        };
        return c;
    }
    // Looks for a label of that name first, then a line edit, so the same helper reads either kind
    // of field.
    static QString box(QWidget &w, const char *name)
    {
        if (auto *label = w.findChild<QLabel *>(QString::fromLatin1(name)))
            return label->text();
        return w.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
    }

    int answer = int(tdv::ui::mrYes);
    QList<tdv::data::CreditableInvoice> offeredInvoices;

private:
    struct Saved {
        int step;
        QString stage;
        bool inputCode, stamp, sequential;
    } saved_{};
};

TEST_F(CreditNoteWindows, InsertingEveryArticleSavesTheWholeInvoiceAtOnce)
{
    const int id = invoice();
    auto c = card(id);
    ASSERT_TRUE(c->createCreditNote());
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Création facture d'avoir"));
    EXPECT_EQ(box(*c, "lblNomClient"), QStringLiteral("Dupont"));
    press(*c, "btnFacture");
    ASSERT_EQ(offeredInvoices.size(), 1);
    // The text of the last box is printed if the card did not reach consultation.
    ASSERT_EQ(c->mode(), TfmAvoir::Mode::Consultation)
        << (boxes.isEmpty() ? "" : boxes.last().text.toStdString());
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("Modifier")));
    EXPECT_EQ(box(*c, "edCodeBase"), QStringLiteral("AV"));
    EXPECT_EQ(box(*c, "edNumAvoir"), QStringLiteral("0007"));
    EXPECT_EQ(box(*c, "edNumFacture"), QStringLiteral("FC0007"));
    // 30 + 8 and 19 % of it.
    EXPECT_EQ(box(*c, "edTotalHT"), QStringLiteral("38.00"));
    EXPECT_EQ(box(*c, "edTotalAvoir"), QStringLiteral("45.22"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM Detail_avoir WHERE ID_AVOIR = ?", {c->shownCreditNote()}).toInt(),
              2);
    EXPECT_EQ(value("SELECT Num_Avoir FROM Facture WHERE Num_Ligne = ?", {id}).toString(),
              QStringLiteral("AV0007"));

    // The invoice, fully credited, is offered no more.
    auto again = card(id);
    ASSERT_TRUE(again->createCreditNote());
    press(*again, "btnFacture");
    // The count is still 1 from the first card, which shows the picker was not called again.
    EXPECT_TRUE(offeredInvoices.size() == 1); // unchanged: the picker was not shown
    EXPECT_EQ(again->mode(), TfmAvoir::Mode::Creation);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("crédité")));
}

TEST_F(CreditNoteWindows, EnterOnTheQuantityAppendsALineNotACreditNote)
{
    const int id = invoice();
    auto c = card(id);
    ASSERT_TRUE(c->createCreditNote());
    // No to the whole-invoice question leaves the card in creation for lines typed by hand.
    answer = int(tdv::ui::mrNo); // lines entered by hand
    press(*c, "btnFacture");
    ASSERT_EQ(c->mode(), TfmAvoir::Mode::Creation);
    ASSERT_TRUE(c->addArticle(QStringLiteral("A1")));
    tdv::ui::DataGrid *grid = c->linesGrid();
    QAbstractItemModel *model = grid->model();
    grid->setCurrentIndex(model->index(0, 3)); // Qte_commande
    const int rows = model->rowCount();
    // Return on the quantity column appends a row and moves to column 0. The header still holds
    // one record, so no second credit note is started.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(model->rowCount(), rows + 1);
    EXPECT_EQ(grid->currentColumn(), 0);
    EXPECT_EQ(c->edit().header().recordCount(), 1);
    EXPECT_EQ(c->mode(), TfmAvoir::Mode::Creation);
    // Saved: one credit note, the line left empty by Enter dropped.
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmAvoir::Mode::Consultation);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Avoir").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Detail_avoir").toInt(), 1); // the empty line dropped
}

TEST_F(CreditNoteWindows, TheListValidatesWithStockReturnRefundsAndKeepsTotals)
{
    const int id = invoice();
    auto c = card(id);
    ASSERT_TRUE(c->createCreditNote());
    press(*c, "btnFacture");
    ASSERT_EQ(c->mode(), TfmAvoir::Mode::Consultation);
    const int note = c->shownCreditNote();
    c.reset();

    TfmListeAvoir list;
    list.confirmValidation = [](const QString &, const QString &) { return true; };
    ASSERT_EQ(list.rowCount(), 1);
    list.setCurrentId(note);
    // The stock-return question is answered Yes by the fixture, giving one 'E' movement per line.
    // A2 goes from 50 to 52 in D2.
    press(list, "cmdValider"); // "return the stock?" answered Yes
    EXPECT_TRUE(value("SELECT Valider FROM Avoir").toBool());
    EXPECT_EQ(value("SELECT COUNT(*) FROM Mvt_Stk WHERE Type_Mvt = 'E'").toInt(), 2);
    EXPECT_DOUBLE_EQ(
        value("SELECT Stock_actuel FROM det_dep WHERE Code_depot = 'D2' AND Code_article = 'A2'").toDouble(),
        52);
    EXPECT_EQ(list.rows().first().background, QColor(0, 255, 255));
    // Validated: neither deleted nor validated again.
    press(list, "cmdSupprimer");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Avoir").toInt(), 1);
    press(list, "cmdValider");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Mvt_Stk").toInt(), 2);

    const QString before = list.lblTotalAvoirs->text();
    // The refund equals the note's 45.22 total. The credit-note total is unchanged and the row
    // colour changes.
    press(list, "cmdRembourser");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Remboursement").toInt(), 1);
    EXPECT_DOUBLE_EQ(value("SELECT Montant_Remboursement FROM Remboursement").toDouble(), 45.22);
    EXPECT_EQ(list.lblTotalRembourse->text(), QStringLiteral("45.22"));
    EXPECT_EQ(list.lblTotalAvoirs->text(), before);
    EXPECT_EQ(list.rows().first().background, QColor(255, 255, 0));
}

TEST_F(CreditNoteWindows, TheCreditNotePrintsThroughItsDocumentModel)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext needed";
    const int id = invoice();
    const tdv::data::CreditNoteSave s =
        tdv::data::creditWholeInvoice(*module, QStringLiteral("CL01"), id, QDate(2026, 4, 2));
    ASSERT_TRUE(s.ok()) << s.text().toStdString();
    QTemporaryDir dir;
    const QString pdf = dir.path() + QStringLiteral("/avoir.pdf");
    // The export returns 1 here.
    EXPECT_EQ(tdv::data::exportCreditNotePdf(*module, s.id, pdf), 1);
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // pdftotext is given 20 seconds. "-layout" keeps each printed value on its own text run so
    // contains() can find it.
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const char *shown : {"AVOIR", "AV0007", "FC0007", "02/04/2026", "Dupont", "Vis", "Ecrou", "45.22"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
}

// The card and the printed credit note as pictures, written into the folder
// TRADIVO_SCREENS_DIR names.
TEST_F(CreditNoteWindows, DISABLED_RendersTheCardAndThePrintedCreditNote)
{
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write; pdftoppm needed";
    // Replaced with a single row so the printout header shows only these company details.
    exec("DELETE FROM Parametre");
    exec("INSERT INTO Parametre (Denomination, Adresse_champ_1, Ville, Tel, Email, Reg_Com, code_fis, "
         "art_imp) "
         "VALUES ('Sarl Bati-Matériaux du Centre', '12 boulevard de l''Indépendance', '16000 Alger', "
         "'021 45 67 89', 'contact@batimat.dz', '16/00-0123456 B 12', '000216012345678', '16012345678')");
    exec("UPDATE Client SET nom = 'Quincaillerie Mansouri' WHERE Code_client = 'CL01'");
    exec("UPDATE Article SET Nom_Article = 'Vis inox 6x40 (boîte de 100)' WHERE Code_article = 'A1'");
    exec("UPDATE Article SET Nom_Article = 'Écrou hexagonal M6 (boîte de 100)' WHERE Code_article = 'A2'");
    const int id = invoice();
    auto c = card(id);
    ASSERT_TRUE(c->createCreditNote());
    press(*c, "btnFacture");
    c->show();
    QApplication::processEvents();
    EXPECT_TRUE(c->grab().save(target + QStringLiteral("/credit-note-card-fr.png")));
    QTemporaryDir dir;
    const QString pdf = dir.path() + QStringLiteral("/avoir.pdf");
    ASSERT_EQ(tdv::data::exportCreditNotePdf(*module, c->shownCreditNote(), pdf), 1);
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"),
                                                       QStringLiteral("60"), QStringLiteral("-singlefile"),
                                                       pdf, target + QStringLiteral("/credit-note-print")}),
        0);
}

} // namespace
