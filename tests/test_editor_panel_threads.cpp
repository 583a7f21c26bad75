// The panel entered by every thread at once: real clicks through the host's event path, full refreshes on
// the idle thread, the learn timer's ticks, and MIDI processed on an audio thread that routes through the
// program the clicks edit and feeds the learning. Run under ThreadSanitizer (label "threads").
#include <atomic>
#include <thread>

#include "PanelTestSupport.h"

using quillon::test::OpenPanel;
using quillon::test::RecordingPanel;

namespace {

TEST(PanelThreads, ClicksRefreshesLearnAndMidiAtOnce) {
  REQUIRE_X();
  int x = 0, y = 0;
  if (!quillon::test::EditorPlace(vela::gui::LoadTimeDisplay(), x, y)) GTEST_SKIP() << "screen too small";
  OpenPanel o;
  ASSERT_TRUE(o.ready);
  RecordingPanel* panel = o.panel;
  VSTPlugin* engine = o.Engine();
  quillon::host::Plugin* plugin = o.p.plugin.get();

  const std::vector<unsigned char> before = plugin->GetChunk(true);
  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  // The audio thread: notes on and off across the grid, one block each.
  std::thread audio([&] {
    int n = 0;
    while (!stop.load()) {
      const int note = (n * 37) % 128;
      plugin->SendMidi({quillon::test::Ev(0x90 | (n % 16), note, 100), quillon::test::Ev(0x80 | ((n + 5) % 16), (note + 64) % 128, 0)});
      plugin->RunBlock();
      ++n;
      blocks.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  // The engine's change requests, as a host's automation would post them: full refreshes on every tick.
  std::thread poster([&] {
    while (!stop.load()) {
      o.p.editor->postUpdate();
      o.p.editor->postUpdateIndexed(7);
      std::this_thread::sleep_for(std::chrono::milliseconds(7));
    }
  });

  // The host's thread: clicks on cells, channels, conversion, selection, arrows and learn, each waited for
  // until its control has taken it.
  auto centre = [&](vela::gui::VControl* c) {
    ASSERT_NE(c, nullptr);
    o.Press(c, [] { return true; });
  };
  for (int round = 0; round < 3; ++round) {
    const int in = 20 + 10 * round, out = 90 - 7 * round;
    o.ClickCell(in, out);
    o.EditingCellShown();
    centre(panel->channelButtons[round]);
    centre(panel->convertButton);
    centre(panel->selectAllButton);
    centre(panel->navigation->downButton);
    centre(panel->learnInButton);  // learning on: the audio thread's notes are learned meanwhile
    // Its timer has ticked: learning runs beside the clicks and refreshes.
    EXPECT_TRUE(o.Pump(3000, [&] { return engine->learnActive.load() && !panel->learnStepPending; }));
    // And off again: a press while an input note is awaited afresh starts over instead (the audio thread's
    // notes keep the learning going), so a second press may be needed.
    for (int press = 0; press < 2 && engine->learnActive.load(); ++press) centre(panel->learnInButton);
    centre(panel->selectNoneButton);
  }
  // The audio thread has run beside all of it (a fast run may be over before it got far).
  o.Pump(5000, [&] { return blocks.load() > 100; });
  stop.store(true);
  audio.join();
  poster.join();
  ASSERT_TRUE(o.Settle());

  EXPECT_GT(blocks.load(), 100);
  EXPECT_FALSE(engine->learnActive.load());
  // The clicks reached the engine's program.
  EXPECT_NE(plugin->GetChunk(true), before);
}

}  // namespace
