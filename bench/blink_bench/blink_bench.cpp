// The Windows half of scripts/bench; each command prints its figures as "name value" lines.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

#include "floor_loops.h"
#include "process_resources.h"
#include "remote_diffhawk.h"

namespace {

// Printed to stderr with exit code 2 for a missing or unknown command, and to stdout with exit
// code 0 when help is asked for.
const char kUsage[] =
    "usage: blink_bench COMMAND [options]\n"
    "\n"
    "Commands on the running Diffhawk.exe:\n"
    "  ready [--timeout-ms N]   wait until its start button is enabled\n"
    "  period TEXT              type TEXT into the period's combo box\n"
    "  start | stop             press F3 and wait until the flicker is on / off (and hidden)\n"
    "  resources                its working set and GDI objects\n"
    "\n"
    "Floors, each in this process (the sample game must be up):\n"
    "  floor --layout L (--flips N | --seconds S) [--delay-ms N]\n"
    "                           the one-thread blink loop: N blinks, or S seconds of blinks, of\n"
    "                           capture, paint, show/hide; also its own processor time\n"
    "  capture --layout L --count N\n"
    "                           N captures of the snapshot rectangle, timed\n"
    "  idle --seconds N         a plain window idling for N seconds\n"
    "\n"
    "L is the layout as the server sends it: W,H,top,left,snapTop,snapLeft,snapW,snapH.\n";

int Fail(const char* message) {
  std::fprintf(stderr, "blink_bench: %s\n", message);
  return 1;
}

// Nearest rank with rounding: with 200 timings, 0.95 gives index 0.95*199+0.5 = 189.55, truncated
// to 189 of the sorted copy. The vector must not be empty, which is why Run checks the captures
// before calling it.
double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

struct Options {
  std::vector<std::wstring> words;
  std::map<std::wstring, std::wstring> named;

  // A value that is given but is not a number reads as 0 through _wtoi, not as the fallback.
  int Number(const wchar_t* name, int fallback) const {
    auto it = named.find(name);
    return it == named.end() ? fallback : _wtoi(it->second.c_str());
  }
};

// An argument starting with "--" takes the next argument as its value, and a repeated name keeps
// the last value. A "--" argument with nothing after it becomes a word, which is how "--help" can
// reach words at all.
Options Parse(int argc, wchar_t** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg.rfind(L"--", 0) == 0 && i + 1 < argc) {
      o.named[arg.substr(2)] = argv[++i];
    } else {
      o.words.push_back(arg);
    }
  }
  return o;
}

int Run(const Options& o) {
  const std::wstring command = o.words.empty() ? L"" : o.words[0];

  if (command == L"floor" || command == L"capture") {
    // A missing --layout is parsed as empty text, which ParseLayout rejects like any malformed
    // layout.
    auto layout = ParseLayout(o.named.count(L"layout") ? o.named.at(L"layout") : L"");
    if (!layout) return Fail("--layout takes eight numbers separated by commas");
    auto game = FindGameRect();
    if (!game) return Fail("the sample game's window is not up");
    if (command == L"floor") {
      // Defaults are 1000 flips after a 1000 ms wait. --seconds 0, or no --seconds, counts flips
      // instead of time.
      const FloorRun run = RunFloorLoop(*layout, *game, o.Number(L"flips", 1000), o.Number(L"delay-ms", 1000),
                                        o.Number(L"seconds", 0));
      // The rate is blinks per wall-clock second. The processor time is shown in ms.
      std::printf("floor_flips %d\nfloor_seconds %.4f\nfloor_rate %.2f\nfloor_cpu_ms %.3f\n", run.Flips, run.Seconds,
                  run.Flips / run.Seconds, run.CpuSeconds * 1000);
      // Per blink, in ms: where the floor's time goes.
      std::printf("floor_capture_ms %.3f\nfloor_show_hide_ms %.3f\nfloor_pump_ms %.3f\n",
                  run.CaptureSeconds * 1000 / run.Flips, run.ShowHideSeconds * 1000 / run.Flips,
                  run.PumpSeconds * 1000 / run.Flips);
      return 0;
    }
    // The capture command's default is 200 timed captures.
    const std::vector<double> ms = TimeCaptures(*layout, *game, o.Number(L"count", 200));
    if (ms.empty()) return Fail("a capture came back empty");
    std::printf("capture_median_ms %.4f\ncapture_p95_ms %.4f\n", Percentile(ms, 0.5), Percentile(ms, 0.95));
    return 0;
  }
  if (command == L"idle") {
    RunIdleWindow(o.Number(L"seconds", 20));
    return 0;
  }

  // Only ready honours --timeout-ms (default 30 s). Every other Diffhawk command expects the
  // program to be up already and waits at most 5 s.
  auto app = WaitDiffhawkReady(command == L"ready" ? o.Number(L"timeout-ms", 30000) : 5000);
  if (!app) return Fail("no running Diffhawk with its start button enabled");
  if (command == L"ready") {
    std::printf("process_id %lu\n", app->ProcessId);
    return 0;
  }
  if (command == L"period") {
    if (o.words.size() != 2) return Fail("period takes one text");
    return SetPeriodText(*app, o.words[1]) ? 0 : Fail("the combo box did not take the period");
  }
  if (command == L"start" || command == L"stop") {
    const bool running = command == L"start";
    return ToggleFlicker(*app, running, 10000) ? 0 : Fail("F3 did not switch the flicker");
  }
  if (command == L"resources") {
    auto resources = ResourcesOf(app->ProcessId);
    if (!resources) return Fail("cannot open Diffhawk's process");
    std::printf("working_set_kb %llu\ngdi_objects %d\n", resources->WorkingSetBytes / 1024, resources->GdiObjects);
    return 0;
  }
  // An unknown command ends here; an empty one never reaches Run.
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const Options o = Parse(argc, argv);
  // The check on words[0] only matches "--help" given as the last argument, since an earlier one
  // would take the next argument as its value.
  if (o.words.empty() || o.words[0] == L"--help" || o.words[0] == L"help") {
    std::fputs(kUsage, o.words.empty() ? stderr : stdout);
    return o.words.empty() ? 2 : 0;
  }
  return Run(o);
}
