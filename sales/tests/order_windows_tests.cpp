// The client order card and list driven as a user would: a new order
// through the client pick-list and the article picker, saved and checked in
// the stored rows; the list's filter, export and conversion commands. With
// TRADIVO_SCREENS_DIR set, the windows and the printed order (one page and
// several pages, drawn by pdftoppm) are written into that folder.

#include "reference_fixture.h"
#include "sales/TfmCommande.h"
#include "sales/TfmListeCommande.h"

#include "datalayer/documents/OrderPrint.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"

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
        saved_ = {TauxArrondi, ValidationStockVente, AllowInputCode, CheckSequentialCode};
        TauxArrondi = 100;
        ValidationStockVente = QStringLiteral("COMMANDE");
        AllowInputCode = false;
        CheckSequentialCode = false;
        for (const tdv::db::TableDef &t : tdv::data::companySchema().tables()) {
            if (!company().tableExists(t.name))
                continue;
            for (const tdv::db::FieldDef &f : t.added)
                if (!company().fieldExists(t.name, f.name))
                    tdv::db::TableAdmin::addField(company(), t.name, f);
        }
        company().exec("INSERT INTO Depot (Code_depot, nom_depot) VALUES ('D1', 'Central')");
        company().exec(
            "INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, Pu_Vente_HT, Taux_Taxe, Code_depot, "
            "STOCK_GERE, BLOQUE, Stock_actuel) VALUES (1, 'A1', 'Ciment CPJ 45 sac 50 kg', 980, 19, 'D1', ?, "
            "?, "
            "300), (2, 'A2', 'Peinture murale blanche 20 L', 5400, 19, 'D1', ?, ?, 40)",
            {true, false, true, false});
        company().exec("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('CL01', 'Quincaillerie "
                       "Mansouri', ?), ('CL02', 'Bati-Sud', ?)",
                       {false, false});
        company().exec("DELETE FROM Codification");
        company().exec(
            "INSERT INTO Codification (Code_facture_client, Code_reg_client, Code_commande, Code_bl) "
            "VALUES ('FC', 'RC', 'CC', 'BL')");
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
    // A new order through the card: client, articles and quantities, saved.
    QString orderThroughCard(TfmCommande &card, const QString &client,
                             const QList<std::pair<const char *, double>> &lines)
    {
        card.clientPicker = [client] { return std::optional<QString>(client); };
        EXPECT_TRUE(card.createOrder());
        for (const auto &[code, qty] : lines) {
            EXPECT_TRUE(card.addArticle(QString::fromLatin1(code)));
            tdv::db::Table &l = static_cast<tdv::db::Table &>(*card.linesSource()->dataSet());
            l.edit();
            l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(qty);
            l.post();
        }
        EXPECT_TRUE(card.save());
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
    TfmCommande &card = list.card();
    // The client is asked first; an article already there is asked about.
    int asked = 0;
    card.confirm = [&asked](const QString &, const QString &) {
        ++asked;
        return true;
    };
    const QString number = orderThroughCard(card, QStringLiteral("CL01"), {{"A1", 25}, {"A2", 4}, {"A1", 2}});
    EXPECT_EQ(number, QStringLiteral("CC0001"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(card.mode(), DocumentWindow::Mode::Consultation);
    // 25 x 980 + 4 x 5 400 + 2 x 980 = 48 060 HT, 19 %: 57 191.40.
    EXPECT_EQ(card.totalLabel(QStringLiteral("edTotalHT"))->text(), QStringLiteral("48060.00"));
    EXPECT_EQ(card.totalLabel(QStringLiteral("edTotalTTC"))->text(), QStringLiteral("57191.40"));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Detail_Commande WHERE Num_commande = 'CC0001'").toInt(),
              3);
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM encours_stock WHERE type_piece = 'CC'").toInt(), 3);
    grab(card, "order-card-fr");

    const QString second = orderThroughCard(card, QStringLiteral("CL02"), {{"A2", 1}});
    list.refresh();
    EXPECT_EQ(list.rowCount(), 2);
    grab(list, "order-list-fr");

    // The filter on one client, typed code bound.
    DocumentListFilter f;
    f.oneParty = true;
    f.client = QStringLiteral("CL02");
    list.setFilterControls(f);
    ASSERT_TRUE(list.applyFilter());
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.currentOrder(), second);
    f.client = QStringLiteral("CL0' OR 1=1 --");
    list.setFilterControls(f);
    boxes.clear();
    EXPECT_FALSE(list.applyFilter());
    EXPECT_EQ(list.rowCount(), 1);
    list.clearFilter();
    EXPECT_EQ(list.rowCount(), 2);

    // The spreadsheet: one row per listed order.
    QTemporaryDir dir;
    ASSERT_TRUE(list.mnExportClick(dir.filePath(QStringLiteral("cdes.xlsx"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("cdes.xlsx"))));

    // To invoice through the list, after its question.
    list.confirm = [](const QString &, const QString &) { return true; };
    list.selectOrder(number);
    list.mnTransfertFactureClick();
    EXPECT_EQ(
        company().scalar("SELECT Num_Fact FROM Commande_Client WHERE Num_Commande = 'CC0001'").toString(),
        QStringLiteral("FC0001"));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM facture_ligne").toInt(), 3);
    // Twice: refused and told.
    boxes.clear();
    list.selectOrder(number);
    list.mnTransfertFactureClick();
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Facture").toInt(), 1);
}

TEST_F(OrderWindows, SuspendedVatClientIsRefusedOnTheCardUntilThePurchaseOrderIsFilled)
{
    company().exec("UPDATE Client SET regime_suspensif = ?, Exoneration = ? WHERE Code_client = 'CL02'",
                   {true, true});
    TfmCommande card(nullptr, *module);
    card.clientPicker = [] { return std::optional<QString>(QStringLiteral("CL02")); };
    boxes.clear();
    ASSERT_TRUE(card.createOrder());
    ASSERT_FALSE(boxes.isEmpty()); // told why the client was not taken
    EXPECT_TRUE(
        card.headerSource()->dataSet()->fieldByName(QStringLiteral("Code_client"))->asString().isEmpty());
    // Without a client no article goes on the order.
    boxes.clear();
    EXPECT_FALSE(card.addArticle(QStringLiteral("A1")));
    EXPECT_FALSE(boxes.isEmpty());
    card.cancel();
}

// The printed order, one page and several pages, as pdftoppm draws them.
TEST_F(OrderWindows, DISABLED_RendersThePrintedOrders)
{
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write; pdftoppm needed";
    company().exec("DELETE FROM Parametre");
    company().exec(
        "INSERT INTO Parametre (Denomination, Adresse_champ_1, Ville, Tel, Email, Reg_Com, code_fis, "
        "art_imp) VALUES ('Sarl Bati-Matériaux du Centre', '12 boulevard de l''Indépendance', '16000 "
        "Alger', '021 45 67 89', 'contact@batimat.dz', '16/00-0123456 B 12', '000216012345678', "
        "'16012345678')");
    QList<std::pair<QByteArray, double>> many;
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
        const int pages = tdv::data::exportOrderPdf(*module, number, pdf);
        ASSERT_GE(pages, 1);
        ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), pdf,
                                     dir.path() + QStringLiteral("/page")}),
                  0);
        QList<QImage> images;
        for (int p = 1; p <= pages; ++p)
            images << QImage(dir.path() + QStringLiteral("/page-%1.png").arg(p));
        ASSERT_FALSE(images.first().isNull());
        QImage sheet(images.first().width() * pages + 8 * (pages - 1), images.first().height(),
                     QImage::Format_RGB32);
        sheet.fill(QColor(0x80, 0x80, 0x80));
        QPainter painter(&sheet);
        for (int p = 0; p < pages; ++p)
            painter.drawImage(p * (images.first().width() + 8), 0, images.at(p));
        painter.end();
        EXPECT_TRUE(
            sheet.save(target + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png")));
        for (int p = 1; p <= pages; ++p)
            QFile::remove(dir.path() + QStringLiteral("/page-%1.png").arg(p));
    }
}

} // namespace
