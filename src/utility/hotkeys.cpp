#include "utility/hotkeys.h"

#include "runtime/callback_guard.h"
#include "runtime/program.h"
#include "runtime/value_array.h"
#include "utility/window_lookup.h"

namespace {

ValueArray<HotKeyBinding> registry;
WNDPROC previousWindowProc = nullptr;

}  // namespace

std::int32_t RegisterAppHotKey(std::optional<HWND> window, std::int32_t modifiers, std::int32_t virtualKey,
                               WNDPROC routine, std::int32_t id) {
  for (const HotKeyBinding& binding : registry)
    if (binding.HotKeyId == id) UnregisterHotKey(binding.WindowHandle, binding.HotKeyId);

  if (!window) window = FindProcessWindow(GetOwnProcessId());
  if (id == 0) return 0;

  if (!RegisterHotKey(*window, id, static_cast<UINT>(modifiers), static_cast<UINT>(virtualKey))) return 0;
  registry.Append(HotKeyBinding{*window, id, routine});

  if (registry.Count() < 2) {
    previousWindowProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(*window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HotKeyWindowProcEntry)));
  }
  return 1;
}

std::int32_t HotKeyBindingCount() { return registry.Count(); }

HotKeyBinding HotKeyBindingAt(std::int32_t index) { return registry[index]; }

WNDPROC PreviousHotKeyWindowProc() { return previousWindowProc; }

void ClearHotKeyBindings() { registry.Clear(); }

void ResetHotKeyRegistry() {
  registry.Clear();
  previousWindowProc = nullptr;
}

std::int32_t FindHotKeyIndex(std::int32_t id) {
  for (std::int32_t k = registry.Count(); k >= 1; --k)
    if (registry[k].HotKeyId == id) return k;
  return 0;
}

LRESULT HotKeyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HOTKEY) {
    // Once the program's end or a fatal error has begun (its message box may be up), a hot
    // key runs nothing.
    if (HandlersBlocked()) return 0;
    // A hot key registered by other means, or a WM_HOTKEY posted by another program, is
    // not ours: it belongs to the window's own procedure.
    const std::int32_t k = FindHotKeyIndex(static_cast<std::int32_t>(wParam));
    if (k != 0) return CallWindowProcW(registry[k].Routine, window, message, wParam, lParam);
  }
  return CallWindowProcW(previousWindowProc, window, message, wParam, lParam);
}

LRESULT CALLBACK HotKeyWindowProcEntry(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardCallback(kHandlerFailed, [&] { return HotKeyWindowProc(window, message, wParam, lParam); });
}
