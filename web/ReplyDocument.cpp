#include "web/ReplyDocument.h"

#include "base/Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace qz {
namespace {

// What a byte of a string becomes: itself (0), a short escape ('b', 't', 'n', 'f', 'r', '"',
// '\\'), a \u escape ('u'), or the start of a multi-byte sequence that must be checked ('x').
constexpr std::array<char, 256> MakeEscapeTable() {
    std::array<char, 256> table{};
    for (std::size_t c = 0; c < 0x20; ++c) {
        table[c] = 'u';
    }
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    for (std::size_t c = 0x80; c < 0x100; ++c) {
        table[c] = 'x';
    }
    return table;
}
constexpr std::array<char, 256> kEscape = MakeEscapeTable();

// Whether any of eight bytes needs more than copying: a control character, a quotation mark, a
// backslash or a byte of a multi-byte sequence. Plain text is mostly skipped eight bytes at once.
inline bool HasSpecialByte(const unsigned char* p) noexcept {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    // A byte below n (n <= 0x80) among bytes without their high bit: (v - n...) & ~v & 0x80...
    const auto hasBelow = [&](std::uint64_t n) { return (v - kOnes * n) & ~v & kHighBits; };
    const auto hasByte = [&](std::uint64_t c) {
        const std::uint64_t x = v ^ (kOnes * c);
        return (x - kOnes) & ~x & kHighBits;
    };
    return ((v & kHighBits) | hasBelow(0x20) | hasByte('"') | hasByte('\\')) != 0;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void RequireRow(bool open, const char* operation) {
    if (!open) {
        throw std::logic_error(std::string("ReplyDocument: ") + operation + " outside a row");
    }
}

}  // namespace

ReplyDocument::ReplyDocument(std::string_view tableName) {
    text_.append('{');
    appendString(tableName);
    text_.append(":[");
    committed_ = text_.size();
}

void ReplyDocument::beginRow() {
    if (finished_) {
        throw std::logic_error("ReplyDocument: beginRow after finish");
    }
    text_.truncate(committed_);
    if (rows_ > 0) {
        text_.append(',');
    }
    text_.append('{');
    rowOpen_ = true;
    rowHasPairs_ = false;
}

void ReplyDocument::openPair(std::string_view name) {
    if (rowHasPairs_) {
        text_.append(',');
    }
    rowHasPairs_ = true;
    appendString(name);
    text_.append(':');
}

void ReplyDocument::addPair(std::string_view name, std::string_view value) {
    RequireRow(rowOpen_, "addPair");
    openPair(name);
    appendString(value);
}

void ReplyDocument::addBase64Pair(std::string_view name, std::string_view bytes) {
    RequireRow(rowOpen_, "addBase64Pair");
    openPair(name);
    text_.append('"');
    text_.appendBase64(bytes);
    text_.append('"');
}

void ReplyDocument::endRow() {
    RequireRow(rowOpen_, "endRow");
    text_.append('}');
    rowOpen_ = false;
    committed_ = text_.size();
    ++rows_;
}

std::string ReplyDocument::finish() {
    if (finished_) {
        throw std::logic_error("ReplyDocument: finish called twice");
    }
    text_.truncate(committed_);
    rowOpen_ = false;
    finished_ = true;
    text_.append("]}");
    return text_.take();
}

void ReplyDocument::appendString(std::string_view text) {
    text_.append('"');
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // Bytes that stand for themselves are copied in runs.
    const auto* run = p;
    const auto flush = [&] {
        text_.append(std::string_view(reinterpret_cast<const char*>(run),
                                      static_cast<std::size_t>(p - run)));
    };
    while (p < end) {
        if (end - p >= 8 && !HasSpecialByte(p)) {
            p += 8;
            continue;
        }
        const char kind = kEscape[*p];
        if (kind == 0) {
            ++p;
            continue;
        }
        if (kind == 'x') {
            const Utf8Step step = NextUtf8Step(p, end);
            if (step.valid) {
                p += step.length;
                continue;
            }
            flush();
            text_.append(kUtf8Replacement);
            p += step.length;
            run = p;
            continue;
        }
        flush();
        if (kind == 'u') {
            const char escape[] = {'\\', 'u', '0', '0', kHexDigits[*p >> 4], kHexDigits[*p & 0x0F]};
            text_.append(std::string_view(escape, sizeof escape));
        } else {
            const char escape[] = {'\\', kind};
            text_.append(std::string_view(escape, sizeof escape));
        }
        ++p;
        run = p;
    }
    flush();
    text_.append('"');
}

}  // namespace qz
