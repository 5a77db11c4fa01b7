#pragma once

#include <cstddef>

namespace qz {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
constexpr std::size_t Base64Length(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}
// Writes exactly Base64Length(size) characters to `out`.
// Uses the vector unit where the processor has one.
void EncodeBase64(const unsigned char* in, std::size_t size, char* out) noexcept;
// The same without vector instructions: what processors without SSSE3 run.
void EncodeBase64Portable(const unsigned char* in, std::size_t size, char* out) noexcept;

}  // namespace qz
