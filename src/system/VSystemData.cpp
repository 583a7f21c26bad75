#include "system/VSystemData.h"

#include <cstring>

namespace vela::system {

VOperatingSystemData::VOperatingSystemData() : accepted(true), result(true) { std::memset(text, 0, sizeof(text)); }

bool VOperatingSystemData::QueryFeatures(const VSystemPaths&) { return result; }

VProcessorData::VProcessorData() : count(0), clock(0), reserved(0), features(0) {
  std::memset(vendor, 0, sizeof(vendor));
  std::memset(model, 0, sizeof(model));
}

void VProcessorData::QueryRegistry(const VSystemPaths&) {}

VSystemData::VSystemData() : VSystemData(VSystemPaths()) {}

VSystemData::VSystemData(const VSystemPaths& p)
    : display(nullptr), cpuClock(0), reserved(0), cpuCount(0), sse(false), sse2(false), mmx(false),
      amd3dnow(false), osAccepted(true), paths(p) {}

VSystemData::~VSystemData() = default;

void VSystemData::getOSInfos() {}
void VSystemData::getCPUInfos() {}
bool VSystemData::Qualifies(bool, bool) const { return true; }
void VSystemData::ErrorMessage(bool, bool) {}
void VSystemData::FeatureMessage() {}

}  // namespace vela::system
