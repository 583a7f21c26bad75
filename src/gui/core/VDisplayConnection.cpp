#include "gui/core/VDisplayConnection.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace vela::gui {

namespace {
std::atomic<Display*> loadTimeDisplay{nullptr};
std::atomic<Display*> hostDisplay{nullptr};
thread_local Display* scopedDisplay = nullptr;
}  // namespace

Display* ActiveDisplay() {
  if (scopedDisplay) return scopedDisplay;
  Display* host = hostDisplay.load(std::memory_order_acquire);
  return host ? host : loadTimeDisplay.load(std::memory_order_acquire);
}

VDisplayScope::VDisplayScope(Display* display) : previous(scopedDisplay), active(display != nullptr) {
  if (active) scopedDisplay = display;
}

VDisplayScope::~VDisplayScope() {
  if (active) scopedDisplay = previous;
}

Display* LoadTimeDisplay() { return loadTimeDisplay.load(std::memory_order_acquire); }
Display* HostDisplay() { return hostDisplay.load(std::memory_order_acquire); }

void OpenLoadTimeDisplay() {
  if (loadTimeDisplay.load()) return;
  const char* name = std::getenv("DISPLAY");
  Display* display = XOpenDisplay(name ? name : ":0.0");
  if (!display) {
    std::fputs("Error: XOpenDisplay failed.\n", stderr);
    return;
  }
  XFlush(display);
  loadTimeDisplay.store(display, std::memory_order_release);
}

void CloseLoadTimeDisplay() {
  Display* display = loadTimeDisplay.exchange(nullptr);
  if (display) XCloseDisplay(display);
}

void AdoptHostDisplay(Display* display) {
  if (!display) return;
  Display* expected = nullptr;
  hostDisplay.compare_exchange_strong(expected, display, std::memory_order_acq_rel);
}

// The Display a host passes with effEditOpen is the host's: it may close it or pass another one later,
// so the toolkit never keeps it. It only tells which server to connect to when the plug-in could not
// open its own connection at load (no DISPLAY in its environment).
void AdoptHostDisplayOfShell(void* display) {
  Display* host = static_cast<Display*>(display);
  if (!host || loadTimeDisplay.load()) return;
  const char* name = DisplayString(host);
  Display* own = name ? XOpenDisplay(name) : nullptr;
  if (!own) return;
  Display* expected = nullptr;
  if (!loadTimeDisplay.compare_exchange_strong(expected, own)) XCloseDisplay(own);
}

void ResetHostDisplay() { hostDisplay.store(nullptr, std::memory_order_release); }

}  // namespace vela::gui
