// Looking at the desktop from a test as a player would: the colour of a screen pixel,
// the windows of another process, and waiting for either to become what a test expects.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The colour shown on the screen at x, y (0xRRGGBB), read back from the display.
unsigned ScreenPixel(int x, int y);

// Whether two 0xRRGGBB colours are within `tolerance` of each other in every channel.
bool ColorNear(unsigned a, unsigned b, int tolerance = 40);

// The top-level windows of a process (visible or not), in z-order.
std::vector<HWND> ProcessTopWindows(DWORD processId);

// Every window of a process: its top-level windows, its message-only windows, and the
// children (at any depth) of both.
std::vector<HWND> ProcessWindows(DWORD processId);

// The first top-level window of the process whose class name is `className`; null if none.
HWND FindProcessWindowByClass(DWORD processId, const std::wstring& className);

// The first child window (at any depth) of `parent` with this class and, when not empty,
// this text; null if none.
HWND FindChildWindow(HWND parent, const std::wstring& className, const std::wstring& text = L"");

// The window's text, read by WM_GETTEXT (works across processes).
std::wstring WindowText(HWND window);

// Waits without pumping (the windows belong to another process) until `done` returns true
// or `timeoutMs` passes; returns the last `done`.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// The GBK text as UTF-16.
std::wstring Wide(const char* gbk);

// One mouse input through SendInput, as the player's mouse makes it; with
// MOUSEEVENTF_ABSOLUTE `at` is a point on the screen.
void SendMouse(DWORD flags, POINT at = {});

// A left click at a screen point through SendInput.
void ClickAt(POINT screen);

// Presses and releases a key through SendInput: under Wine it reaches a global hot key
// whichever window has the X keyboard focus.
void PressKey(WORD virtualKey);

class ChildProcess;
// Starts the sample game and waits until its window shows its pictures; false on failure.
bool StartSampleGame(ChildProcess& game, HWND* window);
