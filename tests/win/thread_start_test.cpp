/*
 * Checks that StartThread runs a thread function with the given parameter, or zero when none is
 * given. It also checks that the returned handle belongs to the caller, who must close it.
 * RecordParameter stores its parameter and thread id in atomics and exits with 7, which the tests
 * read back.
 */
#include "utility/thread_start.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// All bits set, so a zero after the run proves the thread wrote it.
std::atomic<std::uintptr_t> received{~std::uintptr_t{0}};
std::atomic<DWORD> runningId{0};

DWORD WINAPI RecordParameter(LPVOID parameter) {
  received = reinterpret_cast<std::uintptr_t>(parameter);
  runningId = GetCurrentThreadId();
  return 7;
}

TEST(StartThread, OmittedArgumentsGiveZeroAndAnOpenHandle) {
  received = ~std::uintptr_t{0};
  runningId = 0;
  const HANDLE thread = StartThread(RecordParameter);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(received.load(), 0u);
  EXPECT_NE(runningId.load(), GetCurrentThreadId());

  // The handle is still the caller's: usable after the thread has ended, until closed.
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 7u);
  EXPECT_EQ(GetThreadId(thread), runningId.load());
  EXPECT_TRUE(CloseHandle(thread));
}

TEST(StartThread, GivenParameterAndIdPlace) {
  // The parameter is pointer-sized here: a value above 32 bits arrives whole.
  for (const std::uintptr_t parameter : {std::uintptr_t{0x1234}, std::uintptr_t{0x123456789A}}) {
    SCOPED_TRACE(parameter);
    runningId = 0;
    // Starts at a value the call must overwrite with the new thread's id.
    DWORD id = 0xdeadbeef;
    const HANDLE thread = StartThread(RecordParameter, parameter, &id);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(received.load(), parameter);
    EXPECT_EQ(id, runningId.load());
    EXPECT_EQ(GetThreadId(thread), id);
    CloseHandle(thread);
  }
}

}  // namespace
