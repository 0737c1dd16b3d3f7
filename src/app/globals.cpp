/*
 * Defines the global records, plus their set-up and release. ProgramEntryWith runs the set-up
 * before loading the main window and registers the release as its exit routine. SharedWindowRect
 * copies its rectangle under a mutex, so the worker thread always reads one whole stored value.
 */
#include "app/globals.h"

#include "utility/hotkeys.h"

SharedWindowRect GameWindowRect;
HWND GameWindowHandle = nullptr;
Text GameWindowTitle;
GameLayout BeautyGameLayout;
GameLayout EveryoneGameLayout;
Text ConfigReplyText;
TextArray ConfigFields;
// Starts at 0, so the blink loop may run as soon as its worker starts.
std::atomic<std::int32_t> StopBlinkLoop{0};

void GameLayout::Clear() {
  for (auto* member : {&OverlayWidth, &OverlayHeight, &OverlayTop, &OverlayLeft, &SnapshotTop, &SnapshotLeft,
                       &SnapshotWidth, &SnapshotHeight})
    member->store(0);
}

WindowRect SharedWindowRect::Get() const {
  std::lock_guard hold(lock_);
  return rect_;
}

void SharedWindowRect::Set(const WindowRect& rect) {
  std::lock_guard hold(lock_);
  rect_ = rect;
}

void InitGlobals() {
  ClearHotKeyBindings();
  GameWindowRect.Set(WindowRect{});
  ConfigFields.Clear();
}

void FreeGlobals() {
  // The hot keys stay registered and the main window keeps the replaced procedure: the
  // process ends right after this.
  ClearHotKeyBindings();
  GameWindowRect.Set(WindowRect{});
  GameWindowTitle.clear();
  // shrink_to_fit also asks for the emptied text's capacity to be released, not just its length.
  GameWindowTitle.shrink_to_fit();
  ConfigReplyText.clear();
  ConfigReplyText.shrink_to_fit();
  ConfigFields.Clear();
}
