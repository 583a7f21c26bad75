// main of the tests that need an X server (label x11). Each executable runs on an Xvfb of its own (its
// screen from QUILLON_SCREEN, as ./run's; the bitmap fonts of ./run's), so that CTest runs them side by
// side: main starts the server and runs the executable again as a child with DISPLAY naming it (the
// plug-in's load-time connection opens before main, from DISPLAY as the process found it). With
// QUILLON_SHARED_DISPLAY set, or without Xvfb, the tests use $DISPLAY as it is.
// Without a server they report "skipped" to CTest (exit code 77, their SKIP_RETURN_CODE) instead of
// passing. With QUILLON_REQUIRE_X set, as ./run test sets it, a missing server and every skipped test fail
// the executable instead. QUILLON_WITHOUT_X marks a run without a server on purpose (a test re-running
// itself in a child process).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "PrivateXServer.h"

namespace {
constexpr int kSkipped = 77;
constexpr const char* kOnOwnServer = "QUILLON_ON_OWN_XSERVER";

bool ServerReachable() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}

// This executable again, on a server of its own; -1 where none could be started (the caller goes on
// with $DISPLAY as it is).
int RunOnOwnServer(char** argv) {
  const char* screen = std::getenv("QUILLON_SCREEN");
  quillon::test::PrivateXServer server(screen && *screen ? screen : "2304x1024x24", quillon::test::TestFontPath());
  if (!server.Running()) {
    std::fprintf(stderr, "no Xvfb of its own could be started: on DISPLAY as it is\n");
    return -1;
  }
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setenv("DISPLAY", server.Name().c_str(), 1);
    setenv(kOnOwnServer, "1", 1);
    execv("/proc/self/exe", argv);
    std::perror("execv");
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "killed by signal %d\n", WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QUILLON_WITHOUT_X") && !std::getenv("QUILLON_SHARED_DISPLAY") && !std::getenv(kOnOwnServer)) {
    // Before gtest takes its options out of argv: the child reads them itself.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    const int result = RunOnOwnServer(args.data());
    if (result >= 0) return result;
  }
  testing::InitGoogleTest(&argc, argv);
  if (std::getenv("QUILLON_WITHOUT_X")) return RUN_ALL_TESTS();
  const bool required = std::getenv("QUILLON_REQUIRE_X") != nullptr;
  if (!ServerReachable()) {
    const char* name = std::getenv("DISPLAY");
    std::fprintf(stderr, "no X server (DISPLAY=%s): %s\n", name ? name : "", required ? "failed" : "skipped");
    return required ? 1 : kSkipped;
  }
  const int result = RUN_ALL_TESTS();
  const int skipped = testing::UnitTest::GetInstance()->skipped_test_count();
  if (required && skipped > 0) {
    std::fprintf(stderr, "%d test(s) skipped although QUILLON_REQUIRE_X is set\n", skipped);
    return 1;
  }
  return result;
}
