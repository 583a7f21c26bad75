// Parameters, programs and commands of the engine.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/VSTPlugin.h"
#include "shell/VEditorInterface.h"

namespace {
constexpr const char* kParameterNames[] = {"AC: Reset",   "AC: Clear",   "OP: Thru",
                                           "OP: PresetChange", "OP: Labels", "OP: Highlight"};
constexpr int kHostParameters = 6;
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
    case 0:
      return resetState ? 1.0f : 0.0f;
    case 1:
      return clearState ? 1.0f : 0.0f;
    case 2:
      return p.thru ? 1.0f : 0.0f;
    case 3:
      return p.presetChange ? 1.0f : 0.0f;
    case 4:
      return p.labels ? 1.0f : 0.0f;
    case 5:
      return p.highlight ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

void VSTPlugin::setParameter(VstInt32 index, float value) { ApplyParameter(index, value, false); }

void VSTPlugin::ApplyParameter(VstInt32 index, float value, bool audioThread) {
  if (!(value >= 0.0f && value <= 1.0f)) return;  // also refuses NaN
  const bool on = value > 0.5f;
  switch (index) {
    case 0:
      if (on == resetState) return;
      resetState = on;
      if (on) {
        VSTPluginProgram& p = CurrentProgram();
        p.SetIdentity();
        p.selectedNote = -1;
        flushPending = true;
      }
      break;
    case 1:
      if (on == clearState) return;
      clearState = on;
      if (on) {
        VSTPluginProgram& p = CurrentProgram();
        p.ClearMatrix();
        p.selectedNote = -1;
        flushPending = true;
      }
      break;
    case 2: {
      VSTPluginProgram& p = CurrentProgram();
      if (on == (p.thru != 0)) return;
      p.thru = on ? 1 : 0;
      if (!on) flushPending = true;
      break;
    }
    case 3:
    case 4:
    case 5: {
      const size_t offset = kGlobalOptionsOffset + static_cast<size_t>(index - 3);
      auto option = [offset](VSTPluginProgram& program) -> uint8_t& {
        return reinterpret_cast<uint8_t*>(&program)[offset];
      };
      if (on == (option(bank.programs[0]) != 0)) return;
      for (VSTPluginProgram& program : bank.programs) option(program) = on ? 1 : 0;
      break;
    }
    case 7:
    case 8:
    case 9:
    case 11:
      break;
    case 10: {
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
  std::strcpy(text, index >= 0 && index < kHostParameters ? kParameterNames[index] : "empty");
}

void VSTPlugin::getParameterDisplay(VstInt32 index, char* text) {
  if (index >= 0 && index < kHostParameters)
    std::strcpy(text, getParameter(index) > 0.5f ? "On" : "Off");
  else
    std::strcpy(text, "empty");
}

void VSTPlugin::getParameterLabel(VstInt32, char* text) { text[0] = 0; }

void VSTPlugin::setProgram(VstInt32 program) { ApplyProgram(program, false); }

void VSTPlugin::ApplyProgram(VstInt32 program, bool audioThread) {
  if (program < 0 || program > 9) return;
  curProgram = program;
  flushPending = true;  // also when it was already current
  NotifyAll(audioThread);
}

namespace {
// Names of loaded records may lack their NUL: copy at most 47 characters.
void CopyName(char* out, const char* name) {
  size_t n = strnlen(name, kProgramNameMax);
  std::memcpy(out, name, n);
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
  char name[kProgramNameSize] = {};
  CopyName(name, text);
  std::memcpy(p.name, name, sizeof(name));
  NotifyAll();
}

namespace {
// Everything of a program but its name and the global options.
void CopySelection(VSTPluginProgram& to, const VSTPluginProgram& from) {
  std::memcpy(reinterpret_cast<uint8_t*>(&to) + kProgramOptionsOffset,
              reinterpret_cast<const uint8_t*>(&from) + kProgramOptionsOffset, kProgramOptionsSize);
  to.selectedNote = from.selectedNote;
  std::memcpy(to.routes, from.routes, sizeof(to.routes));
  std::memcpy(to.channels, from.channels, sizeof(to.channels));
  std::memcpy(to.ccRoutes, from.ccRoutes, sizeof(to.ccRoutes));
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
