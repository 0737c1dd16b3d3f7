/*
 * Tests the hot-key registry. RegisterAppHotKey takes a window or looks one up, and takes
 * modifiers, key, routine and id. It holds the combination with the system and appends a binding,
 * and it replaces the procedure of the first window it is given, so WM_HOTKEY for a bound id
 * reaches the routine and other messages reach the earlier procedure. The tests observe the
 * registry through the 1-based HotKeyBindingAt, FindHotKeyIndex, PreviousHotKeyWindowProc and the
 * window's installed procedure. They also use real key presses from a helper process and a second
 * process that holds a combination. The registry is global and is reset in both SetUp and
 * TearDown.
 */
#include "utility/hotkeys.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win_test_support.h"

namespace {

// OriginalProc answers this message with kProbeResult, so that result proves the message reached
// the window's own procedure.
constexpr UINT kProbeMessage = WM_APP + 1;
constexpr LRESULT kProbeResult = 0x5A5A;
// Distinct results tell which procedure answered a SendMessageW.
constexpr LRESULT kRoutineAResult = 0x77;
constexpr LRESULT kRoutineBResult = 0x88;

// Also records the thread, to check that the routine runs on the thread that pumps the window's
// messages.
struct Call {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

std::vector<Call> routineACalls;
std::vector<Call> routineBCalls;
std::vector<Call> previousProcCalls;

Call Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Call{window, message, wParam, lParam, GetCurrentThreadId()};
}

LRESULT CALLBACK RoutineA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  routineACalls.push_back(Record(window, message, wParam, lParam));
  return kRoutineAResult;
}

LRESULT CALLBACK RoutineB(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  routineBCalls.push_back(Record(window, message, wParam, lParam));
  return kRoutineBResult;
}

// The window's own procedure, the one the registry replaces.
LRESULT CALLBACK OriginalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only these two messages are recorded; the rest goes to DefWindowProcW so creation and titles
  // keep working. WM_HOTKEY returns 0, the result expected for an unbound id.
  if (message == kProbeMessage || message == WM_HOTKEY) {
    previousProcCalls.push_back(Record(window, message, wParam, lParam));
    return message == kProbeMessage ? kProbeResult : 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Tells whether the registry has replaced the window's procedure.
WNDPROC CurrentProc(HWND window) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)); }

// True when the key combination is free, tested by taking it for a moment.
bool CombinationIsFree(UINT modifiers, UINT key) {
  // A thread hot key with no window, held only for the length of the check.
  constexpr int kProbeId = 0xBEEF;
  // Presets the last error, so the check below sees only what RegisterHotKey itself set.
  SetLastError(0xdeadbeef);
  if (!RegisterHotKey(nullptr, kProbeId, modifiers, key)) {
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    return false;
  }
  // Released at once, so checking leaves the combination as it found it.
  UnregisterHotKey(nullptr, kProbeId);
  return true;
}

// Presses a key in a helper process through SendInput, e.g. L"0x72" or L"shift 0x72".
void PressKey(const std::wstring& arguments) {
  // 0x72 and 0x73 are VK_F3 and VK_F4. An ASSERT failure here returns only from PressKey, so
  // callers must not rely on the key having been pressed.
  ChildProcess sender;
  ASSERT_TRUE(sender.Start(SiblingPath(L"send_keys.exe"), arguments));
  DWORD exitCode = 0xdeadbeef;
  ASSERT_TRUE(sender.WaitExit(30000, &exitCode));
  ASSERT_EQ(exitCode, 0u) << "send_keys " << std::string(arguments.begin(), arguments.end());
}

// Another program holding a key combination until the fixture ends.
class HotKeyHolder {
 public:
  // The process id in the event name keeps concurrent test runs apart. The event is manual-reset
  // and starts unsignalled, and the holder signals it once it holds the key.
  void Start(UINT modifiers, UINT key) {
    const std::wstring eventName = L"DiffhawkTestHotKeyHolder-" + std::to_wstring(GetCurrentProcessId());
    ready_ = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(ready_, nullptr);
    wchar_t arguments[128];
    swprintf(arguments, std::size(arguments), L"%x %x %ls", modifiers, key, eventName.c_str());
    ASSERT_TRUE(process_.Start(SiblingPath(L"hotkey_holder.exe"), arguments));
    HANDLE waits[] = {ready_, process_.Handle()};
    // Waits for the event or for the holder's exit. Only the event passes, so a holder that quits
    // early fails at once rather than passing.
    ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 30000), WAIT_OBJECT_0) << "the holder did not get the key";
  }
  // Killing the holder frees the combination when the test ends.
  ~HotKeyHolder() {
    process_.Kill();
    if (ready_) CloseHandle(ready_);
  }

 private:
  ChildProcess process_;
  HANDLE ready_ = nullptr;
};

class HotKeyRegistryTest : public testing::Test {
 protected:
  // Resets the registry and the recorders before any window exists, so nothing from the previous
  // test remains. A class registration that fails because the class already exists is ignored.
  void SetUp() override {
    ResetHotKeyRegistry();
    routineACalls.clear();
    routineBCalls.clear();
    previousProcCalls.clear();

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = OriginalProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"DiffhawkHotKeyTestWindow";
    RegisterClassW(&windowClass);
    window_ = MakeWindow(L"hot-key test window", WS_VISIBLE);
    ASSERT_NE(window_, nullptr);
    // Lets the new visible window handle its startup messages before the test begins.
    PumpFor(50);
  }

  // Bindings are 1-based, so k runs from 1 to the count.
  void TearDown() override {
    for (std::int32_t k = 1; k <= HotKeyBindingCount(); ++k)
      UnregisterHotKey(HotKeyBindingAt(k).WindowHandle, HotKeyBindingAt(k).HotKeyId);
    // The windows go while the registry still knows the procedure they pass their messages on to.
    for (HWND w : windows_) DestroyWindow(w);
    // Reset last, after the windows that relied on it are gone.
    ResetHotKeyRegistry();
  }

  // Passing WS_VISIBLE or 0 decides whether the omitted-window lookup can find the window.
  HWND MakeWindow(const wchar_t* title, DWORD visible) {
    HWND w = CreateWindowExW(0, L"DiffhawkHotKeyTestWindow", title, WS_OVERLAPPEDWINDOW | visible, 100, 100, 300,
                             200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (w) windows_.push_back(w);
    return w;
  }

  HWND window_ = nullptr;
  std::vector<HWND> windows_;
};

bool SameBinding(const HotKeyBinding& a, const HotKeyBinding& b) {
  return a.WindowHandle == b.WindowHandle && a.HotKeyId == b.HotKeyId && a.Routine == b.Routine;
}

}  // namespace

TEST_F(HotKeyRegistryTest, FirstRegistrationHoldsTheKeyRecordsItAndSubclasses) {
  // A result of 1 means success and 0 means refusal.
  EXPECT_EQ(RegisterAppHotKey(window_, 0, VK_F3, RoutineA, 1), 1);

  ASSERT_EQ(HotKeyBindingCount(), 1);
  EXPECT_TRUE(SameBinding(HotKeyBindingAt(1), {window_, 1, RoutineA}));
  EXPECT_EQ(CurrentProc(window_), &HotKeyWindowProcEntry);
  EXPECT_EQ(PreviousHotKeyWindowProc(), &OriginalProc);

  // The registry's hold on F3 makes the probe registration fail.
  EXPECT_FALSE(CombinationIsFree(0, VK_F3));
  // Held by this window under id 1, and only once: a second unregistration finds nothing.
  EXPECT_TRUE(UnregisterHotKey(window_, 1));
  EXPECT_FALSE(UnregisterHotKey(window_, 1));
  EXPECT_TRUE(CombinationIsFree(0, VK_F3));
}

TEST_F(HotKeyRegistryTest, RealF3PressCallsTheRoutineOnceOnTheUiThreadAndShiftF3DoesNot) {
  ASSERT_EQ(RegisterAppHotKey(window_, 0, VK_F3, RoutineA, 1), 1);

  // Input is delivered in order: had Shift+F3 counted, its call would come first.
  PressKey(L"shift 0x72");
  PressKey(L"0x72");
  // Pumping dispatches the posted WM_HOTKEY to the window's procedure.
  ASSERT_TRUE(PumpUntil([] { return !routineACalls.empty(); }, 10000)) << "F3 never reached the routine";
  // Extra time lets any duplicate call arrive before the count is checked.
  PumpFor(300);

  ASSERT_EQ(routineACalls.size(), 1u);
  const Call& call = routineACalls[0];
  EXPECT_EQ(call.window, window_);
  EXPECT_EQ(call.message, static_cast<UINT>(WM_HOTKEY));
  EXPECT_EQ(call.wParam, 1u);
  // The low word carries the modifiers and the high word the key, so F3 with no modifiers is
  // MAKELPARAM(0, VK_F3).
  EXPECT_EQ(call.lParam, MAKELPARAM(0, VK_F3));
  EXPECT_EQ(call.thread, GetCurrentThreadId());
  EXPECT_TRUE(previousProcCalls.empty()) << "WM_HOTKEY of a bound id must not reach the previous procedure";

  PressKey(L"0x72");
  ASSERT_TRUE(PumpUntil([] { return routineACalls.size() >= 2; }, 10000));
  PumpFor(300);
  EXPECT_EQ(routineACalls.size(), 2u);
}

TEST_F(HotKeyRegistryTest, MessagesGoToTheRoutineOrThePreviousProcedureWithTheirResults) {
  ASSERT_EQ(RegisterAppHotKey(window_, 0, VK_F3, RoutineA, 1), 1);

  const struct {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT expectedResult;
    bool toRoutine;
  } cases[] = {
      {WM_HOTKEY, 1, MAKELPARAM(0, VK_F3), kRoutineAResult, true},
      {WM_HOTKEY, 1, 0x12345678, kRoutineAResult, true},
      // No binding has id 7: the window's own procedure gets it.
      {WM_HOTKEY, 7, MAKELPARAM(MOD_ALT, 'Q'), 0, false},
      {kProbeMessage, 0x1234, -5, kProbeResult, false},
      {kProbeMessage, static_cast<WPARAM>(-1), static_cast<LPARAM>(0x7FFFFFFFFFFFLL), kProbeResult, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("message " + std::to_string(c.message) + " wParam " + std::to_string(c.wParam));
    routineACalls.clear();
    previousProcCalls.clear();
    // SendMessageW returns whatever the handling procedure returned, so each result shows where
    // the message went.
    EXPECT_EQ(SendMessageW(window_, c.message, c.wParam, c.lParam), c.expectedResult);
    const std::vector<Call>& receiver = c.toRoutine ? routineACalls : previousProcCalls;
    const std::vector<Call>& bystander = c.toRoutine ? previousProcCalls : routineACalls;
    ASSERT_EQ(receiver.size(), 1u);
    EXPECT_EQ(receiver[0].window, window_);
    EXPECT_EQ(receiver[0].message, c.message);
    EXPECT_EQ(receiver[0].wParam, c.wParam);
    EXPECT_EQ(receiver[0].lParam, c.lParam);
    EXPECT_TRUE(bystander.empty());
  }

  // The rest of the chain works as before: the title goes through DefWindowProc.
  EXPECT_TRUE(SetWindowTextW(window_, L"renamed"));
  wchar_t title[32] = {};
  GetWindowTextW(window_, title, 32);
  EXPECT_STREQ(title, L"renamed");
}

// Re-using id 1 appends a second binding instead of replacing the first. The key of the earlier
// binding is released, so F3 is free while F4 is held, and the newest binding serves the id.
TEST_F(HotKeyRegistryTest, ReRegisteringAnIdReplacesTheKeyWithoutSubclassingAgain) {
  ASSERT_EQ(RegisterAppHotKey(window_, 0, VK_F3, RoutineA, 1), 1);
  EXPECT_EQ(RegisterAppHotKey(window_, 0, VK_F4, RoutineB, 1), 1);

  ASSERT_EQ(HotKeyBindingCount(), 2);
  EXPECT_TRUE(SameBinding(HotKeyBindingAt(1), {window_, 1, RoutineA}));
  EXPECT_TRUE(SameBinding(HotKeyBindingAt(2), {window_, 1, RoutineB}));
  EXPECT_EQ(PreviousHotKeyWindowProc(), &OriginalProc);
  EXPECT_EQ(CurrentProc(window_), &HotKeyWindowProcEntry);
  EXPECT_TRUE(CombinationIsFree(0, VK_F3));
  EXPECT_FALSE(CombinationIsFree(0, VK_F4));

  PressKey(L"0x72");
  PressKey(L"0x73");
  ASSERT_TRUE(PumpUntil([] { return !routineBCalls.empty(); }, 10000)) << "F4 never reached the new routine";
  PumpFor(300);
  EXPECT_EQ(routineBCalls.size(), 1u);
  EXPECT_TRUE(routineACalls.empty()) << "the old key still calls the old routine";
  EXPECT_TRUE(previousProcCalls.empty());
}

// Only one previous procedure is stored, so a later window keeps its own procedure and its
// WM_HOTKEY reaches OriginalProc directly.
TEST_F(HotKeyRegistryTest, OnlyTheFirstRegisteredWindowIsSubclassed) {
  HWND second = MakeWindow(L"second window", WS_VISIBLE);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(RegisterAppHotKey(window_, 0, VK_F3, RoutineA, 1), 1);
  EXPECT_EQ(RegisterAppHotKey(second, 0, VK_F4, RoutineB, 2), 1);

  ASSERT_EQ(HotKeyBindingCount(), 2);
  EXPECT_TRUE(SameBinding(HotKeyBindingAt(2), {second, 2, RoutineB}));
  EXPECT_EQ(CurrentProc(window_), &HotKeyWindowProcEntry);
  EXPECT_EQ(CurrentProc(second), &OriginalProc);
  EXPECT_EQ(PreviousHotKeyWindowProc(), &OriginalProc);
}

// Id 0 returns 0 before anything is held, recorded or replaced.
TEST_F(HotKeyRegistryTest, IdZeroIsRefusedAndChangesNothing) {
  SetLastError(0xdeadbeef);
  EXPECT_EQ(RegisterAppHotKey(window_, 0, VK_F3, RoutineA, 0), 0);

  EXPECT_EQ(HotKeyBindingCount(), 0);
  EXPECT_EQ(PreviousHotKeyWindowProc(), nullptr);
  EXPECT_EQ(CurrentProc(window_), &OriginalProc);
  EXPECT_TRUE(CombinationIsFree(0, VK_F3));
}

TEST_F(HotKeyRegistryTest, CombinationHeldByAnotherProgramIsRefusedAndChangesNothing) {
  HotKeyHolder holder;
  ASSERT_NO_FATAL_FAILURE(holder.Start(0, VK_F3));

  // The holder's claim makes the system refuse, and nothing is recorded or replaced.
  EXPECT_EQ(RegisterAppHotKey(window_, 0, VK_F3, RoutineA, 1), 0);
  EXPECT_EQ(HotKeyBindingCount(), 0);
  EXPECT_EQ(PreviousHotKeyWindowProc(), nullptr);
  EXPECT_EQ(CurrentProc(window_), &OriginalProc);

  // The same key with Shift held is another combination, and free.
  EXPECT_EQ(RegisterAppHotKey(window_, MOD_SHIFT, VK_F3, RoutineA, 1), 1);
  ASSERT_EQ(HotKeyBindingCount(), 1);
  EXPECT_EQ(CurrentProc(window_), &HotKeyWindowProcEntry);
}

// F4 is held under id 1, then F3 is taken by the holder. Re-registering id 1 with F3 fails and
// adds no binding, yet F4 is released anyway, leaving the old binding without a live key.
TEST_F(HotKeyRegistryTest, FailedReRegistrationStillReleasesTheEarlierKeyOfThatId) {
  ASSERT_EQ(RegisterAppHotKey(window_, 0, VK_F4, RoutineA, 1), 1);
  HotKeyHolder holder;
  ASSERT_NO_FATAL_FAILURE(holder.Start(0, VK_F3));

  EXPECT_EQ(RegisterAppHotKey(window_, 0, VK_F3, RoutineB, 1), 0);
  ASSERT_EQ(HotKeyBindingCount(), 1);
  EXPECT_TRUE(SameBinding(HotKeyBindingAt(1), {window_, 1, RoutineA}));
  EXPECT_EQ(PreviousHotKeyWindowProc(), &OriginalProc);
  EXPECT_TRUE(CombinationIsFree(0, VK_F4)) << "no hot key of id 1 is live after the failed re-registration";
}

// Returns the 1-based index of the last binding with the id, or 0. With bindings F5 (id 1), F6 (id
// 2) and F7 (id 1), id 1 gives 3, id 2 gives 2, and any other id gives 0.
TEST_F(HotKeyRegistryTest, FindHotKeyIndexGivesTheMostRecentBindingOfAnId) {
  EXPECT_EQ(FindHotKeyIndex(1), 0);

  ASSERT_EQ(RegisterAppHotKey(window_, 0, VK_F5, RoutineA, 1), 1);
  ASSERT_EQ(RegisterAppHotKey(window_, 0, VK_F6, RoutineA, 2), 1);
  ASSERT_EQ(RegisterAppHotKey(window_, 0, VK_F7, RoutineB, 1), 1);

  const struct {
    std::int32_t id;
    std::int32_t index;
  } cases[] = {{1, 3}, {2, 2}, {3, 0}, {0, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(FindHotKeyIndex(c.id), c.index) << "id " << c.id;

  // Id 1 is served by the newest binding.
  EXPECT_EQ(SendMessageW(window_, WM_HOTKEY, 1, 0), kRoutineBResult);
  EXPECT_TRUE(routineACalls.empty());
}

// std::nullopt asks for a lookup, unlike a given null handle.
TEST_F(HotKeyRegistryTest, OmittedWindowIsTheFirstVisibleTopLevelWindowOfThisProcess) {
  // Hidden windows never qualify; the visible fixture window does.
  ASSERT_NE(MakeWindow(L"hidden window", 0), nullptr);
  EXPECT_EQ(RegisterAppHotKey(std::nullopt, 0, VK_F8, RoutineA, 1), 1);
  ASSERT_EQ(HotKeyBindingCount(), 1);
  EXPECT_EQ(HotKeyBindingAt(1).WindowHandle, window_);
  EXPECT_EQ(CurrentProc(window_), &HotKeyWindowProcEntry);
}

// HWND{nullptr} is a value that is present, so no window is looked up and none has its procedure
// replaced.
TEST_F(HotKeyRegistryTest, NullWindowIsUsedAsGiven) {
  // A thread hot key: there is no window to subclass, and none is looked up.
  EXPECT_EQ(RegisterAppHotKey(HWND{nullptr}, 0, VK_F9, RoutineA, 1), 1);
  ASSERT_EQ(HotKeyBindingCount(), 1);
  EXPECT_EQ(HotKeyBindingAt(1).WindowHandle, nullptr);
  EXPECT_EQ(PreviousHotKeyWindowProc(), nullptr);
  EXPECT_EQ(CurrentProc(window_), &OriginalProc);
  EXPECT_FALSE(CombinationIsFree(0, VK_F9));
}
