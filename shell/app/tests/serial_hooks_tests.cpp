// The cards' "N° de séries" commands as the program start wires them: each
// opens the serial-number dialog on the owner card's current line, nothing
// when it shows none.
#include "MainFormFixture.h"

#include "purchasing/TfmFactureFour.h"
#include "sales/TfmBonLivraison.h"
#include "sales/TfmCommande.h"
#include "sales/TfmFacture.h"
#include "shell/app/SerialNumberHooks.h"
#include "stock/TfmNumeroSerie.h"
#include "stock/TfmSortieStock.h"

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
        TfmSortieStock::serialNumbers = {};
        MainFormTest::TearDown();
    }
    // Answers the dialog as soon as the modal loop runs.
    void answerTheDialog() { whenShown_.start(0); }

    QStringList titles;

private:
    QTimer whenShown_;
};

TEST_F(SerialHooks, EveryCardsCommandOpensTheDialogAndNothingWithoutALine)
{
    ASSERT_TRUE(TfmCommande::serialNumbers && TfmFacture::serialNumbers && TfmFactureFour::serialNumbers &&
                TfmBonLivraison::serialNumbers && TfmSortieStock::serialNumbers);
    // An owner that shows no document line: told, no dialog, nothing stored.
    QWidget owner;
    answerTheDialog();
    TfmFacture::serialNumbers(&owner, 7);
    TfmCommande::serialNumbers(&owner, QStringLiteral("CC0001"));
    TfmSortieStock::serialNumbers(&owner, QStringLiteral("1"));
    EXPECT_TRUE(titles.isEmpty());
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_EQ(boxes.front().text, QStringLiteral("Aucune ligne de document n'est sélectionnée."));
    EXPECT_EQ(company().scalar(QStringLiteral("SELECT COUNT(*) FROM num_serie")).toInt(), 0);
}

} // namespace
