// The folder maintenance window: a run without a folder is refused with a
// box and writes no log; a rebuild of one table saves the day's log under
// the program folder's log folder.

#include "MainFormFixture.h"

#include "shell/app/TFrmRepairTablex.h"

#include <QComboBox>
#include <QFile>
#include <QRadioButton>

namespace {

class RepairWindow : public MainFormTest {};

TEST_F(RepairWindow, RefusesWithoutAFolderAndLogsARebuild)
{
    TFrmRepairTablex window;
    boxes.clear();
    EXPECT_TRUE(window.RebuildBtnClick(false).isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("sélectionner le dossier")));

    window.AliasCombo->setCurrentText(QStringLiteral("Test"));
    ASSERT_GT(window.TableCombo->count(), 10);
    window.rbTable->setChecked(true);
    window.TableCombo->setCurrentText(QStringLiteral("Article"));
    window.rbRebuild->setChecked(true);
    const QString path = window.RebuildBtnClick(false);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.startsWith(AppDir + QStringLiteral("log/repair-")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("Article  : rebuilt, rows kept"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Article links:")));
}

} // namespace

#include "shell/app/CommandDispatch.h"
#include "shell/app/TfrmConfigConnexion.h"

namespace {

TEST_F(RepairWindow, ConnectionSettingsOpenOnlyForTheBuiltInAdministrator)
{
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
    common().exec(
        QStringLiteral("UPDATE users SET Connected = ?, ComputerName = 'POSTE2' WHERE UserName <> ?"),
        {true, QStringLiteral("admin")});
    logInDirectly(QStringLiteral("admin"));
    TfrmConfigConnexion window;
    auto rowOf = [&](const QString &name) {
        for (int r = 0; r < window.gridUsers->rowCount(); ++r)
            if (window.gridUsers->item(r, 0)->text() == name)
                return r;
        return -1;
    };
    const int marie = rowOf(QStringLiteral("marie"));
    ASSERT_GE(marie, 0);
    EXPECT_EQ(window.gridUsers->item(marie, 2)->text(), QStringLiteral("Oui"));
    window.gridUsers->selectRow(marie);
    boxes.clear();
    EXPECT_TRUE(window.cmdUnlockUserClick());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(window.gridUsers->item(rowOf(QStringLiteral("marie")), 2)->text(), QStringLiteral("Non"));
    EXPECT_EQ(window.gridUsers->item(rowOf(QStringLiteral("paul")), 2)->text(), QStringLiteral("Oui"));
    EXPECT_TRUE(window.gridUsers->item(rowOf(QStringLiteral("marie")), 4)->text().isEmpty());

    window.cmdDisableSingleAccessClick();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().text.contains(QStringLiteral("déjà"))) << boxes.front().text.toStdString();
}

} // namespace
