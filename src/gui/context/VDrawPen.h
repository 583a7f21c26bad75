// A pen: colour, line width and dashed flag, applied to a device's graphics context by VDrawing::SetPen.
#pragma once

namespace vela::gui::context {

class VDrawPen {
 public:
  VDrawPen(int colour, int width, bool dashed) : colour(colour), width(width), dashed(dashed) {}
  virtual ~VDrawPen() = default;

  int Colour() const { return colour; }
  int Width() const { return width; }
  bool Dashed() const { return dashed; }

 private:
  int colour;
  int width;
  bool dashed;
};

}  // namespace vela::gui::context
