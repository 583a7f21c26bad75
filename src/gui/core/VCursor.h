// The editor's mouse cursor: a 24 x 24 arrow (black outline, orange fill) defined on one window.
// Threads: made and deleted on the host thread (editor open and close); Set and Free come from the
// event procedure on the thread delivering X events.
#pragma once

#include <X11/Xlib.h>

namespace vela::gui {

class VCursor {
 public:
  VCursor() = default;
  virtual ~VCursor();
  VCursor(const VCursor&) = delete;
  VCursor& operator=(const VCursor&) = delete;

  // Defines the cursor on the window (needs display, window and cursor).
  virtual void Set();
  // Undefines the window's cursor, flushes, clears the flag.
  virtual void Free();

  // Builds the arrow cursor from the two built-in images (hot spot at the tip).
  void CreateDefault();

  void SetWindow(Window w) { window = w; }
  Window GetWindow() const { return window; }
  Cursor GetCursor() const { return cursor; }

  int type = 0;
  Window window = 0;
  bool flag = false;
  Cursor cursor = 0;
};

// A variant kept for the framework; this program does not use it.
class VCursorDefault : public VCursor {};

// The two 24 x 24 images in X bitmap layout (least significant bit first, 3 bytes per row).
extern const unsigned char kArrowOutline[72];  // im: the outline
extern const unsigned char kArrowMask[72];     // ma: the filled silhouette
constexpr int kArrowSize = 24;

}  // namespace vela::gui
