// A literal, unoptimised rendering of the routing, sounding-note and cycle algorithms as they are
// written down: linear first-match searches of the 256-entry table, a per-bit loop over the 128
// outputs of a row and the 16 channels of a mask. It exists only as the yardstick the benchmarks
// compare the engine with, and to check that both produce the same events for the same input.
// It holds one program (what the benchmark cases need): no learning, no program bank; a Program
// Change that would switch programs only requests the release, as the switch would.
#pragma once

#include "engine/VSTPlugin.h"

namespace quillon::bench {

template <int Capacity>
struct ReferenceQueue {
  int writePos = 0, readPos = 0, count = 0;
  VstMidiEvent entries[Capacity];

  void push(const VstMidiEvent& e) {
    if (count >= Capacity) return;
    ++count;
    entries[writePos] = e;
    writePos = writePos + 1 == Capacity ? 0 : writePos + 1;
  }
  const VstMidiEvent* pop() {
    if (count <= 0) return nullptr;
    --count;
    const VstMidiEvent* e = &entries[readPos];
    readPos = readPos + 1 == Capacity ? 0 : readPos + 1;
    return e;
  }
};

class ReferenceRouter {
 public:
  // Receives each cycle's list, as audioMasterProcessEvents would.
  using Sink = void (*)(void* context, const VstEvents* events);
  ReferenceRouter(Sink sink, void* context);

  VSTPluginProgram program;  // the current program; written directly, like the editor does
  bool flushPending = false;
  bool flushQueued = false;

  void processEvents(const VstEvents* events);
  void processReplacing(float** inputs, float** outputs, int frames);
  void edit();
  void releaseInputNote(int note);

 private:
  void midiInProcess();
  void midiPostProcess();
  void routeNoteOn(VstMidiEvent e, int channel, int note);
  void noteOff(VstMidiEvent e, int channel, int note);
  void record(const VSTPluginSoundingNote& scratch);
  void pushNoteOffs(const VSTPluginSoundingNote& entry, bool toFlush, VstMidiEvent e);

  Sink sink;
  void* context;
  ReferenceQueue<kInQueueSize> inQueue;
  ReferenceQueue<kOutQueueSize> outQueue;
  ReferenceQueue<kFlushQueueSize> flushQueue;
  VSTPluginSoundingNote soundingNotes[kSoundingNotes];
  VSTPluginSoundingNote scratch;
  VSTPluginSendEvents sendEvents;
  VstMidiEvent sendBuffer[kOutQueueSize];
};

}  // namespace quillon::bench
