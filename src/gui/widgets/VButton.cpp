/*
 * Implements a button whose value selects its bitmap, background and label colour.
 * MouseStateChanged interprets pointer codes by the type flags: a momentary button returns to 0 on
 * release or leave, a trigger button fires and is 0 again at once, and otherwise a left press
 * flips the value unless kButtonNoLeftPress is set. SetValue stores, repaints and then notifies;
 * the trigger paths and ClearState also write value directly, which sends no event by itself.
 * Drawing methods take the GUI lock and call each other while holding it, so that lock must be
 * reentrant.
 */
#include "gui/widgets/VButton.h"

#include "gui/context/VColour.h"
#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "gui/context/VMemoryImage.h"
#include "gui/core/VDisplayConnection.h"
#include "gui/core/VGuiLock.h"
#include "gui/widgets/VWidgetColours.h"

namespace vela::gui {

using context::VDrawBitmap;
using context::VDrawMemoryDevice;
using context::VMemoryImage;
using widgets::UsePen;
using widgets::UsePenAndBrush;

template <bool V>
VButton<V>::VButton(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle, int x, int y,
                    int width, int height, Window parentWin, bool flag)
    : Base(g, p, controlId, text, controlStyle, x, y, width, height, parentWin, flag),
      type(kButtonMomentary),
      labelColourActive(context::VCOL(255, 255, 255)),
      labelAlternativeShown(false),
      bitmapOff(nullptr),
      bitmapOn(nullptr),
      deviceOff(nullptr),
      deviceOn(nullptr) {
  // Added after the base has taken the caller's style, so every button has this bit whatever style
  // was passed.
  this->style |= kStyleOutlinesOnHover;
}

template <bool V>
VButton<V>::~VButton() {
  FreeBitmaps();
}

template <bool V>
void VButton<V>::FreeBitmaps() {
  // Also runs on a button that never had bitmaps, so the call has to accept a pair of null
  // pointers.
  context::FreeMemoryImage(VMemoryImage{bitmapOff, deviceOff});
  context::FreeMemoryImage(VMemoryImage{bitmapOn, deviceOn});
}

template <bool V>
bool VButton<V>::SetValue(int v, bool notify) {
  {
    // The lock covers the change alone. Its scope ends before Refresh and SendEvent, so SetValue
    // itself does not hold it while a listener runs. An unchanged value returns early without
    // repaint or event.
    VGuiLock lock;
    if (v == value) return false;
    value = v;
    this->SetDrawingMode(v != 0);
  }
  this->Refresh();
  if (notify) this->SendEvent(kEventNotify, 1, GetValue(), 0.0f, nullptr, this, nullptr);
  return true;
}

template <bool V>
void VButton<V>::Toggle() {
  // Switching on always notifies, while switching off does so only when one of the two notify-off
  // flags is set.
  if (value != 0)
    SetValue(0, (type & (kButtonNotifyOff | kButtonNotifyOff2)) != 0);
  else
    SetValue(1, true);
}

template <bool V>
void VButton<V>::Reset() {
  // Notifies regardless of the notify-off flags, but a button already at 0 stays silent.
  SetValue(0, true);
}

template <bool V>
void VButton<V>::SetLabelColours(int enabled, int disabled) {
  Base::SetLabelColours(enabled, disabled);
  // The enabled colour serves the pressed state too, replacing the white set by the constructor.
  // Callers wanting a different active colour must set it after this call.
  labelColourActive = enabled;
}

template <bool V>
int VButton<V>::GetLabelColour() {
  if (!this->Enabled()) return this->labelColourDisabled;
  // Tests for exactly 1, unlike the background, which is active for any value above 0: at value 2
  // the label keeps its normal colour.
  return value == 1 ? labelColourActive : this->labelColour;
}

template <bool V>
void VButton<V>::SetLabelAlternative(const char* text, bool shown) {
  VGuiLock lock;
  labelAlternative.Clear(false);
  labelAlternative.Append(text);
  labelAlternativeShown = shown;
}

template <bool V>
void VButton<V>::AdoptBitmaps(VDrawBitmap* off, VDrawBitmap* on) {
  // The old pairs are released before new ones are adopted. The type bit then follows the result,
  // so Draw takes its bitmap branch only after a successful adoption and otherwise paints
  // background and text.
  FreeBitmaps();
  if (context::AdoptMemoryImages(this->drawing, off, on, VMemoryImage{bitmapOff, deviceOff},
                                 VMemoryImage{bitmapOn, deviceOn}))
    type |= kButtonBitmaps;
  else
    type &= ~kButtonBitmaps;
}

template <bool V>
void VButton<V>::SetBitmaps(VDrawBitmap* off, VDrawBitmap* on) {
  VGuiLock lock;
  AdoptBitmaps(off, on);
}

template <bool V>
void VButton<V>::SetBitmaps(void* off, void* on, int w, int h) {
  VGuiLock lock;
  // One missing picture counts as none, since each of the two states needs its own.
  if (!off || !on) {
    AdoptBitmaps(nullptr, nullptr);
    return;
  }
  AdoptBitmaps(new VDrawBitmap(off, w, h, false), new VDrawBitmap(on, w, h, false));
}

template <bool V>
void VButton<V>::Draw(const VRect&) {
  VGuiLock lock;
  context::VDrawing* drawing = this->drawing;
  if (!drawing) return;
  const VRect r(0, 0, this->client.Width(), this->client.Height());
  if (type & kButtonBitmaps) {
    VDrawMemoryDevice* device = value != 0 ? deviceOn : deviceOff;
    if (device) drawing->DrawMemory(device, 0, 0, r.x1, r.y1, r.x2, r.y2);
  } else {
    drawing->SetBackgroundColour(value > 0);
    if (this->style & kStyleRounded) {
      drawing->DrawBackground(r, true);
      // Pen and brush both take the background colour, so the fill has no visible edge; the
      // corners outside the rounding keep what DrawBackground painted.
      UsePenAndBrush(drawing, drawing->GetBackgroundColour());
      drawing->FillRoundedRect(r, this->labelRounding, this->labelRounding);
    } else {
      drawing->DrawBackground(r, false);
    }
    DrawLabel();
  }
  // Comes last so that the outline lies over the bitmap or the label.
  DrawOutlines(r);
}

template <bool V>
void VButton<V>::DrawLabel() {
  VGuiLock lock;
  context::VDrawing* drawing = this->drawing;
  if (this->lines.empty() || !this->font || !drawing) return;
  drawing->SetFont(this->font);
  const int colour = GetLabelColour();
  drawing->SetTextColour(colour, value > 0);
  UsePen(drawing, colour);
  // The alternative replaces all lines and is aligned in the whole client area instead of the line
  // rectangles. A button without any lines has already returned above, so it does not show the
  // alternative either.
  if (value == 1 && labelAlternativeShown) {
    drawing->DrawLabel(labelAlternative, VRect(0, 0, this->client.Width(), this->client.Height()), this->alignment,
                       this->labelOffset);
    return;
  }
  // The smaller count keeps the index valid in both vectors should their sizes differ.
  const std::size_t n = std::min(this->lines.size(), this->lineRects.size());
  for (std::size_t i = 0; i < n; ++i)
    drawing->DrawLabel(this->lines[i], this->lineRects[i], this->alignment, this->labelOffset);
}

template <bool V>
void VButton<V>::DrawOutlines(const VRect& r) {
  VGuiLock lock;
  context::VDrawing* drawing = this->drawing;
  if (!drawing) return;
  // The first match wins: highlight, hover, frame, parent background. The last case still draws,
  // because painting in the parent's colour is what erases an earlier hover outline.
  int colour;
  if (this->highlighted)
    colour = this->highlightColour;
  else if (hovered)
    colour = value > 0 ? hoverColourActive : hoverColour;
  else if (this->style & kStyleFrame)
    colour = this->GetFrameColour(this->Enabled(), value > 0);
  else
    colour = drawing->GetParentBackgroundColour();
  UsePen(drawing, colour);
  if (this->style & kStyleRounded)
    drawing->DrawRoundedRect(r, this->labelRounding, this->labelRounding);
  else
    drawing->DrawRect(r);
}

template <bool V>
void VButton<V>::InsideCheck() {
  // Asks for the actual pointer position instead of relying on the event code, and keeps the input
  // flag and hovered in step.
  const bool inside = this->PointerInside();
  if (this->input) this->input->flags[kFlagInside] = inside;
  hovered = inside;
}

template <bool V>
void VButton<V>::Trigger(int second) {
  // Shows the active drawing mode while the event is sent, without raising value. The event
  // carries second instead, 3 for the right button and 2 for the middle one. The reset comes after
  // SendEvent, so a value set by a listener does not survive.
  this->SetDrawingMode(true);
  this->Refresh();
  this->SendEvent(kEventNotify, 1, second, 0.0f, nullptr, this, nullptr);
  value = 0;
  this->SetDrawingMode(false);
  this->Refresh();
  InsideCheck();
  this->RefreshOutlines();
}

template <bool V>
void VButton<V>::MouseStateChanged(bool*, int code) {
  if (!this->interactive) return;
  switch (code) {
    case kMouseEnter:
    case kMouseFirstMotion:
      if (this->HoverAfter(code, true)) this->RefreshOutlines();
      break;
    case kMouseLeave:
      // Leaving releases a held momentary button. The later release code then finds value 0 and
      // does not toggle a second time.
      if ((type & kButtonMomentary) && value == 1) Toggle();
      this->HoverAfter(code, false);
      this->RefreshOutlines();
      break;
    // A press marks the button hovered; what the press changes repaints it.
    case kMouseLeftPress:
    case kMouseLeftDouble:
      this->HoverAfter(code, true);
      // From 0, Toggle sends the event with value 1; value is then cleared directly, so no second
      // event follows for the return to 0.
      if (type & kButtonTrigger) {
        Toggle();
        value = 0;
        this->SetDrawingMode(false);
        InsideCheck();
        this->Refresh();
      } else if (!(type & kButtonNoLeftPress)) {
        Toggle();
      }
      break;
    case kMouseRightPress:
    case kMouseRightDouble:
      this->HoverAfter(code, true);
      if (type & kButtonTrigger) Trigger(3);
      break;
    case kMouseMiddlePress:
    case kMouseMiddleDouble:
      this->HoverAfter(code, true);
      if (type & kButtonTrigger) Trigger(2);
      break;
    case kMouseRelease:
      // Only a button still at 1 is switched off here; pressing it again would otherwise be the
      // effect of a release after a leave.
      if ((type & kButtonMomentary) && value == 1) Toggle();
      InsideCheck();
      this->RefreshOutlines();
      break;
    default:
      break;
  }
}

template <bool V>
void VButton<V>::ClearState() {
  VGuiLock lock;
  this->CloseTip();
  if ((this->style & kStyleCaptureOnPress) && VControl::Capture() == this) this->MouseReleaseCapture();
  if (this->input) this->input->Reset();
  this->MouseTracker(false);
  hovered = false;
  // Only momentary buttons lose their value; a latching button keeps its state. Writing value
  // directly means no listener hears of it.
  if (type & kButtonMomentary) {
    value = 0;
    this->SetDrawingMode(false);
  }
  // Draws immediately instead of asking for a refresh, and XFlush sends the buffered requests to
  // the X server without waiting for them to be processed.
  Draw(this->client);
  if (Display* display = ActiveDisplay()) XFlush(display);
}

// The member bodies are in this source file, so a further template argument would need its own
// instantiation here.
template class VButton<false>;

}  // namespace vela::gui
