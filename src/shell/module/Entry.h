// The start-up decision behind the exported entry point, with the system data passed in so that
// tests can run it against any machine description.
#pragma once

#include "platform/vst/AEffect.h"

namespace vela::system {
class VSystemData;
}

namespace vela::shell {

// Host thread. Returns the new instance's AEffect, or null (with the reason shown through VInfo).
AEffect* StartPlugin(audioMasterCallback audioMaster, vela::system::VSystemData& sd);

}  // namespace vela::shell
