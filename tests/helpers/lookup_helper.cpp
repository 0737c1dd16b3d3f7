// A process with top-level windows for the lookup tests. Runs until it is killed.
//   --title T     the first window's title (default "Lookup Helper"; may be empty)
//   --class C     the window class's name (default "DiffhawkLookupHelper")
//   --second T    also a second window of the same class, titled T, shown after the first
//   --hidden      leave the windows hidden
//   --ready E     set the existing named event E once the windows exist
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  std::wstring title = L"Lookup Helper";
  std::wstring className = L"DiffhawkLookupHelper";
  std::wstring secondTitle;
  std::wstring readyEvent;
  bool second = false;
  bool hidden = false;

  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 1; argv && i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == L"--title" && hasValue) {
      title = argv[++i];
    } else if (arg == L"--class" && hasValue) {
      className = argv[++i];
    } else if (arg == L"--second" && hasValue) {
      secondTitle = argv[++i];
      second = true;
    } else if (arg == L"--ready" && hasValue) {
      readyEvent = argv[++i];
    } else if (arg == L"--hidden") {
      hidden = true;
    }
  }
  LocalFree(argv);

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = HelperProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = className.c_str();
  if (!RegisterClassW(&windowClass)) return 2;

  const auto make = [&](const std::wstring& text, int offset) {
    HWND window = CreateWindowExW(0, className.c_str(), text.c_str(), WS_OVERLAPPEDWINDOW, 600 + offset,
                                  500 + offset, 240, 160, nullptr, nullptr, instance, nullptr);
    if (window && !hidden) {
      ShowWindow(window, SW_SHOWNOACTIVATE);
      UpdateWindow(window);
    }
    return window;
  };
  if (!make(title, 0)) return 3;
  if (second && !make(secondTitle, 30)) return 4;

  if (!readyEvent.empty()) {
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, readyEvent.c_str());
    if (ready) {
      SetEvent(ready);
      CloseHandle(ready);
    }
  }

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
