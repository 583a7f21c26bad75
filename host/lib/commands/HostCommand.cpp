/*
 * Picks a subcommand from the command line, parses its arguments and runs it. RunHostCommand
 * matches the first word against the given table, has ParseCommandArgs sort the rest into flags,
 * values and positional words, and returns the exit code of the command's run function. Options
 * are looked up among the command's own first, then among the shared host options, whose values
 * also go into args.host. Wrong usage prints to `err` and gives 2, while a request for help prints
 * to `out` and gives 0.
 */
#include "HostCommand.h"

#include <cstdlib>
#include <cstring>

namespace quillon::host {

std::string CommandArgs::Value(const std::string& name, const std::string& fallback) const {
  // The fallback is for an option that was not given; `--name=` stores an empty value, and that
  // empty value is returned.
  auto found = values.find(name);
  return found == values.end() ? fallback : found->second;
}

const std::vector<CommandOption>& SharedHostOptions() {
  // Static, so the reference returned here and the pointers FindOption takes into it stay valid
  // for the whole run.
  static const std::vector<CommandOption> shared = {
      {"vendor", true, "host vendor string the plug-in sees"},
      {"product", true, "host product string the plug-in sees (e.g. to pose as another host)"},
      {"vendor-version", true, "host vendor version"},
      {"host-version", true, "answer to the VST version query (0 makes plug-ins refuse)"},
      {"directory", true, "answer to the directory query (default: the plug-in's directory)"},
  };
  return shared;
}

namespace {

const CommandOption* FindOption(const HostCommand& command, const std::string& name) {
  for (const CommandOption& option : command.options)
    if (name == option.name) return &option;
  for (const CommandOption& option : SharedHostOptions())
    if (name == option.name) return &option;
  return nullptr;
}

bool ParseInteger(const std::string& text, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 accepts decimal, hexadecimal and octal: "16", "0x10" and "020" all give 16. The whole
  // text has to be used up, so "12a" is refused.
  value = std::strtoll(text.c_str(), &end, 0);
  return end && *end == 0;
}

// Called for each option that takes a value, the command's own included; a name that matches none
// of these changes nothing and counts as success.
bool ApplySharedOption(const std::string& name, const std::string& value, CommandArgs& args, std::string& error) {
  long long number = 0;
  if (name == "vendor") {
    args.host.vendor = value;
  } else if (name == "product") {
    args.host.product = value;
  } else if (name == "vendor-version" || name == "host-version") {
    if (!ParseInteger(value, number)) {
      error = "--" + name + " needs a number, not '" + value + "'";
      return false;
    }
    if (name == "vendor-version")
      args.host.vendorVersion = static_cast<VstInt32>(number);
    else
      args.host.versionAnswer = static_cast<VstIntPtr>(number);
  } else if (name == "directory") {
    args.host.directory = value;
    args.directoryGiven = true;
  }
  return true;
}

}  // namespace

bool ParseCommandArgs(const HostCommand& command, int argc, char** argv, CommandArgs& args, std::string& error) {
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    std::string word = argv[i];
    // Only words of three or more characters starting with "--" are options, so "-" and "-x" are
    // positional. A bare "--" is not stored; it makes later words positional even if they look
    // like options.
    if (optionsEnded || word.size() < 3 || word.compare(0, 2, "--") != 0) {
      if (word == "--") {
        optionsEnded = true;
        continue;
      }
      args.positional.push_back(word);
      continue;
    }
    std::string name = word.substr(2);
    std::string value;
    bool inlineValue = false;
    // Splits at the first '=', so `--directory=/a=b` has the value "/a=b".
    size_t equals = name.find('=');
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      inlineValue = true;
    }
    const CommandOption* option = FindOption(command, name);
    if (!option) {
      error = "unknown option --" + name;
      return false;
    }
    if (!option->takesValue) {
      if (inlineValue) {
        error = "--" + name + " takes no value";
        return false;
      }
      args.flags.insert(name);
      continue;
    }
    if (!inlineValue) {
      if (i + 1 >= argc) {
        error = "--" + name + " needs a value";
        return false;
      }
      // The next word is taken as it is, even when it starts with "--", and skipped by the loop.
      value = argv[++i];
    }
    // When an option is repeated, the last value wins.
    args.values[name] = value;
    if (!ApplySharedOption(name, value, args, error)) return false;
  }
  return true;
}

void PrintUsage(std::ostream& out, const char* program, const std::vector<HostCommand>& commands,
                const HostCommand* command) {
  auto printOptions = [&out](const std::vector<CommandOption>& options) {
    for (const CommandOption& option : options)
      out << "  --" << option.name << (option.takesValue ? " VALUE" : "") << "\n      " << option.help << "\n";
  };
  if (command) {
    out << "usage: " << program << " " << command->usage << "\n" << command->summary << "\n";
    if (!command->options.empty()) printOptions(command->options);
    out << "host options:\n";
    printOptions(SharedHostOptions());
    return;
  }
  out << "usage: " << program << " COMMAND [options] ...\ncommands:\n";
  for (const HostCommand& c : commands) out << "  " << c.usage << "\n      " << c.summary << "\n";
  out << "'" << program << " help COMMAND' shows a command's options.\n";
}

int RunHostCommand(int argc, char** argv, const std::vector<HostCommand>& commands, std::ostream& out,
                   std::ostream& err) {
  const char* program = argc > 0 ? argv[0] : "quillon-host";
  if (const char* slash = std::strrchr(program, '/')) program = slash + 1;
  if (argc < 2) {
    PrintUsage(err, program, commands);
    return 2;
  }
  std::string name = argv[1];
  if (name == "help" || name == "--help" || name == "-h") {
    // Stays null when the name after help is absent or unknown, and PrintUsage then lists all
    // commands.
    const HostCommand* which = nullptr;
    if (argc > 2)
      for (const HostCommand& c : commands)
        if (argv[2] == std::string(c.name)) which = &c;
    PrintUsage(out, program, commands, which);
    return 0;
  }
  for (const HostCommand& command : commands) {
    if (name != command.name) continue;
    CommandArgs args;
    std::string error;
    // Skips the program and command names; argc is at least 2 here, so the count cannot be
    // negative.
    if (!ParseCommandArgs(command, argc - 2, argv + 2, args, error)) {
      err << program << " " << command.name << ": " << error << "\n";
      PrintUsage(err, program, commands, &command);
      return 2;
    }
    return command.run(args, out, err);
  }
  err << program << ": unknown command '" << name << "'\n";
  PrintUsage(err, program, commands);
  return 2;
}

}  // namespace quillon::host
