// Runtime internals: the window descriptions, the windows and controls loaded from them, and
// which loaded unit a window handle is. UI thread only, but for what window_runtime.h says
// other threads may call.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "runtime/form.h"
#include "runtime/handles.h"
#include "runtime/text.h"
#include "runtime/unit.h"

struct LoadedWindow;

struct LoadedControl {
  const ControlTemplate* Template = nullptr;
  UnitId Window{};
  LoadedWindow* Owner = nullptr;
  HWND Handle = nullptr;
  UniqueFont Font;
  UniqueBrush BackBrush;
  std::shared_ptr<const ByteString> Picture;  // canvas only; shared with the canvas and the mirror
};

struct LoadedWindow {
  const WindowTemplate* Template = nullptr;
  HWND Handle = nullptr;
  bool Alive = true;       // false once its Destroying event has run
  bool EventsLive = false;  // Moved and Resized fire only after the load has fired them itself
  bool Mirrored = false;    // other threads see it once it is built whole
  bool UnloadRequested = false;  // UnloadWindow asked for its close
  std::vector<LoadedControl> Controls;  // in the description's order; never resized after the load

  LoadedControl* Find(UnitId control);
  LoadedControl* FindHandle(HWND handle);
};

// Every window the program can load; replaces the earlier descriptions.
void SetWindowDescriptions(std::span<const WindowTemplate* const> windows);
const WindowTemplate* DescriptionOf(UnitId window);
// The window whose description holds the control.
std::optional<UnitId> WindowHolding(UnitId control);
bool DescriptionHolds(UnitId window, UnitId control);

// By window number: every window from the start of its load until it is destroyed.
std::map<UnitId, std::shared_ptr<LoadedWindow>>& LoadedWindows();
// The loaded window, or null when it is not loaded or is being destroyed.
std::shared_ptr<LoadedWindow> Loaded(UnitId window);
// The record bound to a window the runtime built (null for any other window).
LoadedWindow* LoadedWindowOf(HWND window);
// A destroyed window leaves the loaded windows; once none is left the message loop is told to
// end. The number it had, when it was loaded.
std::optional<UnitId> ForgetLoadedWindow(HWND handle);

// The fatal errors of an access to a unit that is not there.
[[noreturn]] void ReportNotLoaded();
[[noreturn]] void ReportNoSuchUnit();

inline bool IsButtonType(ControlType type) {
  return type == ControlType::PushButton || type == ControlType::CheckBox || type == ControlType::RadioButton;
}

inline COLORREF ColorOf(const ColorSpec& color) {
  return color.IsSystem ? GetSysColor(static_cast<int>(color.Value)) : static_cast<COLORREF>(color.Value);
}
