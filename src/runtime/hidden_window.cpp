#include "runtime/hidden_window.h"

UniqueWindow CreateHiddenWindow(const wchar_t* className, WNDPROC procedure, HiddenWindowKind kind) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (!GetClassInfoExW(instance, className, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.lpszClassName = className;
    if (!RegisterClassExW(&wc)) return UniqueWindow();
  }
  const bool popup = kind == HiddenWindowKind::PopupOwner;
  return UniqueWindow(CreateWindowExW(popup ? WS_EX_TOOLWINDOW : 0, className, L"", popup ? WS_POPUP : 0, 0, 0, 0, 0,
                                      popup ? nullptr : HWND_MESSAGE, nullptr, instance, nullptr));
}
