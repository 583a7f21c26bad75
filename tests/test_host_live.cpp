// `quillon-host live` on a private JACK server: routed notes reach the output port with their channels at
// their frames, a program change through the MIDI input ends exactly the notes that sounded, SIGTERM
// saves the bank (read back by `quillon-host load`), and the start-up cases: no server, no display, a
// damaged or truncated bank (kept aside, defaults used). The bank file logic is also tested in-process.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "EngineHost.h"
#include "HostCommand.h"
#include "HostCommandRun.h"
#include "JackSupport.h"
#include "LiveBank.h"
#include "LiveCommand.h"
#include "MidiLog.h"
#include "PresetCommand.h"
#include "PresetFile.h"
#include "TempDir.h"
#include "TestSupport.h"

using namespace quillon::host;
using quillon::test::Child;
using quillon::test::JackServer;
using quillon::test::MidiTestClient;
using quillon::test::ProgramImage;
using quillon::test::ReadText;
using quillon::test::StampedMidi;
using quillon::test::TempDir;
using quillon::test::WaitFor;

namespace {

constexpr uint64_t kPeriod = JackServer::kPeriod;

std::string HostPath() {
  const char* path = std::getenv("QUILLON_HOST");
  return path && *path ? path : "quillon-host";
}

int RunCommand(const HostCommand& command, std::vector<std::string> words, std::string* out, std::string* err) {
  words.insert(words.begin(), command.name);
  return quillon::test::RunHostWords({command}, words, out, err);
}

// A bank of the ten programs "live 0".."live 9" with Preset change on (Program Change switches
// programs); `route` sets the routes of each.
template <typename Routes>
PresetFile BankOf(Routes route) {
  std::vector<unsigned char> chunk;
  for (int p = 0; p < 10; ++p) {
    ProgramImage image;
    image.Name("live " + std::to_string(p)).PresetChange(true);
    route(p, image);
    chunk.insert(chunk.end(), image.bytes.begin(), image.bytes.end());
  }
  PresetFile bank;
  bank.kind = PresetKind::Bank;
  bank.formatVersion = 2;
  bank.uniqueId = quillon::test::kPluginUniqueId;
  bank.pluginVersion = 1;
  bank.numPrograms = 10;
  bank.currentProgram = 0;
  bank.chunk = chunk;
  return bank;
}

// Program 0: note 60 to itself on channel 2 and to 64 on the input's channel. Program 1: note 60 to 72
// on channel 3.
PresetFile TwoProgramBank() {
  return BankOf([](int p, ProgramImage& image) {
    if (p == 0) image.Route(60, 60, 0x0002).Route(60, 64, 0);
    if (p == 1) image.Route(60, 72, 0x0004);
  });
}

// The temporary files of saves beside `bank` (BANK.tmp-*).
std::vector<std::string> Temporaries(const std::string& bank) {
  const std::string folder = bank.substr(0, bank.rfind('/'));
  const std::string prefix = bank.substr(bank.rfind('/') + 1) + ".tmp-";
  std::vector<std::string> found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir))
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) found.push_back(entry->d_name);
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  return found;
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  const std::string text = ReadText(path);
  return std::vector<unsigned char>(text.begin(), text.end());
}

bool PortExists(jack_client_t* client, const std::string& name) { return jack_port_by_name(client, name.c_str()) != nullptr; }

std::vector<std::string> LiveArgs(const std::string& client, const std::vector<std::string>& more) {
  std::vector<std::string> args = {HostPath(), "live", "--name", client};
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(quillon::test::PluginPath());
  return args;
}

class LiveOnJack : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<JackServer>(dir.File("jackd.log"));
    if (!server->Available()) GTEST_SKIP() << server->Why();
    dir.File("jackd.log.err");
    config = dir.path + "/config";
    bankPath = config + "/quillon/live.fxb";
  }
  void TearDown() override {
    live.reset();
    sender.reset();
    receiver.reset();
    server.reset();
    for (const char* f : {"/quillon/live.fxb", "/quillon/live.fxb.damaged", "/quillon/live.fxb.lock"})
      std::remove((config + f).c_str());
    rmdir((config + "/quillon").c_str());
    rmdir(config.c_str());
  }
  // Starts the live client; true once its ports exist.
  bool StartLive(const std::vector<std::string>& options, const std::vector<std::string>& env = {}) {
    std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + config};
    environment.insert(environment.end(), env.begin(), env.end());
    live = std::make_unique<Child>(LiveArgs("qlive", options), environment, outPath, errPath);
    return WaitFor(10000, [this] { return !live->Running() || PortExists(sender->Handle(), "qlive:midi_out"); }) &&
           live->Running();
  }
  std::string Output() { return ReadText(outPath) + ReadText(errPath); }

  TempDir dir{"quillon-live"};
  std::string config, bankPath;
  std::string outPath = dir.File("live.out");
  std::string errPath = dir.File("live.err");
  std::unique_ptr<JackServer> server;
  std::unique_ptr<MidiTestClient> sender, receiver;
  std::unique_ptr<Child> live;
};

// Note bytes only (the plug-in consumes the Program Change), by frame relative to the start.
std::vector<std::pair<int64_t, std::vector<int>>> Notes(const std::vector<StampedMidi>& got, uint64_t start) {
  std::vector<std::pair<int64_t, std::vector<int>>> notes;
  for (const StampedMidi& e : got)
    if ((e.bytes[0] & 0xE0) == 0x80) notes.emplace_back(static_cast<int64_t>(e.frame - start), e.Bytes());
  return notes;
}

TEST_F(LiveOnJack, RoutesNotesAtTheirFramesEndsExactlyWhatSoundedAndSavesTheBankOnSigterm) {
  sender = std::make_unique<MidiTestClient>("qsend");
  receiver = std::make_unique<MidiTestClient>("qrecv");
  ASSERT_TRUE(sender->Valid() && receiver->Valid());
  mkdir(config.c_str(), 0755);
  mkdir((config + "/quillon").c_str(), 0755);
  ASSERT_TRUE(WritePresetFile(bankPath, TwoProgramBank(), nullptr));
  // The connections are made by the live client itself.
  ASSERT_TRUE(StartLive({"--no-editor", "--print", "--connect-in", sender->OutPort(), "--connect-out", receiver->InPort()})) << Output();
  ASSERT_TRUE(WaitFor(5000, [this] {
    return jack_port_connected_to(jack_port_by_name(sender->Handle(), sender->OutPort().c_str()), "qlive:midi_in") &&
           jack_port_connected_to(jack_port_by_name(receiver->Handle(), receiver->InPort().c_str()), "qlive:midi_out");
  })) << Output();

  // Offsets inside their periods differ, so a lost or shifted delta shows.
  const uint64_t noteOn = 10, programChange = 2 * kPeriod + 30, noteOff = 4 * kPeriod + 50;
  const uint64_t secondOn = 6 * kPeriod + 71, secondOff = 8 * kPeriod + 90;
  sender->Schedule(noteOn, {0x90, 60, 100});
  sender->Schedule(programChange, {0xC0, 1});
  sender->Schedule(noteOff, {0x80, 60, 0});
  sender->Schedule(secondOn, {0x90, 60, 90});
  sender->Schedule(secondOff, {0x80, 60, 0});
  const uint64_t start = sender->Start(4 * kPeriod);
  ASSERT_TRUE(WaitFor(5000, [this] { return sender->Sent() == 5 && receiver->Received().size() >= 5; })) << Output();
  WaitFor(100, [] { return false; });  // a few more periods: nothing else may arrive
  const auto notes = Notes(receiver->Received(), start);

  // Note-ons keep their frame exactly (sender, live client and receiver run in one period, in order).
  using Note = std::pair<int64_t, std::vector<int>>;
  const std::vector<Note> ons = {{noteOn, {0x91, 60, 100}}, {noteOn, {0x90, 64, 100}}, {secondOn, {0x92, 72, 90}}};
  std::vector<Note> gotOns, gotOffs;
  for (const Note& n : notes) ((n.second[0] & 0xF0) == 0x90 ? gotOns : gotOffs).push_back(n);
  EXPECT_EQ(gotOns, ons);

  // Releases come at the start of a period: each within one period of what ended it. The program change
  // releases what program 0 started (and only that); the note-off after it finds nothing left to end;
  // the second note-off ends the note program 1 started.
  std::map<std::vector<int>, int64_t> offs;
  for (const Note& n : gotOffs) {
    EXPECT_EQ(offs.count(n.second), 0u) << "ended twice: " << n.second[0] << " " << n.second[1];
    offs[n.second] = n.first;
  }
  const std::map<std::vector<int>, int64_t> cause = {
      {{0x81, 60, 0}, programChange}, {{0x80, 64, 0}, programChange}, {{0x82, 72, 0}, secondOff}};
  ASSERT_EQ(offs.size(), cause.size());
  for (const auto& [bytes, at] : cause) {
    ASSERT_TRUE(offs.count(bytes)) << "not ended: " << bytes[0] << " " << bytes[1];
    EXPECT_LE(at - static_cast<int64_t>(kPeriod), offs[bytes]);
    EXPECT_LE(offs[bytes], at + static_cast<int64_t>(kPeriod));
    if (bytes[0] != 0x82) {
      EXPECT_LT(offs[bytes], static_cast<int64_t>(noteOff)) << "released by the program change";
    }
  }

  live->Signal(SIGTERM);
  EXPECT_EQ(live->Wait(5000), 0) << Output();
  const std::string text = Output();
  if (HasFailure()) ADD_FAILURE() << "what the live client printed:\n" << text;
  EXPECT_NE(text.find("stopping on Terminated"), std::string::npos) << text;
  EXPECT_NE(text.find("5 MIDI events in, 6 out"), std::string::npos) << text;
  EXPECT_NE(text.find("saved the bank to " + bankPath), std::string::npos) << text;
  // --print: one line per message in and out, with its JACK frame.
  int inLines = 0, outLines = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    inLines += line.rfind("in ", 0) == 0;
    outLines += line.rfind("out ", 0) == 0;
  }
  EXPECT_EQ(inLines, 5) << text;
  EXPECT_EQ(outLines, 6) << text;
  const std::string frame = std::to_string(start + secondOn) + "  92 48 5a   note on  ch 3  C5 (72)";
  EXPECT_NE(text.find(frame), std::string::npos) << frame << "\n" << text;

  // The saved bank: program 1 current (switched through MIDI), the programs as loaded.
  std::string out, err;
  ASSERT_EQ(RunCommand(LoadPresetCommand(), {quillon::test::PluginPath(), bankPath}, &out, &err), 0) << err;
  EXPECT_NE(out.find("programs 10, current 1"), std::string::npos) << out;
  EXPECT_NE(out.find("identical to the file's chunk"), std::string::npos) << out;
  EXPECT_NE(out.find("* " " 1  live 1"), std::string::npos) << out;
  PresetFile saved;
  ASSERT_TRUE(ReadPresetFile(bankPath, &saved, nullptr));
  EXPECT_EQ(saved.chunk, TwoProgramBank().chunk);
  EXPECT_TRUE(Temporaries(bankPath).empty()) << "temporary file left";
}

// One note-on through a full row is 2048 note-ons in one period, and they all reach the port, as do the
// 2048 note-offs of its note-off. Two such notes in one period are more than JACK's MIDI buffer holds:
// the live client says so once, and its exit line counts exactly what the receiver did not get.
TEST_F(LiveOnJack, AFullFanOutPassesWholeAndAFullJackBufferIsToldOnce) {
  sender = std::make_unique<MidiTestClient>("qsend");
  receiver = std::make_unique<MidiTestClient>("qrecv");
  ASSERT_TRUE(sender->Valid() && receiver->Valid());
  dir.File("rows.fxb.lock");
  ASSERT_TRUE(WritePresetFile(dir.File("rows.fxb"), BankOf([](int p, ProgramImage& image) {
                                if (p == 0) image.FanOut(60).FanOut(61);
                              }),
                              nullptr));
  ASSERT_TRUE(StartLive({"--no-editor", "--bank", dir.path + "/rows.fxb", "--connect-in", sender->OutPort(),
                         "--connect-out", receiver->InPort()}))
      << Output();
  ASSERT_TRUE(WaitFor(5000, [this] {
    return jack_port_connected_to(jack_port_by_name(sender->Handle(), sender->OutPort().c_str()), "qlive:midi_in") &&
           jack_port_connected_to(jack_port_by_name(receiver->Handle(), receiver->InPort().c_str()), "qlive:midi_out");
  })) << Output();

  const uint64_t on = 10, off = 4 * kPeriod + 50, both = 8 * kPeriod + 20, bothOff = 12 * kPeriod + 30;
  sender->Schedule(on, {0x90, 60, 100});
  sender->Schedule(off, {0x80, 60, 0});
  sender->Schedule(both, {0x90, 60, 100});
  sender->Schedule(both, {0x90, 61, 100});
  sender->Schedule(bothOff, {0x80, 60, 0});
  sender->Schedule(bothOff, {0x80, 61, 0});
  const uint64_t start = sender->Start(4 * kPeriod);
  // The last period's note-offs have arrived once anything of that period has (one callback each).
  ASSERT_TRUE(WaitFor(10000, [&] {
    const auto got = receiver->Received();
    return sender->Sent() == 6 && !got.empty() && got.back().frame >= start + bothOff - kPeriod;
  })) << Output();
  live->Signal(SIGTERM);
  ASSERT_EQ(live->Wait(10000), 0) << Output();
  const std::vector<StampedMidi> got = receiver->Received();
  ASSERT_LT(got.size(), static_cast<size_t>(MidiTestClient::kCapacity));

  // The single note: each (channel, note) pair once, the note-ons at the note's frame, the note-offs
  // within a period of the note-off.
  std::set<std::vector<int>> ons, offs;
  size_t first = 0;
  for (; first < got.size() && got[first].frame < start + both; ++first) {
    const StampedMidi& e = got[first];
    if ((e.bytes[0] & 0xF0) == 0x90) {
      EXPECT_EQ(e.frame, start + on);
      EXPECT_TRUE(ons.insert(e.Bytes()).second);
    } else {
      EXPECT_LE(start + off, e.frame + kPeriod);
      EXPECT_LE(e.frame, start + off + kPeriod);
      EXPECT_TRUE(offs.insert(e.Bytes()).second);
    }
  }
  EXPECT_EQ(ons.size(), 2048u);
  EXPECT_EQ(offs.size(), 2048u);
  // The two notes: JACK carried more than one full row in that period, and less than two.
  const size_t bothOns = static_cast<size_t>(
      std::count_if(got.begin() + static_cast<std::ptrdiff_t>(first), got.end(), [&](const StampedMidi& e) { return e.frame == start + both; }));
  EXPECT_GT(bothOns, 2048u);
  EXPECT_LT(bothOns, 4096u);

  const std::string text = Output();
  size_t told = 0;
  for (size_t at = text.find("JACK's MIDI output buffer is full"); at != std::string::npos;
       at = text.find("JACK's MIDI output buffer is full", at + 1))
    ++told;
  EXPECT_EQ(told, 1u) << text;
  const size_t dropped = 3 * 4096 - got.size();
  const std::string exitLine = "6 MIDI events in, 12288 out, " + std::to_string(dropped) + " dropped (" +
                               std::to_string(dropped) + " for want of room in JACK's output buffer)";
  EXPECT_NE(text.find(exitLine), std::string::npos) << exitLine << "\n" << text;
}

// At start the run takes the bank's lock and removes what interrupted saves left beside the bank (a
// link among them is removed, not followed); a second run on the same bank says who holds it and does
// not start; the first saves the bank as a regular file when it stops.
TEST_F(LiveOnJack, StaleTemporariesGoAtStartAndASecondRunOnTheBankRefusesToStart) {
  sender = std::make_unique<MidiTestClient>("qsend");
  ASSERT_TRUE(sender->Valid());
  mkdir(config.c_str(), 0755);
  mkdir((config + "/quillon").c_str(), 0755);
  ASSERT_TRUE(WritePresetFile(bankPath, TwoProgramBank(), nullptr));
  const std::string victim = dir.File("victim.txt");
  WriteBytes(victim, {'k', 'e', 'e', 'p'});
  WriteBytes(bankPath + ".tmp-4242", {1, 2, 3});  // a save killed before its rename
  ASSERT_EQ(symlink(victim.c_str(), (bankPath + ".tmp-Zq81xY").c_str()), 0);
  ASSERT_TRUE(StartLive({"--no-editor"})) << Output();
  EXPECT_TRUE(Temporaries(bankPath).empty());
  EXPECT_NE(Output().find("removed " + bankPath + ".tmp-4242, left by a save that did not finish"), std::string::npos)
      << Output();

  const std::string secondOut = dir.File("second.out"), secondErr = dir.File("second.err");
  Child second(LiveArgs("qlive2", {"--no-editor"}), {"XDG_CONFIG_HOME=" + config}, secondOut, secondErr);
  EXPECT_EQ(second.Wait(10000), 1);
  const std::string refusal = ReadText(secondErr);
  EXPECT_NE(refusal.find(bankPath + " is in use by another quillon-host live (process " + std::to_string(live->Pid()) + ")"),
            std::string::npos)
      << refusal;
  EXPECT_NE(refusal.find("give it a bank of its own with --bank"), std::string::npos) << refusal;
  EXPECT_TRUE(ReadText(secondOut).empty());
  EXPECT_TRUE(live->Running());

  live->Signal(SIGTERM);
  EXPECT_EQ(live->Wait(5000), 0) << Output();
  EXPECT_NE(Output().find("saved the bank to " + bankPath), std::string::npos) << Output();
  EXPECT_EQ(ReadText(victim), "keep");
  struct stat info;
  ASSERT_EQ(lstat(bankPath.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  PresetFile saved;
  ASSERT_TRUE(ReadPresetFile(bankPath, &saved, nullptr));
  EXPECT_EQ(saved.chunk, TwoProgramBank().chunk);
  EXPECT_TRUE(Temporaries(bankPath).empty());
}

TEST_F(LiveOnJack, DamagedBankAtStartIsKeptAsideAndWithoutADisplayItRunsWithoutTheEditor) {
  sender = std::make_unique<MidiTestClient>("qsend");
  ASSERT_TRUE(sender->Valid());
  mkdir(config.c_str(), 0755);
  mkdir((config + "/quillon").c_str(), 0755);
  std::vector<unsigned char> damaged = EncodePresetFile(TwoProgramBank());
  damaged[8] = 'X';  // 'FBCh' no more
  WriteBytes(bankPath, damaged);
  // Editor asked for (no --no-editor), but no display can be opened. (A display name with no server
  // rather than none at all: without DISPLAY the plug-in itself tries ":0.0", whatever runs there.)
  ASSERT_TRUE(StartLive({}, {"DISPLAY=:9999"})) << Output();
  live->Signal(SIGINT);
  EXPECT_EQ(live->Wait(5000), 0) << Output();
  const std::string text = Output();
  EXPECT_NE(text.find("unknown preset type"), std::string::npos) << text;
  EXPECT_NE(text.find("the file is kept as " + bankPath + ".damaged"), std::string::npos) << text;
  EXPECT_NE(text.find("cannot open the display ':9999': running without the editor"), std::string::npos) << text;
  EXPECT_NE(text.find("stopping on Interrupt"), std::string::npos) << text;
  EXPECT_EQ(ReadBytes(bankPath + ".damaged"), damaged);
  // The new bank holds the plug-in's own programs.
  PresetFile saved;
  ASSERT_TRUE(ReadPresetFile(bankPath, &saved, nullptr));
  quillon::test::EngineHost fresh;
  ASSERT_TRUE(fresh.Loaded());
  EXPECT_EQ(saved.chunk, fresh.P().GetChunk(false));
}

// The hand-over from the process callback to the printing thread: a producer and a consumer at once;
// everything arrives in order, or is counted as dropped when the ring was full, never torn.
TEST(LiveMidiLog, RecordsCrossThreadsInOrderOrAreCountedAsDropped) {
  auto log = std::make_unique<MidiLog>();
  constexpr uint64_t kRecords = 200000;
  std::thread producer([&] {
    for (uint64_t i = 1; i <= kRecords; ++i) {
      const unsigned char bytes[3] = {0x90, static_cast<unsigned char>(i & 0x7F), static_cast<unsigned char>((i >> 7) & 0x7F)};
      log->Push(i, i % 2, bytes, 3);
    }
  });
  uint64_t popped = 0, last = 0;
  bool ordered = true, intact = true;
  MidiLogRecord r;
  for (int idle = 0; idle < 1000;) {
    if (!log->Pop(&r)) {
      if (popped + log->Dropped() == kRecords) break;
      std::this_thread::yield();
      ++idle;
      continue;
    }
    idle = 0;
    ++popped;
    ordered &= r.frame > last;
    intact &= r.output == (r.frame % 2 == 1) && r.size == 3 && r.bytes[1] == (r.frame & 0x7F) &&
              r.bytes[2] == ((r.frame >> 7) & 0x7F);
    last = r.frame;
  }
  producer.join();
  while (log->Pop(&r)) ++popped;
  EXPECT_TRUE(ordered);
  EXPECT_TRUE(intact);
  EXPECT_EQ(popped + log->Dropped(), kRecords);
  EXPECT_GT(popped, 0u);
  // Full: the next push is refused and counted, the oldest records stay.
  MidiLog full;
  const unsigned char note[3] = {0x90, 1, 1};
  for (size_t i = 0; i < MidiLog::kCapacity; ++i) ASSERT_TRUE(full.Push(i, false, note, 3));
  EXPECT_FALSE(full.Push(99999, false, note, 3));
  EXPECT_EQ(full.Dropped(), 1u);
  ASSERT_TRUE(full.Pop(&r));
  EXPECT_EQ(r.frame, 0u);
}

TEST(LiveCommand, WithoutAServerSaysSoInOneLineAndFails) {
  const char* saved = std::getenv("JACK_DEFAULT_SERVER");
  const std::string previous = saved ? saved : "";
  setenv("JACK_DEFAULT_SERVER", ("quillon-none-" + std::to_string(getpid())).c_str(), 1);
  TempDir dir("quillon-live");
  dir.File("bank.fxb.lock");
  std::string out, err;
  const int rc = RunCommand(LiveCommand(), {"--no-editor", "--bank", dir.path + "/bank.fxb", quillon::test::PluginPath()},
                            &out, &err);
  if (saved)
    setenv("JACK_DEFAULT_SERVER", previous.c_str(), 1);
  else
    unsetenv("JACK_DEFAULT_SERVER");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("no JACK server is running"), std::string::npos) << err;
  EXPECT_NE(err.find("jackd -d"), std::string::npos) << err;
  EXPECT_TRUE(out.empty()) << out;
  struct stat info;
  EXPECT_NE(stat((dir.path + "/bank.fxb").c_str(), &info), 0) << "nothing ran, nothing saved";
}

// The bank at start, in-process: a damaged and a truncated file are moved aside unchanged and the
// plug-in keeps its own programs; a good file loads; a save writes through a temporary file.
TEST(LiveBankFile, DamagedAndTruncatedBanksAreKeptAsideAndTheDefaultsStay) {
  TempDir dir("quillon-livebank");
  const std::string path = dir.File("live.fxb");
  dir.File("live.fxb.damaged");
  const std::vector<unsigned char> good = EncodePresetFile(TwoProgramBank());
  std::vector<unsigned char> wrongSize = good;
  wrongSize[7] ^= 0x40;  // byteSize counts more bytes than there are
  PresetFile foreign = TwoProgramBank();
  foreign.uniqueId = 0x41424344;
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* message;
  };
  const Case cases[] = {
      {"truncated", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2), "damaged bank file"},
      {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 100), "truncated bank file"},
      {"size field", wrongSize, "damaged bank file"},
      {"other plug-in", EncodePresetFile(foreign), "belongs to plug-in 'ABCD'"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, path.c_str()},
  };
  quillon::test::EngineHost reference;
  ASSERT_TRUE(reference.Loaded());
  const std::vector<unsigned char> defaults = reference.P().GetChunk(false);
  for (const Case& c : cases) {
    quillon::test::EngineHost host;
    ASSERT_TRUE(host.Loaded());
    WriteBytes(path, c.bytes);
    const LiveBankStart start = LoadLiveBank(host.P(), path);
    EXPECT_EQ(start.state, LiveBankStart::State::Damaged) << c.what;
    EXPECT_NE(start.message.find(c.message), std::string::npos) << c.what << ": " << start.message;
    EXPECT_NE(start.message.find("kept as " + path + ".damaged"), std::string::npos) << start.message;
    EXPECT_TRUE(start.maySave);
    EXPECT_EQ(ReadBytes(path + ".damaged"), c.bytes) << c.what;
    EXPECT_EQ(host.P().GetChunk(false), defaults) << c.what;
    EXPECT_EQ(host.P().CurrentProgram(), 0) << c.what;
    std::remove((path + ".damaged").c_str());
  }

  // A second damaged file does not replace the first one kept aside.
  {
    quillon::test::EngineHost host;
    WriteBytes(path + ".damaged", {1, 2, 3});
    WriteBytes(path, {4, 5, 6});
    const std::string second = dir.File("live.fxb.damaged-2");
    EXPECT_EQ(LoadLiveBank(host.P(), path).keptAs, second);
    EXPECT_EQ(ReadBytes(path + ".damaged"), (std::vector<unsigned char>{1, 2, 3}));
    EXPECT_EQ(ReadBytes(second), (std::vector<unsigned char>{4, 5, 6}));
  }

  // Good file: loaded, current program from the file; saved again into a new folder, it reads back.
  quillon::test::EngineHost host;
  PresetFile bank = TwoProgramBank();
  bank.currentProgram = 1;
  ASSERT_TRUE(WritePresetFile(path, bank, nullptr));
  EXPECT_EQ(LoadLiveBank(host.P(), path).state, LiveBankStart::State::Loaded);
  EXPECT_EQ(host.P().CurrentProgram(), 1);
  const std::string nested = dir.path + "/a/b/live.fxb";
  std::string error;
  ASSERT_TRUE(SaveLiveBank(host.P(), nested, &error)) << error;
  PresetFile back;
  ASSERT_TRUE(ReadPresetFile(nested, &back, &error)) << error;
  EXPECT_EQ(back.chunk, bank.chunk);
  EXPECT_EQ(back.currentProgram, 1);
  // Writing where no file can be made fails with a reason and leaves no temporary file.
  EXPECT_FALSE(SaveLiveBank(host.P(), nested + "/inside-a-file.fxb", &error));
  EXPECT_NE(error.find("cannot"), std::string::npos) << error;
  std::remove(nested.c_str());
  rmdir((dir.path + "/a/b").c_str());
  rmdir((dir.path + "/a").c_str());
  EXPECT_EQ(LoadLiveBank(host.P(), dir.path + "/missing.fxb").state, LiveBankStart::State::Missing);
}

// A save creates its temporary file afresh: a link planted under the name the temporary file once had
// is never followed (its target stays as it was, the bank is a regular file), the bank keeps the
// permissions of the file it replaces, and a save that fails leaves no temporary file behind. What
// interrupted saves left is removed at start, links without following them, and nothing else.
TEST(LiveBankFile, SavesNeverFollowAPlantedPathAndLeaveNoTemporaryFile) {
  TempDir dir("quillon-livebank");
  const std::string path = dir.File("live.fxb");
  const std::string victim = dir.File("victim.txt");
  const std::string planted = dir.File("live.fxb.tmp-" + std::to_string(getpid()));
  WriteBytes(victim, {'k', 'e', 'e', 'p'});
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
  quillon::test::EngineHost host;
  ASSERT_TRUE(host.Loaded());
  std::string error;
  ASSERT_TRUE(SaveLiveBank(host.P(), path, &error)) << error;
  EXPECT_EQ(ReadText(victim), "keep");
  struct stat info;
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u) << "a new bank is its owner's";
  PresetFile saved;
  ASSERT_TRUE(ReadPresetFile(path, &saved, &error)) << error;
  EXPECT_EQ(saved.chunk, host.P().GetChunk(false));
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(SaveLiveBank(host.P(), path, &error)) << error;
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(Temporaries(path), std::vector<std::string>{"live.fxb.tmp-" + std::to_string(getpid())}) << "only the planted link";

  // Failures after the temporary file exists: the rename onto a folder, and a write past the file size
  // limit (in a child, so the limit binds nothing else).
  const std::string folder = dir.File("folder.fxb");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string inside = dir.File("folder.fxb/x");
  WriteBytes(inside, {1});
  EXPECT_FALSE(WriteLiveBankFile(folder, {1, 2, 3}, &error));
  EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
  EXPECT_TRUE(Temporaries(folder).empty());
  const std::string limited = dir.File("limited.fxb");
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const bool saved = WriteLiveBankFile(limited, std::vector<unsigned char>(1000, 7), &why);
    _exit(saved ? 1 : why.find("cannot write") == std::string::npos ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Temporaries(limited).empty());
  EXPECT_NE(lstat(limited.c_str(), &info), 0);

  // At start: the planted link and a killed save's file go; other names and a folder stay.
  const std::string killed = dir.File("live.fxb.tmp-A1b2C3");
  WriteBytes(killed, {9});
  const std::string keep[] = {dir.File("other.fxb.tmp-1"), dir.File("live.fxb.tmpx"), dir.File("live.fxb.tmp-dir")};
  WriteBytes(keep[0], {1});
  WriteBytes(keep[1], {1});
  ASSERT_EQ(mkdir(keep[2].c_str(), 0755), 0);
  std::vector<std::string> removed = RemoveStaleTemporaries(path);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{planted, killed}));
  EXPECT_EQ(ReadText(victim), "keep");
  for (const std::string& k : keep) EXPECT_EQ(lstat(k.c_str(), &info), 0) << k;
  rmdir(keep[2].c_str());
  std::remove(inside.c_str());
  rmdir(folder.c_str());
}

// One holder at a time: a second lock on the same bank is refused and names the holder, also inside
// one process; once released it can be taken again; a link planted as the lock file is not followed;
// and `live` on a held bank stops before anything else starts (no JACK server needed to say so).
TEST(LiveBankFile, OneRunHoldsABankAtATime) {
  TempDir dir("quillon-livebank");
  const std::string path = dir.File("live.fxb");
  dir.File("live.fxb.lock");
  auto first = std::make_unique<LiveBankLock>(path);
  ASSERT_EQ(first->Outcome(), LiveBankLock::State::Held) << first->Message();
  {
    LiveBankLock second(path);
    EXPECT_EQ(second.Outcome(), LiveBankLock::State::Busy);
    EXPECT_EQ(second.Message(), path + " is in use by another quillon-host live (process " + std::to_string(getpid()) + ")");
  }
  std::string out, err;
  EXPECT_EQ(RunCommand(LiveCommand(), {"--no-editor", "--bank", path, quillon::test::PluginPath()}, &out, &err), 1);
  EXPECT_NE(err.find("is in use by another quillon-host live"), std::string::npos) << err;
  EXPECT_NE(err.find("does not start"), std::string::npos) << err;
  struct stat info;
  EXPECT_NE(stat(path.c_str(), &info), 0) << "nothing saved";
  first.reset();
  EXPECT_EQ(LiveBankLock(path).Outcome(), LiveBankLock::State::Held);

  const std::string other = dir.File("other.fxb");
  const std::string victim = dir.File("victim.txt");
  WriteBytes(victim, {'k'});
  ASSERT_EQ(symlink(victim.c_str(), dir.File("other.fxb.lock").c_str()), 0);
  const LiveBankLock planted(other);
  EXPECT_EQ(planted.Outcome(), LiveBankLock::State::Failed);
  EXPECT_NE(planted.Message().find("cannot make the lock file " + other + ".lock"), std::string::npos) << planted.Message();
  EXPECT_EQ(ReadText(victim), "k");
}

TEST(LiveBankFile, DefaultPathFollowsXdgConfigHomeThenHome) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  const std::string savedXdg = xdg ? xdg : "", savedHome = home ? home : "";
  struct Case {
    const char* xdg;  // null: unset
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/quillon/live.fxb"},
      {"/cfg/", "/home/u", "/cfg/quillon/live.fxb"},
      {"", "/home/u", "/home/u/.config/quillon/live.fxb"},
      {"relative", "/home/u", "/home/u/.config/quillon/live.fxb"},
      {nullptr, "/home/u", "/home/u/.config/quillon/live.fxb"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(DefaultLiveBankPath(), c.expected) << (c.xdg ? c.xdg : "(unset)");
  }
  xdg ? setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  home ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
