/*
 * Hosts a plug-in's editor in X windows and imitates, by mode, how different hosts open, feed,
 * idle and close it. Open installs a callback hook on the plug-in and sends effEditOpen in the
 * mode's order; PumpPending reads the queued events, passes each to Deliver and then serves
 * callbacks queued by other threads; Close ends the editor and removes the hook. The hook and the
 * pump share the forward queue and its two counters under forwardLock. The atomic lost flag, set
 * by the connection's exit handler, makes the pump stop reading a dead connection.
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
// Depth of the host's own UpdateDisplay handling on this thread (it nests effEditIdle only at depth 0).
thread_local int updateDepth = 0;

// A host must not die of an X error in a plug-in's requests: log and go on.
int HostErrorHandler(Display* display, XErrorEvent* error) {
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof(text) - 1);
  std::fprintf(stderr, "quillon-host: X error: %s (request %d, resource %lx)\n", text, error->request_code,
               error->resourceid);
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
  // With True the atom is only looked up, not created: None means that no client has interned the
  // name yet, so no window can carry the property.
  Atom atom = XInternAtom(display, "_XEventProc", True);
  if (atom == None) return nullptr;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, window, atom, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data);
  XEventProcedure result = nullptr;
  // Xlib returns format-32 items as an array of long, so the item is read as a long even where
  // long has 64 bits.
  if (status == Success && data && format == 32 && items == 1) {
    // One 32-bit item on the wire: its low half, sign-extended, is all a host gets.
    const long item = reinterpret_cast<long*>(data)[0];
    // On a 64-bit build an item of 0x80001000 becomes 0xffffffff80001000, while 0x00401000 stays
    // as it is.
    const intptr_t address = static_cast<intptr_t>(static_cast<int32_t>(static_cast<uint32_t>(item & 0xffffffffL)));
    result = reinterpret_cast<XEventProcedure>(address);
  }
  // Also reached when the format or count did not match, since Xlib may have allocated the buffer
  // anyway.
  if (data) XFree(data);
  return result;
}

bool DeliverThroughProperty(Display* display, XEvent* event) {
  if (!event) return false;
  XEventProcedure procedure = ReadEventProcedure(display, event->xany.window);
  if (!procedure) return false;
  procedure(event);
  return true;
}

EditorWindow::EditorWindow(EditorMode m, int w, int h, const char* displayName)
    : mode(m), width(w > 0 ? w : 1), height(h > 0 ? h : 1), guiThread(std::this_thread::get_id()) {
  InstallHostXErrorHandlers();
  display = XOpenDisplay(displayName);
  if (!display) return;
  // Registered before the first window is made, so that a server lost even during setup marks this
  // object instead of ending the process.
  XSetIOErrorExitHandler(display, &EditorWindow::OnConnectionLost, this);
  // MusE makes its window at each opening; Qtractor maps its top-level only once the editor is in it.
  if (mode != EditorMode::kMusE) window = MakeTopLevel(width, height, mode != EditorMode::kQtractor);
  XSync(display, False);
}

EditorWindow::~EditorWindow() {
  // The hook captures this object, so it must go before any member does; removing it also releases
  // threads waiting inside it.
  RemoveHook();
  if (!display) return;
  if (!lost.load()) {
    // In most modes both names hold the same window, which must not be destroyed twice.
    if (pluginWindow && pluginWindow != window) XDestroyWindow(display, pluginWindow);
    if (window) XDestroyWindow(display, window);
  }
  // After a loss Xlib has flagged the connection broken: closing it only frees memory.
  XCloseDisplay(display);
}

Window EditorWindow::MakeTopLevel(int w, int h, bool map) {
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, screen);
  // SubstructureNotifyMask brings the ReparentNotify of a child moved into this window, which the
  // Ardour path in Deliver needs to find the procedure.
  attributes.event_mask = ExposureMask | StructureNotifyMask | SubstructureNotifyMask;
  Window made = XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixel | CWEventMask, &attributes);
  XStoreName(display, made, "quillon-host editor");
  if (map) XMapWindow(display, made);
  return made;
}

void EditorWindow::Move(int toX, int toY) {
  x = toX;
  y = toY;
  if (display && window) {
    XMoveWindow(display, window, x, y);
    XSync(display, False);
  }
}

int EditorWindow::IdlePeriodMs() const {
  // A period from SetIdlePeriodMs wins, 0 included, which turns idling off; only the initial -1
  // falls through to the mode's rate.
  if (idlePeriodMs >= 0) return idlePeriodMs;
  switch (mode) {
    case EditorMode::kArdour:
      return 50;
    case EditorMode::kQtractor:
      return 67;
    case EditorMode::kMusE:
      return 42;
    case EditorMode::kWindowProperty:
    case EditorMode::kNoDisplay:
      return 40;
    case EditorMode::kDisplayNoDelivery:
    case EditorMode::kBare:
      return 0;
  }
  return 0;
}

bool EditorWindow::Idle(Plugin& plugin) {
  if (IdlePeriodMs() == 0) return false;
  plugin.Dispatch(effEditIdle);
  return true;
}

void EditorWindow::InstallHook(Plugin& plugin) {
  hooked = &plugin;
  plugin.SetCallbackHook([this](VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float, VstIntPtr& answer) {
    // The index carries the width and the value the height; a zero or negative size is not
    // answered here.
    if (opcode == audioMasterSizeWindow && mode == EditorMode::kQtractor && index > 0 && value > 0) {
      // Qtractor resizes its top-level and the window it passed at once.
      width = index;
      height = static_cast<int>(value);
      if (window) XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
      if (pluginWindow)
        XResizeWindow(display, pluginWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XFlush(display);
      answer = 1;
      return true;
    }
    const bool forwardable = opcode == audioMasterUpdateDisplay || opcode == audioMasterAutomate;
    // The thread test keeps the GUI thread from waiting for itself, since its own pump is what
    // serves the queue.
    if (forwardable && hostility.forwardToGuiThread && std::this_thread::get_id() != guiThread) {
      std::unique_lock<std::mutex> guard(forwardLock);
      forwardQueue.push_back(opcode);
      // If forwardAsked was 4, this caller takes ticket 5 and sleeps until forwardServed reaches
      // 5. Requests are served in queue order, so that count covers its own. The wait releases
      // forwardLock, which the GUI thread needs to take the request.
      const long ticket = ++forwardAsked;
      forwardDone.wait(guard, [&] { return forwardServed >= ticket; });
      answer = 0;
      return true;
    }
    if (opcode == audioMasterUpdateDisplay) {
      AnswerUpdateDisplay();
      answer = 0;
      return true;
    }
    return false;
  });
}

void EditorWindow::AnswerUpdateDisplay() {
  if (hostility.updateDisplayDelayMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(hostility.updateDisplayDelayMs));
  const bool nests = mode == EditorMode::kMusE || hostility.idleInsideUpdateDisplay;
  // If the nested effEditIdle causes another UpdateDisplay on this thread, that one finds a depth
  // of 1 and returns without idling again, which ends the recursion.
  if (nests && updateDepth == 0 && hooked) {
    ++updateDepth;
    nestedIdles.fetch_add(1);
    hooked->Dispatch(effEditIdle);
    --updateDepth;
  }
}

void EditorWindow::HandleForwarded() {
  for (;;) {
    int opcode;
    {
      std::lock_guard<std::mutex> guard(forwardLock);
      if (forwardQueue.empty()) return;
      opcode = forwardQueue.front();
      forwardQueue.pop_front();
    }
    // Runs without forwardLock, because the nested effEditIdle enters the plug-in and may take
    // long, and other threads must still be able to queue calls. An Automate has no work here; its
    // caller only waits to be released.
    if (opcode == audioMasterUpdateDisplay) AnswerUpdateDisplay();
    forwarded.fetch_add(1);
    {
      std::lock_guard<std::mutex> guard(forwardLock);
      // Counted only after the work is done, so that the waiting caller does not return early.
      ++forwardServed;
    }
    forwardDone.notify_all();
  }
}

void EditorWindow::RemoveHook() {
  if (hooked) hooked->SetCallbackHook(nullptr);
  hooked = nullptr;
  // Nobody waits for a GUI thread that stops answering.
  {
    std::lock_guard<std::mutex> guard(forwardLock);
    forwardQueue.clear();
    // Marking every ticket as served, the cleared ones included, makes each waiting caller's
    // condition true.
    forwardServed = forwardAsked;
  }
  forwardDone.notify_all();
}

long EditorWindow::Open(Plugin& plugin) {
  if (!display) return 0;
  InstallHook(plugin);
  ERect* rect = nullptr;
  // The answer is judged by the rectangle, not by the return value: a null, empty or inverted one
  // leaves the window at its current size.
  auto askRect = [&] {
    rect = nullptr;
    plugin.Dispatch(effEditGetRect, 0, 0, &rect);
    return rect && rect->right > rect->left && rect->bottom > rect->top;
  };
  const VstIntPtr withDisplay = reinterpret_cast<VstIntPtr>(display);
  long result = 0;
  switch (mode) {
    case EditorMode::kQtractor: {
      // An unmapped 160 x 160 child of an unmapped 160 x 160 top-level that goes right after.
      Window first = MakeTopLevel(160, 160, false);
      XSetWindowAttributes attributes{};
      attributes.event_mask = StructureNotifyMask;
      pluginWindow = XCreateWindow(display, first, 0, 0, 160, 160, 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWEventMask, &attributes);
      XSync(display, False);
      result = static_cast<long>(plugin.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(pluginWindow)));
      if (askRect()) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
      }
      XResizeWindow(display, pluginWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
      XReparentWindow(display, pluginWindow, window, 0, 0);
      // This must follow the reparenting: destroying first while pluginWindow was still its child
      // would destroy the plug-in's window as well.
      XDestroyWindow(display, first);
      XMapWindow(display, pluginWindow);
      XMapWindow(display, window);
      break;
    }
    case EditorMode::kMusE: {
      if (!window) window = MakeTopLevel(width, height, true);
      pluginWindow = window;
      XSync(display, False);
      result = static_cast<long>(plugin.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window)));
      if (askRect()) {
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
      }
      break;
    }
    default: {
      // Here the size is asked before effEditOpen, unlike in the two modes above, so the parent
      // already has it when the plug-in opens its editor.
      if (askRect()) {
        XResizeWindow(display, window, static_cast<unsigned>(rect->right - rect->left),
                      static_cast<unsigned>(rect->bottom - rect->top));
        XSync(display, False);
      }
      pluginWindow = window;
      const bool passDisplay = mode == EditorMode::kArdour || mode == EditorMode::kWindowProperty ||
                               mode == EditorMode::kDisplayNoDelivery;
      result = static_cast<long>(
          plugin.Dispatch(effEditOpen, 0, passDisplay ? withDisplay : 0, reinterpret_cast<void*>(window)));
      break;
    }
  }
  XSync(display, False);
  return result;
}

void EditorWindow::Close(Plugin& plugin) {
  switch (mode) {
    case EditorMode::kQtractor:
      // The top-level is unmapped when effEditClose comes; both windows go after it.
      if (window) XUnmapWindow(display, window);
      // Makes the server process the unmap before the plug-in is told to close.
      XSync(display, False);
      plugin.Dispatch(effEditClose);
      if (pluginWindow) XDestroyWindow(display, pluginWindow);
      pluginWindow = 0;
      break;
    case EditorMode::kMusE:
      // No effEditClose: the window goes, and the server destroys every child with it.
      if (window) XDestroyWindow(display, window);
      window = 0;
      pluginWindow = 0;
      break;
    default:
      plugin.Dispatch(effEditClose);
      break;
  }
  // The hook stays until effEditClose has returned, so callbacks made while closing are still
  // answered.
  RemoveHook();
  // Forgotten with the editor it came from, so that the next opening does not send events to it
  // before a new child is reparented.
  procedure = nullptr;
  procedureItem = 0;
  if (display && !lost.load()) XSync(display, False);
}

void EditorWindow::Deliver(XEvent& event) {
  ++events;
  switch (mode) {
    case EditorMode::kArdour:
      if (event.type == ReparentNotify && event.xreparent.parent == window) {
        XEventProcedure found = ReadEventProcedure(display, event.xreparent.window);
        if (found) {
          procedure = found;
          procedureItem = static_cast<long>(reinterpret_cast<intptr_t>(found));
        }
      }
      // Tested after the lookup, so the ReparentNotify that revealed the procedure is itself
      // passed to it.
      if (procedure) {
        ++calls;
        procedure(&event);
      }
      break;
    case EditorMode::kWindowProperty:
      if (DeliverThroughProperty(display, &event)) ++calls;
      break;
    default:
      break;
  }
}

int EditorWindow::PumpPending() {
  if (!display || lost.load()) return 0;
  int handled = 0;
  // The flag is tested again on each pass, because handling the previous event may have lost the
  // connection.
  while (!lost.load() && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    Deliver(event);
    ++handled;
  }
  // Done on every pass, even with no events queued, because callers on other threads are blocked
  // until it runs.
  HandleForwarded();
  if (sideWork) sideWork();
  return handled;
}

bool EditorWindow::WaitForEvent(int ms) {
  if (!display || lost.load()) {
    poll(nullptr, 0, ms);  // keeps the pump's pace
    return false;
  }
  // Xlib may already hold events it has read from the socket; polling the descriptor alone would
  // then wait although there is work.
  if (XPending(display) > 0) return true;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  return poll(&fd, 1, ms) > 0;
}

int EditorWindow::PumpFor(int ms, Plugin* plugin) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  // Starting at the present time brings the first effEditIdle right after the first pump, not one
  // period later.
  auto nextIdle = Clock::now();
  const int period = IdlePeriodMs();
  int handled = 0;
  while (Clock::now() < end) {
    handled += PumpPending();
    if (plugin && period > 0 && Clock::now() >= nextIdle) {
      plugin->Dispatch(effEditIdle);
      // Counted from the end of the call, so a slow editor gets no burst of late idles: with a 40
      // ms period and an idle taking 100 ms, the next is due 140 ms after the last one began.
      nextIdle = Clock::now() + std::chrono::milliseconds(period);
    }
    // A short wait, because forwarded calls and side work do not wake the poll on this connection.
    WaitForEvent(5);
  }
  return handled + PumpPending();
}

}  // namespace quillon::host
