/*
 * Turns the raw path of a request line into text. An absolute-form target first loses its scheme
 * and host, then everything from the first # is cut, and one pass decodes the escapes into a byte
 * buffer. That buffer is read as UTF-8 only at the end, so a character spread over several %XX
 * escapes comes out whole.
 */
#include "web/PathInfo.h"

#include <QByteArray>

#include <string>

namespace qz {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Hex digits of text[from, from + count); -1 when any is missing or not hexadecimal.
long hexNumber(std::string_view text, std::size_t from, std::size_t count) {
    if (from + count > text.size()) {
        return -1;
    }
    long value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Three bytes are the longest form needed, since the caller passes four hexadecimal digits, at
// most 0xFFFF. For example, %u0131 becomes C4 B1.
void appendUtf8(QByteArray& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string_view pathOfAbsoluteForm(std::string_view raw) {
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
    std::string_view raw = pathOfAbsoluteForm(rawPath);
    raw = raw.substr(0, raw.find('#'));

    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(raw.size()));
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '%') {
            if (i + 1 < raw.size() && (raw[i + 1] == 'u' || raw[i + 1] == 'U')) {
                const long code = hexNumber(raw, i + 2, 4);
                if (code >= 0) {
                    appendUtf8(bytes, static_cast<char32_t>(code));
                }
                // The full width is skipped even when the digits are bad, so a malformed escape
                // adds nothing. The index may pass the end here, which the loop condition absorbs.
                i += 6;
            } else {
                const long code = hexNumber(raw, i + 1, 2);
                if (code >= 0) {
                    bytes += static_cast<char>(code);
                }
                i += 3;
            }
            continue;
        }
        // Only a literal backslash becomes a slash; one written as %5C takes the branch above and
        // stays a backslash.
        if (c == '\\') {
            bytes += '/';
            ++i;
        } else if (raw.compare(i, 3, "\xEF\xBF\xBD") == 0) {
            // A byte the request line could not carry: the low eight bits of U+FFFD.
            bytes += static_cast<char>(0xFD);
            i += 3;
        } else {
            bytes += c;
            ++i;
        }
    }
    return QString::fromUtf8(bytes);
}

}  // namespace qz
