// The processing cycle through the built plug-in: intake limits, audio pass-through, one send per cycle,
// suspension, the two-cycle release handshake, and event lists a host should not send but may.
#include <gtest/gtest.h>

#include <random>

#include "EngineHost.h"

using quillon::host::EventList;
using quillon::test::EngineHost;
using quillon::test::Ev;
using quillon::test::Midi;
using quillon::test::ProgramImage;

namespace {
using Events = std::vector<Midi>;

// Checks both traces of a send: the opcode log catches a call that carried no events, which the
// list of sent events alone would miss.
bool SentAnything(quillon::host::Plugin& p) {
  const quillon::host::HostRecord r = p.Record();
  for (VstInt32 op : r.opcodes)
    if (op == audioMasterProcessEvents) return true;
  return !r.sentEvents.empty();
}
}  // namespace

TEST(EngineCycle, AudioIsCopiedByProcessReplacingAndAddedByProcess) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  constexpr int kFrames = 37;
  // The outputs start at 5 and -5, so a ProcessReplacing that added to the buffer or left it alone
  // would fail the comparison.
  std::vector<float> inL(kFrames), inR(kFrames), outL(kFrames, 5.0f), outR(kFrames, -5.0f);
  for (int i = 0; i < kFrames; ++i) {
    inL[i] = 0.01f * i;
    inR[i] = -0.02f * i;
  }
  float* in[2] = {inL.data(), inR.data()};
  float* out[2] = {outL.data(), outR.data()};
  h.P().ProcessReplacing(in, out, kFrames);
  EXPECT_EQ(outL, inL);
  EXPECT_EQ(outR, inR);

  // The outputs still hold the copied input from the call before, so adding it once more gives
  // exactly twice the input.
  h.P().Process(in, out, kFrames);
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_FLOAT_EQ(outL[i], 2 * inL[i]);
    EXPECT_FLOAT_EQ(outR[i], 2 * inR[i]);
  }
  // Same buffers in and out: process doubles every sample; zero frames change nothing.
  std::vector<float> same = inL, same2 = inR;
  float* io[2] = {same.data(), same2.data()};
  h.P().Process(io, io, kFrames);
  for (int i = 0; i < kFrames; ++i) EXPECT_FLOAT_EQ(same[i], 2 * inL[i]);
  std::vector<float> before = same;
  h.P().Process(io, io, 0);
  h.P().ProcessReplacing(in, io, 0);
  EXPECT_EQ(same, before);
}

TEST(EngineCycle, OneSendPerCycleAndNoneWhenNothingWasProduced) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.Cycle();
  EXPECT_EQ(h.lastSendCalls, 0);
  EXPECT_FALSE(SentAnything(h.P()));
  h.P().SetParameter(2, 1.0f);
  std::vector<VstMidiEvent> in;
  // Thru is on so that the controllers pass. The odd steps use only 64 different notes, which
  // stays below the 256 sounding pairs at which extra note-offs would spoil the count of 300.
  for (int i = 0; i < 300; ++i) in.push_back(i % 2 ? Ev(0x90, i % 128, 1) : Ev(0xB0, 1, i % 128));
  EXPECT_EQ(h.Cycle(in).size(), 300u);
  EXPECT_EQ(h.lastSendCalls, 1);
}

TEST(EngineCycle, IntakeKeepsTheFirst1024Events) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.P().SetParameter(2, 1.0f);
  std::vector<VstMidiEvent> in;
  // Channel and controller together are different for each of the 1100 events, so a lost, repeated
  // or reordered one shows up. Controllers also keep the table of sounding notes out of this test.
  for (int i = 0; i < 1100; ++i) in.push_back(Ev(0xB0 + i % 16, (i / 16) % 128, i % 128));
  // Two lists before one cycle count against the same queue.
  std::vector<VstMidiEvent> first(in.begin(), in.begin() + 1000), second(in.begin() + 1000, in.end());
  // The first list leaves room for 24 events, so the cycle gets those from the second list and the
  // other 76 are lost.
  h.P().SendMidi(first);
  const Events out = h.Cycle(second);
  ASSERT_EQ(out.size(), 1024u);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(out[i], quillon::test::BytesOf(in[i])) << i;
  // The surplus was dropped on arrival, not held back for a later cycle.
  EXPECT_EQ(h.Cycle(), Events{});
}

TEST(EngineCycle, OutputBeyond4096EventsInOneCycleIsDropped) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  ProgramImage fan;
  for (int m = 0; m < 128; ++m) {
    fan.Route(10, m, 0xFFFF);
    fan.Route(11, m, 0xFFFF);
    fan.Route(12, m, 0xFFFF);
  }
  h.Load(fan);
  // Each note fans out to 128 notes on 16 channels, 2048 events. The first two fill the 4096
  // places exactly and the third note, velocity 3, finds none left.
  const Events out = h.Cycle({Ev(0x90, 10, 1), Ev(0x90, 11, 2), Ev(0x90, 12, 3)});
  ASSERT_EQ(out.size(), 4096u);
  EXPECT_EQ(out[0], (Midi{0x90, 0, 1}));
  EXPECT_EQ(out[2047], (Midi{0x9F, 127, 1}));
  EXPECT_EQ(out[4095], (Midi{0x9F, 127, 2}));
}

TEST(EngineCycle, SuspendedCyclesDoNothingAndEventsWaitForResume) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.P().Suspend();
  std::vector<VstMidiEvent> in;
  for (int i = 0; i < 1030; ++i) in.push_back(Ev(0x90 + i % 16, (i / 16) % 128, 100));
  // Cleared after the suspend, so that the check below sees only what the suspended cycles send.
  h.P().ClearRecord();
  h.P().SendMidi(in);
  // The 7s tell the cases apart: a copy would leave 1 and an addition 8.
  std::vector<float> inL(8, 1.0f), outL(8, 7.0f), outR(8, 7.0f);
  float* ins[2] = {inL.data(), inL.data()};
  float* outs[2] = {outL.data(), outR.data()};
  h.P().ProcessReplacing(ins, outs, 8);
  h.P().Process(ins, outs, 8);
  EXPECT_EQ(outL, std::vector<float>(8, 7.0f));
  EXPECT_EQ(outR, std::vector<float>(8, 7.0f));
  EXPECT_FALSE(SentAnything(h.P()));

  h.P().Resume();
  // Every waiting note-on is routed (beyond 256 sounding pairs each first ends the oldest pair).
  Events ons;
  // The cycle's output also holds the note-offs of pairs pushed out of the table, so only note-ons
  // are counted.
  for (const Midi& m : h.Cycle())
    if ((m[0] & 0xF0) == 0x90) ons.push_back(m);
  ASSERT_EQ(ons.size(), 1024u);
  // Event 1023 is channel 15, note 63: the last one the queue took, with the six after it dropped.
  EXPECT_EQ(ons.back(), (Midi{0x9F, 63, 100}));
}

TEST(EngineCycle, ReleaseOfAllNotesArrivesInTheSecondCycleAndBlocksNotesUntilThen) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.Cycle({Ev(0x90, 60, 100), Ev(0x91, 64, 100), Ev(0x92, 67, 100)});
  h.P().SetProgram(0);  // the current program: still a release
  h.P().SetParameter(2, 1.0f);
  // First cycle after the request: the controller passes, but both notes are swallowed. The
  // note-off for 60 is not lost to the receiver, because the release in the next cycle sends it.
  EXPECT_EQ(h.Cycle({Ev(0x90, 70, 1), Ev(0xB0, 1, 2), Ev(0x80, 60, 0)}), (Events{{0xB0, 1, 2}}));
  // The release comes after the cycle's own events, and note 71 is still blocked.
  EXPECT_EQ(h.Cycle({Ev(0x90, 71, 1), Ev(0xB0, 1, 3)}),
            (Events{{0xB0, 1, 3}, {0x80, 60, 0}, {0x81, 64, 0}, {0x82, 67, 0}}));
  EXPECT_EQ(h.Cycle({Ev(0x90, 72, 1)}), (Events{{0x90, 72, 1}}));
  // Only what was released is gone: the table holds just note 72 now.
  h.P().SetProgram(0);
  // Notes 70 and 71 must not appear here: a blocked note-on leaves no entry in the table.
  EXPECT_EQ(h.Settle(), (Events{{0x80, 72, 0}}));
}

TEST(EngineCycle, SystemExclusiveAndEmptySlotsInTheListAreSkipped) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  char dump[] = {static_cast<char>(0xF0), 0x7E, 0x7F, 0x09, 0x01, static_cast<char>(0xF7)};
  VstMidiSysexEvent sysex{};
  sysex.type = kVstSysExType;
  sysex.byteSize = sizeof(VstMidiSysexEvent) - 8;
  sysex.dumpBytes = sizeof(dump);
  sysex.sysexDump = dump;
  VstEvent other{};
  other.type = 99;  // unknown kind of event
  // Offset 8 in the data is where a MIDI event keeps its status byte, so code that ignored the
  // type would read a note-on here.
  other.data[8] = static_cast<char>(0x90);
  std::vector<VstMidiEvent> midi = {Ev(0x90, 60, 100), Ev(0x91, 61, 100), Ev(0x92, 62, 100)};
  // A MIDI event follows each kind of skipped slot, so stopping at one instead of passing over it
  // would lose notes.
  std::vector<VstEvent*> slots = {reinterpret_cast<VstEvent*>(&midi[0]), reinterpret_cast<VstEvent*>(&sysex),
                                  nullptr, reinterpret_cast<VstEvent*>(&midi[1]), &other,
                                  reinterpret_cast<VstEvent*>(&midi[2])};
  EventList list(slots);
  h.P().SendEvents(list.Get());
  EXPECT_EQ(h.Cycle(), (Events{{0x90, 60, 100}, {0x91, 61, 100}, {0x92, 62, 100}}));

  // Lists with no events or a negative count, and a null list.
  std::vector<VstEvent*> none;
  EventList empty(none);
  h.P().SendEvents(empty.Get());
  // The slots hold real notes, so reading them despite the count would produce output.
  EventList negative(slots);
  negative.Get()->numEvents = -5;
  h.P().SendEvents(negative.Get());
  h.P().SendEvents(nullptr);
  EXPECT_EQ(h.Cycle(), Events{});
  EXPECT_EQ(h.lastSendCalls, 0);
}

TEST(EngineCycle, NullAudioBuffersStillRunTheMidiCycle) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.P().SendMidi({Ev(0x90, 60, 100)});
  h.P().ClearRecord();
  // Two forms of missing audio: first no channel arrays, then arrays whose channel pointers are
  // null. The one note must come out exactly once over both calls.
  h.P().ProcessReplacing(nullptr, nullptr, 64);
  float* none[2] = {nullptr, nullptr};
  h.P().Process(none, none, 64);
  const quillon::host::HostRecord r = h.P().Record();
  ASSERT_EQ(r.sentEvents.size(), 1u);
  EXPECT_EQ(quillon::test::BytesOf(r.sentEvents[0]), (Events{{0x90, 60, 100}}));
}

TEST(EngineCycle, ArbitraryMidiNeverChangesTheStoredPrograms) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  ProgramImage busy;
  for (int n = 0; n < 128; ++n) {
    // The product is cut to 16 bits, which gives varied channel masks: n = 68 makes 66436, stored
    // as 900.
    busy.Route(n, (n * 7) % 128, static_cast<uint16_t>(n * 977), n % 3 == 0);
    busy.Route(n, (n * 11 + 3) % 128);
  }
  h.Load(busy);
  h.P().SetParameter(2, 1.0f);
  h.P().SetParameter(3, 1.0f);  // program switches too
  // Taken after the two options are set, since those writes change the stored programs themselves.
  const std::vector<unsigned char> bank = h.P().GetChunk(false);
  std::mt19937 random(1234);
  for (int cycle = 0; cycle < 200; ++cycle) {
    std::vector<VstMidiEvent> in;
    const int count = static_cast<int>(random() % 64);
    for (int i = 0; i < count; ++i) {
      // Full bytes on purpose: status bytes below 0x80, data bytes above 127 and negative deltas
      // all occur. The fixed seed makes a failure repeatable.
      VstMidiEvent e = Ev(static_cast<int>(random() & 0xFF), static_cast<int>(random() & 0xFF),
                          static_cast<int>(random() & 0xFF), static_cast<VstInt32>(random()));
      e.midiData[3] = static_cast<char>(random());
      in.push_back(e);
    }
    h.Cycle(in);
  }
  EXPECT_EQ(h.P().GetChunk(false), bank);
}
