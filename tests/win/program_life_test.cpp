// The ways the program ends, each in a real process: the exit code, the exit routine
// FreeGlobals, the closing handler, and the fatal error's message box.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_probe.h"
#include "runtime/codepage.h"
#include "win_test_support.h"

namespace {

constexpr int kTimeoutMs = 30000;
constexpr DWORD kFatalExitCode = 0xFFFFFFFF;

class ProgramLifeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    tracePath_ = std::wstring(dir) + L"program_life_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(tracePath_.c_str());
  }
  void TearDown() override { DeleteFileW(tracePath_.c_str()); }

  void Start(const std::wstring& mode) {
    ASSERT_TRUE(probe_.Start(SiblingPath(L"program_life_probe.exe"), mode + L" \"" + tracePath_ + L"\""));
  }

  DWORD ExitCode() {
    DWORD code = 0x12345678;
    EXPECT_TRUE(probe_.WaitExit(kTimeoutMs, &code)) << "the probe did not end";
    return code;
  }

  std::vector<std::string> Trace() const {
    std::ifstream in(tracePath_.c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The probe's "错误" message box, once it is up; null when none came in time.
  HWND FindErrorBox() {
    const ULONGLONG end = GetTickCount64() + kTimeoutMs;
    while (GetTickCount64() < end) {
      struct Search {
        DWORD Process;
        HWND Found;
      } search{probe_.Id(), nullptr};
      EnumWindows(
          [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t title[64]{};
            GetWindowTextW(window, title, 64);
            if (process == s->Process && GbkFromWide(title) == "错误" && IsWindowVisible(window)) {
              s->Found = window;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&search));
      if (search.Found) return search.Found;
      if (!probe_.Running()) return nullptr;
      Sleep(20);
    }
    return nullptr;
  }

  // The box's text, after which it is closed. Empty when none came in time (the probe is
  // then killed by the fixture, so nothing hangs).
  std::string TakeErrorBox() {
    HWND box = FindErrorBox();
    if (!box) return std::string();
    wchar_t text[512]{};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return GbkFromWide(text);
  }

  ChildProcess probe_;
  std::wstring tracePath_;
};

const std::string kFreedGlobals = "exit 1 title=0 reply=0 fields=0 rect=0,0,0,0 hotkeys=0";

struct OrderlyEnd {
  const char* Name;
  const wchar_t* Mode;
  DWORD ExitCode;
  std::vector<std::string> Trace;
};

class OrderlyEndTest : public ProgramLifeTest, public ::testing::WithParamInterface<OrderlyEnd> {};

TEST_P(OrderlyEndTest, EndsWithItsExitCodeAfterWhatItMustRun) {
  Start(GetParam().Mode);
  EXPECT_EQ(ExitCode(), GetParam().ExitCode);
  EXPECT_EQ(Trace(), GetParam().Trace);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, OrderlyEndTest,
    ::testing::Values(
        // Closing while the overlay shows hides it at once and destroys it after the main window.
        OrderlyEnd{"ClosingWithTheOverlay", L"close-with-overlay", 0,
                   {"created hotkeys=1", "main-destroying checked=0 overlay-loaded=1 overlay-visible=0",
                    "overlay-destroying main-loaded=0", "loop ended", kFreedGlobals}},
        // Closing when the overlay was never loaded ends the same way.
        OrderlyEnd{"ClosingWithoutTheOverlay", L"close-without-overlay", 0,
                   {"created hotkeys=1", "main-destroying checked=0 overlay-loaded=0 overlay-visible=0",
                    "loop ended", kFreedGlobals}},
        // EndProgram: no closing handler, no loop, and the button's handler stays blocked in the
        // exit routine.
        OrderlyEnd{"EndProgramRunsFreeGlobalsButNoHandler", L"end-program", 0, {kFreedGlobals}},
        // Exit routines run once each, in their order.
        OrderlyEnd{"ExitRoutinesRunOnceEachInTheirOrder", L"exit-routines", 5, {"first", "second"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ProgramLifeTest, EscOnTheMainWindowEndsTheProgram) {
  Start(L"esc");
  const ULONGLONG end = GetTickCount64() + kTimeoutMs;
  while (Trace().empty() && GetTickCount64() < end) Sleep(20);
  ASSERT_EQ(Trace().size(), 1u) << "the probe did not start";
  // The key goes to the foreground window's thread: the probe's, once its activation is through.
  auto probeInFront = [&] {
    DWORD process = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &process);
    return process == probe_.Id();
  };
  while (!probeInFront() && GetTickCount64() < end) Sleep(20);
  ASSERT_TRUE(probeInFront()) << "the probe's window never came to the front";
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_KEYBOARD;
  in[0].ki.wVk = in[1].ki.wVk = VK_ESCAPE;
  in[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(SendInput(2, in, sizeof(INPUT)), 2u);
  EXPECT_EQ(ExitCode(), 0u);
  const std::vector<std::string> expected{
      "created hotkeys=1",
      "main-destroying checked=0 overlay-loaded=0 overlay-visible=0",
      "loop ended",
      kFreedGlobals,
  };
  EXPECT_EQ(Trace(), expected);
}

struct Fatal {
  const wchar_t* Mode;
  const char* Message;
};

class FatalErrorTest : public ProgramLifeTest, public ::testing::WithParamInterface<Fatal> {};

TEST_P(FatalErrorTest, ShowsTheBoxEndsWithMinusOneAndSkipsFreeGlobals) {
  Start(GetParam().Mode);
  const std::string box = TakeErrorBox();
  EXPECT_EQ(box.rfind("运行时出错!", 0), 0u) << box;
  EXPECT_NE(box.find(GetParam().Message), std::string::npos) << box;
  EXPECT_EQ(ExitCode(), kFatalExitCode);
  for (const std::string& line : Trace()) EXPECT_EQ(line.rfind("exit", 0), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FatalErrorTest,
    ::testing::Values(Fatal{L"fatal-handle", "指定窗口或窗口组件不存在或尚未载入"},
                      Fatal{L"fatal-property", "未载入欲访问窗口组件所在的窗口"},
                      Fatal{L"fatal-worker", "未载入欲访问窗口组件所在的窗口"},
                      Fatal{L"no-start-window", "载入启动窗口失败"}),
    [](const auto& info) {
      std::string name;
      for (const wchar_t* c = info.param.Mode; *c; ++c) name += *c == L'-' ? '_' : static_cast<char>(*c);
      return name;
    });

TEST_F(ProgramLifeTest, AFatalErrorWhileItFlickersEndsTheWorkerWhileTheBoxIsStillUp) {
  Start(L"fatal-while-flickering");
  HWND box = FindErrorBox();
  ASSERT_NE(box, nullptr) << "no error box";
  DWORD worker = 0;
  for (const std::string& line : Trace())
    if (line.rfind("worker ", 0) == 0) worker = static_cast<DWORD>(std::stoul(line.substr(7)));
  ASSERT_NE(worker, 0u) << "the probe named no worker thread";
  HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, worker);
  if (thread) {
    // The period is 100 ms: nothing may go on flickering, or spinning, under the box.
    EXPECT_EQ(WaitForSingleObject(thread, 3000), WAIT_OBJECT_0) << "the worker still runs";
    CloseHandle(thread);
  }  // else it has ended and is gone already
  EXPECT_TRUE(IsWindowVisible(box)) << "the box is still up";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(ExitCode(), kFatalExitCode);
  for (const std::string& line : Trace()) EXPECT_EQ(line.rfind("exit", 0), std::string::npos) << line;
}

TEST_F(ProgramLifeTest, F3WhileTheFatalErrorBoxIsUpLeavesTheBoxToThePlayer) {
  constexpr int kProbeId = 0x5A5A;
  if (!RegisterHotKey(nullptr, kProbeId, 0, VK_F3)) GTEST_SKIP() << "another program holds F3 on this desktop";
  UnregisterHotKey(nullptr, kProbeId);

  Start(L"fatal-with-f3");
  HWND box = FindErrorBox();
  ASSERT_NE(box, nullptr) << "no error box";
  const std::vector<std::string> trace = Trace();
  ASSERT_FALSE(trace.empty());
  ASSERT_EQ(trace[0], "f3 1") << "the probe could not register F3";

  // F3's routine would fail in turn: with the box unanswered, nothing of the program may run.
  PressKey(VK_F3);
  ASSERT_FALSE(probe_.WaitExit(1500)) << "F3 ended the process with the box unanswered";
  PressKey(VK_F3);
  ASSERT_FALSE(probe_.WaitExit(1500)) << "a second F3 ended the process with the box unanswered";
  EXPECT_TRUE(IsWindowVisible(box)) << "the box is still up";

  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(ExitCode(), kFatalExitCode);
}

}  // namespace
