// Test fixture for the engine seen through the built plug-in: loads it with our host, starts it, and runs
// cycles with MIDI in and the events the plug-in sent out. Program records are built here byte by byte
// (the chunk layout) and loaded as program chunks, so the tests also pin the stored layout.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VstHost.h"

namespace quillon::test {

using Midi = std::array<int, 3>;  // status, data 1, data 2

inline Midi BytesOf(const VstMidiEvent& e) {
  return {static_cast<unsigned char>(e.midiData[0]), static_cast<unsigned char>(e.midiData[1]),
          static_cast<unsigned char>(e.midiData[2])};
}

inline std::vector<Midi> BytesOf(const std::vector<VstMidiEvent>& events) {
  std::vector<Midi> out;
  for (const VstMidiEvent& e : events) out.push_back(BytesOf(e));
  return out;
}

inline VstMidiEvent Ev(int status, int data1, int data2, VstInt32 delta = 0) {
  return host::MidiEvent(static_cast<unsigned char>(status), static_cast<unsigned char>(data1),
                         static_cast<unsigned char>(data2), delta);
}

// One program record as the chunk stores it (36960 bytes, little-endian).
class ProgramImage {
 public:
  static constexpr size_t kSize = 36960;
  static constexpr size_t kRoutes = 96, kChannels = 2144, kCcRoutes = 34912;

  // Empty matrix, name "test", options off, no editing cell.
  ProgramImage() : bytes(kSize, 0) {
    Name("test");
    SelectedNote(-1);
  }
  explicit ProgramImage(std::vector<unsigned char> raw) : bytes(std::move(raw)) {}

  ProgramImage& Name(const std::string& name) {
    std::memset(&bytes[0], 0, 48);
    std::memcpy(&bytes[0], name.data(), name.size() < 48 ? name.size() : 48);
    return *this;
  }
  ProgramImage& Thru(bool on) { bytes[48] = on; return *this; }
  ProgramImage& PresetChange(bool on) { bytes[58] = on; return *this; }
  ProgramImage& SelectedNote(int32_t cell) { std::memcpy(&bytes[92], &cell, 4); return *this; }
  ProgramImage& Identity() {
    for (int n = 0; n < 128; ++n) Route(n, n);
    return *this;
  }
  // Cell (input, output) on, with a channel mask (0 = the input's channel), optionally as a controller.
  ProgramImage& Route(int input, int output, uint16_t mask = 0, bool controller = false) {
    SetBit(kRoutes, input, output, true);
    std::memcpy(&bytes[kChannels + 256 * input + 2 * output], &mask, 2);
    SetBit(kCcRoutes, input, output, controller);
    return *this;
  }
  // The whole row of `input`: every output note on every channel of `mask`. With all 16 channels one
  // note-on is 2048 note-ons, the most a single input can start.
  ProgramImage& FanOut(int input, uint16_t mask = 0xFFFF) {
    for (int n = 0; n < 128; ++n) Route(input, n, mask);
    return *this;
  }
  ProgramImage& Unroute(int input, int output) {
    SetBit(kRoutes, input, output, false);
    return *this;
  }
  bool Routed(int input, int output) const {
    return (bytes[kRoutes + 16 * input + output / 8] >> (output % 8)) & 1;
  }
  uint16_t Mask(int input, int output) const {
    uint16_t mask;
    std::memcpy(&mask, &bytes[kChannels + 256 * input + 2 * output], 2);
    return mask;
  }

  std::vector<unsigned char> bytes;

 private:
  // Bit m of row n: word m / 32 (little-endian), i.e. byte m / 8, bit m % 8.
  void SetBit(size_t base, int row, int column, bool on) {
    unsigned char& byte = bytes[base + 16 * row + column / 8];
    const unsigned char bit = static_cast<unsigned char>(1u << (column % 8));
    byte = on ? (byte | bit) : (byte & ~bit);
  }
};

class EngineHost {
 public:
  EngineHost() {
    std::string error;
    plugin = host::Plugin::Load(PluginPath(), host::HostOptions(), &error);
    if (!plugin) ADD_FAILURE() << "cannot load " << PluginPath() << ": " << error;
    if (plugin) plugin->Start();
  }

  host::Plugin& P() { return *plugin; }
  bool Loaded() const { return plugin != nullptr; }

  // Hands the events over, runs one block and returns what the plug-in sent in it (at most one call).
  std::vector<VstMidiEvent> CycleEvents(const std::vector<VstMidiEvent>& in = {}) {
    plugin->ClearRecord();
    if (!in.empty()) plugin->SendMidi(in);
    plugin->RunBlock();
    host::HostRecord record = plugin->Record();
    lastSendCalls = static_cast<int>(record.sentEvents.size());
    EXPECT_LE(lastSendCalls, 1) << "more than one send in a cycle";
    return record.sentEvents.empty() ? std::vector<VstMidiEvent>() : record.sentEvents[0];
  }
  std::vector<Midi> Cycle(const std::vector<VstMidiEvent>& in = {}) { return BytesOf(CycleEvents(in)); }

  // Two cycles: a pending release of all notes has been carried out and cleared.
  std::vector<Midi> Settle() {
    std::vector<Midi> first = Cycle();
    std::vector<Midi> second = Cycle();
    first.insert(first.end(), second.begin(), second.end());
    return first;
  }

  // Loads the record into the current program and lets the release it requests pass.
  void Load(const ProgramImage& image) {
    ASSERT_EQ(plugin->SetChunk(image.bytes, true), 1);
    Settle();
  }

  int lastSendCalls = 0;

 private:
  std::unique_ptr<host::Plugin> plugin;
};

}  // namespace quillon::test
