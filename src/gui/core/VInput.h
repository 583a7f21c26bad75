// The per-control mouse and keyboard state that the event procedure keeps.
#pragma once

namespace vela::gui {

// Flag indices of VInput::flags.
enum VInputFlag : int {
  kFlagEntered = 0,
  kFlagMoving = 1,
  kFlagLeft = 2,
  kFlagLeftDown = 3,
  kFlagRightDown = 4,
  kFlagMiddleDown = 5,
  kFlagReleased = 6,
  kFlagLeftDouble = 7,
  kFlagRightDouble = 8,
  kFlagMiddleDouble = 9,
  kFlagWheel = 13,
  kFlagWheelUp = 14,
  kFlagWheelDown = 15,
  kFlagInside = 16,
  kFlagCaptured = 17,
  kFlagTracking = 19,
  kFlagAlt = 20,
  kFlagShift = 21,
  kFlagCtrl = 22,
  kFlagCount = 23,
};

// Mouse codes passed to MouseStateChanged.
enum VMouseCode : int {
  kMouseEnter = 0,
  kMouseFirstMotion = 1,
  kMouseLeave = 2,
  kMouseLeftPress = 3,
  kMouseRightPress = 4,
  kMouseMiddlePress = 5,
  kMouseRelease = 6,
  kMouseLeftDouble = 7,
  kMouseRightDouble = 8,
  kMouseMiddleDouble = 9,
  kMouseWheel = 13,
  kMouseCapture = 17,
};

// Press within this many milliseconds of the previous press of the same button is a double click.
constexpr unsigned kDoubleClickMs = 359;

// Key-state word bits (UpdateModifiers).
enum : int { kKeyStateShift = 0x1, kKeyStateCtrl = 0x4, kKeyStateAlt = 0x8 };

class VInput {
 public:
  VInput() { Reset(); }
  virtual ~VInput() = default;
  // Position (-1, -1), deltas 0, last button and press time 0, all flags false, key-state word 0.
  void Reset();

  int x, y;
  int dx, dy;
  bool flags[kFlagCount];
  int lastButton;
  unsigned lastPressTime;
  int keyState;
};

}  // namespace vela::gui
