// System-wide hot keys bound to the program's own routines. The first successful
// registration subclasses its window: WM_HOTKEY then calls the routine bound to the hot-key
// id, every other message goes on to the window's previous procedure. Hot keys and the
// subclass last for the rest of the program; everything runs on the UI thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>


struct HotKeyBinding {
  HWND WindowHandle = nullptr;
  std::int32_t HotKeyId = 0;
  // Called like a window procedure with the WM_HOTKEY message's own arguments.
  WNDPROC Routine = nullptr;
};

// Registers modifiers+virtualKey for `window` under `id` and binds `routine` to it. Earlier
// hot keys with the same id are unregistered first, even if this registration then fails.
// An omitted window (std::nullopt) is looked up as the first visible top-level window of
// this process, waiting for one if need be; a null window is used as it is. Returns 1 when
// registered and recorded; 0 for id 0 or when the system refuses the key combination.
std::int32_t RegisterAppHotKey(std::optional<HWND> window, std::int32_t modifiers, std::int32_t virtualKey,
                               WNDPROC routine, std::int32_t id);

// The registry: every successful registration in order, a later binding of an id overriding
// an earlier one. Empty at start.
std::int32_t HotKeyBindingCount();
// The binding at a 1-based index.
HotKeyBinding HotKeyBindingAt(std::int32_t index);
// The 1-based index of the most recent binding of `id`; 0 when none.
std::int32_t FindHotKeyIndex(std::int32_t id);
// The window procedure that the first successful registration replaced; null until then.
WNDPROC PreviousHotKeyWindowProc();

// Forgets every binding; the keys stay registered and the window stays subclassed (the
// program's start and end).
void ClearHotKeyBindings();
// Forgets the bindings and the replaced procedure as well, as at the process's start: for
// tests, which release the keys and windows themselves.
void ResetHotKeyRegistry();

// The subclassing procedure's work; HotKeyWindowProcEntry is what is installed.
LRESULT HotKeyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK HotKeyWindowProcEntry(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
