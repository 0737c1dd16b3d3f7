/*
 * Checks the window lookup functions against real processes and windows: a helper executable whose
 * arguments shape its windows, renamed copies of it in a temporary folder, and windows this
 * process makes through OwnWindow. Each result is compared with what Win32 or a Toolhelp snapshot
 * reports directly. StartHelper hands the helper a named event that it sets once its windows
 * exist, so no lookup runs earlier. For FindProcessWindow's timing, ScriptedClock replaces its
 * clock with fixed readings. It also tells which tries pumped messages, by posting a probe to a
 * window whose procedure counts probes.
 */
#include "utility/window_lookup.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/codepage.h"
#include "runtime/program.h"
#include "win_test_support.h"

namespace {

constexpr wchar_t kHelperExe[] = L"lookup_helper.exe";
// A private message number that ProbeProc counts and ScriptedClock posts.
constexpr UINT kProbeMessage = WM_APP + 7;

// Starts the lookup helper with `arguments` and waits until its windows exist.
bool StartHelper(ChildProcess& child, const std::wstring& arguments, const std::wstring& exePath = SiblingPath(kHelperExe)) {
  // The process id and a serial per call make each event name new, so a helper never finds a
  // signal left by an earlier one.
  static int serial = 0;
  const std::wstring eventName =
      L"DiffhawkLookupReady-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
  // Manual-reset and initially clear, so once set it stays set for both checks below.
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  if (!ready) return false;
  bool ok = child.Start(exePath, arguments + L" --ready " + eventName);
  if (ok) {
    // The pump also stops when the helper exits. The second look at the event then tells readiness
    // apart from exit or time-out.
    ok = PumpUntil([&] { return WaitForSingleObject(ready, 0) == WAIT_OBJECT_0 || !child.Running(); }, 20000) &&
         WaitForSingleObject(ready, 0) == WAIT_OBJECT_0;
  }
  CloseHandle(ready);
  return ok;
}

// The process's top-level windows, top of the z-order first.
std::vector<HWND> TopLevelWindowsOf(DWORD processId) {
  std::vector<HWND> windows;
  // GetTopWindow(nullptr) gives the top of the desktop's z-order, and each GW_HWNDNEXT step goes
  // one window lower.
  for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(h, &owner);
    if (owner == processId) windows.push_back(h);
  }
  return windows;
}

// The process's windows of the helper's default class (the system may add others of its own).
std::vector<HWND> HelperWindowsOf(DWORD processId) {
  std::vector<HWND> windows;
  for (HWND h : TopLevelWindowsOf(processId)) {
    wchar_t name[256] = {};
    GetClassNameW(h, name, 256);
    if (std::wstring(name) == L"DiffhawkLookupHelper") windows.push_back(h);
  }
  return windows;
}

HWND WindowTitled(DWORD processId, const std::wstring& title) {
  for (HWND h : TopLevelWindowsOf(processId)) {
    wchar_t text[256] = {};
    GetWindowTextW(h, text, 256);
    // An exact comparison; the buffer cuts the text to 255 characters.
    if (title == text) return h;
  }
  return nullptr;
}

// True when `upper` comes before `lower` in the z-order.
bool IsAbove(HWND upper, HWND lower) {
  // Searches only below upper, so a lower that is upper itself or not a sibling gives false.
  for (HWND h = GetWindow(upper, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT))
    if (h == lower) return true;
  return false;
}

// A window of this process that counts the probe messages it receives.
int probesHandled = 0;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Each probe is counted, then passed on like any other message, so a test can tell whether a
  // search dispatched this thread's queue.
  if (message == kProbeMessage) ++probesHandled;
  return DefWindowProcW(window, message, wParam, lParam);
}

class OwnWindow {
 public:
  // Every class registered here uses ProbeProc, so each such window counts probes.
  OwnWindow(const wchar_t* className, const wchar_t* title, DWORD style, int x, int y, int width, int height,
            HWND parent = nullptr) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ProbeProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);  // fails harmlessly when the class is already there
    window_ = CreateWindowExW(0, className, title, style, x, y, width, height, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  }
  OwnWindow(const OwnWindow&) = delete;
  OwnWindow& operator=(const OwnWindow&) = delete;
  ~OwnWindow() {
    if (window_) DestroyWindow(window_);
  }
  HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// A folder under the temporary folder with copies of the helper; removed with its files.
class TempCopies {
 public:
  // The process id and a per-instance serial keep each folder apart from other instances and other
  // runs.
  TempCopies() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static int serial = 0;
    folder_ = std::wstring(temp) + L"diffhawk-lookup-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(++serial);
    CreateDirectoryW(folder_.c_str(), nullptr);
  }
  TempCopies(const TempCopies&) = delete;
  TempCopies& operator=(const TempCopies&) = delete;
  // Files go first, then subfolders newest first, then the root, because a folder can only be
  // removed once it is empty.
  ~TempCopies() {
    for (const auto& file : files_) DeleteFileW(file.c_str());
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) RemoveDirectoryW(it->c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  // Copies the helper to <folder>\<subfolder>\<name>; the copy's path, or empty on failure.
  std::wstring Copy(const std::wstring& subfolder, const std::wstring& name) {
    std::wstring dir = folder_;
    if (!subfolder.empty()) {
      dir += L"\\" + subfolder;
      CreateDirectoryW(dir.c_str(), nullptr);
      folders_.push_back(dir);
    }
    const std::wstring path = dir + L"\\" + name;
    // FALSE lets the copy overwrite a file already at that path.
    if (!CopyFileW(SiblingPath(kHelperExe).c_str(), path.c_str(), FALSE)) return std::wstring();
    files_.push_back(path);
    return path;
  }

 private:
  std::wstring folder_;
  std::vector<std::wstring> folders_;
  std::vector<std::wstring> files_;
};

// ---------------------------------------------------------------------------------------
// FindProcessIdByExeName

TEST(FindProcessIdByExeName, WholeNameWithOrWithoutCase) {
  // Matching is on the whole file name. A missing extension, a missing first letter or a trailing
  // space all give 0, and letter case matters only when caseSensitive is true.
  ChildProcess helper;
  ASSERT_TRUE(StartHelper(helper, L"--hidden"));
  const DWORD id = helper.Id();

  struct Case {
    const char* name;
    bool caseSensitive;
    bool found;
  };
  const Case cases[] = {
      {"lookup_helper.exe", false, true},  {"lookup_helper.exe", true, true},
      {"LOOKUP_Helper.EXE", false, true},  {"LOOKUP_Helper.EXE", true, false},
      {"lookup_helper", false, false},     {"ookup_helper.exe", false, false},
      {"lookup_helper.exe ", false, false}, {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.name << "\" caseSensitive " << c.caseSensitive);
    EXPECT_EQ(FindProcessIdByExeName(c.name, c.caseSensitive), c.found ? id : 0u);
  }
}

TEST(FindProcessIdByExeName, DoubleByteCharactersNeverFoldCase) {
  // 丄 is GBK 81 41: its trail byte is the letter 'A'. Folding it would turn it into 乤 (81 61).
  TempCopies copies;
  const std::wstring path = copies.Copy(L"", L"丄查找.exe");
  ASSERT_FALSE(path.empty());
  ChildProcess helper;
  ASSERT_TRUE(StartHelper(helper, L"--hidden", path));

  struct Case {
    const char* name;
    bool caseSensitive;
    bool found;
  };
  // 乤 must miss even without case sensitivity, while the ASCII extension still folds, so .EXE
  // matches.
  const Case cases[] = {
      {"丄查找.exe", true, true}, {"丄查找.exe", false, true}, {"丄查找.EXE", false, true},
      {"乤查找.exe", false, false}, {"乤查找.exe", true, false}, {"丄查找", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "caseSensitive " << c.caseSensitive);
    EXPECT_EQ(FindProcessIdByExeName(c.name, c.caseSensitive), c.found ? helper.Id() : 0u);
  }
}

TEST(FindProcessIdByExeName, FirstProcessInTheSnapshotWins) {
  TempCopies copies;
  // Two copies with one name in different folders. Which process the snapshot lists first is up to
  // the system, so the test reads the snapshot itself.
  const std::wstring first = copies.Copy(L"a", L"twin_helper.exe");
  const std::wstring second = copies.Copy(L"b", L"twin_helper.exe");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  ChildProcess one, two;
  ASSERT_TRUE(StartHelper(one, L"--hidden", first));
  ASSERT_TRUE(StartHelper(two, L"--hidden", second));

  DWORD firstInSnapshot = 0;
  int copiesSeen = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (lstrcmpiW(entry.szExeFile, L"twin_helper.exe") != 0) continue;
    if (!firstInSnapshot) firstInSnapshot = entry.th32ProcessID;
    ++copiesSeen;
  }
  CloseHandle(snapshot);
  ASSERT_EQ(copiesSeen, 2);

  EXPECT_EQ(FindProcessIdByExeName("twin_helper.exe"), firstInSnapshot);
  EXPECT_TRUE(firstInSnapshot == one.Id() || firstInSnapshot == two.Id());
}

TEST(FindProcessIdByExeName, FindsTheCallingProcessToo) {
  // The test executable's own name finds this process, and a name that no process has gives 0.
  EXPECT_EQ(FindProcessIdByExeName(ExecutableName()), GetCurrentProcessId());
  EXPECT_EQ(FindProcessIdByExeName("no_such_program_9c1e.exe"), 0u);
}

// ---------------------------------------------------------------------------------------
// FindProcessWindow

TEST(FindProcessWindow, FiltersAreDecidedByTheFirstQualifyingWindow) {
  ChildProcess helper;
  ASSERT_TRUE(StartHelper(helper, L"--title \"Lookup Alpha 找茬窗口\" --class DiffhawkLookupClass"));
  const HWND window = WindowTitled(helper.Id(), L"Lookup Alpha 找茬窗口");
  ASSERT_NE(window, nullptr);

  struct Case {
    std::optional<Text> title;
    std::optional<Text> className;
    bool found;
  };
  // Each filter must be a case-sensitive substring of the title or class; when both are given,
  // both must hold.
  const Case cases[] = {
      {std::nullopt, std::nullopt, true},
      {Text(), std::nullopt, true},  // an empty filter is in every non-empty title
      {Text("Alpha"), std::nullopt, true},
      {Text("找茬"), std::nullopt, true},
      {Text("Lookup Alpha 找茬窗口"), std::nullopt, true},
      {Text("alpha"), std::nullopt, false},  // containment is case-sensitive
      {Text("Beta"), std::nullopt, false},
      {std::nullopt, Text("LookupClass"), true},
      {std::nullopt, Text(), true},
      {std::nullopt, Text("lookupclass"), false},
      {Text("Alpha"), Text("Lookup"), true},
      {Text("Alpha"), Text("Other"), false},
      {Text("Missing"), Text("DiffhawkLookupClass"), false},  // the title fails first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "title " << c.title.value_or("(none)") << ", class "
                                    << c.className.value_or("(none)"));
    // A failing filter ends the search at once; the long limit only shows if it does not.
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(FindProcessWindow(helper.Id(), c.title, c.className, 60000), c.found ? window : nullptr);
    EXPECT_LT(GetTickCount64() - start, 30000u);
  }
}

TEST(FindProcessWindow, EmptyTitleFilterFailsOnAnUntitledWindow) {
  ChildProcess helper;
  // An empty title argument: the helper then has one window, whose empty title leaves nothing for
  // the empty filter to be found in.
  ASSERT_TRUE(StartHelper(helper, L"--title \"\""));
  const std::vector<HWND> windows = HelperWindowsOf(helper.Id());
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(FindProcessWindow(helper.Id(), Text(), std::nullopt, 60000), nullptr);
  EXPECT_EQ(FindProcessWindow(helper.Id(), std::nullopt, std::nullopt, 60000), windows[0]);
}

TEST(FindProcessWindow, OnlyTheFirstWindowInZOrderIsLookedAt) {
  ChildProcess helper;
  ASSERT_TRUE(StartHelper(helper, L"--title \"Lookup First\" --second \"Lookup Second\""));
  const HWND first = WindowTitled(helper.Id(), L"Lookup First");
  const HWND second = WindowTitled(helper.Id(), L"Lookup Second");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  // Each order in turn: after a raise without activation, the top window is found by its own
  // title. The lower one's title finds nothing, although that window qualifies on everything but
  // its place.
  for (const auto& [top, other] : {std::pair{first, second}, std::pair{second, first}}) {
    ASSERT_TRUE(SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    ASSERT_TRUE(IsAbove(top, other));
    const Text topTitle = GetWindowTitleText(top);
    const Text otherTitle = GetWindowTitleText(other);
    SCOPED_TRACE(topTitle);
    EXPECT_EQ(FindProcessWindow(helper.Id(), topTitle, std::nullopt, 60000), top);
    EXPECT_EQ(FindProcessWindow(helper.Id(), otherTitle, std::nullopt, 60000), nullptr);
    // With no filters, the top window is the answer.
    EXPECT_EQ(FindProcessWindow(helper.Id()), top);
  }
}

TEST(FindProcessWindow, ZeroOrNegativeLimitReturnsAtOnceWithoutPumping) {
  OwnWindow own(L"DiffhawkLookupProbe", L"probe", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50);
  ASSERT_NE(own.get(), nullptr);
  // Clears the messages from creating the window before the first probe.
  PumpFor(50);

  // 0, -2, -1000 and INT_MIN all return nullptr at once. The posted probe stays queued, showing
  // that nothing was pumped, and PeekMessageW removes it before the next case.
  for (const std::int32_t limit : {0, -2, -1000, INT_MIN}) {
    SCOPED_TRACE(limit);
    probesHandled = 0;
    ASSERT_TRUE(PostMessageW(own.get(), kProbeMessage, 0, 0));
    EXPECT_EQ(FindProcessWindow(GetCurrentProcessId(), std::nullopt, std::nullopt, limit), nullptr);
    EXPECT_EQ(probesHandled, 0);
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, own.get(), kProbeMessage, kProbeMessage, PM_REMOVE));
  }
}

TEST(FindProcessWindow, MinusOneOrOmittedLimitWaitsForTheWindow) {
  OwnWindow own(L"DiffhawkLookupProbe", L"probe", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50);
  ASSERT_NE(own.get(), nullptr);
  // This process's visible window is found on the first try, so the unlimited wait never comes
  // into play.
  EXPECT_EQ(FindProcessWindow(GetCurrentProcessId(), std::nullopt, std::nullopt, -1), own.get());
  EXPECT_EQ(FindProcessWindow(GetCurrentProcessId()), own.get());
  EXPECT_EQ(FindProcessWindow(GetCurrentProcessId(), Text("probe")), own.get());
}

TEST(FindProcessWindow, HiddenWindowsNeverQualifyAndMessagesArePumped) {
  ChildProcess helper;
  // The helper's only window is hidden, so no window ever qualifies and the search runs the full
  // 300 ms.
  ASSERT_TRUE(StartHelper(helper, L"--hidden"));
  ASSERT_EQ(HelperWindowsOf(helper.Id()).size(), 1u);
  ASSERT_FALSE(IsWindowVisible(HelperWindowsOf(helper.Id())[0]));
  OwnWindow own(L"DiffhawkLookupProbe", L"probe", WS_POPUP, 10, 10, 50, 50);
  ASSERT_NE(own.get(), nullptr);

  // Even without pumping after hidden windows, the ends of the z-order and other processes'
  // windows still let the posted message through.
  for (const bool noPumpForHidden : {false, true}) {
    SCOPED_TRACE(noPumpForHidden);
    PumpFor(20);
    probesHandled = 0;
    ASSERT_TRUE(PostMessageW(own.get(), kProbeMessage, 0, 0));
    const DWORD start = GetTickCount();
    EXPECT_EQ(FindProcessWindow(helper.Id(), std::nullopt, std::nullopt, 300, noPumpForHidden), nullptr);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 300u);
    EXPECT_LT(elapsed, 20000u);
    // Exactly one probe handled: the search pumped this thread's messages in both modes.
    EXPECT_EQ(probesHandled, 1);
  }
}

// A clock for FindProcessWindow that gives the readings of a script, one per call. At each
// reading it posts a probe to a window of this thread, so a probe still queued at the next
// reading shows that the try between them pumped no messages.
class ScriptedClock {
 public:
  ScriptedClock(std::vector<std::uint32_t> readings, HWND probeWindow)
      : readings_(std::move(readings)), probeWindow_(probeWindow) {
    // Only one clock at a time: Read is static and reaches its instance through current_.
    current_ = this;
    FindProcessWindowClock = &ScriptedClock::Read;
  }
  ScriptedClock(const ScriptedClock&) = delete;
  ScriptedClock& operator=(const ScriptedClock&) = delete;
  ~ScriptedClock() {
    // Restores the real uptime clock for later tests.
    FindProcessWindowClock = UptimeMs;
    current_ = nullptr;
  }

  std::size_t Reads() const { return reads_; }
  int TriesThatPumped() const { return pumped_; }
  int TriesThatDidNotPump() const { return notPumped_; }

 private:
  // The first reading is the start and posts nothing; each later reading posts a probe. From the
  // third reading on, Read first takes back the probe posted at the previous reading, and counts
  // the try between them as unpumped if that probe was still queued.
  static std::uint32_t Read() {
    ScriptedClock& clock = *current_;
    // Asking past the script throws, which the tests see as a search that went on too long.
    if (clock.reads_ == clock.readings_.size()) throw std::runtime_error("the search went on past the last reading");
    if (clock.reads_ > 1) {
      MSG msg;
      const bool stillQueued = PeekMessageW(&msg, clock.probeWindow_, kProbeMessage, kProbeMessage, PM_REMOVE);
      (stillQueued ? clock.notPumped_ : clock.pumped_) += 1;
    }
    if (clock.reads_ > 0) PostMessageW(clock.probeWindow_, kProbeMessage, 0, 0);
    return clock.readings_[clock.reads_++];
  }

  static inline ScriptedClock* current_ = nullptr;
  std::vector<std::uint32_t> readings_;
  HWND probeWindow_;
  std::size_t reads_ = 0;
  int pumped_ = 0;
  int notPumped_ = 0;
};

// No process has this id, so no window ever qualifies and the search runs to its limit.
constexpr DWORD kNoSuchProcess = 0xFFFFFFF0;

TEST(FindProcessWindow, TheLimitIs31536000MsWhenOmittedOrMinusOne) {
  OwnWindow own(L"DiffhawkLookupProbe", L"probe", WS_POPUP, 10, 10, 50, 50);
  ASSERT_NE(own.get(), nullptr);
  struct Case {
    const char* name;
    std::optional<std::int32_t> limit;
    std::uint32_t start;
    std::uint32_t lastTry, end;  // after the start: the last reading that still tries, the one that ends
  };
  // With the start at 0xFFFF0000, start + 31536000 wraps to 31470464. The limit therefore holds
  // only if elapsed time is taken as an unsigned difference of readings.
  const Case cases[] = {
      {"omitted", std::nullopt, 5000, 31535999, 31536000},
      {"-1", -1, 5000, 31535999, 31536000},
      {"omitted, the uptime wrapping", std::nullopt, 0xFFFF0000u, 31535999, 31536000},
      {"5", 5, 5000, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Four readings: the start, a first try, the last reading that must still try, and the one
    // that must end the search. For the "5" case these are 5000, 5001, 5004 and 5005.
    ScriptedClock clock({c.start, c.start + 1, c.start + c.lastTry, c.start + c.end}, own.get());
    // Starts non-null, so a throw, which leaves it unassigned, cannot pass the check for nullptr.
    HWND found = reinterpret_cast<HWND>(1);
    EXPECT_NO_THROW(found = FindProcessWindow(kNoSuchProcess, std::nullopt, std::nullopt, c.limit));
    EXPECT_EQ(found, nullptr);
    // Four reads means the search neither stopped before the last try nor tried past the end.
    EXPECT_EQ(clock.Reads(), 4u) << "the search ended before its limit";
  }
  // Drains the probe posted at the last reading.
  PumpFor(10);
}

TEST(FindProcessWindow, NoPumpForHiddenSkipsThePumpOnlyAfterAHiddenWindow) {
  // Windows for the search to meet besides the desktop's own: hidden ones, and visible ones
  // of what counts as another process.
  OwnWindow hidden(L"DiffhawkLookupProbe", L"hidden", WS_POPUP, 10, 10, 50, 50);
  OwnWindow visible1(L"DiffhawkLookupProbe", L"visible 1", WS_POPUP | WS_VISIBLE, 10, 10, 20, 20);
  OwnWindow visible2(L"DiffhawkLookupProbe", L"visible 2", WS_POPUP | WS_VISIBLE, 40, 10, 20, 20);
  ASSERT_TRUE(hidden.get() && visible1.get() && visible2.get());
  int hiddenCount = 0, visibleCount = 0;
  // Counts every top-level window by visibility, the three made above included.
  for (HWND h = FindWindowExW(nullptr, nullptr, nullptr, nullptr); h; h = FindWindowExW(nullptr, h, nullptr, nullptr))
    ++(IsWindowVisible(h) ? visibleCount : hiddenCount);
  // The search walks the z-order round and round; each round ends with a try that meets no window.
  constexpr int kTries = 500;
  // For example, 40 hidden and 9 visible windows give 500 / 50 - 1 = 9 rounds.
  const int rounds = kTries / (hiddenCount + visibleCount + 1) - 1;  // whole rounds, less one for any change
  ASSERT_GT(rounds, 2);
  for (const bool noPumpForHidden : {false, true}) {
    SCOPED_TRACE(noPumpForHidden);
    std::vector<std::uint32_t> readings(kTries + 1, 1000);  // the start, then the tries at that moment
    readings.push_back(1010);                             // the end of a 10 ms limit
    ScriptedClock clock(readings, hidden.get());
    EXPECT_EQ(FindProcessWindow(kNoSuchProcess, std::nullopt, std::nullopt, 10, noPumpForHidden), nullptr);
    EXPECT_EQ(clock.Reads(), readings.size());
    if (noPumpForHidden) {
      // In each round, every hidden window is met with no pumping, while every visible one and the
      // empty try do pump.
      EXPECT_GE(clock.TriesThatDidNotPump(), rounds * hiddenCount);
      EXPECT_GE(clock.TriesThatPumped(), rounds * (visibleCount + 1));
    } else {
      // Without the flag, every try pumps.
      EXPECT_EQ(clock.TriesThatDidNotPump(), 0);
    }
  }
  PumpFor(10);
}

// ---------------------------------------------------------------------------------------
// FindWindowOfExecutable

TEST(FindWindowOfExecutable, MinusOneWithoutAProcess) {
  // No such process, or an empty name, gives -1 rather than 0.
  EXPECT_EQ(FindWindowOfExecutable("no_such_program_9c1e.exe"), -1);
  EXPECT_EQ(FindWindowOfExecutable(""), -1);
}

TEST(FindWindowOfExecutable, ZeroAfterAbout100MsWhenAllWindowsAreHidden) {
  ChildProcess helper;
  ASSERT_TRUE(StartHelper(helper, L"--hidden"));
  const DWORD start = GetTickCount();
  // A process with only hidden windows gives 0, and only after about 100 ms of looking.
  EXPECT_EQ(FindWindowOfExecutable("lookup_helper.exe"), 0);
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 100u);
  EXPECT_LT(elapsed, 10000u);
}

TEST(FindWindowOfExecutable, TheProcesssVisibleWindow) {
  ChildProcess helper;
  ASSERT_TRUE(StartHelper(helper, L"--title \"Lookup Visible\""));
  const HWND window = WindowTitled(helper.Id(), L"Lookup Visible");
  ASSERT_NE(window, nullptr);
  // The window comes back as an integer, and the name matches in any letter case.
  EXPECT_EQ(FindWindowOfExecutable("lookup_helper.exe"), reinterpret_cast<std::intptr_t>(window));
  EXPECT_EQ(FindWindowOfExecutable("Lookup_Helper.EXE"), reinterpret_cast<std::intptr_t>(window));
}

// ---------------------------------------------------------------------------------------
// LocateWindow

TEST(LocateWindow, ByChineseTitleClassOrBoth) {
  OwnWindow own(L"DiffhawkLocateProbe", L"大家来找茬 - 测试窗口", WS_POPUP | WS_VISIBLE, 30, 30, 80, 60);
  ASSERT_NE(own.get(), nullptr);
  OwnWindow child(L"DiffhawkLocateChild", L"子窗口", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, own.get());
  ASSERT_NE(child.get(), nullptr);

  struct Case {
    HWND parent;
    const char* className;
    const char* title;
    HWND expected;
  };
  // An empty class or title means no filter on it. A title must match whole, and with a parent
  // given, only its children are searched.
  const Case cases[] = {
      {nullptr, "", "大家来找茬 - 测试窗口", own.get()},
      {nullptr, "DiffhawkLocateProbe", "", own.get()},
      {nullptr, "DiffhawkLocateProbe", "大家来找茬 - 测试窗口", own.get()},
      {nullptr, "", "大家来找茬", nullptr},  // the whole title, not a part of it
      {nullptr, "DiffhawkLocateProbe", "另一个标题", nullptr},
      {own.get(), "", "子窗口", child.get()},
      {own.get(), "DiffhawkLocateChild", "", child.get()},
      {nullptr, "", "子窗口", nullptr},  // children are not top-level windows
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "class " << c.className);
    EXPECT_EQ(LocateWindow(c.parent, nullptr, c.className, c.title), c.expected);
  }
}

TEST(LocateWindow, NothingGivenFindsTheTopWindow) {
  OwnWindow own(L"DiffhawkLocateProbe", L"top", WS_POPUP | WS_VISIBLE, 30, 30, 80, 60);
  ASSERT_NE(own.get(), nullptr);
  PumpFor(20);
  const HWND top = GetTopWindow(nullptr);
  EXPECT_EQ(LocateWindow(), top);
  // Empty strings act like no arguments.
  EXPECT_EQ(LocateWindow(nullptr, nullptr, "", ""), top);
  // childAfter continues after the given window.
  EXPECT_EQ(LocateWindow(nullptr, top), GetWindow(top, GW_HWNDNEXT));
}

// ---------------------------------------------------------------------------------------
// GetWindowRectRecord, RaiseWindowToTop and the wrappers

TEST(GetWindowRectRecord, KnownRectangleAndFailures) {
  HWND gone;
  {
    OwnWindow own(L"DiffhawkLookupProbe", L"rect", WS_POPUP, 100, 50, 300, 200);
    ASSERT_NE(own.get(), nullptr);
    // The record holds left, top, width and height, here 100, 50, 300 and 200. Negative positions
    // keep their sign.
    EXPECT_EQ(GetWindowRectRecord(own.get()), (WindowRect{100, 50, 300, 200}));
    SetWindowPos(own.get(), nullptr, -40, -30, 10, 5, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(GetWindowRectRecord(own.get()), (WindowRect{-40, -30, 10, 5}));
    gone = own.get();
  }
  // A null or destroyed window gives all zeros; gone holds the handle after its OwnWindow
  // destroyed the window.
  EXPECT_EQ(GetWindowRectRecord(nullptr), (WindowRect{0, 0, 0, 0}));
  EXPECT_EQ(GetWindowRectRecord(gone), (WindowRect{0, 0, 0, 0}));
}

TEST(RaiseWindowToTop, WithAndWithoutActivation) {
  OwnWindow lower(L"DiffhawkLookupProbe", L"lower", WS_OVERLAPPEDWINDOW, 200, 200, 200, 150);
  OwnWindow upper(L"DiffhawkLookupProbe", L"upper", WS_OVERLAPPEDWINDOW, 260, 240, 200, 150);
  ASSERT_NE(lower.get(), nullptr);
  ASSERT_NE(upper.get(), nullptr);
  ShowWindow(lower.get(), SW_SHOW);
  ShowWindow(upper.get(), SW_SHOW);
  // upper is brought to the foreground and the queue pumped, so it is the active window before any
  // raise.
  SetForegroundWindow(upper.get());
  PumpFor(50);
  ASSERT_EQ(GetActiveWindow(), upper.get());
  const WindowRect before = GetWindowRectRecord(lower.get());

  // With false, lower is raised above upper without being activated, keeps its rectangle and stays
  // out of the topmost band.
  EXPECT_TRUE(RaiseWindowToTop(lower.get(), false));
  PumpFor(20);
  EXPECT_TRUE(IsAbove(lower.get(), upper.get()));
  EXPECT_EQ(GetActiveWindow(), upper.get());
  EXPECT_EQ(GetWindowRectRecord(lower.get()), before);
  EXPECT_EQ(GetWindowLongPtrW(lower.get(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);

  // The default activates. upper was already active, so only its place changes.
  EXPECT_TRUE(RaiseWindowToTop(upper.get()));
  PumpFor(20);
  EXPECT_TRUE(IsAbove(upper.get(), lower.get()));
  EXPECT_EQ(GetActiveWindow(), upper.get());

  EXPECT_TRUE(RaiseWindowToTop(lower.get()));
  PumpFor(20);
  EXPECT_TRUE(IsAbove(lower.get(), upper.get()));
  EXPECT_EQ(GetActiveWindow(), lower.get());
  EXPECT_EQ(GetWindowRectRecord(lower.get()), before);

  // A null or invalid handle gives false.
  EXPECT_FALSE(RaiseWindowToTop(nullptr));
  EXPECT_FALSE(RaiseWindowToTop(reinterpret_cast<HWND>(-1)));
}

TEST(WindowWrappers, ProcessIdTitleAndOwnId) {
  ChildProcess helper;
  ASSERT_TRUE(StartHelper(helper, L"--title \"美女找茬 助手\" --hidden"));
  const std::vector<HWND> windows = HelperWindowsOf(helper.Id());
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(GetWindowProcessId(windows[0]), helper.Id());
  EXPECT_EQ(GetWindowTitleText(windows[0]), "美女找茬 助手");
  EXPECT_EQ(GetWindowClassText(windows[0]), "DiffhawkLookupHelper");

  OwnWindow own(L"DiffhawkLookupProbe", L"", WS_POPUP, 0, 0, 10, 10);
  EXPECT_EQ(GetWindowProcessId(own.get()), GetCurrentProcessId());
  EXPECT_EQ(GetWindowTitleText(own.get()), "");
  EXPECT_EQ(GetOwnProcessId(), GetCurrentProcessId());

  // A null window gives 0 and empty strings.
  EXPECT_EQ(GetWindowProcessId(nullptr), 0u);
  EXPECT_EQ(GetWindowTitleText(nullptr), "");
  EXPECT_EQ(GetWindowClassText(nullptr), "");
}

TEST(WindowWrappers, ClassNameIsCutAt49Bytes) {
  const std::string sixty = "DiffhawkClassNameOfExactlySixtyBytes_0123456789abcdefghijklm";
  ASSERT_EQ(sixty.size(), 60u);
  const std::wstring wideSixty(sixty.begin(), sixty.end());
  const std::wstring chinese50 = L"大家来找茬美女找茬窗口类名字测试大家来找茬美女找茬";  // 25 characters, 50 bytes
  const std::wstring mixed51 = L"a" + chinese50;

  struct Case {
    std::wstring className;
    Text expected;
  };
  // Names are cut at 49 bytes. sixty keeps its first 49 characters. chinese50 keeps 24 characters
  // (48 bytes), since a 25th would need byte 50. mixed51 keeps "a" plus 24 characters, 1 + 48 = 49
  // bytes.
  const Case cases[] = {
      {wideSixty, sixty.substr(0, 49)},
      {L"找茬窗口类", "找茬窗口类"},
      // No half of a double-byte character is left at the end.
      {chinese50, GbkFromWide(chinese50.substr(0, 24))},
      {mixed51, GbkFromWide(mixed51.substr(0, 25))},
  };
  for (const auto& c : cases) {
    // OwnWindow registers each class name as this window is made, so every case has a class of its
    // own.
    OwnWindow own(c.className.c_str(), L"class probe", WS_POPUP, 0, 0, 10, 10);
    ASSERT_NE(own.get(), nullptr);
    const Text name = GetWindowClassText(own.get());
    EXPECT_EQ(name, c.expected);
    EXPECT_LE(name.size(), 49u);
  }
  // Confirms that chinese50 is 50 bytes, one over the limit.
  EXPECT_EQ(GbkFromWide(chinese50).size(), 50u);
  EXPECT_EQ(GetWindowClassText(nullptr), "");
}

TEST(WindowWrappers, MinimiseAndRestore) {
  OwnWindow own(L"DiffhawkLookupProbe", L"iconic", WS_OVERLAPPEDWINDOW, 150, 150, 200, 150);
  ASSERT_NE(own.get(), nullptr);
  ShowWindow(own.get(), SW_SHOW);
  PumpFor(20);
  EXPECT_FALSE(IsWindowMinimized(own.get()));
  ShowWindow(own.get(), SW_MINIMIZE);
  PumpFor(20);
  EXPECT_TRUE(IsWindowMinimized(own.get()));
  EXPECT_TRUE(RestoreWindowFromIcon(own.get()));
  PumpFor(20);
  EXPECT_FALSE(IsWindowMinimized(own.get()));
  // Restoring brings back the rectangle from before minimising.
  EXPECT_EQ(GetWindowRectRecord(own.get()), (WindowRect{150, 150, 200, 150}));

  // A null window is neither minimised nor restorable.
  EXPECT_FALSE(IsWindowMinimized(nullptr));
  EXPECT_FALSE(RestoreWindowFromIcon(nullptr));
}

}  // namespace
