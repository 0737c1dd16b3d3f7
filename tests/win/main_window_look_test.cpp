// The real main window, built by the runtime from its description, under its drawn frame:
// where its parts lie, what closing it through the frame does, and a screenshot kept as
// build/artifacts/main-window.png. This executable carries the program's icon and manifest,
// so the window looks as Diffhawk.exe's does.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "desktop_probe.h"
#include "forms/forms.h"
#include "runtime/skin_frame.h"
#include "runtime/window_runtime.h"
#include "screen_pixels.h"
#include "test_forms.h"
#include "win_test_support.h"

namespace {

using P = PropertyKind;

constexpr int kWidth = 211;
constexpr int kHeight = 137;

// The main window with its handlers replaced by recorders, so no start-up sequence runs:
// no instance guard, no server, nothing shown by the load itself.
class MainWindowLookTest : public testing::Test {
 protected:
  TestForms forms{ProgramWindows};

  void SetUp() override {
    InitRuntime(forms.Windows());
    ASSERT_TRUE(LoadWindow(MainWindow));
    window_ = WindowHandleOf(MainWindow);
  }
  void TearDown() override {
    UnloadWindow(MainWindow, true);
    PumpFor(50);
  }

  // As the player first sees it: shown on top, a period chosen, the start button enabled
  // once the configuration has come.
  void ShowReady() {
    WriteControlProperty(MainWindow, 组合框1, P::CurrentItem, 0);
    WriteControlProperty(MainWindow, 按钮1, P::Disabled, 0);
    WriteControlProperty(MainWindow, P::Visible, 1);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(window_);
    UpdateWindow(window_);
    PumpFor(300);
  }

  // Shown ready with the pointer away from it, so the close button shows its normal look,
  // and captured from the screen.
  ScreenImage CaptureReady() {
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, {5, 5});
    PumpFor(100);
    ShowReady();
    return CaptureScreen(WindowRect());
  }

  RECT WindowRect() const {
    RECT rect{};
    GetWindowRect(window_, &rect);
    return rect;
  }

  HWND window_ = nullptr;
};

TEST_F(MainWindowLookTest, FrameLeavesTheControlsAtTheirPlacesFromTheWindowsCorner) {
  EXPECT_FALSE(IsWindowVisible(window_)) << "neither the load nor the frame shows the window";
  const RECT outer = WindowRect();
  ASSERT_EQ(outer.right - outer.left, kWidth);
  ASSERT_EQ(outer.bottom - outer.top, kHeight);
  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(client.right, kWidth);
  EXPECT_EQ(client.bottom, kHeight);
  EXPECT_EQ(GetWindowLongPtrW(window_, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);

  struct Place {
    UnitId control;
    const char* name;
    RECT expected;  // from the window's top-left corner
  };
  const Place places[] = {
      {按钮1, "按钮1", {16, 96, 16 + 176, 96 + 32}},
      {大家来找茬, "大家来找茬", {16, 43, 16 + 88, 43 + 29}},
      {置顶, "置顶", {109, 67, 109 + 72, 67 + 24}},
  };
  for (const Place& p : places) {
    RECT r{};
    GetWindowRect(WindowHandleOf(p.control), &r);
    EXPECT_EQ(r.left - outer.left, p.expected.left) << p.name;
    EXPECT_EQ(r.top - outer.top, p.expected.top) << p.name;
    EXPECT_EQ(r.right - outer.left, p.expected.right) << p.name;
    EXPECT_EQ(r.bottom - outer.top, p.expected.bottom) << p.name;
  }
}

TEST_F(MainWindowLookTest, CloseButtonClosesTheWindowLikeAnyOtherClose) {
  ShowReady();
  const RECT outer = WindowRect();
  const POINT close{outer.right - 15, outer.top + 15};
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, close);
  ASSERT_TRUE(PumpUntil(
      [&] {
        POINT now{};
        GetCursorPos(&now);
        return now.x == close.x && now.y == close.y;
      },
      5000));
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  SendMouse(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(PumpUntil([] { return !IsWindowLoaded(MainWindow); }, 5000)) << "the main window is still loaded";
  EXPECT_FALSE(IsWindow(window_));

  std::vector<EventRecord> seen;
  for (const EventRecord& r : forms.Log())
    if (r.Event == EventKind::SkinFrameEvent || r.Event == EventKind::Destroying) seen.push_back(r);
  const std::vector<EventRecord> expected{{窗口EX1, EventKind::SkinFrameEvent, kSkinFrameCloseClicked},
                                          {MainWindow, EventKind::Destroying}};
  EXPECT_EQ(seen, expected);
}

// The frame as its description makes it: title "Diffhawk 辅助工具" in 宋体 12 pt, a close
// button of 30 × 30 that turns 0xD44027 under the pointer and 0xA62A15 when pressed, border
// rings 0x96808080 and 0x8CFFFFFF over the body.
TEST_F(MainWindowLookTest, TheFrameShowsItsTitleCloseButtonAndBorders) {
  const ScreenImage image = CaptureReady();
  const RECT outer = WindowRect();
  ASSERT_EQ(image.Width, kWidth);

  // The title: the captured text, where it differs from the title's ground by at least half
  // as much as the text colour does, against the same text drawn here in the described font.
  const unsigned ground = image.At(kWidth - 40, 3);
  auto distance = [](unsigned a, unsigned b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d += std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
    return d;
  };
  const int stripWidth = kWidth - 31;  // left of the close button
  int strongest = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 30; x < stripWidth; ++x) strongest = std::max(strongest, distance(image.At(x, y), ground));
  ASSERT_GT(strongest, 100) << "no title text";
  auto captured = [&](int x, int y) { return distance(image.At(x, y), ground) * 2 >= strongest; };

  HDC screen = GetDC(nullptr);
  const int fontHeight = -MulDiv(12, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  HFONT font = CreateFontW(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"宋体");
  const std::wstring title = L"Diffhawk 辅助工具";
  constexpr int kRefWidth = 256, kRefHeight = 32;
  ASSERT_NE(font, nullptr);
  const ScreenImage reference = RenderText(font, title, kRefWidth, kRefHeight, {0, 0});
  DeleteObject(font);
  ASSERT_EQ(reference.Width, kRefWidth);
  std::vector<POINT> ink;
  for (int y = 0; y < kRefHeight; ++y)
    for (int x = 0; x < kRefWidth; ++x)
      if ((reference.At(x, y) & 0xFF) < 0x80) ink.push_back({x, y});
  ASSERT_FALSE(ink.empty());
  int inkRight = 0, inkBottom = 0;
  for (const POINT& p : ink) inkRight = std::max<int>(inkRight, p.x), inkBottom = std::max<int>(inkBottom, p.y);

  // The offset where the drawn text matches best; then nothing else may be inked after it.
  int best = -1, bestX = 0, bestY = 0;
  for (int dy = -kRefHeight + 1; dy < 30; ++dy)
    for (int dx = 24; dx + inkRight < stripWidth; ++dx) {
      int hits = 0;
      for (const POINT& p : ink) {
        const int x = dx + p.x, y = dy + p.y;
        hits += y >= 0 && y < 30 && captured(x, y);
      }
      if (hits > best) best = hits, bestX = dx, bestY = dy;
    }
  EXPECT_GE(best * 10, static_cast<int>(ink.size()) * 9) << best << " of " << ink.size() << " ink pixels match";
  int extra = 0;
  for (int y = 2; y < 28; ++y)  // inside the border rings
    for (int x = bestX; x < stripWidth; ++x) {
      // Light text on a dark ground reaches a pixel further at the threshold.
      const bool inBox = x <= bestX + inkRight + 1 && y >= bestY - 1 && y <= bestY + inkBottom + 1;
      extra += !inBox && captured(x, y);
    }
  EXPECT_LE(extra, 2) << "ink beside the title text";

  // The close button: its size, then its colours under the pointer and pressed.
  const POINT spot{outer.left + kWidth - 29, outer.top + 28};
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, spot);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(spot.x, spot.y) == 0xD44027u; }, 5000))
      << "hover: 0x" << std::hex << ScreenPixel(spot.x, spot.y);
  EXPECT_EQ(ScreenPixel(outer.left + kWidth - 31, outer.top + 28), ground) << "left of a 30-pixel button";
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(spot.x, spot.y) == 0xA62A15u; }, 5000))
      << "pressed: 0x" << std::hex << ScreenPixel(spot.x, spot.y);
  // Released off the button: no close.
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, {outer.left + 60, outer.top + 70});
  PumpFor(100);
  SendMouse(MOUSEEVENTF_LEFTUP);
  PumpFor(100);
  ASSERT_TRUE(IsWindowLoaded(MainWindow));

  // The two border rings, each blended over what lies beneath: the title's ground, the body.
  const COLORREF faceColor = GetSysColor(COLOR_BTNFACE);
  const unsigned face = GetRValue(faceColor) << 16 | GetGValue(faceColor) << 8 | GetBValue(faceColor);
  auto over = [](std::uint32_t argb, unsigned under) {
    const unsigned alpha = argb >> 24;
    unsigned rgb = 0;
    for (int shift : {16, 8, 0})
      rgb |= (((argb >> shift & 0xFF) * alpha + (under >> shift & 0xFF) * (255 - alpha) + 127) / 255) << shift;
    return rgb;
  };
  const struct {
    POINT at;
    std::uint32_t argb;
    unsigned under;
  } rings[] = {
      {{60, 0}, 0x96808080, ground},          {{60, 1}, 0x8CFFFFFF, ground},
      {{0, 80}, 0x96808080, face},            {{1, 80}, 0x8CFFFFFF, face},
      {{kWidth - 1, 80}, 0x96808080, face},   {{kWidth - 2, 80}, 0x8CFFFFFF, face},
      {{100, kHeight - 1}, 0x96808080, face}, {{100, kHeight - 2}, 0x8CFFFFFF, face},
  };
  for (const auto& ring : rings)
    EXPECT_TRUE(ColorNear(image.At(ring.at.x, ring.at.y), over(ring.argb, ring.under), 1))
        << ring.at.x << "," << ring.at.y << ": 0x" << std::hex << image.At(ring.at.x, ring.at.y) << ", not 0x"
        << over(ring.argb, ring.under);
}

TEST_F(MainWindowLookTest, Screenshot) {
  const ScreenImage image = CaptureReady();
  ASSERT_EQ(image.Width, kWidth);
  ASSERT_EQ(image.Height, kHeight);
  const std::wstring path = ArtifactPath(L"main-window.png");
  EXPECT_TRUE(WritePng(path, image)) << "cannot write the screenshot";

  // What was captured is the framed window, not whatever lay there before: the title area
  // is one dark colour left and right of the text, and the body is the button face.
  const unsigned titleLeft = image.At(3, 27);
  const unsigned titleRight = image.At(kWidth - 40, 3);
  EXPECT_EQ(titleLeft, titleRight);
  EXPECT_LT((titleLeft >> 16 & 0xFF) + (titleLeft >> 8 & 0xFF) + (titleLeft & 0xFF), 3u * 0x60) << "a dark title";
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(image.At(100, 36), static_cast<unsigned>(GetRValue(face) << 16 | GetGValue(face) << 8 | GetBValue(face)));
  EXPECT_EQ(image.At(kWidth - 25, 25), titleRight) << "the close button in its normal look";
}

}  // namespace
