#include "gui/context/VColour.h"

#include <X11/Xlib.h>

#include "gui/core/VDisplayConnection.h"

namespace vela::gui::context {

int VCOL(int r, int g, int b) {
  Display* display = vela::gui::ActiveDisplay();
  if (!display) return 0;
  XColor colour{};
  colour.red = static_cast<unsigned short>(r * 256);
  colour.green = static_cast<unsigned short>(g * 256);
  colour.blue = static_cast<unsigned short>(b * 256);
  colour.flags = DoRed | DoGreen | DoBlue;
  colour.pixel = 0;  // stays 0 if the allocation fails
  XAllocColor(display, DefaultColormap(display, 0), &colour);
  return static_cast<int>(colour.pixel);
}

}  // namespace vela::gui::context
