// Which messages about a window's life are the system's own. Any program can send or post
// WM_CLOSE, WM_DESTROY or WM_NCDESTROY to any of our windows; only the program ends them, and
// only the system's own destruction of a window counts as one.
#pragma once

#include <windows.h>

// Lets the calling thread tell its windows' real destruction from a message that only says
// so: a CBT hook notes each window the thread begins to destroy. Once per thread; the runtime
// calls it before it makes or watches a window there.
void WatchWindowDestruction();

// Whether the WM_DESTROY or WM_NCDESTROY that `window` is handling comes from the destruction
// of the window or of a window it lies in, and not from another thread, process or a post.
bool BeingDestroyed(HWND window);

// A message that a window only the program may end ignores: WM_CLOSE, and a WM_DESTROY or
// WM_NCDESTROY that is not its destruction.
bool EndsOnlyByTheProgram(HWND window, UINT message);

// A message that only says the window is destroyed (see BeingDestroyed).
inline bool FalseDestruction(HWND window, UINT message) {
  return (message == WM_DESTROY || message == WM_NCDESTROY) && !BeingDestroyed(window);
}

// The procedures that the runtime lays over a window's own come off in the reverse order of
// their laying: one that is still the outermost puts back the procedure it replaced; one that
// lies under a later one stays in place, passing every message on, so the later one is kept.
void LiftWindowProc(HWND window, WNDPROC procedure, WNDPROC replaced);
