// Monitor geometry: the guess from a screen's proportions, centring, and the rectangles read from
// Xinerama (one head on the test server, two heads and two X screens on servers of the test's own).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "PrivateXServer.h"
#include "gui/core/VDisplay.h"

using namespace vela::gui;

namespace {

struct SplitCase {
  int width, height;
  std::vector<VRect> monitors;
  bool guessed;
};

TEST(DisplaySplit, ScreensAreSplitByTheirProportions) {
  const SplitCase cases[] = {
      {3840, 1024, {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}, {2560, 0, 3840, 1024}}, true},
      {2560, 1024, {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}}, true},
      {1920, 1080, {{0, 0, 1920, 1080}}, false},  // q = 1.42
      {1024, 2560, {{0, 0, 1024, 819}, {0, 819, 1024, 1638}, {0, 1638, 1024, 2457}}, true},  // q = 3.125
      {1280, 1024, {{0, 0, 1280, 1024}}, false},
      {3125, 1000, {{0, 0, 1250, 1000}, {1250, 0, 2500, 1000}}, true},  // q = 2.5 rounds to even
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<VRect> out;
    EXPECT_EQ(VDisplay::SplitByProportions(c.width, c.height, out), c.guessed);
    EXPECT_EQ(out, c.monitors);
  }
}

TEST(DisplaySplit, CentringUsesTheMonitorThePointIsOn) {
  EXPECT_EQ(VDisplay::CenterPosition(VRect(0, 0, 1280, 1024), 100, 50), VPoint(590, 487));
  EXPECT_EQ(VDisplay::CenterPosition(VRect(1280, 0, 2304, 768), 100, 50), VPoint(1742, 359));
  EXPECT_EQ(VDisplay::CenterPosition(VRect(0, 0, 100, 100), 103, 103), VPoint(-2, -2));  // arithmetic shift

  VDisplay display;
  EXPECT_EQ(display.MonitorFor(VPoint(0, 0)), nullptr);
  display.SetMonitors({VRect(0, 0, 1280, 1024), VRect(1280, 0, 2304, 768)}, false);
  EXPECT_EQ(display.Bounds(), VRect(0, 0, 2304, 1024));
  EXPECT_EQ(display.Count(), 2);
  EXPECT_EQ(*display.MonitorFor(VPoint(1280, 10)), VRect(0, 0, 1280, 1024));  // bounds included: the first
  EXPECT_EQ(*display.MonitorFor(VPoint(1281, 10)), VRect(1280, 0, 2304, 768));
  EXPECT_EQ(*display.MonitorFor(VPoint(5000, 5000)), VRect(0, 0, 1280, 1024));  // outside all: the first

  VControl control;  // no window: its centre on the screen is its own half size
  control.frame = VRect(0, 0, 100, 50);
  display.CenterOnWindow(&control, VPoint(2000, 100));
  EXPECT_EQ(control.GetFrame(), VRect(1742, 359, 1842, 409));
  display.CenterOnWindow(&control);
  EXPECT_EQ(control.GetFrame(), VRect(590, 487, 690, 537));
  display.CenterOnWindow(nullptr);
}

TEST(DisplaySplit, BoundsAlwaysHoldTheOrigin) {
  VDisplay display;
  display.SetMonitors({VRect(100, 50, 300, 200)}, false);
  EXPECT_EQ(display.Bounds(), VRect(0, 0, 300, 200));
}

TEST(DisplayServer, TheTestServerHasOneXineramaHead) {
  REQUIRE_X();
  Display* d = LoadTimeDisplay();
  VDisplay display;
  display.AllMonitorRects();
  ASSERT_EQ(display.Count(), 1);
  const VRect screen(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)));
  EXPECT_EQ(display.Monitors()[0], screen);
  EXPECT_EQ(display.Bounds(), screen);
  EXPECT_FALSE(display.Guessed());
}

// An X server of the test's own, for layouts the shared one does not have, with a connection to it.
class OwnServer {
 public:
  explicit OwnServer(const std::vector<std::string>& screens) : server(screens) {
    if (server.Running()) display = XOpenDisplay(server.Name().c_str());
  }
  ~OwnServer() {
    if (display) XCloseDisplay(display);
  }
  bool Run(const std::string& command) const {
    return std::system(("DISPLAY=" + server.Name() + " " + command + " >/dev/null 2>&1").c_str()) == 0;
  }
  quillon::test::PrivateXServer server;
  Display* display = nullptr;
};

// The toolkit reads the monitors from its own connection: it is opened to the own server as a plug-in
// loaded there opens it, and back to the usual one afterwards.
class OwnServerTest : public ::testing::Test {
 protected:
  void Use(OwnServer& server) {
    const char* usual = std::getenv("DISPLAY");
    if (!saved && usual) previous = usual;
    saved = true;
    CloseLoadTimeDisplay();
    setenv("DISPLAY", server.server.Name().c_str(), 1);
    OpenLoadTimeDisplay();
    ASSERT_NE(LoadTimeDisplay(), nullptr);
  }
  void TearDown() override {
    if (!saved) return;
    CloseLoadTimeDisplay();
    if (previous.empty())
      unsetenv("DISPLAY");
    else
      setenv("DISPLAY", previous.c_str(), 1);
    OpenLoadTimeDisplay();
  }
  bool saved = false;
  std::string previous;
};

TEST_F(OwnServerTest, TwoXineramaHeadsSideBySide) {
  OwnServer server({"2304x1024x24"});
  if (!server.display) GTEST_SKIP() << "cannot start Xvfb";
  if (!server.Run("xrandr --setmonitor TEST-LEFT 1280/338x1024/270+0+0 screen") ||
      !server.Run("xrandr --setmonitor TEST-RIGHT 1024/270x768/203+1280+0 none"))
    GTEST_SKIP() << "xrandr cannot set monitors";
  Use(server);
  VDisplay display;
  display.AllMonitorRects();
  EXPECT_EQ(display.Monitors(), (std::vector<VRect>{VRect(0, 0, 1280, 1024), VRect(1280, 0, 2304, 768)}));
  EXPECT_EQ(display.Count(), 2);
  EXPECT_EQ(display.Bounds(), VRect(0, 0, 2304, 1024));
  EXPECT_FALSE(display.Guessed());
}

void SetWorkArea(Display* d, int screen, std::vector<long> values, Atom type = XA_CARDINAL) {
  Atom atom = XInternAtom(d, "_NET_WORKAREA", False);
  XChangeProperty(d, RootWindow(d, screen), atom, type, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
  XSync(d, False);
}

TEST_F(OwnServerTest, TwoScreensWithoutXineramaUseEachWorkAreaOrTheGuess) {
  OwnServer server({"3840x1024x24", "1024x768x24"});
  if (!server.display) GTEST_SKIP() << "cannot start Xvfb";
  Display* d = server.display;
  ASSERT_EQ(ScreenCount(d), 2);
  Use(server);

  SetWorkArea(d, 0, {0, 0, 3840, 994});
  SetWorkArea(d, 1, {0, 30, 1024, 738});
  VDisplay display;
  display.AllMonitorRects();
  EXPECT_EQ(display.Monitors(), (std::vector<VRect>{VRect(0, 0, 3840, 994), VRect(0, 30, 1024, 768)}));
  EXPECT_EQ(display.Count(), 2);
  EXPECT_FALSE(display.Guessed());

  // A property of another length or type is skipped.
  SetWorkArea(d, 1, {0, 0, 1024});
  display.AllMonitorRects();
  EXPECT_EQ(display.Monitors(), std::vector<VRect>{VRect(0, 0, 3840, 994)});
  SetWorkArea(d, 0, {0, 0, 3840, 994}, XA_INTEGER);
  display.AllMonitorRects();
  EXPECT_TRUE(display.Guessed());  // nothing usable left: the default screen is split
  EXPECT_EQ(display.Monitors(),
            (std::vector<VRect>{VRect(0, 0, 1280, 1024), VRect(1280, 0, 2560, 1024), VRect(2560, 0, 3840, 1024)}));
  EXPECT_EQ(display.Count(), 3);
  EXPECT_EQ(display.Bounds(), VRect(0, 0, 3840, 1024));
}

}  // namespace
