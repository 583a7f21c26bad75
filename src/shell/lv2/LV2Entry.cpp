// The DSP module's exported entry point: the LV2 descriptor and the state interface, each a thin call into
// Plugin. The engine's editor object is the relay (the UI module attaches the real editor to it).
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <cstring>

#include "shell/VPlugin.h"
#include "shell/lv2/LV2Plugin.h"
#include "shell/lv2/LV2Relay.h"

namespace quillon::lv2 {
namespace {

VEditorInterface* MakeRelay(VPlugin*, VGlobals*, int&) { return new EditorRelay(); }
// While the module loads, before the host can instantiate.
[[maybe_unused]] const bool installed = (VPlugin::editorFactory = &MakeRelay, true);

Plugin* Self(LV2_Handle handle) { return Plugin::FromHandle(handle); }

LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features) {
  // Only allocation can throw; an exception must not unwind into the host.
  try {
    Plugin* p = Plugin::Create(rate, bundle, features);
    return p ? p->Handle() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void ConnectPort(LV2_Handle h, uint32_t port, void* data) { Self(h)->ConnectPort(port, data); }
void Activate(LV2_Handle h) { Self(h)->Activate(); }
void Run(LV2_Handle h, uint32_t frames) { Self(h)->Run(frames); }
void Deactivate(LV2_Handle h) { Self(h)->Deactivate(); }
void Cleanup(LV2_Handle h) { delete Self(h); }

// State calls come from the host's threads; only allocation can throw, and it must not reach the host.
template <typename Call>
LV2_State_Status Guarded(Call call) {
  try {
    return call();
  } catch (...) {
    return LV2_STATE_ERR_UNKNOWN;
  }
}

LV2_State_Status Save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*) {
  return Guarded([&] { return Self(h)->Save(store, state); });
}

LV2_State_Status Restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                         const LV2_Feature* const*) {
  return Guarded([&] { return Self(h)->Restore(retrieve, state); });
}

const LV2_State_Interface kState = {&Save, &Restore};

const void* ExtensionData(const char* uri) {
  if (uri && std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
  return nullptr;
}

const LV2_Descriptor kDescriptor = {kPluginUri, &Instantiate, &ConnectPort, &Activate, &Run,
                                    &Deactivate, &Cleanup,     &ExtensionData};

}  // namespace
}  // namespace quillon::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &quillon::lv2::kDescriptor : nullptr;
}
