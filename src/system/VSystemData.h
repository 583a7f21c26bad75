// What the plug-in knows about the machine: OS release, processor, monitors; and the requirements test.
// Filled once per process at library load. The /proc paths can be pointed elsewhere (tests use fixtures).
#pragma once

#include <string>

#include "data/datastring.h"

namespace vela::gui {
class VDisplay;
}

namespace vela::system {

// Files the queries read; defaults are the live /proc files.
struct VSystemPaths {
  std::string ostype = "/proc/sys/kernel/ostype";
  std::string osrelease = "/proc/sys/kernel/osrelease";
  std::string version = "/proc/sys/kernel/version";
  std::string cpuinfo = "/proc/cpuinfo";
};

class VOperatingSystemData {
 public:
  VOperatingSystemData();
  // Concatenates the three kernel files; refuses a release below 2.4 (single precision). Returns the flag.
  bool QueryFeatures(const VSystemPaths& paths);
  const char* Text() const { return text; }
  bool Accepted() const { return accepted; }

 private:
  char text[256];
  bool accepted;
  bool result;
};

enum VProcessorFeature : unsigned {
  kFeatureMMX = 1,
  kFeatureSSE = 2,
  kFeatureSSE2 = 4,
  kFeature3DNow = 8,
};

class VProcessorData {
 public:
  VProcessorData();
  // Reads the first 2048 bytes of cpuinfo; errors go to standard error without a line feed.
  void QueryRegistry(const VSystemPaths& paths);

  int count;
  int clock;
  int reserved;
  unsigned features;
  char vendor[256];
  char model[256];
};

class VSystemData {
 public:
  VSystemData();
  explicit VSystemData(const VSystemPaths& paths);
  ~VSystemData();
  VSystemData(const VSystemData&) = delete;
  VSystemData& operator=(const VSystemData&) = delete;

  void getOSInfos();
  void getCPUInfos();
  // Needs an X display; implemented with the GUI toolkit.
  void getDisplayInfos();
  bool Qualifies(bool needSSE, bool needSSE2) const;
  // Compose the reports and discard them (see the implementation for where they may be shown).
  void ErrorMessage(bool needSSE, bool needSSE2);
  void FeatureMessage();

  vela::gui::VDisplay* display;
  int cpuClock;
  int reserved;
  int cpuCount;
  bool sse, sse2, mmx, amd3dnow;
  bool osAccepted;
  vela::data::datastring<32, char> cpuText;
  vela::data::datastring<32, char> osText;
  VOperatingSystemData osData;
  VProcessorData cpuData;
  VSystemPaths paths;
};

}  // namespace vela::system
