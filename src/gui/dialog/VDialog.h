// The framework's dialog window: a top-level VWindow with a resource set, title font and cursor of its
// own. It lives on the plug-in's own X connection (the load-time display), whatever display a host
// passed: hosts never deliver events of windows they did not ask for, so the plug-in serves them itself
// (the message box's drain, or the modal loop).
//
// Threads: built, shown and closed on the thread that calls it (the host's thread for VInfo); its events
// are handled by whoever drains the plug-in's connection (the idle thread for VInfo). CloseDialog and the
// shown flag may be used from either; the running flag is atomic.
#pragma once

#include <atomic>

#include "gui/core/VWindow.h"

class VGlobals;

namespace vela::gui::context {
class VDrawFont;
}

namespace vela::gui {

class VCursor;

class VDialog : public VWindow {
 public:
  // A dialog without a window; the derived constructor builds it with CreateDialog.
  VDialog();
  // Deletes the title font, the cursor and the resource set (the children and the window go with VWindow).
  ~VDialog() override;

  // Hides the window, clears shown and the running flag (which ends a modal loop).
  void CloseDialog() override;
  virtual void ShowDialog();
  // Shows the dialog and hands the events of the plug-in's own connection to the event procedure until
  // the dialog closes or a window-manager protocol message arrives. Never reads a host's connection;
  // returns at once without a connection of its own.
  virtual void ShowModal();

  bool IsShown() const { return shown.load(); }
  context::VDrawFont* GetTitleFont() const { return titleFont; }
  VGlobals* GetOwnGlobals() const { return ownGlobals; }
  VCursor* GetCursor() const { return cursor; }

  // The style of a dialog window with the full event mask and the framed look.
  static constexpr int kDialogStyle = 0x880101;

 protected:
  // Resource set, title "VDialog (ID n)" from its generator, window (id 0, no parent, hidden) and cursor.
  void CreateDialog(int x, int y, int width, int height);

  context::VDrawFont* titleFont;
  VGlobals* ownGlobals;
  VCursor* cursor;
  std::atomic<bool> shown;
};

}  // namespace vela::gui
