// main of the tests that need an X server (label x11). Without a server they report "skipped" to CTest
// (exit code 77, their SKIP_RETURN_CODE) instead of passing. With QUILLON_REQUIRE_X set, as ./run test sets
// it after starting its Xvfb, a missing server and every skipped test fail the executable instead.
// QUILLON_WITHOUT_X marks a run without a server on purpose (a test re-running itself in a child process).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kSkipped = 77;

bool ServerReachable() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XCloseDisplay(display);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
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
