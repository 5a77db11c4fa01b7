/*
 * Turns decimal digits into the nearest long double by exact integer arithmetic. The value becomes
 * a fraction of two Naturals, which is scaled by a power of two until its whole quotient just
 * fills the significand. A binary long division then yields the quotient, and its remainder
 * decides the rounding. Floating point enters only at the end, when ldexp puts the finished
 * significand in place.
 */
#include "web/ExtendedDecimal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace qz {
namespace {

using Limits = std::numeric_limits<long double>;
// The quotient is gathered in a 64-bit integer plus one flag, so a wider significand would not
// fit.
static_assert(Limits::radix == 2 && Limits::digits <= 64,
              "a binary long double of at most 64 bits");

// 0.1 x 10^kMaxExponent exceeds every long double, and 0.99... x 10^kMinExponent lies below half
// the smallest one: outside these bounds no arithmetic is needed.
constexpr std::int64_t kMaxExponent = Limits::max_exponent10 + 2;
// For the 80-bit x87 format the bounds are 4932 + 2 = 4934 and -4931 - 18 - 3 = -4952.
constexpr std::int64_t kMinExponent = Limits::min_exponent10 - Limits::digits10 - 3;

// A non-negative integer of any size, 32 bits per limb, least significant first, no leading zero
// limbs.
class Natural {
  public:
    explicit Natural(std::uint32_t value = 0) {
        if (value != 0) {
            limbs_.push_back(value);
        }
    }

    bool isZero() const { return limbs_.empty(); }

    // Limbs below the top count in full, the top one up to its highest set bit: 2^32 is held as
    // {0, 1} and gives 32 + 1 = 33. Zero gives 0.
    std::size_t bitLength() const {
        if (limbs_.empty()) {
            return 0;
        }
        std::size_t bits = 32 * (limbs_.size() - 1);
        for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) {
            ++bits;
        }
        return bits;
    }

    bool bit(std::size_t index) const {
        const std::size_t limb = index / 32;
        return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1U) != 0;
    }

    void setBit(std::size_t index) {
        const std::size_t limb = index / 32;
        if (limb >= limbs_.size()) {
            limbs_.resize(limb + 1, 0);
        }
        limbs_[limb] |= 1U << (index % 32);
    }

    // this = this * factor + addend
    void multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
        // The addend enters as the first carry, so a zero value, which has no limbs, becomes the
        // addend itself. The 64-bit product cannot overflow: (2^32 - 1)^2 + (2^32 - 1) is below
        // 2^64. A factor of 0 would leave zero limbs at the top; callers here pass at least 10.
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry));
        }
    }

    // 10^9 is the largest power of ten that fits a limb, so 10^20 takes two big steps and two by
    // ten.
    void multiplyByPowerOfTen(std::int64_t power) {
        for (; power >= 9; power -= 9) {
            multiplyAdd(1'000'000'000U, 0);
        }
        for (; power > 0; --power) {
            multiplyAdd(10U, 0);
        }
    }

    Natural shiftedLeft(std::size_t bits) const {
        Natural out;
        if (isZero()) {
            return out;
        }
        const std::size_t limbShift = bits / 32;
        const unsigned bitShift = static_cast<unsigned>(bits % 32);
        out.limbs_.assign(limbShift, 0);
        std::uint32_t carry = 0;
        for (const std::uint32_t limb : limbs_) {
            // A whole-limb shift is handled apart because shifting a 32-bit value by 32 is
            // undefined.
            out.limbs_.push_back(bitShift == 0 ? limb : (limb << bitShift) | carry);
            carry = bitShift == 0 ? 0 : limb >> (32 - bitShift);
        }
        if (carry != 0) {
            out.limbs_.push_back(carry);
        }
        return out;
    }

    friend int compare(const Natural& a, const Natural& b) {
        // More limbs means a larger number only because no Natural keeps zero limbs at the top.
        if (a.limbs_.size() != b.limbs_.size()) {
            return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        }
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) {
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
            }
        }
        return 0;
    }

    // this -= other; other must not be larger.
    void subtract(const Natural& other) {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            // A negative difference borrows 2^32 from the next limb: 0 - 1 stores 4294967295 and
            // carries a borrow of 1.
            std::int64_t difference = std::int64_t{limbs_[i]} - borrow -
                                      (i < other.limbs_.size() ? std::int64_t{other.limbs_[i]} : 0);
            borrow = difference < 0 ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        // Restores the rule that the top limb is not zero, on which isZero, bitLength and compare
        // rely.
        while (!limbs_.empty() && limbs_.back() == 0) {
            limbs_.pop_back();
        }
    }

  private:
    std::vector<std::uint32_t> limbs_;
};

// Takes nine digits at a time, so that part and scale fit 32 bits: "12345678901" gives 123456789,
// then 123456789 * 100 + 1.
Natural FromDigits(std::string_view digits) {
    Natural value;
    std::size_t i = 0;
    while (i < digits.size()) {
        const std::size_t chunk = std::min<std::size_t>(9, digits.size() - i);
        std::uint32_t part = 0;
        std::uint32_t scale = 1;
        for (std::size_t k = 0; k < chunk; ++k, ++i) {
            part = part * 10 + static_cast<std::uint32_t>(digits[i] - '0');
            scale *= 10;
        }
        value.multiplyAdd(scale, part);
    }
    return value;
}

}  // namespace

std::optional<long double> ExtendedFromDecimal(std::string_view digits, std::int64_t exponent) {
    // Testing the exponent first also keeps an extreme one from building enormous integers below.
    if (digits.empty() || exponent < kMinExponent) {
        return 0.0L;
    }
    if (exponent > kMaxExponent) {
        return std::nullopt;
    }
    // value = numerator / denominator exactly.
    Natural numerator = FromDigits(digits);
    Natural denominator(1);
    // The digits are read as a whole number, so their count is taken off the exponent: "125" with
    // exponent 1 is 1.25, power is 1 - 3 = -2, and the fraction is 125 / 100.
    const std::int64_t power = exponent - static_cast<std::int64_t>(digits.size());
    if (power >= 0) {
        numerator.multiplyByPowerOfTen(power);
    } else {
        denominator.multiplyByPowerOfTen(-power);
    }

    // Scale by 2^-unit so that the quotient has digits+1 bits at most (digits bits at least, unless
    // the value is below the normal range, where the unit stops at the smallest subnormal).
    constexpr std::int64_t kSmallestUnit = Limits::min_exponent - Limits::digits;
    // The bit lengths place the fraction between 2^(bitsApart - 1) and 2^(bitsApart + 1). For 125
    // / 100 both are 7, so with 64 digits unit is -64 and the quotient is 1.25 * 2^64, which has
    // 65 bits.
    const std::int64_t bitsApart = static_cast<std::int64_t>(numerator.bitLength()) -
                                   static_cast<std::int64_t>(denominator.bitLength());
    std::int64_t unit = std::max(bitsApart - Limits::digits, kSmallestUnit);
    if (unit < 0) {
        numerator = numerator.shiftedLeft(static_cast<std::size_t>(-unit));
    } else {
        denominator = denominator.shiftedLeft(static_cast<std::size_t>(unit));
    }
    // Long division one bit at a time: the quotient is short, only the operands are long.
    std::uint64_t quotient = 0;
    bool extraBit = false;  // bit number `digits` of the quotient
    for (int bit = Limits::digits; bit >= 0; --bit) {
        // Before each step numerator is below denominator * 2^(bit + 1), so one subtraction at
        // most is needed, and after bit 0 less than one denominator is left.
        const Natural shifted = denominator.shiftedLeft(static_cast<std::size_t>(bit));
        if (compare(numerator, shifted) >= 0) {
            numerator.subtract(shifted);
            if (bit == Limits::digits) {
                extraBit = true;
            } else {
                quotient |= std::uint64_t{1} << bit;
            }
        }
    }
    // numerator is now the remainder. Round to nearest, ties to even.
    bool roundUp = false;
    // The quotient is one bit too long: its lowest bit is dropped and extraBit returns as the top
    // one. The dropped bit is worth exactly half a unit, so a remainder of zero means a tie, which
    // goes to the even quotient.
    if (extraBit) {
        const bool dropped = (quotient & 1U) != 0;
        quotient = (quotient >> 1) | (std::uint64_t{1} << (Limits::digits - 1));
        ++unit;
        roundUp = dropped && (!numerator.isZero() || (quotient & 1U) != 0);
    } else {
        // Doubling the remainder compares it with half the denominator without a fraction.
        const int half = compare(numerator.shiftedLeft(1), denominator);
        roundUp = half > 0 || (half == 0 && (quotient & 1U) != 0);
    }
    long double value = 0;
    // Adding 1 to 64 set bits would wrap to zero; the rounded result is 2^64 units.
    if (roundUp && quotient == std::numeric_limits<std::uint64_t>::max()) {
        value = std::ldexp(1.0L, static_cast<int>(unit + 64));
    } else {
        value = std::ldexp(static_cast<long double>(quotient + (roundUp ? 1U : 0U)),
                           static_cast<int>(unit));
    }
    // Rounding up can pass the largest finite value even when the exponent was within bounds.
    if (std::isinf(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace qz
