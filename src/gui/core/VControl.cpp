// VControl: construction, the X window, visibility, geometry, focus, capture, repaint requests, destruction.
#include "gui/core/VControl.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstdio>

#include "gui/core/VControlRegistry.h"
#include "gui/core/VDisplay.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VEventProcTrampoline.h"
#include "gui/core/VXError.h"
#include "gui/resources/VGlobals.h"

namespace vela::gui {

std::atomic<VControl*> VControl::capture{nullptr};

namespace {
constexpr long kGrabMask =
    ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | PointerMotionMask | ButtonMotionMask;

// Focus may name a window of the host that has gone or is not viewable: never let that reach the host's
// error handler.
void SetFocusSafely(Display* display, Window target) {
  VXErrorTrap trap(display);
  XSetInputFocus(display, target, RevertToNone, CurrentTime);
  trap.Sync();
}
}  // namespace

VControl::VControl()
    : globals(nullptr), parent(nullptr), id(0), timerId(0), style(0), state(kStateEnabled | kStateConstructed),
      drawing(nullptr), input(nullptr), timer(nullptr), idleTimer(nullptr), tooltipData(nullptr),
      interactive(false), destroying(false), cleanedUp(false), window(0), parentWindow(0), previousFocus(0),
      deleteAtom(0), registryKey(0) {}

VControl::VControl(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle, int x, int y,
                   int width, int height, Window parentWin, bool flag)
    : VControl() {
  VControl::Create(g, p, controlId, text, controlStyle, x, y, width, height, parentWin, flag);
}

VControl::~VControl() {
  destroying.store(true);
  CleanUp();
  DestroyWindow();
  eventManager.Clear();
  title.Clear(true);
}

int VControl::Create(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle, int x, int y,
                     int width, int height, Window parentWin, bool flag) {
  if (window) DestroyWindow();
  globals = g;
  parent = p;
  style = static_cast<unsigned>(controlStyle);
  id = controlId;
  state |= kStateMapped;  // so that the final Hide() really unmaps
  title.Clear(false);
  title.Append(text);
  frame = VRect(x, y, x + width, y + height);
  client = VRect(0, 0, width, height);
  previousFocus = 0;
  interactive = true;
  destroying.store(false);
  cleanedUp = false;
  BuildWindow(parentWin, flag);
  CreateContexts();
  Hide();
  return 1;
}

void VControl::BuildWindow(Window parentWin, bool) {
  Display* display = ActiveDisplay();
  if (!display) return;
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const bool keepDecorations = (style & kStyleKeepDecorations) != 0;
  // A zero-sized window is a protocol error; the frame keeps the size asked for.
  const unsigned width = static_cast<unsigned>(std::max(1, frame.Width()));
  const unsigned height = static_cast<unsigned>(std::max(1, frame.Height()));
  XSetWindowAttributes attributes{};
  attributes.event_mask = kControlEventMask;
  const bool application = (style & kStyleApplication) != 0;
  const bool dialog = !application && (style & kStyleDialog) != 0;

  Window created = 0;
  Window in = root;
  {
    // The parent may be a foreign window that no longer exists; report, never abort the host.
    VXErrorTrap trap(display);
    if (application) {
      attributes.override_redirect = keepDecorations ? False : True;
      attributes.save_under = True;
      created = XCreateWindow(display, root, frame.x1, frame.y1, width, height, keepDecorations ? 3 : 0,
                              CopyFromParent, CopyFromParent, CopyFromParent,
                              CWOverrideRedirect | CWSaveUnder | CWEventMask, &attributes);
    } else if (dialog) {
      if (!(style & kStyleDialogOnRoot)) {
        if (parent && parent->window)
          in = parent->window;
        else if (parentWin)
          in = parentWin;
      }
      attributes.override_redirect = keepDecorations ? False : True;
      attributes.save_under = True;
      attributes.do_not_propagate_mask =
          KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask;
      created = XCreateWindow(display, in, frame.x1, frame.y1, width, height, keepDecorations ? 3 : 0,
                              DefaultDepth(display, screen), InputOutput, DefaultVisual(display, screen),
                              CWOverrideRedirect | CWSaveUnder | CWEventMask | CWDontPropagate, &attributes);
      if (created)
        XSelectInput(display, created,
                     (style & kStyleDialogFullMask) ? kControlEventMask
                                                    : (ExposureMask | StructureNotifyMask | FocusChangeMask));
    } else {
      XFlush(display);
      if (parent && parent->window)
        in = parent->window;
      else if (parentWin)
        in = parentWin;
      attributes.override_redirect = True;
      created = XCreateWindow(display, in, frame.x1, frame.y1, width, height, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    }
    trap.Sync();
    if (trap.Failed()) {
      if (created) XDestroyWindow(display, created);
      trap.Sync();
      created = 0;
    }
  }
  if (!created) {
    std::fputs("Error: XCreateWindow failed.\n", stderr);
    return;
  }
  window = created;
  parentWindow = in;
  registryKey = VControlRegistry::Register(this);

  if (application || dialog) {
    Atom protocol = XInternAtom(display, "WM_DELETE_WINDOW", True);
    if (protocol != None) {
      deleteAtom = protocol;
      XSetWMProtocols(display, window, &deleteAtom, 1);
    }
    XStoreName(display, window, title.Text());
    XSetIconName(display, window, title.Text());
    if (!(style & kStyleNoSizeHints)) SetFixedSizeHints(display, frame.Width(), frame.Height());
  }
  if (!keepDecorations) WriteDecorationHints(display);
  WriteIdentityProperties(display);
}

void VControl::SetFixedSizeHints(Display* display, int width, int height) {
  XSizeHints* hints = XAllocSizeHints();
  if (!hints) return;
  hints->flags = PMinSize | PMaxSize | PResizeInc;
  hints->min_width = hints->max_width = width;
  hints->min_height = hints->max_height = height;
  hints->width_inc = hints->height_inc = 0;
  XSetWMNormalHints(display, window, hints);
  XFree(hints);
}

void VControl::WriteDecorationHints(Display* display) {
  // Only atoms that already exist: a window manager that knows a hint has interned its atom.
  Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", True);
  if (motif != None) {
    long hints[4] = {2, 0, 0, 0};  // decorations field valid; no decorations
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 4);
  }
  Atom winHints = XInternAtom(display, "_WIN_HINTS", True);
  if (winHints != None) {
    long value = 0;
    XChangeProperty(display, window, winHints, winHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
  }
  Atom kwm = XInternAtom(display, "KWM_WIN_DECORATION", True);
  if (kwm != None) {
    long value = 2;
    XChangeProperty(display, window, kwm, kwm, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  }
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", True);
  if (type != None) {
    long types[2] = {static_cast<long>(XInternAtom(display, "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", True)),
                     static_cast<long>(XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", True))};
    XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(types), 2);
  }
}

void VControl::WriteIdentityProperties(Display* display) {
  Atom vela = XInternAtom(display, "_VELAWND", False);
  long key = static_cast<long>(registryKey);
  XChangeProperty(display, window, vela, vela, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&key), 1);
  long procedure = EventProcPropertyValue();
  if (procedure != 0) {
    Atom proc = XInternAtom(display, "_XEventProc", False);
    XChangeProperty(display, window, proc, proc, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&procedure),
                    1);
  }
}

void VControl::DestroyWindow() {
  if (capture.load() == this) capture.store(nullptr);
  if (registryKey) {
    VControlRegistry::Unregister(registryKey, this);
    registryKey = 0;
  }
  if (!window) return;
  Display* display = ActiveDisplay();
  if (display) {
    // The window is gone already when a foreign parent was destroyed first.
    VXErrorTrap trap(display);
    XDestroyWindow(display, window);
    trap.Sync();
  }
  window = 0;
}

void VControl::Destroy() {
  destroying.store(true);
  CleanUp();
  DestroyWindow();
}

void VControl::CleanRessources() { destroying.store(true); }

void VControl::PrepareCleanUp() {
  if (window) Hide();
}

void VControl::Inherit(Window other) {
  Display* display = ActiveDisplay();
  if (!display || !window || !other) return;
  VXErrorTrap trap(display);
  XWindowAttributes from{};
  if (!XGetWindowAttributes(display, other, &from) || trap.Failed()) return;
  XSetWindowAttributes to{};
  to.override_redirect = from.override_redirect;
  to.save_under = from.save_under;
  to.event_mask = from.all_event_masks;
  to.do_not_propagate_mask = from.do_not_propagate_mask;
  XChangeWindowAttributes(display, window, CWOverrideRedirect | CWSaveUnder | CWEventMask | CWDontPropagate, &to);
  trap.Sync();
}

void VControl::Enable(bool flag) {
  if (flag)
    state |= kStateEnabled;
  else
    state &= ~kStateEnabled;
  Refresh();
}

bool VControl::Enabled() const {
  for (const VControl* c = this; c; c = c->parent)
    if (!(c->state & kStateEnabled)) return false;
  return true;
}

// ---- visibility ----

void VControl::Show() {
  if (state & kStateMapped) return;
  Display* display = ActiveDisplay();
  if (display && window) XMapRaised(display, window);
  state |= kStateMapped;
  Refresh();
}

void VControl::Hide() {
  if (state & kStateMapped) {
    Display* display = ActiveDisplay();
    if (display && window) XUnmapWindow(display, window);
  }
  state &= ~kStateMapped;
}

void VControl::Reparent(Window target) {
  const bool wasMapped = (state & kStateMapped) != 0;
  Hide();
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  if (!target) target = DefaultRootWindow(display);
  parentWindow = target;
  {
    VXErrorTrap trap(display);
    XWindowAttributes attributes{};
    int x = frame.x1, y = frame.y1;
    if (XGetWindowAttributes(display, window, &attributes)) {
      x = attributes.x;
      y = attributes.y;
    }
    XReparentWindow(display, window, target, x, y);
    trap.Sync();
  }
  if (wasMapped) Show();
}

// ---- geometry ----

void VControl::Move(int dx, int dy) { SetPosition(frame.x1 + dx, frame.y1 + dy); }

void VControl::SetPosition(int x, int y) {
  const int w = frame.Width(), h = frame.Height();
  frame = VRect(x, y, x + w, y + h);
  Display* display = ActiveDisplay();
  if (display && window) XMoveWindow(display, window, x, y);
}

void VControl::SetSize(int width, int height) {
  frame.x2 = frame.x1 + width;
  frame.y2 = frame.y1 + height;
  client = VRect(0, 0, width, height);
  Display* display = ActiveDisplay();
  if (display && window)
    XResizeWindow(display, window, static_cast<unsigned>(std::max(1, width)), static_cast<unsigned>(std::max(1, height)));
}

void VControl::Resized(bool redraw) {
  Display* display = ActiveDisplay();
  if (display && window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes)) {
      frame = VRect(attributes.x, attributes.y, attributes.x + attributes.width, attributes.y + attributes.height);
      client = VRect(0, 0, attributes.width, attributes.height);
    }
  }
  if (redraw) Refresh();
}

void VControl::GetClient2Screen(VPoint& point) const { GetClient2Screen(&point.x, &point.y); }

void VControl::GetClient2Screen(int* x, int* y) const {
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  Window child = 0;
  int rx = *x, ry = *y;
  if (XTranslateCoordinates(display, window, DefaultRootWindow(display), *x, *y, &rx, &ry, &child)) {
    *x = rx;
    *y = ry;
  }
}

void VControl::GetScreen2Client(VPoint& point) const { GetScreen2Client(&point.x, &point.y); }

void VControl::GetScreen2Client(int* x, int* y) const {
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  Window child = 0;
  int cx = *x, cy = *y;
  if (XTranslateCoordinates(display, DefaultRootWindow(display), window, *x, *y, &cx, &cy, &child)) {
    *x = cx;
    *y = cy;
  }
}

void VControl::Center() {
  VDisplay* shared = VDisplay::Shared();
  if (shared) {
    shared->CenterOnWindow(this);
    return;
  }
  VDisplay local;
  local.AllMonitorRects().CenterOnWindow(this);
}

void VControl::Center(VPoint& point) {
  VDisplay* shared = VDisplay::Shared();
  if (shared) {
    shared->CenterOnWindow(this, point);
    return;
  }
  VDisplay local;
  local.AllMonitorRects().CenterOnWindow(this, point);
}

void VControl::Foreground(bool) {
  Display* display = ActiveDisplay();
  if (display && window) XRaiseWindow(display, window);
}

void VControl::Minimized() {
  if (style & kStyleMenu) CloseMenu();
}

void VControl::SetRoundShape(bool round) {
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  int eventBase = 0, errorBase = 0;
  if (!XShapeQueryExtension(display, &eventBase, &errorBase)) return;
  if (!round) {
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  const int w = frame.Width(), h = frame.Height();
  const short cut[16][4] = {
      {0, 0, 5, 1},
      {0, 1, 3, 1},
      {0, 2, 2, 1},
      {0, 3, 1, 2},
      {static_cast<short>(w - 5), 0, 5, 1},
      {static_cast<short>(w - 3), 1, 3, 1},
      {static_cast<short>(w - 2), 2, 2, 1},
      {static_cast<short>(w - 1), 3, 1, 2},
      {0, static_cast<short>(h - 1), 5, 1},
      {0, static_cast<short>(h - 2), 3, 1},
      {0, static_cast<short>(h - 3), 2, 1},
      {0, static_cast<short>(h - 5), 1, 2},
      {static_cast<short>(w - 5), static_cast<short>(h - 1), 5, 1},
      {static_cast<short>(w - 3), static_cast<short>(h - 2), 3, 1},
      {static_cast<short>(w - 2), static_cast<short>(h - 3), 2, 1},
      {static_cast<short>(w - 1), static_cast<short>(h - 5), 1, 2},
  };
  Region shape = XCreateRegion();
  XRectangle whole{0, 0, static_cast<unsigned short>(std::max(0, w)), static_cast<unsigned short>(std::max(0, h))};
  XUnionRectWithRegion(&whole, shape, shape);
  for (const auto& c : cut) {
    Region piece = XCreateRegion();
    XRectangle r{c[0], c[1], static_cast<unsigned short>(c[2]), static_cast<unsigned short>(c[3])};
    XUnionRectWithRegion(&r, piece, piece);
    XSubtractRegion(shape, piece, shape);
    XDestroyRegion(piece);
  }
  XShapeCombineRegion(display, window, ShapeBounding, 0, 0, shape, ShapeSet);
  XDestroyRegion(shape);
}

void VControl::SetTitleText(const char* text) {
  Display* display = ActiveDisplay();
  if (!display || !window || !text) return;
  XStoreName(display, window, text);
  XSetIconName(display, window, text);
}

bool VControl::IsSubcontrol(unsigned controlId) const { return controlId == id; }

// ---- focus ----

void VControl::Focussing(bool focus) {
  if (focus)
    state |= kStateFocused;
  else
    state &= ~kStateFocused;
}

void VControl::Focus(bool take) {
  if (destroying.load() || !(state & kStateMapped)) return;
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (take) {
    if (focus == window) return;
    previousFocus = focus;
    SetFocusSafely(display, window);
  } else if (focus == window) {
    SetFocusSafely(display, previousFocus);
  }
}

void VControl::FocusTopParent() {
  if (!globals || !globals->hostWindow) return;
  Display* display = ActiveDisplay();
  if (!display) return;
  const Window host = static_cast<Window>(globals->hostWindow);
  Window root = 0, up = 0;
  Window* kids = nullptr;
  unsigned count = 0;
  bool known = false;
  {
    VXErrorTrap trap(display);
    known = XQueryTree(display, host, &root, &up, &kids, &count) && !trap.Failed();
  }
  if (kids) XFree(kids);
  if (!known) return;
  SetFocusSafely(display, (up == 0 || up == root) ? host : up);
}

void VControl::ActivateOwner() {
  if (parent) parent->Focus(true);
}

// ---- mouse capture and pointer ----

void VControl::MouseSetCapture() {
  capture.store(this);
  if (input) input->flags[kFlagCaptured] = true;
  Display* display = ActiveDisplay();
  if (!window || !display) return;
  int result = XGrabPointer(display, window, False, kGrabMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (result != GrabSuccess) {
    std::fprintf(stderr, "Error: Mouse Capture failed%s\n", result == GrabNotViewable ? "(win not viewable)." : ".");
    capture.store(nullptr);
    if (input) input->flags[kFlagCaptured] = false;
  }
}

void VControl::MouseReleaseCapture() {
  if (input) input->flags[kFlagCaptured] = false;
  capture.store(nullptr);
  Display* display = ActiveDisplay();
  if (display) XUngrabPointer(display, CurrentTime);
}

void VControl::MousePointer(int x, int y) {
  Display* display = ActiveDisplay();
  if (display && window) XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
}

void VControl::MousePosition(int x, int y) {
  if (!input) return;
  if (x == input->x && y == input->y) {
    input->dx = input->dy = 0;
    input->flags[kFlagMoving] = false;
    return;
  }
  input->dx = x - input->x;
  input->dy = y - input->y;
  input->x = x;
  input->y = y;
  input->flags[kFlagMoving] = true;
  MousePosChanged(input->dx, input->dy);
}

bool* VControl::MouseState() { return input ? input->flags : nullptr; }

bool VControl::MouseTracking() { return input && input->flags[kFlagTracking]; }

void VControl::Modifiers(int xstate) {
  if (!input) return;
  input->flags[kFlagShift] = (xstate & ShiftMask) != 0;
  input->flags[kFlagCtrl] = (xstate & ControlMask) != 0;
  input->flags[kFlagAlt] = (xstate & Mod1Mask) != 0;
}

void VControl::UpdateModifiers(int, bool) {
  if (!input) return;
  input->flags[kFlagShift] = (input->keyState & kKeyStateShift) != 0;
  input->flags[kFlagCtrl] = (input->keyState & kKeyStateCtrl) != 0;
  input->flags[kFlagAlt] = (input->keyState & kKeyStateAlt) != 0;
}

// ---- repaint requests: they only send events; the event procedure draws ----

void VControl::SendToSelf(XEvent& ev, long mask) {
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  ev.xany.display = display;
  ev.xany.window = window;
  XSendEvent(display, window, False, mask, &ev);
}

void VControl::Refresh() {
  if (!(state & kStateMapped)) return;
  XEvent ev{};
  ev.xexpose.type = Expose;
  ev.xexpose.x = 0;
  ev.xexpose.y = 0;
  ev.xexpose.width = frame.Width();
  ev.xexpose.height = frame.Height();
  ev.xexpose.count = 0;
  SendToSelf(ev, ExposureMask);
  if (Display* display = ActiveDisplay()) XFlush(display);
}

void VControl::RefreshRectangle(const VRect& r) {
  if (!(state & kStateMapped)) return;
  XEvent ev{};
  ev.xexpose.type = Expose;
  ev.xexpose.x = r.x1;
  ev.xexpose.y = r.y1;
  ev.xexpose.width = r.Width();
  ev.xexpose.height = r.Height();
  ev.xexpose.count = 0;
  SendToSelf(ev, ExposureMask);
}

void VControl::SendPaintMessage(const char* atomName, long l1, long l3, long l4) {
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.message_type = XInternAtom(display, atomName, False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = 0;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  SendToSelf(ev, NoEventMask);
}

void VControl::RefreshOutlines() {
  if (!(state & kStateMapped)) return;
  SendPaintMessage("WM_PAINT_OUTLINES", 0, frame.Width(), frame.Height());
}

void VControl::RefreshRegion(context::VDrawRegion* region) {
  if (!(state & kStateMapped) || !window) return;
  // The message carries a handle of the registry: a pointer would lose its high half on the wire.
  unsigned long handle = VControlRegistry::PostRegion(this, region);
  if (handle) SendPaintMessage("WM_PAINT_REGION", static_cast<long>(handle), 0, 0);
}

void VControl::RefreshArea(unsigned area) {
  if (!(state & kStateMapped)) return;
  SendPaintMessage("WM_PAINT_AREA", static_cast<long>(area), 0, 0);
}

}  // namespace vela::gui
