// A small LV2 host for the tests, on lilv: the world with only the built bundle, a URID map, one instance
// with its port buffers, MIDI in and out through the atom ports, and state through the plug-in's own
// state interface with a map as the store. Single-threaded unless a test says otherwise.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <ostream>
#include <mutex>
#include <string>
#include <vector>

namespace quillon::test::lv2 {

constexpr const char* kUri = "http://velaworks.example/plugins/quillon";
constexpr uint32_t kMidiIn = 0, kMidiOut = 1, kFirstSwitch = 6, kPorts = 12;
enum Switch { kReset = 0, kClear, kThru, kPresetChange, kLabels, kHighlight };

// The bundle the build made (QUILLON_LV2_BUNDLE), with a trailing slash as lilv wants it.
inline std::string BundlePath() {
  const char* p = std::getenv("QUILLON_LV2_BUNDLE");
  std::string path = p ? p : "quillon.lv2";
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

class UridMap {
 public:
  UridMap() {
    map.handle = this;
    map.map = &Map;
    unmap.handle = this;
    unmap.unmap = &Unmap;
  }
  LV2_URID Id(const char* uri) { return Map(this, uri); }
  LV2_URID_Map map{};
  LV2_URID_Unmap unmap{};

 private:
  static LV2_URID Map(LV2_URID_Map_Handle h, const char* uri) {
    auto* self = static_cast<UridMap*>(h);
    std::lock_guard<std::mutex> lock(self->mutex);
    auto it = self->ids.find(uri);
    if (it != self->ids.end()) return it->second;
    self->uris.push_back(uri);
    return self->ids[uri] = static_cast<LV2_URID>(self->uris.size());
  }
  static const char* Unmap(LV2_URID_Unmap_Handle h, LV2_URID id) {
    auto* self = static_cast<UridMap*>(h);
    std::lock_guard<std::mutex> lock(self->mutex);
    return id >= 1 && id <= self->uris.size() ? self->uris[id - 1].c_str() : nullptr;
  }
  std::mutex mutex;
  std::map<std::string, LV2_URID> ids;
  std::deque<std::string> uris;  // push_back leaves the earlier strings (and their c_str) in place
};

// The world with the LV2 specifications and our bundle only.
class World {
 public:
  World() : world(lilv_world_new()) {
    // The core specification first: it names the plug-in classes.
    if (const char* core = std::getenv("QUILLON_LV2_CORE")) {
      LilvNode* node = lilv_new_file_uri(world, nullptr, core);
      lilv_world_load_bundle(world, node);
      lilv_node_free(node);
    }
    lilv_world_load_specifications(world);
    lilv_world_load_plugin_classes(world);
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, BundlePath().c_str());
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world, kUri);
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
  }
  ~World() { lilv_world_free(world); }
  World(const World&) = delete;
  World& operator=(const World&) = delete;
  LilvNode* Uri(const char* uri) { return lilv_new_uri(world, uri); }

  LilvWorld* world;
  const LilvPlugin* plugin = nullptr;
};

struct Midi {
  int64_t frame;
  std::vector<uint8_t> bytes;
  bool operator==(const Midi& o) const { return frame == o.frame && bytes == o.bytes; }
};
inline void PrintTo(const Midi& m, std::ostream* os) {
  *os << "@" << m.frame << ":";
  for (uint8_t b : m.bytes) *os << " " << std::hex << static_cast<int>(b) << std::dec;
}

// The log feature: every message the plug-in logs, kept for the test.
class Log {
 public:
  explicit Log(UridMap& urids) {
    log.handle = this;
    log.printf = &Printf;
    log.vprintf = &VPrintf;
    (void)urids;
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex);
    return text;
  }
  LV2_Log_Log log{};

 private:
  static int Printf(LV2_Log_Handle h, LV2_URID type, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int n = VPrintf(h, type, fmt, args);
    va_end(args);
    return n;
  }
  static int VPrintf(LV2_Log_Handle h, LV2_URID, const char* fmt, va_list args) {
    char buffer[1024];
    const int n = std::vsnprintf(buffer, sizeof(buffer), fmt, args);
    auto* self = static_cast<Log*>(h);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->text += buffer;
    return n;
  }
  std::mutex mutex;
  std::string text;
};

// Keys and values a save stored, in the shape a host keeps them.
struct StateValue {
  std::vector<uint8_t> data;
  uint32_t type = 0;
  bool operator==(const StateValue& o) const { return data == o.data && type == o.type; }
};
using StateMap = std::map<LV2_URID, StateValue>;

class Instance {
 public:
  static constexpr uint32_t kMaxBlock = 1024;

  Instance(World& w, UridMap& u, bool withMap = true, double rate = 48000) : urids(u), log(u) {
    sequenceType = urids.Id(LV2_ATOM__Sequence);
    midiType = urids.Id(LV2_MIDI__MidiEvent);
    maxBlock = static_cast<int32_t>(kMaxBlock);
    options[0] = {LV2_OPTIONS_INSTANCE, 0, urids.Id(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                  urids.Id(LV2_ATOM__Int), &maxBlock};
    options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    mapFeature = {LV2_URID__map, &urids.map};
    unmapFeature = {LV2_URID__unmap, &urids.unmap};
    logFeature = {LV2_LOG__log, &log.log};
    optionsFeature = {LV2_OPTIONS__options, options};
    int n = 0;
    if (withMap) features[n++] = &mapFeature;
    features[n++] = &unmapFeature;
    features[n++] = &logFeature;
    features[n++] = &optionsFeature;
    features[n] = nullptr;
    instance = w.plugin ? lilv_plugin_instantiate(w.plugin, rate, features) : nullptr;
    if (!instance) return;
    in.assign(64 * 1024 / 8, 0);
    SetOutputCapacity(256 * 1024);
    for (auto& a : audio) a.assign(kMaxBlock, 0.0f);
    lilv_instance_connect_port(instance, kMidiIn, in.data());
    lilv_instance_connect_port(instance, kMidiOut, out.data());
    for (uint32_t i = 0; i < 4; ++i) lilv_instance_connect_port(instance, 2 + i, audio[i].data());
    for (uint32_t i = 0; i < 6; ++i) lilv_instance_connect_port(instance, kFirstSwitch + i, &switches[i]);
    state = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
  }
  ~Instance() {
    if (!instance) return;
    if (active) lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  explicit operator bool() const { return instance != nullptr; }
  void Activate() {
    lilv_instance_activate(instance);
    active = true;
  }

  // The host's output buffer: capacity bytes of sequence body, followed by guard bytes that must survive.
  static constexpr uint8_t kGuard = 0xA5;
  void SetOutputCapacity(uint32_t bytes) {
    capacity = bytes;
    out.assign((sizeof(LV2_Atom) + bytes + 256 + 7) / 8, 0);
    if (instance) lilv_instance_connect_port(instance, kMidiOut, out.data());
  }
  bool GuardIntact() const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.data()) + sizeof(LV2_Atom) + capacity;
    for (int i = 0; i < 256; ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }

  // One run of `frames` with these input events (in time order); returns the MIDI the plug-in wrote.
  std::vector<Midi> Run(uint32_t frames, const std::vector<Midi>& events = {}) {
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &urids.map);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(in.data()), in.size() * 8);
    LV2_Atom_Forge_Frame frame;
    lv2_atom_forge_sequence_head(&forge, &frame, 0);
    for (const Midi& m : events) {
      lv2_atom_forge_frame_time(&forge, m.frame);
      lv2_atom_forge_atom(&forge, static_cast<uint32_t>(m.bytes.size()), midiType);
      lv2_atom_forge_write(&forge, m.bytes.data(), static_cast<uint32_t>(m.bytes.size()));
    }
    lv2_atom_forge_pop(&forge, &frame);
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(out.data());
    std::memset(out.data(), kGuard, out.size() * 8);
    seq->atom.type = urids.Id(LV2_ATOM__Chunk);
    seq->atom.size = capacity;
    lilv_instance_run(instance, frames);
    std::vector<Midi> result;
    if (seq->atom.type != sequenceType) return result;
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
      if (ev->body.type != midiType) continue;
      const auto* b = static_cast<const uint8_t*>(LV2_ATOM_BODY_CONST(&ev->body));
      result.push_back({ev->time.frames, std::vector<uint8_t>(b, b + ev->body.size)});
    }
    return result;
  }

  // After a restore or a program switch the engine ends every sounding note over two cycles and routes no
  // note meanwhile: the runs a host makes before the next notes count.
  void Settle() {
    Run(64);
    Run(64);
  }

  StateMap Save() {
    StateMap map;
    if (state) state->save(lilv_instance_get_handle(instance), &Store, &map, LV2_STATE_IS_POD, nullptr);
    return map;
  }
  LV2_State_Status Restore(const StateMap& map) {
    return state->restore(lilv_instance_get_handle(instance), &Retrieve, const_cast<StateMap*>(&map), 0, nullptr);
  }

  UridMap& urids;
  Log log;
  LilvInstance* instance = nullptr;
  const LV2_State_Interface* state = nullptr;
  float switches[6] = {};
  std::vector<uint64_t> in, out;
  std::vector<float> audio[4];
  uint32_t capacity = 0;
  uint32_t sequenceType = 0, midiType = 0;

 private:
  static LV2_State_Status Store(LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type,
                                uint32_t) {
    auto& map = *static_cast<StateMap*>(h);
    const auto* b = static_cast<const uint8_t*>(value);
    map[key] = {std::vector<uint8_t>(b, b + size), type};
    return LV2_STATE_SUCCESS;
  }
  static const void* Retrieve(LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    auto& map = *static_cast<StateMap*>(h);
    auto it = map.find(key);
    if (it == map.end()) return nullptr;
    *size = it->second.data.size();
    *type = it->second.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return it->second.data.data();
  }

  int32_t maxBlock;
  LV2_Options_Option options[2];
  LV2_Feature mapFeature, unmapFeature, logFeature, optionsFeature;
  const LV2_Feature* features[6] = {};
  bool active = false;
};

}  // namespace quillon::test::lv2
