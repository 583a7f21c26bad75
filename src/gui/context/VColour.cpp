#include "gui/context/VColour.h"

#include "gui/core/VDisplayConnection.h"

namespace vela::gui::context {

namespace {

// One channel of a TrueColor visual: its entry for a 16-bit value, as the server's colormap computes it
// (each ramp entry i of an n-bit channel is i scaled to 16 bits, then cut to bitsPerRgb bits and scaled
// back; the request is cut and scaled the same way; the nearest entry wins, the lowest on a tie).
void Channel(unsigned long mask, int bitsPerRgb, unsigned short& value, unsigned long& pixel) {
  if (!mask) {
    value = 0;
    return;
  }
  int shift = 0;
  while (!((mask >> shift) & 1u)) ++shift;
  int bits = 0;
  while (bits < 16 && ((mask >> (shift + bits)) & 1u)) ++bits;
  if (bitsPerRgb < 1 || bitsPerRgb > 16) bitsPerRgb = bits;
  const unsigned long cut = 16 - static_cast<unsigned>(bitsPerRgb);
  const unsigned long limit = (1ul << bitsPerRgb) - 1;
  const unsigned long ramp = (1ul << bits) - 1;
  auto rescale = [&](unsigned long v16) { return ((v16 >> cut) * 65535) / limit; };
  const unsigned long wanted = rescale(value);
  unsigned long best = 0;
  unsigned long bestValue = 0;
  if (bits == bitsPerRgb) {
    best = static_cast<unsigned long>(value) >> cut;  // the ramp holds every cut value exactly
    bestValue = wanted;
  } else {
    unsigned long bestDistance = ~0ul;
    for (unsigned long i = 0; i <= ramp; ++i) {
      const unsigned long entry = rescale((i * 65535) / ramp);
      const unsigned long distance = entry > wanted ? entry - wanted : wanted - entry;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
        bestValue = entry;
      }
    }
  }
  value = static_cast<unsigned short>(bestValue);
  pixel |= best << shift;
}

}  // namespace

bool TrueColour(const Visual* visual, XColor& colour) {
  if (!visual || visual->c_class != TrueColor) return false;
  unsigned long pixel = 0;
  Channel(visual->red_mask, visual->bits_per_rgb, colour.red, pixel);
  Channel(visual->green_mask, visual->bits_per_rgb, colour.green, pixel);
  Channel(visual->blue_mask, visual->bits_per_rgb, colour.blue, pixel);
  colour.pixel = pixel;
  return true;
}

int VCOL(int r, int g, int b) {
  Display* display = vela::gui::ActiveDisplay();
  if (!display) return 0;
  XColor colour{};
  colour.red = static_cast<unsigned short>(r * 256);
  colour.green = static_cast<unsigned short>(g * 256);
  colour.blue = static_cast<unsigned short>(b * 256);
  colour.flags = DoRed | DoGreen | DoBlue;
  colour.pixel = 0;  // stays 0 if the allocation fails
  if (!TrueColour(DefaultVisual(display, 0), colour)) XAllocColor(display, DefaultColormap(display, 0), &colour);
  return static_cast<int>(colour.pixel);
}

}  // namespace vela::gui::context
