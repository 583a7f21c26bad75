// Makes the demo files in assets/demo: demo.fxp, a program that fans notes below C4 out to major triads
// on MIDI channel 2 and plays C4 and above as themselves on channel 1 (a keyboard split), with Thru on
// so the mod wheel passes; and demo.mid, two bars of bass notes and a melody on channel 1.
// The program is written here as the 36960-byte program record the plug-in stores (little-endian),
// handed to the plug-in through our host as a program chunk and saved as a standard .fxp by the host.
//
// Usage: quillon-demo-assets PLUGIN.so OUTDIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MidiFile.h"
#include "PresetFile.h"
#include "VstHost.h"

namespace {

constexpr size_t kRecordSize = 36960;
constexpr size_t kNameOffset = 0;
constexpr size_t kThruOffset = 48;
constexpr size_t kSelectedNoteOffset = 92;
constexpr size_t kRoutesOffset = 96;      // 128 rows of four little-endian 32-bit words
constexpr size_t kChannelsOffset = 2144;  // 128 x 128 little-endian 16-bit channel masks; 0 = the input's channel
constexpr char kProgramName[] = "Demo: triads below C4 ch 2, lead ch 1";

void PutLE32(std::vector<unsigned char>& r, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) r[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetLE32(const std::vector<unsigned char>& r, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(r[at + i]) << (8 * i);
  return v;
}

void Route(std::vector<unsigned char>& r, int input, int output, uint16_t channels) {
  const size_t word = kRoutesOffset + 16 * input + 4 * (output / 32);
  PutLE32(r, word, GetLE32(r, word) | (1u << (output % 32)));
  const size_t mask = kChannelsOffset + 256 * input + 2 * output;
  r[mask] = static_cast<unsigned char>(channels);
  r[mask + 1] = static_cast<unsigned char>(channels >> 8);
}

std::vector<unsigned char> DemoProgram() {
  std::vector<unsigned char> r(kRecordSize, 0);
  std::memcpy(&r[kNameOffset], kProgramName, sizeof(kProgramName));
  r[kThruOffset] = 1;
  PutLE32(r, kSelectedNoteOffset, 0xFFFFFFFFu);  // no editing cell
  const uint16_t channel1 = 1u << 0, channel2 = 1u << 1;
  for (int n = 0; n < 128; ++n) {
    if (n < 60) {
      for (int step : {0, 4, 7})
        if (n + step < 128) Route(r, n, n + step, channel2);
    } else {
      Route(r, n, n, channel1);
    }
  }
  return r;
}

struct Note {
  int beat16;  // position in sixteenths
  int length16;
  int note;
  int velocity;
};

bool WriteDemoMidi(const std::string& path) {
  constexpr int kPpqn = 480, kSixteenth = kPpqn / 4;
  const Note notes[] = {
      // bass, one note per half bar: C3, F3, G3, C3
      {0, 8, 48, 90}, {8, 8, 53, 90}, {16, 8, 55, 90}, {24, 8, 48, 90},
      // melody
      {0, 2, 64, 100}, {2, 2, 67, 100}, {4, 4, 69, 110}, {8, 2, 67, 100}, {10, 2, 65, 96}, {12, 4, 64, 100},
      {16, 2, 62, 96}, {18, 2, 64, 100}, {20, 4, 67, 110}, {24, 8, 60, 100},
  };
  // At 100 BPM (600000 us per quarter) in 4/4; the messages are written at the frames their pulses give.
  quillon::host::MidiFileContent timing;
  timing.tempo = quillon::host::TempoMap(kPpqn);
  timing.tempo.AddTempo(0, 600000);
  timing.timingMeta = {{0, {0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0}}, {0, {0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08}}};
  constexpr double kRate = 48000;
  std::vector<quillon::host::TimedMidi> events;
  auto add = [&](int pulses, std::vector<unsigned char> bytes) {
    events.push_back({std::llround(timing.tempo.SecondsAt(pulses) * kRate), std::move(bytes)});
  };
  for (const Note& n : notes) {
    add(n.beat16 * kSixteenth, {0x90, static_cast<unsigned char>(n.note), static_cast<unsigned char>(n.velocity)});
    add((n.beat16 + n.length16) * kSixteenth - 10, {0x80, static_cast<unsigned char>(n.note), 0x40});
  }
  // The mod wheel up in the second bar, and back: passed on unchanged (Thru).
  add(16 * kSixteenth + 60, {0xB0, 0x01, 0x40});
  add(24 * kSixteenth + 60, {0xB0, 0x01, 0x00});
  std::string error;
  return quillon::host::WriteMidiFile(path, timing, events, kRate, &error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PLUGIN.so OUTDIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[2];
  std::string error;
  std::unique_ptr<quillon::host::Plugin> plugin = quillon::host::Plugin::Load(argv[1], {}, &error);
  if (!plugin) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  plugin->Start();
  const std::vector<unsigned char> program = DemoProgram();
  if (plugin->SetChunk(program, true) != 1 || plugin->GetChunk(true) != program) {
    std::fprintf(stderr, "the plug-in did not take the demo program\n");
    return 1;
  }
  if (!quillon::host::SavePresetFile(*plugin, dir + "/demo.fxp", quillon::host::PresetKind::Program, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (!WriteDemoMidi(dir + "/demo.mid")) {
    std::fprintf(stderr, "cannot write %s/demo.mid\n", dir.c_str());
    return 1;
  }
  std::printf("wrote %s/demo.fxp (\"%s\") and %s/demo.mid\n", dir.c_str(), kProgramName, dir.c_str());
  return 0;
}
