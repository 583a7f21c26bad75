// Text of VDrawing read back from the X server: top-aligned text, label alignment, label rectangles,
// rotated text (compared with the unrotated text turned), vertical labels, and the cases that draw nothing.
#include <memory>

#include "XDrawFixture.h"
#include "gui/context/VDrawBrush.h"
#include "gui/context/VDrawFont.h"
#include "gui/context/VDrawPen.h"

using quillon::test::Pixels;
using vela::gui::context::VCOL;
using vela::gui::context::VDrawBrush;
using vela::gui::context::VDrawDevice;
using vela::gui::context::VDrawFont;
using vela::gui::context::VDrawing;
using vela::gui::context::VDrawPen;
using Rect = vela::math::geom::Rectangle<int, 2>;
using Pt = vela::math::geom::Point<int, 2>;
using Art = std::vector<std::string>;

namespace {

// The art turned by 90 degrees clockwise (what the matrix's 270-degree caption looks like).
Art TurnClockwise(const Art& a) {
  Art out(a.empty() ? 0 : a[0].size(), std::string(a.size(), '.'));
  for (std::size_t y = 0; y < a.size(); ++y)
    for (std::size_t x = 0; x < a[y].size(); ++x) out[x][a.size() - 1 - y] = a[y][x];
  return out;
}
Art TurnCounterClockwise(const Art& a) { return TurnClockwise(TurnClockwise(TurnClockwise(a))); }

class DrawText : public quillon::test::XDrawTest {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 200;

  void SetUp() override {
    XDrawTest::SetUp();
    if (HasFatalFailure()) return;
    small = std::make_unique<VDrawFont>(7, false, false, false, nullptr);
    large = std::make_unique<VDrawFont>(10, true, false, false, nullptr);
    ASSERT_NE(small->Metrics(), nullptr);
    ASSERT_NE(large->Metrics(), nullptr);
  }

  // A fresh black canvas with a drawing in white text on it.
  std::unique_ptr<VDrawing> Canvas(VDrawFont* font) {
    canvas = NewPixmap(kWidth, kHeight, black);
    auto d = std::make_unique<VDrawing>(new VDrawDevice(canvas), nullptr);
    d->SetFont(font);
    d->SetTextColour(static_cast<int>(white), false);
    return d;
  }
  Pixels Read() { return XDrawTest::Read(canvas, kWidth, kHeight); }
  // The ink of the canvas, cropped to its bounding box.
  Art Ink() {
    Pixels p = Read();
    return p.Art(black, p.Ink(black));
  }

  std::unique_ptr<VDrawFont> small;
  std::unique_ptr<VDrawFont> large;
  Pixmap canvas = 0;
};

TEST_F(DrawText, TextHangsBelowItsY) {
  // The small font is the 8-pixel fixed font: ascent 7, descent 1.
  EXPECT_EQ(small->Ascent(), 7);
  EXPECT_EQ(small->Descent(), 1);
  auto d = Canvas(small.get());
  d->DrawText("Eg", 10, 20);
  Rect ink = Read().Ink(black);
  EXPECT_GE(ink.y1, 20);
  EXPECT_EQ(ink.y2, 20 + 7 + 1);  // the descender of g reaches the last row
  EXPECT_GE(ink.x1, 10);

  // The text buffer form draws the same pixels; an empty buffer draws nothing.
  Art expected = Ink();
  d = Canvas(small.get());
  VDrawing::Text text;
  text.Append("Eg");
  d->DrawText(text, Pt(10, 20));
  EXPECT_EQ(Ink(), expected);
  d = Canvas(small.get());
  VDrawing::Text empty;
  d->DrawText(empty, 10, 20);
  EXPECT_EQ(Read().Count(black), kWidth * kHeight);
}

TEST_F(DrawText, LabelAlignment) {
  auto d = Canvas(large.get());
  const int width = large->TextWidth("A", 1);
  const int ascent = large->Ascent();
  const int descent = large->Descent();
  ASSERT_GT(width, 0);
  // Each aligned label must equal the same text drawn at its start and baseline (DrawText takes the top).
  struct Case {
    int flags;
    int x;
    int baseline;
  };
  const Rect r(0, 0, 100, 20);
  const Case cases[] = {
      {0x0, 50 - (width >> 1), (ascent >> 1) + 10 - 1},
      {0x1, 0, (ascent >> 1) + 10 - 1},
      {0x4, 100 - width, (ascent >> 1) + 10 - 1},
      {0x2, 50 - (width >> 1), ascent},
      {0x8, 50 - (width >> 1), 20 - descent},
      {0x1 | 0x8, 0, 20 - descent},
      {0x4 | 0x2, 100 - width, ascent},
  };
  const Pt offset(30, 40);
  for (const Case& c : cases) {
    d = Canvas(large.get());
    d->DrawLabel("A", r, c.flags, offset);
    Pixels label = Read();
    d = Canvas(large.get());
    d->DrawText("A", c.x + offset.x, c.baseline - ascent + offset.y);
    EXPECT_EQ(label.values, Read().values) << "flags " << c.flags;
  }
  // Flag 0x4: the text ends at x2 (its last ink column is before x = 100).
  d = Canvas(large.get());
  d->DrawLabel("A", r, 0x4, Pt(0, 0));
  Rect ink = Read().Ink(black);
  EXPECT_LE(ink.x2, 100);
  EXPECT_GE(ink.x2, 100 - 2);
  // Centred: the margins left and right of the ink differ by at most the rounding of the halves.
  d = Canvas(large.get());
  d->DrawLabel("A", r, 0, Pt(0, 0));
  ink = Read().Ink(black);
  EXPECT_LE(std::abs(ink.x1 - (100 - ink.x2)), 2);
}

TEST_F(DrawText, LabelRectFillsAndShowsTheText) {
  auto d = Canvas(large.get());
  const int fill = VCOL(0, 0, 200);
  d->DrawLabelRect("Hi", Rect(10, 10, 60, 30), fill, Pt(0, 0));
  Pixels p = Read();
  EXPECT_EQ(p.Ink(black), Rect(10, 10, 60, 30));
  EXPECT_GT(p.Count(white), 10);  // the text shows in the text colour
  EXPECT_EQ(p.Count(static_cast<unsigned long>(fill)) + p.Count(white), 50 * 20);
}

TEST_F(DrawText, RotationBy270EqualsTheTextTurnedClockwise) {
  const char* caption = "O U T P O R T S";
  for (VDrawFont* font : {small.get(), large.get()}) {
    auto d = Canvas(font);
    d->DrawLabel(caption, Rect(0, 0, kWidth, 40), 0, Pt(0, 0));
    const Art flat = Ink();
    ASSERT_FALSE(flat.empty());
    for (int angle : {270, -90, 630}) {
      d = Canvas(font);
      d->DrawRotatedText(caption, Rect(50, 20, 70, 190), angle, 0, Pt(0, 0));
      EXPECT_EQ(Ink(), TurnClockwise(flat)) << "angle " << angle << " font " << font->Name();
    }
    d = Canvas(font);
    d->DrawRotatedText(caption, Rect(0, 0, kWidth, 200), 90, 0, Pt(0, 0));
    EXPECT_EQ(Ink(), TurnCounterClockwise(flat)) << "angle 90";
    d = Canvas(font);
    d->DrawRotatedText(caption, Rect(0, 0, kWidth, 200), 180, 0, Pt(0, 0));
    EXPECT_EQ(Ink(), TurnClockwise(TurnClockwise(flat))) << "angle 180";
  }
}

TEST_F(DrawText, FullTurnsDrawLikeALabel) {
  auto d = Canvas(large.get());
  d->DrawLabel("Quillon", Rect(10, 10, 150, 40), 0x1, Pt(3, 4));
  const std::vector<unsigned long> label = Read().values;
  for (int angle : {0, 360, -360, 720}) {
    d = Canvas(large.get());
    d->DrawRotatedText("Quillon", Rect(10, 10, 150, 40), angle, 0x1, Pt(3, 4));
    EXPECT_EQ(Read().values, label) << "angle " << angle;
  }
}

TEST_F(DrawText, RotatedTextPlacementAndColours) {
  // "Ab" in the 8-pixel font is 10 wide: a 12 x 10 source, turned into a 13 x 15 image. r is widened by
  // one pixel, so the image starts at (19, 29) with left and top alignment, ends at (121, 131) with right
  // and bottom alignment, and is centred in between; the offset moves it.
  const Rect r(20, 30, 120, 130);
  ASSERT_EQ(small->TextWidth("Ab", 2), 10);
  auto inkOf = [&](int flags, const Pt& offset) {
    auto d = Canvas(small.get());
    d->DrawRotatedText("Ab", r, 270, flags, offset);
    return Read().Ink(black);
  };
  const Rect topLeft = inkOf(0x1 | 0x2, Pt(0, 0));
  const Rect bottomRight = inkOf(0x4 | 0x8, Pt(0, 0));
  const Rect centred = inkOf(0, Pt(0, 0));
  const Rect moved = inkOf(0x1 | 0x2, Pt(5, 6));
  EXPECT_GE(topLeft.x1, 19);
  EXPECT_GE(topLeft.y1, 29);
  EXPECT_LE(bottomRight.x2, 121);
  EXPECT_LE(bottomRight.y2, 131);
  EXPECT_EQ(bottomRight.x1 - topLeft.x1, (121 - 13) - 19);
  EXPECT_EQ(bottomRight.y1 - topLeft.y1, (131 - 15) - 29);
  EXPECT_EQ(centred.x1 - topLeft.x1, (102 - 13) / 2);
  EXPECT_EQ(centred.y1 - topLeft.y1, (102 - 15) / 2);
  EXPECT_EQ(moved, Rect(topLeft.x1 + 5, topLeft.y1 + 6, topLeft.x2 + 5, topLeft.y2 + 6));

  // The text takes the foreground current at the call; afterwards the device draws in the text colour.
  const int red = VCOL(255, 0, 0);
  auto d = Canvas(small.get());
  VDrawPen pen(red, 1, false);
  d->SetPen(&pen);
  d->DrawRotatedText("Ab", Rect(0, 0, 50, 50), 270, 0x1 | 0x2, Pt(0, 0));
  d->DrawLine(100, 100, 150, 100);
  Pixels p = Read();
  EXPECT_GT(p.Count(static_cast<unsigned long>(red)), 0);
  EXPECT_EQ(p.At(120, 100), white);
}

TEST_F(DrawText, VerticalLabelReadsBottomToTop) {
  auto d = Canvas(large.get());
  d->DrawText("Notes", 0, 0);
  const Art flat = Ink();
  d = Canvas(large.get());
  d->DrawVerticalLabel("Notes", Rect(0, 0, 60, 100), 0, 0x1 | 0x2, Pt(10, 20), false, false, nullptr);
  EXPECT_EQ(Ink(), TurnCounterClockwise(flat));
  Rect ink = Read().Ink(black);
  EXPECT_GE(ink.x1, 10);
  EXPECT_GE(ink.y1, 20);
  EXPECT_LE(ink.y2, 20 + large->TextWidth("Notes", 5) + 1);
}

// Without a font, with a font the server does not know, or with no text, nothing is drawn.
TEST_F(DrawText, NothingWithoutFontOrText) {
  VDrawFont unknown(10, false, false, false, "nosuch-family");
  EXPECT_EQ(unknown.Metrics(), nullptr);
  VDrawing::Text empty;
  for (VDrawFont* font : {static_cast<VDrawFont*>(nullptr), &unknown, large.get()}) {
    auto d = Canvas(font);
    const char* text = font == large.get() ? "" : "Text";
    const Rect r(0, 0, 100, 50);
    d->DrawText(text, 5, 5);
    d->DrawLabel(text, r, 0, Pt(0, 0));
    d->DrawLabel(empty, r, 0, Pt(0, 0));
    d->DrawRotatedText(text, r, 270, 0, Pt(0, 0));
    d->DrawRotatedText(text, r, 45, 0, Pt(0, 0));
    d->DrawVerticalLabel(text, r, 0, 0, Pt(0, 0), false, false, nullptr);
    d->DrawText(nullptr, 5, 5);
    d->DrawLabel(static_cast<const char*>(nullptr), r, 0, Pt(0, 0));
    EXPECT_EQ(Read().Count(black), kWidth * kHeight) << (font ? font->Name() : "no font");
  }
}

// Angles off the axes follow the same bit-by-bit turn: the text stays whole (about the same amount of ink)
// and lies along the diagonal.
TEST_F(DrawText, DiagonalRotationKeepsTheText) {
  auto d = Canvas(large.get());
  d->DrawText("Diagonal", 0, 0);
  const int flatInk = Read().Count(white);
  d = Canvas(large.get());
  d->DrawRotatedText("Diagonal", Rect(0, 0, kWidth, kHeight), 45, 0, Pt(0, 0));
  Pixels p = Read();
  const int turnedInk = p.Count(white);
  EXPECT_GT(turnedInk, flatInk * 7 / 10);
  EXPECT_LT(turnedInk, flatInk * 14 / 10);
  Rect ink = p.Ink(black);
  EXPECT_GT(ink.Height(), large->TextWidth("Diagonal", 8) / 2);
  EXPECT_GT(ink.Width(), large->TextWidth("Diagonal", 8) / 2);
}

}  // namespace
