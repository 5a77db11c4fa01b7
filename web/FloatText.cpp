/*
 * Reads a floating point number from text in one pass of a single index, in the order blanks,
 * sign, digits, power, blanks. The scan does no floating point arithmetic: it reduces the number
 * to its significant digits and a power of ten, which ExtendedFromDecimal converts. Whatever check
 * fails, the error quotes the whole text.
 */
#include "web/FloatText.h"

#include "base/DecimalSeparator.h"
#include "base/Messages.h"
#include "web/ExtendedDecimal.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qz {
namespace {

[[noreturn]] void ThrowNotAFloat(std::string_view text) {
    throw NotAFloatError(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Powers of ten are counted up to here and no further, so that counting cannot overflow; no text
// is long enough for its digits to bring such a power back into range.
constexpr std::int64_t kPowerClamp = 1'000'000'000'000'000;

}  // namespace

long double ParseFloatText(std::string_view text) {
    return ParseFloatText(text, DecimalSeparator());
}

long double ParseFloatText(std::string_view text, std::string_view separator) {
    // An empty separator would match before any non-digit without advancing, and so use up the one
    // separator allowed.
    if (separator.empty()) {
        separator = ".";
    }
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // Significant digits without leading zeros; value = 0.<digits> x 10^pointPosition.
    std::string digits;
    std::int64_t pointPosition = 0;
    bool anyDigit = false;
    bool separatorSeen = false;
    while (i < n) {
        if (IsDigit(text[i])) {
            anyDigit = true;
            // Leading zeros are not stored, but those after the separator move the point: "0.0012"
            // leaves "12" with pointPosition -2, which is 0.12 x 10^-2.
            if (digits.empty() && text[i] == '0') {
                if (separatorSeen) {
                    --pointPosition;
                }
            } else {
                digits += text[i];
                if (!separatorSeen) {
                    ++pointPosition;
                }
            }
            ++i;
        } else if (!separatorSeen && text.substr(i, separator.size()) == separator) {
            separatorSeen = true;
            i += separator.size();
        } else {
            break;
        }
    }
    // "5." and ".5" pass, a lone separator does not.
    if (!anyDigit) {
        ThrowNotAFloat(text);
    }

    std::int64_t power = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool powerNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            powerNegative = text[i] == '-';
            ++i;
        }
        if (i >= n || !IsDigit(text[i])) {
            ThrowNotAFloat(text);
        }
        while (i < n && IsDigit(text[i])) {
            // Tested before multiplying, so power stays below 10^16; further digits are still
            // consumed.
            if (power < kPowerClamp) {
                power = power * 10 + (text[i] - '0');
            }
            ++i;
        }
        if (powerNegative) {
            power = -power;
        }
    }
    while (i < n && text[i] == ' ') {
        ++i;
    }
    // Also catches a second separator, since the digit loop stops there: "1.2.3" ends at the
    // second point.
    if (i != n) {
        ThrowNotAFloat(text);
    }

    // Only zeros were read, so the power is irrelevant; "-0" keeps its sign.
    if (digits.empty()) {
        return negative ? -0.0L : 0.0L;
    }
    const std::optional<long double> value = ExtendedFromDecimal(digits, pointPosition + power);
    if (!value) {
        ThrowNotAFloat(text);
    }
    return negative ? -*value : *value;
}

}  // namespace qz
