#include "base/Utf8.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

TEST(Utf8Validation, AcceptsWellFormedAndRejectsTheRest) {
    const struct {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"\xC4\x9F\xC3\xBC\xC5\x9F\xC4\xB1", true},  // ğüşı
        {"\xE2\x82\xAC", true},                      // €
        {"\xF0\x9F\x98\x80", true},                  // outside the BMP
        {"\xF4\x8F\xBF\xBF", true},                  // U+10FFFF
        {"\xD0\xDD\xDE", false},                     // Windows-1254 ĞİŞ
        {"a\xF0", false},                            // Windows-1254 ğ at the end
        {"\x80", false},                             // continuation without a lead
        {"\xC4", false},                             // cut short
        {"\xE2\x82", false},
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\xAF", false},      // overlong "/"
        {"\xF0\x80\x80\xAF", false},  // overlong "/"
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xC4\x41", false},  // lead followed by ASCII
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << QByteArray(c.bytes).toHex().data();
    }
}

// Where an ill-formed stretch ends: each step that is not valid becomes one U+FFFD.
TEST(Utf8Step, IllFormedStretchesEndAfterTheirMaximalSubpart) {
    const struct {
        const char* bytes;
        std::size_t length;
        bool valid;
    } cases[] = {
        {"A", 1, true},
        {"\xC4\x9F", 2, true},
        {"\xF0\x9F\x98\x80", 4, true},
        {"\xE2\x82", 2, false},          // cut short after two of three
        {"\xE2\x82\x41", 2, false},      // ASCII where the third byte belongs
        {"\xF0\x80\x80\x80", 1, false},  // overlong: F0 wants 90..BF next
        {"\xED\xA0\x80", 1, false},      // a surrogate: ED wants 80..9F next
        {"\xF4\x90\x80\x80", 1, false},  // past U+10FFFF
        {"\x80", 1, false},
        {"\xC0\xAF", 1, false},
    };
    for (const auto& c : cases) {
        const std::string bytes = c.bytes;
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
        const Utf8Step step = NextUtf8Step(begin, begin + bytes.size());
        EXPECT_EQ(step.length, c.length) << QByteArray(c.bytes).toHex().data();
        EXPECT_EQ(step.valid, c.valid) << QByteArray(c.bytes).toHex().data();
    }
}

TEST(AppendUtf8, WritesEveryLengthAndReadsBackAsTheSameCharacter) {
    const struct {
        char32_t code;
        const char* bytes;
    } cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {U'ç', "\xC3\xA7"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {U'€', "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        std::string bytes = "x";
        AppendUtf8(bytes, c.code);
        EXPECT_EQ(bytes, std::string("x") + c.bytes) << std::hex << static_cast<unsigned>(c.code);
        EXPECT_TRUE(IsValidUtf8(bytes));
        EXPECT_EQ(QString::fromStdString(bytes).toUcs4().value(1), c.code);
    }
}

}  // namespace
}  // namespace qz
