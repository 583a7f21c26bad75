// Text measured in a font as the server's metrics give it, for laying out labels, tooltips and message
// boxes. A line's height is the font's ascent + descent.
// Threads: any thread that may use the font (the metrics are read only).
#pragma once

namespace vela::gui::context {

class VDrawFont;

struct VTextExtent {
  int width;
  int height;
};

// One line of length characters: its width and the font's line height. 0, 0 without a font, metrics or
// characters.
VTextExtent MeasureLine(const VDrawFont* font, const char* text, int length);
// Lines split at newlines only: the widest line and the sum of the line heights; an empty line is as high
// as the last line measured before it (a "W" when none was). 0, 0 without a font, metrics or text.
VTextExtent MeasureLines(const VDrawFont* font, const char* text);

}  // namespace vela::gui::context
