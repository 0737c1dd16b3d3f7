// Small in-memory BMP files for tests (header only: the portable tests use it too).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/text.h"

namespace bmp_builder_detail {
inline void Put32(ByteString& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace bmp_builder_detail

// A 24-bit bottom-up BMP of width × height pixels; `rgb` holds 0xRRGGBB values row by row
// from the top.
inline ByteString MakeBmp24(int width, int height, const std::vector<std::uint32_t>& rgb) {
  using bmp_builder_detail::Put32;
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  ByteString b(54 + stride * static_cast<std::size_t>(height), 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(width));
  Put32(b, 22, static_cast<std::uint32_t>(height));
  b[26] = 1;
  b[28] = 24;
  Put32(b, 34, static_cast<std::uint32_t>(stride * static_cast<std::size_t>(height)));
  for (int y = 0; y < height; ++y) {
    const std::size_t row = 54 + stride * static_cast<std::size_t>(height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t c = rgb[static_cast<std::size_t>(y * width + x)];
      b[row + x * 3 + 0] = static_cast<std::uint8_t>(c);        // blue
      b[row + x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);   // green
      b[row + x * 3 + 2] = static_cast<std::uint8_t>(c >> 16);  // red
    }
  }
  return b;
}
