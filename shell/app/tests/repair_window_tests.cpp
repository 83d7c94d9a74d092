// The folder maintenance window: a run without a folder is refused with a
// box and writes no log; a rebuild of one table saves the day's log under
// the program folder's log folder.

#include "MainFormFixture.h"

#include "shell/app/TFrmRepairTablex.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The fixture adds nothing to MainFormTest.
class RepairWindow : public MainFormTest {};

TEST_F(RepairWindow, RefusesWithoutAFolderAndLogsARebuild)
{
    TFrmRepairTablex window;
    boxes.clear();
    // With no folder chosen, RebuildBtnClick returns an empty path and raises exactly one box.
    EXPECT_TRUE(window.RebuildBtnClick(false).isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("sélectionner le dossier")));

    // Choosing the alias fills TableCombo with the folder's tables.
    window.AliasCombo->setCurrentText(QStringLiteral("Test"));
    ASSERT_GT(window.TableCombo->count(), 10);
    window.rbTable->setChecked(true);
    window.TableCombo->setCurrentText(QStringLiteral("Article"));
    window.rbRebuild->setChecked(true);
    const QString path = window.RebuildBtnClick(false);
    ASSERT_FALSE(path.isEmpty());
    // The log path returned starts with AppDir followed by "log/repair-".
    EXPECT_TRUE(path.startsWith(AppDir + QStringLiteral("log/repair-")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // The table name is followed by two spaces before the colon.
    EXPECT_TRUE(log.contains(QStringLiteral("Article  : rebuilt, rows kept"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Article links:")));
}

// Every table of the folder goes by in the status line and the progress
// bar; "Nettoyage" is shown but never offered.
TEST_F(RepairWindow, AllTablesShowTheirProgressAndTheLogAsItGrows)
{
    TFrmRepairTablex window;
    // The "Nettoyage" option is shown disabled.
    EXPECT_FALSE(window.rbDeleteRecord->isEnabled());
    window.AliasCombo->setCurrentText(QStringLiteral("Test"));
    EXPECT_FALSE(window.lblLocation->text().isEmpty());
    // The table count drives every expected step number below.
    const int tables = window.TableCombo->count();
    window.rbAllTable->setChecked(true);
    window.rbReindex->setChecked(true);
    // With verification not skipped, each table is passed twice, so the bar's maximum is 2 ×
    // tables. The reindex pass is the second half: with 20 tables and Article at combo index 3,
    // the status reads "(24/40)".
    window.chkSkipVerif->setChecked(false);
    EXPECT_FALSE(window.lblDescription->text().isEmpty());
    QStringList statuses;
    int maximum = 0;
    // Each move of the bar records the largest maximum seen and any new non-empty status text,
    // keeping the order of first appearance.
    QObject::connect(window.PBRebuild, &QProgressBar::valueChanged, &window, [&](int) {
        maximum = std::max(maximum, window.PBRebuild->maximum());
        if (!window.MessageLB->text().isEmpty() && !statuses.contains(window.MessageLB->text()))
            statuses << window.MessageLB->text();
    });
    ASSERT_FALSE(window.RebuildBtnClick(false).isEmpty());
    EXPECT_EQ(maximum, 2 * tables);
    EXPECT_GE(statuses.size(), 2 * tables - 1); // the first shows before the bar moves
    EXPECT_TRUE(
        statuses.contains(QStringLiteral("Réindexation table : Article  (%1/%2)")
                              .arg(tables + window.TableCombo->findText(QStringLiteral("Article")) + 1)
                              .arg(2 * tables)))
        << statuses.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(window.MessageLB->text(), QStringLiteral("Réindexation terminée !"));
    // After the run, the window is no longer busy and the button is usable again.
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(window.RebuildBtn->isEnabled());
    // Memo1 shows the log while it is written.
    EXPECT_TRUE(window.Memo1->toPlainText().contains(QStringLiteral("Article  : reindexed")));
}

} // namespace

#include "shell/app/CommandDispatch.h"
#include "shell/app/TfrmConfigConnexion.h"

namespace {

TEST_F(RepairWindow, ConnectionSettingsOpenOnlyForTheBuiltInAdministrator)
{
    // This user has level 5 and Number 5 yet is not admin. The command must still refuse and open
    // no window.
    addUser(QStringLiteral("chef"), 5, {}, QStringLiteral("chef01"));
    common().exec(QStringLiteral("UPDATE users SET Number = ? WHERE UserName = ?"),
                  {5, QStringLiteral("chef")});
    logInDirectly(QStringLiteral("chef"));
    {
        ModalScript script;
        boxes.clear();
        CommandDispatch::Run(*form, QStringLiteral("mnConnectionParam"));
        EXPECT_EQ(script.unexpected(), 0); // no window opened
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("Seul l'admin")));
    }
    // As admin, the settings window opens, and the script closes it.
    logInDirectly(QStringLiteral("admin"));
    ModalScript script;
    script.closeWindow(QStringLiteral("TfrmConfigConnexion"));
    CommandDispatch::Run(*form, QStringLiteral("mnConnectionParam"));
    EXPECT_TRUE(script.done());
}

} // namespace

#include <QTableWidget>

namespace {

TEST_F(RepairWindow, ConnectionUsersPageReleasesTheSelectedUser)
{
    addUser(QStringLiteral("marie"), 3, {});
    addUser(QStringLiteral("paul"), 3, {});
    // Every user except admin is marked connected from POSTE2.
    common().exec(
        QStringLiteral("UPDATE users SET Connected = ?, ComputerName = 'POSTE2' WHERE UserName <> ?"),
        {true, QStringLiteral("admin")});
    logInDirectly(QStringLiteral("admin"));
    TfrmConfigConnexion window;
    // This searches column 0 for a user name and returns -1 when the name is absent.
    auto rowOf = [&](const QString &name) {
        for (int r = 0; r < window.gridUsers->rowCount(); ++r)
            if (window.gridUsers->item(r, 0)->text() == name)
                return r;
        return -1;
    };
    const int marie = rowOf(QStringLiteral("marie"));
    ASSERT_GE(marie, 0);
    EXPECT_EQ(window.gridUsers->item(marie, 2)->text(), QStringLiteral("Oui"));
    // Only the selected row is unlocked, and without any box.
    window.gridUsers->selectRow(marie);
    boxes.clear();
    EXPECT_TRUE(window.cmdUnlockUserClick());
    EXPECT_TRUE(boxes.isEmpty());
    // Rows are looked up again after the unlock rather than reusing the earlier index, so the
    // checks hold even if the grid was refilled in another order.
    EXPECT_EQ(window.gridUsers->item(rowOf(QStringLiteral("marie")), 2)->text(), QStringLiteral("Non"));
    EXPECT_EQ(window.gridUsers->item(rowOf(QStringLiteral("paul")), 2)->text(), QStringLiteral("Oui"));
    EXPECT_TRUE(window.gridUsers->item(rowOf(QStringLiteral("marie")), 4)->text().isEmpty());

    // Single access is already off, so the command only answers with a box containing "déjà".
    window.cmdDisableSingleAccessClick();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("déjà"))) << boxes.front().text.toStdString();
}

} // namespace

#include <QListWidget>
#include <QTemporaryDir>

namespace {

// The pages "Moteur" and "Bases de données" list the engine and every alias;
// the engine report goes where it is asked, without any password.
TEST_F(RepairWindow, ConnectionEnginePagesAndReport)
{
    logInDirectly(QStringLiteral("admin"));
    TfrmConfigConnexion window;
    // The engine status and system configuration pages each list seven entries.
    EXPECT_EQ(window.listStatus->count(), 7);
    EXPECT_EQ(window.listSysConfig->count(), 7);
    bool listed = false;
    // Each alias appears as "name - ..."; this checks that the Test alias is listed.
    for (int i = 0; i < window.listBase->count(); ++i)
        listed |= window.listBase->item(i)->text().startsWith(QStringLiteral("Test - "));
    EXPECT_TRUE(listed);
    QTemporaryDir folder;
    // Given a folder, cmdSaveClick writes info_app.txt there and returns its path.
    const QString path = window.cmdSaveClick(folder.path());
    ASSERT_EQ(path, folder.path() + QStringLiteral("/info_app.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(report.contains(window.listBase->item(0)->text()));
    // The admin password must not appear in the report.
    EXPECT_FALSE(report.contains(QStringLiteral("admin1")));
}

} // namespace

#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>

namespace {

// The two windows as the program shows them, saved into the folder
// TRADIVO_SCREENS_DIR names (skipped without it).
TEST_F(RepairWindow, Screens)
{
    const QString target = qEnvironmentVariable("TRADIVO_SCREENS_DIR");
    if (target.isEmpty())
        GTEST_SKIP() << "TRADIVO_SCREENS_DIR names where to save the pictures";
    // A fixed creation date keeps the pictures the same from run to run.
    common().exec(QStringLiteral("UPDATE als_db SET Date_creation = ? WHERE Nom_alias = ?"),
                  {QDate(2025, 1, 6), QStringLiteral("Test")});
    // Forty articles give the rebuild rows to work through. The codes are zero-padded to four
    // digits, so 7 becomes "ART0007".
    for (int i = 1; i <= 40; ++i)
        company().exec(
            QStringLiteral("INSERT INTO Article (Num_Ligne, Code_article, Nom_Article) VALUES (?, ?, ?)"),
            {i, QStringLiteral("ART%1").arg(i, 4, 10, QLatin1Char('0')),
             QStringLiteral("Article %1").arg(i)});
    {
        TFrmRepairTablex w;
        w.show();
        w.AliasCombo->setCurrentText(QStringLiteral("Test"));
        w.rbAllTable->setChecked(true);
        w.rbRebuild->setChecked(true);
        w.chkSkipVerif->setChecked(false);
        bool saved = false;
        // The window is grabbed once, the first time the bar reaches three quarters of its
        // maximum. With a maximum of 40, that is at a value of 30 or more.
        QObject::connect(w.PBRebuild, &QProgressBar::valueChanged, &w, [&](int value) {
            if (!saved && value >= w.PBRebuild->maximum() * 3 / 4) {
                saved = true;
                EXPECT_TRUE(w.grab().save(target + QStringLiteral("/repair-progress.png")));
            }
        });
        w.RebuildBtnClick(false);
        EXPECT_TRUE(saved);
    }
    // The connection settings open only for admin, as the earlier test shows.
    logInDirectly(QStringLiteral("admin"));
    TfrmConfigConnexion c;
    c.rbClient->setChecked(true);
    c.edComputerName->setText(QStringLiteral("serveur-bureau"));
    c.edUser->setText(QStringLiteral("partage"));
    c.edPwd->setText(QStringLiteral("motdepasse"));
    c.edDrive->setText(QStringLiteral("/mnt/quelsor"));
    c.edPath->setText(QStringLiteral("/mnt/quelsor"));
    c.edDbHost->setText(QStringLiteral("serveur-bureau"));
    c.edDbUser->setText(QStringLiteral("tradivo"));
    c.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.grab().save(target + QStringLiteral("/connection-settings.png")));
    // Tabs 1 and 2 are the engine and database pages, each grabbed after its layout settles.
    c.PageControl1->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.grab().save(target + QStringLiteral("/connection-engine.png")));
    c.PageControl1->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.grab().save(target + QStringLiteral("/connection-databases.png")));
}

} // namespace
