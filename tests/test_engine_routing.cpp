// Note routing seen through the built plug-in: fan-out order, channel masks, controller conversion,
// note-off release, Program Change, Thru; learning through an engine driven directly.
#include <gtest/gtest.h>

#include "EngineHost.h"
#include "VSTPluginDriver.h"

using quillon::test::EngineHost;
using quillon::test::Ev;
using quillon::test::Midi;
using quillon::test::ProgramImage;

namespace {
using Events = std::vector<Midi>;
}

TEST(EngineRouting, FreshEngineRoutesEveryNoteToItselfOnItsChannel) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  std::vector<VstMidiEvent> in;
  Events expected;
  for (int n = 0; n < 128; ++n) {
    // Velocity climbs from 1 to 127 and wraps to 1 at note 127, so it is never 0, which the engine
    // would take as a note-off.
    in.push_back(Ev(0x90 + n % 16, n, 1 + n % 127));
    expected.push_back({0x90 + n % 16, n, 1 + n % 127});
  }
  EXPECT_EQ(h.Cycle(in), expected);
  // Note 60 still sounds from the block above as 0x9C (60 % 16 = 12). Channel and note together
  // form the key, so 0x93 starts a second entry and the note-off below ends that one alone.
  EXPECT_EQ(h.Cycle({Ev(0x93, 60, 100)}), (Events{{0x93, 60, 100}}));
  // The received release velocity 64 is not carried over; note-offs go out with velocity 0.
  EXPECT_EQ(h.Cycle({Ev(0x83, 60, 64)}), (Events{{0x83, 60, 0}}));
}

TEST(EngineRouting, FanOutOrderIsOutputNoteThenChannel) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  // 60 -> 67 on channels 1 and 3 (bits 0, 2), 60 -> 64 "As Input"; 60 -> 5 on 16 and 2.
  h.Load(ProgramImage().Route(60, 67, 0x0005).Route(60, 64).Route(60, 5, 0x8002));
  // The routes were added as 67, 64, 5 but come out by ascending note. Mask 0x8002 has bits 1 and
  // 15, giving 0x91 and 0x9F; the zero mask of 64 falls back to the input channel, 0x92.
  EXPECT_EQ(h.Cycle({Ev(0x92, 60, 77)}),
            (Events{{0x91, 5, 77}, {0x9F, 5, 77}, {0x92, 64, 77}, {0x90, 67, 77}, {0x92, 67, 77}}));
  EXPECT_EQ(h.Cycle({Ev(0x82, 60, 40)}),
            (Events{{0x81, 5, 0}, {0x8F, 5, 0}, {0x82, 64, 0}, {0x80, 67, 0}, {0x82, 67, 0}}));
}

TEST(EngineRouting, OutputsKeepTheInputEventsOtherFields) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  // One route on the input channel and one with a two-bit mask give three outputs, so both ways of
  // choosing a channel are checked for copied fields.
  h.Load(ProgramImage().Route(60, 61).Route(60, 62, 0x0003));
  VstMidiEvent on = Ev(0x90, 60, 100, 17);
  on.flags = kVstMidiEventIsRealtime;
  on.noteLength = 480;
  on.noteOffset = 3;
  on.detune = -12;
  on.noteOffVelocity = 5;
  std::vector<VstMidiEvent> out = h.CycleEvents({on});
  ASSERT_EQ(out.size(), 3u);
  for (const VstMidiEvent& e : out) {
    EXPECT_EQ(e.deltaFrames, 17);
    EXPECT_EQ(e.flags, kVstMidiEventIsRealtime);
    EXPECT_EQ(e.noteLength, 480);
    EXPECT_EQ(e.noteOffset, 3);
    EXPECT_EQ(e.detune, -12);
    EXPECT_EQ(e.noteOffVelocity, 5);
  }
  // Note-offs are timed by the event that releases them: 33 here, not the 17 of the note-on.
  out = h.CycleEvents({Ev(0x80, 60, 0, 33)});
  ASSERT_EQ(out.size(), 3u);
  for (const VstMidiEvent& e : out) EXPECT_EQ(e.deltaFrames, 33);
}

TEST(EngineRouting, VelocityZeroNoteOnIsANoteOff) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  // Mask 0x0011 has bits 0 and 4, so input channel 5 (0x95) is not among the outputs, and the
  // note-offs must use the mask's channels too.
  h.Load(ProgramImage().Route(60, 64, 0x0011));
  EXPECT_EQ(h.Cycle({Ev(0x95, 60, 90)}), (Events{{0x90, 64, 90}, {0x94, 64, 90}}));
  EXPECT_EQ(h.Cycle({Ev(0x95, 60, 0)}), (Events{{0x80, 64, 0}, {0x84, 64, 0}}));
  // Velocity 0x80 has no velocity bits either; a second note-off finds nothing.
  h.Cycle({Ev(0x95, 60, 90)});
  EXPECT_EQ(h.Cycle({Ev(0x95, 60, 0x80), Ev(0x85, 60, 0)}), (Events{{0x80, 64, 0}, {0x84, 64, 0}}));
}

TEST(EngineRouting, ControllerConversionSendsVelocityAsValueAndNothingAtNoteOff) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.Load(ProgramImage().Route(60, 64, 0, true).Route(60, 65, 0x0006, true).Route(60, 70));
  // For a converted route the output note becomes the controller number. Cell 64 has no mask and
  // uses the input channel (0xB1); cell 65 has bits 1 and 2 and sends on both 0xB1 and 0xB2.
  EXPECT_EQ(h.Cycle({Ev(0x91, 60, 90)}), (Events{{0xB1, 64, 90}, {0xB1, 65, 90}, {0xB2, 65, 90}, {0x91, 70, 90}}));
  EXPECT_EQ(h.Cycle({Ev(0x81, 60, 0)}), (Events{{0x81, 70, 0}}));
  // A note-on that only made controllers leaves nothing to release.
  h.Load(ProgramImage().Route(61, 64, 0, true));
  EXPECT_EQ(h.Cycle({Ev(0x91, 61, 50)}), (Events{{0xB1, 64, 50}}));
  // Parameter 10 is scaled by 127 to an input note, and its note-offs leave with the next cycle,
  // so the empty block below is where a wrongly kept entry would show.
  h.P().SetParameter(10, 61 / 127.0f);
  EXPECT_EQ(h.Cycle(), Events{});
  EXPECT_EQ(h.Cycle({Ev(0x81, 61, 0)}), Events{});
}

TEST(EngineRouting, NoteOffsWithoutASoundingEntrySendNothing) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.P().SetParameter(2, 1.0f);  // Thru does not pass note events either
  // The second event is a note-on with velocity 0, so both events take the note-off path.
  EXPECT_EQ(h.Cycle({Ev(0x80, 60, 0), Ev(0x91, 60, 0)}), Events{});
  h.Cycle({Ev(0x90, 60, 10)});
  EXPECT_EQ(h.Cycle({Ev(0x80, 60, 0), Ev(0x80, 60, 0)}), (Events{{0x80, 60, 0}}));
  // The release follows the table, not the channel of a different pair.
  h.Cycle({Ev(0x90, 61, 10)});
  // The entry belongs to channel 0, so a note-off on channel 1 misses it and must leave it intact
  // for the next line to end.
  EXPECT_EQ(h.Cycle({Ev(0x81, 61, 0)}), Events{});
  EXPECT_EQ(h.Cycle({Ev(0x80, 61, 0)}), (Events{{0x80, 61, 0}}));
}

TEST(EngineRouting, EmptyRowProducesNothing) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  // Loading this image replaces the identity routing, so row 60 has no outputs at all.
  h.Load(ProgramImage().Route(61, 61));
  EXPECT_EQ(h.Cycle({Ev(0x90, 60, 100), Ev(0x80, 60, 0)}), Events{});
  // A mask in a cell whose routing bit is clear does nothing.
  h.Load(ProgramImage().Route(60, 62, 0x00FF, true).Unroute(60, 62));
  EXPECT_EQ(h.Cycle({Ev(0x90, 60, 100)}), Events{});
}

TEST(EngineRouting, ProgramChange) {
  struct Case {
    bool presetChange, thru;
    int program;
    Events out;
    int currentAfter;
  };
  // Programs 9 and 12 lie on either side of the end of the ten-program bank.
  const Case cases[] = {
      {true, false, 5, {}, 5},    // switches, not passed on
      {true, true, 5, {}, 5},     // preset change wins over Thru
      {true, true, 12, {}, 0},    // swallowed, nothing changes
      {true, false, 9, {}, 9},
      {false, true, 5, {{0xC3, 5, 0}}, 0},
      {false, false, 5, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("presetChange " + std::to_string(c.presetChange) + " thru " + std::to_string(c.thru) +
                 " program " + std::to_string(c.program));
    // A new host for each case starts at program 0, which is why 0 in currentAfter means that
    // nothing switched.
    EngineHost h;
    ASSERT_TRUE(h.Loaded());
    h.P().SetParameter(3, c.presetChange ? 1.0f : 0.0f);
    h.P().SetParameter(2, c.thru ? 1.0f : 0.0f);
    h.Settle();
    EXPECT_EQ(h.Cycle({Ev(0xC3, c.program, 0)}), c.out);
    EXPECT_EQ(h.P().CurrentProgram(), c.currentAfter);
  }
}

TEST(EngineRouting, NotesAfterASwitchingProgramChangeWaitForTheRelease) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.P().SetParameter(3, 1.0f);
  h.Cycle({Ev(0x90, 40, 100)});
  // The switch takes effect inside the block: 41 comes before it and sounds, while 42 comes after
  // it and is dropped, not postponed, as no later block sends it.
  EXPECT_EQ(h.Cycle({Ev(0x90, 41, 100), Ev(0xC0, 2, 0), Ev(0x90, 42, 100)}), (Events{{0x90, 41, 100}}));
  // This cycle sends the note-offs for 40 and 41, started before the switch, and still discards
  // incoming notes. Routing resumes with the cycle after it.
  EXPECT_EQ(h.Cycle({Ev(0x90, 43, 100)}), (Events{{0x80, 40, 0}, {0x80, 41, 0}}));
  EXPECT_EQ(h.Cycle({Ev(0x90, 44, 100)}), (Events{{0x90, 44, 100}}));
  EXPECT_EQ(h.P().CurrentProgram(), 2);
}

TEST(EngineRouting, ThruPassesOtherKindsUnchangedOrDropsThem) {
  // The last entry has a first byte without the status bit and a data byte of 0xFF, so passing it
  // unchanged shows that Thru neither filters by status nor masks data.
  const Events others = {{0xE2, 0x10, 0x40}, {0xB0, 7, 100}, {0xD5, 60, 0}, {0xA1, 60, 33}, {0xF8, 0, 0},
                         {0xF0, 0x7E, 0x7F}, {0x30, 0x91, 0xFF}};
  std::vector<VstMidiEvent> in;
  for (const Midi& m : others) in.push_back(Ev(m[0], m[1], m[2]));
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.Load(ProgramImage().Route(60, 72));  // polyphonic aftertouch keeps its note although 60 is routed
  EXPECT_EQ(h.Cycle(in), Events{});
  h.P().SetParameter(2, 1.0f);
  EXPECT_EQ(h.Cycle(in), others);
}

TEST(EngineRouting, DataBytesAboveSevenBitsAreMaskedForTheNote) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  // Note 0xBC reads as note 60; the velocity byte goes out as received.
  EXPECT_EQ(h.Cycle({Ev(0x90, 0xBC, 0xC5)}), (Events{{0x90, 60, 0xC5}}));
  EXPECT_EQ(h.Cycle({Ev(0x80, 0xBC, 0xFF)}), (Events{{0x80, 60, 0}}));
}

TEST(EngineRouting, LearningCapturesInputThenOutputAndRoutesNothing) {
  // Learning is set and read through the engine's own fields, which needs a directly driven
  // engine. No callback is given; the driver's sentEvents counter shows whether anything went out.
  auto driver = std::make_unique<VSTPluginDriver>();
  VSTPlugin& engine = driver->Engine();
  std::vector<VstMidiEvent> events = {Ev(0x92, 61, 100), Ev(0x82, 61, 0)};
  quillon::host::EventList list(events);
  engine.learnActive = true;

  driver->Send(list.Get());
  driver->Cycle();
  // Channels are stored zero-based, so 0x92 gives 2.
  EXPECT_EQ(engine.learnInChannel, 2);
  EXPECT_EQ(engine.learnInNote, 61);
  // The block also held the note-off of 61. It must not be taken as the output half, so the
  // learner still waits for a second note-on.
  EXPECT_TRUE(engine.learnHaveInput);

  events = {Ev(0x95, 70, 100)};
  quillon::host::EventList second(events);
  driver->Send(second.Get());
  driver->Cycle();
  EXPECT_EQ(engine.learnOutChannel, 5);
  EXPECT_EQ(engine.learnOutNote, 70);
  // Capturing the output completes the pair and clears the flag, which makes the next note-on an
  // input again.
  EXPECT_FALSE(engine.learnHaveInput);

  events = {Ev(0x9A, 10, 100)};
  quillon::host::EventList third(events);
  driver->Send(third.Get());
  driver->Cycle();
  EXPECT_EQ(engine.learnInChannel, 10);
  EXPECT_EQ(engine.learnInNote, 10);
  // A new input does not erase the previous output; 70 stays until another output is captured.
  EXPECT_EQ(engine.learnOutNote, 70);
  EXPECT_EQ(driver->sentEvents, 0);

  // Learned notes left nothing sounding.
  engine.learnActive = false;
  // With learning off these note-offs reach normal routing, where an entry left by any of the
  // three learned notes would send something and raise the counter.
  events = {Ev(0x82, 61, 0), Ev(0x85, 70, 0), Ev(0x8A, 10, 0)};
  quillon::host::EventList offs(events);
  driver->Send(offs.Get());
  driver->Cycle();
  EXPECT_EQ(driver->sentEvents, 0);
}
