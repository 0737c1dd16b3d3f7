/*
 * Checks the BMP helpers: the row stride padded to four bytes, the file length as 54 header bytes
 * plus stride times height, no length for empty or oversized images, the exact little-endian
 * header bytes, and the capture depth for a display depth. The header tests build BmpFileHeader
 * from a length BmpImageLength returns, so they only use sizes that have one.
 */
#include "utility/bmp_image.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Each row gives the stride (row bytes rounded up to a multiple of four) and the length 54 +
// stride × height; for 100×50×32, 400 × 50 + 54 = 20054.
struct LengthCase {
  std::int32_t width, height, bitsPerPixel;
  std::int64_t stride;
  std::uint32_t length;
};

TEST(BmpImage, StrideAndLengthForEachDepth) {
  const LengthCase cases[] = {
      {100, 50, 32, 400, 20054},
      {101, 10, 24, 304, 3094},  // 303 bytes of pixels, one of padding
      {3, 2, 16, 8, 70},         // 6 bytes of pixels, two of padding
      {1, 1, 16, 4, 58},
      {1, 2, 32, 4, 62},
      {1, 1, 24, 4, 58},
      {4, 1, 24, 12, 66},        // 12 bytes exactly, no padding
      {1280, 800, 32, 5120, 54 + 5120 * 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bitsPerPixel);
    EXPECT_EQ(BmpStride(c.width, c.bitsPerPixel), c.stride);
    const auto length = BmpImageLength(c.width, c.height, c.bitsPerPixel);
    ASSERT_TRUE(length.has_value());
    EXPECT_EQ(*length, c.length);
  }
}

TEST(BmpImage, StrideDoesNotOverflowForWideRows) {
  // 32-bit arithmetic would wrap here: width * 32 is beyond 2^31.
  EXPECT_EQ(BmpStride(70'000'000, 32), std::int64_t{280'000'000});
  // INT_MAX × 4 is already a multiple of four, so no padding is added and the stride is exactly
  // width × 4, held in 64 bits.
  EXPECT_EQ(BmpStride(INT_MAX, 32), std::int64_t{INT_MAX} * 4);
}

TEST(BmpImage, NoLengthForEmptyOrUnreasonableSizes) {
  struct Case {
    std::int32_t width, height, bitsPerPixel;
  };
  // Zero or negative sizes and a zero depth give no length, as do lengths that are too large: the
  // 1 GiB case here is rejected, while 7680×4320×32 (about 133 MB) below is accepted within
  // kMaxBmpImageBytes.
  const Case cases[] = {
      {0, 10, 32},          {10, 0, 32},          {-1, 10, 32},        {10, -5, 32}, {10, 10, 0},
      {INT_MIN, 1, 32},
      {50'000, 50'000, 32},  // 10 GB: beyond any 32-bit length
      {70'000'000, 1, 32},   // a stride that overflows 32-bit arithmetic
      {INT_MAX, INT_MAX, 32},
      {16'384, 16'384, 32},  // 1 GiB: fits 32 bits, yet far beyond any screen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bitsPerPixel);
    EXPECT_FALSE(BmpImageLength(c.width, c.height, c.bitsPerPixel).has_value());
  }
}

TEST(BmpImage, LargeScreensStillFit) {
  const auto length = BmpImageLength(7680, 4320, 32);
  ASSERT_TRUE(length.has_value());
  EXPECT_EQ(*length, 54u + 7680u * 4 * 4320u);
  EXPECT_LE(*length, kMaxBmpImageBytes);
}

TEST(BmpImage, HeaderBytesOf100x50At32Bits) {
  const auto file = BmpFileHeader(*BmpImageLength(100, 50, 32));
  const auto info = BmpInfoHeader(100, 50, 32);
  std::vector<std::uint8_t> header(file.begin(), file.end());
  header.insert(header.end(), info.begin(), info.end());
  // 0x42 0x4D is the 'BM' signature, then the length 20054 as 0x4E56 little-endian, two reserved
  // words, and the pixel offset 0x36 = 54; the info header starts with its own size, 0x28 = 40.
  const std::vector<std::uint8_t> expected = {
      0x42, 0x4D, 0x56, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00,  // file header
      0x28, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00,              // size, width, height
      0x01, 0x00, 0x20, 0x00,                                                              // planes, depth
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // BI_RGB, image size, x res
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // y res, colours
  };
  EXPECT_EQ(header, expected);
}

TEST(BmpImage, DepthFieldAndLengthFieldPerDepth) {
  struct Case {
    std::int32_t width, height, bitsPerPixel;
    std::uint8_t length[4];
  };
  const Case cases[] = {
      {101, 10, 24, {0x16, 0x0C, 0x00, 0x00}},  // 3094
      {3, 2, 16, {0x46, 0x00, 0x00, 0x00}},     // 70
      {1280, 800, 32, {0x36, 0x80, 0x3E, 0x00}},  // 4096054
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bitsPerPixel);
    const auto file = BmpFileHeader(*BmpImageLength(c.width, c.height, c.bitsPerPixel));
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 2, file.begin() + 6),
              std::vector<std::uint8_t>(std::begin(c.length), std::end(c.length)));
    const auto info = BmpInfoHeader(c.width, c.height, c.bitsPerPixel);
    // Bytes 14 and 15 of the info header hold the 16-bit depth, little-endian; every depth here
    // fits the low byte.
    EXPECT_EQ(info[14], c.bitsPerPixel);
    EXPECT_EQ(info[15], 0);
  }
}

TEST(BmpImage, PaletteDisplaysAreCapturedAt24Bits) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {{32, 32}, {24, 24}, {16, 16}, {8, 24}, {4, 24}, {1, 24}};
  for (const auto& [display, captured] : cases) EXPECT_EQ(CaptureBitsPerPixel(display), captured) << display;
}

}  // namespace
