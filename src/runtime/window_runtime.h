// The window-and-control runtime: builds windows from their descriptions, addresses them
// by UnitId, reads and writes their properties, fires their events and runs the message
// loop. The thread that calls InitRuntime is the user-interface (UI) thread: it owns every
// window, and every event handler runs on it.
//
// Other threads never wait for the UI thread:
// - ReadControlProperty, WindowHandleOf, IsWindowLoaded and UnitOfWindowHandle answer at
//   once from a copy of the properties that the UI thread keeps current (see
//   property_mirror.h): a read sees every change that the UI thread has finished handling.
// - WriteControlProperty, FireControlEvent, LoadWindow and UnloadWindow hand their work to
//   the UI thread as an owned message and return; the UI thread carries the writes out in
//   the order they were made. A BackPicture write passed as an rvalue moves its bytes.
//   Nothing holds a writer back: one that writes faster than the UI thread carries the
//   writes out must pace itself.
// A read or write for a window that was loaded but is gone, or made once the program's end
// has begun (the message loop has returned, EndProgram, a fatal error), does nothing:
// reads give 0 or empty. One for a window that was never loaded is the fatal error, as on
// the UI thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "runtime/form.h"
#include "runtime/message_loop.h"
#include "runtime/program.h"
#include "runtime/text.h"
#include "runtime/unit.h"

// Prepares the runtime on the calling thread, which becomes the UI thread, with the
// descriptions of every window the program can load. Calling it again replaces the
// descriptions (no window may be loaded then).
void InitRuntime(std::span<const WindowTemplate* const> windows);

// Builds the window and its controls hidden, as its description says, then fires its
// Created, Moved and Resized events, in this order, before returning. True when the window
// is loaded (also when it already was); false when it could not be built. From another
// thread the load is handed over, and the result tells whether the window is loaded yet.
bool LoadWindow(UnitId window);

// LoadWindow for the start window; failing to build it is the fatal error "载入启动窗口失败".
void LoadStartWindow(UnitId window);

// Without destroyNow only requests the window's close, which happens when the UI thread
// next dispatches its messages; with it the window is destroyed before the call returns.
// A window that is not loaded is left alone.
void UnloadWindow(UnitId window, bool destroyNow = false);

bool IsWindowLoaded(UnitId window);

// The window handle of a loaded window or control; any other unit is the fatal error
// "指定窗口或窗口组件不存在或尚未载入".
HWND WindowHandleOf(UnitId unit);

// The window and control that a handle belongs to (control empty for a window itself),
// or nothing for a handle that the runtime did not build.
std::optional<std::pair<UnitId, std::optional<UnitId>>> UnitOfWindowHandle(HWND handle);

// Properties. A read comes in the type asked for (std::int32_t, Text or ByteString); a
// value of another type is converted (decimal text for integers, ToInt for texts). Any
// access to a window that is not loaded is the fatal error "未载入欲访问窗口组件所在的窗口"
// (see above for other threads). Left and Top writes are limited to -32627..32627, Width
// and Height to 0..32627; each moves or sizes at once, and a window's Resized event runs
// inside the write. Checked writes check exactly when the value is 1 and fire no event.
// A BackPicture write keeps its own copy of the bytes.
template <class T = std::int32_t>
T ReadControlProperty(UnitId window, UnitId control, PropertyKind kind);
template <class T = std::int32_t>
T ReadControlProperty(UnitId window, PropertyKind kind);

void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, std::int32_t value);
void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, const Text& value);
void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, const ByteString& value);
void WriteControlProperty(UnitId window, UnitId control, PropertyKind kind, ByteString&& value);
void WriteControlProperty(UnitId window, PropertyKind kind, std::int32_t value);
void WriteControlProperty(UnitId window, PropertyKind kind, const Text& value);

extern template std::int32_t ReadControlProperty<std::int32_t>(UnitId, UnitId, PropertyKind);
extern template Text ReadControlProperty<Text>(UnitId, UnitId, PropertyKind);
extern template ByteString ReadControlProperty<ByteString>(UnitId, UnitId, PropertyKind);
extern template std::int32_t ReadControlProperty<std::int32_t>(UnitId, PropertyKind);
extern template Text ReadControlProperty<Text>(UnitId, PropertyKind);

// Runs the handlers bound to an event of a window (control omitted) or of a control, on
// the UI thread: at once when called there, else handed over without waiting. Nothing
// runs once handlers are blocked or when the window is not loaded.
void FireControlEvent(UnitId window, std::optional<UnitId> control, EventKind event, std::int32_t code = 0);

// Controls whose behaviour lives in another unit (the TCP client): every message at or
// above WM_APP that reaches the control's window, and its WM_DESTROY, go to the routine
// registered for its type. The routine runs on the UI thread.
using ControlMessageRoutine = LRESULT (*)(UnitId window, UnitId control, HWND handle, UINT message, WPARAM wParam,
                                          LPARAM lParam);
void SetControlMessageRoutine(ControlType type, ControlMessageRoutine routine);
