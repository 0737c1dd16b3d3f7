#include "utility/bmp_image.h"

#include <cstddef>

namespace {

template <std::size_t N>
void PutLe(std::array<std::uint8_t, N>& out, std::size_t at, std::uint32_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::int64_t BmpStride(std::int32_t width, std::int32_t bitsPerPixel) {
  const std::int64_t bits = static_cast<std::int64_t>(width) * bitsPerPixel;
  return ((bits + 31) >> 5) << 2;
}

std::optional<std::uint32_t> BmpImageLength(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) {
  if (width < 1 || height < 1 || bitsPerPixel < 1) return std::nullopt;
  const std::int64_t stride = BmpStride(width, bitsPerPixel);
  // Compare before multiplying, so even the largest width and height cannot overflow.
  if (stride > (kMaxBmpImageBytes - kBmpPixelOffset) / height) return std::nullopt;
  return static_cast<std::uint32_t>(kBmpPixelOffset + stride * height);
}

std::int32_t CaptureBitsPerPixel(std::int32_t displayBitsPerPixel) {
  return displayBitsPerPixel <= 8 ? 24 : displayBitsPerPixel;
}

std::array<std::uint8_t, kBmpFileHeaderBytes> BmpFileHeader(std::uint32_t imageLength) {
  std::array<std::uint8_t, kBmpFileHeaderBytes> header{};
  header[0] = 'B';
  header[1] = 'M';
  PutLe(header, 2, imageLength, 4);
  PutLe(header, 10, static_cast<std::uint32_t>(kBmpPixelOffset), 4);
  return header;
}

std::array<std::uint8_t, kBmpInfoHeaderBytes> BmpInfoHeader(std::int32_t width, std::int32_t height,
                                                            std::int32_t bitsPerPixel) {
  std::array<std::uint8_t, kBmpInfoHeaderBytes> header{};
  PutLe(header, 0, static_cast<std::uint32_t>(kBmpInfoHeaderBytes), 4);
  PutLe(header, 4, static_cast<std::uint32_t>(width), 4);
  PutLe(header, 8, static_cast<std::uint32_t>(height), 4);
  PutLe(header, 12, 1, 2);
  PutLe(header, 14, static_cast<std::uint32_t>(bitsPerPixel), 2);
  return header;
}
