// The host's .fxp/.fxb reader on any bytes. A file is either refused with a message or read; what was
// read is encoded again and must decode to the same fields and chunk, with nothing left to warn about.
#include <cstdint>
#include <string>
#include <vector>

#include "PresetFile.h"

using namespace quillon::host;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PresetFile preset;
  std::string error;
  std::vector<std::string> warnings;
  if (!DecodePresetFile(data, size, &preset, &error, &warnings)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const std::vector<unsigned char> image = EncodePresetFile(preset);
  PresetFile back;
  std::vector<std::string> notes;
  if (!DecodePresetFile(image.data(), image.size(), &back, &error, &notes)) __builtin_trap();
  if (!notes.empty()) __builtin_trap();
  if (back.kind != preset.kind || back.formatVersion != preset.formatVersion || back.uniqueId != preset.uniqueId ||
      back.pluginVersion != preset.pluginVersion || back.chunk != preset.chunk)
    __builtin_trap();
  if (preset.kind == PresetKind::Bank &&
      (back.numPrograms != preset.numPrograms || back.currentProgram != preset.currentProgram))
    __builtin_trap();
  // A name field full to its 28th byte is written back with the 27 characters a NUL leaves room for.
  if (preset.kind == PresetKind::Program &&
      (back.numParams != preset.numParams || back.programName != preset.programName.substr(0, kPresetNameSize - 1)))
    __builtin_trap();
  return 0;
}
