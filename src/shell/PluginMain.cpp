// The exported entry points of the plug-in module and what the library prepares at load time.
#include "editor/VPluginEditor.h"
#include "platform/vst/AEffect.h"
#include "shell/Entry.h"
#include "shell/LoadTime.h"
#include "shell/VPlugin.h"

namespace {
VEditorInterface* MakeEditor(VPlugin* plugin, VGlobals* globals, int& status) {
  return new VPluginEditor(plugin, globals, status);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
  VPlugin::editorFactory = &MakeEditor;
  // Only allocation can throw; an exception must not unwind into the host's C code.
  try {
    return vela::shell::StartPlugin(audioMaster, vela::shell::LoadTime::Instance().SystemData());
  } catch (...) {
    return nullptr;
  }
}

// Older hosts look the entry up as "main"; C++ reserves that name, so the alias is made at symbol level.
extern "C" __attribute__((visibility("default"), alias("VSTPluginMain"))) AEffect* LegacyMain(
    audioMasterCallback audioMaster) __asm__("main");
