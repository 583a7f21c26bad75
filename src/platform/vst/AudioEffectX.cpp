/*
 * Turns the host's VST 2.x opcodes into virtual calls and carries the plug-in's own requests back
 * to the host. The dispatcher unpacks the generic arguments, reduces bool answers to 1 or 0 and
 * leaves opcodes it does not list to AudioEffect. Requests run the other way through callHost,
 * which gives 0 when there is no host callback, so callers then see false, a null pointer or the
 * rate and block size already stored.
 */
#include "platform/vst/AudioEffectX.h"

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params) {}

VstPlugCategory AudioEffectX::getPlugCategory() {
  return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effProcessEvents:
      // A null ptr is answered with 0 here, so an override reached from the dispatcher can use the
      // pointer without testing it.
      return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
      // The range test comes first, so overrides see valid indexes only: with 6 parameters, 0 to 5
      // pass, while -1 and 6 answer 0.
      return (index >= 0 && index < numParams && canParameterBeAutomated(index)) ? 1 : 0;
    case effString2Parameter:
      return ptr ? (string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0) : 0;
    case effGetProgramNameIndexed:
      // The host sends the category in value and the program in index, hence the swapped order.
      return ptr ? (getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1 : 0) : 0;
    case effGetInputProperties:
      return ptr ? (getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0) : 0;
    case effGetOutputProperties:
      return ptr ? (getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0) : 0;
    case effGetPlugCategory:
      return getPlugCategory();
    case effSetBypass:
      return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
      return ptr ? (getEffectName(static_cast<char*>(ptr)) ? 1 : 0) : 0;
    case effGetVendorString:
      return ptr ? (getVendorString(static_cast<char*>(ptr)) ? 1 : 0) : 0;
    case effGetProductString:
      return ptr ? (getProductString(static_cast<char*>(ptr)) ? 1 : 0) : 0;
    case effGetVendorVersion:
      return getVendorVersion();
    case effCanDo:
      return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize:
      return getGetTailSize();
    case effGetVstVersion:
      return getVstVersion();
    case effEditKeyDown:
      // The third argument travels in the float opt and is cast back to an integer. Without an
      // editor the key counts as not handled.
      return (editor && editor->onKeyDown(index, static_cast<VstInt32>(value), static_cast<VstInt32>(opt))) ? 1 : 0;
    case effEditKeyUp:
      return (editor && editor->onKeyUp(index, static_cast<VstInt32>(value), static_cast<VstInt32>(opt))) ? 1 : 0;
    case effSetEditKnobMode:
      return (editor && editor->setKnobMode(static_cast<VstInt32>(value))) ? 1 : 0;
    case effStartProcess:
      return startProcess();
    case effStopProcess:
      return stopProcess();
    case effSetProcessPrecision:
      return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels:
      return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels:
      return getNumMidiOutputChannels();
    default:
      // effClose also leaves through here and the base then deletes the object, so no member may
      // be touched after this call.
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
  // Only an answer of exactly 1 counts as accepted, unlike the helpers below that take any
  // non-zero value.
  return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::wantEvents(VstInt32 filter) { return callHost(audioMasterWantMidi, 0, filter) == 1; }

bool AudioEffectX::getHostVendorString(char* text) {
  return callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
  return callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

VstInt32 AudioEffectX::getHostVendorVersion() { return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion)); }

VstInt32 AudioEffectX::canHostDo(char* text) { return static_cast<VstInt32>(callHost(audioMasterCanDo, 0, 0, text)); }

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
  return callHost(audioMasterSizeWindow, width, height) != 0;
}

void* AudioEffectX::getDirectory() { return reinterpret_cast<void*>(callHost(audioMasterGetDirectory)); }

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
  // The host returns the address as an integer; 0 becomes a null pointer, so test it before
  // reading.
  return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

bool AudioEffectX::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

float AudioEffectX::updateSampleRate() {
  VstIntPtr rate = callHost(audioMasterGetSampleRate);
  // An answer of 0 or less keeps the stored rate: 44100 stays 44100. The member is written
  // directly, so a setSampleRate override does not run.
  if (rate > 0) sampleRate = static_cast<float>(rate);
  return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize() {
  VstIntPtr size = callHost(audioMasterGetBlockSize);
  if (size > 0) blockSize = static_cast<VstInt32>(size);
  return blockSize;
}
