// Watches the X server for the windows of one Wine process being mapped and unmapped (a
// Wine window's X window is mapped while it is shown) and prints how often and how evenly
// that happened. It waits in select() and asks nothing of Wine, so watching costs the
// watched program nothing but the X server's notices.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/resource.h>
#include <dirent.h>
#include <sys/select.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Printed with exit code 2 whenever Parse rejects the arguments.
const char kUsage[] =
    "usage: blink_watch --pid PID [--skip N] (--seconds S | --flips N | --until-exit) [--timeout S]\n"
    "\n"
    "Counts the MapNotify and UnmapNotify events of the top-level X windows whose _NET_WM_PID\n"
    "is PID (a Wine process sets it to its own process id). The first N events are skipped;\n"
    "then it records until S seconds have passed since the first recorded one, or N have been\n"
    "recorded, or the process has ended; --timeout (default 600) bounds the whole watch.\n"
    "Prints \"name value\" lines: flips, span_ms, rate (phases per second), the median, p95\n"
    "and largest phase in ms, the number of windows that flipped, its own CPU time and, unless\n"
    "the process ended, the process's CPU time from the first recorded event to the last.\n";

// A seconds or flips value of 0 means unset. Parse accepts nothing without a pid and at least one
// of seconds, flips or untilExit.
struct Options {
  long pid = 0;
  long skip = 0;
  double seconds = 0;
  long flips = 0;
  bool untilExit = false;
  double timeout = 600;
};

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Gone, or a zombie not yet reaped by the script that started it.
bool ProcessEnded(long pid) {
  // The state letter sits two characters after the last ')', found from the right because the
  // command name inside the parentheses may itself hold ')'. An unreadable file counts as ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

// Time on a processor of all the process's threads, in ns; negative when it cannot be read.
double ProcessCpuNs(long pid) {
  // The first field of each thread's schedstat is its time on a processor in ns. A thread whose
  // file cannot be read adds nothing.
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(task.c_str());
  if (!dir) return -1;
  double ns = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream stat(task + "/" + entry->d_name + "/schedstat");
    double run = 0;
    if (stat >> run) ns += run;
  }
  closedir(dir);
  return ns;
}

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Returns -1 when the property is missing, of another format or not a single item. Xlib hands
// 32-bit properties back as longs, hence the unsigned long read.
long PidOf(Display* display, Window window, Atom netWmPid) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
          Success &&
      data && format == 32 && items == 1)
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return pid;
}

// Same nearest-rank rule as in blink_bench, except that an empty list yields 0, as happens with
// fewer than two recorded events.
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[at];
}

// An unknown argument, or an option with no value after it, rejects the whole command line.
bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--until-exit") o.untilExit = true;
    else if (a == "--pid" && hasValue) o.pid = std::atol(argv[++i]);
    else if (a == "--skip" && hasValue) o.skip = std::atol(argv[++i]);
    else if (a == "--seconds" && hasValue) o.seconds = std::atof(argv[++i]);
    else if (a == "--flips" && hasValue) o.flips = std::atol(argv[++i]);
    else if (a == "--timeout" && hasValue) o.timeout = std::atof(argv[++i]);
    else return false;
  }
  return o.pid > 0 && (o.seconds > 0 || o.flips > 0 || o.untilExit);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fputs("blink_watch: cannot open the display\n", stderr);
    return 1;
  }
  // A window may be gone before its property is read.
  XSetErrorHandler(IgnoreXError);
  const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  // Notices for the root window's children are those of the top-level windows, which is all the
  // usage promises to count.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  // Each window's owner is looked up once, at its first event, and cached; -1 is cached too for
  // windows with no readable pid.
  std::map<Window, long> owners;
  std::map<Window, long> flipsPerWindow;
  std::vector<double> at;
  long seen = 0;
  double cpuAtFirst = -1, cpuAtLast = -1;
  const double deadline = NowMs() + o.timeout * 1000;
  bool ended = false;
  bool done = false;
  while (!done) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != MapNotify && event.type != UnmapNotify) continue;
      const double now = NowMs();
      const Window window = event.type == MapNotify ? event.xmap.window : event.xunmap.window;
      auto owner = owners.find(window);
      if (owner == owners.end()) owner = owners.emplace(window, PidOf(display, window, netWmPid)).first;
      // Once done is set, the rest of the pending events are drained but ignored.
      if (owner->second != o.pid || done) continue;
      // Only events of the watched process count toward --skip.
      if (++seen <= o.skip) continue;
      // The process's CPU reading is taken at the first recorded event, so the printed figure
      // covers recorded events only.
      if (at.empty()) cpuAtFirst = ProcessCpuNs(o.pid);
      at.push_back(now);
      ++flipsPerWindow[window];
      if (o.flips > 0 && static_cast<long>(at.size()) >= o.flips) done = true;
      // Seconds are measured from the first recorded event, not from the watch's start.
      if (o.seconds > 0 && now - at.front() >= o.seconds * 1000) done = true;
    }
    if (done) cpuAtLast = ProcessCpuNs(o.pid);
    if (done || ended) break;
    const double now = NowMs();
    if (now >= deadline) {
      std::fputs("blink_watch: timed out\n", stderr);
      break;
    }
    if (o.untilExit && ProcessEnded(o.pid)) {
      // Whatever the process sent the X server before it ended is in by now; one round
      // trip brings the last notices here.
      struct timespec pause = {0, 200 * 1000 * 1000};
      nanosleep(&pause, nullptr);
      XSync(display, False);
      // The next pass drains what the sync brought in and then leaves the loop, since ended is
      // set.
      ended = true;
      continue;
    }
    const int fd = ConnectionNumber(display);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    // Short waits only while a process's end is to be noticed.
    const double waitMs = o.untilExit ? 50 : std::min(deadline - now, 1000.0);
    timeval wait{static_cast<time_t>(waitMs / 1000), static_cast<suseconds_t>(std::fmod(waitMs, 1000.0) * 1000)};
    select(fd + 1, &readable, nullptr, nullptr, &wait);
  }

  std::vector<double> phases;
  // n recorded events give n-1 phases between them.
  for (std::size_t i = 1; i < at.size(); ++i) phases.push_back(at[i] - at[i - 1]);
  const double span = at.size() > 1 ? at.back() - at.front() : 0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  std::printf("flips %zu\nspan_ms %.3f\nrate %.2f\n", at.size(), span,
              span > 0 ? static_cast<double>(phases.size()) / span * 1000 : 0.0);
  std::printf("phase_median_ms %.3f\nphase_p95_ms %.3f\nphase_max_ms %.3f\n", Percentile(phases, 0.5),
              Percentile(phases, 0.95), phases.empty() ? 0.0 : *std::max_element(phases.begin(), phases.end()));
  std::printf("windows %zu\nwatch_cpu_ms %.1f\n", flipsPerWindow.size(), cpuMs);
  // cpuAtLast is read only when done was reached, so a watch ended by the process's exit or by the
  // timeout prints no process CPU.
  if (cpuAtFirst >= 0 && cpuAtLast >= 0) std::printf("process_cpu_ms %.3f\n", (cpuAtLast - cpuAtFirst) / 1e6);
  XCloseDisplay(display);
  // Exit code 1 when no event of the process was recorded.
  return at.empty() ? 1 : 0;
}
