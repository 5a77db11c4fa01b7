#include "base/DecimalSeparator.h"
#include "base/Exception.h"
#include "http/QueryFieldList.h"
#include "web/ToplaSum.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

class ToplaSumTest : public ::testing::Test {
  protected:
    void TearDown() override { SetDecimalSeparator("."); }
};

// What /topla answers for a raw query: the content text, or "error: " and the failure's message.
std::string Answer(const std::string& rawQuery) {
    try {
        return ToplaReply(QueryFieldList::parse(rawQuery));
    } catch (const Exception& e) {
        EXPECT_EQ(e.className(), "EConvertError");
        return "error: " + e.message().toStdString();
    }
}

std::string NotAFloat(const std::string& text) {
    return "error: '" + text + "' is not a valid floating point value";
}

TEST_F(ToplaSumTest, AddsTheTwoOperands) {
    const struct {
        const char* separator;
        std::string query;
        std::string answer;
    } cases[] = {
        {",", "a=1&b=2", "3"},
        {".", "a=1&b=2", "3"},
        {",", "a=1,5&b=2,25", "3,75"},
        {".", "a=1,5&b=2,25", NotAFloat("1,5")},
        {".", "a=1.5&b=2.25", "3.75"},
        {",", "a=1.5&b=2.25", NotAFloat("1.5")},
        {".", "a=0.1&b=0.2", "0.3"},
        {",", "a=0,1&b=0,2", "0,3"},
        {".", "a=1E3&b=-1", "999"},
        {",", "a=%201%20&b=2", "3"},
        {".", "a=+1&b=2", "3"},  // "+" is a blank
        {".", "a=%2B1&b=-2", "-1"},
        {".", "A=1&B=2", "3"},
        {".", "b=2&a=1", "3"},
        {".", "a=5.&b=.5", "5.5"},
        {",", "a=1,5E2&b=0", "150"},
        {".", "a=-0&b=0", "0"},
        {".", "a=0.00001&b=0", "1E-5"},
        // Added in extended precision: 1E19+1 does not fit a double, but its sum with -1E19
        // comes out whole.
        {".", "a=10000000000000000001&b=-10000000000000000000", "1"},
        // A sum beyond the range of a double is no error, an operand beyond long double is.
        {".", "a=1E308&b=1E308", "INF"},
        {".", "a=-1E308&b=-1E308", "-INF"},
        {".", "a=1E4000&b=-1E4000", "0"},
        {".", "a=1E5000&b=1", NotAFloat("1E5000")},
        {".", "a=1E-5000&b=1", "1"},
        // Exactly two fields, whatever their names.
        {".", "a=1", "Parametre Hata"},
        {".", "a=1&b=2&c=3", "Parametre Hata"},
        {".", "", "Parametre Hata"},
        {".", "a=1&b=2&", "3"},
        {".", "a=1&&b=2", "Parametre Hata"},
        // A missing or empty operand is no number; "a" is read first.
        {".", "x=1&y=2", NotAFloat("")},
        {".", "a=1&y=2", NotAFloat("")},
        {".", "a=1&b=", NotAFloat("")},
        {".", "a=x&b=y", NotAFloat("x")},
        {".", "a=1&b=y", NotAFloat("y")},
        {".", "a=1%09&b=2", NotAFloat("1\t")},
        {",", "a=1.000,5&b=0", NotAFloat("1.000,5")},
        // The two forms that are refused: a separator alone, a power without digits.
        {",", "a=,&b=1", NotAFloat(",")},
        {".", "a=-.&b=1", NotAFloat("-.")},
        {".", "a=1E&b=1", NotAFloat("1E")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("separator ") + c.separator + ", query " + c.query);
        SetDecimalSeparator(c.separator);
        EXPECT_EQ(Answer(c.query), c.answer);
    }
}

}  // namespace
}  // namespace qz
