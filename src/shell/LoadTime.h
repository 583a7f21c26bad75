// Process-wide state built when the library loads and torn down when it unloads, in a fixed order:
// load-time display, system data, static drawing data; destroyed in the reverse order.
#pragma once

#include "system/VSystemData.h"

namespace vela::shell {

class LoadTime {
 public:
  static LoadTime& Instance();
  vela::system::VSystemData& SystemData() { return *systemData; }

 private:
  LoadTime();
  ~LoadTime();
  vela::system::VSystemData* systemData;
};

}  // namespace vela::shell
