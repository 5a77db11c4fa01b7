// Reading whole numbers (the port box, the settings file's numbers) against a reader of its own:
// decimal digits with an optional sign within the 32-bit range, or a hexadecimal pattern of up to
// 32 bits after "$", "x" or "0x" read as a signed value; in the box blanks may come first and a
// sign also before a hexadecimal pattern, in the settings file neither.

#include "FuzzCheck.h"
#include "base/StrToInt.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <cstdint>
#include <optional>

namespace {

std::optional<std::int32_t> Expected(const QString& text, qz::IntegerSyntax syntax) {
    qsizetype i = 0;
    if (syntax == qz::IntegerSyntax::Box) {
        while (i < text.size() && text[i] == u' ') {
            ++i;
        }
    }
    const QStringView rest = QStringView(text).sliced(i);
    bool negative = false;
    qsizetype at = 0;
    if (!rest.isEmpty() && (rest[0] == u'-' || rest[0] == u'+')) {
        negative = rest[0] == u'-';
        at = 1;
    }
    const QStringView number = rest.sliced(at);
    int base = 10;
    qsizetype digits = 0;
    if (number.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        digits = 2;
    } else if (number.startsWith(u'$') || number.startsWith(u'x') || number.startsWith(u'X')) {
        base = 16;
        digits = 1;
    }
    if (base == 16 && at == 1 && syntax == qz::IntegerSyntax::SettingsFile) {
        return std::nullopt;
    }
    const QStringView body = number.sliced(digits);
    if (body.isEmpty()) {
        return std::nullopt;
    }
    unsigned __int128 value = 0;
    for (const QChar c : body) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9') {
            digit = u - u'0';
        } else if (base == 16 && u >= u'a' && u <= u'f') {
            digit = u - u'a' + 10;
        } else if (base == 16 && u >= u'A' && u <= u'F') {
            digit = u - u'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > (static_cast<unsigned __int128>(1) << 40)) {
            return std::nullopt;
        }
    }
    if (base == 16) {
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
        const auto bits = static_cast<std::uint32_t>(value);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    const auto signedValue =
        negative ? -static_cast<__int128>(value) : static_cast<__int128>(value);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(signedValue);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto syntax =
        input.ConsumeBool() ? qz::IntegerSyntax::Box : qz::IntegerSyntax::SettingsFile;
    const QString text = QString::fromUtf8(input.ConsumeRemainingBytesAsString());
    const std::optional<std::int32_t> got = qz::TryStrToInt(text, syntax);
    const std::optional<std::int32_t> expected = Expected(text, syntax);
    qz::fuzz::Check(got == expected, "a number reads as its digits say", text.toStdString());
    return 0;
}
