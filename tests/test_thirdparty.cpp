// Our host on VST 2.x plug-ins we did not write (Debian's amsynth and zam-plugins): it must speak the
// interface as other plug-ins expect, not only as ours does.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "InfoCommand.h"
#include "VstHost.h"

using quillon::host::Plugin;

namespace {

const char kAmsynth[] = "/usr/lib/vst/amsynth_vst.so";
const char kZamComp[] = "/usr/lib/vst/ZamComp-vst.so";

// Returns null with a reason in two cases: the file cannot be read, or it was found but did not
// load. The reason is just text, so callers repeat the access check to tell a skip from a failure.
std::unique_ptr<Plugin> LoadOrSkip(const char* path, std::string& why) {
  if (access(path, R_OK) != 0) {
    why = std::string(path) + " is not installed (Debian package amsynth / zam-plugins); skipping";
    return nullptr;
  }
  // Kept mapped for the rest of the process, so that leak reports inside third-party code name its module
  // (tests/lsan.supp suppresses those; they are not ours to fix).
  dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  std::string error;
  std::unique_ptr<Plugin> plugin = Plugin::Load(path, quillon::host::HostOptions(), &error);
  if (!plugin) why = std::string(path) + ": " + error;
  return plugin;
}

// The id is the effect's 32-bit unique ID written as four characters, and the category is one of
// the kPlugCateg constants.
struct Known {
  const char* path;
  const char* name;
  const char* vendor;
  const char* id;
  VstIntPtr category;
  VstInt32 inputs, outputs;
  bool synth;
};

// Must return void, because FAIL, GTEST_SKIP and ASSERT leave the function with a plain return.
void CheckIdentity(const Known& k) {
  std::string why;
  std::unique_ptr<Plugin> plugin = LoadOrSkip(k.path, why);
  if (!plugin) {
    // A plug-in that is installed but does not load is a fault of the host, so it must fail; a
    // missing package merely skips.
    if (access(k.path, R_OK) == 0) FAIL() << why;
    GTEST_SKIP() << why;
  }
  AEffect* effect = plugin->Effect();
  // effOpen comes before the other dispatcher calls, as a VST 2.x plug-in may expect.
  plugin->Dispatch(effOpen);
  EXPECT_EQ(plugin->EffectName(), k.name);
  EXPECT_EQ(plugin->VendorString(), k.vendor);
  EXPECT_EQ(quillon::host::FourCC(effect->uniqueID), k.id);
  EXPECT_EQ(plugin->Dispatch(effGetPlugCategory), k.category);
  EXPECT_EQ(effect->numInputs, k.inputs);
  EXPECT_EQ(effect->numOutputs, k.outputs);
  EXPECT_EQ((effect->flags & effFlagsIsSynth) != 0, k.synth);
  // The interface writes version 2.4 as 2400.
  EXPECT_EQ(plugin->Dispatch(effGetVstVersion), 2400);
  // With no parameters the loop below would pass without checking anything.
  ASSERT_GT(effect->numParams, 0);
  for (VstInt32 i = 0; i < effect->numParams; ++i) EXPECT_NE(plugin->ParameterName(i), "") << i;

  // The whole report works on it too.
  std::ostringstream out;
  quillon::host::PrintIdentity(*plugin, out);
  std::string report = out.str();
  EXPECT_NE(report.find(std::string("name:           ") + k.name + "\n"), std::string::npos) << report;
  // Stops at "0x": the characters are compared, the hexadecimal digits after them are not.
  EXPECT_NE(report.find(std::string("unique ID:      ") + k.id + " (0x"), std::string::npos) << report;
  EXPECT_NE(report.find("parameters:     " + std::to_string(effect->numParams) + "\n"), std::string::npos);
}

}  // namespace

// A synth without audio inputs, so the host has to cope with a count of zero.
TEST(ThirdParty, AmsynthIdentity) {
  CheckIdentity({kAmsynth, "amsynth", "Nick Dowell", "amsy", kPlugCategSynth, 0, 2, true});
}

// Two inputs and one output: unequal counts would show up a host that mixes them up.
TEST(ThirdParty, ZamCompIdentity) {
  CheckIdentity({kZamComp, "ZamComp", "Damien Zammit", "ZCMP", kPlugCategEffect, 2, 1, false});
}

TEST(ThirdParty, AmsynthSoundsWhenPlayed) {
  std::string why;
  std::unique_ptr<Plugin> plugin = LoadOrSkip(kAmsynth, why);
  if (!plugin) {
    if (access(kAmsynth, R_OK) == 0) FAIL() << why;
    GTEST_SKIP() << why;
  }
  // The rate and block size go in before Start, and the block size matches the 256 frames used in
  // each call below.
  plugin->Options().sampleRate = 44100.0f;
  plugin->Options().blockSize = 256;
  plugin->Start();
  const VstInt32 frames = 256;
  // One allocation cut into four runs of 256 samples: two inputs, then two outputs. The inputs
  // stay zero, so any sound comes from the plug-in itself.
  std::vector<float> buffers(4 * frames, 0.0f);
  float* in[2] = {buffers.data(), buffers.data() + frames};
  float* out[2] = {buffers.data() + 2 * frames, buffers.data() + 3 * frames};

  // Sums squares over both channels, so positive and negative samples cannot cancel out. Each call
  // also moves the plug-in forward by one block.
  auto blockEnergy = [&] {
    plugin->ProcessReplacing(in, out, frames);
    double energy = 0;
    for (VstInt32 i = 0; i < frames; ++i) energy += out[0][i] * out[0][i] + out[1][i] * out[1][i];
    return energy;
  };
  double silence = 0;
  for (int i = 0; i < 4; ++i) silence += blockEnergy();
  // Exactly zero, not just quiet: nothing has been played yet.
  EXPECT_EQ(silence, 0.0);

  // 0x90 is note-on for the first channel; 60 is the note and 100 the velocity.
  plugin->SendMidi({quillon::host::MidiEvent(0x90, 60, 100)});
  double sound = 0;
  // Twenty blocks are 5120 frames, about 116 ms at 44100 Hz, which gives the attack time to rise.
  for (int i = 0; i < 20; ++i) sound += blockEnergy();
  EXPECT_GT(sound, 1e-3);
  // An infinite sum would pass the comparison above, so it is ruled out separately.
  EXPECT_TRUE(std::isfinite(sound));
  plugin->SendMidi({quillon::host::MidiEvent(0x80, 60, 0)});
  // Gives the plug-in one more block in which to take the note-off before it is unloaded.
  plugin->RunBlock(frames);
}
