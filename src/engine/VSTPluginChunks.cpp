// Preset chunks: the program record and the bank as raw bytes, told apart by size. Host thread.
#include <cstring>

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

// Loads size bytes from data into target when byteSize allows: 1 loaded, 0 refused (nothing changed).
int ReadRecord(void* target, long size, const void* data, long byteSize, const char* firstLine) {
  if (!data || byteSize < size) return 0;
  std::memmove(target, data, static_cast<size_t>(size));  // a host may hand back our own memory
  if (byteSize > size) ShowNewerVersion(firstLine);
  return 1;
}
}  // namespace

int VSTPluginProgramBank::readProgram(const void* data, long byteSize, int index) {
  if (index < 0 || index >= kNumPrograms) return 0;
  return ReadRecord(&programs[index], kProgramBytes, data, byteSize, "Failed to load program");
}

int VSTPluginProgramBank::readBank(const void* data, long byteSize) {
  return ReadRecord(programs, kBankBytes, data, byteSize, "Failed to load bank");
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
  const int current = CurrentProgramIndex();
  const int result = isPreset ? bank.readProgram(data, byteSize, current) : bank.readBank(data, byteSize);
  if (result != 1) return result;
  setProgram(current);  // same program: releases what sounded under the old routing, refreshes the editor
  return 1;
}
