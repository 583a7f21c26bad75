// What one X input event does to a control's input record, as pure code: the record before and the
// event's fields in, the record after and the mouse code to send out. No server, no control: the event
// procedure (VControlEventProc.cpp) finds the control and its record, stores the record after, and calls
// the hooks with the code.
#pragma once

#include <X11/X.h>

#include "gui/core/VInput.h"
#include "gui/core/VKeyTable.h"

namespace vela::gui {

constexpr int kNoMouseCode = -1;

struct VTranslation {
  VInput after;
  int code = kNoMouseCode;  // a VMouseCode to send, or kNoMouseCode
};

// A press of a button other than the wheel's (4, 5) at server time `time`. Buttons 1, 2 and 3 send their
// press code unless they are down already, or their double-click code when the press follows the last
// press of the same button within kDoubleClickMs (the time wraps around); any other button sends nothing.
// Every press remembers its button and time and marks the pointer inside.
VTranslation TranslatePress(const VInput& before, unsigned button, unsigned time);
// A wheel step (button 4 up, 5 down): kMouseWheel, no button down.
VTranslation TranslateWheel(const VInput& before, unsigned button);
// A release: kMouseRelease unless the last mouse event was a release already; no button down, no double.
VTranslation TranslateRelease(const VInput& before);
// A motion: kMouseFirstMotion for the first move inside since entering (or since the last move ended).
VTranslation TranslateMotion(const VInput& before);
// The pointer entering (kMouseEnter) or leaving (kMouseLeave) the window; outside a capture no button
// stays down.
VTranslation TranslateCrossing(const VInput& before, bool enter);

struct VKeyTranslation {
  VInput after;
  VKeyInfo info;
  int modifiers;  // the key call's modifier word: Alt 4, Ctrl 2, Shift 1
};
// A key going down or up: the modifier flag it carries follows it.
VKeyTranslation TranslateKey(const VInput& before, KeySym keysym, bool pressed);

}  // namespace vela::gui
