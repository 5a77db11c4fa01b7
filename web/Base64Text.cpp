#include "web/Base64Text.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#define QZ_BASE64_SSSE3 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define QZ_TARGET_SSSE3
#else
#define QZ_TARGET_SSSE3 __attribute__((target("ssse3")))
// Twice the width where the compiler can target it per function.
#define QZ_BASE64_AVX2 1
#define QZ_TARGET_AVX2 __attribute__((target("avx2")))
#endif
#endif

namespace qz {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for each 12-bit value: half the lookups of one table per character.
struct CharacterPairs {
    std::array<char, 2 * 4096> text{};
    constexpr CharacterPairs() {
        for (std::size_t i = 0; i < 4096; ++i) {
            text[2 * i] = kAlphabet[i >> 6];
            text[2 * i + 1] = kAlphabet[i & 0x3F];
        }
    }
};
constexpr CharacterPairs kPairs;

inline void EmitPair(std::uint32_t twelveBits, char* out) noexcept {
    std::memcpy(out, &kPairs.text[2 * twelveBits], 2);
}

// Eight bytes in big-endian order (compilers turn this into one load and a byte swap).
inline std::uint64_t LoadBigEndian(const unsigned char* p) noexcept {
    return (std::uint64_t{p[0]} << 56) | (std::uint64_t{p[1]} << 48) | (std::uint64_t{p[2]} << 40) |
           (std::uint64_t{p[3]} << 32) | (std::uint64_t{p[4]} << 24) | (std::uint64_t{p[5]} << 16) |
           (std::uint64_t{p[6]} << 8) | std::uint64_t{p[7]};
}

#ifdef QZ_BASE64_SSSE3

// Twelve bytes into sixteen characters, all in vector registers: the bytes are spread so that
// each 32-bit lane holds one group of three, the four 6-bit values are moved into the four bytes
// of the lane with two multiplications, and each value is turned into its character by adding an
// offset chosen by its range (A-Z, a-z, 0-9, "+", "/"). Reads sixteen bytes.
QZ_TARGET_SSSE3 inline void EncodeTwelveSsse3(const unsigned char* in, char* out) noexcept {
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i offsets =
        _mm_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
    const __m128i v =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), spread);
    const __m128i high =
        _mm_mulhi_epu16(_mm_and_si128(v, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
    const __m128i low =
        _mm_mullo_epi16(_mm_and_si128(v, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
    const __m128i values = _mm_or_si128(high, low);
    // Index of each value's offset: 13 for 0..25, 0 for 26..51, value - 51 for 52..63.
    __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
    const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
    range = _mm_or_si128(range, _mm_and_si128(upper, _mm_set1_epi8(13)));
    const __m128i characters = _mm_add_epi8(_mm_shuffle_epi8(offsets, range), values);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), characters);
}

// Whole groups of three while sixteen bytes stay readable; returns the bytes consumed.
QZ_TARGET_SSSE3 std::size_t EncodeGroupsSsse3(const unsigned char* in, std::size_t size,
                                              char* out) noexcept {
    std::size_t i = 0;
    // Two steps at a time keep more of the vector unit busy.
    for (; i + 28 <= size; i += 24) {
        EncodeTwelveSsse3(in + i, out);
        EncodeTwelveSsse3(in + i + 12, out + 16);
        out += 32;
    }
    for (; i + 16 <= size; i += 12) {
        EncodeTwelveSsse3(in + i, out);
        out += 16;
    }
    return i;
}

#ifdef QZ_BASE64_AVX2

// Twenty-four bytes into thirty-two characters, as EncodeTwelveSsse3 does in each 128-bit half.
// The halves cannot exchange bytes, so the load starts four bytes early: the low half then holds
// the first twelve bytes at its positions 4 to 15, the high half the next twelve at 0 to 11.
// Reads from four bytes before `in` to four bytes after the twenty-four.
QZ_TARGET_AVX2 inline void EncodeTwentyFourAvx2(const unsigned char* in, char* out) noexcept {
    const __m256i spread =
        _mm256_setr_epi8(5, 4, 6, 5, 8, 7, 9, 8, 11, 10, 12, 11, 14, 13, 15, 14,  //
                         1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m256i offsets =
        _mm256_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0,  //
                         71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
    const __m256i v =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in - 4)), spread);
    const __m256i high = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0FC0FC00)),
                                            _mm256_set1_epi32(0x04000040));
    const __m256i low = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003F03F0)),
                                           _mm256_set1_epi32(0x01000010));
    const __m256i values = _mm256_or_si256(high, low);
    __m256i range = _mm256_subs_epu8(values, _mm256_set1_epi8(51));
    const __m256i upper = _mm256_cmpgt_epi8(_mm256_set1_epi8(26), values);
    range = _mm256_or_si256(range, _mm256_and_si256(upper, _mm256_set1_epi8(13)));
    const __m256i characters = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, range), values);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), characters);
}

// Whole groups of three; the first twelve bytes go the SSSE3 way so that the early load stays
// inside the input. Returns the bytes consumed.
QZ_TARGET_AVX2 std::size_t EncodeGroupsAvx2(const unsigned char* in, std::size_t size,
                                            char* out) noexcept {
    if (size < 16) {
        return 0;
    }
    EncodeTwelveSsse3(in, out);
    std::size_t i = 12;
    out += 16;
    for (; i + 52 <= size; i += 48) {
        EncodeTwentyFourAvx2(in + i, out);
        EncodeTwentyFourAvx2(in + i + 24, out + 32);
        out += 64;
    }
    for (; i + 28 <= size; i += 24) {
        EncodeTwentyFourAvx2(in + i, out);
        out += 32;
    }
    return i + EncodeGroupsSsse3(in + i, size - i, out);
}

bool HasAvx2() noexcept {
    return __builtin_cpu_supports("avx2");
}

#endif

bool HasSsse3() noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
    int registers[4];
    __cpuid(registers, 1);
    return (registers[2] & (1 << 9)) != 0;
#else
    return __builtin_cpu_supports("ssse3");
#endif
}

#endif

}  // namespace

void EncodeBase64Portable(const unsigned char* in, std::size_t size, char* out) noexcept {
    std::size_t i = 0;
    // Six bytes (eight characters) per step; the load reads two bytes beyond them.
    for (; i + 8 <= size; i += 6) {
        const std::uint64_t w = LoadBigEndian(in + i);
        EmitPair(static_cast<std::uint32_t>(w >> 52) & 0xFFF, out);
        EmitPair(static_cast<std::uint32_t>(w >> 40) & 0xFFF, out + 2);
        EmitPair(static_cast<std::uint32_t>(w >> 28) & 0xFFF, out + 4);
        EmitPair(static_cast<std::uint32_t>(w >> 16) & 0xFFF, out + 6);
        out += 8;
    }
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t triple =
            (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
        EmitPair(triple >> 12, out);
        EmitPair(triple & 0xFFF, out + 2);
        out += 4;
    }
    const std::size_t rest = size - i;
    if (rest > 0) {
        const std::uint32_t triple =
            (std::uint32_t{in[i]} << 16) | (rest == 2 ? std::uint32_t{in[i + 1]} << 8 : 0);
        out[0] = kAlphabet[triple >> 18];
        out[1] = kAlphabet[(triple >> 12) & 0x3F];
        out[2] = rest == 2 ? kAlphabet[(triple >> 6) & 0x3F] : '=';
        out[3] = '=';
    }
}

void EncodeBase64(const unsigned char* in, std::size_t size, char* out) noexcept {
    std::size_t done = 0;
#ifdef QZ_BASE64_AVX2
    static const bool avx2 = HasAvx2();
    if (avx2) {
        done = EncodeGroupsAvx2(in, size, out);
        EncodeBase64Portable(in + done, size - done, out + done / 3 * 4);
        return;
    }
#endif
#ifdef QZ_BASE64_SSSE3
    static const bool ssse3 = HasSsse3();
    if (ssse3) {
        done = EncodeGroupsSsse3(in, size, out);
    }
#endif
    EncodeBase64Portable(in + done, size - done, out + done / 3 * 4);
}

}  // namespace qz
