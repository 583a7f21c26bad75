// One window with every primitive, the fonts, aligned, rotated and vertical text, pixel digits, the colour
// table and the embedded images, saved as a PNG for looking at (draw-showcase.png in the tests' output
// folder under the build folder, or the path in QUILLON_DRAW_SHOWCASE). The checks make sure each part
// landed where it was drawn.
#include <cstdlib>
#include <memory>

#include "XDrawFixture.h"
#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawBrush.h"
#include "gui/context/VDrawFont.h"
#include "gui/context/VDrawPen.h"
#include "gui/resources/VGlobals.h"
#include "gui/resources/VImages.h"
#include "gui/resources/VStaticData.h"

using quillon::test::Pixels;
using vela::gui::context::VDrawBitmap;
using vela::gui::context::VDrawBrush;
using vela::gui::context::VDrawDevice;
using vela::gui::context::VDrawFont;
using vela::gui::context::VDrawing;
using vela::gui::context::VDrawMemoryDevice;
using vela::gui::context::VDrawPen;
using Rect = vela::math::geom::Rectangle<int, 2>;
using Pt = vela::math::geom::Point<int, 2>;

namespace {

// The layout below is in fixed coordinates that must stay inside this size: the last swatch frame
// ends at x = 27 + 28 * 20 = 587 and y = 417. The read-back covers the same area, so every pixel
// the checks look at has to lie within it.
constexpr int kWidth = 620;
constexpr int kHeight = 440;

// Drawing and checking both take their pixel values from here, so the expected values hold
// whatever pixel layout the visual has.
int C(int index) { return VStaticData::TableColour(index); }

class DrawShowcase : public quillon::test::XDrawTest {
 protected:
  // SetPen gets a raw pointer, so each pen is kept in the fixture, which outlives the drawing
  // declared in the test body. Every call adds a pen, even for a colour used before.
  void Pen(VDrawing& d, int colour, int width = 1, bool dashed = false) {
    pens.push_back(std::make_unique<VDrawPen>(colour, width, dashed));
    d.SetPen(pens.back().get());
  }
  // The brush comes from the shared static data, which hands back the same one for a repeated
  // colour, so nothing is stored here. Instance() must not be null; the test asserts that before
  // its first call.
  void Brush(VDrawing& d, int colour) {
    VDrawBrush* brush = VStaticData::Instance()->FindBrush(colour);
    d.SetBrush(brush);
  }
  // The pixels of a bitmap, through a memory device.
  Pixels BitmapPixels(VDrawBitmap& bitmap) {
    // The copy takes the same DrawMemory route as the images in the window, so a comparison of the
    // two shows placement and clipping errors.
    Pixmap target = NewPixmap(bitmap.Width(), bitmap.Height(), black);
    VDrawMemoryDevice memory(nullptr, &bitmap);
    VDrawing copy(new VDrawDevice(target), nullptr);
    copy.DrawMemory(&memory, Pt(0, 0), Rect(0, 0, bitmap.Width(), bitmap.Height()));
    return Read(target, bitmap.Width(), bitmap.Height());
  }

  std::vector<std::unique_ptr<VDrawPen>> pens;
};

TEST_F(DrawShowcase, EveryPartShowsWhereItWasDrawn) {
  ASSERT_NE(VStaticData::Instance(), nullptr);
  VGlobals globals;
  const quillon::test::ScreenPlace place = Place(kWidth, kHeight, 560);
  Window window = NewWindow(place.x, place.y, kWidth, kHeight, black);
  VDrawing d(new VDrawDevice(window), &globals);
  d.SetColours(C(kColourPanel), C(kColourGrey66), C(kColourGrey22), C(kColourWhite), C(kColourYellow), C(kColourWhite),
               C(kColourOrange));
  // The background goes down before any shape: the check inside the outlined square expects the
  // panel colour to show through.
  d.DrawBackground(Rect(0, 0, kWidth, kHeight), false);

  // Title image and the navigation arrows, normal and on, composed off screen like the panel does.
  VDrawBitmap logo(const_cast<char**>(vela::images::text_logo), 0, 0, false);
  ASSERT_EQ(logo.Width(), 364);
  VDrawMemoryDevice logoMemory(d.GetDevice(), &logo);
  d.DrawMemory(&logoMemory, Pt(10, 8), Rect(0, 0, 364, 34));
  const char* const* arrows[8] = {vela::images::nav_up,    vela::images::nav_down,    vela::images::nav_left,
                                  vela::images::nav_right, vela::images::nav_up_on,   vela::images::nav_down_on,
                                  vela::images::nav_left_on, vela::images::nav_right_on};
  // The bitmaps are kept past the loop because the checks at the end read their pixels again; the
  // memory devices are needed for one copy each.
  std::vector<std::unique_ptr<VDrawBitmap>> arrowBitmaps;
  for (int i = 0; i < 8; ++i) {
    arrowBitmaps.push_back(std::make_unique<VDrawBitmap>(const_cast<char**>(arrows[i]), 16, 16, false));
    VDrawMemoryDevice memory(d.GetDevice(), arrowBitmaps.back().get());
    // Four arrows per row, the "on" images in the second. For i = 6 the column is 2 and the row 1,
    // which gives (440, 28). The step of 20 leaves 4 pixels between images.
    d.DrawMemory(&memory, Pt(400 + (i % 4) * 20, 8 + (i / 4) * 20), Rect(0, 0, 16, 16));
  }

  // Shapes, each in its 50-pixel cell on the row y = 60 .. 110.
  Pen(d, C(kColourWhite));
  Brush(d, C(kColourSkyBlue));
  d.FillRect(10, 60, 50, 100);
  Pen(d, C(kColourYellow));
  d.DrawRect(60, 60, 100, 100);
  Brush(d, C(kColourGreen));
  d.FillRoundedRect(110, 60, 150, 100, 12, 12);
  Pen(d, C(kColourOrange));
  d.DrawRoundedRect(160, 60, 200, 100, 12, 12);
  Brush(d, C(kColourMagenta));
  d.FillEllipse(210, 60, 250, 100);
  Pen(d, C(kColourCyan));
  d.DrawEllipse(260, 60, 300, 100);
  Brush(d, C(kColourRed));
  d.FillPie(310, 60, 350, 100, 30, 300);
  Brush(d, C(kColourLavender));
  d.FillChord(360, 60, 400, 100, 30, 240);
  Pen(d, C(kColourLime), 2);
  Pt zigzag[5] = {{410, 100}, {420, 60}, {430, 100}, {440, 60}, {450, 100}};
  d.DrawPoly(zigzag, 5);
  Brush(d, C(kColourStraw));
  Pt star[5] = {{480, 58}, {492, 100}, {460, 74}, {500, 74}, {468, 100}};
  // The star's outline crosses itself and winds twice around its middle. The winding rule fills
  // that middle; an even-odd fill would leave it open and the check at (480, 80) would find the
  // background.
  d.SetFillMode(WindingRule);
  d.FillPoly(star, 5);
  Pen(d, C(kColourWhite));
  for (int i = 0; i < 10; ++i) d.DrawPoint(10 + i * 4, 112);
  Pen(d, C(kColourCream), 1, true);
  d.DrawLine(60, 112, 200, 112);
  Pen(d, C(kColourChartreuse), 3);
  d.DrawLine(210, 112, 350, 112);
  Pen(d, C(kColourWhite));
  d.SetLogic(1);
  Brush(d, C(kColourBlue));
  d.FillRect(360, 106, 500, 118);  // xor over the grey
  // Without this the xor would stay on, and the swatches would be mixed with the grey beneath them
  // instead of showing their table colours.
  d.SetLogic(15);

  // Fonts: the sizes the editor uses.
  struct Sample {
    int size;
    bool bold;
  };
  const Sample samples[] = {{7, false}, {8, false}, {10, false}, {10, true}, {24, true}};
  std::vector<std::unique_ptr<VDrawFont>> fonts;
  int y = 128;
  for (const Sample& s : samples) {
    fonts.push_back(std::make_unique<VDrawFont>(s.size, s.bold, false, false, nullptr));
    d.SetFont(fonts.back().get());
    d.SetTextColour(C(kColourWhite), false);
    VDrawing::Text line;
    if (s.size < 24) {
      line.Append(64, "%d%s  Quillon routes notes 0123456789", s.size, s.bold ? " bold" : "");
    } else {
      line.Append(64, "%d bold  Quillon", s.size);
    }
    d.DrawText(line, 10, y);
    // Text hangs below its y, so a line's full height plus a gap of 4 gives the next top. The size
    // 7 font has ascent 7 and descent 1, so the second line starts at 128 + 12 = 140.
    y += fonts.back()->Ascent() + fonts.back()->Descent() + 4;
  }
  // Both indices follow the order of samples: 0 is size 7 and 3 is bold size 10. The fonts vector
  // stays the owner.
  VDrawFont* small = fonts[0].get();
  VDrawFont* label = fonts[3].get();

  // Label alignment in framed boxes, and a label rectangle.
  const int flags[3] = {0x1, 0x0, 0x4};
  // Each box is 110 wide and starts 120 after the one before, so i = 1 spans x = 130 to 240 and
  // holds the centred text.
  for (int i = 0; i < 3; ++i) {
    const Rect box(10 + i * 120, 260, 120 + i * 120, 284);
    Pen(d, C(kColourSlate));
    d.DrawRect(box);
    d.SetFont(label);
    d.SetTextColour(C(kColourSand), false);
    d.DrawLabel(i == 0 ? "left" : i == 1 ? "centred" : "right", box, flags[i], Pt(0, 0));
  }
  d.SetTextColour(C(kColourWhite), false);
  d.DrawLabelRect("label rect", Rect(370, 260, 490, 284), C(kColourMidGreen), Pt(0, 0));

  // The matrix's captions: horizontal, and vertical by rotation at 270 degrees; a vertical label and a
  // turn by 45 degrees.
  d.SetFont(label);
  d.SetTextColour(C(kColourWhite), false);
  d.DrawText("I N P O R T S", 350, 300);
  Pen(d, C(kColourGrey90));
  d.DrawRect(Rect(540, 60, 560, 260));
  // This has to follow the frame's pen, since rotated text takes the foreground current at the
  // call. The caption check counts pixels of this colour, which differs from the frame's.
  d.SetTextColour(C(kColourSand), false);
  d.DrawRotatedText("O U T P O R T S", Rect(540, 60, 560, 260), 270, 0, Pt(0, 0));
  d.SetTextColour(C(kColourLime), false);
  d.DrawVerticalLabel("vertical", Rect(570, 60, 600, 260), 0, 0x2, Pt(0, 0), false, false, nullptr);
  d.SetTextColour(C(kColourCyan), false);
  d.DrawRotatedText("Quillon", Rect(470, 300, 610, 400), 45, 0, Pt(0, 0));

  // Pixel digits in a context of default line attributes.
  d.SetFont(small);
  // These two calls change the device's graphics context directly, past the drawing's own setters.
  // Width 0 is X's thin one-pixel line.
  XSetLineAttributes(display, d.GetDevice()->Get(), 0, LineSolid, CapButt, JoinMiter);
  XSetForeground(display, d.GetDevice()->Get(), static_cast<unsigned long>(C(kColourYellow)));
  for (int digit = 0; digit < 10; ++digit) d.DrawPixelNumber(10 + digit * 8, 316, digit);

  // The colour table.
  for (int i = 0; i < 29; ++i) {
    Brush(d, C(i));
    // Each swatch is 16 pixels wide in a step of 20, and its black frame lies one pixel outside,
    // so the frame leaves the centre untouched for the check.
    d.FillRect(10 + i * 20, 400, 26 + i * 20, 416);
    Pen(d, C(kColourBlack));
    d.DrawRect(9 + i * 20, 399, 27 + i * 20, 417);
  }
  // X does not guarantee the contents of covered window parts when they are read back, so the
  // window is brought to the top first.
  XRaiseWindow(display, window);
  Pixels shown = Read(window, kWidth, kHeight);

  const char* path = std::getenv("QUILLON_DRAW_SHOWCASE");
  // A failed save is reported but does not stop the test, so the pixel checks still run.
  EXPECT_TRUE(SavePng(window, kWidth, kHeight, path ? path : quillon::test::OutputPath("draw-showcase.png")));

  // The images are copied pixel for pixel.
  Pixels logoPixels = BitmapPixels(logo);
  // The offset (10, 8) repeats where the logo was drawn. The assertion ends the test at the first
  // wrong pixel instead of reporting up to 364 * 34 = 12376 of them.
  for (int yy = 0; yy < 34; ++yy)
    for (int xx = 0; xx < 364; ++xx) ASSERT_EQ(shown.At(10 + xx, 8 + yy), logoPixels.At(xx, yy)) << xx << "," << yy;
  for (int i = 0; i < 8; ++i) {
    Pixels arrow = BitmapPixels(*arrowBitmaps[static_cast<std::size_t>(i)]);
    for (int yy = 0; yy < 16; ++yy)
      for (int xx = 0; xx < 16; ++xx)
        ASSERT_EQ(shown.At(400 + (i % 4) * 20 + xx, 8 + (i / 4) * 20 + yy), arrow.At(xx, yy)) << "arrow " << i;
  }
  // Shapes, text and swatches are where they were drawn.
  EXPECT_EQ(shown.At(30, 80), static_cast<unsigned long>(C(kColourSkyBlue)));
  // x = 60 is the outline's left edge, while (80, 80) is its unfilled middle.
  EXPECT_EQ(shown.At(60, 80), static_cast<unsigned long>(C(kColourYellow)));
  EXPECT_EQ(shown.At(80, 80), static_cast<unsigned long>(C(kColourPanel)));
  EXPECT_EQ(shown.At(230, 80), static_cast<unsigned long>(C(kColourMagenta)));
  EXPECT_EQ(shown.At(480, 80), static_cast<unsigned long>(C(kColourStraw)));
  int caption = 0;
  for (int yy = 60; yy < 260; ++yy)
    for (int xx = 540; xx < 560; ++xx)
      caption += shown.At(xx, yy) == static_cast<unsigned long>(C(kColourSand)) ? 1 : 0;
  // Glyph shapes depend on the server's font, so this asks for a minimum of text pixels among the
  // 20 * 200 = 4000 in the frame.
  EXPECT_GT(caption, 60);
  for (int i = 0; i < 29; ++i) EXPECT_EQ(shown.At(18 + i * 20, 408), static_cast<unsigned long>(C(i))) << i;
}

}  // namespace
