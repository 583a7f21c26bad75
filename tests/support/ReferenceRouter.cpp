/*
 * Routes MIDI notes through a grid of input notes against output notes and remembers what each
 * input started, so that its release ends exactly that. Events wait in a queue until the audio
 * block is processed; they are then routed into the out queue, the audio is copied through, and
 * the out queue goes to the sink in one call. Edits put their note-offs in a separate flush queue,
 * which joins the out queue only after the next block's own events.
 */
#include "ReferenceRouter.h"

namespace quillon::reference {

namespace {

// The release note-offs' record: a MIDI event of byte size 24, all else 0.
VstMidiEvent Template() {
  VstMidiEvent e{};
  e.type = kVstMidiType;
  e.byteSize = 24;
  return e;
}

// Column 37, for example, is bit 5 of word 1.
bool Bit(const uint32_t row[4], int m) { return (row[m / 32] >> (m % 32)) & 1u; }

}  // namespace

ReferenceRouter::ReferenceRouter(Sink sink, void* context) : sink(sink), context(context) {
  program.SetIdentity();
  program.selectedNote = -1;
  for (VSTPluginSoundingNote& entry : soundingNotes) entry.Free();
  scratch.Free();
  const VstMidiEvent blank = Template();
  for (VstMidiEvent& e : sendBuffer) e = blank;
  sendEvents.numEvents = 0;
  sendEvents.reserved = 0;
}

void ReferenceRouter::processEvents(const VstEvents* events) {
  // The events are reached through a pointer to the first slot because the list may be longer than
  // the array its struct declares.
  VstEvent* const* slots = &events->events[0];
  for (VstInt32 i = 0; i < events->numEvents; ++i) {
    const VstEvent* e = slots[i];
    if (e->type != kVstMidiType) continue;
    inQueue.push(*reinterpret_cast<const VstMidiEvent*>(e));
  }
}

void ReferenceRouter::processReplacing(float** inputs, float** outputs, int frames) {
  midiInProcess();
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < frames; ++i) outputs[c][i] = inputs[c][i];
  midiPostProcess();
}

void ReferenceRouter::midiInProcess() {
  scratch.Free();
  while (inQueue.count > 0) {
    VstMidiEvent e = *inQueue.pop();
    const int status = static_cast<unsigned char>(e.midiData[0]);
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;
    const int note = e.midiData[1] & 0x7F;
    const int velocity = static_cast<unsigned char>(e.midiData[2]);
    if (kind == 0x90 || kind == 0x80) {
      // Note-offs are dropped too: the flush releases everything in the table, so none of them is
      // needed.
      if (flushPending) continue;
      // A note-on with velocity 0 counts as a note-off.
      if (kind == 0x90 && (velocity & 0x7F) != 0)
        routeNoteOn(e, channel, note);
      else
        noteOff(e, channel, note);
    } else if (kind == 0xC0) {
      if (program.presetChange) {
        // Here the first data byte is a program number. Numbers above 9 are swallowed without a
        // flush, and none is passed on in this mode.
        if (note <= 9) flushPending = true;
      } else if (program.thru) {
        outQueue.push(e);
      }
    } else if (program.thru) {
      outQueue.push(e);
    }
  }
  while (flushQueue.count > 0) outQueue.push(*flushQueue.pop());
}

// A note routed only to controllers takes no table entry, so it must not push another one out.
bool ReferenceRouter::startsNotes(int note) const {
  for (int m = 0; m < 128; ++m)
    if (Bit(program.routes[note], m) && !Bit(program.ccRoutes[note], m)) return true;
  return false;
}

// A new pair that finds the table full ends the pair struck longest ago first, at the note-on's place.
void ReferenceRouter::makeRoom(const VstMidiEvent& e, int channel, int note) {
  for (int i = 0; i < kSoundingNotes; ++i)
    if (soundingNotes[i].channel == channel && soundingNotes[i].note == note) return;
  for (int i = 0; i < kSoundingNotes; ++i)
    if (soundingNotes[i].channel == 0xFF) return;
  int oldest = 0;
  for (int i = 1; i < kSoundingNotes; ++i)
    if (struck[i] < struck[oldest]) oldest = i;
  const VSTPluginSoundingNote copy = soundingNotes[oldest];
  // Freed before the new pair is recorded, so that record() finds this slot.
  soundingNotes[oldest].Free();
  pushNoteOffs(copy, false, e);
}

void ReferenceRouter::routeNoteOn(VstMidiEvent e, int channel, int note) {
  if (startsNotes(note)) makeRoom(e, channel, note);
  scratch.Free();
  scratch.channel = static_cast<uint8_t>(channel);
  scratch.note = static_cast<uint8_t>(note);
  for (int m = 0; m < 128; ++m) {
    if (!Bit(program.routes[note], m)) continue;
    const uint16_t mask = program.channels[note][m];
    auto send = [&](int k) {
      e.midiData[1] = static_cast<char>(m);
      // A controller cell sends the velocity as the value of controller m. It stays out of the
      // mask, since it has no note to release.
      if (Bit(program.ccRoutes[note], m)) {
        e.midiData[0] = static_cast<char>(0xB0 + k);
      } else {
        e.midiData[0] = static_cast<char>(0x90 + k);
        scratch.active = 1;
        scratch.mask[m] |= static_cast<uint16_t>(1u << k);
      }
      outQueue.push(e);
    };
    // Mask 0x0005 sends on channels 0 and 2; an empty mask keeps the input's channel.
    if (mask != 0) {
      for (int k = 0; k < 16; ++k)
        if ((mask >> k) & 1) send(k);
    } else {
      send(channel);
    }
  }
  if (scratch.active == 1) record(scratch);
}

void ReferenceRouter::record(const VSTPluginSoundingNote& s) {
  for (int i = 0; i < kSoundingNotes; ++i) {
    VSTPluginSoundingNote& entry = soundingNotes[i];
    if (entry.channel == s.channel && entry.note == s.note) {
      // A pair struck again before its release adds to its mask, so one note-off ends the notes of
      // both strikes even if the routes changed in between.
      for (int m = 0; m < 128; ++m)
        if (s.mask[m]) entry.mask[m] |= s.mask[m];
      struck[i] = ++strikes;
      return;
    }
  }
  for (int i = 0; i < kSoundingNotes; ++i) {
    if (soundingNotes[i].channel == 0xFF) {
      soundingNotes[i] = s;
      struck[i] = ++strikes;
      return;
    }
  }
}

void ReferenceRouter::pushNoteOffs(const VSTPluginSoundingNote& entry, bool toFlush, VstMidiEvent e) {
  for (int m = 0; m < 128; ++m) {
    if (!entry.mask[m]) continue;
    for (int k = 0; k < 16; ++k) {
      if (!((entry.mask[m] >> k) & 1)) continue;
      e.midiData[0] = static_cast<char>(0x80 + k);
      e.midiData[1] = static_cast<char>(m);
      e.midiData[2] = 0;
      if (toFlush)
        flushQueue.push(e);
      else
        outQueue.push(e);
    }
  }
}

// Works from the recorded mask, not the current routes, so a cell removed while its note sounds
// still gets its note-off. The copy of the incoming event keeps its timing.
void ReferenceRouter::noteOff(VstMidiEvent e, int channel, int note) {
  for (int i = 0; i < kSoundingNotes; ++i) {
    VSTPluginSoundingNote& entry = soundingNotes[i];
    if (entry.channel == channel && entry.note == note) {
      const VSTPluginSoundingNote copy = entry;
      entry.Free();
      pushNoteOffs(copy, false, e);
      return;
    }
  }
}

void ReferenceRouter::edit() {
  for (int i = 0; i < kSoundingNotes; ++i) {
    if (soundingNotes[i].channel == 0xFF) continue;
    pushNoteOffs(soundingNotes[i], true, Template());
    soundingNotes[i].Free();
  }
}

// Matches the note on every input channel, and leaves notes routable meanwhile, unlike a pending
// flush.
void ReferenceRouter::releaseInputNote(int note) {
  for (int i = 0; i < kSoundingNotes; ++i) {
    if (soundingNotes[i].note != note) continue;
    pushNoteOffs(soundingNotes[i], true, Template());
    soundingNotes[i].Free();
  }
}

void ReferenceRouter::midiPostProcess() {
  int n = 0;
  while (outQueue.count > 0) {
    sendBuffer[n] = *outQueue.pop();
    sendEvents.events[n] = reinterpret_cast<VstEvent*>(&sendBuffer[n]);
    ++n;
  }
  if (n > 0) {
    sendEvents.numEvents = n;
    sendEvents.reserved = 0;
    sink(context, reinterpret_cast<VstEvents*>(&sendEvents));
  }
  // A flush spans two blocks: the first queues the note-offs after its output has gone, the second
  // sends them and then lifts the block on notes.
  if (!flushPending) return;
  if (!flushQueued) {
    edit();
    if (flushPending) flushQueued = true;
  } else {
    flushPending = false;
    flushQueued = false;
  }
}

}  // namespace quillon::reference
