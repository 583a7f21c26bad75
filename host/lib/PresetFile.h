// The standard VST preset files hosts and users exchange, in their chunk form: a program file (.fxp,
// 'FPCh') or a bank file (.fxb, 'FBCh') holding the plug-in's opaque chunk behind a big-endian header.
//
//   .fxp  'CcnK' byteSize 'FPCh' version=1 uniqueID pluginVersion numParams name[28] chunkSize chunk
//   .fxb  'CcnK' byteSize 'FBCh' version=2 uniqueID pluginVersion numPrograms currentProgram future[124]
//         chunkSize chunk
//
// byteSize counts the bytes after itself. Decoding trusts no size in the file: every field is checked
// against the bytes actually present before it is read. All functions here run on the caller's thread
// (the host's main thread); none of them touches the audio path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "VstHost.h"

namespace quillon::host {

enum class PresetKind { Program, Bank };

constexpr size_t kProgramFileHeaderSize = 60;  // up to and including chunkSize
constexpr size_t kBankFileHeaderSize = 160;
constexpr size_t kPresetNameSize = 28;          // program name field of a .fxp, NUL included
// Files larger than this are refused before being read: no chunk of a real plug-in comes near it.
constexpr size_t kPresetFileLimit = 256u << 20;

struct PresetFile {
  PresetKind kind = PresetKind::Program;
  VstInt32 formatVersion = 1;   // 1 for programs, 2 for banks when written; any value is accepted on reading
  VstInt32 uniqueId = 0;
  VstInt32 pluginVersion = 0;
  VstInt32 numParams = 0;       // programs only
  VstInt32 numPrograms = 0;     // banks only
  VstInt32 currentProgram = 0;  // banks only
  std::string programName;      // programs only; at most 27 characters are written
  std::vector<unsigned char> chunk;
};

// The file image of `preset` (its formatVersion is written as given).
std::vector<unsigned char> EncodePresetFile(const PresetFile& preset);

// Parses a file image. False, with a one-line reason in *error, for anything that is not a complete
// chunk-form .fxp/.fxb: too short, wrong magic, a parameter-list file, sizes that point past the end.
bool DecodePresetFile(const unsigned char* data, size_t size, PresetFile* preset, std::string* error);

bool ReadPresetFile(const std::string& path, PresetFile* preset, std::string* error);
bool WritePresetFile(const std::string& path, const PresetFile& preset, std::string* error);

// The kind a file name asks for: ".fxb" (any case) is a bank, everything else a program.
PresetKind PresetKindForPath(const std::string& path);

// With a loaded, opened plug-in that stores its programs as chunks:
// Capture reads the current program's chunk (or the bank's) and the identity fields the header needs.
bool CapturePreset(Plugin& plugin, PresetKind kind, PresetFile* preset, std::string* error);
// Apply checks that the file is meant for this plug-in (unique ID) and hands the chunk to it: a program
// goes into the current program, a bank replaces all programs and then selects the file's current
// program when the plug-in has it. False with a reason when refused by us or by the plug-in.
bool ApplyPreset(Plugin& plugin, const PresetFile& preset, std::string* error);

// Read-and-apply and capture-and-write in one step.
bool LoadPresetFile(Plugin& plugin, const std::string& path, std::string* error, PresetKind* kind = nullptr);
bool SavePresetFile(Plugin& plugin, const std::string& path, PresetKind kind, std::string* error);

}  // namespace quillon::host
