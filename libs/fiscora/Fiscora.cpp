#include "libs/fiscora/Fiscora.h"

#include <cstring>
#include <limits>
#include <typeinfo>

namespace {

// amount (4 decimals) x rate (4 decimals) / 100 is raw x raw / 10^6 in the
// result's four decimals.
constexpr __int128 kDivisor = 1000000;

int64_t clampToInt64(__int128 value)
{
    if (value > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (value < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return int64_t(value);
}

} // namespace

extern "C" int64_t GetMontantTimbre(int64_t amount, int64_t rate, const char *token)
{
    // Only our own program may use the library: the token is a handshake
    // between binaries of the same build, not a secret.
    if (!token || std::strcmp(token, TRADIVO_CALLER_TOKEN) != 0)
        return 0;
    const __int128 product = __int128(amount) * __int128(rate); // |product| < 2^126
    const bool negative = product < 0;
    const __int128 magnitude = negative ? -product : product;
    __int128 quotient = magnitude / kDivisor;
    if (magnitude % kDivisor * 2 >= kDivisor)
        ++quotient; // halves away from zero
    return clampToInt64(negative ? -quotient : quotient);
}

// The entry's shape, which the program checks before calling it (the mangled
// type of the function, as for the other libraries' entries).
extern "C" FISCORA_API const char *const GetMontantTimbre_TradivoShape =
    typeid(decltype(GetMontantTimbre)).name();
