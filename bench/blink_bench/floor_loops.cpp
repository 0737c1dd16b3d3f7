/*
 * Runs the floors inside this process: the one-thread blink loop of capture, canvas, show or hide
 * and pump; captures timed on their own; and an idle window. Every rectangle is placed relative to
 * the sample game's window, so callers get a BenchLayout from ParseLayout and a RECT from
 * FindGameRect before either loop. Step times come from the performance counter through Now and
 * add up in the FloorRun that blink_bench prints per blink.
 */
#include "floor_loops.h"

#include <cwchar>
#include <memory>

#include "desktop_probe.h"
#include "runtime/canvas.h"
#include "sample_game/sample_game_layout.h"
#include "utility/screen_capture.h"
#include "utility/window_style.h"
#include "win_test_support.h"

namespace {

// The counter frequency is read once, on the first call, and reused. The result is in seconds.
double Now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

// Drains whatever is queued and returns at once when the queue is empty, so the loop never sleeps
// here.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The result of RegisterClassExW is not checked, so a class already registered under the name is
// used as it stands.
const wchar_t* RegisterPlainClass(const wchar_t* name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
  return name;
}

}  // namespace

std::optional<BenchLayout> ParseLayout(const std::wstring& text) {
  int v[8];
  wchar_t tail = 0;
  // The trailing %lc makes any text after the eighth number count a ninth field, so
  // "1,2,3,4,5,6,7,8x" gives 9 and is rejected. Fewer numbers, or empty text (EOF), also fail the
  // != 8 test.
  if (swscanf(text.c_str(), L"%d,%d,%d,%d,%d,%d,%d,%d%lc", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
              &tail) != 8)
    return std::nullopt;
  return BenchLayout{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

std::optional<RECT> FindGameRect() {
  // Found by title alone, so the first top-level window carrying the sample game's title is taken.
  HWND game = FindWindowW(nullptr, Wide(sample_game::kTitle).c_str());
  RECT r{};
  if (!game || !GetWindowRect(game, &r)) return std::nullopt;
  return r;
}

FloorRun RunFloorLoop(const BenchLayout& l, const RECT& game, int flips, int delayMs, double seconds) {
  RegisterCanvasClass();
  // The overlay's own styles and layering: a topmost popup that never activates, layered
  // at alpha 225 and click-through.
  HWND overlay = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, RegisterPlainClass(L"DiffhawkBenchFloor"), L"",
                                 WS_POPUP | WS_CLIPCHILDREN, game.left + l.OverlayLeft, game.top + l.OverlayTop,
                                 l.OverlayWidth, l.OverlayHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLayered(overlay, 225, 0, true);
  HWND canvas = CreateWindowExW(0, kCanvasClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, l.OverlayWidth, l.OverlayHeight,
                                overlay, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetCanvasBackColor(canvas, GetSysColor(COLOR_BTNFACE));
  // The overlay was made without WS_VISIBLE, so this wait happens with it hidden.
  PumpFor(delayMs);

  FloorRun run;
  // Each iteration toggles visibility once, so an even count ends hidden: 5 becomes 6.
  run.Flips = flips + flips % 2;
  const double start = Now();
  const double cpuStart = ProcessCpuSeconds();
  // In seconds mode, time running out at an odd i allows one more pass. For example, time up with
  // i = 7 runs i = 7 and stops at 8, again ending hidden.
  for (int i = 0; seconds > 0 ? Now() - start < seconds || i % 2 != 0 : i < run.Flips; ++i) {
    const double t0 = Now();
    SetCanvasPicture(canvas, std::make_shared<const ByteString>(CaptureScreenRect(
                                 game.left + l.SnapshotLeft, game.top + l.SnapshotTop, l.SnapshotWidth, l.SnapshotHeight)));
    const double t1 = Now();
    ShowWindow(overlay, IsWindowVisible(overlay) ? SW_HIDE : SW_SHOWNOACTIVATE);
    const double t2 = Now();
    Pump();
    const double t3 = Now();
    run.CaptureSeconds += t1 - t0;
    run.ShowHideSeconds += t2 - t1;
    run.PumpSeconds += t3 - t2;
    // In seconds mode the count is the number of iterations actually run.
    if (seconds > 0) run.Flips = i + 1;
  }
  run.Seconds = Now() - start;
  run.CpuSeconds = ProcessCpuSeconds() - cpuStart;
  DestroyWindow(overlay);
  Pump();
  return run;
}

std::vector<double> TimeCaptures(const BenchLayout& l, const RECT& game, int count) {
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    const double start = Now();
    const ByteString picture = CaptureScreenRect(game.left + l.SnapshotLeft, game.top + l.SnapshotTop,
                                                 l.SnapshotWidth, l.SnapshotHeight);
    ms.push_back((Now() - start) * 1000.0);
    // One empty capture discards every timing, and the caller reports an empty result as failure.
    if (picture.empty()) return {};
  }
  return ms;
}

void RunIdleWindow(int seconds) {
  HWND window = CreateWindowExW(0, RegisterPlainClass(L"DiffhawkBenchIdle"), L"blink_bench idle",
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 240, 120, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  // One timer, once: the loop itself sleeps in GetMessage like any idle program.
  SetTimer(window, 1, static_cast<UINT>(seconds) * 1000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The one timer is the only way out of the loop. Other messages are dispatched without
    // TranslateMessage.
    if (msg.message == WM_TIMER) break;
    DispatchMessageW(&msg);
  }
  DestroyWindow(window);
}
