/*
 * Owns a TDataModule1 made with the module and turns on its session with the engine's table
 * password. It opens the database only on the first program() call. The destructor closes
 * everything and swallows any exception.
 */
#include "libs/extensions/ui/ProgramModule.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Globals.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"

namespace annexa {

ProgramModule::ProgramModule() : program_(std::make_unique<TDataModule1>())
{
    program_->Session1.setActive(true);
    program_->Session1.addPassword(tdv::db::EngineConfig::instance().tablePassword());
}

ProgramModule::~ProgramModule()
{
    try {
        program_->Session1.closeAllDataSets();
        program_->mydb.close();
        program_->Session1.removeAllPasswords();
    } catch (...) {
    }
}

TDataModule1 &ProgramModule::program()
{
    // Runs once. opened_ stops later calls from reopening the database or reloading company
    // globals, so AliasName is read only on the first call.
    if (!opened_) {
        program_->mydb.close();
        program_->mydb.setAliasName(AliasName);
        program_->mydb.open();
        tdv::data::loadCompanyGlobals(program_->mydb);
        opened_ = true;
    }
    return *program_;
}

} // namespace annexa
