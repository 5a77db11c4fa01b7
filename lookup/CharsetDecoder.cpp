#include "lookup/CharsetDecoder.h"

#include "base/Exception.h"
#include "base/Messages.h"
#include "base/Windows1254.h"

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

// The upper half of Windows-1254, whose unassigned bytes decode to the C1 control of the same
// number, as Windows itself decodes them.
constexpr UpperHalf Windows1254Half() {
    UpperHalf half{};
    for (std::size_t i = 0; i < half.size(); ++i) {
        half[i] = kWindows1254[0x80 + i];
    }
    return half;
}

// ISO-8859-9 has Windows-1254's characters from A0 up, and Latin-1's C1 controls below.
constexpr UpperHalf Latin5Half() {
    UpperHalf half = Windows1254Half();
    for (std::size_t i = 0; i < 0x20; ++i) {
        half[i] = static_cast<char16_t>(0x80 + i);
    }
    return half;
}

// Windows-1252 has Windows-1254's characters below A0, and Ž and ž where Windows-1254 has none;
// from A0 up it is Latin-1.
constexpr UpperHalf Windows1252Half() {
    UpperHalf half = Latin1Half();
    for (std::size_t i = 0; i < 0x20; ++i) {
        half[i] = kWindows1254[0x80 + i];
    }
    half[0x8E - 0x80] = u'\u017D';
    half[0x9E - 0x80] = u'\u017E';
    return half;
}

constexpr UpperHalf AsciiHalf() {
    return UpperHalf{};
}

constexpr UpperHalf kLatin1 = Latin1Half();
constexpr UpperHalf kLatin5 = Latin5Half();
constexpr UpperHalf kWindows1252 = Windows1252Half();
constexpr UpperHalf kWindows1254Upper = Windows1254Half();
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
    SingleByteSet{"windows-1254", &kWindows1254Upper},
    SingleByteSet{"cp1254", &kWindows1254Upper},
    SingleByteSet{"x-cp1254", &kWindows1254Upper},
    SingleByteSet{"us-ascii", &kAscii},
    SingleByteSet{"ascii", &kAscii},
    SingleByteSet{"ansi_x3.4-1968", &kAscii},
    SingleByteSet{"iso646-us", &kAscii},
};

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
            throw NoMappingError();
        }
        *out++ = QChar(*mapped);
    }
    return text;
}

// The decoder must be stateless: a sequence cut off at the end of the body is an error then.
QString DecodeWith(QStringDecoder& decoder, const QByteArray& bytes) {
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw NoMappingError();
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
