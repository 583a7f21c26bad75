// processEvents + processReplacing/process with whatever a host might hand over: MIDI records with any
// bytes and fields, SysEx records, events of other types, lists longer than the queues, empty lists,
// and between them parameter changes, program switches, suspension and matrix edits as the editor
// makes them. Nothing may crash or touch memory outside its buffers; the callback checks every send.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <vector>

#include "FuzzHost.h"

using namespace quillon::fuzz;

namespace {

constexpr int kMaxFrames = 512;

struct EventStore {
  std::vector<VstMidiEvent> midi;
  std::vector<VstMidiSysexEvent> sysex;
  std::vector<std::vector<char>> dumps;
  std::vector<VstEvent> other;
  std::vector<VstEvent*> order;
  std::vector<VstIntPtr> list;  // numEvents, reserved, then the pointers
};

void BuildEvents(FuzzedDataProvider& in, EventStore& store) {
  const int distinct = in.ConsumeIntegralInRange<int>(0, 48);
  // Lists longer than the 1024-entry queue repeat the same records.
  const int repeat = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange<int>(1, 64);
  store.midi.clear();
  store.sysex.clear();
  store.dumps.clear();
  store.other.clear();
  store.order.clear();
  store.midi.reserve(distinct);
  store.sysex.reserve(distinct);
  store.other.reserve(distinct);
  for (int i = 0; i < distinct; ++i) {
    const int kind = in.ConsumeIntegralInRange<int>(0, 7);
    if (kind <= 4) {
      VstMidiEvent e;
      std::memset(&e, 0, sizeof(e));
      e.type = kVstMidiType;
      e.byteSize = in.ConsumeBool() ? 24 : in.ConsumeIntegral<VstInt32>();
      e.deltaFrames = in.ConsumeBool() ? in.ConsumeIntegralInRange<VstInt32>(0, 63) : in.ConsumeIntegral<VstInt32>();
      e.flags = in.ConsumeIntegral<VstInt32>();
      if (kind <= 2) {  // a well-formed note event, so that routing and releases run a lot
        e.midiData[0] = static_cast<char>((in.ConsumeBool() ? 0x90 : 0x80) | in.ConsumeIntegralInRange<int>(0, 15));
        e.midiData[1] = static_cast<char>(in.ConsumeIntegralInRange<int>(0, 127));
        e.midiData[2] = static_cast<char>(in.ConsumeIntegralInRange<int>(0, 127));
      } else {
        for (char& b : e.midiData) b = static_cast<char>(in.ConsumeIntegral<uint8_t>());
      }
      e.detune = static_cast<char>(in.ConsumeIntegral<uint8_t>());
      e.noteOffVelocity = static_cast<char>(in.ConsumeIntegral<uint8_t>());
      store.midi.push_back(e);
      store.order.push_back(reinterpret_cast<VstEvent*>(&store.midi.back()));
    } else if (kind <= 5) {
      store.dumps.push_back(in.ConsumeBytes<char>(in.ConsumeIntegralInRange<size_t>(0, 64)));
      VstMidiSysexEvent e;
      std::memset(&e, 0, sizeof(e));
      e.type = kVstSysExType;
      e.byteSize = sizeof(VstMidiSysexEvent) - 8;
      e.deltaFrames = in.ConsumeIntegral<VstInt32>();
      e.dumpBytes = static_cast<VstInt32>(store.dumps.back().size());
      e.sysexDump = store.dumps.back().empty() ? nullptr : store.dumps.back().data();
      store.sysex.push_back(e);
      store.order.push_back(reinterpret_cast<VstEvent*>(&store.sysex.back()));
    } else {
      VstEvent e;
      std::memset(&e, 0, sizeof(e));
      e.type = in.ConsumeIntegral<VstInt32>();
      if (e.type == kVstMidiType || e.type == kVstSysExType) e.type = 2;
      e.byteSize = in.ConsumeIntegral<VstInt32>();
      e.deltaFrames = in.ConsumeIntegral<VstInt32>();
      for (char& b : e.data) b = static_cast<char>(in.ConsumeIntegral<uint8_t>());
      store.other.push_back(e);
      store.order.push_back(&store.other.back());
    }
  }
  const size_t count = store.order.size() * static_cast<size_t>(repeat);
  store.list.assign(2 + (count < 2 ? 2 : count), 0);
  VstEvents* events = reinterpret_cast<VstEvents*>(store.list.data());
  VstEvent** slots = &events->events[0];
  for (size_t i = 0; i < count; ++i) slots[i] = store.order[i % store.order.size()];
  events->numEvents = static_cast<VstInt32>(count);
  // Now and then a count that is zero although pointers follow, or a negative one.
  const int lie = in.ConsumeIntegralInRange<int>(0, 15);
  if (lie == 0) events->numEvents = 0;
  if (lie == 1) events->numEvents = -in.ConsumeIntegralInRange<VstInt32>(1, 1 << 30);
}

// A matrix edit as the editor makes it: plain stores into the current program, then the notification.
void EditMatrix(FuzzedDataProvider& in, VSTPlugin* plugin) {
  VSTPluginProgram& program = plugin->CurrentProgram();
  const int input = in.ConsumeIntegralInRange<int>(0, 127);
  const int output = in.ConsumeIntegralInRange<int>(0, 127);
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      program.routes[input][output >> 5] ^= 1u << (output & 31);
      break;
    case 1:
      program.channels[input][output] = in.ConsumeIntegral<uint16_t>();
      break;
    case 2:
      program.ccRoutes[input][output >> 5] ^= 1u << (output & 31);
      break;
    default:  // a whole row to every output on every channel: the widest fan-out
      for (int w = 0; w < 4; ++w) program.routes[input][w] = 0xFFFFFFFFu;
      for (int m = 0; m < 128; ++m) program.channels[input][m] = 0xFFFF;
      break;
  }
  plugin->setParameter(7, 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  VSTPlugin* plugin = FreshEngine();
  AEffect* effect = plugin->getAeffect();
  static float buffers[4][kMaxFrames];
  float* inputs[2] = {buffers[0], buffers[1]};
  float* outputs[2] = {buffers[2], buffers[3]};
  EventStore store;
  int steps = 0;
  while (in.remaining_bytes() > 0 && ++steps < 200) {
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
      case 1:
      case 2:
        BuildEvents(in, store);
        Dispatch(plugin, effProcessEvents, 0, 0, store.list.data());
        break;
      case 3:
      case 4:
        effect->processReplacing(effect, inputs, outputs, in.ConsumeIntegralInRange<int>(0, kMaxFrames));
        break;
      case 5:
        effect->process(effect, inputs, outputs, in.ConsumeIntegralInRange<int>(0, kMaxFrames));
        break;
      case 6:
        effect->setParameter(effect, in.ConsumeIntegralInRange<VstInt32>(-2, 13),
                             in.ConsumeFloatingPointInRange<float>(-0.5f, 1.5f));
        break;
      case 7:
        Dispatch(plugin, effSetProgram, 0, in.ConsumeIntegralInRange<VstInt32>(-1, 11));
        break;
      case 8:
        Dispatch(plugin, effMainsChanged, 0, in.ConsumeBool() ? 1 : 0);
        break;
      default:
        EditMatrix(in, plugin);
        break;
    }
  }
  // Let everything queued run out.
  Dispatch(plugin, effMainsChanged, 0, 1);
  for (int i = 0; i < 3; ++i) effect->processReplacing(effect, inputs, outputs, 64);
  return 0;
}
