// Building windows and their controls from their descriptions, loading and unloading them.
#include "runtime/window_runtime.h"

#include <commctrl.h>

#include <memory>
#include <string>

#include "runtime/canvas.h"
#include "runtime/codepage.h"
#include "runtime/fatal.h"
#include "runtime/loaded_windows.h"
#include "runtime/message_loop.h"
#include "runtime/mirror_upkeep.h"
#include "runtime/program_icon.h"
#include "runtime/unit_values.h"
#include "runtime/window_events.h"
#include "runtime/window_life.h"

namespace {

// Combo boxes are created this tall because a combo box's creation height covers its drop-down
// list. SetUpComboBox then sizes the edit field from the description's Height.
constexpr int kComboBoxHeight = 160;
// Window class of TCP client controls; RegisterControlClasses registers it once with
// ClientWindowProc.
constexpr const wchar_t* kClientClass = L"DiffhawkClient";

// A null C string is taken as empty.
std::wstring Wide(const char* text) { return WideFromGbk(text ? text : ""); }


// The class name comes from the description or defaults to "WTWindow". A class is registered only
// when GetClassInfoExW cannot find it, so later descriptions with the same name reuse the first
// registration.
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
    // Extra window memory for the LoadedWindow pointer that FormWindowMessage stores at offset 0
    // during WM_NCCREATE.
    wc.cbWndExtra = sizeof(LoadedWindow*);
    wc.hInstance = GetModuleHandleW(nullptr);
    // The class keeps its icons for the rest of the process.
    wc.hIcon = LoadProgramIcon(GetSystemMetrics(SM_CXICON)).release();
    wc.hIconSm = LoadProgramIcon(GetSystemMetrics(SM_CXSMICON)).release();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name.c_str();
    RegisterClassExW(&wc);
  }
}

void RegisterControlClasses() {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // Returns early once the client class exists, so RegisterCanvasClass runs only together with the
  // first registration.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), kClientClass, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ClientWindowProc;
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

// Maps a control type to its window class and style bits; an unlisted type falls back to a plain
// STATIC.
ControlStyle StyleOf(const ControlTemplate& c) {
  DWORD align = 0;
  switch (c.Type) {
    case ControlType::TcpClient: return {kClientClass, 0, 0};
    case ControlType::SkinFrame: return {L"STATIC", SS_LEFT, 0};
    case ControlType::Canvas:
      return {kCanvasClass, 0, static_cast<DWORD>(c.BorderStyle != 0 ? WS_EX_CLIENTEDGE : 0)};
    case ControlType::ComboBox: {
      // ComboType 1 gives an editable drop-down; any other value gives a drop-down list without an
      // edit field.
      DWORD style = WS_VSCROLL | CBS_AUTOHSCROLL | (c.ComboType == 1 ? CBS_DROPDOWN : CBS_DROPDOWNLIST);
      if (c.Sorted) style |= CBS_SORT;
      return {L"COMBOBOX", style, 0};
    }
    case ControlType::Label: {
      DWORD style = SS_NOPREFIX;
      if (c.HAlign == HorizontalAlign::Centre) style |= SS_CENTER;
      else if (c.HAlign == HorizontalAlign::Right) style |= SS_RIGHT;
      else style |= c.WordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
      if (c.VAlign == VerticalAlign::Middle) style |= SS_CENTERIMAGE;
      return {L"STATIC", style, static_cast<DWORD>(c.BorderStyle != 0 ? WS_EX_STATICEDGE : 0)};
    }
    case ControlType::PushButton:
    case ControlType::CheckBox:
    case ControlType::RadioButton: {
      // Alignment defaults to left and top when the description names neither centre/right nor
      // middle/bottom.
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
  // Copies at most LF_FACESIZE-1 characters. The value-initialised LOGFONTW leaves the rest zero,
  // so the face name stays NUL-terminated.
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

void SetUpComboBox(LoadedControl& c) {
  const ControlTemplate& t = *c.Template;
  HWND h = c.Handle;
  for (const char* item : t.Items) SendMessageW(h, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
  if (t.MaxTextLength > 0) SendMessageW(h, CB_LIMITTEXT, static_cast<WPARAM>(t.MaxTextLength), 0);
  // The field's height follows the description; the list keeps the height it was made with.
  RECT r;
  GetWindowRect(h, &r);
  const LRESULT fieldItem = SendMessageW(h, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  // Grows or shrinks the field item by the gap between the described and the actual height. With a
  // field item of 18, a described Height of 24 and an actual 22, the result is 20.
  const LONG wanted = fieldItem + (t.Height - (r.bottom - r.top));
  if (fieldItem != CB_ERR && wanted > 0 && t.Height > 0)
    SendMessageW(h, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), wanted);
  // ExtraItemHeight is added to the list items' height, read from item 0.
  if (t.ExtraItemHeight > 0) {
    const LRESULT itemHeight = SendMessageW(h, CB_GETITEMHEIGHT, 0, 0);
    if (itemHeight != CB_ERR) SendMessageW(h, CB_SETITEMHEIGHT, 0, itemHeight + t.ExtraItemHeight);
  }
  // The selection comes first; EditText is then written over whatever text the selection put into
  // the field.
  SelectComboItem(h, t.CurrentItem);
  SetWindowTextW(h, Wide(t.EditText).c_str());
}

// Creates one control as a hidden child whose control ID is the template's Id. The address of the
// LoadedControl is passed as the creation parameter, which ControlBeingBuilt matches during
// WM_NCCREATE. Returns false when creation fails, before any font or brush is made.
bool CreateControl(LoadedWindow& w, LoadedControl& c, bool startsGroup) {
  const ControlTemplate& t = *c.Template;
  const ControlStyle style = StyleOf(t);
  DWORD ws = WS_CHILD | WS_CLIPSIBLINGS | style.Style;
  if (t.TabStop) ws |= WS_TABSTOP;
  if (t.Disabled) ws |= WS_DISABLED;
  if (startsGroup) ws |= WS_GROUP;
  const int height = t.Type == ControlType::ComboBox ? kComboBoxHeight : t.Height;
  // A combo box gets no caption; its field text comes from EditText in SetUpComboBox.
  const std::wstring caption = t.Type == ControlType::ComboBox ? std::wstring() : Wide(t.Caption);
  c.Handle = CreateWindowExW(style.ExStyle, style.ClassName, caption.c_str(), ws, t.Left, t.Top, t.Width, height,
                             w.Handle, reinterpret_cast<HMENU>(static_cast<INT_PTR>(static_cast<std::int32_t>(t.Id))),
                             GetModuleHandleW(nullptr), &c);
  if (!c.Handle) return false;
  if (t.Font) c.Font.reset(MakeFont(*t.Font));
  // The described font is owned by c.Font; without one, the stock GUI font is used.
  SendMessageW(c.Handle, WM_SETFONT,
               reinterpret_cast<WPARAM>(c.Font ? c.Font.get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))),
               FALSE);
  // The brush exists only for a non-system back colour, and FormWindowMessage colours only
  // controls that have one.
  if (!t.BackColor.IsSystem) c.BackBrush.reset(CreateSolidBrush(ColorOf(t.BackColor)));
  switch (t.Type) {
    case ControlType::ComboBox: SetUpComboBox(c); break;
    case ControlType::CheckBox:
    case ControlType::RadioButton:
      SendMessageW(c.Handle, BM_SETCHECK, t.Checked ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case ControlType::Canvas: SetCanvasBackColor(c.Handle, ColorOf(t.BackColor)); break;
    default: break;
  }
  return true;
}

struct WindowStyle {
  DWORD Style;
  DWORD ExStyle;
};

WindowStyle StyleOf(const WindowTemplate& t) {
  DWORD style = WS_CLIPCHILDREN;
  DWORD ex = 0;
  // A window without a border, or one kept off the taskbar, is a popup.
  if (t.BorderStyle == 0 || !t.ShowInTaskbar) style |= WS_POPUP;
  if (t.ShowInTaskbar) ex |= WS_EX_APPWINDOW;
  if (t.BorderStyle != 0) {
    // BorderStyle 1 gives a sizing frame; any other non-zero value gives a thin border.
    style |= t.BorderStyle == 1 ? WS_THICKFRAME : WS_BORDER;
    // The caption appears when the title is not empty or the window has a control box.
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

// Stacks each control just below the one before it, so the first listed ends up on top. The
// controls are shown only after that, with SW_SHOWNA, so none is activated.
void ArrangeControls(LoadedWindow& w) {
  HWND above = HWND_TOP;
  for (LoadedControl& c : w.Controls) {
    SetWindowPos(c.Handle, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    above = c.Handle;
  }
  for (LoadedControl& c : w.Controls) ShowWindow(c.Handle, c.Template->Visible ? SW_SHOWNA : SW_HIDE);
}

// Handlers may unload the window, so each later load step checks that the record is alive and its
// handle still names a window.
bool StillLoaded(const std::shared_ptr<LoadedWindow>& w) { return w->Alive && IsWindow(w->Handle); }

// Asking for a window that is already loaded reports its Alive flag and builds nothing. The record
// goes into LoadedWindows before CreateWindowExW, so WindowBeingBuilt can find it during
// WM_NCCREATE.
bool BuildAndLoad(UnitId window) {
  auto& loaded = LoadedWindows();
  if (auto it = loaded.find(window); it != loaded.end()) return it->second->Alive;  // false while it is destroyed
  const WindowTemplate* t = DescriptionOf(window);
  if (!t) return false;
  RegisterWindowClasses(*t);
  RegisterControlClasses();
  WatchWindowDestruction();

  auto w = std::make_shared<LoadedWindow>();
  w->Template = t;
  // Sized once before any pointer is taken, so the controls' addresses stay stable for Owner, the
  // creation parameters and the window procedures.
  w->Controls.resize(t->Controls.size());
  for (std::size_t i = 0; i < t->Controls.size(); ++i) {
    w->Controls[i].Template = &t->Controls[i];
    w->Controls[i].Window = t->Id;
    w->Controls[i].Owner = w.get();
  }

  int x = t->Left, y = t->Top;
  // StartPosition 1 centres the window on the primary screen: a screen width of 1920 and a window
  // width of 800 give x = 560.
  if (t->StartPosition == 1) {
    x = (GetSystemMetrics(SM_CXSCREEN) - t->Width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - t->Height) / 2;
  }
  const WindowStyle style = StyleOf(*t);
  const std::wstring className =
      t->WindowClassName && *t->WindowClassName ? Wide(t->WindowClassName) : std::wstring(L"WTWindow");
  // A window kept off the taskbar is owned by the runtime window.
  HWND owner = t->ShowInTaskbar ? nullptr : RuntimeWindow();
  loaded[window] = w;
  HWND handle = CreateWindowExW(style.ExStyle, className.c_str(), Wide(t->Title).c_str(), style.Style, x, y, t->Width,
                                t->Height, owner, nullptr, GetModuleHandleW(nullptr), w.get());
  if (!handle) {
    // A failed creation removes the record again.
    loaded.erase(window);
    return false;
  }
  // Made from the bottom of the z-order up, then stacked as the description lists them.
  for (std::size_t i = w->Controls.size(); i-- > 0;) {
    const ControlTemplate& c = *w->Controls[i].Template;
    // A radio button that directly follows another one starts no group, so each run of consecutive
    // radio buttons forms one group.
    const bool followsRadio = c.Type == ControlType::RadioButton && i > 0 &&
                              w->Controls[i - 1].Template->Type == ControlType::RadioButton;
    if (!CreateControl(*w, w->Controls[i], !followsRadio)) {
      // EventsLive is still false, so the destruction of this half-built window runs no Destroying
      // handlers.
      DestroyWindow(handle);
      return false;
    }
  }
  ArrangeControls(*w);
  AttachSkinFrames(*w);
  StartMirroring(*w);

  // Events go live only now, so the WM_MOVE and WM_SIZE sent during creation fire nothing.
  // Created, Moved and Resized then run in this order while the window is still hidden.
  w->EventsLive = true;
  RunHandlers(window, std::nullopt, EventKind::Created, 0);
  if (StillLoaded(w)) RunHandlers(window, std::nullopt, EventKind::Moved, 0);
  if (StillLoaded(w)) RunHandlers(window, std::nullopt, EventKind::Resized, 0);
  // The window is shown only if it is still loaded after its handlers and its description asks for
  // it.
  if (StillLoaded(w) && t->Visible) ShowWindow(handle, t->NeverActivates ? SW_SHOWNOACTIVATE : SW_SHOW);
  return true;
}

}  // namespace

void InitRuntime(std::span<const WindowTemplate* const> windows) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  CreateRuntimeWindow();
  // Esc handling is installed before any window exists.
  SetMessageFilter(CloseOnEsc);
  SetWindowDescriptions(windows);
}

bool LoadWindow(UnitId window) {
  // On the UI thread the window is built at once. From another thread the build is posted, and the
  // result is whether the window was already loaded when asked.
  if (OnUiThread()) return BuildAndLoad(window);
  PostToUiThread([window] { BuildAndLoad(window); });
  return IsWindowLoaded(window);
}

void LoadStartWindow(UnitId window) {
  // A start window that cannot be loaded is fatal runtime error 0.
  if (!LoadWindow(window)) ReportRuntimeError(0, "载入启动窗口失败");
}

void UnloadWindow(UnitId window, bool destroyNow) {
  auto unload = [window, destroyNow] {
    auto w = Loaded(window);
    if (!w) return;
    // Lets a ClosesOnlyWhenUnloaded window accept the close. The window is destroyed at once, or
    // else sent a WM_CLOSE that takes the normal close path.
    w->UnloadRequested = true;
    if (destroyNow) DestroyWindow(w->Handle);
    else PostMessageW(w->Handle, WM_CLOSE, 0, 0);
  };
  if (OnUiThread()) {
    unload();
  } else {
    PostToUiThread(unload);
  }
}
