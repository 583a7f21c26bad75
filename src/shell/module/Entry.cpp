/*
 * Asks the host for its version, tests the machine, then builds the instance, each step running
 * only if the one before it passed. The constructor reports through status, which decides between
 * returning the effect, a silent null, and a null after a message to the user.
 */
#include "shell/module/Entry.h"

#include "data/datastring.h"
#include "engine/VSTPlugin.h"
#include "shell/VInfo.h"
#include "system/VSystemData.h"

namespace vela::shell {

AEffect* StartPlugin(audioMasterCallback audioMaster, vela::system::VSystemData& sd) {
  if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;

  int status = kStartOk;
  VSTPlugin* plugin = nullptr;
  if (!sd.Qualifies(false, false)) {
    sd.ErrorMessage(false, false);
    status = kStartSystemUnsupported;
  } else {
    sd.FeatureMessage();
    plugin = new VSTPlugin(audioMaster, status);
    if (status == kStartOk) return plugin->getAeffect();
    if (status == kStartRefusedQuietly) {
      delete plugin;
      return nullptr;
    }
  }

  vela::data::datastring<32, char> text;
  text.Append("Failed to load plugin").Append("\n(Reason: ");
  switch (status) {
    case kStartSystemUnsupported:
      text.Append("System not supported").Append("\nPlease check the requirements").Append(")");
      break;
    case kStartHostUnsupported:
      text.Append("Host not supported (").Append(plugin->PluginHostName()).Append(")").Append(")");
      break;
    default:
      text.Append("Internal Error").Append("\nPlease report to \n").Append("support@velaworks.example").Append(")");
      break;
  }
  VInfo(text.Text(), quillon::kProductName);
  // Comes after the message, which may read the host name from the instance. When the machine was
  // refused, plugin is still null and the delete does nothing.
  delete plugin;
  return nullptr;
}

}  // namespace vela::shell
