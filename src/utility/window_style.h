// Holding a window in or out of the topmost band, and layered (optionally click-through)
// styling. Each routine is one fixed sequence of system calls and returns the last call's
// result unchanged.
#pragma once

#include <windows.h>

#include <cstdint>

// SetWindowPos(window, HWND_TOPMOST or HWND_NOTOPMOST, 0, 0, 0, 0, 0x43): keeps the place
// and size and also shows the window, with the system's default activation.
int SetWindowTopmost(HWND window, bool on = false);

// Makes the window layered. With clickThrough the current extended style gains
// WS_EX_LAYERED | WS_EX_TRANSPARENT; without it the extended style becomes WS_EX_LAYERED
// alone. A colourKey of 0 means no colour key (alpha only); with a key, alpha 0 means the
// key alone. Returns what SetLayeredWindowAttributes returned.
int SetWindowLayered(HWND window, std::uint8_t alpha = 0, COLORREF colourKey = 0, bool clickThrough = false);
