// The runtime's own private window message numbers, and the first number it leaves to the
// program (the program's own ids live with the program).
#pragma once

#include <windows.h>

// Work handed from another thread to the UI thread waits in the runtime's queue: the message
// only says "take the next task", and carries nothing.
inline constexpr UINT kRuntimeTaskMessage = WM_APP + 1;
// Socket notifications of the TCP client control.
inline constexpr UINT kClientSocketMessage = WM_APP + 16;

// The program numbers its own private messages from here on.
inline constexpr UINT kFirstProgramMessage = WM_APP + 32;
