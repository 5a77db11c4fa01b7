/*
 * Checks which encoding DetectTextEncoding picks: a BOM decides first, then non-ASCII text that is
 * valid UTF-8 throughout, and everything else, empty and plain ASCII input included, is
 * Windows-1254.
 */
#include "settings/TextCodec.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(TextEncodingDetection, BomThenValidUtf8ThenWindows1254) {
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
        // The bytes are shown in hexadecimal because several cases are not printable text.
        EXPECT_EQ(DetectTextEncoding(c.bytes), c.expected) << c.bytes.toHex().data();
    }
}

}  // namespace
}  // namespace qz
