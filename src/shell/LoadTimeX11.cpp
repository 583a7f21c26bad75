#include "shell/LoadTime.h"

namespace vela::shell {

namespace {
// Built during static initialisation of the module, before the host can call the entry point.
[[maybe_unused]] LoadTime& loadTime = LoadTime::Instance();
}  // namespace

LoadTime& LoadTime::Instance() {
  static LoadTime instance;
  return instance;
}

LoadTime::LoadTime() {
  // The toolkit opens the load-time display here (before the system data) once it exists.
  systemData = new vela::system::VSystemData();
  systemData->getOSInfos();
  systemData->getCPUInfos();
  systemData->getDisplayInfos();
  // The static drawing data (pens, brushes, fonts, colour table) is built here after the system data.
}

LoadTime::~LoadTime() {
  // Reverse order: static drawing data, system data, then the load-time display.
  delete systemData;
}

}  // namespace vela::shell
