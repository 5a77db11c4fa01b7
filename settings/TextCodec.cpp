/*
 * Picks an encoding from a file's bytes and converts text both ways with it. The detected value
 * should be kept for EncodeText, so a file goes back in the encoding it came in.
 */
#include "settings/TextCodec.h"

#include "base/Utf8.h"
#include "base/Windows1254.h"

namespace qz {

namespace {

bool IsAscii(QByteArrayView bytes) {
    for (const char b : bytes) {
        // Where char is signed, 0xC5 is negative and would pass as ASCII without the cast.
        if (static_cast<unsigned char>(b) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

TextEncoding DetectTextEncoding(QByteArrayView bytes) {
    if (bytes.startsWith(QByteArrayView(kUtf8Bom))) {
        return TextEncoding::Utf8WithBom;
    }
    // ASCII is valid UTF-8 too, so it has to be ruled out first.
    if (!IsAscii(bytes) &&
        IsValidUtf8(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())))) {
        return TextEncoding::Utf8;
    }
    return TextEncoding::Windows1254;
}

QString DecodeText(QByteArrayView bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::Windows1254) {
        return DecodeWindows1254(bytes);
    }
    return QString::fromUtf8(bytes);
}

QByteArray EncodeText(QStringView text, TextEncoding encoding) {
    if (encoding == TextEncoding::Windows1254) {
        return EncodeWindows1254(text);
    }
    return text.toUtf8();
}

}  // namespace qz
