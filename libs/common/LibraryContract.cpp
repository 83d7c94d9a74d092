// Compiled into each of the program's libraries (not archived, so that the
// symbol is exported by every one): the contract version the program reads
// before it calls anything in the library.
#include "shell/LibraryCall.h"

extern "C" {
__attribute__((visibility("default"))) extern const quint32 TradivoLibraryContract;
const quint32 TradivoLibraryContract = kLibraryContractVersion;
}
