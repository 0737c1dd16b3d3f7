// Runtime internals shared between its units; not for the application.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "runtime/unit.h"

// The user-interface thread, as InitRuntime found it (0 before).
DWORD UiThreadId();
bool OnUiThread();

// The runtime's hidden window on the UI thread: owner of the windows without a taskbar
// button and receiver of the calls and events handed over from other threads.
HWND RuntimeWindow();
void CreateRuntimeWindow();

// Marks the program's end: from now on handed-over calls do nothing and the threads
// waiting in one are released.
void BeginProgramEnd();

// Runs `work` on the UI thread and waits for it, unless the program's end begins first
// (then nothing, and `work` will not run any more). On the UI thread it runs at once.
bool CallOnUiThread(std::function<void()> work);

template <class R>
std::optional<R> CallOnUiThreadFor(std::function<R()> work) {
  if (OnUiThread()) return work();
  auto result = std::make_shared<std::optional<R>>();
  if (!CallOnUiThread([result, work = std::move(work)] { *result = work(); })) return std::nullopt;
  return std::move(*result);
}

// Serves the hidden window's messages (handed-over calls and events).
LRESULT HandleRuntimeWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Keys the runtime handles itself before a message is dispatched (Esc closing a window).
// True when the message was consumed.
bool PreTranslateRuntimeMessage(const MSG& message);

// Runs the handlers of an event on the UI thread (handed over by FireControlEvent).
void RunEventOnUiThread(UnitId window, std::optional<UnitId> control, EventKind event, std::int32_t code);
