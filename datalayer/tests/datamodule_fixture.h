/*
 * Sets up, and afterwards undoes, what each data-module test runs in. SetUp first prepares the
 * program folder. It then routes every message box into boxes, answered with answer, swaps the
 * terminate hook for one that does nothing, resets the globals and writes FR to setup.ini.
 * TearDown destroys the module and then undoes these steps before the folder itself goes. Tests
 * build the module with create(), and common() and company() reach its databases, so both need
 * create() first.
 */
#pragma once
// A data module over a fresh program folder, with the boxes it shows
// recorded instead of displayed and the globals it sets put back afterwards.

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/Database.h"
#include "platform/i18n/Translator.h"
#include "platform/os/IniFile.h"
#include "platform/ui/MessageBox.h"
#include "testsupport/ProgramFolderFixture.h"

#include <QList>
#include <memory>

class DataModuleTest : public tdv::test::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        tdv::ui::setMessageInterceptor([this](const tdv::ui::MessageRecord &m) {
            boxes.append(m);
            return answer;
        });
        previousHook = setTerminateHook([](int) {});
        resetGlobals();
        setInterfaceLanguage("FR");
    }
    void TearDown() override
    {
        // The module goes first, while the interceptor and the do-nothing hook are still
        // installed.
        module.reset();
        tdv::ui::setMessageInterceptor({});
        setTerminateHook(previousHook);
        resetGlobals();
        tdv::i18n::setLanguage(1);
        ProgramFolderTest::TearDown();
    }
    static void resetGlobals()
    {
        Language = 1;
        InstallType = QStringLiteral("M");
        BulkLineCopy = false;
        ConcatArticle.clear();
        TauxArrondi = 0;
        DecimalCurrency = 2;
        DecimalQuantity = 2;
    }
    void setInterfaceLanguage(const char *code)
    {
        tdv::os::IniFile setup(AppDir + QStringLiteral("setup.ini"));
        setup.writeString(QStringLiteral("INTERFACE"), QStringLiteral("APP_LANG"), QString::fromLatin1(code));
        setup.save();
    }
    // The module as the program start makes it, bound to the fixture's
    // company folder.
    TDataModule1 &create()
    {
        module = std::make_unique<TDataModule1>();
        module->DataModuleCreate();
        // After creation mydb is pointed at the fixture's company alias and opened, so company()
        // works at once.
        module->mydb.setAliasName(QString::fromLatin1(tdv::test::ProgramFolder::CompanyAlias));
        module->mydb.open();
        return *module;
    }
    tdv::db::Database &common() { return *module->Session1.openDatabase(QStringLiteral("quelsor")); }
    tdv::db::Database &company() { return module->mydb; }

    std::unique_ptr<TDataModule1> module;
    QList<tdv::ui::MessageRecord> boxes;
    // The reply every intercepted box gets; tests set mrNo or mrYes to steer a question.
    int answer = tdv::ui::mrOk;
    TerminateHook previousHook;
};
