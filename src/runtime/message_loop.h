// The user-interface (UI) thread's message loop, the runtime's hidden window on that thread,
// and work handed to it from other threads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

// Dispatches the UI thread's messages until the runtime has posted its quit message, which it
// does when the last loaded window has been destroyed: the loop ends then even when a loop
// nested in a dispatch (the system's, moving a window) took that message. Returns the quit
// message's exit value; the program's end has begun then. A quit message that the runtime did
// not post (any program can post one to a window) ends nothing.
std::int32_t RunMessageLoop();

// On the UI thread: posts the quit message that ends RunMessageLoop with `exitValue`.
void EndMessageLoop(std::int32_t exitValue);

// ----- the runtime's own -----

// The UI thread, as InitRuntime found it (0 before).
DWORD UiThreadId();
bool OnUiThread();

// The runtime's hidden window on the UI thread: owner of the windows without a taskbar
// button and receiver of the work handed over from other threads. Made by the calling
// thread, which becomes the UI thread; kept when that thread already has it. Either way the
// program starts afresh: its end has not begun.
HWND RuntimeWindow();
void CreateRuntimeWindow();

// Hands `work` to the UI thread without waiting: it runs there when the UI thread next
// dispatches its messages, unless the program's end has begun by then. False when it could
// not be handed over (the end has begun, no runtime window); `work` is dropped then.
bool PostToUiThread(std::function<void()> work);

// Keys the windows handle before a message is dispatched (Esc closing a window): the filter
// returns true when it consumed the message. Asked by the message loop and by PumpMessages.
using MessageFilter = bool (*)(const MSG& message);
void SetMessageFilter(MessageFilter filter);
