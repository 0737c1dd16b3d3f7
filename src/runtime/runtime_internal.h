// Runtime internals shared between its units; not for the application.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "runtime/unit.h"

// The user-interface thread, as InitRuntime found it (0 before).
DWORD UiThreadId();
bool OnUiThread();

// The runtime's hidden window on the UI thread: owner of the windows without a taskbar
// button and receiver of the work handed over from other threads.
HWND RuntimeWindow();
void CreateRuntimeWindow();

// Marks the program's end: from now on work handed over from other threads is dropped, and
// ProgramEndEvent is signalled.
void BeginProgramEnd();

// Hands `work` to the UI thread without waiting: it runs there when the UI thread next
// dispatches its messages, unless the program's end has begun by then. False when it could
// not be handed over (the end has begun, no runtime window); `work` is dropped then.
bool PostToUiThread(std::function<void()> work);

// Serves the hidden window's messages (work handed over from other threads).
LRESULT HandleRuntimeWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Keys the runtime handles itself before a message is dispatched (Esc closing a window).
// True when the message was consumed.
bool PreTranslateRuntimeMessage(const MSG& message);

// Runs the handlers of an event on the UI thread (handed over by FireControlEvent).
void RunEventOnUiThread(UnitId window, std::optional<UnitId> control, EventKind event, std::int32_t code);
