// The X atoms the toolkit's windows carry, interned once for the plug-in's own connection (two round
// trips for all of them) instead of once per window. Atoms that are used only when they already exist (the
// hints a window manager defines) are remembered as None when missing: a window manager that knows a hint
// has interned its atom before any plug-in window exists. The table is forgotten when the connection is
// closed (CloseLoadTimeDisplay); any other connection is asked as before (Xlib keeps the atoms it found).
//
// Threads: any thread that may use the connection. The table is guarded by a lock of its own, never held
// while the server is asked.
#pragma once

#include <X11/Xlib.h>

namespace vela::gui {

enum class VAtomId {
  // Created when missing.
  kVelaWindow,  // "_VELAWND"
  kEventProc,   // "_XEventProc"
  // Used only when they exist.
  kDeleteWindow,                // "WM_DELETE_WINDOW"
  kMotifWmHints,                // "_MOTIF_WM_HINTS"
  kWinHints,                    // "_WIN_HINTS"
  kKwmWinDecoration,            // "KWM_WIN_DECORATION"
  kNetWmWindowType,             // "_NET_WM_WINDOW_TYPE"
  kKdeNetWmWindowTypeOverride,  // "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"
  kNetWmWindowTypeNormal,       // "_NET_WM_WINDOW_TYPE_NORMAL"
  kCount
};

// The atom on display; None for a null display and for a missing atom of the second group.
Atom VAtom(Display* display, VAtomId id);

// The load-time connection is closing: its table goes (a later connection may get the same address).
void VForgetAtoms(Display* display);

}  // namespace vela::gui
