#include "utility/window_style.h"

int SetWindowTopmost(HWND window, bool on) {
  // SWP_SHOWWINDOW on purpose: callers rely on this call showing a hidden window.
  return SetWindowPos(window, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                      SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
}

int SetWindowLayered(HWND window, std::uint8_t alpha, COLORREF colourKey, bool clickThrough) {
  if (clickThrough) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
    SetWindowLongPtrW(window, GWL_EXSTYLE, style | WS_EX_TRANSPARENT | WS_EX_LAYERED);
  } else {
    // Replaces the whole extended style, so a window that was click-through takes mouse input again.
    SetWindowLongPtrW(window, GWL_EXSTYLE, WS_EX_LAYERED);
  }
  DWORD flags = LWA_ALPHA;
  if (colourKey != 0) flags = alpha == 0 ? LWA_COLORKEY : LWA_COLORKEY | LWA_ALPHA;
  return SetLayeredWindowAttributes(window, colourKey, alpha, flags);
}
