// System queries read from fixture copies of /proc files: processor description, features, clock and count,
// the kernel release test, the requirement test and the reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StderrCapture.h"
#include "TestSupport.h"
#include "system/VSystemData.h"

using quillon::test::FixturePath;
using quillon::test::StderrCapture;
using vela::system::VOperatingSystemData;
using vela::system::VProcessorData;
using vela::system::VSystemData;
using vela::system::VSystemPaths;

namespace {

std::string Cpu(const std::string& name) { return FixturePath("system/cpuinfo/" + name); }
std::string Kernel(const std::string& name) { return FixturePath("system/kernel/" + name); }

// The defaults describe a kernel that is accepted, so a processor test can vary the first argument
// alone and know that the system part passes.
VSystemPaths Paths(const std::string& cpuinfo, const std::string& release = "osrelease-6.1.0-18-amd64",
                   const std::string& version = "version") {
  VSystemPaths paths;
  paths.cpuinfo = Cpu(cpuinfo);
  paths.ostype = Kernel("ostype");
  paths.osrelease = Kernel(release);
  paths.version = Kernel(version);
  return paths;
}

// Runs both queries at once. Tests that watch what a query writes to stderr, or that need one
// query alone, construct VSystemData themselves.
std::unique_ptr<VSystemData> Query(const VSystemPaths& paths) {
  auto sd = std::make_unique<VSystemData>(paths);
  sd->getOSInfos();
  sd->getCPUInfos();
  return sd;
}

// Negative, so it cannot be mistaken for a real count. Such a count depends on the machine running
// the test.
constexpr int kFallback = -1;  // count comes from the online processors / CPUID

struct CpuCase {
  const char* file;
  const char* vendor;
  const char* model;
  int clock;
  int count;
  bool mmx, sse, sse2, amd3dnow;
};

// The Pentium row differs from a missing file: no feature is found there either, but the clock of
// 133 and a processor count are still reported.
const CpuCase kCpuCases[] = {
    // flags with mmx and sse2 but no 3dnow; processor 0 with cpu cores 4 gives 4.
    {"intel-core-i5-4cores.txt", "GenuineIntel", "Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz", 2394, 4, true, true,
     true, false},
    {"intel-clock-2394.800.txt", "GenuineIntel", "Intel(R) Core(TM)2 Duo CPU     E8400  @ 3.00GHz", 2395, 2, true,
     true, true, false},
    {"amd-athlon-xp-no-sse2.txt", "AuthenticAMD", "AMD Athlon(tm) XP 2400+", 2000, kFallback, true, true, false,
     true},
    {"pentium-no-mmx.txt", "GenuineIntel", "Pentium 75 - 200", 133, kFallback, false, false, false, false},
    // A processor number above 0 in the first block is taken as the count.
    {"container-processor-3.txt", "GenuineIntel", "Intel(R) Core(TM) i5-4590 CPU @ 3.30GHz", 3292, 3, true, true,
     true, false},
    // "model name :" with nothing after it stays empty instead of swallowing the next line.
    {"empty-model-no-clock.txt", "GenuineIntel", "", 0, 1, true, true, false, false},
    // Only the first 2048 bytes count: sse2 and 3dnowprefetch lie beyond them.
    {"flags-beyond-2048.txt", "GenuineIntel", "Intel(R) Xeon(R) Processor @ 2.00GHz", 1995, 16, true, true, false,
     false},
};

}  // namespace

TEST(SystemCpu, ReadsFixtures) {
  for (const CpuCase& c : kCpuCases) {
    SCOPED_TRACE(c.file);
    auto sd = Query(Paths(c.file));
    EXPECT_STREQ(sd->cpuData.vendor, c.vendor);
    EXPECT_STREQ(sd->cpuData.model, c.model);
    EXPECT_EQ(sd->cpuClock, c.clock);
    // Where the file gives no count, a lower bound is the most that holds on any test machine.
    if (c.count == kFallback)
      EXPECT_GE(sd->cpuCount, 1);
    else
      EXPECT_EQ(sd->cpuCount, c.count);
    EXPECT_EQ(sd->mmx, c.mmx);
    EXPECT_EQ(sd->sse, c.sse);
    EXPECT_EQ(sd->sse2, c.sse2);
    EXPECT_EQ(sd->amd3dnow, c.amd3dnow);
    // Stays zero for every fixture in the table, whatever features were found.
    EXPECT_EQ(sd->reserved, 0);
    // The count comes from the object and not from the table, because fallback rows have no fixed
    // number. Vendor and model still come from the table, so an empty model must leave its label
    // with nothing after it.
    std::string expected = std::string("CPU Type: ") + c.vendor + "\nCPU Model: " + c.model +
                           "\nCPU Count: " + std::to_string(sd->cpuCount);
    EXPECT_EQ(sd->cpuText.Text(), expected);
  }
}

// Both failures leave the same zeroed data behind; the message alone tells them apart.
TEST(SystemCpu, MissingOrEmptyFileLeavesNoFeaturesAndSaysWhy) {
  const struct {
    const char* file;
    const char* message;
  } cases[] = {
      {"does-not-exist.txt", "Error: Reading /proc/cpuinfo failed (not found)."},
      {"empty.txt", "Error: Reading /proc/cpuinfo failed (no data)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Query is not used here, since it would print the message before the capture begins.
    VSystemData sd(Paths(c.file));
    StderrCapture capture;
    sd.getCPUInfos();
    // The text names /proc/cpuinfo although a fixture path was read, so it is fixed wording and
    // not built from the path.
    EXPECT_EQ(capture.Take(), c.message);
    EXPECT_FALSE(sd.mmx || sd.sse || sd.sse2 || sd.amd3dnow);
    EXPECT_EQ(sd.cpuCount, 0);
    EXPECT_EQ(sd.cpuClock, 0);
    sd.getOSInfos();
    // The kernel passes, so the refusal on the next line can come from the missing MMX alone.
    EXPECT_TRUE(sd.osAccepted);
    EXPECT_FALSE(sd.Qualifies(false, false));  // no MMX known
  }
}

// The description is put together from several parts, so a second query has to discard the earlier
// text instead of adding to it.
TEST(SystemCpu, RepeatedQueryDoesNotAccumulate) {
  VSystemData sd(Paths("intel-core-i5-4cores.txt"));
  sd.getCPUInfos();
  std::string first = sd.cpuText.Text();
  sd.getCPUInfos();
  EXPECT_EQ(sd.cpuText.Text(), first);
}

// Doubles near 1000.5 lie 2^-43 apart, those near 2394.5 lie 2^-41 apart. A tiny addend can
// therefore move the first value past the half, giving 1001, yet be lost in the second, which
// stays an exact half and goes to the even 2394. Changing the addend or the order of the additions
// would shift these results.
TEST(SystemCpu, ClockRounding) {
  const struct {
    double mhz;
    int clock;
  } cases[] = {
      {2394.230, 2394}, {2394.800, 2395}, {1999.908, 2000},
      // Above 2048 the addend is below half a unit of the last place: exact halves go to even.
      {2394.5, 2394},   {2395.5, 2396},
      // Below it, the addend lifts exact halves up.
      {1000.5, 1001},   {2.5, 3},         {0.0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(VProcessorData::RoundClock(c.mhz), c.clock) << c.mhz;
}

// The words follow CPUID leaf 1: the family is in bits 8 to 11 of EAX, the logical processor count
// in bits 16 to 23 of EBX, and the hyper-threading flag is bit 28 of EDX.
TEST(SystemCpu, CpuidFallbackCount) {
  constexpr unsigned kFamily15 = 15u << 8, kFamily6 = 6u << 8;
  constexpr unsigned kHT = 1u << 28;
  constexpr unsigned kLogical2 = 2u << 16, kLogical1 = 1u << 16;
  // The logical count wins when family 15, the hyper-threading bit and more than one logical
  // processor come together. The first row has all three and gives 2 although one processor is
  // online; each later row lacks one of them and gives the online count.
  const struct {
    unsigned eax, ebx, edx;
    int online, count;
  } cases[] = {
      {kFamily15, kLogical2, kHT | 1, 1, 2},  // hyper-threading Pentium 4: the logical count
      {kFamily6, kLogical2, kHT | 1, 4, 4},   // other families: the online count
      {kFamily15, kLogical2, 1, 1, 1},        // no hyper-threading bit
      {kFamily15, kLogical1, kHT | 1, 3, 3},  // one logical processor
      {kFamily15, kLogical2, 0, 1, 1},        // no feature word at all
  };
  for (const auto& c : cases)
    EXPECT_EQ(VProcessorData::FallbackCount(c.eax, c.ebx, c.edx, c.online), c.count)
        << std::hex << c.eax << " " << c.ebx << " " << c.edx;
}

// The limit lies between 2.4.37 and 2.5.75, and the numbers are compared as numbers: as text,
// "10.2.1" would sort before "2.4". A release that is missing, empty or not a number is accepted,
// so the test refuses only what it can read as too old.
TEST(SystemOs, KernelReleaseTest) {
  const struct {
    const char* release;
    bool accepted;
  } cases[] = {
      {"osrelease-2.4.37", false},       {"osrelease-2.4", false},          {"osrelease-2.2.26", false},
      {"osrelease-2.5.75", true},        {"osrelease-2.6.32-5-686", true},  {"osrelease-6.1.0-18-amd64", true},
      {"osrelease-10.2.1", true},        {"osrelease-not-a-number", true},  {"osrelease-empty", true},
      {"osrelease-4096-bytes", true},    {"osrelease-missing", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    // This processor has MMX, so Qualifies must follow the kernel result alone.
    auto sd = Query(Paths("intel-core-i5-4cores.txt", c.release));
    EXPECT_EQ(sd->osAccepted, c.accepted);
    EXPECT_EQ(sd->Qualifies(false, false), c.accepted);
  }
}

// The order is ostype, release, version. Each file keeps its own newline, which is what separates
// the parts.
TEST(SystemOs, TextConcatenatesReadableFiles) {
  const std::string ostype = "Linux\n";
  const std::string version = "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)\n";
  auto sd = Query(Paths("intel-core-i5-4cores.txt", "osrelease-2.6.32-5-686"));
  EXPECT_EQ(sd->osText.Text(), ostype + "2.6.32-5-686\n" + version);
  // The text is held in two places, and both must agree.
  EXPECT_STREQ(sd->osData.Text(), sd->osText.Text());

  // Empty, missing and 4096-byte files are left out.
  for (const char* skipped : {"osrelease-empty", "osrelease-missing", "osrelease-4096-bytes"}) {
    SCOPED_TRACE(skipped);
    auto other = Query(Paths("intel-core-i5-4cores.txt", skipped));
    // A skipped file leaves no blank line or placeholder: the version follows directly on the
    // ostype.
    EXPECT_EQ(other->osText.Text(), ostype + version);
  }
}

// The limit applies to the joined text and not to each file. "Linux" and "2.4.37" with their
// newlines take 6 + 7 = 13 characters, so 242 remain for the long version, which comes last and is
// the part that gets cut.
TEST(SystemOs, TextStopsAt255Characters) {
  auto sd = Query(Paths("intel-core-i5-4cores.txt", "osrelease-2.4.37", "version-long"));
  std::string text = sd->osText.Text();
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text.substr(0, 13), "Linux\n2.4.37\n");
  // Cutting the text must not affect the kernel decision.
  EXPECT_FALSE(sd->osAccepted);
  // A second query starts afresh.
  sd->getOSInfos();
  EXPECT_EQ(std::string(sd->osText.Text()), text);
}

// MMX and an accepted system are required in every combination: the fourth row has SSE and SSE2
// but no MMX and fails throughout, and the fifth fails on the system alone.
TEST(SystemRequirements, Qualifies) {
  const struct {
    bool os, mmx, sse, sse2;
    bool basic, withSSE, withSSE2;
  } cases[] = {
      {true, true, true, true, true, true, true},     {true, true, true, false, true, true, false},
      {true, true, false, false, true, false, false}, {true, false, true, true, false, false, false},
      {false, true, true, true, false, false, false},
  };
  for (const auto& c : cases) {
    // The flags are set by hand and no query runs, so the default paths are not read.
    VSystemData sd(VSystemPaths{});
    sd.osAccepted = c.os;
    sd.mmx = c.mmx;
    sd.sse = c.sse;
    sd.sse2 = c.sse2;
    SCOPED_TRACE(testing::Message() << c.os << c.mmx << c.sse << c.sse2);
    EXPECT_EQ(sd.Qualifies(false, false), c.basic);
    EXPECT_EQ(sd.Qualifies(true, false), c.withSSE);
    EXPECT_EQ(sd.Qualifies(false, true), c.withSSE2);
    // No row has SSE2 without SSE, so asking for both gives the same answer as asking for SSE2.
    EXPECT_EQ(sd.Qualifies(true, true), c.withSSE2);
  }
}

// This processor has MMX and SSE but no SSE2, and the kernel is too old, so the report must name
// two failures and stay silent about the rest.
TEST(SystemRequirements, ErrorReportNamesWhatIsMissing) {
  auto sd = Query(Paths("amd-athlon-xp-no-sse2.txt", "osrelease-2.4.37"));
  // The 32 is not a limit on the length: the two frame lines alone take 82 characters.
  vela::data::datastring<32, char> report;
  sd->ComposeErrorMessage(false, true, report);
  std::string text = report.Text();
  const std::string frame = "\n" + std::string(40, '=');
  EXPECT_EQ(text.substr(0, frame.size()), frame);
  // The text ends with the last frame character, without a closing newline.
  EXPECT_EQ(text.substr(text.size() - frame.size()), frame);
  EXPECT_NE(text.find("\nE R R O R\nThis Computer doesn't meet\nthe following necessary reqs\n"
                      "to operate this software:"),
            std::string::npos);
  EXPECT_NE(text.find("Linux\n2.4.37\n"), std::string::npos);  // the refused release is shown
  // The colon in the searched text keeps SSE and SSE2 apart, so this line cannot satisfy the SSE
  // check below.
  EXPECT_NE(text.find("\nSSE2: not available."), std::string::npos);
  EXPECT_EQ(text.find("MMX: not available"), std::string::npos);
  EXPECT_EQ(text.find("\nSSE: not available."), std::string::npos);

  auto good = Query(Paths("pentium-no-mmx.txt"));
  // The same report object is used again on purpose of the checks below: it still holds "Linux"
  // from the first report, so that word can be absent only if composing replaces the old content.
  good->ComposeErrorMessage(false, false, report);
  text = report.Text();
  EXPECT_NE(text.find("\nMMX: not available."), std::string::npos);
  EXPECT_EQ(text.find("Linux\n"), std::string::npos);  // the release was accepted
}

TEST(SystemRequirements, FeatureReportListsProcessorAndFeatures) {
  auto sd = Query(Paths("amd-athlon-xp-no-sse2.txt"));
  vela::data::datastring<32, char> report;
  sd->ComposeFeatureMessage(report);
  std::string text = report.Text();
  // The processor description must appear in one piece, exactly as the query composed it.
  EXPECT_NE(text.find(sd->cpuText.Text()), std::string::npos);
  EXPECT_NE(text.find("[ MMX: available ]"), std::string::npos);
  EXPECT_NE(text.find("[ SSE: available ]"), std::string::npos);
  EXPECT_NE(text.find("[ SSE2: not available ]"), std::string::npos);
  EXPECT_NE(text.find("\nestimation (due to lack of information):"), std::string::npos);
  EXPECT_NE(text.find(std::string(40, '-')), std::string::npos);
  // The entry points call these; they compose and discard without output.
  StderrCapture capture;
  sd->ErrorMessage(false, false);
  sd->FeatureMessage();
  EXPECT_EQ(capture.Take(), "");
}

// Default-constructed paths lead to the machine's own files, so this is the one test here whose
// result depends on where it runs.
TEST(SystemLive, ThisMachineQualifies) {
  // The build and CI machines are x86-64 Linux: the live files must pass the basic requirements.
  auto sd = Query(VSystemPaths{});
  EXPECT_TRUE(sd->osAccepted);
  EXPECT_TRUE(sd->mmx);
  EXPECT_TRUE(sd->Qualifies(false, false));
  EXPECT_GE(sd->cpuCount, 1);
}
