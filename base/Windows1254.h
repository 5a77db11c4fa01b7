#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace qz {

// Windows-1254, the code page the ERP's Windows programs write: the character of every byte. The
// bytes the code page leaves unassigned (81, 8D, 8E, 8F, 90, 9D, 9E) stand for the C1 control of
// the same value, as Windows decodes them, so that decoding and encoding again gives back the
// same bytes.
inline constexpr std::array<char16_t, 256> kWindows1254 = [] {
    std::array<char16_t, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<char16_t>(i);
    }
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
}();

// The byte that stands for `c`; nothing when the code page has none.
std::optional<char> Windows1254Byte(char32_t c);

QString DecodeWindows1254(QByteArrayView bytes);
// Characters the code page cannot carry become "?", one for each character (not each UTF-16 unit).
QByteArray EncodeWindows1254(QStringView text);

}  // namespace qz
