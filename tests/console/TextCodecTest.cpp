/*
 * Covers the text conversions used when reading files of unknown encoding: Windows-1254 in both
 * directions, the strict UTF-8 check, and the detection that chooses between them. Detection
 * relies on the other two, because bytes that fail the UTF-8 check are taken as Windows-1254,
 * where every byte has a character.
 */
#include "console/TextCodec.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(Windows1254, DecodesTheTurkishLettersAndTheHighPunctuation) {
    const struct {
        unsigned char byte;
        char16_t expected;
    } cases[] = {
        {0x41, u'A'},      {0xD0, u'Ğ'}, {0xDD, u'İ'},      {0xDE, u'Ş'}, {0xF0, u'ğ'},
        {0xFD, u'ı'},      {0xFE, u'ş'}, {0xC7, u'Ç'},      {0xD6, u'Ö'}, {0xDC, u'Ü'},
        {0xE7, u'ç'},      {0xF6, u'ö'}, {0xFC, u'ü'},      {0x80, u'€'}, {0x8A, u'Š'},
        {0x9F, u'Ÿ'},      {0x96, u'–'}, {0xA0, u'\u00A0'}, {0xFF, u'ÿ'}, {0x81, u'\u0081'},
        {0x9E, u'\u009E'},
    };
    for (const auto& c : cases) {
        const char byte = static_cast<char>(c.byte);
        const QString text = DecodeWindows1254(QByteArrayView(&byte, 1));
        // Stops the test on a wrong length, since the next line reads the first character.
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text[0].unicode(), c.expected) << "byte " << std::hex << int(c.byte);
    }
}

TEST(Windows1254, EveryByteComesBackUnchanged) {
    QByteArray all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    const QString text = DecodeWindows1254(all);
    // One character per byte, the unassigned bytes included; a dropped or merged byte would show
    // here before the round trip is compared.
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(EncodeWindows1254(text), all);
}

TEST(Windows1254, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
    EXPECT_EQ(EncodeWindows1254(u"ğüşıöçĞÜŞİÖÇ"),
              QByteArray("\xF0\xFC\xFE\xFD\xF6\xE7\xD0\xDC\xDE\xDD\xD6\xC7"));
    EXPECT_EQ(EncodeWindows1254(u"a日本b"), QByteArray("a??b"));
    EXPECT_EQ(EncodeWindows1254(u"Ž\u0100"), QByteArray("??"));  // in Windows-1252, not here
    EXPECT_EQ(EncodeWindows1254(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));
    // The lone high surrogate has no partner, so it counts as one character that cannot be
    // encoded. The closing 0 ends the text and is not encoded itself.
    const char16_t loneSurrogate[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(EncodeWindows1254(loneSurrogate), QByteArray("a?b"));
}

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
        // The view is built from a C string and stops before its terminating zero, so a row cannot
        // hold a zero byte; C0 80 tests the overlong spelling of one instead.
        EXPECT_EQ(IsValidUtf8(QByteArrayView(c.bytes)), c.valid)
            << QByteArray(c.bytes).toHex().data();
    }
}

TEST(TextEncodingDetection, BomThenValidUtf8ThenWindows1254) {
    // A byte order mark decides at once, even with nothing after it. Without one, UTF-8 needs a
    // valid text with at least one character beyond ASCII: plain ASCII and empty input count as
    // Windows-1254. In the third row C3 87 is a valid Ç, but DE is a lead byte followed by "I", so
    // the whole text falls back. The literals are split after \x87 because the A behind it would
    // be read as another hexadecimal digit.
    const struct {
        QByteArray bytes;
        TextEncoding expected;
    } cases[] = {
        {"", TextEncoding::Windows1254},
        {"[MSSQL]\r\nFirma=ADMIN\r\n", TextEncoding::Windows1254},
        {"Unvan=\xC3\x87"
         "AR\xDE"
         "I",
         TextEncoding::Windows1254},  // valid start, not valid as a whole
        {"Unvan=\xC3\x87"
         "ARSI",
         TextEncoding::Utf8},
        {"\xEF\xBB\xBF[MSSQL]\r\n", TextEncoding::Utf8WithBom},
        {"\xEF\xBB\xBF", TextEncoding::Utf8WithBom},
        {"Unvan=\xD0\xDD\xDE", TextEncoding::Windows1254},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetectTextEncoding(c.bytes), c.expected) << c.bytes.toHex().data();
    }
}

}  // namespace
}  // namespace qz
