// The pro-forma card and list driven as a user would: a new pro-forma
// through the client pick-list and the article picker, its freight boxes,
// saved and checked in the stored rows; the list's delete (after a
// question), and its transfers. With TRADIVO_SCREENS_DIR set, the windows
// and the printed pro-forma (drawn by pdftoppm) are written into that folder.

#include "reference_fixture.h"
#include "sales/TfmListeProforma.h"
#include "sales/TfmProforma.h"

#include "datalayer/documents/ProformaPrint.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

class ProformaWindows : public ReferenceWindowTest {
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
        company().exec("INSERT INTO Codification (Code_facture_client, Code_reg_client, Code_commande, "
                       "Code_proforma) VALUES ('FC', 'RC', 'CC', 'PC')");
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
        card.clientPicker = [client] { return std::optional<QString>(client); };
        EXPECT_TRUE(card.createProforma());
        EXPECT_TRUE(card.freightBox()->text().isEmpty()); // a new pro-forma starts without freight
        EXPECT_TRUE(card.freightRateBox()->text().isEmpty());
        for (const auto &[code, qty] : lines) {
            EXPECT_TRUE(card.addArticle(QString::fromLatin1(code)));
            tdv::db::Table &l = static_cast<tdv::db::Table &>(*card.linesSource()->dataSet());
            l.edit();
            l.fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(qty);
            l.post();
        }
        card.freightBox()->setText(freight);
        card.freightRateBox()->setText(rate);
        EXPECT_TRUE(card.save());
        return card.shownProforma();
    }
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

TEST_F(ProformaWindows, CardSavesWhatItShowsAndTheListDeletesOnlyAfterTheQuestion)
{
    TfmListeProforma list;
    TfmProforma &card = list.card();
    card.confirm = [](const QString &, const QString &) { return true; };
    // 25 x 980 + 4 x 5 400 = 46 100 HT; 19 %: 8 759; freight 1 500 at 19 %: 285.
    const QString first = throughCard(card, QStringLiteral("CL01"), {{"A1", 25}, {"A2", 4}},
                                      QStringLiteral("1500"), QStringLiteral("19"));
    EXPECT_EQ(stored(first, "NUM_PROFORMA").toString(), QStringLiteral("PC0001"));
    EXPECT_DOUBLE_EQ(stored(first, "frais_port").toDouble(), 1500);
    EXPECT_DOUBLE_EQ(stored(first, "Total_tva").toDouble(), 8759);
    EXPECT_EQ(card.findChild<QLabel *>(QStringLiteral("edTotalTTC"))->text().remove(QLatin1Char(' ')),
              QStringLiteral("56644.00"));
    grab(card, "proforma-card-fr");

    // Shown again: the freight boxes hold the stored freight; a new one starts empty.
    EXPECT_EQ(card.freightBox()->text(), QStringLiteral("1500.00"));
    const QString second = throughCard(card, QStringLiteral("CL02"), {{"A2", 1}});
    EXPECT_DOUBLE_EQ(stored(second, "frais_port").toDouble(), 0);

    // A freight cleared on modification is stored as 0.
    ASSERT_TRUE(card.showProforma(first));
    ASSERT_TRUE(card.modifyProforma());
    card.freightBox()->clear();
    ASSERT_TRUE(card.save());
    EXPECT_DOUBLE_EQ(stored(first, "frais_port").toDouble(), 0);

    list.refresh();
    EXPECT_EQ(list.rowCount(), 2);
    grab(list, "proforma-list-fr");

    // Delete: No keeps it, Yes deletes it with its lines.
    list.selectProforma(second);
    list.confirm = [](const QString &, const QString &) { return false; };
    list.mnSupprimerClick();
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Proforma_Client").toInt(), 2);
    list.confirm = [](const QString &, const QString &) { return true; };
    list.mnSupprimerClick();
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Proforma_Client").toInt(), 1);
    EXPECT_EQ(
        company().scalar("SELECT COUNT(*) FROM Detail_Proforma WHERE Id_Proforma = ?", {second}).toInt(), 0);
}

TEST_F(ProformaWindows, ListTransfersToOrderInvoiceAndGroupedOrders)
{
    TfmListeProforma list;
    TfmProforma &card = list.card();
    card.confirm = [](const QString &, const QString &) { return true; };
    const QString a = throughCard(card, QStringLiteral("CL01"), {{"A1", 2}});
    const QString b = throughCard(card, QStringLiteral("CL02"), {{"A2", 1}});
    const QString c = throughCard(card, QStringLiteral("CL01"), {{"A1", 5}, {"A2", 2}});
    list.confirm = [](const QString &, const QString &) { return true; };
    list.refresh();

    list.selectProforma(b);
    list.mnTransfertFactureClick();
    EXPECT_EQ(stored(b, "Num_Commande").toString(), QStringLiteral("FC0001"));
    EXPECT_TRUE(stored(b, "Transferee").toBool());

    // A selection holding a transferred one converts none, and says so.
    list.tick(a.toInt(), true);
    list.tick(b.toInt(), true);
    boxes.clear();
    list.mnTRansfertGroupeClick();
    EXPECT_FALSE(boxes.isEmpty());
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Commande_Client").toInt(), 0);

    list.tick(c.toInt(), true);
    list.tick(a.toInt(), true);
    list.mnTRansfertGroupeClick();
    EXPECT_EQ(stored(a, "Num_Commande").toString(), QStringLiteral("CC0001"));
    EXPECT_EQ(stored(c, "Num_Commande").toString(), QStringLiteral("CC0002"));
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Detail_Commande WHERE Num_commande = 'CC0002'").toInt(),
              2);

    // The card refuses a second transfer.
    ASSERT_TRUE(card.showProforma(a));
    boxes.clear();
    EXPECT_FALSE(card.transferToOrder());
    EXPECT_FALSE(boxes.isEmpty());
    EXPECT_EQ(company().scalar("SELECT COUNT(*) FROM Commande_Client").toInt(), 2);
}

// The printed pro-forma as pdftoppm draws it.
TEST_F(ProformaWindows, PrintsThroughItsDocumentModel)
{
    company().exec("DELETE FROM Parametre");
    company().exec(
        "INSERT INTO Parametre (Denomination, Adresse_champ_1, Ville, Tel, Email, Reg_Com, code_fis, "
        "art_imp) VALUES ('Sarl Bati-Matériaux du Centre', '12 boulevard de l''Indépendance', '16000 "
        "Alger', '021 45 67 89', 'contact@batimat.dz', '16/00-0123456 B 12', '000216012345678', "
        "'16012345678')");
    TfmProforma card(nullptr, *module);
    card.confirm = [](const QString &, const QString &) { return true; };
    const QString id = throughCard(card, QStringLiteral("CL01"), {{"A1", 25}, {"A2", 4}},
                                   QStringLiteral("1500"), QStringLiteral("19"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("proforma.pdf"));
    ASSERT_EQ(tdv::data::exportProformaPdf(*module, id, pdf), 1);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext needed to read the page";
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(page.contains(QStringLiteral("PC0001"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Quincaillerie Mansouri")));
    EXPECT_TRUE(page.contains(QStringLiteral("Ciment CPJ 45 sac 50 kg")));
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (!target.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                           QStringLiteral("-singlefile"), pdf,
                           QDir(target).filePath(QStringLiteral("proforma-printed-fr"))});
}

} // namespace
