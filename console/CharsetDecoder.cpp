#include "console/CharsetDecoder.h"

#include "base/Exception.h"

#include <QStringDecoder>

#include <array>
#include <optional>

namespace qz {

namespace {

// The upper half (0x80..0xFF) of a single-byte set; nullopt where the byte stands for nothing.
using UpperHalf = std::array<std::optional<char16_t>, 128>;

constexpr UpperHalf Latin1Half() {
    UpperHalf half{};
    for (std::size_t i = 0; i < half.size(); ++i) {
        half[i] = static_cast<char16_t>(0x80 + i);
    }
    return half;
}

// ISO-8859-9 is Latin-1 with the Icelandic letters replaced by the Turkish ones.
constexpr UpperHalf WithTurkishLetters(UpperHalf half) {
    half[0xD0 - 0x80] = u'\u011E';  // Ğ
    half[0xDD - 0x80] = u'\u0130';  // İ
    half[0xDE - 0x80] = u'\u015E';  // Ş
    half[0xF0 - 0x80] = u'\u011F';  // ğ
    half[0xFD - 0x80] = u'\u0131';  // ı
    half[0xFE - 0x80] = u'\u015F';  // ş
    return half;
}

// Windows-1252 puts printable characters where Latin-1 has C1 controls. Its five unassigned
// bytes decode to the C1 control of the same number, as Windows itself decodes them.
constexpr UpperHalf Windows1252Half() {
    UpperHalf half = Latin1Half();
    constexpr std::array<char16_t, 32> kC1Row = {
        u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
        u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
        u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
        u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};
    for (std::size_t i = 0; i < kC1Row.size(); ++i) {
        half[i] = kC1Row[i];
    }
    return half;
}

// Windows-1254 is Windows-1252 without Ž and ž, with the Turkish letters of ISO-8859-9.
constexpr UpperHalf Windows1254Half() {
    UpperHalf half = WithTurkishLetters(Windows1252Half());
    half[0x8E - 0x80] = u'\u008E';
    half[0x9E - 0x80] = u'\u009E';
    return half;
}

constexpr UpperHalf AsciiHalf() {
    return UpperHalf{};
}

constexpr UpperHalf kLatin1 = Latin1Half();
constexpr UpperHalf kLatin5 = WithTurkishLetters(Latin1Half());
constexpr UpperHalf kWindows1252 = Windows1252Half();
constexpr UpperHalf kWindows1254 = Windows1254Half();
constexpr UpperHalf kAscii = AsciiHalf();

struct SingleByteSet {
    const char* name;
    const UpperHalf* upper;
};

// Names as the IANA registry and common servers spell them, compared in lower case.
constexpr std::array kSingleByteSets = {
    SingleByteSet{"iso-8859-1", &kLatin1},
    SingleByteSet{"iso8859-1", &kLatin1},
    SingleByteSet{"iso_8859-1", &kLatin1},
    SingleByteSet{"latin1", &kLatin1},
    SingleByteSet{"l1", &kLatin1},
    SingleByteSet{"cp819", &kLatin1},
    SingleByteSet{"iso-8859-9", &kLatin5},
    SingleByteSet{"iso8859-9", &kLatin5},
    SingleByteSet{"iso_8859-9", &kLatin5},
    SingleByteSet{"latin5", &kLatin5},
    SingleByteSet{"l5", &kLatin5},
    SingleByteSet{"windows-1252", &kWindows1252},
    SingleByteSet{"cp1252", &kWindows1252},
    SingleByteSet{"x-cp1252", &kWindows1252},
    SingleByteSet{"windows-1254", &kWindows1254},
    SingleByteSet{"cp1254", &kWindows1254},
    SingleByteSet{"x-cp1254", &kWindows1254},
    SingleByteSet{"us-ascii", &kAscii},
    SingleByteSet{"ascii", &kAscii},
    SingleByteSet{"ansi_x3.4-1968", &kAscii},
    SingleByteSet{"iso646-us", &kAscii},
};

[[noreturn]] void ThrowNoMapping() {
    // The text Windows gives for a byte sequence that stands for no character.
    throw Exception(kEncodingError,
                    QStringLiteral("No mapping for the Unicode character exists in the target "
                                   "multi-byte code page."));
}

QString DecodeSingleByte(const UpperHalf& upper, const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            *out++ = QChar(byte);
            continue;
        }
        const std::optional<char16_t> mapped = upper[byte - 0x80];
        if (!mapped) {
            ThrowNoMapping();
        }
        *out++ = QChar(*mapped);
    }
    return text;
}

// The decoder must be stateless: a sequence cut off at the end of the body is an error then.
QString DecodeWith(QStringDecoder& decoder, const QByteArray& bytes) {
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        ThrowNoMapping();
    }
    return text;
}

bool IsWhitespace(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

QByteArray ContentTypeCharset(const QByteArray& contentType) {
    qsizetype i = contentType.indexOf(';');
    if (i < 0) {
        return {};
    }
    const qsizetype n = contentType.size();
    while (i < n) {
        ++i;  // past the ';'
        const qsizetype nameStart = i;
        while (i < n && contentType[i] != '=' && contentType[i] != ';') {
            ++i;
        }
        const QByteArray name = contentType.mid(nameStart, i - nameStart).trimmed().toLower();
        if (i >= n || contentType[i] == ';') {
            continue;  // a parameter without a value
        }
        ++i;  // past the '='
        while (i < n && IsWhitespace(contentType[i])) {
            ++i;
        }
        QByteArray value;
        if (i < n && contentType[i] == '"') {
            for (++i; i < n && contentType[i] != '"'; ++i) {
                if (contentType[i] == '\\' && i + 1 < n) {
                    ++i;
                }
                value += contentType[i];
            }
            while (i < n && contentType[i] != ';') {
                ++i;
            }
        } else {
            const qsizetype valueStart = i;
            while (i < n && contentType[i] != ';') {
                ++i;
            }
            value = contentType.mid(valueStart, i - valueStart).trimmed();
        }
        if (name == "charset") {
            return value;
        }
    }
    return {};
}

QString DecodeCharset(const QByteArray& charset, const QByteArray& bytes) {
    const QByteArray name = charset.trimmed().toLower();
    if (name.isEmpty() || name == "utf-8" || name == "utf8") {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        return DecodeWith(decoder, bytes);
    }
    for (const SingleByteSet& set : kSingleByteSets) {
        if (name == set.name) {
            return DecodeSingleByte(*set.upper, bytes);
        }
    }
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        throw Exception(
            kEncodingError,
            FormatMessage(QStringLiteral("Unsupported character set \"%s\" in the reply"),
                          {QString::fromLatin1(charset)}));
    }
    return DecodeWith(decoder, bytes);
}

}  // namespace qz
