// releaseInputNote (and setParameter 10) on one thread against the processing cycle on another: the
// sounding-note table, its index and the flush queue stay consistent, and every started note is ended.
// Run under ThreadSanitizer by the threads pass.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "VstHost.h"
#include "VSTPluginDriver.h"

namespace {
struct Stream {
  struct Pair {
    int ons = 0, offs = 0;
    bool lastWasOff = true;
  };
  std::map<int, Pair> pairs;  // channel * 128 + note
  long releaseOffs = 0;       // note-offs made by a release (delta frames 0; routed events carry 1..63)

  static void Take(void* context, const VstEvents* list) {
    Stream* self = static_cast<Stream*>(context);
    VstEvent* const* slots = &list->events[0];
    for (VstInt32 i = 0; i < list->numEvents; ++i) {
      const VstMidiEvent& e = *reinterpret_cast<const VstMidiEvent*>(slots[i]);
      const int status = static_cast<unsigned char>(e.midiData[0]);
      Pair& p = self->pairs[(status & 0x0F) * 128 + e.midiData[1]];
      if ((status & 0xF0) == 0x90) {
        ++p.ons;
        p.lastWasOff = false;
      } else {
        ++p.offs;
        p.lastWasOff = true;
        if (e.deltaFrames == 0) ++self->releaseOffs;
      }
    }
  }
};
}  // namespace

TEST(EngineThreads, ReleaseInputNoteAgainstProcessing) {
  Stream stream;
  auto driver = std::make_unique<VSTPluginDriver>(&Stream::Take, &stream);
  VSTPlugin& engine = driver->Engine();
  constexpr int kCycles = 6000;
  std::atomic<bool> done{false};

  std::thread releaser([&] {
    std::mt19937 random(3);
    long calls = 0;
    while (!done.load(std::memory_order_relaxed) || calls < 1000) {
      const int note = static_cast<int>(random() % 24);
      if (calls++ % 2)
        engine.releaseInputNote(note);
      else
        engine.setParameter(10, note / 127.0f);
    }
  });

  std::mt19937 random(11);
  std::vector<VstMidiEvent> events(12);
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    for (VstMidiEvent& e : events) {
      const int status = (random() % 3 ? 0x90 : 0x80) + static_cast<int>(random() % 4);
      e = quillon::host::MidiEvent(static_cast<unsigned char>(status), static_cast<unsigned char>(random() % 24),
                                   100, static_cast<VstInt32>(1 + random() % 63));
    }
    quillon::host::EventList list(events);
    driver->Send(list.Get());
    driver->Cycle();
  }
  done = true;
  releaser.join();

  // Whatever still sounds is ended by a release of all notes.
  engine.setProgram(0);
  driver->Cycle();
  driver->Cycle();
  driver->Cycle();

  EXPECT_GT(stream.releaseOffs, 0) << "the releasing thread never met a sounding note";
  for (const auto& [pair, p] : stream.pairs) {
    SCOPED_TRACE("channel " + std::to_string(pair / 128) + " note " + std::to_string(pair % 128));
    EXPECT_TRUE(p.lastWasOff);
    EXPECT_LE(p.offs, p.ons);  // one note-off per entry, each entry started by at least one note-on
    EXPECT_GT(p.offs, 0);
  }
  int used = 0;
  engine.noteIndex.ForEachUsed([&](int) { ++used; });
  EXPECT_EQ(used, 0);
  for (const VSTPluginSoundingNote& s : engine.soundingNotes) {
    ASSERT_EQ(s.channel, 0xFF);
    for (uint16_t m : s.mask) ASSERT_EQ(m, 0);
  }
  for (int c = 0; c < 16; ++c)
    for (int n = 0; n < 128; ++n) ASSERT_EQ(engine.noteIndex.Find(c, n), -1);
}
