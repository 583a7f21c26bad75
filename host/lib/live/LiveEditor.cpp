/*
 * Shows a plug-in's editor in a window of its own and lets the main loop drive it. The loop polls
 * Fd(), calls Pump to pass queued X events to the editor, and calls Idle, whose answer can serve
 * as the next poll timeout. A close request only sets `closed`; the editor itself stays open until
 * the destructor runs.
 */
#include "LiveEditor.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>

namespace quillon::host {

namespace {
constexpr int kIdleMs = 40;

// Steady time, so setting the system clock neither stalls the idle calls nor bunches them.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::unique_ptr<LiveEditor> LiveEditor::Open(Plugin& plugin, const std::string& title, std::string* why) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    *why = "no display (DISPLAY is not set)";
    return nullptr;
  }
  auto window = std::make_unique<EditorWindow>(EditorMode::kArdour, 1, 1);
  if (!window->Valid()) {
    *why = std::string("cannot open the display '") + name + "'";
    return nullptr;
  }
  std::unique_ptr<LiveEditor> editor(new LiveEditor(plugin, std::move(window)));
  Display* display = editor->window->GetDisplay();
  const Window id = editor->window->GetWindow();
  XStoreName(display, id, title.c_str());
  XClassHint hint;
  hint.res_name = const_cast<char*>("quillon-host");
  hint.res_class = const_cast<char*>("Quillon");
  XSetClassHint(display, id, &hint);
  editor->protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  editor->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // Asks the window manager to send a message when the user closes the window, instead of cutting
  // the X connection. Pump recognises that message by these two atoms.
  XSetWMProtocols(display, id, &editor->deleteWindow, 1);
  // The window is mapped before the editor opens; its size follows the editor's rectangle.
  editor->window->Open(plugin);
  // A fixed-size editor: tell the window manager not to offer resizing.
  XWindowAttributes attributes;
  // Read after the editor has opened, so the equal minimum and maximum are its real size and not
  // the initial 1x1.
  if (XGetWindowAttributes(display, id, &attributes)) {
    XSizeHints* size = XAllocSizeHints();
    if (size) {
      size->flags = PMinSize | PMaxSize;
      size->min_width = size->max_width = attributes.width;
      size->min_height = size->max_height = attributes.height;
      XSetWMNormalHints(display, id, size);
      XFree(size);
    }
  }
  // Xlib buffers requests; without the flush these could wait until the first Pump.
  XFlush(display);
  editor->nextIdle = NowMs();
  return editor;
}

LiveEditor::LiveEditor(Plugin& p, std::unique_ptr<EditorWindow> w) : plugin(p), window(std::move(w)) {}

LiveEditor::~LiveEditor() {
  // The plug-in closes its editor while the window still exists, then the events this caused are
  // delivered before the window goes.
  window->Close(plugin);
  window->PumpPending();
  window.reset();
}

int LiveEditor::Fd() const { return ConnectionNumber(window->GetDisplay()); }
unsigned long LiveEditor::WindowId() const { return window->GetWindow(); }

bool LiveEditor::Pump() {
  Display* display = window->GetDisplay();
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage && event.xclient.window == window->GetWindow() &&
        event.xclient.message_type == protocols && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) {
      // The close request is not passed to the editor, and the loop goes on emptying the queue.
      closed = true;
      continue;
    }
    if (event.type == DestroyNotify && event.xdestroywindow.window == window->GetWindow()) {
      closed = true;
    }
    window->Deliver(event);
  }
  return !closed;
}

// With nextIdle at 1000, a call at 1005 runs the editor, sets 1045 and answers 40; a call at 1030
// then answers 15. Late calls are not made up for.
int LiveEditor::Idle() {
  const long long now = NowMs();
  if (now >= nextIdle) {
    plugin.Dispatch(effEditIdle);
    nextIdle = now + kIdleMs;
  }
  return static_cast<int>(nextIdle - now);
}

}  // namespace quillon::host
