// Where the parts of an in-memory BMP file lie, checked against its length before anything
// draws from it. No Windows header: the checks are tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "runtime/text.h"

struct BmpLayout {
  std::int32_t Width = 0;
  std::int32_t Height = 0;        // rows, always positive
  std::size_t InfoOffset = 14;    // the information header, colour masks and colour table
  std::size_t InfoLength = 0;
  std::size_t BitsOffset = 0;     // the pixel rows
  std::size_t BitsLength = 0;
};

// The layout of an uncompressed BMP (BI_RGB, or BI_BITFIELDS at 16 or 32 bits per pixel)
// whose headers, colour table and every pixel row lie inside `bytes`; nothing for anything
// else, including an empty byte string.
std::optional<BmpLayout> ReadBmpLayout(const ByteString& bytes);

// The BMP's information header, colour masks and colour table followed at once by its pixel
// rows (a "packed" device-independent bitmap), in a block of its own, as drawing functions
// take it.
ByteString PackedDib(const ByteString& bytes, const BmpLayout& layout);
