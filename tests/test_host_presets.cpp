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
#include "HostCommandRun.h"
#include "PresetCommand.h"
#include "PresetFile.h"
#include "TempDir.h"
#include "TestSupport.h"
#include "VstHost.h"

using namespace quillon::host;

using quillon::test::TempDir;

namespace {

// Sizes in bytes of the plug-in's chunks. A bank chunk is ten program chunks in a row, 10 * 36960
// = 369600, so program n starts at n * kProgramChunk; the tests below use this to work out the
// bank they expect.
constexpr size_t kProgramChunk = 36960;
constexpr size_t kBankChunk = 369600;

// Puts the byte at the lowest offset into the highest bits, so 0, 0, 0, 57 gives 57. Each byte is
// widened to uint32_t before it is shifted, because a byte of 0x80 or more shifted by 24 would not
// fit an int. Four bytes must exist from `at` on; nothing is checked.
uint32_t Big32(const std::vector<unsigned char>& d, size_t at) {
  return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | uint32_t(d[at + 3]);
}

// The counterpart of Big32, used to turn a valid image into a damaged one by overwriting a single
// field. It does not grow the vector, so the four bytes have to exist.
void SetBig32(std::vector<unsigned char>& d, size_t at, uint32_t v) {
  d[at] = static_cast<unsigned char>(v >> 24);
  d[at + 1] = static_cast<unsigned char>(v >> 16);
  d[at + 2] = static_cast<unsigned char>(v >> 8);
  d[at + 3] = static_cast<unsigned char>(v);
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every run and a
// failure can be repeated. The tests use different seeds so that one chunk cannot pass for
// another.
std::vector<unsigned char> RandomBytes(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<unsigned char> bytes(size);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(rng());
  return bytes;
}

// Encodes to a valid file of 65 bytes, for tests of the format alone. Its 5-byte chunk is far too
// short for the plug-in, so tests that apply it replace the chunk first. Version 7 is not the
// plug-in's own version, which is 1.
PresetFile SmallProgram() {
  PresetFile p;
  p.kind = PresetKind::Program;
  p.formatVersion = 1;
  p.uniqueId = quillon::test::kPluginUniqueId;
  p.pluginVersion = 7;
  p.numParams = 6;
  p.programName = "Lead";
  p.chunk = {1, 2, 3, 4, 5};
  return p;
}

// Encodes to 163 bytes. Format version 2 matters here: a version-1 bank has no place for the
// current program, so the 3 would be lost.
PresetFile SmallBank() {
  PresetFile p;
  p.kind = PresetKind::Bank;
  p.formatVersion = 2;
  p.uniqueId = quillon::test::kPluginUniqueId;
  p.pluginVersion = 7;
  p.numPrograms = 10;
  p.currentProgram = 3;
  p.chunk = {9, 8, 7};
  return p;
}

// Writes an image as it is, which lets a test put a damaged file on disk; WritePresetFile starts
// from a PresetFile and encodes it whole.
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Goes round the decoder to see the bytes on disk. A file that cannot be opened gives an empty
// vector, which then fails the comparison.
std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loads a new plug-in that the caller owns. The function returns a value, so it cannot use
// ASSERT_TRUE, which needs a void function; on failure it records the error and returns null, and
// callers must check for that before they use the plug-in.
std::unique_ptr<Plugin> StartedPlugin() {
  std::string error;
  std::unique_ptr<Plugin> plugin = Plugin::Load(quillon::test::PluginPath(), HostOptions(), &error);
  EXPECT_TRUE(plugin) << error;
  if (plugin) plugin->Start();
  return plugin;
}

// Runs a quillon-host command as the executable does.
int RunCommand(const std::vector<std::string>& words, std::string* out = nullptr, std::string* err = nullptr) {
  return quillon::test::RunHostWords({SavePresetCommand(), SaveBankCommand(), LoadPresetCommand()}, words, out, err);
}

}  // namespace

// The bytes are checked field by field rather than by decoding them, since an encoder and a
// decoder that shared a mistake would agree with each other.
TEST(PresetFileFormat, ProgramFileHeaderIsBigEndianAtTheFixedOffsets) {
  const std::vector<unsigned char> image = EncodePresetFile(SmallProgram());
  ASSERT_EQ(image.size(), 60u + 5u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "CcnK");
  // The size field leaves out itself and the magic before it: 65 - 8 = 57.
  EXPECT_EQ(Big32(image, 4), image.size() - 8);
  EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 12), "FPCh");
  EXPECT_EQ(Big32(image, 12), 1u);
  // The unique id is four characters packed into a number, and big-endian order makes them
  // readable in the file.
  EXPECT_EQ(std::string(image.begin() + 16, image.begin() + 20), "Qwil");
  EXPECT_EQ(Big32(image, 20), 7u);
  EXPECT_EQ(Big32(image, 24), 6u);
  // The string ends at the first NUL. The loop below checks that the rest of the 28-byte name
  // field, from 32 to 55, is zero as well.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[28])), "Lead");
  for (size_t i = 28 + 4; i < 56; ++i) EXPECT_EQ(image[i], 0) << i;
  EXPECT_EQ(Big32(image, 56), 5u);
  EXPECT_EQ(std::vector<unsigned char>(image.begin() + 60, image.end()), (std::vector<unsigned char>{1, 2, 3, 4, 5}));
}

TEST(PresetFileFormat, BankFileHeaderIsBigEndianAtTheFixedOffsets) {
  // A bank header is 100 bytes longer than a program's. The fields match up to byte 23; then come
  // the program count at 24, the current program at 28, 124 reserved bytes and the chunk size at
  // 156.
  const std::vector<unsigned char> image = EncodePresetFile(SmallBank());
  ASSERT_EQ(image.size(), 160u + 3u);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "CcnK");
  EXPECT_EQ(Big32(image, 4), image.size() - 8);
  EXPECT_EQ(std::string(image.begin() + 8, image.begin() + 12), "FBCh");
  EXPECT_EQ(Big32(image, 12), 2u);
  EXPECT_EQ(Big32(image, 16), static_cast<uint32_t>(quillon::test::kPluginUniqueId));
  EXPECT_EQ(Big32(image, 20), 7u);
  EXPECT_EQ(Big32(image, 24), 10u);
  EXPECT_EQ(Big32(image, 28), 3u);
  for (size_t i = 32; i < 156; ++i) EXPECT_EQ(image[i], 0) << i;
  EXPECT_EQ(Big32(image, 156), 3u);
  EXPECT_EQ(image[160], 9);
}

TEST(PresetFileFormat, DecodeGivesBackWhatWasEncoded) {
  PresetFile program = SmallProgram();
  // The field is 28 bytes with one kept for the NUL, so 13 of the 40 characters are dropped.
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
    // Encoding again covers the fields not compared above, such as the counts and the current
    // program. It also holds for the long name, which was cut to 27 characters the first time.
    EXPECT_EQ(EncodePresetFile(decoded), image);
  }
  const std::vector<unsigned char> image = EncodePresetFile(program);
  PresetFile decoded;
  // A null error means that no message is wanted.
  ASSERT_TRUE(DecodePresetFile(image.data(), image.size(), &decoded, nullptr));
  EXPECT_EQ(decoded.programName, std::string(27, 'n'));
}

TEST(PresetFileFormat, NameFieldWithoutNulIsReadAsItsTwentyEightBytes) {
  std::vector<unsigned char> image = EncodePresetFile(SmallProgram());
  // Fills all 28 bytes, one more than the encoder uses. The decoder has to stop at the end of the
  // field by count, as there is no NUL inside it to stop at.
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
  // Takes the image by value, so each case damages a copy of its own.
  auto with = [](std::vector<unsigned char> image, size_t at, uint32_t value) {
    SetBig32(image, at, value);
    return image;
  };
  // Keeps the first `size` bytes; `size` must not exceed the length of the image.
  auto cut = [](const std::vector<unsigned char>& image, size_t size) {
    return std::vector<unsigned char>(image.begin(), image.begin() + size);
  };
  // Several cases sit right at a limit. The type field ends at byte 12, so 11 bytes are too short;
  // 59 are one short of the program header; a chunk size of 6 is one more than the 5 bytes there
  // are. A size field of 65 declares 73 bytes in a file of 65, and 10 declares an end at byte 18,
  // inside the header. 0xFFFFFFFF must not be added to in 32 bits, where 8 more would wrap round
  // to 7. Chunk sizes are signed, so the top bit makes them negative.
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
  // The data pointer of the empty case may be null, so the length has to be looked at before any
  // byte is.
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
    // Takes each length from 0 to one short of the whole, so that the cut passes through the
    // header fields and then through the chunk.
    for (size_t size = 0; size < image.size(); ++size) {
      // A copy of exactly `size` bytes, so that the sanitizer sees any read past it.
      std::vector<unsigned char> prefix(image.begin(), image.begin() + size);
      // Both outputs may be null when the answer alone matters.
      EXPECT_FALSE(DecodePresetFile(prefix.data(), prefix.size(), nullptr, nullptr)) << size;
    }
    std::vector<unsigned char> longer = image;
    // The size field is left alone, so the two bytes lie beyond the end that the file declares.
    longer.insert(longer.end(), {0xde, 0xad});
    PresetFile decoded;
    ASSERT_TRUE(DecodePresetFile(longer.data(), longer.size(), &decoded, nullptr));
    EXPECT_EQ(decoded.chunk, preset.chunk);
  }
}

TEST(PresetFileFormat, FormatVersionsDecideTheLayout) {
  // The encoder writes whatever version it is given, which is how the unknown versions below get
  // as far as the decoder.
  auto withVersion = [](PresetFile preset, VstInt32 version) {
    preset.formatVersion = version;
    return EncodePresetFile(preset);
  };
  struct Case {
    const char* what;
    std::vector<unsigned char> image;
    const char* reason;  // null: read
  };
  // Program files have version 1 alone, banks 1 and 2. The version is printed as an unsigned
  // number, so -1 shows as 4294967295.
  const Case cases[] = {
      {"program version 1", withVersion(SmallProgram(), 1), nullptr},
      {"program version 0", withVersion(SmallProgram(), 0), "unknown format version 0 of a program file"},
      {"program version 2", withVersion(SmallProgram(), 2), "unknown format version 2 of a program file"},
      {"bank version 1", withVersion(SmallBank(), 1), nullptr},
      {"bank version 2", withVersion(SmallBank(), 2), nullptr},
      {"bank version 3", withVersion(SmallBank(), 3), "unknown format version 3 of a bank file"},
      {"bank version -1", withVersion(SmallBank(), -1), "unknown format version 4294967295"},
  };
  for (const Case& c : cases) {
    PresetFile decoded;
    std::string error;
    // One check serves both outcomes: the file must be read exactly when the case gives no reason.
    EXPECT_EQ(DecodePresetFile(c.image.data(), c.image.size(), &decoded, &error), c.reason == nullptr) << c.what;
    if (c.reason) {
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
  }
  // A version-1 bank has no current-program field: its bytes are reserved and say nothing.
  std::vector<unsigned char> old = withVersion(SmallBank(), 1);
  // The encoder writes 0 here although SmallBank has program 3 current.
  EXPECT_EQ(Big32(old, 28), 0u);
  // A decoder that took these bytes for the current program would return 5. The -1 expected below
  // stands for a file that does not say.
  SetBig32(old, 28, 5);
  PresetFile decoded;
  ASSERT_TRUE(DecodePresetFile(old.data(), old.size(), &decoded, nullptr));
  EXPECT_EQ(decoded.currentProgram, -1);
}

TEST(PresetFileFormat, BytesOutsideTheChunkAreIgnoredWithAWarning) {
  const std::vector<unsigned char> image = EncodePresetFile(SmallProgram());
  // With the extra bytes this becomes 67 bytes long, while its size field still declares 57 + 8 =
  // 65.
  std::vector<unsigned char> trailing = image;
  trailing.insert(trailing.end(), {0xde, 0xad});
  std::vector<unsigned char> inside = trailing;  // the size field counts the two extra bytes
  // Now the field says 59 and the file ends where it declares, so the extra bytes lie between the
  // end of the chunk and that declared end. The warning has to tell the two cases apart.
  SetBig32(inside, 4, static_cast<uint32_t>(inside.size() - 8));
  struct Case {
    const char* what;
    std::vector<unsigned char> image;
    const char* warning;
  };
  for (const Case& c : {Case{"after the declared end", trailing, "2 bytes after the end the file declares"},
                        Case{"inside the declared size", inside, "2 bytes after the chunk, inside the size"}}) {
    PresetFile decoded;
    std::vector<std::string> warnings;
    ASSERT_TRUE(DecodePresetFile(c.image.data(), c.image.size(), &decoded, nullptr, &warnings)) << c.what;
    EXPECT_EQ(decoded.chunk, SmallProgram().chunk) << c.what;
    ASSERT_EQ(warnings.size(), 1u) << c.what;
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
  }
  std::vector<std::string> warnings;
  // The same file without extra bytes must stay quiet, or the warnings above would prove little.
  ASSERT_TRUE(DecodePresetFile(image.data(), image.size(), nullptr, nullptr, &warnings));
  EXPECT_TRUE(warnings.empty());
}

TEST(PresetFileFormat, FilesOnDisk) {
  TempDir dir("quillon-presets");
  ASSERT_FALSE(dir.path.empty());
  std::string error;
  EXPECT_FALSE(ReadPresetFile(dir.path + "/missing.fxp", nullptr, &error));
  EXPECT_NE(error.find("missing.fxp"), std::string::npos) << error;
  // Missing directories are not created; the write fails instead.
  EXPECT_FALSE(WritePresetFile(dir.path + "/no/such/dir.fxp", SmallProgram(), &error));
  // Only regular files: a directory and a device give a message, and /dev/zero is not read at all.
  EXPECT_FALSE(ReadPresetFile(dir.path, nullptr, &error));
  EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
  EXPECT_FALSE(ReadPresetFile("/dev/zero", nullptr, &error));
  EXPECT_NE(error.find("/dev/zero: is a character device"), std::string::npos) << error;

  const std::string path = dir.File("bank.fxb");
  ASSERT_TRUE(WritePresetFile(path, SmallBank(), &error)) << error;
  // Compares the raw bytes because the decoder ignores trailing ones: a file with something extra
  // at its end would still be read.
  EXPECT_EQ(ReadBytes(path), EncodePresetFile(SmallBank()));
  PresetFile read;
  ASSERT_TRUE(ReadPresetFile(path, &read, &error)) << error;
  EXPECT_EQ(read.currentProgram, 3);
  // The extension decides the kind, without regard to upper or lower case.
  EXPECT_EQ(PresetKindForPath("a/b.FXB"), PresetKind::Bank);
  EXPECT_EQ(PresetKindForPath("a/b.fxp"), PresetKind::Program);
}

// --- through the plug-in ---

TEST(PresetChunksThroughHost, BankChunkRoundTripRestoresEveryByte) {
  auto plugin = StartedPlugin();
  ASSERT_TRUE(plugin);
  // Random bytes everywhere: names without NUL, reserved and unused bytes, any selectedNote.
  const std::vector<unsigned char> bank = RandomBytes(kBankChunk, 1);
  // The second argument picks the chunk: false for the whole bank, true for the current program. A
  // result of 1 means that the plug-in took it.
  ASSERT_EQ(plugin->SetChunk(bank, false), 1);
  EXPECT_EQ(plugin->GetChunk(false), bank);
  // The random names need not contain a NUL, and the plug-in must still stop at 47 characters.
  for (VstInt32 i = 0; i < 10; ++i) EXPECT_LE(plugin->ProgramName(i).size(), 47u) << i;

  const std::vector<unsigned char> program = RandomBytes(kProgramChunk, 2);
  // Has to come before SetChunk, which puts a program chunk into whichever program is current.
  plugin->SetProgram(4);
  ASSERT_EQ(plugin->SetChunk(program, true), 1);
  EXPECT_EQ(plugin->GetChunk(true), program);
  std::vector<unsigned char> expected = bank;
  // Program 4 covers bytes 147840 to 184799 of the bank. Everything outside has to be as it was
  // set before, which shows that no neighbouring program was touched.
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
  original.uniqueId = quillon::test::kPluginUniqueId;
  original.numPrograms = 10;
  // The saved file must name this program again, which shows that the command carries over more
  // than the chunk.
  original.currentProgram = 6;
  original.chunk = RandomBytes(kBankChunk, 3);
  std::string error;
  ASSERT_TRUE(WritePresetFile(source, original, &error)) << error;

  std::string out, err;
  // The bank given with --bank is loaded first, and the plug-in's bank is then saved to the last
  // path, so the chunk makes its way through the plug-in.
  ASSERT_EQ(RunCommand({"save-bank", "--bank", source, quillon::test::PluginPath(), written}, &out, &err), 0) << err;
  PresetFile saved;
  ASSERT_TRUE(ReadPresetFile(written, &saved, &error)) << error;
  EXPECT_EQ(saved.kind, PresetKind::Bank);
  EXPECT_EQ(saved.uniqueId, quillon::test::kPluginUniqueId);
  EXPECT_EQ(saved.numPrograms, 10);
  EXPECT_EQ(saved.currentProgram, 6);
  EXPECT_EQ(saved.chunk, original.chunk);

  auto plugin = StartedPlugin();
  ASSERT_TRUE(plugin);
  // Starts out wrong, so that the check below shows LoadPresetFile has set it.
  PresetKind kind = PresetKind::Program;
  ASSERT_TRUE(LoadPresetFile(*plugin, written, &error, &kind)) << error;
  EXPECT_EQ(kind, PresetKind::Bank);
  EXPECT_EQ(plugin->GetChunk(false), original.chunk);
  EXPECT_EQ(plugin->CurrentProgram(), 6);

  // The command's own report compares the plug-in's chunk with the file's after loading, so it has
  // to agree with the check made directly above.
  ASSERT_EQ(RunCommand({"load", quillon::test::PluginPath(), written}, &out, &err), 0) << err;
  EXPECT_NE(out.find("identical to the file's chunk"), std::string::npos) << out;
}

TEST(PresetChunksThroughHost, ProgramFileGoesIntoTheCurrentProgramOnly) {
  TempDir dir("quillon-presets");
  const std::string written = dir.File("p3.fxp");
  auto source = StartedPlugin();
  ASSERT_TRUE(source);
  const std::vector<unsigned char> program = RandomBytes(kProgramChunk, 4);
  // Saved from program 3 and loaded into program 8 below, so a loader that put the chunk back
  // where it came from would be caught.
  source->SetProgram(3);
  ASSERT_EQ(source->SetChunk(program, true), 1);
  std::string error;
  ASSERT_TRUE(SavePresetFile(*source, written, PresetKind::Program, &error)) << error;
  PresetFile saved;
  ASSERT_TRUE(ReadPresetFile(written, &saved, &error)) << error;
  EXPECT_EQ(saved.chunk, program);
  EXPECT_EQ(saved.numParams, 6);
  // The plug-in may give a longer name than the header holds, so the file has its first 27
  // characters.
  EXPECT_EQ(saved.programName, source->CurrentProgramName().substr(0, 27));

  // Another instance on program 8: only program 8 changes.
  std::string out, err;
  ASSERT_EQ(RunCommand({"load", "--program", "8", quillon::test::PluginPath(), written}, &out, &err), 0) << err;
  EXPECT_NE(out.find("loaded into program 8"), std::string::npos) << out;
  EXPECT_NE(out.find("identical"), std::string::npos) << out;

  // The command's output says where the chunk went but not what happened to the other programs, so
  // the load is repeated here where the whole bank can be compared.
  auto target = StartedPlugin();
  ASSERT_TRUE(target);
  target->SetProgram(8);
  // Taken after the program is selected, so that the load is the one step between the two banks.
  const std::vector<unsigned char> before = target->GetChunk(false);
  ASSERT_TRUE(LoadPresetFile(*target, written, &error)) << error;
  std::vector<unsigned char> expected = before;
  // Program 8 starts at 8 * 36960 = 295680.
  std::copy(program.begin(), program.end(), expected.begin() + 8 * kProgramChunk);
  EXPECT_EQ(target->GetChunk(false), expected);
}

TEST(PresetChunksThroughHost, RefusedFilesLeaveThePlugInUnchanged) {
  TempDir dir("quillon-presets");
  auto plugin = StartedPlugin();
  ASSERT_TRUE(plugin);
  const std::vector<unsigned char> before = plugin->GetChunk(false);

  // The chunk has the size the plug-in wants, so the id is what must get this preset refused. The
  // message shows the id as text: 0x41424344 is 'ABCD'.
  PresetFile foreign = SmallProgram();
  foreign.uniqueId = 0x41424344;
  foreign.chunk = RandomBytes(kProgramChunk, 5);
  std::string error;
  EXPECT_FALSE(ApplyPreset(*plugin, foreign, &error));
  EXPECT_NE(error.find("'ABCD'"), std::string::npos) << error;

  PresetFile shortChunk = SmallProgram();  // well-formed file, chunk one byte short of a program
  shortChunk.chunk = RandomBytes(kProgramChunk - 1, 6);
  // The id matches this time, which leaves the length of the chunk as the reason to refuse it.
  EXPECT_FALSE(ApplyPreset(*plugin, shortChunk, &error));
  EXPECT_NE(error.find("refused"), std::string::npos) << error;

  PresetFile shortBank = SmallBank();
  shortBank.chunk = RandomBytes(kBankChunk - 1, 7);
  EXPECT_FALSE(ApplyPreset(*plugin, shortBank, &error));
  // One comparison after all three attempts: none of them may have written even part of its chunk.
  EXPECT_EQ(plugin->GetChunk(false), before);

  // The commands report the same and fail.
  const std::string bankFile = dir.File("short.fxb");
  ASSERT_TRUE(WritePresetFile(bankFile, shortBank, &error));
  std::string out, err;
  // A refused file makes the command exit with 1 and give the reason on the error stream.
  EXPECT_EQ(RunCommand({"load", quillon::test::PluginPath(), bankFile}, &out, &err), 1);
  EXPECT_NE(err.find("refused"), std::string::npos) << err;
  // A bank file given where a program file belongs.
  EXPECT_EQ(RunCommand({"save-preset", "--preset", bankFile, quillon::test::PluginPath(), dir.File("x.fxp")}, &out, &err), 1);
  // The message has to point to the option that does take a bank file.
  EXPECT_NE(err.find("--bank"), std::string::npos) << err;
  const std::string damaged = dir.File("damaged.fxp");
  std::vector<unsigned char> image = EncodePresetFile(SmallProgram());
  // 40 bytes end inside the 60-byte program header.
  image.resize(40);
  WriteBytes(damaged, image);
  EXPECT_EQ(RunCommand({"load", quillon::test::PluginPath(), damaged}, &out, &err), 1);
  EXPECT_NE(err.find("truncated"), std::string::npos) << err;
}

TEST(PresetChunksThroughHost, HeaderFieldsThatDoNotFitThePlugInAreLoadedWithAWarning) {
  // The chunk is what the plug-in reads; the header's counts only describe it. A current program the
  // plug-in does not have leaves the selected one; a fitting one is selected.
  const std::vector<unsigned char> bankChunk = RandomBytes(kBankChunk, 11);
  // Builds a bank from the few fields the cases vary. The plug-in version defaults to 1, the
  // plug-in's own, since SmallBank's 7 would add a warning about the version to the cases that
  // test something else.
  auto bank = [&](VstInt32 version, VstInt32 programs, VstInt32 current, VstInt32 pluginVersion = 1) {
    PresetFile p = SmallBank();
    p.formatVersion = version;
    p.numPrograms = programs;
    p.currentProgram = current;
    p.pluginVersion = pluginVersion;
    p.chunk = bankChunk;
    return p;
  };
  struct Case {
    const char* what;
    PresetFile preset;
    VstInt32 selected;     // the current program afterwards; the plug-in starts on 4
    const char* warning;  // null: none
  };
  // The program file gets version 1 for the same reason, so that the parameter count is the one
  // thing that does not fit.
  PresetFile params = SmallProgram();
  params.numParams = 0;
  params.pluginVersion = 1;
  params.chunk = RandomBytes(kProgramChunk, 12);
  // A current program from 0 to 9 is selected even when the bank counts 0 programs; otherwise
  // program 4 stays. The version-1 bank holds -1 too, but that format has no such field, so no
  // warning is due.
  const Case cases[] = {
      {"fitting bank", bank(2, 10, 7), 7, nullptr},
      {"current program -1", bank(2, 10, -1), 4, "current program -1 is not one of the plug-in's programs 0 to 9; program 4 stays"},
      {"current program 10", bank(2, 10, 10), 4, "current program 10 is not one"},
      {"current program huge", bank(2, 10, 0x7FFFFFFF), 4, "current program 2147483647"},
      {"no programs counted", bank(2, 0, 7), 7, "the bank counts 0 programs, the plug-in has 10"},
      {"more programs counted", bank(2, 128, 7), 7, "the bank counts 128 programs"},
      {"version-1 bank", bank(1, 10, -1), 4, nullptr},
      {"newer plug-in version", bank(2, 10, 2, 2), 2, "written by version 2 of the plug-in, this is version 1"},
      {"program file with no parameters", params, 4, "the file counts 0 parameters, the plug-in has 6"},
  };
  for (const Case& c : cases) {
    // Each case gets a new instance, so that neither the chunk nor the program selected by one
    // case carries over into the next.
    auto plugin = StartedPlugin();
    ASSERT_TRUE(plugin);
    plugin->SetProgram(4);
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ApplyPreset(*plugin, c.preset, &error, &warnings)) << c.what << ": " << error;
    // The chunk has to arrive whole whatever the header said. Banks are read back as a bank, the
    // program file as the current program.
    if (c.preset.kind == PresetKind::Bank) {
      EXPECT_EQ(plugin->GetChunk(false), bankChunk) << c.what;
    } else {
      EXPECT_EQ(plugin->GetChunk(true), c.preset.chunk) << c.what;
    }
    EXPECT_EQ(plugin->CurrentProgram(), c.selected) << c.what;
    if (c.warning) {
      ASSERT_EQ(warnings.size(), 1u) << c.what;
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << c.what << ": " << warnings[0];
    } else {
      EXPECT_TRUE(warnings.empty()) << c.what << ": " << (warnings.empty() ? "" : warnings[0]);
    }
  }

  // The commands load such a file, say what did not fit, and succeed.
  TempDir dir("quillon-presets");
  const std::string path = dir.File("odd.fxb");
  std::string error;
  // Two fields do not fit here, the count of 0 and the current program 12, so both warnings are
  // looked for below.
  ASSERT_TRUE(WritePresetFile(path, bank(2, 0, 12), &error)) << error;
  std::string out, err;
  ASSERT_EQ(RunCommand({"load", quillon::test::PluginPath(), path}, &out, &err), 0) << err;
  // Warnings go to the error stream with the command and the file in front, apart from the report
  // in `out`, and the exit code stays 0.
  EXPECT_NE(err.find("quillon-host load: warning: " + path + ": the bank counts 0 programs"), std::string::npos) << err;
  EXPECT_NE(err.find("quillon-host load: warning: " + path + ": the bank's current program 12"), std::string::npos) << err;
  EXPECT_NE(out.find("identical to the file's chunk"), std::string::npos) << out;
  ASSERT_EQ(RunCommand({"save-bank", "--bank", path, quillon::test::PluginPath(), dir.File("saved.fxb")}, &out, &err), 0)
      << err;
  // The warning names the file that was loaded, not the one being saved.
  EXPECT_NE(err.find("quillon-host save-bank: warning: " + path + ": the bank's current program 12"), std::string::npos)
      << err;
}
