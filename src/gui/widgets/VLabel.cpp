/*
 * Keeps a text as lines with a rectangle for each and draws them in a colour that depends on the
 * enabled state. SetLabel splits the text and measures it when it has several lines, PlaceLines
 * turns the measured block into rectangles, and DrawLabel pairs lines and rectangles by index. A
 * resize places the lines again without measuring. The lists are changed and read under the GUI
 * lock.
 */
#include "gui/widgets/VLabel.h"

#include <algorithm>
#include <cstring>

#include "gui/context/VDrawFont.h"
#include "gui/context/VDrawing.h"
#include "gui/context/VTextExtent.h"
#include "gui/core/VGuiLock.h"
#include "gui/widgets/VWidgetColours.h"

namespace vela::gui {

using widgets::UsePen;
using widgets::UsePenAndBrush;

template <bool V>
VLabel<V>::VLabel(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle, int x, int y,
                  int width, int height, Window parentWin, bool flag)
    : VWindow(g, p, controlId, text, controlStyle, x, y, width, height, parentWin, flag),
      font(nullptr),
      textWidth(1),
      textHeight(1),
      labelColour(0),
      labelColourDisabled(0),
      labelOffset(0, 0),
      alignment(0),
      labelRounding(7),
      highlighted(false),
      highlightColour(0) {}

template <bool V>
VLabel<V>::~VLabel() = default;

template <bool V>
void VLabel<V>::SetLabelColours(int enabled, int disabled) {
  labelColour = enabled;
  labelColourDisabled = disabled;
}

template <bool V>
int VLabel<V>::GetLabelColour() {
  return Enabled() ? labelColour : labelColourDisabled;
}

template <bool V>
void VLabel<V>::SetLabel(const char* text) {
  VGuiLock lock;  // the lines may be being drawn on another thread
  // Without a font the new text is dropped, not kept for later, so a font has to be set first.
  if (!font) return;
  label.Clear(false);
  label.Append(text);
  lines.clear();
  lineRects.clear();
  const VRect whole(0, 0, client.Width(), client.Height());
  // A newline decides whether the text is split. Once there is one, tabs and carriage returns
  // separate lines too; a text with tabs alone stays one line.
  if (!std::strchr(label.Text(), '\n')) {
    lines.push_back(label);
    lineRects.push_back(whole);
    return;
  }
  Measure(label.Text());
  label.Tokenize(lines, "\n\t\r");
  PlaceLines();
}

template <bool V>
void VLabel<V>::SetLabel(const Text& text) {
  SetLabel(text.Text());
}

template <bool V>
void VLabel<V>::SetLabel(const char* text, context::VDrawFont* f, int a) {
  // Stored before the text because SetLabel(text) returns early without a font.
  font = f;
  alignment = a;
  SetLabel(text);
}

template <bool V>
void VLabel<V>::SetLabel(const Text& text, context::VDrawFont* f, int a) {
  SetLabel(text.Text(), f, a);
}

template <bool V>
void VLabel<V>::Measure(const char* text) {
  const context::VTextExtent block = context::MeasureLines(font, text);
  textWidth = block.width;
  textHeight = block.height;
}

// Positions the block as a whole, so the lines share its left and right edges. A block larger than
// the control gets a negative origin when centred: width 40 in 30 gives left -5, overhanging both
// sides equally.
template <bool V>
void VLabel<V>::PlaceLines() {
  lineRects.clear();
  const int w = client.Width(), h = client.Height();
  int left = 0, top = 0;
  if (alignment & context::kAlignRight) {
    left = w - textWidth;
    top = h - textHeight;
  } else if (!(alignment & context::kAlignLeft)) {
    left = (w - textWidth) >> 1;
    top = (h - textHeight) >> 1;
  }
  // Bit 8 alone keeps the top of the horizontal step: the block sits at the bottom only with bit 4.
  if (alignment & context::kAlignTop)
    top = 0;
  else if (!(alignment & context::kAlignBottom))
    top = (h - textHeight) >> 1;
  const int right = left + textWidth, bottom = top + textHeight;
  const int n = static_cast<int>(lines.size());
  // Also keeps the division by n below from dividing by zero.
  if (n == 0) return;
  if (n == 1) {
    lineRects.push_back(VRect(left, top, right, bottom));
    return;
  }
  // The last line takes what the integer division leaves over: a block 32 high at top 14 with
  // three lines has step 10 and gives 14 to 24, 24 to 34 and 34 to 46.
  const int step = (bottom - top) / n;
  for (int i = 0; i < n - 1; ++i) lineRects.push_back(VRect(left, top + i * step, right, top + (i + 1) * step));
  lineRects.push_back(VRect(left, top + (n - 1) * step, right, bottom));
}

// Draws nothing itself: it recomputes the rectangles, using the block size from the last Measure.
template <bool V>
void VLabel<V>::RedrawLabel() {
  VGuiLock lock;
  if (!font || lines.empty()) return;
  lineRects.clear();
  if (lines.size() == 1) {
    lineRects.push_back(VRect(0, 0, client.Width(), client.Height()));
    return;
  }
  PlaceLines();
}

template <bool V>
void VLabel<V>::SetSize(int width, int height) {
  // The size is set first because the placement reads the client rectangle.
  VControl::SetSize(width, height);
  RedrawLabel();
}

template <bool V>
void VLabel<V>::Highlight(bool on, int colour, int, int) {
  {
    VGuiLock lock;
    highlightColour = colour;
    // An unchanged flag stores the colour but asks for no repaint.
    if (on == highlighted) return;
    highlighted = on;
  }
  RefreshOutlines();
}

template <bool V>
void VLabel<V>::Draw(const VRect&) {
  VGuiLock lock;
  if (!drawing) return;
  const VRect r(0, 0, client.Width(), client.Height());
  if (!(style & kStyleRounded)) {
    VControl::Draw(r);
    DrawLabel();
    return;
  }
  drawing->DrawBackground(r, true);
  UsePenAndBrush(drawing, drawing->GetBackgroundColour());
  drawing->FillRoundedRect(r, labelRounding, labelRounding);
  DrawLabel();
  // Comes last so that the fill and the text do not cover the frame.
  DrawOutlines(r);
}

template <bool V>
void VLabel<V>::DrawLabel() {
  VGuiLock lock;
  if (lines.empty() || !font || !drawing) return;
  drawing->SetFont(font);
  // Reads the fields directly, so an override of GetLabelColour has no effect on this drawing.
  const int colour = Enabled() ? labelColour : labelColourDisabled;
  drawing->SetTextColour(colour, false);
  UsePen(drawing, colour);
  // The smaller count keeps the index inside both lists if they differ in length.
  const std::size_t n = std::min(lines.size(), lineRects.size());
  for (std::size_t i = 0; i < n; ++i) drawing->DrawLabel(lines[i], lineRects[i], alignment, labelOffset);
}

template <bool V>
void VLabel<V>::DrawOutlines(const VRect& r) {
  VGuiLock lock;
  if (!drawing) return;
  int colour = 0;
  // The highlight wins over the frame and is drawn even without kStyleFrame.
  if (highlighted)
    colour = highlightColour;
  else if (!(style & kStyleFrame))
    return;
  else
    colour = GetFrameColour(Enabled(), false);
  UsePen(drawing, colour);
  if (style & kStyleRounded)
    drawing->DrawRoundedRect(r, labelRounding, labelRounding);
  else
    drawing->DrawRect(r);
}

template <bool V>
void VLabel<V>::Notify(int second) {
  SendEvent(kEventNotify, 1, second, 0.0f, nullptr, this, nullptr);
}

template <bool V>
void VLabel<V>::MouseStateChanged(bool* state, int code) {
  // The base sees the code before the notification goes out, so a receiver runs after the base has
  // handled the press.
  VWindow::MouseStateChanged(state, code);
  switch (code) {
    case kMouseLeftPress:
    case kMouseLeftDouble:
      Notify(1);
      break;
    case kMouseRightPress:
    case kMouseRightDouble:
      Notify(3);
      break;
    case kMouseMiddlePress:
    case kMouseMiddleDouble:
      Notify(2);
      break;
    default:
      break;
  }
}

template class VLabel<false>;

}  // namespace vela::gui
