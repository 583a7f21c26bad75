/*
 * Moves programs and banks between a plug-in and preset files. All three commands start the
 * plug-in and apply the setup options before their own work. The save commands then capture its
 * state and write it out, sharing RunSave. RunLoad reads its file first, applies it after the
 * setup, and compares the chunk the plug-in hands back with the one in the file. Wrong arguments
 * give exit code 2, other failures 1.
 */
#include "PresetCommand.h"

#include <algorithm>
#include <iomanip>

#include "InfoCommand.h"
#include "PluginSetup.h"
#include "PresetFile.h"

namespace quillon::host {

namespace {

// Returns a copy, since a HostCommand owns its option list.
std::vector<CommandOption> SetupOptions() { return ProgramSetupOptions(); }

// Works on the plug-in's state after the setup options, not on the files named by them. `kind`
// decides the command name in messages, what is captured and how the result is described.
int RunSave(const CommandArgs& args, std::ostream& out, std::ostream& err, PresetKind kind) {
  const char* command = kind == PresetKind::Bank ? "save-bank" : "save-preset";
  if (args.positional.size() != 2) {
    err << "quillon-host " << command << ": give the plug-in file and the file to write\n";
    return 2;
  }
  std::unique_ptr<Plugin> plugin = StartPlugin(args.positional[0], args.host, command, err);
  if (!plugin) return 1;
  if (!ApplyProgramSetup(*plugin, args, command, err)) return 1;
  const std::string& path = args.positional[1];
  PresetFile preset;
  std::string error;
  // The write is tried only when the capture succeeded, so a plug-in that cannot give its state
  // leaves the output file untouched. Either failure fills the same `error`.
  if (!CapturePreset(*plugin, kind, &preset, &error) || !WritePresetFile(path, preset, &error)) {
    err << "quillon-host " << command << ": " << error << "\n";
    return 1;
  }
  out << "wrote " << path << ": " << (kind == PresetKind::Bank ? "bank" : "program") << " of plug-in "
      << FourCC(preset.uniqueId) << ", chunk of " << preset.chunk.size() << " bytes";
  if (kind == PresetKind::Program)
    out << ", program " << preset.currentProgram << " \"" << plugin->CurrentProgramName() << "\"";
  else
    out << ", " << preset.numPrograms << " programs, current " << preset.currentProgram;
  out << "\n";
  return 0;
}

// HostCommand::run is a plain function pointer with no place for a kind, so this function and
// RunSaveBank each fix one.
int RunSaveProgram(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  return RunSave(args, out, err, PresetKind::Program);
}

int RunSaveBank(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  return RunSave(args, out, err, PresetKind::Bank);
}

int RunLoad(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (args.positional.size() != 2) {
    err << "quillon-host load: give the plug-in file and the preset file (.fxp or .fxb)\n";
    return 2;
  }
  const std::string& path = args.positional[1];
  PresetFile preset;
  std::string error;
  std::vector<std::string> warnings;
  // Read before the plug-in starts, so an unreadable file ends the command without loading any
  // module, and the file's description is printed even if the plug-in then fails.
  if (!ReadPresetFile(path, &preset, &error, &warnings)) {
    err << "quillon-host load: " << error << "\n";
    return 1;
  }
  // The kind comes from the file as read, not from its extension, and steers the rest of the
  // report.
  const bool bank = preset.kind == PresetKind::Bank;
  out << path << ": " << (bank ? "bank file (FBCh)" : "program file (FPCh)") << ", format version "
      << preset.formatVersion << ", plug-in " << FourCC(preset.uniqueId) << " version " << preset.pluginVersion << "\n";
  // A negative current program means the bank names none, so no number is shown.
  if (bank && preset.currentProgram < 0)
    out << "  programs " << preset.numPrograms << ", no current program";
  else if (bank)
    out << "  programs " << preset.numPrograms << ", current " << preset.currentProgram;
  else
    out << "  parameters " << preset.numParams << ", name \"" << preset.programName << "\"";
  out << ", chunk " << preset.chunk.size() << " bytes\n";

  std::unique_ptr<Plugin> plugin = StartPlugin(args.positional[0], args.host, "load", err);
  if (!plugin) return 1;
  // Comes before the file is applied, so --program 3 with a program file loads it into program 3.
  if (!ApplyProgramSetup(*plugin, args, "load", err)) return 1;
  std::vector<std::string> applied;
  if (!ApplyPreset(*plugin, preset, &error, &applied)) {
    err << "quillon-host load: " << path << ": " << error << "\n";
    return 1;
  }
  // Notes from applying the file join the warnings from reading it, so they are printed together,
  // and only once the load has succeeded.
  for (const std::string& note : applied) warnings.push_back(path + ": " + note);
  for (const std::string& warning : warnings) err << "quillon-host load: warning: " << warning << "\n";
  out << "loaded into " << (bank ? "the bank" : "program " + std::to_string(plugin->CurrentProgram())) << "\n";

  // A plug-in that keeps the chunk exactly hands the same bytes back.
  const std::vector<unsigned char> back = plugin->GetChunk(!bank);
  // Compares only the length both have, since std::mismatch here takes no end for the second range
  // and would run past a shorter file chunk.
  const size_t common = std::min(back.size(), preset.chunk.size());
  const auto mismatch = std::mismatch(back.begin(), back.begin() + common, preset.chunk.begin());
  out << "read back " << back.size() << " bytes: ";
  // A differing byte is reported before any difference in length. If 100 bytes come back for a
  // chunk of 120 and all agree, `common` is 100 and the last branch reports that the first 100
  // match.
  if (mismatch.first != back.begin() + common)
    out << "first difference at byte " << (mismatch.first - back.begin()) << "\n";
  else if (back.size() == preset.chunk.size())
    out << "identical to the file's chunk\n";
  else
    out << "the first " << common << " bytes match the file's chunk of " << preset.chunk.size() << "\n";

  const VstInt32 count = plugin->Effect()->numPrograms;
  out << "programs:\n";
  for (VstInt32 i = 0; i < count; ++i)
    out << (i == plugin->CurrentProgram() ? "  * " : "    ") << std::setw(2) << i << "  " << plugin->ProgramName(i) << "\n";
  // A chunk that reads back differently is only reported; the load itself succeeded, so the exit
  // code is still 0.
  return 0;
}

}  // namespace

// With --bank F.fxb --program 4 this takes program 4 out of a bank and writes it as a file of its
// own.
HostCommand SavePresetCommand() {
  return {"save-preset", "save-preset [--bank F.fxb] [--program N] [--preset F.fxp] PLUGIN.so OUT.fxp",
          "write the current program as a standard program file (.fxp, chunk form)", SetupOptions(), &RunSaveProgram};
}

// With --bank, --program and --preset together this writes the bank with the selected program
// replaced by the preset.
HostCommand SaveBankCommand() {
  return {"save-bank", "save-bank [--bank F.fxb] [--program N] [--preset F.fxp] PLUGIN.so OUT.fxb",
          "write all programs as a standard bank file (.fxb, chunk form)", SetupOptions(), &RunSaveBank};
}

HostCommand LoadPresetCommand() {
  return {"load", "load [--bank F.fxb] [--program N] [--preset F.fxp] PLUGIN.so FILE.fxp|FILE.fxb",
          "load a program or bank file into the plug-in, report it and check the chunk reads back unchanged",
          SetupOptions(), &RunLoad};
}

}  // namespace quillon::host
