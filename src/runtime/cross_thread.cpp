// The UI thread's side of the runtime: the hidden window, calls handed over from other
// threads, the message loop and the program's end.
#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "runtime/handles.h"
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

struct HandedCall {
  std::function<void()> Work;
  UniqueEvent Done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

struct HandedEvent {
  UnitId Window;
  std::optional<UnitId> Control;
  EventKind Event;
  std::int32_t Code;
};

LRESULT CALLBACK RuntimeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return HandleRuntimeWindowMessage(window, message, wParam, lParam);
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

bool CallOnUiThread(std::function<void()> work) {
  if (OnUiThread()) {
    work();
    return true;
  }
  HWND target = runtimeWindow.load();
  if (!target || programEnding.load()) return false;
  auto call = std::make_shared<HandedCall>();
  if (!call->Done) return false;
  call->Work = std::move(work);
  // The message owns one reference, so the UI thread may still take it up after this
  // thread has stopped waiting.
  auto* payload = new std::shared_ptr<HandedCall>(call);
  if (!PostMessageW(target, kRuntimeCallMessage, 0, reinterpret_cast<LPARAM>(payload))) {
    delete payload;
    return false;
  }
  const HANDLE waits[2] = {call->Done.get(), EndEvent()};
  return WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0;
}

void FireControlEvent(UnitId window, std::optional<UnitId> control, EventKind event, std::int32_t code) {
  if (OnUiThread()) {
    RunEventOnUiThread(window, control, event, code);
    return;
  }
  HWND target = runtimeWindow.load();
  if (!target || programEnding.load()) return;
  auto* payload = new HandedEvent{window, control, event, code};
  if (!PostMessageW(target, kRuntimeEventMessage, 0, reinterpret_cast<LPARAM>(payload))) delete payload;
}

LRESULT HandleRuntimeWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRuntimeCallMessage) {
    std::unique_ptr<std::shared_ptr<HandedCall>> payload(reinterpret_cast<std::shared_ptr<HandedCall>*>(lParam));
    HandedCall& call = **payload;
    if (!programEnding.load()) call.Work();
    SetEvent(call.Done.get());
    return 0;
  }
  if (message == kRuntimeEventMessage) {
    std::unique_ptr<HandedEvent> payload(reinterpret_cast<HandedEvent*>(lParam));
    if (!programEnding.load()) RunEventOnUiThread(payload->Window, payload->Control, payload->Event, payload->Code);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool WaitForWorker(HANDLE object, DWORD timeoutMs) {
  if (!OnUiThread()) return WaitForSingleObject(object, timeoutMs) == WAIT_OBJECT_0;
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, runtimeWindow.load(), kRuntimeCallMessage, kRuntimeCallMessage, PM_REMOVE))
      DispatchMessageW(&msg);
    DWORD remaining = INFINITE;
    if (timeoutMs != INFINITE) {
      const ULONGLONG spent = GetTickCount64() - start;
      remaining = spent >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - spent);
    }
    const DWORD r = MsgWaitForMultipleObjects(1, &object, FALSE, remaining, QS_POSTMESSAGE | QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_OBJECT_0 + 1) return false;
    if (remaining == 0) return WaitForSingleObject(object, 0) == WAIT_OBJECT_0;
  }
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
