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

int VSTPlugin::EntryToRecord(const VstMidiEvent& e, int channel, int note) {
  int entry = noteIndex.Find(channel, note);
  if (entry >= 0) {
    noteIndex.Touch(entry);  // merged; the entry's active byte stays as it is
    return entry;
  }
  entry = noteIndex.FirstFree();
  if (entry < 0) {
    // Table full: the pair struck longest ago is ended now, at this note-on's place in the block and before
    // its outputs (which may be the same notes), and its entry is reused. Its own note-off later finds
    // nothing, as after any release; every other entry keeps its exact release.
    entry = noteIndex.Oldest();
    PushNoteOffs(entry, VSTPluginRecord(e), outQueue);
    FreeEntry(entry);
  }
  VSTPluginSoundingNote& s = soundingNotes[entry];
  s.channel = static_cast<uint8_t>(channel);
  s.note = static_cast<uint8_t>(note);
  s.active = 1;
  noteIndex.Bind(entry, channel, note);
  return entry;
}

template <typename Queue>
void VSTPlugin::PushNoteOffs(int entry, const VSTPluginRecord& model, Queue& queue) {
  const VSTPluginSoundingNote& s = soundingNotes[entry];
  for (int w = 0; w < 2; ++w) {
    ForEachBit(noteIndex.outputs[entry][w], w * 64, [&](int m) {
      ForEachBit(s.mask[m], 0, [&](int k) { queue.NoteOff(model, 0x80 + k, m); });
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

void VSTPlugin::ReleaseByNoteOff(const VstMidiEvent& e, int channel, int note) {
  const int entry = noteIndex.Find(channel, note);
  if (entry < 0) return;  // never routed, or already released
  PushNoteOffs(entry, VSTPluginRecord(e), outQueue);
  FreeEntry(entry);
}

void VSTPlugin::edit() {
  LockNotes();
  const VSTPluginRecord off(ReleaseTemplate());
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
  const VSTPluginRecord off(ReleaseTemplate());
  for (int i = 0; i < count; ++i) {
    PushNoteOffs(entries[i], off, flushQueue);
    FreeEntry(entries[i]);
  }
  noteLock.Unlock();
}
