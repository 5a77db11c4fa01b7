#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qz {

// One step through UTF-8 bytes: the length of the sequence at the front and whether it is well
// formed (no overlong forms, no surrogates, nothing above U+10FFFF). An ill-formed stretch is
// reported with the length of its maximal subpart, so that replacing each step by U+FFFD follows
// the Unicode practice for substitution.
struct Utf8Step {
    std::size_t length;
    bool valid;
};

// `begin` < `end`.
Utf8Step NextUtf8Step(const unsigned char* begin, const unsigned char* end) noexcept;

// Whether all of `bytes` is well-formed UTF-8 in the sense of NextUtf8Step.
bool IsValidUtf8(std::string_view bytes) noexcept;

// Appends the UTF-8 bytes of one code point (up to U+10FFFF; a surrogate is encoded as it
// stands, which no decoder takes for a character).
void AppendUtf8(std::string& bytes, char32_t code);

// The UTF-8 text of the replacement character U+FFFD.
inline constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";

}  // namespace qz
