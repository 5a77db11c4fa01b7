/*
 * Converts a cell of the current row to the type a caller asks for. The getters reach the cell
 * through value() and treat a missing one like NULL, giving empty text or zero. Numbers held as
 * text are parsed without regard to the locale, and what does not convert to a number throws an
 * error carrying the text.
 */
#include "base/Blanks.h"
#include "base/Messages.h"
#include "base/NumberText.h"
#include "db/Engine.h"
#include "db/Query.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace qz::db {
namespace {

// Number texts as drivers write them: "." as the decimal separator, whatever the region.
std::optional<double> ParseDouble(std::string_view text) {
    text = TrimBlanks(text);
    // std::from_chars does not accept a leading plus sign, so "+1.5" has to become "1.5" first.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12abc" stops at the "a" and gives nullopt, as does a number
    // out of range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Takes whole numbers only: "12.5" stops at the point and gives nullopt, which sends asInteger()
// on to ParseDouble().
std::optional<std::int64_t> ParseInteger(std::string_view text) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Halves go to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2), whatever the rounding mode.
double RoundHalfEven(double x) {
    const double down = std::floor(x);
    const double fraction = x - down;
    if (fraction < 0.5) {
        return down;
    }
    if (fraction > 0.5) {
        return down + 1;
    }
    // Reached with a fraction of exactly one half. For -2.5, down is -3, which is odd, so the
    // result is -2; for 2.5, down is 2, which is even and stays.
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

std::string Int64Text(std::int64_t value) {
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
        return IntegerText(static_cast<std::int32_t>(value));
    }
    // The longest 64-bit value takes 20 characters with its minus sign, and to_chars adds no
    // terminating null.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

[[noreturn]] void NotAnInteger(const std::string& text) {
    throw NotAnIntegerError(QString::fromStdString(text));
}

std::int32_t ToInt32(double value, const std::string& text) {
    // Written as a negation so that NaN, for which both comparisons are false, is refused too.
    // Casting NaN or an out-of-range double to an integer would be undefined behaviour.
    if (!(value >= std::numeric_limits<std::int32_t>::min() &&
          value <= std::numeric_limits<std::int32_t>::max())) {
        NotAnInteger(text);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

const Value* Field::value() const {
    return query_->currentValue(column_);
}

bool Field::isNull() const {
    const Value* v = value();
    return v == nullptr || v->kind == Value::Kind::Null;
}

std::string Field::asString() const {
    const Value* v = value();
    if (v == nullptr) {
        return {};
    }
    switch (v->kind) {
        case Value::Kind::Null:
            return {};
        case Value::Kind::Integer:
            return Int64Text(v->integer);
        case Value::Kind::Floating:
            return GeneralNumberText(v->floating);
        case Value::Kind::Text:
        case Value::Kind::Binary:
            return v->bytes;
    }
    return {};
}

double Field::asFloat() const {
    const Value* v = value();
    if (v == nullptr) {
        return 0;
    }
    switch (v->kind) {
        case Value::Kind::Null:
            return 0;
        case Value::Kind::Integer:
            return static_cast<double>(v->integer);
        case Value::Kind::Floating:
            return v->floating;
        case Value::Kind::Text:
        case Value::Kind::Binary:
            if (const auto parsed = ParseDouble(v->bytes)) {
                return *parsed;
            }
            throw NotAFloatError(QString::fromStdString(v->bytes));
    }
    return 0;
}

std::int32_t Field::asInteger() const {
    const Value* v = value();
    if (v == nullptr) {
        return 0;
    }
    switch (v->kind) {
        case Value::Kind::Null:
            return 0;
        case Value::Kind::Integer:
            if (v->integer < std::numeric_limits<std::int32_t>::min() ||
                v->integer > std::numeric_limits<std::int32_t>::max()) {
                NotAnInteger(Int64Text(v->integer));
            }
            return static_cast<std::int32_t>(v->integer);
        case Value::Kind::Floating:
            // Rounding comes before the range check: 2147483647.4 becomes 2147483647 and passes,
            // while 2147483647.5 becomes 2147483648 and is refused.
            return ToInt32(RoundHalfEven(v->floating), GeneralNumberText(v->floating));
        case Value::Kind::Text:
        case Value::Kind::Binary:
            if (const auto integer = ParseInteger(v->bytes)) {
                // A value beyond 2^53 may lose digits as a double, but it stays far outside the
                // 32-bit range and is still refused.
                return ToInt32(static_cast<double>(*integer), v->bytes);
            }
            // Second try, for texts with a fraction or an exponent: "2.5" gives 2, "1e3" gives
            // 1000.
            if (const auto number = ParseDouble(v->bytes)) {
                return ToInt32(RoundHalfEven(*number), v->bytes);
            }
            NotAnInteger(v->bytes);
    }
    return 0;
}

QString Field::asWideString() const {
    return QString::fromStdString(asString());
}

// The view points into the cell itself, so it must not outlive that cell. Numbers and NULL give an
// empty view, unlike asString(), which writes numbers out.
std::string_view Field::asBytes() const {
    const Value* v = value();
    if (v == nullptr || (v->kind != Value::Kind::Text && v->kind != Value::Kind::Binary)) {
        return {};
    }
    return v->bytes;
}

}  // namespace qz::db
