#pragma once

#include <cstddef>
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

bool IsValidUtf8(std::string_view bytes) noexcept;

}  // namespace qz
