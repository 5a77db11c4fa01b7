/*
 * Runs a table of texts through the integer parser under its two syntaxes, then checks the
 * throwing form built for callers that want a number or an error. A text that is no number, or one
 * that does not fit, gives an empty optional from the first and an Exception from the second.
 */
#include "base/StrToInt.h"

#include "base/Exception.h"

#include <gtest/gtest.h>

#include <optional>

namespace qz {
namespace {

// Both syntaxes on one table: where they differ, the settings file takes no blanks before the
// number and no sign before hexadecimal digits.
TEST(TryStrToInt, DecimalOrHexadecimalInBothSyntaxes) {
    // Hexadecimal digits fill 32 bits and are read as a signed value, so $FFFFFFFF is -1 and,
    // where a sign is allowed, -$FFFFFFFF is 1. Decimal text has to fit the signed range, so
    // 2147483648 fails. Leading zeros do not count towards the width: $0000000001 is 1. The
    // smallest int is written as -2147483647 - 1 because 2147483648 by itself is no int literal.
    const struct {
        const char16_t* text;
        std::optional<int> settingsFile;
        std::optional<int> box;
    } cases[] = {
        {u"0", 0, 0},
        {u"1", 1, 1},
        {u"-1", -1, -1},
        {u"+5", 5, 5},
        {u"007", 7, 7},
        {u"2147483647", 2147483647, 2147483647},
        {u"-2147483648", -2147483647 - 1, -2147483647 - 1},
        {u"2147483648", std::nullopt, std::nullopt},
        {u"-2147483649", std::nullopt, std::nullopt},
        {u"99999999999999999999", std::nullopt, std::nullopt},
        {u"0x1", 1, 1},
        {u"0X1f", 31, 31},
        {u"$1F", 31, 31},
        {u"$ff", 255, 255},
        {u"x0", 0, 0},
        {u"XaB", 0xAB, 0xAB},
        {u"$FFFFFFFF", -1, -1},
        {u"$100000000", std::nullopt, std::nullopt},
        {u"$0000000001", 1, 1},
        {u"", std::nullopt, std::nullopt},
        {u"-", std::nullopt, std::nullopt},
        {u"$", std::nullopt, std::nullopt},
        {u"x", std::nullopt, std::nullopt},
        {u"0x", std::nullopt, std::nullopt},
        {u"0x$1", std::nullopt, std::nullopt},
        {u"True", std::nullopt, std::nullopt},
        {u"yes", std::nullopt, std::nullopt},
        {u"1.0", std::nullopt, std::nullopt},
        {u"12abc", std::nullopt, std::nullopt},
        {u"$1G", std::nullopt, std::nullopt},
        {u"1 2", std::nullopt, std::nullopt},
        {u"\u0663", std::nullopt, std::nullopt},  // an Arabic-Indic three is not a digit here
        {u"\uFF11", std::nullopt, std::nullopt},  // nor a full-width one
        {u" 5", std::nullopt, 5},
        {u"   -7", std::nullopt, -7},
        {u"-$10", std::nullopt, -16},
        {u"+x1F", std::nullopt, 31},
        {u"-0x1", std::nullopt, -1},
        {u"-$FFFFFFFF", std::nullopt, 1},
        {u"5 ", std::nullopt, std::nullopt},
        {u"\t5", std::nullopt, std::nullopt},
        {u"- 5", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(TryStrToInt(text, IntegerSyntax::SettingsFile), c.settingsFile)
            << "settings file: " << text.toStdString();
        EXPECT_EQ(TryStrToInt(text, IntegerSyntax::Box), c.box) << "box: " << text.toStdString();
    }
}

TEST(StrToInt, FailsWithTheTextInTheMessage) {
    // The leading blank shows that this form reads the box syntax, as the settings file syntax
    // refuses it; 1F is 16 + 15 = 31.
    EXPECT_EQ(StrToInt(QStringLiteral(" $1F")), 31);
    try {
        StrToInt(QStringLiteral("80a"));
        FAIL() << "80a read as a number";
    } catch (const Exception& e) {
        EXPECT_EQ(e.className(), kConvertError);
        EXPECT_EQ(e.message(), QStringLiteral("'80a' is not a valid integer value"));
    }
}

}  // namespace
}  // namespace qz
