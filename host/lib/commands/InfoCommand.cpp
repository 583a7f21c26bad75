/*
 * Loads one plug-in and prints what it says about itself, the way a host would ask. RunInfo opens
 * the plug-in and gives it a sample rate and block size, but does not switch processing on as
 * StartPlugin does, then hands it to PrintIdentity. That reads the effect structure and the
 * dispatcher answers line by line, with FourCC, CategoryName and FlagNames turning raw numbers
 * into text. The report goes to `out` and failures to `err`, with exit code 2 for wrong arguments
 * and 1 for a plug-in that does not load.
 */
#include "InfoCommand.h"

#include <cstdio>
#include <iomanip>
#include <sstream>

namespace quillon::host {

namespace {

// Plug-in capabilities hosts commonly ask about; the report shows the plug-in's answer to each.
const char* const kPluginCanDo[] = {"sendVstEvents",   "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
                                    "receiveVstTimeInfo", "offline",       "midiProgramNames", "bypass"};

// Goes through unsigned, so a negative value prints as its 32-bit pattern: -1 gives 0xffffffff.
// Ten characters and the terminator fit the buffer.
std::string Hex(VstInt32 value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(value));
  return text;
}

// "/usr/lib/a.so" gives "/usr/lib", "/a.so" gives "/" and a bare "a.so" gives ".", so the result
// is never empty for these forms.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Program names through effGetProgramNameIndexed; plug-ins without it are asked for the current name
// of each program in turn, and left on the program they started with.
std::vector<std::string> ProgramNames(Plugin& plugin) {
  const VstInt32 count = plugin.Effect()->numPrograms;
  std::vector<std::string> names;
  // Stays true when there are no programs, so an empty list is returned without touching the
  // current program. One refusal ends the loop, and the names gathered so far are thrown away
  // rather than mixed with the fallback's.
  bool indexed = true;
  for (VstInt32 i = 0; i < count && indexed; ++i) {
    char buffer[512] = {};
    indexed = plugin.Dispatch(effGetProgramNameIndexed, i, -1, buffer) != 0;
    // A plug-in may fill the whole buffer; the last byte is forced to zero so the string always
    // ends.
    buffer[sizeof(buffer) - 1] = 0;
    if (indexed) names.push_back(buffer);
  }
  if (indexed) return names;
  names.clear();
  // Must be read before the loop, which moves the plug-in through every program.
  const VstInt32 original = plugin.CurrentProgram();
  for (VstInt32 i = 0; i < count; ++i) {
    plugin.SetProgram(i);
    names.push_back(plugin.CurrentProgramName());
  }
  if (count > 0) plugin.SetProgram(original);
  return names;
}

int RunInfo(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (args.positional.size() != 1) {
    err << "quillon-host info: give exactly one plug-in file\n";
    return 2;
  }
  const std::string& path = args.positional[0];
  HostOptions options = args.host;
  // Hosts report the folder the module was loaded from.
  if (!args.directoryGiven) options.directory = DirectoryOf(path);
  std::string error;
  std::unique_ptr<Plugin> plugin = Plugin::Load(path, options, &error);
  if (!plugin) {
    err << "quillon-host info: " << path << ": " << error << "\n";
    return 1;
  }
  plugin->Dispatch(effOpen);
  plugin->Dispatch(effSetSampleRate, 0, 0, nullptr, options.sampleRate);
  plugin->Dispatch(effSetBlockSize, 0, options.blockSize);
  PrintIdentity(*plugin, out);
  return 0;
}

}  // namespace

// Takes the most significant byte first: 0x5177696c reads 51 77 69 6c and gives "Qwil". The result
// is always four characters long, since a byte outside printable ASCII still contributes a '?'.
std::string FourCC(VstInt32 id) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned char c = static_cast<unsigned char>((static_cast<uint32_t>(id) >> shift) & 0xff);
    text += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  return text;
}

// The category number is the index into the table, so the order of the names matters: 2 gives
// "synth". Both ends are checked because the number comes from the plug-in and may be negative or
// too large.
std::string CategoryName(VstIntPtr category) {
  static const char* const kNames[] = {"unknown",     "effect",     "synth",      "analysis",
                                       "mastering",   "spacializer", "room fx",   "surround fx",
                                       "restoration", "offline process", "shell", "generator"};
  if (category >= 0 && category < static_cast<VstIntPtr>(sizeof(kNames) / sizeof(kNames[0])))
    return kNames[category];
  return "(unknown category)";
}

std::string FlagNames(VstInt32 flags) {
  static const struct {
    VstInt32 bit;
    const char* name;
  } kFlags[] = {{effFlagsHasEditor, "HasEditor"},         {effFlagsHasClip, "HasClip"},
                {effFlagsHasVu, "HasVu"},                 {effFlagsCanMono, "CanMono"},
                {effFlagsCanReplacing, "CanReplacing"},   {effFlagsProgramChunks, "ProgramChunks"},
                {effFlagsIsSynth, "IsSynth"},             {effFlagsNoSoundInStop, "NoSoundInStop"},
                {1 << 10, "ExtIsAsync"},                  {1 << 11, "ExtHasBuffer"},
                {effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
  std::string text;
  // Starts with every bit set in `flags`; each named bit is cleared as its name is added, so what
  // remains is what the table does not know. For 0x00100011 the result is "HasEditor CanReplacing
  // 0x00100000".
  VstInt32 rest = flags;
  for (const auto& flag : kFlags) {
    if (!(flags & flag.bit)) continue;
    if (!text.empty()) text += ' ';
    text += flag.name;
    rest &= ~flag.bit;
  }
  if (rest) {
    if (!text.empty()) text += ' ';
    text += Hex(rest);
  }
  return text.empty() ? "(none)" : text;
}

void PrintIdentity(Plugin& plugin, std::ostream& out) {
  AEffect* effect = plugin.Effect();
  // setw holds for the next item only, so the label is padded to 16 columns and the value after it
  // is not. The longest label, "vendor version:", has 15 characters and still leaves a space.
  auto line = [&out](const char* label) -> std::ostream& {
    return out << std::left << std::setw(16) << label;
  };
  line("name:") << plugin.EffectName() << "\n";
  line("vendor:") << plugin.VendorString() << "\n";
  line("product:") << plugin.ProductString() << "\n";
  line("vendor version:") << plugin.VendorVersion() << "\n";
  line("unique ID:") << FourCC(effect->uniqueID) << " (" << Hex(effect->uniqueID) << ", "
                     << effect->uniqueID << ")\n";
  line("version:") << effect->version << "\n";
  line("VST version:") << plugin.Dispatch(effGetVstVersion) << "\n";
  VstIntPtr category = plugin.Dispatch(effGetPlugCategory);
  line("category:") << category << " (" << CategoryName(category) << ")\n";
  line("flags:") << Hex(effect->flags) << " (" << FlagNames(effect->flags) << ")\n";
  line("inputs:") << effect->numInputs << "\n";
  line("outputs:") << effect->numOutputs << "\n";
  line("initial delay:") << effect->initialDelay << "\n";
  line("can do:");
  bool first = true;
  for (const char* text : kPluginCanDo) {
    out << (first ? "" : " ") << text << "=" << plugin.CanDo(text);
    first = false;
  }
  out << "\n";
  line("parameters:") << effect->numParams << "\n";
  for (VstInt32 i = 0; i < effect->numParams; ++i) {
    // Trailing blanks are cut so that a label made only of blanks becomes empty, and then its
    // separating space is left out too.
    std::string label = plugin.ParameterLabel(i);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
    // Left and right alignment stay in force on the stream until changed, so each column sets its
    // own.
    out << "  " << std::right << std::setw(3) << i << "  " << std::left << std::setw(20) << plugin.ParameterName(i)
        << " " << plugin.ParameterDisplay(i) << (label.empty() ? "" : " " + label) << "\n";
  }
  // Runs after the parameters are printed, because the fallback switches programs and parameter
  // values can depend on the current one.
  std::vector<std::string> programs = ProgramNames(plugin);
  line("programs:") << effect->numPrograms << "\n";
  for (size_t i = 0; i < programs.size(); ++i)
    out << "  " << std::right << std::setw(3) << i << "  " << programs[i] << "\n";
}

// The option list is empty: this command takes only the options shared by all commands.
HostCommand InfoCommand() {
  return {"info", "info [host options] PLUGIN.so",
          "print a VST 2.x plug-in's identity: name, vendor, ID, category, flags, pins, parameters, programs",
          {},
          &RunInfo};
}

}  // namespace quillon::host
