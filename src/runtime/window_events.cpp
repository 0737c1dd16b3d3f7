// The windows' events: the window procedures of what the runtime builds, the handlers
// bound to each event, and Esc closing a window.
#include "runtime/window_events.h"

#include <span>

#include "runtime/callback_guard.h"
#include "runtime/message_loop.h"
#include "runtime/mirror_upkeep.h"
#include "runtime/program.h"
#include "runtime/property_mirror.h"
#include "runtime/skin_frame.h"
#include "runtime/window_life.h"
#include "runtime/window_runtime.h"

namespace {

// One routine per ControlType, indexed by its number; an empty slot means the type has none.
ControlMessageRoutine controlRoutines[8] = {};
// The window whose skinned frame reports events: the frame's handler carries no window.
std::optional<std::pair<UnitId, UnitId>> skinFrameUnit;

void CallHandler(const EventBinding& binding, std::int32_t code) {
  // Runs the plain and the coded handler, whichever are set, under GuardCallback with
  // kHandlerFailed.
  GuardCallback(kHandlerFailed, [&] {
    if (binding.Plain) binding.Plain();
    if (binding.WithCode) binding.WithCode(code);
  });
}

void SkinFrameEventTrampoline(std::int32_t code) {
  if (skinFrameUnit) FireControlEvent(skinFrameUnit->first, skinFrameUnit->second, EventKind::SkinFrameEvent, code);
}

LoadedControl* ControlFromHandle(LoadedWindow& w, HWND handle) {
  // A combo box's edit field and list report through the combo box itself.
  for (HWND h = handle; h && h != w.Handle; h = GetParent(h))
    if (LoadedControl* c = w.FindHandle(h)) return c;
  return nullptr;
}

// The record that the runtime is building `window` for, when this WM_NCCREATE is that
// window's creation and not a message that only claims to be: the creation parameter is
// only compared with the records being built, never followed.
LoadedWindow* WindowBeingBuilt(HWND window, LPARAM lParam) {
  // Only a window whose slot 0 is still empty can be under construction.
  if (!lParam || GetWindowLongPtrW(window, 0) != 0) return nullptr;
  const void* claimed = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams;
  for (auto& [id, w] : LoadedWindows())
    if (w.get() == claimed && !w->Handle) return w.get();
  return nullptr;
}

LoadedControl* ControlBeingBuilt(HWND window, LPARAM lParam) {
  if (!lParam || GetWindowLongPtrW(window, 0) != 0) return nullptr;
  const void* claimed = reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams;
  for (auto& [id, w] : LoadedWindows())
    for (LoadedControl& c : w->Controls)
      if (&c == claimed && !c.Handle) return &c;
  return nullptr;
}

LRESULT FormWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Another program may say that the window is destroyed; only the system's word counts.
  if (FalseDestruction(window, message)) return 0;
  if (message == WM_NCCREATE) {
    if (LoadedWindow* w = WindowBeingBuilt(window, lParam)) {
      // Set at WM_NCCREATE, so the record knows its handle before CreateWindowExW returns.
      w->Handle = window;
      SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(w));
    }
  }
  LoadedWindow* w = LoadedWindowOf(window);
  if (!w) return DefWindowProcW(window, message, wParam, lParam);
  const UnitId id = w->Template->Id;
  switch (message) {
    case WM_COMMAND:
      if (lParam && HIWORD(wParam) == BN_CLICKED) {
        LoadedControl* c = w->FindHandle(reinterpret_cast<HWND>(lParam));
        // Only button-type controls raise Clicked; any other BN_CLICKED is swallowed.
        if (c && IsButtonType(c->Template->Type)) RunHandlers(id, c->Template->Id, EventKind::Clicked, 0);
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: {
      LoadedControl* c = ControlFromHandle(*w, reinterpret_cast<HWND>(lParam));
      // Only controls with their own brush get custom colours; returning the brush paints their
      // background.
      if (c && c->BackBrush) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, ColorOf(c->Template->TextColor));
        SetBkColor(dc, ColorOf(c->Template->BackColor));
        return reinterpret_cast<LRESULT>(c->BackBrush.get());
      }
      break;
    }
    case WM_CLOSE:
      // SC_CLOSE and Alt+F4 arrive here too, through the default processing.
      if (w->Template->ClosesOnlyWhenUnloaded && !w->UnloadRequested) return 0;
      break;
    case WM_MOUSEACTIVATE:
      // A NeverActivates window does not take activation from a mouse click.
      if (w->Template->NeverActivates) return MA_NOACTIVATE;
      break;
    case WM_MOVE:
      // Gated like WM_SIZE and WM_DESTROY: nothing fires before BuildAndLoad sets EventsLive, or
      // after the window has died.
      if (w->EventsLive && w->Alive) RunHandlers(id, std::nullopt, EventKind::Moved, 0);
      break;
    case WM_SIZE:
      if (w->EventsLive && w->Alive) RunHandlers(id, std::nullopt, EventKind::Resized, 0);
      break;
    case WM_DESTROY:
      // Destroying runs while the controls still exist; the window is then marked dead and dropped
      // from mirroring.
      if (w->EventsLive && w->Alive) RunHandlers(id, std::nullopt, EventKind::Destroying, 0);
      w->Alive = false;
      ForgetMirroredWindow(id);
      break;
    case WM_NCDESTROY: {
      SetWindowLongPtrW(window, 0, 0);
      // Keeps the record (fonts, brushes) until the default processing is done.
      std::shared_ptr<LoadedWindow> keep;
      if (auto it = LoadedWindows().find(id); it != LoadedWindows().end() && it->second.get() == w) keep = it->second;
      w->Alive = false;
      const LRESULT result = DefWindowProcW(window, message, wParam, lParam);
      // The record is forgotten after the default processing; if the window owned the skin frame,
      // skinFrameUnit is cleared too. keep releases the record on return.
      if (const std::optional<UnitId> gone = ForgetLoadedWindow(window); skinFrameUnit && skinFrameUnit->first == gone)
        skinFrameUnit.reset();
      return result;
    }
    default: break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT ClientWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A hidden control: only the program ends it.
  if (EndsOnlyByTheProgram(window, message)) return 0;
  if (message == WM_NCCREATE) {
    if (LoadedControl* c = ControlBeingBuilt(window, lParam)) SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(c));
  }
  auto* c = reinterpret_cast<LoadedControl*>(GetWindowLongPtrW(window, 0));
  // Control routines see only WM_APP and later messages, plus WM_DESTROY, which still goes on to
  // DefWindowProcW afterwards.
  if (c && (message >= WM_APP || message == WM_DESTROY)) {
    ControlMessageRoutine routine = controlRoutines[static_cast<int>(c->Template->Type)];
    if (routine) {
      const LRESULT result = routine(c->Window, c->Template->Id, window, message, wParam, lParam);
      if (message != WM_DESTROY) return result;
    }
  }
  // Clears the pointer so no later message reaches the control's record.
  if (message == WM_NCDESTROY) SetWindowLongPtrW(window, 0, 0);
  return DefWindowProcW(window, message, wParam, lParam);
}

void RunEventOnUiThread(UnitId window, std::optional<UnitId> control, EventKind event, std::int32_t code) {
  // A posted event whose window has been unloaded in the meantime runs nothing.
  if (!Loaded(window)) return;
  RunHandlers(window, control, event, code);
}

}  // namespace

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardCallback(kHandlerFailed, [&] {
    const LRESULT result = FormWindowMessage(window, message, wParam, lParam);
    // The window is mirrored after every message, once the message has been handled.
    MirrorWindowAfter(window, message, wParam);
    return result;
  });
}

LRESULT CALLBACK ClientWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardCallback(kHandlerFailed, [&] { return ClientWindowMessage(window, message, wParam, lParam); });
}

void RunHandlers(UnitId window, std::optional<UnitId> control, EventKind event, std::int32_t code) {
  // The check is repeated before each handler, so a handler that blocks handlers stops the rest.
  if (HandlersBlocked()) return;
  const WindowTemplate* description = DescriptionOf(window);
  if (!description) return;
  std::span<const EventBinding> bindings = description->Events;
  if (control) {
    bindings = {};
    // A control Id that is not in the description leaves no bindings.
    for (const ControlTemplate& c : description->Controls)
      if (c.Id == *control) bindings = c.Events;
  }
  for (const EventBinding& binding : bindings) {
    if (binding.Event != event) continue;
    if (HandlersBlocked()) return;
    CallHandler(binding, code);
  }
}

void AttachSkinFrames(LoadedWindow& w) {
  // Every skinned frame control with a frame description is attached; skinFrameUnit ends up naming
  // the last one.
  for (LoadedControl& c : w.Controls) {
    if (c.Template->Type != ControlType::SkinFrame || !c.Template->SkinFrame) continue;
    skinFrameUnit = std::make_pair(w.Template->Id, c.Template->Id);
    AttachSkinFrame(w.Handle, *c.Template->SkinFrame, SkinFrameEventTrampoline);
  }
}

void FireControlEvent(UnitId window, std::optional<UnitId> control, EventKind event, std::int32_t code) {
  if (OnUiThread()) {
    RunEventOnUiThread(window, control, event, code);
    return;
  }
  // Off the UI thread the event is posted with its values captured by copy.
  PostToUiThread([=] { RunEventOnUiThread(window, control, event, code); });
}

void SetControlMessageRoutine(ControlType type, ControlMessageRoutine routine) {
  controlRoutines[static_cast<int>(type)] = routine;
}

// Acts only on a key-down of Esc in a live loaded window that has EscCloses and is not
// NeverActivates. Returns true only when it has posted WM_CLOSE.
bool CloseOnEsc(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_ESCAPE || !message.hwnd) return false;
  HWND root = GetAncestor(message.hwnd, GA_ROOT);
  LoadedWindow* w = nullptr;
  for (auto& [id, candidate] : LoadedWindows())
    if (candidate->Alive && candidate->Handle == root) w = candidate.get();
  if (!w || !w->Template->EscCloses || w->Template->NeverActivates) return false;
  // Esc first closes an open drop-down list.
  for (HWND h = message.hwnd; h && h != root; h = GetParent(h)) {
    LoadedControl* c = w->FindHandle(h);
    // An open drop-down list makes it return false, leaving the Esc to the combo box.
    if (c && c->Template->Type == ControlType::ComboBox && SendMessageW(h, CB_GETDROPPEDSTATE, 0, 0)) return false;
  }
  PostMessageW(root, WM_CLOSE, 0, 0);
  return true;
}
