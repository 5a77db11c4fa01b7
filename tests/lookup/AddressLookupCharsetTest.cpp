/*
 * Checks the two steps from a reply's bytes to its text. ContentTypeCharset takes the charset name
 * out of a Content-Type header, and DecodeCharset uses such a name to decode the body, reading an
 * empty name as UTF-8. Tables of cases drive parameterized tests for good and bad input, and bad
 * input must raise an EEncodingError instead of giving replacement characters. The single-byte
 * sets are also compared with Qt's own converters, and those tests are skipped where the platform
 * has none.
 */
#include "lookup/CharsetDecoder.h"

#include "base/Exception.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <ostream>

// Readable failure messages for the texts compared below.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qz {
namespace {

// An empty charset stands both for a missing parameter and for one without a value.
struct CharsetParameterCase {
    QByteArray contentType;
    QByteArray charset;
};

class ContentTypeCharsetTest : public ::testing::TestWithParam<CharsetParameterCase> {};

TEST_P(ContentTypeCharsetTest, FindsTheCharsetParameter) {
    EXPECT_EQ(ContentTypeCharset(GetParam().contentType), GetParam().charset);
}

// The parameter name is matched in any case and with spaces around "=", and quotes around the
// value are dropped. The value keeps its own case. A "charset=x" inside another parameter's quoted
// value must not be found, so a plain text search for "charset=" would fail here.
INSTANTIATE_TEST_SUITE_P(
    Headers, ContentTypeCharsetTest,
    ::testing::Values(CharsetParameterCase{"", ""}, CharsetParameterCase{"text/plain", ""},
                      CharsetParameterCase{"text/plain; charset=windows-1254", "windows-1254"},
                      CharsetParameterCase{"text/html;charset=\"ISO-8859-9\"", "ISO-8859-9"},
                      CharsetParameterCase{"text/html; Charset = utf-8 ; format=flowed", "utf-8"},
                      CharsetParameterCase{"text/html; name=\"a;charset=x\"; charset=latin1",
                                           "latin1"},
                      CharsetParameterCase{"text/html; charset", ""},
                      CharsetParameterCase{"text/html; charset=\"\"", ""}));

// The name becomes the last part of the test's name, so it must be unique in its table and hold
// only letters and digits.
struct DecodeCase {
    const char* name;
    QByteArray charset;
    QByteArray bytes;
    QString text;
};

class DecodeCharsetTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCharsetTest, DecodesBytesOfTheNamedSet) {
    EXPECT_EQ(DecodeCharset(GetParam().charset, GetParam().bytes), GetParam().text);
}

// Bytes 0xDD and 0xFD tell the related sets apart: "İ" and "ı" in Latin-5 and windows-1254, "Ý"
// and "ý" in Latin-1 and windows-1252. The byte order mark stands in a literal of its own because
// a hex escape would otherwise swallow the digits that follow it.
INSTANTIATE_TEST_SUITE_P(
    Sets, DecodeCharsetTest,
    ::testing::Values(DecodeCase{"NoneIsUtf8", "", "I\xC5\x9F\xC4\xB1k 85.105.1.2",
                                 QString::fromUtf8("Işık 85.105.1.2")},
                      DecodeCase{"Utf8ByteOrderMarkDropped", "UTF-8",
                                 "\xEF\xBB\xBF"
                                 "85.105.1.2",
                                 "85.105.1.2"},
                      DecodeCase{"Latin1", "ISO-8859-1", "\xE9\xFD\xDE", QString::fromUtf8("éýÞ")},
                      DecodeCase{"Latin5", "iso-8859-9",
                                 "\xDD\xFD\xDE\xFE\xD0\xF0\xDC\xFC\xC7\xE7\xD6\xF6",
                                 QString::fromUtf8("İıŞşĞğÜüÇçÖö")},
                      DecodeCase{"Windows1254", "Windows-1254", "\x80\xDD\xFD\xDE\xFE\xD0\xF0\x8A",
                                 QString::fromUtf8("€İıŞşĞğŠ")},
                      DecodeCase{"Windows1252", "windows-1252", "\x80\x8E\xDD\xFD\x9F",
                                 QString::fromUtf8("€ŽÝýŸ")},
                      DecodeCase{"Ascii", "US-ASCII", "85.105.1.2", "85.105.1.2"},
                      DecodeCase{"EmptyBody", "windows-1254", "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

struct DecodeErrorCase {
    const char* name;
    QByteArray charset;
    QByteArray bytes;
    QString message;
};

const QString kNoMapping = QStringLiteral(
    "No mapping for the Unicode character exists in the target multi-byte code page");

class DecodeCharsetErrorTest : public ::testing::TestWithParam<DecodeErrorCase> {};

// FAIL returns from the test when nothing is thrown. An exception of another type is not caught
// here and fails the test through GoogleTest.
TEST_P(DecodeCharsetErrorTest, FailsWithEncodingError) {
    try {
        DecodeCharset(GetParam().charset, GetParam().bytes);
        FAIL() << "decoded without error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.className(), "EEncodingError");
        EXPECT_EQ(e.message(), GetParam().message);
    }
}

// 0xFF can't occur in UTF-8, and 0xC5 opens a two-byte sequence whose second byte is absent. The
// unknown name fails even with an empty body, so the name is checked whether or not there are
// bytes to decode.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DecodeCharsetErrorTest,
    ::testing::Values(DecodeErrorCase{"InvalidUtf8Byte", "", "85.105.1.2\xFF", kNoMapping},
                      DecodeErrorCase{"Utf8CutOffAtTheEnd", "utf-8", "85.105.1.2\xC5", kNoMapping},
                      DecodeErrorCase{"AsciiHighByte", "us-ascii", "Ka\xFE", kNoMapping},
                      DecodeErrorCase{"UnknownCharset", "x-bilinmeyen", "85.105.1.2",
                                      "Unsupported character set \"x-bilinmeyen\" in the reply"},
                      DecodeErrorCase{"UnknownCharsetEvenWhenEmpty", "x-bilinmeyen", "",
                                      "Unsupported character set \"x-bilinmeyen\" in the reply"}),
    [](const auto& test) { return std::string(test.param.name); });

// The own tables must agree byte for byte with the platform's converters where these know the
// set (ICU on Linux).
class SingleByteTableTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SingleByteTableTest, AgreesWithThePlatformConverter) {
    // Stateless keeps one call from influencing the next, as the same decoder is used for 256
    // separate bytes.
    QStringDecoder platform(GetParam(), QStringConverter::Flag::Stateless);
    if (!platform.isValid()) {
        GTEST_SKIP() << "the platform has no converter for " << GetParam();
    }
    // The range includes bytes to which windows-1252 assigns no character, such as 0x81, so the
    // results must agree there too.
    for (int byte = 0; byte < 256; ++byte) {
        // The count constructor gives a one-byte array for 0 as well, where a C string would end
        // at once and give an empty one.
        const QByteArray one(1, static_cast<char>(byte));
        const QString expected = platform.decode(one);
        EXPECT_EQ(DecodeCharset(GetParam(), one), expected) << "byte " << byte;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, SingleByteTableTest,
                         ::testing::Values("ISO-8859-1", "ISO-8859-9", "windows-1252",
                                           "windows-1254"));

// KOI8-R is absent from the table comparison above, and the lower-case name shows that case
// doesn't matter on this path either.
TEST(DecodeCharsetPlatformTest, OtherSetsGoToThePlatformConverter) {
    if (!QStringDecoder("KOI8-R").isValid()) {
        GTEST_SKIP() << "the platform has no converter for KOI8-R";
    }
    EXPECT_EQ(DecodeCharset("koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4"), QString::fromUtf8("Привет"));
}

}  // namespace
}  // namespace qz
