/*
 * Turns a raw request path into decoded text. DecodePathInfo first cuts the text down to the path,
 * then makes one pass that gathers bytes, and converts them from UTF-8 only at the end, so that a
 * character spread over several escapes comes together: "%C3%A4" becomes one letter. Decoded
 * output is not looked at again, so "%2541" gives "%41".
 */
#include "http/PathInfo.h"

#include "base/HexDigit.h"
#include "base/Utf8.h"

#include <string>

namespace qz {

namespace {

// Hex digits of text[from, from + count); -1 when any is missing or not hexadecimal.
long HexNumber(std::string_view text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) {
        return -1;
    }
    long value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const int digit = HexDigitValue(static_cast<unsigned char>(text[i]));
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

std::string_view PathOfAbsoluteForm(std::string_view raw) {
    const std::size_t scheme = raw.find("://");
    if (scheme == std::string_view::npos || scheme == 0) {
        return raw;
    }
    for (std::size_t i = 0; i < scheme; ++i) {
        const char c = raw[i];
        const bool schemeChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!schemeChar) {
            return raw;
        }
    }
    const std::size_t path = raw.find('/', scheme + 3);
    return path == std::string_view::npos ? std::string_view() : raw.substr(path);
}

}  // namespace

QString DecodePathInfo(std::string_view rawPath) {
    if (rawPath == "*") {
        return QStringLiteral("*");
    }
    std::string_view raw = PathOfAbsoluteForm(rawPath);
    raw = raw.substr(0, raw.find('#'));

    std::string bytes;
    bytes.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '%') {
            if (i + 1 < raw.size() && (raw[i + 1] == 'u' || raw[i + 1] == 'U')) {
                const long code = HexNumber(raw, i + 2, 4);
                if (code >= 0) {
                    AppendUtf8(bytes, static_cast<char32_t>(code));
                }
                // A malformed escape adds nothing, yet its full width is passed over. That may
                // carry i beyond the end, which simply ends the loop.
                i += 6;
            } else {
                const long code = HexNumber(raw, i + 1, 2);
                if (code >= 0) {
                    // This is a raw byte, not a character; it may be one part of a longer UTF-8
                    // sequence.
                    bytes += static_cast<char>(code);
                }
                i += 3;
            }
            continue;
        }
        if (c == '\\') {
            bytes += '/';
            ++i;
        } else if (raw.substr(i).starts_with(kUtf8Replacement)) {
            // A byte the request line could not carry: the low eight bits of U+FFFD.
            bytes += static_cast<char>(0xFD);
            i += 3;
        } else {
            bytes += c;
            ++i;
        }
    }
    return QString::fromStdString(bytes);
}

}  // namespace qz
