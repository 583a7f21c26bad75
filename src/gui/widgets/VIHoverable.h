// Mix-in of the controls that change their frame colour while the pointer is over them.
#pragma once

#include "gui/core/VInput.h"

namespace vela::gui {

class VIHoverable {
 public:
  virtual ~VIHoverable() = default;
  // a: colour while hovered with the value 0 or less, b: with the value above 0 (buttons); a frame colour
  // away and over the control for the value controls.
  virtual void SetHoverColours(int a, int b) {
    hoverColour = a;
    hoverColourActive = b;
  }

  // The hover state a mouse code leaves: over on entering, on the first motion and on a press, away on
  // leaving, as `inside` says on a release. True when the outlines are to be repainted: on entering,
  // leaving and releasing, and when the first motion or a press finds the control away.
  bool HoverAfter(int code, bool inside) {
    switch (code) {
      case kMouseEnter:
        hovered = true;
        return true;
      case kMouseFirstMotion:
      case kMouseLeftPress:
      case kMouseRightPress:
      case kMouseMiddlePress:
      case kMouseLeftDouble:
      case kMouseRightDouble:
      case kMouseMiddleDouble:
        if (hovered) return false;
        hovered = true;
        return true;
      case kMouseLeave:
        hovered = false;
        return true;
      case kMouseRelease:
        hovered = inside;
        return true;
      default:
        return false;
    }
  }

  int hoverColour = 0;
  int hoverColourActive = 0;
  bool hovered = false;
};

}  // namespace vela::gui
