// The engine: ten programs with their routing matrices, the clipboard slot, and the run-time state of the
// processing cycle. Every table, queue and buffer is a fixed member; nothing is allocated after construction.
#pragma once

#include <atomic>

#include "engine/VSTPluginEventQueue.h"
#include "engine/VSTPluginNoteIndex.h"
#include "engine/VSTPluginEventList.h"
#include "engine/VSTPluginProgram.h"
#include "engine/VSTPluginSoundingNote.h"
#include "shell/VPlugin.h"
#include "threading/VMutex.h"
#include "threading/VRelaxed.h"

constexpr int kInQueueSize = 1024;
constexpr int kOutQueueSize = 4096;
constexpr int kFlushQueueSize = 1024;
constexpr int kSoundingNotes = 256;

// The SDK's VstEvents shape with a 4096-entry array; entry i points at output record i.
struct VSTPluginSendEvents {
  VstInt32 numEvents;
  VstIntPtr reserved;
  VstEvent* events[kOutQueueSize];
};

// The parameter indices. 0..5 are the switches hosts see and automate; the editor passes 7, 8, 9 and 11 to
// setParameter as notices (the engine changes nothing and they come back as RefreshControls of the same
// index); 10 releases one input note. RefreshControls(kRefreshAll) brings every control up to date.
enum VSTPluginParameter : VstInt32 {
  kRefreshAll = -1,
  kParamReset = 0,
  kParamClear = 1,
  kParamThru = 2,
  kParamPresetChange = 3,
  kParamLabels = 4,
  kParamHighlight = 5,
  kHostParameterCount = 6,
  kNoticeEditingCell = 7,  // the editing cell, its channels or its note displays
  kNoticeConversion = 8,   // the editing cell's controller conversion
  kNoticeLearn = 9,        // the engine captured a note to learn
  kParamReleaseNote = 10,  // value * 127: the input note whose sounding outputs end
  kNoticeSpare = 11,       // accepted, shown nowhere
};

class VSTPlugin : public VPlugin {
 public:
  VSTPlugin(audioMasterCallback audioMaster, int& status);
  ~VSTPlugin() override;

  // Parameters, programs, commands. Host threads (the audio thread too, for automation) and the editor's
  // idle thread; no engine lock except noteLock for setParameter(10), which releases one input note at
  // once. Releases of all notes are only requested here. The editor is notified after the flag test under
  // the plug-in's mutex (see NotifyIndexed).
  float getParameter(VstInt32 index) override;
  void setParameter(VstInt32 index, float value) override;
  void getParameterName(VstInt32 index, char* text) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterLabel(VstInt32 index, char* text) override;
  void setProgram(VstInt32 program) override;
  void getProgramName(char* text) override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  void setProgramName(char* text) override;
  void copySelProgram();
  void pasteSelProgram();

  // Chunks. Host thread. getChunk hands out the engine's own records (no copy). setChunk: 1 when loaded
  // (also a longer chunk, with the newer-version message through VInfo), then the program current at that
  // moment is selected again (a Program Change that came in meanwhile stays); 0 for a shorter one or null
  // data, nothing changed.
  VstInt32 getChunk(void** data, bool isPreset) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

  // Processing. Audio thread only, one call at a time. processEvents copies the host's MIDI events into
  // inQueue (other event types are skipped; beyond 1024 waiting events the rest are dropped) and returns 0.
  // processReplacing copies the audio, process adds it; both run one cycle and hand the produced events to
  // the host in one audioMasterProcessEvents call (none when nothing was produced; beyond 4096 events in a
  // cycle the rest are dropped). While suspended a cycle does nothing and received events wait.
  VstInt32 processEvents(VstEvents* events) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;

  // Releases; note-offs go to flushQueue (dropped when it is full, the entries are freed all the same) and
  // are sent in the next cycle after its routed events. edit: all sounding notes, audio thread (end of a
  // cycle). releaseInputNote: every entry of one input note (0..127, others ignored), any thread.
  void edit();
  void releaseInputNote(int note);

  // The current program; a Program Change on the audio thread writes the index (relaxed, any thread).
  VSTPluginProgram& CurrentProgram() { return bank.programs[CurrentProgramIndex()]; }
  VstInt32 CurrentProgramIndex() const { return vela::threading::LoadRelaxed(curProgram); }
  VstInt32 getProgram() override { return CurrentProgramIndex(); }

  // --- data, in the order and form the editor and the chunk reader rely on ---
  VSTPluginProgramBank bank;
  VSTPluginProgram clipboard;
  bool clipboardValid;
  std::atomic<bool> flushPending;
  bool flushQueued;
  vela::threading::VMutexID noteLock;
  int32_t learnInChannel, learnInNote;
  int32_t learnOutChannel, learnOutNote;
  std::atomic<bool> learnActive;
  bool learnHaveInput;
  bool resetState;  // parameters 0 and 1; relaxed accesses (host threads and automation)
  bool clearState;
  VSTPluginSendEvents sendEvents;
  VSTPluginEventList<kInQueueSize> inQueue;
  // The cycle's output records, sent as they are: they are also the send buffer.
  VSTPluginEventList<kOutQueueSize> outQueue;
  VSTPluginEventQueue<kFlushQueueSize> flushQueue;
  VSTPluginSoundingNote soundingNotes[kSoundingNotes];
  // Beside the table: pair -> entry, free entries, started outputs per entry, age (see VSTPluginNoteIndex).
  VSTPluginNoteIndex noteIndex;

 protected:
  // Change notifications to the editor, only while its window is open. The audio thread passes lockFree
  // and never waits for the editor's lock; other threads read the flag under it.
  void NotifyIndexed(VstInt32 index, bool lockFree = false);
  void NotifyAll(bool lockFree = false);
  // setParameter and setProgram with the caller's notification path.
  void ApplyParameter(VstInt32 index, float value, bool audioThread);
  void ApplyProgram(VstInt32 program, bool audioThread);

  // The cycle's stages: routing of inQueue plus the waiting release note-offs into outQueue; then the send
  // and the release handshake.
  void midiInProcess();
  void midiPostProcess();

 private:
  // Routing of one event (noteLock held).
  void HandleEvent(const VstMidiEvent& e);
  void RouteNoteOn(const VstMidiEvent& e, int channel, int note);
  void Learn(int channel, int note);

  // The sounding-note table (noteLock held).
  // The entry that records what a note-on of the pair starts: its own, else the first free one, else the
  // oldest one, whose notes are ended first (note-offs built on the note-on's record, into outQueue) so
  // that none is left that nothing could end.
  int EntryToRecord(const VSTPluginRecord& model, int channel, int note);
  // The note-off e releases the entry its pair found (note-offs built on e, into outQueue).
  void ReleaseByNoteOff(const VstMidiEvent& e, int entry);
  // Sends the entry's note-offs built on model (output notes ascending, channels ascending within each)
  // and clears its masks; ReleaseEntry then frees it, also when some of them did not fit.
  template <typename Queue>
  void EndNotes(int entry, const VSTPluginRecord& model, Queue& queue);
  // f(output note, its channels) for every started output, ascending; each mask is cleared after.
  template <typename F>
  void ForEachStarted(int entry, F&& f);
  template <typename Queue>
  void ReleaseEntry(int entry, const VSTPluginRecord& model, Queue& queue);

  // noteLock for any thread: spins a bounded while (no system call), then waits in the lock's own way.
  void LockNotes();
};
