// Sounding notes and their release: merging, table order, the flush queue's timing and limits, index 10;
// and a comparison of the engine against a literal model of the table (linear first-match searches).
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "EngineHost.h"
#include "VSTPluginDriver.h"

using quillon::host::EventList;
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

TEST(EngineRelease, FullTableStillRoutesButNoLongerRecords) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  std::vector<VstMidiEvent> ons;
  for (int i = 0; i < 257; ++i) ons.push_back(Ev(0x90 + i % 16, i / 16, 1));  // 257 pairs
  EXPECT_EQ(h.Cycle(ons).size(), 257u);
  EXPECT_EQ(h.Cycle({Ev(0x80, 16, 0)}), Events{});  // the 257th: not recorded
  EXPECT_EQ(h.Cycle({Ev(0x80, 0, 0)}), (Events{{0x80, 0, 0}}));
  // Its place is free again: the next new pair is recorded.
  h.Cycle({Ev(0x90, 16, 1)});
  EXPECT_EQ(h.Cycle({Ev(0x80, 16, 0)}), (Events{{0x80, 16, 0}}));
  h.P().SetProgram(0);
  EXPECT_EQ(h.Settle().size(), 255u);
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
// The sounding-note table and the releases in their plain form, without the engine's index: a 256-entry
// table searched linearly for the first match, every routing bit tested. The engine must agree with it.
class LiteralModel {
 public:
  struct Entry {
    uint16_t mask[128];
    int channel, note;
  };
  LiteralModel() {
    for (Entry& e : table) Free(e);
  }

  // One cycle; `program` is read as the engine reads it.
  Events Cycle(const std::vector<VstMidiEvent>& in, const VSTPluginProgram& program) {
    Events out;
    auto push = [&out](Midi m) {
      if (out.size() < 4096) out.push_back(m);
    };
    for (const VstMidiEvent& ev : in) {
      const Midi e = BytesOf(ev);
      const int kind = e[0] & 0xF0, c = e[0] & 0x0F, n = e[1] & 0x7F;
      if (kind != 0x80 && kind != 0x90) continue;  // Thru off in this comparison
      if (flushPending) continue;
      if (kind == 0x90 && (e[2] & 0x7F)) {
        Entry s;
        Free(s);
        bool active = false;
        for (int m = 0; m < 128; ++m) {
          if (!((program.routes[n][m / 32] >> (m % 32)) & 1)) continue;
          const int mask = program.channels[n][m];
          const bool cc = (program.ccRoutes[n][m / 32] >> (m % 32)) & 1;
          for (int k = 0; k < 16; ++k) {
            if (mask ? !((mask >> k) & 1) : k != c) continue;
            push({(cc ? 0xB0 : 0x90) + k, m, e[2]});
            if (!cc) {
              s.mask[m] |= 1 << k;
              active = true;
            }
          }
        }
        if (active) Record(s, c, n);
      } else {
        for (Entry& t : table)
          if (t.channel == c && t.note == n) {
            Entry copy = t;
            Free(t);
            Offs(copy, push);
            break;
          }
      }
    }
    while (!flush.empty()) {
      push(flush.front());
      flush.pop_front();
    }
    if (flushPending) {
      if (!flushQueued) {
        for (Entry& t : table)
          if (t.channel != 0xFF) {
            Offs(t, [this](Midi m) { Flush(m); });
            Free(t);
          }
        flushQueued = true;
      } else {
        flushPending = flushQueued = false;
      }
    }
    return out;
  }

  void ReleaseInputNote(int n) {
    for (Entry& t : table)
      if (t.note == n) {
        Offs(t, [this](Midi m) { Flush(m); });
        Free(t);
      }
  }
  void RequestRelease() { flushPending = true; }

 private:
  static void Free(Entry& e) {
    for (uint16_t& m : e.mask) m = 0;
    e.channel = e.note = 0xFF;
  }
  template <typename Push>
  static void Offs(const Entry& e, Push push) {
    for (int m = 0; m < 128; ++m)
      for (int k = 0; k < 16; ++k)
        if ((e.mask[m] >> k) & 1) push({0x80 + k, m, 0});
  }
  void Flush(Midi m) {
    if (flush.size() < 1024) flush.push_back(m);
  }
  void Record(const Entry& s, int c, int n) {
    for (Entry& t : table)
      if (t.channel == c && t.note == n) {
        for (int m = 0; m < 128; ++m) t.mask[m] |= s.mask[m];
        return;
      }
    for (Entry& t : table)
      if (t.channel == 0xFF) {
        t = s;
        t.channel = c;
        t.note = n;
        return;
      }
  }

  Entry table[256];
  std::deque<Midi> flush;
  bool flushPending = false, flushQueued = false;
};
}  // namespace

TEST(EngineRelease, MatchesALiteralModelOfTheTableUnderRandomTraffic) {
  Driven d;
  LiteralModel model;
  std::mt19937 random(77);
  VSTPluginProgram& p = d.E().CurrentProgram();
  for (int cycle = 0; cycle < 3000; ++cycle) {
    // Now and then the routing changes under sounding notes, the way the editor changes it.
    if (cycle % 50 == 0) {
      for (int edits = 0; edits < 40; ++edits) {
        const int n = static_cast<int>(random() % 40), m = static_cast<int>(random() % 128);
        p.routes[n][m / 32] ^= 1u << (m % 32);
        p.channels[n][m] = random() % 3 ? 0 : static_cast<uint16_t>(random());
        if (random() % 8 == 0) p.ccRoutes[n][m / 32] ^= 1u << (m % 32);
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
      model.RequestRelease();
    } else if (action < 4) {
      const int n = static_cast<int>(random() % 40);
      d.E().releaseInputNote(n);
      model.ReleaseInputNote(n);
    }
    const Events expected = model.Cycle(in, p);
    ASSERT_EQ(d.Cycle(in), expected) << "cycle " << cycle;
  }
}
