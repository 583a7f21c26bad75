/*
 * Puts the engine into its starting state, with numbered identity programs, empty queues and no
 * sounding notes, and on destruction takes the editor down first.
 */
#include "engine/VSTPlugin.h"

#include <cstdio>
#include <cstring>

VSTPlugin::VSTPlugin(audioMasterCallback audioMaster, int& status)
    : VPlugin(audioMaster, status),
      clipboardValid(false),
      flushPending(false),
      flushQueued(false),
      learnInChannel(-1),
      learnInNote(-1),
      learnOutChannel(-1),
      learnOutNote(-1),
      learnActive(false),
      learnHaveInput(false),
      resetState(false),
      clearState(false) {
  for (int i = 0; i < kNumPrograms; ++i) {
    VSTPluginProgram& p = bank.programs[i];
    std::memset(p.name, 0, sizeof(p.name));
    // The zero pads one-digit numbers: index 0 gives 01, index 9 gives 10.
    std::snprintf(p.name, sizeof(p.name), i < 9 ? "0%i - empty preset" : "%i - empty preset", i + 1);
    p.thru = 0;
    std::memset(p.programReserved, 0, sizeof(p.programReserved));
    p.presetChange = p.labels = p.highlight = 0;
    std::memset(p.globalReserved, 0, sizeof(p.globalReserved));
    p.selectedNote = -1;
    p.SetIdentity();
  }
  sendEvents.numEvents = 0;
  sendEvents.reserved = 0;
  // Setting the pointers once is enough, because outQueue is a fixed member whose records stay in
  // place.
  for (int i = 0; i < kOutQueueSize; ++i) sendEvents.events[i] = reinterpret_cast<VstEvent*>(&outQueue.data()[i]);
  for (VSTPluginSoundingNote& s : soundingNotes) s.Free();
  noteIndex.Reset();
}

VSTPlugin::~VSTPlugin() {
  // Before any member goes: the editor's refreshes and timers read the engine.
  DestroyEditor();
  if (noteLock.IsLocked()) noteLock.Unlock();
}
