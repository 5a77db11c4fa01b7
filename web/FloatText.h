#pragma once

#include <string_view>

namespace qz {

// Reads a number the way clients write one: blanks, an optional sign, decimal digits with at most
// one decimal separator among them, an optional power of ten ("E" or "e", optional sign, digits),
// blanks. At least one digit must stand before the power, and the power needs digits of its own.
// The text is UTF-8; the value is extended precision. Fails with EConvertError
// "'<text>' is not a valid floating point value" for anything else and for a magnitude beyond the
// range of long double; a magnitude too small for it reads as zero.
long double ParseFloatText(std::string_view text);  // with DecimalSeparator()
long double ParseFloatText(std::string_view text, std::string_view separator);

}  // namespace qz
