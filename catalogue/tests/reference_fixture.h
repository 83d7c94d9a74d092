/*
 * Builds each catalogue test on a fresh program folder: SetUp gives the user level 5 and French in
 * setup.ini, opens a data module on the company alias and empties mode_expedition in the common
 * database. Every message box and input box goes through interceptors instead of the screen. Boxes
 * are kept in `boxes` and prompts in `prompts`, and prompts take their answers from `inputs`, so a
 * test fills `inputs` before pressing a button and checks the lists afterwards. TearDown releases
 * the connections and module, then removes the interceptors and access check before the folder
 * goes.
 */
#pragma once
// The catalogue's reference windows over a data module bound to a fresh
// company folder, with a user of a chosen level, boxes and input boxes
// answered by the test.

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/db/Session.h"
#include "platform/os/IniFile.h"
#include "platform/ui/InputBox.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/kit/ListWindow.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QAbstractButton>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>
#include <memory>

class ReferenceWindowTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::test::ensureApplication();
        Language = 1;
        UserLevel = 5;
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            // Yes/No questions are answered Yes, so confirmations go ahead, and any other button
            // set gets Ok.
            return m.buttons == tdv::ui::Buttons::YesNo ? int(tdv::ui::mrYes) : int(tdv::ui::mrOk);
        });
        tdv::ui::setInputInterceptor([this](const tdv::ui::InputRecord &r) {
            prompts.append(r);
            // Answers are taken from the front of `inputs`, one per prompt; once it is empty the
            // prompt's own default text is returned, as if the user accepted what was shown.
            return inputs.isEmpty() ? r.defaultText : inputs.takeFirst();
        });
        tdv::ui::kit::ListWindow::setAccessCheck([](int level) { CheckAccessLevel(quint16(level)); });
        // The language file is saved before the data module is created, so it is on disk when
        // DataModuleCreate runs.
        tdv::os::IniFile setup(AppDir + QStringLiteral("setup.ini"));
        setup.writeString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG"), QStringLiteral("FR"));
        setup.save();
        module = std::make_unique<TDataModule1>();
        module->DataModuleCreate();
        module->mydb.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        module->mydb.open();
        // The delivered shipping modes: each test starts from none.
        common().exec("DELETE FROM mode_expedition");
    }
    void TearDown() override
    {
        // other_ was built with a pointer to otherSession_, so it is released first.
        other_.reset();
        otherSession_.reset();
        module.reset();
        // The interceptors capture `this`, so they must be removed before the fixture is gone.
        tdv::ui::setMessageInterceptor({});
        tdv::ui::setInputInterceptor({});
        tdv::ui::kit::ListWindow::setAccessCheck({});
        UserLevel = 0;
        ProgramFolderTest::TearDown();
    }
    tdv::db::Database &company() { return module->mydb; }
    tdv::db::Database &common() { return *module->Session1.openDatabase(QStringLiteral("quelsor")); }

    // Clicks the window's button `name` (through the action boundary).
    static void press(QWidget &window, const char *name)
    {
        // Looks up the button by object name among all descendants; a failed ASSERT here only
        // returns from press, and the test itself goes on.
        auto *button = window.findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    // Another workstation: its own connection to the company folder.
    tdv::db::Database &otherWorkstation()
    {
        // Opened on first use only, and later calls reuse the same connection.
        if (!other_) {
            otherSession_ = std::make_unique<tdv::db::Session>(QStringLiteral("OtherWorkstation"));
            other_ = std::make_unique<tdv::db::Database>(otherSession_.get(), QStringLiteral("database"));
            other_->setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
            other_->open();
        }
        return *other_;
    }
    int count(tdv::db::Database &db, const QString &sql, const QVariantList &params = {})
    {
        // Returns the first column of the first row as an int, so it serves for both COUNT(*) and
        // single values such as a code.
        return db.scalar(sql, params).toInt();
    }

    std::unique_ptr<TDataModule1> module;
    QList<tdv::ui::MessageRecord> boxes;
    QList<tdv::ui::InputRecord> prompts;
    QStringList inputs;

private:
    std::unique_ptr<tdv::db::Session> otherSession_;
    std::unique_ptr<tdv::db::Database> other_;
};
