// The one reference model of routing, the sounding-note table and the cycle, in their plain form: linear
// first-match searches of the 256-entry table, a per-bit loop over the 128 outputs of a row and the 16
// channels of a mask, an age stamp per entry searched for the oldest when the table is full. The release
// tests check the engine against it event by event, and the benchmarks use it as the yardstick.
// It holds one program: no learning, no program bank; a Program Change that would switch programs only
// requests the release, as the switch would. Single-threaded: releaseInputNote and edits of `program`
// come between cycles.
#pragma once

#include "engine/VSTPlugin.h"

namespace quillon::reference {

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
  bool startsNotes(int note) const;
  void makeRoom(const VstMidiEvent& e, int channel, int note);
  void record(const VSTPluginSoundingNote& scratch);
  void pushNoteOffs(const VSTPluginSoundingNote& entry, bool toFlush, VstMidiEvent e);

  Sink sink;
  void* context;
  ReferenceQueue<kInQueueSize> inQueue;
  ReferenceQueue<kOutQueueSize> outQueue;
  ReferenceQueue<kFlushQueueSize> flushQueue;
  VSTPluginSoundingNote soundingNotes[kSoundingNotes];
  unsigned long struck[kSoundingNotes] = {};  // when each entry was last recorded into
  unsigned long strikes = 0;
  VSTPluginSoundingNote scratch;
  VSTPluginSendEvents sendEvents;
  VstMidiEvent sendBuffer[kOutQueueSize];
};

}  // namespace quillon::reference
