/*
 * Measures text through XTextExtents on the font's client-side metrics, without drawing.
 * MeasureLines cuts a block at its newlines and has MeasureLine size each piece, keeping the
 * largest width and adding up the heights.
 */
#include "gui/context/VTextExtent.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>

#include "gui/context/VDrawFont.h"

namespace vela::gui::context {

VTextExtent MeasureLine(const VDrawFont* font, const char* text, int length) {
  if (!font || !font->Metrics() || !text || length <= 0) return {0, 0};
  int direction = 0, ascent = 0, descent = 0;
  XCharStruct overall{};
  XTextExtents(font->Metrics(), text, length, &direction, &ascent, &descent, &overall);
  return {overall.width, ascent + descent};
}

VTextExtent MeasureLines(const VDrawFont* font, const char* text) {
  VTextExtent block{0, 0};
  if (!font || !font->Metrics() || !text || !*text) return block;
  // Negative means that no line with characters has been measured yet.
  int lastHeight = -1;
  for (const char* line = text;;) {
    const char* end = std::strchr(line, '\n');
    const int length = static_cast<int>(end ? end - line : static_cast<long>(std::strlen(line)));
    if (length > 0) {
      const VTextExtent e = MeasureLine(font, line, length);
      block.width = std::max(block.width, e.width);
      lastHeight = e.height;
      block.height += e.height;
    } else {
      // A trailing newline counts as one more empty line: "ab" followed by a newline is two line
      // heights high.
      block.height += lastHeight >= 0 ? lastHeight : MeasureLine(font, "W", 1).height;
    }
    if (!end) break;
    line = end + 1;
  }
  return block;
}

}  // namespace vela::gui::context
