// The VST 2.x extension of the base plug-in class: events, identity, capabilities and host queries.
#pragma once

#include "platform/vst/AudioEffect.h"

class AudioEffectX : public AudioEffect {
 public:
  AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  // Audio thread: the host's event list for the next process call.
  virtual VstInt32 processEvents(VstEvents* /*events*/) { return 0; }

  virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) { return false; }
  virtual bool getInputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
  virtual bool getOutputProperties(VstInt32 /*index*/, VstPinProperties* /*properties*/) { return false; }
  virtual VstPlugCategory getPlugCategory();
  virtual bool getEffectName(char* /*name*/) { return false; }
  virtual bool getVendorString(char* /*text*/) { return false; }
  virtual bool getProductString(char* /*text*/) { return false; }
  virtual VstInt32 getVendorVersion() { return 0; }
  virtual VstInt32 canDo(char* /*text*/) { return 0; }
  virtual VstInt32 getVstVersion() { return 2400; }
  virtual VstInt32 getGetTailSize() { return 0; }
  virtual VstInt32 getNumMidiInputChannels() { return 0; }
  virtual VstInt32 getNumMidiOutputChannels() { return 0; }
  virtual VstInt32 startProcess() { return 0; }
  virtual VstInt32 stopProcess() { return 0; }
  virtual bool setProcessPrecision(VstInt32 precision) { return precision == 0; }  // 32-bit only
  virtual bool setBypass(bool /*onOff*/) { return false; }

  void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
  void noSoundInStop(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

  // Host helpers. sendVstEventsToHost is called on the audio thread; it returns the host's answer.
  bool sendVstEventsToHost(VstEvents* events);
  bool wantEvents(VstInt32 filter = 1);
  bool getHostVendorString(char* text);   // text: at least 64 bytes
  bool getHostProductString(char* text);  // text: at least 64 bytes
  VstInt32 getHostVendorVersion();
  VstInt32 canHostDo(char* text);  // 1 yes, 0 don't know, -1 no
  bool sizeWindow(VstInt32 width, VstInt32 height);
  void* getDirectory();
  bool ioChanged();
  VstTimeInfo* getTimeInfo(VstInt32 filter);
  bool updateDisplay();
  bool beginEdit(VstInt32 index);
  bool endEdit(VstInt32 index);
  float updateSampleRate();
  VstInt32 updateBlockSize();

 protected:
  VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
  }
};
