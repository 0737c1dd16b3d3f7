// Windows and controls built from their descriptions, their properties and their events.
// Everything here runs on the UI thread, but for the entry points that other threads may
// call: those read the property mirror or hand their work over without waiting.
#include "runtime/window_runtime.h"

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "runtime/callback_guard.h"
#include "runtime/canvas.h"
#include "runtime/codepage.h"
#include "runtime/handles.h"
#include "runtime/property_mirror.h"
#include "runtime/runtime_internal.h"

namespace {

// Reported through NotLoaded when an access names a window that is not loaded; the text is passed
// on unchanged.
constexpr const char* kNotLoadedMessage = "未载入欲访问窗口组件所在的窗口";
// Reported when a control is not in the window's description or not loaded, and by WindowHandleOf
// for a unit that no description holds or whose window is not loaded.
constexpr const char* kNoSuchUnitMessage = "指定窗口或窗口组件不存在或尚未载入";
// Bound on positions and sizes written through PlaceUnit: Left and Top are clamped to
// [-kPlaceLimit, kPlaceLimit], Width and Height to [0, kPlaceLimit]. A Left of 40000 becomes
// 32627; a Width of -5 becomes 0.
constexpr std::int32_t kPlaceLimit = 32627;
// Height that a combo box is created with, taking in its drop-down list. SetUpComboBox then brings
// the field alone to the described height.
constexpr int kComboBoxHeight = 160;
// Class of the controls without a visible area. RegisterControlClasses registers it once, with
// ClientWindowProc as its procedure.
constexpr const wchar_t* kClientClass = L"DiffhawkClient";

using PropertyValue = std::variant<std::int32_t, Text, ByteString>;

// Declared ahead so that a control can point back to the record of its window.
struct LoadedWindow;

// One built control. CreateControl passes its address as the create parameter, and WatchControl
// passes it as the subclass data, so the record must never move. Its window's Controls vector is
// therefore sized once and never resized.
struct LoadedControl {
  const ControlTemplate* Template = nullptr;
  UnitId Window{};
  // Raw pointer into the shared record of the window. MirrorControl checks the owner's Alive and
  // Mirrored flags before it reads through this pointer.
  LoadedWindow* Owner = nullptr;
  // Null until CreateControl succeeds. MirrorControl skips a control that has no handle yet.
  HWND Handle = nullptr;
  // Holds a font only when the description gives one. Otherwise the stock GUI font is sent to the
  // control, and the record does not own it.
  UniqueFont Font;
  // Made only for a back colour that is not a system colour. The WM_CTLCOLOR* handling colours
  // only the controls that have this brush.
  UniqueBrush BackBrush;
  std::shared_ptr<const ByteString> Picture;  // canvas only; shared with the canvas and the mirror
};

// Record of a loaded window. The `loaded` map owns it through a shared_ptr, and its raw address
// sits in slot 0 of the window's extra bytes from WM_NCCREATE until WM_NCDESTROY.
struct LoadedWindow {
  const WindowTemplate* Template = nullptr;
  HWND Handle = nullptr;
  // WM_NCDESTROY and WindowGone also set it to false. Loaded() treats a record that is not Alive
  // as absent.
  bool Alive = true;       // false once its Destroying event has run
  // Set just before the Created event. WM_MOVE and WM_SIZE that arrive during CreateWindowExW and
  // while the controls are built therefore fire nothing.
  bool EventsLive = false;  // Moved and Resized fire only after the load has fired them itself
  // Set by StartMirroring. Until then MirrorWindow and MirrorControl do nothing, so the mirror
  // never holds a half-built window.
  bool Mirrored = false;    // other threads see it once it is built whole
  std::vector<LoadedControl> Controls;  // in the description's order; never resized after the load

  // Linear search by id. It returns null for a control the window does not have, and the callers
  // report that as a runtime error.
  LoadedControl* Find(UnitId control) {
    for (auto& c : Controls)
      if (c.Template->Id == control) return &c;
    return nullptr;
  }
  // Matches only a control's own handle. Children such as a combo box's edit field are found
  // through ControlFromHandle, which walks up the parents.
  LoadedControl* FindHandle(HWND handle) {
    for (auto& c : Controls)
      if (c.Handle == handle) return &c;
    return nullptr;
  }
};

// Assigned once by InitRuntime. The templates must outlive every loaded window, because loaded
// records and controls point into them.
std::vector<const WindowTemplate*> descriptions;
// Keyed by window id. BuildAndLoad adds an entry before CreateWindowExW, and WindowGone removes it
// at WM_NCDESTROY; when the map empties, the message loop is told to quit.
std::map<UnitId, std::shared_ptr<LoadedWindow>> loaded;
// Indexed by the integer value of ControlType, so each type passed to SetControlMessageRoutine
// must have a value below 8. A null entry means that type has no routine.
ControlMessageRoutine controlRoutines[8] = {};
// The window whose skinned frame reports events: the frame's handler carries no window.
std::optional<std::pair<UnitId, UnitId>> skinFrameUnit;

// Linear search over the descriptions. It returns null for an id that no description has.
const WindowTemplate* DescriptionOf(UnitId window) {
  for (const WindowTemplate* t : descriptions)
    if (t->Id == window) return t;
  return nullptr;
}

// The window whose description holds the control.
std::optional<UnitId> WindowHolding(UnitId control) {
  // If the same control id appears in more than one description, the first description in order
  // wins.
  for (const WindowTemplate* t : descriptions)
    for (const ControlTemplate& c : t->Controls)
      if (c.Id == control) return t->Id;
  return std::nullopt;
}

// Null both for a window never loaded and for one whose record is no longer Alive. An access made
// during destruction therefore behaves as if the window were gone.
std::shared_ptr<LoadedWindow> Loaded(UnitId window) {
  auto it = loaded.find(window);
  if (it == loaded.end() || !it->second->Alive) return nullptr;
  return it->second;
}

// Reads slot 0 of the window's extra bytes. It is null before WM_NCCREATE stores the record and
// after WM_NCDESTROY clears it.
LoadedWindow* FromHandle(HWND window) { return reinterpret_cast<LoadedWindow*>(GetWindowLongPtrW(window, 0)); }

COLORREF ColorOf(const ColorSpec& color) {
  // For a system colour, Value is a GetSysColor index. Any other Value is used directly as a
  // COLORREF.
  return color.IsSystem ? GetSysColor(static_cast<int>(color.Value)) : static_cast<COLORREF>(color.Value);
}

// A null text converts as an empty one.
std::wstring Wide(const char* text) { return WideFromGbk(text ? text : ""); }

// The buffer has room for n characters plus the terminator. It is then cut to the count actually
// copied, so a text that shrank in between is not padded with nulls, and a failed read (0) gives
// an empty text.
Text TextOf(HWND window) {
  const int n = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), n + 1);
  text.resize(static_cast<std::size_t>(std::max(got, 0)));
  return GbkFromWide(text);
}

// Precondition: low must not exceed high.
std::int32_t Clamp(std::int32_t value, std::int32_t low, std::int32_t high) { return std::min(std::max(value, low), high); }

// The icon is loaded with LR_SHARED and is never destroyed by the runtime.
HICON ProgramIcon(int size) {
  // The program's own icon is resource 1; a build without it shows the system's default.
  HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_SHARED);
  return icon ? static_cast<HICON>(icon) : LoadIconW(nullptr, IDI_APPLICATION);
}

// ----- events -----

void CallHandler(const EventBinding& binding, std::int32_t code) {
  // GuardCallback keeps a failing handler from unwinding through the window procedure. A binding
  // may carry both a plain and a coded handler: the plain one runs first.
  GuardCallback(kHandlerFailed, [&] {
    if (binding.Plain) binding.Plain();
    if (binding.WithCode) binding.WithCode(code);
  });
}

// For a control, the bindings come from the last control in the description with a matching id. A
// control id the description does not hold yields no bindings, so nothing runs.
void RunHandlers(UnitId window, std::optional<UnitId> control, EventKind event, std::int32_t code) {
  if (HandlersBlocked()) return;
  const WindowTemplate* description = DescriptionOf(window);
  if (!description) return;
  std::span<const EventBinding> bindings = description->Events;
  if (control) {
    bindings = {};
    for (const ControlTemplate& c : description->Controls)
      if (c.Id == *control) bindings = c.Events;
  }
  for (const EventBinding& binding : bindings) {
    if (binding.Event != event) continue;
    // Checked again before each handler, because a handler that has just run may have blocked all
    // handlers.
    if (HandlersBlocked()) return;
    CallHandler(binding, code);
  }
}

// The skinned frame's callback receives only the code, so the window and control ids come from
// skinFrameUnit. Only the frame attached last is remembered, and WindowGone clears it once that
// frame's window is gone.
void SkinFrameEventTrampoline(std::int32_t code) {
  if (skinFrameUnit) FireControlEvent(skinFrameUnit->first, skinFrameUnit->second, EventKind::SkinFrameEvent, code);
}

// ----- property access on the UI thread -----

[[noreturn]] void NotLoaded() { ReportRuntimeError(0, kNotLoadedMessage); }

// Only these three control types report Clicked, and only they read or write Checked.
bool IsButtonType(ControlType type) {
  return type == ControlType::PushButton || type == ControlType::CheckBox || type == ControlType::RadioButton;
}

// Reads the current rectangle and changes a single value. A control's rectangle is first mapped
// into its parent's client coordinates, which SetWindowPos expects. Example: Width 200 for a
// control at (10,20) calls SetWindowPos with cx 200 and SWP_NOMOVE, so the position stays.
void PlaceUnit(HWND handle, PropertyKind kind, std::int32_t value, bool isWindow) {
  RECT r;
  GetWindowRect(handle, &r);
  // The RECT is passed to MapWindowPoints as two POINTs, its top-left and bottom-right corners.
  if (!isWindow) MapWindowPoints(HWND_DESKTOP, GetParent(handle), reinterpret_cast<POINT*>(&r), 2);
  int x = r.left, y = r.top, cx = r.right - r.left, cy = r.bottom - r.top;
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  switch (kind) {
    case PropertyKind::Left: x = Clamp(value, -kPlaceLimit, kPlaceLimit); flags |= SWP_NOSIZE; break;
    case PropertyKind::Top: y = Clamp(value, -kPlaceLimit, kPlaceLimit); flags |= SWP_NOSIZE; break;
    case PropertyKind::Width: cx = Clamp(value, 0, kPlaceLimit); flags |= SWP_NOMOVE; break;
    case PropertyKind::Height: cy = Clamp(value, 0, kPlaceLimit); flags |= SWP_NOMOVE; break;
    // Any other kind leaves the window as it is.
    default: return;
  }
  SetWindowPos(handle, nullptr, x, y, cx, cy, flags);
}

// Gives 0 when the handle is not valid. It uses the same coordinate spaces as PlaceUnit, so a
// value written within range reads back the same.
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

// Text goes through ToInt, and bytes are first turned into text.
std::int32_t ToInteger(const PropertyValue& value) {
  if (auto* i = std::get_if<std::int32_t>(&value)) return *i;
  if (auto* t = std::get_if<Text>(&value)) return ToInt(*t);
  return ToInt(ToText(std::get<ByteString>(value)));
}

// An integer becomes its decimal text: 42 gives "42".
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
  // Only the ByteString alternative is moved. Text and integers are converted as the const
  // overload does.
  if (auto* b = std::get_if<ByteString>(&value)) return std::move(*b);
  return ToBytesValue(static_cast<const PropertyValue&>(value));
}

// Visible reflects the WS_VISIBLE style bit, not whether the window can be seen on screen. A
// window has no picture, so its BackPicture reads as empty; Checked and CurrentItem read as 0.
PropertyValue ReadWindowProperty(LoadedWindow& w, PropertyKind kind) {
  HWND h = w.Handle;
  switch (kind) {
    case PropertyKind::Caption:
    case PropertyKind::EditText: return TextOf(h);
    case PropertyKind::Visible: return (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) ? 1 : 0;
    // The opposite of IsWindowEnabled: an enabled window reads 0.
    case PropertyKind::Disabled: return IsWindowEnabled(h) ? 0 : 1;
    case PropertyKind::Left:
    case PropertyKind::Top:
    case PropertyKind::Width:
    case PropertyKind::Height: return PlaceOf(h, kind, true);
    case PropertyKind::BackPicture: return ByteString();
    default: return 0;
  }
}

// Only Caption, Visible, Disabled and the four place kinds act on a window. Every other kind,
// EditText included, is ignored.
void WriteWindowProperty(LoadedWindow& w, PropertyKind kind, const PropertyValue& value) {
  HWND h = w.Handle;
  switch (kind) {
    case PropertyKind::Caption: SetWindowTextW(h, WideFromGbk(ToTextValue(value)).c_str()); break;
    case PropertyKind::Visible:
      // Any nonzero value shows the window. A window whose description says NeverActivates is
      // shown without being activated.
      if (ToInteger(value) == 0) ShowWindow(h, SW_HIDE);
      else ShowWindow(h, w.Template->NeverActivates ? SW_SHOWNOACTIVATE : SW_SHOW);
      break;
    // EnableWindow takes an enable flag, so writing Disabled 0 enables the window and any other
    // value disables it.
    case PropertyKind::Disabled: EnableWindow(h, ToInteger(value) == 0); break;
    case PropertyKind::Left:
    case PropertyKind::Top:
    case PropertyKind::Width:
    case PropertyKind::Height: PlaceUnit(h, kind, ToInteger(value), true); break;
    default: break;
  }
}

// Checked and CurrentItem always return the int32_t alternative. MirrorOf relies on that when it
// uses std::get.
PropertyValue ReadControl(LoadedControl& c, PropertyKind kind) {
  HWND h = c.Handle;
  const ControlType type = c.Template->Type;
  switch (kind) {
    case PropertyKind::Caption:
    case PropertyKind::EditText: return TextOf(h);
    case PropertyKind::Checked:
      if (!IsButtonType(type)) return 0;
      // Only BST_CHECKED reads as 1. An indeterminate check reads as 0.
      return SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
    case PropertyKind::Visible: return (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) ? 1 : 0;
    case PropertyKind::Disabled: return IsWindowEnabled(h) ? 0 : 1;
    case PropertyKind::Left:
    case PropertyKind::Top:
    case PropertyKind::Width:
    case PropertyKind::Height: return PlaceOf(h, kind, false);
    case PropertyKind::BackPicture: return c.Picture ? *c.Picture : ByteString();
    case PropertyKind::CurrentItem: {
      // Gives -1 both for a control that is not a combo box and for a combo box with nothing
      // selected.
      if (type != ControlType::ComboBox) return -1;
      const LRESULT index = SendMessageW(h, CB_GETCURSEL, 0, 0);
      return index == CB_ERR ? -1 : static_cast<std::int32_t>(index);
    }
  }
  return 0;
}

// Example: with 3 items, index 3 (or -1) clears the selection and the field, while index 2 selects
// the last item and copies its text into the field.
void SelectComboItem(HWND combo, std::int32_t index) {
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  if (index < 0 || index >= count) {
    // A wParam of -1 removes the selection.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetWindowTextW(combo, L"");
    return;
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // Selecting the item that is already current leaves an edited field as it is on some
  // systems: put the item's text there explicitly.
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length == CB_ERR) return;
  // One extra character for the terminator that CB_GETLBTEXT writes; the string is cut back to the
  // length afterwards.
  std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(item.data()));
  item.resize(static_cast<std::size_t>(length));
  SetWindowTextW(combo, item.c_str());
}

// ----- the mirror that other threads read -----

MirroredUnit MirrorOf(HWND h, bool isWindow) {
  // Snapshot of the values that windows and controls share. Checked, CurrentItem and Picture keep
  // their MirroredUnit defaults here; only the control overload fills them in.
  MirroredUnit m;
  m.Handle = h;
  m.Caption = TextOf(h);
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
  // std::get holds here, because ReadControl returns an integer for both Checked and CurrentItem.
  m.Checked = std::get<std::int32_t>(ReadControl(c, PropertyKind::Checked));
  m.CurrentItem = std::get<std::int32_t>(ReadControl(c, PropertyKind::CurrentItem));
  // Copies the shared_ptr, so the mirror refers to the same picture bytes as the canvas.
  m.Picture = c.Picture;
  return m;
}

// Does nothing before StartMirroring and after the window's record stops being Alive.
void MirrorWindow(LoadedWindow& w) {
  if (w.Alive && w.Mirrored) MirrorUnit(w.Template->Id, std::nullopt, MirrorOf(w.Handle, true));
}

void MirrorControl(LoadedControl& c) {
  LoadedWindow* w = c.Owner;
  if (w && w->Alive && w->Mirrored && c.Handle) MirrorUnit(w->Template->Id, c.Template->Id, MirrorOf(c));
}

// Messages after which a window's or control's properties may read differently.
bool ChangesProperties(UINT message, WPARAM wParam) {
  // WM_WINDOWPOSCHANGED covers moving, sizing, showing and hiding. The CB_ messages cover the list
  // and its selection.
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
    // FormWindowProc also receives WM_COMMAND from its children, so a child edit's EN_CHANGE
    // re-mirrors the window as well.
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
  // The subclass removes itself at WM_NCDESTROY, before the default processing, while the window
  // still exists.
  return GuardCallback(kHandlerFailed, [&] {
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, MirrorSubclassProc, 0);
    // Mirrors only after the message is handled, so the snapshot reads the new values.
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    // data is the LoadedControl address set in WatchControl. For a combo box's edit field it is
    // the combo box's own record, so the combo box is the one that is mirrored.
    if (ChangesProperties(message, wParam)) MirrorControl(*reinterpret_cast<LoadedControl*>(data));
    return result;
  });
}

// Both subclasses use id 0 and the same data. That lets the procedure's RemoveWindowSubclass call
// find each of them.
void WatchControl(LoadedControl& c) {
  const auto data = reinterpret_cast<DWORD_PTR>(&c);
  SetWindowSubclass(c.Handle, MirrorSubclassProc, 0, data);
  if (c.Template->Type != ControlType::ComboBox) return;
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  // Only an editable combo box (CBS_DROPDOWN) has hwndItem; a drop-down list has no edit field to
  // watch.
  if (GetComboBoxInfo(c.Handle, &info) && info.hwndItem) SetWindowSubclass(info.hwndItem, MirrorSubclassProc, 0, data);
}

// Publishes the window first and sets Mirrored before the controls, because MirrorControl checks
// the owner's Mirrored flag. Each control gets its first snapshot, then its watch.
void StartMirroring(LoadedWindow& w) {
  MirrorLoadedWindow(w.Template->Id, MirrorOf(w.Handle, true));
  w.Mirrored = true;
  for (LoadedControl& c : w.Controls) {
    MirrorControl(c);
    WatchControl(c);
  }
}

// ----- writing on the UI thread -----

void WriteControl(LoadedControl& c, PropertyKind kind, PropertyValue value) {
  // Takes the value by value so that a BackPicture can move its bytes instead of copying them.
  HWND h = c.Handle;
  const ControlType type = c.Template->Type;
  switch (kind) {
    case PropertyKind::Caption:
    // Both kinds set the window text, which for a combo box is its edit field.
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
        // A new shared picture replaces the record's. The canvas and the mirror are handed the new
        // pointer, and an earlier pointer stays valid for whoever still holds it.
        c.Picture = std::make_shared<const ByteString>(ToBytesValue(std::move(value)));
        SetCanvasPicture(h, c.Picture);
        // SetCanvasPicture is not among the messages that the subclass watches, so the snapshot is
        // refreshed directly here.
        MirrorControl(c);
      }
      break;
    case PropertyKind::CurrentItem:
      // An index out of range clears the selection and the field (see SelectComboItem).
      if (type == ControlType::ComboBox) SelectComboItem(h, ToInteger(value));
      break;
  }
}

// Who started the access, which decides whether a missing window is fatal.
enum class Caller { UiThread, OtherThread };

// The loaded window for an access, or null when the access is to do nothing (work handed
// over for a window that has gone since). A window never loaded is fatal either way.
std::shared_ptr<LoadedWindow> WindowForAccess(UnitId window, Caller caller) {
  // A window that is loaded and Alive is returned directly.
  if (auto w = Loaded(window)) return w;
  // Work handed over from another thread for a window that existed once but has gone since does
  // nothing. A UI-thread access to a missing window, or a window never loaded, goes on to
  // NotLoaded, which does not return.
  if (caller == Caller::OtherThread && MirroredWindowPresence(window) != MirrorPresence::NeverLoaded) return nullptr;
  NotLoaded();
}

// Runs for direct UI-thread writes and for writes posted by other threads. The window is looked up
// again here, since it may have gone after the post.
void WriteOnUiThread(UnitId window, std::optional<UnitId> control, PropertyKind kind, PropertyValue value,
                     Caller caller) {
  auto w = WindowForAccess(window, caller);
  if (!w) return;
  if (!control) {
    WriteWindowProperty(*w, kind, value);
    return;
  }
  LoadedControl* c = w->Find(*control);
  if (!c) ReportRuntimeError(0, kNoSuchUnitMessage);
  WriteControl(*c, kind, std::move(value));
}

// ----- access from any thread -----

bool DescriptionHolds(UnitId window, UnitId control) {
  // Consults only the descriptions, so it can answer on any thread without touching the loaded
  // records.
  const WindowTemplate* t = DescriptionOf(window);
  if (!t) return false;
  for (const ControlTemplate& c : t->Controls)
    if (c.Id == control) return true;
  return false;
}

// Whether another thread's access to a window goes ahead: false when it is to do nothing
// (the window has gone, the program's end has begun). Never-loaded windows and controls
// the window does not have are fatal here, on the calling thread.
bool OtherThreadMayAccess(UnitId window, std::optional<UnitId> control) {
  // While the program is ending, nothing is reported, not even a window that was never loaded; the
  // access simply does nothing.
  const MirrorPresence presence = MirroredWindowPresence(window);
  if (presence == MirrorPresence::NeverLoaded) {
    if (!ProgramEnding()) NotLoaded();
    return false;
  }
  if (presence == MirrorPresence::Gone || ProgramEnding()) return false;
  if (control && !DescriptionHolds(window, *control)) ReportRuntimeError(0, kNoSuchUnitMessage);
  return true;
}

// Same mapping as ReadControl, but taken from the snapshot. For a window's snapshot, Checked and
// CurrentItem hold MirroredUnit's defaults.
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
  // On the UI thread the live window is read, so a missing window or control is reported. Other
  // threads read the mirror, which may not yet show a write still queued for the UI thread.
  if (OnUiThread()) {
    auto w = WindowForAccess(window, Caller::UiThread);
    if (!control) return ReadWindowProperty(*w, kind);
    LoadedControl* c = w->Find(*control);
    if (!c) ReportRuntimeError(0, kNoSuchUnitMessage);
    return ReadControl(*c, kind);
  }
  if (!OtherThreadMayAccess(window, control)) return std::nullopt;
  const std::optional<MirroredUnit> m = ReadMirroredUnit(window, control);
  // A unit missing from the mirror reads as nothing, which Convert turns into 0 or empty.
  if (!m) return std::nullopt;
  return ReadMirrored(*m, kind);
}

// Another thread posts the write and returns at once, so its own read right after may still give
// the old value.
void Write(UnitId window, std::optional<UnitId> control, PropertyKind kind, PropertyValue value) {
  if (OnUiThread()) {
    WriteOnUiThread(window, control, kind, std::move(value), Caller::UiThread);
    return;
  }
  if (!OtherThreadMayAccess(window, control)) return;
  // The value is moved into the task and moved again into WriteOnUiThread, so picture bytes are
  // not copied on the way.
  PostToUiThread([window, control, kind, value = std::move(value)]() mutable {
    WriteOnUiThread(window, control, kind, std::move(value), Caller::OtherThread);
  });
}

// Nothing converts to T(): 0, empty text or empty bytes.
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

// ----- building a window -----

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Declared ahead because class registration names the procedures defined further down.
LRESULT CALLBACK ClientWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The class name comes from the description, or the default when it has none. A class of that name
// that already exists is reused as it is; registration happens only when GetClassInfoExW finds
// none.
void RegisterWindowClasses(const WindowTemplate& description) {
  const std::wstring name = description.WindowClassName && *description.WindowClassName
                                ? Wide(description.WindowClassName)
                                : std::wstring(L"WTWindow");
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (!GetClassInfoExW(GetModuleHandleW(nullptr), name.c_str(), &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = FormWindowProc;
    // Room for the LoadedWindow pointer that WM_NCCREATE stores at offset 0 and FromHandle reads.
    wc.cbWndExtra = sizeof(LoadedWindow*);
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = ProgramIcon(GetSystemMetrics(SM_CXICON));
    wc.hIconSm = ProgramIcon(GetSystemMetrics(SM_CXSMICON));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system-colour brush is given as the colour index plus 1.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name.c_str();
    RegisterClassExW(&wc);
  }
}

// Checks only the client class, so the canvas class is registered together with it the first time
// only.
void RegisterControlClasses() {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(GetModuleHandleW(nullptr), kClientClass, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ClientWindowProc;
  // Holds the LoadedControl pointer that ClientWindowMessage stores at WM_NCCREATE.
  wc.cbWndExtra = sizeof(LoadedControl*);
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClientClass;
  RegisterClassExW(&wc);
  RegisterCanvasClass();
}

struct ControlStyle {
  const wchar_t* ClassName;
  DWORD Style;
  DWORD ExStyle;
};

// Control types that are not listed get a plain STATIC with no style bits.
ControlStyle StyleOf(const ControlTemplate& c) {
  DWORD align = 0;
  switch (c.Type) {
    case ControlType::TcpClient: return {kClientClass, 0, 0};
    case ControlType::SkinFrame: return {L"STATIC", SS_LEFT, 0};
    case ControlType::Canvas:
      return {kCanvasClass, 0, static_cast<DWORD>(c.BorderStyle != 0 ? WS_EX_CLIENTEDGE : 0)};
    case ControlType::ComboBox: {
      // ComboType 1 gives an editable drop-down. Any other value gives a list without an edit
      // field.
      DWORD style = WS_VSCROLL | CBS_AUTOHSCROLL | (c.ComboType == 1 ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
      if (c.Sorted) style |= CBS_SORT;
      return {L"COMBOBOX", style, 0};
    }
    case ControlType::Label: {
      DWORD style = SS_NOPREFIX;
      if (c.HAlign == HorizontalAlign::Centre) style |= SS_CENTER;
      else if (c.HAlign == HorizontalAlign::Right) style |= SS_RIGHT;
      else style |= c.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
      // SS_CENTERIMAGE centres a single line of text vertically.
      if (c.VAlign == VerticalAlign::Middle) style |= SS_CENTERIMAGE;
      return {L"STATIC", style, static_cast<DWORD>(c.BorderStyle != 0 ? WS_EX_STATICEDGE : 0)};
    }
    case ControlType::PushButton:
    case ControlType::CheckBox:
    case ControlType::RadioButton: {
      // Buttons default to left and top alignment when the description asks for neither
      // centre/right nor middle/bottom.
      align = c.HAlign == HorizontalAlign::Centre ? BS_CENTER : c.HAlign == HorizontalAlign::Right ? BS_RIGHT : BS_LEFT;
      align |= c.VAlign == VerticalAlign::Middle ? BS_VCENTER : c.VAlign == VerticalAlign::Bottom ? BS_BOTTOM : BS_TOP;
      DWORD style = align;
      if (c.Type == ControlType::PushButton) style |= BS_PUSHBUTTON;
      if (c.Type == ControlType::CheckBox) style |= BS_AUTOCHECKBOX;
      if (c.Type == ControlType::RadioButton) style |= BS_AUTORADIOBUTTON;
      if (c.WordWrap) style |= BS_MULTILINE;
      if (c.PushLike) style |= BS_PUSHLIKE;
      if (c.Flat) style |= BS_FLAT;
      if (c.TextOnLeft) style |= BS_LEFTTEXT;
      return {L"BUTTON", style, 0};
    }
  }
  return {L"STATIC", 0, 0};
}

// Every field not set here stays zero from the initialisation.
HFONT MakeFont(const FontTemplate& f) {
  LOGFONTW lf{};
  lf.lfHeight = f.Height;
  lf.lfWeight = f.Weight;
  lf.lfItalic = f.Italic;
  lf.lfUnderline = f.Underline;
  lf.lfStrikeOut = f.StrikeOut;
  lf.lfCharSet = f.CharSet;
  lf.lfOutPrecision = f.OutPrecision;
  lf.lfClipPrecision = f.ClipPrecision;
  lf.lfQuality = f.Quality;
  lf.lfPitchAndFamily = f.PitchAndFamily;
  const std::wstring face = Wide(f.Face);
  // At most LF_FACESIZE-1 characters are copied, so the name stays null-terminated in the zeroed
  // array.
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

// Items are added in description order; CBS_SORT, when set, reorders them.
void SetUpComboBox(LoadedControl& c) {
  const ControlTemplate& t = *c.Template;
  HWND h = c.Handle;
  for (const char* item : t.Items) SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  if (t.MaxTextLength > 0) SendMessageW(h, CB_LIMITTEXT, static_cast<WPARAM>(t.MaxTextLength), 0);
  // The field's height follows the description; the list keeps the height it was made with.
  RECT r;
  GetWindowRect(h, &r);
  const LRESULT fieldItem = SendMessageW(h, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  // Example: a field item height of 18, a combo window 24 high and a described height of 30 give
  // wanted = 18 + (30 - 24) = 24, so the field grows by 6.
  const LONG wanted = fieldItem + (t.Height - (r.bottom - r.top));
  // Nothing changes when the description gives no height or the result would not be positive.
  if (fieldItem != CB_ERR && wanted > 0 && t.Height > 0)
    SendMessageW(h, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), wanted);
  // List items grow by ExtraItemHeight over their current height; index 0 addresses the list
  // items, -1 the field.
  if (t.ExtraItemHeight > 0) {
    const LRESULT itemHeight = SendMessageW(h, CB_GETITEMHEIGHT, 0, 0);
    if (itemHeight != CB_ERR) SendMessageW(h, CB_SETITEMHEIGHT, 0, itemHeight + t.ExtraItemHeight);
  }
  // The selection is made first and EditText set after it, so the field ends with the
  // description's EditText.
  SelectComboItem(h, t.CurrentItem);
  SetWindowTextW(h, Wide(t.EditText).c_str());
}

// Returns false only when the window cannot be created. The font, brush and initial state follow
// once it exists.
bool CreateControl(LoadedWindow& w, LoadedControl& c, bool startsGroup) {
  const ControlTemplate& t = *c.Template;
  const ControlStyle style = StyleOf(t);
  DWORD ws = WS_CHILD | WS_CLIPSIBLINGS | style.Style;
  if (t.TabStop) ws |= WS_TABSTOP;
  if (t.Disabled) ws |= WS_DISABLED;
  // WS_GROUP starts a new group for keyboard navigation and for automatic radio buttons.
  if (startsGroup) ws |= WS_GROUP;
  const int height = t.Type == ControlType::ComboBox ? kComboBoxHeight : t.Height;
  // A combo box gets its text later, in SetUpComboBox.
  const std::wstring caption = t.Type == ControlType::ComboBox ? std::wstring() : Wide(t.Caption);
  // The control id goes in as the child id, and &c as the create parameter, which
  // ClientWindowMessage keeps for client controls.
  c.Handle = CreateWindowExW(style.ExStyle, style.ClassName, caption.c_str(), ws, t.Left, t.Top, t.Width, height,
                             w.Handle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(static_cast<std::int32_t>(t.Id))),
                             GetModuleHandleW(nullptr), &c);
  if (!c.Handle) return false;
  if (t.Font) c.Font.reset(MakeFont(*t.Font));
  // FALSE skips the redraw; the control is not shown yet.
  SendMessageW(c.Handle, WM_SETFONT,
               reinterpret_cast<WPARAM>(c.Font ? c.Font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))),
               FALSE);
  // A system back colour gets no brush, so the control keeps the default colouring.
  if (!t.BackColor.IsSystem) c.BackBrush.reset(CreateSolidBrush(ColorOf(t.BackColor)));
  switch (t.Type) {
    case ControlType::ComboBox: SetUpComboBox(c); break;
    case ControlType::CheckBox:
    case ControlType::RadioButton:
      SendMessageW(c.Handle, BM_SETCHECK, t.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    // A canvas is given its back colour even when that colour is a system colour.
    case ControlType::Canvas: SetCanvasBackColor(c.Handle, ColorOf(t.BackColor)); break;
    default: break;
  }
  return true;
}

struct WindowStyle {
  DWORD Style;
  DWORD ExStyle;
};

// WS_POPUP is used when the window has no border or is kept off the taskbar. BorderStyle 1 gives a
// sizable frame, and any other nonzero value a thin border.
WindowStyle StyleOf(const WindowTemplate& t) {
  DWORD style = WS_CLIPCHILDREN;
  DWORD ex = 0;
  if (t.BorderStyle == 0 || !t.ShowInTaskbar) style |= WS_POPUP;
  if (t.ShowInTaskbar) ex |= WS_EX_APPWINDOW;
  if (t.BorderStyle != 0) {
    style |= t.BorderStyle == 1 ? WS_THICKFRAME : WS_BORDER;
    // The window gets a caption bar when it has a non-empty title or a control box.
    if ((t.Title && *t.Title) || t.ControlBox) style |= WS_CAPTION;
    if (t.ControlBox) style |= WS_SYSMENU;
    if (t.MinButton) style |= WS_MINIMIZEBOX;
    if (t.MaxButton) style |= WS_MAXIMIZEBOX;
  }
  if (t.Disabled) style |= WS_DISABLED;
  if (t.AlwaysOnTop) ex |= WS_EX_TOPMOST;
  if (t.NeverActivates) ex |= WS_EX_NOACTIVATE;
  return {style, ex};
}

// Each control is placed just below the one before it, so the first control in the description
// ends on top. Only then are the controls shown or hidden as described, without activation.
void ArrangeControls(LoadedWindow& w) {
  HWND above = HWND_TOP;
  for (LoadedControl& c : w.Controls) {
    SetWindowPos(c.Handle, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    above = c.Handle;
  }
  for (LoadedControl& c : w.Controls) ShowWindow(c.Handle, c.Template->Visible ? SW_SHOWNA : SW_HIDE);
}

// Every SkinFrame control that has skin data is attached. skinFrameUnit keeps the last one, and
// SkinFrameEventTrampoline reports its events for that one.
void AttachFrames(LoadedWindow& w) {
  for (LoadedControl& c : w.Controls) {
    if (c.Template->Type != ControlType::SkinFrame || !c.Template->SkinFrame) continue;
    skinFrameUnit = std::make_pair(w.Template->Id, c.Template->Id);
    AttachSkinFrame(w.Handle, *c.Template->SkinFrame, SkinFrameEventTrampoline);
  }
}

// A handler may have destroyed the window in the meantime.
bool StillLoaded(const std::shared_ptr<LoadedWindow>& w) { return w->Alive && IsWindow(w->Handle); }

// A window already in the map is not built again: this gives true while it is Alive and false
// while it is being destroyed.
bool BuildAndLoad(UnitId window) {
  if (auto it = loaded.find(window); it != loaded.end()) return it->second->Alive;  // false while it is destroyed
  const WindowTemplate* t = DescriptionOf(window);
  if (!t) return false;
  RegisterWindowClasses(*t);
  RegisterControlClasses();

  auto w = std::make_shared<LoadedWindow>();
  w->Template = t;
  // Sized once, here. The controls' addresses are handed to Windows and never move afterwards.
  w->Controls.resize(t->Controls.size());
  for (std::size_t i = 0; i < t->Controls.size(); ++i) {
    w->Controls[i].Template = &t->Controls[i];
    w->Controls[i].Window = t->Id;
    w->Controls[i].Owner = w.get();
  }

  int x = t->Left, y = t->Top;
  // StartPosition 1 centres the window on the primary screen: a screen 1920 wide and a window 800
  // wide give x = 560.
  if (t->StartPosition == 1) {
    x = (GetSystemMetrics(SM_CXSCREEN) - t->Width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - t->Height) / 2;
  }
  const WindowStyle style = StyleOf(*t);
  const std::wstring className =
      t->WindowClassName && *t->WindowClassName ? Wide(t->WindowClassName) : std::wstring(L"WTWindow");
  // A window kept off the taskbar is owned by the runtime's window.
  HWND owner = t->ShowInTaskbar ? nullptr : RuntimeWindow();
  // Registered before CreateWindowExW, so WM_NCDESTROY finds the record and removes it, even when
  // the build fails partway.
  loaded[window] = w;
  HWND handle = CreateWindowExW(style.ExStyle, className.c_str(), Wide(t->Title).c_str(), style.Style, x, y, t->Width,
                                t->Height, owner, nullptr, GetModuleHandleW(nullptr), w.get());
  // Creation failed, so the record is dropped and the window is not loaded.
  if (!handle) {
    loaded.erase(window);
    return false;
  }
  // Made from the bottom of the z-order up, then stacked as the description lists them.
  for (std::size_t i = w->Controls.size(); i-- > 0;) {
    const ControlTemplate& c = *w->Controls[i].Template;
    // Example: controls [Button, Radio, Radio, Check] start groups at 0, 1 and 3; the second radio
    // joins the group of the first.
    const bool followsRadio = c.Type == ControlType::RadioButton && i > 0 &&
                              w->Controls[i - 1].Template->Type == ControlType::RadioButton;
    if (!CreateControl(*w, w->Controls[i], !followsRadio)) {
      // EventsLive is still false, so no Destroying event runs. WM_NCDESTROY takes the record out
      // of `loaded` through WindowGone.
      DestroyWindow(handle);
      return false;
    }
  }
  // Stacked, framed and mirrored before any event runs, so handlers and other threads see the
  // window complete.
  ArrangeControls(*w);
  AttachFrames(*w);
  StartMirroring(*w);

  // Created, Moved and Resized are fired here once, by hand. Each one after the first runs only if
  // the handlers before it left the window loaded.
  w->EventsLive = true;
  RunHandlers(window, std::nullopt, EventKind::Created, 0);
  if (StillLoaded(w)) RunHandlers(window, std::nullopt, EventKind::Moved, 0);
  if (StillLoaded(w)) RunHandlers(window, std::nullopt, EventKind::Resized, 0);
  // Shown last, after its handlers have run. A window whose description says it is not Visible
  // stays hidden.
  if (StillLoaded(w) && t->Visible) ShowWindow(handle, t->NeverActivates ? SW_SHOWNOACTIVATE : SW_SHOW);
  return true;
}

// Removes the window's record and clears the skinned frame it may hold. When the last window is
// gone, PostQuitMessage ends the message loop.
void WindowGone(HWND handle) {
  for (auto it = loaded.begin(); it != loaded.end(); ++it) {
    if (it->second->Handle != handle) continue;
    it->second->Alive = false;
    if (skinFrameUnit && skinFrameUnit->first == it->first) skinFrameUnit.reset();
    loaded.erase(it);
    break;
  }
  if (loaded.empty()) PostQuitMessage(0);
}

// Returns the first loaded control found from the handle up to the window. It gives null for a
// handle outside the window's controls.
LoadedControl* ControlFromHandle(LoadedWindow& w, HWND handle) {
  // A combo box's edit field and list report through the combo box itself.
  for (HWND h = handle; h && h != w.Handle; h = GetParent(h))
    if (LoadedControl* c = w.FindHandle(h)) return c;
  return nullptr;
}

LRESULT FormWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE is the first message that carries the create parameter. Before it FromHandle gives
  // null, so earlier messages go straight to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* w = static_cast<LoadedWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    w->Handle = window;
    SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(w));
  }
  LoadedWindow* w = FromHandle(window);
  if (!w) return DefWindowProcW(window, message, wParam, lParam);
  const UnitId id = w->Template->Id;
  switch (message) {
    case WM_COMMAND:
      // For BN_CLICKED, lParam is the button's handle; a handled click returns 0. A command
      // without a control handle (lParam 0) falls through to the default processing.
      if (lParam && HIWORD(wParam) == BN_CLICKED) {
        LoadedControl* c = w->FindHandle(reinterpret_cast<HWND>(lParam));
        if (c && IsButtonType(c->Template->Type)) RunHandlers(id, c->Template->Id, EventKind::Clicked, 0);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
      // Controls that have their own brush get its colours. Returning the brush paints their
      // background, and an edit field or list finds its combo box through ControlFromHandle.
      LoadedControl* c = ControlFromHandle(*w, reinterpret_cast<HWND>(lParam));
      if (c && c->BackBrush) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ColorOf(c->Template->TextColor));
        SetBkColor(dc, ColorOf(c->Template->BackColor));
        return reinterpret_cast<LRESULT>(c->BackBrush.get());
      }
      break;
    }
    case WM_MOUSEACTIVATE:
      // MA_NOACTIVATE keeps a click from activating a window that never activates.
      if (w->Template->NeverActivates) return MA_NOACTIVATE;
      break;
    case WM_MOVE:
      if (w->EventsLive && w->Alive) RunHandlers(id, std::nullopt, EventKind::Moved, 0);
      break;
    case WM_SIZE:
      if (w->EventsLive && w->Alive) RunHandlers(id, std::nullopt, EventKind::Resized, 0);
      break;
    case WM_DESTROY:
      // Destroying runs at most once, since Alive becomes false right after it. The mirror then
      // forgets the window, and other threads find it gone.
      if (w->EventsLive && w->Alive) RunHandlers(id, std::nullopt, EventKind::Destroying, 0);
      w->Alive = false;
      ForgetMirroredWindow(id);
      break;
    case WM_NCDESTROY: {
      // The slot is cleared first, so no later message reaches the record through FromHandle.
      SetWindowLongPtrW(window, 0, 0);
      // Keeps the record (fonts, brushes) until the default processing is done.
      std::shared_ptr<LoadedWindow> keep;
      // Takes the map's shared_ptr only when it owns this very record. That keeps the record alive
      // after WindowGone erases the map entry.
      if (auto it = loaded.find(id); it != loaded.end() && it->second.get() == w) keep = it->second;
      w->Alive = false;
      const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      // Runs after the default processing; `keep` frees the record when the function returns.
      WindowGone(window);
      return result;
    }
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardCallback(kHandlerFailed, [&] {
    const LRESULT result = FormWindowMessage(window, message, wParam, lParam);
    // The mirror follows after the message is handled. After WM_NCDESTROY, FromHandle gives null,
    // so nothing is mirrored.
    if (ChangesProperties(message, wParam))
      if (LoadedWindow* w = FromHandle(window)) MirrorWindow(*w);
    return result;
  });
}

LRESULT ClientWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(window, 0,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  auto* c = reinterpret_cast<LoadedControl*>(GetWindowLongPtrW(window, 0));
  // The type's routine sees application messages (WM_APP and above) and WM_DESTROY. Its result is
  // returned except for WM_DESTROY, which still goes on to the default processing.
  if (c && (message >= WM_APP || message == WM_DESTROY)) {
    ControlMessageRoutine routine = controlRoutines[static_cast<int>(c->Template->Type)];
    if (routine) {
      const LRESULT result = routine(c->Window, c->Template->Id, window, message, wParam, lParam);
      if (message != WM_DESTROY) return result;
    }
  }
  // Cleared last, so no later message reaches the control's record.
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, 0, 0);
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK ClientWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardCallback(kHandlerFailed, [&] { return ClientWindowMessage(window, message, wParam, lParam); });
}

}  // namespace

// ----- the runtime's operations -----

void InitRuntime(std::span<const WindowTemplate* const> windows) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  // The runtime window exists before any window is loaded, since windows kept off the taskbar are
  // owned by it.
  CreateRuntimeWindow();
  descriptions.assign(windows.begin(), windows.end());
}

bool LoadWindow(UnitId window) {
  // On another thread the build is posted and the mirror's present state returned. A window not
  // loaded yet reads false even though the load will follow.
  if (OnUiThread()) return BuildAndLoad(window);
  PostToUiThread([window] { BuildAndLoad(window); });
  return IsWindowLoaded(window);
}

void LoadStartWindow(UnitId window) {
  // Failing to load the start window is fatal.
  if (!LoadWindow(window)) ReportRuntimeError(0, "载入启动窗口失败");
}

void UnloadWindow(UnitId window, bool destroyNow) {
  auto unload = [window, destroyNow] {
    // A window that is not loaded is skipped. Otherwise it is destroyed at once, or sent a posted
    // WM_CLOSE that the window procedure handles.
    auto w = Loaded(window);
    if (!w) return;
    if (destroyNow) DestroyWindow(w->Handle);
    else PostMessageW(w->Handle, WM_CLOSE, 0, 0);
  };
  if (OnUiThread()) {
    unload();
  } else {
    PostToUiThread(unload);
  }
}

bool IsWindowLoaded(UnitId window) {
  // On the UI thread the live record decides; other threads go by the mirror and see nothing
  // loaded once the program's end has begun.
  if (OnUiThread()) return Loaded(window) != nullptr;
  return !ProgramEnding() && MirroredWindowPresence(window) == MirrorPresence::Loaded;
}

HWND WindowHandleOf(UnitId unit) {
  // The unit can be a window or a control. For a control, holder is the window whose description
  // holds it, and control is the unit itself.
  const std::optional<UnitId> holder = DescriptionOf(unit) ? std::optional<UnitId>(unit) : WindowHolding(unit);
  const std::optional<UnitId> control = holder && *holder != unit ? std::optional<UnitId>(unit) : std::nullopt;
  if (OnUiThread()) {
    std::shared_ptr<LoadedWindow> w = holder ? Loaded(*holder) : nullptr;
    if (!w) ReportRuntimeError(0, kNoSuchUnitMessage);
    if (!control) return w->Handle;
    LoadedControl* c = w->Find(*control);
    return c ? c->Handle : nullptr;
  }
  const MirrorPresence presence = holder ? MirroredWindowPresence(*holder) : MirrorPresence::NeverLoaded;
  // A unit that no description holds is always reported. A never-loaded window is reported unless
  // the program's end has begun.
  if (presence == MirrorPresence::NeverLoaded && !(holder && ProgramEnding())) ReportRuntimeError(0, kNoSuchUnitMessage);
  if (presence != MirrorPresence::Loaded || ProgramEnding()) return nullptr;
  const std::optional<MirroredUnit> m = ReadMirroredUnit(*holder, control);
  return m ? m->Handle : nullptr;
}

std::optional<std::pair<UnitId, std::optional<UnitId>>> UnitOfWindowHandle(HWND handle) {
  using Unit = std::pair<UnitId, std::optional<UnitId>>;
  // Only a window's own handle or a control's own handle matches; a combo box's edit field gives
  // nothing.
  if (!OnUiThread()) return MirroredUnitOfHandle(handle);
  for (auto& [id, w] : loaded) {
    if (!w->Alive) continue;
    if (w->Handle == handle) return Unit(id, std::nullopt);
    if (LoadedControl* c = w->FindHandle(handle)) return Unit(id, c->Template->Id);
  }
  return std::nullopt;
}

template <class T>
T ReadControlProperty(UnitId window, UnitId control, PropertyKind kind) {
  return Convert<T>(Read(window, control, kind));
}
template <class T>
T ReadControlProperty(UnitId window, PropertyKind kind) {
  return Convert<T>(Read(window, std::nullopt, kind));
}
// Explicit instantiations of the read templates for the value types callers use. Bytes are read
// only from controls.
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

void RunEventOnUiThread(UnitId window, std::optional<UnitId> control, EventKind event, std::int32_t code) {
  // The window may have gone between the posting and this run; it then does nothing.
  if (!Loaded(window)) return;
  RunHandlers(window, control, event, code);
}

void SetControlMessageRoutine(ControlType type, ControlMessageRoutine routine) {
  // The type's integer value must be below 8, the size of controlRoutines.
  controlRoutines[static_cast<int>(type)] = routine;
}

bool PreTranslateRuntimeMessage(const MSG& message) {
  // Only an Esc key press that has a target window is considered.
  if (message.message != WM_KEYDOWN || message.wParam != VK_ESCAPE || !message.hwnd) return false;
  HWND root = GetAncestor(message.hwnd, GA_ROOT);
  LoadedWindow* w = nullptr;
  for (auto& [id, candidate] : loaded)
    if (candidate->Alive && candidate->Handle == root) w = candidate.get();
  // The key is not consumed when it is pressed in no loaded window, or in a window that has no
  // EscCloses or never activates.
  if (!w || !w->Template->EscCloses || w->Template->NeverActivates) return false;
  // Esc first closes an open drop-down list.
  for (HWND h = message.hwnd; h && h != root; h = GetParent(h)) {
    LoadedControl* c = w->FindHandle(h);
    // An open drop-down list leaves the key unconsumed, so the combo box closes its list and the
    // window stays open.
    if (c && c->Template->Type == ControlType::ComboBox && SendMessageW(h, CB_GETDROPPEDSTATE, 0, 0)) return false;
  }
  // Returning true consumes the key; the posted WM_CLOSE closes the top-level window.
  PostMessageW(root, WM_CLOSE, 0, 0);
  return true;
}
