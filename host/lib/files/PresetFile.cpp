/*
 * Converts plug-in presets between their big-endian file image and a PresetFile, and moves that
 * structure into and out of a live plug-in. Saving captures the plug-in's chunk, encodes it and
 * writes the image; loading reads the file, decodes it and applies the result, with the plug-in
 * untouched until the whole image has been validated. Failures return false with a reason in the
 * optional error string, while oddities that don't prevent loading are gathered as warnings and
 * handed over only on success.
 */
#include "PresetFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "InputFile.h"

namespace quillon::host {

namespace {

// Puts the first character in the top byte, so PutBig32 writes the four in reading order: 'CcnK'
// is 0x43636E4B. Going through unsigned char keeps a negative char from spreading its sign over
// the higher bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) | static_cast<uint32_t>(static_cast<unsigned char>(d));
}

constexpr uint32_t kChunkMagic = FourCC('C', 'c', 'n', 'K');
constexpr uint32_t kProgramChunkMagic = FourCC('F', 'P', 'C', 'h');
constexpr uint32_t kBankChunkMagic = FourCC('F', 'B', 'C', 'h');
constexpr uint32_t kProgramParamsMagic = FourCC('F', 'x', 'C', 'k');
constexpr uint32_t kBankParamsMagic = FourCC('F', 'x', 'B', 'k');
// With eight 32-bit fields before it and the chunk size after it, this padding makes a bank header
// of 32 + 124 + 4 = 160 bytes. kBankFileHeaderSize has to agree, since the decoder finds the chunk
// size by counting back from the header's end.
constexpr size_t kBankFutureSize = 124;

void PutBig32(std::vector<unsigned char>& out, uint32_t value) {
  out.push_back(static_cast<unsigned char>(value >> 24));
  out.push_back(static_cast<unsigned char>(value >> 16));
  out.push_back(static_cast<unsigned char>(value >> 8));
  out.push_back(static_cast<unsigned char>(value));
}

// Callers have checked that offset + 4 lies inside the data.
uint32_t GetBig32(const unsigned char* data, size_t offset) {
  return (static_cast<uint32_t>(data[offset]) << 24) | (static_cast<uint32_t>(data[offset + 1]) << 16) |
         (static_cast<uint32_t>(data[offset + 2]) << 8) | static_cast<uint32_t>(data[offset + 3]);
}

std::string MagicText(uint32_t magic) {
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned char c = static_cast<unsigned char>(magic >> shift);
    text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  return text + "'";
}

// Always returns false, so a caller can report and leave in one statement; a null error just drops
// the text.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

// Compares the last four characters without regard to ASCII case, so "A.FXB" is a bank. Every
// other name, including one with no extension, counts as a program.
PresetKind PresetKindForPath(const std::string& path) {
  if (path.size() >= 4) {
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == ".fxb") return PresetKind::Bank;
  }
  return PresetKind::Program;
}

// Field order and widths must mirror the offsets DecodePresetFile reads. The two layouts share
// their first 24 bytes and part ways after the plug-in version.
std::vector<unsigned char> EncodePresetFile(const PresetFile& preset) {
  const bool bank = preset.kind == PresetKind::Bank;
  const size_t header = bank ? kBankFileHeaderSize : kProgramFileHeaderSize;
  std::vector<unsigned char> out;
  out.reserve(header + preset.chunk.size());
  PutBig32(out, kChunkMagic);
  // The size field leaves out the magic and itself, hence the 8. With a bank header of 160 bytes,
  // a chunk of 1000 gives 1152.
  PutBig32(out, static_cast<uint32_t>(header - 8 + preset.chunk.size()));
  PutBig32(out, bank ? kBankChunkMagic : kProgramChunkMagic);
  PutBig32(out, static_cast<uint32_t>(preset.formatVersion));
  PutBig32(out, static_cast<uint32_t>(preset.uniqueId));
  PutBig32(out, static_cast<uint32_t>(preset.pluginVersion));
  if (bank) {
    PutBig32(out, static_cast<uint32_t>(preset.numPrograms));
    // Only version 2 gives this field a meaning; in a version 1 bank it is reserved and written as
    // 0.
    PutBig32(out, preset.formatVersion >= 2 ? static_cast<uint32_t>(preset.currentProgram) : 0u);
    out.insert(out.end(), kBankFutureSize, 0);
  } else {
    PutBig32(out, static_cast<uint32_t>(preset.numParams));
    unsigned char name[kPresetNameSize] = {};
    // Copies at most one byte less than the field holds, so the zeroed buffer always ends the name
    // with a 0 and pads the rest. Longer names are cut.
    std::memcpy(name, preset.programName.data(), std::min(preset.programName.size(), kPresetNameSize - 1));
    out.insert(out.end(), name, name + kPresetNameSize);
  }
  PutBig32(out, static_cast<uint32_t>(preset.chunk.size()));
  out.insert(out.end(), preset.chunk.begin(), preset.chunk.end());
  return out;
}

// Checks run in the order that makes each later read valid, and everything lands in a local result
// first. On failure *preset and the warnings stay as they were; a null preset merely validates the
// data.
bool DecodePresetFile(const unsigned char* data, size_t size, PresetFile* preset, std::string* error,
                      std::vector<std::string>* warnings) {
  if (!data && size) return Fail(error, "no data");
  // Twelve bytes cover both codes read next, at offsets 0 and 8.
  if (size < 12)
    return Fail(error, "too short for a preset file (" + std::to_string(size) + " bytes, at least 12 needed)");
  const uint32_t magic = GetBig32(data, 0);
  if (magic != kChunkMagic) return Fail(error, "not a VST preset file (starts with " + MagicText(magic) + ", not 'CcnK')");
  const uint32_t fxMagic = GetBig32(data, 8);
  // Parameter lists are a known kind of preset too, so they get a message of their own instead of
  // "unknown preset type".
  if (fxMagic == kProgramParamsMagic || fxMagic == kBankParamsMagic)
    return Fail(error, "the file holds a list of parameter values (" + MagicText(fxMagic) +
                           "), not a chunk; this host reads chunk presets ('FPCh', 'FBCh') only");
  if (fxMagic != kProgramChunkMagic && fxMagic != kBankChunkMagic)
    return Fail(error, "unknown preset type " + MagicText(fxMagic) + " (expected 'FPCh' or 'FBCh')");

  const bool bank = fxMagic == kBankChunkMagic;
  const size_t header = bank ? kBankFileHeaderSize : kProgramFileHeaderSize;
  const char* what = bank ? "bank file" : "program file";
  // Must come before any field beyond offset 12 is read, including the chunk size in the header's
  // last four bytes.
  if (size < header)
    return Fail(error, std::string("truncated ") + what + ": " + std::to_string(size) + " bytes, its header alone is " +
                           std::to_string(header));
  // 64-bit arithmetic: no 32-bit field can overflow these sums.
  const uint64_t byteSize = GetBig32(data, 4);
  const uint64_t chunkSize = GetBig32(data, header - 4);
  // The field is a signed 32-bit number, so a set top bit means a negative size.
  if (chunkSize > 0x7fffffffu)
    return Fail(error, std::string("damaged ") + what + ": negative chunk size");
  // A file may be longer than it declares, which only earns a warning below, but never shorter.
  if (byteSize + 8 > size)
    return Fail(error, std::string("damaged ") + what + ": its size field counts " + std::to_string(byteSize) +
                           " bytes after itself, but the file has only " + std::to_string(size - 8));
  // Together with the check above, this puts the chunk's end within the declared end and that
  // within the data, which is what lets the chunk be copied below without further tests.
  if (header + chunkSize > byteSize + 8)
    return Fail(error, std::string("damaged ") + what + ": the chunk of " + std::to_string(chunkSize) +
                           " bytes runs past the " + std::to_string(byteSize + 8) + " bytes the file declares");

  const uint32_t version = GetBig32(data, 12);
  if (version < 1 || version > (bank ? 2u : 1u))
    return Fail(error, std::string("unknown format version ") + std::to_string(version) + " of a " + what +
                           (bank ? " (this host reads versions 1 and 2)" : " (this host reads version 1)"));

  PresetFile result;
  result.kind = bank ? PresetKind::Bank : PresetKind::Program;
  result.formatVersion = static_cast<VstInt32>(version);
  result.uniqueId = static_cast<VstInt32>(GetBig32(data, 16));
  result.pluginVersion = static_cast<VstInt32>(GetBig32(data, 20));
  if (bank) {
    result.numPrograms = static_cast<VstInt32>(GetBig32(data, 24));
    // Version 1 banks keep these bytes reserved.
    result.currentProgram = version >= 2 ? static_cast<VstInt32>(GetBig32(data, 28)) : -1;
  } else {
    result.numParams = static_cast<VstInt32>(GetBig32(data, 24));
    // The name may fill its field with no terminating 0, so the search for its end is bounded by
    // the field size.
    const char* name = reinterpret_cast<const char*>(data + 28);
    result.programName.assign(name, strnlen(name, kPresetNameSize));
  }
  result.chunk.assign(data + header, data + header + chunkSize);
  // Two kinds of surplus are told apart. Take 1200 bytes of data, a size field of 1152, a header
  // of 160 and a chunk of 990: the declared end is 1160, so 10 bytes are ignored after the chunk
  // and another 40 after the declared end.
  if (warnings) {
    if (header + chunkSize < byteSize + 8)
      warnings->push_back("ignored " + std::to_string(byteSize + 8 - header - chunkSize) +
                          " bytes after the chunk, inside the size the file declares");
    if (byteSize + 8 < size)
      warnings->push_back("ignored " + std::to_string(size - byteSize - 8) + " bytes after the end the file declares");
  }
  if (preset) *preset = std::move(result);
  return true;
}

bool ReadPresetFile(const std::string& path, PresetFile* preset, std::string* error,
                    std::vector<std::string>* warnings) {
  std::vector<unsigned char> data;
  if (!ReadInputFile(path, kPresetFileLimit, &data, error)) return false;
  // Decoding knows nothing of the path, so its reason and notes are collected locally and get the
  // path put in front here.
  std::string why;
  std::vector<std::string> notes;
  if (!DecodePresetFile(data.data(), data.size(), preset, &why, &notes)) return Fail(error, path + ": " + why);
  if (warnings)
    for (const std::string& note : notes) warnings->push_back(path + ": " + note);
  return true;
}

bool WritePresetFile(const std::string& path, const PresetFile& preset, std::string* error) {
  const std::vector<unsigned char> image = EncodePresetFile(preset);
  // Opening empties an existing file at once, so a failure further down leaves it incomplete.
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return Fail(error, path + ": " + std::strerror(errno));
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  // Buffered data may reach the disk only on closing, so the result counts as much as that of the
  // write; the file is closed whether or not the write succeeded.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return Fail(error, path + ": write error");
  return true;
}

// The plug-in must have an effect, as it is used without a null test. *preset is assigned only
// after a chunk has been obtained.
bool CapturePreset(Plugin& plugin, PresetKind kind, PresetFile* preset, std::string* error) {
  AEffect* effect = plugin.Effect();
  if (!(effect->flags & effFlagsProgramChunks))
    return Fail(error, "the plug-in does not store its programs as chunks");
  PresetFile result;
  result.kind = kind;
  // Banks are captured as version 2, the one that can carry the current program.
  result.formatVersion = kind == PresetKind::Bank ? 2 : 1;
  result.uniqueId = effect->uniqueID;
  result.pluginVersion = effect->version;
  result.numParams = effect->numParams;
  result.numPrograms = effect->numPrograms;
  result.currentProgram = plugin.CurrentProgram();
  if (kind == PresetKind::Program) result.programName = plugin.CurrentProgramName();
  // The flag asks for the current program's chunk alone; false asks for the whole bank.
  result.chunk = plugin.GetChunk(kind == PresetKind::Program);
  // An empty chunk counts as failure, so SavePresetFile stops before it opens, and thereby
  // empties, the target file.
  if (result.chunk.empty()) return Fail(error, "the plug-in handed out no chunk");
  if (preset) *preset = std::move(result);
  return true;
}

// The chunk flag and the plug-in id are checked before anything is changed. Differences in version
// or counts only produce notes, since the plug-in itself decides whether it takes the chunk.
bool ApplyPreset(Plugin& plugin, const PresetFile& preset, std::string* error, std::vector<std::string>* warnings) {
  AEffect* effect = plugin.Effect();
  if (!(effect->flags & effFlagsProgramChunks))
    return Fail(error, "the plug-in does not store its programs as chunks");
  // A chunk's layout is private to the plug-in that made it, so one with another id is never
  // passed on.
  if (preset.uniqueId != effect->uniqueID) {
    const auto id = [](VstInt32 value) { return MagicText(static_cast<uint32_t>(value)); };
    return Fail(error, "the preset belongs to plug-in " + id(preset.uniqueId) + ", not to this one (" +
                           id(effect->uniqueID) + ")");
  }
  const bool program = preset.kind == PresetKind::Program;
  // Held back until the end because some notes say the chunk was loaded, which is not yet true
  // when they are composed.
  std::vector<std::string> notes;
  // Only a preset newer than the plug-in is noted; an older or equal version passes silently.
  if (preset.pluginVersion > effect->version)
    notes.push_back("written by version " + std::to_string(preset.pluginVersion) + " of the plug-in, this is version " +
                    std::to_string(effect->version));
  if (program && preset.numParams != effect->numParams)
    notes.push_back("the file counts " + std::to_string(preset.numParams) + " parameters, the plug-in has " +
                    std::to_string(effect->numParams) + "; the chunk was loaded as it stands");
  if (!program && preset.numPrograms != effect->numPrograms)
    notes.push_back("the bank counts " + std::to_string(preset.numPrograms) + " programs, the plug-in has " +
                    std::to_string(effect->numPrograms) + "; the chunk was loaded as it stands");
  if (!plugin.SetChunk(preset.chunk, program))
    return Fail(error, std::string("the plug-in refused the ") + (program ? "program" : "bank") + " chunk of " +
                           std::to_string(preset.chunk.size()) + " bytes");
  // Version 1 banks carry no current program; the decoder leaves -1 there, which must not be
  // reported as out of range.
  if (!program && preset.formatVersion >= 2) {
    // Tested against the plug-in's own count, not the one in the file: with 16 programs, 15 is
    // selected and 16 becomes a note. Selection follows the chunk, so it acts on the newly loaded
    // bank.
    if (preset.currentProgram >= 0 && preset.currentProgram < effect->numPrograms)
      plugin.SetProgram(preset.currentProgram);
    else
      notes.push_back("the bank's current program " + std::to_string(preset.currentProgram) +
                      " is not one of the plug-in's programs 0 to " + std::to_string(effect->numPrograms - 1) +
                      "; program " + std::to_string(plugin.CurrentProgram()) + " stays selected");
  }
  if (warnings) warnings->insert(warnings->end(), notes.begin(), notes.end());
  return true;
}

// The kind reported comes from the file's contents, not its extension, so a bank named .fxp is
// still loaded as a bank.
bool LoadPresetFile(Plugin& plugin, const std::string& path, std::string* error, PresetKind* kind,
                    std::vector<std::string>* warnings) {
  PresetFile preset;
  std::vector<std::string> notes;
  if (!ReadPresetFile(path, &preset, error, &notes)) return false;
  std::string why;
  std::vector<std::string> applied;
  if (!ApplyPreset(plugin, preset, &why, &applied)) return Fail(error, path + ": " + why);
  // Notes from reading already carry the path; those from applying get it here, so that all of
  // them look alike to the caller.
  for (const std::string& note : applied) notes.push_back(path + ": " + note);
  if (warnings) warnings->insert(warnings->end(), notes.begin(), notes.end());
  if (kind) *kind = preset.kind;
  return true;
}

// The caller chooses the kind, and the path's extension is not consulted. When capturing fails, an
// existing file at the path stays as it was.
bool SavePresetFile(Plugin& plugin, const std::string& path, PresetKind kind, std::string* error) {
  PresetFile preset;
  if (!CapturePreset(plugin, kind, &preset, error)) return false;
  return WritePresetFile(path, preset, error);
}

}  // namespace quillon::host
