#pragma once
// The program's side of the stamp-duty library: libFiscora.so is loaded by
// absolute path the first time a stamp is computed (never linked), so that a
// missing or damaged file is said in the start box and in the refusal of the
// computation, instead of stopping the program before it starts.
//
//   const qint64 stamp = tdv::fiscora::stampAmount(amount.raw(), rate.raw(), CallerToken());
//   if (const QString why = tdv::fiscora::libraryProblem(); !why.isEmpty()) …   // start box
//
// The library is taken from the folder of the running program; a build tree
// whose program folder has none uses the one the build made. It must export
// GetMontantTimbre with the shape this program calls it through
// (GetMontantTimbre_TradivoShape, as the other libraries' entries).

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace tdv::fiscora {

// The stamp-duty library could not be used; what() says why (in the
// interface language).
class FiscoraUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// GetMontantTimbre of the library (see libs/fiscora/Fiscora.h). Throws
// FiscoraUnavailable when the library cannot be loaded or has not the
// entry's shape.
int64_t stampAmount(int64_t amount, int64_t rate, const char *token);

// Empty when the library loads with its entry of the right shape, else why
// not (the loader's words).
QString libraryProblem();
// The file loaded (or that would be).
QString libraryPath();
// Another file for the tests; empty: back to the default. The library held
// is let go.
void setLibraryPath(const QString &absolutePath);

} // namespace tdv::fiscora
