// Standard preset files in our host: the exact big-endian layout of .fxp/.fxb, refusal of damaged files,
// and chunk round trips through the plug-in (raw chunks and the files quillon-host writes).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "HostCommand.h"
#include "PresetCommand.h"
#include "PresetFile.h"
#include "TempDir.h"
#include "TestSupport.h"
#include "VstHost.h"

using namespace quillon::host;

using quillon::test::TempDir;

namespace {

constexpr size_t kProgramChunk = 36960;
constexpr size_t kBankChunk = 369600;
constexpr VstInt32 kQwil = ('Q' << 24) | ('w' << 16) | ('i' << 8) | 'l';

uint32_t Big32(const std::vector<unsigned char>& d, size_t at) {
  return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | uint32_t(d[at + 3]);
}

void SetBig32(std::vector<unsigned char>& d, size_t at, uint32_t v) {
  d[at] = static_cast<unsigned char>(v >> 24);
  d[at + 1] = static_cast<unsigned char>(v >> 16);
  d[at + 2] = static_cast<unsigned char>(v >> 8);
  d[at + 3] = static_cast<unsigned char>(v);
}

std::vector<unsigned char> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> bytes(size);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

PresetFile SmallProgram() {
  PresetFile p;
  p.kind = PresetKind::Program;
  p.formatVersion = 1;
  p.uniqueId = kQwil;
  p.pluginVersion = 7;
  p.numParams = 6;
  p.programName = "Lead";
  p.chunk = {1, 2, 3, 4, 5};
  return p;
}

PresetFile SmallBank() {
  PresetFile p;
  p.kind = PresetKind::Bank;
  p.formatVersion = 2;
  p.uniqueId = kQwil;
  p.pluginVersion = 7;
  p.numPrograms = 10;
  p.currentProgram = 3;
  p.chunk = {9, 8, 7};
  return p;
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<Plugin> StartedPlugin() {
  std::string error;
  std::unique_ptr<Plugin> plugin = Plugin::Load(quillon::test::PluginPath(), HostOptions(), &error);
  EXPECT_TRUE(plugin) << error;
  if (plugin) plugin->Start();
  return plugin;
}

// Runs a quillon-host command as the executable does.
int RunCommand(const std::vector<std::string>& words, std::string* out = nullptr, std::string* err = nullptr) {
  const std::vector<HostCommand> commands = {SavePresetCommand(), SaveBankCommand(), LoadPresetCommand()};
  std::vector<std::string> storage = {"quillon-host"};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : storage) argv.push_back(&w[0]);
  std::ostringstream o, e;
  const int rc = RunHostCommand(static_cast<int>(argv.size()), argv.data(), commands, o, e);
  if (out) *out = o.str();
  if (err) *err = e.str();
  return rc;
}

}  // namespace

TEST(PresetFileFormat, ProgramFileHeaderIsBigEndianAtTheFixedOffsets) {
  const std::vector<unsigned char> image = EncodePresetFile(SmallProgram());
  ASSERT_EQ(image.size(), 60u + 5u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "CcnK");
  EXPECT_EQ(Big32(image, 4), image.size() - 8);
  EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 12), "FPCh");
  EXPECT_EQ(Big32(image, 12), 1u);
  EXPECT_EQ(std::string(image.begin() + 16, image.begin() + 20), "Qwil");
  EXPECT_EQ(Big32(image, 20), 7u);
  EXPECT_EQ(Big32(image, 24), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[28])), "Lead");
  for (size_t i = 28 + 4; i < 56; ++i) EXPECT_EQ(image[i], 0) << i;
  EXPECT_EQ(Big32(image, 56), 5u);
  EXPECT_EQ(std::vector<unsigned char>(image.begin() + 60, image.end()), (std::vector<unsigned char>{1, 2, 3, 4, 5}));
}

TEST(PresetFileFormat, BankFileHeaderIsBigEndianAtTheFixedOffsets) {
  const std::vector<unsigned char> image = EncodePresetFile(SmallBank());
  ASSERT_EQ(image.size(), 160u + 3u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "CcnK");
  EXPECT_EQ(Big32(image, 4), image.size() - 8);
  EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 12), "FBCh");
  EXPECT_EQ(Big32(image, 12), 2u);
  EXPECT_EQ(Big32(image, 16), static_cast<uint32_t>(kQwil));
  EXPECT_EQ(Big32(image, 20), 7u);
  EXPECT_EQ(Big32(image, 24), 10u);
  EXPECT_EQ(Big32(image, 28), 3u);
  for (size_t i = 32; i < 156; ++i) EXPECT_EQ(image[i], 0) << i;
  EXPECT_EQ(Big32(image, 156), 3u);
  EXPECT_EQ(image[160], 9);
}

TEST(PresetFileFormat, DecodeGivesBackWhatWasEncoded) {
  PresetFile program = SmallProgram();
  program.programName = std::string(40, 'n');  // only 27 characters fit the header
  for (const PresetFile& original : {program, SmallBank()}) {
    const std::vector<unsigned char> image = EncodePresetFile(original);
    PresetFile decoded;
    std::string error;
    ASSERT_TRUE(DecodePresetFile(image.data(), image.size(), &decoded, &error)) << error;
    EXPECT_EQ(decoded.kind, original.kind);
    EXPECT_EQ(decoded.uniqueId, original.uniqueId);
    EXPECT_EQ(decoded.pluginVersion, original.pluginVersion);
    EXPECT_EQ(decoded.chunk, original.chunk);
    EXPECT_EQ(EncodePresetFile(decoded), image);
  }
  const std::vector<unsigned char> image = EncodePresetFile(program);
  PresetFile decoded;
  ASSERT_TRUE(DecodePresetFile(image.data(), image.size(), &decoded, nullptr));
  EXPECT_EQ(decoded.programName, std::string(27, 'n'));
}

TEST(PresetFileFormat, NameFieldWithoutNulIsReadAsItsTwentyEightBytes) {
  std::vector<unsigned char> image = EncodePresetFile(SmallProgram());
  for (size_t i = 28; i < 56; ++i) image[i] = 'x';
  PresetFile decoded;
  ASSERT_TRUE(DecodePresetFile(image.data(), image.size(), &decoded, nullptr));
  EXPECT_EQ(decoded.programName, std::string(28, 'x'));
}

TEST(PresetFileFormat, DamagedFilesAreRefusedWithAReason) {
  const std::vector<unsigned char> program = EncodePresetFile(SmallProgram());
  const std::vector<unsigned char> bank = EncodePresetFile(SmallBank());
  struct Case {
    const char* what;
    std::vector<unsigned char> image;
    const char* reason;  // a word the message must contain
  };
  auto with = [](std::vector<unsigned char> image, size_t at, uint32_t value) {
    SetBig32(image, at, value);
    return image;
  };
  auto cut = [](const std::vector<unsigned char>& image, size_t size) {
    return std::vector<unsigned char>(image.begin(), image.begin() + size);
  };
  const Case cases[] = {
      {"empty", {}, "too short"},
      {"eleven bytes", cut(program, 11), "too short"},
      {"wrong magic", with(program, 0, 0x52494646), "not a VST preset"},
      {"parameter program", with(program, 8, 0x4678436b /* FxCk */), "parameter values"},
      {"parameter bank", with(bank, 8, 0x4678426b /* FxBk */), "parameter values"},
      {"unknown type", with(program, 8, 0x41424344), "unknown preset type"},
      {"program header cut", cut(program, 59), "truncated"},
      {"bank header cut", cut(bank, 100), "truncated"},
      {"size field claims more", with(program, 4, static_cast<uint32_t>(program.size())), "size field"},
      {"size field huge", with(program, 4, 0xFFFFFFFFu), "size field"},
      {"size field below header", with(program, 4, 10), "runs past"},
      {"chunk past the end", with(program, 56, 6), "runs past"},
      {"chunk past the end (bank)", with(bank, 156, 4000000), "runs past"},
      {"negative chunk size", with(program, 56, 0x80000000u), "negative"},
      {"chunk size -1", with(bank, 156, 0xFFFFFFFFu), "negative"},
  };
  for (const Case& c : cases) {
    PresetFile decoded;
    std::string error;
    EXPECT_FALSE(DecodePresetFile(c.image.data(), c.image.size(), &decoded, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

TEST(PresetFileFormat, EveryTruncationOfAValidFileIsRefusedAndTrailingBytesAreIgnored) {
  for (const PresetFile& preset : {SmallProgram(), SmallBank()}) {
    const std::vector<unsigned char> image = EncodePresetFile(preset);
    for (size_t size = 0; size < image.size(); ++size) {
      // A copy of exactly `size` bytes, so that the sanitizer sees any read past it.
      std::vector<unsigned char> prefix(image.begin(), image.begin() + size);
      EXPECT_FALSE(DecodePresetFile(prefix.data(), prefix.size(), nullptr, nullptr)) << size;
    }
    std::vector<unsigned char> longer = image;
    longer.insert(longer.end(), {0xde, 0xad});
    PresetFile decoded;
    ASSERT_TRUE(DecodePresetFile(longer.data(), longer.size(), &decoded, nullptr));
    EXPECT_EQ(decoded.chunk, preset.chunk);
  }
}

TEST(PresetFileFormat, FilesOnDisk) {
  TempDir dir("quillon-presets");
  ASSERT_FALSE(dir.path.empty());
  std::string error;
  EXPECT_FALSE(ReadPresetFile(dir.path + "/missing.fxp", nullptr, &error));
  EXPECT_NE(error.find("missing.fxp"), std::string::npos) << error;
  EXPECT_FALSE(WritePresetFile(dir.path + "/no/such/dir.fxp", SmallProgram(), &error));

  const std::string path = dir.File("bank.fxb");
  ASSERT_TRUE(WritePresetFile(path, SmallBank(), &error)) << error;
  EXPECT_EQ(ReadBytes(path), EncodePresetFile(SmallBank()));
  PresetFile read;
  ASSERT_TRUE(ReadPresetFile(path, &read, &error)) << error;
  EXPECT_EQ(read.currentProgram, 3);
  EXPECT_EQ(PresetKindForPath("a/b.FXB"), PresetKind::Bank);
  EXPECT_EQ(PresetKindForPath("a/b.fxp"), PresetKind::Program);
}

// --- through the plug-in ---

TEST(PresetChunksThroughHost, BankChunkRoundTripRestoresEveryByte) {
  auto plugin = StartedPlugin();
  ASSERT_TRUE(plugin);
  // Random bytes everywhere: names without NUL, reserved and unused bytes, any selectedNote.
  const std::vector<unsigned char> bank = RandomBytes(kBankChunk, 1);
  ASSERT_EQ(plugin->SetChunk(bank, false), 1);
  EXPECT_EQ(plugin->GetChunk(false), bank);
  for (VstInt32 i = 0; i < 10; ++i) EXPECT_LE(plugin->ProgramName(i).size(), 47u) << i;

  const std::vector<unsigned char> program = RandomBytes(kProgramChunk, 2);
  plugin->SetProgram(4);
  ASSERT_EQ(plugin->SetChunk(program, true), 1);
  EXPECT_EQ(plugin->GetChunk(true), program);
  std::vector<unsigned char> expected = bank;
  std::copy(program.begin(), program.end(), expected.begin() + 4 * kProgramChunk);
  EXPECT_EQ(plugin->GetChunk(false), expected);
}

TEST(PresetChunksThroughHost, BankFileWrittenByQuillonHostLoadsBack) {
  TempDir dir("quillon-presets");
  const std::string source = dir.File("source.fxb");
  const std::string written = dir.File("written.fxb");
  // A bank file with arbitrary content and program 6 current, as another host might have saved it.
  PresetFile original;
  original.kind = PresetKind::Bank;
  original.formatVersion = 2;
  original.uniqueId = kQwil;
  original.numPrograms = 10;
  original.currentProgram = 6;
  original.chunk = RandomBytes(kBankChunk, 3);
  std::string error;
  ASSERT_TRUE(WritePresetFile(source, original, &error)) << error;

  std::string out, err;
  ASSERT_EQ(RunCommand({"save-bank", "--bank", source, quillon::test::PluginPath(), written}, &out, &err), 0) << err;
  PresetFile saved;
  ASSERT_TRUE(ReadPresetFile(written, &saved, &error)) << error;
  EXPECT_EQ(saved.kind, PresetKind::Bank);
  EXPECT_EQ(saved.uniqueId, kQwil);
  EXPECT_EQ(saved.numPrograms, 10);
  EXPECT_EQ(saved.currentProgram, 6);
  EXPECT_EQ(saved.chunk, original.chunk);

  auto plugin = StartedPlugin();
  ASSERT_TRUE(plugin);
  PresetKind kind = PresetKind::Program;
  ASSERT_TRUE(LoadPresetFile(*plugin, written, &error, &kind)) << error;
  EXPECT_EQ(kind, PresetKind::Bank);
  EXPECT_EQ(plugin->GetChunk(false), original.chunk);
  EXPECT_EQ(plugin->CurrentProgram(), 6);

  ASSERT_EQ(RunCommand({"load", quillon::test::PluginPath(), written}, &out, &err), 0) << err;
  EXPECT_NE(out.find("identical to the file's chunk"), std::string::npos) << out;
}

TEST(PresetChunksThroughHost, ProgramFileGoesIntoTheCurrentProgramOnly) {
  TempDir dir("quillon-presets");
  const std::string written = dir.File("p3.fxp");
  auto source = StartedPlugin();
  ASSERT_TRUE(source);
  const std::vector<unsigned char> program = RandomBytes(kProgramChunk, 4);
  source->SetProgram(3);
  ASSERT_EQ(source->SetChunk(program, true), 1);
  std::string error;
  ASSERT_TRUE(SavePresetFile(*source, written, PresetKind::Program, &error)) << error;
  PresetFile saved;
  ASSERT_TRUE(ReadPresetFile(written, &saved, &error)) << error;
  EXPECT_EQ(saved.chunk, program);
  EXPECT_EQ(saved.numParams, 6);
  EXPECT_EQ(saved.programName, source->CurrentProgramName().substr(0, 27));

  // Another instance on program 8: only program 8 changes.
  std::string out, err;
  ASSERT_EQ(RunCommand({"load", "--program", "8", quillon::test::PluginPath(), written}, &out, &err), 0) << err;
  EXPECT_NE(out.find("loaded into program 8"), std::string::npos) << out;
  EXPECT_NE(out.find("identical"), std::string::npos) << out;

  auto target = StartedPlugin();
  ASSERT_TRUE(target);
  target->SetProgram(8);
  const std::vector<unsigned char> before = target->GetChunk(false);
  ASSERT_TRUE(LoadPresetFile(*target, written, &error)) << error;
  std::vector<unsigned char> expected = before;
  std::copy(program.begin(), program.end(), expected.begin() + 8 * kProgramChunk);
  EXPECT_EQ(target->GetChunk(false), expected);
}

TEST(PresetChunksThroughHost, RefusedFilesLeaveThePlugInUnchanged) {
  TempDir dir("quillon-presets");
  auto plugin = StartedPlugin();
  ASSERT_TRUE(plugin);
  const std::vector<unsigned char> before = plugin->GetChunk(false);

  PresetFile foreign = SmallProgram();
  foreign.uniqueId = 0x41424344;
  foreign.chunk = RandomBytes(kProgramChunk, 5);
  std::string error;
  EXPECT_FALSE(ApplyPreset(*plugin, foreign, &error));
  EXPECT_NE(error.find("'ABCD'"), std::string::npos) << error;

  PresetFile shortChunk = SmallProgram();  // well-formed file, chunk one byte short of a program
  shortChunk.chunk = RandomBytes(kProgramChunk - 1, 6);
  EXPECT_FALSE(ApplyPreset(*plugin, shortChunk, &error));
  EXPECT_NE(error.find("refused"), std::string::npos) << error;

  PresetFile shortBank = SmallBank();
  shortBank.chunk = RandomBytes(kBankChunk - 1, 7);
  EXPECT_FALSE(ApplyPreset(*plugin, shortBank, &error));
  EXPECT_EQ(plugin->GetChunk(false), before);

  // The commands report the same and fail.
  const std::string bankFile = dir.File("short.fxb");
  ASSERT_TRUE(WritePresetFile(bankFile, shortBank, &error));
  std::string out, err;
  EXPECT_EQ(RunCommand({"load", quillon::test::PluginPath(), bankFile}, &out, &err), 1);
  EXPECT_NE(err.find("refused"), std::string::npos) << err;
  // A bank file given where a program file belongs.
  EXPECT_EQ(RunCommand({"save-preset", "--preset", bankFile, quillon::test::PluginPath(), dir.File("x.fxp")}, &out, &err), 1);
  EXPECT_NE(err.find("--bank"), std::string::npos) << err;
  const std::string damaged = dir.File("damaged.fxp");
  std::vector<unsigned char> image = EncodePresetFile(SmallProgram());
  image.resize(40);
  WriteBytes(damaged, image);
  EXPECT_EQ(RunCommand({"load", quillon::test::PluginPath(), damaged}, &out, &err), 1);
  EXPECT_NE(err.find("truncated"), std::string::npos) << err;
}
