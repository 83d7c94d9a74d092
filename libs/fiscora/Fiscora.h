#pragma once
// Fiscora: the stamp-duty library. The main program loads it by absolute
// path at the first stamp (libs/fiscora/FiscoraClient.h) and checks the
// entry's shape (GetMontantTimbre_TradivoShape) before calling it.
//
// Amounts and rates cross the boundary as 64-bit integers in four-decimal
// fixed point (the raw value of tdv::db::Currency: 12.3456 is 123456), so
// that no floating-point value is involved on either side.
//
// Rule: the stamp of a cash payment is the amount times the rate in percent,
// amount x rate / 100, rounded once to 0.0001 with halves away from zero
// (a negative amount, a cancelled payment, gives the opposite stamp). There
// is no scale, minimum or maximum: the caller rounds the result to its own
// rounding step. A result beyond the 64-bit range is held at the nearest
// limit. A token other than the build's caller token (or none) gives 0.

#include <cstdint>

#if defined(_WIN32)
#define FISCORA_API __declspec(dllexport)
#else
#define FISCORA_API __attribute__((visibility("default")))
#endif

extern "C" FISCORA_API int64_t GetMontantTimbre(int64_t amount, int64_t rate, const char *token);
// The mangled type of GetMontantTimbre, for the program's check.
extern "C" FISCORA_API const char *const GetMontantTimbre_TradivoShape;
