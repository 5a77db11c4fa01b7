// The number grammar of /topla against a reader of its own: blanks, an optional sign, digits with
// at most one decimal separator among them and at least one digit, an optional power of ten with
// digits of its own, blanks. A text is accepted exactly when it has that form and its magnitude
// fits, and then gives the correctly rounded value (subnormal near the bottom of the range, zero
// below it).

#include "FuzzCheck.h"
#include "base/Exception.h"
#include "web/FloatText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

// The text in the form std::from_chars reads ("-12.5e3"), when it has the grammar's form.
std::optional<std::string> Canonical(std::string_view text, std::string_view separator) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    std::string out;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-') {
            out += '-';
        }
        ++i;
    }
    bool digits = false;
    bool point = false;
    while (i < text.size()) {
        if (Digit(text[i])) {
            digits = true;
            out += text[i++];
        } else if (!point && text.substr(i).starts_with(separator)) {
            point = true;
            out += '.';
            i += separator.size();
        } else {
            break;
        }
    }
    if (!digits) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        out += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            out += text[i++];
        }
        if (i == text.size() || !Digit(text[i])) {
            return std::nullopt;
        }
        while (i < text.size() && Digit(text[i])) {
            out += text[i++];
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    return out;
}

// Whether a number too far out for long double is large (rather than close to zero): the decimal
// exponent of its first significant digit is positive.
bool Large(const std::string& canonical) {
    const std::size_t e = canonical.find('e');
    const std::string mantissa = canonical.substr(0, e);
    long long power = 0;
    if (e != std::string::npos) {
        const bool negative = canonical[e + 1] == '-';
        for (std::size_t i = e + 1; i < canonical.size(); ++i) {
            if (Digit(canonical[i]) && power < 1'000'000'000) {
                power = power * 10 + (canonical[i] - '0');
            }
        }
        power = negative ? -power : power;
    }
    const std::size_t significant = mantissa.find_first_of("123456789");
    const std::size_t point = mantissa.find('.');
    const long long position =
        static_cast<long long>(point == std::string::npos ? mantissa.size() : point) -
        static_cast<long long>(significant);
    return position + power > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    static const char* const kSeparators[] = {",", ".", "\xD9\xAB"};
    const std::string separator = kSeparators[input.ConsumeIntegralInRange<int>(0, 2)];
    const std::string text = input.ConsumeRemainingBytesAsString();

    std::optional<long double> expected;
    if (const std::optional<std::string> canonical = Canonical(text, separator)) {
        long double value = 0;
        const auto [end, error] =
            std::from_chars(canonical->data(), canonical->data() + canonical->size(), value);
        if (error == std::errc()) {
            expected = value;
        } else if (error == std::errc::result_out_of_range && !Large(*canonical)) {
            // libstdc++ calls every subnormal result out of range; the C library's reader gives
            // it correctly rounded (and zero below half the smallest one). The harness runs in
            // the "C" locale, whose separator is the point the canonical form uses.
            expected = std::strtold(canonical->c_str(), nullptr);
        }
    }
    std::optional<long double> got;
    try {
        got = qz::ParseFloatText(text, separator);
    } catch (const qz::Exception& e) {
        qz::fuzz::Check(
            e.message().endsWith(QStringLiteral("' is not a valid floating point value")),
            "a refused number gives the conversion error", e.message().toStdString());
    }
    qz::fuzz::Check(got.has_value() == expected.has_value(),
                    "a text is accepted exactly when it has the number's form", text);
    if (got) {
        qz::fuzz::Check(*got == *expected && std::signbit(*got) == std::signbit(*expected),
                        "an accepted text gives its correctly rounded value", text);
    }
    return 0;
}
