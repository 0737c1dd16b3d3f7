#include "utility/screen_capture.h"

#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "desktop_probe.h"
#include "gdi_objects.h"
#include "utility/bmp_image.h"
#include "win_test_support.h"

namespace {

// The pattern window: each pixel's colour tells where it is, so a capture that is shifted,
// flipped or mirrored shows. The top half is red, the lower half blue; column 0 is pure red
// just above the middle and pure blue just below it.
constexpr int kLeft = 200, kTop = 120, kWidth = 64, kHeight = 32;

COLORREF PatternColour(int x, int y) {
  const int half = kHeight / 2;
  return y < half ? RGB(0xFF, x * 4, (half - 1 - y) * 8) : RGB(0x00, x * 4, 0xFF - (y - half) * 8);
}

// As ScreenPixel reports colours: 0xRRGGBB.
unsigned Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

LRESULT CALLBACK PatternProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    std::vector<std::uint32_t> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) pixels[y * kWidth + x] = Rgb(PatternColour(x, y));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;  // top-down source
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    SetDIBitsToDevice(dc, 0, 0, kWidth, kHeight, 0, 0, 0, kHeight, pixels.data(), &info, DIB_RGB_COLORS);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class PatternWindow {
 public:
  PatternWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PatternProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"DiffhawkCapturePattern";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"DiffhawkCapturePattern", L"pattern",
                              WS_POPUP | WS_VISIBLE, kLeft, kTop, kWidth, kHeight, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    UpdateWindow(window_);
    // The capture reads what the display shows, so wait until the pattern is on the screen.
    shown_ = PumpUntil(
        [] {
          // Near, not equal: a 16-bit display rounds the colours.
          return ColorNear(ScreenPixel(kLeft, kTop), Rgb(PatternColour(0, 0)), 8) &&
                 ColorNear(ScreenPixel(kLeft + kWidth - 1, kTop + kHeight - 1),
                           Rgb(PatternColour(kWidth - 1, kHeight - 1)), 8);
        },
        10000);
    if (!shown_)
      ADD_FAILURE() << std::hex << "screen shows " << ScreenPixel(kLeft, kTop) << " and "
                    << ScreenPixel(kLeft + kWidth - 1, kTop + kHeight - 1);
  }
  PatternWindow(const PatternWindow&) = delete;
  PatternWindow& operator=(const PatternWindow&) = delete;
  ~PatternWindow() { DestroyWindow(window_); }
  bool Shown() const { return shown_; }

 private:
  HWND window_ = nullptr;
  bool shown_ = false;
};

std::uint32_t Le32(const ByteString& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

DWORD GdiObjectCount() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }

// Captures that succeed and captures that fail, as the blink loop makes them: failing
// before the screen is taken (a side of 0 or above 32767) and after (an image too large).
void CaptureThousandTimes() {
  for (int i = 0; i < 1000; ++i) {
    const bool failing = i % 10 == 9;
    const int failingSide = i % 30 == 9 ? 0 : i % 30 == 19 ? 50'000 : 16'384;
    const ByteString image = failing ? CaptureScreenRect(0, 0, failingSide, failingSide)
                                     : CaptureScreenRect(i % 50, i % 30, 40, 30);
    ASSERT_EQ(image.empty(), failing) << i;
  }
}

int DisplayDepth() {
  HDC screen = GetDC(nullptr);
  const int depth = GetDeviceCaps(screen, BITSPIXEL);
  ReleaseDC(nullptr, screen);
  return depth;
}

TEST(CaptureScreenRect, PixelsOfAPaintedPatternRowsBottomUp) {
  PatternWindow pattern;
  ASSERT_TRUE(pattern.Shown());
  const int depth = DisplayDepth();
  if (depth != 32) GTEST_SKIP() << "the pattern is checked byte for byte at 32 bits per pixel; display has " << depth;

  const ByteString image = CaptureScreenRect(kLeft, kTop, kWidth, kHeight);
  const std::int64_t stride = kWidth * 4;
  ASSERT_EQ(image.size(), 54u + stride * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    // The first row in the image is the bottom row of the rectangle.
    const std::size_t row = 54 + static_cast<std::size_t>((kHeight - 1 - y) * stride);
    for (int x = 0; x < kWidth; ++x) {
      const COLORREF c = PatternColour(x, y);
      const std::uint8_t* p = image.data() + row + x * 4;
      ASSERT_EQ((std::vector<int>{p[0], p[1], p[2]}),
                (std::vector<int>{GetBValue(c), GetGValue(c), GetRValue(c)}))
          << "pixel " << x << "," << y;
    }
  }
}

TEST(CaptureScreenRect, RedOverBlueOneByTwo) {
  PatternWindow pattern;
  ASSERT_TRUE(pattern.Shown());
  if (DisplayDepth() != 32) GTEST_SKIP() << "this case is defined for a 32-bit display";

  // Column 0 at the boundary of the halves: red (row 15) above blue (row 16).
  const ByteString image = CaptureScreenRect(kLeft, kTop + kHeight / 2 - 1, 1, 2);
  ASSERT_EQ(image.size(), 62u);
  EXPECT_EQ(Le32(image, 2), 62u);
  EXPECT_EQ(Le32(image, 18), 1u);
  EXPECT_EQ(Le32(image, 22), 2u);
  const std::vector<int> lower(image.begin() + 54, image.begin() + 57);
  const std::vector<int> upper(image.begin() + 58, image.begin() + 61);
  EXPECT_EQ(lower, (std::vector<int>{0xFF, 0x00, 0x00}));
  EXPECT_EQ(upper, (std::vector<int>{0x00, 0x00, 0xFF}));
}

TEST(CaptureScreenRect, SixteenBitDisplayGivesFiveBitsPerColour) {
  if (DisplayDepth() != 16)
    GTEST_SKIP() << "needs a 16-bit display; scripts/test runs this suite once more on one";
  PatternWindow pattern;
  ASSERT_TRUE(pattern.Shown());

  const ByteString small = CaptureScreenRect(kLeft, kTop, 3, 2);
  ASSERT_EQ(small.size(), 70u);  // rows of 6 bytes padded to 8
  EXPECT_EQ(Le32(small, 2), 70u);
  EXPECT_EQ(small[28], 16);
  EXPECT_EQ(small[29], 0);

  const ByteString image = CaptureScreenRect(kLeft, kTop, kWidth, kHeight);
  const std::int64_t stride = BmpStride(kWidth, 16);
  ASSERT_EQ(static_cast<std::int64_t>(image.size()), 54 + stride * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const std::size_t row = 54 + static_cast<std::size_t>((kHeight - 1 - y) * stride);
    for (int x = 0; x < kWidth; ++x) {
      const COLORREF c = PatternColour(x, y);
      const unsigned expected = ((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
      const unsigned word = image[row + x * 2] | (image[row + x * 2 + 1] << 8);
      ASSERT_EQ(word, expected) << "pixel " << x << "," << y;
    }
  }
}

TEST(CaptureScreenRect, HeaderOf100x50) {
  const int depth = DisplayDepth();
  const ByteString image = CaptureScreenRect(10, 20, 100, 50);
  const std::int64_t stride = BmpStride(100, depth);
  ASSERT_EQ(static_cast<std::int64_t>(image.size()), 54 + stride * 50);

  struct Field {
    std::size_t offset;
    std::uint32_t value;
    int bytes;
  };
  const Field fields[] = {
      {0, 0x4D42, 2},  // "BM"
      {2, static_cast<std::uint32_t>(54 + stride * 50), 4},
      {6, 0, 4},    {10, 54, 4},  {14, 40, 4}, {18, 100, 4}, {22, 50, 4},       {26, 1, 2},
      {28, static_cast<std::uint32_t>(depth), 2},
      {30, 0, 4},   {38, 0, 4},   {42, 0, 4},  {46, 0, 4},   {50, 0, 4},
  };
  for (const auto& f : fields) {
    std::uint32_t value = 0;
    std::memcpy(&value, image.data() + f.offset, static_cast<std::size_t>(f.bytes));
    EXPECT_EQ(value, f.value) << "offset " << f.offset;
  }
  // The image-size field is whatever the system filled in: nothing, or the pixel bytes.
  const std::uint32_t imageSize = Le32(image, 34);
  EXPECT_TRUE(imageSize == 0 || imageSize == stride * 50) << imageSize;

  if (depth == 32) {
    const std::vector<std::uint8_t> expected = {0x42, 0x4D, 0x56, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x36, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x64, 0x00,
                                                0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00};
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 30), expected);
  }
}

TEST(CaptureScreenRect, RowPaddingAtOddWidths) {
  const int depth = DisplayDepth();
  for (const int width : {1, 3, 101}) {
    SCOPED_TRACE(width);
    const ByteString image = CaptureScreenRect(0, 0, width, 10);
    EXPECT_EQ(static_cast<std::int64_t>(image.size()), 54 + BmpStride(width, depth) * 10);
    EXPECT_EQ(BmpStride(width, depth) % 4, 0);
  }
}

TEST(CaptureScreenRect, TheWidestAndHighestRectangles) {
  const int depth = DisplayDepth();
  EXPECT_EQ(static_cast<std::int64_t>(CaptureScreenRect(0, 0, 32767, 1).size()), 54 + BmpStride(32767, depth));
  EXPECT_EQ(static_cast<std::int64_t>(CaptureScreenRect(0, 0, 1, 32767).size()), 54 + BmpStride(1, depth) * 32767);
  EXPECT_TRUE(CaptureScreenRect(0, 0, 32768, 1).empty());
  EXPECT_TRUE(CaptureScreenRect(0, 0, 1, 32768).empty());
}

TEST(CaptureScreenRect, EmptyForNonPositiveSizes) {
  struct Case {
    std::int32_t width, height;
  };
  const Case cases[] = {{0, 10}, {10, 0}, {0, 0}, {-1, 10}, {10, -1}, {INT_MIN, INT_MIN}};
  for (const auto& c : cases) EXPECT_TRUE(CaptureScreenRect(0, 0, c.width, c.height).empty()) << c.width << "x" << c.height;
}

TEST(CaptureScreenRect, AbsurdSizesGiveEmptyWithoutAHugeAllocation) {
  PROCESS_MEMORY_COUNTERS before{};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before));
  struct Case {
    std::int32_t width, height;
  };
  const Case cases[] = {
      {50'000, 50'000},       // beyond a 32-bit length
      {16'384, 16'384},       // 1 GiB at 32 bits: fits 32 bits, yet far beyond any screen
      {50'000, 5},            // small in bytes, but wider than any screen
      {5, 32'768},
      {70'000'000, 1},        // a stride that overflows 32-bit arithmetic
      {INT_MAX, INT_MAX},
  };
  for (const auto& c : cases) EXPECT_TRUE(CaptureScreenRect(0, 0, c.width, c.height).empty()) << c.width << "x" << c.height;
  PROCESS_MEMORY_COUNTERS after{};
  ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after));
  EXPECT_LT(after.PeakPagefileUsage, before.PeakPagefileUsage + 64 * 1024 * 1024);
  EXPECT_LT(after.PeakWorkingSetSize, before.PeakWorkingSetSize + 64 * 1024 * 1024);
}

TEST(CaptureScreenRect, ThousandCapturesLeaveNoGdiObjectsBehind) {
  // Warm up: the first capture may create objects the system keeps for the process.
  ASSERT_FALSE(CaptureScreenRect(0, 0, 8, 8).empty());
  const DWORD before = GdiObjectCount();
  if (before == 0)
    GTEST_SKIP() << "GetGuiResources is unimplemented under Wine (always 0); "
                    "ThousandCapturesLeaveTheGdiHandleTableAsItWas counts the objects instead";
  CaptureThousandTimes();
  EXPECT_EQ(GdiObjectCount(), before);
}

TEST(CaptureScreenRect, ThousandCapturesLeaveTheGdiHandleTableAsItWas) {
  if (GdiObjectCount() != 0)
    GTEST_SKIP() << "GetGuiResources works here, and the session-wide table may change under other processes";
  ASSERT_FALSE(CaptureScreenRect(0, 0, 8, 8).empty());
  const int before = GdiHandleTableCount();
  ASSERT_GT(before, 0) << "no GDI handle table in the PEB";

  // The count is sensitive enough to see one object more.
  HBITMAP probe = CreateBitmap(1, 1, 1, 1, nullptr);
  EXPECT_EQ(GdiHandleTableCount(), before + 1);
  DeleteObject(probe);

  CaptureThousandTimes();
  EXPECT_EQ(GdiHandleTableCount(), before);
}

TEST(CaptureScreenRect, CapturesThatFailForWantOfGdiObjectsLeaveNoneBehind) {
  ASSERT_FALSE(CaptureScreenRect(0, 0, 8, 8).empty());
  const int before = GdiObjectsInUse();
  ASSERT_GT(before, 0);
  // Every GDI object the process may have, but one and then none: with one the memory
  // context is made and the bitmap is not, so the pixels cannot be read; with none neither.
  std::vector<HBITMAP> filler;
  while (HBITMAP bitmap = CreateBitmap(1, 1, 1, 1, nullptr)) filler.push_back(bitmap);
  for (const int spare : {1, 0}) {
    SCOPED_TRACE(testing::Message() << spare << " to spare");
    for (int i = 0; i < spare; ++i) {
      DeleteObject(filler.back());
      filler.pop_back();
    }
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(CaptureScreenRect(0, 0, 8, 8).empty()) << i;
  }
  for (HBITMAP bitmap : filler) DeleteObject(bitmap);
  // A screen context that was never released shows once a capture needs a new one.
  ASSERT_FALSE(CaptureScreenRect(0, 0, 8, 8).empty());
  EXPECT_EQ(GdiObjectsInUse(), before);
}

}  // namespace
