#pragma once
// The data module of an extensions entry whose window writes through the
// program's own data layer (the file maintenance): the frame's TDM1 and,
// over the same company, a TDataModule1, so that the order totals, the
// journal and the locks are the main program's, never a second copy.
//
//   auto &pm = static_cast<annexa::ProgramModule &>(frameModule);
//   TDataModule1 &dm = pm.program();     // opened on the call's alias, company globals loaded

#include "libs/common/TDM1.h"

#include <memory>

class TDataModule1;

namespace annexa {

class ProgramModule : public TDM1 {
public:
    ProgramModule();
    ~ProgramModule() override;
    // Opened on first use on the alias of the call (AliasName), with the
    // company's parameters loaded into the library's globals.
    TDataModule1 &program();

private:
    std::unique_ptr<TDataModule1> program_;
    bool opened_ = false;
};

} // namespace annexa
