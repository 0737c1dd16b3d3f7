// A Diffhawk process for the tests of how the program ends: the real program entry, the
// real globals, exit routine and closing handler, with the start-up replaced by the path a
// test names. It writes what it sees to a trace file, one line at a time.
//
//   program_life_probe.exe <mode> <trace file>
#include <windows.h>

#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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
        HotKeyRegistry.Count());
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
  } else if (mode == L"esc") {
    WriteControlProperty(MainWindow, PropertyKind::Visible, 1);
    SetForegroundWindow(main);
    SetFocus(WindowHandleOf(组合框1));
  }
  Trace("created hotkeys=%d", hotKey ? HotKeyRegistry.Count() : -1);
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
