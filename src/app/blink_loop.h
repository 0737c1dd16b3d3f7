// The blink loop on its worker thread: while the flicker is on it snapshots the game's
// reference picture onto the overlay canvas and flips the overlay's visibility, then waits
// the period from the combo box.
#pragma once

#include <windows.h>

#include <cstdint>

#include "runtime/text.h"

// The worker thread's start routine; runs BlinkLoop.
DWORD WINAPI BlinkThreadEntry(LPVOID parameter);

void BlinkLoop();

// The capture of every round's snapshot (CaptureScreenRect). Tests replace it, before the
// worker starts, to count the rounds.
extern ByteString (*BlinkLoopCapture)(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

// On the UI thread: starts the worker, once per run. False when its thread, its wake
// event or its flip window could not be made: then none of them is left, and nothing flickers.
bool StartBlinkWorker();

// On the UI thread: tells the worker to stop, wakes it and waits for it to end, so nothing
// it does can touch the windows or globals afterwards; then releases its thread, event and
// window. Harmless when no worker was started.
void StopBlinkWorker();

// Whether the worker's thread is still alive.
bool BlinkWorkerRunning();

// On the UI thread, around every change of the flicker state (start, stop): a flip that an
// iteration decided before or during the change is dropped, so a stop leaves the overlay
// hidden. BlinkStateChange pairs them.
void BeginBlinkStateChange();
void EndBlinkStateChange();

class BlinkStateChange {
 public:
  BlinkStateChange() { BeginBlinkStateChange(); }
  ~BlinkStateChange() { EndBlinkStateChange(); }
  BlinkStateChange(const BlinkStateChange&) = delete;
  BlinkStateChange& operator=(const BlinkStateChange&) = delete;
};
