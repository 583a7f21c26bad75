/*
 * Reads kernel and processor facts from text files, reduces them to flags and numbers, and judges
 * the machine by them. getOSInfos and getCPUInfos each run a query object and copy its results
 * into VSystemData; Qualifies and the Compose functions work only on those copies, so both must
 * run first. Until then no processor feature counts as present and Qualifies answers false.
 * Display work goes through displayHooks, which keeps this code free of the GUI toolkit.
 */
#include "system/VSystemData.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vela::system {

namespace {

// Reads up to `limit` bytes of a file into buffer (limit + 1 bytes, NUL-terminated). -1 when it cannot be
// opened. /proc files may hand out their text in several reads.
long ReadFile(const std::string& path, char* buffer, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t total = 0;
  while (total < limit) {
    ssize_t got = ::read(fd, buffer + total, limit - total);
    // A signal can interrupt the read before any byte arrives; that is retried, while other errors
    // and end of file keep what was read so far.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  ::close(fd);
  buffer[total] = 0;
  return static_cast<long>(total);
}

// Copies the value of a "key : value" line: the text after the first colon behind `key`, skipping the
// colon and the separator after it, up to the end of that line. An empty value stays empty.
void LineValue(const char* key, char* out, size_t outSize) {
  out[0] = 0;
  const char* colon = std::strchr(key, ':');
  if (!colon) return;
  const char* start = colon + 1;
  // The separator is skipped only if there is one. With "model name :" directly followed by a line
  // feed, stepping on would copy the next line as the value.
  if (*start != 0 && *start != '\n') ++start;
  size_t n = std::strcspn(start, "\n");
  if (n >= outSize) n = outSize - 1;
  std::memcpy(out, start, n);
  out[n] = 0;
}

// The line feed goes in front and none follows the rule, so whatever is appended next has to bring
// its own.
void Frame(vela::data::datastring<32, char>& report, char c, int count) {
  report.Append('\n');
  for (int i = 0; i < count; ++i) report.Append(c);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------

VOperatingSystemData::VOperatingSystemData() : accepted(true), result(true) { std::memset(text, 0, sizeof(text)); }

bool VOperatingSystemData::ReleaseAccepted(const char* release) {
  char* end = nullptr;
  // strtod stops at the second dot: "2.6.32" gives 2.6 and passes, while "2.4.20" gives the double
  // 2.4, which is below 2.4f (about 2.4000001), and is refused.
  double value = std::strtod(release, &end);
  if (end == release) return true;
  // Compared with the single-precision constant, whose value lies just above 2.4.
  return !(value < 2.4f);
}

bool VOperatingSystemData::QueryFeatures(const VSystemPaths& paths) {
  constexpr size_t kLimit = 4096;
  accepted = true;
  std::memset(text, 0, sizeof(text));
  const std::string* files[] = {&paths.ostype, &paths.osrelease, &paths.version};
  char buffer[kLimit + 1];
  for (const std::string* file : files) {
    long got = ReadFile(*file, buffer, kLimit);
    // An empty file, or one that fills the whole buffer, is taken as unreadable.
    if (got <= 0 || got == static_cast<long>(kLimit)) continue;
    size_t used = std::strlen(text);
    size_t add = static_cast<size_t>(got);
    // Cuts the addition to the room left before the terminator. Once 255 characters are stored,
    // later files add nothing, but the release is still tested because that test reads buffer, not
    // text.
    if (add > sizeof(text) - 1 - used) add = sizeof(text) - 1 - used;
    std::memcpy(text + used, buffer, add);
    text[used + add] = 0;
    if (file == &paths.osrelease && !ReleaseAccepted(buffer)) accepted = false;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------------------

VProcessorData::VProcessorData() : count(0), clock(0), reserved(0), features(0) {
  std::memset(vendor, 0, sizeof(vendor));
  std::memset(model, 0, sizeof(model));
}

// Turns a clock such as 2399.998 into 2400. Infinity, NaN and values outside the int range give 0,
// checked before the cast because converting them would not yield a usable int.
int VProcessorData::RoundClock(double megahertz) {
  float single = static_cast<float>(megahertz);
  if (!std::isfinite(single)) return 0;
  long double nudged = static_cast<long double>(single) + 8.326e-17L;
  if (nudged >= 2147483647.0L || nudged <= -2147483648.0L) return 0;
  return static_cast<int>(std::llrint(nudged));
}

// Takes the family from eax bits 8 to 11, the hyper-threading flag from edx bit 28 and the logical
// count from ebx bits 16 to 23. For example, eax 0xF29 gives family 15; with the flag set and ebx
// 0x00020800 the result is 2. Family 6 with the same ebx returns online.
int VProcessorData::FallbackCount(unsigned eax, unsigned ebx, unsigned edx, int online) {
  const unsigned family = (eax >> 8) & 0xf;
  const bool hyperThreading = (edx >> 28) & 1;
  const int logical = static_cast<int>((ebx >> 16) & 0xff);
  if (edx != 0 && family == 15 && hyperThreading && logical > 1) return logical;
  return online;
}

void VProcessorData::QueryRegistry(const VSystemPaths& paths) {
  constexpr size_t kExamined = 2048;
  count = 0;
  clock = 0;
  features = 0;
  char text[kExamined + 1];
  long got = ReadFile(paths.cpuinfo, text, kExamined);
  if (got < 0) {
    std::fputs("Error: Reading /proc/cpuinfo failed (not found).", stderr);
    return;
  }
  if (got == 0) {
    std::fputs("Error: Reading /proc/cpuinfo failed (no data).", stderr);
    return;
  }

  // The width 255 leaves room for the terminator in vendor, and %s ends at the first white space.
  // The model name contains spaces, so it is taken as a whole line instead.
  if (const char* at = std::strstr(text, "vendor_id")) std::sscanf(at, "vendor_id : %255s", vendor);
  if (const char* at = std::strstr(text, "model name")) LineValue(at, model, sizeof(model));
  if (const char* at = std::strstr(text, "cpu MHz")) {
    char value[64];
    LineValue(at, value, sizeof(value));
    // An empty or non-numeric value makes strtod return 0, so the clock stays 0.
    clock = RoundClock(std::strtod(value, nullptr));
  }

  // Plain substring searches: "sse" is also found inside "sse2", "ssse3", "sse4_1".
  if (std::strstr(text, "mmx")) features |= kFeatureMMX;
  if (std::strstr(text, "3dnow")) features |= kFeature3DNow;
  if (std::strstr(text, "sse")) features |= kFeatureSSE;
  if (std::strstr(text, "sse2")) features |= kFeatureSSE2;

  if (const char* at = std::strstr(text, "processor")) {
    // Processor numbers start at 0, so a usual first block reads 0 here and the search goes on to
    // the cores: "processor : 0" with "cpu cores : 4" ends with a count of 4.
    if (std::sscanf(at, "processor : %i", &count) != 1) count = 0;
    if (count > 0) return;
  }
  if (const char* at = std::strstr(text, "cpu cores")) {
    if (std::sscanf(at, "cpu cores : %i", &count) == 1 && count > 0) return;
  }
  int online = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  // sysconf returns -1 on failure; the floor keeps the count at 1 or more.
  if (online < 1) online = 1;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
#if defined(__i386__) || defined(__x86_64__)
  // With all registers zero, FallbackCount cannot see family 15 and returns the online count, as
  // it does on processors without CPUID.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) eax = ebx = ecx = edx = 0;
#endif
  count = FallbackCount(eax, ebx, edx, online);
}

// ---------------------------------------------------------------------------------------------------------

VSystemData::DisplayHooks VSystemData::displayHooks;

VSystemData::VSystemData() : VSystemData(VSystemPaths()) {}

VSystemData::VSystemData(const VSystemPaths& p)
    : display(nullptr), cpuClock(0), reserved(0), cpuCount(0), sse(false), sse2(false), mmx(false),
      amd3dnow(false), osAccepted(true), paths(p) {}

VSystemData::~VSystemData() {
  // The display is freed through the hook because its type is only declared here, not defined.
  if (display && displayHooks.destroy) displayHooks.destroy(display);
  display = nullptr;
  // The text buffers free themselves.
}

void VSystemData::getOSInfos() {
  osData.QueryFeatures(paths);
  osText.Clear(false).Append(osData.Text());
  osAccepted = osData.Accepted();
}

void VSystemData::getCPUInfos() {
  cpuData.QueryRegistry(paths);
  cpuClock = cpuData.clock;
  reserved = cpuData.reserved;
  cpuCount = cpuData.count;
  mmx = (cpuData.features & kFeatureMMX) != 0;
  sse = (cpuData.features & kFeatureSSE) != 0;
  sse2 = (cpuData.features & kFeatureSSE2) != 0;
  amd3dnow = (cpuData.features & kFeature3DNow) != 0;
  cpuText.Clear(false);
  cpuText.Append("CPU Type: ").Append(cpuData.vendor);
  cpuText.Append("\nCPU Model: ").Append(cpuData.model);
  cpuText.Append("\nCPU Count: ").Append(32, "%i", cpuCount);
}

// Each level includes the ones below it, and needSSE2 decides alone when both are set. A machine
// with MMX and SSE but no SSE2 passes (true, false) and fails (false, true). 3DNow is recorded but
// never required.
bool VSystemData::Qualifies(bool needSSE, bool needSSE2) const {
  if (needSSE2) return osAccepted && mmx && sse && sse2;
  if (needSSE) return osAccepted && mmx && sse;
  return osAccepted && mmx;
}

void VSystemData::ComposeErrorMessage(bool needSSE, bool needSSE2, vela::data::datastring<32, char>& report) const {
  report.Clear(false);
  Frame(report, '=', 40);
  report.Append("\nE R R O R");
  report.Append("\nThis Computer doesn't meet");
  report.Append("\nthe following necessary reqs");
  report.Append("\nto operate this software:");
  // The lines below follow the tests in Qualifies, so only a requirement that was asked for and is
  // missing gets listed. With (false, false) on a machine without MMX and SSE, just the MMX line
  // appears.
  if (!osAccepted) report.Append("\n").Append(osText.Text());
  if (!mmx) report.Append("\nMMX: not available.");
  if ((needSSE || needSSE2) && !sse) report.Append("\nSSE: not available.");
  if (needSSE2 && !sse2) report.Append("\nSSE2: not available.");
  Frame(report, '=', 40);
}

void VSystemData::ComposeFeatureMessage(vela::data::datastring<32, char>& report) const {
  auto feature = [&report](const char* name, bool available) {
    report.Append("\n[ ").Append(name).Append(available ? ": available ]" : ": not available ]");
  };
  report.Clear(false);
  Frame(report, '=', 40);
  report.Append("\n").Append(cpuText.Text());
  Frame(report, '-', 40);
  feature("MMX", mmx);
  feature("SSE", sse);
  feature("SSE2", sse2);
  Frame(report, '-', 40);
  int rect[4];
  // The monitor count is not known here: the loop runs until the hook answers false. Indexes start
  // at 0 but are printed from 1.
  for (int i = 0; display && displayHooks.monitorRect && displayHooks.monitorRect(display, i, rect); ++i) {
    report.Append("\nDisplay").Append(32, " %i ", i + 1);
    report.Append("@ [X=").Append(32, "%i", rect[0]).Append(", Y=").Append(32, "%i", rect[1]);
    report.Append(", W=").Append(32, "%i", rect[2]).Append(", H=").Append(32, "%i", rect[3]).Append("]");
  }
  report.Append("\nestimation (due to lack of information):");
  report.Append("\ncount and clock are those of the first processor listed");
  Frame(report, '=', 40);
}

void VSystemData::ErrorMessage(bool needSSE, bool needSSE2) {
  // Composed for a report that is not shown: the refusal itself is told by the entry point's message.
  vela::data::datastring<32, char> report;
  ComposeErrorMessage(needSSE, needSSE2, report);
}

void VSystemData::FeatureMessage() {
  vela::data::datastring<32, char> report;
  ComposeFeatureMessage(report);
}

}  // namespace vela::system
