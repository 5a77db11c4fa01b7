/*
 * Converts between Windows-1254 bytes and UTF-16 through the one table kWindows1254: decoding
 * indexes it by byte, while encoding searches its upper half for the character.
 */
#include "base/Windows1254.h"

namespace qz {

std::optional<char> Windows1254Byte(char32_t c) {
    if (c < 0x80) {
        return static_cast<char>(c);
    }
    for (std::size_t i = 0x80; i < kWindows1254.size(); ++i) {
        if (kWindows1254[i] == c) {
            return static_cast<char>(i);
        }
    }
    return std::nullopt;
}

QString DecodeWindows1254(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The cast keeps bytes from 80 up from becoming negative indexes where char is signed.
        out[i] = QChar(kWindows1254[static_cast<unsigned char>(bytes[i])]);
    }
    return text;
}

QByteArray EncodeWindows1254(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;  // one character outside the code page, one "?"
            bytes += '?';
            continue;
        }
        // An unpaired surrogate also gets here, is not found in the table and becomes one "?".
        bytes += Windows1254Byte(c.unicode()).value_or('?');
    }
    return bytes;
}

}  // namespace qz
