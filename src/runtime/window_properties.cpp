// Properties of the loaded windows and controls. On the UI thread a read or write goes to the
// window itself; another thread reads the mirror that the UI thread keeps current here and
// hands its writes over to the UI thread, which carries them out in order.
#include "runtime/window_properties.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <variant>

#include "runtime/callback_guard.h"
#include "runtime/canvas.h"
#include "runtime/codepage.h"
#include "runtime/fatal.h"
#include "runtime/message_loop.h"
#include "runtime/program.h"
#include "runtime/property_mirror.h"
#include "runtime/window_runtime.h"

namespace {

constexpr std::int32_t kPlaceLimit = 32627;

using PropertyValue = std::variant<std::int32_t, Text, ByteString>;

std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high) { return std::min(std::max(value, low), high); }

// ----- on the UI thread -----

void PlaceUnit(HWND handle, PropertyKind kind, std::int32_t value, bool isWindow) {
  RECT r;
  GetWindowRect(handle, &r);
  if (!isWindow) MapWindowPoints(HWND_DESKTOP, GetParent(handle), reinterpret_cast<POINT*>(&r), 2);
  int x = r.left, y = r.top, cx = r.right - r.left, cy = r.bottom - r.top;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  switch (kind) {
    case PropertyKind::Left: x = Clamp(value, -kPlaceLimit, kPlaceLimit); flags |= SWP_NOSIZE; break;
    case PropertyKind::Top: y = Clamp(value, -kPlaceLimit, kPlaceLimit); flags |= SWP_NOSIZE; break;
    case PropertyKind::Width: cx = Clamp(value, 0, kPlaceLimit); flags |= SWP_NOMOVE; break;
    case PropertyKind::Height: cy = Clamp(value, 0, kPlaceLimit); flags |= SWP_NOMOVE; break;
    default: return;
  }
  SetWindowPos(handle, nullptr, x, y, cx, cy, flags);
}

std::int32_t PlaceOf(HWND handle, PropertyKind kind, bool isWindow) {
  RECT r;
  if (!GetWindowRect(handle, &r)) return 0;
  if (!isWindow) MapWindowPoints(HWND_DESKTOP, GetParent(handle), reinterpret_cast<POINT*>(&r), 2);
  switch (kind) {
    case PropertyKind::Left: return r.left;
    case PropertyKind::Top: return r.top;
    case PropertyKind::Width: return r.right - r.left;
    case PropertyKind::Height: return r.bottom - r.top;
    default: return 0;
  }
}

std::int32_t ToInteger(const PropertyValue& value) {
  if (auto* i = std::get_if<std::int32_t>(&value)) return *i;
  if (auto* t = std::get_if<Text>(&value)) return ToInt(*t);
  return ToInt(ToText(std::get<ByteString>(value)));
}

Text ToTextValue(const PropertyValue& value) {
  if (auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
  if (auto* t = std::get_if<Text>(&value)) return *t;
  return ToText(std::get<ByteString>(value));
}

ByteString ToBytesValue(const PropertyValue& value) {
  if (auto* b = std::get_if<ByteString>(&value)) return *b;
  if (auto* t = std::get_if<Text>(&value)) return ToBytes(*t);
  return ToBytes(std::get<std::int32_t>(value));
}

// A snapshot handed over from the worker is moved, never copied, on its way to the canvas.
ByteString ToBytesValue(PropertyValue&& value) {
  if (auto* b = std::get_if<ByteString>(&value)) return std::move(*b);
  return ToBytesValue(static_cast<const PropertyValue&>(value));
}

PropertyValue ReadWindowProperty(LoadedWindow& w, PropertyKind kind) {
  HWND h = w.Handle;
  switch (kind) {
    case PropertyKind::Caption:
    case PropertyKind::EditText: return WindowTextGbk(h);
    case PropertyKind::Visible: return (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) ? 1 : 0;
    case PropertyKind::Disabled: return IsWindowEnabled(h) ? 0 : 1;
    case PropertyKind::Left:
    case PropertyKind::Top:
    case PropertyKind::Width:
    case PropertyKind::Height: return PlaceOf(h, kind, true);
    case PropertyKind::BackPicture: return ByteString();
    default: return 0;
  }
}

void WriteWindowProperty(LoadedWindow& w, PropertyKind kind, const PropertyValue& value) {
  HWND h = w.Handle;
  switch (kind) {
    case PropertyKind::Caption: SetWindowTextW(h, WideFromGbk(ToTextValue(value)).c_str()); break;
    case PropertyKind::Visible:
      if (ToInteger(value) == 0) ShowWindow(h, SW_HIDE);
      else ShowWindow(h, w.Template->NeverActivates ? SW_SHOWNOACTIVATE : SW_SHOW);
      break;
    case PropertyKind::Disabled: EnableWindow(h, ToInteger(value) == 0); break;
    case PropertyKind::Left:
    case PropertyKind::Top:
    case PropertyKind::Width:
    case PropertyKind::Height: PlaceUnit(h, kind, ToInteger(value), true); break;
    default: break;
  }
}

PropertyValue ReadControl(LoadedControl& c, PropertyKind kind) {
  HWND h = c.Handle;
  const ControlType type = c.Template->Type;
  switch (kind) {
    case PropertyKind::Caption:
    case PropertyKind::EditText: return WindowTextGbk(h);
    case PropertyKind::Checked:
      if (!IsButtonType(type)) return 0;
      return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    case PropertyKind::Visible: return (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) ? 1 : 0;
    case PropertyKind::Disabled: return IsWindowEnabled(h) ? 0 : 1;
    case PropertyKind::Left:
    case PropertyKind::Top:
    case PropertyKind::Width:
    case PropertyKind::Height: return PlaceOf(h, kind, false);
    case PropertyKind::BackPicture: return c.Picture ? *c.Picture : ByteString();
    case PropertyKind::CurrentItem: {
      if (type != ControlType::ComboBox) return -1;
      const LRESULT index = SendMessageW(h, CB_GETCURSEL, 0, 0);
      return index == CB_ERR ? -1 : static_cast<std::int32_t>(index);
    }
  }
  return 0;
}

}  // namespace

void SelectComboItem(HWND combo, std::int32_t index) {
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  if (index < 0 || index >= count) {
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextW(combo, L"");
    return;
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // Selecting the item that is already current leaves an edited field as it is on some
  // systems: put the item's text there explicitly.
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return;
  std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.data()));
  item.resize(static_cast<std::size_t>(length));
  SetWindowTextW(combo, item.c_str());
}

namespace {

// ----- the mirror that other threads read -----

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
  m.Checked = std::get<std::int32_t>(ReadControl(c, PropertyKind::Checked));
  m.CurrentItem = std::get<std::int32_t>(ReadControl(c, PropertyKind::CurrentItem));
  m.Picture = c.Picture;
  return m;
}

void MirrorWindow(LoadedWindow& w) {
  if (w.Alive && w.Mirrored) MirrorUnit(w.Template->Id, std::nullopt, MirrorOf(w.Handle, true));
}

void MirrorControl(LoadedControl& c) {
  LoadedWindow* w = c.Owner;
  if (w && w->Alive && w->Mirrored && c.Handle) MirrorUnit(w->Template->Id, c.Template->Id, MirrorOf(c));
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

// Watches every control, and a combo box's edit field for the combo box: whoever changes a
// value (the player, the radio group, the program), the mirror follows once it is handled.
LRESULT CALLBACK MirrorSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR data) {
  return GuardCallback(kHandlerFailed, [&] {
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, MirrorSubclassProc, 0);
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (ChangesProperties(message, wParam)) MirrorControl(*reinterpret_cast<LoadedControl*>(data));
    return result;
  });
}

void WatchControl(LoadedControl& c) {
  const auto data = reinterpret_cast<DWORD_PTR>(&c);
  SetWindowSubclass(c.Handle, MirrorSubclassProc, 0, data);
  if (c.Template->Type != ControlType::ComboBox) return;
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (GetComboBoxInfo(c.Handle, &info) && info.hwndItem) SetWindowSubclass(info.hwndItem, MirrorSubclassProc, 0, data);
}

}  // namespace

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

namespace {

// ----- writing on the UI thread -----

void WriteControl(LoadedControl& c, PropertyKind kind, PropertyValue value) {
  HWND h = c.Handle;
  const ControlType type = c.Template->Type;
  switch (kind) {
    case PropertyKind::Caption:
    case PropertyKind::EditText: SetWindowTextW(h, WideFromGbk(ToTextValue(value)).c_str()); break;
    case PropertyKind::Checked:
      if (IsButtonType(type))
        SendMessageW(h, BM_SETCHECK, ToInteger(value) == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case PropertyKind::Visible: ShowWindow(h, ToInteger(value) == 0 ? SW_HIDE : SW_SHOWNA); break;
    case PropertyKind::Disabled: EnableWindow(h, ToInteger(value) == 0); break;
    case PropertyKind::Left:
    case PropertyKind::Top:
    case PropertyKind::Width:
    case PropertyKind::Height: PlaceUnit(h, kind, ToInteger(value), false); break;
    case PropertyKind::BackPicture:
      if (type == ControlType::Canvas) {
        c.Picture = std::make_shared<const ByteString>(ToBytesValue(std::move(value)));
        SetCanvasPicture(h, c.Picture);
        MirrorControl(c);
      }
      break;
    case PropertyKind::CurrentItem:
      if (type == ControlType::ComboBox) SelectComboItem(h, ToInteger(value));
      break;
  }
}

enum class Caller { UiThread, OtherThread };

// The loaded window for an access, or null when the access is to do nothing (work handed
// over for a window that has gone since). A window never loaded is fatal either way.
std::shared_ptr<LoadedWindow> WindowForAccess(UnitId window, Caller caller) {
  if (auto w = Loaded(window)) return w;
  if (caller == Caller::OtherThread && MirroredWindowPresence(window) != MirrorPresence::NeverLoaded) return nullptr;
  ReportNotLoaded();
}

void WriteOnUiThread(UnitId window, std::optional<UnitId> control, PropertyKind kind, PropertyValue value,
                     Caller caller) {
  auto w = WindowForAccess(window, caller);
  if (!w) return;
  if (!control) {
    WriteWindowProperty(*w, kind, value);
    return;
  }
  LoadedControl* c = w->Find(*control);
  if (!c) ReportNoSuchUnit();
  WriteControl(*c, kind, std::move(value));
}

// ----- access from any thread -----

// Whether another thread's access to a window goes ahead: false when it is to do nothing
// (the window has gone, the program's end has begun). Never-loaded windows and controls
// the window does not have are fatal here, on the calling thread.
bool OtherThreadMayAccess(UnitId window, std::optional<UnitId> control) {
  const MirrorPresence presence = MirroredWindowPresence(window);
  if (presence == MirrorPresence::NeverLoaded) {
    if (!ProgramEnding()) ReportNotLoaded();
    return false;
  }
  if (presence == MirrorPresence::Gone || ProgramEnding()) return false;
  if (control && !DescriptionHolds(window, *control)) ReportNoSuchUnit();
  return true;
}

PropertyValue ReadMirrored(const MirroredUnit& m, PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Caption:
    case PropertyKind::EditText: return m.Caption;
    case PropertyKind::Checked: return m.Checked;
    case PropertyKind::Visible: return m.Visible;
    case PropertyKind::Disabled: return m.Disabled;
    case PropertyKind::Left: return m.Left;
    case PropertyKind::Top: return m.Top;
    case PropertyKind::Width: return m.Width;
    case PropertyKind::Height: return m.Height;
    case PropertyKind::BackPicture: return m.Picture ? *m.Picture : ByteString();
    case PropertyKind::CurrentItem: return m.CurrentItem;
  }
  return 0;
}

// Nothing when the access is to do nothing: reads then give 0 or empty of the type asked for.
std::optional<PropertyValue> Read(UnitId window, std::optional<UnitId> control, PropertyKind kind) {
  if (OnUiThread()) {
    auto w = WindowForAccess(window, Caller::UiThread);
    if (!control) return ReadWindowProperty(*w, kind);
    LoadedControl* c = w->Find(*control);
    if (!c) ReportNoSuchUnit();
    return ReadControl(*c, kind);
  }
  if (!OtherThreadMayAccess(window, control)) return std::nullopt;
  const std::optional<MirroredUnit> m = ReadMirroredUnit(window, control);
  if (!m) return std::nullopt;
  return ReadMirrored(*m, kind);
}

void Write(UnitId window, std::optional<UnitId> control, PropertyKind kind, PropertyValue value) {
  if (OnUiThread()) {
    WriteOnUiThread(window, control, kind, std::move(value), Caller::UiThread);
    return;
  }
  if (!OtherThreadMayAccess(window, control)) return;
  PostToUiThread([window, control, kind, value = std::move(value)]() mutable {
    WriteOnUiThread(window, control, kind, std::move(value), Caller::OtherThread);
  });
}

template <class T>
T Convert(const std::optional<PropertyValue>& read) {
  if (!read) return T();
  const PropertyValue& value = *read;
  if constexpr (std::is_same_v<T, std::int32_t>) {
    return ToInteger(value);
  } else if constexpr (std::is_same_v<T, Text>) {
    return ToTextValue(value);
  } else {
    return ToBytesValue(value);
  }
}

}  // namespace

template <class T>
T ReadControlProperty(UnitId window, UnitId control, PropertyKind kind) {
  return Convert<T>(Read(window, control, kind));
}
template <class T>
T ReadControlProperty(UnitId window, PropertyKind kind) {
  return Convert<T>(Read(window, std::nullopt, kind));
}
template std::int32_t ReadControlProperty<std::int32_t>(UnitId, UnitId, PropertyKind);
template Text ReadControlProperty<Text>(UnitId, UnitId, PropertyKind);
template ByteString ReadControlProperty<ByteString>(UnitId, UnitId, PropertyKind);
template std::int32_t ReadControlProperty<std::int32_t>(UnitId, PropertyKind);
template Text ReadControlProperty<Text>(UnitId, PropertyKind);

void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, std::int32_t value) {
  Write(window, control, kind, value);
}
void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, const Text& value) {
  Write(window, control, kind, value);
}
void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, const ByteString& value) {
  Write(window, control, kind, value);
}
void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, ByteString&& value) {
  Write(window, control, kind, std::move(value));
}
void WriteControlProperty(UnitId window, PropertyKind kind, std::int32_t value) {
  Write(window, std::nullopt, kind, value);
}
void WriteControlProperty(UnitId window, PropertyKind kind, const Text& value) {
  Write(window, std::nullopt, kind, value);
}
