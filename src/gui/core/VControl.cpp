// VControl: construction, the X window and its properties, visibility, reparenting, shape, destruction.
#include "gui/core/VControl.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstdio>

#include "gui/core/VAtoms.h"
#include "gui/core/VControlRegistry.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VEventProcTrampoline.h"
#include "gui/core/VXError.h"

namespace vela::gui {

// The control that currently holds the capture, shared by all controls. DestroyWindow clears it
// when the holder goes, so it does not keep pointing at that control.
std::atomic<VControl*> VControl::capture{nullptr};

// Leaves a control that is enabled but has no window, parent or registry key; Create does the
// rest.
VControl::VControl()
    : globals(nullptr), parent(nullptr), id(0), timerId(0), style(0), state(kStateEnabled | kStateConstructed),
      drawing(nullptr), input(nullptr), timer(nullptr), idleTimer(nullptr), tooltipData(nullptr),
      interactive(false), destroying(false), cleanedUp(false), window(0), parentWindow(0), previousFocus(0),
      deleteAtom(0), registryKey(0) {}

// Because it delegates, the object counts as constructed before Create runs, so an exception from
// there would still run the destructor. The qualified call runs this class's Create, not an
// override.
VControl::VControl(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle, int x, int y,
                   int width, int height, Window parentWin, bool flag)
    : VControl() {
  VControl::Create(g, p, controlId, text, controlStyle, x, y, width, height, parentWin, flag);
}

// The flag goes up first so that code reached from CleanUp can see the control is going, and
// CleanUp runs while the window still exists. After an earlier Destroy() the DestroyWindow step
// finds nothing left to do.
VControl::~VControl() {
  destroying.store(true);
  CleanUp();
  DestroyWindow();
  eventManager.Clear();
  title.Clear(true);
}

// Can be called again on a used control: an existing window is destroyed first, while the old
// registry key is still known, and the destruction flags are reset.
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
  // frame is in the parent's coordinates, client is the same size with its origin at 0, 0.
  frame = VRect(x, y, x + width, y + height);
  client = VRect(0, 0, width, height);
  previousFocus = 0;
  interactive = true;
  destroying.store(false);
  cleanedUp = false;
  BuildWindow(parentWin, flag);
  CreateContexts();
  // Clears the mapped bit set above, so a new control stays invisible until Show() is called.
  Hide();
  return 1;
}

// Makes one of three kinds of window. Applications sit on the root; dialogs and plain controls go
// into the parent control's window, else into parentWin, else onto the root. On failure window and
// registryKey stay 0 and no property is written, so the other methods have to check window before
// using it.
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
  // The application style wins when both bits are set.
  const bool dialog = !application && (style & kStyleDialog) != 0;

  Window created = 0;
  Window in = root;
  bool ownParent = true;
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
      // Key and button events that a dialog does not select would otherwise travel up to the
      // window it was created in and be handled there as input of the parent.
      attributes.do_not_propagate_mask =
          KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask;
      created = XCreateWindow(display, in, frame.x1, frame.y1, width, height, keepDecorations ? 3 : 0,
                              DefaultDepth(display, screen), InputOutput, DefaultVisual(display, screen),
                              CWOverrideRedirect | CWSaveUnder | CWEventMask | CWDontPropagate, &attributes);
      // Replaces the event mask given at creation. Without kStyleDialogFullMask the dialog
      // receives only exposure, structure and focus events.
      if (created)
        XSelectInput(display, created,
                     (style & kStyleDialogFullMask) ? kControlEventMask
                                                    : (ExposureMask | StructureNotifyMask | FocusChangeMask));
    } else {
      if (parent && parent->window)
        in = parent->window;
      else if (parentWin)
        in = parentWin;
      // Plain controls are placed by the toolkit, so a window manager must not take them over,
      // even when one ends up on the root.
      attributes.override_redirect = True;
      created = XCreateWindow(display, in, frame.x1, frame.y1, width, height, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    }
    // Only a parent given as a bare window id can be gone already: the root and our own controls' windows
    // are not, so their children need no round trip to find out (a panel makes some fifty of them).
    ownParent = in == root || (parent && parent->window == in);
    // XCreateWindow returns an id chosen on the client side before the server has seen the
    // request, so a non-zero id proves nothing. Only the round trip brings back an error about a
    // parent that has gone.
    if (!ownParent) trap.Sync();
    if (trap.Failed()) {
      if (created) XDestroyWindow(display, created);
      // Destroying an id that was perhaps never created can raise an error of its own; it has to
      // arrive while the trap is still in place.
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
  // Must come before WriteIdentityProperties, which stores this key on the window.
  registryKey = VControlRegistry::Register(this);

  // With this protocol set, a window manager asks for closing by a client message instead of
  // cutting the connection, which belongs to the whole process. Plain controls have no title bar
  // and need neither this nor a name.
  if (application || dialog) {
    Atom protocol = VAtom(display, VAtomId::kDeleteWindow);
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
  // A window in a foreign parent is the one a host may look at before anything else of ours reaches the
  // server (its creation already has): its properties go with it.
  if (!ownParent) XFlush(display);
}

// Equal minimum and maximum sizes tell the window manager that the user may not resize the window.
// Without memory for the structure the hints are simply left out.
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

// Asks window managers for no frame through several conventions at once, since each manager reads
// only those it knows. The values are long because Xlib takes properties of format 32 as arrays of
// long, even where long has 64 bits; int arrays would be misread.
void VControl::WriteDecorationHints(Display* display) {
  // Only atoms that already exist: a window manager that knows a hint has interned its atom.
  Atom motif = VAtom(display, VAtomId::kMotifWmHints);
  if (motif != None) {
    long hints[4] = {2, 0, 0, 0};  // decorations field valid; no decorations
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 4);
  }
  Atom winHints = VAtom(display, VAtomId::kWinHints);
  if (winHints != None) {
    long value = 0;
    XChangeProperty(display, window, winHints, winHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
  }
  Atom kwm = VAtom(display, VAtomId::kKwmWinDecoration);
  if (kwm != None) {
    long value = 2;
    XChangeProperty(display, window, kwm, kwm, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  }
  Atom type = VAtom(display, VAtomId::kNetWmWindowType);
  if (type != None) {
    // The list is in order of preference: a manager that does not know the first type falls back
    // to the normal one.
    long types[2] = {static_cast<long>(VAtom(display, VAtomId::kKdeNetWmWindowTypeOverride)),
                     static_cast<long>(VAtom(display, VAtomId::kNetWmWindowTypeNormal))};
    XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(types), 2);
  }
}

// Writes the registry key, not the object's address, so the property leads back to a control only
// through the registry. The event procedure property is left out when its value is 0.
void VControl::WriteIdentityProperties(Display* display) {
  Atom vela = VAtom(display, VAtomId::kVelaWindow);
  long key = static_cast<long>(registryKey);
  XChangeProperty(display, window, vela, vela, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&key), 1);
  long procedure = EventProcPropertyValue();
  if (procedure != 0) {
    Atom proc = VAtom(display, VAtomId::kEventProc);
    XChangeProperty(display, window, proc, proc, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&procedure),
                    1);
  }
}

// Withdraws the control from capture and registry first, so neither leads to it while its window
// goes away. Key and window are zeroed, which makes a second call harmless: Destroy() followed by
// the destructor relies on that.
void VControl::DestroyWindow() {
  if (capture.load() == this) capture.store(nullptr);
  if (registryKey) {
    VControlRegistry::Unregister(registryKey, this);
    registryKey = 0;
  }
  if (!window) return;
  Display* display = ActiveDisplay();
  if (display) {
    // The window is gone already when a foreign parent was destroyed first: not worth a report.
    VXErrorTrap trap(display, true);
    XDestroyWindow(display, window);
    // XDestroyWindow has no reply, so an error must be fetched before the trap ends.
    trap.Sync();
  }
  // Reset even without a display, so that no later call uses the stale id.
  window = 0;
}

// Takes down the window but leaves the object, its event manager and its title, so Create() can be
// used on it again.
void VControl::Destroy() {
  destroying.store(true);
  CleanUp();
  DestroyWindow();
}

void VControl::CleanRessources() { destroying.store(true); }

void VControl::PrepareCleanUp() {
  if (window) Hide();
}

// Copies the window attributes that decide stacking and event flow from another window. If other
// no longer exists the query fails and this window stays as it was.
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
  // The change request has no reply either; without this round trip its error would arrive after
  // the trap is gone.
  trap.Sync();
}

// Changes only this control's own bit. Children keep theirs and count as disabled through
// Enabled(), so enabling the parent again restores each to its own setting.
void VControl::Enable(bool flag) {
  if (flag)
    state |= kStateEnabled;
  else
    state &= ~kStateEnabled;
  Refresh();
}

// True only if this control and all its ancestors are enabled: an enabled button in a disabled
// panel gives false.
bool VControl::Enabled() const {
  for (const VControl* c = this; c; c = c->parent)
    if (!(c->state & kStateEnabled)) return false;
  return true;
}

// ---- visibility ----

void VControl::Show() {
  // A control already marked as mapped is neither raised nor refreshed again.
  if (state & kStateMapped) return;
  Display* display = ActiveDisplay();
  if (display && window) XMapRaised(display, window);
  // Set even when there is no window, and before Refresh(), which therefore sees the control as
  // visible.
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

// Moves the window into target, or onto the root when target is 0, and shows it again only if it
// was visible. The old state has to be read before Hide() clears it.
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
    // The position is relative to the parent and is carried over unchanged: a window at 10, 20 in
    // the old parent lands at 10, 20 in the new one. The frame's corner serves when the query
    // fails.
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
void VControl::SetRoundShape(bool round) {
  Display* display = ActiveDisplay();
  if (!display || !window) return;
  int eventBase = 0, errorBase = 0;
  if (!XShapeQueryExtension(display, &eventBase, &errorBase)) return;
  // A mask of None removes the shape, which makes the window a full rectangle again.
  if (!round) {
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
    return;
  }
  const int w = frame.Width(), h = frame.Height();
  // Four pieces per corner, as x, y, width and height. From the edge inwards the rows lose 5, 3,
  // 2, 1 and 1 pixels; the last piece is two rows high. With w = 100 the top right row starts at
  // 95, and with h = 40 the bottom pieces lie at rows 39, 38, 37 and 35 to 36.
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
  // A negative size would wrap to a huge value in the unsigned short, -1 to 65535, so it is held
  // at 0.
  XRectangle whole{0, 0, static_cast<unsigned short>(std::max(0, w)), static_cast<unsigned short>(std::max(0, h))};
  XUnionRectWithRegion(&whole, shape, shape);
  for (const auto& c : cut) {
    Region piece = XCreateRegion();
    XRectangle r{c[0], c[1], static_cast<unsigned short>(c[2]), static_cast<unsigned short>(c[3])};
    XUnionRectWithRegion(&r, piece, piece);
    XSubtractRegion(shape, piece, shape);
    XDestroyRegion(piece);
  }
  // The region is built on the client side and sent once, so the window does not pass through
  // half-cut shapes.
  XShapeCombineRegion(display, window, ShapeBounding, 0, 0, shape, ShapeSet);
  XDestroyRegion(shape);
}

// Changes only the names on the X window. The title member keeps the text given to Create().
void VControl::SetTitleText(const char* text) {
  Display* display = ActiveDisplay();
  if (!display || !window || !text) return;
  XStoreName(display, window, text);
  XSetIconName(display, window, text);
}

// A plain control answers to its own id only; its children are not searched.
bool VControl::IsSubcontrol(unsigned controlId) const { return controlId == id; }

}  // namespace vela::gui
