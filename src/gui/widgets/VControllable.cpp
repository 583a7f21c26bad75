/*
 * Does the work common to value controls: it owns two images and an off-screen buffer with their
 * devices, turns the value into a handle position and moves the value by steps. Derived controls
 * such as VDial draw from these fields and pass wheel and drag input to ValueChange, which stores
 * through the virtual SetValue, asks for a repaint and then sends the event. Images and buffer are
 * replaced under the GUI lock because drawing uses the same pointers.
 */
#include "gui/widgets/VControllable.h"

#include <cmath>

#include "gui/context/VColour.h"
#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "gui/context/VMemoryImage.h"
#include "gui/core/VGuiLock.h"

namespace vela::gui {

using context::VDrawBitmap;
using context::VMemoryImage;

// Handle rectangle and zone both start as the whole control, so the span in CalcHandleOffset is 0
// and the offset stays 0 until one of them changes.
template <typename T, bool V>
VControllable<T, V>::VControllable(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle,
                                   int x, int y, int width, int height, Window parentWin, bool flag)
    : Base(g, p, controlId, text, controlStyle, x, y, width, height, parentWin, flag),
      backgroundImage(nullptr),
      handleImage(nullptr),
      backgroundDevice(nullptr),
      handleDevice(nullptr),
      buffer(nullptr),
      bufferDevice(nullptr),
      valueFont(nullptr),
      valueColour(0),
      controlColours{0, 0, 0, 0},
      type(0),
      bufferWidth(width),
      bufferHeight(height),
      handleRect(0, 0, width, height),
      handleZone(0, 0, width, height),
      valueZone(),
      valueOffset() {}

template <typename T, bool V>
VControllable<T, V>::~VControllable() {
  FreeImages();
  FreeBuffer();
}

template <typename T, bool V>
void VControllable<T, V>::FreeImages() {
  context::FreeMemoryImage(VMemoryImage{backgroundImage, backgroundDevice});
  context::FreeMemoryImage(VMemoryImage{handleImage, handleDevice});
}

template <typename T, bool V>
void VControllable<T, V>::FreeBuffer() {
  context::FreeMemoryImage(VMemoryImage{buffer, bufferDevice});
}

template <typename T, bool V>
void VControllable<T, V>::SetBitmaps(VDrawBitmap* background, VDrawBitmap* handle) {
  VGuiLock lock;
  // The old pair goes first because the same fields receive the new one. If loading fails,
  // handleRect keeps its former size.
  FreeImages();
  if (!context::AdoptMemoryImages(this->drawing, background, handle, VMemoryImage{backgroundImage, backgroundDevice},
                                  VMemoryImage{handleImage, handleDevice})) {
    type &= ~kControlImages;
    return;
  }
  handleRect = VRect(0, 0, handleImage->Width(), handleImage->Height());
  type |= kControlImages;
}

template <typename T, bool V>
void VControllable<T, V>::SetControlColours(int a, int b, int c, int d) {
  controlColours[0] = a;
  controlColours[1] = b;
  controlColours[2] = c;
  controlColours[3] = d;
}

template <typename T, bool V>
void VControllable<T, V>::SetHandleColours(int a, int b) {
  controlColours[3] = a;
  controlColours[2] = b;
}

template <typename T, bool V>
void VControllable<T, V>::SetValueZone(const VRect& r) {
  valueZone = r;
  type |= kControlValueZone;
}

template <typename T, bool V>
void VControllable<T, V>::SetDoubleBuffer() {
  VGuiLock lock;
  FreeBuffer();
  buffer = new VDrawBitmap(nullptr, bufferWidth, bufferHeight, false);
  bufferDevice = context::MemoryDeviceFor(this->drawing, buffer);
}

// The travel is the zone less the handle's width, so at the maximum the handle ends at the zone's
// right edge. Zone 0 to 100, handle 20 wide, range 0 to 128, value 32: 80 * 0.25 = 20.
template <typename T, bool V>
int VControllable<T, V>::CalcHandleOffset() {
  const float span = static_cast<float>(handleZone.Width() - handleRect.Width());
  const float fraction = static_cast<float>(this->value - this->valueMin) * this->scale;
  return handleZone.x1 + static_cast<int>(std::lround(span * fraction));
}

template <typename T, bool V>
void VControllable<T, V>::ValueChange(bool up, T step) {
  T fresh = this->value;
  if (up && this->value < this->valueMax)
    fresh = this->value + step;
  else if (!up && this->value > this->valueMin)
    fresh = this->value - step;
  if (fresh == this->value) return;
  // A step of 1 cannot pass a limit not yet reached, so it needs no clamping. Larger steps can:
  // 126 + 4 = 130 is stored as 128 when that is the maximum.
  if (step == 1) {
    this->SetValue(fresh, false);
  } else if (!this->SetValueClipped(fresh)) {
    return;
  }
  this->Refresh();
  SendControlEvent();
}

template <typename T, bool V>
void VControllable<T, V>::SendControlEvent() {
  this->SendEvent(kEventValue, 1, static_cast<int>(this->value), 0.0f, nullptr, this, nullptr);
}

template <typename T, bool V>
void VControllable<T, V>::MouseStateChanged(bool* state, int code) {
  Base::MouseStateChanged(state, code);
  // A null state counts as outside, so a release then ends the hover.
  if (HoverAfter(code, state && state[kFlagInside])) this->RefreshOutlines();
}

template class VControllable<int, false>;

}  // namespace vela::gui
