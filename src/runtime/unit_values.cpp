/*
 * Reads and writes the properties of a loaded window or control directly on its Win32 window,
 * converting between the three PropertyValue alternatives. Reads go through ReadWindowValue or
 * ReadControlValue. These answer the control-only kinds themselves and hand text, visibility, the
 * disabled state and the place to ReadSharedValue. Writes first convert the value with ToInteger,
 * ToTextValue or ToBytesValue, then apply it with the matching Win32 call; kinds a unit does not
 * have are ignored. Place writes go through PlaceUnit, which starts from the current rectangle so
 * only the one coordinate changes. Texts cross to the window as wide strings through WideFromGbk
 * and WindowTextGbk.
 */
#include "runtime/unit_values.h"

#include <algorithm>
#include <memory>
#include <string>

#include "runtime/canvas.h"
#include "runtime/codepage.h"

namespace {

// Bound for place writes: Left and Top clamp to -32627..32627, Width and Height to 0..32627. A
// Width of -5 becomes 0, and a Left of 40000 becomes 32627.
constexpr std::int32_t kPlaceLimit = 32627;

// Applies low first and high last, so it expects low <= high.
std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high) { return std::min(std::max(value, low), high); }

// Changes one of Left, Top, Width or Height and keeps the other three from the current rectangle.
// SWP_NOSIZE on a move and SWP_NOMOVE on a resize make SetWindowPos ignore the unchanged pair. Any
// other kind returns without a call.
void PlaceUnit(HWND handle, PropertyKind kind, std::int32_t value, bool isWindow) {
  RECT r;
  GetWindowRect(handle, &r);
  // MapWindowPoints treats the RECT as two POINTs, turning screen coordinates into the parent's
  // client coordinates, the same frame PlaceOf reads controls in.
  if (!isWindow) MapWindowPoints(HWND_DESKTOP, GetParent(handle), reinterpret_cast<POINT*>(&r), 2);
  int x = r.left, y = r.top, cx = r.right - r.left, cy = r.bottom - r.top;
  // The z-order and the activation are left untouched by a place write.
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

// The values windows and controls have alike: text, visibility, the disabled state and the
// place; 0 for any other kind.
PropertyValue ReadSharedValue(HWND h, PropertyKind kind, bool isWindow) {
  switch (kind) {
    case PropertyKind::Caption:
    case PropertyKind::EditText: return WindowTextGbk(h);
    // Reads the unit's own WS_VISIBLE bit rather than IsWindowVisible, so a control with its flag
    // set still reads 1 while its window is hidden.
    case PropertyKind::Visible: return (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) ? 1 : 0;
    // The inverse of IsWindowEnabled: 1 means disabled.
    case PropertyKind::Disabled: return IsWindowEnabled(h) ? 0 : 1;
    case PropertyKind::Left:
    case PropertyKind::Top:
    case PropertyKind::Width:
    case PropertyKind::Height: return PlaceOf(h, kind, isWindow);
    default: return 0;
  }
}

}  // namespace

// Returns 0 when GetWindowRect fails. Sizes are differences, so a rectangle from x 10 to 110 gives
// a Width of 100; controls are mapped into their parent's client area as in PlaceUnit.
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

// An integer is returned as is. A text goes through ToInt, so "12ab" gives 12 and "ab" gives 0. A
// byte string is first cut at its first NUL.
std::int32_t ToInteger(const PropertyValue& value) {
  if (auto* i = std::get_if<std::int32_t>(&value)) return *i;
  if (auto* t = std::get_if<Text>(&value)) return ToInt(*t);
  return ToInt(ToText(std::get<ByteString>(value)));
}

// An integer becomes decimal text, so -7 gives "-7"; a byte string keeps its bytes up to the first
// NUL.
Text ToTextValue(const PropertyValue& value) {
  if (auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
  if (auto* t = std::get_if<Text>(&value)) return *t;
  return ToText(std::get<ByteString>(value));
}

// A text gives its bytes without a NUL; an integer gives four little-endian bytes, so 1 gives 01
// 00 00 00.
ByteString ToBytesValue(const PropertyValue& value) {
  if (auto* b = std::get_if<ByteString>(&value)) return *b;
  if (auto* t = std::get_if<Text>(&value)) return ToBytes(*t);
  return ToBytes(std::get<std::int32_t>(value));
}

// A snapshot handed over from the worker is moved, never copied, on its way to the canvas.
ByteString ToBytesValue(PropertyValue&& value) {
  // Only a ByteString alternative is moved out; the other alternatives go through the copying
  // overload and stay as they were.
  if (auto* b = std::get_if<ByteString>(&value)) return std::move(*b);
  return ToBytesValue(static_cast<const PropertyValue&>(value));
}

PropertyValue ReadWindowValue(LoadedWindow& w, PropertyKind kind) {
  // A window has no back picture: reading one gives an empty byte string, and WriteWindowValue
  // ignores writes of it.
  if (kind == PropertyKind::BackPicture) return ByteString();
  return ReadSharedValue(w.Handle, kind, true);
}

void WriteWindowValue(LoadedWindow& w, PropertyKind kind, const PropertyValue& value) {
  HWND h = w.Handle;
  switch (kind) {
    case PropertyKind::Caption: SetWindowTextW(h, WideFromGbk(ToTextValue(value)).c_str()); break;
    case PropertyKind::Visible:
      // Any value other than 0 shows the window; SW_SHOWNOACTIVATE keeps a NeverActivates window
      // from taking activation.
      if (ToInteger(value) == 0) ShowWindow(h, SW_HIDE);
      else ShowWindow(h, w.Template->NeverActivates ? SW_SHOWNOACTIVATE : SW_SHOW);
      break;
    // EnableWindow gets TRUE only for 0, so writing 0 enables the unit and any other value
    // disables it.
    case PropertyKind::Disabled: EnableWindow(h, ToInteger(value) == 0); break;
    case PropertyKind::Left:
    case PropertyKind::Top:
    case PropertyKind::Width:
    case PropertyKind::Height: PlaceUnit(h, kind, ToInteger(value), true); break;
    default: break;
  }
}

PropertyValue ReadControlValue(LoadedControl& c, PropertyKind kind) {
  HWND h = c.Handle;
  const ControlType type = c.Template->Type;
  switch (kind) {
    case PropertyKind::Checked:
      // Reads 0 on a control that is not a button type; only BST_CHECKED reads 1, so an
      // indeterminate state also reads 0.
      if (!IsButtonType(type)) return 0;
      return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    // Returns a copy of the bytes behind the shared picture, or empty bytes when the control has
    // none.
    case PropertyKind::BackPicture: return c.Picture ? *c.Picture : ByteString();
    case PropertyKind::CurrentItem: {
      // -1 stands both for a control that is not a combo box and for a combo box with no selection
      // (CB_ERR).
      if (type != ControlType::ComboBox) return -1;
      const LRESULT index = SendMessageW(h, CB_GETCURSEL, 0, 0);
      return index == CB_ERR ? -1 : static_cast<std::int32_t>(index);
    }
    default: return ReadSharedValue(h, kind, false);
  }
}

void SelectComboItem(HWND combo, std::int32_t index) {
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // Valid indices are 0..count-1. With three items, 0 to 2 select one, while 3 or -1 clear the
  // selection and the field.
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
  // One wide character more than the length, for the terminating NUL that CB_GETLBTEXT writes.
  std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.data()));
  // Cuts the string back to the item's length, dropping the NUL.
  item.resize(static_cast<std::size_t>(length));
  SetWindowTextW(combo, item.c_str());
}

// Takes the value by value, so a BackPicture write can move its bytes into the shared picture
// instead of copying them.
void WriteControlValue(LoadedControl& c, PropertyKind kind, PropertyValue value) {
  HWND h = c.Handle;
  const ControlType type = c.Template->Type;
  switch (kind) {
    case PropertyKind::Caption:
    case PropertyKind::EditText: SetWindowTextW(h, WideFromGbk(ToTextValue(value)).c_str()); break;
    case PropertyKind::Checked:
      if (IsButtonType(type))
        SendMessageW(h, BM_SETCHECK, ToInteger(value) == 1 ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    // SW_SHOWNA shows the control without activating it.
    case PropertyKind::Visible: ShowWindow(h, ToInteger(value) == 0 ? SW_HIDE : SW_SHOWNA); break;
    case PropertyKind::Disabled: EnableWindow(h, ToInteger(value) == 0); break;
    case PropertyKind::Left:
    case PropertyKind::Top:
    case PropertyKind::Width:
    case PropertyKind::Height: PlaceUnit(h, kind, ToInteger(value), false); break;
    case PropertyKind::BackPicture:
      if (type == ControlType::Canvas) {
        // Each write makes a new shared buffer. The canvas gets the same pointer that
        // ReadControlValue later copies from, so both always see the same image.
        c.Picture = std::make_shared<const ByteString>(ToBytesValue(std::move(value)));
        SetCanvasPicture(h, c.Picture);
      }
      break;
    case PropertyKind::CurrentItem:
      // Ignored on controls other than combo boxes.
      if (type == ControlType::ComboBox) SelectComboItem(h, ToInteger(value));
      break;
  }
}
