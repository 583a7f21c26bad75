// Hosts load and unload plug-ins all the time (a rescan, a removed track, a closed session), often with the
// editor open. Through our host's real path (dlopen, the entry point, the dispatcher, effClose, dlclose),
// each case runs in a child process watched for a crash or a hang: after every unload no thread of the
// plug-in's is left, and none ever runs in the unmapped module.
//
// QUILLON_UNLOAD_CYCLES sets the number of load/unload cycles (default 1000).
#include <gtest/gtest.h>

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
#include "shell/VPlugin.h"

using quillon::host::EditorMode;
using quillon::host::EditorWindow;
using quillon::host::Plugin;
using quillon::test::ThreadCount;
using quillon::test::ThreadsBackTo;

namespace {

int Cycles() {
  const char* text = std::getenv("QUILLON_UNLOAD_CYCLES");
  const int cycles = text ? std::atoi(text) : 0;
  return cycles > 0 ? cycles : 1000;
}

// Waits (bounded) until the plug-in has a thread running: its editor's idle thread.
bool ThreadsAbove(int count) {
  for (int i = 0; i < 20000; ++i) {
    if (ThreadCount() > count) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

// One note through the plug-in, so that the engine has done real work when it goes.
void PlayNote(Plugin& plugin) {
  plugin.SendMidi({quillon::host::MidiEvent(0x90, 60, 100, 0)});
  plugin.RunBlock();
  plugin.SendMidi({quillon::host::MidiEvent(0x80, 60, 0, 0)});
  plugin.RunBlock();
}

// The child: cycles of load, start, editor open (on a window of a host connection when there is a
// display, else on a window id the toolkit cannot reach), a note, then every other cycle effEditClose
// before the unload and otherwise effClose with the editor open. Exit code 0 when every unload left the
// thread count as it was before the first load.
int LoadUnloadCycles(int cycles, bool display) {
  if (!display) setenv("DISPLAY", "", 1);  // empty: the plug-in opens no connection (unset means ":0.0")
  quillon::host::HostOptions options;
  options.keepRecord = false;
  const int before = ThreadCount();
  std::unique_ptr<EditorWindow> window;
  if (display) {
    window = std::make_unique<EditorWindow>(EditorMode::kWindowProperty, quillon::kEditorWidth,
                                            quillon::kEditorHeight);
    if (!window->Valid()) {
      std::fprintf(stderr, "no host window\n");
      return 2;
    }
  }
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    {
      std::string error;
      std::unique_ptr<Plugin> plugin = Plugin::Load(quillon::test::PluginPath(), options, &error);
      if (!plugin) {
        std::fprintf(stderr, "cycle %d: cannot load the plug-in: %s\n", cycle, error.c_str());
        return 2;
      }
      plugin->Start();
      // Straight through the dispatcher: the window's own Open would hook the plug-in, which goes first here.
      const long opened =
          window ? plugin->Dispatch(effEditOpen, 0, reinterpret_cast<VstIntPtr>(window->GetDisplay()),
                                    reinterpret_cast<void*>(window->GetWindow()))
                 : plugin->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(0x2a00001));
      if (opened != 1) {
        std::fprintf(stderr, "cycle %d: the editor did not open\n", cycle);
        return 2;
      }
      if (!ThreadsAbove(before)) {
        std::fprintf(stderr, "cycle %d: no idle thread while the editor is open\n", cycle);
        return 2;
      }
      PlayNote(*plugin);
      if (window) window->PumpPending();
      if (cycle % 2) plugin->Dispatch(effEditClose);
    }  // effClose and dlclose
    if (!ThreadsBackTo(before)) {
      std::fprintf(stderr, "cycle %d: %d thread(s) left after the unload (%d before the first load)\n", cycle,
                   ThreadCount(), before);
      quillon::test::PrintThreads(getpid());
      return 1;
    }
  }
  return 0;
}

struct Case {
  const char* name;
  bool display;
  int cycles;
};

}  // namespace

TEST(Unload, LoadUnloadCyclesCrashNothingAndLeaveNoThread) {
  const int cycles = Cycles();
  const bool haveDisplay = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
  // With a display every load opens the plug-in's connection and every opening makes windows: a tenth of
  // the cycles keeps that case to seconds.
  const Case cases[] = {
      {"no display", false, cycles},
      {"display", true, std::max(2, cycles / 10)},
  };
  for (const Case& c : cases) {
    if (c.display && !haveDisplay) continue;
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const quillon::test::ChildOutcome outcome =
        quillon::test::RunInChild([&] { return LoadUnloadCycles(c.cycles, c.display); }, 120, true);
    EXPECT_TRUE(outcome.Exited(0)) << c.cycles << " cycles: " << outcome.Describe();
    std::fprintf(stderr, "%s: %d cycles in %.1f s\n", c.name, c.cycles,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
