// What threads other than the UI thread read of the loaded windows and controls: a copy of
// their properties that the UI thread brings up to date whenever a value changes, so that a
// worker's read never waits for the UI thread. A worker sees every change that the UI
// thread has finished handling.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "runtime/text.h"
#include "runtime/unit.h"

struct MirroredUnit {
  HWND Handle = nullptr;
  Text Caption;  // also a combo box's EditText
  std::int32_t Checked = 0;
  std::int32_t Visible = 0;
  std::int32_t Disabled = 0;
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t CurrentItem = -1;
  std::shared_ptr<const ByteString> Picture;

  friend bool operator==(const MirroredUnit&, const MirroredUnit&) = default;
};

// ----- UI thread -----

// A window has been built: from now on it counts as loaded, with its own properties and
// those of its controls as given.
void MirrorLoadedWindow(UnitId window, const MirroredUnit& own);
// The current properties of a window (control omitted) or of one of its controls. Ignored
// unless the window is loaded.
void MirrorUnit(UnitId window, std::optional<UnitId> control, const MirroredUnit& values);
// The window is going: its properties and its controls' are no longer there to read.
void ForgetMirroredWindow(UnitId window);

// ----- any thread -----

enum class MirrorPresence { Loaded, Gone, NeverLoaded };

MirrorPresence MirroredWindowPresence(UnitId window);

// A copy of a loaded window's or control's properties; nothing when the window is not
// loaded or has no such control.
std::optional<MirroredUnit> ReadMirroredUnit(UnitId window, std::optional<UnitId> control);

// The loaded unit that a window handle belongs to.
std::optional<std::pair<UnitId, std::optional<UnitId>>> MirroredUnitOfHandle(HWND handle);

// Counts every change of the mirror: a value, a window coming or going.
std::uint64_t MirrorVersion();

// Signalled at a change of the mirror while some thread holds a MirrorWatch (a signal costs
// a trip to the system, so nobody pays for it while nobody waits); it resets when a wait on
// it ends, so it wakes one waiting thread. A worker with nothing to do until a value changes
// reads MirrorVersion before it reads the values; then, holding a MirrorWatch, it waits on
// the event only if the version is still the one it read.
HANDLE MirrorChangeEvent();

class MirrorWatch {
 public:
  MirrorWatch();
  ~MirrorWatch();
  MirrorWatch(const MirrorWatch&) = delete;
  MirrorWatch& operator=(const MirrorWatch&) = delete;
};
