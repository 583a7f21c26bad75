// A thin owner of one JACK client: opening it (never starting a server), its ports, callbacks,
// activation and connections. The JACK server name comes from $JACK_DEFAULT_SERVER as libjack reads it.
//
// Threads: everything here runs on the main thread except the callbacks that libjack calls: the process
// callback on JACK's real-time thread, the buffer-size and shutdown callbacks on its other threads.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <memory>
#include <string>

namespace quillon::host {

class JackClient {
 public:
  // Opens a client named `name` on a running server. Null with a one-line reason in *error when there is
  // no server ("no JACK server is running ...") or the server refused.
  static std::unique_ptr<JackClient> Open(const std::string& name, std::string* error);
  ~JackClient();  // deactivates and closes
  JackClient(const JackClient&) = delete;
  JackClient& operator=(const JackClient&) = delete;

  jack_client_t* Handle() const { return client; }
  std::string Name() const;  // as the server gave it (it may add a suffix when the name is taken)
  jack_nframes_t SampleRate() const;
  jack_nframes_t BufferSize() const;

  // Null with *error when the server refuses the port.
  jack_port_t* AddPort(const std::string& shortName, const char* type, unsigned long flags, std::string* error);

  // Connects our port (full name) and another; the direction follows which one is an output.
  bool Connect(const std::string& from, const std::string& to, std::string* error);

  bool Activate(std::string* error);
  void Deactivate();

  // Set by the shutdown callback when the server goes away or throws the client out; the descriptor
  // becomes readable at the same time (for poll). Any thread.
  bool ServerGone() const { return serverGone.load(std::memory_order_relaxed); }
  int ShutdownFd() const { return wakeRead; }
  std::string ShutdownReason() const;  // main thread, after ServerGone()

 private:
  JackClient() = default;
  static void OnShutdown(jack_status_t code, const char* reason, void* arg);

  jack_client_t* client = nullptr;
  bool active = false;
  std::atomic<bool> serverGone{false};
  int wakeRead = -1;
  int wakeWrite = -1;
  char reason[256] = {};  // written once by the shutdown callback before serverGone is set
};

// The line to show when no server runs: what is wrong and how to start one.
std::string NoServerMessage();

}  // namespace quillon::host
