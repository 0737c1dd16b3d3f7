#include "runtime/hidden_window.h"

#include "runtime/window_life.h"

namespace {

// Every hidden window's class procedure: only the program ends a hidden window, so a close
// request or a mere word of destruction from outside goes no further. The window's own
// procedure lies in its extra bytes once it is made; until then the default one answers.
LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (EndsOnlyByTheProgram(window, message)) return 0;
  const auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, 0));
  return procedure ? procedure(window, message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

UniqueWindow CreateHiddenWindow(const wchar_t* className, WNDPROC procedure, HiddenWindowKind kind) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WatchWindowDestruction();
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (!GetClassInfoExW(instance, className, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HiddenWindowProc;
    wc.cbWndExtra = sizeof(WNDPROC);
    wc.hInstance = instance;
    wc.lpszClassName = className;
    if (!RegisterClassExW(&wc)) return UniqueWindow();
  }
  const bool popup = kind == HiddenWindowKind::PopupOwner;
  UniqueWindow window(CreateWindowExW(popup ? WS_EX_TOOLWINDOW : 0, className, L"", popup ? WS_POPUP : 0, 0, 0, 0, 0,
                                      popup ? nullptr : HWND_MESSAGE, nullptr, instance, nullptr));
  if (window) SetWindowLongPtrW(window.get(), 0, reinterpret_cast<LONG_PTR>(procedure));
  return window;
}
