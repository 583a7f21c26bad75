/*
 * Runs a plug-in as a JACK client until a signal, the loss of the server or a closed editor window
 * ends the session. RunLive blocks the signals, opens the client, starts the plug-in at the
 * client's rate and period, loads the bank, applies the program options and only then activates
 * the client. From there the main thread waits in poll on the signal, shutdown and editor
 * descriptors. On the way out the client is deactivated before the bank is saved, because the bank
 * may only be touched while no block runs.
 */
#include "LiveCommand.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstring>

#include "JackClient.h"
#include "LiveBank.h"
#include "LiveEditor.h"
#include "LiveEngine.h"
#include "PluginSetup.h"

namespace quillon::host {

namespace {

std::vector<OptionSpec> LiveOptions() {
  return {
      {"name", true, "JACK client name (default: quillon)"},
      {"connect-in", true, "connect this JACK MIDI output port to our MIDI input at start"},
      {"connect-out", true, "connect our MIDI output to this JACK MIDI input port at start"},
      {"bank", true, "the bank file for this run, instead of $XDG_CONFIG_HOME/quillon/live.fxb (read at start, saved at exit)"},
      {"program", true, "then select this program (0-based)"},
      {"preset", true, "then load this program file (.fxp) into the current program"},
      {"no-editor", false, "do not open the plug-in's editor"},
  };
}

// SIGINT and SIGTERM arrive through a descriptor: blocked before JACK starts its threads (they inherit
// the mask), so no handler ever runs inside the process callback.
class SignalWatch {
 public:
  SignalWatch() {
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);  // the terminal went away: save the bank all the same
    // Blocking is also what makes the descriptor useful: left unblocked, SIGINT would end the
    // process by its default action before the bank is saved.
    pthread_sigmask(SIG_BLOCK, &set, &previous);
    // Non-blocking, because the main loop calls Take after every wake-up, whichever descriptor
    // caused it; with no signal pending the read fails and Take returns 0.
    fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~SignalWatch() {
    if (fd >= 0) close(fd);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  int Fd() const { return fd; }
  // The signal that arrived, 0 for none.
  int Take() {
    signalfd_siginfo info;
    if (fd >= 0 && read(fd, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info))) return static_cast<int>(info.ssi_signo);
    return 0;
  }

 private:
  sigset_t set;
  sigset_t previous;
  int fd = -1;
};

const char* Plural(uint64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

int RunLive(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  if (args.positional.size() != 1) {
    err << "quillon-host live: give the plug-in file\n";
    return 2;
  }
  const std::string bankPath = args.Has("bank") ? args.Value("bank") : DefaultLiveBankPath();
  if (bankPath.empty()) {
    err << "quillon-host live: neither XDG_CONFIG_HOME nor HOME names a folder for the bank; give one with --bank\n";
    return 2;
  }
  // Declared before the client and the plug-in, so it is destroyed after them and the signals stay
  // blocked through the save at the end: a second Ctrl+C does not cut the save short.
  SignalWatch signals;
  std::string error;
  std::unique_ptr<JackClient> client = JackClient::Open(args.Value("name", "quillon"), &error);
  if (!client) {
    err << "quillon-host live: " << error << "\n";
    return 1;
  }

  HostOptions options = args.host;
  // Rate and block size come from the open client and replace what args.host held, which is why
  // the client has to be opened before the plug-in is started.
  options.sampleRate = static_cast<float>(client->SampleRate());
  options.blockSize = static_cast<VstInt32>(client->BufferSize());
  options.keepRecord = false;  // a session runs for hours: nothing may grow, and the audio thread never locks
  std::unique_ptr<Plugin> plugin = StartPlugin(args.positional[0], options, "live", err);
  if (!plugin) return 1;

  const LiveBankStart bank = LoadLiveBank(*plugin, bankPath);
  if (bank.state == LiveBankStart::State::Damaged) err << "quillon-host live: " << bank.message << "\n";
  CommandArgs setup = args;
  // The bank is already in the plug-in, so the copy passed on keeps only the options that go on
  // top of it. A failure in that step returns without saving.
  setup.values.erase("bank");
  if (!ApplyProgramSetup(*plugin, setup, "live", err)) return 1;

  LiveEngine engine(*client, *plugin);
  // Setup has to succeed before Activate is tried; both leave their reason in the same string.
  if (!engine.Setup(&error) || !client->Activate(&error)) {
    err << "quillon-host live: " << error << "\n";
    return 1;
  }
  // JACK connects ports of active clients only, so this follows Activate. A failed connection is
  // reported and the session goes on without it.
  if (args.Has("connect-in") && !client->Connect(args.Value("connect-in"), engine.MidiInName(), &error))
    err << "quillon-host live: --connect-in: " << error << "\n";
  if (args.Has("connect-out") && !client->Connect(engine.MidiOutName(), args.Value("connect-out"), &error))
    err << "quillon-host live: --connect-out: " << error << "\n";

  const std::string name = plugin->EffectName();
  std::unique_ptr<LiveEditor> editor;
  std::string editorState = "off (--no-editor)";
  if (!args.Has("no-editor")) {
    if (!(plugin->Effect()->flags & effFlagsHasEditor)) {
      editorState = "none (the plug-in has no editor)";
    } else if (!(editor = LiveEditor::Open(*plugin, name + " - " + client->Name(), &error))) {
      err << "quillon-host live: " << error << ": running without the editor, as with --no-editor\n";
      editorState = "off (no display)";
    } else {
      editorState = "open in window 0x" + [&] {
        char hex[32];
        std::snprintf(hex, sizeof(hex), "%lx", editor->WindowId());
        return std::string(hex);
      }();
    }
  }

  out << "quillon-host live: \"" << name << "\" as JACK client '" << client->Name() << "' at " << client->SampleRate()
      << " Hz, " << client->BufferSize() << " frames per period\n"
      << "  MIDI in " << engine.MidiInName() << ", MIDI out " << engine.MidiOutName() << ", audio "
      << engine.AudioInputs() << " in / " << engine.AudioOutputs() << " out\n"
      << "  bank " << bankPath << (bank.state == LiveBankStart::State::Loaded   ? " (loaded)"
                                           : bank.state == LiveBankStart::State::Missing ? " (none saved yet)"
                                                                                          : " (damaged, not loaded)") << ", program "
      << plugin->CurrentProgram() << " \"" << plugin->CurrentProgramName() << "\"\n"
      << "  editor " << editorState << "\n"
      << "  stop with Ctrl+C" << (editor ? " or by closing the window" : "") << "; the bank is saved then\n"
      << std::flush;

  int stopSignal = 0;
  while (!stopSignal && !client->ServerGone() && !(editor && editor->Closed())) {
    // poll ignores negative descriptors, so -1 takes the editor's slot out of the wait when there
    // is no editor.
    pollfd fds[3] = {{signals.Fd(), POLLIN, 0}, {client->ShutdownFd(), POLLIN, 0}, {editor ? editor->Fd() : -1, POLLIN, 0}};
    const int timeout = editor ? editor->Idle() : -1;
    // Without an editor the wait has no limit. With one it lasts as long as Idle asks but at least
    // 1 ms: 16 stays 16, while 0 or a negative result becomes 1, which avoids both a busy loop and
    // an endless wait.
    poll(fds, 3, timeout > 0 ? timeout : (editor ? 1 : -1));
    stopSignal = signals.Take();
    if (editor) editor->Pump();
  }

  const bool serverGone = client->ServerGone();
  // The editor goes first, while the plug-in it was opened on still exists.
  editor.reset();
  client->Deactivate();
  if (serverGone) err << "quillon-host live: " << client->ShutdownReason() << "\n";
  out << "quillon-host live: stopping"
      << (stopSignal ? std::string(" on ") + strsignal(stopSignal) : serverGone ? " (JACK server gone)" : " (window closed)")
      << " after " << engine.Periods() << " periods, " << engine.EventsIn() << " MIDI "
      << Plural(engine.EventsIn(), "event", "events") << " in, " << engine.EventsOut() << " out";
  if (engine.Dropped()) out << ", " << engine.Dropped() << " dropped";
  out << "\n";
  // A lost server still leads to the save below, but the exit code stays 1 even when the save
  // succeeds.
  int rc = serverGone ? 1 : 0;
  if (!bank.maySave) {
    out << "quillon-host live: the bank is not saved: " << bankPath << " was not moved aside\n";
  } else if (SaveLiveBank(*plugin, bankPath, &error)) {
    out << "quillon-host live: saved the bank to " << bankPath << "\n";
  } else {
    err << "quillon-host live: the bank is not saved: " << error << "\n";
    rc = 1;
  }
  out << std::flush;
  return rc;
}

}  // namespace

HostCommand LiveCommand() {
  return {"live",
          "live [--name quillon] [--connect-in PORT] [--connect-out PORT] [--bank F.fxb] [--program N] [--preset F.fxp] "
          "[--no-editor] PLUGIN.so",
          "run the plug-in as a JACK client with its editor, MIDI in and out, keeping its bank between runs",
          LiveOptions(), &RunLive};
}

}  // namespace quillon::host
