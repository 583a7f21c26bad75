// Preset chunks: the program record and the bank as raw bytes, told apart by size. Host thread.
#include <cstring>
#include <vector>

#include "data/datastring.h"
#include "engine/VSTPlugin.h"
#include "shell/VInfo.h"

namespace {
constexpr long kProgramBytes = static_cast<long>(sizeof(VSTPluginProgram));
constexpr long kBankBytes = static_cast<long>(sizeof(VSTPluginProgramBank));

// A longer chunk comes from a newer version: its head was loaded, the user is told that the rest is lost.
void ShowNewerVersion(const char* firstLine) {
  vela::data::datastring<32, char> text;
  text.Append(firstLine).Append("\n(Reason: ").Append("Saved with newer version").Append("\nThis version = ");
  text.Append(16, "%.2f", quillon::kVendorVersion * 0.01);
  text.Append("\nSome settings will be lost !)");
  VInfo(text.Text(), quillon::kProductName);
}

// Loads count records from data when byteSize allows: 1 loaded, 0 refused (nothing changed). Field by
// field with relaxed stores: the audio thread reads the current program meanwhile.
int ReadRecords(VSTPluginProgram* target, int count, const void* data, long byteSize, const char* firstLine) {
  const long size = kProgramBytes * count;
  if (!data || byteSize < size) return 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  const auto* begin = reinterpret_cast<const unsigned char*>(target);
  // A host may hand back our own memory: the same records load onto themselves, any other overlap
  // goes through a copy.
  std::vector<unsigned char> copy;
  if (bytes != begin && bytes < begin + size && begin < bytes + size) {
    copy.assign(bytes, bytes + size);
    bytes = copy.data();
  }
  for (int i = 0; i < count; ++i) target[i].LoadBytes(bytes + i * kProgramBytes);
  if (byteSize > size) ShowNewerVersion(firstLine);
  return 1;
}
}  // namespace

int VSTPluginProgramBank::readProgram(const void* data, long byteSize, int index) {
  if (index < 0 || index >= kNumPrograms) return 0;
  return ReadRecords(&programs[index], 1, data, byteSize, "Failed to load program");
}

int VSTPluginProgramBank::readBank(const void* data, long byteSize) {
  return ReadRecords(programs, kNumPrograms, data, byteSize, "Failed to load bank");
}

VstInt32 VSTPlugin::getChunk(void** data, bool isPreset) {
  if (!data) return 0;
  // No copy: the host reads the engine's own records, valid as long as the plug-in lives.
  if (isPreset) {
    *data = &CurrentProgram();
    return static_cast<VstInt32>(kProgramBytes);
  }
  *data = bank.programs;
  return static_cast<VstInt32>(kBankBytes);
}

VstInt32 VSTPlugin::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  const int result =
      isPreset ? bank.readProgram(data, byteSize, CurrentProgramIndex()) : bank.readBank(data, byteSize);
  if (result != 1) return result;
  // The program current now, which a Program Change on the audio thread may have chosen while the chunk
  // loaded: releases what sounded under the old routing, refreshes the editor.
  setProgram(CurrentProgramIndex());
  return 1;
}
