#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::demo {

// A truecolour PNG (8 bits per channel, no alpha) of `rgb`, three bytes per pixel, row by row.
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace qz::demo
