// The running Diffhawk.exe as another process sees it: its windows, found by class and
// caption, and the player's ways in (the period's text, F3).
#pragma once

#include <windows.h>

#include <optional>
#include <string>

struct RemoteDiffhawk {
  DWORD ProcessId = 0;
  HWND Main = nullptr;
  HWND Button = nullptr;
  HWND Combo = nullptr;
  HWND Overlay = nullptr;
};

// The program's windows; nothing until its main window and controls exist.
std::optional<RemoteDiffhawk> FindDiffhawk();

// Waits up to timeoutMs for Diffhawk with its start button enabled (its configuration
// has arrived).
std::optional<RemoteDiffhawk> WaitDiffhawkReady(int timeoutMs);

// Types the period into the combo box's edit field; true once the field shows it.
bool SetPeriodText(const RemoteDiffhawk& app, const std::wstring& text);

// Presses F3 through the system's input and waits for the button's caption to say the
// flicker is on (running) or off; off also waits for the overlay to be hidden.
bool ToggleFlicker(const RemoteDiffhawk& app, bool running, int timeoutMs);
