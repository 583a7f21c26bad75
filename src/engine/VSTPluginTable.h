// The sounding-note table's operations on single entries: recording what a routed note-on starts, and
// ending one entry's notes. Inline here because routing calls them for every note event (a call per event
// was a tenth of the cycle) and the releases of many notes use them too. Every caller holds noteLock.
#pragma once

#include "engine/VSTPlugin.h"

template <typename F>
inline void VSTPlugin::ForEachStarted(int entry, F&& f) {
  uint16_t* masks = soundingNotes[entry].mask;
  auto half = [&](uint64_t outputs, unsigned base) {
    for (; outputs; outputs &= outputs - 1) {
      const unsigned m = base + static_cast<unsigned>(__builtin_ctzll(outputs));
      f(m, static_cast<unsigned>(masks[m]));
      masks[m] = 0;
    }
  };
  half(noteIndex.outputs[entry][0], 0);
  half(noteIndex.outputs[entry][1], 64);
}

template <typename Queue>
inline void VSTPlugin::EndNotes(int entry, const VSTPluginRecord& model, Queue& queue) {
  ForEachStarted(entry, [&](unsigned m, unsigned channels) { queue.NoteOffs(model, m, channels); });
}

// Into the cycle's output: one run of appends.
template <>
inline void VSTPlugin::EndNotes(int entry, const VSTPluginRecord& model, VSTPluginEventList<kOutQueueSize>& list) {
  VSTPluginWriter out = list.Writer();
  ForEachStarted(entry, [&](unsigned m, unsigned channels) { out.NoteOffs(model, m, channels); });
  list.Commit(out);
}

template <typename Queue>
inline void VSTPlugin::ReleaseEntry(int entry, const VSTPluginRecord& model, Queue& queue) {
  EndNotes(entry, model, queue);
  VSTPluginSoundingNote& s = soundingNotes[entry];
  noteIndex.Unbind(entry, s.channel, s.note);
  s.channel = 0xFF;
  s.note = 0xFF;
  s.active = 0;
}

inline int VSTPlugin::EntryToRecord(const VSTPluginRecord& model, int channel, int note) {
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
