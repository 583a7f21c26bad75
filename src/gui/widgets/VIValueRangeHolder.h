// Mix-in of a value inside a range [valueMin, valueMax] with a medium value and a step; the default is kept
// inside the range. Nothing here notifies: SetValueClipped goes through the most derived SetValue.
#pragma once

#include <cmath>

#include "gui/widgets/VIValueHolder.h"

namespace vela::gui {

template <typename T>
class VIValueRangeHolder : public VIValueHolder<T> {
 public:
  ~VIValueRangeHolder() override = default;

  // Clamped into the range, the lower bound first.
  void SetValueDef(T d) override {
    if (d < valueMin) d = valueMin;
    if (d > valueMax) d = valueMax;
    this->valueDef = d;
  }
  // Stores the bounds, clamps the default into them and computes the medium value; the value stays.
  virtual void SetValueRange(T min, T max, T def) {
    valueMin = min;
    valueMax = max;
    SetValueDef(def);
    CalcValueMed();
  }
  virtual bool SetValueClipped(T v) {
    if (v < valueMin) v = valueMin;
    if (v > valueMax) v = valueMax;
    return this->SetValue(v, true);
  }
  virtual void SetValueMin(T m) {
    valueMin = m;
    if (this->valueDef < m) this->valueDef = m;
    CalcValueMed();
  }
  virtual void SetValueMax(T m) {
    valueMax = m;
    if (this->valueDef > m) this->valueDef = m;
    CalcValueMed();
  }
  // The value becomes the medium value directly (no notification); true when that changed it.
  virtual bool SetValueMed() {
    const bool changed = this->value != valueMed;
    this->value = valueMed;
    return changed;
  }
  virtual void SetValueStep(T s) { valueStep = s; }
  virtual T GetValueStep() { return valueStep; }
  virtual T GetValueRange() { return valueMax - valueMin; }
  virtual T GetValueMin() { return valueMin; }
  virtual T GetValueMax() { return valueMax; }
  virtual T GetValueMed() { return valueMed; }
  virtual void CalcValueMed() { valueMed = valueMin + ((valueMax - valueMin) >> 1); }
  // The value at fraction x of the range, rounded to the nearest: from the top when inverted.
  virtual T ScaleValue(float x, bool inverted) {
    const float range = static_cast<float>(GetValueRange());
    const float v = inverted ? static_cast<float>(valueMax) - x * range : static_cast<float>(valueMin) + x * range;
    return static_cast<T>(std::lround(v));
  }

  T valueMin{};
  T valueMax{};
  T valueMed{};
  T valueStep{1};
};

}  // namespace vela::gui
