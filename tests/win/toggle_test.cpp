// The start/stop toggle on the program's real windows: where it puts the main window and
// the overlay, what the caption and the flicker state become, keep-on-top and F3.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/globals.h"
#include "app/program_ids.h"
#include "app/toggle.h"
#include "app_windows.h"
#include "desktop_probe.h"
#include "forms/forms.h"
#include "forms/handlers.h"
#include "runtime/window_runtime.h"
#include "utility/hotkeys.h"
#include "utility/window_style.h"
#include "win_test_support.h"

namespace {

// SetUp gives GameWindowTitle this title and game_ a window that carries it, so the toggle finds a
// real game window.
constexpr const char* kGameTitle = "toggle test game";

WindowRect RectOfUnit(UnitId window) {
  return {ReadControlProperty(window, PropertyKind::Left), ReadControlProperty(window, PropertyKind::Top),
          ReadControlProperty(window, PropertyKind::Width), ReadControlProperty(window, PropertyKind::Height)};
}

WindowRect RectOfControl(UnitId window, UnitId control) {
  return {ReadControlProperty(window, control, PropertyKind::Left), ReadControlProperty(window, control, PropertyKind::Top),
          ReadControlProperty(window, control, PropertyKind::Width),
          ReadControlProperty(window, control, PropertyKind::Height)};
}

Text Caption() { return ReadControlProperty<Text>(MainWindow, 按钮1, PropertyKind::Caption); }
int FlickerState() { return ReadControlProperty(MainWindow, 选择框1, PropertyKind::Checked); }
int OverlayVisible() { return ReadControlProperty(OverlayWindow, PropertyKind::Visible); }

class Toggle : public ::testing::Test {
 protected:
  // Each layout's first two values become the overlay's width and height; the third is added to
  // the game's top and the fourth to its left. For example, Beauty with the game at (100, 200)
  // gives {160, 250, 300, 400}.
  void SetUp() override {
    ASSERT_TRUE(LoadProgramWindows());
    WriteControlProperty(MainWindow, PropertyKind::Visible, 1);
    GameWindowTitle = kGameTitle;
    SetGameLayout(BeautyGameLayout, {300, 400, 50, 60});
    SetGameLayout(EveryoneGameLayout, {120, 80, 10, 20});
  }
  void TearDown() override { UnloadProgramWindows(); }

  // A top-level window at (100, 200), 500 by 520, carrying the game title.
  ColorWindow game_{Wide(kGameTitle), 100, 200, 500, 520, 0x336699};
};

// One game choice per case, with the overlay rectangle it must produce.
struct PlacementCase {
  const char* name;
  bool beauty, everyone;
  WindowRect overlay;
};

class TogglePlacement : public Toggle, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(TogglePlacement, StartPutsBothWindowsAtTheGame) {
  WriteControlProperty(MainWindow, 美女找茬, PropertyKind::Checked, GetParam().beauty ? 1 : 0);
  WriteControlProperty(MainWindow, 大家来找茬, PropertyKind::Checked, GetParam().everyone ? 1 : 0);
  // As the start-up sequence leaves it: the main window on top, above the overlay.
  SetWindowTopmost(WindowHandleOf(MainWindow), true);
  OnStartStopClicked();

  // Starting sets the running caption and checks 选择框1, but leaves the overlay hidden.
  EXPECT_EQ(Caption(), kRunningCaption);
  EXPECT_EQ(FlickerState(), 1);
  EXPECT_EQ(OverlayVisible(), 0);
  EXPECT_EQ(GameWindowHandle, game_.Handle());
  EXPECT_EQ(GameWindowRect.Get(), (WindowRect{100, 200, 500, 520}));
  const WindowRect main = RectOfUnit(MainWindow);
  EXPECT_EQ(main.Left, 100);
  EXPECT_EQ(main.Top, 200);
  EXPECT_EQ(RectOfUnit(OverlayWindow), GetParam().overlay);
  // The canvas follows the overlay's size.
  EXPECT_EQ(RectOfControl(OverlayWindow, 画板1), (WindowRect{0, 0, GetParam().overlay.Width, GetParam().overlay.Height}));
  // The overlay is in the topmost band, above the main window that it may overlap.
  EXPECT_NE(GetWindowLongPtrW(WindowHandleOf(OverlayWindow), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  // Walks down the z-order from the overlay; meeting the main window proves it lies below.
  bool mainBelow = false;
  for (HWND h = GetWindow(WindowHandleOf(OverlayWindow), GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT))
    mainBelow |= h == WindowHandleOf(MainWindow);
  EXPECT_TRUE(mainBelow);
}

// With both games checked, Beauty's layout wins.
INSTANTIATE_TEST_SUITE_P(
    Games, TogglePlacement,
    ::testing::Values(PlacementCase{"Beauty", true, false, {160, 250, 300, 400}},
                      PlacementCase{"Everyone", false, true, {120, 210, 120, 80}},
                      PlacementCase{"BothChoosesBeauty", true, true, {160, 250, 300, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Toggle, NeitherGameChosenStillStartsButLeavesTheOverlayAlone) {
  WriteControlProperty(MainWindow, 美女找茬, PropertyKind::Checked, 0);
  WriteControlProperty(MainWindow, 大家来找茬, PropertyKind::Checked, 0);
  // With no game chosen, the overlay keeps the rectangle it had before the click, while the main
  // window still moves to the game.
  const WindowRect before = RectOfUnit(OverlayWindow);
  OnStartStopClicked();
  EXPECT_EQ(FlickerState(), 1);
  EXPECT_EQ(RectOfUnit(MainWindow).Left, 100);
  EXPECT_EQ(RectOfUnit(MainWindow).Top, 200);
  EXPECT_EQ(RectOfUnit(OverlayWindow), before);
}

TEST_F(Toggle, WithoutTheGameWindowEverythingIsMeasuredFromTheScreenCorner) {
  GameWindowTitle = "no window has this title";
  OnStartStopClicked();
  EXPECT_EQ(GameWindowHandle, nullptr);
  EXPECT_EQ(GameWindowRect.Get(), WindowRect{});
  EXPECT_EQ(RectOfUnit(MainWindow).Left, 0);
  EXPECT_EQ(RectOfUnit(MainWindow).Top, 0);
  // The Beauty layout measured from (0, 0): 0 + 60 and 0 + 50.
  EXPECT_EQ(RectOfUnit(OverlayWindow), (WindowRect{60, 50, 300, 400}));
  EXPECT_EQ(FlickerState(), 1);
}

TEST_F(Toggle, TwoRunsComeBackToStoppedWithTheMainWindowAtTheGame) {
  OnStartStopClicked();
  // Marking the overlay visible shows that stopping hides it again.
  WriteControlProperty(OverlayWindow, PropertyKind::Visible, 1);  // as the blink loop leaves it
  OnStartStopClicked();
  EXPECT_EQ(Caption(), kStoppedCaption);
  EXPECT_EQ(FlickerState(), 0);
  EXPECT_EQ(OverlayVisible(), 0);
  EXPECT_EQ(RectOfUnit(MainWindow).Left, 100);
  EXPECT_EQ(RectOfUnit(MainWindow).Top, 200);
}

TEST_F(Toggle, AnyOtherCaptionMeansRunningAndStops) {
  // Only the stopped caption starts the toggle. Each of these, the empty one included, is taken as
  // running, so the click stops.
  for (const char* caption : {"", "快捷：F3 开启找茬 ", "something else"}) {
    SCOPED_TRACE(caption);
    WriteControlProperty(MainWindow, 按钮1, PropertyKind::Caption, Text(caption));
    WriteControlProperty(MainWindow, 选择框1, PropertyKind::Checked, 1);
    OnStartStopClicked();
    EXPECT_EQ(Caption(), kStoppedCaption);
    EXPECT_EQ(FlickerState(), 0);
  }
}

TEST_F(Toggle, BeforeTheReplyItStartsWithZeroLayouts) {
  // An empty title and a cleared Beauty layout: the search still takes a window, and the overlay
  // gets zero size.
  GameWindowTitle.clear();
  BeautyGameLayout.Clear();
  OnStartStopClicked();
  EXPECT_EQ(FlickerState(), 1);
  EXPECT_NE(GameWindowHandle, nullptr) << "the first top-level window";
  const WindowRect game = GameWindowRect.Get();
  EXPECT_EQ(RectOfUnit(MainWindow).Left, std::clamp(game.Left, -32627, 32627));
  const WindowRect overlay = RectOfUnit(OverlayWindow);
  EXPECT_EQ(overlay.Width, 0);
  EXPECT_EQ(overlay.Height, 0);
}

TEST_F(Toggle, ThePlayerClickingTheButtonToggles) {
  // The button is enabled first, so that the click reaches the toggle through the button itself.
  WriteControlProperty(MainWindow, 按钮1, PropertyKind::Disabled, 0);
  SendMessageW(WindowHandleOf(按钮1), BM_CLICK, 0, 0);
  EXPECT_EQ(Caption(), kRunningCaption);
  SendMessageW(WindowHandleOf(按钮1), BM_CLICK, 0, 0);
  EXPECT_EQ(Caption(), kStoppedCaption);
}

TEST_F(Toggle, F3TogglesThroughTheHotKeyRegistryEvenWithTheButtonDisabled) {
  // Registration gives 1 on success. The hot key reaches the main window as a message, so each
  // press is followed by pumping until the caption changes.
  ASSERT_EQ(RegisterAppHotKey(WindowHandleOf(MainWindow), 0, VK_F3, OnF3HotKeyStub, kStartStopHotKeyId), 1);
  PressKey(VK_F3);
  EXPECT_TRUE(PumpUntil([] { return Caption() == kRunningCaption; }, 5000));
  PressKey(VK_F3);
  EXPECT_TRUE(PumpUntil([] { return Caption() == kStoppedCaption; }, 5000));
  // Unregistering lets later tests register F3 again.
  UnregisterHotKey(WindowHandleOf(MainWindow), kStartStopHotKeyId);
}

TEST_F(Toggle, KeepOnTopFollowsTheCheckBox) {
  HWND main = WindowHandleOf(MainWindow);
  // The window is made topmost first, so the first click, which unchecks 置顶, must take
  // WS_EX_TOPMOST away.
  SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  HWND keepOnTop = WindowHandleOf(置顶);
  SendMessageW(keepOnTop, BM_CLICK, 0, 0);
  EXPECT_EQ(ReadControlProperty(MainWindow, 置顶, PropertyKind::Checked), 0);
  EXPECT_EQ(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  // Leaving the topmost band must not hide the window.
  EXPECT_TRUE(IsWindowVisible(main));
  SendMessageW(keepOnTop, BM_CLICK, 0, 0);
  EXPECT_EQ(ReadControlProperty(MainWindow, 置顶, PropertyKind::Checked), 1);
  EXPECT_NE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
}

TEST_F(Toggle, TheHiddenFlickerBoxShowsOrHidesTheOverlayWhenClicked) {
  // OnBlinkCheckClicked copies 选择框1's state to the overlay's visibility: 1 shows it and 0 hides
  // it.
  for (int state : {1, 0}) {
    WriteControlProperty(MainWindow, 选择框1, PropertyKind::Checked, state);
    OnBlinkCheckClicked();
    EXPECT_EQ(OverlayVisible(), state);
  }
}

}  // namespace
