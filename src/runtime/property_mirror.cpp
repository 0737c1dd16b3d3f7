#include "runtime/property_mirror.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace {

struct MirroredWindow {
  MirroredUnit Own;
  std::map<UnitId, MirroredUnit> Controls;
};

// Held only to copy values in or out: never while calling into the system.
std::mutex lock;
std::map<UnitId, MirroredWindow> windows;
std::set<UnitId> everLoaded;

std::atomic<std::uint64_t> version{0};
std::atomic<int> watchers{0};

// The version goes up before the watchers are read, and a watcher checks the version after it
// has counted itself in: one of the two always sees the other, so no change is missed.
void SignalChange() {
  version.fetch_add(1);
  if (watchers.load() > 0) SetEvent(MirrorChangeEvent());
}

}  // namespace

std::uint64_t MirrorVersion() { return version.load(); }

MirrorWatch::MirrorWatch() { watchers.fetch_add(1); }
MirrorWatch::~MirrorWatch() { watchers.fetch_sub(1); }

HANDLE MirrorChangeEvent() {
  static const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

void MirrorLoadedWindow(UnitId window, const MirroredUnit& own) {
  std::lock_guard guard(lock);
  windows[window] = MirroredWindow{own, {}};
  everLoaded.insert(window);
  SignalChange();
}

void MirrorUnit(UnitId window, std::optional<UnitId> control, const MirroredUnit& values) {
  std::lock_guard guard(lock);
  auto it = windows.find(window);
  if (it == windows.end()) return;
  MirroredUnit& stored = control ? it->second.Controls[*control] : it->second.Own;
  if (stored == values) return;
  stored = values;
  SignalChange();
}

void ForgetMirroredWindow(UnitId window) {
  std::lock_guard guard(lock);
  if (windows.erase(window)) SignalChange();
}

MirrorPresence MirroredWindowPresence(UnitId window) {
  std::lock_guard guard(lock);
  if (windows.count(window)) return MirrorPresence::Loaded;
  return everLoaded.count(window) ? MirrorPresence::Gone : MirrorPresence::NeverLoaded;
}

std::optional<MirroredUnit> ReadMirroredUnit(UnitId window, std::optional<UnitId> control) {
  std::lock_guard guard(lock);
  auto it = windows.find(window);
  if (it == windows.end()) return std::nullopt;
  if (!control) return it->second.Own;
  auto c = it->second.Controls.find(*control);
  if (c == it->second.Controls.end()) return std::nullopt;
  return c->second;
}

std::optional<std::pair<UnitId, std::optional<UnitId>>> MirroredUnitOfHandle(HWND handle) {
  using Unit = std::pair<UnitId, std::optional<UnitId>>;
  if (!handle) return std::nullopt;
  std::lock_guard guard(lock);
  for (const auto& [id, w] : windows) {
    if (w.Own.Handle == handle) return Unit(id, std::nullopt);
    for (const auto& [control, c] : w.Controls)
      if (c.Handle == handle) return Unit(id, control);
  }
  return std::nullopt;
}
