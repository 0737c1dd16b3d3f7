// The real main window, built by the runtime from its description, under its drawn frame:
// where its parts lie, what closing it through the frame does, and a screenshot kept as
// build/artifacts/main-window.png. This executable carries the program's icon and manifest,
// so the window looks as Diffhawk.exe's does.
#include <windows.h>

#include <gtest/gtest.h>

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

void SendMouse(DWORD flags, POINT at = {}) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    input.mi.dx = static_cast<LONG>((static_cast<long long>(at.x) * 65536 + width - 1) / width);
    input.mi.dy = static_cast<LONG>((static_cast<long long>(at.y) * 65536 + height - 1) / height);
  }
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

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

TEST_F(MainWindowLookTest, Screenshot) {
  // The pointer away from the window, so the close button shows its normal look.
  SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, {5, 5});
  PumpFor(100);
  ShowReady();
  const RECT outer = WindowRect();
  const ScreenImage image = CaptureScreen(outer);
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
