#include "web/ReplyDocument.h"

#include "web/Utf8Sequence.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace qz {
namespace {

// What a byte of a string becomes: itself (0), a short escape ('b', 't', 'n', 'f', 'r', '"',
// '\\'), a \u escape ('u'), or the start of a multi-byte sequence that must be checked ('x').
constexpr std::array<char, 256> MakeEscapeTable() {
    std::array<char, 256> table{};
    for (int c = 0; c < 0x20; ++c) {
        table[c] = 'u';
    }
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    for (int c = 0x80; c < 0x100; ++c) {
        table[c] = 'x';
    }
    return table;
}
constexpr std::array<char, 256> kEscape = MakeEscapeTable();

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

void RequireRow(bool open, const char* operation) {
    if (!open) {
        throw std::logic_error(std::string("ReplyDocument: ") + operation + " outside a row");
    }
}

}  // namespace

ReplyDocument::ReplyDocument(std::string_view tableName) {
    text_ += '{';
    appendString(tableName);
    text_ += ":[";
    committed_ = text_.size();
}

void ReplyDocument::beginRow() {
    if (finished_) {
        throw std::logic_error("ReplyDocument: beginRow after finish");
    }
    text_.resize(committed_);
    if (rows_ > 0) {
        text_ += ',';
    }
    text_ += '{';
    rowOpen_ = true;
    rowHasPairs_ = false;
}

void ReplyDocument::openPair(std::string_view name) {
    if (rowHasPairs_) {
        text_ += ',';
    }
    rowHasPairs_ = true;
    appendString(name);
    text_ += ':';
}

void ReplyDocument::addPair(std::string_view name, std::string_view value) {
    RequireRow(rowOpen_, "addPair");
    openPair(name);
    appendString(value);
}

void ReplyDocument::addBase64Pair(std::string_view name, std::string_view bytes) {
    RequireRow(rowOpen_, "addBase64Pair");
    openPair(name);
    text_ += '"';
    appendBase64(bytes);
    text_ += '"';
}

void ReplyDocument::endRow() {
    RequireRow(rowOpen_, "endRow");
    text_ += '}';
    rowOpen_ = false;
    committed_ = text_.size();
    ++rows_;
}

std::string ReplyDocument::finish() {
    if (finished_) {
        throw std::logic_error("ReplyDocument: finish called twice");
    }
    text_.resize(committed_);
    rowOpen_ = false;
    finished_ = true;
    text_ += "]}";
    return std::move(text_);
}

void ReplyDocument::appendString(std::string_view text) {
    text_ += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    // Bytes that stand for themselves are copied in runs.
    const auto* run = p;
    while (p < end) {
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
            text_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            text_ += kReplacementCharacter;
            p += step.length;
            run = p;
            continue;
        }
        text_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        text_ += '\\';
        if (kind == 'u') {
            const char escape[] = {'u', '0', '0', kHexDigits[*p >> 4], kHexDigits[*p & 0x0F]};
            text_.append(escape, sizeof escape);
        } else {
            text_ += kind;
        }
        ++p;
        run = p;
    }
    text_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(end - run));
    text_ += '"';
}

void ReplyDocument::appendBase64(std::string_view bytes) {
    const std::size_t size = bytes.size();
    const std::size_t start = text_.size();
    text_.resize(start + (size + 2) / 3 * 4);
    char* out = text_.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t triple =
            (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        *out++ = kBase64Alphabet[triple >> 18];
        *out++ = kBase64Alphabet[(triple >> 12) & 0x3F];
        *out++ = kBase64Alphabet[(triple >> 6) & 0x3F];
        *out++ = kBase64Alphabet[triple & 0x3F];
    }
    const std::size_t rest = size - i;
    if (rest > 0) {
        const std::uint32_t triple =
            (std::uint32_t{in[i]} << 16) | (rest == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
        *out++ = kBase64Alphabet[triple >> 18];
        *out++ = kBase64Alphabet[(triple >> 12) & 0x3F];
        *out++ = rest == 2 ? kBase64Alphabet[(triple >> 6) & 0x3F] : '=';
        *out++ = '=';
    }
}

}  // namespace qz
