// The drawing context every control owns: a drawing device (drawable + graphics context), the control's
// colour scheme, the current pen, brush and font, and the primitives the widgets draw with.
// Threads: one thread at a time, the one holding the GUI lock (VGuiLock.h: event handling, timer ticks and
// idle calls take it, and the widgets' drawing operations take it themselves); nothing here locks. No operation reports errors: without a display, device or graphics
// context, with a null array, missing font or empty text, an operation draws nothing.
#pragma once

#include "data/datastring.h"
#include "gui/core/VGeometry.h"

class VGlobals;

struct _XGC;  // Xlib's graphics context (GC)

namespace vela::gui {
class VControl;
}

namespace vela::gui::context {

class VDrawDevice;
class VDrawPen;
class VDrawBrush;
class VDrawFont;
class VDrawBitmap;
class VDrawBitmapMask;
class VDrawImage;
class VDrawPath;

// Alignment flags of the label operations; neither of a pair centres on that axis.
enum VAlign : int {
  kAlignLeft = 0x1,
  kAlignTop = 0x2,
  kAlignRight = 0x4,
  kAlignBottom = 0x8,
};

class VDrawing {
 public:
  using Point = vela::math::geom::Point<int, 2>;
  using Rectangle = vela::math::geom::Rectangle<int, 2>;
  using Text = vela::data::datastring<32, char>;

  // A window device on the control's window with a fresh graphics context (no device without a control).
  VDrawing(vela::gui::VControl* control, VGlobals* globals);
  // Draws on a device made by the caller; the drawing owns it from here on (tests, off-window drawing).
  VDrawing(VDrawDevice* ownedDevice, VGlobals* globals);
  virtual ~VDrawing();
  VDrawing(const VDrawing&) = delete;
  VDrawing& operator=(const VDrawing&) = delete;

  virtual VDrawDevice* GetDevice();
  // The caller keeps ownership of the device it puts in and must put the previous one back.
  virtual void SetDevice(VDrawDevice* device);
  // Re-targets onto control's window (a new window device); the colours are copied from `from` when given.
  virtual void InitDrawing(vela::gui::VControl* control, VDrawing* from);
  // Deletes the device.
  virtual void CleanDrawing();

  virtual void SetColours(int background, int backgroundOn, int parentBackground, int foreground, int foregroundOn,
                          int text, int textActive);
  virtual void SetBackgroundColour(bool on);
  virtual void SetBackgroundColour(int pixel);
  virtual void SetBackground(int pixel, bool on);
  virtual void SetBackgroundMode(bool transparent);
  virtual int GetBackgroundColour();
  virtual int GetParentBackgroundColour();
  virtual void SetForegroundColour(bool on);
  virtual int GetForegroundColour();
  virtual int GetFrameColour(bool enabled, bool active);
  virtual void SetFrameColour(int enabled, int active, int disabled);
  virtual void SetFillMode(int rule);
  virtual int GetFillMode();
  virtual void SetFillStyle(int style);
  virtual int GetFillStyle();
  virtual void SetLogic(int code);

  // Fills r in the parent background (parent true) or the background, with the shared pen and brush of
  // that colour. Nothing without globals.
  virtual void DrawBackground(const Rectangle& r, bool parent);

  virtual void DrawPoint(int x, int y);
  virtual void DrawPoint(const Point& p);
  virtual void DrawLine(int x1, int y1, int x2, int y2);
  virtual void DrawLine(const Point& a, const Point& b);
  // Outline on the outermost pixels of the area FillRect fills.
  virtual void DrawRect(int x1, int y1, int x2, int y2);
  virtual void DrawRect(const Point& a, const Point& b);
  virtual void DrawRect(const Rectangle& r);
  virtual void DrawRoundedRect(int x1, int y1, int x2, int y2, int ellipseWidth, int ellipseHeight);
  virtual void DrawRoundedRect(const Point& a, const Point& b, int ellipseWidth, int ellipseHeight);
  virtual void DrawRoundedRect(const Rectangle& r, int ellipseWidth, int ellipseHeight);

  // Text with its top at y (baseline y + ascent).
  virtual void DrawText(const char* text, int x, int y);
  virtual void DrawText(const char* text, const Point& p);
  virtual void DrawText(Text& text, int x, int y);
  virtual void DrawText(Text& text, const Point& p);
  // Text aligned in r (moved by offset) by the alignment flags.
  virtual void DrawLabel(const char* text, Rectangle r, int flags, const Point& offset);
  virtual void DrawLabel(const Text& text, Rectangle r, int flags, const Point& offset);
  // Fills r with pixel and centres the text in it, drawn in the normal text colour.
  virtual void DrawLabelRect(const char* text, const Rectangle& r, int pixel, const Point& offset);
  virtual void DrawLabelRect(const Text& text, const Rectangle& r, int pixel, const Point& offset);
  // Text turned by angle degrees (counter-clockwise) through a 1-bit stipple, aligned in r by flags.
  virtual void DrawRotatedText(const char* text, Rectangle r, int angle, int flags, const Point& offset);
  virtual void DrawRotatedText(const Text& text, Rectangle r, int angle, int flags, const Point& offset);
  // Text turned by 90 degrees (reading bottom to top); mode, both bools and the last text have no effect.
  virtual void DrawVerticalLabel(const char* text, Rectangle r, int mode, int flags, const Point& offset, bool a,
                                 bool b, const char* extra);
  virtual void DrawVerticalLabel(const Text& text, Rectangle r, int mode, int flags, const Point& offset, bool a,
                                 bool b, const char* extra);
  // One digit 0..9 in 1-pixel segments in the cell at (x, y); any other value draws nothing.
  virtual void DrawPixelNumber(int x, int y, int digit);
  virtual void DrawPixelNumber(Point& p, int digit);
  virtual void DrawVerticalPixelNumber(int x, int y, int digit, bool up);
  virtual void DrawVerticalPixelNumber(Point& p, int digit, bool up);
  virtual void DrawPixelLabel(const char* text, int x, int y);
  virtual void DrawVerticalPixelLabel(const char* text, int x, int y, bool up);

  virtual void DrawEllipse(int x1, int y1, int x2, int y2);
  virtual void DrawChord(int x1, int y1, int x2, int y2, int start, int extent);
  virtual void DrawPie(int x1, int y1, int x2, int y2, int start, int extent);
  virtual void DrawArc(int x1, int y1, int x2, int y2, int start, int extent);
  virtual void DrawBezier(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
  // Open polyline; nothing for a null array or n <= 1.
  virtual void DrawPoly(Point* points, int n);

  // Fills x1 .. x2 - 1, y1 .. y2 - 1.
  virtual void FillRect(int x1, int y1, int x2, int y2);
  virtual void FillRect(const Point& a, const Point& b);
  virtual void FillRect(const Rectangle& r);
  virtual void FillRoundedRect(int x1, int y1, int x2, int y2, int ellipseWidth, int ellipseHeight);
  virtual void FillRoundedRect(const Point& a, const Point& b, int ellipseWidth, int ellipseHeight);
  virtual void FillRoundedRect(const Rectangle& r, int ellipseWidth, int ellipseHeight);
  virtual void FillEllipse(int x1, int y1, int x2, int y2);
  virtual void FillChord(int x1, int y1, int x2, int y2, int start, int extent);
  virtual void FillPie(int x1, int y1, int x2, int y2, int start, int extent);
  // Filled non-convex polygon with the current fill rule; nothing for a null array or n <= 1.
  virtual void FillPoly(Point* points, int n);

  virtual void PathStart();
  virtual void PathStroke(VDrawPath* path);
  virtual void PathFill(VDrawPath* path);
  virtual void PathStrokeFill(VDrawPath* path);
  virtual void PathEnd();

  virtual void DrawBitmap(VDrawBitmap* bitmap, int x1, int y1, int x2, int y2, bool stretch, VDrawBitmapMask* mask);
  virtual void DrawBitmap(VDrawBitmap* bitmap, const Rectangle& r, bool stretch, VDrawBitmapMask* mask);
  // Copies (x1, y1)-(x2, y2) of the source device's drawable to (x, y) here, with the source's graphics
  // context. The extra arguments of the variants have no effect (the copy is never masked).
  virtual void DrawMemory(VDrawDevice* source, int x, int y, int x1, int y1, int x2, int y2);
  virtual void DrawMemory(VDrawDevice* source, const Point& to, const Rectangle& from);
  virtual void DrawMemory(VDrawDevice* source, int x, int y, int x1, int y1, int x2, int y2, unsigned char alpha);
  virtual void DrawMemory(VDrawDevice* source, const Point& to, const Rectangle& from, unsigned char alpha);
  virtual void DrawMemory(VDrawDevice* source, int x, int y, int x1, int y1, int x2, int y2, int mode,
                          VDrawBitmapMask* mask);
  virtual void DrawMemory(VDrawDevice* source, const Point& to, const Rectangle& from, int mode,
                          VDrawBitmapMask* mask);
  // Puts the area src of the image at (dst.x1, dst.y1).
  virtual void DrawImage(VDrawImage* image, const Rectangle& src, const Rectangle& dst);

  // The last of pen and brush set decides the foreground of the next primitive.
  void SetPen(VDrawPen* pen);
  void SetBrush(VDrawBrush* brush);
  void SetFont(VDrawFont* font);
  void SetTextColour(int pixel, bool active);
  int GetTextColour(bool active);

  VDrawFont* GetFont() const { return font; }
  VDrawBrush* GetBrush() const { return brush; }
  vela::gui::VControl* GetControl() const { return control; }
  VGlobals* GetGlobals() const { return globals; }
  int GetLogic() const { return logic; }
  int GetPreviousFillMode() const { return previousFillMode; }

  // Any DrawLabel flag combination: where the text's baseline starts in r (already moved by the offset).
  static Point LabelOrigin(const Rectangle& r, int flags, int textWidth, int ascent, int descent);

 private:
  void InitColours();
  void SetForegroundPixel(int pixel);

  VDrawDevice* device;
  vela::gui::VControl* control;
  VGlobals* globals;
  VDrawFont* font;
  VDrawBrush* brush;
  int background;
  int parentBackground;
  int backgroundOn;
  int backgroundOff;
  int foreground;
  int foregroundOn;
  int foregroundOff;
  int textColour;
  int textColourActive;
  int frameColour;
  int frameColourDisabled;
  int frameColourActive;
  int fillMode;
  int previousFillMode;
  int fillStyle;
  int logic;
  // The graphics context solidPenGc holds a solid pen of width 1 (set by SetPen). Its horizontal and
  // vertical lines and its rectangle outlines are drawn as zero-width lines, which cover the very same
  // pixels and which the server draws far faster than 1-pixel wide lines (the grid outlines thousands of
  // cells); penThinned: the context's width is 0 for that now, and other lines set it back to 1 first.
  void ThinPen(bool thin);
  _XGC* solidPenGc = nullptr;
  bool penThinned = false;
};

}  // namespace vela::gui::context
