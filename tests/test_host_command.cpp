// quillon-host's command line: the table dispatcher, the shared host options and the info report.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "HostCommand.h"
#include "InfoCommand.h"
#include "StderrCapture.h"
#include "TestSupport.h"

using quillon::host::CommandArgs;
using quillon::host::HostCommand;

namespace {

// Probe returns only an exit code, so its arguments are left here for the test to inspect. Each
// run of the probe overwrites them, so check them before the next one.
CommandArgs seen;  // what the probe command was given
int Probe(const CommandArgs& args, std::ostream& out, std::ostream&) {
  seen = args;
  out << "probe ran";
  // Differs from the 0, 1 and 2 that the other tests expect, so a 7 can only have been passed on
  // from here.
  return 7;
}

// Built on first use and kept for the whole process. In an option's entry the flag says whether a
// value must follow: count takes one, loud does not.
const std::vector<HostCommand>& Commands() {
  static const std::vector<HostCommand> commands = {
      quillon::host::InfoCommand(),
      {"probe", "probe [--count N] [--loud] FILE...", "test command", {{"count", true, "n"}, {"loud", false, "l"}},
       &Probe},
  };
  return commands;
}

struct Result {
  int code;
  std::string out, err;
};

// Runs the dispatcher in this process with string streams in place of the standard ones, so the
// exit code and both outputs can be checked directly.
Result RunQuillonHost(std::vector<std::string> words) {
  words.insert(words.begin(), "quillon-host");
  std::vector<char*> argv;
  // The pointers refer to the strings inside words, so words must not change after this loop. That
  // is why the program name is inserted before it.
  for (std::string& w : words) argv.push_back(&w[0]);
  std::ostringstream out, err;
  int code = quillon::host::RunHostCommand(static_cast<int>(argv.size()), argv.data(), Commands(), out, err);
  return {code, out.str(), err.str()};
}

}  // namespace

TEST(HostCommand, DispatchesByNameWithOptions) {
  Result r = RunQuillonHost(
      {"probe", "a.so", "--count", "3", "--loud", "--product=Usine X", "--vendor", "V", "--", "--b"});
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.out, "probe ran");
  // Everything after the bare double dash is positional, even a word that looks like an option.
  EXPECT_EQ(seen.positional, (std::vector<std::string>{"a.so", "--b"}));
  EXPECT_EQ(seen.Value("count"), "3");
  EXPECT_TRUE(seen.Has("loud"));
  EXPECT_FALSE(seen.Has("quiet"));
  EXPECT_EQ(seen.host.product, "Usine X");
  EXPECT_EQ(seen.host.vendor, "V");
  EXPECT_FALSE(seen.directoryGiven);

  // Numbers may be decimal or hexadecimal, so 0x10 arrives as 16. The 0 is a real value here and
  // must be passed on as given.
  r = RunQuillonHost({"probe", "--host-version", "0", "--vendor-version=0x10", "--directory", "/opt/vst"});
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(seen.host.versionAnswer, 0);
  EXPECT_EQ(seen.host.vendorVersion, 16);
  EXPECT_EQ(seen.host.directory, "/opt/vst");
  EXPECT_TRUE(seen.directoryGiven);
}

TEST(HostCommand, BadCommandLinesAnswerTwoWithUsage) {
  const struct {
    std::vector<std::string> words;
    const char* message;
  } cases[] = {
      {{}, "usage:"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"probe", "--colour", "red"}, "unknown option --colour"},
      {{"probe", "--count"}, "--count needs a value"},
      {{"probe", "--loud=yes"}, "--loud takes no value"},
      {{"probe", "--host-version", "many"}, "--host-version needs a number"},
      {{"info"}, "give exactly one plug-in file"},
      {{"info", "a.so", "b.so"}, "give exactly one plug-in file"},
  };
  for (const auto& c : cases) {
    Result r = RunQuillonHost(c.words);
    // A wrong command line answers 2, with the message on the error stream and nothing on the
    // output. A correct command that fails answers 1, as the failure test below shows.
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(HostCommand, HelpListsCommandsAndOptions) {
  Result all = RunQuillonHost({"help"});
  EXPECT_EQ(all.code, 0);
  EXPECT_NE(all.out.find("info [host options] PLUGIN.so"), std::string::npos);
  EXPECT_NE(all.out.find("probe [--count N]"), std::string::npos);
  Result one = RunQuillonHost({"help", "probe"});
  EXPECT_NE(one.out.find("--count VALUE"), std::string::npos);
  EXPECT_NE(one.out.find("--product VALUE"), std::string::npos);
}

TEST(HostCommand, InfoReportsQuillon) {
  Result r = RunQuillonHost({"info", quillon::test::PluginPath()});
  ASSERT_EQ(r.code, 0) << r.err;
  // Each entry is searched for on its own, so the order of the lines is not checked. The line
  // break at the end makes sure that nothing follows the value. The flags 0x139 have five bits
  // set, and five names are listed.
  const char* const lines[] = {
      "name:           Quillon\n",
      "vendor:         velaworks\n",
      "product:        Quillon\n",
      "vendor version: 100\n",
      "unique ID:      Qwil (0x5177696c, 1366780268)\n",
      "VST version:    2400\n",
      "category:       2 (synth)\n",
      "flags:          0x00000139 (HasEditor CanMono CanReplacing ProgramChunks IsSynth)\n",
      "inputs:         2\n",
      "outputs:        2\n",
      "parameters:     6\n",
      "    0  AC: Reset            Off\n",
      "    5  OP: Highlight        Off\n",
      "programs:       10\n",
      "    0  01 - empty preset\n",
      "    9  10 - empty preset\n",
  };
  for (const char* line : lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "in:\n" << r.out;
  EXPECT_NE(r.out.find("receiveVstEvents=1"), std::string::npos);
  EXPECT_NE(r.out.find("bypass=-1"), std::string::npos);
}

TEST(HostCommand, InfoFailsCleanly) {
  Result missing = RunQuillonHost({"info", "/nonexistent/plugin.so"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("cannot load"), std::string::npos) << missing.err;

  // The reason for the refusal goes to the process's own stderr, not to the stream given to the
  // dispatcher, so it has to be captured separately and from before the run.
  quillon::test::StderrCapture capture;
  Result refused = RunQuillonHost({"info", "--product", "Usine", quillon::test::PluginPath()});
  std::string told = capture.Take();
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find(": refused"), std::string::npos) << refused.err;
  EXPECT_NE(told.find("Host not supported (Usine)"), std::string::npos) << told;
  EXPECT_EQ(refused.out, "");
}

TEST(HostCommand, FormsOfTheReport) {
  EXPECT_EQ(quillon::host::FourCC(0x5177696C), "Qwil");
  // Bytes are read from the highest down. The first three, 00, 01 and 7F, are not printable and
  // each becomes a question mark; 41 is the letter A.
  EXPECT_EQ(quillon::host::FourCC(0x00017F41), "???A");
  EXPECT_EQ(quillon::host::CategoryName(2), "synth");
  EXPECT_EQ(quillon::host::CategoryName(11), "generator");
  EXPECT_EQ(quillon::host::CategoryName(12), "(unknown category)");
  EXPECT_EQ(quillon::host::CategoryName(-1), "(unknown category)");
  EXPECT_EQ(quillon::host::FlagNames(0), "(none)");
  EXPECT_EQ(quillon::host::FlagNames(effFlagsHasEditor | effFlagsIsSynth), "HasEditor IsSynth");
  // Bits without a name are not dropped: they follow the known names as one hexadecimal number of
  // eight digits.
  EXPECT_EQ(quillon::host::FlagNames(effFlagsCanReplacing | 0x40000), "CanReplacing 0x00040000");
}
