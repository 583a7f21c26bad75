// Start-up refusals of the built quillon.so, seen from the host side: what the entry point returns and what
// the user is told: in the plug-in's message box when it has a display, else on standard error.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "GuiTestSupport.h"
#include "StderrCapture.h"
#include "TempDir.h"
#include "TestSupport.h"
#include "VstHost.h"

using quillon::host::HostOptions;
using quillon::host::Plugin;
using quillon::test::StderrCapture;

namespace {

// Keeps the module loaded, so that its load-time work (and anything it prints) happens before a capture.
class Refusals : public testing::Test {
 protected:
  void SetUp() override {
    module = dlopen(quillon::test::PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
  }
  void TearDown() override {
    if (module) dlclose(module);
  }
  // Loads with the options; returns what was written to standard error during the entry call.
  std::string LoadCapturing(const HostOptions& options, std::unique_ptr<Plugin>& plugin, std::string& error) {
    StderrCapture capture;
    plugin = Plugin::Load(quillon::test::PluginPath(), options, &error);
    return capture.Take();
  }
  void* module = nullptr;
};

}  // namespace

TEST_F(Refusals, HostAnsweringVersionZeroGetsNullAndNoMessage) {
  HostOptions options;
  options.versionAnswer = 0;
  options.product = "Usine";  // would be refused with a message if the entry went on
  std::unique_ptr<Plugin> plugin;
  std::string error;
  EXPECT_EQ(LoadCapturing(options, plugin, error), "");
  EXPECT_FALSE(plugin);
  EXPECT_EQ(error, "refused");
}

TEST_F(Refusals, UsineGetsNullAndTheReasonInTheMessageBox) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) GTEST_SKIP() << "no X server (DISPLAY)";
  for (const char* product : {"Usine", "Sensomusic Usine HH3"}) {
    SCOPED_TRACE(product);
    HostOptions options;
    options.product = product;
    std::unique_ptr<Plugin> plugin;
    std::string error;
    EXPECT_EQ(LoadCapturing(options, plugin, error), "");
    EXPECT_FALSE(plugin);
    EXPECT_EQ(error, "refused");
    // The plug-in's box, one window for both messages, shown although this host delivers no events.
    int shown = 0;
    for (int waited = 0; waited < 2000 && shown == 0; waited += 5) {
      shown = quillon::test::TopLevelsNamed(d, "Quillon", true);
      if (!shown) usleep(5000);
    }
    EXPECT_EQ(shown, 1);
  }
  XCloseDisplay(d);
}

TEST_F(Refusals, OtherHostsStartSilently) {
  for (const char* product : {"quillon-host", "Ardour", "usine", "Cubase VST"}) {
    SCOPED_TRACE(product);
    HostOptions options;
    options.product = product;
    std::unique_ptr<Plugin> plugin;
    std::string error;
    EXPECT_EQ(LoadCapturing(options, plugin, error), "");
    EXPECT_TRUE(plugin) << error;
  }
}

// A host process whose display cannot be opened: the plug-in says why on standard error and nothing else.
TEST(RefusalsWithoutDisplay, TheReasonGoesToStandardError) {
  const char* host = std::getenv("QUILLON_HOST");
  if (!host) GTEST_SKIP() << "QUILLON_HOST not set";
  quillon::test::TempDir dir("quillon-refusals");
  ASSERT_FALSE(dir.path.empty());
  const std::string err = dir.File("stderr.txt");
  const std::string command = "DISPLAY=:65534 '" + std::string(host) + "' info --product Usine '" +
                              quillon::test::PluginPath() + "' >/dev/null 2>'" + err + "'";
  EXPECT_NE(std::system(command.c_str()), 0);  // refused
  std::string told;
  if (FILE* f = std::fopen(err.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) told.append(buffer, got);
    std::fclose(f);
  }
  EXPECT_NE(told.find("Error: XOpenDisplay failed.\n"), std::string::npos) << told;
  EXPECT_NE(told.find("Quillon: Failed to load plugin\n(Reason: Host not supported (Usine))\n"), std::string::npos)
      << told;
}
