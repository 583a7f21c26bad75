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
  VstInt32 formatVersion = 1;   // 1 for programs; 2 for banks (1: an older bank without currentProgram)
  VstInt32 uniqueId = 0;
  VstInt32 pluginVersion = 0;
  VstInt32 numParams = 0;       // programs only
  VstInt32 numPrograms = 0;     // banks only
  VstInt32 currentProgram = 0;  // banks only; -1 when the file does not say (a version-1 bank)
  std::string programName;      // programs only; at most 27 characters are written
  std::vector<unsigned char> chunk;
};

// The file image of `preset` (its formatVersion is written as given; a version-1 bank has no
// currentProgram field, zeros stand there).
std::vector<unsigned char> EncodePresetFile(const PresetFile& preset);

// Parses a file image. False, with a one-line reason in *error, for anything that is not a complete
// chunk-form .fxp/.fxb: too short, wrong magic, a parameter-list file, a format version whose layout
// is unknown (programs have version 1, banks 1 or 2), sizes that point past the end. Bytes beyond the
// declared size or between the chunk and the declared end are ignored with a line in *warnings.
bool DecodePresetFile(const unsigned char* data, size_t size, PresetFile* preset, std::string* error,
                      std::vector<std::string>* warnings = nullptr);

// A regular file of at most kPresetFileLimit bytes (checked before reading); messages start "PATH: ".
bool ReadPresetFile(const std::string& path, PresetFile* preset, std::string* error,
                    std::vector<std::string>* warnings = nullptr);
bool WritePresetFile(const std::string& path, const PresetFile& preset, std::string* error);

// The kind a file name asks for: ".fxb" (any case) is a bank, everything else a program.
PresetKind PresetKindForPath(const std::string& path);

// With a loaded, opened plug-in that stores its programs as chunks:
// Capture reads the current program's chunk (or the bank's) and the identity fields the header needs.
bool CapturePreset(Plugin& plugin, PresetKind kind, PresetFile* preset, std::string* error);
// Apply checks that the file is meant for this plug-in (unique ID) and hands the chunk to it: a program
// goes into the current program, a bank replaces all programs and then selects the file's current
// program. False with a reason when refused by us or by the plug-in. The header's counts are only
// descriptions of the chunk, which the plug-in reads itself: a parameter or program count other than
// the plug-in's, a current program it does not have (it keeps the program it has) and a file from a
// newer plug-in version are loaded with a line in *warnings (given only when the chunk was taken).
bool ApplyPreset(Plugin& plugin, const PresetFile& preset, std::string* error,
                 std::vector<std::string>* warnings = nullptr);

// Read-and-apply and capture-and-write in one step.
bool LoadPresetFile(Plugin& plugin, const std::string& path, std::string* error, PresetKind* kind = nullptr,
                    std::vector<std::string>* warnings = nullptr);
bool SavePresetFile(Plugin& plugin, const std::string& path, PresetKind kind, std::string* error);

}  // namespace quillon::host
