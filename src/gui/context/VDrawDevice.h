// Drawing devices: an X drawable with a graphics context. The window device of a control draws on its
// window; a memory device draws on the pixmap of a bitmap (off-screen composition, copied to the window
// with VDrawing::DrawMemory). Every Xlib call goes to the active display.
// Threads: the drawing thread only (not locked); creation may happen on the host's thread.
#pragma once

#include <X11/Xlib.h>

namespace vela::gui::context {

class VDrawBitmap;

class VDrawDevice {
 public:
  // No drawable, no graphics context: draws nothing.
  VDrawDevice();
  // On drawable with a new graphics context of default values (none for drawable 0 or without a display).
  explicit VDrawDevice(Drawable drawable);
  // Flushes the display and frees the graphics context.
  virtual ~VDrawDevice();
  VDrawDevice(const VDrawDevice&) = delete;
  VDrawDevice& operator=(const VDrawDevice&) = delete;

  virtual GC Get();
  virtual Drawable GetDrawable();

 protected:
  Drawable drawable;
  GC context;
};

class VDrawMemoryDevice : public VDrawDevice {
 public:
  // A graphics context of default values on the bitmap's pixmap; the bitmap stays the caller's. The parent
  // is not kept: the pixmap lives on the root window, whatever device the control draws on.
  VDrawMemoryDevice(VDrawDevice* parent, VDrawBitmap* bitmap);
  ~VDrawMemoryDevice() override;

  GC Get() override;
  // The bitmap's pixmap; 0 without a bitmap.
  Drawable GetDrawable() override;
  // Switches to another bitmap (a new graphics context on its pixmap).
  void Select(VDrawBitmap* bitmap);
  VDrawBitmap* Bitmap() const { return bitmap; }

 private:
  void FreeOwnContext();

  VDrawBitmap* bitmap;
  GC ownContext;
};

}  // namespace vela::gui::context
