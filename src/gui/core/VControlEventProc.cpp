// VControl::eventProc: one X event of a toolkit window becomes calls of its control's hooks. What an input
// event does to the control's input record is pure code (VInputTranslation.h); here the control is found,
// the record stored and the hooks called, through one handler per event kind.
#include <X11/Xutil.h>

#include <array>
#include <cstring>

#include "gui/core/VControl.h"
#include "gui/core/VControlRegistry.h"
#include "gui/core/VCursor.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VGuiLock.h"
#include "gui/core/VInputTranslation.h"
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

// A hook may delete its control (a dialog closing itself); stop touching it then.
bool Alive(VControl* control, unsigned long key) { return VControlRegistry::IsLive(key, control); }

int OnKey(Display*, VControl* control, XEvent& event) {
  if (!control->Enabled()) return 1;
  VControl* target = VControl::Capture() ? VControl::Capture() : control;
  if (!target->input) return 1;
  char text[20];
  KeySym keysym = NoSymbol;
  XLookupString(&event.xkey, text, sizeof(text), &keysym, nullptr);
  const VKeyTranslation t = TranslateKey(*target->input, keysym, event.type == KeyPress);
  *target->input = t.after;
  target->KeyStateChanged(t.info.key, event.type == KeyPress, t.modifiers, t.info.keyClass);
  return 1;
}

// A wheel step goes to the parent instead when the control has both wheel styles.
int OnWheel(VControl* control, XButtonEvent& ev) {
  VControl* target = control;
  if ((control->style & kStyleWheelToParentA) && (control->style & kStyleWheelToParentB)) {
    target = control->parent;
    if (!target || !target->Enabled()) return 1;
  }
  if (!target->input) return 1;
  const VTranslation t = TranslateWheel(*target->input, ev.button);
  *target->input = t.after;
  const unsigned long key = target->RegistryKey();
  target->Modifiers(static_cast<int>(ev.state));
  target->MouseStateChanged(target->input->flags, t.code);
  if (Alive(target, key)) target->MousePosition(ev.x, ev.y);
  return 1;
}

int OnButtonPress(Display*, VControl* control, XEvent& event) {
  XButtonEvent& ev = event.xbutton;
  SetCursor(control);
  if (!control->Enabled() || !control->input) return 1;
  if (ev.button == 4 || ev.button == 5) return OnWheel(control, ev);
  const VTranslation t = TranslatePress(*control->input, ev.button, static_cast<unsigned>(ev.time));
  *control->input = t.after;
  bool* f = control->input->flags;
  const unsigned long key = control->RegistryKey();
  control->Modifiers(static_cast<int>(ev.state));
  if (t.code != kNoMouseCode) control->MouseStateChanged(f, t.code);
  if (!Alive(control, key) || !control->input) return 0;
  if ((control->style & kStyleCaptureOnPress) && !f[kFlagCaptured]) {
    control->MouseSetCapture();
    control->MouseStateChanged(f, kMouseCapture);
    if (!Alive(control, key) || !control->input) return 0;
  }
  control->MousePosition(ev.x, ev.y);
  return 0;
}

int OnButtonRelease(Display*, VControl* control, XEvent& event) {
  XButtonEvent& ev = event.xbutton;
  if (!control->Enabled()) return 1;
  VControl* target = VControl::Capture() ? VControl::Capture() : control;
  if (!target->input) return 1;
  const bool wasInside = target->input->flags[kFlagInside];
  const VTranslation t = TranslateRelease(*target->input);
  *target->input = t.after;
  bool* f = target->input->flags;
  if (wasInside)
    SetCursor(control);
  else
    FreeCursor(control);
  const unsigned long key = target->RegistryKey();
  target->Modifiers(static_cast<int>(ev.state));
  if (t.code != kNoMouseCode) target->MouseStateChanged(f, t.code);
  if (!Alive(target, key) || !target->input) return 0;
  target->MousePosition(ev.x, ev.y);
  if ((target->style & kStyleCaptureOnPress) && f[kFlagCaptured]) {
    target->MouseReleaseCapture();
    target->MouseStateChanged(f, kMouseCapture);
  }
  return 0;
}

int OnMotion(Display*, VControl* control, XEvent& event) {
  XMotionEvent& ev = event.xmotion;
  SetCursor(control);
  if (!control->Enabled()) return 1;
  VControl* target = VControl::Capture() ? VControl::Capture() : control;
  if (!target->input) return 1;
  const VTranslation t = TranslateMotion(*target->input);
  *target->input = t.after;
  const unsigned long key = target->RegistryKey();
  target->Modifiers(static_cast<int>(ev.state));
  if (t.code != kNoMouseCode) target->MouseStateChanged(target->input->flags, t.code);
  if (Alive(target, key) && target->input) target->MousePosition(ev.x, ev.y);
  return 0;
}

int OnCrossing(Display*, VControl* control, XEvent& event) {
  XCrossingEvent& ev = event.xcrossing;
  const bool enter = ev.type == EnterNotify;
  if (enter)
    SetCursor(control);
  else
    FreeCursor(control);
  if (!control->Enabled() || VControl::Capture() || !control->input) return 1;
  const VTranslation t = TranslateCrossing(*control->input, enter);
  *control->input = t.after;
  const bool tooltip = control->tooltipData && (control->state & kStateTooltip);
  const unsigned long key = control->RegistryKey();
  if (tooltip) {
    if (enter) {
      VPoint position = control->TooltipPosition();
      control->ShowTooltip(position);
    } else {
      control->HideTooltip();
    }
  }
  if (!Alive(control, key) || !control->input) return 0;
  control->Modifiers(static_cast<int>(ev.state));
  if (t.code != kNoMouseCode) control->MouseStateChanged(control->input->flags, t.code);
  if (!Alive(control, key) || !control->input) return 0;
  control->MousePosition(ev.x, ev.y);
  if (control->style & kStyleOutlinesOnHover) control->RefreshOutlines();
  return 0;
}

int OnFocusOut(Display*, VControl* control, XEvent&) {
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

int OnClientMessage(Display* display, VControl* control, XEvent& event) {
  XClientMessageEvent& ev = event.xclient;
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

int OnFocusIn(Display*, VControl* control, XEvent&) {
  control->Focussing(true);
  if (control->globals && control->PointerInside()) SetCursor(control);
  return 0;
}

int OnExpose(Display* display, VControl* control, XEvent& event) {
  if (control->state & kStateMapped) {
    XEvent more;
    while (XCheckTypedWindowEvent(display, event.xany.window, Expose, &more)) {
    }
    const VRect whole = control->client;
    control->Draw(whole);
    XFlush(display);
  }
  return 0;
}

int OnNoExpose(Display*, VControl*, XEvent&) { return 1; }

int OnUnmap(Display*, VControl* control, XEvent&) {
  if (control->globals && control->parent && control->parent->PointerInside()) SetCursor(control);
  control->state &= ~kStateMapped;
  return 0;
}

int OnMap(Display*, VControl* control, XEvent&) {
  if (control->globals && control->PointerInside()) SetCursor(control);
  control->state |= kStateMapped;
  return 0;
}

// Only the last of the queued configurations of the window counts.
int OnConfigure(Display* display, VControl* control, XEvent& event) {
  XConfigureEvent last = event.xconfigure;
  XEvent more;
  while (XCheckTypedWindowEvent(display, event.xany.window, ConfigureNotify, &more)) last = more.xconfigure;
  event.xconfigure = last;
  control->frame = VRect(last.x, last.y, last.x + last.width, last.y + last.height);
  control->client = VRect(0, 0, last.width, last.height);
  return 0;
}

int OnMapping(Display*, VControl*, XEvent& event) {
  if (event.xmapping.request == MappingModifier || event.xmapping.request == MappingKeyboard) {
    XRefreshKeyboardMapping(&event.xmapping);
    return 1;
  }
  return 0;
}

// One handler per event kind the procedure acts on, indexed by the event's type; a kind without one is
// ignored without asking the server (hosts like Ardour call the procedure for every event on their
// connection, DestroyNotify of gone windows included).
using Handler = int (*)(Display*, VControl*, XEvent&);

constexpr std::array<Handler, LASTEvent> MakeHandlers() {
  std::array<Handler, LASTEvent> h{};
  h[KeyPress] = h[KeyRelease] = &OnKey;
  h[ButtonPress] = &OnButtonPress;
  h[ButtonRelease] = &OnButtonRelease;
  h[MotionNotify] = &OnMotion;
  h[EnterNotify] = h[LeaveNotify] = &OnCrossing;
  h[FocusIn] = &OnFocusIn;
  h[FocusOut] = &OnFocusOut;
  h[Expose] = &OnExpose;
  h[NoExpose] = &OnNoExpose;
  h[UnmapNotify] = &OnUnmap;
  h[MapNotify] = &OnMap;
  h[ConfigureNotify] = &OnConfigure;
  h[ClientMessage] = &OnClientMessage;
  h[MappingNotify] = &OnMapping;
  return h;
}

constexpr std::array<Handler, LASTEvent> kHandlers = MakeHandlers();

Handler HandlerOf(int type) { return type >= 0 && type < LASTEvent ? kHandlers[type] : nullptr; }

}  // namespace

int VControl::eventProc(XEvent* event) {
  const Handler handler = event ? HandlerOf(event->type) : nullptr;
  if (!handler) return 0;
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

  return handler(display, control, *event);
}

}  // namespace vela::gui
