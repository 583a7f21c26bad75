// A 1-bit image in memory: rows padded to whole bytes, most significant bit first. Rotated text is made
// by turning such an image of the text bit by bit; nothing here touches X.
#pragma once

#include <cstdint>
#include <vector>

namespace vela::gui::context {

struct VBitImage {
  VBitImage() = default;
  // bytesPerRow 0 means the smallest whole number of bytes for width.
  VBitImage(int width, int height, int bytesPerRow = 0);

  bool Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return (bits[static_cast<std::size_t>(y * bytesPerRow + x / 8)] & (0x80 >> (x % 8))) != 0;
  }
  void Set(int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    bits[static_cast<std::size_t>(y * bytesPerRow + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
  }
  bool Empty() const { return width <= 0 || height <= 0; }

  int width = 0;
  int height = 0;
  int bytesPerRow = 0;
  std::vector<uint8_t> bits;
};

// Turns source (a text image: the source bitmap of cI x rI) by angle degrees counter-clockwise. The angle
// must already lie in -359..359 and not be 0. The result has odd width and height and holds the whole
// turned source around its centre.
VBitImage RotateBits(const VBitImage& source, int angle);

// Turns source by 90 degrees counter-clockwise (what read left to right then reads bottom to top); width
// and height of the result are made odd by one extra column (right) or row (bottom) when even.
VBitImage TurnQuarterLeft(const VBitImage& source);

}  // namespace vela::gui::context
