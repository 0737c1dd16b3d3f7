/*
 * Captures screen rectangles and renders reference text into 32-bit top-down DIB sections, turning
 * both into ScreenImage pixel lists. It also writes such images as PNG files without a compression
 * library. The Unique* wrappers hold the GDI objects so each return path releases them. WritePng
 * builds scanlines with filter 0, wraps them in stored deflate blocks between a zlib header and an
 * Adler-32 trailer, and frames them in IHDR, IDAT and IEND chunks, each with a CRC-32.
 */
#include "screen_pixels.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "runtime/handles.h"

namespace {

struct FileCloser {
  // Deleter for unique_ptr, so the file is closed on every return path.
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The table-driven CRC-32 that PNG chunks carry; the table is built once, on first use. A caller
// can pass crc to continue a running checksum.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The length counts only the data, while the CRC covers type and data, hence the separate body
// buffer.
void PutChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  PutBigEndian(out, Crc32(body.data(), body.size()));
}

// A 32-bit top-down DIB section; its pixels at *bits.
HBITMAP CreateTopDownDib(HDC dc, int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down, so memory row 0 is the top row, as in ScreenImage.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

ScreenImage ImageOf(const void* bits, int width, int height) {
  ScreenImage image;
  const auto* source = static_cast<const std::uint32_t*>(bits);
  image.Width = width;
  image.Height = height;
  image.Pixels.assign(source, source + static_cast<std::size_t>(width) * height);
  // Clears the unused top byte of each 32-bit pixel, leaving 0x00RRGGBB.
  for (auto& pixel : image.Pixels) pixel &= 0x00FFFFFF;
  return image;
}

}  // namespace

ScreenImage CaptureScreen(const RECT& rect) {
  ScreenImage image;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // An empty or inverted rectangle returns an empty image without touching GDI.
  if (width <= 0 || height <= 0) return image;
  const UniqueWindowDc screenOwner = GetWindowDc(nullptr);
  if (!screenOwner) return image;
  const HDC screen = screenOwner.get().Dc;
  UniqueMemoryDc memory(CreateCompatibleDC(screen));
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateTopDownDib(screen, width, height, &bits));
  if (!memory || !bitmap || !bits) return image;
  UniqueSelection selection = SelectInto(memory.get(), bitmap.get());
  const BOOL copied = BitBlt(memory.get(), 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  // Deselects the bitmap before its bits are copied out; the bitmap itself stays alive until
  // return.
  selection.reset();
  if (!copied) return image;
  return ImageOf(bits, width, height);
}

ScreenImage RenderText(HFONT font, const std::wstring& text, int width, int height, POINT at) {
  UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateTopDownDib(dc.get(), width, height, &bits));
  if (!dc || !bitmap || !bits) return ScreenImage();
  {
    const UniqueSelection keepBitmap = SelectInto(dc.get(), bitmap.get());
    const UniqueSelection keepFont = SelectInto(dc.get(), font);
    const RECT all{0, 0, width, height};
    // A white background plus transparent text mode means only glyph pixels differ from white.
    FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc.get(), RGB(0, 0, 0));
    SetBkMode(dc.get(), TRANSPARENT);
    TextOutW(dc.get(), at.x, at.y, text.c_str(), static_cast<int>(text.size()));
    GdiFlush();
  }
  return ImageOf(bits, width, height);
}

bool WritePng(const std::wstring& path, const ScreenImage& image) {
  if (image.Width <= 0 || image.Height <= 0) return false;
  // Raw scanlines (filter 0), then zlib with stored deflate blocks: no compressor needed.
  std::vector<std::uint8_t> raw;
  for (int y = 0; y < image.Height; ++y) {
    // Each scanline starts with filter type 0, meaning none.
    raw.push_back(0);
    for (int x = 0; x < image.Width; ++x) {
      const std::uint32_t pixel = image.At(x, y);
      raw.push_back(static_cast<std::uint8_t>(pixel >> 16));
      raw.push_back(static_cast<std::uint8_t>(pixel >> 8));
      raw.push_back(static_cast<std::uint8_t>(pixel));
    }
  }
  std::vector<std::uint8_t> zlib{0x78, 0x01};
  std::size_t offset = 0;
  do {
    // Stored blocks hold at most 65535 bytes. For example, a 300 × 300 image gives 300 × 901 =
    // 270300 raw bytes, which makes four blocks of 65535 bytes and one of 8160.
    const std::size_t block = std::min<std::size_t>(raw.size() - offset, 65535);
    const bool last = offset + block == raw.size();
    // Header byte 1 marks the final block; stored type 00 leaves the other bits zero.
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<std::uint8_t>(block));
    zlib.push_back(static_cast<std::uint8_t>(block >> 8));
    // LEN is written little-endian, followed by NLEN, its ones' complement.
    zlib.push_back(static_cast<std::uint8_t>(~block));
    zlib.push_back(static_cast<std::uint8_t>(~block >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
                raw.begin() + static_cast<std::ptrdiff_t>(offset + block));
    offset += block;
  } while (offset < raw.size());
  // Adler-32 of the uncompressed data, appended big-endian as the end of the zlib stream.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBigEndian(zlib, (b << 16) | a);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian(header, static_cast<std::uint32_t>(image.Width));
  PutBigEndian(header, static_cast<std::uint32_t>(image.Height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", zlib);
  PutChunk(png, "IEND", {});

  std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"wb"));
  if (!file) return false;
  // Succeeds only when every byte was written.
  return std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
}

std::wstring ArtifactPath(const std::wstring& fileName) {
  wchar_t module[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(std::size(module)));
  std::wstring folder(module, n);
  // <build>/<tree>/bin/<test>.exe: the artefacts go to <build>/artifacts.
  for (int up = 0; up < 3; ++up) folder = folder.substr(0, folder.find_last_of(L"\\/"));
  folder += L"\\artifacts";
  // Failure, including when the folder already exists, is ignored, and the path is returned either
  // way.
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder + L"\\" + fileName;
}
