/*
 * Handles the start/stop toggle and the main window's two check boxes. The caption of 按钮1 is the
 * only record of whether the flicker runs. OnStartStopClicked reads that caption to decide,
 * rewrites it, and mirrors the new state into 选择框1. Starting also calls PlaceOverlayOverGame. That
 * function finds the game window by the title from the configuration reply, stores its rectangle
 * for the worker, and moves the main window and the overlay onto it.
 */
#include "app/toggle.h"

#include <cstdint>

#include "app/blink_loop.h"
#include "app/game_layout.h"
#include "app/globals.h"
#include "forms/forms.h"
#include "forms/handlers.h"
#include "runtime/callback_guard.h"
#include "runtime/window_runtime.h"
#include "utility/window_lookup.h"
#include "utility/window_style.h"

void OnStartStopClicked() {
  // Without a server the overlay is never loaded, yet another program can still click the
  // button or post its notice: there is nothing to start then.
  if (!IsWindowLoaded(OverlayWindow)) return;
  // Drops any flip that an iteration of the blink loop decided before this change.
  BlinkStateChange change;
  SetWindowTopmost(WindowHandleOf(OverlayWindow), true);
  // The overlay is hidden on both paths, so a start begins from hidden and a stop ends hidden.
  WriteControlProperty(OverlayWindow, PropertyKind::Visible, 0);
  const Text caption = ReadControlProperty<Text>(MainWindow, 按钮1, PropertyKind::Caption);
  // Any caption other than the stopped one counts as running, so in that case the toggle goes to
  // stopped.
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
  // The rectangle is stored before the layout check, so the worker sees the game's current corner
  // even when no game is chosen.
  GameWindowRect.Set(game);
  WriteControlProperty(MainWindow, PropertyKind::Top, game.Top);
  WriteControlProperty(MainWindow, PropertyKind::Left, game.Left);

  const GameLayout* layout = ChosenGameLayout();
  // With neither radio button checked, the overlay keeps its last size and place.
  if (!layout) return;
  WriteControlProperty(OverlayWindow, PropertyKind::Height, layout->OverlayHeight.load());
  WriteControlProperty(OverlayWindow, PropertyKind::Width, layout->OverlayWidth.load());
  // Example: a game window at left 300 with OverlayLeft 40 puts the overlay at left 340.
  WriteControlProperty(OverlayWindow, PropertyKind::Left, OffsetFrom(game.Left, layout->OverlayLeft));
  WriteControlProperty(OverlayWindow, PropertyKind::Top, OffsetFrom(game.Top, layout->OverlayTop));
}

void OnBlinkCheckClicked() {
  if (!IsWindowLoaded(OverlayWindow)) return;
  WriteControlProperty(OverlayWindow, PropertyKind::Visible,
                       ReadControlProperty(MainWindow, 选择框1, PropertyKind::Checked) != 0 ? 1 : 0);
}

void OnKeepOnTopClicked() {
  // Only a checked value of exactly 1 turns keep-on-top on.
  SetWindowTopmost(WindowHandleOf(MainWindow), ReadControlProperty(MainWindow, 置顶, PropertyKind::Checked) == 1);
}
