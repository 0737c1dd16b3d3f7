// The program's life as the runtime hosts it: exit routines, the orderly and the fatal
// end, message boxes, message pumping and time.
#pragma once

#include <windows.h>

#include <cstdint>

#include "runtime/fatal.h"
#include "runtime/pump.h"
#include "runtime/text.h"

using ExitRoutine = void (*)();

// Adds a routine to the list run at an orderly end, in the order of registration; a
// routine already in the list is not added again.
void RegisterExitRoutine(ExitRoutine routine);

// Blocks all event handlers, runs the exit routines and ends the process. Does not return.
[[noreturn]] void EndProgram(std::int32_t exitCode);

// Runs the exit routines once (the orderly end of the message loop calls it).
void RunExitRoutines();

// True once EndProgram or a fatal error has begun: event handlers must not run any more.
bool HandlersBlocked();
void BlockHandlers();

// True once the program's end has begun (the message loop has returned, EndProgram, a fatal
// error): work handed over from other threads does nothing then.
bool ProgramEnding();

// Signalled (and never reset) when the program's end begins: a worker waits on it beside
// its own events, so that it ends instead of going on under a fatal error's message box.
HANDLE ProgramEndEvent();

// The runtime's own: marks the program's end (ProgramEnding, ProgramEndEvent), and clears the
// mark when the runtime starts afresh.
void BeginProgramEnd();
void ClearProgramEnd();

// A modal message box; MB_TASKMODAL is added unless the style holds MB_SYSTEMMODAL.
std::int32_t ShowMessageBox(const Text& message, std::int32_t style, const Text& title, void* owner = nullptr);

// Milliseconds since the system started (32 bits, wraps).
std::uint32_t UptimeMs();

// Sleeps the calling thread; a negative time sleeps 0 ms.
void SleepMs(std::int32_t ms);

// The file name of the program's own executable, without its directory.
Text ExecutableName();
