// The program's entry and its end, as the runtime hosts it.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/form.h"

// Called once by wWinMain on the UI thread: prepares the runtime, the globals and the exit
// routine, loads the main window (whose Created event runs the start-up) and runs the
// message loop until no window is left. Returns 0.
std::int32_t ProgramEntry();

// ProgramEntry with other window descriptions, for test programs that bind their own
// handlers to the same windows.
std::int32_t ProgramEntryWith(std::span<const WindowTemplate* const> windows);

std::int32_t StartRoutine();
void ScratchRoutine();
