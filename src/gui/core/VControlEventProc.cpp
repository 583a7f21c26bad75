// VControl::eventProc: one X event of a toolkit window becomes calls of its control's hooks.
#include <X11/Xutil.h>

#include <cstring>

#include "gui/core/VControl.h"
#include "gui/core/VControlRegistry.h"
#include "gui/core/VCursor.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VGuiLock.h"
#include "gui/core/VKeyTable.h"
#include "gui/core/VXError.h"
#include "gui/resources/VGlobals.h"

namespace vela::gui {

namespace {

void SetCursor(VControl* control) {
  VGlobals* g = control->globals;
  if (g && g->cursor) g->cursor->Set();
}

void FreeCursor(VControl* control) {
  VGlobals* g = control->globals;
  if (g && g->cursor) g->cursor->Free();
}

// The control of the event's window, from the toolkit's own registry: no request to the server per event,
// and a window not found there (a host's, one of ours already destroyed) is not ours.
VControl* FindControl(Window window) { return VControlRegistry::FindWindow(window); }

int Modifiers3(const bool* f) {
  return (f[kFlagAlt] ? 4 : 0) + (f[kFlagCtrl] ? 2 : 0) + (f[kFlagShift] ? 1 : 0);
}

// A hook may delete its control (a dialog closing itself); stop touching it then.
bool Alive(VControl* control, unsigned long key) { return VControlRegistry::IsLive(key, control); }

int OnKey(VControl* control, XKeyEvent& ev) {
  if (!control->Enabled()) return 1;
  VControl* target = VControl::Capture() ? VControl::Capture() : control;
  if (!target->input) return 1;
  const bool pressed = ev.type == KeyPress;
  char text[20];
  KeySym keysym = NoSymbol;
  XLookupString(&ev, text, sizeof(text), &keysym, nullptr);
  const VKeyInfo info = TranslateKeysym(keysym);
  bool* f = target->input->flags;
  if (info.modifierFlag >= 0) f[info.modifierFlag] = pressed;
  target->KeyStateChanged(info.key, pressed, Modifiers3(f), info.keyClass);
  return 1;
}

int OnButtonPress(VControl* control, XButtonEvent& ev) {
  SetCursor(control);
  if (!control->Enabled() || !control->input) return 1;
  VInput* in = control->input;
  bool* f = in->flags;
  const unsigned button = ev.button;
  if (button == 4 || button == 5) {
    VControl* target = control;
    if ((control->style & kStyleWheelToParentA) && (control->style & kStyleWheelToParentB)) {
      target = control->parent;
      if (!target || !target->Enabled()) return 1;
    }
    if (!target->input) return 1;
    bool* tf = target->input->flags;
    tf[kFlagWheel] = true;
    tf[kFlagLeftDown] = tf[kFlagRightDown] = tf[kFlagMiddleDown] = false;
    tf[kFlagWheelUp] = button == 4;
    tf[kFlagWheelDown] = button == 5;
    const unsigned long key = target->RegistryKey();
    target->Modifiers(static_cast<int>(ev.state));
    target->MouseStateChanged(tf, kMouseWheel);
    if (Alive(target, key)) target->MousePosition(ev.x, ev.y);
    return 1;
  }
  int code = -1;
  if (button == 1) {
    if (!f[kFlagLeftDown]) code = kMouseLeftPress;
    f[kFlagLeftDown] = true;
    f[kFlagRightDown] = f[kFlagMiddleDown] = false;
  } else if (button == 2) {
    if (!f[kFlagMiddleDown]) code = kMouseMiddlePress;
    f[kFlagMiddleDown] = true;
    f[kFlagRightDown] = false;
  } else if (button == 3) {
    if (!f[kFlagRightDown]) code = kMouseRightPress;
    f[kFlagRightDown] = true;
    f[kFlagMiddleDown] = false;
  }
  int doubleCode = -1;
  if (in->lastPressTime != 0 && static_cast<unsigned>(ev.time - in->lastPressTime) <= kDoubleClickMs &&
      static_cast<int>(button) == in->lastButton) {
    if (button == 1) {
      if (!f[kFlagLeftDouble]) doubleCode = kMouseLeftDouble;
      f[kFlagLeftDouble] = true;
      f[kFlagRightDouble] = f[kFlagMiddleDouble] = false;
    } else if (button == 2) {
      if (!f[kFlagMiddleDouble]) doubleCode = kMouseMiddleDouble;
      f[kFlagMiddleDouble] = true;
      f[kFlagLeftDouble] = f[kFlagRightDouble] = false;
    } else if (button == 3) {
      if (!f[kFlagRightDouble]) doubleCode = kMouseRightDouble;
      f[kFlagRightDouble] = true;
      f[kFlagLeftDouble] = f[kFlagMiddleDouble] = false;
    }
  }
  in->lastPressTime = static_cast<unsigned>(ev.time);
  in->lastButton = static_cast<int>(button);
  f[kFlagInside] = true;
  f[kFlagEntered] = f[kFlagLeft] = f[kFlagReleased] = f[kFlagWheel] = false;
  const unsigned long key = control->RegistryKey();
  control->Modifiers(static_cast<int>(ev.state));
  if (doubleCode >= 0)
    control->MouseStateChanged(f, doubleCode);
  else if (code >= 0)
    control->MouseStateChanged(f, code);
  if (!Alive(control, key) || !control->input) return 0;
  if ((control->style & kStyleCaptureOnPress) && !f[kFlagCaptured]) {
    control->MouseSetCapture();
    control->MouseStateChanged(f, kMouseCapture);
    if (!Alive(control, key) || !control->input) return 0;
  }
  control->MousePosition(ev.x, ev.y);
  return 0;
}

int OnButtonRelease(VControl* control, XButtonEvent& ev) {
  if (!control->Enabled()) return 1;
  VControl* target = VControl::Capture() ? VControl::Capture() : control;
  if (!target->input) return 1;
  bool* f = target->input->flags;
  const bool wasReleased = f[kFlagReleased];
  const bool wasInside = f[kFlagInside];
  f[kFlagReleased] = true;
  f[kFlagLeftDown] = f[kFlagRightDown] = f[kFlagMiddleDown] = false;
  f[kFlagLeftDouble] = f[kFlagRightDouble] = f[kFlagMiddleDouble] = false;
  f[kFlagWheel] = f[kFlagMoving] = false;
  f[kFlagEntered] = false;
  if (wasInside) {
    f[kFlagLeft] = false;
    SetCursor(control);
  } else {
    f[kFlagLeft] = true;
    FreeCursor(control);
  }
  const unsigned long key = target->RegistryKey();
  target->Modifiers(static_cast<int>(ev.state));
  if (!wasReleased) target->MouseStateChanged(f, kMouseRelease);
  if (!Alive(target, key) || !target->input) return 0;
  target->MousePosition(ev.x, ev.y);
  if ((target->style & kStyleCaptureOnPress) && f[kFlagCaptured]) {
    target->MouseReleaseCapture();
    target->MouseStateChanged(f, kMouseCapture);
  }
  return 0;
}

int OnMotion(VControl* control, XMotionEvent& ev) {
  SetCursor(control);
  if (!control->Enabled()) return 1;
  VControl* target = VControl::Capture() ? VControl::Capture() : control;
  if (!target->input) return 1;
  bool* f = target->input->flags;
  const unsigned long key = target->RegistryKey();
  if (f[kFlagInside]) {
    const bool first = f[kFlagEntered] || !f[kFlagMoving];
    f[kFlagEntered] = false;
    f[kFlagMoving] = true;
    f[kFlagWheel] = false;
    target->Modifiers(static_cast<int>(ev.state));
    if (first) target->MouseStateChanged(f, kMouseFirstMotion);
  } else {
    f[kFlagEntered] = f[kFlagMoving] = f[kFlagWheel] = false;
    target->Modifiers(static_cast<int>(ev.state));
  }
  if (Alive(target, key) && target->input) target->MousePosition(ev.x, ev.y);
  return 0;
}

int OnCrossing(VControl* control, XCrossingEvent& ev) {
  const bool enter = ev.type == EnterNotify;
  if (enter)
    SetCursor(control);
  else
    FreeCursor(control);
  if (!control->Enabled() || VControl::Capture() || !control->input) return 1;
  bool* f = control->input->flags;
  int code = -1;
  const bool tooltip = control->tooltipData && (control->state & kStateTooltip);
  const unsigned long key = control->RegistryKey();
  if (enter) {
    f[kFlagInside] = true;
    if (!f[kFlagEntered]) code = kMouseEnter;
    f[kFlagEntered] = true;
    f[kFlagLeft] = false;
    if (tooltip) {
      VPoint position = control->TooltipPosition();
      control->ShowTooltip(position);
    }
  } else {
    if (!f[kFlagLeft]) code = kMouseLeave;
    f[kFlagEntered] = f[kFlagInside] = false;
    f[kFlagLeft] = true;
    if (tooltip) control->HideTooltip();
  }
  if (!Alive(control, key) || !control->input) return 0;
  if (!f[kFlagCaptured])
    f[kFlagLeftDown] = f[kFlagRightDown] = f[kFlagMiddleDown] = f[kFlagLeftDouble] = f[kFlagRightDouble] =
        f[kFlagMiddleDouble] = false;
  f[kFlagWheel] = false;
  control->Modifiers(static_cast<int>(ev.state));
  if (code >= 0) control->MouseStateChanged(f, code);
  if (!Alive(control, key) || !control->input) return 0;
  control->MousePosition(ev.x, ev.y);
  if (control->style & kStyleOutlinesOnHover) control->RefreshOutlines();
  return 0;
}

int OnFocusOut(VControl* control) {
  const unsigned long key = control->RegistryKey();
  if (control->style & kStyleDialog) {
    if (control->input && control->input->flags[kFlagCaptured]) {
      control->MouseReleaseCapture();
      control->MouseStateChanged(control->input->flags, kMouseCapture);
      if (!Alive(control, key)) return 0;
    }
    if (control->style & kStyleMenu) control->CloseMenu();
    if (!Alive(control, key)) return 0;
  }
  control->Focussing(false);
  return 0;
}

// Runs one paint hook and flushes (the procedure holds the GUI lock).
template <typename Paint>
int Painted(Display* display, Paint paint) {
  paint();
  XFlush(display);
  return 1;
}

int OnClientMessage(Display* display, VControl* control, XClientMessageEvent& ev) {
  char* name = nullptr;
  {
    VXErrorTrap trap(display);  // a forged message may name no atom at all
    name = XGetAtomName(display, ev.message_type);
    if (trap.Failed() && name) {
      XFree(name);
      name = nullptr;
    }
  }
  if (!name) return 0;
  int result = 0;
  if (std::strcmp(name, "WM_PAINT_REGION") == 0) {
    context::VDrawRegion* region =
        VControlRegistry::TakeRegion(static_cast<unsigned long>(ev.data.l[1]) & 0xffffffffUL, control);
    if (region) Painted(display, [&] { control->DrawRegion(region); });
    result = 1;
  } else if (std::strcmp(name, "WM_PAINT_AREA") == 0) {
    const unsigned area = static_cast<unsigned>(ev.data.l[1]);
    result = Painted(display, [&] { control->DrawArea(area); });
  } else if (std::strcmp(name, "WM_PAINT_OUTLINES") == 0) {
    const VRect outline(0, 0, control->frame.Width(), control->frame.Height());
    result = Painted(display, [&] { control->DrawOutlines(outline); });
  } else if (std::strcmp(name, "WM_MENU_ENTERED") == 0 || std::strcmp(name, "WM_MENU_LEFT") == 0) {
    result = 1;
  } else if (std::strcmp(name, "WM_PROTOCOLS") == 0) {
    if ((control->style & kStyleDialog) && !(control->style & kStyleDialogOnRoot)) {
      control->CloseDialog();
      result = 1;
    } else if (control->style & kStyleApplication) {
      control->Stop();
      result = 1;
    }
  }
  XFree(name);
  return result;
}

// The kinds the procedure acts on; any other kind is ignored without asking the server (hosts like Ardour
// call the procedure for every event on their connection, DestroyNotify of gone windows included).
bool Handled(int type) {
  switch (type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify:
    case FocusIn:
    case FocusOut:
    case Expose:
    case NoExpose:
    case UnmapNotify:
    case MapNotify:
    case ConfigureNotify:
    case ClientMessage:
    case MappingNotify:
      return true;
    default:
      return false;
  }
}

}  // namespace

int VControl::eventProc(XEvent* event) {
  if (!event || !Handled(event->type)) return 0;
  // Only the plug-in's own connection carries our windows (a host calling the procedure passes events of
  // its own, whose windows the registry does not know); once it is lost its windows are gone.
  Display* display = ActiveDisplay();
  if (!display) return 0;
  const Window w = event->xany.window;
  if (!w) return 0;
  // All handling, the hooks and the listeners they call included, runs under the GUI lock: the idle and
  // timer threads draw the same controls.
  VGuiLock lock;
  VControl* control = FindControl(w);
  if (!control) return 0;

  switch (event->type) {
    case KeyPress:
    case KeyRelease:
      return OnKey(control, event->xkey);
    case ButtonPress:
      return OnButtonPress(control, event->xbutton);
    case ButtonRelease:
      return OnButtonRelease(control, event->xbutton);
    case MotionNotify:
      return OnMotion(control, event->xmotion);
    case EnterNotify:
    case LeaveNotify:
      return OnCrossing(control, event->xcrossing);
    case FocusIn:
      control->Focussing(true);
      if (control->globals && control->PointerInside()) SetCursor(control);
      return 0;
    case FocusOut:
      return OnFocusOut(control);
    case Expose:
      if (control->state & kStateMapped) {
        XEvent more;
        while (XCheckTypedWindowEvent(display, w, Expose, &more)) {
        }
        const VRect whole = control->client;
        control->Draw(whole);
        XFlush(display);
      }
      return 0;
    case NoExpose:
      return 1;
    case UnmapNotify:
      if (control->globals && control->parent &&
          control->parent->PointerInside())
        SetCursor(control);
      control->state &= ~kStateMapped;
      return 0;
    case MapNotify:
      if (control->globals && control->PointerInside()) SetCursor(control);
      control->state |= kStateMapped;
      return 0;
    case ConfigureNotify: {
      XConfigureEvent last = event->xconfigure;
      XEvent more;
      while (XCheckTypedWindowEvent(display, w, ConfigureNotify, &more)) last = more.xconfigure;
      event->xconfigure = last;
      control->frame = VRect(last.x, last.y, last.x + last.width, last.y + last.height);
      control->client = VRect(0, 0, last.width, last.height);
      return 0;
    }
    case ClientMessage:
      return OnClientMessage(display, control, event->xclient);
    case MappingNotify:
      if (event->xmapping.request == MappingModifier || event->xmapping.request == MappingKeyboard) {
        XRefreshKeyboardMapping(&event->xmapping);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace vela::gui
