// Text of VDrawing: plain and aligned text, rotated and vertical text through 1-bit stipples, pixel digits.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "gui/context/VBitImage.h"
#include "gui/context/VDrawFont.h"
#include "gui/context/VDrawTarget.h"
#include "gui/context/VDrawing.h"

namespace vela::gui::context {

namespace {

// The text methods ask this before they touch the server. DrawRotatedText hands the metrics to
// XTextExtents unchecked, so a font without them has to stop here; null and empty text draw
// nothing.
bool CanDraw(const VDrawFont* font, const char* text) { return font && font->Metrics() && text && *text; }

int Length(const char* text) { return static_cast<int>(std::strlen(text)); }

// Draws text at baseline into a fresh 1-bit image of width x height (ink = 1) and reads it back.
VBitImage RenderText(const VDrawTarget& t, const VDrawFont* font, const char* text, int width, int height,
                     int baseline) {
  // A pixmap with a zero side is a protocol error, so an empty image goes back before the server
  // is asked for anything.
  VBitImage image(width, height);
  if (image.Empty()) return image;
  Pixmap pixmap = XCreatePixmap(t.display, t.drawable, static_cast<unsigned>(width), static_cast<unsigned>(height), 1);
  GC gc = XCreateGC(t.display, pixmap, 0, nullptr);
  // A new pixmap has undefined contents and XDrawString touches only the glyph pixels, so the
  // whole area is set to 0 first; otherwise stray bits would read back as ink.
  XSetForeground(t.display, gc, 0);
  XFillRectangle(t.display, pixmap, gc, 0, 0, static_cast<unsigned>(width + 1), static_cast<unsigned>(height + 1));
  XSetForeground(t.display, gc, 1);
  XSetFont(t.display, gc, font->Id());
  XDrawString(t.display, pixmap, gc, 0, baseline, text, Length(text));
  XImage* read = XGetImage(t.display, pixmap, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 1,
                           XYPixmap);
  // XGetImage may return null. The image then goes back blank and the GC and pixmap are still
  // freed below.
  if (read) {
    // Read pixel by pixel: the server's own bit and byte order need not be most significant first.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (XGetPixel(read, x, y) & 1) image.Set(x, y);
      }
    }
    XDestroyImage(read);
  }
  XFreeGC(t.display, gc);
  XFreePixmap(t.display, pixmap);
  return image;
}

// Where an image of width x height goes in r by the alignment flags.
VDrawing::Point PlaceInRect(const VDrawing::Rectangle& r, int flags, int width, int height) {
  // Centring is the default on both axes, and left wins over right, top over bottom, when both
  // flags are set. With r from 10 to 50 and a width of 16, x is 10 + (40 - 16) / 2 = 22, or 34
  // aligned right. An image wider than r hangs over on both sides: width 50 gives x = 5.
  int x = r.x1 + (r.x2 - r.x1 - width) / 2;
  if (flags & kAlignLeft) {
    x = r.x1;
  } else if (flags & kAlignRight) {
    x = r.x2 - width;
  }
  int y = r.y1 + (r.y2 - r.y1 - height) / 2;
  if (flags & kAlignTop) {
    y = r.y1;
  } else if (flags & kAlignBottom) {
    y = r.y2 - height;
  }
  return VDrawing::Point(x, y);
}

// Fills the image's set bits at (x, y) through a stipple, in the device's current function and foreground.
void FillStipple(const VDrawTarget& t, const VBitImage& image, int x, int y) {
  // As in RenderText, a zero-sized pixmap must not be requested.
  if (image.Empty()) return;
  const auto w = static_cast<unsigned>(image.width);
  const auto h = static_cast<unsigned>(image.height);
  Pixmap stipple = XCreatePixmap(t.display, t.drawable, w, h, 1);
  GC bitGc = XCreateGC(t.display, stipple, 0, nullptr);
  std::vector<uint8_t> bits = image.bits;  // XPutImage takes a non-const buffer
  XImage* ximage = XCreateImage(t.display, nullptr, 1, XYBitmap, 0, reinterpret_cast<char*>(bits.data()), w, h, 8,
                                image.bytesPerRow);
  if (ximage) {
    // XCreateImage fills in the display's own orders. The rows here are most significant bit
    // first, so both fields are set before XPutImage, which converts to what the server expects.
    ximage->byte_order = MSBFirst;
    ximage->bitmap_bit_order = MSBFirst;
    // An XYBitmap image is put with the GC's foreground for 1 bits and its background for 0 bits.
    // A new GC has foreground 0 and background 1, which would invert the glyphs.
    XSetForeground(t.display, bitGc, 1);
    XSetBackground(t.display, bitGc, 0);
    XPutImage(t.display, stipple, bitGc, ximage, 0, 0, 0, 0, w, h);
    // XDestroyImage frees the data pointer along with the structure, so it has to be null by then
    // or the vector's memory would be freed twice.
    ximage->data = nullptr;  // the buffer belongs to the vector
    XDestroyImage(ximage);

    // The stipple settings go into a temporary GC, so the device's own GC keeps its fill style and
    // origin for later drawing.
    GC copy = XCreateGC(t.display, t.drawable, 0, nullptr);
    XCopyGC(t.display, t.gc, GCFunction | GCPlaneMask | GCForeground | GCBackground, copy);
    XSetFillStyle(t.display, copy, FillStippled);
    XSetStipple(t.display, copy, stipple);
    // A stipple repeats from its origin, by default the drawable's corner. Moving the origin to
    // (x, y) puts the image's first bit on the rectangle's first pixel; otherwise the text would
    // appear shifted and wrapped around. FillStippled leaves pixels under 0 bits as they are.
    XSetTSOrigin(t.display, copy, x, y);
    XFillRectangle(t.display, t.drawable, copy, x, y, w, h);
    XFreeGC(t.display, copy);
  }
  XFreeGC(t.display, bitGc);
  XFreePixmap(t.display, stipple);
}

}  // namespace

// Gives the point XDrawString wants: the left end of the baseline, not the top left corner. With r
// from 0 to 20 in y, ascent 11 and descent 3, the baseline is 11 at the top, 17 at the bottom and
// 5 + 10 - 1 = 14 centred; the descent plays no part in the centred case.
VDrawing::Point VDrawing::LabelOrigin(const Rectangle& r, int flags, int textWidth, int ascent, int descent) {
  int baseline;
  if (flags & kAlignTop) {
    baseline = r.y1 + ascent;
  } else if (flags & kAlignBottom) {
    baseline = r.y2 - descent;
  } else {
    baseline = r.y1 + (ascent >> 1) + ((r.y2 - r.y1) >> 1) - 1;
  }
  int start;
  if (flags & kAlignLeft) {
    start = r.x1;
  } else if (flags & kAlignRight) {
    start = r.x2 - textWidth;
  } else {
    // Both halves are rounded down separately, so an odd text width can land one pixel away from
    // what PlaceInRect gives: for r from 0 to 100 and a width of 31 this is 50 - 15 = 35, not 34.
    start = r.x1 + ((r.x2 - r.x1) >> 1) - (textWidth >> 1);
  }
  return Point(start, baseline);
}

// The caller's y is the top of the text line; adding the ascent turns it into the baseline that
// XDrawString expects.
void VDrawing::DrawText(const char* text, int x, int y) {
  VDrawTarget t(device);
  if (!t || !CanDraw(font, text)) return;
  XDrawString(t.display, t.drawable, t.gc, x, y + font->Ascent(), text, Length(text));
}

void VDrawing::DrawText(const char* text, const Point& p) { DrawText(text, p.x, p.y); }

void VDrawing::DrawText(Text& text, int x, int y) {
  if (!text.Empty()) DrawText(text.Text(), x, y);
}

void VDrawing::DrawText(Text& text, const Point& p) { DrawText(text, p.x, p.y); }

// r is a copy, so moving it by offset leaves the caller's rectangle alone. The offset is applied
// here and not in LabelOrigin, which works on the final rectangle.
void VDrawing::DrawLabel(const char* text, Rectangle r, int flags, const Point& offset) {
  VDrawTarget t(device);
  if (!t || !CanDraw(font, text)) return;
  const int length = Length(text);
  r = Rectangle(r.x1 + offset.x, r.y1 + offset.y, r.x2 + offset.x, r.y2 + offset.y);
  const Point origin = LabelOrigin(r, flags, font->TextWidth(text, length), font->Ascent(), font->Descent());
  XDrawString(t.display, t.drawable, t.gc, origin.x, origin.y, text, length);
}

void VDrawing::DrawLabel(const Text& text, Rectangle r, int flags, const Point& offset) {
  DrawLabel(text.Text(), r, flags, offset);
}

// The fill comes first because it would cover the text. Flags of 0 centre the label both ways. The
// foreground is left at textColour, even when the text is empty and only the rectangle is drawn.
void VDrawing::DrawLabelRect(const char* text, const Rectangle& r, int pixel, const Point& offset) {
  SetForegroundPixel(pixel);
  FillRect(r);
  // Text in the fill colour would not show: it takes the normal text colour.
  SetForegroundPixel(textColour);
  DrawLabel(text, r, 0, offset);
}

void VDrawing::DrawLabelRect(const Text& text, const Rectangle& r, int pixel, const Point& offset) {
  DrawLabelRect(text.Text(), r, pixel, offset);
}

// Renders the text upright into a 1-bit image, rotates the bits and fills them through a stipple,
// so only the glyph pixels change on the device. Whole turns are removed first: 450 becomes 90 and
// -360 becomes 0, while -90 stays negative and goes to RotateBits as it is.
void VDrawing::DrawRotatedText(const char* text, Rectangle r, int angle, int flags, const Point& offset) {
  VDrawTarget t(device);
  if (!t || !CanDraw(font, text)) return;
  while (angle >= 360) angle -= 360;
  while (angle <= -360) angle += 360;
  // Upright text needs no stipple. r is still unmoved here, since DrawLabel adds the offset
  // itself; moving it earlier would apply the offset twice.
  if (angle == 0) {
    DrawLabel(text, r, flags, offset);
    return;
  }
  // One pixel more on each side matches the two extra columns and rows given to the source image
  // below, so centred text keeps its place.
  r = Rectangle(r.x1 - 1, r.y1 - 1, r.x2 + 1, r.y2 + 1);
  int direction = 0, ascent = 0, descent = 0;
  XCharStruct overall{};
  XTextExtents(font->Metrics(), text, Length(text), &direction, &ascent, &descent, &overall);
  const int cI = overall.width + 2;
  const int rI = ascent + descent + 2;
  VBitImage source = RenderText(t, font, text, cI, rI, ascent);
  VBitImage turned = RotateBits(source, angle);
  r = Rectangle(r.x1 + offset.x, r.y1 + offset.y, r.x2 + offset.x, r.y2 + offset.y);
  // The rotated image's own size is used for placement, since turning the text changes the box it
  // needs.
  const Point at = PlaceInRect(r, flags, turned.width, turned.height);
  FillStipple(t, turned, at.x, at.y);
  // The stipple was drawn in the foreground current at the call; the device goes on in the text colour.
  SetForegroundPixel(textColour);
}

void VDrawing::DrawRotatedText(const Text& text, Rectangle r, int angle, int flags, const Point& offset) {
  DrawRotatedText(text.Text(), r, angle, flags, offset);
}

// Like DrawRotatedText but for a fixed quarter turn, with no margin around the text and no change
// of the foreground afterwards. The unnamed parameters have no effect.
void VDrawing::DrawVerticalLabel(const char* text, Rectangle r, int, int flags, const Point& offset, bool, bool,
                                 const char*) {
  VDrawTarget t(device);
  if (!t || !CanDraw(font, text)) return;
  const int width = font->TextWidth(text, Length(text));
  const int height = font->Ascent() + font->Descent();
  if (width <= 0 || height <= 0) return;
  VBitImage turned = TurnQuarterLeft(RenderText(t, font, text, width, height, font->Ascent()));
  r = Rectangle(r.x1 + offset.x, r.y1 + offset.y, r.x2 + offset.x, r.y2 + offset.y);
  // A quarter turn swaps width and height, so alignment goes by the turned image and not by the
  // measured text.
  const Point at = PlaceInRect(r, flags, turned.width, turned.height);
  FillStipple(t, turned, at.x, at.y);
}

void VDrawing::DrawVerticalLabel(const Text& text, Rectangle r, int mode, int flags, const Point& offset, bool a,
                                 bool b, const char* extra) {
  DrawVerticalLabel(text.Text(), r, mode, flags, offset, a, b, extra);
}

// Draws a digit as a seven-segment figure, without any font. The columns run from x + 1 to x + 5
// and the rows from y + 3 to y + 9, with the middle bar halfway at y + 6.
void VDrawing::DrawPixelNumber(int x, int y, int digit) {
  const int left = x + 1, right = x + 5, top = y + 3, middle = y + 6, bottom = y + 9;
  // One bit for each stroke. A side is either one full line or an upper or lower half that meets
  // the middle bar.
  enum : unsigned {
    kTop = 1u << 0,
    kMiddle = 1u << 1,
    kBottom = 1u << 2,
    kLeftFull = 1u << 3,
    kLeftUpper = 1u << 4,
    kLeftLower = 1u << 5,
    kRightFull = 1u << 6,
    kRightUpper = 1u << 7,
    kRightLower = 1u << 8,
  };
  // Indexed by the digit. For 2 at (0, 0) the strokes are the top (1,3)-(5,3), right upper
  // (5,3)-(5,6), middle (1,6)-(5,6), left lower (1,6)-(1,9) and bottom (1,9)-(5,9).
  static const unsigned segments[10] = {
      kTop | kLeftFull | kRightFull | kBottom,
      0,  // digit 1 has its own narrow form
      kTop | kRightUpper | kMiddle | kLeftLower | kBottom,
      kTop | kRightFull | kMiddle | kBottom,
      kLeftUpper | kMiddle | kRightFull,
      kTop | kLeftUpper | kMiddle | kRightLower | kBottom,
      kTop | kLeftFull | kMiddle | kRightLower | kBottom,
      kTop | kRightFull,
      kTop | kLeftFull | kMiddle | kRightFull | kBottom,
      kTop | kLeftUpper | kMiddle | kRightFull | kBottom,
  };
  // Anything but a single decimal digit draws nothing; the check has to come before the table is
  // indexed.
  if (digit < 0 || digit > 9) return;
  // A short flag and a stem in the centre column, x + 3, instead of strokes at the sides.
  if (digit == 1) {
    DrawLine(x + 2, top, x + 3, top);
    DrawLine(x + 3, top, x + 3, bottom);
    return;
  }
  const unsigned s = segments[digit];
  if (s & kTop) DrawLine(left, top, right, top);
  if (s & kMiddle) DrawLine(left, middle, right, middle);
  if (s & kBottom) DrawLine(left, bottom, right, bottom);
  if (s & kLeftFull) DrawLine(left, top, left, bottom);
  if (s & kLeftUpper) DrawLine(left, top, left, middle);
  if (s & kLeftLower) DrawLine(left, middle, left, bottom);
  if (s & kRightFull) DrawLine(right, top, right, bottom);
  if (s & kRightUpper) DrawLine(right, top, right, middle);
  if (s & kRightLower) DrawLine(right, middle, right, bottom);
}

// The coordinates are passed by value, so p does not advance; a caller that writes several digits
// moves it itself.
void VDrawing::DrawPixelNumber(Point& p, int digit) { DrawPixelNumber(p.x, p.y, digit); }

void VDrawing::DrawVerticalPixelNumber(int, int, int, bool) {}

void VDrawing::DrawVerticalPixelNumber(Point& p, int digit, bool up) { DrawVerticalPixelNumber(p.x, p.y, digit, up); }

void VDrawing::DrawPixelLabel(const char*, int, int) {}

void VDrawing::DrawVerticalPixelLabel(const char*, int, int, bool) {}

}  // namespace vela::gui::context
