// The UI thread's side of the runtime: the hidden window, work handed over from other
// threads, the message loop and the program's end.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

#include "runtime/callback_guard.h"
#include "runtime/messages.h"
#include "runtime/program.h"
#include "runtime/runtime_internal.h"
#include "runtime/window_runtime.h"

namespace {

std::atomic<DWORD> uiThreadId{0};
std::atomic<HWND> runtimeWindow{nullptr};
std::atomic<bool> programEnding{false};

// Manual-reset, set once when the program's end begins; made on first use so that an end
// before InitRuntime (a fatal error at start) finds it too.
HANDLE EndEvent() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

LRESULT CALLBACK RuntimeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardCallback(kHandlerFailed, [&] { return HandleRuntimeWindowMessage(window, message, wParam, lParam); });
}

}  // namespace

DWORD UiThreadId() { return uiThreadId.load(); }
bool OnUiThread() { return uiThreadId.load() == GetCurrentThreadId(); }
HWND RuntimeWindow() { return runtimeWindow.load(); }

void CreateRuntimeWindow() {
  const DWORD self = GetCurrentThreadId();
  HWND existing = runtimeWindow.load();
  if (existing && uiThreadId.load() == self && IsWindow(existing)) {
    programEnding.store(false);
    ResetEvent(EndEvent());
    return;
  }
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RuntimeWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DiffhawkRuntime";
    return RegisterClassExW(&wc);
  }();
  (void)atom;
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"DiffhawkRuntime", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  runtimeWindow.store(window);
  uiThreadId.store(self);
  // A fresh start: nothing has ended yet.
  programEnding.store(false);
  ResetEvent(EndEvent());
}

void BeginProgramEnd() {
  programEnding.store(true);
  SetEvent(EndEvent());
}

bool ProgramEnding() { return programEnding.load(); }

HANDLE ProgramEndEvent() { return EndEvent(); }

bool PostToUiThread(std::function<void()> work) {
  HWND target = runtimeWindow.load();
  if (!target || programEnding.load()) return false;
  auto task = std::make_unique<std::function<void()>>(std::move(work));
  if (!PostMessageW(target, kRuntimeTaskMessage, 0, reinterpret_cast<LPARAM>(task.get()))) return false;
  // The message owns the task from here on.
  task.release();
  return true;
}

void FireControlEvent(UnitId window, std::optional<UnitId> control, EventKind event, std::int32_t code) {
  if (OnUiThread()) {
    RunEventOnUiThread(window, control, event, code);
    return;
  }
  PostToUiThread([=] { RunEventOnUiThread(window, control, event, code); });
}

LRESULT HandleRuntimeWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRuntimeTaskMessage) {
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lParam));
    if (!programEnding.load()) (*task)();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::int32_t RunMessageLoop() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (PreTranslateRuntimeMessage(msg)) continue;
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
    if (PreTranslateRuntimeMessage(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}
