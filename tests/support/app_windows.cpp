/*
 * Loads the program's two windows into the test process through the program's own runtime, leaving
 * out the main window's Created bindings, and unloads them again. It also copies a layout and puts
 * up solid-colour windows. The filtered template and its event list live at file scope because
 * InitRuntime receives pointers to them, so they must outlive the load call.
 */
#include "app_windows.h"

#include <vector>

#include "app/globals.h"
#include "forms/forms.h"
#include "runtime/window_runtime.h"
#include "win_test_support.h"

namespace {

std::vector<EventBinding> mainEvents;
WindowTemplate mainWithoutStartUp;

LRESULT CALLBACK ColorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The brush handle that the constructor stores in GWLP_USERDATA fills the whole client area, and
  // returning 1 tells the system that the background is erased.
  if (message == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(window, &r);
    FillRect(reinterpret_cast<HDC>(wParam), &r, reinterpret_cast<HBRUSH>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool LoadProgramWindows() {
  // Cleared first so that a second load in the same process does not append to the bindings of the
  // previous one.
  mainEvents.clear();
  for (const EventBinding& binding : MainWindowTemplate.Events)
    if (binding.Event != EventKind::Created) mainEvents.push_back(binding);
  mainWithoutStartUp = MainWindowTemplate;
  mainWithoutStartUp.Events = mainEvents;
  // Static so that the array of pointers outlives this call; the main window comes first, then the
  // overlay.
  static const WindowTemplate* const windows[2] = {&mainWithoutStartUp, &OverlayWindowTemplate};
  InitRuntime(windows);
  InitGlobals();
  // Short-circuits, so the overlay is not loaded when the main window fails to load.
  return LoadWindow(MainWindow) && LoadWindow(OverlayWindow);
}

void SetGameLayout(GameLayout& layout, const LayoutValues& values) {
  layout.OverlayWidth = values.OverlayWidth;
  layout.OverlayHeight = values.OverlayHeight;
  layout.OverlayTop = values.OverlayTop;
  layout.OverlayLeft = values.OverlayLeft;
  layout.SnapshotTop = values.SnapshotTop;
  layout.SnapshotLeft = values.SnapshotLeft;
  layout.SnapshotWidth = values.SnapshotWidth;
  layout.SnapshotHeight = values.SnapshotHeight;
}

void UnloadProgramWindows() {
  UnloadWindow(MainWindow, true);
  UnloadWindow(OverlayWindow, true);
  PumpFor(50);
}

ColorWindow::ColorWindow(const std::wstring& title, int left, int top, int width, int height, unsigned rrggbb) {
  // Registered once per process, on first construction; later windows reuse the atom.
  static const ATOM windowClass = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ColorWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TestColorWindow";
    return RegisterClassExW(&wc);
  }();
  // Splits 0xRRGGBB into channels; for example, 0xFF8000 gives RGB(255, 128, 0).
  brush_ = CreateSolidBrush(RGB((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF));
  window_ = CreateWindowExW(0, MAKEINTATOM(windowClass), title.c_str(), WS_POPUP, left, top, width, height, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(brush_));
  ShowWindow(window_, SW_SHOWNOACTIVATE);
  UpdateWindow(window_);
}

ColorWindow::~ColorWindow() {
  // The window goes before the brush because its background handler paints with that brush.
  if (window_) DestroyWindow(window_);
  if (brush_) DeleteObject(brush_);
}
