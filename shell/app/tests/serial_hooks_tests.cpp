// The cards' "N° de séries" commands as the program start wires them: the
// serial-number dialog opens on the current line of the shown document, in
// the card's mode, and is refused while the card edits its document.
#include "MainFormFixture.h"

#include "purchasing/TfmFactureFour.h"
#include "sales/TfmBonLivraison.h"
#include "sales/TfmCommande.h"
#include "sales/TfmFacture.h"
#include "shell/app/SerialNumberHooks.h"
#include "stock/TfmNumeroSerie.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class SerialHooks : public MainFormTest {
protected:
    void SetUp() override
    {
        MainFormTest::SetUp();
        InstallSerialNumberHooks();
        company().exec(QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article) VALUES "
                                      "(1, 'A1', 'Perceuse'), (2, 'A2', 'Meuleuse')"));
        company().exec(QStringLiteral("INSERT INTO Client (Code_client, nom) VALUES ('C1', 'Dupont')"));
        company().exec(
            QStringLiteral("INSERT INTO Facture (Num_Ligne, Num_Fact, Date_fact, Code_client, Total_ht, "
                           "Total_tva, Montant_timbre) VALUES (7, 'FC0007', ?, 'C1', 0, 0, 0)"),
            {QDate(2026, 3, 2)});
        company().exec(
            QStringLiteral("INSERT INTO facture_ligne (num_ligne, id_fact, Code_article, Qte_commande, "
                           "Pu, Taux_remise, taux_tva) VALUES (13, 7, 'A2', 1, 0, 0, 0)"));
        // The dialog, once it runs modally, records a number and closes.
        QObject::connect(&whenShown_, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<TfmNumeroSerie *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            whenShown_.stop();
            titles << dialog->windowTitle();
            dialog->add();
            dialog->typeNumber(QStringLiteral("SN-77"));
            dialog->ok();
        });
    }
    void TearDown() override
    {
        whenShown_.stop();
        TfmCommande::serialNumbers = {};
        TfmFacture::serialNumbers = {};
        TfmFactureFour::serialNumbers = {};
        TfmBonLivraison::serialNumbers = {};
        MainFormTest::TearDown();
    }
    // Answers the dialog as soon as the modal loop runs.
    void answerTheDialog() { whenShown_.start(0); }

    QStringList titles;

private:
    QTimer whenShown_;
};

TEST_F(SerialHooks, TheInvoiceCardOpensTheDialogOnItsCurrentLineAndRefusesWhileEditing)
{
    ASSERT_TRUE(TfmCommande::serialNumbers && TfmFacture::serialNumbers && TfmFactureFour::serialNumbers &&
                TfmBonLivraison::serialNumbers);
    TfmFacture card(nullptr, *module);
    ASSERT_TRUE(card.showInvoice(7));
    answerTheDialog();
    card.enterSerialNumbers();
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles.front(), QStringLiteral("Numéros de série d'articles - Facture client :  FC0007"));
    const auto rows = company().rows(QStringLiteral("SELECT Num_Serie, Code_article, Num_Commande, livrer "
                                                    "FROM num_serie"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().value(0).toString(), QStringLiteral("SN-77"));
    EXPECT_EQ(rows.front().value(1).toString(), QStringLiteral("A2"));
    EXPECT_EQ(rows.front().value(2).toString(), QStringLiteral("FC0007"));
    EXPECT_TRUE(rows.front().value(3).toBool());

    // While the card edits its invoice: the refusal, no dialog.
    ASSERT_TRUE(card.modifyInvoice());
    boxes.clear();
    card.enterSerialNumbers();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front().text, QStringLiteral("Veuillez effectuer cette opération en mode consultation."));
    EXPECT_EQ(titles.size(), 1);
    card.cancel();
}

} // namespace
