// Parameters, programs and commands through the built plug-in; copy/paste and the editor notifications
// through an engine driven directly with a recording editor object.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "EngineHost.h"
#include "VSTPluginDriver.h"
#include "shell/VEditorInterface.h"

using quillon::host::EventList;
using quillon::test::EngineHost;
using quillon::test::Ev;
using quillon::test::Midi;
using quillon::test::ProgramImage;

namespace {
using Events = std::vector<Midi>;
constexpr size_t kProgram = 36960;

std::vector<unsigned char> ProgramBytes(EngineHost& h) { return h.P().GetChunk(true); }
}  // namespace

TEST(EngineParameters, NamesDisplaysAndLabels) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  const char* names[] = {"AC: Reset", "AC: Clear", "OP: Thru", "OP: PresetChange", "OP: Labels", "OP: Highlight"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(h.P().ParameterName(i), names[i]);
    EXPECT_EQ(h.P().ParameterDisplay(i), "Off");
    EXPECT_EQ(h.P().ParameterLabel(i), "");
    EXPECT_EQ(h.P().GetParameter(i), 0.0f);
  }
  for (int i : {-1, 6, 7, 10, 11, 12, 1000}) {
    EXPECT_EQ(h.P().ParameterName(i), "empty") << i;
    EXPECT_EQ(h.P().ParameterDisplay(i), "empty") << i;
    EXPECT_EQ(h.P().ParameterLabel(i), "") << i;
    EXPECT_EQ(h.P().GetParameter(i), 0.0f) << i;
  }
  h.P().SetParameter(2, 0.51f);
  EXPECT_EQ(h.P().ParameterDisplay(2), "On");
  EXPECT_EQ(h.P().GetParameter(2), 1.0f);
  h.P().SetParameter(2, 0.5f);
  EXPECT_EQ(h.P().ParameterDisplay(2), "Off");
}

TEST(EngineParameters, ResetAndClearActOnTheTransitionToOnOnly) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  const std::vector<unsigned char> identity = ProgramBytes(h);
  h.P().SetParameter(1, 1.0f);  // clear
  h.Settle();
  std::vector<unsigned char> cleared = ProgramBytes(h);
  EXPECT_FALSE(ProgramImage(cleared).Routed(60, 60));
  EXPECT_EQ(h.Cycle({Ev(0x90, 60, 1)}), Events{});

  h.P().SetParameter(0, 1.0f);  // reset: identity again, editing cell none
  h.Settle();
  EXPECT_EQ(ProgramBytes(h), identity);
  EXPECT_EQ(h.P().GetParameter(0), 1.0f);

  // Still on: loading a program and switching reset on again leaves it as loaded.
  ProgramImage loaded = ProgramImage().Route(1, 2, 0x0003).SelectedNote(300);
  loaded.Name("01 - empty preset");
  loaded.bytes[90] = identity[90];  // the two bytes the engine never initialises
  loaded.bytes[91] = identity[91];
  h.Load(loaded);
  h.P().SetParameter(0, 0.9f);
  EXPECT_EQ(ProgramBytes(h), loaded.bytes);
  h.P().SetParameter(0, 0.0f);
  EXPECT_EQ(ProgramBytes(h), loaded.bytes);
  h.P().SetParameter(0, 1.0f);
  EXPECT_EQ(ProgramBytes(h), identity);  // masks gone, selectedNote -1

  // The reset requests the release of what sounds; only the current program changes.
  h.Settle();
  h.Cycle({Ev(0x90, 50, 1)});
  h.P().SetProgram(1);
  h.P().SetParameter(1, 0.0f);
  h.P().SetParameter(1, 1.0f);
  EXPECT_EQ(h.Settle(), (Events{{0x80, 50, 0}}));
  const std::vector<unsigned char> bank = h.P().GetChunk(false);
  EXPECT_TRUE(ProgramImage({bank.begin(), bank.begin() + kProgram}).Routed(60, 60));
  EXPECT_FALSE(ProgramImage({bank.begin() + kProgram, bank.begin() + 2 * kProgram}).Routed(60, 60));
}

TEST(EngineParameters, GlobalOptionsGoIntoAllProgramsThruIntoTheCurrentOne) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.P().SetProgram(4);
  h.P().SetParameter(3, 0.7f);
  h.P().SetParameter(5, 1.0f);
  h.P().SetParameter(2, 1.0f);
  const std::vector<unsigned char> bank = h.P().GetChunk(false);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bank[i * kProgram + 58], 1);  // presetChange
    EXPECT_EQ(bank[i * kProgram + 59], 0);  // labels
    EXPECT_EQ(bank[i * kProgram + 60], 1);  // highlight
    EXPECT_EQ(bank[i * kProgram + 48], i == 4 ? 1 : 0);  // thru
    h.P().SetProgram(i);
    EXPECT_EQ(h.P().GetParameter(3), 1.0f);
    EXPECT_EQ(h.P().GetParameter(2), i == 4 ? 1.0f : 0.0f);
  }
}

// A program chunk may give the current program another value than program 0's: the host's write of the
// other value must still take in every program, for each of the three global options.
TEST(EngineParameters, GlobalOptionWriteTakesAfterAProgramChunkChangedTheCurrentProgram) {
  struct Case {
    int index;
    size_t offset;
    bool others;  // the value every program holds before
  };
  const Case cases[] = {{3, 58, false}, {4, 59, false}, {5, 60, false}, {3, 58, true}, {4, 59, true}, {5, 60, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("parameter " + std::to_string(c.index) + (c.others ? ", all on" : ", all off"));
    EngineHost h;
    ASSERT_TRUE(h.Loaded());
    h.P().SetParameter(c.index, c.others ? 1.0f : 0.0f);
    h.P().SetProgram(4);
    ProgramImage image(ProgramBytes(h));
    image.bytes[c.offset] = c.others ? 0 : 1;  // the loaded program differs from the other nine
    h.Load(image);
    ASSERT_EQ(h.P().GetParameter(c.index), c.others ? 0.0f : 1.0f);

    h.P().SetParameter(c.index, c.others ? 1.0f : 0.0f);  // program 0's value already
    EXPECT_EQ(h.P().GetParameter(c.index), c.others ? 1.0f : 0.0f);
    const std::vector<unsigned char> bank = h.P().GetChunk(false);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(bank[i * kProgram + c.offset], c.others ? 1 : 0) << "program " << i;

    h.P().SetParameter(c.index, c.others ? 0.0f : 1.0f);  // and back: all ten follow
    const std::vector<unsigned char> again = h.P().GetChunk(false);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(again[i * kProgram + c.offset], c.others ? 0 : 1) << "program " << i;
  }
}

TEST(EngineParameters, SwitchingThruOffReleasesSoundingNotesSwitchingOnDoesNot) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.Cycle({Ev(0x90, 60, 1)});
  h.P().SetParameter(2, 1.0f);
  EXPECT_EQ(h.Settle(), Events{});
  h.P().SetParameter(2, 0.0f);
  EXPECT_EQ(h.Settle(), (Events{{0x80, 60, 0}}));
}

TEST(EngineParameters, OutOfRangeValuesAndUnknownIndicesChangeNothing) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  h.P().SetParameter(2, 1.0f);
  h.Cycle({Ev(0x90, 60, 1)});
  const std::vector<unsigned char> bank = h.P().GetChunk(false);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<int, float> ignored[] = {{2, 1.5f}, {2, -0.1f}, {2, nan}, {0, 2.0f}, {1, nan}, {3, 1.01f},
                                           {10, 1.5f}, {10, -1.0f}, {10, nan}, {6, 1.0f}, {-1, 1.0f},
                                           {12, 1.0f}, {1 << 30, 0.0f}};
  for (const auto& p : ignored) h.P().SetParameter(p.first, p.second);
  EXPECT_EQ(h.P().GetChunk(false), bank);
  EXPECT_EQ(h.Settle(), Events{});  // no release requested, note 60 still sounds
  EXPECT_EQ(h.Cycle({Ev(0x80, 60, 0)}), (Events{{0x80, 60, 0}}));
}

TEST(EngineParameters, ProgramSelectionAndNames) {
  EngineHost h;
  ASSERT_TRUE(h.Loaded());
  for (int i = 0; i < 9; ++i) EXPECT_EQ(h.P().ProgramName(i), "0" + std::to_string(i + 1) + " - empty preset");
  EXPECT_EQ(h.P().ProgramName(9), "10 - empty preset");
  EXPECT_EQ(h.P().ProgramName(10), "");
  EXPECT_EQ(h.P().ProgramName(-1), "");

  h.P().SetProgram(7);
  EXPECT_EQ(h.P().CurrentProgram(), 7);
  EXPECT_EQ(h.P().CurrentProgramName(), "08 - empty preset");
  std::string sixty(60, 'x');
  for (int i = 0; i < 60; ++i) sixty[i] = static_cast<char>('A' + i % 26);
  h.P().Dispatch(effSetProgramName, 0, 0, &sixty[0]);
  EXPECT_EQ(h.P().CurrentProgramName(), sixty.substr(0, 47));
  EXPECT_EQ(h.P().ProgramName(7), sixty.substr(0, 47));
  EXPECT_EQ(h.P().ProgramName(6), "07 - empty preset");

  // Selecting the current program again still releases what sounds.
  h.Settle();
  h.Cycle({Ev(0x90, 60, 1)});
  h.P().SetProgram(7);
  EXPECT_EQ(h.Settle(), (Events{{0x80, 60, 0}}));
}

TEST(EngineParameters, SetProgramOutsideTheBankIsIgnored) {
  auto driver = std::make_unique<VSTPluginDriver>();
  VSTPlugin& e = driver->Engine();
  e.setProgram(3);
  driver->Cycle();
  driver->Cycle();
  ASSERT_FALSE(e.flushPending);
  for (int program : {10, -1, 1000}) {
    e.setProgram(program);
    EXPECT_EQ(e.CurrentProgramIndex(), 3);
    EXPECT_FALSE(e.flushPending);
  }
}

TEST(EngineParameters, CopyAndPasteCarryTheMatrixButNotNameOrGlobalOptions) {
  auto driver = std::make_unique<VSTPluginDriver>();
  VSTPlugin& e = driver->Engine();
  e.pasteSelProgram();  // nothing copied yet
  EXPECT_FALSE(e.flushPending);
  EXPECT_STREQ(e.bank.programs[0].name, "01 - empty preset");

  VSTPluginProgram& source = e.bank.programs[0];
  source.ClearMatrix();
  source.routes[5][0] = 1u << 9;
  source.channels[5][9] = 0x0042;
  source.ccRoutes[5][0] = 1u << 9;
  source.thru = 1;
  source.programReserved[3] = 7;
  source.selectedNote = 5 * 128 + 9;
  e.setParameter(4, 1.0f);  // labels: a global option
  e.copySelProgram();
  EXPECT_STREQ(e.clipboard.name, "(default)");

  e.setProgram(3);
  e.setParameter(4, 0.0f);
  driver->Cycle();
  driver->Cycle();
  e.pasteSelProgram();
  EXPECT_TRUE(e.flushPending);
  const VSTPluginProgram& target = e.bank.programs[3];
  EXPECT_EQ(std::memcmp(target.routes, source.routes, sizeof(target.routes)), 0);
  EXPECT_EQ(std::memcmp(target.channels, source.channels, sizeof(target.channels)), 0);
  EXPECT_EQ(std::memcmp(target.ccRoutes, source.ccRoutes, sizeof(target.ccRoutes)), 0);
  EXPECT_EQ(target.thru, 1);
  EXPECT_EQ(target.programReserved[3], 7);
  EXPECT_EQ(target.selectedNote, 5 * 128 + 9);
  EXPECT_STREQ(target.name, "04 - empty preset");
  EXPECT_EQ(target.labels, 0);
  EXPECT_STREQ(e.clipboard.name, "(default)");
  // The clipboard keeps its content for further pastes.
  e.setProgram(8);
  e.pasteSelProgram();
  EXPECT_EQ(e.bank.programs[8].selectedNote, 5 * 128 + 9);
}

namespace {
// An editor object that records the engine's refresh requests and whether the plug-in's lock was held.
// It implements the engine's editor interface directly: the engine needs nothing of the GUI's editor.
class RecordingEditor : public VEditorInterface {
 public:
  explicit RecordingEditor(VPlugin* plugin) : VEditorInterface(plugin), plugin(plugin) {}
  // The engine only posts; a direct redraw from its threads would show up as -2, -3 or -4.
  void update() override { Note(-2); }
  void postUpdate() override { Note(-1); }
  void updateIndexed() override { Note(-3); }
  void postUpdateIndexed(long index) override { Note(index); }
  void updateAtIndex(long) override { Note(-4); }
  int HostCode() const override { return 0; }

  std::vector<long> Calls() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
  }
  std::atomic<bool> calledUnderPluginLock{false};

 private:
  void Note(long index) {
    if (checkLock.load() && plugin->mutex.IsLocked()) calledUnderPluginLock = true;
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(index);
  }

 public:
  std::atomic<bool> checkLock{true};  // off while the test itself holds the plug-in's lock

 private:
  VPlugin* plugin;
  std::mutex lock;
  std::vector<long> calls;
};

VEditorInterface* MakeRecordingEditor(VPlugin* plugin, VGlobals*, int&) {
  return new RecordingEditor(plugin);
}

// Builds an engine whose editor object is a RecordingEditor, with its window shown as open.
struct EditedEngine {
  EditedEngine() {
    VPlugin::editorFactory = &MakeRecordingEditor;
    driver = std::make_unique<VSTPluginDriver>();
    VPlugin::editorFactory = nullptr;
    editor = static_cast<RecordingEditor*>(driver->Engine().editor);
  }
  void SetOpen(bool open) {
    VSTPlugin& e = driver->Engine();
    e.mutex.Lock();
    e.editorClosed = !open;
    e.mutex.Unlock();
  }
  std::unique_ptr<VSTPluginDriver> driver;
  RecordingEditor* editor = nullptr;
};
}  // namespace

TEST(EngineParameters, EditorIsNotifiedOnlyWhileOpenAndNeverUnderTheLock) {
  EditedEngine t;
  ASSERT_NE(t.editor, nullptr);
  VSTPlugin& e = t.driver->Engine();
  e.setParameter(3, 1.0f);
  e.setProgram(2);
  EXPECT_TRUE(t.editor->Calls().empty());

  t.SetOpen(true);
  t.editor->Clear();
  e.setParameter(4, 1.0f);
  e.setParameter(4, 1.0f);  // no change: no notification
  e.setParameter(0, 1.0f);
  e.setParameter(0, 1.0f);
  e.setParameter(6, 1.0f);
  e.setParameter(2, 2.0f);
  for (int index : {7, 8, 9, 11, 10}) e.setParameter(index, 0.0f);
  e.setProgram(5);
  char name[] = "renamed";
  e.setProgramName(name);
  e.pasteSelProgram();  // nothing copied: no notification
  e.copySelProgram();
  e.pasteSelProgram();
  EXPECT_EQ(t.editor->Calls(), (std::vector<long>{4, 0, 7, 8, 9, 11, 10, -1, -1, -1}));
  EXPECT_FALSE(t.editor->calledUnderPluginLock);
}

TEST(EngineParameters, AudioThreadNotifiesWithoutWaitingForTheEditorLock) {
  EditedEngine t;
  ASSERT_NE(t.editor, nullptr);
  VSTPlugin& e = t.driver->Engine();
  t.SetOpen(true);
  e.setParameter(3, 1.0f);
  t.driver->Cycle();
  t.driver->Cycle();
  e.learnActive = true;
  t.editor->Clear();
  std::vector<VstMidiEvent> in = {Ev(0x90, 60, 100), Ev(0xC0, 4, 0)};
  EventList list(in);

  // While another thread holds the plug-in's lock, a cycle that learns and switches the program finishes.
  t.editor->checkLock = false;
  e.mutex.Lock();
  auto cycle = std::async(std::launch::async, [&] {
    t.driver->Send(list.Get());
    t.driver->Cycle();
  });
  const bool finished = cycle.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  e.mutex.Unlock();
  cycle.wait();
  t.editor->checkLock = true;
  EXPECT_TRUE(finished) << "the audio thread waited for the editor's lock";
  EXPECT_EQ(t.editor->Calls(), (std::vector<long>{9, -1}));
  EXPECT_EQ(e.CurrentProgramIndex(), 4);

  // Other threads keep reading the flag under the lock.
  e.mutex.Lock();
  auto other = std::async(std::launch::async, [&] { e.setParameter(5, 1.0f); });
  const bool waited = other.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
  e.mutex.Unlock();
  other.wait();
  EXPECT_TRUE(waited);
}
