/*
 * Couples a libjack client handle with a nonblocking pipe, so that the loss of the server can wake
 * a main loop sleeping in poll. Open hands libjack a pointer to the new object. When the server
 * goes away, OnShutdown stores the reason, raises the flag and writes one byte to the pipe.
 * Connect needs Activate first, because JACK links only the ports of active clients.
 */
#include "JackClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace quillon::host {

namespace {
// libjack prints its own diagnostics on stderr ("Cannot connect to server socket" and more) when no
// server runs; our one line says it better.
void Quiet(const char*) {}
}  // namespace

std::string NoServerMessage() {
  const char* server = std::getenv("JACK_DEFAULT_SERVER");
  std::string text = "no JACK server is running";
  if (server && *server) text += std::string(" (server name '") + server + "')";
  text += "; start one first, e.g. 'jackd -d alsa' (or 'jackd -d dummy' without a sound card), or with qjackctl";
  return text;
}

std::unique_ptr<JackClient> JackClient::Open(const std::string& name, std::string* error) {
  // Both handlers belong to the whole process, not to one client, and must be in place before
  // jack_client_open, which already prints when it fails.
  jack_set_error_function(&Quiet);
  jack_set_info_function(&Quiet);
  jack_status_t status = static_cast<jack_status_t>(0);
  jack_client_t* handle = jack_client_open(name.c_str(), JackNoStartServer, &status);
  if (!handle) {
    if (error) {
      // The status is a set of bits, so each cause is tested by mask. A status that matches
      // neither test is shown in hex: 33 becomes 0x21.
      if (status & JackServerFailed)
        *error = NoServerMessage();
      else if (status & JackInvalidOption)
        *error = "JACK refused the client name '" + name + "'";
      else
        *error = "JACK refused the client (status 0x" + [&] {
          char hex[16];
          std::snprintf(hex, sizeof(hex), "%x", static_cast<unsigned>(status));
          return std::string(hex);
        }() + ")";
    }
    return nullptr;
  }
  std::unique_ptr<JackClient> self(new JackClient());
  self->client = handle;
  int fds[2];
  // Nonblocking, so the write in OnShutdown cannot stall libjack's thread. If no pipe can be made,
  // both ends stay -1, which poll ignores, and ServerGone() still tells.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    self->wakeRead = fds[0];
    self->wakeWrite = fds[1];
  }
  // libjack keeps this raw pointer until the client is closed, so the object must stay at its
  // address.
  jack_on_info_shutdown(handle, &JackClient::OnShutdown, self.get());
  return self;
}

// The client goes before the pipe, because a shutdown callback could otherwise write to a
// descriptor already closed.
JackClient::~JackClient() {
  if (client) {
    Deactivate();
    jack_client_close(client);
  }
  if (wakeRead >= 0) close(wakeRead);
  if (wakeWrite >= 0) close(wakeWrite);
}

std::string JackClient::Name() const { return jack_get_client_name(client); }
jack_nframes_t JackClient::SampleRate() const { return jack_get_sample_rate(client); }
jack_nframes_t JackClient::BufferSize() const { return jack_get_buffer_size(client); }

jack_port_t* JackClient::AddPort(const std::string& shortName, const char* type, unsigned long flags,
                                 std::string* error) {
  jack_port_t* port = jack_port_register(client, shortName.c_str(), type, flags, 0);
  if (!port && error) *error = "JACK refused the port '" + shortName + "'";
  return port;
}

bool JackClient::Connect(const std::string& from, const std::string& to, std::string* error) {
  const int result = jack_connect(client, from.c_str(), to.c_str());
  // EEXIST means the two ports are already connected, which is what the caller wanted.
  if (result == 0 || result == EEXIST) return true;
  if (error) {
    const char* missing = !jack_port_by_name(client, from.c_str()) ? from.c_str()
                          : !jack_port_by_name(client, to.c_str()) ? to.c_str()
                                                                   : nullptr;
    *error = missing ? std::string("there is no JACK port '") + missing + "' (jack_lsp lists them)"
                     : "JACK cannot connect '" + from + "' to '" + to + "' (port types or directions differ)";
  }
  return false;
}

bool JackClient::Activate(std::string* error) {
  if (active) return true;
  if (jack_activate(client) != 0) {
    if (error) *error = "JACK refused to activate the client";
    return false;
  }
  active = true;
  return true;
}

void JackClient::Deactivate() {
  if (!active) return;
  // With the server gone there is nothing left to deactivate; the destructor still closes the
  // handle.
  if (!ServerGone()) jack_deactivate(client);
  active = false;
}

std::string JackClient::ShutdownReason() const { return reason[0] ? reason : "the JACK server stopped"; }

void JackClient::OnShutdown(jack_status_t, const char* why, void* arg) {
  JackClient* self = static_cast<JackClient*>(arg);
  // One byte less than the array: the last one keeps its initial zero, so even a cut reason is
  // terminated.
  if (why) std::strncpy(self->reason, why, sizeof(self->reason) - 1);
  self->serverGone.store(true, std::memory_order_release);
  if (self->wakeWrite >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(self->wakeWrite, &byte, 1);
  }
}

}  // namespace quillon::host
