// Pixel coverage of the shapes of VDrawing, the pen/brush colour rule, logic codes, backgrounds and copies
// from off-screen devices, read back from the X server.
#include <memory>

#include "XDrawFixture.h"
#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawBrush.h"
#include "gui/context/VDrawImage.h"
#include "gui/context/VDrawPen.h"
#include "gui/resources/VGlobals.h"
#include "gui/resources/VStaticData.h"

using quillon::test::Pixels;
using vela::gui::context::VCOL;
using vela::gui::context::VDrawBitmap;
using vela::gui::context::VDrawBrush;
using vela::gui::context::VDrawDevice;
using vela::gui::context::VDrawImage;
using vela::gui::context::VDrawing;
using vela::gui::context::VDrawMemoryDevice;
using vela::gui::context::VDrawPen;
using Rect = vela::math::geom::Rectangle<int, 2>;
using Pt = vela::math::geom::Point<int, 2>;

namespace {

class DrawPrimitives : public quillon::test::XDrawTest {
 protected:
  static constexpr int kSize = 40;

  void SetUp() override {
    XDrawTest::SetUp();
    if (HasFatalFailure()) return;
    pixmap = NewPixmap(kSize, kSize, black);
    drawing = std::make_unique<VDrawing>(new VDrawDevice(pixmap), &globals);
    red = VCOL(255, 0, 0);
    green = VCOL(0, 255, 0);
  }
  void TearDown() override {
    drawing.reset();
    XDrawTest::TearDown();
  }
  Pixels Read() { return XDrawTest::Read(pixmap, kSize, kSize); }
  void Clear() {
    VDrawBrush brush(static_cast<int>(black), VDrawBrush::kSolid, nullptr);
    drawing->SetLogic(15);
    drawing->SetBrush(&brush);
    drawing->FillRect(0, 0, kSize, kSize);
  }
  void Paint(int pixel) {
    brush = std::make_unique<VDrawBrush>(pixel, VDrawBrush::kSolid, nullptr);
    drawing->SetBrush(brush.get());
  }

  VGlobals globals;
  Pixmap pixmap = 0;
  std::unique_ptr<VDrawing> drawing;
  std::unique_ptr<VDrawBrush> brush;
  int red = 0;
  int green = 0;
};

TEST_F(DrawPrimitives, FillRectCoversX1ToX2MinusOne) {
  Paint(static_cast<int>(white));
  drawing->FillRect(0, 0, 10, 10);
  Pixels p = Read();
  EXPECT_EQ(p.Count(white), 100);
  EXPECT_EQ(p.Ink(black), Rect(0, 0, 10, 10));

  // Point, point and rectangle forms reach the same pixels; empty and inverted rectangles draw nothing.
  Clear();
  Paint(static_cast<int>(white));
  drawing->FillRect(Pt(5, 6), Pt(8, 10));
  drawing->FillRect(Rect(20, 20, 20, 30));
  drawing->FillRect(Rect(30, 30, 25, 35));
  p = Read();
  EXPECT_EQ(p.Count(white), 12);
  EXPECT_EQ(p.Ink(black), Rect(5, 6, 8, 10));
}

TEST_F(DrawPrimitives, DrawRectOutlinesTheOutermostPixelsOfTheFill) {
  VDrawPen pen(static_cast<int>(white), 1, false);
  drawing->SetPen(&pen);
  drawing->DrawRect(0, 0, 10, 10);
  Pixels p = Read();
  EXPECT_EQ(p.Ink(black), Rect(0, 0, 10, 10));
  EXPECT_EQ(p.Count(white), 36);
  EXPECT_EQ(p.At(9, 9), white);
  EXPECT_EQ(p.At(5, 5), black);
  EXPECT_EQ(p.At(9, 5), white);
  EXPECT_EQ(p.At(5, 0), white);
}

// A 1-pixel solid pen draws its straight lines and outlines faster than the server's wide lines, and must
// give exactly their pixels: each case is drawn through the drawing and, on a second pixmap, straight with
// Xlib at line width 1 (the pen's attributes), under copy and xor, then compared pixel for pixel. The
// sequence mixes shapes that may take the fast way with ones that may not, on two devices in turn.
TEST_F(DrawPrimitives, OnePixelPenGivesTheServersWideLinePixels) {
  struct Shape {
    enum Kind { kLine, kRect, kPoly, kPie } kind;
    int a, b, c, d;
  };
  // In this order: each shape that needs the wide line comes right after one that may take the fast way.
  const Shape shapes[] = {
      {Shape::kLine, 2, 5, 30, 5},    {Shape::kLine, 30, 7, 2, 7},    {Shape::kLine, 6, 3, 6, 33},
      {Shape::kLine, 8, 33, 8, 3},    {Shape::kLine, 12, 12, 12, 12}, {Shape::kRect, 3, 3, 20, 17},
      {Shape::kPoly, 5, 36, 35, 20},  {Shape::kRect, 10, 10, 11, 25}, {Shape::kRect, 14, 20, 30, 21},
      {Shape::kRect, 22, 22, 24, 24}, {Shape::kLine, 3, 30, 27, 11},  {Shape::kRect, 1, 1, 39, 39},
      {Shape::kPie, 4, 4, 30, 30},    {Shape::kRect, 25, 5, 37, 9},   {Shape::kLine, 4, 38, 30, 14},
      {Shape::kLine, 35, 2, 35, 2},
  };
  constexpr int kBorrowBefore = 14;  // a diagonal line after the device came back without a new pen
  Pixmap reference = NewPixmap(kSize, kSize, black);
  Pixmap other = NewPixmap(kSize, kSize, black);
  GC gc = XCreateGC(display, reference, 0, nullptr);
  VDrawDevice otherDevice(other);
  VDrawPen pen(static_cast<int>(white), 1, false);
  for (const int logic : {15, 1}) {  // copy, xor
    SCOPED_TRACE(logic == 1 ? "xor" : "copy");
    Clear();
    XSetFunction(display, gc, GXcopy);
    XSetForeground(display, gc, black);
    XFillRectangle(display, reference, gc, 0, 0, kSize, kSize);
    XSetFunction(display, gc, logic == 1 ? GXxor : GXcopy);
    XSetForeground(display, gc, white);
    XSetLineAttributes(display, gc, 1, LineSolid, CapNotLast, JoinRound);
    drawing->SetLogic(logic);
    drawing->SetPen(&pen);
    int index = 0;
    for (const Shape& s : shapes) {
      // The drawing borrows another device for a while and comes back without a new pen.
      if (index++ == kBorrowBefore) {
        VDrawDevice* own = drawing->GetDevice();
        drawing->SetDevice(&otherDevice);
        drawing->SetPen(&pen);
        drawing->DrawRect(2, 2, 12, 12);
        drawing->SetDevice(own);
      }
      switch (s.kind) {
        case Shape::kLine:
          drawing->DrawLine(s.a, s.b, s.c, s.d);
          XDrawLine(display, reference, gc, s.a, s.b, s.c, s.d);
          break;
        case Shape::kRect:
          drawing->DrawRect(s.a, s.b, s.c, s.d);
          XDrawRectangle(display, reference, gc, s.a, s.b, static_cast<unsigned>(s.c - s.a - 1),
                         static_cast<unsigned>(s.d - s.b - 1));
          break;
        case Shape::kPoly: {
          Pt points[3] = {Pt(s.a, s.b), Pt(s.c, s.d), Pt(s.c, s.b)};
          drawing->DrawPoly(points, 3);
          XPoint xpoints[3] = {{static_cast<short>(s.a), static_cast<short>(s.b)},
                               {static_cast<short>(s.c), static_cast<short>(s.d)},
                               {static_cast<short>(s.c), static_cast<short>(s.b)}};
          XDrawLines(display, reference, gc, xpoints, 3, CoordModeOrigin);
          break;
        }
        case Shape::kPie:
          drawing->DrawPie(s.a, s.b, s.c, s.d, 30, 200);
          XSetArcMode(display, gc, ArcPieSlice);
          XDrawArc(display, reference, gc, s.a, s.b, static_cast<unsigned>(s.c - s.a),
                   static_cast<unsigned>(s.d - s.b), 30 * 64, 200 * 64);
          break;
      }
    }
    const Pixels drawn = Read();
    const Pixels expected = XDrawTest::Read(reference, kSize, kSize);
    int different = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) different += drawn.At(x, y) != expected.At(x, y) ? 1 : 0;
    EXPECT_EQ(different, 0);
    EXPECT_GT(drawn.Count(white), 100);
  }
  XFreeGC(display, gc);
}

TEST_F(DrawPrimitives, LastOfPenAndBrushDecidesTheColour) {
  VDrawPen pen(red, 1, false);
  VDrawBrush greenBrush(green, VDrawBrush::kSolid, nullptr);
  drawing->SetPen(&pen);
  drawing->SetBrush(&greenBrush);
  drawing->DrawLine(0, 5, 20, 5);
  drawing->SetPen(&pen);
  drawing->FillRect(0, 10, 20, 12);
  Pixels p = Read();
  EXPECT_EQ(p.At(3, 5), static_cast<unsigned long>(green));
  EXPECT_EQ(p.At(3, 10), static_cast<unsigned long>(red));

  // A null pen changes nothing; a non-solid brush fills in its second colour (0 until set).
  Clear();
  drawing->SetBrush(&greenBrush);
  drawing->SetPen(nullptr);
  drawing->FillRect(0, 0, 2, 2);
  VDrawBrush pattern(red, 3, nullptr);
  EXPECT_EQ(pattern.DrawingColour(), 0);
  pattern.SetSecondColour(static_cast<int>(white));
  drawing->SetBrush(&pattern);
  drawing->FillRect(4, 0, 6, 2);
  p = Read();
  EXPECT_EQ(p.At(0, 0), static_cast<unsigned long>(green));
  EXPECT_EQ(p.At(4, 0), white);
}

TEST_F(DrawPrimitives, DashedPenLeavesGaps) {
  VDrawPen dashed(static_cast<int>(white), 1, true);
  drawing->SetPen(&dashed);
  drawing->DrawLine(0, 3, 39, 3);
  Pixels p = Read();
  const int lit = p.Count(white);
  EXPECT_GT(lit, 10);
  EXPECT_LT(lit, 35);
}

// Logic codes against the X functions they stand for: destination d, source s, 24-bit pixels.
TEST_F(DrawPrimitives, LogicCodesMapToTheirFunctions) {
  const unsigned long mask = 0xFFFFFF;
  const unsigned long d = 0x33CC0F;
  const unsigned long s = 0x5A5AF0;
  struct Case {
    int code;
    unsigned long expected;
  };
  const Case cases[] = {
      {0, 0},                     {1, s ^ d},          {2, ~d & mask},         {3, (s | ~d) & mask},
      {4, s & ~d & mask},         {5, s & d},          {6, s | d},             {7, ~s & d & mask},
      {8, d},                     {9, ~(s | d) & mask}, {10, ~(s ^ d) & mask}, {11, ~s & mask},
      {12, (~s | d) & mask},      {13, ~(s & d) & mask}, {14, mask},           {15, s},
      {16, s},                    {-1, s},
  };
  for (const Case& c : cases) {
    Clear();
    Paint(static_cast<int>(d));
    drawing->FillRect(0, 0, 4, 4);
    drawing->SetLogic(c.code);
    Paint(static_cast<int>(s));
    drawing->FillRect(0, 0, 4, 4);
    EXPECT_EQ(drawing->GetLogic(), c.code);
    EXPECT_EQ(Read().At(1, 1) & mask, c.expected) << "logic code " << c.code;
    drawing->SetLogic(15);
  }
}

TEST_F(DrawPrimitives, PolylinesAndPolygons) {
  Paint(static_cast<int>(white));
  Pt square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  drawing->FillPoly(square, 4);
  Pixels p = Read();
  EXPECT_EQ(p.Count(white), 100);
  EXPECT_EQ(p.Ink(black), Rect(0, 0, 10, 10));

  // Null arrays and single points draw nothing.
  Clear();
  Paint(static_cast<int>(white));
  drawing->FillPoly(nullptr, 4);
  drawing->FillPoly(square, 1);
  drawing->DrawPoly(nullptr, 3);
  drawing->DrawPoly(square, 1);
  EXPECT_EQ(Read().Count(white), 0);

  // An open polyline: the closing edge from the last point back to the first is not drawn.
  Pt open[3] = {{20, 20}, {30, 20}, {30, 30}};
  drawing->DrawPoly(open, 3);
  p = Read();
  EXPECT_EQ(p.At(25, 20), white);
  EXPECT_EQ(p.At(30, 25), white);
  EXPECT_EQ(p.At(25, 25), black);

  // A self-crossing polygon with the winding rule fills its centre; even-odd leaves it empty.
  Pt star[5] = {{20, 0}, {26, 18}, {11, 7}, {29, 7}, {14, 18}};
  Clear();
  Paint(static_cast<int>(white));
  drawing->SetFillMode(WindingRule);
  EXPECT_EQ(drawing->GetFillMode(), WindingRule);
  EXPECT_EQ(drawing->GetPreviousFillMode(), EvenOddRule);
  drawing->FillPoly(star, 5);
  EXPECT_EQ(Read().At(20, 10), white);
  Clear();
  Paint(static_cast<int>(white));
  drawing->SetFillMode(EvenOddRule);
  drawing->FillPoly(star, 5);
  EXPECT_EQ(Read().At(20, 10), black);
}

TEST_F(DrawPrimitives, EllipsesPiesAndChords) {
  Paint(static_cast<int>(white));
  drawing->FillEllipse(0, 0, 20, 20);
  Pixels p = Read();
  EXPECT_EQ(p.Ink(black), Rect(0, 0, 20, 20));
  EXPECT_EQ(p.At(10, 10), white);
  EXPECT_EQ(p.At(0, 0), black);
  EXPECT_EQ(p.At(19, 19), black);

  // A quarter from 0 degrees (3 o'clock) counter-clockwise over 90 lies in the upper right quadrant.
  Clear();
  Paint(static_cast<int>(white));
  drawing->FillPie(0, 0, 20, 20, 0, 90);
  p = Read();
  const Rect quarter = p.Ink(black);
  EXPECT_GE(quarter.x1, 9);
  EXPECT_LE(quarter.y2, 11);
  EXPECT_EQ(p.At(14, 5), white);
  const int pie = p.Count(white);

  // The chord of the same arc lacks the triangle to the centre.
  Clear();
  Paint(static_cast<int>(white));
  drawing->FillChord(0, 0, 20, 20, 0, 90);
  p = Read();
  EXPECT_LT(p.Count(white), pie);
  EXPECT_EQ(p.At(11, 8), black);

  // The outline of a circle leaves its inside empty.
  Clear();
  VDrawPen pen(static_cast<int>(white), 1, false);
  drawing->SetPen(&pen);
  drawing->DrawEllipse(0, 0, 20, 20);
  p = Read();
  EXPECT_EQ(p.At(10, 10), black);
  EXPECT_EQ(p.Ink(black), Rect(0, 0, 21, 21));
}

TEST_F(DrawPrimitives, RoundedRectangles) {
  Paint(static_cast<int>(white));
  drawing->FillRoundedRect(0, 0, 20, 20, 8, 8);
  Pixels p = Read();
  EXPECT_EQ(p.Ink(black), Rect(0, 0, 20, 20));
  EXPECT_EQ(p.At(0, 0), black);
  EXPECT_EQ(p.At(19, 19), black);
  EXPECT_EQ(p.At(0, 10), white);
  EXPECT_EQ(p.At(10, 10), white);

  Clear();
  VDrawPen pen(static_cast<int>(white), 1, false);
  drawing->SetPen(&pen);
  drawing->DrawRoundedRect(Rect(0, 0, 20, 20), 8, 8);
  p = Read();
  EXPECT_EQ(p.Ink(black), Rect(0, 0, 20, 20));
  EXPECT_EQ(p.At(0, 10), white);
  EXPECT_EQ(p.At(19, 10), white);
  EXPECT_EQ(p.At(10, 10), black);
  EXPECT_EQ(p.At(0, 0), black);
}

// Digits of the default line attributes (1-pixel lines with both end points), cell at (0, 0).
TEST_F(DrawPrimitives, PixelDigits) {
  const char* shapes[10][7] = {
      {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"},
      {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},
      {"#####", "....#", "....#", "#####", "#....", "#....", "#####"},
      {"#####", "....#", "....#", "#####", "....#", "....#", "#####"},
      {"#...#", "#...#", "#...#", "#####", "....#", "....#", "....#"},
      {"#####", "#....", "#....", "#####", "....#", "....#", "#####"},
      {"#####", "#....", "#....", "#####", "#...#", "#...#", "#####"},
      {"#####", "....#", "....#", "....#", "....#", "....#", "....#"},
      {"#####", "#...#", "#...#", "#####", "#...#", "#...#", "#####"},
      {"#####", "#...#", "#...#", "#####", "....#", "....#", "#####"},
  };
  // A context of default values: the pen's CapNotLast would drop the last point of 1-pixel lines.
  XSetForeground(display, drawing->GetDevice()->Get(), white);
  for (int digit = 0; digit < 10; ++digit) {
    Clear();
    XSetForeground(display, drawing->GetDevice()->Get(), white);
    drawing->DrawPixelNumber(4, 4, digit);
    Pixels p = Read();
    std::vector<std::string> expected(shapes[digit], shapes[digit] + 7);
    EXPECT_EQ(p.Art(black, Rect(5, 7, 10, 14)), expected) << "digit " << digit;
    const Rect ink = p.Ink(black);
    EXPECT_TRUE(ink.x1 >= 5 && ink.y1 >= 7 && ink.x2 <= 10 && ink.y2 <= 14) << "digit " << digit << " outside";
  }
  // Digit 1 is narrower than the others; values outside 0..9 draw nothing.
  Clear();
  XSetForeground(display, drawing->GetDevice()->Get(), white);
  Pt at(0, 0);
  drawing->DrawPixelNumber(at, 1);
  EXPECT_EQ(Read().Ink(black).Width(), 2);
  for (int digit : {10, -1, 100}) {
    Clear();
    XSetForeground(display, drawing->GetDevice()->Get(), white);
    drawing->DrawPixelNumber(0, 0, digit);
    EXPECT_EQ(Read().Count(white), 0) << "digit " << digit;
  }
}

// The foreground colour a drawing selects (normal or "on") is what the pixel digits are drawn in.
TEST_F(DrawPrimitives, ForegroundColourOfTheStateIsWhatPixelDigitsDrawIn) {
  const unsigned long on = static_cast<unsigned long>(green), off = static_cast<unsigned long>(red);
  drawing->SetColours(0, 0, 0, red, green, 0, 0);
  for (bool active : {true, false, true}) {
    SCOPED_TRACE(active);
    Clear();
    drawing->SetForegroundColour(active);
    EXPECT_EQ(drawing->GetForegroundColour(), active ? green : red);
    drawing->DrawPixelNumber(2, 2, 8);
    const Pixels p = Read();
    EXPECT_GT(p.Count(active ? on : off), 0);
    EXPECT_EQ(p.Count(active ? off : on), 0);
  }
}

TEST_F(DrawPrimitives, BackgroundUsesTheSharedPenAndBrushOfItsColour) {
  VStaticData* shared = VStaticData::Instance();
  ASSERT_NE(shared, nullptr);
  const int colour = VCOL(12, 34, 56);
  const int parentColour = VCOL(65, 43, 21);
  drawing->SetColours(colour, 0, parentColour, 0, 0, 0, 0);
  const std::size_t pens = shared->penList.Size();
  const std::size_t brushes = shared->brushList.Size();
  drawing->DrawBackground(Rect(0, 0, 10, 10), false);
  drawing->DrawBackground(Rect(10, 0, 20, 10), true);
  drawing->DrawBackground(Rect(0, 10, 10, 20), false);
  Pixels p = Read();
  EXPECT_EQ(p.At(5, 5), static_cast<unsigned long>(colour));
  EXPECT_EQ(p.At(15, 5), static_cast<unsigned long>(parentColour));
  EXPECT_EQ(p.At(5, 15), static_cast<unsigned long>(colour));
  EXPECT_EQ(p.Count(static_cast<unsigned long>(colour)), 200);
  EXPECT_EQ(shared->penList.Size(), pens + 2);
  EXPECT_EQ(shared->brushList.Size(), brushes + 2);
  EXPECT_EQ(drawing->GetBrush(), shared->FindBrush(colour));

  // Without globals nothing is drawn.
  Clear();
  VDrawing bare(new VDrawDevice(pixmap), nullptr);
  bare.SetColours(colour, 0, parentColour, 0, 0, 0, 0);
  bare.DrawBackground(Rect(0, 0, 10, 10), false);
  EXPECT_EQ(Read().Count(black), kSize * kSize);
}

// Composing off screen and copying equals drawing on the window directly.
TEST_F(DrawPrimitives, OffScreenCompositionCopiedToAWindowEqualsDirectDrawing) {
  auto scene = [this](VDrawing& d) {
    VDrawPen pen(red, 1, false);
    VDrawBrush fill(green, VDrawBrush::kSolid, nullptr);
    d.SetBrush(&fill);
    d.FillRect(0, 0, 60, 40);
    d.SetPen(&pen);
    d.DrawRect(2, 2, 58, 38);
    d.DrawLine(0, 0, 59, 39);
    d.SetBrush(&fill);
    d.FillEllipse(20, 10, 40, 30);
  };
  const quillon::test::ScreenPlace place = Place(160, 40, 10);
  Window direct = NewWindow(place.x, place.y, 60, 40, black);
  Window composed = NewWindow(place.x + 100, place.y, 60, 40, black);
  VDrawing onDirect(new VDrawDevice(direct), &globals);
  scene(onDirect);

  VDrawing onComposed(new VDrawDevice(composed), &globals);
  VDrawBitmap bitmap(nullptr, 60, 40, false);
  ASSERT_EQ(bitmap.Width(), 60);
  VDrawMemoryDevice memory(onComposed.GetDevice(), &bitmap);
  EXPECT_EQ(memory.GetDrawable(), bitmap.GetPixmap());
  VDrawDevice* window = onComposed.GetDevice();
  onComposed.SetDevice(&memory);
  scene(onComposed);
  onComposed.SetDevice(window);
  onComposed.DrawMemory(&memory, Pt(0, 0), Rect(0, 0, 60, 40));

  Pixels a = XDrawTest::Read(direct, 60, 40);
  Pixels b = XDrawTest::Read(composed, 60, 40);
  EXPECT_EQ(a.values, b.values);
  EXPECT_EQ(a.Count(static_cast<unsigned long>(green)) > 0, true);

  // Part of the bitmap to another place; the byte and mask variants copy the same, unmasked; null copies
  // nothing.
  onComposed.DrawMemory(nullptr, 0, 0, 0, 0, 60, 40);
  vela::gui::context::VDrawBitmapMask mask(nullptr, 60, 40, false);
  onDirect.DrawMemory(&memory, Pt(0, 0), Rect(0, 0, 60, 40), 0, &mask);
  onDirect.DrawMemory(&memory, Pt(0, 0), Rect(0, 0, 60, 40), static_cast<unsigned char>(128));
  EXPECT_EQ(XDrawTest::Read(direct, 60, 40).values, b.values);
  onComposed.DrawMemory(&memory, 30, 20, 0, 0, 10, 10);
  Pixels moved = XDrawTest::Read(composed, 60, 40);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) ASSERT_EQ(moved.At(30 + x, 20 + y), b.At(x, y)) << x << "," << y;
  }
}

TEST_F(DrawPrimitives, ImagePutsItsSourceAreaAtTheDestination) {
  Paint(red);
  drawing->FillRect(0, 0, 5, 5);
  Paint(green);
  drawing->FillRect(5, 0, 10, 5);
  XSync(display, False);
  VDrawImage image(XGetImage(display, pixmap, 0, 0, 10, 5, AllPlanes, ZPixmap));
  Clear();
  drawing->DrawImage(&image, Rect(3, 0, 7, 5), Rect(20, 20, 40, 40));
  Pixels p = Read();
  EXPECT_EQ(p.Ink(black), Rect(20, 20, 24, 25));
  EXPECT_EQ(p.At(21, 22), static_cast<unsigned long>(red));
  EXPECT_EQ(p.At(22, 22), static_cast<unsigned long>(green));
  VDrawImage none(nullptr);
  drawing->DrawImage(&none, Rect(0, 0, 5, 5), Rect(0, 0, 5, 5));
  drawing->DrawImage(nullptr, Rect(0, 0, 5, 5), Rect(0, 0, 5, 5));
}

// Without a device, or with a device that has no drawable, every operation draws nothing and raises no error:
// not on the drawable it copies from, and nothing comes from them when they are the source of a copy.
TEST_F(DrawPrimitives, NoDeviceDrawsNothing) {
  Paint(red);
  drawing->FillRect(0, 0, kSize, kSize);
  Paint(green);
  drawing->FillRect(10, 10, 20, 20);
  const Pixels before = Read();
  ASSERT_EQ(before.Count(static_cast<unsigned long>(green)), 100);

  VDrawing empty(new VDrawDevice(), &globals);
  VDrawing none(new VDrawDevice(0), &globals);
  for (VDrawing* d : {&empty, &none}) {
    Pt pts[3] = {{0, 0}, {5, 5}, {9, 0}};
    d->SetLogic(6);
    d->SetFillMode(WindingRule);
    d->SetForegroundColour(true);
    d->FillRect(0, 0, 10, 10);
    d->DrawRect(0, 0, 10, 10);
    d->FillPoly(pts, 3);
    d->DrawText("x", 0, 0);
    d->DrawRotatedText("x", Rect(0, 0, 10, 10), 270, 0, Pt(0, 0));
    d->DrawMemory(drawing->GetDevice(), 0, 0, 0, 0, 10, 10);
    d->DrawBackground(Rect(0, 0, 10, 10), false);
    drawing->DrawMemory(d->GetDevice(), 0, 0, 0, 0, kSize, kSize);
  }
  VDrawDevice* kept = empty.GetDevice();
  empty.SetDevice(nullptr);
  empty.FillRect(0, 0, 10, 10);
  empty.DrawLabel("x", Rect(0, 0, 10, 10), 0, Pt(0, 0));
  empty.SetDevice(kept);

  EXPECT_EQ(Read().values, before.values);
  XSync(display, False);
  EXPECT_EQ(errors, 0);
}

}  // namespace
