#pragma once
// The data module of one call of the stock library: the frame's TDM1 (session
// "SessionDll", the company database) and, over the same company, the
// program's own data layer (TDataModule1), through which the library posts,
// numbers and looks up exactly as the main program does: there is no second
// copy of the stock rules here.
//
//   StocksModule &dm = static_cast<StocksModule &>(frameModule);
//   dm.OpenLibraryDatabase();                      // what every window does first
//   tdv::data::StockJournal journal(dm.program());

#include "libs/common/TDM1.h"

#include <memory>

class TDataModule1;

namespace stocks {

class StocksModule : public TDM1 {
public:
    StocksModule();
    ~StocksModule() override;

    // Opens the program's data layer on the alias of the call (the same
    // table password as the frame's session) and loads the user's settings
    // (SysDb: PAMP equal zero, negative stock, nomenclature mode, ...) and
    // the company's parameters into the library's globals. Once per call.
    void OpenLibraryDatabase();
    TDataModule1 &program() { return *program_; }

private:
    std::unique_ptr<TDataModule1> program_;
    bool opened_ = false;
};

} // namespace stocks
