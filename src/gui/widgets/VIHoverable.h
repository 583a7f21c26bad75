// Mix-in of the controls that change their frame colour while the pointer is over them.
#pragma once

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

  int hoverColour = 0;
  int hoverColourActive = 0;
  bool hovered = false;
};

}  // namespace vela::gui
