// Hostile endings through our host's real path (dlopen, the entry point, the dispatcher): effClose while
// the editor is open and its idle thread is refreshing the panel from the engine, and exit() on another
// thread while the host opens and closes the editor. Both cross threads: the ThreadSanitizer pass runs
// them, the AddressSanitizer pass too.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "HostEditor.h"
#include "TestSupport.h"
#include "VstHost.h"
#include "Watchdog.h"

using quillon::host::Plugin;
using quillon::test::ThreadCount;
using quillon::test::ThreadsBackTo;

namespace {

// A window id the toolkit never reaches without a connection; the editor opens on it all the same.
void* const kNoWindow = reinterpret_cast<void*>(0x2a00001);

std::unique_ptr<Plugin> LoadStarted() {
  quillon::host::HostOptions options;
  options.keepRecord = false;
  std::string error;
  std::unique_ptr<Plugin> plugin = Plugin::Load(quillon::test::PluginPath(), options, &error);
  EXPECT_TRUE(plugin) << error;
  if (plugin) plugin->Start();
  return plugin;
}

}  // namespace

// Program changes keep the idle thread refreshing the whole panel from the engine; the host then closes
// the plug-in without closing the editor first (hosts do). The editor and its threads must be gone before
// the engine's destructor runs: ThreadSanitizer sees a tick's reads of the engine race with its
// destruction otherwise, UBSan a call on an object that is no longer an engine.
TEST(HostClose, EffCloseWithTheEditorOpenWhileTheIdleThreadRefreshes) {
  setenv("DISPLAY", "", 1);  // no connection: the refreshes still read the whole engine
  quillon::test::Watchdog watchdog(60, "effClose with the editor open");
  const int before = ThreadCount();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<Plugin> plugin = LoadStarted();
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin->Dispatch(effEditOpen, 0, 0, kNoWindow), 1);
    // Three idle ticks' worth of requests, the last one just before the close.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(120 + 10 * round);
    for (int program = 0; std::chrono::steady_clock::now() < end; program = (program + 1) % 10) {
      plugin->SetProgram(program);
      plugin->SetParameter(2, program % 2 ? 1.0f : 0.0f);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    plugin.reset();  // effClose with the editor open, then dlclose
    EXPECT_TRUE(ThreadsBackTo(before)) << ThreadCount() << " threads after the unload, " << before << " before";
  }
}

// exit() runs the static destructors while a host thread is still inside the plug-in, opening and closing
// its editor, or making new instances and their editors. Whatever process-wide state that thread reaches
// (the idle list, the control registry, the drawing data) must still be there, or refuse it: the process
// ends with exit's own status, without a sanitizer report or a crash, in time.
TEST(HostClose, ExitOnAnotherThreadWhileTheHostOpensTheEditor) {
  const struct {
    const char* name;
    bool newInstances;
  } cases[] = {{"one instance, its editor opened and closed", false},
               {"a new instance with a new editor each time", true}};
  for (const auto& c : cases) {
    for (int run = 0; run < 3; ++run) {
      SCOPED_TRACE(testing::Message() << c.name << ", run " << run);
      const bool newInstances = c.newInstances;
      const quillon::test::ChildOutcome outcome = quillon::test::RunInChild(
          [newInstances] {
            setenv("DISPLAY", "", 1);
            std::unique_ptr<Plugin> plugin = LoadStarted();
            if (!plugin) return 2;
            // The module stays loaded through the first instance; the others come from its entry point.
            void* module = dlopen(quillon::test::PluginPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
            const auto entry = reinterpret_cast<Plugin::Entry>(module ? dlsym(module, "VSTPluginMain") : nullptr);
            if (!entry) return 3;
            std::atomic<int> openings{0};
            std::thread exiter([&] {
              while (openings.load() < 3) std::this_thread::yield();
              std::exit(0);
            });
            exiter.detach();
            for (;;) {
              std::unique_ptr<Plugin> extra = newInstances ? Plugin::FromEntry(entry) : nullptr;
              Plugin& host = extra ? *extra : *plugin;
              host.Dispatch(effEditOpen, 0, 0, kNoWindow);
              host.SetProgram(openings.load() % 10);
              host.Dispatch(effEditClose);
              openings.fetch_add(1);
            }
          },
          20);
      ASSERT_TRUE(outcome.Exited(0)) << outcome.Describe();
    }
  }
}
