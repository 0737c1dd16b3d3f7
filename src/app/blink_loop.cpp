#include "app/blink_loop.h"

#include <atomic>
#include <memory>
#include <utility>

#include "app/blink_period.h"
#include "app/game_layout.h"
#include "app/globals.h"
#include "app/program_ids.h"
#include "forms/forms.h"
#include "runtime/callback_guard.h"
#include "runtime/handles.h"
#include "runtime/hidden_window.h"
#include "runtime/window_runtime.h"
#include "utility/screen_capture.h"
#include "utility/thread_start.h"

namespace {

// Bumped by every begin and end of a change of the flicker state: even while the state
// stands, odd while the UI thread is changing it. An iteration's flip carries the number
// it started with and is dropped on the UI thread unless that number still stands.
std::atomic<std::uint32_t> g_stateGeneration{0};

// Set by the worker when it hands a flip over, cleared by the UI thread once the flip is
// carried out or dropped. While one is on its way the worker hands over nothing more, so
// a UI thread that falls behind never finds a growing queue of snapshots.
std::atomic<bool> g_flipPending{false};

// The worker's thread, its wake event (manual-reset: set once to cut the period wait short)
// and the window its flips go to. Made all together on the UI thread before the worker
// starts and released there after it has ended; the worker only uses them in between.
struct BlinkWorker {
  UniqueEvent Wake;
  UniqueWindow FlipWindow;
  UniqueThread Thread;
};
BlinkWorker* g_worker = nullptr;

// The flip runs on the UI thread, where the toggle runs too, so checking the generation
// and flipping cannot be split by a stop.
void Flip(std::uint32_t seen) {
  if ((seen & 1) != 0 || seen != g_stateGeneration.load() || HandlersBlocked() || !IsWindowLoaded(OverlayWindow))
    return;
  const std::int32_t visible = ReadControlProperty(OverlayWindow, PropertyKind::Visible);
  WriteControlProperty(OverlayWindow, PropertyKind::Visible, visible == 1 ? 0 : 1);
}

LRESULT CALLBACK FlipWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kBlinkFlipMessage) return DefWindowProcW(window, message, wParam, lParam);
  return GuardCallback(kHandlerFailed, [&] {
    Flip(static_cast<std::uint32_t>(wParam));
    g_flipPending.store(false);
    return LRESULT{0};
  });
}

// The loop goes on until it is told to stop or the program's end begins (a fatal error's
// message box included): it never spins while nobody is left to show its work.
bool LoopGoesOn() { return StopBlinkLoop.load() == 0 && !ProgramEnding(); }

void SnapshotAndFlip(std::uint32_t generation) {
  if (const GameLayout* layout = ChosenGameLayout()) {
    // One whole rectangle: left and top always belong together.
    const WindowRect game = GameWindowRect.Get();
    ByteString snapshot =
        CaptureScreenRect(OffsetFrom(game.Left, layout->SnapshotLeft), OffsetFrom(game.Top, layout->SnapshotTop),
                          layout->SnapshotWidth, layout->SnapshotHeight);
    if (!LoopGoesOn()) return;
    WriteControlProperty(OverlayWindow, 画板1, PropertyKind::BackPicture, std::move(snapshot));
  }
  if (!LoopGoesOn()) return;
  g_flipPending.store(true);
  if (!PostMessageW(g_worker->FlipWindow.get(), kBlinkFlipMessage, generation, 0)) g_flipPending.store(false);
}

void WaitPeriod(std::int32_t period) {
  if (period <= 0) {
    SleepMs(0);
    return;
  }
  const HANDLE wakers[2] = {g_worker->Wake.get(), ProgramEndEvent()};
  WaitForMultipleObjects(2, wakers, FALSE, static_cast<DWORD>(period));
}

}  // namespace

DWORD WINAPI BlinkThreadEntry(LPVOID) {
  GuardCallback("闪烁线程出错", BlinkLoop);
  return 0;
}

void BlinkLoop() {
  while (LoopGoesOn()) {
    const std::uint32_t generation = g_stateGeneration.load();
    // A flip still on its way means the UI thread is behind: this round leaves the
    // overlay alone rather than queue more.
    if (ReadControlProperty(MainWindow, 选择框1, PropertyKind::Checked) == 1 && !g_flipPending.load())
      SnapshotAndFlip(generation);
    if (!LoopGoesOn()) break;
    WaitPeriod(BlinkPeriodFromText(ReadControlProperty<Text>(MainWindow, 组合框1, PropertyKind::EditText)));
  }
}

bool StartBlinkWorker() {
  if (g_worker) return true;
  StopBlinkLoop.store(0);
  g_flipPending.store(false);
  auto worker = std::make_unique<BlinkWorker>();
  worker->Wake.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  worker->FlipWindow = CreateHiddenWindow(L"DiffhawkBlinkFlip", FlipWindowProc);
  if (!worker->Wake || !worker->FlipWindow) return false;
  g_worker = worker.get();
  worker->Thread.reset(StartThread(BlinkThreadEntry));
  if (!worker->Thread) {
    g_worker = nullptr;
    return false;
  }
  worker.release();
  return true;
}

void StopBlinkWorker() {
  BlinkStateChange change;
  StopBlinkLoop.store(1);
  if (!g_worker) return;
  SetEvent(g_worker->Wake.get());
  // The worker never waits for this thread, so a plain join ends.
  WaitForSingleObject(g_worker->Thread.get(), INFINITE);
  delete std::exchange(g_worker, nullptr);
}

bool BlinkWorkerRunning() { return g_worker && WaitForSingleObject(g_worker->Thread.get(), 0) == WAIT_TIMEOUT; }

void BeginBlinkStateChange() { g_stateGeneration.fetch_add(1); }
void EndBlinkStateChange() { g_stateGeneration.fetch_add(1); }
