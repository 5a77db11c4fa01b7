#include "web/Base64Text.h"
#include "web/ReplyDocument.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace qz {
namespace {

// The text of a one-row document holding one pair, so that a value's escaping can be compared.
std::string OnePair(std::string_view value) {
    ReplyDocument doc("T");
    doc.beginRow();
    doc.addPair("v", value);
    doc.endRow();
    return doc.finish();
}

std::string Wrapped(const std::string& escaped) {
    return "{\"T\":[{\"v\":\"" + escaped + "\"}]}";
}

TEST(ReplyDocumentTest, WritesTheListingWithoutWhitespace) {
    EXPECT_EQ(ReplyDocument("User").finish(), R"({"User":[]})");

    ReplyDocument doc("StokKart");
    doc.beginRow();
    doc.endRow();
    doc.beginRow();
    doc.addPair("Kod", "A 1");
    doc.addPair("Aciklama", "");
    doc.addPair("Kod", "again");
    doc.endRow();
    doc.beginRow();
    doc.addPair("Kod", "B");
    doc.endRow();
    EXPECT_EQ(doc.rowCount(), 3);
    EXPECT_EQ(doc.finish(),
              R"({"StokKart":[{},{"Kod":"A 1","Aciklama":"","Kod":"again"},{"Kod":"B"}]})");
}

TEST(ReplyDocumentTest, EscapesQuotesBackslashesAndControls) {
    const struct {
        std::string value;
        std::string escaped;
    } cases[] = {
        {"say \"hi\"", R"(say \"hi\")"},
        {"C:\\dir\\", R"(C:\\dir\\)"},
        {"a\nb\tc", R"(a\nb\tc)"},
        {std::string("\0\x01\x02\x03\x04\x05\x06\x07\b\t\n\x0B\f\r\x0E\x0F", 16),
         R"(\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000B\f\r\u000E\u000F)"},
        {"\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F",
         R"(\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001A\u001B\u001C\u001D\u001E\u001F)"},
        // Markup characters as escapes: a listing opened in a browser shows text, never markup.
        {"Kalem <script>alert(1)</script> & co",
         R"(Kalem \u003Cscript\u003Ealert(1)\u003C/script\u003E \u0026 co)"},
        // Written as they are: "/", DEL, Turkish letters, other characters beyond ASCII, and the
        // neighbours of the escaped characters.
        {"!#$%'()*+,-.;=?@[]^`{|}", "!#$%'()*+,-.;=?@[]^`{|}"},
        {"http://x/y", "http://x/y"},
        {"\x7F ~", "\x7F ~"},
        {"\xC3\x87"
         "ay barda\xC4\x9F\xC4\xB1 \xC4\xB0\xC5\x9F\xC3\xB6\xC3\xBC\xC4\x9E",
         "\xC3\x87"
         "ay barda\xC4\x9F\xC4\xB1 \xC4\xB0\xC5\x9F\xC3\xB6\xC3\xBC\xC4\x9E"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD",
         "\xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD"},
        // Ill-formed UTF-8: one U+FFFD for each maximal ill-formed stretch.
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xE2\x82"
         "x",
         "\xEF\xBF\xBD"
         "x"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\x80\"", "\xEF\xBF\xBD\\\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value: " + c.value);
        EXPECT_EQ(OnePair(c.value), Wrapped(c.escaped));
    }

    // Names go through the same escaping.
    ReplyDocument doc("a\"b");
    doc.beginRow();
    doc.addPair("\xC3\xA7\n", "");
    doc.endRow();
    EXPECT_EQ(doc.finish(), "{\"a\\\"b\":[{\"\xC3\xA7\\n\":\"\"}]}");
}

// Plain text is skipped several bytes at a time: a byte that needs attention is found wherever it
// stands among them.
TEST(ReplyDocumentTest, EscapesAtEveryPositionOfLongText) {
    const struct {
        std::string byte;
        std::string written;
    } cases[] = {
        {"\"", "\\\""},
        {"\\", "\\\\"},
        {"\n", "\\n"},
        {std::string(1, '\0'), "\\u0000"},
        {"\x1F", "\\u001F"},
        {"<", "\\u003C"},
        {">", "\\u003E"},
        {"&", "\\u0026"},
        {"=", "="},
        {"$", "$"},
        {"\xC3\xA7", "\xC3\xA7"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"\x7F", "\x7F"},
        {" ", " "},
    };
    for (const auto& c : cases) {
        for (std::size_t at = 0; at <= 17; ++at) {
            const std::string before(at, 'a');
            const std::string after(17 - at, 'z');
            EXPECT_EQ(OnePair(before + c.byte + after), Wrapped(before + c.written + after))
                << "at " << at << ": " << c.written;
        }
    }
}

TEST(ReplyDocumentTest, LeavesOutARowThatWasNotFinished) {
    ReplyDocument doc("CariKart");
    try {
        for (int row = 0; row < 3; ++row) {
            doc.beginRow();
            doc.addPair("Kod", std::to_string(row));
            if (row == 1) {
                throw std::runtime_error("column missing");
            }
            doc.addPair("Bakiye", "0");
            doc.endRow();
        }
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(doc.rowCount(), 1);
    EXPECT_EQ(doc.finish(), R"({"CariKart":[{"Kod":"0","Bakiye":"0"}]})");

    // A row left open is also dropped when the next one begins.
    ReplyDocument again("User");
    again.beginRow();
    again.addPair("Kod", "lost");
    again.beginRow();
    again.addPair("Kod", "kept");
    again.endRow();
    EXPECT_EQ(again.finish(), R"({"User":[{"Kod":"kept"}]})");

    // The first row unfinished: no stray comma.
    ReplyDocument first("User");
    first.beginRow();
    first.addPair("Kod", "lost");
    EXPECT_EQ(first.finish(), R"({"User":[]})");
}

TEST(ReplyDocumentTest, RefusesPairsOutsideARow) {
    ReplyDocument doc("User");
    EXPECT_THROW(doc.addPair("Kod", "x"), std::logic_error);
    EXPECT_THROW(doc.endRow(), std::logic_error);
    doc.beginRow();
    doc.endRow();
    EXPECT_THROW(doc.addBase64Pair("Resim", "x"), std::logic_error);
    doc.finish();
    EXPECT_THROW(doc.beginRow(), std::logic_error);
    EXPECT_THROW(doc.finish(), std::logic_error);
}

std::string Base64Of(std::string_view bytes) {
    ReplyDocument doc("T");
    doc.beginRow();
    doc.addBase64Pair("v", bytes);
    doc.endRow();
    const std::string text = doc.finish();
    const std::string prefix = "{\"T\":[{\"v\":\"";
    const std::string suffix = "\"}]}";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

TEST(ReplyDocumentTest, EncodesBase64) {
    const struct {
        std::string bytes;
        std::string base64;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0", 1), "AA=="},
        {"\xFF\xFF\xFF", "////"},
        {"\xFB\xEF\xBE", "++++"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Of(c.bytes), c.base64) << "bytes: " << c.bytes;
    }

    // Random pictures of every length up to a few blocks and one of 20 KiB, against Qt.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n < 70; ++n) {
        sizes.push_back(n);
    }
    sizes.push_back(20 * 1024);
    sizes.push_back(20 * 1024 + 1);
    for (const std::size_t n : sizes) {
        std::string bytes(n, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(byte(random));
        }
        const QByteArray expected =
            QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
        EXPECT_EQ(Base64Of(bytes), expected.toStdString()) << "size " << n;
    }
}

// A listing far larger than one piece of the writer's buffer, with pictures and with unfinished
// rows that reach across piece boundaries, against the same text put together by hand.
TEST(ReplyDocumentTest, WritesLargeListingsWhole) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> byte(0, 255);
    ReplyDocument doc("StokKart");
    std::string expected = "{\"StokKart\":[";
    int completed = 0;
    for (int row = 0; row < 60; ++row) {
        std::string picture(static_cast<std::size_t>(row % 7) * 90000, '\0');
        for (char& b : picture) {
            b = static_cast<char>(byte(random));
        }
        const std::string code = "STK\xC3\x87" + std::to_string(row);
        doc.beginRow();
        doc.addPair("Kod", code);
        doc.addBase64Pair("Resim", picture);
        if (row % 5 == 3) {
            continue;  // left unfinished: the next beginRow drops it
        }
        doc.addPair("Birim", "ADET\t");
        doc.endRow();
        expected += completed++ > 0 ? "," : "";
        expected += "{\"Kod\":\"" + code + "\",\"Resim\":\"" +
                    QByteArray(picture.data(), static_cast<qsizetype>(picture.size()))
                        .toBase64()
                        .toStdString() +
                    "\",\"Birim\":\"ADET\\t\"}";
    }
    // The last row unfinished as well.
    doc.beginRow();
    doc.addBase64Pair("Resim", std::string(2 * 1024 * 1024, 'x'));
    expected += "]}";
    EXPECT_EQ(doc.rowCount(), completed);
    const std::string text = doc.finish();
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
}

// Both encoders, the vector one where the processor has it and the portable one, on random data of
// every length up to a few vector steps.
TEST(Base64TextTest, BothEncodersMatchQt) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    for (std::size_t n = 0; n < 200; ++n) {
        std::string bytes(n, '\0');
        for (char& b : bytes) {
            b = static_cast<char>(byte(random));
        }
        const std::string expected =
            QByteArray(bytes.data(), static_cast<qsizetype>(n)).toBase64().toStdString();
        ASSERT_EQ(Base64Length(n), expected.size());
        const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
        std::string fast(Base64Length(n), '?');
        EncodeBase64(in, n, fast.data());
        EXPECT_EQ(fast, expected) << "size " << n;
        std::string portable(Base64Length(n), '?');
        EncodeBase64Portable(in, n, portable.data());
        EXPECT_EQ(portable, expected) << "size " << n;
    }
}

}  // namespace
}  // namespace qz
