#include "runtime/window_life.h"

#include <algorithm>
#include <vector>

#include "runtime/callback_guard.h"

namespace {

thread_local HHOOK destructionHook = nullptr;
// The windows this thread has begun to destroy; a window's entry goes once it is gone.
thread_local std::vector<HWND> beingDestroyed;

LRESULT CALLBACK DestructionHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_DESTROYWND) {
    GuardCallback(kHandlerFailed, [&] {
      std::erase_if(beingDestroyed, [](HWND h) { return !IsWindow(h); });
      beingDestroyed.push_back(reinterpret_cast<HWND>(wParam));
    });
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void WatchWindowDestruction() {
  if (!destructionHook) destructionHook = SetWindowsHookExW(WH_CBT, DestructionHook, nullptr, GetCurrentThreadId());
}

bool BeingDestroyed(HWND window) {
  // Without the hook, a message sent from another thread or process is still known for what it is.
  if (!destructionHook) return InSendMessageEx(nullptr) == ISMEX_NOSEND;
  // Children hear of their destruction while their top-level window is destroyed, which is
  // the one the hook saw. Nested destructions are never deep; the bound only keeps a broken
  // parent chain from looping.
  HWND h = window;
  for (int depth = 0; h && depth < 64; ++depth, h = GetAncestor(h, GA_PARENT))
    if (std::find(beingDestroyed.begin(), beingDestroyed.end(), h) != beingDestroyed.end()) return true;
  return false;
}

bool EndsOnlyByTheProgram(HWND window, UINT message) {
  return message == WM_CLOSE || FalseDestruction(window, message);
}

void LiftWindowProc(HWND window, WNDPROC procedure, WNDPROC replaced) {
  if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) == procedure)
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(replaced));
}
