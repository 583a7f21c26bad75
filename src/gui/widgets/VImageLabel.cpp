/*
 * Shows one picture held in a memory device and reports mouse presses as events. LoadBackground
 * builds the bitmap and its device, and Draw copies from that device.
 */
#include "gui/widgets/VImageLabel.h"

#include "gui/context/VDrawBitmap.h"
#include "gui/context/VDrawDevice.h"
#include "gui/context/VDrawing.h"
#include "gui/context/VMemoryImage.h"
#include "gui/core/VGuiLock.h"

namespace vela::gui {

VImageLabel::VImageLabel(VGlobals* g, VControl* p, unsigned controlId, const char* text, int controlStyle, int x,
                         int y, int width, int height, Window parentWin)
    : VWindow(g, p, controlId, text, controlStyle, x, y, width, height, parentWin, false),
      background(nullptr),
      backgroundDevice(nullptr) {}

VImageLabel::~VImageLabel() { FreeBackground(); }

void VImageLabel::FreeBackground() { context::FreeMemoryImage(context::VMemoryImage{background, backgroundDevice}); }

// The lock spans both freeing and rebuilding, so a draw on another thread cannot meet a freed
// device.
void VImageLabel::LoadBackground(void* image, int w, int h) {
  VGuiLock lock;
  FreeBackground();
  background = new context::VDrawBitmap(image, w, h, false);
  // An image that did not load has no pixmap: no device, and nothing is drawn.
  backgroundDevice = context::MemoryDeviceFor(drawing, background);
}

void VImageLabel::Draw(const VRect&) {
  VGuiLock lock;
  if (!backgroundDevice || !drawing) return;
  drawing->DrawMemory(backgroundDevice, 0, 0, 0, 0, client.Width(), client.Height());
}

// The base handles the code first. Double clicks are reported like presses, while releases, motion
// and the wheel leave through the default case without an event from here.
void VImageLabel::MouseStateChanged(bool* state, int code) {
  VWindow::MouseStateChanged(state, code);
  int second = 0;
  switch (code) {
    case kMouseLeftPress:
    case kMouseLeftDouble:
      second = 1;
      break;
    case kMouseRightPress:
    case kMouseRightDouble:
      second = 3;
      break;
    case kMouseMiddlePress:
    case kMouseMiddleDouble:
      second = 2;
      break;
    default:
      return;
  }
  SendEvent(kEventNotify, 1, second, 0.0f, nullptr, this, nullptr);
}

}  // namespace vela::gui
