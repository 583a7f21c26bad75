// A watchdog for tests that could hang: the test feeds it as it makes progress; when no progress came for
// the given time it prints where every thread of the process is (a backtrace of each through gdb when gdb
// is installed, else each thread's name, state and kernel wait point) and ends the process with a failure.
#pragma once

#include <dirent.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace quillon::test {

class Watchdog {
 public:
  Watchdog(const char* what, int seconds) : name(what), limit(seconds) {
    watcher = std::thread([this] { Watch(); });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(lock);
      done = true;
    }
    wake.notify_all();
    watcher.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Progress: the next stage (a round) has begun.
  void Feed(long stage) {
    {
      std::lock_guard<std::mutex> guard(lock);
      current = stage;
      ++feeds;
    }
    wake.notify_all();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      const long seen = feeds;
      if (wake.wait_for(guard, std::chrono::seconds(limit), [&] { return done || feeds != seen; })) {
        if (done) return;
        continue;
      }
      std::fprintf(stderr, "watchdog: %s made no progress for %d s (stage %ld); the threads:\n", name, limit,
                   current);
      PrintThreads();
      std::fflush(nullptr);
      _exit(1);
    }
  }

  static void PrintThreads() {
    const pid_t self = getpid();
    DIR* tasks = opendir("/proc/self/task");
    if (tasks) {
      while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::string comm, wchan, stat;
        std::getline(std::ifstream(base + "/comm"), comm);
        std::getline(std::ifstream(base + "/wchan"), wchan);
        std::getline(std::ifstream(base + "/stat"), stat);
        const size_t close = stat.rfind(')');
        const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
        std::fprintf(stderr, "  thread %s (%s): state %c, waiting in %s\n", entry->d_name, comm.c_str(), state,
                     wchan.c_str());
      }
      closedir(tasks);
    }
    if (access("/usr/bin/gdb", X_OK) == 0) {
      prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
      const std::string command = "/usr/bin/gdb -p " + std::to_string(self) +
                                  " -batch -nx -ex 'thread apply all bt 25' </dev/null 1>&2 2>/dev/null";
      if (std::system(command.c_str()) != 0) std::fputs("watchdog: gdb could not attach\n", stderr);
    }
  }

  const char* name;
  int limit;
  std::mutex lock;
  std::condition_variable wake;
  bool done = false;
  long current = 0;
  long feeds = 0;
  std::thread watcher;
};

}  // namespace quillon::test
