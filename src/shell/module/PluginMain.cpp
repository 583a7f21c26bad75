// The exported entry points of the plug-in module. What the module is made of is installed at load time
// by InstallPluginParts (PluginParts.cpp); the load-time resources are built by LoadTime.
#include "platform/vst/AEffect.h"
#include "shell/module/Entry.h"
#include "shell/LoadTime.h"

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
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
