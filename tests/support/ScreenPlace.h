// Where test windows go on whatever screen the X server has: in its right part, clear of its edges, so the
// same tests run on a 1280 x 1024 screen as on a wide one. A window partly off the screen would read back
// nothing, and input aimed at it would land elsewhere.
#pragma once

#include <X11/Xlib.h>

namespace quillon::test {

struct ScreenPlace {
  int x;
  int y;
};

// Top-left corner for a w x h area whose right edge is `margin` left of the screen's right edge, `top` down
// unless that would leave the screen (then as far down as fits); never negative.
inline ScreenPlace RightPart(Display* display, int w, int h, int top, int margin = 16) {
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  int x = width - margin - w;
  int y = top + h + margin > height ? height - margin - h : top;
  return {x < 0 ? 0 : x, y < 0 ? 0 : y};
}

}  // namespace quillon::test
