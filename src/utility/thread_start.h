// Running a routine on a thread of its own.
#pragma once

#include <windows.h>

#include <cstdint>

// CreateThread(no security attributes, default stack, routine, parameter, run at once,
// a place for the id). The parameter is pointer-sized, as the thread-start form's argument
// is on 64-bit. threadId, when given, receives the new thread's id. The handle (null on
// failure) is the caller's to close.
HANDLE StartThread(LPTHREAD_START_ROUTINE routine, std::uintptr_t parameter = 0, DWORD* threadId = nullptr);
