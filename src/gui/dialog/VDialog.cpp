#include "gui/dialog/VDialog.h"

#include <X11/Xlib.h>

#include <cstring>

#include "data/datastring.h"
#include "gui/context/VDrawFont.h"
#include "gui/core/VCursor.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VGuiLock.h"
#include "gui/core/VXError.h"
#include "gui/resources/VGlobals.h"

namespace vela::gui {

VDialog::VDialog() : titleFont(nullptr), ownGlobals(nullptr), cursor(nullptr), shown(false) {}

VDialog::~VDialog() {
  // The children first (they draw with the font and name the resource set), the cursor while its
  // window still exists, then the window.
  destroying.store(true);
  CleanUp();
  DeleteChildren();
  if (ownGlobals && ownGlobals->cursor == cursor) ownGlobals->cursor = nullptr;
  delete cursor;
  cursor = nullptr;
  DestroyWindow();
  delete titleFont;
  titleFont = nullptr;
  globals = nullptr;
  delete ownGlobals;
  ownGlobals = nullptr;
}

void VDialog::CreateDialog(int x, int y, int width, int height) {
  ownGlobals = new VGlobals();
  vela::data::datastring<32, char> name;
  name.Append(32, "VDialog (ID %i)", static_cast<int>(ownGlobals->generator.Integer()));
  Create(ownGlobals, nullptr, static_cast<unsigned>(ownGlobals->ExchangeId(0)), name.Text(), kDialogStyle, x, y, width,
         height, 0, false);
  cursor = new VCursor();
  cursor->SetWindow(window);
  cursor->CreateDefault();
  ownGlobals->cursor = cursor;
}

void VDialog::CloseDialog() {
  Hide();
  shown.store(false);
  running.store(false);
  if (Display* display = ActiveDisplay()) XFlush(display);
}

void VDialog::ShowDialog() {
  Show();
  Foreground(true);
  shown.store(true);
  if (Display* display = ActiveDisplay()) XFlush(display);
}

void VDialog::ShowModal() {
  Display* own = LoadTimeDisplay();
  if (!own || !window) return;
  Show();
  Foreground(true);
  shown.store(true);
  running.store(true);
  XFlush(own);
  while (running.load()) {
    XEvent ev;
    {
      // The loop may run inside the handling of a click: while it waits, the idle and timer threads draw.
      VGuiUnlock unlocked;
      XNextEvent(own, &ev);
    }
    if (ev.type == ClientMessage) {
      char* name = nullptr;
      {
        VXErrorTrap trap(own);  // a forged message may name no atom at all
        name = XGetAtomName(own, ev.xclient.message_type);
        if (trap.Failed() && name) {
          XFree(name);
          name = nullptr;
        }
      }
      const bool protocols = name && std::strcmp(name, "WM_PROTOCOLS") == 0;
      if (name) XFree(name);
      if (protocols) break;  // the window stays shown
    }
    eventProc(&ev);
  }
  running.store(false);
}

}  // namespace vela::gui
