// The releases of many notes (all of them, or one input note on every channel) and noteLock; the operations
// on single entries are in VSTPluginTable.h. The table, its index and flushQueue are shared between the
// audio thread and releaseInputNote's caller: every user holds noteLock.
#include <algorithm>
#include <cstring>

#include "engine/VSTPlugin.h"
#include "engine/VSTPluginTable.h"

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

void VSTPlugin::ReleaseByNoteOff(const VstMidiEvent& e, int entry) {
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
