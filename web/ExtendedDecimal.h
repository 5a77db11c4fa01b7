#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qz {

// The long double nearest to 0.<digits> x 10^exponent (ties to even), or nothing when that lies
// beyond the range of long double. `digits` are ASCII decimal digits without leading zeros; a
// value too small for long double is zero. Works on integers alone, so the result is the same on
// every platform and for every locale of the process; the C library's readers are neither
// (MinGW's libstdc++ reads long double through double).
std::optional<long double> ExtendedFromDecimal(std::string_view digits, std::int64_t exponent);

}  // namespace qz
