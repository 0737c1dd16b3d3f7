#include "utility/instance_guard.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "runtime/codepage.h"
#include "win_test_support.h"

namespace {

constexpr char kDefaultName[] = "917b41c1b5ace220c8b4dcacd5857727";
constexpr wchar_t kDefaultNameW[] = L"917b41c1b5ace220c8b4dcacd5857727";
constexpr wchar_t kBoxTitle[] = L"友情提醒:";
constexpr int kTimeoutMs = 30000;

// A name of this test's own, so that no running program shares it.
std::wstring TestEventName(const std::wstring& tag) {
  return L"DiffhawkGuardTest-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount());
}

std::string ReadFileBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return bytes;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs = kTimeoutMs) {
  return PumpUntil(done, timeoutMs);
}

// One start of the guarded helper program, with its report file.
class GuardChild {
 public:
  GuardChild() {
    static int counter = 0;
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    out_ = std::wstring(dir) + L"diffhawk-guard-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L".txt";
    DeleteFileW(out_.c_str());
  }
  ~GuardChild() {
    process_.Kill();
    DeleteFileW(out_.c_str());
  }

  bool Start(const std::wstring& arguments) {
    return process_.Start(SiblingPath(L"guard_child.exe"), arguments + L" \"--out=" + out_ + L"\"");
  }

  std::string Report() const { return ReadFileBytes(out_); }
  bool WaitReturned() const {
    return WaitFor([this] { return Report().find("returned\t") != std::string::npos || !process_.Running(); }) &&
           Report().find("returned\t") != std::string::npos;
  }
  // The exit code, or 0xdeadbeef when the program did not end within the time-out.
  DWORD WaitExitCode() {
    DWORD code = 0xdeadbeef;
    if (!WaitFor([this] { return !process_.Running(); })) return 0xdeadbeef;
    process_.WaitExit(0, &code);
    return code;
  }
  ChildProcess& Process() { return process_; }

 private:
  ChildProcess process_;
  std::wstring out_;
};

// How many guard_child.exe processes run in this Wine session.
int GuardChildrenRunning() { return static_cast<int>(ProcessesNamed(L"guard_child.exe").size()); }

HWND FindBoxOf(DWORD processId) {
  HWND box = nullptr;
  while ((box = FindWindowExW(nullptr, box, L"#32770", kBoxTitle)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(box, &owner);
    if (owner == processId) return box;
  }
  return nullptr;
}

std::wstring BoxText(HWND box) {
  wchar_t text[256] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 256);
  return text;
}

bool EventExists(const std::wstring& name) {
  HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
  if (!event) return false;
  CloseHandle(event);
  return true;
}

}  // namespace

TEST(GuardSingleInstance, OmittedNameCreatesTheEventOfTheDefaultNameForTheFirstInstanceOnly) {
  ASSERT_FALSE(EventExists(kDefaultNameW)) << "another program already holds the default event";

  GuardChild first;
  ASSERT_TRUE(first.Start(L""));
  ASSERT_TRUE(first.WaitReturned());
  EXPECT_TRUE(EventExists(kDefaultNameW));

  GuardChild second;
  ASSERT_TRUE(second.Start(L""));
  EXPECT_EQ(second.WaitExitCode(), 0u);
  EXPECT_EQ(second.Report(), "exit\t\n") << "nothing after the guard may run in a second instance";
  EXPECT_TRUE(first.Process().Running());

  // Once the first has ended, the next start is the first again.
  first.Process().Kill();
  SetLastError(0xdeadbeef);
  EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, kDefaultNameW), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  GuardChild third;
  ASSERT_TRUE(third.Start(L""));
  EXPECT_TRUE(third.WaitReturned());
  EXPECT_TRUE(third.Process().Running());
}

TEST(GuardSingleInstance, SecondInstanceEndsSilentlyWithExitCodeZero) {
  const std::wstring name = TestEventName(L"silent");
  GuardChild first;
  ASSERT_TRUE(first.Start(L"--name=" + name + L" --window=GuardFirst"));
  ASSERT_TRUE(first.WaitReturned());
  ASSERT_TRUE(WaitFor([] { return FindWindowW(nullptr, L"GuardFirst") != nullptr; }));

  // A message and a style without --show change nothing: had a box come up, the second
  // instance would wait for it and not end on its own.
  GuardChild second;
  ASSERT_TRUE(second.Start(L"--name=" + name + L" \"--message=not shown\" --style=4 --window=GuardSecond"));
  EXPECT_EQ(second.WaitExitCode(), 0u);
  EXPECT_EQ(second.Report(), "exit\t" + GbkFromWide(name) + "\n");
  EXPECT_EQ(FindWindowW(nullptr, L"GuardSecond"), nullptr);

  EXPECT_TRUE(first.Process().Running());
  EXPECT_TRUE(IsWindowVisible(FindWindowW(nullptr, L"GuardFirst")));
}

TEST(GuardSingleInstance, GivenNameIsUsedUnchangedAndEmptyNameComesBackAsTheDefault) {
  const struct {
    std::wstring argument;
    std::wstring eventName;
  } cases[] = {
      {L"--name=" + TestEventName(L"MiXeD-Case"), TestEventName(L"MiXeD-Case")},
      {L"--name=" + TestEventName(L"找茬实例"), TestEventName(L"找茬实例")},
      {L"--name=", kDefaultNameW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(GbkFromWide(c.argument));
    GuardChild child;
    ASSERT_TRUE(child.Start(L"\"" + c.argument + L"\""));
    ASSERT_TRUE(child.WaitReturned());
    EXPECT_EQ(child.Report(), "returned\t" + GbkFromWide(c.eventName) + "\n");
    EXPECT_TRUE(EventExists(c.eventName));
  }
}

TEST(GuardSingleInstance, MessageBoxShowsTheGivenOrDefaultTextUnderTheFixedTitle) {
  const struct {
    const wchar_t* arguments;
    const wchar_t* expectedText;
    int closeWith;  // the button that closes the box
  } cases[] = {
      {L"--show", L"对不起,该进程已打开!", IDOK},
      {L"--show \"--message=\"", L"", IDOK},
      // The style reaches the box unchanged: MB_YESNO | MB_ICONWARNING.
      {L"--show \"--message=请先关闭 the other one\" --style=0x34", L"请先关闭 the other one", IDNO},
  };
  const std::wstring name = TestEventName(L"box");
  GuardChild first;
  ASSERT_TRUE(first.Start(L"--name=" + name));
  ASSERT_TRUE(first.WaitReturned());

  for (const auto& c : cases) {
    SCOPED_TRACE(GbkFromWide(c.arguments));
    GuardChild second;
    ASSERT_TRUE(second.Start(L"--name=" + name + L" " + c.arguments));
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = FindBoxOf(second.Process().Id())) != nullptr; }))
        << "no box titled 友情提醒:";
    EXPECT_EQ(BoxText(box), c.expectedText);
    EXPECT_EQ(GetDlgItem(box, IDYES) != nullptr, c.closeWith == IDNO);
    // The program waits for the box before it ends.
    EXPECT_TRUE(second.Process().Running());
    EXPECT_EQ(second.Report(), "");

    PostMessageW(box, WM_COMMAND, MAKEWPARAM(c.closeWith, BN_CLICKED), 0);
    EXPECT_EQ(second.WaitExitCode(), 0u);
    EXPECT_EQ(second.Report(), "exit\t" + GbkFromWide(name) + "\n");
  }
  EXPECT_TRUE(first.Process().Running());
}

TEST(GuardSingleInstance, RaiseOtherWithoutAVisibleWindowStillEndsWithExitCodeZero) {
  const std::wstring name = TestEventName(L"raise-hidden");
  GuardChild first;
  ASSERT_TRUE(first.Start(L"--name=" + name));
  ASSERT_TRUE(first.WaitReturned());

  GuardChild second;
  ASSERT_TRUE(second.Start(L"--name=" + name + L" --raise"));
  EXPECT_EQ(second.WaitExitCode(), 0u);
  EXPECT_EQ(second.Report(), "exit\t" + GbkFromWide(name) + "\n");
}

TEST(GuardSingleInstance, RaiseOtherBringsTheRunningInstancesWindowToTheFront) {
  const struct {
    const wchar_t* name;
    bool minimized;
  } cases[] = {{L"minimised", true}, {L"covered", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(GbkFromWide(c.name));
    // The raise takes the first process of the executable's name: one of the case before,
    // still ending on a loaded machine, would be the one it finds.
    ASSERT_TRUE(WaitFor([] { return GuardChildrenRunning() == 0; })) << "an earlier guard_child.exe still runs";
    const std::wstring name = TestEventName(L"raise");
    GuardChild first;
    ASSERT_TRUE(first.Start(L"--name=" + name + L" --window=GuardRaiseTarget" + (c.minimized ? L" --minimized" : L"")));
    ASSERT_TRUE(first.WaitReturned());
    HWND target = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      return (target = FindWindowW(nullptr, L"GuardRaiseTarget")) && IsWindowVisible(target) && IsIconic(target) == c.minimized;
    }));
    // A window of another program over it, and active.
    RECT place{};
    GetWindowRect(target, &place);
    HWND cover = CreateWindowExW(0, L"STATIC", L"cover", WS_POPUP | WS_VISIBLE, place.left, place.top,
                                 place.right - place.left, place.bottom - place.top, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(cover, nullptr);
    // The previous case's window may still be going away: activate until it holds.
    ASSERT_TRUE(PumpUntil(
        [&] {
          SetForegroundWindow(cover);
          PumpFor(50);
          return GetForegroundWindow() == cover;
        },
        5000));

    // The search for the window has 100 ms, which a fresh process on a loaded machine spends
    // on one look or two before it meets the window: then nothing is raised. That limit is
    // tested with the search itself; here the search gets the time it needs.
    GuardChild second;
    ASSERT_TRUE(second.Start(L"--name=" + name + L" --raise --slow-search"));
    EXPECT_EQ(second.WaitExitCode(), 0u);
    // The restore may reach the first instance's thread after the second has ended.
    PumpUntil([&] { return !IsIconic(target) && IsWindowVisible(target) && GetForegroundWindow() == target; },
              kTimeoutMs);
    EXPECT_FALSE(IsIconic(target));
    EXPECT_TRUE(IsWindowVisible(target));
    EXPECT_EQ(GetForegroundWindow(), target);
    bool coverBelow = false;
    for (HWND h = GetWindow(target, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT)) coverBelow |= h == cover;
    EXPECT_TRUE(coverBelow) << "the running instance's window is above the other program's";
    DestroyWindow(cover);
  }
}

TEST(GuardSingleInstance, OfEightInstancesStartedAtOnceExactlyOneRuns) {
  const std::wstring name = TestEventName(L"eight");
  // All eight wait at a gate, then reach the guard together.
  const std::wstring gate = TestEventName(L"gate");
  HANDLE open = CreateEventW(nullptr, TRUE, FALSE, gate.c_str());
  HANDLE ready = CreateSemaphoreW(nullptr, 0, 8, (gate + L"-ready").c_str());
  ASSERT_NE(open, nullptr);
  ASSERT_NE(ready, nullptr);

  std::array<GuardChild, 8> children;
  for (GuardChild& child : children) ASSERT_TRUE(child.Start(L"--name=" + name + L" --gate=" + gate));
  for (std::size_t i = 0; i < children.size(); ++i)
    ASSERT_EQ(WaitForSingleObject(ready, kTimeoutMs), WAIT_OBJECT_0) << i << " of 8 reached the gate";
  SetEvent(open);

  auto running = [&children] {
    int n = 0;
    for (GuardChild& child : children) n += child.Process().Running() ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return running() <= 1; })) << running() << " still running";
  PumpFor(500);
  ASSERT_EQ(running(), 1);

  for (GuardChild& child : children) {
    if (child.Process().Running()) {
      EXPECT_EQ(child.Report(), "returned\t" + GbkFromWide(name) + "\n");
    } else {
      DWORD code = 0xdeadbeef;
      child.Process().WaitExit(0, &code);
      EXPECT_EQ(code, 0u);
      EXPECT_EQ(child.Report(), "exit\t" + GbkFromWide(name) + "\n");
    }
  }
  CloseHandle(ready);
  CloseHandle(open);
}
