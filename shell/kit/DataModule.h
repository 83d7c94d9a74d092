#pragma once
// The program's data module as the windows reach it: dm().client, dm().mydb.
// The module exists while a company folder is open.

#include "datalayer/TDataModule1.h"

inline TDataModule1 &dm()
{
    return *DataModule1;
}
