// Processing cycle, routing, releases and chunks: being built (engine work in progress).
#include "engine/VSTPlugin.h"

VstInt32 VSTPlugin::processEvents(VstEvents*) { return 0; }
void VSTPlugin::processReplacing(float**, float**, VstInt32) {}
void VSTPlugin::process(float**, float**, VstInt32) {}
void VSTPlugin::suspend() { VPlugin::suspend(); }
void VSTPlugin::resume() { VPlugin::resume(); }
void VSTPlugin::edit() {}
void VSTPlugin::releaseInputNote(int) {}
void VSTPlugin::midiInProcess() {}
void VSTPlugin::midiPostProcess() {}
VstInt32 VSTPlugin::getChunk(void** data, bool isPreset) {
  *data = isPreset ? static_cast<void*>(&CurrentProgram()) : static_cast<void*>(&bank);
  // The bank is ten program records, 10 * 36960 = 369600 bytes, one for each of programs 0 to 9.
  // The caller gets a pointer into the engine's own memory, so later changes show through it.
  return isPreset ? 36960 : 369600;
}
VstInt32 VSTPlugin::setChunk(void*, VstInt32, bool) { return 0; }
