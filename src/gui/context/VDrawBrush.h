// A brush: type -1 is a solid brush of its colour (the only kind this program makes). Owns its bitmap.
#pragma once

namespace vela::gui::context {

class VDrawBitmap;

class VDrawBrush {
 public:
  static constexpr int kSolid = -1;

  VDrawBrush(int colour, int type, VDrawBitmap* bitmap);
  virtual ~VDrawBrush();
  VDrawBrush(const VDrawBrush&) = delete;
  VDrawBrush& operator=(const VDrawBrush&) = delete;

  // The colour a fill with this brush uses: the colour when solid, else the second colour (0 until set).
  int DrawingColour() const { return type == kSolid ? colour : secondColour; }
  int Colour() const { return colour; }
  int Type() const { return type; }
  VDrawBitmap* Bitmap() const { return bitmap; }
  void SetSecondColour(int pixel) { secondColour = pixel; }

 private:
  int colour;
  int type;
  VDrawBitmap* bitmap;
  int secondColour;
};

}  // namespace vela::gui::context
