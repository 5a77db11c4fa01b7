#include "base/Exception.h"
#include "http/QueryFieldList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz {
namespace {

// U+FFFD as it stands for each raw byte of 0x80 and above in the request line.
#define RAW "\xEF\xBF\xBD"

std::vector<std::string> FieldsOf(const QueryFieldList& list) {
    std::vector<std::string> out;
    for (const QString& field : list.fields()) {
        out.push_back(field.toStdString());
    }
    return out;
}

TEST(QueryFieldListTest, CutsAndDecodes) {
    const struct {
        std::string raw;
        std::vector<std::string> fields;
        std::string ara;  // value of the name "ara"
    } cases[] = {
        {"", {}, ""},
        {"ara=x", {"ara=x"}, "x"},
        // Empty pieces count, a single "&" at the end does not.
        {"ara=x&&", {"ara=x", ""}, "x"},
        {"ara=x&", {"ara=x"}, "x"},
        {"&ara=x", {"", "ara=x"}, "x"},
        {"&", {""}, ""},
        {"a&&&b", {"a", "", "", "b"}, ""},
        // Cutting comes before decoding, decoding before the name/value split.
        {"ara=a%26b", {"ara=a&b"}, "a&b"},
        {"ara%3Dx", {"ara=x"}, "x"},
        {"ara=a=b", {"ara=a=b"}, "a=b"},
        {"ara=a+b", {"ara=a b"}, "a b"},
        {"ara=%C3%A7", {"ara=\xC3\xA7"}, "\xC3\xA7"},
        {"ara=%c3%a7ay",
         {"ara=\xC3\xA7"
          "ay"},
         "\xC3\xA7"
         "ay"},
        {"ara=100%%", {"ara=100%"}, "100%"},
        {"ara=%%41", {"ara=%41"}, "%41"},
        {"ara=%2B%20", {"ara=+ "}, "+ "},
        // Raw high bytes arrive as U+FFFD, one per byte; a two-byte letter gives two.
        {"ara=" RAW RAW, {"ara=" RAW RAW}, RAW RAW},
        {"ara=%EF%BF%BD", {"ara=" RAW}, RAW},
        // Names without regard to case; a field without "=" never matches.
        {"ARA=x", {"ARA=x"}, "x"},
        {"x=1", {"x=1"}, ""},
        {"ara", {"ara"}, ""},
        {"ara&ara=y", {"ara", "ara=y"}, "y"},
        {"ara=1&ara=2", {"ara=1", "ara=2"}, "1"},
        {"ara=", {"ara="}, ""},
        // CR and LF end a piece and are skipped before the next one.
        {"ara=x\r\nb=2", {"ara=x", "b=2"}, "x"},
        {"\r\nara=x\r\n", {"ara=x"}, "x"},
        {"a\r\r\nb", {"a", "b"}, ""},
        {"a&\r\nb", {"a", "b"}, ""},
        {"a\r\n&b", {"a", "", "b"}, ""},
        {"\r\n", {}, ""},
        // A quoted stretch inside a piece keeps "&", CR and LF and its quotes; the piece ends
        // with the closing quote, and the character after it is stepped over.
        {"ara=\"x&y\"", {"ara=\"x&y\""}, "\"x&y\""},
        {"ara=\"x&y\"&b=1", {"ara=\"x&y\"", "b=1"}, "\"x&y\""},
        {"ara=\"x\"yb=1&c", {"ara=\"x\"", "b=1", "c"}, "\"x\""},
        {"ara=\"a\r\nb\"", {"ara=\"a\r\nb\""}, "\"a\r\nb\""},
        {"ara=\"x&y", {"ara=\"x&y"}, "\"x&y"},
        // A leading quote and its closing quote are left out; the scan goes on right after
        // the closing quote, so an "&" there starts an empty piece.
        {"\"ara=x&y\"", {"ara=x&y"}, "x&y"},
        {"\"ara=x&y\"&b=1", {"ara=x&y", "", "b=1"}, "x&y"},
        {"\"ara=x\"b=1", {"ara=x", "b=1"}, "x"},
        {"\"ara=x", {"ara=x"}, "x"},
        {"\"ara=%41\"", {"ara=A"}, "A"},
        {"a&\"", {"a", ""}, ""},
        {"\r\n\"ara=x\"", {"ara=x"}, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("raw query: " + c.raw);
        const QueryFieldList list = QueryFieldList::parse(c.raw);
        EXPECT_EQ(FieldsOf(list), c.fields);
        EXPECT_EQ(list.count(), static_cast<int>(c.fields.size()));
        EXPECT_EQ(list.value(u"ara").toStdString(), c.ara);
    }
}

TEST(QueryFieldListTest, LooksUpNamesWithoutRegardToCase) {
    const QueryFieldList list = QueryFieldList::parse("A=1&b=2&Ara=%C3%A7&x&y=");
    EXPECT_EQ(list.value(u"a"), QStringLiteral("1"));
    EXPECT_EQ(list.value(u"B"), QStringLiteral("2"));
    EXPECT_EQ(list.value(u"ARA"), QStringLiteral("\u00E7"));
    EXPECT_EQ(list.value(u"x"), QString());
    EXPECT_EQ(list.value(u"y"), QString());
    EXPECT_EQ(list.value(u"c"), QString());
    EXPECT_EQ(list.value(u""), QString());
}

TEST(QueryFieldListTest, FailsWithTheSystemTexts) {
    const char* invalid = "EConvertError";
    const char* decoding = "EHTTPException";
    const char* encoding = "EEncodingError";
    const std::string noMapping =
        "No mapping for the Unicode character exists in the target multi-byte code page";
    const struct {
        std::string raw;
        const char* className;
        std::string message;
    } cases[] = {
        {"ara=%zz", invalid, "Invalid URL encoded character (%zz) at position 5"},
        {"ara=%4g", invalid, "Invalid URL encoded character (%4g) at position 5"},
        {"ara=%" RAW RAW, invalid, "Invalid URL encoded character (%" RAW RAW ") at position 5"},
        {"ara=%4", decoding, "Error decoding URL style (%XX) encoded string at position 5"},
        {"ara=%", decoding, "Error decoding URL style (%XX) encoded string at position 5"},
        {"ara=%%%", decoding, "Error decoding URL style (%XX) encoded string at position 7"},
        // Positions count characters within the piece: U+FFFD is one character of three bytes,
        // a leading quote is not part of the piece.
        {"x=1&ara=%zz", invalid, "Invalid URL encoded character (%zz) at position 5"},
        {"ara=" RAW "%zz", invalid, "Invalid URL encoded character (%zz) at position 6"},
        {"\"ara=%zz\"", invalid, "Invalid URL encoded character (%zz) at position 5"},
        {"ara=%C3%A7+%4", decoding, "Error decoding URL style (%XX) encoded string at position 12"},
        // Bytes that are no UTF-8: a single-byte Turkish letter, a cut sequence, an overlong
        // form, a surrogate, a code beyond U+10FFFF.
        {"ara=%E7ay", encoding, noMapping},
        {"ara=%C3", encoding, noMapping},
        {"ara=%C0%AF", encoding, noMapping},
        {"ara=%ED%A0%80", encoding, noMapping},
        {"ara=%F4%90%80%80", encoding, noMapping},
        // The first bad piece decides.
        {"ara=%E7&b=%zz", encoding, noMapping},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("raw query: " + c.raw);
        try {
            QueryFieldList::parse(c.raw);
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_EQ(e.className(), c.className);
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
}

}  // namespace
}  // namespace qz
