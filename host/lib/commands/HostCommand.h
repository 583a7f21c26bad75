// Sub-commands of quillon-host: each has a name, a usage line, the options it accepts and a function
// that runs it. quillon-host.cpp holds the table; each command lives in its own file in host/lib/commands.
#pragma once

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "VstHost.h"

namespace quillon::host {

// One option a command accepts.
struct CommandOption {
  const char* name;  // without the leading "--"
  bool takesValue;
  const char* help;
};

// What the command line gave a command: positional arguments, option values, flags, and the host
// options filled from the options every command shares (posing as another host).
struct CommandArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  HostOptions host;
  bool directoryGiven = false;

  bool Has(const std::string& name) const { return flags.count(name) || values.count(name); }
  std::string Value(const std::string& name, const std::string& fallback = "") const;
};

struct HostCommand {
  const char* name;
  const char* usage;    // e.g. "info [options] PLUGIN.so"
  const char* summary;  // one line for the command list
  std::vector<CommandOption> options;
  int (*run)(const CommandArgs& args, std::ostream& out, std::ostream& err);
};

// The options every command accepts: how our host presents itself to the plug-in.
const std::vector<CommandOption>& SharedHostOptions();

// Parses argv (the words after the command name) against the command's options and the shared ones.
// "--name VALUE" and "--name=VALUE" both work; "--" ends the options. False with a message on a bad word.
bool ParseCommandArgs(const HostCommand& command, int argc, char** argv, CommandArgs& args, std::string& error);

// The help text of one command, or of all of them (command null).
void PrintUsage(std::ostream& out, const char* program, const std::vector<HostCommand>& commands,
                const HostCommand* command = nullptr);

// Runs the command named by argv[1]; prints usage and answers 2 for an unknown command or bad options.
int RunHostCommand(int argc, char** argv, const std::vector<HostCommand>& commands, std::ostream& out,
                   std::ostream& err);

}  // namespace quillon::host
