// Runtime internals of the windows' events (firing them is in window_runtime.h): the window
// procedures of the windows and controls the runtime builds, and what building asks of them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "runtime/loaded_windows.h"
#include "runtime/unit.h"

// The procedure of every window built from a description: binds the window's record at
// WM_NCCREATE, fires its events and follows it until it is gone.
LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure of a control without a visible area (the TCP client): hands its messages to
// the routine registered for its type.
LRESULT CALLBACK ClientWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the handlers bound to the event at once, on the UI thread; none once handlers are
// blocked.
void RunHandlers(UnitId window, std::optional<UnitId> control, EventKind event, std::int32_t code);

// Lets the window's skinned frame controls take over its frame, their events reported as the
// control's SkinFrameEvent.
void AttachSkinFrames(LoadedWindow& window);

// Esc closes the loaded window it was pressed in, when its description says so (first an open
// drop-down list closes). The message filter of the runtime's message loop.
bool CloseOnEsc(const MSG& message);
