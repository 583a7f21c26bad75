/*
 * Plays a MIDI file through one plug-in and saves what the plug-in sent. RunRoute goes from
 * arguments to file to plug-in, lets the plug-in settle for a few blocks, clears its record and
 * then leaves the block loop to RouteMidi. The tempo map read with the input goes on to
 * WriteMidiFile, which needs it to turn frames back into pulses. PrintRouteTable works on plain
 * event lists without a plug-in, which lets the render command share it.
 */
#include "RouteCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "MidiRoute.h"
#include "PluginSetup.h"

namespace quillon::host {

namespace {

// Selecting a program or loading a chunk may make a plug-in release its notes over the next cycles;
// these silent blocks run before the file starts so that its first notes are not lost to that.
constexpr int kLeadBlocks = 2;

// The names here must match the ones RunRoute asks for with Has and Value; the shared program
// options are read by ApplyProgramSetup.
std::vector<CommandOption> RouteOptions() {
  std::vector<CommandOption> options = ProgramSetupOptions();
  options.push_back({"block", true, "frames per audio block (default 64)"});
  options.push_back({"rate", true, "sample rate in Hz (default 48000)"});
  options.push_back({"print", false, "print the events in and out as a table"});
  options.push_back({"every-block", false, "process every block, also the quiet stretches (for plug-ins that send on their own)"});
  return options;
}

// Shows at most 8 bytes so that a long SysEx does not stretch its row: 10 bytes give eight pairs
// and " ..".
std::string Hex(const std::vector<unsigned char>& bytes) {
  std::string text;
  // Room for a space, two hex digits and the terminating zero.
  char part[4];
  for (size_t i = 0; i < bytes.size() && i < 8; ++i) {
    std::snprintf(part, sizeof(part), i ? " %02x" : "%02x", bytes[i]);
    text += part;
  }
  if (bytes.size() > 8) text += " ..";
  return text;
}

int RunRoute(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (args.positional.size() != 3) {
    err << "quillon-host route: give the plug-in file, the MIDI file to read and the MIDI file to write\n";
    return 2;
  }
  long long block = 64;
  if (args.Has("block") && !ParseBoundedInt(args.Value("block"), 1, 1 << 16, &block)) {
    err << "quillon-host route: --block needs a number of frames from 1 to 65536, not '" << args.Value("block") << "'\n";
    return 2;
  }
  double rate = 48000;
  if (args.Has("rate")) {
    const std::string text = args.Value("rate");
    char* end = nullptr;
    rate = std::strtod(text.c_str(), &end);
    // The negated range test also refuses NaN. rate is already overwritten at this point, which
    // does no harm because a bad value leaves the function.
    if (text.empty() || *end || !(rate >= 1000 && rate <= 1e6)) {
      err << "quillon-host route: --rate needs a sample rate from 1000 to 1000000 Hz, not '" << text << "'\n";
      return 2;
    }
  }
  const std::string& inPath = args.positional[1];
  const std::string& outPath = args.positional[2];
  MidiFileContent content;
  std::string error;
  std::vector<std::string> warnings;
  // ReadMidiFile hands over warnings on success only, so a refused file gives just its error.
  if (!ReadMidiFile(inPath, rate, &content, &error, &warnings)) {
    err << "quillon-host route: " << error << "\n";
    return 1;
  }
  // Warnings go to err, which keeps them out of the table and the report on out.
  for (const std::string& warning : warnings) err << "quillon-host route: warning: " << warning << "\n";

  HostOptions options = args.host;
  options.sampleRate = static_cast<float>(rate);
  options.blockSize = static_cast<VstInt32>(block);
  std::unique_ptr<Plugin> plugin = StartPlugin(args.positional[0], options, "route", err);
  if (!plugin) return 1;
  if (!ApplyProgramSetup(*plugin, args, "route", err)) return 1;
  for (int i = 0; i < kLeadBlocks; ++i) plugin->RunBlock();
  // Has to stand between the lead blocks and RouteMidi, so that nothing recorded while the plug-in
  // settled is left when the file starts.
  plugin->ClearRecord();

  RouteSettings settings;
  settings.blockSize = static_cast<VstInt32>(block);
  settings.everyBlock = args.Has("every-block");
  const RouteResult result = RouteMidi(*plugin, content.events, settings);
  int skipped = 0;
  // Messages the file format cannot hold do not fail the command; they are counted in skipped and
  // reported below.
  if (!WriteMidiFile(outPath, content, result.out, rate, &error, &skipped)) {
    err << "quillon-host route: " << error << "\n";
    return 1;
  }
  if (args.Has("print")) PrintRouteTable(out, content.events, result.out, rate, settings.blockSize);
  out << "routed " << inPath << " through \"" << plugin->EffectName() << "\" program " << plugin->CurrentProgram()
      << " \"" << plugin->CurrentProgramName() << "\": " << content.events.size() << " events in, " << result.out.size()
      << " events out in " << result.sendCalls << " sends, " << result.blocks << " blocks of " << block << " frames at "
      << rate << " Hz";
  // The two counts differ when quiet blocks were passed over, so the note does not appear if each
  // block was processed.
  if (result.processed != result.blocks) out << " (" << result.processed << " processed, the quiet stretches skipped)";
  out << "\n";
  if (skipped) out << "left out of " << outPath << ": " << skipped << " events a MIDI file cannot hold\n";
  if (result.otherEventsOut) out << "ignored: " << result.otherEventsOut << " sent events of other types\n";
  out << "wrote " << outPath << "\n";
  return 0;
}

}  // namespace

// Rows point into the two lists instead of copying the messages, so both lists must stay unchanged
// during the call.
void PrintRouteTable(std::ostream& out, const std::vector<TimedMidi>& in, const std::vector<TimedMidi>& sent,
                     double sampleRate, VstInt32 blockSize) {
  struct Row {
    const TimedMidi* event;
    bool input;
    size_t order;
  };
  std::vector<Row> rows;
  rows.reserve(in.size() + sent.size());
  for (size_t i = 0; i < in.size(); ++i) rows.push_back({&in[i], true, i});
  for (size_t i = 0; i < sent.size(); ++i) rows.push_back({&sent[i], false, i});
  // The comparison knows nothing of the order within one side. That order survives because the
  // rows are added list by list and the sort is stable; std::sort could swap two outputs of the
  // same frame.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.event->frame != b.event->frame) return a.event->frame < b.event->frame;
    return a.input && !b.input;
  });
  // Guards the division below; a block size of 0 or less is shown as blocks of 64.
  const int64_t block = blockSize > 0 ? blockSize : 64;
  char line[256];
  std::snprintf(line, sizeof(line), "%-4s %9s %9s %6s %5s  %-10s %s\n", "dir", "time s", "frame", "block", "delta",
                "bytes", "event");
  out << line;
  for (const Row& row : rows) {
    const int64_t frame = row.event->frame;
    // Frame 1000 in blocks of 64 is block 15 with delta 40. Plain division would round -10 to
    // block 0, so frames before the start get block -1, here with delta 54.
    const int64_t b = frame >= 0 ? frame / block : -1;
    std::snprintf(line, sizeof(line), "%-4s %9.4f %9lld %6lld %5lld  %-10s %s\n", row.input ? "in" : "out",
                  frame / sampleRate, static_cast<long long>(frame), static_cast<long long>(b),
                  static_cast<long long>(frame - b * block), Hex(row.event->bytes).c_str(),
                  DescribeMidi(row.event->bytes).c_str());
    out << line;
  }
}

// The usage text must list the files in the order RunRoute takes them: plug-in, input, output.
HostCommand RouteCommand() {
  return {"route",
          "route [--bank F.fxb] [--program N] [--preset F.fxp] [--block 64] [--rate 48000] [--print] [--every-block] "
          "PLUGIN.so IN.mid OUT.mid",
          "render a MIDI file through the plug-in in audio blocks and write what it sent as a MIDI file",
          RouteOptions(), &RunRoute};
}

}  // namespace quillon::host
