// The editor as a host sees it, end to end: the built module loaded by our host, its editor opened in the
// ways Linux hosts open one, on an Xvfb of the bench's own, clicked with XTest. For each host style it
// reports how long effEditOpen blocks the host and how many X round trips it makes (first open in a fresh
// process, then a reopen), open -> fully painted, click -> the cell's pixels changed, the plug-in's CPU
// and round trips for that click on the host's thread, and an effEditIdle with nothing to do.
//
// How it measures: a second connection (its own thread) asks for damage of the whole screen and, after
// each damage, reads the editor's area back; fully painted is the first read that equals the picture the
// editor settles on, a click has shown when the cell's pixels differ from before. Round trips are counted
// by the replacement of Xlib's reply wait (tests/support/XRoundTrips.h); the plug-in's share on the host's
// thread is every reply waited for there that is not on the host's own connection. Each host style runs
// in a process of its own, so every first open is cold.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HostEditor.h"
#include "PrivateXServer.h"
#include "VstHost.h"
#include "XRoundTrips.h"

using quillon::host::EditorMode;
using quillon::host::EditorWindow;
using quillon::host::Plugin;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 562;
constexpr int kHeight = 686;
constexpr int kPlaceX = 40;
constexpr int kPlaceY = 40;
// The routing grid inside the panel: 128 x 128 cells of 4 x 4 pixels from (25, 70).
constexpr int kGridX = 25;
constexpr int kGridY = 70;
constexpr int kClicks = 8;
constexpr int kIdleCalls = 200;
constexpr int kRuns = 3;  // per host style; the table shows each figure's median

struct Style {
  const char* name;
  EditorMode mode;
  int idlePeriodMs;  // 0: the host sends no effEditIdle
};

const Style kStyles[] = {
    {"Ardour 30/s", EditorMode::kArdour, 33},    {"Qtractor 15/s", EditorMode::kQtractor, 67},
    {"MusE 24/s", EditorMode::kMusE, 42},        {"no idle calls", EditorMode::kBare, 0},
    {"Ardour at 1 kHz", EditorMode::kArdour, 1},
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int64_t CpuNs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
int64_t ThreadCpuNs() { return CpuNs(CLOCK_THREAD_CPUTIME_ID); }
int64_t ProcessCpuNs() { return CpuNs(CLOCK_PROCESS_CPUTIME_ID); }

uint64_t Hash(const XImage* image) {
  uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < image->height; ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(image->data) + y * image->bytes_per_line;
    const int bytes = image->width * image->bits_per_pixel / 8;
    for (int i = 0; i < bytes; ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

// Reads an area of the screen after every damage, on a connection and thread of its own.
class Watcher {
 public:
  Watcher() : display(XOpenDisplay(nullptr)) {
    if (!display) return;
    int error = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &error)) {
      XCloseDisplay(display);
      display = nullptr;
      return;
    }
    damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    ShareMemory();
    XSync(display, False);
    thread = std::thread([this] { Run(); });
  }
  ~Watcher() {
    stop.store(true);
    if (thread.joinable()) thread.join();
    if (!display) return;
    UnshareMemory();
    XCloseDisplay(display);
  }
  bool Valid() const { return display != nullptr; }
  Display* GetDisplay() const { return display; }

  struct Sample {
    Clock::time_point time;
    uint64_t hash;
  };
  // From now on every damage reads (x, y, w, h) of the screen; the samples so far are dropped.
  void Watch(int x, int y, int w, int h) {
    std::lock_guard<std::mutex> guard(lock);
    area = {x, y, w, h};
    samples.clear();
    readNow.store(true);
  }
  std::vector<Sample> Samples() {
    std::lock_guard<std::mutex> guard(lock);
    return samples;
  }
  size_t Count() {
    std::lock_guard<std::mutex> guard(lock);
    return samples.size();
  }
  // The latest read, after one more round of the server (so everything drawn so far is in it).
  uint64_t Current() {
    const size_t before = Count();
    readNow.store(true);
    for (int i = 0; i < 2000 && Count() == before; ++i) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::lock_guard<std::mutex> guard(lock);
    return samples.empty() ? 0 : samples.back().hash;
  }
  int64_t CpuNs() const { return cpu.load(); }

 private:
  struct Area {
    int x = 0, y = 0, w = 1, h = 1;
  };
  void Run() {
    const int64_t start = ThreadCpuNs();
    while (!stop.load()) {
      bool damaged = readNow.exchange(false);
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == damageEvent + XDamageNotify) damaged = true;
      }
      if (damaged) {
        XDamageSubtract(display, damage, None, None);
        Area a;
        {
          std::lock_guard<std::mutex> guard(lock);
          a = area;
        }
        const Clock::time_point when = Clock::now();
        uint64_t h = 0;
        if (Read(a, h)) {
          std::lock_guard<std::mutex> guard(lock);
          samples.push_back({when, h});
        }
        cpu.store(ThreadCpuNs() - start);
        continue;
      }
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 1);
    }
  }

  // Through shared memory when the server offers it: a read of the whole editor then keeps the server
  // busy for a fraction of the time a plain XGetImage does (the editor's own requests wait behind it).
  bool Read(const Area& a, uint64_t& hash) {
    if (shared && a.w == shared->width && a.h == shared->height) {
      if (!XShmGetImage(display, DefaultRootWindow(display), shared, a.x, a.y, AllPlanes)) return false;
      hash = Hash(shared);
      return true;
    }
    XImage* image = XGetImage(display, DefaultRootWindow(display), a.x, a.y, static_cast<unsigned>(a.w),
                              static_cast<unsigned>(a.h), AllPlanes, ZPixmap);
    if (!image) return false;
    hash = Hash(image);
    XDestroyImage(image);
    return true;
  }
  void ShareMemory() {
    if (!XShmQueryExtension(display)) return;
    const int screen = DefaultScreen(display);
    shared = XShmCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                             ZPixmap, nullptr, &segment, kWidth, kHeight);
    if (!shared) return;
    segment.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(shared->bytes_per_line) * shared->height, IPC_CREAT | 0600);
    segment.shmaddr = shared->data = segment.shmid >= 0 ? static_cast<char*>(shmat(segment.shmid, nullptr, 0)) : nullptr;
    segment.readOnly = False;
    if (!segment.shmaddr || segment.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(display, &segment)) {
      XDestroyImage(shared);
      shared = nullptr;
      return;
    }
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides detach
  }
  void UnshareMemory() {
    if (!shared) return;
    XShmDetach(display, &segment);
    XSync(display, False);
    shmdt(segment.shmaddr);
    shared->data = nullptr;
    XDestroyImage(shared);
    shared = nullptr;
  }

  Display* display;
  XShmSegmentInfo segment{};
  XImage* shared = nullptr;
  int damageEvent = 0;
  Damage damage = 0;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> readNow{false};
  std::atomic<int64_t> cpu{0};
  std::mutex lock;
  Area area;
  std::vector<Sample> samples;
};

// The plug-in's share of the host's thread: CPU and round trips spent inside its calls.
struct PluginShare {
  int64_t cpuNs = 0;
  long roundTrips = 0;
  long calls = 0;
};

// The host's GUI thread: pumps its connection (delivering as the style does) and sends effEditIdle at the
// style's rate, measuring what the plug-in does inside.
class HostLoop {
 public:
  HostLoop(EditorWindow& w, Plugin& p, int periodMs) : window(w), plugin(p), period(periodMs) {}

  template <typename Predicate>
  bool RunUntil(double ms, Predicate done) {
    const Clock::time_point end = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(ms * 1000));
    while (!done()) {
      Display* d = window.GetDisplay();
      while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        Measured([&] { window.Deliver(event); });
      }
      const Clock::time_point now = Clock::now();
      if (period > 0 && now >= nextIdle) {
        Measured([&] { plugin.Dispatch(effEditIdle); });
        ++share.calls;
        nextIdle = std::max(nextIdle + std::chrono::milliseconds(period), now);
      }
      if (done() || Clock::now() >= end) break;
      // Sleeps until the next event, the next tick or 0.2 ms (the done() condition is seen that soon).
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, 0);
      if (!(fd.revents & POLLIN)) {
        const auto wait = std::min<Clock::duration>(std::chrono::microseconds(200),
                                                    period > 0 ? nextIdle - Clock::now() : Clock::duration::max());
        if (wait > Clock::duration::zero()) std::this_thread::sleep_for(wait);
      }
    }
    return done();
  }
  void RunFor(double ms) {
    RunUntil(ms, [] { return false; });
  }
  // The host's first tick comes as soon as its loop runs again after the open.
  void IdleNow() { nextIdle = Clock::now(); }

  template <typename Call>
  void Measured(Call call) {
    Display* own = window.GetDisplay();
    const int64_t cpu = ThreadCpuNs();
    const long trips = quillon::xcount::ThreadRoundTrips() - quillon::xcount::ThreadRoundTrips(own);
    call();
    share.cpuNs += ThreadCpuNs() - cpu;
    share.roundTrips += quillon::xcount::ThreadRoundTrips() - quillon::xcount::ThreadRoundTrips(own) - trips;
  }
  PluginShare share;

 private:
  EditorWindow& window;
  Plugin& plugin;
  int period;
  Clock::time_point nextIdle = Clock::now();
};

struct OpenFigures {
  double blockMs = 0;   // effEditOpen's wall time
  long roundTrips = 0;  // inside effEditOpen
  double paintedMs = -1;  // effEditOpen's start -> the settled picture first on screen
};

// Opens the editor (watching the whole editor area), runs the host until the picture has settled for
// settleMs, and finds when the settled picture first appeared.
OpenFigures OpenAndPaint(EditorWindow& window, Plugin& plugin, HostLoop& loop, Watcher& watcher) {
  OpenFigures f;
  watcher.Watch(kPlaceX, kPlaceY, kWidth, kHeight);
  watcher.Current();  // the picture before, read while the editor is not yet asking anything of the server
  Display* own = window.GetDisplay();
  const Clock::time_point start = Clock::now();
  loop.Measured([&] {
    const long trips = quillon::xcount::ThreadRoundTrips() - quillon::xcount::ThreadRoundTrips(own);
    const Clock::time_point t = Clock::now();
    window.Open(plugin);
    f.blockMs = Ms(Clock::now() - t);
    // The host's own requests of the open (its windows, effEditGetRect's resize) are on its connection.
    f.roundTrips = quillon::xcount::ThreadRoundTrips() - quillon::xcount::ThreadRoundTrips(own) - trips;
  });
  loop.IdleNow();
  // Settled: no new picture for 400 ms (the first full refresh and any late repaint included).
  size_t seen = 0;
  Clock::time_point quietSince = Clock::now();
  loop.RunUntil(5000, [&] {
    const size_t n = watcher.Count();
    if (n != seen) {
      seen = n;
      quietSince = Clock::now();
    }
    return n > 0 && Clock::now() - quietSince > std::chrono::milliseconds(400);
  });
  const uint64_t settled = watcher.Current();
  for (const Watcher::Sample& s : watcher.Samples())
    if (s.hash == settled) {
      f.paintedMs = Ms(s.time - start);
      break;
    }
  return f;
}

struct ClickFigures {
  std::vector<double> latencyMs;
  std::vector<double> cpuMs;
  std::vector<long> roundTrips;
};

// Clicks kClicks unconnected cells, one at a time at an arbitrary moment of the host's tick.
ClickFigures Clicks(EditorWindow& window, HostLoop& loop, Watcher& watcher, bool hostHandles) {
  ClickFigures f;
  Display* xtest = watcher.GetDisplay() ? XOpenDisplay(nullptr) : nullptr;
  if (!xtest) return f;
  std::srand(19);
  for (int i = 0; i < kClicks; ++i) {
    const int column = 10 + i * 13, row = 20 + i * 11;
    const int cx = kPlaceX + kGridX + column * 4 + 2, cy = kPlaceY + kGridY + row * 4 + 2;
    // The pointer first: what hovering draws is in the picture before the press.
    XTestFakeMotionEvent(xtest, -1, cx, cy, 0);
    XFlush(xtest);
    // A moment of the host's tick that is not tied to it, and far from the last click (no double click).
    loop.RunFor(400 + std::rand() % 97);
    watcher.Watch(cx - 1, cy - 1, 2, 2);
    const uint64_t before = watcher.Current();
    const PluginShare share = loop.share;
    const int64_t processCpu = ProcessCpuNs();
    const int64_t watcherCpu = watcher.CpuNs();
    const int64_t hostCpu = ThreadCpuNs();
    const long displayTrips = quillon::xcount::RoundTrips() - quillon::xcount::RoundTrips(window.GetDisplay()) -
                              quillon::xcount::RoundTrips(xtest) - quillon::xcount::RoundTrips(watcher.GetDisplay());
    XTestFakeButtonEvent(xtest, 1, True, 0);
    XTestFakeButtonEvent(xtest, 1, False, 0);
    XFlush(xtest);
    const Clock::time_point clicked = Clock::now();
    Clock::time_point shown{};
    const bool changed = loop.RunUntil(3000, [&] {
      for (const Watcher::Sample& s : watcher.Samples())
        if (s.hash != before && s.time > clicked) {
          shown = s.time;
          return true;
        }
      return false;
    });
    if (!changed) continue;
    f.latencyMs.push_back(Ms(shown - clicked));
    if (hostHandles) {
      f.cpuMs.push_back((loop.share.cpuNs - share.cpuNs) / 1e6);
      f.roundTrips.push_back(loop.share.roundTrips - share.roundTrips);
    } else {
      // The idle thread handled it: the process's CPU but the host's and the watcher's threads.
      const int64_t others = (ThreadCpuNs() - hostCpu) + (watcher.CpuNs() - watcherCpu);
      f.cpuMs.push_back((ProcessCpuNs() - processCpu - others) / 1e6);
      f.roundTrips.push_back(quillon::xcount::RoundTrips() - quillon::xcount::RoundTrips(window.GetDisplay()) -
                             quillon::xcount::RoundTrips(xtest) - quillon::xcount::RoundTrips(watcher.GetDisplay()) -
                             displayTrips);
    }
  }
  XCloseDisplay(xtest);
  return f;
}

struct IdleFigures {
  double wallUs = -1;
  double cpuUs = -1;
  double roundTrips = -1;
};

// effEditIdle with nothing to do, back to back.
IdleFigures NoOpIdle(EditorWindow& window, Plugin& plugin, HostLoop& loop) {
  IdleFigures f;
  loop.RunFor(300);
  Display* own = window.GetDisplay();
  const long trips = quillon::xcount::ThreadRoundTrips() - quillon::xcount::ThreadRoundTrips(own);
  const int64_t cpu = ThreadCpuNs();
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kIdleCalls; ++i) plugin.Dispatch(effEditIdle);
  f.wallUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kIdleCalls;
  f.cpuUs = (ThreadCpuNs() - cpu) / 1e3 / kIdleCalls;
  f.roundTrips =
      static_cast<double>(quillon::xcount::ThreadRoundTrips() - quillon::xcount::ThreadRoundTrips(own) - trips) /
      kIdleCalls;
  return f;
}

template <typename T>
double Mean(const std::vector<T>& v) {
  if (v.empty()) return -1;
  double sum = 0;
  for (const T& x : v) sum += static_cast<double>(x);
  return sum / static_cast<double>(v.size());
}
template <typename T>
double Max(const std::vector<T>& v) {
  return v.empty() ? -1 : static_cast<double>(*std::max_element(v.begin(), v.end()));
}

std::string Figure(double value, const char* format) {
  if (value < 0) return "-";
  char text[32];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// The figures of one run of a host style, as the table prints them (-1: none).
struct Row {
  double openMs, openTrips, paintedMs;
  double reopenMs, reopenTrips, repaintedMs;
  double clickMeanMs, clickMaxMs, clickCpuMeanMs, clickCpuMaxMs, clickTrips;
  double idleWallUs, idleCpuUs, idleTrips;
  double clicksShown;
};
constexpr int kFigures = sizeof(Row) / sizeof(double);

// One host style in this (fresh) process.
bool RunStyle(const Style& style, const char* pluginPath, Row& row) {
  std::string error;
  std::unique_ptr<Plugin> plugin = Plugin::Load(pluginPath, {}, &error);
  if (!plugin) {
    std::printf("%-16s cannot load %s: %s\n", style.name, pluginPath, error.c_str());
    return false;
  }
  plugin->Start();
  Watcher watcher;
  EditorWindow window(style.mode, kWidth, kHeight);
  if (!watcher.Valid() || !window.Valid()) {
    std::printf("%-16s no X server or no DAMAGE extension\n", style.name);
    return false;
  }
  window.SetIdlePeriodMs(style.idlePeriodMs);
  window.Move(kPlaceX, kPlaceY);
  HostLoop loop(window, *plugin, style.idlePeriodMs);

  const OpenFigures cold = OpenAndPaint(window, *plugin, loop, watcher);
  const ClickFigures clicks = Clicks(window, loop, watcher, style.idlePeriodMs > 0);
  const IdleFigures idle = style.idlePeriodMs > 0 ? NoOpIdle(window, *plugin, loop) : IdleFigures{};
  window.Close(*plugin);
  loop.RunFor(100);
  const OpenFigures warm = OpenAndPaint(window, *plugin, loop, watcher);
  window.Close(*plugin);
  loop.RunFor(50);
  row = Row{cold.blockMs,
            static_cast<double>(cold.roundTrips),
            cold.paintedMs,
            warm.blockMs,
            static_cast<double>(warm.roundTrips),
            warm.paintedMs,
            Mean(clicks.latencyMs),
            Max(clicks.latencyMs),
            Mean(clicks.cpuMs),
            Max(clicks.cpuMs),
            Max(clicks.roundTrips),
            idle.wallUs,
            idle.cpuUs,
            idle.roundTrips,
            static_cast<double>(clicks.latencyMs.size())};
  return true;
}

// Runs the style in a child process and reads its figures back.
bool RunInChild(const Style& style, const char* pluginPath, Row& row) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    Row mine{};
    const bool ok = RunStyle(style, pluginPath, mine);
    std::fflush(stdout);
    if (ok && write(fds[1], &mine, sizeof(mine)) != static_cast<ssize_t>(sizeof(mine))) _exit(1);
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  const bool read = child > 0 && ::read(fds[0], &row, sizeof(row)) == static_cast<ssize_t>(sizeof(row));
  close(fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each figure's median over the runs (-1 when a run had none).
Row Median(std::vector<Row> runs) {
  Row median{};
  auto* out = reinterpret_cast<double*>(&median);
  for (int f = 0; f < kFigures; ++f) {
    std::vector<double> values;
    for (const Row& r : runs) values.push_back(reinterpret_cast<const double*>(&r)[f]);
    std::sort(values.begin(), values.end());
    out[f] = values.empty() ? -1 : values[values.size() / 2];
  }
  return median;
}

void PrintRow(const char* name, const Row& r) {
  std::printf("%-16s %8s %5s %9s | %8s %5s %9s | %7s %7s %7s %7s %5s | %7s %7s %5s\n", name,
              Figure(r.openMs, "%.2f").c_str(), Figure(r.openTrips, "%.0f").c_str(), Figure(r.paintedMs, "%.1f").c_str(),
              Figure(r.reopenMs, "%.2f").c_str(), Figure(r.reopenTrips, "%.0f").c_str(),
              Figure(r.repaintedMs, "%.1f").c_str(), Figure(r.clickMeanMs, "%.1f").c_str(),
              Figure(r.clickMaxMs, "%.1f").c_str(), Figure(r.clickCpuMeanMs, "%.3f").c_str(),
              Figure(r.clickCpuMaxMs, "%.3f").c_str(), Figure(r.clickTrips, "%.0f").c_str(),
              Figure(r.idleWallUs, "%.1f").c_str(), Figure(r.idleCpuUs, "%.1f").c_str(),
              Figure(r.idleTrips, "%.2f").c_str());
  if (r.clicksShown >= 0 && r.clicksShown < kClicks)
    std::printf("%-16s   only %.0f of %d clicks showed within 3 s\n", "", r.clicksShown, kClicks);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = std::getenv("QUILLON_PLUGIN");
  if (!path || !*path) path = QUILLON_BENCH_PLUGIN;
  quillon::test::PrivateXServer server("1280x1024x24", quillon::test::TestFontPath());
  if (!server.Running()) {
    std::printf("bench_editor: skipped, cannot start Xvfb\n");
    return 0;
  }
  setenv("DISPLAY", server.Name().c_str(), 1);
  if (!quillon::xcount::Counting()) {
    std::printf("bench_editor: the round-trip counter is not in use; figures would be wrong\n");
    return 1;
  }
  const std::string only = argc > 1 ? argv[1] : "";
  double load = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0;
    std::fclose(f);
  }
  std::printf("bench_editor: %s on Xvfb %s (1280x1024x24), %u cores, load average %.2f\n", path,
              server.Name().c_str(), std::thread::hardware_concurrency(), load);
  std::printf("%-16s %8s %5s %9s | %8s %5s %9s | %7s %7s %7s %7s %5s | %7s %7s %5s\n", "", "open", "open",
              "painted", "reopen", "reop", "repaint", "click", "click", "cpu", "cpu", "click", "idle", "idle",
              "idle");
  std::printf("%-16s %8s %5s %9s | %8s %5s %9s | %7s %7s %7s %7s %5s | %7s %7s %5s\n", "host style", "ms", "rt",
              "ms", "ms", "rt", "ms", "ms avg", "ms max", "ms avg", "ms max", "rt", "us wall", "us cpu", "rt");
  int failures = 0;
  for (const Style& style : kStyles) {
    if (!only.empty() && only != style.name) continue;
    // A process per run: each first open is the first in its process.
    std::vector<Row> runs;
    for (int run = 0; run < kRuns; ++run) {
      Row row{};
      if (RunInChild(style, path, row)) runs.push_back(row);
    }
    if (runs.empty()) {
      std::printf("%-16s failed\n", style.name);
      ++failures;
      continue;
    }
    PrintRow(style.name, Median(runs));
    std::fflush(stdout);
  }
  std::printf(
      "Medians of 3 runs. open/reopen: effEditOpen's wall time and the plug-in's round trips inside it; painted: effEditOpen's start\n"
      "-> the settled picture first on screen; click: XTest press -> the cell's pixels changed; cpu and rt of a\n"
      "click: inside the host's calls from the press to the change (no idle calls: the idle thread's); idle:\n"
      "an effEditIdle with nothing to do. The full grid's drawing is in bench_matrix.\n");
  return failures ? 1 : 0;
}
