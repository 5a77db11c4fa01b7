/*
 * Builds a PNG file in memory from raw RGB pixels. The rows, each with a filter byte in front, are
 * compressed by zlib into a single IDAT chunk, which goes between the IHDR and IEND chunks. Bad
 * sizes and zlib failures are thrown before any output is assembled.
 */
#include "demo/PngWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace qz::demo {
namespace {

// PNG stores its integers with the highest byte first, whatever the machine's own order: 640 is
// 0x280 and goes out as 00 00 02 80.
void PutBigEndian(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

// The length counts the data alone, while the CRC covers the type and the data, hence the joined
// body. `type` must have four characters.
void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    const auto* bytes = reinterpret_cast<const Bytef*>(body.data());
    PutBigEndian(out, static_cast<std::uint32_t>(
                          crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(body.size()))));
}

}  // namespace

std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // The factors are widened before multiplying, so the product is not computed in int. A 2 by 2
    // picture needs exactly 12 bytes.
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        throw std::invalid_argument("picture size and pixel data do not match");
    }
    // Each row starts with its filter type; 0 leaves the row as it is.
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::string raw;
    raw.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgb.data()) + stride * static_cast<std::size_t>(y),
                   stride);
    }
    // packedSize goes in as the buffer's capacity, zlib's worst case, and comes back as the length
    // used, to which the buffer is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib could not compress the picture");
    }
    packed.resize(packedSize);

    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    header += '\x08';  // bits per channel
    header += '\x02';  // truecolour
    header += '\0';    // deflate
    header += '\0';    // adaptive filtering
    header += '\0';    // no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return png;
}

}  // namespace qz::demo
