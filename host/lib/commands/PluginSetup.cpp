/*
 * Turns a command's arguments into a running plug-in with the wanted programs in place. A command
 * calls StartPlugin first and passes the result to ApplyProgramSetup, which reads and applies
 * preset files and selects a program. Both write the reason for a failure to `err` under the
 * command's name, so the caller only has to return its exit code.
 */
#include "PluginSetup.h"

#include <cerrno>
#include <cstdlib>

#include "PresetFile.h"

namespace quillon::host {

const std::vector<CommandOption>& ProgramSetupOptions() {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid.
  static const std::vector<CommandOption> options = {
      {"bank", true, "load this bank file (.fxb) into the plug-in first"},
      {"program", true, "then select this program (0-based)"},
      {"preset", true, "then load this program file (.fxp) into the current program"},
  };
  return options;
}

bool ParseBoundedInt(const std::string& text, long long low, long long high, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno and does not clear it on success; a value left from an
  // earlier call would make a good number fail.
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  // `*end` must be the terminator: "12x" stops at the x and is refused. `*value` is left alone on
  // every failure.
  if (errno || !end || *end || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

std::unique_ptr<Plugin> StartPlugin(const std::string& path, const HostOptions& options, const char* command,
                                    std::ostream& err) {
  std::string error;
  std::unique_ptr<Plugin> plugin = Plugin::Load(path, options, &error);
  if (!plugin) {
    err << "quillon-host " << command << ": " << path << ": " << error << "\n";
    return nullptr;
  }
  plugin->Start();
  return plugin;
}

bool ApplyProgramSetup(Plugin& plugin, const CommandArgs& args, const char* command, std::ostream& err) {
  // Serves both --bank and --preset. The file's kind is checked before anything is applied, so a
  // file given to the wrong option does not reach the plug-in.
  auto load = [&](const char* option, PresetKind expected) {
    const std::string path = args.Value(option);
    PresetFile preset;
    std::string error;
    std::vector<std::string> warnings;
    if (!ReadPresetFile(path, &preset, &error, &warnings)) {
      err << "quillon-host " << command << ": " << error << "\n";
      return false;
    }
    if (preset.kind != expected) {
      err << "quillon-host " << command << ": " << path << " is a "
          << (preset.kind == PresetKind::Bank ? "bank file; give it with --bank" : "program file; give it with --preset")
          << "\n";
      return false;
    }
    std::vector<std::string> applied;
    if (!ApplyPreset(plugin, preset, &error, &applied)) {
      err << "quillon-host " << command << ": " << path << ": " << error << "\n";
      return false;
    }
    for (const std::string& note : applied) warnings.push_back(path + ": " + note);
    for (const std::string& warning : warnings) err << "quillon-host " << command << ": warning: " << warning << "\n";
    return true;
  };
  // The order matters: --program selects within the bank just loaded, and --preset goes into the
  // program just selected.
  if (args.Has("bank") && !load("bank", PresetKind::Bank)) return false;
  if (args.Has("program")) {
    const VstInt32 count = plugin.Effect()->numPrograms;
    long long program = 0;
    // With 8 programs the range is 0 to 7. With none the upper bound is -1, so every number is
    // refused.
    if (!ParseBoundedInt(args.Value("program"), 0, count - 1, &program)) {
      err << "quillon-host " << command << ": --program needs a number from 0 to " << count - 1 << ", not '"
          << args.Value("program") << "'\n";
      return false;
    }
    plugin.SetProgram(static_cast<VstInt32>(program));
  }
  if (args.Has("preset") && !load("preset", PresetKind::Program)) return false;
  return true;
}

}  // namespace quillon::host
