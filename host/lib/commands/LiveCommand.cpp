#include "LiveCommand.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "JackClient.h"
#include "LiveBank.h"
#include "LiveEditor.h"
#include "LiveEngine.h"
#include "MidiFile.h"
#include "MidiLog.h"
#include "PluginSetup.h"

namespace quillon::host {

namespace {

std::vector<CommandOption> LiveOptions() {
  return {
      {"name", true, "JACK client name (default: quillon)"},
      {"connect-in", true, "connect this JACK MIDI output port to our MIDI input at start"},
      {"connect-out", true, "connect our MIDI output to this JACK MIDI input port at start"},
      {"bank", true, "the bank file for this run, instead of $XDG_CONFIG_HOME/quillon/live.fxb (read at start, saved at exit)"},
      {"program", true, "then select this program (0-based)"},
      {"preset", true, "then load this program file (.fxp) into the current program"},
      {"no-editor", false, "do not open the plug-in's editor"},
      {"print", false, "print every MIDI message in and out as it passes"},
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
    pthread_sigmask(SIG_BLOCK, &set, &previous);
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

// One line per message: direction, seconds since the client started, JACK frame, bytes, meaning.
void PrintMessages(MidiLog& log, uint64_t origin, double rate, std::ostream& out) {
  MidiLogRecord r;
  bool any = false;
  while (log.Pop(&r)) {
    char head[96];
    std::snprintf(head, sizeof(head), "%-4s %10.4f s %12llu  ", r.output ? "out" : "in",
                  static_cast<double>(static_cast<uint32_t>(r.frame - origin)) / rate, static_cast<unsigned long long>(r.frame));
    std::string bytes;
    for (int i = 0; i < r.size; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof(hex), i ? " %02x" : "%02x", r.bytes[i]);
      bytes += hex;
    }
    const std::string meaning = r.length > r.size ? "sysex (" + std::to_string(r.length) + " bytes)"
                                                  : DescribeMidi(std::vector<unsigned char>(r.bytes, r.bytes + r.size));
    char line[192];
    std::snprintf(line, sizeof(line), "%s%-9s  %s\n", head, bytes.c_str(), meaning.c_str());
    out << line;
    any = true;
  }
  if (any) out << std::flush;
}

const char* Plural(uint64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// One run of `live`, phase by phase. The members are declared in the order they start, so they go in
// the reverse order: the editor, the engine and the plug-in before the JACK client, the signal mask
// and last the bank's lock. A phase that fails has said why and set the exit code.
class LiveRun {
 public:
  LiveRun(const CommandArgs& a, std::ostream& o, std::ostream& e) : args(a), out(o), err(e) {}

  // The bank's path, its lock and the temporary files interrupted saves left beside it.
  bool TakeBank();
  // The JACK client, then the plug-in at its rate and period with the saved bank and the options'
  // program setup.
  bool LoadPlugin();
  // The ports and the process callback, activation and the asked-for connections.
  bool StartEngine();
  void OpenEditor();
  void PrintStart();
  // Until a signal, the server's end or the editor's window closing.
  void RunUntilStopped();
  // The editor closed, the client deactivated, what is left to print and the exit line.
  void Stop();
  // Saves the bank when this run may; the exit code.
  int SaveBank();
  int ExitCode() const { return rc; }

 private:
  bool Fail(const std::string& message, int code = 1) {
    if (!message.empty()) err << "quillon-host live: " << message << "\n";
    rc = code;
    return false;
  }
  // JACK's MIDI buffer holds fewer events than a plug-in may send in a period: said once, when it first
  // happens, and the total at exit (the process callback only counts).
  void TellJackFull();

  const CommandArgs& args;
  std::ostream& out;
  std::ostream& err;
  int rc = 0;
  std::string bankPath;
  std::unique_ptr<LiveBankLock> lock;
  bool locked = false;
  // SIGINT and SIGTERM blocked before JACK starts its threads, which inherit the mask.
  std::unique_ptr<SignalWatch> signals;
  std::unique_ptr<JackClient> client;
  std::unique_ptr<Plugin> plugin;
  LiveBankStart bank;
  std::unique_ptr<LiveEngine> engine;
  std::unique_ptr<MidiLog> log;
  std::unique_ptr<LiveEditor> editor;
  // Read before the audio thread runs: from then on the main thread leaves the plug-in's state to it.
  std::string name, programName;
  VstInt32 program = 0;
  uint64_t origin = 0;
  std::string editorState = "off (--no-editor)";
  int stopSignal = 0;
  bool serverGone = false;
  bool toldJackFull = false;
};

bool LiveRun::TakeBank() {
  if (args.positional.size() != 1) return Fail("give the plug-in file", 2);
  bankPath = args.Has("bank") ? args.Value("bank") : DefaultLiveBankPath();
  if (bankPath.empty()) return Fail("neither XDG_CONFIG_HOME nor HOME names a folder for the bank; give one with --bank", 2);
  // Taken before anything else starts: a second run on the same bank would save over the first one's
  // programs at exit (or the first over the second's), so it stops here and nothing is lost.
  lock = std::make_unique<LiveBankLock>(bankPath);
  if (lock->Outcome() == LiveBankLock::State::Busy)
    return Fail(lock->Message() + "; its programs would be saved over at exit, so this one does not start: give it a "
                                  "bank of its own with --bank FILE");
  if (lock->Outcome() == LiveBankLock::State::Failed)
    err << "quillon-host live: " << lock->Message() << "; this run will not save the bank\n";
  else
    for (const std::string& stale : RemoveStaleTemporaries(bankPath))
      err << "quillon-host live: removed " << stale << ", left by a save that did not finish\n";
  locked = lock->Outcome() == LiveBankLock::State::Held;
  return true;
}

bool LiveRun::LoadPlugin() {
  signals = std::make_unique<SignalWatch>();
  std::string error;
  if (!(client = JackClient::Open(args.Value("name", "quillon"), &error))) return Fail(error);
  HostOptions options = args.host;
  options.sampleRate = static_cast<float>(client->SampleRate());
  options.blockSize = static_cast<VstInt32>(client->BufferSize());
  options.keepRecord = false;  // a session runs for hours: nothing may grow, and the audio thread never locks
  if (!(plugin = StartPlugin(args.positional[0], options, "live", err))) return Fail("");
  bank = LoadLiveBank(*plugin, bankPath);
  if (bank.state == LiveBankStart::State::Damaged) err << "quillon-host live: " << bank.message << "\n";
  CommandArgs setup = args;
  setup.values.erase("bank");
  if (!ApplyProgramSetup(*plugin, setup, "live", err)) return Fail("");
  return true;
}

bool LiveRun::StartEngine() {
  engine = std::make_unique<LiveEngine>(*client, *plugin);
  if (args.Has("print")) {
    log = std::make_unique<MidiLog>();
    engine->SetLog(log.get());
  }
  name = plugin->EffectName();
  program = plugin->CurrentProgram();
  programName = plugin->CurrentProgramName();
  origin = jack_frame_time(client->Handle());
  std::string error;
  if (!engine->Setup(&error) || !client->Activate(&error)) return Fail(error);
  if (args.Has("connect-in") && !client->Connect(args.Value("connect-in"), engine->MidiInName(), &error))
    err << "quillon-host live: --connect-in: " << error << "\n";
  if (args.Has("connect-out") && !client->Connect(engine->MidiOutName(), args.Value("connect-out"), &error))
    err << "quillon-host live: --connect-out: " << error << "\n";
  return true;
}

void LiveRun::OpenEditor() {
  if (args.Has("no-editor")) return;
  std::string error;
  if (!(plugin->Effect()->flags & effFlagsHasEditor)) {
    editorState = "none (the plug-in has no editor)";
  } else if (!(editor = LiveEditor::Open(*plugin, name + " - " + client->Name(), &error))) {
    err << "quillon-host live: " << error << ": running without the editor, as with --no-editor\n";
    editorState = "off (no display)";
  } else {
    char hex[32];
    std::snprintf(hex, sizeof(hex), "%lx", editor->WindowId());
    editorState = std::string("open in window 0x") + hex;
  }
}

void LiveRun::PrintStart() {
  const char* bankState = bank.state == LiveBankStart::State::Loaded    ? " (loaded)"
                          : bank.state == LiveBankStart::State::Missing ? " (none saved yet)"
                                                                        : " (damaged, not loaded)";
  out << "quillon-host live: \"" << name << "\" as JACK client '" << client->Name() << "' at " << client->SampleRate()
      << " Hz, " << client->BufferSize() << " frames per period\n"
      << "  MIDI in " << engine->MidiInName() << ", MIDI out " << engine->MidiOutName() << ", audio "
      << engine->AudioInputs() << " in / " << engine->AudioOutputs() << " out\n"
      << "  bank " << bankPath << bankState << ", program " << program << " \"" << programName << "\"\n"
      << "  editor " << editorState << "\n"
      << "  stop with Ctrl+C" << (editor ? " or by closing the window" : "")
      << (locked && bank.maySave ? "; the bank is saved then\n" : "; the bank is not saved\n")
      << std::flush;
}

void LiveRun::TellJackFull() {
  if (toldJackFull || !engine->JackFull()) return;
  err << "quillon-host live: JACK's MIDI output buffer is full: the plug-in sent more in one period than it holds, "
         "and what does not fit is dropped (counted at exit)\n"
      << std::flush;
  toldJackFull = true;
}

void LiveRun::RunUntilStopped() {
  while (!stopSignal && !client->ServerGone() && !(editor && editor->Closed())) {
    pollfd fds[3] = {{signals->Fd(), POLLIN, 0}, {client->ShutdownFd(), POLLIN, 0}, {editor ? editor->Fd() : -1, POLLIN, 0}};
    // The editor wants its idle call about every 40 ms; printing looks at the log every 20 ms; the drop
    // counter is looked at twice a second.
    int timeout = editor ? std::max(editor->Idle(), 1) : 500;
    if (log) timeout = std::min(timeout, 20);
    poll(fds, 3, timeout);
    stopSignal = signals->Take();
    if (editor) editor->Pump();
    if (log) PrintMessages(*log, origin, client->SampleRate(), out);
    TellJackFull();
  }
}

void LiveRun::Stop() {
  serverGone = client->ServerGone();
  editor.reset();
  client->Deactivate();
  engine->Quiesce();
  if (log) {
    PrintMessages(*log, origin, client->SampleRate(), out);
    if (log->Dropped()) out << "quillon-host live: " << log->Dropped() << " messages not printed (the log was full)\n";
  }
  TellJackFull();
  if (serverGone) err << "quillon-host live: " << client->ShutdownReason() << "\n";
  out << "quillon-host live: stopping"
      << (stopSignal ? std::string(" on ") + strsignal(stopSignal) : serverGone ? " (JACK server gone)" : " (window closed)")
      << " after " << engine->Periods() << " periods, " << engine->EventsIn() << " MIDI "
      << Plural(engine->EventsIn(), "event", "events") << " in, " << engine->EventsOut() << " out";
  if (engine->Dropped()) {
    out << ", " << engine->Dropped() << " dropped";
    if (engine->JackFull()) out << " (" << engine->JackFull() << " for want of room in JACK's output buffer)";
  }
  out << "\n";
}

int LiveRun::SaveBank() {
  int code = serverGone ? 1 : 0;
  std::string error;
  if (!locked) {
    out << "quillon-host live: the bank is not saved: it was not locked for this run\n";
  } else if (!bank.maySave) {
    out << "quillon-host live: the bank is not saved: " << bankPath << " was not moved aside\n";
  } else if (SaveLiveBank(*plugin, bankPath, &error)) {
    out << "quillon-host live: saved the bank to " << bankPath << "\n";
  } else {
    err << "quillon-host live: the bank is not saved: " << error << "\n";
    code = 1;
  }
  out << std::flush;
  return code;
}

int RunLive(const CommandArgs& args, std::ostream& out, std::ostream& err) {
  LiveRun run(args, out, err);
  if (!run.TakeBank() || !run.LoadPlugin() || !run.StartEngine()) return run.ExitCode();
  run.OpenEditor();
  run.PrintStart();
  run.RunUntilStopped();
  run.Stop();
  return run.SaveBank();
}

}  // namespace

HostCommand LiveCommand() {
  return {"live",
          "live [--name quillon] [--connect-in PORT] [--connect-out PORT] [--bank F.fxb] [--program N] [--preset F.fxp] "
          "[--no-editor] [--print] PLUGIN.so",
          "run the plug-in as a JACK client with its editor, MIDI in and out, keeping its bank between runs",
          LiveOptions(), &RunLive};
}

}  // namespace quillon::host
