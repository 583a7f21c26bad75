// Catching a hang: work runs in a child process (or under a watchdog thread) with a deadline. When the
// deadline passes, the threads of the hung process are printed (a backtrace of each through gdb when it is
// installed, else each thread's name, state and kernel wait channel from /proc) and the process is
// killed, so that the test fails with a picture of where it hung instead of running into CTest's timeout.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quillon::test {

inline std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Every thread of pid on standard error.
inline void PrintThreads(pid_t pid) {
  std::fprintf(stderr, "---- threads of process %d ----\n", static_cast<int>(pid));
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  if (DIR* dir = opendir(task.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const std::string base = task + "/" + entry->d_name;
      std::fprintf(stderr, "thread %s (%s): wchan %s, stat %s\n", entry->d_name, ReadLine(base + "/comm").c_str(),
                   ReadLine(base + "/wchan").c_str(), ReadLine(base + "/stat").c_str());
    }
    closedir(dir);
  }
  if (access("/usr/bin/gdb", X_OK) == 0) {
    std::fflush(stderr);
    const std::string command = "/usr/bin/gdb -p " + std::to_string(pid) +
                                " -batch -nx -ex 'set pagination off' -ex 'thread apply all bt 30' </dev/null 1>&2";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "(gdb could not attach)\n");
  }
  std::fprintf(stderr, "---- end of threads ----\n");
  std::fflush(stderr);
}

struct ChildOutcome {
  bool hung = false;
  int status = 0;  // waitpid's status when it ended
  std::string log;  // the end of the child's standard error, when captured
  bool Exited(int code) const { return !hung && WIFEXITED(status) && WEXITSTATUS(status) == code; }
  std::string Describe() const {
    if (hung) return "hung (threads printed above)" + Log();
    if (WIFSIGNALED(status)) return std::string("killed by signal ") + strsignal(WTERMSIG(status)) + Log();
    if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status)) + Log();
    return "ended oddly";
  }
  std::string Log() const { return log.empty() ? "" : "; the end of its standard error:\n" + log; }
};

// Runs work() in a child process, whose exit code is work's result. Call it before the test process has
// threads of its own (ThreadSanitizer does not follow a fork of a threaded process). With captureStderr
// the child's standard error goes to a file instead, and its last 8 KiB come back in the outcome's log
// (for work that prints a line per cycle but matters only when it fails).
inline ChildOutcome RunInChild(const std::function<int()>& work, int seconds, bool captureStderr = false) {
  ChildOutcome outcome;
  char logPath[] = "/tmp/quillon-child-XXXXXX";
  const int logFile = captureStderr ? mkstemp(logPath) : -1;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    outcome.status = -1;
    return outcome;
  }
  if (child == 0) {
    if (logFile >= 0) dup2(logFile, 2);
    const int code = work();
    std::fflush(nullptr);
    _exit(code);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (waitpid(child, &outcome.status, WNOHANG) == child) break;
    if (std::chrono::steady_clock::now() >= end) {
      outcome.hung = true;
      PrintThreads(child);
      kill(child, SIGKILL);
      waitpid(child, &outcome.status, 0);
      break;
    }
    usleep(2000);
  }
  if (logFile >= 0) {
    const off_t size = lseek(logFile, 0, SEEK_END);
    const off_t from = size > 8192 ? size - 8192 : 0;
    outcome.log.resize(static_cast<size_t>(size - from));
    if (pread(logFile, outcome.log.data(), outcome.log.size(), from) < 0) outcome.log.clear();
    close(logFile);
    unlink(logPath);
  }
  return outcome;
}

// In-process: when the guard is not destroyed within its time, prints this process's threads and aborts
// (the test fails as a crash, with the picture of the hang on standard error).
class Watchdog {
 public:
  Watchdog(int seconds, std::string what) : name(std::move(what)) {
    dog = std::thread([this, seconds] {
      std::unique_lock<std::mutex> guard(lock);
      if (done.wait_for(guard, std::chrono::seconds(seconds), [this] { return finished; })) return;
      std::fprintf(stderr, "watchdog: %s did not end within %d s\n", name.c_str(), seconds);
      // gdb runs in a child of ours, which may attach to its ancestor only when we allow it.
      prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
      PrintThreads(getpid());
      std::abort();
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(lock);
      finished = true;
    }
    done.notify_all();
    dog.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::string name;
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::thread dog;
};

}  // namespace quillon::test
