#include "runtime/program.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "runtime/codepage.h"

namespace {

std::mutex exitRoutinesLock;
std::vector<ExitRoutine> exitRoutines;
std::atomic<bool> handlersBlocked{false};
std::atomic<bool> programEnding{false};

// Manual-reset, set once when the program's end begins; made on first use so that an end
// before the runtime starts (a fatal error at start) finds it too.
HANDLE EndEvent() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

}  // namespace

void RegisterExitRoutine(ExitRoutine routine) {
  std::lock_guard lock(exitRoutinesLock);
  for (ExitRoutine r : exitRoutines)
    if (r == routine) return;
  exitRoutines.push_back(routine);
}

void RunExitRoutines() {
  std::vector<ExitRoutine> routines;
  {
    std::lock_guard lock(exitRoutinesLock);
    routines.swap(exitRoutines);
  }
  for (ExitRoutine r : routines) r();
}

bool HandlersBlocked() { return handlersBlocked.load(); }
void BlockHandlers() { handlersBlocked.store(true); }

bool ProgramEnding() { return programEnding.load(); }

HANDLE ProgramEndEvent() { return EndEvent(); }

void BeginProgramEnd() {
  programEnding.store(true);
  SetEvent(EndEvent());
}

void ClearProgramEnd() {
  programEnding.store(false);
  ResetEvent(EndEvent());
}

void EndProgram(std::int32_t exitCode) {
  BlockHandlers();
  BeginProgramEnd();
  RunExitRoutines();
  ExitProcess(static_cast<UINT>(exitCode));
}

void ReportRuntimeError(std::int32_t code, const Text& message) {
  // One fatal error ends the process: a second one on another thread waits for it, one on
  // the same thread (from inside the message box) ends at once.
  static std::atomic<DWORD> reportingThread{0};
  DWORD none = 0;
  if (!reportingThread.compare_exchange_strong(none, GetCurrentThreadId())) {
    if (none == GetCurrentThreadId()) ExitProcess(static_cast<UINT>(-1));
    for (;;) Sleep(INFINITE);
  }
  BlockHandlers();
  BeginProgramEnd();
  {
    std::lock_guard lock(exitRoutinesLock);
    exitRoutines.clear();
  }
  (void)code;
  const Text text = Text("运行时出错!\n\n") + message;
  MessageBoxW(nullptr, WideFromGbk(text).c_str(), WideFromGbk("错误").c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
  ExitProcess(static_cast<UINT>(-1));
}

std::int32_t ShowMessageBox(const Text& message, std::int32_t style, const Text& title, void* owner) {
  UINT flags = static_cast<UINT>(style);
  if (!(flags & MB_SYSTEMMODAL)) flags |= MB_TASKMODAL;
  return MessageBoxW(static_cast<HWND>(owner), WideFromGbk(message).c_str(), WideFromGbk(title).c_str(), flags);
}

std::uint32_t UptimeMs() { return GetTickCount(); }

void SleepMs(std::int32_t ms) { Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0); }

Text ExecutableName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto slash = path.find_last_of(L"\\/");
  return GbkFromWide(slash == std::wstring::npos ? path : path.substr(slash + 1));
}
