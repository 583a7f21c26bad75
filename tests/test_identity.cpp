// The built quillon.so as a host sees it: loaded with dlopen and driven through its AEffect only.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "VstHost.h"

using quillon::host::HostOptions;
using quillon::host::Plugin;

namespace {

// Loads a fresh copy of the plug-in for each test and compares what the host reads from it with
// fixed expected values. SetUp goes through Load, which also sends effOpen, so every test starts
// on an opened instance that has not been resumed. A fatal failure in SetUp makes the framework
// skip the test body, so the tests use the plugin and effect fields unchecked. A test that needs
// other host options calls Load again, which replaces the instance and both fields.
class Identity : public testing::Test {
 protected:
  void SetUp() override { Load(HostOptions()); }
  void Load(const HostOptions& options) {
    // Unloads the previous instance first: the assignment below would destroy it only after the
    // new one had loaded, leaving two alive at once.
    plugin.reset();
    std::string error;
    plugin = Plugin::Load(quillon::test::PluginPath(), options, &error);
    ASSERT_TRUE(plugin) << quillon::test::PluginPath() << ": " << error;
    effect = plugin->Effect();
    plugin->Dispatch(effOpen);
  }
  std::unique_ptr<Plugin> plugin;
  // Borrowed from the plugin field, which owns the instance: every Load has to fetch it again.
  AEffect* effect = nullptr;
};

}  // namespace

TEST_F(Identity, NamesAndVersions) {
  EXPECT_EQ(effect->magic, kEffectMagic);
  EXPECT_EQ(plugin->EffectName(), "Quillon");
  EXPECT_EQ(plugin->ProductString(), "Quillon");
  EXPECT_EQ(plugin->VendorString(), "velaworks");
  EXPECT_EQ(plugin->VendorVersion(), 100);
  EXPECT_EQ(plugin->Dispatch(effGetVstVersion), 2400);
  EXPECT_EQ(effect->uniqueID, 0x5177696C);
  // The same number spelt as characters, first one in the highest byte: 0x51 'Q', 0x77 'w', 0x69
  // 'i', 0x6C 'l'.
  EXPECT_EQ(effect->uniqueID, VstFourCC('Q', 'w', 'i', 'l'));
  EXPECT_EQ(effect->uniqueID, quillon::test::kPluginUniqueId);  // the ID the other tests use
  EXPECT_EQ(plugin->Dispatch(effGetPlugCategory), kPlugCategSynth);
}

TEST_F(Identity, RecordShapeAndFlags) {
  EXPECT_EQ(effect->numInputs, 2);
  EXPECT_EQ(effect->numOutputs, 2);
  EXPECT_EQ(effect->numParams, 6);
  EXPECT_EQ(effect->numPrograms, 10);
  // Compared for equality rather than masked, so an extra flag fails as much as a missing one.
  EXPECT_EQ(effect->flags, effFlagsHasEditor | effFlagsCanMono | effFlagsCanReplacing | effFlagsProgramChunks |
                               effFlagsIsSynth);
  EXPECT_NE(effect->process, nullptr);
  EXPECT_NE(effect->processReplacing, nullptr);
  EXPECT_EQ(effect->processDoubleReplacing, nullptr);
  EXPECT_NE(effect->setParameter, nullptr);
  EXPECT_NE(effect->getParameter, nullptr);
  EXPECT_EQ(effect->initialDelay, 0);
  // No pin properties are given.
  VstPinProperties pin{};
  EXPECT_EQ(plugin->Dispatch(effGetInputProperties, 0, 0, &pin), 0);
  EXPECT_EQ(plugin->Dispatch(effGetOutputProperties, 1, 0, &pin), 0);
}

TEST_F(Identity, ParametersStartOff) {
  const char* const names[] = {"AC: Reset", "AC: Clear", "OP: Thru", "OP: PresetChange", "OP: Labels",
                               "OP: Highlight"};
  for (VstInt32 i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(plugin->ParameterName(i), names[i]);
    EXPECT_EQ(plugin->ParameterDisplay(i), "Off");
    EXPECT_EQ(plugin->ParameterLabel(i), "");
    EXPECT_EQ(plugin->GetParameter(i), 0.0f);
    EXPECT_EQ(plugin->Dispatch(effCanBeAutomated, i), 1);
  }
}

TEST_F(Identity, TenDefaultPrograms) {
  for (VstInt32 i = 0; i < 10; ++i) {
    char expected[32];
    // Names count from 1 while indexes count from 0: index 0 gives "01 - empty preset", index 9
    // "10 - empty preset".
    std::snprintf(expected, sizeof(expected), "%02d - empty preset", i + 1);
    EXPECT_EQ(plugin->ProgramName(i), expected);
  }
  EXPECT_EQ(plugin->ProgramName(10), "");  // refused
  EXPECT_EQ(plugin->Dispatch(effGetProgramNameIndexed, 10, -1, nullptr), 0);
  EXPECT_EQ(plugin->CurrentProgram(), 0);
  EXPECT_EQ(plugin->CurrentProgramName(), "01 - empty preset");
}

TEST_F(Identity, CanDoAnswers) {
  // 1 is yes and -1 is no. The near misses (a missing "s", a trailing "X", a capital "R") show
  // that the whole text must match, case included.
  const struct {
    const char* text;
    VstIntPtr answer;
  } cases[] = {
      {"sendVstMidiEvent", 1},    {"sendVstEvents", 1},       {"receiveVstEvents", 1},
      {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1},  {"bypass", -1},
      {"offline", -1},            {"midiProgramNames", -1},   {"receiveVstEvent", -1},
      {"sendVstEventsX", -1},     {"ReceiveVstEvents", -1},   {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(plugin->CanDo(c.text), c.answer) << '"' << c.text << '"';
}

TEST_F(Identity, EditorOpcodesAnsweredByThePlugin) {
  // A null pointer: nothing stored, 0.
  EXPECT_EQ(plugin->Dispatch(effEditGetRect, 0, 0, nullptr), 0);
  // The plug-in stores a pointer to its own rectangle here, hence the address of a pointer; the
  // assertion below guards the reads that follow.
  ERect* rect = nullptr;
  VstIntPtr answer = plugin->Dispatch(effEditGetRect, 0, 0, &rect);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(answer, reinterpret_cast<VstIntPtr>(rect));
  EXPECT_EQ(rect->top, 0);
  EXPECT_EQ(rect->left, 0);
  EXPECT_EQ(rect->bottom, 686);
  EXPECT_EQ(rect->right, 562);
  // Opening without a window does nothing.
  EXPECT_EQ(plugin->Dispatch(effEditOpen, 0, 0, nullptr), 0);
  // With no editor open and no edit made, effEditIdle answers 0 and calls nothing back.
  plugin->ClearRecord();
  EXPECT_EQ(plugin->Dispatch(effEditIdle), 0);
  EXPECT_TRUE(plugin->Record().opcodes.empty());
}

TEST_F(Identity, FirstResumeAsksForDirectoryOnceAndMidiEveryTime) {
  HostOptions options;
  options.directory = "/usr/lib/vst";
  // Replaces the instance from SetUp, as the directory has to be in the options at load.
  Load(options);
  // Drops callbacks recorded during loading, so the counts below cover just the two resumes.
  plugin->ClearRecord();
  plugin->Resume();
  plugin->Suspend();
  plugin->Resume();
  quillon::host::HostRecord record = plugin->Record();
  EXPECT_EQ(record.directoryCalls, 1);
  EXPECT_EQ(record.wantMidiCalls, 2);
  plugin->Suspend();
}

// Two loads of one library path normally share its global variables, so state kept there instead
// of in the instance would show up as program 3 in both.
TEST_F(Identity, InstancesAreIndependent) {
  std::unique_ptr<Plugin> second = Plugin::Load(quillon::test::PluginPath());
  ASSERT_TRUE(second);
  EXPECT_NE(second->Effect(), effect);
  EXPECT_NE(second->Effect()->object, effect->object);
  second->SetProgram(3);
  EXPECT_EQ(second->CurrentProgram(), 3);
  EXPECT_EQ(plugin->CurrentProgram(), 0);
}

TEST_F(Identity, UnknownOpcodesAnswerZero) {
  // 1000 and -1 lie far outside the opcode range on either side, where an unchecked table lookup
  // would read out of bounds.
  const VstInt32 unknown[] = {effGetVu, effIdentify, effGetNumProgramCategories, 80, 1000, -1};
  for (VstInt32 opcode : unknown) EXPECT_EQ(plugin->Dispatch(opcode), 0) << opcode;
}
