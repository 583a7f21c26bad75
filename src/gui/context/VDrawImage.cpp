/*
 * Frees the owned XImage, together with its pixel data, on destruction.
 */
#include "gui/context/VDrawImage.h"

#include <X11/Xutil.h>

namespace vela::gui::context {

VDrawImage::~VDrawImage() {
  if (image) XDestroyImage(image);
}

}  // namespace vela::gui::context
