// Colours of the toolkit are X pixel values of the default colormap of screen 0 on the active display.
#pragma once

#include <X11/Xlib.h>

namespace vela::gui::context {

// Allocates (r, g, b) (components 0..255, as 16-bit channels c * 256) and returns its pixel. The result of
// the allocation is not examined; without a display the pixel is 0. On a TrueColor visual the pixel is
// computed here (TrueColour below), without a round trip to the server. Any thread that may use Xlib.
int VCOL(int r, int g, int b);

// On a TrueColor visual: what XAllocColor of colour's red, green and blue answers, computed locally. The
// server first cuts each channel to the visual's bits per RGB value, then takes the nearest value its
// channel ramp can show; colour's pixel and its red, green and blue become that entry's. False (colour
// unchanged) for any other class of visual, whose pixels only the server knows. Any thread, no Xlib call.
bool TrueColour(const Visual* visual, XColor& colour);

// A colour as four floats; part of the framework, not used by the plug-in.
struct VColour {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;
};

}  // namespace vela::gui::context
