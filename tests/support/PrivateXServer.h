// An Xvfb of a test's own, started with -displayfd (a free display number) and killed by its PID: for
// tests that take the server away under a client, and for each x11 test executable (XTestMain.cpp), so
// that CTest can run them side by side without their windows covering each other.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace quillon::test {

// The font path ./run gives its Xvfb: the bitmap fonts the pictures were drawn with, unscaled first.
inline std::string TestFontPath() {
  const std::string fp = "/usr/share/fonts/X11";
  return fp + "/misc," + fp + "/100dpi/:unscaled," + fp + "/75dpi/:unscaled," + fp + "/100dpi," + fp +
         "/75dpi,built-ins";
}

class PrivateXServer {
 public:
  // One screen per entry (e.g. "640x480x24"); an empty font path keeps the server's default. Waits at
  // most five seconds for the server to name its display, and tries again twice when it does not (a
  // server that loses a race for its display number, or fails to write it, exits at once); Running()
  // says whether one did.
  explicit PrivateXServer(const std::vector<std::string>& screens = {"640x480x24"}, const std::string& fontPath = "") {
    for (int attempt = 0; attempt < 3 && !Running(); ++attempt) Start(screens, fontPath);
  }
  explicit PrivateXServer(const std::string& screen, const std::string& fontPath = "")
      : PrivateXServer(std::vector<std::string>{screen}, fontPath) {}
  ~PrivateXServer() { Kill(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  bool Running() const { return pid > 0 && !name.empty(); }
  const std::string& Name() const { return name; }

  // The server vanishes at once, as a crashed or restarted one does.
  void Kill() {
    name.clear();
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

 private:
  void Start(const std::vector<std::string>& screens, const std::string& fontPath) {
    Kill();
    int fds[2];
    if (pipe(fds) != 0) return;
    // Made before the fork: the child of a threaded process may only make async-signal-safe calls.
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> words = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-noreset"};
    if (!fontPath.empty()) words.insert(words.end(), {"-fp", fontPath});
    for (size_t i = 0; i < screens.size(); ++i) words.insert(words.end(), {"-screen", std::to_string(i), screens[i]});
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      // The server ends with the process that started it, also when that one is killed.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
      execvp("Xvfb", args.data());
      _exit(127);
    }
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      return;
    }
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    char c;
    while (poll(&ready, 1, 5000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) name = ":" + number;
  }

  pid_t pid = -1;
  std::string name;
};

}  // namespace quillon::test
