// MIDI files through the plug-in: placing a file's messages at frames from its tempo map, writing and
// reading them back, rendering in blocks (events land in the right block at the right delta frame), and
// `quillon-host route` end to end. The fixture file is written here byte by byte.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "EngineHost.h"
#include "HostCommand.h"
#include "HostCommandRun.h"
#include "MidiBytes.h"
#include "MidiFile.h"
#include "MidiRoute.h"
#include "PresetFile.h"
#include "RouteCommand.h"
#include "TempDir.h"
#include "TestSupport.h"
#include "VstHost.h"
#include "engine/VSTPluginProgram.h"

using namespace quillon::host;
using Bytes = std::vector<unsigned char>;

using quillon::test::ProgramImage;
using quillon::test::TempDir;

namespace {

struct FixtureEvent {
  int track;
  int pulses;
  Bytes bytes;
};

// 480 pulses per quarter; 120 BPM, then 60 BPM from pulse 960 (one second in). Two tracks, a text
// event that is not MIDI, a controller in the middle of a block and a SysEx message.
const std::vector<FixtureEvent>& FixtureEvents() {
  static const std::vector<FixtureEvent> events = {
      {1, 0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}},
      {1, 0, {0xFF, 0x01, 0x04, 't', 'e', 'x', 't'}},
      {1, 960, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}},
      {2, 0, {0x90, 60, 100}},
      {2, 100, {0xB0, 1, 64}},
      {2, 960, {0x80, 60, 0}},
      {2, 1440, {0x91, 64, 80}},
      {2, 1440, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
      {2, 1920, {0x81, 64, 0}},
  };
  return events;
}

// The events of each track in order, with delta times; running status for the controller.
void WriteFixture(const std::string& path) {
  using namespace quillon::test;
  const Bytes track1 = Track({Ev(0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}), Ev(0, {0xFF, 0x01, 0x04, 't', 'e', 'x', 't'}),
                              Ev(960, {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40})});
  const Bytes track2 = Track({Ev(0, {0x90, 60, 100}), Ev(100, {0xB0, 1, 64}), Ev(860, {0x80, 60, 0}),
                              Ev(480, {0x91, 64, 80}), Ev(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}),
                              Ev(480, {0x81, 64, 0})});
  WriteFileBytes(path, Cat({Header(1, 2, 480), track1, track2}));
}

std::unique_ptr<Plugin> StartedPlugin(float rate = 48000, VstInt32 block = 64) {
  HostOptions options;
  options.sampleRate = rate;
  options.blockSize = block;
  std::string error;
  std::unique_ptr<Plugin> plugin = Plugin::Load(quillon::test::PluginPath(), options, &error);
  EXPECT_TRUE(plugin) << error;
  if (plugin) plugin->Start();
  return plugin;
}

int RunRoute(std::vector<std::string> words, std::string* out, std::string* err) {
  words.insert(words.begin(), "route");
  return quillon::test::RunHostWords({RouteCommand()}, words, out, err);
}

std::vector<std::pair<int64_t, Bytes>> Flatten(const std::vector<TimedMidi>& events) {
  std::vector<std::pair<int64_t, Bytes>> flat;
  for (const TimedMidi& e : events) flat.emplace_back(e.frame, e.bytes);
  return flat;
}

}  // namespace

TEST(MidiFileTiming, TempoMapConvertsBothWaysAcrossTempoChanges) {
  TempoMap map(480);
  map.AddTempo(960, 1000000);
  map.AddTempo(0, 500000);
  EXPECT_DOUBLE_EQ(map.SecondsAt(0), 0.0);
  EXPECT_DOUBLE_EQ(map.SecondsAt(480), 0.5);
  EXPECT_DOUBLE_EQ(map.SecondsAt(960), 1.0);
  EXPECT_DOUBLE_EQ(map.SecondsAt(1200), 1.5);
  for (int64_t pulses : {0, 1, 479, 959, 960, 961, 5000}) EXPECT_EQ(map.PulsesAt(map.SecondsAt(pulses)), pulses);
  EXPECT_EQ(map.PulsesAt(-1.0), 0);
}

TEST(MidiFileTiming, ReadPlacesEveryMessageAtItsFrame) {
  TempDir dir("quillon-route");
  const std::string path = dir.File("fixture.mid");
  WriteFixture(path);
  struct Case {
    double rate;
    std::vector<int64_t> frames;  // of the six MIDI messages, in time order
  };
  // Pulse 100 is 0.1041667 s: frame 5000 at 48 kHz (block 78, delta 8 with 64-frame blocks), 4593.75 at 44.1 kHz.
  const Case cases[] = {{48000, {0, 5000, 48000, 96000, 96000, 144000}}, {44100, {0, 4594, 44100, 88200, 88200, 132300}}};
  for (const Case& c : cases) {
    MidiFileContent content;
    std::string error;
    ASSERT_TRUE(ReadMidiFile(path, c.rate, &content, &error)) << error;
    ASSERT_EQ(content.events.size(), 6u);
    std::vector<Bytes> expected;
    for (const FixtureEvent& e : FixtureEvents())
      if (e.bytes[0] != 0xFF) expected.push_back(e.bytes);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(content.events[i].frame, c.frames[i]) << c.rate << " event " << i;
      EXPECT_EQ(content.events[i].bytes, expected[i]) << i;
    }
    EXPECT_EQ(content.timingMeta.size(), 2u);  // the tempo changes, not the text
    EXPECT_EQ(content.tempo.Ppqn(), 480);
  }
}

TEST(MidiFileTiming, WrittenFilesReadBackAndLeaveOutWhatAFileCannotHold) {
  TempDir dir("quillon-route");
  const std::string in = dir.File("fixture.mid");
  const std::string out = dir.File("out.mid");
  WriteFixture(in);
  MidiFileContent content;
  std::string error;
  ASSERT_TRUE(ReadMidiFile(in, 48000, &content, &error)) << error;
  std::vector<TimedMidi> events = content.events;
  events.push_back({50, {0x3C, 0x40, 0x00}});    // a data byte as status
  events.push_back({60, {0xFF, 0x00, 0x00}});    // a lone FF (a MIDI file reads it as meta)
  events.push_back({70, {0x90, 0x80, 0x10}});    // a data byte above 127
  events.push_back({96001, {0x92, 62, 90}});     // one frame after a tempo change
  int skipped = 0;
  ASSERT_TRUE(WriteMidiFile(out, content, events, 48000, &error, &skipped)) << error;
  EXPECT_EQ(skipped, 3);
  MidiFileContent back;
  ASSERT_TRUE(ReadMidiFile(out, 48000, &back, &error)) << error;
  ASSERT_EQ(back.events.size(), 7u);
  std::vector<TimedMidi> expected = content.events;
  expected.insert(expected.begin() + 5, TimedMidi{96000, {0x92, 62, 90}});  // nearest pulse: 1 pulse is 100 frames at 60 BPM
  EXPECT_EQ(Flatten(back.events), Flatten(expected));

  std::ofstream(dir.File("text.mid")) << "not a MIDI file at all\n";
  EXPECT_FALSE(ReadMidiFile(dir.path + "/text.mid", 48000, &back, &error));
  EXPECT_NE(error.find("text.mid"), std::string::npos) << error;
  EXPECT_FALSE(ReadMidiFile(dir.path + "/missing.mid", 48000, &back, &error));
}

TEST(MidiRouteThroughPlugin, IdentityRoutingKeepsEveryNoteAtItsFrame) {
  // Default program: identity routing, Thru off (controllers vanish), SysEx never reaches the router.
  struct Case {
    float rate;
    VstInt32 block;
  };
  for (const Case& c : {Case{48000, 64}, Case{44100, 100}, Case{48000, 1}}) {
    auto plugin = StartedPlugin(c.rate, c.block);
    ASSERT_TRUE(plugin);
    std::vector<TimedMidi> in = {
        {0, {0x90, 60, 100}},   {c.block + 7, {0xB0, 1, 64}},  {3 * c.block - 1, {0x80, 60, 0}},
        {5 * c.block + 1, {0x91, 64, 80}}, {5 * c.block + 1, {0xF0, 0x7E, 0xF7}}, {9 * c.block, {0x81, 64, 0}},
    };
    RouteSettings settings;
    settings.blockSize = c.block;
    const RouteResult result = RouteMidi(*plugin, in, settings);
    const std::vector<std::pair<int64_t, Bytes>> expected = {
        {0, {0x90, 60, 100}}, {3 * c.block - 1, {0x80, 60, 0}}, {5 * c.block + 1, {0x91, 64, 80}}, {9 * c.block, {0x81, 64, 0}}};
    EXPECT_EQ(Flatten(result.out), expected) << "block " << c.block;
    EXPECT_EQ(result.sendCalls, 4);
    EXPECT_EQ(result.blocks, 9 + 1 + settings.tailBlocks);
  }
}

TEST(RouteCommand, ChordPresetFansOutAndTheFileAndTableShowIt) {
  TempDir dir("quillon-route");
  const std::string in = dir.File("fixture.mid");
  const std::string out = dir.File("out.mid");
  const std::string preset = dir.File("chord.fxp");
  WriteFixture(in);

  // Note 60 to a C major triad on the input's channel; note 64 to itself on channels 1 and 3; Thru on.
  VSTPluginProgram record;  // options 0
  record.ClearMatrix();
  std::memset(record.unused, 0, sizeof(record.unused));
  std::strcpy(record.name, "chord");
  record.thru = 1;
  record.selectedNote = -1;
  for (int m : {60, 64, 67}) record.routes[60][m >> 5] |= 1u << (m & 31);
  record.routes[64][64 >> 5] |= 1u << (64 & 31);
  record.channels[64][64] = 0x0005;
  {
    auto plugin = StartedPlugin();
    ASSERT_TRUE(plugin);
    ASSERT_EQ(plugin->SetChunk(&record, sizeof(record), true), 1);
    std::string error;
    ASSERT_TRUE(SavePresetFile(*plugin, preset, PresetKind::Program, &error)) << error;
  }

  std::string stdoutText, stderrText;
  ASSERT_EQ(RunRoute({"--preset", preset, "--print", quillon::test::PluginPath(), in, out}, &stdoutText, &stderrText), 0)
      << stderrText;
  MidiFileContent routed;
  std::string error;
  ASSERT_TRUE(ReadMidiFile(out, 48000, &routed, &error)) << error;
  const std::vector<std::pair<int64_t, Bytes>> expected = {
      {0, {0x90, 60, 100}},     {0, {0x90, 64, 100}},     {0, {0x90, 67, 100}},
      {5000, {0xB0, 1, 64}},    {48000, {0x80, 60, 0}},   {48000, {0x80, 64, 0}},
      {48000, {0x80, 67, 0}},   {96000, {0x90, 64, 80}},  {96000, {0x92, 64, 80}},
      {144000, {0x80, 64, 0}},  {144000, {0x82, 64, 0}},
  };
  EXPECT_EQ(Flatten(routed.events), expected);
  EXPECT_EQ(routed.timingMeta.size(), 2u);

  EXPECT_NE(stdoutText.find("6 events in, 11 events out"), std::string::npos) << stdoutText;
  // One table row per event: six in, eleven out; the controller mid-block shows block 78, delta 8.
  std::istringstream lines(stdoutText);
  std::string line;
  int inRows = 0, outRows = 0;
  bool controllerRow = false;
  while (std::getline(lines, line)) {
    if (line.rfind("in ", 0) == 0) ++inRows;
    if (line.rfind("out ", 0) == 0) ++outRows;
    if (line.rfind("in ", 0) == 0 && line.find(" 5000     78     8  b0 01 40") != std::string::npos) controllerRow = true;
  }
  EXPECT_EQ(inRows, 6);
  EXPECT_EQ(outRows, 11);
  EXPECT_TRUE(controllerRow) << stdoutText;
  EXPECT_NE(stdoutText.find("note on  ch 1  E4 (64)"), std::string::npos) << stdoutText;
}

// One note-on through a full row (every note on every channel) is 2048 note-ons in one block, and its
// note-off as many note-offs: the written file holds all of them, each pair once, at the note's frames.
TEST(RouteCommand, AFullFanOutReachesTheFileWhole) {
  TempDir dir("quillon-route");
  const std::string in = dir.File("one-note.mid");
  const std::string out = dir.File("out.mid");
  const std::string preset = dir.File("row.fxp");
  {
    using namespace quillon::test;
    WriteFileBytes(in, Cat({Header(0, 1, 480), Track({Ev(0, {0x90, 60, 100}), Ev(480, {0x80, 60, 0})})}));
    auto plugin = StartedPlugin();
    ASSERT_TRUE(plugin);
    const ProgramImage row = ProgramImage().Name("row").FanOut(60);
    ASSERT_EQ(plugin->SetChunk(row.bytes, true), 1);
    std::string error;
    ASSERT_TRUE(SavePresetFile(*plugin, preset, PresetKind::Program, &error)) << error;
  }
  std::string stdoutText, stderrText;
  ASSERT_EQ(RunRoute({"--preset", preset, quillon::test::PluginPath(), in, out}, &stdoutText, &stderrText), 0) << stderrText;
  EXPECT_NE(stdoutText.find("2 events in, 4096 events out"), std::string::npos) << stdoutText;
  MidiFileContent routed;
  std::string error;
  ASSERT_TRUE(ReadMidiFile(out, 48000, &routed, &error)) << error;
  std::set<std::pair<int64_t, Bytes>> got, expected;
  for (const auto& event : Flatten(routed.events)) EXPECT_TRUE(got.insert(event).second) << "twice: " << event.first;
  for (int channel = 0; channel < 16; ++channel)
    for (int note = 0; note < 128; ++note) {
      expected.insert({0, {static_cast<unsigned char>(0x90 | channel), static_cast<unsigned char>(note), 100}});
      expected.insert({24000, {static_cast<unsigned char>(0x80 | channel), static_cast<unsigned char>(note), 0}});
    }
  EXPECT_TRUE(got == expected) << got.size() << " events of " << expected.size();
}

TEST(RouteCommand, BadInputGivesAClearErrorAndNoOutput) {
  TempDir dir("quillon-route");
  const std::string in = dir.File("fixture.mid");
  const std::string out = dir.File("out.mid");
  const std::string text = dir.File("text.mid");
  WriteFixture(in);
  std::ofstream(text) << "MThd but not really";
  // A real file cut short inside its track: the track length now runs past the end.
  const std::string truncated = dir.File("truncated.mid");
  {
    std::ifstream whole(in, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() - 5);
  }
  const std::string plugin = quillon::test::PluginPath();
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* message;
  };
  const Case cases[] = {
      {{plugin, in}, 2, "give the plug-in file"},
      {{plugin, dir.path + "/missing.mid", out}, 1, "missing.mid"},
      {{plugin, text, out}, 1, "damaged MIDI file: the header chunk"},
      {{plugin, dir.path, out}, 1, "is a directory"},
      {{plugin, "/dev/zero", out}, 1, "is a character device"},
      {{plugin, truncated, out}, 1, "runs past the end"},
      {{"--block", "0", plugin, in, out}, 2, "--block"},
      {{"--block", "64x", plugin, in, out}, 2, "--block"},
      {{"--rate", "fast", plugin, in, out}, 2, "--rate"},
      {{"--program", "10", plugin, in, out}, 1, "--program"},
      {{"--preset", dir.path + "/none.fxp", plugin, in, out}, 1, "none.fxp"},
      {{dir.path + "/none.so", in, out}, 1, "none.so"},
  };
  for (const Case& c : cases) {
    std::string stdoutText, stderrText;
    EXPECT_EQ(RunRoute(c.words, &stdoutText, &stderrText), c.rc) << c.message;
    EXPECT_NE(stderrText.find(c.message), std::string::npos) << stderrText;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << c.message;
  }
}

TEST(MidiRouteThroughPlugin, QuietStretchesAreSkippedWithoutChangingWhatComesOut) {
  // Notes seconds apart, one held across a long gap, and a far-away pair 23 hours in: skipping must
  // give exactly what processing every block gives, in far fewer blocks.
  const int64_t hour = 3600LL * 48000;
  const std::vector<TimedMidi> near = {
      {0, {0x90, 60, 100}},        {100, {0x90, 62, 90}},        {48000 * 3 + 5, {0x80, 62, 0}},
      {48000 * 10 + 63, {0x80, 60, 0}}, {48000 * 10 + 64, {0x91, 70, 1}}, {48000 * 40, {0x81, 70, 0}},
  };
  RouteSettings skipping;
  RouteSettings every;
  every.everyBlock = true;
  auto first = StartedPlugin();
  auto second = StartedPlugin();
  ASSERT_TRUE(first && second);
  const RouteResult skipped = RouteMidi(*first, near, skipping);
  const RouteResult full = RouteMidi(*second, near, every);
  EXPECT_EQ(Flatten(skipped.out), Flatten(full.out));
  EXPECT_EQ(Flatten(skipped.out), Flatten(near));  // identity routing
  EXPECT_EQ(skipped.sendCalls, full.sendCalls);
  EXPECT_EQ(skipped.blocks, full.blocks);
  EXPECT_EQ(full.processed, full.blocks);
  EXPECT_LT(skipped.processed, full.blocks / 4);

  // Pending releases: with PresetChange on, a Program Change ends the held notes in the cycle after it,
  // a block with no input of its own.
  const std::vector<TimedMidi> change = {{0, {0x90, 60, 100}}, {48000 * 5 + 3, {0xC0, 0x01}}, {48000 * 9, {0x90, 61, 1}}};
  std::vector<std::pair<int64_t, Bytes>> outputs[2];
  for (int i = 0; i < 2; ++i) {
    auto plugin = StartedPlugin();
    ASSERT_TRUE(plugin);
    plugin->SetParameter(3, 1.0f);
    plugin->RunBlock();  // the release handshake of the option change
    plugin->RunBlock();
    outputs[i] = Flatten(RouteMidi(*plugin, change, i ? every : skipping).out);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  const std::vector<std::pair<int64_t, Bytes>> expected = {
      {0, {0x90, 60, 100}}, {((48000 * 5 + 3) / 64 + 1) * 64, {0x80, 60, 0}}, {48000 * 9, {0x90, 61, 1}}};
  EXPECT_EQ(outputs[0], expected);

  std::vector<TimedMidi> far = near;
  far.push_back({23 * hour + 17, {0x90, 72, 100}});
  far.push_back({23 * hour + 48000, {0x80, 72, 0}});
  auto third = StartedPlugin();
  ASSERT_TRUE(third);
  const RouteResult farResult = RouteMidi(*third, far, skipping);
  EXPECT_EQ(Flatten(farResult.out), Flatten(far));
  EXPECT_EQ(farResult.blocks, (23 * hour + 48000) / 64 + 1 + skipping.tailBlocks);
  // A second of quiet (750 blocks) after each burst of activity, and the blocks of the messages.
  EXPECT_LT(farResult.processed, 8 * 760);
}

TEST(RouteCommand, RefusesSongsLongerThanADayAndReportsRepairs) {
  using namespace quillon::test;
  TempDir dir("quillon-route");
  const std::string out = dir.File("out.mid");
  const std::string farAway = dir.File("far.mid");  // the 40-byte file: one note 0x0FFFFFFF pulses away
  WriteFileBytes(farAway, Cat({Header(0, 1, 96), Track({Ev(0x0FFFFFFF, {0x90, 60, 100}), Ev(96, {0x80, 60, 0})})}));
  const std::string repaired = dir.File("no-end.mid");
  WriteFileBytes(repaired, Cat({Header(1, 1, 480), Track({Ev(0, {0x90, 60, 100}), Ev(480, {0x80, 60, 0})}, false)}));
  const std::string plugin = quillon::test::PluginPath();

  std::string stdoutText, stderrText;
  EXPECT_EQ(RunRoute({plugin, farAway, out}, &stdoutText, &stderrText), 1);
  EXPECT_NE(stderrText.find("far.mid: the song is longer than 24 hours"), std::string::npos) << stderrText;
  EXPECT_NE(access(out.c_str(), F_OK), 0);

  ASSERT_EQ(RunRoute({plugin, repaired, out}, &stdoutText, &stderrText), 0) << stderrText;
  EXPECT_NE(stderrText.find("quillon-host route: warning: " + repaired + ": track 1 has no End-of-Track"),
            std::string::npos)
      << stderrText;
  EXPECT_NE(stdoutText.find("2 events in, 2 events out"), std::string::npos) << stdoutText;
  MidiFileContent routed;
  std::string error;
  ASSERT_TRUE(ReadMidiFile(out, 48000, &routed, &error)) << error;
  EXPECT_EQ(Flatten(routed.events), (std::vector<std::pair<int64_t, Bytes>>{{0, {0x90, 60, 100}}, {24000, {0x80, 60, 0}}}));
}
