// The start-up decision run in-process (with a machine described by fixture files), the host names, and the
// directory part of what a host reports for the plug-in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "VSTPluginDriver.h"
#include "editor/VPluginEditor.h"
#include "engine/VSTPlugin.h"
#include "shell/module/Entry.h"
#include "shell/VInfo.h"
#include "shell/VPlugin.h"
#include "system/VSystemData.h"

using quillon::test::FixturePath;
using vela::system::VSystemData;
using vela::system::VSystemPaths;

namespace {

// A host as the entry point sees it: the version answer and the product string are what matter.
int editorsMade = 0;
// SetUp installs this as VPlugin::editorFactory, so a nonzero count proves that a VPlugin was
// constructed, even where StartPlugin then returns null.
VEditorInterface* CountingEditor(VPlugin* plugin, VGlobals* globals, int& status) {
  ++editorsMade;  // the plug-in object's constructor asks for its editor exactly once
  return new VPluginEditor(plugin, globals, status);
}

// Text first, title second; the tests read shown[0] in that order. The pair holds std::string
// copies, so the pointers given to CaptureInfo need not outlive the call.
std::vector<std::pair<std::string, std::string>> shown;
void CaptureInfo(const char* text, const char* title) { shown.emplace_back(text, title); }

// Both queries run before the object is handed out, so a test receives filled-in data. The ostype
// and version files stay fixed; cases differ in processor and kernel release.
std::unique_ptr<VSystemData> Machine(const std::string& cpuinfo, const std::string& release) {
  VSystemPaths paths;
  paths.cpuinfo = FixturePath("system/cpuinfo/" + cpuinfo);
  paths.ostype = FixturePath("system/kernel/ostype");
  paths.osrelease = FixturePath("system/kernel/" + release);
  paths.version = FixturePath("system/kernel/version");
  auto sd = std::make_unique<VSystemData>(paths);
  sd->getOSInfos();
  sd->getCPUInfos();
  return sd;
}

class StartUp : public testing::Test {
 protected:
  // These are process-wide globals, so each test has to put them back. Table-driven tests also
  // call this by hand between rows. It resets the test host to its defaults, so a product or
  // version must be set after it, not before.
  void SetUp() override {
    quillon::test::TestHost() = {};
    editorsMade = 0;
    shown.clear();
    VPlugin::editorFactory = &CountingEditor;
    vela::shell::SetInfoSink(&CaptureInfo);
  }
  // The hooks outlive the fixture object; clearing them keeps later tests in the same binary from
  // calling into these functions.
  void TearDown() override {
    vela::shell::SetInfoSink(nullptr);
    VPlugin::editorFactory = nullptr;
  }
  // effClose is the last call a VST 2.x host makes on an effect; the pointer must not be used
  // after it.
  static void Close(AEffect* effect) { effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f); }
};

// Compared as a whole, line breaks included, so a change in the wording or layout of the message
// has to be repeated here.
const char kSystemRefused[] = "Failed to load plugin\n(Reason: System not supported\nPlease check the requirements)";
const char kUsineRefused[] = "Failed to load plugin\n(Reason: Host not supported (Usine))";

}  // namespace

TEST_F(StartUp, QualifyingMachineStartsOneObject) {
  auto sd = Machine("intel-core-i5-4cores.txt", "osrelease-6.1.0-18-amd64");
  AEffect* effect = vela::shell::StartPlugin(&quillon::test::TestHostCallback, *sd);
  // ASSERT rather than EXPECT, because the next lines dereference the pointer.
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->magic, kEffectMagic);
  EXPECT_EQ(editorsMade, 1);
  EXPECT_TRUE(shown.empty());
  Close(effect);
}

// Each row fails one requirement: the first and last offer no MMX, the two in the middle have a
// 2.4 kernel.
TEST_F(StartUp, RefusedSystemShowsReasonAndBuildsNothing) {
  const struct {
    const char* cpuinfo;
    const char* release;
  } machines[] = {
      {"pentium-no-mmx.txt", "osrelease-6.1.0-18-amd64"},
      {"intel-core-i5-4cores.txt", "osrelease-2.4.37"},
      {"intel-core-i5-4cores.txt", "osrelease-2.4"},
      {"does-not-exist.txt", "osrelease-6.1.0-18-amd64"},  // unreadable cpuinfo: no MMX known
  };
  for (const auto& m : machines) {
    SCOPED_TRACE(std::string(m.cpuinfo) + " " + m.release);
    // Without this reset the second row would find two captured messages and fail the size check
    // below.
    SetUp();
    auto sd = Machine(m.cpuinfo, m.release);
    EXPECT_EQ(vela::shell::StartPlugin(&quillon::test::TestHostCallback, *sd), nullptr);
    // Zero editors means that the refusal came before construction. The Usine refusal further down
    // expects one.
    EXPECT_EQ(editorsMade, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, kSystemRefused);
    EXPECT_EQ(shown[0].second, "Quillon");
  }
}

// The second fixture would be refused for its processor, yet no message may appear, so the host's
// version answer has to be settled before the system's refusal is reported.
TEST_F(StartUp, HostAnsweringVersionZeroGetsNullSilently) {
  quillon::test::TestHost().version = 0;
  for (const char* cpuinfo : {"intel-core-i5-4cores.txt", "pentium-no-mmx.txt"}) {
    SCOPED_TRACE(cpuinfo);
    auto sd = Machine(cpuinfo, "osrelease-6.1.0-18-amd64");
    EXPECT_EQ(vela::shell::StartPlugin(&quillon::test::TestHostCallback, *sd), nullptr);
    // Shows that the host was asked. The bound leaves open how often the entry point asks.
    EXPECT_GT(quillon::test::TestHost().versionCalls, 0);
    EXPECT_EQ(editorsMade, 0);
    EXPECT_TRUE(shown.empty());
  }
}

TEST_F(StartUp, UsineIsRefusedAfterConstructionWithItsName) {
  auto sd = Machine("intel-core-i5-4cores.txt", "osrelease-6.1.0-18-amd64");
  // The longer product name must give the same message, so what follows "Usine" does not matter
  // and the text shown is the fixed one.
  for (const char* product : {"Usine", "Usine Hollyhock II"}) {
    SCOPED_TRACE(product);
    SetUp();
    quillon::test::TestHost().product = product;
    EXPECT_EQ(vela::shell::StartPlugin(&quillon::test::TestHostCallback, *sd), nullptr);
    EXPECT_EQ(editorsMade, 1);  // the object was built, asked for its host name, and destroyed
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, kUsineRefused);
    EXPECT_EQ(shown[0].second, "Quillon");
  }
  // The match is case-sensitive.
  SetUp();
  // In lower case the product is not recognised, so the plug-in starts and has to be closed here.
  quillon::test::TestHost().product = "usine";
  AEffect* effect = vela::shell::StartPlugin(&quillon::test::TestHostCallback, *sd);
  ASSERT_NE(effect, nullptr);
  Close(effect);
}

// An empty or unlisted product gives "(unknown)". The others are recognised by part of the string
// and mapped to a fixed name: "Cubase VST" becomes "Cubase/Nuendo", and "energyXT2" becomes
// "Energy XT".
TEST_F(StartUp, HostNamesFollowTheProductString) {
  const struct {
    const char* product;
    const char* name;
  } cases[] = {
      {"", "(unknown)"},
      {"Ardour", "(unknown)"},
      {"Cubase VST", "Cubase/Nuendo"},
      {"Samplitude Pro X", "Samplitude"},
      {"SAVIHost", "SaviHost"},
      {"Melodyne editor", "Melodyne"},
      {"Tracktion Waveform", "Tracktion"},
      {"Cantabile 4", "Cantabile"},
      {"Phrazor", "Phrazor"},
      {"energyXT2", "Energy XT"},
  };
  auto sd = Machine("intel-core-i5-4cores.txt", "osrelease-6.1.0-18-amd64");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    // No SetUp is needed between rows: the product is overwritten each time, the effect is closed,
    // and the counters are not examined.
    quillon::test::TestHost().product = c.product;
    AEffect* effect = vela::shell::StartPlugin(&quillon::test::TestHostCallback, *sd);
    ASSERT_NE(effect, nullptr);
    // The object field is an untyped pointer, so the cast relies on the plug-in having stored its
    // VPlugin there. The name is read before Close ends the object's life.
    EXPECT_STREQ(static_cast<VPlugin*>(effect->object)->PluginHostName(), c.name);
    Close(effect);
  }
}

// What exists on disk decides first: a directory is kept whole and a file loses its last
// component. A path that does not exist is judged by its name, so a missing ".so" is cut while
// "/opt/plugins-1.0" stays. Real files are therefore needed for the first four rows.
TEST(PluginDirectory, DirectoryPartOfHostReportedPaths) {
  // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
  // pointer to a literal.
  char base[] = "/tmp/quillon-dir-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string dir = base;
  const std::string dotted = dir + "/.vst";  // a directory whose name has a dot
  ASSERT_EQ(mkdir(dotted.c_str(), 0700), 0);
  const std::string module = dotted + "/quillon.so";
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // table is used.
  std::ofstream(module) << "x";
  const std::string plainFile = dir + "/README";
  std::ofstream(plainFile) << "x";

  const struct {
    std::string path;
    std::string directory;
  } cases[] = {
      {module, dotted},                                 // the module's own path
      {dotted, dotted},                                 // the directory itself
      {dotted + "/", dotted},                           // with a trailing slash
      {plainFile, dir},                                 // an existing file without a suffix
      {"/usr/lib/vst/missing-plugin.so", "/usr/lib/vst"},  // not on disk, named like a module
      {"/opt/plugins-1.0", "/opt/plugins-1.0"},          // not on disk, no module suffix
      {"/quillon.so", "/"},
      {"/", "/"},
      {"quillon.so", "."},
      {"", ""},
  };
  for (const auto& c : cases) {
    char out[512];
    // The filler exposes a missing terminator: without one, the string built from the buffer would
    // carry on into the x characters. This matters most for the empty path, where the terminator
    // is the whole result.
    std::memset(out, 'x', sizeof(out));
    VPlugin::DirectoryPart(c.path.c_str(), out, sizeof(out));
    EXPECT_EQ(std::string(out), c.directory) << c.path;
  }
  // Longer than the buffer: cut, still terminated.
  std::string longPath = "/" + std::string(600, 'd');
  char small[16];
  VPlugin::DirectoryPart(longPath.c_str(), small, sizeof(small));
  // The path has 601 characters and the buffer 16 bytes, which leaves 15 characters and the
  // terminator.
  EXPECT_EQ(std::strlen(small), 15u);

  // rmdir removes empty directories only, so the files go first and the inner directory before the
  // outer one.
  unlink(module.c_str());
  unlink(plainFile.c_str());
  rmdir(dotted.c_str());
  rmdir(dir.c_str());
}
