#include "engine/VSTPluginProgram.h"

#include <cstring>

VSTPluginProgram::VSTPluginProgram() {
  std::memset(name, 0, sizeof(name));
  std::strcpy(name, "(default)");
  thru = 0;
  std::memset(programReserved, 0, sizeof(programReserved));
  presetChange = labels = highlight = 0;
  std::memset(globalReserved, 0, sizeof(globalReserved));
  std::memset(unused, 0, sizeof(unused));
}

void VSTPluginProgram::ClearMatrix() {
  std::memset(routes, 0, sizeof(routes));
  std::memset(channels, 0, sizeof(channels));
  std::memset(ccRoutes, 0, sizeof(ccRoutes));
}

void VSTPluginProgram::SetIdentity() {
  ClearMatrix();
  for (int n = 0; n < kNumNotes; ++n) routes[n][n >> 5] = 1u << (n & 31);
}
