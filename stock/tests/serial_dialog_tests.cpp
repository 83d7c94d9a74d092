// The serial-number dialog of the document cards over a fresh company
// folder: in each card's mode it records the line article's numbers against
// the line's document, sends one out with it and back, and its refusals
// leave nothing stored.
#include "stock_fixture.h"

#include "platform/db/DateValues.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/RowTable.h"
#include "stock/TfmNumeroSerie.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class SerialDialogTest : public StockTest {
protected:
    void SetUp() override
    {
        StockTest::SetUp();
        Language = 1;
        // Every box is appended to `boxes`. A Yes/No box returns `answer`, which is Yes unless a
        // test changes it, and any other box returns OK, so confirmations can be steered from the
        // test.
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return m.buttons == tdv::ui::Buttons::YesNo ? int(answer) : int(tdv::ui::mrOk);
        });
        // Each input box is kept in `inputs` and answered with `typed`, which a test sets before
        // it locates a number.
        tdv::ui::setInputInterceptor([this](const tdv::ui::InputRecord &r) {
            inputs.append(r);
            return typed;
        });
        addDepot(QStringLiteral("D1"), QStringLiteral("Magasin"));
        addArticle({1, QStringLiteral("A1")});
        addArticle({2, QStringLiteral("A2")});
        sql(QStringLiteral("UPDATE Article SET Nom_article = 'Perceuse 18V' WHERE Num_Ligne = 1"));
        sql(QStringLiteral("UPDATE Article SET Nom_article = 'Visseuse' WHERE Num_Ligne = 2"));
        addSerialDocumentLines(QStringLiteral("A1"));
    }
    void TearDown() override
    {
        // Both lambdas capture `this`, so they are removed before the fixture goes away; a box
        // shown later would otherwise reach a destroyed fixture.
        tdv::ui::setMessageInterceptor({});
        tdv::ui::setInputInterceptor({});
        StockTest::TearDown();
    }
    // One num_serie row read back. `inStock` is the livrer column, which the tests expect true for
    // a number still in stock and false once it is sent out.
    struct Stored {
        QString number;
        bool inStock;
        QString document;
        QDate date;
        QString article;
    };
    // Rows come back in num_ligne order, so a row inserted with num_ligne 1 comes first and the
    // dialog's records follow it. The date goes through dateFromStorage, which the tests expect to
    // give an invalid QDate for a number without a date.
    QList<Stored> stored()
    {
        QList<Stored> out;
        for (const QVariantList &r :
             db().rows(QStringLiteral("SELECT Num_Serie, livrer, Num_Commande, Date_Piece, "
                                      "Code_article FROM num_serie ORDER BY num_ligne")))
            out.append({r.value(0).toString(), r.value(1).toBool(), r.value(2).toString(),
                        tdv::db::dateFromStorage(r.value(3)), r.value(4).toString()});
        return out;
    }
    // Adds a row, types the number and validates it. The result is valider's result, so callers
    // can assert that the number was stored.
    bool record(TfmNumeroSerie &dialog, const QString &number)
    {
        dialog.add();
        dialog.typeNumber(number);
        return dialog.valider();
    }

    QList<tdv::ui::MessageRecord> boxes;
    QList<tdv::ui::InputRecord> inputs;
    int answer = tdv::ui::mrYes;
    QString typed;
};

TEST_F(SerialDialogTest, EachCardsLineRecordsItsNumbersAgainstItsDocumentAndSendsThemOut)
{
    struct Case {
        const char *mode;
        int line;
        const char *number;
        QDate date;
        const char *caption;
    } cases[] = {
        {"commande", 11, "CC0003", QDate(2026, 2, 1), "N° de séries d'articles - Détail commande CC0003"},
        {"SortieStock", 12, "BS0004", QDate(2026, 2, 5), "N° de séries d'articles - Sorties stocks BS0004"},
        {"FactureClient", 13, "FC0007", QDate(2026, 3, 2),
         "Numéros de série d'articles - Facture client :  FC0007"},
        {"factureAchat", 14, "FF0002", QDate(2026, 3, 4),
         "Numéros de série d'articles - Facture fournisseurs :  FF0002"},
        // The delivery note delivering the order's line records against the order.
        {"BonLivraison", 15, "CC0003", QDate(2026, 2, 1), "N° de séries d'articles - Détail commande CC0003"},
        {"BonLivraison", 16, "BL0006", QDate(2026, 3, 7),
         "N° de séries d'articles - Bon de livraison BL0006"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from an empty table plus X-1 of article A2. The dialog must list
        // nothing for A1, and X-1 becomes rows[0], which is why three rows are expected and the
        // recorded numbers sit at rows[1] and rows[2].
        sql(QStringLiteral("DELETE FROM num_serie"));
        // A number of another article is not listed.
        sql(QStringLiteral("INSERT INTO num_serie (num_ligne, Num_Serie, Code_article, livrer) VALUES "
                           "(1, 'X-1', 'A2', ?)"),
            {true});
        TfmNumeroSerie dialog(nullptr, *module);
        dialog.SetMode(QString::fromLatin1(c.mode));
        ASSERT_TRUE(dialog.SetLine(c.line));
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(dialog.BlinkingArticle->text(), QStringLiteral("Perceuse 18V"));
        EXPECT_TRUE(dialog.numbers().isEmpty());
        // With nothing listed there is no current number whose state could be toggled.
        EXPECT_FALSE(dialog.cmdEtat->isEnabled());

        ASSERT_TRUE(record(dialog, QStringLiteral("SN-1")));
        ASSERT_TRUE(record(dialog, QStringLiteral("SN-2")));
        ASSERT_EQ(dialog.numbers().size(), 2);
        // The label shows the current position over the count, and after the second record the
        // current row is the new one.
        EXPECT_EQ(dialog.lblRecord->text(), QStringLiteral("(2/2)"));
        // SN-1 is sent out, so its livrer flag becomes false and its grid column 1 shows "Non".
        // SN-2 stays "Oui".
        dialog.setCurrentIndex(0);
        dialog.toggleState();

        const QList<Stored> rows = stored();
        ASSERT_EQ(rows.size(), 3);
        const QString number = QString::fromLatin1(c.number);
        EXPECT_EQ(rows[1].number, QStringLiteral("SN-1"));
        EXPECT_FALSE(rows[1].inStock);
        EXPECT_EQ(rows[1].document, number);
        EXPECT_EQ(rows[1].date, c.date);
        EXPECT_EQ(rows[1].article, QStringLiteral("A1"));
        EXPECT_EQ(rows[2].number, QStringLiteral("SN-2"));
        EXPECT_TRUE(rows[2].inStock);
        EXPECT_EQ(rows[2].document, number);
        EXPECT_EQ(rows[2].date, c.date);
        // The grid says so.
        EXPECT_EQ(dialog.dbgNumSerie->item(0, 1)->text(), QStringLiteral("Non"));
        EXPECT_EQ(dialog.dbgNumSerie->item(1, 1)->text(), QStringLiteral("Oui"));
        EXPECT_TRUE(boxes.isEmpty());
    }
}

TEST_F(SerialDialogTest, BackInStockFreesTheNumberAndTheListShowsEveryDocumentsNumbers)
{
    // A number of the article recorded from the order is listed on the invoice too.
    TfmNumeroSerie order(nullptr, *module);
    order.SetMode(QStringLiteral("commande"));
    ASSERT_TRUE(order.SetLine(11));
    ASSERT_TRUE(record(order, QStringLiteral("SN-ORD")));

    TfmNumeroSerie invoice(nullptr, *module);
    invoice.SetMode(QStringLiteral("FactureClient"));
    ASSERT_TRUE(invoice.SetLine(13));
    ASSERT_EQ(invoice.numbers().size(), 1);
    EXPECT_EQ(invoice.numbers()[0].numCommande, QStringLiteral("CC0003"));
    // Out with the invoice, then back: freed from any document.
    invoice.toggleState();
    EXPECT_EQ(stored()[0].document, QStringLiteral("FC0007"));
    EXPECT_FALSE(stored()[0].inStock);
    // Toggling back clears the document and the date, and column 3, the date column, empties as
    // well.
    invoice.toggleState();
    const Stored back = stored()[0];
    EXPECT_TRUE(back.inStock);
    EXPECT_TRUE(back.document.isEmpty());
    EXPECT_FALSE(back.date.isValid());
    EXPECT_TRUE(invoice.dbgNumSerie->item(0, 3)->text().isEmpty());

    // The same number twice for one article is not refused.
    ASSERT_TRUE(record(invoice, QStringLiteral("SN-ORD")));
    EXPECT_EQ(stored().size(), 2);

    // A date typed in the new row is the one stored.
    invoice.add();
    invoice.typeNumber(QStringLiteral("SN-3"));
    invoice.typeDate(QDate(2026, 3, 9));
    ASSERT_TRUE(invoice.valider());
    EXPECT_EQ(stored().last().date, QDate(2026, 3, 9));
}

// Each refusal here is checked against the table, which must end with no num_serie row.
TEST_F(SerialDialogTest, RefusalsAndDroppedEntriesLeaveNothingStored)
{
    TfmNumeroSerie dialog(nullptr, *module);
    dialog.SetMode(QStringLiteral("factureAchat"));
    ASSERT_TRUE(dialog.SetLine(14));

    // An empty number: the box, the row stays in entry, nothing stored.
    dialog.add();
    // While a row is being entered, Ajouter is disabled so only one new row exists at a time, and
    // Valider is enabled.
    EXPECT_TRUE(dialog.entering());
    EXPECT_FALSE(dialog.cmdAjouter->isEnabled());
    EXPECT_TRUE(dialog.cmdValider->isEnabled());
    // A number of spaces only counts as empty and is refused with a box.
    dialog.typeNumber(QStringLiteral("   "));
    EXPECT_FALSE(dialog.valider());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Saisissez le n° de série, cliquez sur supprimer  sinon."));
    EXPECT_TRUE(dialog.entering());
    // OK with the empty number keeps the dialog open.
    dialog.ok();
    EXPECT_EQ(dialog.modalResult(), tdv::ui::mrNone);
    EXPECT_EQ(boxes.size(), 2);
    // Locating while entering is refused.
    EXPECT_FALSE(dialog.locate());
    EXPECT_TRUE(inputs.isEmpty());
    // A date that is none.
    dialog.typeNumber(QStringLiteral("SN-1"));
    // 31 February is not a date, so valider refuses the row even though its number is now given.
    dialog.dbgNumSerie->item(dialog.dbgNumSerie->rowCount() - 1, 3)->setText(QStringLiteral("31/02/2026"));
    EXPECT_FALSE(dialog.valider());
    // Supprimer drops the row being entered.
    dialog.supprimer();
    EXPECT_FALSE(dialog.entering());
    EXPECT_EQ(dialog.dbgNumSerie->rowCount(), 0);
    EXPECT_FALSE(dialog.cmdSupprimer->isEnabled());
    EXPECT_EQ(count("num_serie"), 0);

    // Annuler drops it too and closes.
    dialog.add();
    dialog.typeNumber(QStringLiteral("SN-2"));
    // Annuler drops the row being entered and closes with mrCancel, and nothing is saved.
    dialog.cancelDialog();
    EXPECT_EQ(dialog.modalResult(), tdv::ui::mrCancel);
    EXPECT_EQ(count("num_serie"), 0);
}

TEST_F(SerialDialogTest, DeletingAsksFirstAndLocatingIgnoresLetterCase)
{
    TfmNumeroSerie dialog(nullptr, *module);
    dialog.SetMode(QStringLiteral("SortieStock"));
    ASSERT_TRUE(dialog.SetLine(12));
    ASSERT_TRUE(record(dialog, QStringLiteral("SN-a")));
    ASSERT_TRUE(record(dialog, QStringLiteral("SN-b")));

    // "sn-A" finds SN-a at index 0, so the match ignores letter case. "SN" finds nothing, so the
    // whole number must match and a prefix is not enough. A failed search leaves the current row
    // where it was.
    typed = QStringLiteral("sn-A");
    ASSERT_TRUE(dialog.locate());
    EXPECT_EQ(inputs.last().caption, QStringLiteral("Localiser un numéro de série"));
    EXPECT_EQ(dialog.currentIndex(), 0);
    typed = QStringLiteral("SN");
    EXPECT_FALSE(dialog.locate());
    EXPECT_EQ(boxes.last().caption, QStringLiteral("Aucun enregistrement ne répond à ce critère."));
    EXPECT_EQ(dialog.currentIndex(), 0);

    // The confirmation names the current number. With No, both rows stay; with Yes, only the
    // current row (SN-a) is deleted from the table and from the list.
    answer = tdv::ui::mrNo;
    dialog.supprimer();
    EXPECT_EQ(boxes.last().text, QStringLiteral("Confirmez-vous la suppression du numéro de série ? SN-a"));
    EXPECT_EQ(count("num_serie"), 2);
    answer = tdv::ui::mrYes;
    dialog.supprimer();
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].number, QStringLiteral("SN-b"));
    EXPECT_EQ(dialog.numbers().size(), 1);

    // OK saves a number being entered, then closes.
    dialog.add();
    dialog.typeNumber(QStringLiteral("SN-c"));
    dialog.ok();
    EXPECT_EQ(dialog.modalResult(), tdv::ui::mrOk);
    EXPECT_EQ(stored().size(), 2);
}

TEST_F(SerialDialogTest, ALineThatIsGoneOpensNothing)
{
    TfmNumeroSerie dialog(nullptr, *module);
    dialog.SetMode(QStringLiteral("FactureClient"));
    // An unknown line opens nothing and says so in one box.
    EXPECT_FALSE(dialog.SetLine(999));
    ASSERT_EQ(boxes.size(), 1);
    // A mode word of another letter case is no mode.
    dialog.SetMode(QStringLiteral("facturecLient"));
    EXPECT_FALSE(dialog.SetLine(13));
}

TEST_F(SerialDialogTest, DISABLED_RendersTheSerialDialog)
{
    // The test is skipped unless a screenshot folder is named. It also places every stored number
    // at location R1 with a maker code so those columns are filled, and leaves a half-typed row in
    // entry for the picture.
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write";
    sql(QStringLiteral("INSERT INTO emplacement (EMPL_ID, EMPL_CODE, CODE_DEPOT, EMPL_LIBELLE) VALUES "
                       "(3, 'R1', 'D1', 'Rayon 1')"));
    TfmNumeroSerie order(nullptr, *module);
    order.SetMode(QStringLiteral("commande"));
    ASSERT_TRUE(order.SetLine(11));
    ASSERT_TRUE(record(order, QStringLiteral("PRC-18-000123")));
    sql(QStringLiteral("UPDATE num_serie SET empl_id = 3, code_fab = 'BOS'"));
    TfmNumeroSerie dialog(nullptr, *module);
    dialog.SetMode(QStringLiteral("FactureClient"));
    ASSERT_TRUE(dialog.SetLine(13));
    ASSERT_TRUE(record(dialog, QStringLiteral("PRC-18-000124")));
    ASSERT_TRUE(record(dialog, QStringLiteral("PRC-18-000125")));
    dialog.setCurrentIndex(1);
    dialog.toggleState();
    dialog.add();
    dialog.typeNumber(QStringLiteral("PRC-18-0001"));
    dialog.show();
    QApplication::processEvents();
    ASSERT_TRUE(dialog.grab().save(QDir(target).filePath(QStringLiteral("serial-dialog-fr.png"))));
}

} // namespace
