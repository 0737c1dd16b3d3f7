// The UI thread's side of the runtime: its hidden window, work handed over from other
// threads, and the message loop.
#include "runtime/message_loop.h"

#include <atomic>
#include <memory>

#include "runtime/callback_guard.h"
#include "runtime/hidden_window.h"
#include "runtime/messages.h"
#include "runtime/program.h"
#include "runtime/pump.h"

namespace {

std::atomic<DWORD> uiThreadId{0};
std::atomic<HWND> runtimeWindow{nullptr};
std::atomic<MessageFilter> messageFilter{nullptr};

LRESULT RuntimeWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRuntimeTaskMessage) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
    if (!ProgramEnding()) (*task)();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK RuntimeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardCallback(kHandlerFailed, [&] { return RuntimeWindowMessage(window, message, wParam, lParam); });
}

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
    runtimeWindow.store(window.release());
    uiThreadId.store(self);
  }
  ClearProgramEnd();
}

bool PostToUiThread(std::function<void()> work) {
  HWND target = runtimeWindow.load();
  if (!target || ProgramEnding()) return false;
  auto task = std::make_unique<std::function<void()>>(std::move(work));
  if (!PostMessageW(target, kRuntimeTaskMessage, 0, reinterpret_cast<LPARAM>(task.get()))) return false;
  // The message owns the task from here on.
  task.release();
  return true;
}

void SetMessageFilter(MessageFilter filter) { messageFilter.store(filter); }

std::int32_t RunMessageLoop() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (Filtered(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  BeginProgramEnd();
  return msg.message == WM_QUIT ? static_cast<std::int32_t>(msg.wParam) : 0;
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
