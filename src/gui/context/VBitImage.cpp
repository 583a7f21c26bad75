#include "gui/context/VBitImage.h"

#include <cmath>

namespace vela::gui::context {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// Nearest integer, halves upwards: every half-way coordinate moves the same way, so a turned image is a
// shifted copy of the source and no row or column is lost or doubled around 0.
int Round(double value) { return static_cast<int>(std::floor(value + 0.5)); }
// The image sizes are rounded after a small nudge.
int RoundSize(float value) { return Round(static_cast<double>(value) + 8.326e-17); }
int MakeOdd(int value) { return value % 2 == 0 ? value + 1 : value; }

}  // namespace

VBitImage::VBitImage(int w, int h, int perRow)
    : width(w > 0 ? w : 0), height(h > 0 ? h : 0), bytesPerRow(perRow > 0 ? perRow : (width + 7) / 8) {
  if (bytesPerRow * 8 < width) bytesPerRow = (width + 7) / 8;
  bits.assign(static_cast<std::size_t>(bytesPerRow) * static_cast<std::size_t>(height), 0);
}

VBitImage RotateBits(const VBitImage& source, int angle) {
  const int cI = source.width;
  const int rI = source.height;
  const float radians = static_cast<float>(angle) * kDegreesToRadians;
  float s = std::sin(radians);
  float c = std::cos(radians);
  if (angle % 90 == 0) {
    // Exact values on the axes: cos(270 degrees) in single precision is about 1e-7, and that remainder
    // would tip some half-way coordinates one way and others the other, doubling a row of the text.
    const int quarter = ((angle / 90) % 4 + 4) % 4;
    const float sines[4] = {0.0f, 1.0f, 0.0f, -1.0f};
    s = sines[quarter];
    c = sines[(quarter + 1) % 4];
  }
  const int cO = MakeOdd(RoundSize(std::fabs(rI * s) + std::fabs(cI * c) + 0.99999f + 2.0f));
  const int rO = MakeOdd(RoundSize(std::fabs(rI * c) + std::fabs(cI * s) + 0.99999f + 2.0f));
  VBitImage out(cO, rO, (cO - 1) / 8 + 1);

  float dj = 0.5f - static_cast<float>(rO) / 2.0f;
  float xl = 0.0f;
  float xr = static_cast<float>(cO);
  float step = 0.0f;
  if (angle % 90 != 0) {
    // Only columns near the turned text band are visited.
    const float t = std::tan(radians);
    const float h = static_cast<float>(rI) / (2.0f * c);
    const float half = static_cast<float>(cO) / 2.0f;
    if (angle > 179) {
      xl = half + (dj + h) / t - 2.0f;
      xr = half + (dj - h) / t + 2.0f;
    } else {
      xl = half + (dj - h) / t - 2.0f;
      xr = half + (dj + h) / t + 2.0f;
    }
    step = 1.0f / t;
  }

  for (int j = 0; j < rO; ++j) {
    const int first = xl < 0.0f ? 0 : Round(xl);
    int last = Round(xr);
    if (last > cO) last = cO;
    float di = (xl > 0.0f ? xl : 0.0f) + 0.5f - static_cast<float>(cO) / 2.0f;
    for (int i = first; i < last; ++i, di += 1.0f) {
      const int column = Round(static_cast<float>(cI) / 2.0f + di * c + dj * s);
      const int row = Round(static_cast<float>(rI) / 2.0f - (dj * c - di * s));
      if (source.Get(column, row)) out.Set(i, rO - 1 - j);
    }
    dj += 1.0f;
    xl += step;
    xr += step;
  }
  return out;
}

VBitImage TurnQuarterLeft(const VBitImage& source) {
  VBitImage out(MakeOdd(source.height), MakeOdd(source.width));
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      if (source.Get(x, y)) out.Set(y, source.width - 1 - x);
    }
  }
  return out;
}

}  // namespace vela::gui::context
