// Buttons: the event sequences of push, toggle, arrow and trigger buttons under real pointer input
// delivered as a host delivers it, the value and highlight rules, and the pixels of each visible state.
#include "WidgetTestSupport.h"
#include "gui/context/VDrawBitmap.h"
#include "gui/resources/VImages.h"
#include "gui/widgets/VButton.h"

using namespace vela::gui;
using quillon::test::Sent;
using quillon::test::WidgetTest;

namespace {

// Counts the outline repaints that come back as events.
class CountingButton : public VButton<false> {
 public:
  using VButton<false>::VButton;
  void DrawOutlines(const VRect& r) override {
    ++outlines;
    VButton<false>::DrawOutlines(r);
  }
  int outlines = 0;
};

class ButtonTest : public WidgetTest {
 protected:
  std::unique_ptr<CountingButton> Make(int type, int x, int y = 10, int w = 60, int h = 30, int style = 0) {
    auto b = std::make_unique<CountingButton>(&globals, nullptr, 30, "button", style, x, y, w, h, Host());
    // background, background on, parent background, foreground, foreground on, text, text active
    b->SetColours(Colour(kColourBlack), Colour(kColourBlue), Colour(kColourPanel), Colour(kColourWhite),
                  Colour(kColourWhite), Colour(kColourWhite), Colour(kColourWhite));
    b->SetFrameColour(Colour(kColourRed), Colour(kColourOrange), Colour(kColourGrey));
    b->SetLabel("Push", Font(8), 0);
    b->SetLabelColours(Colour(kColourWhite), Colour(kColourGrey));
    b->SetLabelColourActive(Colour(kColourYellow));
    b->SetHoverColours(Colour(kColourGreen), Colour(kColourWhite));
    b->SetType(type);
    log.Listen(b.get(), kEventNotify);
    b->EnableEventHandler(kEventNotify);
    return b;
  }
};

TEST_F(ButtonTest, EventSequencesOfPressReleaseAndLeave) {
  REQUIRE_XTEST();
  struct Case {
    const char* name;
    int type;
    // Two presses in the button: each press and release, then a press that leaves before the release.
    std::vector<Sent> twoClicks;
    std::vector<Sent> pressAndLeave;
  };
  const Case cases[] = {
      {"push (2): on while pressed, notifies only on",
       0x02,
       {{kEventNotify, 1, 1}, {kEventNotify, 1, 1}},
       {{kEventNotify, 1, 1}}},
      {"toggle (4): flips and notifies both ways",
       0x04,
       {{kEventNotify, 1, 1}, {kEventNotify, 1, 0}},
       {{kEventNotify, 1, 1}}},
      {"arrow (0x42): press and release notify",
       0x42,
       {{kEventNotify, 1, 1}, {kEventNotify, 1, 0}, {kEventNotify, 1, 1}, {kEventNotify, 1, 0}},
       {{kEventNotify, 1, 1}, {kEventNotify, 1, 0}}},
      {"no left press (1)", 0x01, {}, {}},
  };
  int x = 10;
  std::vector<std::unique_ptr<CountingButton>> buttons;  // all kept until the end: no events of dead windows
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    buttons.push_back(Make(c.type, x));
    CountingButton* b = buttons.back().get();
    x += 70;
    ShowAndSettle(b);
    Click(b);
    Click(b);
    EXPECT_EQ(log.Take(), c.twoClicks);
    const int afterClicks = b->GetValue();
    MoveTo(b, 10, 10);
    Button(1, true);
    MoveTo(b, 30, 60);  // out of the button with the button held
    EXPECT_FALSE(b->hovered);
    Button(1, false);
    EXPECT_EQ(log.Take(), c.pressAndLeave);
    if (c.type == 0x04) {
      EXPECT_EQ(afterClicks, 0);
      EXPECT_EQ(b->GetValue(), 1);  // a toggle stays on when the pointer leaves
    } else {
      EXPECT_EQ(b->GetValue(), 0);
    }
    Park();
  }
}

TEST_F(ButtonTest, TriggerPressesNotifyAndLeaveTheValueOff) {
  REQUIRE_XTEST();
  auto b = Make(0x08, 10);
  ShowAndSettle(b.get());
  MoveTo(b.get(), 10, 10);
  for (unsigned button : {1u, 3u, 2u}) {
    Button(button, true);
    EXPECT_EQ(b->GetValue(), 0);
    Button(button, false);
  }
  EXPECT_EQ(log.Take(), (std::vector<Sent>{{kEventNotify, 1, 1}, {kEventNotify, 1, 3}, {kEventNotify, 1, 2}}));
  EXPECT_TRUE(b->hovered);  // the inside check after each press
  // Without the trigger bit right and middle presses send nothing, and labels' press events never come.
  auto push = Make(0x02, 90);
  ShowAndSettle(push.get());
  MoveTo(push.get(), 10, 10);
  for (unsigned button : {3u, 2u}) {
    Button(button, true);
    Button(button, false);
  }
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(ButtonTest, ValueChangesNotifyOnlyWhenTheyChangeSomething) {
  auto b = Make(0x04, 10);
  EXPECT_FALSE(b->SetValue(0, true));
  EXPECT_TRUE(log.Take().empty());
  EXPECT_TRUE(b->SetValue(1, false));
  EXPECT_TRUE(log.Take().empty());
  EXPECT_FALSE(b->SetValue(1, true));
  EXPECT_TRUE(log.Take().empty());
  b->Reset();
  EXPECT_EQ(log.Take(), (std::vector<Sent>{{kEventNotify, 1, 0}}));
  b->SetValueDef(1);
  EXPECT_TRUE(b->ResetValue());  // through the button's SetValue: notifies
  EXPECT_EQ(log.Take(), (std::vector<Sent>{{kEventNotify, 1, 1}}));
  // Switching off by Toggle notifies only with bit 0x04 or 0x40.
  for (int type : {0x02, 0x04, 0x40}) {
    SCOPED_TRACE(type);
    b->SetType(type);
    b->SetValue(1, false);
    b->Toggle();
    EXPECT_EQ(b->GetValue(), 0);
    EXPECT_EQ(log.Take().size(), type == 0x02 ? 0u : 1u);
  }
}

TEST_F(ButtonTest, HighlightTwiceRepaintsTheOutlinesOnce) {
  auto b = Make(0x02, 10);
  ShowAndSettle(b.get());
  b->outlines = 0;
  b->Highlight(true, Colour(kColourBlue), 0, 0);
  b->Highlight(true, Colour(kColourGreen), 0, 0);
  Settle();
  EXPECT_EQ(b->outlines, 1);
  EXPECT_EQ(b->highlightColour, Colour(kColourGreen));
  b->Refresh();
  Settle();
  EXPECT_EQ(Pixel(b.get(), 30, 0), static_cast<unsigned long>(Colour(kColourGreen)));
  b->outlines = 0;
  b->Highlight(false, Colour(kColourBlue), 0, 0);
  Settle();
  EXPECT_EQ(b->outlines, 1);
  EXPECT_EQ(Pixel(b.get(), 30, 0), static_cast<unsigned long>(Colour(kColourPanel)));  // no frame style: painted out
}

TEST_F(ButtonTest, PixelsOfEachState) {
  REQUIRE_XTEST();
  auto b = Make(0x04, 10, 10, 80, 30, kStyleFrame);
  b->SetLabelAlternative("On!", true);
  ShowAndSettle(b.get());
  const VRect inside(2, 2, 78, 28);
  struct Expect {
    int frame, background, text;
  };
  auto check = [&](const char* state, Expect e) {
    SCOPED_TRACE(state);
    Settle();
    EXPECT_EQ(Pixel(b.get(), 0, 0), static_cast<unsigned long>(Colour(e.frame)));
    EXPECT_EQ(Pixel(b.get(), 79, 29), static_cast<unsigned long>(Colour(e.frame)));
    EXPECT_EQ(Pixel(b.get(), 3, 3), static_cast<unsigned long>(Colour(e.background)));
    EXPECT_GT(CountPixels(b.get(), inside, Colour(e.text)), 10);
  };
  check("off", {kColourRed, kColourBlack, kColourWhite});
  MoveTo(b.get(), 40, 15);
  check("hovered", {kColourGreen, kColourBlack, kColourWhite});
  Button(1, true);
  Button(1, false);
  check("on and hovered", {kColourWhite, kColourBlue, kColourYellow});
  Park();
  check("on", {kColourOrange, kColourBlue, kColourYellow});
  const long alternative = CountPixels(b.get(), inside, Colour(kColourYellow));
  b->SetLabelAlternative("On!", false);
  b->Refresh();
  Settle();
  EXPECT_NE(CountPixels(b.get(), inside, Colour(kColourYellow)), alternative);  // the lines instead of "On!"
  b->Highlight(true, Colour(kColourBlue), 0, 0);
  check("highlighted", {kColourBlue, kColourBlue, kColourYellow});
  b->Highlight(false, 0, 0, 0);
  b->Enable(false);
  check("disabled", {kColourGrey, kColourBlue, kColourGrey});
  Picture("widgets-buttons.png");
}

TEST_F(ButtonTest, BitmapButtonsDrawTheirImagesAndFallBackToText) {
  auto b = Make(0x42, 10, 10, 16, 16);
  b->SetBitmaps(const_cast<char**>(vela::images::nav_up), const_cast<char**>(vela::images::nav_up_on), 16, 16);
  ASSERT_TRUE(b->type & kButtonBitmaps);
  ShowAndSettle(b.get());
  auto reference = std::make_unique<context::VDrawBitmap>(const_cast<char**>(vela::images::nav_up), 16, 16, false);
  auto referenceOn =
      std::make_unique<context::VDrawBitmap>(const_cast<char**>(vela::images::nav_up_on), 16, 16, false);
  // Made on the toolkit's connection, read on the host's: they must have reached the server.
  XSync(vela::gui::ActiveDisplay(), False);
  auto pixelOf = [&](Pixmap pixmap, int x, int y) {
    XImage* image = XGetImage(H(), pixmap, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return ~0ul;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return p;
  };
  // The middle of the arrow differs between the images; the frame ring is painted out by the outline.
  int differing = 0;
  for (int y = 2; y < 14; ++y)
    for (int x = 2; x < 14; ++x) {
      EXPECT_EQ(Pixel(b.get(), x, y), pixelOf(reference->GetPixmap(), x, y));
      if (pixelOf(reference->GetPixmap(), x, y) != pixelOf(referenceOn->GetPixmap(), x, y)) ++differing;
    }
  ASSERT_GT(differing, 0);
  b->SetValue(1, false);
  Settle();
  for (int y = 2; y < 14; ++y)
    for (int x = 2; x < 14; ++x) EXPECT_EQ(Pixel(b.get(), x, y), pixelOf(referenceOn->GetPixmap(), x, y));
  // One missing image: text again.
  b->SetBitmaps(const_cast<char**>(vela::images::nav_up), nullptr, 16, 16);
  EXPECT_FALSE(b->type & kButtonBitmaps);
  EXPECT_EQ(b->bitmapOff, nullptr);
  b->SetValue(0, false);
  Settle();
  EXPECT_EQ(Pixel(b.get(), 3, 3), static_cast<unsigned long>(Colour(kColourBlack)));
}

TEST_F(ButtonTest, ThePointerInClientCoordinatesWithTheBoundsIncluded) {
  REQUIRE_XTEST();
  auto b = Make(0x02, 10, 10, 60, 30);
  ShowAndSettle(b.get());
  struct Case {
    int x, y;
    bool inside;
  };
  // The right and bottom bounds count as inside (0 <= x <= w, 0 <= y <= h).
  const Case cases[] = {{7, 9, true}, {0, 0, true}, {60, 30, true}, {61, 30, false}, {60, 31, false}, {-1, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    MoveTo(b.get(), c.x, c.y);
    VPoint p(-100, -100);
    ASSERT_TRUE(b->GetPointerPosition(p));
    EXPECT_EQ(p, VPoint(c.x, c.y));
    EXPECT_EQ(b->PointerInside(), c.inside);
  }
  Park();
  VControl windowless;
  VPoint untouched(3, 4);
  EXPECT_FALSE(windowless.GetPointerPosition(untouched));
  EXPECT_EQ(untouched, VPoint(3, 4));
}

TEST_F(ButtonTest, ClearStateForgetsTheInteractionAndDrawsAtOnce) {
  REQUIRE_XTEST();
  auto b = Make(0x02, 10, 10, 60, 30, kStyleCaptureOnPress);
  ShowAndSettle(b.get());
  MoveTo(b.get(), 10, 10);
  Button(1, true);
  ASSERT_EQ(b->GetValue(), 1);
  ASSERT_EQ(VControl::Capture(), b.get());
  b->ClearState();
  EXPECT_EQ(b->GetValue(), 0);
  EXPECT_FALSE(b->hovered);
  EXPECT_EQ(VControl::Capture(), nullptr);
  EXPECT_FALSE(b->input->flags[kFlagLeftDown]);
  XSync(H(), False);  // drawn without an event coming back
  EXPECT_EQ(Pixel(b.get(), 3, 3), static_cast<unsigned long>(Colour(kColourBlack)));
  Button(1, false);
  EXPECT_EQ(log.Take(), (std::vector<Sent>{{kEventNotify, 1, 1}}));
}

}  // namespace
