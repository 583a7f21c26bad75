// Mix-in holding a value and its default. The mix-in itself never notifies anybody; the controls that
// derive from it decide what a change sends.
#pragma once

namespace vela::gui {

template <typename T>
class VIValueHolder {
 public:
  virtual ~VIValueHolder() = default;
  // False when v is the value already; else stores it and returns true.
  virtual bool SetValue(T v, bool /*notify*/) {
    if (v == value) return false;
    value = v;
    return true;
  }
  virtual T GetValue() { return value; }
  virtual T GetValueDef() { return valueDef; }
  // SetValue(valueDef, true) through the most derived SetValue.
  virtual bool ResetValue() { return SetValue(valueDef, true); }
  virtual void SetValueDef(T v) { valueDef = v; }

  T value{};
  T valueDef{};
};

}  // namespace vela::gui
