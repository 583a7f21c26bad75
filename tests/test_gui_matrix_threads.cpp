// The grid edits the current program's routing words on the GUI thread (drags delivered through the
// host's "_XEventProc" path) while another thread processes notes through the same program, as a host's
// audio thread does. Run under ThreadSanitizer by the threads pass: both sides access the words
// atomically, and every note-off still ends exactly what its note-on started, whatever the grid did in
// between.
#include <gtest/gtest.h>  // before Xlib

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include "MatrixFixture.h"
#include "VSTPluginDriver.h"
#include "VstHost.h"
#include "threading/VRelaxed.h"

using quillon::test::MatrixTest;

namespace {

using Outputs = std::set<std::pair<int, int>>;  // (channel, note) of note-ons or note-offs

struct CycleOutput {
  Outputs ons, offs;
  static void Take(void* context, const VstEvents* list) {
    auto* self = static_cast<CycleOutput*>(context);
    for (VstInt32 i = 0; i < list->numEvents; ++i) {
      const auto& e = *reinterpret_cast<const VstMidiEvent*>(list->events[i]);
      const int status = static_cast<unsigned char>(e.midiData[0]);
      const std::pair<int, int> key(status & 0x0F, e.midiData[1]);
      ((status & 0xF0) == 0x90 ? self->ons : self->offs).insert(key);
    }
  }
};

constexpr int kFirstInput = 60, kInputs = 8;

TEST_F(MatrixTest, DragsAcrossTheGridWhileNotesAreRoutedThroughTheSameProgram) {
  CycleOutput out;
  auto driver = std::make_unique<VSTPluginDriver>(&CycleOutput::Take, &out);
  VSTPlugin& engine = driver->Engine();
  VSTPluginProgram& current = engine.CurrentProgram();
  matrix->Bind(current.routes, current.channels);

  std::atomic<bool> done{false};
  std::atomic<long> pairsSoFar{0};
  long pairs = 0, mismatches = 0, changedWhileSounding = 0;
  std::thread audio([&] {
    for (long cycle = 0; !done.load(std::memory_order_relaxed) || cycle < 400; ++cycle) {
      const int note = kFirstInput + static_cast<int>(cycle % kInputs);
      const int channel = static_cast<int>(cycle % 3);
      out = CycleOutput();
      std::vector<VstMidiEvent> onEvents{quillon::host::MidiEvent(static_cast<unsigned char>(0x90 | channel),
                                                                 static_cast<unsigned char>(note), 100, 3)};
      quillon::host::EventList on(onEvents);
      driver->Send(on.Get());
      driver->Cycle();
      const Outputs started = out.ons;
      // What the row says by the time the note ends (read as the engine does).
      Outputs routedNow;
      for (int r = 0; r < 128; ++r)
        if ((vela::threading::LoadRelaxed(current.routes[note][r >> 5]) >> (r & 31)) & 1u)
          routedNow.insert({channel, r});
      out = CycleOutput();
      std::vector<VstMidiEvent> offEvents{quillon::host::MidiEvent(static_cast<unsigned char>(0x80 | channel),
                                                                  static_cast<unsigned char>(note), 0, 5)};
      quillon::host::EventList off(offEvents);
      driver->Send(off.Get());
      driver->Cycle();
      ++pairs;
      pairsSoFar.store(pairs, std::memory_order_relaxed);
      if (out.offs != started || !out.ons.empty()) ++mismatches;
      if (routedNow != started) ++changedWhileSounding;
    }
  });

  // Paint and erase zig-zags over the played columns, as fast as the events come, until both sides have
  // done a fair amount side by side (or a bounded time has passed on a slow machine).
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < 24 || pairsSoFar.load(std::memory_order_relaxed) < 2000; ++round) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) break;
    const unsigned button = round % 2 ? 3 : 1;
    std::vector<std::pair<int, int>> path;
    for (int step = 0; step < 96; ++step) {
      const int c = kFirstInput + (step % (2 * kInputs) < kInputs ? step % kInputs : kInputs - 1 - step % kInputs);
      path.emplace_back(c, (round * 5 + step) % 128);
    }
    Drag(path, button, 0);
    Pump();
  }
  done = true;
  audio.join();

  std::printf("%ld note pairs, %ld with their row changed while sounding\n", pairs, changedWhileSounding);
  EXPECT_GT(pairs, 400);
  EXPECT_EQ(mismatches, 0) << "of " << pairs << " note pairs";
  EXPECT_GT(changedWhileSounding, 0) << "the grid never changed a row while its note sounded";
  for (const VSTPluginSoundingNote& s : engine.soundingNotes) EXPECT_EQ(s.channel, 0xFF);
  matrix->Bind(nullptr, nullptr);
}

}  // namespace
