// A library built for another version of the program's contract.
#include "shell/LibraryCall.h"

extern "C" {
__attribute__((visibility("default"))) extern const quint32 TradivoLibraryContract;
const quint32 TradivoLibraryContract = kLibraryContractVersion + 1;
}
