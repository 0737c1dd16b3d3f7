#include "app/toggle.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "app/blink_loop.h"
#include "app/globals.h"
#include "forms/forms.h"
#include "forms/handlers.h"
#include "runtime/callback_guard.h"
#include "runtime/window_runtime.h"
#include "utility/window_lookup.h"
#include "utility/window_style.h"

namespace {

// The exact sum; the property write then limits it to the screen range.
std::int32_t Offset(std::int32_t base, std::int32_t offset) {
  const std::int64_t sum = std::int64_t{base} + offset;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void OnStartStopClicked() {
  // Drops any flip that an iteration of the blink loop decided before this change.
  BlinkStateChange change;
  SetWindowTopmost(WindowHandleOf(OverlayWindow), true);
  WriteControlProperty(OverlayWindow, PropertyKind::Visible, 0);
  const Text caption = ReadControlProperty<Text>(MainWindow, 按钮1, PropertyKind::Caption);
  if (caption == kStoppedCaption) {
    WriteControlProperty(MainWindow, 按钮1, PropertyKind::Caption, Text(kRunningCaption));
    PlaceOverlayOverGame();
    WriteControlProperty(MainWindow, 选择框1, PropertyKind::Checked, 1);
  } else {
    WriteControlProperty(MainWindow, 按钮1, PropertyKind::Caption, Text(kStoppedCaption));
    WriteControlProperty(MainWindow, 选择框1, PropertyKind::Checked, 0);
  }
}

void OnF3HotKey() { OnStartStopClicked(); }

LRESULT CALLBACK OnF3HotKeyStub(HWND, UINT, WPARAM, LPARAM) {
  GuardCallback(kHandlerFailed, OnF3HotKey);
  return 0;
}

void PlaceOverlayOverGame() {
  GameWindowHandle = LocateWindow(nullptr, nullptr, Text(), GameWindowTitle);
  const WindowRect game = GetWindowRectRecord(GameWindowHandle);
  GameWindowRect.Set(game);
  WriteControlProperty(MainWindow, PropertyKind::Top, game.Top);
  WriteControlProperty(MainWindow, PropertyKind::Left, game.Left);

  const GameLayout* layout = nullptr;
  if (ReadControlProperty(MainWindow, 美女找茬, PropertyKind::Checked) == 1) {
    layout = &BeautyGameLayout;
  } else if (ReadControlProperty(MainWindow, 大家来找茬, PropertyKind::Checked) == 1) {
    layout = &EveryoneGameLayout;
  } else {
    return;
  }
  WriteControlProperty(OverlayWindow, PropertyKind::Height, layout->OverlayHeight.load());
  WriteControlProperty(OverlayWindow, PropertyKind::Width, layout->OverlayWidth.load());
  WriteControlProperty(OverlayWindow, PropertyKind::Left, Offset(game.Left, layout->OverlayLeft));
  WriteControlProperty(OverlayWindow, PropertyKind::Top, Offset(game.Top, layout->OverlayTop));
}

void OnBlinkCheckClicked() {
  WriteControlProperty(OverlayWindow, PropertyKind::Visible,
                       ReadControlProperty(MainWindow, 选择框1, PropertyKind::Checked) != 0 ? 1 : 0);
}

void OnKeepOnTopClicked() {
  SetWindowTopmost(WindowHandleOf(MainWindow), ReadControlProperty(MainWindow, 置顶, PropertyKind::Checked) == 1);
}
