#include "MidiRoute.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quillon::host {

namespace {

// The records of one block's event list; SysEx dumps point into the messages of `in`.
struct BlockEvents {
  std::vector<VstMidiEvent> midi;
  std::vector<VstMidiSysexEvent> sysex;
  std::vector<VstEvent*> order;
};

void Capture(const VstEvents* events, int64_t blockStart, RouteResult& result) {
  ++result.sendCalls;
  if (!events) return;
  VstEvent* const* slots = &events->events[0];
  for (VstInt32 i = 0; i < events->numEvents; ++i) {
    const VstEvent* e = slots[i];
    if (!e) continue;
    TimedMidi timed;
    timed.frame = blockStart + e->deltaFrames;
    if (e->type == kVstMidiType) {
      const VstMidiEvent* midi = reinterpret_cast<const VstMidiEvent*>(e);
      const unsigned char* data = reinterpret_cast<const unsigned char*>(midi->midiData);
      const int length = MidiMessageLength(data[0]);
      timed.bytes.assign(data, data + (length ? length : 3));
    } else if (e->type == kVstSysExType) {
      const VstMidiSysexEvent* sysex = reinterpret_cast<const VstMidiSysexEvent*>(e);
      if (sysex->sysexDump && sysex->dumpBytes > 0)
        timed.bytes.assign(sysex->sysexDump, sysex->sysexDump + sysex->dumpBytes);
    } else {
      ++result.otherEventsOut;
      continue;
    }
    result.out.push_back(std::move(timed));
  }
}

}  // namespace

RouteResult RouteMidi(Plugin& plugin, const std::vector<TimedMidi>& in, const RouteSettings& settings) {
  const VstInt32 block = settings.blockSize > 0 ? settings.blockSize : 64;
  std::vector<const TimedMidi*> ordered;
  ordered.reserve(in.size());
  for (const TimedMidi& event : in)
    if (!event.bytes.empty()) ordered.push_back(&event);
  std::stable_sort(ordered.begin(), ordered.end(), [](const TimedMidi* a, const TimedMidi* b) { return a->frame < b->frame; });

  RouteResult result;
  int64_t blockStart = 0;
  plugin.SetEventsHook([&result, &blockStart](const VstEvents* events) { Capture(events, blockStart, result); });

  const int64_t lastFrame = ordered.empty() ? -1 : std::max<int64_t>(ordered.back()->frame, 0);
  const int64_t blocks = (lastFrame < 0 ? 0 : lastFrame / block + 1) + std::max(settings.tailBlocks, 0);
  std::vector<float> audio(static_cast<size_t>(block) * 4, 0.0f);
  float* inputs[2] = {audio.data(), audio.data() + block};
  float* outputs[2] = {audio.data() + 2 * block, audio.data() + 3 * block};

  const double rate = plugin.Options().sampleRate > 0 ? plugin.Options().sampleRate : 48000.0;
  const int64_t idleBlocks =
      std::max<int64_t>(std::max(settings.tailBlocks, 1), static_cast<int64_t>(std::ceil(std::min(std::max(settings.idleSeconds, 0.0), 1e6) * rate / block)));
  auto blockOf = [block](const TimedMidi* event) { return std::max<int64_t>(event->frame, 0) / block; };

  size_t next = 0;
  int64_t quiet = 0;  // blocks in a row with no input and no output
  BlockEvents list;
  for (int64_t b = 0; b < blocks;) {
    blockStart = b * block;
    const int64_t blockEnd = blockStart + block;
    list.midi.clear();
    list.sysex.clear();
    list.order.clear();
    size_t first = next;
    while (next < ordered.size() && std::max<int64_t>(ordered[next]->frame, 0) < blockEnd) ++next;
    // Reserve first: the list points into these vectors.
    list.midi.reserve(next - first);
    list.sysex.reserve(next - first);
    for (size_t i = first; i < next; ++i) {
      const TimedMidi& event = *ordered[i];
      const VstInt32 delta = static_cast<VstInt32>(std::max<int64_t>(event.frame, 0) - blockStart);
      if (event.bytes[0] == 0xF0 || event.bytes.size() > 3) {
        VstMidiSysexEvent sysex;
        std::memset(&sysex, 0, sizeof(sysex));
        sysex.type = kVstSysExType;
        sysex.byteSize = sizeof(VstMidiSysexEvent) - 8;
        sysex.deltaFrames = delta;
        sysex.dumpBytes = static_cast<VstInt32>(event.bytes.size());
        sysex.sysexDump = const_cast<char*>(reinterpret_cast<const char*>(event.bytes.data()));
        list.sysex.push_back(sysex);
        list.order.push_back(reinterpret_cast<VstEvent*>(&list.sysex.back()));
      } else {
        VstMidiEvent midi = MidiEvent(event.bytes[0], event.bytes.size() > 1 ? event.bytes[1] : 0,
                                      event.bytes.size() > 2 ? event.bytes[2] : 0, delta);
        list.midi.push_back(midi);
        list.order.push_back(reinterpret_cast<VstEvent*>(&list.midi.back()));
      }
    }
    const int sendsBefore = result.sendCalls;
    if (!list.order.empty()) {
      EventList events(list.order);
      plugin.SendEvents(events.Get());
    }
    plugin.ProcessReplacing(inputs, outputs, block);
    ++result.processed;
    ++b;
    quiet = (list.order.empty() && result.sendCalls == sendsBefore) ? quiet + 1 : 0;
    if (!settings.everyBlock && quiet >= idleBlocks) {
      const int64_t resume = next < ordered.size() ? blockOf(ordered[next]) : blocks;
      if (resume > b) b = resume;
    }
  }
  plugin.SetEventsHook(nullptr);
  result.blocks = blocks;
  return result;
}

}  // namespace quillon::host
