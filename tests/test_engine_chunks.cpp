// Preset chunks through the built plug-in: round trips, the size rules, what a load changes and releases;
// the newer-version message and the readers' bounds through an engine driven directly.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <random>

#include "EngineHost.h"
#include "engine/VSTPlugin.h"
#include "VSTPluginDriver.h"
#include "shell/VInfo.h"

using quillon::test::EngineHost;
using quillon::test::Ev;
using quillon::test::Midi;
using quillon::test::ProgramImage;

namespace {
using Events = std::vector<Midi>;
using Bytes = std::vector<unsigned char>;
constexpr long kProgram = 36960;
constexpr long kBank = 369600;

Bytes RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

Bytes ProgramOf(const Bytes& bank, int index) {
  return Bytes(bank.begin() + index * kProgram, bank.begin() + (index + 1) * kProgram);
}
}  // namespace

TEST(EngineChunks, ChunkSizesAndTheBankRoundTripByteForByte) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  EXPECT_EQ(h.P().GetChunk(true).size(), static_cast<size_t>(kProgram));
  EXPECT_EQ(h.P().GetChunk(false).size(), static_cast<size_t>(kBank));

  const Bytes bank = RandomBytes(kBank, 1);  // reserved bytes, odd names and options included
  EXPECT_EQ(h.P().SetChunk(bank, false), 1);
  EXPECT_EQ(h.P().GetChunk(false), bank);
  // What the host got can be handed back as it is.
  EXPECT_EQ(h.P().SetChunk(h.P().GetChunk(false), false), 1);
  EXPECT_EQ(h.P().GetChunk(false), bank);
  h.P().SetProgram(6);
  EXPECT_EQ(h.P().GetChunk(true), ProgramOf(bank, 6));
}

TEST(EngineChunks, FreshBankCarriesNoStrayBytes) {
  // A saved project must not hold leftover heap contents: the never-read bytes at 90..91 are zero even
  // when the engine is built on dirty memory.
  std::unique_ptr<unsigned char[]> memory(new unsigned char[sizeof(VSTPlugin) + alignof(VSTPlugin)]);
  std::memset(memory.get(), 0xAB, sizeof(VSTPlugin) + alignof(VSTPlugin));
  void* place = memory.get();
  size_t space = sizeof(VSTPlugin) + alignof(VSTPlugin);
  ASSERT_NE(std::align(alignof(VSTPlugin), sizeof(VSTPlugin), place, space), nullptr);
  int status = 0;
  VSTPlugin* plugin = new (place) VSTPlugin(&quillon::test::TestHostCallback, status);
  void* data = nullptr;
  ASSERT_EQ(plugin->getChunk(&data, false), kBank);
  const unsigned char* bank = static_cast<const unsigned char*>(data);
  for (int p = 0; p < 10; ++p) {
    EXPECT_EQ(bank[p * kProgram + 90], 0) << "program " << p;
    EXPECT_EQ(bank[p * kProgram + 91], 0) << "program " << p;
  }
  plugin->~VSTPlugin();
}

TEST(EngineChunks, SizeRules) {
  struct Case {
    bool program;
    long size;
    int result;
  };
  const Case cases[] = {{true, 0, 0},          {true, 1, 0},         {true, kProgram - 1, 0}, {true, kProgram, 1},
                        {true, kProgram + 1, 1}, {true, kBank, 1},    {false, kProgram, 0},    {false, kBank - 1, 0},
                        {false, kBank, 1},       {false, kBank + 1, 1}, {false, 2 * kBank + 7, 1}, {true, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program ? "program " : "bank ") + std::to_string(c.size));
    EngineHost h;
    ASSERT_TRUE(h.Loaded());
    h.P().SetProgram(3);
    h.Settle();
    const Bytes before = h.P().GetChunk(false);
    const Bytes data = RandomBytes(c.size > 0 ? static_cast<size_t>(c.size) : 1, static_cast<unsigned>(c.size));
    h.Cycle({Ev(0x90, 60, 1)});
    EXPECT_EQ(h.P().SetChunk(data.data(), c.size, c.program), c.result);
    EXPECT_EQ(h.P().CurrentProgram(), 3);
    const Bytes after = h.P().GetChunk(false);
    if (c.result == 0) {
      EXPECT_EQ(after, before);
      EXPECT_EQ(h.Settle(), Events{});  // refused: no release either
    } else {
      for (int i = 0; i < 10; ++i) {
        if (c.program && i != 3)
          EXPECT_EQ(ProgramOf(after, i), ProgramOf(before, i)) << "program " << i;
        else
          EXPECT_EQ(ProgramOf(after, i), Bytes(data.begin() + (c.program ? 0 : i * kProgram),
                                               data.begin() + (c.program ? 1 : i + 1) * kProgram))
              << "program " << i;
      }
      EXPECT_EQ(h.Settle(), (Events{{0x80, 60, 0}}));  // what sounded under the old routing ends
    }
  }
}

TEST(EngineChunks, LoadedProgramRoutesAtOnceAfterTheRelease) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  ASSERT_EQ(h.P().SetChunk(ProgramImage().Route(60, 62, 0x0300).bytes, true), 1);
  EXPECT_EQ(h.Cycle({Ev(0x90, 60, 9)}), Events{});
  EXPECT_EQ(h.Cycle({Ev(0x90, 60, 9)}), Events{});
  EXPECT_EQ(h.Cycle({Ev(0x90, 60, 9)}), (Events{{0x98, 62, 9}, {0x99, 62, 9}}));
}

TEST(EngineChunks, NamesWithoutTerminatorReadAsFortySevenCharacters) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  ProgramImage image;
  for (int i = 0; i < 48; ++i) image.bytes[i] = static_cast<unsigned char>('a' + i % 26);
  image.bytes[48] = 'X';  // thru byte right after the name: not part of it
  ASSERT_EQ(h.P().SetChunk(image.bytes, true), 1);
  const std::string expected(reinterpret_cast<const char*>(image.bytes.data()), 47);
  EXPECT_EQ(h.P().CurrentProgramName(), expected);
  EXPECT_EQ(h.P().ProgramName(0), expected);
  EXPECT_EQ(h.P().GetParameter(2), 1.0f);  // any non-zero option byte reads as on
}

namespace {
struct Shown {
  std::string text, title;
  int count = 0;
};
Shown shown;
void Capture(const char* text, const char* title) {
  shown.text = text;
  shown.title = title;
  ++shown.count;
}
}  // namespace

TEST(EngineChunks, NewerVersionMessageTellsTheUserAndLoadsTheHead) {
  vela::shell::SetInfoSink(&Capture);
  auto driver = std::make_unique<VSTPluginDriver>();
  VSTPlugin& e = driver->Engine();
  Bytes data = RandomBytes(kBank + 100, 5);

  shown = Shown();
  EXPECT_EQ(e.setChunk(data.data(), kBank, false), 1);
  EXPECT_EQ(e.setChunk(data.data(), kProgram, true), 1);
  EXPECT_EQ(e.setChunk(data.data(), kProgram - 1, true), 0);
  EXPECT_EQ(shown.count, 0);

  EXPECT_EQ(e.setChunk(data.data(), kBank + 1, false), 1);
  EXPECT_EQ(shown.count, 1);
  EXPECT_EQ(shown.title, "Quillon");
  EXPECT_EQ(shown.text,
            "Failed to load bank\n(Reason: Saved with newer version\nThis version = 1.00\nSome settings will be lost !)");
  EXPECT_EQ(std::memcmp(e.bank.programs, data.data(), kBank), 0);

  e.setProgram(2);
  EXPECT_EQ(e.setChunk(data.data() + 17, kProgram + 1, true), 1);
  EXPECT_EQ(shown.count, 2);
  EXPECT_EQ(shown.text,
            "Failed to load program\n(Reason: Saved with newer version\nThis version = 1.00\n"
            "Some settings will be lost !)");
  EXPECT_EQ(std::memcmp(&e.bank.programs[2], data.data() + 17, kProgram), 0);
  EXPECT_EQ(e.CurrentProgramIndex(), 2);
  EXPECT_TRUE(e.flushPending);

  // A null pointer is refused whatever the size says.
  EXPECT_EQ(e.setChunk(nullptr, kBank, false), 0);
  EXPECT_EQ(e.bank.readProgram(data.data(), kProgram, 10), 0);
  EXPECT_EQ(e.bank.readProgram(data.data(), kProgram, -1), 0);
  vela::shell::SetInfoSink(nullptr);
}

TEST(EngineChunks, EditingCellOutsideTheGridReadsAsNone) {
  auto driver = std::make_unique<VSTPluginDriver>();
  VSTPluginProgram& p = driver->Engine().bank.programs[0];
  const std::pair<int32_t, int32_t> cases[] = {{-1, -1}, {0, 0}, {16383, 16383}, {16384, -1}, {-2, -1},
                                               {INT32_MIN, -1}, {INT32_MAX, -1}, {5 * 128 + 9, 5 * 128 + 9}};
  for (const auto& c : cases) {
    p.selectedNote = c.first;
    EXPECT_EQ(p.SelectedCell(), c.second) << c.first;
  }
}

namespace {
// Runs a Program Change cycle on the engine from inside setChunk, after the records loaded and before the
// program is selected again: what an audio thread may do while a host thread loads a chunk.
VSTPluginDriver* programChangeDriver = nullptr;
void ProgramChangeMeanwhile(const char*, const char*) {
  std::vector<VstMidiEvent> events = {Ev(0xC0, 7, 0)};
  quillon::host::EventList list(events);
  programChangeDriver->Send(list.Get());
  programChangeDriver->Cycle();
}
}  // namespace

TEST(EngineChunks, ProgramChangeDuringALoadStays) {
  for (const bool isPreset : {true, false}) {
    SCOPED_TRACE(isPreset ? "program chunk" : "bank chunk");
    auto driver = std::make_unique<VSTPluginDriver>();
    VSTPlugin& e = driver->Engine();
    e.setParameter(3, 1.0f);  // Program Change selects programs
    e.setProgram(2);
    driver->Cycle();
    driver->Cycle();
    // The chunk: the engine's own state with a new name in program 2 (a longer chunk, so the message hook
    // runs inside the load).
    void* own = nullptr;
    const VstInt32 size = e.getChunk(&own, isPreset);
    Bytes data(static_cast<const unsigned char*>(own), static_cast<const unsigned char*>(own) + size);
    const size_t nameAt = isPreset ? 0 : 2 * kProgram;
    std::memcpy(&data[nameAt], "loaded", 7);
    data.push_back(0);

    programChangeDriver = driver.get();
    vela::shell::SetInfoSink(&ProgramChangeMeanwhile);
    EXPECT_EQ(e.setChunk(data.data(), size + 1, isPreset), 1);
    vela::shell::SetInfoSink(nullptr);

    EXPECT_EQ(e.CurrentProgramIndex(), 7);
    EXPECT_STREQ(e.bank.programs[2].name, "loaded");
    EXPECT_TRUE(e.flushPending);
  }
}
