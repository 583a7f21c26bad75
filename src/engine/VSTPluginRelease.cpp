// The sounding-note table: recording of routed note-ons and the three kinds of release. The table, its index
// and flushQueue are shared between the audio thread and releaseInputNote's caller: every user holds noteLock.
#include <algorithm>
#include <cstring>

#include "engine/VSTPlugin.h"

namespace {
// Release note-offs: type 1, byte size 24, delta frames 0, all else 0.
VstMidiEvent ReleaseTemplate() {
  VstMidiEvent e;
  std::memset(&e, 0, sizeof(e));
  e.type = kVstMidiType;
  e.byteSize = 24;
  return e;
}

constexpr int kNoteLockSpins = 4096;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
}  // namespace

void VSTPlugin::LockNotes() {
  // The holder on another thread releases one input note at most (bounded work); spinning keeps the audio
  // thread out of the kernel in that case. A holder that got preempted is waited for by the lock's yield.
  for (int spin = 0; spin < kNoteLockSpins; ++spin) {
    if (noteLock.TryLock()) return;
    CpuRelax();
  }
  noteLock.Lock();
}

void VSTPlugin::ClearScratch() {
  for (int w = 0; w < 2; ++w) ForEachBit(scratchOutputs[w], w * 64, [this](int m) { scratch.mask[m] = 0; });
  scratchOutputs[0] = scratchOutputs[1] = 0;
  scratch.channel = 0xFF;
  scratch.note = 0xFF;
  scratch.active = 0;
}

void VSTPlugin::RecordScratch() {
  const int channel = scratch.channel;
  const int note = scratch.note;
  int entry = noteIndex.Find(channel, note);
  if (entry >= 0) {
    // Merge: the entry's active byte stays as it is.
    VSTPluginSoundingNote& s = soundingNotes[entry];
    for (int w = 0; w < 2; ++w) {
      ForEachBit(scratchOutputs[w], w * 64, [&](int m) { s.mask[m] |= scratch.mask[m]; });
      noteIndex.outputs[entry][w] |= scratchOutputs[w];
    }
    return;
  }
  entry = noteIndex.FirstFree();
  if (entry < 0) return;  // table full: sent but not recorded
  // A free entry has all masks 0, so copying the started ones copies the whole scratch entry.
  VSTPluginSoundingNote& s = soundingNotes[entry];
  for (int w = 0; w < 2; ++w) {
    ForEachBit(scratchOutputs[w], w * 64, [&](int m) { s.mask[m] = scratch.mask[m]; });
    noteIndex.outputs[entry][w] = scratchOutputs[w];
  }
  s.channel = scratch.channel;
  s.note = scratch.note;
  s.active = 1;
  noteIndex.Bind(entry, channel, note);
}

template <typename Queue>
void VSTPlugin::PushNoteOffs(int entry, VstMidiEvent& model, Queue& queue) {
  const VSTPluginSoundingNote& s = soundingNotes[entry];
  for (int w = 0; w < 2; ++w) {
    ForEachBit(noteIndex.outputs[entry][w], w * 64, [&](int m) {
      ForEachBit(s.mask[m], 0, [&](int k) {
        model.midiData[0] = static_cast<char>(0x80 + k);
        model.midiData[1] = static_cast<char>(m);
        model.midiData[2] = 0;
        queue.push(model);
      });
    });
  }
}

void VSTPlugin::FreeEntry(int entry) {
  VSTPluginSoundingNote& s = soundingNotes[entry];
  for (int w = 0; w < 2; ++w) ForEachBit(noteIndex.outputs[entry][w], w * 64, [&](int m) { s.mask[m] = 0; });
  noteIndex.Unbind(entry, s.channel, s.note);
  s.channel = 0xFF;
  s.note = 0xFF;
  s.active = 0;
}

void VSTPlugin::ReleaseByNoteOff(VstMidiEvent& e, int channel, int note) {
  const int entry = noteIndex.Find(channel, note);
  if (entry < 0) return;  // never routed, or already released
  PushNoteOffs(entry, e, outQueue);
  FreeEntry(entry);
}

void VSTPlugin::edit() {
  LockNotes();
  VstMidiEvent off = ReleaseTemplate();
  noteIndex.ForEachUsed([&](int entry) {
    PushNoteOffs(entry, off, flushQueue);
    FreeEntry(entry);
  });
  noteLock.Unlock();
}

void VSTPlugin::releaseInputNote(int note) {
  if (note < 0 || note > 127) return;
  LockNotes();
  // At most one entry per channel holds the note; release them in table order.
  int entries[16];
  int count = 0;
  for (int channel = 0; channel < 16; ++channel) {
    const int entry = noteIndex.Find(channel, note);
    if (entry >= 0) entries[count++] = entry;
  }
  std::sort(entries, entries + count);
  VstMidiEvent off = ReleaseTemplate();
  for (int i = 0; i < count; ++i) {
    PushNoteOffs(entries[i], off, flushQueue);
    FreeEntry(entries[i]);
  }
  noteLock.Unlock();
}
