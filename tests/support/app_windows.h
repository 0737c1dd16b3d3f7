// The program's two windows loaded in the test process as the program loads them, minus
// the start-up sequence, so that a test drives the handlers and the blink loop itself.
#pragma once

#include <windows.h>

#include <string>

// InitRuntime with the program's window descriptions (MainWindow's Created event unbound),
// InitGlobals, then MainWindow and OverlayWindow loaded, hidden. False on failure.
bool LoadProgramWindows();

// Closes the main window (its Destroying handler runs) and then the overlay.
void UnloadProgramWindows();

struct GameLayout;
// The eight values of one game's layout, in the order the configuration reply carries them.
struct LayoutValues {
  int OverlayWidth, OverlayHeight, OverlayTop, OverlayLeft;
  int SnapshotTop = 0, SnapshotLeft = 0, SnapshotWidth = 0, SnapshotHeight = 0;
};
void SetGameLayout(GameLayout& layout, const LayoutValues& values);

// A visible borderless window of this process that shows one solid colour (0xRRGGBB).
class ColorWindow {
 public:
  ColorWindow(const std::wstring& title, int left, int top, int width, int height, unsigned rrggbb);
  ~ColorWindow();
  ColorWindow(const ColorWindow&) = delete;
  ColorWindow& operator=(const ColorWindow&) = delete;
  HWND Handle() const { return window_; }

 private:
  HWND window_ = nullptr;
  HBRUSH brush_ = nullptr;
};
