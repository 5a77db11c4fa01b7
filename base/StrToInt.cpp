/*
 * Parses the text in one pass: optional blanks, a sign, a base prefix, then digits gathered in 64
 * bits so that the range can be tested before narrowing. StrToInt runs the same parser and turns
 * an empty result into an exception.
 */
#include "base/StrToInt.h"

#include "base/HexDigit.h"
#include "base/Messages.h"

namespace qz {

std::optional<std::int32_t> TryStrToInt(QStringView text, IntegerSyntax syntax) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (syntax == IntegerSyntax::Box) {
        while (i < n && text[i] == u' ') {
            ++i;
        }
    }
    bool negative = false;
    bool sign = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        sign = true;
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    }
    // A sign or prefix with no digits after it, such as "-" or "$", ends here, as does an empty
    // text.
    if (i == n || (base == 16 && sign && syntax == IntegerSyntax::SettingsFile)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; i < n; ++i) {
        const int digit = HexDigitValue(text[i].unicode());
        if (digit < 0 || digit >= base) {
            return std::nullopt;
        }
        value = value * base + digit;
        // Hexadecimal texts may spell the whole 32-bit pattern (FFFFFFFF is -1).
        const std::int64_t limit = base == 16 ? 0xFFFFFFFFLL : 0x80000000LL;
        // Testing after every digit keeps the 64-bit value from overflowing however long the text
        // is. Decimal 2147483648 passes here because -2147483648 needs it.
        if (value > limit) {
            return std::nullopt;
        }
    }
    if (base == 16) {
        const auto bits = static_cast<std::uint32_t>(value);
        // Unsigned negation wraps: "-$1" gives the bits FFFFFFFF, which is -1, and "-$FFFFFFFF"
        // gives 1.
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    if (negative) {
        return static_cast<std::int32_t>(-value);
    }
    if (value > 0x7FFFFFFFLL) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t StrToInt(const QString& text) {
    if (auto value = TryStrToInt(text)) {
        return *value;
    }
    throw NotAnIntegerError(text);
}

}  // namespace qz
