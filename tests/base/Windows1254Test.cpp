/*
 * Checks the Windows-1254 conversion in both directions: single bytes against their characters,
 * all 256 bytes there and back, and text that the code page cannot hold.
 */
#include "base/Windows1254.h"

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
        // The view needs the address of a char, so the unsigned table value is copied into a local
        // that outlives the call.
        const char byte = static_cast<char>(c.byte);
        const QString text = DecodeWindows1254(QByteArrayView(&byte, 1));
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text[0].unicode(), c.expected) << "byte " << std::hex << int(c.byte);
    }
}

TEST(Windows1254, EveryByteComesBackUnchanged) {
    QByteArray all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    const QString text = DecodeWindows1254(all);
    EXPECT_EQ(text.size(), 256);
    // This holds only if no two bytes share a character; unassigned ones such as 0x81 become the
    // control character of the same number.
    EXPECT_EQ(EncodeWindows1254(text), all);
}

TEST(Windows1254, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
    EXPECT_EQ(EncodeWindows1254(u"ğüşıöçĞÜŞİÖÇ"),
              QByteArray("\xF0\xFC\xFE\xFD\xF6\xE7\xD0\xDC\xDE\xDD\xD6\xC7"));
    EXPECT_EQ(EncodeWindows1254(u"a日本b"), QByteArray("a??b"));
    EXPECT_EQ(EncodeWindows1254(u"Ž\u0100"), QByteArray("??"));  // in Windows-1252, not here
    // U+1F600 takes two UTF-16 units but must give one question mark, not two.
    EXPECT_EQ(EncodeWindows1254(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y"));
    const char16_t loneSurrogate[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(EncodeWindows1254(loneSurrogate), QByteArray("a?b"));
}

}  // namespace
}  // namespace qz
