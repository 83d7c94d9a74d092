// The client invoice card driven as a user would: a new invoice through the
// client pick-list, the article picker and a scanned bar code, typed
// quantities, discounts and freight, saved and checked in the stored rows;
// cancel, modification, deletion and the navigation over stored invoices.

#include "catalogue/ExtraTax.h"
#include "platform/ui/NumericEdit.h"
#include "reference_fixture.h"
#include "sales/Clients.h"
#include "sales/PaymentDialogs.h"
#include "sales/TfmFacture.h"
#include "sales/TfrmDepotRetrait.h"
#include "shell/TfrmInputBoxNumeric.h"

#include "datalayer/documents/InvoiceLines.h"
#include "datalayer/documents/InvoicePrint.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/Errors.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"
#include "platform/ui/kit/LookupField.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <span>

namespace {

// The text of a PDF, pages separated by form feeds.
QStringList pdfPages(const QString &pdf)
{
    // -layout keeps each printed row's columns on one text line. The output file "-" sends the
    // text to standard output, which is read once the process ends or the 20-second wait runs out.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(20000);
    // pdftotext ends each page with a form feed. The empty pieces after the last one are removed,
    // so the list's size is the number of pages that carry text.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// An amount as the report shows it ("3 240.00").
double shownAmount(QString text)
{
    // Worked cases: "3 240.00" loses its space and reads 3240. In "3,240.00" the comma is a
    // thousands mark, because a dot is present, so it is dropped: 3240. In "3240,50" the lone
    // comma becomes the decimal point: 3240.5.
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    if (text.contains(QLatin1Char(',')) && text.contains(QLatin1Char('.')))
        text.remove(QLatin1Char(','));
    return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

class InvoiceCard : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first so company() and module exist. The ten settings below
        // are saved before being overwritten, and TearDown writes them back.
        ReferenceWindowTest::SetUp();
        saved_ = {TauxArrondi,          ValidationStockVente, AllowInputCode,     StampDutyOn,
                  CheckSequentialCode,  TauxTimbre,           MaxEcheanceAllowed, StampMode,
                  AllowDeleteReglement, DelaiEcheance};
        // Known values for the settings the expected figures depend on. FACTURE means invoices,
        // not notes, create the pending-stock rows checked below.
        TauxArrondi = 100;
        ValidationStockVente = QStringLiteral("FACTURE");
        AllowInputCode = false;
        StampDutyOn = false;
        CheckSequentialCode = false;
        // Every message is recorded in boxes rather than shown. A Yes/No question gets answer, and
        // any other box gets Ok, so tests count and read refusals after the fact.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return m.buttons == tdv::ui::Buttons::YesNo ? answer : int(tdv::ui::mrOk);
        });
        // A folder in use has the fields its upgrade appends.
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables()) {
            if (!company().tableExists(t.name))
                continue;
            for (const tdv::db::FieldDef &f : t.added)
                if (!company().fieldExists(t.name, f.name))
                    tdv::db::TableAdmin::addField(company(), t.name, f);
        }
        // A1 is priced 10 at 19 % in D1, and A2 4 at 7 % in D2, both stocked at 50. A3 is blocked
        // with no stock, for the blocked-article refusal, until a test unblocks it. The parameters
        // fill STOCK_GERE and BLOQUE in pairs.
        exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central'), ('D2', 'Annexe')");
        exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, Code_depot, "
             "STOCK_GERE, BLOQUE, Stock_actuel) VALUES (1, 'A1', 'Vis', 10, 19, 'D1', ?, ?, 50), "
             "(2, 'A2', 'Ecrou', 4, 7, 'D2', ?, ?, 50), (3, 'A3', 'Bloqué', 5, 19, 'D1', ?, ?, 0)",
             {true, false, true, false, true, true});
        // The bar code 6130002 belongs to A2, so scanning it adds A2, and scanning it on an
        // invoice that already has A2 is refused.
        exec("INSERT INTO Art_anx (Num_Ligne, Code_article, Code_barre) VALUES (1, 'A2', '6130002')");
        // CL02 is exempt, so every line of its invoices is stored at 0 % VAT.
        exec("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('CL01', 'Dupont', ?), "
             "('CL02', 'Exempt', ?)",
             {false, true});
        exec("DELETE FROM Codification");
        // Only the invoice and payment prefixes are set, FC and RC. With the counter at 6, the
        // first saved invoice is FC0007 and the second FC0008.
        exec("INSERT INTO Codification (Code_facture_client, Code_reg_client) VALUES ('FC', 'RC')");
        exec("DELETE FROM compteur WHERE code_table = 'FC'");
        exec("INSERT INTO compteur (table_name, code_table, valeur) VALUES ('facture_client', 'FC', 6)");
    }
    void TearDown() override
    {
        TauxArrondi = saved_.step;
        ValidationStockVente = saved_.stage;
        AllowInputCode = saved_.inputCode;
        StampDutyOn = saved_.stamp;
        CheckSequentialCode = saved_.sequential;
        TauxTimbre = saved_.stampRate;
        MaxEcheanceAllowed = saved_.maxEcheances;
        StampMode = saved_.stampMode;
        AllowDeleteReglement = saved_.deletePayments;
        DelaiEcheance = saved_.delai;
        ClientBloque = saved_.blockedClients;
        ReferenceWindowTest::TearDown();
    }
    void exec(const char *sql, const QVariantList &params = {})
    {
        company().rows(QString::fromUtf8(sql), params);
    }
    double money(const QString &sql, const QVariantList &params = {})
    {
        return company().scalar(sql, params).toDouble();
    }
    std::unique_ptr<TfmFacture> card(const QString &client = QStringLiteral("CL01"))
    {
        auto c = std::make_unique<TfmFacture>(nullptr, *module);
        // The client picker always answers the given code. An empty code behaves as a chosen empty
        // client, so a cancelled picker must be installed separately.
        c->clientPicker = [client] { return std::optional<QString>(client); };
        // Each press of the article button takes the next queued code. An empty queue answers like
        // a cancelled picker.
        c->articlePicker = [this]() -> std::optional<QString> {
            if (picks.isEmpty())
                return std::nullopt;
            return picks.takeFirst();
        };
        return c;
    }
    // Types into the current line of the card's lines.
    static void type(TfmFacture &c, const char *article, double qty, double discount = 0)
    {
        // Walks from the first line to the line of the given article, failing the test there if
        // none exists. Both quantity and discount are written, so leaving the default 0 clears an
        // earlier discount. For example, type(c, "A2", 3, 10) gives 3 of A2 at 10 %.
        tdv::db::Table &l = c.edit().lines();
        for (l.first(); !l.eof(); l.next())
            if (l.fieldByName(QStringLiteral("Code_article"))->asString() == QLatin1String(article))
                break;
        ASSERT_FALSE(l.eof()) << article;
        l.edit();
        l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(qty);
        l.fieldByName(QStringLiteral("Taux_remise"))->setAsFloat(discount);
        l.post();
    }
    static QString box(TfmFacture &c, const char *name)
    {
        if (auto *label = c.findChild<QLabel *>(QString::fromLatin1(name)))
            return label->text();
        return c.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
    }
    static void typeBox(TfmFacture &c, const char *name, const QString &text)
    {
        // setText does not emit editingFinished, so the signal is emitted by hand for the card to
        // take the typed value, as it does when the user leaves the box.
        auto *edit = c.findChild<QLineEdit *>(QString::fromLatin1(name));
        edit->setText(text);
        Q_EMIT edit->editingFinished();
    }
    // An invoice saved through the card: its id.
    int saveInvoice(const QString &client, const QStringList &articles)
    {
        // EXPECT is used rather than ASSERT because the helper returns a value. On failure the id
        // of whatever the card shows is returned, and the test goes on to report its own
        // mismatches.
        auto c = card(client);
        EXPECT_TRUE(c->createInvoice());
        for (const QString &a : articles)
            EXPECT_TRUE(c->addArticle(a));
        press(*c, "btnSave");
        EXPECT_EQ(c->mode(), TfmFacture::Mode::Consultation);
        return c->shownInvoice();
    }
    QStringList lineRows(int id)
    {
        QStringList out;
        // One string per stored line, in article order: code, quantity, unit price, discount rate,
        // VAT rate, warehouse. For example, "A2 3 4 10 7 D2". Doubles pass through arg, so whole
        // numbers print without decimals.
        for (const QVariantList &r : company().rows(
                 QStringLiteral(
                     "SELECT Code_article, Qte_commande, Pu, Taux_remise, taux_tva, code_depot FROM "
                     "facture_ligne WHERE id_fact = ? ORDER BY Code_article"),
                 {id}))
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(r.value(0).toString())
                       .arg(r.value(1).toDouble())
                       .arg(r.value(2).toDouble())
                       .arg(r.value(3).toDouble())
                       .arg(r.value(4).toDouble())
                       .arg(r.value(5).toString());
        return out;
    }

    // Dialog answers: a split in three instalments, a cash payment.
    static int splitInThree(TfrmEcheance &split)
    {
        // The split is chosen by number of instalments, three of them. show() comes before ok() so
        // the dialog runs in its displayed state, and result() is what the card gets back.
        split.rbNombre->setChecked(true);
        split.edValeur->setText(QStringLiteral("3"));
        split.show();
        split.ok();
        return split.result();
    }
    static int payInCash(TfrmFicheReglement &card)
    {
        // Cash is chosen by its label. findText gives -1 when no mode carries that label.
        card.edMode->setCurrentIndex(card.edMode->findText(QStringLiteral("Espèce")));
        card.show();
        card.ok();
        return card.result();
    }

    bool invoicesLockedElsewhere()
    {
        // A second connection is opened on the same session and alias. The lock on Facture
        // succeeds only when no other connection holds it, and it is released at once, so the
        // probe itself leaves nothing locked. An engine error is read as the table being locked
        // elsewhere.
        tdv::db::Database other(&module->Session1, QStringLiteral("other"));
        other.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        other.open();
        try {
            other.lockTable(QStringLiteral("Facture"));
            other.unlockTable(QStringLiteral("Facture"));
            return false;
        } catch (const tdv::db::EngineError &) {
            return true;
        }
    }

    // The answer given to every Yes/No question. Yes unless a test changes it.
    int answer = int(tdv::ui::mrYes);
    // Article codes handed out one per press of the article button, front first.
    QStringList picks;

private:
    struct Saved {
        int step;
        QString stage;
        bool inputCode, stamp, sequential;
        double stampRate;
        int maxEcheances;
        QString stampMode;
        bool deletePayments;
        int delai;
        bool blockedClients;
    } saved_{};
};

TEST_F(InvoiceCard, NewInvoiceFromPickerAndBarCodeIsNumberedStoredAndShown)
{
    auto c = card();
    // A new card starts in consultation. createInvoice switches it to creation, with CL01 taken
    // from the picker and shown as not exempt.
    ASSERT_TRUE(c->createInvoice());
    EXPECT_EQ(c->mode(), TfmFacture::Mode::Creation);
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Création facture"));
    EXPECT_EQ(box(*c, "lblExonerer"), QStringLiteral("Non"));
    picks = {QStringLiteral("A1")};
    // The button pops A1 from picks. The bar code then adds A2 without the picker, so both ways of
    // adding a line are used on one invoice.
    press(*c, "btnArticle");
    auto *scan = c->findChild<QLineEdit *>(QStringLiteral("edCodeBarre"));
    scan->setText(QStringLiteral("6130002"));
    Q_EMIT scan->returnPressed();
    type(*c, "A2", 3, 10);
    auto *note = c->findChild<QLineEdit *>(QStringLiteral("edNote"));
    ASSERT_NE(note, nullptr);
    // The note is typed key by key, as a user types it, rather than set in one call.
    QTest::keyClicks(note, QStringLiteral("Livraison le matin"));
    typeBox(*c, "edFraisPort", QStringLiteral("100"));
    typeBox(*c, "edTvaFraisPort", QStringLiteral("19"));
    // Gross 10 + 12, discount 1.20, VAT 1.90 + 0.756, freight 100 + 19.
    EXPECT_EQ(box(*c, "edTotalHT"), QStringLiteral("22.00"));
    EXPECT_EQ(box(*c, "edTotalTVA"), QStringLiteral("2.66"));
    // The tax box adds the goods' VAT to the freight's: 2.66 + 19 = 21.66.
    EXPECT_EQ(box(*c, "edTotauxTaxes"), QStringLiteral("21.66"));
    // 22 − 1.20 discount + 2.656 VAT + 100 freight + 19 freight VAT = 142.456, shown as 142.46.
    EXPECT_EQ(box(*c, "edTotalTTC"), QStringLiteral("142.46"));
    EXPECT_TRUE(boxes.isEmpty());

    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation)
        << (boxes.isEmpty() ? "" : boxes.last().text.toStdString());
    const int id = c->shownInvoice();
    EXPECT_EQ(company().scalar("SELECT Num_Fact FROM Facture WHERE Num_Ligne = ?", {id}).toString(),
              QStringLiteral("FC0007"));
    EXPECT_EQ(lineRows(id),
              (QStringList{QStringLiteral("A1 1 10 0 19 D1"), QStringLiteral("A2 3 4 10 7 D2")}));
    // The header stores the gross 22 as Total_ht and keeps the 1.20 discount in its own field.
    EXPECT_DOUBLE_EQ(money("SELECT Total_ht FROM Facture WHERE Num_Ligne = ?", {id}), 22);
    EXPECT_DOUBLE_EQ(money("SELECT Montant_Remise FROM Facture WHERE Num_Ligne = ?", {id}), 1.2);
    EXPECT_DOUBLE_EQ(money("SELECT Total_tva FROM Facture WHERE Num_Ligne = ?", {id}), 2.66);
    EXPECT_DOUBLE_EQ(money("SELECT frais_port FROM Facture WHERE Num_Ligne = ?", {id}), 100);
    EXPECT_EQ(company().scalar("SELECT Note FROM Facture WHERE Num_Ligne = ?", {id}).toString(),
              QStringLiteral("Livraison le matin"));
    // One open line of the whole amount to pay; each stock line waits as pending stock.
    EXPECT_DOUBLE_EQ(
        money("SELECT SUM(Montant_Reg) FROM Reglement_Client WHERE id_fact = ? AND Regler = ?", {id, false}),
        142.46);
    // Both lines are stock-managed articles, so the invoice leaves two pending-stock rows under
    // its number FC0007.
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM encours_stock WHERE Num_Piece = 'FC0007'").toInt(), 2);
    // The card shows what was stored.
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Factures clients - (Consultation)"));
    // The stored number FC0007 is shown split, with the prefix FC and the digits 0007 in separate
    // boxes.
    EXPECT_EQ(box(*c, "edCodeBase"), QStringLiteral("FC"));
    EXPECT_EQ(box(*c, "edNumFacture"), QStringLiteral("0007"));
    EXPECT_EQ(box(*c, "edTotalTTC"), QStringLiteral("142.46"));
    EXPECT_EQ(box(*c, "edTotauxTaxes"), QStringLiteral("21.66"));
    EXPECT_TRUE(c->linesGrid()->isReadOnly());
    // Each line shows its article's name and its amount net of discount.
    tdv::db::DataSet *shown = c->linesGrid()->dataSource()->dataSet();
    // The last shown line is A2, Ecrou. Its 3 × 4 = 12 less 10 % is 10.80.
    shown->last();
    EXPECT_EQ(shown->fieldByName(QStringLiteral("Designation"))->asString(), QStringLiteral("Ecrou"));
    EXPECT_DOUBLE_EQ(shown->fieldByName(QStringLiteral("Montant_HT"))->asFloat(), 10.8);
}

TEST_F(InvoiceCard, LineEntryRefusalsAddNothing)
{
    struct Case {
        const char *what;
        const char *client; // empty: the pick-list was cancelled
        QStringList first;  // added before
        const char *article;
        const char *barcode;
        const char *message; // part of the refusal
    };
    // Each case must end in exactly one message that contains its keyword, compared
    // case-insensitively, with no line added beyond those in first.
    const Case cases[] = {
        {"no client yet", "", {}, "A1", nullptr, "client"},
        {"article twice", "CL01", {QStringLiteral("A2")}, nullptr, "6130002", "déjà"},
        {"picked twice", "CL01", {QStringLiteral("A1")}, "A1", nullptr, "déjà"},
        {"unknown bar code", "CL01", {}, nullptr, "999", "999"},
        {"blocked article", "CL01", {}, "A3", nullptr, "A3"},
        {"unknown article", "CL01", {}, "ZZ", nullptr, "ZZ"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        auto c = card(QString::fromUtf8(k.client));
        // An empty client code selects a picker that returns nothing, as if the pick-list was
        // cancelled.
        if (!*k.client)
            c->clientPicker = [] { return std::optional<QString>(); };
        ASSERT_TRUE(c->createInvoice());
        for (const QString &a : k.first)
            ASSERT_TRUE(c->addArticle(a));
        boxes.clear();
        // A case with an article goes through addArticle, and a case without one scans its bar
        // code.
        const bool added = k.article ? c->addArticle(QString::fromUtf8(k.article))
                                     : c->scanBarcode(QString::fromUtf8(k.barcode));
        EXPECT_FALSE(added);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.front().text.contains(QString::fromUtf8(k.message), Qt::CaseInsensitive))
            << boxes.front().text.toStdString();
        EXPECT_EQ(c->edit().lines().recordCount(), k.first.size());
        // Each case is cancelled, so at the end no invoice has been written.
        press(*c, "btnCancel");
    }
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture").toInt(), 0);
}

TEST_F(InvoiceCard, ExemptClientLinesCarryNoVat)
{
    const int id = saveInvoice(QStringLiteral("CL02"), {QStringLiteral("A1"), QStringLiteral("A2")});
    // Both lines carry 0 % VAT, so the single payment line is the bare 10 + 4 = 14.
    EXPECT_EQ(lineRows(id), (QStringList{QStringLiteral("A1 1 10 0 0 D1"), QStringLiteral("A2 1 4 0 0 D2")}));
    EXPECT_DOUBLE_EQ(money("SELECT Total_tva FROM Facture WHERE Num_Ligne = ?", {id}), 0);
    EXPECT_DOUBLE_EQ(money("SELECT Montant_Reg FROM Reglement_Client WHERE id_fact = ?", {id}), 14);
}

TEST_F(InvoiceCard, RefusedSaveKeepsEverythingAndCancelWritesNothing)
{
    auto c = card();
    ASSERT_TRUE(c->createInvoice());
    ASSERT_TRUE(c->addArticle(QStringLiteral("A1")));
    ASSERT_TRUE(c->addArticle(QStringLiteral("A2")));
    // A quantity of 0 is refused as it is typed; a line left without one is
    // refused by the save.
    EXPECT_THROW(type(*c, "A2", 0), tdv::SilentAbort);
    // The throw left type() before post, so the line still holds the refused 0 in edit. cancel()
    // below drops it and keeps A2's earlier quantity.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.startsWith(QStringLiteral("Valeur incorrecte")))
        << boxes.front().text.toStdString();
    boxes.clear();
    tdv::db::Table &lines = c->edit().lines();
    lines.cancel();
    // A bare line with an article code and no quantity makes three lines. The save must refuse it,
    // naming the quantity.
    lines.append();
    lines.fieldByName(QStringLiteral("Code_article"))->setAsString(QStringLiteral("A2"));
    lines.post();
    press(*c, "btnSave");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("qté"))) << boxes.front().text.toStdString();
    EXPECT_EQ(c->mode(), TfmFacture::Mode::Creation);
    // The refused save keeps the creation mode and all three lines, so nothing typed is lost.
    EXPECT_EQ(c->edit().lines().recordCount(), 3);
    // Another workstation cannot invoice meanwhile.
    EXPECT_TRUE(invoicesLockedElsewhere());
    // Closing asks first: No keeps the card and what was typed.
    answer = int(tdv::ui::mrNo);
    // The card must be visible for close() to go through its question. Answered No, it stays open
    // with its lines.
    c->show();
    boxes.clear();
    c->close();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->mode(), TfmFacture::Mode::Creation);
    EXPECT_EQ(c->edit().lines().recordCount(), 3);
    answer = int(tdv::ui::mrYes);
    // Cancelling writes nothing. The counter is still 6 because a number is only taken on save,
    // and the lock on Facture is released.
    press(*c, "btnCancel");
    EXPECT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture").toInt(), 0);
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM facture_ligne").toInt(), 0);
    EXPECT_EQ(company().scalar("SELECT valeur FROM compteur WHERE code_table = 'FC'").toInt(), 6);
    EXPECT_FALSE(invoicesLockedElsewhere());
}

TEST_F(InvoiceCard, ModifyNavigateAndDeleteStoredInvoices)
{
    const int first = saveInvoice(QStringLiteral("CL01"), {QStringLiteral("A1")});
    const int second = saveInvoice(QStringLiteral("CL02"), {QStringLiteral("A2")});
    auto c = card();
    // Stepping by 2 is expected to land on the second stored invoice, FC0008 of the exempt CL02.
    c->step(2);
    EXPECT_EQ(c->shownInvoice(), second);
    EXPECT_EQ(box(*c, "edNumFacture"), QStringLiteral("0008"));
    EXPECT_EQ(box(*c, "lblExonerer"), QStringLiteral("Oui"));
    press(*c, "btnFirst");
    EXPECT_EQ(c->shownInvoice(), first);
    // The first invoice: 1 × 10 at 19 % = 11.90.
    EXPECT_EQ(box(*c, "edTotalTTC"), QStringLiteral("11.90"));

    // Modification: a second article, the number kept; a third one added and taken away.
    press(*c, "btnModifier");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Modification);
    ASSERT_TRUE(c->addArticle(QStringLiteral("A2")));
    // A3 is unblocked in the table so it can be added. It becomes the current line, which
    // btnDeleteLine then removes, leaving A1 and A2.
    exec("UPDATE Article SET BLOQUE = ? WHERE Code_article = 'A3'", {false});
    ASSERT_TRUE(c->addArticle(QStringLiteral("A3")));
    EXPECT_EQ(c->edit().lines().fieldByName(QStringLiteral("Code_article"))->asString(),
              QStringLiteral("A3"));
    press(*c, "btnDeleteLine");
    EXPECT_EQ(c->edit().lines().recordCount(), 2);
    type(*c, "A1", 2);
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    EXPECT_EQ(company().scalar("SELECT Num_Fact FROM Facture WHERE Num_Ligne = ?", {first}).toString(),
              QStringLiteral("FC0007"));
    EXPECT_EQ(lineRows(first),
              (QStringList{QStringLiteral("A1 2 10 0 19 D1"), QStringLiteral("A2 1 4 0 7 D2")}));
    // 2 × 10 × 1.19 = 23.80, plus 4 × 1.07 = 4.28, gives 28.08. The number FC0007 is kept, and the
    // counter stays at 8 after the two earlier saves.
    EXPECT_EQ(box(*c, "edTotalTTC"), QStringLiteral("28.08"));
    EXPECT_EQ(company().scalar("SELECT valeur FROM compteur WHERE code_table = 'FC'").toInt(), 8);

    // Deletion asks first; No keeps the invoice.
    answer = int(tdv::ui::mrNo);
    // With No, the question names FC0007 and the invoice row stays.
    boxes.clear();
    press(*c, "btnSupprimer");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("FC0007")));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture WHERE Num_Ligne = ?", {first}).toInt(), 1);
    answer = int(tdv::ui::mrYes);
    press(*c, "btnSupprimer");
    // With Yes, the invoice, its lines and its payment lines are gone, and its pending stock too.
    for (const char *sql : {"SELECT COUNT(*) FROM Facture WHERE Num_Ligne = ?",
                            "SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?",
                            "SELECT COUNT(*) FROM Reglement_Client WHERE id_fact = ?"})
        EXPECT_EQ(company().scalar(QString::fromLatin1(sql), {first}).toInt(), 0) << sql;
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM encours_stock WHERE Num_Piece = 'FC0007'").toInt(), 0);
    // The other invoice is untouched and shown.
    EXPECT_EQ(c->shownInvoice(), second);
    EXPECT_EQ(lineRows(second), QStringList{QStringLiteral("A2 1 4 0 0 D2")});
}

TEST_F(InvoiceCard, PaymentsTabSettlesCancelsAndSplitsThroughTheDialogs)
{
    // Stamp duty is charged on cash at 1 %, with up to four instalments allowed and open payment
    // lines deletable.
    StampDutyOn = true;
    StampMode.clear();
    TauxTimbre = 1; // 1 % of a cash payment
    MaxEcheanceAllowed = 4;
    AllowDeleteReglement = true;
    // Payment modes live in the common database. They are replaced so that cash and a waiting mode
    // are the only choices.
    common().exec("DELETE FROM REGLEMENT");
    common().exec(
        "INSERT INTO REGLEMENT (CODE_REG, LIBELLE, TYPE, Num_Code_Reg) VALUES ('ESP', 'Espèce', 'E', 1), "
        "('ATT', 'En attente', 'A', 9)");
    // 1 000 to pay: an exempt client, 100 at 10.
    auto c = card(QStringLiteral("CL02"));
    ASSERT_TRUE(c->createInvoice());
    ASSERT_TRUE(c->addArticle(QStringLiteral("A1")));
    type(*c, "A1", 100);
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    const int id = c->shownInvoice();
    const auto lines = [&] {
        QStringList out;
        for (const QVariantList &r :
             company().rows(QStringLiteral("SELECT Montant_Reg, Regler, Num_Reg FROM Reglement_Client WHERE "
                                           "id_fact = ? ORDER BY Montant_Reg DESC, Num_Ligne"),
                            {id}))
            out << QStringLiteral("%1 %2 %3")
                       .arg(r.value(0).toDouble())
                       .arg(r.value(1).toBool() ? "settled" : "open")
                       .arg(r.value(2).toString());
        return out;
    };
    const auto stamp = [&] { return money("SELECT Montant_timbre FROM Facture WHERE Num_Ligne = ?", {id}); };
    // Before any settlement there is one open line of the whole 1000, and its payment number is
    // all zeros.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("1000 open 000000")});
    ASSERT_EQ(c->paymentGrid()->rowCount(), 1);

    // Settling in cash: 1 000 plus the stamp, the invoice's stamp total up.
    c->onPaymentCard = [](TfrmFicheReglement &card) {
        card.edMode->setCurrentIndex(card.edMode->findText(QStringLiteral("Espèce")));
        card.show();
        card.ok();
        return card.result();
    };
    // The card's payment dialog will choose cash. Row 0 is the single open line.
    c->setCurrentPayment(0);
    press(*c, "cmnRegler");
    // 1000 + 1 % stamp = 1010 settled. The number RC000001 is the first under the RC prefix, and
    // the invoice's stamp total becomes 10.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("1010 settled RC000001")});
    EXPECT_DOUBLE_EQ(stamp(), 10);
    // Column 3 of the grid shows the settled flag. The balance label ends with 0.00 once the whole
    // amount is settled.
    EXPECT_EQ(c->paymentGrid()->item(0, 3)->text(), QStringLiteral("Oui"));
    EXPECT_EQ(box(*c, "edTimbre"), QStringLiteral("10.00"));
    EXPECT_TRUE(box(*c, "lblResteAregler").endsWith(QStringLiteral(" 0.00")));
    // Settling it again is refused.
    boxes.clear();
    // The same line is already settled, so exactly one refusal is recorded and the stored line is
    // unchanged.
    press(*c, "cmnRegler");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("1010 settled RC000001")});

    // Modifying the settlement: its reference changes, the amount and the stamp stay.
    c->onPaymentCard = [](TfrmFicheReglement &card) {
        card.edReference->setText(QStringLiteral("REF-42"));
        card.show();
        card.ok();
        return card.result();
    };
    // Editing changes only the reference. The settled amount 1010 and the stamp 10 stay as they
    // were.
    press(*c, "cmnEditReglement");
    EXPECT_EQ(company()
                  .scalar("SELECT Reference_Paiement FROM Reglement_Client WHERE id_fact = ?", {id})
                  .toString(),
              QStringLiteral("REF-42"));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("1010 settled RC000001")});
    EXPECT_DOUBLE_EQ(stamp(), 10);
    // A settled line is never deleted here.
    boxes.clear();
    // Deleting open lines is allowed by the settings, but a settled line is still refused with one
    // message.
    press(*c, "cmnDeleteReglement");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("1010 settled RC000001")});

    // Cancelling the settlement: an open line of 1 000 again, no stamp.
    press(*c, "cmnCancelReglement");
    // Cancelling restores the open 1000, without the stamp, and the invoice's stamp total drops
    // back to 0.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("1000 open RC000000")});
    EXPECT_DOUBLE_EQ(stamp(), 0);
    EXPECT_TRUE(box(*c, "lblResteAregler").endsWith(QStringLiteral(" 1000.00")));

    // Split in three at a step of 0.01.
    c->onSplit = [](TfrmEcheance &split) {
        split.rbNombre->setChecked(true);
        split.edValeur->setText(QStringLiteral("3"));
        split.show();
        split.ok();
        return split.result();
    };
    // 1000 / 3 gives 333.33 three times, which is 999.99. The missing cent goes to the first
    // instalment: 333.34 + 333.33 + 333.33 = 1000.
    c->setCurrentPayment(0);
    press(*c, "cmnEcheancer");
    EXPECT_EQ(lines(),
              (QStringList{QStringLiteral("333.34 open RC000000"), QStringLiteral("333.33 open RC000001"),
                           QStringLiteral("333.33 open RC000002")}));
    EXPECT_EQ(c->paymentGrid()->rowCount(), 3);
    // An open instalment can be deleted.
    c->setCurrentPayment(2);
    // Column 0 holds each payment line's stored Num_Ligne as its user data, which the query below
    // deletes by.
    const int deleted = c->paymentGrid()->item(2, 0)->data(Qt::UserRole).toInt();
    press(*c, "cmnDeleteReglement");
    EXPECT_EQ(
        company().scalar("SELECT COUNT(*) FROM Reglement_Client WHERE Num_Ligne = ?", {deleted}).toInt(), 0);
    EXPECT_EQ(c->paymentGrid()->rowCount(), 2);
    // No down payment to cancel: refused, nothing changed.
    boxes.clear();
    // The invoice has no down payment, so cancelling one is refused with one message and the grid
    // keeps its two rows.
    press(*c, "mnCancelAcompte");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(c->paymentGrid()->rowCount(), 2);
}

TEST_F(InvoiceCard, OtherTaxesRecalculationAndHeaderPickLists)
{
    common().exec("DELETE FROM taxe");
    // The first tax is the 19 % VAT. The second is a 2 % rate-based tax that is not VAT, the only
    // one the tax dialog may add.
    common().exec("INSERT INTO taxe (Code_taxe, Libelle, Taux, ordre, IsTaxByRate, IsTva) VALUES "
                  "(1, 'TVA 19', 19, 0, ?, ?), (7, 'Taxe formation', 2, 1, ?, ?)",
                  {true, true, true, false});
    common().exec("DELETE FROM mode_expedition");
    common().exec(
        "INSERT INTO mode_expedition (EXP_ID, LIBELLE) VALUES (1, 'Transporteur'), (2, 'Enlèvement')");
    common().exec("DELETE FROM REGLEMENT");
    common().exec("INSERT INTO REGLEMENT (CODE_REG, LIBELLE, TYPE, Num_Code_Reg) VALUES "
                  "('ESP', 'Espèce', 'E', 1), ('CHB', 'Chèque bancaire', 'C', 3)");
    auto c = card();
    // The code picker answers 2 for the shipping list, the Enlèvement row, and 3 for any other
    // list. 3 is the Num_Code_Reg of the cheque mode.
    c->codePicker = [](const QString &entry) {
        return std::optional<QString>(entry == QLatin1String("ModeExpedition") ? QStringLiteral("2")
                                                                               : QStringLiteral("3"));
    };
    // The header pick-lists in creation: 100 at 19 %, carried by a shipping
    // and a payment mode.
    ASSERT_TRUE(c->createInvoice());
    // One line of 10 at 10 gives 100 before tax and 119 with its 19 % VAT.
    ASSERT_TRUE(c->addArticle(QStringLiteral("A1")));
    type(*c, "A1", 10);
    c->pickShippingMode();
    c->pickPaymentMode();
    EXPECT_EQ(box(*c, "edExpedition"), QStringLiteral("Enlèvement"));
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    const int id = c->shownInvoice();
    EXPECT_EQ(company().scalar("SELECT expedition_id FROM Facture WHERE Num_Ligne = ?", {id}).toInt(), 2);
    EXPECT_EQ(company().scalar("SELECT mode_reglement FROM Facture WHERE Num_Ligne = ?", {id}).toString(),
              QStringLiteral("Chèque bancaire"));
    EXPECT_EQ(box(*c, "edExpedition"), QStringLiteral("Enlèvement"));
    EXPECT_EQ(box(*c, "edModeReglement"), QStringLiteral("Chèque bancaire"));
    // In consultation the pick-lists are refused.
    boxes.clear();
    // In consultation the shipping pick-list is refused with one message, and the stored mode
    // stays 2.
    c->codePicker = [](const QString &) { return std::optional<QString>(QStringLiteral("1")); };
    c->pickShippingMode();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(company().scalar("SELECT expedition_id FROM Facture WHERE Num_Ligne = ?", {id}).toInt(), 2);

    // An other tax of 2 %: stored, in the tab and in the totals.
    QString chosen = QStringLiteral("Taxe formation");
    // The tax dialog chooses the tax by the label held in chosen, so the loop below can change it
    // before each press.
    c->onAddTax = [&](TfrmAddTaxe &dialog) {
        dialog.cboTaxe->setCurrentIndex(dialog.cboTaxe->findText(chosen));
        dialog.show();
        dialog.ok();
        return dialog.result();
    };
    press(*c, "cmnAddTax");
    // 2 % of the 100 base is 2. The total becomes 100 + 19 + 2 = 121.00.
    EXPECT_DOUBLE_EQ(money("SELECT montant FROM facturecli_taxe WHERE fact_id = ?", {id}), 2);
    ASSERT_EQ(c->taxGrid()->rowCount(), 1);
    EXPECT_EQ(c->taxGrid()->item(0, 1)->text(), QStringLiteral("Taxe formation"));
    EXPECT_EQ(box(*c, "edAutreTaxe"), QStringLiteral("2.00"));
    EXPECT_EQ(box(*c, "edTotalTTC"), QStringLiteral("121.00"));
    EXPECT_EQ(box(*c, "lblTotalTaxe"), QStringLiteral("2.00"));
    // The VAT, or the same tax again: refused, nothing added.
    for (const char *tax : {"TVA 19", "Taxe formation"}) {
        // The VAT and the tax already on the invoice are both refused, one message each, with
        // still one stored tax row.
        chosen = QString::fromUtf8(tax);
        boxes.clear();
        press(*c, "cmnAddTax");
        EXPECT_EQ(boxes.size(), 1) << tax;
        EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM facturecli_taxe WHERE fact_id = ?", {id}).toInt(),
                  1);
    }
    // Outside consultation: refused before the dialog.
    ASSERT_TRUE(c->modifyInvoice());
    // While the invoice is modified, adding and removing a tax are each refused before the dialog,
    // which makes two messages. Cancelling returns to consultation with the tax row untouched.
    boxes.clear();
    c->addTax();
    c->removeTax();
    EXPECT_EQ(boxes.size(), 2);
    press(*c, "btnCancel");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM facturecli_taxe WHERE fact_id = ?", {id}).toInt(), 1);

    // "Recalculer": stored totals that lag behind their lines come back.
    exec("UPDATE Facture SET Total_ht = 1, montant_autre_taxe = 0 WHERE Num_Ligne = ?", {id});
    // The stored totals are set behind their lines. Recalculation rebuilds Total_ht from the
    // lines, 100, and the shown total again includes the 2 of other tax.
    boxes.clear();
    press(*c, "cmdRecalculer");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().text, QStringLiteral("Recalcul bien effectué."));
    EXPECT_DOUBLE_EQ(money("SELECT Total_ht FROM Facture WHERE Num_Ligne = ?", {id}), 100);
    EXPECT_EQ(box(*c, "edTotalTTC"), QStringLiteral("121.00"));

    // A double click on a total shows its tab.
    auto *tabs = c->findChild<QTabWidget *>(QStringLiteral("pgcFacture"));
    // Tab 0 is made current first, so the double click has to move the tabs to tab 1, the other
    // taxes.
    tabs->setCurrentIndex(0);
    QTest::mouseDClick(c->findChild<QLabel *>(QStringLiteral("edAutreTaxe")), Qt::LeftButton);
    EXPECT_EQ(tabs->currentIndex(), 1);

    // Removing the tax: the totals follow.
    c->taxGrid()->selectRow(0);
    // Removing the selected tax brings the total back to 100 + 19 = 119.00.
    press(*c, "cmnCancelTax");
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM facturecli_taxe WHERE fact_id = ?", {id}).toInt(), 0);
    EXPECT_EQ(c->taxGrid()->rowCount(), 0);
    EXPECT_EQ(box(*c, "edTotalTTC"), QStringLiteral("119.00"));

    // A validated invoice is neither recalculated nor taxed.
    exec("UPDATE Facture SET Valider = ?, Total_ht = 1 WHERE Num_Ligne = ?", {true, id});
    // Once Valider is set, both recalculation and adding a tax are refused. Total_ht keeps the
    // value 1 written just before.
    boxes.clear();
    press(*c, "cmdRecalculer");
    press(*c, "cmnAddTax");
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_DOUBLE_EQ(money("SELECT Total_ht FROM Facture WHERE Num_Ligne = ?", {id}), 1);
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM facturecli_taxe WHERE fact_id = ?", {id}).toInt(), 0);
    EXPECT_EQ(box(*c, "lblValider"), QStringLiteral("Oui"));
    EXPECT_EQ(box(*c, "lblIssueCommande"), QStringLiteral("Non"));
}

TEST_F(InvoiceCard, EcoTaxBoxWhileEditing)
{
    common().exec("INSERT INTO \"eco-ligne\" (ECOTAXE_ID, CODE, CAT_ID, TAUX_TAXE, LIBELLE, PUHT) VALUES "
                  "(3, 'DEEE', 1, 19, 'Petit électroménager', 2)");
    exec("UPDATE Article SET ECOTAXE_ID = 3 WHERE Code_article = 'A1'");
    auto c = card();
    auto *noEco = c->findChild<QCheckBox *>(QStringLiteral("chkEcotaxe"));
    ASSERT_TRUE(c->createInvoice());
    c->show();
    // The box that removes the eco-tax is visible while editing and hidden in consultation.
    EXPECT_TRUE(noEco->isVisible());
    ASSERT_TRUE(c->addArticle(QStringLiteral("A1")));
    ASSERT_TRUE(c->addArticle(QStringLiteral("A2")));
    type(*c, "A1", 5);
    // Shown before the save as the save will store it: 5 x 2, and its 19 %.
    typeBox(*c, "edFraisPort", QString());
    // 5 × 2 = 10, plus 19 %, gives 11.90. Ticking the box shows 0.00, and unticking it before the
    // save keeps the eco-tax.
    EXPECT_EQ(box(*c, "edEcoTaxe"), QStringLiteral("11.90"));
    noEco->setChecked(true);
    EXPECT_EQ(box(*c, "edEcoTaxe"), QStringLiteral("0.00"));
    noEco->setChecked(false);
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    EXPECT_FALSE(noEco->isVisible());
    const int id = c->shownInvoice();
    EXPECT_DOUBLE_EQ(money("SELECT ecotaxe_ttc FROM Facture WHERE Num_Ligne = ?", {id}), 11.9);
    EXPECT_EQ(box(*c, "edEcoTaxe"), QStringLiteral("11.90"));
    // Ticked on a modification: no eco-tax left.
    ASSERT_TRUE(c->modifyInvoice());
    // A modification starts with the box unticked. Ticking it and saving clears the eco-tax from
    // the header and from every line.
    EXPECT_FALSE(noEco->isChecked());
    noEco->setChecked(true);
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    EXPECT_DOUBLE_EQ(money("SELECT ecotaxe_ttc FROM Facture WHERE Num_Ligne = ?", {id}), 0);
    EXPECT_DOUBLE_EQ(money("SELECT SUM(ecotaxe_pu_ht) FROM facture_ligne WHERE id_fact = ?", {id}), 0);
}

TEST_F(InvoiceCard, ClientChoiceChecksRegimeBlockingAndCredit)
{
    // CL03 is exempt under a suspended-VAT regime with an authorisation. CL04 is blocked. CL05 may
    // buy on credit up to 5000. The parameters fill Exoneration, regime_suspensif, Bloque and
    // allow_credit in that order for each client.
    exec("INSERT INTO Client (Code_client, nom, Exoneration, regime_suspensif, num_autorisation, Bloque, "
         "allow_credit, Montant_credit) VALUES ('CL03', 'Suspensif', ?, ?, 'AUT-1', ?, ?, 0), "
         "('CL04', 'Bloqué', ?, ?, '', ?, ?, 0), ('CL05', 'A crédit', ?, ?, '', ?, ?, 5000)",
         {true, true, false, false, false, false, true, false, false, false, false, true});
    // An unvalidated invoice of CL05 for 1000 + 190 = 1190 is what the credit check counts as
    // owed.
    exec("INSERT INTO Facture (Num_Ligne, Num_Fact, Code_client, Date_fact, Total_ht, Total_tva, Valider, "
         "Avoir_Valider) VALUES (90, 'FC0090', 'CL05', '2026-01-05', 1000, 190, ?, ?)",
         {false, false});
    QString picked;
    auto c = card();
    c->clientPicker = [&] { return std::optional<QString>(picked); };
    const auto client = [&] {
        return c->edit().header().fieldByName(QStringLiteral("Code_client"))->asString();
    };
    picked.clear();
    // With picked empty, the new invoice starts without a client, so each later pick is checked on
    // its own.
    ASSERT_TRUE(c->createInvoice());

    // Suspended VAT on a new invoice: refused, no client kept.
    picked = QStringLiteral("CL03");
    // On a new invoice the suspended-VAT client is refused with one message, and no client is
    // kept.
    boxes.clear();
    c->pickClient();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.startsWith(QStringLiteral("Ce client est exonéré de T.V.A")));
    EXPECT_TRUE(client().isEmpty());
    // A blocked client: refused only when the user's setting says so.
    ClientBloque = true;
    // The blocked client is refused only while ClientBloque is true. With it false, CL04 is
    // accepted.
    picked = QStringLiteral("CL04");
    boxes.clear();
    c->pickClient();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(client().isEmpty());
    ClientBloque = false;
    c->pickClient();
    EXPECT_EQ(client(), QStringLiteral("CL04"));
    // Credit allowed: the client's figures are shown first; No keeps the
    // client chosen before.
    picked = QStringLiteral("CL05");
    // The credit question shows the limit 5000.00, the 1190.00 owed and 5000 − 1190 = 3810.00
    // left. Answering No keeps CL04, the client chosen before.
    answer = int(tdv::ui::mrNo);
    boxes.clear();
    c->pickClient();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("5000.00")));
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("1190.00")));
    EXPECT_TRUE(boxes.first().text.contains(QStringLiteral("3810.00")));
    EXPECT_EQ(client(), QStringLiteral("CL04"));
    answer = int(tdv::ui::mrYes);
    c->pickClient();
    EXPECT_EQ(client(), QStringLiteral("CL05"));
    press(*c, "btnCancel");

    // On a modification the suspended-VAT client is accepted.
    const int id = saveInvoice(QStringLiteral("CL01"), {QStringLiteral("A1")});
    // On the modification of a saved invoice, the same suspended-VAT client is accepted.
    ASSERT_TRUE(c->showInvoice(id));
    ASSERT_TRUE(c->modifyInvoice());
    picked = QStringLiteral("CL03");
    c->pickClient();
    EXPECT_EQ(client(), QStringLiteral("CL03"));
    press(*c, "btnCancel");
}

TEST_F(InvoiceCard, BlockedInvoiceKeepsItsLinesUntilUnblocked)
{
    const int id = saveInvoice(QStringLiteral("CL01"), {QStringLiteral("A1")});
    // The block is set in the table, so the card reads it when it shows the invoice.
    exec("UPDATE Facture SET Bloque = ? WHERE Num_Ligne = ?", {true, id});
    auto c = card();
    ASSERT_TRUE(c->showInvoice(id));
    auto *blocked = c->findChild<QCheckBox *>(QStringLiteral("chkBloquer"));
    EXPECT_TRUE(blocked->isChecked());
    EXPECT_FALSE(blocked->isEnabled());
    // The block box is disabled in consultation and enabled once the invoice is modified.
    ASSERT_TRUE(c->modifyInvoice());
    EXPECT_TRUE(blocked->isEnabled());
    // Blocked: no article, no shipping mode.
    boxes.clear();
    // While blocked, both the article and the shipping mode are refused, one message each, and the
    // article button is disabled.
    EXPECT_FALSE(c->addArticle(QStringLiteral("A2")));
    c->codePicker = [](const QString &) { return std::optional<QString>(QStringLiteral("1")); };
    c->pickShippingMode();
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_FALSE(c->findChild<QToolButton *>(QStringLiteral("btnArticle"))->isEnabled());
    // Unblocked: the article goes in and both are saved.
    blocked->click();
    // Clicking unticks the block. The save then stores Bloque false together with the new A2 line.
    EXPECT_TRUE(c->findChild<QToolButton *>(QStringLiteral("btnArticle"))->isEnabled());
    ASSERT_TRUE(c->addArticle(QStringLiteral("A2")));
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    EXPECT_FALSE(company().scalar("SELECT Bloque FROM Facture WHERE Num_Ligne = ?", {id}).toBool());
    EXPECT_EQ(lineRows(id).size(), 2);
}

TEST_F(InvoiceCard, PlusCreatesTheClientOfTheInvoice)
{
    auto c = card();
    c->clientPicker = [] { return std::optional<QString>(); };
    ASSERT_TRUE(c->createInvoice());
    // Cancelled on the client card: the invoice keeps no client.
    c->onClientCard = [](TfmClient &client) {
        client.edNomClient->setText(QStringLiteral("Abandon"));
        client.tblCancel->click();
        return int(tdv::ui::mrCancel);
    };
    // The client card is cancelled, so the invoice keeps no client.
    c->addClient();
    EXPECT_TRUE(c->edit().header().fieldByName(QStringLiteral("Code_client"))->asString().isEmpty());
    // The second client card opens in creation with delete disabled. Posting it stores a new
    // client, whose code is read back by its name and must be the invoice's client.
    c->onClientCard = [](TfmClient &client) {
        EXPECT_EQ(client.mode(), tdv::ui::kit::CardMode::Creation);
        EXPECT_FALSE(client.tblDelete->isEnabled());
        client.edNomClient->setText(QStringLiteral("Nouveau client"));
        client.tblPost->click();
        return int(tdv::ui::mrOk);
    };
    c->addClient();
    const QString code =
        company().scalar("SELECT Code_client FROM Client WHERE nom = 'Nouveau client'").toString();
    ASSERT_FALSE(code.isEmpty());
    EXPECT_EQ(c->edit().header().fieldByName(QStringLiteral("Code_client"))->asString(), code);
    ASSERT_TRUE(c->addArticle(QStringLiteral("A1")));
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    EXPECT_EQ(company()
                  .scalar("SELECT Code_client FROM Facture WHERE Num_Ligne = ?", {c->shownInvoice()})
                  .toString(),
              code);
}

TEST_F(InvoiceCard, PaymentsBoxMergesTickedLinesAndSetsDueDates)
{
    // Up to four instalments, and due dates at most 30 days ahead.
    MaxEcheanceAllowed = 4;
    DelaiEcheance = 30;
    common().exec("DELETE FROM REGLEMENT");
    common().exec(
        "INSERT INTO REGLEMENT (CODE_REG, LIBELLE, TYPE, Num_Code_Reg) VALUES ('ESP', 'Espèce', 'E', 1)");
    auto c = card(QStringLiteral("CL02"));
    ASSERT_TRUE(c->createInvoice());
    ASSERT_TRUE(c->addArticle(QStringLiteral("A1")));
    type(*c, "A1", 100);
    press(*c, "btnSave");
    const int id = c->shownInvoice();
    // The split leaves three open lines of 333.34, 333.33 and 333.33 on a total of 1000.
    c->onSplit = splitInThree;
    c->setCurrentPayment(0);
    press(*c, "cmnEcheancer");
    ASSERT_EQ(c->paymentGrid()->rowCount(), 3);
    // Payment lines are listed from largest to smallest, with " settled" added to settled ones, so
    // comparisons do not depend on row order.
    const auto amounts = [&] {
        QStringList out;
        for (const QVariantList &r : company().rows(
                 QStringLiteral("SELECT Montant_Reg, Regler FROM Reglement_Client WHERE id_fact = ? ORDER BY "
                                "Montant_Reg DESC"),
                 {id}))
            out << QStringLiteral("%1%2")
                       .arg(r.value(0).toDouble())
                       .arg(r.value(1).toBool() ? " settled" : "");
        return out;
    };

    // One ticked line cannot be merged with itself; No asks nothing more.
    c->tickPayment(0);
    // With one tick, the merge asks its question and then refuses, because a line cannot be merged
    // with itself.
    boxes.clear();
    press(*c, "cmnFusionner");
    ASSERT_EQ(boxes.size(), 2); // the question, then the refusal
    answer = int(tdv::ui::mrNo);
    c->tickPayment(1);
    boxes.clear();
    press(*c, "cmnFusionner");
    // Answered No with two ticks, only the question is recorded and the three amounts stay.
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_EQ(amounts(),
              (QStringList{QStringLiteral("333.34"), QStringLiteral("333.33"), QStringLiteral("333.33")}));
    // Two ticked open lines become one.
    answer = int(tdv::ui::mrYes);
    // Answered Yes, the two ticked open lines become one. The three lines become two, still
    // summing to 1000.
    press(*c, "cmnFusionner");
    EXPECT_EQ(amounts().size(), 2);
    EXPECT_DOUBLE_EQ(money("SELECT SUM(Montant_Reg) FROM Reglement_Client WHERE id_fact = ?", {id}), 1000);

    // "Corriger montant": a new amount for an open line; 0 is refused.
    const int last = c->paymentGrid()->rowCount() - 1;
    // The last row's stored line number is kept, because sorting below moves rows around.
    const QVariant lastLine = c->paymentGrid()->item(last, 0)->data(Qt::UserRole);
    double typed = 0;
    c->onAmountBox = [&](TfrmInputBoxNumeric &box) {
        box.edNumeric->setValue(typed);
        return int(tdv::ui::mrOk);
    };
    c->setCurrentPayment(last);
    boxes.clear();
    // An amount of 0 is refused with one message.
    press(*c, "cmnCorrigerMontant");
    EXPECT_EQ(boxes.size(), 1);
    typed = 1200;
    c->setCurrentPayment(last);
    press(*c, "cmnCorrigerMontant");
    // 1200 is stored and shown in column 2 with two decimals.
    EXPECT_DOUBLE_EQ(money("SELECT Montant_Reg FROM Reglement_Client WHERE Num_Ligne = ?", {lastLine}), 1200);
    EXPECT_EQ(c->paymentGrid()->item(last, 2)->text(), QStringLiteral("1200.00"));
    // A column sorts by its values: 333.33 before 1200.00.
    c->paymentGrid()->sortByColumn(2, Qt::AscendingOrder);
    // The sort is numeric: 333.33 comes before 1200.00, where a text sort would put 1200.00 first,
    // since '1' sorts before '3'.
    EXPECT_EQ(c->paymentGrid()->item(0, 2)->text(), QStringLiteral("333.33"));
    c->paymentGrid()->sortByColumn(2, Qt::DescendingOrder);
    EXPECT_EQ(c->paymentGrid()->item(0, 2)->text(), QStringLiteral("1200.00"));
    typed = 666.67; // back to what the invoice is owed
    // Sorting moved the rows, so the corrected line is found again by its stored number before the
    // amount goes back.
    for (int row = 0; row < c->paymentGrid()->rowCount(); ++row)
        if (c->paymentGrid()->item(row, 0)->data(Qt::UserRole) == lastLine)
            c->setCurrentPayment(row);
    press(*c, "cmnCorrigerMontant");
    // 666.67 + 333.33 = 1000, the invoice's amount again.
    EXPECT_DOUBLE_EQ(money("SELECT SUM(Montant_Reg) FROM Reglement_Client WHERE id_fact = ?", {id}), 1000);
    // Shown again after a command: in line order.
    EXPECT_EQ(c->paymentGrid()->item(last, 0)->data(Qt::UserRole), lastLine);

    // A settled line ticked with an open one: refused, both stay.
    c->onPaymentCard = payInCash;
    // Row 0 is settled in cash. The settled line ticked together with the open one is then refused
    // after the question, and both amounts stay as before.
    c->setCurrentPayment(0);
    press(*c, "cmnRegler");
    const QStringList before = amounts();
    ASSERT_TRUE(before.join(QLatin1Char(',')).contains(QStringLiteral("settled")));
    c->tickPayment(0);
    c->tickPayment(1);
    boxes.clear();
    press(*c, "cmnFusionner");
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_EQ(amounts(), before);

    // Due dates: several ticks, a settled line, today, beyond the delay are
    // refused; a date within it is stored, then cleared.
    const auto due = [&](int row) {
        return company()
            .scalar("SELECT limite_echeance FROM Reglement_Client WHERE Num_Ligne = ?",
                    {c->paymentGrid()->item(row, 0)->data(Qt::UserRole)})
            .toDate();
    };
    // The open row is found by its settled column reading Non. With two rows, 1 − openRow is the
    // settled one.
    int openRow = -1;
    for (int row = 0; row < c->paymentGrid()->rowCount(); ++row)
        if (c->paymentGrid()->item(row, 3)->text() == QStringLiteral("Non"))
            openRow = row;
    ASSERT_GE(openRow, 0);
    QDate chosen = QDate::currentDate().addDays(10);
    c->dueDatePicker = [&] { return std::optional<QDate>(chosen); };
    c->tickPayment(0);
    c->tickPayment(1);
    boxes.clear();
    // Two ticked lines are refused for a due date with one message.
    press(*c, "cmnDateEcheance");
    EXPECT_EQ(boxes.size(), 1);
    c->tickPayment(0, false);
    c->tickPayment(1, false);
    c->setCurrentPayment(1 - openRow);
    boxes.clear();
    press(*c, "cmnDateEcheance");
    EXPECT_EQ(boxes.size(), 1); // settled
    c->setCurrentPayment(openRow);
    // Today and 31 days ahead are both refused under the 30-day delay, and no date is stored. 30
    // days ahead is accepted.
    for (const QDate &refused : {QDate::currentDate(), QDate::currentDate().addDays(31)}) {
        chosen = refused;
        boxes.clear();
        press(*c, "cmnDateEcheance");
        EXPECT_EQ(boxes.size(), 1);
        EXPECT_FALSE(due(openRow).isValid());
    }
    chosen = QDate::currentDate().addDays(30);
    press(*c, "cmnDateEcheance");
    EXPECT_EQ(due(openRow), chosen);
    // The grid shows the date as day/month/year in column 4. Cancelling the due date clears the
    // stored one.
    EXPECT_EQ(c->paymentGrid()->item(openRow, 4)->text(), chosen.toString(QStringLiteral("dd/MM/yyyy")));
    c->setCurrentPayment(openRow);
    press(*c, "cmnCancelEcheance");
    EXPECT_FALSE(due(openRow).isValid());
}

TEST_F(InvoiceCard, PrintsOnItsDocumentModelWithPageTotals)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils missing";
    // Article Pnnn costs nnn: a page's total is the sum of the numbers on it.
    for (int i = 1; i <= 80; ++i)
        exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, Code_depot, "
             "STOCK_GERE, BLOQUE, Stock_actuel) VALUES (?, ?, ?, ?, 19, 'D1', ?, ?, 500)",
             {100 + i, QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')),
              QStringLiteral("Produit %1").arg(i), i, true, false});
    // The print hook records the prepared page count instead of printing, so btnImprimer can be
    // checked without a printer.
    int printedPages = 0;
    TDataModule1::reportHooks().print = [&](TDataModule1::ReportComponent &r) {
        printedPages = r.prepared.pageCount();
    };
    QTemporaryDir dir;
    // TRADIVO_KEEP_REPORTS names a folder in which the PDFs are kept. Otherwise they go into the
    // temporary folder.
    const QString keep = qEnvironmentVariable("TRADIVO_KEEP_REPORTS");
    struct Case {
        int lines;
        int pages;
    };
    // 3 lines fit one page and 80 lines take three.
    for (const Case &k : {Case{3, 1}, Case{80, 3}}) {
        SCOPED_TRACE(k.lines);
        auto c = card();
        ASSERT_TRUE(c->createInvoice());
        for (int i = 1; i <= k.lines; ++i)
            ASSERT_TRUE(c->addArticle(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'))));
        press(*c, "btnSave");
        ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
        const int id = c->shownInvoice();
        const QString number =
            company().scalar("SELECT Num_Fact FROM Facture WHERE Num_Ligne = ?", {id}).toString();

        // The card's print command goes through the document model.
        printedPages = 0;
        press(*c, "btnImprimer");
        EXPECT_EQ(printedPages, k.pages);

        const QString pdf =
            (keep.isEmpty() ? dir.path() : keep) + QStringLiteral("/invoice-%1.pdf").arg(k.pages);
        EXPECT_EQ(tdv::data::exportInvoicePdf(*module, id, pdf), k.pages);
        const QStringList pages = pdfPages(pdf);
        ASSERT_EQ(pages.size(), k.pages);
        double total = 0;
        for (int p = 0; p < pages.size(); ++p) {
            const QString &page = pages.at(p);
            EXPECT_TRUE(page.contains(number)) << p;
            EXPECT_TRUE(page.contains(QStringLiteral("Dupont"))) << p;
            EXPECT_TRUE(page.contains(QStringLiteral("Page %1 / %2").arg(p + 1).arg(k.pages))) << p;
            int sum = 0;
            // Each article code P followed by three digits adds its number, which is also its
            // price. P045, for example, adds 45.
            const QRegularExpression code(QStringLiteral("\\bP(\\d{3})\\b"));
            for (auto m = code.globalMatch(page); m.hasNext();)
                sum += m.next().captured(1).toInt();
            const QRegularExpressionMatch shown =
                QRegularExpression(QStringLiteral("Total de la page : ([0-9 ,.]+)")).match(page);
            ASSERT_TRUE(shown.hasMatch()) << p;
            EXPECT_DOUBLE_EQ(shownAmount(shown.captured(1)), sum) << p;
            total += sum;
        }
        // Every line printed once; the invoice's totals on its last page.
        EXPECT_DOUBLE_EQ(total, k.lines * (k.lines + 1) / 2);
        // 3 lines sum to 1 + 2 + 3 = 6, and 80 lines to 80 × 81 / 2 = 3240. The last page's net is
        // 19 % more, 3240 × 1.19 = 3855.60.
        const QRegularExpressionMatch net =
            QRegularExpression(QStringLiteral("Net à payer +([0-9 ,.]+)")).match(pages.last());
        ASSERT_TRUE(net.hasMatch());
        EXPECT_NEAR(shownAmount(net.captured(1)), total * 1.19, 0.001);

        // Queued: the prepared pages under the invoice's number and client.
        c->queueShown();
        // Queuing stores one spl row for the invoice, with type FC, its number and a client code.
        const auto queued = common().rows(
            QStringLiteral("SELECT Type_Piece, Piece_Id, NUM_PIECE, CODE_TIERS FROM spl WHERE Piece_Id = ?"),
            {id});
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].value(0).toString(), QStringLiteral("FC"));
        EXPECT_EQ(queued[0].value(2).toString(), number);
        EXPECT_FALSE(queued[0].value(3).toString().isEmpty());
    }
    // The print hook is emptied so later tests print through the normal path.
    TDataModule1::reportHooks().print = {};
}

// The picture of the card, written into the folder TRADIVO_SCREENS_DIR names.
TEST_F(InvoiceCard, DISABLED_RendersThePicture)
{
    // Runs only on request and only with a folder named in TRADIVO_SCREENS_DIR.
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write";
    exec("UPDATE Article SET Nom_Article = 'Vis inox 6x40' WHERE Code_article = 'A1'");
    exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, Code_depot, "
         "STOCK_GERE, BLOQUE, Stock_actuel) VALUES (4, 'PEINT-20L', 'Peinture murale 20 L', 5400, 19, 'D1', "
         "?, ?, "
         "40), (5, 'CIM-CPJ45', 'Ciment CPJ 45 sac 50 kg', 980, 19, 'D2', ?, ?, 300)",
         {true, false, true, false});
    exec("UPDATE Client SET nom = 'Quincaillerie Mansouri' WHERE Code_client = 'CL01'");
    common().exec("DELETE FROM taxe");
    // The training tax is charged by rate at 1 %. The stamp is a fixed 150, not charged by rate.
    // Neither is VAT.
    common().exec(
        "INSERT INTO taxe (Code_taxe, Libelle, Taux, ordre, IsTaxByRate, IsTva) VALUES "
        "(7, 'Taxe de formation professionnelle', 1, 1, ?, ?), (8, 'Droit de timbre fixe', 150, 2, ?, ?)",
        {true, false, false, false});
    common().exec("DELETE FROM mode_expedition");
    common().exec("INSERT INTO mode_expedition (EXP_ID, LIBELLE) VALUES (1, 'Transporteur')");
    common().exec("DELETE FROM REGLEMENT");
    common().exec("INSERT INTO REGLEMENT (CODE_REG, LIBELLE, TYPE, Num_Code_Reg) VALUES "
                  "('ESP', 'Espèce', 'E', 1), ('VIB', 'Virement bancaire', 'V', 4)");
    MaxEcheanceAllowed = 4;
    auto c = card();
    // The code picker answers 1 for shipping and 4 for the payment mode, which is the transfer
    // row's Num_Code_Reg.
    c->codePicker = [](const QString &entry) {
        return std::optional<QString>(entry == QLatin1String("ModeExpedition") ? QStringLiteral("1")
                                                                               : QStringLiteral("4"));
    };
    ASSERT_TRUE(c->createInvoice());
    c->pickShippingMode();
    c->pickPaymentMode();
    for (const char *a : {"PEINT-20L", "CIM-CPJ45", "A1", "A2"})
        ASSERT_TRUE(c->addArticle(QString::fromLatin1(a)));
    // Four lines with mixed quantities and discounts: paint 4 at 5 %, cement 25, A1 200 at 10 %,
    // A2 200.
    type(*c, "PEINT-20L", 4, 5);
    type(*c, "CIM-CPJ45", 25);
    type(*c, "A1", 200, 10);
    type(*c, "A2", 200);
    typeBox(*c, "edFraisPort", QStringLiteral("1500"));
    typeBox(*c, "edTvaFraisPort", QStringLiteral("19"));
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    // Two other taxes, a settled cash payment and two instalments with a due date.
    for (const char *tax : {"Taxe de formation professionnelle", "Droit de timbre fixe"}) {
        c->onAddTax = [tax](TfrmAddTaxe &dialog) {
            dialog.cboTaxe->setCurrentIndex(dialog.cboTaxe->findText(QString::fromUtf8(tax)));
            dialog.show();
            dialog.ok();
            return dialog.result();
        };
        // The lambda captures the label pointer by value, so each press chooses the tax of its own
        // pass.
        press(*c, "cmnAddTax");
    }
    c->onSplit = splitInThree;
    // The taxes raised the total: the open line follows it, split in three.
    c->setCurrentPayment(0);
    // The split spreads the open line, already raised by the two taxes, over three instalments.
    // The first is settled in cash, and the last gets a due date within the 60-day delay.
    press(*c, "cmnEcheancer");
    c->onPaymentCard = payInCash;
    ASSERT_EQ(c->paymentGrid()->rowCount(), 3);
    c->setCurrentPayment(0);
    press(*c, "cmnRegler");
    DelaiEcheance = 60;
    c->dueDatePicker = [] { return std::optional<QDate>(QDate::currentDate().addDays(30)); };
    c->setCurrentPayment(2);
    press(*c, "cmnDateEcheance");
    EXPECT_EQ(c->paymentGrid()->rowCount(), 3);
    // As a 1366 x 768 screen shows it, title and task bars aside.
    c->resize(1366, 768 - 70);
    // The window size is 1366 by 768 less 70 pixels. Each of the three tabs is grabbed in turn
    // after events are processed.
    c->findChild<QTabWidget *>(QStringLiteral("pgcFacture"))->setCurrentIndex(0);
    c->show();
    QApplication::processEvents();
    EXPECT_TRUE(c->grab().save(target + QStringLiteral("/invoice-card-fr.png")));
    c->findChild<QTabWidget *>(QStringLiteral("pgcFacture"))->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(c->grab().save(target + QStringLiteral("/invoice-card-taxes-fr.png")));
    c->findChild<QTabWidget *>(QStringLiteral("pgcFacture"))->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_TRUE(c->grab().save(target + QStringLiteral("/invoice-card-payments-fr.png")));
}

// The printed invoices, one page and three pages, as pdftoppm draws them,
// written into the folder TRADIVO_SCREENS_DIR names.
TEST_F(InvoiceCard, DISABLED_RendersThePrintedInvoices)
{
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write; pdftoppm needed";
    // The company identity is replaced so the printed header has content.
    exec("DELETE FROM Parametre");
    exec("INSERT INTO Parametre (Denomination, Adresse_champ_1, Ville, Tel, Email, Reg_Com, code_fis, "
         "art_imp) "
         "VALUES ('Sarl Bati-Matériaux du Centre', '12 boulevard de l''Indépendance', '16000 Alger', "
         "'021 45 67 89', 'contact@batimat.dz', '16/00-0123456 B 12', '000216012345678', '16012345678')");
    exec("UPDATE Client SET nom = 'Quincaillerie Mansouri' WHERE Code_client = 'CL01'");
    exec("INSERT INTO Adresse_cli (Id_adr, Code_client, adr_line1, adr_type, ville, code_post) VALUES "
         "(1, 'CL01', '7 rue des Frères Bouadou', 'F', 'Bir Mourad Raïs', '16300')");
    exec(
        "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, Code_depot, "
        "STOCK_GERE, BLOQUE, Stock_actuel) VALUES (4, 'PEINT-20L', 'Peinture murale blanche 20 L', 5400, 19, "
        "'D1', ?, ?, 40), (5, 'CIM-CPJ45', 'Ciment CPJ 45 sac 50 kg', 980, 19, 'D2', ?, ?, 300)",
        {true, false, true, false});
    exec("UPDATE Article SET Nom_Article = 'Vis inox 6x40 (boîte de 100)' WHERE Code_article = 'A1'");
    exec("UPDATE Article SET Nom_Article = 'Écrou hexagonal M6 (boîte de 100)' WHERE Code_article = 'A2'");
    // Eighty extra articles QC-001 to QC-080, priced 12.5 × i, fill the three-page invoice.
    for (int i = 1; i <= 80; ++i)
        exec("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, Code_depot, "
             "STOCK_GERE, BLOQUE, Stock_actuel) VALUES (?, ?, ?, ?, 19, 'D1', ?, ?, 500)",
             {100 + i, QStringLiteral("QC-%1").arg(i, 3, 10, QLatin1Char('0')),
              QStringLiteral("Article de quincaillerie n° %1").arg(i), 12.5 * i, true, false});
    // Every listed quantity is typed at a 5 % discount, and freight of 1500 at 19 % is added
    // before saving. The card's id of the shown invoice is returned.
    const auto invoice = [&](const QStringList &codes,
                             const QList<std::pair<const char *, double>> &quantities) {
        auto c = card();
        EXPECT_TRUE(c->createInvoice());
        for (const QString &code : codes)
            EXPECT_TRUE(c->addArticle(code));
        for (const auto &[code, qty] : quantities)
            type(*c, code, qty, 5);
        typeBox(*c, "edFraisPort", QStringLiteral("1500"));
        typeBox(*c, "edTvaFraisPort", QStringLiteral("19"));
        press(*c, "btnSave");
        return c->shownInvoice();
    };
    QStringList many;
    for (int i = 1; i <= 80; ++i)
        many << QStringLiteral("QC-%1").arg(i, 3, 10, QLatin1Char('0'));
    const int one = invoice({QStringLiteral("PEINT-20L"), QStringLiteral("CIM-CPJ45"), QStringLiteral("A1"),
                             QStringLiteral("A2")},
                            {{"PEINT-20L", 4}, {"CIM-CPJ45", 25}, {"A1", 12}, {"A2", 12}});
    // The eighty codes keep the quantities the card proposed when they were added.
    const int three = invoice(many, {});
    QTemporaryDir dir;
    for (const auto &[id, name] : {std::pair{one, "invoice-1page"}, std::pair{three, "invoice-3pages"}}) {
        const QString pdf =
            dir.path() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".pdf");
        const int pages = tdv::data::exportInvoicePdf(*module, id, pdf);
        // pdftoppm writes one PNG per page at 60 dpi, named after the given prefix with the page
        // number.
        ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                                     dir.path() + QStringLiteral("/page")}),
                  0);
        // The pages side by side.
        QList<QImage> images;
        for (int p = 1; p <= pages; ++p)
            images << QImage(dir.path() + QStringLiteral("/page-%1.png").arg(p));
        ASSERT_FALSE(images.first().isNull());
        // The sheet places pages side by side with 8-pixel grey gaps. Three pages of width w make
        // a sheet 3w + 16 wide.
        QImage sheet(images.first().width() * pages + 8 * (pages - 1), images.first().height(),
                     QImage::Format_RGB32);
        sheet.fill(QColor(0x80, 0x80, 0x80));
        QPainter painter(&sheet);
        for (int p = 0; p < pages; ++p)
            painter.drawImage(p * (images.first().width() + 8), 0, images.at(p));
        painter.end();
        EXPECT_TRUE(
            sheet.save(target + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png")));
        // The page images are removed so the next invoice reads only its own pages.
        for (int p = 1; p <= pages; ++p)
            QFile::remove(dir.path() + QStringLiteral("/page-%1.png").arg(p));
    }
}

TEST_F(InvoiceCard, SplitsTheNumberIntoItsBoxes)
{
    // The prefix is the leading letters, the digits are the rest. A number without letters gives
    // an empty prefix, and an empty number gives two empty parts.
    const std::pair<const char *, std::pair<const char *, const char *>> cases[] = {
        {"FC000123", {"FC", "000123"}}, {"F0012", {"F", "0012"}}, {"000045", {"", "000045"}}, {"", {"", ""}}};
    for (const auto &[number, parts] : cases) {
        const auto [prefix, digits] = tdv::data::splitInvoiceNumber(QString::fromLatin1(number));
        EXPECT_EQ(prefix, QString::fromLatin1(parts.first)) << number;
        EXPECT_EQ(digits, QString::fromLatin1(parts.second)) << number;
    }
}

} // namespace

// Two invoices a clerk typed on the card, each with an article sold on its
// price grid: the card bills the grid's price for the typed quantity, asks
// first whether to sell an article on its grid, and its totals follow each
// typed quantity before the line is left.
TEST_F(InvoiceCard, TypedQuantitiesBillTheGridPrice)
{
    // P1 and P3 are sold on their price grid, P2 is not. All three are at 0 % tax, so the net to
    // pay equals the total before tax. The parameters fill STOCK_GERE, BLOQUE and Enable_Tarif for
    // each article.
    exec(
        "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, Code_depot, "
        "STOCK_GERE, BLOQUE, Stock_actuel, Enable_Tarif) VALUES (11, 'P1', 'Gobelet', 1.90, 0, 'D1', ?, ?, "
        "0, "
        "?), (12, 'P2', 'Plateau', 40.61, 0, 'D1', ?, ?, 0, ?), (13, 'P3', 'Serviette', 3.10, 0, 'D1', ?, ?, "
        "0, ?)",
        {false, false, true, false, false, false, false, false, true});
    // From 10 to 999 units, P1 costs 1.61 instead of 1.90 and P3 costs 2.80 instead of 3.10.
    exec("INSERT INTO Tarif (Num_Ligne, Code_article, Qte_Min, Qte_Max, Valeur) VALUES (1, 'P1', 10, 999, "
         "1.61), (2, 'P3', 10, 999, 2.80)");
    // With the grid alert on, adding an article sold on its grid first asks whether to sell it so.
    AlerteTarif = true;
    const struct Line {
        const char *article;
        double quantity;
    } first[] = {{"P1", 10}, {"P2", 1}}, second[] = {{"P3", 12}};
    const struct {
        std::span<const Line> lines;
        const char *toPay; // at the base prices: 59.61 and 37.20
        int gridQuestions;
    } invoices[] = {{first, "56.71", 1}, {second, "33.60", 1}};
    for (const auto &inv : invoices) {
        auto c = card();
        ASSERT_TRUE(c->createInvoice());
        boxes.clear();
        QAbstractItemModel *grid = c->linesGrid()->model();
        int row = -1;
        for (const Line &l : inv.lines) {
            picks = {QString::fromLatin1(l.article)};
            press(*c, "btnArticle");
            // The new line is found by the article code in column 0, since the added line's row is
            // not known in advance.
            for (row = 0; row < grid->rowCount(); ++row)
                if (grid->index(row, 0).data().toString() == QLatin1String(l.article))
                    break;
            ASSERT_LT(row, grid->rowCount()) << l.article;
            // Typed in the quantity cell, as the clerk does.
            ASSERT_TRUE(grid->setData(grid->index(row, 2), QString::number(l.quantity), Qt::EditRole));
            // The quantity is set as the editor would set it, in column 2. Posted events are then
            // delivered so the card's deferred handling of the edit runs before the totals are
            // read.
            QCoreApplication::sendPostedEvents();
        }
        EXPECT_EQ(box(*c, "edNetApayer"), QString::fromLatin1(inv.toPay));
        int asked = 0;
        for (const tdv::ui::MessageRecord &m : boxes)
            asked += m.text.contains(QStringLiteral("est soumis à la gestion des tarifs."));
        EXPECT_EQ(asked, inv.gridQuestions);

        // Enter on the quantity appends the next line and keeps the totals.
        c->linesGrid()->setCurrentIndex(grid->index(row, 2));
        // Return on the quantity appends an empty line, moves to column 0 and leaves the net
        // unchanged.
        const int rows = grid->rowCount();
        QTest::keyClick(c->linesGrid(), Qt::Key_Return);
        EXPECT_EQ(grid->rowCount(), rows + 1);
        EXPECT_EQ(c->linesGrid()->currentColumn(), 0);
        EXPECT_EQ(box(*c, "edNetApayer"), QString::fromLatin1(inv.toPay));

        press(*c, "btnSave");
        ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation)
            << (boxes.isEmpty() ? "" : boxes.last().text.toStdString());
        const int id = c->shownInvoice();
        EXPECT_DOUBLE_EQ(money("SELECT Total_ht FROM Facture WHERE Num_Ligne = ?", {id}),
                         QString::fromLatin1(inv.toPay).toDouble());
        // The empty appended line is not stored: the stored line count equals the lines typed.
        EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM facture_ligne WHERE id_fact = ?", {id}).toInt(),
                  int(inv.lines.size()));
        EXPECT_EQ(box(*c, "edNetApayer"), QString::fromLatin1(inv.toPay));
    }

    // Saying no to the grid question adds nothing.
    auto c = card();
    ASSERT_TRUE(c->createInvoice());
    // Answering No to the grid question refuses the article, and no line is added.
    answer = int(tdv::ui::mrNo);
    EXPECT_FALSE(c->addArticle(QStringLiteral("P1")));
    EXPECT_TRUE(c->edit().lines().isEmpty());
}

TEST_F(InvoiceCard, QuantityBeyondTheStockAsksFirst)
{
    // The stock alert applies in this edition. A1's stock is lowered to 3, so typing 5 exceeds it.
    AlerteStock = true;
    Edition = QStringLiteral("commercial");
    exec("UPDATE Article SET Stock_actuel = 3 WHERE Code_article = 'A1'");
    auto c = card();
    ASSERT_TRUE(c->createInvoice());
    ASSERT_TRUE(c->addArticle(QStringLiteral("A1")));
    QAbstractItemModel *grid = c->linesGrid()->model();
    const struct {
        int answer;
        double typed, kept;
        const char *toPay;
    } cases[] = {{int(tdv::ui::mrNo), 5, 1, "11.90"}, {int(tdv::ui::mrYes), 5, 5, "59.50"}};
    for (const auto &k : cases) {
        boxes.clear();
        answer = k.answer;
        grid->setData(grid->index(0, 2), QString::number(k.typed), Qt::EditRole);
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes.front().caption, QStringLiteral("Information"));
        EXPECT_TRUE(boxes.front().text.startsWith(QStringLiteral("La quantité demandée excède")));
        c->edit().lines().first();
        EXPECT_DOUBLE_EQ(c->edit().lines().fieldByName(QStringLiteral("Qte_commande"))->asFloat(), k.kept);
        EXPECT_EQ(box(*c, "edNetApayer"), QString::fromLatin1(k.toPay));
    }
}

// The header shows the client's billing address, the down payment, the
// number of lines and what is left to pay, as the invoice changes.
TEST_F(InvoiceCard, HeaderShowsAddressDownPaymentLineCountAndBalance)
{
    // CL01 has two addresses. The header shows the one typed F, not the one typed L.
    exec("INSERT INTO Adresse_cli (Id_adr, Code_client, adr_line1, adr_type, ville, code_pays) VALUES "
         "(1, 'CL01', '5 rue Basse', 'L', 'Oran', 'DZ'), (2, 'CL01', '3 rue Haute', 'F', 'Alger', 'DZ')");
    auto c = card();
    ASSERT_TRUE(c->createInvoice());
    // Each label must exist and sit inside the header panel. A missing label gives an empty string
    // after the failed check.
    const auto header = [&c](const char *name) {
        auto *label = c->findChild<QLabel *>(QString::fromLatin1(name));
        EXPECT_NE(label, nullptr) << name;
        EXPECT_TRUE(label && c->findChild<QWidget *>(QStringLiteral("pnlHeader"))->isAncestorOf(label))
            << name;
        return label ? label->text() : QString();
    };
    EXPECT_EQ(header("lblAdresse"), QStringLiteral("3 rue Haute\nAlger"));
    EXPECT_EQ(header("lNbArticle"), QStringLiteral("0"));
    ASSERT_TRUE(c->addArticle(QStringLiteral("A1")));
    ASSERT_TRUE(c->addArticle(QStringLiteral("A2")));
    EXPECT_EQ(header("lNbArticle"), QStringLiteral("2"));
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    EXPECT_EQ(header("lNbArticle"), QStringLiteral("2"));
    EXPECT_EQ(header("edAcompte"), QStringLiteral("0.00"));
    // 10 at 19 % and 4 at 7 %: 16.18 left to pay.
    EXPECT_TRUE(header("lblResteAregler").endsWith(QStringLiteral(" 16.18")))
        << header("lblResteAregler").toStdString();
    EXPECT_TRUE(c->findChild<QWidget *>(QStringLiteral("pnlHeader"))
                    ->isAncestorOf(c->findChild<QLabel *>(QStringLiteral("lblRegler"))));
}

// "Dupliquer" (F6) copies the shown invoice and shows the copy; the line
// warehouse command moves the current line with its pending stock.
TEST_F(InvoiceCard, DuplicateAndLineWarehouseFromTheCard)
{
    // A1 is stocked in both warehouses, so its line can move from D1 to D2.
    exec("INSERT INTO det_dep (num_ligne, Code_depot, Code_article, Stock_actuel) VALUES (1, 'D1', 'A1', 9), "
         "(2, 'D2', 'A1', 5)");
    const int id = saveInvoice(QStringLiteral("CL01"), {QStringLiteral("A1")});
    auto c = card();
    ASSERT_TRUE(c->showInvoice(id));
    auto *duplicate = c->findChild<QAction *>(QStringLiteral("mnDupliquer"));
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->shortcut(), QKeySequence(Qt::Key_F6));
    // Answered No, no copy is made.
    answer = int(tdv::ui::mrNo);
    duplicate->trigger();
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture").toInt(), 1);
    answer = int(tdv::ui::mrYes);
    boxes.clear();
    // Answered Yes, only the question is recorded. The copy is shown, numbered 0008, with the same
    // lines as the original.
    duplicate->trigger();
    ASSERT_EQ(boxes.size(), 1); // the question only
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture").toInt(), 2);
    const int copy = c->shownInvoice();
    EXPECT_NE(copy, id);
    EXPECT_EQ(box(*c, "edNumFacture"), QStringLiteral("0008"));
    EXPECT_EQ(lineRows(copy), lineRows(id));

    // The warehouse of the copy's line: D2, its pending row with it.
    int shown = 0;
    c->onWarehouse = [&shown](TfrmDepotRetrait &dialog) {
        dialog.show();
        shown = 1;
        dialog.cboDepot->codeEdit()->setText(QStringLiteral("D2"));
        dialog.ok();
        return dialog.result();
    };
    // The copy's line and its pending-stock row under FC0008 move to D2, while the original
    // invoice's line stays in D1.
    press(*c, "cmdMoveArticle");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(lineRows(copy), QStringList{QStringLiteral("A1 1 10 0 19 D2")});
    EXPECT_EQ(lineRows(id), QStringList{QStringLiteral("A1 1 10 0 19 D1")});
    EXPECT_EQ(company().scalar("SELECT code_depot FROM encours_stock WHERE Num_Piece = 'FC0008'").toString(),
              QStringLiteral("D2"));
    EXPECT_EQ(c->shownInvoice(), copy);
    // Outside consultation: refused before the dialog opens.
    ASSERT_TRUE(c->modifyInvoice());
    // During modification the button and the direct call produce one message between them, and the
    // dialog never opens.
    shown = 0;
    boxes.clear();
    press(*c, "cmdMoveArticle");
    c->changeLineWarehouse();
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(boxes.size(), 1);
}

// The commands on the lines of a saved invoice: the VAT rates read again
// from the articles, and an article's invoicing cancelled (the last one
// deletes the invoice after the question says so).
TEST_F(InvoiceCard, SavedLinesTakeTheArticlesVatAndLoseACancelledArticle)
{
    // The first invoice has A1 at 19 % and A2 at 7% for CL01. The second has A1 at 0 % for the
    // exempt CL02. A1's rate is then changed to 9 in the article table only.
    const int id = saveInvoice(QStringLiteral("CL01"), {QStringLiteral("A1"), QStringLiteral("A2")});
    const int exempt = saveInvoice(QStringLiteral("CL02"), {QStringLiteral("A1")});
    exec("UPDATE Article SET Taux_Taxe = 9 WHERE Code_article = 'A1'");
    auto c = card();
    ASSERT_TRUE(c->showInvoice(exempt));
    boxes.clear();
    // For the exempt client the command is refused before any question, and its line stays at 0 %.
    press(*c, "cmdMAJTVA");
    ASSERT_EQ(boxes.size(), 1); // refused before any question
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("client exempt de TVA")));
    EXPECT_EQ(lineRows(exempt), QStringList{QStringLiteral("A1 1 10 0 0 D1")});

    ASSERT_TRUE(c->showInvoice(id));
    boxes.clear();
    answer = int(tdv::ui::mrNo);
    // Answered No, the rates stay. Answered Yes, A1 takes the article's 9 % and A2 keeps its 7 %.
    press(*c, "cmdMAJTVA");
    EXPECT_EQ(lineRows(id),
              (QStringList{QStringLiteral("A1 1 10 0 19 D1"), QStringLiteral("A2 1 4 0 7 D2")}));
    answer = int(tdv::ui::mrYes);
    press(*c, "cmdMAJTVA");
    EXPECT_EQ(lineRows(id), (QStringList{QStringLiteral("A1 1 10 0 9 D1"), QStringLiteral("A2 1 4 0 7 D2")}));
    EXPECT_EQ(c->shownInvoice(), id);

    // Cancelling A1: the question names it, A2 stays, the totals follow.
    tdv::db::DataSet *lines = c->linesSource()->dataSet();
    // The current line is placed on A1 in the shown lines' data set, which is the line the
    // cancellation acts on.
    for (lines->first(); !lines->eof(); lines->next())
        if (lines->fieldByName(QStringLiteral("Code_article"))->asString() == QLatin1String("A1"))
            break;
    ASSERT_FALSE(lines->eof());
    boxes.clear();
    press(*c, "cmdAnnulerArticle");
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.front().text.startsWith(QStringLiteral("Annuler la facturation de l'article : Vis")));
    EXPECT_FALSE(boxes.front().text.contains(QStringLiteral("supprimée")));
    // Only A2 is left, and the totals follow: 4 before tax.
    EXPECT_EQ(lineRows(id), QStringList{QStringLiteral("A2 1 4 0 7 D2")});
    EXPECT_DOUBLE_EQ(money("SELECT Total_ht FROM Facture WHERE Num_Ligne = ?", {id}), 4);
    EXPECT_EQ(c->shownInvoice(), id);
    EXPECT_EQ(box(*c, "edTotalHT"), QStringLiteral("4.00"));

    // The last article: the question says the invoice goes; No keeps it.
    boxes.clear();
    // On the last article the question warns that the invoice will be deleted. No keeps it, Yes
    // deletes it, and the card moves to the exempt invoice.
    answer = int(tdv::ui::mrNo);
    press(*c, "cmdAnnulerArticle");
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("la facture sera supprimée")));
    EXPECT_EQ(lineRows(id), QStringList{QStringLiteral("A2 1 4 0 7 D2")});
    answer = int(tdv::ui::mrYes);
    press(*c, "cmdAnnulerArticle");
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture WHERE Num_Ligne = ?", {id}).toInt(), 0);
    EXPECT_EQ(c->shownInvoice(), exempt);

    // Neither command runs while an invoice is edited.
    ASSERT_TRUE(c->modifyInvoice());
    // During modification both commands are refused with one message each, and the message
    // mentions consultation mode.
    boxes.clear();
    c->updateLineVat();
    c->cancelArticleInvoicing();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("mode consultation")));
    EXPECT_EQ(lineRows(exempt), QStringList{QStringLiteral("A1 1 10 0 0 D1")});
}

// Serial numbers come from the stock side: until its window is installed
// the command is disabled and says why; once installed it gets the invoice.
TEST_F(InvoiceCard, SerialNumbersWaitForTheStockSidesWindow)
{
    const int id = saveInvoice(QStringLiteral("CL01"), {QStringLiteral("A1")});
    // With the static hook empty, both the button and the menu item are disabled. The button's
    // tooltip gives the reason and the menu's status tip repeats it.
    TfmFacture::serialNumbers = {};
    auto c = card();
    ASSERT_TRUE(c->showInvoice(id));
    auto *button = c->findChild<QToolButton *>(QStringLiteral("cmdNumSerie"));
    auto *item = c->findChild<QAction *>(QStringLiteral("mnNumSerie"));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(button->toolTip().isEmpty());
    EXPECT_EQ(item->statusTip(), button->toolTip());

    int asked = 0;
    // The hook is installed before the second card is created, which enables that card's command.
    // A click passes the shown invoice's id. The hook is emptied at the end.
    TfmFacture::serialNumbers = [&](QWidget *, int invoice) { asked = invoice; };
    auto d = card();
    ASSERT_TRUE(d->showInvoice(id));
    button = d->findChild<QToolButton *>(QStringLiteral("cmdNumSerie"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->toolTip().isEmpty());
    button->click();
    EXPECT_EQ(asked, id);
    TfmFacture::serialNumbers = {};
}

// Enter in the open quantity editor commits the quantity, appends the next
// line and the totals follow, as Enter on the cell does.
TEST_F(InvoiceCard, EnterInTheQuantityEditorAppendsALine)
{
    auto c = card();
    ASSERT_TRUE(c->createInvoice());
    ASSERT_TRUE(c->addArticle(QStringLiteral("A1")));
    tdv::ui::DataGrid *grid = c->linesGrid();
    c->show();
    // The editor is opened on the quantity column of the current line.
    grid->focusEditor(2);
    auto *editor = qobject_cast<QLineEdit *>(grid->activeEditor());
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("3"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The editor commits after the key; the new line follows the commit.
    for (int round = 0; round < 10 && grid->model()->rowCount() < 2; ++round)
        QCoreApplication::processEvents();
    // Events are processed for up to ten rounds until the appended line appears.
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->currentColumn(), 0);
    // 3 × 10 = 30.00, and the saved line stores the quantity 3.
    EXPECT_EQ(box(*c, "edTotalHT"), QStringLiteral("30.00"));
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmFacture::Mode::Consultation);
    EXPECT_EQ(lineRows(c->shownInvoice()), QStringList{QStringLiteral("A1 3 10 0 19 D1")});
}

// The card fits a 1366 x 768 screen (its title bar and a task bar aside)
// with every command in sight, the payments' in their tab.
TEST_F(InvoiceCard, FitsASmallScreenWithEveryCommandInSight)
{
    const int id = saveInvoice(QStringLiteral("CL01"), {QStringLiteral("A1"), QStringLiteral("A2")});
    auto c = card();
    ASSERT_TRUE(c->showInvoice(id));
    // The usable screen is 1366 by 768 less 70 pixels for the title and task bars, 1366 × 698.
    const QSize screen(1366, 768 - 70);
    // The card's smallest size, whichever of its hint and its set minimum is larger, must fit that
    // screen.
    const QSize least = c->minimumSizeHint().expandedTo(c->minimumSize());
    EXPECT_LE(least.width(), screen.width());
    EXPECT_LE(least.height(), screen.height());
    c->resize(screen);
    c->show();
    auto *tabs = c->findChild<QTabWidget *>(QStringLiteral("pgcFacture"));
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        QApplication::processEvents();
        // Hidden, unnamed and tab-bar buttons are skipped. Every other button on each tab must lie
        // wholly inside the card.
        for (QAbstractButton *b : c->findChildren<QAbstractButton *>()) {
            if (!b->isVisibleTo(c.get()) || b->objectName().isEmpty() || qobject_cast<QTabBar *>(b->parent()))
                continue;
            const QRect at(b->mapTo(c.get(), QPoint(0, 0)), b->size());
            EXPECT_TRUE(c->rect().contains(at)) << b->objectName().toStdString() << " on page " << page;
        }
    }
    tabs->setCurrentIndex(2);
    EXPECT_TRUE(c->findChild<QAbstractButton *>(QStringLiteral("cmnRegler"))->isVisible());
    // Each payment column shows its values whole (the number beside its tick).
    QTableWidget *payments = c->paymentGrid();
    ASSERT_GT(payments->rowCount(), 0);
    const QFontMetrics metrics(payments->font());
    for (int row = 0; row < payments->rowCount(); ++row)
        for (int col = 0; col < payments->columnCount(); ++col) {
            // Column 0 also holds a tick, so 20 pixels are added to its text width before
            // comparing with the column width.
            const int tick = col == 0 ? 20 : 0;
            EXPECT_LE(metrics.horizontalAdvance(payments->item(row, col)->text()) + tick,
                      payments->columnWidth(col))
                << payments->item(row, col)->text().toStdString();
        }
}
