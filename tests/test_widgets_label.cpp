// Labels: the text layout rules (measured with a real server font), the press events and what they draw.
#include "WidgetTestSupport.h"
#include "gui/widgets/VLabel.h"

using namespace vela::gui;
using quillon::test::Sent;
using quillon::test::WidgetTest;

namespace {

using Label = VLabel<false>;

class LabelTest : public WidgetTest {
 protected:
  std::unique_ptr<Label> Make(int style, int x, int y, int w, int h) {
    auto label = std::make_unique<Label>(&globals, nullptr, 7, "label", style, x, y, w, h, Host());
    label->SetColours(Colour(kColourBlack), Colour(kColourBlue), Colour(kColourGrey), Colour(kColourWhite),
                      Colour(kColourWhite), Colour(kColourWhite), Colour(kColourWhite));
    label->SetLabelColours(Colour(kColourWhite), Colour(kColourGrey));
    return label;
  }
  // Helvetica medium at 10 pixels: ascent 10 + descent 2, so a line is 12 high; "ac" is 10 wide.
  context::VDrawFont* LineHeight12() {
    context::VDrawFont* font = Font(8);
    if (font->Ascent() + font->Descent() != 12 || font->TextWidth("ac", 2) != 10) return nullptr;
    return font;
  }
};

TEST_F(LabelTest, WithoutAFontTheTextIsNotStored) {
  auto label = Make(0, 10, 10, 100, 40);
  label->SetLabel("ignored");
  EXPECT_STREQ(label->GetLabel().Text(), "");
  EXPECT_TRUE(label->lines.empty());
  EXPECT_TRUE(label->lineRects.empty());
  label->RedrawLabel();
  EXPECT_TRUE(label->lineRects.empty());
}

TEST_F(LabelTest, OneLineAndTheEmptyTextCoverTheWholeControl) {
  auto label = Make(0, 10, 10, 100, 40);
  for (const char* text : {"", "one line", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(text ? text : "null");
    label->SetLabel(text, Font(8), 1 | 8);
    ASSERT_EQ(label->lines.size(), 1u);
    EXPECT_STREQ(label->lines[0].Text(), text ? text : "");
    ASSERT_EQ(label->lineRects.size(), 1u);
    EXPECT_EQ(label->lineRects[0], VRect(0, 0, 100, 40));
  }
}

TEST_F(LabelTest, LinesArePlacedByTheAlignmentBits) {
  context::VDrawFont* font = LineHeight12();
  if (!font) GTEST_SKIP() << "the server's Helvetica 10 has other metrics";
  struct Case {
    const char* text;
    int alignment;
    int width, height;  // measured block
    std::vector<VRect> rects;
  };
  const Case cases[] = {
      // Centred: block 10 x 24 at (45, 8).
      {"ac\nB", 0, 10, 24, {VRect(45, 8, 55, 20), VRect(45, 20, 55, 32)}},
      // An empty line counts in the height (three lines), but only two lines are drawn, each in half of it.
      {"ac\n\nB", 0, 10, 36, {VRect(45, 2, 55, 20), VRect(45, 20, 55, 38)}},
      // Left with bottom: the block stays at the top (bit 8 alone keeps the top of the horizontal step).
      {"ac\nB", 1 | 8, 10, 24, {VRect(0, 0, 10, 12), VRect(0, 12, 10, 24)}},
      // Right with bottom: bottom right.
      {"ac\nB", 4 | 8, 10, 24, {VRect(90, 16, 100, 28), VRect(90, 28, 100, 40)}},
      // Right alone: right edge, centred vertically; left with top: the corner.
      {"ac\nB", 4, 10, 24, {VRect(90, 8, 100, 20), VRect(90, 20, 100, 32)}},
      {"ac\nB", 1 | 2, 10, 24, {VRect(0, 0, 10, 12), VRect(0, 12, 10, 24)}},
      // Three lines split the height in steps of a third; the last line takes the rest.
      {"ac\nB\nW", 0, 10, 36, {VRect(45, 2, 55, 14), VRect(45, 14, 55, 26), VRect(45, 26, 55, 38)}},
  };
  auto label = Make(0, 10, 10, 100, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.alignment));
    label->SetLabel(c.text, font, c.alignment);
    EXPECT_STREQ(label->GetLabel().Text(), c.text);
    EXPECT_EQ(label->textWidth, c.width);
    EXPECT_EQ(label->textHeight, c.height);
    EXPECT_EQ(label->lineRects, c.rects);
  }
}

TEST_F(LabelTest, ResizingPlacesTheLinesAgainWithoutMeasuring) {
  context::VDrawFont* font = LineHeight12();
  if (!font) GTEST_SKIP() << "the server's Helvetica 10 has other metrics";
  auto label = Make(0, 10, 10, 100, 40);
  label->SetLabel("ac\nB", font, 0);
  label->SetSize(60, 30);
  EXPECT_EQ(label->textWidth, 10);
  EXPECT_EQ(label->lineRects, (std::vector<VRect>{VRect(25, 3, 35, 15), VRect(25, 15, 35, 27)}));
  label->SetLabel("single", font, 0);
  label->SetSize(80, 20);
  EXPECT_EQ(label->lineRects, (std::vector<VRect>{VRect(0, 0, 80, 20)}));
}

TEST_F(LabelTest, PressesNotifyListenersWithTheButton) {
  REQUIRE_XTEST();
  auto label = Make(0, 10, 10, 100, 40);
  log.Listen(label.get(), kEventNotify);
  label->EnableEventHandler(kEventNotify);
  ShowAndSettle(label.get());
  MoveTo(label.get(), 20, 20);
  for (unsigned button : {1u, 3u, 2u}) {
    Button(button, true);
    Button(button, false);
  }
  EXPECT_EQ(log.Take(), (std::vector<Sent>{{kEventNotify, 1, 1}, {kEventNotify, 1, 3}, {kEventNotify, 1, 2}}));
}

TEST_F(LabelTest, DrawsTextFrameAndHighlight) {
  auto plain = Make(kStyleFrame, 10, 10, 120, 40);
  plain->SetFrameColour(Colour(kColourRed), Colour(kColourRed), Colour(kColourGrey));
  plain->SetLabel("Label", Font(8), 0);
  auto rounded = Make(kStyleRounded, 150, 10, 120, 40);
  rounded->SetLabel("Rounded\nlabel", Font(8), 0);
  ShowAndSettle(plain.get());
  ShowAndSettle(rounded.get());
  EXPECT_EQ(Pixel(plain.get(), 0, 0), static_cast<unsigned long>(Colour(kColourRed)));
  EXPECT_EQ(Pixel(plain.get(), 3, 3), static_cast<unsigned long>(Colour(kColourBlack)));
  EXPECT_GT(CountPixels(plain.get(), VRect(0, 0, 120, 40), Colour(kColourWhite)), 20);
  // Rounded: the corner shows the parent's background, the inside the control's.
  EXPECT_EQ(Pixel(rounded.get(), 0, 0), static_cast<unsigned long>(Colour(kColourGrey)));
  EXPECT_EQ(Pixel(rounded.get(), 8, 20), static_cast<unsigned long>(Colour(kColourBlack)));
  EXPECT_GT(CountPixels(rounded.get(), VRect(0, 0, 120, 40), Colour(kColourWhite)), 40);
  // Highlight: the frame in the highlight colour, also on a label without the frame style.
  rounded->Highlight(true, Colour(kColourBlue), 0, 0);
  Settle();
  EXPECT_EQ(Pixel(rounded.get(), 60, 0), static_cast<unsigned long>(Colour(kColourBlue)));
  // Disabled: the text in the disabled colour.
  plain->Enable(false);
  Settle();
  EXPECT_EQ(CountPixels(plain.get(), VRect(2, 2, 118, 38), Colour(kColourWhite)), 0);
  EXPECT_GT(CountPixels(plain.get(), VRect(2, 2, 118, 38), Colour(kColourGrey)), 20);
  Picture("widgets-labels.png");
}

}  // namespace
