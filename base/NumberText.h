#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz {

// The texts into which numbers from the database or a sum are turned. The separator is the
// regional decimal separator (DecimalSeparator()); UTF-8 out.
enum class NumberMask { TwoDecimals /* "#0.00" */, UpToThreeDecimals /* "#0.###" */ };

std::string MaskNumberText(NumberMask mask, double value);
std::string GeneralNumberText(double value);
std::string IntegerText(std::int32_t value);

}  // namespace qz
