// The UI thread's side of the runtime: its hidden window, work handed over from other
// threads, and the message loop.
#include "runtime/message_loop.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

#include "runtime/callback_guard.h"
#include "runtime/hidden_window.h"
#include "runtime/loaded_windows.h"
#include "runtime/messages.h"
#include "runtime/program.h"
#include "runtime/pump.h"

namespace {

std::atomic<DWORD> uiThreadId{0};
std::atomic<HWND> runtimeWindow{nullptr};
std::atomic<MessageFilter> messageFilter{nullptr};
// Set when the runtime posts the quit message; cleared when it starts afresh.
std::atomic<bool> quitPosted{false};
std::atomic<std::int32_t> quitValue{0};

// Work handed over from other threads waits here; each task message only says "take one", so
// a message from anyone else takes nothing but the next task a little early, or nothing.
std::mutex tasksLock;
std::deque<std::function<void()>> tasks;

std::optional<std::function<void()>> TakeTask() {
  std::lock_guard lock(tasksLock);
  if (tasks.empty()) return std::nullopt;
  std::function<void()> task = std::move(tasks.front());
  tasks.pop_front();
  return task;
}

LRESULT RuntimeWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRuntimeTaskMessage) {
    if (std::optional<std::function<void()>> task = TakeTask(); task && !ProgramEnding()) (*task)();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK RuntimeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardCallback(kHandlerFailed, [&] { return RuntimeWindowMessage(window, message, wParam, lParam); });
}

// Checked by the loop itself rather than left to the quit message: a loop of the system's
// (moving a window held by its title, say) can take that message from the queue, and it is
// lost then.
bool RuntimeQuit() { return quitPosted.load() && LoadedWindows().empty(); }

bool Filtered(const MSG& message) {
  const MessageFilter filter = messageFilter.load();
  return filter && filter(message);
}

}  // namespace

DWORD UiThreadId() { return uiThreadId.load(); }
bool OnUiThread() { return uiThreadId.load() == GetCurrentThreadId(); }
HWND RuntimeWindow() { return runtimeWindow.load(); }

void CreateRuntimeWindow() {
  const DWORD self = GetCurrentThreadId();
  HWND existing = runtimeWindow.load();
  if (!(existing && uiThreadId.load() == self && IsWindow(existing))) {
    // It lives as long as its thread.
    UniqueWindow window = CreateHiddenWindow(L"DiffhawkRuntime", RuntimeWindowProc, HiddenWindowKind::PopupOwner);
    {
      // Their messages went to the window that is gone.
      std::lock_guard lock(tasksLock);
      tasks.clear();
    }
    runtimeWindow.store(window.release());
    uiThreadId.store(self);
  }
  quitPosted.store(false);
  ClearProgramEnd();
}

bool PostToUiThread(std::function<void()> work) {
  HWND target = runtimeWindow.load();
  if (!target || ProgramEnding()) return false;
  std::lock_guard lock(tasksLock);
  tasks.push_back(std::move(work));
  // Under the lock: a task whose message could not be posted is taken back before anyone
  // can take it.
  if (PostMessageW(target, kRuntimeTaskMessage, 0, 0)) return true;
  tasks.pop_back();
  return false;
}

void SetMessageFilter(MessageFilter filter) { messageFilter.store(filter); }

void EndMessageLoop(std::int32_t exitValue) {
  quitValue.store(exitValue);
  quitPosted.store(true);
  PostQuitMessage(exitValue);
}

std::int32_t RunMessageLoop() {
  MSG msg{};
  while (!RuntimeQuit()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == -1) break;
    // A quit message that the runtime did not post ends nothing.
    if (got == 0 || Filtered(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  BeginProgramEnd();
  return quitPosted.load() ? quitValue.load() : 0;
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT) return;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return;
    if (msg.message == WM_QUIT) {
      // Posted between the two peeks: leave it for the message loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (Filtered(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
