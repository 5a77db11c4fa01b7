/*
 * Steps through UTF-8 one sequence at a time and encodes single code points. The lead byte fixes
 * the length and narrows the second byte's range, so overlong forms, surrogates and values above
 * U+10FFFF fail without the code point being computed. IsValidUtf8 repeats that step until the end
 * or the first ill-formed stretch.
 */
#include "base/Utf8.h"

namespace qz {

Utf8Step NextUtf8Step(const unsigned char* begin, const unsigned char* end) noexcept {
    const unsigned char lead = *begin;
    if (lead < 0x80) {
        return {1, true};
    }
    std::size_t length = 0;
    // Range of the second byte; every later byte is 80..BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            // E0 followed by 80..9F would spell a code point below U+0800, which two bytes already
            // hold.
            low = 0xA0;
        } else if (lead == 0xED) {
            // ED followed by A0..BF would spell the surrogates U+D800 to U+DFFF.
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return {1, false};
    }
    std::size_t taken = 1;
    while (taken < length) {
        if (begin + taken == end) {
            return {taken, false};
        }
        const unsigned char next = begin[taken];
        if (next < low || next > high) {
            // The byte that does not fit is left out of the length, so the caller can examine it
            // next as a possible lead: E2 82 41 gives length 2, and 41 then stands on its own.
            return {taken, false};
        }
        low = 0x80;
        high = 0xBF;
        ++taken;
    }
    return {length, true};
}

bool IsValidUtf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const Utf8Step step = NextUtf8Step(p, end);
        if (!step.valid) {
            return false;
        }
        p += step.length;
    }
    return true;
}

void AppendUtf8(std::string& bytes, char32_t code) {
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        // U+011E becomes C4 9E: the bits above the low six go into the lead, the low six into the
        // second byte.
        bytes += static_cast<char>(0xC0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        bytes += static_cast<char>(0xE0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (code >> 18));
        bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace qz
