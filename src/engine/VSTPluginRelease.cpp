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

int VSTPlugin::EntryToRecord(const VSTPluginRecord& model, int channel, int note) {
  int entry = noteIndex.Find(channel, note);
  if (entry >= 0) {
    noteIndex.Touch(entry);  // merged; the entry's active byte stays as it is
    return entry;
  }
  entry = noteIndex.FirstFree();
  VSTPluginSoundingNote& s = soundingNotes[entry >= 0 ? entry : noteIndex.Oldest()];
  if (entry >= 0) {
    noteIndex.Bind(entry, channel, note);
  } else {
    // Table full: the pair struck longest ago is ended now, at this note-on's place in the block and before
    // its outputs (which may be the same notes), and its entry goes over to the new pair. Its own note-off
    // later finds nothing, as after any release; every other entry keeps its exact release.
    entry = noteIndex.Oldest();
    EndNotes(entry, model, outQueue);
    noteIndex.Rebind(entry, s.channel, s.note, channel, note);
  }
  s.channel = static_cast<uint8_t>(channel);
  s.note = static_cast<uint8_t>(note);
  s.active = 1;
  return entry;
}

template <typename Queue>
void VSTPlugin::EndNotes(int entry, const VSTPluginRecord& model, Queue& queue) {
  uint16_t* masks = soundingNotes[entry].mask;
  for (int w = 0; w < 2; ++w) {
    for (uint64_t outputs = noteIndex.outputs[entry][w]; outputs; outputs &= outputs - 1) {
      const int m = w * 64 + __builtin_ctzll(outputs);
      queue.NoteOffs(model, static_cast<unsigned>(m), masks[m]);
      masks[m] = 0;
    }
  }
}

template <typename Queue>
void VSTPlugin::ReleaseEntry(int entry, const VSTPluginRecord& model, Queue& queue) {
  EndNotes(entry, model, queue);
  VSTPluginSoundingNote& s = soundingNotes[entry];
  noteIndex.Unbind(entry, s.channel, s.note);
  s.channel = 0xFF;
  s.note = 0xFF;
  s.active = 0;
}

void VSTPlugin::ReleaseByNoteOff(const VstMidiEvent& e, int channel, int note) {
  const int entry = noteIndex.Find(channel, note);
  if (entry < 0) return;  // never routed, or already released
  ReleaseEntry(entry, VSTPluginRecord(e), outQueue);
}

void VSTPlugin::edit() {
  LockNotes();
  const VSTPluginRecord off(ReleaseTemplate());
  noteIndex.ForEachUsed([&](int entry) {
    ReleaseEntry(entry, off, flushQueue);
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
  const VSTPluginRecord off(ReleaseTemplate());
  for (int i = 0; i < count; ++i) {
    ReleaseEntry(entries[i], off, flushQueue);
  }
  noteLock.Unlock();
}
