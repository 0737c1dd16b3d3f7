/*
 * Holds the program's window descriptions and the windows loaded from them, and resolves a window
 * or control number to its handle and back. On the UI thread the answers come from the loaded map.
 * On other threads they come from the property mirror, and there ProgramEnding makes every window
 * count as not loaded. ForgetLoadedWindow removes a window when its handle goes, and ends the
 * message loop once none is left.
 */
#include "runtime/loaded_windows.h"

#include "runtime/fatal.h"
#include "runtime/message_loop.h"
#include "runtime/program.h"
#include "runtime/property_mirror.h"
#include "runtime/window_runtime.h"

namespace {

// Pointers into the templates passed to SetWindowDescriptions, searched in order by id.
std::vector<const WindowTemplate*> descriptions;
// Loaded windows by number. Each is a shared_ptr, so a caller still holding one keeps the object
// after it is erased, and Alive false marks it as gone.
std::map<UnitId, std::shared_ptr<LoadedWindow>> loaded;

}  // namespace

// Linear search by template id; null when this window has no loaded entry for the control.
LoadedControl* LoadedWindow::Find(UnitId control) {
  for (auto& c : Controls)
    if (c.Template->Id == control) return &c;
  return nullptr;
}

LoadedControl* LoadedWindow::FindHandle(HWND handle) {
  for (auto& c : Controls)
    if (c.Handle == handle) return &c;
  return nullptr;
}

void SetWindowDescriptions(std::span<const WindowTemplate* const> windows) {
  descriptions.assign(windows.begin(), windows.end());
}

const WindowTemplate* DescriptionOf(UnitId window) {
  for (const WindowTemplate* t : descriptions)
    if (t->Id == window) return t;
  return nullptr;
}

// The first description that lists the control; a number listed by no description gives nothing.
std::optional<UnitId> WindowHolding(UnitId control) {
  for (const WindowTemplate* t : descriptions)
    for (const ControlTemplate& c : t->Controls)
      if (c.Id == control) return t->Id;
  return std::nullopt;
}

bool DescriptionHolds(UnitId window, UnitId control) {
  const WindowTemplate* t = DescriptionOf(window);
  if (!t) return false;
  for (const ControlTemplate& c : t->Controls)
    if (c.Id == control) return true;
  return false;
}

std::map<UnitId, std::shared_ptr<LoadedWindow>>& LoadedWindows() { return loaded; }

std::shared_ptr<LoadedWindow> Loaded(UnitId window) {
  auto it = loaded.find(window);
  // An entry whose Alive is false counts as not loaded.
  if (it == loaded.end() || !it->second->Alive) return nullptr;
  return it->second;
}

LoadedWindow* LoadedWindowOf(HWND window) { return reinterpret_cast<LoadedWindow*>(GetWindowLongPtrW(window, 0)); }

std::optional<UnitId> ForgetLoadedWindow(HWND handle) {
  std::optional<UnitId> forgotten;
  for (auto it = loaded.begin(); it != loaded.end(); ++it) {
    if (it->second->Handle != handle) continue;
    // Alive is cleared before the erase, so any holder of the shared_ptr sees the window as gone.
    it->second->Alive = false;
    forgotten = it->first;
    loaded.erase(it);
    break;
  }
  // Runs even when no entry matched, so any call made while the map is empty ends the loop.
  if (loaded.empty()) EndMessageLoop(0);
  return forgotten;
}

void ReportNotLoaded() { ReportRuntimeError(0, "未载入欲访问窗口组件所在的窗口"); }
void ReportNoSuchUnit() { ReportRuntimeError(0, "指定窗口或窗口组件不存在或尚未载入"); }

bool IsWindowLoaded(UnitId window) {
  if (OnUiThread()) return Loaded(window) != nullptr;
  return !ProgramEnding() && MirroredWindowPresence(window) == MirrorPresence::Loaded;
}

HWND WindowHandleOf(UnitId unit) {
  // A window's own number finds its description, so holder is that number and control is empty. A
  // control's number finds the window holding it, so holder is that window and control is the
  // control's number.
  const std::optional<UnitId> holder = DescriptionOf(unit) ? std::optional<UnitId>(unit) : WindowHolding(unit);
  const std::optional<UnitId> control = holder && *holder != unit ? std::optional<UnitId>(unit) : std::nullopt;
  if (OnUiThread()) {
    std::shared_ptr<LoadedWindow> w = holder ? Loaded(*holder) : nullptr;
    // Fatal when the number names nothing or its window is not loaded; ReportNoSuchUnit does not
    // return, so w is non-null below.
    if (!w) ReportNoSuchUnit();
    if (!control) return w->Handle;
    LoadedControl* c = w->Find(*control);
    // A loaded window without an entry for the control gives a null handle rather than an error.
    return c ? c->Handle : nullptr;
  }
  const MirrorPresence presence = holder ? MirroredWindowPresence(*holder) : MirrorPresence::NeverLoaded;
  // Off the UI thread, a window that was never loaded is fatal, unless the program is ending and
  // the number is known. A window in any other state not loaded yields null.
  if (presence == MirrorPresence::NeverLoaded && !(holder && ProgramEnding())) ReportNoSuchUnit();
  if (presence != MirrorPresence::Loaded || ProgramEnding()) return nullptr;
  const std::optional<MirroredUnit> m = ReadMirroredUnit(*holder, control);
  return m ? m->Handle : nullptr;
}

std::optional<std::pair<UnitId, std::optional<UnitId>>> UnitOfWindowHandle(HWND handle) {
  using Unit = std::pair<UnitId, std::optional<UnitId>>;
  // Off the UI thread, the answer comes from the mirror.
  if (!OnUiThread()) return MirroredUnitOfHandle(handle);
  for (auto& [id, w] : loaded) {
    if (!w->Alive) continue;
    if (w->Handle == handle) return Unit(id, std::nullopt);
    // A control's handle gives its window's number paired with the control's own.
    if (LoadedControl* c = w->FindHandle(handle)) return Unit(id, c->Template->Id);
  }
  return std::nullopt;
}
