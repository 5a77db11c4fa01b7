#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace qz {

// How a whole number may be written: decimal digits with an optional sign, or up to 32 bits of
// hexadecimal digits (either letter case) after "$", "x" or "0x", read as a signed value
// ("$FFFFFFFF" is -1). Nothing may follow the digits.
enum class IntegerSyntax {
    // The operator's boxes: spaces may come first, and a sign also before hexadecimal digits.
    Box,
    // A value of the settings file, whose blanks are already gone: a sign only before decimal
    // digits, as the Windows profile functions read it.
    SettingsFile,
};

// The number, or nothing for any other text and for a value outside the 32-bit range.
std::optional<std::int32_t> TryStrToInt(QStringView text,
                                        IntegerSyntax syntax = IntegerSyntax::Box);

// The same in the box syntax, failing with EConvertError "'%s' is not a valid integer value".
std::int32_t StrToInt(const QString& text);

}  // namespace qz
