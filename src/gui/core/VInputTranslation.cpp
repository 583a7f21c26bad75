/*
 * Works out what one mouse or key event changes in a control's input record. Each Translate
 * function copies the record before into its result and edits the flags of that copy, and the
 * mouse ones usually test a flag before setting it, so that a repeated event sends no second code.
 * Events build on one another through the flags: a press clears the released flag that a release
 * tests, and a crossing sets the inside flag that motion needs.
 */
#include "gui/core/VInputTranslation.h"

namespace vela::gui {

namespace {

// One row per button that presses: its down flag and the down flags a press of it clears, its double
// flag and the double flags it clears, and its codes. (Left clears both others; middle and right leave
// the left button down.)
struct ButtonRow {
  unsigned button;
  int down;
  int downCleared[2];
  int pressCode;
  int doubleFlag;
  int doubleCleared[2];
  int doubleCode;
};

// Fills an unused slot of downCleared; Clear must skip it, since -1 is no index into the flags.
constexpr int kNone = -1;

constexpr ButtonRow kButtons[] = {
    {1,
     kFlagLeftDown,
     {kFlagRightDown, kFlagMiddleDown},
     kMouseLeftPress,
     kFlagLeftDouble,
     {kFlagRightDouble, kFlagMiddleDouble},
     kMouseLeftDouble},
    {2,
     kFlagMiddleDown,
     {kFlagRightDown, kNone},
     kMouseMiddlePress,
     kFlagMiddleDouble,
     {kFlagLeftDouble, kFlagRightDouble},
     kMouseMiddleDouble},
    {3,
     kFlagRightDown,
     {kFlagMiddleDown, kNone},
     kMouseRightPress,
     kFlagRightDouble,
     {kFlagLeftDouble, kFlagMiddleDouble},
     kMouseRightDouble},
};

const ButtonRow* RowOf(unsigned button) {
  for (const ButtonRow& row : kButtons)
    if (row.button == button) return &row;
  return nullptr;
}

void Clear(bool* f, const int (&flags)[2]) {
  for (int flag : flags)
    if (flag != kNone) f[flag] = false;
}

void ClearButtons(bool* f) { f[kFlagLeftDown] = f[kFlagRightDown] = f[kFlagMiddleDown] = false; }

void ClearDoubles(bool* f) { f[kFlagLeftDouble] = f[kFlagRightDouble] = f[kFlagMiddleDouble] = false; }

}  // namespace

VTranslation TranslatePress(const VInput& before, unsigned button, unsigned time) {
  VTranslation t{before};
  bool* f = t.after.flags;
  int doubleCode = kNoMouseCode;
  if (const ButtonRow* row = RowOf(button)) {
    if (!f[row->down]) t.code = row->pressCode;
    f[row->down] = true;
    Clear(f, row->downCleared);
    // Unsigned subtraction survives the wrap of the server time: presses at 4294967290 and 10 are
    // 16 ms apart. A stored time of 0 counts as no earlier press.
    const bool soon = before.lastPressTime != 0 && time - before.lastPressTime <= kDoubleClickMs;
    if (soon && static_cast<int>(button) == before.lastButton) {
      if (!f[row->doubleFlag]) doubleCode = row->doubleCode;
      f[row->doubleFlag] = true;
      Clear(f, row->doubleCleared);
    }
  }
  // The double code replaces the press code. Button 1 pressed at 1000, released and pressed again
  // at 1300 sends kMouseLeftPress, then kMouseLeftDouble, as 300 is within 359.
  if (doubleCode != kNoMouseCode) t.code = doubleCode;
  t.after.lastPressTime = time;
  t.after.lastButton = static_cast<int>(button);
  f[kFlagInside] = true;
  f[kFlagEntered] = f[kFlagLeft] = f[kFlagReleased] = f[kFlagWheel] = false;
  return t;
}

VTranslation TranslateWheel(const VInput& before, unsigned button) {
  VTranslation t{before, kMouseWheel};
  bool* f = t.after.flags;
  // The last button and press time stay untouched, so a wheel step between two clicks does not
  // break a double click.
  f[kFlagWheel] = true;
  ClearButtons(f);
  f[kFlagWheelUp] = button == 4;
  f[kFlagWheelDown] = button == 5;
  return t;
}

VTranslation TranslateRelease(const VInput& before) {
  VTranslation t{before};
  bool* f = t.after.flags;
  // Motion, wheel and crossings leave the released flag set, so another release sends nothing
  // until a press has cleared it.
  if (!before.flags[kFlagReleased]) t.code = kMouseRelease;
  f[kFlagReleased] = true;
  ClearButtons(f);
  ClearDoubles(f);
  f[kFlagWheel] = f[kFlagMoving] = f[kFlagEntered] = false;
  // A release outside the window marks the pointer as left, so a leave event that follows sends no
  // second kMouseLeave.
  f[kFlagLeft] = !before.flags[kFlagInside];
  return t;
}

VTranslation TranslateMotion(const VInput& before) {
  VTranslation t{before};
  bool* f = t.after.flags;
  if (before.flags[kFlagInside]) {
    // The entered flag counts even while moving is still set, because a crossing does not clear
    // moving.
    if (before.flags[kFlagEntered] || !before.flags[kFlagMoving]) t.code = kMouseFirstMotion;
    f[kFlagMoving] = true;
  } else {
    f[kFlagMoving] = false;
  }
  f[kFlagEntered] = f[kFlagWheel] = false;
  return t;
}

VTranslation TranslateCrossing(const VInput& before, bool enter) {
  VTranslation t{before};
  bool* f = t.after.flags;
  if (enter) {
    if (!f[kFlagEntered]) t.code = kMouseEnter;
    f[kFlagInside] = f[kFlagEntered] = true;
    f[kFlagLeft] = false;
  } else {
    if (!f[kFlagLeft]) t.code = kMouseLeave;
    f[kFlagEntered] = f[kFlagInside] = false;
    f[kFlagLeft] = true;
  }
  // During a capture the down flags survive the crossing, so a drag out of the window keeps its
  // button.
  if (!f[kFlagCaptured]) {
    ClearButtons(f);
    ClearDoubles(f);
  }
  f[kFlagWheel] = false;
  return t;
}

VKeyTranslation TranslateKey(const VInput& before, KeySym keysym, bool pressed) {
  VKeyTranslation t{before, TranslateKeysym(keysym), 0};
  bool* f = t.after.flags;
  if (t.info.modifierFlag >= 0) f[t.info.modifierFlag] = pressed;
  // Computed after the flag update, so the key itself counts: pressing Shift with Ctrl held gives
  // 3, releasing it gives 2.
  t.modifiers = (f[kFlagAlt] ? 4 : 0) + (f[kFlagCtrl] ? 2 : 0) + (f[kFlagShift] ? 1 : 0);
  return t;
}

}  // namespace vela::gui
