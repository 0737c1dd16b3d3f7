#include "app/blink_loop.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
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
// Set by the worker while it waits for that flip: only then is it woken when the flip is done.
std::atomic<bool> g_waitingForFlip{false};

// The worker's thread, its events and the window its flips go to. Made all together on the
// UI thread before the worker starts and released there after it has ended; the worker only
// uses them in between. None of the worker's waits is a wait for the UI thread to answer,
// and the stop and the program's end wake every wait.
struct BlinkWorker {
  UniqueEvent Stop;  // manual-reset: set once
  UniqueEvent Wake;  // auto-reset: a start or a stop has ended, or the flip waited for is done
  UniqueWindow FlipWindow;
  UniqueThread Thread;
};
BlinkWorker* g_worker = nullptr;

// How long the worker waits after a flip it could not hand over, when the period is 0.
constexpr ULONGLONG kPauseAfterFailedHandOverMs = 50;

// One iteration's snapshot and flip, for the UI thread to carry out.
struct FlipRequest {
  std::uint32_t Generation = 0;
  std::optional<ByteString> Snapshot;  // none when no game is chosen: the canvas keeps its picture
};

// The flip on its way: the worker fills the slot, then posts a message that only says "take
// it"; the UI thread empties it. A message that finds it empty (another program's, or one
// whose request was taken early) does nothing.
std::mutex g_flipLock;
std::optional<FlipRequest> g_flipSlot;

std::optional<FlipRequest> TakeFlip() {
  std::lock_guard lock(g_flipLock);
  return std::exchange(g_flipSlot, std::nullopt);
}

// The flip runs on the UI thread, where the toggle runs too, so checking the generation
// and flipping cannot be split by a stop.
void Flip(std::uint32_t seen) {
  if ((seen & 1) != 0 || seen != g_stateGeneration.load()) return;
  if (HandlersBlocked() || !IsWindowLoaded(OverlayWindow)) return;
  const std::int32_t visible = ReadControlProperty(OverlayWindow, PropertyKind::Visible);
  WriteControlProperty(OverlayWindow, PropertyKind::Visible, visible == 1 ? 0 : 1);
}

void CarryOut(FlipRequest& request) {
  // The picture goes to the canvas even when the flip is dropped, as a write of the
  // worker's own would.
  if (request.Snapshot && !HandlersBlocked() && IsWindowLoaded(OverlayWindow))
    WriteControlProperty(OverlayWindow, 画板1, PropertyKind::BackPicture, std::move(*request.Snapshot));
  Flip(request.Generation);
}

LRESULT CALLBACK FlipWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kBlinkFlipMessage) return DefWindowProcW(window, message, wParam, lParam);
  return GuardCallback(kHandlerFailed, [&] {
    std::optional<FlipRequest> request = TakeFlip();
    if (!request) return LRESULT{0};
    CarryOut(*request);
    g_flipPending.store(false);
    if (g_waitingForFlip.load() && g_worker) SetEvent(g_worker->Wake.get());
    return LRESULT{0};
  });
}

// The loop goes on until it is told to stop or the program's end begins (a fatal error's
// message box included): it never spins while nobody is left to show its work.
bool LoopGoesOn() { return StopBlinkLoop.load() == 0 && !ProgramEnding(); }

// Waits until `done` holds, the deadline (milliseconds of GetTickCount64) has passed or the
// loop is to end. A wake that leaves `done` false is waited past, so a stale one costs
// nothing but a look. `also` wakes it too.
template <class Done>
void WaitUntil(Done done, std::optional<ULONGLONG> deadline, HANDLE also = nullptr) {
  while (LoopGoesOn() && !done()) {
    DWORD ms = INFINITE;
    if (deadline) {
      const ULONGLONG now = GetTickCount64();
      if (now >= *deadline) return;
      ms = static_cast<DWORD>(*deadline - now);
    }
    HANDLE handles[4] = {g_worker->Stop.get(), ProgramEndEvent(), g_worker->Wake.get(), also};
    WaitForMultipleObjects(also ? 4 : 3, handles, FALSE, ms);
  }
}

// False when the flip could not be handed over: the UI thread's queue is full, say.
bool SnapshotAndFlip(std::uint32_t generation) {
  FlipRequest request;
  request.Generation = generation;
  if (const GameLayout* layout = ChosenGameLayout()) {
    // One whole rectangle: left and top always belong together.
    const WindowRect game = GameWindowRect.Get();
    request.Snapshot =
        BlinkLoopCapture(OffsetFrom(game.Left, layout->SnapshotLeft), OffsetFrom(game.Top, layout->SnapshotTop),
                          layout->SnapshotWidth, layout->SnapshotHeight);
  }
  if (!LoopGoesOn()) return true;
  // On its way before it can be taken: the UI thread clears this once it has carried it out.
  g_flipPending.store(true);
  {
    std::lock_guard lock(g_flipLock);
    g_flipSlot = std::move(request);
  }
  if (PostMessageW(g_worker->FlipWindow.get(), kBlinkFlipMessage, 0, 0)) return true;
  // Taken back, unless a message from elsewhere has already had the UI thread take it.
  if (TakeFlip()) g_flipPending.store(false);
  return false;
}

}  // namespace

ByteString (*BlinkLoopCapture)(std::int32_t, std::int32_t, std::int32_t, std::int32_t) = CaptureScreenRect;

DWORD WINAPI BlinkThreadEntry(LPVOID) {
  GuardCallback("闪烁线程出错", BlinkLoop);
  return 0;
}

void BlinkLoop() {
  while (LoopGoesOn()) {
    // Read before the values: a change after this point ends an off wait.
    const std::uint64_t mirrorSeen = MirrorVersion();
    const std::uint32_t generation = g_stateGeneration.load();
    // A start or a stop since this round began.
    auto changed = [generation] { return g_stateGeneration.load() != generation; };
    if ((generation & 1) != 0) {
      // A start or a stop is under way on the UI thread: what this round would read may be
      // half changed, and its flip would be dropped. It ends in a moment.
      WaitUntil(changed, std::nullopt);
      continue;
    }
    const bool flickering = ReadControlProperty(MainWindow, 选择框1, PropertyKind::Checked) == 1;
    // A flip still on its way means the UI thread is behind: this round leaves the overlay
    // alone rather than queue more.
    const bool behind = flickering && g_flipPending.load();
    const bool handedOver = !flickering || behind || SnapshotAndFlip(generation);
    if (!LoopGoesOn()) break;
    const std::int32_t period =
        BlinkPeriodFromText(ReadControlProperty<Text>(MainWindow, 组合框1, PropertyKind::EditText));
    const std::optional<ULONGLONG> deadline =
        period > 0 ? std::optional<ULONGLONG>(GetTickCount64() + static_cast<ULONGLONG>(period)) : std::nullopt;

    // Step 6. Off, every round would only wait: the worker waits instead until something it
    // reads may have changed (under Wine a timed wait costs about 0.1 ms of processor time,
    // ten times a second at the first period). With a flip still on its way it waits for
    // that flip, or the period, before the next one; at a period of 0 it never spins. A start
    // or a stop ends any wait, so a mistyped long period never holds up the next start; a new
    // period alone changes the next wait, not the one under way. A flip that could not be
    // handed over is waited for as one on its way would be, so that a full queue is not met
    // by capture after capture.
    if (!flickering) {
      const MirrorWatch watch;
      WaitUntil([&] { return changed() || MirrorVersion() != mirrorSeen; }, std::nullopt, MirrorChangeEvent());
    } else if (behind) {
      g_waitingForFlip.store(true);
      WaitUntil([&] { return changed() || !g_flipPending.load(); }, deadline);
      g_waitingForFlip.store(false);
    } else if (!handedOver) {
      WaitUntil(changed, deadline.value_or(GetTickCount64() + kPauseAfterFailedHandOverMs));
    } else if (deadline) {
      WaitUntil(changed, deadline);
    }
  }
}

bool StartBlinkWorker() {
  if (g_worker) return true;
  StopBlinkLoop.store(0);
  TakeFlip();
  g_flipPending.store(false);
  g_waitingForFlip.store(false);
  auto worker = std::make_unique<BlinkWorker>();
  worker->Stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  worker->Wake.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  worker->FlipWindow = CreateHiddenWindow(L"DiffhawkBlinkFlip", FlipWindowProc);
  if (!worker->Stop || !worker->Wake || !worker->FlipWindow) return false;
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
  // A flip still on its way goes with the windows it was for.
  TakeFlip();
  g_flipPending.store(false);
  delete std::exchange(g_worker, nullptr);
}

bool BlinkWorkerRunning() { return g_worker && WaitForSingleObject(g_worker->Thread.get(), 0) == WAIT_TIMEOUT; }

void BeginBlinkStateChange() { g_stateGeneration.fetch_add(1); }

void EndBlinkStateChange() {
  g_stateGeneration.fetch_add(1);
  if (g_worker) SetEvent(g_worker->Wake.get());
}
