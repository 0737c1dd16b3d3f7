#include "utility/screen_capture.h"

#include <windows.h>

#include <cstring>
#include <optional>

#include "runtime/handles.h"
#include "utility/bmp_image.h"

namespace {

// No screen is wider or higher. Under Wine a larger bitmap of the display's format is an X
// pixmap that the X server refuses, and that refusal ends the process.
constexpr std::int32_t kMaxCaptureSide = 32767;

}  // namespace

ByteString CaptureScreenRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1 || width > kMaxCaptureSide || height > kMaxCaptureSide) return ByteString();

  UniqueWindowDc screenOwner = GetWindowDc(nullptr);
  const HDC screen = screenOwner.get().Dc;
  const std::int32_t bitsPerPixel = CaptureBitsPerPixel(GetDeviceCaps(screen, BITSPIXEL));
  const std::optional<std::uint32_t> length = BmpImageLength(width, height, bitsPerPixel);
  // Checked before the bitmap is made: the bitmap would be as large as the image.
  if (!length) return ByteString();

  // Declared in this order so that the bitmap is deleted before its memory context.
  UniqueMemoryDc memory(CreateCompatibleDC(screen));
  UniqueBitmap bitmap(CreateCompatibleBitmap(screen, width, height));
  UniqueSelection selection = SelectInto(memory.get(), bitmap.get());
  BitBlt(memory.get(), 0, 0, width, height, screen, x, y, SRCCOPY);
  screenOwner.reset();
  // GetDIBits wants the bitmap deselected.
  selection.reset();

  const auto info = BmpInfoHeader(width, height, bitsPerPixel);
  ByteString buffer(*length - kBmpFileHeaderBytes, 0);
  std::memcpy(buffer.data(), info.data(), info.size());
  const int lines = GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(height),
                              buffer.data() + kBmpInfoHeaderBytes, reinterpret_cast<BITMAPINFO*>(buffer.data()),
                              DIB_RGB_COLORS);
  if (lines == 0) return ByteString();

  const auto fileHeader = BmpFileHeader(*length);
  ByteString image;
  image.reserve(*length);
  image.insert(image.end(), fileHeader.begin(), fileHeader.end());
  image.insert(image.end(), buffer.begin(), buffer.end());
  return image;
}
