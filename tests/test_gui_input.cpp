// What X input events do to a control's input record and which mouse codes they send, as the pure
// translation computes it: no server, no control.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <vector>

#include "gui/core/VInputTranslation.h"

using namespace vela::gui;

namespace {

// Feeds scripted X events through the translation functions and checks the codes and the input
// record that come back. A Step stands for one event, and Codes carries the VInput record from
// step to step, because each translation hands its changes back in t.after and the caller has to
// store them. What a step sends therefore depends on the steps before it, and each row of the
// table starts on a fresh record. The other tests call the translations directly to look at single
// flags, such as those of a capture or a modifier key.
struct Step {
  int type;  // ButtonPress, ButtonRelease, MotionNotify, EnterNotify, LeaveNotify
  unsigned button;
  unsigned time;
};

// Runs the steps on the record; the codes sent, in order.
std::vector<int> Codes(const std::vector<Step>& steps, VInput& input) {
  std::vector<int> codes;
  for (const Step& s : steps) {
    VTranslation t;
    switch (s.type) {
      case ButtonPress:
        // X reports wheel steps as presses of buttons 4 and 5, so they are split off here. Only
        // TranslatePress gets the time, since it alone measures the gap between clicks.
        t = s.button == 4 || s.button == 5 ? TranslateWheel(input, s.button) : TranslatePress(input, s.button, s.time);
        break;
      case ButtonRelease:
        t = TranslateRelease(input);
        break;
      case MotionNotify:
        t = TranslateMotion(input);
        break;
      default:
        t = TranslateCrossing(input, s.type == EnterNotify);
        break;
    }
    input = t.after;
    // A step that sends nothing leaves no placeholder in the list: two presses that give {3} mean
    // the second one was silent.
    if (t.code != kNoMouseCode) codes.push_back(t.code);
  }
  return codes;
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> codes;
};

// The gap runs from press to press: 1359 - 1000 = 359 gives the double code 7, while 360 gives a
// second 3. A press at 200 on a fresh record stays single although 200 is below the limit. Across
// the wrap, 0x50 - 0xffffff00 is 0x150 in 32-bit unsigned arithmetic, 336 ms, so it still counts
// as a double.
TEST(InputTranslation, PressReleaseAndDoubleClickCodesFollowServerTimes) {
  const Case cases[] = {
      {"double click at 359 ms", {{ButtonPress, 1, 1000}, {ButtonRelease, 1, 1100}, {ButtonPress, 1, 1359}}, {3, 6, 7}},
      {"360 ms is two clicks", {{ButtonPress, 1, 1000}, {ButtonRelease, 1, 1100}, {ButtonPress, 1, 1360}}, {3, 6, 3}},
      {"two presses, no release, within", {{ButtonPress, 1, 1000}, {ButtonPress, 1, 1200}}, {3, 7}},
      {"two presses, no release, later", {{ButtonPress, 1, 1000}, {ButtonPress, 1, 1400}}, {3}},
      {"first press is never double", {{ButtonPress, 1, 200}}, {3}},
      {"right double", {{ButtonPress, 3, 5000}, {ButtonRelease, 3, 5050}, {ButtonPress, 3, 5100}}, {4, 6, 8}},
      {"middle double", {{ButtonPress, 2, 5000}, {ButtonRelease, 2, 5050}, {ButtonPress, 2, 5100}}, {5, 6, 9}},
      {"other button is no double",
       {{ButtonPress, 1, 5000}, {ButtonRelease, 1, 5050}, {ButtonPress, 3, 5100}},
       {3, 6, 4}},
      {"release once", {{ButtonPress, 1, 5000}, {ButtonRelease, 1, 5050}, {ButtonRelease, 1, 5060}}, {3, 6}},
      {"time wraps around",
       {{ButtonPress, 1, 0xffffff00u}, {ButtonRelease, 1, 0xffffff10u}, {ButtonPress, 1, 0x50}},
       {3, 6, 7}},
      {"button 8 sends nothing", {{ButtonPress, 8, 5000}, {ButtonRelease, 8, 5010}}, {6}},
      {"wheel steps", {{ButtonPress, 4, 10}, {ButtonPress, 5, 20}}, {13, 13}},
      {"enter, the first motion once, leave",
       {{EnterNotify, 0, 0}, {MotionNotify, 0, 0}, {MotionNotify, 0, 0}, {LeaveNotify, 0, 0}},
       {0, 1, 2}},
      {"motion outside sends nothing", {{MotionNotify, 0, 0}}, {}},
      {"a release ends the motion: the next one is first again",
       {{EnterNotify, 0, 0}, {MotionNotify, 0, 0}, {ButtonRelease, 0, 0}, {MotionNotify, 0, 0}},
       {0, 1, 6, 1}},
      {"enter twice, leave twice",
       {{EnterNotify, 0, 0}, {EnterNotify, 0, 0}, {LeaveNotify, 0, 0}, {LeaveNotify, 0, 0}},
       {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VInput input;
    EXPECT_EQ(Codes(c.steps, input), c.codes);
  }
}

// Each button's press holds only the flags its row names: the left press clears the other two, the middle
// and right presses leave the left button down; each double clears the other doubles.
TEST(InputTranslation, EachButtonsPressAndDoubleSetTheirOwnFlags) {
  struct Row {
    unsigned button;
    int down, cleared, kept;  // a down flag set before that the press clears (kept: leaves)
    int doubleFlag;
  };
  const Row rows[] = {{1, kFlagLeftDown, kFlagMiddleDown, -1, kFlagLeftDouble},
                      {2, kFlagMiddleDown, kFlagRightDown, kFlagLeftDown, kFlagMiddleDouble},
                      {3, kFlagRightDown, kFlagMiddleDown, kFlagLeftDown, kFlagRightDouble}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.button);
    VInput input;
    // Set beforehand, so that the checks below show the press cleared these flags and did not just
    // find them off.
    input.flags[kFlagEntered] = input.flags[kFlagReleased] = input.flags[kFlagWheel] = true;
    input.flags[r.cleared] = true;
    if (r.kept >= 0) input.flags[r.kept] = true;
    VTranslation t = TranslatePress(input, r.button, 1000);
    EXPECT_TRUE(t.after.flags[r.down]);
    EXPECT_FALSE(t.after.flags[r.cleared]);
    if (r.kept >= 0) {
      EXPECT_TRUE(t.after.flags[r.kept]);
    }
    EXPECT_TRUE(t.after.flags[kFlagInside]);
    EXPECT_FALSE(t.after.flags[kFlagEntered] || t.after.flags[kFlagReleased] || t.after.flags[kFlagWheel]);
    EXPECT_EQ(t.after.lastButton, static_cast<int>(r.button));
    EXPECT_EQ(t.after.lastPressTime, 1000u);
    // With every double flag on, a second press 100 ms later sends no code, yet it must still
    // switch off the two doubles that belong to the other buttons.
    for (int other : {kFlagLeftDouble, kFlagMiddleDouble, kFlagRightDouble}) t.after.flags[other] = true;
    t = TranslatePress(t.after, r.button, 1100);
    EXPECT_EQ(t.code, kNoMouseCode);  // the double flag was on already
    for (int other : {kFlagLeftDouble, kFlagMiddleDouble, kFlagRightDouble})
      EXPECT_EQ(t.after.flags[other], other == r.doubleFlag) << other;
  }
}

TEST(InputTranslation, LeavingDuringACaptureKeepsTheButtonDown) {
  for (const bool captured : {false, true}) {
    SCOPED_TRACE(captured);
    VInput input;
    input = TranslateCrossing(input, true).after;
    input = TranslatePress(input, 1, 10).after;
    // Set by hand, as the translation works on the record alone. Without a capture the leave also
    // clears the left-down flag; with one the flag has to survive, because the release is still to
    // come.
    input.flags[kFlagCaptured] = captured;
    const VTranslation t = TranslateCrossing(input, false);
    EXPECT_EQ(t.code, kMouseLeave);
    EXPECT_EQ(t.after.flags[kFlagLeftDown], captured);
    EXPECT_FALSE(t.after.flags[kFlagInside]);
    EXPECT_TRUE(t.after.flags[kFlagLeft]);
  }
}

// Shift counts 1 and Control 2, so the word runs 1, 3, 3, 2. The letter key reports the current
// word, but its modifierFlag of -1 says that it is no modifier itself.
TEST(InputTranslation, ModifierKeysFollowTheirKeyAndMakeTheModifierWord) {
  VInput input;
  VKeyTranslation t = TranslateKey(input, XK_Shift_L, true);
  EXPECT_TRUE(t.after.flags[kFlagShift]);
  EXPECT_EQ(t.modifiers, 1);
  t = TranslateKey(t.after, XK_Control_R, true);
  EXPECT_EQ(t.modifiers, 3);
  t = TranslateKey(t.after, XK_a, true);
  EXPECT_EQ(t.modifiers, 3);
  EXPECT_EQ(t.info.modifierFlag, -1);
  t = TranslateKey(t.after, XK_Shift_L, false);
  EXPECT_FALSE(t.after.flags[kFlagShift]);
  EXPECT_EQ(t.modifiers, 2);
}

}  // namespace
