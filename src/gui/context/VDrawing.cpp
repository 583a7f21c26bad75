// Construction, colours, pens and brushes, shapes and copies of VDrawing (text is in VDrawingText.cpp).
#include "gui/context/VDrawing.h"

#include <X11/Xlib.h>
#include <X11/Xmu/Drawing.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "gui/context/VColour.h"
#include "gui/context/VDrawBrush.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawFont.h"
#include "gui/context/VDrawImage.h"
#include "gui/context/VDrawPen.h"
#include "gui/context/VDrawTarget.h"
#include "gui/core/VControl.h"
#include "gui/resources/VStaticData.h"

namespace vela::gui::context {

namespace {

// One past the last table index, so LogicFunction answers it with GXcopy, the function a fresh
// graphics context already has.
constexpr int kDefaultLogic = 15;  // GXcopy

// Maps the drawing's own logic codes, which are numbered differently from X's, to X functions:
// code 1 gives GXxor and code 2 GXinvert, while -1, 15 and anything larger fall back to GXcopy.
int LogicFunction(int code) {
  static const int functions[15] = {GXclear,        GXxor,  GXinvert, GXorReverse, GXandReverse,
                                    GXand,          GXor,   GXandInverted, GXnoop, GXnor,
                                    GXequiv,        GXcopyInverted, GXorInverted, GXnand, GXset};
  return code >= 0 && code < 15 ? functions[code] : GXcopy;
}

// Shared by InitColours and SetColours so that both give disabled frames the same grey.
int DisabledFrameColour() { return VCOL(138, 145, 150); }

}  // namespace

// Without a control the device gets drawable 0, which makes VDrawTarget false, so the primitives
// return without an Xlib call.
VDrawing::VDrawing(vela::gui::VControl* control, VGlobals* globals)
    : device(new VDrawDevice(control ? control->GetWindow() : 0)), control(control), globals(globals) {
  InitColours();
}

VDrawing::VDrawing(VDrawDevice* ownedDevice, VGlobals* globals)
    : device(ownedDevice), control(nullptr), globals(globals) {
  InitColours();
}

// A virtual call in a destructor runs this class's CleanDrawing, not an override. It deletes
// whichever device is installed, so one lent through SetDevice must be swapped out before this
// point.
VDrawing::~VDrawing() { CleanDrawing(); }

// Sets fields only and sends nothing to X, so it works without a display. The fill and logic
// values must match the defaults of a new graphics context, because nothing here applies them.
void VDrawing::InitColours() {
  font = nullptr;
  brush = nullptr;
  const int black = VCOL(0, 0, 0);
  const int white = VCOL(255, 255, 255);
  background = backgroundOn = backgroundOff = parentBackground = black;
  frameColour = frameColourActive = black;
  foreground = foregroundOn = foregroundOff = white;
  textColour = textColourActive = white;
  frameColourDisabled = DisabledFrameColour();
  fillMode = previousFillMode = EvenOddRule;  // the X defaults of a fresh graphics context
  fillStyle = FillSolid;
  logic = kDefaultLogic;
}

VDrawDevice* VDrawing::GetDevice() { return device; }

void VDrawing::SetDevice(VDrawDevice* fresh) {
  // Must run before device changes: ThinPen reaches the graphics context through device, and the
  // old one would otherwise be left at width 0.
  ThinPen(false);  // the device keeps the pen it was given
  device = fresh;
  solidPenGc = nullptr;  // the new device's line attributes are not known here
}

void VDrawing::InitDrawing(vela::gui::VControl* owner, VDrawing* from) {
  CleanDrawing();
  control = owner;
  device = new VDrawDevice(owner ? owner->GetWindow() : 0);
  // The new context may get the address of the freed one. A stale match would make ThinPen and
  // DrawLine assume a solid 1-pixel pen that this context was never given.
  solidPenGc = nullptr;
  penThinned = false;
  // Without a source the present colours stay. Pen, brush, font, fill settings and logic are not
  // taken from the source either.
  if (!from || from == this) return;
  globals = from->globals;
  background = from->background;
  parentBackground = from->parentBackground;
  backgroundOn = from->backgroundOn;
  backgroundOff = from->backgroundOff;
  foreground = from->foreground;
  foregroundOn = from->foregroundOn;
  foregroundOff = from->foregroundOff;
  textColour = from->textColour;
  textColourActive = from->textColourActive;
  frameColour = from->frameColour;
  frameColourDisabled = from->frameColourDisabled;
  frameColourActive = from->frameColourActive;
}

// The null lets a second call, such as the destructor's, pass harmlessly, and drawing in between
// finds no target.
void VDrawing::CleanDrawing() {
  delete device;
  device = nullptr;
}

// Changes the stored scheme without touching the graphics context. Both background and foreground
// start in their off state. The enabled frame takes the background colour and so does not stand
// out; a SetFrameColour meant to last must come after this call.
void VDrawing::SetColours(int bg, int bgOn, int parentBg, int fg, int fgOn, int text, int textActive) {
  background = backgroundOff = bg;
  backgroundOn = bgOn;
  parentBackground = parentBg;
  foreground = foregroundOff = fg;
  foregroundOn = fgOn;
  textColour = text;
  textColourActive = textActive;
  frameColour = frameColourActive = bg;
  frameColourDisabled = DisabledFrameColour();
}

// Picks one of the two stored colours; the overload taking an int sets a raw pixel instead, so the
// argument's type decides which one runs.
void VDrawing::SetBackgroundColour(bool on) { background = on ? backgroundOn : backgroundOff; }

// Replaces the current colour but neither stored state, so the next call with a bool discards this
// pixel.
void VDrawing::SetBackgroundColour(int pixel) { background = pixel; }

// Stores the colour for one state and also switches to that state: SetBackground(p, true) makes p
// current at once.
void VDrawing::SetBackground(int pixel, bool on) {
  (on ? backgroundOn : backgroundOff) = pixel;
  SetBackgroundColour(on);
}

void VDrawing::SetBackgroundMode(bool) {}

int VDrawing::GetBackgroundColour() { return background; }

int VDrawing::GetParentBackgroundColour() { return parentBackground; }

// Unlike the background setters this also reaches the graphics context, replacing the colour left
// there by the last pen, brush or text colour.
void VDrawing::SetForegroundColour(bool on) {
  foreground = on ? foregroundOn : foregroundOff;
  SetForegroundPixel(foreground);
}

int VDrawing::GetForegroundColour() { return foreground; }

// Disabled wins over active.
int VDrawing::GetFrameColour(bool enabled, bool active) {
  if (!enabled) return frameColourDisabled;
  return active ? frameColourActive : frameColour;
}

void VDrawing::SetFrameColour(int enabled, int active, int disabled) {
  frameColour = enabled;
  frameColourActive = active;
  frameColourDisabled = disabled;
}

void VDrawing::SetFillMode(int rule) {
  // Keeps one step of history: a second call overwrites the rule saved by the first. The fields
  // are updated even when there is no target to apply the rule to.
  previousFillMode = fillMode;
  VDrawTarget t(device);
  if (t) XSetFillRule(t.display, t.gc, rule);
  fillMode = rule;
}

int VDrawing::GetFillMode() { return fillMode; }

void VDrawing::SetFillStyle(int style) {
  fillStyle = style;
  VDrawTarget t(device);
  if (t) XSetFillStyle(t.display, t.gc, style);
}

int VDrawing::GetFillStyle() { return fillStyle; }

void VDrawing::SetLogic(int code) {
  // Keeps the drawing's own code rather than the X function, so GetLogic returns what was passed
  // in, even a code out of range.
  logic = code;
  VDrawTarget t(device);
  if (t) XSetFunction(t.display, t.gc, LogicFunction(code));
}

void VDrawing::SetForegroundPixel(int pixel) {
  VDrawTarget t(device);
  // Going through unsigned stops sign extension where long has 64 bits: a pixel of -1 becomes
  // 0xFFFFFFFF, not a value with the upper 32 bits set as well.
  if (t) XSetForeground(t.display, t.gc, static_cast<unsigned long>(static_cast<unsigned>(pixel)));
}

// A null pen, or no target, leaves the graphics context as it was.
void VDrawing::SetPen(VDrawPen* pen) {
  if (!pen) return;
  VDrawTarget t(device);
  if (!t) return;
  // A width of zero or less becomes X's zero-width line, which the server draws with its own fast
  // algorithm.
  const unsigned width = pen->Width() > 0 ? static_cast<unsigned>(pen->Width()) : 0u;
  // CapNotLast leaves out the final pixel of a thin line, so joined segments do not draw the
  // shared point twice, which would show under xor.
  XSetLineAttributes(t.display, t.gc, width, pen->Dashed() ? LineOnOffDash : LineSolid, CapNotLast, JoinRound);
  // Remembers the context only for a solid pen of width exactly 1, the one case where thinning
  // keeps the pixels. The width was just set for real, so penThinned is cleared with it.
  solidPenGc = width == 1 && !pen->Dashed() ? t.gc : nullptr;
  penThinned = false;
  SetForegroundPixel(pen->Colour());
}

void VDrawing::SetBrush(VDrawBrush* fresh) {
  brush = fresh;
  // A null brush is stored but leaves the foreground alone, so the last colour stays in use.
  if (brush) SetForegroundPixel(brush->DrawingColour());
}

void VDrawing::SetFont(VDrawFont* fresh) {
  font = fresh;
  // A font the server did not load has no id; the context keeps its font rather than get an invalid one.
  VDrawTarget t(device);
  // The font is remembered even when it is not applied, so GetFont can return one without metrics.
  if (font && t && font->Metrics()) XSetFont(t.display, t.gc, font->Id());
}

void VDrawing::SetTextColour(int pixel, bool active) {
  (active ? textColourActive : textColour) = pixel;
  // The pixel goes to the graphics context at once, whichever of the two slots was stored; the
  // foreground field keeps its value.
  SetForegroundPixel(pixel);
}

int VDrawing::GetTextColour(bool active) { return active ? textColourActive : textColour; }

void VDrawing::DrawBackground(const Rectangle& r, bool parent) {
  const int colour = parent ? GetParentBackgroundColour() : GetBackgroundColour();
  VStaticData* shared = VStaticData::Instance();
  // The globals serve only as a condition here; the pen and brush come from the shared static
  // data.
  if (!globals || !shared) return;
  SetPen(shared->FindPen(colour));
  // Set after the pen because the last one set decides the foreground that FillRect uses. Both
  // stay set in the graphics context after the fill.
  SetBrush(shared->FindBrush(colour));
  FillRect(r);
}

void VDrawing::DrawPoint(int x, int y) {
  VDrawTarget t(device);
  if (t) XDrawPoint(t.display, t.drawable, t.gc, x, y);
}

void VDrawing::DrawPoint(const Point& p) { DrawPoint(p.x, p.y); }

// Only for the solid 1-pixel pen; its width stays 0 until a line that needs the 1 comes.
void VDrawing::ThinPen(bool thin) {
  // Skips the request when the width is already right, so a run of grid outlines costs one width
  // change instead of one per cell.
  if (thin == penThinned) return;
  VDrawTarget t(device);
  // Another context has line attributes this drawing did not record, and forcing width 1 on it
  // would destroy a wide or dashed pen.
  if (!t || t.gc != solidPenGc) return;
  XSetLineAttributes(t.display, t.gc, thin ? 0 : 1, LineSolid, CapNotLast, JoinRound);
  penThinned = thin;
}

void VDrawing::DrawLine(int x1, int y1, int x2, int y2) {
  VDrawTarget t(device);
  if (!t) return;
  // A 1-pixel line with CapNotLast, horizontal or vertical, covers the pixels from the smaller end up to
  // the larger one, that one excluded, whichever way it is drawn: a zero-width line from the smaller end.
  if (t.gc == solidPenGc && (x1 == x2 || y1 == y2)) {
    ThinPen(true);
    // A line from (20, 5) to (10, 5) is sent as (10, 5) to (20, 5) and covers x 10 to 19. Sent as
    // given, the thin line would leave out 10 and cover 11 to 20.
    XDrawLine(t.display, t.drawable, t.gc, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    return;
  }
  // A slanted thin line may cover other pixels than one of width 1, so the real width comes back
  // first.
  ThinPen(false);
  XDrawLine(t.display, t.drawable, t.gc, x1, y1, x2, y2);
}

void VDrawing::DrawLine(const Point& a, const Point& b) { DrawLine(a.x, a.y, b.x, b.y); }

void VDrawing::DrawRect(int x1, int y1, int x2, int y2) {
  VDrawTarget t(device);
  // Empty and reversed areas stop here; otherwise the differences below could turn negative and
  // become huge unsigned sizes.
  if (!t || x2 <= x1 || y2 <= y1) return;
  // XDrawRectangle covers one pixel more than the size it is given. For x 10 to 20 and y 10 to 15,
  // w is 9 and h is 4, so the outline lies on columns 10 and 19 and rows 10 and 14, the edge of
  // what FillRect fills.
  const int w = x2 - x1 - 1, h = y2 - y1 - 1;
  // An outline of no width or height is drawn twice over by the wide line (which a logic function such
  // as xor shows); every other one is the same at width 0.
  ThinPen(t.gc == solidPenGc && w > 0 && h > 0);
  XDrawRectangle(t.display, t.drawable, t.gc, x1, y1, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void VDrawing::DrawRect(const Point& a, const Point& b) { DrawRect(a.x, a.y, b.x, b.y); }

void VDrawing::DrawRect(const Rectangle& r) { DrawRect(r.x1, r.y1, r.x2, r.y2); }

void VDrawing::DrawRoundedRect(int x1, int y1, int x2, int y2, int ew, int eh) {
  VDrawTarget t(device);
  if (!t || x2 <= x1 || y2 <= y1) return;
  // The corners are arcs, for which thin and 1-pixel lines may differ, so the whole outline uses
  // the pen's real width.
  ThinPen(false);
  XmuDrawRoundedRectangle(t.display, t.drawable, t.gc, x1, y1, x2 - x1 - 1, y2 - y1 - 1, ew, eh);
}

void VDrawing::DrawRoundedRect(const Point& a, const Point& b, int ew, int eh) {
  DrawRoundedRect(a.x, a.y, b.x, b.y, ew, eh);
}

void VDrawing::DrawRoundedRect(const Rectangle& r, int ew, int eh) { DrawRoundedRect(r.x1, r.y1, r.x2, r.y2, ew, eh); }

// A full turn of DrawPie, sent to X as 360 * 64 = 23040. An override of DrawPie therefore changes
// ellipses too.
void VDrawing::DrawEllipse(int x1, int y1, int x2, int y2) { DrawPie(x1, y1, x2, y2, 0, 360); }

// The outlines of a chord and of a pie are the same arc: X's arc mode only shapes fills, so neither draws its
// closing line or radii. Kept so: every picture drawn with them looks this way.
void VDrawing::DrawChord(int x1, int y1, int x2, int y2, int start, int extent) {
  VDrawTarget t(device);
  // Unlike the rectangles, equal coordinates pass: the size is x2 - x1 without the extra -1, so
  // the curve's box reaches x2 and y2 themselves.
  if (!t || x2 < x1 || y2 < y1) return;
  XSetArcMode(t.display, t.gc, ArcChord);
  ThinPen(false);
  XDrawArc(t.display, t.drawable, t.gc, x1, y1, static_cast<unsigned>(x2 - x1), static_cast<unsigned>(y2 - y1),
           start * 64, extent * 64);
}

// Angles are whole degrees, counted counter-clockwise from three o'clock for positive values; X
// wants 64ths of a degree, so a start of 90 is sent as 5760.
void VDrawing::DrawPie(int x1, int y1, int x2, int y2, int start, int extent) {
  VDrawTarget t(device);
  if (!t || x2 < x1 || y2 < y1) return;
  XSetArcMode(t.display, t.gc, ArcPieSlice);
  ThinPen(false);
  XDrawArc(t.display, t.drawable, t.gc, x1, y1, static_cast<unsigned>(x2 - x1), static_cast<unsigned>(y2 - y1),
           start * 64, extent * 64);
}

void VDrawing::DrawArc(int, int, int, int, int, int) {}

void VDrawing::DrawBezier(int, int, int, int, int, int, int, int) {}

namespace {
// XPoint holds 16-bit values, so coordinates must lie within -32768 to 32767 to survive the cast.
// n must not be negative; both callers have rejected n <= 1 by then.
std::vector<XPoint> ToXPoints(const VDrawing::Point* points, int n) {
  std::vector<XPoint> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    out[static_cast<std::size_t>(i)].x = static_cast<short>(points[i].x);
    out[static_cast<std::size_t>(i)].y = static_cast<short>(points[i].y);
  }
  return out;
}
}  // namespace

void VDrawing::DrawPoly(Point* points, int n) {
  VDrawTarget t(device);
  if (!t || !points || n <= 1) return;
  std::vector<XPoint> xpoints = ToXPoints(points, n);
  // Segments may run in any direction, so the polyline does not use the thin pen.
  ThinPen(false);
  XDrawLines(t.display, t.drawable, t.gc, xpoints.data(), n, CoordModeOrigin);
}

void VDrawing::FillRect(int x1, int y1, int x2, int y2) {
  VDrawTarget t(device);
  if (!t || x2 <= x1 || y2 <= y1) return;
  // The far edges are left out: x 10 to 20 fills columns 10 to 19, and a neighbour starting at 20
  // neither overlaps nor leaves a gap.
  XFillRectangle(t.display, t.drawable, t.gc, x1, y1, static_cast<unsigned>(x2 - x1),
                 static_cast<unsigned>(y2 - y1));
}

void VDrawing::FillRect(const Point& a, const Point& b) { FillRect(a.x, a.y, b.x, b.y); }

void VDrawing::FillRect(const Rectangle& r) { FillRect(r.x1, r.y1, r.x2, r.y2); }

void VDrawing::FillRoundedRect(int x1, int y1, int x2, int y2, int ew, int eh) {
  VDrawTarget t(device);
  if (!t || x2 <= x1 || y2 <= y1) return;
  // Passes the full size, where DrawRoundedRect takes one off, so that an outline with the same
  // arguments lies on the edge pixels of this fill.
  XmuFillRoundedRectangle(t.display, t.drawable, t.gc, x1, y1, x2 - x1, y2 - y1, ew, eh);
}

void VDrawing::FillRoundedRect(const Point& a, const Point& b, int ew, int eh) {
  FillRoundedRect(a.x, a.y, b.x, b.y, ew, eh);
}

void VDrawing::FillRoundedRect(const Rectangle& r, int ew, int eh) { FillRoundedRect(r.x1, r.y1, r.x2, r.y2, ew, eh); }

void VDrawing::FillEllipse(int x1, int y1, int x2, int y2) { FillPie(x1, y1, x2, y2, 0, 360); }

void VDrawing::FillChord(int x1, int y1, int x2, int y2, int start, int extent) {
  VDrawTarget t(device);
  if (!t || x2 < x1 || y2 < y1) return;
  // The arc mode stays in the graphics context after the call. Each fill therefore sets its own
  // first, and a chord after a pie is still closed by a straight line rather than by radii.
  XSetArcMode(t.display, t.gc, ArcChord);
  XFillArc(t.display, t.drawable, t.gc, x1, y1, static_cast<unsigned>(x2 - x1), static_cast<unsigned>(y2 - y1),
           start * 64, extent * 64);
}

void VDrawing::FillPie(int x1, int y1, int x2, int y2, int start, int extent) {
  VDrawTarget t(device);
  if (!t || x2 < x1 || y2 < y1) return;
  XSetArcMode(t.display, t.gc, ArcPieSlice);
  XFillArc(t.display, t.drawable, t.gc, x1, y1, static_cast<unsigned>(x2 - x1), static_cast<unsigned>(y2 - y1),
           start * 64, extent * 64);
}

void VDrawing::FillPoly(Point* points, int n) {
  VDrawTarget t(device);
  if (!t || !points || n <= 1) return;
  std::vector<XPoint> xpoints = ToXPoints(points, n);
  // Nonconvex promises the server an outline that may be concave but does not cross itself;
  // callers must keep to that. X closes the outline, so the first point need not be repeated.
  XFillPolygon(t.display, t.drawable, t.gc, xpoints.data(), n, Nonconvex, CoordModeOrigin);
}

void VDrawing::PathStart() {}
void VDrawing::PathStroke(VDrawPath*) {}
void VDrawing::PathFill(VDrawPath*) {}
void VDrawing::PathStrokeFill(VDrawPath*) {}
void VDrawing::PathEnd() {}

void VDrawing::DrawBitmap(VDrawBitmap*, int, int, int, int, bool, VDrawBitmapMask*) {}

void VDrawing::DrawBitmap(VDrawBitmap* bitmap, const Rectangle& r, bool stretch, VDrawBitmapMask* mask) {
  DrawBitmap(bitmap, r.x1, r.y1, r.x2, r.y2, stretch, mask);
}

void VDrawing::DrawMemory(VDrawDevice* source, int x, int y, int x1, int y1, int x2, int y2) {
  VDrawTarget t(device);
  // The target's own context is checked but not used for the copy.
  if (!t || !source || !source->Get() || !source->GetDrawable() || x2 <= x1 || y2 <= y1) return;
  // The source context's logic function and clipping apply, so SetLogic on this drawing does not
  // affect the copy. X requires both drawables to have the same root and depth. With to (5, 6) and
  // area (10, 10) to (30, 20), 20 by 10 pixels land at (5, 6).
  XCopyArea(t.display, source->GetDrawable(), t.drawable, source->Get(), x1, y1, static_cast<unsigned>(x2 - x1),
            static_cast<unsigned>(y2 - y1), x, y);
}

void VDrawing::DrawMemory(VDrawDevice* source, const Point& to, const Rectangle& from) {
  DrawMemory(source, to.x, to.y, from.x1, from.y1, from.x2, from.y2);
}

void VDrawing::DrawMemory(VDrawDevice* source, int x, int y, int x1, int y1, int x2, int y2, unsigned char) {
  DrawMemory(source, x, y, x1, y1, x2, y2);
}

void VDrawing::DrawMemory(VDrawDevice* source, const Point& to, const Rectangle& from, unsigned char) {
  DrawMemory(source, to, from);
}

void VDrawing::DrawMemory(VDrawDevice* source, int x, int y, int x1, int y1, int x2, int y2, int,
                          VDrawBitmapMask*) {
  DrawMemory(source, x, y, x1, y1, x2, y2);
}

void VDrawing::DrawMemory(VDrawDevice* source, const Point& to, const Rectangle& from, int, VDrawBitmapMask*) {
  DrawMemory(source, to, from);
}

void VDrawing::DrawImage(VDrawImage* image, const Rectangle& src, const Rectangle& dst) {
  VDrawTarget t(device);
  // The size comes from src alone and nothing is scaled: a 16 by 16 source with a 32 by 32 dst
  // still puts 16 by 16 pixels. The image's depth must suit the drawable, or X reports an error.
  if (!t || !image || !image->Get() || src.x2 <= src.x1 || src.y2 <= src.y1) return;
  // XPutImage clips the source area to the image.
  XPutImage(t.display, t.drawable, t.gc, image->Get(), src.x1, src.y1, dst.x1, dst.y1,
            static_cast<unsigned>(src.x2 - src.x1), static_cast<unsigned>(src.y2 - src.y1));
}

}  // namespace vela::gui::context
