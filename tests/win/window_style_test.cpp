/*
 * Checks SetWindowTopmost and SetWindowLayered on real windows. Each test creates a hidden popup
 * of a private class through TestWindow, which destroys the window at scope end. It then calls the
 * function under test and lets PumpFor process messages where the change takes effect later.
 * Finally it reads back extended style bits, visibility, rectangle, activation or the stored
 * layered attributes. LayeredAttributes turns the alpha, colour key and flags the system stores
 * into a comparable Layered, and table-driven tests wrap each case in SCOPED_TRACE so a failure
 * names its case.
 */
#include "utility/window_style.h"

#include <gtest/gtest.h>

#include <optional>

#include "utility/window_lookup.h"
#include "win_test_support.h"

namespace {

// A plain class: a STATIC control would answer hit tests with HTTRANSPARENT by itself.
const wchar_t* ProbeClass() {
  // The lambda runs only on the first call, so the class is registered once per process.
  // RegisterClassW's result goes unchecked; a failed registration surfaces as CreateWindowExW
  // returning null, which every test asserts against.
  static const wchar_t* const name = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = L"DiffhawkStyleProbe";
    RegisterClassW(&windowClass);
    return L"DiffhawkStyleProbe";
  }();
  return name;
}

class TestWindow {
 public:
  // The default style lacks WS_VISIBLE, so the window starts hidden, which the topmost test
  // asserts before showing it. The rectangle is given by corners: the default is 200 by 100 at
  // (120, 80).
  explicit TestWindow(DWORD exStyle, DWORD style = WS_POPUP, RECT rect = {120, 80, 320, 180}) {
    window_ = CreateWindowExW(exStyle, ProbeClass(), L"style probe", style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  ~TestWindow() {
    if (window_) DestroyWindow(window_);
  }
  HWND get() const { return window_; }
  LONG_PTR ExStyle() const { return GetWindowLongPtrW(window_, GWL_EXSTYLE); }

 private:
  HWND window_ = nullptr;
};

struct Layered {
  COLORREF key;
  BYTE alpha;
  DWORD flags;
  friend bool operator==(const Layered&, const Layered&) = default;
};

std::optional<Layered> LayeredAttributes(HWND window) {
  // Pre-filled with values no case expects, so a field the call leaves unwritten fails the
  // comparison instead of matching by chance.
  Layered l{0xdeadbeef, 0xAB, 0xdeadbeef};
  // A failed call gives nullopt, which never equals an expected Layered.
  if (!GetLayeredWindowAttributes(window, &l.key, &l.alpha, &l.flags)) return std::nullopt;
  return l;
}

std::ostream& operator<<(std::ostream& out, const Layered& l) {
  // std::dec is restored after the hex key so alpha and flags print in decimal.
  return out << "{key " << std::hex << l.key << ", alpha " << std::dec << int(l.alpha) << ", flags " << l.flags << "}";
}

TEST(SetWindowTopmost, ShowsTheWindowAndSetsOrClearsTheTopmostBand) {
  struct Case {
    const char* name;
    DWORD initialExStyle;
    std::optional<int> on;  // nothing: the argument is left out
    bool topmost;
  };
  // The "on 2" case shows that any nonzero value counts as on; the omitted case shows that the
  // default clears the topmost band.
  const Case cases[] = {
      {"on true", 0, 1, true},
      {"on 2", 0, 2, true},
      {"on false", WS_EX_TOPMOST, 0, false},
      {"on omitted", WS_EX_TOPMOST, std::nullopt, false},
      {"on false, never topmost", 0, 0, false},
      {"on true, already topmost", WS_EX_TOPMOST, 1, true},
  };
  // Another window of this program is active before each call.
  TestWindow previous(0, WS_POPUP | WS_VISIBLE, {40, 40, 90, 90});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow window(c.initialExStyle);
    ASSERT_NE(window.get(), nullptr);
    ASSERT_FALSE(IsWindowVisible(window.get()));
    // Activating another window first lets the final activation check prove that the call itself
    // activated the new window.
    SetForegroundWindow(previous.get());
    PumpFor(10);
    ASSERT_EQ(GetActiveWindow(), previous.get());
    // Kept to show the call neither moves nor resizes the window.
    const WindowRect before = GetWindowRectRecord(window.get());

    const int result = c.on ? SetWindowTopmost(window.get(), *c.on) : SetWindowTopmost(window.get());
    PumpFor(10);
    EXPECT_NE(result, 0);
    EXPECT_TRUE(IsWindowVisible(window.get()));
    EXPECT_EQ(GetWindowRectRecord(window.get()), before);
    EXPECT_EQ((window.ExStyle() & WS_EX_TOPMOST) != 0, c.topmost);
    // The system's default activation applies: the window shown is the active one.
    EXPECT_EQ(GetActiveWindow(), window.get());
  }
}

TEST(SetWindowTopmost, FailsOnAHandleThatIsNoWindow) {
  // Seeding the last error with another value shows that ERROR_INVALID_WINDOW_HANDLE is set during
  // this failed call.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(SetWindowTopmost(nullptr, true), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(SetWindowLayered, ClickThroughKeepsTheOtherExtendedBits) {
  TestWindow window(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  ASSERT_NE(window.get(), nullptr);
  const LONG_PTR before = window.ExStyle();
  ASSERT_EQ(before & (WS_EX_LAYERED | WS_EX_TRANSPARENT), 0);

  EXPECT_NE(SetWindowLayered(window.get(), 128, 0, true), 0);
  EXPECT_EQ(window.ExStyle(), before | WS_EX_LAYERED | WS_EX_TRANSPARENT);
  // Repeating the call shows it is idempotent: the bits stay as after the first call.
  EXPECT_NE(SetWindowLayered(window.get(), 128, 0, true), 0);
  EXPECT_EQ(window.ExStyle(), before | WS_EX_LAYERED | WS_EX_TRANSPARENT);
}

TEST(SetWindowLayered, WithoutClickThroughTheStyleIsLayeredAlone) {
  TestWindow window(WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST);
  ASSERT_NE(window.get(), nullptr);
  EXPECT_NE(SetWindowLayered(window.get(), 200, 0, false), 0);
  // WS_EX_TOPMOST is a z-order state that the style write does not change.
  EXPECT_EQ(window.ExStyle() & ~static_cast<LONG_PTR>(WS_EX_TOPMOST), WS_EX_LAYERED);
  EXPECT_EQ(window.ExStyle() & WS_EX_TRANSPARENT, 0);
}

TEST(SetWindowLayered, FlagsFollowTheColourKeyThenTheAlpha) {
  struct Case {
    BYTE alpha;
    COLORREF key;
    bool clickThrough;
    Layered expected;
  };
  const COLORREF magenta = RGB(255, 0, 255);
  // A nonzero key sets LWA_COLORKEY and adds LWA_ALPHA only for nonzero alpha, so magenta with
  // alpha 0 gives LWA_COLORKEY alone and with alpha 1 both; with key 0, LWA_ALPHA is set even for
  // alpha 0.
  const Case cases[] = {
      {0, 0, false, {0, 0, LWA_ALPHA}},  // every argument omitted: fully transparent
      {225, 0, true, {0, 225, LWA_ALPHA}},
      {255, 0, false, {0, 255, LWA_ALPHA}},
      {0, magenta, false, {magenta, 0, LWA_COLORKEY}},
      {1, magenta, false, {magenta, 1, LWA_COLORKEY | LWA_ALPHA}},
      {128, RGB(0, 255, 0), true, {RGB(0, 255, 0), 128, LWA_COLORKEY | LWA_ALPHA}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "alpha " << int(c.alpha) << " key " << std::hex << c.key);
    TestWindow window(0);
    ASSERT_NE(window.get(), nullptr);
    EXPECT_NE(SetWindowLayered(window.get(), c.alpha, c.key, c.clickThrough), 0);
    EXPECT_EQ(LayeredAttributes(window.get()), c.expected);
  }
}

TEST(SetWindowLayered, EveryArgumentOmitted) {
  TestWindow window(WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT);
  ASSERT_NE(window.get(), nullptr);
  EXPECT_NE(SetWindowLayered(window.get()), 0);
  // The omitted arguments act like alpha 0, key 0 and no click-through, and the extended style is
  // replaced by WS_EX_LAYERED alone.
  EXPECT_EQ(window.ExStyle(), WS_EX_LAYERED);
  EXPECT_EQ(LayeredAttributes(window.get()), (Layered{0, 0, LWA_ALPHA}));
}

TEST(SetWindowLayered, TheOverlaysStartUpCallMakesItClickThrough) {
  // A window below and the overlay above it at the same place, as over the game.
  TestWindow below(0, WS_POPUP | WS_VISIBLE, {300, 300, 500, 420});
  TestWindow overlay(WS_EX_TOOLWINDOW, WS_POPUP, {300, 300, 500, 420});
  ASSERT_NE(below.get(), nullptr);
  ASSERT_NE(overlay.get(), nullptr);
  SetWindowTopmost(overlay.get(), true);
  PumpFor(20);
  // (400, 360) is the middle of both rectangles: (300 + 500) / 2 and (300 + 420) / 2.
  const POINT centre{400, 360};
  // The overlay must catch the point before the call, so the final check shows that the call, not
  // the window class, makes it click-through.
  ASSERT_EQ(WindowFromPoint(centre), overlay.get());
  const LONG_PTR before = overlay.ExStyle();

  EXPECT_NE(SetWindowLayered(overlay.get(), 225, 0, true), 0);
  PumpFor(20);
  EXPECT_EQ(overlay.ExStyle(), before | WS_EX_LAYERED | WS_EX_TRANSPARENT);
  EXPECT_EQ(LayeredAttributes(overlay.get()), (Layered{0, 225, LWA_ALPHA}));
  EXPECT_TRUE(IsWindowVisible(overlay.get()));
  EXPECT_EQ(WindowFromPoint(centre), below.get());
}

TEST(SetWindowLayered, FailsOnAHandleThatIsNoWindow) {
  EXPECT_EQ(SetWindowLayered(nullptr, 225, 0, true), 0);
}

}  // namespace
