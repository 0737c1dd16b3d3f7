// A program start that goes through the single-instance guard with the arguments of its
// command line, then reports to a file and keeps running until it is ended.
// Arguments (all optional): --name=TEXT (omitted: no name is given), --show,
// --message=TEXT (omitted: no message is given), --style=N, --raise, --out=FILE,
// --window=TITLE (a window shown once the guard lets the program go on), --minimized,
// --gate=NAME (release the semaphore NAME-ready, then wait for the event NAME before the
// guard, so that several starts reach it at the same moment), --slow-search (the search
// for the running instance's window, 100 ms by its own clock, gets 10 s: a loaded machine
// may not give a fresh process the time for even one look in 100 ms).
// The file gets "returned<TAB>name" when the guard returns, and "exit<TAB>name" from the
// exit routines of an orderly end.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <optional>
#include <string>

#include "runtime/codepage.h"
#include "runtime/program.h"
#include "utility/instance_guard.h"
#include "utility/window_lookup.h"

namespace {

std::wstring outPath;
std::optional<Text> name;

void Report(const char* what) {
  if (outPath.empty()) return;
  HANDLE file = CreateFileW(outPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const Text line = Text(what) + "\t" + name.value_or(Text()) + "\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

void ReportExit() { Report("exit"); }

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  bool show = false, raise = false, minimized = false;
  std::optional<Text> message;
  std::int32_t style = 0;
  std::wstring windowTitle;
  std::wstring gate;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    auto value = [&arg](const wchar_t* prefix) -> std::optional<std::wstring> {
      const std::wstring p = prefix;
      if (arg.compare(0, p.size(), p) != 0) return std::nullopt;
      return arg.substr(p.size());
    };
    if (arg == L"--show") show = true;
    else if (arg == L"--raise") raise = true;
    else if (arg == L"--minimized") minimized = true;
    else if (arg == L"--slow-search") FindProcessWindowClock = [] { return UptimeMs() / 100; };
    else if (auto v = value(L"--name=")) name = GbkFromWide(*v);
    else if (auto v = value(L"--message=")) message = GbkFromWide(*v);
    else if (auto v = value(L"--style=")) style = static_cast<std::int32_t>(std::wcstol(v->c_str(), nullptr, 0));
    else if (auto v = value(L"--out=")) outPath = *v;
    else if (auto v = value(L"--window=")) windowTitle = *v;
    else if (auto v = value(L"--gate=")) gate = *v;
    else return 2;
  }
  LocalFree(argv);

  RegisterExitRoutine(ReportExit);
  if (!gate.empty()) {
    HANDLE open = OpenEventW(SYNCHRONIZE, FALSE, gate.c_str());
    HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, (gate + L"-ready").c_str());
    if (!open || !ready) return 2;
    ReleaseSemaphore(ready, 1, nullptr);
    WaitForSingleObject(open, INFINITE);
    CloseHandle(ready);
    CloseHandle(open);
  }
  GuardSingleInstance(name ? &*name : nullptr, show, message ? &*message : nullptr, style, raise);
  Report("returned");

  if (!windowTitle.empty()) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"DiffhawkGuardChild";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, windowTitle.c_str(), WS_OVERLAPPEDWINDOW, 200, 150,
                                  320, 200, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, minimized ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
  }

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
