// Parameters, programs and commands of the engine.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/VSTPlugin.h"
#include "shell/VEditorInterface.h"

using vela::threading::LoadRelaxed;
using vela::threading::StoreRelaxed;

namespace {
constexpr const char* kParameterNames[kHostParameterCount] = {"AC: Reset",        "AC: Clear",  "OP: Thru",
                                                              "OP: PresetChange", "OP: Labels", "OP: Highlight"};
// The program byte of a global option (kParamPresetChange, kParamLabels, kParamHighlight).
uint8_t VSTPluginProgram::*GlobalOption(VstInt32 index) {
  switch (index) {
    case kParamPresetChange:
      return &VSTPluginProgram::presetChange;
    case kParamLabels:
      return &VSTPluginProgram::labels;
    default:
      return &VSTPluginProgram::highlight;
  }
}
}  // namespace

void VSTPlugin::NotifyIndexed(VstInt32 index, bool lockFree) {
  // Flag read under the lock (or as an atomic on the audio thread), call made after releasing it.
  if (EditorOpen(lockFree)) editor->postUpdateIndexed(index);
}

void VSTPlugin::NotifyAll(bool lockFree) {
  if (EditorOpen(lockFree)) editor->postUpdate();
}

float VSTPlugin::getParameter(VstInt32 index) {
  const VSTPluginProgram& p = CurrentProgram();
  switch (index) {
    case kParamReset:
      return LoadRelaxed(resetState) ? 1.0f : 0.0f;
    case kParamClear:
      return LoadRelaxed(clearState) ? 1.0f : 0.0f;
    case kParamThru:
      return LoadRelaxed(p.thru) ? 1.0f : 0.0f;
    case kParamPresetChange:
      return LoadRelaxed(p.presetChange) ? 1.0f : 0.0f;
    case kParamLabels:
      return LoadRelaxed(p.labels) ? 1.0f : 0.0f;
    case kParamHighlight:
      return LoadRelaxed(p.highlight) ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

void VSTPlugin::setParameter(VstInt32 index, float value) { ApplyParameter(index, value, false); }

void VSTPlugin::ApplyParameter(VstInt32 index, float value, bool audioThread) {
  if (!(value >= 0.0f && value <= 1.0f)) return;  // also refuses NaN
  const bool on = value > 0.5f;
  switch (index) {
    case kParamReset:
      if (on == LoadRelaxed(resetState)) return;
      StoreRelaxed(resetState, on);
      if (on) {
        VSTPluginProgram& p = CurrentProgram();
        p.SetIdentity();
        StoreRelaxed(p.selectedNote, -1);
        flushPending = true;
      }
      break;
    case kParamClear:
      if (on == LoadRelaxed(clearState)) return;
      StoreRelaxed(clearState, on);
      if (on) {
        VSTPluginProgram& p = CurrentProgram();
        p.ClearMatrix();
        StoreRelaxed(p.selectedNote, -1);
        flushPending = true;
      }
      break;
    case kParamThru: {
      VSTPluginProgram& p = CurrentProgram();
      if (on == (LoadRelaxed(p.thru) != 0)) return;
      StoreRelaxed(p.thru, on ? 1 : 0);
      if (!on) flushPending = true;
      break;
    }
    case kParamPresetChange:
    case kParamLabels:
    case kParamHighlight: {
      uint8_t VSTPluginProgram::*const option = GlobalOption(index);
      // Written unless every program holds the value already: a program chunk may have given the current
      // program another value than program 0's, and the host's write must still take.
      bool held = true;
      for (VSTPluginProgram& program : bank.programs) held = held && on == (LoadRelaxed(program.*option) != 0);
      if (held) return;
      for (VSTPluginProgram& program : bank.programs) StoreRelaxed(program.*option, on ? 1 : 0);
      break;
    }
    case kNoticeEditingCell:
    case kNoticeConversion:
    case kNoticeLearn:
    case kNoticeSpare:
      break;
    case kParamReleaseNote: {
      // Nearest note, exact halves upwards (0.5 gives 64); the product is taken in single precision.
      const float scaled = value * 127.0f;
      releaseInputNote(static_cast<int>(std::lround(scaled)));
      break;
    }
    default:
      return;
  }
  NotifyIndexed(index, audioThread);
}

void VSTPlugin::getParameterName(VstInt32 index, char* text) {
  std::strcpy(text, index >= 0 && index < kHostParameterCount ? kParameterNames[index] : "empty");
}

void VSTPlugin::getParameterDisplay(VstInt32 index, char* text) {
  if (index >= 0 && index < kHostParameterCount)
    std::strcpy(text, getParameter(index) > 0.5f ? "On" : "Off");
  else
    std::strcpy(text, "empty");
}

void VSTPlugin::getParameterLabel(VstInt32, char* text) { text[0] = 0; }

void VSTPlugin::setProgram(VstInt32 program) { ApplyProgram(program, false); }

void VSTPlugin::ApplyProgram(VstInt32 program, bool audioThread) {
  if (program < 0 || program > 9) return;
  StoreRelaxed(curProgram, program);
  flushPending = true;  // also when it was already current
  NotifyAll(audioThread);
}

namespace {
// Names of loaded records may lack their NUL: copy at most 47 characters. The editor reads names while
// a host thread writes them: one relaxed access per character.
void CopyName(char* out, const char (&name)[kProgramNameSize]) {
  int n = 0;
  for (; n < kProgramNameMax; ++n) {
    const char c = LoadRelaxed(name[n]);
    if (!c) break;
    out[n] = c;
  }
  out[n] = 0;
}
}  // namespace

void VSTPlugin::getProgramName(char* text) { CopyName(text, CurrentProgram().name); }

bool VSTPlugin::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
  if (index < 0 || index >= kNumPrograms) return false;
  CopyName(text, bank.programs[index].name);
  return true;
}

void VSTPlugin::setProgramName(char* text) {
  VSTPluginProgram& p = CurrentProgram();
  const size_t n = strnlen(text, kProgramNameMax);
  for (size_t i = 0; i < sizeof(p.name); ++i) StoreRelaxed(p.name[i], i < n ? text[i] : 0);
  NotifyAll();
}

namespace {
// Everything of a program but its name and the global options.
void CopySelection(VSTPluginProgram& to, const VSTPluginProgram& from) {
  StoreRelaxed(to.thru, LoadRelaxed(from.thru));
  for (size_t i = 0; i < sizeof(to.programReserved); ++i)
    StoreRelaxed(to.programReserved[i], LoadRelaxed(from.programReserved[i]));
  StoreRelaxed(to.selectedNote, LoadRelaxed(from.selectedNote));
  to.CopyMatrix(from);
}
}  // namespace

void VSTPlugin::copySelProgram() {
  CopySelection(clipboard, CurrentProgram());
  clipboardValid = true;
}

void VSTPlugin::pasteSelProgram() {
  if (!clipboardValid) return;
  CopySelection(CurrentProgram(), clipboard);
  flushPending = true;
  NotifyAll();
}
