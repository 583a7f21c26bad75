/*
 * Shows a value as a number or a table text and lets the wheel or a drag change it. Draw composes
 * background, handle area, value and frame in the off-screen buffer and then copies the result to
 * the window, so half-drawn states do not show. Input goes through the base's ValueChange, which
 * stores by way of SetValue here and sends the event itself. The drawing steps take the GUI lock
 * again inside Draw, so that lock has to allow nesting.
 */
#include "gui/widgets/VDial.h"

#include "gui/context/VColour.h"
#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "gui/core/VGuiLock.h"
#include "gui/widgets/VWidgetColours.h"

namespace vela::gui {

using widgets::TableColour;
using widgets::UsePen;
using widgets::UsePenAndBrush;

namespace {
// Shared by background, handle and frame so that their rounded corners coincide.
constexpr int kDialRounding = 5;
}

template <typename T>
VDial<T>::VDial(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle, int x, int y,
                int width, int height, Window parentWin, bool flag)
    : Base(g, p, controlId, text, controlStyle, x, y, width, height, parentWin, flag),
      valueTexts(nullptr),
      showValueTexts(false),
      ownsValueTexts(false),
      alternativeTexts(nullptr),
      showAlternativeTexts(false),
      ownsAlternativeTexts(false),
      valueTextCount(129),
      specialValueShown(false),
      specialValue(0),
      specialColour(0) {
  // 0 to 128 is 129 values, which is what valueTextCount starts with; a table of another length
  // needs the count set to match.
  this->SetValueRange(0, 128, 0);
  this->SetControlColours(TableColour(kColourRed), TableColour(kColourRed), TableColour(kColourWhite),
                          TableColour(kColourBlue));
  this->valueColour = context::VCOL(0, 255, 255);
  this->handleRect = VRect(0, 0, width, height);
  this->handleZone = VRect(0, 0, width, height);
  this->SetDoubleBuffer();
  this->style |= kStyleOutlinesOnHover | kStyleCaptureOnPress;
}

template <typename T>
VDial<T>::~VDial() {
  // A table that is not owned is left to its supplier. One array must not be owned through both
  // pointers, or it would be deleted twice.
  if (ownsValueTexts) delete[] valueTexts;
  if (ownsAlternativeTexts) delete[] alternativeTexts;
  valueTexts = alternativeTexts = nullptr;
}

// Stores the value as given, without clamping. The notify argument is ignored, so ResetValue and
// SetValueClipped, which pass true, send nothing either.
template <typename T>
bool VDial<T>::SetValue(T v, bool) {
  {
    VGuiLock lock;
    if (v == this->value) return false;
    this->value = v;
  }
  // Outside the block above, so its lock is not held during the repaint request.
  this->Refresh();
  return true;
}

template <typename T>
void VDial<T>::Draw(const VRect&) {
  VGuiLock lock;
  context::VDrawing* drawing = this->drawing;
  if (!this->bufferDevice || !drawing) return;
  const VRect r(0, 0, this->client.Width(), this->client.Height());
  context::VDrawDevice* window = drawing->GetDevice();
  // From here on, drawing lands in the buffer. The checks that can return come before this swap,
  // so the buffer's device is not left in place by them.
  drawing->SetDevice(this->bufferDevice);
  if ((this->type & kControlImages) && this->backgroundDevice) {
    drawing->DrawMemory(this->backgroundDevice, 0, 0, r.x1, r.y1, r.x2, r.y2);
  } else if (this->type & kControlLabelBackground) {
    // Named with its class because a virtual call would come back to this method and recurse.
    VLabel<false>::Draw(r);
  } else if (this->style & kStyleRounded) {
    drawing->DrawBackground(r, true);
    UsePenAndBrush(drawing, drawing->GetBackgroundColour());
    drawing->FillRoundedRect(r, kDialRounding, kDialRounding);
  } else {
    drawing->DrawBackground(r, false);
  }
  DrawHandle();
  DrawValue();
  DrawOutlines(r);
  // The window's device has to be back before the copy, which is meant for the window.
  drawing->SetDevice(window);
  drawing->DrawMemory(this->bufferDevice, 0, 0, r.x1, r.y1, r.x2, r.y2);
}

template <typename T>
void VDial<T>::DrawHandle() {
  VGuiLock lock;
  context::VDrawing* drawing = this->drawing;
  if (!drawing) return;
  const VRect& h = this->handleRect;
  if ((this->type & kControlImages) && this->backgroundDevice) {
    if (this->handleDevice) drawing->DrawMemory(this->handleDevice, h.x1, h.y1, 0, 0, h.Width(), h.Height());
    return;
  }
  if (this->type & kControlImages) return;  // images asked for but the background is missing
  drawing->SetBackgroundMode(true);
  UsePenAndBrush(drawing, this->controlColours[3]);
  if (this->style & kStyleRounded)
    drawing->FillRoundedRect(h, kDialRounding, kDialRounding);
  else
    drawing->FillRect(h);
}

template <typename T>
void VDial<T>::DrawValue() {
  VGuiLock lock;
  context::VDrawing* drawing = this->drawing;
  if (!this->valueFont || !drawing) return;
  drawing->SetFont(this->valueFont);
  const int colour = specialValueShown && this->value == specialValue ? specialColour : this->GetLabelColour();
  drawing->SetTextColour(colour, false);
  UsePen(drawing, colour);
  const VRect& h = this->handleRect;
  const VRect where(h.x1 + this->labelOffset.x, h.y1 + this->labelOffset.y, h.x2 + this->labelOffset.x,
                    h.y2 + this->labelOffset.y);
  const int v = static_cast<int>(this->value);
  // A value outside the table shows as a number rather than read past it.
  const bool inTable = v >= 0 && v < valueTextCount;
  // The value table has priority: if it is switched on but null, the number appears even when
  // alternative texts are on. With a count of 129, value 128 takes the last entry, while 129 or -1
  // is drawn as a number.
  if (showValueTexts && valueTexts && inTable) {
    drawing->DrawLabel(valueTexts[v], where, 0, VPoint(0, 0));
  } else if (!showValueTexts && showAlternativeTexts && alternativeTexts && inTable) {
    drawing->DrawLabel(alternativeTexts[v], where, 0, VPoint(0, 0));
  } else {
    const Text number(16, "%d", v);
    drawing->DrawLabel(number, where, 0, VPoint(0, 0));
  }
}

template <typename T>
void VDial<T>::DrawOutlines(const VRect& r) {
  VGuiLock lock;
  context::VDrawing* drawing = this->drawing;
  if (!drawing) return;
  UsePen(drawing, this->hovered ? this->hoverColourActive : this->hoverColour);
  if (this->style & kStyleRounded)
    drawing->DrawRoundedRect(r, kDialRounding, kDialRounding);
  else
    drawing->DrawRect(r);
}

template <typename T>
void VDial<T>::MouseStateChanged(bool* state, int code) {
  // Runs before the interactive test, so a dial that is not interactive still reports presses and
  // changes its frame on hover.
  Base::MouseStateChanged(state, code);
  if (!this->interactive) return;
  if (code == kMouseWheel && state) {
    if (state[kFlagWheelUp]) this->ValueChange(true, this->valueStep);
    if (state[kFlagWheelDown]) this->ValueChange(false, this->valueStep);
  }
}

template <typename T>
void VDial<T>::MousePosChanged(int, int dy) {
  if (!this->interactive || !this->input || !this->input->flags[kFlagCaptured] || !this->input->flags[kFlagLeftDown])
    return;
  // A dy of -3 with step 1 takes the value from 10 to 13 in three calls, each sending its own
  // event. Once a limit is reached, the remaining calls do nothing.
  for (int i = 0; i < (dy < 0 ? -dy : dy); ++i) this->ValueChange(dy < 0, this->valueStep);
}

template class VDial<int>;

}  // namespace vela::gui
