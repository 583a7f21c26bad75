// What the plug-in knows about the machine: OS release, processor, monitors; and the requirements test.
// Filled once per process at library load (host thread, before the entry point can run). The /proc paths
// can be pointed elsewhere (tests use fixtures). Not thread-safe; after load it is only read.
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
  // Concatenates the three kernel files (at most 255 characters) and refuses a release below 2.4 as
  // single precision (so 2.4.x itself is refused). Missing, empty or 4096-byte files are skipped.
  // Returns the query's flag (always true).
  bool QueryFeatures(const VSystemPaths& paths);
  const char* Text() const { return text; }
  bool Accepted() const { return accepted; }

  // The release test on its own: false when the text starts with a number below 2.4f. A text that
  // does not start with a number proves nothing and is accepted.
  static bool ReleaseAccepted(const char* release);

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
  // Reads the first 2048 bytes of cpuinfo (normally the first processor's block). A missing or empty file
  // leaves everything 0 and writes one error text to standard error (without a line feed).
  void QueryRegistry(const VSystemPaths& paths);

  // The clock as the query rounds it: single precision, plus a tiny addend, to nearest (ties to even).
  static int RoundClock(double megahertz);
  // The count when cpuinfo names neither a processor number above 0 nor the cores: the online count,
  // or the logical count of a hyper-threading family-15 processor as CPUID leaf 1 reports it.
  static int FallbackCount(unsigned eax, unsigned ebx, unsigned edx, int online);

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
  // Needs an X display; implemented with the GUI toolkit (VSystemDataX11.cpp).
  void getDisplayInfos();
  bool Qualifies(bool needSSE, bool needSSE2) const;
  // Compose the reports and discard them: nothing is shown at start-up. The Compose forms give the text.
  void ErrorMessage(bool needSSE, bool needSSE2);
  void FeatureMessage();
  void ComposeErrorMessage(bool needSSE, bool needSSE2, vela::data::datastring<32, char>& report) const;
  void ComposeFeatureMessage(vela::data::datastring<32, char>& report) const;

  // The toolkit's side of the display information (X11DisplayHooks), installed by the plug-in module at
  // load; the engine library links no X11. monitorRect fills x, y, width, height of monitor `index` and
  // answers false past the last one. Unset: no monitor lines, and the display is not destroyed.
  struct DisplayHooks {
    void (*destroy)(vela::gui::VDisplay* display) = nullptr;
    bool (*monitorRect)(const vela::gui::VDisplay* display, int index, int rect[4]) = nullptr;
  };
  static DisplayHooks displayHooks;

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
