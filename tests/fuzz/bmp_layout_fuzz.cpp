// Fuzz target for the BMP reader the canvas draws from: any bytes may be written as a
// BackPicture. The canvas hands the system the information part and the pixel rows that the
// reader found, so everything the system reads of a picture must lie inside them, and they
// inside the bytes. The reference form below says what the system reads, field by field.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "runtime/bmp_layout.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::uint64_t Le(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

struct Parts {
  std::int64_t width, rows;
  std::uint64_t infoLength, bitsOffset, bitsLength;
};

// An uncompressed picture as the system takes it: a header of at least 40 bytes; with
// BI_BITFIELDS the three masks at bytes 40 to 51 of the information part, inside a larger
// header or just after a 40-byte one; at 8 bits or fewer a colour table of biClrUsed (or all)
// entries after that, and above 8 bits biClrUsed entries as well; then the rows.
std::optional<Parts> Reference(const std::uint8_t* b, std::size_t size) {
  if (size < 54 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  const std::uint64_t headerSize = Le(b + 14, 4);
  const std::int64_t width = static_cast<std::int32_t>(Le(b + 18, 4));
  const std::int64_t height = static_cast<std::int32_t>(Le(b + 22, 4));
  const std::uint64_t planes = Le(b + 26, 2), bpp = Le(b + 28, 2), compression = Le(b + 30, 4);
  const std::uint64_t colorsUsed = Le(b + 46, 4);
  const std::int64_t rows = height < 0 ? -height : height;
  if (headerSize < 40 || 14 + headerSize > size) return std::nullopt;
  if (width < 1 || width > 65536 || rows < 1 || rows > 65536 || planes != 1) return std::nullopt;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
  const bool bitfields = compression == 3;
  if (!(compression == 0 || (bitfields && (bpp == 16 || bpp == 32)))) return std::nullopt;
  std::uint64_t colors = colorsUsed;
  if (bpp <= 8) {
    if (colors > (1u << bpp)) return std::nullopt;
    if (colors == 0) colors = 1u << bpp;
  }
  const std::uint64_t infoLength = std::max<std::uint64_t>(headerSize, bitfields ? 52 : 0) + 4 * colors;
  const std::uint64_t bitsOffset = Le(b + 10, 4);
  const std::uint64_t bitsLength = static_cast<std::uint64_t>((width * static_cast<std::int64_t>(bpp) + 31) / 32 * 4 * rows);
  if (bitsOffset < 14 + infoLength || bitsOffset > size || bitsLength > size - bitsOffset) return std::nullopt;
  return Parts{width, rows, infoLength, bitsOffset, bitsLength};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteString bytes(data, data + size);
  const std::optional<BmpLayout> layout = ReadBmpLayout(bytes);
  const std::optional<Parts> expected = Reference(data, size);
  Check(layout.has_value() == expected.has_value());
  if (!layout) return 0;
  Check(layout->Width == expected->width && layout->Height == expected->rows);
  Check(layout->InfoOffset == 14 && layout->InfoLength == expected->infoLength);
  Check(layout->BitsOffset == expected->bitsOffset && layout->BitsLength == expected->bitsLength);
  // As the canvas does: its own copy of the information part, the rows read in place.
  std::vector<std::uint8_t> info(layout->InfoLength);
  std::memcpy(info.data(), bytes.data() + layout->InfoOffset, layout->InfoLength);
  volatile std::uint8_t sum = 0;
  for (std::size_t i = 0; i < layout->BitsLength; i += 64) sum = sum + bytes[layout->BitsOffset + i];
  if (layout->BitsLength) sum = sum + bytes[layout->BitsOffset + layout->BitsLength - 1];
  return 0;
}
