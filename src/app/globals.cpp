#include "app/globals.h"

SharedWindowRect GameWindowRect;
HWND GameWindowHandle = nullptr;
Text GameWindowTitle;
GameLayout BeautyGameLayout;
GameLayout EveryoneGameLayout;
Text ConfigReplyText;
TextArray ConfigFields;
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
  // TODO(hotkeys): create HotKeyRegistry empty through src/utility/hotkeys.h once it lands.
  GameWindowRect.Set(WindowRect{});
  ConfigFields.Clear();
}

void FreeGlobals() {
  // TODO(hotkeys): release every HotKeyBinding and then HotKeyRegistry through src/utility/hotkeys.h.
  GameWindowRect.Set(WindowRect{});
  GameWindowTitle.clear();
  GameWindowTitle.shrink_to_fit();
  ConfigReplyText.clear();
  ConfigReplyText.shrink_to_fit();
  ConfigFields.Clear();
}
