// The registry of live controls behind the "_VELAWND" window property. The property holds a key, never an
// address: any X client can write a property, and an event may arrive for a window whose control is gone.
// The event procedure trusts a key only when it names a live control whose window is the event's window.
//
// The registry also maps each live control's X window to it: dispatch finds an event's control there, with
// no request to the server; a window not found there is not ours.
//
// Threads: controls are registered and unregistered by the threads that create and destroy them; lookups
// come from the thread delivering X events. All operations take the registry's lock briefly (a leaf lock).
#pragma once

#include <X11/Xlib.h>

namespace vela::gui {

class VControl;

namespace context {
class VDrawRegion;
}

class VControlRegistry {
 public:
  // A fresh key in 1..0x7fffffff (fits one format-32 item without sign trouble); keys are not reused
  // while in use.
  static unsigned long Register(VControl* control);
  // Forgets key (when it names control) and any region handle still pending for control.
  static void Unregister(unsigned long key, VControl* control);
  // The live control of key whose window is window; null otherwise.
  static VControl* Find(unsigned long key, Window window);
  // The live control whose window is window; null for a window that is not (or no longer) ours.
  static VControl* FindWindow(Window window);
  // Forgets window (destroyed by someone else) when it is control's; the control stays registered.
  static void ForgetWindow(Window window, const VControl* control);
  static bool IsLive(unsigned long key, const VControl* control);
  static unsigned long LiveCount();
  // The module's teardown: with no control left, gives the registry's storage back (the registry itself
  // stays usable). Does nothing while a control is registered.
  static void ReleaseStorage();

  // Region repaint requests carry a handle instead of a pointer (a pointer does not fit one format-32
  // item either, and a forged message must not make the toolkit draw through a foreign address).
  // 0 when too many requests are pending (the request is dropped).
  static unsigned long PostRegion(VControl* control, context::VDrawRegion* region);
  // Takes the region posted under handle for control; null when the handle is unknown or not control's.
  static context::VDrawRegion* TakeRegion(unsigned long handle, const VControl* control);
};

}  // namespace vela::gui
