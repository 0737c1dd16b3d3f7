#include "utility/thread_start.h"

HANDLE StartThread(LPTHREAD_START_ROUTINE routine, std::uintptr_t parameter, DWORD* threadId) {
  // CreateThread always gets a place for the id, even when the caller does not want it.
  DWORD dropped = 0;
  return CreateThread(nullptr, 0, routine, reinterpret_cast<void*>(parameter), 0, threadId ? threadId : &dropped);
}
