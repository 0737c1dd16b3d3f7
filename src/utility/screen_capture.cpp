#include "utility/screen_capture.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include "utility/bmp_image.h"

namespace {

// No screen is wider or higher. Under Wine a larger bitmap of the display's format is an X
// pixmap that the X server refuses, and that refusal ends the process.
constexpr std::int32_t kMaxCaptureSide = 32767;

class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  ~ScreenDc() { Release(); }
  HDC get() const { return dc_; }
  void Release() {
    if (dc_) ReleaseDC(nullptr, dc_);
    dc_ = nullptr;
  }

 private:
  HDC dc_;
};

struct DcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using MemoryDcOwner = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

struct ObjectDeleter {
  void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using BitmapOwner = std::unique_ptr<std::remove_pointer_t<HBITMAP>, ObjectDeleter>;

// Selects an object into a DC and puts the previous one back, so that a bitmap is never
// deleted while still selected.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  ~Selection() { Restore(); }
  void Restore() {
    if (dc_ && previous_) SelectObject(dc_, previous_);
    dc_ = nullptr;
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace

ByteString CaptureScreenRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1 || width > kMaxCaptureSide || height > kMaxCaptureSide) return ByteString();

  ScreenDc screen;
  const std::int32_t bitsPerPixel = CaptureBitsPerPixel(GetDeviceCaps(screen.get(), BITSPIXEL));
  const std::optional<std::uint32_t> length = BmpImageLength(width, height, bitsPerPixel);
  // Checked before the bitmap is made: the bitmap would be as large as the image.
  if (!length) return ByteString();

  // Declared in this order so that the bitmap is deleted before its memory context.
  MemoryDcOwner memory(CreateCompatibleDC(screen.get()));
  BitmapOwner bitmap(CreateCompatibleBitmap(screen.get(), width, height));
  Selection selection(memory.get(), bitmap.get());
  BitBlt(memory.get(), 0, 0, width, height, screen.get(), x, y, SRCCOPY);
  screen.Release();
  // GetDIBits wants the bitmap deselected.
  selection.Restore();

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
