/*
 * Turns command arguments into one offline render and a report. RunRender checks the arguments and
 * reads the MIDI file before it starts a plug-in, so a mistake there costs no plug-in load. It
 * then hands both plug-ins and the events to RenderChain, and every output (WAV, table, MIDI file,
 * piano roll) is made from that one ChainResult. A wrong argument count, block, rate or tail
 * returns 2, later failures return 1. RenderCommand ties the usage text, the options and RunRender
 * together.
 */
#include "RenderCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "MidiFile.h"
#include "PianoRoll.h"
#include "PluginChain.h"
#include "PluginSetup.h"
#include "RouteCommand.h"
#include "WavFile.h"

namespace quillon::host {

namespace {

// Selecting a program or loading a chunk may make a plug-in release its notes over the next cycles.
constexpr int kLeadBlocks = 2;

// Starts from the shared program options, since ApplyProgramSetup reads those from the same
// arguments. The flag tells whether an option takes a value: --block does, --print does not.
std::vector<CommandOption> RenderOptions() {
  std::vector<CommandOption> options = ProgramSetupOptions();
  options.push_back({"block", true, "frames per audio block (default 64)"});
  options.push_back({"rate", true, "sample rate in Hz (default 48000)"});
  options.push_back({"tail", true, "seconds rendered after the last message (default 1.5)"});
  options.push_back({"print", false, "print the events in and out as a table"});
  options.push_back({"midi-out", true, "also write what the first plug-in sent as a MIDI file"});
  options.push_back({"roll", true, "also draw a piano roll of the input above the output (PNG)"});
  return options;
}

// Leaves *value alone when the option is absent or bad, so the caller's initial value serves as
// the default.
bool ParseNumber(const CommandArgs& args, const char* name, double low, double high, double* value, std::ostream& err,
                 const char* what) {
  if (!args.Has(name)) return true;
  const std::string text = args.Value(name);
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "48k" leaves *end at 'k' and is refused;
  // an empty text needs its own test because *end is then 0. The range test is negated so that
  // NaN, which fails both comparisons, is refused too.
  if (text.empty() || *end || !(parsed >= low && parsed <= high)) {
    err << "quillon-host render: --" << name << " needs " << what << ", not '" << text << "'\n";
    return false;
  }
  *value = parsed;
  return true;
}

// The largest absolute sample over both channels, 0 for empty audio.
double Peak(const std::vector<float>& audio) {
  float peak = 0;
  for (float s : audio) peak = std::max(peak, std::fabs(s));
  return peak;
}

int RunRender(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (args.positional.size() != 4) {
    err << "quillon-host render: give the plug-in, the synthesizer plug-in, the MIDI file to read and the WAV file to "
           "write\n";
    return 2;
  }
  long long block = 64;
  if (args.Has("block") && !ParseBoundedInt(args.Value("block"), 1, 8192, &block)) {
    err << "quillon-host render: --block needs a number of frames from 1 to 8192, not '" << args.Value("block") << "'\n";
    return 2;
  }
  double rate = 48000, tail = 1.5;
  if (!ParseNumber(args, "rate", 8000, 384000, &rate, err, "a sample rate from 8000 to 384000 Hz") ||
      !ParseNumber(args, "tail", 0, 60, &tail, err, "seconds from 0 to 60"))
    return 2;
  const std::string& inPath = args.positional[2];
  const std::string& wavPath = args.positional[3];
  MidiFileContent content;
  std::string error;
  if (!ReadMidiFile(inPath, rate, &content, &error)) {
    err << "quillon-host render: " << error << "\n";
    return 1;
  }

  HostOptions options = args.host;
  options.sampleRate = static_cast<float>(rate);
  options.blockSize = static_cast<VstInt32>(block);
  options.keepRecord = false;
  std::unique_ptr<Plugin> router = StartPlugin(args.positional[0], options, "render", err);
  if (!router) return 1;
  // The program options apply to the first plug-in alone; the synthesizer plays with the state it
  // starts in.
  if (!ApplyProgramSetup(*router, args, "render", err)) return 1;
  // Both plug-ins need the same rate and block size because they run in one block loop; the
  // directory given for the first is not passed on.
  HostOptions synthOptions = options;
  synthOptions.directory.clear();
  std::unique_ptr<Plugin> synth = StartPlugin(args.positional[1], synthOptions, "render", err);
  if (!synth) return 1;
  // Must follow ApplyProgramSetup, whose changes these blocks let settle. With the default block
  // they amount to 2 * 64 = 128 frames.
  for (int i = 0; i < kLeadBlocks; ++i) router->RunBlock();

  ChainSettings settings;
  settings.blockSize = static_cast<VstInt32>(block);
  // 1.5 s at 48000 Hz gives 72000 frames; a fraction of a frame is cut off.
  settings.tailFrames = static_cast<int64_t>(tail * rate);
  const ChainResult result = RenderChain(*router, *synth, content.events, settings);

  if (!WriteWavFile(wavPath, result.audio, 2, static_cast<int>(rate), &error)) {
    err << "quillon-host render: " << error << "\n";
    return 1;
  }
  if (args.Has("print")) PrintRouteTable(out, content.events, result.routed, rate, settings.blockSize);
  out << "rendered " << inPath << " through \"" << router->EffectName() << "\" program " << router->CurrentProgram()
      << " \"" << router->CurrentProgramName() << "\" into \"" << synth->EffectName() << "\": " << content.events.size()
      << " events in, " << result.routed.size() << " routed, " << result.frames << " frames ("
      << static_cast<double>(result.frames) / rate << " s) in blocks of " << block << " at " << rate << " Hz, peak "
      << Peak(result.audio) << "\n";
  if (result.dropped) out << "dropped: " << result.dropped << " events (a block list was full)\n";
  out << "wrote " << wavPath << "\n";
  if (args.Has("midi-out")) {
    const std::string path = args.Value("midi-out");
    // content supplies the tempo map and timing events of the input, so the written file keeps the
    // song's tempo and bars. A failure from here on returns 1 although the WAV file is already
    // written.
    if (!WriteMidiFile(path, content, result.routed, rate, &error)) {
      err << "quillon-host render: " << error << "\n";
      return 1;
    }
    out << "wrote " << path << "\n";
  }
  if (args.Has("roll")) {
    const std::string path = args.Value("roll");
    // Without a slash find_last_of returns npos, and npos + 1 wraps to 0, so the whole name is
    // kept; "songs/a.mid" becomes "a.mid".
    const std::string title = inPath.substr(inPath.find_last_of('/') + 1) + " through " + router->EffectName() + " \"" +
                              router->CurrentProgramName() + "\"";
    if (!DrawPianoRoll(path, content.events, result.routed, result.frames, rate, title, &error)) {
      err << "quillon-host render: " << error << "\n";
      return 1;
    }
    out << "wrote " << path << "\n";
  }
  return 0;
}

}  // namespace

// The order of the file names in the usage text must match the positional indexes 0 to 3 in
// RunRender.
HostCommand RenderCommand() {
  return {"render",
          "render [--bank F.fxb] [--program N] [--preset F.fxp] [--block 64] [--rate 48000] [--tail 1.5] [--print] "
          "[--midi-out OUT.mid] [--roll OUT.png] PLUGIN.so SYNTH.so IN.mid OUT.wav",
          "play a MIDI file through the plug-in into a synthesizer plug-in (MIDI out of the first into the second) and "
          "write the audio as WAV",
          RenderOptions(), &RunRender};
}

}  // namespace quillon::host
