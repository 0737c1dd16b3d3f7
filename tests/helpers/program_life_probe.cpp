// A Diffhawk process for the tests of how the program ends: the real program entry, the
// real globals, exit routine and closing handler, with the start-up replaced by the path a
// test names. It writes what it sees to a trace file, one line at a time.
//
//   program_life_probe.exe <mode> <trace file>
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "app/blink_loop.h"
#include "app/globals.h"
#include "app/program_entry.h"
#include "forms/forms.h"
#include "runtime/window_runtime.h"
#include "test_forms.h"
#include "utility/hotkeys.h"

namespace {

std::wstring mode;
std::wstring tracePath;
int exitRoutineRuns = 0;

void Trace(const char* format, ...) {
  FILE* f = _wfopen(tracePath.c_str(), L"ab");
  if (!f) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}

void FillGlobals() {
  GameWindowTitle = "找茬示例游戏";
  ConfigReplyText = "0|找茬示例游戏|1|2";
  ConfigFields.Append("0");
  ConfigFields.Append("1");
  GameWindowRect.Set(WindowRect{1, 2, 3, 4});
  GameWindowHandle = GetDesktopWindow();
}

// Registered after FreeGlobals, so it sees what FreeGlobals left.
void TraceGlobalsAtExit() {
  ++exitRoutineRuns;
  const WindowRect r = GameWindowRect.Get();
  Trace("exit %d title=%zu reply=%zu fields=%d rect=%d,%d,%d,%d hotkeys=%d", exitRoutineRuns,
        GameWindowTitle.size(), ConfigReplyText.size(), ConfigFields.Count(), r.Left, r.Top, r.Width, r.Height,
        HotKeyBindingCount());
  // Handlers are blocked by now: this must not reach the button's handler.
  FireControlEvent(MainWindow, 按钮1, EventKind::Clicked);
}

void First() { Trace("first"); }
void Second() { Trace("second"); }
void AtExit() { Trace("exit"); }

DWORD WINAPI ReadNeverLoadedWindow(void*) {
  ReadControlProperty(OverlayWindow, PropertyKind::Visible);
  Trace("worker read returned");
  return 0;
}

LRESULT CALLBACK IgnoreHotKey(HWND, UINT, WPARAM, LPARAM) { return 0; }

std::set<DWORD> OwnThreads() {
  std::set<DWORD> threads;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return threads;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) threads.insert(entry.th32ThreadID);
  CloseHandle(snapshot);
  return threads;
}

// A fatal error of the UI thread, some flips into the flicker: 画板1 is not on the main window.
void CALLBACK FailWhileFlickering(HWND, UINT, UINT_PTR, DWORD) {
  WriteControlProperty(MainWindow, 画板1, PropertyKind::Width, 1);
}

// A fatal error of the UI thread once the test has seen F3 registered.
void CALLBACK FailAfterStart(HWND window, UINT, UINT_PTR timer, DWORD) {
  KillTimer(window, timer);
  WindowHandleOf(OverlayWindow);
}

LRESULT CALLBACK FailingHotKey(HWND, UINT, WPARAM, LPARAM) {
  WindowHandleOf(OverlayWindow);
  return 0;
}

void OnCreated() {
  RegisterExitRoutine(TraceGlobalsAtExit);
  FillGlobals();
  HWND main = WindowHandleOf(MainWindow);
  // A combination nothing else holds, so that the registry has a binding to release.
  const bool hotKey = RegisterAppHotKey(main, MOD_CONTROL | MOD_ALT | MOD_SHIFT, VK_F11, IgnoreHotKey, 1) == 1;
  if (mode == L"close-with-overlay") {
    LoadWindow(OverlayWindow);
    WriteControlProperty(MainWindow, PropertyKind::Visible, 1);
    WriteControlProperty(OverlayWindow, PropertyKind::Visible, 1);
    WriteControlProperty(MainWindow, 选择框1, PropertyKind::Checked, 1);
    PostMessageW(main, WM_CLOSE, 0, 0);
  } else if (mode == L"close-without-overlay") {
    WriteControlProperty(MainWindow, PropertyKind::Visible, 1);
    PostMessageW(main, WM_CLOSE, 0, 0);
  } else if (mode == L"end-program") {
    EndProgram(0);
  } else if (mode == L"fatal-handle") {
    WindowHandleOf(OverlayWindow);
  } else if (mode == L"fatal-property") {
    WriteControlProperty(OverlayWindow, 画板1, PropertyKind::Width, 10);
  } else if (mode == L"fatal-worker") {
    CloseHandle(CreateThread(nullptr, 0, ReadNeverLoadedWindow, nullptr, 0, nullptr));
  } else if (mode == L"fatal-while-flickering") {
    LoadWindow(OverlayWindow);
    WriteControlProperty(MainWindow, PropertyKind::Visible, 1);
    WriteControlProperty(MainWindow, 组合框1, PropertyKind::EditText, Text("100"));
    BeautyGameLayout.SnapshotWidth = 40;
    BeautyGameLayout.SnapshotHeight = 30;
    const std::set<DWORD> before = OwnThreads();
    StartBlinkWorker();
    for (DWORD thread : OwnThreads())
      if (!before.count(thread)) Trace("worker %lu", static_cast<unsigned long>(thread));
    WriteControlProperty(MainWindow, 选择框1, PropertyKind::Checked, 1);
    SetTimer(main, 1, 500, FailWhileFlickering);
  } else if (mode == L"fatal-with-f3") {
    // F3 with a routine that fails, were it run.
    const bool f3 = RegisterAppHotKey(main, 0, VK_F3, FailingHotKey, 2) == 1;
    Trace("f3 %d", f3 ? 1 : 0);
    SetTimer(main, 1, 200, FailAfterStart);
  } else if (mode == L"esc") {
    WriteControlProperty(MainWindow, PropertyKind::Visible, 1);
    SetForegroundWindow(main);
    SetFocus(WindowHandleOf(组合框1));
  }
  Trace("created hotkeys=%d", hotKey ? HotKeyBindingCount() : -1);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc < 3) return 2;
  mode = argv[1];
  tracePath = argv[2];

  if (mode == L"exit-routines") {
    InitRuntime({});
    RegisterExitRoutine(First);
    RegisterExitRoutine(Second);
    RegisterExitRoutine(First);  // already in the list: not added again
    EndProgram(5);
  }
  if (mode == L"no-start-window") {
    InitRuntime({});
    RegisterExitRoutine(AtExit);
    LoadStartWindow(MainWindow);
    Trace("loaded");
    return 0;
  }

  static TestForms forms{ProgramWindows};
  forms.KeepOriginal(MainWindow, EventKind::Destroying);
  forms.KeepOriginal(OverlayWindow, EventKind::Resized);
  forms.On(MainWindow, EventKind::Created, [](std::int32_t) { OnCreated(); });
  forms.On(MainWindow, EventKind::Destroying, [](std::int32_t) {
    const bool overlayLoaded = IsWindowLoaded(OverlayWindow);
    Trace("main-destroying checked=%d overlay-loaded=%d overlay-visible=%d",
          ReadControlProperty(MainWindow, 选择框1, PropertyKind::Checked), overlayLoaded ? 1 : 0,
          overlayLoaded && IsWindowVisible(WindowHandleOf(OverlayWindow)) ? 1 : 0);
  });
  forms.On(OverlayWindow, EventKind::Destroying,
           [](std::int32_t) { Trace("overlay-destroying main-loaded=%d", IsWindowLoaded(MainWindow) ? 1 : 0); });
  forms.On(按钮1, EventKind::Clicked, [](std::int32_t) { Trace("button clicked"); });

  ProgramEntryWith(forms.Windows());
  Trace("loop ended");
  // As the program's own entry does after ProgramEntry.
  EndProgram(0);
}
