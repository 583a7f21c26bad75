// Two plug-ins in one block loop and what the demo shows: the block path keeps delta frames and sorts
// what the plug-in sends; `quillon-host render` plays the routed MIDI through a synthesizer into a WAV of
// the expected length that sounds where notes sound (and is silent when nothing is routed); the piano
// roll shows an input note at its row and time.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

#include "BlockProcessor.h"
#include "EngineHost.h"
#include "HostCommand.h"
#include "HostCommandRun.h"
#include "MidiFile.h"
#include "PianoRoll.h"
#include "PresetFile.h"
#include "RenderCommand.h"
#include "TempDir.h"
#include "TestSupport.h"

using namespace quillon::host;
using quillon::test::EngineHost;
using quillon::test::ProgramImage;
using quillon::test::TempDir;

namespace {

const char* const kSynth = "/usr/lib/vst/amsynth_vst.so";

int RunRender(std::vector<std::string> words, std::string* out, std::string* err) {
  words.insert(words.begin(), "render");
  return quillon::test::RunHostWords({RenderCommand()}, words, out, err);
}

std::vector<float> ReadWav(const std::string& path, SF_INFO* info) {
  *info = SF_INFO{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, info);
  if (!file) return {};
  std::vector<float> samples(static_cast<size_t>(info->frames * info->channels));
  sf_readf_float(file, samples.data(), info->frames);
  sf_close(file);
  return samples;
}

double Rms(const std::vector<float>& stereo, int64_t from, int64_t to) {
  double sum = 0;
  int64_t n = 0;
  for (int64_t f = std::max<int64_t>(from, 0); f < to && 2 * f + 1 < static_cast<int64_t>(stereo.size()); ++f, ++n)
    sum += stereo[2 * f] * stereo[2 * f] + stereo[2 * f + 1] * stereo[2 * f + 1];
  return n ? std::sqrt(sum / (2.0 * n)) : 0.0;
}

TEST(BlockPath, EventsKeepTheirDeltaFramesAndSendsComeBackSorted) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.Load(ProgramImage().Identity().Thru(true));
  BlockProcessor block(h.P());
  std::vector<float> buffer(4 * 128, 0.0f);
  float* in[2] = {&buffer[0], &buffer[128]};
  float* out[2] = {&buffer[256], &buffer[384]};
  // Handed over in this order; deltas past the block are clamped to its last frame.
  const struct {
    VstInt32 delta;
    std::vector<unsigned char> bytes;
  } sends[] = {{40, {0x91, 60, 100}}, {3, {0x90, 62, 90}}, {127, {0xB0, 7, 80}}, {500, {0x92, 64, 70}}};
  block.Begin();
  for (const auto& s : sends) ASSERT_TRUE(block.AddInput(s.delta, s.bytes.data(), s.bytes.size()));
  block.Process(in, out, 128);
  std::vector<std::pair<VstInt32, std::vector<unsigned char>>> got;
  for (int i = 0; i < block.OutputCount(); ++i) {
    const BlockEvent& e = block.Output(i);
    got.emplace_back(e.delta, std::vector<unsigned char>(block.Bytes(e), block.Bytes(e) + e.size));
  }
  const std::vector<std::pair<VstInt32, std::vector<unsigned char>>> expected = {
      {3, {0x90, 62, 90}}, {40, {0x91, 60, 100}}, {127, {0xB0, 7, 80}}, {127, {0x92, 64, 70}}};
  EXPECT_EQ(got, expected);
  EXPECT_EQ(block.DroppedIn() + block.DroppedOut() + block.ForeignSends(), 0u);

  // A send outside Process (another thread, or between blocks) is not put into a block.
  VstMidiEvent stray = MidiEvent(0x90, 1, 1);
  std::vector<VstMidiEvent> strays = {stray};
  EventList list(strays);
  h.P().OnCallback(audioMasterProcessEvents, 0, 0, list.Get(), 0);
  EXPECT_EQ(block.ForeignSends(), 1u);
  block.Begin();
  block.Process(in, out, 128);
  EXPECT_EQ(block.OutputCount(), 0);
}

// The most one input note can start: its row fanned out to every note on every channel, 2048 note-ons
// in one block and 2048 note-offs in the block of its note-off, every one of them passed on. Then a block
// the plug-in answers out of delta order (the handed-over deltas descend) comes back sorted and stable.
TEST(BlockPath, AFullFanOutPassesWholeAndOutOfOrderSendsAreSortedStably) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.Load(ProgramImage().Identity().FanOut(60));
  auto block = std::make_unique<BlockProcessor>(h.P());
  std::vector<float> buffer(4 * 256, 0.0f);
  float* in[2] = {&buffer[0], &buffer[256]};
  float* out[2] = {&buffer[512], &buffer[768]};
  auto run = [&](const std::vector<std::pair<VstInt32, std::vector<unsigned char>>>& sends) {
    block->Begin();
    for (const auto& [delta, bytes] : sends) EXPECT_TRUE(block->AddInput(delta, bytes.data(), bytes.size()));
    block->Process(in, out, 256);
    std::vector<std::pair<VstInt32, std::vector<unsigned char>>> got;
    for (int i = 0; i < block->OutputCount(); ++i) {
      const BlockEvent& e = block->Output(i);
      got.emplace_back(e.delta, std::vector<unsigned char>(block->Bytes(e), block->Bytes(e) + e.size));
    }
    return got;
  };
  for (const unsigned char status : {0x93, 0x83}) {
    const auto got = run({{17, {status, 60, static_cast<unsigned char>(status & 0x10 ? 100 : 0)}}});
    std::set<std::pair<int, int>> started;  // (channel, note)
    for (const auto& [delta, bytes] : got) {
      EXPECT_EQ(delta, 17);
      EXPECT_EQ(bytes[0] & 0xF0, status & 0xF0);
      started.emplace(bytes[0] & 0x0F, bytes[1]);
    }
    EXPECT_EQ(got.size(), 2048u) << std::hex << int(status);
    EXPECT_EQ(started.size(), 2048u);
  }
  EXPECT_EQ(block->DroppedIn() + block->DroppedOut(), 0u);

  // 200 notes (on two channels) handed over with descending deltas, four to a delta: the plug-in answers in the order it
  // got them, the block path hands them on in delta order, the four of a delta in their order.
  std::vector<std::pair<VstInt32, std::vector<unsigned char>>> sends, expected;
  for (int i = 0; i < 200; ++i) {
    const int note = i % 100 < 60 ? i % 100 : i % 100 + 1;  // not the fanned-out row
    const unsigned char status = static_cast<unsigned char>(0x90 | i / 100);
    sends.push_back({static_cast<VstInt32>(249 - i / 4 * 5), {status, static_cast<unsigned char>(note), 90}});
  }
  for (int group = 49; group >= 0; --group)
    for (int k = 0; k < 4; ++k) expected.push_back(sends[static_cast<size_t>(group * 4 + k)]);
  EXPECT_EQ(run(sends), expected);
}

class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kSynth, R_OK) != 0) GTEST_SKIP() << kSynth << " is not installed (Debian package amsynth)";
    // amsynth keeps its files under XDG_DATA_HOME: a folder of the test's, not the user's.
    mkdir((dir.path + "/data").c_str(), 0755);
    setenv("XDG_DATA_HOME", (dir.path + "/data").c_str(), 1);
    // Kept loaded after the host unloads it, so that LeakSanitizer can still name the module of
    // amsynth's own leaks (tests/lsan.supp suppresses them by that name).
    static void* pinned = dlopen(kSynth, RTLD_NOW | RTLD_NODELETE);
    (void)pinned;
  }
  void TearDown() override { std::filesystem::remove_all(dir.path + "/data"); }
  TempDir dir{"quillon-render"};
};

TEST_F(Render, WavHasTheLengthOfTheFileAndItsTailAndSoundsOnlyWhenNotesAreRouted) {
  const std::string mid = quillon::test::SourcePath("assets/demo/demo.mid");
  const std::string preset = quillon::test::SourcePath("assets/demo/demo.fxp");
  MidiFileContent content;
  std::string error;
  ASSERT_TRUE(ReadMidiFile(mid, 48000, &content, &error)) << error;
  int64_t last = 0;
  for (const TimedMidi& e : content.events) last = std::max(last, e.frame);
  // Blocks of 64 up to the one holding the last message, then half a second.
  const int64_t frames = (last / 64 + 1 + 24000 / 64) * 64;

  const std::string wav = dir.File("out.wav");
  const std::string roll = dir.File("roll.png");
  const std::string midiOut = dir.File("routed.mid");
  std::string out, err;
  ASSERT_EQ(RunRender({"--preset", preset, "--tail", "0.5", "--roll", roll, "--midi-out", midiOut, quillon::test::PluginPath(), kSynth, mid, wav},
                      &out, &err),
            0)
      << err;
  SF_INFO info;
  const std::vector<float> audio = ReadWav(wav, &info);
  EXPECT_EQ(info.frames, frames);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 48000);
  // Sound in the first 100 ms after every routed note-on (the demo's notes last longer than that).
  const std::vector<RollNote> notes = RollNotesOf(content.events, frames);
  ASSERT_FALSE(notes.empty());
  for (const RollNote& n : notes) EXPECT_GT(Rms(audio, n.start + 480, n.start + 4800), 1e-3) << "note " << n.note << " at " << n.start;

  // The piano roll: an input note's bar at its row and time has its channel's colour; the row just
  // above it at that time (a note the file does not play then) has not. The layout is the drawn one:
  // the note range of input and output, the time axis of the rendered length.
  MidiFileContent routed;
  ASSERT_TRUE(ReadMidiFile(midiOut, 48000, &routed, &error)) << error;
  const PianoRollLayout layout(notes, RollNotesOf(routed.events, frames), frames);
  cairo_surface_t* png = cairo_image_surface_create_from_png(roll.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), layout.Width());
  EXPECT_EQ(cairo_image_surface_get_height(png), layout.Height());
  auto pixel = [&](double x, double y) {
    const int stride = cairo_image_surface_get_stride(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    if (ix < 0 || iy < 0 || ix >= cairo_image_surface_get_width(png) || iy >= cairo_image_surface_get_height(png)) return 0u;
    return *reinterpret_cast<const uint32_t*>(data + iy * stride + 4 * ix) & 0xFFFFFFu;
  };
  const RollNote& note = notes.front();
  const double x = (layout.X(note.start) + layout.X(note.end)) / 2;
  const double y = layout.RowTop(0, note.note) + layout.RowHeight() / 2;
  EXPECT_EQ(pixel(x, y), ChannelColour(note.channel)) << "note " << note.note << " at (" << x << ", " << y << ")";
  bool above = false;
  for (const RollNote& n : notes) above |= n.note == note.note + 1 && n.start <= note.start && n.end > note.start;
  if (!above) {
    EXPECT_NE(pixel(x, y - layout.RowHeight()), ChannelColour(note.channel));
  }
  cairo_surface_destroy(png);

  // A program that routes nothing (and lets nothing through): silence. The synthesizer hears only what
  // the first plug-in sends.
  PresetFile empty;
  empty.kind = PresetKind::Program;
  empty.uniqueId = quillon::test::kPluginUniqueId;
  empty.numParams = 6;
  empty.programName = "nothing";
  empty.chunk = ProgramImage().bytes;
  const std::string nothing = dir.File("nothing.fxp");
  ASSERT_TRUE(WritePresetFile(nothing, empty, &error)) << error;
  const std::string silent = dir.File("silent.wav");
  ASSERT_EQ(RunRender({"--preset", nothing, "--tail", "0.5", quillon::test::PluginPath(), kSynth, mid, silent}, &out, &err), 0) << err;
  const std::vector<float> quiet = ReadWav(silent, &info);
  EXPECT_EQ(info.frames, frames);
  EXPECT_EQ(Rms(quiet, 0, frames), 0.0);
  EXPECT_NE(out.find(" 0 routed"), std::string::npos) << out;
}

}  // namespace
