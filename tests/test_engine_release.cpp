// Sounding notes and their release: merging, table order, a full table, the flush queue's timing and
// limits, index 10; and a comparison of the engine against the plain reference model (ReferenceRouter).
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "EngineHost.h"
#include "ReferenceRouter.h"
#include "VSTPluginDriver.h"

using quillon::host::EventList;
using quillon::reference::ReferenceRouter;
using quillon::test::BytesOf;
using quillon::test::EngineHost;
using quillon::test::Ev;
using quillon::test::Midi;
using quillon::test::ProgramImage;

namespace {
using Events = std::vector<Midi>;

// Collects what a directly driven engine sends.
struct Collected {
  Events events;
  static void Take(void* context, const VstEvents* list) {
    Collected* self = static_cast<Collected*>(context);
    VstEvent* const* slots = &list->events[0];
    for (VstInt32 i = 0; i < list->numEvents; ++i)
      self->events.push_back(BytesOf(*reinterpret_cast<const VstMidiEvent*>(slots[i])));
  }
};

class Driven {
 public:
  Driven() : driver(std::make_unique<VSTPluginDriver>(&Collected::Take, &sent)) {}
  VSTPlugin& E() { return driver->Engine(); }
  Events Cycle(std::vector<VstMidiEvent> in = {}) {
    sent.events.clear();
    if (!in.empty()) {
      EventList list(in);
      driver->Send(list.Get());
    }
    driver->Cycle();
    return sent.events;
  }

 private:
  Collected sent;
  std::unique_ptr<VSTPluginDriver> driver;
};
}  // namespace

TEST(EngineRelease, TwoNoteOnsOfOnePairShareOneEntry) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.Cycle({Ev(0x90, 60, 100), Ev(0x90, 60, 90)});
  EXPECT_EQ(h.Cycle({Ev(0x80, 60, 0)}), (Events{{0x80, 60, 0}}));
  EXPECT_EQ(h.Cycle({Ev(0x80, 60, 0)}), Events{});
}

TEST(EngineRelease, ReleaseFollowsWhatWasStartedNotTheMatrixNow) {
  Driven d;
  VSTPluginProgram& p = d.E().CurrentProgram();
  p.ClearMatrix();
  p.routes[60][2] = 1u << (64 - 64);  // 60 -> 64 on channels 1 and 3
  p.channels[60][64] = 0x0005;
  EXPECT_EQ(d.Cycle({Ev(0x90, 60, 100)}), (Events{{0x90, 64, 100}, {0x92, 64, 100}}));
  // Edits while it sounds, the way the editor makes them (no release).
  p.channels[60][64] = 0x0010;
  p.routes[60][2] = 1u << (65 - 64);
  EXPECT_EQ(d.Cycle({Ev(0x90, 60, 80)}), (Events{{0x90, 65, 80}}));
  EXPECT_EQ(d.Cycle({Ev(0x80, 60, 0)}), (Events{{0x80, 64, 0}, {0x82, 64, 0}, {0x80, 65, 0}}));
  EXPECT_EQ(d.Cycle({Ev(0x80, 60, 0)}), Events{});
}

TEST(EngineRelease, ReleaseInputNoteFreesEveryChannelInTableOrder) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.Load(ProgramImage().Identity().Route(60, 72, 0x0100));
  // Entries: 0 = (ch 0, 60), 1 = (ch 1, 61), 2 = (ch 2, 60); freeing 0 lets (ch 3, 60) take it.
  h.Cycle({Ev(0x90, 60, 1), Ev(0x91, 61, 1), Ev(0x92, 60, 1)});
  EXPECT_EQ(h.Cycle({Ev(0x80, 60, 0), Ev(0x93, 60, 1)}),
            (Events{{0x80, 60, 0}, {0x88, 72, 0}, {0x93, 60, 1}, {0x98, 72, 1}}));
  // Sent in the next cycle: entry 0 (ch 3) before entry 2 (ch 2), each output note then channel.
  h.P().SetParameter(10, 60 / 127.0f);
  EXPECT_EQ(h.Cycle(), (Events{{0x83, 60, 0}, {0x88, 72, 0}, {0x82, 60, 0}, {0x88, 72, 0}}));
  h.P().SetParameter(10, 60 / 127.0f);
  EXPECT_EQ(h.Cycle({Ev(0x82, 60, 0), Ev(0x83, 60, 0)}), Events{});  // nothing left of note 60
  EXPECT_EQ(h.Cycle({Ev(0x81, 61, 0)}), (Events{{0x81, 61, 0}}));  // other notes untouched
}

TEST(EngineRelease, ReleasedNoteOffsComeAfterTheNextCyclesRoutedEvents) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.Load(ProgramImage().Identity().Route(60, 72, 0x0100));
  h.Cycle({Ev(0x92, 60, 1), Ev(0x90, 60, 1), Ev(0x91, 61, 1)});
  h.P().SetParameter(2, 1.0f);
  h.P().SetParameter(10, 60 / 127.0f);
  EXPECT_EQ(h.Cycle({Ev(0x90, 70, 5), Ev(0xB0, 7, 9)}),
            (Events{{0x90, 70, 5}, {0xB0, 7, 9}, {0x82, 60, 0}, {0x88, 72, 0}, {0x80, 60, 0}, {0x88, 72, 0}}));
  EXPECT_EQ(h.Cycle({Ev(0x80, 60, 0), Ev(0x82, 60, 0)}), Events{});
  EXPECT_EQ(h.Cycle({Ev(0x81, 61, 0)}), (Events{{0x81, 61, 0}}));
}

TEST(EngineRelease, ParameterTenRoundsToTheNearestNoteHalvesUp) {
  const std::pair<float, int> cases[] = {{0.0f, 0}, {1.0f, 127}, {0.5f, 64}, {63.49f / 127, 63},
                                         {63.51f / 127, 64}, {60 / 127.0f, 60}, {0.003f, 0}, {0.004f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EngineHost h;
    ASSERT_TRUE(h.Loaded());
    std::vector<VstMidiEvent> ons;
    for (int n = 0; n < 128; ++n) ons.push_back(Ev(0x90, n, 1));
    h.Cycle(ons);
    h.P().SetParameter(10, c.first);
    EXPECT_EQ(h.Cycle(), (Events{{0x80, c.second, 0}}));
  }
}

namespace {
// Which output (channel, note) pairs sound after the events seen so far, and note-offs that met none.
struct Sounding {
  std::set<std::pair<int, int>> notes;
  int strayOffs = 0;
  void See(const Events& events) {
    for (const Midi& m : events) {
      const std::pair<int, int> key{m[0] & 0x0F, m[1]};
      if ((m[0] & 0xF0) == 0x90) {
        notes.insert(key);
      } else if ((m[0] & 0xF0) == 0x80 && !notes.erase(key)) {
        ++strayOffs;
      }
    }
  }
};
}  // namespace

TEST(EngineRelease, AFullTableEndsThePairStruckLongestAgoBeforeANewOne) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.Load(ProgramImage().Identity().Route(16, 0));  // note 16 also starts note 0
  Sounding sounding;
  std::vector<VstMidiEvent> ons;
  for (int i = 0; i < 256; ++i) ons.push_back(Ev(0x90 + i % 16, i / 16, 1));  // a full table
  sounding.See(h.Cycle(ons));
  sounding.See(h.Cycle({Ev(0x90, 0, 2)}));  // struck again: now the newest, (ch 1, note 0) the oldest
  // The new pair first ends the oldest (at its own place in the block), then starts its notes, one of
  // which is the note just ended.
  const std::vector<VstMidiEvent> out = h.CycleEvents({Ev(0x91, 16, 3, 40)});
  ASSERT_EQ(BytesOf(out), (Events{{0x81, 0, 0}, {0x91, 0, 3}, {0x91, 16, 3}}));
  EXPECT_EQ(out[0].deltaFrames, 40);
  sounding.See(BytesOf(out));
  // The ended pair's own note-off ends nothing more; the new pair's ends what it started.
  EXPECT_EQ(h.Cycle({Ev(0x81, 0, 0)}), Events{});
  const Events offs = h.Cycle({Ev(0x81, 16, 0)});
  EXPECT_EQ(offs, (Events{{0x81, 0, 0}, {0x81, 16, 0}}));
  sounding.See(offs);
  // Its entry is free again: the next new pair ends nobody.
  sounding.See(h.Cycle({Ev(0x91, 16, 4)}));
  EXPECT_EQ(sounding.notes.size(), 257u);
  h.P().SetProgram(0);
  sounding.See(h.Settle());
  EXPECT_TRUE(sounding.notes.empty()) << sounding.notes.size() << " outputs still sound";
  EXPECT_EQ(sounding.strayOffs, 0);
}

TEST(EngineRelease, NoteOnsBeyondTheTableEndWhenTheirNoteOffsCome) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  // Every one of the 2048 input pairs, 1024 a block, none released before the table overflows.
  std::vector<VstMidiEvent> ons[2], offs[2];
  for (int i = 0; i < 2048; ++i) {
    ons[i / 1024].push_back(Ev(0x90 + i % 16, i / 16, 1 + i % 127, i % 64));
    const int j = (i * 389) % 2048;  // note-offs in another order
    offs[i / 1024].push_back(Ev(0x80 + j % 16, j / 16, 0, i % 64));
  }
  Sounding sounding;
  for (const auto& block : ons) sounding.See(h.Cycle(block));
  EXPECT_EQ(sounding.notes.size(), 256u);
  EXPECT_EQ(sounding.strayOffs, 0);
  for (const auto& block : offs) sounding.See(h.Cycle(block));
  EXPECT_TRUE(sounding.notes.empty()) << sounding.notes.size() << " outputs hang";
  EXPECT_EQ(sounding.strayOffs, 0);
  h.P().SetProgram(0);
  EXPECT_EQ(h.Settle(), Events{});
}

TEST(EngineRelease, FullFlushQueueDropsNoteOffsButFreesTheEntries) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  ProgramImage fan;
  for (int m = 0; m < 128; ++m) fan.Route(10, m, 0xFFFF);
  h.Load(fan);
  EXPECT_EQ(h.Cycle({Ev(0x90, 10, 1)}).size(), 2048u);
  h.P().SetProgram(0);
  const Events offs = h.Settle();
  ASSERT_EQ(offs.size(), 1024u);
  EXPECT_EQ(offs.front(), (Midi{0x80, 0, 0}));
  EXPECT_EQ(offs.back(), (Midi{0x8F, 63, 0}));
  h.P().SetProgram(0);
  EXPECT_EQ(h.Settle(), Events{});
  EXPECT_EQ(h.Cycle({Ev(0x80, 10, 0)}), Events{});
}

TEST(EngineRelease, ReleaseInputNoteIgnoresNotesOutsideTheRange) {
  Driven d;
  d.Cycle({Ev(0x90, 0, 1), Ev(0x90, 127, 1)});
  d.E().releaseInputNote(-1);
  d.E().releaseInputNote(128);
  d.E().releaseInputNote(255);
  EXPECT_EQ(d.Cycle(), Events{});
  d.E().releaseInputNote(127);
  EXPECT_EQ(d.Cycle(), (Events{{0x80, 127, 0}}));
}

namespace {
// The reference model, fed the same lists and edits; what it sends, as bytes.
class Reference {
 public:
  explicit Reference(const VSTPluginProgram& program) : router(&Take, &sent) { router.program = program; }
  ReferenceRouter& R() { return router; }
  Events Cycle(std::vector<VstMidiEvent> in) {
    sent.events.clear();
    if (!in.empty()) {
      EventList list(in);
      router.processEvents(list.Get());
    }
    router.processReplacing(audio.in, audio.out, 64);
    return sent.events;
  }

 private:
  static void Take(void* context, const VstEvents* list) { Collected::Take(context, list); }
  struct Audio {
    float buffers[4][64] = {};
    float* in[2] = {buffers[0], buffers[1]};
    float* out[2] = {buffers[2], buffers[3]};
  } audio;
  Collected sent;
  ReferenceRouter router;
};
}  // namespace

TEST(EngineRelease, MatchesTheReferenceModelUnderRandomTraffic) {
  Driven d;
  VSTPluginProgram& p = d.E().CurrentProgram();
  auto model = std::make_unique<Reference>(p);
  VSTPluginProgram& q = model->R().program;
  std::mt19937 random(77);
  int fullCycles = 0;  // cycles that end with the table full: the comparison covers the oldest pair's end
  for (int cycle = 0; cycle < 3000; ++cycle) {
    // Now and then the routing changes under sounding notes, the way the editor changes it.
    if (cycle % 50 == 0) {
      for (int edits = 0; edits < 40; ++edits) {
        const int n = static_cast<int>(random() % 40), m = static_cast<int>(random() % 128);
        p.routes[n][m / 32] ^= 1u << (m % 32);
        p.channels[n][m] = random() % 3 ? 0 : static_cast<uint16_t>(random());
        if (random() % 8 == 0) p.ccRoutes[n][m / 32] ^= 1u << (m % 32);
        q.routes[n][m / 32] = p.routes[n][m / 32];
        q.channels[n][m] = p.channels[n][m];
        q.ccRoutes[n][m / 32] = p.ccRoutes[n][m / 32];
      }
    }
    std::vector<VstMidiEvent> in;
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) {
      const int status = (random() % 3 ? 0x90 : 0x80) + static_cast<int>(random() % 16);
      const int velocity = random() % 5 ? 1 + static_cast<int>(random() % 127) : 0;
      in.push_back(Ev(status, static_cast<int>(random() % 40), velocity));
    }
    const int action = static_cast<int>(random() % 60);
    if (action == 0) {
      d.E().setProgram(0);
      model->R().flushPending = true;
    } else if (action < 4) {
      const int n = static_cast<int>(random() % 40);
      d.E().releaseInputNote(n);
      model->R().releaseInputNote(n);
    }
    const Events expected = model->Cycle(in);
    ASSERT_EQ(d.Cycle(in), expected) << "cycle " << cycle;
    if (d.E().noteIndex.FirstFree() < 0) ++fullCycles;
  }
  EXPECT_GT(fullCycles, 0);
}
