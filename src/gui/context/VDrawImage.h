// A client-side X image that VDrawing::DrawImage puts on a device. Owns the XImage.
#pragma once

#include <X11/Xlib.h>

namespace vela::gui::context {

class VDrawImage {
 public:
  // Takes ownership of image (may be null: DrawImage then draws nothing).
  explicit VDrawImage(XImage* image) : image(image) {}
  virtual ~VDrawImage();
  VDrawImage(const VDrawImage&) = delete;
  VDrawImage& operator=(const VDrawImage&) = delete;

  XImage* Get() const { return image; }

 private:
  XImage* image;
};

}  // namespace vela::gui::context
