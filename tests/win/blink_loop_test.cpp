// The blink loop on its real worker thread against the program's real windows: the
// snapshot it puts on the canvas, the flips, a stop that leaves the overlay hidden, and a
// shut-down that ends the worker without a deadlock.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "app/blink_loop.h"
#include "app/globals.h"
#include "app/program_ids.h"
#include "app/toggle.h"
#include "app_windows.h"
#include "desktop_probe.h"
#include "forms/forms.h"
#include "forms/handlers.h"
#include "runtime/window_runtime.h"
#include "utility/screen_capture.h"
#include "win_test_support.h"

namespace {

constexpr const char* kGameTitle = "blink test game";
constexpr unsigned kGameColor = 0x20C040;   // where the snapshot is taken
constexpr unsigned kUnderColor = 0xC020B0;  // what the overlay covers
// The overlay lies over the second window, 100 x 80 at (620, 220).
constexpr int kProbeX = 670;
constexpr int kProbeY = 260;
// The snapshot, 100 x 80 at (130, 400) on the game.
constexpr RECT kSnapshot{130, 400, 230, 480};

void SetPeriod(const char* text) { WriteControlProperty(MainWindow, 组合框1, PropertyKind::EditText, Text(text)); }
bool OverlayShown() { return IsWindowVisible(WindowHandleOf(OverlayWindow)) != FALSE; }
ByteString Picture() { return ReadControlProperty<ByteString>(OverlayWindow, 画板1, PropertyKind::BackPicture); }

std::int32_t LittleEndian32(const ByteString& bytes, size_t at) {
  return static_cast<std::int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                   static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}


// The canvas's picture at the moment the overlay is first shown, read from inside the
// overlay's own window procedure: a picture written after the show, even within the same
// message, comes too late for what the player sees first.
struct PictureAtShow {
  PictureAtShow() : overlay(WindowHandleOf(OverlayWindow)) {
    seen.reset();
    previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(overlay, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordPicture)));
  }
  ~PictureAtShow() {
    if (IsWindow(overlay)) SetWindowLongPtrW(overlay, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  }
  PictureAtShow(const PictureAtShow&) = delete;
  PictureAtShow& operator=(const PictureAtShow&) = delete;

  static LRESULT CALLBACK RecordPicture(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SHOWWINDOW && wParam && !seen) seen = Picture();
    return CallWindowProcW(previous, window, message, wParam, lParam);
  }

  HWND overlay;
  static inline WNDPROC previous = nullptr;
  static inline std::optional<ByteString> seen;
};

// Pumps until the overlay's visibility has changed `wanted` times and `done`, when given,
// holds, or for at most `ms`; returns how often it changed. `done` sees every state. A
// loaded machine makes the flips come late, never early: only a minimum is a verdict.
int FlipsUntil(int wanted, int ms, const std::function<bool(bool shown)>& done = nullptr) {
  int flips = 0;
  bool last = OverlayShown();
  PumpUntil(
      [&] {
        const bool now = OverlayShown();
        flips += now != last;
        last = now;
        const bool seen = !done || done(now);
        return flips >= wanted && seen;
      },
      ms);
  return flips;
}

// Pumps for `ms` and counts how often the overlay's visibility changed.
int CountFlips(int ms) { return FlipsUntil(std::numeric_limits<int>::max(), ms); }

// The worker's captures, counted while CountCaptures is its capture.
std::atomic<int> captures{0};
ByteString CountCaptures(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  captures.fetch_add(1);
  return CaptureScreenRect(x, y, width, height);
}

// ULONGLONG milliseconds that `work` took.
template <class Work>
ULONGLONG Took(Work work) {
  const ULONGLONG start = GetTickCount64();
  work();
  return GetTickCount64() - start;
}

class BlinkLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadProgramWindows());
    WriteControlProperty(MainWindow, PropertyKind::Visible, 1);
    GameWindowTitle = kGameTitle;
    // The snapshot lies below the corner where the toggle puts the main window.
    SetGameLayout(BeautyGameLayout, {100, 80, 20, 520, 200, 30, 100, 80});
    PumpFor(100);
  }
  void TearDown() override {
    StopBlinkWorker();
    BlinkLoopCapture = CaptureScreenRect;
    UnloadProgramWindows();
  }

  ColorWindow game_{Wide(kGameTitle), 100, 200, 400, 300, kGameColor};
  ColorWindow under_{L"under the overlay", 600, 200, 200, 200, kUnderColor};
};

TEST_F(BlinkLoopTest, WhileOnTheOverlayShowsAFreshSnapshotEveryOtherPeriod) {
  SetPeriod("50");
  StartBlinkWorker();
  OnStartStopClicked();
  ASSERT_EQ(ReadControlProperty(MainWindow, 选择框1, PropertyKind::Checked), 1);

  bool sawSnapshot = false, sawGame = false;
  const int flips = FlipsUntil(6, 10000, [&](bool shown) {
    const unsigned pixel = ScreenPixel(kProbeX, kProbeY);
    sawSnapshot |= shown && pixel == kGameColor;
    sawGame |= !shown && pixel == kUnderColor;
    return sawSnapshot && sawGame;
  });
  EXPECT_GE(flips, 6);
  EXPECT_TRUE(sawSnapshot);
  EXPECT_TRUE(sawGame);

  const ByteString picture = Picture();
  ASSERT_GE(picture.size(), 54u);
  EXPECT_EQ(picture[0], 'B');
  EXPECT_EQ(picture[1], 'M');
  EXPECT_EQ(LittleEndian32(picture, 18), 100);
  EXPECT_EQ(LittleEndian32(picture, 22), 80);
}

TEST_F(BlinkLoopTest, AtTheFirstShowAfterAStartTheCanvasAlreadyHoldsThatStartsSnapshot) {
  SetPeriod("20");
  StartBlinkWorker();
  // A first run leaves its snapshot of the game on the canvas, and the main window where
  // every later start puts it.
  OnStartStopClicked();
  ASSERT_TRUE(PumpUntil([] { return !Picture().empty(); }, 5000));
  OnStartStopClicked();
  PumpFor(200);
  std::optional<ColorWindow> changed;
  for (const unsigned color : {0x2050E0u, 0xE0A020u, 0x30C0C0u}) {
    SCOPED_TRACE(testing::Message() << "picture " << std::hex << color);
    // While the flicker is off the game's picture changes at the snapshot.
    changed.reset();
    changed.emplace(L"changed picture", kSnapshot.left, kSnapshot.top, kSnapshot.right - kSnapshot.left,
                    kSnapshot.bottom - kSnapshot.top, color);
    PumpFor(50);
    ASSERT_EQ(ScreenPixel((kSnapshot.left + kSnapshot.right) / 2, (kSnapshot.top + kSnapshot.bottom) / 2), color);
    const ByteString fresh = CaptureScreenRect(kSnapshot.left, kSnapshot.top, kSnapshot.right - kSnapshot.left,
                                               kSnapshot.bottom - kSnapshot.top);
    const ByteString previous = Picture();
    ASSERT_FALSE(fresh.empty());
    ASSERT_TRUE(fresh != previous);

    const PictureAtShow show;
    OnStartStopClicked();
    ASSERT_TRUE(PumpUntil([] { return PictureAtShow::seen.has_value(); }, 5000)) << "the overlay was never shown";
    EXPECT_TRUE(*PictureAtShow::seen == fresh)
        << "at the first show the canvas held "
        << (*PictureAtShow::seen == previous ? "the previous start's picture" : "another picture");
    OnStartStopClicked();
    // The round under way ends and its flip is dropped before the picture changes again.
    PumpFor(200);
  }
}

TEST_F(BlinkLoopTest, TheSnapshotTakesTheChosenGamesSnapshotSize) {
  // Snapshot sizes unlike the overlay's (100 x 80) and unlike each other.
  BeautyGameLayout.SnapshotWidth = 60;
  BeautyGameLayout.SnapshotHeight = 40;
  SetGameLayout(EveryoneGameLayout, {100, 80, 20, 520, 210, 40, 90, 30});
  struct Case {
    const char* checked;
    int beauty, everyone;
    std::int32_t width, height;
  };
  const Case cases[] = {
      {"Beauty only", 1, 0, 60, 40},
      {"Everyone only", 0, 1, 90, 30},
      {"both: Beauty decides", 1, 1, 60, 40},
  };
  SetPeriod("20");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checked);
    WriteControlProperty(MainWindow, 美女找茬, PropertyKind::Checked, c.beauty);
    WriteControlProperty(MainWindow, 大家来找茬, PropertyKind::Checked, c.everyone);
    WriteControlProperty(OverlayWindow, 画板1, PropertyKind::BackPicture, ByteString());
    StartBlinkWorker();
    OnStartStopClicked();
    ASSERT_TRUE(PumpUntil([] { return !Picture().empty(); }, 5000));
    const ByteString picture = Picture();
    ASSERT_GE(picture.size(), 54u);
    EXPECT_EQ(LittleEndian32(picture, 18), c.width);
    EXPECT_EQ(LittleEndian32(picture, 22), c.height);
    OnStartStopClicked();
    StopBlinkWorker();
  }
}

TEST_F(BlinkLoopTest, WhileOffItTouchesNeitherTheOverlayNorTheCanvas) {
  SetPeriod("10");
  StartBlinkWorker();
  EXPECT_EQ(CountFlips(500), 0);
  EXPECT_FALSE(OverlayShown());
  EXPECT_TRUE(Picture().empty());
}

TEST_F(BlinkLoopTest, AStopAtAnyMomentLeavesTheOverlayHidden) {
  SetPeriod("0");
  StartBlinkWorker();
  std::mt19937 random(99);
  std::uniform_int_distribution<int> pause(0, 15);
  for (int pair = 0; pair < 200; ++pair) {
    SCOPED_TRACE(testing::Message() << "pair " << pair);
    OnStartStopClicked();
    PumpFor(pause(random));
    OnStartStopClicked();
    ASSERT_FALSE(OverlayShown());
    PumpFor(pause(random));
    ASSERT_FALSE(OverlayShown());
  }
  EXPECT_EQ(CountFlips(300), 0);
  EXPECT_FALSE(OverlayShown());
}

TEST_F(BlinkLoopTest, NeitherGameChosenKeepsFlippingWithTheLastPicture) {
  SetPeriod("20");
  StartBlinkWorker();
  OnStartStopClicked();
  ASSERT_TRUE(PumpUntil([] { return !Picture().empty(); }, 5000));
  WriteControlProperty(MainWindow, 美女找茬, PropertyKind::Checked, 0);
  WriteControlProperty(MainWindow, 大家来找茬, PropertyKind::Checked, 0);
  PumpFor(100);
  const ByteString last = Picture();
  EXPECT_GE(FlipsUntil(4, 5000), 4);
  EXPECT_EQ(Picture(), last);
}

TEST_F(BlinkLoopTest, BeforeTheReplyItFlipsWithoutAPicture) {
  GameWindowTitle.clear();
  BeautyGameLayout.Clear();
  EveryoneGameLayout.Clear();
  SetPeriod("20");
  StartBlinkWorker();
  OnStartStopClicked();
  EXPECT_GE(FlipsUntil(4, 5000), 4);
  EXPECT_TRUE(Picture().empty());
}

TEST_F(BlinkLoopTest, AFlipMessageThatFindsNoFlipWaitingDoesNothing) {
  // After its first flip the worker waits out this period: nothing is on its way meanwhile.
  SetPeriod("100000");
  StartBlinkWorker();
  HWND flipWindow = FindWindowExW(HWND_MESSAGE, nullptr, L"DiffhawkBlinkFlip", nullptr);
  ASSERT_NE(flipWindow, nullptr);
  struct State {
    const char* name;
    bool flickering;
  };
  for (const State state : {State{"off", false}, State{"on, between two flips", true}}) {
    SCOPED_TRACE(state.name);
    if (state.flickering) {
      OnStartStopClicked();
      ASSERT_TRUE(PumpUntil([] { return OverlayShown() && !Picture().empty(); }, 5000)) << "the first flip";
    }
    PumpFor(100);
    const bool shown = OverlayShown();
    const ByteString picture = Picture();
    // As another program sends and posts it: it only ever says "take the flip".
    for (LPARAM lParam : {LPARAM{0}, LPARAM{1}, reinterpret_cast<LPARAM>(&picture)}) {
      SendMessageW(flipWindow, kBlinkFlipMessage, 0, lParam);
      PostMessageW(flipWindow, kBlinkFlipMessage, 0, lParam);
    }
    PumpFor(200);
    EXPECT_EQ(OverlayShown(), shown);
    EXPECT_EQ(CountFlips(300), 0);
    EXPECT_TRUE(Picture() == picture);
  }
  EXPECT_TRUE(BlinkWorkerRunning());
  // And the flicker goes on at the next start.
  OnStartStopClicked();
  SetPeriod("20");
  OnStartStopClicked();
  EXPECT_GE(FlipsUntil(4, 5000), 4);
}

TEST_F(BlinkLoopTest, AStopCutsALongWaitShort) {
  SetPeriod("100000");
  OnStartStopClicked();
  StartBlinkWorker();
  ASSERT_TRUE(PumpUntil([] { return OverlayShown(); }, 5000)) << "the first flip, then the long wait";
  PumpFor(100);
  // Far less than the period.
  EXPECT_LT(Took([] { StopBlinkWorker(); }), 5000u);
  EXPECT_FALSE(BlinkWorkerRunning());
}

TEST_F(BlinkLoopTest, AStopAndAStartEndALongWaitButANewPeriodAloneDoesNot) {
  SetPeriod("100");
  StartBlinkWorker();
  OnF3HotKey();
  ASSERT_GE(FlipsUntil(2, 5000), 2);
  // A mistyped period: the wait after the one under way lasts for ever, as far as the player
  // can tell.
  SetPeriod("100000");
  // The wait under way, and a flip still on its way to this thread, allow at most two more.
  FlipsUntil(2, 1500);
  ASSERT_EQ(CountFlips(300), 0) << "the long wait";
  SetPeriod("100");
  EXPECT_EQ(CountFlips(600), 0) << "a new period changes the next wait, not the one under way";

  OnF3HotKey();
  OnF3HotKey();
  ASSERT_EQ(ReadControlProperty(MainWindow, 选择框1, PropertyKind::Checked), 1);
  // Far less than the period, with room for a loaded machine.
  EXPECT_TRUE(PumpUntil([] { return OverlayShown(); }, 5000)) << "the restart waited out the long period";
  EXPECT_GE(FlipsUntil(4, 5000), 4) << "at the new period";
}

TEST_F(BlinkLoopTest, AWorkerWaitingWhileOffStartsFlickeringAtTheStartWhateverThePeriod) {
  // Off, the worker waits for a change rather than for the period: a start must wake it.
  SetPeriod("100000");
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    StartBlinkWorker();
    PumpFor(200);
    OnStartStopClicked();
    EXPECT_TRUE(PumpUntil([] { return OverlayShown(); }, 5000)) << "the start did not wake the worker";
    OnStartStopClicked();
    StopBlinkWorker();
    ASSERT_FALSE(OverlayShown());
  }
}

TEST_F(BlinkLoopTest, AStopAtAnyMomentOfTheWorkersIterationEndsIt) {
  // Period 0: the worker is always somewhere inside an iteration, never in a long wait.
  SetPeriod("0");
  WriteControlProperty(MainWindow, 选择框1, PropertyKind::Checked, 1);
  std::mt19937 random(5);
  std::uniform_int_distribution<int> pause(0, 30);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    StartBlinkWorker();
    ASSERT_TRUE(BlinkWorkerRunning());
    PumpFor(pause(random));
    EXPECT_LT(Took([] { StopBlinkWorker(); }), 5000u);
    ASSERT_FALSE(BlinkWorkerRunning());
  }
}

TEST_F(BlinkLoopTest, ClosingTheMainWindowWhileItFlickersEndsTheWorkerFirst) {
  SetPeriod("0");
  StartBlinkWorker();
  OnStartStopClicked();
  // At period 0 the overlay may be shown and hidden again between two looks: a snapshot on
  // the canvas tells that it flickers.
  ASSERT_TRUE(PumpUntil([] { return !Picture().empty(); }, 5000));
  UnloadWindow(MainWindow, true);
  EXPECT_FALSE(BlinkWorkerRunning());
  PumpFor(100);
  EXPECT_FALSE(IsWindowLoaded(OverlayWindow));
}

TEST_F(BlinkLoopTest, ClosingWhileTheWorkerIsInsideACaptureJoinsItAndNothingReachesTheGoneWindows) {
  // A snapshot this large keeps the worker inside the capture most of the time.
  BeautyGameLayout.SnapshotWidth = 4000;
  BeautyGameLayout.SnapshotHeight = 3000;
  SetPeriod("0");
  StartBlinkWorker();
  OnStartStopClicked();
  ASSERT_TRUE(PumpUntil([] { return !Picture().empty(); }, 20000)) << "no snapshot came";
  // The UI thread now dispatches nothing for a while: the worker goes on capturing and
  // must not need it.
  Sleep(300);
  UnloadWindow(MainWindow, true);
  EXPECT_FALSE(BlinkWorkerRunning());
  EXPECT_FALSE(IsWindowLoaded(MainWindow));
  // What the worker handed over before it was joined finds its windows gone: dropped.
  PumpFor(300);
  EXPECT_FALSE(IsWindowLoaded(OverlayWindow));
}

TEST_F(BlinkLoopTest, AUiThreadThatFallsBehindFindsNoPileOfSnapshotsAndNoBusyWorker) {
  SetPeriod("0");
  StartBlinkWorker();
  OnStartStopClicked();
  ASSERT_TRUE(PumpUntil([] { return !Picture().empty(); }, 5000));
  // Half a second without dispatching: at period 0 a worker that handed over every round
  // would leave hundreds of snapshots and flips, and the UI thread busy for as long again.
  // Nor may it spin while its flip waits: this thread sleeps, so the process's processor
  // time is the worker's.
  const double cpuBefore = ProcessCpuSeconds();
  Sleep(500);
  EXPECT_LT((ProcessCpuSeconds() - cpuBefore) * 1000, 100.0) << "ms of processor time while the UI thread slept";
  int waiting = 0;
  for (MSG msg; waiting < 1000 && PeekMessageW(&msg, nullptr, WM_APP, 0xBFFF, PM_REMOVE); ++waiting)
    DispatchMessageW(&msg);
  EXPECT_LT(waiting, 10) << "messages of the worker waiting after the pause";
  SetPeriod("20");
  EXPECT_GE(FlipsUntil(4, 5000), 4) << "and it goes on flickering";
}

TEST_F(BlinkLoopTest, AtPeriod0AFlipThatCannotBeHandedOverLeavesTheWorkerWaitingNotSpinning) {
  BlinkLoopCapture = CountCaptures;
  SetPeriod("0");
  StartBlinkWorker();
  OnStartStopClicked();
  ASSERT_TRUE(PumpUntil([] { return !Picture().empty(); }, 5000));
  OnStartStopClicked();
  // Off, the worker waits for a change once the flips on their way are carried out.
  PumpFor(200);
  HWND flipWindow = FindWindowExW(HWND_MESSAGE, nullptr, L"DiffhawkBlinkFlip", nullptr);
  ASSERT_NE(flipWindow, nullptr);
  MSG msg;
  // A flip queued for the window would go with it and never be done: the worker would wait
  // for it rather than post again, and the test would prove nothing.
  ASSERT_FALSE(PeekMessageW(&msg, flipWindow, kBlinkFlipMessage, kBlinkFlipMessage, PM_NOREMOVE));
  ASSERT_TRUE(DestroyWindow(flipWindow));
  // From here on every post of a flip fails.
  OnStartStopClicked();
  ASSERT_EQ(ReadControlProperty(MainWindow, 选择框1, PropertyKind::Checked), 1);

  // Judged by what the worker does, which a loaded machine can only make less: a pause of
  // 50 ms after each failed hand-over allows 11 captures in 500 ms; a worker that tried
  // again at once would make hundreds.
  captures.store(0);
  Sleep(500);
  const int inHalfASecond = captures.load();
  EXPECT_LE(inHalfASecond, 15) << "captures in 500 ms";
  // Nor does it give up: it waits for no flip that will never be carried out.
  EXPECT_TRUE(PumpUntil([&] { return captures.load() >= inHalfASecond + 3; }, 10000)) << "the worker stopped trying";
  EXPECT_TRUE(BlinkWorkerRunning());
  EXPECT_LT(Took([] { StopBlinkWorker(); }), 5000u);
  EXPECT_FALSE(BlinkWorkerRunning());
}

}  // namespace
