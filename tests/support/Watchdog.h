// A watchdog for tests that could hang: if the guarded scope is not left within the limit, it prints every
// thread of the process (name, state, kernel wait channel) and aborts, so the test fails with a picture of
// where it stopped instead of running into the harness's timeout.
#pragma once

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace quillon::test {

inline void PrintThreads(FILE* out) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return;
  while (dirent* t = readdir(tasks)) {
    if (t->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + t->d_name;
    std::string name, wchan, stat;
    std::getline(std::ifstream(base + "/comm"), name);
    std::getline(std::ifstream(base + "/wchan"), wchan);
    std::getline(std::ifstream(base + "/stat"), stat);
    const size_t close = stat.rfind(')');
    const char state = close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
    std::fprintf(out, "  thread %s \"%s\" state %c wait %s\n", t->d_name, name.c_str(), state,
                 wchan.empty() ? "-" : wchan.c_str());
  }
  closedir(tasks);
}

class Watchdog {
 public:
  Watchdog(const char* what, std::chrono::seconds limit) : what(what) {
    thread = std::thread([this, limit] {
      std::unique_lock<std::mutex> lock(mutex);
      if (cv.wait_for(lock, limit, [this] { return done; })) return;
      std::fprintf(stderr, "watchdog: %s did not finish in %lld s; threads:\n", this->what,
                   static_cast<long long>(limit.count()));
      PrintThreads(stderr);
      std::fflush(stderr);
      std::abort();
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    cv.notify_all();
    thread.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  const char* what;
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::thread thread;
};

}  // namespace quillon::test
