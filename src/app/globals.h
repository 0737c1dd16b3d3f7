// The program's global records. The blink loop's worker thread reads GameWindowRect, the
// layouts and StopBlinkLoop; everything else is used on the UI thread alone.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "runtime/text.h"
#include "utility/window_lookup.h"

// One game's layout, in the order of the configuration reply. Each member is written and
// read whole, so a reader may see a layout half replaced, never a torn number.
struct GameLayout {
  std::atomic<std::int32_t> OverlayWidth{0};
  std::atomic<std::int32_t> OverlayHeight{0};
  std::atomic<std::int32_t> OverlayTop{0};
  std::atomic<std::int32_t> OverlayLeft{0};
  std::atomic<std::int32_t> SnapshotTop{0};
  std::atomic<std::int32_t> SnapshotLeft{0};
  std::atomic<std::int32_t> SnapshotWidth{0};
  std::atomic<std::int32_t> SnapshotHeight{0};

  void Clear();
};

// A rectangle shared with the worker thread: every read is a whole copy of one stored
// value, and replacing it never frees anything a reader still uses.
class SharedWindowRect {
 public:
  WindowRect Get() const;
  void Set(const WindowRect& rect);

 private:
  mutable std::mutex lock_;
  WindowRect rect_;
};

extern SharedWindowRect GameWindowRect;
extern HWND GameWindowHandle;
extern Text GameWindowTitle;
extern GameLayout BeautyGameLayout;
extern GameLayout EveryoneGameLayout;
extern Text ConfigReplyText;
extern TextArray ConfigFields;
// The blink loop runs while it is 0.
extern std::atomic<std::int32_t> StopBlinkLoop;

// Creates the records that must exist before any code uses them.
void InitGlobals();
// The program's exit routine: releases the global records.
void FreeGlobals();
