// A bitmap: an X pixmap on the root window of the active display, empty or made from XPM 3 data.
// Threads: the drawing thread, or the host's thread while the editor is built; not locked.
#pragma once

#include <X11/Xlib.h>

namespace vela::gui::context {

class VDrawBitmap {
 public:
  // Colour closeness used for XPM colours that cannot be allocated exactly.
  static constexpr int kXpmCloseness = 40000;

  VDrawBitmap();
  // Runs Create(xpmData, width, height, flag).
  VDrawBitmap(void* xpmData, int width, int height, bool flag);
  virtual ~VDrawBitmap();
  VDrawBitmap(const VDrawBitmap&) = delete;
  VDrawBitmap& operator=(const VDrawBitmap&) = delete;

  // Nothing when there is a pixmap already. xpmData null: an empty width x height pixmap of the default
  // depth (content undefined until drawn). XPM data (an array of C strings): the image's own size; on
  // failure the bitmap is 1 x 1 without pixmap. Transparent XPM pixels are not masked.
  void Create(void* xpmData, int width, int height, bool flag);

  virtual int Use() { return 0; }
  // 0 while there is no pixmap.
  int Width() const { return pixmap ? width : 0; }
  int Height() const { return pixmap ? height : 0; }
  Pixmap GetPixmap() const { return pixmap; }
  bool Flag() const { return flag; }

 protected:
  int width;
  int height;
  bool flag;
  Pixmap pixmap;
};

// Part of the framework; no control of this program makes one, and copies ignore masks.
class VDrawBitmapMask : public VDrawBitmap {
 public:
  using VDrawBitmap::VDrawBitmap;
};

}  // namespace vela::gui::context
