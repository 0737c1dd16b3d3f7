// Diffhawk as a player meets it: the real program, the reference configuration server and
// the sample game, each its own process; F3 pressed through the system's input; the
// flicker read back from the screen.
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/config_endpoint.h"
#include "app/toggle.h"
#include "config_server_process.h"
#include "desktop_probe.h"
#include "runtime/handles.h"
#include "sample_game/sample_game_layout.h"
#include "win_test_support.h"

namespace {

using namespace sample_game;

constexpr int kStartTimeoutMs = 20000;

RECT RectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// One running Diffhawk and the windows a player sees of it.
struct Diffhawk {
  ChildProcess process;
  HWND main = nullptr;
  HWND button = nullptr;
  HWND combo = nullptr;
  HWND everyone = nullptr;
  HWND beauty = nullptr;
  HWND keepOnTop = nullptr;

  bool Start(const std::wstring& program = SiblingPath(L"Diffhawk.exe")) {
    if (!process.Start(program)) return false;
    return WaitUntil(
        [&] {
          main = nullptr;
          for (HWND w : ProcessTopWindows(process.Id()))
            if (IsWindowVisible(w) && WindowText(w) == L"Diffhawk") main = w;
          return main != nullptr || !process.Running();
        },
        kStartTimeoutMs) &&
           main && FindControls();
  }

  bool FindControls() {
    button = FindChildWindow(main, L"Button", Wide(kStoppedCaption));
    combo = FindChildWindow(main, L"ComboBox");
    everyone = FindChildWindow(main, L"Button", L"大家来找茬");
    beauty = FindChildWindow(main, L"Button", L"美女来找茬");
    keepOnTop = FindChildWindow(main, L"Button", L"窗口置顶");
    return button && combo && everyone && beauty && keepOnTop;
  }

  // The overlay window: loaded only after a successful connect.
  HWND Overlay() const { return FindProcessWindowByClass(process.Id(), L"WTWindow"); }

  // Once the configuration reply has been stored.
  bool WaitReady() const {
    return WaitUntil([&] { return IsWindowEnabled(button) || !process.Running(); }, kStartTimeoutMs) &&
           IsWindowEnabled(button);
  }

  // Started, and ready once its configuration has come.
  bool StartReady() { return Start() && WaitReady(); }

  // F3 pressed as the player presses it, and the flicker on.
  bool StartFlicker() const {
    PressKey(VK_F3);
    return WaitCaption(kRunningCaption);
  }

  bool Running() const { return WindowText(button) == Wide(kRunningCaption); }
  bool WaitCaption(const char* caption) const {
    return WaitUntil([&] { return WindowText(button) == Wide(caption); }, 10000);
  }

  void Click(HWND control) const { SendMessageW(control, BM_CLICK, 0, 0); }

  void SetPeriodText(const wchar_t* text) const { SendMessageW(combo, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }

  // As the player types a period: a click into the combo box's edit field, the old text
  // erased and the digits typed, each a key pressed through the system's input.
  bool TypePeriod(const std::wstring& digits) const {
    HWND edit = FindChildWindow(combo, L"Edit");
    if (!edit) return false;
    RECT r{};
    GetWindowRect(edit, &r);
    ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    GUITHREADINFO focus{};
    focus.cbSize = sizeof focus;
    const DWORD thread = GetWindowThreadProcessId(main, nullptr);
    if (!WaitUntil([&] { return GetGUIThreadInfo(thread, &focus) && focus.hwndFocus == edit; }, 5000)) return false;
    PressKey(VK_END);
    for (int i = 0; i < 8; ++i) PressKey(VK_BACK);
    for (const wchar_t digit : digits) PressKey(static_cast<WORD>(digit));
    return WaitUntil([&] { return WindowText(combo) == digits; }, 5000);
  }

  // The box that tells why nothing can start when no server answers; null when none came.
  HWND WaitMessageBox() const {
    HWND box = nullptr;
    WaitUntil([&] { return (box = FindProcessWindowByClass(process.Id(), L"#32770")) != nullptr; }, 10000);
    return box;
  }

  // The player's OK on that box.
  bool DismissMessageBox(HWND box) const {
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return WaitUntil([&] { return !IsWindow(box); }, 5000);
  }

  // The combo box's drop-down list, a top-level window of its own. Found by its class:
  // GetComboBoxInfo, which names it, does not reach into another process under Wine.
  HWND DropDownList() const { return FindProcessWindowByClass(process.Id(), L"ComboLBox"); }

  // As the player picks a period from the drop-down list: a click on the arrow, then a click
  // on the item.
  bool PickPeriod(const std::wstring& item) const {
    HWND list = DropDownList();
    if (!list) return Failed("no drop-down list");
    const RECT box = RectOf(combo);
    ClickAt({box.right - GetSystemMetrics(SM_CXVSCROLL) / 2 - 1, (box.top + box.bottom) / 2});
    if (!WaitUntil([&] { return IsWindowVisible(list) != FALSE; }, 5000)) return Failed("the list did not drop down");
    const LRESULT index =
        SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(item.c_str()));
    if (index == LB_ERR) return Failed("the list has no such item");
    const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
    const LRESULT height = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    POINT itemAt{20, static_cast<LONG>((index - top) * height + height / 2)};
    ClientToScreen(list, &itemAt);
    ClickAt(itemAt);
    return WaitUntil([&] { return WindowText(combo) == item && !IsWindowVisible(list); }, 5000) ||
           Failed("the pick did not reach the combo box");
  }

  static bool Failed(const char* what) {
    ADD_FAILURE() << what;
    return false;
  }

  // A window of the process titled "错误": the runtime's fatal-error box.
  bool ShowsFatalError() const {
    for (HWND w : ProcessTopWindows(process.Id()))
      if (WindowText(w) == L"错误") return true;
    return false;
  }

  bool CloseAndWaitExit(int timeoutMs, DWORD* exitCode) {
    PostMessageW(main, WM_CLOSE, 0, 0);
    return process.WaitExit(timeoutMs, exitCode);
  }

  // As the player ends it: a click on the main window (through the overlay, where it lies
  // there), then Esc.
  bool EscAndWaitExit(int timeoutMs, DWORD* exitCode) {
    RECT r{};
    GetWindowRect(main, &r);
    ClickAt({r.left + 60, r.top + 10});
    if (!WaitUntil([&] { return GetForegroundWindow() == main; }, 5000)) return false;
    PressKey(VK_ESCAPE);
    return process.WaitExit(timeoutMs, exitCode);
  }
};

bool IsTopmost(HWND window) { return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// Whether another program holds F3 as a system-wide hot key: then this process cannot.
bool F3IsTaken() {
  constexpr int kProbeId = 0x5A5A;
  SetLastError(0xdeadbeef);
  if (RegisterHotKey(nullptr, kProbeId, 0, VK_F3)) {
    UnregisterHotKey(nullptr, kProbeId);
    return false;
  }
  return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED;
}

int ThreadCount(DWORD processId) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == processId) ++count;
  CloseHandle(snapshot);
  return count;
}

// A point of the picture under the overlay and the two colours it can show there.
struct Spot {
  int x, y;
  unsigned shown;   // the snapshot's colour, while the overlay is visible
  unsigned hidden;  // the game's own colour
};

// The layout the reference server sends for a game, and the spots of the picture the
// overlay covers: "美女找茬" lays the left picture over the right one, "大家来找茬" the
// right over the left.
const Layout& LayoutOf(bool beauty) { return beauty ? kBeautyLayout : kEveryoneLayout; }

std::vector<Spot> DifferenceSpots(bool beauty) {
  const int covered = kWindowLeft + (beauty ? kRightPictureLeft : kLeftPictureLeft);
  std::vector<Spot> spots;
  for (const Difference& d : kDifferences)
    spots.push_back({covered + d.CenterX(), kWindowTop + kPictureTop + d.CenterY(), beauty ? d.LeftColor : d.RightColor,
                     beauty ? d.RightColor : d.LeftColor});
  return spots;
}

Spot SameSpot(bool beauty) {
  const int covered = kWindowLeft + (beauty ? kRightPictureLeft : kLeftPictureLeft);
  return {covered + kSameX, kWindowTop + kPictureTop + kSameY, kSameColor, kSameColor};
}

// What a spot showed over a stretch of time.
struct Flicker {
  int shown = 0, hidden = 0, other = 0;
  std::vector<ULONGLONG> phases;  // lengths of the whole phases between two changes, in ms

  ULONGLONG MedianPhase() const {
    if (phases.empty()) return 0;
    std::vector<ULONGLONG> sorted = phases;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
  }
};

std::vector<Flicker> Watch(const std::vector<Spot>& spots, int ms) {
  std::vector<Flicker> result(spots.size());
  std::vector<int> state(spots.size(), -1);
  std::vector<ULONGLONG> changedAt(spots.size(), 0);
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
  while (GetTickCount64() < end) {
    const ULONGLONG now = GetTickCount64();
    for (size_t i = 0; i < spots.size(); ++i) {
      const unsigned pixel = ScreenPixel(spots[i].x, spots[i].y);
      int seen = 2;
      if (ColorNear(pixel, spots[i].shown)) seen = 0;
      else if (ColorNear(pixel, spots[i].hidden)) seen = 1;
      (seen == 0 ? result[i].shown : seen == 1 ? result[i].hidden : result[i].other)++;
      if (seen == 2 || seen == state[i]) continue;
      // A phase counts once it began with a change inside the stretch.
      if (state[i] != -1 && changedAt[i] != 0) result[i].phases.push_back(now - changedAt[i]);
      if (state[i] != -1) changedAt[i] = now;
      state[i] = seen;
    }
    Sleep(5);
  }
  return result;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (F3IsTaken()) GTEST_SKIP() << "another program holds F3 on this desktop";
  }

  // The reference configuration server on the port that Diffhawk's built-in endpoint names.
  void StartServer(const std::wstring& arguments = L"") { ASSERT_TRUE(server_.Start(arguments, kDefaultConfigPort)); }

  void StartGameAndServer(const std::wstring& serverArguments = L"") {
    StartServer(serverArguments);
    ASSERT_TRUE(StartSampleGame(game_, &gameWindow_));
  }

  // The game, the server and Diffhawk started, and its flicker: the overlay, once first shown.
  void StartFlickering(Diffhawk& app, HWND& overlay) {
    StartGameAndServer();
    ASSERT_TRUE(app.StartReady());
    ASSERT_TRUE(app.StartFlicker());
    overlay = app.Overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(overlay); }, 5000)) << "the flicker began";
  }

  ConfigServerProcess server_;
  ChildProcess game_;
  HWND gameWindow_ = nullptr;
};

TEST_F(EndToEnd, StartUpShowsTheMainWindowAndLoadsTheOverlayHidden) {
  StartGameAndServer();
  Diffhawk app;
  ASSERT_TRUE(app.Start());

  EXPECT_TRUE(IsTopmost(app.main));
  const RECT r = RectOf(app.main);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2);
  EXPECT_TRUE(WaitUntil([&] { return WindowText(app.combo) == L"100"; }, 5000));
  ASSERT_TRUE(app.WaitReady());

  HWND overlay = app.Overlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_FALSE(IsWindowVisible(overlay));
  EXPECT_TRUE(IsTopmost(overlay));
  const LONG_PTR exStyle = GetWindowLongPtrW(overlay, GWL_EXSTYLE);
  EXPECT_EQ(exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT), WS_EX_LAYERED | WS_EX_TRANSPARENT);
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(overlay, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 225);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));

  EXPECT_EQ(server_.Received(), "99");
  EXPECT_TRUE(F3IsTaken()) << "Diffhawk holds F3";
  EXPECT_FALSE(app.Running());
}

struct GameCase {
  const char* name;
  bool beauty;
};

class FlickerOverEachGame : public EndToEnd, public ::testing::WithParamInterface<GameCase> {};

TEST_P(FlickerOverEachGame, F3PlacesTheOverlayAndItFlickersAtTheDifferences) {
  const bool beauty = GetParam().beauty;
  StartGameAndServer();
  Diffhawk app;
  ASSERT_TRUE(app.StartReady());
  app.Click(beauty ? app.beauty : app.everyone);
  EXPECT_EQ(SendMessageW(app.beauty, BM_GETCHECK, 0, 0), beauty ? BST_CHECKED : BST_UNCHECKED);

  ASSERT_TRUE(app.StartFlicker());

  const RECT main = RectOf(app.main);
  EXPECT_EQ(main.left, kWindowLeft);
  EXPECT_EQ(main.top, kWindowTop);
  const Layout& layout = LayoutOf(beauty);
  const RECT overlay = RectOf(app.Overlay());
  EXPECT_EQ(overlay.left, kWindowLeft + layout.OverlayLeft);
  EXPECT_EQ(overlay.top, kWindowTop + layout.OverlayTop);
  EXPECT_EQ(overlay.right - overlay.left, layout.OverlayWidth);
  EXPECT_EQ(overlay.bottom - overlay.top, layout.OverlayHeight);

  std::vector<Spot> spots = DifferenceSpots(beauty);
  spots.push_back(SameSpot(beauty));
  const std::vector<Flicker> seen = Watch(spots, 1500);
  for (size_t i = 0; i + 1 < spots.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "difference " << i);
    const int total = seen[i].shown + seen[i].hidden + seen[i].other;
    EXPECT_GT(seen[i].shown, total / 10);
    EXPECT_GT(seen[i].hidden, total / 10);
    EXPECT_LT(seen[i].other, total / 10);
    // About 15 phases of 100 ms in 1.5 s.
    EXPECT_GE(seen[i].phases.size(), 5u);
  }
  const Flicker& same = seen.back();
  EXPECT_EQ(same.hidden + same.shown, same.hidden + same.shown + same.other) << "the same colour throughout";
  EXPECT_TRUE(same.phases.empty());
}

INSTANTIATE_TEST_SUITE_P(Games, FlickerOverEachGame,
                         ::testing::Values(GameCase{"Beauty", true}, GameCase{"Everyone", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ways the player sets the period to 300.
struct PeriodCase {
  const char* name;
  bool (*set300)(const Diffhawk& app);
};

bool Type300(const Diffhawk& app) { return app.TypePeriod(L"300"); }

// The drop-down list is a top-level window of its own, which any program can ask to close.
bool Pick300AfterACloseRequestToTheList(const Diffhawk& app) {
  HWND list = app.DropDownList();
  if (!list) return Diffhawk::Failed("no drop-down list");
  DWORD_PTR result = 0;
  SendMessageTimeoutW(list, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
  PostMessageW(list, WM_CLOSE, 0, 0);
  if (!IsWindow(list)) return Diffhawk::Failed("the list was closed");
  return app.PickPeriod(L"300");
}

class PeriodSetsThePhaseLength : public EndToEnd, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(PeriodSetsThePhaseLength, From100To300) {
  StartGameAndServer();
  Diffhawk app;
  ASSERT_TRUE(app.StartReady());
  ASSERT_TRUE(app.StartFlicker());
  const Spot spot = DifferenceSpots(true)[0];

  const ULONGLONG at100 = Watch({spot}, 1500)[0].MedianPhase();
  ASSERT_TRUE(GetParam().set300(app)) << "the period did not reach the combo box";
  Watch({spot}, 400);  // the wait under way still has the old period
  const Flicker flicker300 = Watch({spot}, 3000)[0];
  const ULONGLONG at300 = flicker300.MedianPhase();

  // Each phase is the period plus one snapshot; generous bounds for a loaded machine.
  EXPECT_GE(at100, 70u);
  EXPECT_LE(at100, 300u);
  EXPECT_GE(flicker300.phases.size(), 4u);
  EXPECT_GE(at300, 250u);
  EXPECT_LE(at300, 700u);
  EXPECT_GE(at300, at100 + 120);
}

INSTANTIATE_TEST_SUITE_P(Ways, PeriodSetsThePhaseLength,
                         ::testing::Values(PeriodCase{"Typed", Type300},
                                           PeriodCase{"PickedAfterACloseRequestToTheList",
                                                      Pick300AfterACloseRequestToTheList}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StopCase {
  const char* name;
  bool byButton;
};

class StopHidesTheOverlay : public EndToEnd, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopHidesTheOverlay, AndItStaysHidden) {
  Diffhawk app;
  HWND overlay = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartFlickering(app, overlay));

  if (GetParam().byButton) {
    app.Click(app.button);
  } else {
    PressKey(VK_F3);
  }
  ASSERT_TRUE(app.WaitCaption(kStoppedCaption));
  EXPECT_FALSE(IsWindowVisible(overlay));
  const std::vector<Spot> spots = DifferenceSpots(true);
  const std::vector<Flicker> seen = Watch(spots, 1000);
  for (size_t i = 0; i < spots.size(); ++i) {
    EXPECT_EQ(seen[i].shown, 0) << "difference " << i << " still flickers";
    EXPECT_TRUE(seen[i].phases.empty());
  }
  EXPECT_FALSE(IsWindowVisible(overlay));
}

INSTANTIATE_TEST_SUITE_P(Ways, StopHidesTheOverlay,
                         ::testing::Values(StopCase{"Button", true}, StopCase{"F3", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, HundredStartStopPairsAtRandomMomentsLeaveTheOverlayHidden) {
  StartGameAndServer();
  Diffhawk app;
  ASSERT_TRUE(app.StartReady());
  app.SetPeriodText(L"0");
  HWND overlay = app.Overlay();
  ASSERT_NE(overlay, nullptr);

  std::mt19937 random(20240607);
  std::uniform_int_distribution<int> pause(0, 30);
  for (int pair = 0; pair < 100; ++pair) {
    SCOPED_TRACE(testing::Message() << "pair " << pair);
    // Half the pairs start with F3 and stop with the button, the other half the other way.
    const bool f3Starts = pair % 2 == 0;
    if (f3Starts) {
      ASSERT_TRUE(app.StartFlicker());
    } else {
      app.Click(app.button);
    }
    Sleep(static_cast<DWORD>(pause(random)));
    if (f3Starts) {
      app.Click(app.button);
    } else {
      PressKey(VK_F3);
      ASSERT_TRUE(app.WaitCaption(kStoppedCaption));
    }
    ASSERT_FALSE(IsWindowVisible(overlay));
    Sleep(static_cast<DWORD>(pause(random)));
    ASSERT_FALSE(IsWindowVisible(overlay));
  }
  EXPECT_FALSE(WaitUntil([&] { return IsWindowVisible(overlay); }, 500));
  EXPECT_TRUE(app.process.Running());
  EXPECT_FALSE(app.ShowsFatalError());
}

TEST_F(EndToEnd, ClosingWhileItFlickersEndsTheProcessCleanlyTwentyTimes) {
  StartGameAndServer();
  std::mt19937 random(7);
  std::uniform_int_distribution<int> pause(0, 200);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    Diffhawk app;
    ASSERT_TRUE(app.StartReady());
    ASSERT_TRUE(app.StartFlicker());
    HWND overlay = app.Overlay();
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(overlay); }, 5000));
    Sleep(static_cast<DWORD>(pause(random)));
    DWORD exitCode = 1;
    // A worker that blocked the close would hold the process for ever: any bound tells it,
    // and a loaded machine may take seconds to end a Wine process.
    ASSERT_TRUE(app.CloseAndWaitExit(kStartTimeoutMs, &exitCode)) << "still running long after the close";
    EXPECT_EQ(exitCode, 0u);
  }
}

// After whatever was done to it: F3 stops the flicker and starts it again, and Esc on the main
// window ends Diffhawk with exit code 0, as ever.
void StillInThePlayersHands(Diffhawk& app, HWND overlay, const Spot& spot) {
  PressKey(VK_F3);
  ASSERT_TRUE(app.WaitCaption(kStoppedCaption));
  EXPECT_FALSE(IsWindowVisible(overlay));
  EXPECT_EQ(Watch({spot}, 500)[0].shown, 0) << "F3 stopped the flicker";
  ASSERT_TRUE(app.StartFlicker());
  EXPECT_GE(Watch({spot}, 1000)[0].phases.size(), 3u) << "it flickers again after F3 twice";
  EXPECT_FALSE(app.ShowsFatalError());

  DWORD exitCode = 1;
  EXPECT_TRUE(app.EscAndWaitExit(10000, &exitCode)) << "Esc did not end it";
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(EndToEnd, CloseRequestsToTheOverlayFromOutsideAreRefused) {
  Diffhawk app;
  HWND overlay = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartFlickering(app, overlay));
  const Spot spot = DifferenceSpots(true)[0];

  // As a window-closing tool or a task manager asks a window to close.
  PostMessageW(overlay, WM_CLOSE, 0, 0);
  PostMessageW(overlay, WM_SYSCOMMAND, SC_CLOSE, 0);
  Sleep(300);
  EXPECT_TRUE(IsWindow(overlay));
  EXPECT_EQ(app.Overlay(), overlay);
  EXPECT_GE(Watch({spot}, 1000)[0].phases.size(), 3u) << "it goes on flickering";

  ASSERT_NO_FATAL_FAILURE(StillInThePlayersHands(app, overlay, spot));
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The windows of Diffhawk's process, but for the apartment window that COM makes on a thread
// where it is started: the program uses no COM, and Wine starts it on any thread once one of
// its windows is shown (a plain window does it too). That window takes the lParam of its
// private messages as its own pointers, so what it does with made-up ones is the platform's
// to answer for. The input method's own window (class IME) is aimed at like any other.
std::vector<HWND> ProgramWindows(DWORD processId) {
  std::vector<HWND> windows;
  for (HWND w : ProcessWindows(processId)) {
    const std::wstring name = ClassOf(w);
    if (name != L"OleMainThreadWndClass") windows.push_back(w);
  }
  return windows;
}

// The overlay and its canvas count as hidden: the flicker hides them every other phase.
bool Hidden(HWND window, HWND overlay) { return !IsWindowVisible(window) || GetAncestor(window, GA_ROOT) == overlay; }
bool HiddenOrControl(HWND window, HWND overlay) {
  return Hidden(window, overlay) || (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0;
}
bool Any(HWND, HWND) { return true; }

// Made-up private messages, with lParam values that no handler may take for its own.
void PostPrivateMessages(const std::vector<HWND>& targets) {
  for (HWND w : targets)
    for (UINT first : {static_cast<UINT>(WM_APP), static_cast<UINT>(WM_USER)})
      for (UINT message = first; message < first + 64; ++message)
        for (LPARAM lParam : {LPARAM{0}, LPARAM{1}, LPARAM{0x12345678}}) PostMessageW(w, message, 0, lParam);
}

void PostCloseRequests(const std::vector<HWND>& targets) {
  for (HWND w : targets) PostMessageW(w, WM_CLOSE, 0, 0);
}

// The notices of a destruction that does not happen, sent: the sender waits for each, but
// never long, so a hung or ended Diffhawk cannot hold it.
void SendDestroyNotices(const std::vector<HWND>& targets) {
  for (UINT message : {static_cast<UINT>(WM_DESTROY), static_cast<UINT>(WM_NCDESTROY)})
    for (HWND w : targets) {
      DWORD_PTR result = 0;
      if (!SendMessageTimeoutW(w, message, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) && GetLastError() == ERROR_TIMEOUT)
        return;
    }
}

// The same notices posted: they reach the window through the message loop, on its own thread.
void PostDestroyNotices(const std::vector<HWND>& targets) {
  for (UINT message : {static_cast<UINT>(WM_DESTROY), static_cast<UINT>(WM_NCDESTROY)})
    for (HWND w : targets) PostMessageW(w, message, 0, 0);
}

void PostQuitMessages(const std::vector<HWND>& targets) {
  for (HWND w : targets) PostMessageW(w, WM_QUIT, 0, 0);
}

// What another program on the desktop may do to Diffhawk's windows: which it aims at, and
// what it sends them.
struct AttackCase {
  const char* name;
  bool (*aims)(HWND window, HWND overlay);
  void (*strike)(const std::vector<HWND>&);
};

class MessagesFromAnotherProgram : public EndToEnd, public ::testing::WithParamInterface<AttackCase> {};

TEST_P(MessagesFromAnotherProgram, LeaveItFlickeringUnderTheControlOfF3AndEsc) {
  Diffhawk app;
  HWND overlay = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartFlickering(app, overlay));
  const Spot spot = DifferenceSpots(true)[0];

  std::vector<HWND> targets;
  std::string aimedAt;
  for (HWND w : ProgramWindows(app.process.Id()))
    if (GetParam().aims(w, overlay)) {
      targets.push_back(w);
      for (wchar_t c : ClassOf(w)) aimedAt += static_cast<char>(c);
      aimedAt += ' ';
    }
  SCOPED_TRACE("aimed at: " + aimedAt);
  GetParam().strike(targets);

  const Flicker after = Watch({spot}, 1000)[0];
  EXPECT_GE(after.phases.size(), 3u) << "it goes on flickering";
  EXPECT_GT(after.shown, 0) << "the overlay shows the snapshot, not an empty canvas";
  ASSERT_TRUE(app.process.Running());
  EXPECT_FALSE(app.ShowsFatalError());

  ASSERT_NO_FATAL_FAILURE(StillInThePlayersHands(app, overlay, spot));
}

INSTANTIATE_TEST_SUITE_P(Attacks, MessagesFromAnotherProgram,
                         ::testing::Values(AttackCase{"PrivateMessagesToHiddenWindows", Hidden, PostPrivateMessages},
                                           AttackCase{"CloseToHiddenWindowsAndControls", HiddenOrControl, PostCloseRequests},
                                           AttackCase{"DestroyNoticesToEveryWindow", Any, SendDestroyNotices},
                                           AttackCase{"PostedDestroyNoticesToEveryWindow", Any, PostDestroyNotices},
                                           AttackCase{"QuitMessagesToEveryWindow", Any, PostQuitMessages}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, AScreenSizedOverlayOfAOnePixelSnapshotStaysAnsweringAndClosesOnEsc) {
  // No game window of that title: the overlay covers the screen from its corner, far beyond
  // it, tiled with a 1 x 1 snapshot.
  StartServer(L"--reply \"OK|none|32767|32767|0|0|0|0|1|1|32767|32767|0|0|0|0|1|1\"");
  Diffhawk app;
  ASSERT_TRUE(app.StartReady());
  ASSERT_TRUE(app.StartFlicker());
  HWND overlay = app.Overlay();
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(overlay); }, 10000));
  const RECT r = RectOf(overlay);
  EXPECT_EQ(r.right - r.left, 32627) << "the runtime's limit";
  for (int i = 0; i < 3; ++i) {
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(app.main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result), 0)
        << "the program does not answer";
    Sleep(200);
  }
  // The player clicks the main window through the overlay and presses Esc.
  // Under Wine with libX11 1.8.4 (Debian 12) this now and then freezes the program for good,
  // which no Windows does: the UI thread, loading the cursor for the click, handles an X error
  // (seen only with this huge overlay) and waits there on libX11's display lock, while the
  // blink worker's screen capture (XGetImage) waits for a reply that only the UI thread would
  // read. scripts/test runs a failed test once more and names it.
  DWORD exitCode = 1;
  EXPECT_TRUE(app.EscAndWaitExit(15000, &exitCode)) << "Esc did not end it";
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(EndToEnd, F3BeforeTheReplyRunsWithoutAFatalError) {
  StartGameAndServer(L"--never-answer");
  Diffhawk app;
  ASSERT_TRUE(app.Start());
  ASSERT_TRUE(WaitUntil([&] { return server_.Received() == "99"; }, 5000));
  EXPECT_FALSE(IsWindowEnabled(app.button));

  ASSERT_TRUE(app.StartFlicker());
  // No layout yet: the overlay gets the size 0 x 0 and the loop no snapshot.
  const RECT overlay = RectOf(app.Overlay());
  EXPECT_EQ(overlay.right - overlay.left, 0);
  EXPECT_EQ(overlay.bottom - overlay.top, 0);
  PumpFor(1000);
  EXPECT_TRUE(app.process.Running());
  EXPECT_FALSE(app.ShowsFatalError());

  PressKey(VK_F3);
  ASSERT_TRUE(app.WaitCaption(kStoppedCaption));
  DWORD exitCode = 1;
  ASSERT_TRUE(app.CloseAndWaitExit(10000, &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(EndToEnd, WithoutAServerTheMainWindowTellsWhyAndNothingElseStarts) {
  ASSERT_TRUE(StartSampleGame(game_, &gameWindow_));
  Diffhawk app;
  ASSERT_TRUE(app.Start());

  const HWND box = app.WaitMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_NE(FindChildWindow(box, L"Static", L"无法连接配置服务器，找茬功能不可用。请检查网络后重新启动本程序。"), nullptr);
  EXPECT_TRUE(IsWindowVisible(app.main));
  EXPECT_TRUE(IsTopmost(app.main));
  EXPECT_FALSE(IsWindowEnabled(app.button));
  EXPECT_EQ(WindowText(app.combo), L"") << "no period selected";
  EXPECT_EQ(app.Overlay(), nullptr) << "the overlay is not loaded";
  EXPECT_FALSE(F3IsTaken()) << "F3 is not registered";
  // The UI thread alone: no blink worker beside it.
  EXPECT_EQ(ThreadCount(app.process.Id()), 1);

  ASSERT_TRUE(app.DismissMessageBox(box));
  PressKey(VK_F3);
  PumpFor(300);
  EXPECT_FALSE(app.Running());
  DWORD exitCode = 1;
  ASSERT_TRUE(app.CloseAndWaitExit(10000, &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

// What other programs do to click the start button, or the hidden flicker box, of a
// Diffhawk whose server never answered.
struct ClickCase {
  const char* name;
  bool (*click)(const Diffhawk& app);
};

bool SendBmClickToTheButton(const Diffhawk& app) {
  DWORD_PTR result = 0;
  // Not answered while an error box is up: the time-out only keeps this test going.
  SendMessageTimeoutW(app.button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
  return true;
}

bool PostClickedNotice(const Diffhawk& app, HWND control) {
  return control && PostMessageW(app.main, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), BN_CLICKED),
                                 reinterpret_cast<LPARAM>(control));
}

bool PostClickOfTheButton(const Diffhawk& app) { return PostClickedNotice(app, app.button); }

bool PostClickOfTheFlickerBox(const Diffhawk& app) {
  return PostClickedNotice(app, FindChildWindow(app.main, L"Button", L"游戏开启"));
}

bool EnableTheButtonAndClickIt(const Diffhawk& app) {
  EnableWindow(app.button, TRUE);
  if (!IsWindowEnabled(app.button)) return false;
  const RECT r = RectOf(app.button);
  ClickAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  return true;
}

class ClicksWithoutAServer : public EndToEnd, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClicksWithoutAServer, DoNothingAndEscStillEndsIt) {
  Diffhawk app;
  ASSERT_TRUE(app.Start());
  const HWND box = app.WaitMessageBox();
  ASSERT_NE(box, nullptr) << "no word that the server is unreachable";
  ASSERT_TRUE(app.DismissMessageBox(box));

  ASSERT_TRUE(GetParam().click(app));
  EXPECT_FALSE(WaitUntil([&] { return app.ShowsFatalError() || !app.process.Running(); }, 2000));
  ASSERT_TRUE(app.process.Running());
  EXPECT_FALSE(app.ShowsFatalError());
  EXPECT_FALSE(app.Running());
  EXPECT_EQ(app.Overlay(), nullptr);

  DWORD exitCode = 1;
  EXPECT_TRUE(app.EscAndWaitExit(10000, &exitCode)) << "Esc did not end it";
  EXPECT_EQ(exitCode, 0u);
}

INSTANTIATE_TEST_SUITE_P(Clicks, ClicksWithoutAServer,
                         ::testing::Values(ClickCase{"BmClickToTheDisabledButton", SendBmClickToTheButton},
                                           ClickCase{"PostedClickOfTheButton", PostClickOfTheButton},
                                           ClickCase{"PostedClickOfTheHiddenFlickerBox", PostClickOfTheFlickerBox},
                                           ClickCase{"ButtonEnabledAndClicked", EnableTheButtonAndClickIt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The player holds the mouse on the title strip: the system's move loop runs, with its own
// read of the message queue, until the button is released.
struct HoldCase {
  const char* name;
  bool closedMeanwhile;
};

class HoldingTheTitle : public EndToEnd, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(HoldingTheTitle, ACloseMeanwhileEndsTheProcessAndWithoutOneItRunsOn) {
  StartServer();
  Diffhawk app;
  ASSERT_TRUE(app.StartReady());
  const RECT before = RectOf(app.main);
  const POINT title{before.left + 60, before.top + 10};
  constexpr DWORD kAt = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendMouse(kAt, title);
  SendMouse(MOUSEEVENTF_LEFTDOWN | kAt, title);
  const DWORD thread = GetWindowThreadProcessId(app.main, nullptr);
  auto inMoveLoop = [&] {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMOVESIZE) != 0;
  };
  for (int step = 1; step <= 10 && !inMoveLoop(); ++step) {
    SendMouse(kAt, {title.x + 4 * step, title.y + 3 * step});
    WaitUntil(inMoveLoop, 200);
  }
  const bool moving = inMoveLoop();
  if (GetParam().closedMeanwhile) {
    PostMessageW(app.main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(app.main); }, 10000)) << "the close was not carried out";
  } else {
    Sleep(300);  // the player holds the title a moment
  }
  SendMouse(MOUSEEVENTF_LEFTUP | kAt, {title.x + 40, title.y + 30});
  ASSERT_TRUE(moving) << "the press on the title did not start the move loop";

  DWORD exitCode = 1;
  if (GetParam().closedMeanwhile) {
    ASSERT_TRUE(app.process.WaitExit(15000, &exitCode)) << "still running with no window";
    EXPECT_EQ(exitCode, 0u);
    return;
  }
  EXPECT_TRUE(WaitUntil([&] { return !inMoveLoop(); }, 5000));
  EXPECT_FALSE(app.process.WaitExit(500));
  EXPECT_TRUE(IsWindowVisible(app.main));
  EXPECT_TRUE(app.EscAndWaitExit(10000, &exitCode)) << "Esc did not end it";
  EXPECT_EQ(exitCode, 0u);
}

INSTANTIATE_TEST_SUITE_P(Holds, HoldingTheTitle,
                         ::testing::Values(HoldCase{"ClosedMeanwhile", true}, HoldCase{"Released", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A listener on 127.0.0.1 that accepts nothing: it only tells whether something connected.
class PortWatch {
 public:
  explicit PortWatch(int port) {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    socket_.reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<u_short>(port));
    listening_ = socket_ && bind(socket_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                 listen(socket_.get(), 4) == 0;
  }
  PortWatch(const PortWatch&) = delete;
  PortWatch& operator=(const PortWatch&) = delete;
  ~PortWatch() {
    socket_.reset();
    if (started_) WSACleanup();
  }

  bool Listening() const { return listening_; }
  bool SomethingConnected() const {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_.get(), &readable);
    timeval now{0, 0};
    return select(0, &readable, nullptr, nullptr, &now) == 1;
  }

 private:
  bool started_ = false;
  bool listening_ = false;
  UniqueSocket socket_;
};

// scripts/test puts the program that scripts/package makes (Release, stripped) here, made
// with DIFFHAWK_CONFIG_SERVER=127.0.0.1:<a free port>, and that port in config-port beside it.
TEST_F(EndToEnd, ThePackagedProgramStartsAndShowsItsMainWindow) {
  const std::wstring packaged = SiblingPath(L"packaged\\Diffhawk.exe");
  ASSERT_NE(GetFileAttributesW(packaged.c_str()), INVALID_FILE_ATTRIBUTES)
      << "no packaged program: scripts/test makes it with scripts/package";
  int port = 0;
  std::ifstream(SiblingPath(L"packaged\\config-port").c_str()) >> port;
  ASSERT_GT(port, 0) << "no port in packaged\\config-port: scripts/test writes it";
  ASSERT_NE(port, kDefaultConfigPort);

  // The built-in port is watched, the server listens on the one the copy was made for.
  const PortWatch builtIn(kDefaultConfigPort);
  ASSERT_TRUE(builtIn.Listening()) << "port " << kDefaultConfigPort << " is taken";
  ASSERT_TRUE(server_.Start(L"", port)) << "no server on port " << port << ", which was free when packaging";
  Diffhawk app;
  ASSERT_TRUE(app.Start(packaged));
  // It connects before it shows its window.
  EXPECT_FALSE(builtIn.SomethingConnected()) << "the copy asked the built-in port " << kDefaultConfigPort;
  EXPECT_TRUE(IsTopmost(app.main));
  ASSERT_TRUE(app.WaitReady());
  EXPECT_EQ(server_.Received(), "99");
  DWORD exitCode = 1;
  ASSERT_TRUE(app.CloseAndWaitExit(10000, &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(EndToEnd, ASecondInstanceEndsSilentlyAndTheFirstGoesOn) {
  StartGameAndServer();
  Diffhawk first;
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(first.WaitReady());

  ChildProcess second;
  ASSERT_TRUE(second.Start(SiblingPath(L"Diffhawk.exe")));
  bool showedAWindow = false;
  DWORD exitCode = 1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (HWND w : ProcessTopWindows(second.Id())) showedAWindow |= IsWindowVisible(w) != FALSE;
        return second.WaitExit(0, &exitCode);
      },
      kStartTimeoutMs));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_FALSE(showedAWindow);
  EXPECT_EQ(server_.Received(), "99") << "only the first instance asked for its configuration";

  EXPECT_TRUE(first.process.Running());
  EXPECT_TRUE(IsWindowVisible(first.main));
  PressKey(VK_F3);
  EXPECT_TRUE(first.WaitCaption(kRunningCaption));
  DWORD firstExit = 1;
  ASSERT_TRUE(first.CloseAndWaitExit(10000, &firstExit));
  EXPECT_EQ(firstExit, 0u);
}

}  // namespace
