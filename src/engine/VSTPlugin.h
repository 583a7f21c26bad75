// The engine: ten programs with their routing matrices, the clipboard slot, and the run-time state of the
// processing cycle. Every table, queue and buffer is a fixed member; nothing is allocated after construction.
#pragma once

#include <atomic>

#include "engine/VSTPluginEventQueue.h"
#include "engine/VSTPluginProgram.h"
#include "engine/VSTPluginSoundingNote.h"
#include "shell/VPlugin.h"
#include "threading/VMutex.h"

constexpr int kInQueueSize = 1024;
constexpr int kOutQueueSize = 4096;
constexpr int kFlushQueueSize = 1024;
constexpr int kSoundingNotes = 256;

// The SDK's VstEvents shape with a 4096-entry array.
struct VSTPluginSendEvents {
  VstInt32 numEvents;
  VstIntPtr reserved;
  VstEvent* events[kOutQueueSize];
};

class VSTPlugin : public VPlugin {
 public:
  VSTPlugin(audioMasterCallback audioMaster, int& status);
  ~VSTPlugin() override;

  // Parameters, programs, commands. Host threads and the editor's idle thread.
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

  // Chunks. Host thread.
  VstInt32 getChunk(void** data, bool isPreset) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

  // Processing. Audio thread only.
  VstInt32 processEvents(VstEvents* events) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
  void suspend() override;
  void resume() override;

  // Releases. edit: audio thread; releaseInputNote: any thread.
  void edit();
  void releaseInputNote(int note);

  VSTPluginProgram& CurrentProgram() { return bank.programs[curProgram]; }
  VstInt32 CurrentProgramIndex() const { return curProgram; }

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
  bool resetState;
  bool clearState;
  VSTPluginSendEvents sendEvents;
  VstMidiEvent sendBuffer[kOutQueueSize];
  VSTPluginEventQueue<kInQueueSize> inQueue;
  VSTPluginEventQueue<kOutQueueSize> outQueue;
  VSTPluginEventQueue<kFlushQueueSize> flushQueue;
  VSTPluginSoundingNote soundingNotes[kSoundingNotes];

 protected:
  // Change notifications to the editor, only while its window is open.
  void NotifyIndexed(VstInt32 index);
  void NotifyAll();
  void midiInProcess();
  void midiPostProcess();
};
