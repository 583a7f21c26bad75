/*
 * Opens a top-level X window on its own connection and passes the events read there to a plug-in
 * editor. Open sizes the window and sends effEditOpen; after that PumpFor alternates between
 * PumpPending, which hands each queued event to Deliver, and effEditIdle. Deliver calls a
 * procedure remembered from an earlier reparent, looks one up on the event's window, or only
 * counts the event, depending on the mode. The atomic lost flag, set by the connection's exit
 * handler, keeps the pump and the destructor from sending requests on a dead connection.
 */
#include "HostEditor.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "VstHost.h"

namespace quillon::host {

namespace {
std::atomic<long> errorCount{0};

// A host must not die of an X error in a plug-in's requests: log and go on.
int HostErrorHandler(Display* display, XErrorEvent* error) {
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof(text) - 1);
  std::fprintf(stderr, "quillon-host: X error: %s (request %d)\n", text, error->request_code);
  errorCount.fetch_add(1);
  return 0;
}
// The server went away: say so and return; the connection's exit handler decides what follows.
int HostIOErrorHandler(Display* display) {
  std::fprintf(stderr, "quillon-host: X connection to %s lost\n", display ? DisplayString(display) : "?");
  return 0;
}
}  // namespace

void InstallHostXErrorHandlers() {
  XSetErrorHandler(&HostErrorHandler);
  XSetIOErrorHandler(&HostIOErrorHandler);
}

void EditorWindow::OnConnectionLost(Display*, void* self) { static_cast<EditorWindow*>(self)->lost.store(true); }

long EditorWindow::ErrorCount() { return errorCount.load(); }

XEventProcedure ReadEventProcedure(Display* display, Window window) {
  if (!display || !window) return nullptr;
  // With True the atom is looked up but not created: None means no client has named it yet, so no
  // window can have the property.
  Atom atom = XInternAtom(display, "_XEventProc", True);
  if (atom == None) return nullptr;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, window, atom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data);
  XEventProcedure result = nullptr;
  // Xlib returns format-32 items as an array of long, 8 bytes each on 64-bit Linux, hence the
  // long* below.
  if (status == Success && data && format == 32 && items == 1) {
    // One 32-bit item on the wire: its low half, sign-extended, is all a host gets.
    const long item = reinterpret_cast<long*>(data)[0];
    // For example 0x00401000 stays as it is, while 0x80001000 becomes 0xffffffff80001000.
    const intptr_t address = static_cast<intptr_t>(static_cast<int32_t>(static_cast<uint32_t>(item & 0xffffffffL)));
    result = reinterpret_cast<XEventProcedure>(address);
  }
  // Depends on data alone, so a property refused by the checks above is freed too.
  if (data) XFree(data);
  return result;
}

bool DeliverThroughProperty(Display* display, XEvent* event) {
  if (!event) return false;
  // For structure events selected on a parent, xany.window is that parent, not the child the event
  // is about.
  XEventProcedure procedure = ReadEventProcedure(display, event->xany.window);
  if (!procedure) return false;
  procedure(event);
  return true;
}

// If the display cannot be opened, display and window stay null and Valid() is false. The exit
// handler is set before any window request, so a loss during the rest of the constructor is
// already caught.
EditorWindow::EditorWindow(EditorMode m, int width, int height, const char* displayName) : mode(m) {
  InstallHostXErrorHandlers();
  display = XOpenDisplay(displayName);
  if (!display) return;
  XSetIOErrorExitHandler(display, &EditorWindow::OnConnectionLost, this);
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  // SubstructureNotifyMask brings the ReparentNotify of a child placed in this window, which
  // kArdour needs to find the procedure.
  attributes.event_mask = ExposureMask | StructureNotifyMask | SubstructureNotifyMask;
  // X refuses a window with a zero side, so each side is at least 1.
  window = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width > 0 ? width : 1),
                         static_cast<unsigned>(height > 0 ? height : 1), 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  XStoreName(display, window, "quillon-host editor");
  XMapWindow(display, window);
  // Waits until the server has made the window, so its id is already valid for a plug-in that uses
  // another connection.
  XSync(display, False);
}

EditorWindow::~EditorWindow() {
  if (!display) return;
  if (window && !lost.load()) XDestroyWindow(display, window);
  // After a loss Xlib has flagged the connection broken: closing it only frees memory.
  XCloseDisplay(display);
}

long EditorWindow::Open(Plugin& plugin) {
  if (!Valid()) return 0;
  ERect* rect = nullptr;
  plugin.Dispatch(effEditGetRect, 0, 0, &rect);
  // With no rectangle or an empty one, the window keeps the size it has.
  if (rect && rect->right > rect->left && rect->bottom > rect->top) {
    XResizeWindow(display, window, static_cast<unsigned>(rect->right - rect->left),
                  static_cast<unsigned>(rect->bottom - rect->top));
    XSync(display, False);
  }
  const VstIntPtr value = mode == EditorMode::kNoDisplay ? 0 : reinterpret_cast<VstIntPtr>(display);
  const long result = static_cast<long>(plugin.Dispatch(effEditOpen, 0, value, reinterpret_cast<void*>(window)));
  XFlush(display);
  return result;
}

void EditorWindow::Close(Plugin& plugin) {
  plugin.Dispatch(effEditClose);
  // Forgotten after effEditClose, so later events do not call into a closed editor; the counters
  // keep their values.
  procedure = nullptr;
  procedureItem = 0;
  if (display && !lost.load()) XSync(display, False);
}

void EditorWindow::Deliver(XEvent& event) {
  ++events;
  switch (mode) {
    case EditorMode::kArdour:
      // The new parent is checked because moves out of this window are reported here too. The
      // procedure is stored before the call below, so this same event is the first one it gets.
      if (event.type == ReparentNotify && event.xreparent.parent == window) {
        XEventProcedure found = ReadEventProcedure(display, event.xreparent.window);
        if (found) {
          procedure = found;
          procedureItem = static_cast<long>(reinterpret_cast<intptr_t>(found));
        }
      }
      if (procedure) {
        ++calls;
        procedure(&event);
      }
      break;
    case EditorMode::kWindowProperty:
      if (DeliverThroughProperty(display, &event)) ++calls;
      break;
    case EditorMode::kNoDisplay:
      break;
  }
}

int EditorWindow::PumpPending() {
  if (!display || lost.load()) return 0;
  int handled = 0;
  // The flag is read again on each turn, since the connection can be lost while events are being
  // read or delivered.
  while (!lost.load() && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    Deliver(event);
    ++handled;
  }
  return handled;
}

bool EditorWindow::WaitForEvent(int ms) {
  if (!display || lost.load()) {
    poll(nullptr, 0, ms);  // keeps the pump's pace
    return false;
  }
  // Events Xlib has already read into its own queue would not wake poll on the socket, so the
  // queue is checked first.
  if (XPending(display) > 0) return true;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  return poll(&fd, 1, ms) > 0;
}

int EditorWindow::PumpFor(int ms, Plugin* plugin) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  // Starting at now sends the first effEditIdle on the first turn, not 40 ms later.
  auto nextIdle = Clock::now();
  int handled = 0;
  while (Clock::now() < end) {
    handled += PumpPending();
    if (plugin && Clock::now() >= nextIdle) {
      plugin->Dispatch(effEditIdle);
      nextIdle = Clock::now() + std::chrono::milliseconds(40);
    }
    WaitForEvent(5);
  }
  // One last pass takes what arrived during the final wait; with ms at 0 it is the only pass.
  return handled + PumpPending();
}

}  // namespace quillon::host
