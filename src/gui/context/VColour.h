// Colours of the toolkit are X pixel values of the default colormap of screen 0 on the active display.
#pragma once

namespace vela::gui::context {

// Allocates (r, g, b) (components 0..255, as 16-bit channels c * 256) and returns its pixel. The result of
// the allocation is not examined; without a display the pixel is 0. Any thread that may use Xlib.
int VCOL(int r, int g, int b);

// A colour as four floats; part of the framework, not used by the plug-in.
struct VColour {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;
};

}  // namespace vela::gui::context
