/*
 * Recognizes whether the bytes of a text file are UTF-8 or Windows-1254 and converts them to and
 * from QString. One 256-entry table, built at compile time, serves both directions: decoding
 * indexes it by byte, encoding searches it for the character. DetectTextEncoding() picks the
 * encoding from the content, and the same value is then meant for DecodeText() and, when writing
 * back, EncodeText().
 */
#include "console/TextCodec.h"

#include <array>
#include <cstdint>

namespace qz {

namespace {

using CodePage = std::array<char16_t, 256>;

// Starts as Latin-1, where byte and character have the same number, and then overwrites the places
// that differ. No character may appear twice, or encoding would return the first of its bytes and
// the round trip would change the file.
constexpr CodePage MakeWindows1254() {
    CodePage table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<char16_t>(i);
    }
    // 0x80..0x9F; the bytes the code page leaves unassigned keep their C1 control.
    constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,  // 88
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178,  // 98
    };
    for (std::size_t i = 0; i < 32; ++i) {
        table[0x80 + i] = high[i];
    }
    // Where the Turkish letters replace Latin-1's Icelandic ones.
    table[0xD0] = 0x011E;  // Ğ
    table[0xDD] = 0x0130;  // İ
    table[0xDE] = 0x015E;  // Ş
    table[0xF0] = 0x011F;  // ğ
    table[0xFD] = 0x0131;  // ı
    table[0xFE] = 0x015F;  // ş
    return table;
}

constexpr CodePage kWindows1254 = MakeWindows1254();

// The search runs from 0x80 up: U+0130 is found at index 0xDD and becomes that byte. U+00D0 has
// lost its place to U+011E and becomes "?".
char EncodeWindows1254Char(char32_t c) {
    if (c < 0x80) {
        return static_cast<char>(c);
    }
    for (std::size_t i = 0x80; i < kWindows1254.size(); ++i) {
        if (kWindows1254[i] == c) {
            return static_cast<char>(i);
        }
    }
    return '?';
}

// True for no bytes at all, so an empty file counts as Windows-1254.
bool IsAscii(QByteArrayView bytes) {
    for (const char b : bytes) {
        if (static_cast<unsigned char>(b) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsValidUtf8(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t min = 0;
        char32_t c = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            length = 2;
            min = 0x80;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            min = 0x800;
            c = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            length = 4;
            min = 0x10000;
            c = b0 & 0x07;
        } else {
            return false;  // a continuation byte out of place, C0/C1 overlong leads, F5..FF
        }
        // Checked before the loop below, which would otherwise read past the end when a sequence
        // is cut short.
        if (n - i < length) {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: C5 9F starts with 0x05 and gives 0x05 << 6 |
            // 0x1F = 0x15F.
            c = (c << 6) | (b & 0x3F);
        }
        // Well-formed bits can still name a forbidden value: E0 80 80 gives 0, below the 0x800 of
        // three-byte forms, ED A0 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

TextEncoding DetectTextEncoding(QByteArrayView bytes) {
    if (bytes.startsWith(QByteArrayView(kUtf8Bom))) {
        return TextEncoding::Utf8WithBom;
    }
    if (!IsAscii(bytes) && IsValidUtf8(bytes)) {
        return TextEncoding::Utf8;
    }
    return TextEncoding::Windows1254;
}

QString DecodeWindows1254(QByteArrayView bytes) {
    // One byte gives exactly one UTF-16 unit, so the size is known and the loop fills every slot.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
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
        // A surrogate without its partner also comes here; the table has none, so it becomes "?".
        bytes += EncodeWindows1254Char(c.unicode());
    }
    return bytes;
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
