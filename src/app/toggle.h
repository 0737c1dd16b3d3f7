// The start/stop toggle (button 按钮1 and F3), placing the overlay over the game, and
// keep-on-top.
#pragma once

#include <windows.h>

// The captions of 按钮1 while stopped and while running.
inline constexpr const char* kStoppedCaption = "快捷：F3 开启找茬";
inline constexpr const char* kRunningCaption = "快捷：F3 关闭找茬";

void OnF3HotKey();
// The routine registered for F3: called like a window procedure, its arguments unused.
LRESULT CALLBACK OnF3HotKeyStub(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Finds the game window, moves the main window to its corner and sizes and places the
// overlay for the chosen game.
void PlaceOverlayOverGame();
