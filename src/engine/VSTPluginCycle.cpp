// The processing cycle: event intake, routing, audio pass-through, one send per cycle and the two-cycle
// release handshake. Audio thread only; nothing here allocates or takes an OS lock.
#include <cstring>

#include "engine/VSTPlugin.h"

VstInt32 VSTPlugin::processEvents(VstEvents* events) {
  if (!events || events->numEvents <= 0) return 0;
  // The list is numEvents long, beyond the two entries its type declares. Only MIDI records are 32 bytes
  // of MIDI: system-exclusive and other kinds never reach the router. Beyond 1024 waiting events the
  // rest is dropped.
  inQueue.AppendMidi(&events->events[0], events->numEvents);
  return 0;
}

namespace {
bool AudioUsable(float** inputs, float** outputs, VstInt32 frames) {
  return frames > 0 && inputs && outputs && inputs[0] && inputs[1] && outputs[0] && outputs[1];
}
}  // namespace

void VSTPlugin::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
  if (suspended.load(std::memory_order_acquire)) return;
  midiInProcess();
  if (AudioUsable(inputs, outputs, sampleFrames)) {
    const size_t bytes = static_cast<size_t>(sampleFrames) * sizeof(float);
    for (int c = 0; c < 2; ++c)
      if (outputs[c] != inputs[c]) std::memmove(outputs[c], inputs[c], bytes);
  }
  midiPostProcess();
}

void VSTPlugin::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
  if (suspended.load(std::memory_order_acquire)) return;
  midiInProcess();
  if (AudioUsable(inputs, outputs, sampleFrames)) {
    for (int c = 0; c < 2; ++c) {
      const float* in = inputs[c];
      float* out = outputs[c];
      for (VstInt32 i = 0; i < sampleFrames; ++i) out[i] += in[i];
    }
  }
  midiPostProcess();
}

void VSTPlugin::midiPostProcess() {
  // Send: everything produced this cycle, oldest first, in one call; nothing for an empty cycle. The records
  // are sent where they were written; the pointers are laid again each time, so a host that wrote into the
  // list it was given cannot misdirect the next one.
  const int sent = outQueue.size();
  if (sent > 0) {
    VstMidiEvent* records = outQueue.data();
    for (int i = 0; i < sent; ++i) sendEvents.events[i] = reinterpret_cast<VstEvent*>(&records[i]);
    sendEvents.numEvents = sent;
    sendEvents.reserved = 0;
    sendVstEventsToHost(reinterpret_cast<VstEvents*>(&sendEvents));
    outQueue.clear();
  }

  // Release handshake: carried out at the end of the cycle that sees the request, its note-offs are sent
  // in the next cycle, and the request is cleared at that cycle's end.
  if (!flushPending.load(std::memory_order_acquire)) return;
  if (!flushQueued) {
    edit();
    if (flushPending.load(std::memory_order_acquire)) flushQueued = true;
  } else {
    flushPending.store(false, std::memory_order_release);
    flushQueued = false;
  }
}
