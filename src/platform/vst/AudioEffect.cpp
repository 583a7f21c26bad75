/*
 * Joins the C record a host works with to a C++ plug-in object. The constructor fills the record
 * with static functions and a pointer to the object; a host call enters one of them, which finds
 * the object through that pointer and calls the method of the same purpose. General requests go
 * through dispatcher, which checks arguments and picks the method by opcode. Calls to the host go
 * the other way, through audioMaster, which may be null.
 */
#include "platform/vst/AudioEffect.h"

#include <cstring>

namespace {
// Valid from the moment the constructor has stored object until effClose deletes the instance.
AudioEffect* self(AEffect* e) { return static_cast<AudioEffect*>(e->object); }
}  // namespace

AudioEffect::AudioEffect(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : audioMaster(master), numPrograms(programs), numParams(params) {
  // Zeroing comes first: it leaves the flags, the delay and the reserved fields at 0, and the
  // lines below set only what differs.
  std::memset(&cEffect, 0, sizeof(cEffect));
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = dispatchEffectClass;
  cEffect.process = processClass;
  cEffect.setParameter = setParameterClass;
  cEffect.getParameter = getParameterClass;
  cEffect.numPrograms = programs;
  cEffect.numParams = params;
  // Starting values of one input and two outputs.
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.ioRatio = 1.0f;
  cEffect.object = this;
  cEffect.uniqueID = VstFourCC('N', 'o', 'E', 'f');
  cEffect.version = 1;
  cEffect.processReplacing = processClassReplacing;
  cEffect.processDoubleReplacing = nullptr;  // advertised only with effFlagsCanDoubleReplacing
}

// The effect owns its editor, so one given to setEditor must not be deleted elsewhere while it is
// set.
AudioEffect::~AudioEffect() { delete editor; }

void AudioEffect::setEditor(AEffEditor* e) {
  editor = e;
  // The flag follows the pointer, so a host is told of an editor exactly when one is set; null
  // clears it.
  setFlag(effFlagsHasEditor, e != nullptr);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      // The record is a member and goes with the object, so nothing of either may be used after
      // this line; the result is a constant. The object has to come from new.
      delete this;  // the host never touches the record again
      return 1;
    case effSetProgram:
      // With 16 programs, 0 to 15 pass; 16 and -1 are ignored. The test runs on the full-width
      // value, before the cast could cut it.
      if (value >= 0 && value < numPrograms) setProgram(static_cast<VstInt32>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (ptr) setProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetProgramName:
      if (ptr) getProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetParamLabel:
      if (ptr) getParameterLabel(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamDisplay:
      if (ptr) getParameterDisplay(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamName:
      if (ptr) getParameterName(index, static_cast<char*>(ptr));
      return 0;
    case effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize(static_cast<VstInt32>(value));
      return 0;
    case effMainsChanged:
      if (value == 0)
        suspend();
      else
        resume();
      return 0;
    case effEditGetRect: {
      if (!editor || !ptr) return 0;
      ERect** rect = static_cast<ERect**>(ptr);
      // The editor writes the rectangle's address through ptr; the answer is 1 only if it reports
      // success.
      return editor->getRect(rect) ? 1 : 0;
    }
    case effEditOpen:
      return editor ? (editor->open(ptr) ? 1 : 0) : 0;
    case effEditClose:
      if (editor) editor->close();
      return 0;
    case effEditIdle:
      if (editor) editor->idle();
      return 0;
    case effGetChunk:
      if (!ptr) return 0;
      // A nonzero index selects the single program instead of the bank, here and in effSetChunk.
      return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
      // The size must be positive and fit VstInt32: 0x7fffffff is the largest accepted, and a
      // larger one would change in the cast.
      if (!ptr || value <= 0 || value > 0x7fffffff) return 0;
      return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
      // Zero tells the host that the request is not supported.
      return 0;
  }
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
  // The plug-in takes the value first, so it is already in place if the host asks for it during
  // the callback.
  setParameter(index, value);
  if (audioMaster) audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getMasterVersion() {
  // Version 1 stands for no host as well as for an answer of 0, so callers never get 0.
  VstInt32 version = 1;
  if (audioMaster) {
    version = static_cast<VstInt32>(audioMaster(&cEffect, audioMasterVersion, 0, 0, nullptr, 0.0f));
    if (!version) version = 1;  // old hosts answer 0
  }
  return version;
}

VstInt32 AudioEffect::getCurrentUniqueId() {
  return audioMaster ? static_cast<VstInt32>(audioMaster(&cEffect, audioMasterCurrentId, 0, 0, nullptr, 0.0f)) : 0;
}

void AudioEffect::masterIdle() {
  if (audioMaster) audioMaster(&cEffect, audioMasterIdle, 0, 0, nullptr, 0.0f);
}

// A C function pointer cannot hold a member function, so this and the functions below are static
// and take the object from the record.
VstIntPtr AudioEffect::dispatchEffectClass(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                           float opt) {
  return self(e)->dispatcher(opcode, index, value, ptr, opt);
}

float AudioEffect::getParameterClass(AEffect* e, VstInt32 index) { return self(e)->getParameter(index); }

void AudioEffect::setParameterClass(AEffect* e, VstInt32 index, float value) { self(e)->setParameter(index, value); }

// Accumulating form: the output is added to what the buffers already hold.
void AudioEffect::processClass(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
  self(e)->process(inputs, outputs, sampleFrames);
}

// Replacing form: the output overwrites the buffers.
void AudioEffect::processClassReplacing(AEffect* e, float** inputs, float** outputs, VstInt32 sampleFrames) {
  self(e)->processReplacing(inputs, outputs, sampleFrames);
}

void AudioEffect::processClassDoubleReplacing(AEffect* e, double** inputs, double** outputs, VstInt32 sampleFrames) {
  self(e)->processDoubleReplacing(inputs, outputs, sampleFrames);
}
