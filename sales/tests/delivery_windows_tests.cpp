// The delivery-note card and list driven as a user would: a note made from
// an order line by line, the quantity typed beyond what is left refused,
// the list's validation and cancellation, two notes grouped into one
// invoice, and the card's serial-number command waiting for its window.

#include "reference_fixture.h"
#include "sales/TfmBonLivraison.h"
#include "sales/TfmListeBonLivraison.h"

#include "datalayer/documents/DeliveryNotePrint.h"
#include "datalayer/documents/Orders.h"
#include "datalayer/schema/SchemaCatalog.h"
#include "platform/db/TableAdmin.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/Table.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

class DeliveryWindows : public ReferenceWindowTest {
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
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return m.buttons == tdv::ui::Buttons::YesNo ? answer : int(tdv::ui::mrOk);
        });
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
        exec("INSERT INTO Client (Code_client, nom, Exoneration) VALUES ('CL01', 'Dupont', ?), ('CL02', "
             "'Martin', ?)",
             {false, false});
        exec("DELETE FROM Codification");
        exec("INSERT INTO Codification (Code_facture_client, Code_reg_client, Code_commande, Code_bl) VALUES "
             "('FC', 'RC', 'CC', 'BL')");
        exec("DELETE FROM compteur WHERE code_table IN ('FC', 'CC', 'BL')");
        exec("INSERT INTO compteur (table_name, code_table, valeur) VALUES ('facture_client', 'FC', 6), "
             "('commande_client', 'CC', 0), ('livraison_client', 'BL', 0)");
    }
    void TearDown() override
    {
        TfmBonLivraison::serialNumbers = {};
        TauxArrondi = saved_.step;
        ValidationStockVente = saved_.stage;
        AllowInputCode = saved_.inputCode;
        StampDutyOn = saved_.stamp;
        CheckSequentialCode = saved_.sequential;
        ReferenceWindowTest::TearDown();
    }
    void exec(const char *sql, const QVariantList &params = {})
    {
        company().rows(QString::fromUtf8(sql), params);
    }
    QVariant value(const char *sql, const QVariantList &params = {})
    {
        return company().scalar(QString::fromUtf8(sql), params);
    }
    // An order of CL01: 10 A1 at 10, 4 A2 at 4.
    QString order()
    {
        tdv::data::OrderEdit o(*module);
        EXPECT_TRUE(o.openNew().ok());
        EXPECT_TRUE(o.chooseClient(QStringLiteral("CL01")).ok());
        for (const auto &[code, qty] : {std::pair{"A1", 10.0}, std::pair{"A2", 4.0}}) {
            EXPECT_TRUE(o.addArticle(QString::fromLatin1(code)).ok());
            o.lines().edit();
            o.lines().fieldByName(QStringLiteral("Qte_commande"))->setAsFloat(qty);
            o.lines().post();
        }
        const tdv::data::OrderSave s = o.save();
        EXPECT_TRUE(s.ok()) << s.text().toStdString();
        return s.number;
    }
    std::unique_ptr<TfmBonLivraison> card()
    {
        auto c = std::make_unique<TfmBonLivraison>(nullptr, *module);
        c->orderPicker = [this] { return std::optional<QString>(chosenOrder); };
        c->clientPicker = [this] { return std::optional<QString>(chosenClient); };
        c->linePicker = [this](const QList<tdv::data::DeliverableLine> &offered) -> std::optional<int> {
            offeredLines = offered;
            if (pickLine < 0 || pickLine >= offered.size())
                return std::nullopt;
            return offered[pickLine].lineId;
        };
        c->catalogueArticle = [this] { return std::optional<QString>(chosenArticle); };
        return c;
    }
    static QString box(QWidget &w, const char *name)
    {
        if (auto *label = w.findChild<QLabel *>(QString::fromLatin1(name)))
            return label->text();
        return w.findChild<QLineEdit *>(QString::fromLatin1(name))->text();
    }

    int answer = int(tdv::ui::mrYes);
    QString chosenOrder, chosenClient = QStringLiteral("CL01"), chosenArticle = QStringLiteral("A1");
    int pickLine = 0;
    QList<tdv::data::DeliverableLine> offeredLines;

private:
    struct Saved {
        int step;
        QString stage;
        bool inputCode, stamp, sequential;
    } saved_{};
};

TEST_F(DeliveryWindows, ANoteFromAnOrderDeliversTheChosenLineAndRefusesMoreThanIsLeft)
{
    chosenOrder = order();
    auto c = card();
    ASSERT_TRUE(c->createNote());
    EXPECT_TRUE(c->findChild<QToolButton *>(QStringLiteral("btnNumCde"))->isEnabled() == false);
    press(*c, "rbCommande");
    press(*c, "btnNumCde");
    EXPECT_EQ(box(*c, "cboEdNumCde"), chosenOrder);
    EXPECT_EQ(box(*c, "lblNomClient"), QStringLiteral("Dupont"));
    pickLine = 0;
    ASSERT_TRUE(c->addLine());
    ASSERT_EQ(offeredLines.size(), 2);
    tdv::db::Table &lines = c->edit().lines();
    EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("Qte_livree"))->asFloat(), 10);
    // Typed beyond what is left: refused with its message, the
    // quantity as it was.
    lines.edit();
    EXPECT_ANY_THROW(lines.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(11));
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, QStringLiteral("La quantité saisie excède le reste à livrer"));
    lines.fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(3);
    lines.post();
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmBonLivraison::Mode::Consultation)
        << (boxes.isEmpty() ? "" : boxes.last().text.toStdString());
    EXPECT_EQ(box(*c, "edCodeBase"), QStringLiteral("BL"));
    EXPECT_EQ(box(*c, "edNumLiv"), QStringLiteral("0001"));
    EXPECT_DOUBLE_EQ(value("SELECT Qte_livre FROM Detail_Commande WHERE Code_article = 'A1'").toDouble(), 3);
    EXPECT_DOUBLE_EQ(value("SELECT Qte_livre FROM Detail_Commande WHERE Code_article = 'A2'").toDouble(), 0);

    // The serial-number command waits for the stock side's window and says why.
    auto *serials = c->findChild<QToolButton *>(QStringLiteral("cmdNumSerie"));
    ASSERT_NE(serials, nullptr);
    EXPECT_FALSE(serials->isEnabled());
    EXPECT_FALSE(serials->toolTip().isEmpty());
}

TEST_F(DeliveryWindows, TheListValidatesCancelsAndGroupsNotesIntoOneInvoice)
{
    // Two direct notes of CL01: 3 and 2 of A1.
    QStringList ids;
    for (const double qty : {3.0, 2.0}) {
        auto c = card();
        ASSERT_TRUE(c->createNote());
        press(*c, "btnClient");
        ASSERT_TRUE(c->addLine());
        c->edit().lines().edit();
        c->edit().lines().fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(qty);
        c->edit().lines().post();
        press(*c, "btnSave");
        ASSERT_EQ(c->mode(), TfmBonLivraison::Mode::Consultation)
            << (boxes.isEmpty() ? "" : boxes.last().text.toStdString());
        ids << c->shownNote();
    }
    TfmListeBonLivraison list;
    list.confirmValidation = [](const QString &, const QString &) { return true; };
    std::optional<int> offeredCount;
    list.confirmGrouping = [&](int count) -> std::optional<bool> {
        offeredCount = count;
        return true;
    };
    ASSERT_EQ(list.rowCount(), 2);
    // A direct note is not validated.
    list.setCurrentId(ids[0].toInt());
    press(list, "cmdValider");
    EXPECT_FALSE(value("SELECT Valider FROM Livraison WHERE Id_Livraison = ?", {ids[0]}).toBool());
    EXPECT_TRUE(boxes.last().text.startsWith(QStringLiteral("Vous devez d'abord facturée")));
    EXPECT_TRUE(boxes.last().text.endsWith(QStringLiteral("la commande correspondante puis la validée")));
    // Both ticked: one invoice line of 5, the notes lime.
    list.tick(ids[0].toInt(), true);
    list.tick(ids[1].toInt(), true);
    press(list, "cmdFacture");
    EXPECT_EQ(offeredCount, 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM facture_ligne").toInt(), 1);
    EXPECT_DOUBLE_EQ(value("SELECT Qte_commande FROM facture_ligne").toDouble(), 5);
    EXPECT_DOUBLE_EQ(value("SELECT Qte_livre FROM facture_ligne").toDouble(), 5);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("FC0007")));
    for (const DocumentListRow &r : list.rows())
        EXPECT_EQ(r.background, QColor(0, 255, 0));

    // A third note cancelled from the list.
    auto c = card();
    ASSERT_TRUE(c->createNote());
    press(*c, "btnClient");
    ASSERT_TRUE(c->addLine());
    press(*c, "btnSave");
    const QString third = c->shownNote();
    c.reset();
    list.refresh();
    list.setCurrentId(third.toInt());
    press(list, "cmdAnnuler");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Livraison").toInt(), 2);
    EXPECT_EQ(list.rowCount(), 2);
}

// The card, the list and the printed note as pictures, written into the
// folder TRADIVO_SCREENS_DIR names.
TEST_F(DeliveryWindows, DISABLED_RendersTheCardTheListAndThePrintedNote)
{
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write; pdftoppm needed";
    exec("DELETE FROM Parametre");
    exec(
        "INSERT INTO Parametre (Denomination, Adresse_champ_1, Ville, Tel, Email, Reg_Com, code_fis, "
        "art_imp) VALUES ('Sarl Bati-Matériaux du Centre', '12 boulevard de l''Indépendance', '16000 Alger', "
        "'021 45 67 89', 'contact@batimat.dz', '16/00-0123456 B 12', '000216012345678', '16012345678')");
    exec("UPDATE Client SET nom = 'Quincaillerie Mansouri' WHERE Code_client = 'CL01'");
    exec("UPDATE Article SET Nom_Article = 'Vis inox 6x40 (boîte de 100)' WHERE Code_article = 'A1'");
    exec("UPDATE Article SET Nom_Article = 'Écrou hexagonal M6 (boîte de 100)' WHERE Code_article = 'A2'");
    chosenOrder = order();
    auto c = card();
    ASSERT_TRUE(c->createNote());
    press(*c, "rbCommande");
    press(*c, "btnNumCde");
    for (int line : {0, 1}) {
        pickLine = line;
        ASSERT_TRUE(c->addLine());
    }
    c->edit().lines().first();
    c->edit().lines().edit();
    c->edit().lines().fieldByName(QStringLiteral("Qte_livree"))->setAsFloat(6);
    c->edit().lines().post();
    press(*c, "btnSave");
    ASSERT_EQ(c->mode(), TfmBonLivraison::Mode::Consultation);
    c->show();
    QApplication::processEvents();
    EXPECT_TRUE(c->grab().save(target + QStringLiteral("/delivery-note-card-fr.png")));
    const QString id = c->shownNote();
    c.reset();
    TfmListeBonLivraison list;
    list.show();
    QApplication::processEvents();
    EXPECT_TRUE(list.grab().save(target + QStringLiteral("/delivery-note-list-fr.png")));
    QTemporaryDir dir;
    const QString pdf = dir.path() + QStringLiteral("/bl.pdf");
    ASSERT_EQ(tdv::data::exportDeliveryNotePdf(*module, id, pdf), 1);
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"),
                                                       QStringLiteral("60"), QStringLiteral("-singlefile"),
                                                       pdf, target + QStringLiteral("/delivery-note-print")}),
        0);
}

} // namespace
