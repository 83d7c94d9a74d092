// The main window's dashboard, stock alert window and tips box on a fixture.
#include "MainFormFixture.h"
#include "shell/TfmAlerteArticle.h"
#include "shell/TfmTips.h"
#include "shell/TfrmBoiteMessage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Fixture whose `article` helper adds an article with stock management on, with the given stock,
// minimum and maximum, and numbers `Num_Ligne` from 1.
class DashboardWindowTest : public MainFormTest {
protected:
    void article(const char *code, double stock, double min, double max)
    {
        company().exec(
            QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article, STOCK_GERE, "
                           "Stock_actuel, Stock_Min, Stock_Max) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {++line, QString::fromLatin1(code), QString::fromLatin1(code), true, stock, min, max});
    }
    int line = 0;
};

TEST_F(DashboardWindowTest, CountersShowTheirFormattedCountsOrTheirNotSetTexts)
{
    Language = 1;
    // Five spooler rows, shown as "(05)".
    for (int i = 1; i <= 5; ++i)
        common().exec(QStringLiteral("INSERT INTO spl (ID) VALUES (?)"), {i});
    CheckSpooler = true;
    CheckEncoursStock = false;
    CheckEcheance = true;
    AlertJourEcheance = 3;
    // One unpaid client payment due 90 days ago. The label's first count stays "(00)", and the
    // line after the newline shows "(01)".
    company().exec(QStringLiteral("INSERT INTO Reglement_Client (Regler, limite_echeance) VALUES (?, ?)"),
                   {false, QDate::currentDate().addDays(-90)});
    form->RefreshDashboard();
    EXPECT_TRUE(form->lblSpooler->text().startsWith(QStringLiteral("(05) documents")))
        << form->lblSpooler->text().toStdString();
    // `CheckEncoursStock` is off, so that counter shows its not-set text instead of a count.
    EXPECT_TRUE(form->lblEncoursStock->text().contains(QStringLiteral("(non paramétré)")));
    EXPECT_TRUE(form->lblEcheance->text().startsWith(QStringLiteral("(00)")));
    EXPECT_TRUE(form->lblEcheance->text().contains(QStringLiteral("\n(01)")))
        << form->lblEcheance->text().toStdString();
    EXPECT_FALSE(form->Panel5->isHidden());
    EXPECT_FALSE(form->spdRefresh->isHidden());

    // With both checks off, the labels show their plain captions without counts.
    CheckSpooler = CheckEcheance = false;
    form->RefreshDashboard();
    EXPECT_EQ(form->lblSpooler->text(), QStringLiteral("Documents en attente d'impression"));
    EXPECT_EQ(form->lblEcheance->text(), QStringLiteral("Règlements à échéance : (non paramétré)"));
}

TEST_F(DashboardWindowTest, CancellingThePaymentsQuestionShowsNothingAndDoesNotRefresh)
{
    // A sentinel text, so a refresh would be seen to replace it.
    form->lblEcheance->setText(QStringLiteral("as before"));
    CheckEcheance = true;
    ModalScript script;
    script.then([](QWidget *w) {
        auto *box = qobject_cast<TfrmBoiteMessage *>(w);
        if (!box)
            return false;
        box->cmdCancel->click();
        return true;
    });
    // The payments button asks its question in a `TfrmBoiteMessage`. Cancelling it leaves the
    // label untouched.
    form->spdEcheanceClick();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(script.unexpected(), 0);
    EXPECT_EQ(form->lblEcheance->text(), QStringLiteral("as before"));
}

// Only articles below their minimum are listed, in insertion order. Surplus is a separate choice,
// where a maximum of 0 does not count.
TEST_F(DashboardWindowTest, AlertWindowListsExactlyTheArticlesBelowTheirMinimumFirst)
{
    article("A1", 1, 5, 10);  // shortage
    article("B2", 20, 5, 10); // surplus
    article("C3", 7, 5, 0);   // no maximum
    article("D4", 0, 2, 10);  // shortage
    QStringList shown;
    QString message;
    bool surplusAvailable = false;
    ModalScript script;
    script.then([&](QWidget *w) {
        auto *alert = qobject_cast<TfmAlerteArticle *>(w);
        if (!alert)
            return false;
        EXPECT_TRUE(alert->rbRupture->isChecked());
        for (int r = 0; r < alert->grdArticles->rowCount(); ++r)
            shown << alert->grdArticles->item(r, 0)->text();
        message = alert->lblMessage->text();
        // When `TRADIVO_SHOTS` is set, a picture of the window is saved in that folder.
        if (qEnvironmentVariableIsSet("TRADIVO_SHOTS"))
            alert->grab().save(qEnvironmentVariable("TRADIVO_SHOTS") + QStringLiteral("/stock-alert-fr.png"));
        // Switching to surplus refills the grid with B2 alone: C3's zero maximum does not make it
        // a surplus.
        alert->rbSurplus->setChecked(true);
        surplusAvailable =
            alert->grdArticles->rowCount() == 1 && alert->grdArticles->item(0, 0)->text() == "B2";
        alert->close();
        return true;
    });
    form->CheckStockAlerts();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("A1"), QStringLiteral("D4")}));
    // The count in the message is printed with two digits, "02".
    EXPECT_EQ(message, QStringLiteral("Attention  !!02  articles sont en rupture de stock"));
    EXPECT_TRUE(surplusAvailable);
}

TEST_F(DashboardWindowTest, NotShowingTheAlertAgainIsKeptForThatUserOnly)
{
    article("A1", 1, 5, 10);
    // Every `SysDb` row is set to true, and a row for a second user is added, so a change can be
    // seen to reach only the current user.
    company().exec(QStringLiteral("UPDATE SysDb SET Alerte_Stock_DialogBox = ?"), {true});
    company().exec(QStringLiteral("INSERT INTO SysDb (UserId, Alerte_Stock_DialogBox) VALUES (?, ?)"),
                   {UserId + 1, true});
    const auto stored = [&](int user) {
        return company()
            .scalar(QStringLiteral("SELECT Alerte_Stock_DialogBox FROM SysDb WHERE UserId = ?"), {user})
            .toBool();
    };
    // The session flag is set to true before each check so that the alert window is shown each
    // time.
    const auto runCheck = [&](bool tick) {
        ModalScript script;
        script.then([tick](QWidget *w) {
            auto *alert = qobject_cast<TfmAlerteArticle *>(w);
            if (!alert)
                return false;
            alert->chkNePlusAfficher->setChecked(tick);
            alert->close();
            return true;
        });
        AlerteStockDialogBox = true;
        form->CheckStockAlerts();
        EXPECT_TRUE(script.done());
    };

    runCheck(false); // closed without ticking: still shown next time
    EXPECT_TRUE(AlerteStockDialogBox);
    EXPECT_TRUE(stored(UserId));

    boxes.clear();
    runCheck(true);
    ASSERT_EQ(boxes.size(), 1); // what not showing it again also does
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("alerte de stock")));
    EXPECT_FALSE(AlerteStockDialogBox);
    EXPECT_FALSE(stored(UserId));
    EXPECT_TRUE(stored(UserId + 1));
    // The next session of this user reads it back.
    AlerteStockDialogBox = true;
    LoadUserSettings(UserId);
    EXPECT_FALSE(AlerteStockDialogBox);
}

TEST_F(DashboardWindowTest, TipsBoxStoresOnlyAChangedShowAtStartOption)
{
    const auto tips = [&] { return common().scalar(QStringLiteral("SELECT Tips FROM config_db")); };
    // `Tips` is set to NULL, so any write by the tips box is visible.
    common().exec(QStringLiteral("UPDATE config_db SET Tips = ?"), {QVariant()});
    ShowTips = false;
    {
        ModalScript script;
        script.then([](QWidget *w) {
            auto *box = qobject_cast<TfmTips *>(w);
            if (!box)
                return false;
            // Paging to the next tip without touching the option writes nothing.
            box->next();
            box->close();
            return true;
        });
        form->ShowTipOfDay();
        EXPECT_TRUE(script.done());
    }
    EXPECT_TRUE(tips().isNull()); // unchanged: nothing written
    {
        ModalScript script;
        script.then([](QWidget *w) {
            auto *box = qobject_cast<TfmTips *>(w);
            if (!box)
                return false;
            // Ticking the option changes it, which sets both the session value and the stored
            // column.
            box->chkShowAtStart->setChecked(true);
            box->close();
            return true;
        });
        form->ShowTipOfDay();
    }
    EXPECT_TRUE(ShowTips);
    EXPECT_TRUE(tips().toBool());
}

} // namespace
