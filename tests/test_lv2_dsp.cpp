// The LV2 plug-in as an LV2 host sees it, through lilv: the bundle's description, MIDI through the atom
// ports at exact frames, the switches through their control ports, state, presets, a restore while run()
// goes on, and the engine's widest fan-out in one block against the output capacity the host gives.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "EngineHost.h"
#include "LV2Host.h"
#include "Watchdog.h"

namespace quillon::test::lv2 {
namespace {

using Events = std::vector<Midi>;

Midi M(int64_t frame, int status, int data1, int data2) {
  return {frame, {static_cast<uint8_t>(status), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2)}};
}

// A Program Change: two bytes.
Midi ProgramChange(int64_t frame, int channel, int program) {
  return {frame, {static_cast<uint8_t>(0xC0 + channel), static_cast<uint8_t>(program)}};
}

// Every output sequence is in time order and inside the block.
void ExpectInBlockAndOrdered(const Events& out, uint32_t frames) {
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_GE(out[i].frame, 0);
    EXPECT_LT(out[i].frame, frames);
    if (i > 0) {
      EXPECT_LE(out[i - 1].frame, out[i].frame) << "event " << i << " is out of time order";
    }
  }
}

// Note-ons and note-offs seen, by (channel, note): what is still sounding.
class Sounding {
 public:
  void Add(const Events& out) {
    for (const Midi& m : out) {
      if (m.bytes.size() != 3) continue;
      const int kind = m.bytes[0] & 0xF0, key = (m.bytes[0] & 0x0F) * 128 + m.bytes[1];
      if (kind == 0x90 && m.bytes[2] != 0) {
        ++counts[key];
      } else if (kind == 0x80 || kind == 0x90) {
        if (--counts[key] < 0) ++strayOffs;
      }
    }
  }
  int Open() const {
    int n = 0;
    for (const auto& [key, count] : counts) n += count > 0 ? count : 0;
    return n;
  }
  std::map<int, int> counts;
  int strayOffs = 0;
};

class Lv2 : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(world.plugin, nullptr) << "no plug-in " << kUri << " in " << BundlePath(); }

  std::unique_ptr<Instance> Make(bool activate = true) {
    auto i = std::make_unique<Instance>(world, urids);
    EXPECT_TRUE(*i);
    if (*i && activate) i->Activate();
    return i;
  }
  // A preset of the bundle, applied as a host's preset menu does.
  void ApplyPreset(Instance& i, const char* name) {
    LilvNode* uri = world.Uri((std::string(kUri) + "#preset-" + name).c_str());
    lilv_world_load_resource(world.world, uri);
    LilvState* state = lilv_state_new_from_world(world.world, &urids.map, uri);
    lilv_node_free(uri);
    ASSERT_NE(state, nullptr) << name;
    lilv_state_restore(state, i.instance, nullptr, nullptr, 0, nullptr);
    lilv_state_free(state);
    EXPECT_EQ(i.log.Text(), "") << name;
    i.Settle();
  }
  // A state with one program record, as the presets carry it.
  StateMap RecordState(const ProgramImage& image) {
    StateMap s;
    s[urids.Id("http://velaworks.example/plugins/quillon#programRecord")] = {image.bytes, urids.Id(LV2_ATOM__Chunk)};
    return s;
  }
  LV2_URID Key(const char* fragment) { return urids.Id((std::string(kUri) + "#" + fragment).c_str()); }

  World world;
  UridMap urids;
};

TEST_F(Lv2, DescribesThePluginItsPortsItsUiAndItsPresets) {
  EXPECT_TRUE(lilv_plugin_verify(world.plugin));
  EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_class_get_uri(lilv_plugin_get_class(world.plugin))), LV2_CORE_PREFIX "MIDIPlugin");

  LilvNodes* required = lilv_plugin_get_required_features(world.plugin);
  ASSERT_EQ(lilv_nodes_size(required), 1u);
  EXPECT_STREQ(lilv_node_as_uri(lilv_nodes_get(required, lilv_nodes_begin(required))), LV2_URID__map);
  lilv_nodes_free(required);

  ASSERT_EQ(lilv_plugin_get_num_ports(world.plugin), kPorts);
  struct Row {
    uint32_t index;
    const char* symbol;
    const char* name;
    const char* kind;
    bool input;
  };
  const Row rows[] = {
      {0, "midi_in", "MIDI In", LV2_ATOM__AtomPort, true},       {1, "midi_out", "MIDI Out", LV2_ATOM__AtomPort, false},
      {2, "in_left", "Audio In Left", LV2_CORE__AudioPort, true}, {5, "out_right", "Audio Out Right", LV2_CORE__AudioPort, false},
      {6, "reset", "AC: Reset", LV2_CORE__ControlPort, true},     {7, "clear", "AC: Clear", LV2_CORE__ControlPort, true},
      {8, "thru", "OP: Thru", LV2_CORE__ControlPort, true},       {9, "preset_change", "OP: PresetChange", LV2_CORE__ControlPort, true},
      {10, "labels", "OP: Labels", LV2_CORE__ControlPort, true},  {11, "highlight", "OP: Highlight", LV2_CORE__ControlPort, true},
  };
  LilvNode* toggled = world.Uri(LV2_CORE__toggled);
  LilvNode* inputClass = world.Uri(LV2_CORE__InputPort);
  LilvNode* outputClass = world.Uri(LV2_CORE__OutputPort);
  for (const Row& r : rows) {
    const LilvPort* port = lilv_plugin_get_port_by_index(world.plugin, r.index);
    ASSERT_NE(port, nullptr) << r.index;
    EXPECT_STREQ(lilv_node_as_string(lilv_port_get_symbol(world.plugin, port)), r.symbol);
    LilvNode* name = lilv_port_get_name(world.plugin, port);
    EXPECT_STREQ(lilv_node_as_string(name), r.name);
    lilv_node_free(name);
    LilvNode* kind = world.Uri(r.kind);
    EXPECT_TRUE(lilv_port_is_a(world.plugin, port, kind)) << r.symbol;
    EXPECT_TRUE(lilv_port_is_a(world.plugin, port, r.input ? inputClass : outputClass)) << r.symbol;
    lilv_node_free(kind);
    if (std::string(r.kind) == LV2_CORE__ControlPort) {
      EXPECT_TRUE(lilv_port_has_property(world.plugin, port, toggled)) << r.symbol;
    }
  }
  lilv_node_free(toggled);
  lilv_node_free(inputClass);
  lilv_node_free(outputClass);

  // The output holds the engine's whole output of one cycle: 4096 three-byte events.
  LilvNode* minimum = world.Uri("http://lv2plug.in/ns/ext/resize-port#minimumSize");
  LilvNodes* sizes = lilv_port_get_value(world.plugin, lilv_plugin_get_port_by_index(world.plugin, kMidiOut), minimum);
  ASSERT_EQ(lilv_nodes_size(sizes), 1u);
  EXPECT_GE(lilv_node_as_int(lilv_nodes_get(sizes, lilv_nodes_begin(sizes))), 4096 * 24 + 16);
  lilv_nodes_free(sizes);
  lilv_node_free(minimum);

  // The editor: an X11 UI that works on the DSP instance itself.
  LilvUIs* uis = lilv_plugin_get_uis(world.plugin);
  ASSERT_EQ(lilv_uis_size(uis), 1u);
  const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
  LilvNode* x11 = world.Uri("http://lv2plug.in/ns/extensions/ui#X11UI");
  EXPECT_TRUE(lilv_ui_is_a(ui, x11));
  LilvNode* requiredFeature = world.Uri(LV2_CORE__requiredFeature);
  LilvNodes* uiRequired = lilv_world_find_nodes(world.world, lilv_ui_get_uri(ui), requiredFeature, nullptr);
  LilvNode* instanceAccess = world.Uri("http://lv2plug.in/ns/ext/instance-access");
  EXPECT_TRUE(lilv_nodes_contains(uiRequired, instanceAccess));
  lilv_nodes_free(uiRequired);
  lilv_node_free(instanceAccess);
  lilv_node_free(requiredFeature);
  lilv_node_free(x11);
  lilv_uis_free(uis);

  LilvNode* presetClass = world.Uri("http://lv2plug.in/ns/ext/presets#Preset");
  LilvNodes* presets = lilv_plugin_get_related(world.plugin, presetClass);
  std::set<std::string> found;
  LILV_FOREACH (nodes, it, presets) found.insert(lilv_node_as_uri(lilv_nodes_get(presets, it)));
  EXPECT_EQ(found, (std::set<std::string>{std::string(kUri) + "#preset-demo", std::string(kUri) + "#preset-octave-doubler",
                                          std::string(kUri) + "#preset-split"}));
  lilv_nodes_free(presets);
  lilv_node_free(presetClass);
}

// Lines of a command's output (binutils on the built module).
std::vector<std::string> Lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  char line[1024];
  while (std::fgets(line, sizeof(line), pipe)) lines.push_back(line);
  pclose(pipe);
  return lines;
}

// The DSP module loads on a machine without a display: it needs no X library (so it cannot open a
// connection), and it exports its descriptor alone.
TEST_F(Lv2, TheDspModuleNeedsNoX11AndExportsOnlyItsDescriptor) {
  const std::string module = BundlePath() + "quillon-dsp.so";
  std::set<std::string> exported;
  for (const std::string& line : Lines("nm -D --defined-only '" + module + "' 2>/dev/null")) {
    char address[64], type[8], name[512];
    if (std::sscanf(line.c_str(), "%63s %7s %511s", address, type, name) == 3) exported.insert(name);
  }
  if (exported.empty()) GTEST_SKIP() << "nm (binutils) is not available";
  EXPECT_EQ(exported, (std::set<std::string>{"lv2_descriptor"}));
  std::string needed;
  for (const std::string& line : Lines("readelf -d '" + module + "' 2>/dev/null"))
    if (line.find("(NEEDED)") != std::string::npos) needed += line;
  EXPECT_FALSE(needed.empty());
  EXPECT_EQ(needed.find("libX"), std::string::npos) << needed;
}

TEST_F(Lv2, AHostWithoutUridMapGetsNoInstanceAndAReason) {
  Instance bare(world, urids, /*withMap=*/false);
  EXPECT_FALSE(bare);
  EXPECT_NE(bare.log.Text().find("urid:map"), std::string::npos) << bare.log.Text();
}

TEST_F(Lv2, RoutesTheDemoTriadsAtTheirFramesAndPassesTheAudio) {
  auto p = Make();
  ApplyPreset(*p, "demo");
  for (int i = 0; i < 256; ++i) p->audio[0][i] = 0.25f * static_cast<float>(i % 4), p->audio[1][i] = -0.5f;
  const Events out = p->Run(256, {M(10, 0x90, 48, 100), M(200, 0x90, 64, 90), M(230, 0xB0, 1, 64)});
  // Below C4: the major triad on channel 2; C4 and above on channel 1; the mod wheel passes (Thru).
  EXPECT_EQ(out, (Events{M(10, 0x91, 48, 100), M(10, 0x91, 52, 100), M(10, 0x91, 55, 100), M(200, 0x90, 64, 90),
                         M(230, 0xB0, 1, 64)}));
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(p->audio[2][i], p->audio[0][i]) << i;
    ASSERT_EQ(p->audio[3][i], p->audio[1][i]) << i;
  }
}

TEST_F(Lv2, ANoteOffAfterAProgramChangeEndsExactlyWhatItsNoteOnStarted) {
  auto p = Make();
  ApplyPreset(*p, "demo");
  p->switches[kPresetChange] = 1.0f;
  Sounding sounding;
  Events all;
  auto run = [&](const Events& in) {
    Events out = p->Run(128, in);
    ExpectInBlockAndOrdered(out, 128);
    sounding.Add(out);
    all.insert(all.end(), out.begin(), out.end());
  };
  run({M(5, 0x90, 48, 100)});
  EXPECT_EQ(sounding.Open(), 3);
  // Program 2 (index 1) has the identity routing: its note-off for 48 would be channel 1's.
  run({ProgramChange(20, 0, 1)});
  // The release's note-offs come after the cycle's routed events (the controller at frame 50) in the
  // engine's list, at the start of the block in time: the port gets them in time order. (Thru on for the
  // new program, so that the controller passes.)
  p->switches[kThru] = 1.0f;
  run({M(7, 0x80, 48, 0), M(50, 0xB0, 64, 127)});
  for (int i = 0; i < 2; ++i) run({M(7, 0x80, 48, 0)});
  run({M(3, 0x90, 50, 80), M(90, 0x80, 50, 0)});
  EXPECT_EQ(sounding.Open(), 0);
  EXPECT_EQ(sounding.strayOffs, 0);
  int offs48 = 0;
  for (const Midi& m : all)
    if ((m.bytes[0] & 0xF0) == 0x80 && m.bytes[0] == 0x81) ++offs48;
  EXPECT_EQ(offs48, 3) << "the triad on channel 2 ends, note by note";
  EXPECT_EQ(std::count(all.begin(), all.end(), M(3, 0x90, 50, 80)), 1) << "the new program routes 50 to itself";
}

TEST_F(Lv2, TheSwitchesReachTheEngineThroughTheirPorts) {
  auto p = Make();
  const Events cc = {M(0, 0xB0, 7, 100)};
  p->Run(64);
  EXPECT_TRUE(p->Run(64, cc).empty()) << "Thru is off by default";
  p->switches[kThru] = 1.0f;
  EXPECT_EQ(p->Run(64, cc), cc);
  p->switches[kThru] = 0.0f;
  EXPECT_TRUE(p->Run(64, cc).empty());

  // The demo routing restored while Reset is held on: the held value is no command, a new press is.
  p->switches[kReset] = 1.0f;
  p->Run(64);
  ApplyPreset(*p, "demo");
  const Events note = {M(0, 0x90, 40, 100)};
  EXPECT_EQ(p->Run(64, note).size(), 3u) << "the restored triads survive a Reset port left on";
  p->Run(64, {M(0, 0x80, 40, 0)});
  p->switches[kReset] = 0.0f;
  p->Run(64);
  p->switches[kReset] = 1.0f;
  p->Settle();  // the release the reset requested
  EXPECT_EQ(p->Run(64, note), (Events{M(0, 0x90, 40, 100)})) << "a press of Reset: the identity routing";
  p->Run(64, {M(0, 0x80, 40, 0)});
  p->switches[kClear] = 1.0f;
  p->Settle();
  EXPECT_TRUE(p->Run(64, note).empty()) << "Clear: no routing at all";
}

TEST_F(Lv2, StateRoundTripsExactlyBeforeOrAfterActivate) {
  auto a = Make();
  ApplyPreset(*a, "demo");
  a->switches[kPresetChange] = 1.0f;
  a->Run(64, {ProgramChange(0, 0, 2)});  // program 3 becomes current
  a->Settle();
  ApplyPreset(*a, "octave-doubler");  // into program 3; program 1 keeps the demo
  const StateMap saved = a->Save();
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved.at(Key("bank")).data.size(), 369600u);
  EXPECT_EQ(saved.at(Key("program")).data, (std::vector<uint8_t>{2, 0, 0, 0}));

  for (bool beforeActivate : {true, false}) {
    SCOPED_TRACE(beforeActivate ? "restored before activate" : "restored after activate");
    auto b = Make(false);
    if (beforeActivate) {
      ASSERT_EQ(b->Restore(saved), LV2_STATE_SUCCESS);
    }
    b->Activate();
    if (!beforeActivate) {
      ASSERT_EQ(b->Restore(saved), LV2_STATE_SUCCESS);
    }
    EXPECT_EQ(b->Save(), saved);
    b->Settle();
    EXPECT_EQ(b->Run(64, {M(9, 0x90, 60, 70)}), (Events{M(9, 0x90, 60, 70), M(9, 0x90, 72, 70)}));
  }
}

TEST_F(Lv2, MissingKeysMeanTheDefaultsAndADamagedStateChangesNothing) {
  const StateMap defaults = Make()->Save();
  auto p = Make();
  ApplyPreset(*p, "split");
  const StateMap edited = p->Save();
  ASSERT_NE(edited, defaults);

  const LV2_URID chunk = urids.Id(LV2_ATOM__Chunk), integer = urids.Id(LV2_ATOM__Int);
  struct Row {
    const char* what;
    StateMap state;
  };
  const std::vector<uint8_t> three = {3, 0, 0, 0};
  const Row damaged[] = {
      {"a bank one byte short", {{Key("bank"), {std::vector<uint8_t>(369599, 0), chunk}}}},
      {"a bank of the wrong type", {{Key("bank"), {edited.at(Key("bank")).data, integer}}}},
      {"a program out of range", {{Key("bank"), edited.at(Key("bank"))}, {Key("program"), {{12, 0, 0, 0}, integer}}}},
      {"a program of the wrong type", {{Key("program"), {three, chunk}}}},
      {"a program record too short", {{Key("programRecord"), {std::vector<uint8_t>(100, 1), chunk}}}},
  };
  for (const Row& r : damaged) {
    SCOPED_TRACE(r.what);
    EXPECT_NE(p->Restore(r.state), LV2_STATE_SUCCESS);
    EXPECT_EQ(p->Save(), edited);
  }
  EXPECT_NE(p->log.Text().find("state not loaded"), std::string::npos) << p->log.Text();

  EXPECT_EQ(p->Restore({}), LV2_STATE_SUCCESS);
  EXPECT_EQ(p->Save(), defaults);
  // Only a program: the default bank with that program current.
  EXPECT_EQ(p->Restore({{Key("program"), {three, integer}}}), LV2_STATE_SUCCESS);
  StateMap expected = defaults;
  expected[Key("program")].data = three;
  EXPECT_EQ(p->Save(), expected);
}

TEST_F(Lv2, RestoreOnAnotherThreadWhileRunGoesOnLeavesNoNoteHanging) {
  auto p = Make();
  ApplyPreset(*p, "demo");
  const StateMap demo = p->Save();
  const StateMap defaults = Make()->Save();
  Watchdog watchdog(120, "restore while run goes on");

  std::atomic<bool> restoring{true};
  std::atomic<int> cycles{0};
  Sounding sounding;
  std::thread audio([&] {
    for (int i = 0; restoring.load() || i % 2 == 1; ++i) {
      const Events out = p->Run(128, {i % 2 == 0 ? M(0, 0x90, 48 + i % 24, 100) : M(64, 0x80, 48 + (i - 1) % 24, 0)});
      ExpectInBlockAndOrdered(out, 128);
      sounding.Add(out);
      cycles.fetch_add(1);
    }
  });
  for (int r = 0; r < 40; ++r) {
    // Each restore meets cycles in flight: wait for a few before the next.
    const int seen = cycles.load();
    while (cycles.load() < seen + 3) std::this_thread::yield();
    EXPECT_EQ(p->Restore(r % 2 ? demo : defaults), LV2_STATE_SUCCESS);
  }
  restoring.store(false);
  audio.join();
  for (int i = 0; i < 3; ++i) sounding.Add(p->Run(128));
  EXPECT_EQ(sounding.Open(), 0) << "every note started was ended";
  EXPECT_EQ(sounding.strayOffs, 0);
  EXPECT_EQ(p->Save(), demo) << "the last restore wins";
}

TEST_F(Lv2, AFanOutOf2048EventsFitsThePortsSizeAndNeverOverrunsASmallerBuffer) {
  ProgramImage wide;
  for (int out = 0; out < 128; ++out) wide.Route(60, out, 0xFFFF);
  struct Row {
    uint32_t capacity;
    size_t expected;
  };
  const Row rows[] = {{4096 * 24 + 16, 2048}, {32768, (32768 - 8) / 24}, {1024, (1024 - 8) / 24}, {7, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE("output capacity " + std::to_string(r.capacity));
    auto p = Make();
    ASSERT_EQ(p->Restore(RecordState(wide)), LV2_STATE_SUCCESS);
    p->Settle();
    p->SetOutputCapacity(r.capacity);
    const Events out = p->Run(64, {M(11, 0x90, 60, 99)});
    EXPECT_TRUE(p->GuardIntact()) << "written past the capacity the host gave";
    ASSERT_EQ(out.size(), r.expected);
    for (size_t i = 0; i < out.size(); ++i) {
      // Output notes ascending, channels ascending within each, all at the input's frame.
      ASSERT_EQ(out[i], M(11, 0x90 + static_cast<int>(i % 16), static_cast<int>(i / 16), 99)) << i;
    }
  }
}

}  // namespace
}  // namespace quillon::test::lv2
