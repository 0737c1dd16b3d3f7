/*
 * Checks an in-memory BMP file against its own length and, when every header, mask, colour table
 * and pixel row fits inside, reports where each part lies. PackedDib then copies the information
 * part and the pixel rows into one block. ReadBmpLayout must succeed first: PackedDib copies
 * exactly the ranges it returned and checks nothing itself.
 */
#include "runtime/bmp_layout.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;
// Far beyond any screen; keeps every size computation below far from overflow.
constexpr std::int64_t kMaxSide = 1 << 16;

// Little-endian read of four bytes; the caller must already know that at + 3 lies inside b.
std::uint32_t U32(const ByteString& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(const ByteString& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

}  // namespace

std::optional<BmpLayout> ReadBmpLayout(const ByteString& bytes) {
  const std::size_t size = bytes.size();
  // At least 54 bytes, so every fixed field read below, up to offset 49, lies inside the buffer.
  if (size < kFileHeaderSize + kInfoHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
  const std::uint32_t bitsOffset = U32(bytes, 10);
  const std::uint32_t infoSize = U32(bytes, 14);
  // Capping infoSize at what follows the file header keeps the later sums inside the buffer; size
  // - 14 cannot wrap, since size is at least 54.
  if (infoSize < kInfoHeaderSize || infoSize > size - kFileHeaderSize) return std::nullopt;
  const auto width = static_cast<std::int32_t>(U32(bytes, 18));
  const auto height = static_cast<std::int32_t>(U32(bytes, 22));
  const std::uint16_t planes = U16(bytes, 26);
  const std::uint16_t bitCount = U16(bytes, 28);
  const std::uint32_t compression = U32(bytes, 30);
  const std::uint32_t colorsUsed = U32(bytes, 46);

  // A negative height marks top-down rows, and only the row count matters here. It is taken in 64
  // bits so that the most negative int32 negates without overflow, and kMaxSide then rejects it.
  const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
  if (width <= 0 || width > kMaxSide || rows == 0 || rows > kMaxSide || planes != 1) return std::nullopt;
  switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return std::nullopt;
  }
  std::size_t masks = 0;
  if (compression == kBitFields) {
    if (bitCount != 16 && bitCount != 32) return std::nullopt;
    // The system reads the three masks at bytes 40 to 51 of the information part: after a
    // 40-byte header, inside a larger one.
    if (infoSize < kInfoHeaderSize + 12) masks = kInfoHeaderSize + 12 - infoSize;
  } else if (compression != kRgb) {
    return std::nullopt;
  }
  std::uint64_t colors = colorsUsed;
  // Only palettes of 8 bits or fewer are bounded. A count of 0 means the full 1 << bitCount
  // entries, for example 256 at 8 bits; above 8 bits colorsUsed is taken as it stands.
  if (bitCount <= 8) {
    const std::uint64_t most = std::uint64_t{1} << bitCount;
    if (colors == 0) colors = most;
    if (colors > most) return std::nullopt;
  }
  const std::uint64_t infoLength = infoSize + masks + colors * 4;
  if (kFileHeaderSize + infoLength > size) return std::nullopt;

  // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes per row.
  // With both sides at most 65536 and 32 bits per pixel, bitsLength stays within 2^34.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
  const std::uint64_t bitsLength = stride * static_cast<std::uint64_t>(rows);
  // The pixel rows must start after the colour table and end inside the buffer. bitsOffset > size
  // is tested before the subtraction, so size - bitsOffset cannot wrap.
  if (bitsOffset < kFileHeaderSize + infoLength || bitsOffset > size || bitsLength > size - bitsOffset)
    return std::nullopt;

  BmpLayout layout;
  layout.Width = width;
  // The sign of the height is dropped here; the packed block still carries the header's own
  // height.
  layout.Height = static_cast<std::int32_t>(rows);
  layout.InfoOffset = kFileHeaderSize;
  layout.InfoLength = static_cast<std::size_t>(infoLength);
  layout.BitsOffset = bitsOffset;
  layout.BitsLength = static_cast<std::size_t>(bitsLength);
  return layout;
}

// Copies the two checked ranges back to back, so the colour table is followed at once by the pixel
// rows, whatever gap lay between them in the file.
ByteString PackedDib(const ByteString& bytes, const BmpLayout& layout) {
  ByteString dib;
  dib.reserve(layout.InfoLength + layout.BitsLength);
  const auto info = bytes.begin() + static_cast<std::ptrdiff_t>(layout.InfoOffset);
  const auto bits = bytes.begin() + static_cast<std::ptrdiff_t>(layout.BitsOffset);
  dib.insert(dib.end(), info, info + static_cast<std::ptrdiff_t>(layout.InfoLength));
  dib.insert(dib.end(), bits, bits + static_cast<std::ptrdiff_t>(layout.BitsLength));
  return dib;
}
