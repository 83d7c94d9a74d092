#include "libs/stocks/ui/StocksModule.h"

#include "datalayer/TDataModule1.h"
#include "datalayer/routines/Globals.h"
#include "datalayer/routines/Uroutine.h"
#include "platform/db/EngineConfig.h"

namespace stocks {

StocksModule::StocksModule() : program_(std::make_unique<TDataModule1>())
{
    program_->Session1.setActive(true);
    program_->Session1.addPassword(tdv::db::EngineConfig::instance().tablePassword());
}

StocksModule::~StocksModule()
{
    try {
        program_->Session1.closeAllDataSets();
        program_->mydb.close();
        program_->Session1.removeAllPasswords();
    } catch (...) {
    }
}

void StocksModule::OpenLibraryDatabase()
{
    if (opened_)
        return;
    program_->mydb.close();
    program_->mydb.setAliasName(AliasName);
    program_->mydb.open();
    tdv::data::loadCompanyGlobals(program_->mydb);
    // The library's copy of the hint switch would outlive an unloaded
    // library in the caller's application: the hints stay the caller's.
    tdv::data::loadUserGlobals(program_->mydb, UserId, false);
    opened_ = true;
}

} // namespace stocks
