// The client list, card and address dialog over a data module bound to a
// fresh company folder with two clients.

#include "reference_fixture.h"
#include "sales/Clients.h"

#include "catalogue/ReferenceLists.h"

#include "platform/db/dataset/DataSet.h"
#include "platform/os/SilentAbort.h"
#include "platform/ui/DataGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {

// Adds two clients, the second blocked with 500 of credit, plus one billing address ('F') for the
// second client, and sets UserLevel 4 so the card and list allow writing unless a test lowers it.
class ClientWindows : public ReferenceWindowTest {
protected:
    void SetUp() override
    {
        ReferenceWindowTest::SetUp();
        UserLevel = 4;
        TableCodePostaux = QStringLiteral("ag");
        company().exec(
            "INSERT INTO Client (Code_client, nom, Bloque, ADR_FACT, ADR_LIVR, Montant_credit) VALUES "
            "('CL0001', 'Dupont', 0, 0, 0, 0), ('CL0002', 'Martin', 1, 0, 0, 500)");
        company().exec("INSERT INTO Adresse_cli (Id_adr, Code_client, adr_line1, adr_type, ville) VALUES "
                       "(1, 'CL0002', '4 rue Basse', 'F', 'Oran')");
        // Opened after the inserts so the dataset reads all three rows.
        module->client.open();
    }
    // The codes the list shows, in order.
    QStringList shown()
    {
        QStringList codes;
        tdv::db::DataSet &c = module->client;
        for (c.first(); !c.eof(); c.next())
            codes << c.fieldByName("Code_client")->asString();
        return codes;
    }
};

TEST_F(ClientWindows, ALevelTwoUserOnlyReads)
{
    // Lowered before the list is built, so the buttons are set up for a reader from the start.
    UserLevel = 2;
    TfmListeClient list;
    EXPECT_FALSE(list.cmdCreate->isEnabled());
    EXPECT_FALSE(list.cmdDelete->isEnabled());
    EXPECT_TRUE(list.cmdView->isEnabled());
    TfmClient &card = *list.fmClient;
    card.RefreshClientCard();
    EXPECT_FALSE(card.tblCreate->isEnabled());
    EXPECT_FALSE(card.tblModify->isEnabled());
    EXPECT_FALSE(card.tblDelete->isEnabled());
    EXPECT_TRUE(card.edNomClient->isReadOnly());
    // Reached some other way, each write stops at the level check.
    EXPECT_THROW(card.mnModifierClick(), tdv::SilentAbort);
    EXPECT_THROW(card.AddAdresse(), tdv::SilentAbort);
    EXPECT_THROW(list.mnSupprimerClick(), tdv::SilentAbort);
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Consultation);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Client"), 2);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Adresse_cli"), 1);
}

TEST_F(ClientWindows, CreatingThroughTheCardStoresTheComposedCode)
{
    // The UPDATE covers a company that already has a Codification row, and the INSERT covers one
    // that has none; either way the prefix is 'CL'.
    company().exec("UPDATE Codification SET Code_client = 'CL'");
    if (count(company(), "SELECT COUNT(*) FROM Codification") == 0)
        company().exec("INSERT INTO Codification (Code_client) VALUES ('CL')");
    TfmListeClient list;
    list.onCard = [](TfmClient &card) {
        EXPECT_EQ(card.edCodeBase->text(), QStringLiteral("CL"));
        // With CL0001 and CL0002 present, the card proposes 0003, and the saved code is the prefix
        // plus the number: CL0003.
        EXPECT_EQ(card.edNumeroClient->text(), QStringLiteral("0003"));
        card.edNomClient->setText(QStringLiteral("Nouveau"));
        card.cboEdMail->setText(QStringLiteral("contact@nouveau.dz"));
        card.tblPost->click();
        EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Consultation);
        return int(tdv::ui::mrOk);
    };
    press(list, "cmdCreate");
    // A new name posts without any message box.
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(company()
                  .scalar("SELECT E_MAIL FROM Client WHERE Code_client = 'CL0003' AND nom = 'Nouveau'")
                  .toString(),
              QStringLiteral("contact@nouveau.dz"));

    // A name already held: asked, and No leaves the card in creation.
    list.onCard = [this](TfmClient &card) {
        card.edNomClient->setText(QStringLiteral("Dupont"));
        boxes.clear();
        card.tblPost->click();
        EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Creation);
        card.tblCancel->click();
        return int(tdv::ui::mrCancel);
    };
    // Every box is recorded and answered No, so the duplicate-name question leaves the card in
    // creation and Cancel backs out.
    tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
        boxes.append(m);
        return int(tdv::ui::mrNo);
    });
    press(list, "cmdCreate");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().text, QStringLiteral("La société/nom du client déjà utilisé."));
    // The name is still held by a single client.
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Client WHERE nom = 'Dupont'"), 1);
}

TEST_F(ClientWindows, ACodeChangeWithTwoUsersIsRefusedAndNothingWritten)
{
    // Two connected users, an invoice that refers to CL0001, and an editable code number together
    // set up the refused code change.
    common().exec("INSERT INTO users (UserName, Connected, Level) VALUES ('a', 1, 5), ('b', 1, 5)");
    company().exec("INSERT INTO Facture (Num_Ligne, Code_client) VALUES (1, 'CL0001')");
    AllowInputCode = true;
    TfmListeClient list;
    ASSERT_TRUE(module->client.locate("Code_client", "CL0001"));
    TfmClient &card = *list.fmClient;
    card.RefreshClientCard();
    card.tblModify->click();
    card.edNumeroClient->setText(QStringLiteral("0100"));
    card.tblPost->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().text.startsWith(QStringLiteral("Les codes de tables")));
    // After the refusal the card stays in modification, the invoice still points to CL0001, and no
    // CL0100 row exists.
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Modification);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Facture WHERE Code_client = 'CL0001'"), 1);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Client WHERE Code_client = 'CL0100'"), 0);
}

// Two workstations modifying one client: the second save used to undo the
// first. Modify and Create hold the client table until Save or Cancel.
TEST_F(ClientWindows, OneWorkstationAtATimeCreatesOrModifiesClients)
{
    // A second connection to the same company. Its lockTable throws EngineError while this card
    // holds the Client table.
    tdv::db::Database &other = otherWorkstation();
    TfmListeClient list;
    ASSERT_TRUE(module->client.locate("Code_client", "CL0001"));
    TfmClient &card = *list.fmClient;
    card.RefreshClientCard();
    card.tblModify->click();
    ASSERT_EQ(card.mode(), tdv::ui::kit::CardMode::Modification);
    EXPECT_THROW(other.lockTable(QStringLiteral("Client")), tdv::db::EngineError);
    card.edNomClient->setText(QStringLiteral("Dupont SARL"));
    card.tblPost->click();
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Consultation);
    EXPECT_TRUE(boxes.isEmpty());

    // The other workstation modifies now: this one's Modify and Create are
    // refused with the busy-table box, the card stays in consultation.
    ASSERT_NO_THROW(other.lockTable(QStringLiteral("Client")));
    card.tblModify->click();
    card.tblCreate->click();
    EXPECT_EQ(card.mode(), tdv::ui::kit::CardMode::Consultation);
    ASSERT_EQ(boxes.size(), 2);
    for (const tdv::ui::MessageRecord &box : boxes)
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("Table occupée..."))) << box.text.toStdString();
    // Released so the Modify below can take the table again.
    other.unlockTable(QStringLiteral("Client"));

    // Cancel gives the table back too.
    card.tblModify->click();
    EXPECT_THROW(other.lockTable(QStringLiteral("Client")), tdv::db::EngineError);
    // Cancel must release the lock just as Save does; the other connection's lockTable succeeding
    // is the proof.
    card.tblCancel->click();
    EXPECT_NO_THROW(other.lockTable(QStringLiteral("Client")));
    other.unlockTable(QStringLiteral("Client"));
    // The name saved earlier is kept, and the refused and cancelled edits added no rows.
    EXPECT_EQ(company().scalar("SELECT nom FROM Client WHERE Code_client = 'CL0001'").toString(),
              QStringLiteral("Dupont SARL"));
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Client"), 2);
}

TEST_F(ClientWindows, TheStatusIsPickedInEditionAndTheCreditShowsWhatRemains)
{
    company().exec("UPDATE Client SET allow_credit = 1 WHERE Code_client = 'CL0002'");
    // Only invoice 1 counts toward the amount due, 100 + 19 + 1 = 120. Invoice 2 belongs to the
    // other client and invoice 3 is validated. Available credit is 500 − 120 = 380.
    company().exec(
        "INSERT INTO Facture (Num_Ligne, Code_client, total_ht, total_tva, montant_timbre, Valider) "
        "VALUES (1, 'CL0002', 100, 19, 1, 0), (2, 'CL0001', 999, 0, 0, 0), (3, 'CL0002', 50, 0, 0, 1)");
    // Refreshed so the dataset sees the allow_credit update.
    module->client.refresh();
    // The highest status code in the common database is the one the picker stub will select.
    const int status = count(common(), "SELECT MAX(Code_status) FROM status");
    ASSERT_GT(status, 0);
    TfmListeClient list;
    ASSERT_TRUE(module->client.locate("Code_client", "CL0002"));
    TfmClient &card = *list.fmClient;
    card.RefreshClientCard();
    EXPECT_DOUBLE_EQ(card.edTotalDu->value(), 120);
    EXPECT_TRUE(card.lblDisponible->text().startsWith(QStringLiteral("380")));

    // In consultation the picker is refused.
    card.onStatusDialog = [&](TfmStatus &dialog) {
        EXPECT_TRUE(dialog.tblStatus.locate("Code_status", status));
        return int(tdv::ui::mrOk);
    };
    boxes.clear();
    card.cmdStatus->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().text, QStringLiteral("Vous devez effectuer cette opération en mode edition."));
    card.tblModify->click();
    card.cmdStatus->click();
    card.tblPost->click();
    EXPECT_EQ(count(company(), "SELECT code_status FROM Client WHERE Code_client = 'CL0002'"), status);
    // "&Annuler" in the picker changes nothing.
    card.onStatusDialog = [](TfmStatus &dialog) {
        dialog.tblStatus.first();
        return int(tdv::ui::mrNo);
    };
    card.tblModify->click();
    card.cmdStatus->click();
    card.tblPost->click();
    EXPECT_EQ(count(company(), "SELECT code_status FROM Client WHERE Code_client = 'CL0002'"), status);
}

// CL0001 starts with no address. lblAdresse is visible before any address is added and hidden once
// both rows exist.
TEST_F(ClientWindows, SameAddressGivesTheBillingAndDeliveryRows)
{
    TfmListeClient list;
    ASSERT_TRUE(module->client.locate("Code_client", "CL0001"));
    TfmClient &card = *list.fmClient;
    card.RefreshClientCard();
    EXPECT_TRUE(card.lblAdresse->isVisibleTo(&card));
    card.onAddressDialog = [](TfrmAdresseClient &dialog) {
        EXPECT_TRUE(dialog.chkMemeAdresse->isVisibleTo(&dialog));
        dialog.rbFacturation->setChecked(true);
        dialog.edLigne1->setText(QStringLiteral("12 bd Zighout"));
        dialog.edVille->setText(QStringLiteral("Alger"));
        // "Same address" makes one dialog entry produce a billing row and a delivery row with the
        // same first line, and the client points at two distinct address ids.
        dialog.chkMemeAdresse->setChecked(true);
        dialog.show();
        dialog.ok();
        return dialog.result();
    };
    card.AddAdresse();
    ASSERT_EQ(card.dbgAdresse->rowCount(), 2);
    EXPECT_EQ(card.dbgAdresse->item(0, 1)->text(), QStringLiteral("Facturation"));
    EXPECT_EQ(card.dbgAdresse->item(1, 1)->text(), QStringLiteral("Livraison"));
    EXPECT_EQ(card.dbgAdresse->item(1, 2)->text(), QStringLiteral("12 bd Zighout"));
    EXPECT_FALSE(card.lblAdresse->isVisibleTo(&card));
    EXPECT_EQ(count(company(),
                    "SELECT COUNT(*) FROM Client WHERE Code_client = 'CL0001' AND ADR_FACT > 0 AND "
                    "ADR_LIVR > 0 AND ADR_FACT <> ADR_LIVR"),
              1);
    // A third address is refused before the dialog opens.
    boxes.clear();
    // With two addresses already held, a third is refused by a box and a silent abort before any
    // dialog, and the row count stays at 2.
    EXPECT_THROW(card.AddAdresse(), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Adresse_cli WHERE Code_client = 'CL0001'"), 2);
    // The other client's address is untouched.
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Adresse_cli WHERE Code_client = 'CL0002'"), 1);
}

TEST_F(ClientWindows, AnAddressModifiedOrDeletedFromTheGridCarriesTheClientsLinks)
{
    TfmListeClient list;
    ASSERT_TRUE(module->client.locate("Code_client", "CL0002"));
    TfmClient &card = *list.fmClient;
    card.RefreshClientCard();
    ASSERT_EQ(card.dbgAdresse->rowCount(), 1);
    card.onAddressDialog = [](TfrmAdresseClient &dialog) {
        EXPECT_EQ(dialog.edLigne1->text(), QStringLiteral("4 rue Basse"));
        EXPECT_TRUE(dialog.rbFacturation->isChecked());
        dialog.rbLivraison->setChecked(true);
        dialog.show();
        dialog.ok();
        return dialog.result();
    };
    // Switching the only address from billing to delivery moves the client's link: ADR_LIVR
    // becomes its id 1 and ADR_FACT drops to 0.
    card.ModifyAdresse();
    EXPECT_EQ(card.dbgAdresse->item(0, 1)->text(), QStringLiteral("Livraison"));
    EXPECT_EQ(count(company(), "SELECT ADR_LIVR FROM Client WHERE Code_client = 'CL0002'"), 1);
    EXPECT_EQ(count(company(), "SELECT ADR_FACT FROM Client WHERE Code_client = 'CL0002'"), 0);
    // Deleting the address also clears ADR_LIVR and leaves no Adresse_cli rows.
    card.DeleteAdresse();
    EXPECT_EQ(card.dbgAdresse->rowCount(), 0);
    EXPECT_EQ(count(company(), "SELECT ADR_LIVR FROM Client WHERE Code_client = 'CL0002'"), 0);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Adresse_cli"), 0);
}

TEST_F(ClientWindows, SearchesNarrowTheListAndDeletionKeepsAClientWithAnInvoice)
{
    company().exec("INSERT INTO Client (Code_client, nom, Bloque, ADR_FACT, ADR_LIVR) VALUES "
                   "('CL0003', 'dupuis', 0, 0, 0)");
    company().exec("INSERT INTO Facture (Num_Ligne, Code_client) VALUES (1, 'CL0003')");
    module->client.refresh();
    TfmListeClient list;
    list.edSearch->setText(QStringLiteral("DUP"));
    // The name search ignores letter case: "DUP" finds both the capitalised and the lower-case
    // name.
    EXPECT_EQ(shown(), (QStringList{"CL0001", "CL0003"}));
    // "%" finds nothing, so it is matched as a literal character rather than as a SQL wildcard.
    list.edSearch->setText(QStringLiteral("%"));
    EXPECT_EQ(shown(), QStringList{});
    list.edSearch->clear();
    EXPECT_EQ(shown().size(), 3);
    list.rbVille->click();
    list.edSearch->setText(QStringLiteral("or"));
    // The city search looks through addresses. Only CL0002 has one, and its city contains "or".
    EXPECT_EQ(shown(), QStringList{"CL0002"});
    list.rbNom->click();
    // Going back to name search shows all three clients even though the box still holds "or",
    // which no name contains.
    EXPECT_EQ(shown().size(), 3);
    // The name's title orders by name, letter case aside; the code's by code.
    Q_EMIT list.grid()->titleClicked(1, QStringLiteral("nom"));
    // Names compare without regard to case, so the lower-case name falls between the two
    // capitalised ones.
    EXPECT_EQ(shown(), (QStringList{"CL0001", "CL0003", "CL0002"}));
    Q_EMIT list.grid()->titleClicked(0, QStringLiteral("CODE_CLIENT"));
    EXPECT_EQ(shown(), (QStringList{"CL0001", "CL0002", "CL0003"}));

    ASSERT_TRUE(module->client.locate("Code_client", "CL0003"));
    // CL0003 has an invoice, so deletion aborts with a box naming the client.
    EXPECT_THROW(list.mnSupprimerClick(), tdv::SilentAbort);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.first().text, QStringLiteral("CL0003 Le client est utilisé dans la tables des factures"));
    ASSERT_TRUE(module->client.locate("Code_client", "CL0001"));
    boxes.clear();
    EXPECT_TRUE(list.mnSupprimerClick());
    // The single box is the deletion question, answered Yes by the base fixture. CL0001 is the row
    // removed and CL0003 stays.
    ASSERT_EQ(boxes.size(), 1); // the question, answered Yes
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Client"), 2);
    EXPECT_EQ(count(company(), "SELECT COUNT(*) FROM Client WHERE Code_client = 'CL0003'"), 1);
}

} // namespace

namespace {

// The pictures of the client list and card, written into the folder
// TRADIVO_SCREENS_DIR names.
TEST_F(ClientWindows, DISABLED_RendersThePictures)
{
    // Disabled by default. It skips unless the environment variable names a folder to write into.
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to write";
    company().exec("DELETE FROM Adresse_cli");
    company().exec("DELETE FROM Client");
    const QVariantList rows[] = {
        {"CL0001", "Boulangerie Amrani", 0, 150000.0, "021 73 45 12", "contact@amrani.dz"},
        {"CL0002", "Cabinet Benali & Fils", 0, 0.0, "021 65 11 02", ""},
        {"CL0003", "Dupont Matériaux SARL", 1, 0.0, "023 80 14 77", "achats@dupont-mat.dz"},
        {"CL0004", "Entreprise Hadj Ali", 0, 80000.0, "041 33 21 09", ""},
        {"CL0005", "Groupe Saïdi Distribution", 0, 0.0, "031 92 60 45", "info@saidi.dz"},
        {"CL0006", "Librairie El Feth", 0, 25000.0, "025 41 22 10", ""},
        {"CL0007", "Pharmacie Centrale Kaci", 1, 0.0, "038 86 05 19", ""},
        {"CL0008", "Quincaillerie Mansouri", 0, 0.0, "026 21 47 33", "mansouri.q@gmail.com"},
    };
    // allow_credit is set only on rows whose credit amount is above zero.
    for (const QVariantList &r : rows)
        company().exec(
            "INSERT INTO Client (Code_client, nom, Bloque, Montant_credit, allow_credit, tel, E_MAIL, "
            "ADR_FACT, ADR_LIVR, Date_ouvert, code_status) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, ?, 1)",
            {r[0], r[1], r[2], r[3], r[3].toDouble() > 0, r[4], r[5], QDate(2024, 3, 12)});
    // The district code for both addresses is looked up in the postal table for country 'ag'.
    const QString wil =
        common()
            .scalar("SELECT CODE_WIL FROM code_postaux WHERE CODE_PAYS = 'ag' AND WILAYA LIKE 'Alger%'")
            .toString();
    company().exec(
        "INSERT INTO Adresse_cli (Id_adr, Code_client, adr_line1, adr_line2, adr_type, ville, code_post, "
        "code_wil, code_pays) VALUES (1, 'CL0001', '14 rue Didouche Mourad', 'Local 3', 'F', 'Alger', "
        "'16000', ?, 'DZ'), (2, 'CL0001', 'Zone d''activité Oued Smar', 'Hangar 12', 'L', 'Oued Smar', "
        "'16270', ?, 'DZ')",
        {wil, wil});
    // Closed and reopened so the dataset reads the replaced rows.
    module->client.close();
    module->client.open();
    TfmListeClient list;
    list.resize(900, 480);
    list.show();
    list.updateCaption();
    // Processes pending events so the window is laid out and painted before grab.
    QApplication::processEvents();
    EXPECT_TRUE(list.grab().save(target + QStringLiteral("/client-list-fr.png")));
    ASSERT_TRUE(module->client.locate("Code_client", "CL0001"));
    TfmClient &card = *list.fmClient;
    card.RefreshClientCard();
    card.resize(820, 600);
    card.show();
    QApplication::processEvents();
    EXPECT_TRUE(card.grab().save(target + QStringLiteral("/client-card-fr.png")));
}

} // namespace
