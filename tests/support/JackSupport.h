// What the live tests share: a private JACK server on the dummy driver (its own server name, started and
// stopped by PID), a child process with its output in files, and JACK test clients that send scheduled
// MIDI into a port and record what arrives at another, with absolute frame times.
#pragma once

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quillon::test {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls `ready` every 10 ms for at most `ms`.
template <typename Predicate>
bool WaitFor(int ms, Predicate ready) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

// A child process: argv[0] is the program's path; `env` entries ("NAME=value", or "NAME" to remove)
// change the test's environment; standard output and error go to the given files.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& outPath,
        const std::string& errPath) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& change : env) {
        const std::string name = change.substr(0, change.find('='));
        if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
      }
      if (!replaced) environment.push_back(entry);
    }
    for (const std::string& change : env)
      if (change.find('=') != std::string::npos) environment.push_back(change);
    // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
      // A test that dies (a crash, a closed pipe) takes its children with it: an orphaned jackd would
      // hold one of the few server places JACK has per machine for good. SIGKILL, since a server whose
      // clients died mid-period may not stop on SIGTERM; JackServer's names take the place back.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(127);
      dup2(out, 1);
      dup2(err, 2);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    if (out >= 0) close(out);
    if (err >= 0) close(err);
  }
  ~Child() {
    if (pid > 0 && !exited) {
      kill(pid, SIGKILL);
      Wait(5000);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Running() { return pid > 0 && !exited && !Reap(); }
  // Waits at most ms for the child to end; its exit code, or -1 when it did not end (or was killed).
  int Wait(int ms) {
    WaitFor(ms, [this] { return exited || Reap(); });
    if (!exited) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Signal(int number) {
    if (pid > 0 && !exited) kill(pid, number);
  }
  pid_t Pid() const { return pid; }

 private:
  bool Reap() {
    if (exited) return true;
    if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
    return exited;
  }
  pid_t pid = -1;
  int status = 0;
  bool exited = false;
};

// jackd on the dummy driver under a name of its own, without real-time scheduling (CI runs as root in a
// container without audio hardware or rights to it). Synchronous mode with a long client timeout: a
// client slowed down by a loaded machine or a sanitizer delays the period instead of missing it (and
// the MIDI of the period it missed). Available() is false with Why() when it cannot run.
class JackServer {
 public:
  static constexpr jack_nframes_t kRate = 48000;
  static constexpr jack_nframes_t kPeriod = 256;

  JackServer(const std::string& logPath) {
    const char* candidates[] = {"/usr/bin/jackd", "/usr/local/bin/jackd"};
    std::string jackd;
    for (const char* c : candidates)
      if (access(c, X_OK) == 0) jackd = c;
    if (jackd.empty()) {
      why = "jackd is not installed (Debian package jackd2)";
      return;
    }
    // The readiness probe fails until the server is up; libjack would print each failure.
    jack_set_error_function(+[](const char*) {});
    jack_set_info_function(+[](const char*) {});
    // JACK keeps at most eight servers per machine in a table, and only a server of the same name
    // clears a dead one's entry (a server killed before it could leave). So the names come from a
    // pool of eight, each held through a lock file while its server runs: a test takes the first free
    // one, and the places that crashed runs left behind come back with their names. A name whose
    // server is still on its way out is passed over for the next.
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const char* tmp = std::getenv("TMPDIR");
    why = "all eight JACK test server names are in use";
    for (int slot = 0; slot < 8 && !server; ++slot) {
      const std::string lock = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillon-jack-" + std::to_string(slot) + ".lock";
      const int fd = open(lock.c_str(), O_RDWR | O_CREAT, 0666);
      if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0) close(fd);
        continue;
      }
      name = "quillon-test-" + std::to_string(slot);
      setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
      server = std::make_unique<Child>(
          std::vector<std::string>{jackd, "--no-realtime", "--sync", "--timeout", "5000", "-n", name, "-d", "dummy", "-r",
                                   std::to_string(kRate), "-p", std::to_string(kPeriod)},
          std::vector<std::string>{}, logPath, logPath + ".err");
      // jackd holds the name's lock too (inherited), so a name whose server outlives a killed test (it
      // may take seconds to stop) is not taken again meanwhile; children started later do not get it.
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      // Ready once a client can connect.
      const bool up = WaitFor(10000, [this] {
        if (!server->Running()) return true;
        jack_status_t status;
        jack_client_t* probe = jack_client_open("quillon-probe", JackNoStartServer, &status);
        if (!probe) return false;
        jack_client_close(probe);
        return true;
      });
      if (up && server->Running()) {
        slotLock = fd;
        break;
      }
      const std::string log = ReadText(logPath) + ReadText(logPath + ".err");
      why = "jackd did not start: " + log;
      server.reset();
      close(fd);
      if (log.find("already active") == std::string::npos && log.find("Too many servers") == std::string::npos) break;
    }
  }
  ~JackServer() {
    if (server) {
      server->Signal(SIGTERM);
      if (server->Wait(5000) < 0) server->Signal(SIGKILL);
      server.reset();
    }
    if (slotLock >= 0) close(slotLock);  // the name is free again once its server is gone
  }
  bool Available() const { return server != nullptr; }
  const std::string& Why() const { return why; }
  const std::string& Name() const { return name; }

 private:
  std::string name, why;
  int slotLock = -1;
  std::unique_ptr<Child> server;
};

// One MIDI event with its absolute frame (jack_last_frame_time of its period + its offset).
struct StampedMidi {
  uint64_t frame = 0;
  unsigned char size = 0;
  unsigned char bytes[3] = {};
  std::vector<int> Bytes() const { return std::vector<int>(bytes, bytes + size); }
};

// A JACK client with one MIDI output that sends a schedule (frames after a start chosen once it runs)
// and one MIDI input that records what arrives. Fixed arrays and atomics only on its process thread.
class MidiTestClient {
 public:
  // More than JACK's MIDI buffer holds in a period (a few thousand short messages), several times over.
  static constexpr int kCapacity = 16384;

  explicit MidiTestClient(const std::string& name) {
    jack_status_t status;
    client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client) return;
    out = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, &MidiTestClient::OnProcess, this);
    if (jack_activate(client) != 0) {
      jack_client_close(client);
      client = nullptr;
    }
  }
  ~MidiTestClient() {
    if (client) {
      jack_deactivate(client);
      jack_client_close(client);
    }
  }
  bool Valid() const { return client != nullptr; }
  jack_client_t* Handle() const { return client; }
  std::string OutPort() const { return jack_port_name(out); }
  std::string InPort() const { return jack_port_name(in); }

  // Main thread: an event to send, `offset` frames after the start. One added after Start whose frame
  // has passed goes out at the start of the next period (a send on demand). Beyond kCapacity: dropped.
  void Schedule(uint32_t offset, std::vector<unsigned char> bytes) {
    const int n = scheduled.load(std::memory_order_relaxed);
    if (n >= kCapacity) return;
    StampedMidi& e = schedule[n];
    e.frame = offset;
    e.size = static_cast<unsigned char>(bytes.size());
    std::memcpy(e.bytes, bytes.data(), bytes.size());
    scheduled.store(n + 1, std::memory_order_release);
  }
  // Sends the schedule starting `lead` frames from now; answers the absolute start frame.
  uint64_t Start(jack_nframes_t lead) {
    const uint64_t at = jack_frame_time(client) + lead;
    start.store(at, std::memory_order_release);
    return at;
  }
  int Sent() const { return sent.load(std::memory_order_acquire); }
  std::vector<StampedMidi> Received() const {
    const int n = received.load(std::memory_order_acquire);
    return std::vector<StampedMidi>(log.get(), log.get() + n);
  }

 private:
  static int OnProcess(jack_nframes_t frames, void* arg) {
    MidiTestClient* self = static_cast<MidiTestClient*>(arg);
    const uint64_t base = jack_last_frame_time(self->client);
    void* outBuffer = jack_port_get_buffer(self->out, frames);
    jack_midi_clear_buffer(outBuffer);
    const uint64_t at = self->start.load(std::memory_order_acquire);
    int next = self->sent.load(std::memory_order_relaxed);
    const int scheduled = self->scheduled.load(std::memory_order_acquire);
    while (at && next < scheduled) {
      const StampedMidi& e = self->schedule[next];
      const uint64_t frame = at + e.frame;
      if (frame >= base + frames) break;
      const jack_nframes_t offset = frame > base ? static_cast<jack_nframes_t>(frame - base) : 0;
      jack_midi_event_write(outBuffer, offset, e.bytes, e.size);
      ++next;
    }
    self->sent.store(next, std::memory_order_release);
    void* inBuffer = jack_port_get_buffer(self->in, frames);
    const uint32_t count = jack_midi_get_event_count(inBuffer);
    int n = self->received.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count && n < kCapacity; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, inBuffer, i) != 0 || event.size > 3) continue;
      StampedMidi& e = self->log[n++];
      e.frame = base + event.time;
      e.size = static_cast<unsigned char>(event.size);
      std::memcpy(e.bytes, event.buffer, event.size);
    }
    self->received.store(n, std::memory_order_release);
    return 0;
  }

  jack_client_t* client = nullptr;
  jack_port_t* out = nullptr;
  jack_port_t* in = nullptr;
  // On the heap: a client may live on a test's stack.
  std::unique_ptr<StampedMidi[]> schedule{new StampedMidi[kCapacity]};
  std::atomic<int> scheduled{0};
  std::atomic<uint64_t> start{0};
  std::atomic<int> sent{0};
  std::unique_ptr<StampedMidi[]> log{new StampedMidi[kCapacity]};
  std::atomic<int> received{0};
};

}  // namespace quillon::test
