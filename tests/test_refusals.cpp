// Start-up refusals of the built quillon.so, seen from the host side: what the entry point returns and what
// the user is told. Until the message box exists, the plug-in tells the user on standard error.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StderrCapture.h"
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

TEST_F(Refusals, UsineGetsNullAndTheReason) {
  for (const char* product : {"Usine", "Sensomusic Usine HH3"}) {
    SCOPED_TRACE(product);
    HostOptions options;
    options.product = product;
    std::unique_ptr<Plugin> plugin;
    std::string error;
    std::string told = LoadCapturing(options, plugin, error);
    EXPECT_FALSE(plugin);
    EXPECT_EQ(error, "refused");
    EXPECT_EQ(told, "Quillon: Failed to load plugin\n(Reason: Host not supported (Usine))\n");
  }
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
