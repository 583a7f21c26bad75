#include "gui/core/VDisplayConnection.h"

#include "gui/core/VXError.h"

#include <X11/Xlibint.h>
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "gui/core/VAtoms.h"

namespace vela::gui {

namespace {
std::atomic<Display*> loadTimeDisplay{nullptr};
// Set once the connection is lost; cleared when a new one is opened.
std::atomic<bool> loadTimeLost{false};

// Called by Xlib (after the host's process-wide handler, on whichever thread met the error) with the
// connection already flagged broken inside Xlib: returning keeps the process alive.
void OnOwnConnectionLost(Display* display, void*) {
  if (display == loadTimeDisplay.load(std::memory_order_acquire)) {
    loadTimeLost.store(true, std::memory_order_release);
    std::fputs("Error: X connection lost; the plug-in's windows are gone.\n", stderr);
  }
}

// The server closed its end: readable end-of-stream or a hang-up, seen without consuming anything.
bool ServerHungUp(Display* display) {
  pollfd fd{ConnectionNumber(display), POLLRDHUP, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

// What Xlib itself does first when it meets an I/O error: with the flag set, its requests and flushes
// return without touching the socket. Set without Xlib's lock: a thread may hold it for ever inside a call
// that met the loss, and a lost connection is never waited on.
void MarkBrokenInXlib(Display* display) { __atomic_fetch_or(&display->flags, XlibDisplayIOError, __ATOMIC_ACQ_REL); }

bool BrokenInXlib(Display* display) {
  return (__atomic_load_n(&display->flags, __ATOMIC_ACQUIRE) & XlibDisplayIOError) != 0;
}
}  // namespace

Display* LoadTimeDisplay() {
  if (loadTimeLost.load(std::memory_order_acquire)) return nullptr;
  return loadTimeDisplay.load(std::memory_order_acquire);
}

Display* ActiveDisplay() { return LoadTimeDisplay(); }

bool LoadTimeDisplayLost() { return loadTimeLost.load(std::memory_order_acquire); }

Display* OpenOwnDisplay(const char* name) {
  Display* display = XOpenDisplay(name);
  if (!display) return nullptr;
  XSetIOErrorExitHandler(display, &OnOwnConnectionLost, nullptr);
  InstallConnectionErrorPolicy(display);
  return display;
}

void OpenLoadTimeDisplay() {
  if (loadTimeDisplay.load()) return;
  const char* name = std::getenv("DISPLAY");
  Display* display = OpenOwnDisplay(name ? name : ":0.0");
  if (!display) {
    std::fputs("Error: XOpenDisplay failed.\n", stderr);
    return;
  }
  XFlush(display);
  loadTimeLost.store(false, std::memory_order_release);
  loadTimeDisplay.store(display, std::memory_order_release);
}

bool CheckLoadTimeDisplay() {
  Display* display = loadTimeDisplay.load(std::memory_order_acquire);
  if (!display) return false;
  if (loadTimeLost.load(std::memory_order_acquire)) return true;
  if (!BrokenInXlib(display) && !ServerHungUp(display)) return false;
  MarkBrokenInXlib(display);
  if (!loadTimeLost.exchange(true, std::memory_order_acq_rel))
    std::fputs("Error: X connection lost; the plug-in's windows are gone.\n", stderr);
  return true;
}

void CloseLoadTimeDisplay() {
  // A server that went away while nobody talked to it is seen here; XCloseDisplay would write to it. A
  // process that ends inside Xlib's handling of the loss (its default handler exits) comes here with the
  // flag set and the display's own lock perhaps held by that very call: the connection is left as it is.
  const bool lost = CheckLoadTimeDisplay();
  Display* display = loadTimeDisplay.exchange(nullptr);
  VForgetAtoms(display);
  if (display && !lost) XCloseDisplay(display);
  loadTimeLost.store(false, std::memory_order_release);
}

// The Display a host passes with effEditOpen is the host's: it may close it or pass another one later,
// so the toolkit never keeps it. It only tells which server to connect to when the plug-in could not
// open its own connection at load (no DISPLAY in its environment).
void AdoptHostDisplayOfShell(void* display) {
  Display* host = static_cast<Display*>(display);
  if (!host || loadTimeDisplay.load()) return;
  const char* name = DisplayString(host);
  Display* own = name ? OpenOwnDisplay(name) : nullptr;
  if (!own) return;
  Display* expected = nullptr;
  if (!loadTimeDisplay.compare_exchange_strong(expected, own)) XCloseDisplay(own);
}

}  // namespace vela::gui
