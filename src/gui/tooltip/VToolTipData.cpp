/*
 * Turns a text into positioned draw objects and works out where the tooltip window opens. AddLabel
 * measures the text, splits it into line rectangles, appends an object for each line and lets
 * Calculate merge them into bounds. Position and VToolTip::Open both derive the window size from
 * those bounds, so labels have to be added before the tip is placed. The vectors lines and
 * lineRects are scratch space for one AddLabel call and are empty again after it.
 */
#include "gui/tooltip/VToolTipData.h"

#include <algorithm>
#include <cstring>

#include "gui/context/VDrawFont.h"
#include "gui/context/VTextExtent.h"
#include "gui/core/VControl.h"
#include "gui/core/VDisplay.h"
#include "gui/tooltip/VDrawObject.h"
#include "gui/tooltip/VToolTip.h"

namespace vela::gui {

VToolTipData::VToolTipData(VToolTip* tip, VControl* owner, int where)
    : tooltip(tip), control(owner), bounds(0, 0, 0, 0), placement(where), width(16), height(16) {}

VToolTipData::~VToolTipData() {
  for (VDrawObject* object : objects) delete object;
  objects.clear();
  // A tooltip destroyed earlier has already nulled this pointer, provided the control was
  // registered with it.
  if (tooltip) {
    tooltip->Forget(this);
    tooltip->UnregisterControl(control);
  }
}

void VToolTipData::AddLabel(const char* text) {
  Text copy;
  copy.Append(text ? text : "");
  AddLabel(copy);
}

void VToolTipData::AddLabel(const Text& text) {
  context::VDrawFont* font = tooltip ? tooltip->GetFont() : nullptr;
  if (!font || !font->Metrics()) return;
  lines.clear();
  lineRects.clear();

  int widest = 0;
  int block = 0;
  const char* all = text.Text();
  // Only a newline leads to splitting; a text with just tabs stays one line. Once splitting
  // happens, tabs and carriage returns separate lines as well.
  if (std::strchr(all, '\n')) {
    const context::VTextExtent measured = context::MeasureLines(font, all);
    const int total = measured.height;
    widest = measured.width;
    text.Tokenize(lines, "\n\t\r");
    width = widest + 48;
    height = total + 20;
    block = total + 4;
  } else {
    const int length = static_cast<int>(text.Length());
    const context::VTextExtent e = context::MeasureLine(font, all, length);
    widest = e.width;
    lines.push_back(text);
    width = widest + 48;
    height = e.height + 20;
    block = e.height + 4;
  }
  // Only delimiters ("\n\t"): one empty line, as for an empty text.
  if (lines.empty()) lines.emplace_back();

  // Example: a widest line of 100 and a total height of 30 give width 148, height 50 and block 34,
  // so x is 24 and y is 6. The shift by 4 moves the text away from the arrow, which is on the left
  // edge for kPlaceRight and on the right edge for kPlaceLeft.
  int x = (width - widest) / 2;
  if (placement == kPlaceRight) x += 4;
  if (placement == kPlaceLeft) x -= 4;
  const int y = (height - block - 4) / 2;
  const int n = static_cast<int>(lines.size());
  const int step = block / n;
  for (int i = 0; i < n; ++i) {
    // The last line takes what the integer division left over. A block of 34 from y 6 with three
    // lines has step 11: 6 to 17, 17 to 28, 28 to 40.
    const int bottom = i == n - 1 ? y + block : y + (i + 1) * step;
    lineRects.emplace_back(x, y + i * step, x + widest, bottom);
  }

  // Objects of earlier labels stay in the list, so the first and second line of this label are
  // counted from here.
  const std::size_t first = objects.size();
  for (int i = 0; i < n; ++i) {
    objects.push_back(new VTextObjectX(lineRects[static_cast<std::size_t>(i)], VPoint(0, 0),
                                       tooltip->GetBackgroundColour(), tooltip->GetForegroundColour(),
                                       lines[static_cast<std::size_t>(i)].Text(), tooltip->textColour,
                                       tooltip->textAlignment, font));
    Calculate();
  }
  if (tooltip->colourFirstLine) static_cast<VTextObjectX*>(objects[first])->textColour = tooltip->firstLineColour;
  if (tooltip->boldSecondLine && n >= 2) static_cast<VTextObjectX*>(objects[first + 1])->font = tooltip->GetBoldFont();
  lines.clear();
  lineRects.clear();
  Calculate();
}

void VToolTipData::Calculate() {
  // Without objects there is nothing to bound: the bounds stay as they are (never inside out).
  if (objects.empty()) return;
  // The start values are inside out so that the first object replaces all four sides.
  VRect fresh(1000000, 1000000, -100000, -100000);
  for (const VDrawObject* object : objects) {
    fresh.x1 = std::min(fresh.x1, object->rect.x1);
    fresh.y1 = std::min(fresh.y1, object->rect.y1);
    fresh.x2 = std::max(fresh.x2, object->rect.x2);
    fresh.y2 = std::max(fresh.y2, object->rect.y2);
  }
  // Must be compared before bounds is overwritten. Example: old bounds 60 wide and a new object
  // 100 wide at the same left edge make every object 100 wide.
  const bool wider = fresh.Width() > bounds.Width();
  bounds = fresh;
  // All lines share the full width, so that their alignment applies across it.
  if (wider)
    for (VDrawObject* object : objects) object->rect.x2 = object->rect.x1 + fresh.Width();
}

VPoint VToolTipData::GetOffset() const { return tooltip && tooltip->flipped ? flippedOffset : offset; }

void VToolTipData::Close() {
  if (tooltip) tooltip->Close();
}

VToolTipData::Choice VToolTipData::Place(int where, int cw, int ch, const VRect& b, const VRect& screen,
                                         const VPoint& origin, const VPoint& off, const VPoint& flippedOff) {
  // The window size as Open will set it, margins included.
  const int w = b.Width() + 48;
  const int h = b.Height() + 16;
  VPoint first, second;
  switch (where) {
    case kPlaceAbove:
      // Centred on the control with a gap of 3. A control 40 wide and a window of 148 by 36 give
      // (-54, -39); the second choice keeps x and goes to ch + 3.
      first = VPoint((cw - w) >> 1, -h - 3);
      second = VPoint(first.x, ch + 3);
      break;
    case kPlaceRight:
      first = VPoint(cw + 3, (ch - h) >> 1);
      second = VPoint(-w - 3, first.y);
      break;
    case kPlaceBelow:
      first = VPoint((cw - w) >> 1, ch + 3);
      second = VPoint(first.x, -h - 3);
      break;
    case kPlaceLeft:
      first = VPoint(-w - 3, (ch - h) >> 1);
      second = VPoint(cw + 3, first.y);
      break;
    default:
      return {VPoint(0, 0), false};
  }
  const VPoint p = origin + first + off;
  // Just the screen edge in the direction of the placement is tested, with the offset already
  // added; running over a neighbouring edge does not flip the tip.
  bool kept = true;
  switch (where) {
    case kPlaceAbove:
      kept = p.y >= screen.y1;
      break;
    case kPlaceRight:
      kept = p.x + b.Width() <= screen.x2;
      break;
    case kPlaceBelow:
      kept = p.y + b.Height() <= screen.y2;
      break;
    // This can only be kPlaceLeft, as values outside the four placements returned above.
    default:
      kept = p.x >= screen.x1;
      break;
  }
  if (kept) return {p, false};
  return {origin + second + flippedOff, true};
}

VPoint VToolTipData::Position(VControl* owner) {
  if (!tooltip || !owner) return VPoint(0, 0);
  tooltip->flipped = false;
  VPoint origin(0, 0);
  // Converts the control's (0, 0) in place to root coordinates, the system in which Place compares
  // with the screen.
  owner->GetClient2Screen(origin);
  VRect screen;
  if (VDisplay* shared = VDisplay::Shared()) {
    screen = shared->Bounds();
  } else {
    // Without a shared display a temporary one supplies the monitor rectangles.
    VDisplay local;
    screen = local.AllMonitorRects().Bounds();
  }
  const Choice choice =
      Place(placement, owner->client.Width(), owner->client.Height(), bounds, screen, origin, offset, flippedOffset);
  // Stored for DrawArrow and GetOffset, which have no other way to know the side that was chosen.
  tooltip->flipped = choice.flipped;
  return choice.point;
}

}  // namespace vela::gui
