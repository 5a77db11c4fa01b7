#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace qz {

// Reads a whole number the way the operator's boxes and the settings file are read: leading
// blanks, an optional sign, then decimal digits or hexadecimal digits after "$", "x" or "0x".
// Nothing may follow. Out of the 32-bit range, or anything else: no value.
std::optional<std::int32_t> TryStrToInt(QStringView text);

// The same, failing with EConvertError "'%s' is not a valid integer value".
std::int32_t StrToInt(const QString& text);

}  // namespace qz
