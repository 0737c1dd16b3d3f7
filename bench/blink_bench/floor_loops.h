// What Diffhawk's blink loop is held against, run in a process of its own: the same work
// on one thread with nothing between its steps, one capture alone, and an idle window.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// One game's layout in the order of the configuration reply.
struct BenchLayout {
  int OverlayWidth, OverlayHeight, OverlayTop, OverlayLeft;
  int SnapshotTop, SnapshotLeft, SnapshotWidth, SnapshotHeight;
};

// "W,H,top,left,snapTop,snapLeft,snapW,snapH", as the server is told to send it.
std::optional<BenchLayout> ParseLayout(const std::wstring& text);

// The sample game's window rectangle; nothing when it is not up.
std::optional<RECT> FindGameRect();

struct FloorRun {
  int Flips = 0;
  double Seconds = 0;
  double CpuSeconds = 0;  // the process's own, user and kernel, over the loop
  // Of those seconds, spent in each step.
  double CaptureSeconds = 0, ShowHideSeconds = 0, PumpSeconds = 0;
};

// A layered click-through topmost window with the program's own canvas, placed where the
// overlay goes; per iteration a capture of the snapshot rectangle (fresh device contexts
// and bitmap, the program's own routine), the canvas given it, the window shown or hidden,
// and the messages pumped, which paints it when shown. Waits delayMs first with the
// window hidden, ends hidden (flips is made even) and destroys the window. With seconds
// above 0 it blinks for that long instead of a number of flips.
FloorRun RunFloorLoop(const BenchLayout& layout, const RECT& game, int flips, int delayMs, double seconds = 0);

// Milliseconds of each of `count` captures of the snapshot rectangle.
std::vector<double> TimeCaptures(const BenchLayout& layout, const RECT& game, int count);

// A plain visible window and its message loop, for `seconds`.
void RunIdleWindow(int seconds);
