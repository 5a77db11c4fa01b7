#include "base/DecimalSeparator.h"
#include "base/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace qz {
namespace {

// Expected texts are written with a comma; each case runs once per separator.
struct NumberCase {
    double value;
    const char* twoDecimals;  // "#0.00"
    const char* upToThree;    // "#0.###"
    const char* general;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

const NumberCase kNumberCases[] = {
    // The reference table.
    {1234.5, "1234,50", "1234,5", "1234,5"},
    {0, "0,00", "0", "0"},
    {2, "2,00", "2", "2"},
    {3.14159, "3,14", "3,142", "3,14159"},
    {12.3456, "12,35", "12,346", "12,3456"},
    {1.005, "1,00", "1,005", "1,005"},
    {-0.004, "0,00", "-0,004", "-0,004"},
    {-2.5, "-2,50", "-2,5", "-2,5"},
    {0.1 + 0.2, "0,30", "0,3", "0,3"},
    {0.0001, "0,00", "0", "0,0001"},
    {0.00001, "0,00", "0", "1E-5"},
    {1E20, "1E20", "1E20", "1E20"},
    // Signs: negative zero and values that round to zero carry none.
    {-0.0, "0,00", "0", "0"},
    {-0.0004, "0,00", "0", "-0,0004"},
    {-0.0005, "0,00", "-0,001", "-0,0005"},
    {-1234.5, "-1234,50", "-1234,5", "-1234,5"},
    // Half away from zero on exact halves; the stored value decides otherwise (2.675 and 9.995
    // are stored below, 99.995 and 0.9995 above).
    {0.125, "0,13", "0,125", "0,125"},
    {-0.125, "-0,13", "-0,125", "-0,125"},
    {0.0625, "0,06", "0,063", "0,0625"},
    {0.0005, "0,00", "0,001", "0,0005"},
    {2.675, "2,67", "2,675", "2,675"},
    {9.995, "9,99", "9,995", "9,995"},
    {99.995, "100,00", "99,995", "99,995"},
    {0.9995, "1,00", "1", "0,9995"},
    // Carries through every digit, also across the fixed/scientific bounds of the general form.
    {999999999999999.5, "999999999999999,50", "999999999999999,5", "1E15"},
    {999999999999999.4, "999999999999999,38", "999999999999999,375", "999999999999999"},
    {99999999999999.95, "99999999999999,95", "99999999999999,953", "100000000000000"},
    {9.999999999999995E-5, "0,00", "0", "0,0001"},
    // The general form is fixed from 1E-4 up to 15 integer digits; the masks keep every
    // integer digit below 1E18.
    {1E15, "1000000000000000,00", "1000000000000000", "1E15"},
    {1234567890123456.75, "1234567890123456,75", "1234567890123456,75", "1,23456789012346E15"},
    {12345678901234568.0, "12345678901234568,00", "12345678901234568", "1,23456789012346E16"},
    {999999999999999872.0, "999999999999999872,00", "999999999999999872", "1E18"},
    {1E18, "1E18", "1E18", "1E18"},
    {-1E18, "-1E18", "-1E18", "-1E18"},
    {0.001, "0,00", "0,001", "0,001"},
    {1.5E-7, "0,00", "0", "1,5E-7"},
    {-1.5E-7, "0,00", "0", "-1,5E-7"},
    {1E100, "1E100", "1E100", "1E100"},
    {1.7976931348623157E308, "1,79769313486232E308", "1,79769313486232E308",
     "1,79769313486232E308"},
    {5E-324, "0,00", "0", "4,94065645841247E-324"},
    {-5E-324, "0,00", "0", "-4,94065645841247E-324"},
    // Not finite.
    {kInf, "INF", "INF", "INF"},
    {-kInf, "-INF", "-INF", "-INF"},
    {std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN", "NAN"},
};

std::string WithSeparator(std::string text, const std::string& separator) {
    std::string out;
    for (const char c : text) {
        if (c == ',') {
            out += separator;
        } else {
            out += c;
        }
    }
    return out;
}

class NumberTextTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { SetDecimalSeparator(GetParam()); }
    void TearDown() override { SetDecimalSeparator("."); }
};

TEST_P(NumberTextTest, FollowsTheTable) {
    const std::string separator = GetParam();
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(testing::Message() << "value " << c.general);
        EXPECT_EQ(MaskNumberText(NumberMask::TwoDecimals, c.value),
                  WithSeparator(c.twoDecimals, separator));
        EXPECT_EQ(MaskNumberText(NumberMask::UpToThreeDecimals, c.value),
                  WithSeparator(c.upToThree, separator));
        EXPECT_EQ(GeneralNumberText(c.value), WithSeparator(c.general, separator));
    }
}

// Comma, point, and a separator of more than one byte (ARABIC DECIMAL SEPARATOR).
INSTANTIATE_TEST_SUITE_P(Separators, NumberTextTest, ::testing::Values(",", ".", "\xD9\xAB"));

TEST(IntegerTextTest, WritesPlainDigits) {
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {18, "18"},
        {-5, "-5"},
        {1000000, "1000000"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
    };
    SetDecimalSeparator(",");
    for (const auto& c : cases) {
        EXPECT_EQ(IntegerText(c.value), c.text);
    }
    SetDecimalSeparator(".");
}

}  // namespace
}  // namespace qz
