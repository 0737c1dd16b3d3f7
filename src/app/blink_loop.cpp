#include "app/blink_loop.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "app/blink_period.h"
#include "app/globals.h"
#include "forms/forms.h"
#include "runtime/messages.h"
#include "runtime/window_runtime.h"
#include "utility/screen_capture.h"
#include "utility/thread_start.h"

namespace {

// Bumped by every begin and end of a change of the flicker state: even while the state
// stands, odd while the UI thread is changing it. An iteration's flip carries the number
// it started with and is dropped on the UI thread unless that number still stands.
std::atomic<std::uint32_t> g_stateGeneration{0};

// All three live from StartBlinkWorker to StopBlinkWorker and are touched by the worker
// only in between, so they need no lock.
HANDLE g_worker = nullptr;
HANDLE g_wake = nullptr;  // manual-reset: set once to cut the worker's wait short
HWND g_flipWindow = nullptr;

std::int32_t SaturatedSum(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t{a} + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The flip runs on the UI thread, where the toggle runs too, so checking the generation
// and flipping cannot be split by a stop.
LRESULT CALLBACK FlipWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kBlinkFlipMessage) return DefWindowProcW(window, message, wParam, lParam);
  const auto seen = static_cast<std::uint32_t>(wParam);
  if ((seen & 1) != 0 || seen != g_stateGeneration.load() || HandlersBlocked() || !IsWindowLoaded(OverlayWindow))
    return 0;
  const std::int32_t visible = ReadControlProperty(OverlayWindow, PropertyKind::Visible);
  WriteControlProperty(OverlayWindow, PropertyKind::Visible, visible == 1 ? 0 : 1);
  return 0;
}

HWND CreateFlipWindow() {
  static const ATOM windowClass = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FlipWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"DiffhawkBlinkFlip";
    return RegisterClassExW(&wc);
  }();
  if (!windowClass) return nullptr;
  return CreateWindowExW(0, MAKEINTATOM(windowClass), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

const GameLayout* ChosenLayout() {
  if (ReadControlProperty(MainWindow, 美女找茬, PropertyKind::Checked) == 1) return &BeautyGameLayout;
  if (ReadControlProperty(MainWindow, 大家来找茬, PropertyKind::Checked) == 1) return &EveryoneGameLayout;
  return nullptr;
}

}  // namespace

DWORD WINAPI BlinkThreadEntry(LPVOID) {
  try {
    BlinkLoop();
  } catch (...) {
    // Only an allocation can throw here; the runtime ends the program on that as on any
    // other failed allocation.
    ReportRuntimeError(0, "分配内存失败!");
  }
  return 0;
}

void BlinkLoop() {
  while (StopBlinkLoop.load() == 0) {
    const std::uint32_t generation = g_stateGeneration.load();
    if (ReadControlProperty(MainWindow, 选择框1, PropertyKind::Checked) == 1) {
      if (const GameLayout* layout = ChosenLayout()) {
        // One whole rectangle: left and top always belong together.
        const WindowRect game = GameWindowRect.Get();
        const ByteString snapshot =
            CaptureScreenRect(SaturatedSum(game.Left, layout->SnapshotLeft), SaturatedSum(game.Top, layout->SnapshotTop),
                              layout->SnapshotWidth, layout->SnapshotHeight);
        WriteControlProperty(OverlayWindow, 画板1, PropertyKind::BackPicture, snapshot);
      }
      PostMessageW(g_flipWindow, kBlinkFlipMessage, generation, 0);
    }
    const std::int32_t period =
        BlinkPeriodFromText(ReadControlProperty<Text>(MainWindow, 组合框1, PropertyKind::EditText));
    if (period > 0) WaitForSingleObject(g_wake, static_cast<DWORD>(period));
  }
}

void StartBlinkWorker() {
  if (g_worker) return;
  StopBlinkLoop.store(0);
  g_wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_flipWindow = CreateFlipWindow();
  g_worker = StartThread(BlinkThreadEntry);
}

void StopBlinkWorker() {
  BlinkStateChange change;
  StopBlinkLoop.store(1);
  if (g_wake) SetEvent(g_wake);
  if (!g_worker) return;
  // The worker may be waiting for the UI thread inside a property call right now;
  // WaitForWorker carries such calls out while it waits.
  if (!WaitForWorker(g_worker, 10000)) return;  // still running: leave it what it uses
  CloseHandle(g_worker);
  g_worker = nullptr;
  CloseHandle(g_wake);
  g_wake = nullptr;
  if (g_flipWindow) DestroyWindow(g_flipWindow);
  g_flipWindow = nullptr;
}

bool BlinkWorkerRunning() { return g_worker && WaitForSingleObject(g_worker, 0) == WAIT_TIMEOUT; }

void BeginBlinkStateChange() { g_stateGeneration.fetch_add(1); }
void EndBlinkStateChange() { g_stateGeneration.fetch_add(1); }
