// Keeps the property mirror (property_mirror.h) current, so that other threads read every
// value of the loaded windows and controls as the UI thread last handled it.
#include "runtime/mirror_upkeep.h"

#include <unordered_map>

#include "runtime/callback_guard.h"
#include "runtime/codepage.h"
#include "runtime/property_mirror.h"
#include "runtime/unit_values.h"
#include "runtime/window_life.h"

namespace {

MirroredUnit MirrorOf(HWND h, bool isWindow) {
  MirroredUnit m;
  m.Handle = h;
  m.Caption = WindowTextGbk(h);
  m.Visible = (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) ? 1 : 0;
  m.Disabled = IsWindowEnabled(h) ? 0 : 1;
  m.Left = PlaceOf(h, PropertyKind::Left, isWindow);
  m.Top = PlaceOf(h, PropertyKind::Top, isWindow);
  m.Width = PlaceOf(h, PropertyKind::Width, isWindow);
  m.Height = PlaceOf(h, PropertyKind::Height, isWindow);
  return m;
}

MirroredUnit MirrorOf(LoadedControl& c) {
  MirroredUnit m = MirrorOf(c.Handle, false);
  m.Checked = std::get<std::int32_t>(ReadControlValue(c, PropertyKind::Checked));
  m.CurrentItem = std::get<std::int32_t>(ReadControlValue(c, PropertyKind::CurrentItem));
  m.Picture = c.Picture;
  return m;
}

void MirrorWindow(LoadedWindow& w) {
  if (w.Alive && w.Mirrored) MirrorUnit(w.Template->Id, std::nullopt, MirrorOf(w.Handle, true));
}

// Messages after which a window's or control's properties may read differently.
bool ChangesProperties(UINT message, WPARAM wParam) {
  switch (message) {
    case WM_SETTEXT:
    case WM_WINDOWPOSCHANGED:
    case WM_STYLECHANGED:
    case WM_ENABLE:
    case BM_SETCHECK:
    case CB_SETCURSEL:
    case CB_SELECTSTRING:
    case CB_RESETCONTENT:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_DELETESTRING:
      return true;
    case WM_COMMAND:
      // A combo box hears from its edit field whenever the player changes the text.
      return HIWORD(wParam) == EN_CHANGE;
    default:
      return false;
  }
}

// The procedures that the watch replaced, by window: UI thread only. Kept here rather than
// through comctl32's SetWindowSubclass, which finds its data with GetProp, under Wine a
// trip to the server for every message a watched window gets (the canvas's paints among them).
struct Watched {
  WNDPROC Previous;
  LoadedControl* Control;
};
std::unordered_map<HWND, Watched> watched;

// Watches every control, and a combo box's edit field for the combo box: whoever changes a
// value (the player, the radio group, the program), the mirror follows once it is handled.
// The watch is also where a control is kept from another program's say: only the program
// ends a control, and a control made long ago is not made again.
LRESULT CALLBACK MirrorWatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto it = watched.find(window);
  if (it == watched.end()) return DefWindowProcW(window, message, wParam, lParam);
  if (EndsOnlyByTheProgram(window, message) || message == WM_NCCREATE || message == WM_CREATE) return 0;
  const Watched w = it->second;
  if (message == WM_NCDESTROY) {
    watched.erase(it);
    LiftWindowProc(window, &MirrorWatchProc, w.Previous);
  }
  return GuardCallback(kHandlerFailed, [&] {
    const LRESULT result = CallWindowProcW(w.Previous, window, message, wParam, lParam);
    if (ChangesProperties(message, wParam)) MirrorControl(*w.Control);
    return result;
  });
}

void Watch(HWND window, LoadedControl& c) {
  if (!window || watched.count(window)) return;
  const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC));
  if (!previous) return;
  WatchWindowDestruction();
  watched[window] = {previous, &c};
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MirrorWatchProc));
}

void WatchControl(LoadedControl& c) {
  Watch(c.Handle, c);
  if (c.Template->Type != ControlType::ComboBox) return;
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(c.Handle, &info)) return;
  Watch(info.hwndItem, c);
  // The drop-down list is a hidden top-level window of its own.
  Watch(info.hwndList, c);
}

}  // namespace

void MirrorControl(LoadedControl& c) {
  LoadedWindow* w = c.Owner;
  if (w && w->Alive && w->Mirrored && c.Handle) MirrorUnit(w->Template->Id, c.Template->Id, MirrorOf(c));
}

void StartMirroring(LoadedWindow& w) {
  MirrorLoadedWindow(w.Template->Id, MirrorOf(w.Handle, true));
  w.Mirrored = true;
  for (LoadedControl& c : w.Controls) {
    MirrorControl(c);
    WatchControl(c);
  }
}

void MirrorWindowAfter(HWND window, UINT message, WPARAM wParam) {
  if (!ChangesProperties(message, wParam)) return;
  if (LoadedWindow* w = LoadedWindowOf(window)) MirrorWindow(*w);
}
