#include "app/blink_loop.h"

#include <atomic>
#include <initializer_list>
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
#include "runtime/property_mirror.h"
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

// The worker's thread, its events and the window its flips go to. Made all together on the
// UI thread before the worker starts and released there after it has ended; the worker only
// uses them in between. The worker waits on the events; none of them is a wait for the UI
// thread to answer, and the stop and the program's end wake every wait.
struct BlinkWorker {
  UniqueEvent Stop;         // manual-reset: set once
  UniqueEvent ChangeEnded;  // auto-reset: a start or a stop has ended
  UniqueEvent FlipDone;     // auto-reset: the flip on its way has been carried out or dropped
  UniqueEvent FlipDropped;  // auto-reset: it was dropped, made before a change of state
  UniqueWindow FlipWindow;
  UniqueThread Thread;
};
BlinkWorker* g_worker = nullptr;

// The flip runs on the UI thread, where the toggle runs too, so checking the generation
// and flipping cannot be split by a stop. False when it is dropped for the generation.
bool Flip(std::uint32_t seen) {
  if ((seen & 1) != 0 || seen != g_stateGeneration.load()) return false;
  if (HandlersBlocked() || !IsWindowLoaded(OverlayWindow)) return true;
  const std::int32_t visible = ReadControlProperty(OverlayWindow, PropertyKind::Visible);
  WriteControlProperty(OverlayWindow, PropertyKind::Visible, visible == 1 ? 0 : 1);
  return true;
}

LRESULT CALLBACK FlipWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kBlinkFlipMessage) return DefWindowProcW(window, message, wParam, lParam);
  return GuardCallback(kHandlerFailed, [&] {
    const bool flipped = Flip(static_cast<std::uint32_t>(wParam));
    g_flipPending.store(false);
    if (g_worker) {
      // A flip made before a start must not cost the player a whole period: the worker
      // looks again at once.
      if (!flipped) SetEvent(g_worker->FlipDropped.get());
      SetEvent(g_worker->FlipDone.get());
    }
    return LRESULT{0};
  });
}

// The loop goes on until it is told to stop or the program's end begins (a fatal error's
// message box included): it never spins while nobody is left to show its work.
bool LoopGoesOn() { return StopBlinkLoop.load() == 0 && !ProgramEnding(); }

// Waits for the first of the stop, the program's end and `also`; INFINITE waits for ever.
void WaitFor(std::initializer_list<HANDLE> also, DWORD ms) {
  HANDLE handles[8] = {g_worker->Stop.get(), ProgramEndEvent()};
  DWORD count = 2;
  for (HANDLE h : also) handles[count++] = h;
  WaitForMultipleObjects(count, handles, FALSE, ms);
}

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
  // What these events say from now on is about this flip.
  ResetEvent(g_worker->FlipDone.get());
  ResetEvent(g_worker->FlipDropped.get());
  g_flipPending.store(true);
  if (!PostMessageW(g_worker->FlipWindow.get(), kBlinkFlipMessage, generation, 0)) g_flipPending.store(false);
}

// Step 6. While the flicker is off every round would only wait: the worker waits instead
// until something it reads may have changed (under Wine a timed wait costs about 0.1 ms of
// processor time, ten times a second at the first period). While a flip is still on its way
// it waits for that flip before the next one.
void WaitPeriod(std::int32_t period, bool flickering, bool behind) {
  if (!flickering) {
    WaitFor({MirrorChangeEvent()}, INFINITE);
  } else if (period <= 0) {
    SleepMs(0);
  } else if (behind) {
    WaitFor({g_worker->FlipDone.get()}, static_cast<DWORD>(period));
  } else {
    WaitFor({g_worker->FlipDropped.get()}, static_cast<DWORD>(period));
  }
}

}  // namespace

DWORD WINAPI BlinkThreadEntry(LPVOID) {
  GuardCallback("闪烁线程出错", BlinkLoop);
  return 0;
}

void BlinkLoop() {
  while (LoopGoesOn()) {
    const std::uint32_t generation = g_stateGeneration.load();
    if ((generation & 1) != 0) {
      // A start or a stop is under way on the UI thread: what this round would read may be
      // half changed, and its flip would be dropped. It ends in a moment.
      WaitFor({g_worker->ChangeEnded.get()}, INFINITE);
      continue;
    }
    const bool flickering = ReadControlProperty(MainWindow, 选择框1, PropertyKind::Checked) == 1;
    // A flip still on its way means the UI thread is behind: this round leaves the overlay
    // alone rather than queue more.
    const bool behind = flickering && g_flipPending.load();
    if (flickering && !behind) SnapshotAndFlip(generation);
    if (!LoopGoesOn()) break;
    WaitPeriod(BlinkPeriodFromText(ReadControlProperty<Text>(MainWindow, 组合框1, PropertyKind::EditText)), flickering,
               behind);
  }
}

bool StartBlinkWorker() {
  if (g_worker) return true;
  StopBlinkLoop.store(0);
  g_flipPending.store(false);
  auto worker = std::make_unique<BlinkWorker>();
  worker->Stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  worker->ChangeEnded.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  worker->FlipDone.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  worker->FlipDropped.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  worker->FlipWindow = CreateHiddenWindow(L"DiffhawkBlinkFlip", FlipWindowProc);
  if (!worker->Stop || !worker->ChangeEnded || !worker->FlipDone || !worker->FlipDropped || !worker->FlipWindow)
    return false;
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
  SetEvent(g_worker->Stop.get());
  // The worker never waits for this thread, so a plain join ends.
  WaitForSingleObject(g_worker->Thread.get(), INFINITE);
  delete std::exchange(g_worker, nullptr);
}

bool BlinkWorkerRunning() { return g_worker && WaitForSingleObject(g_worker->Thread.get(), 0) == WAIT_TIMEOUT; }

void BeginBlinkStateChange() { g_stateGeneration.fetch_add(1); }

void EndBlinkStateChange() {
  g_stateGeneration.fetch_add(1);
  if (g_worker) SetEvent(g_worker->ChangeEnded.get());
}
