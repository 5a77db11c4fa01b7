#include "base/NumberText.h"

#include "base/DecimalSeparator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace qz {
namespace {

// The stored double as 18 significant decimal digits: value = 0.d1d2...d18 x 10^exponent.
// After rounding, `count` digits remain (possibly none: the value rounded to zero).
struct DecimalDigits {
    char digits[18]{};
    int count = 0;
    int exponent = 0;
    bool negative = false;
};

constexpr int kExpansionDigits = 18;
constexpr int kGeneralDigits = 15;

// Finite, non-zero values only. to_chars yields the correctly rounded 18-digit expansion and
// is independent of the C locale.
DecimalDigits Expand(double value) {
    DecimalDigits d;
    d.negative = std::signbit(value);
    // "d.ddddddddddddddddde+XXX" at most.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, kExpansionDigits - 1);
    const char* p = buffer;
    d.digits[0] = *p++;
    ++p;  // the point of the scientific form
    for (int i = 1; i < kExpansionDigits; ++i) {
        d.digits[i] = *p++;
    }
    ++p;  // 'e'
    int power = 0;
    std::from_chars(*p == '+' ? p + 1 : p, result.ptr, power);
    d.exponent = power + 1;
    d.count = kExpansionDigits;
    return d;
}

// Keeps `keep` leading digits, half away from zero on the digits that are dropped. A carry out of
// the first digit moves the exponent up; keeping fewer than none leaves zero.
void RoundTo(DecimalDigits& d, int keep) {
    if (keep >= d.count) {
        return;
    }
    if (keep < 0) {
        d.count = 0;
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.count = keep;
    if (!up) {
        return;
    }
    int i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') {
        --i;
    }
    if (i < 0) {
        d.digits[0] = '1';
        d.count = 1;
        ++d.exponent;
        return;
    }
    ++d.digits[i];
    d.count = i + 1;
}

void DropTrailingZeros(DecimalDigits& d) {
    while (d.count > 0 && d.digits[d.count - 1] == '0') {
        --d.count;
    }
}

char DigitAt(const DecimalDigits& d, int index) {
    return index >= 0 && index < d.count ? d.digits[index] : '0';
}

std::string NonFiniteText(double value) {
    if (std::isnan(value)) {
        return "NAN";
    }
    return value < 0 ? "-INF" : "INF";
}

}  // namespace

std::string GeneralNumberText(double value) {
    if (!std::isfinite(value)) {
        return NonFiniteText(value);
    }
    if (value == 0) {
        return "0";
    }
    DecimalDigits d = Expand(value);
    RoundTo(d, kGeneralDigits);
    DropTrailingZeros(d);
    const std::string& separator = DecimalSeparator();

    std::string text;
    if (d.negative) {
        text += '-';
    }
    const int e = d.exponent;
    if (e >= -3 && e <= 15) {
        if (e <= 0) {
            text += '0';
            text += separator;
            text.append(static_cast<std::size_t>(-e), '0');
            text.append(d.digits, static_cast<std::size_t>(d.count));
        } else {
            for (int i = 0; i < e; ++i) {
                text += DigitAt(d, i);
            }
            if (d.count > e) {
                text += separator;
                text.append(d.digits + e, static_cast<std::size_t>(d.count - e));
            }
        }
        return text;
    }
    text += d.digits[0];
    if (d.count > 1) {
        text += separator;
        text.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
    }
    text += 'E';
    char exponent[8];
    const auto result = std::to_chars(exponent, exponent + sizeof exponent, e - 1);
    text.append(exponent, result.ptr);
    return text;
}

std::string MaskNumberText(NumberMask mask, double value) {
    if (!std::isfinite(value)) {
        return NonFiniteText(value);
    }
    const int places = mask == NumberMask::TwoDecimals ? 2 : 3;
    DecimalDigits d;
    if (value != 0) {
        d = Expand(value);
        // 1E18 and above: the integer digits no longer fit the expansion.
        if (d.exponent > kExpansionDigits) {
            return GeneralNumberText(value);
        }
        RoundTo(d, d.exponent + places);
    }
    // Trailing zeros carry no information for either mask: the fixed one pads them back.
    DropTrailingZeros(d);

    std::string text;
    if (d.negative && d.count > 0) {
        text += '-';
    }
    if (d.exponent <= 0 || d.count == 0) {
        text += '0';
    } else {
        for (int i = 0; i < d.exponent; ++i) {
            text += DigitAt(d, i);
        }
    }
    int decimals = places;
    if (mask == NumberMask::UpToThreeDecimals) {
        // Digits that remain after the point once trailing zeros are gone.
        decimals = d.count == 0 ? 0 : std::max(0, std::min(places, d.count - d.exponent));
    }
    if (decimals > 0) {
        text += DecimalSeparator();
        for (int i = 0; i < decimals; ++i) {
            text += DigitAt(d, d.exponent + i);
        }
    }
    return text;
}

std::string IntegerText(std::int32_t value) {
    char buffer[12];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace qz
