#include "base/Exception.h"
#include "web/FloatText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace qz {
namespace {

TEST(FloatTextTest, ReadsTheNumberSyntax) {
    const struct {
        std::string text;
        const char* separator;
        long double value;
    } cases[] = {
        {"1", ".", 1.0L},
        {"  -12.5  ", ".", -12.5L},
        {"+3", ".", 3.0L},
        {"5.", ".", 5.0L},
        {".5", ".", 0.5L},
        {"-.5", ".", -0.5L},
        {"1,5", ",", 1.5L},
        {",25", ",", 0.25L},
        {"1\xD9\xAB"
         "5",
         "\xD9\xAB", 1.5L},
        {"007", ".", 7.0L},
        {"0.000", ".", 0.0L},
        {"1E3", ".", 1000.0L},
        {"1e+2", ".", 100.0L},
        {"25E-1", ".", 2.5L},
        {"1.5e3 ", ".", 1500.0L},
        {"0e999999999999999999999", ".", 0.0L},
        // Every digit takes part: one correctly rounded conversion, not a digit-by-digit sum.
        {"0.1", ".", 0.1L},
        {"0,3", ",", 0.3L},
        {"10000000000000000001", ".", 10000000000000000001.0L},
        {"0." + std::string(400, '0') + "1E401", ".", 1.0L},
        {"1" + std::string(400, '0') + "E-400", ".", 1.0L},
        {"1.18973149535723176502E4932", ".", std::numeric_limits<long double>::max()},
        // Too small for long double: zero.
        {"1E-5000", ".", 0.0L},
        {"-1E-99999999999999999999", ".", -0.0L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: " + c.text);
        EXPECT_EQ(ParseFloatText(c.text, c.separator), c.value);
    }
}

// The reader rounds the exact decimal value once to the 64-bit mantissa, ties to even, down into
// the subnormal range; the compiler's own reading of each literal is the reference.
TEST(FloatTextTest, RoundsToTheNearestExtendedValue) {
    using Limits = std::numeric_limits<long double>;
    const struct {
        std::string text;
        long double value;
    } cases[] = {
        {"18446744073709551615", 18446744073709551615.0L},  // 2^64-1: 64 bits, exact
        {"18446744073709551617", 18446744073709551616.0L},  // 2^64+1: a tie, to even (down)
        {"18446744073709551619", 18446744073709551620.0L},  // 2^64+3: a tie, to even (up)
        {"18446744073709551617.000000000000000000001", 18446744073709551618.0L},
        {"1E4000", 1E4000L},
        {"123456789012345678901234567890E-4000", 123456789012345678901234567890E-4000L},
        {"3.64519953188247460252840593361941981639905081569356334372098E-4951",
         Limits::denorm_min()},
        // Just below half the smallest subnormal is zero, just above it the smallest subnormal.
        {"1.82259976594123730126420296680970990819952540784678167186049E-4951", 0.0L},
        {"1.8225997659412373012642029668097099081995254078467816718605E-4951",
         Limits::denorm_min()},
        {"3.3621031431120935063E-4932", Limits::min()},
        // Just below half an ulp above the largest value still rounds to it.
        {"1.1897314953572317650535115898294886679662540046955672189564E4932", Limits::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: " + c.text);
        EXPECT_EQ(ParseFloatText(c.text, "."), c.value);
    }
    // Half an ulp above the largest value rounds beyond the range.
    EXPECT_THROW(
        ParseFloatText("1.18973149535723176505351158982948866796625400469556721895650E4932", "."),
        Exception);
}

TEST(FloatTextTest, RefusesEverythingElse) {
    const struct {
        std::string text;
        const char* separator;
    } cases[] = {
        {"", "."},
        {"   ", "."},
        {"+", "."},
        {"-", "."},
        // A separator without digits and a power without digits are refused.
        {".", "."},
        {" -, ", ","},
        {"1E", "."},
        {"1e+", "."},
        {"E5", "."},
        {".E5", "."},
        // Wrong or doubled separators, thousands separators.
        {"1,5", "."},
        {"1.5", ","},
        {"1.2.3", "."},
        {"1.000,5", ","},
        {"1 000", "."},
        // Blanks are U+0020 only; nothing else may follow.
        {"\t1", "."},
        {"1\t", "."},
        {"1\xC2\xA0", "."},
        {"1x", "."},
        {"0x10", "."},
        {"1E2.5", "."},
        {"1E2E3", "."},
        {"--1", "."},
        {"inf", "."},
        {"NAN", "."},
        {"\xD9\xA1", "."},
        // Beyond the range of long double.
        {"1.2E4932", "."},
        {"-1E5000", "."},
        {"1E99999999999999999999", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: " + c.text);
        try {
            ParseFloatText(c.text, c.separator);
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.className().c_str(), "EConvertError");
            EXPECT_EQ(e.message().toStdString(),
                      "'" + c.text + "' is not a valid floating point value");
        }
    }
}

}  // namespace
}  // namespace qz
