/*
 * Tests that AttachSkinFrame takes over a captioned, sizing, hidden window: it strips the system
 * frame so the whole window is client area, answers hit tests with a title band and a close
 * button, paints the button's normal, hover and pressed looks, and on a click released on the
 * button both calls the handler with kSkinFrameCloseClicked and sends WM_CLOSE. The probe window's
 * procedure and the handlers write into file-wide logs that SetUp clears before each test. Tests
 * that use real mouse input first raise the window topmost, then read its colours back from the
 * screen. Separate tests check that the Chinese caption fonts draw real, unbroken glyphs and that
 * LoadProgramIcon hands the caller an icon of the asked size.
 */
#include "runtime/skin_frame.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "runtime/codepage.h"
#include "runtime/program_icon.h"
#include "desktop_probe.h"
#include "gdi_objects.h"
#include "screen_pixels.h"
#include "win_test_support.h"

namespace {

// Outer size of the probe window; after attaching, the tests expect it unchanged and equal to the
// client size, so the close button spans x 181..210 and the title band rows 0..29.
constexpr int kWidth = 211;
constexpr int kHeight = 137;
// Registered again by every CreateMainLikeWindow; once the class exists, RegisterClassExW fails
// and the existing class is used.
constexpr wchar_t kClassName[] = L"DiffhawkFrameProbe";

// What the probe window's own procedure saw.
struct ProbeLog {
  // Each WM_CLOSE that reached ProbeProc, which is how a close requested by the frame shows.
  int Closes = 0;
  int ShowWindows = 0;
  // Counted only by OuterProc, for WM_APP + 7.
  int Custom = 0;
};
// Globals, because the window procedures and the handler callbacks are plain functions with no
// context to write into.
ProbeLog gLog;
std::vector<std::int32_t> gEventsA;
// A second log, so re-attaching can show which handler received the event.
std::vector<std::int32_t> gEventsB;

void RecordEventA(std::int32_t code) { gEventsA.push_back(code); }
void RecordEventB(std::int32_t code) { gEventsB.push_back(code); }

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      ++gLog.Closes;
      return 0;  // kept alive, so the test can look at it afterwards
    // Counted, then passed on; a non-zero count after attaching would mean the window was shown,
    // if only briefly.
    case WM_SHOWWINDOW:
      ++gLog.ShowWindows;
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterProbeClass() {
  WNDCLASSEXW cls{sizeof cls};
  cls.lpfnWndProc = ProbeProc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = kClassName;
  RegisterClassExW(&cls);
}

// The main window's shape before the frame takes it over: a caption without system menu and
// a sizing frame, 211 × 137 outside, centred, hidden.
HWND CreateMainLikeWindow() {
  RegisterProbeClass();
  // Integer centring, e.g. a 1920-pixel-wide screen gives (1920 - 211) / 2 = 854.
  const int left = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
  // No WS_VISIBLE, so the window starts hidden; no WS_SYSMENU, matching the main window's caption.
  return CreateWindowExW(0, kClassName, L"Diffhawk", WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN, left, top, kWidth,
                         kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Every setting not set here, including the close button's hover and pressed colours, keeps its
// default.
SkinFrameSettings MainSettings() {
  SkinFrameSettings settings;
  settings.Title = "Diffhawk 辅助工具";
  settings.FontFace = "宋体";
  settings.FontSize = 12;
  return settings;
}

// COLORREF holds 0x00BBGGRR, so the bytes are swapped into ScreenPixel's order: RGB(0x12, 0x34,
// 0x56) is stored as 0x563412 and returned as 0x123456.
unsigned Rrggbb(COLORREF color) {
  return (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

// Offsets from the outer rectangle; once the frame is attached, these are also client coordinates,
// since the first test shows the client origin is the window's corner.
POINT ScreenPointOf(HWND window, int x, int y) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return {rect.left + x, rect.top + y};
}

// Returns false if the cursor has not reached exactly that point within 5 seconds.
bool MoveMouseTo(POINT at) {
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, at);
  return PumpUntil(
      [&] {
        POINT now{};
        GetCursorPos(&now);
        return now.x == at.x && now.y == at.y;
      },
      5000);
}

class SkinFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    // Reset here because the logs outlive each test.
    gLog = {};
    gEventsA.clear();
    gEventsB.clear();
    window_ = CreateMainLikeWindow();
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    // A test that stops while the button is held would otherwise leave the mouse captured.
    if (GetCapture() == window_) ReleaseCapture();
    if (IsWindow(window_)) DestroyWindow(window_);
    // Lets the messages of the destruction run before the next test.
    PumpFor(50);
  }

  // Shows the framed window on top of everything, for real input and for reading its pixels.
  void ShowOnTop() {
    // Topmost and shown, because PixelAt reads the screen and must not see another window on top.
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(window_);
    UpdateWindow(window_);
    PumpFor(200);
  }

  // The colour shown at a point of the window, 0xRRGGBB.
  unsigned PixelAt(int x, int y) const {
    const POINT at = ScreenPointOf(window_, x, y);
    return ScreenPixel(at.x, at.y);
  }

  // A spot in the close button's ground, clear of the cross and the borders.
  POINT CloseGroundSpot() const { return {kWidth - 30 + 5, 25}; }
  // Centre of the 30 × 30 close button at the title band's right end: (196, 15).
  POINT CloseCentre() const { return {kWidth - 15, 15}; }

  HWND window_ = nullptr;
};

TEST_F(SkinFrameTest, AttachingLeavesTheWindowHiddenAndTakesAwayTheSystemFrame) {
  ASSERT_FALSE(IsWindowVisible(window_));
  ASSERT_TRUE(AttachSkinFrame(window_, MainSettings(), RecordEventA));
  // Lets anything the attachment posted run before the checks.
  PumpFor(100);

  EXPECT_FALSE(IsWindowVisible(window_));
  EXPECT_EQ(gLog.ShowWindows, 0);
  const auto style = GetWindowLongPtrW(window_, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, 0);
  EXPECT_EQ(style & WS_THICKFRAME, 0);
  EXPECT_EQ(style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);

  RECT outer{}, client{};
  GetWindowRect(window_, &outer);
  GetClientRect(window_, &client);
  EXPECT_EQ(outer.right - outer.left, kWidth);
  EXPECT_EQ(outer.bottom - outer.top, kHeight);
  EXPECT_EQ(client.right, kWidth) << "the client area is the whole window";
  EXPECT_EQ(client.bottom, kHeight);
  // The client origin maps onto the outer corner only if no border or caption is left.
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  EXPECT_EQ(origin.x, outer.left);
  EXPECT_EQ(origin.y, outer.top);
}

TEST_F(SkinFrameTest, AttachingFailsForWindowsItCannotTakeOver) {
  EXPECT_FALSE(AttachSkinFrame(nullptr, MainSettings(), RecordEventA));

  // A handle of a window that has already been destroyed.
  HWND gone = CreateMainLikeWindow();
  ASSERT_NE(gone, nullptr);
  DestroyWindow(gone);
  EXPECT_FALSE(AttachSkinFrame(gone, MainSettings(), RecordEventA));

  // A window of another thread: subclassing works only on the owning thread.
  std::atomic<HWND> foreign{nullptr};
  std::atomic<bool> done{false};
  // The owning thread keeps pumping its own messages until done, so its window stays alive and
  // responsive while this thread tries to attach.
  std::thread owner([&] {
    foreign = CreateMainLikeWindow();
    while (!done) PumpFor(10);
    DestroyWindow(foreign);
  });
  ASSERT_TRUE(PumpUntil([&] { return foreign.load() != nullptr; }, 5000));
  EXPECT_FALSE(AttachSkinFrame(foreign, MainSettings(), RecordEventA));
  // Failing must not have stripped the caption either.
  EXPECT_NE(GetWindowLongPtrW(foreign, GWL_STYLE) & WS_CAPTION, 0) << "the foreign window was left as it was";
  done = true;
  owner.join();
}

TEST_F(SkinFrameTest, HitTestsGiveTheTitleAreaAndNoSizingEdges) {
  ASSERT_TRUE(AttachSkinFrame(window_, MainSettings(), RecordEventA));
  struct Case {
    const char* where;
    int x, y;
    LRESULT expected;
  };
  // The title band is rows 0..29 left of the button, at most x = kWidth - 31 = 180; the button and
  // all points from row 30 down are HTCLIENT, so no edge or corner yields a sizing code.
  const Case cases[] = {
      {"title, left of the text", 10, 10, HTCAPTION},
      {"title, middle", 100, 15, HTCAPTION},
      {"title, last row", 100, 29, HTCAPTION},
      {"title, next to the close button", kWidth - 31, 15, HTCAPTION},
      {"top-left corner", 0, 0, HTCAPTION},
      {"top edge", 60, 0, HTCAPTION},
      {"close button, centre", kWidth - 15, 15, HTCLIENT},
      {"close button, top-left pixel", kWidth - 30, 0, HTCLIENT},
      {"close button, bottom-right pixel", kWidth - 1, 29, HTCLIENT},
      {"below the close button", kWidth - 15, 30, HTCLIENT},
      {"first row under the title", 100, 30, HTCLIENT},
      {"left edge", 0, 70, HTCLIENT},
      {"right edge", kWidth - 1, 70, HTCLIENT},
      {"bottom edge", 100, kHeight - 1, HTCLIENT},
      {"bottom-left corner", 0, kHeight - 1, HTCLIENT},
      {"bottom-right corner", kWidth - 1, kHeight - 1, HTCLIENT},
  };
  for (const Case& c : cases) {
    const POINT at = ScreenPointOf(window_, c.x, c.y);
    // WM_NCHITTEST takes screen coordinates, hence the conversion.
    EXPECT_EQ(SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), c.expected) << c.where;
  }
}

TEST_F(SkinFrameTest, ClickingTheCloseButtonRequestsACloseOnlyWhenReleasedOnIt) {
  struct Case {
    const char* what;
    POINT releaseAt;  // window coordinates
    int closes;
  };
  const Case cases[] = {
      {"released on the button", {kWidth - 15, 15}, 1},
      {"dragged off into the title before release", {60, 15}, 0},
      {"dragged off into the body before release", {kWidth - 15, 80}, 0},
  };
  ASSERT_TRUE(AttachSkinFrame(window_, MainSettings(), RecordEventA));
  ShowOnTop();
  for (const Case& c : cases) {
    gLog.Closes = 0;
    gEventsA.clear();
    ASSERT_TRUE(MoveMouseTo(ScreenPointOf(window_, CloseCentre().x, CloseCentre().y))) << c.what;
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    // The frame takes the mouse capture on the press; without it, the release elsewhere would
    // never reach the window.
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == window_; }, 5000)) << c.what << ": the press was not taken";
    ASSERT_TRUE(MoveMouseTo(ScreenPointOf(window_, c.releaseAt.x, c.releaseAt.y))) << c.what;
    SendMouse(MOUSEEVENTF_LEFTUP);
    // Ends as soon as a close arrives or the capture is let go.
    PumpUntil([&] { return gLog.Closes > 0 || GetCapture() != window_; }, 5000);
    PumpFor(200);
    EXPECT_EQ(gLog.Closes, c.closes) << c.what;
    // c.closes copies of the event: one for a release on the button, an empty vector otherwise.
    EXPECT_EQ(gEventsA, std::vector<std::int32_t>(c.closes, kSkinFrameCloseClicked)) << c.what;
    EXPECT_NE(GetCapture(), window_) << c.what;
  }
  EXPECT_TRUE(IsWindow(window_)) << "the frame only requests the close; the window decides";
}

TEST_F(SkinFrameTest, CloseButtonShowsHoverAndPressedColours) {
  const SkinFrameSettings settings = MainSettings();
  ASSERT_TRUE(AttachSkinFrame(window_, settings, RecordEventA));
  ShowOnTop();
  const POINT spot = CloseGroundSpot();
  // Read from the title band left of the button, so "normal" means the button ground shows the
  // title's colour through it.
  const unsigned titleGround = PixelAt(kWidth - 40, 3);
  // Polls for up to 5 seconds, since each repaint after a mouse change comes asynchronously.
  auto groundIs = [&](unsigned expected) { return PumpUntil([&] { return PixelAt(spot.x, spot.y) == expected; }, 5000); };

  ASSERT_TRUE(MoveMouseTo(ScreenPointOf(window_, 60, 70)));
  EXPECT_TRUE(groundIs(titleGround)) << "normal: a transparent ground, got 0x" << std::hex << PixelAt(spot.x, spot.y);
  EXPECT_EQ(PixelAt(CloseCentre().x, CloseCentre().y), 0xFFFFFFu) << "the cross is white";

  ASSERT_TRUE(MoveMouseTo(ScreenPointOf(window_, spot.x, spot.y)));
  EXPECT_TRUE(groundIs(Rrggbb(settings.CloseHoverColor))) << "hover, got 0x" << std::hex << PixelAt(spot.x, spot.y);
  EXPECT_EQ(PixelAt(CloseCentre().x, CloseCentre().y), 0xFFFFFFu);

  SendMouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_TRUE(groundIs(Rrggbb(settings.ClosePressedColor))) << "pressed, got 0x" << std::hex << PixelAt(spot.x, spot.y);

  // Still pressed but off the button: it shows the ground, and releasing there closes nothing.
  ASSERT_TRUE(MoveMouseTo(ScreenPointOf(window_, 60, 70)));
  // While the press is held off the button, the button shows the normal ground again.
  EXPECT_TRUE(groundIs(titleGround)) << "pressed elsewhere, got 0x" << std::hex << PixelAt(spot.x, spot.y);
  SendMouse(MOUSEEVENTF_LEFTUP);
  PumpFor(200);
  EXPECT_EQ(gLog.Closes, 0);

  // Leaving the button into the title area (not client area) also ends the hover.
  ASSERT_TRUE(MoveMouseTo(ScreenPointOf(window_, spot.x, spot.y)));
  EXPECT_TRUE(groundIs(Rrggbb(settings.CloseHoverColor)));
  ASSERT_TRUE(MoveMouseTo(ScreenPointOf(window_, 60, 15)));
  EXPECT_TRUE(groundIs(titleGround)) << "after leaving into the title, got 0x" << std::hex << PixelAt(spot.x, spot.y);
}

TEST_F(SkinFrameTest, DraggingTheTitleAreaMovesTheWindow) {
  ASSERT_TRUE(AttachSkinFrame(window_, MainSettings(), RecordEventA));
  ShowOnTop();
  RECT before{};
  GetWindowRect(window_, &before);
  // A point in the title band, so the press starts the system's move loop.
  const POINT grab = ScreenPointOf(window_, 70, 12);
  constexpr int kDx = 43, kDy = 37;
  ASSERT_TRUE(MoveMouseTo(grab));

  // The system's move loop runs inside this thread's dispatch, so the input comes from another thread.
  std::atomic<bool> sent{false};
  std::thread hand([&] {
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    for (int step = 1; step <= 4; ++step) {
      Sleep(60);
      // Four steps, each reaching a quarter of the way: step 1 is (10, 9) from the grab, step 4
      // the full (43, 37).
      SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, {grab.x + kDx * step / 4, grab.y + kDy * step / 4});
    }
    Sleep(100);
    SendMouse(MOUSEEVENTF_LEFTUP);
    sent = true;
  });
  // Keeps dispatching here while the other thread sends, so the move loop runs and sees its input.
  PumpUntil([&] { return sent.load(); }, 10000);
  hand.join();
  RECT after{};
  PumpUntil(
      [&] {
        GetWindowRect(window_, &after);
        return after.left == before.left + kDx && after.top == before.top + kDy;
      },
      5000);
  EXPECT_EQ(after.left, before.left + kDx);
  EXPECT_EQ(after.top, before.top + kDy);
  EXPECT_EQ(after.right - after.left, kWidth) << "moved, not resized";
  EXPECT_EQ(after.bottom - after.top, kHeight);
  EXPECT_EQ(gLog.Closes, 0);
}

TEST_F(SkinFrameTest, RepaintingLeaksNoGdiObjects) {
  ASSERT_TRUE(AttachSkinFrame(window_, MainSettings(), RecordEventA));
  ShowOnTop();
  const LPARAM onButton = MAKELPARAM(CloseCentre().x, CloseCentre().y);
  auto repaint = [&](int times) {
    for (int i = 0; i < times; ++i) {
      // Alternate the hover look so the close button's colour changes each time.
      SendMessageW(window_, WM_MOUSEMOVE, 0, i % 2 ? onButton : MAKELPARAM(60, 70));
      InvalidateRect(window_, nullptr, TRUE);
      // Forces WM_PAINT at once instead of leaving it to the queue.
      UpdateWindow(window_);
    }
    PumpFor(50);
  };
  // The baseline is taken after ten repaints, so objects kept from the first paints do not count
  // as leaks.
  repaint(10);
  const int before = GdiObjectsInUse();
  ASSERT_GT(before, 0);
  repaint(300);
  EXPECT_EQ(GdiObjectsInUse(), before);
}

TEST_F(SkinFrameTest, AttachingAgainReplacesTheHandler) {
  ASSERT_TRUE(AttachSkinFrame(window_, MainSettings(), RecordEventA));
  ASSERT_TRUE(AttachSkinFrame(window_, MainSettings(), RecordEventB));
  const LPARAM at = MAKELPARAM(CloseCentre().x, CloseCentre().y);
  // Posted, not sent, so both messages go through the queue in order once the pump runs.
  PostMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(window_, WM_LBUTTONUP, 0, at);
  ASSERT_TRUE(PumpUntil([] { return gLog.Closes > 0; }, 5000));
  PumpFor(100);
  // Two attachments must not stack two subclasses that would each request a close.
  EXPECT_EQ(gLog.Closes, 1) << "one close, not one per attachment";
  EXPECT_TRUE(gEventsA.empty());
  EXPECT_EQ(gEventsB, std::vector<std::int32_t>{kSkinFrameCloseClicked});
}

// A later subclass that replaces the window procedure outright, as the hot-key registry does.
WNDPROC gReplacedProc = nullptr;
// Handles WM_APP + 7 itself and forwards every other message to whatever procedure it replaced,
// which here is the frame's.
LRESULT CALLBACK OuterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP + 7) {
    ++gLog.Custom;
    return 0;
  }
  return CallWindowProcW(gReplacedProc, window, message, wParam, lParam);
}

TEST_F(SkinFrameTest, KeepsWorkingUnderALaterWindowProcedureReplacement) {
  ASSERT_TRUE(AttachSkinFrame(window_, MainSettings(), RecordEventA));
  // SetWindowLongPtrW returns the previous procedure, which OuterProc needs in order to forward.
  gReplacedProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OuterProc)));
  ASSERT_NE(gReplacedProc, nullptr);

  SendMessageW(window_, WM_APP + 7, 0, 0);
  EXPECT_EQ(gLog.Custom, 1);
  const POINT title = ScreenPointOf(window_, 50, 10);
  // The hit test still goes through the frame beneath the outer procedure.
  EXPECT_EQ(SendMessageW(window_, WM_NCHITTEST, 0, MAKELPARAM(title.x, title.y)), HTCAPTION);
  const LPARAM at = MAKELPARAM(CloseCentre().x, CloseCentre().y);
  PostMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(window_, WM_LBUTTONUP, 0, at);
  ASSERT_TRUE(PumpUntil([] { return gLog.Closes > 0; }, 5000));
  EXPECT_EQ(gEventsA, std::vector<std::int32_t>{kSkinFrameCloseClicked});

  // Destruction must still go through cleanly with the frame's subclass sitting under a replaced
  // procedure.
  EXPECT_TRUE(DestroyWindow(window_));
  PumpFor(50);
  EXPECT_FALSE(IsWindow(window_));
}

// One character drawn black on white in a 32 × 32 image.
std::vector<std::uint32_t> RenderCharacter(HFONT font, wchar_t character) {
  // Drawn at offset (4, 4) in the 32 × 32 image; the tests only compare the returned pixels and
  // look for non-white ones.
  return RenderText(font, std::wstring(1, character), 32, 32, {4, 4}).Pixels;
}

// The main window's choice face, as its description makes it.
HFONT CreateChoiceFont() {
  return CreateFontW(-12, 0, 0, 0, 400, FALSE, FALSE, FALSE, GB2312_CHARSET, 3, 2, 1, 0x22,
                     WideFromGbk("微软雅黑").c_str());
}

// The font is not owned; each test deletes the fonts it created and leaves the stock font alone.
struct Face {
  const char* name;
  HFONT font;
};

TEST(SkinFrameFonts, ChineseCaptionsDrawAsGlyphsNotBoxes) {
  // Under Wine the prefix maps the Chinese faces to an installed CJK font; without a CJK
  // font every caption draws as a row of boxes, which is what a private-use character gives.
  HFONT songti12pt = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                 WideFromGbk("宋体").c_str());
  HFONT yahei = CreateChoiceFont();
  const Face faces[] = {
      {"title face", songti12pt},
      {"choice face", yahei},
      {"default GUI font", static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))},
  };
  const std::wstring captions = WideFromGbk("辅助工具大家来找茬美女窗口置顶频率快捷：开启游戏");
  for (const Face& face : faces) {
    ASSERT_NE(face.font, nullptr) << face.name;
    // A private-use character has no glyph, so its rendering is the reference "box".
    const auto missing = RenderCharacter(face.font, L'\xE000');
    for (wchar_t character : captions) {
      const auto drawn = RenderCharacter(face.font, character);
      ASSERT_FALSE(drawn.empty());
      EXPECT_TRUE(drawn != missing) << face.name << ": U+" << std::hex << static_cast<int>(character) << " is a box";
      // Also rejects a character that left the image all white, which matching the box would not
      // catch.
      EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](std::uint32_t p) { return p != 0xFFFFFF; }))
          << face.name << ": U+" << std::hex << static_cast<int>(character) << " drew nothing";
    }
  }
  // Only the two created fonts are deleted; the stock object is not.
  DeleteObject(songti12pt);
  DeleteObject(yahei);
}

TEST(SkinFrameFonts, SmallCaptionsKeepEveryStroke) {
  // The controls' captions are 11 and 12 pixels high. A font whose small sizes lose strokes
  // (Wine draws some embedded bitmaps so) turns 口, a closed square, into an open one.
  HFONT yahei = CreateChoiceFont();
  const Face faces[] = {
      {"choice face", yahei},
      {"default GUI font", static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))},
  };
  // The first wide character of the converted string.
  const wchar_t square = WideFromGbk("口")[0];
  for (const Face& face : faces) {
    const auto pixels = RenderCharacter(face.font, square);
    ASSERT_EQ(pixels.size(), 32u * 32u);
    // A pixel counts as ink when its low byte is below 0xD0, so faint anti-aliased edges stay out.
    auto ink = [&](int x, int y) { return (pixels[static_cast<std::size_t>(y) * 32 + x] & 0xFF) < 0xD0; };
    // An empty box: if no pixel is inked, right - left stays negative and the next assertion
    // fails.
    int left = 32, top = 32, right = -1, bottom = -1;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (ink(x, y)) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GT(right - left, 4) << face.name << ": no square drawn";
    ASSERT_GT(bottom - top, 4) << face.name << ": no square drawn";
    // Each side of the square: a stroke along most of it, within a pixel of its edge.
    auto rowInked = [&](int y0) {
      int best = 0;
      for (int y = y0 - 1; y <= y0 + 1; ++y) {
        int n = 0;
        for (int x = left; x <= right; ++x) n += y >= 0 && y < 32 && ink(x, y);
        best = std::max(best, n);
      }
      return best;
    };
    auto columnInked = [&](int x0) {
      int best = 0;
      for (int x = x0 - 1; x <= x0 + 1; ++x) {
        int n = 0;
        for (int y = top; y <= bottom; ++y) n += x >= 0 && x < 32 && ink(x, y);
        best = std::max(best, n);
      }
      return best;
    };
    const int width = right - left + 1, height = bottom - top + 1;
    // At least 70% of the side, in integers: a width of 9 needs 7 inked pixels, because 7 × 10 =
    // 70 ≥ 63.
    EXPECT_GE(rowInked(top + 1) * 10, width * 7) << face.name << ": top stroke";
    EXPECT_GE(rowInked(bottom - 1) * 10, width * 7) << face.name << ": bottom stroke";
    EXPECT_GE(columnInked(left + 1) * 10, height * 7) << face.name << ": left stroke";
    EXPECT_GE(columnInked(right - 1) * 10, height * 7) << face.name << ": right stroke";
  }
  DeleteObject(yahei);
}

TEST(SkinFrameIcon, LoadsAnIconOfTheAskedSize) {
  // Test programs carry no icon resource, so this is the system's fallback; Diffhawk.exe's own
  // icon is checked with its other resources.
  for (int size : {16, 32}) {
    // UniqueIcon owns the icon; release() hands it to the test, which then destroys it itself.
    UniqueIcon owner = LoadProgramIcon(size);
    ASSERT_TRUE(owner) << size;
    const HICON icon = owner.release();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    // A monochrome icon has no colour bitmap, so the mask's width is read instead; GetIconInfo's
    // bitmaps belong to the caller, hence the deletes.
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyIcon(icon)) << "the caller owns the icon";
  }
}

}  // namespace
