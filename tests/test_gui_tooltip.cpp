// Tooltips: the layout of a label into text objects, the placement next to the control with its flip at
// the screen's edges, the arrow, the on/off square, and what happens when controls or tooltips go away.
// Events reach the toolkit as a host delivers them: each one handed to the event procedure.
#include <unistd.h>

#include <memory>
#include <string>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "XDrawFixture.h"
#include "gui/context/VDrawFont.h"
#include "gui/tooltip/VDrawObject.h"
#include "gui/tooltip/VToolTip.h"
#include "gui/tooltip/VToolTipData.h"

using namespace vela::gui;
using quillon::test::Pixels;

namespace {

int C(int index) { return VStaticData::TableColour(index); }

// The owner window holds the tooltip and the child controls and deletes them with itself, so the
// tests keep plain pointers to them. Deleting one earlier goes through owner->Remove with true.
class TooltipTest : public quillon::test::XDrawTest {
 protected:
  void SetUp() override {
    XDrawTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function. Without this check the
    // lines below would use a display that may not be open.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(quillon::test::ToolkitReady());
    screenWidth = DisplayWidth(display, DefaultScreen(display));
    screenHeight = DisplayHeight(display, DefaultScreen(display));
    // Placed at the top of the screen, so a child with a small y has no room above it and its
    // tooltip has to flip.
    owner = std::make_unique<VWindow>(&globals, nullptr, 1, "Owner", 0, screenWidth / 2 - 200, 0, 400, 300, 0);
    owner->Show();
    tip = new VToolTip(owner.get(), true);
  }
  void TearDown() override {
    Pump();
    // Has to happen while the connection is still open, so before the base class's TearDown.
    owner.reset();  // deletes the tooltip and the controls with it
    if (display) XSync(display, True);  // what is left is for windows that are gone
    XDrawTest::TearDown();
  }

  // A child control of the owner at (x, y) in it.
  VControl* Child(int x, int y, int w = 60, int h = 30) {
    auto* c = new VControl(&globals, owner.get(), static_cast<unsigned>(globals.NextId()), "child", 0, x, y, w, h,
                           owner->GetWindow());
    c->Show();
    owner->Add(c);
    return c;
  }
  // The tooltip settings of the editor's panel.
  void PanelLook() {
    // Panel, white, orange and red mark different parts of the tooltip, so a test that reads
    // pixels back can tell the arrow and the first line from the rest.
    tip->SetColours(C(kColourPanel), C(kColourPanel), C(kColourPanel), C(kColourWhite), C(kColourWhite),
                    C(kColourWhite), C(kColourWhite));
    tip->textColour = C(kColourWhite);
    tip->colourFirstLine = true;
    tip->firstLineColour = C(kColourOrange);
    tip->rounded = true;
    tip->boldSecondLine = true;
    tip->arrowColour = C(kColourRed);
  }
  int LineHeight() { return tip->GetFont()->Ascent() + tip->GetFont()->Descent(); }
  // Measured with the tooltip's own font, so the expected sizes follow whichever font the machine
  // provides.
  int Width(const std::string& text) { return tip->GetFont()->TextWidth(text.c_str(), static_cast<int>(text.size())); }

  // Hands every queued event of the toolkit's connection to the event procedure, as a host does.
  void Pump() {
    // Waits until the server has handled all earlier requests, so the events they cause are
    // already queued when the loop starts.
    XSync(display, False);
    while (XPending(display)) {
      XEvent ev;
      XNextEvent(display, &ev);
      VControl::eventProc(&ev);
    }
  }
  // Pumps until the tooltip's window has been drawn after being mapped (bounded).
  void PumpUntilShown() {
    // At most 200 rounds with a pause of 1 ms each. The Pump() after the loop handles events that
    // came in with the mapping, such as the exposure that draws the window.
    for (int i = 0; i < 200 && !Viewable(tip->GetWindow()); ++i) {
      Pump();
      usleep(1000);
    }
    Pump();
  }
  // Deletes a child and drops what is queued for its window, which is gone now.
  void RemoveChild(VControl* c) {
    // Events for the child are handled while it still exists. After the removal the sync with True
    // throws away what is left, since it would name a window that is gone.
    Pump();
    owner->Remove(c, true);
    XSync(display, True);
  }
  bool Viewable(Window w) { return quillon::test::Attributes(display, w).map_state == IsViewable; }
  // Builds the crossing event by hand and passes it straight to the event procedure. The real
  // pointer does not move, so its position on the test screen does not matter.
  void Enter(VControl* c) {
    XEvent ev{};
    ev.xcrossing.type = EnterNotify;
    ev.xcrossing.display = display;
    ev.xcrossing.window = c->GetWindow();
    ev.xcrossing.x = 5;
    ev.xcrossing.y = 5;
    VControl::eventProc(&ev);
  }

  VGlobals globals;
  std::unique_ptr<VWindow> owner;
  // Not owned here: the owner window deletes it, and a test that removes it earlier must not use
  // this pointer again.
  VToolTip* tip = nullptr;
  int screenWidth = 0;
  int screenHeight = 0;
};

TEST_F(TooltipTest, ThreeLinesBecomeThreeObjectsOfOneWidthWithTheFirstColouredAndTheSecondBold) {
  PanelLook();
  VControl* c = Child(20, 100);
  c->SetTooltip(tip, "Option:\nMidi Through\n(other than notes)", 0);
  auto* data = c->GetTooltipData();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->objects.size(), 3u);
  const char* texts[3] = {"Option:", "Midi Through", "(other than notes)"};
  const int widest = std::max({Width(texts[0]), Width(texts[1]), Width(texts[2])});
  const int total = 3 * LineHeight();
  // The widest line plus 24 pixels on each side. The height adds 20 to the three lines.
  EXPECT_EQ(data->width, widest + 48);
  EXPECT_EQ(data->height, total + 20);
  const int block = total + 4;
  // With a line height of 15 the total is 45, the height 65 and the block 49, so y = (65 - 49 - 4)
  // / 2 = 6. The line height cancels out, and y is 6 for any font.
  const int y = (data->height - block - 4) / 2;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* line = dynamic_cast<VTextObjectX*>(data->objects[static_cast<std::size_t>(i)]);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->text.Text(), texts[i]);
    // Each line gets a third of the block, rounded down, and the last one also takes the
    // remainder. A block of 49 starting at 6 gives 6 to 22, 22 to 38 and 38 to 55.
    EXPECT_EQ(line->rect, VRect(24, y + i * (block / 3), 24 + widest, i == 2 ? y + block : y + (i + 1) * (block / 3)));
    EXPECT_EQ(line->background, C(kColourPanel));
    EXPECT_EQ(line->textColour, i == 0 ? C(kColourOrange) : C(kColourWhite));  // orange, then white
    EXPECT_EQ(line->font, i == 1 ? tip->GetBoldFont() : tip->GetFont());
  }
  EXPECT_EQ(data->bounds, VRect(24, y, 24 + widest, y + block));
  EXPECT_TRUE(data->lines.empty());
  EXPECT_TRUE(data->lineRects.empty());
}

TEST_F(TooltipTest, OneLineAndEmptyTextsGiveTheirWindowSizes) {
  // A text exactly 100 pixels wide, made of letters of two widths.
  std::string hundred;
  // Combines up to 19 of one letter with up to 59 of another, over all 25 pairs. Every loop also
  // tests whether a text was found, so the search ends at the first match.
  const std::string letters = "mWaie";
  for (char x : letters)
    for (char y : letters)
      for (std::size_t m = 0; m < 20 && hundred.empty(); ++m)
        for (std::size_t i = 0; i < 60 && hundred.empty(); ++i) {
          std::string t = std::string(m, x) + std::string(i, y);
          if (Width(t) == 100) hundred = t;
        }
  ASSERT_FALSE(hundred.empty()) << "no text of width 100 in this font";
  struct Case {
    std::string text;
    int width, height;
    unsigned objects;
  };
  // The width is the text plus 48, so 100 gives 148 and an empty text 48. An empty text also adds
  // no line height, while a single line break counts as two lines.
  const Case cases[] = {
      {hundred, 148, LineHeight() + 20, 1},
      {"", 48, 20, 1},
      {"\n", 48, 2 * LineHeight() + 20, 1},  // two empty lines: one empty object over their height
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("'" + k.text + "'");
    VControl* c = Child(20, 100);
    c->SetTooltip(tip, k.text.c_str(), 2);
    auto* data = c->GetTooltipData();
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->objects.size(), k.objects);
    EXPECT_EQ(data->width, k.width);
    EXPECT_EQ(data->height, k.height);
    c->EnableTooltip(true);
    Enter(c);
    PumpUntilShown();
    EXPECT_TRUE(tip->IsOpen());
    // Asks the X server for the window's real size, so the layout is checked as far as the mapped
    // window.
    const XWindowAttributes a = quillon::test::Attributes(display, tip->GetWindow());
    EXPECT_EQ(a.width, k.width);
    EXPECT_EQ(a.height, k.height);
    tip->Close();
    RemoveChild(c);
  }
}

TEST_F(TooltipTest, PlacementFlipsAtEachScreenEdgeAndHalvesRoundDown) {
  const VRect screen(0, 0, 1000, 800);
  // The text bounds are 100 by 18 and the tooltip built around them is 148 by 34. The gap to the
  // control is 3, which explains the 37 and 151 in the cases.
  const VRect bounds(24, 6, 124, 24);  // w = 148, h = 34
  // Different offsets for the normal and the flipped side, so each expected point also shows which
  // of the two was added.
  const VPoint off(1, 2), flippedOff(-5, -7);
  struct Case {
    const char* name;
    int placement;
    int cw, ch;
    VPoint origin;
    VPoint expected;
    bool flipped;
  };
  // Above, the control's y loses 34 + 3 and gains the offset 2. From 35 that gives exactly 0,
  // which still fits; from 34 it gives -1, so the tooltip goes below at 34 + 30 + 3 - 7 = 60. On
  // the right, 900 + 60 + 3 + 148 passes the screen's 1000, so it moves left to 900 - 151 - 5 =
  // 744.
  const Case cases[] = {
      {"above, room", 0, 60, 30, {400, 300}, {400 + (-88 >> 1) + 1, 300 - 37 + 2}, false},
      {"above, exactly at the top", 0, 60, 30, {400, 35}, {400 - 44 + 1, 0}, false},
      {"above, too high", 0, 60, 30, {400, 34}, {400 - 44 - 5, 34 + 33 - 7}, true},
      {"right, room", 1, 60, 30, {400, 300}, {463 + 1, 300 - 2 + 2}, false},
      {"right, too far right", 1, 60, 30, {900, 300}, {900 - 151 - 5, 300 - 2 - 7}, true},
      {"below, room", 2, 60, 30, {400, 300}, {400 - 44 + 1, 333 + 2}, false},
      {"below, too low", 2, 60, 30, {400, 760}, {400 - 44 - 5, 760 - 37 - 7}, true},
      {"left, room", 3, 60, 30, {400, 300}, {400 - 151 + 1, 300 - 2 + 2}, false},
      {"left, too far left", 3, 60, 30, {100, 300}, {100 + 63 - 5, 300 - 2 - 7}, true},
      {"odd negative half rounds down", 0, 9, 30, {400, 300}, {400 + (-139 >> 1) + 1, 263 + 2}, false},
      {"unknown placement", 7, 60, 30, {400, 300}, {0, 0}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const auto choice = VToolTipData::Place(k.placement, k.cw, k.ch, bounds, screen, k.origin, off, flippedOff);
    EXPECT_EQ(choice.point, k.expected);
    EXPECT_EQ(choice.flipped, k.flipped);
  }
  // States the rule that the expected values rest on: the shift rounds down, where the division
  // -139 / 2 would give -69.
  EXPECT_EQ(-139 >> 1, -70);
}

TEST_F(TooltipTest, NearTheTopTheTooltipGoesBelowWithTheArrowAtItsTop) {
  PanelLook();
  struct Case {
    int y;
    bool flipped;
  };
  // At y = 5 there is no room above the control for three lines of text, at y = 200 there is.
  for (const Case k : {Case{5, true}, Case{200, false}}) {
    SCOPED_TRACE(k.y);
    VControl* c = Child(170, k.y);
    c->SetTooltip(tip, "Option:\nMidi Through\n(other than notes)", 0);
    c->EnableTooltip(true);
    Enter(c);
    PumpUntilShown();
    ASSERT_TRUE(tip->IsOpen());
    EXPECT_EQ(tip->IsFlipped(), k.flipped);
    VPoint control(0, 0), shown(0, 0);
    // Both corners are converted from client to screen coordinates, because the tooltip and the
    // control lie in different windows and can only be compared there.
    c->GetClient2Screen(control);
    tip->GetClient2Screen(shown);
    const int w = tip->GetClient().Width(), h = tip->GetClient().Height();
    EXPECT_EQ(shown.y, k.flipped ? control.y + 30 + 3 : control.y - h - 3);
    EXPECT_EQ(shown.x, control.x + ((60 - w) >> 1));
    const Pixels p = Read(tip->GetWindow(), w, h);
    ASSERT_EQ(p.width, w);
    const unsigned long arrow = static_cast<unsigned long>(C(kColourRed));
    // The arrow's middle column, just inside the tip: at the top when flipped, else at the bottom.
    EXPECT_EQ(p.At(w / 2, 3) == arrow, k.flipped);
    EXPECT_EQ(p.At(w / 2, h - 3) == arrow, !k.flipped);
    // The first line shows in orange, somewhere in its rectangle.
    const VRect first = c->GetTooltipData()->objects[0]->rect;
    int orange = 0;
    for (int yy = first.y1; yy < first.y2; ++yy)
      for (int xx = first.x1; xx < first.x2; ++xx)
        orange += p.At(xx, yy) == static_cast<unsigned long>(C(kColourOrange));
    // A threshold instead of an exact count, since the number of coloured pixels depends on the
    // font's letter shapes.
    EXPECT_GT(orange, 10);
    if (!k.flipped) {
      EXPECT_TRUE(SavePng(tip->GetWindow(), w, h, quillon::test::OutputPath("tooltip.png")));
    }
    // Leaving the control closes it.
    XEvent leave{};
    // Sent through the event procedure like the entering event, so closing is tested along the
    // same path as opening.
    leave.xcrossing.type = LeaveNotify;
    leave.xcrossing.display = display;
    leave.xcrossing.window = c->GetWindow();
    VControl::eventProc(&leave);
    EXPECT_FALSE(tip->IsOpen());
    RemoveChild(c);
  }
}

TEST_F(TooltipTest, TogglingTwiceRestoresEveryBitAndTheSquaresColour) {
  VControl* a = Child(10, 100);
  VControl* b = Child(80, 100);
  a->SetTooltip(tip, "a", 0);
  b->SetTooltip(tip, "b", 1);
  // A second call for the same control must not add it to the tooltip's list again.
  b->SetTooltip(tip, "b again", 1);  // registered once
  ASSERT_EQ(tip->Controls().size(), 2u);
  // The whole state words are kept, so the later comparisons also catch a toggle that disturbs
  // some other bit.
  const unsigned before[2] = {a->GetState(), b->GetState()};
  EXPECT_EQ(before[0] & kStateTooltip, 0u);
  EXPECT_EQ(tip->TipColour(), C(kColourBlue));

  tip->ToggleTooltips();
  EXPECT_TRUE(tip->TooltipsEnabled());
  EXPECT_EQ(a->GetState(), before[0] | kStateTooltip);
  EXPECT_EQ(b->GetState(), before[1] | kStateTooltip);
  EXPECT_EQ(tip->TipColour(), C(kColourRed));

  tip->ToggleTooltips();
  EXPECT_FALSE(tip->TooltipsEnabled());
  EXPECT_EQ(a->GetState(), before[0]);
  EXPECT_EQ(b->GetState(), before[1]);
  EXPECT_EQ(tip->TipColour(), C(kColourBlue));

  // The square itself, drawn on the owner in the current colour.
  tip->ToggleTooltips();
  // Handles pending exposures first, so that a late redraw of the owner cannot paint over the
  // square.
  Pump();
  tip->DrawTiprect(owner->GetDrawing());
  const Pixels p = Read(owner->GetWindow(), 12, 12);
  ASSERT_EQ(p.width, 12);
  EXPECT_EQ(p.At(1, 1), static_cast<unsigned long>(C(kColourRed)));
  EXPECT_EQ(p.At(9, 9), static_cast<unsigned long>(C(kColourRed)));
  // The square reaches at least from (1, 1) to (9, 9) and has ended at (10, 10).
  EXPECT_NE(p.At(10, 10), static_cast<unsigned long>(C(kColourRed)));
}

TEST_F(TooltipTest, ADeletedControlClosesItsTooltipAndIsNoLongerToggled) {
  VControl* c = Child(20, 100);
  VControl* other = Child(100, 100);
  c->SetTooltip(tip, "going", 2);
  other->SetTooltip(tip, "staying", 2);
  c->EnableTooltip(true);
  Enter(c);
  // Checked without pumping: the tooltip opens inside the event procedure's call and does not wait
  // for the server.
  ASSERT_TRUE(tip->IsOpen());
  RemoveChild(c);
  EXPECT_FALSE(tip->IsOpen());
  // The tooltip must let go of the data it was showing for the deleted control, otherwise the
  // Draw() below would read freed memory.
  EXPECT_EQ(tip->GetData(), nullptr);
  ASSERT_EQ(tip->Controls().size(), 1u);
  tip->ToggleTooltips();  // must not reach the deleted control
  EXPECT_NE(other->GetState() & kStateTooltip, 0u);
  tip->Draw(tip->GetClient());  // nothing to show: background only
}

TEST_F(TooltipTest, ControlsOutlivingTheirTooltipKeepDataThatNoLongerReachesIt) {
  VControl* c = Child(20, 100);
  c->SetTooltip(tip, "text", 0);
  // Deletes the tooltip before its control, the reverse of the test above. The control keeps its
  // data, but the pointer back to the tooltip is cleared.
  owner->Remove(tip, true);
  ASSERT_NE(c->GetTooltipData(), nullptr);
  EXPECT_EQ(c->GetTooltipData()->tooltip, nullptr);
  c->EnableTooltip(true);
  Enter(c);  // opens nothing, touches nothing
  // A null tooltip removes the control's data altogether. The cast gives the bare null the
  // tooltip's pointer type.
  c->SetTooltip(static_cast<VToolTip*>(nullptr), "gone", 0);
  EXPECT_EQ(c->GetTooltipData(), nullptr);
}

TEST_F(TooltipTest, ThePointerOutsideTheTooltipClosesIt) {
  VControl* c = Child(20, 100);
  c->SetTooltip(tip, "text", 0);
  c->EnableTooltip(true);
  Enter(c);
  ASSERT_TRUE(tip->IsOpen());
  // All flags start as false and a single one is set, so each call reports exactly one state.
  bool inside[kFlagCount] = {};
  inside[kFlagInside] = true;
  tip->MouseStateChanged(inside, kMouseFirstMotion);
  EXPECT_TRUE(tip->IsOpen());
  bool left[kFlagCount] = {};
  left[kFlagLeft] = true;
  tip->MouseStateChanged(left, kMouseLeave);
  EXPECT_FALSE(tip->IsOpen());
}

}  // namespace
