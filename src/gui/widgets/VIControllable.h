// The value range of a control with its scale (1 / range, 1 for an empty range) and a reset to the default.
#pragma once

#include "gui/widgets/VIValueRangeHolder.h"

namespace vela::gui {

template <typename T>
class VIControllable : public VIValueRangeHolder<T> {
 public:
  ~VIControllable() override = default;

  void SetValueRange(T min, T max, T def) override {
    VIValueRangeHolder<T>::SetValueRange(min, max, def);
    scale = max == min ? 1.0f : 1.0f / static_cast<float>(max - min);
  }
  // ResetValue: the default through the most derived SetValue.
  virtual void Reset() { this->ResetValue(); }

  float scale = 1.0f;
};

}  // namespace vela::gui
